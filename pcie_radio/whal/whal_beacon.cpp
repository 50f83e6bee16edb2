/*
 * The MAC's TSF counters and beacon timers (see whal_beacon.h).  The timer
 * programming runs on the WAL thread that owns the MAC.
 */
#include "pcie_radio/whal/whal_beacon.h"

#include <initializer_list>

#include "chips/pcie/mac.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/whal/whal_lock.h"

namespace {

// Reads the MAC's TSF counters and programs its beacon timers, BSS, slot and power-statistics
// registers, all relative to the device's base. A single g_state, shared by all devices, caches
// what was last set, and some later calls build on it; whal_beacon_state_alloc therefore has to
// run before any timer is programmed. The TSF reads and the offset write take the MAC's lock,
// while the other register updates take none and rely on one thread owning the MAC.
// whal_ztimer_tsf_sync ties the counters to the system timer, so that whal_get_tsf1_from_ztimer
// can later work out a TSF without touching the hardware.
constexpr uint32_t k_upper_init = 100u;
constexpr uint32_t k_line_wait_status = 412u;
constexpr uint32_t k_line_brssi = 618u;

whal_beacon_state g_state;

uint32_t r(const whal_dev *d, uint32_t off) { return hwio_read(d->base + off); }
void w(const whal_dev *d, uint32_t off, uint32_t v) { hwio_write(d->base + off, v); }

/* High, low, high again until both highs agree. */
/* Rounds of a stable read before a counter whose high word never holds
 * still is taken as it read last. */
constexpr uint32_t k_stable_rounds = 16u;

// A carry between the halves shows up as two different high words and costs another round. After
// 16 rounds the last pair is returned as it stands, so the caller cannot tell a stable value from
// an unstable one, but the lock is not held forever.
uint64_t stable64(const whal_dev *d, uint32_t low_off)
{
    uint32_t hi = 0, lo = 0;
    for (uint32_t round = 0; round < k_stable_rounds; round++) {
        hi = r(d, low_off + 4);
        lo = r(d, low_off);
        if (r(d, low_off + 4) == hi)
            break;
    }
    return static_cast<uint64_t>(hi) << 32 | lo;
}

// Any id other than 1 maps to timer 0, so callers turn away ids above 1 before they get here.
uint32_t enable_bit(uint32_t id) { return id == 1 ? MAC_TBTT_CTRL_T1 : MAC_TBTT_CTRL_T0; }

}  // namespace

// Besides clearing the cache this sets the upper field to 100, which whal_beacon_set_timers writes
// into the control register. It forgets cached timers without stopping them in hardware.
void whal_beacon_state_alloc(void)
{
    g_state = whal_beacon_state{};
    g_state.upper = k_upper_init;
}

const whal_beacon_state *whal_beacon_state_get(void) { return &g_state; }

uint64_t whal_read_bss_tsf64(whal_dev *dev, uint32_t timer_id)
{
    whal_lock(whal_dev_mac_id(dev));
    const uint64_t v = stable64(dev, timer_id == 1 ? MAC_TSF_BSS1 : MAC_TSF_BSS0);
    whal_unlock(whal_dev_mac_id(dev));
    return v;
}

// Reads only a low word, so no carry check is needed. Selector 1 picks the global TSF; any other
// value picks BSS 1, not BSS 0.
uint32_t whal_get_tsf32(whal_dev *dev, uint32_t selector)
{
    whal_lock(whal_dev_mac_id(dev));
    const uint32_t v = r(dev, selector == 1 ? MAC_TSF_GLOBAL : MAC_TSF_BSS1);
    whal_unlock(whal_dev_mac_id(dev));
    return v;
}

uint64_t whal_read_global_tsf64(whal_dev *dev)
{
    whal_lock(whal_dev_mac_id(dev));
    const uint64_t v = stable64(dev, MAC_TSF_GLOBAL);
    whal_unlock(whal_dev_mac_id(dev));
    return v;
}

