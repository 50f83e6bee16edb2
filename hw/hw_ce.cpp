/*
 * Copy-engine model (see hw_ce.h): what the engines do when the firmware
 * writes a ring index or the host rings a doorbell.
 *
 * On the target the engines run on their own and fetch descriptors over
 * the bus; here a transfer runs to completion inside the register write
 * (or doorbell) that made it possible, on the writer's thread.  A transfer
 * waits, changing nothing, while the other half has no buffer posted.
 *
 * Locking rule: g_lock guards every engine's model state and is held while
 * entries and buffers are moved; interrupt lines and host frames are raised
 * after it is released, so an interrupt handler may write the registers.
 * g_lock is a spin lock: it is taken on every register access of the
 * firmware and held for a few moves.
 *
 * The engines' registers are plain registers in a flat window of the
 * register space (hw_model::flat_window), so that the model's many reads
 * of them cost an array access.
 */
#include "hw/hw_ce.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "hostlink/hostlink.h"
#include "hw/hw_chip_ie.h"
#include "hw/hw_model.h"
#include "hw/hw_spin_lock.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_ce {
namespace {

/* Entry words are little-endian, as this machine is: one unaligned load or
 * store each. */
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "entry words are read in place");
uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void wr32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

struct host_set {
    uint32_t reg[H_CTRL / 4 + 1];
    bool valid;
    uint32_t src_tp, dst_tp;  /* entry indexes the model has taken */
    uint32_t refused;
    uint8_t *shadow; /* H_SHADOW's memory, found when the set was applied */
};

/* A firmware ring resolved for the register values it was read with: the
 * ring is looked up again (through the memory map) only when one of them
 * changes.  A ring that could not be resolved is not remembered. */
struct ring_memo {
    uint32_t base, size, ctrl;
    bool valid;
    uint8_t *entries;
    uint32_t n;
};

/* A shadow word's memory for the register value it was resolved for. */
struct shadow_memo {
    uint32_t reg;
    bool valid;
    uint8_t *p;
};

struct engine {
    host_set host;
    counters cnt;
    uint32_t src_misc, dst_misc;
    ring_memo src_ring, dst_ring, sts_ring;
    shadow_memo src_shadow, dst_shadow, sts_shadow;
};

hw_model::spin_lock g_lock;
std::atomic<uint32_t> g_regs[CE_REG_SIZE / 4]; /* the flat window of the engines' registers */

/* The engines' own registers, read and written in the window directly
 * (what hw_model::peek and poke do for it, without the call). */
inline uint32_t reg(uint32_t addr) { return g_regs[(addr - CE_REG_BASE) / 4].load(std::memory_order_relaxed); }
inline void reg_set(uint32_t addr, uint32_t v) { g_regs[(addr - CE_REG_BASE) / 4].store(v, std::memory_order_relaxed); }
engine g_ce[CE_COUNT];
uint32_t g_wdog = 0x211, g_gxival, g_gxierr, g_iface = 0x81;
uint32_t g_dropped;
bool g_strict = true;
bool g_installed;
bool g_chip; /* the PCIe-attached chip's form */

/* Lines to raise and drop once g_lock is released: at most one of each
 * kind per engine and call. */
struct line_list {
    uint32_t line[CE_COUNT * 2];
    uint32_t n = 0;
    void push_back(uint32_t l)
    {
        if (n < CE_COUNT * 2)
            line[n++] = l;
    }
    const uint32_t *begin() const { return line; }
    const uint32_t *end() const { return line + n; }
};

struct pending {
    line_list fw_lines;
    line_list fw_clear;
    line_list host_lines;
};

bool pow2_ok(uint32_t n) { return n >= 2 && n <= 16384 && (n & (n - 1)) == 0; }

/* ---- bus addresses -------------------------------------------------------- */

/* Host memory as the link maps it, taken at the start of every call into
 * the model (g_lock held): the link may map or unmap it between calls. */
hostlink::host_memory g_host_mem;

void host_mem_refresh() { g_host_mem = hostlink::image_host_memory(); }

/* g_host_mem.at(bus, len), inline: [bus, bus + len) inside host memory. */
uint8_t *host_mem(uint64_t bus, uint32_t len)
{
    const uint64_t off = bus - hostlink::HOST_MEM_BUS_BASE;
    if (g_host_mem.base == nullptr || bus < hostlink::HOST_MEM_BUS_BASE || off + len > g_host_mem.size)
        return nullptr;
    return g_host_mem.base + off;
}


/* An identity mapping of the image (kora regions and mappings whose bus
 * address is their virtual one): where the driver's descriptor rings live. */
uint8_t *identity_mem(uint64_t bus, uint32_t len)
{
    uint32_t pa = 0, sz = 0;
    if (bus > 0xFFFFFFFFull || kora_mem_mapping_query((uint32_t)bus, &pa, &sz) != KORA_EOK)
        return nullptr;
    if (pa != bus || sz < len)
        return nullptr;
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(bus));
}

