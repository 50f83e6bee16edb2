/*
 * Rate control's learning and choosing: the completion update that turns
 * each completed PPDU into a PER per rate, and the rate find that picks a
 * peer's rate series from those PERs, with probes of the next faster rate.
 *
 * Who drives it: the scheduler's completion handler ("WLAN_SCHED0") calls
 * slot 0 of the pdev's rate-control table (rc_txcomp_update) for every data
 * PPDU; the node initialisation runs rc_rate_find per transmit mode on the
 * pdev's owning thread.  Both run on the thread that owns the rate state,
 * so nothing here takes a lock or allocates.
 *
 * What must never fail: every series value comes from the hardware or is
 * derived from a peer's advertised rates.  A rix above 411, a bandwidth
 * index past the table, nBad above nFrames or a rate outside the peer's
 * rate set is recorded in the error trace and ignored; a group whose peer
 * rates leave it no valid rate is dropped from the mode, never asserted on.
 *
 * The OFDMA and MU-MIMO per-user update is not done here:
 * rc_ofdma_user_update counts the series and hands it to the per-user
 * records (ratectrl_ofdma.cpp), whose per-user choice (rc_ofdma_rate_find)
 * follows each multi-user completion.  A series
 * entry's flags carry its bandwidth, chain mask, coding and guard interval
 * with LTF, and no TxBF decision; green-TX power steps and the RTS rate
 * follow the completion update, not the rate find.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_gtx.h"
#include "sched/ratectrl_ofdma.h"
#include "sched/ratectrl_vdev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"

#define RC_LOG_MODULE 9u
#define RC_LOG_INFO 3u
#define RC_LOG_ERR 1u

// One tuning block is shared by every pdev and node. It is filled by g_rc_cfg_init during static
// initialisation, reset by rc_cfg_defaults, and partly rewritten by rc_rate_preset, also from
// inside a rate find.
rc_cfg g_ratectrl_cfg;

namespace {

// The initialiser is positional, so each value belongs to the rc_cfg member declared at the same
// place. Inserting or moving a member there without the same change here shifts every later value,
// and the compiler may not complain.
const rc_cfg k_rc_cfg_default = {
    {3, 3, 3},
    {37, 75, 37},
    {150, 300, 150},
    {100, 200, 100},
    {400, 800, 400},
    {50, 10, 30},
    {33, 12, 12},
    3,
    1,
    {8, 4, 4},
    1,
    20,
    2,
    1,
    1,
    1,
    1,
    15,
    0,
    0,
    0,
    0,
    {32, 64},
    0,
    0,
    10,
    10,
    2,
    1,
    0,
    0,
    0x0F,
    0,
    0,
    {5, 3, 2},
    2,
    1500,
    0,
    0,
    {0, 0},
    {RC_RIX_NONE, RC_RIX_NONE},
    0,
    0,
    {},
};

// The constructor copies the defaults before main-line code runs, so the configuration is usable
// even if rc_cfg_defaults has not been called yet.
struct rc_cfg_init {
    rc_cfg_init() { g_ratectrl_cfg = k_rc_cfg_default; }
} g_rc_cfg_init;

/* Last transmit mode asked of rc_mode_state_get (kept for the crash dump). */
volatile uint32_t g_rc_last_mode;
uint32_t g_rc_ofdma_updates;

// Declared ahead of its body because rc_should_switch needs it and the body itself needs the valid
// mask and skip helpers defined in between.
int32_t group_lowest_rix(const rc_ctx *ctx, const rc_rate_group *g);

// Rates are compared by their 0.8 us guard interval column, whatever guard interval is later sent,
// so all orderings in the rate find agree. An index outside the table, including a negative one
// cast to unsigned, yields 0.
inline uint32_t kbps_of(uint32_t rix)
{
    return rix < RATE_TABLE_SIZE ? wal_rate_table.rows[rix].kbps[WAL_RATE_GI_0_8] : 0u;
}

/* The legacy rix in ascending rate order. */
constexpr uint8_t k_legacy_by_rate[RC_LEGACY_RATES] = {3, 2, 1, 7, 11, 0, 6, 10, 5, 9, 4, 8};

// Turns a legacy rix into its place in ascending rate order: rix 7 has rank 3, rix 8 has rank 11.
// An unknown rix also returns 0, the rank of the slowest rate, so callers must pass a legacy rix.
uint32_t legacy_rank(uint32_t rix)
{
    for (uint32_t i = 0; i < RC_LEGACY_RATES; i++)
        if (k_legacy_by_rate[i] == rix)
            return i;
    return 0;
}

uint32_t first_rix_of(uint32_t mask_idx) { return rt_get_rix_limits_from_mask_idx(nullptr, nullptr, mask_idx); }

// Inverse of rc_rix_pos. For mask index 0 the position is the rix and the row is ignored;
// otherwise rows are laid end to end, so index 3 (12 per row), row 1, position 4 is 16 past the
// first rix. The position is not checked there, and one past the row's width lands in the next
// row.
int32_t rix_at(uint32_t mask_idx, uint32_t row, uint32_t pos)
{
    if (mask_idx == 0)
        return pos < RC_LEGACY_RATES ? (int32_t)pos : RC_RIX_NONE;
    return (int32_t)(first_rix_of(mask_idx) + row * rc_geom_mcs(mask_idx) + pos);
}

inline bool mask_has(uint64_t mask, uint32_t mask_idx, uint32_t rix)
{
    // A rix below the index's first one wraps to a huge unsigned value, so the single test against
    // 64 rejects both sides and also keeps the shift defined.
    const uint32_t bit = rix - first_rix_of(mask_idx);
    return bit < 64 && ((mask >> bit) & 1u) != 0;
}

// The pdev keeps one allowed mask per family of indexes. The boundaries (0, 1-2, 3-6, 7-10, 11 and
// up) are those of rc_geom_mcs and have to change together with them.
uint32_t pdev_pair_of(uint32_t mask_idx)
{
    if (mask_idx == 0)
        return 0;
    if (mask_idx <= 2)
        return 1;
    if (mask_idx <= 6)
        return 2;
    if (mask_idx <= 10)
        return 3;
    return 4;
}

// Only groups whose bit is set in group_mask are searched, so an index whose group is out of use
// gives null, and callers take that as a rate they hold no PER for.
rc_rate_group *group_of_mask(rc_mode_state *ms, uint32_t mask_idx)
{
    for (uint32_t g = 0; g < RC_GROUPS; g++)
        if ((ms->group_mask >> g & 1u) && ms->grp[g]->mask_idx == mask_idx)
            return ms->grp[g];
    return nullptr;
}

// A peer stream count of 0 is read as one stream, so a group keeps at least its first row as long
// as n_rows is not 0. The node is dereferenced unchecked and must be set.
uint32_t usable_rows(const rc_ctx *ctx)
{
    const uint32_t nss = ctx->node->peer_params.peer_nss;
    const uint32_t n = nss == 0 ? 1u : nss;
    return n < ctx->n_rows ? n : ctx->n_rows;
}

// Shortest wait between probes in ms, for the current or the other NSS row. The pdev word
// overrides it in modes 0 and 1 through its low half, where 0xFFFF means no override: 0x00C80064
// gives a minimum of 100 and a maximum of 200. Multi-user modes scale the configured value up by a
// shift instead.
uint32_t probe_period_min(const rc_ctx *ctx, bool alt)
{
    const rc_cfg &c = g_ratectrl_cfg;
    const uint32_t p = ctx->rc_profile < RC_PROFILES ? ctx->rc_profile : 0u;
    uint32_t v = alt ? c.rc_probe_period_alt_nss_min[p] : c.rc_probe_period_cur_nss_min[p];
    if (ctx->tx_mode <= 1) {
        // The low half replaces only the current-row period; the other row keeps its configured
        // minimum.
        if (!alt && ctx->pdev != nullptr && (ctx->pdev->rc_probe_override[0] & 0xFFFFu) != 0xFFFFu)
            v = ctx->pdev->rc_probe_override[0] & 0xFFFFu;
    } else {
        v <<= c.probe_period_shift;
    }
    return v;
}

uint32_t probe_period_max(const rc_ctx *ctx, bool alt)
{
    const rc_cfg &c = g_ratectrl_cfg;
    const uint32_t p = ctx->rc_profile < RC_PROFILES ? ctx->rc_profile : 0u;
    uint32_t v = alt ? c.rc_probe_period_alt_nss_max[p] : c.rc_probe_period_cur_nss_max[p];
    // Unlike the minimum, the override's high half applies to both kinds of probe.
    if (ctx->tx_mode <= 1) {
        if (ctx->pdev != nullptr && (ctx->pdev->rc_probe_override[0] >> 16) != 0xFFFFu)
            v = ctx->pdev->rc_probe_override[0] >> 16;
    } else {
        v <<= c.probe_period_shift;
    }
    return v;
}

// Finds the byte that holds a rate's PER. Legacy PERs belong to the mode state and are shared by
// its groups, so g may be null for them; any other rate needs its group. Null means there is
// nowhere to store a PER and the caller has to skip the rate.
uint8_t *per_slot(rc_mode_state *ms, rc_rate_group *g, uint32_t rix)
{
    if (rix < RC_LEGACY_RATES)
        return &ms->legacy_per[rix];
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    if (g == nullptr || row >= RC_NSS_ROWS || pos >= RC_ROW_MCS)
        return nullptr;
    return &g->row[row].per[pos];
}

}  // namespace

namespace {

// Stores the low 16 bits in little-endian order byte by byte, so the record offset needs no
// alignment and the layout does not depend on the CPU.
void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

}  // namespace

// Discards everything set at run time, including the values written by rc_rate_preset, and
// restarts the multi-user update count.
void rc_cfg_defaults(void)
{
    g_ratectrl_cfg = k_rc_cfg_default;
    g_rc_ofdma_updates = 0;
}

// Builds a context for one mode and profile. Fields not set here, such as the vdev, RU size and
// uplink flag, stay zero until the caller fills them. The mode state is null without a node or for
// mode 3, so rc_txcomp_update resolves it again once it knows the completion's mode.
void rc_ctx_init(rc_ctx *c, rc_node *node, wal_pdev *pdev, uint32_t mode, uint32_t profile)
{
    memset(c, 0, sizeof(*c));
    c->table = &wal_rate_table;
    c->node = node;
    c->rs = node != nullptr ? node->rs : nullptr;
    c->pdev = pdev;
    c->rcp = rc_pdev_get(pdev);
    c->n_rows = RC_NSS_ROWS;
    c->rc_profile = profile;
    c->tx_mode = mode;
    c->ms = rc_mode_state_get(mode, c->rs, profile == 1);
}

/* ---- rate geometry ------------------------------------------------------------------------ */

uint32_t rc_geom_mcs(uint32_t mask_idx)
{
    // The width is the stride of a row both in the rix numbering and in the 64-bit rate masks. At
    // 16 positions a mask holds exactly four rows, so a wider row would leave fewer streams
    // representable.
    if (mask_idx == 0)
        return 12;
    if (mask_idx <= 2)
        return 8;
    if (mask_idx <= 6)
        return 12;
    if (mask_idx <= 10)
        return 14;
    return 16;
}

namespace {

/* The position of each rix of the rate table, worked out on its first
 * use (the table never changes): bit 31 set once known, the mask index
 * in bits 24-30, the row in bits 16-23 and the position in bits 0-15.
 * Any thread may fill an entry; all write the same word. */
uint32_t rix_pos_known[RATE_TABLE_SIZE];
// The flag lies just above the 7-bit index field, which makes a stored word nonzero even for rix
// 0. A zero entry can therefore mean not yet worked out.
constexpr uint32_t k_rix_pos_known = 1u << 31;

}  // namespace

