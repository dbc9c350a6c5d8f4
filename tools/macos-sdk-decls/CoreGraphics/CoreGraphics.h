// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Core Graphics: geometry, images, the window list, screen-capture access and
// Quartz Event Services.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

// --- Geometry ------------------------------------------------------------------
typedef double CGFloat;  // 64-bit platforms

struct CGPoint {
  CGFloat x;
  CGFloat y;
};
typedef struct CGPoint CGPoint;

struct CGSize {
  CGFloat width;
  CGFloat height;
};
typedef struct CGSize CGSize;

struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef struct CGRect CGRect;

// --- Images ----------------------------------------------------------------------
typedef struct __attribute__((objc_bridge(id))) CGImage *CGImageRef;

// --- Window services ---------------------------------------------------------------
typedef uint32_t CGWindowID;
#define kCGNullWindowID ((CGWindowID)0)

typedef uint32_t CGWindowListOption;
enum : uint32_t {
  kCGWindowListOptionOnScreenOnly = (1 << 0),
  kCGWindowListExcludeDesktopElements = (1 << 4),
};

// --- Quartz Event Services ----------------------------------------------------------
typedef struct __attribute__((objc_bridge(id))) __CGEvent *CGEventRef;
typedef struct __attribute__((objc_bridge(id))) __CGEventSource *CGEventSourceRef;

enum CGEventSourceStateID : int32_t {
  kCGEventSourceStateHIDSystemState = 1,
};
typedef enum CGEventSourceStateID CGEventSourceStateID;

enum CGEventType : uint32_t {
  kCGEventLeftMouseDown = 1,
  kCGEventLeftMouseUp = 2,
  kCGEventMouseMoved = 5,
  kCGEventLeftMouseDragged = 6,
  kCGEventTapDisabledByTimeout = 0xFFFFFFFE,
  kCGEventTapDisabledByUserInput = 0xFFFFFFFF,
};
typedef enum CGEventType CGEventType;

enum CGMouseButton : uint32_t {
  kCGMouseButtonLeft = 0,
  kCGMouseButtonRight = 1,
  kCGMouseButtonCenter = 2,
};
typedef enum CGMouseButton CGMouseButton;

enum CGEventTapLocation : uint32_t {
  kCGHIDEventTap = 0,
  kCGSessionEventTap = 1,
};
typedef enum CGEventTapLocation CGEventTapLocation;

// Event taps, used by the run-time checks (tools/mac-checks), not the backend.
enum CGEventTapPlacement : uint32_t {
  kCGHeadInsertEventTap = 0,
};
typedef enum CGEventTapPlacement CGEventTapPlacement;

enum CGEventTapOptions : uint32_t {
  kCGEventTapOptionListenOnly = 1,
};
typedef enum CGEventTapOptions CGEventTapOptions;

enum CGEventField : uint32_t {
  kCGEventSourceUnixProcessID = 41,
};
typedef enum CGEventField CGEventField;

typedef uint64_t CGEventMask;
#define CGEventMaskBit(eventType) ((CGEventMask)1 << (eventType))
typedef struct __CGEventTapProxy *CGEventTapProxy;

typedef uint64_t CGEventFlags;
enum : uint64_t {
  kCGEventFlagMaskCommand = 0x00100000,
};

typedef uint16_t CGKeyCode;
typedef int32_t CGError;

CF_ASSUME_NONNULL_BEGIN
extern "C" {

bool CGRectMakeWithDictionaryRepresentation(CFDictionaryRef _Nullable dict, CGRect *_Nullable rect);
bool CGRectContainsPoint(CGRect rect, CGPoint point);

size_t CGImageGetWidth(CGImageRef _Nullable image);
size_t CGImageGetHeight(CGImageRef _Nullable image);
CGImageRef _Nullable CGImageRetain(CGImageRef _Nullable image);
void CGImageRelease(CGImageRef _Nullable image);

CFArrayRef _Nullable CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);
extern const CFStringRef _Nonnull kCGWindowNumber;
extern const CFStringRef _Nonnull kCGWindowLayer;
extern const CFStringRef _Nonnull kCGWindowBounds;
extern const CFStringRef _Nonnull kCGWindowOwnerPID;
extern const CFStringRef _Nonnull kCGWindowOwnerName;
extern const CFStringRef _Nonnull kCGWindowAlpha;

bool CGPreflightScreenCaptureAccess(void) API_AVAILABLE(macos(10.15));
bool CGRequestScreenCaptureAccess(void) API_AVAILABLE(macos(10.15));

CGEventSourceRef _Nullable CGEventSourceCreate(CGEventSourceStateID stateID);
bool CGEventSourceButtonState(CGEventSourceStateID stateID, CGMouseButton button);
CGEventRef _Nullable CGEventCreate(CGEventSourceRef _Nullable source);
CGEventRef _Nullable CGEventCreateMouseEvent(CGEventSourceRef _Nullable source, CGEventType mouseType,
                                             CGPoint mouseCursorPosition, CGMouseButton mouseButton);
CGEventRef _Nullable CGEventCreateKeyboardEvent(CGEventSourceRef _Nullable source, CGKeyCode virtualKey,
                                                bool keyDown);
void CGEventSetFlags(CGEventRef _Nullable event, CGEventFlags flags);
CGEventFlags CGEventGetFlags(CGEventRef _Nullable event);
void CGEventKeyboardSetUnicodeString(CGEventRef _Nullable event, UniCharCount stringLength,
                                     const UniChar *_Nullable unicodeString);
void CGEventPost(CGEventTapLocation tap, CGEventRef _Nullable event);
int64_t CGEventGetIntegerValueField(CGEventRef _Nullable event, CGEventField field);

typedef CGEventRef _Nullable (*CGEventTapCallBack)(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                                   void *_Nullable userInfo);
CFMachPortRef _Nullable CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                                         CGEventTapOptions options, CGEventMask eventsOfInterest,
                                         CGEventTapCallBack callback, void *_Nullable userInfo);
void CGEventTapEnable(CFMachPortRef tap, bool enable);
CGPoint CGEventGetLocation(CGEventRef _Nullable event);
CGError CGWarpMouseCursorPosition(CGPoint newCursorPosition);

}  // extern "C"
CF_ASSUME_NONNULL_END
