/*
 * The PCSS rings (see phyrf_pcss_ipc.h).
 */
#include "phy/pcss/phyrf_pcss_ipc.h"

#include <cstring>

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_subs.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"

#define PCSS_LOG_MODULE 3u
#define PCSS_LOG_LEVEL 4u

namespace {

constexpr uint32_t ELEM_BYTES = 8u;
constexpr uint32_t CARVE_START = 128u;

enum : uint32_t {
    W_ARRAY = 0,
    W_SIZE = 1,
    W_COUNT = 2,
    W_PROD = 3,
    W_RES = 4,
    W_CONS = 5,
    W_READ = 6,
    W_BASE = 8,
    W_STATE = 9
};

struct irq_cfg {
    cmnos_thread_blk *thread;
    uint32_t bit;
};

uint32_t g_area;
uint64_t g_buf_bus[PHYRF_PCSS_IPC_RINGS];
irq_cfg g_irq[PHYRF_PCSS_IPC_RINGS];
/* Per PCSS: the thread and signal bit of its IPC interrupt (bit 255: none). */
irq_cfg g_ipc[PHYRF_PCSS_IPC_PCSS] = {{nullptr, PHYRF_PCSS_IPC_NO_BIT}, {nullptr, PHYRF_PCSS_IPC_NO_BIT}};
phyrf_pcss_ipc_debug g_dbg;
kora_mutex_t g_lock;
bool g_lock_ready;

struct locked {
    locked()
    {
        if (!g_lock_ready) {
            (void)kora_mutex_init(&g_lock);
            g_lock_ready = true;
        }
        (void)kora_mutex_lock(&g_lock);
    }
    ~locked() { (void)kora_mutex_unlock(&g_lock); }
};

/* A ring whose header words all check out. */
struct ring_view {
    uint32_t hdr = 0;   /* header address */
    uint32_t array = 0; /* element array address */
    uint32_t n = 0;     /* element count */
    bool ok = false;
    uint32_t get(uint32_t w) const { return hwio_read(hdr + 4u * w); }
    void set(uint32_t w, uint32_t v) const { hwio_write(hdr + 4u * w, v); }
    uint32_t elem(uint32_t i) const { return array + i * ELEM_BYTES; }
};

bool inside(uint32_t addr, uint32_t bytes)
{
    return g_area != 0 && addr >= g_area && bytes <= PHY_PCSS_RINGSET_BYTES &&
           addr - g_area <= PHY_PCSS_RINGSET_BYTES - bytes;
}

/* The ring of PCSS phy with its checks; writes the last-access record. */
ring_view view(const phyrf_phy_ctx *phy, uint32_t ring)
{
    ring_view v;
    if (phy == nullptr || phy->phy_id != 0 || g_area == 0 || ring >= PHYRF_PCSS_IPC_RINGS)
        return v;
    const uint32_t off = hwio_read(g_area + PHY_PCSS_HDR_TABLE_OFF + 4u * ring);
    g_dbg.hdr_off = off;
    g_dbg.time_lo = (uint32_t)cmnos_time_us();
    g_dbg.ring = ring;
    if (off == 0)
        return v;
    v.hdr = phy->regs + off;
    if (!inside(v.hdr, PHY_PCSS_HDR_BYTES)) {
        g_dbg.invalid++;
        return v;
    }
    v.n = v.get(W_COUNT);
    v.array = v.get(W_BASE) + v.get(W_ARRAY);
    const bool idx_ok = v.get(W_PROD) < v.n && v.get(W_RES) < v.n && v.get(W_CONS) < v.n && v.get(W_READ) < v.n;
    if (v.get(W_SIZE) != ELEM_BYTES || v.n == 0 || v.n > PHY_PCSS_RINGSET_BYTES / ELEM_BYTES || !idx_ok ||
        !inside(v.array, v.n * ELEM_BYTES)) {
        g_dbg.invalid++;
        return v;
    }
    v.ok = true;
    return v;
}

void barrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

/* The doorbell: bits 0-3 of the PCSS doorbell register := 1, the
 * register effect of the chip layer's doorbell operation, written here so
 * that it rings on every band the image serves. */
void doorbell(const phyrf_phy_ctx *phy)
{
    const uint32_t reg = phy->regs + PHY_PCSS_DOORBELL_OFF;
    hwio_write(reg, (hwio_read(reg) & ~PHY_PCSS_DOORBELL_MASK) | 1u);
}

/* Rings never set up, and the buffer rings with their buffer size. */
bool skipped(uint32_t ring, uint32_t band_mask)
{
    if (ring == 1 || ring == 3 || ring == 4 || ring == 6 || ring == 7 || ring == 10)
        return true;
    return ring >= 2 && ring <= 4 && (band_mask & 2u) == 0;
}

void fill_buffers(phyrf_phy_ctx *phy, uint32_t ring, uint32_t n)
{
    if (g_buf_bus[ring] == 0) {
        void *p = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, n * PHYRF_PCSS_IPC_BUF_BYTES, 8);
        uint64_t bus = 0;
        if (p == nullptr || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)p, &bus))
            return; /* no bus address: the ring stays empty */
        memset(p, 0, n * PHYRF_PCSS_IPC_BUF_BYTES);
        g_buf_bus[ring] = bus;
    }
    uint64_t elems[PHY_PCSS_RINGSET_BYTES / ELEM_BYTES];
    for (uint32_t k = 0; k < n; k++)
        elems[k] = (g_buf_bus[ring] | PHYRF_PCSS_IPC_BUF_MARK) + (uint64_t)k * PHYRF_PCSS_IPC_BUF_BYTES;
    (void)phyrf_pcss_ipc_write_block(phy, ring, elems, n);
}

}  // namespace

