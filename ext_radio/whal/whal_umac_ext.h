/*
 * The attached chip's multi-link identity and UMAC reset.
 *
 * The identity registers carry one hardware link per chip: the own link,
 * the first partner's and the second partner's, each a 3-bit field with a
 * valid bit, read from the platform's multi-link chip table (this chip's
 * row, its partners' rows).  The table comes from the host's multi-link
 * configuration: a partner row outside the table gives field 0 and valid
 * bit 0 (logged), never a read past the table.
 *
 * The UMAC reset holds the UMAC, loads the configuration table of the
 * hardware mode, requests the reset of all blocks and waits for the done
 * word and the control word's done bit, each poll bounded.
 *
 * The UMAC rings' control words and the six multi-link rings (ring-table
 * 34 to 37, second-table 3 and 4) sit at this chip's offsets; the UMAC
 * recovery's ring sets reach them through whal_umac_ring_ext_ops, which
 * the build selects at init.
 *
 * Called from the WHAL attach, the mode switch and the UMAC recovery (on
 * the WLAN threads, serialised by their callers); no lock.
 */
#pragma once

#include <cstdint>

/* Programs the identity registers from this chip's row of the chip table,
 * then 0xA3C760 (the chip id when its group has at most one chip, else 0)
 * and 0xA34024 (chip id + 1, 4 written as 12). */
void whal_mlo_link_id_program(void);
/* As whal_mlo_link_id_program, with the group tests of the attach: with
 * multi-link off only the own link and its valid bit; with fewer than two
 * chips in the group the own and partner links of the first two rows. */
void whal_mlo_link_id_config(void);
/* The attach's identity step for MAC 0 (whal_get_soc_ctx): the chip's
 * multi-link flag word (4 when this chip's row has exactly one valid
 * link, else 0), the identities (whal_mlo_link_id_config), both MAC link
 * fields all ones, then MAC 0's field = its hardware link id, and the
 * window's multi-link interrupt enable = 15. */
void whal_mlo_link_id_setup(void);
constexpr uint32_t WHAL_MLO_HW_FLAG_ONE_LINK = 4u;
constexpr uint32_t WHAL_MLO_INTR_ENABLE_ALL = 15u;

/* MAC 0: bits 0-2 of 0x9030BC = value; MAC 1: bits 3-5; other MACs
 * nothing. */
void whal_mlo_set_mac_link_field(uint32_t mac_id, uint32_t value);

/* eFuse capability cap_id (0 to 7) of the chip's eFuse block: a level
 * field through its level table or the inverse of a disable bit.  Stores
 * the value in *value and returns 0; returns -1 and stores nothing for an
 * id above 7, a level field that holds its invalid coding 3, or a null
 * value pointer. */
int whal_efuse_get_cap(uint32_t cap_id, uint32_t *value);

/* Restart kicks of the multi-link rings.  A record's kick is on when the
 * ring is set up (it has a head pointer location) and its pointers are
 * forwarded to the partner chip (no_fwd 0).  whal_umac_ring_kick gives
 * bit 15 of register reg a pulse (set, then clear) when enable is
 * non-zero; whal_umac_ring_kick_rec does so with the record's kick, and
 * nothing for a null record; whal_umac_ring_kick_all, with multi-link on
 * and at least one of the six rings set up, kicks both control registers
 * of each of them (ring-table 34 to 37, second-table 3 and 4) under the
 * shared-ring mutex (whal_mlo_shared_ring_mutex) and returns the number of
 * rings kicked. */
struct whal_sring;
void whal_umac_ring_kick(uint32_t reg, uint8_t enable);
void whal_umac_ring_kick_rec(const whal_sring *ring, uint32_t reg);
uint32_t whal_umac_ring_kick_all(void);

/* The state of the multi-link rings by ring id (3, 4, 34 to 37; any other
 * id makes no access).  whal_umac_ring_is_idle: 1 when the state bits of
 * both misc registers and the busy bits of both control registers read 0,
 * else 0.  whal_umac_ring_set_state: bits 4-6 of both control registers =
 * value.  whal_umac_ring_set_enable: a non-zero value first waits for the
 * ring to go idle (at most 200 tests, 100 microseconds apart, then goes
 * on), then bit 6 of both misc registers = value != 0. */
uint32_t whal_umac_ring_is_idle(uint32_t ring_id);
void whal_umac_ring_set_state(uint32_t ring_id, uint32_t value);
void whal_umac_ring_set_enable(uint32_t ring_id, uint32_t value);
constexpr uint32_t WHAL_UMAC_RING_IDLE_TESTS = 200u;
constexpr int32_t WHAL_UMAC_RING_IDLE_WAIT_US = 100;
/* The bounded wait of whal_umac_ring_set_enable alone: at most 200 idle
 * tests, 100 microseconds apart; goes on either way. */
