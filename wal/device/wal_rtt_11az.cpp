/*
 * The WAL's 802.11az ranging services.  See wal_rtt_11az.h.
 *
 * A ranging peer's sounding sequence lives in a sequence context of the
 * 8-buffer pool, reached through the peer table by the peer's MAC: the
 * current context takes the NDPA token and the MAC's timestamps, the
 * previous one keeps a sequence whose LMR comes one sequence late
 * (delayed feedback).  The hardware records are the MAC's view of a
 * peer's security material: the MAC ranging table's row of the record's
 * ranging index names its addresses.
 */
#include "wal/wal_rtt_11az.h"

#include <cstring>

#include "chips/int/mac.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_req.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rtt.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_recv.h"
#include "whal/whal_rtt.h"

// A peer's security record and its sounding sequence are kept apart. Records come from a per-MAC
// pool and are reached through the 1-based ranging index in the peer's extension record; sequence
// contexts come from a shared free list and are reached by MAC address. Sounding and frame
// reception fill a context with a token and times, an LMR with a matching token turns it into a
// report record, and status messages carry the outcome to the callback. Pools must be created
// first, and a security record must exist before LTF material is installed.
#define AZ_LOG_MODULE 5u
#define AZ_LOG_INFO 3u
#define AZ_LOG_ERR 1u
#define ALOG(...) WLAN_LOG(AZ_LOG_MODULE, AZ_LOG_INFO, __VA_ARGS__)
#define AERR(...) WLAN_LOG(AZ_LOG_MODULE, AZ_LOG_ERR, __VA_ARGS__)

#define AZ_ARENA 3u
#define AZ_BUF_BYTES WAL_RTT_11AZ_BUF_BYTES
// Marks a message that names no peer; rtt_11az_process_sequence_status then skips the peer lookup.
#define AZ_NO_PEER_ID 0xFFFFu
#define AZ_BAD 3u
#define AZ_NONE 2u
/* LMR fields. */
#define LMR_TOKEN 2u
// The departure time takes bytes 3 to 8 and the arrival time bytes 9 to 14, both 48 bits wide and
// unaligned, hence the bytewise put48 and rd48.
#define LMR_TOD 3u
#define LMR_TOA 9u
#define LMR_ERR0 15u
#define LMR_ERR1 16u
#define LMR_INVALID_MEAS 0x40u
/* Frame record words. */
#define AZ_REC_TAG 0x002b0040u
#define AZ_EMPTY_IE_MARKER 0x00120004u

static_assert(WAL_PEER_EXT_TXBF_OFF + sizeof(wal_peer_txbf) <= WAL_PEER_EXT_RTT_11AZ_OFF,
              "the 11az context follows the beamforming record");
static_assert(WAL_PEER_EXT_RTT_11AZ_OFF + sizeof(rtt_11az_peer_ctx) <= WAL_PEER_EXT_BYTES,
              "the 11az context fits the extension record");
static_assert(sizeof(rtt_11az_peer_entry) == 16 || sizeof(void *) != 4, "a peer entry is 16 bytes");

namespace {

// Bit i of used, recs[i] and ranging index i + 1 all name the same record. recs stays null until
// the pool is created, which is how pool_of tells a MAC that is not set up.
struct hw_pool {
    rtt_11az_hw_info *recs;
    uint16_t used; /* a bit per record */
    uint8_t sessions;
    uint8_t bss_reg[WAL_RTT_11AZ_BSS_REG_IDS];
};
hw_pool g_hw[WAL_SOC_MAX_PDEVS];

// Keeps the low 32 bits of a pointer, for log arguments.
uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }

// memcpy is used because callers write at odd offsets, such as the STA Info at frame byte 17.
void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
// Reads six bytes, lowest first; the upper 16 bits of the result are 0.
uint64_t rd48(const uint8_t *p)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < 6; i++)
        v |= (uint64_t)p[i] << (8 * i);
    return v;
}

// One null answer covers a null pdev, a MAC id out of range and a pool not yet created, so callers
// need a single test.
hw_pool *pool_of(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS && g_hw[pdev->mac_id].recs != nullptr
               ? &g_hw[pdev->mac_id]
               : nullptr;
}

// 0 stands for a pdev without a register base.
uintptr_t regs_of(const wal_pdev *pdev) { return pdev != nullptr && pdev->whal != nullptr ? pdev->whal->regs : 0; }

// Going through the id table means that an id without an entry yields null rather than an old
// pointer.
wal_peer *peer_of_id(uint16_t sw_peer_id)
{
    const qcache_peer *e = _wal_get_qcache_peer(sw_peer_id);
    return e != nullptr ? e->peer : nullptr;
}

/* The peer's MAC into out; false for a peer without a live entry. */
bool peer_mac_of(wal_peer *peer, uint8_t out[6])
{
    // On false, out is left unwritten, so callers must not use the address then.
    if (peer == nullptr || _wal_get_qcache_peer(peer->sw_peer_id) == nullptr)
        return false;
    (void)wal_peer_get_mac_addr_dbg(peer, out);
    return true;
}

rtt_11az_ctxt *az_of(const rtt_ctxt *c) { return c != nullptr ? c->az : nullptr; }

// Free buffers are chained through their own seq_id word. The link is read before the memset wipes
// it, and the taker gets a zeroed context without a peer MAC.
rtt_11az_seq_ctxt *buf_take(rtt_11az_ctxt *a)
{
    rtt_11az_seq_ctxt *s = a->pool_free;
    if (s == nullptr)
        return nullptr;
    a->pool_free = (rtt_11az_seq_ctxt *)(uintptr_t)s->seq_id;
    memset(s, 0, sizeof(*s));
    return s;
}

// Null is accepted so that an entry holding one context can hand back both its pointers. The
// buffer must not be on the list already, or the chain would loop. The link is a 32-bit word, so
// pool addresses have to fit into it.
void buf_give(rtt_11az_ctxt *a, rtt_11az_seq_ctxt *s)
{
    if (s == nullptr)
        return;
    memset(s, 0, sizeof(*s));
    s->seq_id = (uint32_t)(uintptr_t)a->pool_free;
    a->pool_free = s;
}

// An entry counts only while it holds a context. This also keeps an all-zero address from matching
// an empty entry.
rtt_11az_peer_entry *entry_of(rtt_11az_ctxt *a, const uint8_t *mac)
{
    for (rtt_11az_peer_entry &e : a->peers)
        if (memcmp(e.mac, mac, 6) == 0 && (e.cur != nullptr || e.prev != nullptr))
            return &e;
    return nullptr;
}

// An entry whose current context is missing but whose MAC is set is still taken, and
// wal_rtt_find_peer_entry gives it a new context.
bool entry_free(const rtt_11az_peer_entry &e)
{
    static const uint8_t zero[6] = {};
    return e.cur == nullptr && memcmp(e.mac, zero, 6) == 0;
}

/* Clears a context; it keeps its peer's MAC. */
void seq_clear(rtt_11az_seq_ctxt *s)
{
    uint8_t mac[6];
    memcpy(mac, s->peer_mac, 6);
    memset(s, 0, sizeof(*s));
    memcpy(s->peer_mac, mac, 6);
}

// The content moves, not the buffers: the table's cur and prev pointers stay as they are, and the
// source is left empty but still carries its peer's MAC.
void seq_move(rtt_11az_seq_ctxt *to, rtt_11az_seq_ctxt *from)
{
    memcpy(to, from, sizeof(*to));
    seq_clear(from);
}

uint64_t addr_of(const void *p) { return (uint64_t)(uintptr_t)p; }

// Indexes start at 1 because 0 in a peer's vreg_index means that it has no record.
uint32_t index_of(const hw_pool *hp, const rtt_11az_hw_info *r) { return (uint32_t)(r - hp->recs) + 1u; }

}  // namespace

/* ---- set-up ---------------------------------------------------------------------------------- */

void wal_rtt_init_11az_context(rtt_ctxt *ctxt)
{
    if (ctxt == nullptr)
        return;
    auto *a = (rtt_11az_ctxt *)cmnos_allocram(AZ_ARENA, sizeof(rtt_11az_ctxt), 8);
    memset(a, 0, sizeof(*a));
    a->pool = (uint8_t *)cmnos_allocram(AZ_ARENA, WAL_RTT_11AZ_BUFS * AZ_BUF_BYTES, 8);
    // Buffers are given back from the last to the first, so the list head is buffer 0 and the
    // first takes come out in ascending order.
    for (uint32_t i = WAL_RTT_11AZ_BUFS; i-- > 0;)
        buf_give(a, (rtt_11az_seq_ctxt *)(a->pool + i * AZ_BUF_BYTES));
    ctxt->az = a;
    ALOG("wal_rtt_init_11az_context: rtt_ctxt:%p, rtt_11az_ctxt:%p, rtt_11az_ctxt_buff_pool:%p",
         ptr_word(ctxt),
         ptr_word(a),
         ptr_word(a->pool));
}

rtt_11az_ctxt *wal_rtt_11az_ctxt_get(const rtt_ctxt *ctxt) { return az_of(ctxt); }

uint32_t wal_rtt_11az_hw_info_pool_create(wal_pdev *pdev)
{
    // A pdev out of range also returns 0. It simply has no pool, which later calls notice through
    // pool_of.
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return 0;
    hw_pool &hp = g_hw[pdev->mac_id];
    hp.recs = (rtt_11az_hw_info *)cmnos_allocram(AZ_ARENA, WAL_RTT_11AZ_HW_RECORDS * sizeof(rtt_11az_hw_info), 32);
    memset(hp.recs, 0, WAL_RTT_11AZ_HW_RECORDS * sizeof(rtt_11az_hw_info));
    hp.used = 0;
    hp.sessions = 0;
    // The free mark must be written explicitly, because 0 is a possible vdev id in this table.
    memset(hp.bss_reg, WAL_RTT_11AZ_BSS_REG_FREE, sizeof(hp.bss_reg));
    return 0;
}

