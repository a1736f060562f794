#!/usr/bin/env python3
"""Writes the example Advanced Output presets in examples/presets/.

The files are laid out as the host (Arena 7) saves a preset: an XmlState root named like the file,
versionInfo, ScreenSetup with the composition size, screens with their Params, Output and guides,
slice-like layers (Slice, Polygon, Mask) with Common/Input/Output Params, InputRect, OutputRect and
for polygons InputContour and OutputContour, an OutputDevice per screen and SoftEdging. One TAB per
level, LF line ends, a blank last line, UTF-8 without a byte-order mark.

Coordinates are composition pixels, y down, origin top-left, rounded to 1/256 px so that every
value written here is exactly a 32-bit float and the tests can compare points exactly.

Run it again after changing a set-up here; the files are checked in.
    python3 scripts/make-example-presets.py [OUT_DIR]
"""
import math
import os
import sys

COMP_W, COMP_H = 1920, 1080
STEP = 256.0  # coordinates are multiples of 1/STEP px
FIRST_ID = 1765900800000  # uniqueId values are millisecond stamps, like the host's


def num(v):
    """A coordinate as the host writes it: shortest exact decimal, '.' as the point."""
    v = round(v * STEP) / STEP
    if v == int(v):
        return str(int(v))
    return ("%.8f" % v).rstrip("0")


def esc(text):
    """Attribute text: the host writes UTF-8 as it is and escapes only what XML needs."""
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


class Writer:
    def __init__(self):
        self.lines = []
        self.depth = 0
        self.next_id = FIRST_ID

    def uid(self):
        self.next_id += 137
        return str(self.next_id)

    def line(self, text):
        self.lines.append("\t" * self.depth + text)

    def open(self, text):
        self.line("<" + text + ">")
        self.depth += 1

    def close(self, name):
        self.depth -= 1
        self.line("</" + name + ">")

    def empty(self, text):
        self.line("<" + text + "/>")

    def param_range(self, name, default, value, lo, hi):
        self.open('ParamRange name="%s" T="DOUBLE" default="%s" value="%s"' % (name, default, value))
        self.empty('PhaseSourceStatic name="PhaseSourceStatic" phase="%s"' % num((value - lo) / (hi - lo)))
        self.empty('BehaviourDouble name="BehaviourDouble"')
        for r in ("defaultRange", "minMax", "startStop"):
            self.empty('ValueRange name="%s" min="%s" max="%s"' % (r, lo, hi))
        self.close("ParamRange")

    def vertices(self, points):
        for x, y in points:
            self.empty('v x="%s" y="%s"' % (num(x), num(y)))

    def rect(self, tag, points, orientation=0.0):
        self.open('%s orientation="%s"' % (tag, repr(orientation) if orientation else "0"))
        self.vertices(points)
        self.close(tag)


def bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return [(min(xs), min(ys)), (max(xs), min(ys)), (max(xs), max(ys)), (min(xs), max(ys))]


def to_output(points, scale=(2.0 / 3.0)):
    """The output (screen) side of a layer; the effect never reads it, the host always writes it."""
    return [(x * scale, y * scale) for x, y in points]


def rotated_rect(cx, cy, w, h, angle):
    """Corners of a w x h rectangle turned by angle (radians) about its centre, starting at the
    turned top-left corner and going on as the host lists them."""
    c, s = math.cos(angle), math.sin(angle)
    out = []
    for dx, dy in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)):
        out.append((cx + dx * c - dy * s, cy + dx * s + dy * c))
    return out


def star(cx, cy, outer, inner, tips):
    pts = []
    for i in range(2 * tips):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / tips
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# A layer: kind (Slice, Polygon, Mask), name, enabled, points (composition px; for a Mask its
# outline in output px), orientation of its InputRect (radians), and for polygons whether the
# saved contour repeats its first point at the end.
# raw_name is written as it stands, for names saved with character references.
def layer(kind, name, points, enabled=True, orientation=0.0, repeat_first=False, raw_name=None):
    return dict(kind=kind, name=name, points=points, enabled=enabled, orientation=orientation,
                repeat_first=repeat_first, raw_name=raw_name)


