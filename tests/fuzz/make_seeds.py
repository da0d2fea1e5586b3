#!/usr/bin/env python3
"""Writes the hand-made seed corpus of the fuzz targets (corpus/<target>/) and the inputs that
once broke a parser (regressions/<target>/), each described here by what it means. The targets
that read structured values take them as fuzz_check.h's Bytes reads them; the others take the
bytes of their input as they are. Run it after changing a target's reading order:
    tests/fuzz/make_seeds.py
"""
import pathlib
import shutil
import struct

here = pathlib.Path(__file__).resolve().parent
top = here.parent.parent


class Values:
    """Bytes for fuzz::Bytes, in the order the target reads them."""

    def __init__(self):
        self.out = bytearray()

    def number(self, fmt, v):
        self.out += struct.pack('<' + fmt, v)
        return self

    def u8(self, v): return self.number('B', v)
    def u16(self, v): return self.number('H', v)
    def u32(self, v): return self.number('I', v)
    def i32(self, v): return self.number('i', v)
    def i64(self, v): return self.number('q', v)
    def f64(self, v): return self.number('d', v)

    def flag(self, v):
        return self.u8(1 if v else 0)

    def between(self, low, high, v):
        span, raw = high - low, v - low
        if span < 0xFF:
            return self.u8(raw)
        if span < 0xFFFF:
            return self.u16(raw)
        return self.number('Q', raw % (1 << 64))

    def text(self, limit, s):
        b = s.encode() if isinstance(s, str) else bytes(s)
        self.between(0, limit, len(b))
        self.out += b
        return self

    def raw(self, b):
        self.out += b.encode() if isinstance(b, str) else bytes(b)
        return self


def write(folder, name, data):
    path = here / folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(bytes(data.out if isinstance(data, Values) else data))


# ---- EDID ----
def edid(vendor='VNT', product=0x2A01, serial=12345, name='Vantile 27', extensions=0, break_sum=False):
    b = bytearray(128)
    b[0:8] = b'\x00\xff\xff\xff\xff\xff\xff\x00'
    code = 0
    for c in vendor:
        code = code << 5 | (ord(c) - ord('A') + 1)
    b[8:10] = struct.pack('>H', code)
    b[10:12] = struct.pack('<H', product)
    b[12:16] = struct.pack('<I', serial)
    b[16], b[17], b[18], b[19] = 1, 33, 1, 4
    # The monitor name descriptor, ended by a line feed and padded with spaces.
    text = name.encode()[:13]
    text = text + (b'\n' + b' ' * 12)[: 13 - len(text)] if len(text) < 13 else text
    b[54:72] = b'\x00\x00\x00\xfc\x00' + text
    b[126] = extensions
    b[127] = (-sum(b[:127])) % 256
    if break_sum:
        b[127] ^= 1
    blocks = bytes(b)
    for i in range(extensions):
        e = bytearray(128)
        e[0], e[1] = 0x02, 0x03
        e[127] = (-sum(e[:127])) % 256
        blocks += bytes(e)
    return blocks


write('corpus/edid', 'monitor-with-name', edid())
write('corpus/edid', 'with-extension-block', edid(extensions=1))
write('corpus/edid', 'bad-checksum', edid(break_sum=True))
write('corpus/edid', 'name-thirteen-characters', edid(name='ABCDEFGHIJKLM'))
write('corpus/edid', 'header-only', edid()[:8])

# ---- DDC/CI ----
def checksum(reply):
    x = 0x50
    for c in reply:
        x ^= c
    return x


# Leading values: the VCP code asked for, the capability offset asked for, the current input.
feature = bytes([0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32])
write('corpus/ddc', 'luminance-reply', Values().u8(0x10).u16(0).u16(0).raw(feature + bytes([checksum(feature)])))
caps = b'(prot(monitor)type(lcd)model(V27)cmds(01 02 03 07 0C E3 F3)vcp(02 04 10 12 60(0F 11 12) 62 DF)mccs_ver(2.2))'
write('corpus/ddc', 'capability-string-with-inputs', Values().u8(0x60).u16(0).u16(0x11).raw(caps))
chunk = bytes([0x6E, 0x80 | 35, 0xE3, 0x00, 0x00]) + caps[:32]
write('corpus/ddc', 'capability-reply-first-chunk', Values().u8(0xF3).u16(0).u16(0).raw(chunk + bytes([checksum(chunk)])))
write('corpus/ddc', 'inputs-nested-and-repeated', Values().u8(0x60).u16(0).u16(0x0F).raw(b'vcp(60(0F 0F 00 11( 12)) 10)'))

