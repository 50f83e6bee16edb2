#!/usr/bin/env bash
# families.sh BUILD: checks what each executable of a build links.
#
# The build writes down, in BUILD/fw_links/, the libraries each image, test,
# tool, benchmark and fuzz target links (one file per executable) and the
# three kinds of firmware library (families.txt: the common layer, the
# integrated family, the PCIe family, and the entries the common layer calls
# of its image); cmake/layers.cmake holds them as data.  Over every such link
# this check fails when
#  - an external symbol is defined in two objects of its libraries (the
#    archive order would choose between them without a word);
#  - a record type (struct, class or union) of one name has two layouts
#    (byte size, member names and offsets from the debug information), so
#    that code compiled against one could bind to code of the other;
#  - an integrated-family link names a PCIe-family library or the other way
#    round (in its link line, or in its link map, EXE.map, where the link
#    writes one), or a firmware link does not name exactly the common layer
#    and its own family;
#  - the common layer uses a symbol of a family other than its entries.
# Each failure names the symbol or type, the two libraries and the two
# source files.  It prints the counts it checked, so that a check that looks
# at nothing shows.  It needs the build's libraries (and so runs after the
# build), binutils' nm and readelf, and python3.
#
# Usage: scripts/checks/families.sh BUILD   (or: cmake --build BUILD --target families_check)
set -euo pipefail
build=${1:?usage: families.sh BUILD}
links=$build/fw_links
if [ ! -f "$links/families.txt" ]; then
  echo "families: $links/families.txt is missing (configure and build $build first)" >&2
  exit 2
fi
exec python3 - "$links" <<'EOF'
import collections, concurrent.futures, os, re, subprocess, sys

links = sys.argv[1]

# ---- what the build wrote down -------------------------------------------------
kinds = {}        # library name -> common | int | int_own | ext | pcie
entries = set()   # demangled symbols the common layer may call of its image
for line in open(os.path.join(links, 'families.txt')):
    word, _, rest = line.rstrip('\n').partition(' ')
    if word == 'entry':
        entries.add(rest)
    elif word:
        kinds[rest.split(' ', 1)[0]] = word

executables = {}  # executable -> (family, [(library, path)])
exe_paths = {}    # executable -> its file, where the build wrote it down
for name in sorted(os.listdir(links)):
    if not name.endswith('.txt') or name == 'families.txt':
        continue
    family, libs, exe = None, [], None
    for line in open(os.path.join(links, name)):
        parts = line.split()
        if parts and parts[0] == 'family':
            family = parts[1]
        elif parts and parts[0] == 'exe':
            exe = parts[1]
        elif parts and parts[0] == 'lib':
            libs.append((parts[1], parts[2]))
    executables[name[:-4]] = (family, libs)
    if exe:
        exe_paths[name[:-4]] = exe
if not executables:
    print('families: no link written down in %s' % links, file=sys.stderr)
    sys.exit(2)

# ---- symbols ---------------------------------------------------------------------
# The compiler's own helpers live in COMDAT groups that the linker folds
# (the i386 PC thunks, the personality reference) or mirror a symbol that is
# checked anyway (AddressSanitizer's ODR indicators).
IGNORED = re.compile(r'^(__x86\.get_pc_thunk\.|DW\.ref\.|__odr_asan[._])')
STRONG = set('TDBRGS')
MEMBER = re.compile(r'^(.*)\[(.*)\]:$')

def symbols(path):
    """(defined, undefined): per object of the archive, its strong external
    definitions and its undefined references (mangled)."""
    out = subprocess.run(['nm', '-P', '-A', path], capture_output=True, text=True, check=True).stdout
    defined, undefined = collections.defaultdict(set), collections.defaultdict(set)
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 3:
            continue
        m = MEMBER.match(parts[0])
        obj = m.group(2) if m else os.path.basename(path)
        sym, kind = parts[1], parts[2]
        if IGNORED.match(sym):
            continue
        if kind in STRONG:
            defined[obj].add(sym)
        elif kind == 'U':
            undefined[obj].add(sym)
    return defined, undefined

# ---- record layouts ------------------------------------------------------------
DIE = re.compile(r'^\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: \d+ \((DW_TAG_\w+)\)')
ATTR = re.compile(r'^\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*:\s*(?:\([^)]*\):\s*)?(.*)$')
FILE = re.compile(r'^File: .*\((.*)\)$')
RECORDS = {'DW_TAG_structure_type', 'DW_TAG_class_type', 'DW_TAG_union_type'}
SCOPES = RECORDS | {'DW_TAG_namespace'}
WANTED = ('DW_AT_name', 'DW_AT_byte_size', 'DW_AT_declaration', 'DW_AT_data_member_location',
          'DW_AT_data_bit_offset', 'DW_AT_type', 'DW_AT_linkage_name', 'DW_AT_export_symbols')

