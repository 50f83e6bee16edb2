/*
 * The MAC's channel counters in the hardware model (see hw_mac_cca.h).
 * The two claimed counters keep their values in the register store; the
 * pending all-ones reads and the read counts are atomics.
 */
#include "hw/hw_mac_cca.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "hw/hw_mac_airtime.h"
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

/* The noise source: shares per segment and the own share, the clock at
 * its start and each segment's offset (what the segment's earlier shares
 * counted, so that a changed share goes on from where it stands). */
struct noise_src {
    bool on = false;
    uint32_t busy[SEG_COUNT] = {};
    uint32_t own = 0;
    uint64_t start_us = 0;
    uint32_t seg_off[SEG_COUNT] = {};
};
noise_src g_noise;
/* The cycle, transmit, receive and segment busy counters: served by one
 * block while the air counts them or the noise source runs. */
constexpr uint32_t CHAN_LO = MAC_CYCLE_CNT_OFF;
constexpr uint32_t CHAN_HI = MAC_SEG_BUSY0_OFF + 4 * SEG_COUNT;
/* Serialises claiming and releasing that block; taken without g_lock,
 * which the block's read hook takes. */
std::mutex g_block_lock;
bool g_chan_block = false;

uint64_t clock_us() { return kora_ticks_to_us(kora_timer_get_ticks()); }

/* The air's counting: the channel MAC 0 is tuned to, whether a CW
 * interferer keeps it busy, the clock at the last fold and the counted
 * parts of counters 0 (transmit), 1 (receive), 2 (busy), 3 (receive for
 * us) and 8 (cycles), each wrapping at 2^32, and of the segment busy
 * counters.  The cycle, transmit and receive counters of the MAC's window
 * read the parts of counters 8, 0 and 1. */
struct air_count {
    bool on = false;
    uint32_t mhz = 0;
    bool cw_busy = false;
    bool frozen = false; /* MAC_CCA_FREEZE_OFF bit 1: reads give the counts at the freeze */
    uint64_t last_us = 0;
    uint32_t noise_rem = 0; /* the primary's noise share not yet a whole µs (in 1/100 µs) */
    uint32_t acc[CCA_COUNT] = {};
    uint32_t seg[SEG_COUNT] = {};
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
        /* The noise source's share of the primary 20 MHz (its segment
         * counter has the share through the noise's own part). */
        const uint64_t x = (uint64_t)dt * g_noise.busy[0] + g_air.noise_rem;
        g_air.acc[2] += (uint32_t)(x / 100u);
        g_air.noise_rem = (uint32_t)(x % 100u);
    }
}

/* Lock held: what the noise source counted in the register at off since
 * it started (0 while it is off). */
uint32_t noise_part(uint32_t off)
{
    if (!g_noise.on)
        return 0;
    const uint64_t us = clock_us() - g_noise.start_us;
    if (off == MAC_CYCLE_CNT_OFF)
        return g_air.on ? 0u : (uint32_t)us; /* the air counts the tuned time itself */
    if (off == MAC_TX_CNT_OFF || off == MAC_RX_CNT_OFF)
        return (uint32_t)(us * g_noise.own / 100u);
    const uint32_t i = (off - MAC_SEG_BUSY0_OFF) / 4;
    return g_noise.seg_off[i] + (uint32_t)(us * g_noise.busy[i] / 100u);
}

/* Lock held: what the air counted in the register at off. */
uint32_t air_part(uint32_t off)
{
    if (!g_air.on)
        return 0;
    air_fold();
    if (off == MAC_CYCLE_CNT_OFF)
        return g_air.acc[8];
    if (off == MAC_TX_CNT_OFF)
        return g_air.acc[0];
    if (off == MAC_RX_CNT_OFF)
        return g_air.acc[1];
    return g_air.seg[(off - MAC_SEG_BUSY0_OFF) / 4];
}

bool is_chan_counter(uint32_t off)
{
    return off == MAC_CYCLE_CNT_OFF || off == MAC_TX_CNT_OFF || off == MAC_RX_CNT_OFF ||
           (off >= MAC_SEG_BUSY0_OFF && off < CHAN_HI && (off - MAC_SEG_BUSY0_OFF) % 4 == 0);
}

bool chan_read(uint32_t addr, uint32_t *value, void *)
{
    const uint32_t off = addr - MAC_WINDOW;
    if (!is_chan_counter(off))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t v = hw_model::peek(addr) + air_part(off) + noise_part(off);
    *value = off >= MAC_SEG_BUSY0_OFF ? v & SEG_MASK : v;
    return true;
}

