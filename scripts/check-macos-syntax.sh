#!/usr/bin/env bash
# Compiles every Objective-C++ file of the macOS backend with clang, syntax
# only, against our own minimal declarations of the Apple frameworks
# (tools/macos-sdk-decls), so that a misspelled selector, a wrong argument
# type or a missing bridge cast fails here as it would on a Mac.
# Needs only Debian's clang. Exits non-zero when any file fails.
set -euo pipefail
cd "$(dirname "$0")/.."

clang="${CLANGXX:-clang++}"
if ! command -v "$clang" >/dev/null; then
  echo "check-macos-syntax: $clang not found (scripts/install-deps.sh installs clang)" >&2
  exit 2
fi

shopt -s nullglob
sources=(src/platform/macos/*.mm)
if [ ${#sources[@]} -eq 0 ]; then
  echo "check-macos-syntax: no .mm files under src/platform/macos" >&2
  exit 2
fi

flags=(
  -x objective-c++ -std=c++20
  -fobjc-arc -fblocks -fobjc-exceptions -fobjc-runtime=macosx-14.0
  -fsyntax-only
  # The flags the real build compiles with: warnings are errors there too.
  -Wall -Wextra -Wpedantic -Werror
  -isystem tools/macos-sdk-decls
  -I src
)

failed=0
for source in "${sources[@]}"; do
  if ! "$clang" "${flags[@]}" "$source"; then
    echo "check-macos-syntax: FAILED $source" >&2
    failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "check-macos-syntax: ${#sources[@]} files OK"
