/*
 * The arena allocator of the WLAN code: memory that lives as long as the
 * image (thread blocks and stacks, FIFOs, the WAL soc and its tables, state
 * machines, pools), carved off the front of one of 17 arenas and never
 * freed.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

#define CMNOS_ALLOCRAM_ARENAS 17
#define CMNOS_ALLOCRAM_HIST_RECS 5500
#define CMNOS_ALLOCRAM_CALLERS 5

/* Flags word of a request. */
#define CMNOS_ALLOCRAM_ARENA_MASK 0x3Fu        /* bits 0-5: arena id 0..16 */
#define CMNOS_ALLOCRAM_SOC_FALLBACK 0x40u      /* bit 6: may go on in arena 3 */
#define CMNOS_ALLOCRAM_DEPTH_SHIFT 8           /* bits 8-10: caller-record depth */
#define CMNOS_ALLOCRAM_DEPTH_MASK 0x700u
#define CMNOS_ALLOCRAM_NO_ZERO 0x800000u       /* bit 23: leave the contents */

#define CMNOS_ALLOCRAM_SOC_ARENA 3u
/* Bytes at the front of the soc arena that hold the history records. */
#define CMNOS_ALLOCRAM_HIST_AREA (CMNOS_ALLOCRAM_HIST_RECS * 32u)

/* Packed word of a history record. */
#define CMNOS_ALLOCRAM_PK_SERVED_SHIFT 8       /* bits 8-15: arena that served */
#define CMNOS_ALLOCRAM_PK_DEPTH_SHIFT 16       /* bits 16-18: depth */
#define CMNOS_ALLOCRAM_PK_EARLY 0x100000u      /* bit 20: within 1999 ms of start */

/* Arena-set-up id word (cmnos_allocram_arena_init). */
#define CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT 11     /* bits 11-13: 1 -> 4, 2 -> 8, else 64 */
#define CMNOS_ALLOCRAM_INIT_HAS_PARENT 0x10000u /* bit 16: parent in bits 17-22 */
#define CMNOS_ALLOCRAM_INIT_PARENT_SHIFT 17

struct cmnos_allocram_arena {
    uint32_t region_word;  /* copied from the platform's region record; not read here */
    uint32_t size;
    uint32_t used;
    uint32_t remaining;
    uint32_t start;        /* 0: arena not set up */
    uint32_t current;      /* next free byte */
    uint32_t num_allocs;
    uint32_t align;        /* every request is rounded up to this */
    uint32_t fallback;     /* arena to go on in when this one is exhausted */
};
static_assert(sizeof(cmnos_allocram_arena) == 36, "arena descriptor is nine words");

struct cmnos_allocram_hist_rec {
    uint32_t addr;         /* returned address; the failed size in the failure slot */
    uint32_t bytes;        /* requested bytes; the running failed sum in the failure slot */
    uint32_t packed;
    uint32_t callers[CMNOS_ALLOCRAM_CALLERS];  /* innermost first, unrecorded 0 */
};
static_assert(sizeof(cmnos_allocram_hist_rec) == 32, "history record is eight words");

struct cmnos_allocram_hist {
    uint32_t index;        /* next record to write, 0..5499 */
    uint32_t count;        /* records written */
    uint32_t total_bytes;  /* requested bytes of all records */
    cmnos_allocram_hist_rec *recs;  /* 0 until the soc arena is set up */
    kora_mutex_t lock;
};

/* Never returns null: exhaustion of an arena and its fallbacks stops the
 * image.  align 0 or up to the arena's alignment asks for nothing more. */
void *cmnos_allocram(uint32_t flags, uint32_t bytes, uint32_t align);
void *cmnos_allocram_soc_arena(uint32_t bytes);
/* Classes 0..4; a larger class returns null without allocating. */
void *cmnos_allocram_by_class(uint32_t bytes, uint32_t cls);
/* Logs every arena, then logs every allocation from then on. */
void cmnos_allocram_info_dump(void);

/* The arena set-up: arena id & 63 on [base rounded up to 64, base + size);
 * ids above 16 and arenas already set up are ignored.  The soc arena keeps
 * its first CMNOS_ALLOCRAM_HIST_AREA bytes for the history records. */
void cmnos_allocram_arena_init(void *base, uint32_t size, uint32_t id);

/* Fills one descriptor directly (start, size, alignment, fallback), as the
 * platform's region set-up may and as tests do; the arena starts empty. */
void cmnos_allocram_arena_set(uint32_t id, void *start, uint32_t size, uint32_t align,
                              uint32_t fallback);

/* Read access for the platform, the crash dump and tests. */
const cmnos_allocram_arena *cmnos_allocram_arena_get(uint32_t id);
uint32_t cmnos_allocram_shortfall_get(uint32_t id);
const cmnos_allocram_hist *cmnos_allocram_hist_get(void);
const cmnos_allocram_hist_rec *cmnos_allocram_fail_slot_get(void);