/* ---- peers and their parameters -------------------------------------------------------------- */

rtt_11az_peer_ctx *wal_rtt_11az_peer_ctx_of(const wal_peer *peer)
{
    // The context is a part of the peer's extension record, at a fixed offset behind the
    // beamforming record. The pointer is therefore good only as long as that extension record.
    return peer != nullptr && peer->ext != nullptr
               ? reinterpret_cast<rtt_11az_peer_ctx *>(static_cast<uint8_t *>(peer->ext) + WAL_PEER_EXT_RTT_11AZ_OFF)
               : nullptr;
}

rtt_11az_peer_ctx *wal_rtt_11az_get_peer_ctx(uint16_t sw_peer_id)
{
    return wal_rtt_11az_peer_ctx_of(peer_of_id(sw_peer_id));
}

// Unpacks the host's parameter block into the peer context. Bytes 12 to 15 and 18 to 23 are not
// read, and vreg_index is not touched, so a record the peer already has stays attached.
uint32_t wal_rtt_11az_set_peer_params(uint16_t sw_peer_id, const uint8_t params[WAL_RTT_11AZ_PARAMS_BYTES])
{
    rtt_11az_peer_ctx *c = wal_rtt_11az_get_peer_ctx(sw_peer_id);
    if (c == nullptr || params == nullptr)
        return AZ_NONE;
    const uint8_t *p = params;
    // The whole flag byte is rebuilt, so a flag from an earlier call does not survive. Each flag
    // comes from bit 0 of its own byte; the bandwidth takes three bits.
    c->flags0 = (uint8_t)((p[32] & 1u ? RTT_11AZ_F0_PHY_SEC : 0u) | (p[36] & 1u ? RTT_11AZ_F0_SEC_MODE2 : 0u) |
                          (p[0] & 1u ? RTT_11AZ_F0_I2R_LMR : 0u) | (p[1] & 7u) << RTT_11AZ_F0_MAX_BW_SHIFT |
                          (p[2] & 1u ? RTT_11AZ_F0_RSSI_VALID : 0u));
    c->target_ndp_rssi = p[3];
    // Two 3-bit values share a byte: p[4] = 2 and p[5] = 3 give 2 | 3 << 3 = 26. The next two
    // fields are packed alike.
    c->tx_sts = (uint8_t)((p[4] & 7u) | (p[5] & 7u) << 3);
    c->nrep_sts = (uint8_t)((p[6] & 7u) | (p[7] & 7u) << 3);
    c->rx_sts = (uint8_t)((p[8] & 7u) | (p[9] & 7u) << 3);
    c->ltf_offset = (uint8_t)(p[10] & 0x3Fu);
    c->bss_color = (uint8_t)(p[11] & 0x3Fu);
    c->periodicity_us = (uint16_t)(p[16] | p[17] << 8);
    uint64_t last = 0;
    for (uint32_t i = 0; i < 8; i++)
        last |= (uint64_t)p[24 + i] << (8 * i);
    c->last_start_time_us = last;
    return 0;
}

// Turns the peer's ranging index into its record. The upper bound is checked as well as 0, so an
// index beyond the pool never leads outside recs.
rtt_11az_hw_info *wal_rtt_11az_hw_info_of(const wal_peer *peer)
{
    const rtt_11az_peer_ctx *c = wal_rtt_11az_peer_ctx_of(peer);
    hw_pool *hp = c != nullptr ? pool_of(peer->pdev) : nullptr;
    if (hp == nullptr || c->vreg_index == 0 || c->vreg_index > WAL_RTT_11AZ_HW_RECORDS)
        return nullptr;
    return &hp->recs[c->vreg_index - 1u];
}

rtt_11az_hw_info *wal_rtt_11az_get_hw_info(uint16_t sw_peer_id)
{
    return wal_rtt_11az_hw_info_of(peer_of_id(sw_peer_id));
}

// Attaches the lowest free record to the peer. With used at binary 0101, record 1 is taken, used
// becomes 0111 and the peer's index is 2. A full pool gives AZ_NONE and changes nothing.
uint32_t wal_rtt_11az_alloc(wal_peer *peer)
{
    rtt_11az_peer_ctx *c = wal_rtt_11az_peer_ctx_of(peer);
    hw_pool *hp = c != nullptr ? pool_of(peer->pdev) : nullptr;
    if (hp == nullptr)
        return AZ_NONE;
    // A peer that already has a record keeps it with its contents, which lets key installation be
    // repeated.
    if (wal_rtt_11az_hw_info_of(peer) != nullptr)
        return 0;
    for (uint32_t i = 0; i < WAL_RTT_11AZ_HW_RECORDS; i++) {
        if (hp->used & (1u << i))
            continue;
        hp->used = (uint16_t)(hp->used | 1u << i);
        memset(&hp->recs[i], 0, sizeof(hp->recs[i]));
        c->vreg_index = (uint8_t)(i + 1u);
        ALOG("wal_rtt_11az_alloc: rtt_11az_hw_info 0x%x ranging_idx %d", ptr_word(&hp->recs[i]), i + 1u);
        return 0;
    }
    return AZ_NONE;
}

void wal_rtt_11az_write_key_entry(wal_peer *peer, uint32_t key_type, uint32_t keyid_octet,
                                  const uint8_t key[WAL_RTT_11AZ_KEY_BYTES])
{
    rtt_11az_hw_info *r = wal_rtt_11az_hw_info_of(peer);
    if (r == nullptr || key == nullptr)
        return;
    // Only the key type bits are replaced; the secure mark and other bits of the word stay.
    r->key_word = (r->key_word & ~RTT_11AZ_HW_KEY_TYPE_MASK) | (key_type & RTT_11AZ_HW_KEY_TYPE_MASK);
    memcpy(r->key, key, WAL_RTT_11AZ_KEY_BYTES);
    // The mark from wal_rtt_11az_set_hw_flag is kept across a key change, while the old key id is
    // dropped.
    r->keyid_word = (r->keyid_word & RTT_11AZ_HW_FLAG) | (keyid_octet & 0xFFu) | RTT_11AZ_HW_KEYID_BIT4;
    /* until the LTF material is installed the row names only the record */
    const uint32_t idx = wal_rtt_11az_peer_ctx_of(peer)->vreg_index;
    // Rows count from 0, hence idx - 1. The two zero addresses also remove LTF material that an
    // earlier call put into the row, so after a new key wal_rtt_11az_install_ltf_params has to run
    // again.
    whal_rtt_peer_slot_set(regs_of(peer->pdev), idx - 1u, 0, 0, addr_of(r));
}

void wal_rtt_11az_set_secure(wal_peer *peer)
{
    rtt_11az_hw_info *r = wal_rtt_11az_hw_info_of(peer);
    if (r == nullptr)
        return;
    r->key_word |= RTT_11AZ_HW_SECURE;
    /* the MAC learns the peer's ranging index with the secure mark */
    const rtt_11az_peer_ctx *c = wal_rtt_11az_peer_ctx_of(peer);
    // The last argument is the inverse of the peer's I2R LMR flag as it stands now.
    // wal_rtt_11az_set_peer_params must therefore run earlier for its value to reach the MAC here.
    wal_rtt_11az_set_peer_hw(
        peer->pdev, c->vreg_index, 1, peer->sw_peer_id, 0, 1, (c->flags0 & RTT_11AZ_F0_I2R_LMR) != 0 ? 0u : 1u);
}

uint32_t wal_rtt_11az_install_security_keys(wal_peer *peer, uint32_t key_type, uint32_t keyid_octet,
                                            const uint8_t key[WAL_RTT_11AZ_KEY_BYTES])
{
    // The record is allocated first because the two steps below return silently for a peer without
    // one.
    if (key == nullptr || wal_rtt_11az_alloc(peer) != 0)
        return AZ_NONE;
    ALOG("wal_rtt_11az_install_security_keys: key_type:%d, keyid_octet:%d",
         key_type & RTT_11AZ_HW_KEY_TYPE_MASK,
         keyid_octet & 0xFFu);
    wal_rtt_11az_write_key_entry(peer, key_type, keyid_octet, key);
    wal_rtt_11az_set_secure(peer);
    return 0;
}

// Needs the record that key installation allocates and gives AZ_NONE without it. block_b ends up
// interleaved in ltf1, block_a unchanged in ltf2.
uint32_t wal_rtt_11az_install_ltf_params(wal_peer *peer, uint16_t sac, const uint8_t block_a[32],
                                         const uint8_t block_b[32])
{
    rtt_11az_hw_info *r = wal_rtt_11az_hw_info_of(peer);
    if (r == nullptr || block_a == nullptr || block_b == nullptr)
        return AZ_NONE;
    /* The MAC takes the block as four word pairs: word i of the first
     * half, then word i of the second half. */
    for (uint32_t i = 0; i < 4; i++) {
        // With block_b as words b0 to b7, ltf1 becomes b0, b4, b1, b5, b2, b6, b3, b7.
        memcpy(r->ltf1 + 8 * i, block_b + 4 * i, 4);
        memcpy(r->ltf1 + 8 * i + 4, block_b + 16 + 4 * i, 4);
    }
    memcpy(r->ltf2, block_a, WAL_RTT_11AZ_LTF_BYTES);
    const uintptr_t regs = regs_of(peer->pdev);
    const uint32_t k = wal_rtt_11az_peer_ctx_of(peer)->vreg_index - 1u;
    // The row is pointed at the material after it has been copied, so the MAC is not given
    // addresses of half-filled blocks.
    whal_rtt_peer_slot_set(regs, k, addr_of(r->sltf), addr_of(r->ltf1), addr_of(r));
    // The sac is kept in the MAC's row and not in the record; wal_rtt_11az_get_hw_value reads it
    // back from there.
    whal_rtt_peer_slot_set_id(regs, k, sac);
    return 0;
}

