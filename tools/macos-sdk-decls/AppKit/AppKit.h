// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// AppKit: the application object, running applications, the workspace,
// screens and bitmap image representations.
#pragma once

#include <sys/types.h>

#import <ApplicationServices/ApplicationServices.h>
#import <Foundation/Foundation.h>

// --- NSApplication -------------------------------------------------------------------
enum NSApplicationActivationPolicy : NSInteger {
  NSApplicationActivationPolicyProhibited = 2,
};
typedef enum NSApplicationActivationPolicy NSApplicationActivationPolicy;

@interface NSResponder : NSObject
@end

@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication *_Nonnull sharedApplication;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
@end

// --- NSRunningApplication ---------------------------------------------------------------
typedef NSUInteger NSApplicationActivationOptions;

@interface NSRunningApplication : NSObject
@property(readonly) pid_t processIdentifier;
- (BOOL)activateWithOptions:(NSApplicationActivationOptions)options;
+ (instancetype _Nullable)runningApplicationWithProcessIdentifier:(pid_t)pid;
+ (NSArray<NSRunningApplication *> *_Nonnull)runningApplicationsWithBundleIdentifier:
    (NSString *_Nonnull)bundleIdentifier;
@end

// --- NSWorkspace ---------------------------------------------------------------------------
@interface NSWorkspaceOpenConfiguration : NSObject
@end

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace *_Nonnull sharedWorkspace;
// "Returns the frontmost app, which is the app that receives key events." (macOS 10.7+)
@property(readonly, strong) NSRunningApplication *_Nullable frontmostApplication;
- (NSURL *_Nullable)URLForApplicationWithBundleIdentifier:(NSString *_Nonnull)bundleIdentifier;
- (void)openApplicationAtURL:(NSURL *_Nonnull)applicationURL
               configuration:(NSWorkspaceOpenConfiguration *_Nonnull)configuration
           completionHandler:(void (^_Nullable)(NSRunningApplication *_Nullable app,
                                                NSError *_Nullable error))completionHandler;
@end

// --- NSScreen --------------------------------------------------------------------------------
@interface NSScreen : NSObject
@property(class, readonly, copy) NSArray<NSScreen *> *_Nonnull screens;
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
- (instancetype _Nonnull)initWithCGImage:(CGImageRef _Nonnull)cgImage;
- (NSData *_Nullable)representationUsingType:(NSBitmapImageFileType)storageType
                                  properties:(NSDictionary<NSBitmapImageRepPropertyKey, id> *_Nonnull)properties;
@end
