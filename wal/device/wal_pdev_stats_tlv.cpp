/*
 * The pdev's TLVs of the host's HTT statistics (see wal_pdev_stats_tlv.h).
 *
 * Each TLV writer reserves its TLV at full size in the request's buffer
 * (the words it does not write stay 0), writes the header and fills the
 * words the layout names, and returns 0, or 8 when the buffer has no room
 * or the pdev has no PHY handle.  The producers run the writers in order
 * and stop at the first that fails, committing with status 1 so that the
 * host asks again; after the last they commit with status 0.
 *
 * Host input: the vdev index of a per-vdev request is bounded by the
 * pdev's vdev table and looked up without assertion; an index the table
 * does not hold is answered like a missing vdev.
 */
#include "wal/wal_pdev_stats_tlv.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_stats.h"
#include "types/le_bytes.h"
#include "wal/wal_htt_stats_src.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_reports.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_stats.h"
#include "whal/whal_cca.h"

// Answers the host's statistics requests from counters held by the PHY, the MAC and the vdev and
// pdev records. A producer given a request without the reset flag writes its TLVs and commits
// once, with complete or partial status; with the flag it clears its counters or does nothing, and
// commits nothing. The functions at the end serve callers that want plain words instead of TLVs.
// Vdev airtime is the one value accumulated here: wal_vdev_airtime_update has to run before a
// reader to make the totals current, as wal_htt_stats_pdev_a does for each vdev it reports.
#define PSTATS_VDEV_TYPE_MONITOR 3u
// Highest vdev id whose airtime is read from the MAC; vdevs above it are left out of the pdev
// report too.
#define PSTATS_MAC_VDEV_MAX 47u
#define PSTATS_MACS 2u
#define PSTATS_CAL_ITEM_1 528u
#define PSTATS_CAL_ITEM_2 576u

using le::wr32;

namespace {

// Two words per MAC, zero at start; they are filled through the pointer wal_mac_dbg_stats_get
// returns.
uint32_t g_mac_dbg[PSTATS_MACS][2];

/* The TLV of tag with len bytes in all (header included), zeroed, its
 * header written; null when the buffer has no room. */
uint8_t *tlv_reserve(wal_htt_stats_req *req, uint32_t tag, uint32_t len)
{
    uint8_t *p = wal_htt_stats_buf_reserve(req, len);
    if (p == nullptr)
        return nullptr;
    memset(p, 0, len);
    // The header's length leaves out the header word itself: a TLV of 408 bytes carries 404.
    wr32(p, wal_htt_stats_tlv_hdr(tag, len - 4));
    return p;
}

// Words are counted from the start of the TLV, so word 0 is the header and data starts at 1 or
// later.
void put_words(uint8_t *tlv, uint32_t first_word, const uint32_t *src, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        wr32(tlv + 4 * (first_word + i), src[i]);
}

/* Words [first, first + n) = PHY counters from id on. */
void phy_ctrs(uint8_t *t, phyrf_phy_ctx *phy, uint32_t first, uint32_t id, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        wr32(t + 4 * (first + i), phyrf_phy_counter_get(phy, id + i));
}

/* Words [first, first + n) = microcode counters from id on. */
void ucode_ctrs(uint8_t *t, phyrf_phy_ctx *phy, uint32_t first, uint32_t id, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        wr32(t + 4 * (first + i), phyrf_reset_BbResetCmd55F_k0(phy, id + i));
}

// The TLV has 102 words at fixed places. PHY counters 0 to 46 run in ascending order but are split
// by microcode counters and by gaps such as words 17, 25 and 42 to 45, which stay 0. A counter
// added in a gap must not shift the ones after it, since the host finds them by position.
uint32_t tlv_phy_counters(wal_pdev *pdev, wal_htt_stats_req *req)
{
    phyrf_phy_ctx *phy = pdev->phy;
    // Checked before the reservation, so that a pdev without a PHY leaves no empty TLV in the
    // buffer.
    if (phy == nullptr)
        return WAL_PSTATS_NO_ROOM;
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_PHY_CTR, 408);
    if (t == nullptr)
        return WAL_PSTATS_NO_ROOM;
    phy_ctrs(t, phy, 1, 0, 15);
    ucode_ctrs(t, phy, 16, 12, 1);
    phy_ctrs(t, phy, 18, 15, 6);
    ucode_ctrs(t, phy, 24, 21, 1);
    phy_ctrs(t, phy, 26, 21, 16);
    phy_ctrs(t, phy, 46, 37, 10);
    ucode_ctrs(t, phy, 60, 13, 2);
    ucode_ctrs(t, phy, 64, 22, 2);
    ucode_ctrs(t, phy, 68, 37, 12);
    ucode_ctrs(t, phy, 82, 24, 9);
    ucode_ctrs(t, phy, 92, 49, 8);
    return 0;
}