uint32_t wal_rtt_11az_set_sltf_params(uint16_t sw_peer_id, const uint8_t rec[WAL_RTT_11AZ_SLTF_BYTES])
{
    rtt_11az_hw_info *r = wal_rtt_11az_get_hw_info(sw_peer_id);
    if (r == nullptr || rec == nullptr)
        return AZ_NONE;
    // The MAC's row refers to this array by address once the LTF material is installed, so new
    // contents need no further row write here.
    memcpy(r->sltf, rec, WAL_RTT_11AZ_SLTF_BYTES);
    return 0;
}

uint32_t wal_rtt_11az_get_sltf_params(uint16_t sw_peer_id, uint8_t rec[WAL_RTT_11AZ_SLTF_BYTES])
{
    const rtt_11az_hw_info *r = wal_rtt_11az_get_hw_info(sw_peer_id);
    if (r == nullptr || rec == nullptr)
        return AZ_NONE;
    memcpy(rec, r->sltf, WAL_RTT_11AZ_SLTF_BYTES);
    return 0;
}

// Returns 0 for a peer without a record, which a caller cannot tell from a stored 0.
uint16_t wal_rtt_11az_get_hw_value(wal_peer *peer)
{
    if (wal_rtt_11az_hw_info_of(peer) == nullptr)
        return 0;
    return whal_rtt_peer_slot_get_id(regs_of(peer->pdev), wal_rtt_11az_peer_ctx_of(peer)->vreg_index - 1u);
}

uint32_t wal_rtt_11az_set_hw_flag(uint16_t sw_peer_id, uint32_t on)
{
    rtt_11az_hw_info *r = wal_rtt_11az_get_hw_info(sw_peer_id);
    if (r == nullptr)
        return AZ_NONE;
    r->keyid_word = on != 0 ? (r->keyid_word | RTT_11AZ_HW_FLAG) : (r->keyid_word & ~RTT_11AZ_HW_FLAG);
    return 0;
}

// Gives the record back and wipes the peer's whole 11az context, including the parameters from
// wal_rtt_11az_set_peer_params. As vreg_index becomes 0 too, a second call finds no record and
// does nothing. The MAC's row is not touched here.
void wal_rtt_11az_free(wal_peer *peer)
{
    rtt_11az_hw_info *r = wal_rtt_11az_hw_info_of(peer);
    if (r == nullptr)
        return;
    hw_pool *hp = pool_of(peer->pdev);
    const uint32_t idx = index_of(hp, r);
    hp->used = (uint16_t)(hp->used & ~(1u << (idx - 1u)));
    memset(r, 0, sizeof(*r));
    memset(wal_rtt_11az_peer_ctx_of(peer), 0, sizeof(rtt_11az_peer_ctx));
}

// The row is cleared before the record is released, because the index that names the row is lost
// with the peer context.
void wal_rtt_11az_peer_free(wal_peer *peer)
{
    rtt_11az_hw_info *r = wal_rtt_11az_hw_info_of(peer);
    if (r == nullptr)
        return;
    whal_rtt_peer_slot_clear(regs_of(peer->pdev), index_of(pool_of(peer->pdev), r) - 1u, 0);
    wal_rtt_11az_free(peer);
}

// Without a register base the request is dropped silently, as in the other register wrappers
// below.
void wal_rtt_11az_set_peer_hw(wal_pdev *pdev, uint32_t vreg_index, uint32_t secure_lmr, uint32_t sw_peer_id,
                              uint32_t aid_rsid, uint32_t is_assoc, uint32_t no_immediate_r2i_feedback)
{
    const uintptr_t regs = regs_of(pdev);
    if (regs == 0)
        return;
    whal_rtt_11az_set_peer_hw(regs, vreg_index, secure_lmr, sw_peer_id, aid_rsid, is_assoc, no_immediate_r2i_feedback);
}

void wal_rtt_11az_set_pdev_cfg(wal_pdev *pdev, uint32_t value, uint32_t flag)
{
    const uintptr_t regs = regs_of(pdev);
    if (regs != 0)
        whal_rtt_set_pdev_cfg(regs, value, flag);
}

void wal_rtt_11az_peer_tbl_clear_flag(wal_pdev *pdev, uint32_t row, uint32_t which)
{
    const uintptr_t regs = regs_of(pdev);
    if (regs != 0)
        whal_rtt_peer_tbl_clear_flag(regs, row, which);
}

/* ---- sequence contexts ------------------------------------------------------------------------- */

rtt_11az_seq_ctxt *wal_rtt_find_peer_entry(rtt_ctxt *ctxt, const uint8_t *mac)
{
    // The lookup also creates: an unknown MAC gets a free entry and a context from the pool. Null
    // therefore means no 11az context, a full table or an empty pool.
    rtt_11az_ctxt *a = az_of(ctxt);
    if (a == nullptr || mac == nullptr)
        return nullptr;
    rtt_11az_peer_entry *free_e = nullptr;
    // The whole table is searched before a free entry is used; stopping at the first free one
    // could give a MAC two entries.
    for (rtt_11az_peer_entry &e : a->peers) {
        if (!entry_free(e) && memcmp(e.mac, mac, 6) == 0) {
            // The entry may hold just a previous context; a current one is then added if the pool
            // has a buffer.
            if (e.cur == nullptr)
                e.cur = buf_take(a);
            if (e.cur != nullptr)
                memcpy(e.cur->peer_mac, mac, 6);
            return e.cur;
        }
        if (free_e == nullptr && entry_free(e))
            free_e = &e;
    }
    if (free_e == nullptr)
        return nullptr;
    // The buffer is taken before the entry is written, so an empty pool leaves the entry free.
    rtt_11az_seq_ctxt *s = buf_take(a);
    if (s == nullptr)
        return nullptr;
    memcpy(free_e->mac, mac, 6);
    memcpy(s->peer_mac, mac, 6);
    free_e->cur = s;
    return s;
}

// Unlike wal_rtt_find_peer_entry this never adds a peer: the MAC must already have an entry with a
// context. The previous context itself is created on first use.
rtt_11az_seq_ctxt *wal_rtt_11az_get_prev_ctxt(rtt_ctxt *ctxt, const uint8_t *mac)
{
    rtt_11az_ctxt *a = az_of(ctxt);
    rtt_11az_peer_entry *e = a != nullptr && mac != nullptr ? entry_of(a, mac) : nullptr;
    if (e == nullptr)
        return nullptr;
    if (e->prev == nullptr) {
        e->prev = buf_take(a);
        if (e->prev != nullptr)
            memcpy(e->prev->peer_mac, mac, 6);
    }
    return e->prev;
}

void wal_rtt_11az_ctxt_clean(rtt_ctxt *ctxt, const uint8_t *mac)
{
    rtt_11az_ctxt *a = az_of(ctxt);
    if (a == nullptr || mac == nullptr)
        return;
    // The measurement is cleared even if the peer turns out to have no entry.
    wal_rtt_clear_measurement(ctxt);
    rtt_11az_peer_entry *e = entry_of(a, mac);
    if (e == nullptr) {
        ALOG("wal_rtt_11az_ctxt_clean:  peer_mac %08x%04x ", rd32(mac), (uint32_t)(mac[4] | mac[5] << 8));
        return;
    }
    buf_give(a, e->cur);
    buf_give(a, e->prev);
    // Zeroing the MAC and both pointers is what makes the entry free for another peer.
    memset(e, 0, sizeof(*e));
}

uint32_t wal_rtt_11az_pool_free_count(const rtt_ctxt *ctxt)
{
    const rtt_11az_ctxt *a = az_of(ctxt);
    uint32_t n = 0;
    // The bound ends the walk if the list ever loops: with 8 buffers the count then stops at 9, a
    // value an intact list cannot give.
    for (const rtt_11az_seq_ctxt *s = a != nullptr ? a->pool_free : nullptr; s != nullptr && n <= WAL_RTT_11AZ_BUFS;
         s = (const rtt_11az_seq_ctxt *)(uintptr_t)s->seq_id)
        n++;
    return n;
}

/* ---- frames --------------------------------------------------------------------------------- */

uint32_t wal_rtt_11az_trigger_ntb_ranging(wal_peer *peer, uint8_t ndpa_dia_tkn, uint8_t tid)
{
    rtt_ctxt *c = peer != nullptr ? wal_rtt_ctxt_get(peer->pdev) : nullptr;
    rtt_11az_peer_ctx *pc = wal_rtt_11az_peer_ctx_of(peer);
    uint8_t mac[6];
    // The order of the conditions matters: peer_mac_of fills mac before the lookup uses it.
    rtt_11az_seq_ctxt *s =
        c != nullptr && pc != nullptr && peer_mac_of(peer, mac) ? wal_rtt_find_peer_entry(c, mac) : nullptr;
    if (s == nullptr)
        return AZ_NONE;
    ALOG("wal_rtt_11az_trigger_ntb_ranging: for sw_peer_id:%d, ndpa_dia_tkn:%d", peer->sw_peer_id, ndpa_dia_tkn);
    // Clearing drops the flags and times of the previous sequence; it also wipes the token, so the
    // new one is stored afterwards.
    seq_clear(s);
    s->ndpa_dia_tkn = ndpa_dia_tkn;
    pc->ndpa_dia_tkn = ndpa_dia_tkn;
    const sched_11az_ntbr_req req = {ndpa_dia_tkn, 0, tid};
    // If the scheduler refuses, AZ_BAD is returned and the context keeps the new token.
    return sched_algo_11az_ntbr_req(peer, &req) != 0 ? AZ_BAD : 0u;
}

