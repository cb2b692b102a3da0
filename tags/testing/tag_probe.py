#!/usr/bin/python3
"""Makes and inspects tagged song files for the tag tests, with mutagen.

  tag_probe.py make FILE SPEC.json   adds the tags SPEC describes to FILE
  tag_probe.py probe FILE OUT.json   writes what FILE's tags hold to OUT

ID3v1 is made and read byte by byte, so that legacy bytes can be planted and
the Latin-1 bytes on disk are seen as they are.
"""
import json
import sys

from mutagen.apev2 import APEv2, APENoHeaderError
from mutagen.asf import ASF
from mutagen.id3 import COMM, ID3, Frames, ID3NoHeaderError

TEXT_FRAMES = ("TIT2", "TPE1", "TALB", "TDRC", "TYER", "TRCK", "TCON")


def v1_field(value, size, codec):
    data = bytes.fromhex(value["hex"]) if isinstance(value, dict) else value.encode(codec)
    return data[:size].ljust(size, b"\0")


def make_v1(path, recipe):
    codec = recipe.get("codec", "latin-1")
    data = (b"TAG" + v1_field(recipe.get("title", ""), 30, codec)
            + v1_field(recipe.get("artist", ""), 30, codec)
            + v1_field(recipe.get("album", ""), 30, codec)
            + v1_field(recipe.get("year", ""), 4, codec)
            + v1_field(recipe.get("comment", ""), 28, codec)
            + b"\0" + bytes([recipe.get("track", 0), recipe.get("genre", 255)]))
    with open(path, "ab") as f:
        f.write(data)


def v2_frame(fid, text, encoding):
    if fid.startswith("COMM"):  # "COMM", or "COMM:description"
        return COMM(encoding=encoding, lang="eng", desc=fid[5:], text=[text])
    return Frames[fid](encoding=encoding, text=[text])


def make_v2(path, recipe):
    tag = ID3()
    for fid, text in recipe.get("frames", {}).items():
        tag.add(v2_frame(fid, text, recipe.get("encoding", 3)))
    # Bytes of another code page in frames that declare Latin-1.
    for fid, hexbytes in recipe.get("latin1_bytes", {}).items():
        tag.add(v2_frame(fid, bytes.fromhex(hexbytes).decode("latin-1"), 0))
    tag.save(path, v1=0, v2_version=recipe.get("version", 4))


def make(path, recipe):
    if "v2" in recipe:
        make_v2(path, recipe["v2"])
    if "ape" in recipe:
        ape = APEv2()
        for key, value in recipe["ape"].items():
            ape[key] = value
        ape.save(path)
    if "v1" in recipe:  # last: it closes the file, after an APE tag
        make_v1(path, recipe["v1"])
    if "asf" in recipe:
        asf = ASF(path)
        for key, value in recipe["asf"].items():
            asf[key] = [value]
        asf.save()


def probe_v1(path):
    with open(path, "rb") as f:
        f.seek(0, 2)
        if f.tell() < 128:
            return None
        f.seek(-128, 2)
        data = f.read(128)
    if data[:3] != b"TAG":
        return None
    text = lambda b: b.split(b"\0")[0].decode("latin-1").strip()
    track = data[126] if data[125] == 0 else 0
    return {"title": text(data[3:33]), "artist": text(data[33:63]),
            "album": text(data[63:93]), "year": text(data[93:97]),
            "comment": text(data[97:125] if data[125] == 0 else data[97:127]),
            "track": track, "genre": data[127]}


def probe_v2(path):
    try:
        tag = ID3(path, load_v1=False)
    except ID3NoHeaderError:
        return None
    frames = {}
    for fid in TEXT_FRAMES:
        if fid in tag:
            frames[fid] = {"text": [str(t) for t in tag[fid].text],
                           "encoding": int(tag[fid].encoding)}
    for comm in tag.getall("COMM"):
        key = "COMM:" + comm.desc if comm.desc else "COMM"
        frames[key] = {"text": [str(t) for t in comm.text], "encoding": int(comm.encoding)}
    return {"version": tag.version[1], "frames": frames}


def probe_ape(path):
    try:
        ape = APEv2(path)
    except APENoHeaderError:
        return None
    return {key.upper(): str(value) for key, value in ape.items()}


def probe(path):
    if path.lower().endswith(".wma"):
        asf = ASF(path)
        return {"asf": {key: [str(v) for v in values] for key, values in asf.tags.items()}}
    return {"v1": probe_v1(path), "v2": probe_v2(path), "ape": probe_ape(path)}


def main():
    command, path, other = sys.argv[1:4]
    if command == "make":
        with open(other, encoding="utf-8") as f:
            make(path, json.load(f))
    elif command == "probe":
        with open(other, "w", encoding="utf-8") as f:
            json.dump(probe(path), f, ensure_ascii=False)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
