#!/usr/bin/env bash
# run.sh BUILD_DIR [SECONDS] [TARGET...]: configures BUILD_DIR as a clang
# fuzzing build when it is not one yet, builds the fuzz targets and runs each
# for SECONDS (default 60), one after the other. Corpora grow in
# BUILD_DIR/fuzz-corpus/<target> (seeded from tests/fuzz/seeds/<target> and
# from small files made here); crashes land in BUILD_DIR/fuzz-artifacts.
# Exits non-zero when a target found a fault.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:?usage: run.sh BUILD_DIR [SECONDS] [TARGET...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
mkdir -p "$build"
build=$(cd "$build" && pwd)
"$src/scripts/deps.sh" "$src/scripts/packages.txt" "$src/scripts/packages-fuzz.txt" || exit 2

if ! grep -q '^ZV_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZV_FUZZ=ON -DZV_BUILD_BENCH=OFF || exit 2
fi
cmake --build "$build" --target zv_fuzz_all -j2 || exit 2

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$t")"); done
fi

# Seeds that are easier to make than to keep.
make_seeds() {
  local t=$1 dir=$2
  case $t in
    fuzz_tag_reader)
      local tmp; tmp=$(mktemp -d)
      if command -v ffmpeg >/dev/null; then
        ffmpeg -v quiet -f lavfi -i "sine=frequency=440:duration=0.2" -ar 8000 -ac 1 -b:a 8k \
          -metadata title="Tiny" -metadata artist="Maker" -metadata album="Seeds" -id3v2_version 3 -write_id3v1 1 \
          "$tmp/a.mp3" && { printf '\0'; cat "$tmp/a.mp3"; } > "$dir/mp3"
        ffmpeg -v quiet -f lavfi -i "sine=frequency=440:duration=0.2" -ar 8000 -ac 1 -c:a wmav2 -b:a 8k \
          -metadata title="Tiny" -metadata artist="Maker" "$tmp/a.wma" && { printf '\1'; cat "$tmp/a.wma"; } > "$dir/wma"
        ffmpeg -v quiet -f lavfi -i "sine=frequency=440:duration=0.1" -ar 8000 -ac 1 \
          -metadata title="Tiny" "$tmp/a.wav" && { printf '\2'; cat "$tmp/a.wav"; } > "$dir/wav"
        ffmpeg -v quiet -f lavfi -i "sine=frequency=440:duration=0.2" -ar 8000 -ac 1 -c:a libvorbis \
          -metadata title="Tiny" "$tmp/a.ogg" && { printf '\3'; cat "$tmp/a.ogg"; } > "$dir/ogg"
        ffmpeg -v quiet -f lavfi -i "sine=frequency=440:duration=0.2" -ar 8000 -ac 1 -c:a aac -b:a 8k \
          -metadata title="Tiny" "$tmp/a.m4a" && { printf '\5'; cat "$tmp/a.m4a"; } > "$dir/m4a"
      fi
      rm -rf "$tmp"
      ;;
    fuzz_service_stubs)
      # One well-formed call of every slot: interface byte, slot, arguments.
      python3 - "$dir" <<'PY'
import struct, sys
def s(t): return struct.pack("<I", len(t)) + t
def i(v): return struct.pack("<i", v)
def rec(size, at, path):
    r = bytearray(size); r[at:at + len(path)] = path; return bytes(r)
def blob(b): return b"\0" + struct.pack("<I", len(b)) + b
p = b"/x/a.mp3"
info, fp = rec(2248, 1464, p), bytes(1032)
db = {1: b"", 2: s(p), 3: i(1), 4: s(p) + i(0), 5: s(p) + b"\1", 6: s(p) + info + fp, 7: s(p),
      8: i(1) + i(2), 9: s(p), 10: i(5), 11: b"", 12: s(p) + info, 13: s(p) + i(2), 14: b"",
      15: i(2) + blob(rec(268, 0, p) + rec(268, 0, b"/x/b.wma")), 16: i(0) + i(10), 17: b""}
agent = {2: s(b"ZorvanUI"), 3: b"", 4: i(1) + blob(rec(2720, 2288, p)), 6: s(b"partner")}
for which, calls in ((0, db), (1, agent)):
    for slot, args in calls.items():
        open(f"{sys.argv[1]}/slot-{which}-{slot}", "wb").write(bytes([which]) + struct.pack("<I", slot) + args)
PY
      ;;
    fuzz_task_file)
      # A count of 2 and one whole record of 2720 bytes with a path.
      python3 - "$dir/two" <<'PY'
import struct, sys
rec = bytearray(2720)
rec[2288:2288 + 14] = b"/no/such/x.mp3"
open(sys.argv[1], "wb").write(struct.pack("<i", 2) + bytes(rec))
PY
      ;;
  esac
}

# Per target: the largest input worth trying.
max_len() {
  case $1 in
    fuzz_tag_reader) echo 16384 ;;
    fuzz_task_file) echo 9000 ;;
    fuzz_service_stubs) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

# Targets whose inputs hold whole records start at full length.
len_control() {
  case $1 in
    fuzz_tag_reader|fuzz_task_file|fuzz_service_stubs) echo 0 ;;
    *) echo 100 ;;
  esac
}

failed=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/$t"
  [ -x "$exe" ] || { echo "run.sh: no target $t" >&2; failed+=("$t"); continue; }
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  [ -d "$here/seeds/$t" ] && cp -n "$here/seeds/$t"/* "$corpus"/ 2>/dev/null
  make_seeds "$t" "$corpus"
  dict=()
  [ -f "$here/seeds/$t.dict" ] && dict=(-dict="$here/seeds/$t.dict")
  cmd=("$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$(max_len "$t")"
       -len_control="$(len_control "$t")"
       -artifact_prefix="$artifacts/" -print_final_stats=1 "${dict[@]}" "$corpus")
  # The stubs need a session bus; every target runs with its temporary
  # files in memory where there is room.
  [ "$t" = fuzz_service_stubs ] && cmd=("$src/scripts/with-bus" "${cmd[@]}")
  echo "== $t ($seconds s)"
  if ! TMPDIR=${FUZZ_TMPDIR:-${TMPDIR:-/tmp}} "${cmd[@]}" > "$build/fuzz-artifacts/$t.log" 2>&1; then
    echo "   FAULT: see $build/fuzz-artifacts/$t.log and $artifacts/"
    failed+=("$t")
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$build/fuzz-artifacts/$t.log" | tail -2 | sed 's/^/   /'
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "faults in: ${failed[*]}"
  exit 1
fi
echo "no faults"
