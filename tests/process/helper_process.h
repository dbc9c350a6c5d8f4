// Runs the built helper as a child process, feeding its standard input and
// collecting its standard output, for whole-program tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tapwright::testing {

struct ProcessResult {
  std::string output;
  std::string errors;   // what it wrote to standard error
  int exitStatus = -1;  // -1 when it did not exit by itself in time
};

// Writes `input` to the helper's stdin, closes it, and waits for the helper to
// exit. `environment` entries replace or add variables; an empty value unsets one.
// `arguments` go on the command line after the program's name. A positive
// `virtualMemoryKiB` limits the helper's address space (as `ulimit -v` does).
ProcessResult runHelper(const std::string& input, const std::map<std::string, std::string>& environment = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(60),
                        const std::vector<std::string>& arguments = {}, long virtualMemoryKiB = 0);

// A helper kept running, for conversations: one request line, one reply line.
class HelperSession {
 public:
  explicit HelperSession(const std::map<std::string, std::string>& environment = {},
                         const std::vector<std::string>& arguments = {});
  ~HelperSession();
  HelperSession(const HelperSession&) = delete;
  HelperSession& operator=(const HelperSession&) = delete;

  void send(const std::string& line);  // adds the line feed
  // The next reply line without its line feed; nullopt on end of output or timeout.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  std::string request(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  pid_t pid() const { return pid_; }
  // Closes stdin and waits for the exit status.
  int finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // SIGKILL, as a crash would end it; reaps it, so its number is free.
  void killAbruptly();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

}  // namespace tapwright::testing
