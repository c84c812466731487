#!/usr/bin/env bash
# varnel-home --version prints the version; --help lists every option, and the manual page
# describes every option --help lists.
set -euo pipefail
program="$1"; manpage="$2"; version="$3"
status=0
out=$("$program" --version)
[ "$out" = "Varnel Home $version" ] || { echo "--version printed: $out"; status=1; }
help=$("$program" --help)
for option in -reminder --if-due --replay --out-dir --report --accept-doubtful-fit --field-search --field-nodes \
    --save-to-history --history --suggest-markers --scale-card --measure-scale --marker-side --help --version; do
  grep -q -- "^  $option" <<<"$help" || { echo "--help lacks $option"; status=1; }
  # The manual page writes options with escaped dashes (\-\-replay).
  grep -q -- "$(sed 's/-/\\\\-/g' <<<"$option")" "$manpage" || { echo "the manual page lacks $option"; status=1; }
done
exit $status
