/*
 * The uplink power value, the pdevs' noise-floor words, and a peer's rate
 * parameters: the host's fixed rate, the fixed-rate lookup and adjustment
 * and the small per-peer rate answers.  See wal_rc_peer.h.
 */
#include "wal/wal_rc_peer.h"

#include <cmath>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_vdev.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

int16_t g_noise_floor[WAL_SOC_MAX_PDEVS];

// Bounds check shared by the getter and the setter. With a null pdev or a mac_id outside the array
// there is no slot, so a read gives 0 and a write is dropped without a trace.
int16_t *nf_slot(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_noise_floor[pdev->mac_id];
}

}  // namespace

int16_t wal_rc_pdev_noise_floor(const wal_pdev *pdev)
{
    const int16_t *nf = nf_slot(pdev);
    return nf != nullptr ? *nf : 0;
}

void wal_rc_pdev_noise_floor_set(const wal_pdev *pdev, int16_t nf)
{
    int16_t *s = nf_slot(pdev);
    if (s != nullptr)
        *s = nf;
}

// The sum is built in 32 bits and narrowed at the end. For example value 10, bw 2 (-6), offset 0,
// chainmask 0x3 with chains counted and a noise floor of -95 give 10 - 6 - 95 + 27 + 6 / 2 = -61.
int8_t wal_ul_power_calc(wal_pdev *pdev, int32_t value, uint32_t bw, int32_t offset, uint32_t chainmask,
                         uint32_t with_chains)
{
    static const int32_t k_bw_db[5] = {0, -3, -6, -9, -12};
    static const int32_t k_chain_gain[9] = {0, 0, 6, 10, 12, 14, 16, 17, 18};
    int32_t v = value + offset + (bw < 5 ? k_bw_db[bw] : 0) + wal_rc_pdev_noise_floor(pdev);
    if (with_chains != 0) {
        const uint32_t chains = (uint32_t)__builtin_popcount(chainmask);
        // Masks with more than eight bits set use the last table entry, which keeps the index
        // inside the table. Odd gains lose their half: seven chains add 17 / 2 = 8.
        v += 27 + k_chain_gain[chains < 9 ? chains : 8] / 2;
    } else {
        v -= 6;
    }
    // Keeps the low 8 bits, so a sum outside -128 to 127 wraps instead of saturating: 200 comes
    // out as -56.
    return (int8_t)(uint8_t)(uint32_t)v;
}

/* ---- the peer's rate parameters ------------------------------------------------------------ */

#define WAL_RC_PEER_LOG_MODULE 5u
#define WAL_RC_PEER_LOG_INFO 3u

namespace {

// Guard interval and LTF fields as one mask, so that both are replaced or copied together and a
// pair is not left half old.
constexpr uint32_t k_gi_ltf_bits = WAL_RC_FLAG_GI_MASK << WAL_RC_FLAG_GI_SHIFT | WAL_RC_FLAG_LTF_MASK
                                                                                     << WAL_RC_FLAG_LTF_SHIFT;
constexpr uint32_t k_bf_bit = 1u << 11;

// Neither gi nor ltf is masked here; a caller has to pass values that fit their fields, or they
// spill into neighbouring flags.
uint32_t with_gi_ltf(uint32_t flags, uint32_t gi, uint32_t ltf)
{
    return (flags & ~k_gi_ltf_bits) | gi << WAL_RC_FLAG_GI_SHIFT | ltf << WAL_RC_FLAG_LTF_SHIFT;
}

// Takes the NSS field, which is the stream count minus one, not the count itself.
uint32_t with_nss(uint32_t code, uint32_t nss)
{
    return (code & ~(WAL_RC_NSS_MASK << WAL_RC_NSS_SHIFT)) | (nss & WAL_RC_NSS_MASK) << WAL_RC_NSS_SHIFT;
}

bool legacy(uint32_t pre) { return pre == WAL_RATE_PREAMBLE_OFDM || pre == WAL_RATE_PREAMBLE_CCK; }

/* A host rate code has a row at bw: preamble 0 to 5, one or two streams
 * and an MCS the preamble has at that bandwidth. */
bool host_code_ok(uint32_t code, uint32_t bw)
{
    // The bandwidth and the code's fields are checked before rt_code_to_index is asked, so the
    // lookup sees values in range. Codes using more than 11 bits are refused here instead of being
    // cut to a valid-looking one.
    if (code > 0x7FFu || wal_rc_preamble(code) > WAL_RATE_PREAMBLE_EHT || wal_rc_nss(code) > 1 || bw >= BW_CNT)
        return false;
    return rt_code_to_index(code, bw) <= WAL_RATE_LAST_RIX;
}

}  // namespace

// Looks the node up by sw_peer_id at each call and keeps no pointer. The result can be null for a
// live peer too, so callers test it.
rc_node *wal_rc_peer_node(const wal_peer *peer)
{
    return peer != nullptr ? rc_node_of_peer_id(peer->sw_peer_id) : nullptr;
}

