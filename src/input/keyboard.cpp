#include "input/keyboard.h"

#include "app/helper_error.h"

namespace tapwright {

void typeText(Context&, std::string_view) { throw HelperError("Input is not available yet."); }
void key(Context&, std::string_view) { throw HelperError("Input is not available yet."); }

}  // namespace tapwright
