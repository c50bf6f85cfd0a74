#pragma once
// The pinned package rows. Hosts, Microsoft download identifiers and digests
// are build-time values (CMake cache variables); the development defaults
// match no real download.
#include <string>

#include "tools/downloads.h"

namespace morvanta {

// The rows the Windows flavour of the build-tool discovery provides from.
struct WindowsToolRows {
  ToolPackage cmake;
  ToolPackage ninja;
  ToolPackage msvc_headers;
  ToolPackage msvc_libraries;
  ToolPackage windows_sdk_headers;
  ToolPackage windows_sdk_libraries;
};

// The rows of the Linux flavour: only CMake and Ninja come as downloads.
struct LinuxToolRows {
  ToolPackage cmake;
  ToolPackage ninja;
};

WindowsToolRows pinned_windows_tool_rows();
LinuxToolRows pinned_linux_tool_rows();

// The disc extractor and the Microsoft C++ runtime of the setup pipeline.
ToolPackage disc_package_row();
ToolPackage cpp_runtime_package_row();

// The CMake and Ninja rows of this platform.
ToolPackage native_cmake_row();
ToolPackage native_ninja_row();

// The compiler package: its bytes come from the executable, so the digest is
// computed from them at run time.
inline constexpr std::string_view kToolchainPackageName = "LLVM";
inline constexpr std::string_view kToolchainPackageAddress = "llvm.tar.gz";
std::string toolchain_layout_path();

}  // namespace morvanta
