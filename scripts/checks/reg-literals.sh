#!/usr/bin/env bash
# reg-literals.sh [BUILD_DIR]: no firmware source names a register by its
# absolute address.  The fixed windows the system reserves (WLSX
# 0xE5000000-0xE60FFFFF, the clock controller 0xA1800000-0xA18FFFFF, the DPD
# calibration accumulator 0xA0058000-0xA005FFFF, the copy-engine descriptor
# regions 0x4C0E0000-0x4C13FFFF) are reached through the chip headers of
# chips/ only; a literal address in one of them anywhere in the firmware's
# code (comments and strings aside) fails the check with its file and line.
# Prints how many files and literals it checked.  The build folder is not
# needed.  It also holds the named classes below (status TLV tags, event
# bits) in the files that walk or table them.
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
# The awk function both checks use: a line with its comments (incomment
# carries a block comment to the next line) and string literals blanked.
blank_awk='
    function blank(line,   out, i, n, c, c2) {
        out = ""; i = 1; n = length(line)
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
        return out
    }
'
# The fillers' call readers: a call's first three arguments (a[1] to a[3])
# from the text after its open parenthesis, and the line of a position.
call_awk='
    function trim(x) { gsub(/^[ \t\n]+|[ \t\n]+$/, "", x); return x }
    function lineof(t, start,   line, pre, k) {
        line = 1; pre = substr(t, 1, start)
        while ((k = index(pre, "\n")) > 0) { line++; pre = substr(pre, k + 1) }
        return line
    }
    function call_args(t, i,   depth, n, c) {
        depth = 1; n = 1; a[1] = a[2] = a[3] = ""
        while (i <= length(t)) {
            c = substr(t, i, 1)
            if (c == "(") depth++
            else if (c == ")") { depth--; if (depth == 0) break }
            if (c == "," && depth == 1) n++
            else if (n <= 3) a[n] = a[n] c
            i++
        }
        return n
    }
'
# Comments and string literals are blanked first (line numbers kept), then
# every hexadecimal literal is checked against the windows.
report=$(awk -v win="^${win}[uUlL]*\$" "$blank_awk"'
    FNR == 1 { incomment = 0 }
    {
        out = blank($0)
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
status=0
case "$report" in *", 0 register addresses") ;; *) status=1 ;; esac

# Named classes.  The receive and transmit status walkers of the firmware
# and the model's status writers name every status TLV tag by the chip
# headers' names: a case label, a comparison on a line about tags, or a local
# definition (#define T_..., TAG_... =) whose value is one of the
# header's tags fails.  The peer and pdev event tables name every event
# bit: a numeric case label there fails.
tag_headers=(chips/int/rx_status_tlv.h chips/int/tx_status_tlv.h)
walkers=(whal/rx/whal_recv_tlv.cpp wal/rx/wal_rx_status.cpp wal/rx/wal_rx_phy_decode.cpp hw/hw_rx_status.cpp
         hw/hw_rx_status.h wal/tx_compl/wal_tx_status.cpp wal/tx_compl/wal_tx_sch_status.cpp hw/hw_hwsch.h
         whal/rings/whal_hwsch.h)
event_tables=(wal/peer/wal_peer_evt.cpp wal/device/wal_pdev_evt.cpp)
# (Tag 0, the end of a buffer's TLVs and the pad of a page, is left out:
# 0 is too common a value.)
tags=$(cat "${tag_headers[@]}" | grep -vE '^constexpr uint32_t (RX|TX)_TLV_HDR_' | tr ',' '\n' |
       sed -nE 's/^(constexpr uint32_t )? *(RX|TX)_TLV_[A-Z0-9_]+ = (0x[0-9A-Fa-f]+|[1-9][0-9]*)[;u]?.*/\3/p' | tr '\n' ' ')
