/*
 * TSF counters and TBTT timers of the hardware model (see hw_mac_tsf.h).
 *
 * The offsets in force are the model's own state; the counters are computed
 * at each read from the global TSF, so they move with the Kora clock.  The
 * two claimed ranges leave the global TSF pair (0x17660, 0x17664) to
 * hw_mac_xmit, which serves it.
 */
#include "hw/hw_mac_tsf.h"

#include <atomic>
#include <mutex>

#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"

namespace hw_mac_tsf {
namespace {

constexpr uint32_t R_TBTT0_NEXT = 0x175ACu;
constexpr uint32_t R_TBTT1_NEXT = 0x175ECu;
constexpr uint32_t R_OFS_LOAD0 = 0x17630u;
constexpr uint32_t R_LOAD_SEL = 0x17640u;
constexpr uint32_t R_TSF0 = 0x17650u;
constexpr uint32_t R_OFS_IN_FORCE0 = 0x17668u;

constexpr uint32_t RANGE1 = 0x175ACu, RANGE1_END = 0x17660u;
constexpr uint32_t RANGE2 = 0x17668u, RANGE2_END = 0x17678u;

std::mutex g_lock;
std::atomic<uint64_t> g_offset[2];
bool g_installed = false;

uint32_t reg(uint32_t off) { return hw_model::peek(MAC_WINDOW + off); }
void set_reg(uint32_t off, uint32_t v) { hw_model::poke(MAC_WINDOW + off, v); }

uint64_t pair(uint32_t off) { return (uint64_t)reg(off + 4) << 32 | reg(off); }
void set_pair(uint32_t off, uint64_t v)
{
    set_reg(off, (uint32_t)v);
    set_reg(off + 4, (uint32_t)(v >> 32));
}

uint64_t tsf_now(uint32_t id) { return hw_mac_xmit::global_tsf() + g_offset[id].load(); }

/* Steps the next target of a TBTT past its TSF by whole periods. */
void step_tbtt(uint32_t next_off, uint32_t id)
{
    const uint64_t next = pair(next_off);
    const uint64_t period = pair(next_off + 8);
    const uint64_t now = tsf_now(id);
    if (period == 0 || now < next)
        return;
    const uint64_t n = (now - next) / period + 1;
    set_pair(next_off, next + n * period);
}

bool tsf_read(uint32_t addr, uint32_t *value, void *)
{
    const uint32_t off = addr - MAC_WINDOW;
    std::lock_guard<std::mutex> g(g_lock);
    if (off >= R_TSF0 && off < R_TSF0 + 16) {
        const uint32_t id = (off - R_TSF0) / 8;
        const uint64_t t = tsf_now(id);
        *value = (off & 4) ? (uint32_t)(t >> 32) : (uint32_t)t;
        hw_mac_xmit::tsf_read_tick();
        return true;
    }
    if (off >= R_OFS_IN_FORCE0 && off < R_OFS_IN_FORCE0 + 16) {
        const uint64_t o = g_offset[(off - R_OFS_IN_FORCE0) / 8].load();
        *value = (off & 4) ? (uint32_t)(o >> 32) : (uint32_t)o;
        return true;
    }
    if (off == R_TBTT0_NEXT || off == R_TBTT0_NEXT + 4) {
        step_tbtt(R_TBTT0_NEXT, 0);
        *value = reg(off);
        return true;
    }
    if (off == R_TBTT1_NEXT || off == R_TBTT1_NEXT + 4) {
        step_tbtt(R_TBTT1_NEXT, 1);
        *value = reg(off);
        return true;
    }
    return false;
}

bool tsf_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t off = addr - MAC_WINDOW;
    std::lock_guard<std::mutex> g(g_lock);
    if (off >= R_TSF0 && off < R_TSF0 + 16)
        return true; /* counters: read-only */
    if (off >= R_OFS_IN_FORCE0 && off < R_OFS_IN_FORCE0 + 16)
        return true; /* read-only */
    set_reg(off, value);
    if (off == R_LOAD_SEL && value <= 1)
        g_offset[value].store(pair(R_OFS_LOAD0 + 8 * value));
    return true;
}

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        return true;
    g_offset[0].store(0);
    g_offset[1].store(0);
    bool ok = hw_model::add_block({"mac_tsf", MAC_WINDOW + RANGE1, RANGE1_END - RANGE1, tsf_read, tsf_write, nullptr});
    ok &= hw_model::add_block({"mac_tsf_ofs", MAC_WINDOW + RANGE2, RANGE2_END - RANGE2, tsf_read, tsf_write, nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(MAC_WINDOW + RANGE1);
    hw_model::remove_block(MAC_WINDOW + RANGE2);
    g_installed = false;
}

void set_tsf(uint32_t id, uint64_t value)
{
    if (id > 1)
        return;
    g_offset[id].store(value - hw_mac_xmit::global_tsf());
}

uint64_t offset(uint32_t id) { return id <= 1 ? g_offset[id].load() : 0; }

}  // namespace hw_mac_tsf