uint8_t *fw_buffer(uint64_t bus, uint32_t len)
{
    if (len == 0)
        len = 1;
    if (uint8_t *p = hw_model::region_mem(bus, len))
        return p;
    if (uint8_t *p = host_mem(bus, len))
        return p;
    return g_strict ? nullptr : identity_mem(bus, len);
}

uint8_t *fw_ring_mem(uint64_t bus, uint32_t len)
{
    if (uint8_t *p = hw_model::region_mem(bus, len))
        return p;
    if (uint8_t *p = host_mem(bus, len))
        return p;
    return identity_mem(bus, len);
}

/* ---- firmware rings --------------------------------------------------------- */

struct fw_ring {
    uint8_t *entries = nullptr;
    uint32_t n = 0;          /* entries */
    uint32_t words = 0;      /* entry words */
    uint32_t hp = 0, tp = 0; /* entry indexes */
};

/* A ring the firmware set up: enabled, sized in whole power-of-two entries,
 * with memory the model can reach.  false leaves *r empty. */
bool fw_ring_get(uint32_t blk, uint32_t base_off, uint32_t size_off, uint32_t ctrl_off, uint32_t words, fw_ring *r,
                 ring_memo &memo)
{
    const uint32_t ctrl = reg(blk + ctrl_off);
    if (!(ctrl & CTRL_ENABLE))
        return false;
    const uint32_t size = reg(blk + size_off);
    const uint32_t base = reg(blk + base_off);
    if (memo.valid && memo.base == base && memo.size == size && memo.ctrl == ctrl) {
        r->entries = memo.entries;
        r->n = memo.n;
        r->words = words;
        return true;
    }
    memo.valid = false;
    uint32_t sz_words = (size >> 8) & 0xFFFF;
    uint32_t n = sz_words / words;
    if (n < 2 || (n & (n - 1)) != 0 || n * words != sz_words)
        return false;
    uint8_t *p = fw_ring_mem(base, n * words * 4);
    if (p == nullptr)
        return false;
    r->entries = p;
    r->n = n;
    r->words = words;
    memo = ring_memo{base, size, ctrl, true, p, n};
    return true;
}

uint32_t idx_of(uint32_t reg_words, const fw_ring &r) { return ((reg_words & 0xFFFF) / r.words) & (r.n - 1); }

void write_shadow(uint32_t blk, uint32_t shadow_off, uint32_t words, shadow_memo &memo)
{
    const uint32_t at = reg(blk + shadow_off);
    if (!memo.valid || memo.reg != at) {
        memo.p = fw_ring_mem(at, 4);
        memo.reg = at;
        memo.valid = memo.p != nullptr;
    }
    std::atomic_thread_fence(std::memory_order_release); /* entries before the position */
    if (memo.valid)
        wr32(memo.p, words);
}

/* The routing register lives in the interrupt-route block when that is
 * installed, else in plain storage. */
bool route_on(uint32_t n)
{
    if (g_chip)
        return true;
    uint32_t group = (CE_ROUTE_REG - INTR_ROUTE_GROUP_BASE) / 4;
    uint32_t v = hw_model::intr_route_get(group) | hw_model::peek(CE_ROUTE_REG) /* outside the window */;
    return (v >> (n + CE_ROUTE_BIT0)) & 1;
}

/* ---- host rings -------------------------------------------------------------- */

uint32_t hreg(const host_set &h, uint32_t off) { return h.reg[off / 4]; }

/* Callers have reached the host's rings in host memory this call, so the
 * shadow found when the set was applied is still mapped. */
void host_shadow(engine &e, uint32_t word, uint32_t value)
{
    uint8_t *p = e.host.shadow;
    std::atomic_thread_fence(std::memory_order_release);
    if (p != nullptr)
        wr32(p + word * 4, value);
}

/* ---- transfers --------------------------------------------------------------- */

/*
 * The transfers of one call run under g_lock, which every register access
 * of the firmware takes too, so the positions are kept locally and the
 * registers and shadows get the final ones once the last transfer is done:
 * whoever looks at them sees whole transfers only, and all of those the
 * call made.
 */

