/*
 * CCE receive classification rules of a pdev.
 *
 * Super rules: a caller's list of packet-match specifications compiles
 * into hardware rules (64 per MAC, shared between super rules with the
 * same match) and one super rule (32 per MAC).  The context keeps which
 * rules and super rules are in use, which super rules use each rule (the
 * usage word) and the compiled rules; what reaches the MAC goes through
 * the WHAL's CCE calls: rule words and valid bits, the super rule's words,
 * then its group valid bit, whose write commits the change.  A change
 * from the transmit path, the WLAN layer or a vdev teardown quiesces every
 * pdev's transmit and receive around it; the pdev attach adds the default
 * rule without.
 *
 * The routing rules the receive control installs are kept in the context
 * too, one slot per rule id (wal_cce_rule_add).  Callers: "WLAN BE" (the
 * attach), the threads that own the pdevs for the changes.
 */
#include "wal/wal_cce_init.h"
#include "wal/wal_cce_init_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_suspend.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_cce.h"

namespace {

#define WAL_CCE_LOG_MODULE 4u
#define WAL_CCE_LOG_INFO 2u
/* Requester module of the quiesce, and the repair reset of a MAC that
 * would not stop (flags: receive left running or not). */
constexpr uint32_t CCE_QUIESCE_MODULE = 24u;
constexpr uint32_t CCE_REPAIR_REASON = 79u;
constexpr uint32_t CCE_REPAIR_FLAGS = 2u;
constexpr uint32_t CCE_REPAIR_FLAGS_OTHER = 10u;
constexpr uint32_t CCE_REPAIR_CAUSE = 2u;
constexpr uint32_t CCE_REPAIR_CAUSE_PHY = 0x800002u;
constexpr uint32_t CCE_MACS = 2u;
/* Action byte of a super rule that has no rules. */
constexpr uint32_t CCE_DEST_NO_RULES = 128u;

/* The default super rule. */
constexpr uint8_t CCE_DEFAULT_KIND = 3u;
constexpr uint8_t CCE_DEFAULT_MATCH = 0xAAu;
constexpr uint32_t CCE_DEFAULT_TAG = 0xDEAD0006u;
constexpr uint32_t CCE_DEFAULT_OPTION = 262u;
constexpr uint8_t CCE_DEFAULT_DEST = 255u;
constexpr uint8_t CCE_DEFAULT_RING = 2u;
constexpr uint16_t CCE_DEFAULT_REQ_ID = 0u;

constexpr uint8_t KIND_MIN = 1u, KIND_MAX = 13u, SUB_KIND_MIN = 1u, SUB_KIND_MAX = 4u;
constexpr uint8_t LEVEL_EXTENDED = 4u;

}  // namespace

struct wal_cce_ctx {
    uint32_t super_bitmap;
    uint64_t rule_bitmap;
    wal_cce_super_rule *super; /* WAL_CCE_SUPER_RULES */
    uint32_t *usage;           /* WAL_CCE_HW_RULES */
    wal_cce_hw_rule *rules;    /* WAL_CCE_HW_RULES */
    uint64_t scratch;
    uint8_t state[3]; /* {MAC id, 1, 1} once the engine is started */
    uint8_t mac_id;
    wal_pdev *pdev;
    wal_cce_route_slot route[WAL_CCE_ROUTE_RULES];
};

