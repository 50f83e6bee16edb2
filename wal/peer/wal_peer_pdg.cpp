/*
 * The PDG notification slots of a pdev: eight slots of the transmit
 * context, each holding one notification value for every peer of the pdev
 * that has it, with the count of those peers.  A peer holds at most one
 * slot, named in its notify byte (bit 0 held, bits 1-3 the slot).
 *
 * A peer's value comes from the host; a multi-link peer without one takes
 * its vdev's when the vdev's override byte is set.  A value of none takes
 * no slot: the free marker is never stored as a value in use.  Changes run
 * under the peer's lock; the slots of a pdev are changed on its threads
 * one at a time.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

#define WAL_PEER_PDG_LOG_MODULE 5u
#define WAL_PEER_PDG_LOG_INFO 3u
#define WAL_PEER_PDG_ML_MARK (1u << 3) /* of the entry's first flag byte */

namespace {

uint32_t g_pdg_on;
/* Each peer's value plus one, so that the zeroed table means none. */
uint32_t g_value[WAL_PEER_PDG_IDS];

wal_tx_pdg_slot *slots_of(const wal_peer *peer)
{
    const wal_pdev *pdev = peer->pdev != nullptr ? peer->pdev : peer->vdev != nullptr ? peer->vdev->pdev : nullptr;
    return pdev != nullptr && pdev->tx_ctx != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->pdg : nullptr;
}

bool holds(const wal_peer *peer) { return (peer->notify_byte & WAL_PEER_NOTIFY_ACC_EN) != 0; }

uint32_t held_index(const wal_peer *peer) { return (peer->notify_byte >> WAL_PEER_NOTIFY_REG_SHIFT) & 7u; }

/* Gives the peer's slot back: its count drops, and the slot is free at 0.
 * A slot whose count is already 0 is an error trace and stays as it is. */
void release(wal_peer *peer, wal_tx_pdg_slot *s)
{
    if (!holds(peer))
        return;
    const uint32_t idx = held_index(peer);
    peer->notify_byte = 0;
    wal_peer_notify_reg_release(peer, &peer->notify_byte, s, idx);
}

void hold(wal_peer *peer, wal_tx_pdg_slot &slot, uint32_t idx)
{
    peer->notify_byte = (uint8_t)(WAL_PEER_NOTIFY_ACC_EN | idx << WAL_PEER_NOTIFY_REG_SHIFT);
    slot.refcnt++;
}

}  // namespace

void wal_peer_pdg_feature_set(uint32_t on) { g_pdg_on = on != 0 ? 1u : 0u; }

void wal_peer_pdg_value_set(const wal_peer *peer, uint32_t value)
{
    if (peer != nullptr && peer->sw_peer_id < WAL_PEER_PDG_IDS)
        g_value[peer->sw_peer_id] = value == WAL_PEER_PDG_NONE ? 0u : (value & 0xFFFFu) + 1u;
}

uint32_t wal_peer_pdg_value(const wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_PDG_IDS || g_value[peer->sw_peer_id] == 0)
        return WAL_PEER_PDG_NONE;
    return g_value[peer->sw_peer_id] - 1u;
}

void wal_peer_pdg_notify_set(wal_peer *peer)
{
    if (!g_pdg_on || peer == nullptr || peer->vdev == nullptr)
        return;
    wal_tx_pdg_slot *s = slots_of(peer);
    if (s == nullptr)
        return;
    wal_vdev *vdev = peer->vdev;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    const bool ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK);
    uint32_t value = wal_peer_pdg_value(peer);
    bool from_vdev = false;
    if (ml && vdev->pdg_override != 0 && value == WAL_PEER_PDG_NONE) {
        value = vdev->pdg_value;
        from_vdev = true;
    }
    kora_rmutex_lock(&peer->lock);
    if (value != WAL_PEER_PDG_NONE) {
        if (ml && (q->qpeer_flags & WAL_PEER_PDG_ML_MARK) && vdev->ml_mode_value >= WAL_PEER_PDG_ML_MODE_MIN &&
            vdev->ml_mode_value <= WAL_PEER_PDG_ML_MODE_MAX)
            value = WAL_PEER_PDG_ML_VALUE;
        if (holds(peer)) {
            if (s[held_index(peer)].value == value) {
                kora_rmutex_unlock(&peer->lock);
                return;
            }
            release(peer, s);
        }
    }
    if (!from_vdev) {
        vdev->pdg_value = (uint16_t)value;
        vdev->pdg_override = 0;
    }
    if (value == WAL_PEER_PDG_NONE) {
        kora_rmutex_unlock(&peer->lock);
        return;
    }
    for (uint32_t i = 0; i < WAL_TX_PDG_SLOTS; i++) {
        if ((s[i].flags & WAL_TX_PDG_IN_USE) && s[i].value == value) {
            hold(peer, s[i], i);
            kora_rmutex_unlock(&peer->lock);
            return;
        }
    }
    for (uint32_t i = 0; i < WAL_TX_PDG_SLOTS; i++) {
        if (s[i].value != WAL_TX_PDG_SLOT_FREE || (s[i].flags & WAL_TX_PDG_IN_USE))
            continue;
        WLAN_LOG(WAL_PEER_PDG_LOG_MODULE,
                 WAL_PEER_PDG_LOG_INFO,
                 "set_pdg_notify_reg_set %x %d %d %d %x %x",
                 value,
                 peer->sw_peer_id,
                 i,
                 from_vdev ? 1u : 0u,
                 wal_peer_pdg_value(peer),
                 vdev->pdg_value);
        s[i].flags |= WAL_TX_PDG_IN_USE;
        s[i].value = (uint16_t)value;
        hold(peer, s[i], i);
        break;
    }
    kora_rmutex_unlock(&peer->lock);
}

void wal_peer_notify_reg_release(wal_peer *peer, uint8_t *notify_byte, wal_tx_pdg_slot *table, uint32_t index)
{
    (void)peer;
    if (notify_byte != nullptr)
        *notify_byte &= (uint8_t)~WAL_PEER_NOTIFY_ACC_EN;
    if (table == nullptr || index >= WAL_TX_PDG_SLOTS)
        return;
    wal_tx_pdg_slot &slot = table[index];
    if (slot.refcnt == 0) {
        cmnos_error_trace_record();
        return;
    }
    if (--slot.refcnt == 0) {
        slot.value = WAL_TX_PDG_SLOT_FREE;
        slot.flags &= (uint8_t)~WAL_TX_PDG_IN_USE;
    }
}

void wal_peer_notify_reg_release(wal_peer *peer)
{
    wal_tx_pdg_slot *s = peer != nullptr ? slots_of(peer) : nullptr;
    if (s == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    release(peer, s);
    kora_rmutex_unlock(&peer->lock);
}
