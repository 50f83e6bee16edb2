/*
 * The radio chip's debug-trace components (see hw_chip_qdss.h).  The
 * registers are the chip's register file; the lock states are the model's.
 */
#include "hw/hw_chip_qdss.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "chips/pcie/qdss.h"
#include "hw/hw_chip.h"
#include "hw/hw_tmc_model.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

// The callbacks through which the three controller models reach the chip's register file;
// etr_flush and qdss_host_read also read the controllers' registers there directly.
const hw_model::tmc_store k_store = {reg_read, reg_write};
// The order is fixed: window_base, tmc_of and g_sts_reads use the same numbers 0 to 2, and the
// code picks out the router to memory as index 1. Moving an entry means changing all of them
// together.
hw_model::tmc_model g_tmc[3] = {{k_store, QDSS_TMC_ETB_CX}, {k_store, QDSS_TMC_ETR}, {k_store, QDSS_TMC_ETB_WLSX}};

/* The locked components, by window base. */
constexpr uint32_t k_locked_windows = 3 + QDSS_FUNNELS + 1 + 2 + 4;
// Maps a window number to its chip offset: the table's entries come first, then the funnels. The
// three controllers must lead the table, because tmc_of takes numbers below 3 for controllers.
uint32_t window_base(uint32_t i)
{
    constexpr uint32_t other[] = {QDSS_TMC_ETB_CX,
                                  QDSS_TMC_ETR,
                                  QDSS_TMC_ETB_WLSX,
                                  QDSS_CTRL_WIN1,
                                  QDSS_LOW_FUNNEL_A,
                                  QDSS_LOW_FUNNEL_B,
                                  MAC_TRC_FUNNEL_A,
                                  MAC_TRC_FUNNEL_B,
                                  MAC_TRC_FUNNEL_C,
                                  MAC_TLV_TRACE};
    constexpr uint32_t n_other = sizeof other / sizeof other[0];
    static_assert(n_other + QDSS_FUNNELS == k_locked_windows, "every locked window");
    return i < n_other ? other[i] : QDSS_FUNNEL_AT(i - n_other);
}
// Static storage starts as zero, so each window is locked until the key is written. The index is
// the number window_of returns.
std::atomic<bool> g_unlocked[k_locked_windows];

/* Traced storage beside the locked windows. */
struct range {
    uint32_t base;
    uint32_t bytes;
};
constexpr range k_traced[] = {
    {QDSS_CTRL_WIN2, 0x2000},
    {QDSS_CTRL_WIN4, 0x1000},
    {QDSS_CTRL_WIN5, 0x1000},
    {QDSS_CTRL_WIN6, 0x1000},
    {UMAC_NOC_PROBE, UMAC_NOC_PROBE_BYTES},
    {MAC_EVT_CTRL, MAC_EVT_BYTES},
    {MAC_TRC_CTI, 0x1000}, /* the MAC's trigger block: written without a key */
    {MAC_EVT_SEL & ~0xFFFu, 0x1000},
    {MAC_TLV_PORT_SEL & ~0xFFFu, 0x1000},
    {MAC_TLV_CTRL & ~0xFFFu, 0x1000},
    {MAC_TRC_MASK & ~0xFFFu, 0x1000},
    {PHY_EVT_TRACE, 0x1000},
};

int window_of(uint32_t off)
{
    for (uint32_t i = 0; i < k_locked_windows; i++) {
        uint32_t b = window_base(i);
        // The lower bound is tested first so that the unsigned subtraction cannot wrap for an
        // offset below the window.
        if (off >= b && off - b < QDSS_WINDOW_BYTES)
            return static_cast<int>(i);
    }
    return -1;
}

bool traced(uint32_t off)
{
    for (const range &r : k_traced)
        if (off >= r.base && off - r.base < r.bytes)
            return true;
    return false;
}

// Gives nullptr for the funnels and the other lock-only windows; the host hooks then use the
// register file alone.
hw_model::tmc_model *tmc_of(uint32_t window) { return window < 3 ? &g_tmc[window] : nullptr; }

// Runs on across flushes, so a reader of the memory can tell a later flush's words from an earlier
// one's; only its low 24 bits go into a word.
std::atomic<uint32_t> g_seq;
std::atomic<uint32_t> g_sts_reads[3];