namespace {

wal_cce_ctx *g_ctx[CCE_MACS];
bool g_present;

wal_cce_ctx *ctx_of(wal_pdev *pdev) { return pdev != nullptr ? static_cast<wal_cce_ctx *>(pdev->cce_ctx) : nullptr; }

/* The engine is one block in the common MAC whose rule and super-rule
 * memory MAC 0's context owns; another MAC's context is kept in software
 * only, so that its rules never overwrite MAC 0's at the same index. */
bool programs_engine(const wal_cce_ctx *c) { return c->mac_id == 0; }

uint32_t lowest_clear32(uint32_t bits) { return bits == 0xFFFFFFFFu ? 32u : (uint32_t)__builtin_ctz(~bits); }
uint32_t lowest_clear64(uint64_t bits) { return bits == ~0ull ? 64u : (uint32_t)__builtin_ctzll(~bits); }

/* One compiled hardware rule. */
struct compiled {
    uint32_t value, attrs;
};

/* The rule words of a match: the data in the low bits, the mask above it
 * (by 24 for fields 7 and 31, field 25 at offset code 3 and the second
 * rule of a long match, else by 16);
 * the attributes carry the offset code, the option bit, the width bit
 * (mask at 24) and the field code. */
compiled encode(uint32_t field, uint32_t offset, uint32_t data, uint32_t mask, uint32_t option,
                bool wide_always = false)
{
    const bool wide = wide_always || field == 7u || field == 31u || (field == 25u && offset == 3u);
    const uint32_t shift = wide ? 24u : 16u;
    const uint32_t data_mask = (1u << shift) - 1u;
    compiled c;
    c.value = (data & data_mask) | (mask << shift);
    c.attrs = (offset & 3u) | (option & 1u) << 2 | (wide ? 1u : 0u) << 3 | field << 11;
    return c;
}

uint32_t match_data(const wal_cce_spec &s, uint32_t value)
{
    if (value != 0)
        return value;
    return (uint32_t)s.match[0] | (uint32_t)s.match[1] << 8 | (uint32_t)s.match[2] << 16;
}

/* The field code, offset code, value and mask of a specification; false
 * for a kind, sub-kind or level the engine has no field for. */
bool spec_fields(const wal_cce_spec &s, uint32_t *field, uint32_t *offset, uint32_t *value, uint32_t *mask)
{
    if (s.kind < KIND_MIN || s.kind > KIND_MAX || s.sub_kind < SUB_KIND_MIN || s.sub_kind > SUB_KIND_MAX)
        return false;
    const bool sub13 = s.sub_kind == 1 || s.sub_kind == 3;
    const bool low_sub2 = s.sub_kind == 2 && s.level <= 2;
    *value = 0;
    *mask = 0;
    switch (s.kind) {
    case 1: *field = 7, *offset = 3, *mask = 7; return true;
    case 2:
    case 9: *field = 11, *offset = 0, *value = s.value; return true;
    case 3: *field = 6, *offset = 2, *mask = 0xFFFF; return true;
    case 4:
    case 5: {
        const uint32_t level = s.level > LEVEL_EXTENDED ? LEVEL_EXTENDED : s.level;
        switch (level) {
        case 1: *field = s.value == 6 ? 21u : 9u, *offset = 2, *value = s.value; return true;
        case 2: *field = 13, *offset = 2, *mask = sub13 ? 0xFFFFu : 0u; return true;
        case 3: *field = 21, *offset = 3, *mask = sub13 ? 7u : 0u; return true;
        case 4: *field = s.kind == 4 ? 12u : 13u, *offset = 0; return true;
        default: return false;
        }
    }
    case 6:
    case 7:
        *field = s.kind == 6 ? 16u : 15u, *offset = 2, *value = low_sub2 ? 0u : s.value;
        *mask = sub13 ? 0xFFFFu : 0u;
        return true;
    case 8:
        *field = 14, *offset = low_sub2 ? 2u : 3u, *value = low_sub2 ? 0u : 20u;
        *mask = sub13 ? 0xFFFFu : 0u;
        return true;
    case 10: *field = 14, *offset = 2, *mask = 0xFFFF; return true;
    case 11: *field = 31, *offset = 2; return true;
    case 12: {
        static constexpr uint32_t offsets[3] = {2, 1, 3};
        static constexpr uint32_t masks[3] = {0xC3, 0xFFFF, 7};
        if (s.level < 1 || s.level > 3)
            return false;
        *field = 25, *offset = offsets[s.level - 1], *value = s.value, *mask = masks[s.level - 1];
        return true;
    }
    case 13: *field = 10, *offset = 2, *mask = 0xFFFF; return true;
    default: return false;
    }
}

/* Shares an identical rule or takes a free one for super rule `sr`; false
 * when the table is full. */
bool rule_take(wal_cce_ctx *c, uint32_t sr, const compiled &r)
{
    uint32_t n = WAL_CCE_HW_RULES;
    for (uint32_t i = 0; i < WAL_CCE_HW_RULES; i++)
        if ((c->rule_bitmap >> i & 1u) != 0 && c->rules[i].value == r.value && c->rules[i].attrs == r.attrs) {
            n = i;
            break;
        }
    if (n == WAL_CCE_HW_RULES) {
        n = _wpm_cce_get_rule_free_slot();
        if (c->mac_id != 0)
            n = lowest_clear64(c->rule_bitmap);
        if (n >= WAL_CCE_HW_RULES)
            return false;
        c->rules[n] = wal_cce_hw_rule{r.value, r.attrs, (uint16_t)n, 0};
        c->rule_bitmap |= 1ull << n;
        c->usage[n] = 0;
    }
    c->usage[n] |= 1u << sr;
    c->scratch |= 1ull << n;
    return true;
}

/* Drops super rule sr from every rule of mask; a rule left without users
 * leaves the table and, when `program`, the engine. */
void rules_release(wal_cce_ctx *c, uint32_t sr, uint64_t mask, bool program)
{
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++) {
        if ((mask >> n & 1u) == 0)
            continue;
        c->usage[n] &= ~(1u << sr);
        if (c->usage[n] != 0)
            continue;
        c->rules[n] = wal_cce_hw_rule{};
        c->rule_bitmap &= ~(1ull << n);
        if (program && programs_engine(c)) {
            whal_cce_set_rule_config(c->pdev->whal, 0, 0, n);
            whal_program_rule_valid(c->pdev->whal, n, 0);
        }
    }
}

