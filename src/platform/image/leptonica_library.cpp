#include "platform/image/leptonica_library.h"

#include <dlfcn.h>

namespace tapwright::image {
namespace {

// Fills one function pointer; false when the library lacks the symbol.
template <typename Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

const LeptonicaFunctions* leptonica() {
  static const LeptonicaFunctions* const loaded = []() -> const LeptonicaFunctions* {
    // The soname the helper was built against, so that a library of another
    // major version, whose functions may differ, is not taken.
    void* library = dlopen(TAPWRIGHT_LEPTONICA_SONAME, RTLD_NOW | RTLD_LOCAL);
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

}  // namespace tapwright::image