uint32_t phyrf_pcss_ipc_cfg_count(uint32_t ring)
{
    static const uint16_t k[16] = {1, 0, 24, 0, 0, 16, 0, 0, 16, 48, 0, 8, 8, 8, 16, 0};
    return ring < 16 ? k[ring] : 0u;
}

uint32_t phyrf_pcss_ipc_area(const phyrf_phy_ctx *phy) { return phy != nullptr && phy->phy_id == 0 ? g_area : 0u; }

uint32_t phyrf_pcss_ipc_setup(phyrf_phy_ctx *phy, uint32_t offset, uint32_t band_mask)
{
    if (phy == nullptr || phy->phy_id != 0 || phy->regs == 0)
        return 0;
    uint32_t rings = 0;
    {
        locked l;
        g_area = phy->regs + offset;
        for (uint32_t i = 0; i < PHY_PCSS_RINGSET_BYTES; i += 4)
            hwio_write(g_area + i, 0);
        uint32_t cursor = (g_area + CARVE_START + 3u) & ~7u;
        for (uint32_t ring = 0; ring < PHYRF_PCSS_IPC_RINGS; ring++) {
            const uint32_t cnt = phyrf_pcss_ipc_cfg_count(ring);
            if (skipped(ring, band_mask) || cnt == 0)
                continue;
            const uint32_t bytes = PHY_PCSS_HDR_BYTES + (cnt + 1u) * ELEM_BYTES;
            if (!inside(cursor, bytes))
                break;
            const uint32_t hdr = cursor;
            cursor = (cursor + bytes + 3u) & ~3u;
            const uint32_t w[10] = {hdr + PHY_PCSS_HDR_BYTES - phy->regs,
                                    ELEM_BYTES,
                                    cnt + 1u,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    phy->regs,
                                    ring <= 1 ? 1u : 0u};
            for (uint32_t i = 0; i < 10; i++)
                hwio_write(hdr + 4u * i, w[i]);
            hwio_write(g_area + PHY_PCSS_HDR_TABLE_OFF + 4u * ring, hdr - phy->regs);
            hwio_write(g_area, ++rings);
        }
    }
    barrier();
    for (uint32_t ring = 2; ring <= 4; ring++)
        if (!skipped(ring, band_mask) && phyrf_pcss_ipc_cfg_count(ring) != 0)
            fill_buffers(phy, ring, phyrf_pcss_ipc_cfg_count(ring) + 1u);
    return rings;
}

