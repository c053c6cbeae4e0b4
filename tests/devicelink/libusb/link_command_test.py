#!/usr/bin/python3
"""tarvolink-link against emulated units: list, send and monitor end to end.

    link_command_test.py PATH/TO/tarvolink-link [List|Send|Monitor ...]

Exit status 77 (skip) when umockdev cannot be used here.
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree clean

import os
import queue
import signal
import subprocess
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_with_units as runner  # noqa: E402

LINK = None
BUS = None

UNIT1 = (0x16D0, 0x06AF)
UNIT2 = (0xEB03, 0x0920)


def run_link(*args, prefix=(), timeout=60):
    return subprocess.run(list(prefix) + [LINK] + list(args), env=runner.child_environment(BUS),
                          capture_output=True, text=True, timeout=timeout)


class Lines:
    """Collects a stream's lines on a thread so a test can wait for one."""

    def __init__(self, stream):
        self.seen = []
        self._queue = queue.Queue()
        threading.Thread(target=self._pump, args=(stream,), daemon=True).start()

    def _pump(self, stream):
        for line in stream:
            self._queue.put(line.rstrip("\n"))

    def wait_for(self, text, seconds):
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("%r did not appear within %s s; seen: %r" % (text, seconds, self.seen))
            try:
                line = self._queue.get(timeout=left)
            except queue.Empty:
                continue
            self.seen.append(line)
            if text in line:
                return line


class OnEmptyBus(unittest.TestCase):
    def setUp(self):
        BUS.close()
        BUS.units.clear()


class List(OnEmptyBus):
    def test_list_shows_units_of_both_identities_only(self):
        BUS.add_unit("second", 2, 5, *UNIT2)
        BUS.add_unit("mouse", 1, 3, 0x046D, 0xC077)
        BUS.add_unit("first", 1, 4, *UNIT1)
        r = run_link("list")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            "bus 001 address 004 id 16d0:06af can be opened",
            "bus 002 address 005 id eb03:0920 can be opened",
        ])

    def test_list_without_a_unit(self):
        BUS.add_unit("mouse", 1, 3, 0x046D, 0xC077)
        r = run_link("list")
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stdout, "")
        self.assertIn("no unit found", r.stderr)

    def test_list_says_busy_when_another_program_holds_the_unit(self):
        BUS.add_unit("held", 1, 2, *UNIT1, fail="claim")
        BUS.add_unit("free", 1, 3, *UNIT2)
        # A kernel driver on the interface is no other program: the open takes it.
        BUS.add_unit("acm", 1, 4, *UNIT1, driver="cdc_acm")
        r = run_link("list")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            "bus 001 address 002 id 16d0:06af busy",
            "bus 001 address 003 id eb03:0920 can be opened",
            "bus 001 address 004 id 16d0:06af can be opened",
        ])
        self.assertIn("another program", r.stderr)
        self.assertEqual(BUS.units["acm"].driver.get(0), "cdc_acm", "the check left the kernel driver alone")

    def test_list_without_permission_names_the_udev_rule(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the command as an unprivileged user")
        BUS.add_unit("locked", 1, 2, *UNIT1, node_mode=0o600)
        # The unprivileged program must reach the testbed and create its
        # uevent socket there.
        os.chmod(BUS.root, 0o777)
        r = run_link("list", prefix=("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"))
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stdout.splitlines(), ["bus 001 address 002 id 16d0:06af no permission to open"])
        rule_lines = [line for line in r.stderr.splitlines() if "60-tarvolink.rules" in line]
        self.assertEqual(len(rule_lines), 1, r.stderr)
        self.assertIn("permission", rule_lines[0])


class Send(OnEmptyBus):
    def test_send_waits_for_each_acknowledgement_and_prints_the_replies(self):
        unit = BUS.add_unit("u", 1, 2, *UNIT2)
        unit.script(b"ATI", b"+INFO:Version:2.31\r\n+INFO:ID:356000\r\nOK\r\n")
        unit.script(b"AT+TRACK?", b"+TRACK,5\r\nOK\r\n")
        r = run_link("send", "ATI", "AT+TRACK?", "--wait", "10")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(unit.lines, [b"ATI", b"AT+TRACK?"])
        for line in ("+INFO:Version:2.31", "+INFO:ID:356000", "+TRACK,5"):
            self.assertIn(line, r.stdout.splitlines())
        self.assertIn("connected eb03:0920", r.stderr)

    def test_send_stops_at_a_refused_command(self):
        unit = BUS.add_unit("u", 1, 2, *UNIT1)
        unit.script(b"AT+FIRST", b"OK\r\n")
        # AT+BAD has no script entry: the unit answers ERROR.
        r = run_link("send", "AT+FIRST", "AT+BAD", "AT+NEVER", "--wait", "10")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(unit.lines, [b"AT+FIRST", b"AT+BAD"])
        self.assertIn("AT+BAD", r.stderr)

    def test_send_without_a_unit_gives_up_after_the_wait(self):
        start = time.monotonic()
        r = run_link("send", "ATI", "--wait", "2")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("no unit appeared within 2 s", r.stderr)
        self.assertLess(time.monotonic() - start, 15)


    def test_send_to_a_unit_held_elsewhere_says_busy(self):
        BUS.add_unit("held", 1, 2, *UNIT1, fail="claim")
        r = run_link("send", "ATI", "--wait", "2")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("present but busy", r.stderr)
        self.assertNotIn("no unit appeared", r.stderr)


