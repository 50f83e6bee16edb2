/*
 * TSF counters and TBTT timers of the hardware model (see hw_mac_tsf.h).
 *
 * The offsets in force are the model's own state; the counters are computed
 * at each read from the global TSF, so they move with the Kora clock.  The
 * two claimed ranges leave the global TSF pair (0x17660, 0x17664) to
 * hw_mac_xmit, which serves it.
 *
 * The SWBA timer's thread decides under the block's lock whether an alert
 * is due (so an image write of the timer's registers never interleaves with
 * the model stepping SWBA next), raises the HWMLO status bit after letting
 * go of it, and otherwise waits on a Kora signal object until the alert's
 * time on the Kora clock or until a write of the timer's registers kicks it.
 */
#include "hw/hw_mac_tsf.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "hw/hw_mac_intr.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hw_thread.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_mac_tsf {
namespace {

constexpr uint32_t R_TBTT0_NEXT = MAC_BCN_TBTT0_NEXT_OFF;
constexpr uint32_t R_TBTT1_NEXT = MAC_BCN_TBTT1_NEXT_OFF;
constexpr uint32_t R_OFS_LOAD0 = MAC_TSF_OFS_LOAD0_OFF;
constexpr uint32_t R_LOAD_SEL = MAC_TSF_LOAD_SEL_OFF;
constexpr uint32_t R_TSF0 = MAC_TSF0_LO_OFF;
constexpr uint32_t R_SWBA_NEXT = MAC_BCN_SWBA_NEXT_OFF;
constexpr uint32_t R_SWBA_PERIOD = MAC_BCN_SWBA_PERIOD_OFF;
constexpr uint32_t R_TIMER_CTRL = MAC_BCN_TIMER_CTRL_OFF;
constexpr uint32_t R_TIMER_BIND = MAC_BCN_TIMER_BIND_OFF;
constexpr uint32_t CTRL_TBTT0 = MAC_BCN_TIMER_CTRL_TBTT0, CTRL_SWBA = MAC_BCN_TIMER_CTRL_SWBA,
                   CTRL_TBTT1 = MAC_BCN_TIMER_CTRL_TBTT1;
constexpr uint32_t BIND_SWBA_TBTT1 = MAC_BCN_TIMER_BIND_SWBA_TBTT1;
constexpr uint32_t HWMLO_BLOCK = 20;
constexpr uint32_t HWMLO_SWBA = 1u << 0;
constexpr uint32_t SIG_KICK = 1u << 0, SIG_STOP = 1u << 1, SIG_TIMER = 1u << 2;
constexpr uint32_t R_OFS_IN_FORCE0 = MAC_TSF_OFS_IN_FORCE0_OFF;

constexpr uint32_t RANGE1 = MAC_BCN_TBTT0_NEXT_OFF, RANGE1_END = MAC_GLOBAL_TSF_LO_OFF;
constexpr uint32_t RANGE2 = MAC_TSF_OFS_IN_FORCE0_OFF, RANGE2_END = MAC_TSF_OFS_IN_FORCE0_OFF + 2 * MAC_TSF_STEP;
/* The TQM timer (the global TSF's low word, read-only) and the MAC's
 * sleep status (bit 0 asleep; what was last written, 0 awake at install). */
constexpr uint32_t R_TQM_TIMER = MAC_TQM_TIMER_OFF, R_SLEEP_STATUS = MAC_SLEEP_STATUS_OFF;
constexpr uint32_t RANGE3 = R_TQM_TIMER, RANGE3_END = R_SLEEP_STATUS + 4;

std::mutex g_lock;
std::atomic<uint64_t> g_offset[2];
bool g_installed = false;

/* The SWBA timer (under g_lock, but for the signal object). */
kora_signal_t g_swba_sig;
kora_timer_t g_swba_timer = -1;
hw_model::host_thread *g_swba_thread = nullptr; /* never destroyed at exit while it runs */
bool g_swba_stop = false;
bool g_swba_spent = false; /* a zero period fired; waits for a new programming */
std::deque<swba_alert> g_timeline;
std::atomic<uint64_t> g_swba_starts; /* kernel timer starts, for tests */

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

/* The counter's tick at which TSF id, now reading now at the counter's
 * ticks, reaches tsf (a TSF ahead of now).  The TSF is the counter's µs
 * plus a base; the tick is the first whose µs are tsf - base.  A clock that
 * moved between the two reads makes the base larger and the tick earlier:
 * a waiter then wakes early and looks again. */
uint64_t tick_at(uint64_t now, uint64_t ticks, uint64_t tsf)
{
    const uint64_t base = now - ticks * 1000000ull / KORA_TICKS_PER_SEC;
    const uint64_t us = tsf - base;
    return us / 5 * 96 + (us % 5 * 96 + 4) / 5;
}

bool swba_reg(uint32_t off)
{
    return (off >= R_SWBA_NEXT && off < R_SWBA_PERIOD + 8) || off == R_TIMER_CTRL || off == R_TIMER_BIND;
}

/* Caller holds g_lock.  True when an alert is due now (*fired: the SWBA
 * next that fired; SWBA next steps on); else *at_tick is the counter's
 * tick at which the bound TSF reaches SWBA next, 0 when the timer is off. */
bool swba_due(uint64_t *fired, uint64_t *at_tick)
{
    *at_tick = 0;
    if ((reg(R_TIMER_CTRL) & CTRL_SWBA) == 0 || g_swba_spent)
        return false;
    const uint32_t id = (reg(R_TIMER_BIND) & BIND_SWBA_TBTT1) != 0 ? 1u : 0u;
    const uint64_t next = pair(R_SWBA_NEXT);
    const uint64_t period = pair(R_SWBA_PERIOD);
    const uint64_t ticks = kora_timer_get_ticks();
    const uint64_t now = tsf_now(id);
    if (now < next) {
        *at_tick = tick_at(now, ticks, next);
        return false;
    }
    if (period == 0) {
        g_swba_spent = true;
        *fired = next;
        return true;
    }
    *fired = next + (now - next) / period * period;
    set_pair(R_SWBA_NEXT, *fired + period);
    return true;
}

/* Arms the timer for the absolute tick at (0: disarms it).  The kernel
 * timer is relative: when a test moved the virtual clock between reading
 * it and starting the timer, the timer starts again from the new time.
 * The running clock moves on its own and never by whole steps: a start
 * from a reading a moment old is late by that moment only, and starting
 * again until two readings agree would spin until the alert is due. */
void swba_arm(uint64_t at)
{
    if (at == 0) {
        kora_timer_stop(g_swba_timer);
        return;
    }
    for (;;) {
        const uint64_t now = kora_timer_get_ticks();
        if (at <= now) {
            kora_timer_stop(g_swba_timer);
            kora_signal_set(&g_swba_sig, SIG_TIMER);
            return;
        }
        kora_timer_start(g_swba_timer, at - now, 0);
        g_swba_starts.fetch_add(1);
        if (!kora_sim::virtual_clock() || kora_timer_get_ticks() == now)
            return;
    }
}

void swba_thread_fn()
{
    for (;;) {
        uint64_t fired = 0, at = 0;
        bool due = false;
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (g_swba_stop)
                return;
            due = swba_due(&fired, &at);
        }
        if (due) {
            /* Raised before it shows in the timeline, so that whoever sees
             * the alert there finds the status bit set. */
            hw_model::mac_intr_raise_block(0, HWMLO_BLOCK, HWMLO_SWBA);
            std::lock_guard<std::mutex> g(g_lock);
            if (g_timeline.size() >= TIMELINE_MAX)
                g_timeline.pop_front();
            g_timeline.push_back({fired, 0});
            continue;
        }
        swba_arm(at);
        (void)kora_signal_wait(&g_swba_sig, SIG_KICK | SIG_TIMER | SIG_STOP);
        kora_signal_clear(&g_swba_sig, SIG_KICK | SIG_TIMER);
    }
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
    if (off == R_TQM_TIMER) {
        *value = (uint32_t)hw_mac_xmit::global_tsf();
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
    if ((off >= R_OFS_IN_FORCE0 && off < R_OFS_IN_FORCE0 + 16) || off == R_TQM_TIMER)
        return true; /* read-only */
    set_reg(off, value);
    if (off == R_LOAD_SEL && value <= 1)
        g_offset[value].store(pair(R_OFS_LOAD0 + 8 * value));
    if (swba_reg(off)) {
        g_swba_spent = false;
        kora_signal_set(&g_swba_sig, SIG_KICK);
    }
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
    ok &=
        hw_model::add_block({"mac_tqm_sleep", MAC_WINDOW + RANGE3, RANGE3_END - RANGE3, tsf_read, tsf_write, nullptr});
    g_installed = ok;
    if (ok) {
        set_reg(R_TIMER_CTRL, 0); /* the timers start off */
        set_reg(R_SLEEP_STATUS, 0); /* awake */
        kora_signal_init(&g_swba_sig);
        if (g_swba_timer < 0)
            (void)kora_timer_create(&g_swba_timer, &g_swba_sig, SIG_TIMER);
        g_swba_stop = false;
        g_swba_spent = false;
        g_swba_thread = new hw_model::host_thread(hw_model::start_worker(swba_thread_fn));
    }
    return ok;
}

void uninstall()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_installed)
            return;
        g_swba_stop = true;
        kora_signal_set(&g_swba_sig, SIG_STOP);
    }
    if (g_swba_thread != nullptr) {
        g_swba_thread->join();
        kora_timer_stop(g_swba_timer);
        delete g_swba_thread;
        g_swba_thread = nullptr;
    }
    std::lock_guard<std::mutex> g(g_lock);
    set_reg(R_TIMER_CTRL, 0); /* the timers stop with the block */
    hw_model::remove_block(MAC_WINDOW + RANGE1);
    hw_model::remove_block(MAC_WINDOW + RANGE2);
    hw_model::remove_block(MAC_WINDOW + RANGE3);
    g_installed = false;
}

