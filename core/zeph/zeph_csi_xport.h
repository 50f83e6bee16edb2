/*
 * ZEPH framework <-> transport contract, and the framework's records.
 *
 * A transport adds its operation table once (zeph_csi_xport_start); the
 * framework opens every service on it and hands it messages to send.  The
 * transport calls back into the framework (zeph_csi_xport_*) from the
 * service's thread to process a received message, remove or resume a client,
 * and from whatever thread learns of it to report that it has closed.
 *
 * The records are defined here so that transports and tests can see them;
 * only the framework (zeph_csi_target.cpp) changes them, under the mutexes
 * its file header names.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/zeph/zeph_csi.h"
#include "core/zeph/zeph_csi_list.h"

struct zeph_csi_xport;

/* The service's max-outstanding-indications block: the bound first, then
 * the two port-option words and whether they were given. */
struct zeph_csi_ind_block {
    uint32_t max_outstanding_inds;
    uint32_t port_opt[2];
    uint32_t port_opt_valid;
};

struct zeph_csi_xport_ops {
    void *(*open)(void *xport_data, zeph_csi_xport *xp, uint32_t max_rx_len);
    uint32_t (*reg)(void *handle, uint32_t service_id, uint32_t instance);
    uint32_t (*unreg)(void *handle, uint32_t service_id, uint32_t instance);
    uint32_t (*send)(void *handle, const void *addr, const uint8_t *buf, uint32_t len,
                     void *client_data);
    void (*handle_event)(void *handle, const zeph_csi_os_params *os);
    void (*close)(void *handle);
    uint32_t (*addr_len)(void);
    void *(*open_ex)(void *xport_data, zeph_csi_xport *xp, uint32_t max_rx_len,
                     const zeph_csi_os_params *os, const zeph_csi_ind_block *ind);
    /* flags bit 0: an indication (the outstanding bound applies). */
    uint32_t (*send_ex)(void *handle, const void *addr, const uint8_t *buf, uint32_t len,
                        uint32_t flags, void *client_data);
    void (*conn_complete)(void *handle, int accept);
};

struct zeph_csi_service;

/* One per service and transport. */
struct zeph_csi_xport {
    const zeph_csi_xport_ops *ops;
    uint32_t addr_len;
    void *handle;
    zeph_csi_service *service;
};

struct zeph_csi_client;

struct zeph_csi_txn {
    zeph_csi_link client_link;
    zeph_csi_link global_link;
    zeph_csi_txn_handle handle;
    zeph_csi_client *client;
    uint16_t txn_id;
    uint16_t msg_id;
    uint16_t pooled;
};

struct zeph_csi_client {
    zeph_csi_link service_link;
    zeph_csi_link global_link;
    zeph_csi_client_handle handle;
    zeph_csi_xport *xport;
    uint8_t addr[ZEPH_CSI_MAX_ADDR_LEN];
    void *connection_handle;
    zeph_csi_list txns;
    zeph_csi_list pool;
    zeph_csi_txn pool_txns[ZEPH_CSI_POOLED_TXNS];
    uint16_t next_ind_txn_id;
    zeph_csi_service *service;
};

struct zeph_csi_service {
    zeph_csi_link link;
    zeph_csi_service_handle handle;
    const zeph_idl_service_object *svc_obj;
    zeph_csi_connect_cb connect;
    zeph_csi_disconnect_cb disconnect;
    zeph_csi_process_req_cb process_req;
    zeph_csi_req_filter_cb filter;
    zeph_csi_resume_cb resume;
    zeph_csi_msg_handler *handlers;
    uint16_t n_handlers;
    zeph_csi_log_cb log;
    zeph_csi_log_rec_cb log_rec;
    uint8_t defer_conn;
    uint8_t listed; /* in the global service list */
    void *cookie;
    zeph_csi_ind_block ind;
    zeph_csi_xport *xports[ZEPH_CSI_MAX_XPORTS];
    uint32_t n_xports;
    zeph_csi_list clients;
    uint32_t instance;
    uint32_t service_id;
    uint32_t max_msg_len;
};

/* Adds a transport (ignored when the table is full or the ops lack open or
 * send); the first call creates the framework's mutexes. */
void zeph_csi_xport_start(const zeph_csi_xport_ops *ops, void *xport_data);

/* Service thread: one received message from addr.  ZEPH_CSI_DEFERRED when
 * the transport must keep it and offer it again after conn_complete. */
int zeph_csi_xport_recv(zeph_csi_xport *xp, const void *addr, const uint8_t *buf, uint32_t len);
/* Service thread: the client at addr went away (disconnect callback runs). */
void zeph_csi_xport_disconnect(zeph_csi_xport *xp, const void *addr);
/* Service thread: the client's queued indications drained (resume callback). */
void zeph_csi_xport_resume(zeph_csi_xport *xp, const void *addr);
/* Any thread, no transport lock held: is a client known at addr? */
int zeph_csi_xport_client_known(zeph_csi_xport *xp, const void *addr);
/* The transport closed: its clients go (no disconnect callback), then the
 * record; the service goes with its last transport.  xp is freed. */
void zeph_csi_xport_closed(zeph_csi_xport *xp);

/* Tests: back to no transport and no service (nothing may be registered). */
void zeph_csi_reset_for_test(void);
/* Tests: the client record of a handle, or null (no lock: quiescent only). */
zeph_csi_client *zeph_csi_client_of(zeph_csi_client_handle h);
/* Tests: the service record of a handle, or null. */
zeph_csi_service *zeph_csi_service_of(zeph_csi_service_handle h);
/* Tests: service records not yet freed (registered or closing). */
uint32_t zeph_csi_live_services(void);
