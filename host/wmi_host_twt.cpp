/*
 * The host peer's TWT commands and completions (the byte layouts are in
 * wmi_host_twt.h).
 */
#include "host/wmi_host_twt.h"

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

namespace {

constexpr uint16_t kTagEnable = 0x2D5, kTagDisable = 0x2D6, kTagAdd = 0x2D7, kTagDel = 0x2D8, kTagPause = 0x2D9,
                   kTagResume = 0x2DA, kTagInvite = 0x32B, kTagRemove = 0x32C, kTagNudge = 0x39A, kTagVdevCfg = 0x3B1,
                   kTagParams = 0x39C, kTagArrayStruc = 0x12;

// Builds one TLV from whole words, all little-endian. The length comes from the word count, so
// callers fix the layout only by the order and number of words: the 19 words of enable give length
// 76 and header 0x02D5004C.
std::vector<uint8_t> words_tlv(uint16_t tag, const std::vector<uint32_t> &w)
{
    std::vector<uint8_t> b;
    const uint32_t h = (uint32_t)tag << 16 | (uint32_t)(4 * w.size());
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(h >> (8 * i)));
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    return b;
}

// Together with mac_hi this packs an address in transmission order, first byte lowest:
// 02:0a:f5:10:20:40 becomes 0x10F50A02 and 0x4020. The cast on the last byte keeps a value of 0x80
// or more from being shifted into the sign bit of an int.
uint32_t mac_lo(const uint8_t m[6]) { return m[0] | m[1] << 8 | m[2] << 16 | (uint32_t)m[3] << 24; }
uint32_t mac_hi(const uint8_t m[6]) { return m[4] | m[5] << 8; }

// The inverse of mac_lo and mac_hi; the upper 16 bits of hi are dropped.
void mac_put(uint8_t m[6], uint32_t lo, uint32_t hi)
{
    for (int i = 0; i < 4; i++)
        m[i] = (uint8_t)(lo >> (8 * i));
    m[4] = (uint8_t)hi;
    m[5] = (uint8_t)(hi >> 8);
}

std::string mac_text(const uint8_t *m)
{
    return fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Covers just the commands that share the {vdev, MAC, dialog} head. Any other id gives tag 0,
// which wmi_twt_dialog_tlvs then writes into the header as it is.
uint16_t dialog_tag(uint32_t cmd_id)
{
    switch (cmd_id) {
    case WMI_HOST_CMD_TWT_DEL: return kTagDel;
    case WMI_HOST_CMD_TWT_PAUSE: return kTagPause;
    case WMI_HOST_CMD_TWT_RESUME: return kTagResume;
    case WMI_HOST_CMD_TWT_INVITE: return kTagInvite;
    case WMI_HOST_CMD_TWT_REMOVE: return kTagRemove;
    case WMI_HOST_CMD_TWT_NUDGE: return kTagNudge;
    default: return 0;
    }
}

struct evt_desc {
    uint32_t id;
    uint16_t tag;
    const char *name;
};
// One row for each completion event: its id, the tag its first TLV must carry and the word used in
// the printed line. An id without a row here is not decoded and has no detail line.
constexpr evt_desc kEvts[] = {
    {0x3E001, 0x2DB, "enable"},
    {0x3E002, 0x2DC, "disable"},
    {0x3E003, 0x2DD, "add"},
    {0x3E004, 0x2DE, "delete"},
    {0x3E005, 0x2DF, "pause"},
    {0x3E006, 0x2E0, "resume"},
    {0x3E007, 0x32D, "invite"},
    {0x3E008, 0x32E, "remove"},
};

const evt_desc *evt_of(uint32_t id)
{
    for (const evt_desc &d : kEvts)
        if (d.id == id)
            return &d;
    return nullptr;
}

// The same number means different things by event, so the id picks the table first: status 3 is
// "no such MAC" for enable and disable but "invalid parameters" for add. A status not listed
// prints as "?", with the number beside it in the line.
const char *status_text(uint32_t id, uint32_t st)
{
    if (id == 0x3E001 || id == 0x3E002) {
        switch (st) {
        case 0: return "done";
        case 1: return "already enabled";
        case 2: return "disable in progress";
        case 3: return "no such MAC";
        default: return "?";
        }
    }
    if (id == 0x3E007 || id == 0x3E008)
        return st == 0 ? "ok" : st == 2 ? "no such peer" : "?";
    switch (st) {
    case 0: return "ok";
    case 1: return "unknown dialog";
    case 3: return "invalid parameters";
    case 4: return "no channel";
    case 5: return "failed";
    case 7: return "torn down by the peer";
    case 16: return "broadcast not allowed";
    case 17: return "not supported";
    default: return "?";
    }
}

}  // namespace

