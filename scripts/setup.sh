#!/usr/bin/env bash
# Installs what the build needs on a Debian machine (run as root): the
# 32-bit toolchain, the i386 builds of GoogleTest and Google Benchmark, and,
# where the kernel cannot run i386 executables, the user-mode emulator.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# gdb and gdbserver: `wlanhost --gdb` starts an image under gdbserver where
# the kernel runs i386 executables itself (the emulator has its own stub).
# tshark: the tests decode the frames of the air model's captures with it.
pkgs=(g++-multilib cmake ninja-build ccache file clang clang-format libclang-rt-14-dev libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 libssl-dev:i386 gdb gdbserver tshark)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -q "${missing[@]}"
fi
$SUDO bash "$(dirname "$0")/i386-exec.sh"
