#!/usr/bin/env bash
# engine_vs_fpcalc.sh BUILD_DIR [FILES]
# Time per song of the engine beside fpcalc (Chromaprint's own tool) on the
# same files: each program is started once per file and fingerprints the
# first 120 s, one file at a time; the engine also reads the tags and looks
# the song up in a local catalogue. Prints both times and their ratio. Uses
# the clean and dirty copies of the cached bench corpus (FILES files, default
# 100; ZV_BENCH_CORPUS names another corpus folder).
set -euo pipefail
build=$(cd "$1" && pwd)
files=${2:-100}
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=$build/bin
corpus=${ZV_BENCH_CORPUS:-$build/bench-corpus/known}
mkdir -p "$corpus"
corpus=$(cd "$corpus" && pwd)
"$top/tools/make-corpus/make-corpus" "$corpus" $(( (files + 5) / 6 )) >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/zvcatalog" "$work/catalog.db" add "$corpus/clean" >/dev/null
awk -F"\t" -v n="$files" -v top="$corpus" 'NR <= n { print top "/" $4 }' "$corpus/manifest.tsv" > "$work/list"

python3 - "$bin/ruvaZadezo" "$work" <<'PY'
import os, struct, subprocess, sys, time
engine, work = sys.argv[1:3]
paths = [l.rstrip("\n") for l in open(os.path.join(work, "list"), encoding="utf-8")]
task = os.path.join(work, "taginfo.dat")
def engine_once(p):
    rec = bytearray(2720)
    b = p.encode()
    rec[2288:2288 + len(b)] = b
    open(task, "wb").write(struct.pack("<i", 1) + bytes(rec))
    subprocess.run([engine, task, os.path.join(work, "catalog.db"), ""], check=True)
def fpcalc_once(p):
    # fpcalc exits with 3 when the last frame of an MP3 is short; its
    # fingerprint is printed all the same.
    subprocess.run(["fpcalc", "-length", "120", p], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def timed(fn):
    best = None
    for _ in range(3):  # best of three runs over all files
        t0 = time.perf_counter()
        for p in paths:
            fn(p)
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    return best / len(paths)
fp = timed(fpcalc_once)
en = timed(engine_once)
print("files: %d" % len(paths))
print("fpcalc:     %.1f ms per song" % (fp * 1000))
print("ruvaZadezo: %.1f ms per song" % (en * 1000))
print("ratio engine/fpcalc: %.2f" % (en / fp))
PY