std::vector<uint8_t> wmi_twt_enable_tlvs(const wmi_twt_enable &e)
{
    /* Word 17 is reserved. */
    return words_tlv(kTagEnable,
                     {e.pdev_id,
                      e.cong_ms,
                      e.mbss,
                      e.slot_tu,
                      e.cong_setup,
                      e.cong_teardown,
                      e.cong_critical,
                      e.intf_teardown,
                      e.intf_setup,
                      e.min_sta_setup,
                      e.min_sta_teardown,
                      e.bcast_slots,
                      e.min_twt_slots,
                      e.max_twt_sta,
                      e.mode_check_ms,
                      e.add_slot_ms,
                      e.remove_slot_ms,
                      0,
                      e.flags});
}

std::vector<uint8_t> wmi_twt_enable_tlvs(uint32_t pdev_id, uint32_t flags, uint32_t cong_ms)
{
    wmi_twt_enable e;
    e.pdev_id = pdev_id;
    e.flags = flags;
    e.cong_ms = cong_ms;
    return wmi_twt_enable_tlvs(e);
}

std::vector<uint8_t> wmi_twt_disable_tlvs(uint32_t pdev_id, uint32_t flags, uint32_t reason)
{
    return words_tlv(kTagDisable, {pdev_id, flags, reason});
}

// Starts from 22 zero words and fills them by index, so words 11, 12 and 14 to 19 go out as zero.
// The indices are the wire layout, and wmi_twt_cmd_line reads words 0 to 8 back by the same
// numbers.
std::vector<uint8_t> wmi_twt_add_tlvs(const wmi_twt_add &a)
{
    std::vector<uint32_t> w(22, 0);
    w[0] = a.vdev_id;
    w[1] = mac_lo(a.mac);
    w[2] = mac_hi(a.mac);
    w[3] = a.dialog;
    w[4] = a.interval_us;
    w[5] = a.mantissa;
    w[6] = a.duration_us;
    w[7] = a.offset_us;
    w[8] = a.flags;
    w[9] = a.persistence;
    w[10] = a.recommendation;
    w[13] = a.link_bitmap;
    w[20] = a.rtwt_dl;
    w[21] = a.rtwt_ul;
    return words_tlv(kTagAdd, w);
}

// The first four words are the same for each of these commands; more is appended from word 4 on,
// in the caller's order. Neither the number nor the meaning of those extra words is checked
// against the command.
std::vector<uint8_t> wmi_twt_dialog_tlvs(uint32_t cmd_id, uint32_t vdev_id, const uint8_t mac[6], uint32_t dialog,
                                         std::initializer_list<uint32_t> more)
{
    std::vector<uint32_t> w = {vdev_id, mac_lo(mac), mac_hi(mac), dialog};
    w.insert(w.end(), more.begin(), more.end());
    return words_tlv(dialog_tag(cmd_id), w);
}

std::vector<uint8_t> wmi_twt_vdev_config_tlvs(uint32_t pdev_id, uint32_t vdev_id, uint32_t support)
{
    return words_tlv(kTagVdevCfg, {pdev_id, vdev_id, support});
}

