#!/usr/bin/env python3
"""`zqvis render` on damaged songs: makes a generated song in WAV, FLAC, Ogg/Vorbis and MP3,
damages copies of each in many ways (bits flipped, cut short, header fields set to extremes,
stretches zeroed or repeated), renders every copy and reports how each run ended: rendered, or
refused and with which message; the peak memory and the time of each, against the length of
the song it rendered; and any report of the address sanitizer.

    bench/zqvis/mutated_songs.py [--build build-asan] [--per-format 100] [--seed 1] [--jobs 4]

The build should be one with -DZQ_SANITIZE=address for the sanitizer's reports; the figures
are also meaningful for an ordinary build. Needs ffmpeg (to make the FLAC, Ogg and MP3 copies).
"""
import argparse
import collections
import concurrent.futures
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

EXTREMES = [0, 1, 2, 7999, 8000, 768000, 768001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]


def make_songs(build, folder):
    """The generated song, 3 seconds of it, in every format; returns {format: bytes}."""
    wav = os.path.join(folder, "song.wav")
    subprocess.run([os.path.join(build, "apps/zqvis/zqvis-song"), wav, "--seconds", "3"], check=True)
    songs = {"wav": open(wav, "rb").read()}
    for kind, options in (("flac", []), ("ogg", ["-c:a", "libvorbis"]), ("mp3", ["-c:a", "libmp3lame"])):
        path = os.path.join(folder, "song." + kind)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", wav, *options, path], check=True)
        songs[kind] = open(path, "rb").read()
    return songs


def put32(data, offset, value):
    if offset + 4 <= len(data):
        data[offset:offset + 4] = struct.pack("<I", value & 0xFFFFFFFF)


def header_field(kind, data, rng):
    """A field every reader trusts, set to an extreme."""
    if kind == "wav":
        # Channels (22), sample rate (24), bytes a second (28), data size (the last 4 of the header).
        offset = rng.choice([22, 24, 28, 40, 4])
        if offset == 22:
            data[22:24] = struct.pack("<H", rng.choice([0, 3, 64, 65, 255, 0xFFFF]))
        else:
            put32(data, offset, rng.choice(EXTREMES))
    elif kind == "flac" and len(data) > 26:
        # The stream info: rate (20 bits from byte 18), channels, bits, length (36 bits to byte 25).
        which = rng.randrange(3)
        if which == 0:
            data[18:21] = bytes(rng.randrange(256) for _ in range(3))
        elif which == 1:
            data[21] = rng.randrange(256)
        else:
            data[22:26] = bytes(rng.choice([0, 0xFF, rng.randrange(256)]) for _ in range(4))
    else:
        # Ogg pages and MP3 frames: a 4-byte word somewhere in the first kilobyte.
        put32(data, rng.randrange(0, max(1, min(len(data), 1024) - 4)), rng.choice(EXTREMES))


def mutate(kind, original, rng):
    """One damaged copy and the name of the damage."""
    data = bytearray(original)
    damage = rng.choice(["flip_bits", "flip_header", "truncate", "header_field", "zero_stretch", "repeat_stretch"])
    if damage == "flip_bits":
        for _ in range(rng.randint(1, 32)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    elif damage == "flip_header":
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(min(len(data), 128))] = rng.randrange(256)
    elif damage == "truncate":
        data = data[:rng.randrange(len(data))]
    elif damage == "header_field":
        header_field(kind, data, rng)
    elif damage == "zero_stretch":
        start = rng.randrange(len(data))
        data[start:start + rng.randint(1, 4096)] = bytes(min(4096, len(data) - start))
    else:
        start = rng.randrange(len(data))
        stretch = data[start:start + rng.randint(16, 8192)]
        at = rng.randrange(len(data))
        data[at:at] = stretch * rng.randint(1, 64)
    return damage, bytes(data)


def render(zqvis, path, folder):
    """Runs one render; returns its exit status, output, peak memory in KB and wall seconds."""
    timing = path + ".time"
    output = os.path.join(folder, os.path.basename(path) + ".mp4")
    # The slow unwinder follows the libraries' frames too, so that a report can be placed.
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:fast_unwind_on_malloc=0")
    run = subprocess.run(["/usr/bin/time", "-v", "-o", timing, "timeout", "600", zqvis, "render", path, "-o", output,
                          "--size", "32x32", "--fps", "10", "--effect", "0"],
                         capture_output=True, text=True, errors="replace", env=environment)
    report = open(timing).read()
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)", report).group(1)
    seconds = 0.0
    for part in wall.split(":"):
        seconds = seconds * 60 + float(part)
    if os.path.exists(output):
        os.remove(output)
    return run.returncode, run.stdout + run.stderr, peak, seconds


def message_kind(output, path):
    """The refusal without the file's name and figures, so that alike refusals count together."""
    lines = [line for line in output.splitlines() if line.startswith("zqvis: ")]
    if not lines:
        return "(no message)"
    text = lines[-1][len("zqvis: "):].replace(path, "FILE")
    return re.sub(r"\d+", "N", text)


