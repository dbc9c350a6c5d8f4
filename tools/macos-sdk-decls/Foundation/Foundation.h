// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Foundation: the root class, the collections behind the literals the backend
// writes, strings, data, URLs, errors, exceptions and the run loop.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef bool BOOL;  // as on Apple silicon
#define YES __objc_yes
#define NO __objc_no
#define nil nullptr

typedef CGRect NSRect;

typedef struct _NSZone NSZone;

@class NSString;

@protocol NSCopying
- (id _Nonnull)copyWithZone:(NSZone *_Nullable)zone;
@end

__attribute__((objc_root_class))
@interface NSObject
+ (instancetype _Nonnull)alloc;
- (instancetype _Nonnull)init;
@property(readonly, copy) NSString *_Nonnull description;
@end

typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding {
  NSUTF8StringEncoding = 4,
};

@interface NSString : NSObject <NSCopying>
- (instancetype _Nullable)initWithBytes:(const void *_Nonnull)bytes
                                 length:(NSUInteger)len
                               encoding:(NSStringEncoding)encoding;
@property(nullable, readonly) const char *UTF8String __attribute__((objc_returns_inner_pointer));
@end

// Boxed booleans (@YES) are made with this.
@interface NSNumber : NSObject <NSCopying>
+ (NSNumber *_Nonnull)numberWithBool:(BOOL)value;
@end

@interface NSArray<__covariant ObjectType> : NSObject <NSCopying>
@property(readonly) NSUInteger count;
- (ObjectType _Nonnull)objectAtIndex:(NSUInteger)index;
// Array literals (@[...]) are made with this.
+ (instancetype _Nonnull)arrayWithObjects:(const ObjectType _Nonnull[_Nonnull])objects
                                    count:(NSUInteger)cnt;
@end

@interface NSDictionary<__covariant KeyType, __covariant ObjectType> : NSObject <NSCopying>
// Dictionary literals (@{...}) are made with this.
+ (instancetype _Nonnull)dictionaryWithObjects:(const ObjectType _Nonnull[_Nullable])objects
                                       forKeys:(const KeyType<NSCopying> _Nonnull[_Nullable])keys
                                         count:(NSUInteger)cnt;
@end

@interface NSData : NSObject <NSCopying>
@property(readonly) const void *_Nonnull bytes __attribute__((objc_returns_inner_pointer));
@property(readonly) NSUInteger length;
@end

@interface NSURL : NSObject <NSCopying>
+ (instancetype _Nullable)URLWithString:(NSString *_Nonnull)URLString;
@property(nullable, readonly, copy) NSString *absoluteString;
@end

@interface NSError : NSObject <NSCopying>
@end

@interface NSException : NSObject <NSCopying>
@end

@interface NSThread : NSObject
- (instancetype _Nonnull)initWithBlock:(void (^_Nonnull)(void))block;
- (void)start;
@end

typedef NSString *NSRunLoopMode;
extern NSRunLoopMode const _Nonnull NSDefaultRunLoopMode;

@interface NSPort : NSObject <NSCopying>
+ (NSPort *_Nonnull)port;
@end

@interface NSRunLoop : NSObject
@property(class, readonly, strong) NSRunLoop *_Nonnull mainRunLoop;
- (void)addPort:(NSPort *_Nonnull)aPort forMode:(NSRunLoopMode _Nonnull)mode;
- (void)run;
@end
