#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit, process and
# integration tests (the integration tests start their own Xvfb), checks the
# .deb (unpacked into a scratch root, its helper run once), then runs the unit
# and process tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the fuzz targets for about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAPWRIGHT_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
# The MCP integration test's client, exactly as locked.
(cd tests/mcp_client && npm ci --no-audit --no-fund >/dev/null)
# puppeteer-core, which drives Debian's headless chromium in the browser tests.
(cd tests/browser && npm ci --no-audit --no-fund >/dev/null)
(cd build && ctest --output-on-failure -j "$jobs")
bash scripts/check-package.sh build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAPWRIGHT_SANITIZE=ON -DTAPWRIGHT_WERROR=ON \
  -DTAPWRIGHT_INTEGRATION=OFF -DTAPWRIGHT_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" -L 'unit|process')

# The libFuzzer targets (clang): every kept regression input, then 15 s of
# fuzzing per target.
bash scripts/fuzz.sh 15

if [ -x scripts/check-macos-syntax.sh ]; then
  bash scripts/check-macos-syntax.sh
  bash scripts/check-macos-syntax-faults.sh
fi
python3 scripts/check-ci-workflow.py
