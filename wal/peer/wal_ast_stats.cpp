/*
 * The address search table's entries in the host's HTT statistics.
 *
 * A statistics producer on "WLAN_HIF" hands wal_ast_stats_fill the soc's
 * primary table and the request whose confirmation buffer is open; the
 * filler appends one 28-byte TLV (tag 132) per valid entry, first of the
 * primary table, then of the on-chip table when the soc has one, and ends
 * the reply.  It reads the entries under each table's lock, so an entry
 * freed meanwhile is either reported whole or not at all; it changes
 * nothing.  A TLV that does not fit ends the reply as partial: the host
 * sees the entries that fitted.  A reset pass sends nothing.
 */
#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "kora/kora.h"
#include "types/le_bytes.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_internal.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

using le::wr32;

/* The flags word of one entry: bits 0-1 the owner's pdev, 2-9 its vdev
 * (all ones without an owner), 10 WDS, 11 multicast, 12 monitor-direct,
 * 13 entry word 13 bit 29, 14 MEC, 15 word 8 bit 20, 31 on-chip table. */
uint32_t entry_flags(const wal_ast_handle *h, const wal_ast_entry *e)
{
    uint32_t f = WAL_AST_STATS_FLAGS_INIT;
    if (e->w[1] & WAL_AST_W1_WDS)
        f |= 1u << 10;
    if (e->w[1] & WAL_AST_W1_MCAST)
        f |= 1u << 11;
    if (e->w[10] & WAL_AST_W10_MON_DIRECT)
        f |= 1u << 12;
    if (e->w[13] & WAL_AST_W13_FLAG8)
        f |= 1u << 13;
    if (e->w[1] & WAL_AST_W1_MEC)
        f |= 1u << 14;
    if (e->w[8] & WAL_AST_W8_FLAG10)
        f |= 1u << 15;
    if (h->onchip)
        f |= 1u << 31;
    const void *key = wal_ast_entry_key_of(e);
    const wal_peer *owner = key != nullptr ? wal_sw_peer_key_owner(key) : nullptr;
    if (owner != nullptr && owner->vdev != nullptr) {
        f &= ~0x3FFu;
        f |= (owner->vdev->pdev_id & 3u) | (owner->vdev->vdev_id & 0xFFu) << 2;
    }
    return f;
}

/* The TLVs of one table; false when one did not fit (the reply is then
 * ended as partial). */
bool fill_table(wal_ast_handle *h, wal_htt_stats_req *req)
{
    if (h == nullptr || h->entries == nullptr)
        return true;
    bool fitted = true;
    kora_mutex_lock(&h->lock);
    for (uint32_t i = 0; i < h->num_ast_entries; i++) {
        if (!wal_ast_bit_get(h->ast_entry_valid_bmap, i))
            continue;
        uint8_t *p = wal_htt_stats_buf_reserve(req, WAL_AST_STATS_TLV_BYTES);
        if (p == nullptr) {
            fitted = false;
            break;
        }
        const wal_ast_entry *e = &h->entries[i];
        uint8_t mac[6];
        wal_ast_entry_mac(e, mac);
        wr32(p, wal_htt_stats_tlv_hdr(WAL_AST_STATS_TAG, WAL_AST_STATS_TLV_BYTES - 4));
        wr32(p + 4, e->w[8] & 0xFFFFu);
        wr32(p + 8, i);
        wr32(p + 12, wal_ast_mac_lo(mac));
        wr32(p + 16, wal_ast_mac_hi(mac));
        wr32(p + 20, entry_flags(h, e));
    }
    kora_mutex_unlock(&h->lock);
    return fitted;
}

}  // namespace

void wal_ast_stats_fill(wal_ast_handle *h, wal_htt_stats_req *req)
{
    if (req == nullptr || req->reset)
        return;
    wal_ast_handle *oc = wal_soc_get()->ast_onchip;
    if (!fill_table(h, req) || (oc != h && !fill_table(oc, req))) {
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 1);
        return;
    }
    /* The reply ends here; a commit after it finds the request done. */
    wal_htt_stats_buf_commit(req, WAL_HTT_STATS_COMPLETE, 1);
}
