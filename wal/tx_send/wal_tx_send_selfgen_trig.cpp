/*
 * Trigger frame construction: the Basic, BFRP, MU-BAR, MU-RTS, BSRP and
 * Ranging triggers that tx_send_selfgen_construct_pkt builds for kinds 14
 * to 23, 28, 29, 33, 35 and 36, with the UL Length and Duration of the
 * solicited TB PPDU and the frame's padding (see wal_tx_send_selfgen.h).
 *
 * Layout: Frame Control 0x24 0x00, Duration, RA, TA, Common Info (bytes
 * 16-23), the Special User Info of the EHT forms, the User Info fields,
 * padding of 0xFF bytes.  Every field is checked against the buffer's
 * capacity before it is written: a trigger with more users than fit is
 * refused (length 0, its record released).  The L-SIG length is kept
 * below 4096 by lowering the number of data symbols, and the Duration
 * follows the symbols kept.  The Basic Trigger of the host's manual
 * trigger carries the host's UL BW, and its users' RU Allocations are
 * encoded in that bandwidth, when the host gave one.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "phy/wal_rate.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_tx_send_selfgen_internal.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_tx_send_selfgen"

using namespace sg_detail;

namespace {

// An L-SIG length has to stay below this value because it travels in 12 bits: above the LTF count
// in ul_len of wal_tx_selfgen_trig_params, and in bits 4 to 15 of the Common Info. A larger one
// would be cut there.
constexpr uint32_t k_max_lsig = 4096;
// Offset of the first byte after the Common Info: 2 bytes of Frame Control, 2 of Duration, 6 of
// RA, 6 of TA and 8 of Common Info.
constexpr uint32_t k_common_end = 24;
constexpr uint32_t k_ctrl_kbps = 6000;

// From 15 to 23 the odd kind is the EHT form, so 17 is the EHT MU-BAR and 16 the HE one. Kind 36
// is EHT in tx_mode 3 or 5 and HE otherwise; kinds 14, 28, 29, 33 and 35 fall through to false.
bool kind_is_eht(const wal_tx_selfgen_seq *sg, uint32_t kind)
{
    if (kind >= 15 && kind <= 23)
        return (kind & 1u) != 0;
    if (kind == 36)
        return sg->tx_mode == 3 || sg->tx_mode == 5;
    return false;
}

uint32_t trig_type_of(uint32_t kind)
{
    switch (kind) {
    case 14:
    case 15:
    case 35:
    case 36: return SG_TRIG_BASIC;
    case 16:
    case 17: return SG_TRIG_MUBAR;
    case 18:
    case 19: return SG_TRIG_BFRP;
    case 20:
    case 21: return SG_TRIG_MURTS;
    case 22:
    case 23: return SG_TRIG_BSRP;
    // Kinds 28, 29 and 33 land here, as does any kind not listed above.
    default: return SG_TRIG_RANGING;
    }
}

uint32_t cmd_users(const wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t kind, uint8_t *out)
{
    (void)kind;
    return wal_tx_selfgen_cmd_users(sg, cmd, out);
}

// UL BW is a two-bit field, so code 4 (320 MHz) is sent as 3, the same as 160 MHz. The bandwidth
// extension that special_user_info writes tells the two apart.
uint32_t ul_bw(uint32_t bw) { return bw >= 3 ? 3u : bw; }

/* The bandwidth code of a Trigger's UL BW and of its users' RUs: the
 * host's for the Basic Trigger of its manual trigger, else the
 * sequence's. */
uint32_t trig_bw(const wal_tx_selfgen_seq *sg, uint32_t trig)
{
    // host_ul_bw is a bandwidth code plus one, which leaves 0 free to mean that the host gave
    // none: 3 selects code 2. A value beyond WAL_SELFGEN_BWS is ignored and the sequence's
    // bandwidth is used.
    if (trig == SG_TRIG_BASIC && sg->host_ul_bw != 0 && sg->host_ul_bw <= WAL_SELFGEN_BWS)
        return sg->host_ul_bw - 1u;
    return sg->bw;
}

// Takes the number of LTF symbols itself, one of 1, 2, 4, 6 and 8 as
// wal_tx_selfgen_compute_lsig_length chooses them; 8 reaches the default branch and becomes 4.
uint32_t ltf_code(uint32_t n_ltf)
{
    switch (n_ltf) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    default: return 4;
    }
}

/* The padding of a built trigger: its users' MAC padding codes with the
 * caller's minimum, at the trigger's rate (the 6 Mbit/s control rate when
 * the rate has no row). */
