#!/usr/bin/env python3
"""Start-up cost of ScanBinder: mean milliseconds per start, over repeated starts.

  startup.py SCANBINDER [PAGE_DIR] [--runs N]

Measures a start with no arguments (the program exits at once with -1, so the time is
loading and start-up alone) and, when PAGE_DIR is given, the binding of the first 20
TIFF files found below it into one PDF, as the converter calls it once per document.
/bin/true is measured alongside as the floor of starting any process.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def mean_ms(argv, runs):
    # One warm-up start fills the page cache; the minimum of three rounds damps the
    # noise of a machine shared with other work.
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    best = None
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(runs):
            subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ms = (time.perf_counter() - start) * 1000 / runs
        best = ms if best is None else min(best, ms)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scanbinder")
    parser.add_argument("pages", nargs="?")
    parser.add_argument("--runs", type=int, default=50)
    args = parser.parse_args()

    print(f"/bin/true            {mean_ms(['/bin/true'], args.runs):7.2f} ms per start")
    print(f"ScanBinder, no args  {mean_ms([args.scanbinder], args.runs):7.2f} ms per start")
    if not args.pages:
        return 0
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(args.pages) for f in fs
                   if f.lower().endswith((".tif", ".tiff")))[:20]
    if not files:
        print("no TIFF files below " + args.pages, file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        listfile = os.path.join(work, "list.txt")
        with open(listfile, "wb") as out:
            out.write(b"".join(os.fsencode(f) + b"\r\n" for f in files))
        pdf = os.path.join(work, "out.pdf")
        argv = [args.scanbinder, "-p" + pdf, "-c" + listfile]
        if subprocess.run(argv).returncode != 0:
            print("ScanBinder failed on the pages", file=sys.stderr)
            return 1
        print(f"ScanBinder, {len(files)} pages {mean_ms(argv, args.runs):7.2f} ms per document")
    return 0


if __name__ == "__main__":
    sys.exit(main())
