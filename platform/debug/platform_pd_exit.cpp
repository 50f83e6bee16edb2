/*
 * Protection-domain exit handling: the crash dump the platform takes when
 * the domain goes down, and the trace snapshot block it saves the tracer
 * state into.
 *
 * platform_init creates the exit context (plat_pd_exit_ctx_create) and the
 * trace snapshot block once, on the platform thread.  Creation sizes and
 * allocates every dump buffer and the dump index up front, registers the
 * handler as a type-0 error callback, the type-2 callback, and the handler
 * (through a forwarding entry) as an assertion hook, so that an assertion
 * or fatal message on any thread runs the dump on the failing thread before
 * the stop.
 *
 * The handler: the first caller (compare-and-swap of the in-handler flag)
 * owns the exit.  It freezes the WLAN device and takes the MAC's mutex and
 * register lock for the whole dump, captures the PHY when PHY 0's dump
 * word is set, masks the interrupt sources, marks the hardware layer as
 * stopped (and the PHY's crash register, once per image), saves the trace state and copies every class-1 table entry into
 * its buffer, stamping the index with the micro-timer.  Each step writes
 * the progress word first (1, 2, 3, 6, 9, 10, 11), so a crash inside the
 * handler shows how far it came.  Later entrants park for good on the
 * mutex the creating thread took, except the owner itself and the error
 * thread "err_ex_pd_<pid>", which return at once.
 *
 * What must never fail: nothing allocates during the exit.  The "DYN_REG"
 * buffer, whose regions are only known at run time, is reserved at
 * creation; plat_dyn_region_add refuses a region that would not fit it.
 */
#include "platform/debug/platform_pd_exit.h"

#include <cstring>

#include "chips/int/regs.h"
#include "core/err/err_kvi_client.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/plat_dump_ops.h"
#include "platform/debug/platform_dump_regions.h"
#include "platform/mem/platform_allocram.h"

#define PLAT_ARENA_DUMP 0u
#define PLAT_ARENA_SOC 3u
#define PLAT_ERR_THREAD_PREFIX "err_ex_pd"
#define PLAT_THREAD_NAME_SIZE 16
/* PHY power-state registers read by the accessibility test. */
#define PLAT_PHY_PWR_STATE_A (PLAT_WLSX_WINDOW + 0xB50220u)
#define PLAT_PHY_PWR_STATE_B (PLAT_WLSX_WINDOW + 0xB5022Cu)
/* Per-instance snapshot bases of instances 0 and 1. */
#define PLAT_INST0_BASE WLSX_INST0_BASE
#define PLAT_INST1_BASE WLSX_INST1_BASE
#define PLAT_INST_COUNT 4u
/* Memory-dump sub-kinds. */
#define PLAT_MEM_PHY_DEBUG 1u
#define PLAT_MEM_COPY 3u
#define PLAT_MEM_INDEX_PAIR 4u

static plat_pd_exit_ctx *g_plat_pd_exit_ctx;
static plat_trace_snapshot *g_plat_trace_snapshot;
static uint32_t g_plat_inst_base[PLAT_INST_COUNT];
/* One-shot byte of the accessibility test for groups 11 and 12. */
static uint8_t g_plat_group_once;

/* ---- region lists -----------------------------------------------------------------
 * Chip addresses (window offsets) of the blocks each entry copies and the
 * offsets in them, from the lists of platform_dump_regions.h. */

