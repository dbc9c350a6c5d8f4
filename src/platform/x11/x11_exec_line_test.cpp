#include "platform/x11/x11_exec_line.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

namespace tapwright::x11 {
namespace {

// What the launcher runs: the expanded line split with the shell's quoting.
std::vector<std::string> argumentsOf(const std::string& line) {
  gint count = 0;
  gchar** argv = nullptr;
  std::vector<std::string> arguments;
  if (!g_shell_parse_argv(line.c_str(), &count, &argv, nullptr)) return arguments;
  for (gint i = 0; i < count; ++i) arguments.emplace_back(argv[i]);
  g_strfreev(argv);
  return arguments;
}

TEST(ExecLine, FieldCodesExpandToOneArgumentEachOrToNothing) {
  ExecFields fields{"Phone's \"Mirror\" $HOME", "phone icon", "/data/applications/a b.desktop"};
  struct Case {
    const char* exec;
    std::vector<std::string> arguments;
  } cases[] = {
      {"/opt/app --flag", {"/opt/app", "--flag"}},
      {"app %U", {"app"}},
      {"app %f %F %u %d %D %n %N %v %m", {"app"}},
      {"app --title=%c", {"app", "--title=Phone's \"Mirror\" $HOME"}},
      {"app %k", {"app", "/data/applications/a b.desktop"}},
      {"app %i", {"app", "--icon", "phone icon"}},
      {"app 100%%", {"app", "100%"}},
      {"app %", {"app", "%"}},
      {"\"/opt/my app/run\" \"two words\"", {"/opt/my app/run", "two words"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(argumentsOf(expandExecFields(c.exec, fields)), c.arguments) << c.exec;
  }
}

TEST(ExecLine, AnIconFieldWithoutAnIconIsDropped) {
  EXPECT_EQ(argumentsOf(expandExecFields("app %i --x", ExecFields{"n", std::nullopt, "/e.desktop"})),
            (std::vector<std::string>{"app", "--x"}));
}

}  // namespace
}  // namespace tapwright::x11
