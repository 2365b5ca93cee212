#!/usr/bin/env python3
"""Time and peak memory of `qxgif info` on files of many 1x1 frames, made
here at run time: indexing must grow linearly with the frame count.

    scripts/info_frames.py QXGIF [FRAMES ...]   (default 100000 400000 1000000)
"""
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time


def many_frames(count):
    screen = b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
    return screen + frame * count + b"\x3b"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    counts = [int(a) for a in sys.argv[2:]] or [100000, 400000, 1000000]
    print("qxgif info on files of 1x1 frames:")
    print(f"{'frames':>10} {'seconds':>9} {'peak MB':>9} {'frame table MB':>15}")
    with tempfile.TemporaryDirectory() as tmp:
        for count in counts:
            path = os.path.join(tmp, f"frames-{count}.gif")
            with open(path, "wb") as f:
                f.write(many_frames(count))
            # Each count in a child of its own, so that the peak is this run's.
            child = (
                "import resource,subprocess,sys,time;t=time.monotonic();"
                "r=subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL);"
                "print(time.monotonic()-t,resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss,r.returncode)"
            )
            out = subprocess.run([sys.executable, "-c", child, tool, "info", path], capture_output=True, text=True,
                                 check=True).stdout.split()
            seconds, peak_kb, status = float(out[0]), int(out[1]), int(out[2])
            if status != 0:
                sys.exit(f"qxgif info failed on {count} frames (status {status})")
            print(f"{count:>10} {seconds:>9.2f} {peak_kb / 1024:>9.1f} {4 * (count + 1) / 2**20:>15.1f}")
            os.remove(path)


if __name__ == "__main__":
    main()
