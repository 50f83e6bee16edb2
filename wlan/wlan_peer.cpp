/*
 * WLAN peers.
 *
 * The WLAN start-up calls wlan_peer_init once on the platform thread.  In
 * this form it only announces the peer services: the thread messages 10,
 * 45 and 136 and the 28-command peer table are registered together with
 * their handlers, which the peer manager brings.
 */
#include "wlan/wlan_peer.h"

#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_peer.h"
#include "wlan/wlan_dev.h"

void wlan_peer_init(wlan_ctx *dev)
{
    static const uint32_t services[] = {79, 92, 396};
    for (uint32_t svc : services)
        wlan_wmi_service_set(dev, svc);
    cmnos_thread_msg_handler_set(WAL_PEER_DEL_CONF_MSG, wlan_peer_delete_conf_msg_hdlr, nullptr);
}

/* This form keeps no peer state of its own to release first. */
void wlan_peer_delete_conf_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wal_peer_delete_conf_msg_hdlr((wal_peer *)(uintptr_t)p1);
}

/* This form keeps no history yet: it only marks the ring created, for the
 * peer manager's create and delete records to fill. */
static uint32_t wlan_peer_hist_ready;

void wlan_peer_history_init(wlan_ctx *dev)
{
    (void)dev;
    wlan_peer_hist_ready = 1;
}

uint32_t wlan_peer_history_ready(void)
{
    return wlan_peer_hist_ready;
}