// The blocks start at words 1, 13 and 21 of 31. PHYRF_CAL_VALUES may therefore be at most 8, or
// the second block would run into the third, and PHYRF_RESET_VALUES at most 10, or the last would
// leave the TLV.
uint32_t tlv_phy_reset(wal_pdev *pdev, wal_htt_stats_req *req)
{
    phyrf_phy_ctx *phy = pdev->phy;
    if (phy == nullptr)
        return WAL_PSTATS_NO_ROOM;
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_PHY_RESET, 124);
    if (t == nullptr)
        return WAL_PSTATS_NO_ROOM;
    int32_t cal[PHYRF_CAL_VALUES];
    phyrf_cal_CopyCalStats(phy, PSTATS_CAL_ITEM_1, PHYRF_CAL_VALUES, cal);
    put_words(t, 1, reinterpret_cast<const uint32_t *>(cal), PHYRF_CAL_VALUES);
    // Byte 40 is word 10 and byte 44 is word 11, between the two calibration blocks. The value
    // written here is global, so every pdev reports the same one.
    wr32(t + 40, wal_phy_stats_global);
    wr32(t + 44, phyrf_reset_rec_word(phy, 0));
    // The array is used again for the second item; the first was already copied into the TLV.
    phyrf_cal_CopyCalStats(phy, PSTATS_CAL_ITEM_2, PHYRF_CAL_VALUES, cal);
    put_words(t, 13, reinterpret_cast<const uint32_t *>(cal), PHYRF_CAL_VALUES);
    uint32_t v[PHYRF_RESET_VALUES];
    phyrf_reset_values(phy, v);
    put_words(t, 21, v, PHYRF_RESET_VALUES);
    return 0;
}

/* The reset statistics: the PHY debug module's body (word 0 the header). */
uint32_t tlv_reset_stats(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev->phy == nullptr)
        return WAL_PSTATS_NO_ROOM;
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_CAL_LONG, 4 * PHYRF_DBG_RESET_STATS_WORDS);
    if (t == nullptr)
        return WAL_PSTATS_NO_ROOM;
    uint32_t w[PHYRF_DBG_RESET_STATS_WORDS] = {};
    phyrf_debug_GetResetStats(pdev->phy, w);
    // Word 0 of the PHY's body is left out because that place already holds the TLV header; the
    // other words keep their index.
    put_words(t, 1, w + 1, PHYRF_DBG_RESET_STATS_WORDS - 1);
    return 0;
}

/* The reset counters. */
uint32_t tlv_reset_counters(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev->phy == nullptr)
        return WAL_PSTATS_NO_ROOM;
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_CAL_SHORT, 4 * PHYRF_DBG_RESET_CTRS_WORDS);
    if (t == nullptr)
        return WAL_PSTATS_NO_ROOM;
    uint32_t w[PHYRF_DBG_RESET_CTRS_WORDS] = {};
    phyrf_debug_GetResetCounters(pdev->phy, w);
    put_words(t, 1, w + 1, PHYRF_DBG_RESET_CTRS_WORDS - 1);
    return 0;
}

/* The transmit power and CTL record, the WAL's PHY statistics arrays from
 * word 109. */
uint32_t tlv_ctl_power(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev->phy == nullptr)
        return WAL_PSTATS_NO_ROOM;
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_PHY_CHAIN, 4 * PHYRF_DBG_CTL_POWER_WORDS);
    if (t == nullptr)
        return WAL_PSTATS_NO_ROOM;
    uint32_t w[PHYRF_DBG_CTL_POWER_OWN_WORDS] = {};
    phyrf_debug_GetCtlPowerInfo(pdev->phy, w);
    // The PHY's own words must end before word 109, where the WAL's arrays begin.
    put_words(t, 1, w + 1, PHYRF_DBG_CTL_POWER_OWN_WORDS - 1);
    // The starts at 109, 117 and 149 leave 8 words for the first array and 32 for the second. The
    // arrays come from one global record, whichever pdev is asked.
    put_words(t, 109, wal_phy_stats_rec.a, WAL_PHY_STATS_A_WORDS);
    put_words(t, 117, wal_phy_stats_rec.b, WAL_PHY_STATS_B_WORDS);
    put_words(t, 149, wal_phy_stats_rec.c, WAL_PHY_STATS_C_WORDS);
    return 0;
}

