/*
 * The Bluetooth controller's answers (see hw_bt_peer.h).
 */
#include "hw/hw_bt_peer.h"

#include <cstring>

namespace hw_bt_peer {

// Everything but type and opcode starts at zero, which the builders below rely on for the bytes
// they leave alone.
gpm coex_msg(uint8_t op)
{
    gpm m{};
    m[4] = GPM_COEX;
    m[5] = op;
    return m;
}

gpm link_update(const link &l)
{
    gpm r = coex_msg(OP_LINK_UPDATE);
    r[6] = l.profile;
    r[7] = l.remote_id;
    r[8] = l.state;
    r[10] = l.role;
    // The interval goes low byte first: 0x0318 puts 0x18 in byte 12 and 0x03 in byte 13.
    r[12] = static_cast<uint8_t>(l.interval);
    r[13] = static_cast<uint8_t>(l.interval >> 8);
    return r;
}

gpm sched_activity(uint8_t id, uint32_t start, uint32_t len)
{
    gpm a = coex_msg(OP_SCHED_ACT);
    a[7] = id;
    a[8] = static_cast<uint8_t>(start);
    a[9] = static_cast<uint8_t>(start >> 8);
    a[10] = static_cast<uint8_t>(len);
    a[11] = static_cast<uint8_t>(len >> 8);
    a[12] = id;
    a[13] = len != 0 ? 1u : 0u;
    return a;
}

namespace {

gpm version(const ctrl &c, uint8_t op)
{
    gpm r = coex_msg(op);
    r[6] = c.major;
    r[7] = c.minor;
    r[8] = c.want_caps ? CAP_REQUEST : 0u;
    return r;
}

}  // namespace

void answer(const ctrl &c, const gpm &in, const put_fn &put)
{
    // With cal_grant off a calibration request falls through to the type test below and gets no
    // answer.
    if (c.on && in[4] == GPM_CAL_REQ && c.cal_grant) {
        gpm r{};
        r[4] = GPM_CAL_GRANT;
        put(r);
        return;
    }
    if (!c.on || in[4] != GPM_COEX)
        return;
    const uint8_t op = in[5];
    if (op == OP_HALT && in[6] == 0) {
        /* MCI is up: Bluetooth introduces itself with its version query. */
        put(version(c, OP_VERSION_QUERY));
    } else if (op == OP_VERSION_QUERY) {
        put(version(c, OP_VERSION_RESP));
    } else if (op == OP_STATUS_QUERY) {
        for (const link &l : c.links)
            put(link_update(l));
    }
    // Checked apart from the chain above, so a version query with the request bit gets its version
    // response first and the capabilities second; a version response gets the capabilities alone.
    if ((op == OP_VERSION_QUERY || op == OP_VERSION_RESP) && (in[8] & CAP_REQUEST) != 0) {
        gpm r = coex_msg(OP_CAPS);
        // Nine bytes from byte 7 fill the message exactly; byte 6 stays 0.
        memcpy(r.data() + 7, c.caps.data(), c.caps.size());
        put(r);
    }
}

// The type is the low byte of w[1]: 0x0000030C there gives m[4] 0x0C and m[5] 0x03.
gpm from_words(const std::array<uint32_t, 4> &w)
{
    gpm m{};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            m[4 * i + b] = static_cast<uint8_t>(w[i] >> (8 * b));
    return m;
}

std::array<uint32_t, 4> to_words(const gpm &m)
{
    std::array<uint32_t, 4> w{};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            w[i] |= static_cast<uint32_t>(m[4 * i + b]) << (8 * b);
    return w;
}

}  // namespace hw_bt_peer
