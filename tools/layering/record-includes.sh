#!/usr/bin/env bash
# Compiler launcher (clang): runs the compile with -H -fshow-skipped-includes and keeps the include
# tree it prints, every #include the compiler resolved with the file that wrote it, as
# <object>.includes for tools/check-layers.sh. The compiler's other messages pass through.
# ccache stores and replays the tree with the object, so a cached compile records it too.
set -o pipefail
obj=
prev=
for a in "$@"; do
  [ "$prev" = -o ] && obj=$a
  prev=$a
done
[ -n "$obj" ] || exec "$@"
tree=$obj.includes
: 2>/dev/null >"$tree.tmp" || exec "$@"
# The compiler's standard error goes through awk; its standard output stays on fd 3.
{ "$@" -H -fshow-skipped-includes 2>&1 >&3 3>&- |
    awk -v tree="$tree.tmp" '/^\.+ / { print > tree; next } { print > "/dev/stderr"; fflush("/dev/stderr") }'; } 3>&1
status=$?
if [ "$status" -eq 0 ]; then mv -f "$tree.tmp" "$tree"; else rm -f "$tree.tmp" "$tree"; fi
exit "$status"