// Splits a rix into mask index, row and position. Bit 17 of index 3, with 12 positions a row, is
// row 1, position 5, cached as 0x83010005. A rix outside the table comes back as index 0, row 0
// with the rix as position, so callers that may hold one must check its range themselves.
void rc_rix_pos(uint32_t rix, uint32_t *mask_idx, uint32_t *row, uint32_t *pos)
{
    if (rix >= RATE_TABLE_SIZE) {
        *mask_idx = 0;
        *row = 0;
        *pos = rix;
        return;
    }
    // Relaxed order is enough because the single word carries the whole answer; a thread that
    // misses another's store just computes the same word again.
    uint32_t w = __atomic_load_n(&rix_pos_known[rix], __ATOMIC_RELAXED);
    if (!(w & k_rix_pos_known)) {
        uint32_t m = 0, bit = 0;
        wal_rate_get_tbl_entry(&wal_rate_table, rix, &m, &bit);
        const uint32_t geom = rc_geom_mcs(m);
        const uint32_t r = m == 0 ? 0u : bit / geom, at = m == 0 ? rix : bit % geom;
        w = k_rix_pos_known | (m & 0x7Fu) << 24 | (r & 0xFFu) << 16 | (at & 0xFFFFu);
        __atomic_store_n(&rix_pos_known[rix], w, __ATOMIC_RELAXED);
    }
    *mask_idx = w >> 24 & 0x7Fu;
    *row = w >> 16 & 0xFFu;
    *pos = w & 0xFFFFu;
}

void rc_rate_geom(uint32_t mask_idx, rc_rate_geom_t *out)
{
    out->n_mcs = (uint8_t)rc_geom_mcs(mask_idx);
    // Offset from position to MCS. EHT rows start with MCS 14 and 15, so position 2 is MCS 0 and
    // position 15 is MCS 13, the top one.
    out->offset = (int8_t)(mask_idx >= 11 && mask_idx < RC_MASK_IDX_CNT ? -2 : 0);
    out->top_mcs = (uint8_t)(mask_idx >= 11 ? 13u : out->n_mcs - 1u);
}

int32_t rc_get_mcs_idx(uint32_t rix)
{
    if (rix > WAL_RATE_LAST_RIX)
        return RC_RIX_NONE;
    if (rix < RC_LEGACY_RATES)
        return (int32_t)rix; /* CCK 0-3, OFDM MCS + 4 */
    const uint32_t mcs = wal_rc_mcs(wal_rate_table.rows[rix].rate_code);
    // MCS 14 becomes -2 and MCS 15 becomes -1, which equals position plus the offset given by
    // rc_rate_geom and keeps the numbers in row order.
    if (wal_rc_preamble(wal_rate_table.rows[rix].rate_code) == WAL_RATE_PREAMBLE_EHT && mcs >= 14)
        return (int32_t)mcs - 16; /* EHT MCS 14 and 15 sit below MCS 0 */
    return (int32_t)mcs;
}

// The result is zero-based, so two streams give 1, and legacy rates count as one stream. It can be
// used directly as a row number, which is why a stream count beyond the stored rows is refused.
int32_t rc_get_nss_idx(uint32_t rix)
{
    if (rix > WAL_RATE_LAST_RIX)
        return RC_RIX_NONE;
    const uint32_t nss = rix < RC_LEGACY_RATES ? 0u : wal_rc_nss(wal_rate_table.rows[rix].rate_code);
    if (nss >= RC_NSS_ROWS) {
        cmnos_error_trace_record();
        return RC_RIX_NONE;
    }
    return (int32_t)nss;
}

// Reads a PER without changing state; the rix has to be one of the rate table. A rate whose group
// is not in use reads as 0, which is the same value as a rate without losses.
uint32_t rc_get_rix_per(const rc_mode_state *ms, uint32_t rix)
{
    if (rix < RC_LEGACY_RATES)
        return ms->legacy_per[rix];
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    const rc_rate_group *g = group_of_mask(const_cast<rc_mode_state *>(ms), m);
    return g != nullptr && row < RC_NSS_ROWS ? g->row[row].per[pos] : 0u;
}

// Modes 0 and 1 share the single-user state, and low latency falls back to it when no separate
// state exists. Mode 3 has no entry: a caller that wants the state of MU-MIMO users asks for mode
// 2. The mode is recorded before the null test, so a failed request shows in the dump too.
rc_mode_state *rc_mode_state_get(uint32_t mode, rc_rate_obj *rs, uint32_t low_latency)
{
    g_rc_last_mode = mode;
    if (rs == nullptr)
        return nullptr;
    if (mode <= 1)
        return low_latency && rs->ll != nullptr ? rs->ll : &rs->su;
    if (mode == 2)
        return &rs->ofdma;
    return nullptr;
}

// All groups are examined, including those outside group_mask, so each grp pointer must be set.
// Multi-user modes answer 0.
uint32_t rc_any_rate_cached(const rc_ctx *ctx)
{
    if (ctx->tx_mode > 1 || ctx->ms == nullptr)
        return 0;
    for (uint32_t g = 0; g < RC_GROUPS; g++)
        if (ctx->ms->grp[g]->cur_rix != RC_RIX_NONE)
            return 1;
    return 0;
}

/* ---- valid masks, skips and switches --------------------------------------------------------- */

uint64_t rc_valid_mask_get(const rc_ctx *ctx, uint32_t mask_idx)
{
    // A rate is valid when peer and pdev both allow it. The mask is computed afresh on each call,
    // so a change to either side counts from the next call without any refresh.
    if (mask_idx >= RC_MASK_IDX_CNT || ctx->rs == nullptr)
        return 0;
    uint64_t m = ctx->rs->rate_mask[mask_idx];
    if (ctx->rcp != nullptr)
        m &= ctx->rcp->pdev_rc_mask[pdev_pair_of(mask_idx)][0];
    if (mask_idx == 0) {
        const rc_vdev *rv = static_cast<const rc_vdev *>(ctx->rc_vdev);
        // Without a vdev no legacy rate is taken away at this step; the pdev and node filter that
        // follows still applies.
        const uint32_t vmask = rv != nullptr ? (uint32_t)rv->valid_mask[0][0] & RC_LEGACY_ALL : RC_LEGACY_ALL;
        return m & rc_pdev_legacy_filter(vmask, ctx->rcp, ctx->node, nullptr);
    }
    /* The rows above the peer's streams are not valid. */
    const uint32_t geom = rc_geom_mcs(mask_idx);
    const uint32_t rows = usable_rows(ctx);
    // Keeps the low rows times width bits: two rows of 14 keep 28 bits. A full 64 is handled apart
    // because shifting a 64-bit value by 64 is undefined.
    const uint64_t keep = rows * geom >= 64 ? ~0ull : (1ull << (rows * geom)) - 1u;
    return m & keep;
}

// Second gate after the valid mask, asked per rate when a rate is about to be chosen. Nonzero
// means the rate is barred by the pdev's MCS and NSS limit or by the node's PHY rate cap; the
// rate's PER is left alone.
uint32_t rc_rate_skip(const rc_ctx *ctx, uint32_t rix)
{
    if (ctx->rcp != nullptr && (ctx->rcp->rc_word & RC_PDEV_W_LIMIT_ON) == RC_PDEV_W_LIMIT_ON &&
        rix >= RC_LEGACY_RATES) {
        uint32_t m, row, pos;
        rc_rix_pos(rix, &m, &row, &pos);
        // The MCS limit is a signed byte so that it can fall among the EHT rates below MCS 0. A
        // byte of 0xFF is -1: positions 0 and 1 of index 11 pass and position 2, MCS 0, is barred.
        const int32_t mcs_lim = (int8_t)(ctx->rcp->rc_word >> RC_PDEV_W_LIMIT_MCS_SHIFT);
        const uint32_t nss_lim = ctx->rcp->rc_word >> RC_PDEV_W_LIMIT_NSS_SHIFT & 0xFFu;
        const int32_t mcs = (int32_t)pos - (m >= 11 ? 2 : 0);
        if (mcs > mcs_lim || row + 1 > nss_lim)
            return 1;
    }
    // The cap matters only in profile 1, and a rate exactly at the cap is barred as well. A cap of
    // 0 means none.
    if (g_ratectrl_cfg.g_enable_cap_phyrate_support && ctx->rc_profile == 1 && ctx->node != nullptr &&
        ctx->node->cap_phyrate_kbps != 0 && kbps_of(rix) >= ctx->node->cap_phyrate_kbps)
        return 1;
    return 0;
}

// Says whether moving between two rates pays. It weighs each rate by the share of frames that gets
// through, and needs the target to be no slower than the source. With no receive chains it refuses
// every move.
uint32_t rc_should_switch(const rc_mode_state *ms, const rc_rate_group *g, uint32_t from, uint32_t to,
                          const rc_ctx *ctx)
{
    if (ctx->rcp != nullptr && ctx->rcp->rx_chainmask == 0)
        return 0;
    const uint32_t pf = rc_get_rix_per(ms, from), pt = rc_get_rix_per(ms, to);
    // 100000 kbit/s at 40% loss weighs 6000000 and 120000 kbit/s at 45% weighs 6600000, so that
    // move is taken. PERs above 100 are clipped first, since the unsigned subtraction would wrap.
    const uint64_t gf = (uint64_t)(100u - (pf > 100 ? 100u : pf)) * kbps_of(from);
    const uint64_t gt = (uint64_t)(100u - (pt > 100 ? 100u : pt)) * kbps_of(to);
    if (kbps_of(to) >= kbps_of(from) && gt > gf)
        return 1;
    /* The slowest rate of the group failing badly: any move is better. */
    return g != nullptr && pf > 30 && group_lowest_rix(ctx, g) == (int32_t)from ? 1u : 0u;
}

// Number of unacknowledged tries a row may collect before its PER is penalised. A positive shift
// halves the value per step and a negative one doubles it: a pdev byte of 6 gives 3 for shift 1
// and 12 for shift -1. _rcUpdate_HT takes a result of 0 as no threshold.
uint32_t rc_no_ack_thr_get(uint32_t pdev_word, int32_t shift, uint32_t profile)
{
    const rc_cfg &c = g_ratectrl_cfg;
    // The override wins over pdev word and profile and is returned unshifted.
    if (c.no_ack_override)
        return c.no_ack_thr2;
    const uint32_t prof = c.no_ack_thr[profile < RC_PROFILES ? profile : 0];
    // Bits 8-15 of the pdev word hold its own threshold; a zero there falls back to the profile's
    // value.
    uint32_t v = (pdev_word & RC_PDEV_W_NOACK_ON) ? (pdev_word >> 8 & 0xFFu) : prof;
    if (v == 0)
        v = prof;
    // Shifts of 32 or more are answered with 0 because the language leaves them undefined.
    if (shift >= 0)
        return shift >= 32 ? 0u : v >> shift;
    return -shift >= 32 ? 0u : v << -shift;
}

