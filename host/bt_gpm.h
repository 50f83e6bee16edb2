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

#include <array>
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
/* Bluetooth restarts: the controller forgets its links and sends BT reset. */
std::vector<uint8_t> bt_reset_frame();

/* GPMs Bluetooth sends (16 bytes: type in byte 4, opcode in byte 5, the
 * payload from byte 6 cut at 10 bytes). */
std::array<uint8_t, BT_GPM_BYTES> bt_msg(uint8_t type, uint8_t opcode, const std::vector<uint8_t> &payload);
/* LE link operation (0x17): operation, remote id, role bits, interval and
 * the three halfwords. */
std::array<uint8_t, BT_GPM_BYTES> bt_le_msg(uint8_t op, uint8_t remote, uint8_t role, uint8_t interval, uint16_t h1,
                                            uint16_t h2, uint16_t h3);
/* BT activity (0x0B): activity id and on/off. */
std::array<uint8_t, BT_GPM_BYTES> bt_activity_msg(uint8_t id, bool on);
/* Link status (0x06): operation, remote id, state and link kind. */
std::array<uint8_t, BT_GPM_BYTES> bt_link_status_msg(uint8_t op, uint8_t remote, uint8_t state, uint8_t kind);
/* BT queue overflow (0x1A), no payload. */
std::array<uint8_t, BT_GPM_BYTES> bt_overflow_msg();

/* Whether a coex GPM (type 0x0C) of this opcode decodes a field of this
 * name (what "bt expect" may ask for). */
bool bt_gpm_has_field(uint8_t opcode, const std::string &name);
/* A BT_SENT frame's GPM decoded; false for another frame or a short one. */
bool bt_sent_decode(const uint8_t *p, size_t n, bt_gpm_decoded &out);

}  // namespace host
