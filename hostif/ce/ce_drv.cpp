/*
 * Copy-engine driver: start (ce_drvinit), engine set-up from a ce_cfg
 * (ce_init: validation, ring memory and registers, interrupt registration)
 * and teardown.  The data path (send, post, reaping, interrupt service) is
 * ce_drv_io.cpp; pause, resume, reset, the idle test, the register context
 * save and restore and the register dump are ce_drv_ctl.cpp.
 *
 * Callers: init group 2 runs ce_drvinit once; HIF (hostif/hif) sets engines
 * up on the platform thread and sends, posts and reaps on the pipe's owner
 * thread; ce_isr runs on the interrupt controller's service thread.
 *
 * Locking: the driver lock guards the engine table, the count and every
 * ce_init/ce_deinit; the interrupt-register lock guards the read-modify-write
 * of the common interrupt-enable registers; an engine set up with CE_F_LOCK
 * has a lock per ring around send, post and reap, released while callbacks
 * run so that a callback may send or post on the same engine.
 *
 * Must never fail: nothing the host writes (ring positions, status entries)
 * may make it loop, overread or stop the image.  Only a missing descriptor
 * region or register window stops the image, at start.
 */
#include <cstring>

#include "core/clock/ClockDriverKVIClient.h"
#include "core/dal/dal_interrupt.h"
#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "core/memheap/mem_heap.h"
#include "core/startup/init_fns.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_api_testing.h"
#include "hostif/ce/ce_drv_internal.h"
#include "hostif/ce/ce_hw.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"

#define CE_LOG_INFO 3u
#define CE_POLLS 10
#define CE_POLL_US 10

uint32_t ce_reg_window_base = CE_REG_WINDOW_BASE;

