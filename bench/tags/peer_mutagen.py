#!/usr/bin/python3
"""The mutagen side of the tag-reading benchmark.

  peer_mutagen.py make DIR COUNT SAMPLE   fills DIR with COUNT tagged MP3 files
  peer_mutagen.py time DIR ROUNDS OUT     times reading title, artist, album
"""
import json
import os
import shutil
import sys
import time

from mutagen.apev2 import APEv2
from mutagen.id3 import ID3, TALB, TIT2, TPE1, TRCK, ID3NoHeaderError

TITLES = ["晴天", "Yesterday", "月亮代表我的心", "Hotel California", "千里之外 (Live)"]
ARTISTS = ["周杰伦", "The Beatles", "邓丽君", "Eagles", "费玉清"]


def make(folder, count, sample):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        path = os.path.join(folder, "song%04d.mp3" % i)
        shutil.copyfile(sample, path)
        tag = ID3()
        tag.add(TIT2(encoding=3 if i % 2 else 1, text=["%s %d" % (TITLES[i % 5], i)]))
        tag.add(TPE1(encoding=3 if i % 2 else 1, text=[ARTISTS[i % 5]]))
        tag.add(TALB(encoding=3 if i % 2 else 1, text=["Album %d" % (i // 10)]))
        tag.add(TRCK(encoding=0, text=[str(i % 12 + 1)]))
        # A mix like a real collection: most with ID3v2 and ID3v1, some APE too.
        tag.save(path, v1=2 if i % 3 else 0, v2_version=3 if i % 4 else 4)
        if i % 10 == 0:
            ape = APEv2()
            ape["Title"], ape["Artist"] = "%s %d" % (TITLES[i % 5], i), ARTISTS[i % 5]
            ape["Album"] = "Album %d" % (i // 10)
            ape.save(path)


def read_all(paths):
    total = 0
    for path in paths:
        try:
            tag = ID3(path)
        except ID3NoHeaderError:
            continue
        for fid in ("TIT2", "TPE1", "TALB"):
            frame = tag.get(fid)
            if frame is not None:
                total += len(str(frame.text[0]).encode("utf-8"))
    return total


def timing(folder, rounds, out):
    paths = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".mp3"))
    best, checksum = None, 0
    for _ in range(rounds):
        start = time.perf_counter()
        checksum = read_all(paths)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    with open(out, "w") as f:
        json.dump({"best_ms": best * 1000.0, "checksum": checksum, "files": len(paths)}, f)


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif sys.argv[1] == "time":
        timing(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
