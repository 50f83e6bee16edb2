/*
 * ZEPH service framework: the service side of the request / response /
 * indication protocol that services of this image speak with clients
 * elsewhere on the chip (the host's WLAN driver among them).
 *
 * A service registers an IDL service object (core/zeph/zeph_idl.h) with its
 * callbacks; the framework opens it on every registered transport, makes a
 * client record when a new address first sends, keeps one transaction per
 * outstanding request, decodes requests for the service and encodes its
 * responses and indications.  The service's own thread calls
 * zeph_csi_handle_event whenever the signal bits it gave in its os params
 * rise; requests, client removal and resume callbacks run there.
 * Responses and indications may be sent from any thread.  A service
 * unregisters from its own thread (so that no zeph_csi_handle_event of it
 * runs while its transports close); from then on its handle is unknown.
 *
 * Wire header of every message (little-endian), then the TLV payload:
 *   0 u8 control flags (0 request, 2 response, 4 indication)
 *   1 u16 transaction id   3 u16 message id   5 u16 payload length
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/zeph/zeph_idl.h"
#include "kora/kora.h"

/* Framework results. */
enum {
    ZEPH_CSI_NO_ERR = 0,
    ZEPH_CSI_CONN_REFUSED = 1,    /* client refused, or the destination is gone */
    ZEPH_CSI_CONN_BUSY = 2,       /* flow-controlled: the resume callback follows */
    ZEPH_CSI_INVALID_HANDLE = 3,  /* unknown handle or not found */
    ZEPH_CSI_INVALID_ARGS = 4,
    ZEPH_CSI_ENCODE_ERR = 5,      /* encoding failed or size mismatch */
    ZEPH_CSI_NO_MEM = 7,
    ZEPH_CSI_INTERNAL_ERR = 8,    /* transport failure */
    ZEPH_CSI_UNSUPPORTED = 9,
    ZEPH_CSI_DEFERRED = 10,       /* a transport keeps the request until conn_complete */
};

/* Results of the service's callbacks. */
enum {
    ZEPH_CSI_CB_NO_ERR = 0,
    ZEPH_CSI_CB_CONN_REFUSED = 1,
    ZEPH_CSI_CB_NO_MEM = 2,
    ZEPH_CSI_CB_INTERNAL_ERR = 3,
    ZEPH_CSI_CB_UNSUPPORTED_ERR = 4,
    ZEPH_CSI_CB_REQ_HANDLED = 5,  /* filter: the service took the request */
    ZEPH_CSI_CB_REQ_ASYNC = 6,
};

/* Error codes of the result TLV of an error response. */
enum {
    ZEPH_ERR_NONE = 0,
    ZEPH_ERR_MALFORMED_MSG = 1,
    ZEPH_ERR_NO_MEMORY = 2,
    ZEPH_ERR_INTERNAL = 3,
    ZEPH_ERR_CLIENT_REFUSED = 5,
    ZEPH_ERR_NO_SUCH_TLV = 7, /* request handler result 1 */
    ZEPH_ERR_MISSING_ARG = 17,
    ZEPH_ERR_ARG_TOO_LONG = 19,
    ZEPH_ERR_INVALID_MSG_ID = 57,
    ZEPH_ERR_ENCODING = 58,
    ZEPH_ERR_NOT_SUPPORTED = 94,
};

/* Control flags of the header. */
enum { ZEPH_CTRL_REQUEST = 0, ZEPH_CTRL_RESPONSE = 2, ZEPH_CTRL_INDICATION = 4 };
#define ZEPH_HEADER_LEN 7u
#define ZEPH_ERR_RESP_LEN 14u
#define ZEPH_CSI_DEFAULT_MAX_IND 30u
#define ZEPH_CSI_MAX_XPORTS 10u
#define ZEPH_CSI_POOLED_TXNS 5u
#define ZEPH_CSI_MAX_ADDR_LEN 16u

/* Handles are counters, never 0 for a live object. */
typedef uint32_t zeph_csi_service_handle;
typedef uint32_t zeph_csi_client_handle;
typedef uint32_t zeph_csi_txn_handle;

/* Given at registration and copied by each transport: the transport raises
 * mask on signal when it has work for the service's thread. */
struct zeph_csi_os_params {
    uint32_t reserved;
    kora_signal_t *signal;
    uint32_t mask;
};
static_assert(sizeof(zeph_csi_os_params) == 12, "os params are three words");

typedef int (*zeph_csi_connect_cb)(zeph_csi_client_handle client, void *service_cookie,
                                   void **connection_handle);
typedef void (*zeph_csi_disconnect_cb)(void *connection_handle, void *service_cookie);
/* Process-request callback and handler-table handler.  A handler whose
 * decode flag is 0 gets the raw TLV payload (null when empty). */
typedef int (*zeph_csi_process_req_cb)(void *connection_handle, zeph_csi_txn_handle txn,
                                       uint32_t msg_id, void *req, uint32_t req_len,
                                       void *service_cookie);
