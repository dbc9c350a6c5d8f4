// The viewer page written into every trace directory as index.html; built
// from viewer.html beside this file.
#pragma once

#include <string_view>

namespace tapwright {

std::string_view viewerPage();

}  // namespace tapwright