// Reads each half once, low before high, with no retry and no lock, in contrast to stable64.
uint64_t whal_global_timer64_read_once(void)
{
    const uint32_t lo = hwio_read(plat_main_window + GLOBAL_TIMER_LO);
    const uint32_t hi = hwio_read(plat_main_window + GLOBAL_TIMER_HI);
    return static_cast<uint64_t>(hi) << 32 | lo;
}

// Refreshes the cached next TBTT from the hardware as a side effect. An id above 1 returns 0 and
// leaves the cache alone.
uint64_t whal_read_next_tbtt64(whal_dev *dev, uint32_t id)
{
    if (id > 1)
        return 0;
    g_state.next[id] = stable64(dev, id == 1 ? MAC_TBTT1_NEXT : MAC_TBTT0_NEXT);
    return g_state.next[id];
}

void whal_set_tsf_offset(whal_dev *dev, uint32_t id, uint32_t low, uint32_t high)
{
    if (id > 1)
        return;
    const uint32_t at = MAC_TSF_OFFSET0 + 8 * id;
    // The lock keeps the offset pair and the select write together, so a TSF reader using the same
    // lock cannot run between them.
    whal_lock(whal_dev_mac_id(dev));
    w(dev, at + 4, high);
    w(dev, at, low);
    w(dev, MAC_TSF_OFFSET_SEL, id);
    whal_unlock(whal_dev_mac_id(dev));
}

// Stops the timer, changes its values, then starts it again, so that it does not run on
// half-written words. The lead-time timer and its period exist once for both ids, so the latest
// call decides them.
void whal_beacon_set_timers(whal_dev *dev, uint32_t id, const whal_beacon_timers *t)
{
    if (id > 1 || t == nullptr)
        return;
    /* 1: the id's enable, the common enable and bit 11 off. */
    const uint32_t c1 = r(dev, MAC_TBTT_CTRL) & ~(enable_bit(id) | MAC_TBTT_CTRL_COMMON | MAC_TBTT_CTRL_B11);
    w(dev, MAC_TBTT_CTRL, c1);
    /* 2: who owns the beacon timers. */
    const uint32_t sel = (r(dev, MAC_TBTT_SELECT) & 0xFFu & ~2u) | (id == 1 ? 2u : 0u);
    w(dev, MAC_TBTT_SELECT, sel);
    /* 3: the lead-time timer. */
    const uint64_t next = static_cast<uint64_t>(t->next_hi) << 32 | t->next_lo;
    // Subtracting in 64 bits carries the borrow into the high word: next 0x100000000 with a lead
    // of 0x10 gives high 0 and low 0xFFFFFFF0.
    const uint64_t lead = next - t->lead;
    w(dev, MAC_TBTT_LEAD, static_cast<uint32_t>(lead));
    w(dev, MAC_TBTT_LEAD + 4, static_cast<uint32_t>(lead >> 32));
    /* 4, 5: the id's next TBTT and period, the period's copy. */
    const uint32_t at = id == 1 ? MAC_TBTT1_NEXT : MAC_TBTT0_NEXT;
    w(dev, at, t->next_lo);
    w(dev, at + 4, t->next_hi);
    w(dev, at + 8, t->period_lo);
    w(dev, at + 12, t->period_hi);
    w(dev, MAC_TBTT_LEAD_PERIOD, t->period_lo);
    w(dev, MAC_TBTT_LEAD_PERIOD + 4, t->period_hi);
    /* 6: wait for the beacon unless told not to. */
    whalSetCoexWaitBeaconStatus(dev, id, t->no_wait == 0 ? 1u : 0u);
    /* 7: the upper field. */
    w(dev, MAC_TBTT_CTRL, (r(dev, MAC_TBTT_CTRL) & 0xFFFu) | g_state.upper << MAC_TBTT_CTRL_UPPER_SHIFT);
    /* 8: start. */
    const uint32_t now = r(dev, MAC_TBTT_CTRL);
    // The low byte comes from step 1's value, but the bits above it are read again, because step 7
    // has just put the upper field there; using c1 alone would undo it.
    const uint32_t c8 = (c1 & 0xFFu) | MAC_TBTT_CTRL_COMMON | enable_bit(id) | (now & ~0xFFu & ~MAC_TBTT_CTRL_B11);
    w(dev, MAC_TBTT_CTRL, c8);
    /* 9: cache. */
    g_state.ctrl = c8;
    g_state.select = sel & 0xFFu;
    g_state.next[id] = next;
    g_state.period[id] = static_cast<uint64_t>(t->period_hi) << 32 | t->period_lo;
}

