/*
 * Response frame rates and powers: the MAC answers received frames (ACK,
 * CTS, block-ack and the other responses) with the rate, chain mask and
 * per-chain powers of its 215 response entries (window 0xF344, 20 bytes
 * each).  This file keeps them right: it programs chain masks and target
 * powers from the PHY/RF layer's power tables, moves the legacy ACK/CTS
 * rates to rates the allowed-rate mask permits, rebuilds the per-offset
 * power limits and applies the response-mode setting.
 *
 * The transmit reset runs these on every channel change (MAC mutex held);
 * the WAL and the PHY/RF layer run them when the chain mask, the allowed
 * rates or the response mode change.  No lock: the callers never run two
 * of them at once for one MAC.  The entries are worked on in the transmit
 * state's copy and written to the MAC window from there.
 *
 * A rate the rate table cannot resolve is logged and its entry keeps its
 * powers.  A chain power of 128 or more, or a chain-mask code of 0, is an
 * impossible answer of the PHY/RF layer and asserts (source
 * "whal_xmit_control", as the transmit control module's records name it).
 */
#include <bit>
#include <cstring>

#include "chips/int/mac.h"
#include "core/diag/diag_msg.h"
#include "hw/hwio.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_trx.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_control.h"
#include "whal/whal_xmit_tlv.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit_control"

#define WHAL_XMIT_LOG_MODULE 12u
#define WHAL_XMIT_LOG_INFO 2u
#define WHAL_XMIT_LOG_ERR 1u

