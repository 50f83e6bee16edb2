/*
 * The vdev manager's table, lookups, event-handler lists and the
 * notifications to the MAC's threads.
 *
 * Every vdev slot is a record made free at resource init; create takes
 * it, delete completion gives it back, and the record itself is never
 * freed.  Everything here runs on "WLAN RT0" (the WMI command thread),
 * except the two message handlers of the RT notification: message 8 runs
 * on the thread in slot 3 of the MAC's thread map ("WLAN_SCHED0"), message
 * 35 on the thread in slot 25 ("WLAN RT0").
 *
 * Locking: none.  The words both sides write (ctrl_flags, ctrl_flags2,
 * rt_evt_bitmap) change only by atomic OR and AND, so that the scheduler
 * thread's acknowledgement is never lost under a read-modify-write of the
 * command thread.  A delete completes on the thread that sees both
 * acknowledgement bits, through message 35 on "WLAN RT0".
 *
 * Event-handler lists may change while wlan_vdev_event_notify walks them
 * (a handler may unregister itself or any other entry): during a walk an
 * unregistered entry is only marked dead, and the outermost walk frees the
 * dead entries when it ends, so the walk never follows a freed entry.
 */
#include "wlan/wlan_vdev.h"

#include <cstring>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wlan/offldmgr.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_sched_probe.h"
#include "wlan/wlan_vdev_start.h"

static uint32_t rd32_le(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

#define WLAN_VDEV_LOG_MODULE 21u
#define WLAN_VDEV_LOG_INFO 1u

/* Thread-map slots of the MAC's threads that hear of vdev changes. */
#define WLAN_VDEV_THREAD_SLOT_SCHED 3u
#define WLAN_VDEV_THREAD_SLOT_RT 25u
#define WLAN_VDEV_THREAD_RT 1u       /* "WLAN RT0" */
#define WLAN_VDEV_THREAD_SCHED 8u    /* "WLAN_SCHED0" */

/* vdev states the offload manager's callbacks hear. */
#define WLAN_VDEV_OFLD_STATE_UP 3u
#define WLAN_VDEV_OFLD_STATE_DOWN 4u

/* Counted with atomics: the handlers run on different threads. */
static uint32_t wlan_vdev_msgs[4];

static void wlan_vdev_msg_count_add(uint32_t slot)
{
    __atomic_add_fetch(&wlan_vdev_msgs[slot], 1u, __ATOMIC_RELAXED);
}

static pool_mgr_pool *wlan_vdev_evt_pool_p;
static pool_mgr_pool *wlan_vdev_aux_pool_p;

/* ---- neighbours -------------------------------------------------------------------- */

uint32_t wlan_vdev_msg_send_run(uint32_t thread_id, uint32_t msg_id, uint32_t word)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread_id);
    if (t == nullptr)
        return 0;
    return cmnos_thread_msg_send(t, msg_id, 0, word, 0, 0);
}

/* ---- notifications to the MAC's threads ----------------------------------------- */

/* The thread in a slot of the MAC's thread map.  This image drives MAC 0
 * only, whose map names "WLAN_SCHED0" in slot 3 and "WLAN RT0" in slot 25. */
static uint32_t wlan_vdev_thread_of(uint32_t slot)
{
    return slot == WLAN_VDEV_THREAD_SLOT_SCHED ? WLAN_VDEV_THREAD_SCHED : WLAN_VDEV_THREAD_RT;
}

/* The vdev of a notification word, when it may still be notified. */
static wlan_vdev *wlan_vdev_of_word(uint32_t word)
{
    return wlan_vdev_get(word >> 16);
}