def layouts(path):
    """(records, sources): per object, its named record types at namespace
    or record scope with their layouts ({name: (size, ((member, offset),
    ...))}), and the source file each object was compiled from."""
    proc = subprocess.Popen(['readelf', '--debug-dump=info', path], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, errors='replace')
    records, sources = collections.defaultdict(dict), {}
    obj = os.path.basename(path)
    dies = {}       # offset -> die of the current object
    stack = []      # the current die's ancestors, by depth
    cur = None

    def finish():
        # Anonymous records that a typedef names take the typedef's name (the
        # C idiom "typedef struct { ... } plat_ctx_t").
        for d in dies.values():
            if d['tag'] == 'DW_TAG_typedef' and d['scope'] is not None and 'DW_AT_type' in d['attrs']:
                ref = d['attrs']['DW_AT_type'].strip('<>')
                target = dies.get(ref.replace('0x', ''))
                if target is not None and target['tag'] in RECORDS and 'DW_AT_name' not in target['attrs']:
                    target['qname'] = d['scope'] + d['attrs'].get('DW_AT_name', '')
        for d in dies.values():
            if d['tag'] not in RECORDS or d.get('qname') is None:
                continue
            a = d['attrs']
            if 'DW_AT_declaration' in a or 'DW_AT_byte_size' not in a:
                continue
            members = tuple((m['attrs'].get('DW_AT_name', ''), m['attrs'].get('DW_AT_data_member_location',
                             'bit ' + m['attrs'].get('DW_AT_data_bit_offset', '?')))
                            for m in d['members'])
            records[obj][d['qname']] = (int(a['DW_AT_byte_size'], 0), members)

    for line in proc.stdout:
        m = FILE.match(line)
        if m:
            if dies:
                finish()
            obj, dies, stack, cur = m.group(1), {}, [], None
            continue
        m = DIE.match(line)
        if m:
            depth, off, tag = int(m.group(1)), m.group(2), m.group(3)
            del stack[depth:]
            parent = stack[-1] if stack else None
            cur = {'tag': tag, 'attrs': {}, 'members': [], 'parent': parent}
            # The qualified scope a named child of this die would have; None
            # inside functions and anonymous namespaces (no external name).
            if parent is None:
                cur['scope'] = ''
            else:
                cur['scope'] = parent.get('inner')
            cur['qname'] = None
            dies[off] = cur
            if tag == 'DW_TAG_member' and parent is not None and parent['tag'] in RECORDS:
                parent['members'].append(cur)
            stack.append(cur)
            continue
        m = ATTR.match(line)
        if m and cur is not None and m.group(1) in WANTED:
            attr, value = m.group(1), m.group(2).strip()
            cur['attrs'][attr] = value
            tag = cur['tag']
            if tag == 'DW_TAG_compile_unit':
                if attr == 'DW_AT_name':
                    sources[obj] = value
                cur['inner'] = ''
            elif attr == 'DW_AT_name' and tag in SCOPES and cur['scope'] is not None:
                cur['qname'] = cur['scope'] + value if tag in RECORDS else None
                cur['inner'] = cur['scope'] + value + '::'
        # A die's children see its 'inner' scope: set for compile units,
        # named namespaces and named records; unset (None) otherwise.
        if cur is not None and 'inner' not in cur and cur['tag'] not in ('DW_TAG_compile_unit',):
            cur.setdefault('inner', None)
    if dies:
        finish()
    proc.wait()
    return records, sources

# ---- gather, once per library ------------------------------------------------
paths = sorted({p for _, libs in executables.values() for _, p in libs})
missing = [p for p in paths if not os.path.exists(p)]
if missing:
    print('families: not built: ' + ' '.join(missing), file=sys.stderr)
    sys.exit(2)
with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get('FAMILIES_JOBS', '4'))) as pool:
    syms = dict(zip(paths, pool.map(symbols, paths)))
    lays = dict(zip(paths, pool.map(layouts, paths)))

def demangle(names):
    names = list(names)
    if not names:
        return {}
    out = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))

def where(lib, path, obj):
    src = lays[path][1].get(obj, obj)
    while src.startswith('../'):
        src = src[3:]
    return '%s in %s' % (src, os.path.basename(path))

failures = []
# The attached-radio slots link the same libraries: a slot differs from the
# other only in its own objects.
slot_libs = {exe: sorted(lib for lib, _ in libs) for exe, (family, libs) in executables.items()
             if family == 'ext' and re.match(r'wlanfw_ext_[a-z]$', exe)}