uint32_t phyrf_pcss_ipc_reserve(phyrf_phy_ctx *phy, uint32_t ring, uint32_t *count)
{
    if (count == nullptr)
        return 0;
    locked l;
    const ring_view v = view(phy, ring);
    if (!v.ok || *count == 0) {
        *count = 0;
        return 0;
    }
    const uint32_t res = v.get(W_RES), cons = v.get(W_CONS);
    const uint32_t free = (cons + v.n - res - 1u) % v.n;
    uint32_t k = free < v.n - res ? free : v.n - res;
    if (k > *count)
        k = *count;
    *count = k;
    if (k == 0)
        return 0;
    v.set(W_RES, (res + k) % v.n);
    barrier();
    return v.elem(res);
}

uint32_t phyrf_pcss_ipc_read(phyrf_phy_ctx *phy, uint32_t ring, uint32_t *count)
{
    if (count == nullptr)
        return 0;
    locked l;
    const ring_view v = view(phy, ring);
    if (!v.ok || *count == 0) {
        *count = 0;
        return 0;
    }
    const uint32_t rd = v.get(W_READ), prod = v.get(W_PROD);
    const uint32_t avail = (prod + v.n - rd) % v.n;
    uint32_t k = avail < v.n - rd ? avail : v.n - rd;
    if (k > *count)
        k = *count;
    *count = k;
    if (k == 0)
        return 0;
    v.set(W_READ, (rd + k) % v.n);
    barrier();
    return v.elem(rd);
}

void phyrf_pcss_ipc_commit(phyrf_phy_ctx *phy, uint32_t ring, uint32_t count, uint32_t kick)
{
    {
        locked l;
        const ring_view v = view(phy, ring);
        if (!v.ok)
            return;
        v.set(W_PROD, (v.get(W_PROD) + count % v.n) % v.n);
        barrier();
        const uint32_t flag = g_area + PHY_PCSS_FLAG_TABLE_OFF + 4u * ring;
        if (hwio_read(flag) == 0)
            hwio_write(flag, 1);
    }
    if (kick != 0)
        doorbell(phy);
}

void phyrf_pcss_ipc_release(phyrf_phy_ctx *phy, uint32_t ring, uint32_t count)
{
    locked l;
    const ring_view v = view(phy, ring);
    if (!v.ok)
        return;
    v.set(W_CONS, (v.get(W_CONS) + count % v.n) % v.n);
    barrier();
    const uint32_t flag = g_area + PHY_PCSS_FLAG_TABLE_OFF + 4u * ring;
    if (hwio_read(flag) == 1)
        hwio_write(flag, 0);
}

uint32_t phyrf_pcss_ipc_write_block(phyrf_phy_ctx *phy, uint32_t ring, const uint64_t *elems, uint32_t count)
{
    if (elems == nullptr)
        return 0;
    locked l;
    const ring_view v = view(phy, ring);
    if (!v.ok || count > v.n)
        return 0;
    uint32_t at = v.get(W_PROD);
    for (uint32_t i = 0; i < count; i++, at = (at + 1u) % v.n)
        phyrf_pcss_ipc_elem_set(v.elem(at), elems[i]);
    barrier();
    v.set(W_PROD, at);
    v.set(W_STATE, 1);
    return 1;
}

uint32_t phyrf_pcss_ipc_drain(phyrf_phy_ctx *phy, uint32_t ring, uint64_t *out, uint32_t max)
{
    locked l;
    const ring_view v = view(phy, ring);
    if (!v.ok)
        return 0;
    for (uint32_t i = 0; i < v.n; i++) {
        if (out != nullptr && i < max)
            out[i] = phyrf_pcss_ipc_elem_get(v.elem(i));
        phyrf_pcss_ipc_elem_set(v.elem(i), 0);
    }
    v.set(W_STATE, 0);
    for (uint32_t w = W_PROD; w <= 7u; w++)
        v.set(w, 0);
    barrier();
    return v.n;
}

