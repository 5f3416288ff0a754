#!/bin/sh
# Writes the seed corpus of the song harness: short generated tones in every format the player
# reads, made with the ffmpeg program, and small files that once took the player's memory or
# time: an hour of constant FLAC frames in a few kilobytes, a FLAC that hides its length, and
# a WAV at 1 Hz.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus/DecodeSong
mkdir -p "$corpus"

# song NAME SOURCE SECONDS FFMPEG-OPTIONS...: writes corpus/DecodeSong/NAME
song() {
    name=$1 source=$2 seconds=$3
    shift 3
    # No encoder name or version in the files, so that running the script again gives the same.
    ffmpeg -v error -y -f lavfi -i "$source" -t "$seconds" -fflags +bitexact -flags:a +bitexact \
        -map_metadata -1 "$@" "$corpus/$name"
}
tone="sine=frequency=440:sample_rate=8000"
chord="aevalsrc=0.4*sin(2*PI*220*t)+0.2*sin(2*PI*1760*t)|0.3*sin(2*PI*330*t):sample_rate=22050"
song tone_mono.wav "$tone" 0.3
song tone_u8.wav "$tone" 0.2 -c:a pcm_u8
song chord_float.wav "$chord" 0.2 -c:a pcm_f32le
song chord.flac "$chord" 0.3
song chord.ogg "$chord" 0.3 -c:a libvorbis
song chord.opus "$chord" 0.3 -c:a libopus
song chord.mp3 "$chord" 0.3 -c:a libmp3lame
song tone.aiff "$tone" 0.2

# An hour of silence in the largest FLAC frames.
song constant_frames_hour.flac "anullsrc=sample_rate=8000:channel_layout=mono" 3600 -c:a flac -frame_size 65535
# The same with its length cleared from the stream info (the low 4 bits of byte 21 and bytes
# 22 to 25), as a FLAC written while streaming has it.
hour=$corpus/constant_frames_hour.flac
kept=$(od -An -tu1 -j21 -N1 "$hour")
{ head -c 21 "$hour"; printf "\\$(printf %03o $((kept & 240)))\000\000\000\000"
  tail -c +27 "$hour"; } > "$corpus/unknown_length.flac"
# A WAV that says 1 Hz (bytes 24 to 31: the rate, and the bytes a second).
{ head -c 24 "$corpus/tone_mono.wav"; printf '\001\000\000\000\002\000\000\000'
  tail -c +33 "$corpus/tone_mono.wav"; } > "$corpus/rate_1hz.wav"
