/*
 * Ranging hardware (whal_rtt.h).
 *
 * The WAL's ranging module calls these on its own thread; the chain record
 * and the timing trace are per MAC and are touched by that thread only.
 * The chain choice programs the MAC's response chain through the transmit
 * state (whal_xmit_resp_power_group) and hands the receive chain to the
 * CFR module, which applies it with its next enable.
 */
#include "whal/whal_rtt.h"

#include <cstring>

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_rtt.h"
#include "phy/phyrf_trx.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_bits.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_cfir.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_xmit_control.h"

#define WHAL_RTT_LOG_MODULE 7u
#define WHAL_RTT_LOG_INFO 2u
#define RLOG(...) WLAN_LOG(WHAL_RTT_LOG_MODULE, WHAL_RTT_LOG_INFO, __VA_ARGS__)

namespace {

// Entries start zeroed as statics. whal_rtt_chain_cfg_init refreshes entry 0 alone, so the rest
// keep zeros until whal_rtt_set_chain_cfg or an event changes them.
whal_rtt_chain_cfg g_chain_cfg[WHAL_MAX_MACS];
// Slot use follows toda_type in rtt_get_toda: type 0 fills slots 0 and 4, types 1 and 2 fill the
// slot of their own number, type 3 fills slots 3 and 5. whal_rtt_perf_dump zeroes the whole row.
uint64_t g_trace[WHAL_MAX_MACS][WHAL_RTT_TRACE_SLOTS];

/* Window 0xF034 bit 1: the MAC's ranging frame mode. */
constexpr uint32_t RTT_FRAME_REG = 0xF034;
/* Ranging-peer security slots. */
constexpr uint32_t RTT_PEER_SLOT_BASE = 0xCAF0;
/* MAC counters. */
constexpr uint32_t CNT_LATCH = 0x10E84, CNT_PN_LO = 0x11100, CNT_PN_HI = 0x11104, CNT_12 = 0x11108;
// Loading goes through registers of its own, so a value written here is not read back at the same
// offset; the reads above use 0x11100 to 0x11108.
constexpr uint32_t CNT_PN_LOAD_LO = 0x10E88, CNT_PN_LOAD_HI = 0x10E8C, CNT_12_LOAD = 0x10EA8;
constexpr uint32_t CNT_LATCH_READS = 5;
/* The PHY profile of the ranging configuration. */
constexpr uint32_t PHYRF_PROFILE_RTT_CFG = 58;
/* The transceiver command of a ranging session. */
constexpr uint32_t TRX_KIND_RTT_SESSION = 7;
// Logged when no transceiver delay was obtained. It does not suppress the result: rtt_get_toda
// still returns a time for the known types.
constexpr uint32_t TODA_STATUS_NONE = 12;

uint32_t rd(uintptr_t regs, uint32_t off) { return hwio_read((uint32_t)regs + off); }
void wr(uintptr_t regs, uint32_t off, uint32_t v) { hwio_write((uint32_t)regs + off, v); }

// Folds a null device and an out-of-range mac_id into one null result, so the callers need a
// single test before they use the record.
whal_rtt_chain_cfg *cfg_of(const whal_dev *dev)
{
    return dev != nullptr ? whal_rtt_chain_cfg_get(dev->mac_id) : nullptr;
}

}  // namespace

/* ---- chains --------------------------------------------------------------------------------------- */

void whal_rtt_chain_cfg_init(void)
{
    g_chain_cfg[0] = whal_rtt_chain_cfg{};
    g_chain_cfg[0].cfr_mode = 2;
}

whal_rtt_chain_cfg *whal_rtt_chain_cfg_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_chain_cfg[mac_id] : nullptr;
}

void whal_rtt_set_chain_cfg(uint32_t mac_id, uint32_t count, const uint32_t *args)
{
    whal_rtt_chain_cfg *r = whal_rtt_chain_cfg_get(mac_id);
    // The order of the tests matters: args is read only after it is known to be non-null and count
    // covers the two words that each half needs.
    if (r == nullptr || args == nullptr || count <= 1 || args[0] > 1)
        return;
    // Both chains stay 0 for count 2. As an example, count 4 with args {0, 2, 1, 0} sets
    // selfgen_mode 2, transmit chain 1 and receive chain 0.
    uint8_t chain = 0, rx = 0;
    if (count == 3)
        chain = rx = (uint8_t)args[2];
    else if (count >= 4) {
        chain = (uint8_t)args[2];
        rx = (uint8_t)args[3];
    }
    if (args[0] == 0) {
        r->selfgen_mode = args[1];
        r->rtt_selfgen_tx_chain_idx = chain;
        // Clearing the applied mark makes the next chain event program the response chain even
        // when the new index equals the old one.
        r->selfgen_applied = 0;
        r->rtt_rx_chain_idx = rx;
    } else {
        r->cfr_mode = args[1];
        r->cfr_chain = chain;
        r->cfr_applied = 0;
        r->cfr_rx_chain_idx = rx;
    }
}

// Chains 0 to 7 are considered and higher mask bits dropped. The 64 of an empty mask is passed on
// by the chain event code, whose shift guard turns it into no chain.
uint32_t whal_rtt_first_chain(uint32_t mask) { return cmnos_lowest_set_bit64(mask & 0xFFu); }

int32_t whal_rtt_nth_chain(const uint8_t *info)
{
    // Walks the mask upward and counts n down on each set bit. With mask 0x0B and n 2, bits 0 and
    // 1 use up the count, bit 2 is skipped and 3 is returned.
    const uint32_t mask = info[2];
    uint32_t n = info[4];
    for (int32_t bit = 0; bit < 8; bit++) {
        if ((mask & (1u << bit)) == 0)
            continue;
        if (n == 0)
            return bit;
        n--;
    }
    return -1;
}

uint32_t whal_rtt_get_rx_chainmask(whal_dev *dev)
{
    uint16_t tx = 0, rx = 0;
    whal_get_chainmask(dev, &tx, &rx);
    return rx & 0xFFu;
}

