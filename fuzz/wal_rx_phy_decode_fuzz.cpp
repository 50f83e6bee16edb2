// libFuzzer target: the PHY decode of a received PPDU over anything the
// MAC and the air could leave in the status: SIG TLVs, user-information
// entries, TLV 100, the uplink common information and the report block
// with its pilot EVM report and power reports.
//
// Input: byte 0 the number of entries (mod 5), then four 40-byte
// user-information entries, then the status buffer (the rest, at most 2048
// bytes, zero-filled).  The decode must never crash, read past the buffer
// or write past the record; ASan and UBSan make any of these a finding.
// Then the same bytes go through the radiotap reader of captures.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostlink/air_radiotap.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static wal_rx_ppdu_status rec;
    if (size < 1 + 4 * 40)
        return 0;
    memset(&rec, 0, sizeof(rec));
    rec.n310 = (uint8_t)(data[0] % 5);
    memcpy(rec.c310, data + 1, 4 * 40);
    std::vector<uint8_t> buf(WAL_RX_STAT_BUF_LEN, 0);
    const size_t n = size - 161 < buf.size() ? size - 161 : buf.size();
    memcpy(buf.data(), data + 161, n);
    rec.tlv_buf = buf.data();
    for (uint32_t u = 0; u < WAL_RX_PPDU_USERS; u++)
        rec.users[u].user_index = (uint8_t)u;
    wal_rc_rx_rate_decode(nullptr, rec.users, &rec);
    hostlink::air_rx_phy phy;
    uint32_t mhz = 0;
    size_t len = 0;
    (void)hostlink::air_radiotap_parse(data + 1, size - 1, &phy, &mhz, &len);
    hostlink::air_rx_signals sig;
    (void)hostlink::air_radiotap_signals(data + 1, size - 1, &sig);
    return 0;
}
