#!/usr/bin/env python3
"""Writes the Vantrel Arvenza picture set as plain, hand-tuned SVG text files.

Every shape below is drawn from simple primitives (rectangles, circles,
elliptical arcs, straight paths).  Run it from anywhere:

    python3 console/res/make_pictures.py

The generated SVG files are committed, so the build never needs Python.
Only SVG Tiny friendly features are used (no filters, masks, clip paths
or CSS), so the Qt SVG renderer draws them exactly like other renderers.
"""
import os

ROOT = os.path.dirname(os.path.abspath(__file__))

FONT = "DejaVu Sans, Liberation Sans, Arial, sans-serif"

# ---------------------------------------------------------------- palette
C = dict(
    ink="#2b3744",
    white="#ffffff",
    # hardware: slate / steel
    s_body="#c9d2db", s_light="#e3e8ee", s_mid="#8e9bab", s_dark="#55636f",
    s_ink="#35424f",
    # arrays: blue
    b_body="#2f6fc4", b_light="#5b95e0", b_top="#a9cbf4", b_dark="#1a4480",
    b_band="#8fbaf0",
    # disabled: grey
    g_body="#a3a9b0", g_light="#c7ccd1", g_top="#e2e5e8", g_dark="#6b727a",
    g_band="#d5d9dd",
    # status
    green="#2ea44f", green_dark="#1a6b31",
    amber="#f4a51c", amber_dark="#945c00",
    red="#d9363e", red_dark="#8c1c22",
    # boards
    pcb="#3d6377", pcb_dark="#21394a", gold="#d7b04c", gold_dark="#8a6a1c",
    chip="#26313b",
    lock="#44515e", lock_dark="#1f2932",
)

# colour schemes for array members (cylinders)
BLUE = dict(body=C["b_body"], light=C["b_light"], top=C["b_top"],
            ink=C["b_dark"], band=C["b_band"], gid="cylB")
GREY = dict(body=C["g_body"], light=C["g_light"], top=C["g_top"],
            ink=C["g_dark"], band=C["g_band"], gid="cylG")
# colour schemes for physical disks (top view drive)
SLATE = dict(body=C["s_body"], light=C["s_light"], mid=C["s_mid"],
             dark=C["s_dark"], ink=C["s_ink"], platter="#f1f4f7",
             ring="#a3afbc")
DGREY = dict(body="#c4c7ca", light="#e0e2e4", mid="#9ea3a8",
             dark="#7a8087", ink="#676d74", platter="#eceef0",
             ring="#b7bcc1")


def f(v):
    """Compact number formatting."""
    s = ("%.2f" % v).rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


class Svg:
    def __init__(self, w, h, title, shown=None):
        # shown: the size drawn on screen when it differs from the viewBox.
        self.w, self.h, self.title = w, h, title
        self.shown = shown or (w, h)
        self.defs = {}
        self.body = []

    def grad(self, gid, text):
        self.defs[gid] = text

    def add(self, *parts):
        self.body.extend(parts)

    def text(self):
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" '
               'width="%s" height="%s" viewBox="0 0 %s %s">'
               % (self.shown[0], self.shown[1], self.w, self.h),
               '  <title>%s</title>' % self.title]
        if self.defs:
            out.append('  <defs>')
            for k in sorted(self.defs):
                out.append('    ' + self.defs[k])
            out.append('  </defs>')
        for p in self.body:
            for line in p.strip("\n").split("\n"):
                out.append('  ' + line)
        out.append('</svg>')
        return "\n".join(out) + "\n"

    def save(self, rel):
        path = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as fh:
            fh.write(self.text())


# ------------------------------------------------------------ primitives
def cyl_grad(svg, sc):
    svg.grad(sc["gid"],
             '<linearGradient id="%s" x1="0" y1="0" x2="1" y2="0">'
             '<stop offset="0" stop-color="%s"/>'
             '<stop offset="0.38" stop-color="%s"/>'
             '<stop offset="1" stop-color="%s"/></linearGradient>'
             % (sc["gid"], sc["body"], sc["light"], sc["body"]))


def cylinder(svg, x, y, w, h, sc, bands=(), led=None, sw=1.0, ry=None):
    """A storage cylinder (array member).  bands: list of (y1, y2)."""
    cyl_grad(svg, sc)
    rx = w / 2.0
    ry = ry or max(1.6, w * 0.2)
    cx = x + rx
    parts = []
    body = ("M%s,%s V%s A%s,%s 0 0 0 %s,%s V%s A%s,%s 0 0 0 %s,%s Z"
            % (f(x), f(y + ry), f(y + h - ry), f(rx), f(ry), f(x + w),
               f(y + h - ry), f(y + ry), f(rx), f(ry), f(x), f(y + ry)))
    parts.append('<path d="%s" fill="url(#%s)" stroke="%s" stroke-width="%s" '
                 'stroke-linejoin="round"/>' % (body, sc["gid"], sc["ink"], f(sw)))
    for (y1, y2) in bands:
        d = ("M%s,%s A%s,%s 0 0 0 %s,%s V%s A%s,%s 0 0 1 %s,%s Z"
             % (f(x + sw / 2), f(y1), f(rx - sw / 2), f(ry), f(x + w - sw / 2),
                f(y1), f(y2), f(rx - sw / 2), f(ry), f(x + sw / 2), f(y2)))
        parts.append('<path d="%s" fill="%s" opacity="0.9"/>' % (d, sc["band"]))
        # thin separating rim under each band
        d2 = ("M%s,%s A%s,%s 0 0 0 %s,%s" % (f(x + sw / 2), f(y2), f(rx - sw / 2),
                                             f(ry), f(x + w - sw / 2), f(y2)))
        parts.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" '
                     'opacity="0.7"/>' % (d2, sc["ink"], f(sw * 0.6)))
    parts.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" '
                 'stroke="%s" stroke-width="%s"/>'
                 % (f(cx), f(y + ry), f(rx), f(ry), sc["top"], sc["ink"], f(sw)))
    if led:
        col = {"ok": C["green"], "warn": C["amber"], "off": C["g_dark"]}[led]
        parts.append('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" '
                     'stroke-width="%s"/>' % (f(x + w * 0.27), f(y + 2 * ry + max(1.6, w * 0.16)),
                                              f(max(1.0, w * 0.1)), col, C["white"],
                                              f(sw * 0.5)))
    svg.add(*parts)


