#!/usr/bin/env bash
# main-job.sh BUILD_DIR HOME_DIR
#
# The main job: recognises a folder of "dirty" song copies (wrong names and
# tags, re-encoded, cut, noisy, WMA) through the real service, engine and
# server. It generates a corpus of synthetic songs, learns a catalogue from
# the clean ones, starts zv-server on loopback with it, points the home's
# zvc.img at it, sends the dirty folder as the context menu would, waits,
# and prints every file's state and recognised title, artist and album,
# then the share recognised correctly and the time taken.
#
# ZV_MAIN_JOB_SONGS   number of songs (default 30; every song gives 5 copies)
# ZV_MAIN_JOB_PORT    server port (default 8765, or a free one when taken)
# The home must be installed (cmake --install); it is registered here on a
# private session bus of this run.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR HOME_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
home=$(cd "$2" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
export ZORVAN_REGISTRY=${ZORVAN_REGISTRY:-$build/registry}
export ZORVAN_MSGBOX=${ZORVAN_MSGBOX:-auto:ok}
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# A private bus of our own, so that the service it activates sees the
# settings above.
if [ -z "${ZV_MAIN_JOB_ON_BUS:-}" ]; then
  export ZV_MAIN_JOB_ON_BUS=1
  exec "$top/scripts/with-bus" "$0" "$build" "$home"
fi

songs=${ZV_MAIN_JOB_SONGS:-30}
work=$build/main-job
corpus=$build/main-job-corpus
mkdir -p "$work"
for prog in zv-server zvcatalog zvctl ruvaZadezo ZvVelmora zv-setup; do
  [ -x "$home/$prog" ] || { echo "main-job: $home/$prog is missing; install the home first" >&2; exit 1; }
done

echo "== Generating $songs synthetic songs and their dirty copies (cached in $corpus)"
"$top/tools/make-corpus/make-corpus" "$corpus" "$songs"

echo "== Learning a catalogue from the clean songs"
rm -f "$work"/catalog.db*
# Only this run's songs: the cached corpus may hold more.
mapfile -t clean < <(awk -F'\t' -v n="$songs" -v top="$corpus" '$1 == "clean" && $2 < n { print top "/" $4 }' "$corpus/manifest.tsv")
"$home/zvcatalog" "$work/catalog.db" add "${clean[@]}" | tail -1

port=${ZV_MAIN_JOB_PORT:-8765}
if ! python3 -c "import socket,sys; s=socket.socket(); s.bind(('127.0.0.1', $port))" 2>/dev/null; then
  port=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
fi
server=http://127.0.0.1:$port
echo "== Starting zv-server on $server"
"$home/zv-server" --catalog "$work/catalog.db" --listen "127.0.0.1:$port" > "$work/server.log" 2>&1 &
server_pid=$!
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT
server_up() { python3 -c "import urllib.request, sys; urllib.request.urlopen(sys.argv[1], timeout=2)" "$server/u/ms?s=0;" 2>/dev/null; }
for _ in $(seq 50); do
  server_up && break
  sleep 0.1
done
server_up || { echo "main-job: zv-server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

# Point the installation at this server.
python3 - "$home/face/zvc.img" "$server" <<'PY'
import re, sys
path, server = sys.argv[1], sys.argv[2]
data = open(path, encoding="utf-8").read()
for key in ("regsvr", "recosvr", "updatesvr"):
    data = re.sub(r"(?im)^(%s\s*=).*$" % key, lambda m: m.group(1) + server, data)
open(path, "w", encoding="utf-8").write(data)
PY

echo "== Registering the home on this run's bus"
"$home/zv-setup" --dbus-services "$ZV_DBUS_SERVICES" >/dev/null

# A fresh copy of the dirty files, so every run starts from the same state,
# in folders of at most 50 files: the service takes at most 50 songs a
# request.
songs_dir=$work/songs
rm -rf "$songs_dir"
mkdir -p "$songs_dir"
n=0
while IFS= read -r rel; do
  part=$(printf '%s/folder-%02d' "$songs_dir" $((n / 50 + 1)))
  mkdir -p "$part"
  cp "$corpus/$rel" "$part/"
  n=$((n + 1))
done < <(awk -F'\t' -v n="$songs" '$1 == "dirty" && $2 < n { print $4 }' "$corpus/manifest.tsv")
count=$n

echo "== Recognising $count files through the service (zvctl recognise --source ZorvanMenu, one folder at a time)"
"$home/zvctl" clear >/dev/null 2>&1 || true
start=$(date +%s.%N)
for part in "$songs_dir"/folder-*; do
  "$home/zvctl" recognise --source ZorvanMenu "$part"
done
"$home/zvctl" wait --timeout $((count * 20 + 60))
end=$(date +%s.%N)
"$home/zvctl" history > "$work/history.tsv"
"$home/zvctl" cancel ZorvanMenu >/dev/null 2>&1 || true

python3 - "$corpus/manifest.tsv" "$work/history.tsv" "$start" "$end" "$songs" <<'PY'
import os, sys, unicodedata
manifest, history, start, end = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
songs = int(sys.argv[5])
STATES = {0: "waiting", 1: "recognised", 2: "corrected", 3: "not in library", 5: "timed out",
          6: "file missing", 7: "corrected", 8: "recognising", 9: "save failed", 10: "waiting"}
expected = {}
for line in open(manifest, encoding="utf-8"):
    kind, song, variant, rel, title, artist, album = line.rstrip("\n").split("\t")
    if kind == "dirty" and int(song) < songs:
        expected[os.path.basename(rel)] = (variant, title, artist, album)
rows = {}
for line in open(history, encoding="utf-8", errors="replace"):
    f = line.rstrip("\n").split("\t")
    if len(f) >= 8:
        rows[os.path.basename(f[1])] = (int(f[0]), f[5], f[6], f[7])

def width(s):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)

def cell(s, n):
    while width(s) > n:
        s = s[:-1]
    return s + " " * (n - width(s))

cols = [("file", 26), ("copy", 8), ("state", 15), ("title", 22), ("artist", 16), ("album", 22), ("ok", 2)]
print("  ".join(cell(name, n) for name, n in cols))
print("  ".join("-" * n for _, n in cols))
good = 0
by_variant = {}
for name in sorted(expected, key=lambda n: (expected[n][1], expected[n][0])):
    variant, title, artist, album = expected[name]
    status, rt, ra, rb = rows.get(name, (0, "", "", ""))
    ok = status == 1 and (rt, ra, rb) == (title, artist, album)
    good += ok
    v = by_variant.setdefault(variant, [0, 0])
    v[0] += ok
    v[1] += 1
    print("  ".join(cell(x, n) for x, (_, n) in zip(
        [name, variant, STATES.get(status, str(status)), rt, ra, rb, "ok" if ok else "--"], cols)))
total = len(expected)
print()
print("by copy: " + ", ".join("%s %d/%d" % (k, v[0], v[1]) for k, v in sorted(by_variant.items())))
print("recognised correctly: %d of %d (%.1f %%)" % (good, total, 100.0 * good / max(total, 1)))
print("time: %.1f s (%.2f s per file)" % (end - start, (end - start) / max(total, 1)))
PY