int32_t whal_rtt_recv_sta_txrx_chain_handle_event(whal_dev *dev, uint32_t event)
{
    whal_rtt_chain_cfg *r = cfg_of(dev);
    if (r == nullptr)
        return -1;
    uint16_t tx_mask = 0, rx_mask = 0;
    whal_get_chainmask(dev, &tx_mask, &rx_mask);
    uint32_t tx = 0, rx = 0;
    switch (r->selfgen_mode) {
    // The fixed mode takes the stored indices unchanged, so tx always equals the record and
    // programming depends on selfgen_applied alone.
    case 2:
        tx = r->rtt_selfgen_tx_chain_idx;
        rx = r->rtt_rx_chain_idx;
        break;
    case 1:
        tx = whal_rtt_first_chain(tx_mask);
        // 0xFF turns into -1 through the signed byte cast below, which is how no fixed receive
        // chain is expressed.
        rx = 0xFF;
        break;
    case 0:
        // The current chain masks take priority over the event. Only when both are zero does event
        // 2 flip the stored pair between chains 0 and 1: a stored 0 gives 1, is saved as 1, and
        // the next event 2 goes back to 0. Event 3 then keeps the transmit chain, and event 1
        // leaves both at 0.
        if (tx_mask != 0 || rx_mask != 0) {
            tx = whal_rtt_first_chain(tx_mask);
            rx = 0;
        } else if (event == 2) {
            tx = r->rtt_selfgen_tx_chain_idx ^ 1u;
            rx = r->rtt_rx_chain_idx ^ 1u;
        } else if (event == 3) {
            tx = r->rtt_selfgen_tx_chain_idx;
        }
        break;
    default:
        /* No chain policy of that number: no chain, nothing programmed. */
        RLOG("whal_rtt_recv_sta_txrx_chain_handle_event: unknown mode %d", r->selfgen_mode);
        // Leaves before the CFR module is called, so the receive chain, the response chain and the
        // record all stay as they were.
        return -1;
    }
    // This value serves the log line; the decision itself is taken by the equivalent test after
    // the receive chain has been handed over. Keep the two conditions in step.
    const uint32_t tx_dirty = r->selfgen_applied == 0 ? 1u : (uint32_t)(tx != r->rtt_selfgen_tx_chain_idx);
    RLOG("whal_rtt_recv_sta_txrx_chain_handle_event: mode %d event %d tx_mask 0x%02x rx_mask 0x%02x tx_dirty %d "
         "rtt_selfgen_tx_chain_idx %u rtt_rx_chain_idx %d",
         r->selfgen_mode,
         event,
         tx_mask,
         rx_mask,
         tx_dirty,
         tx,
         (int32_t)(int8_t)rx);
    // The receive chain is handed over on every event with a known mode, before the transmit test,
    // because it can change while the transmit chain does not.
    const int32_t res = (int32_t)whal_cfir_set_fixed_chain(dev->mac_id, (int32_t)(int8_t)rx);
    // An applied and unchanged transmit chain skips the response power programming. The receive
    // index is still recorded, since a later event 2 flips from it.
    if (r->selfgen_applied != 0 && tx == r->rtt_selfgen_tx_chain_idx) {
        r->rtt_selfgen_tx_chain_idx = (uint8_t)tx;
        r->selfgen_applied = 1;
        r->rtt_rx_chain_idx = (uint8_t)rx;
        return res;
    }
    if (whal_xmit_state *st = whal_xmit_state_get(dev->mac_id)) {
        // The override is a chain bit mask, so index 1 becomes 0x2. The guard keeps the shift
        // defined for the 64 of an empty transmit mask and yields 0 instead. It has to be stored
        // before the call below, which programs the response chain from the transmit state.
        st->resp_chain_override = (int16_t)(tx < 32 ? (uint16_t)(1u << tx) : 0u);
        whal_xmit_resp_power_group(dev, &st->resp_cm);
    }
    r->rtt_selfgen_tx_chain_idx = (uint8_t)tx;
    r->selfgen_applied = 1;
    r->rtt_rx_chain_idx = (uint8_t)rx;
    return 0;
}

namespace {

/* A ranging frame's MAC set-up (on) or its undoing: window 0xF034 bit 1,
 * the receive word and the chain choice of event 1 or 3. */
void frame_setup(whal_dev *dev, uint32_t frame_type, bool on, uint32_t enable)
{
    // Another frame type touches no hardware, yet the callers still change the prepared mark, so
    // prepare and recover must be paired for those types too.
    if (frame_type != 1)
        return;
    // The masked write changes bit 1 alone. Setting up with enable 0 clears the bit, just as
    // undoing does.
    hwio_write_masked((uint32_t)dev->regs + RTT_FRAME_REG, 2u, on && enable != 0 ? 2u : 0u);
    whal_recv_set_misc_cfg(dev->regs, on ? 1u : 0u, on ? enable : 0u);
    whal_rtt_recv_sta_txrx_chain_handle_event(dev, on ? 1u : 3u);
}

}  // namespace

void whal_rtt_frame_prepare(whal_dev *dev, uint32_t frame_type, uint32_t enable)
{
    whal_rtt_chain_cfg *r = cfg_of(dev);
    if (r == nullptr)
        return;
    // A second prepare is dropped whole, even with a different enable value; the new value takes
    // effect only after a recover.
    if (r->prepared == 1) {
        RLOG("whal_rtt_frame_prepare() HW is already prepared for RTT return !!!");
        return;
    }
    frame_setup(dev, frame_type, true, enable);
    r->prepared = 1;
}

void whal_rtt_frame_recover(whal_dev *dev, uint32_t frame_type)
{
    whal_rtt_chain_cfg *r = cfg_of(dev);
    if (r == nullptr)
        return;
    // An unmatched recover returns here, so the frame mode, the receive word and the chain choice
    // are not undone twice.
    if (r->prepared == 0) {
        RLOG("whal_rtt_frame_recover() HW was not configured for RTT!!! return");
        return;
    }
    frame_setup(dev, frame_type, false, 0);
    r->prepared = 0;
}

/* ---- timing ------------------------------------------------------------------------------------------ */

uint64_t *whal_rtt_trace_slots(uint32_t mac_id) { return mac_id < WHAL_MAX_MACS ? g_trace[mac_id] : nullptr; }

