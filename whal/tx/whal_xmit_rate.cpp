/*
 * Rate, transmit power and frame durations of a PPDU descriptor: the
 * user's rate TLV 0x0AA (one 12-byte entry per response kind), the
 * rate-dependent and protection fields of the PPDU's 0x088 and 0x08A TLVs,
 * the uplink user positions, the per-packet transmit power from the board
 * data with the coexistence and firmware limits, the maximum power of a
 * transmit mode, and the air time of legacy OFDM and CCK frames.
 *
 * The transmit path calls whal_xmit_setup_user_rate once per user after
 * the per-user TLVs, on the thread that owns the descriptor; the power and
 * duration functions are also called from other transmit-side code.  The
 * PHY/RF state is read without the WHAL locks.
 *
 * Assertions (source "whal_xmit"): a missing 0x088, 0x08A, 0x0AA or 0x10A
 * TLV, a rate index outside the rate table, a series above 3, a response
 * kind above 5, an uplink user position above 31, a current channel
 * without a transmit chain, and legacy rate codes, CCK indexes or lengths
 * outside their tables (a length past 4095 bytes no longer wraps into a
 * short air time).
 */
#include "whal/whal_xmit.h"

#include <bit>

#include "chips/int/tx_ppdu_tlv.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/wal_ru.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "whal/whal_xmit_control.h"
#include "whal/whal_xmit_tlv.h"
#include "whal/whal_xmit_txpower.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit"

#define WHAL_MAX_UL_MU_USERS 32u

namespace {

#define WHAL_XMIT_LOG_MODULE 12u
#define WHAL_XMIT_LOG_INFO 2u
#define WHAL_XMIT_TRACE_RATE 1u
#define WHAL_TPC_MAX 126

inline bool bit(uint32_t w, uint32_t n) { return ((w >> n) & 1u) != 0; }
inline uint32_t sched8(const whal_rate_sched *s, uint32_t off) { return s->b[off]; }
inline uint32_t sched16(const whal_rate_sched *s, uint32_t off) { return whal_rd16(s->b + off); }
inline uint32_t sched32(const whal_rate_sched *s, uint32_t off) { return whal_rd32(s->b + off); }

/* This implementation's places in the rate schedule (see whal_xmit.h). */
inline uint32_t series_rix(const whal_rate_sched *s, uint32_t series, uint32_t k)
{
    return sched16(s, 80 + 10 * series + 2 * k);
}
inline uint32_t series_chain(const whal_rate_sched *s, uint32_t series, uint32_t k)
{
    return sched32(s, 120 + 20 * series + 4 * k);
}
inline uint32_t series_mask(const whal_rate_sched *s, uint32_t series) { return sched16(s, 200 + 2 * series); }
inline uint32_t series_retry(const whal_rate_sched *s, uint32_t series) { return sched8(s, 216 + series); }
inline uint32_t sched_rts_rix(const whal_rate_sched *s) { return sched16(s, 220); }

uint32_t entry_count(const whal_resp_list *list)
{
    const uint32_t n = list->b[22];
    A_ASSERT(n <= WHAL_RESP_ENTRIES);
    return n;
}

/* The user's rate TLV 0x0AA, the PPDU's PHY TLV 0x08A and its frame TLV
 * 0x088 (null where the type has none at that index). */
uint8_t *user_rate_tlv(uint8_t *desc, const whal_xmit_rate_in *in)
{
    const uint32_t type = whal_desc_type(desc);
    const uint32_t k = type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR ? 2u : 1u;
    const uint32_t stride = type == WHAL_PPDU_DESC_TYPE_4 ? WHAL_PPDU_DESC_0AA_STRIDE_T4 : WHAL_PPDU_DESC_0AD_STRIDE;
    return whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv0aa_offset, nullptr, stride, in->user + k * in->p);
}

uint8_t *ppdu_phy_tlv(uint8_t *desc, uint32_t p)
{
    return whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv08a_offset, nullptr, WHAL_PPDU_DESC_08A_STRIDE, p);
}
uint8_t *ppdu_frame_tlv(uint8_t *desc, uint32_t p)
{
    return whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv088_offset, nullptr, WHAL_PPDU_DESC_088_STRIDE, p);
}

const wal_rate_row &rate_row(const whal_xmit_rate_in *in, uint32_t rix)
{
    A_ASSERT_AT(rix < RATE_TABLE_SIZE, 18174);
    return in->rate_table->rows[rix];
}

uint16_t def_tx_chain_mask(const whal_dev *dev)
{
    uint16_t def_tx_mask = 0;
    phyrf_reset_GetCurChanParams(dev->phy_ctx, &def_tx_mask, nullptr);
    A_ASSERT_AT((def_tx_mask), 19313);
    return def_tx_mask;
}

/* The RU type of an RU size code z in a response entry of class cls. */
uint32_t ru_type(uint32_t z, uint32_t cls)
{
    static const uint8_t k_fill[4] = {5, 6, 8, 11};
    static const uint8_t k_type[16] = {0, 1, 11, 2, 12, 3, 4, 10, 5, 10, 10, 6, 10, 10, 10, 10};
    if (cls < 4 && z == k_fill[cls])
        return 7;
    if (cls == 4 && z == 15)
        return 9;
    return z < 16 ? k_type[z] : 0u;
}

/* The fields of one response entry of kind j in the 0x0AA payload (aa),
 * the 0x08A payload (x) and the rate record. */
