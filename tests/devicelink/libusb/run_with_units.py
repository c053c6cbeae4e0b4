#!/usr/bin/python3
"""Runs a program on an emulated USB bus that it can fill with Tarvolink units.

    run_with_units.py PROGRAM [ARGS...]

The program runs with libumockdev-preload and UMOCKDEV_DIR set, so its libusb
sees only the emulated bus. It steers the bus through two pipes whose file
descriptors are in TARVOLINK_UNIT_CONTROL ("<read fd>,<write fd>"): it writes
one request line and reads one answer line ("ok ..." or "error ...").

Requests (ids in hex, byte strings in hex, "-" for an empty one):
    add NAME BUS ADDRESS VID PID [driver=NAME] [config=N] [fail=claim]
    unplug NAME | plug NAME
    script NAME COMMAND REPLY     reply bytes for one command line (no CR)
    push NAME BYTES               the unit sends bytes on its own
    trickle NAME BYTES            ... without ending the transfer (a read
                                  gets them at its time-out)
    log NAME                      usbdevfs requests seen, ";"-separated
    lines NAME                    command lines received, ","-separated hex
    state NAME                    config=N claimed=0|1 driver=NAME|-
    clear NAME                    forgets the log and the received lines
    reset                         unplugs and forgets every unit

Exit status: the program's, or 77 (skip) when umockdev cannot be used here.
A --gtest_list_tests run is passed straight through, without a bus.
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree clean

import os
import select
import subprocess

SKIP = 77
PRELOAD = "libumockdev-preload.so.0"


def _under_preload():
    return PRELOAD in os.environ.get("LD_PRELOAD", "")


def _reexec_under_preload():
    env = dict(os.environ)
    env["LD_PRELOAD"] = (PRELOAD + " " + env.get("LD_PRELOAD", "")).strip()
    os.execve(sys.executable, [sys.executable] + sys.argv, env)


def _hex(text):
    return b"" if text == "-" else bytes.fromhex(text)


class Control:
    def __init__(self, bus):
        self.bus = bus

    def answer(self, line):
        words = line.split()
        if not words:
            return "error empty request"
        op, args = words[0], words[1:]
        try:
            return getattr(self, "op_" + op)(*args)
        except AttributeError:
            return "error unknown request " + op
        except Exception as e:  # noqa: BLE001 - reported to the test, which fails
            return "error %s: %s" % (type(e).__name__, e)

    def _unit(self, name):
        return self.bus.units[name]

    def op_add(self, name, busnum, devnum, vid, pid, *options):
        opts = dict(o.split("=", 1) for o in options)
        unit = self.bus.add_unit(name, int(busnum), int(devnum), int(vid, 16), int(pid, 16),
                                 driver=opts.get("driver"), configuration=int(opts.get("config", "1")),
                                 fail=opts.get("fail"))
        return "ok " + unit.devnode

    def op_unplug(self, name):
        self.bus.unplug(name)
        return "ok"

    def op_plug(self, name):
        self.bus.plug(name)
        return "ok"

    def op_script(self, name, command, reply):
        self._unit(name).script(_hex(command), _hex(reply))
        return "ok"

    def op_push(self, name, data):
        self._unit(name).push(_hex(data))
        return "ok"

    def op_trickle(self, name, data):
        self._unit(name).trickle(_hex(data))
        return "ok"

    def op_log(self, name):
        unit = self._unit(name)
        with unit.lock:
            return "ok " + ";".join(unit.log)

    def op_lines(self, name):
        unit = self._unit(name)
        with unit.lock:
            return "ok " + ",".join(line.hex() or "-" for line in unit.lines)

    def op_state(self, name):
        unit = self._unit(name)
        with unit.lock:
            return "ok config=%d claimed=%d driver=%s" % (
                unit.configuration, 1 if 0 in unit.claimed else 0, unit.driver.get(0) or "-")

    def op_reset(self):
        self.bus.close()
        self.bus.units.clear()
        return "ok"

    def op_clear(self, name):
        unit = self._unit(name)
        with unit.lock:
            unit.log.clear()
            unit.lines.clear()
        return "ok"


def serve(program):
    import emulated_unit  # needs gi and UMockdev; imported late so a skip can be reported

    bus = emulated_unit.Bus()
    to_child_r, to_child_w = os.pipe()
    from_child_r, from_child_w = os.pipe()
    env = child_environment(bus)
    env["TARVOLINK_UNIT_CONTROL"] = "%d,%d" % (to_child_r, from_child_w)
    child = subprocess.Popen(program, env=env, pass_fds=(to_child_r, from_child_w))
    os.close(to_child_r)
    os.close(from_child_w)

    control = Control(bus)
    pending = b""
    reader = os.fdopen(from_child_r, "rb", buffering=0)
    writer = os.fdopen(to_child_w, "wb", buffering=0)
    try:
        while True:
            ready, _, _ = select.select([reader], [], [], 0.2)
            if not ready:
                if child.poll() is not None:
                    break
                continue
            data = reader.read(4096)
            if not data:
                break
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                reply = control.answer(line.decode("utf-8", "replace"))
                try:
                    writer.write(reply.encode() + b"\n")
                except BrokenPipeError:
                    break
        return child.wait()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        bus.destroy()


def prepare():
    """Puts this process under the preload (re-executing it if needed) and
    checks the bindings. Returns None when the bus can be used, else the
    skip status after saying why."""
    if not _under_preload():
        if not any(os.path.exists(os.path.join(d, PRELOAD))
                   for d in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib", "/lib")):
            print("SKIP: %s not installed (package umockdev)" % PRELOAD)
            return SKIP
        _reexec_under_preload()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    try:
        import gi
        gi.require_version("UMockdev", "1.0")
        from gi.repository import UMockdev  # noqa: F401
    except (ImportError, ValueError) as e:
        print("SKIP: umockdev's Python bindings are unavailable (%s)" % e)
        return SKIP
    return None


def child_environment(bus):
    """The environment a program needs to see the emulated bus."""
    env = dict(os.environ)
    # The testbed sets UMOCKDEV_DIR in the C environment only.
    env["UMOCKDEV_DIR"] = bus.root
    # The preload comes before the sanitizer runtime in the load order.
    env["ASAN_OPTIONS"] = ",".join(filter(None, [env.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0"]))
    return env


def main():
    program = sys.argv[1:]
    if not program:
        print(__doc__, file=sys.stderr)
        return 2
    if "--gtest_list_tests" in program:
        return subprocess.call(program)
    skip = prepare()
    if skip is not None:
        return skip
    return serve(program)


if __name__ == "__main__":
    sys.exit(main())
