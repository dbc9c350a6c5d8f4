// The dispatcher: picks the command named by `cmd`, reads its members, calls
// the operation and builds the result object.
#pragma once

#include <variant>

#include "common/context.h"
#include "common/helper_error.h"
#include "common/json_value.h"
#include "app/request.h"

namespace tapwright {

// The result object, or the dispatcher's own failure (an unknown command) as a
// value: agents may send many of those, and throwing costs more than all the
// rest of such a request. Failures of the argument readers and the operations
// (HelperError, PlatformError) propagate as exceptions; the request loop turns
// either kind into the failure reply.
using Handled = std::variant<JsonObject, HelperError>;
Handled handle(Context& context, const Request& request);

}  // namespace tapwright
