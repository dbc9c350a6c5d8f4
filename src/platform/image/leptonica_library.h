// Leptonica, opened on first use instead of linked. Loading it with everything
// it brings (a dozen image codecs, and through Tesseract curl, TLS and archive)
// is most of the helper's start-up time, and a helper that only reads PNG and
// JPEG never needs it. The declarations are the library's own header; only the
// addresses come from the dynamic loader.
#pragma once

#include <leptonica/allheaders.h>

namespace tapwright::image {

struct LeptonicaFunctions {
  decltype(&::setMsgSeverity) setMsgSeverity;
  decltype(&::pixReadHeaderMem) pixReadHeaderMem;
  decltype(&::pixReadMem) pixReadMem;
  decltype(&::pixDestroy) pixDestroy;
  decltype(&::pixGetWidth) pixGetWidth;
  decltype(&::pixGetHeight) pixGetHeight;
  decltype(&::pixGetDepth) pixGetDepth;
  decltype(&::pixGetSpp) pixGetSpp;
  decltype(&::pixGetData) pixGetData;
  decltype(&::pixGetWpl) pixGetWpl;
  decltype(&::pixAlphaBlendUniform) pixAlphaBlendUniform;
  decltype(&::pixConvertRGBToLuminance) pixConvertRGBToLuminance;
  decltype(&::pixConvertTo8) pixConvertTo8;
};

// Opened once, by the first caller, and kept for the life of the process; null
// when the library or one of the functions is missing.
const LeptonicaFunctions* leptonica();

}  // namespace tapwright::image