/* The in-place part of a notification, on the sending thread. */
static void wlan_vdev_rt_evt_handle(wlan_vdev *vdev, uint32_t code)
{
    WLAN_LOG(WLAN_VDEV_LOG_MODULE, WLAN_VDEV_LOG_INFO,
             "VDEV EVT:RT thread handle vdev_stop_down_del msg cmd = %d, vdev_id = %d, vdev_mode = %d", code,
             vdev->vdev_id, vdev->ic_opmode);
    /* Down (state 4) and up (state 3) reach the offload manager's state
     * callbacks. */
    if (code == WLAN_VDEV_RT_DOWN)
        offldmgr_vdev_evt_notify(vdev, WLAN_VDEV_OFLD_STATE_DOWN);
    else if (code == WLAN_VDEV_RT_UP)
        offldmgr_vdev_evt_notify(vdev, WLAN_VDEV_OFLD_STATE_UP);
    else if (code == WLAN_VDEV_RT_CREATE && vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        vdev->sta_cnt = 0;
}

void wlan_vdev_rt_notify(uint32_t code, uint32_t vdev_id)
{
    wlan_ctx *dev = g_pdev_p;
    wlan_vdev *vdev = wlan_vdev_get(vdev_id);
    if (dev == nullptr || vdev == nullptr)
        return;
    wlan_pdev *pdev = wlan_get_pdev(dev, vdev->mac_id);
    if (pdev == nullptr || pdev->wal_dev == nullptr)
        return;
    const uint32_t word = (vdev_id << 16) | (code & 0xFFFFu);
    wlan_vdev_rt_evt_handle(vdev, code);
    wlan_vdev_rt_msg_hdlr(nullptr, word, 0, 0);
    if (code == WLAN_VDEV_RT_DELETE)
        wlan_vdev_msg_send(wlan_vdev_thread_of(WLAN_VDEV_THREAD_SLOT_SCHED), WLAN_VDEV_MSG_RT, word);
}

/* Message 8 (and the in-place step of every notification): records the
 * notification, acknowledges a delete for this thread, and tells the RT
 * thread (message 35). */
void wlan_vdev_rt_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wlan_vdev_msg_count_add(0);
    const uint32_t word = (uint32_t)p1;
    const uint32_t code = word & 0xFFFFu;
    wlan_vdev *vdev = wlan_vdev_of_word(word);
    if (vdev == nullptr || code > WLAN_VDEV_RT_HP_START)
        return;
    wlan_vdev_bits_set(&vdev->rt_evt_bitmap, 1u << (8 + code));
    if (code == WLAN_VDEV_RT_DELETE) {
        const uint32_t tid = cmnos_thread_get_current_id();
        if (tid == WLAN_VDEV_THREAD_RT) {
            /* The station's delay-wake timer lives on this thread's list:
             * it goes here, before the delete can free the WAL records. */
            (void)wal_vdev_delay_wake_disarm(vdev->wal_vdev_ptr);
            wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_DEL_ACK_RT);
        } else if (tid == WLAN_VDEV_THREAD_SCHED)
            wlan_vdev_bits_set(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_DEL_ACK_SCHED);
    }
    wlan_vdev_msg_send(wlan_vdev_thread_of(WLAN_VDEV_THREAD_SLOT_RT), WLAN_VDEV_MSG_RT_DONE, word);
}

/* Message 35 on "WLAN RT0": completes a delete once both threads have
 * acknowledged it. */
void wlan_vdev_rt_done_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wlan_vdev_msg_count_add(1);
    const uint32_t word = (uint32_t)p1;
    const uint32_t code = word & 0xFFFFu;
    wlan_vdev *vdev = wlan_vdev_of_word(word);
    if (vdev == nullptr || code > WLAN_VDEV_RT_HP_START)
        return;
    wlan_vdev_bits_set(&vdev->rt_evt_bitmap, 1u << (9 + code));
    WLAN_LOG(WLAN_VDEV_LOG_MODULE, WLAN_VDEV_LOG_INFO, "VDEV EVT:RT thread handle vdev_stop_down_del cmd:%d, vdev_id:%d",
             code, vdev->vdev_id);
    if (code == WLAN_VDEV_RT_DELETE && (wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_DEL_ACK_RT) &&
        (wlan_vdev_bits_get(&vdev->ctrl_flags2) & WLAN_VDEV_CTRL2_DEL_ACK_SCHED))
        wlan_vdev_delete_complete(vdev);
}

/* The delete-all's trace: 16-byte records {step, vdev id, value, 0} under
 * code 0x0014000a with the thread in bits 8-12 and the MAC in bits 28-29,
 * written while the MAC's switch (bit 0) is on. */
#define DEL_ALL_TRACE_CODE 0x0014000Au
#define DEL_ALL_STEP_START 1u
#define DEL_ALL_STEP_RESUMED 2u
#define DEL_ALL_STEP_PEER 10u
#define DEL_ALL_STEP_DONE 12u
static uint32_t wlan_vdev_del_all_trace_on[WLAN_NUM_MACS];
static uint32_t wlan_vdev_del_all_per_mac[WLAN_NUM_MACS];