namespace {

template <uint32_t N> struct region_list {
    plat_dump_region r[N];
};

template <uint32_t N>
constexpr region_list<N> plat_regions_of(const plat_dump_span (&spans)[N])
{
    region_list<N> l{};
    for (uint32_t i = 0; i < N; i++)
        l.r[i] = plat_dump_region{0, spans[i].block - WLSX_BASE_ADDR, spans[i].start, spans[i].end, 0, 0, 0, 0};
    return l;
}

region_list<14> g_umac_regs = plat_regions_of(PLAT_DUMP_UMAC_REGS);
region_list<14> g_dmac_regs = plat_regions_of(PLAT_DUMP_DMAC_REGS);
region_list<10> g_pmac0_regs = plat_regions_of(PLAT_DUMP_PMAC0_REGS);
region_list<12> g_wlsx_regs = plat_regions_of(PLAT_DUMP_WLSX_REGS);
region_list<17> g_phya0_regs = plat_regions_of(PLAT_DUMP_PHYA0_REGS);
region_list<3> g_phytd1_regs = plat_regions_of(PLAT_DUMP_PHYTD1_REGS);
region_list<1> g_rf_regs = plat_regions_of(PLAT_DUMP_RF_REGS);
plat_dump_region g_dyn_regs[PLAT_DYN_REG_SLOTS];

/* Test buses: a few selections each, read through registers A and B. */
plat_tbus_sel g_tbus_sel[3][11][4];
/* Each bus is enabled before its selections are walked. */
const plat_tbus_prewrite g_tbus_pre[1] = {{PLAT_WLSX_WINDOW + 0x7F0000u, 0x1u, 0u, 1u}};

template <uint32_t N> struct tbus_list {
    plat_tbus_region r[N];
};
template <uint32_t N> tbus_list<N> tbus_fill(uint32_t bus, uint32_t base)
{
    tbus_list<N> l{};
    for (uint32_t i = 0; i < N; i++) {
        plat_tbus_sel *sel = g_tbus_sel[bus][i];
        for (uint32_t k = 0; k < 4; k++)
            sel[k].sel = k + 1;
        l.r[i] = plat_tbus_region{sel, 4, base + i * 0x10u, base + i * 0x10u + 4, base + i * 0x10u + 8,
                                  0xFFu, 0, g_tbus_pre, 1};
    }
    return l;
}
tbus_list<7> g_umac_tbus;
tbus_list<11> g_dmac_tbus;
tbus_list<5> g_pmac0_tbus;

void plat_mem_dump_default(plat_dump_entry *e);

#define ENTRY(grp, nm, kind, flags, regs, count, mask)                                    \
    plat_dump_entry                                                                        \
    {                                                                                      \
        grp, nm, kind, flags, PLAT_DUMP_CLASS_EXIT, regs, count, plat_dump_group_accessible, mask, \
            nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0       \
    }
#define MEM_ENTRY(grp, nm, sub, size, src)                                                  \
    plat_dump_entry                                                                         \
    {                                                                                       \
        grp, nm, PLAT_DUMP_KIND_MEM, PLAT_DUMP_F_ENABLED, PLAT_DUMP_CLASS_EXIT, nullptr, 0,  \
            plat_dump_group_accessible, 0, plat_mem_dump_default, sub, size, src, nullptr,   \
            nullptr, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0                                   \
    }

plat_dump_entry g_plat_dump_table[PLAT_DUMP_TABLE_ENTRIES] = {
    ENTRY(3, "UMAC_TBUS", PLAT_DUMP_KIND_TBUS, 0, g_umac_tbus.r, 7, 0),
    ENTRY(4, "DMAC_TBUS", PLAT_DUMP_KIND_TBUS, 0, g_dmac_tbus.r, 11, 0),
    ENTRY(5, "PMAC0_TBUS", PLAT_DUMP_KIND_TBUS, 0, g_pmac0_tbus.r, 5, 0),
    ENTRY(3, "UMAC_REG", PLAT_DUMP_KIND_REG, PLAT_DUMP_F_ENABLED, g_umac_regs.r, 14, 5),
    MEM_ENTRY(3, "CMEM", PLAT_MEM_COPY, 0xC000u, 0x100000u),
    ENTRY(4, "DMAC_REG", PLAT_DUMP_KIND_REG, PLAT_DUMP_F_ENABLED, g_dmac_regs.r, 14, 5),
    ENTRY(5, "PMAC0_REG", PLAT_DUMP_KIND_REG, PLAT_DUMP_F_ENABLED, g_pmac0_regs.r, 10, 5),
    ENTRY(2, "WLSX_REG", PLAT_DUMP_KIND_REG, PLAT_DUMP_F_ENABLED, g_wlsx_regs.r, 12, 5),
    ENTRY(7, "PHYA0_REG", PLAT_DUMP_KIND_REG, PLAT_DUMP_F_ENABLED, g_phya0_regs.r, 17, 9),
    ENTRY(9, "PHYA0_PHYTD1_REG", PLAT_DUMP_KIND_REG, PLAT_DUMP_F_ENABLED, g_phytd1_regs.r, 3, 9),
    ENTRY(9, "PHYA0_RF_REG", PLAT_DUMP_KIND_REG, PLAT_DUMP_F_ENABLED, g_rf_regs.r, 1, 9),
    MEM_ENTRY(7, "PHYDBG_A0", PLAT_MEM_PHY_DEBUG, PLAT_DUMP_PHY_CAPTURE_BYTES, 0),
    ENTRY(13, "DYN_REG", PLAT_DUMP_KIND_REG, PLAT_DUMP_F_ENABLED, g_dyn_regs, PLAT_DYN_REG_SLOTS, 0),
};

/* ---- small helpers ------------------------------------------------------------------ */

void put_le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

void put_le64(uint8_t *p, uint64_t v)
{
    put_le32(p, (uint32_t)v);
    put_le32(p + 4, (uint32_t)(v >> 32));
}

void clean(const volatile void *p, uint32_t size)
{
    kora_mem_cache_clean((uint32_t)(uintptr_t)p, size, KORA_CACHE_CLEAN);
}

void progress_set(plat_pd_exit_ctx *c, uint32_t step)
{
    c->progress = step;
    clean(&c->progress, sizeof c->progress);
    c->progress_hist[c->progress_hist_n % sizeof c->progress_hist] = (uint8_t)step;
    c->progress_hist_n++;
}

uint64_t micro_timer(void)
{
    return cmnos_time_us();
}

void *dump_alloc(uint32_t arena, uint32_t bytes)
{
    return cmnos_allocram(arena, bytes, 8);
}

uint64_t phys_of(const void *p)
{
    return platform_virt_to_phys((uint32_t)(uintptr_t)p);
}

uint32_t region_sum(const plat_dump_region *r, uint32_t n, bool deferred)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; i++)
        if ((r[i].deferred != 0) == deferred && r[i].end > r[i].start)
            sum += r[i].end - r[i].start;
    return sum;
}

