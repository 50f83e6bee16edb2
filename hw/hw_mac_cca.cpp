/*
 * The MAC's channel counters in the hardware model (see hw_mac_cca.h).
 * The two claimed counters keep their values in the register store; the
 * pending all-ones reads and the read counts are atomics.
 */
#include "hw/hw_mac_cca.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "hw/hw_model.h"
#include "kora/kora.h"

namespace hw_mac_cca {
namespace {

constexpr uint32_t CLAIMED[2] = {2, 4};
std::mutex g_lock;
bool g_installed = false;
std::atomic<uint32_t> g_invalid[2];
std::atomic<uint32_t> g_reads[2];

int slot_of(uint32_t i)
{
    for (int s = 0; s < 2; s++)
        if (CLAIMED[s] == i)
            return s;
    return -1;
}

bool busy_read(uint32_t addr, uint32_t *value, void *ctx)
{
    const uint32_t s = (uint32_t)(uintptr_t)ctx;
    g_reads[s].fetch_add(1);
    uint32_t left = g_invalid[s].load();
    while (left != 0 && !g_invalid[s].compare_exchange_weak(left, left - 1)) {
    }
    *value = left != 0 ? 0xFFFFFFFFu : hw_model::peek(addr);
    return true;
}

/* The noise source: shares per segment and the own share, and the clock
 * and counter values at its start. */
struct noise_src {
    bool on = false;
    uint32_t busy[SEG_COUNT] = {};
    uint32_t own = 0;
    uint64_t start_us = 0;
    uint32_t base_cycle = 0, base_tx = 0, base_rx = 0;
    uint32_t base_seg[SEG_COUNT] = {};
};
noise_src g_noise;
constexpr uint32_t NOISE_LO = MAC_CYCLE_CNT_OFF;
constexpr uint32_t NOISE_HI = MAC_SEG_BUSY0_OFF + 4 * SEG_COUNT;

uint64_t clock_us() { return kora_ticks_to_us(kora_timer_get_ticks()); }

bool noise_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t off = addr - MAC_WINDOW;
    const uint64_t us = clock_us() - g_noise.start_us;
    if (off == MAC_CYCLE_CNT_OFF) {
        *value = g_noise.base_cycle + (uint32_t)us;
    } else if (off == MAC_TX_CNT_OFF || off == MAC_RX_CNT_OFF) {
        *value = (off == MAC_TX_CNT_OFF ? g_noise.base_tx : g_noise.base_rx) + (uint32_t)(us * g_noise.own / 100u);
    } else if (off >= MAC_SEG_BUSY0_OFF && (off - MAC_SEG_BUSY0_OFF) % 4 == 0) {
        const uint32_t i = (off - MAC_SEG_BUSY0_OFF) / 4;
        if (g_noise.busy[i] == 0)
            return false;
        *value = (g_noise.base_seg[i] + (uint32_t)(us * g_noise.busy[i] / 100u)) & SEG_MASK;
    } else {
        return false;
    }
    return true;
}

/* The air's counting: the channel MAC 0 is tuned to, whether a CW
 * interferer keeps it busy, the clock at the last fold and the counted
 * parts of counters 0 (transmit), 1 (receive), 2 (busy), 3 (receive for
 * us) and 8 (cycles), each wrapping at 2^32. */
struct air_count {
    bool on = false;
    uint32_t mhz = 0;
    bool cw_busy = false;
    bool frozen = false; /* MAC_CCA_FREEZE_OFF bit 1: reads give the counts at the freeze */
    uint64_t last_us = 0;
    uint32_t noise_rem = 0; /* the primary's noise share not yet a whole µs (in 1/100 µs) */
    uint32_t acc[CCA_COUNT] = {};
};
air_count g_air;
constexpr uint32_t AIR_LO = MAC_CCA_RUN_LO_OFF; /* CCA counter 2 ... */
constexpr uint32_t AIR_HI = MAC_CCA_RUN_HI_OFF; /* ... to counter 1's end */

/* Lock held: the time since the last fold counted with the state then. */
void air_fold()
{
    if (g_air.frozen)
        return;
    const uint64_t now = clock_us();
    const uint32_t dt = (uint32_t)(now - g_air.last_us);
    g_air.last_us = now;
    if (g_air.mhz == 0)
        return;
    g_air.acc[8] += dt;
    if (g_air.cw_busy) {
        g_air.acc[2] += dt;
    } else if (g_noise.on && g_noise.busy[0] != 0) {
        /* The noise source's share of the primary 20 MHz. */
        const uint64_t x = (uint64_t)dt * g_noise.busy[0] + g_air.noise_rem;
        g_air.acc[2] += (uint32_t)(x / 100u);
        g_air.noise_rem = (uint32_t)(x % 100u);
    }
}

bool air_read(uint32_t addr, uint32_t *value, void *)
{
    const uint32_t off = addr - MAC_WINDOW;
    for (uint32_t i : {0u, 1u, 2u, 3u, 8u}) {
        if (MAC_CCA_CNT_OFF[i] != off)
            continue;
        std::lock_guard<std::mutex> g(g_lock);
        air_fold();
        *value = hw_model::peek(addr) + g_air.acc[i];
        return true;
    }
    return false;
}

/* The freeze bit: the counts stand still while it is set and go on from
 * there once it is cleared. */
bool freeze_write(uint32_t, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    const bool freeze = (value & 2u) != 0;
    if (freeze && !g_air.frozen)
        air_fold();
    else if (!freeze && g_air.frozen)
        g_air.last_us = clock_us();
    g_air.frozen = freeze;
    return false; /* the register keeps what was written */
}

}  // namespace