// Loads a tuning set into the profile 0 entries only; the other profiles keep theirs. rc_rate_find
// calls it again whenever a lead rate changes, so profile 0 values set by hand last only until
// then.
void rc_rate_preset(uint32_t preset)
{
    struct row {
        uint32_t cmin, cmax, amin, amax;
        uint8_t beta;
        uint32_t max_per, no_ack;
        uint8_t sel;
    };
    static const row k[3] = {
        {37, 150, 100, 400, 8, 50, 3, 0}, {375, 1500, 500, 2000, 4, 5, 2, 1}, {75, 300, 200, 800, 4, 30, 2, 2}};
    if (preset > 3)
        return;
    // Presets 2 and 3 share the third row, and that row stores 2 as its selector, so reapplying
    // the stored selector loads the same values.
    const row &r = k[preset < 2 ? preset : 2];
    rc_cfg &c = g_ratectrl_cfg;
    c.rc_probe_period_cur_nss_min[0] = r.cmin;
    c.rc_probe_period_cur_nss_max[0] = r.cmax;
    c.rc_probe_period_alt_nss_min[0] = r.amin;
    c.rc_probe_period_alt_nss_max[0] = r.amax;
    c.beta_exp_avg[0] = r.beta;
    c.rc_rate_max_per_thr[0] = r.max_per;
    c.no_ack_thr[0] = r.no_ack;
    c.preset_sel = r.sel;
}

/* ---- the lowest valid rate, the position search and the drop ----------------------------- */

int32_t rc_rate_pos_search(const rc_ctx *ctx, uint64_t valid, uint32_t mask_idx, uint32_t row, int32_t target,
                           uint32_t take_first)
{
    // Mask index 0 is refused because legacy positions do not follow rate order, so at or below a
    // position would mean nothing there.
    if (mask_idx == 0 || mask_idx >= RC_MASK_IDX_CNT || row >= RC_NSS_ROWS)
        return RC_RIX_NONE;
    int32_t found = RC_RIX_NONE;
    const uint32_t geom = rc_geom_mcs(mask_idx);
    // Walks upward through the row and keeps the last hit, or stops at the first with take_first.
    // With positions 2, 5 and 9 valid and a target of 7 the answer is 5, or 2 with take_first. A
    // negative target finds nothing.
    for (uint32_t pos = 0; pos < geom && (int32_t)pos <= target; pos++) {
        const int32_t rix = rix_at(mask_idx, row, pos);
        if (!mask_has(valid, mask_idx, (uint32_t)rix) || rc_rate_skip(ctx, (uint32_t)rix))
            continue;
        found = rix;
        if (take_first)
            break;
    }
    return found;
}

namespace {

/* The slowest valid, unskipped rate of group g's index; -1 none. */
int32_t group_lowest_rix(const rc_ctx *ctx, const rc_rate_group *g)
{
    const uint32_t m = g->mask_idx;
    if (m >= RC_MASK_IDX_CNT)
        return RC_RIX_NONE;
    const uint64_t valid = rc_valid_mask_get(ctx, m);
    if (m == 0) {
        // The walk goes through the rate-ordered table because a lower legacy rix is not a slower
        // rate.
        for (uint32_t i = 0; i < RC_LEGACY_RATES; i++)
            if ((valid >> k_legacy_by_rate[i] & 1u) && !rc_rate_skip(ctx, k_legacy_by_rate[i]))
                return (int32_t)k_legacy_by_rate[i];
        return RC_RIX_NONE;
    }
    int32_t lowest = RC_RIX_NONE;
    for (uint32_t r = 0; r < usable_rows(ctx); r++) {
        // The target is one past the last position, which puts no limit on the row; the first
        // usable position is taken and the rows are then compared by kbit/s.
        const int32_t rix = rc_rate_pos_search(ctx, valid, m, r, (int32_t)rc_geom_mcs(m), 1);
        if (rix >= 0 && (lowest < 0 || kbps_of((uint32_t)rix) < kbps_of((uint32_t)lowest)))
            lowest = rix;
    }
    return lowest;
}

}  // namespace

// Despite its name it respects what the group has learned. For legacy rates it returns the slowest
// valid one not below the reference rate; otherwise it takes each row's highest usable rate within
// the row's bound and returns the slowest of these.
int32_t rc_get_lowest_validtx_mcs_for_bw(rc_ctx *ctx, rc_rate_group *g, uint32_t mask_idx)
{
    const uint64_t valid = rc_valid_mask_get(ctx, mask_idx);
    if (mask_idx == 0) {
        // ref_rate is kept in units of 100 kbit/s, as written by rc_probe_result, so 60 stands for
        // 6000 kbit/s.
        const uint32_t ref_kbps = (uint32_t)g->ref_rate * 100u;
        for (uint32_t i = 0; i < RC_LEGACY_RATES; i++) {
            const uint32_t rix = k_legacy_by_rate[i];
            if ((valid >> rix & 1u) && kbps_of(rix) >= ref_kbps)
                return (int32_t)rix;
        }
    } else {
        int32_t lowest = RC_RIX_NONE;
        const uint32_t rows = usable_rows(ctx);
        for (uint32_t r = 0; r < rows; r++) {
            // A row without a bound, or whose bound belongs to another mask index, is searched
            // from its top position.
            int32_t target = (int32_t)rc_geom_mcs(mask_idx) - 1;
            if (g->row[r].row_rix >= 0) {
                uint32_t m, rr, pos;
                rc_rix_pos((uint32_t)g->row[r].row_rix, &m, &rr, &pos);
                if (m == mask_idx)
                    target = (int32_t)pos;
            }
            const int32_t rix = rc_rate_pos_search(ctx, valid, mask_idx, r, target, 0);
            if (rix >= 0 && (lowest < 0 || kbps_of((uint32_t)rix) < kbps_of((uint32_t)lowest)))
                lowest = rix;
        }
        if (lowest >= 0)
            return lowest;
    }
    /* A peer whose advertised rates leave the index empty: refused. */
    cmnos_error_trace_record();
    return RC_RIX_NONE;
}

// Lowers the row's bound after too many losses. Only valid, unskipped rates count as steps: with
// all positions valid, a drop of two from position 5 gives position 3. Clearing the cached rate is
// what makes rc_txcomp_update run the rate find afterwards.
void rc_rate_drop(rc_ctx *ctx, rc_rate_group *g, uint32_t rix)
{
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    const uint64_t valid = rc_valid_mask_get(ctx, m);
    // Starting from the rate itself means that a row with nothing slower keeps its bound instead
    // of losing its last rate.
    int32_t to = (int32_t)rix;
    uint32_t steps = g_ratectrl_cfg.rc_reduce_num_mcs != 0 ? g_ratectrl_cfg.rc_reduce_num_mcs : 1u;
    if (m == 0) {
        // Legacy steps go down by rank, so the rate below rix 7 is rix 1 and not rix 6.
        for (int32_t i = (int32_t)legacy_rank(rix) - 1; i >= 0 && steps > 0; i--) {
            const uint32_t r = k_legacy_by_rate[i];
            if (!(valid >> r & 1u)) {
                if ((ctx->rs->rate_mask[0] >> r & 1u) && g_ratectrl_cfg.debug)
                    WLAN_LOG(RC_LOG_MODULE,
                             RC_LOG_INFO,
                             "legacy rate is disabled, pdev leg allow=%d, pdev cck allow=%d, peer cck disable=%d",
                             ctx->rcp != nullptr ? ctx->rcp->rc_leg_rate_allowed : 0u,
                             ctx->rcp != nullptr ? ctx->rcp->rc_leg_rate_allowed & 0xFu : 0u,
                             (uint32_t)(ctx->rs->rate_mask[0] & 0xFu) == 0u);
                continue;
            }
            if (rc_rate_skip(ctx, r))
                continue;
            to = (int32_t)r;
            steps--;
        }
    } else {
        for (int32_t p = (int32_t)pos - 1; p >= 0 && steps > 0; p--) {
            const int32_t r = rix_at(m, row, (uint32_t)p);
            if (!mask_has(valid, m, (uint32_t)r) || rc_rate_skip(ctx, (uint32_t)r))
                continue;
            to = r;
            steps--;
        }
    }
    // rc_rix_pos gives row 0 for legacy rates, so their bound is kept in the group's first row.
    g->row[row].row_rix = (int16_t)to;
    g->cur_rix = RC_RIX_NONE;
}

/* ---- the rate find ------------------------------------------------------------------------- */

namespace {

// Goodput here is kbit/s times the percentage delivered, that is 100 times the real figure; it is
// meant for comparing candidates.
struct rc_cand {
    int16_t rix;
    uint32_t goodput;
};

uint32_t goodput_of(const rc_mode_state *ms, uint32_t rix)
{
    // Stored PERs can exceed 100, up to 255, so they are clipped before the subtraction. 86000
    // kbit/s at 25% loss gives 6450000, and the product fits 32 bits up to about 42.9 Gbit/s.
    const uint32_t per = rc_get_rix_per(ms, rix);
    return (100u - (per > 100 ? 100u : per)) * kbps_of(rix);
}

/* Candidates of group g at or below each row's bound, best first. */
uint32_t group_candidates(const rc_ctx *ctx, const rc_rate_group *g, uint64_t valid, rc_cand *out, uint32_t max)
{
    uint32_t n = 0;
    const uint32_t m = g->mask_idx;
    if (m == 0) {
        // A legacy group with no bound yet offers only the slowest rate. A bound of rix 11, rank
        // 4, offers rix 3, 2, 1, 7 and 11.
        const uint32_t lim = g->row[0].row_rix >= 0 ? legacy_rank((uint32_t)g->row[0].row_rix) : 0u;
        for (uint32_t i = 0; i <= lim && n < max; i++) {
            const uint32_t rix = k_legacy_by_rate[i];
            if ((valid >> rix & 1u) && !rc_rate_skip(ctx, rix))
                out[n++] = {(int16_t)rix, goodput_of(ctx->ms, rix)};
        }
    } else {
        const uint32_t rows = usable_rows(ctx);
        for (uint32_t r = 0; r < rows; r++) {
            // Outside legacy a row without a bound offers nothing, so it takes part only once some
            // other step has given it a bound.
            if (g->row[r].row_rix < 0)
                continue;
            uint32_t mm, rr, top;
            rc_rix_pos((uint32_t)g->row[r].row_rix, &mm, &rr, &top);
            // Rates above the bound are left out even when their stored PER is low; they are
            // reached only by a probe.
            for (uint32_t pos = 0; pos <= top && n < max; pos++) {
                const int32_t rix = rix_at(m, r, pos);
                if (mask_has(valid, m, (uint32_t)rix) && !rc_rate_skip(ctx, (uint32_t)rix))
                    out[n++] = {(int16_t)rix, goodput_of(ctx->ms, (uint32_t)rix)};
            }
        }
    }
    /* Bubble sort by goodput, descending; equal goodput keeps the faster
     * rate first. */
    for (uint32_t i = 0; i + 1 < n; i++)
        for (uint32_t j = 0; j + 1 < n - i; j++) {
            // The tie rule matters because several rates can have a goodput of 0, and the order
            // then still has to be settled by speed.
            const bool swap = out[j].goodput < out[j + 1].goodput ||
                              (out[j].goodput == out[j + 1].goodput &&
                               kbps_of((uint32_t)out[j].rix) < kbps_of((uint32_t)out[j + 1].rix));
            if (swap) {
                const rc_cand t = out[j];
                out[j] = out[j + 1];
                out[j + 1] = t;
            }
        }
    return n;
}

}  // namespace

