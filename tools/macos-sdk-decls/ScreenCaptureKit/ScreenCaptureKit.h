// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// ScreenCaptureKit: the shareable windows and one still capture of one window.
#pragma once

#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

API_AVAILABLE(macos(12.3))
@interface SCWindow : NSObject
@property(readonly) CGWindowID windowID;
@end

API_AVAILABLE(macos(12.3))
@interface SCShareableContent : NSObject
+ (void)getShareableContentExcludingDesktopWindows:(BOOL)excludeDesktopWindows
                               onScreenWindowsOnly:(BOOL)onScreenWindowsOnly
                                 completionHandler:(void (^)(SCShareableContent *_Nullable shareableContent,
                                                             NSError *_Nullable error))completionHandler;
@property(readonly) NSArray<SCWindow *> *windows;
@end

API_AVAILABLE(macos(12.3))
@interface SCContentFilter : NSObject
- (instancetype)initWithDesktopIndependentWindow:(SCWindow *)window;
@end

enum SCCaptureResolutionType : NSInteger {
  SCCaptureResolutionBest = 1,
} API_AVAILABLE(macos(14.0));
typedef enum SCCaptureResolutionType SCCaptureResolutionType;

API_AVAILABLE(macos(12.3))
@interface SCStreamConfiguration : NSObject
@property(assign) size_t width;
@property(assign) size_t height;
@property(assign) BOOL showsCursor;
@property(assign) BOOL scalesToFit;
@property(assign) BOOL ignoreShadowsSingleWindow API_AVAILABLE(macos(14.0));
@property(assign) SCCaptureResolutionType captureResolution API_AVAILABLE(macos(14.0));
@end

API_AVAILABLE(macos(14.0))
@interface SCScreenshotManager : NSObject
+ (void)captureImageWithFilter:(SCContentFilter *)contentFilter
                 configuration:(SCStreamConfiguration *)config
             completionHandler:(void (^_Nullable)(CGImageRef _Nullable sampleBuffer,
                                                  NSError *_Nullable error))completionHandler;
// Not used by the backend: a macOS 15 API kept here so that the fault-injection
// check can show an unguarded use of a newer API failing.
+ (void)captureImageInRect:(CGRect)rect
         completionHandler:(void (^_Nullable)(CGImageRef _Nullable image, NSError *_Nullable error))completionHandler
    API_AVAILABLE(macos(15.2));
@end

NS_ASSUME_NONNULL_END
