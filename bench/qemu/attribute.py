#!/usr/bin/env python3
"""Places the block counts of insn_count.so (pcs=FILE) on functions.

    attribute.py PCS MAPS NM [--top N]

PCS: the plugin's per-block file; MAPS: the program's memory map
(exchange_count --print-maps); NM: the target's nm. Prints instructions per
function, most first, with the file each lies in. A block is put wholly on
the function its first instruction lies in.
"""
import argparse
import bisect
import collections
import subprocess


def mappings(path):
    """(start, end, offset, file) of each file-backed executable mapping."""
    out = []
    for line in open(path):
        parts = line.split()
        if len(parts) < 6 or 'x' not in parts[1] or not parts[5].startswith('/'):
            continue
        start, end = (int(x, 16) for x in parts[0].split('-'))
        out.append((start, end, int(parts[2], 16), parts[5]))
    return out


def symbols(nm, path):
    """Sorted (address, name) of a file's functions, static ones where present."""
    found = {}
    for args in (['-C', '--defined-only'], ['-C', '-D', '--defined-only']):
        res = subprocess.run([nm] + args + [path], capture_output=True, text=True)
        for line in res.stdout.splitlines():
            parts = line.split(' ', 2)
            if len(parts) == 3 and parts[1] in 'tTwWiu':
                found.setdefault(int(parts[0], 16) & ~1, parts[2])
    return sorted(found.items())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('pcs')
    ap.add_argument('maps')
    ap.add_argument('nm')
    ap.add_argument('--top', type=int, default=40)
    ap.add_argument('--per', type=float, default=1.0, help='divide the counts by this')
    a = ap.parse_args()
    maps = mappings(a.maps)
    tables = {}
    totals = collections.Counter()
    for line in open(a.pcs):
        pc, insns, execs = line.split()
        pc = int(pc, 16)
        n = int(insns) * int(execs)
        where = '?'
        for start, end, offset, path in maps:
            if start <= pc < end:
                if path not in tables:
                    syms = symbols(a.nm, path)
                    tables[path] = ([s for s, _ in syms], [n for _, n in syms])
                addrs, names = tables[path]
                # Shared objects are linked at 0; the executable's segment
                # offset is its link address less the load address.
                rel = pc - start + offset
                i = bisect.bisect_right(addrs, rel) - 1
                if i < 0:
                    i = bisect.bisect_right(addrs, pc) - 1
                name = names[i] if i >= 0 else hex(rel)
                where = '%s  [%s]' % (name, path.rsplit('/', 1)[-1])
                break
        totals[where] += n
    whole = sum(totals.values())
    print('%10.1f  all' % (whole / a.per))
    for where, n in totals.most_common(a.top):
        print('%10.1f  %s' % (n / a.per, where))


if __name__ == '__main__':
    main()
