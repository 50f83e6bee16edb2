/*
 * The transmit credit tree: the hierarchical admission counter with which
 * the transmit data engine's congestion control decides whether one more
 * frame may enter a flow.  Each node has a guaranteed reserve and a limit
 * and may have a parent; the first node made without a parent is the root,
 * which caps what the whole tree books.  A grant books a batch of frames on
 * the node and every ancestor at once and serves the following requests of
 * the node from that pre-grant.
 *
 * Driven by the congestion control on "WLAN_TX_DE": the context init runs
 * once at the WLAN module init; nodes are made and requests answered on
 * that one thread, so the tree takes no lock.  The release of booked
 * frames (lowering used along the path as frames leave) is the congestion
 * control's, not this module's.  A request or a parent naming any index
 * (0, a free node or one past the pool) is refused; it never reads past
 * the pool.
 */
#pragma once

#include <cstdint>

struct wal_soc;

#define WAL_CREDIT_NODES 20u
#define WAL_CREDIT_NONE 0u /* node index 0: none, never handed out */
#define WAL_CREDIT_CAPS 4u
#define WAL_CREDIT_BATCH_DEFAULT 10u
#define WAL_CREDIT_STATS 6u
/* The congestion-control debug flag: bit 3 of wal_dbg_word. */
#define WAL_CREDIT_DBG_BIT (1u << 3)

/* Statistics arrays (one word per node), kept only with the debug flag. */
#define WAL_CREDIT_ST_CALLS 0u
#define WAL_CREDIT_ST_BOOKED 1u     /* frames booked on the node in all */
#define WAL_CREDIT_ST_MAX 2u        /* highest used seen */
#define WAL_CREDIT_ST_IN_RESERVE 3u /* grants while below the reserve */
#define WAL_CREDIT_ST_OVER_RESERVE 4u
#define WAL_CREDIT_ST_DENIED 5u

struct wal_credit_node {
    uint16_t used;
    uint16_t limit;
    uint16_t reserve;
    uint8_t priority;
    uint8_t parent;   /* index, WAL_CREDIT_NONE; the free list's link while free */
    uint8_t pregrant; /* frames already booked and not yet handed out */
    uint8_t in_use;
    uint8_t flags;
    uint8_t index; /* its own index */
    uint32_t word;
};
static_assert(sizeof(wal_credit_node) == 16, "a node is 16 bytes");

struct wal_credit_cap {
    uint8_t level;
    uint8_t pad;
    uint16_t cap;
};

struct wal_credit_ctx {
    wal_credit_node *nodes; /* WAL_CREDIT_NODES, arena 3 */
    uint8_t free_head;      /* first free index, WAL_CREDIT_NONE when none */
    uint8_t root;           /* WAL_CREDIT_NONE until the first parentless node */
    uint8_t num_caps;
    uint8_t pad;
    wal_credit_cap caps[WAL_CREDIT_CAPS];
    uint16_t batch;
    uint16_t pad2;
    uint32_t *stats[WAL_CREDIT_STATS]; /* WAL_CREDIT_NODES words each, arena 3 */
};

/* Statuses of the node allocation. */
#define WAL_CREDIT_OK 0u
#define WAL_CREDIT_ENOMEM 2u
#define WAL_CREDIT_EINVAL 3u

/* Arena 3 allocation (never null: the arena stops the image). */
void *wal_arena3_alloc(uint32_t size, uint32_t align);

/* Takes the pool and the statistics arrays from arena 3, links every node
 * but 0 into the free list, batch size 10, no root, no caps. */
void wal_credit_tree_init(wal_credit_ctx *ctx);
/* Takes the first free node and sets it up; *index gets it (0 and
 * WAL_CREDIT_ENOMEM when none is free; 0 and WAL_CREDIT_EINVAL when the
 * parent is not a node in use).  A parentless node becomes the root when
 * there is none yet, and then clears the caps. */
uint32_t wal_credit_node_alloc(wal_credit_ctx *ctx, uint16_t reserve, uint16_t limit, uint8_t priority, uint8_t parent,
                               uint8_t *index);
/* Overwrites the cap of the first level-1 entry in use, or appends a
 * level-1 entry when there is none and fewer than four are in use. */
void wal_credit_cap_add(wal_credit_ctx *ctx, uint16_t cap);
/* 1 when one more frame of node may enter, 0 when not (also for an index
 * that names no node in use). */
uint32_t wal_credit_request(wal_credit_ctx *ctx, uint32_t node);

/* The congestion control's context: its credit tree, its (empty) queue of
 * waiting flows and a further record. */
struct wal_credit_cc_ctx {
    wal_credit_ctx tree;
    void *queue_head;
    void *queue_tail;
    void *aux; /* 64 bytes, arena 3 */
    wal_soc *soc;
};
/* Creates the context (arena 3) with a fresh tree, publishes the soc and
 * its pdev count, and registers an empty handler of pdev events 0x80000006
 * on every pdev of the soc.  The WLAN module init runs it once per soc.
 * Returns the context. */
wal_credit_cc_ctx *wal_credit_ctx_init(wal_soc *soc);
/* The context, null before the init. */
wal_credit_cc_ctx *wal_credit_ctx_get(void);
/* The soc and its pdev count the context publishes (null and 0 before). */
extern wal_soc *g_wal_credit_soc;
extern const uint32_t *g_wal_credit_num_pdevs;
#define WAL_CREDIT_PDEV_EVENTS 0x80000006u
