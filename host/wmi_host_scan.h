/*
 * The host peer's scan commands and the scan event: builders of 0x3001
 * (start), 0x3002 (stop), 0x3003 (channel list), 0x3004 (priority table)
 * and 0x3006 (probe-request configuration), the decoder of event 0x3001,
 * and the access points a scan heard, read from the management frames
 * (0x7001) that carried their beacons and probe responses.
 *
 * Command layouts: each fixed part has the tag 0x300 plus the command id's
 * low byte.  Start: {scan id, requestor id, vdev id, priority, event mask,
 * active dwell, passive dwell, minimum and maximum rest, repeat-probe time,
 * probe spacing, idle time, maximum scan time, probe delay, flags, burst,
 * channel count, BSSID count, SSID count, IE length, probe count, MAC
 * (two words), MAC mask (two words), 32 IE-bitmap bytes, vendor-OUI count,
 * extended flags, 2.4 GHz active dwell, 6 GHz active and passive dwell,
 * start offset, minimum 6 GHz dwell, a word, the multi-link probe word}
 * (172 bytes with the header), then the channel words, the SSIDs {length,
 * 32 bytes}, the BSSIDs (two-word form), the IE bytes, the vendor OUIs,
 * the wide-band bytes, the short-SSID hints and the BSSID hints.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_SCAN_START = 0x3001;
constexpr uint32_t WMI_HOST_CMD_SCAN_STOP = 0x3002;
constexpr uint32_t WMI_HOST_CMD_SCAN_CHAN_LIST = 0x3003;
constexpr uint32_t WMI_HOST_CMD_SCAN_PRIO_TABLE = 0x3004;
constexpr uint32_t WMI_HOST_CMD_SCAN_PROBE_CFG = 0x3006;
constexpr uint32_t WMI_HOST_EVT_SCAN = 0x3001;
/* Every scan event type. */
constexpr uint32_t WMI_HOST_SCAN_EVT_ALL = 0x7FF;
/* Scan ids the firmware reports to the host carry both of these bits. */
constexpr uint32_t WMI_HOST_SCAN_ID_BASE = 0xA000;

constexpr uint16_t wmi_scan_cmd_tag(uint32_t cmd_id) { return static_cast<uint16_t>(0x300u + (cmd_id & 0xFFu)); }

struct wmi_scan_start_params {
    uint32_t scan_id = WMI_HOST_SCAN_ID_BASE | 1;
    uint32_t scan_req_id = 0x10;
    uint32_t vdev_id = 0;
    uint32_t priority = 1;
    uint32_t notify = WMI_HOST_SCAN_EVT_ALL;
    uint32_t dwell_active = 50;
    uint32_t dwell_passive = 110;
    uint32_t min_rest = 50;
    uint32_t max_rest = 50;
    uint32_t repeat_probe = 0;
    uint32_t probe_spacing = 0;
    uint32_t idle = 0;
    uint32_t max_scan_time = 20000;
    uint32_t probe_delay = 3;
    uint32_t flags = 0;
    uint32_t burst = 0;
    uint32_t n_probes = 1;
    uint32_t flags_ext = 0;
    uint32_t dwell_active_2g = 0;
    uint32_t start_offset = 0;
    /* Non-zero: the scan sends multi-link probes to the multi-link devices
     * it hears whose links it has not learned. */
    uint32_t mlo_probe = 0;
    /* Counts written in the fixed part; -1: the size of the list. */
    int64_t num_chan = -1, num_ssids = -1, num_bssid = -1, ie_len = -1, num_vendor_oui = -1;
    std::vector<uint32_t> chans;    /* channel words (MHz in bits 0-15) */
    std::vector<std::string> ssids; /* each sent with its own length */
    std::vector<std::array<uint8_t, 6>> bssids;
    std::vector<uint8_t> ies;
    std::vector<uint32_t> vendor_ouis; /* each sent as {header, OUI word} */
    /* 6 GHz hints: {word 0 (MHz << 16, bit 0 and 1 the hint's flags, bit 2
     * a short SSID to probe for on every channel), short SSID} and {word 0,
     * BSSID}. */
    std::vector<std::pair<uint32_t, uint32_t>> short_ssid_hints;
    std::vector<std::pair<uint32_t, std::array<uint8_t, 6>>> bssid_hints;
};
std::vector<uint8_t> wmi_scan_start_tlvs(const wmi_scan_start_params &p);
/* The short SSID of an SSID: its CRC-32 (IEEE 802.3, reflected). */
uint32_t wmi_short_ssid(const std::string &ssid);
/* A 6 GHz channel (5925-7125 MHz) that is a preferred scanning channel:
 * channel number 5 + 16 k. */