// The pointer leads into the node itself, so writing through it changes the live rate set;
// wal_rc_peer_clear_fixed_rate relies on that.
rc_rate_set *wal_rc_peer_get_ratemask(rc_node *node, uint32_t selector)
{
    if (node == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return &node->rate_set[selector == 2 ? 1 : selector == 3 ? 2 : 0];
}

// Copies the whole set over the old one, with no merging of fields. A null node is traced by the
// getter, while a null set is ignored silently.
void wal_rc_peer_set_ratemask(rc_node *node, const rc_rate_set *set, uint32_t selector)
{
    rc_rate_set *dst = wal_rc_peer_get_ratemask(node, selector);
    if (dst != nullptr && set != nullptr)
        *dst = *set;
}

// Touches one bit of rate_opt and leaves the fixed-rate bit alone. A peer without a queue-cache
// entry is ignored.
void wal_rc_peer_set_disable_aggressive_tx(uint32_t sw_peer_id, uint32_t value)
{
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q == nullptr)
        return;
    if (value != 0)
        q->rate_opt |= QPEER_RATE_OPT_NO_AGGRESSIVE;
    else
        q->rate_opt &= ~QPEER_RATE_OPT_NO_AGGRESSIVE;
}

uint32_t wal_rc_peer_set_fixed_rate(wal_peer *peer, uint32_t rate_code, uint32_t rc_flags)
{
    rc_node *node = wal_rc_peer_node(peer);
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    // Everything that can fail is tested before the first write, so a refused rate leaves the
    // earlier one fully in force.
    if (node == nullptr || q == nullptr || !host_code_ok(rate_code, wal_rc_flags_bw(rc_flags)))
        return WAL_RC_PEER_EINVAL;
    wal_rc_peer_set_disable_aggressive_tx(peer->sw_peer_id, 1);
    q->rate_opt |= QPEER_RATE_OPT_FIXED;
    rc_rate_set set;
    // Zeroing also clears tb_flags, so wal_rc_peer_fixed_rate_lookup drops the LDPC flag for
    // selector 3 until RC_RATE_SET_F_TB_LDPC is set again.
    memset(&set, 0, sizeof(set));
    // Row 0 is a real rate, so after the memset "no rate" has to be written explicitly into both
    // index fields.
    set.prot_rix = WAL_RATE_NONE;
    set.override_rix = WAL_RATE_NONE;
    set.num_entries = 1;
    set.num_rates = 1;
    set.rc_flags[0] = rc_flags;
    // The row depends on the bandwidth as well as the code, so the index is taken at the bandwidth
    // held in rc_flags, the same one host_code_ok checked.
    set.rix[0] = rt_code_to_index(rate_code, wal_rc_flags_bw(rc_flags));
    wal_rc_peer_set_ratemask(node, &set, 0);
    return WAL_RC_PEER_OK;
}

void wal_rc_peer_clear_fixed_rate(wal_peer *peer)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    rc_rate_set *set = wal_rc_peer_get_ratemask(wal_rc_peer_node(peer), 0);
    // Both the queue-cache entry and the rate set must exist before either is changed, so the
    // flags and the set do not drift apart.
    if (q == nullptr || set == nullptr)
        return;
    // Drops both bits that wal_rc_peer_set_fixed_rate raised. An aggressive-transmit block set
    // separately through its own setter is lifted here as well.
    q->rate_opt &= ~(QPEER_RATE_OPT_FIXED | QPEER_RATE_OPT_NO_AGGRESSIVE);
    memset(set, 0, sizeof(*set));
    set->prot_rix = WAL_RATE_NONE;
    set->override_rix = WAL_RATE_NONE;
}

// Stores a rate code, not a row: wal_rc_peer_get_forced_rix turns it into a row later, at the
// bandwidth then found in the first rate set. The code 255 leaves the stored one in place.
void wal_rc_peer_set_rate_code(wal_peer *peer, uint32_t code)
{
    rc_node *node = wal_rc_peer_node(peer);
    if (node == nullptr || code == 255)
        return;
    node->forced_rate_code = (uint16_t)code;
}

// Reads the first entry of the first rate set, where wal_rc_peer_set_fixed_rate puts the host's
// rate. With a null node the caller's flags stay unwritten.
uint16_t wal_rc_peer_get_set_rix(const rc_node *node, uint32_t *flags)
{
    if (node == nullptr) {
        cmnos_error_trace_record();
        return WAL_RATE_NONE;
    }
    if (flags != nullptr)
        *flags = node->rate_set[0].rc_flags[0];
    return node->rate_set[0].rix[0];
}

// Pairs the separately stored forced code with the flags of the first rate set, whose bandwidth
// picks the row. The flags are handed out even when that bandwidth is out of range and the result
// is WAL_RATE_NONE.
uint16_t wal_rc_peer_get_forced_rix(const rc_node *node, uint32_t *flags)
{
    if (node == nullptr) {
        cmnos_error_trace_record();
        return WAL_RATE_NONE;
    }
    const uint32_t f = node->rate_set[0].rc_flags[0];
    if (flags != nullptr)
        *flags = f;
    const uint32_t bw = wal_rc_flags_bw(f);
    return bw < BW_CNT ? rt_code_to_index(node->forced_rate_code, bw) : (uint16_t)WAL_RATE_NONE;
}

