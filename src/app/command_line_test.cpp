#include "app/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace tapwright {
namespace {

CommandLine parse(std::vector<std::string_view> arguments) { return parseCommandLine(arguments); }

TEST(CommandLine, NoArgumentsServesRequests) {
  CommandLine line = parse({});
  EXPECT_EQ(line.action, CommandLineAction::ServeRequests);
  EXPECT_EQ(line.misuse, "");
}

TEST(CommandLine, EachOptionAloneSelectsItsAction) {
  EXPECT_EQ(parse({"--help"}).action, CommandLineAction::PrintUsage);
  EXPECT_EQ(parse({"--version"}).action, CommandLineAction::PrintVersion);
  EXPECT_EQ(parse({"--mcp"}).action, CommandLineAction::ServeMcp);
}

TEST(CommandLine, AnythingElseIsMisuseNamingTheProblem) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string misuse;
  };
  const std::vector<Case> cases = {
      {{"-h"}, "tapwright-mirroring: unknown argument \"-h\"."},
      {{"--HELP"}, "tapwright-mirroring: unknown argument \"--HELP\"."},
      {{"--version=1"}, "tapwright-mirroring: unknown argument \"--version=1\"."},
      {{""}, "tapwright-mirroring: unknown argument \"\"."},
      {{"status"}, "tapwright-mirroring: unknown argument \"status\"."},
      {{"--help", "--version"}, "tapwright-mirroring: takes at most one option."},
      {{"--version", "extra"}, "tapwright-mirroring: takes at most one option."},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, CommandLineAction::Misuse) << c.misuse;
    EXPECT_EQ(line.misuse, c.misuse);
  }
}

TEST(CommandLine, VersionIsTheProgramNameAndADottedVersionOnOneLine) {
  EXPECT_TRUE(std::regex_match(versionText(), std::regex("tapwright-mirroring [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << versionText();
}

TEST(CommandLine, UsageNamesEveryOptionEveryCommandAndTheReadme) {
  std::string usage = usageText();
  for (const char* expected :
       {"--help", "--version", "--mcp", "status", "request_permissions", "launch", "screenshot", "ocr", "tap",
        "long_press", "swipe", "type", "key", "Invalid JSON request.", "README.md"}) {
    EXPECT_NE(usage.find(expected), std::string::npos) << expected;
  }
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
  // Fits a terminal of 80 columns.
  std::size_t start = 0;
  while (start < usage.size()) {
    std::size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace tapwright
