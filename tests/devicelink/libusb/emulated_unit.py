"""Emulated Tarvolink units on an emulated USB bus (umockdev).

A test fixture for programs that reach the unit through libusb-1.0: every
unit is a sysfs device plus a usbdevfs node whose ioctls are answered here, so
the program under test runs its real libusb code against it.

What a unit does:
  - answers the usbdevfs requests libusb 1.0.26 issues: capabilities, control
    and bulk URBs (submit, reap, discard), configuration, claim and release,
    kernel-driver query, detach (disconnect) and re-attach (connect);
  - can start with a kernel driver (cdc_acm) bound to interface 0, which makes
    set-configuration and claim fail with EBUSY until the driver is detached,
    as the kernel does;
  - plays a script: each command line received (bytes up to CR) is looked up
    in a table of replies; unknown lines are answered "ERROR";
  - can be unplugged (the "remove" uevent, then pending URBs complete with
    ENODEV) and plugged in again.

URB completion is signalled to libusb the way the kernel does it, through
POLLOUT on the device node: the node is a FIFO that the bus keeps full while
nothing is reapable and drains when a URB completes.

The process using this module must itself run under libumockdev-preload
(see run_with_units.py): libusb learns about plug and unplug only through
uevents, and those reach the program under test only from a preloaded sender.
"""

import errno
import os
import shutil
import struct
import threading

import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402


def _ioc(direction, nr, size):
    return (direction << 30) | (size << 16) | (ord("U") << 8) | nr


_NONE, _WRITE, _READ = 0, 1, 2
_PTR = struct.calcsize("P")

# usbdevfs requests (linux/usbdevice_fs.h), 64-bit layouts.
CONTROL = _ioc(_READ | _WRITE, 0, 24)
SETINTERFACE = _ioc(_READ, 4, 8)
SETCONFIGURATION = _ioc(_READ, 5, 4)
GETDRIVER = _ioc(_WRITE, 8, 260)
SUBMITURB = _ioc(_READ, 10, 56)
DISCARDURB = _ioc(_NONE, 11, 0)
REAPURB = _ioc(_WRITE, 12, _PTR)
REAPURBNDELAY = _ioc(_WRITE, 13, _PTR)
CLAIMINTERFACE = _ioc(_READ, 15, 4)
RELEASEINTERFACE = _ioc(_READ, 16, 4)
CONNECTINFO = _ioc(_WRITE, 17, 8)
IOCTL = _ioc(_READ | _WRITE, 18, 16)
RESET = _ioc(_NONE, 20, 0)
CLEAR_HALT = _ioc(_READ, 21, 4)
DISCONNECT = _ioc(_NONE, 22, 0)
CONNECT = _ioc(_NONE, 23, 0)
GET_CAPABILITIES = _ioc(_READ, 26, 4)
DISCONNECT_CLAIM = _ioc(_READ, 27, 264)
GET_SPEED = _ioc(_NONE, 31, 0)

NAMES = {v: k for k, v in list(globals().items())
         if k.isupper() and isinstance(v, int) and k not in ("_NONE", "_WRITE", "_READ", "_PTR")}

CAP_ZERO_PACKET = 0x01
CAP_NO_PACKET_SIZE_LIM = 0x04

URB_TYPE_CONTROL = 2
URB_TYPE_BULK = 3
# struct usbdevfs_urb: type, endpoint, status, flags, buffer, buffer_length,
# actual_length, ...
URB_SIZE = 56
URB_STATUS = 4
URB_BUFFER = 16
URB_BUFFER_LENGTH = 24
URB_ACTUAL_LENGTH = 28

EP_OUT = 0x01
EP_IN = 0x82
EP_NOTIFY = 0x83


def descriptors(vendor_id, product_id):
    """Device descriptor plus the one configuration, as sysfs shows them."""
    device = struct.pack("<BBHBBBBHHHBBBB", 18, 1, 0x0200, 0x02, 0, 0, 64,
                         vendor_id, product_id, 0x0100, 1, 2, 0, 1)
    interface0 = struct.pack("<BBBBBBBBB", 9, 4, 0, 0, 3, 0x0A, 0, 0, 0)
    ep_out = struct.pack("<BBBBHB", 7, 5, EP_OUT, 2, 64, 0)
    ep_in = struct.pack("<BBBBHB", 7, 5, EP_IN, 2, 64, 0)
    ep_notify = struct.pack("<BBBBHB", 7, 5, EP_NOTIFY, 3, 16, 10)
    body = interface0 + ep_out + ep_in + ep_notify
    config = struct.pack("<BBHBBBBB", 9, 2, 9 + len(body), 1, 1, 0, 0x80, 50)
    return device + config + body


