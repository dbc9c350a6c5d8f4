#include "platform/x11/x11_ocr_libraries.h"

#include <dlfcn.h>

namespace tapwright::x11 {
namespace {

// Fills one function pointer; false when the library lacks the symbol.
template <typename Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The sonames of the libraries the helper was built against, so that a
// library of another major version, whose functions may differ, is not taken.
void* open(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

}  // namespace

const LeptonicaFunctions* leptonica() {
  static const LeptonicaFunctions* const loaded = []() -> const LeptonicaFunctions* {
    void* library = open(TAPWRIGHT_LEPTONICA_SONAME);
    if (!library) return nullptr;
    static LeptonicaFunctions f{};
    bool all = find(library, "setMsgSeverity", f.setMsgSeverity) &&
               find(library, "pixReadHeaderMem", f.pixReadHeaderMem) &&
               find(library, "pixReadMem", f.pixReadMem) && find(library, "pixDestroy", f.pixDestroy) &&
               find(library, "pixGetWidth", f.pixGetWidth) && find(library, "pixGetHeight", f.pixGetHeight) &&
               find(library, "pixGetDepth", f.pixGetDepth) && find(library, "pixGetSpp", f.pixGetSpp) &&
               find(library, "pixGetData", f.pixGetData) && find(library, "pixGetWpl", f.pixGetWpl) &&
               find(library, "pixAlphaBlendUniform", f.pixAlphaBlendUniform) &&
               find(library, "pixConvertRGBToLuminance", f.pixConvertRGBToLuminance) &&
               find(library, "pixConvertTo8", f.pixConvertTo8);
    return all ? &f : nullptr;
  }();
  return loaded;
}

const TesseractFunctions* tesseract() {
  static const TesseractFunctions* const loaded = []() -> const TesseractFunctions* {
    void* library = open(TAPWRIGHT_TESSERACT_SONAME);
    if (!library) return nullptr;
    static TesseractFunctions f{};
    bool all =
        find(library, "TessBaseAPICreate", f.create) && find(library, "TessBaseAPIDelete", f.destroy) &&
        find(library, "TessBaseAPISetVariable", f.setVariable) && find(library, "TessBaseAPIInit2", f.init) &&
        find(library, "TessBaseAPISetPageSegMode", f.setPageSegMode) &&
        find(library, "TessBaseAPISetImage", f.setImage) &&
        find(library, "TessBaseAPIRecognize", f.recognize) &&
        find(library, "TessBaseAPIGetUTF8Text", f.getUtf8Text) &&
        find(library, "TessDeleteText", f.deleteText) &&
        find(library, "TessBaseAPIMeanTextConf", f.meanTextConf) &&
        find(library, "TessBaseAPIClear", f.clear);
    return all ? &f : nullptr;
  }();
  return loaded;
}

}  // namespace tapwright::x11
