// libFuzzer target of the baseband's uplink FDRSSI and EVM reports: byte 0
// is the pdev's receive chain mask, byte 1 the trigger descriptor's user
// count, byte 2 the bandwidth code its trigger went at, byte 3 its option
// byte, bytes 4-7 each user's word at that bandwidth (NSS in bits 4-6);
// the rest is the report as the baseband leaves it in a lent buffer (cut
// or padded with zeros to the buffer's 808 bytes; a shorter buffer is
// also offered as it is and must be refused).  Nothing may read past the
// report or a descriptor's user entry, or write past the tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_ul_fdrssi.h"
#include "wal/wal_tx_send_selfgen.h"

namespace {

constexpr size_t kHead = 8;

wal_pdev g_pdev;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHead)
        return 0;
    g_pdev.mac_id = 0;
    g_pdev.rx_chainmask = data[0];
    uint8_t ubuf[WAL_SELFGEN_REC_USERS][WAL_SELFGEN_USER_BUF_LEN] = {};
    wal_tx_selfgen_desc d{};
    d.num_users = data[1];
    d.seq_byte = data[3];
    const uint32_t bw = data[2];
    for (uint32_t u = 0; u < WAL_SELFGEN_REC_USERS; u++) {
        d.user_buf[u] = ubuf[u];
        if (bw < WAL_SELFGEN_BWS)
            ubuf[u][4 + 4 * bw] = data[4 + u];
    }
    const size_t n = size - kHead;
    std::vector<uint8_t> rep(PHY_UL_RPT_BYTES, 0);
    memcpy(rep.data(), data + kHead, n < rep.size() ? n : rep.size());
    d.id = rep[PHY_UL_RPT_CHECK_OFF];
    wal_rx_ul_fdrssi_stats st{};
    (void)wal_rx_ul_report_apply(&g_pdev, &st, rep.data(), (uint32_t)rep.size(), &d, bw);
    if (n < PHY_UL_RPT_BYTES) {
        /* Only what the input holds, in a buffer of its own length. */
        std::vector<uint8_t> cut(data + kHead, data + size);
        if (wal_rx_ul_report_apply(&g_pdev, &st, cut.data(), (uint32_t)cut.size(), &d, bw) != 0)
            abort();
    }
    if (st.processed > 1)
        abort();
    return 0;
}
