#!/usr/bin/env bash
# Times GetOldSongList with count 0 (every song) against the sqlite3 program
# selecting the same columns from the same file, on 100 000 and 200 000
# songs, and prints the ratio.
#   bench/db/compare_sqlite3.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
bench=$build/bin/db_bench
dir=${ZV_BENCH_DIR:-${TMPDIR:-/tmp}/zv-db-bench}
mkdir -p "$dir"
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "build db_bench first: cmake --build $build --target db_bench" >&2; exit 1; }

sql="Select ID, SONG_LOCATION, SONG_RECOG_TITLE, SONG_RECOG_ARTIST, SONG_RECOG_ALBUM, SONG_COMMENT, SONG_TITLE, SONG_ARTIST, SONG_ALBUM, SONG_STATUS, SONG_CURRENT from SONG_PLUGIN_TABLE"

median_sqlite3_ms() {
  local file=$1 times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    sqlite3 -batch "$file" "$sql" >/dev/null
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 100000 )))  # tenths of a millisecond
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v m=$(( (runs + 1) / 2 )) 'NR==m { printf "%.1f", $1 / 10 }'
}

printf '%-8s %14s %14s %7s\n' rows "ours (ms)" "sqlite3 (ms)" ratio
for rows in 100000 200000; do
  file=$dir/history-$rows.dat
  "$bench" --make "$file" "$rows"
  sqlite3 -batch "$file" "$sql" >/dev/null  # warm the page cache for both
  ours=$("$bench" --old-song-list "$file" "$runs")
  peer=$(median_sqlite3_ms "$file")
  printf '%-8s %14s %14s %7s\n' "$rows" "$ours" "$peer" "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')"
done