static void del_all_trace(const wlan_vdev *vdev, uint32_t step, uint32_t value)
{
    const uint32_t mac = vdev->mac_id < WLAN_NUM_MACS ? vdev->mac_id : 0u;
    if (!(wlan_vdev_del_all_trace_on[mac] & 1u))
        return;
    const uint32_t rec[4] = {step, vdev->vdev_id, value, 0};
    const uint32_t word = DEL_ALL_TRACE_CODE | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | (mac & 3u) << 28;
    wlan_dbg_trace_record(word & 0x1FFFu, word, 1, rec, sizeof(rec));
}

void wlan_vdev_send_delete_all_peer_resp(uint32_t vdev_id, uint32_t status)
{
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_VDEV_DEL_ALL_RESP_LEN);
    if (e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wmi_le32_put(e->payload, WMI_TLV_TAG_VDEV_DELETE_ALL_PEER_RESP_EVT << 16 | (WLAN_VDEV_DEL_ALL_RESP_LEN - 4));
    wmi_le32_put(e->payload + 4, vdev_id);
    wmi_le32_put(e->payload + 8, status);
    wmi_le32_put(e->payload + 12, 0);
    wmi_event_send(e, WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID, WLAN_VDEV_DEL_ALL_RESP_LEN);
}

static void del_all_end(wal_vdev *wv)
{
    wal_vdev_delete_all_peer_state_reset(wv, 0);
    wv->peer_bk->delete_all_words[WAL_VDEV_DEL_ALL_W_COUNTED] = 0;
}

void wlan_vdev_delete_all_peer_conf_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wlan_vdev_msg_count_add(2);
    wal_vdev *wv = (wal_vdev *)(uintptr_t)p1;
    wal_vdev_peer_bk *bk = wv != nullptr ? wv->peer_bk : nullptr;
    if (bk == nullptr)
        return;
    const uint32_t in_progress = bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS;
    const bool owner = wv->pdev == nullptr || wv->pdev->owner == nullptr ||
                       wv->pdev->owner->thread_id == cmnos_thread_get_current_id();
    WLAN_LOG(WLAN_VDEV_LOG_MODULE,
             WLAN_VDEV_LOG_INFO,
             "wlan_vdev_delete_all_peer_conf_msg_hdlr: wal_vdev=%p, delete_all_peer_in_progress=%d, "
             "WLAN_FW_THREAD_IS_RT=%d \n",
             (uint32_t)(uintptr_t)wv,
             in_progress,
             owner ? 1u : 0u);
    if (!in_progress || !owner)
        return;
    wlan_vdev *vdev = wlan_vdev_wal_vdev_to_vdev(wv);
    if (vdev == nullptr)
        return;
    WLAN_LOG(WLAN_VDEV_LOG_MODULE,
             WLAN_VDEV_LOG_INFO,
             "wlan_vdev_delete_all_peer_conf_msg_hdlr: vdev_id=%d \n",
             vdev->vdev_id);
    uint32_t count = 0;
    for (uint32_t guard = 0; bk->delete_head != nullptr && guard < WAL_VDEV_DEL_ALL_MAX_PEERS; guard++) {
        wal_peer *wp = bk->delete_head;
        bk->delete_head = wp->delete_next;
        if (bk->delete_head == nullptr)
            bk->delete_tail = nullptr;
        wp->delete_next = nullptr;
        if (wp == wv->bss_peer)
            continue;
        count++;
        del_all_trace(vdev, DEL_ALL_STEP_PEER, wp->sw_peer_id);
        if (!wlan_peer_delete_all_conf_one(wp))
            return;
    }
    wal_vdev_del_all_tid_rec *rec = wal_vdev_del_all_tid_rec_get(wv);
    if (rec != nullptr)
        rec->dbg[WAL_VDEV_DEL_ALL_DBG_CONF] = count;
    WLAN_LOG(WLAN_VDEV_LOG_MODULE,
             WLAN_VDEV_LOG_INFO,
             "wlan_vdev_delete_all_peer_conf_msg_hdlr: vdev_id=%d dbg_conf_del_all_peer_num = %d \n",
             vdev->vdev_id,
             count);
    if (wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_DEL_ALL_ISSUED) {
        wlan_vdev_send_delete_all_peer_resp(vdev->vdev_id, 1);
        wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_DEL_ALL_ISSUED);
    }
    del_all_trace(vdev, DEL_ALL_STEP_DONE, count);
    del_all_end(wv);
    if (wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_DEL_PENDING)
        wlan_vdev_delete_complete(vdev);
}