void wal_rc_copy_gi_ltf(uint32_t src, uint32_t *rc_flags)
{
    if (rc_flags != nullptr)
        *rc_flags = (*rc_flags & ~k_gi_ltf_bits) | (src & k_gi_ltf_bits);
}

void wal_rc_peer_set_bf_flag(wal_peer *peer, uint32_t *rc_flags, uint32_t rix)
{
    // The row index is used on the rate table right below, so an index past its end returns early
    // with the flags untouched.
    if (rc_flags == nullptr || rix >= RATE_TABLE_SIZE)
        return;
    const uint32_t code = wal_rate_table.rows[rix].rate_code;
    const uint32_t pre = wal_rc_preamble(code), nss = wal_rc_nss(code);
    const rc_node *node = wal_rc_peer_node(peer);
    const rc_vdev *rv = peer != nullptr ? rc_vdev_get(peer->vdev) : nullptr;
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    bool bf = false;
    // Beamforming is considered for VHT, HE and EHT rates, and it needs the node, the vdev's rate
    // state and the queue-cache entry together; if one is missing, bf stays false.
    if (node != nullptr && rv != nullptr && q != nullptr &&
        (pre == WAL_RATE_PREAMBLE_VHT || pre == WAL_RATE_PREAMBLE_HE || pre == WAL_RATE_PREAMBLE_EHT)) {
        const uint32_t bf_byte = rv->txbf_byte, cfg = rv->txbf[1];
        // nss is the field value, so the strict comparison asks for at least nss + 1 transmit
        // streams. A two-stream code (field 1) needs two of them and a bfee_nss field of 1 or
        // more.
        const bool streams_ok = wal_rc_tx_num_streams(peer->pdev) > nss && (node->bfee_nss & 7u) >= nss;
        const bool cap_known = (bf_byte & 0x80u) != 0 || ((bf_byte & 0x4u) && (q->feature_word & (1u << 25)));
        bf = streams_ok && cap_known && (cfg & 0xAu) == 0xAu && (bf_byte & 0x8Cu) == 0x8Cu;
    }
    if (bf) {
        *rc_flags &= ~k_bf_bit;
        return;
    }
    *rc_flags = (*rc_flags & ~WAL_RC_FLAG_STBC) | k_bf_bit;
}