void commit(wal_htt_stats_req *req, bool ok)
{
    wal_htt_stats_buf_commit(req, ok ? WAL_HTT_STATS_COMPLETE : WAL_HTT_STATS_PARTIAL, 1);
}

/* The vdev of slot idx of the pdev's table, or none. */
wal_vdev *pdev_vdev(wal_pdev *pdev, uint32_t idx)
{
    if (pdev->vdev_table == nullptr || idx >= pdev->max_vdevs)
        return nullptr;
    return static_cast<wal_vdev *>(pdev->vdev_table[idx]);
}

uint32_t tlv_pdev(wal_pdev *pdev, wal_htt_stats_req *req)
{
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_PDEV, 12);
    if (t == nullptr)
        return WAL_PSTATS_NO_ROOM;
    // A MAC the counters do not cover makes the copy fail; the array then stays 0 and the TLV is
    // still sent.
    uint32_t w[2] = {};
    (void)wal_mac_stats_copy2(pdev->mac_id, w);
    put_words(t, 1, w, 2);
    return 0;
}

// The low half goes first: 0x100000002 is written as 2, then 1.
void put64(uint8_t *t, uint32_t word, uint64_t v)
{
    wr32(t + 4 * word, (uint32_t)v);
    wr32(t + 4 * word + 4, (uint32_t)(v >> 32));
}

// 26 words: the header, the vdev id, two 64-bit airtime totals and ten 64-bit counters from word 6
// on.
uint32_t tlv_vdev(wal_vdev *v, wal_htt_stats_req *req)
{
    const wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(v);
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_VDEV, 104);
    if (t == nullptr)
        return WAL_PSTATS_NO_ROOM;
    wr32(t + 4, v->vdev_id);
    // A vdev without a record still gets its TLV, with the id and zero counters, and this is no
    // failure.
    if (r == nullptr)
        return 0;
    put64(t, 2, r->airtime[0]);
    put64(t, 4, r->airtime[1]);
    // Maps the layout's order to the record's: the third counter, at words 10 and 11, is ctr[3],
    // while ctr[2] comes sixth, at words 16 and 17.
    static const uint8_t order[WAL_VDEV_STAT_CTRS] = {0, 1, 3, 5, 7, 2, 4, 6, 8, 9};
    for (uint32_t i = 0; i < WAL_VDEV_STAT_CTRS; i++)
        put64(t, 6 + 2 * i, r->ctr[order[i]]);
    return 0;
}

bool vdev_reported(const wal_vdev *v)
{
    return (v->flags & WAL_VDEV_FLAG_STARTED) != 0 && v->vdev_type != PSTATS_VDEV_TYPE_MONITOR &&
           v->vdev_id <= PSTATS_MAC_VDEV_MAX;
}

// The short form clears only the pair of the short TLV, the long form everything else that is
// reported, so a full clear takes both calls. airtime_prev36 and airtime_prev28 are kept on
// purpose: they hold the last MAC readings, and zeroing them would make the next update add the
// MAC's whole count again.
void vdev_counters_clear(wal_vdev *v, bool short_form)
{
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(v);
    if (r == nullptr)
        return;
    if (short_form) {
        memset(r->pair, 0, sizeof(r->pair));
        return;
    }
    memset(r->group9, 0, sizeof(r->group9));
    memset(r->airtime, 0, sizeof(r->airtime));
    memset(r->ctr, 0, sizeof(r->ctr));
}

}  // namespace

// Returns the live words, so writes through the pointer show up in the next pdev TLV.
uint32_t *wal_mac_dbg_stats_get(uint32_t mac_id) { return mac_id < PSTATS_MACS ? g_mac_dbg[mac_id] : nullptr; }

uint32_t wal_mac_stats_copy2(uint32_t mac_id, uint32_t out[2])
{
    const uint32_t *s = wal_mac_dbg_stats_get(mac_id);
    if (s == nullptr || out == nullptr)
        return 3;
    out[0] = s[0];
    out[1] = s[1];
    return 0;
}

void wal_htt_stats_phy(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr)
        return;
    if (req->reset) {
        wal_pdev_phy_stats_clear(pdev);
        return;
    }
    typedef uint32_t (*writer)(wal_pdev *, wal_htt_stats_req *);
    // The array fixes the order of the TLVs. No position is kept between requests, so a repeated
    // request starts again at the first.
    static const writer order[] = {tlv_phy_reset, tlv_phy_counters, tlv_reset_stats, tlv_reset_counters, tlv_ctl_power};
    for (writer w : order) {
        if (w(pdev, req) != 0) {
            commit(req, false);
            return;
        }
    }
    commit(req, true);
}

