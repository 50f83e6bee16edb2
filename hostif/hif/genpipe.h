/*
 * The pipe service map: which HTC service uses which copy-engine pipe in
 * which direction, and each pipe's configuration record.
 */
#pragma once

#include <cstdint>

#include "platform/hostdata/platform_ce.h"

#define GENPIPE_CE_COUNT 12u

/* Direction mask bits of an association and of a lookup. */
#define GENPIPE_DIR_UP 1u     /* toward the host */
#define GENPIPE_DIR_DOWN 2u   /* toward the firmware */

/* Associations come ten at a time from one block of the soc arena. */
#define GENPIPE_NODES_PER_BLOCK 10u
#define GENPIPE_BLOCK_BYTES 160u

struct genpipe_assoc {
    genpipe_assoc *next;
    uint32_t service_id;
    uint32_t pipe;
    uint32_t dir;
};
static_assert(sizeof(genpipe_assoc) == 16, "association node is 16 bytes");
static_assert(sizeof(genpipe_assoc) * GENPIPE_NODES_PER_BLOCK == GENPIPE_BLOCK_BYTES, "ten nodes a block");

/* Records one association at the head of the list (the latest wins).  A
 * pipe above 11 stops the image. */
void _pipe_service_assoc(uint32_t service_id, uint32_t pipe, uint32_t dir);
/* The pipe of the newest association of the service whose mask shares a
 * bit with dir, or -1. */
int genpipe_lookup(uint32_t service_id, uint32_t dir);
/* Associates the platform's service map in order, up to the first record
 * with service id 0 or the 32nd record. */
void genpipe_apply_service_map(void);
/* The pipe's configuration record (null for a pipe above 11). */
const plat_ce_pipe_cfg *genpipe_pipe_cfg(uint32_t pipe);
/* The pipe's largest message (0 for a pipe above 11). */
uint32_t genpipe_pipe_max_msg(uint32_t pipe);

/* Fills the pipe-map slots of the HIF operation table in mode 9. */
void genpipe_register(void);

/* Blocks taken from the arena so far, for the crash record and tests. */
uint32_t genpipe_block_count(void);
/* Returns every association to the free list (WLAN off; tests).  Blocks
 * are never given back: the arena does not free. */
void genpipe_clear(void);
