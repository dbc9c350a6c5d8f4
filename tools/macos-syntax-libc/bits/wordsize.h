// Both macOS targets are 64-bit: glibc's headers keep their 64-bit layout.
#define __WORDSIZE 64
#define __WORDSIZE_TIME64_COMPAT32 1
#define __SYSCALL_WORDSIZE 64
