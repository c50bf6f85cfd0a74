#pragma once
// Values fixed when the launcher is built together with its kit inputs. The
// build supplies them as compile definitions; the fallbacks below let the core
// compile on its own and match no real input (no disc digest is all zeros).
#include <string_view>

#ifndef MORVANTA_SDK_COMMIT
#define MORVANTA_SDK_COMMIT "0000000000000000000000000000000000000000"
#endif
#ifndef MORVANTA_EDITION_DIGEST_1
#define MORVANTA_EDITION_DIGEST_1 "0000000000000000000000000000000000000000000000000000000000000000"
#endif
#ifndef MORVANTA_EDITION_DIGEST_2
#define MORVANTA_EDITION_DIGEST_2 "0000000000000000000000000000000000000000000000000000000000000000"
#endif
#ifndef MORVANTA_GAME_VERSION_TEXT
#define MORVANTA_GAME_VERSION_TEXT "0.1.25"
#endif
#ifndef MORVANTA_VERSION_TEXT
#define MORVANTA_VERSION_TEXT "0.2.28\r\n"
#endif

namespace morvanta::build_values {

// The SDK source revision the kit's patches/sdk.json must name.
inline constexpr std::string_view kSdkCommit = MORVANTA_SDK_COMMIT;
// SHA-256 of default.xex of the two supported editions, in the order they are compared.
inline constexpr std::string_view kEditionDigest1 = MORVANTA_EDITION_DIGEST_1;
inline constexpr std::string_view kEditionDigest2 = MORVANTA_EDITION_DIGEST_2;
// The game version the bundled kit builds.
inline constexpr std::string_view kGameVersionText = MORVANTA_GAME_VERSION_TEXT;
// The launcher's own version text as embedded (may end in a line break).
inline constexpr std::string_view kLauncherVersionText = MORVANTA_VERSION_TEXT;

}  // namespace morvanta::build_values
