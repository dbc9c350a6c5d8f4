#!/usr/bin/env bash
# Shows that the macOS syntax check catches what it claims to: on a copy of the
# tree it injects one fault at a time (a misspelled selector, an argument of
# the wrong type, an API newer than the deployment target used without a
# guard, a file-scope `Point` that is ambiguous on a Mac) and expects the check
# to fail on each, after it has passed on the clean copy.
# Exits non-zero when the check passes a fault or fails the clean tree.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
check="$repo/scripts/check-macos-syntax.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$repo/src" "$repo/tools" "$work/tree/"
}

# inject FILE OLD NEW: replaces the first OLD in FILE with NEW, or fails when
# OLD is not there (an injection that changes nothing would prove nothing).
inject() {
  python3 - "$work/tree/$1" "$2" "$3" <<'PY'
import sys
path, old, new = sys.argv[1:4]
text = open(path, encoding="utf-8").read()
if old not in text:
    sys.exit(f"fault injection: {old!r} not found in {path}")
open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))
PY
}

fresh_copy
if ! bash "$check" "$work/tree" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  echo "check-macos-syntax-faults: the clean tree does not pass" >&2
  exit 1
fi

failures=0
# expect_failure NAME DIAGNOSTIC: the check must fail, and for this reason.
expect_failure() {
  local name="$1" diagnostic="$2"
  if bash "$check" "$work/tree" >"$work/log" 2>&1; then
    echo "check-macos-syntax-faults: NOT CAUGHT: $name" >&2
    failures=$((failures + 1))
  elif ! grep -Eq "$diagnostic" "$work/log"; then
    cat "$work/log" >&2
    echo "check-macos-syntax-faults: $name failed, but not with /$diagnostic/" >&2
    failures=$((failures + 1))
  else
    echo "check-macos-syntax-faults: caught: $name"
  fi
}

fresh_copy
inject src/platform/macos/mac_launch.mm "URLForApplicationWithBundleIdentifier:" "URLForApplicationWithBundleIdentifer:"
expect_failure "misspelled selector" "declares the selector 'URLForApplicationWithBundleIdentifer:'"

fresh_copy
inject src/platform/macos/mac_input.mm "CGWarpMouseCursorPosition(CGPoint{to.x, to.y});" "CGWarpMouseCursorPosition(to);"
expect_failure "wrong argument type" "no matching function|cannot convert|no viable conversion"

fresh_copy
inject src/platform/macos/mac_capture.mm "}  // namespace tapwright::macos" \
  "void captureScreenRect() { [SCScreenshotManager captureImageInRect:CGRect{} completionHandler:nil]; }
}  // namespace tapwright::macos"
expect_failure "API newer than the deployment target without a guard" "only available on macOS 15.2"

fresh_copy
inject src/platform/macos/mac_input.mm "}  // namespace tapwright::macos" "}  // namespace tapwright::macos
using namespace tapwright;
Point injectedPoint{};"
expect_failure "ambiguous Point at file scope" "reference to 'Point' is ambiguous"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "check-macos-syntax-faults: the clean tree passes and every injected fault fails"
