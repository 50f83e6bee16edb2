/*
 * Rate table lookup by rate code and bandwidth (see wal_rate.h).  Pure:
 * no state, no lock; any code gives a row below WAL_RATE_TABLE_ROWS or
 * WAL_RATE_NONE.
 */
#include "wal/wal_rate.h"

namespace {

struct rate_kind {
    uint8_t mcs;      /* MCS values of the kind */
    uint8_t streams;  /* stream fields 0 .. streams - 1 */
    uint8_t max_bw;   /* highest bandwidth index */
};

constexpr rate_kind k_kinds[] = {{8, 1, 0}, {8, 1, 0}, {8, 4, 3}, {10, 4, 3}, {12, 4, 4}, {14, 4, 4}};
constexpr uint32_t k_kind_count = sizeof(k_kinds) / sizeof(k_kinds[0]);

constexpr uint32_t rows_before(uint32_t kind)
{
    uint32_t n = 0;
    for (uint32_t k = 0; k < kind; k++)
        n += static_cast<uint32_t>(k_kinds[k].mcs) * k_kinds[k].streams;
    return n;
}
static_assert(rows_before(k_kind_count) <= WAL_RATE_TABLE_ROWS, "the kinds fit the rate table");

}  // namespace

uint32_t wal_rate_lookup_by_bw(uint32_t rate_code, uint32_t bw, uint32_t arg)
{
    (void)arg;
    const uint32_t mcs = rate_code & 0x1Fu;
    const uint32_t nss = (rate_code >> 5) & 7u;
    const uint32_t kind = (rate_code >> 8) & 7u;
    if (kind >= k_kind_count)
        return WAL_RATE_NONE;
    const rate_kind &k = k_kinds[kind];
    if (mcs >= k.mcs || nss >= k.streams || bw > k.max_bw)
        return WAL_RATE_NONE;
    return rows_before(kind) + nss * k.mcs + mcs;
}
