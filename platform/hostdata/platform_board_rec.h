/*
 * The platform's board record: the board's identity word as the platform
 * learned it, with a count of the words it holds and a flag byte.  A
 * record whose flag is 0xFF or whose count is 0 holds nothing; the
 * record starts so at every image start.
 */
#pragma once

#include <cstdint>

#define PLAT_BOARD_REC_FLAG_NONE 0xFFu

struct plat_board_rec {
    uint32_t word0; /* the board word */
    uint32_t count; /* words held; 0 = none */
    uint8_t flag;   /* PLAT_BOARD_REC_FLAG_NONE = not filled */
};

/* The record (never null). */
const plat_board_rec *platform_board_rec_get(void);
/* Whether the record holds a board word. */
bool platform_board_rec_valid(const plat_board_rec *rec);
/* Fills the record; the platform's start calls it when it knows the board. */
void platform_board_rec_set(uint32_t word0, uint32_t count, uint8_t flag);
/* Empties the record, as an image start leaves it. */
void platform_board_rec_reset(void);
