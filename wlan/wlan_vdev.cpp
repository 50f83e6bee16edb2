/*
 * The vdev manager's thread messages.
 *
 * The WLAN start-up registers these handlers on the platform thread; they
 * run on the thread a message was sent to.  The vdev manager posts 8 and 35
 * around a vdev's stop, down and delete, the WAL posts 125 when a vdev's
 * last pending peer of a delete-all is gone, and the scheduler reports a
 * scheduling-mode probe's result with 195.
 *
 * In this form no vdev exists to act on: each handler only counts its
 * message.  The vdev manager completes them.
 */
#include "wlan/wlan_vdev.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/pool_mgr_api.h"
#include "wlan/wlan_dev.h"

/* Counted with atomics: the handlers run on different threads. */
static uint32_t wlan_vdev_msgs[4];

static void wlan_vdev_msg_count_add(uint32_t slot)
{
    __atomic_add_fetch(&wlan_vdev_msgs[slot], 1u, __ATOMIC_RELAXED);
}

void wlan_vdev_rt_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    wlan_vdev_msg_count_add(0);
}

void wlan_vdev_rt_done_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    wlan_vdev_msg_count_add(1);
}

void wlan_vdev_delete_all_peer_conf_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    wlan_vdev_msg_count_add(2);
}

void wlan_vdev_send_sched_mode_probe_resp(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    wlan_vdev_msg_count_add(3);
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
 * sub-records join with the vdev manager features that use them. */

#define WLAN_VDEV_AUX_REC_BYTES 16u
#define WLAN_VDEV_POOL_FLAGS 0x11u
#define WLAN_VDEV_POOL_ALIGN 256u
#define WLAN_VDEV_TBL_BAD_CFG WLAN_RES_CFG_INVALID

static_assert(WLAN_VDEV_TBL_SLOTS == WLAN_MAX_VDEVS, "the device's table has the vdev manager's slots");

static pool_mgr_pool *wlan_vdev_evt_pool_p;
static pool_mgr_pool *wlan_vdev_aux_pool_p;

uint32_t wlan_vdev_tbl_init(wlan_ctx *dev, uint32_t num_vdevs)
{
    if (dev == nullptr || num_vdevs == 0 || num_vdevs > WLAN_VDEV_TBL_SLOTS)
        return WLAN_VDEV_TBL_BAD_CFG;
    for (uint32_t i = 0; i < num_vdevs; i++) {
        auto *v = static_cast<wlan_vdev *>(cmnos_allocram_soc_arena(sizeof(wlan_vdev)));
        memset(v, 0, sizeof(*v));
        v->vdev_id = (uint8_t)i;
        v->dev = dev;
        v->vdev_state = WLAN_VDEV_STATE_FREE;
        v->evt_head = nullptr;
        v->evt_tail = &v->evt_head;
        v->bcn_rssi_avg = WLAN_RSSI_NONE;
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
    if (dev == nullptr || vdev_id >= WLAN_VDEV_TBL_SLOTS || vdev_id >= dev->res_cfg.num_vdevs)
        return nullptr;
    return dev->vdev_tbl[vdev_id];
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
}

uint8_t *wlan_vdev_mac_tbl(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? wlan_vdev_mac_tbls[mac_id] : nullptr;
}
