/*
 * The WSI end-to-end ping of the multi-link device: the master link's
 * pdev pings every other capable link of the group over the kind-0
 * inter-chip channel once a period, the pinged links answer, and the
 * replies tell whether the path between the chips works.
 *
 * Everything runs on "WLAN_SCHED0": the start and stop (thread messages
 * 157 and 158), the ping timer and the ping messages (types 11 and 12).
 * A message from a partner is checked before use: a link id out of range
 * or one that no chip serves, or a message cut short, is dropped and
 * counted.
 */
#include <cstring>

#include "core/err/err.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_umac_cmn.h"

#define WAL_MLO_PING_LOG_MODULE 5u
#define WAL_MLO_PING_LOG_INFO 2u
#define WAL_MLO_PING_REQ_BYTES 20u
#define WAL_MLO_PING_RESP_BYTES 28u

namespace {

wal_mlo_dev_state &dev() { return *wal_mlo_dev_state_get(); }

uint32_t link_of(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->whal != nullptr && pdev->whal->hw_link_id < WAL_MLO_HW_LINKS
               ? pdev->whal->hw_link_id
               : WAL_MLO_LINK_NONE;
}

uint32_t chip_of(uint32_t link) { return link < WAL_MLO_HW_LINKS ? wal_soc_get()->mlo_link_chip[link] : 0xFFu; }

uint32_t period_us()
{
    const uint32_t ms = dev().ping_period_ms != 0 ? dev().ping_period_ms : WAL_MLO_PING_PERIOD_MS_DEFAULT;
    return ms * 1000u;
}

uint32_t loss_threshold() { return dev().loss_threshold != 0 ? dev().loss_threshold : WAL_MLO_PING_LOSS_DEFAULT; }

bool down_or_recovering(const wal_soc *soc)
{
    return wal_mlo_partner_chip_down() || soc->mlo_recovery_in_progress == 1;
}

bool chip_crashed(const wal_soc *soc, uint32_t chip) { return chip < 32 && (soc->mlo_crashed_chips >> chip) & 1u; }

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put64(uint8_t *p, uint64_t v)
{
    put32(p, (uint32_t)v);
    put32(p + 4, (uint32_t)(v >> 32));
}

uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32; }

/* The sender's link of a partner message, or WAL_MLO_LINK_NONE when it is
 * out of range, this image's own or served by no chip. */
uint32_t sender_link(const wal_pdev *pdev, const uint8_t *msg, uint32_t len, uint32_t need)
{
    if (msg == nullptr || len < need)
        return WAL_MLO_LINK_NONE;
    const uint32_t src = WAL_MLO_MSG_SRC_LINK(msg[2]);
    if (src >= WAL_MLO_HW_LINKS || src == link_of(pdev) || chip_of(src) >= WAL_MLO_GROUP_CHIPS)
        return WAL_MLO_LINK_NONE;
    return src;
}

cmnos_thread_blk *sched_thread(const wal_pdev *pdev)
{
    return cmnos_thread_get_by_id(wal_pdev_peer_thread_id(pdev, 1));
}

}  // namespace

void wal_mlo_wsi_ping_post(wal_pdev *pdev)
{
    cmnos_thread_blk *t = pdev != nullptr ? sched_thread(pdev) : nullptr;
    if (t == nullptr || cmnos_thread_msg_send(t, WAL_MLO_PING_START_MSG_ID, 0, (uint64_t)(uintptr_t)pdev, 0, 0) == 0)
        cmnos_error_trace_record();
}

void wal_mlo_wsi_ping_start(wal_pdev *pdev)
{
    wal_mlo_pdev_rec *r = wal_mlo_pdev_rec_get(pdev);
    if (r == nullptr)
        return;
    if (!timer_listed(&r->ping_timer)) {
        memset(r->ping_sent, 0, sizeof(r->ping_sent));
        memset(r->ping_recv, 0, sizeof(r->ping_recv));
        memset(r->ping_seq_echo, 0, sizeof(r->ping_seq_echo));
        cmnos_timer_setfn(&r->ping_timer, wal_mlo_wsi_ping_timer, pdev->mac_id);
        cmnos_timer_arm(&r->ping_timer, period_us(), 0);
    }
    r->conn_good = 0;
    r->conn_bad = 255;
}

void wal_mlo_wsi_ping_stop(wal_pdev *pdev)
{
    wal_mlo_pdev_rec *r = wal_mlo_pdev_rec_get(pdev);
    if (r != nullptr && timer_listed(&r->ping_timer))
        (void)cmnos_timer_disarm(&r->ping_timer);
}

