/*
 * The firmware's GPMs to Bluetooth, decoded (see bt_gpm.h).  One table row
 * per message: its type and opcode, its name and its fields as (name,
 * byte offset, width, form); every offset lies inside the 16 bytes.
 */
#include "host/bt_gpm.h"

#include <algorithm>
#include <cstdio>

#include "hostlink/hostlink.h"

namespace host {
namespace {

constexpr uint8_t GPM_COEX = 0x0C;

enum form : uint8_t { U, HEX, S8, HI_NIBBLE_LO2 };

struct field {
    const char *name;
    uint8_t off, width;
    form f;
};
struct row {
    uint8_t type, opcode;
    const char *name;
    std::vector<field> fields;
};

const std::vector<row> &rows()
{
    static const std::vector<row> r = {
        {GPM_COEX, 0x00, "version query", {{"major", 6, 1, U}, {"minor", 7, 1, U}, {"cap_cfg", 8, 1, HEX}}},
        {GPM_COEX, 0x01, "version response", {{"major", 6, 1, U}, {"minor", 7, 1, U}, {"cap_cfg", 8, 1, HEX}}},
        {GPM_COEX, 0x02, "status query", {{"query_type", 6, 1, U}}},
        {GPM_COEX, 0x03, "halt bt gpm", {{"state", 6, 1, U}}},
        {GPM_COEX, 0x04, "wlan channels", {{"map0", 6, 4, HEX}, {"map1", 10, 4, HEX}, {"map2", 14, 2, HEX}}},
        {GPM_COEX, 0x07, "bt update flags", {{"flags", 6, 4, HEX}, {"op", 10, 1, U}}},
        {GPM_COEX, 0x09, "priority config", {{"id", 6, 1, U}, {"priority", 7, 1, U}, {"is_read", 8, 1, U}}},
        {GPM_COEX, 0x10, "rxss threshold", {{"threshold", 6, 1, S8}}},
        {GPM_COEX, 0x11, "rxss query", {}},
        {GPM_COEX,
         0x26,
         "connection status",
         {{"ch5g_0", 6, 1, U},
          {"ch2g_0", 7, 1, U},
          {"ch5g_1", 8, 1, U},
          {"ch2g_1", 9, 1, U},
          {"opmode", 10, 1, U},
          {"wlm", 11, 1, HI_NIBBLE_LO2},
          {"ch5g_2", 13, 1, U},
          {"ch5g_3", 14, 1, U},
          {"war361", 15, 1, HEX}}},
        {GPM_COEX,
         0x27,
         "le data length request",
         {{"op", 6, 1, U}, {"id", 7, 1, U}, {"max_tx", 8, 2, U}, {"max_rx", 10, 2, U}}},
        {GPM_COEX, 0x37, "max tx power", {{"power", 6, 1, S8}}},
        {GPM_COEX, 0x38, "rssi reporting", {{"period", 6, 1, U}}},
        {GPM_COEX,
         0x3C,
         "wlan capabilities",
         {{"ctr", 6, 1, HEX}, {"w1", 7, 4, HEX}, {"w2", 11, 4, HEX}, {"b3", 15, 1, HEX}}},
        {GPM_COEX,
         0x3D,
         "group priority config",
         {{"id0", 6, 1, U},
          {"prio0", 7, 1, U},
          {"id1", 8, 1, U},
          {"prio1", 9, 1, U},
          {"id2", 10, 1, U},
          {"prio2", 11, 1, U},
          {"id3", 12, 1, U},
          {"prio3", 13, 1, U},
          {"id4", 14, 1, U},
          {"prio4", 15, 1, U}}},
        {GPM_COEX, 0x3F, "three-way config", {{"w0", 6, 4, HEX}, {"w1", 10, 4, HEX}, {"w2", 14, 2, HEX}}},
        {GPM_COEX, 0x42, "asd status", {{"grant", 6, 1, U}, {"reason", 7, 1, U}}},
        {GPM_COEX, 0x45, "bt gain", {{"id", 6, 1, U}}},
        {GPM_COEX,
         0x4F,
         "coex policy indication",
         {{"policy", 6, 1, U}, {"grant_bt", 7, 1, U}, {"wlan_dur", 8, 1, U}, {"bt_dur", 9, 1, U}}},
        {GPM_COEX, 0x54, "dbam", {{"request", 6, 1, U}}},
        {3, 0, "cal request", {}},
        {4, 0, "cal grant", {{"value", 8, 4, HEX}}},
        {5, 0, "cal done", {}},
    };
    return r;
}

int64_t read(const uint8_t *m, const field &f)
{
    uint32_t v = 0;
    for (uint32_t k = 0; k < f.width && f.off + k < BT_GPM_BYTES; k++)
        v |= (uint32_t)m[f.off + k] << (8 * k);
    switch (f.f) {
    case S8: return (int8_t)(uint8_t)v;
    case HI_NIBBLE_LO2: return v & 3u;
    default: return v;
    }
}

bool is_hex(const std::string &name)
{
    for (const row &r : rows())
        for (const field &f : r.fields)
            if (name == f.name)
                return f.f == HEX;
    return false;
}

/* The BT channels the map (80 bits from byte 6, a clear bit taken by
 * WLAN) gives to WLAN, as ranges. */
std::string channels_taken(const uint8_t *m)
{
    std::string s;
    int first = -1;
    for (int c = 0; c <= 80; c++) {
        const bool taken = c < 80 && (m[6 + c / 8] >> (c % 8) & 1u) == 0;
        if (taken && first < 0)
            first = c;
        if (!taken && first >= 0) {
            s += (s.empty() ? "" : ",") + std::to_string(first) + (c - 1 > first ? "-" + std::to_string(c - 1) : "");
            first = -1;
        }
    }
    return s.empty() ? "no bt channel taken" : "bt channels " + s + " taken";
}

}  // namespace

bool bt_gpm_decode(const uint8_t *m, size_t n, bt_gpm_decoded &out)
{
    if (m == nullptr || n < BT_GPM_BYTES)
        return false;
    bt_gpm_decoded d;
    d.type = m[4];
    d.opcode = m[5];
    for (const row &r : rows()) {
        if (r.type != d.type || (r.type == GPM_COEX && r.opcode != d.opcode))
            continue;
        d.name = r.name;
        for (const field &f : r.fields)
            d.fields.emplace_back(f.name, read(m, f));
        if (d.type == GPM_COEX && d.opcode == 0x26)
            d.fields.emplace_back("field6", (m[11] >> 4) & 3u);
        if (d.type == GPM_COEX && d.opcode == 0x04)
            d.text = channels_taken(m);
        out = d;
        return true;
    }
    d.name = "unknown";
    for (uint32_t i = 6; i < BT_GPM_BYTES; i += 4) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < 4 && i + k < BT_GPM_BYTES; k++)
            v |= (uint32_t)m[i + k] << (8 * k);
        d.fields.emplace_back("b" + std::to_string(i), v);
    }
    out = d;
    return true;
}

