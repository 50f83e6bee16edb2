/*
 * The host diag tool's side of the diag channel (hostlink CH_DIAG): the
 * message-mask image it hands the image's diag driver, and the text of the
 * extended message records the driver carries back.
 *
 * Records come from the image and are not trusted: a record shorter than
 * its header, of another code, with more arguments than it holds or
 * without its terminated text is not a message.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

/* Subsystem id of the WLAN firmware's messages, and the level bits of a
 * message mask (low, medium, high, error, fatal). */
constexpr uint16_t DIAG_SSID_WLAN = 4500;
constexpr uint32_t DIAG_LEVELS_ALL = 0x1F;

/* The mask image of the diag driver's mask read: every subsystem range of
 * the message table, each id's levels 0 except ssid's, which gets levels.
 * An ssid outside every range enables nothing. */
std::vector<uint8_t> diag_msg_mask_image(uint16_t ssid, uint32_t levels);

/* One extended message record (code 0x79): its subsystem id, source line,
 * the text (the formatted message of a message formatted on the target, or
 * the format of one with arguments) and the source file name. */
struct diag_ext_msg {
    uint16_t ssid = 0;
    uint16_t line = 0;
    std::vector<uint32_t> args;
    std::string text;
    std::string file;
};
bool diag_ext_msg_decode(const uint8_t *p, size_t n, diag_ext_msg &out);

/* The line wlanhost prints for a message: "diag: TEXT", a format's integer
 * conversions (%d %i %u %x %X %c %p, with flags, width and l or h) taking
 * the arguments in order; other conversions and those past the arguments
 * stay as they are. */
std::string diag_ext_msg_line(const diag_ext_msg &m);

}  // namespace host