/* Host SRC -> firmware DEST, as many whole transfers as both sides allow. */
void move_down(uint32_t n, engine &e, pending &out)
{
    host_set &h = e.host;
    uint32_t hn = hreg(h, H_SRC_ENTRIES);
    if (!h.valid || hn == 0)
        return;
    const uint32_t hhp = (hreg(h, H_SRC_HP) / 4) & (hn - 1);
    if (h.src_tp == hhp)
        return; /* the host has posted nothing new */
    uint8_t *hsrc = host_mem(hreg(h, H_SRC_BASE), hn * SRC_ENTRY_SIZE);
    fw_ring dst, sts;
    if (hsrc == nullptr || !fw_ring_get(dst_block(n), R_BASE, R_SIZE, R_CTRL, 2, &dst, e.dst_ring) ||
        !fw_ring_get(dst_block(n), R_STS_BASE, R_STS_SIZE, R_STS_CTRL, 4, &sts, e.sts_ring) || sts.n != dst.n)
        return;
    if (reg(dst_block(n) + R_DST_HALT) & 2)
        return;
    const uint32_t dhp = idx_of(reg(dst_block(n) + R_HP), dst);
    const uint32_t max = reg(dst_block(n) + R_DST_MAXLEN) & 0xFFFF;
    uint32_t dtp = idx_of(reg(dst_block(n) + R_TP), dst);
    bool moved = false;
    while (h.src_tp != hhp && dtp != dhp) {
        /* One transfer: host entries up to the first without gather. */
        uint32_t last = h.src_tp;
        while ((rd32(hsrc + last * SRC_ENTRY_SIZE + 4) & F_GATHER) && ((last + 1) & (hn - 1)) != hhp)
            last = (last + 1) & (hn - 1);
        if (rd32(hsrc + last * SRC_ENTRY_SIZE + 4) & F_GATHER)
            break; /* the rest of the gather is not posted yet */
        dst_entry d = unpack_dst(dst.entries + dtp * DST_ENTRY_SIZE);
        uint8_t *dp = fw_buffer(d.addr, max);
        uint32_t total = 0;
        src_entry se{};
        for (uint32_t i = h.src_tp;; i = (i + 1) & (hn - 1)) {
            se = unpack_src(hsrc + i * SRC_ENTRY_SIZE);
            uint32_t take = se.len;
            const uint8_t *sp = host_mem(se.addr, se.len ? se.len : 1);
            if (sp == nullptr) {
                take = 0;
                h.refused++;
                e.cnt.host_refused++;
            }
            if (total + take > max) {
                take = max - total;
                e.cnt.truncated++;
            }
            if (dp != nullptr && take != 0)
                std::memcpy(dp + total, sp, take);
            total += take;
            if (i == last)
                break;
        }
        if (dp == nullptr) {
            e.cnt.fw_refused++;
            kora_sim::trace("hw: ce%u DEST buffer 0x%llx in no region row, transfer dropped", n,
                            (unsigned long long)d.addr);
            total = 0;
        }
        status_entry st{};
        st.flags = se.flags & (F_BIT9 | F_BIT10);
        st.len = (uint16_t)total;
        st.meta = se.meta;
        pack_status(sts.entries + dtp * STS_ENTRY_SIZE, st);
        dtp = (dtp + 1) & (dst.n - 1);
        h.src_tp = (last + 1) & (hn - 1);
        e.cnt.down++;
        e.cnt.bytes_down += total;
        moved = true;
    }
    if (!moved)
        return;
    reg_set(dst_block(n) + R_TP, dtp * 2);
    reg_set(dst_block(n) + R_STS_HP, dtp * 4);
    write_shadow(dst_block(n), R_SHADOW, dtp * 2, e.dst_shadow);
    write_shadow(dst_block(n), R_STS_SHADOW, dtp * 4, e.sts_shadow);
    host_shadow(e, 0, h.src_tp * 4);
    host_shadow(e, 3, h.refused);
    out.host_lines.push_back(CE_IRQ_BASE + n);
    e.cnt.host_irqs++;
    bool enabled = ((reg(common_reg(C_STS_INT_EN)) >> n) & 1) || ((reg(common_reg(C_INT_EN)) >> (n + 12)) & 1);
    if (enabled && route_on(n)) {
        out.fw_lines.push_back(CE_IRQ_BASE + n);
        e.cnt.fw_irqs++;
    }
}