std::string bt_gpm_line(const bt_gpm_decoded &d)
{
    char head[48];
    snprintf(head, sizeof(head), "<- bt gpm 0x%02x/0x%02x ", d.type, d.opcode);
    std::string s = head + d.name;
    if (!d.text.empty())
        return s + ": " + d.text;
    const char *sep = ": ";
    for (const auto &f : d.fields) {
        char v[32];
        if (is_hex(f.first) || d.name == "unknown")
            snprintf(v, sizeof(v), "0x%llx", (unsigned long long)f.second);
        else
            snprintf(v, sizeof(v), "%lld", (long long)f.second);
        s += sep + f.first + "=" + v;
        sep = " ";
    }
    return s;
}

int64_t bt_gpm_field(const bt_gpm_decoded &d, const std::string &name)
{
    for (const auto &f : d.fields)
        if (f.first == name)
            return f.second;
    return -1;
}

std::vector<uint8_t> bt_on_frame(uint8_t major, uint8_t minor, bool want_caps, const uint8_t caps[9])
{
    std::vector<uint8_t> b = {hostlink::BT_ON, major, minor, (uint8_t)(want_caps ? hostlink::BT_ON_WANT_CAPS : 0u)};
    for (uint32_t i = 0; i < 9; i++)
        b.push_back(caps != nullptr ? caps[i] : 0u);
    return b;
}