bool compile(wal_cce_ctx *c, uint32_t sr, const wal_cce_request *req, uint32_t option)
{
    for (uint32_t i = 0; i < req->n_specs; i++) {
        const wal_cce_spec &s = req->specs[i];
        uint32_t field, offset, value, mask;
        if (!spec_fields(s, &field, &offset, &value, &mask))
            return false;
        if (!rule_take(c, sr, encode(field, offset, match_data(s, value), mask, option)))
            return false;
        if (s.level > LEVEL_EXTENDED) {
            const uint32_t next = (uint32_t)s.match[2] | (uint32_t)s.match[3] << 8 | (uint32_t)s.match[4] << 16;
            if (!rule_take(c, sr, encode(field, 3, next, 3, option, true)))
                return false;
        }
    }
    return true;
}

void super_words(const wal_cce_super_rule &r, uint32_t *w)
{
    const uint32_t dest = r.n_rules != 0 ? r.dest : CCE_DEST_NO_RULES;
    w[0] = (uint32_t)r.rule_mask;
    w[1] = (uint32_t)(r.rule_mask >> 32);
    w[2] = (uint32_t)r.option | (uint32_t)(r.flags & 2u);
    w[3] = (uint32_t)(r.ring & 3u) | (r.tag & 0x1Fu) << 2 | (uint32_t)r.req_bits << 8 | dest << 16;
    w[4] = r.tag;
    w[5] = (uint32_t)r.req_id | (uint32_t)r.owner << 16;
    w[6] = r.n_rules;
}

void program(wal_cce_ctx *c, const wal_cce_super_rule &r)
{
    if (!programs_engine(c))
        return;
    whal_dev *dev = c->pdev->whal;
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++) {
        if ((r.rule_mask >> n & 1u) == 0)
            continue;
        whal_cce_set_rule_config(dev, c->rules[n].value, c->rules[n].attrs, n);
        whal_program_rule_valid(dev, n, 1);
    }
    uint32_t w[CCE_SUPER_RULE_WORDS];
    super_words(r, w);
    whal_cce_set_super_rule(dev, r.index, w);
    whal_cce_program_group_valid(dev, r.index, 1);
}