/* Firmware SRC -> host DEST. */
void move_up(uint32_t n, engine &e, pending &out)
{
    host_set &h = e.host;
    uint32_t hn = hreg(h, H_DST_ENTRIES);
    if (!h.valid || hn == 0 || h.dst_tp == ((hreg(h, H_DST_HP) / 2) & (hn - 1)))
        return; /* no host buffer to fill */
    fw_ring src;
    if (!fw_ring_get(src_block(n), R_BASE, R_SIZE, R_CTRL, 4, &src, e.src_ring) || (reg(src_block(n) + R_SRC_HALT) & 8))
        return;
    bool host_ok = h.valid && hn != 0;
    uint8_t *hdst = host_ok ? host_mem(hreg(h, H_DST_BASE), hn * DST_ENTRY_SIZE) : nullptr;
    uint8_t *hsts = host_ok ? host_mem(hreg(h, H_STS_BASE), hn * STS_ENTRY_SIZE) : nullptr;
    if (hdst == nullptr || hsts == nullptr)
        return;
    const uint32_t hhp = (hreg(h, H_DST_HP) / 2) & (hn - 1);
    const uint32_t hmax = hreg(h, H_MAX_LEN) & 0xFFFF;
    const uint32_t shp = idx_of(reg(src_block(n) + R_HP), src);
    uint32_t stp = idx_of(reg(src_block(n) + R_TP), src);
    bool moved = false;
    while (stp != shp && h.dst_tp != hhp) {
        uint32_t last = stp;
        while ((rd32(src.entries + last * SRC_ENTRY_SIZE + 4) & F_GATHER) &&
               ((last + 1) & (src.n - 1)) != shp)
            last = (last + 1) & (src.n - 1);
        if (rd32(src.entries + last * SRC_ENTRY_SIZE + 4) & F_GATHER)
            break;
        dst_entry d = unpack_dst(hdst + h.dst_tp * DST_ENTRY_SIZE);
        uint8_t *dp = host_mem(d.addr, hmax ? hmax : 1);
        if (dp == nullptr) {
            h.refused++;
            e.cnt.host_refused++;
        }
        uint32_t total = 0;
        src_entry se{};
        for (uint32_t i = stp;; i = (i + 1) & (src.n - 1)) {
            se = unpack_src(src.entries + i * SRC_ENTRY_SIZE);
            uint32_t take = se.len;
            const uint8_t *sp = fw_buffer(se.addr, se.len);
            if (sp == nullptr) {
                take = 0;
                e.cnt.fw_refused++;
                kora_sim::trace("hw: ce%u SRC buffer 0x%llx in no region row, sent as 0 bytes", n,
                                (unsigned long long)se.addr);
            }
            if (total + take > hmax) {
                take = hmax - total;
                e.cnt.truncated++;
            }
            if (dp != nullptr && take != 0)
                std::memcpy(dp + total, sp, take);
            total += take;
            if (i == last)
                break;
        }
        if (dp == nullptr)
            total = 0;
        status_entry st{};
        st.flags = se.flags & (F_BIT9 | F_BIT10);
        st.len = (uint16_t)total;
        st.meta = se.meta;
        pack_status(hsts + h.dst_tp * STS_ENTRY_SIZE, st);
        h.dst_tp = (h.dst_tp + 1) & (hn - 1);
        stp = (last + 1) & (src.n - 1);
        e.cnt.up++;
        e.cnt.bytes_up += total;
        moved = true;
    }
    if (!moved)
        return;
    host_shadow(e, 1, h.dst_tp * 2);
    host_shadow(e, 2, h.dst_tp * 4);
    host_shadow(e, 3, h.refused);
    reg_set(src_block(n) + R_TP, stp * 4);
    write_shadow(src_block(n), R_SHADOW, stp * 4, e.src_shadow);
    out.host_lines.push_back(CE_IRQ_BASE + n);
    e.cnt.host_irqs++;
    if ((reg(common_reg(C_INT_EN)) >> n) & 1 && route_on(n)) {
        out.fw_lines.push_back(CE_IRQ_BASE + n);
        e.cnt.fw_irqs++;
    }
}

/* Caller holds g_lock and has refreshed the host memory. */
/*
 * Firmware SRC -> firmware DEST on a local-copy engine (no host half):
 * each SRC entry's bytes go to the buffer of the DEST entry at the same
 * position, and the STATUS entry there gets the SRC entry's length and
 * meta.  Source and destination are bus addresses of a region row or of
 * host memory; a transfer with either end outside them, or longer than
 * the engine's DEST buffers, moves no bytes and reports length 0.
 */