// Sorts each row of the peer's rate mask by speed into the node. The lists are a copy of the mask,
// so this has to run again after the mask changes, as rc_mcs15_disable does. Entries are bit
// numbers relative to the index's first rix, which fit a byte.
void rc_rate_lists_build(rc_node *node)
{
    if (node == nullptr || node->rs == nullptr)
        return;
    for (uint32_t m = 0; m < RC_MASK_IDX_CNT; m++) {
        const uint32_t first = first_rix_of(m), geom = rc_geom_mcs(m);
        const uint64_t mask = node->rs->rate_mask[m];
        for (uint32_t r = 0; r < RC_NSS_ROWS; r++) {
            uint8_t *list = node->rate_list[m][r];
            uint32_t n = 0;
            // Legacy rates have one list, in row 0; the other rows of that index get a length of
            // 0.
            if (m != 0 || r == 0)
                for (uint32_t p = 0; p < geom; p++) {
                    const uint32_t bit = (m == 0 ? 0u : r * geom) + p;
                    if (bit >= 64 || !(mask >> bit & 1u))
                        continue;
                    /* Insertion by kbit/s; equal rates keep their order. */
                    const uint32_t k = kbps_of(first + bit);
                    // Slower entries stay in front and faster ones move up one place. Bits 0, 1
                    // and 2 with 30, 10 and 20 Mbit/s end up as 1, 2, 0.
                    uint32_t at = n;
                    while (at > 0 && kbps_of(first + list[at - 1]) > k) {
                        list[at] = list[at - 1];
                        at--;
                    }
                    list[at] = (uint8_t)bit;
                    n++;
                }
            node->rate_list_n[m][r] = (uint8_t)n;
        }
    }
}

// Returns a pointer into the node's own storage, so it lives as long as the node and its contents
// change with the next rebuild. The count is zeroed first, which lets a caller loop over it even
// after a refusal.
const uint8_t *rc_rate_list_get(const rc_node *node, uint32_t mask_idx, uint32_t nss, uint32_t *n)
{
    if (n != nullptr)
        *n = 0;
    if (mask_idx >= RC_MASK_IDX_CNT || nss >= RC_NSS_ROWS) {
        cmnos_error_trace_record();
        return nullptr;
    }
    if (node == nullptr)
        return nullptr;
    const uint32_t r = mask_idx == 0 ? 0u : nss;
    if (n != nullptr)
        *n = node->rate_list_n[mask_idx][r];
    return node->rate_list[mask_idx][r];
}

// Finds the rate a probe should try: the next faster one in the same row of the peer's sorted
// list. Invalid rates are passed over. A barred rate ends the search for all but legacy rates,
// where the walk goes on to the next.
int32_t rc_next_valid_rate(const rc_ctx *ctx, uint64_t valid, uint32_t rix)
{
    if (rix > WAL_RATE_LAST_RIX)
        return RC_RIX_NONE;
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    uint32_t n = 0;
    const uint8_t *list = rc_rate_list_get(ctx->node, m, m == 0 ? 0u : row, &n);
    if (list == nullptr)
        return RC_RIX_NONE;
    /* The faster rates of the peer's (index, NSS) list, in rate order. */
    const uint32_t first = first_rix_of(m), k = kbps_of(rix);
    bool after = false;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t r = first + list[i];
        if (!after) {
            // The second condition finds the right place even if rix itself is no longer in the
            // list: the walk then starts at the first entry that is faster.
            after = r == rix || kbps_of(r) > k;
            if (r == rix)
                continue;
        }
        if (!after || !mask_has(valid, m, r))
            continue;
        if (!rc_rate_skip(ctx, r))
            return (int32_t)r;
        if (m != 0)
            return RC_RIX_NONE; /* the next rate of the row is barred */
    }
    return RC_RIX_NONE;
}

// Chooses by goodput alone, without a probe and without touching the cached rate or the series. It
// moves the best rate's row bound to that rate; candidates lie at or below the bound's position,
// so the bound cannot climb here.
int32_t rc_get_best_rate(rc_ctx *ctx, rc_rate_group *g)
{
    if (ctx == nullptr || ctx->ms == nullptr || g == nullptr || g->mask_idx >= RC_MASK_IDX_CNT)
        return RC_RIX_NONE;
    const uint64_t valid = rc_valid_mask_get(ctx, g->mask_idx);
    rc_cand cand[2 * RC_ROW_MCS];
    if (group_candidates(ctx, g, valid, cand, 2 * RC_ROW_MCS) == 0)
        return RC_RIX_NONE;
    const uint32_t best = (uint32_t)cand[0].rix;
    uint32_t m, row, pos;
    rc_rix_pos(best, &m, &row, &pos);
    if (m != 0 && row < RC_NSS_ROWS)
        g->row[row].row_rix = (int16_t)best;
    return (int32_t)best;
}

namespace {

// Fills one group's series: candidates ordered by goodput, with a probe placed in front when one
// is due. It reads the PERs left by the completion update and leaves the probe kind and rate in
// the group, which the next update uses to recognise the probe's result.
void su_group_find(rc_ctx *ctx, uint32_t gi, rc_rate_group *g, uint32_t now)
{
    rc_mode_state *ms = ctx->ms;
    int16_t(*series)[RC_SERIES_MAX] = rc_series_of(ctx);
    const uint64_t valid = rc_valid_mask_get(ctx, g->mask_idx);
    rc_cand cand[2 * RC_ROW_MCS];
    const uint32_t n = group_candidates(ctx, g, valid, cand, 2 * RC_ROW_MCS);
    // Series and probe are cleared before the early return, so a group that has lost all its rates
    // does not go on offering old ones.
    series[gi][0] = RC_RIX_NONE;
    ms->series_n[gi] = 0;
    g->probe = RC_PROBE_NONE;
    if (n == 0) {
        g->cur_rix = RC_RIX_NONE;
        return;
    }
    const uint32_t best = (uint32_t)cand[0].rix;
    uint32_t brow, bpos, bm;
    rc_rix_pos(best, &bm, &brow, &bpos);
    // The bound follows the best rate down. From then on faster rates of the row come back only
    // through a successful probe.
    if (bm != 0 && brow < RC_NSS_ROWS)
        g->row[brow].row_rix = (int16_t)best;
    int32_t lead = (int32_t)best;
    /* Probe the next faster rate of the best one's row. */
    rc_nss_row &row = g->row[bm == 0 ? 0u : brow];
    // The hold must have climbed above 3. After a failure sets it to -4 that takes eight good
    // completions, and after a probe sets it to 0 it takes four. next_probe_ms is the moment the
    // wait is counted from, not its end.
    if (ms->probe_hold > 3 && now >= row.next_probe_ms + row.probe_period_ms) {
        const int32_t probe = rc_next_valid_rate(ctx, valid, best);
        if (probe >= 0) {
            // The wait is half the minimum, so preset 0 with 37 gives 18 ms after integer
            // division.
            row.probe_period_ms = (uint16_t)(probe_period_min(ctx, false) / 2u);
            row.next_probe_ms = now;
            g->probe = RC_PROBE_CUR_NSS;
            g->probe_rix = (int16_t)probe;
            // The hold belongs to the whole mode state, so a probe in one group also delays probes
            // in the others.
            ms->probe_hold = 0;
            // The probe leads the series and the best known rate follows it, so a failed probe
            // still has the proven rate as its next entry.
            lead = probe;
        } else if (bm != 0 && brow == 0 && usable_rows(ctx) > 1) {
            /* The other NSS row: its known-good rate if worth trying. */
            rc_nss_row &alt = g->row[1];
            const int32_t arix = alt.row_rix >= 0 ? alt.row_rix : RC_RIX_NONE;
            if (arix >= 0 && now >= alt.next_probe_ms + alt.probe_period_ms &&
                rc_should_switch(ms, g, best, (uint32_t)arix, ctx)) {
                // The other row waits the full alternate minimum; rc_probe_period_update doubles
                // this wait when the probe fails.
                alt.probe_period_ms = (uint16_t)probe_period_min(ctx, true);
                alt.next_probe_ms = now;
                g->probe = RC_PROBE_ALT_NSS;
                g->probe_rix = (int16_t)arix;
                ms->probe_hold = 0;
                lead = arix;
            }
        }
    }
    // The lead is written first and skipped among the candidates, so it does not appear twice.
    // With best A, then B and C, a probe P gives P, A, B, C, cut at the series length.
    uint32_t k = 0;
    series[gi][k++] = (int16_t)lead;
    for (uint32_t i = 0; i < n && k < RC_SERIES_MAX; i++)
        if (cand[i].rix != lead)
            series[gi][k++] = cand[i].rix;
    for (uint32_t i = k; i < RC_SERIES_MAX; i++)
        series[gi][i] = RC_RIX_NONE;
    ms->series_n[gi] = (uint8_t)k;
    if (g->cur_rix != lead && g_ratectrl_cfg.debug)
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "RATECTRL_DBGID_RATE_UPDATE: cur_rate:0x%x rate_code:0x%x currPER:%d lastPER:%d Mbps:%d bw_idx:%x "
                 "tpc:0x%x",
                 (uint32_t)(uint16_t)g->cur_rix,
                 wal_rate_table.rows[lead].rate_code,
                 rc_get_rix_per(ms, (uint32_t)lead),
                 g->cur_rix >= 0 ? rc_get_rix_per(ms, (uint32_t)g->cur_rix) : 0u,
                 kbps_of((uint32_t)lead) / 1000u,
                 gi,
                 0u);
    // Set last because the debug message above compares the old cached rate with the new lead.
    g->cur_rix = (int16_t)lead;
}

}  // namespace

/* Packet-log record type 6 (276 bytes): peer id, mode, time; per group
 * its mask index, cached rate, probe kind and series with their PERs and
 * goodputs (44 bytes a group). */
void rc_pktlog_find(const rc_ctx *ctx, uint32_t now)
{
    if (!wal_soc_pktlog_event_enabled(RC_PKTLOG_EVT_FIND) || ctx->pdev == nullptr)
        return;
    void *data = nullptr;
    // If no buffer is obtained the record is dropped and the rate find is unaffected.
    if (wal_soc_pkt_info_post(&data, RC_PKTLOG_TYPE_FIND, RC_PKTLOG_FIND_BYTES) == 0 || data == nullptr)
        return;
    uint8_t *b = static_cast<uint8_t *>(data);
    memset(b, 0, RC_PKTLOG_FIND_BYTES);
    put16(b, ctx->node->sw_peer_id);
    b[2] = (uint8_t)ctx->tx_mode;
    b[3] = ctx->ms->group_mask;
    put32(b + 4, now);
    for (uint32_t g = 0; g < RC_GROUPS; g++) {
        // Each group has a 4-byte head and then 8 bytes per series entry after the 16-byte record
        // head, so entry 2 of group 1 starts at 16 + 44 + 4 + 16 = 80.
        uint8_t *e = b + 16 + 44 * g;
        const rc_rate_group *grp = ctx->ms->grp[g];
        e[0] = grp->mask_idx;
        e[1] = grp->probe;
        put16(e + 2, (uint16_t)grp->cur_rix);
        for (uint32_t k = 0; k < RC_SERIES_MAX; k++) {
            const int16_t rix = rc_series_of(ctx)[g][k];
            uint8_t *se = e + 4 + 8 * k;
            put16(se, (uint16_t)rix);
            // 0xFF marks an entry beyond the series length, where the goodput field is 0.
            se[2] = k < ctx->ms->series_n[g] && rix >= 0 ? (uint8_t)rc_get_rix_per(ctx->ms, (uint32_t)rix) : 0xFFu;
            // Dividing by 100 takes the percentage back out and logs the goodput in kbit/s.
            put32(se + 4, k < ctx->ms->series_n[g] && rix >= 0 ? goodput_of(ctx->ms, (uint32_t)rix) / 100u : 0u);
        }
    }
    wal_soc_pkt_info_post_ext(&data, RC_PKTLOG_TYPE_FIND, RC_PKTLOG_FIND_BYTES, 0, 0, ctx->pdev->mac_id);
}

