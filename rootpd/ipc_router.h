/*
 * Stand-in of the root domain's IPC router "/dev/ipc_router", and what tests
 * see of it.
 *
 * On the target the router is the root domain's message switch between
 * processors and domains; here it is a small router in the image process
 * with two nodes: node 1, the image's own ports, and node 0, the host peer,
 * reached over the host link's CH_SVC channel (hostlink/svc_frame.h).
 * An address is 8 bytes {u32 node, u32 port}.
 *
 * The image opens it through the generic handle (method 2) and gets three
 * signal handles {wait, event, data}; the port methods follow.  Only one
 * client (the image's protection domain) holds it open at a time.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_ipc_router;

enum : uint32_t {
    IPCR_M_OPEN_PORT = 256,   /* cookie, open_arg, options ptr|0, &port_id */
    IPCR_M_CLOSE_PORT = 257,  /* port_id */
    IPCR_M_SEND = 258,        /* port_id, &dest, buf, len, 1 */
    IPCR_M_CONFIRM = 259,     /* port_id, &src */
    IPCR_M_REG_SERVER = 260,  /* port_id, &name */
    IPCR_M_UNREG_SERVER = 261,
    IPCR_M_FIND = 262,        /* port_id|-1, &name, array|0, capacity, &count, &total */
    IPCR_M_READ = 263,        /* buf, len, &src, &confirm(u8), &len(in/out), &port cookie, mode */
    IPCR_M_TAKE_EVENT = 264,  /* &type, &record(16 bytes), &port cookie */
    IPCR_M_PASS7 = 265,
    IPCR_M_SEND2 = 266,
    IPCR_M_OPTION = 267,      /* port_id, &option record */
};

/* Read modes. */
enum : uint32_t {
    IPCR_READ_TAKE = 1,    /* copy the next message (buffer must hold it; else -4) */
    IPCR_READ_DROP = 2,    /* discard the next message (the reader refuses it) */
    IPCR_READ_PEEK = 3,    /* the next message's length (0: none) and port cookie */
};

/* Option record kinds (first word). */
enum : uint32_t {
    IPCR_OPT_DEFAULTS = 1, /* {1, 7, 0...}: what every new port sets; kept only */
    IPCR_OPT_WORDS = 2,    /* {2, -, w0, w1}: service options, kept only */
    IPCR_OPT_RX_LIMIT = 3, /* {3, limit}: longest message the port accepts */
};

/* Results beyond the client's table. */
enum : int {
    IPCR_OK = 0,
    IPCR_NOTHING = 1,       /* read: no message */
    IPCR_INVALID = 2,       /* a bad id, pointer or length */
    IPCR_FLOW = 8,          /* destination flow-controlled: wait for event 4 */
    IPCR_NO_DEST = 11,      /* destination does not exist */
    IPCR_TOO_LONG = 12,     /* longer than the destination port accepts */
    IPCR_AGAIN = -4,        /* read: the next message changed; ask again */
};

constexpr uint32_t IPCR_NODE_HOST = 0;
constexpr uint32_t IPCR_NODE_IMAGE = 1;
constexpr uint32_t IPCR_RX_LIMIT_DEFAULT = 6195;
constexpr uint32_t IPCR_QUEUE_BOUND_DEFAULT = 64;
constexpr uint32_t IPCR_EVENT_RECORD_LEN = 16;
/* Entries each host table (servers, busy and gone addresses) holds. */
constexpr uint32_t IPCR_HOST_ADDR_MAX = 256;

struct ipcr_addr {
    uint32_t node;
    uint32_t port;
};

/* One send as the router received it (whatever its result). */
struct ipcr_sent {
    uint32_t from_port;
    ipcr_addr dest;
    std::vector<uint8_t> data;
    int result;
};

struct ipcr_reg {
    uint32_t port_id;
    uint32_t service;
    uint32_t instance;
    bool registered; /* false: an unregister */
};

struct ipcr_stats {
    uint32_t oversize_drops; /* longer than the port's limit */
    uint32_t queue_drops;    /* the port's queue was full */
    uint32_t bad_frames;     /* CH_SVC frames refused */
    uint32_t host_addr_drops; /* host entries dropped: their table was full */
};

/* Back to no client, no port, no server, defaults; drops the host link
 * handler.  Tests call it between cases. */
void rootpd_ipc_router_reset(void);
/* The next n opens fail with KORA_ENOTFOUND. */
void rootpd_ipc_router_fail_opens(uint32_t n);
/* Opens attempted so far, and the system tick of each. */
std::vector<uint64_t> rootpd_ipc_router_open_ticks(void);
/* Every send to dest returns rc (8 or 11) without delivering; 0 clears. */
void rootpd_ipc_router_force_send(ipcr_addr dest, int rc);
/* Queues event 3 or 4 with addr to port_id (all open ports for ~0u). */
void rootpd_ipc_router_queue_event(uint32_t port_id, uint32_t type, ipcr_addr addr);
/* Delivers a message to port_id as if from src; the send's result. */
int rootpd_ipc_router_inject(uint32_t port_id, ipcr_addr src, const void *data, size_t len,
                             bool confirm);
std::vector<ipcr_sent> rootpd_ipc_router_sent(void);
std::vector<ipcr_reg> rootpd_ipc_router_regs(void);
/* Receipts the image sent (port_id, source address). */
std::vector<ipcr_sent> rootpd_ipc_router_confirms(void);
/* The option records a port was given, word by word. */
std::vector<std::vector<uint32_t>> rootpd_ipc_router_options(uint32_t port_id);
/* Messages queued for a port, and the open ports. */
uint32_t rootpd_ipc_router_queued(uint32_t port_id);
std::vector<uint32_t> rootpd_ipc_router_ports(void);
/* Per-port receive queue bound (default 64). */
void rootpd_ipc_router_set_queue_bound(uint32_t bound);
/* While off, messages longer than a port's limit are queued anyway, so the
 * reader's own check can be seen. */
void rootpd_ipc_router_enforce_limit(bool on);
ipcr_stats rootpd_ipc_router_stats(void);
/* Hands bytes to the router as a CH_SVC frame from the host link. */
void rootpd_ipc_router_host_frame(const uint8_t *p, size_t n);
/* Entries of the host tables: servers, busy and gone addresses. */
size_t rootpd_ipc_router_host_entries(void);
/* While held, queued events and messages do not wake the reader (the wait
 * handle stays low); releasing raises it once for everything pending, so a
 * test can put events and messages before one wake-up. */
void rootpd_ipc_router_hold_wakeups(bool hold);
/* The next mode-1 read returns rc (without taking the message). */
void rootpd_ipc_router_fail_next_take(int rc);
/* Read invocations (method 263) of a mode so far. */
uint32_t rootpd_ipc_router_reads(uint32_t mode);
