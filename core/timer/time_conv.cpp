/*
 * time_conv: arithmetic on the diag timestamp and the calendar.
 *
 * A timestamp keeps units of 1.25 ms above bit 16 and sub-units (49152 per
 * unit) below it, so every operation splits the two fields, works on them
 * separately and joins them again.  Dates count seconds from 1980-01-06
 * 00:00:00 and are placed in four-year blocks whose first year is the leap
 * year (valid for 1980 to 2099).  Pure functions, callable from any thread;
 * none of them fails except timestamp_add_sclk on counts it cannot scale.
 */
#include "core/timer/time_conv.h"

#include "core/err/err.h"

namespace {

constexpr uint64_t SUB = TIME_SUBUNITS_PER_UNIT;
constexpr uint64_t TICKS_PER_UNIT = 24000;   /* 19.2 MHz ticks in 1.25 ms */
/* Largest tick count the fixed-point scaling holds, plus one. */
constexpr uint64_t SCLK_LIMIT = 28630ull * 4294967296ull + 263854647ull;
constexpr uint32_t SECS_TO_1980_01_01 = 432000;    /* five days */
constexpr uint32_t SECS_FROM_DAY_ZERO = 518400;    /* six days: day 0 is 1980-01-00 */

const uint16_t k_year_cum[4] = {366, 731, 1096, 1461};
const uint16_t k_year_start[4] = {0, 366, 731, 1096};
const uint8_t k_dow_year[5] = {0, 1, 3, 4, 5};
const uint16_t k_month_leap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
const uint16_t k_month_norm[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

inline uint64_t units(time_type t) { return t >> 16; }
inline uint64_t subs(time_type t) { return t & 0xFFFF; }
inline time_type join(uint64_t u, uint64_t s) { return (u << 16) | (s & 0xFFFF); }

}  // namespace

uint64_t timestamp_to_us(time_type ts)
{
    return units(ts) * 1250 + subs(ts) * 255 / 10000;
}

uint64_t timestamp_to_ms(time_type ts)
{
    /* Whole units are 5/4 ms; the sub-units add up to four more quarters. */
    uint64_t carry = subs(ts) * 5 / SUB;
    return (units(ts) * 5 + 2 + carry) / 4;
}

time_type ms_to_timestamp(uint64_t ms)
{
    uint64_t q = ms * 4;
    return join(q / 5, (q % 5) * 9831);
}

time_type us_to_timestamp(uint64_t us)
{
    return join(us / 1250, (us % 1250) * 10000 / 255);
}

time_type secs_to_timestamp(uint32_t secs)
{
    return (uint64_t)secs * TIME_SECS_TO_TIMESTAMP;
}

uint32_t timestamp_to_secs(time_type ts)
{
    return (uint32_t)(ts / TIME_SECS_TO_TIMESTAMP);
}

time_type timestamp_add(time_type a, time_type b)
{
    uint64_t u = units(a) + units(b);
    uint64_t s = subs(a) + subs(b);
    if (s >= SUB) {
        s -= SUB;
        u++;
    }
    return join(u, s);
}

time_type timestamp_sub(time_type a, time_type b)
{
    uint64_t u = units(a) - units(b);
    uint64_t s = subs(a);
    if (s < subs(b)) {
        s += SUB;
        u--;
    }
    return join(u, s - subs(b));
}

time_type timestamp_add_sclk(time_type ts, uint64_t count)
{
    if (count >= SCLK_LIMIT)
        ERR_FATAL("Adding sclks[1]=%i sclks[0]=%i sclks to timestamp is not supported,               "
                  "use timetick_sclk64_add_xo instead",
                  (uint32_t)(count >> 32), (uint32_t)count, 0);
    /* 24000 ticks per unit; 49152 / 24000 = 2.048 sub-units per tick. */
    uint64_t u = count / TICKS_PER_UNIT;
    uint64_t s = (count % TICKS_PER_UNIT) * 2048 / 1000;
    return timestamp_add(ts, join(u, s));
}

void secs_to_julian(uint32_t secs, time_julian_type *date)
{
    if (date == nullptr)
        return;
    /* 64-bit: seconds near 2^32 would wrap when the five days are added. */
    uint64_t t = (uint64_t)secs + SECS_TO_1980_01_01;
    date->second = (uint16_t)(t % 60);
    t /= 60;
    date->minute = (uint16_t)(t % 60);
    t /= 60;
    date->hour = (uint16_t)(t % 24);
    uint64_t days = t / 24;
    uint64_t block = days / 1461;
    uint32_t in_block = (uint32_t)(days % 1461);
    uint32_t y = 0;
    while (in_block >= k_year_cum[y])
        y++;
    uint32_t yday = in_block - k_year_start[y];
    date->year = (uint16_t)(1980 + 4 * block + y);
    const uint16_t *months = (y == 0) ? k_month_leap : k_month_norm;
    uint32_t m = 0;
    while (yday >= months[m + 1])
        m++;
    date->month = (uint16_t)(m + 1);
    date->day = (uint16_t)(yday - months[m] + 1);
    /* 0 = Monday.  The table is indexed from 1: entry y + 1 is the weekday
     * of the first of January of year y of a block (1980-01-01 a Tuesday);
     * each block moves it on by 1461 mod 7 = 5 days. */
    date->day_of_week = (uint16_t)((k_dow_year[y + 1] + 5 * block + yday) % 7);
}

uint32_t julian_to_secs(const time_julian_type *date)
{
    if (date == nullptr)
        return 0;
    uint32_t year = date->year;
    uint32_t days = ((year - 1980) / 4) * 1461 + k_year_start[year % 4];
    if (date->month >= 1 && date->month <= 12)
        days += ((year % 4) == 0 ? k_month_leap : k_month_norm)[date->month - 1];
    days += date->day;
    return ((days * 24 + date->hour) * 60 + date->minute) * 60 + date->second - SECS_FROM_DAY_ZERO;
}
