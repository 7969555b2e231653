#!/usr/bin/env python3
"""A day's KLIX log as a timeline per capture, as text and as a picture.

    python3 scripts/log-timeline.py 20261214_KLIX.log [--png timeline.png]
                                    [--slow-ms 15000] [--pid N]

A capture runs from a live start (NTGTEN_GRABBER_live) to the next live
start, the freeze after its picture, or the scanner's close, in one process.
Its block lists, each with its time offset from the live start and its
duration: the live start, the job, every picture request with its result,
the picture's own line (job, canvas, image, roll, quality, blank), what the
picture waited for, the errors (a failing result, a scanner that left), and
the freeze. A capture is FAILED when its last picture request brought no
image (or none was asked for), SLOW when it took longer than --slow-ms from
the live start to its picture's result.

The picture (--png) has one lane per capture on a common time scale: the
wait from the live start to the picture request in grey, each picture
request as a bar (green with an image, red without), errors as red ticks;
a failed lane is framed red, a slow one orange. It is drawn with
ImageMagick (convert), which must be installed.

Exit status: 0 when the log was read (whatever its captures did), 2 on a
bad command line or an unreadable file, 3 when the picture could not be drawn.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

LINE = re.compile(r"^\[(\d\d):(\d\d):(\d\d):(\d\d\d)\] (.*?)(?: \{(\d{4}-\d\d-\d\d) pid (\d+) tid (\d+)\})?$")
RESULT = re.compile(r"^\[KLIX_PD\] (NTGTEN_\w+)\(\) : result (-?\d+) \((.*)\), (\d+) ms$")
PICTURE = re.compile(r"^\[KLIX_PD\] (NTGTEN_\w+)\(\) : picture : job (.*?), canvas (\d+) x (\d+), image (.*?), "
                     r"roll (\S+), quality (.*?), blank (\S+) -> (.*)$")
JOB_KIND = re.compile(r"^\[KLIX_PD\] NTGTEN_GRABBER_JobKind : Job kind : (\d+)$")
SCANNER = re.compile(r"^\[KLIX\] \S+ : scanner (\S+) (left|attached)\b(.*)$")
OPENED = re.compile(r"^\[KLIX\] \S+ : scanner opened : (.*)$")
# What a picture waited for or gave up on, in KLIX_PD's own words.
WAIT_WORDS = ("Capture stopped without a result", "g_bRequestCancel = true", "No finger on the platen",
              "Non finger", "a picture is already under way", "KLIX_CancelCaptureImage()",
              "device closed during the wait", "result without image", "-> no image", "picture under way")
PICTURE_CALLS = ("NTGTEN_FINGER_takePicture", "NTGTEN_FINGER_takePicture_Old", "NTGTEN_PALM_takePicture",
                 "NTGTEN_PALM_takePicture_Old")
ENDING_CALLS = ("NTGTEN_GRABBER_freeze", "NTGTEN_FINGER_exit", "NTGTEN_PALM_exit", "NTGTEN_MAIN_Exit")


class Entry:
    """One line of a capture's block."""

    def __init__(self, at_ms, what, duration_ms=None, error=False, kind="note"):
        self.at_ms = at_ms
        self.what = what
        self.duration_ms = duration_ms
        self.error = error
        self.kind = kind  # live, job, picture, result, wait, error, end, note


class Capture:
    def __init__(self, number, pid, date, start_ms, job):
        self.number = number
        self.pid = pid
        self.date = date
        self.start_ms = start_ms
        self.job = job
        self.entries = []
        self.requests = []  # (start ms, duration ms, result, name)
        self.picture = None  # the last picture line's fields
        self.closed = False

    def add(self, at_ms, what, duration_ms=None, error=False, kind="note"):
        self.entries.append(Entry(at_ms - self.start_ms, what, duration_ms, error, kind))
        # A call's line is written when it returns: its entry goes where it began.
        self.entries.sort(key=lambda e: e.at_ms)

    @property
    def result(self):
        return self.requests[-1][2] if self.requests else None

    @property
    def result_name(self):
        return self.requests[-1][3] if self.requests else "no picture asked for"

    @property
    def failed(self):
        return self.result != 0

    @property
    def took_ms(self):
        """Live start to the last picture's result (or to the capture's last line)."""
        if self.requests:
            start, duration, _, _ = self.requests[-1]
            return start + duration - self.start_ms
        return self.entries[-1].at_ms if self.entries else 0

    @property
    def waited_ms(self):
        return sum(d for _, d, _, _ in self.requests)

    @property
    def errors(self):
        return sum(1 for e in self.entries if e.error)


