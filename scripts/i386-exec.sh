#!/usr/bin/env bash
# Makes this machine run i386 executables.  Most x86-64 kernels run them
# natively; a kernel built without 32-bit emulation (some VMs) refuses them,
# and then binfmt_misc hands them to qemu's user-mode emulator instead.
set -eu
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main(void){return 0;}' > "$probe/p.c"
gcc -m32 -static "$probe/p.c" -o "$probe/p" 2>/dev/null || { echo "i386-exec: gcc -m32 missing" >&2; exit 1; }
if "$probe/p" 2>/dev/null; then exit 0; fi
if [ ! -x /usr/bin/qemu-i386-static ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q qemu-user-static >/dev/null
fi
[ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    > /proc/sys/fs/binfmt_misc/register
fi
"$probe/p" && echo "i386-exec: i386 executables run through qemu-i386-static"
