// A packet-generator request as the factory test fills it: pdev 0, OFDM
// 6 Mbit/s, one destination, the device's address and its BSSID, the
// rest given per test.
#pragma once

#include <cstring>

#include "wal/pktgen.h"

namespace test_support {

inline constexpr uint8_t kPgDa[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x50};
inline constexpr uint8_t kPgSa[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x30};
inline constexpr uint8_t kPgBssid[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};

inline pktgen_req pktgen_req_of(uint32_t mode, uint32_t len, uint32_t role = PKTGEN_ROLE_AP, uint32_t qos = 0,
                                uint32_t sec = PKTGEN_SEC_NONE, uint32_t key = 0)
{
    pktgen_req r{};
    r.pdev_id = 0;
    r.pkt_len = len;
    r.mode = mode;
    r.count = 20;
    r.rate_code = 0x0003; /* OFDM 6 Mbit/s */
    r.role = (uint8_t)role;
    r.qos = (uint8_t)qos;
    r.sec_type = (uint8_t)sec;
    r.key_id = (uint8_t)key;
    memcpy(r.da, kPgDa, 6);
    memcpy(r.sa, kPgSa, 6);
    memcpy(r.bssid, kPgBssid, 6);
    return r;
}

}  // namespace test_support