/* Removes super rule index (in use) from the context and the engine. */
void remove_at(wal_cce_ctx *c, uint32_t index)
{
    const uint64_t mask = c->super[index].rule_mask;
    rules_release(c, index, mask, true);
    c->super[index] = wal_cce_super_rule{};
    c->super_bitmap &= ~(1u << index);
    if (!programs_engine(c))
        return;
    const uint32_t zero[CCE_SUPER_RULE_WORDS] = {};
    whal_cce_set_super_rule(c->pdev->whal, index, zero);
    whal_cce_program_group_valid(c->pdev->whal, index, 0);
}

int32_t find(wal_cce_ctx *c, uint32_t owner, uint32_t req_id)
{
    /* Every slot the free-slot search hands out, 31 included. */
    for (uint32_t i = 0; i < WAL_CCE_SUPER_RULES; i++)
        if ((c->super_bitmap >> i & 1u) != 0 && c->super[i].req_id == req_id && c->super[i].owner == owner)
            return (int32_t)i;
    return -1;
}

bool request_ok(const wal_cce_request *req)
{
    return req != nullptr && req->n_specs <= WAL_CCE_SPECS_MAX && (req->n_specs == 0 || req->specs != nullptr);
}

int32_t add(wal_pdev *pdev, uint32_t owner, const wal_cce_request *req, uint32_t no_quiesce)
{
    wal_cce_ctx *c = ctx_of(pdev);
    if (c == nullptr || c->super == nullptr || !request_ok(req))
        return -1;
    wal_cce_mac_quiesce(pdev, no_quiesce);
    const int32_t old = find(c, owner, req->req_id);
    if (old >= 0)
        remove_at(c, (uint32_t)old);
    int32_t result = -1;
    uint32_t slot = _wpm_cce_get_super_rule_free_slot();
    if (c->mac_id != 0)
        slot = lowest_clear32(c->super_bitmap);
    if (slot < WAL_CCE_SUPER_RULES) {
        wal_cce_super_rule &r = c->super[slot];
        r = wal_cce_super_rule{};
        r.index = (uint16_t)slot;
        r.owner = (uint16_t)owner;
        r.req_id = req->req_id;
        r.flags = (uint8_t)((req->option >> 2 & 1u) | (req->option & 2u));
        r.option = (uint8_t)(req->option & 1u);
        r.dest = req->dest;
        r.req_bits = (uint8_t)(req->option >> 8);
        r.ring = (uint8_t)(req->ring & 3u);
        r.tag = req->tag;
        c->scratch = 0;
        if (compile(c, slot, req, r.option)) {
            r.rule_mask = c->scratch;
            r.n_rules = (uint16_t)__builtin_popcountll(c->scratch);
            c->super_bitmap |= 1u << slot;
            program(c, r);
            result = (int32_t)slot;
        } else {
            /* Too few rules or a malformed specification: nothing of it
             * stays, and the rules it shared keep their other users. */
            rules_release(c, slot, c->scratch, false);
            r = wal_cce_super_rule{};
        }
        c->scratch = 0;
    }
    whal_cce_clear_pending();
    wal_cce_mac_resume(pdev, no_quiesce);
    return result;
}

uint32_t owner_id(const wal_vdev *v) { return v != nullptr ? v->vdev_id : WAL_CCE_OWNER_BUILTIN; }

}  // namespace

void wal_cce_reset(void)
{
    for (wal_cce_ctx *&c : g_ctx)
        c = nullptr;
    g_present = false;
}

bool wal_cce_present(void) { return g_present; }

