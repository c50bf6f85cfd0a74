/*
 * Builds the table of pinned downloads, each row joining a name, an address, a SHA-256 digest and
 * a path inside the unpacked package. Values come from macros at compile time: one the build
 * defines wins, and the #ifndef fallbacks fill in the rest. Small helpers put a host before a
 * path, and the public functions pass the results to row(). Nothing here touches the network or
 * keeps state, so the functions can be called in any order and build fresh strings on each call.
 */
#include "tools/tool_rows.h"

#include <string_view>

#include "platform/platform.h"

// The build passes these from its cache variables; the fallbacks let the core
// compile on its own.
#ifndef MORVANTA_RELEASE_DOWNLOAD_HOST
#define MORVANTA_RELEASE_DOWNLOAD_HOST "https://github.com"
#endif
#ifndef MORVANTA_MICROSOFT_DOWNLOAD_HOST
#define MORVANTA_MICROSOFT_DOWNLOAD_HOST "https://download.visualstudio.microsoft.com"
#endif
#ifndef MORVANTA_NUGET_HOST
#define MORVANTA_NUGET_HOST "https://api.nuget.org"
#endif

#define MORVANTA_ZERO_DIGEST "0000000000000000000000000000000000000000000000000000000000000000"
#define MORVANTA_ZERO_GUID "00000000-0000-0000-0000-000000000000"

#ifdef MORVANTA_DEVKIT_DISC_DIGEST
// The development build pins the disc extractor package it builds itself.
#include "disc_package_digest.h"
#undef MORVANTA_DISC_SHA256
// The #undef above lets the digest from the generated header replace one given by the build.
// Because the name is defined again here, the #ifndef that follows leaves it alone.
#define MORVANTA_DISC_SHA256 MORVANTA_DEVKIT_DISC_SHA256
#endif
#ifndef MORVANTA_DISC_SHA256
#define MORVANTA_DISC_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_CPP_RUNTIME_SHA256
#define MORVANTA_CPP_RUNTIME_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_CPP_RUNTIME_GUID
// Identifiers end up only in the download address; unlike digests, they have no place of their own
// in a row.
#define MORVANTA_CPP_RUNTIME_GUID MORVANTA_ZERO_GUID
#endif
#ifndef MORVANTA_NINJA_WINDOWS_SHA256
#define MORVANTA_NINJA_WINDOWS_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_MSVC_HEADERS_SHA256
#define MORVANTA_MSVC_HEADERS_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_MSVC_HEADERS_GUID
#define MORVANTA_MSVC_HEADERS_GUID MORVANTA_ZERO_GUID
#endif
#ifndef MORVANTA_MSVC_LIBRARIES_SHA256
#define MORVANTA_MSVC_LIBRARIES_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_MSVC_LIBRARIES_GUID
#define MORVANTA_MSVC_LIBRARIES_GUID MORVANTA_ZERO_GUID
#endif
#ifndef MORVANTA_WINDOWS_SDK_HEADERS_SHA256
#define MORVANTA_WINDOWS_SDK_HEADERS_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_WINDOWS_SDK_LIBRARIES_SHA256
#define MORVANTA_WINDOWS_SDK_LIBRARIES_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_CMAKE_WINDOWS_SHA256
#define MORVANTA_CMAKE_WINDOWS_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_CMAKE_LINUX_SHA256
#define MORVANTA_CMAKE_LINUX_SHA256 MORVANTA_ZERO_DIGEST
#endif
#ifndef MORVANTA_NINJA_LINUX_SHA256
#define MORVANTA_NINJA_LINUX_SHA256 MORVANTA_ZERO_DIGEST
#endif