/* ---- the NTB sounding on the air ----------------------------------------------------------------- */

namespace {

constexpr uint8_t k_fc_ndpa = WAL_RTT_11AZ_FC_NDPA;
constexpr uint8_t k_fc_action = 0xD0u;
// Value of the low two bits of the token byte in a ranging announcement; the upper six carry the
// dialog token.
constexpr uint8_t k_token_ranging = 1u;
constexpr uint8_t k_cat_public = 4u;
constexpr uint8_t k_act_lmr = 47u;
constexpr uint8_t k_act_ftm = 33u;
constexpr uint32_t k_mgmt_hdr = 24u;

// The counterpart of rd48: the low 48 bits of v, lowest byte first.
void put48(uint8_t *p, uint64_t v)
{
    for (uint32_t i = 0; i < 6; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* The NTB ranging STA Info of a peer: AID11 0, the LTF offset (B11-B16),
 * its stream and repetition values (B17-B25, B28-B30) and B27. */
uint32_t ntb_sta_info(const rtt_11az_peer_ctx *pc)
{
    // With an LTF offset of 1, tx_sts of 1 and the other values 0, the word is 0x800 | 0x20000 |
    // 0x8000000 = 0x08020800. Only the low halves of tx_sts and rx_sts are sent, while both halves
    // of nrep_sts are.
    return (uint32_t)(pc->ltf_offset & 0x3Fu) << 11 | (uint32_t)(pc->tx_sts & 7u) << 17 |
           (uint32_t)(pc->nrep_sts & 7u) << 20 | (uint32_t)((pc->nrep_sts >> 3) & 7u) << 23 | 1u << 27 |
           (uint32_t)(pc->rx_sts & 7u) << 28;
}

// Completion of the announcement sent by wal_rtt_11az_ntb_sound. It stores the measured times, or
// withdraws old ones, and reports the end of the sequence in either case. Without a sequence
// context it returns with no message.
void ntb_sound_done(void *, wal_peer *peer, kbf *, uint32_t status, const void *tx_status)
{
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    uint8_t mac[6];
    rtt_11az_seq_ctxt *s = c != nullptr && peer_mac_of(peer, mac) ? wal_rtt_find_peer_entry(c, mac) : nullptr;
    if (s == nullptr)
        return;
    const auto *lr = static_cast<const wal_local_tx_rec *>(tx_status);
    uint32_t code = WAL_RTT_11AZ_SEQ_FAILED;
    // A frame that was sent is not enough: an arrival clock of 0 counts as no answer and takes the
    // failure branch.
    if (status == WAL_LOCAL_ST_OK && lr != nullptr && lr->ts_valid && lr->toa_clk != 0) {
        s->tod_raw = lr->tod_clk;
        s->toa_raw = lr->toa_clk;
        s->t1 = wal_rtt_clk_ps(pdev, lr->tod_clk, 0);
        // The answer arrives after the announcement has left, so t4 is derived with t1 as its
        // reference.
        s->t4 = wal_rtt_after_ps(s->t1, wal_rtt_clk_ps(pdev, lr->toa_clk, 1));
        s->flags |= RTT_11AZ_SF_LOC_INFO_VALID | RTT_11AZ_SF_TX_TS_VALID;
        s->status = 0;
        code = 0;
    } else {
        /* No answer, no measurement: an earlier sequence's times are not
         * reported for this one. */
        s->flags &= ~(RTT_11AZ_SF_LOC_INFO_VALID | RTT_11AZ_SF_TX_TS_VALID);
        s->status = WAL_RTT_11AZ_SEQ_FAILED;
    }
    ALOG("wal_rtt_11az_ntb_sound: sw_peer_id:%d ndpa_dia_tkn:%d status:%d code:%d",
         peer->sw_peer_id,
         (uint32_t)s->ndpa_dia_tkn,
         status,
         code);
    wal_rtt_deliver_rx_ind(pdev, RTT_11AZ_MSG_SEQ_DONE, peer->sw_peer_id, (uint8_t)code, 0, nullptr);
}

}  // namespace

uint32_t wal_rtt_11az_ntb_sound(wal_peer *peer, uint32_t tid)
{
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    const rtt_11az_peer_ctx *pc = wal_rtt_11az_peer_ctx_of(peer);
    uint8_t mac[6];
    rtt_11az_seq_ctxt *s = c != nullptr && pc != nullptr && peer->vdev != nullptr && peer_mac_of(peer, mac)
                               ? wal_rtt_find_peer_entry(c, mac)
                               : nullptr;
    if (s == nullptr) {
        AERR("wal_rtt_11az_ntb_sound: ERR: no sequence context: wal_peer:%p, rtt_ctxt:%p, peer_ctx:%p",
             ptr_word(peer),
             ptr_word(c),
             ptr_word(pc));
        return AZ_NONE;
    }
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_buf_headroom_frame(WAL_RTT_11AZ_NDPA_BYTES, &f);
    if (b == nullptr) {
        AERR("wal_rtt_11az_ntb_sound: ERR: no frame buffer");
        // Failures from here on are reported twice, by the return value and by a sequence-done
        // message, so whoever waits for the message also sees the sequence end. The
        // missing-context case above sends none.
        s->status = WAL_RTT_11AZ_SEQ_FAILED;
        wal_rtt_deliver_rx_ind(pdev, RTT_11AZ_MSG_SEQ_DONE, peer->sw_peer_id, WAL_RTT_11AZ_SEQ_FAILED, 0, nullptr);
        return AZ_NONE;
    }
    f[0] = k_fc_ndpa;
    memcpy(f + 4, mac, 6);
    memcpy(f + 10, peer->vdev->mac_addr, 6);
    // The token takes the upper six bits: token 5 gives 5 << 2 | 1 = 0x15. The receive side gets
    // it back with frame[16] >> 2.
    f[16] = (uint8_t)((s->ndpa_dia_tkn & 0x3Fu) << 2 | k_token_ranging);
    wr32(f + 17, ntb_sta_info(pc));
    memcpy(s->peer_mac, mac, 6);
    ALOG("NTBR_NDPA: TA: %02x:%02x:%2x, RA: %02x:%02x:%2x, sac:0x%x", f[13], f[14], f[15], f[7], f[8], f[9], 0u);
    const wal_local_cb cb = {nullptr, ntb_sound_done};
    const uint32_t st = wal_local_frame_send_with_rate(
        pdev, peer, tid, b, WAL_LOCAL_REQ_RANGING, &cb, WAL_RATE_DEFAULT, 0xFFFFFFFFu, WAL_RTT_11AZ_TXRX_FLAGS);
    // A refused frame still belongs to this function, which frees it and reports the failure
    // itself. After an accepted one, ntb_sound_done reports the result.
    if (st != WAL_LOCAL_ST_OK) {
        wlan_mgmt_buf_free(b);
        s->status = WAL_RTT_11AZ_SEQ_FAILED;
        wal_rtt_deliver_rx_ind(pdev, RTT_11AZ_MSG_SEQ_DONE, peer->sw_peer_id, WAL_RTT_11AZ_SEQ_FAILED, 0, nullptr);
        return AZ_BAD;
    }
    return 0;
}

// The responder's side of a sounding: stores when the announcement arrived and when the answer
// left, for wal_rtt_11az_rsta_lmr_send to report later. The context is found by the sender's
// address at frame byte 10.
uint32_t wal_rtt_11az_air_ndpa_rx(wal_pdev *pdev, const uint8_t *frame, uint32_t len, uint32_t toa_clk,
                                  uint32_t answer_tod_clk)
{
    rtt_11az_ctxt *a = az_of(wal_rtt_ctxt_get(pdev));
    if (a == nullptr || frame == nullptr)
        return AZ_BAD;
    // The length test stands first, so the frame bytes are read only from a frame of at least the
    // minimum length.
    if (len < WAL_RTT_11AZ_FRAME_MIN_BYTES || frame[0] != k_fc_ndpa || (frame[16] & 3u) != k_token_ranging ||
        answer_tod_clk == 0) {
        // Only short frames are counted as bad; the other mismatches are just logged.
        a->rx_bad += len < WAL_RTT_11AZ_FRAME_MIN_BYTES ? 1u : 0u;
        AERR("wal_rtt_11az_air_ndpa_rx: ERR: not a ranging announcement answered: len:%d, answer_tod:0x%x",
             len,
             answer_tod_clk);
        return AZ_BAD;
    }
    rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(pdev), frame + 10);
    if (s == nullptr)
        return AZ_BAD;
    // A new announcement replaces whatever sequence the peer had, reported or not.
    seq_clear(s);
    memcpy(s->peer_mac, frame + 10, 6);
    s->ndpa_dia_tkn = (uint8_t)(frame[16] >> 2);
    s->toa_raw = toa_clk;
    s->tod_raw = answer_tod_clk;
    s->t4 = wal_rtt_clk_ps(pdev, toa_clk, 1);
    // The roles are reversed against ntb_sound_done: here t4, the arrival, comes first and t1, the
    // answer's departure, is derived after it.
    s->t1 = wal_rtt_after_ps(s->t4, wal_rtt_clk_ps(pdev, answer_tod_clk, 3));
    s->flags |= RTT_11AZ_SF_LOC_INFO_VALID;
    return 0;
}

uint32_t wal_rtt_11az_rsta_lmr_send(wal_peer *peer, const uint8_t *ista, uint32_t tid)
{
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    uint8_t mac[6];
    const bool known = c != nullptr && peer->vdev != nullptr && peer_mac_of(peer, mac);
    // With ista given, both the sequence lookup and the frame's destination use that address,
    // while the frame is still sent through peer.
    if (known && ista != nullptr)
        memcpy(mac, ista, 6);
    rtt_11az_seq_ctxt *s = known ? wal_rtt_find_peer_entry(c, mac) : nullptr;
    // The context must hold measured times. Since the lookup may just have created it, a non-null
    // result alone proves nothing.
    if (s == nullptr || !(s->flags & RTT_11AZ_SF_LOC_INFO_VALID)) {
        AERR("wal_rtt_11az_rsta_lmr_send: ERR: no measured sequence: seq_ctxt:%p, flags:0x%x",
             ptr_word(s),
             s != nullptr ? s->flags : 0u);
        return AZ_NONE;
    }
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_buf_headroom_frame(k_mgmt_hdr + WAL_RTT_11AZ_LMR_BODY_BYTES, &f);
    if (b == nullptr)
        return AZ_NONE;
    f[0] = k_fc_action;
    memcpy(f + 4, mac, 6);
    memcpy(f + 10, peer->vdev->mac_addr, 6);
    memcpy(f + 16, peer->vdev->mac_addr, 6);
    uint8_t *body = f + k_mgmt_hdr;
    body[0] = k_cat_public;
    body[1] = k_act_lmr;
    body[LMR_TOKEN] = s->ndpa_dia_tkn;
    // The initiator reads these fields back as t3 (this departure) and t2 (this arrival) in
    // rtt_11az_type2_collect_report_info.
    put48(body + LMR_TOD, s->t1 & 0xFFFFFFFFFFFFull);
    put48(body + LMR_TOA, s->t4 & 0xFFFFFFFFFFFFull);
    ALOG("wal_rtt_11az_rsta_lmr_send: sw_peer_id:%d ndpa_dia_tkn:%d", peer->sw_peer_id, (uint32_t)s->ndpa_dia_tkn);
    // The sequence is used up before the send, so it is reported at most once; after a failed send
    // another call finds no measured sequence and gives AZ_NONE.
    seq_clear(s);
    const uint32_t st = wal_local_frame_send_with_rate(
        pdev, peer, tid, b, 0, nullptr, WAL_RATE_DEFAULT, 0xFFFFFFFFu, WAL_RTT_11AZ_TXRX_FLAGS);
    if (st != WAL_LOCAL_ST_OK) {
        wlan_mgmt_buf_free(b);
        return st;
    }
    rtt_11az_peer_ctx *pc = wal_rtt_11az_peer_ctx_of(peer);
    if (pc != nullptr && pc->ftm_stop_agg != 0) {
        // The request is dropped before the frame is built, so it yields one attempt even when no
        // buffer is available.
        pc->ftm_stop_agg = 0;
        uint8_t *g = nullptr;
        kbf *stop = wlan_mgmt_buf_headroom_frame(k_mgmt_hdr + WAL_RTT_11AZ_FTM_STOP_BODY_BYTES, &g);
        if (stop != nullptr) {
            g[0] = k_fc_action;
            memcpy(g + 4, mac, 6);
            memcpy(g + 10, peer->vdev->mac_addr, 6);
            memcpy(g + 16, peer->vdev->mac_addr, 6);
            g[k_mgmt_hdr] = k_cat_public;
            g[k_mgmt_hdr + 1] = k_act_ftm;
            ALOG("wal_rtt_11az_rsta_lmr_send: FTM stop aggregated: sw_peer_id:%d", peer->sw_peer_id);
            if (wal_local_frame_send_with_rate(
                    pdev, peer, tid, stop, 0, nullptr, WAL_RATE_DEFAULT, 0xFFFFFFFFu, WAL_RTT_11AZ_TXRX_FLAGS) !=
                WAL_LOCAL_ST_OK)
                wlan_mgmt_buf_free(stop);
        }
    }
    // This is the LMR's status; a failure to send the stop frame does not show in it.
    return st;
}

uint32_t wal_rtt_11az_set_ftm_stop_aggregation(uint16_t sw_peer_id, uint32_t enable)
{
    rtt_11az_peer_ctx *pc = wal_rtt_11az_get_peer_ctx(sw_peer_id);
    if (pc == nullptr)
        return AZ_NONE;
    // Takes effect with the next LMR that wal_rtt_11az_rsta_lmr_send gets out to this peer.
    pc->ftm_stop_agg = enable != 0 ? 1u : 0u;
    return 0;
}

uint32_t wal_rtt_11az_process_ndpa_rx(wal_peer *peer, const uint8_t *frame, uint32_t len)
{
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    if (peer == nullptr || pdev == nullptr || c == nullptr || c->az == nullptr) {
        AERR("wal_rtt_11az_process_ndpa_rx: ERR: wal_peer:%p, pdev:%p", ptr_word(peer), ptr_word(pdev));
        return AZ_BAD;
    }
    // Counted before the checks, so ndpa_rx includes the frames that rx_bad counts as well.
    c->az->ndpa_rx++;
    if (frame == nullptr || len < WAL_RTT_11AZ_FRAME_MIN_BYTES) {
        c->az->rx_bad++;
        return AZ_BAD;
    }
    rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(c, frame + 10);
    if (s == nullptr)
        return AZ_BAD;
    // Only the token changes; times already in the context stay, unlike in
    // wal_rtt_11az_air_ndpa_rx.
    s->ndpa_dia_tkn = (uint8_t)(frame[16] >> 2);
    return 0;
}

// Pairs a received LMR with the sequence it answers. With immediate feedback that is the current
// context. With delayed feedback the token is compared with the previous context first, then with
// the current one, and a sequence still waiting for its LMR is kept as the previous one. A return
// of 0 means that the LMR was handled; collected tells whether a report was made.
uint32_t wal_rtt_11az_lmr_rx_hdl(wal_pdev *pdev, const uint8_t *lmr, uint32_t lmr_len, const uint8_t *header,
                                 uint32_t header_len, uint32_t immediate_feedback, uint32_t *collected)
{
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    rtt_11az_ctxt *a = az_of(c);
    if (a == nullptr)
        return AZ_BAD;
    a->lmr_rx++;
    // The minimum lengths are checked before the token, the error bytes and the address at header
    // byte 10 are read.
    if (lmr == nullptr || lmr_len < WAL_RTT_11AZ_FRAME_MIN_BYTES || header == nullptr ||
        header_len < WAL_RTT_11AZ_HDR_MIN_BYTES) {
        a->rx_bad++;
        return AZ_BAD;
    }
    // The returns above leave collected unwritten; from here on it is 0 until a report has been
    // made.
    uint32_t done = 0;
    if (collected != nullptr)
        *collected = 0;
    rtt_11az_seq_ctxt *cur = wal_rtt_find_peer_entry(c, header + 10);
    if (cur == nullptr)
        return AZ_BAD;
    const uint8_t tkn = lmr[LMR_TOKEN];
    const uint32_t invalid = (lmr[LMR_ERR1] & LMR_INVALID_MEAS) != 0 ? 1u : 0u;
    ALOG("wal_rtt_11az_lmr_rx_hdl: buf:0x%p, imdt_r2i_fdbk:%d, cur_dia_tkn:%d, lmr_dia_tkn:%d, lmr_inv_meas:%d "
         "curr_ctxt_loc_inf_valid:%d",
         ptr_word(lmr),
         immediate_feedback,
         (uint32_t)cur->ndpa_dia_tkn,
         (uint32_t)tkn,
         invalid,
         (cur->flags & RTT_11AZ_SF_LOC_INFO_VALID) != 0);
    if (immediate_feedback) {
        // The mismatch is logged and the report made all the same; the LMR's error bytes, with the
        // invalid mark, go into its record.
        if (tkn != cur->ndpa_dia_tkn || invalid)
            ALOG("wal_rtt_11az_lmr_rx_hdl: ERROR:  IMMEDIATE_FEEDBACK: Invalid Measurement or DiaTkn mismatch");
        rtt_11az_type2_collect_report_info(pdev, c, cur, lmr);
        seq_clear(cur);
        done = 1;
    } else {
        rtt_11az_seq_ctxt *prev = wal_rtt_11az_get_prev_ctxt(c, header + 10);
        if (prev == nullptr)
            return AZ_BAD;
        if (invalid) {
            ALOG("wal_rtt_11az_lmr_rx_hdl: lmr->invalid_measurement: 1 save ctxt buff and return");
            // The current sequence takes the previous place, overwriting what was there, and
            // collected stays 0.
            seq_move(prev, cur);
            return AZ_BAD;
        }
        bool with_current = false;
        if (prev->flags & RTT_11AZ_SF_LOC_INFO_VALID) {
            if (tkn == prev->ndpa_dia_tkn) {
                ALOG("wal_rtt_11az_lmr_rx_hdl: INFO: DELAYED_FEEDBACK: DiaTkn match with prev sequence collect measmt "
                     "and save new ctxt");
                rtt_11az_type2_collect_report_info(pdev, c, prev, lmr);
                // With token 5 in the previous and 6 in the current context, an LMR for 5 is
                // reported from the previous one. Sequence 6 then moves there to wait for its own
                // LMR. The move must follow the report, as it overwrites the context the report
                // reads.
                seq_move(prev, cur);
                done = 1;
            } else if (tkn != cur->ndpa_dia_tkn) {
                // The token belongs to neither sequence, so both contexts stay as they are for a
                // later LMR.
                return AZ_BAD;
            } else {
                with_current = true;
            }
        } else if (tkn != cur->ndpa_dia_tkn) {
            ALOG("wal_rtt_11az_lmr_rx_hdl: INFO:  save ctxt buff to prev ctxt buff");
            // The usual first step of delayed feedback: nothing was measured before, so the LMR is
            // for an unknown sequence, and the current one is saved for the next LMR. The call
            // returns 0 with nothing collected.
            seq_move(prev, cur);
        } else {
            with_current = true;
        }
        if (with_current) {
            ALOG("wal_rtt_11az_lmr_rx_hdl: ERROR:  DELAYED_FEEDBACK: DiaTkn match with current sequence, collect "
                 "report and clear prev ctxt");
            rtt_11az_type2_collect_report_info(pdev, c, cur, lmr);
            // Both contexts are emptied, so an older sequence still waiting for its LMR is given
            // up.
            seq_clear(cur);
            seq_clear(prev);
            done = 1;
        }
    }
    if (collected != nullptr)
        *collected = done;
    return 0;
}

// Appends one measurement to the type 2 report: updates the peer header if there is one, opens the
// frame list if asked to, then fills a frame record from the context's t1 and t4 and the LMR's t2
// and t3. The context is only read; clearing or moving it is left to the caller.
void rtt_11az_type2_collect_report_info(wal_pdev *pdev, rtt_ctxt *c, rtt_11az_seq_ctxt *s, const uint8_t *lmr)
{
    if (c == nullptr || s == nullptr)
        return;
    if (c->peer_head != nullptr) {
        wal_rtt_peer_head_refresh(c);
        wr32(c->peer_head + 24, 0);
        ALOG("rtt_11az_type2_collect_report_info: total_time:%d num_frms:%d num_ie:%d, start_ts:0x%u, info1:0x%x "
             "info2:0x%x info3:0x%x",
             rd32(c->peer_head + 16) >> 16,
             (uint32_t)c->num_frms_rx,
             0u,
             c->start_ts,
             s->az_param[0],
             s->az_param[1],
             s->az_param[2]);
    }
    ALOG("rtt_11az_type2_collect_report_info: add_ie_data:%d, ie_data_collected:%d",
         (uint32_t)c->add_ie_data,
         (c->flags & WAL_RTT_F_IE_ADDED) != 0);
    if (c->add_ie_data) {
        wal_rtt_open_frame_list(c);
        c->flags |= WAL_RTT_F_IE_ADDED;
    }
    if (c->peer_head != nullptr) {
        c->num_frms_rx++;
        for (uint32_t i = 0; i < 3; i++)
            wr32(c->peer_head + 32 + 4 * i, s->az_param[i]);
        ALOG("rtt_11az_type2_collect_report_info: peer_head->control:0x%p, meas_cnt:%d 11az_param1:0x%x, "
             "11az_param2:0x%x",
             ptr_word(c->peer_head + 12),
             (uint32_t)c->meas_count + 1u,
             s->az_param[0],
             s->az_param[1]);
    }
    // Without a record the measurement is dropped: meas_count is not raised, although num_frms_rx
    // may already include the frame.
    uint8_t *r = wal_rtt_frame_record(c);
    if (r == nullptr)
        return;
    wr32(r, AZ_REC_TAG);
    // One 32-bit word holds four signed values, the lowest byte first; they are split up for
    // wal_rtt_pack_rssi.
    const int8_t rssi[4] = {(int8_t)s->rssi[1][0],
                            (int8_t)(s->rssi[1][0] >> 8),
                            (int8_t)(s->rssi[1][0] >> 16),
                            (int8_t)(s->rssi[1][0] >> 24)};
    wr32(r + 4, wal_rtt_pack_rssi(rssi));
    c->meas_count++;
    const uint64_t t1 = s->t1 & 0xFFFFFFFFFFFFull, t4 = s->t4 & 0xFFFFFFFFFFFFull;
    // Without an LMR both remote times are 0 and the record shows just the local interval.
    const uint64_t t2 = lmr != nullptr ? rd48(lmr + LMR_TOA) : 0, t3 = lmr != nullptr ? rd48(lmr + LMR_TOD) : 0;
    wr32(r + 8, (uint32_t)(t1 >> 32));
    wr32(r + 12, (uint32_t)t1);
    wr32(r + 16, (uint32_t)(t2 >> 32));
    wr32(r + 20, (uint32_t)t2);
    // The round trip is d41 - d32, so the offset between the two clocks cancels. With t1 = 1000,
    // t4 = 31000, t2 = 500000 and t3 = 510000 it is 30000 - 10000 = 20000 ps. A 48-bit wrap
    // between two times does no harm, because the low 32 bits of the difference stay right.
    const uint32_t d32 = (uint32_t)(t3 - t2), d41 = (uint32_t)(t4 - t1);
    wr32(r + 24, d32);
    wr32(r + 28, d41);
    ALOG("11AZ: RTT_TSTAMP: t1: 0x%x%08x, t2: 0x%x%08x t3: 0x%x%08x, t4: 0x%x%08x",
         (uint32_t)(t1 >> 32),
         (uint32_t)t1,
         (uint32_t)(t2 >> 32),
         (uint32_t)t2,
         (uint32_t)(t3 >> 32),
         (uint32_t)t3,
         (uint32_t)(t4 >> 32),
         (uint32_t)t4);
    ALOG("11AZ: TIME_STAMPS: t4_del=%d 3_del=%d RTT_PS=%d meas_count=%d", d41, d32, d41 - d32, (uint32_t)c->meas_count);
    // Byte 15 goes to bits 0-7 and byte 16 to bits 16-23, so the invalid-measurement mark 0x40
    // appears as bit 22.
    const uint32_t err = lmr != nullptr ? (uint32_t)lmr[LMR_ERR1] << 16 | lmr[LMR_ERR0] : 0u;
    wr32(r + 48, err);
    // The masks stay 0 when the pdev has no hardware handle. Only the receive mask enters the
    // record; the transmit mask is just logged.
    uint16_t tx_mask = 0, rx_mask = 0;
    if (pdev != nullptr && pdev->whal != nullptr)
        whal_get_chainmask(pdev->whal, &tx_mask, &rx_mask);
    // Bandwidth 2, one in tx_nss and in tx_nrep and 0 in tx_rate_b3 give 4 | 0x10 | 0x100000 |
    // 0x1000000 = 0x01100014.
    const uint32_t tx_rate = 4u | (uint32_t)(s->tx_bw & 0xFu) << 3 | (uint32_t)(s->tx_rate_b3 & 0xFu) << 16 |
                             (uint32_t)(s->tx_nss & 0xFu) << 20 | (uint32_t)(s->tx_nrep & 0xFu) << 24;
    const uint32_t rx_hi =
        (uint32_t)(rx_mask & 0xFFu) << 16 | (uint32_t)(s->rx_nss & 0xFu) << 24 | (uint32_t)(s->rx_nrep & 0x7u) << 28;
    // rx_nrep is cut to three bits, one fewer than tx_nrep, so bit 31 of this word stays clear.
    // The preamble type is not masked and must fit the three bits below the bandwidth.
    const uint32_t rx_rate = (uint32_t)s->rx_preamble | (uint32_t)(s->rx_bw & 0xFu) << 3 | (rx_hi & 0x7FFF0000u);
    wr32(r + 32, tx_rate);
    wr32(r + 36, 0);
    wr32(r + 40, rx_rate);
    wr32(r + 44, 0);
    wr32(r + 52, 0);
    ALOG("11AZ: max_tod_toa_error:0x%08x, tx_chain_mask:0x%x, rx_chain_mask:0x%x, tx_bw:%d, tx_nss:%d, tx_nrep:%d, "
         "tx_ndpa_dia_tkn:%d, coex_based_ant_mask:%d",
         err,
         (uint32_t)tx_mask,
         (uint32_t)rx_mask,
         (uint32_t)s->tx_bw,
         (uint32_t)s->tx_nss,
         (uint32_t)s->tx_nrep,
         (uint32_t)s->ndpa_dia_tkn,
         0u);
    ALOG("11AZ: rx_preamble_type:%d, rx_chainmask:0x%x, rx_bw:%d, rx_nss:%d, rx_nrep:%d, is_secure_ltf:%d",
         (uint32_t)s->rx_preamble,
         (uint32_t)rx_mask,
         (uint32_t)s->rx_bw,
         (uint32_t)s->rx_nss,
         (uint32_t)s->rx_nrep,
         0u);
    ALOG("11AZ : tx_rate_info1=0x%x, tx_rate_info2 =0x%x, rx_rate_info1=0x%x, rx_rate_info2=0x%x, rssi = 0x%x",
         tx_rate,
         0u,
         rx_rate,
         0u,
         rd32(r + 4));
}

uint32_t wal_rtt_11az_rsta_send_meas_report(wal_pdev *pdev)
{
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    if (c == nullptr)
        return AZ_NONE;
    ALOG("wal_rtt_11az_rsta_send_meas_report() buff = %p, curr: %p len: %d",
         ptr_word(c->alloc_buff),
         ptr_word(c->cur_buf),
         wal_rtt_report_len(c));
    // The loop information is written before the callback gets the buffer, since the callback may
    // read or send it at once.
    wal_report_type2_buffer_update_loop_info(pdev);
    if (c->report_cb != nullptr)
        c->report_cb(c->cb_arg, 0, c->cur_buf, wal_rtt_report_len(c));
    // Reset whether or not a callback is registered; the return value is 0 in both cases.
    c->cont = 0;
    return 0;
}

// Returns the sender's status unchanged and does not free buf, so on a failure the buffer remains
// the caller's to deal with.
uint32_t wal_rtt_11az_local_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf,
                                                 const wal_local_cb *cb, uint64_t rate)
{
    ALOG("wal_rtt_11az_local_frame_send_with_rate: tid_num 0x%x rate_info 0x%08x%08x txrx_cb_flags 0x%x",
         tid,
         (uint32_t)(rate >> 32),
         (uint32_t)rate,
         WAL_RTT_11AZ_TXRX_FLAGS);
    return wal_local_frame_send_with_rate(
        pdev, peer, tid, buf, WAL_RTT_11AZ_LFRAME_VALUE, cb, rate, 0xFFFFFFFFu, WAL_RTT_11AZ_TXRX_FLAGS);
}