for exe, libs in sorted(slot_libs.items()):
    first_exe = min(slot_libs)
    if libs != slot_libs[first_exe]:
        failures.append('%s: links other libraries than %s: %s' % (exe, first_exe,
                        ' '.join(sorted(set(libs) ^ set(slot_libs[first_exe])))))

checked_syms, checked_types = set(), set()
maps_checked = 0
for exe, (family, libs) in sorted(executables.items()):
    # The kinds of the link.
    firmware = [lib for lib, _ in libs if lib in kinds]
    # The attached-radio slots link the integrated family but its own
    # start-up (int_own), with their own libraries (ext) instead.
    own = {'int': ('common', 'int', 'int_own'), 'ext': ('common', 'int', 'ext'), 'pcie': ('common', 'pcie')}[family]
    others = {k for k in ('int', 'int_own', 'ext', 'pcie') if k not in own}
    for lib in firmware:
        if kinds[lib] in others:
            failures.append('%s: links %s, a library of the %s family' % (exe, lib, kinds[lib]))
    want = {lib for lib, k in kinds.items() if k in own}
    for lib in sorted(want - set(firmware)):
        failures.append('%s: does not link %s (%s)' % (exe, lib, kinds[lib]))

    # Where the link wrote a map (EXE.map), the archives its objects came from.
    mapfile = exe_paths.get(exe, '') + '.map'
    if os.path.exists(mapfile):
        maps_checked += 1
        by_file = {os.path.basename(p): lib for lib, p in libs}
        taken = set(re.findall(r'(lib[\w.+-]+\.a)\(', open(mapfile, errors='replace').read()))
        for archive in sorted(taken):
            lib = by_file.get(archive) or next((l for l, k in kinds.items() if 'lib%s.a' % l == archive), None)
            if lib in kinds and kinds[lib] in others:
                failures.append('%s: its link map takes objects from %s, a library of the %s family'
                                % (exe, archive, kinds[lib]))

    # External symbols defined twice.
    first = {}
    for lib, path in libs:
        for obj, defs in syms[path][0].items():
            for sym in defs:
                checked_syms.add(sym)
                if sym in first:
                    failures.append((exe, sym, first[sym], (lib, path, obj)))
                else:
                    first[sym] = (lib, path, obj)

    # Record types of one name with two layouts (each pair once).
    seen, told = {}, set()
    for lib, path in libs:
        for obj, recs in lays[path][0].items():
            for name, layout in recs.items():
                checked_types.add(name)
                if name not in seen:
                    seen[name] = (layout, lib, path, obj)
                elif seen[name][0] != layout and (name, layout) not in told:
                    told.add((name, layout))
                    l0, lib0, path0, obj0 = seen[name]
                    diff = next((i for i, (a, b) in enumerate(zip(l0[1], layout[1])) if a != b),
                                min(len(l0[1]), len(layout[1])))
                    show = lambda l: ('%s at %s' % l[1][diff]) if diff < len(l[1]) else 'no member'
                    failures.append('%s: record type %s has two layouts: %d bytes in %s, %d bytes in %s '
                                    '(member %d: %s, against %s)'
                                    % (exe, name, l0[0], where(lib0, path0, obj0), layout[0],
                                       where(lib, path, obj), diff, show(l0), show(layout)))

    # The common layer's calls into the family.
    common_defs = set()
    for lib, path in libs:
        if kinds.get(lib) == 'common':
            for defs in syms[path][0].values():
                common_defs |= defs
    calls = {}
    for lib, path in libs:
        if kinds.get(lib) != 'common':
            continue
        for obj, undef in syms[path][1].items():
            for sym in undef:
                if sym in common_defs or sym not in first:
                    continue
                if kinds.get(first[sym][0]) in ('int', 'int_own', 'ext', 'pcie'):
                    calls.setdefault(sym, (lib, path, obj))
    names = demangle(calls)
    for sym, (lib, path, obj) in sorted(calls.items()):
        if names.get(sym, sym) not in entries:
            d = first[sym]
            failures.append('%s: the common layer uses %s of the %s family: %s uses it, %s defines it'
                            % (exe, names.get(sym, sym), kinds[d[0]], where(lib, path, obj),
                               where(d[0], d[1], d[2])))

dups = [f for f in failures if isinstance(f, tuple)]
names = demangle({f[1] for f in dups})
for f in failures:
    if isinstance(f, tuple):
        exe, sym, a, b = f
        print('families: %s: %s is defined twice: %s, and %s' % (exe, names.get(sym, sym), where(*a), where(*b)))
    else:
        print('families: ' + f)
print('families: checked %d links (%d link maps) over %d libraries: %d external symbols, %d record types'
      % (len(executables), maps_checked, len(paths), len(checked_syms), len(checked_types)))
if failures:
    print('families: %d faults' % len(failures))
    sys.exit(1)
print('families: ok')
EOF