// Refreshes the series of the groups in use for a single-user mode. It returns 0 only when
// context, node or rate object is missing; 1 does not promise that a rate was found. Multi-user
// modes are counted and left to their own choice.
uint32_t rc_rate_find(wal_pdev *pdev, void *vdev, uint32_t now, rc_ctx *ctx, void *scratch)
{
    (void)vdev;
    if (ctx == nullptr || ctx->node == nullptr || ctx->rs == nullptr)
        return 0;
    if (ctx->pdev == nullptr)
        ctx->pdev = pdev;
    // A caller that passes scratch memory must provide at least 276 bytes.
    if (scratch != nullptr)
        memset(scratch, 0, 276);
    if (ctx->tx_mode > 3) {
        cmnos_error_trace_record();
        return 1;
    }
    if (ctx->rcp != nullptr)
        ctx->rcp->rate_finds++;
    if (ctx->tx_mode > 1 || ctx->ms == nullptr)
        return 1; /* the per-user selection of the multi-user modes is not made here */
    bool changed = false;
    for (uint32_t gi = 0; gi < RC_GROUPS; gi++) {
        rc_rate_group *g = ctx->ms->grp[gi];
        if (!(ctx->ms->group_mask >> gi & 1u)) {
            // A group out of use holds no cached rate, so nothing left from when it was in use can
            // be read as current.
            g->cur_rix = RC_RIX_NONE;
            continue;
        }
        // The previous lead is read from the series because the cached rate has usually just been
        // cleared; that clearing is what started this rate find.
        const int16_t before = ctx->ms->series_n[gi] != 0 ? rc_series_of(ctx)[gi][0] : (int16_t)RC_RIX_NONE;
        su_group_find(ctx, gi, g, now);
        if (g->cur_rix >= 0 && g->cur_rix != before)
            changed = true;
    }
    // The node's current rate code follows group 0 and keeps its old value when that group found
    // nothing.
    const rc_rate_group *g0 = ctx->ms->grp[0];
    if (g0->cur_rix >= 0)
        ctx->node->cur_rate_code = wal_rate_table.rows[g0->cur_rix].rate_code;
    /* A new rate brings the tuning of the selected preset back. */
    if (changed)
        rc_rate_preset(g_ratectrl_cfg.preset_sel);
    rc_pktlog_find(ctx, now);
    return 1;
}

/* ---- the completion update --------------------------------------------------------------- */

uint8_t rc_per_ewma(uint32_t rix, uint32_t row, uint32_t old_per, uint32_t sample, const rc_txcomp_series *s,
                    const rc_mode_state *ms, uint32_t profile, uint32_t cached)
{
    (void)row;
    (void)ms;
    const uint32_t r = s->retries > 1 ? s->retries : 1u;
    // Each earlier try counts as a complete loss: 40% lost on the third try gives (40 + 200) / 3 =
    // 80. A retry count of 0 is treated as 1, which also avoids dividing by zero.
    const uint32_t s2 = (sample + (r - 1) * 100u) / r;
    uint32_t v;
    // This case takes the configured weight even when the rate is cached.
    const bool rts_probe = rix == 140 && (s->flags_b & 0x6u) != 0;
    if (cached && !rts_probe) {
        // A rate in use gives a quarter of the weight to the new sample. Old PER 20 with a sample
        // of 10 gives 17; with a sample of 40 on the third try it gives 35. Samples up to 15 are
        // taken without the retry penalty.
        v = sample <= 15 ? (6 * old_per + 2 * sample) / 8 : (6 * old_per + (2 * (sample + (r - 1) * 100u)) / r) / 8;
    } else {
        const uint32_t w =
            (rts_probe || rix > 43) ? g_ratectrl_cfg.beta_exp_avg[profile < RC_PROFILES ? profile : 0] : 8u;
        const uint32_t x = sample <= 15 ? sample : s2;
        // With weight 8, an old PER of 20 and a value of 80 give 27. Integer division rounds down,
        // so a value only slightly above the old PER changes nothing: 22 against 20 stays at 20. A
        // weight of 0 makes the sample the new PER.
        v = w == 0 ? x : ((w - 1) * old_per + x) / w;
    }
    return (uint8_t)(v > 255 ? 255 : v);
}

// Keeps PERs from falling as position or stream count rises. A raised PER is carried to higher
// positions and rows, a lowered one to lower positions and rows. The caller has to store the
// rate's own PER itself, and equal values change nothing.
void rc_per_monotonic(rc_mode_state *ms, rc_rate_group *g, uint32_t row, uint32_t pos, uint32_t old_per,
                      uint32_t new_per, uint32_t n_rows)
{
    (void)ms;
    if (row >= RC_NSS_ROWS)
        return;
    const uint32_t rows = n_rows < RC_NSS_ROWS ? n_rows : RC_NSS_ROWS;
    if (new_per > old_per) {
        for (uint32_t r = row; r < rows; r++)
            for (uint32_t p = r == row ? pos + 1 : pos; p < RC_ROW_MCS; p++) {
                // The row is already in order, so the first entry that is high enough ends it. In
                // a row of 5, 10, 20, 40, raising position 1 to 25 lifts the 20 to 25 and leaves
                // the 40.
                if (g->row[r].per[p] >= new_per)
                    break;
                g->row[r].per[p] = (uint8_t)new_per;
            }
    } else if (new_per < old_per) {
        // The other rows start at the same position as the changed rate, since fewer streams at
        // the same position are expected to lose no more.
        for (int32_t r = (int32_t)row; r >= 0; r--)
            for (int32_t p = (uint32_t)r == row ? (int32_t)pos - 1 : (int32_t)pos; p >= 0; p--) {
                if (g->row[r].per[p] <= new_per)
                    break;
                g->row[r].per[p] = (uint8_t)new_per;
            }
    }
}

// Stores the PER and then brings the other legacy rates into line. It has to compare kbit/s for
// all of them because rix order is not rate order, so there is no early stop as in
// rc_per_monotonic.
void rc_legacy_per_monotonic(rc_mode_state *ms, uint32_t rix, uint32_t new_per)
{
    if (rix >= RC_LEGACY_RATES)
        return;
    ms->legacy_per[rix] = (uint8_t)new_per;
    const uint32_t k = kbps_of(rix);
    for (uint32_t i = 0; i < RC_LEGACY_RATES; i++) {
        if (kbps_of(i) > k && ms->legacy_per[i] < new_per)
            ms->legacy_per[i] = (uint8_t)new_per;
        else if (kbps_of(i) < k && ms->legacy_per[i] > new_per)
            ms->legacy_per[i] = (uint8_t)new_per;
    }
}

// Hands one user's result on to the per-user records; the single-user groups and their PERs are
// not touched.
void rc_ofdma_user_update(rc_ctx *ctx, const rc_txcomp_series *s)
{
    g_rc_ofdma_updates++;
    rc_ofdma_update(ctx != nullptr ? ctx->rc_vdev : nullptr, ctx, s);
}

uint32_t rc_ofdma_user_updates(void) { return g_rc_ofdma_updates; }

// Closes a failed probe. The probe mark is read before it is cleared because the two kinds wait
// differently, and dropping the cached rate brings on a new rate find that no longer leads with
// the probe.
void rc_probe_period_update(rc_ctx *ctx, rc_rate_group *g, uint32_t rix, uint32_t now)
{
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    rc_nss_row &nr = g->row[m == 0 || row >= RC_NSS_ROWS ? 0u : row];
    const bool alt = g->probe == RC_PROBE_ALT_NSS;
    g->probe = RC_PROBE_NONE;
    g->cur_rix = RC_RIX_NONE;
    if (!alt) {
        // The rate find adds the period again, so a failure makes the row wait two periods: with
        // 18 ms, a probe that fails at 1000 stores 1018 and the next is possible from 1036.
        nr.next_probe_ms = now + nr.probe_period_ms;
        return;
    }
    /* Towards the other NSS: keep its known-good rate at or below the
     * probed one and wait twice as long, up to the maximum. */
    if (nr.row_rix < 0 || (int32_t)rix < nr.row_rix)
        nr.row_rix = (int16_t)rix;
    const uint32_t mx = probe_period_max(ctx, true);
    // With preset 0 in a single-user mode and no pdev override, the wait grows from 100 to 200 and
    // then stays at 400 ms.
    const uint32_t twice = 2u * nr.probe_period_ms;
    nr.probe_period_ms = (uint16_t)(twice < mx ? twice : mx);
    nr.next_probe_ms = now;
}

// Judges a probe. Success makes the probed rate the row's new bound, so the next rate find can
// pick it like any other candidate; failure goes to rc_probe_period_update. The PER is passed by
// pointer because a success may correct it before the caller stores it.
void rc_probe_result(rc_ctx *ctx, rc_rate_group *g, uint32_t rix, const rc_txcomp_series *s, uint8_t *per, uint32_t now)
{
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    if (m != 0 && row >= RC_NSS_ROWS)
        return;
    rc_nss_row &nr = g->row[m == 0 ? 0u : row];
    const uint32_t prof = ctx->rc_profile < RC_PROFILES ? ctx->rc_profile : 0u;
    // No frames or impossible counts are taken as total loss, so such a probe cannot succeed.
    const uint32_t sample = s->nFrames > 0 && s->nBad <= s->nFrames ? s->nBad * 100u / s->nFrames : 100u;
    // A probe that needed a second try fails even if all its frames then got through.
    const bool ok = s->retries < 2 && s->nFrames > 0 && sample < g_ratectrl_cfg.rc_probe_succ_per_thr[prof];
    if (!ok) {
        rc_probe_period_update(ctx, g, rix, now);
        return;
    }
    const bool alt = g->probe == RC_PROBE_ALT_NSS;
    g->probe = RC_PROBE_NONE;
    nr.row_rix = (int16_t)rix;
    // An old high PER would outweigh one good result and let the rate lose the next comparison, so
    // anything above 30 is set to 20.
    if (*per > 30)
        *per = 20;
    const int32_t old = g->cur_rix;
    // The reference is the rate cached up to now, in units of 100 kbit/s: 144400 kbit/s is stored
    // as 1444.
    g->ref_rate = (uint16_t)((old >= 0 ? kbps_of((uint32_t)old) : 0u) / 100u);
    const uint32_t period = probe_period_min(ctx, false);
    g->cur_rix = RC_RIX_NONE;
    // Dating the last probe one period back makes the row's wait count as over, so the climb can
    // go on as soon as the probe hold allows it.
    if (!alt)
        nr.next_probe_ms = now - period;
    /* Lower groups that wait for this one come back with their rate. */
    rc_mode_state *ms = ctx->ms;
    // The group number comes from pointer distance, so g has to be an element of this mode state's
    // own groups array.
    const uint32_t gi = (uint32_t)(g - &ms->groups[0]);
    for (uint32_t j = 0; j < gi && j < RC_GROUPS; j++) {
        if (!(ms->nss_probe_mask >> j & 1u))
            continue;
        rc_rate_group *lg = ms->grp[j];
        // The waiting bit is cleared before the group is examined, so a group without a cached
        // rate stops waiting as well.
        ms->nss_probe_mask = (uint8_t)(ms->nss_probe_mask & ~(1u << j));
        if (lg->cur_rix < 0)
            continue;
        uint32_t lm, lrow, lpos;
        rc_rix_pos((uint32_t)lg->cur_rix, &lm, &lrow, &lpos);
        rc_nss_row &lr = lg->row[lm == 0 || lrow >= RC_NSS_ROWS ? 0u : lrow];
        lr.row_rix = lg->cur_rix;
        lr.next_probe_ms = now - period / 2u;
        lg->cur_rix = RC_RIX_NONE;
    }
}