void wlan_vdev_send_sched_mode_probe_resp(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    wlan_vdev_msg_count_add(3);
    /* p1: the vdev id; p2, p3: the throughput with the mode on and off. */
    wlan_vdev_sched_probe_result((uint32_t)p1, p2, p3);
}

uint32_t wlan_vdev_msg_count(uint32_t msg_id)
{
    switch (msg_id) {
    case WLAN_VDEV_MSG_RT:
        return __atomic_load_n(&wlan_vdev_msgs[0], __ATOMIC_RELAXED);
    case WLAN_VDEV_MSG_RT_DONE:
        return __atomic_load_n(&wlan_vdev_msgs[1], __ATOMIC_RELAXED);
    case WLAN_VDEV_MSG_DEL_ALL_PEER_CONF:
        return __atomic_load_n(&wlan_vdev_msgs[2], __ATOMIC_RELAXED);
    case WLAN_VDEV_MSG_SCHED_MODE_PROBE_RESP:
        return __atomic_load_n(&wlan_vdev_msgs[3], __ATOMIC_RELAXED);
    default:
        return 0;
    }
}

/* ---- the vdev table ------------------------------------------------------------ */

/* Records of the vdev table are made once, free, at resource init; vdev
 * create takes a slot and delete completion gives it back.  The per-slot
 * sub-records belong to the vdev manager features that use them. */

#define WLAN_VDEV_AUX_REC_BYTES 16u
#define WLAN_VDEV_POOL_FLAGS 0x11u
#define WLAN_VDEV_POOL_ALIGN 256u
#define WLAN_VDEV_TBL_BAD_CFG WLAN_RES_CFG_INVALID

static_assert(WLAN_VDEV_TBL_SLOTS == WLAN_MAX_VDEVS, "the device's table has the vdev manager's slots");

void *wlan_vdev_alloc(uint32_t size) { return size != 0 ? cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, size, 0) : nullptr; }

uint32_t wlan_vdev_tbl_init(wlan_ctx *dev, uint32_t num_vdevs)
{
    if (dev == nullptr || num_vdevs == 0 || num_vdevs > WLAN_VDEV_TBL_SLOTS)
        return WLAN_VDEV_TBL_BAD_CFG;
    for (uint32_t i = 0; i < num_vdevs; i++) {
        auto *v = static_cast<wlan_vdev *>(wlan_vdev_alloc(sizeof(wlan_vdev)));
        memset(v, 0, sizeof(*v));
        v->vdev_id = (uint8_t)i;
        v->dev = dev;
        v->vdev_state = WLAN_VDEV_STATE_FREE;
        v->evt_head = nullptr;
        v->evt_tail = &v->evt_head;
        v->bcn_rssi_avg = WLAN_RSSI_NONE;
        wlan_vdev_pause_init(v);
        cmnos_timer_init(&v->keepalive_timer);
        dev->vdev_tbl[i] = v;
    }
    wlan_vdev_evt_pool_p = pool_mgr_create(sizeof(wlan_vdev_evt_entry), WLAN_VDEV_EVT_RECS_PER_VDEV * num_vdevs,
                                           WLAN_VDEV_POOL_FLAGS, 0, WLAN_VDEV_POOL_ALIGN);
    wlan_vdev_aux_pool_p = pool_mgr_create(WLAN_VDEV_AUX_REC_BYTES, WLAN_VDEV_AUX_RECS_PER_VDEV * num_vdevs,
                                           WLAN_VDEV_POOL_FLAGS, 0, WLAN_VDEV_POOL_ALIGN);
    return 0;
}