namespace {

/* The arrival's transmit mode from its code: 3 - (code - 3) for codes 3
 * to 5, else 0. */
uint32_t arrival_mode(uint8_t code)
{
    // Codes below 3 wrap to 253 or more in the byte and fail the range test. Codes 3, 4 and 5 thus
    // give modes 3, 2 and 1, while code 2 becomes 255 and gives 0.
    const uint8_t g = (uint8_t)(code - 3u);
    return g <= 2 ? 3u - g : 0u;
}

}  // namespace

int64_t rtt_get_toda(whal_dev *dev, const whal_rtt_txrx_msg *msg, uint32_t toda_type, const whal_rtt_phy_ctx *ctx)
{
    // A null device is mapped to an index just past the last MAC, which yields no trace row. The
    // time is still computed and only the trace writes are skipped.
    uint64_t *slot = whal_rtt_trace_slots(dev != nullptr ? dev->mac_id : WHAL_MAX_MACS);
    uint32_t clock = 0, ppdu_id = 0, m = 0, bw = 0, count = 0, dir = 0;
    uint32_t tx_gd = 0, rx_gim = 0;
    uint8_t chain = 0, e = 0;
    switch (toda_type) {
    case 0:
        clock = msg->start_ts;
        m = (msg->rate_word >> 19) & 3u;
        // The group delay counts in units of 100 ps, so a field of 12 contributes 1200 ps.
        tx_gd = msg->group_delay * 100u;
        if (slot != nullptr) {
            slot[0] = msg->end_ts;
            slot[4] = clock;
        }
        break;
    case 1:
    case 2: {
        const whal_rtt_arrival &a = toda_type == 1 ? msg->fa : msg->sa;
        clock = a.ts;
        ppdu_id = toda_type == 2 ? msg->ppdu_id : 0u;
        m = arrival_mode(a.code);
        // The GIM field counts only when its valid bit is set; otherwise its content is ignored
        // and the delay is 0.
        rx_gim = (a.flags & 0x20u) != 0 ? a.gim * 100u : 0u;
        if (slot != nullptr)
            slot[toda_type] = a.saved;
        break;
    }
    case 3:
        clock = msg->dep_ts;
        ppdu_id = msg->ppdu_id;
        // A departure of type 3 takes its mode from the context's second bandwidth index, not from
        // the message's rate word as type 0 does.
        m = ctx->w1 == 3 ? 2u : 0u;
        tx_gd = msg->dep_delay * 100u;
        if (slot != nullptr) {
            slot[3] = msg->dep_saved;
            slot[5] = clock;
        }
        break;
    default:
        RLOG("rtt_get_toda: txrx_msg_buf=%p toda_type=%d toda_phy_clk=%u ppdu_id=%d txrx_delay=%d status=%d, "
             "tx_group_delay:%u, rx_gim_delay:%u",
             (uint32_t)(uintptr_t)msg,
             toda_type,
             clock,
             ppdu_id,
             0,
             TODA_STATUS_NONE,
             0,
             0);
        // An unknown type returns before any message field is read or any trace slot is written.
        return 0;
    }
    // Departures use w0 and h0 with direction 0, arrivals w1 and h1 with direction 1. The e bytes
    // are crossed on purpose of the lookup: h0 goes with e1 and h1 with e0. The count also depends
    // on the type; type 3 takes c1 when w0 is 0 and c0 otherwise.
    if (toda_type == 0 || toda_type == 3) {
        bw = ctx->w0;
        count = toda_type == 0 ? ctx->c0 : (ctx->w0 == 0 ? ctx->c1 : ctx->c0);
        chain = (uint8_t)ctx->h0;
        e = ctx->e1;
        dir = 0;
    } else {
        bw = ctx->w1;
        count = toda_type == 2 ? ctx->c1 : (ctx->w1 != 0 ? ctx->c1 : ctx->c0);
        chain = (uint8_t)ctx->h1;
        e = ctx->e0;
        dir = 1;
    }
    uint32_t status = TODA_STATUS_NONE;
    int32_t txrx_delay = 0;
    // The bandwidth test also bounds the index into k_bw_code. With either value out of range the
    // command is not sent, so the delay stays 0 and the status stays 12.
    if (bw <= 3 && count <= 4) {
        static const uint32_t k_bw_code[4] = {1, 2, 3, 3};
        uint8_t args[14] = {};
        // The command takes 14 bytes: three 32-bit words in bytes 0 to 11, copied with memcpy
        // because the byte array has no word alignment, then the chain and the e byte. Bandwidth
        // indices 2 and 3 share code 3.
        const uint32_t w[3] = {k_bw_code[bw], m, count};
        memcpy(args, w, sizeof w);
        args[12] = chain;
        args[13] = e;
        // A nonzero return from the command counts as success and is logged as status 0.
        status = hcaTrxCmd_11624(dev != nullptr ? dev->phy_ctx : nullptr, args, dir, &txrx_delay) != 0
                     ? 0u
                     : TODA_STATUS_NONE;
    }
    // One clock tick is 3125/3 ps, about 1041.67 ps, so 960 ticks give exactly 1000000 ps.
    // Widening to 64 bits before multiplying avoids overflow for any 32-bit clock, and multiplying
    // first keeps the fraction until the final truncation.
    const uint64_t ps = (uint64_t)clock * 3125u / 3u;
    // The sum is formed unsigned so that a negative transceiver delay adds correctly. It is
    // subtracted for departures and arrivals alike: 1000000 ps with a transceiver delay of 500 and
    // a group delay of 1200 gives 998300 ps.
    const int32_t delays = (int32_t)((uint32_t)txrx_delay + tx_gd + rx_gim);
    const int64_t result = (int64_t)ps - delays;
    RLOG("rtt_get_toda: txrx_msg_buf=%p toda_type=%d toda_phy_clk=%u ppdu_id=%d txrx_delay=%d status=%d, "
         "tx_group_delay:%u, rx_gim_delay:%u",
         (uint32_t)(uintptr_t)msg,
         toda_type,
         clock,
         ppdu_id,
         txrx_delay,
         status,
         tx_gd,
         rx_gim);
    return result;
}