namespace morvanta {

namespace {

// The hosts carry no trailing slash because every path appended to them starts with one; a host
// set by the build has to keep that form.
constexpr std::string_view kReleaseHost = MORVANTA_RELEASE_DOWNLOAD_HOST;
constexpr std::string_view kMicrosoftHost = MORVANTA_MICROSOFT_DOWNLOAD_HOST;
constexpr std::string_view kNugetHost = MORVANTA_NUGET_HOST;

// Arguments go into ToolPackage by position, and all four are text, so a swapped pair would still
// compile.
ToolPackage row(std::string_view name, std::string url, std::string_view sha256, std::string layout_path) {
  return ToolPackage{std::string(name), std::move(url), std::string(sha256), std::move(layout_path)};
}

std::string release_download(std::string_view path) { return std::string(kReleaseHost) + std::string(path); }

// Microsoft's download service names a package by an identifier and its digest.
std::string microsoft_download(std::string_view guid, std::string_view sha256, std::string_view file) {
  // The digest is part of the address as well as of the row, so callers pass the same macro to
  // both. The result reads host/download/pr/guid/sha256/file.
  std::string url(kMicrosoftHost);
  url += "/download/pr/";
  url += guid;
  url += '/';
  url += sha256;
  url += '/';
  url += file;
  return url;
}

std::string nuget_download(std::string_view path) { return std::string(kNugetHost) + std::string(path); }

}  // namespace

std::string toolchain_layout_path() { return platform::program_name("bin/clang++"); }

ToolPackage disc_package_row() {
  return row("Disc",
             release_download("/XboxDev/extract-xiso/releases/download/build-202609111233/"
                              "extract-xiso-Win64_Release.zip"),
             MORVANTA_DISC_SHA256, platform::program_name("artifacts/extract-xiso"));
}

ToolPackage cpp_runtime_package_row() {
  return row("CppRuntime",
             microsoft_download(MORVANTA_CPP_RUNTIME_GUID, MORVANTA_CPP_RUNTIME_SHA256,
                                "Microsoft.VC.14.44.17.14.CRT.Redist.X64.base.vsix"),
             MORVANTA_CPP_RUNTIME_SHA256,
             "Contents/VC/Redist/MSVC/14.44.35112/x64/Microsoft.VC143.CRT/msvcp140.dll");
}

WindowsToolRows pinned_windows_tool_rows() {
  WindowsToolRows rows;
  rows.ninja = row("Ninja", release_download("/ninja-build/ninja/releases/download/v1.12.1/ninja-win.zip"),
                   MORVANTA_NINJA_WINDOWS_SHA256, platform::program_name("ninja"));
  rows.msvc_headers = row("MSVCHeaders",
                          microsoft_download(MORVANTA_MSVC_HEADERS_GUID, MORVANTA_MSVC_HEADERS_SHA256,
                                             "Microsoft.VC.14.44.17.14.CRT.Headers.base.vsix"),
                          MORVANTA_MSVC_HEADERS_SHA256, "Contents/VC/Tools/MSVC/14.44.35207/include/vector");
  rows.msvc_libraries =
      row("MSVCLibraries",
          microsoft_download(MORVANTA_MSVC_LIBRARIES_GUID, MORVANTA_MSVC_LIBRARIES_SHA256,
                             "Microsoft.VC.14.44.17.14.CRT.x64.OneCore.Desktop.base.vsix"),
          MORVANTA_MSVC_LIBRARIES_SHA256, "Contents/VC/Tools/MSVC/14.44.35207/lib/onecore/x64/msvcrt.lib");
  // NuGet's flat container wants the package id in lower case and repeats id and version in the
  // file name. The folder inside uses 10.0.26100.0, not the package version 10.0.26100.7705.
  rows.windows_sdk_headers =
      row("WindowsSDKHeaders",
          nuget_download("/v3-flatcontainer/microsoft.windows.sdk.cpp/10.0.26100.7705/"
                         "microsoft.windows.sdk.cpp.10.0.26100.7705.nupkg"),
          MORVANTA_WINDOWS_SDK_HEADERS_SHA256, "c/Include/10.0.26100.0/um/Windows.h");
  rows.windows_sdk_libraries =
      row("WindowsSDKLibraries",
          nuget_download("/v3-flatcontainer/microsoft.windows.sdk.cpp.x64/10.0.26100.7705/"
                         "microsoft.windows.sdk.cpp.x64.10.0.26100.7705.nupkg"),
          MORVANTA_WINDOWS_SDK_LIBRARIES_SHA256, "c/um/x64/kernel32.Lib");
  // The CMake version occurs in the release tag, the archive name and the archive's top folder, so
  // all three change together with the digest. Ninja's layout path has no such folder.
  rows.cmake = row("CMake",
                   release_download("/Kitware/CMake/releases/download/v3.31.8/cmake-3.31.8-windows-x86_64.zip"),
                   MORVANTA_CMAKE_WINDOWS_SHA256,
                   platform::program_name("cmake-3.31.8-windows-x86_64/bin/cmake"));
  return rows;
}

// The two archives differ in format: CMake comes as a gzipped tar, Ninja as a zip.
LinuxToolRows pinned_linux_tool_rows() {
  LinuxToolRows rows;
  rows.cmake = row("CMake",
                   release_download("/Kitware/CMake/releases/download/v3.31.8/cmake-3.31.8-linux-x86_64.tar.gz"),
                   MORVANTA_CMAKE_LINUX_SHA256, platform::program_name("cmake-3.31.8-linux-x86_64/bin/cmake"));
  rows.ninja = row("Ninja", release_download("/ninja-build/ninja/releases/download/v1.12.1/ninja-linux.zip"),
                   MORVANTA_NINJA_LINUX_SHA256, platform::program_name("ninja"));
  return rows;
}

ToolPackage native_cmake_row() {
#ifdef _WIN32
  // _WIN32 is also defined for 64-bit Windows targets. The whole set is built and the one row
  // moved out of the temporary, so native and pinned rows can't drift apart.
  return pinned_windows_tool_rows().cmake;
#else
  return pinned_linux_tool_rows().cmake;
#endif
}

ToolPackage native_ninja_row() {
#ifdef _WIN32
  return pinned_windows_tool_rows().ninja;
#else
  return pinned_linux_tool_rows().ninja;
#endif
}

}  // namespace morvanta