void move_local(uint32_t n, engine &e, pending &out)
{
    if (!((LOCAL_COPY_ENGINES >> n) & 1u) || e.host.valid)
        return;
    fw_ring src, dst, sts;
    if (!fw_ring_get(src_block(n), R_BASE, R_SIZE, R_CTRL, 4, &src, e.src_ring) ||
        !fw_ring_get(dst_block(n), R_BASE, R_SIZE, R_CTRL, 2, &dst, e.dst_ring) ||
        !fw_ring_get(dst_block(n), R_STS_BASE, R_STS_SIZE, R_STS_CTRL, 4, &sts, e.sts_ring) || sts.n != dst.n)
        return;
    if ((reg(src_block(n) + R_SRC_HALT) & 8) || (reg(dst_block(n) + R_DST_HALT) & 2))
        return;
    const uint32_t shp = idx_of(reg(src_block(n) + R_HP), src);
    const uint32_t dhp = idx_of(reg(dst_block(n) + R_HP), dst);
    const uint32_t max = reg(dst_block(n) + R_DST_MAXLEN) & 0xFFFF;
    uint32_t stp = idx_of(reg(src_block(n) + R_TP), src);
    uint32_t dtp = idx_of(reg(dst_block(n) + R_TP), dst);
    bool moved = false;
    while (stp != shp && dtp != dhp) {
        const src_entry se = unpack_src(src.entries + stp * SRC_ENTRY_SIZE);
        const dst_entry d = unpack_dst(dst.entries + dtp * DST_ENTRY_SIZE);
        const uint8_t *sp = fw_buffer(se.addr, se.len);
        uint8_t *dp = fw_buffer(d.addr, se.len);
        uint32_t len = se.len;
        if (sp == nullptr || dp == nullptr || (max != 0 && len > max)) {
            e.cnt.fw_refused++;
            kora_sim::trace("hw: ce%u local copy 0x%llx -> 0x%llx (%u bytes) refused",
                            n,
                            (unsigned long long)se.addr,
                            (unsigned long long)d.addr,
                            len);
            len = 0;
        } else if (len != 0) {
            std::memmove(dp, sp, len);
        }
        status_entry st{};
        st.flags = se.flags & (F_BIT9 | F_BIT10);
        st.len = (uint16_t)len;
        st.meta = se.meta;
        pack_status(sts.entries + dtp * STS_ENTRY_SIZE, st);
        stp = (stp + 1) & (src.n - 1);
        dtp = (dtp + 1) & (dst.n - 1);
        e.cnt.local++;
        e.cnt.bytes_local += len;
        moved = true;
    }
    if (!moved)
        return;
    reg_set(src_block(n) + R_TP, stp * 4);
    write_shadow(src_block(n), R_SHADOW, stp * 4, e.src_shadow);
    reg_set(dst_block(n) + R_TP, dtp * 2);
    reg_set(dst_block(n) + R_STS_HP, dtp * 4);
    write_shadow(dst_block(n), R_SHADOW, dtp * 2, e.dst_shadow);
    write_shadow(dst_block(n), R_STS_SHADOW, dtp * 4, e.sts_shadow);
    const bool enabled = ((reg(common_reg(C_STS_INT_EN)) >> n) & 1) || ((reg(common_reg(C_INT_EN)) >> (n + 12)) & 1);
    if (enabled && route_on(n)) {
        out.fw_lines.push_back(CE_IRQ_BASE + n);
        e.cnt.fw_irqs++;
    }
}

/* What a write can start: a transfer waits only on the registers of its
 * own direction (downward: the DEST block and the host's SRC ring; upward:
 * the SRC block and the host's DEST ring), and every call leaves nothing
 * movable behind, so a write runs only the directions it can move. */
enum : uint32_t { RUN_DOWN = 1, RUN_UP = 2, RUN_LOCAL = 4, RUN_ALL = 7 };

void run_engine(uint32_t n, pending &out, uint32_t dirs = RUN_ALL)
{
    if (dirs & RUN_DOWN)
        move_down(n, g_ce[n], out);
    if (dirs & RUN_UP)
        move_up(n, g_ce[n], out);
    if (dirs & RUN_LOCAL)
        move_local(n, g_ce[n], out);
}

/*
 * The engine's line is a level: it stays up while the firmware leaves one
 * of the engine's interrupts enabled, and drops when the firmware disables
 * them all (its interrupt handler does, before it hands the work to a
 * thread).  Enabling again while the STATUS ring holds entries the firmware
 * has not read raises it again, so nothing that arrived while interrupts
 * were off is missed.  g_lock held.
 */
void update_line(uint32_t n, pending &out)
{
    const uint32_t line = CE_IRQ_BASE + n;
    const uint32_t int_en = reg(common_reg(C_INT_EN));
    const bool en_src = (int_en >> n) & 1;
    const bool en_sts = ((reg(common_reg(C_STS_INT_EN)) >> n) & 1) || ((int_en >> (n + 12)) & 1);
    if (!en_src && !en_sts) {
        if (hw_model::line_asserted(line))
            out.fw_clear.push_back(line);
        return;
    }
    const bool sts_pending = (reg(dst_block(n) + R_STS_HP) & 0xFFFF) != (reg(dst_block(n) + R_STS_TP) & 0xFFFF);
    if (en_sts && sts_pending && route_on(n) && (g_chip || !hw_model::line_asserted(line)))
        out.fw_lines.push_back(line);
}

/* The interrupt-engine bit of engine n's MSI. */
uint32_t msi_ce_of(uint32_t n)
{
    const uint32_t bit = reg(src_block(n) + R_MSI_DATA) & 0x3Fu;
    return bit >= hw_chip::IE_CE_FIRST_BIT && bit < 32 ? bit - hw_chip::IE_CE_FIRST_BIT : n;
}

void deliver(const pending &out)
{
    if ((out.fw_lines.n | out.fw_clear.n | out.host_lines.n) == 0)
        return;
    if (g_chip) {
        for (uint32_t line : out.fw_lines)
            hw_chip::ce_raise(msi_ce_of(line - CE_IRQ_BASE));
    } else {
        for (uint32_t line : out.fw_clear)
            hw_model::deassert_line(line);
        for (uint32_t line : out.fw_lines)
            hw_model::assert_line(line);
    }
    for (uint32_t line : out.host_lines) {
        uint8_t b[4];
        wr32(b, line);
        hostlink::image_send(hostlink::CH_INTR, b, sizeof b); /* nothing when no host is connected */
    }
}

/* ---- firmware window hooks ---------------------------------------------------- */

