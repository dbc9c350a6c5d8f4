/*
 * Builds the one table of Tesseract's C functions through which callers reach the library. The
 * shared object is opened by name and each function's address is looked up into its field. The
 * table is handed out only when every lookup has succeeded, so callers test one pointer, not each
 * field.
 */
#include "platform/tesseract/tesseract_library.h"

#include <dlfcn.h>

namespace tapwright::ocr {
namespace {

// Fills one function pointer; false when the library lacks the symbol.
template <typename Function>
bool find(void* library, const char* name, Function& function) {
  // The cast takes its type from the field passed in, so a name paired with the wrong field still
  // compiles.
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

const TesseractFunctions* tesseract() {
  // Threads that arrive during the first call wait for it. A null result is kept too: a library
  // installed later is found only after a restart.
  static const TesseractFunctions* const loaded = []() -> const TesseractFunctions* {
    // The soname the helper was built against, so that a library of another
    // major version, whose functions may differ, is not taken.
    void* library = dlopen(TAPWRIGHT_TESSERACT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static TesseractFunctions f{};
    bool all =
        find(library, "TessBaseAPICreate", f.create) && find(library, "TessBaseAPIDelete", f.destroy) &&
        find(library, "TessBaseAPISetVariable", f.setVariable) && find(library, "TessBaseAPIInit2", f.init) &&
        find(library, "TessBaseAPIInit5", f.initFromMemory) &&
        find(library, "TessBaseAPISetPageSegMode", f.setPageSegMode) &&
        find(library, "TessBaseAPISetImage", f.setImage) &&
        find(library, "TessBaseAPIRecognize", f.recognize) &&
        find(library, "TessBaseAPIGetUTF8Text", f.getUtf8Text) &&
        find(library, "TessDeleteText", f.deleteText) &&
        find(library, "TessBaseAPIMeanTextConf", f.meanTextConf) &&
        find(library, "TessBaseAPIClear", f.clear) &&
        find(library, "TessBaseAPIGetIterator", f.getIterator) &&
        find(library, "TessResultIteratorDelete", f.deleteIterator) &&
        find(library, "TessResultIteratorNext", f.next) &&
        find(library, "TessResultIteratorGetUTF8Text", f.text) &&
        find(library, "TessResultIteratorConfidence", f.confidence) &&
        find(library, "TessResultIteratorGetPageIteratorConst", f.pageIterator) &&
        find(library, "TessPageIteratorBoundingBox", f.boundingBox) &&
        find(library, "TessPageIteratorIsAtBeginningOf", f.isAtBeginningOf);
    // The first missing symbol ends the chain, leaving later fields null. The handle stays open
    // because the addresses are valid only while the library is loaded.
    return all ? &f : nullptr;
  }();
  return loaded;
}

}  // namespace tapwright::ocr
