#!/usr/bin/python3
"""Frame-by-frame comparison of two velloran-analyze builds over a folder of recordings.

    tools/perf/compare-frames.py BEFORE_BINARY AFTER_BINARY [--audio DIR] [--reference DIR]
                                 [--param ID=VALUE ...] [--keep DIR]

Runs both builds with `--format json --frames` on every .wav in DIR (default /work/corpus/audio),
counts the frames whose decisions differ (chord state, output chord and bass, gate, the candidate
indices in order) and the largest difference of each float (confidence, candidate probabilities,
tuning, level). With --reference, also reports each build's agreement with the per-frame figures of
an independent implementation (files <id>.json) for the tracks it covers. Exit code 1 when any
decision differs.
"""

import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

DECISIONS = ("chordState", "currentChord", "currentBass", "aboveGate")
FLOATS = ("confidence", "tuningCents", "levelDb")


def analyse(binary, audio, params, out):
    command = [binary, str(audio), "--format", "json", "--frames", "--output", str(out)]
    for param in params:
        command += ["--param", param]
    subprocess.run(command, check=True)
    with open(out) as f:
        return json.load(f)


def decisions(frame):
    return tuple(frame[k] for k in DECISIONS) + tuple(c["index"] for c in frame["candidates"])


def compare(before, after, worst):
    """Returns (frames, differing decisions); updates worst with the largest float differences."""
    a, b = before["frames"], after["frames"]
    differing = abs(len(a) - len(b))
    for x, y in zip(a, b):
        if decisions(x) != decisions(y):
            differing += 1
        for key in FLOATS:
            worst[key] = max(worst.get(key, 0.0), abs(x[key] - y[key]))
        for cx, cy in zip(x["candidates"], y["candidates"]):
            worst["probability"] = max(worst.get("probability", 0.0), abs(cx["probability"] - cy["probability"]))
    return max(len(a), len(b)), differing


def agreement(frames, reference):
    """Frames whose chord state and output chord equal the reference's, matched in order."""
    ref = reference["frames"]
    n = min(len(frames), len(ref))
    state = sum(frames[i]["chordState"] == ref[i]["chordState"] for i in range(n))
    output = sum(frames[i]["currentChord"] == ref[i]["currentChord"] for i in range(n))
    tuning = max((abs(frames[i]["tuningCents"] - ref[i]["tuningCents"]) for i in range(n)), default=0.0)
    return n, state, output, tuning


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--audio", default="/work/corpus/audio")
    parser.add_argument("--reference")
    parser.add_argument("--param", action="append", default=[])
    parser.add_argument("--keep", help="folder to keep the JSON outputs in")
    args = parser.parse_args()

    files = sorted(pathlib.Path(args.audio).glob("*.wav"))
    if not files:
        sys.exit(f"no .wav files in {args.audio}")

    scratch = tempfile.TemporaryDirectory()
    keep = pathlib.Path(args.keep or scratch.name)
    keep.mkdir(parents=True, exist_ok=True)
    total = differing = 0
    worst = {}
    print(f"{'track':<12} {'frames':>7} {'differing':>9}")

    for audio in files:
        before = analyse(args.before, audio, args.param, keep / f"{audio.stem}.before.json")
        after = analyse(args.after, audio, args.param, keep / f"{audio.stem}.after.json")
        frames, diff = compare(before, after, worst)
        total += frames
        differing += diff
        print(f"{audio.stem:<12} {frames:>7} {diff:>9}")

        if args.reference:
            ref_file = pathlib.Path(args.reference) / f"{audio.stem}.json"
            if ref_file.exists():
                with open(ref_file) as f:
                    reference = json.load(f)
                for name, result in (("before", before), ("after", after)):
                    n, state, output, tuning = agreement(result["frames"], reference)
                    print(f"    reference, {name:<6}: chordState {state}/{n}, currentChord {output}/{n}, "
                          f"largest tuning difference {tuning:.4f} cents")

    share = 100.0 * differing / total if total else 0.0
    print(f"total        {total:>7} {differing:>9}  ({share:.3f} % of frames with a differing decision)")
    print("largest float differences: " + ", ".join(f"{k} {v:.6g}" for k, v in sorted(worst.items())))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
