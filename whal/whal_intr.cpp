/*
 * WHAL per-MAC interrupt state and the hooks of the WAL's MAC interrupt
 * DSR (see whal_intr.h).
 *
 * The trace event, the UMAC handler, the sub-block handlers and the
 * recovery hook only count what they were asked.
 */
#include "whal/whal_intr.h"

#include <cstring>

static whal_intr_state whal_intr_states[WHAL_INTR_MACS];
static bool whal_intr_state_ready[WHAL_INTR_MACS];
static whal_intr_calls whal_intr_calls_rec;

volatile uint8_t g_whal_err_report;

void whal_intr_state_reset(uint32_t mac)
{
    if (mac >= WHAL_INTR_MACS)
        return;
    whal_intr_state *s = &whal_intr_states[mac];
    memset(s, 0, sizeof(*s));
    s->top_mask = 0xFFFFFFFFu;
    s->umac_mask = 0xFFFFFFFFu;
    whal_intr_state_ready[mac] = true;
}

whal_intr_state *whal_intr_state_get(uint32_t mac)
{
    if (mac >= WHAL_INTR_MACS)
        return nullptr;
    if (!whal_intr_state_ready[mac])
        whal_intr_state_reset(mac);
    return &whal_intr_states[mac];
}

/* Counted only until the WHAL debug trace exists. */
void whal_dbg_trace_event(uint32_t kind, uint32_t block, uint32_t bits, uint32_t count, uint32_t panic,
                          uint32_t mac)
{
    whal_intr_calls *c = &whal_intr_calls_rec;
    c->trace_events++;
    uint32_t v[6] = {kind, block, bits, count, panic, mac};
    memcpy(c->last_trace, v, sizeof(v));
}

/* Counted only until the UMAC block handlers exist. */
void whal_umac_intr_handler(uint32_t sel, uint32_t bits)
{
    whal_intr_calls_rec.umac_calls++;
    whal_intr_calls_rec.umac_last[0] = sel;
    whal_intr_calls_rec.umac_last[1] = bits;
}

/* Counted only; raises nothing until the sub-block handlers exist. */
uint32_t whal_intr_sub_block_handler(uint32_t mac, uint32_t top_bit)
{
    (void)mac;
    whal_intr_calls_rec.sub_calls++;
    whal_intr_calls_rec.sub_last_bit = top_bit;
    return 0;
}

/* Counted only until the HWSCH recovery exists. */
void whal_intr_recovery_hook(uint32_t mac, uint32_t arg)
{
    (void)mac;
    whal_intr_calls_rec.recovery_calls++;
    whal_intr_calls_rec.recovery_arg = arg;
}

whal_intr_calls *whal_intr_calls_get(void)
{
    return &whal_intr_calls_rec;
}

/* ---- station BSS-slot interrupts ---------------------------------------------------- */

static whal_sta_slot_intr_rec g_sta_slot_intr;

void whal_sta_slot_intr_reset(whal_dev *whal, uint32_t slot, uint32_t bits)
{
    (void)whal;
    g_sta_slot_intr.calls++;
    g_sta_slot_intr.slot = slot;
    g_sta_slot_intr.bits = bits;
}

const whal_sta_slot_intr_rec *whal_sta_slot_intr_rec_get(void)
{
    return &g_sta_slot_intr;
}
