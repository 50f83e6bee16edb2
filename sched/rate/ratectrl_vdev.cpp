/*
 * Rate control's per-vdev record: creation and defaults, non-data rates,
 * RTS/CTS rates and the vdev rate setters (see ratectrl_vdev.h).
 *
 * Records come from the 400-byte pool of rate control's memory descriptor;
 * the vdev's record is found by its vdev id (0-127, unique in the soc) in
 * rate control's own table, which the vdev manager's create and delete
 * fill and clear on "WLAN BE".
 */
#include "sched/ratectrl_vdev.h"

#include <cstring>

#include "phy/phyrf_bdf.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

// Holds the rate settings of each vdev and derives from them the rates for non-data frames and
// RTS. rc_vdev_create enters the record in the table, fills in the defaults and lays the board
// values over them. The default RTS rate comes from rc_get_nondata_rc, which finds the record
// through that same table, so the entry must exist first. Afterwards rc_rts_count collects RTS
// results and rc_rts_rate_choose uses them to switch between the default and the alternative rate.
// The setters change the valid masks from which later non-data rates are picked.
#define RC_LOG_MODULE 9u
#define RC_LOG_INFO 3u
#define RC_LOG_ERR 1u

#define RC_VDEV_SLOTS 128u
#define RC_CHAN_5G_MHZ 3000u
#define RC_CCK_BITS 0xFu
#define RC_RTS_ALT_CCK_CODE 0x100u  /* CCK 11 Mbit/s */
#define RC_RTS_ALT_OFDM_CODE 0x001u /* OFDM 24 Mbit/s */
#define RC_NONDATA_CCK_1M 0x103u
#define RC_NONDATA_OFDM_6M 0x003u
#define RC_BAND_F_CCK 0x80u
#define RC_VDEV_FLAG_VARIANT0 (1u << 3)
#define RC_VDEV_FLAG_NO_ALT_RTS (1u << 11)
#define RC_RTS_WINDOW 16u

/* The 6 GHz non-data override (0xFF none) and the preferred non-data
 * rates (a legacy mask, 0 none): global settings of the rate tables. */
static uint32_t g_rc_nondata_6g_override = RC_NONDATA_NONE;
static uint32_t g_rc_nondata_pref_mask;

static rc_vdev *g_rc_vdev_of[RC_VDEV_SLOTS];

static uint32_t kbps_of(uint32_t rix) { return rix < RATE_TABLE_SIZE ? wal_rate_table.rows[rix].kbps[0] : 0u; }

// The legacy rows start with the four CCK rates, rix 0 to 3 (RC_CCK_BITS), followed by the eight
// OFDM rates.
static bool is_ofdm_legacy(int32_t rix) { return rix >= 4 && rix <= 11; }

rc_vdev *rc_vdev_get(const wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= RC_VDEV_SLOTS)
        return nullptr;
    rc_vdev *r = g_rc_vdev_of[vdev->vdev_id];
    // The slot is found by id alone, so the stored pointer is compared as well: a different vdev
    // object with the same id gets no record.
    return r != nullptr && r->vdev == vdev ? r : nullptr;
}

void rc_vdev_create(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= RC_VDEV_SLOTS || rc_vdev_get(vdev) != nullptr)
        return;
    const rc_mem_desc *d = rc_mem_desc_get();
    rc_vdev *r = d != nullptr && d->vdev_pool != nullptr ? static_cast<rc_vdev *>(_pool_alloc(d->vdev_pool)) : nullptr;
    if (r == nullptr) {
        /* The vdev runs without a record: non-data rate 0xFF. */
        g_rc_vdev_of[vdev->vdev_id] = nullptr;
        cmnos_error_trace_record();
        return;
    }
    // Fields that rc_vdev_defaults does not set, such as the board non-data bytes and the class
    // power limits, rely on this clearing when no board block is found.
    memset(r, 0, sizeof(*r));
    r->vdev = vdev;
    // The owner and the table slot must be set before the defaults run. They reach
    // rc_get_nondata_rc and rc_vdev_update_chainmask, which both look the record up; without the
    // entry no RTS rate would be found.
    g_rc_vdev_of[vdev->vdev_id] = r;
    rc_vdev_defaults(vdev, r);
    rc_vdev_board_apply(vdev, r);
}