// Also clears the common enable, which whal_beacon_stop_timer leaves as it is. The cached period
// of 0 marks the id as off.
void whal_beacon_disable_timer(whal_dev *dev, uint32_t id)
{
    if (id > 1)
        return;
    const uint32_t c = r(dev, MAC_TBTT_CTRL) & ~(enable_bit(id) | MAC_TBTT_CTRL_COMMON | MAC_TBTT_CTRL_B11);
    w(dev, MAC_TBTT_CTRL, c);
    g_state.ctrl = c;
    // Clears the wait bit in the cache only; the register field keeps its value until
    // whal_coex_set_beacon_wait_cfg runs.
    g_state.wait_status &= ~(1u << id);
    g_state.period[id] = 0;
}

void whal_beacon_stop_timer(whal_dev *dev, uint32_t id)
{
    if (id > 1)
        return;
    const uint32_t c = r(dev, MAC_TBTT_CTRL) & ~(enable_bit(id) | MAC_TBTT_CTRL_B11);
    w(dev, MAC_TBTT_CTRL, c);
    g_state.ctrl = c;
    g_state.wait_status &= ~(1u << id);
    g_state.period[id] = 0;
}

void whalSetCoexWaitBeaconStatus(whal_dev *dev, uint32_t id, uint32_t status)
{
    if (id > 1 || status > 1)
        cmnos_assert_fail("whal_beacon", "whalSetCoexWaitBeaconStatus", k_line_wait_status);
    // The other id's bit is taken from the register, not from the cache. With a field of 1,
    // setting id 1 to status 1 gives 3; setting id 0 to 0 gives 0.
    const uint32_t cur = (r(dev, MAC_TSF_COEX_WAIT) >> MAC_TSF_COEX_WAIT_SHIFT) & 3u;
    g_state.wait_status = (cur & ~(1u << id)) | status << id;
    whal_coex_set_beacon_wait_cfg(dev);
}

void whal_coex_set_beacon_wait_cfg(whal_dev *dev)
{
    // Drives both wait bits to 1, then to 0, then to the wanted value, so both bits change even
    // when the status is the same as before. Keep the three writes separate and in this order.
    for (uint32_t v : {3u, 0u, g_state.wait_status & 3u}) {
        const uint32_t kept = r(dev, MAC_TSF_COEX_WAIT) & ~MAC_TSF_COEX_WAIT_CLEARED;
        w(dev, MAC_TSF_COEX_WAIT, kept | v << MAC_TSF_COEX_WAIT_SHIFT);
    }
}

int8_t whal_get_beacon_rssi_by_id(whal_dev *dev, uint32_t bss)
{
    if (bss > 1)
        return 0;
    // Each BSS has a 12-bit field in sixteenths, 16 bits apart. Adding 8 rounds to the nearest
    // whole: 0xC48 becomes 0xC5, which is -59 as a signed byte, while 0xC47 becomes 0xC4, -60.
    const uint32_t field = (r(dev, MAC_BCN_RSSI) >> (16 * bss)) & 0xFFFu;
    return static_cast<int8_t>((field + 8u) >> 4);
}