// Keeps the last 64 outcomes as one bit each, with rts_cnt as the number of set bits. The counter
// moves only when the overwritten bit changes, which keeps the two equal without recounting.
void rc_rts_hist_update(rc_node *node, uint32_t rts_used, uint32_t prot_flags, uint32_t retried)
{
    const bool rts = (rts_used && prot_flags) || retried;
    const bool was = (node->rts_hist >> node->rts_pos & 1u) != 0;
    if (rts && !was) {
        node->rts_hist |= 1ull << node->rts_pos;
        node->rts_cnt++;
    } else if (!rts && was) {
        node->rts_hist &= ~(1ull << node->rts_pos);
        node->rts_cnt--;
    }
    // Wraps from 63 to 0, where the oldest outcome is overwritten next.
    node->rts_pos = (uint8_t)((node->rts_pos + 1) & 63u);
}

// Takes MCS 15 out of the peer's EHT masks and repairs whatever still points at it. The mask bits
// go first, then the row bounds and cached rates, then the sorted lists.
void rc_mcs15_disable(rc_ctx *ctx)
{
    rc_rate_obj *rs = ctx->rs;
    uint32_t top = 0;
    for (uint32_t i = 11; i < RC_MASK_IDX_CNT; i++)
        if (rs->rate_mask[i] != 0)
            top = i;
    for (uint32_t i = 11; i <= top; i++) {
        rs->rate_mask[i] &= ~RC_MCS15_BIT;
        // MCS 15 is position 1 of the first row, right after MCS 14.
        const int32_t gone = (int32_t)first_rix_of(i) + 1;
        rc_rate_group *g = group_of_mask(ctx->ms, i);
        if (g == nullptr)
            continue;
        // Read after the bit was cleared, so the searches below cannot return MCS 15 again.
        const uint64_t valid = rc_valid_mask_get(ctx, i);
        for (uint32_t r = 0; r < RC_NSS_ROWS; r++) {
            if (g->row[r].row_rix != gone)
                continue;
            /* The rate below it (MCS 14), else the row's lowest valid one. */
            int32_t to = rc_rate_pos_search(ctx, valid, i, r, 1, 0);
            // If this search finds nothing either, the bound becomes RC_RIX_NONE and the row
            // offers no candidates.
            if (to < 0)
                to = rc_rate_pos_search(ctx, valid, i, r, (int32_t)rc_geom_mcs(i) - 1, 1);
            g->row[r].row_rix = (int16_t)to;
            g->cur_rix = RC_RIX_NONE;
        }
        if (g->cur_rix == gone)
            g->cur_rix = RC_RIX_NONE;
    }
    // rc_next_valid_rate walks the sorted lists, which would otherwise still contain the removed
    // rate.
    rc_rate_lists_build(ctx->node);
}

namespace {

/* Folds the small-packet accumulator of group gi into its rate's PER as
 * one sample and empties it. */
void accum_eval(rc_ctx *ctx, uint32_t gi)
{
    auto &a = ctx->node->accum[gi];
    const int32_t rix = a.rix;
    const uint32_t frames = a.frames, fails = a.fails;
    // Emptied before the checks, so a pool with an unusable rix is discarded and not kept for the
    // next completion.
    a.frames = a.fails = 0;
    if (frames == 0 || rix < 0 || (uint32_t)rix > WAL_RATE_LAST_RIX)
        return;
    uint32_t m, row, pos;
    rc_rix_pos((uint32_t)rix, &m, &row, &pos);
    rc_rate_group *g = group_of_mask(ctx->ms, m);
    uint8_t *slot = per_slot(ctx->ms, g, (uint32_t)rix);
    if (g == nullptr || slot == nullptr)
        return;
    // Failures are clipped to the frame count, which keeps the sample within 0 to 100; 3 of 12
    // gives 25.
    const uint32_t sample = (fails > frames ? frames : fails) * 100u / frames;
    rc_txcomp_series one{};
    // One try means that the pooled sample carries no retry penalty.
    one.retries = 1;
    const bool cached = rix == g->row[m == 0 ? 0u : row].row_rix || rix == g->cur_rix;
    const uint32_t old = *slot;
    const uint32_t nv = rc_per_ewma((uint32_t)rix, row, old, sample, &one, ctx->ms, ctx->rc_profile, cached);
    if (ctx->rcp != nullptr)
        ctx->rcp->per_updates++;
    if (nv == old)
        return;
    // The legacy routine writes the rate's own PER, while the other branch must store it before
    // ordering its neighbours.
    if ((uint32_t)rix < RC_LEGACY_RATES)
        rc_legacy_per_monotonic(ctx->ms, (uint32_t)rix, nv);
    else {
        *slot = (uint8_t)nv;
        rc_per_monotonic(ctx->ms, g, row, pos, old, nv, ctx->n_rows);
    }
}

}  // namespace

// Learns from one series entry. Counts become a sample, small ones may be pooled, the sample is
// averaged into the rate's PER, and that PER then settles a running probe or lowers the row's
// bound. It does not choose a new rate; it clears the cached one, and rc_txcomp_update reacts
// after the last entry.
void _rcUpdate_HT(void *vdev, rc_ctx *ctx, const rc_txcomp_series *s, uint32_t *tpc_slot, uint32_t now)
{
    (void)vdev;
    if (ctx->tx_mode > 1) {
        rc_ofdma_user_update(ctx, s);
        /* A station's answer: the RU size's reference rate is the uplink
         * rate its next Triggers give it. */
        if (ctx->uplink && ctx->node != nullptr && ctx->ru_size < 16)
            if (const rc_ofdma_user *u = rc_ofdma_user_of(&ctx->node->mu_state, ctx->ru_size))
                if (u->ref_rix <= WAL_RATE_LAST_RIX)
                    ctx->node->ul_ru_rix[ctx->ru_size] = u->ref_rix;
        return;
    }
    rc_node *node = ctx->node;
    rc_mode_state *ms = ctx->ms;
    const rc_cfg &c = g_ratectrl_cfg;
    if (c.rts_coll_stats && ctx->rc_profile == 1)
        rc_rts_hist_update(
            node, s->flags & RC_SER_F_RTS, s->flags & (RC_SER_F_PROT_A | RC_SER_F_PROT_B), s->flags & RC_SER_F_RETRIED);
    // Written before any filtering, so an entry that is ignored below still reports its power.
    // rc_txcomp_update passes the same slot for all entries, which leaves the last one's value in
    // it.
    if (tpc_slot != nullptr)
        *tpc_slot = s->tpc;
    /* The PER sample: only from counts the hardware can have. */
    int32_t sample = -1;
    // A sample that stays negative means there is no PER to learn, while the acknowledgement
    // handling further down still runs. The value is 0 to 100 and indexes the histogram directly,
    // which therefore needs 101 slots.
    if (s->nFrames > 0 && s->nBad <= s->nFrames) {
        sample = (int32_t)(s->nBad * 100u / s->nFrames);
        if (ctx->rcp != nullptr)
            ctx->rcp->per_hist[sample]++;
    }
    if ((s->flags & RC_SER_F_EXCLUDE) || (s->retries == 0 && !(s->flags & RC_SER_F_RETRIED) && s->nFrames == 0) ||
        s->rate_code == 0)
        return;
    // The bandwidth is a 3-bit field; values without a table column become WAL_RATE_NONE and are
    // refused by the next test.
    const uint32_t bw = s->bw_word >> 21 & 7u;
    const uint32_t rix = bw < BW_CNT ? rt_code_to_index(s->rate_code, bw) : WAL_RATE_NONE;
    if (rix > WAL_RATE_LAST_RIX) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    rc_rate_obj *rs = ctx->rs;
    // Unless the node accepts any rate, the index must have a position in the peer's set and the
    // rate must be in the peer's mask, so a foreign rate teaches nothing.
    if (!(rs->flags & RC_RS_F_ANY_RATE)) {
        if (rs->pos[m] < 0 || (uint32_t)rs->pos[m] >= rs->n_pos || !mask_has(rs->rate_mask[m], m, rix))
            return;
    }
    rc_rate_group *g = group_of_mask(ms, m);
    if (g == nullptr || row >= RC_NSS_ROWS)
        return;
    rc_nss_row &nr = g->row[m == 0 ? 0u : row];
    // With the pdev limit on, a result for a rate above the row's bound only resets that bound;
    // its losses are not learned.
    if (ctx->rcp != nullptr && (ctx->rcp->rc_word & RC_PDEV_W_LIMIT_ON) == RC_PDEV_W_LIMIT_ON &&
        !(s->flags_b & RC_SER_B_NO_RTS_CNT) && nr.row_rix >= 0 && (int32_t)rix > nr.row_rix) {
        const int32_t r = rc_get_lowest_validtx_mcs_for_bw(ctx, g, m);
        if (r >= 0)
            nr.row_rix = (int16_t)r;
        return;
    }
    if (m != 0 && row >= usable_rows(ctx))
        return; /* a stream count the peer does not take */
    if (c.debug)
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "RATECTRL_DBGID_RATE_UPDATE: _rcUpdate_HT is_gtx_tx %d ptx_rc 0x%x ptx_tpc %d nFrames %d retries %d "
                 "nBad %d flags 0x%x",
                 (s->flags_b & RC_SER_B_GTX) ? 1u : 0u,
                 s->rate_code,
                 s->tpc,
                 s->nFrames,
                 s->retries,
                 s->nBad,
                 s->flags);
    if (s->flags_b & RC_SER_B_RTS_ABORT) {
        ms->rts_per_pending = 0;
        ms->rts_abort_cnt++;
        // Aborted RTS exchanges are only counted until they reach the profile's threshold, so a
        // few of them leave the PERs alone.
        if (ms->rts_abort_cnt < c.no_ack_thr[ctx->rc_profile < RC_PROFILES ? ctx->rc_profile : 0])
            return;
        const uint32_t maxmcs = bw > 10 ? 16u : bw > 6 ? 14u : bw > 2 ? 12u : bw == 0 ? 12u : 8u;
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "RATECTRL_DBGID_RATE_UPDATE: RTS abort- Set 30%% PER for bw %d rc_profile %d tries %d maxmcs %d",
                 bw,
                 ctx->rc_profile,
                 ctx->tries,
                 maxmcs);
        for (uint32_t r = 0; r < RC_NSS_ROWS; r++)
            for (uint32_t p = 0; p < maxmcs && p < RC_ROW_MCS; p++) {
                const uint32_t v = (g->row[r].per[p] + 100u) % 256u;
                g->row[r].per[p] = (uint8_t)(v > 100 ? v : 100u);
            }
        return;
    }
    /* MCS 15 failing again and again: EHT MCS 15 leaves the peer's rates. */
    if (c.mcs15_cnt_enable && wal_rc_mcs(wal_rate_table.rows[rix].rate_code) == 15 && s->ack == 0 &&
        !(node->mcs15_cnt & RC_MCS15_STOPPED)) {
        node->mcs15_cnt++;
        // The stop mark shares the counter's word and is masked out of the comparison. Once it is
        // set, neither the count nor the removal runs again.
        if ((node->mcs15_cnt & ~RC_MCS15_STOPPED) >= c.mcs15_cnt_limit && (node->rate_flags & RC_NODE_RF_MCS15)) {
            rc_mcs15_disable(ctx);
            node->mcs15_cnt |= RC_MCS15_STOPPED;
        }
    }
    // Taken before the probe handling below, which may move the bound or clear the cached rate. It
    // selects the quicker average and permits the drop at the end.
    const bool cached = (int32_t)rix == nr.row_rix || (int32_t)rix == g->cur_rix;
    uint8_t *slot = per_slot(ms, g, rix);
    if (slot == nullptr)
        return;
    /* Small-packet accumulation: short PPDUs are pooled per group until
     * they carry enough frames or failures for one sample. */
    const uint32_t gi = (uint32_t)(g - &ms->groups[0]);
    if (sample >= 0 && c.en_small_pkt_per_support && s->nFrames < c.accum_frames && gi < 5) {
        auto &a = node->accum[gi];
        const uint32_t thr = rc_no_ack_thr_get(ctx->rcp != nullptr ? ctx->rcp->rc_word : 0u, 0, 1);
        // The limit shrinks with retries: a threshold of 4 gives 8, 4, 2 and 1 for 0, 1, 2 and 3
        // retries. Pooling needs it above the row's unacknowledged count, so a row that is already
        // failing has its samples counted at once.
        const uint32_t lim = s->retries == 0 ? thr << 1 : (s->retries - 1 < 32 ? thr >> (s->retries - 1) : 0u);
        if (lim > nr.xretry_cnt) {
            if (a.frames != 0 && (a.rix != (int16_t)rix || node->accum_bw != bw)) {
                /* Another rate: what the accumulator holds counts for its
                 * own rate before it starts again. */
                if (c.en_clear_on_rate_mismatxh)
                    accum_eval(ctx, gi);
                // Without the configured evaluation, the old rate's pooled frames are dropped
                // here. Either way the pool restarts with one rate and one bandwidth.
                a.frames = a.fails = 0;
            }
            a.rix = (int16_t)rix;
            node->accum_bw = (uint8_t)bw;
            a.frames = (uint16_t)(a.frames + s->nFrames);
            a.fails = (uint16_t)(a.fails + s->nBad);
            if (a.fails < c.accum_fails && a.frames < c.accum_frames)
                sample = -2; /* pooled: no sample of its own */
            else {
                // The divisor cannot be 0, because a sample of 0 or more means this entry brought
                // at least one frame.
                sample = (int32_t)(a.fails * 100u / a.frames);
                a.frames = a.fails = 0;
            }
        }
    }
    // Read after the pooling, since evaluating another rate's pool can also change this one
    // through the monotonic rule.
    const uint32_t old = *slot;
    uint32_t nv = old;
    if (sample >= 0) {
        nv = rc_per_ewma(rix, row, old, (uint32_t)sample, s, ms, ctx->rc_profile, cached ? 1u : 0u);
        if (ctx->rcp != nullptr)
            ctx->rcp->per_updates++;
    }
    /* Excessive retries. */
    if (s->ack == 0) {
        // Counts unacknowledged entries per row, across all rates of that row.
        nr.xretry_cnt++;
    } else if (nv <= nr.per_floor || s->nBad < s->nFrames) {
        nr.xretry_cnt = 0;
    }
    // A threshold of 0 switches the penalty off.
    const uint32_t xthr = rc_no_ack_thr_get(ctx->rcp != nullptr ? ctx->rcp->rc_word : 0u, 0, ctx->rc_profile);
    if (xthr != 0 && nr.xretry_cnt >= xthr) {
        // Adds 30 with a ceiling of 100, so 45 becomes 75 and 80 becomes 100. It applies even
        // without a sample, because an entry lacking any acknowledgement may carry no counts. The
        // hold of -4 keeps probes away for a while.
        nr.xretry_cnt = 0;
        ms->probe_hold = -4;
        nv = nv + 30 > 100 ? 100u : nv + 30;
    }
    // The probe is settled after averaging and before the PER is stored, because a success may
    // replace the value.
    if (g->probe != RC_PROBE_NONE && (int32_t)rix == g->probe_rix) {
        uint8_t pv = (uint8_t)nv;
        rc_probe_result(ctx, g, rix, s, &pv, now);
        nv = pv;
    } else if (s->nFrames > 3u * s->nBad) {
        // More than three frames per failure counts as good: 3 bad of 10 passes, 3 of 9 does not.
        // The ceiling of 8 only limits the counter, as a failure resets it to -4 from any height.
        if (ms->probe_hold < 8)
            ms->probe_hold++;
    } else {
        // An entry with no frames at all also ends up here, since 0 is not greater than 0.
        ms->probe_hold = -4;
    }
    if (nv != old) {
        if (rix < RC_LEGACY_RATES)
            rc_legacy_per_monotonic(ms, rix, nv);
        else {
            *slot = (uint8_t)nv;
            rc_per_monotonic(ms, g, row, pos, old, nv, ctx->n_rows);
        }
    }
    // Runs after the PER is stored, so the rate find that follows compares with the new value.
    // When the node has a PHY rate cap, only rates at or above it are dropped.
    if (cached && nv >= c.rc_rate_max_per_thr[ctx->rc_profile < RC_PROFILES ? ctx->rc_profile : 0] &&
        (node->cap_phyrate_kbps == 0 || kbps_of(rix) >= node->cap_phyrate_kbps))
        rc_rate_drop(ctx, g, rix);
    if (c.debug)
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "RATECTRL_DBGID_RATE_UPDATE: _rcUpdate_HT bw_idx:8/nss_idx:8/xRetry:16 0x%08x ",
                 bw << 24 | row << 16 | nr.xretry_cnt);
}

