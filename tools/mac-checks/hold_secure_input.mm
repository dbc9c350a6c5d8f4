// Holds secure event input on for a while from a process in the background,
// as a password field or a terminal with secure keyboard entry can leave it,
// for the secure-input step of the README's "What a Mac must settle".
// Prints whether secure input is on once it has asked for it, then sleeps.
//
// Usage: hold_secure_input SECONDS
// Built on a Mac: clang++ -std=c++20 -framework Carbon hold_secure_input.mm
#import <Carbon/Carbon.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hold_secure_input SECONDS\n");
    return 2;
  }
  const unsigned seconds = static_cast<unsigned>(std::atoi(argv[1]));
  EnableSecureEventInput();
  std::printf("secure input %s for %u s\n", IsSecureEventInputEnabled() ? "on" : "still off", seconds);
  std::fflush(stdout);
  sleep(seconds);
  DisableSecureEventInput();
  return 0;
}
