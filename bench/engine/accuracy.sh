#!/usr/bin/env bash
# accuracy.sh BUILD_DIR [SONGS [STRANGERS]]
# Accuracy of recognition on a generated corpus: a catalogue is learned from
# the clean copies of SONGS songs (default 200), then every dirty copy is
# recognised by the engine (ruvaZadezo on task files, five records a batch,
# as the service hands them over) and compared with the song it came from.
# STRANGERS further songs (default 100) that are not in the catalogue, clean
# and dirty, must find nothing. Corpora are cached in BUILD_DIR/bench-corpus.
set -euo pipefail
build=$(cd "$1" && pwd)
songs=${2:-200}
strangers=${3:-100}
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=$build/bin
corpus=$build/bench-corpus/known
others=$build/bench-corpus/strangers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== corpus: $songs songs (+ $strangers strangers, song numbers from 100000)"
"$top/tools/make-corpus/make-corpus" "$corpus" "$songs"
"$top/tools/make-corpus/make-corpus" "$others" "$strangers" --first 100000
echo "== learning the clean songs"
"$bin/zvcatalog" "$work/catalog.db" add "$corpus/clean" | tail -1

python3 - "$bin/ruvaZadezo" "$work" "$corpus" "$others" <<'PY'
import os, struct, subprocess, sys, time
engine, work, corpus, others = sys.argv[1:5]
REC = 2720
def field(rec, off, n):
    return rec[off:off + n].split(b"\0", 1)[0].decode("utf-8", "replace")
def recognise(paths):
    out = []
    for i in range(0, len(paths), 5):
        batch = paths[i:i + 5]
        data = struct.pack("<i", len(batch))
        for p in batch:
            rec = bytearray(REC)
            b = p.encode()
            rec[2288:2288 + len(b)] = b
            rec[2548:2552] = struct.pack("<i", 8)
            data += bytes(rec)
        task = os.path.join(work, "taginfo.dat")
        open(task, "wb").write(data)
        subprocess.run([engine, task, os.path.join(work, "catalog.db"), os.path.join(work, "conf.ini")], check=True)
        res = open(task, "rb").read()
        for k in range(struct.unpack("<i", res[:4])[0]):
            r = res[4 + k * REC: 4 + (k + 1) * REC]
            out.append((struct.unpack("<i", r[2548:2552])[0], field(r, 8, 128), field(r, 136, 128), field(r, 264, 256)))
    return out
def rows(top):
    for line in open(os.path.join(top, "manifest.tsv"), encoding="utf-8"):
        kind, song, variant, rel, title, artist, album = line.rstrip("\n").split("\t")
        yield kind, variant, os.path.join(top, rel), (title, artist, album)
known = [r for r in rows(corpus) if r[0] == "dirty"]
t0 = time.time()
res = recognise([r[2] for r in known])
t = time.time() - t0
by = {}
good = 0
for r, (st, ti, ar, al) in zip(known, res):
    ok = st == 1 and (ti, ar, al) == r[3]
    good += ok
    v = by.setdefault(r[1], [0, 0]); v[0] += ok; v[1] += 1
    if not ok:
        print("missed: %s (%s) -> status %d %s / %s" % (r[2], r[1], st, ti, ar))
print("dirty copies recognised correctly: %d of %d (%.2f %%); %s" % (
    good, len(known), 100.0 * good / len(known), ", ".join("%s %d/%d" % (k, a, b) for k, (a, b) in sorted(by.items()))))
print("engine time: %.1f s for %d files (%.3f s per file, batches of 5)" % (t, len(known), t / len(known)))
strange = list(rows(others))
res = recognise([r[2] for r in strange])
false = [(r, x) for r, x in zip(strange, res) if x[0] == 1]
for r, x in false:
    print("false match: %s -> %s / %s" % (r[2], x[1], x[2]))
print("strangers (clean and dirty) matched falsely: %d of %d" % (len(false), len(strange)))
PY
