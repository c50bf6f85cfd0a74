#pragma once
// Frame-capture hook of the development SDK. The development runtime has no
// capture layer; the declarations keep titles that probe for one compiling.
#include <cstdint>

extern "C" {

typedef struct RENDERDOC_DevkitAPI {
  std::uint32_t version;  // 0: no capture layer present
} RENDERDOC_DevkitAPI;

// Always null in the development runtime.
inline const RENDERDOC_DevkitAPI* RENDERDOC_GetDevkitAPI() { return nullptr; }

}