wlan_vdev *wlan_vdev_find_vdev(const wlan_ctx *dev, uint32_t vdev_id)
{
    /* The table has 32 slots whatever the host configured. */
    if (dev == nullptr || vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return nullptr;
    if (vdev_id >= dev->res_cfg.num_vdevs)
        return nullptr;
    return dev->vdev_tbl[vdev_id];
}

wlan_vdev *wlan_vdev_get(uint32_t vdev_id)
{
    return wlan_vdev_find_vdev(g_pdev_p, vdev_id);
}

wlan_vdev *wlan_vdev_wal_vdev_to_vdev(const wal_vdev *wal_vdev)
{
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || wal_vdev == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < dev->res_cfg.num_vdevs && i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        if (v != nullptr && v->wal_vdev_ptr == wal_vdev)
            return v;
    }
    return nullptr;
}

/* ---- phy-mode tables ---------------------------------------------------------------- */

/* The widest bandwidth class (0 20 MHz ... 4 320 MHz) of a phy mode: the
 * 2.4 GHz modes 2 to 5, and every other band's modes 6 to 32. */
static const uint32_t wlan_phymode_tbl_2g[4] = {0, 0, 0, 1};
static const uint32_t wlan_phymode_tbl[27] = {
    0, 1,                         /*  6,  7: HT */
    0, 1, 2, 0, 1, 2, 3, 3,       /*  8-15: VHT (14 80+80, 15 160) */
    0, 1, 2, 3, 3, 0, 1, 2,       /* 16-23: HE (19 80+80, 20 160) */
    0, 1, 2, 3, 3, 3, 4, 0, 1,    /* 24-32: EHT (30 320) */
};
#define WLAN_PHYMODE_2G_BAND 1u
#define WLAN_PHYMODE_2G_NONE 8u

uint32_t wlan_phymode_table_lookup(uint32_t mode, uint32_t band)
{
    /* Unsigned differences: a mode below the table's first mode wraps to a
     * large index and is refused, never read in front of the table. */
    if (band == WLAN_PHYMODE_2G_BAND) {
        const uint32_t i = mode - 2u;
        return i > 3u ? WLAN_PHYMODE_2G_NONE : wlan_phymode_tbl_2g[i];
    }
    const uint32_t i = mode - 6u;
    return i > 26u ? 0u : wlan_phymode_tbl[i];
}

/* ---- event handlers ----------------------------------------------------------------- */

static wlan_vdev_evt_entry *wlan_vdev_evt_first(const wlan_vdev *vdev)
{
    return static_cast<wlan_vdev_evt_entry *>(vdev->evt_head);
}

wlan_vdev_evt_entry *wlan_vdev_evt_handler_find(wlan_vdev_evt_entry *head, wlan_vdev_evt_handler_t handler,
                                                void *arg)
{
    for (wlan_vdev_evt_entry *e = head; e != nullptr; e = e->next)
        if (e->handler == handler && e->arg == arg)
            return e;
    return nullptr;
}

uint32_t wlan_vdev_event_handler_register(wlan_vdev *vdev, wlan_vdev_evt_handler_t handler, void *arg)
{
    if (vdev == nullptr || handler == nullptr)
        return WLAN_VDEV_NOT_FOUND;
    if (wlan_vdev_evt_handler_find(wlan_vdev_evt_first(vdev), handler, arg) != nullptr)
        return WLAN_VDEV_ALREADY;
    pool_mgr_pool *pool = wlan_vdev_evt_pool_p;
    auto *e = pool ? static_cast<wlan_vdev_evt_entry *>(_pool_alloc(pool)) : nullptr;
    if (e == nullptr) {
        cmnos_error_trace_record();
        return WLAN_VDEV_NO_MEM;
    }
    e->next = nullptr;
    e->handler = handler;
    e->arg = arg;
    *vdev->evt_tail = e;
    vdev->evt_tail = reinterpret_cast<void **>(&e->next);
    return WLAN_VDEV_OK;
}

/* Unlinks e (prev its predecessor, null for the head) and gives it back. */
static void wlan_vdev_evt_unlink(wlan_vdev *vdev, wlan_vdev_evt_entry *prev, wlan_vdev_evt_entry *e)
{
    if (prev == nullptr)
        vdev->evt_head = e->next;
    else
        prev->next = e->next;
    if (vdev->evt_tail == reinterpret_cast<void **>(&e->next))
        vdev->evt_tail = prev ? reinterpret_cast<void **>(&prev->next) : &vdev->evt_head;
    pool_mgr_free_to_pool(wlan_vdev_evt_pool_p, e);
}

