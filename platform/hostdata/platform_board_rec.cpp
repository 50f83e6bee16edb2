/*
 * The platform's board record (see platform_board_rec.h).
 */
#include "platform/hostdata/platform_board_rec.h"

namespace {

plat_board_rec g_board = {0, 0, PLAT_BOARD_REC_FLAG_NONE};

}  // namespace

const plat_board_rec *platform_board_rec_get(void) { return &g_board; }

bool platform_board_rec_valid(const plat_board_rec *rec)
{
    return rec != nullptr && rec->flag != PLAT_BOARD_REC_FLAG_NONE && rec->count != 0;
}

void platform_board_rec_set(uint32_t word0, uint32_t count, uint8_t flag) { g_board = {word0, count, flag}; }

void platform_board_rec_reset(void) { g_board = {0, 0, PLAT_BOARD_REC_FLAG_NONE}; }
