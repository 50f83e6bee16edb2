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
