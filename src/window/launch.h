// Opening iPhone Mirroring and waiting for its window.
#pragma once

#include "common/context.h"
#include "window/mirroring_window.h"

namespace tapwright {

MirroringWindow launch(Context& context);

}  // namespace tapwright