void whalSetBRssi(whal_dev *dev, uint32_t bss, uint8_t value)
{
    if (bss > 1)
        cmnos_assert_fail("whal_beacon", "whalSetBRssi", k_line_brssi);
    const uint32_t v = r(dev, MAC_BCN_RSSI);
    // The value goes in as whole units with a zero fraction: 0xC5 for BSS 1 is written as
    // 0x0C500000, which whal_get_beacon_rssi_by_id reads back as 0xC5. Each branch keeps only the
    // other BSS's 12 bits.
    if (bss == 0)
        w(dev, MAC_BCN_RSSI, (v & 0x0FFF0000u) | static_cast<uint32_t>(value) << 4);
    else
        w(dev, MAC_BCN_RSSI, (v & 0xFFFu) | static_cast<uint32_t>(value) << 20);
}

void whal_beacon_set_timer2(whal_dev *dev, uint32_t id, uint32_t next_lo, uint32_t next_hi, uint32_t period_lo,
                            uint32_t period_hi)
{
    if (id > 1)
        return;
    uint32_t c = r(dev, MAC_TBTT_CTRL) & ~(MAC_TBTT_CTRL_T2 | MAC_TBTT_CTRL_B11);
    w(dev, MAC_TBTT_CTRL, c);
    uint32_t sel = g_state.select;
    // A period of 0 means off: the timer stays disabled from the write above and its words are not
    // touched, though the arguments are still cached below.
    if ((period_lo | period_hi) != 0) {
        sel = (r(dev, MAC_TBTT_SELECT) & 0xFFu & ~MAC_TBTT_SELECT_T2) | (id == 1 ? MAC_TBTT_SELECT_T2 : 0u);
        w(dev, MAC_TBTT_SELECT, sel);
        const uint32_t v[4] = {next_lo, next_hi, period_lo, period_hi};
        for (uint32_t i = 0; i < 4; i++)
            w(dev, MAC_TBTT2_WORDS + 4 * i, v[i]);
        // As in whal_beacon_set_timers, the enable goes in last, once the select and the four
        // timer words are in place.
        c = (c & 0xFFu) | MAC_TBTT_CTRL_T2 | (r(dev, MAC_TBTT_CTRL) & ~0xFFu & ~MAC_TBTT_CTRL_B11);
        w(dev, MAC_TBTT_CTRL, c);
    }
    g_state.ctrl = c;
    g_state.select = sel & 0xFFu;
    g_state.timer2[0] = next_lo;
    g_state.timer2[1] = next_hi;
    g_state.timer2[2] = period_lo;
    g_state.timer2[3] = period_hi;
}

void whal_set_sta_beacon_timer_cfg(whal_dev *dev, uint32_t a, uint32_t b)
{
    // The two updates together clear every bit outside the two fields: a lands in bits 3-7 and b
    // in bits 11-19. With a 5 and b 100 the register ends as 0x32028; larger arguments lose their
    // top bits.
    const uint32_t v = (r(dev, MAC_STA_BCN_TIMER) & ~(0x7u | 0xFFFu << 20 | 0x1Fu << 3)) | (a & 0x1Fu) << 3;
    w(dev, MAC_STA_BCN_TIMER, v);
    const uint32_t v2 = (r(dev, MAC_STA_BCN_TIMER) & ~(0x7u << 8 | 0xFFFu << 20 | 0x1FFu << 11)) | (b & 0x1FFu) << 11;
    w(dev, MAC_STA_BCN_TIMER, v2);
}

void whal_set_bss_beacon_cfg(whal_dev *dev, uint32_t bss, uint32_t value, uint32_t mode)
{
    if (bss > 3)
        return;
    g_state.bss_value[bss] = value;
    g_state.bss_mode[bss] = mode;
    // BSS 1 to 3 are only remembered in the cache; just BSS 0 has registers written here.
    if (bss != 0)
        return;
    if (mode == 1) {
        w(dev, MAC_BSS_BCN_CFG, (value & 0x3FFFu) | MAC_BSS_BCN_CFG_ON);
        return;
    }
    // Any mode other than 1 keeps the low 14 bits and clears the rest, then puts the value's low
    // byte into bits 8-15 of MAC_BSS_CFG0.
    w(dev, MAC_BSS_BCN_CFG, r(dev, MAC_BSS_BCN_CFG) & 0x3FFFu);
    w(dev, MAC_BSS_CFG0, (r(dev, MAC_BSS_CFG0) & ~(0xFFu << 8 | 3u << 30)) | (value & 0xFFu) << 8);
}

