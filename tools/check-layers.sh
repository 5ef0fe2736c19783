#!/usr/bin/env bash
# The layering rule, checked on what the compiler resolved: platform < engine < framework < game,
# the folder ranks inside each layer (tools/layering/ranks.txt, with today's tolerated breaches in
# known-breaches.txt), the system headers each layer may include (allowed-includes.txt), the system
# calls only platform/ makes (system-calls.txt), and each layer's include directories.
#   tools/check-layers.sh [BUILD]              checks the tree against a configured clang build
#                                              (default build/test); after a build it reads the
#                                              include trees the compiles recorded, else it
#                                              preprocesses the layers' sources itself
#   tools/check-layers.sh --self-test [BUILD]  shows that the check catches each kind of breach
# Exits 1 on any breach.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rules=$here/layering

self=0
if [ "${1:-}" = "--self-test" ]; then
  self=1
  shift
fi
build=${1:-$root/build/test}
[ -f "$build/compile_commands.json" ] || {
  echo "check-layers: $build is not a configured build (cmake -S . -B $build ... first)" >&2
  exit 2
}
build=$(cd "$build" && pwd)

# The checker is a small program of the build; make it when it is missing or older than its source.
tool=$build/tools/layercheck
if [ ! -x "$tool" ] || [ "$rules/layercheck.cpp" -nt "$tool" ]; then
  cmake --build "$build" --target layercheck >/dev/null
fi

if [ "$self" = 0 ]; then
  exec "$tool" --root "$root" --build "$build" --rules "$rules"
fi

# ---- self-test: a small tree of the four layers, built afresh for each case with one breach
# planted (or none), its compile commands written as CMake writes them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
out=$work/build
failures=0
cases=0

put() { # file text: writes a file of the small tree
  mkdir -p "$(dirname "$src/$1")"
  printf '%s\n' "$2" >"$src/$1"
}

# The clean tree. Strings, comments and member calls mention system calls without making them.
fixture() { # roots: "layer" (an include folder per layer, as the build makes) or "src" (the root)
  rm -rf "$src" "$out"
  mkdir -p "$out"
  put platform/fs/File.h $'#pragma once\n#include <unistd.h>\n#include <fcntl.h>\ninline int OpenFile(const char* p) { return open(p, O_RDONLY); }'
  put platform/fs/File.cpp $'#include "platform/fs/File.h"\nconst char* Home() { return getenv("HOME"); }'
  put engine/core/Util.h $'#pragma once\n#include "platform/fs/File.h"\n#include <cstdint>'
  put engine/graphics/Image.h $'#pragma once\n#include "engine/core/Util.h"'
  put engine/graphics/Image.cpp "$(cat <<'EOF'
#include "engine/graphics/Image.h"
#include <cstdio>
// getenv("HOME") and system("x") in a comment; /* popen( */ too
const char* kSite = "http://example.org/"; const char* kCall = "socket(1)";
const char* kRaw = R"x(open("a") )" getenv( )x"; char kQuote = '"'; long kBig = 1'000'000;
void Use(File& f, File* p) { f.open("x"); p->close(); luabind::open(L); Kivo::system(1); std::remove(0, 0); read(1); }
EOF
)"
  put engine/app/App.h $'#pragma once\n#include "engine/graphics/Image.h"'
  put engine/app/App.cpp $'#include "engine/app/App.h"\n#include "engine/core/Util.h"'
  put framework/gui/Window.h $'#pragma once\n#include "engine/app/App.h"\n#include <cstdint>'
  put framework/gui/Window.cpp $'#include "framework/gui/Window.h"'
  put game/app/Game.cpp $'#include "framework/gui/Window.h"\n#include "engine/graphics/Image.h"'
  put game/main.cpp $'#include "framework/gui/Window.h"'
  commands "$1"
}

