// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// MacTypes: the basic types Core Foundation is written in, and the two
// QuickDraw-era structures that every Core Foundation include brings into the
// global namespace on a Mac. A global `Point` or `Rect` of ours would clash
// with them there, so they are declared here too.
#pragma once

#include <stdint.h>

typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef signed int SInt32;
typedef uint16_t UniChar;
typedef unsigned long UniCharCount;

struct Point {
  short v;
  short h;
};
typedef struct Point Point;

struct Rect {
  short top;
  short left;
  short bottom;
  short right;
};
typedef struct Rect Rect;
