"""Small icon files built from scratch, shaped as an attacker or an unlucky
user would leave them: a PE module or an .ico file whose many entries all
name one image, modules of many large images to cut short while they are
read. Shared by the fuzz seeds (fuzz/make-seeds) and the truncation stress
check; `python3 hostile_files.py KIND OUT [ARGS]` writes one file."""
import struct
import sys

RT_ICON, RT_GROUP_ICON = 3, 14


def dib(side, seed=1):
    """A 32-bit DIB icon image, side x side, its pixels a pattern from seed."""
    head = struct.pack('<IiiHHIIiiII', 40, side, 2 * side, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytes(((i * 7 + seed) & 255) for i in range(side * side * 4))
    mask = bytes(((side + 31) // 32) * 4 * side)
    return head + xor + mask


def group(entries):
    """A group-icon directory; entries are (side, bytes_in_res, icon_id)."""
    out = struct.pack('<HHH', 0, 1, len(entries))
    for side, size, ident in entries:
        out += struct.pack('<BBBBHHIH', side & 255, side & 255, 0, 0, 1, 32, size, ident)
    return out


def ico(images, offsets=None):
    """An .ico file of DIB images; offsets, if given, overrides where each
    entry points (index into images)."""
    count = len(offsets) if offsets is not None else len(images)
    out = struct.pack('<HHH', 0, 1, count)
    at, starts = 6 + 16 * count, []
    for im in images:
        starts.append(at)
        at += len(im)
    for k in (offsets if offsets is not None else range(len(images))):
        out += struct.pack('<BBBBHHII', 32, 32, 0, 0, 1, 32, len(images[k]), starts[k])
    return out + b''.join(images)


def pe(resources):
    """A 64-bit PE module holding only a resource section; resources are
    (type, name, bytes) with numeric type and name, grouped as given."""
    types = {}
    for t, n, data in resources:
        types.setdefault(t, {}).setdefault(n, data)
    tree, leaves = bytearray(), []

    def directory(ids):
        return bytearray(struct.pack('<IIHHHH', 0, 0, 0, 0, 0, len(ids))) + bytes(8 * len(ids))

    root = directory(sorted(types))
    tree += root
    name_dirs = []
    for ti, t in enumerate(sorted(types)):
        struct.pack_into('<II', tree, 16 + 8 * ti, t, 0x80000000 | len(tree))
        names = sorted(types[t])
        at = len(tree)
        tree += directory(names)
        for ni, n in enumerate(names):
            name_dirs.append((at + 16 + 8 * ni, n, types[t][n]))
    for entry_at, n, data in name_dirs:
        struct.pack_into('<II', tree, entry_at, n, 0x80000000 | len(tree))
        at = len(tree)
        tree += directory([0])
        leaves.append((at + 16, data))
    data_entries = []
    for lang_at, data in leaves:
        struct.pack_into('<II', tree, lang_at, 0, len(tree))
        data_entries.append(len(tree))
        tree += bytes(16)
    for entry_at, (_, data) in zip(data_entries, leaves):
        while len(tree) % 8:
            tree += b'\0'
        struct.pack_into('<II', tree, entry_at, 0x1000 + len(tree), len(data))
        tree += data
    head = bytearray(0x200)
    head[0:2] = b'MZ'
    struct.pack_into('<I', head, 0x3C, 0x40)
    struct.pack_into('<IHHIIIHH', head, 0x40, 0x4550, 0x8664, 1, 0, 0, 0, 240, 0x2102)
    opt = 0x40 + 24
    struct.pack_into('<H', head, opt, 0x20B)
    struct.pack_into('<I', head, opt + 108, 16)
    struct.pack_into('<II', head, opt + 112 + 2 * 8, 0x1000, len(tree))
    sec = opt + 240
    struct.pack_into('<8sIIIIIIHHI', head, sec, b'.rsrc', len(tree), 0x1000, len(tree), 0x200,
                     0, 0, 0, 0, 0x40000040)
    return bytes(head) + bytes(tree)


def shared_image_pe(entries, side):
    """One group of `entries` entries, all naming one RT_ICON."""
    image = dib(side)
    return pe([(RT_ICON, 1, image), (RT_GROUP_ICON, 1, group([(32, len(image), 1)] * entries))])


def shared_image_ico(entries, side):
    """`entries` directory entries all pointing at one image."""
    return ico([dib(side)], [0] * entries)


def many_images_pe(icons, side):
    """`icons` groups of one image each, the images side x side."""
    res = []
    for i in range(1, icons + 1):
        image = dib(side, i)
        res += [(RT_ICON, i, image), (RT_GROUP_ICON, i, group([(side, len(image), i)]))]
    return pe(res)


if __name__ == '__main__':
    kind, out, args = sys.argv[1], sys.argv[2], [int(a) for a in sys.argv[3:]]
    make = {'shared-pe': shared_image_pe, 'shared-ico': shared_image_ico,
            'many-pe': many_images_pe}[kind]
    with open(out, 'wb') as f:
        f.write(make(*args))
