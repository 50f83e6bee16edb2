/*
 * Small services of the WHAL transmit module: the 20 MHz channel mask of a
 * resource unit, the step values the rate set-up divides by, the transmit
 * and command trace events, the per-queue transmit windows and flag bits,
 * the response rates of compressed beamforming feedback, a few MAC
 * switches, the TSF by identifier, and the module's switch and debug
 * words.
 *
 * Called from the transmit threads and the TDMA timer handler without a
 * lock: each window and flag operation is a short sequence of single
 * register writes.  The lookups are pure and never read outside their
 * tables: an RU index past the table of its size code gives an empty mask;
 * a queue number outside the window registers writes nothing.
 */
#include "whal/whal_xmit.h"

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit_control.h"
#include "whal/whal_xmit_tlv.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit"

whal_xmit_dbg g_whal_xmit_dbg;

namespace {

#define WHAL_XMIT_TRACE_CATEGORY 3u
#define WHAL_RU_CHANNELS 16u

/* Entries of the mask tables of size codes 6 to 14 (10 has none). */
constexpr uint8_t k_ru_table_len[] = {8, 16, 4, 8, 0, 2, 12, 4, 8};

/* A 26-tone RU's channel: 37 units per 80 MHz, 9 per 20 MHz channel, the
 * centre unit (18 of each 80 MHz) covering all four channels. */
uint32_t ru26_mask(uint32_t i)
{
    const uint32_t s = i / 37, r = i % 37;
    if (s >= WHAL_RU_CHANNELS / 4)
        return 0;
    if (r == 18)
        return 0xFu << (4 * s);
    const uint32_t c = 4 * s + (r < 18 ? r / 9 : (r - 1) / 9);
    return 1u << c;
}

uint32_t single_channel(uint32_t c) { return c < WHAL_RU_CHANNELS ? 1u << c : 0u; }

}  // namespace

uint32_t whal_xmit_ru_chan_mask(uint32_t ru_size, uint32_t ru_index)
{
    const uint32_t i = ru_index;
    if (ru_size >= 6 && ru_size <= 14 && i >= k_ru_table_len[ru_size - 6])
        return 0;
    switch (ru_size) {
    case 0: return ru26_mask(i);
    case 1: return single_channel(i / 4);
    case 2: return single_channel(i / 3);
    case 3:
    case 4: return single_channel(i / 2);
    case 5: return single_channel(i);
    case 6: return 3u << (2 * i);
    case 7: return (0xFu << (4 * (i / 4))) & ~(1u << i);
    case 8: return 0xFu << (4 * i);
    case 9: return (0xFFu << (8 * (i / 4))) & ~(3u << (2 * i));
    case 11: return 0xFFu << (8 * i);
    case 12: return i < 6 ? 0x0FFFu & ~(3u << (2 * i)) : 0xFFF0u & ~(3u << (2 * i - 8));
    case 13: return 0xFFFFu & ~(0xFu << (4 * i));
    case 14: return 0xFFFFu & ~(3u << (2 * i));
    case 15: return 0xFFFFu;
    default: return 0;
    }
}

uint32_t whal_xmit_step_value(uint32_t n)
{
    static const uint8_t k_step[15] = {2, 3, 4, 5, 10, 19, 29, 41, 60, 70, 82, 101, 123, 142, 163};
    return n >= 1 && n <= 15 ? k_step[n - 1] : 1u;
}

namespace {

void trace_code(uint32_t mac_id, uint32_t event, uint32_t low, const void *data, uint32_t len)
{
    const uint32_t id = cmnos_thread_get_current_id();
    const uint32_t thread = id == CMNOS_THREAD_ID_NONE ? 0x1Fu : id & 0x1Fu;
    const uint32_t code = event << 16 | low | thread << 8 | (mac_id & 3u) << 28;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, WHAL_XMIT_TRACE_CATEGORY, data, len);
}

/* The time word of traces 4 and 5. */
uint32_t trace_time(const whal_dev *dev)
{
    if ((g_whal_xmit_dbg.trace_byte & 1u) != 0)
        return static_cast<uint32_t>(cmnos_time_us() - dev->global_tsf_delta);
    return whal_get_global_tsf32(dev);
}

}  // namespace

void whal_xmit_trace(uint32_t mac_id, uint32_t event, const void *data, uint32_t len)
{
    trace_code(mac_id, event, 1u, data, len);
}

void whal_xmit_cmd_trace(uint32_t mac_id, uint32_t event, uint32_t value)
{
    trace_code(mac_id, event, 2u, &value, sizeof(value));
}

