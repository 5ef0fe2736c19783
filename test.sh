#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then each fuzz target briefly over its seeds. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
JOBS=${JOBS:-$(nproc)}
BUILD=build/test
# The benchmarks are built here too (not run: they are timed in a Release build), so they keep compiling.
cmake -S . -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_TESTS=ON -DQV_BENCH=ON >/dev/null
cmake --build $BUILD -j "$JOBS"
# The layering rule, on the include trees the compiles just recorded (no second preprocessing).
./tools/check-layers.sh $BUILD
(cd $BUILD && ctest -j "$JOBS" --output-on-failure --timeout 300)

# Each fuzz target runs a few seconds over a scratch copy of its seeds, with the options of its
# tests/fuzz/<name>.options file (one line of libFuzzer flags) when it has one.
FUZZ_SECONDS=${FUZZ_SECONDS:-5}
status=0
for f in $BUILD/tests/fuzz_*; do
  [ -x "$f" ] || continue
  name=${f##*/fuzz_}
  work=$(mktemp -d)
  [ -d tests/fuzz/corpus/$name ] && cp -r tests/fuzz/corpus/$name/. "$work/"
  opts=()
  [ -f tests/fuzz/$name.options ] && read -r -a opts < tests/fuzz/$name.options
  # The time limit guards CI against a target that stops making progress.
  if timeout -k 10 $((FUZZ_SECONDS + 120)) "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 \
      -artifact_prefix="$BUILD/fuzz-$name-" ${opts[@]+"${opts[@]}"} "$work" \
      >"$BUILD/fuzz-$name.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED (see $BUILD/fuzz-$name.log)"; tail -30 "$BUILD/fuzz-$name.log"; status=1
  fi
  rm -rf "$work"
done
exit $status