def report_sources(output, source):
    """Where each sanitizer report happened: "ours" when the first frame past the sanitizer's own
    lies in this source tree, else the library it lies in."""
    places = []
    for block in re.split(r"\n(?==+\n==\d+==ERROR|Direct leak|Indirect leak)", output):
        if not re.search(r"ERROR: \w+Sanitizer|Direct leak|Indirect leak|runtime error", block):
            continue
        frames = [line for line in block.splitlines() if re.match(r"\s+#\d+ ", line)]
        frames = [line for line in frames if "libsanitizer" not in line and "__interceptor" not in line]
        if not frames and "LeakSanitizer" in block:
            continue  # the heading of the leaks that follow
        if not frames:
            places.append("unplaced")
        elif source in frames[0]:
            places.append("ours")
        else:
            library = re.search(r"\((/[^+)]*)", frames[0])
            places.append(os.path.basename(library.group(1)) if library else frames[0].strip())
        kind = re.search(r"(Direct leak|Indirect leak|ERROR: \w+Sanitizer: [\w-]+|runtime error)", block)
        places[-1] += " " + (kind.group(1).replace("ERROR: ", "") if kind else "")
    return places


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build-asan")
    parser.add_argument("--per-format", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", help="keep the damaged files (and any with a sanitizer report) in this folder")
    arguments = parser.parse_args()
    zqvis = os.path.join(arguments.build, "apps/zqvis/zqvis")
    folder = arguments.keep or tempfile.mkdtemp(prefix="zqvis-mutated-")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(arguments.seed)
    songs = make_songs(arguments.build, folder)
    files = []
    for kind, original in songs.items():
        for index in range(arguments.per_format):
            damage, data = mutate(kind, original, rng)
            path = os.path.join(folder, "%s_%03d_%s.%s" % (kind, index, damage, kind))
            with open(path, "wb") as out:
                out.write(data)
            files.append((kind, damage, path))

    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        results = list(pool.map(lambda item: (item, render(zqvis, item[2], folder)), files))

    outcomes = collections.Counter()
    refusals = collections.Counter()
    sanitizer = collections.Counter()
    ours = []
    unexplained = []
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    peak = (0, "")
    longest = (0.0, "", 0.0)
    slowest = (0.0, "", 0.0)  # wall seconds per second of song, for the renders
    for (kind, damage, path), (status, output, memory, seconds) in results:
        name = os.path.basename(path)
        if "Sanitizer" in output or "runtime error" in output:
            places = report_sources(output, source)
            sanitizer.update(places)
            if any(place.startswith(("ours", "unplaced")) for place in places):
                ours.append(name)
            with open(path + ".report", "w") as out:
                out.write(output)
        song = 0.0
        if status == 0:
            outcomes["rendered"] += 1
            match = re.search(r"at \d+ fps \(([\d.]+) s\)", output)
            song = float(match.group(1)) if match else 0.0
            if song > 0 and seconds / song > slowest[0]:
                slowest = (seconds / song, name, song)
        else:
            outcomes["refused (exit %d)" % status] += 1
            kind_of_message = message_kind(output, path)
            refusals[kind_of_message] += 1
            if kind_of_message == "(no message)":
                unexplained.append(name)
        if memory > peak[0]:
            peak = (memory, name)
        if seconds > longest[0]:
            longest = (seconds, name, song)

    print("%d damaged files (%s), from a 3-second song of %s" %
          (len(files), ", ".join("%d %s" % (arguments.per_format, kind) for kind in songs), " ".join(
              "%s %d B" % (kind, len(data)) for kind, data in songs.items())))
    print("damage: " + ", ".join("%s %d" % item for item in sorted(collections.Counter(d for _, d, _ in files).items())))
    for outcome, count in sorted(outcomes.items()):
        print("%-20s %d" % (outcome, count))
    print("refusals by message:")
    for text, count in refusals.most_common():
        print("  %4d  %s" % (count, text))
    print("peak memory: %.1f MB (%s)" % (peak[0] / 1024.0, peak[1]))
    print("longest run: %.2f s (%s, %.1f s of song)" % longest)
    if slowest[1]:
        print("slowest render for its length: %.2f s a second of song (%s, %.1f s)" % slowest)
    print("sanitizer reports: %d from our code%s" % (len(ours), "" if not ours else " (" + ", ".join(ours) + ")"))
    for place, count in sanitizer.most_common():
        print("  %4d  %s" % (count, place))
    if unexplained:
        print("failures without a message: " + ", ".join(unexplained))
    if not arguments.keep:
        for name in os.listdir(folder):
            if not name.endswith(".report"):
                os.remove(os.path.join(folder, name))
        if not os.listdir(folder):
            os.rmdir(folder)
        else:
            print("reports kept in " + folder)
    return 1 if ours or unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
