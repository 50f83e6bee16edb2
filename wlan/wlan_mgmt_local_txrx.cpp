/*
 * Frames the firmware sends for itself: build, queue on the WAL
 * management transmit, complete.
 *
 * Frames in flight sit in a small fixed set of buffers; a send with every
 * buffer taken is refused rather than queued, and the WAL's completion of
 * a buffer runs the caller's completion once and frees the buffer.
 */
#include "wlan/wlan_mgmt_local_txrx.h"

#include <cstring>

#include "wal/wal_tx.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define WLAN_MGMT_LOCAL_BUFS 4u

namespace {

struct local_buf {
    uint8_t in_use;
    uint8_t len;
    uint8_t pad[2];
    wlan_mgmt_local_cmpl_fn cmpl;
    void *ctx;
    uint8_t frame[16];
};

local_buf g_bufs[WLAN_MGMT_LOCAL_BUFS];
wlan_mgmt_local_send_rec g_rec;

local_buf *buf_take(void)
{
    for (auto &b : g_bufs)
        if (!b.in_use) {
            memset(&b, 0, sizeof(b));
            b.in_use = 1;
            return &b;
        }
    return nullptr;
}

void put_u16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* CTS: frame control, duration, RA (10 bytes).  CF-End: frame control,
 * duration 0, RA broadcast, BSSID (16 bytes). */
uint32_t build(uint8_t *f, uint32_t kind, uint32_t duration_us, const uint8_t *own)
{
    if (duration_us > WLAN_FRM_DURATION_MAX)
        duration_us = WLAN_FRM_DURATION_MAX;
    if (kind == WLAN_FRMGEN_CTS2SELF) {
        f[0] = 0xC4;
        f[1] = 0x00;
        put_u16(f + 2, duration_us);
        memcpy(f + 4, own, 6);
        return 10;
    }
    if (kind == WLAN_FRMGEN_CTS2SELF_REL) {
        f[0] = 0xE4;
        f[1] = 0x00;
        put_u16(f + 2, 0);
        memset(f + 4, 0xFF, 6);
        memcpy(f + 10, own, 6);
        return 16;
    }
    return 0;
}

void local_done(void *ctx, void *, uint32_t status)
{
    auto *b = static_cast<local_buf *>(ctx);
    if (b == nullptr || !b->in_use)
        return;
    wlan_mgmt_local_cmpl_fn cmpl = b->cmpl;
    void *arg = b->ctx;
    b->in_use = 0;
    if (cmpl != nullptr)
        cmpl(arg, status == 0 ? 0 : -1);
}

wal_pdev *vdev_wal_pdev(const wlan_vdev *vdev)
{
    wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p;
    if (dev == nullptr || vdev->mac_id >= WLAN_NUM_MACS || dev->pdevs[vdev->mac_id] == nullptr)
        return nullptr;
    return dev->pdevs[vdev->mac_id]->wal_dev;
}

}  // namespace

int32_t wlan_mgmt_local_send_ctrl(wlan_vdev *vdev, wlan_peer *, uint32_t kind, uint32_t duration_us,
                                  uint32_t tid, uint32_t rate, wlan_mgmt_local_cmpl_fn cmpl, void *ctx)
{
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) != 0)
        return -1;
    wal_pdev *wp = vdev_wal_pdev(vdev);
    if (wp == nullptr)
        return -1;
    local_buf *b = buf_take();
    if (b == nullptr)
        return -1;
    b->len = (uint8_t)build(b->frame, kind, duration_us, vdev->mac_addr);
    if (b->len == 0) {
        b->in_use = 0;
        return -1;
    }
    b->cmpl = cmpl;
    b->ctx = ctx;
    if (wal_mgmt_frame_send(wp, b, kind, local_done, b, rate) != 0) {
        b->in_use = 0;
        return -1;
    }
    g_rec.count++;
    g_rec.vdev_id = vdev->vdev_id;
    g_rec.kind = kind;
    g_rec.tid = tid;
    g_rec.rate = rate;
    g_rec.len = b->len;
    memset(g_rec.frame, 0, sizeof(g_rec.frame));
    memcpy(g_rec.frame, b->frame, b->len);
    return 0;
}

const wlan_mgmt_local_send_rec *wlan_mgmt_local_send_rec_get(void)
{
    return &g_rec;
}

void wlan_mgmt_local_send_reset(void)
{
    memset(g_bufs, 0, sizeof(g_bufs));
    memset(&g_rec, 0, sizeof(g_rec));
}