std::vector<uint8_t> bt_off_frame() { return {hostlink::BT_OFF}; }

std::vector<uint8_t> bt_link_frame(uint8_t remote, uint8_t profile, uint8_t state, uint8_t role, uint16_t interval)
{
    return {hostlink::BT_LINK, remote, profile, state, role, (uint8_t)interval, (uint8_t)(interval >> 8)};
}

std::vector<uint8_t> bt_sched_frame(uint8_t id, uint8_t prio, uint32_t start_us, uint32_t len_us, uint32_t period_us)
{
    std::vector<uint8_t> b = {hostlink::BT_SCHED, id, prio};
    for (uint32_t v : {start_us, len_us, period_us})
        for (uint32_t k = 0; k < 4; k++)
            b.push_back((uint8_t)(v >> (8 * k)));
    return b;
}

std::vector<uint8_t> bt_gpm_frame(const uint8_t msg[16])
{
    std::vector<uint8_t> b(1 + BT_GPM_BYTES);
    b[0] = hostlink::BT_GPM;
    std::copy(msg, msg + BT_GPM_BYTES, b.begin() + 1);
    return b;
}

std::vector<uint8_t> bt_reset_frame() { return {hostlink::BT_RESET}; }

std::array<uint8_t, BT_GPM_BYTES> bt_msg(uint8_t type, uint8_t opcode, const std::vector<uint8_t> &payload)
{
    std::array<uint8_t, BT_GPM_BYTES> m{};
    m[4] = type;
    m[5] = opcode;
    for (size_t i = 0; i < payload.size() && 6 + i < BT_GPM_BYTES; i++)
        m[6 + i] = payload[i];
    return m;
}

std::array<uint8_t, BT_GPM_BYTES> bt_le_msg(uint8_t op, uint8_t remote, uint8_t role, uint8_t interval, uint16_t h1,
                                            uint16_t h2, uint16_t h3)
{
    return bt_msg(GPM_COEX,
                  0x17,
                  {op,
                   remote,
                   role,
                   interval,
                   (uint8_t)h1,
                   (uint8_t)(h1 >> 8),
                   (uint8_t)h2,
                   (uint8_t)(h2 >> 8),
                   (uint8_t)h3,
                   (uint8_t)(h3 >> 8)});
}

std::array<uint8_t, BT_GPM_BYTES> bt_activity_msg(uint8_t id, bool on)
{
    return bt_msg(GPM_COEX, 0x0B, {id, (uint8_t)(on ? 1u : 0u)});
}

std::array<uint8_t, BT_GPM_BYTES> bt_link_status_msg(uint8_t op, uint8_t remote, uint8_t state, uint8_t kind)
{
    return bt_msg(GPM_COEX, 0x06, {op, remote, state, kind});
}

std::array<uint8_t, BT_GPM_BYTES> bt_overflow_msg() { return bt_msg(GPM_COEX, 0x1A, {}); }

bool bt_gpm_has_field(uint8_t opcode, const std::string &name)
{
    for (const row &r : rows())
        if (r.type == GPM_COEX && r.opcode == opcode) {
            if (opcode == 0x26 && name == "field6")
                return true;
            for (const field &f : r.fields)
                if (name == f.name)
                    return true;
        }
    return false;
}

bool bt_sent_decode(const uint8_t *p, size_t n, bt_gpm_decoded &out)
{
    if (p == nullptr || n < 1 + BT_GPM_BYTES || p[0] != hostlink::BT_SENT)
        return false;
    return bt_gpm_decode(p + 1, n - 1, out);
}

}  // namespace host