uint32_t trigger_padding(const wal_tx_selfgen_seq *sg, const uint8_t *list, uint32_t nu, uint32_t rate, uint8_t *f,
                         uint32_t len, uint32_t cap, uint32_t min_us)
{
    // One code per listed user, in the order of list. An index outside the sequence's user table
    // counts as code 0, which asks for no padding of its own.
    uint8_t codes[WAL_SELFGEN_MAX_USERS];
    for (uint32_t i = 0; i < nu && i < WAL_SELFGEN_MAX_USERS; i++)
        codes[i] = list[i] < WAL_SELFGEN_MAX_USERS ? sg->users[list[i]].mac_pad : 0u;
    uint32_t kbps = k_ctrl_kbps;
    // The rate code is the low 16 bits of rate. A code without a table row, or a row whose first
    // rate is 0, leaves 6000 kbit/s in place, so the byte count is not computed from a rate of 0.
    if (rate != 0) {
        const uint16_t rix = rt_code_to_index(rate & 0xFFFFu, 0);
        if (rix < RATE_TABLE_SIZE && wal_rate_table.rows[rix].kbps[0] != 0)
            kbps = wal_rate_table.rows[rix].kbps[0];
    }
    (void)wal_trig_padding_fill(kbps, codes, std::min<uint32_t>(nu, WAL_SELFGEN_MAX_USERS), min_us, f, &len, cap);
    return len;
}

}  // namespace

// When not 0, replaces the padding time that wal_trig_padding_fill works out, even if that time is
// longer or 0. The frame length limit still applies.
uint32_t g_wal_trig_pad_override_us;

// Writes indexes into sg->users to out and returns their number, which may be 0. Indexes beyond
// the user table are dropped, so room for WAL_SELFGEN_MAX_USERS entries is enough. The frame
// builder and the length computation both take their users from here, which keeps the User Info
// fields and the UL Length about the same stations.
uint32_t wal_tx_selfgen_cmd_users(const wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *out)
{
    // A single-user trigger names cur_user alone; neither the second list nor the az_opt filter of
    // kind 33 is applied to it.
    if (sg->single_user_trig) {
        out[0] = sg->cur_user < WAL_SELFGEN_MAX_USERS ? sg->cur_user : 0;
        return 1;
    }
    const uint32_t kind = SG_CMD_KIND(cmd);
    uint32_t n = 0;
    const bool second = second_list(sg, cmd);
    const uint32_t total = second ? std::min<uint32_t>(sg->num_users2, WAL_SELFGEN_MAX_USERS) : n_users(sg);
    for (uint32_t i = 0; i < total; i++) {
        const uint32_t u = second ? sg->users2[i] : i;
        if (u >= WAL_SELFGEN_MAX_USERS)
            continue;
        if (kind == 33 && !(sg->users[u].az_opt & 4u))
            continue;
        out[n++] = (uint8_t)u;
    }
    return n;
}

// All users share one frame, so the longest wish wins: the greatest of min_us and the users' codes
// times WAL_TRIG_PAD_CODE_US. Returns the bytes added and advances *len by them; f must hold cap
// bytes.
uint32_t wal_trig_padding_fill(uint32_t rate_kbps, const uint8_t *pad_codes, uint32_t n_users, uint32_t min_us,
                               uint8_t *f, uint32_t *len, uint32_t cap)
{
    uint32_t dur = min_us;
    for (uint32_t i = 0; i < n_users; i++)
        dur = std::max(dur, (uint32_t)(pad_codes[i] & 3u) * WAL_TRIG_PAD_CODE_US);
    if (g_wal_trig_pad_override_us != 0)
        dur = g_wal_trig_pad_override_us;
    const uint32_t limit = std::min(cap, WAL_TRIG_MAX_LEN);
    /* A frame already at the limit gets no padding (the room left would
     * underflow). */
    if (dur == 0 || *len >= limit)
        return 0;
    // kbit/s times µs, divided by 1000, gives bits; the product is 64-bit so that a high rate
    // cannot overflow it. The bits are then rounded to the nearest byte: 6000 kbit/s for 16 µs is
    // 96 bits or 12 bytes, and 100 bits would give 13.
    const uint64_t bits = (uint64_t)rate_kbps * dur / 1000u;
    const uint32_t bytes = (uint32_t)std::min<uint64_t>((bits + 4u) / 8u, limit - *len);
    memset(f + *len, 0xFF, bytes);
    *len += bytes;
    return bytes;
}

// Codes a target of -110 to -20 dBm as the value plus 110, so -60 becomes 50. The value 127 is
// passed on as it is, and anything else out of range becomes 70, the code of -40 dBm.
uint32_t wal_tx_selfgen_ul_target_rssi(int32_t r)
{
    const int32_t v = r + 110;
    if (v >= 0 && v <= 90)
        return (uint32_t)v;
    return r == 127 ? 127u : 70u;
}

