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
      {{"--help", "--version"}, "tapwright-mirroring: --help takes no other option."},
      {{"--version", "extra"}, "tapwright-mirroring: --version takes no other option."},
      {{"--mcp", "--help"}, "tapwright-mirroring: --help takes no other option."},
      {{"--mcp", "--mcp"}, "tapwright-mirroring: --mcp is given twice."},
      {{"--trace"}, "tapwright-mirroring: --trace needs a directory: --trace DIR."},
      {{"--trace", "--mcp"}, "tapwright-mirroring: --trace needs a directory: --trace DIR."},
      {{"--trace", ""}, "tapwright-mirroring: --trace needs a directory, not \"\"."},
      {{"--trace", "a", "--trace", "b"}, "tapwright-mirroring: --trace is given twice."},
      {{"--trace-text"}, "tapwright-mirroring: --trace-text needs --trace DIR."},
      {{"--mcp", "--trace-max-mb", "5"}, "tapwright-mirroring: --trace-max-mb needs --trace DIR."},
      {{"--trace", "d", "--trace-max-mb"},
       "tapwright-mirroring: --trace-max-mb needs a number: --trace-max-mb N."},
      {{"--trace", "d", "--trace-max-mb", "-1"},
       "tapwright-mirroring: --trace-max-mb takes a whole number of MiB from 0 to 1073741824, not \"-1\"."},
      {{"--trace", "d", "--trace-max-mb", "1.5"},
       "tapwright-mirroring: --trace-max-mb takes a whole number of MiB from 0 to 1073741824, not \"1.5\"."},
      {{"--trace", "d", "--trace-max-mb", "1073741825"},
       "tapwright-mirroring: --trace-max-mb takes a whole number of MiB from 0 to 1073741824, not "
       "\"1073741825\"."},
      {{"--trace", "d", "--trace-max-mb", "99999999999999999999"},
       "tapwright-mirroring: --trace-max-mb takes a whole number of MiB from 0 to 1073741824, not "
       "\"99999999999999999999\"."},
      {{"--trace", "d", "--trace-text", "--trace-text"}, "tapwright-mirroring: --trace-text is given twice."},
      {{"--trace", "d", "extra"}, "tapwright-mirroring: unknown argument \"extra\"."},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, CommandLineAction::Misuse) << c.misuse;
    EXPECT_EQ(line.misuse, c.misuse);
  }
}

TEST(CommandLine, TraceOptionsGoWithEitherFrontEndInAnyOrder) {
  CommandLine lines = parse({"--trace", "/tmp/t"});
  EXPECT_EQ(lines.action, CommandLineAction::ServeRequests);
  ASSERT_TRUE(lines.trace);
  EXPECT_EQ(lines.trace->directory, "/tmp/t");
  EXPECT_FALSE(lines.trace->recordText);
  EXPECT_EQ(lines.trace->maxMegabytes, 1024u);

  CommandLine mcp = parse({"--trace-max-mb", "0", "--trace-text", "--trace", "./--mcp", "--mcp"});
  EXPECT_EQ(mcp.action, CommandLineAction::ServeMcp);
  ASSERT_TRUE(mcp.trace);
  EXPECT_EQ(mcp.trace->directory, "./--mcp");
  EXPECT_TRUE(mcp.trace->recordText);
  EXPECT_EQ(mcp.trace->maxMegabytes, 0u);
  EXPECT_FALSE(parse({"--mcp"}).trace);
}

TEST(CommandLine, VersionIsTheProgramNameAndADottedVersionOnOneLine) {
  EXPECT_TRUE(std::regex_match(versionText(), std::regex("tapwright-mirroring [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << versionText();
}

TEST(CommandLine, UsageNamesEveryOptionEveryCommandAndTheReadme) {
  std::string usage = usageText();
  for (const char* expected :
       {"--help", "--version", "--mcp", "--trace DIR", "--trace-text", "--trace-max-mb N",
        "number of characters", "status", "request_permissions", "launch", "screenshot", "ocr", "tap",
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
