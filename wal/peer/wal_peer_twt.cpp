/*
 * The TWT state the transmit path keeps of a peer in its queue-cache
 * entry: its TWT pause bit and its in-SP mark.  The TWT adaptor sets both on
 * the pdev's scheduler thread at every change of the peer's SP state; the
 * scheduler's TWT policy reads them.  Both are bits of the entry's TWT
 * word, changed atomically; a peer without an entry changes nothing.
 *
 * With the pdev's MAC option on, the MAC is told as well: a pause sends
 * the MAC peer command that holds the peer's PPDUs, the in-SP mark the one
 * that serves them.  A resume of a paused peer sends the serving command
 * too: the peer that leaves TWT outside its service period is released
 * by nothing else.  The scheduler asks whether the MAC holds a peer now
 * (wal_peer_twt_mac_holds) before it queues frames ahead of an SP.
 */
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"

#include "whal/whal_hwsch.h"

namespace {

whal_dev *mac_of(const wal_pdev *pdev)
{
    if (pdev == nullptr || !__atomic_load_n(&pdev->twt_mac_peer_cmd, __ATOMIC_ACQUIRE))
        return nullptr;
    return pdev->whal;
}

}  // namespace

void wal_pdev_twt_mac_option_set(wal_pdev *pdev, uint32_t on)
{
    if (pdev != nullptr)
        __atomic_store_n(&pdev->twt_mac_peer_cmd, (uint8_t)(on != 0), __ATOMIC_RELEASE);
}

void wal_peer_twt_pause_set(wal_peer *peer, uint32_t resume)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr)
        return;
    whal_dev *mac = mac_of(peer->pdev);
    if (resume) {
        const uint32_t was = __atomic_fetch_and(&q->twt_word, ~QPEER_TWT_PAUSED, __ATOMIC_SEQ_CST);
        if ((was & QPEER_TWT_PAUSED) && mac != nullptr)
            whal_mac_peer_cmd(mac, peer->sw_peer_id, WHAL_MAC_PEER_CMD_TWT_SP);
        return;
    }
    __atomic_fetch_or(&q->twt_word, QPEER_TWT_PAUSED, __ATOMIC_SEQ_CST);
    if (mac != nullptr)
        whal_mac_peer_cmd(mac, peer->sw_peer_id, WHAL_MAC_PEER_CMD_TWT_PAUSE);
}

void wal_peer_twt_sp_set(wal_pdev *pdev, wal_peer *peer, uint32_t out_of_sp)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr)
        return;
    if (out_of_sp) {
        __atomic_fetch_and(&q->twt_word, ~QPEER_TWT_IN_SP, __ATOMIC_SEQ_CST);
        return;
    }
    __atomic_fetch_or(&q->twt_word, QPEER_TWT_IN_SP, __ATOMIC_SEQ_CST);
    if (whal_dev *mac = mac_of(pdev != nullptr ? pdev : peer->pdev))
        whal_mac_peer_cmd(mac, peer->sw_peer_id, WHAL_MAC_PEER_CMD_TWT_SP);
}

uint32_t wal_peer_twt_mac_holds(const wal_peer *peer)
{
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr || mac_of(peer->pdev) == nullptr)
        return 0;
    return (__atomic_load_n(&q->twt_word, __ATOMIC_SEQ_CST) & QPEER_TWT_PAUSED) != 0 ? 1u : 0u;
}
