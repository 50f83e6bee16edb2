/*
 * Saturating integer steps of the PAPRD fits and trainings: a 64-bit value
 * clamped to 32 bits, and a 64-bit sum that stops at the type's ends.
 */
#pragma once

#include <cstdint>

namespace paprd_sat {

inline int32_t sat32(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : (int32_t)v); }

inline int64_t sat_add(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return a > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

}  // namespace paprd_sat
