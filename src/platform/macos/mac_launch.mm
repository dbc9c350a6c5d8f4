// Locating and opening an application through the shared workspace, and
// bringing a running one to the front by opening it again.
#include "platform/macos/mac_platform.h"

#include <variant>

#include "platform/one_shot.h"

namespace tapwright::macos {
namespace {

// Opens the app at `url` and waits (at most `limit`) for the completion.
//
// Waited for here, on the request thread; the handler runs on a concurrent
// queue of AppKit's. An error counts as failure whatever else comes with it;
// the running application is not needed. A handler that comes after the limit
// holds its own reference to the shot and is dropped.
void openAndWait(NSURL *url, NSWorkspaceOpenConfiguration *configuration, std::chrono::nanoseconds limit) {
  auto opened = std::make_shared<OneShot<std::monostate>>();
  [[NSWorkspace sharedWorkspace] openApplicationAtURL:url
                                        configuration:configuration
                                    completionHandler:^(NSRunningApplication *, NSError *error) {
                                      handOver(*opened, [&](OneShot<std::monostate>& outcome) {
                                        if (error)
                                          outcome.fail(describe(error));
                                        else
                                          outcome.deliver(std::monostate{});
                                      });
                                    }];
  opened->waitFor(limit);
}

}  // namespace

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
    openAndWait(url, [[NSWorkspaceOpenConfiguration alloc] init], limit);
  });
}

void MacPlatform::activateByOpening(const RunningApp& app, std::chrono::nanoseconds limit) {
  inAutoreleasePool([&] {
    // Since macOS 14 activation is cooperative: a request from an app that is
    // not itself active (this process never is) may be declined. Opening the
    // running app's own bundle goes through Launch Services instead; with a
    // configuration that activates and asks for no new instance, Apple
    // documents that the app is brought to the foreground, and the running
    // instance is the one that comes. (Whether a background caller is always
    // honoured is for a Mac to confirm: see the README.)
    const std::string pid = std::to_string(app.processIdentifier);
    NSRunningApplication *instance =
        [NSRunningApplication runningApplicationWithProcessIdentifier:app.processIdentifier];
    if (!instance) throw PlatformError("The application with process identifier " + pid + " is not running.");
    NSURL *bundle = instance.bundleURL;
    if (!bundle)
      throw PlatformError("The application with process identifier " + pid + " has no bundle to open.");
    NSWorkspaceOpenConfiguration *configuration = [[NSWorkspaceOpenConfiguration alloc] init];
    configuration.activates = YES;
    configuration.createsNewApplicationInstance = NO;
    openAndWait(bundle, configuration, limit);
  });
}

}  // namespace tapwright::macos
