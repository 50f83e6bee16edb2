/*
 * The arena allocator of the PCIe-radio image (source cmnos_allocram):
 * memory that is never given back, carved off the front of one of 15
 * arenas (ids 0-14, each the memory region of the same id, handed over by
 * plat_arena_register).  A request that the arena cannot serve goes on in
 * the arena's fallback (or once in arena 3, with flag bit 6); when none can
 * serve it the image stops: callers never see a null block, unless the
 * request allows a refusal (CMNOS_ALLOCRAM_MAY_REFUSE).  Every
 * allocation is recorded in a ring of 5,500 records, which
 * cmnos_allocram_file_save hands to the host as "allocram.txt".
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

#define CMNOS_ALLOCRAM_ARENAS 15u
#define CMNOS_ALLOCRAM_RECS 5500u
#define CMNOS_ALLOCRAM_NAME_BYTES 40u

/* Flags word of a request. */
#define CMNOS_ALLOCRAM_ARENA_MASK 0x3Fu
#define CMNOS_ALLOCRAM_TRY_ARENA3 0x40u
#define CMNOS_ALLOCRAM_DEPTH_SHIFT 8
#define CMNOS_ALLOCRAM_DEPTH_MASK 0x700u
#define CMNOS_ALLOCRAM_NO_CLEAR 0x800000u
/* A request no arena can serve gives null instead of stopping the image
 * (for callers that carry on without the block). */
#define CMNOS_ALLOCRAM_MAY_REFUSE 0x1000000u
/* Packed word of a record. */
#define CMNOS_ALLOCRAM_PK_ARENA_SHIFT 8
#define CMNOS_ALLOCRAM_PK_EARLY 0x100000u
/* Attribute word of cmnos_allocram_arena_init: bits 0-5 the arena id, bits
 * 11-13 the allocator class (1: 4-byte, 2: 8-byte, else 64-byte
 * alignment). */
#define CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT 11

struct cmnos_allocram_arena {
    uint32_t used;
    uint32_t remaining;
    uint32_t start; /* 0: the arena has no storage */
    uint32_t current;
    uint32_t num_allocs;
    uint32_t align;
    uint32_t fallback;
    uint32_t shortfall; /* bytes of the requests it could not serve */
    kora_mutex_t lock;
};

struct cmnos_allocram_rec {
    uint32_t addr;
    uint32_t bytes;
    uint32_t packed; /* flags bits 0-7, arena bits 8-15, bit 20 before the start-up mark */
    uint32_t caller;
    uint32_t zero[4];
};
static_assert(sizeof(cmnos_allocram_rec) == 32, "allocation record of 32 bytes");

struct cmnos_allocram_hist {
    uint32_t index;
    uint32_t count;
    uint32_t total_bytes;
    cmnos_allocram_rec rec[CMNOS_ALLOCRAM_RECS];
    kora_mutex_t lock;
};

extern cmnos_allocram_arena cmnos_allocram_arenas[CMNOS_ALLOCRAM_ARENAS];
extern char cmnos_allocram_names[CMNOS_ALLOCRAM_ARENAS][CMNOS_ALLOCRAM_NAME_BYTES];
extern cmnos_allocram_hist cmnos_allocram_recs;
/* Ticks before which an allocation counts as made during start-up. */
extern uint64_t cmnos_allocram_startup_mark;

void *cmnos_allocram_base_with_alignment_recurse(uint32_t flags, uint32_t bytes, uint32_t alignment);
void *cmnos_allocram_default(uint32_t bytes);
/* The soc arena (3), recording the caller's caller. */
void *cmnos_allocram_soc_arena(uint32_t bytes);
/* Arena 1 for classes 0-2 (recording the caller's caller); else 0. */
void *cmnos_allocram_class(uint32_t bytes, uint32_t cls);
/* Sets up arena (attr bits 0-5) on [base, base + size); an arena already
 * set up or an id above 14 is left alone.  Its fallback is itself. */
void cmnos_allocram_arena_init(void *base, uint32_t size, uint32_t attr);
void cmnos_allocram_info_dump(void);
/* 0 once the host has been offered "allocram.txt", else the indication's
 * refusal. */
int cmnos_allocram_file_save(void);
/* The writer of "allocram.txt": 1 while lines remain (the next call goes on
 * where this one ended), 0 at the end; *out_len the bytes written, or
 * without a buffer the whole size. */
int cmnos_allocram_file_write(char *buffer, uint32_t *out_len, uint32_t capacity);
