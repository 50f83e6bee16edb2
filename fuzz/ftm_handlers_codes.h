// The factory-test codes the handler fuzz target drives, in the order of
// its first input byte (byte modulo the count); the seed maker picks an
// input's byte by the code, so codes may be added anywhere.
#pragma once

#include <cstdint>

namespace ftm_handlers_fuzz {

inline constexpr uint32_t k_codes[] = {9,
                                       14,
                                       40,
                                       42,
                                       53,
                                       61,
                                       65,
                                       171,
                                       17,
                                       18,
                                       20,
                                       10003,
                                       15,
                                       70,
                                       72,
                                       74,
                                       76,
                                       80,
                                       116,
                                       49,
                                       51,
                                       5,
                                       7,
                                       223,
                                       205,
                                       121,
                                       137,
                                       145,
                                       141,
                                       143,
                                       248,
                                       249,
                                       /* The unit-test, PHY debug and PHY/RF mode commands. */
                                       63,
                                       69,
                                       78,
                                       184,
                                       82,
                                       10005,
                                       92,
                                       183,
                                       59,
                                       84,
                                       86,
                                       88,
                                       90,
                                       94,
                                       181,
                                       182,
                                       10007,
                                       /* Board data, eFuse, versions and the CTL engine. */
                                       96,
                                       98,
                                       100,
                                       104,
                                       105,
                                       107,
                                       109,
                                       147,
                                       169,
                                       170,
                                       176,
                                       177,
                                       188,
                                       189,
                                       207,
                                       209,
                                       211,
                                       212,
                                       213,
                                       215,
                                       219,
                                       221,
                                       229,
                                       173,
                                       241,
                                       /* the transmit power calibration */
                                       1,
                                       3,
                                       /* the one-point calibration's debug command */
                                       203,
                                       /* the calibration test handlers */
                                       102,
                                       127,
                                       159,
                                       196,
                                       225,
                                       227,
                                       163,
                                       165,
                                       149,
                                       217,
                                       179,
                                       32,
                                       111,
                                       155,
                                       167,
                                       30,
                                       38,
                                       186,
                                       /* the tone plan */
                                       129,
                                       /* the ANI command */
                                       233,
                                       /* the auxiliary receive status */
                                       231,
                                       /* the PHY parameter and front-end commands */
                                       45,
                                       47,
                                       243,
                                       /* the fixed transmit gain */
                                       113};
inline constexpr uint32_t k_code_count = sizeof k_codes / sizeof k_codes[0];
static_assert(k_code_count <= 256, "the first byte picks the code");

/* The first byte that picks code (0 for a code not driven). */
inline constexpr uint8_t index_of(uint32_t code)
{
    for (uint32_t i = 0; i < k_code_count; i++)
        if (k_codes[i] == code)
            return (uint8_t)i;
    return 0;
}

/* The second byte's flags: the MAC not active, the PHY busy, a board-data
 * image laid. */
inline constexpr uint8_t k_flag_mac_off = 0x80, k_flag_phy_busy = 0x40, k_flag_bdf_image = 0x20;

}  // namespace ftm_handlers_fuzz