struct entry_in {
    uint32_t k; /* entry index in the response list */
    uint32_t j; /* kind */
    uint32_t cls;
    uint32_t rf; /* rate flags */
    uint32_t cw; /* chain word, default mask applied */
    bool ru;
    uint32_t ru_start;
    uint32_t ru_code;
    uint32_t chmask;
    const whal_tpc_result *tpc;
};

void fill_kind(uint8_t *aa, uint8_t *x, const whal_xmit_rate_in *in, const entry_in &e)
{
    const uint32_t *rr = in->rate_rec->w;
    const uint32_t rf = e.rf, j = e.j, pkt = wal_rc_preamble(rf), mcs = wal_rc_mcs(rf);
    const bool dcm_pair = whal_get(rf, WAL_RC_MCS_PAIR_SHIFT, WAL_RC_MCS_PAIR_WIDTH) == WAL_RC_MCS_PAIR_CODE;
    const uint32_t code = dcm_pair ? 0u : rf & 0xFu;
    const bool special = dcm_pair || bit(e.cw, 17);
    uint8_t *ew0 = whal_pl(aa, 0) + TX_RATE_ENTRY_OFF + TX_RATE_ENTRY_BYTES * j, *ew1 = ew0 + 4,
            *ew2 = ew0 + 4 * TX_RATE_ENTRY_POWER_WORD;

    whal_w_set(whal_pl(aa, TX_RATE_PHY_WORD), TX_RATE_CODE_WIDTH * j, TX_RATE_CODE_WIDTH, code);
    whal_w_set(ew0, TX_RATE_ENTRY_NSS_SHIFT, TX_RATE_ENTRY_NSS_WIDTH, wal_rc_nss(rf));
    whal_w_set(ew0, TX_RATE_ENTRY_CHAIN_FLAG_SHIFT, TX_RATE_ENTRY_CHAIN_FLAG_WIDTH, bit(e.cw, 14));
    whal_w_set(ew0, TX_RATE_ENTRY_SPECIAL_SHIFT, TX_RATE_ENTRY_SPECIAL_WIDTH, special);
    uint32_t b2223;
    if (!bit(rr[1], 30) && pkt == 5)
        b2223 = mcs == 12 || mcs == 13 || e.cls == 4 ? 3u : 2u;
    else
        b2223 = whal_get(rf, WAL_RC_PREAMBLE_HI_SHIFT, WAL_RC_PREAMBLE_HI_WIDTH) == 2 ? 2u : 0u;
    whal_w_set(ew0, TX_RATE_ENTRY_CODING_SHIFT, TX_RATE_ENTRY_CODING_WIDTH, b2223);
    if (special) {
        static const uint8_t k_sp_code[6] = {0, 0, 4, 5, 0, 6};
        static const uint16_t k_sp_mask[6] = {0, 0, 0x000F, 0x00FF, 0, 0xFFFF};
        if (j == 2 || j == 3 || j == 5) {
            whal_w_set(ew0, TX_RATE_ENTRY_RU_TYPE_SHIFT, TX_RATE_ENTRY_RU_TYPE_WIDTH, k_sp_code[j]);
            whal_w_set(ew1, TX_RATE_ENTRY_CHMASK_SHIFT, TX_RATE_ENTRY_CHMASK_WIDTH, k_sp_mask[j]);
        }
    }
    if (j <= 4) {
        whal_w_set(
            whal_pl(x, 10), TX_PHY_KIND_DUP_SHIFT + TX_PHY_KIND_DUP_STEP * j, TX_PHY_KIND_DUP_WIDTH, mcs == 14 ? 1 : 0);
        whal_w_clr(whal_pl(x, 10), 1u << (7 + 2 * j));
    }
    if (pkt == 5 && bit(sched8(in->sched, 266), 1)) {
        static const uint8_t k_ru_mode[4] = {1, 2, 1, 0};
        const uint32_t nss = wal_rc_nss(rf);
        if (bit(rr[1], 30)) {
            const uint32_t b = in->resp->b[184];
            whal_w_set(
                whal_pl(x, 141), TX_PHY_KIND_RU_MODE_WIDTH * j, TX_PHY_KIND_RU_MODE_WIDTH, b <= 3 ? k_ru_mode[b] : 0u);
        } else if (nss < 2) {
            whal_w_set(whal_pl(x, 141), TX_PHY_KIND_RU_MODE_WIDTH * j, TX_PHY_KIND_RU_MODE_WIDTH, nss + 1);
        }
    }
    if (e.ru) {
        whal_w_set(ew0,
                   TX_RATE_ENTRY_RU_UNIT_SHIFT,
                   TX_RATE_ENTRY_RU_WIDTH,
                   ru_type(e.ru_code, e.cls) << TX_RATE_ENTRY_RU_TYPE_SHIFT | e.ru_start);
        const uint32_t b = in->ru->b[218 + 2 * e.k];
        whal_w_set(ew1, TX_RATE_ENTRY_CHMASK_SHIFT, TX_RATE_ENTRY_CHMASK_WIDTH, e.chmask);
        whal_w_set(ew1,
                   TX_RATE_ENTRY_PATTERN_SHIFT,
                   TX_RATE_ENTRY_PATTERN_WIDTH,
                   bit(whal_rd16(in->ru->b + 216), e.k) ? 0xAAu : 0x55u);
        whal_w_set(ew1, TX_RATE_ENTRY_USER_SHIFT, TX_RATE_ENTRY_USER_WIDTH, b);
        whal_w_set(ew2, TX_RATE_ENTRY_POWER0_SHIFT, TX_RATE_ENTRY_POWERS_WIDTH, b | b << 8 | b << 16);
    } else if (bit(rr[2], 27) || bit(rr[3], 15)) {
        whal_w_set(ew1, TX_RATE_ENTRY_CHMASK_SHIFT, TX_RATE_ENTRY_CHMASK_WIDTH, whal_rd16(in->list->b + 2 + 2 * e.k));
        const uint32_t h = (in->resp->b[0] + 1u) / 2;
        A_ASSERT(e.cls == 0 || h != 0);
        whal_w_set(ew1, TX_RATE_ENTRY_PATTERN_SHIFT, TX_RATE_ENTRY_PATTERN_WIDTH, e.cls == 0 || h > in->user ? 1u : 2u);
        whal_w_set(ew1, TX_RATE_ENTRY_USER_SHIFT, TX_RATE_ENTRY_USER_WIDTH, e.cls == 0 ? in->user : in->user % h);
    } else if (mcs == 14 && j != 4) {
        static const uint8_t k_dup_code[6] = {2, 3, 4, 5, 0, 6};
        whal_w_set(ew0, TX_RATE_ENTRY_RU_TYPE_SHIFT, TX_RATE_ENTRY_RU_TYPE_WIDTH, k_dup_code[j]);
    }
    if (j == 0 && bit(e.cw, 18)) {
        whal_w_or(whal_pl(x, 58), TX_PHY_W58_CHAIN18);
        whal_w_set(ew0, TX_RATE_ENTRY_RU_UNIT_SHIFT, TX_RATE_ENTRY_RU_WIDTH, 3u << TX_RATE_ENTRY_RU_TYPE_SHIFT);
    }
    /* This implementation's places of the entry's chain mask and powers:
     * word 2 bits 24-31, and outside RU mode bits 0-15. */
    whal_w_set(ew2, TX_RATE_ENTRY_CHAINS_SHIFT, TX_RATE_ENTRY_CHAINS_WIDTH, e.cw & 0xFFu);
    if (!e.ru) {
        whal_w_set(
            ew2, TX_RATE_ENTRY_POWER0_SHIFT, TX_RATE_ENTRY_POWER_WIDTH, static_cast<uint16_t>(e.tpc->pwr[0]) & 0xFFu);
        whal_w_set(
            ew2, TX_RATE_ENTRY_POWER1_SHIFT, TX_RATE_ENTRY_POWER_WIDTH, static_cast<uint16_t>(e.tpc->pwr[1]) & 0xFFu);
    }
}

}  // namespace