uint32_t whal_rtt_get_fac(const uint32_t *status, uint32_t sel, int32_t *out, const whal_rtt_phy_ctx *ctx)
{
    // The two halves are interleaved one word apart rather than stored one after the other, so the
    // same offsets from half serve both selections.
    const uint32_t *half = status + (sel == 0 ? 1 : 2);
    if ((half[0] & 1u) == 0)
        return 0;
    // The number of set bits decides how the correction table is indexed below; 0 or more than 4
    // bits give no correction.
    const uint32_t n = (uint32_t)__builtin_popcount((half[0] >> 16) & 0xFFu);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(half);
    const bool b = bytes[18] != 0;
    const uint8_t s = ctx->e0;
    // Reads the i-th 16-bit entry starting 11 words into the half. memcpy avoids an access through
    // a mismatched pointer type.
    auto fac = [half](uint32_t i) {
        uint16_t v;
        memcpy(&v, reinterpret_cast<const uint8_t *>(half + 11) + 2 * i, 2);
        return v;
    };
    uint16_t v;
    // The b flag picks the second bank, and e0 picks the entry inside it. Banks are two entries
    // apart for one or two set bits and four apart for three or four. With two bits, b set and e0
    // 1, entry 3 is read; with three bits, b set and e0 2, entry 6.
    if (n == 1)
        v = fac(b ? 2 : 0);
    else if (n == 2)
        v = fac((b ? 2u : 0u) + (s != 0 ? 1u : 0u));
    else if (n == 3 || n == 4)
        v = fac((b ? 4u : 0u) + (s <= 2 ? s : 3u));
    else
        return 0;
    // 0x8000 marks an absent value and must be caught before the conversion, which would treat it
    // as -32768. Other values are signed units of 3125/32 ps with the sign reversed: 32 gives
    // -3125 and 0xFFE0, which is -32, gives 3125. The product is formed before the division and
    // fits 32 bits.
    if (v == 0x8000u)
        return 0;
    *out = (int32_t)(int16_t)v * -3125 / 32;
    return 1;
}

void whal_rtt_perf_dump(uint32_t mac_id, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6)
{
    (void)a3, (void)a5;
    uint64_t *t = whal_rtt_trace_slots(mac_id);
    if (t == nullptr)
        return;
    // The 64-bit slots are printed as high and low halves. Slots 0, 1 and 4 are shown, and a3 and
    // a5 are accepted but not logged.
    RLOG("DEBUG-PERF: %d,%d,%lu,%lu,%lu,%lu,%lu,%lu",
         a1,
         a2,
         (uint32_t)(t[0] >> 32),
         (uint32_t)t[0],
         (uint32_t)(t[1] >> 32),
         (uint32_t)t[1],
         a4,
         a6);
    RLOG("DEBUG-PERF: %lu,%lu", (uint32_t)(t[4] >> 32), (uint32_t)t[4]);
    // Slots that were not printed are cleared too, so a caller that needs slots 2, 3 or 5 has to
    // read them before the dump.
    for (uint32_t i = 0; i < WHAL_RTT_TRACE_SLOTS; i++)
        t[i] = 0;
}

/* ---- received-frame information ----------------------------------------------------------------------- */

void ar_wal_get_rssi_chain(const uint32_t *rssi_info, uint32_t out[2])
{
    if (rssi_info == nullptr) {
        RLOG("ar_wal_get_rssi_chain: invalid rssi_info for %p", (uint32_t)(uintptr_t)rssi_info);
        out[0] = out[1] = 0x80808080u;
        return;
    }
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t w = rssi_info[4 * i];
        // Each group of four chains has its words at offset 4 * i. When the low byte of the first
        // reads 0x80, the word after it is used instead, so words 0, 1, 4 and 5 are the ones read.
        if ((w & 0xFFu) == 0x80u)
            w = rssi_info[4 * i + 1];
        uint32_t r = 0;
        for (uint32_t k = 0; k < 4; k++) {
            int32_t v = (int8_t)(w >> (8 * k));
            // Bytes above -33 are taken as offsets from -96, the rest as final values. Byte 0x20
            // is 32 and becomes -64, stored as 0xC0, while 0xC4, which is -60, stays. The 0x80
            // mark is -128 and passes through unchanged.
            if (v > -33)
                v -= 96;
            r |= (uint32_t)(uint8_t)v << (8 * k);
        }
        out[i] = r;
    }
}

uint32_t whal_rtt_recv_sta_rssi(const uint32_t *rec, uint32_t chain)
{
    // Masking with 1 keeps the index inside the four-word record for any chain argument; chain 5
    // reads word 3.
    const uint32_t w = rec[2 + (chain & 1u)];
    RLOG("recv sta rssi 0x%08x chain:%d", w, chain);
    return w;
}

uint32_t whal_rtt_send_sta_rssi(const uint32_t *rec, uint32_t chain)
{
    const uint32_t w = rec[chain & 1u];
    RLOG("send sta rssi 0x%08x chain:%d", w, chain);
    return w;
}

uint32_t whal_rtt_best_rssi(const uint32_t *rec, uint32_t side)
{
    uint32_t best = 0x80808080u;
    for (uint32_t g = 0; g < 2; g++) {
        const uint32_t w = side != 0 ? whal_rtt_recv_sta_rssi(rec, g) : whal_rtt_send_sta_rssi(rec, g);
        // The low byte alone is compared, as a signed value, but the whole word is kept. Low bytes
        // 0xC4 (-60) and 0xB0 (-80) select the first group. On a tie the later group wins, and the
        // starting value of -128 loses to any reading.
        if ((int8_t)w >= (int8_t)best)
            best = w;
    }
    return best;
}

int32_t whal_rtt_get_preamble(uint32_t word)
{
    // Types 3 to 14 share the result 3, and higher ones are rejected with -1.
    const uint32_t t = (word >> 16) & 0xFFu;
    if (t > 14)
        return -1;
    return t <= 2 ? (int32_t)t : 3;
}

int32_t whal_rtt_get_rx_bw(const uint32_t *status)
{
    const int32_t p = whal_rtt_get_preamble(status[4]);
    // The unsigned comparison catches -1, which is then returned as the bandwidth. Otherwise the
    // field sits at bits 20 to 23 for preamble 0 and at bits 16 to 19 for the others.
    if ((uint32_t)p > 3)
        return p;
    return (int32_t)((status[3] >> (p == 0 ? 20 : 16)) & 0xFu);
}

