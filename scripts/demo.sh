#!/usr/bin/env bash
# The whole demo: installs what is missing, builds the helper and the stand-in
# app into build/, starts a virtual X display of its own (your display is never
# touched), runs one agent session against the stand-in and stops the display.
# Screenshots land in demo-output/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tapwright-mirroring tapwright-standin -j "$(nproc)"

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: the server picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  +extension Composite +extension XTEST +extension RANDR \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    cat "$work/xvfb.log" >&2
    echo "Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if ! [ -s "$work/display" ]; then
  echo "Xvfb did not report its display" >&2
  exit 1
fi
display=":$(head -n1 "$work/display")"

python3 scripts/demo_session.py --helper build/tapwright-mirroring --standin build/tapwright-standin \
  --display "$display" --output demo-output
