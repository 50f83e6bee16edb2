/*
 * The host peer's side of the software beacon alert: event 0x7002, which
 * the image sends once per beacon interval of its access points, naming
 * the vdevs whose beacons are due.
 *
 * Layout (after the WMI header): TLV 0x43 of 8 bytes {bitmap word 0 of the
 * vdevs, count of records}; an array of count records, each TLV 0x44 of
 * 40 bytes {nine words of the vdev's beacon information, vdev id}; an
 * array of extra descriptors, each TLV 0x303 of 12 bytes {vdev id, two
 * bytes, two 16-bit values, two bytes of padding}.
 *
 * The decoder reads nothing past the bytes it is given and says why an
 * event does not decode (a missing or short TLV, a record of another tag,
 * a count that disagrees with the records).  Callers: tests, wlanhost.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_EVT_SWBA = 0x7002;
constexpr uint16_t WMI_HOST_TAG_SWBA = 0x43;
constexpr uint16_t WMI_HOST_TAG_SWBA_REC = 0x44;
constexpr uint16_t WMI_HOST_TAG_SWBA_EXT = 0x303;

struct wmi_swba_rec {
    std::array<uint32_t, 9> info{};
    uint32_t vdev_id = 0;
};
struct wmi_swba_ext {
    uint32_t vdev_id = 0;
    uint8_t b0 = 0, b1 = 0;
    uint16_t v0 = 0, v1 = 0;
};
struct wmi_swba {
    uint32_t map0 = 0;
    uint32_t count = 0;
    std::vector<wmi_swba_rec> recs;
    std::vector<wmi_swba_ext> ext;
};
bool wmi_swba_decode(const uint8_t *p, size_t n, wmi_swba &out, std::string *why = nullptr);

/* Event 0x7003, the TBTT offsets of the access-point vdevs: TLV 0x4F0 of
 * 4 bytes {pdev id}, then an array of TLV 0x4F1 records of 16 bytes
 * {vdev id, TBTT offset (0xFFFFFFFF unknown), two reserved words}.  The
 * image sends it when the offsets or the set of beaconing vdevs change. */
constexpr uint32_t WMI_HOST_EVT_TBTT_OFFSET = 0x7003;
constexpr uint16_t WMI_HOST_TAG_TBTT_OFFSET = 0x4F0;
constexpr uint16_t WMI_HOST_TAG_TBTT_OFFSET_REC = 0x4F1;
struct wmi_tbtt_offset_rec {
    uint32_t vdev_id = 0;
    uint32_t offset = 0;
};
struct wmi_tbtt_offsets {
    uint32_t pdev_id = 0;
    std::vector<wmi_tbtt_offset_rec> recs;
};
bool wmi_tbtt_offset_decode(const uint8_t *p, size_t n, wmi_tbtt_offsets &out, std::string *why = nullptr);
/* "beacon alert: map 0x1, vdevs 0 3", "tbtt offsets: pdev 0, vdev 0 +5120"
 * (or why it does not decode); "" for another event. */
std::string wmi_beacon_event_detail(const wmi_event &e);

}  // namespace host
