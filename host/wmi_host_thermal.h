/*
 * The host peer's thermal throttling command and statistics event.
 *
 * Command 0x1D017 (no answer): tag 0x3C4 {pdev id (from 1), enable, dc
 * (period, ms), dc_per_event (-1: no statistics), level count}, then an
 * array (tag 0x12) of level records {header tag 0x3C5 length 20, low
 * watermark, high watermark (signed, degrees Celsius), off percentage,
 * priority, power reduction (0.25 dB)}.
 * Event 0x1D01A: tag 0x28D {pdev id, current level, temperature (signed),
 * level count}, then an array of records {header tag 0x28E length 8,
 * moves into the level, evaluations that stayed in it}.
 *
 * The builder writes the count the caller gives, so that a test can send a
 * count the array does not hold; the decoder reads nothing past the bytes
 * it is given and says why a malformed event does not decode.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_THERM_THROT_SET_CONF = 0x1D017;
constexpr uint32_t WMI_HOST_EVT_THERM_THROT_STATS = 0x1D01A;
constexpr uint16_t WMI_HOST_TAG_THERM_THROT_CONF = 0x3C4;
constexpr uint16_t WMI_HOST_TAG_THERM_THROT_LEVEL = 0x3C5;
constexpr uint16_t WMI_HOST_TAG_THERM_THROT_STATS = 0x28D;
constexpr uint16_t WMI_HOST_TAG_THERM_THROT_LEVEL_STATS = 0x28E;

struct wmi_thermal_level {
    int32_t lw = 0;
    int32_t hw = 0;
    uint32_t dcoffpercent = 0;
    uint32_t prio = 0;
    uint32_t put_red_25db = 0;
};

std::vector<uint8_t> wmi_thermal_conf_tlvs(uint32_t pdev_id, uint32_t enable, uint32_t dc, int32_t dc_per_event,
                                           uint32_t count, const std::vector<wmi_thermal_level> &levels);

struct wmi_thermal_stats {
    uint32_t pdev_id = 0;
    uint32_t level = 0;
    int32_t temp = 0;
    uint32_t num_levels = 0;
    std::vector<std::pair<uint32_t, uint32_t>> levels; /* {entered, stayed} */
};
bool wmi_thermal_stats_decode(const uint8_t *p, size_t n, wmi_thermal_stats &out, std::string *why = nullptr);

/* "thermal stats: pdev 1, level 2, 77 C, 4 levels: 1/0 0/0 0/9 0/0"
 * ("thermal stats: malformed: <why>") for 0x1D01A; "" otherwise. */
std::string wmi_thermal_event_detail(const wmi_event &e);

}  // namespace host