uint32_t wlan_vdev_event_handler_unregister(wlan_vdev *vdev, wlan_vdev_evt_handler_t handler, void *arg)
{
    if (vdev == nullptr)
        return WLAN_VDEV_NOT_FOUND;
    wlan_vdev_evt_entry *prev = nullptr;
    for (wlan_vdev_evt_entry *e = wlan_vdev_evt_first(vdev); e != nullptr; prev = e, e = e->next) {
        if (e->handler != handler || e->arg != arg)
            continue;
        if (vdev->evt_walk_depth != 0) {
            /* A walk may hold this entry: mark it dead, the walk frees it. */
            e->handler = nullptr;
            e->arg = nullptr;
            vdev->evt_dead = 1;
        } else {
            wlan_vdev_evt_unlink(vdev, prev, e);
        }
        return WLAN_VDEV_OK;
    }
    return WLAN_VDEV_NOT_FOUND;
}

/* Frees the entries marked dead during a walk. */
static void wlan_vdev_evt_sweep(wlan_vdev *vdev)
{
    wlan_vdev_evt_entry *prev = nullptr;
    wlan_vdev_evt_entry *e = wlan_vdev_evt_first(vdev);
    while (e != nullptr) {
        wlan_vdev_evt_entry *next = e->next;
        if (e->handler == nullptr)
            wlan_vdev_evt_unlink(vdev, prev, e);
        else
            prev = e;
        e = next;
    }
    vdev->evt_dead = 0;
}

void wlan_vdev_event_notify(wlan_vdev *vdev, void *evt)
{
    if (vdev == nullptr)
        return;
    vdev->evt_walk_depth++;
    for (wlan_vdev_evt_entry *e = wlan_vdev_evt_first(vdev); e != nullptr; e = e->next)
        if (e->handler != nullptr)
            e->handler(vdev, evt, e->arg);
    if (--vdev->evt_walk_depth == 0 && vdev->evt_dead)
        wlan_vdev_evt_sweep(vdev);
}

/* Gives every entry back (delete completion); inside a walk they are
 * marked dead and freed when the walk ends. */
void wlan_vdev_evt_handlers_free(wlan_vdev *vdev)
{
    if (vdev->evt_walk_depth != 0) {
        for (wlan_vdev_evt_entry *e = wlan_vdev_evt_first(vdev); e != nullptr; e = e->next)
            e->handler = nullptr, e->arg = nullptr;
        vdev->evt_dead = 1;
        return;
    }
    while (vdev->evt_head != nullptr)
        wlan_vdev_evt_unlink(vdev, nullptr, wlan_vdev_evt_first(vdev));
    vdev->evt_tail = &vdev->evt_head;
}

pool_mgr_pool *wlan_vdev_evt_pool(void)
{
    return wlan_vdev_evt_pool_p;
}

pool_mgr_pool *wlan_vdev_aux_pool(void)
{
    return wlan_vdev_aux_pool_p;
}

static uint8_t *wlan_vdev_mac_tbls[WLAN_NUM_MACS];

void wlan_vdev_mac_tbl_init(wlan_ctx *dev)
{
    for (uint32_t m = 0; m < WLAN_NUM_MACS; m++) {
        wlan_vdev_mac_tbls[m] = nullptr;
        if (m >= dev->dev_count)
            continue;
        auto *t = static_cast<uint8_t *>(cmnos_allocram_soc_arena(WLAN_VDEV_MAC_TBL_ENTRIES));
        memset(t, 0xFF, WLAN_VDEV_MAC_TBL_ENTRIES);
        wlan_vdev_mac_tbls[m] = t;
    }
    wlan_vdev_mgr_mac_attach(dev);
}

uint8_t *wlan_vdev_mac_tbl(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? wlan_vdev_mac_tbls[mac_id] : nullptr;
}

/* ---- delete-all-peers command ------------------------------------------------------ */

/* Whether peer type t is selected by the command's type bitmap (the fixed
 * part's words from +8 on, as many as the host sent); all types when its
 * first two words are zero. */
static bool del_all_type_selected(const uint8_t *f, uint32_t bytes, uint32_t t)
{
    const uint32_t w0 = bytes >= 8 ? rd32_le(f + 4) : 0, w1 = bytes >= 12 ? rd32_le(f + 8) : 0;
    if (w0 == 0 && w1 == 0)
        return true;
    const uint32_t off = 4 + 4 * (t / 32);
    if (off + 4 > bytes)
        return false;
    return (rd32_le(f + off) >> (t % 32)) & 1u;
}