uint32_t wal_tx_selfgen_ru_alloc_he(const wal_pdev *pdev, uint32_t bw, uint32_t size, uint32_t idx)
{
    // base is the first RU Allocation index of the size and per80 the number of such RUs in 80
    // MHz; together they number the RUs of all sizes without overlap, 0 to 36, 37 to 52, 53 to 60
    // and so on.
    uint32_t base, per80;
    switch (size) {
    case 0: base = 0, per80 = 37; break;
    case 1: base = 37, per80 = 16; break;
    case 3: base = 53, per80 = 8; break;
    case 5: base = 61, per80 = 4; break;
    case 6: base = 65, per80 = 2; break;
    case 8: base = 67, per80 = 1; break;
    case 11: return 68u << 1 | 1u;
    default: return 0;
    }
    uint32_t b0 = 0;
    // At 160 MHz idx counts through both 80 MHz halves, and bit 0 of the result names the half.
    // With lower80_primary set, size 5 and idx 6 give idx 2 in the second half: (61 + 2) << 1 | 1
    // = 127. Without lower80_primary the two halves swap their bit.
    if (bw == 3 && idx >= per80) {
        idx -= per80;
        b0 = wal_tx_selfgen_ctx(pdev)->lower80_primary ? 1u : 0u;
    } else if (bw == 3) {
        b0 = wal_tx_selfgen_ctx(pdev)->lower80_primary ? 0u : 1u;
    }
    return ((base + idx) & 0x7Fu) << 1 | b0;
}