bool wmi_scan_is_psc(uint32_t mhz);
/* Stop: request type in the top byte (0 one scan id, 1 a vdev's, 2 the
 * host's of a vdev, 4 all). */
std::vector<uint8_t> wmi_scan_stop_tlvs(uint32_t scan_id, uint32_t req_type, uint32_t vdev_id);

/* One entry of the channel list. */
struct wmi_scan_chan {
    uint32_t mhz = 0;
    uint32_t cf1 = 0, cf2 = 0;
    uint32_t info = 0; /* bit 7 passive, bit 10 DFS, bit 18 preferred scanning channel */
    uint32_t reg1 = 0, reg2 = 0;
};
/* flags bit 0 append, bit 1 max_bd present; count -1: the list's size. */
std::vector<uint8_t> wmi_scan_chan_list_tlvs(const std::vector<wmi_scan_chan> &chans, uint32_t flags,
                                             int64_t count = -1);
std::vector<uint8_t> wmi_scan_prio_table_tlvs(uint32_t vdev_type, uint32_t count,
                                              const std::vector<std::array<uint32_t, 5>> &rows);
std::vector<uint8_t> wmi_scan_probe_cfg_tlvs(uint32_t flags, uint32_t vdev_id, uint32_t count,
                                             const std::vector<std::array<uint32_t, 2>> &entries);

struct wmi_scan_event {
    uint32_t type = 0, reason = 0, freq = 0, requestor = 0, scan_id = 0, vdev_id = 0, last = 0;
};
/* Event 0x3001 (36 bytes: tag 0x24, length 32, seven words). */
bool wmi_scan_event_decode(const uint8_t *p, size_t n, wmi_scan_event &out, std::string *why = nullptr);
/* "started", "completed", "bss channel", "foreign channel", ... ("0x%x"
 * for a type it does not know). */
std::string wmi_scan_event_type_name(uint32_t type);
/* "scan event: foreign channel 2437 MHz reason 7 scan 0xa001 vdev 1 req
 * 0x10" ("scan event: malformed: <why>"); "" for other ids. */
std::string wmi_scan_event_detail(const wmi_event &e);

/* The channel-information event 0x4002 a scan sends at the end of each
 * foreign channel when asked for congestion statistics: TLV 0x26 of 88
 * bytes {frequency, flags (1: the visit's end), noise floor (dBm), busy,
 * cycle, transmit, receive and receive-for-us differences, vdev id, pdev
 * id, visit ms, long visits, good-FCS MPDU and FCS-error differences,
 * eight reserved words}, then an array of 8-byte entries (TLV 0x497
 * {word}).  A scan that measures the channels also sends one at each
 * channel's entry (flags 2) with the MAC's counts there. */
constexpr uint32_t WMI_HOST_EVT_CHAN_INFO = 0x4002;
struct wmi_chan_info {
    uint32_t freq = 0, flags = 0;
    int32_t noise = 0;
    uint32_t busy = 0, cycle = 0, tx = 0, rx = 0, rx_for_us = 0;
    uint32_t vdev_id = 0, pdev_id = 0, visit_ms = 0, long_visits = 0;
    uint32_t mpdu = 0, fcs_err = 0;
    std::vector<uint32_t> extra;
};
bool wmi_chan_info_decode(const uint8_t *p, size_t n, wmi_chan_info &out, std::string *why = nullptr);
/* "channel info: 5180 MHz on pdev 1: cycle 1000 busy 600 tx 100 rx 300
 * rx-for-us 50 mpdu 12 fcs-err 3, noise -95 dBm, 40 ms, long visits 0" for
 * a visit's end (the MAC's visits over 500 ms so far),
 * "channel info: entry of 5180 MHz on pdev 1: cycle ... fcs-err 3, noise
 * -95 dBm" for an entry ("channel info: malformed: <why>"); "" for other
 * ids. */
std::string wmi_chan_info_detail(const wmi_event &e);

/* An access point heard: from a beacon or probe response in a 0x7001. */
struct wmi_scan_bss {
    std::array<uint8_t, 6> bssid{};
    std::string ssid;
    uint32_t mhz = 0;
    int32_t rssi = 0;
    bool beacon = false;
};
/* False when the event is no beacon or probe response, or its frame is
 * shorter than the fixed fields; elements that run past the frame end
 * the walk. */
bool wmi_scan_bss_of(const wmi_event &e, wmi_scan_bss &out);
/* "02:0a:f5:00:00:01 \"air-ap-1\" 2437 MHz rssi -40". */
std::string wmi_scan_bss_line(const wmi_scan_bss &b);

}  // namespace host