/* ---- power ---------------------------------------------------------------------------------- */

/* The per-chain power of one packet: the PHY layer's per-packet log of the
 * rate and chain mask (its steps reach the host packet log when that takes
 * them), then the board data's target powers of the rate for chains 0 and
 * 1, each lowered to the coexistence limit, spread over four chains by the
 * chain mask.  The PHY layer's per-packet TPC configuration, the TPC
 * health monitor, the TPC register dump and the packet-information report
 * are not part of this function. */
void whal_xmit_get_tpc_per_packet(const whal_dev *dev, uint32_t rix, uint32_t chain_mask, uint32_t rc_flags,
                                  whal_tpc_result *p_tpc, uint32_t *lowered)
{
    A_ASSERT_AT((p_tpc), 17909);
    if (g_whal_xmit_dbg.tpc_log != 0)
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "iwconfig_logs:: GetRateTPCPerChain start:: chainMask %d BW %d",
                 chain_mask,
                 wal_rc_flags_bw(rc_flags));
    int16_t pair[2] = {0, 0};
    (void)phyrf_bdf_PerPktTpcLog(dev->phy_ctx,
                                 nullptr,
                                 rix,
                                 (chain_mask & 0xFFFFu) | wal_rc_flags_bw(rc_flags) << WAL_RC_FLAG_BW_SHIFT,
                                 0,
                                 pair,
                                 2,
                                 0);
    pair[0] = pair[1] = 0;
    phyrf_bdf_GetTpcInfo(dev->phy_ctx, nullptr, rix, pair, 2);
    int16_t lim[2] = {pair[0], pair[1]};
    whal_coex_limit_tx_power(&lim[0], 0);
    whal_coex_limit_tx_power(&lim[1], 0);
    const bool low = lim[0] < pair[0] || lim[1] < pair[1];
    if (lowered != nullptr)
        *lowered = low ? 1u : 0u;
    if (low && g_whal_xmit_dbg.tpc_dbg == 1)
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "TPCDBG: Coex TPC is lower than BDF: bdf_tpc=%d,%d coes_tpc= %d,%d cm=%x c=%08x:%08x",
                 pair[0],
                 pair[1],
                 lim[0],
                 lim[1],
                 chain_mask,
                 rix,
                 rc_flags);
    switch (chain_mask & 3u) {
    case 2: p_tpc->pwr[0] = p_tpc->pwr[1] = p_tpc->pwr[2] = p_tpc->pwr[3] = lim[1]; break;
    case 3:
        p_tpc->pwr[0] = p_tpc->pwr[2] = lim[0];
        p_tpc->pwr[1] = p_tpc->pwr[3] = lim[1];
        break;
    default: p_tpc->pwr[0] = p_tpc->pwr[1] = p_tpc->pwr[2] = p_tpc->pwr[3] = lim[0]; break;
    }
    if (g_whal_xmit_dbg.tpc_dbg == 1)
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "TPCDBG: HWAdjust: tpc=%d,%d cm=%x c=%08x:%08x",
                 p_tpc->pwr[0],
                 p_tpc->pwr[1],
                 chain_mask,
                 rix,
                 rc_flags);
}

