#!/usr/bin/env bash
# The families check against small libraries made here: it passes on a link
# whose libraries agree, and it fails, naming both definitions, on a second
# definition of an external symbol, on a record type with two layouts, on a
# library of the other family, on a use of a family by the common layer
# other than its entries and on two attached-radio slots that link
# different libraries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/checks/families.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# lib NAME FILE SOURCE: a static library of one object compiled with debug
# information from SOURCE, kept under the file name FILE.
lib() {
  mkdir -p src/$1
  printf '%s\n' "$3" > src/$1/$2
  g++ -g -O1 -c src/$1/$2 -o $1_$2.o
  ar rcs lib$1.a $1_$2.o
}
# links FAMILY LIB...: writes down one executable's link and the kinds
# (with EXE set: the executable's file).
links() {
  local family=$1; shift
  rm -rf build; mkdir -p build/fw_links
  {
    echo "common common $work/libcommon.a"
    echo "int intfam $work/libintfam.a"
    echo "pcie pciefam $work/libpciefam.a"
    echo "entry image_entry()"
  } > build/fw_links/families.txt
  {
    echo "family $family"
    [ -z "${EXE:-}" ] || echo "exe $EXE"
    for l in "$@"; do echo "lib $l $work/lib$l.a"; done
  } > build/fw_links/image.txt
}
fail=0
expect() {  # expect STATUS TEXT...: the last run's status and lines of its output
  local status=$1; shift
  if [ "$rc" != "$status" ]; then echo "FAIL: exit $rc, expected $status"; cat out; fail=1; fi
  for t in "$@"; do
    grep -qF -- "$t" out || { echo "FAIL: no line with: $t"; cat out; fail=1; }
  done
}
run() { set +e; bash "$check" build > out 2>&1; rc=$?; set -e; }

lib common common.cpp 'struct rec { int a; int b; };
void image_entry();
int common_fn(rec *r) { image_entry(); return r->a + r->b; }'
lib intfam int_plat.cpp 'struct rec { int a; int b; };
void image_entry() {}
int int_check_state(rec *r) { return r->a; }'
lib pciefam pcie_plat.cpp 'struct rec { int a; char c; int b; };
void image_entry() {}
int int_check_state(rec *r) { return r->b; }'

links int common intfam
run
expect 0 "checked 1 links (0 link maps) over 2 libraries" "families: ok"

# Both families in one link: the second definition, the second layout and
# the foreign library are each named.
links int common intfam pciefam
run
expect 1 "int_check_state(rec*) is defined twice: src/intfam/int_plat.cpp in libintfam.a, and src/pciefam/pcie_plat.cpp in libpciefam.a" \
  "record type rec has two layouts: 8 bytes in src/common/common.cpp in libcommon.a, 12 bytes in src/pciefam/pcie_plat.cpp in libpciefam.a" \
  "image: links pciefam, a library of the pcie family"

# A second definition inside one family, and a link without its family.
lib pcie2 pcie_extra.cpp 'int int_check_state(int x) { return x; }
extern "C" int shared_c(void) { return 1; }'
lib pcie3 pcie_more.cpp 'extern "C" int shared_c(void) { return 2; }'
links pcie common pcie2 pcie3
run
expect 1 "shared_c is defined twice: src/pcie2/pcie_extra.cpp in libpcie2.a, and src/pcie3/pcie_more.cpp in libpcie3.a" \
  "image: does not link pciefam (pcie)"

# The common layer using a family's symbol that is not an entry.
lib common common.cpp 'int int_check_state(struct rec *r);
int common_fn(struct rec *r) { return int_check_state(r); }'
links int common intfam
run
expect 1 "the common layer uses int_check_state(rec*) of the int family: src/common/common.cpp in libcommon.a uses it, src/intfam/int_plat.cpp in libintfam.a defines it"

# A link whose map shows an object of the other family's library, whatever
# its written-down line says.
printf 'int int_check_state(struct rec *);\nint main() { return int_check_state(0); }\n' > main.cpp
g++ main.cpp -L. -lpciefam -Wl,-Map=image.map -o image
lib common common.cpp 'int common_fn() { return 0; }'
EXE=$work/image links int common intfam
run
expect 1 "checked 1 links (1 link maps)" "image: its link map takes objects from libpciefam.a, a library of the pcie family"

# The attached-radio image's two slot executables link the same libraries:
# a slot that links one more is named with it.
lib extfam ext_plat.cpp 'int ext_only(int x) { return x + 1; }'
lib extra extra.cpp 'int extra_fn(int x) { return x + 2; }'
slots() {  # slots "LIBS OF SLOT A" "LIBS OF SLOT B"
  rm -rf build; mkdir -p build/fw_links
  {
    echo "common common $work/libcommon.a"
    echo "int intfam $work/libintfam.a"
    echo "ext extfam $work/libextfam.a"
    echo "entry image_entry()"
  } > build/fw_links/families.txt
  local s libs
  for s in a b; do
    if [ $s = a ]; then libs=$1; else libs=$2; fi
    {
      echo "family ext"
      for l in $libs; do echo "lib $l $work/lib$l.a"; done
    } > build/fw_links/wlanfw_ext_$s.txt
  done
}
slots "common intfam extfam" "common intfam extfam"
run
expect 0 "checked 2 links" "families: ok"
slots "common intfam extfam" "common intfam extfam extra"
run
expect 1 "wlanfw_ext_b: links other libraries than wlanfw_ext_a: extra"

exit $fail
