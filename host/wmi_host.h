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
