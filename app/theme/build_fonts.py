#!/usr/bin/env python3
"""Prepares the kit's font files for the resource bundle.

Qt 6.4 can neither switch on the "tnum" feature nor set a weight axis, so each
face is copied as is and once more as a "<Family> Tabular" family whose cmap
points the figures at their tabular glyphs. Names are normalised to
family + style (Sora ships wrong weight classes). The rounded icon font comes
from the npm package material-icons at a pinned version; when that fetch
fails the Debian filled set (same code points) is used instead.
"""
import argparse
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools.ttLib import TTFont

WEIGHTS = {
    "Thin": 100, "ExtraLight": 200, "Light": 300, "Regular": 400,
    "Medium": 500, "SemiBold": 600, "Bold": 700, "ExtraBold": 800,
}


def tnum_map(font):
    """Glyph substitutions of the font's tnum feature (single substitutions)."""
    if "GSUB" not in font:
        return {}
    gsub = font["GSUB"].table
    if not gsub.FeatureList:
        return {}
    indices = set()
    for rec in gsub.FeatureList.FeatureRecord:
        if rec.FeatureTag == "tnum":
            indices.update(rec.Feature.LookupListIndex)
    mapping = {}
    for i in sorted(indices):
        lookup = gsub.LookupList.Lookup[i]
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:
                if sub.ExtensionLookupType != 1:
                    continue
                sub = sub.ExtSubTable
            elif lookup.LookupType != 1:
                continue
            mapping.update(sub.mapping)
    return mapping


def set_names(font, family, style):
    name = font["name"]
    for rec in list(name.names):
        if rec.nameID in (16, 17, 21, 22):
            name.removeNames(nameID=rec.nameID)
    full = family if style == "Regular" else f"{family} {style}"
    ps = (family + "-" + style).replace(" ", "")
    for nid, value in ((1, family), (2, style), (4, full), (6, ps)):
        name.setName(value, nid, 3, 1, 0x409)
        name.setName(value, nid, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = WEIGHTS.get(style, 400)


def copy_face(src, out_dir, family, style, ext):
    base = family.lower()
    font = TTFont(src)
    set_names(font, family, style)
    font.save(os.path.join(out_dir, f"{base}-{style.lower()}.{ext}"))

    font = TTFont(src)
    mapping = tnum_map(font)
    for table in font["cmap"].tables:
        for code, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]
    set_names(font, family + " Tabular", style)
    font.save(os.path.join(out_dir, f"{base}-tabular-{style.lower()}.{ext}"))


def fetch_icons(version, work):
    """Rounded icons from npm; None when the fetch fails."""
    npm = shutil.which("npm")
    if not npm:
        return None
    try:
        subprocess.run([npm, "pack", f"material-icons@{version}", "--silent",
                        "--pack-destination", work], check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tgz = os.path.join(work, f"material-icons-{version}.tgz")
        with tarfile.open(tgz) as tar:
            data = tar.extractfile("package/iconfont/material-icons-round.woff2").read()
        font = TTFont(io.BytesIO(data))
        font.flavor = None
        return font
    except Exception as err:  # offline or a changed package layout
        print(f"icon fetch failed ({err}); using the filled set", file=sys.stderr)
        return None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--manrope", required=True)
    p.add_argument("--sora", required=True)
    p.add_argument("--icons-fallback", required=True)
    p.add_argument("--icons-version", required=True)
    p.add_argument("--styles", required=True, help="comma list of style names")
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    styles = a.styles.split(",")
    for style in styles:
        m = os.path.join(a.manrope, f"Manrope-{style}.ttf")
        copy_face(m, a.out, "Manrope", style, "ttf")
        s = os.path.join(a.sora, f"Sora-{style}.otf")
        if not os.path.exists(s):  # Sora has no Medium: nearest lighter face
            s = os.path.join(a.sora, "Sora-Regular.otf")
        copy_face(s, a.out, "Sora", style, "otf")

    with tempfile.TemporaryDirectory() as work:
        icons = fetch_icons(a.icons_version, work)
    if icons is None:
        icons = TTFont(a.icons_fallback)
    icons.save(os.path.join(a.out, "icons.ttf"))


if __name__ == "__main__":
    main()
