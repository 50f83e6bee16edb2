// libFuzzer target of the calibration database's host data: a frequency
// table, lookup arguments, a table-pointer record and an area of any
// length reach the lookup, the restore-or-calibrate decision, the table
// offsets and the area's acceptance and checksum, and then the database
// in use over the same table and area: the table records of every type,
// their decisions, valid stores and commits, and the channel summary.  Nothing may read past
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
#include "phy/phyrf_caldb_v3_testing.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_reset.h"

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

    /* The same area and table as the database in use, on the lookup's
     * frequency: every table record points inside the area or nowhere. */
    *phyrf_caldb_freq_table() = t;
    phyrf_caldb_Forget();
    phyrf_caldb_area_override(area.get(), (uint32_t)n);
    wal_channel &c = phyrf_cs_state_get()->cur_chan;
    c = wal_channel{};
    c.mhz = c.band_center_freq1 = (uint16_t)freq;
    c.phy_mode = (uint8_t)(bw % 40u);
    phyrf_reset_struct_get()->cur_tbl_idx = (uint8_t)(mask >> 4);
    phyrf_reset_struct_get()->curRxMask = (uint16_t)(mask & 3u);
    const uint32_t base = (uint32_t)(uintptr_t)area.get();
    for (uint32_t type = 0; type < 27; type++) {
        phyrf_caldb_GetTablePtrs(nullptr, type);
        uint32_t res = 0;
        (void)phyrf_caldb_FcsCheck(nullptr, mask, type, &res);
        if (res != CALDB_FCS_NOTHING && res != CALDB_FCS_CALIBRATE && res != CALDB_FCS_RESTORE)
            abort();
        phyrf_caldb_SetValid(type, mask & 1u, 1);
        phyrf_caldb_Commit(type, mask);
        for (uint32_t k = 0; k < CALDB_COMB_TABLES; k++) {
            const caldb_ptr_rec *p = phyrf_caldb_PtrRec(type, mask >> 4, k);
            for (uint32_t ch = 0; p != nullptr && ch < CALDB_CHAINS; ch++)
                if (p->cur[ch] != 0 && (p->cur[ch] < base || p->cur[ch] - base + 4u > n))
                    abort();
        }
    }
    /* The channel summary of any index, found again by its frequency. */
    if (phyrf_caldb_UpdateSynopsis(q[0] | (uint32_t)q[1] << 1, freq, freq, 0, bw % 40u, 0, mask) == 1)
        (void)phyrf_caldb_FindEntry(freq, phyrf_caldb_ModeClass(bw % 40u));
    phyrf_caldb_InvalidateEntry(mask);
    phyrf_caldb_area_override(nullptr, 0);
    phyrf_caldb_Forget();
    return 0;
}
