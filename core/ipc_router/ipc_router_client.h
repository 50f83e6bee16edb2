/*
 * IPC router client: the image's side of the root domain's "/dev/ipc_router".
 *
 * One driver handle serves the whole protection domain.  Users open ports on
 * it, send opaque messages to 8-byte router addresses, publish server names,
 * and receive messages and port events through two callbacks per port.  One
 * reader thread "IPCRTR_RDR_<pd>" (priority 204) drains the driver's event
 * queue, then its message queue, on every wake-up and is the only thread that
 * runs the callbacks and frees port objects.  Init group 0 calls
 * ipc_router_client_init once; it blocks (retrying every 10 s) until the
 * driver opens.  The ZEPH transport is the only user in the image.
 *
 * Callbacks run on the reader thread and must only queue work and raise a
 * signal.  A received buffer belongs to rx_cb, which frees it with
 * ipc_router_buf_free (or fw_free).  An event record lives only during the
 * event callback.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* Results the operations add to the driver's own. */
enum {
    IPC_ROUTER_OK = 0,
    IPC_ROUTER_ERR_CLOSED = 1,     /* close: driver not open or null port */
    IPC_ROUTER_ERR_ARG = 2,        /* a needed argument is null (or zero length) */
    IPC_ROUTER_ERR_NOMEM = 5,      /* the port object cannot be allocated */
    IPC_ROUTER_ERR_NOT_OPEN = 6,   /* the driver is not open */
    IPC_ROUTER_ERR_FLOW = 8,       /* send: destination flow-controlled, try later */
    IPC_ROUTER_ERR_NO_DEST = 11,   /* send: destination does not exist */
    IPC_ROUTER_ERR_AGAIN = -4,     /* read: retry at once */
};

/* Port event types (low 8 bits of the driver's event word). */
enum {
    IPC_ROUTER_EVENT_CLIENT_GONE = 3, /* the client at the record's address went away */
    IPC_ROUTER_EVENT_RESUME = 4,      /* the address may be sent to again */
    IPC_ROUTER_EVENT_PORT_CLOSED = 5, /* the port is closed; its last callback */
};

/* Largest message the firmware service receives (6188) plus the 7-byte
 * message header: the receive limit a new port gets. */
#define IPC_ROUTER_RX_LIMIT_DEFAULT 6195u

/* A router address: opaque to the image, copied and compared whole.  The
 * root domain's router fills it as {node, port}. */
struct ipc_router_addr {
    uint32_t node;
    uint32_t port;
};
static_assert(sizeof(ipc_router_addr) == 8, "a router address is 8 bytes");

/* A server name: service id and instance word (IDL version in bits 0-7,
 * instance id in bits 8-15). */
struct ipc_router_name {
    uint32_t service;
    uint32_t instance;
};
static_assert(sizeof(ipc_router_name) == 8, "a server name is two words");

/* One result of ipc_router_find_servers. */
struct ipc_router_server_info {
    ipc_router_name name;
    ipc_router_addr addr;
};
static_assert(sizeof(ipc_router_server_info) == 16, "server record layout");

/* The record a port event carries; it begins with the address it concerns. */
struct ipc_router_event_info {
    ipc_router_addr addr;
    uint32_t data[2];
};
static_assert(sizeof(ipc_router_event_info) >= 8, "event record begins with an address");

/* Port options handed to the driver at open, as the ZEPH transport builds
 * them: {kind, a word not set, first option word, second option word};
 * kind 2 carries the two words, kind 0 none. */
struct ipc_router_port_options {
    uint32_t kind;
    uint32_t reserved;
    uint32_t opt[2];
};
static_assert(sizeof(ipc_router_port_options) == 16, "port options are four words");

struct ipc_router_port;

typedef void (*ipc_router_rx_cb_type)(ipc_router_port *port, void *rx_cookie, void *buf,
                                      const ipc_router_addr *src, uint32_t len, uint8_t confirm);
typedef void (*ipc_router_event_cb_type)(ipc_router_port *port, void *event_cookie,
                                         uint32_t event, const ipc_router_event_info *info);

/* One open port.  The first six words are the port as the driver and the
 * reader thread know it; rx_limit is the longest message the port accepts. */
struct ipc_router_port {
    int32_t port_id;              /* the router's port number; -1 until open */
    uint32_t open_arg;
    ipc_router_rx_cb_type rx_cb;
    void *rx_cookie;
    ipc_router_event_cb_type event_cb;
    void *event_cookie;
    uint32_t rx_limit;            /* IPC_ROUTER_RX_LIMIT_DEFAULT unless set */
};
static_assert(offsetof(ipc_router_port, port_id) == 0, "port layout");
static_assert(offsetof(ipc_router_port, event_cookie) == 20, "port layout");

/* Client state, visible for tests and the diag dump. */
extern int32_t ipc_router_handle;       /* -1 while the driver is not open */
extern int32_t ipc_router_wait_handle;
extern int32_t ipc_router_event_handle;
extern int32_t ipc_router_data_handle;
/* Messages the reader dropped because they exceeded their port's limit. */
extern volatile uint32_t ipc_router_rx_oversize_drops;

/* Init group 0: opens the driver (retrying every 10 s, without limit) and
 * starts the reader thread.  ipc_router_client_start is the same call with
 * the thread-create result. */
void ipc_router_client_init(void);
int ipc_router_client_start(void);

int ipc_router_open_port_ex(ipc_router_port **out, uint32_t open_arg,
                            ipc_router_rx_cb_type rx_cb, void *rx_cookie,
                            ipc_router_event_cb_type event_cb, void *event_cookie,
                            const ipc_router_port_options *options);
int ipc_router_open_port(ipc_router_port **out, uint32_t open_arg,
                         ipc_router_rx_cb_type rx_cb, void *rx_cookie,
                         ipc_router_event_cb_type event_cb, void *event_cookie);
int ipc_router_close_port(ipc_router_port *port);
int ipc_router_send(ipc_router_port *port, const ipc_router_addr *dest, const void *buf,
                    uint32_t len);
int ipc_router_confirm_rx(ipc_router_port *port, const ipc_router_addr *src);
int ipc_router_reg_server(ipc_router_port *port, const ipc_router_name *name);
int ipc_router_unreg_server(ipc_router_port *port, const ipc_router_name *name);
int ipc_router_find_servers(ipc_router_port *port, const ipc_router_name *name,
                            ipc_router_server_info *servers, uint32_t capacity,
                            uint32_t *count, uint32_t *total);
/* Sets the longest message the port accepts (in the port and in the
 * driver); 2 on a null port or a zero limit. */
int ipc_router_set_rx_limit(ipc_router_port *port, uint32_t limit);

void ipc_router_buf_free(void **buf);
uint32_t ipc_router_buf_copy(void **buf, void *dst, uint32_t len);
void ipc_router_buf_linearize(void *buf);