def ms_of(h, m, s, ms):
    return ((int(h) * 60 + int(m)) * 60 + int(s)) * 1000 + int(ms)


def read_lines(path):
    """(time ms, date, pid, message) of every stamped line."""
    with open(path, "rb") as f:
        data = f.read()
    out = []
    day_offset, last_ms = 0, None
    for raw in data.decode("latin-1").splitlines():
        m = LINE.match(raw)
        if not m:
            continue
        t = ms_of(*m.group(1, 2, 3, 4))
        # A day file holds one day; a line earlier than the one before it by
        # hours belongs to the same day written later (clock change): kept.
        if last_ms is not None and t + 12 * 3600 * 1000 < last_ms:
            day_offset += 24 * 3600 * 1000
        last_ms = t
        out.append((t + day_offset, m.group(6) or "", m.group(7) or "?", m.group(5)))
    return out


def build_captures(lines, pid_filter=None):
    captures = []
    open_by_pid = {}
    job_by_pid = {}
    scanner_events = []
    for t, date, pid, msg in lines:
        if pid_filter is not None and pid != pid_filter:
            continue
        current = open_by_pid.get(pid)
        m = JOB_KIND.match(msg)
        if m:
            job_by_pid[pid] = "job kind " + m.group(1)
            if current:
                current.add(t, "job kind " + m.group(1), kind="job")
            continue
        m = SCANNER.match(msg)
        if m:
            text = "scanner %s %s%s" % (m.group(1), m.group(2), m.group(3))
            scanner_events.append((t, pid, text))
            if current:
                current.add(t, text, error=m.group(2) == "left", kind="error" if m.group(2) == "left" else "note")
            continue
        m = OPENED.match(msg)
        if m:
            if current:
                current.add(t, "scanner opened: " + m.group(1))
            continue
        m = PICTURE.match(msg)
        if m and current:
            fields = {"routine": m.group(1), "job": m.group(2), "canvas": "%s x %s" % m.group(3, 4),
                      "image": m.group(5), "roll": m.group(6), "quality": m.group(7), "blank": m.group(8),
                      "outcome": m.group(9)}
            current.picture = fields
            current.job = fields["job"]
            current.add(t, "picture: job %(job)s, canvas %(canvas)s, image %(image)s, roll %(roll)s, "
                           "quality %(quality)s, blank %(blank)s -> %(outcome)s" % fields, kind="picture")
            continue
        m = RESULT.match(msg)
        if m:
            call, result, name, took = m.group(1), int(m.group(2)), m.group(3), int(m.group(4))
            begun = t - took
            if call == "NTGTEN_GRABBER_live":
                if current:
                    current.closed = True
                current = Capture(len(captures) + 1, pid, date, begun, job_by_pid.get(pid, "-"))
                captures.append(current)
                open_by_pid[pid] = current
                current.add(begun, "live start", took, error=result != 0, kind="live" if result == 0 else "error")
                if result != 0:
                    current.add(t, "live start failed: %d %s" % (result, name), error=True, kind="error")
                continue
            if not current:
                continue
            if call in PICTURE_CALLS:
                current.requests.append((begun, took, result, "%d %s" % (result, name)))
                current.add(begun, "%s -> %d %s" % (call, result, name), took, error=result != 0, kind="result")
                continue
            if call in ENDING_CALLS:
                current.add(begun, "%s -> %d %s" % (call, result, name), took, error=result != 0, kind="end")
                # The capture's picture is over once it is frozen or closed.
                if current.requests:
                    current.closed = True
                    del open_by_pid[pid]
                continue
            if result != 0:
                current.add(begun, "%s -> %d %s" % (call, result, name), took, error=True, kind="error")
            continue
        if current and msg.startswith("[KLIX_PD] ") and any(w in msg for w in WAIT_WORDS):
            current.add(t, msg[len("[KLIX_PD] "):], kind="wait")
    return captures, scanner_events