uint32_t wal_rtt_is_prot_ranging_action(const uint8_t *frame, uint32_t len, uint32_t hdr_len)
{
    // hdr_len is compared with len before the subtraction: with len 20 and hdr_len 24 the unsigned
    // difference would be huge and pass the last test.
    if (frame == nullptr || len < 2 || hdr_len > len || len - hdr_len < 2)
        return 0;
    // The first frame control byte: 0xD0 is an Action frame, 0xE0 an Action No Ack frame.
    if (frame[0] != 0xD0 && frame[0] != 0xE0)
        return 0;
    // Bit 0x40 of the second byte is the Protected Frame bit; an unprotected frame is not
    // reported, whatever its category.
    if ((frame[1] & 0x40u) == 0)
        return 0;
    const uint8_t cat = frame[hdr_len], act = frame[hdr_len + 1];
    return cat == 34 && act >= 1 && act <= 3 ? 1u : 0u;
}

/* ---- sessions, BSS registrations and the MAC -------------------------------------------------- */

void rtt_11az_update_session_status(wal_pdev *pdev, uint32_t activate)
{
    hw_pool *hp = pool_of(pdev);
    if (hp == nullptr)
        return;
    const uint8_t before = hp->sessions;
    // The count stops at 255 instead of wrapping to 0, and the branch below keeps it from going
    // under 0.
    if (activate)
        hp->sessions = (uint8_t)(hp->sessions != 0xFFu ? hp->sessions + 1u : hp->sessions);
    else if (hp->sessions != 0)
        hp->sessions--;
    // The MAC is told only when the first session starts or the last one ends. Going from 1 to 2,
    // or ending a session with none active, is no change.
    const uint32_t change = (before == 0 && hp->sessions == 1) || (before == 1 && hp->sessions == 0);
    ALOG("rtt_11az_update_session_status: pdev_id:%d, activate:%d, state_change:%d, new active_11az_session_cnt:%d",
         pdev->mac_id,
         activate,
         change,
         (uint32_t)hp->sessions);
    if (change)
        whal_rtt_11az_ranging_state_set(regs_of(pdev), hp->sessions != 0);
}