/* The data pages the router's scatter-gather table at pa lists. */
std::vector<uint64_t> sg_pages(uint64_t pa)
{
    std::vector<uint64_t> pages;
    // The limit of 64 tables ends the walk when link entries form a loop.
    for (uint32_t tables = 0; tables < 64; tables++) {
        const uint8_t *t = sram(pa, 4096);
        if (t == nullptr)
            return pages;
        bool linked = false;
        for (uint32_t e = 0; e < 1024; e++) {
            uint32_t w;
            memcpy(&w, t + 4 * e, 4);
            // For example, the entry 0x00801002 has type 2 and gives page 0x80100000. The cast to
            // 64 bits comes before the shift, or address bits 32-39 would be lost.
            uint64_t page = static_cast<uint64_t>(w & ~0xFu) << 8; /* bits 4-31: address bits 12-39 */
            uint32_t type = w & 0x3u;
            // Type 3 goes on at another table and adds no data page. Type 0 ends the list without
            // a page, type 1 is the last page, and type 2 is a page with more to follow.
            if (type == 3) {
                pa = page;
                linked = true;
                break;
            }
            if (type == 0)
                return pages;
            pages.push_back(page);
            if (type == 1)
                return pages;
        }
        // A table whose 1024 entries hold neither an end nor a link ends the list too.
        if (!linked)
            return pages;
    }
    return pages;
}

/* The router at a manual flush while enabled: trace words into its
 * memory from its write pointer on. */
void etr_flush(void)
{
    const uint32_t b = QDSS_TMC_ETR;
    if ((reg_read(b + TMC_CTL) & 1u) == 0)
        return;
    const uint32_t base = reg_read(b + TMC_DBALO);
    if ((reg_read(b + TMC_AXICTL) & TMC_AXICTL_SG) != 0) {
        std::vector<uint64_t> pages = sg_pages(base);
        if (pages.empty())
            return;
        /* The write pointer is the base plus the offset into the listed
         * pages taken as one buffer. */
        const uint64_t bytes = pages.size() * 4096ull;
        const uint32_t rwp = reg_read(b + TMC_RWP);
        // A write pointer outside the listed pages starts again at offset 0, which keeps the page
        // index below in range.
        uint64_t at = rwp >= base && rwp - base < bytes ? rwp - base : 0;
        bool wrapped = false;
        for (uint32_t i = 0; i < QDSS_ETR_WORDS_PER_FLUSH; i++) {
            uint32_t w = 0x7E000000u | (g_seq++ & 0xFFFFFFu);
            uint8_t *p = sram(pages[at / 4096] + at % 4096, 4);
            // A word whose address has no memory behind it is dropped, but the offset and the
            // sequence number still move on.
            if (p != nullptr)
                memcpy(p, &w, 4);
            at += 4;
            // A flush writes 4096 words, 16384 bytes. With five pages (20480 bytes) the first
            // flush from offset 0 ends at 16384 without a wrap; the second wraps and ends at
            // 12288. Four pages wrap exactly at the end of one flush.
            if (at >= bytes) {
                at = 0;
                wrapped = true;
            }
        }
        reg_write(b + TMC_RWP, base + static_cast<uint32_t>(at));
        if (wrapped)
            g_tmc[1].set_full(true);
        return;
    }
    // The size register counts 32-bit words: 0x400 gives 4096 bytes, which one flush goes round
    // four times.
    const uint32_t size = reg_read(b + TMC_RSZ) * 4u;
    if (size == 0)
        return;
    uint32_t wp = reg_read(b + TMC_RWP);
    if (wp < base || wp - base >= size)
        wp = base;
    bool wrapped = false;
    for (uint32_t i = 0; i < QDSS_ETR_WORDS_PER_FLUSH; i++) {
        uint32_t w = 0x7E000000u | (g_seq++ & 0xFFFFFFu);
        uint8_t *p = sram(wp, 4);
        if (p != nullptr)
            memcpy(p, &w, 4);
        wp += 4;
        if (wp - base >= size) {
            wp = base;
            wrapped = true;
        }
    }
    reg_write(b + TMC_RWP, wp);
    if (wrapped)
        g_tmc[1].set_full(true);
}

}  // namespace