void whal_set_bss_tsf_cfg(whal_dev *dev, uint32_t bss, uint32_t shared, uint32_t lo8, uint32_t hi8)
{
    if (bss > 3)
        return;
    g_state.bss_shared[bss] = shared;
    g_state.bss_lo[bss] = lo8;
    g_state.bss_hi[bss] = hi8;
    const uint32_t fields = (lo8 & 0xFFu) | (hi8 & 0xFFu) << 16;
    // Keeps bits 8-15, which whal_set_bss_beacon_cfg fills. BSS 2 and 3 match neither branch, so
    // their two bytes stay in the cache only.
    if (bss == 0)
        w(dev, MAC_BSS_CFG0, (r(dev, MAC_BSS_CFG0) & ~(0xFFu | 0xFFu << 16 | 3u << 30)) | fields);
    else if (bss == 1)
        w(dev, MAC_BSS_CFG1, (r(dev, MAC_BSS_CFG1) & MAC_BSS_CFG_PULSE) | fields);
    // Runs for all four BSS numbers, since the shared field exists once, in MAC_BSS_CFG0; the last
    // caller's value stands.
    w(dev,
      MAC_BSS_CFG0,
      (r(dev, MAC_BSS_CFG0) & (0xFFFFFFu | MAC_BSS_CFG_PULSE)) | (shared & 0x1Fu) << MAC_BSS_CFG_SHARED_SHIFT);
}

void whal_set_bss_tsf_field(whal_dev *dev, uint32_t id, uint32_t value)
{
    // A value of 0 means leave the field as it is, so this method cannot be used to clear it. Both
    // ids write the same register.
    if (id > 1 || value == 0)
        return;
    w(dev,
      MAC_BSS_CFG0,
      (r(dev, MAC_BSS_CFG0) & ~(0x1Fu << MAC_BSS_CFG_SHARED_SHIFT)) | (value & 0x1Fu) << MAC_BSS_CFG_SHARED_SHIFT);
}

void whal_bss_tsf_pulse(whal_dev *dev, uint32_t id)
{
    if (id > 1)
        return;
    const uint32_t reg = id == 0 ? MAC_BSS_CFG0 : MAC_BSS_CFG1;
    // Read once and used for both writes, so the configuration stays the same while the pulse bit
    // goes on and off.
    const uint32_t kept = r(dev, reg) & (id == 0 ? 0x1FFFFFFFu : 0x00FF00FFu);
    w(dev, reg, kept | MAC_BSS_CFG_PULSE);
    w(dev, reg, kept);
}

void whal_tsf_config_op(whal_dev *dev, uint32_t op, uint32_t value)
{
    struct field {
        uint32_t reg, shift, bits, kept;
    };
    // Row 0 is a filler so that op can index the table directly; the range check keeps it from
    // being used.
    static const field k_ops[6] = {{0, 0, 0, 0},
                                   {MAC_TSF_CFG, 1, 1, MAC_TSF_CFG_KEPT},
                                   {MAC_TSF_CFG, 3, 2, MAC_TSF_CFG_KEPT},
                                   {MAC_TSF_CFG, 5, 2, MAC_TSF_CFG_KEPT},
                                   {MAC_TSF_COEX_WAIT, 20, 1, ~MAC_TSF_COEX_WAIT_CLEARED},
                                   {MAC_TSF_CFG2, 24, 4, ~MAC_TSF_CFG2_CLEARED}};
    if (op < 1 || op > 5)
        return;
    const field &f = k_ops[op];
    // For op 2 the mask is 0x18, so a value of 5 is cut to 1 in the register, while the cache
    // keeps the 5.
    const uint32_t mask = ((1u << f.bits) - 1) << f.shift;
    w(dev, f.reg, (r(dev, f.reg) & f.kept & ~mask) | (value << f.shift & mask));
    g_state.tsf_op[op] = value;
}

