/*
 * UMAC reset support of the WHAL: what a UMAC recovery needs to bring the
 * shared upper MAC to rest, reset it and start it again without a reset of
 * the whole chip.
 *
 *  - g_whal_umac_reset: the recovery's options, ring ranges and limits;
 *  - two guarded state words that other paths test while a recovery runs;
 *  - the idle checks of the MAC's bus interfaces (DMXI, UMXI, PMXI) and of
 *    the MAC blocks;
 *  - the stop, pointer reset and restart of the UMAC SRNG rings, ring by
 *    ring and by ring set (whal_umac_ring_ctrl.cpp).
 *
 * Who drives it: the UMAC recovery runs the idle checks and the ring
 * operations one after the other from one thread, so they take no lock;
 * the state words are read from any WLAN thread under their mutexes (both
 * created by whal_link_regs_init at attach).
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

struct whal_dev;
struct whal_sring;

/* ---- the UMAC reset record ------------------------------------------------------- */

/* opt bits. */
#define WHAL_UMAC_OPT_UMXI_IDLE_PANIC (1u << 1)
#define WHAL_UMAC_OPT_DMXI_IDLE_PANIC (1u << 2)
#define WHAL_UMAC_OPT_PMXI_IDLE_PANIC (1u << 3)
#define WHAL_UMAC_OPT_WSIB_IDLE_PANIC (1u << 7)
#define WHAL_UMAC_OPT_RING3_ENABLE (1u << 11) /* saved enable of second-table ring 3 */
#define WHAL_UMAC_OPT_RING4_ENABLE (1u << 12) /* ... and of ring 4 */
#define WHAL_UMAC_OPT_DEFAULT 0x250u

struct whal_umac_reset_cfg {
    uint32_t opt;
    uint32_t limit_a;         /* 50000 */
    uint32_t ring_last;       /* 33: last ring of the main set, ring table */
    uint32_t ring2_last;      /* 2: last ring of the main set, second table */
    uint32_t wsib_wait;       /* bits 16-31: WSIB idle wait (us); bits 0-15: 200 */
    uint32_t mlo_ring_first;  /* 34 */
    uint32_t mlo_ring_end;    /* 38: one past the last */
    uint32_t mlo_ring2_first; /* 3 */
    uint32_t mlo_ring2_end;   /* 5 */
    uint32_t limit_b;         /* 200 */
    uint32_t word10;
    uint32_t word11;
    uint32_t limit_c; /* 100 */
    uint32_t limit_d; /* 1 */
    uint32_t limit_e; /* 100000 */
    uint32_t limit_f; /* 100 */
};
static_assert(sizeof(whal_umac_reset_cfg) == 64, "the UMAC reset record is sixteen words");
extern whal_umac_reset_cfg g_whal_umac_reset;

/* ---- guarded state words ------------------------------------------------------------ */

/* The UMAC-recovery word, non-zero while a recovery runs, read under the
 * WHAL global state mutex. */
uint32_t whal_get_global_state_word(void);
/* The second word under its own mutex. */
uint32_t whal_get_global_state_word2(void);
/* Set by the UMAC recovery at its start and end, under the same mutexes. */
void whal_set_global_state_word(uint32_t value);
void whal_set_global_state_word2(uint32_t value);

/* ---- idle checks ---------------------------------------------------------------------- */

#define WHAL_MXI_IDLE_POLLS 1000u
#define WHAL_MXI_IDLE_STATUS 0x211u

/* The 10-microsecond busy-wait between idle polls. */
void whal_mxi_wait_10us(void);
/* kind 1: the DMXI interface, any other kind the UMXI interface.  An
 * interface that does not become idle within 1000 polls stops the image
 * when its option bit is set, else the check returns. */
void whal_dmxi_umxi_idle_check(uint32_t kind);
/* The PMXI interface of one MAC (registers in its window). */
void whal_pmxi_idle_check(whal_dev *dev);
/* 1 when the block shows idle, 0 after 1000 polls of 10 microseconds. */
uint32_t whal_pmac_idle_wait(whal_dev *dev);
uint32_t whal_dmcmn_idle_wait(void);
uint32_t whal_dmac_idle_wait(void);

/* ---- ring control (variant 0: the ring table, 1: the second table) -------------------- */

#define WHAL_UMAC_RING_STOP 0u
#define WHAL_UMAC_RING_RESET_PTRS 1u
#define WHAL_UMAC_RING_RESTART 2u
/* steps bits of the ring-set operations. */
#define WHAL_UMAC_STEP_STOP 0x1u
#define WHAL_UMAC_STEP_RESET_PTRS 0x2u
#define WHAL_UMAC_STEP_RESTART 0x4u
/* The register whose bit 4 is pulsed after a pointer reset of ring 2. */
#define WHAL_UMAC_RING2_PULSE_REG LREO_CTRL
#define WHAL_UMAC_RING2_PULSE_BIT (1u << 4)