class _Urb:
    def __init__(self, data, buffer, urb_type, endpoint, length):
        self.data = data          # IoctlData of the client's struct usbdevfs_urb
        self.buffer = buffer      # IoctlData of its buffer (None when empty)
        self.type = urb_type
        self.endpoint = endpoint
        self.length = length
        self.status = 0
        self.actual = 0
        self.payload = b""


class Unit:
    """One emulated unit: its script, its USB state and what it has seen."""

    def __init__(self, bus, name, busnum, devnum, vendor_id, product_id, driver=None, configuration=1,
                 fail=None, node_mode=0o666):
        self.bus = bus
        self.node_mode = node_mode  # access to the device node, as udev would set it
        self.fail = fail           # "claim": every claim is refused (another program holds it)
        self.name = name
        self.busnum = busnum
        self.devnum = devnum
        self.vendor_id = vendor_id
        self.product_id = product_id
        self.initial_driver = driver
        self.initial_configuration = configuration
        self.replies = {}          # command bytes (no CR) -> reply bytes
        self.lock = threading.RLock()
        self.handler = None
        self.plugged = False
        self._reset_usb_state()

    # -- identity -------------------------------------------------------
    @property
    def devnode(self):
        return "/dev/bus/usb/%03d/%03d" % (self.busnum, self.devnum)

    @property
    def syspath(self):
        port = self.devnum  # one port per address keeps paths distinct
        return "/sys/devices/pci0000:00/0000:00:14.0/usb%d/%d-%d" % (self.busnum, self.busnum, port)

    def _reset_usb_state(self):
        self.configuration = self.initial_configuration
        self.driver = {0: self.initial_driver} if self.initial_driver else {}
        self.detached = {}         # interface -> driver we took it from
        self.claimed = set()
        self.pending_in = []       # submitted IN URBs waiting for data
        self.reapable = []         # completed URBs in completion order
        self.to_host = bytearray() # bytes the unit has sent and no URB took yet
        self.trickling = bytearray()  # sent without ending a transfer (see trickle)
        self.partial = bytearray() # received bytes after the last CR
        self.lines = []            # command lines received
        self.log = []              # usbdevfs requests seen, one text each
        self.gone = False

    # -- script ---------------------------------------------------------
    def script(self, command, reply):
        with self.lock:
            self.replies[bytes(command)] = bytes(reply)

    def push(self, data):
        """The unit sends bytes on its own (unsolicited output)."""
        with self.lock:
            self.to_host += data
            self._feed_in()

    def _received(self, data):
        self.partial += data
        while b"\r" in self.partial:
            line, _, rest = bytes(self.partial).partition(b"\r")
            self.partial = bytearray(rest)
            self.lines.append(line)
            self.to_host += self.replies.get(line, b"ERROR\r\n")
        self._feed_in()

    def trickle(self, data):
        """The unit sends bytes as whole packets that do not end the IN
        transfer: the host's read gets them only when it gives up waiting."""
        with self.lock:
            self.trickling += data
            self._feed_in()

    def _feed_in(self):
        while self.pending_in and (self.to_host or self.trickling):
            urb = self.pending_in[0]
            room = urb.length - len(urb.payload)
            if self.trickling:
                urb.payload += bytes(self.trickling[:room])
                del self.trickling[:room]
                urb.actual = len(urb.payload)
                if not self.to_host and urb.actual < urb.length:
                    return  # still filling; a discard hands over what is there
            room = urb.length - len(urb.payload)
            urb.payload += bytes(self.to_host[:room])
            del self.to_host[:room]
            urb.actual = len(urb.payload)
            self.pending_in.pop(0)
            self._complete(urb, 0)

    def _complete(self, urb, status):
        urb.status = status
        self.reapable.append(urb)
        self.bus._signal(self)

    # -- usbdevfs -------------------------------------------------------
    def handle(self, client):
        request = client.get_request()
        with self.lock:
            try:
                result = self._dispatch(client, request)
            except OSError as e:
                client.complete(-1, e.errno)
                return True
            except Exception as e:  # noqa: BLE001 - an unanswered ioctl would hang the program
                self._note("%s (emulation error: %s)" % (NAMES.get(request, hex(request)), e))
                client.complete(-1, errno.EIO)
                return True
        client.complete(result, 0)
        return True

    def _fail(self, code):
        raise OSError(code, os.strerror(code))

    def _note(self, text):
        self.log.append(text)

    def _int_arg(self, client):
        data = client.get_arg().resolve(0, 4)
        return struct.unpack("<I", bytes(data.retrieve()))[0]

    def _bound_elsewhere(self, interface):
        drv = self.driver.get(interface)
        return drv is not None and drv != "usbfs"

    def _dispatch(self, client, request):
        name = NAMES.get(request, "0x%x" % request)
        if self.gone and request not in (REAPURB, REAPURBNDELAY, DISCARDURB):
            self._note(name + " (gone)")
            self._fail(errno.ENODEV)

        if request == GET_CAPABILITIES:
            self._note(name)
            data = client.get_arg().resolve(0, 4)
            data.update(0, struct.pack("<I", CAP_ZERO_PACKET | CAP_NO_PACKET_SIZE_LIM))
            return 0
        if request == SETCONFIGURATION:
            value = self._int_arg(client)
            self._note("%s %d" % (name, value))
            if any(self._bound_elsewhere(i) for i in self.driver):
                self._fail(errno.EBUSY)
            if value not in (0, 1):
                self._fail(errno.EINVAL)
            self.configuration = value
            self.bus._set_config_attr(self)
            return 0
        if request in (CLAIMINTERFACE, RELEASEINTERFACE):
            interface = self._int_arg(client)
            self._note("%s %d" % (name, interface))
            if interface != 0 or self.configuration != 1:
                self._fail(errno.EINVAL if request == RELEASEINTERFACE else errno.ENOENT)
            if request == CLAIMINTERFACE:
                if self._bound_elsewhere(interface) or self.fail == "claim":
                    self._fail(errno.EBUSY)
                self.claimed.add(interface)
                self.driver[interface] = "usbfs"
            else:
                if interface not in self.claimed:
                    self._fail(errno.EINVAL)
                self.claimed.discard(interface)
                self.driver.pop(interface, None)
            return 0
        if request == DISCONNECT_CLAIM:
            data = client.get_arg().resolve(0, 264)
            raw = bytes(data.retrieve())
            interface, _flags = struct.unpack("<II", raw[:8])
            self._note("%s %d" % (name, interface))
            if interface != 0 or self.configuration != 1:
                self._fail(errno.ENOENT)
            if self.fail == "claim":
                self._fail(errno.EBUSY)
            drv = self.driver.get(interface)
            if drv is not None and drv != "usbfs":
                self.detached[interface] = drv
            self.claimed.add(interface)
            self.driver[interface] = "usbfs"
            return 0
        if request == GETDRIVER:
            data = client.get_arg().resolve(0, 260)
            interface = struct.unpack("<I", bytes(data.retrieve())[:4])[0]
            self._note("%s %d" % (name, interface))
            drv = self.driver.get(interface)
            if drv is None:
                self._fail(errno.ENODATA)
            data.update(4, drv.encode() + b"\0")
            return 0
        if request == IOCTL:
            data = client.get_arg().resolve(0, 16)
            interface, code = struct.unpack("<iI", bytes(data.retrieve())[:8])
            sub = NAMES.get(code, "0x%x" % code)
            self._note("%s %s %d" % (name, sub, interface))
            if code == DISCONNECT:
                drv = self.driver.get(interface)
                if drv is None:
                    self._fail(errno.ENODATA)
                if drv != "usbfs":
                    self.detached[interface] = drv
                self.driver.pop(interface, None)
                self.claimed.discard(interface)
                return 0
            if code == CONNECT:
                if interface in self.claimed:
                    self._fail(errno.EBUSY)
                drv = self.detached.pop(interface, None)
                if drv is not None:
                    self.driver[interface] = drv
                return 0
            self._fail(errno.ENOTTY)
        if request == SUBMITURB:
            return self._submit(client, name)
        if request in (REAPURB, REAPURBNDELAY):
            return self._reap(client)
        if request == DISCARDURB:
            address = struct.unpack("<Q", bytes(client.get_arg().retrieve())[:8])[0]
            self._note(name)
            for urb in self.pending_in:
                if urb.data.client_addr == address:
                    self.pending_in.remove(urb)
                    self._complete(urb, -errno.ENOENT)
                    return 0
            self._fail(errno.EINVAL)
        if request == CONTROL:
            data = client.get_arg().resolve(0, 24)
            rt, req, value, index, length = struct.unpack("<BBHHH", bytes(data.retrieve())[:8])
            self._note("%s %02x %02x %04x %04x" % (name, rt, req, value, index))
            if rt == 0x80 and req == 0x08 and length >= 1:
                buf = data.resolve(16, length)
                buf.update(0, bytes([self.configuration]))
                return 1
            return 0
        if request == CLEAR_HALT:
            self._note("%s %02x" % (name, self._int_arg(client)))
            return 0
        self._note(name + " (unsupported)")
        self._fail(errno.ENOTTY)

    def _submit(self, client, name):
        data = client.get_arg().resolve(0, URB_SIZE)
        raw = bytes(data.retrieve())
        urb_type, endpoint = raw[0], raw[1]
        length = struct.unpack_from("<i", raw, URB_BUFFER_LENGTH)[0]
        buffer = data.resolve(URB_BUFFER, length) if length > 0 else None
        urb = _Urb(data, buffer, urb_type, endpoint, length)
        if urb_type == URB_TYPE_CONTROL and endpoint == 0:
            setup = bytes(buffer.retrieve())[:8]
            rt, req, value, index, wlength = struct.unpack("<BBHHH", setup)
            text = "CONTROL %02x %02x %04x %04x" % (rt, req, value, index)
            # Like usbfs: a request addressed to an interface needs that
            # interface, which a bound kernel driver keeps.
            if rt & 0x1F == 1:
                if self.configuration != 1:
                    self._note(text + " (unconfigured)")
                    self._fail(errno.EHOSTUNREACH)
                if self._bound_elsewhere(index & 0xFF):
                    self._note(text + " (busy)")
                    self._fail(errno.EBUSY)
            self._note(text)
            reply = b""
            if rt == 0x80 and req == 0x08 and wlength >= 1:
                reply = bytes([self.configuration])
            urb.payload = setup + reply
            urb.actual = len(reply)
            self._complete(urb, 0)
            return 0
        if urb_type != URB_TYPE_BULK or endpoint not in (EP_OUT, EP_IN):
            self._note("%s %02x (refused)" % (name, endpoint))
            self._fail(errno.EINVAL)
        if self.configuration != 1:
            self._fail(errno.ENOENT)
        if self._bound_elsewhere(0):
            self._note("%s %02x (busy)" % (name, endpoint))
            self._fail(errno.EBUSY)
        if endpoint == EP_OUT:
            payload = bytes(buffer.retrieve()) if buffer is not None else b""
            self._note("%s %02x %d" % (name, endpoint, len(payload)))
            urb.actual = len(payload)
            self._complete(urb, 0)
            self._received(payload)
            return 0
        self._note("%s %02x" % (name, endpoint))
        self.pending_in.append(urb)
        self._feed_in()
        return 0

    def _reap(self, client):
        slot = client.get_arg().resolve(0, _PTR)
        if not self.reapable:
            self.bus._unsignal(self)
            self._fail(errno.ENODEV if self.gone else errno.EAGAIN)
        urb = self.reapable.pop(0)
        urb.data.update(URB_STATUS, struct.pack("<i", urb.status))
        urb.data.update(URB_ACTUAL_LENGTH, struct.pack("<i", urb.actual))
        if urb.payload and urb.buffer is not None and (urb.endpoint & 0x80 or urb.type == URB_TYPE_CONTROL):
            urb.buffer.update(0, urb.payload)
        slot.set_ptr(0, urb.data)
        if not self.reapable:
            self.bus._unsignal(self)
        return 0

    def unplugged(self):
        """Everything in flight ends with 'no such device'."""
        with self.lock:
            self.gone = True
            for urb in self.pending_in:
                self._complete(urb, -errno.ENODEV)
            self.pending_in = []
            self.bus._signal(self)


