/*
 * Two-state sampler and the host-visible snapshot ring.
 *
 * platform_init sets the sampler up once on the platform thread (pool and
 * snapshot buffer); the WAL start creates and registers its eight records;
 * the WMI-init processing readies the two periodic timers, which then run
 * the step (every 2 s) and the snapshot (every 5 s) on the thread that
 * armed them.  Nothing here is locked: registration happens at start-up
 * and the timers run on one thread.
 *
 * The snapshot buffer is read by the host directly: a 16-byte header
 * {1, slot size 408, 4 slots, next slot}, then four slots that each hold
 * the snapshot time (ms), the number of table bytes copied and, from byte
 * 24, the table.  A slot has room for 24 table entries, so the table is
 * capped there: a 25th registration would write past the slot.
 */
#include "platform/debug/plat_sampler.h"
#include "platform/debug/plat_sampler_testing.h"

#include <cstdint>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"

#define PLAT_SAMPLER_POOL_FLAGS 8u       /* elements in arena 1 */
#define PLAT_SAMPLER_POOL_ARENA_FLAGS 256u
#define PLAT_SAMPLER_BUF_ARENA 1u
#define PLAT_SAMPLER_CTX_ARENA 3u
#define PLAT_SAMPLER_LOG_MODULE 45u

namespace {

plat_sampler_state g_st;
cmnos_timer g_step_timer;
cmnos_timer g_snap_timer;

void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Pool index of a record, or PLAT_SAMPLER_POOL_ELEMS when it is not one. */
uint32_t pool_index(const plat_sampler_rec *rec)
{
    if (g_st.pool == nullptr || rec == nullptr)
        return PLAT_SAMPLER_POOL_ELEMS;
    uintptr_t base = (uintptr_t)g_st.pool->storage;
    uintptr_t at = (uintptr_t)rec;
    if (at < base || (at - base) % g_st.pool->elem_size != 0)
        return PLAT_SAMPLER_POOL_ELEMS;
    uintptr_t i = (at - base) / g_st.pool->elem_size;
    return i < g_st.pool->elem_count ? (uint32_t)i : PLAT_SAMPLER_POOL_ELEMS;
}

plat_sampler_rec *pool_elem(uint32_t i)
{
    return (plat_sampler_rec *)((uint8_t *)g_st.pool->storage + i * g_st.pool->elem_size);
}

void arm_timers(void)
{
    if (!(g_st.flags & PLAT_SAMPLER_F_TIMERS))
        return;
    if (!(g_st.flags & PLAT_SAMPLER_F_STEP_ARMED)) {
        plat_timer_arm(&g_step_timer, PLAT_SAMPLER_STEP_MS * 1000u, 1);
        g_st.flags |= PLAT_SAMPLER_F_STEP_ARMED;
    }
    if (!(g_st.flags & PLAT_SAMPLER_F_SNAP_ARMED)) {
        plat_timer_arm(&g_snap_timer, PLAT_SAMPLER_SNAP_MS * 1000u, 1);
        g_st.flags |= PLAT_SAMPLER_F_SNAP_ARMED;
    }
}

void tell_host(void)
{
    uint8_t payload[PLAT_SAMPLER_EVT_BYTES];
    put32(payload, PLAT_SAMPLER_TLV_HDR);
    put32(payload + 4, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)g_st.snap_buf));
    put32(payload + 8, 0);
    put32(payload + 12, PLAT_SAMPLER_SNAP_MS);
    /* An event of the host's class 2 through the sender the image gives;
     * without a free event buffer the report is dropped with an error
     * trace. */
    if (!g_plat_sampler_ops.send_event(PLAT_SAMPLER_EVT_CLASS, WMI_PLAT_SAMPLER_EVENTID, payload, sizeof payload))
        cmnos_error_trace_record();
}

}  // namespace

