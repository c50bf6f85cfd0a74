#pragma once
// Build-tool discovery: decides, tool by tool, whether something installed on
// the machine serves or a pinned package is provided, and fills the job's tool
// environment for every later child tool. Two flavours share the package
// machinery: the Windows one (Visual Studio, Windows Kits, MSVC and SDK
// packages) and the Linux one (the toolchain package, CMake and Ninja only).
// The native one is chosen at compile time; both are built everywhere so the
// Windows flavour can be tested against fixture folders.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/job.h"
#include "tools/tool_rows.h"

namespace morvanta {

namespace fs = std::filesystem;

inline constexpr std::string_view kCheckingInstalledTools = "Checking installed build tools";
inline constexpr std::string_view kInvalidPackageLayout = "Invalid tool package layout";
inline constexpr std::string_view kCmakeModuleMismatch =
    "The private CMake compiler-detection module does not match the pinned package.";
inline constexpr std::string_view kIgnoreInstalledToolsVariable = "MORVANTA_IGNORE_INSTALLED_TOOLS";
inline constexpr std::string_view kWindowsSdkVersion = "10.0.26100.0";

// The resolved build tools.
struct ToolSet {
  fs::path compiler;
  fs::path cmake;
  fs::path ninja;
  std::vector<std::string> cmake_arguments;
};

// How a PATH-style list is joined and split: ";" with Windows quoting, or ":".
enum class PathListStyle { windows, posix };

// What the discovery reads of the machine beyond the job context. The native
// host is read from the process; tests hand over fixture values. Each flavour
// sets the list style of its own platform.
struct ToolHost {
  PathListStyle style = PathListStyle::posix;  // how `path` and the tool environment's PATH are split
  std::optional<std::string> path;               // PATH of the process
  std::optional<fs::path> program_files;         // ProgramFiles
  std::optional<fs::path> program_files_x86;     // ProgramFiles(x86)
  std::function<std::optional<std::string>()> windows_kits_root;  // KitsRoot10 of the registry
};

// The running process's host, in the list style of this platform.
ToolHost native_tool_host();

// What every flavour is given by the setup pipeline.
struct BuildToolInputs {
  fs::path package_root;
  fs::path installation_root;
  fs::path sdk_bin;
  // The toolchain archive carried inside the executable (the LLVM package's bytes).
  std::string_view toolchain_archive;
  bool allow_installed = true;
};

// True unless the variable's value is exactly "1".
bool installed_tools_allowed(const std::optional<std::string>& ignore_variable);

// Reads MORVANTA_IGNORE_INSTALLED_TOOLS and provides the tools of this
// platform, the compiler from the given toolchain archive's bytes.
Result<ToolSet> prepare_build_tools(JobContext& context, const fs::path& package_root,
                                    const fs::path& installation_root, const fs::path& sdk_bin,
                                    std::string_view toolchain_archive);

// The native flavour with the process's host and the pinned rows.
Result<ToolSet> provision_build_tools(JobContext& context, const fs::path& package_root,
                                      const fs::path& installation_root, const fs::path& sdk_bin,
                                      std::string_view toolchain_archive, bool allow_installed);

// The two flavours with everything they read given. Both change the context's
// tool environment in place; on an error it keeps what was set before it.
Result<ToolSet> provision_windows_build_tools(JobContext& context, const BuildToolInputs& inputs,
                                              const ToolHost& host, const WindowsToolRows& rows);
Result<ToolSet> provision_linux_build_tools(JobContext& context, const BuildToolInputs& inputs,
                                            const ToolHost& host, const LinuxToolRows& rows);

// An installed "CMake" or "Ninja" whose --version output is accepted, or none.
std::optional<fs::path> find_installed_tool(JobContext& context, std::string_view tool,
                                            const fs::path& working_folder);
std::optional<fs::path> find_installed_tool(JobContext& context, std::string_view tool,
                                            const fs::path& working_folder, const ToolHost& host);

// True when the --version output names an accepted version of the tool.
bool parse_tool_version(std::string_view tool, std::string_view output);

// The cmake to use: an installed one, or the pinned package with its
// compiler-detection module checked and patched.
Result<fs::path> provision_cmake_package(JobContext& context, const fs::path& root, bool allow_installed);
Result<fs::path> provision_cmake_package(JobContext& context, const fs::path& root, bool allow_installed,
                                         const ToolPackage& cmake_row, const ToolHost& host);
// The check and patch of the module text alone: the new text, or none when it
// is already patched.
Result<std::optional<std::string>> patch_cmake_detection_module(std::string_view text);

bool is_msvc_tools_folder(const fs::path& folder);
bool all_paths_exist(const fs::path& root, const std::vector<std::string_view>& relative_paths);

// True when the file versions of the four Microsoft runtime DLLs in the folder
// are at least 14.44.35211 (the fourth number is not looked at); an unreadable
// DLL counts as too old.
bool check_cpp_runtime_version(const fs::path& folder);

// The path with its last `count` components removed.
Result<fs::path> package_layout_root(const fs::path& path, std::size_t count);

std::string to_forward_slashes(std::string_view text);
std::vector<std::string> to_forward_slashes(const std::vector<std::string>& texts);
// The path in forward slashes inside double quotation marks.
std::string forward_slash_flag(const fs::path& path);

// PATH-style lists. Joining fails for a folder that the style cannot hold
// (a double quotation mark on Windows, a ":" on POSIX); Windows quotes a
// folder holding ";". Splitting drops empty entries.
Result<std::string> join_path_list(const std::vector<fs::path>& folders, PathListStyle style);
std::vector<fs::path> split_path_list(std::string_view list, PathListStyle style);

}  // namespace morvanta