void set_tsf(uint32_t id, uint64_t value)
{
    if (id > 1)
        return;
    g_offset[id].store(value - hw_mac_xmit::global_tsf());
}

uint64_t offset(uint32_t id) { return id <= 1 ? g_offset[id].load() : 0; }

uint64_t tsf(uint32_t id) { return id <= 1 ? tsf_now(id) : 0; }

uint64_t bound_tsf() { return tsf_now((reg(R_TIMER_BIND) & BIND_SWBA_TBTT1) != 0 ? 1u : 0u); }

bool beacon_time(uint64_t *tbtt)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return false; /* no TSF block: no beacon timers */
    const uint32_t id = (reg(R_TIMER_BIND) & BIND_SWBA_TBTT1) != 0 ? 1u : 0u;
    const uint32_t ctrl = reg(R_TIMER_CTRL);
    if ((ctrl & CTRL_SWBA) == 0 || (ctrl & (id == 1 ? CTRL_TBTT1 : CTRL_TBTT0)) == 0)
        return false;
    const uint32_t next_off = id == 1 ? R_TBTT1_NEXT : R_TBTT0_NEXT;
    const uint64_t next = pair(next_off);
    const uint64_t period = pair(next_off + 8);
    const uint64_t swba = pair(R_SWBA_NEXT);
    const uint64_t now = tsf_now(id);
    /* How long before each TBTT its SWBA alert comes: the alert steps by
     * the same period, so the distance holds whichever of them stepped. */
    const int64_t d = (int64_t)(next - swba);
    const uint64_t lead = period == 0 ? (d > 0 ? (uint64_t)d : 0u)
                                      : (uint64_t)((d % (int64_t)period + (int64_t)period) % (int64_t)period);
    uint64_t at = next;
    if (now > next) {
        if (period == 0)
            return false;
        at = next + ((now - next) + period - 1) / period * period;
    }
    if (at <= now || at - now > lead)
        return false;
    *tbtt = at;
    return true;
}

uint64_t bound_tick(uint64_t tsf)
{
    const uint64_t ticks = kora_timer_get_ticks();
    const uint64_t now = bound_tsf();
    if (tsf <= now)
        return ticks;
    return tick_at(now, ticks, tsf);
}

std::vector<swba_alert> swba_timeline()
{
    std::lock_guard<std::mutex> g(g_lock);
    return {g_timeline.begin(), g_timeline.end()};
}

void swba_timeline_clear()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_timeline.clear();
}

uint64_t swba_timer_starts() { return g_swba_starts.load(); }

}  // namespace hw_mac_tsf