void whal_umac_ring_wait_idle(uint32_t ring_id);

/* Writes value to the control word of ring id ring_id: selector 1 the
 * second table's ids 0 to 4, selector 0 the ring table's ids 0 to 37; an
 * id without a control word, past its selector's range, or any other
 * selector makes no access. */
void whal_umac_ring_reg_write(uint32_t selector, uint32_t ring_id, uint32_t value);
/* Pointer reset of a multi-link ring (ring id 3, 4 or 34 to 37; any other
 * record, or none, makes no access): waits for the ring to go idle
 * (whal_umac_ring_wait_idle), zeroes the words at its head and then its
 * tail pointer location (whal_umac_ring_ptr_words_zero), clears the low 16
 * bits of its six pointer registers (the pointer value of each group, then
 * the four of its block) and zeroes the pointer words of its partner
 * record (whal_umac_ring_clear_ptrs on ring 5 for ring 3, 6 for 4, 38 + n
 * for 34 + n). */
void whal_umac_ring_reset_ptrs(const whal_sring *ring);
/* The number of the six multi-link rings whose record is set up (has a
 * head-pointer location). */
uint32_t whal_umac_ring_count(void);
/* While at least one multi-link ring is set up (whal_umac_ring_count):
 * zeroes the pointer words of the record in slot ring_id of the second
 * table (selector 1) or of the ring table (any other selector), when the
 * slot holds one (whal_umac_ring_ptr_words_zero). */
void whal_umac_ring_clear_ptrs(uint32_t ring_id, uint32_t selector);
/* The UMAC recovery's ring operations of this chip
 * (whal_umac_ring_chip_ops): the control words through
 * whal_umac_ring_reg_write and, for a multi-link ring, the stop
 * (forwarding state 0, then the enable off), the pointer reset
 * (whal_umac_ring_reset_ptrs) and the restart (forwarding state 1, then
 * the second table's saved enables back or the ring-table ring enabled). */
void whal_umac_ring_mlo_op(whal_sring *ring, uint32_t mode, uint32_t variant);
extern const struct whal_umac_ring_chip_ops whal_umac_ring_ext_ops;

/* Loads the configuration of the UMAC block at offset block: selector 1
 * the seven fixed elements and count 928, selector 0 the mode's fields
 * and, for each of the twelve elements, the fixed words where mask has its
 * bit, else zeros, and count 608; other selectors nothing. */
void whal_umac_cfg_table_load(uint32_t block, uint32_t selector, uint32_t mode, uint32_t mask);
/* The UMAC reset of hardware mode `mode`: 1 done, -1 when the control
 * word's done bit never sets (its run bit stays set). */
int whal_umac_mode_reset(uint32_t mode, uint32_t mask);
/* 1 once 0x9030A4 reads 127, 0 after 1000 polls. */
uint32_t whal_umac_wait_mode_ready(void);
/* 1 once both PMAC status words have bits 23-24 set, 0 after 1000 polls. */
uint32_t whal_umac_wait_mac_idle(void);

/* The hardware-mode switch: counts it, traces the mode with the switch
 * count, the time, both PMAC status words and the mode word (trace code
 * 0x5000F, the thread id in bits 8-12) and marks the hardware tracer,
 * runs the UMAC reset of the mode, traces and marks its result, then sets
 * the switch's done bits.  Returns the reset's result. */
int whal_soc_mode_switch(uint32_t mode, uint32_t mask);
struct whal_mode_switch_trace {
    uint32_t mode, count, time_us, pmac0_status, pmac1_status, mode_field;
};
static_assert(sizeof(whal_mode_switch_trace) == 24, "the mode switch's trace record is 24 bytes");
constexpr uint32_t WHAL_MODE_SWITCH_TRACE = 0x5000Fu;
/* The tracer word of the mode switch's marks: the mode before the reset,
 * 0x100 + the result's low byte after it. */
constexpr uint32_t WHAL_TRACER_EVT_MODE_SWITCH = 29u;
constexpr uint32_t WHAL_MODE_SWITCH_MARK_DONE = 0x100u;
extern uint32_t g_whal_mode_switches;

/* Polls of the waits above (bounds, one delay each). */
constexpr uint32_t WHAL_UMAC_ACK_POLLS = 9999u;
constexpr uint32_t WHAL_UMAC_DONE_POLLS = 10000u;
constexpr uint32_t WHAL_UMAC_WAIT_POLLS = 1000u;
constexpr int32_t WHAL_UMAC_WAIT_DELAY_US = 10;