void wal_mlo_wsi_ping_start_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)p2;
    (void)p3;
    wal_mlo_wsi_ping_start((wal_pdev *)(uintptr_t)p1);
}

void wal_mlo_wsi_ping_stop_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)p2;
    (void)p3;
    wal_mlo_wsi_ping_stop((wal_pdev *)(uintptr_t)p1);
}

void wal_mlo_wsi_ping_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_pdev *pdev = wal_soc_get_pdev(arg);
    wal_mlo_pdev_rec *r = wal_mlo_pdev_rec_get(pdev);
    if (r == nullptr)
        return;
    if (pdev->mac_id != 0)
        ERR_FATAL("MLO : WSI ping on pdev %d, not pdev 0", pdev->mac_id, 0, 0);
    wal_soc *soc = wal_soc_get();
    wal_mlo_ping_dbg &dbg = dev().ping;
    dbg.timer_us = cmnos_time_us();
    if ((down_or_recovering(soc) && soc->mlo_recovery_mode == WAL_MLO_RECOVERY_MODE2) ||
        whal_get_global_state_word() != 0)
        return;
    const uint32_t own = link_of(pdev);
    const wal_mlo_dev_area *a = wal_mlo_dev_area_get();
    uint32_t pinged = 0, losing = 0;
    for (uint32_t l = 0; l < WAL_MLO_HW_LINKS && a != nullptr; l++) {
        if (l == own || chip_of(l) >= WAL_MLO_GROUP_CHIPS ||
            !(__atomic_load_n(&a->link_ts[l].flags, __ATOMIC_ACQUIRE) & WAL_MLO_TS_CAPABLE))
            continue;
        const uint32_t chip = chip_of(l);
        if (down_or_recovering(soc) && soc->mlo_recovery_mode == WAL_MLO_RECOVERY_CRASH_ALL &&
            chip_crashed(soc, chip)) {
            WLAN_LOG(WAL_MLO_PING_LOG_MODULE,
                     WAL_MLO_PING_LOG_INFO,
                     "wal_mlo_recovery ML_PING_REQ_timer_handle crashed chip is : %d",
                     chip);
            continue;
        }
        if (wal_mlo_chip_state_get(chip) != WAL_MLO_CHIP_RUNNING)
            continue;
        pinged++;
        if (r->ping_sent[l] - r->ping_seq_echo[l] >= loss_threshold())
            losing++;
        const uint32_t seq = ++r->ping_sent[l];
        wal_mlo_ipc_msg m = {};
        m.bytes[0] = WAL_MLO_PING_REQ_TYPE;
        m.bytes[1] = (uint8_t)(1u << l);
        m.bytes[2] = (uint8_t)own;
        put32(m.bytes + 4, seq);
        put64(m.bytes + 12, whal_mlo_get_mlo_ts(pdev->whal));
        (void)wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, 0, l), &m);
        WLAN_LOG(WAL_MLO_PING_LOG_MODULE,
                 WAL_MLO_PING_LOG_INFO,
                 "WSI_DBG ping_req_send msg_type %d src_linkid %d dest_linkid %d seq_num %d \n",
                 WAL_MLO_PING_REQ_TYPE,
                 own,
                 l,
                 seq);
        dbg.last_msg_us = cmnos_time_us();
        WLAN_LOG(WAL_MLO_PING_LOG_MODULE,
                 WAL_MLO_PING_LOG_INFO,
                 "WSI_DBG num_ping_req_sent = %lu num_ping_resp_received = %lu dest_hw_link_id = %d \n",
                 r->ping_sent[l],
                 r->ping_recv[l],
                 l);
    }
    if (r->conn_good == 0 && pinged != 0 && losing != pinged) {
        r->conn_bad = 1;
        WLAN_LOG(
            WAL_MLO_PING_LOG_MODULE, WAL_MLO_PING_LOG_INFO, "WSI_DBG WSI connection is bad, End-to-End ping failed \n");
    } else if (pinged != 0 && r->conn_bad == 0) {
        dbg.last_losing = losing;
        dbg.last_pinged = pinged;
        const cmnos_thread_blk *cur = cmnos_thread_get_current();
        dbg.pending_sigs = cur != nullptr ? __atomic_load_n(&cur->pending, __ATOMIC_RELAXED) : 0u;
        if (dbg.opt & WAL_MLO_PING_DBG_LOSS_LOG) {
            WLAN_LOG(WAL_MLO_PING_LOG_MODULE,
                     WAL_MLO_PING_LOG_INFO,
                     "WSI_PING_LOSS_WAR num_ping_loss_links = %lu, num_active_links = %lu, "
                     "cmnos_thread_get_all_pending_active_signals() = %lu \n",
                     losing,
                     pinged,
                     (uint32_t)dbg.pending_sigs);
            WLAN_LOG(WAL_MLO_PING_LOG_MODULE,
                     WAL_MLO_PING_LOG_INFO,
                     "WSI_PING_LOSS_WAR wsi_ping_loss_link_fail_cnt = %lu \n",
                     dbg.loss_count);
        }
        if (losing == pinged) {
            dbg.loss_ms[dbg.loss_count % WAL_MLO_PING_LOSS_RING] = cmnos_time_ms();
            dbg.loss_count++;
        }
    }
    cmnos_timer_arm(&r->ping_timer, period_us(), 0);
}

