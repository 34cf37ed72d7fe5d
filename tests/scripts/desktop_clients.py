"""What the desktop's own clients make of installed files, for desktop_clients.sh.

  desktop_clients.py state FILE...           file types and defaults (GIO), as JSON
  desktop_clients.py tumbler FILE...         thumbnails asked of tumbler over D-Bus
  desktop_clients.py gnome FILE...           thumbnails made by GNOME's factory
  desktop_clients.py same CACHE CLI FILE...  stored thumbnails against CLI's
  desktop_clients.py unclaimed DIRS ENTRY FILE...
                                             the files whose type no thumbnailer
                                             entry in DIRS but ENTRY claims

tumbler and gnome print one line per file: READY or the error the client gave.
Types GIO knows come from the environment (XDG_DATA_DIRS, HOME).
"""
import hashlib
import io
import json
import subprocess
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

# The types the users meet: the system's, and the ones the package adds.
TYPES = [
    'application/x-ms-dos-executable',
    'application/vnd.microsoft.portable-executable',
    'application/x-ms-ne-executable',
    'image/vnd.microsoft.icon',
    'image/x-win-bitmap',
    'application/x-navi-animation',
]


def content_type(path):
    info = Gio.File.new_for_path(path).query_info('standard::content-type', 0, None)
    return info.get_content_type()


def app_id(app):
    return app.get_id() if app else None


def state(files):
    out = {'files': {}, 'types': {}}
    for f in files:
        t = content_type(f)
        out['files'][f] = {
            'type': t,
            'default': app_id(Gio.AppInfo.get_default_for_type(t, False)),
            'offered': sorted(app_id(a) for a in Gio.AppInfo.get_all_for_type(t)),
        }
    for t in TYPES:
        out['types'][t] = {
            'default': app_id(Gio.AppInfo.get_default_for_type(t, False)),
            'offered': sorted(app_id(a) for a in Gio.AppInfo.get_all_for_type(t)),
        }
    json.dump(out, sys.stdout, indent=1, sort_keys=True)
    print()


def tumbler(files):
    name = 'org.freedesktop.thumbnails.Thumbnailer1'
    path = '/org/freedesktop/thumbnails/Thumbnailer1'
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    uris = [Gio.File.new_for_path(f).get_uri() for f in files]
    said = {}
    loop = GLib.MainLoop()

    def on_signal(_conn, _sender, _path, _iface, signal, params):
        args = params.unpack()
        if signal == 'Ready':
            for uri in args[1]:
                said[uri] = 'READY'
        elif signal == 'Error':
            for uri in args[1]:
                said[uri] = 'ERROR %d %s' % (args[2], args[3])
        elif signal == 'Finished':
            loop.quit()

    bus.signal_subscribe(None, name, None, path, None, Gio.DBusSignalFlags.NONE, on_signal)
    # The types as a file manager sends them: GIO's.
    args = GLib.Variant('(asasssu)', (uris, [content_type(f) for f in files], 'large',
                                      'default', 0))
    bus.call_sync(name, path, name, 'Queue', args, None, Gio.DBusCallFlags.NONE, 60000, None)
    GLib.timeout_add_seconds(120, loop.quit)
    loop.run()
    for f, uri in zip(files, uris):
        print(f, said.get(uri, 'NO ANSWER'))


def gnome(files):
    gi.require_version('GnomeDesktop', '3.0')
    from gi.repository import GnomeDesktop
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
    for f in files:
        g = Gio.File.new_for_path(f)
        info = g.query_info('standard::content-type,time::modified', 0, None)
        mime = info.get_content_type()
        mtime = info.get_attribute_uint64('time::modified')
        uri = g.get_uri()
        if not factory.can_thumbnail(uri, mime, mtime):
            print(f, 'ERROR no thumbnailer for', mime)
            continue
        try:
            pixbuf = factory.generate_thumbnail(uri, mime, None)
            factory.save_thumbnail(pixbuf, uri, mtime, None)
            print(f, 'READY')
        except GLib.Error as e:
            factory.create_failed_thumbnail(uri, mtime, None)
            print(f, 'ERROR', e.message)


def same(cache, cli, files):
    from PIL import Image
    bad = 0
    for f in files:
        uri = Gio.File.new_for_path(f).get_uri()
        stored = '%s/%s.png' % (cache, hashlib.md5(uri.encode()).hexdigest())
        try:
            got = Image.open(stored)
            got.load()
        except OSError as e:
            print(f, 'no stored thumbnail:', e)
            bad += 1
            continue
        drawn = subprocess.run([cli, 'thumbnail', '-s', '256', f, '-'], capture_output=True,
                               check=True).stdout
        want = Image.open(io.BytesIO(drawn)).convert('RGBA')
        if got.info.get('Thumb::URI') != uri:
            print(f, 'stored for', got.info.get('Thumb::URI'))
            bad += 1
        elif got.size != want.size or got.convert('RGBA').tobytes() != want.tobytes():
            print(f, 'stored %dx%d differs from the %dx%d drawn' % (got.size + want.size))
            bad += 1
        else:
            print(f, 'same pixels, %dx%d' % got.size)
    sys.exit(1 if bad else 0)


def unclaimed(dirs, entry, files):
    import configparser
    import glob
    import os
    claimed = set()
    for d in dirs.split(':'):
        for path in glob.glob(os.path.join(d, 'thumbnailers', '*.thumbnailer')):
            if os.path.basename(path) == entry:
                continue
            keys = configparser.ConfigParser(interpolation=None)
            keys.read(path)
            types = keys.get('Thumbnailer Entry', 'MimeType', fallback='')
            claimed |= {t for t in types.split(';') if t}
    for f in files:
        if content_type(f) not in claimed:
            print(f)


if __name__ == '__main__':
    verb, rest = sys.argv[1], sys.argv[2:]
    if verb == 'state':
        state(rest)
    elif verb == 'tumbler':
        tumbler(rest)
    elif verb == 'gnome':
        gnome(rest)
    elif verb == 'same':
        same(rest[0], rest[1], rest[2:])
    elif verb == 'unclaimed':
        unclaimed(rest[0], rest[1], rest[2:])
    else:
        sys.exit('unknown verb ' + verb)