namespace ce_int {

const ce_pcie_ops *g_pcie_ops;
ce_dev_ctx *g_tbl[CE_MAX_ENGINES];
uint32_t g_count;
kora_mutex_t g_drv_lock;
kora_mutex_t g_int_lock;
uint32_t g_locks_state; /* 0 not made, 1 being made, 2 made */
uint32_t g_ctxt_state = CE_CTXT_LIVE;
uint32_t g_save[3][CE_MAX_ENGINES][16];
uint32_t *g_common_save;      /* 68 bytes */
uint16_t g_saved_evt[3];
uint32_t *g_drv_dump;         /* 212 bytes */
uint32_t g_dump_size;
uint32_t *g_dump_bufs[CE_MAX_ENGINES];
uint32_t g_tbus_w[CE_TBUS_SELECTS];
uint8_t g_tbus_b[CE_TBUS_SELECTS];
int g_pd;
int g_drvinit_status;
mem_heap_type g_desc_heap[2];
bool g_desc_heap_ready[2];
DalDeviceHandle *g_intr_h;
ce_intr_ctrl_attach_fn_t g_attach_fn;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void wrm(uint32_t a, uint32_t mask, uint32_t v) { hwio_write_masked(a, mask, v); }
inline void barrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

uint32_t blk(uint32_t id, uint32_t type) { return type == CE_RING_SRC ? CE_SRC_BLK(id) : CE_DST_BLK(id); }
uint32_t entry_words(uint32_t type) { return type == CE_RING_DEST ? 2u : 4u; }

void ring_lock(ce_ring_ctx *r)
{
    if (r->lock != nullptr)
        kora_mutex_lock(r->lock);
}
void ring_unlock(ce_ring_ctx *r)
{
    if (r->lock != nullptr)
        kora_mutex_unlock(r->lock);
}

/* ---- interrupt controller ----------------------------------------------------- */

int default_attach(DalDeviceHandle **h)
{
    return DAL_DeviceAttachEx(nullptr, DALINTRCTRL_DEVICE_ID, DALINTRCTRL_VERSION, h);
}

DalDeviceHandle *intr_handle(void)
{
    if (g_intr_h != nullptr)
        return g_intr_h;
    ce_intr_ctrl_attach_fn_t fn = g_attach_fn != nullptr ? g_attach_fn : default_attach;
    DalDeviceHandle *h = nullptr;
    if (fn(&h) != 0)
        return nullptr;
    g_intr_h = h;
    return h;
}

/* ---- descriptor memory ---------------------------------------------------------- */

/* Descriptor heaps live for the life of the process: the region mapping is
 * made once, on first use. */
mem_heap_type *desc_heap(bool secure)
{
    int k = secure ? 1 : 0;
    if (g_desc_heap_ready[k])
        return &g_desc_heap[k];
    uint32_t v = (uint32_t)kora_process_get_id() & 0xFFFFu;
    if (v < 2 || v > 5)
        ERR_FATAL("ce: bad domain for descriptor region", v, secure, 0);
    uint32_t base = (secure ? CE_SECURE_REGION_BASE : CE_NONSECURE_REGION_BASE) + v * CE_DESC_REGION_STEP;
    if (kora_mem_mapping_create(base, base, CE_DESC_REGION_SIZE, KORA_MEM_READ | KORA_MEM_WRITE) != KORA_EOK)
        ERR_FATAL("ce: descriptor region map failed", base, secure, 0);
    mem_init_heap(&g_desc_heap[k], (void *)(uintptr_t)base, CE_DESC_REGION_SIZE, nullptr);
    g_desc_heap_ready[k] = true;
    return &g_desc_heap[k];
}

uint32_t bus_of(const void *p)
{
    uint32_t pa = 0, sz = 0;
    if (kora_mem_mapping_query((uint32_t)(uintptr_t)p, &pa, &sz) != KORA_EOK)
        return (uint32_t)(uintptr_t)p;
    return pa;
}

/* ---- halt, resume, pointer reset ---------------------------------------------- */

int poll_bit(uint32_t reg, uint32_t bit, bool want_set, int fail)
{
    for (int i = 0; i < CE_POLLS; i++) {
        if (((rd(reg) & bit) != 0) == want_set)
            return CE_SUCCESS;
        cmnos_delay_us(CE_POLL_US);
    }
    return fail;
}

int hw_halt(uint32_t id, uint32_t type)
{
    if (type == CE_RING_SRC) {
        uint32_t reg = CE_SRC_BLK(id) + CE_SRC_HALT;
        wr(reg, (rd(reg) & 0x1Bu) | CE_SRC_HALT_REQ);
        return poll_bit(reg, CE_SRC_HALTED, true, CE_ERR_SIZE);
    }
    if (type == CE_RING_DEST) {
        uint32_t reg = CE_DST_BLK(id) + CE_DST_HALT;
        wr(reg, rd(reg) | CE_DST_HALT_REQ);
        return poll_bit(reg, CE_DST_HALTED, true, CE_ERR_SIZE);
    }
    return CE_ERR_STATE;
}

int hw_resume(uint32_t id, uint32_t type)
{
    if (type == CE_RING_SRC) {
        uint32_t reg = CE_SRC_BLK(id) + CE_SRC_HALT;
        wr(reg, rd(reg) & 0x1Bu);
        return poll_bit(reg, CE_SRC_HALTED, false, CE_ERR_ZERO_LEN);
    }
    if (type == CE_RING_DEST) {
        uint32_t reg = CE_DST_BLK(id) + CE_DST_HALT;
        wr(reg, rd(reg) & ~CE_DST_HALT_REQ);
        return poll_bit(reg, CE_DST_HALTED, false, CE_ERR_ZERO_LEN);
    }
    return CE_ERR_STATE;
}

void hw_ptr_reset(uint32_t id, uint32_t type)
{
    if (type == CE_RING_SRC) {
        uint32_t reg = CE_SRC_BLK(id) + CE_SRC_HALT;
        uint32_t v = rd(reg) & 0xFu;
        wr(reg, v | CE_SRC_RESET);
        wr(reg, v);
        wr(CE_SRC_BLK(id) + CE_R_HP, 0);
    } else if (type == CE_RING_DEST) {
        uint32_t reg = CE_DST_BLK(id) + CE_DST_HALT;
        uint32_t v = rd(reg) & 0xBu;
        wr(reg, v | CE_DST_RESET);
        wr(reg, v);
        wr(CE_DST_BLK(id) + CE_R_HP, 0);
    } else {
        uint32_t reg = CE_DST_BLK(id) + CE_DST_HALT;
        uint32_t v = rd(reg) & 0x7u;
        wr(reg, v | CE_STS_RESET);
        wr(reg, v);
        wr(CE_DST_BLK(id) + CE_S_TP, 0);
    }
}

void ring_sw_reset(ce_ring_ctx *r)
{
    r->write_idx = 0;
    r->read_idx = 0;
    r->gather_len = 0;
    if (r->shadow != nullptr)
        *r->shadow = 0;
}

/* ---- ring interrupts ------------------------------------------------------------ */

void int_reg_bit(uint32_t id, uint32_t idx, uint32_t *reg, uint32_t *bit)
{
    if (idx == 3) {
        *reg = CE_COMMON(CE_C_INT_EN_STS);
        *bit = 1u << id;
    } else {
        *reg = CE_COMMON(CE_C_INT_EN);
        *bit = idx == 1 ? 1u << id : 1u << (id + 12);
    }
}

void ring_int_enable(uint32_t id, uint32_t idx, bool on)
{
    if (idx < 1 || idx > 3)
        return;
    uint32_t reg, bit;
    int_reg_bit(id, idx, &reg, &bit);
    kora_mutex_lock(&g_int_lock);
    wrm(reg, bit, on ? bit : 0);
    kora_mutex_unlock(&g_int_lock);
}

void thresholds_write(uint32_t id, uint32_t idx, const ce_int_cfg *s)
{
    uint32_t ew = idx == 2 ? 2u : 4u;
    uint32_t v = ((uint32_t)s->batchcnt << 16) | (((uint32_t)s->timerth * ew) & 0x7FFFu);
    if (idx == 3) {
        wr(CE_DST_BLK(id) + CE_S_THRESH, v);
        return;
    }
    uint32_t b = idx == 1 ? CE_SRC_BLK(id) : CE_DST_BLK(id);
    wr(b + CE_R_THRESH, v);
    wr(b + CE_R_THRESH3, ((uint32_t)s->third * ew) & 0xFFFFu);
}

/* ---- ring creation -------------------------------------------------------------- */

void program_ring(ce_dev_ctx *d, ce_ring_ctx *r)
{
    uint32_t id = d->id, n = r->nentries, sb = bus_of((const void *)r->shadow);
    if (r->type == CE_RING_STATUS) {
        uint32_t b = CE_DST_BLK(id);
        wr(b + CE_S_BASE, r->entries_bus);
        wrm(b + CE_S_SIZE, 0x00FFFF00u, (n * 4u) << 8);
        wrm(b + CE_S_ESIZE, 0xFFFFu, 4u);
        wr(b + CE_S_SHADOW, sb);
        wr(b + CE_S_SHADOW_HI, 0);
        if (r->secure)
            wrm(b + CE_S_CTRL, CE_CTRL_SECURE, CE_CTRL_SECURE);
        wrm(b + CE_S_CTRL, CE_CTRL_ENABLE, CE_CTRL_ENABLE);
        return;
    }
    uint32_t b = blk(id, r->type), ew = entry_words(r->type);
    wr(b + CE_R_BASE, r->entries_bus);
    wrm(b + CE_R_SIZE, 0x00FFFF00u, (n * ew) << 8);
    wr(b + CE_R_ESIZE, ew);
    wr(b + CE_R_SHADOW, sb);
    wr(b + CE_R_SHADOW_HI, 0);
    if (r->type == CE_RING_DEST)
        wrm(b + CE_DST_MAXLEN, 0xFFFFu, d->src_sz_max);
    if (r->secure) {
        wrm(b + CE_R_CTRL, CE_CTRL_SECURE, CE_CTRL_SECURE);
        uint32_t bit = r->type == CE_RING_SRC ? 1u << id : 1u << (id + 12);
        wrm(CE_COMMON(CE_C_SECURE), bit, bit);
    }
    if (r->type == CE_RING_SRC)
        wrm(b + CE_SRC_ONES, 0xFFFFu, 0xFFFFu);
    wr(b + CE_R_SETUP, 1);
    wrm(b + CE_R_CTRL, CE_CTRL_ENABLE, CE_CTRL_ENABLE);
}

void ring_free(ce_ring_ctx *r)
{
    if (r == nullptr)
        return;
    fw_free(r->cookies);
    if (r->raw != nullptr)
        mem_free(desc_heap(r->secure != 0), r->raw);
    if (r->lock != nullptr) {
        kora_mutex_destroy(r->lock);
        fw_free(r->lock);
    }
    fw_free(r);
}

int ce_init_ring(ce_dev_ctx *d, uint32_t type, uint32_t n)
{
    if (type > CE_RING_STATUS) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init_ring:Init failed ceid:%d, ring:%d,status:%d", d->id, type, 3);
        return CE_ERR_INVAL;
    }
    if (!ce_is_pow2(n)) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:Invalid ring entry, CEid:%d, ring:%d, ringentry:%d", d->id, type, n);
        return CE_ERR_INVAL;
    }
    (void)hw_halt(d->id, type);
    ce_ring_ctx *r = (ce_ring_ctx *)fw_calloc(1, sizeof(ce_ring_ctx));
    if (r == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:Ring handle malloc failed, CEid:%d, ring:%d", d->id, type);
        return CE_ERR_NOMEM;
    }
    r->dev = d;
    r->type = (uint8_t)type;
    r->secure = (d->flags & CE_F_SECURE) ? 1 : 0;
    r->entry_size = type == CE_RING_DEST ? 8 : 16;
    r->nentries = n;
    r->desc_free_wm = n - 1;
    r->int_idx = 5;
    d->ring[type] = r;
    if (d->flags & CE_F_LOCK) {
        r->lock = (kora_mutex_t *)fw_malloc(sizeof(kora_mutex_t));
        if (r->lock == nullptr) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:Ring lock handle malloc failed, CEid:%d, ring:%d", d->id, type);
            return CE_ERR_NOMEM;
        }
        kora_mutex_init(r->lock);
    }
    uint32_t bytes = 24u + n * r->entry_size;
    r->raw = mem_malloc(desc_heap(r->secure != 0), bytes);
    if (r->raw == nullptr) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_init:Ring Desc malloc failed, CEid:%d, ring:%d, descbase:0x%x",
               d->id,
               type,
               0);
        return CE_ERR_NOMEM;
    }
    std::memset(r->raw, 0, bytes);
    uintptr_t start = (uintptr_t)r->raw;
    r->shadow = (volatile uint32_t *)r->raw;
    r->entries = (uint8_t *)((start + 15u) & ~(uintptr_t)7u);
    r->entries_bus = bus_of(r->entries);
    hw_ptr_reset(d->id, type);
    program_ring(d, r);
    r->state = CE_RS_PROGRAMMED;
    bool no_cookies = type == CE_RING_STATUS || (type == CE_RING_SRC && (d->flags & CE_F_COPY));
    if (!no_cookies) {
        r->cookies = (uint32_t *)fw_calloc(n, sizeof(uint32_t));
        if (r->cookies == nullptr) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:Ring xfer ctxt malloc failed, CEid:%d, ring:%d", d->id, type);
            return CE_ERR_NOMEM;
        }
    }
    return CE_SUCCESS;
}