void whal_set_slot_cfg(whal_dev *dev, uint32_t slot, uint32_t a, uint32_t b)
{
    if (slot >= sizeof g_state.slot_a / sizeof g_state.slot_a[0])
        return;
    g_state.slot_a[slot] = a;
    g_state.slot_b[slot] = b;
    // Slots from MAC_SLOTS upwards are cached but have no register. Slot 0 alone keeps its top two
    // bits below, while the other slots are overwritten whole.
    if (slot >= MAC_SLOTS)
        return;
    const uint32_t reg = MAC_SLOT0 + 4 * slot;
    const uint32_t kept = slot == 0 ? r(dev, reg) & (3u << 30) : 0u;
    w(dev, reg, kept | (b & 0xFFu) << 16 | (a & 0xFFFFu));
}

void whal_clear_slot_ctrl(whal_dev *dev, uint32_t value)
{
    w(dev, MAC_SLOT0, r(dev, MAC_SLOT0) & 0x00FFFFFFu);
    g_state.slot_ctrl = value;
}

// Sets only the flag. whal_pm_stats_config must be called after it for the registers to be
// written.
void whal_pm_stats_enable(uint32_t on) { g_state.pm_enabled = on != 0 ? 1u : 0u; }

void whal_pm_stats_config(whal_dev *dev, uint32_t a, uint32_t b)
{
    // Values above 3 are ignored and the earlier setting stays. Valid ones are stored even while
    // the statistics are off.
    if (a <= 3)
        g_state.pm_a = a;
    if (b <= 3)
        g_state.pm_b = b;
    if (g_state.pm_enabled == 0)
        return;
    const uint32_t pa = g_state.pm_a, pb = g_state.pm_b;
    // Runs from 2 (both 0) to 128 (both 3), so it fits the byte. For pa 1 and pb 2 it is 128 >> 3
    // = 16, with bit 22 set beside it; pa 3 sets no such bit.
    const uint32_t low = ((32u << pb) >> (4 - pa)) & 0xFFu;
    const uint32_t bit = pa < 3 ? 1u << (21 + pa) : 0u;
    w(dev, MAC_PM_CFG, (r(dev, MAC_PM_CFG) & ~(0xFFu | 0xFFu << 16)) | low | bit);
    w(dev, MAC_PM_CTRL, (r(dev, MAC_PM_CTRL) & ~3u) | pa);
    // Bit 2 is set in a write of its own, after the configuration and pa are in place.
    w(dev, MAC_PM_CTRL, r(dev, MAC_PM_CTRL) | 4u);
}

uint32_t whal_read_pm_stats(whal_dev *dev, whal_pm_stats *out)
{
    if (g_state.pm_enabled == 0 || out == nullptr)
        return 3;
    const uint32_t cfg = r(dev, MAC_PM_CFG);
    // These are the two bytes of the register that whal_pm_stats_config leaves alone. Returns 3
    // without writing out when the statistics are off.
    out->b0 = static_cast<uint8_t>(cfg >> 24);
    out->b1 = static_cast<uint8_t>(cfg >> 8);
    for (uint32_t i = 0; i < MAC_PM_RESULT_WORDS; i++)
        out->word[i] = r(dev, MAC_PM_RESULTS + 4 * i);
    return 0;
}