uint32_t wal_tx_selfgen_ru_alloc_eht(const wal_pdev *pdev, uint32_t bw, uint32_t size, uint32_t idx, uint32_t *ps160)
{
    static constexpr uint8_t k_base[16] = {0, 37, 70, 53, 82, 61, 65, 90, 67, 94, 96, 68, 100, 104, 105, 69};
    static constexpr uint8_t k_per80[16] = {37, 16, 12, 8, 8, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    *ps160 = 0;
    if (size > 15)
        return 0;
    uint32_t seg = 0;
    // Sizes up to 8 fit in one 80 MHz segment, so idx is split into a segment number and an index
    // within it. At bw 4 with lower80_primary set, size 5 and idx 13 give segment 3 and index 1:
    // B0 is 1, *ps160 is 1 and the result is 62 << 1 | 1 = 125.
    if (bw >= 3 && size <= 8) {
        seg = idx / k_per80[size];
        idx %= k_per80[size];
    }
    const bool lower = wal_tx_selfgen_ctx(pdev)->lower80_primary != 0;
    const uint32_t b0 = bw >= 3 ? ((seg & 1u) ^ (lower ? 0u : 1u)) : 0u;
    if (bw == 4)
        *ps160 = (seg >> 1) & 1u;
    return ((k_base[size] + idx) & 0x7Fu) << 1 | b0;
}

// 320 MHz channels overlap in two sets, so the bandwidth code alone does not say which one is
// meant; the centre frequency does. An unknown centre is logged and treated as 320-1.
bool wal_chan_is_320_2(uint32_t mhz)
{
    if (mhz == 6265 || mhz == 6585 || mhz == 6905)
        return true;
    if (mhz != 5650 && mhz != 6105 && mhz != 6425 && mhz != 6745)
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: unknown 320 MHz centre %u, 320-1 assumed", mhz);
    return false;
}

// Gives the AP TX Power code: the power in dBm per 20 MHz plus 20, rounded down and held to 0 to
// 63. Without the tpc_log op a power of 126 quarter dBm, 31.5 dBm, is assumed.
uint32_t wal_tx_selfgen_ap_tx_power(wal_pdev *pdev, uint32_t rate, uint32_t chain_mask, uint32_t bw)
{
    // Entry n - 1 is log10(n), for 1 to 17 chains.
    static constexpr double k_log10[17] = {0.0,
                                           0.30103,
                                           0.47712,
                                           0.60206,
                                           0.69897,
                                           0.77815,
                                           0.84510,
                                           0.90309,
                                           0.95424,
                                           1.0,
                                           1.04139,
                                           1.07918,
                                           1.11394,
                                           1.14613,
                                           1.17609,
                                           1.20412,
                                           1.23045};
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    int32_t p = 126;
    if (c->ops.tpc_log != nullptr)
        p = c->ops.tpc_log(pdev, rate, chain_mask);
    const uint32_t n = (uint32_t)std::popcount(chain_mask);
    double chains = 0.0;
    if (n == 0 || n > 17)
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: chain mask 0x%x has %u chains", chain_mask, n);
    else
        chains = k_log10[n - 1];
    double bwl = 0.0;
    if (bw > 4)
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: bandwidth code %u", bw);
    else
        bwl = bw * k_log10[1];
    // p is in quarter dB. The chains add 10 log10(n) dB and each doubling of the bandwidth takes
    // about 3 dB off. Four chains at bandwidth code 2 cancel out, so p = 126 gives 31.5 + 20 =
    // 51.5 and the code 51.
    const double v = std::floor(((chains - bwl) * 10.0 * 4.0 + p) * 0.25 + 20.0);
    return v < 0 ? 0u : v > 63 ? 63u : (uint32_t)v;
}

// Sizes the solicited TB PPDU and fills *out, from which common_info and the Duration field are
// made. Times are in tenths of a µs, which keeps symbols such as 13.6 µs whole. The symbol count
// comes from a fixed UL Length if there is one, else from the target duration, and everything
// written afterwards follows the count that is left.
uint32_t wal_tx_selfgen_compute_lsig_length(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t trig,
                                            wal_tx_selfgen_trig_params *out)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const uint32_t kind = SG_CMD_KIND(cmd);
    uint8_t list[WAL_SELFGEN_MAX_USERS];
    const uint32_t nu = cmd_users(sg, cmd, kind, list);
    uint32_t sum = 0, max = 0;
    // In sum mode the users share the LTFs, so these must cover the streams of all users together;
    // otherwise the user with the most streams decides.
    bool all_b8 = nu > 0, sum_mode = sg->tx_mode == 9 || sg->tx_mode == 10 || kind == 29;
    uint32_t gi = 0, ltfc = 0;
    for (uint32_t i = 0; i < nu; i++) {
        const wal_tx_selfgen_user &u = sg->users[list[i]];
        const wal_tx_selfgen_resp *r = wal_tx_selfgen_lookup_ul_user_details(cmd, &u);
        if (r == nullptr)
            r = &u.resp[SG_RESP_BASIC];
        const uint32_t s = 1u + ((r->rate_code >> 5) & 7u);
        sum += s;
        max = std::max(max, s);
        if (!(r->flags & (1u << 8)))
            all_b8 = false;
        if ((sg->tx_mode == 2 || sg->tx_mode == 3) && r->ul_mu == 2 && trig != SG_TRIG_MUBAR)
            sum_mode = true;
        // Guard interval and LTF size hold for the whole PPDU and are taken from the first user
        // alone; a table entry of 0 to 2 for the trigger type replaces them below.
        if (i == 0) {
            gi = (r->flags >> 15) & 3u;
            ltfc = (r->flags >> 19) & 3u;
        }
    }
    uint32_t s = sum_mode ? sum : max;
    if (kind == 29 && nu == 1 && !g_wal_tx_selfgen_test.single_ss)
        s = std::max(s, 2u);
    s = std::clamp(s, 1u, 8u);
    const uint32_t tbl = trig < 7 ? c->gi_ltf_tbl[trig] : 0xFFu;
    if (tbl <= 2) {
        static constexpr uint8_t k_gi[3] = {2, 2, 3}, k_ltf[3] = {1, 2, 3};
        gi = k_gi[tbl];
        ltfc = k_ltf[tbl];
    }
    if (ltfc == 0)
        ltfc = gi == 3 ? 3u : 2u;
    // 12.8 µs of symbol plus a guard interval of 3.2, 1.6 or 0.8 µs.
    const uint32_t t_sym = gi == 3 ? 160u : gi == 2 ? 144u : 136u;
    uint32_t ltf_time = 0;
    if (ltfc == 1 && gi == 2)
        ltf_time = 48;
    else if (ltfc == 2 && gi == 2)
        ltf_time = 80;
    else if (ltfc == 3 && gi != 2)
        ltf_time = 160;
    // Three, five and seven streams are rounded up, as there are no LTF counts of 3, 5 or 7.
    static constexpr uint8_t k_nltf[9] = {1, 1, 2, 4, 4, 6, 6, 8, 8};
    const uint32_t n_ltf = s == 1 ? (all_b8 ? 2u : 1u) : k_nltf[s];
    uint32_t ltf_total = n_ltf * ltf_time;
    if (kind == 29 && nu > 0)
        ltf_total *= 1u + ((sg->users[list[0]].rng_byte3 >> 3) & 7u);
    const uint32_t pe = kind == 29 ? 40u : 160u;
    uint32_t l = g_wal_tx_selfgen_test.ul_len_override;
    if (l == 0 && (sg->opt2 & (1u << 28)) && nu > 0)
        l = sg->users[list[0]].ul_len_fixed;
    int64_t n_sym;
    if (l != 0) {
        // lsig_of yields lengths that are 1 more than a multiple of 3, so a given length is
        // brought to that form, 102 to 103, before the formula is inverted. What remains after
        // preamble, LTFs and packet extension is filled with whole symbols, rounded down.
        l = 3u * (l / 3u) + 1u;
        const int64_t t = ((int64_t)40 * l + 200) / 3 - 200 - ltf_total - pe;
        n_sym = t <= 0 ? 0 : t / t_sym;
    } else {
        uint32_t d = sg->target_dur[(cmd & SG_CMD_DUR_VALID) ? SG_CMD_DUR_IDX(cmd) : 0u];
        if (g_wal_tx_selfgen_test.dur_override != 0)
            d = g_wal_tx_selfgen_test.dur_override;
        d = std::min(d, 5360u);
        if ((sg->opt2 & (1u << 21)) && d > sg->max_trig_dur)
            sg->max_trig_dur = (uint16_t)d;
        // Rounded up, so that the symbols cover the wanted time: 1000 µs at 14.4 µs a symbol gives
        // 70.
        n_sym = (10 * (int64_t)d + t_sym - 1) / t_sym;
    }
    // Counts the 4 µs units after the L-SIG, 20 µs of preamble included. 70 symbols of 14.4 µs, 8
    // µs of LTF and 16 µs of extension make 1052 µs, 263 units and a length of 3 * 263 - 5 = 784.
    auto lsig_of = [&](int64_t n) { return 3 * ((n * t_sym + ltf_total + pe + 200 + 39) / 40) - 5; };
    while (n_sym > 0 && lsig_of(n_sym) >= k_max_lsig)
        n_sym--;
    const uint32_t lsig = (uint32_t)lsig_of(n_sym);
    const uint32_t gi_ltf_type = (ltfc == 1 && gi == 2) ? 0u : (ltfc == 2 && gi == 2) ? 1u : 2u;
    const wal_tx_selfgen_resp *r0 = nu > 0 ? wal_tx_selfgen_lookup_ul_user_details(cmd, &sg->users[list[0]]) : nullptr;
    const uint32_t rf = r0 != nullptr ? r0->flags : 0u;
    out->n_sym = (uint16_t)n_sym;
    out->lsig_len = (uint16_t)lsig;
    // Two values share the word: the length in the upper 12 bits and the LTF count less one in the
    // lower 4. common_info takes them apart again.
    out->ul_len = (uint16_t)(lsig << 4 | ((n_ltf - 1u) & 0xFu));
    out->flags = (uint16_t)((rf & 0x4Fu) | gi_ltf_type << 4 | SG_TRIG_PARAMS_VALID);
    const uint32_t sifs = c->band_5g ? 16u : 10u;
    // The Duration starts with the SIFS before the response and counts 40 µs of preamble, the part
    // up to the L-SIG included. The 1052 µs example becomes 1072 µs of air time, 1088 with a SIFS
    // of 16. In the 2.4 GHz band 6 µs of signal extension are added.
    out->dur_trig = (uint16_t)(sifs + (n_sym * t_sym + ltf_total + pe + 400 + 9) / 10 + (c->band_2g ? 6u : 0u));
    out->dur_ack = 0;
    if (trig == SG_TRIG_BASIC) {
        // Time for the acknowledgement of the solicited data. With ack_n 4, 70 bytes and 22
        // service and tail bits are 582 bits, 25 symbols at 24 bits each: 20 + 100 µs plus two
        // SIFS.
        const uint32_t bytes = 22u + 12u * sg->ack_n;
        const uint32_t dbps = sg->ctrl_rate_dbps != 0 ? sg->ctrl_rate_dbps : 24u;
        out->dur_ack = (uint16_t)(20u + 4u * ((8u * bytes + 22u + dbps - 1u) / dbps) + 2u * sifs);
    }
    return lsig;
}