void ring_int_apply(ce_dev_ctx *d, uint32_t idx, const ce_int_cfg *s)
{
    ce_ring_ctx *r = d->ring[idx - 1];
    if (!s->enable) {
        r->int_idx = 5;
        return;
    }
    if (d->int_mask & (1u << idx))
        return;
    thresholds_write(d->id, idx, s);
    ring_int_enable(d->id, idx, true);
    if (d->flags & CE_F_MSI)
        d->msi_ring_mask |= 1u << (idx - 1);
    d->int_mask |= 1u << idx;
    d->int_used = 1;
    r->int_idx = (uint8_t)idx;
}

int ce_dev_cfg(ce_dev_ctx *d, const ce_cfg *cfg)
{
    const uint32_t counts[3] = {cfg->src_entries, cfg->dest_entries, cfg->status_entries};
    const ce_int_cfg *sets[3] = {&cfg->src_int, &cfg->dest_int, &cfg->status_int};
    for (uint32_t t = 0; t < 3; t++) {
        if (counts[t] == 0 || d->ring[t] != nullptr)
            continue;
        int st = ce_init_ring(d, t, counts[t]);
        if (st != CE_SUCCESS) {
            if (t == 0)
                CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:SRC ring init failed, CEid:%d", d->id);
            else if (t == 1)
                CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:DEST ring init failed, CEid:%d", d->id);
            else
                CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:STATUS ring init failed, CEid:%d", d->id);
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_dev_cfg:Init failed ceid:%d,status:%d", d->id, st);
            return st;
        }
        ring_int_apply(d, t + 1, sets[t]);
    }
    d->int_mask |= 1u << 4;
    ce_ring_ctx *s = d->ring[CE_RING_SRC], *ds = d->ring[CE_RING_DEST], *st = d->ring[CE_RING_STATUS];
    if (s != nullptr && s->state == CE_RS_PROGRAMMED) {
        (void)hw_resume(d->id, CE_RING_SRC);
        s->state = CE_RS_RUNNING;
    }
    if (ds != nullptr && ds->state == CE_RS_PROGRAMMED) {
        (void)hw_resume(d->id, CE_RING_DEST);
        ds->state = CE_RS_RUNNING;
        if (st != nullptr)
            st->state = CE_RS_RUNNING;
    }
    return CE_SUCCESS;
}