void plat_sampler_setup(void)
{
    if (g_st.flags & PLAT_SAMPLER_F_SETUP)
        return;
    g_st.pool = pool_mgr_create(sizeof(plat_sampler_rec), PLAT_SAMPLER_POOL_ELEMS, PLAT_SAMPLER_POOL_FLAGS, 0,
                                PLAT_SAMPLER_POOL_ARENA_FLAGS);
    if (g_st.pool == nullptr)
        return;
    g_st.snap_buf = (uint8_t *)cmnos_allocram(PLAT_SAMPLER_BUF_ARENA, PLAT_SAMPLER_BUF_BYTES, 32);
    memset(g_st.snap_buf, 0, PLAT_SAMPLER_BUF_BYTES);
    put32(g_st.snap_buf, 1);
    put32(g_st.snap_buf + 4, PLAT_SAMPLER_SLOT_BYTES);
    put32(g_st.snap_buf + 8, PLAT_SAMPLER_SLOTS);
    put32(g_st.snap_buf + 12, 0);
    cmnos_cache_clean_range(g_st.snap_buf, PLAT_SAMPLER_BUF_BYTES);
    g_st.cfg[0] = 0x198;
    g_st.cfg[1] = 0x4;
    g_st.flags |= PLAT_SAMPLER_F_SETUP;
}

void plat_sampler_timers_config(void)
{
    plat_timer_init(&g_step_timer, plat_sampler_step_all, 0);
    plat_timer_init(&g_snap_timer, plat_sampler_snapshot, 0);
    g_st.flags |= PLAT_SAMPLER_F_TIMERS;
    if (g_st.count != 0)
        arm_timers();
}

plat_sampler_rec *plat_sampler_rec_alloc(void)
{
    if (!(g_st.flags & PLAT_SAMPLER_F_SETUP))
        return nullptr;
    return (plat_sampler_rec *)_pool_alloc(g_st.pool);
}

int plat_sampler_register(plat_sampler_rec *rec, uint32_t number, uint32_t tag)
{
    if (pool_index(rec) >= PLAT_SAMPLER_POOL_ELEMS)
        return -1;
    if (g_st.count >= PLAT_SAMPLER_MAX_ENTRIES) {
        WLAN_LOG(PLAT_SAMPLER_LOG_MODULE, 5, "plat_sampler_register: table full (%d)", g_st.count);
        return -1;
    }
    rec->leave_thr = PLAT_SAMPLER_LEAVE_THR;
    rec->cb_a = plat_sampler_count;
    rec->cb_b = plat_sampler_step;
    rec->arg = nullptr;
    uint32_t *e = g_st.tbl[g_st.count];
    e[0] = (number & 0x7FFFu) | (tag << 15);
    e[1] = (e[1] & PLAT_SAMPLER_W1_KEEP) | PLAT_SAMPLER_W1_INIT;
    g_st.count++;
    arm_timers();
    return 0;
}

void plat_sampler_create(void)
{
    if (g_st.ctx != nullptr && g_st.ctx->created)
        return;
    if (!(g_st.flags & PLAT_SAMPLER_F_SETUP))
        return;
    if (g_st.ctx == nullptr)
        g_st.ctx = (plat_sampler_ctx *)cmnos_allocram(PLAT_SAMPLER_CTX_ARENA, sizeof(plat_sampler_ctx), 8);
    plat_sampler_ctx *c = g_st.ctx;
    memset(c, 0, sizeof(*c));
    c->created_ms = cmnos_time_ms();
    for (uint32_t i = 0; i < PLAT_SAMPLER_RECS; i++) {
        c->recs[i] = plat_sampler_rec_alloc();
        if (c->recs[i] != nullptr)
            (void)plat_sampler_register(c->recs[i], i, i);
    }
    c->created = 1;
}

void plat_sampler_count(plat_sampler_rec *rec, void *arg, uint32_t entering)
{
    (void)rec, (void)arg, (void)entering;
    if (g_st.ctx != nullptr)
        g_st.ctx->count_a++;
}

