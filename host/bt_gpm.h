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
};

/* False (out untouched) for fewer than 16 bytes. */
bool bt_gpm_decode(const uint8_t *msg, size_t n, bt_gpm_decoded &out);
/* The printed line of a decoded message. */
std::string bt_gpm_line(const bt_gpm_decoded &d);
/* The value of a named field, or -1 when the message has none. */
int64_t bt_gpm_field(const bt_gpm_decoded &d, const std::string &name);

}  // namespace host