void index_fill(uint8_t *idx, const char *name, uint64_t paddr, uint32_t size)
{
    memset(idx, 0, PLAT_DUMP_INDEX_ENTRY_SIZE);
    memcpy(idx + PLAT_DUMP_IDX_OFF_NAME, name, strnlen(name, PLAT_DUMP_NAME_SIZE));
    put_le64(idx + PLAT_DUMP_IDX_OFF_PADDR, paddr);
    put_le32(idx + PLAT_DUMP_IDX_OFF_SIZE, size);
}

/* ---- the copiers ---------------------------------------------------------------------- */

/* Copies the regions' words back to back into dst; in deferred-only mode
 * only the deferred regions.  Returns the bytes written. */
uint32_t region_copy(plat_dump_region *r, uint32_t n, uint8_t *dst, bool deferred_only)
{
    plat_pd_exit_ctx *c = g_plat_pd_exit_ctx;
    uint32_t *out = (uint32_t *)dst;
    for (uint32_t i = 0; i < n; i++) {
        r[i].t_start = micro_timer();
        if (deferred_only && r[i].deferred == 0) {
            r[i].t_end = micro_timer();
            continue;
        }
        r[i].dst = (uint32_t)(uintptr_t)out;
        for (uint32_t off = r[i].start; off < r[i].end; off += 4) {
            uint32_t addr = r[i].win_addr + off;
            c->cur_addr = addr;
            *out++ = hwio_read(addr);
        }
        r[i].t_end = micro_timer();
    }
    return (uint32_t)((uint8_t *)out - dst);
}

void field_write(uint32_t reg, uint32_t mask, uint32_t shift, uint32_t value)
{
    if (mask == 0) {
        hwio_write(reg, value);
        return;
    }
    hwio_write(reg, ((value << shift) & mask) | (hwio_read(reg) & ~mask));
}

void tbus_capture(plat_tbus_region *r, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        for (uint32_t k = 0; k < r[i].pre_count; k++) {
            const plat_tbus_prewrite &p = r[i].pre[k];
            hwio_write(p.reg, ((p.value << p.shift) & p.mask) | (hwio_read(p.reg) & ~p.mask));
        }
        for (uint32_t k = 0; k < r[i].sel_count; k++) {
            plat_tbus_sel &s = r[i].sel[k];
            if (r[i].sel_reg != 0)
                field_write(r[i].sel_reg, r[i].sel_mask, r[i].sel_shift, s.sel);
            if (r[i].reg_a != 0)
                s.val_a = hwio_read(r[i].reg_a);
            if (r[i].reg_b != 0)
                s.val_b = hwio_read(r[i].reg_b);
        }
    }
}