# ---- guardian request lines ----
write('corpus/guardian_request', 'a-session', b'hold 5\nsettle 5\nrelease 5\nhold-ramp 64\nrelease-ramp 64\n')
write('corpus/guardian_request', 'refused', b'hold 0\nhold\nhold x\nsettle-ramp 3\nhold 4294967296\n\n')
write('corpus/guardian_request', 'overlong-line', b'hold ' + b'1' * 70 + b'\nhold 7\n')

# ---- world files ----
(here / 'corpus/world').mkdir(parents=True, exist_ok=True)
shutil.copy(top / 'docs/example-world.json', here / 'corpus/world/example-world.json')
shutil.copy(top / 'src/platform/sim/default-world.json', here / 'corpus/world/default-world.json')
write('corpus/world', 'unknown-key', b'{"displays": [{"id": 1, "modes": [{"id": 1, "width": 800, "height": 600}], "currentMode": 1, "colour": 3}]}')
write('corpus/world', 'empty', b'{}')

# ---- settings file ----
favourites = b'[{\\"display\\":5,\\"mode\\":{\\"width\\":1920,\\"height\\":1080,\\"hz\\":60}}]'
screens = b'[{\\"name\\":\\"Studio\\",\\"width\\":1920,\\"height\\":1080,\\"hiDPI\\":false,\\"serial\\":7}]'
write('corpus/settings', 'favourites-and-screens',
      Values().text(64, 'written value').raw(b'[General]\nfavoriteModes=@ByteArray(' + favourites + b')\nvirtualScreens=@ByteArray(' + screens + b')\nshowInMenu=false\n'))
write('corpus/settings', 'not-an-ini-file', Values().text(64, '').raw(b'\x00\xff[General\n=@ByteArray(\n'))

# ---- property lists (writer and reader round trip) ----
# A value: 0 string, 1 integer, 2 data, 3 array, 4 dictionary.
override = (Values().between(0, 4, 4).between(0, 4, 3)
            .text(32, 'DisplayProductName').between(0, 4, 0).text(32, 'Studio <27> & more')
            .text(32, 'DisplayVendorID').between(0, 4, 1).i64(0x5A4D)
            .text(32, 'IODisplayEDID').between(0, 4, 2).text(200, edid()[:64]))
write('corpus/property_list', 'override-dictionary', override)
write('corpus/property_list', 'nested-arrays', Values().between(0, 4, 3).between(0, 4, 2).between(0, 4, 3).between(0, 4, 1)
      .between(0, 2, 1).i64(-1).between(0, 4, 0).text(32, '\t tab and spaces \u00e9\U0001F600'))

# ---- DRM connectors and backlights in sysfs ----
# DRM entries: count, then each: name pick (0-5 usual, 6 own), device pick, status pick, edid?, ddc?, i2c children.
sysfs = Values().between(0, 5, 3)
sysfs.between(0, 6, 0).between(0, 2, 0).between(0, 3, 0).flag(0).flag(0).between(0, 2, 0)  # card0
sysfs.between(0, 6, 2).between(0, 2, 0).between(0, 3, 0).flag(1).text(300, edid()).flag(1).between(0, 3, 0).between(0, 2, 0)  # card0-eDP-1
sysfs.between(0, 6, 3).between(0, 2, 0).between(0, 3, 2).flag(0).flag(0).between(0, 2, 1).between(0, 3, 1)  # card0-DP-1, AUX channel
# Backlights: count, then name pick, type pick, max pick, actual pick, parent pick.
sysfs.between(0, 3, 2)
sysfs.between(0, 3, 0).between(0, 3, 0).between(0, 4, 0).between(0, 4, 0).between(0, 3, 0)  # intel_backlight raw on the card
sysfs.between(0, 3, 1).between(0, 3, 1).between(0, 4, 3).between(0, 4, 3).between(0, 3, 2)  # acpi_video0 firmware
write('corpus/sysfs', 'laptop-with-monitor', sysfs)
odd = Values().between(0, 5, 2)
odd.between(0, 6, 0).between(0, 2, 0).between(0, 3, 0).flag(0).flag(0).between(0, 2, 0)  # card0
odd.between(0, 6, 2).between(0, 2, 0).between(0, 3, 0).flag(0).flag(0).between(0, 2, 0)  # card0-eDP-1
odd.between(0, 3, 1).between(0, 3, 0).between(0, 3, 0).between(0, 4, 0).between(0, 4, 3).between(0, 3, 0)  # raw, 300 of 255
# A driver that reports more than its maximum: the level read above 1.
write('regressions/sysfs', 'actual-above-maximum', odd)

# ---- KDE output devices ----
def kde_device(v, name, enabled, x, y, modes, current, scale=1.0, transform=0):
    v.text(8, name).text(8, 'Vantile').text(8, 'V27').text(8, '123').flag(enabled).i32(x).i32(y).i32(600).i32(340)
    v.i32(transform).i32(int(scale * 256)).between(0, 4, len(modes))
    for w, h, r, p in modes:
        v.i32(w).i32(h).i32(r).flag(p)
    v.between(-1, 4, current)