namespace {

struct group_range {
    uint8_t first;
    uint8_t last;
};

/* Entry ranges of the 34 groups: 0-14 the ACK/CTS rates in the order of
 * k_ack_cts_names, then the others. */
constexpr group_range k_groups[WHAL_RESP_GROUPS] = {
    {0, 4},     {5, 9},     {10, 14},   {15, 19},   {20, 24},   {25, 29},   {30, 34},   {50, 54},   {70, 74},
    {45, 49},   {65, 69},   {40, 44},   {60, 64},   {35, 39},   {55, 59},   {185, 189}, {190, 194}, {200, 204},
    {195, 199}, {170, 184}, {90, 94},   {95, 99},   {100, 104}, {105, 109}, {110, 114}, {115, 119}, {85, 89},
    {80, 84},   {75, 79},   {120, 124}, {125, 129}, {130, 134}, {150, 154}, {205, 214},
};

const char *const k_ack_cts_names[15] = {
    "ACK_CTS_CCK_11L",
    "ACK_CTS_CCK_5.5L",
    "ACK_CTS_CCK_2L",
    "ACK_CTS_CCK_1L",
    "ACK_CTS_CCK_11S",
    "ACK_CTS_CCK_5_5S",
    "ACK_CTS_CCK_2S",
    "ACK_CTS_OFDM_6_MBPS",
    "ACK_CTS_OFDM_9_MBPS",
    "ACK_CTS_OFDM_12_MBPS",
    "ACK_CTS_OFDM_18_MBPS",
    "ACK_CTS_OFDM_24_MBPS",
    "ACK_CTS_OFDM_36_MBPS",
    "ACK_CTS_OFDM_48_MBPS",
    "ACK_CTS_OFDM_54_MBPS",
};

constexpr uint32_t GROUPS_BY_INDEX_FIRST = 7;
constexpr uint32_t GROUPS_BY_INDEX_LAST = 14;
constexpr uint32_t PER_CHAIN_FIRST = 20;
constexpr uint32_t PER_CHAIN_LAST = 28;
constexpr uint32_t PER_CHAIN_PLAIN_FIRST = 29;
constexpr uint32_t PER_CHAIN_PLAIN_LAST = 31;
constexpr uint32_t CODE_NO_BW = 1u << 12;

uint32_t entry_reg(uint32_t e, uint32_t w) { return WHAL_RESP_ENTRY_REG + 20u * e + 4u * w; }

void write_entry_words(const whal_dev *dev, const whal_resp_entry &e, uint32_t idx, uint32_t words)
{
    for (uint32_t w = 0; w < words; w++)
        hwio_write(static_cast<uint32_t>(dev->regs + entry_reg(idx, w)), e.w[w]);
}

whal_xmit_state *state_of(uint32_t mac_id)
{
    whal_xmit_state *s = whal_xmit_state_get(mac_id);
    A_ASSERT(s != nullptr);
    return s;
}

/* The rate kind of a response entry's rate class field, or -1 when the
 * entry is not programmed (class 1 off the home channel). */
int32_t kind_of(uint32_t t, bool home)
{
    switch (t) {
    case 1: return home ? 1 : -1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 6: return 5;
    default: return 0;
    }
}

/* The channel the powers are for: the factory-test record in firmware
 * mode 1, else the MAC's current channel. */
wal_channel cur_channel(const whal_dev *dev)
{
    wal_channel c{};
    if (platform_get_fw_mode() == 1)
        return whal_ftm_chan_get()->chan;
    if (const whal_mac_cfg *cfg = whal_mac_cfg_get(dev->mac_id))
        memcpy(&c, cfg->cur_chan, sizeof(c));
    return c;
}

/* The last programmed entry's inputs and outputs, reused for a repeat. */
struct prev_power {
    bool valid = false;
    uint32_t rix = 0, b = 0, m = 0;
    int16_t pair[2] = {0, 0};
    uint32_t code = 0;
};

/* The pair of powers and the chain-mask code for (rix, b, m). */
void query_powers(const whal_dev *dev, const whal_resp_cm_set *set, uint32_t rix, uint32_t b, uint32_t m,
                  prev_power *out)
{
    int16_t pair[2] = {0, 0};
    uint32_t code = m;
    if (set->word != 0 && m == 3) {
        int16_t p1[2] = {0, 0}, p2[2] = {0, 0}, p3[2] = {0, 0};
        const int32_t r1 = phyrf_bdf_PerPktTpcLog(dev->phy_ctx, nullptr, rix, 1u | b << 21, 0, p1, 2, 0);
        const int32_t r2 = phyrf_bdf_PerPktTpcLog(dev->phy_ctx, nullptr, rix, 2u | b << 21, 0, p2, 2, 0);
        const int32_t r3 = phyrf_bdf_PerPktTpcLog(dev->phy_ctx, nullptr, rix, 3u | b << 21, 0, p3, 2, 0);
        if (r3 >= r1 && r3 >= r2) {
            pair[0] = p3[0];
            pair[1] = p3[1];
            code = 3;
        } else if (r2 > r1) {
            pair[0] = pair[1] = p2[1];
            code = 2;
        } else {
            pair[0] = pair[1] = p1[0];
            code = 1;
        }
    } else {
        phyrf_bdf_PerPktTpcLog(dev->phy_ctx, nullptr, rix, (m & 0xFFFFu) | b << 21, 0, pair, 2, 0);
    }
    phyrf_bdf_GetTpcInfo(dev->phy_ctx, nullptr, rix, pair, 2);
    *out = prev_power{true, rix, b, m, {pair[0], pair[1]}, code};
}

}  // namespace

void whal_resp_group_range(uint32_t group, uint32_t *first, uint32_t *last)
{
    const group_range g = group < WHAL_RESP_GROUPS ? k_groups[group] : group_range{1, 0};
    *first = g.first;
    *last = g.last;
}

void whal_xmit_build_power_limits(const whal_dev *dev)
{
    const whal_xmit_state *st = state_of(dev->mac_id);
    const bool home = st->home_chan != 0;
    for (uint32_t k = 0; k < MAC_RESP_POWER_LIMITS; k++) {
        auto p = [&](uint32_t mode) { return static_cast<uint32_t>(whal_xmit_get_max_tx_power(dev, k, mode)) & 0xFFu; };
        const uint32_t a = p(0) | p(1) << 8 | p(3) << 16 | p(5) << 24;
        const uint32_t b = p(6) | (home ? 0u : p(8) << 8 | p(11) << 16 | p(15) << 24);
        hwio_write(static_cast<uint32_t>(dev->regs + MAC_RESP_POWER_LIMIT_A_OFF + 4u * k), a);
        hwio_write(static_cast<uint32_t>(dev->regs + MAC_RESP_POWER_LIMIT_B_OFF + 4u * k), b);
    }
}

