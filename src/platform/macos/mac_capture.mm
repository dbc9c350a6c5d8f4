// Shareable windows, screens, one still capture of one window, PNG encoding.
#include "platform/macos/mac_platform.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/one_shot.h"

namespace tapwright::macos {
namespace {

static_assert(CaptureConfiguration{}.captureResolution == SCCaptureResolutionBest);
static_assert(SCCaptureResolutionBest == 1);
static_assert(NSBitmapImageFileTypePNG == 4);

Screen screenOf(NSScreen *screen) {
  NSRect frame = screen.frame;
  return Screen{Rect{frame.origin.x, frame.origin.y, frame.size.width, frame.size.height},
                screen.backingScaleFactor};
}

// The first listed window with that number, as the listing gave them.
SCWindow *windowWithId(NSArray<SCWindow *> *windows, std::uint32_t windowId) {
  for (NSUInteger i = 0; i < windows.count; ++i) {
    SCWindow *window = [windows objectAtIndex:i];
    if (window.windowID == windowId) return window;
  }
  return nil;
}

}  // namespace

std::unique_ptr<ShareableContent> MacPlatform::shareableWindows(std::chrono::nanoseconds limit) {
  return inAutoreleasePool([&]() -> std::unique_ptr<ShareableContent> {
    // Waited for here, on the request thread: the completion comes on a queue
    // of the framework's, never needing this thread or the main one. The
    // handler holds its own reference to the shot, so one that comes after
    // the limit finds it alive and is dropped.
    auto listing = std::make_shared<OneShot<NSArray<SCWindow *> *>>();
    [SCShareableContent
        getShareableContentExcludingDesktopWindows:NO
                               onScreenWindowsOnly:YES
                                 completionHandler:^(SCShareableContent *content, NSError *error) {
                                   handOver(*listing, [&](OneShot<NSArray<SCWindow *> *>& outcome) {
                                     if (error)
                                       outcome.fail(describe(error));
                                     else
                                       // No content and no error: nothing to share.
                                       outcome.deliver(content ? content.windows : @[]);
                                   });
                                 }];
    NSArray<SCWindow *> *windows = listing->waitFor(limit);
    auto result = std::make_unique<MacShareableContent>(windows);
    result->windows.reserve(windows.count);
    for (NSUInteger i = 0; i < windows.count; ++i)
      result->windows.push_back(ShareableWindow{[windows objectAtIndex:i].windowID});
    return result;
  });
}

std::vector<Screen> MacPlatform::screens() {
  return inAutoreleasePool([] {
    // Apple documents the screen at index 0 as the primary one (the menu bar's,
    // origin at (0, 0)): the core flips every frame against its height.
    NSArray<NSScreen *> *screens = [NSScreen screens];
    std::vector<Screen> result;
    result.reserve(screens.count);
    for (NSUInteger i = 0; i < screens.count; ++i) result.push_back(screenOf([screens objectAtIndex:i]));
    return result;
  });
}

std::optional<Screen> MacPlatform::mainScreen() {
  return inAutoreleasePool([]() -> std::optional<Screen> {
    NSScreen *screen = [NSScreen mainScreen];
    if (!screen) return std::nullopt;
    return screenOf(screen);
  });
}

std::unique_ptr<Image> MacPlatform::captureWindow(const ShareableContent& listing, const ShareableWindow& window,
                                                  const CaptureConfiguration& configuration,
                                                  std::chrono::nanoseconds limit) {
  auto mac = dynamic_cast<const MacShareableContent *>(&listing);
  return inAutoreleasePool([&]() -> std::unique_ptr<Image> {
    SCWindow *target = mac ? windowWithId(mac->listed(), window.windowId) : nil;
    if (!target)
      throw PlatformError("The window " + std::to_string(window.windowId) +
                          " is not among the shareable windows.");

    SCContentFilter *filter = [[SCContentFilter alloc] initWithDesktopIndependentWindow:target];
    SCStreamConfiguration *settings = [[SCStreamConfiguration alloc] init];
    settings.width = static_cast<size_t>(std::max<std::int64_t>(configuration.width, 0));
    settings.height = static_cast<size_t>(std::max<std::int64_t>(configuration.height, 0));
    settings.showsCursor = configuration.showsCursor;
    settings.ignoreShadowsSingleWindow = configuration.ignoreShadowsSingleWindow;
    settings.captureResolution = static_cast<SCCaptureResolutionType>(configuration.captureResolution);
    // Apple documents scalesToFit as scaling the output to fit the configured
    // width and height, used in independent window capture (ours). Set, the
    // whole window fills exactly the pixels asked for, so the image's width
    // over the window's width in points is the scale of what the image shows;
    // when the window's own backing size is the size asked for (the usual
    // case) nothing is resampled.
    settings.scalesToFit = configuration.scalesToFit;

    auto shot = std::make_shared<OneShot<std::unique_ptr<MacImage>>>();
    [SCScreenshotManager captureImageWithFilter:filter
                                  configuration:settings
                              completionHandler:^(CGImageRef image, NSError *error) {
                                handOver(*shot, [&](OneShot<std::unique_ptr<MacImage>>& outcome) {
                                  if (error) {
                                    outcome.fail(describe(error));
                                  } else if (image) {
                                    // The image is the handler's only for the call: keep a
                                    // reference, taken once its owner exists, so that running
                                    // out of memory here cannot leak it.
                                    auto kept = std::make_unique<MacImage>(image);
                                    CGImageRetain(image);
                                    outcome.deliver(std::move(kept));
                                  } else {
                                    outcome.fail("The screen capture returned neither an image nor an error.");
                                  }
                                });
                              }];
    return shot->waitFor(limit);
  });
}

std::optional<Bytes> MacPlatform::encodePng(const Image& image) {
  auto mac = dynamic_cast<const MacImage *>(&image);
  if (!mac) return std::nullopt;
  return inAutoreleasePool([&]() -> std::optional<Bytes> {
    NSBitmapImageRep *bitmap = [[NSBitmapImageRep alloc] initWithCGImage:mac->cgImage()];
    NSData *png = [bitmap representationUsingType:NSBitmapImageFileTypePNG properties:@{}];
    if (!png) return std::nullopt;
    auto bytes = static_cast<const std::uint8_t *>(png.bytes);
    return Bytes(bytes, bytes + png.length);
  });
}

std::optional<Bytes> MacPlatform::encodeJpeg(const Image& image, int quality) {
  auto mac = dynamic_cast<const MacImage *>(&image);
  if (!mac) return std::nullopt;
  return inAutoreleasePool([&]() -> std::optional<Bytes> {
    NSMutableData *jpeg = [NSMutableData data];
    CGImageDestinationRef destination =
        CGImageDestinationCreateWithData((__bridge CFMutableDataRef)jpeg, (__bridge CFStringRef)@"public.jpeg", 1, nullptr);
    if (!destination) return std::nullopt;
    NSDictionary *properties = @{
      (__bridge NSString *)kCGImageDestinationLossyCompressionQuality : @(static_cast<double>(quality) / 100.0)
    };
    CGImageDestinationAddImage(destination, mac->cgImage(), (__bridge CFDictionaryRef)properties);
    const bool written = CGImageDestinationFinalize(destination);
    CFRelease(destination);
    if (!written) return std::nullopt;
    auto bytes = static_cast<const std::uint8_t *>(jpeg.bytes);
    return Bytes(bytes, bytes + jpeg.length);
  });
}

}  // namespace tapwright::macos
