/*
 * The Bluetooth controller at the far end of an MCI link, as the models of
 * both chips' coexistence blocks play it: the GPMs it answers and the
 * messages it builds.  The block model that owns the link writes the
 * answers into the firmware's receive ring (its own layout) through the
 * put function it passes; the controller holds no state of its own.
 *
 * GPMs are 16 bytes: byte 4 the type, byte 5 the coexistence opcode of
 * type 0x0C, bytes 6 on its fields.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace hw_bt_peer {

using gpm = std::array<uint8_t, 16>;

constexpr uint8_t GPM_COEX = 0x0Cu;
/* Calibration types: WLAN's request, BT's grant of it. */
constexpr uint8_t GPM_CAL_REQ = 3u, GPM_CAL_GRANT = 1u;
constexpr uint8_t OP_VERSION_QUERY = 0x00u, OP_VERSION_RESP = 0x01u, OP_STATUS_QUERY = 0x02u;
constexpr uint8_t OP_HALT = 0x03u, OP_LINK_UPDATE = 0x05u, OP_SCHED_ACT = 0x08u;
constexpr uint8_t OP_BT_RESET = 0x19u, OP_CAPS = 0x3Cu;
constexpr uint8_t CAP_REQUEST = 0x80u;

/* A link the controller reports: its link update (opcode 0x05) carries
 * profile, remote id, state, role and interval. */
struct link {
    uint8_t remote_id = 0;
    uint8_t profile = 0;
    uint8_t state = 0x2; /* low nibble 2: active */
    uint8_t role = 0;
    uint16_t interval = 0;
};

/* While on, the controller answers the firmware's coex GPMs (type 0x0C)
 * as a Bluetooth radio does: the resume of its GPM traffic (0x03 with
 * state 0) with its own version query (0x00: major, minor and, with
 * want_caps, bit 7 of byte 8), a version query (0x00) with a version
 * response (0x01: major, minor and, with want_caps, bit 7 of byte 8), a
 * status query (0x02) with one link update (0x05) per scripted link, and a
 * version query or response whose byte 8 has bit 7 set (capability
 * request) with its capability block (0x3C, block 0, the nine bytes of
 * caps).  Off (the default) it answers nothing. */
struct ctrl {
    bool on = false;
    uint8_t major = 0, minor = 0;
    bool want_caps = false;
    std::array<uint8_t, 9> caps{};
    std::vector<link> links;
    /* A calibration request (type 3) is answered with a grant (type 1). */
    bool cal_grant = true;
};

using put_fn = std::function<void(const gpm &)>;

/* A coexistence GPM with opcode op and no fields. */
gpm coex_msg(uint8_t op);
/* The link update of l. */
gpm link_update(const link &l);
/* The scheduled-activity message of activity id: on with a length, off
 * without. */
gpm sched_activity(uint8_t id, uint32_t start, uint32_t len);
/* The controller's answers to one GPM the firmware sent, in order. */
void answer(const ctrl &c, const gpm &in, const put_fn &put);
/* The GPM of four transmit words w0..w3 (little-endian) and back. */
gpm from_words(const std::array<uint32_t, 4> &w);
std::array<uint32_t, 4> to_words(const gpm &m);

}  // namespace hw_bt_peer