void whal_xmit_set_resp_chainmask(const whal_dev *dev, uint32_t mask, uint32_t arg)
{
    const phyrf_pdev_param p{nullptr, PHYRF_PDEV_PARAM_RESP_CHAINMASK, arg, mask, dev->phy_ctx};
    phyrf_bdf_ApplyPdevParam(&p);
    whal_xmit_resp_power_all(dev);
    whal_xmit_build_power_limits(dev);
}

void whal_xmit_resp_power_update(const whal_dev *dev, const whal_resp_cm_set *set, const uint32_t *values,
                                 uint32_t n_values, uint32_t first, uint32_t last)
{
    whal_xmit_state *st = state_of(dev->mac_id);
    const wal_channel chan = cur_channel(dev);
    const bool lpi = chan.mhz >= 5925 && chan.mhz <= 7125 && phyrf_reset_LpiChainLimit(dev->phy_ctx) != 0;
    const whal_ftm_chan_rec *ftm = whal_ftm_chan_get();
    const bool home = st->home_chan != 0;
    prev_power prev;

    for (uint32_t g = first; g <= last && g < WHAL_RESP_GROUPS; g++) {
        for (uint32_t e = k_groups[g].first, k = 0; e <= k_groups[g].last; e++, k++) {
            whal_resp_entry &r = st->resp[e];
            /* Entries wider than the class in force are left alone. */
            const uint32_t bw_field = whal_get(r.w[4], MAC_RESP_BW_SHIFT, MAC_RESP_BW_WIDTH);
            if (bw_field > 4 || bw_field > st->bw_class)
                continue;
            /* The rate kind; class 1 only on the home channel. */
            const int32_t kind = kind_of(whal_get(r.w[0], MAC_RESP_CLASS_SHIFT, MAC_RESP_CLASS_WIDTH), home);
            if (kind < 0)
                continue;
            /* The bandwidth index: the place in groups 7 to 14. */
            const uint32_t b = g >= GROUPS_BY_INDEX_FIRST && g <= GROUPS_BY_INDEX_LAST ? k : bw_field;
            /* The chain mask. */
            uint32_t m;
            if (values != nullptr && b < n_values) {
                m = values[b] & 0xFFFFu;
            } else if (b == 3) {
                m = 0;
                hcaTrxCmdSel_1160C(dev->phy_ctx, &m, PHYRF_TRX_1160C_SEL_BW3, PHYRF_TRX_1160C_KIND_RESP);
            } else {
                m = set->cm[kind];
            }
            /* The rate; one the table does not hold is logged and skipped. */
            const uint32_t rc = whal_get(r.w[2], MAC_RESP_RATE_SHIFT, MAC_RESP_RATE_WIDTH),
                           nss = whal_get(r.w[1], MAC_RESP_NSS_SHIFT, MAC_RESP_NSS_WIDTH);
            const uint32_t rix =
                wal_rate_lookup_by_bw(rc | nss << 5 | static_cast<uint32_t>(kind) << 8, kind <= 1 ? 0u : b);
            if (rix == WAL_RATE_NONE) {
                WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                         WHAL_XMIT_LOG_ERR,
                         "Invalid resp_frm_param, pkt_type=%x, rc=%x, bw=%x, cm=%x, nss=%x, i=%u, j=%u",
                         kind,
                         rc,
                         b,
                         m,
                         nss,
                         g,
                         e);
                continue;
            }
            /* The low-power-indoor chain limit. */
            if (lpi) {
                if (ftm->lpi_word != 0) {
                    if (nss < ftm->lpi_nss_limit)
                        m = ftm->lpi_chainmask;
                } else if (nss == 0) {
                    m = 1;
                }
            }
            /* The powers, reused for a repeat of the previous entry. */
            if (!(prev.valid && prev.rix == rix && prev.b == b && prev.m == m))
                query_powers(dev, set, rix, b, m, &prev);
            /* Four chain powers from the pair. */
            uint32_t code = prev.code;
            int32_t tpc[4];
            if ((code & 0xFFu) == 2)
                tpc[0] = tpc[1] = tpc[2] = tpc[3] = prev.pair[1];
            else if ((code & 0xFFu) == 3) {
                tpc[0] = tpc[2] = prev.pair[0];
                tpc[1] = tpc[3] = prev.pair[1];
            } else {
                tpc[0] = tpc[1] = tpc[2] = tpc[3] = prev.pair[0];
            }
            /* The bandwidth field. */
            bool bw_changed = false;
            if ((code & CODE_NO_BW) != 0) {
                code &= ~CODE_NO_BW;
                if (bw_field != 0) {
                    r.w[4] = whal_bits(r.w[4], MAC_RESP_BW_SHIFT, MAC_RESP_BW_WIDTH, 0);
                    bw_changed = true;
                }
            } else if (bw_field != b) {
                r.w[4] = whal_bits(r.w[4], MAC_RESP_BW_SHIFT, MAC_RESP_BW_WIDTH, b);
                bw_changed = true;
            }
            /* The PHY/RF layer never answers these. */
            A_ASSERT_AT(tpc[0] < 128 && tpc[1] < 128 && tpc[2] < 128 && tpc[3] < 128, 4665);
            const uint32_t chainmask = code;
            A_ASSERT_AT(chainmask, 4666);
            /* The fields, then the MAC window. */
            const uint32_t oi = whal_get(r.w[1], MAC_RESP_OVR_INDEX_SHIFT, MAC_RESP_OVR_INDEX_WIDTH);
            const uint32_t ov =
                values != nullptr ? (oi < n_values ? values[oi] >> 16 : WHAL_XMIT_OVERRIDE_NONE) : st->override_val[1];
            auto u8 = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFFu; };
            r.w[2] = whal_bits(r.w[2], MAC_RESP_CHAINS_SHIFT, MAC_RESP_BYTE_WIDTH, code);
            r.w[0] = whal_bits(r.w[0],
                               MAC_RESP_OVR_CHAINS_SHIFT,
                               MAC_RESP_BYTE_WIDTH,
                               (ov & 0xFFu) == WHAL_XMIT_OVERRIDE_NONE ? code : ov);
            r.w[0] = whal_bits(r.w[0], MAC_RESP_PWR2_SHIFT, MAC_RESP_BYTE_WIDTH, u8(tpc[2]));
            r.w[0] =
                whal_bits(r.w[0], MAC_RESP_PWR23_SHIFT, MAC_RESP_BYTE_WIDTH, u8(tpc[2] < tpc[3] ? tpc[2] : tpc[3]));
            r.w[1] = whal_bits(r.w[1], MAC_RESP_PWR0_SHIFT, MAC_RESP_BYTE_WIDTH, u8(tpc[0]));
            r.w[1] =
                whal_bits(r.w[1], MAC_RESP_PWR01_SHIFT, MAC_RESP_BYTE_WIDTH, u8(tpc[0] < tpc[1] ? tpc[0] : tpc[1]));
            r.w[2] = whal_bits(r.w[2], MAC_RESP_PWR1_SHIFT, MAC_RESP_BYTE_WIDTH, u8(tpc[1]));
            r.w[2] = whal_bits(r.w[2], MAC_RESP_PWR3_SHIFT, MAC_RESP_BYTE_WIDTH, u8(tpc[3]));
            WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                     WHAL_XMIT_LOG_INFO,
                     "TPCDBG: New power by pkt type: tpc=%d,%d cm=%x c=%x:%x",
                     tpc[0],
                     tpc[1],
                     code,
                     reinterpret_cast<uintptr_t>(__builtin_return_address(0)),
                     e);
            write_entry_words(dev, r, e, bw_changed ? WHAL_RESP_ENTRY_WORDS : 3u);
        }
    }
}

