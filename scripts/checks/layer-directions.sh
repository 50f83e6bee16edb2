#!/usr/bin/env bash
# The include directions between the firmware folders: every #include line
# of a firmware source that names another firmware folder must be one the
# table in cmake/layer_directions.cmake allows (the folder's own layers
# below it, the shared types, or a named exception).  Prints each include
# the table does not allow (file, line, the rule it breaks) and how many
# includes it checked; fails if there was any.
#
# Usage: scripts/checks/layer-directions.sh [BUILD_DIR]   (the build folder
# is not needed; the check reads the sources only.)
# With --upward it lists every include that goes up the layers or across
# them, the named exceptions included, and counts them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=check
for arg in "$@"; do
  [ "$arg" = "--upward" ] && mode=upward
done
exec python3 - "$root" "$mode" <<'PY'
import os, re, sys

root, mode = sys.argv[1], sys.argv[2]
table_file = os.path.join(root, 'cmake', 'layer_directions.cmake')
text = open(table_file).read()
# Drop comments, keeping the quoted reasons whole.
code = '\n'.join(re.sub(r'(^|\s)#.*$', '', l) if '"' not in l else l for l in text.splitlines())

allowed = {}
for m in re.finditer(r'^\s*set\(FW_LAYER_(\w+)\b([^)]*)\)', code, re.M):
    allowed[m.group(1)] = m.group(2).split()
order = re.search(r'^\s*set\(FW_LAYER_ORDER\b([^)]*)\)', code, re.M)
if not order:
    sys.exit(f'{table_file}: no FW_LAYER_ORDER')
order = order.group(1).split()
allowed.pop('ORDER', None)
shared = allowed.pop('SHARED', [])
exceptions = []  # (from, to, why, kind): kind "pair" for the genuine two-way pairs
for m in re.finditer(r'^\s*fw_layer_(pair|exception)\(\s*(\S+)\s+(\S+)\s+"((?:[^"\\]|\\.)*)"\s*\)', code, re.M | re.S):
    exceptions.append((m.group(2), m.group(3), ' '.join(m.group(4).split()), m.group(1)))
folders = set(allowed) | set(shared)
for f in order:
    if f not in allowed:
        sys.exit(f'{table_file}: {f} is in FW_LAYER_ORDER but has no FW_LAYER_{f}')

def covers(pattern, path):
    return path == pattern or path.startswith(pattern.rstrip('/') + '/')

def exception_for(src, hdr):
    for e in exceptions:
        if covers(e[0], src) and covers(e[1], hdr):
            return e
    return None

inc = re.compile(r'\s*#\s*include\s*"([^"]+)"')
checked = 0
bad = []
upward = []
used = set()
for top in sorted(folders):
    base = os.path.join(root, top)
    for dirpath, dirs, files in os.walk(base):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            with open(path, errors='replace') as f:
                for lineno, line in enumerate(f, 1):
                    m = inc.match(line)
                    if not m:
                        continue
                    hdr = m.group(1)
                    dest = hdr.split('/', 1)[0]
                    if dest not in folders:
                        continue  # the simulation's interface, chips/, ... (the include tree holds those)
                    checked += 1
                    if dest == top or dest in shared:
                        continue
                    e = exception_for(rel, hdr)
                    ok = dest in allowed.get(top, [])
                    if e and not ok:
                        used.add(e)
                    if not ok or (top in order and dest in order and order.index(dest) > order.index(top)):
                        upward.append((rel, lineno, hdr, e))
                    if ok or e:
                        continue
                    may = ' '.join(allowed.get(top, [])) or 'nothing'
                    bad.append(f'{rel}:{lineno}: includes "{hdr}": {top}/ may include {may} '
                               f'(and {" ".join(shared)}), not {dest}/ (cmake/layer_directions.cmake FW_LAYER_{top})')

if mode == 'upward':
    files, other, other_files = set(), 0, set()
    for rel, lineno, hdr, e in upward:
        files.add(rel)
        why = f'{"pair" if e[3] == "pair" else "exception"} {e[0]} -> {e[1]}' if e else 'NOT ALLOWED'
        if not e or e[3] != 'pair':
            other += 1
            other_files.add(rel)
        print(f'{rel}:{lineno}: {hdr} [{why}]')
    print(f'layer directions: {len(upward)} upward includes in {len(files)} files, {other} of them '
          f'(in {len(other_files)} files) outside the two-way pairs; {sum(1 for u in upward if u[3] is None)} '
          f'not allowed; of {checked} includes between firmware folders')
    sys.exit(0)
for b in bad:
    print(b)
for e in exceptions:
    if e not in used:
        print(f'layer directions: the exception {e[0]} -> {e[1]} covers no include; remove it from {table_file}')
        bad.append(e)
print(f'layer directions: {checked} includes between firmware folders checked, '
      f'{len(bad)} not allowed, {len(used)} named exceptions in use')
sys.exit(1 if bad else 0)
PY