def hdd(svg, x, y, w, h, sc, led="ok", sw=1.0):
    """A hard disk drive seen from the top: case, platter, head arm."""
    p = []
    p.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" '
             'stroke="%s" stroke-width="%s"/>'
             % (f(x + sw / 2), f(y + sw / 2), f(w - sw), f(h - sw), f(w * 0.11),
                sc["body"], sc["ink"], f(sw)))
    # light inner bevel
    p.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" '
             'stroke="%s" stroke-width="%s"/>'
             % (f(x + sw * 1.5), f(y + sw * 1.5), f(w - sw * 3), f(h - sw * 3),
                f(w * 0.07), sc["light"], f(sw * 0.8)))
    cx = x + w / 2.0
    cy = y + h * 0.40
    r = w * 0.36
    p.append('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
             % (f(cx), f(cy), f(r), sc["platter"], sc["mid"], f(sw)))
    p.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
             % (f(cx), f(cy), f(r * 0.62), sc["ring"], f(sw * 0.6)))
    p.append('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
             % (f(cx), f(cy), f(r * 0.24), sc["mid"], sc["dark"], f(sw * 0.7)))
    px, py = x + w * 0.78, y + h * 0.84
    ax, ay = cx + r * 0.30, cy + r * 0.55
    p.append('<path d="M%s,%s L%s,%s" stroke="%s" stroke-width="%s" '
             'stroke-linecap="round"/>' % (f(px), f(py), f(ax), f(ay), sc["dark"],
                                           f(sw * 2.0)))
    p.append('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
             % (f(px), f(py), f(w * 0.09), sc["mid"], sc["dark"], f(sw * 0.7)))
    if led:
        col = {"ok": C["green"], "warn": C["amber"], "off": C["red"]}[led]
        p.append('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
                 % (f(x + w * 0.2), f(y + h * 0.86), f(w * 0.07), col, sc["ink"],
                    f(sw * 0.5)))
    svg.add(*p)


# ---------------------------------------------------------------- badges
def badge_warn(svg, cx=25.5, cy=25.5, s=1.0):
    """Amber warning triangle with exclamation mark."""
    t = ("M%s,%s L%s,%s L%s,%s Z" % (f(cx), f(cy - 6.2 * s), f(cx + 6.3 * s),
                                    f(cy + 5.2 * s), f(cx - 6.3 * s), f(cy + 5.2 * s)))
    svg.add('<path d="%s" fill="%s" stroke="%s" stroke-width="%s" '
            'stroke-linejoin="round"/>' % (t, C["white"], C["white"], f(3.0 * s)),
            '<path d="%s" fill="%s" stroke="%s" stroke-width="%s" '
            'stroke-linejoin="round"/>' % (t, C["amber"], C["amber_dark"], f(1.0 * s)),
            '<path d="M%s,%s V%s" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
            % (f(cx), f(cy - 2.6 * s), f(cy + 1.0 * s), C["ink"], f(1.7 * s)),
            '<circle cx="%s" cy="%s" r="%s" fill="%s"/>'
            % (f(cx), f(cy + 3.3 * s), f(0.95 * s), C["ink"]))


def badge_off(svg, cx=25.5, cy=25.5, s=1.0):
    """Red disc with white cross: disabled."""
    d = 2.6 * s
    svg.add('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(5.8 * s), C["red"], C["white"], f(1.4 * s)),
            '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(5.0 * s), C["red_dark"], f(0.6 * s)),
            '<path d="M%s,%s L%s,%s M%s,%s L%s,%s" stroke="%s" stroke-width="%s" '
            'stroke-linecap="round"/>' % (f(cx - d), f(cy - d), f(cx + d), f(cy + d),
                                          f(cx + d), f(cy - d), f(cx - d), f(cy + d),
                                          C["white"], f(1.8 * s)))


def badge_lock(svg, cx=25.5, cy=25.5, s=1.0):
    """Small padlock: dark body, steel shackle, keyhole."""
    sh = ("M%s,%s V%s A%s,%s 0 0 1 %s,%s V%s"
          % (f(cx - 2.9 * s), f(cy - 0.5 * s), f(cy - 2.8 * s), f(2.9 * s), f(2.9 * s),
             f(cx + 2.9 * s), f(cy - 2.8 * s), f(cy - 0.5 * s)))
    bx, by, bw, bh = cx - 5.0 * s, cy - 1.2 * s, 10.0 * s, 7.6 * s
    svg.add('<path d="%s" fill="none" stroke="%s" stroke-width="%s"/>'
            % (sh, C["white"], f(4.4 * s)),
            '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>'
            % (f(bx - 1.3 * s), f(by - 1.3 * s), f(bw + 2.6 * s), f(bh + 2.6 * s),
               f(2.4 * s), C["white"]),
            '<path d="%s" fill="none" stroke="%s" stroke-width="%s"/>'
            % (sh, C["s_mid"], f(1.8 * s)),
            '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" '
            'stroke="%s" stroke-width="%s"/>'
            % (f(bx), f(by), f(bw), f(bh), f(1.4 * s), C["lock"], C["lock_dark"],
               f(0.9 * s)),
            '<circle cx="%s" cy="%s" r="%s" fill="%s"/>'
            % (f(cx), f(by + bh * 0.42), f(1.15 * s), C["white"]),
            '<path d="M%s,%s V%s" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
            % (f(cx), f(by + bh * 0.45), f(by + bh * 0.78), C["white"], f(1.0 * s)))


