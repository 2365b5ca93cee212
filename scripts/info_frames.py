#!/usr/bin/env python3
"""Time and peak memory of `qxgif info` and `qxgif info --json` on files of
many 1x1 frames, made here at run time: time must grow linearly with the
frame count, and memory only by the reader's frame table (4 bytes a frame),
as both reports are written frame by frame.

    scripts/info_frames.py QXGIF [FRAMES ...]   (default 100000 400000 1000000)
"""
import os
import struct
import subprocess
import sys
import tempfile
import time


def many_frames(count):
    screen = b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
    return screen + frame * count + b"\x3b"


def run_info(tool, options, path):
    """Seconds, peak resident KB and exit status of one run, from a small
    Python child of its own: Linux keeps a process's peak across exec, so
    the peak has a floor of that child's size (about 14 MB), not this
    process's, which holds the file."""
    child = (
        "import os,sys,time;t=time.monotonic();pid=os.fork()\n"
        "if pid==0:\n"
        " fd=os.open(os.devnull,os.O_WRONLY);os.dup2(fd,1);os.execv(sys.argv[1],sys.argv[1:])\n"
        "_,status,usage=os.wait4(pid,0)\n"
        "print(time.monotonic()-t,usage.ru_maxrss,os.waitstatus_to_exitcode(status))"
    )
    out = subprocess.run([sys.executable, "-c", child, tool, "info", *options, path], capture_output=True, text=True,
                         check=True).stdout.split()
    return float(out[0]), int(out[1]), int(out[2])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    counts = [int(a) for a in sys.argv[2:]] or [100000, 400000, 1000000]
    print("qxgif info on files of 1x1 frames:")
    print(f"{'frames':>10} {'report':>7} {'seconds':>9} {'peak MB':>9} {'frame table MB':>15}")
    with tempfile.TemporaryDirectory() as tmp:
        for count in counts:
            path = os.path.join(tmp, f"frames-{count}.gif")
            with open(path, "wb") as f:
                f.write(many_frames(count))
            for report, options in (("text", []), ("json", ["--json"])):
                seconds, peak_kb, status = run_info(tool, options, path)
                if status != 0:
                    sys.exit(f"qxgif info {' '.join(options)} failed on {count} frames (status {status})")
                print(f"{count:>10} {report:>7} {seconds:>9.2f} {peak_kb / 1024:>9.1f} {4 * (count + 1) / 2**20:>15.1f}")
            os.remove(path)


if __name__ == "__main__":
    main()