uint32_t rtt_11az_session_count(const wal_pdev *pdev)
{
    const hw_pool *hp = pool_of(pdev);
    return hp != nullptr ? hp->sessions : 0u;
}

void rtt_11az_tb_peer_unregister(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    ALOG("rtt_11az_tb_peer_unregister: wal_peer:%p, sw_peer_id:%d", ptr_word(peer), peer->sw_peer_id);
    (void)sched_algo_tbr_peer_update(peer, 1);
}

uint32_t wal_rtt_11az_setup_bssid_rsid(wal_pdev *pdev, wal_vdev *vdev, uint32_t bss_reg_id)
{
    hw_pool *hp = pool_of(pdev);
    if (hp == nullptr || bss_reg_id >= WAL_RTT_11AZ_BSS_REG_IDS)
        return AZ_BAD;
    // Without a vdev the entry stores 0, which still marks the id as taken.
    hp->bss_reg[bss_reg_id] = (uint8_t)(vdev != nullptr ? vdev->vdev_id : 0u);
    whal_rtt_11az_bss_reg_set(regs_of(pdev), bss_reg_id, 1);
    return 0;
}

uint32_t wal_rtt_11az_free_and_setup_bssid_rsid(wal_pdev *pdev, wal_vdev *vdev, uint32_t bss_reg_id)
{
    hw_pool *hp = pool_of(pdev);
    if (hp == nullptr || bss_reg_id >= WAL_RTT_11AZ_BSS_REG_IDS) {
        AERR("rtt_11az_free_and_setup_bssid_rsid: ERR: Invalid bss_reg_id:%d ", bss_reg_id);
        return AZ_BAD;
    }
    // The registration is switched off before its BSSID is erased, the reverse of the order used
    // when it is set up.
    whal_rtt_11az_bss_reg_set(regs_of(pdev), bss_reg_id, 0);
    whal_rtt_11az_bssid_set(regs_of(pdev), bss_reg_id, nullptr, 0);
    // From here wal_rtt_11az_alloc_and_setup_bssid_rsid can hand the id out again, provided it is
    // in the range it searches.
    hp->bss_reg[bss_reg_id] = WAL_RTT_11AZ_BSS_REG_FREE;
    ALOG("wal_rtt_11az_free_and_setup_bssid_rsid: pdev_id:%d vdev_id:%d type:%d freed bss_reg_id:%d",
         pdev->mac_id,
         vdev != nullptr ? vdev->vdev_id : 0xFFu,
         bss_reg_id / 4u,
         bss_reg_id);
    return 0;
}