def rect_points(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def write_layer(w, L):
    kind = L["kind"]
    attrs = 'uniqueId="%s"' % w.uid()
    if kind == "Polygon":
        attrs += ' IsVirgin="0"'
    w.open(kind + " " + attrs)
    w.open('Params name="Common"')
    w.empty('Param name="Name" T="STRING" default="Layer" value="%s"' % (L["raw_name"] or esc(L["name"])))
    w.empty('Param name="Enabled" T="BOOL" default="1" value="%d"' % (1 if L["enabled"] else 0))
    w.close("Params")
    w.open('Params name="Input"')
    w.empty('ParamChoice name="Input Source" default="0:1" value="0:1" storeChoices="0"')
    w.empty('Param name="Input Opacity" T="BOOL" default="1" value="1"')
    w.empty('Param name="Input Bypass/Solo" T="BOOL" default="1" value="1"')
    w.close("Params")
    w.open('Params name="Output"')
    w.empty('Param name="Flip" T="UINT8" default="0" value="0"')
    for p in ("Brightness", "Contrast", "Red", "Green", "Blue"):
        w.param_range(p, 0, 0, -1, 1)
    if kind == "Mask":
        w.empty('Param name="Invert" T="BOOL" default="1" value="0"')
    else:
        w.empty('Param name="Is Key" T="BOOL" default="0" value="0"')
        w.empty('Param name="Black BG" T="BOOL" default="0" value="0"')
    w.close("Params")
    pts = L["points"]
    if kind == "Mask":
        # A mask's input rectangle is the unit square; its shape lives in output pixels.
        w.rect("InputRect", rect_points(-0.5, -0.5, 0.5, 0.5))
        w.rect("OutputRect", bbox(pts))
        w.open("ShapeObject")
        w.open('Params name="Shape"')
        w.empty('ParamChoice name="Point Mode" default="PM_LINEAR" value="PM_LINEAR" storeChoices="0"')
        w.close("Params")
        w.rect("Rect", bbox(pts))
        w.open("Shape")
        w.open('Contour closed="1"')
        w.open("points")
        w.vertices(pts)
        w.close("points")
        w.line("<segments>%s</segments>" % ("L" * len(pts)))
        w.close("Contour")
        w.close("Shape")
        w.close("ShapeObject")
    elif kind == "Polygon":
        w.rect("InputRect", bbox(pts))
        w.rect("OutputRect", bbox(to_output(pts)))
        saved = pts + [pts[0]] if L["repeat_first"] else pts
        for tag, ps in (("InputContour", saved), ("OutputContour", to_output(saved))):
            w.open('%s closed="1"' % tag)
            w.open("points")
            w.vertices(ps)
            w.close("points")
            w.line("<segments>%s</segments>" % ("L" * len(ps)))
            w.close(tag)
    else:
        w.rect("InputRect", pts, L["orientation"])
        w.rect("OutputRect", to_output(pts), L["orientation"])
        w.open("Warper")
        w.open('Params name="Warper"')
        w.empty('ParamChoice name="Point Mode" default="PM_LINEAR" value="PM_LINEAR" storeChoices="0"')
        w.empty('Param name="Flip" T="UINT8" default="0" value="0"')
        w.close("Params")
        w.open("Homography")
        for tag in ("src", "dst"):
            w.open(tag)
            w.vertices(to_output(bbox(pts)))
            w.close(tag)
        w.close("Homography")
        w.close("Warper")
    w.close(kind)


def write_screen(w, name, layers, enabled=True, output=(1280, 720)):
    w.open('Screen name="%s" uniqueId="%s"' % (esc(name), w.uid()))
    w.open('Params name="Params"')
    w.empty('Param name="Name" T="STRING" default="" value="%s"' % esc(name))
    w.empty('Param name="Enabled" T="BOOL" default="1" value="%d"' % (1 if enabled else 0))
    w.empty('Param name="Hidden" T="BOOL" default="0" value="0"')
    w.close("Params")
    w.open('Params name="Output"')
    w.param_range("Opacity", 1, 1, 0, 1)
    for p in ("Brightness", "Contrast", "Red", "Green", "Blue"):
        w.param_range(p, 0, 0, -1, 1)
    w.close("Params")
    w.open("guides")
    for t in (0, 1):
        w.open('ScreenGuide name="ScreenGuide" type="%d"' % t)
        w.open('Params name="Params"')
        w.param_range("Opacity", 0.25, 0.25, 0, 1)
        w.empty('ParamPixels name="Image"')
        w.close("Params")
        w.close("ScreenGuide")
    w.close("guides")
    w.open("layers")
    for L in layers:
        write_layer(w, L)
    w.close("layers")
    w.open("OutputDevice")
    w.open('OutputDeviceVirtual name="%s" deviceId="Virtual %s" idHash="%d" width="%d" height="%d"'
           % (esc(name), esc(name), 10000000000000000000 + int(w.uid()), output[0], output[1]))
    w.open('Params name="Params"')
    w.param_range("Delay", 0, 0, 0, 1)
    w.close("Params")
    w.close("OutputDeviceVirtual")
    w.close("OutputDevice")
    w.close("Screen")


def write_preset(path, title, screens):
    w = Writer()
    w.line('<?xml version="1.0" encoding="utf-8"?>')
    w.open('XmlState name="%s"' % esc(title))
    w.empty('versionInfo name="Resolume Arena" majorVersion="7" minorVersion="22" microVersion="9" revision="52064"')
    w.open('ScreenSetup name="ScreenSetup"')
    w.empty('Params name="ScreenSetupParams"')
    w.empty('CurrentCompositionTextureSize width="%d" height="%d"' % (COMP_W, COMP_H))
    w.open("screens")
    for s in screens:
        write_screen(w, **s)
    w.close("screens")
    w.open("SoftEdging")
    w.open('Params name="Soft Edge"')
    for p, v in (("Gamma Red", 2), ("Gamma Green", 2), ("Gamma Blue", 2), ("Gamma", 1), ("Luminance", 0.5), ("Power", 2)):
        w.param_range(p, v, v, 0, 4)
    w.close("Params")
    w.close("SoftEdging")
    w.close("ScreenSetup")
    w.close("XmlState")
    text = "\n".join(w.lines) + "\n\n"
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def four_screen_stage():
    """A stage: a backdrop between two angled wings, side screens, a star on the floor of a
    disabled screen and a truss; a mask over the backdrop that the effect leaves out."""
    main = [
        layer("Slice", "Backdrop", rect_points(480, 60, 1440, 600)),
        layer("Polygon", "Left Wing", [(60, 120), (420, 60), (420, 660), (60, 560)]),
        layer("Polygon", "Right Wing", [(1500, 60), (1860, 120), (1860, 560), (1500, 660)]),
        layer("Mask", "Mask 1", [(700, 200), (1220, 200), (1220, 460), (700, 460)]),
    ]
    sides = [
        layer("Slice", "Side L", rect_points(40, 700, 400, 1040)),
        layer("Slice", "Side R", rect_points(1520, 700, 1880, 1040)),
    ]
    floor = [layer("Polygon", "Floor Star", star(960, 860, 190, 80, 5), repeat_first=True)]
    truss = [
        layer("Slice", "Truss Top", rect_points(480, 630, 1440, 662)),
        layer("Slice", "Truss Spare", rect_points(480, 1040, 1440, 1072), enabled=False),
    ]
    return [
        dict(name="Main Stage", layers=main, output=(1920, 1080)),
        dict(name="Side Screens", layers=sides),
        dict(name="Floor", layers=floor, enabled=False),
        dict(name="Truss", layers=truss),
    ]


FACADE_COLS, FACADE_ROWS = 6, 4
FACADE_X0, FACADE_Y0, WINDOW_W, WINDOW_H = 360, 200, 200, 160
FACADE_MISSING = {(1, 1), (2, 4)}  # bricked-up windows: holes when the borders are joined


def building_facade():
    """Windows that touch their neighbours, with two missing inside the block (two holes once
    joined) and a door that meets the bottom row along part of a window's edge."""
    layers = []
    for r in range(FACADE_ROWS):
        for c in range(FACADE_COLS):
            if (r, c) in FACADE_MISSING:
                continue
            x, y = FACADE_X0 + c * WINDOW_W, FACADE_Y0 + r * WINDOW_H
            layers.append(layer("Slice", "Window %d-%d" % (r + 1, c + 1), rect_points(x, y, x + WINDOW_W, y + WINDOW_H)))
    bottom = FACADE_Y0 + FACADE_ROWS * WINDOW_H
    layers.append(layer("Polygon", "Door", [(860, bottom), (1060, bottom), (1060, 1060), (860, 1060)]))
    return [dict(name="Facade", layers=layers, output=(1920, 1080))]


def led_wall():
    """Sixteen LED strips 6 px high across the wall, and four pillars 8 px wide on a second screen."""
    strips = [layer("Slice", "Strip %02d" % (i + 1), rect_points(160, 120 + i * 56, 1760, 126 + i * 56)) for i in range(16)]
    pillars = [
        layer("Slice", name, rect_points(x, 80, x + 8, 1000))
        for name, x in (("Pillar L1", 60), ("Pillar L2", 100), ("Pillar R1", 1812), ("Pillar R2", 1852))
    ]
    return [dict(name="LED Wall", layers=strips), dict(name="Pillars", layers=pillars)]


def rotated_set():
    """Turned slices as the host saves them (corners in turned order), with names that need
    entities or are not ASCII, and one slice saved without a name."""
    a = [
        layer("Slice", "Bühne Süd", rotated_rect(420, 300, 360, 160, math.radians(30)), orientation=math.radians(30)),
        layer("Slice", "Rock & Roll", rotated_rect(1000, 300, 300, 120, -math.pi / 4), orientation=-math.pi / 4),
        layer("Slice", "<Main> \u263a", rotated_rect(1560, 360, 400, 120, math.pi / 2), orientation=math.pi / 2,
              raw_name="&lt;Main&gt; &#x263A;"),
        layer("Slice", "", rotated_rect(700, 760, 240, 240, math.radians(15)), orientation=math.radians(15)),
        layer("Polygon", "舞台 左", [(1120 + 150 * math.cos(math.radians(60 * i + 20)), 780 + 150 * math.sin(math.radians(60 * i + 20))) for i in range(6)]),
    ]
    b = [layer("Slice", "Écran é 2", rotated_rect(960, 960, 600, 80, math.pi), orientation=math.pi,
               raw_name="\u00c9cran &#233; 2")]
    return [dict(name="Bühne", layers=a), dict(name="Écran 2", layers=b)]


def ellipse(cx, cy, rx, ry, points):
    """A round shape as a polygon, the way a circle is drawn with many points: the same angle
    between points, so an ellipse's sides are longer across its flat parts than at its ends."""
    return [(cx + rx * math.cos(2 * math.pi * i / points), cy + ry * math.sin(2 * math.pi * i / points))
            for i in range(points)]


def round_screens():
    """Round polygon slices of many short sides: a circle of 72 points and an ellipse of 64."""
    layers = [
        layer("Polygon", "Moon", ellipse(500, 540, 300, 300, 72)),
        layer("Polygon", "Portal", ellipse(1360, 540, 460, 300, 64)),
    ]
    return [dict(name="Dome", layers=layers, output=(1920, 1080))]


PRESETS = [
    ("four-screen-stage", four_screen_stage),
    ("building-facade", building_facade),
    ("led-wall-strips", led_wall),
    ("rotated-set", rotated_set),
    ("round-screens", round_screens),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "examples", "presets")
    os.makedirs(out_dir, exist_ok=True)
    for file, make in PRESETS:
        # The host names a preset's root after its file.
        write_preset(os.path.join(out_dir, file + ".xml"), file, make())
        print(os.path.join(out_dir, file + ".xml"))


if __name__ == "__main__":
    main()