void wal_cce_init(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= CCE_MACS)
        return;
    wal_cce_ctx *c = ctx_of(pdev);
    if (c == nullptr) {
        c = static_cast<wal_cce_ctx *>(wal_alloc_soc_mem(sizeof(wal_cce_ctx)));
        if (c == nullptr)
            return;
        memset(c, 0, sizeof(*c));
        c->super =
            static_cast<wal_cce_super_rule *>(wal_alloc_soc_mem(WAL_CCE_SUPER_RULES * sizeof(wal_cce_super_rule)));
        c->usage = static_cast<uint32_t *>(wal_alloc_soc_mem(WAL_CCE_HW_RULES * sizeof(uint32_t)));
        c->rules = static_cast<wal_cce_hw_rule *>(wal_alloc_soc_mem(WAL_CCE_HW_RULES * sizeof(wal_cce_hw_rule)));
        if (c->super == nullptr || c->usage == nullptr || c->rules == nullptr) {
            c->super = nullptr;
            pdev->cce_ctx = c;
            return;
        }
        memset(c->super, 0, WAL_CCE_SUPER_RULES * sizeof(wal_cce_super_rule));
        memset(c->usage, 0, WAL_CCE_HW_RULES * sizeof(uint32_t));
        memset(c->rules, 0, WAL_CCE_HW_RULES * sizeof(wal_cce_hw_rule));
        pdev->cce_ctx = c;
    }
    c->mac_id = (uint8_t)pdev->mac_id;
    c->pdev = pdev;
    g_ctx[pdev->mac_id] = c;
    g_present = true;
    c->state[0] = (uint8_t)pdev->mac_id;
    whal_cce_enable(pdev->mac_id);
    c->state[1] = 1;
    c->state[2] = 1;
    wal_cce_default_rule_add(pdev);
}

uint32_t _wpm_cce_get_super_rule_free_slot(void)
{
    const uint32_t bits = g_ctx[0] != nullptr ? g_ctx[0]->super_bitmap : 0u;
    WLAN_LOG(
        WAL_CCE_LOG_MODULE, WAL_CCE_LOG_INFO, "_wpm_cce_get_super_rule_free_slot: mac:%d, bitmap:%llx\n", 0u, bits, 0u);
    const uint32_t pos = lowest_clear32(bits);
    WLAN_LOG(WAL_CCE_LOG_MODULE, WAL_CCE_LOG_INFO, "_wpm_cce_get_super_rule_free_slot: position:%d\n", pos);
    return pos;
}

uint32_t _wpm_cce_get_rule_free_slot(void)
{
    const uint64_t bits = g_ctx[0] != nullptr ? g_ctx[0]->rule_bitmap : 0u;
    WLAN_LOG(WAL_CCE_LOG_MODULE,
             WAL_CCE_LOG_INFO,
             "_wpm_cce_get_rule_free_slot: mac:%d, bitmap:%llx\n",
             0u,
             (uint32_t)bits,
             (uint32_t)(bits >> 32));
    const uint32_t pos = lowest_clear64(bits);
    WLAN_LOG(WAL_CCE_LOG_MODULE, WAL_CCE_LOG_INFO, "_wpm_cce_get_rule_free_slot: position:%d\n", pos);
    return pos;
}

void wal_cce_mac_quiesce(wal_pdev *, uint32_t skip)
{
    /* Skipped (the attach, before anything is received) nothing stops. */
    if (skip != 0)
        return;
    const uint32_t n = wal_soc_pdev_count();
    if (n != 0) {
        for (uint32_t i = 0; i < n; i++) {
            wal_pdev *p = wal_soc_get_pdev(i);
            if (p == nullptr)
                continue;
            const uint32_t tx = wal_tx_abort(p, CCE_QUIESCE_MODULE);
            const uint32_t rx = wal_rx_suspend(p, CCE_QUIESCE_MODULE, 1);
            if ((rx != WAL_RX_SUSPEND_OK && rx != WAL_RX_SUSPEND_NOT_RUNNING) || tx == 0) {
                const bool phy = rx == WAL_RX_SUSPEND_PHY_OFF_FAIL;
                (void)wal_dev_reset_hw(p->whal,
                                       nullptr,
                                       p->chan_change_flag,
                                       phy ? CCE_REPAIR_FLAGS : CCE_REPAIR_FLAGS_OTHER,
                                       phy ? CCE_REPAIR_CAUSE_PHY : CCE_REPAIR_CAUSE,
                                       CCE_REPAIR_REASON);
            }
        }
    }
    whal_cce_stop_ppdu_recipe();
}

void wal_cce_mac_resume(wal_pdev *, uint32_t skip)
{
    const uint32_t n = wal_soc_pdev_count();
    if (n == 0 || skip != 0)
        return;
    for (uint32_t i = 0; i < n; i++) {
        wal_pdev *p = wal_soc_get_pdev(i);
        if (p == nullptr)
            continue;
        (void)wal_rx_resume(p, CCE_QUIESCE_MODULE, 0);
        (void)wal_tx_abort_resume(p, 0, CCE_QUIESCE_MODULE);
    }
}

