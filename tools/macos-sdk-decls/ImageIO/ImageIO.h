// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Image I/O: decoding an image from bytes.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

typedef struct __attribute__((objc_bridge(id))) CGImageSource *CGImageSourceRef;

CF_ASSUME_NONNULL_BEGIN
extern "C" {

CGImageSourceRef _Nullable CGImageSourceCreateWithData(CFDataRef _Nonnull data,
                                                       CFDictionaryRef _Nullable options);
CGImageRef _Nullable CGImageSourceCreateImageAtIndex(CGImageSourceRef _Nonnull isrc, size_t index,
                                                     CFDictionaryRef _Nullable options);

}  // extern "C"
CF_ASSUME_NONNULL_END