// Drops the table entries only; no record goes back to the pool here.
void rc_vdev_records_forget(void) { memset(g_rc_vdev_of, 0, sizeof(g_rc_vdev_of)); }

void rc_vdev_free(wal_vdev *vdev)
{
    rc_vdev *r = rc_vdev_get(vdev);
    if (r == nullptr)
        return;
    // The slot is emptied before the record is released, so that a lookup cannot return memory
    // already back in the pool.
    g_rc_vdev_of[vdev->vdev_id] = nullptr;
    const rc_mem_desc *d = rc_mem_desc_get();
    if (d != nullptr && d->vdev_pool != nullptr)
        pool_mgr_free_to_pool(d->vdev_pool, r);
}

void rc_vdev_defaults(wal_vdev *vdev, rc_vdev *r)
{
    r->table = &wal_rate_table;
    // Pair 0 holds the legacy rates and the others start with every bit set, because the HT, VHT
    // and HE setters only take bits away.
    for (uint32_t i = 0; i < RC_VDEV_PAIRS; i++) {
        r->valid_mask[i][0] = i == 0 ? RC_LEGACY_ALL : ~0ull;
        r->valid_mask[i][1] = 0;
    }
    r->legacy_override[0] = r->legacy_override[1] = 0;
    r->nondata_rc[0] = r->nondata_rc[1] = (uint16_t)RC_RATE_CODE_NONE;
    r->txbf[0] = 255;
    r->txbf[1] = 0;
    r->txbf[2] = 4095;
    r->txbf[3] = 0;
    r->txbf_byte = g_ratectrl_cfg.txbf_nss_limit;
    r->chain_mode = 0;
    if (vdev != nullptr) {
        r->chain[0] = vdev->chain_bytes[0];
        r->chain[1] = vdev->chain_bytes[1];
    }
    r->max_nss = 2;
    r->mode_nss = 2;
    r->mu_setting = RC_VDEV_MU_RATES;
    r->rts_def_rix = r->rts_alt_rix = r->rts_cur_rix = RC_RTS_NONE;
    r->gtxPERThreshold = g_ratectrl_cfg.gtx_per_thr;
    r->gtxPERMargin = g_ratectrl_cfg.gtx_per_margin;
    r->gtxTPCstep = g_ratectrl_cfg.gtx_tpc_step;
    r->gtxTPCMin = g_ratectrl_cfg.gtx_tpc_min;
    r->gtxTPCMinCck = g_ratectrl_cfg.gtx_tpc_min_cck;
    r->gtxBWMask = g_ratectrl_cfg.gtx_bw_mask;
    r->userGtxMask = g_ratectrl_cfg.user_gtx_mask;
    r->nondata_mask[0] = RC_LEGACY_ALL;
    r->nondata_mask[1] = 0;
    r->fixed_rate = 0xFFFFFFFFu;
    r->data_rate_code = RC_RATE_CODE_NONE;
    // This comes last because the RTS rate is picked from valid_mask[0], which has to be filled by
    // then. With a null vdev the record keeps RC_RTS_NONE.
    if (vdev != nullptr) {
        _RATE_SetRtsCtsRate(vdev, r, RC_NONDATA_NONE);
        rc_vdev_update_chainmask(vdev);
    }
}