int int_cfg_check(const ce_int_cfg *s)
{
    if (!s->enable)
        return CE_SUCCESS;
    int16_t t = (int16_t)s->timerth;
    if (t > 128 || t < 0 || s->batchcnt > 64) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_init:Beyond max CE ring int config, batchcnt:%d, timerth:%d",
               s->batchcnt,
               s->timerth);
        return CE_ERR_INVAL;
    }
    if (s->batchcnt == 0 && s->timerth == 0) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_init:Zero CE ring int config, batchcnt:%d, timerth:%d",
               s->batchcnt,
               s->timerth);
        return CE_ERR_INVAL;
    }
    return CE_SUCCESS;
}

int cfg_check(const ce_cfg *c)
{
    if (c->status_entries != c->dest_entries || c->mode > 1)
        return CE_ERR_INVAL;
    if (c->dest_entries < 8 && c->src_entries < 8) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_init:No valid Entry, srentry:%d,dentry:%d,stentry:%d",
               c->src_entries,
               c->dest_entries,
               c->status_entries);
        return CE_ERR_ENTRIES;
    }
    if (c->src_sz_max == 0 || c->src_sz_max > 65535) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init: SRC Size Max Error, src_SZ_max:%d", c->src_sz_max);
        return CE_ERR_SIZE;
    }
    if (c->src_entries >= CE_ENTRIES_LIMIT || c->dest_entries >= CE_ENTRIES_LIMIT || c->status_entries >= CE_ENTRIES_LIMIT) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_init:Entry Err, srentry:%d,dentry:%d,stentry:%d",
               c->src_entries,
               c->dest_entries,
               c->status_entries);
        return CE_ERR_ENTRIES;
    }
    if ((c->flags & (CE_F_COPY | CE_F_RECV)) == (CE_F_COPY | CE_F_RECV)) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:Invalid flag combination, Flags:%d", c->flags);
        return CE_ERR_INVAL;
    }
    if ((c->flags & CE_F_COPY) && (c->src_int.enable || c->dest_int.enable))
        CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "ce_init:SRC ring interrupt enable in copy mode");
    if (c->src_entries == 0 && (c->dest_entries == 0 || c->status_entries == 0)) {
        CE_LOG(CE_LOG_MODULE,
               CE_LOG_ERR,
               "ce_init: Entry Err, srentry:%d,dentry:%d,stsentry:%d",
               c->src_entries,
               c->dest_entries,
               c->status_entries);
        return CE_ERR_ENTRIES;
    }
    int st;
    if (c->src_entries != 0 && (st = int_cfg_check(&c->src_int)) != CE_SUCCESS)
        return st;
    if (c->dest_entries != 0) {
        if ((st = int_cfg_check(&c->dest_int)) != CE_SUCCESS)
            return st;
        if ((st = int_cfg_check(&c->status_int)) != CE_SUCCESS)
            return st;
    }
    return CE_SUCCESS;
}

