#!/usr/bin/env bash
# marlek-cw beside Debian's ebook2cw, in one run on the same machine: 1200 five-letter groups
# (about 80 minutes of Morse at 20 WPM), 700 Hz, 11025 Hz, MP3 at 16 kbit/s and Ogg Vorbis, one
# file and the same text cut into parts of about 10 minutes (ebook2cw starts a file at each
# chapter separator, put in every 150 groups; marlek-cw --split 10).
# Wall time (the median of RUNS rounds, 5 unless set, each running every command in turn) and
# peak memory (GNU time), WAV speed as multiples of real time, peak memory with a text ten times
# longer, and the cost of noise and fading against clean rendering.
# Usage: bench/cli/compare.sh BUILD-DIR
set -euo pipefail
build=${1:?usage: compare.sh BUILD-DIR}
marlek=$(realpath "$build/cli/marlek-cw")
command -v ebook2cw >/dev/null || { echo "ebook2cw is not installed (scripts/install-deps --bench)"; exit 77; }
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home # ebook2cw copies its configuration into $HOME on first run
mkdir -p "$HOME"
cd "$work"

groups() { # N groups of five letters, the same every run
    awk -v n="$1" 'BEGIN { srand(14); for (i = 0; i < n; ++i) { g = "";
        for (j = 0; j < 5; ++j) g = g sprintf("%c", 65 + int(rand() * 26));
        printf "%s%s", g, (i % 10 == 9 ? "\n" : " ") } }'
}
groups 1200 >text.txt
# ebook2cw's parts: a new chapter every 15 lines of ten groups, where marlek-cw's 10-minute parts
# end (its separator needs a word after it: the chapter's number).
awk 'NR > 1 && NR % 15 == 1 { print "CHAPTER " ++k } { print }' text.txt >chapters.txt
groups 12000 >long.txt