void wlan_vdev_delete_all_peer_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 4);
    if (f == nullptr)
        return;
    const uint32_t bytes = rd32_le(f - 4) & 0xFFFFu;
    const uint32_t vdev_id = rd32_le(f);
    WLAN_LOG(WLAN_VDEV_LOG_MODULE,
             WLAN_VDEV_LOG_INFO,
             "delete_all_peer: WMI_VDEV_DELETE_ALL_PEER_CMDID command for vdev_id %d \n",
             vdev_id);
    if (vdev_id >= WLAN_VDEV_TBL_SLOTS) {
        WLAN_LOG(WLAN_VDEV_LOG_MODULE, WLAN_VDEV_LOG_INFO, "DELETE_ALL_PEER max vdev");
        wlan_vdev_send_delete_all_peer_resp(vdev_id, 0);
        return;
    }
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE)) {
        WLAN_LOG(WLAN_VDEV_LOG_MODULE, WLAN_VDEV_LOG_INFO, "DELETE_ALL_PEER null vdev");
        wlan_vdev_send_delete_all_peer_resp(vdev_id, 0);
        return;
    }
    wal_vdev *wv = vdev->wal_vdev_ptr;
    wal_vdev_peer_bk *bk = wv != nullptr ? wv->peer_bk : nullptr;
    if (bk == nullptr) {
        WLAN_LOG(WLAN_VDEV_LOG_MODULE, WLAN_VDEV_LOG_INFO, "DELETE_ALL_PEER null wal_vdev");
        return;
    }
    const uint32_t mac = vdev->mac_id < WLAN_NUM_MACS ? vdev->mac_id : 0u;
    wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_DEL_ALL_ISSUED);
    wlan_vdev_del_all_trace_on[mac] |= 1u;
    if (bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS) {
        WLAN_LOG(WLAN_VDEV_LOG_MODULE, WLAN_VDEV_LOG_INFO, "DELETE_ALL_PEER alredy in progress");
        wlan_vdev_send_delete_all_peer_resp(vdev_id, 0);
        return;
    }
    wal_vdev_delete_all_peer_state_reset(wv, 1);
    del_all_trace(vdev, DEL_ALL_STEP_START, 0);
    uint32_t idx = 0;
    wlan_peer *p = nullptr;
    for (uint32_t next = 0; wlan_peer_get_next(vdev, idx, &next, &p); idx = next + 1) {
        if (p == vdev->bss_peer || p->peer_type == WLAN_PEER_TYPE_BSS || p->peer_type > WLAN_VDEV_DEL_ALL_MAX_TYPE ||
            (p->state & WLAN_PEER_ST_DEL_IN_PROG) || !del_all_type_selected(f, bytes, p->peer_type))
            continue;
        wlan_peer_history_add(WLAN_PEER_HIST_DELETE, p->mac, p->peer_type, vdev);
        wlan_vdev_del_all_per_mac[mac]++;
        wlan_peer_delete(p, 1);
    }
    if (bk->delete_head != nullptr) {
        const wlan_peer_ops *ops = wlan_peer_ops_get();
        if (ops != nullptr && ops->wal_del_all_resume != nullptr)
            ops->wal_del_all_resume(wv);
        else
            wal_vdev_delete_all_peer_resume(wv);
        del_all_trace(vdev, DEL_ALL_STEP_RESUMED, wlan_vdev_del_all_per_mac[mac]);
        return;
    }
    WLAN_LOG(WLAN_VDEV_LOG_MODULE, WLAN_VDEV_LOG_INFO, "DELETE_ALL_PEER No active peer");
    del_all_end(wv);
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_DEL_ALL_ISSUED);
    wlan_vdev_send_delete_all_peer_resp(vdev_id, 0);
}

/* ---- HP start --------------------------------------------------------------------- */