namespace {

// p must already hold the result of wal_tx_selfgen_compute_lsig_length for this trigger, as the UL
// Length, GI and LTF type, LTF count and coding bits are copied from it.
uint64_t common_info(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t trig, bool eht,
                     const wal_tx_selfgen_trig_params *p, uint32_t rate)
{
    const uint32_t kind = SG_CMD_KIND(cmd);
    const uint32_t ul_len = p->ul_len >> 4;
    uint64_t v = trig & 0xFu;
    v |= (uint64_t)(ul_len & 0xFFFu) << 4;
    if (sg->opt1 & SG_O1_MORE_TF)
        v |= 1ull << 16;
    // Carrier sensing is asked for when the response is long: above 76 for Basic, BSRP and BFRP,
    // above 418 for MU-BAR. Other trigger types never ask.
    bool cs = false;
    switch (trig) {
    case SG_TRIG_BASIC: cs = ul_len > 76 && !sg->single_user_trig; break;
    case SG_TRIG_BSRP: cs = ul_len > 76; break;
    case SG_TRIG_BFRP: cs = ul_len > 76 && !(wal_tx_selfgen_ctx(pdev)->feature & (1u << 26)); break;
    case SG_TRIG_MUBAR: cs = ul_len > 418; break;
    default: break;
    }
    if (g_wal_tx_selfgen_test.cs_off)
        cs = false;
    if (cs)
        v |= 1ull << 17;
    v |= (uint64_t)ul_bw(trig_bw(sg, trig)) << 18;
    v |= (uint64_t)((p->flags >> 4) & 3u) << 20;
    if (kind == 29 && sg->num_users > 1)
        v |= 1ull << 22;
    v |= (uint64_t)ltf_code((p->ul_len & 0xFu) + 1u) << 23;
    if (!eht && (p->flags & 8u))
        v |= 1ull << 26;
    if (p->flags & 0x40u)
        v |= 1ull << 27;
    v |= (uint64_t)(wal_tx_selfgen_ap_tx_power(pdev, rate, sg->chain_mask, sg->bw) & 0x3Fu) << 28;
    v |= (uint64_t)(p->flags & 3u) << 34;
    v |= (uint64_t)((p->flags >> 2) & 1u) << 36;
    // Bits 54 and 55 stay 0 in the EHT form, which carries a Special User Info, and are set in the
    // HE form. build_murts follows the same rule.
    if (eht)
        v |= 0x7Full << 56;
    else
        v |= 0x1FFull << 54;
    return v;
}

/* One User Info field (5 bytes); ss the Starting Spatial Stream. */
void user_info(wal_pdev *pdev, uint32_t bw, const wal_tx_selfgen_user &u, const wal_tx_selfgen_resp *r, bool eht,
               uint32_t ss, uint8_t *p)
{
    const uint32_t aid = g_wal_tx_selfgen_test.aid_override != 0 ? g_wal_tx_selfgen_test.aid_override : u.aid;
    uint32_t ps160 = 0;
    const uint32_t ru = eht ? wal_tx_selfgen_ru_alloc_eht(pdev, bw, r->ru_size, r->ru_start, &ps160)
                            : wal_tx_selfgen_ru_alloc_he(pdev, bw, r->ru_size, r->ru_start);
    // Bits 0 to 24 are common to both forms. From bit 25 on they differ: HE has three bits each
    // for the starting stream and the stream count, EHT has four and two and uses bit 39 for
    // ps160. The target RSSI code is at most 127 and so stays clear of bit 39.
    uint64_t v = aid & 0xFFFu;
    v |= (uint64_t)(ru & 0xFFu) << 12;
    v |= (uint64_t)((r->flags >> 14) & 1u) << 20;
    v |= (uint64_t)(r->rate_code & 0xFu) << 21;
    if (eht) {
        v |= (uint64_t)(ss & 0xFu) << 26;
        v |= (uint64_t)((r->rate_code >> 5) & 3u) << 30;
        v |= (uint64_t)ps160 << 39;
    } else {
        v |= (uint64_t)((r->flags >> 17) & 1u) << 25;
        v |= (uint64_t)(ss & 7u) << 26;
        v |= (uint64_t)((r->rate_code >> 5) & 7u) << 29;
    }
    v |= (uint64_t)wal_tx_selfgen_ul_target_rssi(r->target_rssi) << 32;
    put_bytes(p, v, 5);
}

/* The Special User Info (5 bytes). */
void special_user_info(wal_pdev *pdev, uint32_t bw, uint8_t *p)
{
    uint32_t ext = 0;
    // UL BW is 3 for both 160 and 320 MHz; the extension is 1 for 160 MHz, 2 for 320-1 and 3 for
    // 320-2, and 0 for narrower channels.
    if (bw == 3)
        ext = 1;
    else if (bw == 4)
        ext = wal_chan_is_320_2(wal_tx_selfgen_ctx(pdev)->chan_mhz_320) ? 3u : 2u;
    uint64_t v = 2007u | (uint64_t)ext << 15 | (uint64_t)0x7FFu << 25;
    put_bytes(p, v, 5);
}

uint32_t build_murts(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap, uint16_t *fc,
                     uint8_t *list, uint32_t nu, bool eht)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    // Below 320 MHz an EHT MU-RTS is laid out like the HE one; the Special User Info and bit 39 of
    // the users appear at 320 MHz alone.
    const bool eht320 = eht && sg->bw == 4;
    const uint32_t len = k_common_end + (eht320 ? 5u : 0u) + 5u * nu;
    if (len > cap)
        return 0;
    const uint32_t dur =
        wal_tx_selfgen_prot_duration(pdev, sg, SG_CMD_PROT(cmd), c->murts_dflt != 0 ? c->murts_dflt : 44u);
    hdr16(f, 0x24, 0x00, dur, k_bcast, sg->vdev_addr);
    uint64_t ci = SG_TRIG_MURTS | (uint64_t)ul_bw(sg->bw) << 18;
    if (sg->opt1 & SG_O1_MORE_TF)
        ci |= 1ull << 16;
    if (!eht320)
        ci |= 3ull << 54;
    ci |= 0x7Full << 56;
    put_bytes(f + 16, ci, 8);
    uint32_t n = k_common_end;
    if (eht320) {
        special_user_info(pdev, sg->bw, f + n);
        n += 5;
    }
    // Each user is given the RU that spans the whole bandwidth, as a CTS is not sent on part of
    // it: 0x86 for code 2 is index 67 shifted left by one.
    static constexpr uint8_t k_ru[5] = {0x7A, 0x82, 0x86, 0x89, 0x8B};
    for (uint32_t i = 0; i < nu; i++) {
        const wal_tx_selfgen_user &u = sg->users[list[i]];
        uint64_t v = (u.aid & 0xFFFu) | (uint64_t)k_ru[sg->bw < 5 ? sg->bw : 4] << 12;
        if (eht320)
            v |= 1ull << 39;
        put_bytes(f + n, v, 5);
        n += 5;
    }
    c->murts_cnt++;
    uint32_t pad = (sg->opt2 & (1u << 21)) ? sg->padding : 0u;
    *fc = fc_of(f);
    // Rate 0 makes trigger_padding count at 6 Mbit/s.
    return trigger_padding(sg, list, nu, 0, f, n, cap, pad);
}

}  // namespace