int32_t wal_cce_super_rule_add(wal_pdev *pdev, const wal_cce_request *req, uint32_t no_quiesce)
{
    return add(pdev, WAL_CCE_OWNER_BUILTIN, req, no_quiesce);
}

int32_t wal_cce_super_rule_add_owned(wal_vdev *owner, const wal_cce_request *req, uint32_t no_quiesce)
{
    if (owner == nullptr)
        return -1;
    return add(owner->pdev, owner_id(owner), req, no_quiesce);
}

int32_t wal_cce_super_rule_find(wal_vdev *owner, wal_pdev *pdev, uint32_t req_id)
{
    wal_cce_ctx *c = ctx_of(pdev);
    if (c == nullptr || c->super == nullptr)
        return -1;
    return find(c, owner_id(owner), req_id);
}

int32_t wal_cce_super_rule_del(wal_pdev *pdev, uint32_t req_id)
{
    wal_cce_ctx *c = ctx_of(pdev);
    if (c == nullptr || c->super == nullptr)
        return -1;
    const int32_t i = find(c, WAL_CCE_OWNER_BUILTIN, req_id);
    if (i < 0 || c->super[i].n_rules == 0)
        return -1;
    wal_cce_mac_quiesce(pdev, 0);
    remove_at(c, (uint32_t)i);
    whal_cce_clear_pending();
    wal_cce_mac_resume(pdev, 0);
    return 0;
}

void wal_cce_super_rules_del_owner(wal_vdev *owner)
{
    if (owner == nullptr)
        return;
    wal_cce_ctx *c = ctx_of(owner->pdev);
    if (c == nullptr || c->super == nullptr)
        return;
    const uint32_t id = owner_id(owner);
    bool any = false;
    for (uint32_t i = 0; i < WAL_CCE_SUPER_RULES; i++)
        any = any || ((c->super_bitmap >> i & 1u) != 0 && c->super[i].owner == id);
    if (!any)
        return;
    wal_cce_mac_quiesce(owner->pdev, 0);
    for (uint32_t i = 0; i < WAL_CCE_SUPER_RULES; i++)
        if ((c->super_bitmap >> i & 1u) != 0 && c->super[i].owner == id)
            remove_at(c, i);
    whal_cce_clear_pending();
    wal_cce_mac_resume(owner->pdev, 0);
}