/* The per-packet power lowered to the firmware limit that applies, in this
 * order: the rate flags' bit 27 (twice the pdev limit with a pending peer
 * limit, reason 3, else the peer's per-rate power, reason 4), the pdev
 * limit less half the channel's power offset (1), a pending peer limit
 * likewise (5), the per-peer limit pair chain by chain (6).  Always for the
 * rate and chain mask given: the transmit-mode-4 lookup through the rate
 * entry is not made here. */
void whal_xmit_tpc_override(const whal_dev *dev, uint32_t rix, uint32_t chain_mask, uint32_t rc_flags,
                            const whal_tpc_limits *limits, whal_tpc_result *p_tpc)
{
    A_ASSERT_AT((p_tpc), 18802);
    *p_tpc = whal_tpc_result{};
    whal_xmit_get_tpc_per_packet(dev, rix, chain_mask, rc_flags, p_tpc, nullptr);
    if (limits == nullptr)
        return;
    const int32_t half_off = limits->chan_offset / 2;
    int32_t lim[2] = {0, 0};
    uint32_t reason = 0;
    if (bit(rc_flags, 27)) {
        reason = limits->peer_pending != 0 ? 3u : 4u;
        lim[0] = lim[1] = reason == 3 ? 2 * limits->pdev_limit : limits->peer_rate_power;
    } else if (limits->pdev_limit != 0) {
        reason = 1;
        lim[0] = lim[1] = limits->pdev_limit - half_off;
    } else if (limits->peer_pending != 0) {
        reason = 5;
        lim[0] = lim[1] = limits->peer_pending - half_off;
    } else if (limits->peer_pair[0] != 0 || limits->peer_pair[1] != 0) {
        reason = 6;
        lim[0] = limits->peer_pair[0];
        lim[1] = limits->peer_pair[1];
    }
    if (reason == 0)
        return;
    for (uint32_t c = 0; c < 4; c++)
        if (lim[c & 1u] < p_tpc->pwr[c])
            p_tpc->pwr[c] = static_cast<int16_t>(lim[c & 1u]);
    p_tpc->reason = reason;
    if (g_whal_xmit_dbg.tpc_dbg != 0)
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "TPCDBG: override: tpc=%d reason=%x p_tpc[0]:0x%x p_tpc[1]:0x%x c=%08x:%08x fw_tpc %d",
                 p_tpc->pwr[0],
                 reason,
                 p_tpc->pwr[0],
                 p_tpc->pwr[1],
                 rix,
                 rc_flags,
                 lim[0]);
}

int32_t whal_xmit_get_max_tx_power(const whal_dev *dev, uint32_t chan, uint32_t mode)
{
    /* Board-data rate group of each transmit mode; 0 selects the group
     * indexed from 461 (445 above channel offset 13). */
    static const uint8_t k_mode_base[16] = {160, 160, 160, 160, 176, 176, 176, 176, 192, 192, 192, 192, 208, 208, 0, 0};
    uint32_t idx;
    if (mode > 15)
        idx = chan + k_mode_base[0] + 252;
    else if (k_mode_base[mode] != 0)
        idx = chan + k_mode_base[mode] + 252;
    else
        idx = chan + (chan > 13 ? 445u : 461u) + 1;
    uint16_t tx = 0;
    phyrf_reset_GetCurChanParams(dev->phy_ctx, &tx, nullptr);
    int16_t pair[2] = {0, 0};
    phyrf_bdf_GetTpcInfo(dev->phy_ctx, nullptr, idx, pair, 2);
    int32_t p = WHAL_TPC_MAX;
    if (bit(tx, 0) && pair[0] < p)
        p = pair[0];
    if (bit(tx, 1) && pair[1] < p)
        p = pair[1];
    return p >> 1;
}

/* ---- air time -------------------------------------------------------------------------------- */

uint32_t whal_xmit_ofdm_frame_duration(uint32_t lsig_rate, uint32_t length)
{
    /* Data bits per symbol by the rate table's OFDM MCS (48, 24, 12, 6, 54,
     * 36, 18, 9 Mbit/s), which is the L-SIG code without bit 3: codes
     * below 8 wrap past the last MCS, codes above 15 stay past it. */
    static const uint8_t k_dbps[8] = {192, 96, 48, 24, 216, 144, 72, 36};
    const uint32_t rate_code = lsig_rate - WAL_RATE_LSIG_OFDM_BIT;
    A_ASSERT_AT((WIFIOFDM_48_MBPS_E <= rate_code) && (rate_code <= WIFIOFDM_9_MBPS_E), 24057);
    A_ASSERT(length <= WHAL_LEGACY_MAX_LEN);
    uint32_t n;
    if (rate_code == WIFIOFDM_6_MBPS_E) {
        /* One symbol fewer than the ceiling of the other codes, by design
         * of the 6 Mbit/s timing. */
        n = ((length + 3) * 1365) >> 12;
    } else {
        const uint32_t bits = 8 * (length + 3);
        const uint32_t dbps = k_dbps[rate_code - WIFIOFDM_48_MBPS_E];
        n = (bits + dbps - 1) / dbps;
    }
    return 20 + 4 * n;
}

