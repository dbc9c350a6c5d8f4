// Locating and opening the app through its freedesktop desktop entry.
//
// The entry whose desktop-file ID is the bundle identifier, found in the
// `applications` folders of the XDG data directories, stands for the installed
// app; GIO finds and reads it the standard way.
//
// Its Exec line is started by GLib's spawn, without a shell, and not by GIO's
// launcher: GIO runs every program through its gio-launch-desktop wrapper,
// whose own start succeeds even when the program's does not (a script whose
// interpreter is missing, say); the wrapper then exits without a word, and the
// launch would look like an app that never shows a window. Spawned directly,
// a program that cannot be executed is reported at once, in GLib's words with
// the system's reason. Only entries that need more than their Exec line (a
// terminal, or activation over D-Bus) still go through GIO's launcher.
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/x11/x11_exec_line.h"
#include "platform/x11/x11_platform.h"

namespace tapwright::x11 {
namespace {

struct UnrefObject {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, UnrefObject>;

struct FreeError {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, FreeError>;

struct FreeString {
  void operator()(gchar* text) const { g_free(text); }
};
using String = std::unique_ptr<gchar, FreeString>;

struct FreeStrings {
  void operator()(gchar** list) const { g_strfreev(list); }
};

// GIO announces each launch on the session bus, and where no bus is reachable
// it asks dbus-launch to start one for the display: a message-bus daemon that
// would outlive the request and that nobody asked for. While such a launch
// runs, the bus address points at a transport GIO cannot use, so the lookup
// fails quietly; the app is started with the environment we were given.
class BusAutolaunchGuard {
 public:
  BusAutolaunchGuard() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    // The bus a session manager provides where it keeps user runtime files.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
      if (access((std::string(runtime) + "/bus").c_str(), F_OK) == 0) return;
    }
    active_ = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
  }
  ~BusAutolaunchGuard() {
    if (active_) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  BusAutolaunchGuard(const BusAutolaunchGuard&) = delete;
  BusAutolaunchGuard& operator=(const BusAutolaunchGuard&) = delete;
  // Keeps our stand-in address out of the app's environment.
  void hideFrom(GAppLaunchContext* context) const {
    if (active_) g_app_launch_context_unsetenv(context, "DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  bool active_ = false;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the app through an
// intermediate child that it reaps at once, so the app is never our child and
// cannot linger as our zombie, whenever it ends. GLib closes every other
// descriptor in the child (the X connection among them). The call returns once
// the program has been executed, or with the reason it could not be.
constexpr GSpawnFlags kSpawnFlags = G_SPAWN_SEARCH_PATH;

// Runs in the app's process before its program starts. The helper blocks the
// ending signals on every thread (one thread of its own waits for them) and
// ignores SIGPIPE, and a started program would inherit both: Ctrl-C and
// `kill -TERM` would no longer end it. It starts as any program started from a
// shell does: nothing blocked, every signal's default action. Only
// async-signal-safe calls here, between fork and exec.
void freeTheSignals(gpointer) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault{};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    sigaction(signal, &byDefault, nullptr);  // fails harmlessly for the numbers no signal has
  }
}

void spawnExecLine(GDesktopAppInfo* info, int devNull) {
  const char* exec = g_app_info_get_commandline(G_APP_INFO(info));
  String icon(g_desktop_app_info_get_string(info, "Icon"));
  ExecFields fields{g_app_info_get_name(G_APP_INFO(info)),
                    icon ? std::optional<std::string>(icon.get()) : std::nullopt,
                    g_desktop_app_info_get_filename(info)};
  std::string line = expandExecFields(exec ? exec : "", fields);

  GError* rawError = nullptr;
  gchar** rawArgv = nullptr;
  if (!g_shell_parse_argv(line.c_str(), nullptr, &rawArgv, &rawError)) {
    Error error(rawError);
    throw PlatformError(error ? error->message : "The desktop entry's Exec line cannot be read.");
  }
  std::unique_ptr<gchar*, FreeStrings> argv(rawArgv);
  // The working folder the entry asks for, else ours.
  String path(g_desktop_app_info_get_string(info, "Path"));
  const char* folder = path && *path ? path.get() : nullptr;
  gboolean spawned = g_spawn_async_with_fds(folder, argv.get(), nullptr, kSpawnFlags, freeTheSignals,
                                            nullptr, nullptr, devNull, devNull, devNull, &rawError);
  Error error(rawError);
  if (!spawned) throw PlatformError(error ? error->message : "The application could not be started.");
}

void launchThroughGio(GDesktopAppInfo* info, int devNull) {
  BusAutolaunchGuard busGuard;
  std::unique_ptr<GAppLaunchContext, UnrefObject> context(g_app_launch_context_new());
  busGuard.hideFrom(context.get());
  GError* rawError = nullptr;
  gboolean launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
      info, nullptr, context.get(), kSpawnFlags, freeTheSignals, nullptr, nullptr, nullptr, devNull, devNull,
      devNull, &rawError);
  Error error(rawError);
  if (!launched) throw PlatformError(error ? error->message : "The application could not be started.");
}

}  // namespace

std::optional<AppLocation> X11Platform::urlForApplication(const std::string& bundleId) {
  // GIO answers null for an entry it cannot use: missing, hidden, not an
  // application, or one whose program is not installed.
  std::string desktopId = bundleId + ".desktop";
  AppInfo info(g_desktop_app_info_new(desktopId.c_str()));
  if (!info) return std::nullopt;
  const char* filename = g_desktop_app_info_get_filename(info.get());
  if (!filename) return std::nullopt;
  return AppLocation{filename};
}

void X11Platform::openApplication(const AppLocation& location, std::chrono::nanoseconds) {
  // Read afresh: the entry may have changed since it was located.
  AppInfo info(g_desktop_app_info_new_from_filename(location.url.c_str()));
  if (!info)
    throw PlatformError("The desktop entry \"" + location.url +
                        "\" does not describe an application that can be started.");

  // The app gets /dev/null for its standard streams. Our standard output is
  // the agent's reply stream, which a chatty app would corrupt, and an app
  // holding our pipes open would keep an agent that waits for their end
  // waiting for as long as the app runs.
  FileDescriptor devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (devNull.get() < 0)
    throw PlatformError(std::string("Cannot open /dev/null: ") + std::strerror(errno) + ".");

  if (g_desktop_app_info_get_boolean(info.get(), "Terminal") ||
      g_desktop_app_info_get_boolean(info.get(), "DBusActivatable")) {
    launchThroughGio(info.get(), devNull.get());
  } else {
    spawnExecLine(info.get(), devNull.get());
  }
}

}  // namespace tapwright::x11