void whal_xmit_trace3(const whal_dev *dev, uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t d[4] = {a, b, c, trace_time(dev)};
    whal_xmit_trace(dev->mac_id, 4, d, sizeof(d));
}

void whal_xmit_trace4(const whal_dev *dev, uint32_t a, uint32_t b, uint32_t c, uint32_t e)
{
    const uint32_t d[5] = {a, b, c, e, trace_time(dev)};
    whal_xmit_trace(dev->mac_id, 5, d, sizeof(d));
}

/* ---- queue windows --------------------------------------------------------------------- */

namespace {

uint32_t reg(const whal_dev *dev, uint32_t off) { return static_cast<uint32_t>(dev->regs + off); }

/* Start and end registers, flag bits and enable bit of a window; the
 * enable register is read before the start register is written. */
void window_write(const whal_dev *dev, uint32_t q, uint32_t start, uint32_t end, uint32_t on)
{
    const uint32_t enable = hwio_read(reg(dev, WHAL_XMIT_WIN_ENABLE_REG));
    hwio_write(reg(dev, WHAL_XMIT_WIN_START_REG(q)), start);
    hwio_write(reg(dev, WHAL_XMIT_WIN_END_REG(q)), end);
    whal_xmit_set_queue_flag_bits(dev, (1u << q) & 0xFFFFu, on);
    hwio_write(reg(dev, WHAL_XMIT_WIN_ENABLE_REG), on ? enable | 1u << q : enable & ~(1u << q));
}

}  // namespace

void whal_xmit_set_queue_tx_window(const whal_dev *dev, uint32_t q, uint32_t start, uint32_t duration)
{
    if (q >= WHAL_XMIT_WINDOW_QUEUES)
        return;
    const uint32_t now = whal_get_global_tsf32(dev);
    window_write(dev, q, now + start, now + start + duration, start != 0);
}

uint32_t whal_xmit_set_queue_window(const whal_dev *dev, uint32_t q, uint32_t start, uint32_t end)
{
    if (q >= WHAL_XMIT_WINDOW_QUEUES)
        return 0;
    const uint32_t now = whal_get_global_tsf32(dev);
    const uint32_t on = start < end;
    window_write(dev, q, now + start, now + end, on);
    return on ? WHAL_XMIT_WINDOW_OPEN : 0u;
}

void whal_xmit_set_queue_flag_bits(const whal_dev *dev, uint32_t flags, uint32_t on)
{
    whal_xmit_state *st = whal_xmit_state_get(dev->mac_id);
    if (st == nullptr)
        return;
    for (uint32_t q = 0; q < WHAL_NUM_TX_QUEUES; q++) {
        if (st->queue[q].type == 0 || (st->queue_flag_mask[q] & flags) == 0)
            continue;
        const uint32_t lane = 8u * (q % 4u);
        if (flags == 8 || flags == 4) {
            const uint32_t b = 1u << (lane + (flags == 8 ? 7u : 6u));
            hwio_write_masked(reg(dev, WHAL_XMIT_QFLAG_REG(q)), b, on ? b : 0u);
        }
        if (on)
            st->queue_flags[q] = static_cast<uint16_t>(st->queue_flags[q] | flags);
        else
            st->queue_flags[q] = static_cast<uint16_t>(st->queue_flags[q] & ~flags);
    }
}

/* ---- response rates of compressed beamforming feedback --------------------------------- */

namespace {

#define WHAL_XMIT_LOG_MODULE 12u
#define WHAL_XMIT_LOG_INFO 2u

/* The entry fields one CBF rate gives (words 0 to 4 of a response entry). */
void cbf_entry_fill(whal_resp_entry *e, uint32_t k, uint32_t code, uint32_t mcs, uint32_t nss, uint32_t flags,
                    bool su_bit)
{
    uint32_t w0 = whal_bits(e->w[0], MAC_RESP_CLASS_SHIFT, MAC_RESP_CLASS_WIDTH, code);
    w0 = whal_bits(w0, MAC_RESP_STBC_SHIFT, MAC_RESP_FLAG_WIDTH, (flags >> 8) & 1u);
    w0 = whal_bits(w0, MAC_RESP_LDPC_SHIFT, MAC_RESP_FLAG_WIDTH, ((flags >> 14) & 1u) | (k > 0 && su_bit ? 1u : 0u));
    e->w[0] = w0;
    uint32_t w1 = whal_bits(e->w[1], MAC_RESP_STREAMS_SHIFT, MAC_RESP_STREAMS_WIDTH, nss);
    w1 = whal_bits(w1, MAC_RESP_OVR_INDEX_SHIFT, MAC_RESP_OVR_INDEX_WIDTH, k);
    w1 = whal_bits(w1, MAC_RESP_GI_SHIFT, MAC_RESP_GI_WIDTH, (flags >> 15) & 3u);
    w1 = whal_bits(w1, MAC_RESP_MCS_SHIFT, MAC_RESP_MCS_WIDTH, mcs);
    e->w[1] = whal_bits(w1, MAC_RESP_NSS_SHIFT, MAC_RESP_NSS_WIDTH, nss);
    e->w[2] = whal_bits(e->w[2], MAC_RESP_RATE_SHIFT, MAC_RESP_RATE_WIDTH, mcs);
    if (su_bit)
        e->w[3] |= 3u << 6;
    e->w[4] = whal_bits(e->w[4], MAC_RESP_BW_SHIFT, MAC_RESP_BW_WIDTH, k);
}

}  // namespace