void plat_mem_dump_default(plat_dump_entry *e)
{
    switch (e->sub_kind) {
    case PLAT_MEM_COPY: {
        uint32_t *dst = (uint32_t *)e->mem_dst;
        for (uint32_t off = 0; off + 4 <= e->mem_size; off += 4) {
            uint32_t addr = e->mem_src + off;
            g_plat_pd_exit_ctx->cur_addr = addr;
            dst[off / 4] = hwio_read(addr);
        }
        break;
    }
    case PLAT_MEM_PHY_DEBUG: {
        /* The entry holds what the capture dump wrote: its index size
         * becomes the dump's length (never more than was reserved). */
        uint32_t len = e->mem_size;
        if (plat_dump_phy_ops_get()->capture_dump(e->mem_dst, &len) == 0 && len <= e->mem_size &&
            e->index_entry != nullptr) {
            put_le32(e->index_entry + PLAT_DUMP_IDX_OFF_SIZE, len);
            clean(e->index_entry, PLAT_DUMP_INDEX_ENTRY_SIZE);
        }
        break;
    }
    case PLAT_MEM_INDEX_PAIR: plat_dump_mac_ops_get()->reg_index_dump((uint32_t *)e->mem_dst); break;
    default:
        break;
    }
}

/* "DYN_REG": its regions are registered at run time, so its buffer size is
 * known only now.  The buffer was reserved at creation; the deferred
 * regions go into it, and the index entry gets the size they filled. */
void dyn_entry_dump(plat_dump_entry *e)
{
    plat_pd_exit_ctx *c = g_plat_pd_exit_ctx;
    plat_dump_region *r = (plat_dump_region *)e->regions;
    uint32_t live = 0;
    for (uint32_t i = 0; i < e->region_count; i++)
        if (r[i].end != 0)
            live = i + 1;
    uint32_t dyn = region_sum(r, live, true);
    uint32_t plain = region_sum(r, live, false);
    if (c->dyn_reserve == nullptr || dyn + plain > c->dyn_reserve_size)
        return;  /* cannot happen: plat_dyn_region_add keeps the sum in bounds */
    e->dyn_buf = c->dyn_reserve;
    e->dyn_size = dyn;
    uint32_t n = 0;
    if (dyn != 0)
        n = region_copy(r, live, (uint8_t *)e->dyn_buf, true);
    e->dump_buf = e->dyn_buf;
    e->dump_paddr = phys_of(e->dump_buf);
    e->dump_size = n;
    if (e->index_entry != nullptr) {
        put_le64(e->index_entry + PLAT_DUMP_IDX_OFF_PADDR, e->dump_paddr);
        put_le32(e->index_entry + PLAT_DUMP_IDX_OFF_SIZE, e->dump_size);
    }
    e->state = PLAT_DUMP_STATE_CAPTURED;
}

void entry_dump(plat_dump_entry *e)
{
    plat_pd_exit_ctx *c = g_plat_pd_exit_ctx;
    if (e->group == PLAT_DUMP_GROUP_DYN) {
        dyn_entry_dump(e);
    } else if (e->kind == PLAT_DUMP_KIND_TBUS) {
        if (c->in_progress == 1) {
            tbus_capture((plat_tbus_region *)e->regions, e->region_count);
            e->state = PLAT_DUMP_STATE_CAPTURED;
        } else {
            e->state = PLAT_DUMP_STATE_SKIPPED;
        }
    } else if (e->kind == PLAT_DUMP_KIND_REG && (e->flags & PLAT_DUMP_F_ENABLED) != 0) {
        region_copy((plat_dump_region *)e->regions, e->region_count, (uint8_t *)e->dump_buf, false);
        e->state = PLAT_DUMP_STATE_CAPTURED;
    } else if (e->kind == PLAT_DUMP_KIND_MEM && (e->flags & PLAT_DUMP_F_ENABLED) != 0 && e->mem_dump != nullptr) {
        e->mem_dump(e);
        e->state = PLAT_DUMP_STATE_CAPTURED;
    }
    clean(&e->state, sizeof e->state);
}

/* ---- creation steps ----------------------------------------------------------------- */