std::string wmi_twt_cmd_line(uint32_t cmd_id, const std::vector<uint8_t> &t)
{
    // Counts whole words after the 4-byte header; a buffer shorter than the header counts as none.
    const size_t nw = t.size() >= 4 ? (t.size() - 4) / 4 : 0;
    // A word beyond the buffer reads as 0, so a short command still prints, with zeros for what it
    // lacks. The TLV's own tag and length are not looked at.
    auto w = [&](size_t i) { return i < nw ? rd32(t.data() + 4 + 4 * i) : 0u; };
    uint8_t mac[6];
    // Done for each command before the switch; only the cases that print mac have an address in
    // words 1 and 2.
    mac_put(mac, w(1), w(2));
    switch (cmd_id) {
    case WMI_HOST_CMD_TWT_ENABLE:
        return fmt("twt enable: pdev %u congestion timer %u ms slot %u TU flags 0x%x", w(0), w(1), w(3), w(18));
    case WMI_HOST_CMD_TWT_DISABLE: return fmt("twt disable: pdev %u flags 0x%x reason %u", w(0), w(1), w(2));
    case WMI_HOST_CMD_TWT_ADD:
        return fmt("twt add: vdev %u ", w(0)) + mac_text(mac) +
               fmt(" dialog %u interval %u us (mantissa %u) duration %u us offset %u us flags 0x%x",
                   w(3),
                   w(4),
                   w(5),
                   w(6),
                   w(7),
                   w(8));
    case WMI_HOST_CMD_TWT_DEL:
        return fmt("twt del: vdev %u ", w(0)) + mac_text(mac) + fmt(" dialog %u persistence %u", w(3), w(4));
    case WMI_HOST_CMD_TWT_PAUSE: return fmt("twt pause: vdev %u ", w(0)) + mac_text(mac) + fmt(" dialog %u", w(3));
    case WMI_HOST_CMD_TWT_RESUME:
        return fmt("twt resume: vdev %u ", w(0)) + mac_text(mac) +
               fmt(" dialog %u offset %u us next-twt size %u", w(3), w(4), w(5));
    case WMI_HOST_CMD_TWT_INVITE:
    case WMI_HOST_CMD_TWT_REMOVE:
        return fmt("twt %s: vdev %u ", cmd_id == WMI_HOST_CMD_TWT_INVITE ? "invite" : "remove", w(0)) + mac_text(mac) +
               fmt(" broadcast id %u tids 0x%x", w(3), w(4));
    case WMI_HOST_CMD_TWT_NUDGE:
        return fmt("twt nudge: vdev %u ", w(0)) + mac_text(mac) +
               fmt(" dialog %u suspend %u ms next-twt size %u", w(3), w(4), w(5));
    case WMI_HOST_CMD_TWT_VDEV_CONFIG: return fmt("twt vdev-config: pdev %u vdev %u support %u", w(0), w(1), w(2));
    default: return "";
    }
}