typedef int (*zeph_csi_req_filter_cb)(void *connection_handle, zeph_csi_txn_handle txn,
                                      uint32_t msg_id, const void *payload, uint32_t len,
                                      void *service_cookie);
typedef void (*zeph_csi_resume_cb)(zeph_csi_client_handle client, void *connection_handle,
                                   void *service_cookie);
/* msg_type: 0 request, 1 response, 2 indication. */
typedef void (*zeph_csi_log_cb)(const zeph_idl_service_object *svc, uint32_t msg_type,
                                uint32_t msg_id, const void *payload, uint32_t len,
                                uint32_t txn_id);
struct zeph_csi_log_rec {
    const zeph_idl_service_object *svc;
    void *service_cookie;
    zeph_csi_client_handle client;
    void *connection_handle;
    uint8_t msg_type;
    uint32_t msg_id;
    const void *payload;
    uint32_t len;
    uint32_t txn_id;
};
typedef void (*zeph_csi_log_rec_cb)(const zeph_csi_log_rec *rec, void *connection_handle);
typedef int (*zeph_csi_common_handler)(const zeph_idl_service_object *svc, uint32_t instance_id,
                                       uint32_t msg_id, zeph_csi_txn_handle txn, void *req,
                                       uint32_t req_len, zeph_csi_client_handle client);

struct zeph_csi_msg_handler {
    uint16_t msg_id;
    uint8_t decode; /* nonzero: decode into the message structure first */
    zeph_csi_process_req_cb handler;
};

/* Option bits of zeph_csi_options.flags. */
#define ZEPH_CSI_OPT_INSTANCE_ID (1u << 0)
#define ZEPH_CSI_OPT_MAX_IND (1u << 1)
#define ZEPH_CSI_OPT_PORT_WORDS (1u << 2)
#define ZEPH_CSI_OPT_UNSUPPORTED (1u << 3)
#define ZEPH_CSI_OPT_FILTER (1u << 4)
#define ZEPH_CSI_OPT_RESUME (1u << 5)
#define ZEPH_CSI_OPT_HANDLERS (1u << 6)
#define ZEPH_CSI_OPT_LOG (1u << 7)
#define ZEPH_CSI_OPT_DEFER_CONN (1u << 8)
#define ZEPH_CSI_OPT_LOG_REC (1u << 9)

struct zeph_csi_options {
    uint32_t flags;
    uint32_t instance_id;
    uint32_t max_outstanding_inds;
    uint32_t port_opt[2];
    zeph_csi_req_filter_cb filter;
    zeph_csi_resume_cb resume;
    const zeph_csi_msg_handler *handlers;
    uint16_t n_handlers;
    zeph_csi_log_cb log;
    zeph_csi_log_rec_cb log_rec;
};

int zeph_csi_register_with_options(const zeph_idl_service_object *svc, zeph_csi_connect_cb connect,
                                   zeph_csi_disconnect_cb disconnect,
                                   zeph_csi_process_req_cb process_req, void *service_cookie,
                                   const zeph_csi_os_params *os, const zeph_csi_options *options,
                                   zeph_csi_service_handle *out);
int zeph_csi_register(const zeph_idl_service_object *svc, zeph_csi_connect_cb connect,
                      zeph_csi_disconnect_cb disconnect, zeph_csi_process_req_cb process_req,
                      void *service_cookie, const zeph_csi_os_params *os,
                      zeph_csi_service_handle *out);
int zeph_csi_handle_event(zeph_csi_service_handle service, const zeph_csi_os_params *os);
int zeph_csi_send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, const void *msg, uint32_t len);
int zeph_csi_send_resp_raw(zeph_csi_txn_handle txn, uint32_t msg_id, const void *payload,
                           uint32_t len);
int zeph_csi_send_ind(zeph_csi_client_handle client, uint32_t msg_id, const void *msg,
                      uint32_t len);
int zeph_csi_send_ind_raw(zeph_csi_client_handle client, uint32_t msg_id, const void *payload,
                          uint32_t len);
int zeph_csi_send_broadcast_ind(zeph_csi_service_handle service, uint32_t msg_id, const void *msg,
                                uint32_t len);
int zeph_csi_send_broadcast_ind_raw(zeph_csi_service_handle service, uint32_t msg_id,
                                    const void *payload, uint32_t len);
int zeph_csi_unregister(zeph_csi_service_handle service);
int zeph_csi_get_txn_id(zeph_csi_txn_handle txn, uint16_t *out);
int zeph_csi_conn_complete(zeph_csi_client_handle client, int accept);
int zeph_csi_register_common_handler(uint32_t msg_id, zeph_csi_common_handler handler);
const void *zeph_csi_bsearch(const void *array, uint32_t count, uint32_t entry_size, uint16_t key);

/* The 14-byte error response to a request header {txn id, msg id}. */
void zeph_csi_build_err_resp(uint8_t out[ZEPH_ERR_RESP_LEN], uint16_t txn_id, uint16_t msg_id,
                             uint16_t error);