// The status here begins two words earlier than the one whal_rtt_get_rx_bw expects, so both
// results take the preamble from word 6 and the bandwidth from word 5.
void rtt_recv_sta_get_rxbw(const uint32_t *status, int32_t *rx_bw, int32_t *rx_preamble)
{
    *rx_bw = whal_rtt_get_rx_bw(status + 2);
    *rx_preamble = whal_rtt_get_preamble(status[6]);
    RLOG("rtt_recv_sta_get_rxbw: rx_bw=%d rx_preamble=%d", *rx_bw, *rx_preamble);
}

uint32_t whal_rtt_get_rate_info(const whal_rtt_txrx_msg *msg, uint32_t *kbps, uint32_t arg)
{
    (void)arg;
    const uint32_t width = (msg->rate_word >> 21) & 7u;
    /* A bandwidth the rate table has no rows for names no entry (the word
     * comes from a received frame). */
    if (width >= BW_CNT)
        return 0;
    const uint32_t i = wal_rate_lookup_by_bw(msg->rate_code, width);
    // An index above 411 means the lookup found no row; the test must come before the table is
    // indexed.
    if (i > 411)
        return 0;
    if (kbps != nullptr) {
        // The two-bit field can hold a value for which the row has no rate column. That case
        // stores 0 and still returns the rate code bits.
        const uint32_t gi = (msg->rate_word >> 15) & 3u;
        *kbps = gi < WAL_RATE_GI_CNT ? wal_rate_table.rows[i].kbps[gi] : 0u;
    }
    return msg->rate_code & 0x1Fu;
}

/* ---- receive message and 802.11az reports --------------------------------------------------------------- */

void whal_rtt_fill_rx_msg(whal_rtt_rx_msg *msg, const whal_rtt_rx_ppdu *ppdu, const whal_rtt_rx_tlvs *tlvs)
{
    // Just the fields assigned here are written. The arrivals, the PPDU id and the departure
    // fields inside msg->t keep what the caller had in them.
    msg->t.rate_word = ppdu->rate_word;
    msg->t.rate_code = ppdu->rate_code;
    // Halves 0x5678 and 0x1234 join to 0x12345678. The high half is widened before the shift so
    // that its top bit cannot land in a signed int.
    msg->t.start_ts = (uint32_t)tlvs->start_lo | (uint32_t)tlvs->start_hi << 16;
    msg->t.end_ts = tlvs->end_ts;
    msg->t.group_delay = tlvs->group_delay;
    msg->bw = (uint8_t)((ppdu->status[2] >> 20) & 7u);
    // The byte cast keeps bits 23 to 30 and drops bit 31.
    msg->b23_30 = (uint8_t)(ppdu->status[2] >> 23);
    // Location data is accepted only with bit 1 of its first byte set. Otherwise the old bytes in
    // msg->loc_info stay, so readers must test has_loc first.
    msg->has_loc = 0;
    if (tlvs->loc_info != nullptr && (tlvs->loc_info[0] & 2u) != 0) {
        memcpy(msg->loc_info, tlvs->loc_info, WHAL_RTT_LOC_INFO_BYTES);
        msg->has_loc = 1;
    }
}

uint32_t whal_rtt_11az_selfgen_resp_report(whal_rtt_11az_report *report, const whal_rtt_11az_tlvs *tlvs,
                                           uint8_t *addr_out, const uint32_t *hdr, uint32_t *is_match)
{
    const bool match = hdr != nullptr && (hdr[0] & 0xFu) == 11 && ((hdr[1] >> 4) & 0xFFu) == 0x64u &&
                       ((hdr[1] >> 12) & 0xFFu) == 0xD0u;
    *is_match = match ? 1u : 0u;
    // The match result has already been stored at this point, so the caller gets it even when
    // there is no transmit status. is_match itself must therefore not be null.
    if (tlvs->txs == nullptr)
        return 0;
    const uint32_t gen = tlvs->txs[0] & 7u;
    const uint32_t flag = gen == 5 ? 0x400u : gen == 6 ? 0x200u : 0u;
    // A matching frame needs no PPDU information: it updates bits 0 and 9 to 11 of the flags and
    // leaves the address, timestamps and other report fields alone.
    if (match) {
        if (report != nullptr)
            report->flags = (report->flags & ~0xE01u) | flag;
        return 1;
    }
    const whal_rtt_ppdu_info *p = tlvs->ppdu;
    if (p == nullptr)
        return 0;
    const uint32_t bw = (p->word0 >> 27) & 7u;
    RLOG("whal_rtt_11az_selfgen_resp_report: gen_resp:%d, ranging:%d, location_info:%p, tx_start_ts:%u, end_ts:%u, "
         "tx_bw:%u",
         gen,
         p->ranging,
         (uint32_t)(uintptr_t)tlvs->loc_info,
         p->start_ts,
         p->end_ts,
         bw);
    // Generation 6 is always reported and generation 5 only for a ranging PPDU. Anything else
    // returns before addr_out or the report is touched.
    if (!(gen == 6 || (gen == 5 && p->ranging != 0)))
        return 0;
    if (addr_out != nullptr)
        memcpy(addr_out, p->addr, 6);
    if (report == nullptr)
        return 1;
    // The flags are built in a local and stored last. From flags 0, generation 6 with 0xA in word0
    // bits 4 to 7, 0x3C in word1 and location data alone ends as 0x3C0A0224. Bits 2 and 3 are set
    // here but never cleared, so a reused report keeps them from earlier unless its flags are
    // reset.
    uint32_t f = (report->flags & ~0xE01u) | flag;
    report->bw = (uint8_t)bw;
    f = (f & ~0xF0000u) | ((p->word0 >> 4) & 0xFu) << 16;
    f &= ~(1u << 11 | 0xF00000u);
    f = (f & 0x00FFFFFFu) | (p->word1 & 0xFFu) << 24;
    f = (f & ~1u) | 1u << 5;
    report->start_ts = p->start_ts;
    report->end_ts = p->end_ts;
    memcpy(report->addr, p->addr, 6);
    if (tlvs->loc_info != nullptr) {
        memcpy(report->loc_info, tlvs->loc_info, WHAL_RTT_LOC_INFO_BYTES);
        f |= 1u << 2;
    }
    if (tlvs->integrity != nullptr) {
        memcpy(report->integrity, tlvs->integrity, WHAL_RTT_INTEGRITY_BYTES);
        f |= 1u << 3;
    }
    report->flags = f;
    return 1;
}

