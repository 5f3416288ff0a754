#!/bin/sh
# Writes the seed corpora: small valid images of every kind the readers take, made with
# ImageMagick from generated pictures. The distribution's program is used by its path.
set -eu
convert=/usr/bin/convert
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

picture() {  # picture SIZE: a gradient with an alpha ramp, so every channel varies
    "$convert" -size "$1" gradient:red-blue \( -size "$1" gradient:white-black \) \
        -alpha off -compose copy_opacity -composite "$2"
}
picture 13x7 "$work/rgba.png"
picture 8x8 "$work/rgba8.png"
"$convert" -size 9x5 gradient:gray10-gray90 "$work/grey.png"

make() {  # make READER NAME CODER CONVERT-ARGUMENTS...: writes corpus/READER/NAME
    reader=$1 name=$2 coder=$3
    shift 3
    mkdir -p "$corpus/$reader"
    # No time stamps, so that running the script again gives the same files.
    "$convert" "$@" -define png:exclude-chunk=date,time "$coder:$corpus/$reader/$name"
}

make ReadBmpFile rgb24.bmp bmp3 "$work/rgba.png" -alpha off -type truecolor
make ReadBmpFile rgba32.bmp bmp "$work/rgba.png" -type truecolormatte -define bmp:format=bmp4
make ReadBmpFile palette8.bmp bmp3 "$work/rgba.png" -alpha off -colors 16 -type palette
make ReadBmpFile palette8_rle.bmp bmp3 "$work/rgba.png" -alpha off -colors 16 -type palette -compress rle
make ReadBmpFile mono1.bmp bmp3 "$work/grey.png" -monochrome
make ReadBmpFile rgb565.bmp bmp "$work/rgba.png" -alpha off -define bmp:subtype=RGB565
mkdir -p "$corpus/ReadDib"
for file in "$corpus"/ReadBmpFile/*.bmp; do
    tail -c +15 "$file" > "$corpus/ReadDib/$(basename "$file" .bmp).dib"
done

make ReadTga rgb24.tga tga "$work/rgba.png" -alpha off -compress none
make ReadTga rgba32_rle.tga tga "$work/rgba.png" -compress rle
make ReadTga grey8.tga tga "$work/grey.png" -type grayscale -compress none
make ReadTga palette8.tga tga "$work/rgba.png" -alpha off -colors 16 -type palette -compress none
make ReadTga palette8_rle.tga tga "$work/rgba.png" -alpha off -colors 16 -type palette -compress rle

make ReadPpm raw.ppm ppm "$work/rgba.png" -alpha off -depth 8
make ReadPpm text.ppm ppm "$work/rgba8.png" -alpha off -compress none
make ReadPpm raw16.ppm ppm "$work/rgba8.png" -alpha off -depth 16

make ReadDds dxt1_mips.dds dds "$work/rgba8.png" -define dds:compression=dxt1
make ReadDds dxt5_mips.dds dds "$work/rgba8.png" -define dds:compression=dxt5
make ReadDds argb_mips.dds dds "$work/rgba8.png" -define dds:compression=none
make ReadDds rgb24_refused.dds dds "$work/rgba.png" -alpha off -define dds:compression=none -define dds:mipmaps=0
# The same 32-bit pixels without alpha: only the pixel format flags (byte 80) differ.
{ head -c 80 "$corpus/ReadDds/argb_mips.dds"; printf '\100'; tail -c +82 "$corpus/ReadDds/argb_mips.dds"; } \
    > "$corpus/ReadDds/xrgb_mips.dds"
# A cube map: every face bit in caps2 (byte 112) and the faces' chains one after another.
{ head -c 113 "$corpus/ReadDds/dxt1_mips.dds"; printf '\376'; head -c 128 "$corpus/ReadDds/dxt1_mips.dds" | tail -c +115
  for face in 1 2 3 4 5 6; do tail -c +129 "$corpus/ReadDds/dxt1_mips.dds"; done; } > "$corpus/ReadDds/dxt1_cube.dds"

make ReadJpeg colour.jpg jpg "$work/rgba.png" -alpha off -quality 80
make ReadJpeg grey.jpg jpg "$work/grey.png" -type grayscale
make ReadJpeg progressive.jpg jpg "$work/rgba.png" -alpha off -interlace plane
make ReadJpeg subsampled.jpg jpg "$work/rgba8.png" -alpha off -sampling-factor 2x2

make ReadPng rgba.png png32 "$work/rgba.png"
make ReadPng rgb.png png24 "$work/rgba.png" -alpha off
make ReadPng palette.png png8 "$work/rgba.png"
make ReadPng grey.png png "$work/grey.png" -type grayscale
make ReadPng grey2.png png "$work/grey.png" -type grayscale -depth 2
make ReadPng rgb16_interlaced.png png48 "$work/rgba8.png" -alpha off -depth 16 -interlace png

# The dispatch and texture creation see every kind.
for harness in DecodeImage CreateTextureFromImageMemory; do
    mkdir -p "$corpus/$harness"
    for reader in ReadBmpFile ReadDib ReadTga ReadPpm ReadDds ReadJpeg ReadPng; do
        for file in "$corpus/$reader"/*; do
            cp "$file" "$corpus/$harness/$(basename "$file")"
        done
    done
done
