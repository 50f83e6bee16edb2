/*
 * The MAC event trace's selection of the PCIe-radio image: the record of
 * event entries the hardware tracer hands the MAC layer, and its
 * programming into the MAC's event-trace selectors.
 */
#pragma once

#include <cstdint>

#define WHAL_DBG_SEL_ENTRIES 30u
/* An entry not in use carries this marker. */
#define WHAL_DBG_SEL_UNUSED 0x411u

/* One selected event source: a MAC block's word 0 (first number << 24,
 * block id << 8, bits 4-7, bit 0 used) and its four numbers. */
struct whal_dbg_sel_entry {
    uint32_t marker; /* WHAL_DBG_SEL_UNUSED, or the entry's word 0 */
    uint32_t w[5];
    uint32_t reserved[2];
};
static_assert(sizeof(whal_dbg_sel_entry) == 32, "event entry of 32 bytes");
struct whal_dbg_sel_rec {
    uint32_t limit;
    whal_dbg_sel_entry ent[WHAL_DBG_SEL_ENTRIES];
};
static_assert(sizeof(whal_dbg_sel_rec) == 964, "event record of 964 bytes");

/* Programs the record's used entries, in order, into the event-trace
 * selectors (their count, then each entry's five words); 0, or -1 for a
 * null record. */
int whal_dbg_sel_program(const whal_dbg_sel_rec *rec);
/* The record programmed last (null before any). */
const whal_dbg_sel_rec *whal_dbg_sel_current(void);
