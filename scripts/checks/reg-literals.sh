#!/usr/bin/env bash
# reg-literals.sh [BUILD_DIR]: no firmware source names a register by its
# absolute address.  The fixed windows the system reserves (WLSX
# 0xE5000000-0xE60FFFFF, the clock controller 0xA1800000-0xA18FFFFF, the DPD
# calibration accumulator 0xA0058000-0xA005FFFF, the copy-engine descriptor
# regions 0x4C0E0000-0x4C13FFFF) are reached through the chip headers of
# chips/ only; a literal address in one of them anywhere in the firmware's
# code (comments and strings aside) fails the check with its file and line.
# Prints how many files and literals it checked.  The build folder is not
# needed.
set -euo pipefail
cd "$(dirname "$0")/../.."
dirs=(core platform hostif whal wal phy wlan sched ftm pcie_radio)
# Folders whose addresses are not in a chip header yet are named here and
# printed, so that the gap stays visible.
not_covered=()
# Files whose hexadecimal constants are data that happens to fall in a
# window, not addresses: the AES tables.
data_files=(platform/cmnos/cmnos_aes.cpp)
# (awk here may lack interval expressions, so the digits are spelled out.)
h='[0-9A-Fa-f]'
h3=$h$h$h h4=$h$h$h$h h5=$h4$h
win="0[xX]([Ee]5$h5$h|[Ee]60$h5|[Aa]18$h5|[Aa]005[89A-Fa-f]$h3|4[Cc](0[EeFf]|1[0-3])$h4)"
mapfile -t files < <(git ls-files "${dirs[@]}" | grep -E '\.(cpp|h)$' | grep -vxF "${data_files[@]/#/-e}" || true)
# Comments and string literals are blanked first (line numbers kept), then
# every hexadecimal literal is checked against the windows.
report=$(awk -v win="^${win}[uUlL]*\$" '
    FNR == 1 { incomment = 0 }
    {
        line = $0; out = ""; i = 1; n = length(line)
        while (i <= n) {
            c = substr(line, i, 1); c2 = substr(line, i, 2)
            if (incomment) {
                if (c2 == "*/") { incomment = 0; i += 2 } else i++
                continue
            }
            if (c2 == "/*") { incomment = 1; i += 2; continue }
            if (c2 == "//") break
            if (c == "\"") {
                i++
                while (i <= n && substr(line, i, 1) != "\"") i += (substr(line, i, 1) == "\\") ? 2 : 1
                i++; out = out " "; continue
            }
            out = out c; i++
        }
        while (match(out, /0[xX][0-9A-Fa-f]+[uUlL]*/)) {
            lit = substr(out, RSTART, RLENGTH); out = substr(out, RSTART + RLENGTH)
            total++
            if (lit ~ win) { bad++; printf "%s:%d: register address literal %s (name it in chips/)\n", FILENAME, FNR, lit }
        }
    }
    END { printf "reg-literals: %d hexadecimal literals in %d files checked, %d register addresses\n", total, files, bad + 0 }
    FNR == 1 { files++ }
' "${files[@]}")
echo "$report"
for f in "${data_files[@]}"; do echo "reg-literals: skipped (data, not addresses): $f"; done
for d in "${not_covered[@]}"; do echo "reg-literals: not yet covered: $d/"; done
case "$report" in *", 0 register addresses") exit 0 ;; *) exit 1 ;; esac
