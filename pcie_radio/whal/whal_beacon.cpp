/*
 * The MAC's TSF counters and beacon timers (see whal_beacon.h).  The timer
 * programming runs on the WAL thread that owns the MAC.
 */
#include "pcie_radio/whal/whal_beacon.h"

#include <initializer_list>

#include "chips/pcie/mac.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"

namespace {

constexpr uint32_t k_upper_init = 100u;
constexpr uint32_t k_line_wait_status = 412u;
constexpr uint32_t k_line_brssi = 618u;

whal_beacon_state g_state;

uint32_t r(const whal_dev *d, uint32_t off) { return hwio_read(d->base + off); }
void w(const whal_dev *d, uint32_t off, uint32_t v) { hwio_write(d->base + off, v); }

/* High, low, high again until both highs agree. */
uint64_t stable64(const whal_dev *d, uint32_t low_off)
{
    for (;;) {
        const uint32_t hi = r(d, low_off + 4);
        const uint32_t lo = r(d, low_off);
        if (r(d, low_off + 4) == hi)
            return static_cast<uint64_t>(hi) << 32 | lo;
    }
}

uint32_t enable_bit(uint32_t id) { return id == 1 ? MAC_TBTT_CTRL_T1 : MAC_TBTT_CTRL_T0; }

}  // namespace

void whal_beacon_init(void)
{
    g_state = whal_beacon_state{};
    g_state.upper = k_upper_init;
}

const whal_beacon_state *whal_beacon_state_get(void) { return &g_state; }

uint64_t whal_read_bss_tsf64(whal_dev *dev, uint32_t timer_id)
{
    return stable64(dev, timer_id == 1 ? MAC_TSF_BSS1 : MAC_TSF_BSS0);
}

uint32_t whal_get_tsf32(whal_dev *dev, uint32_t selector)
{
    return r(dev, selector == 1 ? MAC_TSF_GLOBAL : MAC_TSF_BSS1);
}

uint64_t whal_read_global_tsf64(whal_dev *dev) { return stable64(dev, MAC_TSF_GLOBAL); }

uint64_t whal_global_timer64_read_once(void)
{
    const uint32_t lo = hwio_read(plat_main_window + GLOBAL_TIMER_LO);
    const uint32_t hi = hwio_read(plat_main_window + GLOBAL_TIMER_HI);
    return static_cast<uint64_t>(hi) << 32 | lo;
}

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
    w(dev, at + 4, high);
    w(dev, at, low);
    w(dev, MAC_TSF_OFFSET_SEL, id);
}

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
    const uint32_t c8 = (c1 & 0xFFu) | MAC_TBTT_CTRL_COMMON | enable_bit(id) | (now & ~0xFFu & ~MAC_TBTT_CTRL_B11);
    w(dev, MAC_TBTT_CTRL, c8);
    /* 9: cache. */
    g_state.ctrl = c8;
    g_state.select = sel & 0xFFu;
    g_state.next[id] = next;
    g_state.period[id] = static_cast<uint64_t>(t->period_hi) << 32 | t->period_lo;
}

void whal_beacon_disable_timer(whal_dev *dev, uint32_t id)
{
    if (id > 1)
        return;
    const uint32_t c = r(dev, MAC_TBTT_CTRL) & ~(enable_bit(id) | MAC_TBTT_CTRL_COMMON | MAC_TBTT_CTRL_B11);
    w(dev, MAC_TBTT_CTRL, c);
    g_state.ctrl = c;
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
    const uint32_t cur = (r(dev, MAC_TSF_COEX_WAIT) >> MAC_TSF_COEX_WAIT_SHIFT) & 3u;
    g_state.wait_status = (cur & ~(1u << id)) | status << id;
    whal_coex_set_beacon_wait_cfg(dev);
}

void whal_coex_set_beacon_wait_cfg(whal_dev *dev)
{
    for (uint32_t v : {3u, 0u, g_state.wait_status & 3u}) {
        const uint32_t kept = r(dev, MAC_TSF_COEX_WAIT) & ~MAC_TSF_COEX_WAIT_CLEARED;
        w(dev, MAC_TSF_COEX_WAIT, kept | v << MAC_TSF_COEX_WAIT_SHIFT);
    }
}

int8_t whal_get_beacon_rssi_by_id(whal_dev *dev, uint32_t bss)
{
    if (bss > 1)
        return 0;
    const uint32_t field = (r(dev, MAC_BCN_RSSI) >> (16 * bss)) & 0xFFFu;
    return static_cast<int8_t>((field + 8u) >> 4);
}

void whalSetBRssi(whal_dev *dev, uint32_t bss, uint8_t value)
{
    if (bss > 1)
        cmnos_assert_fail("whal_beacon", "whalSetBRssi", k_line_brssi);
    const uint32_t v = r(dev, MAC_BCN_RSSI);
    if (bss == 0)
        w(dev, MAC_BCN_RSSI, (v & 0x0FFF0000u) | static_cast<uint32_t>(value) << 4);
    else
        w(dev, MAC_BCN_RSSI, (v & 0xFFFu) | static_cast<uint32_t>(value) << 20);
}
