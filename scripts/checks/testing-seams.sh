#!/usr/bin/env bash
# The test seams stay with their modules: a production source (every .h,
# .c and .cpp outside tests/, bench/, fuzz/ and the build folders, other
# than the seams themselves) may include a `*_testing.h` header only when
# the header is the test seam of the source's own module.  Prints each
# include of another module's seam (file, line, the seam's module and
# where it lives) and how many seam includes it checked; fails if there
# was any, or if a seam an include names is not found.
#
# A seam `S_testing.h` belongs to the module of the production header
# `S.h` of the same include name: the folder that header sits in, and
# each source `S.cpp` elsewhere that includes the header (a module whose
# implementation an image holds).  A seam without such a header belongs
# to the folder its testing/ sub-folder sits in, and that folder's
# sub-folders.  Include names are the flat names of the build's include
# tree (cmake/layer_directions.cmake: the concern sub-folders and testing/
# are not named).
#
# Usage: scripts/checks/testing-seams.sh [BUILD_DIR]   (the build folder
# is not needed; the check reads the sources only.)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec python3 - "$root" <<'PY'
import os, re, sys

root = sys.argv[1]
table_file = os.path.join(root, 'cmake', 'layer_directions.cmake')
concerns = []
if os.path.exists(table_file):
    text = re.sub(r'#[^\n]*', '', open(table_file).read())
    m = re.search(r'set\(FW_CONCERN_DIRS\b([^)]*)\)', text)
    if m:
        concerns = m.group(1).split()

def view_path(rel):
    """The name the include lines give a file below the root."""
    for c in concerns:
        if rel.startswith(c + '/'):
            rel = os.path.dirname(c) + '/' + rel[len(c) + 1:]
            break
    return re.sub(r'(^|/)testing/', r'\1', rel)

skip_top = {'tests', 'bench', 'fuzz', '.git'}
sources = []
for dirpath, dirs, files in os.walk(root):
    if dirpath == root:
        dirs[:] = [d for d in dirs if d not in skip_top and not d.startswith(('build', '.'))]
    dirs.sort()
    for name in sorted(files):
        if name.endswith(('.h', '.c', '.cpp')):
            sources.append(os.path.relpath(os.path.join(dirpath, name), root))

by_view = {}
for rel in sources:
    if rel.endswith('.h'):
        by_view.setdefault(view_path(rel), []).append(rel)

def resolve(name, including):
    if name in by_view:
        return by_view[name][0]
    for cand in (name, os.path.normpath(os.path.join(os.path.dirname(including), name))):
        if os.path.isfile(os.path.join(root, cand)):
            return cand
    return None

def is_seam(rel):
    return rel.endswith('_testing.h')

def is_production(rel):
    return not is_seam(rel) and '/testing/' not in '/' + rel

inc = re.compile(r'\s*#\s*include\s*"([^"]+)"')
includes = {}  # source -> [(line, name)]
for rel in sources:
    with open(os.path.join(root, rel), errors='replace') as f:
        includes[rel] = [(n, m.group(1)) for n, line in enumerate(f, 1) for m in [inc.match(line)] if m]

def module_of(seam):
    """(owner folders and sources, sub-folders too?, description) of a seam header."""
    seam_view = view_path(seam)
    prod_name = seam_view[:-len('_testing.h')] + '.h'
    prod = by_view.get(prod_name, [None])[0]
    if prod is None and os.path.isfile(os.path.join(root, prod_name)):
        prod = prod_name
    if prod is not None:
        stem = os.path.basename(prod)[:-2]
        owners = {os.path.dirname(prod)}
        for rel in sources:
            if os.path.basename(rel) in (stem + '.cpp', stem + '.c') and os.path.dirname(rel) not in owners and \
                    any(resolve(name, rel) == prod for _, name in includes[rel]):
                owners.add(rel)
        return owners, False, f'the module of {prod}'
    d = os.path.dirname(seam)
    if os.path.basename(d) == 'testing':
        d = os.path.dirname(d)
    return {d}, True, f'the folder {d}/'

modules = {}
checked = 0
files = set()
bad = []
for rel in sources:
    if not is_production(rel):
        continue
    for lineno, name in includes[rel]:
        if not name.endswith('_testing.h'):
            continue
        checked += 1
        files.add(rel)
        seam = resolve(name, rel)
        if seam is None:
            bad.append(f'{rel}:{lineno}: includes "{name}": no such test seam below {root}')
            continue
        if seam not in modules:
            modules[seam] = module_of(seam)
        owners, nested, what = modules[seam]
        here = os.path.dirname(rel)
        if here in owners or rel in owners or (nested and any(here.startswith(o + '/') for o in owners)):
            continue
        bad.append(f'{rel}:{lineno}: includes "{name}", the test seam of {what} '
                   f'({" ".join(sorted(o if o.endswith((".c", ".cpp")) else o + "/" for o in owners))}), from another module: what production '
                   f'needs of it is declared in its production header; a seam of this file\'s own goes in '
                   f'a seam header of its own module')
for b in bad:
    print(b)
print(f'testing seams: {checked} includes of a *_testing.h header in {len(files)} production files '
      f'checked, {len(bad)} of another module\'s seam')
sys.exit(1 if bad else 0)
PY
