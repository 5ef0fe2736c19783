#!/usr/bin/env bash
# The layering rule: platform < engine < framework < game. A file may include its own layer and
# those below it, and outside platform/ only the system headers tools/layering/allowed-includes.txt
# lists for its layer; calls straight into the system (::open, fork, ...) are platform/'s too.
#   tools/check-layers.sh [--allow-list FILE] [ROOT]   checks the tree; exits 1 on any breach
#   tools/check-layers.sh --self-test                  shows that the check catches each breach
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
allow="$here/layering/allowed-includes.txt"
root="$here/.."

check() { # allow-list root
  local list=$1 top=$2
  (cd "$top" && find platform engine framework game -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null |
    LC_ALL=C sort | xargs -r awk -v LIST="$list" '
    BEGIN {
      rank["platform"] = 0; rank["engine"] = 1; rank["framework"] = 2; rank["game"] = 3
      while ((getline line < LIST) > 0) {
        sub(/#.*/, "", line); gsub(/^[ \t]+|[ \t]+$/, "", line)
        if (line == "") continue
        if (line ~ /^\[.*\]$/) { gsub(/[\[\]]/, "", line); split(line, layers, /[ \t]+/); continue }
        for (i in layers) allowed[layers[i] SUBSEP line] = 1
      }
      # System calls that only platform/ makes (global-scope calls, and names no other code uses).
      calls = "(^|[^A-Za-z0-9_:.>])(::(open|openat|close|read|write|pread|pwrite|lseek|fstat|stat|lstat|fstatat|" \
              "access|unlink|unlinkat|rmdir|mkdir|mkdirat|rename|fsync|chdir|getcwd|readlink|symlink|chmod|dup|dup2|pipe|" \
              "kill|getpid|getuid|setenv|unsetenv|usleep|sleep|syscall)|fork|vfork|execl|execlp|execle|execv|execve|execvp|" \
              "waitpid|posix_spawn|posix_spawnp|mmap|munmap|opendir|fdopendir|readdir|closedir|fnmatch|mkstemp|mkostemp|" \
              "mkdtemp|dl_iterate_phdr|dlopen|dlsym|dladdr|iconv_open|iconv|nanosleep|clock_gettime|gmtime_r|localtime_r|" \
              "asctime_r|strcasecmp|strncasecmp|setpriority|getpriority|sigaction|setlocale)[ \t]*\\("
      bad = 0
    }
    FNR == 1 { split(FILENAME, parts, "/"); layer = parts[1]; incomment = 0 }
    {
      text = $0
      # Block and line comments and string literals do not count.
      if (incomment) { if (sub(/.*\*\//, "", text)) incomment = 0; else next }
      gsub(/\/\*([^*]|\*[^\/])*\*\//, "", text)
      if (match(text, /\/\*/)) { text = substr(text, 1, RSTART - 1); incomment = 1 }
      sub(/\/\/.*/, "", text)
    }
    text ~ /^[ \t]*#[ \t]*include[ \t]*"/ {
      inc = text; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
      split(inc, p, "/")
      if ((p[1] in rank) && rank[p[1]] > rank[layer]) {
        printf "%s:%d: %s includes %s, a layer above its own\n", FILENAME, FNR, layer, inc; bad = 1
      }
      next
    }
    text ~ /^[ \t]*#[ \t]*include[ \t]*</ && layer != "platform" {
      inc = text; sub(/^[^<]*</, "", inc); sub(/>.*/, "", inc)
      ok = (layer SUBSEP inc) in allowed
      for (n = split(inc, p, "/"); !ok && n > 1; --n) {
        prefix = p[1]; for (k = 2; k < n; ++k) prefix = prefix "/" p[k]
        ok = (layer SUBSEP prefix "/") in allowed
      }
      if (!ok) { printf "%s:%d: <%s> is not for %s/ (reach the system through platform/)\n", FILENAME, FNR, inc, layer; bad = 1 }
      next
    }
    layer != "platform" {
      stripped = text; gsub(/"([^"\\]|\\.)*"/, "\"\"", stripped)
      if (match(stripped, calls)) {
        printf "%s:%d: a system call outside platform/: %s\n", FILENAME, FNR, substr(stripped, RSTART, RLENGTH); bad = 1
      }
    }
    END { exit bad }')
}

self_test() {
  local work failures=0
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  check "$allow" "$root" >/dev/null || { echo "self-test: the tree itself does not pass"; return 1; }
  # Every entry the tree uses is needed: without it the check fails.
  local used=0 entry
  while IFS= read -r entry; do
    grep -v -x -F -- "$entry" "$allow" >"$work/list"
    if check "$work/list" "$root" >/dev/null; then
      echo "self-test: removing \"$entry\" from the allow-list went unnoticed"; failures=1
    fi
    used=$((used + 1))
  done < <(cd "$root" && grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>' engine framework game |
             sed -E 's/.*<([^>]+)>.*/\1/' | LC_ALL=C sort -u | while read -r h; do
               if grep -q -x -F -- "$h" "$allow"; then echo "$h"; else echo "${h%%/*}/"; fi
             done | LC_ALL=C sort -u)
  # Small trees with one breach each must fail; the clean one must pass.
  mkdir -p "$work/t"/{platform,engine,framework,game}
  run_case() { # name expect file text
    rm -rf "$work/t"/*/*
    printf '%s\n' "$4" >"$work/t/$3"
    if check "$allow" "$work/t" >/dev/null; then got=pass; else got=fail; fi
    [ "$got" = "$2" ] || { echo "self-test: $1: expected $2, got $got"; failures=1; }
  }
  run_case "clean engine file" pass engine/A.cpp $'#include "platform/fs/FileSystem.h"\n#include <vector>\n// ::open( in a comment\nconst char* s = "fork()";'
  run_case "engine includes framework" fail engine/A.cpp '#include "framework/gui/CLocalString.h"'
  run_case "platform includes engine" fail platform/A.cpp '#include "engine/app/KivoCommon.h"'
  run_case "framework includes game" fail framework/A.h '#include "game/app/X.h"'
  run_case "game includes framework" pass game/A.cpp '#include "framework/lua/CLua.h"'
  run_case "system header in engine" fail engine/A.cpp '#include <unistd.h>'
  run_case "SDL in game" fail game/A.cpp '#include <SDL.h>'
  run_case "Lua in engine" fail engine/A.cpp '#include <lua.hpp>'
  run_case "codec in framework" fail framework/A.cpp '#include <png.h>'
  run_case "system header in platform" pass platform/A.cpp '#include <unistd.h>'
  run_case "bare call in framework" fail framework/A.cpp 'int f() { return ::unlink("x"); }'
  run_case "spawn in game" fail game/A.cpp 'void f() { posix_spawnp(0, "x", 0, 0, 0, 0); }'
  run_case "member call is no system call" pass engine/A.cpp 'void f(S& s) { s.read(1); p->close(); luabind::open(L); std::remove("x"); }'
  [ "$failures" = 0 ] && echo "layering self-test: ok ($used allow-list entries each needed)"
  return "$failures"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
  exit $?
fi
if [ "${1:-}" = "--allow-list" ]; then
  allow=$2
  shift 2
fi
[ $# -gt 0 ] && root=$1
check "$allow" "$root"