class Units(OnEmptyBus):
    """Two units alike: list shows their IDs, --unit chooses one."""

    def add_two(self):
        first = BUS.add_unit("first", 1, 4, *UNIT1)
        second = BUS.add_unit("second", 2, 5, *UNIT1)
        first.script(b"ATI", b"+INFO:Version:3.05\r\n+INFO:ID:358811047623914\r\nOK\r\n")
        second.script(b"ATI", b"+INFO:Version:3.05\r\n+INFO:ID:358811047623915\r\nOK\r\n")
        second.script(b"AT+TRACK?", b"+TRACK,5\r\nOK\r\n")
        return first, second

    def test_list_shows_each_units_id(self):
        self.add_two()
        r = run_link("list")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            "bus 001 address 004 id 16d0:06af can be opened ID 358811047623914",
            "bus 002 address 005 id 16d0:06af can be opened ID 358811047623915",
        ])

    def test_without_unit_the_command_refuses_and_lists_them(self):
        first, second = self.add_two()
        r = run_link("send", "AT+TRACK?", "--wait", "2")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertEqual(r.stderr.splitlines(), [
            "tarvolink-link: several units are present; choose one with --unit:",
            "  --unit 1:4  16d0:06af  ID 358811047623914  can be opened",
            "  --unit 2:5  16d0:06af  ID 358811047623915  can be opened",
        ])
        self.assertNotIn(b"AT+TRACK?", first.lines + second.lines)

    def test_unit_by_bus_address_or_id_reaches_that_unit(self):
        for selector in ("2:5", "358811047623915"):
            first, second = self.add_two()
            r = run_link("send", "--unit", selector, "AT+TRACK?", "--wait", "5")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("+TRACK,5", r.stdout.splitlines())
            self.assertEqual([line for line in second.lines if line != b"ATI"], [b"AT+TRACK?"], selector)
            self.assertNotIn(b"AT+TRACK?", first.lines, selector)
            BUS.close()
            BUS.units.clear()


class Monitor(OnEmptyBus):
    def test_monitor_lasts_the_seconds_asked(self):
        proc = subprocess.Popen([LINK, "monitor", "--seconds", "2"], env=runner.child_environment(BUS),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            # The first status line comes from the running event loop, after
            # the stop timer was armed.
            Lines(proc.stderr).wait_for("waiting for the unit", 15)
            started = time.monotonic()
            code = proc.wait(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(code, 0)
        self.assertGreaterEqual(time.monotonic() - started, 1.99)

    def test_monitor_shows_lines_and_follows_unplug_and_replug(self):
        unit = BUS.add_unit("u", 1, 2, *UNIT1)
        proc = subprocess.Popen([LINK, "monitor", "--seconds", "60"], env=runner.child_environment(BUS),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            out, err = Lines(proc.stdout), Lines(proc.stderr)
            err.wait_for("connected 16d0:06af", 15)
            unit.push(b"~boot 1\r\n+STATS,1,2\r\n")
            out.wait_for("~boot 1", 10)
            out.wait_for("+STATS,1,2", 5)

            BUS.unplug("u")
            err.wait_for("disconnected", 15)
            BUS.plug("u")
            err.wait_for("connected 16d0:06af", 15)
            unit.push(b"~boot 2\r\n")
            out.wait_for("~boot 2", 10)
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                code = proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise
        self.assertEqual(code, 0)


def main():
    global LINK, BUS
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    LINK = os.path.abspath(sys.argv[1])
    skip = runner.prepare()
    if skip is not None:
        return skip
    import emulated_unit

    BUS = emulated_unit.Bus()
    try:
        result = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2).result
    finally:
        BUS.destroy()
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