uint32_t whal_xmit_cck_frame_duration(uint32_t index, uint32_t length)
{
    /* Index 1 to 4: long preamble at 1, 2, 5.5, 11 Mbit/s; 5 to 7: short
     * preamble at 2, 5.5, 11 Mbit/s.  Rates in 500 kbit/s. */
    static const uint8_t k_rate[7] = {2, 4, 11, 22, 4, 11, 22};
    static const uint8_t k_preamble[7] = {192, 192, 192, 192, 96, 96, 96};
    A_ASSERT((index >= 1) && (index <= 7));
    A_ASSERT(length <= WHAL_LEGACY_MAX_LEN);
    const uint32_t bits = 16 * length;
    return (bits + k_rate[index - 1] - 1) / k_rate[index - 1] + k_preamble[index - 1];
}

/* ---- the rate TLVs ------------------------------------------------------------------------------ */

void whal_xmit_setup_rate_series(const whal_dev *dev, void *desc_v, const whal_xmit_rate_in *in, uint32_t series)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t *rr = in->rate_rec->w;
    const whal_rate_sched *sched = in->sched;
    uint8_t *aa = user_rate_tlv(desc, in);
    if (aa == nullptr)
        A_ASSERT_AT((0), 19177);
    uint8_t *y = ppdu_frame_tlv(desc, in->p);
    if (y == nullptr)
        A_ASSERT_AT((0), 19178);
    uint8_t *x = ppdu_phy_tlv(desc, in->p);
    if (x == nullptr)
        A_ASSERT_AT((0), 19179);
    const uint32_t type = whal_desc_type(desc);
    const uint32_t k10 = type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR ? 2u : 1u;
    uint8_t *ua = whal_ppdu_desc_pos(
        desc, whal_ppdu_desc_tlv10a_offset, nullptr, WHAL_PPDU_DESC_10A_STRIDE, in->user + k10 * in->p);
    if (ua == nullptr)
        A_ASSERT_AT((0), 19180);
    const uint32_t rc_series = series;
    A_ASSERT_AT((rc_series < 4), 19186);

    uint8_t *w7 = whal_hw(desc, 7);
    if (bit(rr[0], 29) && series_retry(sched, series) != 0)
        whal_w_set(w7, TX_PPDU_DESC_RETRY_SHIFT, TX_PPDU_DESC_RETRY_WIDTH, series_retry(sched, series) - 1);
    if (bit(rr[0], 6))
        whal_w_set(w7, TX_PPDU_DESC_RETRY_SHIFT, TX_PPDU_DESC_RETRY_WIDTH, 0);

    const uint32_t list_kind = in->list->b[23];
    const uint32_t mask = list_kind <= 4   ? 1u << list_kind
                          : list_kind == 6 ? rr[5] & 0xFFFFu
                                           : series_mask(sched, series);
    const bool ru = in->ru != nullptr && bit(rr[1], 30);
    const bool dyn_bw_ppdu = ru && std::popcount(mask) > 1;
    A_ASSERT_AT(!dyn_bw_ppdu, 19228);

    const uint32_t n = entry_count(in->list);
    uint32_t last_rf = 0, last_cls = 0, last_cw = 0;
    bool first = true;
    const wal_rate_row *last_row = nullptr;
    whal_tpc_result tpc{};
    for (uint32_t k = 0; k < n; k++) {
        if (!bit(mask, k))
            continue;
        entry_in e{};
        e.k = k;
        e.cls = in->list->b[12 + k];
        const uint32_t rix = series_rix(sched, series, k);
        const wal_rate_row &row = rate_row(in, rix);
        e.rf = row.rate_code;
        const uint32_t pkt = wal_rc_preamble(e.rf);
        if (pkt == 1 && sched8(sched, 261) != 0)
            e.rf |= 1u << 2;
        e.cw = series_chain(sched, series, k);
        if ((e.cw & 0xFFu) == 0)
            e.cw |= def_tx_chain_mask(dev) & 0xFFu;
        whal_xmit_tpc_override(dev, rix, e.cw & 0xFFu, e.cw, in->limits, &tpc);
        e.tpc = &tpc;
        e.ru = ru;
        if (ru) {
            static const uint32_t k_class_mask[5] = {1, 3, 15, 255, 65535};
            e.ru_code = whal_rd32(in->ru->b + 196 + 4 * k);
            const uint32_t r = in->ru->b[188 + k];
            uint8_t rec[WAL_RU_REC_LEN];
            wal_ru_table_lookup(e.ru_code, r, rec);
            e.ru_start = rec[0];
            e.chmask = e.ru_code > 4 ? whal_xmit_ru_chan_mask(e.ru_code, r) : e.cls < 5 ? k_class_mask[e.cls] : 0u;
        }
        e.j = in->resp->b[24 + k];
        if (e.j > 5)
            A_ASSERT_AT((0), 19949);
        /* Packet types 0 and 1 (OFDM and CCK) never go with the user's
         * 0x10A word 1 bit 0. */
        if (pkt <= 1 && bit(whal_rd32(whal_pl(ua, 1)), 0))
            A_ASSERT_AT(0, 19384);
        fill_kind(aa, x, in, e);
        if (first) {
            /* This implementation's place of the PHY parameters of the
             * series' first entry, which the MAC sends the PPDU with:
             * payload word 6 bits 24-26 the preamble, 27-29 the bandwidth,
             * 30-31 the guard interval. */
            uint8_t *w6 = whal_pl(aa, TX_RATE_PHY_WORD);
            whal_w_set(w6, TX_RATE_PREAMBLE_SHIFT, TX_RATE_PREAMBLE_WIDTH, pkt);
            whal_w_set(w6, TX_RATE_BW_SHIFT, TX_RATE_BW_WIDTH, wal_rc_flags_bw(e.cw));
            whal_w_set(w6, TX_RATE_GI_SHIFT, TX_RATE_GI_WIDTH, wal_rc_flags_gi(e.cw));
            first = false;
        }
        last_rf = e.rf;
        last_cls = e.cls;
        last_cw = e.cw;
        last_row = &row;
    }

    whal_w_set(whal_pl(aa, 0), TX_RATE_USER_SHIFT, TX_RATE_USER_WIDTH, in->user);
    const uint32_t b262 = sched8(sched, 262) & 0x1Fu;
    whal_w_set(whal_pl(aa, 2), TX_RATE_SCHED_CODE_SHIFT, TX_RATE_SCHED_CODE_WIDTH, b262);
    whal_w_set(whal_pl(aa, 1), TX_RATE_SCHED_CODE_ON_SHIFT, TX_RATE_SCHED_CODE_ON_WIDTH, b262 != 0 ? 1 : 0);
    whal_w_set(whal_pl(aa, 1), TX_RATE_SCHED_VALUE_SHIFT, TX_RATE_SCHED_VALUE_WIDTH, sched8(sched, 263));

    if (g_whal_xmit_dbg.tpc_log != 0)
        WLAN_LOG(WHAL_XMIT_LOG_MODULE, WHAL_XMIT_LOG_INFO, "Info: TPC = %u, %u\n", tpc.pwr[0], tpc.pwr[1]);
    /* This implementation's place of the rate class of the last entry
     * (at its bandwidth), the queue entry's descriptor type and the last
     * class: 0x08A payload word 97. */
    const uint32_t qtype = whal_xmit_get_desc_type(in->queue_word, dev->mac_id);
    const uint32_t cls =
        whal_xmit_rate_class(wal_rc_preamble(last_rf), wal_rc_mcs(last_rf), last_row, wal_rc_flags_bw(last_cw));
    whal_wr32(whal_pl(x, 97), (cls & 0xFFFFu) | qtype << 16 | (last_cls & 0xFFu) << 24);
}

