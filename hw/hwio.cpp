/*
 * Register accessors of the image: hwio_read, hwio_write, hwio_write_masked.
 *
 * On the target these are single loads and stores to the register windows;
 * here the windows stay inaccessible memory and every access is a call into
 * the hardware model (hw/hw_model.h): the block that claims the address sees
 * it through its hooks, and every other register is plain storage.
 *
 * Called from any image thread and from the model's own threads, often per
 * frame on the data path: an access never fails and never blocks for longer
 * than a short critical section (or what the block's hook does).
 *
 * With KORA_TRACE=1 every write prints one line (KORA_TRACE_WRITES narrows
 * that to an address range or a model block); the switch is read once, so
 * a write costs only a predictable branch when tracing is off.
 */
#include "hw/hwio.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "chips/int/window.h"
#include "hw/hw_ext_chip.h"
#include "hw/hw_model.h"
#include "kora/kora_sim.h"

using hw_model::hw_block;
namespace model = hw_model::detail;

/* The radio window's status registers (hw_wlss.cpp) come with every user of
 * the accessors. */
extern const int hw_wlss_linked;
[[gnu::used]] static const int *const k_hw_wlss = &hw_wlss_linked;
/* The trace fabric and bus time-out blocks (hw_qdss.cpp) likewise. */
extern const int hw_qdss_linked;
[[gnu::used]] static const int *const k_hw_qdss = &hw_qdss_linked;
/* The MAC's transmit-side registers (hw_mac_xmit.cpp) likewise. */
extern const int hw_mac_xmit_linked;
[[gnu::used]] static const int *const k_hw_mac_xmit = &hw_mac_xmit_linked;

namespace {

/* The window's distance from where the firmware's addresses put it: 0 for
 * the integrated image.  Written once at start, before the image's threads
 * run; read on every access (one load, a compare and an add). */
uint32_t g_window_shift;
/* Set while an attached chip serves this process (hw_ext_chip.h): every
 * access goes through it first. */
bool g_ext;

inline uint32_t relocate(uint32_t addr) { return addr - WLSX_BASE_ADDR < WLSX_SIZE ? addr + g_window_shift : addr; }

bool tracing()
{
    static const bool on = kora_sim::trace_on();
    return on;
}

/* KORA_TRACE_WRITES narrows the write trace: "0xFIRST-0xLAST" (both
 * inclusive) or the name of a model block ("air"), whose range is looked up
 * until the block is there. */
struct write_filter {
    bool all = true;
    bool named = false;
    std::string name;
    std::atomic<bool> found{false};
    std::atomic<uint32_t> first{0}, last{0xFFFFFFFFu};
};

write_filter &filter()
{
    static write_filter *f = [] {
        auto *w = new write_filter;
        const char *v = std::getenv("KORA_TRACE_WRITES");
        if (v == nullptr || *v == '\0')
            return w;
        w->all = false;
        char *end = nullptr;
        const unsigned long a = std::strtoul(v, &end, 0);
        if (end != v && *end == '-') {
            char *end2 = nullptr;
            const unsigned long b = std::strtoul(end + 1, &end2, 0);
            if (end2 != end + 1 && *end2 == '\0' && a <= b && b <= 0xFFFFFFFFul) {
                w->first = static_cast<uint32_t>(a);
                w->last = static_cast<uint32_t>(b);
                w->found = true;
                return w;
            }
        }
        w->named = true;
        w->name = v;
        return w;
    }();
    return *f;
}

bool traced(uint32_t addr)
{
    write_filter &f = filter();
    if (f.all)
        return true;
    if (!f.found.load(std::memory_order_acquire)) {
        uint32_t base = 0, size = 0;
        if (!f.named || !hw_model::block_range(f.name.c_str(), &base, &size))
            return false;
        f.first = base;
        f.last = base + (size - 1);
        f.found.store(true, std::memory_order_release);
    }
    return addr >= f.first.load(std::memory_order_relaxed) && addr <= f.last.load(std::memory_order_relaxed);
}

void trace_write(uint32_t addr, uint32_t value)
{
    if (__builtin_expect(tracing(), 0) && traced(addr))
        kora_sim::trace("hwio write 0x%08x = 0x%08x", addr, value);
}

/* A block's register as the image would read it: the hook, else storage. */
uint32_t block_read(const hw_block &b, uint32_t addr)
{
    uint32_t value;
    if (b.read && b.read(addr, &value, b.ctx))
        return value;
    return hw_model::peek(addr);
}

/* The write is logged before the hook runs, so that writes a hook makes in
 * turn follow the one that caused them in the log. */
void block_write(const hw_block &b, uint32_t addr, uint32_t value)
{
    model::log_write(addr, value);
    if (!b.write || !b.write(addr, value, b.ctx))
        hw_model::poke(addr, value);
}

}  // namespace

void hwio_ext_attach(bool on) { g_ext = on; }

void hwio_set_window(uint32_t base) { g_window_shift = base - WLSX_BASE_ADDR; }

uint32_t hwio_window(void) { return WLSX_BASE_ADDR + g_window_shift; }

uint32_t hwio_read(uint32_t addr)
{
    addr = relocate(addr);
    uint32_t value;
    if (__builtin_expect(g_ext, 0) && hw_ext::detail::io_read(addr, &value, &addr))
        return value;
    model::block_ref block;
    if (model::read_plain(addr, &value, &block))
        return value;
    return block_read(*block.get(), addr);
}

void hwio_write(uint32_t addr, uint32_t value)
{
    addr = relocate(addr);
    trace_write(addr, value);
    if (__builtin_expect(g_ext, 0) && hw_ext::detail::io_write(addr, value, &addr))
        return;
    model::block_ref block;
    if (model::write_plain(addr, value, &block))
        return;
    block_write(*block.get(), addr, value);
}

void hwio_write_masked(uint32_t addr, uint32_t mask, uint32_t value)
{
    addr = relocate(addr);
    if (__builtin_expect(g_ext, 0) && hw_ext::detail::io_write_masked(addr, mask, value, &addr))
        return;
    uint32_t written;
    model::block_ref block;
    if (model::write_masked_plain(addr, mask, value, &written, &block)) {
        trace_write(addr, written);
        return;
    }
    const hw_block &b = *block.get();
    if (b.write_masked != nullptr) {
        uint32_t merged;
        b.write_masked(addr, mask, value, &merged, b.ctx);
        trace_write(addr, merged);
        model::log_write(addr, merged);
        return;
    }
    /* Two bus cycles on a block, as on the target: not atomic. */
    uint32_t merged = (block_read(*block.get(), addr) & ~mask) | (value & mask);
    trace_write(addr, merged);
    block_write(*block.get(), addr, merged);
}