def fmt_s(ms):
    return "%.3f s" % (ms / 1000.0)


def marks_of(c, slow_ms):
    marks = []
    if c.failed:
        marks.append("FAILED")
    if c.requests and c.took_ms > slow_ms:
        marks.append("SLOW")
    return marks


def clock(ms):
    ms %= 24 * 3600 * 1000
    return "%02d:%02d:%02d.%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def text_report(captures, scanner_events, slow_ms):
    out = []
    failed = sum(1 for c in captures if c.failed)
    slow = sum(1 for c in captures if "SLOW" in marks_of(c, slow_ms))
    out.append("%d captures, %d failed, %d slow (over %d ms)" % (len(captures), failed, slow, slow_ms))
    for t, pid, text in scanner_events:
        out.append("  %s  pid %s  %s" % (clock(t), pid, text))
    for c in captures:
        marks = marks_of(c, slow_ms)
        out.append("")
        out.append("capture %d  pid %s  %s %s  %s%s" % (c.number, c.pid, c.date, clock(c.start_ms), c.job,
                                                       ("  [" + ", ".join(marks) + "]") if marks else ""))
        for e in c.entries:
            duration = ("  (%d ms)" % e.duration_ms) if e.duration_ms is not None else ""
            out.append("  +%9s  %s%s%s" % (fmt_s(e.at_ms), "! " if e.error else "  ", e.what, duration))
        out.append("  result: %s; took %s from the live start; picture calls %s; errors %d"
                   % (c.result_name, fmt_s(c.took_ms), fmt_s(c.waited_ms), c.errors))
    return "\n".join(out) + "\n"


def find_convert():
    for name in ("magick", "convert"):
        path = shutil.which(name)
        if path:
            return path
    return None


def find_font():
    fc = shutil.which("fc-match")
    if not fc:
        return None
    for family in ("DejaVu Sans", "NanumGothic", "sans"):
        try:
            path = subprocess.run([fc, "-f", "%{file}", family], capture_output=True, text=True, timeout=20).stdout
        except (OSError, subprocess.SubprocessError):
            continue
        if path and os.path.exists(path):
            return path
    return None


def mvg_text(s):
    return s.replace("\\", "\\\\").replace("'", "\\'")


def run_convert(convert, args):
    proc = subprocess.run([convert] + args, capture_output=True, text=True, timeout=120)
    if proc.returncode != 0:
        raise RuntimeError("convert failed: " + (proc.stderr or proc.stdout).strip())


