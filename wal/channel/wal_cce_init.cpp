/*
 * CCE receive classification rules: the pdev attach installs the default
 * rules on "WLAN BE".  It only allocates the pdev's rule context;
 * no default rules are installed.
 *
 * The routing rules the host asks for (through the receive control) are
 * kept in the context, one slot per rule id; the MAC's rule registers are
 * not programmed from them.  Callers: "WLAN BE".
 */
#include "wal/wal_cce_init.h"
#include "wal/wal_cce_init_testing.h"

#include <cstring>

#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

struct wal_cce_ctx {
    wal_cce_route_slot route[WAL_CCE_ROUTE_RULES];
};

void wal_cce_init(wal_pdev *pdev)
{
    if (pdev->cce_ctx == nullptr) {
        pdev->cce_ctx = wal_alloc_soc_mem(sizeof(wal_cce_ctx));
        if (pdev->cce_ctx != nullptr)
            memset(pdev->cce_ctx, 0, sizeof(wal_cce_ctx));
    }
}

static wal_cce_ctx *ctx_of(wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<wal_cce_ctx *>(pdev->cce_ctx) : nullptr;
}

uint32_t wal_cce_rule_add(wal_pdev *pdev, const wal_cce_rule *rule)
{
    wal_cce_ctx *c = ctx_of(pdev);
    if (c == nullptr || rule == nullptr || rule->rule_id >= WAL_CCE_ROUTE_RULES ||
        rule->n_match > WAL_CCE_RULE_MAX_MATCH)
        return 1;
    wal_cce_route_slot *s = &c->route[rule->rule_id];
    memset(s, 0, sizeof(*s));
    s->meta = rule->meta;
    s->action = rule->action;
    s->n_match = rule->n_match;
    if (rule->n_match != 0)
        memcpy(s->match, rule->match, rule->n_match * sizeof(wal_cce_match));
    s->valid = 1;
    return 0;
}

uint32_t wal_cce_rule_del(wal_pdev *pdev, uint32_t rule_id)
{
    wal_cce_ctx *c = ctx_of(pdev);
    if (c == nullptr || rule_id >= WAL_CCE_ROUTE_RULES || c->route[rule_id].valid == 0)
        return 1;
    memset(&c->route[rule_id], 0, sizeof(c->route[rule_id]));
    return 0;
}

const wal_cce_route_slot *wal_cce_rule_get(wal_pdev *pdev, uint32_t rule_id)
{
    wal_cce_ctx *c = ctx_of(pdev);
    if (c == nullptr || rule_id >= WAL_CCE_ROUTE_RULES)
        return nullptr;
    return &c->route[rule_id];
}

/* No super rule is installed before the classification code exists, so
 * nothing is owned: the call records only who asked. */
static wal_cce_del_owner_rec wal_cce_del_owner_calls;

void wal_cce_super_rules_del_owner(wal_vdev *owner)
{
    wal_cce_del_owner_calls.count++;
    wal_cce_del_owner_calls.last = owner;
}

const wal_cce_del_owner_rec *wal_cce_del_owner_rec_get(void)
{
    return &wal_cce_del_owner_calls;
}

void wal_cce_del_owner_rec_reset(void)
{
    wal_cce_del_owner_calls = wal_cce_del_owner_rec{};
}
