// The dispatcher: picks the command named by `cmd`, reads its members, calls
// the operation and builds the result object.
#pragma once

#include "app/context.h"
#include "app/json_value.h"
#include "app/request.h"

namespace tapwright {

// Throws HelperError or PlatformError; the request loop turns them into replies.
JsonObject handle(Context& context, const Request& request);

}  // namespace tapwright
