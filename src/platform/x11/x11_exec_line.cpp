#include "platform/x11/x11_exec_line.h"

#include <glib.h>

#include <memory>

namespace tapwright::x11 {
namespace {

std::string shellQuoted(const std::string& text) {
  std::unique_ptr<gchar, decltype(&g_free)> quoted(g_shell_quote(text.c_str()), g_free);
  return quoted.get();
}

}  // namespace

std::string expandExecFields(std::string_view exec, const ExecFields& fields) {
  std::string line;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%' || i + 1 == exec.size()) {
      line += exec[i];
      continue;
    }
    switch (exec[++i]) {
      case '%':
        line += '%';
        break;
      case 'c':
        line += shellQuoted(fields.name);
        break;
      case 'k':
        line += shellQuoted(fields.location);
        break;
      case 'i':
        if (fields.icon && !fields.icon->empty()) line += "--icon " + shellQuoted(*fields.icon);
        break;
      default:
        // %f %F %u %U (no files or URLs), %d %D %n %N %v %m (deprecated) and
        // unknown codes.
        break;
    }
  }
  return line;
}

}  // namespace tapwright::x11