bool fw_read(uint32_t addr, uint32_t *value, void *)
{
    uint32_t off = addr - CE_REG_BASE;
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    if (off >= CE_COMMON) {
        uint32_t c = off - CE_COMMON;
        switch (c) {
        case C_WDOG: *value = g_wdog; return true;
        case C_GXIVAL: *value = g_gxival & 0x01010101u; return true;
        case C_GXIERR: *value = g_gxierr & 0x3F3F3Fu; return true;
        case C_IFACE0: case C_IFACE0 + 4: case C_IFACE0 + 8: case C_IFACE0 + 12: *value = g_iface; return true;
        default: return false;
        }
    }
    uint32_t n = off / CE_ENGINE_STRIDE, r = off % CE_ENGINE_STRIDE;
    uint32_t blk = r >= CE_DST_BLOCK ? dst_block(n) : src_block(n);
    uint32_t o = r % CE_DST_BLOCK;
    if (r < CE_DST_BLOCK && o == R_SRC_MISC) {
        *value = g_ce[n].src_misc & 0x1F;
        return true;
    }
    if (r >= CE_DST_BLOCK && o == R_DST_MISC) {
        *value = g_ce[n].dst_misc & 0x3F;
        return true;
    }
    /* Idle (bit 7, read only).  A transfer here finishes inside the write
     * that started it, so DEST and STATUS are always idle; a SRC ring is busy
     * while entries wait for a host buffer. */
    uint32_t ctrl = 0;
    if (o == R_CTRL)
        ctrl = blk + R_CTRL;
    else if (r >= CE_DST_BLOCK && o == R_STS_CTRL)
        ctrl = blk + R_STS_CTRL;
    else
        return false;
    uint32_t v = reg(ctrl) | CTRL_IDLE;
    if (r < CE_DST_BLOCK && (reg(blk + R_HP) & 0xFFFF) != (reg(blk + R_TP) & 0xFFFF))
        v &= ~CTRL_IDLE;
    *value = v;
    return true;
}

bool fw_write(uint32_t addr, uint32_t value, void *)
{
    uint32_t off = addr - CE_REG_BASE;
    pending out;
    {
        std::lock_guard<hw_model::spin_lock> g(g_lock);
        host_mem_refresh();
        if (off >= CE_COMMON) {
            /* No common register holds a transfer back: only the lines of
             * the engines whose enables changed can move. */
            const uint32_t old = reg(addr);
            reg_set(addr, value);
            const uint32_t changed = old ^ value;
            const uint32_t c = off - CE_COMMON;
            for (uint32_t n = 0; changed != 0 && n < CE_COUNT; n++) {
                bool mine = c == C_INT_EN       ? ((changed >> n) & 1) || ((changed >> (n + 12)) & 1)
                            : c == C_STS_INT_EN ? (changed >> n) & 1
                                                : false;
                if (mine)
                    update_line(n, out);
            }
        } else {
            uint32_t n = off / CE_ENGINE_STRIDE, r = off % CE_ENGINE_STRIDE;
            bool dst = r >= CE_DST_BLOCK;
            uint32_t o = r % CE_DST_BLOCK;
            uint32_t v = value;
            if (!dst && o == R_SRC_HALT) {
                v = (v & 4) ? (v | 8) : (v & ~8u);
                if (v & 0x10) {
                    reg_set(src_block(n) + R_TP, 0);
                    write_shadow(src_block(n), R_SHADOW, 0, g_ce[n].src_shadow);
                }
            } else if (dst && o == R_DST_HALT) {
                v = (v & 1) ? (v | 2) : (v & ~2u);
                if (v & 4) {
                    reg_set(dst_block(n) + R_TP, 0);
                    write_shadow(dst_block(n), R_SHADOW, 0, g_ce[n].dst_shadow);
                }
                if (v & 8) {
                    reg_set(dst_block(n) + R_STS_HP, 0);
                    write_shadow(dst_block(n), R_STS_SHADOW, 0, g_ce[n].sts_shadow);
                }
            }
            reg_set(addr, v);
            /* The STATUS read index holds nothing back: the STATUS ring
             * shares the DEST ring's positions, which the DEST write index
             * bounds. */
            if (!(dst && o == R_STS_TP))
                run_engine(n, out, dst ? RUN_DOWN | RUN_LOCAL : RUN_UP | RUN_LOCAL);
        }
    }
    deliver(out);
    return true;
}

/* ---- the host's set --------------------------------------------------------- */

