/*
 * Interrupt operations of the attached build that the integrated build
 * has inline or not at all: the PMAC status word +0x74 (read and
 * acknowledge), the set-up of the inter-chip WSI link's interrupts at the
 * attached chip's offsets (4 bytes above the integrated ones), the
 * clearing of the UMAC status and the panic bits of a UMAC group id.
 *
 * The collectors call these on "WLAN RT0"; the WSI set-up runs once when
 * the WLAN layer starts multi-link operation.  No lock.
 */
#pragma once

#include <cstdint>

#include "chips/ext/regs.h"

/* The WSI link's interrupt block: EXT_WSI_* of chips/ext/regs.h. */

/* PMAC blocks and their further status word. */
constexpr uint32_t EXT_PMAC0_BLOCK = 0x906000u, EXT_PMAC1_BLOCK = 0x909000u;
constexpr uint32_t EXT_PMAC_ISR_S20 = 0x74u;

/* MAC 0 or 1: PMAC status word +0x74; any other MAC id 0 without an
 * access. */
uint32_t whal_pmac_isr_s20_read(uint32_t mac_id);
/* MAC 0 or 1: writes a non-zero status word +0x74 back; other ids do
 * nothing. */
void whal_pmac_isr_s20_ack(uint32_t mac_id);

/* Clears and enables the WSI interrupts: P status = 2, S1 status = 0x3F,
 * P enable = 2, S1 enable = 0x3F, four whole-word writes in this order. */
void whal_wsi_intr_setup(void);

/* UMAC interrupt registers (offsets). */
constexpr uint32_t EXT_UMAC_INTR_SUMMARY = 0xA40034u; /* group g status at + 4 g */
constexpr uint32_t EXT_UMAC_INTR_GROUPS = 16;
/* Clears the UMAC record's flag word; when the summary is not zero writes
 * 0 to the sixteen group status words; then writes 0 to the summary. */
void whal_intr_umac_clear_all(void);

/* Group id g (0 to 16) -> status AND the group's panic mask; above 16 0. */
uint32_t whal_intr_umac_panic_bits(uint32_t group_id, uint32_t status);
/* The UMAC record's flag word that the clear empties (bit 31 events, bit 9
 * panic bits) and its summary mask. */
extern uint32_t whal_intr_umac_flags;
extern uint32_t whal_intr_umac_mask;

/* Trace of one collected group (whal_interrupt_dispatch's record of the
 * type with flag 1). */
void whal_intr_trace_pending(uint32_t type, uint32_t group, uint32_t bits, uint32_t count);

/* Collects UMAC groups 2 to 10 and 16 into the UMAC record (whal_intr.h):
 * for each group whose summary bit (g + 1) is set and unmasked, status AND
 * enable are its events (counted, traced, flag bit 31) and their panic
 * bits (whal_intr_umac_panic_bits; flag bit 9); the status is written
 * back.  The ids other modules own (CXC_CE, TQM0 to TQM2) stop the image.
 * Returns 2 when panic bits were found, else 0. */
uint32_t whal_intr_collect_umac(uint32_t umac_int_id);

/* PMAC status word 1 of the handle's MAC (0 or 1; others return 0 without
 * an access): events = status AND enable AND 0x21FFD (bits 13 to 15 are no
 * events here), panic bits = status AND enable AND 0xF1D, kept as group 1
 * of the MAC's record (whal_intr_state); the status AND enable is written
 * back.  Returns 2 when panic bits were found, else 0. */
struct whal_dev;
uint32_t whal_intr_collect_pmac_isr1(const whal_dev *h);
constexpr uint32_t EXT_PMAC_ISR1_EVENTS = 0x21FFDu, EXT_PMAC_ISR1_PANIC = 0xF1Du;