static uint32_t get32(const uint8_t *p)
{
    // Reads the low byte first whatever the byte order of the CPU, and at any alignment: bytes 78
    // 56 34 12 give 0x12345678.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void rc_vdev_board_apply(wal_vdev *vdev, rc_vdev *r)
{
    uint8_t blk[PHYRF_BDF_RATE_LIMIT_BYTES];
    const uint32_t mac = vdev != nullptr && vdev->pdev != nullptr ? vdev->pdev->mac_id : 0u;
    if (phyrf_bdf_rate_limit_query(mac, blk) == 0)
        return; /* no valid block: the global defaults stand */
    memcpy(r->board_nondata, &blk[1], 3);
    r->gtxPERThreshold = blk[12];
    r->gtxPERMargin = blk[13];
    r->gtxTPCstep = blk[14];
    // The byte is signed: 0xF6 means -10.
    r->gtxTPCMin = (int8_t)blk[15];
    r->gtxTPCMinCck = blk[16];
    r->gtxBWMask = blk[17];
    r->userGtxMask = get32(&blk[20]);
    /* Chain modes up to 20 take the class-set value first. */
    const bool low_mode = r->chain_mode <= 20;
    r->class_max_tpc[0] = low_mode ? blk[24] : blk[25];
    r->class_max_tpc[1] = low_mode ? blk[25] : blk[24];
    memcpy(&r->class_max_tpc[2], &blk[26], 4);
    const uint32_t m0 = get32(&blk[32]), m1 = get32(&blk[36]);
    // A zero word leaves the default mask in place and does not clear it.
    if (m0 != 0)
        r->nondata_mask[0] = m0;
    if (m1 != 0)
        r->nondata_mask[1] = m1;
}

/* ---- non-data rates -------------------------------------------------------------------- */

static uint32_t vdev_chan_mhz(const wal_vdev *vdev) { return vdev->pdev != nullptr ? vdev->pdev->cur_chan.mhz : 0u; }

static rc_node *own_node(const wal_vdev *vdev)
{
    const wal_peer *p = vdev->bss_peer != nullptr ? vdev->bss_peer : vdev->own_peer[0];
    return p != nullptr ? rc_node_of_peer_id(p->sw_peer_id) : nullptr;
}

// Answers the slowest legacy rate allowed by the vdev and, where possible, by the peer. There are
// two different failure values: RC_NONDATA_NONE when the vdev has no record and RC_RATE_CODE_NONE
// when the mask leaves no rate, so callers must test for both.
uint32_t rc_get_nondata_rc(const wal_vdev *vdev, const rc_node *node, uint32_t variant)
{
    const rc_vdev *r = rc_vdev_get(vdev);
    if (r == nullptr)
        return RC_NONDATA_NONE;
    const uint32_t mhz = vdev_chan_mhz(vdev);
    // In the 6 GHz range the override is returned without a look at the vdev's or peer's masks,
    // but only if it is an OFDM or HE rate; with another preamble the normal choice goes on.
    if (mhz >= 5925 && mhz <= 7125 && g_rc_nondata_6g_override != RC_NONDATA_NONE) {
        const uint32_t pre = wal_rc_preamble(g_rc_nondata_6g_override);
        if (pre == WAL_RATE_PREAMBLE_OFDM || pre == WAL_RATE_PREAMBLE_HE)
            return g_rc_nondata_6g_override;
    }
    uint32_t mask = (uint32_t)r->valid_mask[0][0] & RC_LEGACY_ALL;
    const bool disable_cck = variant == 1 || mhz >= RC_CHAN_5G_MHZ;
    if (disable_cck)
        mask &= ~RC_CCK_BITS;
    if (node != nullptr && !is_rc_peer_mem_optimized(nullptr, node)) {
        // The peer's set narrows the choice only if something is left. With no rate in common the
        // vdev's mask stands, so a rate is still found.
        const uint32_t both = mask & node->peer_params.legacy_rate_set;
        if (both != 0)
            mask = both;
    }
    uint32_t code = RC_RATE_CODE_NONE;
    if (mask != 0) {
        uint32_t pick = mask;
        // The preferred rates count only when all of them are allowed; if one is missing from the
        // mask, the whole preference is ignored.
        if (g_rc_nondata_pref_mask != 0 && (mask & g_rc_nondata_pref_mask) == g_rc_nondata_pref_mask)
            pick = g_rc_nondata_pref_mask;
        int32_t best = -1;
        // The table is not in order of speed, so the speeds are compared: bit 3 is 1 Mbit/s and
        // bit 7 is 6 Mbit/s. A mask of 0xFF0 therefore gives rix 7, not rix 4. On equal speed the
        // lower rix stays.
        for (uint32_t rix = 0; rix < RC_LEGACY_RATES; rix++)
            if ((pick >> rix & 1u) && (best < 0 || kbps_of(rix) < kbps_of((uint32_t)best)))
                best = (int32_t)rix;
        code = wal_rate_table.rows[best].rate_code;
    }
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "rc_get_nondata_rc: %x for peer:%p disable_cck=%d",
             code,
             (uint32_t)(uintptr_t)node,
             disable_cck ? 1u : 0u);
    return code;
}