# measure NAME OUTPUT COMMAND…: one run, timed to the millisecond; adds its wall seconds to
# $NAME.walls and keeps the largest peak resident kB in $NAME.kb. Each run writes new files: the
# two programs replace old ones differently, and the file system makes that cost more.
measure() {
    local name=$1 output=$2
    shift 2
    local start end wall kb
    rm -f $output
    sync # the last run's file goes to disk now, not during this one
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$name.time" "$@" >/dev/null 2>"$name.log" ||
        { echo "$name failed:"; cat "$name.log"; exit 1; }
    end=$(date +%s%N)
    wall=$(awk -v n=$((end - start)) 'BEGIN { printf "%.3f", n / 1e9 }')
    kb=$(tail -n1 "$name.time")
    echo "$wall" >>"$name.walls"
    if [[ ! -f $name.kb ]] || ((kb > $(cat "$name.kb"))); then echo "$kb" >"$name.kb"; fi
}
# The median wall time: the cores are shared, and a run that loses a core to someone else says
# little about the program.
wall() { sort -n "$1.walls" | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
mb() { awk '{ printf "%.1f", $1 / 1024 }' "$1.kb"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Each round runs every command once, so ebook2cw and ours meet the machine in the same state.
runs=${RUNS:-5}
common=(--wpm 20 --tone 700 --rate 11025)
conditions=(--noise-snr 6 --qsb-depth 0.6)
for ((round = 0; round < runs; ++round)); do
    measure ebook_mp3 ebook_mp3_0000.mp3 ebook2cw -w 20 -f 700 -s 11025 -b 16 -o ebook_mp3_ text.txt
    measure marlek_mp3 marlek.mp3 "$marlek" "${common[@]}" --bitrate 16 -o marlek.mp3 text.txt
    measure ebook_split 'ebook_split_*.mp3' ebook2cw -w 20 -f 700 -s 11025 -b 16 -o ebook_split_ chapters.txt
    measure marlek_split 'split-*.mp3' "$marlek" "${common[@]}" --bitrate 16 --split 10 -o split.mp3 text.txt
    measure ebook_ogg ebook_ogg_0000.ogg ebook2cw -O -w 20 -f 700 -s 11025 -o ebook_ogg_ text.txt
    measure marlek_ogg marlek.ogg "$marlek" "${common[@]}" --bitrate 16 -o marlek.ogg text.txt
    measure marlek_wav marlek.wav "$marlek" "${common[@]}" -o marlek.wav text.txt
    measure marlek_wav_cond cond.wav "$marlek" "${common[@]}" "${conditions[@]}" -o cond.wav text.txt
    measure marlek_mp3_cond cond.mp3 "$marlek" "${common[@]}" --bitrate 16 "${conditions[@]}" \
        -o cond.mp3 text.txt
    measure marlek_ogg_cond cond.ogg "$marlek" "${common[@]}" --bitrate 16 "${conditions[@]}" \
        -o cond.ogg text.txt
done
# For memory only.
measure marlek_wav_long long.wav "$marlek" "${common[@]}" -o long.wav long.txt
measure marlek_mp3_long long.mp3 "$marlek" "${common[@]}" --bitrate 16 -o long.mp3 long.txt
measure marlek_split_long 'long-*.mp3' "$marlek" "${common[@]}" --bitrate 16 --split 10 -o long.mp3 long.txt

load=$(uptime)
seconds=$(python3 -c "import wave; w = wave.open('marlek.wav'); print(w.getnframes() / w.getframerate())")
printf "Text: 1200 groups, %.0f s of Morse at 20 WPM (11025 Hz); long text 10x\n" "$seconds"
printf "Parts: ebook2cw %s files, marlek-cw %s files\n" "$(ls ebook_split_*.mp3 | wc -l)" "$(ls split-*.mp3 | wc -l)"
printf "Wall time: the median of %s rounds; load average at the end:%s\n\n" "$runs" "${load#*average:}"
printf "%-34s %9s %9s\n" "run" "wall s" "peak MB"
for run in ebook_mp3 marlek_mp3 ebook_split marlek_split ebook_ogg marlek_ogg marlek_wav marlek_wav_long marlek_mp3_long marlek_split_long \
    marlek_wav_cond marlek_mp3_cond marlek_ogg_cond; do
    printf "%-34s %9s %9s\n" "$run" "$(wall $run)" "$(mb $run)"
done
echo
echo "MP3, one file: ebook2cw / marlek-cw wall time = $(ratio "$(wall ebook_mp3)" "$(wall marlek_mp3)")x (goal >= 1)"
echo "MP3 in parts:  ebook2cw / marlek-cw wall time = $(ratio "$(wall ebook_split)" "$(wall marlek_split)")x (goal >= 1.6)"
# Round by round, to show how far the shared machine moved them.
rounds() { paste "$1.walls" "$2.walls" | awk '{ printf " %.2f", $1 / $2 }'; }
echo "  per round: one file$(rounds ebook_mp3 marlek_mp3); in parts$(rounds ebook_split marlek_split)"
echo "Vorbis:        ebook2cw / marlek-cw wall time = $(ratio "$(wall ebook_ogg)" "$(wall marlek_ogg)")x"
echo "WAV:    $(awk -v s="$seconds" -v w="$(wall marlek_wav)" 'BEGIN { printf "%.0f", s / (w > 0 ? w : 0.01) }')x real time (goal > 5000)"
echo "Peak memory, 10x text / 1x text: WAV $(ratio "$(cat marlek_wav_long.kb)" "$(cat marlek_wav.kb)"), MP3 $(ratio "$(cat marlek_mp3_long.kb)" "$(cat marlek_mp3.kb)"), MP3 in parts $(ratio "$(cat marlek_split_long.kb)" "$(cat marlek_split.kb)") (goal: about 1)"
echo "Noise+fading / clean wall time: WAV $(ratio "$(wall marlek_wav_cond)" "$(wall marlek_wav)"), MP3 $(ratio "$(wall marlek_mp3_cond)" "$(wall marlek_mp3)"), Vorbis $(ratio "$(wall marlek_ogg_cond)" "$(wall marlek_ogg)") (goal < 1.20)"
echo "(The rendering alone, without a file: build-dir/bench/keyer/bench_conditions.)"