// Turns a requested code into one the peer's chains, band and bandwidth allow, then makes the
// flags agree with it. The preamble, NSS and MCS must be settled before the row lookup, and the
// flag rules depend on all three. Bad arguments write nothing; a code without a row still returns
// the adjusted code, with the chainmask as the one flag change.
uint16_t wal_rc_peer_fixed_rate_adjust(wal_peer *peer, uint32_t bw, uint32_t *rate_code, uint32_t *rc_flags,
                                       const wal_rc_rate_req *req)
{
    if (peer == nullptr || rate_code == nullptr || rc_flags == nullptr || bw >= BW_CNT)
        return WAL_RATE_NONE;
    const uint32_t sel = req != nullptr ? req->selector : 0u;
    uint32_t code = *rate_code, flags = *rc_flags;
    // The mask is chosen from the code as it came in, and its chain count then limits the streams
    // below.
    const uint8_t mask = wal_pdev_get_tx_chainmask_for_nss(peer->pdev, code);
    flags = (flags & ~WAL_RC_FLAG_CHAINMASK_MASK) | mask;
    uint32_t nss = wal_rc_nss(code), mcs = wal_rc_mcs(code), pre = wal_rc_preamble(code);
    // Limits 160 MHz to two streams, NSS field 1.
    if (bw == WAL_RATE_BW_160 && nss > 1)
        nss = 1;
    const uint32_t chains = (uint32_t)__builtin_popcount(mask);
    // A mask of 0x3 has two chains and allows field 1, so a four-stream code (field 3) falls to
    // two streams. An empty mask is handled apart because 0 - 1 would wrap to a huge limit.
    const uint32_t max_field = chains != 0 ? chains - 1 : 0u;
    if (nss > max_field) {
        WLAN_LOG(WAL_RC_PEER_LOG_MODULE,
                 WAL_RC_PEER_LOG_INFO,
                 "FIXED_RATE_ADJUST: adjust nss from tx_chain_mask:0x%x old_nss:%d new_nss:%d \n",
                 mask,
                 nss,
                 max_field);
        nss = max_field;
    }
    // CCK does not exist in the 5 GHz band and above, so the preamble becomes OFDM while the MCS
    // number is carried over unchanged.
    if (pre == WAL_RATE_PREAMBLE_CCK && peer->pdev != nullptr && peer->pdev->cur_chan.mhz >= WAL_CHAN_5G_FIRST_MHZ)
        pre = WAL_RATE_PREAMBLE_OFDM;
    // Selectors other than 0 and 1 need an HE or EHT rate. This follows the CCK step, so on such a
    // request a CCK code on 5 GHz also ends as HE.
    if (sel != 0 && sel != 1 && pre != WAL_RATE_PREAMBLE_HE && pre != WAL_RATE_PREAMBLE_EHT)
        pre = WAL_RATE_PREAMBLE_HE;
    // The two EHT DCM rates exist with one stream. The duplicated one also needs at least 80 MHz,
    // so at 20 or 40 MHz it falls back to MCS 0.
    if (pre == WAL_RATE_PREAMBLE_EHT && mcs == WAL_RATE_EHT_MCS_DUP_DCM) {
        nss = 0;
        if (bw <= WAL_RATE_BW_40)
            mcs = 0;
    } else if (pre == WAL_RATE_PREAMBLE_EHT && mcs == WAL_RATE_EHT_MCS_DCM) {
        nss = 0;
    }
    code = wal_rc_make(pre, nss, mcs);
    *rate_code = code;
    const uint16_t rix = rt_code_to_index(code, bw);
    if (rix > WAL_RATE_LAST_RIX) {
        *rc_flags = flags;
        return rix;
    }
    const bool he_eht = pre == WAL_RATE_PREAMBLE_HE || pre == WAL_RATE_PREAMBLE_EHT;
    // LDPC is mandatory for wide HE and EHT, for more than four streams and for MCS 10 upwards. HE
    // MCS 5 at 80 MHz gets it under selector 0, but under selector 3 the bandwidth alone does not
    // force it.
    if ((he_eht && bw != WAL_RATE_BW_20 && sel != 3) || nss > 3 || mcs > 9)
        flags |= WAL_RC_FLAG_LDPC;
    // VHT combinations that get LDPC despite a low stream count: MCS 9 at 20 MHz with one, two or
    // four streams, and MCS 6 at 80 MHz with three. MCS 9 at 20 MHz with three streams (field 2)
    // keeps its flags.
    if (pre == WAL_RATE_PREAMBLE_VHT && !(flags & WAL_RC_FLAG_LDPC) &&
        ((mcs == 9 && bw == WAL_RATE_BW_20 && !(nss == 2 || nss > 3)) ||
         (mcs == 6 && bw == WAL_RATE_BW_80 && nss == 2)))
        flags |= WAL_RC_FLAG_LDPC;
    if (legacy(pre) || nss > 0 || pre == WAL_RATE_PREAMBLE_HE)
        flags &= ~WAL_RC_FLAG_STBC;
    // DCM and the extended-range format belong to HE, and extended range is limited to 20 MHz, so
    // stale bits from the request are removed.
    if (pre != WAL_RATE_PREAMBLE_HE)
        flags &= ~(WAL_RC_FLAG_DCM | WAL_RC_FLAG_HE_ER_SU);
    else if (bw != WAL_RATE_BW_20)
        flags &= ~WAL_RC_FLAG_HE_ER_SU;
    // Leaves DCM possible on MCS 0, 1, 3 and 4, the HE rates that define it.
    if (mcs > 4 || mcs == 2)
        flags &= ~WAL_RC_FLAG_DCM;
    // Works on the local copy of the flags, and needs the final row because it reads the preamble
    // and streams from the table.
    wal_rc_peer_set_bf_flag(peer, &flags, rix);
    // HE and EHT have no 0.4 us guard interval, so a request carrying it is moved to a pair they
    // support: 3.2 us with LTF 3 for HE, 0.8 us with LTF 2 for EHT. VHT keeps it up to four
    // streams, and beyond that when short_gi_override is set.
    const uint32_t gi = wal_rc_flags_gi(flags);
    if (legacy(pre))
        flags &= ~(WAL_RC_FLAG_LDPC | k_gi_ltf_bits);
    else if (pre == WAL_RATE_PREAMBLE_HE && gi == WAL_RATE_GI_0_4)
        flags = with_gi_ltf(flags, WAL_RATE_GI_3_2, 3);
    else if (pre == WAL_RATE_PREAMBLE_EHT && gi == WAL_RATE_GI_0_4)
        flags = with_gi_ltf(flags, WAL_RATE_GI_0_8, 2);
    else if (pre == WAL_RATE_PREAMBLE_VHT && nss > 3 && gi == WAL_RATE_GI_0_4 && g_wal_rc_cfg.short_gi_override == 0)
        flags = with_gi_ltf(flags, WAL_RATE_GI_0_8, wal_rc_flags_ltf(flags));
    // Must come after the guard-interval rewrite, since that can produce a pair refused here: EHT
    // asked for with 0.4 us becomes 0.8 us with LTF 2, which is not on this list, and ends as 3.2
    // us with LTF 3.
    if (sel == 3) {
        const uint32_t g = wal_rc_flags_gi(flags), l = wal_rc_flags_ltf(flags);
        const bool ok = (g == WAL_RATE_GI_1_6 && (l == 1 || l == 2)) || (g == WAL_RATE_GI_3_2 && l == 3) ||
                        ((g == WAL_RATE_GI_1_6 || g == WAL_RATE_GI_3_2) && l == 0);
        if (!ok)
            flags = with_gi_ltf(flags, WAL_RATE_GI_3_2, 3);
    }
    *rc_flags = flags;
    return rix;
}

