// The built helper run with arguments: what goes to which stream, and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out;
  std::string err;
  int exitStatus = -1;
};

// Runs the helper with `arguments` and standard input at its end.
Outcome runWithArguments(const std::vector<std::string>& arguments) {
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv{const_cast<char*>(TAPWRIGHT_BINARY)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // No display: an option must answer without looking for one.
  std::vector<char*> envp{const_cast<char*>("DISPLAY="), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, TAPWRIGHT_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  Outcome run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0 && poll(fds, 2, 10000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}

TEST(HelperArguments, VersionGoesToStandardOutput) {
  Outcome run = runWithArguments({"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out.rfind("tapwright-mirroring ", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
  EXPECT_EQ(run.err, "");
}

TEST(HelperArguments, HelpGoesToStandardOutput) {
  Outcome run = runWithArguments({"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out.rfind("Usage: tapwright-mirroring", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("README.md"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(HelperArguments, AnyOtherArgumentIsUsageOnStandardErrorAndStatusTwo) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--bogus"},
                                             {"-v"},
                                             {"--help", "--version"},
                                             {"--trace-text"},
                                             {"--trace", "t", "--trace-max-mb", "lots"}}) {
    Outcome run = runWithArguments(arguments);
    EXPECT_EQ(run.exitStatus, 2) << arguments.front();
    EXPECT_EQ(run.out, "") << "nothing that could be read as a reply";
    EXPECT_EQ(run.err.rfind("tapwright-mirroring: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Usage: tapwright-mirroring"), std::string::npos) << run.err;
  }
}

TEST(HelperArguments, ATraceDirectoryInUseIsRefusedBeforeAnythingIsRead) {
  char pattern[] = "/tmp/trace-arguments-XXXXXX";
  std::string directory = mkdtemp(pattern);
  std::string earlier = directory + "/earlier-session.txt";
  close(open(earlier.c_str(), O_CREAT | O_WRONLY, 0600));
  Outcome run = runWithArguments({"--trace", directory});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tapwright-mirroring: the trace directory \"" + directory +
                         "\" is not empty; give a new or empty one.\n");
  unlink(earlier.c_str());
  rmdir(directory.c_str());
}

TEST(HelperArguments, ATraceOfAnEmptyInputHoldsTheViewerAndNoStep) {
  char pattern[] = "/tmp/trace-arguments-XXXXXX";
  std::string directory = std::string(mkdtemp(pattern)) + "/trace";
  Outcome run = runWithArguments({"--mcp", "--trace", directory});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* name : {"/index.html", "/steps-000001.js", "/images"})
    EXPECT_EQ(access((directory + name).c_str(), F_OK), 0) << name;
  std::string remove = "rm -rf '" + directory.substr(0, directory.rfind('/')) + "'";
  EXPECT_EQ(system(remove.c_str()), 0);
}

}  // namespace