/* ---- RTS/CTS ----------------------------------------------------------------------------- */

int32_t rc_node_rts_rix(const rc_node *node) { return node != nullptr ? node->rts_rix : RC_RTS_NONE; }

void rc_rts_alt_set(wal_vdev *vdev, rc_vdev *r)
{
    // The counts belong to the previous pair of rates and would distort the first decision on the
    // new one.
    r->rts_def_uses = r->rts_def_fails = r->rts_alt_uses = r->rts_alt_fails = 0;
    r->rts_alt_rix = RC_RTS_NONE;
    const rc_node *node = own_node(vdev);
    if (r->rts_def_rix == RC_RTS_NONE || node == nullptr || (vdev->flags & RC_VDEV_FLAG_NO_ALT_RTS))
        return;
    // The alternative stays in the family of the current rate, so rts_cur_rix must be set before
    // this call. It is used only if the BSS or own peer lists it among its legacy rates.
    const uint32_t code = is_ofdm_legacy(r->rts_cur_rix) ? RC_RTS_ALT_OFDM_CODE : RC_RTS_ALT_CCK_CODE;
    const uint16_t rix = rt_code_to_index(code, WAL_RATE_BW_20);
    if (rix < RC_LEGACY_RATES && (node->peer_params.legacy_rate_set >> rix & 1u))
        r->rts_alt_rix = (int16_t)rix;
}

void _RATE_SetRtsCtsRate(wal_vdev *vdev, rc_vdev *r, uint32_t rate_code)
{
    if (vdev == nullptr || r == nullptr)
        return;
    uint32_t rix = WAL_RATE_NONE;
    if (rate_code == RC_NONDATA_NONE) {
        // Variant 0 leaves CCK available below 5 GHz; variant 1 removes it on every band.
        const uint32_t variant = (vdev->flags & RC_VDEV_FLAG_VARIANT0) || vdev->subtype == 2 ? 0u : 1u;
        uint32_t code = rc_get_nondata_rc(vdev, own_node(vdev), variant);
        if (code == RC_RATE_CODE_NONE && vdev->vdev_type != 1 && vdev->peer_head != nullptr)
            code = rc_get_nondata_rc(vdev, rc_node_of_peer_id(vdev->peer_head->sw_peer_id), variant);
        if (code == RC_RATE_CODE_NONE || code == RC_NONDATA_NONE)
            WLAN_LOG(RC_LOG_MODULE, RC_LOG_ERR, "Set INVALID!!! RTS Rate Index");
        else
            rix = rt_code_to_index(code, WAL_RATE_BW_20);
    } else {
        rix = rt_code_to_index(rate_code, WAL_RATE_BW_20);
    }
    // Default and current are set together, which drops a switch to the alternative made earlier.
    // rc_rts_alt_set then reads both.
    r->rts_def_rix = r->rts_cur_rix = rix == WAL_RATE_NONE ? (int16_t)RC_RTS_NONE : (int16_t)rix;
    rc_rts_alt_set(vdev, r);
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "_RATE_SetRtsCtsRate: Def RTS Rate Rix %d Alt RTS Rate Rix %d ",
             (uint32_t)(int32_t)r->rts_def_rix,
             (uint32_t)(int32_t)r->rts_alt_rix);
    // Each peer that has a node gets the new default, including the none value after a failed
    // lookup.
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next)
        if (rc_node *n = rc_node_of_peer_id(p->sw_peer_id))
            n->rts_rix = r->rts_def_rix;
}

