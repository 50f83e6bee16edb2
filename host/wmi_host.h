/*
 * The host peer's WMI: commands to the image and events from it, over the
 * HTC endpoint of the WMI control service (0x100).
 *
 * A command is a 4-byte header (command id, 24 bits little-endian, then a
 * zero byte) and a TLV stream; an event the same with the event id's bits
 * 24-25 in byte 3.  A TLV is a 32-bit little-endian header (tag << 16 |
 * length) and length bytes.  The same number names a command one way and
 * an event the other, so the name table is looked up by direction.
 *
 * The printer half (wmi_event_line, wmi_tlv_summary) describes whatever
 * bytes the image sends, malformed ones included, and never reads past
 * them.
 *
 * Callers: tests, wlanhost.  One thread at a time, as its htc_host.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/htc_host.h"

namespace host {

constexpr uint16_t WMI_HOST_SVC_CONTROL = 0x100;
constexpr uint16_t WMI_HOST_SVC_LOG = 0x107;
constexpr uint16_t WMI_HOST_SVC_AUX = 0x108;
constexpr uint32_t WMI_HOST_HDR_LEN = 4;

constexpr uint32_t WMI_HOST_ECHO = 0x1D001;
constexpr uint32_t WMI_HOST_TAG_ECHO = 0x36;

/* Builds a TLV stream. */
class wmi_tlv_builder {
public:
    wmi_tlv_builder &add(uint16_t tag, const uint8_t *p, size_t n);
    wmi_tlv_builder &add_u32(uint16_t tag, std::initializer_list<uint32_t> words);
    const std::vector<uint8_t> &bytes() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

/* Header + payload. */
std::vector<uint8_t> wmi_cmd_build(uint32_t cmd_id, const std::vector<uint8_t> &tlvs);

struct wmi_event {
    uint32_t id = 0;
    std::vector<uint8_t> payload;
};
/* False for a message shorter than the header. */
bool wmi_event_parse(const uint8_t *p, size_t n, wmi_event &out);

/* "INIT_CMDID", ... ; nullptr for an id the table does not know. */
const char *wmi_cmd_name(uint32_t id);
const char *wmi_event_name(uint32_t id);

struct wmi_tlv {
    uint16_t tag;
    uint16_t len;
};
/* The stream's TLVs in order; false when a header or a value runs past
 * the end (the ones before are kept). */
bool wmi_tlv_walk(const uint8_t *p, size_t n, std::vector<wmi_tlv> &out);
/* "[0x36:4 0x12:40]", with " truncated" before the bracket when the walk
 * stopped on a malformed header or value. */
std::string wmi_tlv_summary(const uint8_t *p, size_t n);
/* "wmi event 0x1d001 ECHO_EVENTID len 8 tlvs [0x36:4]"; an unknown id is
 * named UNKNOWN. */
std::string wmi_event_line(const wmi_event &e);
std::string wmi_cmd_line(uint32_t cmd_id, const uint8_t *tlvs, size_t n);

/* ---- the service-ready events ------------------------------------------------------------- */

/*
 * After the host completes HTC set-up the image describes itself in four
 * events, in this order: service available (0x3: the extended service
 * bitmaps), service ready (0x1: firmware version, capabilities and the
 * legacy service bitmap), and, when it announces them, the extended (0x4009)
 * and second extended (0x4022) service-ready events (hardware modes, PHYs,
 * DMA rings, frequency ranges, board-data versions).
 *
 * Service ids: 0-127 are the legacy bitmap of 0x1, four ids per 32-bit word
 * in bits 0-3 (id / 4, bit id % 4); 128-255 are the four words of 0x3's
 * first TLV; 256-383 and 384-511 the two halves of its second TLV, 32 ids a
 * word.
 *
 * Each decoder takes the event's payload (after the WMI header), reads
 * nothing past it and returns false with the reason for a short or
 * malformed event (a missing or short TLV, an array whose records run past
 * it or carry another tag, counts that disagree).  TLVs that follow the
 * ones a decoder knows are ignored, and a TLV longer than the decoder needs
 * is read as far as it knows.
 */
constexpr uint32_t WMI_HOST_EVT_SERVICE_READY = 0x1;
constexpr uint32_t WMI_HOST_EVT_SERVICE_AVAILABLE = 0x3;
constexpr uint32_t WMI_HOST_EVT_SERVICE_READY_EXT = 0x4009;
constexpr uint32_t WMI_HOST_EVT_SERVICE_READY_EXT2 = 0x4022;
constexpr uint32_t WMI_HOST_SVC_LEGACY_IDS = 128;
constexpr uint32_t WMI_HOST_SVC_MAX_IDS = 512;

/* Event 0x3. */
struct wmi_svc_available {
    uint32_t first_id = 0;       /* the word before the first area: 128 */
    uint32_t ext1[4] = {};       /* ids 128-255 */
    uint32_t ext2[4] = {};       /* ids 256-383 */
    uint32_t ext3[4] = {};       /* ids 384-511 */
    std::vector<uint32_t> services;  /* set ids, ascending */
};
bool wmi_svc_available_decode(const uint8_t *p, size_t n, wmi_svc_available &out, std::string *why = nullptr);

/* Event 0x1. */
struct wmi_svc_ready {
    uint32_t fw_version = 0;
    uint32_t fw_info[2] = {};    /* the two words after the version */
    std::string fw_name;         /* up to 8 ASCII bytes, "JDV_ML" */
    uint32_t cap_byte = 0;
    uint32_t cap_word = 0;
    uint32_t num_chains = 0;     /* the larger of the device's chain counts */
    uint32_t combined_caps[3] = {};
    uint32_t min_tx_power = 0, max_tx_power = 0;
    uint32_t cap_rec_count = 0;  /* as the fixed part states it */
    uint32_t bdf_ids[5] = {};    /* bdf version, reference design, customer, project, board data revision */
    uint32_t default_hw_mode = 0;
    uint32_t legacy[32] = {};    /* the bitmap's words */
    std::vector<std::vector<uint32_t>> cap_recs;  /* each record's four words after its header */
    std::vector<uint32_t> services;  /* set legacy ids, ascending */
};
bool wmi_svc_ready_decode(const uint8_t *p, size_t n, wmi_svc_ready &out, std::string *why = nullptr);

struct wmi_hw_mode_rec {
    uint32_t mode_id, phy_bitmap, cfg;
};
struct wmi_dma_ring_rec {
    uint32_t module_id, pdev_id, min_elems, min_buf_size, min_buf_align;
};

/* Event 0x4009. */
struct wmi_svc_ready_ext {
    uint32_t fixed[19] = {};     /* the fixed parameter's words */
    uint32_t bb_caps = 0;        /* bits 6-11 of fixed word 16 */
    std::vector<wmi_hw_mode_rec> hw_modes;
    uint32_t phy_cap_recs = 0;   /* per-PHY capability records of those modes */
    uint32_t num_phys = 0;
    std::vector<uint32_t> phy_ids;  /* of the per-PHY parameter records */
    std::vector<std::pair<uint32_t, uint32_t>> chainmask_tables;  /* table id, entry count */
    uint32_t chainmask_entries = 0;
    std::vector<wmi_dma_ring_rec> dma_rings;
};
bool wmi_svc_ready_ext_decode(const uint8_t *p, size_t n, wmi_svc_ready_ext &out, std::string *why = nullptr);

struct wmi_freq_range_rec {
    uint32_t phy_id, low_2ghz, high_2ghz, low_5ghz, high_5ghz, wireless_modes;
};

/* Event 0x4022. */
struct wmi_svc_ready_ext2 {
    uint32_t fixed[19] = {};
    std::vector<wmi_dma_ring_rec> dma_rings;
    uint32_t phy_cap2_recs = 0;
    std::vector<wmi_freq_range_rec> freq_ranges;
    std::vector<std::pair<uint32_t, uint32_t>> scan_radios;  /* PHY id, flags */
    uint32_t bdf_version = 0, cal_version = 0, cal_status = 0;
    int32_t tx_power_min = 0, tx_power_max = 0;
    std::vector<uint32_t> bands;  /* the band bit of each band record */
};
bool wmi_svc_ready_ext2_decode(const uint8_t *p, size_t n, wmi_svc_ready_ext2 &out, std::string *why = nullptr);

/* The ids of both events in one ascending list without repeats. */
std::vector<uint32_t> wmi_svc_ids_merge(const wmi_svc_ready &ready, const wmi_svc_available &avail);
/* "29 30 35"; "none" for an empty list. */
std::string wmi_svc_ids_text(const std::vector<uint32_t> &ids);
/* One readable line of a decoded event ("service available: first id 128,
 * 3 ext services: 220 235 322"); for one of the four that does not decode,
 * "<name>: malformed: <why>"; "" for any other event. */
std::string wmi_event_detail(const wmi_event &e);
/* "service ready: fw version 0x140c864b "JDV_ML", 4 services: 29 30 128 220". */
std::string wmi_svc_summary(const wmi_svc_ready &ready, const wmi_svc_available &avail);

class wmi_host {
public:
    /* ep: the WMI control service's endpoint from its connect answer. */
    wmi_host(htc_host &htc, uint8_t ep) : htc_(htc), ep_(ep) {}
    /* htc_host::send_wait's code. */
    int send_cmd(uint32_t cmd_id, const std::vector<uint8_t> &tlvs, int timeout_ms);
    /* The next event on the endpoint; false on time-out or a message too
     * short to be one (dropped and counted). */
    bool next_event(wmi_event &out, int timeout_ms);
    /* The next event with id; other events go to seen (when set) and are
     * dropped. */
    bool wait_event(uint32_t id, wmi_event &out, int timeout_ms,
                    const std::function<void(const wmi_event &)> &seen = nullptr);
    uint32_t short_msgs() const { return short_; }

private:
    htc_host &htc_;
    uint8_t ep_;
    uint32_t short_ = 0;
};

}  // namespace host
