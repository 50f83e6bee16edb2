/*
 * MAC beacon block.
 *
 * Keeps the per-slot beacon RSSI / BSS-colour settings, the station
 * beacon timers, the TBTT timers and the beacon-slot table in the MAC's
 * beacon record; no register is written.  Called on the pdev's owning thread.
 */
#include "whal/whal_beacon.h"

#include <cstring>

#include "whal/whal_dev.h"

namespace {

struct whal_beacon_rec {
    whal_bss_color_slot bss[WHAL_BSS_SLOTS];
    whal_sta_bt_rec sta_bt[WHAL_STA_BT_SLOTS];
    uint32_t ctrl;
    uint32_t rssi_raw[2];
    whal_tbtt_timer_rec tbtt[WHAL_TBTT_TIMERS];
    uint32_t tbtt_running[WHAL_TBTT_TIMERS];
    whal_ibss_entry ibss[WHAL_BSS_SLOTS];
};

whal_beacon_rec g_bcn[WHAL_MAX_MACS];

whal_beacon_rec *bcn_of(whal_dev *whal)
{
    if (whal == nullptr || whal->mac_id >= WHAL_MAX_MACS)
        return nullptr;
    return &g_bcn[whal->mac_id];
}

/* -128 means "off" to the MAC and has its own code; other negatives are
 * offset into the register's unsigned range. */
uint8_t rssi_thr_byte(int32_t thr)
{
    if (thr == -128)
        return 0x80;
    return (uint8_t)(thr < 0 ? thr + 96 : thr);
}

}  // namespace

void whal_bss_color_cfg(whal_dev *whal, uint32_t slot, uint32_t value, int32_t lo, int32_t hi)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || slot >= WHAL_BSS_SLOTS)
        return;
    whal_bss_color_slot &s = b->bss[slot];
    s.value = (uint8_t)(value & 0x1Fu);
    s.lo = (int8_t)lo;
    s.hi = (int8_t)hi;
    if (slot <= 1) {
        s.lo_prog = rssi_thr_byte(lo);
        s.hi_prog = rssi_thr_byte(hi);
    }
}

const whal_bss_color_slot *whal_bss_color_get(whal_dev *whal, uint32_t slot)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr && slot < WHAL_BSS_SLOTS ? &b->bss[slot] : nullptr;
}

whal_sta_bt_rec *whal_sta_bt_get(whal_dev *whal, uint32_t slot)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr && slot < WHAL_STA_BT_SLOTS ? &b->sta_bt[slot] : nullptr;
}

void whal_sta_bt_program(whal_dev *whal, uint32_t slot, uint64_t next_tsf, uint32_t period,
                         uint8_t flags, uint32_t count, uint32_t kind)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || slot >= WHAL_STA_BT_SLOTS)
        return;
    whal_sta_bt_rec &r = b->sta_bt[slot];
    r.next_tsf = next_tsf;
    r.sleep_dur = period;
    r.kind = kind;
    r.flags = flags;
    r.sleep_count = (uint16_t)count;
    const uint32_t field = kind == 1 ? 0u : count;
    r.ctrl = (slot == 0 ? 1u : 1u << 4) | (field & 0xFFFFFu) << 12;
    b->ctrl = 0x50300u;
}

uint32_t whal_beacon_ctrl_get(whal_dev *whal)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr ? b->ctrl : 0;
}

void whal_beacon_reset(void)
{
    memset(g_bcn, 0, sizeof(g_bcn));
}

int8_t whal_get_bcn_rssi(whal_dev *whal, uint32_t slot)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || slot > 1)
        return 0;
    const uint8_t rounded = (uint8_t)(((b->rssi_raw[slot] & 0xFFFu) + 8u) / 16u);
    if (rounded == 0x80)
        return (int8_t)rounded;
    return (int8_t)(uint8_t)(rounded - 96u);
}

/* Stands for the MAC filling the register from received beacons. */
void whal_bcn_rssi_raw_set(whal_dev *whal, uint32_t slot, uint32_t raw)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b != nullptr && slot <= 1)
        b->rssi_raw[slot] = raw & 0xFFFu;
}

/* The TBTT timers: keeps each timer's programming and whether it runs;
 * no register is written. */
void whal_tbtt_timer_program(whal_dev *whal, uint32_t tsf_id, const whal_tbtt_timer_rec *rec)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || rec == nullptr || tsf_id >= WHAL_TBTT_TIMERS)
        return;
    b->tbtt[tsf_id] = *rec;
    b->tbtt_running[tsf_id] = 1;
}

void whal_tbtt_timer_stop(whal_dev *whal, uint32_t tsf_id)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b != nullptr && tsf_id < WHAL_TBTT_TIMERS)
        b->tbtt_running[tsf_id] = 0;
}

const whal_tbtt_timer_rec *whal_tbtt_timer_get(whal_dev *whal, uint32_t tsf_id, uint32_t *running)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || tsf_id >= WHAL_TBTT_TIMERS)
        return nullptr;
    if (running != nullptr)
        *running = b->tbtt_running[tsf_id];
    return &b->tbtt[tsf_id];
}

uint64_t whal_get_next_tbtt(whal_dev *whal, uint32_t tsf_id)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr && tsf_id < WHAL_TBTT_TIMERS ? b->tbtt[tsf_id].next_tbtt : 0;
}

/* The beacon-slot table: the MAC's copy of each entry. */
void whal_ibss_table_write(whal_dev *whal, uint32_t idx, const whal_ibss_entry *entry, uint32_t flags)
{
    (void)flags;
    whal_beacon_rec *b = bcn_of(whal);
    if (b != nullptr && entry != nullptr && idx < WHAL_BSS_SLOTS)
        b->ibss[idx] = *entry;
}

const whal_ibss_entry *whal_ibss_table_get(whal_dev *whal, uint32_t idx)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr && idx < WHAL_BSS_SLOTS ? &b->ibss[idx] : nullptr;
}

/* ---- beacon control and the hardware beacon option ---------------------------- */

void whal_beacon_ctrl_clear(whal_dev *whal, uint32_t bits)
{
    if (whal_beacon_rec *b = bcn_of(whal))
        b->ctrl &= ~bits;
}

/* The option is kept per MAC; no register is written. */
static uint32_t g_bcn_hw_option[WHAL_MAX_MACS];

void whal_beacon_hw_enable(whal_dev *whal, uint32_t on)
{
    if (whal != nullptr && whal->mac_id < WHAL_MAX_MACS)
        g_bcn_hw_option[whal->mac_id] = on != 0;
}

uint32_t whal_beacon_hw_enabled(whal_dev *whal)
{
    return whal != nullptr && whal->mac_id < WHAL_MAX_MACS ? g_bcn_hw_option[whal->mac_id] : 0;
}
