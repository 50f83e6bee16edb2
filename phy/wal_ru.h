/*
 * Resource-unit geometry shared by the transmit path, the descriptor
 * fillers and the RU allocator: which 26-tone units an RU of a size code
 * and index covers, and how many units a bandwidth has.
 *
 * Size codes: 0 RU26, 1 RU52, 2 RU52+26, 3 RU106, 4 RU106+26, 5 RU242,
 * 6 RU484, 7 RU484+242, 8 RU996, 9 RU996+484, 10 RU996+484+242,
 * 11 RU2x996, 12 RU2x996+484, 13 RU3x996, 14 RU3x996+484, 15 RU4x996.
 * Units are numbered from the low edge of a 320 MHz channel, 37 per
 * 80 MHz (the centre unit 18 of each 80 MHz included); RU indexes of a
 * size count from the low edge too, so an RU keeps its index in every
 * bandwidth that holds it.
 *
 * Pure functions of their arguments; any thread.
 */
#pragma once

#include <cstdint>

/* The 5-byte record: first unit (16 bits), last unit (16 bits), pieces.
 * For an RU of two pieces the first-unit word holds the first unit of
 * piece 1 in its low byte and of piece 2 in its high byte, the last-unit
 * word the last units the same way; a last-unit word below 256 is one
 * piece. */
#define WAL_RU_REC_LEN 5u

/* Fills rec with the unit ranges of RU (ru_size, ru_index) and returns the
 * number of pieces (1 or 2).  The multi-RU sizes 7, 9, 10, 12, 13 and 14
 * have two pieces when their parts are not adjacent; a piece may step
 * over the centre unit of an 80 MHz between two covered 20 MHz channels.
 * An index beyond the RUs of its size and a size code above 15 give a
 * zero record and 0. */
uint32_t wal_ru_table_lookup(uint32_t ru_size, uint32_t ru_index, uint8_t *rec);

/* The RU size code of an RU of size26 26-tone units: mode 0 HE, mode 1
 * EHT (which adds the multi-piece sizes); 0 for sizes and modes it does
 * not know. */
uint32_t wal_ru_size_to_type(uint32_t size26, uint32_t mode);
/* 26-tone units of bandwidth index bw (0 20 MHz .. 4 320 MHz) in mode 0
 * (HE: 9, 18, 37, 74) or mode 1 (EHT: also 148); another mode or a
 * bandwidth the mode lacks records an error trace and gives 9. */
uint32_t wal_ru26_count(uint32_t bw, uint32_t mode);
