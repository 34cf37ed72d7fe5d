"""Small icon files built from scratch, shaped as an attacker or an unlucky
user would leave them: a PE module or an .ico file whose many entries all
name one image, modules of many large images to cut short while they are
read. Shared by the fuzz seeds (fuzz/make-seeds) and the truncation stress
check; `python3 hostile_files.py KIND OUT [ARGS]` writes one file."""
import struct
import sys

RT_ICON, RT_GROUP_ICON = 3, 14


def dib(side, seed=1, bpp=32, masked=False):
    """A DIB icon image, side x side at bpp bits, its pixels a pattern from
    seed; masked, its AND mask a pattern too (else all zeros)."""
    colours = 1 << bpp if bpp <= 8 else 0
    head = struct.pack('<IiiHHIIiiII', 40, side, 2 * side, 1, bpp, 0, 0, 0, 0, 0, 0)
    table = bytes(((i * 37 + seed) & 255) for i in range(4 * colours))
    xor = bytes(((i * 7 + seed) & 255) for i in range(((side * bpp + 31) // 32) * 4 * side))
    mask = bytes(((side + 31) // 32) * 4 * side)
    if masked:
        mask = bytes(((i * 13 + seed) & 255) for i in range(len(mask)))
    return head + table + xor + mask


def group(entries):
    """A group-icon directory; entries are (side, bytes_in_res, icon_id)."""
    out = struct.pack('<HHH', 0, 1, len(entries))
    for side, size, ident in entries:
        out += struct.pack('<BBBBHHIH', side & 255, side & 255, 0, 0, 1, 32, size, ident)
    return out


def ne(groups, images, names=()):
    """A 16-bit icon library: group directories (naming images by their
    number from 1), the images, the names in the resident-name table."""
    table = struct.pack('<H', 0)
    data_at = 0xC0 + 2 + 8 * 2 + 12 * (len(groups) + len(images)) + 2
    names_table = b'\x03ICL' + b''.join(bytes([len(n)]) + n.encode() for n in names) + b'\0'
    at = data_at + len(names_table)
    blocks = []
    for type_id, items in ((14, groups), (3, images)):
        block = struct.pack('<HHI', 0x8000 | type_id, len(items), 0)
        for i, item in enumerate(items):
            block += struct.pack('<HHHHHH', at, len(item), 0x1C30, 0x8001 + i, 0, 0)
            at += len(item)
        blocks.append(block)
    table += b''.join(blocks) + b'\0\0'
    return ne_headers(table) + table + names_table + b''.join(groups) + b''.join(images)


def ne_headers(table):
    """The DOS header and the NE header of a module whose resource table
    (then the resident names) follows them at 0xC0."""
    dos = bytearray(0x80)
    dos[0:2] = b'MZ'
    struct.pack_into('<I', dos, 0x3C, 0x80)
    head = bytearray(0x40)
    head[0:2] = b'NE'
    struct.pack_into('<HH', head, 0x24, 0x40, 0x40 + len(table))
    return bytes(dos) + bytes(head)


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


def pe(resources, pe32=False, data_last=()):
    """A PE module holding only a resource section. resources are (type,
    name, bytes) or (type, name, bytes, language); types and names are
    numbers or strings, kept in the order given (named before numbered, as
    the format has them). The data of the types in data_last go after all
    other data, at the end of the file."""
    tree_of = {}
    for r in resources:
        t, n, data, lang = (tuple(r) + (0,))[:4]
        tree_of.setdefault(t, {}).setdefault(n, []).append((lang, data))

    def ordered(keys):
        return [k for k in keys if isinstance(k, str)] + [k for k in keys if not isinstance(k, str)]

    tree, strings, fixups = bytearray(), [], []

    def directory(keys):
        named = sum(isinstance(k, str) for k in keys)
        return bytearray(struct.pack('<IIHHHH', 0, 0, 0, 0, named, len(keys) - named)) + \
            bytes(8 * len(keys))

    def entry(at, key, target):
        if isinstance(key, str):
            strings.append((at, key))
            key = 0
        struct.pack_into('<II', tree, at, key, target)

    types = ordered(list(tree_of))
    tree += directory(types)
    name_dirs = []
    for ti, t in enumerate(types):
        names = ordered(list(tree_of[t]))
        entry(16 + 8 * ti, t, 0x80000000 | len(tree))
        at = len(tree)
        tree += directory(names)
        for ni, n in enumerate(names):
            name_dirs.append((at + 16 + 8 * ni, n, tree_of[t][n], t))
    leaves = []
    for entry_at, n, langs, t in name_dirs:
        entry(entry_at, n, 0x80000000 | len(tree))
        at = len(tree)
        tree += directory([lang for lang, _ in langs])
        for li, (lang, data) in enumerate(langs):
            leaves.append((at + 16 + 8 * li, lang, data, t))
    data_entries = []
    for lang_at, lang, data, t in leaves:
        struct.pack_into('<II', tree, lang_at, lang, len(tree))
        data_entries.append((len(tree), data, t in data_last))
        tree += bytes(16)
    for at, text in strings:
        units = text.encode('utf-16-le')
        struct.pack_into('<I', tree, at, 0x80000000 | len(tree))
        tree += struct.pack('<H', len(units) // 2) + units
    for entry_at, data, _ in sorted(data_entries, key=lambda d: d[2]):
        while len(tree) % 8:
            tree += b'\0'
        struct.pack_into('<II', tree, entry_at, 0x1000 + len(tree), len(data))
        tree += data
    head = bytearray(0x200)
    head[0:2] = b'MZ'
    struct.pack_into('<I', head, 0x3C, 0x40)
    opt_size = 224 if pe32 else 240
    struct.pack_into('<IHHIIIHH', head, 0x40, 0x4550, 0x14C if pe32 else 0x8664, 1, 0, 0, 0,
                     opt_size, 0x2102)
    opt = 0x40 + 24
    struct.pack_into('<H', head, opt, 0x10B if pe32 else 0x20B)
    dirs = opt + (96 if pe32 else 112)
    struct.pack_into('<I', head, dirs - 4, 16)
    struct.pack_into('<II', head, dirs + 2 * 8, 0x1000, len(tree))
    sec = opt + opt_size
    struct.pack_into('<8sIIIIIIHHI', head, sec, b'.rsrc', len(tree), 0x1000, len(tree), 0x200,
                     0, 0, 0, 0, 0x40000040)
    return bytes(head) + bytes(tree)


def shared_image_pe(entries, side):
    """One group of `entries` entries, all naming one RT_ICON."""
    image = dib(side)
    return pe([(RT_ICON, 1, image), (RT_GROUP_ICON, 1, group([(32, len(image), 1)] * entries))])


def shared_image_ne(entries, side):
    """One group of `entries` entries, all naming image 1."""
    image = dib(side)
    return ne([group([(side, len(image), 1)] * entries)], [image], ['X'])


def shared_image_ico(entries, side):
    """`entries` directory entries all pointing at one image."""
    return ico([dib(side)], [0] * entries)


def many_images_pe(icons, side):
    """`icons` groups of one image each, the images side x side, their
    bytes at the end of the file: its last page holds image bytes, few of
    them zero."""
    res = []
    for i in range(1, icons + 1):
        image = dib(side, i, masked=True)
        res += [(RT_ICON, i, image), (RT_GROUP_ICON, i, group([(side, len(image), i)]))]
    return pe(res, data_last=(RT_ICON,))


if __name__ == '__main__':
    kind, out, args = sys.argv[1], sys.argv[2], [int(a) for a in sys.argv[3:]]
    make = {'shared-pe': shared_image_pe, 'shared-ico': shared_image_ico,
            'shared-ne': shared_image_ne, 'many-pe': many_images_pe}[kind]
    with open(out, 'wb') as f:
        f.write(make(*args))
