/*
 * The host peer's reading of the PHY debug bodies in HTT statistics: the
 * reset statistics (TLV 124), the reset counters (TLV 123) and the
 * transmit power and CTL record (TLV 157) of type 37, and the calibration
 * timing record (TLV 193) of type 52, printed as readable lines
 * ("phy reset stats: phy 0 freq 5180 ...", then the baseband's read-back
 * "phy reset stats bb: cck_fir ...", "cal timing COLD_BOOT_CAL: ...").
 *
 * Callers: tests and wlanhost.  Nothing here trusts the image: a TLV of
 * another length than its layout is not decoded, and a context name
 * without its terminating zero is cut at its field.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/htt_host.h"

namespace host {

constexpr uint16_t HTT_HOST_TAG_PHY_RESET_STATS = 124;
constexpr uint16_t HTT_HOST_TAG_PHY_RESET_COUNTERS = 123;
constexpr uint16_t HTT_HOST_TAG_PHY_CTL_POWER = 157;
constexpr uint16_t HTT_HOST_TAG_CAL_TIMING = 193;

/* One calibration type's timing of a context. */
struct htt_cal_timing_entry {
    uint32_t type = 0;
    uint32_t runs = 0, min_us = 0, max_us = 0, last_us = 0;
};
struct htt_cal_timing_ctx {
    std::string name;
    std::vector<htt_cal_timing_entry> entries;
};
/* The four contexts of a TLV 193; false for another TLV or length. */
bool htt_cal_timing_decode(const htt_stats_tlv &t, std::vector<htt_cal_timing_ctx> &out);

/* The readable lines of a PHY debug TLV; none for any other TLV. */
std::vector<std::string> htt_phy_debug_lines(const htt_stats_tlv &t);

}  // namespace host