void table_prepare(plat_pd_exit_ctx *c)
{
    uint32_t count = 0;
    for (plat_dump_entry &e : g_plat_dump_table) {
        if (e.kind == PLAT_DUMP_KIND_REG && (e.flags & PLAT_DUMP_F_ENABLED) != 0) {
            if (e.group == PLAT_DUMP_GROUP_DYN) {
                /* Reserved now, filled at dump time (empty until then). */
                c->dyn_reserve = dump_alloc(PLAT_ARENA_DUMP, PLAT_DYN_REG_RESERVE);
                c->dyn_reserve_size = PLAT_DYN_REG_RESERVE;
                e.dump_buf = c->dyn_reserve;
                e.dump_paddr = phys_of(e.dump_buf);
                e.dump_size = 0;
            } else {
                const plat_dump_region *r = (const plat_dump_region *)e.regions;
                uint32_t size = region_sum(r, e.region_count, false);
                e.dyn_size = region_sum(r, e.region_count, true);
                e.dump_buf = dump_alloc(PLAT_ARENA_DUMP, size);
                e.dump_paddr = phys_of(e.dump_buf);
                e.dump_size = size;
            }
            count++;
        } else if (e.kind == PLAT_DUMP_KIND_MEM) {
            e.mem_dst = dump_alloc(PLAT_ARENA_DUMP, e.mem_size);
            count++;
        }
    }
    c->index_count = count;
}

void index_build(plat_pd_exit_ctx *c)
{
    c->index = (uint8_t *)dump_alloc(PLAT_ARENA_DUMP, c->index_count * PLAT_DUMP_INDEX_ENTRY_SIZE);
    uint8_t *idx = c->index;
    for (plat_dump_entry &e : g_plat_dump_table) {
        if (e.kind == PLAT_DUMP_KIND_MEM) {
            index_fill(idx, e.name, phys_of(e.mem_dst), e.mem_size);
        } else if (e.kind == PLAT_DUMP_KIND_REG && (e.flags & PLAT_DUMP_F_ENABLED) != 0) {
            uint64_t pa = (e.flags & PLAT_DUMP_F_OUTSIDE_ADDR) != 0 ? e.outside_addr : e.dump_paddr;
            index_fill(idx, e.name, pa, e.dump_size);
        } else {
            continue;
        }
        e.index_entry = idx;
        idx += PLAT_DUMP_INDEX_ENTRY_SIZE;
    }
    clean(c->index, c->index_count * PLAT_DUMP_INDEX_ENTRY_SIZE);
}

void err_handler_cb(uint32_t)
{
    plat_pd_exit_err_handler();
}

/* The assertion hook: only forwards to the handler. */
void assert_hook(void)
{
    plat_pd_exit_err_handler();
}

/* ---- the exit steps ------------------------------------------------------------------- */

/* The tracer state save of the exit handler.  The hardware tracer has not
 * been started in this image, so the save stops after marking the block as
 * entered. */
void trace_state_save(void)
{
    plat_trace_snapshot *t = g_plat_trace_snapshot;
    if (t == nullptr)
        return;
    t->state = PLAT_TRACE_STATE_ENTERED;
    clean(&t->state, sizeof t->state);
}

}  // namespace

/* Stops the WLAN device and takes the MAC's locks unless the MAC
 * never drains.  True when the locks are held. */
bool plat_pd_exit_hw_freeze(void)
{
    if (!plat_dump_wal_ops_get()->dev_stop())
        return false;
    plat_dump_mac_ops_get()->lock();
    return true;
}

/* ---- creation ------------------------------------------------------------------------ */

void plat_pd_exit_ctx_create(void)
{
    if (g_plat_pd_exit_ctx != nullptr)
        return;  /* a second WLAN mode finds the machinery in place */
    plat_pd_exit_ctx *c = (plat_pd_exit_ctx *)cmnos_allocram(PLAT_ARENA_SOC, sizeof(plat_pd_exit_ctx), 8);
    memset(c, 0, sizeof *c);

    cmnos_mutex_init(&c->park);
    kora_mutex_lock(&c->park);

    g_plat_inst_base[0] = PLAT_INST0_BASE;
    g_plat_inst_base[1] = PLAT_INST1_BASE;

    g_umac_tbus = tbus_fill<7>(0, 0x7F0100u);
    g_dmac_tbus = tbus_fill<11>(1, 0x7F0200u);
    g_pmac0_tbus = tbus_fill<5>(2, 0x7F0300u);
    for (plat_dump_entry &e : g_plat_dump_table) {
        if (e.kind == PLAT_DUMP_KIND_REG) {
            plat_dump_region *r = (plat_dump_region *)e.regions;
            for (uint32_t i = 0; i < e.region_count; i++)
                r[i].win_addr = r[i].chip_addr + PLAT_WLSX_WINDOW;
        } else if (e.kind == PLAT_DUMP_KIND_TBUS) {
            plat_tbus_region *r = (plat_tbus_region *)e.regions;
            for (uint32_t i = 0; i < e.region_count; i++) {
                r[i].sel_reg += PLAT_WLSX_WINDOW;
                r[i].reg_a += PLAT_WLSX_WINDOW;
                r[i].reg_b += PLAT_WLSX_WINDOW;
            }
        } else if (e.kind == PLAT_DUMP_KIND_MEM && e.sub_kind == PLAT_MEM_COPY) {
            e.mem_src += PLAT_WLSX_WINDOW;
        }
    }

    table_prepare(c);
    index_build(c);
    __atomic_store_n(&g_plat_pd_exit_ctx, c, __ATOMIC_RELEASE);

    err_cb_register_type2(plat_pd_exit_type2_cb);
    err_cb_register_pd_exit(err_handler_cb);
    cmnos_dbg_ring_push(assert_hook);
}