void whal_xmit_resp_power_reset(const whal_dev *dev, whal_resp_cm_set *set, uint32_t reset)
{
    whal_xmit_state *st = state_of(dev->mac_id);
    if (reset != 0) {
        uint32_t m = 0;
        hcaTrxCmdSel_1160C(dev->phy_ctx, &m, PHYRF_TRX_1160C_SEL_RESP, PHYRF_TRX_1160C_KIND_RESP);
        for (uint16_t &cm : set->cm)
            cm = static_cast<uint16_t>(m);
        whal_xmit_resp_power_update(dev, set, nullptr, 0, 0, 14);
        whal_xmit_resp_power_group(dev, set);
        whal_xmit_resp_power_update(dev, set, nullptr, 0, 19, 19);
        whal_xmit_resp_power_update(dev, set, nullptr, 0, 33, 33);
    }
    st->resp_cm = *set;
}

void whal_xmit_resp_power_group(const whal_dev *dev, const whal_resp_cm_set *set)
{
    const whal_xmit_state *st = state_of(dev->mac_id);
    const uint32_t v = st->resp_chain_override != 0 ? static_cast<uint16_t>(st->resp_chain_override) : set->cm[0];
    const uint32_t one = v & (0u - v);
    const uint32_t values[5] = {one | one << 16, one | one << 16, one | one << 16, one | one << 16, one | one << 16};
    whal_xmit_resp_power_update(dev, set, values, 5, PER_CHAIN_FIRST, PER_CHAIN_LAST);
    whal_xmit_resp_power_update(dev, set, nullptr, 0, PER_CHAIN_PLAIN_FIRST, PER_CHAIN_PLAIN_LAST);
}