// Finds a free registration id, marks it for the vdev and gives the MAC its BSSID. The returned id
// is what wal_rtt_11az_free_and_setup_bssid_rsid needs to release it. type is only logged and does
// not steer the search.
uint32_t wal_rtt_11az_alloc_and_setup_bssid_rsid(wal_pdev *pdev, wal_vdev *vdev, uint32_t type, const uint8_t bssid[6],
                                                 uint32_t aid_rsid)
{
    hw_pool *hp = pool_of(pdev);
    if (hp == nullptr || bssid == nullptr)
        return WAL_RTT_11AZ_BSSID_NONE;
    uint32_t id = 0;
    // Only ids below WAL_RTT_11AZ_TB_BSSID_REGS are searched. Reaching that number means that none
    // is free.
    while (id < WAL_RTT_11AZ_TB_BSSID_REGS && hp->bss_reg[id] != WAL_RTT_11AZ_BSS_REG_FREE)
        id++;
    if (id == WAL_RTT_11AZ_TB_BSSID_REGS) {
        AERR("wal_rtt_11az_alloc_and_setup_bssid_rsid: pdev_id:%d ERR: no free bss_reg_id", pdev->mac_id);
        return WAL_RTT_11AZ_BSSID_NONE;
    }
    (void)wal_rtt_11az_setup_bssid_rsid(pdev, vdev, id);
    whal_rtt_11az_bssid_set(regs_of(pdev), id, bssid, aid_rsid);
    ALOG("wal_rtt_11az_alloc_and_setup_bssid_rsid: pdev_id:%d vdev_id:%d type:%d allocated bss_reg_id:%d, rsid:%d, "
         "bssid:%08x%04x",
         pdev->mac_id,
         vdev != nullptr ? vdev->vdev_id : 0xFFu,
         type,
         id,
         aid_rsid & 0xFFFFu,
         (uint32_t)bssid[0] << 24 | (uint32_t)bssid[1] << 16 | (uint32_t)bssid[2] << 8 | bssid[3],
         (uint32_t)bssid[4] << 8 | bssid[5]);
    return id;
}

// An id out of range or a pdev without a pool reads as free, the same as an unused registration.
uint32_t wal_rtt_11az_bss_reg_byte(const wal_pdev *pdev, uint32_t bss_reg_id)
{
    const hw_pool *hp = pool_of(pdev);
    return hp != nullptr && bss_reg_id < WAL_RTT_11AZ_BSS_REG_IDS ? hp->bss_reg[bss_reg_id] : WAL_RTT_11AZ_BSS_REG_FREE;
}

void wal_rtt_11az_set_bss_color(wal_pdev *pdev, uint32_t colour, uint32_t enable, uint32_t index)
{
    if (pdev == nullptr || pdev->whal == nullptr)
        return;
    // Indexes 0 to 3 take the register path; higher ones go through the hardware device handle.
    if (index > 3)
        whalSetBssColor(pdev->whal, colour, enable, index);
    else
        whal_set_bss_color_ext(regs_of(pdev), colour, enable, index);
}

void wal_rtt_11az_set_assoc_id(wal_pdev *pdev, uint32_t aid)
{
    if (pdev != nullptr && pdev->whal != nullptr)
        whalSetHalphyAssocid(pdev->whal, aid);
}

uint32_t wal_rtt_11az_read_seq_counter(wal_pdev *pdev)
{
    // Without a register base the result is 0, which looks the same as a counter at 0.
    const uintptr_t regs = regs_of(pdev);
    return regs != 0 ? whal_rtt_11az_seq_counter_read(regs, nullptr) : 0u;
}