kde = Values().between(0, 4, 2)
kde_device(kde, 'eDP-1', True, 0, 0, [(2560, 1600, 60000, True), (1920, 1200, 60000, False)], 0, 2.0)
kde_device(kde, 'DP-1', True, 1280, 0, [(1920, 1080, 60000, True)], 0, 1.0, 1)
kde.between(0, 4, 2).text(8, 'DP-1').text(8, 'eDP-1')
write('corpus/kde_output', 'laptop-and-monitor-turned', kde)
off = Values().between(0, 4, 1)
kde_device(off, 'HDMI-A-1', False, 0, 0, [(3840, 2160, 30000, True)], -1)
off.between(0, 4, 0)
write('corpus/kde_output', 'one-disabled', off)

# ---- X11 RandR snapshots ----
def x11_mode(v, index, w, h, clock=148500000, ht=2200, vt=1125):
    v.between(0, 7, index).u16(w).u16(h).u32(0).u32(clock).u16(ht).u16(vt)


def x11_output(v, name, crtc, crtcs, modes, mark=None, edid_bytes=b''):
    # crtc: None for none, else its index.
    v.text(8, name).flag(1)
    (v.between(0, 4, 0) if crtc is None else v.between(0, 4, 1).between(0, 4, crtc))
    v.between(0, 4, len(crtcs))
    for c in crtcs:
        v.between(0, 4, 1).between(0, 4, c)
    v.between(0, 4, len(modes))
    for m in modes:
        v.between(0, 7, m)
    v.between(0, 4, 1)
    if mark:
        v.flag(1).between(0, 4, mark[0]).between(0, 7, mark[1])
    else:
        v.flag(0)
    v.text(160, edid_bytes)


def x11_crtc(v, x, y, w, h, mode, outputs, rotation=0):
    v.u16(x).u16(y).u16(w).u16(h)
    (v.flag(0) if mode is None else v.flag(1).between(0, 7, mode))
    v.between(0, 3, rotation).between(0, 4, len(outputs))
    for o in outputs:
        v.between(0, 4, o)
    v.between(0, 4, 0)


def x11_settings(v, settings):
    v.between(0, 3, len(settings))
    for output, enabled in settings:
        v.between(0, 4, output).flag(0).flag(0).flag(0)
        (v.flag(1).flag(enabled) if enabled is not None else v.flag(0))
        v.flag(0).flag(0)


two = Values().between(0, 6, 2)
x11_mode(two, 0, 1920, 1080)
x11_mode(two, 1, 1280, 720, 74250000, 1650, 750)
two.between(0, 4, 2)
x11_output(two, 'DP-1', 0, [0, 1], [0, 1], edid_bytes=edid())
x11_output(two, 'HDMI-1', 1, [0, 1], [0, 1])
two.between(0, 4, 2)
x11_crtc(two, 0, 0, 1920, 1080, 0, [0])
x11_crtc(two, 1920, 0, 1280, 720, 1, [1])
two.flag(1).between(0, 4, 0).flag(1)  # DP-1 primary; outputs name their CRTCs
x11_settings(two, [(1, False)])
write('corpus/x11_snapshot', 'two-outputs-side-by-side', two)

mirror = Values().between(0, 6, 1)
x11_mode(mirror, 0, 1920, 1080)
mirror.between(0, 4, 2)
x11_output(mirror, 'DP-1', 0, [0, 1], [0])
x11_output(mirror, 'HDMI-1', 1, [0, 1], [0], mark=(0, 0))
mirror.between(0, 4, 2)
x11_crtc(mirror, 0, 0, 1920, 1080, 0, [0])
x11_crtc(mirror, 0, 0, 1920, 1080, 0, [1])
mirror.flag(1).between(0, 4, 0).flag(1)
x11_settings(mirror, [])
write('corpus/x11_snapshot', 'mirror-marked', mirror)

# An output whose CRTC the snapshot lacks (it went between two requests), switched on: the
# plan took the missing CRTC as free, and the update threw out of the configurator.
missing = Values().between(0, 6, 1)
x11_mode(missing, 0, 1920, 1080)
missing.between(0, 4, 2)
x11_output(missing, 'DP-1', 0, [0], [0])
x11_output(missing, 'HDMI-1', None, [3], [0])
missing.between(0, 4, 1)
x11_crtc(missing, 0, 0, 1920, 1080, 0, [0])
missing.flag(1).between(0, 4, 0).flag(0)
x11_settings(missing, [(1, True)])
write('regressions/x11_snapshot', 'crtc-missing-from-snapshot', missing)

