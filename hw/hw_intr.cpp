/*
 * Interrupt side of the hardware model: the WLSX interrupt routing
 * registers and the radio's interrupt lines.
 *
 * On the target the routing registers select, per source, how the radio
 * subsystem's interrupt aggregator forwards a line (the firmware sets a
 * source's bit for edge-triggered sources and clears it for level ones), and
 * the lines themselves are wires into the DSP's interrupt controller.  Here
 * the routing registers are a register block that keeps its eight values
 * (so tests and the model read what the firmware programmed, and the write
 * log shows every write), and a line is a call into the kernel stand-in's
 * interrupt delivery (kora_sim::raise_interrupt / kora_intr_clear).
 * A model block holds its line at the level its status gives and lowers it
 * when the status clears; a line raised from the host link has no status
 * behind it and is a pulse, delivered once.  A chip that signals some lines
 * otherwise (the attached chip's MSIs, hw_ext_chip.h) takes them through
 * line_hooks: those never reach the kernel.
 *
 * Callers: model threads and tests assert and deassert lines from any
 * thread; image threads reach the routing registers through hwio.  A line
 * changes under g_line_lock, which covers both the model's level and the
 * kernel's raise or clear: a raise and a lowering that meet (the copy-engine
 * model applies both after letting go of its own lock) end with the two
 * agreeing, never with the kernel raised under a line the model holds low,
 * which would be delivered for ever.  Reads of the level take no lock.
 */
#include <atomic>
#include <cstdio>
#include <mutex>

#include "hostlink/hostlink.h"
#include "hw/hw_model.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_model {
namespace {

constexpr uint32_t LINES = 1024;   /* the kernel stand-in's interrupt table */

std::atomic<uint32_t> g_route[INTR_ROUTE_GROUPS];
std::atomic<uint8_t> g_line[LINES];
std::mutex g_line_lock;
std::once_flag g_route_once;
std::atomic<const line_hooks *> g_hooks{nullptr};

const line_hooks *taken_by(uint32_t line)
{
    const line_hooks *h = g_hooks.load();
    return h != nullptr && h->takes != nullptr && h->takes(line) ? h : nullptr;
}

void heard(uint32_t line)
{
    const line_hooks *h = g_hooks.load();
    if (h != nullptr && h->kernel_raised != nullptr)
        h->kernel_raised(line);
}

bool route_read(uint32_t addr, uint32_t *value, void *)
{
    *value = g_route[(addr - INTR_ROUTE_GROUP_BASE) / 4].load();
    return true;
}

bool route_write(uint32_t addr, uint32_t value, void *)
{
    g_route[(addr - INTR_ROUTE_GROUP_BASE) / 4].store(value);
    if (kora_sim::trace_on())
        kora_sim::trace("hw: interrupt route group %u = 0x%08x", (addr - INTR_ROUTE_GROUP_BASE) / 4, value);
    return true;
}

}  // namespace

void intr_route_install()
{
    std::call_once(g_route_once, [] {
        hw_block b = {"intr_route", INTR_ROUTE_GROUP_BASE, INTR_ROUTE_GROUPS * 4, route_read, route_write, nullptr};
        add_block(b);
    });
}

uint32_t intr_route_get(uint32_t group)
{
    return group < INTR_ROUTE_GROUPS ? g_route[group].load() : 0;
}

void line_hooks_set(const line_hooks *h) { g_hooks.store(h); }

bool assert_line(uint32_t line)
{
    if (line >= LINES)
        return false;
    if (const line_hooks *h = taken_by(line)) {
        g_line[line].store(1);
        h->signal(line);
        return true;
    }
    {
        std::lock_guard<std::mutex> g(g_line_lock);
        g_line[line].store(1);
        kora_sim::raise_interrupt(line);
    }
    heard(line);
    return true;
}

void line_still_asserted(uint32_t line)
{
    if (line >= LINES || g_line[line].load() == 0)
        return;
    if (const line_hooks *h = taken_by(line))
        h->signal(line);
}

bool deassert_line(uint32_t line)
{
    if (line >= LINES)
        return false;
    if (taken_by(line) != nullptr) {
        g_line[line].store(0);
        return true;
    }
    std::lock_guard<std::mutex> g(g_line_lock);
    g_line[line].store(0);
    return kora_intr_clear(line) == KORA_EOK;
}

bool line_asserted(uint32_t line)
{
    return line < LINES && g_line[line].load() != 0;
}

bool pulse_line(uint32_t line)
{
    if (line >= LINES)
        return false;
    if (const line_hooks *h = taken_by(line)) {
        h->signal(line);
        return true;
    }
    bool ok;
    {
        std::lock_guard<std::mutex> g(g_line_lock);
        if (g_line[line].load() != 0)
            return true; /* held by its block: the level already delivers */
        ok = kora_sim::pulse_interrupt(line);
    }
    if (ok)
        heard(line);
    return ok;
}

void intr_link_attach()
{
    hostlink::image_on(hostlink::CH_INTR, [](const uint8_t *p, size_t n) {
        uint32_t line = n == 4 ? p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24 : 0;
        if (n != 4 || !pulse_line(line))
            fprintf(stderr, "hw: interrupt frame of %zu bytes (line %u) from the host dropped\n", n, line);
    });
}

}  // namespace hw_model
