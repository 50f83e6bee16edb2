/*
 * The host's reading of the GPMs the firmware sends the Bluetooth radio
 * over MCI, as the model's Bluetooth controller hands them on: each 16-byte
 * message decoded into its type, opcode, name and named fields, and the
 * line wlanhost prints for it ("<- bt gpm 0x0c/0x00 version query: major=0
 * minor=0 cap_cfg=0x81").
 *
 * The bytes come from the image and are not trusted: a message shorter
 * than 16 bytes is refused, an unknown type or opcode decodes as
 * "unknown" with its raw payload, and no field is read past the message.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host {

constexpr size_t BT_GPM_BYTES = 16;

struct bt_gpm_decoded {
    uint8_t type = 0;
    uint8_t opcode = 0;
    std::string name; /* "version query", ..., "unknown" */
    std::vector<std::pair<std::string, int64_t>> fields;
    /* The line's reading in place of the fields (the WLAN-channels
     * message's BT channel map: "bt channels 0-19 taken"). */
    std::string text;
};

/* False (out untouched) for fewer than 16 bytes. */
bool bt_gpm_decode(const uint8_t *msg, size_t n, bt_gpm_decoded &out);
/* The printed line of a decoded message. */
std::string bt_gpm_line(const bt_gpm_decoded &d);
/* The value of a named field, or -1 when the message has none. */
int64_t bt_gpm_field(const bt_gpm_decoded &d, const std::string &name);

/* Frames of the Bluetooth controller's host-link channel (hostlink.h,
 * CH_BT): switch it on as BT major.minor with its capability bytes, give it
 * a link, make it send a GPM. */
std::vector<uint8_t> bt_on_frame(uint8_t major, uint8_t minor, bool want_caps, const uint8_t caps[9]);
std::vector<uint8_t> bt_off_frame();
std::vector<uint8_t> bt_link_frame(uint8_t remote, uint8_t profile, uint8_t state, uint8_t role, uint16_t interval);
/* Bluetooth schedules activity id: start, length and period in
 * microseconds on the MAC's TSF, at a priority. */
std::vector<uint8_t> bt_sched_frame(uint8_t id, uint8_t prio, uint32_t start_us, uint32_t len_us, uint32_t period_us);
std::vector<uint8_t> bt_gpm_frame(const uint8_t msg[16]);
/* A BT_SENT frame's GPM decoded; false for another frame or a short one. */
bool bt_sent_decode(const uint8_t *p, size_t n, bt_gpm_decoded &out);

}  // namespace host
