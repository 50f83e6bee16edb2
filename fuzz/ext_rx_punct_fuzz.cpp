// The attached radio's EHT receive rate with any received rate fields: the
// rate-info word, the subchannel bitmap, the SIG's bandwidth, MCS and
// streams, and the pdev.  The decode never stops the image, never reads
// past the rate table, stores a rate only on a row of EHT at the SIG's
// bandwidth, and counts a PPDU at most once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ext_radio/wal/wal_rx_punct_ext.h"

namespace {

uint64_t counted()
{
    uint64_t n = 0;
    for (uint32_t p = 0; p < WAL_RX_PUNCT_PDEVS; p++)
        for (uint32_t m = 0; m < WAL_PUNCT_MODE_CNT; m++)
            n += wal_rx_punct_stats_get(p)->by_mode[m];
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t in[8] = {};
    memcpy(in, data, size < sizeof in ? size : sizeof in);
    wal_rx_rate_rec rec{};
    rec.rate_info = static_cast<uint16_t>(in[0] | in[1] << 8);
    rec.subchan_bitmap = static_cast<uint16_t>(in[2] | in[3] << 8);
    rec.bw = in[4];
    rec.mcs = in[5];
    rec.nss = in[6];
    rec.rix = 0xBEEF;
    const uint64_t before = counted();
    wal_rc_rx_rate_decode_eht(in[7], &rec);
    const uint64_t added = counted() - before;
    if (added > 1 || (added == 1 && in[7] >= WAL_RX_PUNCT_PDEVS))
        abort();
    if (rec.rix != 0xBEEF && rec.rix != WAL_RATE_NONE) {
        if (rec.rix > WAL_RATE_EXT_LAST_RIX || rec.bw > WAL_RATE_BW_320)
            abort();
        const wal_rate_row &row = wal_rate_table_ext.rows[rec.rix];
        if (wal_rc_preamble(row.rate_code) != WAL_RATE_PREAMBLE_EHT ||
            wal_rate_bw_class_to_bw(row.table_class - WAL_RATE_MODE_EHT_FIRST) != rec.bw)
            abort();
    }
    return 0;
}
