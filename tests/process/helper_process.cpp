#include "process/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tapwright::testing {
namespace {

std::vector<std::string> buildEnvironment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (!changes.count(name)) result.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) result.push_back(name + "=" + value);
  return result;
}

pid_t spawnHelper(const std::map<std::string, std::string>& environment,
                  const std::vector<std::string>& arguments, int& in, int& out,
                  const char* errorsPath = nullptr, long virtualMemoryKiB = 0) {
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  if (errorsPath)
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto env = buildEnvironment(environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // A memory limit is set by a shell that then becomes the helper.
  std::string limit = std::to_string(virtualMemoryKiB);
  std::vector<char*> argv;
  if (virtualMemoryKiB > 0) {
    for (const char* word : {"/bin/sh", "-c", "ulimit -v \"$0\" && exec \"$@\""})
      argv.push_back(const_cast<char*>(word));
    argv.push_back(limit.data());
  }
  argv.push_back(const_cast<char*>(TAPWRIGHT_BINARY));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  if (rc != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(rc));
  in = toChild[1];
  out = fromChild[0];
  return pid;
}

int waitExit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

ProcessResult runHelper(const std::string& input, const std::map<std::string, std::string>& environment,
                        std::chrono::milliseconds timeout, const std::vector<std::string>& arguments,
                        long virtualMemoryKiB) {
  signal(SIGPIPE, SIG_IGN);
  char errorsPath[] = "/tmp/tapwright-stderr-XXXXXX";
  int errorsFd = mkstemp(errorsPath);
  if (errorsFd < 0) throw std::runtime_error("mkstemp");
  int in = -1, out = -1;
  pid_t pid = spawnHelper(environment, arguments, in, out, errorsPath, virtualMemoryKiB);
  // Write and read at once, so a large input cannot deadlock against the replies.
  ProcessResult result;
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(in, input.data() + done, input.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    close(in);
  });
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  writer.join();
  close(out);
  result.exitStatus = waitExit(pid, timeout);
  for (;;) {
    ssize_t n = read(errorsFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.errors.append(buffer, static_cast<std::size_t>(n));
  }
  close(errorsFd);
  unlink(errorsPath);
  return result;
}

HelperSession::HelperSession(const std::map<std::string, std::string>& environment,
                             const std::vector<std::string>& arguments) {
  signal(SIGPIPE, SIG_IGN);
  pid_ = spawnHelper(environment, arguments, in_, out_);
}

HelperSession::~HelperSession() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void HelperSession::killAbruptly() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void HelperSession::send(const std::string& line) {
  std::string data = line + "\n";
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(in_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("helper stdin closed");
    }
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> HelperSession::readLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto feed = pending_.find('\n');
    if (feed != std::string::npos) {
      std::string line = pending_.substr(0, feed);
      pending_.erase(0, feed + 1);
      return line;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready <= 0) continue;
    char buffer[1 << 16];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string HelperSession::request(const std::string& line, std::chrono::milliseconds timeout) {
  send(line);
  auto reply = readLine(timeout);
  if (!reply) throw std::runtime_error("no reply to " + line.substr(0, 200));
  return *reply;
}

int HelperSession::finish(std::chrono::milliseconds timeout) {
  close(in_);
  in_ = -1;
  int status = waitExit(pid_, timeout);
  pid_ = -1;
  return status;
}

}  // namespace tapwright::testing