def draw_png(captures, slow_ms, path, title):
    """Draws through ImageMagick's -draw primitives given on the command line
    (no drawing file: a strict security policy refuses those), in passes of
    at most about 100 KB of primitives each."""
    convert = find_convert()
    if not convert:
        raise RuntimeError("ImageMagick's convert is not installed")
    lane_h, top, left, right, width = 34, 58, 400, 80, 1280
    height = top + max(1, len(captures)) * lane_h + 40
    span = max([c.took_ms for c in captures] + [e.at_ms + (e.duration_ms or 0) for c in captures for e in c.entries]
               + [1000])
    scale = (width - left - right) / float(span)
    x = lambda ms: left + ms * scale
    groups = []
    head = ["fill black", "text 10,20 '%s'" % mvg_text(title),
            "text 10,40 'grey: from the live start to the picture request   green: picture with an image   "
            "red: without   red tick: error   frame: red FAILED, orange SLOW (over %d ms)'" % slow_ms]
    # The time axis, one tick a second (or every 5 s / 10 s on long spans).
    step = 1000 if span <= 20000 else 5000 if span <= 100000 else 10000
    axis_y = top + len(captures) * lane_h + 8
    head += ["stroke '#999999'", "line %d,%d %d,%d" % (left, axis_y, width - right, axis_y), "stroke none"]
    for ms in range(0, int(span) + 1, step):
        head += ["stroke '#dddddd'", "line %.1f,%d %.1f,%d" % (x(ms), top, x(ms), axis_y), "stroke none",
                 "fill '#555555'", "text %.1f,%d '%d s'" % (x(ms) - 6, axis_y + 16, ms // 1000)]
    groups.append(" ".join(head))
    for i, c in enumerate(captures):
        y = top + i * lane_h
        marks = marks_of(c, slow_ms)
        frame = "#d62728" if "FAILED" in marks else "#ff9900" if "SLOW" in marks else None
        cmds = ["fill '%s'" % ("#f6f6f6" if i % 2 else "#ffffff"), "stroke none",
                "rectangle 0,%d %d,%d" % (y, width, y + lane_h - 2)]
        if frame:
            cmds += ["fill none", "stroke '%s'" % frame, "stroke-width 3",
                     "rectangle 2,%d %d,%d" % (y + 1, width - 3, y + lane_h - 3), "stroke-width 1", "stroke none"]
        label = "%d  %s  %s%s" % (c.number, c.job[:24], c.result_name[:24], ("  " + " ".join(marks)) if marks else "")
        cmds += ["fill '%s'" % (frame or "#000000"), "text 8,%d '%s'" % (y + 21, mvg_text(label))]
        bar_top, bar_bottom = y + 8, y + lane_h - 10
        first_request = c.requests[0][0] - c.start_ms if c.requests else c.took_ms
        cmds += ["fill '#c7c7c7'", "rectangle %.1f,%d %.1f,%d" % (x(0), bar_top + 5, max(x(first_request), x(0) + 1),
                                                                bar_bottom - 5)]
        for start, duration, result, _ in c.requests:
            colour = "#2ca02c" if result == 0 else "#d62728"
            a = x(start - c.start_ms)
            b = max(x(start - c.start_ms + duration), a + 3)
            cmds += ["fill '%s'" % colour, "rectangle %.1f,%d %.1f,%d" % (a, bar_top, b, bar_bottom)]
        for e in c.entries:
            if e.error and e.kind != "result":
                cmds += ["stroke '#d62728'", "stroke-width 2",
                         "line %.1f,%d %.1f,%d" % (x(e.at_ms), y + 3, x(e.at_ms), y + lane_h - 5), "stroke-width 1",
                         "stroke none"]
        cmds += ["fill '#333333'", "text %.1f,%d '%s'" % (x(c.took_ms) + 6, y + 21,
                                                         fmt_s(c.took_ms))]
        groups.append(" ".join(cmds))
    font = find_font()
    options = (["-font", font] if font else []) + ["-pointsize", "13"]
    source = ["-size", "%dx%d" % (width, height), "xc:white"]
    batch, size = [], 0
    for g in groups + [None]:
        if g is not None and (size + len(g) < 100000 or not batch):
            batch.append(g)
            size += len(g)
            continue
        args = source + options
        for b in batch:
            args += ["-draw", b]
        run_convert(convert, args + ["-strip", path])
        source = [path]
        batch, size = ([g], len(g)) if g is not None else ([], 0)
    if not os.path.exists(path):
        raise RuntimeError("convert wrote no picture")


def main(argv):
    p = argparse.ArgumentParser(description="A day's KLIX log as a timeline per capture.")
    p.add_argument("log", help="the day's log file, YYYYMMDD_KLIX.log")
    p.add_argument("--png", help="also draw the timeline into this PNG file")
    p.add_argument("--slow-ms", type=int, default=15000, help="a capture taking longer is marked SLOW (15000)")
    p.add_argument("--pid", help="only the captures of this process")
    args = p.parse_args(argv)
    if args.slow_ms <= 0:
        p.error("--slow-ms must be above 0")
    try:
        lines = read_lines(args.log)
    except OSError as e:
        print("log-timeline: %s" % e, file=sys.stderr)
        return 2
    captures, scanner_events = build_captures(lines, args.pid)
    sys.stdout.write(text_report(captures, scanner_events, args.slow_ms))
    if args.png:
        try:
            draw_png(captures, args.slow_ms, args.png, "%s: %d captures" % (os.path.basename(args.log), len(captures)))
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            print("log-timeline: %s" % e, file=sys.stderr)
            return 3
        print("picture: %s" % args.png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