int32_t wal_cce_super_rule_migrate(wal_vdev *owner, wal_pdev *old_pdev, wal_pdev *new_pdev, uint32_t index)
{
    wal_cce_ctx *o = ctx_of(old_pdev), *n = ctx_of(new_pdev);
    if (owner == nullptr || o == nullptr || n == nullptr || o == n || o->super == nullptr || n->super == nullptr ||
        index >= WAL_CCE_SUPER_RULES)
        return -1;
    const uint32_t id = owner_id(owner);
    if ((o->super_bitmap >> index & 1u) == 0 || o->super[index].owner != id)
        return -1;
    const wal_cce_super_rule moved = o->super[index];
    /* The rules are taken first, so that a refusal leaves both contexts
     * as they were. */
    const int32_t prior = find(n, id, moved.req_id);
    const uint32_t taken = n->super_bitmap & ~(prior >= 0 ? 1u << prior : 0u);
    const uint32_t slot = (taken >> index & 1u) == 0 ? index : lowest_clear32(taken);
    if (slot >= WAL_CCE_SUPER_RULES)
        return -1;
    if (prior >= 0)
        remove_at(n, (uint32_t)prior);
    n->scratch = 0;
    bool ok = true;
    /* Per old rule: its number in the new context and whether the new
     * context had it already. */
    uint8_t no_of[WAL_CCE_HW_RULES] = {};
    uint8_t existed[WAL_CCE_HW_RULES] = {};
    for (uint32_t r = 0; r < WAL_CCE_HW_RULES && ok; r++) {
        if ((moved.rule_mask >> r & 1u) == 0)
            continue;
        const uint64_t had = n->rule_bitmap;
        ok = rule_take(n, slot, compiled{o->rules[r].value, o->rules[r].attrs});
        for (uint32_t i = 0; ok && i < WAL_CCE_HW_RULES; i++)
            if ((n->rule_bitmap >> i & 1u) != 0 && n->rules[i].value == o->rules[r].value &&
                n->rules[i].attrs == o->rules[r].attrs) {
                no_of[r] = (uint8_t)i;
                existed[r] = (uint8_t)(had >> i & 1u);
                break;
            }
    }
    if (!ok) {
        rules_release(n, slot, n->scratch, false);
        n->scratch = 0;
        return -1;
    }
    WLAN_LOG(WAL_CCE_LOG_MODULE,
             WAL_CCE_LOG_INFO,
             "_wpm_cce_migrate_vdev_filter_to_new_pdev___RAM: old:%d, new:%d, srule_no:%d\n",
             old_pdev->mac_id,
             new_pdev->mac_id,
             index);
    uint64_t so_far = 0;
    for (uint32_t r = 0; r < WAL_CCE_HW_RULES; r++) {
        if ((moved.rule_mask >> r & 1u) == 0)
            continue;
        so_far |= 1ull << no_of[r];
        WLAN_LOG(
            WAL_CCE_LOG_MODULE,
            WAL_CCE_LOG_INFO,
            "_wpm_cce_migrate_vdev_filter_to_new_pdev___RAM: rule_exist:%d, delete_src:%d, rule_no:%d, bitmap:%x\n",
            existed[r],
            o->usage[r] == 1u << index ? 1u : 0u,
            no_of[r],
            (uint32_t)so_far);
    }
    wal_cce_super_rule &r = n->super[slot];
    r = moved;
    r.index = (uint16_t)slot;
    r.rule_mask = n->scratch;
    r.n_rules = (uint16_t)__builtin_popcountll(n->scratch);
    n->super_bitmap |= 1u << slot;
    n->scratch = 0;
    remove_at(o, index);
    program(n, r);
    whal_cce_clear_pending();
    return (int32_t)slot;
}

void wal_cce_default_rule_add(wal_pdev *pdev)
{
    wal_cce_spec spec{};
    spec.kind = CCE_DEFAULT_KIND;
    spec.sub_kind = 1;
    spec.level = 1;
    memset(spec.match, CCE_DEFAULT_MATCH, sizeof(spec.match));
    wal_cce_request req{};
    req.req_id = CCE_DEFAULT_REQ_ID;
    req.option = CCE_DEFAULT_OPTION;
    req.dest = CCE_DEFAULT_DEST;
    req.ring = CCE_DEFAULT_RING;
    req.tag = CCE_DEFAULT_TAG;
    req.n_specs = 1;
    req.specs = &spec;
    if (wal_cce_super_rule_add(pdev, &req, 1) < 0)
        return;
    whal_cce_engine_start();
}

const wal_cce_super_rule *wal_cce_super_rule_get(wal_pdev *pdev, uint32_t index)
{
    wal_cce_ctx *c = ctx_of(pdev);
    if (c == nullptr || c->super == nullptr || index >= WAL_CCE_SUPER_RULES || (c->super_bitmap >> index & 1u) == 0)
        return nullptr;
    return &c->super[index];
}

uint32_t wal_cce_super_rule_bitmap(wal_pdev *pdev)
{
    wal_cce_ctx *c = ctx_of(pdev);
    return c != nullptr ? c->super_bitmap : 0u;
}

uint64_t wal_cce_rule_bitmap(wal_pdev *pdev)
{
    wal_cce_ctx *c = ctx_of(pdev);
    return c != nullptr ? c->rule_bitmap : 0u;
}

uint32_t wal_cce_rule_usage(wal_pdev *pdev, uint32_t rule)
{
    wal_cce_ctx *c = ctx_of(pdev);
    return c != nullptr && c->usage != nullptr && rule < WAL_CCE_HW_RULES ? c->usage[rule] : 0u;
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
