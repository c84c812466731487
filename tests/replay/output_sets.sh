#!/usr/bin/env bash
# The outputs of `varnel-home --replay ... --report` are one run's complete set or the folder as
# it was, whatever happens while they are written:
#   - a full disk at three fill levels (a small tmpfs when this user may mount one, otherwise a
#     file size limit, ulimit -f, at three levels),
#   - ten kills (SIGKILL) spread over the write phase, each followed by the next run,
#   - refusals that once ended with status 0 and results (#39, #191, a doubted fit, a
#     photograph one pixel high),
#   - a FIFO given as the record, as a photograph, and to varnel-detect.
# After each, the folder holds the complete set of the earlier run or of the new one (told by
# comparing every file with reference runs), no hidden leftovers, and nothing stays in the
# temporary folder.
#
# Usage: output_sets.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
home="$bin/varnel-home"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if [ "${2:-}" = "--disk-family" ]; then
    work=$3
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
export TMPDIR="$work/tmp"
export QT_QPA_PLATFORM=offscreen
# Qt would make its runtime folder in the temporary folder, which must stay empty.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A copy of RECORD with KEY in SECTION set to VALUE (several "SECTION KEY VALUE" triples).
edit() {
    local from=$1 to=$2
    shift 2
    cp "$from" "$to"
    while [ $# -ge 3 ]; do
        awk -v sec="[$1]" -v key="$2" -v val="$3" '
            /^\[/ { inside = ($0 == sec) }
            inside && index($0, key "=") == 1 { print key "=" val; next }
            { print }' "$to" >"$to.new" && mv "$to.new" "$to"
        shift 3
    done
}

# The contents of a file as far as they belong to its run: the stage timings of results.json
# are left out, and a PDF (whose date and order of font objects change from run to run) counts
# by its size and whether it was written to its end.
fingerprint() {
    case "$1" in
    *results.json) sed '/"timings_ms"/,/}/d' "$1" | md5sum | cut -d' ' -f1 ;;
    *.pdf) echo "$(stat -c %s "$1") bytes $(tail -c 6 "$1" | tr -d '\n')" ;;
    *) md5sum <"$1" | cut -d' ' -f1 ;;
    esac
}

# One line per entry (hidden ones too): name and fingerprint.
listing() {
    local all=-A
    [ "${2:-}" = --visible ] && all=
    (cd "$1" && for f in $(ls $all | LC_ALL=C sort); do
        if [ -d "$f" ]; then echo "$f <dir>"; else echo "$f $(fingerprint "$f")"; fi
    done)
}

# Which complete set a folder holds: "A", "B", "empty", or "mixed" with the listing.
classify() {
    local now
    now=$(listing "$1" "${2:-}")
    if [ "$now" = "$(cat "$work/setA")" ]; then echo A
    elif [ "$now" = "$(cat "$work/setB")" ]; then echo B
    elif [ -z "$now" ]; then echo empty
    else echo "mixed (against A):"; diff <(echo "$now") "$work/setA"; fi
}