bool air_counting(bool on)
{
    /* The model's blocks are claimed outside this module's lock, which the
     * read hook takes inside the model's. */
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (on == g_air.on)
            return true;
        g_air = air_count{};
    }
    if (!on) {
        hw_model::remove_block(MAC_WINDOW + AIR_LO);
        hw_model::remove_block(MAC_WINDOW + MAC_CCA_FREEZE_OFF);
        return true;
    }
    if (!hw_model::add_block(
            {"mac_cca_air", MAC_WINDOW + AIR_LO, AIR_HI - AIR_LO, air_read, nullptr, nullptr, nullptr}))
        return false;
    if (!hw_model::add_block(
            {"mac_cca_freeze", MAC_WINDOW + MAC_CCA_FREEZE_OFF, 4, nullptr, freeze_write, nullptr, nullptr})) {
        hw_model::remove_block(MAC_WINDOW + AIR_LO);
        return false;
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_air.on = true;
    g_air.last_us = clock_us();
    return true;
}

void air_tuned(uint32_t mhz, int32_t cw_dbm)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_air.on)
        return;
    air_fold();
    g_air.mhz = mhz;
    g_air.cw_busy = mhz != 0 && cw_dbm >= CW_BUSY_DBM;
}

void air_cw(uint32_t mhz, int32_t dbm)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_air.on || mhz == 0 || mhz != g_air.mhz)
        return;
    air_fold();
    g_air.cw_busy = dbm >= CW_BUSY_DBM;
}

void air_frame(uint32_t mhz, uint32_t airtime_us, bool own, bool for_us)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_air.on || mhz == 0 || mhz != g_air.mhz)
        return;
    if (!g_air.cw_busy)
        g_air.acc[2] += airtime_us; /* the interferer's time holds it already */
    if (own) {
        g_air.acc[0] += airtime_us;
        return;
    }
    g_air.acc[1] += airtime_us;
    if (for_us)
        g_air.acc[3] += airtime_us;
}

void air_restart()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_air.on)
        return;
    memset(g_air.acc, 0, sizeof g_air.acc);
    g_air.frozen = false;
    g_air.last_us = clock_us();
}

uint32_t free_primary_bw()
{
    /* The first segment of each secondary part, from the secondary 20 on. */
    static const uint32_t k_part_first[] = {1, 2, 4, 8, SEG_COUNT};
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_noise.on)
        return 4;
    for (uint32_t code = 0; code + 1 < sizeof(k_part_first) / sizeof(k_part_first[0]); code++)
        for (uint32_t i = k_part_first[code]; i < k_part_first[code + 1]; i++)
            if (g_noise.busy[i] != 0)
                return code;
    return 4;
}

