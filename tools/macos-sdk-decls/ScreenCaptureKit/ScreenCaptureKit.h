// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// ScreenCaptureKit: the shareable windows and one still capture of one window.
#pragma once

#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

@interface SCWindow : NSObject
@property(readonly) CGWindowID windowID;
@end

@interface SCShareableContent : NSObject
+ (void)getShareableContentExcludingDesktopWindows:(BOOL)excludeDesktopWindows
                               onScreenWindowsOnly:(BOOL)onScreenWindowsOnly
                                 completionHandler:(void (^_Nonnull)(SCShareableContent *_Nullable shareableContent,
                                                                     NSError *_Nullable error))completionHandler;
@property(readonly) NSArray<SCWindow *> *_Nonnull windows;
@end

@interface SCContentFilter : NSObject
- (instancetype _Nonnull)initWithDesktopIndependentWindow:(SCWindow *_Nonnull)window;
@end

enum SCCaptureResolutionType : NSInteger {
  SCCaptureResolutionBest = 1,
};
typedef enum SCCaptureResolutionType SCCaptureResolutionType;

@interface SCStreamConfiguration : NSObject
@property(assign) size_t width;
@property(assign) size_t height;
@property(assign) BOOL showsCursor;
@property(assign) BOOL ignoreShadowsSingleWindow;
@property(assign) SCCaptureResolutionType captureResolution;
@end

@interface SCScreenshotManager : NSObject
+ (void)captureImageWithFilter:(SCContentFilter *_Nonnull)contentFilter
                 configuration:(SCStreamConfiguration *_Nonnull)config
             completionHandler:(void (^_Nullable)(CGImageRef _Nullable sampleBuffer,
                                                  NSError *_Nullable error))completionHandler;
@end