no_temporaries() {
    if [ -n "$(ls -A "$TMPDIR")" ]; then
        fail "$1: left in the temporary folder: $(ls -A "$TMPDIR")"
        rm -rf "${TMPDIR:?}"/* "$TMPDIR"/.[!.]* 2>/dev/null
    fi
}

replay() {
    "$home" --replay "$1" --out-dir "$2" --report 2>"$work/err"
}

# ---- The pair, its two records and their reference sets ------------------------------------
if [ ! -f "$work/setA" ]; then
    "$bin/varnel-photogen" --seed 7 --size 480x360 --followup-size 520x380 --moles 14 --quiet \
        --out-dir "$work/pair" 2>/dev/null || { echo "FAIL: no generated pair"; exit 1; }
    recA="$work/pair/record.ini"
    recB="$work/pair/smaller.ini"
    edit "$recA" "$recB" FrameShowTrafo gnLWidth 400 FrameShowTrafo gnLHeight 300
    replay "$recA" "$work/refA" || { echo "FAIL: reference run A: $(cat "$work/err")"; exit 1; }
    replay "$recB" "$work/refB" || { echo "FAIL: reference run B: $(cat "$work/err")"; exit 1; }
    # The same record twice gives the same set.
    replay "$recA" "$work/refA2" || exit 1
    listing "$work/refA" >"$work/setA"
    listing "$work/refB" >"$work/setB"
    [ "$(listing "$work/refA2")" = "$(cat "$work/setA")" ] || { echo "FAIL: two runs of one record differ:"; diff "$work/setA" <(listing "$work/refA2"); exit 1; }
    no_temporaries "reference runs"
fi
recA="$work/pair/record.ini"
recB="$work/pair/smaller.ini"

# ---- A full disk ------------------------------------------------------------------------------
disk_family() {
    local disk="$work/disk" need free level
    mount -t tmpfs -o size=64m tmpfs "$disk" || return 1
    need=$(du -sb "$work/refB" | cut -f1)
    for level in 10 50 95; do
        rm -rf "${disk:?}"/*
        replay "$recA" "$disk/out" || fail "disk $level%: the first run failed: $(cat "$work/err")"
        # Fill the disk up to `level` per cent of what the new set needs.
        free=$(df -B1 --output=avail "$disk" | tail -1)
        fallocate -l $((free - need * level / 100)) "$disk/filler" 2>/dev/null \
            || dd if=/dev/zero of="$disk/filler" bs=1 count=0 seek=$((free - need * level / 100)) 2>/dev/null
        # A run that fits reports success with the new set; one that does not says why and
        # leaves the earlier set.
        if replay "$recB" "$disk/out"; then
            [ "$(classify "$disk/out")" = B ] || fail "disk $level%: success without the new set: $(classify "$disk/out")"
            [ $level -lt 50 ] && fail "disk $level%: a run on a full disk reported success"
        else
            grep -q "cannot be written" "$work/err" || fail "disk $level%: no reason given: $(cat "$work/err")"
            [ "$(classify "$disk/out")" = A ] || fail "disk $level%: the folder changed: $(classify "$disk/out")"
        fi
        echo "disk with $level% of the new set free: $(classify "$disk/out" | head -1)"
        no_temporaries "disk $level%"
    done
    umount "$disk"
}

if [ "${2:-}" = "--disk-family" ]; then
    mkdir -p "$work/disk"
    disk_family
    exit $((failures > 0))
fi

mkdir -p "$work/mounttest"
if unshare -m sh -c "mount -t tmpfs -o size=1m tmpfs '$work/mounttest'" 2>/dev/null; then
    unshare -m "$0" "$bin" --disk-family "$work" || fail "full disk (tmpfs)"
else
    # No mount here: a file size limit makes writes fail the same way, at three levels.
    largest=$(find "$work/refB" -type f -printf '%s\n' | sort -n | tail -1)
    for blocks in 1 $((largest / 2048)) $((largest / 1024 - 1)); do
        rm -rf "$work/limited"
        replay "$recA" "$work/limited" || fail "limit $blocks: the first run failed"
        if (ulimit -f "$blocks"; replay "$recB" "$work/limited"); then
            fail "limit $blocks KiB: a run past the size limit reported success"
        fi
        [ "$(classify "$work/limited")" = A ] || fail "limit $blocks KiB: the folder changed: $(classify "$work/limited")"
        no_temporaries "limit $blocks KiB"
    done
fi

# ---- Kills in the write phase -----------------------------------------------------------------
# How long the write phase lasts: from the private folder's appearing to the end of the run.
out="$work/killed"
rm -rf "$out"
replay "$recA" "$out" || fail "kills: the first run failed"
names_before=$(ls -A "$out")
staged_at() {
    # Waits until the run with process id $1 puts a new name into the folder (its first file, a
    # temporary one, a private folder) and prints the time; nothing when the run ended first.
    while kill -0 "$1" 2>/dev/null; do
        if [ "$(ls -A "$out")" != "$names_before" ]; then date +%s%N; return; fi
        sleep 0.002
    done
}
"$home" --replay "$recB" --out-dir "$out" --report 2>/dev/null &
pid=$!
start=$(staged_at $pid)
wait $pid
end=$(date +%s%N)
phase=$(( (end - ${start:-$end}) / 1000 ))
[ "$phase" -gt 0 ] || { fail "kills: the write phase was not seen"; phase=100000; }
for i in 0 1 2 3 4 5 6 7 8 9; do
    replay "$recA" "$out" || fail "kill $i: the first run failed"
    "$home" --replay "$recB" --out-dir "$out" --report 2>/dev/null &
    pid=$!
    staged_at $pid >/dev/null
    sleep "$(awk -v us=$((phase * i / 10)) 'BEGIN { printf "%.6f", us / 1e6 }')"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    # Straight after the kill: results.json, when there, stands beside a complete set (a
    # reader passes over the hidden private folders).
    state=$(classify "$out" --visible)
    case "$state" in
    A | B) ;;
    *) [ -e "$out/results.json" ] && fail "kill $i: results.json beside an incomplete set: $state" ;;
    esac
    echo "kill $i, $((phase * i / 10)) us into the write phase: ${state%%$'\n'*}"
    # The next run, even one that is refused, finishes or removes what the killed one left.
    "$home" --replay "$work/pair/none.ini" --out-dir "$out" 2>/dev/null && fail "kill $i: a missing record was replayed"
    state=$(classify "$out")
    case "$state" in
    A | B) ;;
    *) fail "kill $i (after ${phase}us * $i / 10): not one complete set after the next run: $state" ;;
    esac
    no_temporaries "kill $i"
done

# ---- Refusals that once ended with status 0 -------------------------------------------------
out="$work/refusals"
rm -rf "$out"
replay "$recA" "$out" || fail "refusals: the first run failed"
convert_thin() {
    # A PNG 480 x 1 pixels, written by the generator's own program is not needed: a tiny PPM does.
    printf 'P6\n480 1\n255\n' >"$1"
    head -c 1440 /dev/zero | tr '\0' '\200' >>"$1"
}
convert_thin "$work/pair/thin.ppm"
check_refused() {
    local name=$1 expect=$2
    shift 2
    edit "$recA" "$work/pair/refused.ini" "$@"
    if replay "$work/pair/refused.ini" "$out"; then
        fail "$name: ended with status 0"
    fi
    grep -qF "$expect" "$work/err" || fail "$name: no \"$expect\" in: $(cat "$work/err")"
    [ "$(grep -o 'Error' "$work/err" | wc -l)" -eq 1 ] || fail "$name: \"Error\" not said once: $(cat "$work/err")"
    [ "$(classify "$out")" = A ] || fail "$name: the folder changed: $(classify "$out")"
}
check_refused "#39" "Internal error #39: Images too small for template matching." \
    FrameShowTrafo gnLHeight 3 FrameShowSkinTone gnLCenterY 1 FrameShowSkinTone gnLWidth 2
check_refused "#191" "Internal error #39" \
    FrameShowTrafo gnLHeight 2 FrameShowSkinTone gnLCenterY 1 FrameShowSkinTone gnLWidth 2
check_refused "doubted fit" "the transformation mirrors the baseline." \
    FrameMoleMapping A1x 908 FrameMoleMapping B1x 663 FrameMoleMapping C1x 838
check_refused "one-pixel photograph" "480 x 1 pixels is too small to hold the analysis region" \
    FormMain EditImageL thin.ppm
no_temporaries "refusals"

# ---- FIFOs --------------------------------------------------------------------------------------
mkfifo "$work/pair/fifo.ini" "$work/pair/fifo.jpg"
if timeout 20 "$home" --replay "$work/pair/fifo.ini" --out-dir "$out" 2>"$work/err"; then
    fail "FIFO record: replayed"
fi
[ $? -eq 124 ] && fail "FIFO record: blocked"
check_refused "FIFO photograph" "fifo.jpg cannot be read" FormMain EditImageR fifo.jpg
if [ -x "$bin/varnel-detect" ]; then
    timeout 20 "$bin/varnel-detect" "$work/pair/fifo.jpg" --pixels-per-mm 4 --out "$work/detect.json" 2>"$work/err"
    status=$?
    [ $status -eq 124 ] && fail "varnel-detect on a FIFO: blocked"
    [ $status -eq 0 ] && fail "varnel-detect on a FIFO: succeeded"
    [ -e "$work/detect.json" ] && fail "varnel-detect on a FIFO: wrote $work/detect.json"
fi
[ "$(classify "$out")" = A ] || fail "FIFOs: the folder changed"
no_temporaries "FIFOs"

if [ $failures -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all output-set checks passed"
