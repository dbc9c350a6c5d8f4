// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Application Services: the accessibility trust checks.
#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <ImageIO/ImageIO.h>

CF_ASSUME_NONNULL_BEGIN
extern "C" {

Boolean AXIsProcessTrusted(void);
Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef _Nullable options);
extern CFStringRef _Nonnull kAXTrustedCheckOptionPrompt;

}  // extern "C"
CF_ASSUME_NONNULL_END
