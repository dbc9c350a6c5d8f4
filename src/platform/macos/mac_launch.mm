// Locating and opening an application through the shared workspace.
#include "platform/macos/mac_platform.h"

#include <variant>

#include "platform/one_shot.h"

namespace tapwright::macos {

std::optional<AppLocation> MacPlatform::urlForApplication(const std::string& bundleId) {
  return inAutoreleasePool([&]() -> std::optional<AppLocation> {
    NSString *identifier = nsString(bundleId);
    if (!identifier) return std::nullopt;
    NSURL *url = [[NSWorkspace sharedWorkspace] URLForApplicationWithBundleIdentifier:identifier];
    if (!url || !url.absoluteString) return std::nullopt;
    return AppLocation{utf8(url.absoluteString)};
  });
}

void MacPlatform::openApplication(const AppLocation& location, std::chrono::nanoseconds limit) {
  inAutoreleasePool([&] {
    NSString *text = nsString(location.url);
    NSURL *url = text ? [NSURL URLWithString:text] : nil;
    if (!url) throw PlatformError("\"" + location.url + "\" is not the URL of an application.");
    NSWorkspaceOpenConfiguration *configuration = [[NSWorkspaceOpenConfiguration alloc] init];

    // Waited for here, on the request thread; the handler runs on a concurrent
    // queue of AppKit's. An error counts as failure whatever else comes with
    // it; the running application is not needed. A handler that comes after
    // the limit holds its own reference to the shot and is dropped.
    auto opened = std::make_shared<OneShot<std::monostate>>();
    [[NSWorkspace sharedWorkspace] openApplicationAtURL:url
                                          configuration:configuration
                                      completionHandler:^(NSRunningApplication *, NSError *error) {
                                        if (error)
                                          opened->fail(describe(error));
                                        else
                                          opened->deliver(std::monostate{});
                                      }];
    opened->waitFor(limit);
  });
}

}  // namespace tapwright::macos