void common_first_setup(void)
{
    wr(CE_COMMON(CE_C_GATE0), 0);
    wr(CE_COMMON(CE_C_GATE1), 0);
    wr(CE_COMMON(CE_C_020), 0);
    wr(CE_COMMON(CE_C_01C), 0);
    wr(CE_COMMON(CE_C_RESET), 0x240000u);
    wr(CE_COMMON(CE_C_028), 0xFFF00000u);
    wr(CE_COMMON(CE_C_034), 0);
    wr(CE_COMMON(CE_C_038), 0);
    kora_mutex_lock(&g_int_lock);
    wrm(CE_COMMON(CE_C_INT_EN), CE_C_INT_EN_COMMON, CE_C_INT_EN_COMMON);
    kora_mutex_unlock(&g_int_lock);
    wrm(CE_COMMON(CE_C_RING_GATE), 0xFFFu, 0xFFFu);
}

/* Frees everything of an engine that is not (or no longer) in the table. */
void dev_teardown(ce_dev_ctx *d)
{
    for (uint32_t t = 0; t < 3; t++) {
        ce_ring_ctx *r = d->ring[t];
        if (r == nullptr)
            continue;
        if (t != CE_RING_STATUS)
            (void)hw_halt(d->id, t);
        if (r->int_idx >= 1 && r->int_idx <= 3)
            ring_int_enable(d->id, r->int_idx, false);
        hw_ptr_reset(d->id, t);
        if (t == CE_RING_STATUS)
            wrm(CE_DST_BLK(d->id) + CE_S_CTRL, CE_CTRL_ENABLE, 0);
        else
            wrm(blk(d->id, t) + CE_R_CTRL, CE_CTRL_ENABLE, 0);
        ring_free(r);
        d->ring[t] = nullptr;
    }
    fw_free(d);
}