void wal_rtt_11az_read_mac_state(wal_pdev *pdev, uint32_t out[11])
{
    if (out != nullptr && regs_of(pdev) != 0)
        whal_rtt_11az_mac_state_read(regs_of(pdev), out);
}

void wal_rtt_11az_read_chain_delays(wal_pdev *pdev, uint32_t out[2][6])
{
    if (out != nullptr && regs_of(pdev) != 0)
        whal_rtt_11az_chain_delays_read(regs_of(pdev), out);
}

void wal_rtt_11az_read_delay_groups(wal_pdev *pdev, uint32_t out[6][9][2], uint32_t *count)
{
    // On this return neither out nor count is written, so the caller should preset count if it
    // relies on it.
    if (out == nullptr || regs_of(pdev) == 0)
        return;
    whal_rtt_11az_delay_groups_read(regs_of(pdev), out);
    if (count != nullptr)
        *count = MAC_RTT11AZ_DELAY_GROUP_PAIRS;
}

uint16_t wal_rtt_11az_get_mac_param(wal_pdev *pdev)
{
    return regs_of(pdev) != 0 ? whal_rtt_11az_mac_param(regs_of(pdev)) : (uint16_t)0;
}

/* ---- message 38 --------------------------------------------------------------------------- */

uint32_t rtt_11az_ind_code(uint32_t mac_code)
{
    // Codes 11 to 13 become 1 to 3 and, below, 28 to 33 become 4 to 9. Any other code gives 0.
    if (mac_code >= 11 && mac_code <= 13)
        return mac_code - 10u;
    if (mac_code >= 28 && mac_code <= 33)
        return mac_code - 24u;
    return 0;
}

// Turns one queued ranging message into a call of the registered status callback. The status
// record lives on the stack, so it is valid only during that call, whereas data is passed on as a
// pointer and is not freed here on that path.
void rtt_11az_process_sequence_status(const wal_rtt_rx_ind_msg *m)
{
    rtt_ctxt *c = m != nullptr ? wal_rtt_ctxt_get(m->pdev) : nullptr;
    if (c == nullptr) {
        AERR("rtt_11az_process_sequence_status: ERROR: mt_msg:%p, pdev:%p",
             ptr_word(m),
             m != nullptr ? ptr_word(m->pdev) : 0u);
        return;
    }
    // data may also be a sequence context; wal_rtt_rx_buf_free ignores it then, because the
    // address lies in neither receive pool.
    if (c->az_status_cb == nullptr) {
        /* nobody takes the status: a receive buffer goes back to its pool */
        wal_rtt_rx_buf_free(m->data);
        return;
    }
    rtt_11az_seq_status st = {};
    st.pdev = m->pdev;
    st.sw_peer_id = m->sw_peer_id;
    st.code = (uint8_t)rtt_11az_ind_code(m->a);
    st.b = m->b;
    st.data = m->data;
    if (m->sw_peer_id != AZ_NO_PEER_ID) {
        wal_peer *peer = peer_of_id(m->sw_peer_id);
        uint8_t mac[6];
        // A peer that is gone does not stop the status: it is delivered with has_mac at 0, so the
        // callback must test that before using the address.
        if (!peer_mac_of(peer, mac)) {
            AERR("rtt_11az_process_sequence_status: ERROR: sw_peer_id:%u, wal_peer:%p",
                 (uint32_t)m->sw_peer_id,
                 ptr_word(peer));
        } else {
            memcpy(st.peer_mac, mac, 6);
            st.has_mac = 1;
        }
    }
    uint32_t kind;
    switch (m->id) {
    case 4: kind = RTT_11AZ_ST_IND; break;
    case 2: kind = RTT_11AZ_ST_DONE; break;
    case 3: {
        /* The data must be one of the pool's contexts to be read. */
        rtt_11az_ctxt *a = c->az;
        const auto *s = static_cast<const rtt_11az_seq_ctxt *>(m->data);
        const uint8_t *b = static_cast<const uint8_t *>(m->data);
        // The address must lie within the pool and at a multiple of the buffer size, so a pointer
        // into the middle of a context is refused.
        const bool in_pool = a != nullptr && b != nullptr && b >= a->pool &&
                             b < a->pool + WAL_RTT_11AZ_BUFS * AZ_BUF_BYTES && (b - a->pool) % AZ_BUF_BYTES == 0;
        // s is read only after the pool test has passed. Bits 9 to 11 of the flags must then hold
        // 1 for the context to count as a result.
        if (!in_pool || ((s->flags >> 9) & 7u) != 1u) {
            a != nullptr ? (void)a->rx_bad++ : (void)0;
            return;
        }
        st.code = 2;
        st.seq_status = s->status;
        // The address comes from the context itself, because ar_wal_rtt_11az_resp_report posts its
        // results without a peer id.
        memcpy(st.peer_mac, s->peer_mac, 6);
        st.has_mac = 1;
        kind = RTT_11AZ_ST_RESULT;
        break;
    }
    default: return;
    }
    c->az_status_cb(c->cb_arg, kind, &st);
}

/* ---- responses the MAC generated ------------------------------------------------------------- */

namespace {
/* A wrap of the 32-bit PHY clock in ps (a time stamp's ps are
 * clock x 3125 / 3). */
constexpr uint64_t k_phy_clk_wrap_ps = (1ull << 32) * 3125u / 3u;
}  // namespace

// Handles a response the MAC sent by itself. If no full time stamp can be read, the raw values go
// out as an indication in a receive buffer. Otherwise the report is stored in the current context
// of a known peer, and the context itself is posted as the result.
uint32_t ar_wal_rtt_11az_resp_report(wal_pdev *pdev, const whal_rtt_11az_tlvs *tlvs, const uint32_t *hdr)
{
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    rtt_11az_ctxt *a = az_of(c);
    if (a == nullptr || tlvs == nullptr || tlvs->txs == nullptr)
        return AZ_BAD;
    whal_rtt_11az_ts ts = {};
    if (whal_rtt_11az_resp_ts(&ts, tlvs->txs, tlvs->ppdu) != 0) {
        // Kind 1 takes one of the small indication buffers. When none is free the indication is
        // lost and AZ_NONE returned.
        auto *ind = static_cast<wal_rtt_rx_ind_buf *>(wal_rtt_rx_buf_alloc(pdev, 1));
        if (ind == nullptr)
            return AZ_NONE;
        memset(ind, 0, sizeof(*ind));
        ind->seq = ts.txs_w1;
        ind->flags = ts.field;
        ind->tod_clk = ts.start_ts;
        /* A full queue drops the indication; its buffer goes back to the
         * pool rather than being lost to it. */
        const uint32_t drops = c->debug_cnt[WAL_RTT_CNT_RXIND_DROP];
        wal_rtt_deliver_rx_ind(pdev, RTT_11AZ_MSG_RESP_IND, AZ_NO_PEER_ID, 0xFFu, 0xFFu, ind);
        // The drop shows as a change of the debug counter across the call. If the message was
        // queued, the buffer belongs to its receiver and must not be freed here.
        if (c->debug_cnt[WAL_RTT_CNT_RXIND_DROP] != drops) {
            wal_rtt_rx_buf_free(ind);
            return AZ_NONE;
        }
        return 0;
    }
    whal_rtt_11az_report rep = {};
    uint8_t addr[6] = {};
    uint32_t match = 0;
    // The report is used only when the call returns nonzero and leaves match at 0.
    if (whal_rtt_11az_selfgen_resp_report(&rep, tlvs, addr, hdr, &match) == 0 || match != 0)
        return AZ_NONE;
    /* Only a peer the table already keeps: a response's address never
     * takes an entry of its own. */
    rtt_11az_peer_entry *e = entry_of(a, addr);
    // A previous context alone is not enough, since the report is written into the current one.
    if (e == nullptr || e->cur == nullptr) {
        a->rx_bad++;
        return AZ_NONE;
    }
    rtt_11az_seq_ctxt *s = e->cur;
    // The flags are replaced as a whole, so marks left by the announcement's reception last only
    // if the report sets them too.
    s->flags = rep.flags;
    s->tx_bw = rep.bw;
    /* The response is an answer this MAC sent: its departure follows the
     * arrival it answers (the context's), also when the 32-bit PHY clock
     * wrapped between the two. */
    s->t1 = wal_rtt_clk_ps(pdev, rep.start_ts, 3);
    // With an arrival clock of 0xFFFFFF00 and a departure clock of 0x100 the counter has wrapped,
    // and about 4.47 s in ps is added to t1. The test needs the arrival's raw clock, so it must
    // run before toa_raw is overwritten below.
    if (s->t4 != 0 && rep.start_ts < s->toa_raw)
        s->t1 += k_phy_clk_wrap_ps;
    s->tod_raw = rep.start_ts;
    s->toa_raw = rep.end_ts;
    memcpy(s->peer_mac, addr, 6);
    // Without this mark the context keeps the integrity bytes it had, so readers have to check the
    // flag first.
    if (rep.flags & RTT_11AZ_SF_INTEGRITY_VALID)
        memcpy(s->integrity, rep.integrity, sizeof(s->integrity));
    // The status is bits 16 to 23 of the report's flags.
    s->status = (rep.flags >> 16) & 0xFFu;
    // The message points at the peer's own context, which stays in the table. Nothing has to be
    // freed if the queue drops it.
    wal_rtt_deliver_rx_ind(pdev, RTT_11AZ_MSG_SEQ_RESULT, AZ_NO_PEER_ID, 0, 0, s);
    return 0;
}
