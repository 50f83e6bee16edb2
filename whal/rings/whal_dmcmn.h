/*
 * The quiesce engines and the DMAC-common initialisation.
 *
 * Two engines of one design bring the DMA paths to rest before a reset:
 * the DMAC-common engine (absolute registers from 0xE5954000) and one per
 * MAC (offset 0x6000 of the MAC window).  A run loads a table of three
 * values per channel, raises the request, waits for the ready register,
 * starts the engine and waits for its done bit.  The DMAC reset runs the
 * DMAC-common initialisation (whal_dmcmn_init), which begins with the
 * DMAC-common engine; the MAC initialisation runs the MAC engine
 * (whal_mac_quiesce); the DMA hang snapshot runs the DMAC-common engine
 * too.  No lock is taken: the callers hold the MAC or run with the data
 * path stopped.  The waits are bounded polls without delay; only the done
 * bit's wait reports a time-out.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

#define WHAL_DMCMN_QUIESCE_BASE DMCMN_BASE
#define WHAL_MAC_QUIESCE_OFS QUIESCE_MAC_OFF
/* Engine registers (offsets from the engine base). */
#define WHAL_QUIESCE_W0 QUIESCE_W0_OFF /* channel i at + 4 i */
#define WHAL_QUIESCE_W1 QUIESCE_W1_OFF
#define WHAL_QUIESCE_W2 QUIESCE_W2_OFF
#define WHAL_QUIESCE_CTRL QUIESCE_CTRL_OFF /* bit 0 start, bit 1 done, bit 2 load */
#define WHAL_QUIESCE_TOTAL QUIESCE_TOTAL_OFF
#define WHAL_QUIESCE_MAC_ARM QUIESCE_MAC_ARM_OFF
#define WHAL_QUIESCE_DMCMN_REQ QUIESCE_DMCMN_REQ_OFF
#define WHAL_QUIESCE_DMCMN_READY QUIESCE_DMCMN_READY_OFF
#define WHAL_QUIESCE_MAC_REQ QUIESCE_MAC_REQ_OFF
#define WHAL_QUIESCE_MAC_READY QUIESCE_MAC_READY_OFF
#define WHAL_QUIESCE_POLLS 10000u
#define WHAL_QUIESCE_DMCMN_CHANNELS 12u
#define WHAL_QUIESCE_MAC_CHANNELS 7u
/* The DMAC-common clock register (bits 0-9). */
#define WHAL_DMCMN_CLOCK_REG DMAC_DMCMN_CLOCK_REG

/* kind 1: the MAC table (channels 0-6) and 704 into the total; kind 0:
 * the DMAC-common channel set-up, then the DMAC-common table for the
 * channels whose bit is set in mask (bits above 11 ignored; the others
 * get zeros) and 176 into the total.  Other kinds do nothing. */
void whal_quiesce_table_load(uint32_t base, uint32_t kind, uint32_t mask);
/* The DMAC-common engine's run: 1 when it reported done, -1 when its done
 * bit did not come within the polls. */
int32_t whal_dmcmn_quiesce(uint32_t mask);
/* The MAC engine's run on the MAC window at regs: 1 done, -1 timed out. */
int32_t whal_mac_quiesce(uintptr_t regs);
/* The DMAC-common initialisation: -1 when the quiesce failed (nothing
 * else is done), else the last value written.  The DMAC instances' limit
 * registers are written in firmware mode 1 only. */
int32_t whal_dmcmn_init(void);
/* Bits 0-9 of the DMAC-common clock register: 159 for a clock of at most
 * 319 MHz, 319 up to 383 MHz, else 383. */
void whal_dmcmn_set_clock(uint32_t clock_mhz);