class Bus:
    """The emulated USB bus: a umockdev testbed holding any number of units."""

    def __init__(self):
        self.testbed = UMockdev.Testbed.new()
        self.root = self.testbed.get_root_dir()
        self.units = {}
        self._fifo = {}
        self._ensure_folders()

    def _ensure_folders(self):
        # libusb looks for these at initialisation, also when no unit is there.
        os.makedirs(os.path.join(self.root, "dev/bus/usb"), exist_ok=True)
        os.makedirs(os.path.join(self.root, "sys/bus/usb/devices"), exist_ok=True)

    # -- node signalling --------------------------------------------------
    def _node_path(self, unit):
        return os.path.join(self.root, unit.devnode.lstrip("/"))

    def _make_node(self, unit):
        path = self._node_path(unit)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if os.path.lexists(path):
            os.unlink(path)
        os.mkfifo(path)
        os.chmod(path, unit.node_mode)
        fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
        self._fifo[unit.name] = fd
        self._unsignal(unit)

    def _drop_node(self, unit):
        fd = self._fifo.pop(unit.name, None)
        if fd is not None:
            os.close(fd)
        path = self._node_path(unit)
        if os.path.lexists(path):
            os.unlink(path)

    def _signal(self, unit):
        """Makes the node writable: libusb sees POLLOUT and reaps."""
        fd = self._fifo.get(unit.name)
        if fd is None:
            return
        try:
            while os.read(fd, 65536):
                pass
        except BlockingIOError:
            pass

    def _unsignal(self, unit):
        """Fills the node so that poll() blocks until the next completion."""
        fd = self._fifo.get(unit.name)
        if fd is None:
            return
        chunk = b"\0" * 4096
        try:
            while True:
                os.write(fd, chunk)
        except BlockingIOError:
            pass

    # -- sysfs ------------------------------------------------------------
    def _set_config_attr(self, unit):
        value = "%d\n" % unit.configuration if unit.configuration else "\n"
        self.testbed.set_attribute(unit.syspath, "bConfigurationValue", value)

    def _record(self, unit):
        desc = descriptors(unit.vendor_id, unit.product_id)
        config = "%d" % unit.configuration if unit.configuration else ""
        lines = [
            "P: " + unit.syspath[len("/sys"):],
            "E: SUBSYSTEM=usb",
            "E: DEVTYPE=usb_device",
            "E: DRIVER=usb",
            "E: DEVNAME=" + unit.devnode,
            "E: BUSNUM=%03d" % unit.busnum,
            "E: DEVNUM=%03d" % unit.devnum,
            "E: PRODUCT=%x/%x/100" % (unit.vendor_id, unit.product_id),
            "A: busnum=%d\\n" % unit.busnum,
            "A: devnum=%d\\n" % unit.devnum,
            "A: speed=12\\n",
            "A: idVendor=%04x\\n" % unit.vendor_id,
            "A: idProduct=%04x\\n" % unit.product_id,
            "A: bcdDevice=0100\\n",
            "A: bDeviceClass=02\\n",
            "A: bNumConfigurations=1\\n",
            "A: bNumInterfaces= 1\\n",
            "A: bConfigurationValue=%s\\n" % config,
            "A: manufacturer=Tarvolink\\n",
            "A: product=Tarvolink unit\\n",
            "H: descriptors=" + desc.hex().upper(),
        ]
        return "\n".join(lines) + "\n"

    # -- plugging -----------------------------------------------------------
    def add_unit(self, name, busnum, devnum, vendor_id, product_id, driver=None, configuration=1, fail=None,
                 node_mode=0o666):
        unit = Unit(self, name, busnum, devnum, vendor_id, product_id, driver, configuration, fail, node_mode)
        self.units[name] = unit
        self.plug(name)
        return unit

    def plug(self, name):
        unit = self.units[name]
        if unit.plugged:
            return
        with unit.lock:
            unit._reset_usb_state()
        # Node and ioctl handler first: libusb may open the unit as soon as
        # it sees the "add" event, which add_from_string sends last.
        self._make_node(unit)
        handler = UMockdev.IoctlBase()
        handler.connect("handle-ioctl", lambda _h, client: unit.handle(client))
        self.testbed.attach_ioctl(unit.devnode, handler)
        # The preload connects to this socket before it opens the node, so a
        # program run as another user must be able to reach it; access is
        # decided by the node's own mode, as on a real system.
        os.chmod(os.path.join(self.root, "ioctl", unit.devnode.lstrip("/")), 0o777)
        unit.handler = handler
        self.testbed.add_from_string(self._record(unit))
        unit.plugged = True

    def unplug(self, name):
        unit = self.units[name]
        if not unit.plugged:
            return
        # Debian's libusb hears of removal only through the uevent; the
        # device must still be in sysfs when it is sent.
        self.testbed.uevent(unit.syspath, "remove")
        unit.unplugged()
        self.testbed.remove_device(unit.syspath)
        try:
            self.testbed.detach_ioctl(unit.devnode)
        except Exception:  # noqa: BLE001 - already gone is fine
            pass
        self._drop_node(unit)
        unit.handler = None
        unit.plugged = False
        self._ensure_folders()

    def close(self):
        for name in list(self.units):
            self.unplug(name)

    def destroy(self):
        """Unplugs everything and removes the testbed's folder."""
        self.close()
        self.testbed = None
        shutil.rmtree(self.root, ignore_errors=True)
