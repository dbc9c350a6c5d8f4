// Tesseract, opened on first use instead of linked. Loading it with everything
// it brings (curl, TLS, archive, a dozen image codecs) is most of the helper's
// start-up time, and a helper that never reads text never needs it. The
// declarations are the library's own header; only the addresses come from the
// dynamic loader.
#pragma once

#include <tesseract/capi.h>

namespace tapwright::ocr {

struct TesseractFunctions {
  decltype(&::TessBaseAPICreate) create;
  decltype(&::TessBaseAPIDelete) destroy;
  decltype(&::TessBaseAPISetVariable) setVariable;
  decltype(&::TessBaseAPIInit2) init;
  // Loads a trained-data file held in memory.
  decltype(&::TessBaseAPIInit5) initFromMemory;
  decltype(&::TessBaseAPISetPageSegMode) setPageSegMode;
  decltype(&::TessBaseAPISetImage) setImage;
  decltype(&::TessBaseAPIRecognize) recognize;
  decltype(&::TessBaseAPIGetUTF8Text) getUtf8Text;
  decltype(&::TessDeleteText) deleteText;
  decltype(&::TessBaseAPIMeanTextConf) meanTextConf;
  decltype(&::TessBaseAPIClear) clear;
  // The words of the last recognition, with their confidences and boxes.
  decltype(&::TessBaseAPIGetIterator) getIterator;
  decltype(&::TessResultIteratorDelete) deleteIterator;
  decltype(&::TessResultIteratorNext) next;
  decltype(&::TessResultIteratorGetUTF8Text) text;
  decltype(&::TessResultIteratorConfidence) confidence;
  decltype(&::TessResultIteratorGetPageIteratorConst) pageIterator;
  decltype(&::TessPageIteratorBoundingBox) boundingBox;
  decltype(&::TessPageIteratorIsAtBeginningOf) isAtBeginningOf;
};

// Opened once, by the first caller, and kept for the life of the process; null
// when the library or one of the functions is missing.
const TesseractFunctions* tesseract();

}  // namespace tapwright::ocr