void wal_htt_stats_pdev_a(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr || req->reset)
        return;
    if (tlv_pdev(pdev, req) != 0) {
        commit(req, false);
        return;
    }
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = pdev_vdev(pdev, i);
        if (v == nullptr || !vdev_reported(v))
            continue;
        /* The totals the TLV carries are those of the MAC's counters now. */
        (void)wal_vdev_airtime_update(v, nullptr);
        if (tlv_vdev(v, req) != 0) {
            commit(req, false);
            return;
        }
    }
    commit(req, true);
}

// param[1] equal to 1 selects the short form, for reading and clearing alike. A reset ignores the
// vdev index and clears that form's counters for every vdev in the table.
void wal_htt_stats_vdev(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr)
        return;
    const bool short_form = req->param[1] == 1;
    if (req->reset) {
        for (uint32_t i = 0; i < pdev->max_vdevs; i++)
            if (wal_vdev *v = pdev_vdev(pdev, i))
                vdev_counters_clear(v, short_form);
        return;
    }
    // Bit 0 is skipped and the next 8 bits are the table slot: 0x0B gives slot 5.
    wal_vdev *v = pdev_vdev(pdev, (req->param[0] >> 1) & 0xFFu);
    const wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(v);
    if (v == nullptr || r == nullptr) {
        commit(req, false);
        return;
    }
    if (short_form) {
        uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_VDEV_SHORT, 32);
        if (t != nullptr)
            put_words(t, 6, r->pair, 2);
        commit(req, t != nullptr);
        return;
    }
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_VDEV_LONG, 44);
    if (t != nullptr) {
        // The record's entries 3 and 4 go last, to words 8 and 9, and entry 5 moves up to word 4.
        // Word 10 stays 0.
        static const uint8_t src[WAL_VDEV_STAT_GROUP9] = {0, 1, 2, 5, 6, 7, 8, 3, 4};
        for (uint32_t i = 0; i < WAL_VDEV_STAT_GROUP9; i++)
            wr32(t + 4 * (1 + i), r->group9[src[i]]);
    }
    commit(req, t != nullptr);
}

namespace {

/* A TLV of the further groups: the pdev field in word 1, then bytes of
 * src; WAL_PSTATS_GRP_NO_ROOM when the buffer has no room. */
uint32_t grp_tlv(wal_pdev *pdev, wal_htt_stats_req *req, uint32_t tag, const uint32_t *src, uint32_t bytes)
{
    uint8_t *t = tlv_reserve(req, tag, 8 + bytes);
    if (t == nullptr)
        return WAL_PSTATS_GRP_NO_ROOM;
    wr32(t + 4, wal_htt_stats_pdev_field(pdev));
    put_words(t, 2, src, bytes / 4);
    return 0;
}

}  // namespace

void wal_htt_stats_pdev_b(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr)
        return;
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        // sizeof gives the full size only while these members are arrays; as pointers they would
        // be cleared and sent in part.
        memset(s->grp_b_main, 0, sizeof s->grp_b_main);
        memset(s->grp_b_a, 0, sizeof s->grp_b_a);
        memset(s->grp_b_b, 0, sizeof s->grp_b_b);
        memset(s->grp_b_big, 0, sizeof s->grp_b_big);
        return;
    }
    // The && chain stops at the first TLV that does not fit, so no later one is placed behind a
    // gap.
    const bool ok = grp_tlv(pdev, req, WAL_PSTATS_TAG_GRP_B, s->grp_b_main, sizeof s->grp_b_main) == 0 &&
                    grp_tlv(pdev, req, WAL_PSTATS_TAG_GRP_B_A, s->grp_b_a, sizeof s->grp_b_a) == 0 &&
                    grp_tlv(pdev, req, WAL_PSTATS_TAG_GRP_B_B, s->grp_b_b, sizeof s->grp_b_b) == 0 &&
                    grp_tlv(pdev, req, WAL_PSTATS_TAG_GRP_B_BIG, s->grp_b_big, sizeof s->grp_b_big) == 0;
    commit(req, ok);
}

void wal_htt_stats_pdev_c(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr)
        return;
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        memset(s->grp_c, 0, sizeof s->grp_c);
        return;
    }
    // One array is sent as two TLVs: its first 220 bytes, or 55 words, and the rest from word 55
    // on. A larger array lengthens only the second.
    constexpr uint32_t k_first_bytes = 220, k_tail_bytes = sizeof s->grp_c - k_first_bytes;
    const bool ok = grp_tlv(pdev, req, WAL_PSTATS_TAG_GRP_C, s->grp_c, k_first_bytes) == 0 &&
                    grp_tlv(pdev, req, WAL_PSTATS_TAG_GRP_C_TAIL, s->grp_c + k_first_bytes / 4, k_tail_bytes) == 0;
    commit(req, ok);
}