uint32_t whal_rtt_11az_resp_ts(whal_rtt_11az_ts *out, const uint32_t *txs, const whal_rtt_ppdu_info *ppdu)
{
    if (txs == nullptr || ppdu == nullptr || ((txs[0] >> 3) & 3u) == 0)
        return 0;
    // With no output record the call still answers whether timestamps are available.
    if (out == nullptr)
        return 1;
    out->start_ts = ppdu->start_ts;
    out->end_ts = ppdu->end_ts;
    out->txs_w1 = (uint16_t)txs[1];
    out->bw = (uint8_t)((ppdu->word0 >> 27) & 7u);
    out->field = ppdu->field;
    return 1;
}

void whal_rtt_dump_loc_info(const uint32_t *loc, uint32_t val, uint32_t c)
{
    // Reads 28 words, which is the full 112 bytes of location information, so a shorter buffer
    // must not be passed. c is printed as a single character in front of each line's tag.
    const uint32_t *w = loc;
    RLOG("%cXLocInf1 0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x",
         c,
         w[0],
         w[1],
         w[2],
         w[3],
         w[4],
         w[5],
         w[6],
         w[7]);
    RLOG("%cXLocInf2 0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x",
         c,
         w[8],
         w[9],
         w[10],
         w[11],
         w[12],
         w[13],
         w[14],
         w[15]);
    RLOG("%cXLocInf3 0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x",
         c,
         w[16],
         w[17],
         w[18],
         w[19],
         w[20],
         w[21],
         w[22],
         w[23]);
    RLOG("%cXLocInf4 0x%08x,0x%08x,0x%08x,0x%08x,0x%08x", c, w[24], w[25], w[26], w[27], val);
    RLOG("fac_0:0x%08d fac_1:0x%08d, fac_2:0x%08d, fac_3:0x%08d",
         w[11] & 0xFFFFu,
         w[11] >> 16,
         w[12] & 0xFFFFu,
         w[12] >> 16);
}

void whal_rtt_dump_integrity_data(const uint32_t *words, uint32_t c)
{
    RLOG("%cX-IntegrityData 0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x",
         c,
         words[0],
         words[1],
         words[2],
         words[3],
         words[4],
         words[5]);
}

/* ---- PHY commands --------------------------------------------------------------------------------------- */

void whal_rtt_phy_cmd(whal_dev *dev, uint8_t a, uint8_t b, uint16_t c, uint16_t d, uint8_t e, uint8_t f)
{
    // The 16-bit values go out low byte first, so 0x1234 becomes 0x34, 0x12. dev must not be null
    // here, unlike in the two setters that follow.
    const uint8_t rec[8] = {a, b, (uint8_t)c, (uint8_t)(c >> 8), (uint8_t)d, (uint8_t)(d >> 8), e, f};
    hcaBbCmdSel_rtt_305(dev->phy_ctx, rec, 2);
}

void whal_rtt_phy_cfg_set(whal_dev *dev, uint8_t a, uint8_t b)
{
    if (dev == nullptr || dev->phy_ctx == nullptr)
        return;
    uint8_t *s = phyrf_rtt_settings(dev->phy_ctx->phy_id);
    if (s == nullptr)
        return;
    // The settings are stored before the switch is tested, so they are kept even when the profile
    // is not run.
    s[1] = a;
    s[2] = b;
    if (phyrf_profile_switch == 0)
        return;
    uint8_t rec[24] = {};
    rec[1] = a;
    rec[2] = b;
    phyrf_adt_RunProfile(dev->phy_ctx, PHYRF_PROFILE_RTT_CFG, rec, 0);
}

void whal_rtt_phy_session_set(whal_dev *dev, uint8_t active)
{
    if (dev == nullptr || dev->phy_ctx == nullptr)
        return;
    uint8_t *s = phyrf_rtt_settings(dev->phy_ctx->phy_id);
    if (s == nullptr)
        return;
    // Ending a session just clears the stored byte; the transceiver command is issued for a start
    // alone.
    s[0] = active;
    if (active != 0)
        hcaTrxCmdSel_196xx(TRX_KIND_RTT_SESSION);
}

void whal_rtt_buf_cfg(uint32_t x, whal_rtt_buf_cfg_rec *cfg)
{
    (void)x;
    cfg->a = 88;
    cfg->b = 4096;
    cfg->c = 8;
}

/* ---- security slots ---------------------------------------------------------------------------------------- */

namespace {

// A slot is five words, so slot 3 starts at word 15, offset 0xCB2C. The word index is cut to 8
// bits, which limits k to 51: 52 would give 260 & 0xFF = 4, the last word of slot 0.
uint32_t slot_ofs(uint32_t k) { return RTT_PEER_SLOT_BASE + 4u * ((5u * k) & 0xFFu); }

}  // namespace

void whal_rtt_peer_slot_set(uintptr_t regs, uint32_t k, uint64_t addr1, uint64_t addr2, uint64_t addr3)
{
    const uint32_t o = slot_ofs(k);
    wr(regs, o + 0, (uint32_t)addr1);
    // Three 40-bit addresses are packed back to back: addr1 ends in the low byte here, addr2 spans
    // this word and the next, and addr3 fills the rest up to bit 23 of the fourth word. Address
    // bits above 39 are dropped.
    wr(regs, o + 4, ((uint32_t)(addr1 >> 32) & 0xFFu) | ((uint32_t)addr2 & 0xFFFFFFu) << 8);
    wr(regs, o + 8, ((uint32_t)(addr2 >> 24) & 0xFFFFu) | ((uint32_t)addr3 & 0xFFFFu) << 16);
    wr(regs, o + 12, (uint32_t)(addr3 >> 16) & 0xFFFFFFu);
    // Clears the high id byte and flag bits 8 and 9, so the slot carries no id until
    // whal_rtt_peer_slot_set_id runs.
    wr(regs, o + 16, 0);
}