// The user fields are written first and the Common Info, addresses and Duration last, because
// those need the length parameters, which are computed into the record after the user loop.
// Returns the length with padding, or 0 if the buffer is too small or no record could be had.
// MU-RTS is handed to build_murts, which allocates no record.
uint32_t wal_tx_selfgen_build_trigger(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap,
                                      uint16_t *fc)
{
    const uint32_t kind = SG_CMD_KIND(cmd);
    const uint32_t trig = trig_type_of(kind);
    const bool eht = kind_is_eht(sg, kind);
    uint8_t list[WAL_SELFGEN_MAX_USERS];
    const uint32_t nu = cmd_users(sg, cmd, kind, list);
    if (trig == SG_TRIG_MURTS)
        return build_murts(pdev, sg, cmd, f, cap, fc, list, nu, eht);
    if (cap < k_common_end)
        return 0;
    f[0] = 0x24;
    f[1] = 0x00;
    wal_tx_selfgen_desc *rec =
        wal_tx_selfgen_desc_alloc(pdev, sg, eht ? 1u : 0u, trig, second_list(sg, cmd) ? nu : WAL_SELFGEN_SEQ_USERS);
    if (rec == nullptr)
        return 0;
    if (trig == SG_TRIG_BASIC)
        rec->trig_word = (rec->trig_word & ~(0xFu << 15)) | (uint32_t)(sg->trig_index & 0xFu) << 15;
    uint32_t n = k_common_end;
    uint32_t dep = 0;
    if (trig == SG_TRIG_BASIC || trig == SG_TRIG_BFRP)
        dep = 1;
    else if (trig == SG_TRIG_MUBAR)
        dep = 4;
    else if (trig == SG_TRIG_RANGING)
        dep = 0;
    // An EHT trigger carries 5 bytes of Special User Info and then the part that depends on the
    // trigger type. An EHT Basic Trigger of 3 users needs 24 + 6 + 3 * 6 = 48 bytes.
    const uint32_t spec_len = eht ? 5u + (trig == SG_TRIG_MUBAR ? 4u : trig == SG_TRIG_BSRP ? 0u : 1u) : 0u;
    uint32_t per_user = 5u + dep;
    uint32_t need = n + spec_len + per_user * nu + (trig == SG_TRIG_RANGING ? 1u : 0u);
    if (kind == 29 && sg->secure_sounding)
        need += 2;
    if (need > cap) {
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: trigger of %u users needs %u bytes, buffer %u", nu, need, cap);
        // The record was taken before the size was known, so it is given back here and sg->rec,
        // which would still name it, is cleared.
        wal_tx_selfgen_desc_free(pdev, rec, 0);
        sg->rec = nullptr;
        return 0;
    }
    // The Special User Info and the RU Allocations must be coded for the same bandwidth as UL BW,
    // so one value serves them, while the params below are indexed by the sequence's own
    // bandwidth.
    const uint32_t ubw = trig_bw(sg, trig);
    if (eht) {
        special_user_info(pdev, ubw, f + n);
        n += 5;
        if (trig == SG_TRIG_BASIC)
            f[n++] = 0x65;
        else if (trig == SG_TRIG_BFRP)
            f[n++] = 0xFF;
        else if (trig == SG_TRIG_MUBAR) {
            put32(f + n, 0x04);
            n += 4;
        }
    }
    if (trig == SG_TRIG_RANGING) {
        // The first byte after the Common Info holds the ranging subtype in its low bits and the
        // token, modulo 8, in bits 5 to 7.
        const uint32_t sub = kind == 28 ? 0u : kind == 33 ? 3u : (sg->secure_sounding ? 2u : 1u);
        f[n++] = (uint8_t)(sub | (sg->ranging_token & 7u) << 5);
    }
    uint32_t ss_total = 0;
    const wal_tx_selfgen_trig_params *pp = &rec->params[sg->bw < WAL_SELFGEN_BWS ? sg->bw : 0];
    (void)pp;
    for (uint32_t i = 0; i < nu; i++) {
        wal_tx_selfgen_user &u = sg->users[list[i]];
        const wal_tx_selfgen_resp *r = wal_tx_selfgen_lookup_ul_user_details(cmd, &u);
        if (r == nullptr)
            r = &u.resp[SG_RESP_BASIC];
        uint32_t ss = 0;
        if (trig == SG_TRIG_BFRP && u.snd_mode == 2) {
            ss = ss_total;
            ss_total += 1u + ((r->rate_code >> (eht ? 4 : 5)) & 7u);
        }
        // Kind 29 has its own layout without an RU. Bits 21 to 23 take the low three bits of
        // rng_byte3; bits 3 to 5 of the same byte have lengthened the LTF time in
        // wal_tx_selfgen_compute_lsig_length.
        if (kind == 29) {
            uint64_t v = (u.aid & 0xFFFu) | (uint64_t)(u.rng_byte3 & 7u) << 21 |
                         (uint64_t)((r->rate_code >> 5) & 7u) << 29 |
                         (uint64_t)wal_tx_selfgen_ul_target_rssi(r->target_rssi) << 32;
            put_bytes(f + n, v, 5);
            n += 5;
            if (sg->secure_sounding) {
                put16(f + n, u.sac);
                n += 2;
            }
        } else {
            user_info(pdev, ubw, u, r, eht, ss, f + n);
            n += 5;
        }
        if (trig == SG_TRIG_BASIC) {
            uint8_t b = (uint8_t)(g_wal_tx_selfgen_test.spacing & 3u);
            if (!sg->single_user_trig) {
                b |= 1u << 2;
                if (g_wal_tx_selfgen_test.preferred_ac && u.tid >= 25 && u.tid <= 28)
                    b |= (uint8_t)((g_wal_tx_selfgen_test.tid_ac[u.tid - 25] & 3u) << 6);
            }
            f[n++] = b;
        } else if (trig == SG_TRIG_BFRP) {
            f[n++] = 0xFF;
        } else if (trig == SG_TRIG_MUBAR) {
            // Four bytes of block ack request: the control word with the TID in its top four bits,
            // then the starting sequence number above four zero fragment bits, 0x123 giving
            // 0x1230. ssn_ptr points into f and is good as long as that buffer stands.
            f[n] = 0x04;
            f[n + 1] = (uint8_t)((u.tid & 0xFu) << 4);
            put16(f + n + 2, (uint32_t)(u.ssn & 0xFFFu) << 4);
            u.ssn_ptr = reinterpret_cast<uint16_t *>(f + n + 2);
            n += 4;
        }
        if (i < WAL_SELFGEN_REC_USERS && rec->user_buf[i] != nullptr)
            rec->user_buf[i][WAL_SELFGEN_USER_BUF_LEN - 1] = r->byte;
    }
    if (trig == SG_TRIG_BASIC) {
        rec->trig_word &= ~(7u << 4);
        if (sg->tx_mode == 9 || sg->tx_mode == 10)
            rec->trig_word |= 1u << 4;
        if (sg->opt2 & (1u << 28))
            rec->trig_word |= 1u << 22;
    } else if (trig == SG_TRIG_RANGING) {
        rec->trig_word &= ~(7u << 4);
    }
    wal_tx_selfgen_trig_params *p = &rec->params[sg->bw < WAL_SELFGEN_BWS ? sg->bw : 0];
    // In a single-user trigger for a user other than the first, the record's params are used as
    // they stand.
    if (!(sg->single_user_trig && sg->cur_user != 0))
        (void)wal_tx_selfgen_compute_lsig_length(pdev, sg, cmd, trig, p);
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const uint32_t rate = c->ops.rate_select != nullptr ? c->ops.rate_select(pdev, sg, kind) : 0u;
    put_bytes(f + 16, common_info(pdev, sg, cmd, trig, eht, p, rate), 8);
    // With exactly one user the frame goes to that station's address; with none or several it is
    // broadcast.
    addr(f + 4, nu <= 1 && nu > 0 ? sg->users[list[0]].addr : k_bcast);
    addr(f + 10, sg->vdev_addr);
    uint32_t dur = (uint32_t)p->dur_trig + p->dur_ack;
    if (trig == SG_TRIG_BSRP && g_wal_tx_selfgen_test.bsrp_dur != 0)
        dur = g_wal_tx_selfgen_test.bsrp_dur;
    // The top bit of the Duration field does not belong to a time value, so the sum is held to 15
    // bits.
    put16(f + 2, std::min(dur, 0x7FFFu));
    *fc = fc_of(f);
    // Submode 3 leaves the frame without padding and notes that in bit 19 of the record's trigger
    // word.
    if ((kind == 35 || kind == 36 || trig == SG_TRIG_BASIC) && SG_CMD_SUBMODE(cmd) == 3) {
        rec->trig_word |= 1u << 19;
        return n;
    }
    // Least padding in µs; the users' codes may ask for more. BFRP's 16 µs are 12 bytes at 6
    // Mbit/s.
    uint32_t pad = 0;
    if (trig == SG_TRIG_BSRP && (sg->opt2 & (1u << 21)) && sg->trig_index == 0)
        pad = sg->padding;
    else if (trig == SG_TRIG_BFRP)
        pad = 16;
    else if (kind == 29)
        pad = 512;
    return trigger_padding(sg, list, nu, rate, f, n, cap, pad);
}