commands() { # roots: writes compile_commands.json for the tree's .cpp and .cc files (Stray* left out)
  local first=1 file layer rel incl
  for layer in platform engine framework game; do
    if [ "$1" = src ]; then
      incl="-I$src"
    else
      mkdir -p "$out/layer-include/$layer"
      for l in platform engine framework game; do
        ln -sfn "$src/$l" "$out/layer-include/$layer/$l"
        [ "$l" = "$layer" ] && break
      done
      incl="-I$out/layer-include/$layer"
    fi
    eval "incl_$layer=\$incl"
  done
  {
    echo "["
    while IFS= read -r file; do
      rel=${file#"$src"/}
      layer=${rel%%/*}
      eval "incl=\$incl_$layer"
      [ $first = 1 ] || echo ","
      first=0
      printf '{"directory": "%s", "command": "clang++ -std=c++17 %s -o %s.o -c %s", "file": "%s"}' \
        "$out" "$incl" "$rel" "$file" "$file"
    done < <(find "$src" \( -name '*.cpp' -o -name '*.cc' \) ! -name 'Stray*' | LC_ALL=C sort)
    echo "]"
  } >"$out/compile_commands.json"
}

check() { # extra layercheck arguments
  "$tool" --root "$src" --build "$out" --rules "$rules" --known "$work/known.txt" -j 2 "$@"
}

expect() { # name pass|fail [layercheck arguments] -- texts the report must each hold
  local name=$1 want=$2 got report text
  shift 2
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  cases=$((cases + $#))
  if report=$(check ${args[@]+"${args[@]}"} 2>&1); then got=pass; else got=fail; fi
  [ "$got" = "$want" ] || { echo "self-test: $name: expected $want, got $got:"; sed 's/^/    /' <<<"$report"; failures=1; return; }
  for text; do
    grep -qF -- "$text" <<<"$report" ||
      { echo "self-test: $name: the report lacks \"$text\":"; sed 's/^/    /' <<<"$report"; failures=1; }
  done
}

: >"$work/known.txt"
fixture layer
put platform/fs/File.cpp "$(cat <<'EOF'
#include "platform/fs/File.h"
#include <png.h>
#include <zlib.h>
#include <fstream>
#include <cstdio>
const char* Home() { return getenv("HOME"); }
std::FILE* Log() { std::ofstream("x") << 1; return std::fopen("log.txt", "w"); }
EOF
)"
expect "clean tree (platform/ may include and call anything)" pass -- "ok"

# Each layer's include folder must hide the layers above it.
fixture src
expect "one include folder for all layers" fail -- "engine/: its compiles find framework/ headers" \
  "platform/: its compiles find engine/ headers"

# Every include form the compiler resolves counts, whatever the file; with one include folder for
# all layers (no probe) so that each edge resolves. Each breach stands in a file of its own.
fixture src
put engine/graphics/Relative.cpp '#include "../../framework/gui/Window.h"'
put engine/graphics/Image.h $'#pragma once\n#include "engine/core/Util.h"\n#include "engine/graphics/Image.inl"\n#include "engine/graphics/Image.ipp"'
put engine/graphics/Image.inl '#include "framework/gui/Window.h"'
put engine/graphics/Image.ipp '#include "game/app/Game.h"'
put game/app/Game.h '#pragma once'
put engine/graphics/Extra.cc '#include "game/app/Game.h"'
put engine/graphics/Stray.cc '#include "framework/gui/Window.h"'
put engine/net/Late.h $'#pragma once\n#include "framework/gui/Window.h"'
put game/app/Late.cpp '#include "engine/net/Late.h"'
put engine/net/Macro.cpp $'#define WINDOW_HEADER "framework/gui/Window.h"\n#include WINDOW_HEADER'
put engine/net/Quoted.cpp $'#include "engine/core/Util.h"\n#include "unistd.h"'
put engine/net/Skipped.cpp $'#include "engine/core/Util.h"\n#include <fcntl.h>'
put framework/gui/Codec.cpp '#include <png.h>'
put engine/graphics/Up.cpp $'#include "engine/graphics/Image.h"\n#include "engine/app/App.h"'
put engine/sound/Sound.h '#pragma once'
put engine/graphics/Side.cpp '#include "engine/sound/Sound.h"'
put game/Version.h '#pragma once'
put game/app/Top.cpp '#include "game/Version.h"'
put engine/misc/Thing.h '#pragma once'
commands src
expect "planted includes" fail --no-probe -- \
  "engine/graphics/Relative.cpp:1: engine includes framework/gui/Window.h, a layer above its own" \
  "engine/graphics/Image.inl:1: engine includes framework/gui/Window.h" \
  "engine/graphics/Image.ipp:1: engine includes game/app/Game.h" \
  "engine/graphics/Extra.cc:1: engine includes game/app/Game.h" \
  "engine/graphics/Stray.cc:1: engine includes framework/gui/Window.h" \
  "engine/net/Late.h:2: engine includes framework/gui/Window.h" \
  "engine/net/Macro.cpp: engine includes framework/gui/Window.h" \
  "engine/net/Quoted.cpp:2: <unistd.h> is not for engine/" \
  "engine/net/Skipped.cpp:2: <fcntl.h> is not for engine/" \
  "framework/gui/Codec.cpp:1: <png.h> is not for framework/" \
  "engine/graphics/Up.cpp:2: engine/graphics includes engine/app/App.h, a folder ranked above it" \
  "engine/graphics/Side.cpp:1: engine/graphics includes engine/sound/Sound.h, a folder of the same rank" \
  "game/app/Top.cpp:1: game/app includes game/Version.h, the top of its layer" \
  "engine/misc/: a folder without a rank"

# What the include folders cannot stop: a relative path; what they do stop fails to preprocess.
fixture layer
put engine/graphics/Relative.cpp '#include "../../framework/gui/Window.h"'
put engine/graphics/Hidden.cpp '#include "framework/gui/Window.h"'
commands layer
expect "includes past the include folders" fail -- \
  "engine/graphics/Relative.cpp:1: engine includes framework/gui/Window.h, a layer above its own" \
  "engine/graphics/Hidden.cpp: does not preprocess with its layer's include directories"

# Known breaches are tolerated and counted, and each must still happen.
fixture layer
put engine/graphics/Image.cpp $'#include "engine/graphics/Image.h"\n#include "engine/app/App.h"'
echo "engine/graphics/Image.cpp -> engine/app/App.h" >"$work/known.txt"
expect "known breach" pass -- "1 known breaches tolerated"
fixture layer
expect "known breach that no longer happens" fail -- "engine/graphics/Image.cpp -> engine/app/App.h no longer happens"
: >"$work/known.txt"

# Calls only platform/ makes, each in a file of its own.
fixture layer
calls=('open("f", 0)' 'getenv("HOME")' 'system("ls")' 'popen("ls", "r")' 'socket(2, 1, 0)' 'std::getenv("HOME")'
       '::read(0, b, 1)' 'posix_spawnp(0, "x", 0, 0, 0, 0)')
texts=()
for i in "${!calls[@]}"; do
  put game/app/Call$i.cpp $'void Call() {\n  '"${calls[$i]}"$';\n}'
  texts+=("game/app/Call$i.cpp:2: a system call outside platform/: ${calls[$i]%%(*}(")
done
put framework/gui/Url.cpp $'const char* kUrl = "http://example.org/"; int Go() { return system("x"); }'
put engine/app/Macro.cpp $'#define OPEN_LOG(p) \\\n  open(p, 0)'
commands layer
expect "planted calls" fail --no-probe -- "${texts[@]}" \
  "framework/gui/Url.cpp:1: a system call outside platform/: system(" \
  "engine/app/Macro.cpp:2: a system call outside platform/: open("

# Files are opened through platform/ alone: above it the C library's calls that open files are
# caught, and the file-stream header too (<cstdio> stays allowed for its formatting).
fixture layer
put engine/core/Log.cpp $'#include <cstdio>\nvoid Log() {\n  std::FILE* f = std::fopen("log.txt", "w");\n  freopen("out.txt", "w", stdout);\n  ::tmpfile();\n}'
put game/app/Config.cpp $'#include <fstream>\nvoid Read() { std::ifstream in("x"); }'
commands layer
expect "files opened above platform/" fail --no-probe -- \
  "engine/core/Log.cpp:3: a system call outside platform/: std::fopen(" \
  "engine/core/Log.cpp:4: a system call outside platform/: freopen(" \
  "engine/core/Log.cpp:5: a system call outside platform/: ::tmpfile(" \
  "game/app/Config.cpp:1: <fstream> is not for game/"

# The include trees the build's compiles recorded are read instead of preprocessing again; a
# record older than its files is not trusted.
fixture layer
put engine/graphics/Image.cpp $'#include "engine/graphics/Image.h"\n#include "engine/app/App.h"'
(cd "$out" && mkdir -p engine/graphics &&
   "$here/layering/record-includes.sh" clang++ -std=c++17 "-I$out/layer-include/engine" -E \
     -o engine/graphics/Image.cpp.o "$src/engine/graphics/Image.cpp")
expect "recorded tree" fail --no-probe -- "(1 compiles read, 5 preprocessed here)" \
  "engine/graphics/Image.cpp:2: engine/graphics includes engine/app/App.h"
touch -d '+1 minute' "$src/engine/graphics/Image.cpp"
expect "recorded tree older than its source" fail --no-probe -- "(0 compiles read, 6 preprocessed here)"

if [ "$failures" = 0 ]; then
  echo "layering self-test: ok ($cases checks)"
fi
exit "$failures"
