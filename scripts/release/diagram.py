#!/usr/bin/env python3
"""Draws the capture sequence of a rolled fingerprint as an SVG sequence
diagram: the records client's calls into KLIX_PD, what KLIX_PD asks of KLIXu
and KLIXu of the scanner library, and the events that come back on the
scanner library's thread.

    diagram.py <out.svg> <out.mvg> <regular font> <bold font> <italic font>

The MVG file is ImageMagick's drawing of the same picture:
    convert -size WxH xc:white -draw @out.mvg out.png
"""
import sys
from xml.sax.saxutils import escape

LANES = [
    ("Records client", "client's thread"),
    ("KLIX_PD.dll", "NTGTEN interface"),
    ("KLIXu.dll", "KLIX interface"),
    ("IBScanUltimate.dll", "scanner maker's library"),
]
X = [120, 400, 680, 960]
WIDTH = 1090
TOP = 96          # first row under the lane heads
ROW = 25          # height of one message row

CALL, RETURN, EVENT, NOTE, STEP = "call", "return", "event", "note", "step"
C, PD, U, V = 0, 1, 2, 3

# (kind, from lane, to lane, text). STEP rows: (STEP, None, None, title).
# NOTE rows: (NOTE, lane, lane, text) drawn as a box over the lanes.
SEQUENCE = [
    (STEP, None, None, "1  Is a scanner attached?"),
    (CALL, C, PD, "NTGTEN_MAIN_CheckDevice(TRUE)"),
    (CALL, PD, U, "KLIX_GetDeviceCount(&count)"),
    (CALL, U, V, "IBSU_GetDeviceCount, RESERVED_GetDeviceInfo per scanner"),
    (RETURN, PD, C, "0 (-201: none)"),
    (STEP, None, None, "2  Open the first scanner"),
    (CALL, C, PD, "NTGTEN_MAIN_Init(NULL, 0)"),
    (CALL, PD, U, "KLIX_RegisterCallbacks(NULL, 8, ...)"),
    (CALL, PD, U, "KLIX_OpenDevice(0, &g_hDevice)"),
    (CALL, U, V, "IBSU_OpenDevice (OPENEX=1: IBSU_OpenDeviceEx)"),
    (RETURN, PD, C, "0, or the open's status (-203)"),
    (STEP, None, None, "3  Live image window in the client's window"),
    (CALL, C, PD, "NTGTEN_FINGER_Init(hwnd, rect, &h, &w, &rh, &rw)"),
    (CALL, PD, U, "KLIX_CreateClientWindow, KLIX_SetClientDisplayProperty"),
    (CALL, U, V, "IBSU_CreateClientWindow (child of hwnd)"),
    (RETURN, PD, C, "0 (-204: no scanner open)"),
    (STEP, None, None, "4  Job and live capture"),
    (CALL, C, PD, "NTGTEN_GRABBER_JobKind(1)  right thumb, rolled"),
    (CALL, PD, U, "KLIX_SetLEDs (scanners with finger LEDs)"),
    (CALL, C, PD, "NTGTEN_GRABBER_live()"),
    (CALL, PD, U, "KLIX_RegisterCallbacks(events 6, 7, 12, 2)"),
    (CALL, PD, U, "KLIX_BeginCaptureImage(type 1, 500, options)"),
    (CALL, U, V, "IBSU_BeginCaptureImage(type 1, 500 ppi)"),
    (RETURN, PD, C, "0"),
    (STEP, None, None, "5  Events on the scanner library's thread while the finger rolls"),
    (NOTE, V, V, "live image drawn in its window"),
    (EVENT, V, U, "events 6 finger quality, 7 finger count"),
    (EVENT, U, PD, "same words, device handle first"),
    (NOTE, PD, PD, "quality lights the finger LEDs; count state kept"),
    (STEP, None, None, "6  The picture: the client's thread waits, processing its messages"),
    (CALL, C, PD, "NTGTEN_FINGER_takePicture(buffer, FALSE)"),
    (CALL, PD, U, "KLIX_TakeResultImageManually"),
    (CALL, U, V, "IBSU_TakeResultImageManually"),
    (NOTE, C, C, "waits; its window messages processed"),
    (CALL, PD, U, "KLIX_BGetRollingInfo every 10 ms"),
    (EVENT, V, U, "event 12: result image"),
    (EVENT, U, PD, "event 12"),
    (NOTE, PD, PD, "centred on a 600 x 600 white canvas, held; OK beep"),
    (RETURN, PD, C, "0; 360000 bytes copied into the buffer"),
    (CALL, C, U, "KLIX_SavePngImage(path, buffer, 600, 600, 600, 500, 500)  (optional)"),
    (STEP, None, None, "7  Stop, end the family, close"),
    (CALL, C, PD, "NTGTEN_GRABBER_freeze()"),
    (CALL, PD, U, "KLIX_CancelCaptureImage, KLIX_RemoveAllOverlayObject"),
    (CALL, PD, U, "KLIX_ReleaseCallbacks(events 6, 7, 12, 2)"),
    (CALL, C, PD, "NTGTEN_FINGER_exit()"),
    (CALL, PD, U, "KLIX_DestroyClientWindow"),
    (CALL, C, PD, "NTGTEN_MAIN_Exit()"),
    (CALL, PD, U, "KLIX_ReleaseCallbacks(NULL, 8), KLIX_CloseDevice(g_hDevice)"),
    (CALL, PD, U, "KLIX_UnloadLibrary()"),
    (CALL, U, V, "IBSU_CloseDevice, IBSU_UnloadLibrary"),
    (RETURN, PD, C, "0"),
]