bool pcie_form(void) { return g_pcie_ops != nullptr && g_pd != 2; }

void drv_areas_init(void)
{
    drv_locks_init();
    if (g_common_save == nullptr)
        g_common_save = (uint32_t *)fw_calloc(1, 68);
    if (g_common_save == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_drvinit:Common reg secure allocation Failed, cebuf:0x%x", 0);
        g_drvinit_status = CE_ERR_SIZE;
        return;
    }
    g_ctxt_state = CE_CTXT_LIVE;
    g_dump_size = CE_COREDUMP_SIZE;
    if (g_drv_dump == nullptr)
        g_drv_dump = (uint32_t *)fw_calloc(1, CE_COREDUMP_SIZE);
    if (g_drv_dump == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_drvinit:CE dump buffer allocation Failed, cebuf:0x%x", 0);
        g_drvinit_status = CE_ERR_SIZE;
    }
}

/* The first caller makes the driver's locks; a caller that comes while
 * they are being made waits, so no lock is made again under its holder. */
void drv_locks_init(void)
{
    uint32_t s = __atomic_load_n(&g_locks_state, __ATOMIC_ACQUIRE);
    if (s == 2)
        return;
    s = 0;
    if (__atomic_compare_exchange_n(&g_locks_state, &s, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        kora_mutex_init(&g_drv_lock);
        kora_mutex_init(&g_int_lock);
        __atomic_store_n(&g_locks_state, 2u, __ATOMIC_RELEASE);
        kora_futex_wake(&g_locks_state, 0x7FFFFFFF);
        return;
    }
    while ((s = __atomic_load_n(&g_locks_state, __ATOMIC_ACQUIRE)) != 2)
        kora_futex_wait(&g_locks_state, s);
}

/* The engines' bus and register clocks.  "Clock 0" looks a clock up by
 * name, "clock 1" enables it, "clock 14" asserts (1) or releases (0) its
 * reset.  A clock that cannot be switched is logged: the engines may
 * already run on clocks the boot left on. */
#define CE_CLK_GET_ID 0u
#define CE_CLK_ENABLE 1u
#define CE_CLK_RESET 14u
#define CE_CLK_RESET_WAIT_US 1000
enum { CE_CLK_SNOC_AHB, CE_CLK_PCNOC_AHB, CE_CLK_SNOC_AXI, CE_CLK_COUNT };
const char *const k_clk_names[CE_CLK_COUNT] = {"gcc_snoc_ce_ahb_clk", "gcc_pcnoc_ce_ahb_clk", "gcc_snoc_ce_axi_clk"};
int32_t g_clk_handle = -1;
uint32_t g_clk_id[CE_CLK_COUNT];

int8_t clk_call(uint32_t n, uint32_t a, uint32_t b)
{
    const uint32_t w[2] = {a, b};
    return ClockDriver_Call(g_clk_handle, n, w, 2);
}

void clocks_on(void)
{
    if (g_clk_handle < 0 && ClockDriver_Open(&g_clk_handle, "ce_clk") != 0) {
        g_clk_handle = -1;
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_drvinit:clock driver attach failed");
        return;
    }
    for (uint32_t c = 0; c < CE_CLK_COUNT; c++)
        if (clk_call(CE_CLK_GET_ID, (uint32_t)(uintptr_t)k_clk_names[c], (uint32_t)(uintptr_t)&g_clk_id[c]) != 0)
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_drvinit:clock lookup failed, clk:%d", c);
    static const uint32_t k_order[CE_CLK_COUNT] = {CE_CLK_SNOC_AXI, CE_CLK_SNOC_AHB, CE_CLK_PCNOC_AHB};
    for (uint32_t c : k_order)
        if (clk_call(CE_CLK_ENABLE, g_clk_id[c], 0) != 0)
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_drvinit:clock enable failed, clk:%d", c);
    (void)clk_call(CE_CLK_RESET, g_clk_id[CE_CLK_PCNOC_AHB], 1);
    cmnos_delay_us(CE_CLK_RESET_WAIT_US);
    (void)clk_call(CE_CLK_RESET, g_clk_id[CE_CLK_PCNOC_AHB], 0);
    cmnos_delay_us(CE_CLK_RESET_WAIT_US);
}

}  // namespace ce_int