int32_t rc_rts_rate_choose(rc_vdev *r, uint32_t data_kbps)
{
    if (r == nullptr)
        return RC_RTS_NONE;
    // An alternative faster than the data it protects is given up at once, without waiting for the
    // window. The counters are kept, so the window in progress can then hold uses of both rates.
    if (r->rts_cur_rix >= 0 && r->rts_cur_rix == r->rts_alt_rix && kbps_of((uint32_t)r->rts_cur_rix) > data_kbps) {
        r->rts_cur_rix = r->rts_def_rix;
        return r->rts_cur_rix;
    }
    // A decision is made only when the total is exactly a multiple of 16, so this has to be called
    // after each counted RTS. If two are counted between calls, 16 can be stepped over and the
    // decision waits for 32.
    const uint32_t uses = (uint32_t)r->rts_def_uses + r->rts_alt_uses;
    if (uses == 0 || uses % RC_RTS_WINDOW != 0)
        return r->rts_cur_rix;
    int16_t next = r->rts_def_rix;
    if (r->rts_alt_rix != RC_RTS_NONE) {
        // The limit is 80 % failures: of 16 uses, 13 failures (64 <= 65) switch to the alternative
        // and 12 (64 > 60) do not. The alternative is judged by the same limit and falls back at
        // 13. A window with uses of both rates returns to the default.
        if (r->rts_def_uses != 0 && r->rts_alt_uses == 0)
            next = 4u * r->rts_def_uses <= 5u * r->rts_def_fails ? r->rts_alt_rix : r->rts_def_rix;
        else if (r->rts_alt_uses != 0 && r->rts_def_uses == 0)
            next = 4u * r->rts_alt_uses > 5u * r->rts_alt_fails ? r->rts_alt_rix : r->rts_def_rix;
    }
    r->rts_cur_rix = next;
    r->rts_def_uses = r->rts_def_fails = r->rts_alt_uses = r->rts_alt_fails = 0;
    return next;
}

void rc_rts_count(rc_vdev *r, int32_t rix, uint32_t failed)
{
    if (r == nullptr || rix < 0)
        return;
    // A failure is counted only together with its use, so fails never exceed uses. At 255 uses
    // both counters of that rate stop until the next reset.
    if (rix == r->rts_def_rix && r->rts_def_uses < 0xFFu) {
        r->rts_def_uses++;
        r->rts_def_fails = (uint8_t)(r->rts_def_fails + (failed ? 1u : 0u));
    } else if (rix == r->rts_alt_rix && r->rts_alt_uses < 0xFFu) {
        r->rts_alt_uses++;
        r->rts_alt_fails = (uint8_t)(r->rts_alt_fails + (failed ? 1u : 0u));
    }
}

/* ---- chain masks, modes and masks ------------------------------------------------------- */

void rc_vdev_update_chainmask(wal_vdev *vdev)
{
    rc_vdev *r = rc_vdev_get(vdev);
    if (r == nullptr)
        return;
    r->chain[0] = vdev->chain_bytes[0];
    r->chain[1] = vdev->chain_bytes[1];
    rc_pdev *rp = rc_pdev_get(vdev->pdev);
    if (g_ratectrl_cfg.knob[0] == 0 || rp == nullptr)
        return;
    /* The chain limit: a pdev with more than two transmit chains uses two. */
    if (rp->tx_chainmask > 6)
        rp->tx_chainmask = 3;
}

