// libFuzzer target of the board data's calibration channel lists and the
// cal DB clears: a list flag, a repeat byte, the 6 GHz support, every
// list's board entries, the cal DB's sub-band counts and an area of any
// length.  The list never holds more than its room and always ends with
// its end entry, the repeat count is at most 2, a radio without 6 GHz
// lists no channel of 5901 MHz or more, and the clears and the shadow
// tables' reload and write-back stay within the area (a heap allocation of
// exactly its length).
//
// Input: flag, repeat, 6 GHz byte, group A and B counts (u16 each), then
// the lists' entries (u16, list by list, each its board entry count), the
// rest the area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_calsm_tables.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_ctx.h"

namespace {
const uint8_t *g_in;
size_t g_in_len;
uint8_t g_flag, g_repeat, g_6g;

void read_list(phyrf_phy_ctx *, uint16_t *list, uint32_t m, uint32_t n)
{
    size_t at = 0;
    for (uint32_t k = 0; k < m; k++)
        at += 2u * phyrf_cbc_ListBdfEntries(k);
    for (uint32_t i = 0; i < n && at + 2 * i + 1 < g_in_len; i++)
        list[i] = (uint16_t)(g_in[at + 2 * i] | g_in[at + 2 * i + 1] << 8);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 7)
        return 0;
    phyrf_cbc_reset();
    g_flag = data[0];
    g_repeat = data[1];
    g_6g = data[2] & 1;
    phyrf_caldb_SetSubbandCounts((uint32_t)(data[3] | data[4] << 8), (uint32_t)(data[5] | data[6] << 8));
    g_in = data + 7;
    g_in_len = size - 7;
    g_phyrf_cbc_bdf_ops = {[](phyrf_phy_ctx *) { return g_flag; },
                           [](phyrf_phy_ctx *) { return g_repeat; },
                           read_list,
                           [](phyrf_phy_ctx *) { return (uint32_t)g_6g; },
                           [](uint32_t) { return 0xFFFFFFFFu; }};
    uint8_t repeat = 0;
    phyrf_cbc_BuildCalChList(phyrf_GetPhyCtx(0), &repeat);
    if (repeat > 2 || phyrf_cbc_CalChCount() > PHYRF_CAL_CH_MAX)
        abort();
    const phyrf_cal_ch_entry *l = phyrf_cbc_CalChList();
    const phyrf_cal_ch_entry &end = l[phyrf_cbc_CalChCount()];
    if (end.freq != 0xFFFF || end.cf1 != 0xFFFF || end.rf_mode != 0xFFFF)
        abort();
    for (uint32_t i = 0; i < phyrf_cbc_CalChCount(); i++)
        if (!g_6g && l[i].freq >= 5901)
            abort();

    size_t lists = 0;
    for (uint32_t k = 0; k < PHYRF_CBC_MODE_LISTS; k++)
        lists += 2u * phyrf_cbc_ListBdfEntries(k);
    const size_t n = g_in_len > lists ? g_in_len - lists : 0;
    std::unique_ptr<uint8_t[]> area(new uint8_t[n ? n : 1]);
    memcpy(area.get(), g_in + (g_in_len - n), n);
    caldb_tempBinFile = n ? area.get() : nullptr;
    caldb_tempBinLen = (uint32_t)n;
    (void)phyrf_caldb_ClearCalTables();
    (void)phyrf_caldb_ClearSynopsis();
    phyrf_calsm_ShadowReset();
    (void)phyrf_calsm_ShadowReload();
    (void)phyrf_calsm_ShadowWriteBack(caldb_tempBinFile, caldb_tempBinLen);
    for (uint32_t i = 0; i < 201; i++)
        updateColdBootCalSynopsis(i, 1, 2, 3, 4, 0, 5);
    phyrf_caldb_EndSynopsis(phyrf_cbc_CalChCount());
    phyrf_caldb_test_reset();
    phyrf_cbc_reset();
    return 0;
}
