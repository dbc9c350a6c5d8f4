#include "input/gestures.h"

#include "app/helper_error.h"

namespace tapwright {

void tap(Context&, double, double) { throw HelperError("Input is not available yet."); }
void drag(Context&, Point, Point, double, double) { throw HelperError("Input is not available yet."); }

}  // namespace tapwright
