/*
 * The quiesce engines of the hardware model (see hw_quiesce.h).  The
 * registers' values live in the register store; the holds and the counts
 * are atomics, the install state is guarded by one mutex.
 */
#include "hw/hw_quiesce.h"

#include <atomic>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_quiesce {
namespace {

// req and ready are offsets from base. The register handlers run without g_lock, so what they
// share with the test calls is atomic.
struct engine_state {
    uint32_t base, req, ready;
    std::atomic<bool> ready_held{false};
    std::atomic<bool> done_held{false};
    std::atomic<uint32_t> starts{0};
    std::atomic<uint32_t> requests{0};
};

// The order must match of(): DMAC-common first, MAC second.
engine_state g_engines[2] = {{DMCMN_BASE, DMCMN_REQ, DMCMN_READY}, {MAC_BASE, MAC_REQ, MAC_READY}};
std::mutex g_lock;
bool g_installed = false;

engine_state &of(engine e) { return g_engines[e == engine::mac ? 1 : 0]; }

engine_state *ctx_of(void *ctx) { return static_cast<engine_state *>(ctx); }

bool req_write(uint32_t addr, uint32_t value, void *ctx)
{
    engine_state *e = ctx_of(ctx);
    hw_model::poke(addr, value);
    // A zero write is stored but leaves ready alone: after writes of 5 and 0, ready still reads 5
    // and one request is counted.
    if (value != 0) {
        e->requests.fetch_add(1);
        hw_model::poke(e->base + e->ready, value);
    }
    return true;
}

// A hold masks only the read; the stored value stays and shows again once the hold is lifted.
bool ready_read(uint32_t addr, uint32_t *value, void *ctx)
{
    *value = ctx_of(ctx)->ready_held.load() ? 0u : hw_model::peek(addr);
    return true;
}

bool ctrl_write(uint32_t addr, uint32_t value, void *ctx)
{
    engine_state *e = ctx_of(ctx);
    const uint32_t old = hw_model::peek(addr);
    // From 0, writing 1 stores 3 (start and done) and counts a start. Writing 1 again keeps 3 and
    // counts nothing, and writing 3 acknowledges, leaving 1. Done also survives a write of 0,
    // which leaves 2.
    bool done = (old & CTRL_DONE) != 0 && (value & CTRL_DONE) == 0;
    if ((value & CTRL_START) != 0 && (old & CTRL_START) == 0) {
        e->starts.fetch_add(1);
        if (!e->done_held.load())
            done = true;
    }
    hw_model::poke(addr, (value & ~CTRL_DONE) | (done ? CTRL_DONE : 0u));
    return true;
}

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Runs on repeated calls too, so each install begins with no holds and zero counts; only the
    // done bit is cleared in the control register.
    for (engine_state &e : g_engines) {
        e.ready_held.store(false);
        e.done_held.store(false);
        e.starts.store(0);
        e.requests.store(0);
        hw_model::poke(e.base + R_CTRL, hw_model::peek(e.base + R_CTRL) & ~CTRL_DONE);
    }
    if (g_installed)
        return true;
    bool ok = true;
    for (engine_state &e : g_engines) {
        // The handlers keep a pointer to the engine's entry, so g_engines must outlive the blocks.
        ok &= hw_model::add_block({"quiesce_req", e.base + e.req, 4, nullptr, req_write, &e, nullptr});
        ok &= hw_model::add_block({"quiesce_ready", e.base + e.ready, 4, ready_read, nullptr, &e, nullptr});
        ok &= hw_model::add_block({"quiesce_ctrl", e.base + R_CTRL, 4, nullptr, ctrl_write, &e, nullptr});
    }
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    for (engine_state &e : g_engines)
        for (uint32_t off : {e.req, e.ready, R_CTRL})
            hw_model::remove_block(e.base + off);
    g_installed = false;
}

void hold_not_ready(engine e, bool held) { of(e).ready_held.store(held); }

// Lifting the hold does not complete a start made under it; done then needs start to go from 0 to
// 1 again.
void hold_not_done(engine e, bool held) { of(e).done_held.store(held); }

uint32_t starts(engine e) { return of(e).starts.load(); }

uint32_t requests(engine e) { return of(e).requests.load(); }

}  // namespace hw_quiesce
