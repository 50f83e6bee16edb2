// libFuzzer target of the radar intake and detector: byte 0 picks the
// regulatory domain (0 to 7: some without tables), byte 1 the channel
// (bit 0 a DFS channel at 5260 MHz or 5180 MHz, bit 1 the 160 MHz channel
// centred at 5250 MHz, bit 2 the factory-test mode, bits 4-7 the intake's
// dump and indication switches), byte 2 the duration
// scaling percentage; then records {u16 length, the PHY-error buffer as
// the hardware leaves it}, each run through the intake in a buffer of
// exactly that length (at most the lent 2096 bytes), so a read past the
// buffer is a finding.  The detector's queue never holds more events than
// it has, and every radar record names pdev 0 (and, but for a pulse's
// summary indication, carries its sub-carrier as its offset x 32 / 10).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "phy/dfs/phyrf_dfs_radar.h"
#include "platform/platform_init.h"

namespace {

void check_record(const uint32_t *rec)
{
    if (rec[0] != 0)
        abort();
    if (rec[1] != 3 && (int32_t)rec[10] != (int32_t)rec[9] * 32 / 10)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    phyrf_dfs_radar_reset();
    (void)dfs_InitRadarFilters(data[0] & 7u);
    const bool wide = (data[1] & 2u) != 0;
    const uint32_t mhz = (data[1] & 1u) != 0 ? 5260u : 5180u;
    phyrf_dfs_configure_channel(wide ? 5180u : mhz, wide ? 5250u : mhz, wide ? 160u : 20u);
    phyrf_dfs_report_set(check_record);
    phyrf_dfs_dur_scaling_set(data[2]);
    phyrf_dfs_debug_set(data[1] >> 4);
    platform_set_fw_mode((data[1] & 4u) != 0 ? 1 : 0);
    size_t at = 3;
    while (at + 2 <= size) {
        size_t n = (size_t)data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        if (n > DFS_PHYERR_BUF_BYTES)
            n = DFS_PHYERR_BUF_BYTES;
        std::vector<uint8_t> buf(data + at, data + at + n);
        (void)dfs_process_phyerr_buffer(0, buf.data(), (uint32_t)buf.size(), DFS_PHYERR_RING);
        at += n;
        if (phyrf_dfs_stats_get()->queue_len > 256)
            abort();
    }
    platform_set_fw_mode(0);
    return 0;
}