void plat_sampler_step(plat_sampler_rec *rec)
{
    if (g_st.ctx != nullptr)
        g_st.ctx->count_b++;
    plat_sampler_step_one(rec, plat_sampler_rand(rec));
}

uint32_t plat_sampler_rand(plat_sampler_rec *rec)
{
    uint32_t i = PLAT_SAMPLER_RECS;
    for (uint32_t k = 0; g_st.ctx != nullptr && k < PLAT_SAMPLER_RECS; k++) {
        if (g_st.ctx->recs[k] == rec) {
            i = k;
            break;
        }
    }
    return (uint32_t)(((kora_timer_get_ticks() & 0xFFu) * i) % 100u);
}

void plat_sampler_step_one(plat_sampler_rec *rec, uint32_t v)
{
    uint32_t idx = pool_index(rec);
    if (idx >= g_st.count)
        return;
    uint32_t *w1 = &g_st.tbl[idx][1];
    uint32_t old = *w1;
    uint32_t enter_thr = (old >> 8) & 0xFFu;
    uint32_t state = (old & PLAT_SAMPLER_W1_STATE) ? 1u : 0u;
    *w1 = (old & ~0xFFu) | (v & 0xFFu);
    if (rec->cb_a != nullptr) {
        if (state == 0 && enter_thr > v)
            rec->cb_a(rec, rec->arg, 1);
        else if (state == 1 && !(rec->leave_thr > v))
            rec->cb_a(rec, rec->arg, 0);
    }
    if (enter_thr > v)
        state = 1;
    else if (!(rec->leave_thr > v))
        state = 0;
    *w1 = state ? (*w1 | PLAT_SAMPLER_W1_STATE) : (*w1 & ~PLAT_SAMPLER_W1_STATE);
}

void plat_sampler_step_all(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    if (g_st.pool == nullptr)
        return;
    for (uint32_t i = 0; i < g_st.count; i++) {
        if (!(g_st.tbl[i][1] & PLAT_SAMPLER_W1_ACTIVE))
            continue;
        plat_sampler_rec *rec = pool_elem(i);
        if (rec->cb_b != nullptr)
            rec->cb_b(rec);
    }
}

void plat_sampler_snapshot(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    if (g_st.snap_buf == nullptr)
        return;
    uint32_t slot = get32(g_st.snap_buf + 12) % PLAT_SAMPLER_SLOTS;
    uint8_t *s = g_st.snap_buf + PLAT_SAMPLER_HDR_BYTES + slot * PLAT_SAMPLER_SLOT_BYTES;
    uint32_t bytes = PLAT_SAMPLER_ENTRY_BYTES * g_st.count;
    for (uint32_t i = 0; i < g_st.count; i++)
        for (uint32_t w = 0; w < 4; w++)
            put32(s + PLAT_SAMPLER_SLOT_TBL_OFF + 16 * i + 4 * w, g_st.tbl[i][w]);
    put32(s + 16, (uint32_t)cmnos_time_ms());
    put32(s + 20, bytes);
    cmnos_cache_clean_range(s, PLAT_SAMPLER_SLOT_BYTES);
    put32(g_st.snap_buf + 12, (slot + 1) % PLAT_SAMPLER_SLOTS);
    cmnos_cache_clean_range(g_st.snap_buf + 12, 4);
    if (g_st.flags & PLAT_SAMPLER_F_HOST_TOLD)
        return;
    g_st.flags |= PLAT_SAMPLER_F_HOST_TOLD;
    tell_host();
}

plat_sampler_state *plat_sampler_state_get(void)
{
    return &g_st;
}

void plat_sampler_reset(void)
{
    if (g_st.flags & PLAT_SAMPLER_F_STEP_ARMED)
        (void)cmnos_timer_disarm(&g_step_timer);
    if (g_st.flags & PLAT_SAMPLER_F_SNAP_ARMED)
        (void)cmnos_timer_disarm(&g_snap_timer);
    memset(&g_st, 0, sizeof(g_st));
}
