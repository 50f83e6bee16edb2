/*
 * MAC beacon block.
 *
 * Least form: keeps the per-slot beacon RSSI / BSS-colour settings and the
 * station beacon timers in the MAC's beacon record, as the register
 * programming will read them; the register layout builds on this.  Called
 * on the pdev's owning thread.
 */
#include "whal/whal_beacon.h"

#include <cstring>

#include "whal/whal_dev.h"

namespace {

struct whal_beacon_rec {
    whal_bss_color_slot bss[WHAL_BSS_SLOTS];
    whal_sta_bt_rec sta_bt[WHAL_STA_BT_SLOTS];
    uint32_t ctrl;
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
