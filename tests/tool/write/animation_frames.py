#!/usr/bin/python3
"""Reads an animated WebP or PNG with Pillow, an independent reader, for the
tool tests: prints {"format", "width", "height", "loop", "durations"} as
JSON and writes each frame as it shows, in RGBA, to DIR/NNN.rgba (from 001).
"""
import json
import sys

from PIL import Image


def main():
    path, out = sys.argv[1], sys.argv[2]
    image = Image.open(path)
    durations = []
    for k in range(getattr(image, "n_frames", 1)):
        image.seek(k)
        image.load()  # the frame's duration is read with its pixels
        durations.append(image.info.get("duration"))
        with open("%s/%03d.rgba" % (out, k + 1), "wb") as f:
            f.write(image.convert("RGBA").tobytes())
    print(json.dumps({"format": image.format, "width": image.width, "height": image.height,
                      "loop": image.info.get("loop"), "durations": durations}))


main()