void host_apply(uint32_t n, engine &e)
{
    host_set &h = e.host;
    h.valid = false;
    h.src_tp = h.dst_tp = 0;
    if (!(hreg(h, H_CTRL) & 1)) {
        /* A stop clears the host's indexes with the model's: a later set
         * starts with empty rings, never with entries of an earlier one. */
        h.reg[H_SRC_HP / 4] = h.reg[H_DST_HP / 4] = h.reg[H_STS_TP / 4] = 0;
        return;
    }
    uint32_t sn = hreg(h, H_SRC_ENTRIES), dn = hreg(h, H_DST_ENTRIES);
    bool ok = (sn == 0 || pow2_ok(sn)) && (dn == 0 || pow2_ok(dn)) && (sn | dn) != 0;
    if (ok && sn && !host_mem(hreg(h, H_SRC_BASE), sn * SRC_ENTRY_SIZE))
        ok = false;
    if (ok && dn &&
        (!host_mem(hreg(h, H_DST_BASE), dn * DST_ENTRY_SIZE) ||
         !host_mem(hreg(h, H_STS_BASE), dn * STS_ENTRY_SIZE)))
        ok = false;
    if (!ok) {
        e.cnt.host_refused++;
        return;
    }
    h.valid = true;
    h.shadow = host_mem(hreg(h, H_SHADOW), HOST_SHADOW_SIZE);
    host_shadow(e, 0, 0);
    host_shadow(e, 1, 0);
    host_shadow(e, 2, 0);
    (void)n;
}

bool host_write_locked(uint32_t addr, uint32_t value, pending &out)
{
    host_mem_refresh();
    if (addr < CE_HOST_BASE || addr >= CE_HOST_BASE + CE_COUNT * CE_HOST_STRIDE || (addr & 3))
        return false;
    uint32_t n = (addr - CE_HOST_BASE) / CE_HOST_STRIDE, o = (addr - CE_HOST_BASE) % CE_HOST_STRIDE;
    if (o > H_CTRL)
        return false;
    engine &e = g_ce[n];
    host_set &h = e.host;
    uint32_t old = h.reg[o / 4];
    h.reg[o / 4] = value;
    if (o == H_CTRL) {
        host_apply(n, e);
    } else if (o == H_SRC_HP || o == H_DST_HP || o == H_STS_TP) {
        /* An index beyond the ring is the host's mistake: refused, kept as it was. */
        uint32_t cnt = o == H_SRC_HP ? hreg(h, H_SRC_ENTRIES) : hreg(h, H_DST_ENTRIES);
        uint32_t words = o == H_DST_HP ? 2 : 4;
        if (!h.valid || cnt == 0 || value % words != 0 || value / words >= cnt) {
            h.reg[o / 4] = old;
            e.cnt.host_refused++;
            return true;
        }
    } else if (h.valid) {
        /* Ring settings change only through H_CTRL. */
        h.reg[o / 4] = old;
        e.cnt.host_refused++;
        return true;
    }
    /* The host's doorbells move their own direction; its STATUS read index
     * holds nothing back. */
    if (o == H_SRC_HP)
        run_engine(n, out, RUN_DOWN);
    else if (o == H_DST_HP)
        run_engine(n, out, RUN_UP);
    else if (o != H_STS_TP)
        run_engine(n, out);
    return true;
}

bool host_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    uint32_t n = (addr - CE_HOST_BASE) / CE_HOST_STRIDE, o = (addr - CE_HOST_BASE) % CE_HOST_STRIDE;
    *value = (o <= H_CTRL && !(o & 3)) ? g_ce[n].host.reg[o / 4] : 0;
    return true;
}

bool host_write(uint32_t addr, uint32_t value, void *)
{
    pending out;
    bool took;
    {
        std::lock_guard<hw_model::spin_lock> g(g_lock);
        took = host_write_locked(addr, value, out);
    }
    deliver(out);
    return took;
}

}  // namespace

/* ---- entry formats ------------------------------------------------------------ */

void pack_src(uint8_t out[SRC_ENTRY_SIZE], const src_entry &e)
{
    wr32(out, (uint32_t)e.addr);
    wr32(out + 4, (uint32_t)(e.addr >> 32 & 0xFF) | (e.flags & (F_BIT9 | F_BIT10 | F_GATHER)) |
                      (uint32_t)e.len << 16);
    wr32(out + 8, e.meta);
    wr32(out + 12, (uint32_t)e.field << 20);
}

src_entry unpack_src(const uint8_t in[SRC_ENTRY_SIZE])
{
    uint32_t w1 = rd32(in + 4);
    src_entry e{};
    e.addr = rd32(in) | (uint64_t)(w1 & 0xFF) << 32;
    e.flags = w1 & (F_BIT9 | F_BIT10 | F_GATHER);
    e.len = (uint16_t)(w1 >> 16);
    e.meta = (uint16_t)rd32(in + 8);
    e.field = (uint8_t)(rd32(in + 12) >> 20);
    return e;
}

void pack_dst(uint8_t out[DST_ENTRY_SIZE], const dst_entry &e)
{
    wr32(out, (uint32_t)e.addr);
    wr32(out + 4, (uint32_t)(e.addr >> 32 & 0xFF) | (uint32_t)e.field << 20);
}

