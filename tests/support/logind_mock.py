# Prepares python3-dbusmock's login manager on the bus of DBUS_SYSTEM_BUS_ADDRESS for the
# backlight tests: the caller's session at .../session/auto gets SetBrightness, which writes the
# level into the fake sysfs tree the way the kernel would show it (actual_brightness).
#
#   logind_mock.py SYSFS_ROOT session        a session whose SetBrightness works
#   logind_mock.py SYSFS_ROOT ERROR_NAME     no session: SetBrightness answers that error
import os
import sys
import time

import dbus

root, mode = sys.argv[1], sys.argv[2]
bus = dbus.SystemBus()
for _ in range(400):
    if bus.name_has_owner('org.freedesktop.login1'):
        break
    time.sleep(0.05)
else:
    sys.exit('the login manager did not come up')

manager = dbus.Interface(bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1'),
                         'org.freedesktop.DBus.Mock')
path = '/org/freedesktop/login1/session/auto'
if mode == 'session':
    manager.AddSession('auto', 'seat0', dbus.UInt32(os.getuid()), 'user', True)
    code = '''
subsystem, name, value = args
if subsystem != "backlight":
    raise dbus.exceptions.DBusException("Invalid subsystem " + subsystem,
                                        name="org.freedesktop.DBus.Error.InvalidArgs")
device = os.path.join(ROOT, "class", "backlight", name)
if "/" in name or name in ("", ".", "..") or not os.path.isdir(device):
    raise dbus.exceptions.DBusException("Failed to open device " + name,
                                        name="org.freedesktop.DBus.Error.FileNotFound")
with open(os.path.join(device, "actual_brightness"), "w") as f:
    f.write("%d\\n" % value)
'''.replace('ROOT', repr(root))
else:
    # The caller belongs to no session: the path names nothing the login manager can serve.
    manager.AddObject(path, 'org.freedesktop.login1.Session', {}, [])
    code = 'raise dbus.exceptions.DBusException("Caller does not belong to any known session", name=%r)' % mode
session = dbus.Interface(bus.get_object('org.freedesktop.login1', path), 'org.freedesktop.DBus.Mock')
session.AddMethod('org.freedesktop.login1.Session', 'SetBrightness', 'ssu', '', code)