bool noise(uint32_t seg, uint32_t busy_pct, uint32_t own_pct)
{
    if (seg >= SEG_COUNT || busy_pct > 100 || own_pct > 50)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    if (g_air.on)
        air_fold(); /* the time so far at the old share */
    const uint64_t now = clock_us();
    if (!g_noise.on) {
        if (!hw_model::add_block(
                {"mac_noise", MAC_WINDOW + NOISE_LO, NOISE_HI - NOISE_LO, noise_read, nullptr, nullptr, nullptr}))
            return false;
        g_noise.on = true;
        g_noise.start_us = now;
        g_noise.base_cycle = hw_model::peek(MAC_WINDOW + MAC_CYCLE_CNT_OFF);
        g_noise.base_tx = hw_model::peek(MAC_WINDOW + MAC_TX_CNT_OFF);
        g_noise.base_rx = hw_model::peek(MAC_WINDOW + MAC_RX_CNT_OFF);
        for (uint32_t i = 0; i < SEG_COUNT; i++)
            g_noise.base_seg[i] = hw_model::peek(MAC_WINDOW + MAC_SEG_BUSY0_OFF + 4 * i);
    }
    /* Re-base the segment so its counter goes on from where it stands. */
    const uint64_t us = now - g_noise.start_us;
    g_noise.base_seg[seg] = (g_noise.base_seg[seg] + (uint32_t)(us * g_noise.busy[seg] / 100u)) & SEG_MASK;
    g_noise.base_seg[seg] = (g_noise.base_seg[seg] - (uint32_t)(us * busy_pct / 100u)) & SEG_MASK;
    g_noise.busy[seg] = busy_pct;
    g_noise.own = own_pct;
    return true;
}

void noise_stop()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_noise.on)
        return;
    if (g_air.on)
        air_fold();
    hw_model::remove_block(MAC_WINDOW + NOISE_LO);
    g_noise = noise_src{};
}

void set_cca(uint32_t window, uint32_t i, uint32_t value)
{
    if (i < CCA_COUNT)
        hw_model::poke(window + MAC_CCA_CNT_OFF[i], value);
}

void add_cca(uint32_t window, uint32_t i, uint32_t delta)
{
    if (i < CCA_COUNT)
        hw_model::poke(window + MAC_CCA_CNT_OFF[i], hw_model::peek(window + MAC_CCA_CNT_OFF[i]) + delta);
}

void set_seg_busy(uint32_t window, uint32_t i, uint32_t value)
{
    if (i < SEG_COUNT)
        hw_model::poke(window + MAC_SEG_BUSY0_OFF + 4 * i, value & SEG_MASK);
}

void add_seg_busy(uint32_t window, uint32_t i, uint32_t delta)
{
    if (i < SEG_COUNT)
        set_seg_busy(window, i, hw_model::peek(window + MAC_SEG_BUSY0_OFF + 4 * i) + delta);
}

void add_cycle_tx_rx(uint32_t window, uint32_t cycle, uint32_t tx, uint32_t rx)
{
    hw_model::poke(window + MAC_CYCLE_CNT_OFF, hw_model::peek(window + MAC_CYCLE_CNT_OFF) + cycle);
    hw_model::poke(window + MAC_TX_CNT_OFF, hw_model::peek(window + MAC_TX_CNT_OFF) + tx);
    hw_model::poke(window + MAC_RX_CNT_OFF, hw_model::peek(window + MAC_RX_CNT_OFF) + rx);
}

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    for (uint32_t s = 0; s < 2; s++) {
        g_invalid[s].store(0);
        g_reads[s].store(0);
    }
    if (g_installed)
        return true;
    bool ok = true;
    for (uint32_t s = 0; s < 2; s++)
        ok &= hw_model::add_block({"mac_cca_busy",
                                   MAC_WINDOW + MAC_CCA_CNT_OFF[CLAIMED[s]],
                                   4,
                                   busy_read,
                                   nullptr,
                                   (void *)(uintptr_t)s,
                                   nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    for (uint32_t c : CLAIMED)
        hw_model::remove_block(MAC_WINDOW + MAC_CCA_CNT_OFF[c]);
    g_installed = false;
}

bool invalid_reads(uint32_t i, uint32_t n)
{
    const int s = slot_of(i);
    if (s < 0 || !g_installed)
        return false;
    g_invalid[s].store(n);
    return true;
}

uint32_t reads(uint32_t i)
{
    const int s = slot_of(i);
    return s < 0 ? 0u : g_reads[s].load();
}

}  // namespace hw_mac_cca