uint32_t phyrf_pcss_ipc_index(phyrf_phy_ctx *phy, uint32_t ring, phyrf_pcss_idx which)
{
    locked l;
    const ring_view v = view(phy, ring);
    return v.ok && which >= PHYRF_PCSS_IDX_COUNT && which <= PHYRF_PCSS_IDX_READ ? v.get(which) : 0u;
}

void phyrf_pcss_ipc_set_read(phyrf_phy_ctx *phy, uint32_t ring, uint32_t index)
{
    locked l;
    const ring_view v = view(phy, ring);
    if (v.ok && index < v.n)
        v.set(W_READ, index);
}

uint32_t phyrf_pcss_ipc_flag_get(phyrf_phy_ctx *phy, uint32_t ring)
{
    if (phyrf_pcss_ipc_area(phy) == 0 || ring >= PHYRF_PCSS_IPC_RINGS)
        return 0;
    return hwio_read(g_area + PHY_PCSS_FLAG_TABLE_OFF + 4u * ring);
}

void phyrf_pcss_ipc_flag_set(phyrf_phy_ctx *phy, uint32_t ring, uint32_t value)
{
    if (phyrf_pcss_ipc_area(phy) != 0 && ring < PHYRF_PCSS_IPC_RINGS)
        hwio_write(g_area + PHY_PCSS_FLAG_TABLE_OFF + 4u * ring, value);
}

uint64_t phyrf_pcss_ipc_elem_get(uint32_t addr) { return (uint64_t)hwio_read(addr + 4u) << 32 | hwio_read(addr); }

void phyrf_pcss_ipc_elem_set(uint32_t addr, uint64_t value)
{
    hwio_write(addr, (uint32_t)value);
    hwio_write(addr + 4u, (uint32_t)(value >> 32));
}

void phyrf_pcss_ipc_irq_cfg_set(phyrf_phy_ctx *phy, uint32_t ring, cmnos_thread_blk *thread, uint32_t bit)
{
    if (phy != nullptr && phy->phy_id == 0 && ring < PHYRF_PCSS_IPC_RINGS)
        g_irq[ring] = irq_cfg{thread, bit};
}

uint32_t phyrf_pcss_ipc_irq_cfg_get(phyrf_phy_ctx *phy, uint32_t ring, cmnos_thread_blk **thread, uint32_t *bit)
{
    if (phy == nullptr || phy->phy_id != 0 || ring >= PHYRF_PCSS_IPC_RINGS)
        return 0;
    if (thread != nullptr)
        *thread = g_irq[ring].thread;
    if (bit != nullptr)
        *bit = g_irq[ring].bit;
    return 1;
}

bool phyrf_pcss_ipc_ring_irq_awake(const phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return false;
    if ((hcaChipSleepState & 0x81u) == HCA_SLEEP_HW_DTIM) {
        WLAN_LOG(PCSS_LOG_MODULE,
                 PCSS_LOG_LEVEL,
                 "PcssIpcRingIRQHandler: PS Mode, ignoring IPC Ring IRQ! phyId:%d",
                 (uint32_t)phy->phy_id);
        return false;
    }
    return true;
}

uint32_t PcssIpcRingIRQHandler(phyrf_phy_ctx *phy)
{
    if (phy == nullptr || phy->phy_id != 0)
        return 0;
    if (!phyrf_pcss_ipc_ring_irq_awake(phy))
        return 0;
    uint32_t n = 0;
    for (uint32_t ring = 1; ring < PHYRF_PCSS_IPC_RINGS; ring++) {
        const uint32_t prod = phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_PRODUCED);
        const uint32_t rd = phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_READ);
        const irq_cfg c = g_irq[ring];
        if (prod == rd || c.thread == nullptr || c.bit > 63u)
            continue;
        cmnos_thread_signal_raise(c.thread->sig, c.bit);
        n++;
    }
    return n;
}

