#!/usr/bin/env bash
# Compiles every Objective-C++ file of the macOS backend (and of the tools in
# tools/mac-checks that the macOS run-time checks build) with clang, syntax
# only, against our own declarations of the Apple frameworks
# (tools/macos-sdk-decls), so that a misspelled selector, a wrong argument
# type, a missing bridge cast, an API newer than the deployment target used
# without a guard, or a name that clashes with the SDK's fails here as it
# would on a Mac. Each file is compiled twice, for Apple silicon and for Intel
# Macs (BOOL differs between them), for the oldest macOS the helper supports.
# The declarations themselves must be complete in their nullability.
#
# Needs only Debian's clang and the C++ standard headers.
# Usage: check-macos-syntax.sh [TREE]   (TREE defaults to this repository)
# Exits non-zero when any file fails.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
tree="$(cd "${1:-$repo}" && pwd)"
cd "$tree"

clang="${CLANGXX:-clang++}"
if ! command -v "$clang" >/dev/null; then
  echo "check-macos-syntax: $clang not found (scripts/install-deps.sh installs clang)" >&2
  exit 2
fi

shopt -s nullglob
backend=(src/platform/macos/*.mm)
if [ ${#backend[@]} -eq 0 ]; then
  echo "check-macos-syntax: no .mm files under src/platform/macos" >&2
  exit 2
fi
# The small tools the macOS run-time checks build on a Mac are held to the same check.
sources=("${backend[@]}" tools/mac-checks/*.mm)

# The C++ standard library comes from Debian's libstdc++ (see
# tools/macos-syntax-libc/README.md).
multiarch="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
cxx_version="$(ls /usr/include/c++ | sort -V | tail -1)"
stdlib=(
  -nostdinc++
  -isystem "/usr/include/c++/$cxx_version"
  -isystem "/usr/include/$multiarch/c++/$cxx_version"
  -isystem tools/macos-syntax-libc
  -isystem "/usr/include/$multiarch"
  # On Apple targets clang defines these as nullability keywords; glibc uses
  # the names for its own attributes.
  -U__nonnull -U__nullable
  -D_GNU_SOURCE
)

deployment_target=14.0
flags=(
  -x objective-c++ -std=c++20
  -fobjc-arc -fblocks -fobjc-exceptions
  -fsyntax-only
  # The flags the real build compiles with: warnings are errors there too.
  -Wall -Wextra -Wpedantic -Werror
  -Werror=unguarded-availability -Werror=unguarded-availability-new
  -Wnullability-completeness -Wnonnull
  "${stdlib[@]}"
  -isystem tools/macos-sdk-decls
  -I src
)

failed=0
for arch in arm64 x86_64; do
  target="$arch-apple-macos$deployment_target"
  for source in "${sources[@]}"; do
    if ! "$clang" -target "$target" "${flags[@]}" "$source"; then
      echo "check-macos-syntax: FAILED $source ($target)" >&2
      failed=1
    fi
  done
done

# Our declarations, read as ordinary headers, leave no pointer without its
# nullability.
declarations=$(cd tools/macos-sdk-decls && ls */*.h)
umbrella=""
for header in $declarations; do umbrella+="#import <$header>"$'\n'; done
if ! printf '%s' "$umbrella" | "$clang" -target "arm64-apple-macos$deployment_target" -x objective-c++ -std=c++20 \
    -fobjc-arc -fblocks -fsyntax-only -Werror -Wnullability-completeness "${stdlib[@]}" \
    -I tools/macos-sdk-decls -; then
  echo "check-macos-syntax: FAILED the declarations in tools/macos-sdk-decls" >&2
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "check-macos-syntax: ${#sources[@]} files OK for arm64 and x86_64 (macOS $deployment_target)"
