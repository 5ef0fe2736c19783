#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then each fuzz target briefly over its seeds. Exits non-zero on any failure.
# Each stage's time is printed as it ends, with the slowest tests and a summary at the end.
set -euo pipefail
cd "$(dirname "$0")"

STAGES=()
stage_start=0
begin() { stage_name=$1; stage_start=$SECONDS; echo "== $1"; }
end() {
  local took=$((SECONDS - stage_start))
  STAGES+=("$(printf '%-16s %5d s' "$stage_name" "$took")")
  echo "== $stage_name: ${took} s"
}
summary() {
  echo "== stage times"
  printf '  %s\n' "${STAGES[@]}"
}
trap summary EXIT

begin install
./tools/install-deps.sh
end

# Every C++ file in the house style of .clang-format (clang-format -i FILE mends one).
begin format
git ls-files -z '*.cpp' '*.h' '*.c' '*.inl' | xargs -0 -r -P "$(nproc)" -n 40 clang-format --dry-run -Werror
# Comments and documents describe the game's own behaviour (see tools/check-words.sh).
./tools/check-words.sh
end

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
JOBS=${JOBS:-$(nproc)}
BUILD=build/test
begin build
# The benchmarks are built here too (not run: they are timed in a Release build), so they keep compiling.
cmake -S . -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_TESTS=ON -DQV_BENCH=ON >/dev/null
cmake --build $BUILD -j "$JOBS"
end

# The layering rule, on the include trees the compiles just recorded (no second preprocessing).
begin layering
./tools/check-layers.sh $BUILD
end

# ctest's line per test ("... Passed   12.34 sec") of every run, for the slowest at the end.
TEST_LOG=$BUILD/test-times.log
: >"$TEST_LOG"
status=0
run_tests() { # stage name, then ctest's label selection
  local name=$1
  shift
  begin "$name"
  (cd $BUILD && ctest -j "$JOBS" --output-on-failure --timeout 300 "$@") | tee -a "$TEST_LOG" || status=1
  end
}
# The unit tests first, then the played games (label playthrough), each stage timed on its own.
run_tests "unit tests" -LE playthrough
run_tests playthroughs -L playthrough
echo "== slowest tests"
grep -E 'Test +#[0-9]+: .* sec$' "$TEST_LOG" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
  sort -rn | awk 'NR <= 15 { printf "  %8.2f s  %s\n", $1, $2 }' # awk reads all: no broken pipe

# Each fuzz target runs a few seconds over a scratch copy of its seeds, with the options of its
# tests/fuzz/<name>.options file (one line of libFuzzer flags) when it has one; as many at once
# as there are jobs. A target whose seeds reach no more code than a single byte does (libFuzzer's
# "INITED cov") fails: its reader is refusing every input before it reads any.
begin fuzz
export BUILD FUZZ_SECONDS=${FUZZ_SECONDS:-5}
inited_cov() { sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$1" | head -n 1; }
export -f inited_cov
fuzz_one() {
  local f=$1 name=${1##*/fuzz_} work one opts=() seeds byte
  work=$(mktemp -d)
  one=$(mktemp -d)
  [ -d tests/fuzz/corpus/$name ] && cp -r tests/fuzz/corpus/$name/. "$work/"
  [ -f tests/fuzz/$name.options ] && read -r -a opts < tests/fuzz/$name.options
  printf 'x' >"$one/byte"
  timeout -k 10 120 "$f" -runs=0 ${opts[@]+"${opts[@]}"} "$one" >"$BUILD/fuzz-$name-byte.log" 2>&1 || true
  rm -rf "$one"
  # The time limit guards CI against a target that stops making progress.
  if timeout -k 10 $((FUZZ_SECONDS + 120)) "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 \
      -artifact_prefix="$BUILD/fuzz-$name-" ${opts[@]+"${opts[@]}"} "$work" \
      >"$BUILD/fuzz-$name.log" 2>&1; then
    seeds=$(inited_cov "$BUILD/fuzz-$name.log")
    byte=$(inited_cov "$BUILD/fuzz-$name-byte.log")
    if [ -z "$seeds" ] || [ -z "$byte" ] || [ "$seeds" -le "$byte" ]; then
      echo "fuzz $name: FAILED: its seeds reach no deeper than one byte does (cov ${seeds:-?} against ${byte:-?})"
      rm -rf "$work"; return 1
    fi
    echo "fuzz $name: ok (cov $seeds from its seeds, $byte from one byte)"
  else
    echo "fuzz $name: FAILED (see $BUILD/fuzz-$name.log)"; tail -30 "$BUILD/fuzz-$name.log"; rm -rf "$work"; return 1
  fi
  rm -rf "$work"
}
export -f fuzz_one
find $BUILD/tests -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | sort | xargs -r -P "$JOBS" -n 1 bash -c 'fuzz_one "$0"' || status=1
end
exit $status