/* The protection mode and the PPDU's rate-dependent 0x088 and 0x08A fields.
 * The protection frame's chain limit of the low-power-indoor option is not
 * applied here. */
void whal_xmit_setup_rate_fields(const whal_dev *dev, void *desc_v, const whal_xmit_rate_in *in, uint32_t series)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t *rr = in->rate_rec->w;
    const whal_xmit_sp *sp = in->sp;
    const whal_rate_sched *sched = in->sched;
    const uint32_t type = whal_desc_type(desc);
    uint8_t *x = ppdu_phy_tlv(desc, in->p), *y = ppdu_frame_tlv(desc, in->p);
    const uint32_t ff = in->frame != nullptr ? in->frame->w[1] & 0xFFFFu : 0u;
    const uint32_t fk = in->frame != nullptr ? in->frame->w[0] : 0u;

    if ((bit(ff, 0) || bit(rr[0], 26) || (bit(rr[2], 10) && bit(rr[0], 6))) && x != nullptr && y != nullptr &&
        in->addrs != nullptr) {
        whal_w_or(whal_pl(y, TX_PPDU_FRAME_ADDRS_WORD), TX_PPDU_FRAME_ADDRS_ON);
        memcpy(whal_pl(y, 0) + 204, in->addrs + 6, 6);
        memcpy(whal_pl(y, 0) + 210, in->addrs, 6);
    }

    const uint32_t n = entry_count(in->list), mask = series_mask(sched, series);
    uint32_t classes = 0, last_flags = 0, last_cls = 0, last_pkt = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!bit(mask, i))
            continue;
        const uint32_t rix = series_rix(sched, series, i);
        A_ASSERT_AT(rix < RATE_TABLE_SIZE, 18174);
        last_flags = series_chain(sched, series, i);
        last_cls = in->list->b[12 + i];
        last_pkt = wal_rc_preamble(in->rate_table->rows[rix].rate_code);
        classes |= 1u << (last_cls & 31u);
    }

    const struct {
        uint32_t rts_rix;
    } rs = {sched_rts_rix(sched)};
    const auto *rate_sched = &rs;
    A_ASSERT_AT(rate_sched->rts_rix < RATE_TABLE_SIZE, 18293);
    const uint32_t rts_flags = in->rate_table->rows[rate_sched->rts_rix].rate_code;
    const uint32_t dbg = g_whal_xmit_dbg.prot_dbg;

    uint32_t mode;
    if (bit(rr[2], 10) && bit(sp->b[90], 6)) {
        const uint32_t b0 = sp->b[0];
        if (b0 == 0)
            mode = 0;
        else if (b0 == 1)
            mode = bit(sp->b[115], 1) || !bit(dbg, 0) ? 4u : (bit(ff, 0) || static_cast<int32_t>(dbg) < 0 ? 1u : 4u);
        else
            mode = fk == 1 ? 4u : 0u;
    } else if ((bit(rr[2], 8) && type != WHAL_PPDU_DESC_SU_UL_MUEDCA &&
                type != WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR) ||
               bit(ff, 3)) {
        mode = 0;
    } else if (bit(last_flags, 12) || bit(ff, 1)) {
        if (bit(last_flags, 9) || bit(ff, 2) || wal_rc_preamble(rts_flags) == 1) {
            mode = 1;
        } else if ((last_pkt >= 3 && last_pkt <= 5) || fk == 8 || fk == 13 || fk == 15) {
            /* The classes used form {0} or {0, ..., k}. */
            const bool from_zero = classes != 0 && (classes & (classes + 1)) == 0;
            mode = from_zero ? (last_cls == 0 ? 1u : 2u) : 3u;
        } else {
            mode = 1;
        }
        if (whal_get(dbg, WHAL_XMIT_PROT_DBG_MODE_SHIFT, WHAL_XMIT_PROT_DBG_MODE_WIDTH) != 0)
            mode = whal_get(dbg, WHAL_XMIT_PROT_DBG_MODE_SHIFT, WHAL_XMIT_PROT_DBG_MODE_WIDTH);
    } else {
        mode = bit(last_flags, 13) || bit(ff, 13) ? 4u : 0u;
    }
    if (bit(sp->b[115], 3))
        mode = 1;
    if (type == WHAL_PPDU_DESC_TYPE_14 || g_whal_xmit_dbg.prot_disable != 0)
        mode = 0;

    if (mode != 0 && x != nullptr && y != nullptr) {
        whal_w_set(whal_pl(y, 0), TX_PPDU_FRAME_PROT_MODE_SHIFT, TX_PPDU_FRAME_PROT_MODE_WIDTH, mode);
        uint8_t *pl = whal_pl(x, 0);
        uint32_t v = 16;
        if (bit(whal_rd32(pl + 32), 18) && whal_rd16(pl + 22) > v)
            v = whal_rd16(pl + 22);
        whal_wr16(pl + 22, v);
        whal_wr16(pl + 28, v);
        whal_wr32(pl + 24, v | v << 16);
        whal_w_set(pl + 32, TX_PHY_PROT_LEN_SHIFT, TX_PHY_PROT_LEN_WIDTH, v);
        whal_w_clr(pl + 32, 1u << TX_PHY_REQ_MODE_SHIFT);
        whal_w_or(pl + 32, TX_PHY_PROT_LEN_ON);
        if (mode == 2 || mode == 3)
            whal_w_or(pl, TX_PHY_W0_PROT_MODE23);
    }

    /* The protection frame's rate, power and class: this implementation
     * keeps them in 0x08A payload word 7 (rate flags, power, class). */
    const uint32_t prf = bit(whal_rd16(sp->b + 114), 11) ? 3u : rts_flags;
    whal_tpc_result tpc{};
    whal_xmit_get_tpc_per_packet(dev, rate_sched->rts_rix, def_tx_chain_mask(dev), 0, &tpc, nullptr);
    if (x != nullptr) {
        const uint32_t cls =
            whal_xmit_rate_class(wal_rc_preamble(prf), wal_rc_mcs(prf), &in->rate_table->rows[rate_sched->rts_rix], 0);
        whal_wr32(whal_pl(x, 7),
                  (prf & 0xFFFFu) | (static_cast<uint16_t>(tpc.pwr[0]) & 0xFFu) << 16 | (cls & 0xFFu) << 24);
    }
}

