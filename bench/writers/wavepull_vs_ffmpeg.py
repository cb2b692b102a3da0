#!/usr/bin/python3
"""Wavepull side by side with ffmpeg cutting the same 7-second clip.

  wavepull_vs_ffmpeg.py --wavepull PATH [--work DIR] [--rounds N]

For a 5-minute MP3 and a 5-minute WMA it times, in alternating rounds,
  Wavepull SRC OUT.mp3
  ffmpeg -ss 35 -t 7 -i SRC -ar 44100 -b:a 64k OUT.mp3
and prints the median wall time of each, their ratio and the peak resident
memory. It then prints Wavepull's peak memory for MP3 sources of 1, 5 and
30 minutes: it must not grow with the source's length. Sources are
generated once into DIR (ffmpeg) and kept.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def make_source(work, name, minutes, codec):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        tmp = os.path.join(work, "tmp-" + name)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "sine=f=440:r=44100:d=%d" % (minutes * 60), "-ac", "2"] + codec + [tmp], check=True)
        os.rename(tmp, path)
    return path


def run(argv):
    """Wall seconds, peak resident KiB and exit code of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_maxrss, proc.returncode


def compare(wavepull, src, work, rounds):
    ours_out, peer_out = os.path.join(work, "ours.mp3"), os.path.join(work, "peer.mp3")
    ours, peer = [], []
    for _ in range(rounds):
        w, ours_rss, code = run([wavepull, src, ours_out])
        if code != 0:
            sys.exit("Wavepull failed on %s" % src)
        ours.append(w)
        w, peer_rss, code = run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", "35", "-t", "7", "-i", src,
                                 "-ar", "44100", "-b:a", "64k", peer_out])
        if code != 0:
            sys.exit("ffmpeg failed on %s" % src)
        peer.append(w)
    o, p = statistics.median(ours), statistics.median(peer)
    print("%-22s Wavepull %7.1f ms  ffmpeg %7.1f ms  ratio %.2f  peak RSS %6d KiB vs %6d KiB"
          % (os.path.basename(src), o * 1000, p * 1000, o / p, ours_rss, peer_rss))
    return o / p


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wavepull", required=True)
    ap.add_argument("--work", default=os.path.join(os.getcwd(), "bench-audio"))
    ap.add_argument("--rounds", type=int, default=7)
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)

    mp3 = ["-c:a", "libmp3lame", "-b:a", "128k"]
    sources = [make_source(args.work, "five-minutes.mp3", 5, mp3),
               make_source(args.work, "five-minutes.wma", 5, ["-ar", "48000", "-c:a", "wmav2", "-b:a", "128k"])]
    print("median of %d rounds, 7-second clip from 35 s" % args.rounds)
    worst = max(compare(args.wavepull, s, args.work, args.rounds) for s in sources)
    print("worst ratio Wavepull/ffmpeg: %.2f (target at most 1.20)" % worst)

    print("Wavepull peak RSS by source length:")
    for minutes in (1, 5, 30):
        src = make_source(args.work, "%d-minutes.mp3" % minutes, minutes, mp3)
        rss = max(run([args.wavepull, src, os.path.join(args.work, "ours.mp3")])[1] for _ in range(3))
        print("  %2d min: %6d KiB" % (minutes, rss))


if __name__ == "__main__":
    main()
