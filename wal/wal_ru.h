/*
 * Resource-unit geometry shared by the transmit path and the descriptor
 * fillers: which 26-tone units an RU of a size code and index covers.
 *
 * Size codes: 0 RU26, 1 RU52, 2 RU52+26, 3 RU106, 4 RU106+26, 5 RU242,
 * 6 RU484, 7 RU484+242, 8 RU996, 9 RU996+484, 10 RU996+484+242,
 * 11 RU2x996, 12 RU2x996+484, 13 RU3x996, 14 RU3x996+484, 15 RU4x996.
 * Units are numbered from the low edge of a 320 MHz channel, 37 per
 * 80 MHz (the centre unit 18 of each 80 MHz included).
 *
 * Pure functions of their arguments; any thread.
 */
#pragma once

#include <cstdint>

/* The 5-byte record: first unit (16 bits), last unit (16 bits), pieces. */
#define WAL_RU_REC_LEN 5u

/* Fills rec with the unit range of RU (ru_size, ru_index) and returns the
 * number of pieces.  The single-piece sizes (0 to 6, 8, 11, 15) give one
 * range; an index beyond the RUs of its size in 320 MHz, a size code above
 * 15 and the multi-piece sizes (7, 9, 10, 12, 13, 14), whose two-range
 * tables this file does not hold, give a zero record and 0. */
uint32_t wal_ru_table_lookup(uint32_t ru_size, uint32_t ru_index, uint8_t *rec);

/* The RU size code of an RU of size26 26-tone units: mode 0 HE, mode 1
 * EHT (which adds the multi-piece sizes); 0 for sizes and modes it does
 * not know. */
uint32_t wal_ru_size_to_type(uint32_t size26, uint32_t mode);
/* 26-tone units of a bandwidth index (0 20 MHz .. 4 320 MHz, the last
 * only in mode 1); 9 with an error trace for another mode. */
uint32_t wal_ru26_count(uint32_t bw, uint32_t mode);