void whal_xmit_setup_ul_user_pos(void *desc_v, const whal_xmit_rate_in *in, uint32_t *trigger_rec)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t *rr = in->rate_rec->w;
    uint8_t *y = ppdu_frame_tlv(desc, 0);
    if (y == nullptr)
        A_ASSERT_AT((0), 18594);
    if (bit(rr[2], 5)) {
        const uint32_t userpos = rr[6];
        A_ASSERT_AT(userpos < WHAL_MAX_UL_MU_USERS, 18600);
        whal_w_or(whal_pl(y, 49), 1u << userpos);
        uint8_t *p0 = whal_pl(y, 0);
        whal_w_set(p0,
                   TX_PPDU_FRAME_UL_USERS_SHIFT,
                   TX_PPDU_FRAME_UL_USERS_WIDTH,
                   whal_get(whal_rd32(p0), TX_PPDU_FRAME_UL_USERS_SHIFT, TX_PPDU_FRAME_UL_USERS_WIDTH) + 1);
    }
    if (!bit(rr[2], 3))
        return;
    if (bit(rr[3], 3))
        whal_w_or(whal_pl(y, 0), TX_PPDU_FRAME_W0_RATE3_3);
    if (trigger_rec == nullptr)
        return;
    static const uint8_t k_shift[5] = {12, 15, 18, 21, 27};
    const uint32_t n = entry_count(in->list);
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t kind = in->resp->b[24 + k];
        if (kind > 5)
            break;
        if (kind == 5)
            continue;
        const uint32_t cls = in->list->b[12 + k];
        const uint32_t v = cls == 0 ? 0u : cls == 1 ? 1u : cls == 2 ? 2u : 3u;
        *trigger_rec = whal_bits(*trigger_rec, k_shift[kind], WHAL_XMIT_TRIG_CLASS_WIDTH, v);
        if (kind >= 1)
            *trigger_rec &= ~1u;
    }
}