# ---- GNOME GetCurrentState ----
def g_identity(v, connector_pick, vendor=None):
    v.between(0, 4, connector_pick)
    if vendor:
        v.flag(1).text(4, vendor[0]).text(8, vendor[1]).text(8, vendor[2])
    else:
        v.flag(0)


def g_props(v, values):
    # values: for each key in order, None (absent) or a Boolean.
    for value in values:
        if value is None:
            v.flag(0)
        else:
            v.flag(1).between(0, 3, 1).flag(value)


def g_mode(v, index, w, h, current, preferred=True, scales=(1, 2)):
    v.between(0, 5, index).flag(1).between(0, 8192, w).flag(1).between(0, 8192, h).flag(1).flag(1).between(1, 3, 1)
    v.between(0, 3, len(scales))
    for s in scales:
        v.flag(1).between(1, 3, s)
    g_props(v, [current, preferred, None])


def g_monitor(v, connector_pick, modes, builtin=False, vendor=None):
    g_identity(v, connector_pick, vendor)
    v.between(0, 4, len(modes))
    for m in modes:
        g_mode(v, *m)
    g_props(v, [builtin, None])


def g_logical(v, x, y, connectors, primary, scale=1, raw_x=None):
    if raw_x is None:
        v.flag(1).between(-4096, 8192, x)
    else:
        v.flag(0).i32(raw_x)
    v.flag(1).between(-4096, 8192, y).flag(1).between(1, 3, scale).flag(1).between(0, 7, 0).flag(primary)
    v.between(0, 2, len(connectors))
    for c in connectors:
        g_identity(v, c)


def g_end(v, settings=()):
    v.flag(1).flag(1).between(1, 2, 1).u32(7)
    v.between(0, 3, len(settings))
    for s in settings:
        v.raw(s)


def g_setting(monitor_count, monitor, mirror_of=None, transform=None):
    s = Values().between(0, monitor_count - 1, monitor).flag(0).flag(0)
    if mirror_of is None:
        s.flag(0)
    else:
        s.flag(1).flag(1).between(0, monitor_count - 1, mirror_of)
    s.flag(0)
    (s.flag(1).between(0, 7, transform) if transform is not None else s.flag(0))
    s.flag(0)
    return bytes(s.out)


def g_state(monitors, logicals, settings=()):
    """A reply of monitors (connector pick, modes, keywords of g_monitor) and logical monitors
    (keywords of g_logical), then the settings planned from it."""
    v = Values().between(0, 4, len(monitors))
    for connector, modes, *rest in monitors:
        g_monitor(v, connector, modes, **(rest[0] if rest else {}))
    v.between(0, 4, len(logicals))
    for logical in logicals:
        g_logical(v, **logical)
    g_end(v, settings)
    return v


one_mode = [(0, 1920, 1080, True)]
write('corpus/gnome_state', 'laptop-and-monitor', g_state(
    [(0, [(0, 2560, 1600, True), (1, 1920, 1200, False)], {'builtin': True, 'vendor': ('VNT', '0x2a01', '12345')}),
     (1, one_mode)],
    [dict(x=0, y=0, connectors=[0], primary=True, scale=2), dict(x=1280, y=0, connectors=[1], primary=False)],
    [g_setting(2, 1, transform=1)]))
write('corpus/gnome_state', 'two-mirrored', g_state(
    [(0, one_mode), (1, one_mode)], [dict(x=0, y=0, connectors=[0, 1], primary=True)], [g_setting(2, 1, mirror_of=0)]))

# A logical monitor names a connector whose monitor shows no mode, before another: the planner
# read its record of the logical monitors past the end (with no settings too).
write('regressions/gnome_state', 'connector-without-current-mode', g_state(
    [(0, [(0, 1920, 1080, False)]), (1, one_mode)],
    [dict(x=0, y=0, connectors=[0], primary=False), dict(x=0, y=0, connectors=[1], primary=True)]))

# Logical monitors at the ends of the int range: the planner's origin shift overflowed, and the
# guardian's look cast a position beyond int.
write('regressions/gnome_state', 'positions-at-int-limits', g_state(
    [(0, one_mode), (1, one_mode)],
    [dict(x=0, y=0, connectors=[0], primary=True, raw_x=-2**31),
     dict(x=0, y=0, connectors=[1], primary=False, raw_x=2**31 - 1)],
    [g_setting(2, 1, transform=1)]))

# Two monitors on one connector, one mirroring the other: the planner took the monitor out of
# its logical monitor and then used the logical monitor it had emptied.
write('regressions/gnome_state', 'duplicate-connectors-mirrored', g_state(
    [(0, one_mode), (0, one_mode)], [dict(x=0, y=0, connectors=[0], primary=True)], [g_setting(2, 0, mirror_of=1)]))