void plat_trace_snapshot_create(void)
{
    if (g_plat_trace_snapshot != nullptr)
        return;
    plat_trace_snapshot *t = (plat_trace_snapshot *)cmnos_allocram(PLAT_ARENA_SOC, PLAT_TRACE_SNAPSHOT_SIZE, 8);
    memset(t, 0, PLAT_TRACE_SNAPSHOT_SIZE);
    t->buf[0] = dump_alloc(PLAT_ARENA_DUMP, 32 * 1024);
    t->buf[1] = dump_alloc(PLAT_ARENA_DUMP, 64 * 1024);
    t->buf[2] = dump_alloc(PLAT_ARENA_DUMP, 32 * 1024);
    t->flag = 0;
    cmnos_mutex_init(&t->lock);
    __atomic_store_n(&g_plat_trace_snapshot, t, __ATOMIC_RELEASE);
}
static_assert(sizeof(plat_trace_snapshot) <= PLAT_TRACE_SNAPSHOT_SIZE, "snapshot fits its block");

/* ---- the handler ------------------------------------------------------------------------ */

void plat_pd_exit_err_handler(void)
{
    plat_pd_exit_ctx *c = __atomic_load_n(&g_plat_pd_exit_ctx, __ATOMIC_ACQUIRE);
    if (c == nullptr)
        return;
    uint8_t me = (uint8_t)kora_thread_get_id();
    __atomic_add_fetch(&c->entry_count, 1, __ATOMIC_SEQ_CST);
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&c->in_handler, &expected, 1u, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST)) {
        char name[PLAT_THREAD_NAME_SIZE] = {};
        kora_thread_get_name(name, sizeof name);
        if (kora_process_get_id() == 0 || me == __atomic_load_n(&c->owner_tid, __ATOMIC_ACQUIRE))
            return;
        if (strncmp(name, PLAT_ERR_THREAD_PREFIX, sizeof(PLAT_ERR_THREAD_PREFIX) - 1) == 0)
            return;
        kora_mutex_lock(&c->park);  /* never given back: parks for good */
        return;
    }

    __atomic_store_n(&c->owner_tid, me, __ATOMIC_RELEASE);
    progress_set(c, PLAT_PD_EXIT_ENTERED);
    bool locked = plat_pd_exit_hw_freeze();

    c->exit_start = micro_timer();
    plat_dump_wal_ops_get()->ml_crash_notify();
    const plat_dump_phy_ops *phy = plat_dump_phy_ops_get();
    if (phy->dump_enabled())
        phy->crash_capture(kora_timer_get_ticks());

    progress_set(c, PLAT_PD_EXIT_PHY_DONE);
    hwio_write(PLAT_PD_EXIT_INTR_MASK_REG, hwio_read(PLAT_PD_EXIT_INTR_MASK_REG) & PLAT_PD_EXIT_INTR_MASK_KEEP);

    progress_set(c, PLAT_PD_EXIT_STOP_MARK);
    plat_dump_mac_ops_get()->stop_mark();

    progress_set(c, PLAT_PD_EXIT_TRACE_SAVE);
    trace_state_save();

    c->in_progress = 1;
    clean(&c->in_progress, sizeof c->in_progress);
    progress_set(c, PLAT_PD_EXIT_DUMP_RUNNING);
    plat_dump_walk(PLAT_DUMP_CLASS_EXIT);

    progress_set(c, PLAT_PD_EXIT_DUMP_DONE);
    c->exit_end = micro_timer();
    c->exit_ms = (uint32_t)cmnos_time_ms();

    if (locked)
        plat_dump_mac_ops_get()->unlock();
    progress_set(c, PLAT_PD_EXIT_FINISHED);
}

