#!/usr/bin/env bash
# The code and documents speak of this game's own behaviour, never of another edition of it.
# Each file is read whole with comment markers and line breaks as blanks, so that words broken
# across a comment's lines ("the Windows\n// edition") are found too.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' '*.c' '*.inl' '*.md' '*.sh' '*.lua' '*.xml' '*.txt' '*.cmake' '*CMakeLists.txt' \
  ':!tools/check-words.sh' | perl -0 -ne '
  BEGIN { $bad = 0 }
  chomp; my $f = $_;
  open(my $h, "<", $f) or next; local $/; my $t = <$h>; close $h;
  $t =~ s{//+|/\*+|\*+/|^\s*\*|^\s*#|^\s*--}{ }mg; $t =~ s/\s+/ /g;
  my %seen;
  while ($t =~ /\b((?:windows|original|other|another|this|that|earlier|first) edition\b|edition.s\b|(?:original|windows) (?:game|program|version)\b)/gi) {
    next if $seen{lc $1}++; print "$f: \"$1\"\n"; $bad = 1;
  }
  END { if ($bad) { print STDERR "check-words: say the behaviour wanted instead of naming another edition\n"; exit 1 } }'
