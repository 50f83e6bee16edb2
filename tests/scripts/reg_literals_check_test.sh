#!/usr/bin/env bash
# The literal check against a small tree made here: it passes on sources
# that name their register addresses, status TLV tags and event bits, and
# fails, naming the file and line, on an absolute register address in a
# WHAL file, on a status TLV tag written as a number in a receive or
# transmit status walker or in the model's status writers, on an event bit written as a number in
# an event table, and on a PPDU TLV header's field written by number in a
# transmit filler, on a descriptor word's field whose shift or width is a
# number in a transmit filler, on a record field read by number or a
# descriptor bit set by number in any transmit filler, and on a statistics
# type written as a number in the HTT statistics producer dispatch.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$here/../..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p scripts/checks chips/int whal/rx whal/mac whal/rings whal/tx wal/rx wal/peer wal/device wal/tx_compl wal/tx_send hw hostif/htt
cp "$src/scripts/checks/reg-literals.sh" scripts/checks/
cp "$src/chips/int/rx_status_tlv.h" "$src/chips/int/tx_status_tlv.h" chips/int/
# put FILE TEXT: writes one source file.
put() { printf '%s\n' "$2" > "$1"; }
good() {
  put whal/mac/whal_x.cpp 'void f() { hwio_write(MAC_REG, 1); /* 0xE5A40010 in a comment */ }'
  put whal/rx/whal_recv_tlv.cpp 'int f(unsigned t) { switch (t) { case RX_TLV_RSSI: return 1; case 4: return 2; } return t == RX_TLV_NONE; }'
  put wal/rx/wal_rx_status.cpp 'bool g(unsigned tag) { return tag == RX_TLV_BUF_HEADER; }'
  put wal/rx/wal_rx_phy_decode.cpp 'int h(unsigned mcs) { switch (mcs) { case 14: return 9; } return 0; }'
  put hw/hw_rx_status.cpp 'unsigned k(unsigned preamble) { switch (preamble) { case 0: return 1; } return 0; }'
  put hw/hw_rx_status.h 'constexpr unsigned TAG_HDR = RX_TLV_BUF_HEADER;'
  put hw/hw_hwsch.h 'constexpr unsigned TAG_FES_START = TX_TLV_FES_START;'
  put whal/rings/whal_hwsch.h '#define WHAL_HWSCH_TAG_FES_END TX_TLV_FES_END'
  put wal/tx_compl/wal_tx_status.cpp 'int e(unsigned tag) { switch (tag) { case TX_TLV_SCH_EVENT: return 1; case 11: return 2; } return 0; }'
  put wal/tx_compl/wal_tx_sch_status.cpp 'int r(unsigned tag) { switch (tag) { case 0: return 0; case TX_TLV_FES_END: return 1; } return 2; }'
  put wal/peer/wal_peer_evt.cpp 'unsigned s(unsigned b) { switch (b) { case WAL_PEER_EVT_TX_PS: return 12; } return 120; }'
  put wal/device/wal_pdev_evt.cpp 'unsigned c(unsigned e) { switch (e) { case WAL_PDEV_EVT_SWBA: return 12; } return 0; }'
  put whal/tx/whal_xmit_x.cpp 'void p(uint8_t *t) { whal_tlv_link(t, 2); whal_w_set(whal_pl(t, 3), TX_X_SHIFT, TX_X_WIDTH, whal_get(rec[1], REC_B_SHIFT, REC_B_WIDTH)); whal_w_set(t, TX_PPDU_TLV_USER_SHIFT, TX_PPDU_TLV_USER_WIDTH, 1); whal_w_or(whal_pl(t, 0), TX_X_ON | 1u << user); whal_w_clr(t, (1u << n) - 1u); }'
  put wal/tx_send/wal_tx_send_x.cpp 'void q(uint8_t *t) { whal_w_set(t,
      TX_Y_SHIFT, TX_Y_WIDTH, 1); /* whal_w_set(t, 1, 21, 0) */ }'
  put hostif/htt/wal_htt_stats_prod.cpp 'int v(unsigned c) { switch (c) { case 2: return 1; } return 0; }
wal_htt_stats_producer_t wal_htt_stats_producer(uint32_t type)
{
    switch (type) {
    case WAL_HTT_STATS_TYPE_TX: return prod_tx; /* case 3: */
    default: return nullptr;
    }
}'
}
fail=0
run() {
  git init -q . 2>/dev/null || true
  git add -A
  set +e; bash scripts/checks/reg-literals.sh > out 2>&1; rc=$?; set -e
}
expect() {  # expect STATUS TEXT...: the last run's status and lines of its output
  local status=$1; shift
  if [ "$rc" != "$status" ]; then echo "FAIL: exit $rc, expected $status"; cat out; fail=1; fi
  for t in "$@"; do
    grep -qF -- "$t" out || { echo "FAIL: no line with: $t"; cat out; fail=1; }
  done
}

good; run
expect 0 "0 register addresses" "0 not named"

good; put whal/mac/whal_x.cpp 'void f() { hwio_write(0xE5A40010, 1); }'; run
expect 1 "whal/mac/whal_x.cpp:1: register address literal 0xE5A40010"