COLOURS = {CALL: "#1f3b73", RETURN: "#4d4d4d", EVENT: "#b35900"}



class Canvas:
    """Drawing primitives, written out as SVG (the shipped vector picture)
    and as ImageMagick's MVG (turned into the PNG)."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.items = []

    def rect(self, x, y, w, h, fill, stroke=None, rx=0):
        self.items.append(("rect", x, y, w, h, fill, stroke, rx))

    def line(self, x1, y1, x2, y2, colour, width=1.0, dash=None):
        self.items.append(("line", x1, y1, x2, y2, colour, width, dash))

    def polygon(self, points, fill):
        self.items.append(("polygon", points, fill))

    def text(self, x, y, s, size=12, anchor="start", bold=False, fill="#000", italic=False):
        self.items.append(("text", x, y, s, size, anchor, bold, fill, italic))

    def arrow(self, x1, x2, y, colour, dashed):
        d = 1 if x2 > x1 else -1
        self.line(x1, y, x2 - 8 * d, y, colour, 1.4, "6,4" if dashed else None)
        self.polygon([(x2, y), (x2 - 9 * d, y - 4), (x2 - 9 * d, y + 4)], colour)

    def svg(self):
        out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" height="{self.height}" '
               f'viewBox="0 0 {self.width} {self.height}" '
               f'font-family="DejaVu Sans, Arial, Helvetica, sans-serif">']
        for item in self.items:
            kind = item[0]
            if kind == "rect":
                _, x, y, w, h, fill, stroke, rx = item
                st = f' stroke="{stroke}"' if stroke else ""
                out.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{fill}"{st}/>')
            elif kind == "line":
                _, x1, y1, x2, y2, colour, width, dash = item
                da = f' stroke-dasharray="{dash}"' if dash else ""
                out.append(f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{colour}" '
                           f'stroke-width="{width}"{da}/>')
            elif kind == "polygon":
                _, points, fill = item
                pts = " ".join(f"{px},{py}" for px, py in points)
                out.append(f'<polygon points="{pts}" fill="{fill}"/>')
            else:
                _, x, y, s, size, anchor, bold, fill, italic = item
                extra = (' font-weight="bold"' if bold else "") + (' font-style="italic"' if italic else "")
                out.append(f'<text x="{x}" y="{y}" font-size="{size}" text-anchor="{anchor}" '
                           f'fill="{fill}"{extra}>{escape(s)}</text>')
        out.append("</svg>")
        return "\n".join(out) + "\n"

    def mvg(self, fonts):
        out = [f"viewbox 0 0 {self.width} {self.height}"]
        for item in self.items:
            kind = item[0]
            out.append("push graphic-context")
            if kind == "rect":
                _, x, y, w, h, fill, stroke, rx = item
                out.append(f"fill '{fill}'")
                out.append(f"stroke '{stroke}' stroke-width 1" if stroke else "stroke none")
                if rx:
                    out.append(f"roundrectangle {x},{y} {x + w},{y + h} {rx},{rx}")
                else:
                    out.append(f"rectangle {x},{y} {x + w},{y + h}")
            elif kind == "line":
                _, x1, y1, x2, y2, colour, width, dash = item
                out.append(f"fill none stroke '{colour}' stroke-width {width}")
                if dash:
                    out.append(f"stroke-dasharray {dash}")
                out.append(f"line {x1},{y1} {x2},{y2}")
            elif kind == "polygon":
                _, points, fill = item
                out.append(f"fill '{fill}' stroke none")
                out.append("polygon " + " ".join(f"{px},{py}" for px, py in points))
            else:
                _, x, y, s, size, anchor, bold, fill, italic = item
                font = fonts["bold" if bold else "italic" if italic else "regular"]
                quoted = s.replace("\\", "\\\\").replace("'", "\\'")
                out.append(f"font '{font}' font-size {size} fill '{fill}' stroke none text-anchor {anchor}")
                out.append(f"text {x},{y} '{quoted}'")
            out.append("pop graphic-context")
        return "\n".join(out) + "\n"


def draw():
    rows = len(SEQUENCE)
    height = TOP + rows * ROW + 90
    c = Canvas(WIDTH, height)
    c.rect(0, 0, WIDTH, height, "#ffffff")
    c.text(WIDTH // 2, 26, "KLIX: capture sequence of a rolled fingerprint", 17, "middle", True)
    bottom = TOP + rows * ROW + 10
    for (name, sub), x in zip(LANES, X):
        c.rect(x - 105, 40, 210, 40, "#e8eef8", "#1f3b73", 5)
        c.text(x, 57, name, 13, "middle", True)
        c.text(x, 73, sub, 11, "middle", fill="#333333")
        c.line(x, 80, x, bottom, "#9aa5b8", 1, "3,4")
    y = TOP
    for kind, a, b, label in SEQUENCE:
        y += ROW
        if kind == STEP:
            c.rect(8, y - 16, WIDTH - 16, 20, "#f3f3f3")
            c.text(14, y - 2, label, 12, bold=True, fill="#1f3b73")
        elif kind == NOTE:
            w = 7 * len(label) + 16
            x = X[a] - w // 2
            x = max(10, min(x, WIDTH - w - 10))
            c.rect(x, y - 15, w, 19, "#fff6d5", "#c9a227", 3)
            c.text(x + w // 2, y - 1, label, 11, "middle", italic=True)
        else:
            x1, x2 = X[a], X[b]
            colour = COLOURS[kind]
            c.arrow(x1, x2, y, colour, kind == RETURN)
            if x2 > x1:
                c.text(x1 + 8, y - 5, label, 11, fill=colour)
            else:
                c.text(x1 - 8, y - 5, label, 11, "end", fill=colour)
    ly = bottom + 28
    c.arrow(20, 70, ly, COLOURS[CALL], False)
    c.text(78, ly + 4, "call", 11)
    c.arrow(130, 180, ly, COLOURS[RETURN], True)
    c.text(188, ly + 4, "result", 11)
    c.arrow(250, 300, ly, COLOURS[EVENT], False)
    c.text(308, ly + 4, "event, on the scanner library's thread", 11)
    c.text(20, ly + 24, "Calls of one step run in the order shown; every NTGTEN call comes from the "
           "thread that owns the client's window.", 11, fill="#333333")
    return c


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    c = draw()
    fonts = {"regular": sys.argv[3], "bold": sys.argv[4], "italic": sys.argv[5]}
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
        f.write(c.svg())
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as f:
        f.write(c.mvg(fonts))
    print(f"{c.width}x{c.height}")


if __name__ == "__main__":
    main()
