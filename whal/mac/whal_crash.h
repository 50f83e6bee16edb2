/*
 * The hardware layer's crash-time services: the one-shot stop marker, the
 * crash-routine record the platform's type-2 error callback calls, and the
 * index/data register dump of the radio subsystem.
 *
 * All run while the domain is failing, on whichever thread owns the exit;
 * none of them takes a lock.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

/* The code whal_stop_mark stores. */
#define WHAL_STOP_CODE 117502u
/* The index/data register pair of the radio subsystem's window and the
 * number of words whal_reg_index_dump reads through it. */
#define WHAL_REG_INDEX_ADDR TQM_REG_INDEX_ADDR
#define WHAL_REG_DATA_ADDR TQM_REG_DATA_ADDR
#define WHAL_REG_INDEX_WORDS 1536u

/* Second word: the crash routine, called when set. */
struct whal_crash_record_t {
    uint32_t flags;
    void (*crash_fn)(void);
};
extern whal_crash_record_t whal_crash_record;

/* First call: stores WHAL_STOP_CODE and sets the once-flag; later calls do
 * nothing. */
void whal_stop_mark(void);
/* The stored stop code (0 until marked) and the once-flag. */
uint32_t whal_stop_code_get(void);
uint32_t whal_stop_marked(void);
/* Reads the WHAL_REG_INDEX_WORDS words of TQM's internal memory through
 * the index/data pair (index 0, 1, 2, ... before each read) into dst; the
 * TQM's own dump uses the same reader. */
void whal_reg_index_read(uint32_t *dst);
/* The crash dump's register-index entry: whal_reg_index_read into dst. */
void whal_reg_index_dump(uint32_t *dst);

/* Registers MAC 0's locks, the stop marks, the register index dump and the
 * crash routine with the platform's debug machinery (the layer's attach). */
void whal_dump_ops_register(void);