void rc_vdev_set_mode(wal_vdev *vdev, uint32_t mode)
{
    rc_vdev *r = rc_vdev_get(vdev);
    if (r == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    // Unsupported modes and vdevs of type 3 are ignored silently; only a missing record leaves a
    // trace.
    if (vdev->vdev_type == 3 || (mode != 1 && mode != 2))
        return;
    r->max_nss = (uint8_t)mode;
    r->mode_nss = (uint8_t)mode;
}

void rc_vdev_rate_mask_set(rc_vdev *r, uint32_t type, uint32_t value)
{
    if (r == nullptr)
        return;
    switch (type) {
    case 0:
        // The legacy mask is replaced, unlike the other types, whose masks are only narrowed. Bits
        // removed there are not restored by a later, wider value; of the functions here only
        // rc_vdev_defaults sets them again.
        r->valid_mask[0][0] = value & RC_LEGACY_ALL;
        r->valid_mask[0][1] = 0;
        r->legacy_override[0] = value & RC_LEGACY_ALL;
        return;
    case 1:
    case 2:
    case 3: {
        /* HT, VHT and HE: the two NSS pairs of the type. */
        const uint32_t base = 1u + 2u * (type - 1u);
        r->valid_mask[base][0] &= value;
        r->valid_mask[base + 1][0] &= value;
        return;
    }
    case 4: r->fixed_rate = value; return;
    default: return; /* unknown types are ignored */
    }
}

void rc_vdev_fixed_rate_set(wal_vdev *vdev, uint32_t rate_word)
{
    rc_vdev *r = rc_vdev_get(vdev);
    if (r == nullptr)
        return;
    // The word carries the preamble in its top byte, the stream count in the next and legacy rate
    // bits in the low half.
    const uint32_t pre = rate_word >> 24, nss = rate_word >> 16 & 0xFFu, rates = rate_word & 0xFFFFu;
    if (pre == 0) {
        // A basic rate is added where a family would be empty: below 5 GHz, 0x003 has no OFDM rate
        // and becomes 0x083, while 0xFF0 has no CCK rate and becomes 0xFF8.
        uint32_t m = rates & RC_LEGACY_ALL;
        if (vdev_chan_mhz(vdev) < RC_CHAN_5G_MHZ && (m & ~RC_CCK_BITS) == 0)
            m |= 0x080u; /* 6 Mbit/s */
        if ((m & RC_CCK_BITS) == 0)
            m |= 0x008u; /* 1 Mbit/s */
        r->valid_mask[0][0] = m;
        r->legacy_override[0] = m;
        return;
    }
    if (pre > 6 || nss == 0 || nss > 2)
        return;
    // Preambles 1 and 2 start at pairs 1 and 3, 3 and 4 share pair 5, and 5 and 6 share pair 7.
    // The check that follows keeps base + 1 within the array.
    const uint32_t base = pre <= 2 ? 1u + 2u * (pre - 1u) : 5u + (pre >= 5 ? 2u : 0u);
    if (base + 1 >= RC_VDEV_PAIRS)
        return;
    /* Only the rates of that NSS: its row of each pair. */
    const uint32_t geom = pre <= 1 ? 8u : pre == 2 ? 10u : 12u;
    // With 12 rates a row, one stream keeps 0xFFF and two streams keep 0xFFF000.
    const uint64_t row = ((1ull << geom) - 1u) << (geom * (nss - 1u));
    r->valid_mask[base][0] &= row;
    r->valid_mask[base + 1][0] &= row;
}

void rc_pdev_set_band_rate_mask(wal_pdev *pdev, uint32_t enable)
{
    rc_pdev *rp = rc_pdev_get(pdev);
    if (rp == nullptr || pdev->cur_chan.mhz >= RC_CHAN_5G_MHZ)
        return;
    const bool on = enable != 0;
    // The flag remembers the last setting, so a repeated call does not rewrite the records or
    // notify again.
    if (on == ((rp->band_flags & RC_BAND_F_CCK) != 0))
        return;
    const uint16_t code = (uint16_t)(on ? RC_NONDATA_CCK_1M : RC_NONDATA_OFDM_6M);
    for (wal_vdev *v = (wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next) {
        rc_vdev *r = rc_vdev_get(v);
        // A vdev without a record is passed over completely: its peers keep their rate and no
        // notification is sent for it.
        if (r == nullptr)
            continue;
        r->nondata_rc[0] = r->nondata_rc[1] = code;
        for (wal_peer *p = v->peer_head; p != nullptr; p = p->next)
            if (rc_node *n = rc_node_of_peer_id(p->sw_peer_id))
                n->nondata_rc = code;
        wal_vdev_set_non_data_rc_pdg_notify(v, code);
    }
    if (on)
        rp->band_flags |= RC_BAND_F_CCK;
    else
        rp->band_flags &= (uint8_t)~RC_BAND_F_CCK;
}
