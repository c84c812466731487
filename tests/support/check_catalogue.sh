#!/usr/bin/env bash
# Extracts every text marked for translation from the sources and checks that each merged
# language catalogue translates all of them, with nothing fuzzy or untranslated.
set -euo pipefail
src="$1"; po_dir="$2"
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
cd "$src"
files=$(git ls-files -- '*.cpp' '*.h' 2>/dev/null | grep -vE '^(tests|bench|tools)/' || true)
[ -n "$files" ] || files=$(find app QLib registration analysis report platform workflow -name '*.cpp' -o -name '*.h')
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=_P:1,2 \
  --omit-header -o "$tmp/all.pot" $files
[ -f "$tmp/all.pot" ] || { echo "no translatable texts"; exit 0; }
status=0
for po in "$po_dir"/*/VarnelH.po; do
  if ! msgcmp "$po" "$tmp/all.pot" 2>"$tmp/cmp.txt"; then
    echo "$po lacks texts used in the sources:"; cat "$tmp/cmp.txt"; status=1
  fi
  stats=$(msgfmt --statistics -o /dev/null "$po" 2>&1)
  case "$stats" in *untranslated*|*fuzzy*) echo "$po: $stats"; status=1 ;; esac
done
exit $status
