'''A stand-in for the UDisks2 disk service, as a python3-dbusmock template: one drive with the
block devices given in the parameters, which records every Mount, Unmount and PowerOff call.

Parameters (JSON): "calls": the file the calls are appended to; "ready": a file made once the
service stands; "busy": how many Unmount calls are refused with "target is busy"; "blocks": a
list of {"name", "device" (dev_t), "mounts" (list; present for a file system), "mountAt"}.
'''
import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

BLOCK = 'org.freedesktop.UDisks2.Block'
FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'
DRIVE = 'org.freedesktop.UDisks2.Drive'


def _paths(points):
    return dbus.Array([dbus.Array([dbus.Byte(b) for b in p.encode() + b'\0'], signature='y') for p in points],
                      signature='ay')


def load(mock, parameters):
    refusals = {'busy': parameters.get('busy', 0)}

    def record(line):
        with open(parameters['calls'], 'a', encoding='utf-8') as calls:
            calls.write(line + '\n')

    def name(obj):
        return obj.path.rsplit('/', 1)[1]

    def quiet(options):
        return ' quiet' if options.get('auth.no_user_interaction') else ''

    def power_off(self, options):
        record('PowerOff ' + name(self) + quiet(options))

    def unmount(self, options):
        if refusals['busy'] > 0:
            refusals['busy'] -= 1
            record('Unmount ' + name(self) + ' refused')
            raise dbus.exceptions.DBusException('target is busy', name='org.freedesktop.UDisks2.Error.DeviceBusy')
        record('Unmount ' + name(self) + quiet(options))
        self.props[FILESYSTEM]['MountPoints'] = _paths([])

    def mount(self, options):
        record('Mount ' + name(self) + quiet(options))
        point = self.mount_at
        self.props[FILESYSTEM]['MountPoints'] = _paths([point])
        return point

    drive = MAIN_OBJ + '/drives/Stick'
    mock.AddObject(drive, DRIVE, {}, [('PowerOff', 'a{sv}', '', power_off)])
    for block in parameters['blocks']:
        path = MAIN_OBJ + '/block_devices/' + block['name']
        mock.AddObject(path, BLOCK, {'DeviceNumber': dbus.UInt64(block['device']), 'Drive': dbus.ObjectPath(drive)},
                       [])
        if 'mounts' in block:
            obj = mockobject.objects[path]
            obj.mount_at = block.get('mountAt', '')
            obj.AddProperties(FILESYSTEM, {'MountPoints': _paths(block['mounts'])})
            obj.AddMethods(FILESYSTEM, [('Mount', 'a{sv}', 's', mount), ('Unmount', 'a{sv}', '', unmount)])
    with open(parameters['ready'], 'w', encoding='utf-8'):
        pass