/* Claims the block while the air counts or the noise runs, releases it
 * otherwise; whether it is claimed.  Called without g_lock. */
bool chan_block_sync()
{
    std::lock_guard<std::mutex> b(g_block_lock);
    bool want;
    {
        std::lock_guard<std::mutex> g(g_lock);
        want = g_air.on || g_noise.on;
    }
    if (want && !g_chan_block)
        g_chan_block = hw_model::add_block(
            {"mac_chan_counters", MAC_WINDOW + CHAN_LO, CHAN_HI - CHAN_LO, chan_read, nullptr, nullptr, nullptr});
    else if (!want && g_chan_block)
        g_chan_block = !hw_model::remove_block(MAC_WINDOW + CHAN_LO);
    return g_chan_block;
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
     * read hooks take inside the model's. */
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (on == g_air.on)
            return true;
        g_air = air_count{};
    }
    if (!on) {
        hw_model::remove_block(MAC_WINDOW + AIR_LO);
        hw_model::remove_block(MAC_WINDOW + MAC_CCA_FREEZE_OFF);
        (void)chan_block_sync();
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
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_air.on = true;
        g_air.last_us = clock_us();
    }
    return chan_block_sync();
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

void air_frame(const air_use &u)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_air.on || u.mhz == 0 || u.mhz != g_air.mhz)
        return;
    if (!g_air.cw_busy)
        g_air.acc[2] += u.us; /* the interferer's time holds it already */
    const uint32_t spans = u.bw < 4 ? 1u << u.bw : SEG_COUNT;
    for (uint32_t i = 0; i < spans; i++)
        g_air.seg[i] += u.us;
    if (u.own) {
        g_air.acc[0] += u.us;
        if (u.vdev_tag & MAC_VDEV_AIRTIME_TAG_VALID)
            hw_mac_airtime::add(u.vdev_tag & MAC_VDEV_AIRTIME_TAG_IDX, u.us, u.us);
        return;
    }
    g_air.acc[1] += u.us;
    if (u.for_us)
        g_air.acc[3] += u.us;
}

void air_restart()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_air.on)
        return;
    memset(g_air.acc, 0, sizeof g_air.acc);
    memset(g_air.seg, 0, sizeof g_air.seg);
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
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_air.on)
            air_fold(); /* the time so far at the old share */
        const uint64_t now = clock_us();
        if (!g_noise.on) {
            g_noise = noise_src{};
            g_noise.on = true;
            g_noise.start_us = now;
        }
        /* Re-base the segment so its counter goes on from where it stands;
         * the own share restarts from what it counted so far. */
        const uint64_t us = now - g_noise.start_us;
        g_noise.seg_off[seg] += (uint32_t)(us * g_noise.busy[seg] / 100u) - (uint32_t)(us * busy_pct / 100u);
        g_noise.busy[seg] = busy_pct;
        if (own_pct != g_noise.own) {
            for (uint32_t off : {MAC_TX_CNT_OFF, MAC_RX_CNT_OFF})
                hw_model::poke(MAC_WINDOW + off, hw_model::peek(MAC_WINDOW + off) + noise_part(off));
            const uint32_t cycle = noise_part(MAC_CYCLE_CNT_OFF);
            hw_model::poke(MAC_WINDOW + MAC_CYCLE_CNT_OFF, hw_model::peek(MAC_WINDOW + MAC_CYCLE_CNT_OFF) + cycle);
            /* The clock starts again for every part: the segments keep
             * what they counted in their offsets. */
            for (uint32_t i = 0; i < SEG_COUNT; i++)
                g_noise.seg_off[i] += (uint32_t)(us * g_noise.busy[i] / 100u);
            g_noise.start_us = now;
            g_noise.own = own_pct;
        }
    }
    return chan_block_sync();
}

void noise_stop()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_noise.on)
            return;
        if (g_air.on)
            air_fold();
        /* What the noise counted stays in the stored registers. */
        for (uint32_t off = CHAN_LO; off < CHAN_HI; off += 4) {
            if (!is_chan_counter(off))
                continue;
            const uint32_t v = hw_model::peek(MAC_WINDOW + off) + noise_part(off);
            hw_model::poke(MAC_WINDOW + off, off >= MAC_SEG_BUSY0_OFF ? v & SEG_MASK : v);
        }
        g_noise = noise_src{};
    }
    (void)chan_block_sync();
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