// Picks a code and flags by source, from the vdev for the two data sources and from the peer's
// node otherwise, clamps the streams and passes the pair through wal_rc_peer_fixed_rate_adjust.
// The outputs are written at the end, so an early return leaves the caller's values as they were.
void wal_rc_peer_fixed_rate_lookup(wal_peer *peer, uint32_t bw, uint32_t *rate_code, uint32_t *rc_flags,
                                   const wal_rc_rate_req *req, uint32_t source)
{
    if (peer == nullptr || rate_code == nullptr || rc_flags == nullptr || bw >= BW_CNT)
        return;
    const wal_vdev_rate *vr = wal_vdev_rate_get(peer->vdev);
    rc_node *node = wal_rc_peer_node(peer);
    if (vr == nullptr || node == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t sel = req != nullptr ? req->selector : 0u;
    uint32_t code = 0, flags = 0, limit = WAL_RC_NSS_MASK;
    // A cur_nss of 0 means no known limit and counts as eight streams, which also keeps streams -
    // 1 from wrapping.
    const uint32_t streams = node->cur_nss != 0 ? node->cur_nss : 8u;
    if (source == WAL_RC_SRC_DATA || source == WAL_RC_SRC_UL_DATA) {
        const uint32_t peer_nss = source == WAL_RC_SRC_DATA ? node->peer_params.peer_nss : node->peer_params.ul_nss;
        const uint32_t field = peer_nss != 0 ? peer_nss - 1 : WAL_RC_NSS_MASK;
        // The smaller of what the peer takes and what the node currently runs, as a field value. A
        // peer_nss of 2 with a cur_nss of 1 compares 1 with 0 and limits the code to one stream.
        limit = field < streams - 1 ? field : streams - 1;
        code = source == WAL_RC_SRC_DATA ? vr->data_rc : vr->ul_data_rc;
        flags = source == WAL_RC_SRC_DATA ? vr->rate_flags : vr->he_gi_ltf;
    } else {
        // A request marked to keep the fixed rate uses the separately forced code; others use the
        // row of the first rate set. Both fill flags from that set.
        const uint32_t rix = req != nullptr && (req->frame_flags & WAL_RC_REQ_FRAME_KEEP_FIXED)
                                 ? wal_rc_peer_get_forced_rix(node, &flags)
                                 : wal_rc_peer_get_set_rix(node, &flags);
        A_ASSERT(rix < RATE_TABLE_SIZE);
        code = wal_rate_table.rows[rix].rate_code;
        // Guard interval and LTF follow the vdev's setting, while bandwidth, coding and the
        // remaining flags stay as the peer's set has them.
        wal_rc_copy_gi_ltf(vr->rate_flags, &flags);
    }
    if (source != WAL_RC_SRC_PEER) {
        // In FTM mode the requested stream count is kept. For sources other than the two data ones
        // limit is still the field's maximum, so the clamp does not bite there.
        if (platform_get_fw_mode() != PLAT_FW_MODE_FTM && wal_rc_nss(code) > limit)
            code = with_nss(code, limit);
        if (sel == 3 && !(node->rate_set[0].tb_flags & RC_RATE_SET_F_TB_LDPC))
            flags &= ~WAL_RC_FLAG_LDPC;
    }
    wal_rc_peer_fixed_rate_adjust(peer, bw, &code, &flags, req);
    // Has to follow the adjustment, which can add LDPC again for selector 3, for instance for an
    // MCS above 9.
    if (g_wal_rc_cfg.ldpc_off != 0 && sel == 3)
        flags &= ~WAL_RC_FLAG_LDPC;
    *rate_code = code;
    *rc_flags = flags;
}

// The order of preference depends on notify. With it, the peer's own code wins over the vdev's
// notified code; without it, the vdev's non-data code wins and the peer's own fills in when that
// is 255.
uint32_t wal_rc_peer_get_non_data_code(wal_peer *peer, wal_vdev *vdev, uint32_t notify)
{
    const wal_vdev_rate *vr = wal_vdev_rate_get(vdev);
    const rc_node *node = wal_rc_peer_node(peer);
    const uint32_t own = node != nullptr ? node->nondata_rc : (uint32_t)RC_RATE_CODE_NONE;
    // Two values mean "not set" here, RC_RATE_CODE_NONE and 255, and both have to be ruled out
    // before the peer's code is used.
    const bool has_own = own != RC_RATE_CODE_NONE && own != 255;
    if (vr == nullptr)
        return has_own ? own : 255u;
    if (notify != 0)
        return has_own ? own : vr->notified_rc;
    if (vr->non_data_rc != 255)
        return vr->non_data_rc;
    return has_own ? own : vr->non_data_rc;
}

// Splits the frame-control byte into type (bits 2-3) and subtype (bits 4-7). 0x84 gives type 1,
// subtype 8, a block ack request, with 4 tries; 0x50 gives type 0, subtype 5, a probe response,
// whose count is a pdev parameter with 3 standing in for 0.
uint32_t wal_rc_non_data_tries(wal_pdev *pdev, uint32_t fc)
{
    const uint32_t type = (fc >> 2) & 3u, subtype = (fc >> 4) & 0xFu;
    if (type == 1 && subtype == 8)
        return 4;
    if (type == 0 && subtype == 5) {
        const uint32_t t = wal_pdev_get_param_by_id(pdev, 149);
        return t != 0 ? t : 3u;
    }
    return WAL_RC_NON_DATA_TRIES_DEFAULT;
}

uint16_t wal_rc_next_lower_rix(uint32_t rix, wal_peer *peer)
{
    static const uint8_t k_cck_down[4] = {0, 1, 2, 3};
    // Legacy rows listed from fastest to slowest, because their row numbers do not follow rate
    // order. From row 9 the next candidate is 5, then 10 if the pdev does not allow 5.
    static const uint8_t k_ofdm_down[8] = {8, 4, 9, 5, 10, 6, 11, 7};
    const wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    if (rix >= RATE_TABLE_SIZE)
        return WAL_RATE_NONE;
    if (rix > 11) {
        const wal_rate_row &row = wal_rate_table.rows[rix];
        for (uint32_t r = rix - 1; r > 11; r--) {
            const wal_rate_row &lower = wal_rate_table.rows[r];
            // Stepping down stays within one table class and stream count. The first row outside
            // that group ends the search, so a rate with no valid row below it in its group gives
            // WAL_RATE_NONE.
            if (lower.table_class != row.table_class || wal_rc_nss(lower.rate_code) != wal_rc_nss(row.rate_code))
                break;
            if (wal_rc_pdev_rix_valid(pdev, r) != 0)
                return (uint16_t)r;
        }
        return WAL_RATE_NONE;
    }
    const uint8_t *list = rix < 4 ? k_cck_down : k_ofdm_down;
    const uint32_t n = rix < 4 ? 4u : 8u;
    uint32_t pos = 0;
    // Rows 0 to 3 are in the first list and 4 to 11 in the second, so the position is found. The
    // search then starts one past it, and the last entry of a list has nothing lower.
    while (pos < n && list[pos] != rix)
        pos++;
    for (uint32_t i = pos + 1; i < n; i++)
        if (wal_rc_pdev_rix_valid(pdev, list[i]) != 0)
            return list[i];
    return WAL_RATE_NONE;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives -1, which a caller cannot
// tell from a real -1.
int32_t wal_float_round(float v)
{
    if (std::isnan(v))
        return -1;
    // The limits are tested before the conversion because a value outside int32_t cannot be
    // converted meaningfully. As a float, 2147483647 is rounded up to 2^31, so >= catches the
    // first value that does not fit.
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)std::lround(v);
}

uint32_t wal_rc_peer_get_aggr_limit(const wal_tid *tidq)
{
    const qcache_peer *q = tidq != nullptr ? tidq->owner : nullptr;
    wal_peer *peer = q != nullptr ? q->peer : nullptr;
    const wal_vdev_rate *vr = peer != nullptr ? wal_vdev_rate_get(peer->vdev) : nullptr;
    // A missing link anywhere from queue to peer to vdev rate state ends in the limit 1, meaning
    // no aggregation.
    if (vr == nullptr)
        return 1;
    uint32_t limit = 1;
    const uint32_t tid = WAL_TID_NO(tidq);
    const bool assoc = ((q->type_flags >> QPEER_T_ASSOC_SHIFT) & 3u) != 0;
    if (((wal_pdev_get_aggr_tid_bitmap(peer->pdev) >> tid) & 1u) && assoc) {
        uint32_t cls = (tidq->type_word >> 22) & 0xFu;
        if (cls > 3)
            cls = 0;
        limit = vr->aggr_limit[cls];
        const rc_node *node = wal_rc_peer_node(peer);
        const uint32_t own = node != nullptr ? node->aggr_limit & 0x3Fu : 0u;
        // The peer's own limit can lower the vdev's but not raise it: with 32 from the vdev, an
        // own limit of 16 gives 16 and one of 40 leaves 32.
        if (g_wal_rc_cfg.aggr_limit_flag != 0 && own != 0 && own < limit)
            limit = own;
    }
    if (vr->aggr_cap != 0 && limit > 1 && !(q->qpeer_flags & (1u << 3)) && vr->bw != WAL_RATE_BW_160)
        limit = 3 < limit ? 3 : limit;
    return limit;
}

// Every index is checked before its counter is touched, so a malformed rate code is dropped
// instead of written out of bounds. The later preambles share one array without direction or bank,
// so transmit and receive add up there.
void wal_rc_peer_rate_stat_inc(wal_rc_rate_hist *ctx, const wal_rc_rate_rec *rec, uint32_t direction)
{
    if (ctx == nullptr || rec == nullptr || (ctx->flags & WAL_RC_HIST_F_DISABLED) || direction > 1)
        return;
    const uint32_t pre = wal_rc_preamble(rec->rate_code), mcs = wal_rc_mcs(rec->rate_code);
    const uint32_t nss = wal_rc_nss(rec->rate_code), bank = rec->flags & 1u;
    if (pre == WAL_RATE_PREAMBLE_OFDM || pre == WAL_RATE_PREAMBLE_CCK) {
        if (mcs < WAL_RC_HIST_LEGACY_MCS)
            ctx->legacy[direction][bank][mcs]++;
        return;
    }
    if (pre == WAL_RATE_PREAMBLE_HT) {
        if (mcs < WAL_RC_HIST_HT_MCS)
            ctx->ht[direction][bank][mcs]++;
        return;
    }
    if (pre > WAL_RATE_PREAMBLE_EHT || nss > 1 || rec->bw >= BW_CNT || mcs > 15)
        return;
    ctx->rate[nss][rec->bw][mcs]++;
}

/* ---- the non-data rate ------------------------------------------------------------------- */

namespace {

uint32_t *g_nd_hist; /* 3200 bytes from arena 3, taken once */

constexpr uint32_t k_er_code = 0x400u; /* HE MCS 0, one stream */
constexpr uint32_t k_gi_3_2_4x = 0x198000u;

/* The peer's widest bandwidth by its capability bits 27, 26, 25. */
uint32_t er_peer_widest(const qcache_peer *q)
{
    // Tested from the widest bit down, since a peer may have several set. A missing queue-cache
    // entry reads as no capability and gives 20 MHz.
    const uint32_t c = q != nullptr ? q->feature_word : 0u;
    return (c & (1u << 27)) ? 3u : (c & (1u << 26)) ? 2u : (c & (1u << 25)) ? 1u : 0u;
}

void nd_mark(rate_sched *rs, uint32_t bw, uint32_t rix, uint32_t flags, uint8_t power)
{
    constexpr uint32_t k_bw = WAL_RC_FLAG_BW_MASK << WAL_RC_FLAG_BW_SHIFT;
    rs->rix[bw] = (uint16_t)rix;
    rs->rc_flags[bw] = (flags & ~k_bw) | bw << WAL_RC_FLAG_BW_SHIFT;
    rs->power[bw] = power;
    // With no bandwidth marked yet, widest_bw may hold an old value, so the first mark overwrites
    // it whatever it was. The test therefore has to run before bw_mask is updated below.
    if ((rs->bw_mask & 0x1Fu) == 0 || bw > rs->widest_bw)
        rs->widest_bw = bw;
    rs->bw_mask = (uint16_t)(rs->bw_mask | 1u << bw);
}

}  // namespace

const uint32_t *wal_rc_nd_rate_hist(void) { return g_nd_hist; }

// Settles the code first, then the bandwidth range, then the flags, and last marks one row per
// usable bandwidth. Marks are added to the bw_mask already in rs, so the caller supplies it
// cleared if old marks must not remain.
const wal_rate_tbl *wal_rc_peer_non_data_rc_param_setup(wal_peer *peer, wal_vdev *vdev, rate_sched *rs,
                                                        const wal_rate_tbl **table, wal_rc_nd_frame *frame,
                                                        uint32_t notify)
{
    const wal_vdev_rate *vr = wal_vdev_rate_get(vdev);
    if (vr == nullptr || rs == nullptr || frame == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    wal_pdev *pdev = vdev->pdev;
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const rc_node *node = wal_rc_peer_node(peer);
    const bool er_frame = (frame->flags & WAL_RC_ND_F_ER) != 0;
    bool qualified = false;
    uint32_t code;
    if (er_frame) {
        code = k_er_code;
    } else if (peer == nullptr) {
        code = vr->non_data_rc;
    } else {
        WLAN_LOG(WAL_RC_PEER_LOG_MODULE,
                 WAL_RC_PEER_LOG_INFO,
                 "wal_rc_peer_non_data_rc_param_setup: rc_flags=0x%x, notify=%x, phy_mode=0x%x",
                 vr->rate_flags,
                 notify,
                 pdev != nullptr ? pdev->cur_chan.phy_mode : 0u);
        code = wal_rc_peer_get_non_data_code(peer, vdev, notify);
        // The switch to the extended-range code needs an HE peer, an HE code, no opt-out on the
        // node and both global switches on. A peer without a node counts as not opted out.
        qualified = q != nullptr && (q->type_flags & QPEER_T_HE) && wal_rc_preamble(code) == WAL_RATE_PREAMBLE_HE &&
                    (node == nullptr || node->er_opt_out == 0) && g_wal_rc_cfg.er_switch[0] != 0 &&
                    g_wal_rc_cfg.er_switch[1] != 0;
        if (qualified)
            code = k_er_code;
    }
    uint32_t extra = 0;
    if (vr->flags2 & (1u << 18)) {
        extra = k_gi_3_2_4x;
        code = k_er_code;
    }
    const uint32_t er_mode = pdev != nullptr ? g_wal_rc_cfg.er_mode[pdev->mac_id & 3u] : 0u;
    // A pdev mode of 1 to 3 at 20 MHz overrides the choices above: code and extra are both
    // replaced, so what bit 18 of flags2 set is discarded.
    if (er_mode >= 1 && er_mode <= 3 && vr->non_data_bw == WAL_RATE_BW_20) {
        static const uint32_t k_er_flags[4] = {0, 0x198000u, 0x1D8000u, 0x1F8000u};
        code = k_er_code;
        extra = k_er_flags[er_mode];
    } else {
        if ((vr->flags2 & (1u << 18)) || qualified)
            extra |= WAL_RC_FLAG_HE_ER_SU;
        // q is safe to read because qualified is tested first and implies that it is not null.
        if (g_wal_rc_cfg.er_switch[1] != 0 && qualified && (q->feature_word & (1u << 19)))
            extra |= WAL_RC_FLAG_DCM;
    }
    uint32_t lo = vr->non_data_bw, hi = vr->non_data_bw;
    const uint32_t mhz = pdev != nullptr ? pdev->cur_chan.mhz : 0u;
    // An OFDM frame in the 6 GHz band is duplicated over the vdev's whole width: a vdev at 80 MHz
    // (bw 2) gives the range 0 to 2, whatever its non-data bandwidth is.
    if (mhz >= 5925 && mhz <= 7125 && g_wal_rc_cfg.dup_6g != 0 && wal_rc_preamble(code) == WAL_RATE_PREAMBLE_OFDM) {
        lo = 0;
        hi = vr->bw;
    } else if (er_frame && peer != nullptr) {
        hi = er_peer_widest(q);
    }
    // Comes before the first write to rs, and bounds the loop that indexes the per-bandwidth
    // arrays.
    if (hi >= BW_CNT) {
        cmnos_error_trace_record();
        return nullptr;
    }
    if (g_wal_rc_cfg.cck_override_rc != 0 && wal_rc_preamble(code) == WAL_RATE_PREAMBLE_CCK)
        code = g_wal_rc_cfg.cck_override_rc;
    // Taken after the last change to code, because the chainmask depends on its stream count.
    uint32_t flags = wal_pdev_get_tx_chainmask_for_nss(pdev, code) | extra;
    if (wal_rc_preamble(code) == WAL_RATE_PREAMBLE_EHT)
        flags |= WAL_RC_FLAG_LDPC;
    uint8_t forced = 0;
    if (wal_pdev_get_nd_chain_override(pdev, &forced) != 0)
        flags |= forced;
    rs->num_series = 1;
    rs->tries[0] = (uint8_t)wal_rc_non_data_tries(pdev, frame->fc);
    uint32_t last = BW_CNT;
    for (uint32_t bw = lo; bw <= hi; bw++) {
        // Bandwidths the frame may not use, or at which the code has no row, are passed over. last
        // ends as the widest one marked and stays BW_CNT if there was none, which also keeps the
        // histogram from counting.
        if (!(frame->bw_mask & (1u << bw)))
            continue;
        const uint16_t rix = rt_code_to_index(code, bw);
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        nd_mark(rs, bw, rix, flags, vr->tx_power);
        last = bw;
    }
    wal_rc_series_from_bw(rs);
    // The mask leaves the low two bits out of the comparison, so 0x104 to 0x107 match while 0x100
    // to 0x103 do not.
    rs->cck_short = (code & 0x71Cu) == 0x104u ? 1u : 0u;
    const uint32_t pre = wal_rc_preamble(code);
    if (pre == WAL_RATE_PREAMBLE_OFDM || pre == WAL_RATE_PREAMBLE_CCK)
        frame->flags &= ~WAL_RC_ND_F_LEGACY;
    rs->override_rix = WAL_RATE_NONE;
    rs->rate_table = &wal_rate_table;
    if (table != nullptr)
        *table = &wal_rate_table;
    if (g_wal_rc_cfg.nd_rate_hist != 0 && last < BW_CNT) {
        // The counters are allocated when the first frame is to be counted. If that fails the
        // frame goes out uncounted, and the next one tries again.
        if (g_nd_hist == nullptr)
            g_nd_hist = static_cast<uint32_t *>(cmnos_allocram(3, WAL_RC_ND_HIST_WORDS * 4u, 0));
        const uint32_t idx = ((code >> 4) & 3u) + 32u * last + (code & 0xFu);
        if (g_nd_hist != nullptr && idx < WAL_RC_ND_HIST_WORDS)
            g_nd_hist[idx]++;
    }
    return &wal_rate_table;
}

// The result is the aggregation limit held to 1 to 63: 0 becomes 1 and 64 becomes 63.
uint32_t wal_rc_peer_max_ampdu_bytes(const wal_tid *tidq)
{
    const uint32_t n = wal_rc_peer_get_aggr_limit(tidq);
    return n == 0 ? 1u : n > 63 ? 63u : n;
}