void whal_ztimer_tsf_sync(whal_dev *dev)
{
    const uint64_t tsf1 = whal_read_bss_tsf64(dev, 1);
    const uint64_t global = whal_read_global_tsf64(dev);
    const uint64_t tsf32 = whal_get_tsf32(dev, 0);
    // Taken once after all three reads, so the offsets share one time base. They may wrap: now 100
    // with a TSF of 1000 stores -900 modulo 2^64, and at time 150 the subtraction gives 1050, as
    // it should.
    const uint64_t now = cmnos_time_us();
    dev->ztimer_minus_tsf1 = now - tsf1;
    dev->ztimer_minus_global = now - global;
    dev->ztimer_minus_tsf32 = now - tsf32;
}

// Needs an earlier whal_ztimer_tsf_sync on this device, and another one whenever the TSF is set
// anew, as the stored offset would no longer fit.
uint64_t whal_get_tsf1_from_ztimer(whal_dev *dev) { return cmnos_time_us() - dev->ztimer_minus_tsf1; }

namespace {

constexpr uint32_t k_log_module = 19u;
constexpr uint32_t k_log_level_debug = 5u;

}  // namespace

// The timer_1 label shows the lead-time timer, not id 1's next TBTT. The halves are read
// separately, without the lock or a carry check, so a pair may straddle a carry.
void whal_oor_debug_dump(whal_dev *dev)
{
    PCIE_LOG(k_log_module,
             k_log_level_debug,
             "whal_oor_debug_dump timer_0 L/U 0x%x/0x%x, timer_1 L/U 0x%x/0x%x, timer_2 L/U 0x%x/0x%x, timer_3 L/U "
             "0x%x/0x%x",
             r(dev, MAC_TBTT0_NEXT),
             r(dev, MAC_TBTT0_NEXT + 4),
             r(dev, MAC_TBTT_LEAD),
             r(dev, MAC_TBTT_LEAD + 4),
             r(dev, MAC_TBTT2_WORDS),
             r(dev, MAC_TBTT2_WORDS + 4),
             r(dev, MAC_TBTT3_NEXT),
             r(dev, MAC_TBTT3_NEXT + 4));
    PCIE_LOG(k_log_module,
             k_log_level_debug,
             "whal_oor_debug_dump tsf_4 L/U 0x%x/0x%x , tsf_5 L/U 0x%x/0x%x, global_timer L/U 0x%x/0x%x",
             r(dev, MAC_TSF4),
             r(dev, MAC_TSF4 + 4),
             r(dev, MAC_TSF5),
             r(dev, MAC_TSF5 + 4),
             hwio_read(plat_main_window + GLOBAL_TIMER_LO),
             hwio_read(plat_main_window + GLOBAL_TIMER_HI));
}

// Compares each counter with the value derived from the system timer and only logs the result. It
// needs a sync first. The timer is read after the register, so the derived value can run slightly
// ahead, and only the low 32 bits are shown.
void whal_ztimer_unit_test(whal_dev *dev)
{
    const uint64_t tsf1 = whal_read_bss_tsf64(dev, 1);
    PCIE_LOG(k_log_module,
             k_log_level_debug,
             "ztimer_unit_test tsf2_timer64 value from register is 0x%x and from ztimer is 0x%x",
             static_cast<uint32_t>(tsf1),
             static_cast<uint32_t>(cmnos_time_us() - dev->ztimer_minus_tsf1));
    const uint32_t tsf32 = whal_get_tsf32(dev, 0);
    PCIE_LOG(k_log_module,
             k_log_level_debug,
             "ztimer_unit_test tsf2_timer32 value from register is 0x%x and from ztimer is 0x%x",
             tsf32,
             static_cast<uint32_t>(cmnos_time_us() - dev->ztimer_minus_tsf32));
    const uint64_t global = whal_read_global_tsf64(dev);
    PCIE_LOG(k_log_module,
             k_log_level_debug,
             "ztimer_unit_test global_count64 value from register is 0x%x and from ztimer is 0x%x",
             static_cast<uint32_t>(global),
             static_cast<uint32_t>(cmnos_time_us() - dev->ztimer_minus_global));
}