void plat_pd_exit_type2_cb(uint32_t)
{
    plat_pd_exit_ctx *c = __atomic_load_n(&g_plat_pd_exit_ctx, __ATOMIC_ACQUIRE);
    if (c == nullptr)
        return;
    c->cb2_progress = 1;
    c->cb2_start = micro_timer();
    c->cb2_progress = 3;
    plat_dump_walk(PLAT_DUMP_CLASS_TYPE2);
    c->cb2_progress = 4;
    plat_dump_mac_ops_get()->crash_call();
    c->cb2_end = micro_timer();
    c->cb2_progress = 6;
}

void plat_dump_walk(uint32_t cls)
{
    plat_pd_exit_ctx *c = __atomic_load_n(&g_plat_pd_exit_ctx, __ATOMIC_ACQUIRE);
    if (c == nullptr)
        return;
    for (plat_dump_entry &e : g_plat_dump_table) {
        if (e.cls != cls)
            continue;
        bool stamp = e.index_entry != nullptr && c->in_progress == 1;
        e.t_start = micro_timer();
        if (stamp)
            put_le64(e.index_entry + PLAT_DUMP_IDX_OFF_T_START, e.t_start);
        entry_dump(&e);
        e.t_end = micro_timer();
        if (stamp) {
            put_le64(e.index_entry + PLAT_DUMP_IDX_OFF_T_END, e.t_end);
            clean(e.index_entry, PLAT_DUMP_INDEX_ENTRY_SIZE);
        }
    }
}

void plat_dyn_region_add(uint32_t chip_addr, uint32_t length)
{
    if (length == 0)
        return;
    uint32_t used = region_sum(g_dyn_regs, PLAT_DYN_REG_SLOTS, true) + region_sum(g_dyn_regs, PLAT_DYN_REG_SLOTS, false);
    uint32_t words = (length + 3u) & ~3u;
    if (words < length || used + words > PLAT_DYN_REG_RESERVE)
        return;
    for (plat_dump_region &r : g_dyn_regs) {
        if (r.end != 0)
            continue;
        r.win_addr = chip_addr + PLAT_WLSX_WINDOW;
        r.chip_addr = chip_addr;
        r.start = 0;
        r.deferred = 1;
        r.end = words;
        return;
    }
}

uint32_t plat_dump_group_accessible(uint32_t group)
{
    const uint32_t yes = 2, no = 1;
    bool phy = plat_dump_phy_ops_get()->dump_enabled();
    if (group > 12)
        return yes;
    switch (group) {
    case 0: {
        plat_pd_exit_ctx *c = __atomic_load_n(&g_plat_pd_exit_ctx, __ATOMIC_ACQUIRE);
        return c != nullptr && c->in_progress == 1 ? yes : no;
    }
    case 1: case 2: case 3: case 6: case 8:
        return yes;
    case 4: case 5: case 7:
        return phy ? yes : no;
    case 11: case 12:
        if (g_plat_group_once != 0)
            return no;
        [[fallthrough]];
    case 9: case 10: {
        if (!phy)
            return no;
        uint32_t a = hwio_read(PLAT_PHY_PWR_STATE_A) & 0x10u;
        uint32_t b = hwio_read(PLAT_PHY_PWR_STATE_B) & 0x3u;
        bool r;
        if (group == 9 || group == 11)
            r = b == 0 || ((b == 1 || b == 2) && a == 0);
        else
            r = (b == 1 || b == 2) && a != 0;
        if (r && group == 11)
            g_plat_group_once = 1;
        return r ? yes : no;
    }
    default:
        return no;
    }
}

plat_pd_exit_ctx *plat_pd_exit_ctx_get(void)
{
    return __atomic_load_n(&g_plat_pd_exit_ctx, __ATOMIC_ACQUIRE);
}

plat_dump_entry *plat_dump_table_get(void)
{
    return g_plat_dump_table;
}

plat_trace_snapshot *plat_trace_snapshot_get(void)
{
    return __atomic_load_n(&g_plat_trace_snapshot, __ATOMIC_ACQUIRE);
}
