// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Image I/O: decoding an image from bytes, and encoding one as JPEG.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

typedef struct __attribute__((objc_bridge(id))) CGImageSource *CGImageSourceRef;
typedef struct __attribute__((objc_bridge(id))) CGImageDestination *CGImageDestinationRef;

CF_ASSUME_NONNULL_BEGIN
extern "C" {

CGImageSourceRef _Nullable CGImageSourceCreateWithData(CFDataRef _Nonnull data,
                                                       CFDictionaryRef _Nullable options);
CGImageRef _Nullable CGImageSourceCreateImageAtIndex(CGImageSourceRef _Nonnull isrc, size_t index,
                                                     CFDictionaryRef _Nullable options);

// Encoding: one image into a data object, as the type identifier names.
extern const CFStringRef _Nonnull kCGImageDestinationLossyCompressionQuality;
CGImageDestinationRef _Nullable CGImageDestinationCreateWithData(CFMutableDataRef _Nonnull data,
                                                                 CFStringRef _Nonnull type, size_t count,
                                                                 CFDictionaryRef _Nullable options);
void CGImageDestinationAddImage(CGImageDestinationRef _Nonnull idst, CGImageRef _Nonnull image,
                                CFDictionaryRef _Nullable properties);
bool CGImageDestinationFinalize(CGImageDestinationRef _Nonnull idst);

}  // extern "C"
CF_ASSUME_NONNULL_END
