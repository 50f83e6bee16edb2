/*
 * The transmit credit tree (see the header).
 *
 * A request first spends the node's pre-grant.  Without one, a node below
 * its reserve is granted up to its reserve without asking its parents;
 * above it, the walk up the parents finds the first ancestor still below
 * its own reserve, whose spare reserve (or, at the root, its limit lowered
 * by the caps of higher levels than the node's priority) bounds the grant.
 * The root then caps every grant by its own limit.  A grant books
 * min(batch, grant) frames on the node and each ancestor and keeps all but
 * one of them as the node's pre-grant.
 *
 * A tree without a root yet (only parented nodes made so far, or none) has
 * nothing to cap with: the grant stands as the node and its ancestors
 * allow it.
 */
#include "wal/wal_tx_credit.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"

void *wal_arena3_alloc(uint32_t size, uint32_t align) { return cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, size, align); }

namespace {

bool dbg_on(void) { return (wal_dbg_word & WAL_CREDIT_DBG_BIT) != 0; }

void stat_add(wal_credit_ctx *ctx, uint32_t which, uint32_t node, uint32_t n)
{
    if (dbg_on() && ctx->stats[which] != nullptr)
        ctx->stats[which][node] += n;
}

wal_credit_node *node_at(wal_credit_ctx *ctx, uint32_t index)
{
    if (ctx == nullptr || ctx->nodes == nullptr || index == WAL_CREDIT_NONE || index >= WAL_CREDIT_NODES)
        return nullptr;
    wal_credit_node *n = &ctx->nodes[index];
    return n->in_use ? n : nullptr;
}

/* The root's cap for a node of priority prio: its limit, lowered to every
 * cap entry of a higher level. */
uint32_t root_cap(const wal_credit_ctx *ctx, const wal_credit_node *root, uint32_t prio)
{
    uint32_t cap = root->limit;
    for (uint32_t i = 0; i < ctx->num_caps && i < WAL_CREDIT_CAPS; i++)
        if (ctx->caps[i].level > prio && ctx->caps[i].cap < cap)
            cap = ctx->caps[i].cap;
    return cap;
}

/* The grant of a node at or above its reserve and below its limit: 0 when
 * an ancestor denies it or the walk finds no ancestor below its reserve. */
uint32_t grant_from_parents(wal_credit_ctx *ctx, const wal_credit_node *n)
{
    const wal_credit_node *cur = n;
    /* A well-formed tree has fewer levels than nodes; a longer walk means a
     * loop, which grants nothing. */
    for (uint32_t depth = 0; depth < WAL_CREDIT_NODES; depth++) {
        const wal_credit_node *p = node_at(ctx, cur->parent);
        if (p == nullptr)
            return 0;
        if (p->used < p->reserve) {
            uint32_t cap = p->reserve;
            if (node_at(ctx, p->parent) == nullptr) {
                cap = root_cap(ctx, p, n->priority);
                if (cap <= p->used)
                    return 0;
            }
            const uint32_t own = (uint32_t)n->limit - n->used;
            const uint32_t up = cap - p->used;
            return own < up ? own : up;
        }
        if (p->used >= p->limit)
            return 0;
        cur = p;
    }
    return 0;
}

uint16_t add_sat(uint16_t a, uint32_t b)
{
    const uint32_t s = (uint32_t)a + b;
    return s > 0xFFFFu ? (uint16_t)0xFFFFu : (uint16_t)s;
}

}  // namespace

void wal_credit_tree_init(wal_credit_ctx *ctx)
{
    memset(ctx, 0, sizeof(*ctx));
    ctx->nodes = (wal_credit_node *)wal_arena3_alloc(WAL_CREDIT_NODES * sizeof(wal_credit_node), 0);
    memset(ctx->nodes, 0, WAL_CREDIT_NODES * sizeof(wal_credit_node));
    for (uint32_t i = 0; i < WAL_CREDIT_STATS; i++) {
        ctx->stats[i] = (uint32_t *)wal_arena3_alloc(WAL_CREDIT_NODES * sizeof(uint32_t), 0);
        memset(ctx->stats[i], 0, WAL_CREDIT_NODES * sizeof(uint32_t));
    }
    for (uint32_t i = 1; i < WAL_CREDIT_NODES; i++) {
        ctx->nodes[i].index = (uint8_t)i;
        ctx->nodes[i].parent = (uint8_t)(i + 1 < WAL_CREDIT_NODES ? i + 1 : WAL_CREDIT_NONE);
    }
    ctx->free_head = 1;
    ctx->root = WAL_CREDIT_NONE;
    ctx->batch = WAL_CREDIT_BATCH_DEFAULT;
}

