/*
 * The MAC's status of the NDP it sent to answer a station's ranging NDP
 * Announcement, as the transmit-completion path hands it to the WAL
 * (ar_wal_rtt_11az_resp_report): response generation 6, the ranging bit,
 * the announcement's transmitter, the answer's start and end on the PHY
 * clock, and location information marked valid and present.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "whal/whal_rtt.h"

namespace rtt_11az_answer {

struct status {
    uint32_t txs[2] = {6, 0};
    whal_rtt_ppdu_info ppdu{};
    uint8_t loc[WHAL_RTT_LOC_INFO_BYTES] = {0x03};

    status(const uint8_t peer[6], uint32_t start_clk, uint32_t end_clk)
    {
        ppdu.ranging = 1;
        memcpy(ppdu.addr, peer, 6);
        ppdu.start_ts = start_clk;
        ppdu.end_ts = end_clk;
    }
    whal_rtt_11az_tlvs tlvs() const { return {txs, &ppdu, loc, nullptr}; }
};

}  // namespace rtt_11az_answer
