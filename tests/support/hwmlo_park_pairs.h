/*
 * The attached chip's twelve forwarding pairs in the order its multi-link
 * recovery parks them: ring id and low register (the high register is 4
 * bytes above).  The recovery tests in process and end to end both read
 * the park's register writes against it.
 */
#pragma once

#include <cstdint>

namespace hwmlo_test {

struct park_pair {
    uint32_t id, lo;
};

constexpr park_pair k_park_pairs[] = {
    {36, 0xA35364u},
    {37, 0xA353F4u},
    {34, 0xA3C6A4u},
    {35, 0xA3C734u},
    {3, 0x942874u},
    {4, 0x942904u},
    {40, 0xA35244u},
    {41, 0xA352D4u},
    {38, 0xA3C584u},
    {39, 0xA3C614u},
    {5, 0xA3818Cu},
    {6, 0xA3821Cu},
};

}  // namespace hwmlo_test
