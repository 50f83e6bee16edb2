/*
 * The PCIe-radio image's MAC debug markers and trace selections.
 *
 * A debug marker is a short code and value written into the MAC's marker
 * register, so the hardware trace shows it.  A trace selection puts one of
 * a MAC or UMAC block's debug buses on a slot of the MAC's trace mux: up to
 * 29 selections are kept in a table (row 0 is reserved), added at WLAN
 * start and by debug commands, and programmed into the blocks and the mux
 * when tracing starts or a MAC panics.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

#define WHAL_DBG_SEL_ENTRIES 30u
/* An entry not in use carries this marker. */
#define WHAL_DBG_SEL_UNUSED 0x411u

/* One selected event source of the hardware tracer's record: a MAC block's
 * word 0 (first number << 24, block id << 8, bits 4-7, bit 0 used) and its
 * four numbers. */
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

/* Programs the tracer record's used entries, in order, into the MAC's
 * event-trace selectors (their count, then each entry's five words); 0, or
 * -1 for a null record. */
int whal_dbg_sel_program(const whal_dbg_sel_rec *rec);
/* The tracer record programmed last (null before any). */
const whal_dbg_sel_rec *whal_dbg_sel_current(void);

#define WHAL_DBG_SEL_ROWS 30u
/* A row not in use carries this block id. */
#define WHAL_DBG_SEL_FREE 1041u
/* Block ids from this one on are the UMAC's. */
#define WHAL_DBG_SEL_UMAC_FIRST 1025u
#define WHAL_DBG_SEL_SLOT_BYTES 20u

/* Marker codes. */
#define WHAL_DBG_MARK_TRACE_STOP 2u
#define WHAL_DBG_MARK_TRACE_START 3u
#define WHAL_DBG_MARK_SCHED_POST 4u

struct whal_dbg_sel_row {
    uint32_t mac_id;
    uint32_t block_id; /* WHAL_DBG_SEL_FREE: not in use */
    uint32_t slot;     /* the row's own index */
    uint32_t reserved;
    uint32_t mask[4];
};
static_assert(sizeof(whal_dbg_sel_row) == 32, "selection row of 32 bytes");
struct whal_dbg_sel_table {
    uint32_t used; /* rows below this one are searched and programmed */
    whal_dbg_sel_row row[WHAL_DBG_SEL_ROWS];
};
static_assert(sizeof(whal_dbg_sel_table) == 964, "selection table of 964 bytes");

/* Writes code (6 bits) and value (20 bits) into the marker register of
 * dev, or of MAC 0 when dev is null. */
void whal_debug_marker_write(whal_dev *dev, uint32_t code, uint32_t value);

/* Every row free, used 1, block 1's selector bytes and words as at start,
 * tracing stopped, MAC 0's capture enables cleared. */
void whal_dbg_sel_init(void);
/* The image's table. */
whal_dbg_sel_table *whal_dbg_sel_table_get(void);
/* The block id each row holds, as the rows were filled. */
const uint32_t *whal_dbg_sel_mirror(void);
/* Adds a selection: ignored with all masks zero, when (mac_id, block_id)
 * is already selected, or with no free row. */
void whal_debug_set_trace_cfg(uint32_t mac_id, uint32_t block_id, uint32_t mask0, uint32_t mask1, uint32_t mask2,
                              uint32_t mask3);
/* Block 1's selector byte index (below WHAL_DBG_SEL_SLOT_BYTES) and its
 * register; its two words and their registers. */
void whal_dbg_sel_set_slot_byte(uint32_t mac_id, uint32_t index, uint8_t value);
void whal_dbg_sel_set_words(uint32_t mac_id, uint32_t a, uint32_t b);
/* Programs table's selections into the blocks, the mux and the capture
 * enables; 0, or -1 for a null table or no MAC window. */
int whal_dbg_sel_program(const whal_dbg_sel_table *table);
/* The settings' trace selections: the block ids (0-1040) whose bit is set
 * here, each with the four masks of its row in the per-id mask table
 * (both empty at start). */
#define WHAL_DBG_SEL_IDS WHAL_DBG_SEL_FREE
extern uint32_t whal_dbg_sel_cfg_ids[(WHAL_DBG_SEL_IDS + 31) / 32];
extern uint32_t whal_dbg_sel_id_masks[WHAL_DBG_SEL_IDS][4];
/* WLAN start: the table afresh, then one selection of MAC 0 per
 * configured id, lowest id first; the selections added. */
uint32_t whal_dbg_sel_wlan_start(void);
/* Trace start (once until stopped) and stop. */
void whal_dbg_trace_start(void);
void whal_dbg_trace_stop(void);

/* A PHY debug capture of the MAC's PHY (nothing without a PHY handle). */
void whal_phy_debug_capture(whal_dev *dev);
/* The PHY component's debug register select of mac_id's PHY: 0x501 on,
 * 0xE301 off; nothing without a PHY handle. */
#define WHAL_PHY_DBG_SEL_ON 0x501u
#define WHAL_PHY_DBG_SEL_OFF 0xE301u
void whal_phy_dbg_reg_select(uint32_t mac_id, uint32_t on);
