/*
 * Connection pause of the transmit path: vdev level (see the header).
 *
 * Runs on the thread that owns the vdev's pdev; the completions are
 * delivered on the thread that reports the drain.  A module's bit comes
 * from the platform's module index map; an index that does not fit the
 * 32-bit module word is refused rather than shifted out of range.
 */
#include "wal/wal_connection_pause.h"

#include "platform/util/plat_module_idx.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kQueueLen = 64;

struct pending_cmpl {
    wal_vdev_tx_pause_cb_t cb;
    wal_vdev_tx_pause_evt evt;
};

uint32_t g_vdev_pause_bits[WAL_VDEV_ID_LIMIT];
pending_cmpl g_queue[kQueueLen];
uint32_t g_head;
uint32_t g_count;
wal_vdev_tx_pause_rec g_rec;

uint32_t module_mask(uint32_t module_id)
{
    const uint8_t idx = plat_module_idx_get(module_id);
    if (idx == PLAT_MODULE_IDX_NONE || idx >= 32)
        return 0;
    return 1u << idx;
}

void queue_cmpl(wal_vdev_tx_pause_cb_t cb, uint32_t kind, uint32_t vdev_id, uint16_t cookie)
{
    if (g_count == kQueueLen) {
        g_rec.dropped++;
        return;
    }
    pending_cmpl &p = g_queue[(g_head + g_count) % kQueueLen];
    p.cb = cb;
    p.evt = wal_vdev_tx_pause_evt{kind, vdev_id, cookie, 0, 0};
    g_count++;
}

}  // namespace

uint32_t wal_vdev_tx_pause(wal_vdev *vdev, uint32_t module_id, wal_vdev_tx_pause_cb_t cb, uint16_t cookie)
{
    const uint32_t mask = module_mask(module_id);
    if (vdev == nullptr || mask == 0 || vdev->vdev_id >= WAL_VDEV_ID_LIMIT)
        return 14;
    g_rec.pauses++;
    g_rec.last_module = module_id;
    g_rec.last_cookie = cookie;
    g_rec.last_had_cb = cb != nullptr;
    /* Monitor vdevs never hold their queues. */
    if (vdev->vdev_type == WAL_VDEV_TYPE_MONITOR)
        return 0;
    g_vdev_pause_bits[vdev->vdev_id] |= mask;
    if (cb != nullptr)
        queue_cmpl(cb, WAL_TX_PAUSE_RSP_VDEV_PAUSE, vdev->vdev_id, cookie);
    return 0;
}

uint32_t wal_vdev_tx_unpause(wal_vdev *vdev, uint32_t module_id, wal_vdev_tx_pause_cb_t cb)
{
    const uint32_t mask = module_mask(module_id);
    if (vdev == nullptr || mask == 0 || vdev->vdev_id >= WAL_VDEV_ID_LIMIT)
        return 14;
    g_rec.unpauses++;
    g_rec.last_module = module_id;
    g_rec.last_had_cb = cb != nullptr;
    if (vdev->vdev_type == WAL_VDEV_TYPE_MONITOR)
        return 0;
    g_vdev_pause_bits[vdev->vdev_id] &= ~mask;
    if (cb != nullptr)
        queue_cmpl(cb, WAL_TX_PAUSE_RSP_VDEV_UNPAUSE, vdev->vdev_id, 0);
    return 0;
}

uint32_t wal_vdev_tx_pause_bitmap(uint32_t vdev_id)
{
    return vdev_id < WAL_VDEV_ID_LIMIT ? g_vdev_pause_bits[vdev_id] : 0;
}

uint32_t wal_vdev_tx_pause_drain_complete(uint32_t success)
{
    if (g_count == 0)
        return 0;
    /* Take the entry off first: the callback may queue further requests. */
    pending_cmpl p = g_queue[g_head];
    g_head = (g_head + 1) % kQueueLen;
    g_count--;
    p.evt.success = success;
    p.cb(&p.evt);
    return 1;
}

uint32_t wal_vdev_tx_pause_pending(void)
{
    return g_count;
}

const wal_vdev_tx_pause_rec *wal_vdev_tx_pause_rec_get(void)
{
    return &g_rec;
}

void wal_vdev_tx_pause_reset(void)
{
    for (uint32_t &b : g_vdev_pause_bits)
        b = 0;
    g_head = 0;
    g_count = 0;
    g_rec = wal_vdev_tx_pause_rec{};
}

/* ---- TIDs ------------------------------------------------------------------------------ */

namespace {
wal_tid_resume_rec g_tid_resume;
}  // namespace

void wal_connection_pause_tid_resume(wal_tid *tid)
{
    g_tid_resume.count++;
    g_tid_resume.last = tid;
}

const wal_tid_resume_rec *wal_tid_resume_rec_get(void) { return &g_tid_resume; }