def badge_spare(svg, cx=6.5, cy=25.5, s=1.0):
    """Green disc with a white letter S: a spare disk is attached."""
    svg.add('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(5.8 * s), C["green"], C["white"], f(1.4 * s)),
            '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(5.0 * s), C["green_dark"], f(0.6 * s)))
    k = s
    d = ("M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s"
         % (f(cx + 2.1 * k), f(cy - 2.3 * k),
            f(cx + 1.2 * k), f(cy - 3.5 * k), f(cx - 2.6 * k), f(cy - 3.1 * k),
            f(cx - 2.2 * k), f(cy - 1.1 * k),
            f(cx - 1.8 * k), f(cy + 0.5 * k), f(cx + 2.4 * k), f(cy - 0.4 * k),
            f(cx + 2.3 * k), f(cy + 1.6 * k),
            f(cx + 2.2 * k), f(cy + 3.6 * k), f(cx - 1.6 * k), f(cy + 3.4 * k),
            f(cx - 2.3 * k), f(cy + 2.2 * k)))
    svg.add('<path d="%s" fill="none" stroke="%s" stroke-width="%s" '
            'stroke-linecap="round"/>' % (d, C["white"], f(1.6 * s)))


def badge_plus(svg, cx, cy, s=1.0, col=None, dark=None):
    col = col or C["green"]
    dark = dark or C["green_dark"]
    a = 2.9 * s
    svg.add('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(5.2 * s), col, C["white"], f(1.3 * s)),
            '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(4.5 * s), dark, f(0.5 * s)),
            '<path d="M%s,%s H%s M%s,%s V%s" stroke="%s" stroke-width="%s" '
            'stroke-linecap="round"/>' % (f(cx - a), f(cy), f(cx + a), f(cx), f(cy - a),
                                          f(cy + a), C["white"], f(1.8 * s)))


def badge_minus(svg, cx, cy, s=1.0):
    a = 2.9 * s
    svg.add('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(5.2 * s), C["red"], C["white"], f(1.3 * s)),
            '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(4.5 * s), C["red_dark"], f(0.5 * s)),
            '<path d="M%s,%s H%s" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
            % (f(cx - a), f(cy), f(cx + a), C["white"], f(1.8 * s)))


def badge_check(svg, cx, cy, s=1.0):
    svg.add('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(5.2 * s), C["green"], C["white"], f(1.3 * s)),
            '<path d="M%s,%s L%s,%s L%s,%s" fill="none" stroke="%s" stroke-width="%s" '
            'stroke-linecap="round" stroke-linejoin="round"/>'
            % (f(cx - 2.6 * s), f(cy + 0.1 * s), f(cx - 0.7 * s), f(cy + 2.0 * s),
               f(cx + 2.7 * s), f(cy - 1.9 * s), C["white"], f(1.7 * s)))


def mirror_mark(svg, cx, cy, vertical=False, s=1.0, sc=BLUE):
    """White disc with a double headed arrow: the two halves mirror each other."""
    svg.add('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
            % (f(cx), f(cy), f(4.6 * s), C["white"], sc["ink"], f(1.0 * s)))
    a, h = 2.9 * s, 1.5 * s
    if not vertical:
        d = ("M%s,%s H%s M%s,%s L%s,%s L%s,%s M%s,%s L%s,%s L%s,%s"
             % (f(cx - a), f(cy), f(cx + a),
                f(cx - a + h), f(cy - h), f(cx - a), f(cy), f(cx - a + h), f(cy + h),
                f(cx + a - h), f(cy - h), f(cx + a), f(cy), f(cx + a - h), f(cy + h)))
    else:
        d = ("M%s,%s V%s M%s,%s L%s,%s L%s,%s M%s,%s L%s,%s L%s,%s"
             % (f(cx), f(cy - a), f(cy + a),
                f(cx - h), f(cy - a + h), f(cx), f(cy - a), f(cx + h), f(cy - a + h),
                f(cx - h), f(cy + a - h), f(cx), f(cy + a), f(cx + h), f(cy + a - h)))
    svg.add('<path d="%s" fill="none" stroke="%s" stroke-width="%s" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (d, sc["ink"], f(1.3 * s)))


# ------------------------------------------------------ array compositions
def leds_for(state, n):
    if state == "ok":
        return ["ok"] * n
    if state == "warn":
        return ["ok"] * (n - 1) + ["warn"]
    return [None] * n


def draw_raid1(svg, sc, state="ok"):
    l = leds_for(state, 2)
    cylinder(svg, 2.5, 3, 11, 25, sc, led=l[0])
    cylinder(svg, 18.5, 3, 11, 25, sc, led=l[1])
    mirror_mark(svg, 16, 15.5, sc=sc)


def draw_raid0(svg, sc, state="ok"):
    l = leds_for(state, 2)
    bands = [(10.5, 14), (17.5, 21)]
    for i, x in enumerate((2.5, 18.5)):
        cylinder(svg, x, 3, 11, 25, sc, bands=bands, led=l[i])
    # the stripes continue across the gap: one striped volume
    for (y1, y2) in bands:
        svg.add('<rect x="13.5" y="%s" width="5" height="%s" fill="%s" stroke="%s" '
                'stroke-width="0.8"/>' % (f(y1 + 1.6), f(y2 - y1), sc["band"], sc["ink"]))


def draw_raid01(svg, sc, state="ok"):
    l = leds_for(state, 4)
    k = 0
    for y in (2, 17.5):
        for x in (2.5, 18.5):
            cylinder(svg, x, y, 11, 12.5, sc, bands=[(y + 6.4, y + 8.6)], led=None)
            k += 1
        svg.add('<rect x="13.5" y="%s" width="5" height="2.2" fill="%s" stroke="%s" '
                'stroke-width="0.8"/>' % (f(y + 8.0), sc["band"], sc["ink"]))
    if state == "warn":
        pass
    mirror_mark(svg, 16, 16, vertical=True, sc=sc)


def draw_jbod(svg, sc, state="ok"):
    l = leds_for(state, 3)
    # three volumes joined end to end, drawn bottom first
    layout = [(8.5, 19.5), (5.5, 11), (2.5, 2.5)]
    for i, (x, y) in enumerate(layout):
        cylinder(svg, x, y, 21, 10, sc, led=None, ry=3.2)
        if l[i]:
            col = {"ok": C["green"], "warn": C["amber"]}[l[i]]
            svg.add('<circle cx="%s" cy="%s" r="1.2" fill="%s" stroke="%s" '
                    'stroke-width="0.5"/>' % (f(x + 3.6), f(y + 7.4), col, C["white"]))


ARRAY = {"raid1": draw_raid1, "raid0": draw_raid0, "raid01": draw_raid01,
         "jbod": draw_jbod}


def array_icon(kind, title, state="ok", spare=False, lock=False):
    svg = Svg(32, 32, title)
    sc = GREY if state == "off" else BLUE
    ARRAY[kind](svg, sc, state)
    if spare:
        badge_spare(svg)
    if state == "warn":
        badge_warn(svg)
    elif state == "off":
        badge_off(svg)
    if lock:
        badge_lock(svg)
    return svg


def disk_icon(title, state="ok", spare=False):
    svg = Svg(32, 32, title)
    sc = DGREY if state == "off" else SLATE
    hdd(svg, 6, 2, 20, 28, sc, led={"ok": "ok", "warn": "warn", "off": None}[state])
    if spare:
        badge_spare(svg)
    if state == "warn":
        badge_warn(svg)
    elif state == "off":
        badge_off(svg)
    return svg


# ----------------------------------------------------------- hardware
def bracket(svg, x, y, h, sw=1.0):
    """Steel slot bracket of an adapter card (left edge)."""
    svg.add('<path d="M%s,%s H%s V%s H%s V%s H%s Z" fill="%s" stroke="%s" '
            'stroke-width="%s" stroke-linejoin="round"/>'
            % (f(x + .5), f(y + .5), f(x + 7.5), f(y + 3), f(x + 3.5), f(y + h - .5),
               f(x + .5), C["s_body"], C["s_ink"], f(sw)),
            '<path d="M%s,%s V%s" stroke="%s" stroke-width="0.8"/>'
            % (f(x + 2), f(y + 4), f(y + h - 2), C["s_light"]))


def header(svg, x, y, w, h, pins=True):
    """Black pin header / connector block."""
    svg.add('<rect x="%s" y="%s" width="%s" height="%s" rx="0.6" fill="%s" '
            'stroke="%s" stroke-width="0.8"/>' % (f(x), f(y), f(w), f(h), C["chip"],
                                                  "#11181f"))
    if pins:
        n = int((w - 1.5) // 1.6)
        xs = x + (w - (n - 1) * 1.6) / 2
        for i in range(n):
            svg.add('<rect x="%s" y="%s" width="0.7" height="%s" fill="%s"/>'
                    % (f(xs + i * 1.6 - .35), f(y + h / 2 - 0.7), "1.4", "#aab4be"))


def fingers(svg, x, y, w, h=3.0):
    svg.add('<rect x="%s" y="%s" width="%s" height="%s" fill="%s" stroke="%s" '
            'stroke-width="0.8"/>' % (f(x), f(y), f(w), f(h), C["pcb"], C["pcb_dark"]))
    n = int(w // 1.6)
    for i in range(n):
        svg.add('<rect x="%s" y="%s" width="0.9" height="%s" fill="%s"/>'
                % (f(x + 0.6 + i * 1.6), f(y + 0.4), f(h - 0.8), C["gold"]))


def chip(svg, x, y, w, h, label=True):
    for i in range(int((w - 2) // 1.6)):
        px = x + 1.4 + i * 1.6
        svg.add('<path d="M%s,%s V%s M%s,%s V%s" stroke="%s" stroke-width="0.7"/>'
                % (f(px), f(y - 1), f(y), f(px), f(y + h), f(y + h + 1), "#c9d1d9"))
    svg.add('<rect x="%s" y="%s" width="%s" height="%s" rx="0.8" fill="%s" '
            'stroke="#11181f" stroke-width="0.8"/>' % (f(x), f(y), f(w), f(h), C["chip"]))
    if label:
        svg.add('<circle cx="%s" cy="%s" r="0.8" fill="#5d6b78"/>' % (f(x + 1.8), f(y + 1.8)),
                '<rect x="%s" y="%s" width="%s" height="1.2" rx="0.4" fill="%s"/>'
                % (f(x + 2), f(y + h / 2), f(w - 4), C["b_light"]))


def led(svg, cx, cy, col=None, r=1.1):
    svg.add('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="0.5"/>'
            % (f(cx), f(cy), f(r), col or C["green"], C["white"]))


def pcb(svg, x, y, w, h, col=None):
    svg.add('<rect x="%s" y="%s" width="%s" height="%s" rx="1.2" fill="%s" '
            'stroke="%s" stroke-width="1"/>' % (f(x + .5), f(y + .5), f(w - 1), f(h - 1),
                                                col or C["pcb"], C["pcb_dark"]))
    # faint traces
    svg.add('<path d="M%s,%s H%s M%s,%s H%s" stroke="%s" stroke-width="0.6" '
            'opacity="0.55"/>' % (f(x + 3), f(y + h - 3), f(x + w - 4), f(x + 3),
                                  f(y + h - 4.6), f(x + w * 0.5), "#7fa3b6"))


def controller_icon(title):
    svg = Svg(32, 32, title)
    fingers(svg, 11, 24, 16)
    pcb(svg, 5, 7, 26, 18)
    bracket(svg, 1, 3, 26)
    header(svg, 8, 9, 9.5, 3.6)
    header(svg, 19.5, 9, 9.5, 3.6)
    chip(svg, 14, 15, 7, 6)
    led(svg, 9.5, 19.5)
    svg.add('<rect x="24" y="16" width="4" height="3" rx="0.5" fill="#b9c3cc" '
            'stroke="#11181f" stroke-width="0.6"/>')
    return svg


def small_card_icon(title):
    svg = Svg(32, 32, title)
    fingers(svg, 11, 23, 11)
    pcb(svg, 5, 10, 20, 14, col="#41697e")
    bracket(svg, 1, 6, 22)
    header(svg, 8, 12, 10, 3.6)
    chip(svg, 10, 17.2, 6, 4.3, label=False)
    led(svg, 20.5, 19.5)
    return svg


def board_icon(title):
    svg = Svg(32, 32, title)
    fingers(svg, 9, 25, 18)
    pcb(svg, 5, 5, 26, 21, col="#37566b")
    bracket(svg, 1, 2, 28)
    # heat sink with fins
    svg.add('<rect x="9.5" y="9.5" width="11" height="11" rx="1" fill="%s" stroke="%s" '
            'stroke-width="0.9"/>' % (C["s_body"], C["s_ink"]))
    for i in range(4):
        svg.add('<path d="M%s,10.6 V19.4" stroke="%s" stroke-width="1.1"/>'
                % (f(11.8 + i * 2.2), C["s_mid"]))
    # vertical ports on the far edge
    for y in (8, 14.5, 21):
        header(svg, 24.5, y - 0.5, 4.5, 4, pins=False)
        svg.add('<path d="M25.8,%s H27.8" stroke="#aab4be" stroke-width="1"/>' % f(y + 1.5))
    led(svg, 10, 23)
    led(svg, 13, 23, col=C["green"])
    return svg


def channel_icon(title, s=1.0):
    svg = Svg(32, 32, title)
    x0, x1 = 8, 24
    # ribbon
    svg.add('<rect x="%s" y="8" width="%s" height="17" fill="#dfe4e9" stroke="%s" '
            'stroke-width="0.9"/>' % (f(x0), f(x1 - x0), C["s_mid"]))
    for i in range(1, 10):
        x = x0 + i * (x1 - x0) / 10.0
        svg.add('<path d="M%s,8.5 V24.5" stroke="#b3bdc7" stroke-width="0.6"/>' % f(x))
    svg.add('<rect x="%s" y="8" width="1.6" height="17" fill="%s"/>' % (f(x0 + 0.4), "#c2525a"))
    # two connector blocks
    for y in (3, 22.5):
        svg.add('<rect x="5.5" y="%s" width="21" height="6.5" rx="1" fill="%s" '
                'stroke="#11181f" stroke-width="1"/>' % (f(y + .5), C["chip"]))
        svg.add('<rect x="14" y="%s" width="4" height="1.5" fill="#11181f"/>'
                % f(y + (0.1 if y < 10 else 5.4)))
        for r in (0, 1):
            for i in range(8):
                svg.add('<rect x="%s" y="%s" width="1" height="1" fill="#aab4be"/>'
                        % (f(8.1 + i * 2.1), f(y + 2.2 + r * 2)))
    return svg


def tape_icon(title):
    svg = Svg(32, 32, title)
    svg.add('<rect x="2.5" y="6.5" width="27" height="19" rx="2" fill="%s" stroke="%s"/>'
            % (C["s_body"], C["s_ink"]),
            '<rect x="4" y="8" width="24" height="3" rx="0.8" fill="%s"/>' % C["s_light"],
            '<rect x="7.5" y="12.5" width="17" height="8" rx="1.5" fill="#3a4652" '
            'stroke="%s" stroke-width="0.8"/>' % C["s_ink"])
    for cx in (11.5, 20.5):
        svg.add('<circle cx="%s" cy="16.5" r="3.1" fill="#6b5845" stroke="#2a2119" '
                'stroke-width="0.6"/>' % f(cx),
                '<circle cx="%s" cy="16.5" r="1.6" fill="%s" stroke="%s" '
                'stroke-width="0.6"/>' % (f(cx), C["s_light"], C["s_mid"]))
    svg.add('<path d="M5.5,25.5 L7,22.5 H25 L26.5,25.5" fill="%s" stroke="%s" '
            'stroke-width="0.8" stroke-linejoin="round"/>' % (C["s_mid"], C["s_ink"]),
            '<path d="M8,23.6 H24" stroke="#2a2119" stroke-width="0.9"/>')
    return svg


def cdrom_icon(title):
    svg = Svg(32, 32, title)
    svg.grad("disc", '<linearGradient id="disc" x1="0" y1="0" x2="1" y2="1">'
             '<stop offset="0" stop-color="#f4f7fa"/><stop offset="0.45" stop-color="#c9d9ec"/>'
             '<stop offset="0.6" stop-color="#eef3f8"/><stop offset="1" stop-color="#aebdcc"/>'
             '</linearGradient>')
    svg.add('<circle cx="16" cy="12.5" r="10.5" fill="url(#disc)" stroke="%s"/>' % C["s_mid"],
            '<circle cx="16" cy="12.5" r="6.5" fill="none" stroke="#ffffff" '
            'stroke-width="0.8" opacity="0.8"/>',
            '<circle cx="16" cy="12.5" r="3.2" fill="%s" stroke="%s" stroke-width="0.8"/>'
            % (C["s_light"], C["s_mid"]),
            '<circle cx="16" cy="12.5" r="1.3" fill="#ffffff" stroke="%s" '
            'stroke-width="0.6"/>' % C["s_mid"],
            '<rect x="2.5" y="18.5" width="27" height="10" rx="1.6" fill="%s" stroke="%s"/>'
            % (C["s_body"], C["s_ink"]),
            '<path d="M4.5,21.5 H27.5" stroke="%s" stroke-width="1"/>' % C["s_dark"],
            '<rect x="21" y="24" width="5" height="2" rx="0.6" fill="%s"/>' % C["s_mid"])
    led(svg, 7, 25)
    return svg


def blank_disk_icon(title):
    svg = Svg(32, 32, title)
    svg.add('<rect x="6.5" y="2.5" width="19" height="27" rx="2.2" fill="#f3f5f7" '
            'stroke="#97a2ad" stroke-dasharray="2.2,1.6"/>',
            '<circle cx="16" cy="13.2" r="7" fill="none" stroke="#b7c0c9" '
            'stroke-dasharray="2,1.6"/>',
            '<circle cx="16" cy="13.2" r="1.6" fill="#c7cfd6"/>')
    return svg


def generic_device_icon(title):
    svg = Svg(32, 32, title)
    svg.add('<rect x="2.5" y="9.5" width="27" height="14" rx="2" fill="#e6eaee" '
            'stroke="#8f9aa5"/>',
            '<rect x="5" y="12" width="16" height="9" rx="1" fill="#d3d9df"/>')
    for i in range(4):
        svg.add('<path d="M%s,13.5 V19.5" stroke="#b2bcc6" stroke-width="1"/>'
                % f(23.5 + i * 1.5))
    return svg


DEVICE = [
    ("blank", "Device image without legend entry"),
    ("disk", "Physical Disk"),
    ("spare", "Spare Disk"),
    ("raid1", "RAID 1"),
    ("raid0", "RAID 0"),
    ("smallcard", "Adapter card"),
    ("controller", "Controller"),
    ("board", "Adapter board"),
    ("channel", "ATA Channel"),
    ("disk", "Physical Disk"),
    ("jbod", "JBOD"),
    ("tape", "Tape drive"),
    ("cdrom", "CD-ROM drive"),
    ("raid1:warn", "Critical RAID 1"),
    ("raid1:warn:spare", "Critical RAID 1 with Spare"),
    ("jbod:off", "JBOD disabled"),
    ("raid0:off", "RAID 0 disabled"),
    ("disk:warn", "Disk neither normal nor disabled"),
    ("disk:off", "Disk disabled"),
    ("generic", "Device image without legend entry"),
    ("raid1:lock", "RAID 1 locked"),
    ("raid1:off", "RAID 1 disabled"),
    ("raid1:spare", "RAID 1 with Spare"),
    ("raid1:spare:lock", "Locked RAID 1 with Spare"),
    ("raid01", "RAID 0/1"),
    ("raid01:warn", "Critical RAID 0/1"),
    ("raid01:lock", "RAID 0/1 locked"),
    ("raid01:off", "RAID 0/1 disabled"),
    ("raid0:lock", "RAID 0 locked"),
    ("jbod:lock", "JBOD locked"),
]


def device_svg(code, title):
    parts = code.split(":")
    kind, flags = parts[0], parts[1:]
    state = "warn" if "warn" in flags else "off" if "off" in flags else "ok"
    if kind in ARRAY:
        return array_icon(kind, title, state, "spare" in flags, "lock" in flags)
    if kind == "disk":
        return disk_icon(title, state)
    if kind == "spare":
        return disk_icon(title, "ok", spare=True)
    return {"blank": blank_disk_icon, "generic": generic_device_icon,
            "smallcard": small_card_icon, "controller": controller_icon,
            "board": board_icon, "channel": channel_icon, "tape": tape_icon,
            "cdrom": cdrom_icon}[kind](title)


def write_devices():
    for i, (code, title) in enumerate(DEVICE):
        device_svg(code, title).save("icons/device/device_%02d.svg" % i)


# ------------------------------------------------------ panel kind icons
def wrap(svg_src, title, tint, edge, scale=0.8):
    """Re-uses a device glyph on a tinted rounded backdrop."""
    svg = Svg(32, 32, title)
    svg.defs.update(svg_src.defs)
    off = 16 - 16 * scale
    svg.add('<rect x="0.5" y="0.5" width="31" height="31" rx="6" fill="%s" '
            'stroke="%s"/>' % (tint, edge))
    svg.add('<g transform="translate(%s,%s) scale(%s)">' % (f(off), f(off), f(scale)))
    svg.body.extend(svg_src.body)
    svg.add('</g>')
    return svg


def array_kind_glyph():
    svg = Svg(32, 32, "")
    for x in (2.5, 12, 21.5):
        cylinder(svg, x, 4, 8, 22, BLUE, bands=[], led="ok")
    svg.add('<path d="M4,29.5 H28" stroke="%s" stroke-width="1.6" '
            'stroke-linecap="round"/>' % C["b_dark"],
            '<path d="M6.5,26.5 V29.5 M16,26.5 V29.5 M25.5,26.5 V29.5" stroke="%s" '
            'stroke-width="1.2"/>' % C["b_dark"])
    return svg


def write_panel_kinds():
    slate_tint, slate_edge = "#e9eef3", "#c3ccd6"
    wrap(disk_icon(""), "Disk", slate_tint, slate_edge, 0.82).save("icons/panel/kind_disk.svg")
    wrap(array_kind_glyph(), "Array", "#e1ecfa", "#a9c4e8", 0.82).save("icons/panel/kind_array.svg")
    wrap(controller_icon(""), "Controller", slate_tint, slate_edge, 0.84).save(
        "icons/panel/kind_controller.svg")
    wrap(channel_icon(""), "ATA Channel", slate_tint, slate_edge, 0.82).save(
        "icons/panel/kind_channel.svg")


# ------------------------------------------------------------- toolbar
def tb(title):
    return Svg(24, 24, title)


def tb_pair(svg, bands=()):
    for x in (1.5, 13.5):
        cylinder(svg, x, 2.5, 9, 18, BLUE, bands=bands, led=None)
    for (y1, y2) in bands:
        svg.add('<rect x="10.5" y="%s" width="3" height="%s" fill="%s" stroke="%s" '
                'stroke-width="0.7"/>' % (f(y1 + 1.2), f(y2 - y1), BLUE["band"], BLUE["ink"]))


def write_toolbar():
    d = "icons/toolbar/"
    s = tb("Create RAID 1")
    tb_pair(s)
    mirror_mark(s, 12, 11, s=0.72)
    badge_plus(s, 18.5, 18.5, 0.95)
    s.save(d + "create_raid1.svg")

    s = tb("Create RAID 0")
    tb_pair(s, bands=[(7.5, 10), (12.5, 15)])
    badge_plus(s, 18.5, 18.5, 0.95)
    s.save(d + "create_raid0.svg")

    s = tb("Create JBOD")
    for (x, y) in ((6.5, 14), (4, 8), (1.5, 2)):
        cylinder(s, x, y, 16, 7.5, BLUE, ry=2.4)
    badge_plus(s, 18.5, 18.5, 0.95)
    s.save(d + "create_jbod.svg")

    s = tb("Create RAID 0/1")
    for y in (1.5, 12.5):
        for x in (1.5, 13.5):
            cylinder(s, x, y, 9, 9.5, BLUE, bands=[(y + 4.6, y + 6.4)])
        s.add('<rect x="10.5" y="%s" width="3" height="1.8" fill="%s" stroke="%s" '
              'stroke-width="0.7"/>' % (f(y + 5.8), BLUE["band"], BLUE["ink"]))
    mirror_mark(s, 12, 11.5, vertical=True, s=0.7)
    badge_plus(s, 18.5, 18.5, 0.95)
    s.save(d + "create_raid01.svg")

    s = tb("Delete array")
    tb_pair(s)
    s.add('<path d="M14,14 L22,22 M22,14 L14,22" stroke="#ffffff" stroke-width="5.2" '
          'stroke-linecap="round"/>',
          '<path d="M14,14 L22,22 M22,14 L14,22" stroke="%s" stroke-width="2.8" '
          'stroke-linecap="round"/>' % C["red"])
    s.save(d + "delete_array.svg")

    s = tb("Event log")
    s.add('<rect x="3.5" y="1.5" width="17" height="21" rx="1.6" fill="#ffffff" '
          'stroke="%s"/>' % C["s_ink"],
          '<path d="M4,2 H20 V6 H4 Z" fill="%s"/>' % C["b_body"],
          '<path d="M3.5,6.5 H20.5" stroke="%s"/>' % C["b_dark"],
          '<rect x="3.5" y="1.5" width="17" height="21" rx="1.6" fill="none" '
          'stroke="%s"/>' % C["s_ink"])
    for i, col in enumerate((C["green"], C["amber"], C["red"], C["green"])):
        y = 9.5 + i * 3.5
        s.add('<circle cx="7" cy="%s" r="1.25" fill="%s"/>' % (f(y), col),
              '<path d="M9.5,%s H%s" stroke="%s" stroke-width="1.4" '
              'stroke-linecap="round"/>' % (f(y), f(17.5 - (i % 2) * 2.5), C["s_mid"]))
    s.save(d + "event_log.svg")

    import math
    s = tb("Rescan")
    hdd(s, 8, 6.5, 8, 11, SLATE, led=None, sw=0.8)
    r, cx, cy = 9.0, 12, 12
    for a0, a1 in ((200, 330), (20, 150)):
        x0, y0 = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
        x1, y1 = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
        s.add('<path d="M%s,%s A%s,%s 0 0 1 %s,%s" fill="none" stroke="%s" '
              'stroke-width="2.2" stroke-linecap="round"/>'
              % (f(x0), f(y0), f(r), f(r), f(x1), f(y1), C["b_body"]))
        # arrow head along the tangent at the end point
        t = math.radians(a1 + 90)
        n = math.radians(a1)
        tip = (x1 + 2.6 * math.cos(t), y1 + 2.6 * math.sin(t))
        b1 = (x1 + 2.6 * math.cos(n), y1 + 2.6 * math.sin(n))
        b2 = (x1 - 2.6 * math.cos(n), y1 - 2.6 * math.sin(n))
        s.add('<path d="M%s,%s L%s,%s L%s,%s Z" fill="%s" stroke="%s" stroke-width="0.6" '
              'stroke-linejoin="round"/>' % (f(tip[0]), f(tip[1]), f(b1[0]), f(b1[1]),
                                             f(b2[0]), f(b2[1]), C["b_body"], C["b_body"]))
    s.save(d + "rescan.svg")

    s = tb("Duplicate disk")
    hdd(s, 1, 1, 11, 15, DGREY, led=None, sw=0.8)
    hdd(s, 10, 8, 12, 15, SLATE, led="ok", sw=0.9)
    s.add('<path d="M13.5,4 H17.5 Q20.5,4 20.5,7 V7.5" fill="none" stroke="%s" '
          'stroke-width="1.8" stroke-linecap="round"/>' % C["b_body"],
          '<path d="M17.8,6.8 L20.5,10 L23.2,6.8 Z" fill="%s"/>' % C["b_body"])
    s.save(d + "duplicate.svg")

    s = tb("Verify")
    hdd(s, 3, 1, 14, 20, SLATE, led=None, sw=0.9)
    badge_check(s, 18.2, 18.2, 0.98)
    s.save(d + "verify.svg")

    s = tb("Abort")
    pts = []
    for i in range(8):
        a = math.radians(22.5 + 45 * i)
        pts.append("%s,%s" % (f(12 + 10.6 * math.cos(a)), f(12 + 10.6 * math.sin(a))))
    s.add('<path d="M%s Z" fill="%s" stroke="%s" stroke-linejoin="round"/>'
          % (" L".join(pts), C["red"], C["red_dark"]),
          '<rect x="6" y="10.3" width="12" height="3.4" rx="1" fill="#ffffff"/>')
    s.save(d + "abort.svg")

    for name, title, fn in (("spare_add", "Add spare disk", badge_plus),
                            ("spare_remove", "Remove spare disk", badge_minus)):
        s = tb(title)
        hdd(s, 5, 0.5, 14, 19.5, SLATE, led=None, sw=0.9)
        badge_spare(s, 5.8, 18.2, 0.9)
        fn(s, 18.2, 18.2, 0.95)
        s.save(d + name + ".svg")

    s = tb("About")
    s.add('<circle cx="12" cy="12" r="10.5" fill="%s" stroke="%s"/>' % (C["b_body"], C["b_dark"]),
          '<circle cx="12" cy="6.8" r="1.7" fill="#ffffff"/>',
          '<path d="M12,10.4 V17.6" stroke="#ffffff" stroke-width="3" stroke-linecap="round"/>')
    s.save(d + "about.svg")

    s = tb("Help")
    s.add('<circle cx="12" cy="12" r="10.5" fill="%s" stroke="%s"/>' % (C["b_body"], C["b_dark"]),
          '<path d="M8.6,9.3 C8.6,7.2 10.2,5.9 12.1,5.9 C14.1,5.9 15.6,7.2 15.6,9 '
          'C15.6,11.6 12.3,11.7 12.3,14.2" fill="none" stroke="#ffffff" stroke-width="2.5" '
          'stroke-linecap="round"/>',
          '<circle cx="12.3" cy="17.8" r="1.6" fill="#ffffff"/>')
    s.save(d + "help.svg")

    s = tb("Transfer mode")
    s.add('<path d="M2.5,16 A9.5,9.5 0 0 1 21.5,16 Z" fill="%s" stroke="%s" '
          'stroke-linejoin="round"/>' % (C["s_light"], C["s_ink"]))
    arc = []
    for a0, a1, col in ((190, 250, C["green"]), (250, 300, C["b_light"]), (300, 350, C["b_body"])):
        p0 = (12 + 7 * math.cos(math.radians(a0)), 16 + 7 * math.sin(math.radians(a0)))
        p1 = (12 + 7 * math.cos(math.radians(a1)), 16 + 7 * math.sin(math.radians(a1)))
        s.add('<path d="M%s,%s A7,7 0 0 1 %s,%s" fill="none" stroke="%s" stroke-width="2.2"/>'
              % (f(p0[0]), f(p0[1]), f(p1[0]), f(p1[1]), col))
    a = math.radians(-40)
    s.add('<path d="M12,16 L%s,%s" stroke="%s" stroke-width="1.7" stroke-linecap="round"/>'
          % (f(12 + 7.5 * math.cos(a)), f(16 + 7.5 * math.sin(a)), C["ink"]),
          '<circle cx="12" cy="16" r="1.8" fill="%s"/>' % C["ink"])
    header(s, 4.5, 18, 15, 4)
    s.save(d + "transfer_mode.svg")

    s = tb("Rename")
    s.add('<rect x="1.5" y="6.5" width="21" height="11" rx="1.6" fill="#ffffff" stroke="%s"/>'
          % C["s_ink"],
          '<path d="M4.5,12 H10" stroke="%s" stroke-width="2.2" stroke-linecap="round"/>'
          % C["s_mid"],
          '<path d="M12,9 V15 M11,9 H13 M11,15 H13" stroke="%s" stroke-width="0.9"/>'
          % C["ink"],
          '<g transform="translate(10,21) rotate(-45)">'
          '<path d="M0,0 L4,-2.2 V2.2 Z" fill="#f1d9ac" stroke="%s" stroke-width="0.7" '
          'stroke-linejoin="round"/>' % C["ink"] +
          '<path d="M0,0 L1.6,-0.9 V0.9 Z" fill="%s"/>' % C["ink"] +
          '<rect x="4" y="-2.2" width="10" height="4.4" fill="%s" stroke="%s" '
          'stroke-width="0.7"/>' % (C["b_body"], C["b_dark"]) +
          '<rect x="14" y="-2.2" width="1.8" height="4.4" fill="%s" stroke="%s" '
          'stroke-width="0.7"/>' % (C["s_mid"], C["s_ink"]) +
          '<rect x="15.8" y="-2.2" width="2.4" height="4.4" rx="0.9" fill="%s" stroke="%s" '
          'stroke-width="0.7"/></g>' % (C["s_light"], C["s_ink"]))
    s.save(d + "rename.svg")

    s = tb("Initialize disk")
    hdd(s, 2, 3, 14, 20, SLATE, led=None, sw=0.9)

    def star(cx, cy, r):
        q = r * 0.18
        return ('<path d="M%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s Z" '
                'fill="%s" stroke="%s" stroke-width="0.7" stroke-linejoin="round"/>'
                % (f(cx), f(cy - r), f(cx + q), f(cy - q), f(cx + r), f(cy), f(cx + q),
                   f(cy + q), f(cx), f(cy + r), f(cx - q), f(cy + q), f(cx - r), f(cy),
                   f(cx - q), f(cy - q), C["amber"], C["amber_dark"]))
    s.add('<circle cx="18" cy="7" r="6" fill="#ffffff" opacity="0.85"/>',
          star(18, 7, 5.6), star(22, 13.5, 2.4))
    s.save(d + "initialize.svg")


# ------------------------------------------------------- application
def write_app():
    s = Svg(256, 256, "Vantrel Arvenza")
    s.grad("bg", '<linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">'
           '<stop offset="0" stop-color="#4a8fe2"/><stop offset="1" stop-color="#1b4784"/>'
           '</linearGradient>')
    s.grad("slab", '<linearGradient id="slab" x1="0" y1="0" x2="0" y2="1">'
           '<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#d5dee8"/>'
           '</linearGradient>')
    s.add('<rect x="12" y="12" width="232" height="232" rx="52" fill="url(#bg)" '
          'stroke="#153a6e" stroke-width="6"/>',
          '<path d="M24,120 C24,60 60,24 120,24 H136 C196,24 232,60 232,120 Z" '
          'fill="#ffffff" opacity="0.08"/>')
    for i, y in enumerate((52, 106, 160)):
        s.add('<rect x="44" y="%d" width="168" height="44" rx="12" fill="url(#slab)" '
              'stroke="#0f2f5c" stroke-width="6"/>' % y,
              '<path d="M70,%d H140" stroke="#8fa5bd" stroke-width="9" '
              'stroke-linecap="round"/>' % (y + 22),
              '<circle cx="184" cy="%d" r="10" fill="%s" stroke="#0f2f5c" '
              'stroke-width="4"/>' % (y + 22, C["green"]))
    s.save("icons/app/arvenza.svg")

    s = Svg(16, 16, "Vantrel Arvenza")
    s.add('<rect x="0.5" y="0.5" width="15" height="15" rx="3" fill="%s" stroke="%s"/>'
          % (C["b_body"], "#153a6e"),
          '<rect x="2.5" y="3" width="11" height="4" rx="1" fill="#ffffff"/>',
          '<rect x="2.5" y="9" width="11" height="4" rx="1" fill="#ffffff"/>',
          '<rect x="10" y="4" width="2" height="2" fill="%s"/>' % C["green"],
          '<rect x="10" y="10" width="2" height="2" fill="%s"/>' % C["green"],
          '<rect x="4" y="4.5" width="4" height="1" fill="#9fb2c6"/>',
          '<rect x="4" y="10.5" width="4" height="1" fill="#9fb2c6"/>')
    s.save("icons/app/arvenza_tray.svg")


def write_buttons():
    s = Svg(16, 16, "OK")
    s.add('<path d="M2.8,8.6 L6.4,12.2 L13.2,4.4" fill="none" stroke="%s" stroke-width="3.8" '
          'stroke-linecap="round" stroke-linejoin="round"/>' % C["green_dark"],
          '<path d="M2.8,8.6 L6.4,12.2 L13.2,4.4" fill="none" stroke="%s" stroke-width="2.2" '
          'stroke-linecap="round" stroke-linejoin="round"/>' % C["green"])
    s.save("icons/buttons/ok.svg")
    s = Svg(16, 16, "Cancel")
    s.add('<path d="M4,4 L12,12 M12,4 L4,12" fill="none" stroke="%s" stroke-width="3.8" '
          'stroke-linecap="round"/>' % C["red_dark"],
          '<path d="M4,4 L12,12 M12,4 L4,12" fill="none" stroke="%s" stroke-width="2.2" '
          'stroke-linecap="round"/>' % C["red"])
    s.save("icons/buttons/cancel.svg")


# ---------------------------------------------------------- pictures
def ribbon(svg, d):
    """A flat cable along path d (ridged look from layered strokes)."""
    for w, col in ((8.6, C["s_dark"]), (7, "#e6ebf0"), (5, "#bfc9d3"), (3.4, "#e6ebf0"),
                   (1.6, "#cfd7df")):
        svg.add('<path d="%s" fill="none" stroke="%s" stroke-width="%s" '
                'stroke-linecap="butt"/>' % (d, col, f(w)))


def card(svg, x, y, w, h):
    """A host adapter card with two ATA headers, drawn at picture scale."""
    fingers(svg, x + w * 0.3, y + h - 1, w * 0.55, 5)
    pcb(svg, x, y, w, h)
    bracket(svg, x - 4, y - 10, h + 14, sw=1.2)
    hw = w * 0.32
    header(svg, x + 8, y + 4, hw, 8)
    header(svg, x + 14 + hw, y + 4, hw, 8)
    chip(svg, x + w * 0.36, y + 18, 18, 13)
    for i in range(3):
        svg.add('<circle cx="%s" cy="%s" r="2.4" fill="%s" stroke="%s" stroke-width="0.8"/>'
                % (f(x + w - 12), f(y + 17 + i * 6.5), C["s_body"], C["s_ink"]))
    for i in range(4):
        svg.add('<rect x="%s" y="%s" width="5" height="2.4" fill="#b9a37a" stroke="%s" '
                'stroke-width="0.5"/>' % (f(x + 10 + i * 7), f(y + 22), C["pcb_dark"]))
    led(svg, x + 12, y + h - 9, r=1.8)
    led(svg, x + 17, y + h - 9, r=1.8)


def write_panel_picture():
    # Shown at 140 x 105 so that, standing with its lower right corner at
    # (380, 325), it stays clear of the sixth property line.
    s = Svg(160, 120, "Host adapter with disks", shown=(140, 105))
    s.grad("pbg", '<linearGradient id="pbg" x1="0" y1="0" x2="0" y2="1">'
           '<stop offset="0" stop-color="#f5f8fb"/><stop offset="1" stop-color="#dbe5ef"/>'
           '</linearGradient>')
    s.add('<rect x="0.5" y="0.5" width="159" height="119" rx="8" fill="url(#pbg)" '
          'stroke="#c3ccd6"/>')
    for r in (30, 44, 58):
        s.add('<circle cx="130" cy="26" r="%d" fill="none" stroke="%s" stroke-width="1" '
              'opacity="0.18"/>' % (r, C["b_body"]))
    # cables from the two headers up to the two disks
    ribbon(s, "M34,70 C34,52 70,58 100,50 C110,47 114,46 114,42")
    ribbon(s, "M68,70 C68,60 96,62 124,56 C140,52 144,48 144,42")
    hdd(s, 101, 6, 26, 36, SLATE, led="ok", sw=1.1)
    hdd(s, 131, 6, 26, 36, SLATE, led="ok", sw=1.1)
    for x in (107, 137):
        header(s, x, 38, 14, 4.5)
    mirror_mark(s, 129, 24, s=1.1)
    card(s, 18, 68, 96, 40)
    # a small blue array tag
    s.add('<rect x="6.5" y="8.5" width="58" height="22" rx="5" fill="%s" stroke="%s"/>'
          % (C["b_body"], C["b_dark"]))
    for x in (11, 21):
        cylinder(s, x + .5, 12, 8, 15, dict(BLUE, body="#dbe8f8", light="#ffffff",
                                             top="#ffffff", ink="#0f2f5c", gid="cylW"))
    s.add('<path d="M33,16 H58 M33,21.5 H52 M33,26 H56" stroke="#cfe0f5" '
          'stroke-width="2" stroke-linecap="round"/>')
    s.save("images/panel_picture.svg")


def write_splash():
    s = Svg(353, 222, "Vantrel Arvenza")
    s.grad("sbg", '<linearGradient id="sbg" x1="0" y1="0" x2="1" y2="1">'
           '<stop offset="0" stop-color="#0c2140"/><stop offset="0.55" stop-color="#174578"/>'
           '<stop offset="1" stop-color="#2b6cb5"/></linearGradient>')
    s.grad("tray", '<linearGradient id="tray" x1="0" y1="0" x2="0" y2="1">'
           '<stop offset="0" stop-color="#f7f9fc"/><stop offset="1" stop-color="#c9d5e2"/>'
           '</linearGradient>')
    s.grad("shine", '<linearGradient id="shine" x1="0" y1="0" x2="0" y2="1">'
           '<stop offset="0" stop-color="#ffffff" stop-opacity="0.16"/>'
           '<stop offset="1" stop-color="#ffffff" stop-opacity="0"/></linearGradient>')
    s.add('<rect x="0" y="0" width="353" height="222" fill="url(#sbg)"/>',
          '<rect x="0" y="0" width="353" height="90" fill="url(#shine)"/>')
    # platter rings in the background
    for r in (46, 74, 102, 130, 158):
        s.add('<circle cx="276" cy="80" r="%d" fill="none" stroke="#ffffff" '
              'stroke-width="1" opacity="0.07"/>' % r)
    # disk enclosure with four trays: two mirrored, striped pairs
    s.add('<rect x="214.5" y="22.5" width="116" height="116" rx="10" fill="#0b1e38" '
          'fill-opacity="0.55" stroke="#6fa3e0" stroke-opacity="0.7"/>')
    for i in range(4):
        y = 32 + i * 25
        s.add('<rect x="224.5" y="%s" width="96" height="19" rx="4" fill="url(#tray)" '
              'stroke="#0f2f5c"/>' % f(y + .5),
              '<rect x="230" y="%s" width="8" height="10" rx="2" fill="#9fb2c6"/>' % f(y + 5),
              '<path d="M245,%s H286" stroke="#aebfd1" stroke-width="3" '
              'stroke-linecap="round"/>' % f(y + 10),
              '<circle cx="308" cy="%s" r="3.6" fill="%s" stroke="#0f2f5c" '
              'stroke-width="1"/>' % (f(y + 10), C["green"]))
        # stripe blocks showing data spread over the members
        for k in range(3):
            s.add('<rect x="%s" y="%s" width="5" height="3" rx="0.6" fill="%s"/>'
                  % (f(245 + k * 7 + (i % 2) * 3.5), f(y + 13.5), C["b_light"]))
    s.add('<path d="M336,44 V69 M336,94 V119" stroke="#8fbaf0" stroke-width="2" '
          'stroke-linecap="round"/>',
          '<path d="M336,56.5 H342 V106.5 H336" fill="none" stroke="#8fbaf0" '
          'stroke-width="1.5" stroke-dasharray="3,2"/>')
    # small product emblem
    s.add('<g transform="translate(24,24) scale(0.2)">'
          '<rect x="12" y="12" width="232" height="232" rx="52" fill="#2f6fc4" '
          'stroke="#8fbaf0" stroke-width="6"/>' +
          "".join('<rect x="44" y="%d" width="168" height="44" rx="12" fill="#ffffff"/>'
                  '<circle cx="184" cy="%d" r="11" fill="%s"/>' % (y, y + 22, C["green"])
                  for y in (52, 106, 160)) + '</g>')
    s.add('<text x="24" y="158" font-family="%s" font-size="29" font-weight="bold" '
          'fill="#ffffff">Vantrel Arvenza</text>' % FONT,
          '<rect x="24" y="167" width="64" height="2.5" rx="1.2" fill="%s"/>' % C["green"],
          '<rect x="90" y="167" width="36" height="2.5" rx="1.2" fill="%s"/>' % C["b_light"],
          '<text x="24" y="188" font-family="%s" font-size="13.5" fill="#d6e5f7">'
          'ATA RAID Management Console</text>' % FONT,
          '<text x="24" y="208" font-family="%s" font-size="10" fill="#9fbde3">'
          'Version 1.05.0420</text>' % FONT)
    s.save("images/splash.svg")


def main():
    write_devices()
    write_panel_kinds()
    write_toolbar()
    write_app()
    write_buttons()
    write_panel_picture()
    write_splash()


if __name__ == "__main__":
    main()
