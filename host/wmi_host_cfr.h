/*
 * The host peer's CFR filter command (0x44001): one TLV (tag 0x4B0) of a
 * 40-byte fixed part {pdev id (1-based, 0 = the active MAC), filter type,
 * capture interval, capture duration, two pass-through words, a 5-bit
 * word, a field word (bit 0 valid, bits 1-8 the field), the filter-group
 * bitmap, a reserved word}, then 60-byte filter groups {group id, valid
 * mask, TA (two words), TA mask, RA, RA mask, the bandwidth/NSS word,
 * management, control and data subtype filters, a reserved word}.  Not
 * answered.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_CFR_FILTER = 0x44001;
constexpr uint16_t WMI_HOST_TAG_CFR_FILTER = 0x4B0;

struct wmi_cfr_group {
    uint32_t id = 0, valid_mask = 0;
    std::array<uint8_t, 6> ta{}, ta_mask{}, ra{}, ra_mask{};
    uint32_t bw_nss = 0, mgmt = 0, ctrl = 0, data = 0;
};

struct wmi_cfr_filter {
    uint32_t pdev_id = 0, filter_type = 0, interval = 0, duration = 0;
    uint32_t pass[2] = {0, 0};
    uint32_t word5 = 0, field_word = 0, group_bitmap = 0;
    std::vector<wmi_cfr_group> groups;
};

std::vector<uint8_t> wmi_cfr_filter_tlvs(const wmi_cfr_filter &f);

/* The peer CFR capture command (0x601A): tag 0x87 {vdev id, MAC (two
 * words), request (1 start, 0 stop), periodicity (ms, 0 one capture),
 * capture method, bandwidth}.  Not answered. */
constexpr uint32_t WMI_HOST_CMD_PEER_CFR = 0x601A;
constexpr uint16_t WMI_HOST_TAG_PEER_CFR = 0x87;
struct wmi_peer_cfr {
    uint32_t vdev_id = 0;
    std::array<uint8_t, 6> mac{};
    uint32_t request = 0, period_ms = 0, method = 0, bandwidth = 0;
};
std::vector<uint8_t> wmi_peer_cfr_tlvs(const wmi_peer_cfr &r);

/* The peer CFR capture event (0x6019, 112 bytes): tag 0x317 of 108 bytes
 * {capture method, vdev id, peer MAC (two words), primary frequency,
 * bandwidth class, channel mode, cfreq1, cfreq2, 1 with a record; the
 * record's capture address bits 0-31; a word of the address bits 32-39 in
 * bits 0-7 and the captured PPDU id's low byte in bits 16-23; the flag
 * word (bit 31 a record, bits 0-1 its status; 0x40000000 a capture
 * refused for want of a record); the capture's start on the PHY clock;
 * the MAC's count of captures; eight signed per-chain RSSI words; the
 * length word (bit 0 valid, bits 1-14 the data's bytes); the record's
 * tones (bits 0-15) and chain mask (bits 16-23); its capture type (bits
 * 0-7) and chain count (bits 16-23)}.  Without a record only the method,
 * vdev, MAC and flag word are set.  An event with angle-of-arrival data
 * (164 bytes) decodes the same. */
constexpr uint32_t WMI_HOST_EVT_PEER_CFR = 0x6019;
constexpr uint16_t WMI_HOST_TAG_PEER_CFR_EVT = 0x317;
struct wmi_peer_cfr_evt {
    uint32_t method = 0, vdev_id = 0;
    std::array<uint8_t, 6> mac{};
    uint32_t freq = 0, bw_class = 0, chan_mode = 0, cfreq1 = 0, cfreq2 = 0, valid = 0;
    uint64_t addr = 0; /* the capture buffer's bus address (40 bits) */
    uint32_t ppdu = 0; /* the captured PPDU id's low byte */
    uint32_t flags = 0;
    bool record = false; /* flag bit 31 */
    uint32_t status = 0; /* flag bits 0-1 */
    uint32_t ts = 0, seq = 0;
    int32_t rssi[8] = {};
    bool len_valid = false;
    uint32_t len = 0;
    uint32_t tones = 0, chain_mask = 0, type = 0, chains = 0;
};
bool wmi_peer_cfr_evt_decode(const uint8_t *p, size_t n, wmi_peer_cfr_evt &out, std::string *why = nullptr);
/* "peer cfr capture: vdev 0 peer 02:0a:f5:10:20:40 method 0 status 0 ..."
 * with every field; a capture without a record prints its flag word. */
std::string wmi_peer_cfr_evt_line(const wmi_peer_cfr_evt &e);
/* One readable line of 0x6019; "" for any other event. */
std::string wmi_cfr_event_detail(const wmi_event &e);

}  // namespace host
