// The board's target rows as the rate power tests build them: every byte
// of every row its own value, and the golden row byte that a set of rate
// indexes reads (its group's place of its MCS; the stream counts share
// it; the last single rates read the 6 Mbit/s byte).
#pragma once

#include <cstdint>

#include "host/bdf_image.h"

namespace tpc_target_rows {

/* Target rows of the board, in the order the cases name them. */
enum row_id { k_row_2g, k_row_5g, k_row_5g_ext, k_row_6g, k_row_6g_ext, k_rows };

/* Byte i of row r: every byte of every row its own value, 1 to 120. */
inline uint8_t value(uint32_t r, uint32_t i) { return (uint8_t)(1 + (i + 37 * r) % 120); }

/* A board of the bands (bdf_builder band mask) whose five target rows
 * hold value(). */
inline host::bdf_builder board(uint8_t bands)
{
    host::bdf_builder b(bands);
    const struct {
        host::bdf_band band;
        bool ext;
        row_id r;
    } rows[] = {{host::bdf_band::b2g, false, k_row_2g},
                {host::bdf_band::b5g, false, k_row_5g},
                {host::bdf_band::b5g, true, k_row_5g_ext},
                {host::bdf_band::b6g, false, k_row_6g},
                {host::bdf_band::b6g, true, k_row_6g_ext}};
    for (const auto &row : rows)
        for (uint32_t i = 0; i < host::kBdfTargetRowBytes; i++)
            b.target_power(row.band, i, value(row.r, i), row.ext);
    return b;
}

/* The row byte each of these rate indexes reads. */
struct place {
    uint16_t rix, byte;
};
inline constexpr place k_layout[] = {
    {0, 0},     {3, 3},     {4, 4},     {7, 7},     {19, 19},   {20, 12},   {27, 19},   {28, 20},
    {44, 28},   {55, 39},   {67, 39},   {92, 52},   {116, 64},  {140, 76},  {153, 89},  {167, 89},
    {196, 104}, {224, 118}, {252, 146}, {267, 145}, {284, 162}, {380, 210}, {411, 209}, {412, 212},
    {427, 227}, {444, 244}, {459, 259}, {476, 7},   {480, 7},
};

}  // namespace tpc_target_rows
