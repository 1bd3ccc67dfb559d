#!/usr/bin/python3
"""Pixel-by-pixel comparison of two folders of velloran-render PNGs.

    tools/render/compare.py BEFORE_DIR AFTER_DIR [--diff DIFF_DIR]

For each PNG present in both folders it prints the number of differing pixels, the largest
difference of any channel and the bounding box of the differences; with --diff it writes an
image per differing pair with the changed pixels in red. Exit status 1 when any pair differs
or a file is missing on one side. Needs python3-pil.
"""
import argparse
import pathlib
import sys

from PIL import Image, ImageChops


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before", type=pathlib.Path)
    parser.add_argument("after", type=pathlib.Path)
    parser.add_argument("--diff", type=pathlib.Path)
    args = parser.parse_args()

    before = {p.name for p in args.before.glob("*.png")}
    after = {p.name for p in args.after.glob("*.png")}
    status = 0

    for name in sorted(before ^ after):
        print(f"{name}: only in {'before' if name in before else 'after'}")
        status = 1

    identical = 0
    for name in sorted(before & after):
        a = Image.open(args.before / name).convert("RGBA")
        b = Image.open(args.after / name).convert("RGBA")
        if a.size != b.size:
            print(f"{name}: size {a.size} vs {b.size}")
            status = 1
            continue
        diff = ImageChops.difference(a, b)
        box = diff.getbbox()
        if box is None:
            identical += 1
            continue
        status = 1
        # A pixel differs when any channel differs.
        mask = diff.convert("L").point(lambda v: 255 if v else 0)
        count = sum(1 for v in mask.getdata() if v)
        largest = max(hi for _, hi in diff.getextrema())
        print(f"{name}: {count} pixels differ, largest channel difference {largest}, within {box}")
        if args.diff:
            args.diff.mkdir(parents=True, exist_ok=True)
            marked = b.convert("RGB")
            marked.paste((255, 0, 0), mask=mask)
            marked.save(args.diff / name)

    print(f"{identical} of {len(before & after)} images identical")
    return status


if __name__ == "__main__":
    sys.exit(main())