void whal_rtt_peer_slot_set_id(uintptr_t regs, uint32_t k, uint16_t id)
{
    const uint32_t o = slot_ofs(k);
    // The low id byte is ORed in above addr3, which relies on whal_rtt_peer_slot_set having left
    // bits 24 to 31 zero. Id 0x1234 puts 0x34 there and writes 0x112 to the last word, where bit 8
    // is the flag.
    wr(regs, o + 12, rd(regs, o + 12) | (uint32_t)(id & 0xFFu) << 24);
    wr(regs, o + 16, 0x100u | (uint32_t)(id >> 8));
}

uint16_t whal_rtt_peer_slot_get_id(uintptr_t regs, uint32_t k)
{
    const uint32_t o = slot_ofs(k);
    return (uint16_t)(rd(regs, o + 12) >> 24 | (rd(regs, o + 16) & 0xFFu) << 8);
}

void whal_rtt_peer_slot_clear(uintptr_t regs, uint32_t k, uint32_t which)
{
    hwio_write_masked((uint32_t)regs + slot_ofs(k) + 16, which == 1 ? 0x200u : 0x100u, 0);
}

/* ---- MAC counters ------------------------------------------------------------------------------------------- */

namespace {

/* Sets the latch bit and reads it back up to five times: 1 when it never
 * cleared. */
uint32_t latch(uintptr_t regs, uint32_t bit)
{
    hwio_write_masked((uint32_t)regs + CNT_LATCH, bit, bit);
    for (uint32_t i = 0; i < CNT_LATCH_READS; i++)
        if ((rd(regs, CNT_LATCH) & bit) == 0)
            return 0;
    return 1;
}

}  // namespace

uint64_t whal_pn_counter_read(uintptr_t regs, uint32_t *gave_up)
{
    // The latch must come before the two reads, so that both halves belong to the same captured
    // count.
    const uint32_t g = latch(regs, 1u);
    if (gave_up != nullptr)
        *gave_up = g;
    return (uint64_t)rd(regs, CNT_PN_HI) << 32 | rd(regs, CNT_PN_LO);
}

uint32_t whal_hw_counter12_read(uintptr_t regs, uint32_t *gave_up)
{
    const uint32_t g = latch(regs, 2u);
    if (gave_up != nullptr)
        *gave_up = g;
    return rd(regs, CNT_12) & 0xFFFu;
}

void whal_pn_counter_write(uintptr_t regs, uint64_t v)
{
    wr(regs, CNT_PN_LOAD_LO, (uint32_t)v);
    // Only 16 high bits are loaded, making the counter 48 bits wide; the upper half of the
    // register is preserved.
    hwio_write_masked((uint32_t)regs + CNT_PN_LOAD_HI, 0xFFFFu, (uint32_t)(v >> 32));
}

void whal_hw_counter12_write(uintptr_t regs, uint32_t v) { hwio_write_masked((uint32_t)regs + CNT_12_LOAD, 0xFFFu, v); }

void whal_rtt_read_counter_block(uintptr_t regs, uint32_t out[13])
{
    // A zero offset marks an entry that is not read. out[0] is not written at all, so the caller
    // has to fill it if it is used.
    static const uint32_t k_ofs[12] = {
        0x11118, 0x1111C, 0x11120, 0x1110C, 0x11110, 0x11114, 0x11134, 0x11138, 0, 0x11140, 0x11144, 0x11148};
    for (uint32_t i = 0; i < 12; i++)
        out[1 + i] = k_ofs[i] != 0 ? rd(regs, k_ofs[i]) : 0u;
}

/* ---- the MAC's 802.11az ranging block --------------------------------------------------------------------- */

namespace {

constexpr uint32_t AZ_SEQ_LATCH_READS = 4;

}  // namespace

uint32_t whal_rtt_11az_seq_counter_read(uintptr_t regs, uint32_t *gave_up)
{
    hwio_write_masked((uint32_t)regs + MAC_LATCH_CTRL_OFF, MAC_LATCH_RANGING_SEQ, MAC_LATCH_RANGING_SEQ);
    uint32_t g = 1;
    // The bound keeps a request bit that stays set from holding up the calling thread.
    for (uint32_t i = 0; i < AZ_SEQ_LATCH_READS; i++) {
        if ((rd(regs, MAC_LATCH_CTRL_OFF) & MAC_LATCH_RANGING_SEQ) == 0) {
            g = 0;
            break;
        }
    }
    if (gave_up != nullptr)
        *gave_up = g;
    return rd(regs, MAC_RTT11AZ_SEQ_CNT_OFF) & MAC_RTT11AZ_SEQ_CNT_MASK;
}

void whal_rtt_11az_mac_state_read(uintptr_t regs, uint32_t out[11])
{
    // The loop bound comes from the register header while the array size is fixed in the
    // prototype; the two have to be changed together. The same holds for the delay tables below.
    for (uint32_t i = 0; i < MAC_RTT11AZ_MAC_STATE_WORDS; i++)
        out[i] = rd(regs, MAC_RTT11AZ_MAC_STATE_OFF + 4u * i);
}

void whal_rtt_11az_chain_delays_read(uintptr_t regs, uint32_t out[2][6])
{
    for (uint32_t t = 0; t < MAC_RTT11AZ_CHAIN_DELAY_TABLES; t++)
        for (uint32_t e = 0; e < MAC_RTT11AZ_CHAIN_DELAY_ENTRIES; e++)
            out[t][e] = rd(regs, MAC_RTT11AZ_CHAIN_DELAY_OFF + 4u * (t * MAC_RTT11AZ_CHAIN_DELAY_ENTRIES + e));
}

void whal_rtt_11az_delay_groups_read(uintptr_t regs, uint32_t out[6][9][2])
{
    // The registers run pair by pair within a group. With nine pairs to a group, as out is sized,
    // g 1, e 2, h 1 is word (9 + 2) * 2 + 1 = 23.
    for (uint32_t g = 0; g < MAC_RTT11AZ_DELAY_GROUPS; g++)
        for (uint32_t e = 0; e < MAC_RTT11AZ_DELAY_GROUP_PAIRS; e++)
            for (uint32_t h = 0; h < 2; h++)
                out[g][e][h] =
                    rd(regs, MAC_RTT11AZ_DELAY_GROUP_OFF + 4u * ((g * MAC_RTT11AZ_DELAY_GROUP_PAIRS + e) * 2u + h));
}

