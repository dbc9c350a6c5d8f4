// Tesseract and Leptonica, opened on first use instead of linked. Loading them
// with everything they bring (curl, TLS, archive, a dozen image codecs) is most
// of the helper's start-up time, and a helper that never reads text, or only
// reads PNG and JPEG, never needs them. The declarations are the libraries' own
// headers; only the addresses come from the dynamic loader.
#pragma once

#include <leptonica/allheaders.h>
#include <tesseract/capi.h>

namespace tapwright::x11 {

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

struct TesseractFunctions {
  decltype(&::TessBaseAPICreate) create;
  decltype(&::TessBaseAPIDelete) destroy;
  decltype(&::TessBaseAPISetVariable) setVariable;
  decltype(&::TessBaseAPIInit2) init;
  decltype(&::TessBaseAPISetPageSegMode) setPageSegMode;
  decltype(&::TessBaseAPISetImage) setImage;
  decltype(&::TessBaseAPIRecognize) recognize;
  decltype(&::TessBaseAPIGetUTF8Text) getUtf8Text;
  decltype(&::TessDeleteText) deleteText;
  decltype(&::TessBaseAPIMeanTextConf) meanTextConf;
  decltype(&::TessBaseAPIClear) clear;
};

// Each is opened once, by the first caller, and kept for the life of the
// process; null when the library or one of the functions is missing.
const LeptonicaFunctions* leptonica();
const TesseractFunctions* tesseract();

}  // namespace tapwright::x11