# A tag as a case label, in a comparison about tags, and defined in the model.
good; put wal/rx/wal_rx_status.cpp 'int g(unsigned tag) { switch (tag) { case 294: return 1; } return 0; }'; run
expect 1 "wal/rx/wal_rx_status.cpp:1: status TLV tag as a number: 294"
good; put whal/rx/whal_recv_tlv.cpp 'bool f(unsigned h) { return tag_of(h) == 0x126u; }'; run
expect 1 "whal/rx/whal_recv_tlv.cpp:1: status TLV tag as a number: 0x126u"
good; put hw/hw_rx_status.h 'constexpr unsigned TAG_START = 192;'; run
expect 1 "hw/hw_rx_status.h:1: status TLV tag defined outside the chip header: 192"
good; put wal/tx_compl/wal_tx_sch_status.cpp 'int r(unsigned tag) { switch (tag) { case 0xB9: return 1; } return 2; }'; run
expect 1 "wal/tx_compl/wal_tx_sch_status.cpp:1: status TLV tag as a number: 0xB9"

good; put wal/peer/wal_peer_evt.cpp 'unsigned s(unsigned b) { switch (b) { case 0x800u: return 16; } return 120; }'; run
expect 1 "wal/peer/wal_peer_evt.cpp:1: event bit as a number: 0x800u"

# A TLV header's field: a named shift with a numeric width, or the tag and
# length by numbers.
good; run
expect 0 "0 TLV header fields by number"
good; put whal/tx/whal_xmit_x.cpp 'void p(uint8_t *t) { whal_w_set(t, WHAL_TLV_USER_SHIFT, 6, 1); }'; run
expect 1 "whal/tx/whal_xmit_x.cpp:1: TLV header field by number"
good; put wal/tx_send/wal_tx_send_x.cpp 'void q(uint8_t *t) {
  whal_w_set(t, 1, 21, 0x93u); }'; run
expect 1 "wal/tx_send/wal_tx_send_x.cpp:2: TLV header field by number"

# A descriptor word's field by number: its shift or its width, also when
# the call spans lines (a value from a record read by number is no field).
good; run
expect 0 "0 by number"
good; put whal/tx/whal_xmit_x.cpp 'void p(uint8_t *t) { whal_w_set(whal_pl(t, 3), 1, 9, 5); }'; run
expect 1 "whal/tx/whal_xmit_x.cpp:1: descriptor field by number" "0 TLV header fields by number"
good; put whal/tx/whal_xmit_x.cpp 'void p(uint8_t *t) { whal_w_set(whal_pl(t, 3), TX_X_SHIFT, 9, 5); }'; run
expect 1 "whal/tx/whal_xmit_x.cpp:1: descriptor field by number"
good; put wal/tx_send/wal_tx_send_x.cpp 'void q(uint8_t *t) {
  uint32_t v = whal_w_get(whal_pl(t, 2),
                          TX_Y_SHIFT, 4u); }'; run
expect 1 "wal/tx_send/wal_tx_send_x.cpp:2: descriptor field by number"

# A record's field read by number, also when the call spans lines, while
# the descriptor field it is written to is named; a descriptor bit set or
# cleared by number in any filler.
good; run
expect 0 "1 record field reads and 2 bit writes in 2 filler files checked, 0 by number"
good; put whal/tx/whal_xmit_x.cpp 'void p(uint8_t *t) { whal_w_set(whal_pl(t, 3), TX_X_SHIFT, TX_X_WIDTH, whal_get(rec[1], 5, 3)); }'; run
expect 1 "whal/tx/whal_xmit_x.cpp:1: record field by number" "descriptor field accesses in 2 filler files checked, 0 by number"
grep -q "descriptor field by number" out && { echo "FAIL: a record field counted as a descriptor field"; cat out; fail=1; }
good; put wal/tx_send/wal_tx_send_x.cpp 'void q(uint32_t *w) {
  *w = whal_bits(*w,
                 REC_SHIFT, 10, 7); }'; run
expect 1 "wal/tx_send/wal_tx_send_x.cpp:2: record field by number"
good; put whal/tx/whal_xmit_x.cpp 'void p(uint8_t *t) { whal_w_or(whal_pl(t, 0), TX_X_ON | 1u << 6); }'; run
expect 1 "whal/tx/whal_xmit_x.cpp:1: descriptor bit by number"
good; put wal/tx_send/wal_tx_send_x.cpp 'void q(uint8_t *t) {
  whal_w_clr(t, 3u << 17); }'; run
expect 1 "wal/tx_send/wal_tx_send_x.cpp:2: descriptor bit by number"
# The fillers whose bits only copy request and record flags are held to
# named bits as well: no file is let through.
for f in whal/tx/whal_xmit_control.cpp whal/tx/whal_xmit_ppdu.cpp whal/tx/whal_xmit_rate.cpp whal/tx/whal_xmit_user.cpp; do
  good; put "$f" 'void p(uint8_t *t) { whal_w_or(t, TX_X_REQ1_26); whal_w_clr(t, 1u << 6); }'; run
  expect 1 "$f:1: descriptor bit by number" "4 bit writes in 3 filler files checked, 1 by number"
  grep -q "not yet named" out && { echo "FAIL: $f let through"; cat out; fail=1; }
  rm -f "$f"
done

# A statistics type by number in the producer dispatch (a sub-record
# choice elsewhere in the file is no type).
good; run
expect 0 "1 statistics types dispatched, 0 by number"
good; put hostif/htt/wal_htt_stats_prod.cpp 'wal_htt_stats_producer_t wal_htt_stats_producer(uint32_t type)
{
    switch (type) {
    case WAL_HTT_STATS_TYPE_TX: return prod_tx;
    case 31: return prod_counter_sets;
    }
}'; run
expect 1 "hostif/htt/wal_htt_stats_prod.cpp:5: statistics type as a number: 31"

[ "$fail" = 0 ] && echo "reg-literals check test: all cases passed"
exit $fail
