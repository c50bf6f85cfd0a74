// No registry on POSIX: the Linux build-tool flavour needs no Windows SDK.
#include "platform/platform.h"

namespace morvanta::platform {

std::optional<std::string> read_windows_kits_root() { return std::nullopt; }

}  // namespace morvanta::platform
