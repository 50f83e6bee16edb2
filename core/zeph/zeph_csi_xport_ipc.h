/*
 * ZEPH transport over the IPC router: its records and counters, for the
 * diag dump and tests.  Services never see this; they reach it through the
 * framework (core/zeph/zeph_csi.h).
 */
#pragma once

#include <cstdint>

#include "core/ipc_router/ipc_router_client.h"
#include "core/zeph/zeph_csi_list.h"
#include "core/zeph/zeph_csi_xport.h"
#include "kora/kora.h"

#define ZEPH_IPC_ADDR_LEN 8u
/* Received messages a transport holds for its service at most.  The router
 * bounds its own per-port queue, but its reader drains that queue as fast as
 * it runs, so without this a client that sends faster than the service
 * thread works (or a deferred message at the head) would grow this queue
 * without end.  64 messages of at most the receive limit each; a message
 * beyond it is dropped and counted like an oversize one.  Remove and resume
 * items are never dropped for it: losing one would leak a client. */
#define ZEPH_IPC_RX_QUEUE_MAX 64u

struct zeph_ipc_rx_item {
    zeph_csi_link link;
    uint8_t *proc_buf; /* the buffer being processed */
    uint8_t *buf;      /* the received buffer */
    uint32_t len;
    uint8_t src[ZEPH_IPC_ADDR_LEN];
    uint8_t confirm;
    uint8_t remove;
    uint8_t resume;
    uint8_t deferred;
};

struct zeph_ipc_pending {
    zeph_csi_link link;
    uint8_t *buf;
    uint32_t len;
};

struct zeph_ipc_dest {
    uint8_t addr[ZEPH_IPC_ADDR_LEN];
    uint8_t notify;
    zeph_csi_link link;
    zeph_csi_list pending;
};

struct zeph_ipc_xport {
    zeph_csi_xport *xp;
    ipc_router_port *port;
    zeph_csi_os_params os;
    kora_mutex_t rx_mutex;
    zeph_csi_list rx; /* of zeph_ipc_rx_item */
    uint32_t rx_msgs; /* message items among them */
    /* The message the service thread is processing right now, so that a
     * client-gone event meanwhile still queues its remove item. */
    uint8_t busy;
    uint8_t busy_src[ZEPH_IPC_ADDR_LEN];
    kora_mutex_t tx_mutex;
    zeph_csi_list dests; /* of zeph_ipc_dest */
    const zeph_csi_ind_block *ind;
    uint32_t rx_limit;   /* longest message the service accepts (header included) */
};

/* Messages the transports dropped: longer than the receive limit, or
 * beyond ZEPH_IPC_RX_QUEUE_MAX. */
extern volatile uint32_t zeph_ipc_rx_oversize_drops;
extern volatile uint32_t zeph_ipc_rx_queue_drops;

/* Init group 0: adds this transport to the framework (once per boot). */
void zeph_csi_xport_ipc_init(void);
/* Tests: forget the once-per-boot flag (after zeph_csi_reset_for_test). */
void zeph_csi_xport_ipc_reset_for_test(void);
