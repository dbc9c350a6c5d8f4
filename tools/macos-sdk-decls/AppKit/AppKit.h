// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// AppKit: the application object, running applications, the workspace,
// screens and bitmap image representations.
#pragma once

#include <sys/types.h>

#import <ApplicationServices/ApplicationServices.h>
#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

// --- NSApplication -------------------------------------------------------------------
enum NSApplicationActivationPolicy : NSInteger {
  NSApplicationActivationPolicyProhibited = 2,
};
typedef enum NSApplicationActivationPolicy NSApplicationActivationPolicy;

@interface NSResponder : NSObject
@end

@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication *sharedApplication;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
@end

// --- NSRunningApplication ---------------------------------------------------------------
typedef NSUInteger NSApplicationActivationOptions;

@interface NSRunningApplication : NSObject
@property(readonly) pid_t processIdentifier;
@property(readonly, nullable, copy) NSURL *bundleURL;
- (BOOL)activateWithOptions:(NSApplicationActivationOptions)options;
+ (nullable instancetype)runningApplicationWithProcessIdentifier:(pid_t)pid;
+ (NSArray<NSRunningApplication *> *)runningApplicationsWithBundleIdentifier:(NSString *)bundleIdentifier;
@end

// --- NSWorkspace ---------------------------------------------------------------------------
API_AVAILABLE(macos(10.15))
@interface NSWorkspaceOpenConfiguration : NSObject
@property BOOL activates;
@property BOOL createsNewApplicationInstance;
@end

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace *sharedWorkspace;
// "Returns the frontmost app, which is the app that receives key events." (macOS 10.7+)
@property(readonly, strong, nullable) NSRunningApplication *frontmostApplication;
- (nullable NSURL *)URLForApplicationWithBundleIdentifier:(NSString *)bundleIdentifier;
- (void)openApplicationAtURL:(NSURL *)applicationURL
               configuration:(NSWorkspaceOpenConfiguration *)configuration
           completionHandler:(void (^_Nullable)(NSRunningApplication *_Nullable app,
                                                NSError *_Nullable error))completionHandler
    API_AVAILABLE(macos(10.15));
@end

// --- NSScreen --------------------------------------------------------------------------------
@interface NSScreen : NSObject
@property(class, readonly, copy) NSArray<NSScreen *> *screens;
@property(class, readonly, nullable, strong) NSScreen *mainScreen;
@property(readonly) NSRect frame;
@property(readonly) CGFloat backingScaleFactor;
@end

// --- NSBitmapImageRep ---------------------------------------------------------------------------
enum NSBitmapImageFileType : NSUInteger {
  NSBitmapImageFileTypePNG = 4,
};
typedef enum NSBitmapImageFileType NSBitmapImageFileType;

typedef NSString *NSBitmapImageRepPropertyKey;

@interface NSImageRep : NSObject <NSCopying>
@end

@interface NSBitmapImageRep : NSImageRep
- (instancetype)initWithCGImage:(CGImageRef)cgImage;
- (nullable NSData *)representationUsingType:(NSBitmapImageFileType)storageType
                                   properties:(NSDictionary<NSBitmapImageRepPropertyKey, id> *)properties;
@end

NS_ASSUME_NONNULL_END