/* Packet-log record type 7 (64 bytes): peer id, mode, series count,
 * time, the 20 MHz group's cached rate after the update; per series (up to
 * five, 8 bytes each) its rate code, rix, PER and the PERs of the next
 * slower and faster rates of its row (0xFF none), and its flags byte. */
void rc_pktlog_update(const rc_ctx *ctx, const rc_txcomp_info *info)
{
    if (!wal_soc_pktlog_event_enabled(RC_PKTLOG_EVT_UPDATE) || ctx->pdev == nullptr)
        return;
    void *data = nullptr;
    if (wal_soc_pkt_info_post(&data, RC_PKTLOG_TYPE_UPDATE, RC_PKTLOG_UPDATE_BYTES) == 0 || data == nullptr)
        return;
    uint8_t *b = static_cast<uint8_t *>(data);
    memset(b, 0, RC_PKTLOG_UPDATE_BYTES);
    put16(b, ctx->node->sw_peer_id);
    b[2] = (uint8_t)info->tx_mode;
    b[3] = info->n_series;
    put32(b + 4, info->time_ms);
    put16(b + 8, (uint16_t)ctx->ms->grp[0]->cur_rix);
    // The record has room for five entries, while the count byte above keeps the number the
    // completion reported.
    const uint32_t n = info->n_series < RC_SERIES_MAX ? info->n_series : RC_SERIES_MAX;
    for (uint32_t k = 0; k < n; k++) {
        const rc_txcomp_series &s = info->series[k];
        // The last of five entries starts at 12 + 32 = 44 and ends before byte 52, inside the
        // 64-byte record.
        uint8_t *e = b + 12 + 8 * k;
        const uint32_t bw = s.bw_word >> 21 & 7u;
        const uint32_t rix = bw < BW_CNT ? rt_code_to_index(s.rate_code, bw) : WAL_RATE_NONE;
        put16(e, s.rate_code);
        put16(e + 2, rix);
        e[4] = e[5] = e[6] = 0xFF;
        if (rix <= WAL_RATE_LAST_RIX && info->tx_mode <= 1) {
            uint32_t m, row, pos;
            rc_rix_pos(rix, &m, &row, &pos);
            e[4] = (uint8_t)rc_get_rix_per(ctx->ms, rix);
            // Neighbours are found by position, which is why legacy rates, whose positions are not
            // in rate order, leave both bytes at 0xFF.
            if (m != 0 && pos > 0)
                e[5] = (uint8_t)rc_get_rix_per(ctx->ms, (uint32_t)rix_at(m, row, pos - 1));
            if (m != 0 && pos + 1 < rc_geom_mcs(m))
                e[6] = (uint8_t)rc_get_rix_per(ctx->ms, (uint32_t)rix_at(m, row, pos + 1));
        }
        e[7] = s.flags_b;
    }
    wal_soc_pkt_info_post_ext(&data, RC_PKTLOG_TYPE_UPDATE, RC_PKTLOG_UPDATE_BYTES, 0, 0, ctx->pdev->mac_id);
}

// Entry point for one completed PPDU. It finds the node, selects the state for mode and profile,
// learns from each series entry, and runs the rate find only if a group in use ended up without a
// cached rate. RTS rate and green-TX power come after that so they see the final choice.
void rc_txcomp_update(wal_pdev *pdev, void *peer, rc_txcomp_info *info)
{
    const qcache_peer *qp = static_cast<const qcache_peer *>(peer);
    if (qp == nullptr || info == nullptr)
        return;
    rc_node *node = rc_node_of_peer_id(qp->sw_peer_id);
    if (node == nullptr || node->rs == nullptr || node->rs->n_pos == 0)
        return;
    rc_ctx ctx;
    // Starts as mode 0, profile 0; the real mode, profile and state are filled in below once the
    // node and the completion have been checked.
    rc_ctx_init(&ctx, node, pdev, 0, 0);
    ctx.qpeer = const_cast<qcache_peer *>(qp);
    rc_vdev *rv = rc_vdev_get(node->wal_vdev_ptr);
    ctx.rc_vdev = rv;
    // Profile 1 is used only when the node has a separate low-latency state, so its tuning is not
    // applied to the ordinary one.
    if (node->low_latency && info->tx_mode <= 1 && node->rs->ll != nullptr) {
        if (ctx.rcp != nullptr)
            ctx.rcp->ll_events++;
        ctx.rc_profile = 1;
    }
    if (info->tx_mode > 3) {
        cmnos_error_trace_record();
        return;
    }
    ctx.tx_mode = info->tx_mode;
    ctx.ru_size = info->ru_size;
    ctx.uplink = info->uplink;
    /* MU-MIMO users keep their per-user records beside the OFDMA state. */
    ctx.ms = rc_mode_state_get(info->tx_mode == 3 ? 2u : info->tx_mode, node->rs, ctx.rc_profile == 1);
    if (ctx.ms == nullptr)
        return;
    if (info->tx_mode >= 2 && node->peer_params.phymode <= 15)
        return;
    if (ctx.rcp != nullptr)
        ctx.rcp->updates++;
    if (ctx.rcp != nullptr && ctx.rcp->stats_flag)
        for (uint32_t g = 0; g < RC_GROUPS; g++) {
            const int32_t r = ctx.ms->grp[g]->cur_rix;
            // Reported in units of 1024 kbit/s, so 144400 reads as 141. These are the rates from
            // before this completion is learned.
            info->rates[g] = (uint16_t)(r >= 0 ? kbps_of((uint32_t)r) >> 10 : 0u);
        }
    const uint32_t now = info->time_ms;
    if (info->n_series == 0) {
        // A completion without entries teaches nothing, but it can ask for the cached rates to be
        // dropped, which leads to a fresh rate find below.
        if (info->tx_mode <= 1 && info->probe_clear == 1)
            for (uint32_t g = 0; g < RC_GROUPS; g++)
                ctx.ms->grp[g]->cur_rix = RC_RIX_NONE;
    } else {
        const uint32_t n = info->n_series < RC_SERIES_MAX ? info->n_series : RC_SERIES_MAX;
        for (uint32_t i = 0; i < n; i++) {
            ctx.tries = i + 1;
            _rcUpdate_HT(nullptr, &ctx, &info->series[i], info->tpc_slot, now);
            /* RTS exchanges count at the vdev's current RTS rate. */
            if (rv != nullptr && (info->series[i].flags & RC_SER_F_RTS) &&
                !(info->series[i].flags_b & RC_SER_B_NO_RTS_CNT))
                rc_rts_count(rv, rv->rts_cur_rix, info->series[i].ack == 0 ? 1u : 0u);
        }
        // The last entry's stream count is kept, as a count and not zero-based.
        if (node->low_latency)
            node->cur_nss = (uint8_t)(wal_rc_nss(info->series[n - 1].rate_code) + 1);
        /* A downlink multi-user completion: the per-user choice of its RU
         * size (a station's answers leave the rate its Triggers ask for). */
        if (info->tx_mode >= 2 && !info->uplink)
            (void)rc_ofdma_rate_find(&ctx, now);
    }
    // A value of -1 asks once for a restart: it is set to 0 here and all groups lose their cached
    // rate, so the next completion does not repeat it.
    if (info->tx_mode <= 1 && rc_any_rate_cached(&ctx) && node->mask_fixed_rix[info->tx_mode] == -1) {
        if (ctx.rcp != nullptr)
            ctx.rcp->mask_resets++;
        node->mask_fixed_rix[info->tx_mode] = 0;
        for (uint32_t g = 0; g < RC_GROUPS; g++)
            ctx.ms->grp[g]->cur_rix = RC_RIX_NONE;
    }
    /* The rate find runs when a group in use lost its cached rate. */
    bool need = false;
    if (info->tx_mode <= 1)
        for (uint32_t g = 0; g < RC_GROUPS; g++)
            if ((ctx.ms->group_mask >> g & 1u) && ctx.ms->grp[g]->cur_rix == RC_RIX_NONE)
                need = true;
    // Runs once after all entries, however many groups lost their rate, because one rate find
    // serves every group in use.
    if (need)
        (void)rc_rate_find(pdev, nullptr, now, &ctx, nullptr);
    const rc_rate_group *g0 = ctx.ms->grp[0];
    if (info->tx_mode <= 1 && g0->cur_rix >= 0)
        node->cur_rate_code = wal_rate_table.rows[g0->cur_rix].rate_code;
    if (info->tx_mode <= 1 && rv != nullptr) {
        /* The RTS rate and the green-TX power follow each group's rate. */
        if (g0->cur_rix >= 0)
            (void)rc_rts_rate_choose(rv, kbps_of((uint32_t)g0->cur_rix));
        for (uint32_t g = 0; g < RC_GROUPS; g++)
            if ((ctx.ms->group_mask >> g & 1u) && ctx.ms->grp[g]->cur_rix >= 0)
                (void)rc_gtx_update(rv, node, info, g, (uint32_t)ctx.ms->grp[g]->cur_rix, 0);
    }
    // Logged last, so the record shows the cached rate after both learning and rate find.
    rc_pktlog_update(&ctx, info);
}