uint32_t PhyErrorCommand(phyrf_phy_ctx *phy, uint32_t type, uint32_t param, uint32_t wait)
{
    uint32_t one = 1;
    const uint32_t e = phyrf_pcss_ipc_reserve(phy, PHYRF_PCSS_CMD_RING, &one);
    if (e == 0)
        return 0;
    const bool with_param = (type & 0xFFu) == PHYRF_PCSS_CMD_TYPE_PARAM;
    const uint32_t w0 = (type & 0xFFu) | (with_param ? param << 8 : 0u);
    phyrf_pcss_ipc_elem_set(e, (uint64_t)(with_param ? 0xFFFFu : 0u) << 32 | w0);
    phyrf_pcss_ipc_commit(phy, PHYRF_PCSS_CMD_RING, 1, 1);
    if (wait == 0)
        return 1;
    uint32_t pending = 0;
    for (uint32_t i = 0; i < PHYRF_PCSS_CMD_POLLS; i++) {
        const uint32_t n = phyrf_pcss_ipc_index(phy, PHYRF_PCSS_CMD_RING, PHYRF_PCSS_IDX_COUNT);
        if (n == 0)
            break; /* the ring went invalid under us */
        pending = (phyrf_pcss_ipc_index(phy, PHYRF_PCSS_CMD_RING, PHYRF_PCSS_IDX_PRODUCED) + n -
                   phyrf_pcss_ipc_index(phy, PHYRF_PCSS_CMD_RING, PHYRF_PCSS_IDX_CONSUMED)) %
                  n;
        if (pending == 0) {
            g_dbg.ring_counter = 0;
            return 1;
        }
        busy_wait_us(PHYRF_PCSS_CMD_POLL_US);
    }
    g_dbg.ring_counter = pending;
    WLAN_LOG(PCSS_LOG_MODULE, PCSS_LOG_LEVEL, "PhyErrorCommand: Ucode hasn't consumed the events");
    return 0;
}

const phyrf_pcss_ipc_debug *phyrf_pcss_ipc_debug_get(void) { return &g_dbg; }

void phyrf_pcss_ipc_reset(void)
{
    g_area = 0;
    memset(g_buf_bus, 0, sizeof g_buf_bus);
    memset(g_irq, 0, sizeof g_irq);
    for (irq_cfg &c : g_ipc)
        c = irq_cfg{nullptr, PHYRF_PCSS_IPC_NO_BIT};
    memset(&g_dbg, 0, sizeof g_dbg);
}

uint32_t phyrf_pcss_ipc_irq_number(uint32_t pcss)
{
    return pcss == 0 ? PHYRF_PCSS_IPC_IRQ0 : pcss == 1 ? PHYRF_PCSS_IPC_IRQ1 : PHYRF_PCSS_IPC_IRQ_NONE;
}

void phyrf_pcss_ipc_ipc_signal_set(uint32_t pcss, cmnos_thread_blk *thread, uint32_t bit)
{
    if (pcss < PHYRF_PCSS_IPC_PCSS)
        g_ipc[pcss] = irq_cfg{thread, bit};
}

uint32_t PcssIpcIRQHandler(uint32_t irq)
{
    uint32_t pcss = PHYRF_PCSS_IPC_PCSS;
    for (uint32_t i = 0; i < PHYRF_PCSS_IPC_PCSS; i++)
        if (phyrf_pcss_ipc_irq_number(i) == irq)
            pcss = i;
    if ((hcaChipSleepState & 0x81u) == HCA_SLEEP_HW_DTIM) {
        WLAN_LOG(PCSS_LOG_MODULE,
                 PCSS_LOG_LEVEL,
                 "PcssIpcIRQHandler: PS Mode, ignoring IPC IRQ! phyId:%d",
                 pcss < PHYRF_PCSS_IPC_PCSS ? pcss : 0xFFu);
        return 0;
    }
    if (pcss >= PHYRF_PCSS_IPC_PCSS)
        return 0;
    const irq_cfg c = g_ipc[pcss];
    if (c.thread == nullptr || c.bit == PHYRF_PCSS_IPC_NO_BIT || c.bit > 63u)
        return 0;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(pcss);
    cmnos_thread_signal_handler_set(c.thread->thread_id, c.bit, phy);
    cmnos_thread_signal_raise(c.thread->sig, c.bit);
    return 1;
}
