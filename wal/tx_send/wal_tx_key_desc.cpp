/*
 * The key entry of a frame (see wal_tx_frame_svc.h): which key slot the
 * MAC enciphers a frame with, chosen while the PPDU build fills its MPDUs
 * ("WLAN TAC0", or the thread that posts).
 *
 * The tables it reads belong to the key install (wal_key_entry.h).  A
 * unicast frame marked for encryption whose peer has no pairwise entry yet
 * (the host sent it before its key, or the key went away) is not sent in
 * the clear and does not stop the image: it gets none with an error trace
 * and the caller completes it as dropped.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_key_entry.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_frame_svc.h"

#define TX_KEY_LOG_MODULE 7u
#define TX_KEY_LOG_ERR 1u

namespace {

void *refuse()
{
    cmnos_error_trace_record();
    return nullptr;
}

}  // namespace

uint64_t tx_send_mlo_key_addr(wal_pdev *pdev, wal_peer *peer, wal_key_rec *rec, uint32_t key_idx, uint32_t use_idx16,
                              uint32_t flags)
{
    const uint32_t link = (flags >> TX_KEY_F_LINK_SHIFT) & 3u;
    const uint32_t idx = use_idx16 != 0 ? 16u : key_idx;
    const uint32_t slot = wal_key_rec_slot(idx);
    if (rec == nullptr || slot >= WAL_KEY_REC_SLOTS)
        return 0;
    const wal_key_entry_words *w = &rec->blk[link][slot];
    uint64_t addr = wal_key_entry_words_addr(w, false);
    if (addr != 0)
        return addr;
    uint32_t mask = rec->bank_mask;
    if (mask == 0)
        mask = (flags & TX_KEY_F_LINK_BANK) ? 1u << link : 3u;
    (void)wal_peer_key_install(pdev, peer, rec, idx, 1, mask);
    return wal_key_entry_words_addr(w, false);
}

void *tx_send_frame_key_desc(wal_soc *soc, const wal_tid_frame *frame, wal_peer *peer, uint32_t key_idx, uint32_t group,
                             uint32_t group_ok, uint32_t flags, uint32_t link_a, uint32_t link_b)
{
    (void)frame;
    if (!(flags & (TX_KEY_F_ENCRYPT | TX_KEY_F_ENCRYPT_ALT)) || peer == nullptr)
        return nullptr;
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (group != 0 && group_ok != 0) {
        if (wal_peer_key_state(q) == WAL_PEER_KEY_STATE_GTK_ONLY)
            WLAN_LOG(TX_KEY_LOG_MODULE,
                     TX_KEY_LOG_ERR,
                     "Received GTK frame for Qpeer=%p, but PTK not set",
                     (uint32_t)(uintptr_t)q);
        return wal_vdev_default_key_entry(soc, peer, key_idx);
    }
    if (group != 0)
        return wal_vdev_default_key_entry(soc, peer, key_idx);
    uint64_t addr = 0;
    if (q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) && q->ml_peer != nullptr) {
        wal_pdev *pdev = wal_soc_get_pdev(link_a);
        addr = tx_send_mlo_key_addr(
            pdev != nullptr ? pdev : peer->pdev, peer, wal_ml_peer_key_rec(q->ml_peer), key_idx, link_b, flags);
    } else {
        addr = wal_key_entry_words_addr(wal_peer_key_words(peer->sw_peer_id), (flags & TX_KEY_F_ALT_ENTRY) != 0);
    }
    if (addr == 0)
        return refuse();
    const uint32_t va = platform_phys_to_virt(addr);
    if (va == PLAT_PHYS_TO_VIRT_NONE)
        return refuse();
    return (void *)(uintptr_t)va;
}