void whal_xmit_txbf_he_cbf_regs(const whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    hwio_write(reg(dev, WHAL_XMIT_TXBF_CBF_CTRL_REG), WHAL_XMIT_TXBF_CBF_CTRL_HE);
    hwio_write(reg(dev, WHAL_XMIT_TXBF_CBF_MASK_REG), WHAL_XMIT_TXBF_CBF_MASK_HE);
}

void whalSetupCbfRateParams(const whal_dev *dev, uint32_t rate_code, uint32_t flags)
{
    static const uint8_t k_type_code[8] = {0, 1, 2, 3, 4, 6, 0, 5};
    WLAN_LOG(
        WHAL_XMIT_LOG_MODULE, WHAL_XMIT_LOG_INFO, "whalSetupCbfRateParams: rate code %x, flags %x", rate_code, flags);
    whal_xmit_state *st = whal_xmit_state_get(dev->mac_id);
    if (st == nullptr)
        return;
    const uint32_t mcs = rate_code & 0xFu;
    const uint32_t nss = (rate_code >> 5) & 7u;
    const uint32_t type = (rate_code >> 8) & 7u;
    const bool su_bit = ((rate_code >> 9) & 3u) == 2u;
    const uint32_t group = type == 3   ? WHAL_RESP_GROUP_CBF_T3
                           : type == 4 ? WHAL_RESP_GROUP_CBF_T4
                                       : WHAL_RESP_GROUP_CBF;
    uint32_t first = 0, last = 0;
    whal_resp_group_range(group, &first, &last);
    for (uint32_t k = 0; k < WHAL_XMIT_CBF_ENTRIES; k++)
        cbf_entry_fill(&st->resp[first + k], k, k_type_code[type], mcs, nss, flags, su_bit);

    uint32_t mcs2 = mcs;
    if (st->cbf_force != 0) {
        mcs2 = st->cbf_force_mcs & 0xFu;
        WLAN_LOG(
            WHAL_XMIT_LOG_MODULE, WHAL_XMIT_LOG_INFO, "PF4: change to force PERM=%d, rate MCS=%d", st->cbf_force, mcs2);
    }
    for (uint32_t k = 0; k < WHAL_XMIT_CBF_ENTRIES; k++) {
        whal_resp_entry *e = &st->cbf2[k];
        cbf_entry_fill(e, k, k_type_code[type], mcs2, nss, flags, su_bit);
        if (type == 4) {
            e->w[1] |= 3u << 6;
            e->w[3] |= 3u << 6;
            if (k > 0)
                e->w[0] |= 1u << 5;
        }
    }
    whal_xmit_resp_power_update(dev, &st->resp_cm, nullptr, 0, group, group);
}

/* ---- MAC switches and the TSF by identifier -------------------------------------------- */

void whal_xmit_set_ppdu_flag(uintptr_t regs, uint32_t on)
{
    hwio_write_masked(static_cast<uint32_t>(regs + 0xC5A8u), 1u, on ? 1u : 0u);
}

void whal_xmit_apply_tx_regs(const whal_dev *dev)
{
    g_whal_xmit_dbg.dbg_switch |= 1u << 23;
    hwio_write_masked(reg(dev, 0x15278u), 1u << 24, 1u << 24);
    hwio_write_masked(reg(dev, 0x15280u), 7u << 16, 5u << 16);
}

uint64_t whal_get_tsf64_by_id(whal_dev *dev, uint32_t id)
{
    if (id <= 1)
        return whal_get_tsf64(dev, id);
    if (id == 2)
        return whal_get_global_tsf64(dev);
    return 0;
}