dst_entry unpack_dst(const uint8_t in[DST_ENTRY_SIZE])
{
    uint32_t w1 = rd32(in + 4);
    return dst_entry{rd32(in) | (uint64_t)(w1 & 0xFF) << 32, (uint8_t)(w1 >> 20)};
}

void pack_status(uint8_t out[STS_ENTRY_SIZE], const status_entry &e)
{
    wr32(out, (e.flags & 0xF00) | (uint32_t)e.len << 16);
    wr32(out + 4, (uint32_t)e.value);
    wr32(out + 8, (uint32_t)(e.value >> 32) & 0xFFFF);
    wr32(out + 12, e.meta);
}

status_entry unpack_status(const uint8_t in[STS_ENTRY_SIZE])
{
    uint32_t w0 = rd32(in);
    status_entry e{};
    e.flags = w0 & 0xF00;
    e.len = (uint16_t)(w0 >> 16);
    e.value = rd32(in + 4) | (uint64_t)(rd32(in + 8) & 0xFFFF) << 32;
    e.meta = (uint16_t)rd32(in + 12);
    return e;
}

/* ---- life ------------------------------------------------------------------------ */

void install()
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    if (g_installed)
        return;
    hw_model::flat_window(CE_REG_BASE, CE_REG_SIZE, g_regs);
    hw_model::add_block({"ce", CE_REG_BASE, CE_REG_SIZE, fw_read, fw_write, nullptr});
    hw_model::add_block({"ce_host", CE_HOST_BASE, CE_COUNT * CE_HOST_STRIDE, host_read, host_write, nullptr});
    g_installed = true;
}

void install_chip()
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    g_chip = true;
}

bool chip_read(uint32_t off, uint32_t *value)
{
    if (!g_chip || off < CHIP_CE_OFFSET || off - CHIP_CE_OFFSET >= CE_REG_SIZE)
        return false;
    const uint32_t addr = CE_REG_BASE + (off - CHIP_CE_OFFSET);
    if (!fw_read(addr, value, nullptr))
        *value = reg(addr);
    return true;
}

bool chip_write(uint32_t off, uint32_t value)
{
    if (!g_chip || off < CHIP_CE_OFFSET || off - CHIP_CE_OFFSET >= CE_REG_SIZE)
        return false;
    return fw_write(CE_REG_BASE + (off - CHIP_CE_OFFSET), value, nullptr);
}

void uninstall()
{
    {
        std::lock_guard<hw_model::spin_lock> g(g_lock);
        if (!g_installed)
            return;
        g_installed = false;
    }
    hw_model::remove_block(CE_REG_BASE);
    hw_model::remove_block(CE_HOST_BASE);
}

void reset()
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    for (engine &e : g_ce)
        e = engine{};
    g_wdog = 0x211;
    g_gxival = g_gxierr = 0;
    g_iface = 0x81;
    g_dropped = 0;
    g_strict = true;
}

void link_attach()
{
    hostlink::image_on(hostlink::CH_DOORBELL, [](const uint8_t *p, size_t n) { doorbell(p, n); });
}

void link_detach() { hostlink::image_on(hostlink::CH_DOORBELL, nullptr); }

bool doorbell(const uint8_t *payload, size_t n)
{
    if (payload == nullptr || n != 8) {
        std::lock_guard<hw_model::spin_lock> g(g_lock);
        g_dropped++;
        return false;
    }
    uint32_t addr = rd32(payload), value = rd32(payload + 4);
    pending out;
    bool took;
    {
        std::lock_guard<hw_model::spin_lock> g(g_lock);
        took = host_write_locked(addr, value, out);
        if (!took)
            g_dropped++;
    }
    if (took)
        hw_model::detail::log_write(addr, value);
    deliver(out);
    return took;
}

void set_strict_dma(bool strict)
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    g_strict = strict;
}

void inject_gxi(uint32_t gxival, uint32_t gxierr)
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    g_gxival = gxival;
    g_gxierr = gxierr;
}

void inject_misc(uint32_t ce, uint32_t ring, uint32_t miscval)
{
    if (ce >= CE_COUNT)
        return;
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    (ring == 0 ? g_ce[ce].src_misc : g_ce[ce].dst_misc) = miscval;
}

void set_wdog(uint32_t bits)
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    g_wdog = bits;
}

void set_iface_idle(uint32_t bits)
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    g_iface = bits;
}

void raise_error_irq(uint32_t ce)
{
    if (ce >= CE_COUNT)
        return;
    pending out;
    out.fw_lines.push_back(CE_IRQ_BASE + ce);
    {
        std::lock_guard<hw_model::spin_lock> g(g_lock);
        g_ce[ce].cnt.fw_irqs++;
    }
    deliver(out);
}

counters get_counters(uint32_t ce)
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    return ce < CE_COUNT ? g_ce[ce].cnt : counters{};
}

uint32_t dropped_doorbells()
{
    std::lock_guard<hw_model::spin_lock> g(g_lock);
    return g_dropped;
}

}  // namespace hw_ce