void whal_xmit_fill_0aa_misc(uint8_t *pl, const void *desc_v, const whal_rate_rec *rate_rec, uint32_t series_idx,
                             const uint32_t *rec, const uint32_t *ext, const whal_rate_sched *sched)
{
    const auto *desc = static_cast<const uint8_t *>(desc_v);
    const uint32_t *rr = rate_rec->w;
    if (rec != nullptr)
        whal_w_set(pl + 8, TX_RATE_REC_SHIFT, TX_RATE_REC_WIDTH, rec[2]);
    uint8_t *w4 = pl + 16;
    whal_w_or(w4, 1u);
    whal_w_set(w4, TX_RATE_CLEAR_SHIFT, TX_RATE_CLEAR_WIDTH, 0);
    uint32_t v = 10;
    if (bit(rr[1], 30) && desc[WHAL_PPDU_DESC_NUSERS_OFF] > 8) {
        v = 5;
    } else if (bit(g_whal_xmit_dbg.misc_dbg, 3) && ext != nullptr) {
        const uint32_t mask = series_mask(sched, series_idx < WHAL_RATE_SERIES ? series_idx : 0);
        const uint32_t e = mask != 0 ? 31u - static_cast<uint32_t>(std::countl_zero(mask)) : 0u;
        v = whal_get(
            sched32(sched, 80) / whal_xmit_step_value(ext[49 + e]), WHAL_XMIT_STEP_QUARTER_SHIFT, TX_RATE_STEPS_WIDTH);
    }
    whal_w_set(w4, TX_RATE_STEPS_SHIFT, TX_RATE_STEPS_WIDTH, v);
    if (g_whal_xmit_dbg.misc_override != 0)
        whal_w_set(pl + 4, TX_RATE_SCHED_VALUE_SHIFT, TX_RATE_SCHED_VALUE_WIDTH, g_whal_xmit_dbg.misc_value);
    if (bit(rr[3], 18))
        whal_w_set(pl + 20, TX_RATE_LEN_SHIFT, TX_RATE_LEN_WIDTH, 56);
    if (bit(rr[4], 4))
        whal_w_set(pl + 20, TX_RATE_LEN_SHIFT, TX_RATE_LEN_WIDTH, 160);
    whal_w_set(pl, TX_RATE_FLAG_SHIFT, TX_RATE_FLAG_WIDTH, bit(rr[0], 22));
    whal_w_set(pl + 12, TX_RATE_SERIES_SHIFT, TX_RATE_SERIES_WIDTH, series_idx);
}

void whal_xmit_setup_user_rate(const whal_dev *dev, void *desc_v, const whal_xmit_rate_in *in)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    if (type == WHAL_PPDU_DESC_SU_PDG_BYPASS || type == WHAL_PPDU_DESC_TYPE_2 || type == WHAL_PPDU_DESC_TYPE_6)
        return;
    if (ppdu_phy_tlv(desc, in->p) == nullptr)
        A_ASSERT_AT((0), 20463);
    uint8_t *aa = user_rate_tlv(desc, in);
    if (aa == nullptr)
        A_ASSERT_AT((0), 20464);
    const uint32_t *rr = in->rate_rec->w;

    whal_xmit_setup_rate_series(dev, desc, in, in->series);
    whal_xmit_setup_rate_fields(dev, desc, in, in->series);
    whal_xmit_setup_ul_user_pos(desc, in, nullptr);
    whal_xmit_fill_0aa_misc(whal_pl(aa, 0), desc, in->rate_rec, in->series, in->rec, in->ext, in->sched);

    whal_wr16(whal_pl(aa, 5) + 2, whal_rd16(in->sp->b + 70));
    uint8_t *p0 = whal_pl(aa, 0);
    if (bit(in->peer_b248, 1) || bit(rr[0], 6) || bit(rr[0], 21))
        whal_w_or(p0, TX_RATE_W0_PEER248_1_OR_RATE0_6_21);
    if (bit(rr[3], 23))
        whal_w_or(p0, TX_RATE_W0_RATE3_23);
    if (bit(rr[3], 16))
        whal_w_or(p0, TX_RATE_W0_RATE3_16);
    if (bit(rr[2], 21) || whal_xmit_txpower_cfg(dev->mac_id, 0) == 1)
        whal_w_or(whal_pl(aa, 9), TX_RATE_W9_RATE2_21_OR_TXPOWER);

    const uint32_t tr[5] = {type, in->user, rr[0], rr[1], rr[2]};
    whal_xmit_trace(dev->mac_id, WHAL_XMIT_TRACE_RATE, tr, sizeof(tr));
}

void whal_xmit_rate_txbf_set(uint8_t *desc, uint32_t slot)
{
    if (desc == nullptr)
        return;
    const uint32_t type = whal_desc_type(desc);
    const uint32_t stride = type == WHAL_PPDU_DESC_TYPE_4 ? WHAL_PPDU_DESC_0AA_STRIDE_T4 : WHAL_PPDU_DESC_0AD_STRIDE;
    uint8_t *aa = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv0aa_offset, nullptr, stride, slot);
    if (aa != nullptr)
        whal_w_or(whal_pl(aa, 0) + TX_RATE_ENTRY_OFF, TX_RATE_ENTRY_TXBF);
}