void whal_xmit_resp_power_all(const whal_dev *dev)
{
    const whal_xmit_state *st = state_of(dev->mac_id);
    const whal_resp_cm_set set = st->resp_cm;
    whal_xmit_resp_power_update(dev, &set, nullptr, 0, 0, 14);
    whal_xmit_resp_power_group(dev, &set);
    whal_xmit_resp_power_update(dev, &set, nullptr, 0, 19, 19);
    whal_xmit_resp_power_update(dev, &set, nullptr, 0, 32, 33);
}

void whal_xmit_resp_mode_apply(const whal_dev *dev, const uint8_t *cfg, uint32_t apply_only)
{
    whal_xmit_state *st = state_of(dev->mac_id);
    if (cfg[0] != 1 && cfg[0] != 2)
        return;
    const uint32_t value_reg = static_cast<uint32_t>(dev->regs + MAC_TXPCU_RESP_VALUE_OFF);
    if (cfg[1] == 1) {
        hwio_write_masked(value_reg, MAC_TXPCU_RESP_VALUE_BIT31, 0);
        hwio_write_masked(value_reg, MAC_TXPCU_RESP_VALUE_ON, 0);
        hwio_write_masked(value_reg, MAC_RESP_VALUE_MASK, st->resp_mode_value);
        hwio_write_masked(static_cast<uint32_t>(dev->regs + MAC_RESP_MODE_EN_OFF), MAC_RESP_MODE_EN, MAC_RESP_MODE_EN);
    } else if (cfg[1] == 0) {
        hwio_write_masked(value_reg, MAC_TXPCU_RESP_VALUE_BIT31, MAC_TXPCU_RESP_VALUE_BIT31);
    }
    if (apply_only == 0)
        memcpy(st->resp_mode_pending, cfg, WHAL_XMIT_RESP_MODE_LEN);
}

void whal_xmit_set_resp_mode_value(const whal_dev *dev, uint32_t v)
{
    whal_xmit_state *st = state_of(dev->mac_id);
    st->resp_mode_value = static_cast<uint8_t>(v);
    if ((st->resp_mode_pending[0] == 1 || st->resp_mode_pending[0] == 2) && st->resp_mode_pending[1] == 1)
        whal_xmit_resp_mode_apply(dev, st->resp_mode_pending, 1);
}

void whal_xmit_dump_ack_cts_rates(const whal_dev *dev)
{
    static const msg_const k_rate_msg = {
        __LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "whal_xmit_control.cpp:%s entry %u width %u MHz"};
    static const msg_const k_entry_msg = {
        __LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "whal_xmit_control.cpp:preamble %u rate %u power %d chain mask 0x%x"};
    const whal_xmit_state *st = state_of(dev->mac_id);
    for (uint32_t g = 0; g < 15; g++) {
        for (uint32_t e = k_groups[g].first, n = 0; e <= k_groups[g].last; e++, n++) {
            const whal_resp_entry &r = st->resp[e];
            diag_msg_send3(
                &k_rate_msg, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(k_ack_cts_names[g])), e, 20u << n);
            diag_msg_send_n(&k_entry_msg,
                            4,
                            whal_get(r.w[0], MAC_RESP_CLASS_SHIFT, MAC_RESP_CLASS_WIDTH),
                            whal_get(r.w[2], MAC_RESP_RATE_SHIFT, MAC_RESP_RATE_WIDTH),
                            whal_get(r.w[1], MAC_RESP_PWR0_SHIFT, MAC_RESP_BYTE_WIDTH),
                            whal_get(r.w[2], MAC_RESP_CHAINS_SHIFT, MAC_RESP_BYTE_WIDTH));
        }
    }
}