named=$(awk -v tags="$tags" -v nwalkers="${#walkers[@]}" "$blank_awk"'
    function num(lit,   v, k) {
        lit = tolower(lit); sub(/u$/, "", lit)
        if (lit !~ /^0x/) return lit + 0
        v = 0
        for (k = 3; k <= length(lit); k++) v = v * 16 + index("0123456789abcdef", substr(lit, k, 1)) - 1
        return v
    }
    BEGIN { n = split(tags, t, " "); for (i = 1; i <= n; i++) if (num(t[i]) != 0) is_tag[num(t[i])] = 1 }
    FNR == 1 { incomment = 0; nfile++ }
    function bad(what, lit) { nbad++; printf "%s:%d: %s %s (name it)\n", FILENAME, FNR, what, lit }
    {
        out = blank($0)
        if (nfile <= nwalkers) {
            rest = out
            while (match(rest, /case +(0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?:/)) {
                lit = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
                sub(/^case +/, "", lit); sub(/:$/, "", lit); checked++
                if (num(lit) in is_tag) bad("status TLV tag as a number:", lit)
            }
            if (tolower(out) ~ /tag/) {
                rest = out
                while (match(rest, /[=!]= *(0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?/)) {
                    lit = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
                    sub(/^[=!]= */, "", lit); checked++
                    if (num(lit) in is_tag) bad("status TLV tag as a number:", lit)
                }
            }
            if (match(out, /(#define +T_[A-Za-z0-9_]+ +|TAG_[A-Za-z0-9_]+ *= *)(0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?/)) {
                lit = substr(out, RSTART, RLENGTH); sub(/^.*[ =]/, "", lit); checked++
                if (num(lit) in is_tag) bad("status TLV tag defined outside the chip header:", lit)
            }
        } else {
            rest = out
            while (match(rest, /case +(0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?:/)) {
                lit = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
                sub(/^case +/, "", lit); sub(/:$/, "", lit); checked++
                bad("event bit as a number:", lit)
            }
        }
    }
    END { printf "reg-literals: %d tag and event literals in %d files checked, %d not named\n", checked, nfile, nbad + 0 }
' "${walkers[@]}" "${event_tables[@]}")
echo "$named"
case "$named" in *", 0 not named") ;; *) status=1 ;; esac

# A PPDU descriptor's TLV headers.  The transmit fillers write a TLV
# header's fields through the chip header's names: a field given a named
# shift but a width as a number, or the tag and length (bit 1, 9, 21 or 24
# bits wide) given by numbers, fails.
mapfile -t fillers < <(git ls-files whal/tx wal/tx_send | grep -E '\.(cpp|h)$' || true)
hdr=$( ((${#fillers[@]})) && awk "$blank_awk"'
    FNR == 1 { incomment = 0; nfiles++ }
    {
        out = blank($0)
        rest = out
        while (match(rest, /whal_(w_set|get)\(/)) {
            rest = substr(rest, RSTART + RLENGTH); checked++
            call = rest; sub(/;.*/, "", call)
            if (call ~ /^[^,()]+, *(WHAL_TLV|TX_PPDU_TLV)_[A-Z_]*SHIFT, *[0-9]/ || call ~ /^[^,()]+, *1u?, *(9|21|24)u?,/) {
                nbad++; printf "%s:%d: TLV header field by number (name it)\n", FILENAME, FNR
            }
        }
    }
    END { printf "reg-literals: %d field accesses in %d filler files checked, %d TLV header fields by number\n", checked, nfiles, nbad + 0 }
' "${fillers[@]}")
echo "$hdr"
case "$hdr" in ""|*", 0 TLV header fields by number") ;; *) status=1 ;; esac

# A PPDU descriptor's and a MAC window word's fields.  A transmit filler
# reaches every field of such a word (whal_w_set, whal_w_get) through a
# chip header's shift and width: a shift or width given as a number fails.
# The value written may come from the transmit path's own records by any
# means.
fields=$( ((${#fillers[@]})) && awk "$blank_awk$call_awk"'
    FNR == 1 { incomment = 0; nfiles++ }
    { text[FILENAME] = text[FILENAME] blank($0) "\n"; if (!(FILENAME in seen)) { seen[FILENAME] = 1; order[++nf] = FILENAME } }
    END {
        for (f = 1; f <= nf; f++) {
            name = order[f]; t = text[name]; pos = 0
            while (match(substr(t, pos + 1), /whal_w_(set|get)\(/)) {
                start = pos + RSTART; arg = call_args(t, start + RLENGTH)
                checked++
                if (trim(a[2]) ~ /^[0-9]+[uU]?$/ || trim(a[3]) ~ /^[0-9]+[uU]?$/) {
                    nbad++; printf "%s:%d: descriptor field by number (name it in the chip header)\n", name, lineof(t, start)
                }
                pos = start + RLENGTH - 1
            }
        }
        printf "reg-literals: %d descriptor field accesses in %d filler files checked, %d by number\n", checked, nfiles, nbad + 0
    }
' "${fillers[@]}")
echo "$fields"
case "$fields" in ""|*", 0 by number") ;; *) status=1 ;; esac

# The transmit path's own records and the descriptor's single bits.  A
# filler reads a field of a record (whal_get, whal_bits) through a named
# shift and width next to the record or in a chip header: a shift or width
# given as a number fails.  A single bit or a small field that a filler
# sets or clears (whal_w_or, whal_w_clr) is a named constant: a literal
# shifted by a literal (1u << 6) fails in every filler, also a bit that
# only copies a request or record flag (its name says which).  A bit
# chosen at run time (1u << user) is no literal.
records=$( ((${#fillers[@]})) && awk "$blank_awk$call_awk"'
    FNR == 1 { incomment = 0; nfiles++ }
    { text[FILENAME] = text[FILENAME] blank($0) "\n"; if (!(FILENAME in seen)) { seen[FILENAME] = 1; order[++nf] = FILENAME } }
    END {
        for (f = 1; f <= nf; f++) {
            name = order[f]; t = text[name]; pos = 0
            while (match(substr(t, pos + 1), /whal_(get|bits|w_or|w_clr)\(/)) {
                start = pos + RSTART; fn = substr(t, start + 5, RLENGTH - 6)
                arg = call_args(t, start + RLENGTH)
                if (fn == "get" || fn == "bits") {
                    fields_checked++
                    if (trim(a[2]) ~ /^[0-9]+[uU]?$/ || trim(a[3]) ~ /^[0-9]+[uU]?$/) {
                        nbad++; printf "%s:%d: record field by number (name it beside the record)\n", name, lineof(t, start)
                    }
                } else if (arg == 2) {
                    bits_checked++
                    if (a[2] ~ /(^|[^0-9A-Za-z_])[0-9]+[uU]? *<< *[0-9]+/) {
                        nbad++; printf "%s:%d: descriptor bit by number (name it in the chip header)\n", name, lineof(t, start)
                    }
                }
                pos = start + RLENGTH - 1
            }
        }
        printf "reg-literals: %d record field reads and %d bit writes in %d filler files checked, %d by number\n", fields_checked, bits_checked, nfiles, nbad + 0
    }
' "${fillers[@]}")
echo "$records"
case "$records" in ""|*", 0 by number") ;; *) status=1 ;; esac

# The HTT statistics types: the producer dispatch names every type it
# answers; a case label written as a number in it fails.
stats_prod=hostif/htt/wal_htt_stats_prod.cpp
if [ -f "$stats_prod" ]; then
    types=$(awk "$blank_awk"'
        { out = blank($0) }
        out ~ /^wal_htt_stats_producer_t +wal_htt_stats_producer *\(/ { infn = 1 }
        infn {
            rest = out
            while (match(rest, /case +[A-Za-z0-9_]+[uU]?:/)) {
                lit = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
                sub(/^case +/, "", lit); sub(/:$/, "", lit); checked++
                if (lit ~ /^[0-9]/) { nbad++; printf "%s:%d: statistics type as a number: %s (name it)\n", FILENAME, FNR, lit }
            }
            if (out ~ /^}/) infn = 0
        }
        END { printf "reg-literals: %d statistics types dispatched, %d by number\n", checked, nbad + 0 }
    ' "$stats_prod")
    echo "$types"
    case "$types" in *", 0 by number") ;; *) status=1 ;; esac
fi
exit $status
