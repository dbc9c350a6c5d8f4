#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/, replays every regression input kept in fuzz/regressions/,
# then fuzzes each target for a bounded time from its seed corpus.
#
#   bash scripts/fuzz.sh [seconds per target, default 15]
#
# New inputs found in a run stay in build-fuzz/corpus/; a failing input is saved
# as build-fuzz/artifacts/<target>-crash-...: once fixed, copy it into
# fuzz/regressions/<target>/ so that it is replayed from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAPWRIGHT_SANITIZE=ON -DTAPWRIGHT_FUZZ=ON -DBUILD_TESTING=OFF \
  -DTAPWRIGHT_BENCH=OFF -DTAPWRIGHT_INTEGRATION=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
mkdir -p build-fuzz/artifacts
for target in request_line_fuzz line_reader_fuzz base64_fuzz image_decode_fuzz mcp_message_fuzz trace_text_fuzz; do
  binary=build-fuzz/fuzz/$target
  regressions=(fuzz/regressions/$target/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} regression inputs"
    "$binary" "${regressions[@]}" 2>build-fuzz/artifacts/$target-replay.log ||
      { tail -40 build-fuzz/artifacts/$target-replay.log; exit 1; }
  fi
  echo "== $target: fuzzing for ${seconds}s"
  mkdir -p build-fuzz/corpus/$target
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix=build-fuzz/artifacts/$target- -print_final_stats=1 \
    build-fuzz/corpus/$target fuzz/corpus/$target 2>build-fuzz/artifacts/$target.log ||
    { tail -60 build-fuzz/artifacts/$target.log; exit 1; }
  grep -E "stat::number_of_executed_units|stat::new_units_added" build-fuzz/artifacts/$target.log | tr '\n' ' '
  echo
done