namespace {

/* Writes the rate field (w2 bits 8-11) of entries first .. first + 4. */
void set_rate_field(const whal_dev *dev, whal_xmit_state *st, uint32_t first, uint32_t rate)
{
    for (uint32_t e = first; e < first + 5; e++) {
        st->resp[e].w[2] = whal_bits(st->resp[e].w[2], MAC_RESP_RATE_SHIFT, MAC_RESP_RATE_WIDTH, rate);
        hwio_write_masked(static_cast<uint32_t>(dev->regs + entry_reg(e, 2)), 0xFu << 8, (rate & 0xFu) << 8);
    }
}

}  // namespace

void whal_xmit_set_resp_fallback(whal_dev *dev, uint32_t mask_lo, uint32_t mask_hi)
{
    whal_xmit_state *st = state_of(dev->mac_id);
    const uint64_t mask = mask_lo | static_cast<uint64_t>(mask_hi) << 32;
    dev->legacy_rate_mask = mask;

    /* CCK: groups 0 to 6, by the low four bits of the mask. */
    const uint32_t cck = mask_lo & 0xFu;
    if (cck != 0) {
        for (uint32_t g = 0; g <= 6; g++) {
            const whal_resp_entry &r = st->resp[k_groups[g].first];
            const uint32_t rid = whal_get(r.w[2], MAC_RESP_RATE_SHIFT, MAC_RESP_RATE_WIDTH) |
                                 whal_get(r.w[1], MAC_RESP_NSS_SHIFT, MAC_RESP_NSS_WIDTH) << WAL_RC_NSS_SHIFT |
                                 whal_get(r.w[0], MAC_RESP_CLASS_SHIFT, MAC_RESP_PREAMBLE_WIDTH)
                                     << WAL_RC_PREAMBLE_SHIFT;
            const uint32_t c = rid & 3u;
            uint32_t res = rid;
            bool found = false;
            for (uint32_t b = c; b <= 3 && !found; b++)
                if ((cck >> b) & 1u) {
                    res = rid + (b - c);
                    found = true;
                }
            for (int32_t b = static_cast<int32_t>(c); b >= 0 && !found; b--)
                if ((cck >> b) & 1u) {
                    res = rid - (c - static_cast<uint32_t>(b));
                    found = true;
                }
            uint32_t rate = res & 0xFu;
            if (rate == 7)
                rate = 3;
            set_rate_field(dev, st, k_groups[g].first, rate);
        }
    }

    /* OFDM: bits 4 to 35 of the mask, N = bits 4 to 11. */
    if (((mask >> 4) & 0xFFFFFFFFull) != 0) {
        static const uint8_t k_t[8] = {3, 7, 2, 6, 1, 5, 0, 4};
        static const uint8_t k_block[8] = {35, 40, 45, 50, 55, 60, 65, 70};
        static const uint8_t k_template[8] = {50, 50, 45, 45, 40, 40, 40, 40};
        const uint32_t n = static_cast<uint32_t>(mask >> 4) & 0xFFu;
        for (uint32_t i = 0; i < 8; i++) {
            const uint32_t c = whal_get(st->resp[k_template[i]].w[2], MAC_RESP_RATE_SHIFT, MAC_RESP_RATE_WIDTH);
            if (c > 7)
                continue; /* not a legacy OFDM rate: the block keeps its rates */
            int32_t pick = -1;
            for (int32_t j = static_cast<int32_t>(c); j >= 0 && pick < 0; j--)
                if ((n >> k_t[j]) & 1u)
                    pick = k_t[j];
            for (uint32_t j = c; j <= 7 && pick < 0; j++)
                if ((n >> k_t[j]) & 1u)
                    pick = k_t[j];
            set_rate_field(dev, st, k_block[i], pick >= 0 ? static_cast<uint32_t>(pick) : k_t[c]);
        }
    }
}