// Decodes in two stages: the fixed words, then for an add the optional parameter array. An unknown
// id or a bad first TLV leaves out as it was; a bad array returns false with the fixed words
// already stored.
bool wmi_twt_completion_decode(uint32_t id, const uint8_t *p, size_t n, wmi_twt_completion &out, std::string *why)
{
    const evt_desc *d = evt_of(id);
    if (d == nullptr) {
        if (why)
            *why = "not a TWT completion";
        return false;
    }
    const bool pdev = id == 0x3E001 || id == 0x3E002;
    // Makes the fixed reads below valid: two words for enable and disable, five for the dialog
    // events, counted after the header. A longer TLV is accepted.
    if (const char *w = head_fault(p, n, d->tag, pdev ? 8 : 20)) {
        if (why)
            *why = w;
        return false;
    }
    out = wmi_twt_completion{};
    out.id = id;
    if (pdev) {
        out.pdev_id = rd32(p + 4);
        out.status = rd32(p + 8);
        return true;
    }
    out.vdev_id = rd32(p + 4);
    mac_put(out.mac, rd32(p + 8), rd32(p + 12));
    out.dialog = rd32(p + 16);
    out.status = rd32(p + 20);
    // Steps over the length the TLV declares, not the 20 bytes read, so a longer fixed part does
    // not shift the array: with length 20 the array header is at byte 24.
    const size_t at = 4 + (rd32(p) & 0xFFFF);
    // An add may end without the array, as a refused one does; has_params then stays false. One to
    // three trailing bytes are too few for a header and are ignored.
    if (id != 0x3E003 || n < at + 4)
        return true;
    /* The parameter array: one structure of the flag word and five words. */
    const uint32_t ah = rd32(p + at);
    // The subtraction cannot wrap, because at + 4 <= n was established just above.
    if ((ah >> 16) != kTagArrayStruc || (ah & 0xFFFF) > n - at - 4) {
        if (why)
            *why = "parameter array runs past the event";
        return false;
    }
    if ((ah & 0xFFFF) == 0)
        return true;
    // An array too short to hold a structure header yields 0 here, which fails the tag check below
    // instead of reading further.
    const uint32_t sh = (ah & 0xFFFF) >= 4 ? rd32(p + at + 4) : 0;
    // The structure needs six words, 24 bytes, and must fit in the array with its own header, so
    // the array holds at least 28 bytes.
    if ((sh >> 16) != kTagParams || (sh & 0xFFFF) < 24 || (sh & 0xFFFF) + 4 > (ah & 0xFFFF)) {
        if (why)
            *why = "malformed parameter structure";
        return false;
    }
    out.has_params = true;
    // The offset of 8 skips the array header and the structure header. With the array at byte 24,
    // the words lie in bytes 32 to 55.
    for (int i = 0; i < 6; i++)
        out.params[i] = rd32(p + at + 8 + 4 * i);
    return true;
}

std::string wmi_twt_completion_line(const wmi_twt_completion &c)
{
    const evt_desc *d = evt_of(c.id);
    const char *name = d != nullptr ? d->name : "?";
    if (c.id == 0x3E001 || c.id == 0x3E002)
        return fmt("twt %s complete: pdev %u status %u (%s)", name, c.pdev_id, c.status, status_text(c.id, c.status));
    std::string l = fmt("twt %s complete: vdev %u ", name, c.vdev_id) + mac_text(c.mac) +
                    fmt(" dialog %u status %u (%s)", c.dialog, c.status, status_text(c.id, c.status));
    if (c.has_params) {
        const uint32_t f = c.params[0];
        // The low byte is the flow and bits 8 to 11 are the options: 0x601 prints as flow 1,
        // trigger, unannounced. Bit 10 prints a word either way, the others only when set.
        l += fmt(" flags 0x%x [flow %u%s%s%s%s]",
                 f,
                 f & 0xFF,
                 (f >> 8) & 1 ? " broadcast" : "",
                 (f >> 9) & 1 ? " trigger" : "",
                 (f >> 10) & 1 ? " unannounced" : " announced",
                 (f >> 11) & 1 ? " protected" : "");
        // The last two words form one 64-bit value with the low half first in the event, so
        // params[5] is printed ahead of params[4].
        l += fmt(" interval %u us duration %u us mantissa %u twt 0x%08x%08x",
                 c.params[1],
                 c.params[2],
                 c.params[3],
                 c.params[5],
                 c.params[4]);
    }
    return l;
}

std::string wmi_twt_event_detail(const wmi_event &e)
{
    // Tested before decoding, so that an unrelated event gives an empty string and not a
    // "malformed" line.
    if (evt_of(e.id) == nullptr)
        return "";
    wmi_twt_completion c;
    std::string why;
    if (!wmi_twt_completion_decode(e.id, e.payload.data(), e.payload.size(), c, &why))
        return "twt completion: malformed: " + why;
    return wmi_twt_completion_line(c);
}

}  // namespace host