// The ids are gathered first because their number sets the TLV's size. Free slots are dropped, so
// the host does not see slot numbers: slots holding 3, nothing and 7 give a count of 2, the ids 3
// and 7, and 20 bytes. An empty table gives 12 bytes with a count of 0 and still completes.
void wal_htt_stats_pdev_list(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr || req->reset)
        return;
    uint32_t ids[WAL_PDEV_MESH_NODES];
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < WAL_PDEV_MESH_NODES; slot++) {
        const uint32_t id = wal_pdev_mlo_mesh_node(pdev, slot);
        if (id != WAL_PDEV_MESH_NONE)
            ids[n++] = id;
    }
    uint8_t *t = tlv_reserve(req, WAL_PSTATS_TAG_LIST, 12 + 4 * n);
    if (t != nullptr) {
        wr32(t + 4, wal_htt_stats_pdev_field(pdev));
        wr32(t + 8, n);
        put_words(t, 3, ids, n);
    }
    commit(req, t != nullptr);
}

// The mask goes by vdev id, not by table slot: 0x5 clears vdevs 0 and 2. Returns how many were
// cleared, 0 for a null pdev.
uint32_t wal_vdev_stats_clear(wal_pdev *pdev, uint32_t mask)
{
    uint32_t n = 0;
    for (uint32_t i = 0; pdev != nullptr && i < pdev->max_vdevs; i++) {
        wal_vdev *v = pdev_vdev(pdev, i);
        // Ids from 32 up have no bit in the mask, and shifting by that much would be undefined, so
        // they are ruled out first.
        if (v == nullptr || v->vdev_id >= 32 || ((mask >> v->vdev_id) & 1u) == 0 || wal_vdev_stat_rec_get(v) == nullptr)
            continue;
        vdev_counters_clear(v, false);
        vdev_counters_clear(v, true);
        n++;
    }
    return n;
}

namespace {

// Low half first, as in the TLVs; out needs room for 2 * count words.
void split64(const uint64_t *src, uint32_t count, uint32_t *out)
{
    for (uint32_t i = 0; i < count; i++) {
        out[2 * i] = (uint32_t)src[i];
        out[2 * i + 1] = (uint32_t)(src[i] >> 32);
    }
}

}  // namespace

// Copies the totals as the last wal_vdev_airtime_update left them, without reading the MAC.
uint32_t wal_vdev_stats_copy4(const wal_vdev *vdev, uint32_t out[WAL_VDEV_STATS_COPY4_WORDS])
{
    const wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(vdev);
    if (r == nullptr || out == nullptr)
        return 3;
    split64(r->airtime, 2, out);
    return 0;
}

// Extends the MAC's narrow counters to 64-bit totals by adding what each has gained since the last
// reading. A failed read changes neither totals nor readings, so the next good one makes up for
// it.
uint32_t wal_vdev_airtime_update(wal_vdev *vdev, uint32_t out[WAL_VDEV_STATS_COPY4_WORDS])
{
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(vdev);
    if (r == nullptr || vdev->pdev == nullptr || vdev->pdev->whal == nullptr || vdev->vdev_id > PSTATS_MAC_VDEV_MAX)
        return 3;
    uint32_t c28 = 0;
    uint64_t c36 = 0;
    if (whal_vdev_airtime_read(vdev->pdev->whal, vdev->vdev_id, &c28, &c36) != 0)
        return 3;
    r->airtime[0] += (c36 - r->airtime_prev36) & WHAL_VDEV_AIRTIME_MASK36;
    // The mask keeps the difference right across a wrap: for a 28-bit counter going from 0xFFFFFFF
    // to 5 it leaves 6. This holds for one wrap at most, so updates must come more often than the
    // counter wraps.
    r->airtime[1] += (c28 - r->airtime_prev28) & WHAL_VDEV_AIRTIME_MASK28;
    r->airtime_prev36 = c36;
    r->airtime_prev28 = c28;
    if (out != nullptr)
        split64(r->airtime, 2, out);
    return 0;
}

uint32_t wal_vdev_stats_copy20(const wal_vdev *vdev, uint32_t out[WAL_VDEV_STATS_COPY20_WORDS])
{
    const wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(vdev);
    if (r == nullptr || out == nullptr)
        return 3;
    // These are in the record's own order, unlike the vdev TLV, which rearranges them.
    split64(r->ctr, WAL_VDEV_STAT_CTRS, out);
    return 0;
}
