// The command line of a desktop entry's Exec key, with its field codes
// expanded for a launch that opens no files or URLs, the way GIO expands them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapwright::x11 {

struct ExecFields {
  std::string name;                 // %c: the entry's (translated) Name
  std::optional<std::string> icon;  // %i: "--icon <Icon>" when the entry has one
  std::string location;             // %k: the entry's file
};

// The Exec value with each field code replaced (values shell-quoted, so that
// they stay one argument each), ready to be split into arguments with the
// shell's quoting rules. %f, %F, %u and %U stand for the files or URLs of the
// launch, of which there are none; the deprecated codes expand to nothing.
std::string expandExecFields(std::string_view exec, const ExecFields& fields);

}  // namespace tapwright::x11
