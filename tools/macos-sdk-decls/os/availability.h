// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Availability: API_AVAILABLE(macos(15.0)) marks a declaration the way the
// documentation's "macOS 15.0+" does, so that a use of it on an older
// deployment target without an @available guard is diagnosed.
#pragma once

#define TW_DECLS_AVAILABLE_macos(version) availability(macos, introduced = version)
#define API_AVAILABLE(platform) __attribute__((TW_DECLS_AVAILABLE_##platform))