void wal_mlo_wsi_ping_req_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (pdev == nullptr)
        return;
    if (pdev->mac_id != 0)
        ERR_FATAL("MLO : WSI ping request on pdev %d, not pdev 0", pdev->mac_id, 0, 0);
    const uint32_t src = sender_link(pdev, msg, len, WAL_MLO_PING_REQ_BYTES);
    if (src == WAL_MLO_LINK_NONE) {
        dev().bad_msgs[0]++;
        return;
    }
    const wal_soc *soc = wal_soc_get();
    const uint32_t chip = chip_of(src);
    if (down_or_recovering(soc) && ((soc->mlo_recovery_mode == WAL_MLO_RECOVERY_CRASH_ALL && chip_crashed(soc, chip)) ||
                                    soc->mlo_recovery_mode == WAL_MLO_RECOVERY_MODE2)) {
        WLAN_LOG(
            WAL_MLO_PING_LOG_MODULE, WAL_MLO_PING_LOG_INFO, "wal_mlo_recovery PING_REQ crashed chip is : %d", chip);
        dev().ping_req_crash_drops[chip]++;
        return;
    }
    if (whal_get_global_state_word() != 0) {
        dev().ping_req_state_drops++;
        return;
    }
    const uint32_t own = link_of(pdev);
    const uint32_t seq = get32(msg + 4);
    wal_mlo_ipc_msg m = {};
    m.bytes[0] = WAL_MLO_PING_RESP_TYPE;
    m.bytes[1] = (uint8_t)(1u << src);
    m.bytes[2] = (uint8_t)own;
    put32(m.bytes + 4, seq);
    memcpy(m.bytes + 12, msg + 12, 8);
    put64(m.bytes + 20, whal_mlo_get_mlo_ts(pdev->whal));
    (void)wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, 0, src), &m);
    WLAN_LOG(WAL_MLO_PING_LOG_MODULE,
             WAL_MLO_PING_LOG_INFO,
             "WSI_DBG ping_reply_send msg_type %d src_linkid %d dest_linkid %d seq_num %d \n",
             WAL_MLO_PING_RESP_TYPE,
             own,
             src,
             seq);
    dev().ping.last_msg_us = cmnos_time_us();
}

void wal_mlo_wsi_ping_resp_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    wal_mlo_pdev_rec *r = wal_mlo_pdev_rec_get(pdev);
    const uint32_t src = r != nullptr ? sender_link(pdev, msg, len, WAL_MLO_PING_RESP_BYTES) : WAL_MLO_LINK_NONE;
    /* A reply echoes a request this image sent: a sequence number above
     * the requests sent to that link is no reply. */
    if (src == WAL_MLO_LINK_NONE || get32(msg + 4) > r->ping_sent[src]) {
        dev().bad_msgs[1]++;
        return;
    }
    r->ping_seq_echo[src] = get32(msg + 4);
    r->ping_recv[src]++;
    if (r->ping_sent[src] != 0 && r->ping_recv[src] != 0 && r->conn_bad != 0) {
        r->conn_bad = 0;
        r->conn_good = 1;
        WLAN_LOG(WAL_MLO_PING_LOG_MODULE,
                 WAL_MLO_PING_LOG_INFO,
                 "WSI_DBG WSI connection is good, End-to-End ping passed \n");
    }
    const uint64_t req = get64(msg + 12);
    const uint64_t now = whal_mlo_get_mlo_ts(pdev->whal);
    WLAN_LOG(WAL_MLO_PING_LOG_MODULE,
             WAL_MLO_PING_LOG_INFO,
             "WSI_DBG WSI connection is good , Ping is successful timeStamp_req %llu timeStamp_reply %llu RTT %llu \n",
             req,
             now,
             now - req);
}
