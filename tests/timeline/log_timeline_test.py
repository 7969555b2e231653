#!/usr/bin/env python3
"""The log, read back from a real session, and the timeline command on it.

A short booking session of the console client against the simulated
scanner (log on): picture 1 blank, the cable pulled 1 s into picture 2 and
plugged in again 1.5 s later, so that picture 2 fails once and is taken
again. The day's log must tell all of it; scripts/log-timeline.py must
turn it into three captures, the failed one marked, as text and picture.

    log_timeline_test.py <bin folder> <scripts folder>

Runs the client under Wine through scripts/wine-run.sh (the test command's
Wine environment); about 10 s of real time, the session's own waits.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

BIN, SCRIPTS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
MARKS = re.compile(r" \{(\d{4}-\d\d-\d\d) pid (\d+) tid (\d+)\}$")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    return struct.unpack(">II", head[16:24])


class SessionLog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="klix-timeline-")
        for name in ("KLIXu.dll", "KLIX_PD.dll", "IBScanUltimate.dll", "klix_capture.exe"):
            shutil.copy(os.path.join(BIN, name), cls.work)
        with open(os.path.join(cls.work, "KLIX.env"), "wb") as f:
            f.write(b"[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=log\r\n")
        with open(os.path.join(cls.work, "IBScanUltimate.ini"), "wb") as f:
            f.write(b"[Simulator]\r\nMode=automatic\r\nDeviceCount=1\r\nDevice0=KOJAK|SIM1001|1\r\n"
                    b"FingerArriveMs=200\r\n")
        run = subprocess.run(["sh", os.path.join(SCRIPTS, "wine-run.sh"), "./klix_capture.exe", "--session",
                              "--no-preview", "--out-dir", "booking", "--jobs", "1,2", "--settle-ms", "1500",
                              "--sim-act", "1:blank,2:unplug:1000:1500"],
                             cwd=cls.work, capture_output=True, text=True, timeout=240)
        cls.client = run.stdout + run.stderr
        folder = os.path.join(cls.work, "log")
        logs = sorted(n for n in os.listdir(folder) if n.endswith("_KLIX.log")) if os.path.isdir(folder) else []
        assert len(logs) == 1, "one day file expected: %s\n%s" % (logs, cls.client)
        cls.log_path = os.path.join(cls.work, "log", logs[0])
        with open(cls.log_path, "rb") as f:
            cls.raw = f.read().decode("latin-1")
        cls.lines = cls.raw.split("\r\n")[:-1]

    @classmethod
    def tearDownClass(cls):
        if not os.environ.get("KLIX_KEEP_SCENARIOS"):
            shutil.rmtree(cls.work, ignore_errors=True)

    def messages(self, pattern):
        """The messages (stamp and marks taken off) that match `pattern`."""
        out = []
        for line in self.lines:
            body = MARKS.sub("", line)[15:]
            if re.search(pattern, body):
                out.append(body)
        return out

    def test_every_line_has_its_stamp_tag_date_process_and_thread(self):
        self.assertGreater(len(self.lines), 200, self.client)
        pids = set()
        for line in self.lines:
            self.assertRegex(line, r"^\[\d\d:\d\d:\d\d:\d\d\d\] \[(KLIX|KLIX_PD|KLIXu\.dll|KLIX_PD\.dll)\]")
            m = MARKS.search(line)
            self.assertIsNotNone(m, line)
            self.assertEqual(m.group(1).replace("-", ""), os.path.basename(self.log_path)[:8], line)
            pids.add(m.group(2))
        self.assertEqual(len(pids), 1, "one process wrote the file")
        threads = {MARKS.search(l).group(3) for l in self.lines}
        self.assertGreater(len(threads), 1, "the scanner library's event threads log too")

    def test_versions_at_load_and_the_scanner_at_open(self):
        self.assertEqual(len(self.messages(r"^\[KLIX\] Init\(\) : KLIXu\.dll version \d+\.\d+\.\d+\.\d+$")), 1)
        self.assertEqual(len(self.messages(r"^\[KLIX_PD\] Init\(\) : KLIX_PD\.dll version \d+\.\d+\.\d+\.\d+$")), 1)
        self.assertGreaterEqual(len(self.messages(r"^\[KLIX\] LoadLibraryModule\(\) : IBScanUltimate\.dll version "
                                                  r"\d+\.\d+\.\d+\.\d+$")), 1)
        opened = self.messages(r"scanner opened")
        # The session opens it at the start and again after the cable is back.
        self.assertGreaterEqual(len(opened), 2, self.client)
        for line in opened:
            self.assertRegex(line, r'^\[KLIX\] KLIX_OpenDevice\(\) : scanner opened : handle \w+, model "KOJAK", '
                                   r'serial "SIM1001" \(Quillomark_KJ_SIM1001\), description ("[^"]+" ?)+$')

    def test_a_plain_line_when_the_scanner_leaves_and_comes_back(self):
        left = self.messages(r"scanner Quillomark_KJ_SIM1001 left")
        self.assertEqual(left, ['[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : scanner Quillomark_KJ_SIM1001 '
                                'left (model "KOJAK", open)'])
        at = self.lines.index(next(l for l in self.lines if "SIM1001 left" in l))
        back = [l for l in self.lines[at:] if "scanner Quillomark_KJ_SIM1001 attached" in l]
        self.assertGreaterEqual(len(back), 1, "the scanner is told back after it left")

    def test_every_ntgten_call_ends_with_its_result_name_and_duration(self):
        results = self.messages(r"^\[KLIX_PD\] NTGTEN_\w+\(\) : result ")
        for line in results:
            self.assertRegex(line, r"^\[KLIX_PD\] NTGTEN_\w+\(\) : result -?\d+ \([a-z][^()]*\), \d+ ms$")
        calls = {re.match(r"^\[KLIX_PD\] (NTGTEN_\w+)", l).group(1) for l in results}
        for call in ("NTGTEN_MAIN_CheckDevice", "NTGTEN_MAIN_Init", "NTGTEN_FINGER_Init", "NTGTEN_GRABBER_JobKind",
                     "NTGTEN_GRABBER_live", "NTGTEN_FINGER_takePicture", "NTGTEN_GRABBER_freeze",
                     "NTGTEN_FINGER_exit", "NTGTEN_MAIN_Exit"):
            self.assertIn(call, calls)
        pictures = [l for l in results if "NTGTEN_FINGER_takePicture()" in l]
        self.assertEqual([re.search(r"result (-?\d+ \([^)]*\))", l).group(1) for l in pictures],
                         ["0 (ok)", "-15 (scanner unplugged)", "0 (ok)"], self.client)
        # A picture waits for the finger to settle first: the call itself is short,
        # the live start to its result is the settle time.
        self.assertTrue(any(re.search(r"NTGTEN_MAIN_CheckDevice\(\) : result -201 \(no scanner attached or listed\)",
                                      l) for l in results))

    def test_a_line_per_picture(self):
        pictures = self.messages(r"^\[KLIX_PD\] NTGTEN_FINGER_takePicture\(\) : picture : ")
        self.assertEqual(len(pictures), 3, self.client)
        first, failed, again = pictures
        self.assertRegex(first, r"job 1 right thumb rolled, canvas 600 x 600, image \d+ x \d+, roll \d+, "
                                r"quality [1-5], blank yes -> image copied$")
        self.assertRegex(failed, r"job 2 right index rolled, canvas 600 x 600, image none, roll -, quality -, "
                                 r"blank - -> no image$")
        self.assertRegex(again, r"job 2 right index rolled, canvas 600 x 600, image \d+ x \d+, roll \d+, "
                                r"quality [1-5], blank no -> image copied$")

    def timeline(self, *args):
        run = subprocess.run([sys.executable, os.path.join(SCRIPTS, "log-timeline.py"), self.log_path] + list(args),
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return run.stdout

    def blocks(self, text):
        return {int(m.group(1)): m.group(0) for m in re.finditer(r"(?ms)^capture (\d+) .*?^  result: [^\n]*$", text)}

    def test_timeline_text_has_a_block_per_capture_with_the_failed_one_marked(self):
        text = self.timeline()
        self.assertTrue(text.startswith("3 captures, 1 failed, 0 slow (over 15000 ms)\n"), text)
        blocks = self.blocks(text)
        self.assertEqual(sorted(blocks), [1, 2, 3], text)
        self.assertRegex(blocks[1], r"^capture 1  pid \d+  \d{4}-\d\d-\d\d [\d:.]+  1 right thumb rolled\n")
        self.assertRegex(blocks[2], r"^capture 2 .* 2 right index rolled  \[FAILED\]\n")
        self.assertRegex(blocks[3], r"^capture 3 .* 2 right index rolled\n")
        self.assertIn("live start", blocks[1])
        self.assertRegex(blocks[1], r"\+ +\d+\.\d{3} s    NTGTEN_FINGER_takePicture -> 0 ok  \(\d+ ms\)")
        self.assertRegex(blocks[1], r"picture: job 1 right thumb rolled, .* blank yes -> image copied")
        self.assertRegex(blocks[2], r"! scanner Quillomark_KJ_SIM1001 left")
        self.assertRegex(blocks[2], r"! NTGTEN_FINGER_takePicture -> -15 scanner unplugged")
        self.assertRegex(blocks[2], r"result: -15 scanner unplugged; took \d+\.\d{3} s")
        self.assertRegex(blocks[3], r"result: 0 ok; took \d+\.\d{3} s from the live start")
        # Each picture was asked for after the 1.5 s settle time.
        for n in (1, 3):
            took = float(re.search(r"took (\d+\.\d+) s", blocks[n]).group(1))
            self.assertGreaterEqual(took, 1.5, blocks[n])

    def test_slow_mark_and_the_picture(self):
        png = os.path.join(self.work, "timeline.png")
        text = self.timeline("--slow-ms", "1000", "--png", png)
        self.assertTrue(text.startswith("3 captures, 1 failed, 3 slow (over 1000 ms)\n"), text)
        blocks = self.blocks(text)
        self.assertRegex(blocks[1], r"^capture 1 .*  \[SLOW\]\n")
        self.assertRegex(blocks[2], r"^capture 2 .*  \[FAILED, SLOW\]\n")
        self.assertRegex(blocks[3], r"^capture 3 .*  \[SLOW\]\n")
        self.assertIn("picture: " + png, text)
        self.assertEqual(png_size(png), (1280, 58 + 3 * 34 + 40))
        keep = os.environ.get("KLIX_TIMELINE_PNG")
        if keep:
            shutil.copy(png, keep)


class TwoProcessesInOneDayFile(unittest.TestCase):
    """A small fixture of the lines two stations' processes wrote into one
    day file, interleaved: each process's captures stay its own, a call's
    entry goes where it began, and --pid keeps one process."""

    LINES = [
        ("10:00:00:000", 100, "[KLIX_PD] NTGTEN_GRABBER_JobKind : Job kind : 1"),
        ("10:00:00:010", 100, "[KLIX_PD] NTGTEN_GRABBER_live() : result 0 (ok), 10 ms"),
        ("10:00:00:020", 200, "[KLIX_PD] NTGTEN_GRABBER_live() : result 0 (ok), 5 ms"),
        ("10:00:02:000", 100, "[KLIX_PD] NTGTEN_FINGER_takePicture() : picture : job 1 right thumb rolled, canvas 600 x "
                              "600, image 400 x 500, roll 3, quality 2, blank no -> image copied"),
        ("10:00:02:000", 100, "[KLIX_PD] NTGTEN_FINGER_takePicture() : result 0 (ok), 1500 ms"),
        ("10:00:02:500", 200, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : scanner Quillomark_KJ_7 left (model "
                              "\"KOJAK\", open)"),
        ("10:00:03:000", 200, "[KLIX_PD] NTGTEN_FINGER_takePicture() : result 996 (no image), 2000 ms"),
        ("10:00:03:100", 100, "[KLIX_PD] NTGTEN_GRABBER_freeze() : result 0 (ok), 3 ms"),
        ("10:00:03:200", 200, "[KLIX_PD] NTGTEN_GRABBER_freeze() : result 0 (ok), 3 ms"),
    ]

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="klix-timeline-")
        self.path = os.path.join(self.work, "20270102_KLIX.log")
        with open(self.path, "wb") as f:
            for stamp, pid, message in self.LINES:
                f.write(("[%s] %s {2027-01-02 pid %d tid %d}\r\n" % (stamp, message, pid, pid + 4)).encode())

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def timeline(self, *args):
        run = subprocess.run([sys.executable, os.path.join(SCRIPTS, "log-timeline.py"), self.path] + list(args),
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return run.stdout

    def test_each_process_keeps_its_captures(self):
        png = os.path.join(self.work, "t.png")
        text = self.timeline("--png", png)
        self.assertTrue(text.startswith("2 captures, 1 failed, 0 slow (over 15000 ms)\n"), text)
        self.assertRegex(text, r"(?m)^capture 1  pid 100  2027-01-02 10:00:00\.000  1 right thumb rolled\n"
                               r"  \+  0\.000 s    live start  \(10 ms\)\n"
                               r"  \+  0\.500 s    NTGTEN_FINGER_takePicture -> 0 ok  \(1500 ms\)\n")
        self.assertRegex(text, r"(?m)^capture 2  pid 200  2027-01-02 10:00:00\.015  -  \[FAILED\]\n")
        self.assertRegex(text, r"(?m)^  \+  2\.485 s  ! scanner Quillomark_KJ_7 left")
        self.assertRegex(text, r"(?m)^  result: 996 no image; took 2\.985 s from the live start; "
                               r"picture calls 2\.000 s; errors 2$")
        self.assertEqual(png_size(png), (1280, 58 + 2 * 34 + 40))

    def test_pid_keeps_one_process(self):
        text = self.timeline("--pid", "200")
        self.assertTrue(text.startswith("1 captures, 1 failed, 0 slow (over 15000 ms)\n"), text)
        self.assertNotIn("pid 100", text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