// Reads need no unlock. The lock status, the device id and the status count are handled before the
// model is asked; what the model does not answer comes from the register file. Offsets in k_traced
// alone give false here, since only writes to them are hooked.
bool qdss_host_read(uint32_t offset, uint32_t *value)
{
    int w = window_of(offset);
    if (w < 0)
        return false;
    const uint32_t rel = offset - window_base(static_cast<uint32_t>(w));
    if (rel == QDSS_LSR) {
        *value = g_unlocked[w].load() ? 0u : QDSS_LSR_LOCKED;
        return true;
    }
    hw_model::tmc_model *t = tmc_of(static_cast<uint32_t>(w));
    if (t != nullptr && rel == TMC_STS)
        g_sts_reads[w]++;
    if (t != nullptr && rel == TMC_DEVID) {
        *value = w == 1 ? TMC_DEVID_ETR : 0u;
        return true;
    }
    if (t != nullptr && t->read(rel, value))
        return true;
    *value = reg_read(offset);
    return true;
}

bool qdss_host_write(uint32_t offset, uint32_t value)
{
    int w = window_of(offset);
    if (w < 0) {
        if (!traced(offset))
            return false;
        kora_sim::trace("hw_chip: trace write 0x%08x = 0x%08x", offset, value);
        reg_write(offset, value);
        return true;
    }
    kora_sim::trace("hw_chip: trace write 0x%08x = 0x%08x", offset, value);
    const uint32_t rel = offset - window_base(static_cast<uint32_t>(w));
    // Must come before the lock check, otherwise a locked window could never be opened.
    if (rel == QDSS_LAR) {
        g_unlocked[w].store(value == QDSS_UNLOCK_KEY);
        return true;
    }
    if (!g_unlocked[w].load()) {
        kora_sim::trace("hw_chip: trace write 0x%08x refused: locked", offset);
        // The refused write still counts as taken, so the caller does not carry it out by another
        // way.
        return true;
    }
    hw_model::tmc_model *t = tmc_of(static_cast<uint32_t>(w));
    if (t == nullptr) {
        reg_write(offset, value);
        return true;
    }
    t->write(rel, value);
    // Runs after the model has taken the write, and only for the router; etr_flush checks the
    // enable bit itself.
    if (w == 1 && rel == TMC_FFCR && (value & TMC_FFCR_FLUSHMAN) != 0)
        etr_flush();
    // A new buffer address puts the write pointer at its start, so the next flush begins there.
    if (w == 1 && rel == TMC_DBALO)
        reg_write(QDSS_TMC_ETR + TMC_RWP, value);
    return true;
}

// The controller is named by its window base, such as QDSS_TMC_ETR, not by its index; an unknown
// base changes nothing and gives false.
bool qdss_chip_tmc_set_full(uint32_t tmc, bool full)
{
    for (hw_model::tmc_model &t : g_tmc)
        if (t.base() == tmc) {
            t.set_full(full);
            return true;
        }
    return false;
}

bool qdss_chip_tmc_ram_load(uint32_t tmc, const uint32_t *words, uint32_t n)
{
    for (hw_model::tmc_model &t : g_tmc)
        if (t.base() == tmc) {
            // The words are copied into a vector, so the caller's array need only last for this
            // call; it must hold n words.
            t.ram_load(std::vector<uint32_t>(words, words + n));
            return true;
        }
    return false;
}

bool qdss_chip_tmc_hold_busy(uint32_t tmc, bool stuck)
{
    for (hw_model::tmc_model &t : g_tmc)
        if (t.base() == tmc) {
            t.hold_busy(stuck);
            return true;
        }
    return false;
}

uint32_t qdss_chip_sts_reads(uint32_t tmc)
{
    for (uint32_t i = 0; i < 3; i++)
        if (g_tmc[i].base() == tmc)
            return g_sts_reads[i].load();
    return 0;
}

void qdss_chip_reset(void)
{
    // Goes straight to the register file, past qdss_host_write, so locked windows are cleared as
    // well and nothing is traced.
    for (uint32_t i = 0; i < k_locked_windows; i++)
        for (uint32_t off = 0; off < QDSS_WINDOW_BYTES; off += 4)
            reg_write(window_base(i) + off, 0);
    for (const range &r : k_traced)
        for (uint32_t off = 0; off < r.bytes; off += 4)
            reg_write(r.base + off, 0);
    for (auto &n : g_sts_reads)
        n.store(0);
    for (hw_model::tmc_model &t : g_tmc)
        t.hold_busy(false);
    for (auto &u : g_unlocked)
        u.store(false);
    for (hw_model::tmc_model &t : g_tmc)
        t.ram_load({});
    g_seq.store(0);
}

}  // namespace hw_chip
