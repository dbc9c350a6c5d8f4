// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Carbon (HIToolbox): secure event input, used by the run-time checks
// (tools/mac-checks), not by the backend.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef SInt32 OSStatus;

CF_ASSUME_NONNULL_BEGIN
extern "C" {

OSStatus EnableSecureEventInput(void);
OSStatus DisableSecureEventInput(void);
Boolean IsSecureEventInputEnabled(void);

}  // extern "C"
CF_ASSUME_NONNULL_END