uint32_t wal_credit_node_alloc(wal_credit_ctx *ctx, uint16_t reserve, uint16_t limit, uint8_t priority, uint8_t parent,
                               uint8_t *index)
{
    if (index != nullptr)
        *index = WAL_CREDIT_NONE;
    if (ctx == nullptr || ctx->nodes == nullptr)
        return WAL_CREDIT_EINVAL;
    if (parent != WAL_CREDIT_NONE && node_at(ctx, parent) == nullptr)
        return WAL_CREDIT_EINVAL;
    const uint32_t i = ctx->free_head;
    if (i == WAL_CREDIT_NONE || i >= WAL_CREDIT_NODES)
        return WAL_CREDIT_ENOMEM;
    wal_credit_node *n = &ctx->nodes[i];
    ctx->free_head = n->parent;
    memset(n, 0, sizeof(*n));
    n->reserve = reserve;
    n->limit = limit;
    n->priority = priority;
    n->parent = parent;
    n->in_use = 1;
    n->index = (uint8_t)i;
    if (parent == WAL_CREDIT_NONE && ctx->root == WAL_CREDIT_NONE) {
        ctx->root = (uint8_t)i;
        ctx->num_caps = 0;
    }
    if (index != nullptr)
        *index = (uint8_t)i;
    return WAL_CREDIT_OK;
}

void wal_credit_cap_add(wal_credit_ctx *ctx, uint16_t cap)
{
    if (ctx == nullptr)
        return;
    for (uint32_t i = 0; i < ctx->num_caps && i < WAL_CREDIT_CAPS; i++) {
        if (ctx->caps[i].level == 1) {
            ctx->caps[i].cap = cap;
            return;
        }
    }
    if (ctx->num_caps >= WAL_CREDIT_CAPS)
        return;
    ctx->caps[ctx->num_caps].level = 1;
    ctx->caps[ctx->num_caps].cap = cap;
    ctx->num_caps++;
}

uint32_t wal_credit_request(wal_credit_ctx *ctx, uint32_t node)
{
    wal_credit_node *n = node_at(ctx, node);
    if (n == nullptr)
        return 0;
    stat_add(ctx, WAL_CREDIT_ST_CALLS, node, 1);
    if (n->pregrant != 0) {
        n->pregrant--;
        return 1;
    }
    const bool in_reserve = n->used < n->reserve;
    uint32_t grant = 0;
    if (in_reserve)
        grant = (uint32_t)n->reserve - n->used;
    else if (n->used < n->limit)
        grant = grant_from_parents(ctx, n);

    if (grant != 0) {
        if (const wal_credit_node *root = node_at(ctx, ctx->root)) {
            if ((uint32_t)root->used + grant >= root->limit)
                grant = (root->limit > root->used ? root->limit : root->used) - (uint32_t)root->used;
        }
    }
    if (grant == 0) {
        stat_add(ctx, WAL_CREDIT_ST_DENIED, node, 1);
        return 0;
    }

    uint32_t pre = 0;
    if (ctx->batch > 1)
        pre = (uint32_t)ctx->batch - 1 < grant - 1 ? (uint32_t)ctx->batch - 1 : grant - 1;
    if (pre > 0xFFu)
        pre = 0xFFu;
    n->pregrant = (uint8_t)pre;
    const uint32_t book = pre + 1;
    wal_credit_node *cur = n;
    for (uint32_t depth = 0; cur != nullptr && depth < WAL_CREDIT_NODES; depth++) {
        cur->used = add_sat(cur->used, book);
        cur = node_at(ctx, cur->parent);
    }

    if (dbg_on()) {
        stat_add(ctx, WAL_CREDIT_ST_BOOKED, node, book);
        if (ctx->stats[WAL_CREDIT_ST_MAX][node] < n->used)
            ctx->stats[WAL_CREDIT_ST_MAX][node] = n->used;
        stat_add(ctx, in_reserve ? WAL_CREDIT_ST_IN_RESERVE : WAL_CREDIT_ST_OVER_RESERVE, node, 1);
    }
    return 1;
}

/* ---- the congestion control's context --------------------------------------------------- */

wal_soc *g_wal_credit_soc;
const uint32_t *g_wal_credit_num_pdevs;

namespace {

wal_credit_cc_ctx *g_cc;

/* Pdev events 0x80000006 need nothing of the congestion control. */
void credit_pdev_evt(void *pdev, void *evt, void *arg) { (void)pdev, (void)evt, (void)arg; }

}  // namespace

wal_credit_cc_ctx *wal_credit_ctx_init(wal_soc *soc)
{
    g_cc = (wal_credit_cc_ctx *)wal_arena3_alloc(sizeof(wal_credit_cc_ctx), 0);
    memset(g_cc, 0, sizeof(*g_cc));
    wal_credit_tree_init(&g_cc->tree);
    g_cc->soc = soc;
    g_wal_credit_soc = soc;
    g_wal_credit_num_pdevs = soc != nullptr ? &soc->num_pdevs : nullptr;
    if (soc != nullptr) {
        for (uint32_t i = 0; i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++)
            if (wal_pdev *pdev = wal_soc_get_pdev(i))
                (void)wal_pdev_register_event_handler(pdev, credit_pdev_evt, g_cc, WAL_CREDIT_PDEV_EVENTS);
    }
    if (g_cc->aux == nullptr) {
        g_cc->aux = wal_arena3_alloc(64, 0);
        memset(g_cc->aux, 0, 64);
    }
    return g_cc;
}

wal_credit_cc_ctx *wal_credit_ctx_get(void) { return g_cc; }