using namespace ce_int;

void ce_pcie_ops_set(const ce_pcie_ops *ops) { g_pcie_ops = ops; }

void ce_intr_ctrl_attach_set(ce_intr_ctrl_attach_fn_t fn)
{
    g_attach_fn = fn;
    g_intr_h = nullptr;
}

void *ce_isr_entry(void *ctx)
{
    ce_isr(ctx);
    return nullptr;
}

/* ---- set-up and teardown ---------------------------------------------------------- */

int ce_init(uint32_t id, const ce_cfg *cfg, ce_handle *out)
{
    if (cfg == nullptr || out == nullptr || id >= CE_MAX_ENGINES) {
        CE_LOG(
            CE_LOG_MODULE, CE_LOG_ERR, "ce_init: Invalid init param, CEid:%d, cfgptr:0x%x, ceptr:0x%x", id, cfg, out);
        return CE_ERR_INVAL;
    }
    int st = cfg_check(cfg);
    if (st != CE_SUCCESS) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init: Invalid init param, CEid:%d, status:0x%x", id, st);
        return st;
    }
    drv_locks_init();
    kora_mutex_lock(&g_drv_lock);
    const bool pcie = pcie_form();
    if (g_count == 0) {
        if (pcie) {
            uint32_t base = g_pcie_ops->window();
            if (base == 0)
                ERR_FATAL("ce: register window missing", id, 0, 0);
            ce_reg_window_base = base;
        }
        common_first_setup();
    }
    if (g_tbl[id] != nullptr) {
        kora_mutex_unlock(&g_drv_lock);
        return CE_ERR_NOT_INIT;
    }
    ce_dev_ctx *d = (ce_dev_ctx *)fw_calloc(1, sizeof(ce_dev_ctx));
    if (d == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init: Dev handle allocation failed, CEid:%d", id);
        kora_mutex_unlock(&g_drv_lock);
        return CE_ERR_NOMEM;
    }
    d->id = id;
    d->flags = cfg->flags & ~CE_F_LINKED;
    if (!pcie)
        d->flags &= ~CE_F_MSI;
    d->msi_link = 0xFF;
    d->src_sz_max = cfg->src_sz_max;
    d->sig = cfg->sig;
    d->reserved = cfg->reserved;
    d->sig_mask = cfg->sig_mask;
    d->result_budget = cfg->result_budget;
    d->sig_kind = cfg->sig_kind;
    d->state = CE_DEV_SETUP;
    if (d->flags & CE_F_MSI) {
        st = g_pcie_ops->engine_start(d, cfg);
        if (st != CE_SUCCESS) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init: MSI set-up failed CEid:%d staus:%d", id, st);
            fw_free(d);
            kora_mutex_unlock(&g_drv_lock);
            return st;
        }
    }
    st = ce_dev_cfg(d, cfg);
    if (st != CE_SUCCESS) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init: RING Init Error CEid:%d staus:%d", id, st);
        if (d->flags & CE_F_MSI)
            g_pcie_ops->engine_stop(d);
        dev_teardown(d);
        kora_mutex_unlock(&g_drv_lock);
        return st;
    }
    if (d->int_used && !(d->flags & CE_F_MSI)) {
        wrm(CE_INTR_ROUTE_REG, CE_INTR_ROUTE_BIT(id), CE_INTR_ROUTE_BIT(id));
        DalDeviceHandle *h = intr_handle();
        if (h == nullptr || DalInterruptController_RegisterISR(h, CE_INTR_NUM_BASE + id, ce_isr_entry, d,
                                                               DALINTRCTRL_TRIGGER_HIGH) != 0) {
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init:CE irq register failed, CEid:%d", id);
            wrm(CE_INTR_ROUTE_REG, CE_INTR_ROUTE_BIT(id), 0);
            dev_teardown(d);
            kora_mutex_unlock(&g_drv_lock);
            return CE_ERR_IRQ;
        }
        d->irq_num = CE_INTR_NUM_BASE + id;
        d->irq_arg = d;
    }
    d->state = CE_DEV_READY;
    g_count++;
    g_tbl[id] = d;
    CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "ce_init:CE init sucess, CEid:%d", id);
    kora_mutex_unlock(&g_drv_lock);
    *out = d;
    return CE_SUCCESS;
}

