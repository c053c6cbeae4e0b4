#!/usr/bin/python3
"""tarvolink-link download and upgrade over the real libusb path, against an
emulated unit that acknowledges exactly the lines a correct transfer sends.

    transfer_command_test.py PATH/TO/tarvolink-link PATH/TO/tarvolink-script [Download|Upgrade ...]

Exit status 77 (skip) when umockdev cannot be used here.
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree clean

import os
import subprocess
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_with_units as runner  # noqa: E402

LINK = None
SCRIPT_TOOL = None
BUS = None

UNIT1 = (0x16D0, 0x06AF)


def chunk_line(number, block):
    """The chunk line the unit expects for one 256-byte block."""
    assert len(block) == 256
    crc = zlib.crc32(block) ^ 0xFFFFFFFF  # the register without the final inversion
    return b"^^%04X%s-%08X" % (number, block.hex().upper().encode(), crc)


def run_link(*args, timeout=60):
    return subprocess.run([LINK] + list(args), env=runner.child_environment(BUS), capture_output=True,
                          text=True, timeout=timeout)


class Transfers(unittest.TestCase):
    def setUp(self):
        BUS.close()
        BUS.units.clear()
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)


class Download(Transfers):
    def test_download_sends_the_minimised_image_block_by_block(self):
        script = self.path("counter.txt")
        with open(script, "w") as f:
            f.write("//~~STARTUP\n" + "".join("COUNTER = COUNTER + %d\n" % i for i in range(60)) +
                    "//~~TIMER\nCOUNTER = 0\n")
        image_file = self.path("image.bin")
        # The emulation's preload is in this environment too: the tool needs the
        # same sanitizer option as the programs under test.
        subprocess.run([SCRIPT_TOOL, "image", script, "-o", image_file], check=True, capture_output=True,
                       env=runner.child_environment(BUS))
        with open(image_file, "rb") as f:
            image = f.read()
        self.assertEqual(len(image), 16384)
        # Up to and including the seventh NUL, in whole blocks.
        end = [i for i, b in enumerate(image) if b == 0][6] + 1
        blocks = [image[o:o + 256] for o in range(0, end, 256)]
        self.assertGreater(len(blocks), 1)
        expected = [b"?", b"^FW,BASIC_SOURCE_06"]
        expected += [chunk_line(0x240 + i, block) for i, block in enumerate(blocks)]
        expected.append(b"AT+SOURCE=%d" % (0x240 + len(blocks) - 1))

        unit = BUS.add_unit("u", 1, 2, *UNIT1)
        unit.script(b"?", b"+?v,6,0\r\nOK\r\n")
        for line in expected[1:]:
            unit.script(line, b"OK\r\n")
        r = run_link("download", script, "--wait", "10")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(unit.lines, expected)
        self.assertIn("code sent", r.stderr)

    def test_a_refused_block_is_sent_once_more_then_the_download_fails(self):
        unit = BUS.add_unit("u", 1, 2, *UNIT1)
        unit.script(b"^FW,BASIC_SOURCE_06", b"OK\r\n")
        # delete-code: one zero block, which this unit refuses (no script entry).
        r = run_link("delete-code", "--wait", "10")
        self.assertEqual(r.returncode, 1, r.stderr)
        zero = chunk_line(0x240, bytes(256))
        self.assertEqual(unit.lines, [b"^FW,BASIC_SOURCE_06", zero, zero])
        self.assertIn("Error updating source code!", r.stderr)


class Upgrade(Transfers):
    def test_upgrade_sends_the_image_and_the_install_command(self):
        image = bytes((i * 7 + 3) & 0xFF for i in range(300))
        fw = self.path("unit.fw")
        with open(fw, "wb") as f:
            f.write(b'"Tarvolink","3.10"'.ljust(256, b"\0") + image)
        padded = image.ljust(512, b"\0")
        expected = [chunk_line(0, padded[:256]), chunk_line(1, padded[256:]), b"AT+FWUPGRADE=1"]
        self.assertTrue(expected[1].startswith(b"^^0001"))

        unit = BUS.add_unit("u", 1, 2, *UNIT1)
        for line in expected:
            unit.script(line, b"OK\r\n")
        r = run_link("upgrade", fw, "--yes", "--wait", "10")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(unit.lines, expected)
        self.assertIn("Unit upgraded. Please wait for unit to restart", r.stderr)


def main():
    global LINK, SCRIPT_TOOL, BUS
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    LINK = os.path.abspath(sys.argv[1])
    SCRIPT_TOOL = os.path.abspath(sys.argv[2])
    skip = runner.prepare()
    if skip is not None:
        return skip
    import emulated_unit

    BUS = emulated_unit.Bus()
    try:
        result = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2).result
    finally:
        BUS.destroy()
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
