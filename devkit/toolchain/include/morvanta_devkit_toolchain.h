#pragma once
// Marker header of the development toolchain. The compiler's own headers come
// from the host compiler the toolchain forwards to; this folder exists so the
// toolchain keeps the layout of a release toolchain package.
#define MORVANTA_DEVKIT_TOOLCHAIN 1