int ce_deinit(ce_handle d)
{
    if (d == nullptr) {
        CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_deinit:NULL CE handle, cehandle:0x%x", d);
        return CE_ERR_INVAL;
    }
    drv_locks_init();
    kora_mutex_lock(&g_drv_lock);
    uint32_t id = d->id;
    if (id >= CE_MAX_ENGINES || g_tbl[id] != d) {
        kora_mutex_unlock(&g_drv_lock);
        return CE_ERR_INVAL;
    }
    bool common = (d->int_mask & (1u << 4)) != 0;
    if (d->irq_num != 0) {
        DalDeviceHandle *h = intr_handle();
        if (h != nullptr)
            (void)DalInterruptController_Unregister(h, d->irq_num);
        wrm(CE_INTR_ROUTE_REG, CE_INTR_ROUTE_BIT(id), 0);
    }
    g_tbl[id] = nullptr;
    g_count--;
    if (d->flags & CE_F_MSI)
        g_pcie_ops->engine_stop(d);
    if (common && g_count == 0) {
        kora_mutex_lock(&g_int_lock);
        wrm(CE_COMMON(CE_C_INT_EN), CE_C_INT_EN_COMMON, 0);
        kora_mutex_unlock(&g_int_lock);
    }
    g_dump_bufs[id] = nullptr;
    dev_teardown(d);
    CE_LOG(CE_LOG_MODULE, CE_LOG_INFO, "ce_deinit:CE deinit sucess, CEid:%d", id);
    kora_mutex_unlock(&g_drv_lock);
    return CE_SUCCESS;
}