/* The register groups of a multi-link ring: groups A and B (SRNG layout;
 * misc at +0x10, forwarding control at +0x74, pointer value at +0x78), its
 * control register at A + 0x40, four pointer registers and the table slot
 * of its partner record. */
struct whal_umac_mlo_ring {
    uint8_t variant;
    uint8_t ring_no;
    uint8_t partner_slot;
    uint32_t group_a;
    uint32_t group_b;
    uint32_t ptr_reg[4];
};
#define WHAL_UMAC_MLO_RINGS 6u
#define WHAL_UMAC_FWD_PTR_VALUE 0x78u
/* Ring-table rings 34 to 37, then second-table rings 3 and 4. */
const whal_umac_mlo_ring *whal_umac_mlo_rings(void);
/* The row of ring ring_no of the table variant names, or null: the ring
 * is not a multi-link ring. */
const whal_umac_mlo_ring *whal_umac_mlo_ring_of(uint32_t ring_no, uint32_t variant);

/* Mode 0 stops the ring, 1 resets its pointers, 2 restarts it; a null
 * ring, a ring not set up and any other mode are left alone. */
void whal_umac_ring_op(whal_sring *ring, uint32_t mode, uint32_t variant);
/* The steps of bit 0 (stop), bit 1 (pointer reset) and bit 2 (restart), in
 * that order, on the main ring set (set 0) or the multi-link set (set 1). */
void whal_umac_rings_op(uint32_t steps, uint32_t set);
void whal_umac_rings_main(uint32_t steps);
void whal_umac_rings_mlo(uint32_t steps);
void whal_umac_rings_op_main(uint32_t mode);
void whal_umac_rings_op_mlo(uint32_t mode);
/* Bit 6 of group B's misc register of second-table rings 3 and 4 into opt
 * bits 11 and 12, and back. */
void whal_umac_ring_save_enable(void);
void whal_umac_ring_restore_enable(void);
/* The ring's control register; nothing for a ring without one. */
void whal_umac_ring_ctrl_write(uint32_t ring_no, uint32_t value, uint32_t variant);
/* Multi-link rings only: bits 4-6 of the forwarding control of group B,
 * then of group A. */
void whal_umac_ring_fwd_set(whal_sring *ring, uint32_t variant, uint32_t value);
/* Multi-link rings: 1 when both groups show idle; any other ring 0. */
uint32_t whal_umac_ring_is_idle(whal_sring *ring, uint32_t variant);
/* Up to 200 tests, 100 microseconds apart; goes on either way. */
void whal_umac_ring_wait_idle(whal_sring *ring, uint32_t variant);
/* Multi-link rings: bit 6 of the misc register of group B, then of group
 * A; an enable waits for idle first. */
void whal_umac_ring_set_enable(whal_sring *ring, uint32_t variant, uint32_t enable);
/* Multi-link rings: pointer words and pointer registers to 0, then the
 * partner record's pointer words. */
void whal_umac_ring_reset_ptrs(whal_sring *ring, uint32_t variant);
/* Zeroes the pointer words of the record in slot ring_no, only while a
 * multi-link recovery has started. */
void whal_umac_ring_clear_ptr_words(uint32_t ring_no, uint32_t variant);
/* Zeroes the head-pointer word and then the tail-pointer word of ring
 * (each at its bus address, translated, when the record's flag says so);
 * a location of 0, or a bus address no memory region holds, is skipped. */
void whal_umac_ring_ptr_words_zero(const whal_sring *ring);

/* The chip's control words and multi-link ring handling that
 * whal_umac_ring_op uses: ctrl_write in place of
 * whal_umac_ring_ctrl_write, mlo_op for the stop, pointer reset and
 * restart of a multi-link ring.  A chip whose rings sit elsewhere selects
 * its own; nullptr selects the integrated chip's again.  Selected once at
 * init, before any recovery. */
struct whal_umac_ring_chip_ops {
    void (*ctrl_write)(uint32_t ring_no, uint32_t value, uint32_t variant);
    void (*mlo_op)(whal_sring *ring, uint32_t mode, uint32_t variant);
};
void whal_umac_ring_chip_ops_select(const whal_umac_ring_chip_ops *ops);

/* The flag the WAL multi-link recovery sets at its start and clears at its
 * end. */
void whal_mlo_recovery_started_set(uint32_t started);
uint32_t whal_mlo_recovery_started(void);