/* ---- series for the scheduler -------------------------------------------------------------- */

namespace {

/* The single-user state the node's data goes out with: the low-latency
 * one once the node has it. */
const rc_mode_state *served_state(const rc_node *node)
{
    if (node == nullptr || node->rs == nullptr)
        return nullptr;
    return node->low_latency && node->rs->ll != nullptr ? node->rs->ll : &node->rs->su;
}

}  // namespace

// Answers RC_RIX_NONE for a node without state and for a bandwidth whose group is not in use, so
// callers need only test for that value.
int32_t rc_node_cur_rix(const rc_node *node, uint32_t bw)
{
    const rc_mode_state *ms = served_state(node);
    if (ms == nullptr || bw >= RC_GROUPS || !(ms->group_mask >> bw & 1u))
        return RC_RIX_NONE;
    return ms->grp[bw]->cur_rix;
}

// Fills all n outputs in one pass from one state. Entries past the last group, and all of them for
// a node without state, become RC_RIX_NONE.
void rc_node_cur_rixes(const rc_node *node, int32_t *out, uint32_t n)
{
    const rc_mode_state *ms = served_state(node);
    const uint32_t mask = ms != nullptr ? ms->group_mask : 0u;
    for (uint32_t b = 0; b < n; b++)
        out[b] = b < RC_GROUPS && (mask >> b & 1u) ? ms->grp[b]->cur_rix : RC_RIX_NONE;
}

// Uses what uplink completions left in ul_ru_rix. The largest RU size with a usable rate decides,
// and its rate code is translated to the requested bandwidth.
int32_t rc_node_ul_rix(const rc_node *node, uint32_t bw)
{
    if (node == nullptr || bw >= BW_CNT)
        return RC_RIX_NONE;
    for (int32_t s = (int32_t)(sizeof(node->ul_ru_rix) / sizeof(node->ul_ru_rix[0])) - 1; s >= 0; s--) {
        const uint32_t held = node->ul_ru_rix[s];
        if (held > WAL_RATE_LAST_RIX)
            continue;
        // If the code has no rate at this bandwidth the answer is RC_RIX_NONE; smaller RU sizes
        // are not tried.
        const uint32_t rix = rt_code_to_index(wal_rate_table.rows[held].rate_code, bw);
        return rix <= WAL_RATE_LAST_RIX ? (int32_t)rix : RC_RIX_NONE;
    }
    return RC_RIX_NONE;
}

// Copies the series chosen by the last rate find and returns its length. The caller provides room
// for RC_SERIES_MAX entries, and those beyond the returned length are left unwritten.
uint32_t rc_node_series(const rc_node *node, uint32_t bw, int16_t *out)
{
    const rc_mode_state *ms = served_state(node);
    if (ms == nullptr || bw >= RC_GROUPS || !(ms->group_mask >> bw & 1u))
        return 0;
    // rc_series_of takes a context, so a temporary one with only the rate object and state is
    // built; nothing is written through the cast pointer.
    rc_ctx c{};
    c.rs = node->rs;
    c.ms = const_cast<rc_mode_state *>(ms);
    const int16_t(*series)[RC_SERIES_MAX] = rc_series_of(&c);
    const uint32_t n = ms->series_n[bw];
    for (uint32_t i = 0; i < n; i++)
        out[i] = series[bw][i];
    return n;
}

namespace {

constexpr uint32_t k_gi_mask = WAL_RC_FLAG_GI_MASK << WAL_RC_FLAG_GI_SHIFT;
constexpr uint32_t k_ltf_mask = WAL_RC_FLAG_LTF_MASK << WAL_RC_FLAG_LTF_SHIFT;
constexpr uint32_t k_gi_ltf_bits = k_gi_mask | k_ltf_mask;

/* Short-GI capability bits of the peer: HT 20 and 40 MHz in ht_caps, VHT
 * 80 and 160 MHz in vht_caps (VHT at 20 and 40 MHz takes the HT bits). */
constexpr uint32_t k_ht_cap_sgi20 = 1u << 5, k_ht_cap_sgi40 = 1u << 6;
constexpr uint32_t k_vht_cap_sgi80 = 1u << 5, k_vht_cap_sgi160 = 1u << 6;

/* The guard interval and LTF of rix for the node: HT and VHT rates take
 * the short GI where the peer has it at the rate's bandwidth; HE and EHT
 * rates take the pdev's GI/LTF word.  A GI the row has no rate for stays
 * at 0.8 us. */
uint32_t series_gi_ltf(const rc_node *node, const wal_rate_tbl *table, uint32_t rix, uint32_t pre, uint32_t bw)
{
    const rc_peer_params &pp = node->peer_params;
    uint32_t word = 0;
    if (pre == WAL_RATE_PREAMBLE_HT || pre == WAL_RATE_PREAMBLE_VHT) {
        // HT rates have no short guard interval beyond 40 MHz, so the two wider cases also require
        // a VHT rate.
        const bool sgi = bw == WAL_RATE_BW_20   ? (pp.ht_caps & k_ht_cap_sgi20) != 0
                         : bw == WAL_RATE_BW_40 ? (pp.ht_caps & k_ht_cap_sgi40) != 0
                         : bw == WAL_RATE_BW_80 ? pre == WAL_RATE_PREAMBLE_VHT && (pp.vht_caps & k_vht_cap_sgi80) != 0
                                                : pre == WAL_RATE_PREAMBLE_VHT && (pp.vht_caps & k_vht_cap_sgi160) != 0;
        word = sgi ? (uint32_t)WAL_RATE_GI_0_4 << WAL_RC_FLAG_GI_SHIFT : 0u;
    } else if (pre == WAL_RATE_PREAMBLE_HE || pre == WAL_RATE_PREAMBLE_EHT) {
        const rc_pdev *r = node->pdev != nullptr ? node->pdev->rc : nullptr;
        word = r != nullptr ? r->gi_ltf_cap & k_gi_ltf_bits : 0u;
    }
    // A zero in that column means the table has no such rate. Only the guard interval bits are
    // cleared, so the LTF choice stays.
    if (table->rows[rix].kbps[wal_rc_flags_gi(word)] == 0)
        word &= ~k_gi_mask;
    return word;
}

}  // namespace

// Builds the word that goes out with one series entry: bandwidth from the table, chains from the
// pdev, coding from the peer's capabilities, then guard interval and LTF. A missing table or an
// unknown rix gives 0, and without a node only bandwidth and chains are set.
uint32_t rc_get_series_flags(const rc_node *node, const wal_rate_tbl *table, uint32_t rix)
{
    if (table == nullptr || rix >= RATE_TABLE_SIZE)
        return 0;
    uint32_t flags = wal_rate_get_bw_flags(table, rix);
    const uint32_t chains =
        node != nullptr && node->pdev != nullptr && node->pdev->rc != nullptr ? node->pdev->rc->tx_chainmask : 0u;
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    uint32_t cm = chains != 0 ? chains : 1u;
    // More than one stream cannot leave through one chain. The test finds masks with a single bit:
    // for a second-row rate, mask 2 becomes 3, while mask 3 is kept.
    if (row + 1 > 1 && (cm & (cm - 1)) == 0)
        cm = 3u;
    flags |= cm & WAL_RC_FLAG_CHAINMASK_MASK;
    // Legacy rates stop here because LDPC, STBC and the GI/LTF choice apply to HT and later rates.
    if (node == nullptr || rix < RC_LEGACY_RATES)
        return flags;
    /* Coding of HT-or-later rates from what the peer takes: LDPC, and
     * STBC for a single stream sent on two or more chains. */
    const rc_peer_params &pp = node->peer_params;
    const uint32_t pre = wal_rc_preamble(table->rows[rix].rate_code);
    bool ldpc, stbc;
    if (pre == WAL_RATE_PREAMBLE_HT) {
        ldpc = (pp.ht_caps & RC_HT_CAP_LDPC) != 0;
        stbc = (pp.ht_caps & RC_HT_CAP_RX_STBC) != 0;
    } else if (pre == WAL_RATE_PREAMBLE_VHT) {
        ldpc = (pp.vht_caps & RC_VHT_CAP_RX_LDPC) != 0;
        stbc = (pp.vht_caps & RC_VHT_CAP_RX_STBC) != 0;
    } else {
        // HE and EHT rates both take their coding from the first byte of the peer's HE PHY
        // capabilities.
        ldpc = (pp.he_phy_cap[0] & RC_HE_PHY_LDPC) != 0;
        stbc = (pp.he_phy_cap[0] & RC_HE_PHY_RX_STBC) != 0;
    }
    if (ldpc)
        flags |= WAL_RC_FLAG_LDPC;
    // Counts the pdev's configured chains and not the corrected mask, so a pdev without a chain
    // mask does not get STBC from the fallback value.
    if (stbc && row == 0 && __builtin_popcount(chains) >= 2)
        flags |= WAL_RC_FLAG_STBC;
    return flags | series_gi_ltf(node, table, rix, pre, wal_rc_flags_bw(flags));
}

// Only guard interval and LTF bits are kept, so the word can later be merged into series flags
// without disturbing bandwidth, chains or coding. It takes effect the next time flags are built
// for an HE or EHT rate.
void rc_pdev_gi_ltf_cap_set(wal_pdev *pdev, uint32_t word)
{
    rc_pdev *r = rc_pdev_get(pdev);
    if (r != nullptr)
        r->gi_ltf_cap = word & k_gi_ltf_bits;
}
