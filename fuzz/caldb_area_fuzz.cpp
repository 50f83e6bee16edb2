// libFuzzer target of the calibration database's host data: a frequency
// table, lookup arguments, a table-pointer record and an area of any
// length reach the lookup, the restore-or-calibrate decision, the table
// offsets and the area's acceptance and checksum.  Nothing may read past
// the area (a heap allocation of exactly its length) or past the table's
// rows, and a lookup answers a sub-band inside its group's rows.
//
// Input: the frequency table's bytes, then group, bandwidth, a 16-bit
// frequency, chain mask, the record's 32 bytes, and the rest the area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "phy/phyrf/phyrf_caldb_v3.h"

static_assert(sizeof(caldb_freq_table) == 4040, "the seeds lay the table out in 4040 bytes");

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    caldb_freq_table t{};
    const size_t head = sizeof(t) + 5 + sizeof(caldb_ptr_rec);
    if (size < head)
        return 0;
    memcpy(&t, data, sizeof(t));
    const uint8_t *q = data + sizeof(t);
    const uint32_t group = q[0] % 4u, bw = q[1], freq = (uint32_t)q[2] | ((uint32_t)q[3] << 8), mask = q[4];
    caldb_ptr_rec r{};
    memcpy(&r, q + 5, sizeof(r));

    caldb_lookup out{};
    if (phyrf_caldb_MapFrequency(&t, group, bw, freq, 4, &out) == 1) {
        const uint32_t rows = group == CALDB_GROUP0 ? CALDB_GROUP0_SUBBANDS : group == CALDB_GROUP_A ? t.nA : t.nB;
        if (out.remap >= rows || out.seq >= CALDB_FREQ_ROWS)
            abort();
    }
    const uint32_t d = phyrf_caldb_FcsDecide(&r, mask);
    if (d != CALDB_FCS_NOTHING && d != CALDB_FCS_CALIBRATE && d != CALDB_FCS_RESTORE)
        abort();

    const size_t n = size - head;
    std::unique_ptr<uint8_t[]> area(new uint8_t[n ? n : 1]);
    memcpy(area.get(), data + head, n);
    const uint32_t nB = t.nB, nA = t.nA;
    if (phyrf_caldb_AreaUsable(area.get(), (uint32_t)n, nB, nA) == 1) {
        for (uint32_t k = CALDB_T_RXDCO; k <= CALDB_T_DPD_MEMORY; k++) {
            const uint32_t off = phyrf_caldb_TableOff((caldb_table)k, out.group, out.remap, 1, 0, nB, nA);
            if (off != CALDB_NO_TABLE && off + 4u > n)
                abort();
        }
    }
    phyrf_caldb_UpdateChecksum(area.get(), (uint32_t)n);
    (void)phyrf_caldb_VerifyChecksum(area.get(), (uint32_t)n);
    return 0;
}
