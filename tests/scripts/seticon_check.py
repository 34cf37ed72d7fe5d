"""Checks one module that set-icon wrote against the one it read, with
icoutils' wrestool and pefile:

    seticon_check.py BEFORE AFTER ICON [GROUP]

- the group icon GROUP (default: the first in directory order, or 1 when
  BEFORE had none) extracts as ICON: the same entries and image bytes;
- every other resource extracts with the bytes it had (other group icons
  as the .ico files they make);
- pefile reads AFTER without warnings (but for its counts of one byte
  value, and those BEFORE gave already), the
  checksum verifies where AFTER has one, and AFTER has one where BEFORE
  had;
- data after BEFORE's last section is where it was.
Prints each failure and exits 1 on any."""
import re
import struct
import subprocess
import sys

import pefile

before, after, icon = sys.argv[1:4]
failures = []


def fail(text):
    failures.append(text)
    print(f'FAIL {after}: {text}')


def resources(path):
    out = subprocess.run(['wrestool', '-l', path], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r"--type=(\S+) --name=(?:'([^']*)'|(\S+)) --language=(\d+)", line)
        if m:
            found.append((m.group(1), m.group(2) if m.group(2) is not None else m.group(3),
                          m.group(4)))
    return found


def extract(path, t, name, lang, raw=True):
    args = ['wrestool', '-x', f'--type={t}', f'--name={name}', f'--language={lang}', path]
    if raw:
        args.insert(2, '--raw')
    return subprocess.run(args, capture_output=True).stdout


def trim_ico(b):
    # wrestool writes as many bytes after the images as the group resource
    # is long; the .ico its directory describes ends before them.
    n = struct.unpack_from('<H', b, 4)[0]
    end = 6 + 16 * n
    for i in range(n):
        size, off = struct.unpack_from('<II', b, 6 + 16 * i + 8)
        end = max(end, off + size)
    return b[:end]


old = resources(before)
new = resources(after)
groups = [r for r in old if r[0] == '14']
group = sys.argv[4] if len(sys.argv) > 4 else (groups[0][1] if groups else '1')
new_groups = [r for r in new if r[0] == '14' and r[1].upper() == group.upper()]
if not new_groups:
    fail(f'no group icon {group}')
else:
    got = trim_ico(extract(after, '14', new_groups[0][1], new_groups[0][2], raw=False))
    want = open(icon, 'rb').read()
    if got != want:
        fail(f'group {group} extracts as {len(got)} bytes unlike {icon} ({len(want)} bytes)')
for t, name, lang in old:
    if t == '3' or (t == '14' and name.upper() == group.upper()):
        continue
    raw = t != '14'
    a = extract(before, t, name, lang, raw)
    b = extract(after, t, name, lang, raw)
    if not raw:
        a, b = trim_ico(a), trim_ico(b)
    if a != b:
        fail(f'resource type {t} name {name} language {lang} changed ({len(a)} -> {len(b)} bytes)')

pe_before = pefile.PE(before)
pe = pefile.PE(after)
# pefile's counts of one byte value (a guess about damaged files that small
# programs set off) say nothing of the layout; warnings the module read
# gave already (a DLL without entry point) are not the writer's.
known = set(pe_before.get_warnings())
for w in pe.get_warnings():
    if not re.match(r'Byte 0x[0-9a-f]{2} makes up', w) and w not in known:
        fail(f'pefile: {w}')
if pe_before.OPTIONAL_HEADER.CheckSum != 0:
    if pe.OPTIONAL_HEADER.CheckSum == 0:
        fail('its checksum is gone')
    elif not pe.verify_checksum():
        fail(f'its checksum {pe.OPTIONAL_HEADER.CheckSum:#x} is not {pe.generate_checksum():#x}')
elif pe.OPTIONAL_HEADER.CheckSum != 0:
    fail('it has a checksum where there was none')
if pe.OPTIONAL_HEADER.SizeOfImage % pe.OPTIONAL_HEADER.SectionAlignment:
    fail('SizeOfImage is not section-aligned')
last = max(s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData) for s in pe.sections)
if pe.OPTIONAL_HEADER.SizeOfImage < last:
    fail('SizeOfImage ends before the last section')
for s in pe.sections:
    if s.PointerToRawData % pe.OPTIONAL_HEADER.FileAlignment or \
       s.SizeOfRawData % pe.OPTIONAL_HEADER.FileAlignment:
        fail(f'section {s.Name!r} is not file-aligned')
rsrc = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2]
if not any(s.VirtualAddress <= rsrc.VirtualAddress and
           rsrc.VirtualAddress + rsrc.Size <= s.VirtualAddress + s.Misc_VirtualSize
           for s in pe.sections):
    fail('the resource directory lies in no section')

data_before = open(before, 'rb').read()
data_after = open(after, 'rb').read()
end = max((s.PointerToRawData + s.SizeOfRawData for s in pe_before.sections
           if s.SizeOfRawData), default=0)
cert = pe_before.OPTIONAL_HEADER.DATA_DIRECTORY[4]
tail = data_before[end:cert.VirtualAddress] if cert.Size else data_before[end:]
if pe_before.FILE_HEADER.PointerToSymbolTable == 0 and tail.strip(b'\0'):
    if data_after[end:end + len(tail)] != tail:
        fail(f'the {len(tail)} bytes after the last section moved or changed')
sys.exit(1 if failures else 0)
