#!/usr/bin/env bash
# Saves stopped at random moments by a signal leave nothing behind: after
# each, the folder holds only the targets, and every target is either as it
# was before (or absent) or complete. New files and replaced ones, through
# save-icl, save-icon and save-icons.
#
# One gap is known and counted rather than failed: a replacement gets a name
# of its own for the link and the rename that put it in place, and a KILL
# between those two calls (microseconds, no signal handler runs) leaves that
# complete file, as TARGET.tessellon-XXXXXX, beside the untouched target. The
# next save into the folder must remove it. With SAVE_KILL_NAMED=1 (a file
# system without unnamed files, where every save writes a named temporary)
# a KILL may leave one such file, complete or not, for a new target too.
#
#   tests/scripts/save_kill_test.sh CLI SRC [TRIALS] [SIGNALS]
#
# SIGNALS is a comma-separated list (default KILL,INT,TERM); each trial picks
# one in turn, and one of six kinds of save. bench/save_kill.sh runs more.
set -euo pipefail
cli="$1"
src="$2"
trials="${3:-54}"
signals="${4:-KILL,INT,TERM}"
source "$(dirname "${BASH_SOURCE[0]}")/../support/preamble.sh"

# 160 icons of three bitmaps each, gathered into one library as input.
$PY - "$src/tests/scripts" "$work" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
from dibicons import dib, ico
work = sys.argv[2]
os.mkdir(os.path.join(work, 'in'))
for k in range(160):
    ico(os.path.join(work, 'in', 'i%03d.ico' % k),
        [(16, 4, dib(16, 4, k)), (32, 8, dib(32, 8, k)), (48, 32, dib(48, 32, k))])
PY
"$cli" save-icl "$work/input.icl" "$work"/in/*.ico

$PY - "$cli" "$work" "$trials" "$signals" <<'PY'
import filecmp, os, random, shutil, signal, subprocess, sys, time
cli, work, trials, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split(',')
src = os.path.join(work, 'input.icl')
ref = os.path.join(work, 'ref')
os.mkdir(ref)
subprocess.run([cli, 'save-icl', os.path.join(ref, 'out.icl'), src], check=True)
subprocess.run([cli, 'save-icon', '7', os.path.join(ref, 'one.ico'), src], check=True)
os.mkdir(os.path.join(ref, 'icons'))
subprocess.run([cli, 'save-icons', os.path.join(ref, 'icons'), src], check=True)
expected = set(os.listdir(os.path.join(ref, 'icons')))

# kind: (command with OUT for the folder, the files it writes)
kinds = {
    'icl': (lambda d: [cli, 'save-icl', os.path.join(d, 'out.icl'), src], {'out.icl': 'out.icl'}),
    'icon': (lambda d: [cli, 'save-icon', '7', os.path.join(d, 'one.ico'), src], {'one.ico': 'one.ico'}),
    'icons': (lambda d: [cli, 'save-icons', d, src], {n: os.path.join('icons', n) for n in expected}),
}
def timed(cmd):
    t = time.monotonic()
    subprocess.run(cmd, check=True, stderr=subprocess.DEVNULL)
    return time.monotonic() - t

random.seed(int(os.environ.get('SAVE_KILL_SEED', '12345')))
named = os.environ.get('SAVE_KILL_NAMED') == '1'
out = os.path.join(work, 'out')
old = b'old content, not a save of ours'
stats = {}
failures = []
durations = {}
for trial in range(trials):
    kind = ('icl', 'icon', 'icons')[trial % 3]
    replace = (trial // 3) % 2 == 1
    signame = names[(trial // 6) % len(names)]
    make, files = kinds[kind]
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    if replace:
        for n in files:
            open(os.path.join(out, n), 'wb').write(old)
    key = (kind, replace)
    if key not in durations:
        durations[key] = timed(make(out))
        shutil.rmtree(out)
        os.mkdir(out)
        if replace:
            for n in files:
                open(os.path.join(out, n), 'wb').write(old)
    p = subprocess.Popen(make(out), stderr=subprocess.DEVNULL)
    time.sleep(random.uniform(0, durations[key] * 1.1))
    p.send_signal(getattr(signal, 'SIG' + signame))
    p.wait()
    present = set(os.listdir(out))
    stray = present - set(files)
    bad = []
    for n in present & set(files):
        path = os.path.join(out, n)
        whole = filecmp.cmp(path, os.path.join(ref, files[n]), shallow=False)
        if not whole and not (replace and open(path, 'rb').read() == old):
            bad.append(n)
    if replace:
        bad.extend(sorted(set(files) - present))
    s = stats.setdefault((kind, 'replace' if replace else 'new', signame), [0, 0, 0, 0])
    s[0] += 1
    s[1] += len(stray)
    s[2] += len(bad)
    tag = '.tessellon-XXXXXX'
    def complete_temporary(n):
        # target.tessellon-XXXXXX holding the whole new file, the target untouched
        target = n[:-len(tag)]
        return (n[-len(tag):-6] == tag[:-6] and target in files and
                filecmp.cmp(os.path.join(out, n), os.path.join(ref, files[target]), shallow=False))
    def our_temporary(n):
        return n[-len(tag):-6] == tag[:-6] and n[:-len(tag)] in files
    window = (signame == 'KILL' and len(stray) == 1 and not bad and
              ((replace and complete_temporary(next(iter(stray)))) or
               (named and our_temporary(next(iter(stray))))))
    if window:
        s[1] -= len(stray)
        s[3] += len(stray)
        # The next save into the folder takes the leftover away.
        subprocess.run(make(out), check=True, stderr=subprocess.DEVNULL)
        if set(os.listdir(out)) - set(files):
            failures.append('trial %d (%s): the next save left %s' % (trial, kind, sorted(stray)))
    elif stray or bad:
        failures.append('trial %d (%s, %s, SIG%s): stray %s, damaged or missing %s'
                        % (trial, kind, 'replace' if replace else 'new', signame,
                           sorted(stray)[:3], bad[:3]))
for (kind, how, sig), (n, stray, bad, between) in sorted(stats.items()):
    print('%-6s %-8s SIG%-5s %4d trials, %d stray files, %d damaged targets%s'
          % (kind, how, sig, n, stray, bad,
             (', %d left a temporary the next save removed' % between) if between else ''))
if failures:
    print('\n'.join(failures))
    sys.exit(1)
PY