void whal_rtt_set_pdev_cfg(uintptr_t regs, uint32_t value, uint32_t flag)
{
    // A plain write, so bits 16 to 31 become 0. Value 0x12 with flag 1 writes 0x0112.
    hwio_write((uint32_t)regs + MAC_RTT11AZ_PDEV_CFG_OFF, (value & 0xFFu) | (flag & 0xFFu) << 8);
}

uint32_t whal_rtt_pdev_cfg_get(uintptr_t regs) { return rd(regs, MAC_RTT11AZ_PDEV_CFG_OFF); }

void whal_rtt_peer_tbl_clear_flag(uintptr_t regs, uint32_t row, uint32_t which)
{
    if (row >= MAC_RTT11AZ_PEER_TBL_ROWS)
        return;
    hwio_write_masked((uint32_t)regs + MAC_RTT11AZ_PEER_TBL_OFF + 4u * row,
                      which == 1 ? MAC_RTT11AZ_PEER_TBL_FLAG9 : MAC_RTT11AZ_PEER_TBL_FLAG8,
                      0u);
}

uint32_t whal_rtt_peer_tbl_row_get(uintptr_t regs, uint32_t row)
{
    return row < MAC_RTT11AZ_PEER_TBL_ROWS ? rd(regs, MAC_RTT11AZ_PEER_TBL_OFF + 4u * row) : 0u;
}

void whal_rtt_peer_tbl_row_set(uintptr_t regs, uint32_t row, uint32_t word)
{
    // Replaces the whole row, including flag bits 8 and 9; whal_rtt_peer_tbl_clear_flag is the way
    // to drop one flag and keep the rest.
    if (row < MAC_RTT11AZ_PEER_TBL_ROWS)
        hwio_write((uint32_t)regs + MAC_RTT11AZ_PEER_TBL_OFF + 4u * row, word);
}

void whal_rtt_11az_ranging_state_set(uintptr_t regs, uint32_t on)
{
    hwio_write_masked(
        (uint32_t)regs + MAC_RTT11AZ_STATE_OFF, MAC_RTT11AZ_STATE_ACTIVE, on != 0 ? MAC_RTT11AZ_STATE_ACTIVE : 0u);
}

uint32_t whal_rtt_11az_ranging_state_get(uintptr_t regs)
{
    return (rd(regs, MAC_RTT11AZ_STATE_OFF) & MAC_RTT11AZ_STATE_ACTIVE) != 0 ? 1u : 0u;
}

void whal_rtt_11az_bss_reg_set(uintptr_t regs, uint32_t id, uint32_t on)
{
    if (id > 7)
        return;
    hwio_write_masked((uint32_t)regs + MAC_RTT11AZ_BSS_REG_OFF, 1u << id, on != 0 ? 1u << id : 0u);
}

uint32_t whal_rtt_11az_bss_reg_get(uintptr_t regs) { return rd(regs, MAC_RTT11AZ_BSS_REG_OFF) & 0xFFu; }

void whal_rtt_11az_bssid_set(uintptr_t regs, uint32_t id, const uint8_t *bssid, uint32_t aid_rsid)
{
    if (id >= MAC_RTT11AZ_BSSID_REGS)
        return;
    const uint32_t o = MAC_RTT11AZ_BSSID_OFF + 8u * id;
    if (bssid == nullptr) {
        wr(regs, o, 0);
        wr(regs, o + 4, 0);
        return;
    }
    // The first address byte goes lowest: 02:11:22:33:44:55 with an AID of 5 writes 0x33221102 and
    // then 0x00055544.
    wr(regs, o, (uint32_t)bssid[0] | (uint32_t)bssid[1] << 8 | (uint32_t)bssid[2] << 16 | (uint32_t)bssid[3] << 24);
    wr(regs, o + 4, (uint32_t)bssid[4] | (uint32_t)bssid[5] << 8 | (aid_rsid & 0xFFFFu) << 16);
}

uint32_t whal_rtt_11az_bssid_get(uintptr_t regs, uint32_t id, uint8_t bssid[6])
{
    const uint32_t o = MAC_RTT11AZ_BSSID_OFF + 8u * id;
    // An id beyond the registers skips both reads, so the code below fills the address and the
    // return value with zeros.
    const uint32_t w0 = id < MAC_RTT11AZ_BSSID_REGS ? rd(regs, o) : 0u;
    const uint32_t w1 = id < MAC_RTT11AZ_BSSID_REGS ? rd(regs, o + 4) : 0u;
    for (uint32_t i = 0; i < 4; i++)
        bssid[i] = (uint8_t)(w0 >> (8 * i));
    bssid[4] = (uint8_t)w1;
    bssid[5] = (uint8_t)(w1 >> 8);
    return w1 >> 16;
}

uint16_t whal_rtt_11az_mac_param(uintptr_t regs) { return (uint16_t)rd(regs, MAC_RTT11AZ_PARAM_OFF); }

void whal_rtt_11az_set_peer_hw(uintptr_t regs, uint32_t vreg_index, uint32_t secure_lmr, uint32_t sw_peer_id,
                               uint32_t aid_rsid, uint32_t is_assoc, uint32_t no_immediate_r2i_feedback)
{
    // Any nonzero argument counts as a set flag. Index 3 with secure LMR, associated and an AID of
    // 5 gives 0x00050303. Both words are written in full, so nothing of the previous peer remains
    // in them.
    wr(regs,
       MAC_RTT11AZ_PEER_PROG0_OFF,
       (vreg_index & 0xFFu) | (secure_lmr != 0 ? 1u << 8 : 0u) | (is_assoc != 0 ? 1u << 9 : 0u) |
           (no_immediate_r2i_feedback != 0 ? 1u << 10 : 0u) | (aid_rsid & 0xFFFFu) << 16);
    wr(regs, MAC_RTT11AZ_PEER_PROG1_OFF, sw_peer_id & 0xFFFFu);
}