void wlan_vdev_hp_start_params(const wlan_vdev *vdev, uint32_t now, resmgr_chan *chan,
                               resmgr_chreq_params *params)
{
    memset(chan, 0, sizeof(*chan));
    memset(params, 0, sizeof(*params));
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (info == nullptr)
        return;
    const wlan_vdev_chan_desc *c = &info->chan.chan;
    const bool ap = vdev->ic_opmode == WLAN_IC_OPMODE_AP;
    uint32_t ext = 0;
    if (ap && vdev->bss_info != nullptr && (vdev->bss_info->flags & ((1u << 2) | (1u << 8))) != 0)
        ext = WLAN_VDEV_HP_EXT_US;
    uint32_t window = (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS || vdev->ic_opmode == WLAN_IC_OPMODE_STA)
                          ? WLAN_VDEV_HP_WINDOW_STA_US
                          : WLAN_VDEV_HP_WINDOW_AP_US;
    /* An AP joining the channel the MAC already serves needs little time. */
    const wlan_pdev *pdev = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    if (ap && pdev != nullptr && pdev->cur_chan.mhz == c->chan_mhz &&
        pdev->cur_chan.band_center_freq1 == c->band_center_freq1 && pdev->cur_chan.phy_mode == c->phy_mode &&
        wlan_vdev_count_active() > 1)
        window = WLAN_VDEV_HP_WINDOW_AP_SAME_US;
    if (window > WLAN_VDEV_HP_WINDOW_MAX_US)
        window = WLAN_VDEV_HP_WINDOW_MAX_US;
    chan->chan_mhz = c->chan_mhz;
    chan->band_center_freq2 = c->band_center_freq2;
    chan->flags = wlan_vdev_chan_desc_resmgr_flags(c);
    params->options = RESMGR_CHREQ_OPT_END_VALID;
    params->priority = WLAN_VDEV_HP_PRIORITY;
    params->start_tsf = now;
    params->duration_us = WLAN_VDEV_HP_SLOT_US;
    params->interval_us = WLAN_VDEV_HP_SLOT_US;
    params->end_tsf = now + window + ext;
}

void wlan_vdev_hp_start(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_HP_STATE_MASK);
    wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_HP_STATE_RUNNING);
    const uint32_t now = (uint32_t)plat_get_time_us();
    resmgr_chan chan;
    resmgr_chreq_params params;
    wlan_vdev_hp_start_params(vdev, now, &chan, &params);
    wlan_pdev *pdev = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    wal_pdev *wp = pdev != nullptr ? pdev->wal_dev : nullptr;
    resmgr *rm = resmgr_get();
    resmgr_chreq *rq = nullptr;
    if (rm != nullptr && wp != nullptr)
        rq = resmgr_chreq_create(rm, wp, &chan, &params, wlan_vdev_hp_start_chreq_cb, vdev);
    if (rq == nullptr) {
        cmnos_error_trace_record();
    } else {
        vdev->hp_chreq = rq;
        (void)resmgr_chreq_start(rm, rq);
    }
    WLAN_LOG(WLAN_VDEV_LOG_MODULE, WLAN_VDEV_LOG_INFO, "VDEV_MGR_HP_START_TIME  vdev_id = 0x%x chan_mhz = %d start_tsf = 0x%x",
             vdev->vdev_id, chan.chan_mhz, now);
    uint32_t mhz = chan.chan_mhz;
    wlan_vdev_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.code = WLAN_VDEV_EVT_HP_START;
    ev.data = (uintptr_t)&mhz;
    wlan_vdev_event_notify(vdev, &ev);
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (wp != nullptr && info != nullptr) {
        uint32_t tx = 0, rx = 0;
        wal_get_hw_chainmask(wp, &tx, &rx);
        info->chain_mask = tx & 0xFFFFu;
    }
    wlan_vdev_rt_notify(WLAN_VDEV_RT_HP_START, vdev->vdev_id);
}

/* ---- the BSS peer's AST flag ----------------------------------------------------------- */

void wlan_vdev_update_bss_peer_ast(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_STA || vdev->bss_peer == nullptr ||
        vdev->wal_vdev_ptr == nullptr)
        return;
    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (wv->pdev != nullptr && wal_tx_ul_resp_vdev_get(wv->pdev) == wv)
        wlan_vdev_bits_set(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_AST_VDEV);
    else
        wlan_vdev_bits_clear(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_AST_VDEV);
}

void wlan_vdev_release_bss_peer_ast(wlan_vdev *vdev)
{
    if (vdev == nullptr || !wlan_vdev_bits_take(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_AST_VDEV))
        return;
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_set_param(vdev->wal_vdev_ptr, WLAN_VDEV_WAL_PARAM_AST, 0);
}
