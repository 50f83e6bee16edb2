/*
 * The host peer's air client (see air_client.h).
 */
#include "host/air_client.h"
#include "host/air_dgram.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "hostlink/air_radiotap.h"
#include "hostlink/hostlink.h"

namespace host {
namespace {

// Appends the low 16 bits of v, low byte first, and silently drops the rest: 0x1234 gives 34 12.
// Senders of a 32-bit value through this helper make two calls, the low half first.
void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
// Reads four bytes, low byte first, with no length check, so the decoders compare the message size
// before they call it. The cast on the top byte keeps a set bit 31 from being shifted into the
// sign of an int.
uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

}  // namespace

// Seventeen characters and the terminator fill the 18-byte buffer exactly.
std::string air_mac_str(const uint8_t a[6])
{
    char s[18];
    snprintf(s, sizeof s, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    return s;
}

// The non-HT and 40 MHz notes are printed for an access point alone, and the intolerant note needs
// HT as well; a plain station with those fields set prints without them.
std::string air_place_line(const air_station &s)
{
    return "air place " + air_mac_str(s.addr) + " " + std::to_string(s.mhz) + " MHz" + (s.ap ? " access point" : "") +
           (s.ap && !s.ht ? " (non-HT)" : "") + (s.ap && s.ht && s.intolerant ? " (40 MHz intolerant)" : "");
}

// Builds a header without a body, from a station to its access point: To DS is set, so the first
// and third addresses both carry the access point. With pm the power-management bit (0x10) joins
// it. The last two bytes, 10 00, are sequence number 1, fragment 0.
std::vector<uint8_t> air_null_frame(const uint8_t from[6], const uint8_t to[6], bool pm)
{
    std::vector<uint8_t> f = {0x48, (uint8_t)(pm ? 0x11 : 0x01), 0, 0};
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), from, from + 6);
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), {0x10, 0x00});
    return f;
}

// A PS-Poll is a 16-byte control frame with two addresses and no sequence field. Its duration
// field carries the AID with the top two bits set, hence the 0xC0: AID 1 goes out as 01 C0.
std::vector<uint8_t> air_pspoll_frame(const uint8_t from[6], const uint8_t bssid[6], uint16_t aid)
{
    std::vector<uint8_t> f = {0xA4, 0x10, (uint8_t)aid, (uint8_t)((aid >> 8) | 0xC0)};
    f.insert(f.end(), bssid, bssid + 6);
    f.insert(f.end(), from, from + 6);
    return f;
}

namespace {
// Builds the 24-byte management header with the sequence field zero, then a category and the
// action code. The category is 3 (Block Ack); callers that need another overwrite the byte at
// size() - 2, which must happen before they append anything, since that position is found from the
// end.
std::vector<uint8_t> action_head(const uint8_t from[6], const uint8_t to[6], uint8_t action)
{
    std::vector<uint8_t> f = {0xD0, 0x00, 0, 0};
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), from, from + 6);
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), {0x00, 0x00, 3, action});
    return f;
}
}  // namespace

// Asks for a block ack agreement with dialog token 1, no timeout and starting sequence 0. The
// parameter word has the immediate policy in bit 1, the TID in bits 2-5 and the window in bits
// 6-15: TID 5 with a window of 64 gives 0x1016, sent as 16 10.
std::vector<uint8_t> air_addba_frame(const uint8_t from[6], const uint8_t to[6], uint32_t tid, uint32_t win)
{
    std::vector<uint8_t> f = action_head(from, to, 0);
    const uint32_t ps = 1u << 1 | (tid & 0xFu) << 2 | (win & 0x3FFu) << 6;
    f.insert(f.end(), {1, (uint8_t)ps, (uint8_t)(ps >> 8), 0, 0, 0, 0});
    // The window field holds ten bits, so a window of 1024 would read as 0 there. The bits above
    // go into the top three bits of the extension element: 1024 gives 0x20, which stands for 1 x
    // 1024 plus the low ten bits.
    if (win >= 1024)
        f.insert(f.end(), {159, 1, (uint8_t)(((win >> 10) & 7u) << 5)});
    return f;
}

std::vector<uint8_t> air_delba_frame(const uint8_t from[6], const uint8_t to[6], uint32_t tid, uint32_t initiator,
                                     uint32_t reason)
{
    std::vector<uint8_t> f = action_head(from, to, 2);
    // The initiator flag is bit 11 and the TID bits 12-15: TID 5 from the initiator gives 0x5800,
    // sent as 00 58.
    const uint32_t ps = (initiator & 1u) << 11 | (tid & 0xFu) << 12;
    f.insert(f.end(), {(uint8_t)ps, (uint8_t)(ps >> 8), (uint8_t)reason, (uint8_t)(reason >> 8)});
    return f;
}

std::vector<uint8_t> air_deauth_frame(const uint8_t from[6], const uint8_t to[6], uint16_t reason)
{
    std::vector<uint8_t> f = {0xC0, 0x00, 0, 0};
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), from, from + 6);
    // The sender is repeated as the third address, unlike in the station frames above that name
    // the receiver there: this is a frame of an access point, which is its own BSSID.
    f.insert(f.end(), from, from + 6);
    f.insert(f.end(), {0x00, 0x00, (uint8_t)reason, (uint8_t)(reason >> 8)});
    return f;
}

// Turns an action frame into a beamforming report by patching its type and category before the
// body is added. The nc argument is an index, one less than the number of columns, and values
// above 7 are masked.
std::vector<uint8_t> air_cbf_frame(const uint8_t from[6], const uint8_t to[6], uint32_t nc, uint32_t fb_type)
{
    std::vector<uint8_t> f = action_head(from, to, 0);
    f[0] = 0xE0; /* Action No Ack */
    f[f.size() - 2] = 30;
    // Packs the control field, with nc in bits 0-2 and fb_type in bits 10-11. For nc 1 and fb_type
    // 0 the value is 0x44008019, sent as 19 80 00 44 00; the highest set bit is 30, so the fifth
    // byte stays zero but must still be present.
    const uint64_t m =
        (uint64_t)(nc & 7u) | 3ull << 3 | (uint64_t)(fb_type & 3u) << 10 | 1ull << 15 | 8ull << 23 | 1ull << 30;
    for (uint32_t i = 0; i < 5; i++)
        f.push_back((uint8_t)(m >> (8 * i)));
    // One SNR byte per column, and the loop is inclusive because nc is an index: nc 1 adds two
    // bytes.
    for (uint32_t c = 0; c <= (nc & 7u); c++)
        f.push_back(20);
    // Filler for the report proper, the bytes A0 to AF; it is no computed feedback.
    for (uint32_t i = 0; i < 16; i++)
        f.push_back((uint8_t)(0xA0 + i));
    return f;
}

// Builds a fine timing measurement request on the action header, patching the category and
// sequence field in place. The optional LCI and civic requests must precede the parameters
// element, and a stop request has none of the three.
std::vector<uint8_t> air_ftmr_frame(const uint8_t from[6], const uint8_t to[6], uint32_t trigger, uint32_t asap,
                                    uint32_t ftms, uint32_t bursts_exp, uint16_t seq, uint32_t format,
                                    uint32_t min_delta, bool lci, bool civic)
{
    std::vector<uint8_t> f = action_head(from, to, 32);
    f[f.size() - 2] = 4; /* public action */
    // The sequence number occupies bits 4-15 of bytes 22-23, which the header left zero: 0x123
    // becomes 30 12.
    f[22] = (uint8_t)(seq << 4);
    f[23] = (uint8_t)(seq >> 4);
    f.push_back((uint8_t)(trigger & 1u));
    // A trigger of 0 asks the responder to stop, so the frame ends at this byte. air_az_ftmr_frame
    // relies on this early return to get a frame without the parameters element.
    if ((trigger & 1u) == 0)
        return f;
    if (lci)
        f.insert(f.end(), {38, 4, 1, 0, 8, 0});
    if (civic)
        f.insert(f.end(), {38, 8, 2, 0, 11, 0, 0, 0, 0, 0});
    // bursts_exp is an exponent of two, so 0 means a single burst and there is no period between
    // bursts to ask for.
    const uint16_t period = bursts_exp != 0 ? 9 : 0;
    // The length 9 counts the bytes after it. ASAP is bit 2 and the FTM count bits 3-7 of the same
    // byte, so ASAP with 3 FTMs gives 0x1C; the burst exponent shares its byte with the duration
    // nibble, so an exponent of 2 gives 0xB2.
    f.insert(f.end(),
             {206,
              9,
              1,
              (uint8_t)((bursts_exp & 0xFu) | 11u << 4),
              (uint8_t)min_delta,
              0,
              0,
              (uint8_t)((asap & 1u) << 2 | (ftms & 0x1Fu) << 3),
              (uint8_t)((format & 0x3Fu) << 2),
              (uint8_t)period,
              (uint8_t)(period >> 8)});
    return f;
}

std::vector<uint8_t> air_az_ftmr_frame(const uint8_t from[6], const uint8_t to[6], uint16_t seq, uint32_t format,
                                       uint32_t tb_slots)
{
    // Passing trigger 0 makes the helper stop after the trigger byte, so that byte is the last one
    // and can be set to 1 here. The other zero arguments are not used on that path.
    std::vector<uint8_t> f = air_ftmr_frame(from, to, 0, 0, 0, 0, seq, format);
    f.back() = 1; /* trigger */
    if (tb_slots != 0) {
        // The cap bounds the bitmap to 12 bytes and keeps the nested one-byte lengths small: at 96
        // slots the window element has length 15, the subelement 21 and the outer element 31.
        tb_slots = tb_slots > 96 ? 96u : tb_slots;
        /* The availability-window element (extension 98): the slot count
         * (9 bits) and a bitmap with every offered slot set. */
        std::vector<uint8_t> awe = {255, 0, 98, (uint8_t)tb_slots, (uint8_t)((tb_slots >> 8) & 1u)};
        // Full bytes are 0xFF and the last one holds the remaining slots from bit 0 up. Ten slots
        // give FF 03, so no slot beyond the offered count is marked.
        for (uint32_t i = 0; i < (tb_slots + 7) / 8; i++)
            awe.push_back(i * 8 + 8 <= tb_slots ? 0xFFu : (uint8_t)((1u << (tb_slots - i * 8)) - 1u));
        // Filled in once the bitmap is complete; an element length leaves out the ID and the
        // length byte. Ten slots make seven bytes, so the length is 5.
        awe[1] = (uint8_t)(awe.size() - 2);
        /* The TB subelement (1): AID/RSID and the two parameter bytes
         * (session expiry exponent 0) left to the responder, then the
         * window element. */
        std::vector<uint8_t> tb = {1, (uint8_t)(4u + awe.size()), 0, 0, 0, 0};
        tb.insert(tb.end(), awe.begin(), awe.end());
        // The outer length is the extension byte and seven parameter bytes, 8 in sum, plus the
        // whole subelement with its own two-byte head.
        f.insert(f.end(), {255, (uint8_t)(8u + tb.size()), 101, 0, 0, (uint8_t)(format & 0x3Fu), 0, 0, 0, 0});
        f.insert(f.end(), tb.begin(), tb.end());
        return f;
    }
    /* Ranging Parameters: ID, length, extension 101, seven bytes of
     * parameters (format and bandwidth in bits 0-5 of the third), then the
     * NTB subelement {0, 6, minimum 1 x 100 us, maximum 1 x 10 ms}. */
    f.insert(f.end(), {255, 16, 101, 0, 0, (uint8_t)(format & 0x3Fu), 0, 0, 0, 0, 0, 6, 1, 0, 0, 1, 0, 0});
    return f;
}

namespace {
// TWT frames travel in the S1G action category. The builders and air_twt_line share these codes,
// so what is built here can also be printed.
constexpr uint8_t kTwtCategory = 22;
constexpr uint8_t kTwtSetup = 6, kTwtTeardown = 7, kTwtInfo = 11;

std::vector<uint8_t> twt_head(const uint8_t from[6], const uint8_t to[6], uint8_t action)
{
    std::vector<uint8_t> f = action_head(from, to, action);
    f[f.size() - 2] = kTwtCategory;
    return f;
}

// Reads n bytes, low byte first. n must be at most 8, since a larger shift would pass the width of
// the result; n of 0 gives 0.
uint64_t le_n(const uint8_t *p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++)
        v |= (uint64_t)p[i] << (8 * i);
    return v;
}
}  // namespace

std::vector<uint8_t> air_twt_setup_frame(const uint8_t from[6], const uint8_t to[6], const air_twt_setup &t)
{
    std::vector<uint8_t> f = twt_head(from, to, kTwtSetup);
    f.push_back(t.token);
    if (t.broadcast) {
        /* Negotiation type 3, one set marked the last, the recommendation
         * where an individual set has its flow. */
        const uint32_t rt = (t.request ? 1u : 0u) | (uint32_t)(t.cmd & 7u) << 1 | (t.trigger ? 1u << 4 : 0u) | 1u << 5 |
                            (t.announced ? 0u : 1u << 6) | (uint32_t)(t.recommend & 7u) << 7 |
                            (uint32_t)(t.exponent & 0x1Fu) << 10;
        // The broadcast ID sits in bits 3-7 and the persistence in bits 8-15: ID 2 with
        // persistence 5 gives 0x0510, sent as 10 05.
        const uint32_t info = (uint32_t)(t.broadcast_id & 0x1Fu) << 3 | (uint32_t)t.persist << 8;
        // A broadcast set has room for bits 10-25 of the start time, so it counts in steps of 1024
        // us. A start at 1048576 us becomes 0x0400; the lower and higher bits are lost.
        const uint32_t twt16 = (uint32_t)(t.twt >> 10) & 0xFFFFu;
        f.insert(f.end(),
                 {216,
                  10,
                  3u << 2,
                  (uint8_t)rt,
                  (uint8_t)(rt >> 8),
                  (uint8_t)twt16,
                  (uint8_t)(twt16 >> 8),
                  t.duration,
                  (uint8_t)t.mantissa,
                  (uint8_t)(t.mantissa >> 8),
                  (uint8_t)info,
                  (uint8_t)(info >> 8)});
        return f;
    }
    // Bit 6 means unannounced, hence the inverted test. A request with command 0, implicit,
    // announced, flow 1 and exponent 10 gives 0x28A1, sent as A1 28.
    const uint32_t rt = (t.request ? 1u : 0u) | (uint32_t)(t.cmd & 7u) << 1 | (t.trigger ? 1u << 4 : 0u) |
                        (t.implicit ? 1u << 5 : 0u) | (t.announced ? 0u : 1u << 6) | (uint32_t)(t.flow & 7u) << 7 |
                        (uint32_t)(t.exponent & 0x1Fu) << 10;
    // The length 15 covers the control octet, two request-type bytes, eight of start time, one of
    // duration, two of mantissa and the closing channel byte.
    f.insert(f.end(), {216, 15, 0x00, (uint8_t)rt, (uint8_t)(rt >> 8)});
    for (int i = 0; i < 8; i++)
        f.push_back((uint8_t)(t.twt >> (8 * i)));
    f.insert(f.end(), {t.duration, (uint8_t)t.mantissa, (uint8_t)(t.mantissa >> 8), 0});
    return f;
}

// Bit 7 asks for teardown of all flows; the flow number is still written beneath it.
std::vector<uint8_t> air_twt_teardown_frame(const uint8_t from[6], const uint8_t to[6], uint32_t flow, bool all)
{
    std::vector<uint8_t> f = twt_head(from, to, kTwtTeardown);
    f.push_back((uint8_t)((flow & 7u) | (all ? 0x80u : 0u)));
    return f;
}

std::vector<uint8_t> air_twt_info_frame(const uint8_t from[6], const uint8_t to[6], uint32_t flow, uint32_t size,
                                        uint64_t next, bool all)
{
    std::vector<uint8_t> f = twt_head(from, to, kTwtInfo);
    // Masked before use because it indexes the table below. The code selects the width of the next
    // TWT: 0 sends none, 1 sends four bytes, 2 six and 3 eight, and the narrower widths drop the
    // high bytes of next.
    size &= 3u;
    f.push_back((uint8_t)((flow & 7u) | size << 5 | (all ? 0x80u : 0u)));
    static const size_t octets[4] = {0, 4, 6, 8};
    for (size_t i = 0; i < octets[size]; i++)
        f.push_back((uint8_t)(next >> (8 * i)));
    return f;
}

// Formats the TWT frames built above. It returns "" for a frame that is not one of them, and a
// line ending in "(cut short)" for one whose announced contents do not fit.
std::string air_twt_line(const std::vector<uint8_t> &fr)
{
    constexpr size_t hdr = 24;
    // The body is taken to start at byte 24, so a frame with the Protected bit (encrypted body) or
    // the Order bit (an extra header field) is turned down. The length test makes category, action
    // and the following byte readable for the branches below.
    if (fr.size() < hdr + 3 || (fr[0] & 0xFCu) != 0xD0u || (fr[1] & 0xC0u) != 0 || fr[hdr] != kTwtCategory)
        return "";
    const uint8_t *b = fr.data() + hdr;
    const size_t n = fr.size() - hdr;
    const std::string who = " from " + air_mac_str(&fr[10]) + " to " + air_mac_str(&fr[4]);
    char s[200];
    if (b[1] == kTwtTeardown) {
        snprintf(s, sizeof s, " flow %u%s", b[2] & 7u, (b[2] & 0x80u) ? " all" : "");
        return "air twt teardown" + who + s;
    }
    if (b[1] == kTwtInfo) {
        const uint32_t size = (b[2] >> 5) & 3u;
        static const size_t octets[4] = {0, 4, 6, 8};
        // The width code decides how many more bytes must exist, so this check has to precede the
        // read of the next TWT.
        if (n < 3 + octets[size])
            return "air twt information" + who + " (cut short)";
        snprintf(s, sizeof s, " flow %u%s", b[2] & 7u, (b[2] & 0x80u) ? " all" : "");
        std::string line = "air twt information" + who + s;
        if (size == 0)
            return line + " no next twt";
        snprintf(s, sizeof s, " next twt %llu us", (unsigned long long)le_n(b + 3, octets[size]));
        return line + s;
    }
    if (b[1] != kTwtSetup)
        return "";
    static const char *const bcmds[8] = {
        "request", "suggest", "demand", "grouping", "accept", "alternate", "dictate", "reject"};
    // Bit 3 of the control octet is set for the broadcast negotiation types; the builder's 3 << 2
    // passes this test. The size test comes first so that the control octet is inside the frame.
    if (n >= 3 + 2 + 1 && b[3] == 216 && ((b[5] >> 2) & 2u) != 0) {
        /* Broadcast sets of 9 octets after the Control octet. */
        if (b[4] < 10 || n < 5u + b[4] || (b[4] - 1u) % 9u != 0)
            return "air twt setup" + who + " (cut short)";
        snprintf(s, sizeof s, " token %u broadcast", b[2]);
        std::string line = "air twt setup" + who + s;
        // The sets start after the control octet and end at 5 + length. A length of 19 holds two
        // sets, at offsets 6 and 15, and the second ends exactly at 24.
        for (size_t at = 6; at + 9 <= 5u + b[4]; at += 9) {
            const uint8_t *p = b + at;
            const uint32_t rt = p[0] | p[1] << 8, info = p[7] | p[8] << 8;
            // The interval is the mantissa shifted by the exponent and the duration counts 256 us
            // units: mantissa 512 with exponent 10 prints 524288 us, and a duration byte of 4
            // prints 1024 us. Widening before the shift matters, since a 16-bit mantissa shifted
            // by up to 31 does not fit 32 bits.
            snprintf(s,
                     sizeof s,
                     " [id %u %s interval %llu us duration %u us persistence %u%s]",
                     (info >> 3) & 0x1Fu,
                     bcmds[(rt >> 1) & 7u],
                     (unsigned long long)((uint64_t)(p[5] | p[6] << 8) << ((rt >> 10) & 0x1Fu)),
                     p[4] * 256u,
                     info >> 8,
                     (rt & 1u) ? " request" : "");
            line += s;
        }
        return line;
    }
    // An individual agreement needs the full 15 bytes of contents, and the element's own length
    // must also lie within the frame; the fixed offsets below depend on both.
    if (n < 3 + 2 + 15 || b[3] != 216 || b[4] < 15 || n < 5u + b[4])
        return "air twt setup" + who + " (cut short)";
    // Offsets count from the control octet: request type at 1, start time at 3, duration at 11 and
    // mantissa at 12, the same layout that air_twt_setup_frame writes.
    const uint8_t *e = b + 5;
    const uint32_t rt = e[1] | e[2] << 8;
    static const char *const cmds[8] = {
        "request", "suggest", "demand", "grouping", "accept", "alternate", "dictate", "reject"};
    const uint32_t exp = (rt >> 10) & 0x1Fu;
    const uint64_t mant = e[12] | e[13] << 8;
    snprintf(s,
             sizeof s,
             " token %u %s flow %u interval %llu us duration %u us twt %llu us%s%s%s",
             b[2],
             cmds[(rt >> 1) & 7u],
             (rt >> 7) & 7u,
             (unsigned long long)(mant << exp),
             e[11] * 256u,
             (unsigned long long)le_n(e + 3, 8),
             (rt & 1u) ? " request" : "",
             (rt & 0x10u) ? " trigger" : "",
             (rt & 0x20u) ? " implicit" : "");
    return "air twt setup" + who + s;
}

// Unlike air_null_frame it lets the caller choose the sequence number and the retry bit, so a test
// can send the same frame again as a retransmission. The TID takes the low four bits of the QoS
// field.
std::vector<uint8_t> air_qos_null_frame(const uint8_t from[6], const uint8_t to[6], bool pm, uint8_t tid, uint16_t seq,
                                        bool retry)
{
    std::vector<uint8_t> f = {0xC8, (uint8_t)(0x01 | (pm ? 0x10 : 0) | (retry ? 0x08 : 0)), 0, 0};
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), from, from + 6);
    f.insert(f.end(), to, to + 6);
    f.push_back((uint8_t)(seq << 4));
    f.push_back((uint8_t)(seq >> 4));
    f.insert(f.end(), {(uint8_t)(tid & 0x0F), 0x00});
    return f;
}

// Builds a QoS data frame that air_data_index can recognise: a 26-byte header, 8 bytes of
// LLC/SNAP, then the index at byte 34. These parts come to 38 bytes, so a smaller len still gives
// 38.
std::vector<uint8_t> air_data_frame(const uint8_t from[6], const uint8_t to[6], uint32_t index, uint32_t len)
{
    std::vector<uint8_t> f = {0x88, 0x01, 0, 0};
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), from, from + 6);
    f.insert(f.end(), to, to + 6);
    // The sequence field keeps 12 bits, so index 4097 goes out with sequence 1. The payload
    // carries the full index to tell such frames apart.
    const uint16_t seq = (uint16_t)(index & 0xFFFu);
    f.insert(f.end(), {(uint8_t)(seq << 4), (uint8_t)(seq >> 4), 0x00, 0x00});
    f.insert(f.end(), {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00});
    for (uint32_t i = 0; i < 4; i++)
        f.push_back((uint8_t)(index >> (8 * i)));
    // Pads with the low byte of each position, which makes the payload predictable.
    while (f.size() < len)
        f.push_back((uint8_t)f.size());
    return f;
}

// Recognises a frame by its first byte and the two SNAP bytes at 26, then reads the index that
// air_data_frame wrote. The length test covers byte 37, the last one read. index is written only
// on success and must not be null.
bool air_data_index(const uint8_t *frame, uint32_t len, uint32_t *index)
{
    if (frame == nullptr || len < 38 || frame[0] != 0x88 || frame[26] != 0xAA || frame[27] != 0xAA)
        return false;
    *index = frame[34] | frame[35] << 8 | frame[36] << 16 | (uint32_t)frame[37] << 24;
    return true;
}

// With To DS and From DS both set the header has a fourth address, placed after the sequence
// field. It holds the original sender sa, while from is the station that relays.
std::vector<uint8_t> air_wds_frame(const uint8_t from[6], const uint8_t to[6], const uint8_t sa[6])
{
    std::vector<uint8_t> f = {0x08, 0x03, 0, 0};
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), from, from + 6);
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), {0x10, 0x00});
    f.insert(f.end(), sa, sa + 6);
    f.insert(f.end(), {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00});
    return f;
}

// no_ssid leaves the SSID element out altogether, whereas an empty ssid still writes the element
// with length 0. The SSID length is one byte and is not capped here. The caller's extra elements
// come last, as given.
std::vector<uint8_t> air_probe_req_frame(const uint8_t from[6], const uint8_t to[6], const std::string &ssid,
                                         uint16_t seq, const std::vector<uint8_t> &extra, bool no_ssid)
{
    std::vector<uint8_t> f = {0x40, 0x00, 0, 0};
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), from, from + 6);
    f.insert(f.end(), to, to + 6);
    f.insert(f.end(), {(uint8_t)(seq << 4), (uint8_t)(seq >> 4)});
    if (!no_ssid) {
        f.insert(f.end(), {0x00, (uint8_t)ssid.size()});
        f.insert(f.end(), ssid.begin(), ssid.end());
    }
    // Supported rates in units of 500 kb/s, with the top bit marking a basic rate: 0x8C is 6 Mb/s
    // and basic, 0x12 is 9 Mb/s, up to 0x6C for 54 Mb/s.
    f.insert(f.end(), {0x01, 0x08, 0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C});
    f.insert(f.end(), extra.begin(), extra.end());
    return f;
}

namespace {

// Writes the 24-byte pcap header, little-endian, version 2.4. This magic promises microsecond
// timestamps and link type 127 promises a radiotap header on each record, so the record writers
// must keep to both.
void pcap_header(std::vector<uint8_t> &b)
{
    put32(b, 0xA1B2C3D4u);
    put16(b, 2);
    put16(b, 4);
    put32(b, 0);
    put32(b, 0);
    put32(b, 65535);
    put32(b, 127);
}

void pcap_record(std::vector<uint8_t> &b, const air_tx_report &f)
{
    /* The frame behind its radiotap header, as the live link sends it. */
    const std::vector<uint8_t> rec = air_dgram_tx(f);
    // The 64-bit TSF in microseconds is split into seconds and the rest: 2500000 becomes 2 and
    // 500000. The length is then written twice, as captured and as original size, because nothing
    // is cut.
    put32(b, (uint32_t)(f.tsf / 1000000u));
    put32(b, (uint32_t)(f.tsf % 1000000u));
    put32(b, (uint32_t)rec.size());
    put32(b, (uint32_t)rec.size());
    b.insert(b.end(), rec.begin(), rec.end());
}

}  // namespace

std::vector<uint8_t> air_pcap_bytes(const std::vector<air_tx_report> &frames)
{
    std::vector<uint8_t> b;
    pcap_header(b);
    for (const air_tx_report &f : frames)
        pcap_record(b, f);
    return b;
}

// With first the file is replaced and gets its header; later calls add a bare record. A file
// therefore needs first on its opening call and not again, or it has no header or loses its
// earlier records.
bool air_pcap_append(const std::string &path, const air_tx_report &frame, bool first)
{
    std::vector<uint8_t> b;
    if (first)
        pcap_header(b);
    pcap_record(b, frame);
    std::ofstream out(path, std::ios::binary | (first ? std::ios::trunc : std::ios::app));
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    return out.good();
}

bool air_pcap_write(const std::string &path, const std::vector<air_tx_report> &frames)
{
    const std::vector<uint8_t> b = air_pcap_bytes(frames);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    return out.good();
}

std::vector<uint8_t> tim_element(uint32_t aid)
{
    /* The bitmap starts at the even octet at or below the AID's. */
    const uint32_t octet = aid / 8, first = octet & ~1u;
    // The third byte is the DTIM count 0, the fourth the period 1. AID 18 gives 05 04 00 01 02 04,
    // and AID 9, whose octet is odd, gives 05 05 00 01 00 00 02. As first is even, it serves
    // directly as the bitmap offset and leaves the group bit clear.
    std::vector<uint8_t> e = {5, (uint8_t)(3 + octet - first + 1), 0, 1, (uint8_t)first};
    for (uint32_t o = first; o <= octet; o++)
        e.push_back(o == octet ? (uint8_t)(1u << (aid % 8)) : 0u);
    return e;
}

// The colour is masked to six bits and bit 7 disables it: colour 5 gives 0x05, or 0x85 when
// disabled.
std::vector<uint8_t> he_op_element(uint32_t colour, bool disabled)
{
    /* Extension 36: parameters (3 bytes), colour information, basic HE-MCS
     * and NSS set (one stream of MCS 0-11). */
    return {255, 7, 36, 0, 0, 0, (uint8_t)((colour & 0x3Fu) | (disabled ? 0x80u : 0u)), 0xFC, 0xFF};
}

// Packs a station as the op byte, fixed fields, then the SSID, key material and elements. The
// order is part of the protocol, because the flags and the SSID length say where the later parts
// begin.
std::vector<uint8_t> air_place(const air_station &s)
{
    std::vector<uint8_t> b = {hostlink::AIR_PLACE};
    b.insert(b.end(), s.addr, s.addr + 6);
    put16(b, s.mhz);
    for (int8_t r : s.rssi)
        b.push_back((uint8_t)r);
    // The key block is sent for a key of exactly 16 bytes; with another size the key, its ID and
    // its packet number are left out together and flag bit 3 stays clear.
    const bool bip = s.bigtk.size() == 16;
    // Bit 1 means non-HT, so it is the inverse of s.ht.
    b.push_back((uint8_t)((s.ap ? 1u : 0u) | (s.ht ? 0u : 2u) | (s.intolerant ? 4u : 0u) | (bip ? 8u : 0u)));
    put16(b, s.bcn_intval);
    // An SSID has at most 32 bytes; the excess is cut so that the length byte matches what
    // follows.
    const size_t n = s.ssid.size() < 32 ? s.ssid.size() : 32;
    b.push_back((uint8_t)n);
    b.insert(b.end(), s.ssid.begin(), s.ssid.begin() + (long)n);
    if (bip) {
        b.insert(b.end(), s.bigtk.begin(), s.bigtk.end());
        put16(b, s.bip_keyid);
        for (int i = 0; i < 6; i++)
            b.push_back((uint8_t)(s.bip_ipn >> (8 * i)));
    }
    // The elements have no length of their own and run to the end of the message, so nothing can
    // be added after them.
    b.insert(b.end(), s.elements.begin(), s.elements.end());
    return b;
}

std::vector<uint8_t> air_bfee(const uint8_t addr[6], uint8_t role, uint8_t nss, uint8_t sts)
{
    std::vector<uint8_t> b = {hostlink::AIR_BFEE};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(role);
    b.push_back(nss);
    b.push_back(sts);
    return b;
}

std::string air_bfee_line(const uint8_t addr[6], uint8_t role, uint8_t nss, uint8_t sts)
{
    static const char *const k_role[] = {"no beamformee", "HE SU beamformee", "HE MU beamformee"};
    // The range test keeps an unknown role from indexing past the table; it prints "?" instead.
    return "air beamformee " + air_mac_str(addr) + " " + (role < 3 ? k_role[role] : "?") + ", " + std::to_string(nss) +
           " streams, beamformee STS " + std::to_string(sts);
}

std::vector<uint8_t> air_mcs_max(const uint8_t addr[6], uint8_t mcs)
{
    std::vector<uint8_t> b = {hostlink::AIR_MCS_MAX};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(mcs);
    return b;
}

std::string air_mcs_max_line(const uint8_t addr[6], uint8_t mcs)
{
    return "air station " + air_mac_str(addr) + " decodes MCS 0 to " + std::to_string(mcs) +
           ": frames to it at a higher MCS go unacknowledged";
}

// The base message has 12 bytes, and the optional tail is left off where it is zero. The three
// tail arguments use 0 for "not set", and air_range_line subtracts one from the latter two when
// printing.
std::vector<uint8_t> air_range(const uint8_t addr[6], uint8_t ftm, uint32_t dist_cm, uint8_t answer_status,
                               uint8_t answer_bursts, uint8_t stale_follow)
{
    std::vector<uint8_t> b = {hostlink::AIR_RANGE};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(ftm);
    put32(b, dist_cm);
    // The tail is positional, so a stale_follow alone still needs the two answer bytes before it,
    // sent as zeros. The message is then 15 bytes long, or 14 without stale_follow.
    if (answer_status != 0 || answer_bursts != 0 || stale_follow != 0) {
        b.push_back(answer_status);
        b.push_back(answer_bursts);
    }
    if (stale_follow != 0)
        b.push_back(stale_follow);
    return b;
}

std::string air_range_line(const uint8_t addr[6], uint8_t ftm, uint32_t dist_cm, uint8_t answer_status,
                           uint8_t answer_bursts, uint8_t stale_follow)
{
    std::string s = "air range " + air_mac_str(addr) +
                    (ftm == 1   ? " FTM responder"
                     : ftm == 2 ? " FTM initiator"
                                : " no FTM role") +
                    " at " + std::to_string(dist_cm) + " cm";
    if (answer_status != 0)
        s += ", answering with status indication " + std::to_string(answer_status);
    // The stored value is one more than the exponent, so that 0 can mean unset: 3 prints as 2^2
    // bursts.
    if (answer_bursts != 0)
        s += ", answering 2^" + std::to_string(answer_bursts - 1u) + " bursts";
    if (stale_follow != 0)
        s += ", its FTM of dialog token " + std::to_string(stale_follow - 1u) + " following up the FTM two before";
    return s;
}

std::vector<uint8_t> air_ranging(const uint8_t addr[6], uint8_t role, uint32_t distance_cm)
{
    std::vector<uint8_t> b = {hostlink::AIR_RANGING};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(role);
    // Two 16-bit halves, low first, give the same four bytes as put32.
    put16(b, distance_cm & 0xFFFFu);
    put16(b, distance_cm >> 16);
    return b;
}

std::string air_ranging_line(const uint8_t addr[6], uint8_t role, uint32_t distance_cm)
{
    if (role != 1)
        return "air ranging " + air_mac_str(addr) + " no ranging";
    char m[32];
    // Integer arithmetic with a padded remainder: 405 cm prints as 4.05 m.
    snprintf(m, sizeof(m), "%u.%02u m", distance_cm / 100, distance_cm % 100);
    return "air ranging " + air_mac_str(addr) + " 11az responder at " + m;
}

std::vector<uint8_t> air_uplink(const uint8_t addr[6], int8_t headroom, bool bsr, uint16_t aid)
{
    std::vector<uint8_t> b = {hostlink::AIR_UPLINK};
    b.insert(b.end(), addr, addr + 6);
    b.push_back((uint8_t)headroom);
    b.push_back(bsr ? 1 : 0);
    put16(b, aid);
    return b;
}

// A negative headroom stands for none known and an AID of 0 is left out of the line; air_uplink
// still sends both values as they are.
std::string air_uplink_line(const uint8_t addr[6], int8_t headroom, bool bsr, uint16_t aid)
{
    return "air uplink " + air_mac_str(addr) + (aid != 0 ? " AID " + std::to_string(aid) : std::string()) +
           (headroom < 0 ? std::string(" no power headroom") : " power headroom " + std::to_string(headroom) + " dB") +
           (bsr ? ", BSR on" : ", BSR off");
}

std::vector<uint8_t> air_ul_queue(const uint8_t addr[6], uint8_t tid, uint32_t bytes)
{
    std::vector<uint8_t> b = {hostlink::AIR_UL_QUEUE};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(tid);
    put16(b, bytes & 0xFFFFu);
    put16(b, bytes >> 16);
    return b;
}

std::string air_ul_queue_line(const uint8_t addr[6], uint8_t tid, uint32_t bytes)
{
    return "air ul-queue " + air_mac_str(addr) + " TID " + std::to_string(tid) + ": " + std::to_string(bytes) +
           " bytes";
}

std::vector<uint8_t> air_send_from(const uint8_t addr[6], const std::vector<uint8_t> &frame)
{
    std::vector<uint8_t> b = {hostlink::AIR_SEND_FROM};
    b.insert(b.end(), addr, addr + 6);
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

// Lays out the op byte, the frequency, four RSSI bytes, the packed PHY description and the frame,
// which runs to the end. air_send_at reuses this layout without its op byte.
std::vector<uint8_t> air_send_phy(uint32_t mhz, const int8_t rssi[4], const hostlink::air_rx_phy &phy,
                                  const std::vector<uint8_t> &frame)
{
    std::vector<uint8_t> b = {hostlink::AIR_SEND_PHY};
    put16(b, mhz);
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)rssi[i]);
    uint8_t w[hostlink::AIR_RX_PHY_BYTES];
    hostlink::air_rx_phy_pack(phy, w);
    b.insert(b.end(), w, w + sizeof w);
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

// Returns false when the file cannot be read or is not a radiotap pcap file. Bad records are
// counted in *skipped and do not fail the call. Captures are appended to out and the count is
// added to, so the caller clears both beforehand.
bool air_pcap_read(const std::string &path, std::vector<air_rx_capture> &out, std::string *why, uint32_t *skipped)
{
    auto skip = [&] {
        if (skipped != nullptr)
            (*skipped)++;
    };
    auto fail = [&](const std::string &w) {
        if (why != nullptr)
            *why = w;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read " + path);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 24)
        return fail(path + " is too short for a pcap header");
    // The magic is read as little-endian whatever the host, so a file written in the other byte
    // order shows it reversed. Each order has a second magic for nanosecond timestamps.
    const uint32_t magic = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    bool swap;
    if (magic == 0xA1B2C3D4u || magic == 0xA1B23C4Du)
        swap = false;
    else if (magic == 0xD4C3B2A1u || magic == 0x4D3CB2A1u)
        swap = true;
    else
        return fail(path + " is not a pcap file");
    const bool nanos = magic == 0xA1B23C4Du || magic == 0x4D3CB2A1u;
    // Reads a header word in the file's byte order. It does not check bounds, so the 24 bytes of
    // the file header or 16 of a record header must be known to exist.
    auto u32 = [&](size_t at) {
        const uint32_t v =
            (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
        return swap ? __builtin_bswap32(v) : v;
    };
    if (u32(20) != 127)
        return fail(path + ": link type " + std::to_string(u32(20)) + ", not radiotap (127)");
    for (size_t at = 24; at < b.size();) {
        /* A record cut short can only be the last one. */
        const uint32_t caplen = b.size() - at >= 16 ? u32(at + 8) : 0u;
        // The remaining size is tested against 16 first, so that the subtraction after it cannot
        // wrap below zero. A broken length leaves no way to find the next record, hence the break.
        if (b.size() - at < 16 || caplen > b.size() - at - 16) {
            skip();
            break;
        }
        at += 16;
        air_rx_capture c;
        size_t rt = 0;
        // On success rt is the length of the radiotap header, where the 802.11 frame begins. An
        // unreadable header loses that record alone, because its length is known and the walk can
        // go on behind it.
        if (!hostlink::air_radiotap_parse(b.data() + at, caplen, &c.phy, &c.mhz, &rt)) {
            skip();
            at += caplen;
            continue;
        }
        c.has_signals = hostlink::air_radiotap_signals(b.data() + at, caplen, &c.signals);
        size_t end = at + caplen;
        // Drops the checksum that the header says is present, provided the frame has four bytes to
        // give. A record of 60 bytes with a 20-byte radiotap header leaves a frame of 36.
        if (c.phy.fcs && end - (at + rt) >= 4)
            end -= 4;
        c.frame.assign(b.begin() + (std::ptrdiff_t)(at + rt), b.begin() + (std::ptrdiff_t)end);
        // at already points behind the record header, so the time fields are read backwards from
        // it: seconds at -16, the fraction at -12. A nanosecond fraction is divided by 1000.
        const uint64_t frac = u32(at - 12);
        c.ts_us = (uint64_t)u32(at - 16) * 1000000u + (nanos ? frac / 1000u : frac);
        out.push_back(std::move(c));
        at += caplen;
    }
    return true;
}

// Gives one start time in microseconds per capture, relative to the first and in the order of
// caps. An empty list gives an empty result, since front() is called inside the loops alone.
std::vector<uint64_t> air_play_times(const std::vector<air_rx_capture> &caps)
{
    std::vector<uint64_t> t;
    bool stamped = false;
    // The stamps count as usable once one of them differs from the first; a capture whose stamps
    // are all equal is laid out back to back instead.
    for (const air_rx_capture &c : caps)
        stamped = stamped || c.ts_us != caps.front().ts_us;
    uint64_t next = 0;
    for (const air_rx_capture &c : caps) {
        if (stamped) {
            // A record stamped earlier than the first plays at 0, as the unsigned difference would
            // otherwise wrap to a huge time.
            t.push_back(c.ts_us >= caps.front().ts_us ? c.ts_us - caps.front().ts_us : 0u);
            continue;
        }
        t.push_back(next);
        const uint32_t mhz = c.mhz != 0 ? c.mhz : 5180;
        const hostlink::air_phy phy = hostlink::air_phy_of_rx(c.phy);
        // The next frame starts after this one's airtime and a short interframe space, 10 us below
        // 3 GHz and 16 us above. A frame of 100 us on 5180 MHz puts the next at 116. Captures
        // without a frequency are timed as on 5180 MHz.
        next += hostlink::air_airtime_us(c.frame.size(), mhz, &phy) + (mhz < 3000 ? 10u : 16u);
    }
    return t;
}

std::vector<uint8_t> air_send_at(uint8_t flags, uint64_t t, uint32_t mhz, const int8_t rssi[4],
                                 const hostlink::air_rx_phy &phy, const std::vector<uint8_t> &frame)
{
    std::vector<uint8_t> body = air_send_phy(mhz, rssi, phy, frame);
    std::vector<uint8_t> b = {hostlink::AIR_SEND_AT, flags};
    put32(b, (uint32_t)t);
    put32(b, (uint32_t)(t >> 32));
    // Skips the op byte of the inner message, since this message has its own; the rest follows the
    // flags and the 64-bit time.
    b.insert(b.end(), body.begin() + 1, body.end());
    return b;
}

std::vector<uint8_t> air_capture_on(bool on) { return {hostlink::AIR_CAPTURE_ON, static_cast<uint8_t>(on ? 1 : 0)}; }

bool air_capture_decode(const std::vector<uint8_t> &p, air_capture_record &out)
{
    // The size is tested before the first byte is read, so an empty message is refused. out is
    // untouched on refusal.
    if (p.size() < hostlink::AIR_CAPTURE_HEAD_BYTES || p[0] != hostlink::AIR_CAPTURE)
        return false;
    out.origin = p[1];
    out.tsf = (uint64_t)get32(&p[2]) | (uint64_t)get32(&p[6]) << 32;
    out.mhz = (uint32_t)p[10] | (uint32_t)p[11] << 8;
    out.bytes.assign(p.begin() + (std::ptrdiff_t)hostlink::AIR_CAPTURE_HEAD_BYTES, p.end());
    return true;
}

// The bytes are stored as they come, so they must already begin with a radiotap header to match
// the link type in the file header. As with air_pcap_append, first belongs to the opening call.
bool air_pcap_append_bytes(const std::string &path, uint64_t ts_us, const std::vector<uint8_t> &bytes, bool first)
{
    std::vector<uint8_t> b;
    if (first)
        pcap_header(b);
    put32(b, (uint32_t)(ts_us / 1000000u));
    put32(b, (uint32_t)(ts_us % 1000000u));
    put32(b, (uint32_t)bytes.size());
    put32(b, (uint32_t)bytes.size());
    b.insert(b.end(), bytes.begin(), bytes.end());
    std::ofstream out(path, std::ios::binary | (first ? std::ios::trunc : std::ios::app));
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    return out.good();
}

std::vector<uint8_t> air_hold(bool on) { return {hostlink::AIR_HOLD, static_cast<uint8_t>(on ? 1 : 0)}; }

std::vector<uint8_t> air_sched_hold(bool on) { return {hostlink::AIR_SCHED_HOLD, static_cast<uint8_t>(on ? 1 : 0)}; }

std::vector<uint8_t> air_release(uint32_t n)
{
    std::vector<uint8_t> b = {hostlink::AIR_RELEASE};
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(n >> (8 * i)));
    return b;
}

std::vector<uint8_t> air_sched_release(uint32_t n)
{
    std::vector<uint8_t> b = air_release(n);
    // Both releases share one layout, so the op byte alone is replaced.
    b[0] = hostlink::AIR_SCHED_RELEASE;
    return b;
}

std::vector<uint8_t> air_choose(uint32_t status, uint32_t ppdu_id, int32_t ack_rssi)
{
    std::vector<uint8_t> b = {hostlink::AIR_CHOOSE};
    // The signed RSSI travels as two's complement in a full word: -60 is sent as C4 FF FF FF, and
    // air_tx_decode casts such a word back.
    for (uint32_t w : {status, ppdu_id, static_cast<uint32_t>(ack_rssi)})
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

std::vector<uint8_t> air_silence(const uint8_t addr[6], bool on)
{
    std::vector<uint8_t> b = {hostlink::AIR_SILENCE};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(static_cast<uint8_t>(on ? 1 : 0));
    return b;
}

std::vector<uint8_t> air_csa(const uint8_t addr[6], uint32_t mhz, uint32_t count, uint32_t mode, bool ecsa)
{
    std::vector<uint8_t> b = {hostlink::AIR_CSA};
    b.insert(b.end(), addr, addr + 6);
    put16(b, mhz);
    // The count and the mode are cut to their low byte, so values above 255 do not survive.
    b.push_back(static_cast<uint8_t>(count));
    b.push_back(static_cast<uint8_t>(mode));
    b.push_back(static_cast<uint8_t>(ecsa ? 1 : 0));
    return b;
}

std::vector<uint8_t> air_color(const uint8_t addr[6], uint32_t colour, uint32_t count)
{
    std::vector<uint8_t> b = {hostlink::AIR_COLOR};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(static_cast<uint8_t>(colour));
    b.push_back(static_cast<uint8_t>(count));
    return b;
}

std::vector<uint8_t> air_tuned_only(const uint8_t addr[6], bool on)
{
    std::vector<uint8_t> b = {hostlink::AIR_TUNED_ONLY};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(static_cast<uint8_t>(on ? 1 : 0));
    return b;
}

std::vector<uint8_t> air_noise(uint8_t seg, uint8_t busy, uint8_t own) { return {hostlink::AIR_NOISE, seg, busy, own}; }

std::vector<uint8_t> air_phy_errors(uint8_t sel, uint32_t per_ms)
{
    return {hostlink::AIR_PHY_ERRORS,
            sel,
            (uint8_t)per_ms,
            (uint8_t)(per_ms >> 8),
            (uint8_t)(per_ms >> 16),
            (uint8_t)(per_ms >> 24)};
}

std::vector<uint8_t> air_phydbg_trigger(uint32_t seed)
{
    return {hostlink::AIR_PHYDBG_TRIGGER,
            (uint8_t)seed,
            (uint8_t)(seed >> 8),
            (uint8_t)(seed >> 16),
            (uint8_t)(seed >> 24)};
}

bool air_phydbg_triggered_decode(const std::vector<uint8_t> &p, bool *taken)
{
    // The exact size and a flag of 0 or 1 are both required; anything else is refused as no answer
    // to this request. A null taken just skips the result.
    if (p.size() != 1 + hostlink::AIR_PHYDBG_TRIGGERED_BYTES || p[0] != hostlink::AIR_PHYDBG_TRIGGERED || p[1] > 1)
        return false;
    if (taken != nullptr)
        *taken = p[1] != 0;
    return true;
}

std::vector<uint8_t> air_temperature(int16_t deci_c, bool valid)
{
    // The value goes out as two's complement, low byte first: -55 gives C9 FF. Converting to
    // unsigned before the shift keeps the high byte free of sign extension.
    return {hostlink::AIR_TEMPERATURE, (uint8_t)(valid ? 1 : 0), (uint8_t)deci_c, (uint8_t)((uint16_t)deci_c >> 8)};
}

bool air_temperature_set_decode(const std::vector<uint8_t> &p, bool *took)
{
    if (p.size() != 1 + hostlink::AIR_TEMPERATURE_SET_BYTES || p[0] != hostlink::AIR_TEMPERATURE_SET || p[1] > 1)
        return false;
    if (took != nullptr)
        *took = p[1] != 0;
    return true;
}

std::vector<uint8_t> air_held_ask() { return {hostlink::AIR_HELD_ASK}; }

bool air_held_decode(const std::vector<uint8_t> &p, uint32_t *held)
{
    if (p.size() != 1 + hostlink::AIR_HELD_BYTES || p[0] != hostlink::AIR_HELD)
        return false;
    if (held != nullptr)
        *held = (uint32_t)p[1] | (uint32_t)p[2] << 8 | (uint32_t)p[3] << 16 | (uint32_t)p[4] << 24;
    return true;
}

std::vector<uint8_t> air_xtal_lock(bool locks) { return {hostlink::AIR_XTAL_LOCK, (uint8_t)(locks ? 1 : 0)}; }

std::vector<uint8_t> air_cw(uint16_t mhz, int8_t dbm)
{
    return {hostlink::AIR_CW, (uint8_t)mhz, (uint8_t)(mhz >> 8), (uint8_t)dbm};
}

std::vector<uint8_t> air_radar(uint16_t mhz, int8_t offset, uint8_t chirp, uint8_t segment)
{
    return {hostlink::AIR_RADAR, (uint8_t)mhz, (uint8_t)(mhz >> 8), (uint8_t)offset, chirp, segment};
}

std::vector<uint8_t> air_pulses(uint16_t mhz, uint16_t dur, uint32_t pri, uint16_t count, uint8_t rssi, int16_t sidx,
                                uint8_t chirp)
{
    std::vector<uint8_t> b = {hostlink::AIR_PULSES};
    put16(b, mhz);
    put16(b, dur);
    put32(b, pri);
    put16(b, count);
    b.push_back(rssi);
    put16(b, (uint16_t)sidx);
    b.push_back(chirp);
    return b;
}

std::vector<uint8_t> air_pilot_evm(uint8_t streams, uint8_t pilots, uint16_t symbols, const std::vector<uint8_t> &db)
{
    std::vector<uint8_t> b = {hostlink::AIR_PILOT_EVM, streams, pilots};
    put16(b, symbols);
    // At most 256 values are sent; later ones are dropped without notice.
    b.insert(b.end(), db.begin(), db.begin() + (long)(db.size() < 256 ? db.size() : 256));
    return b;
}

// Decodes the fixed head of 33 bytes, then the optional parts that the rate word announces, and
// takes what remains as the frame. out is filled along the way, so after a refusal its contents
// are not to be used.
bool air_tx_decode(const std::vector<uint8_t> &p, air_tx_report &out)
{
    /* op, MAC, MHz (2), TID, status, PPDU id, ACK RSSI, two rate words, TSF (8). */
    constexpr size_t head = 1 + 1 + 2 + 1 + 4 * 5 + 8;
    if (p.size() < head || p[0] != hostlink::AIR_TX)
        return false;
    out.mac = p[1];
    out.mhz = (uint32_t)p[2] | (uint32_t)p[3] << 8;
    out.tid = p[4];
    out.status = get32(&p[5]);
    out.ppdu_id = get32(&p[9]);
    out.ack_rssi = (int32_t)get32(&p[13]);
    out.rate_lo = get32(&p[17]);
    out.rate_hi = get32(&p[21]);
    out.tsf = (uint64_t)get32(&p[25]) | (uint64_t)get32(&p[29]) << 32;
    size_t at = head;
    const uint32_t mu_bits = hostlink::AIR_PHY_SCHED | hostlink::AIR_PHY_MU;
    // Both bits must be set: the MU bit without the scheduler bit does not announce the extra
    // bytes, and they stay part of the frame.
    out.has_mu = (out.rate_hi & mu_bits) == mu_bits;
    if (out.has_mu) {
        if (p.size() < head + hostlink::AIR_PHY_MU_BYTES)
            return false;
        memcpy(out.mu, &p[head], hostlink::AIR_PHY_MU_BYTES);
        at += hostlink::AIR_PHY_MU_BYTES;
    }
    const uint32_t chain_bits = hostlink::AIR_PHY_SCHED | hostlink::AIR_PHY_CHAINS;
    // Cleared first because out may be reused; 0 then means that no chain byte was sent. The chain
    // byte follows the MU block when both are present, which is why at is advanced above.
    out.tx_chains = 0;
    if ((out.rate_hi & chain_bits) == chain_bits) {
        if (p.size() < at + 1)
            return false;
        out.tx_chains = p[at++];
    }
    out.frame.assign(p.begin() + (std::ptrdiff_t)at, p.end());
    return true;
}

bool air_beacon_decode(const std::vector<uint8_t> &f, air_beacon &out)
{
    /* Header (24), Timestamp (8), interval (2), capabilities (2); after an
     * HT Control field (4) when the Order bit is set. */
    if (f.size() < 2 || f[0] != 0x80)
        return false;
    // The Order bit moves the body from byte 24 to 28, and the offsets below count from here.
    const size_t body = 24u + ((f[1] & 0x80u) != 0 ? 4u : 0u);
    if (f.size() < body + 12)
        return false;
    // Resets every field before filling, as the lists are appended to, the timestamp is built by
    // OR and the first TIM is recognised by the flag still being false.
    out = air_beacon{};
    memcpy(out.bssid, &f[16], 6);
    out.seq = (uint16_t)(((uint32_t)f[22] | (uint32_t)f[23] << 8) >> 4);
    for (size_t i = 0; i < 8; i++)
        out.timestamp |= (uint64_t)f[body + i] << (8 * i);
    out.interval = (uint16_t)(f[body + 8] | f[body + 9] << 8);
    // Walks the elements behind the 12 fixed bytes. One that runs past the end stops the walk, but
    // what was found so far is kept and the result is still true.
    for (size_t at = body + 12; at + 2 <= f.size();) {
        const size_t len = f[at + 1];
        if (at + 2 + len > f.size())
            break;
        // Keeps the first TWT element with its ID and length bytes, so its control octet is at
        // index 2 for air_btwt_line.
        if (f[at] == 216 && out.twt.empty())
            out.twt.assign(f.begin() + (long)at, f.begin() + (long)(at + 2 + len));
        if (f[at] == 5 && len >= 4 && !out.tim) {
            const uint8_t *e = &f[at + 2];
            out.tim = true;
            out.dtim_count = e[0];
            out.dtim_period = e[1];
            out.group = (e[2] & 1u) != 0;
            // The offset byte doubles as the number of the first bitmap octet once its group bit
            // is removed. With offset 2 and a bitmap of 04 the AID is 2 x 8 + 2 = 18, which undoes
            // what tim_element builds.
            const uint32_t first = e[2] & 0xFEu; /* the bitmap's first byte: an even offset */
            for (size_t i = 3; i < len; i++)
                for (uint32_t bit = 0; bit < 8; bit++) {
                    const uint32_t aid = (first + (uint32_t)(i - 3)) * 8u + bit;
                    // Bit 0 of octet 0 is no station, and 2007 is the highest AID; bits outside
                    // that range are ignored.
                    if ((e[i] >> bit & 1u) != 0 && aid >= 1 && aid <= 2007)
                        out.aids.push_back((uint16_t)aid);
                }
        }
        at += 2 + len;
    }
    return true;
}

// Returns "" without a TWT element or for one that is not a broadcast negotiation. A negative vdev
// leaves the interface out of the line.
std::string air_btwt_line(const air_beacon &b, int vdev)
{
    const std::vector<uint8_t> &e = b.twt;
    if (e.size() < 3 || ((e[2] >> 2) & 2u) == 0)
        return "";
    static const char *const cmds[8] = {
        "request", "suggest", "demand", "grouping", "accept", "alternate", "dictate", "reject"};
    std::string line = "btwt:";
    if (vdev >= 0)
        line += " vdev " + std::to_string(vdev);
    line += " " + air_mac_str(b.bssid);
    size_t at = 3;
    // Sets of nine bytes follow the ID, length and control octet: a 12-byte element holds one, at
    // bytes 3 to 11. The start time is printed as its raw 16-bit field, not in microseconds.
    for (; at + 9 <= e.size(); at += 9) {
        const uint8_t *p = &e[at];
        const uint32_t rt = p[0] | p[1] << 8, info = p[7] | p[8] << 8;
        char s[160];
        snprintf(s,
                 sizeof s,
                 " [id %u %s interval %llu us duration %u us twt 0x%04x persistence %u%s]",
                 (info >> 3) & 0x1Fu,
                 cmds[(rt >> 1) & 7u],
                 (unsigned long long)((uint64_t)(p[5] | p[6] << 8) << ((rt >> 10) & 0x1Fu)),
                 p[4] * 256u,
                 (unsigned)(p[2] | p[3] << 8),
                 info >> 8,
                 (rt & 0x20u) ? " last" : "");
        line += s;
    }
    // Bytes left over after the last whole set mean the sets do not fill the element; those
    // already printed stay in the line.
    if (at != e.size())
        line += " (cut short)";
    return line;
}

// A beacon with group traffic and AID 18 waiting prints "aids group,18"; with neither it prints
// "aids none", which is distinct from "no tim".
std::string air_beacon_line(const air_beacon &b, int vdev)
{
    std::string line = "beacon:";
    if (vdev >= 0)
        line += " vdev " + std::to_string(vdev);
    line += " " + air_mac_str(b.bssid) + " seq " + std::to_string(b.seq);
    if (!b.tim)
        return line + " no tim";
    line += " dtim " + std::to_string(b.dtim_count) + "/" + std::to_string(b.dtim_period) + " tim";
    if (!b.group && b.aids.empty())
        return line + " aids none";
    std::string aids;
    if (b.group)
        aids = "group";
    for (uint16_t a : b.aids)
        aids += (aids.empty() ? "" : ",") + std::to_string(a);
    return line + " aids " + aids;
}

std::string air_tx_line(const air_tx_report &r)
{
    char s[128];
    snprintf(s, sizeof s, "air tx mac %u %u MHz status %u", r.mac, r.mhz, r.status);
    std::string line = s;
    if (r.frame.size() >= 2) {
        snprintf(s, sizeof s, " fc 0x%02x%02x", r.frame[0], r.frame[1]);
        line += s;
    }
    // Each address is printed when the frame is long enough to hold it: an ACK has a receiver and
    // no transmitter, so it shows "ra" without "ta".
    if (r.frame.size() >= 10)
        line += " ra " + air_mac_str(&r.frame[4]);
    if (r.frame.size() >= 16)
        line += " ta " + air_mac_str(&r.frame[10]);
    snprintf(s, sizeof s, " (%zu bytes)", r.frame.size());
    return line + s;
}

bool air_reaped_decode(const std::vector<uint8_t> &p, uint16_t *ppdu_id)
{
    if (p.size() != 3 || p[0] != hostlink::AIR_RX_REAPED)
        return false;
    if (ppdu_id != nullptr)
        *ppdu_id = static_cast<uint16_t>(p[1] | p[2] << 8);
    return true;
}

std::vector<uint8_t> air_rx_posted_ask() { return {hostlink::AIR_RX_POSTED_ASK}; }

bool air_rx_posted_decode(const std::vector<uint8_t> &p, uint16_t *posted)
{
    if (p.size() != 3 || p[0] != hostlink::AIR_RX_POSTED)
        return false;
    if (posted != nullptr)
        *posted = static_cast<uint16_t>(p[1] | p[2] << 8);
    return true;
}

// Copies the trigger's identifying fields into the answer, then adds one fixed-size record per
// station. Stations beyond AIR_TB_STATIONS are left out.
std::vector<uint8_t> air_tb_answer(const air_trigger &t, const std::vector<air_tb_station> &stations)
{
    std::vector<uint8_t> b = {hostlink::AIR_TB_ANSWER, t.type, t.desc_index, t.check, t.bw};
    const size_t n = stations.size() < hostlink::AIR_TB_STATIONS ? stations.size() : hostlink::AIR_TB_STATIONS;
    for (size_t i = 0; i < n; i++) {
        const air_tb_station &s = stations[i];
        b.insert(b.end(), s.addr, s.addr + 6);
        b.push_back(s.flags);
        b.push_back(s.mpdus);
        put32(b, s.sent_bytes);
        for (uint32_t q : s.queue)
            put32(b, q);
    }
    return b;
}

bool air_tb_resp_decode(const std::vector<uint8_t> &p, uint16_t *ppdu_id, uint32_t *users)
{
    if (p.size() != 4 || p[0] != hostlink::AIR_TB_RESP)
        return false;
    if (ppdu_id != nullptr)
        *ppdu_id = static_cast<uint16_t>(p[1] | p[2] << 8);
    if (users != nullptr)
        *users = p[3];
    return true;
}

bool air_ftm_range_decode(const std::vector<uint8_t> &p, air_ftm_range *out)
{
    // This size constant includes the op byte, while air_held_decode and the two set-reply
    // decoders add one to theirs. The last byte read is p[18].
    if (p.size() != hostlink::AIR_FTM_RANGE_BYTES || p[0] != hostlink::AIR_FTM_RANGE)
        return false;
    if (out != nullptr) {
        memcpy(out->sta, &p[1], 6);
        memcpy(out->peer, &p[7], 6);
        out->cm = get32(&p[13]);
        out->ftms = static_cast<uint32_t>(p[17] | p[18] << 8);
    }
    return true;
}

std::vector<uint8_t> air_twt_awake(const uint8_t addr[6], bool on)
{
    std::vector<uint8_t> b = {hostlink::AIR_TWT_AWAKE};
    b.insert(b.end(), addr, addr + 6);
    b.push_back(static_cast<uint8_t>(on ? 1 : 0));
    return b;
}

bool air_twt_asleep_decode(const std::vector<uint8_t> &p, air_twt_asleep *out)
{
    // The size here also counts the op byte. The fields are the station, a running count and a
    // 64-bit TSF sent as two words, low word first.
    if (p.size() != hostlink::AIR_TWT_ASLEEP_BYTES || p[0] != hostlink::AIR_TWT_ASLEEP)
        return false;
    if (out != nullptr) {
        memcpy(out->sta, &p[1], 6);
        out->count = get32(&p[7]);
        out->tsf = static_cast<uint64_t>(get32(&p[11])) | static_cast<uint64_t>(get32(&p[15])) << 32;
    }
    return true;
}

std::string air_twt_asleep_line(const air_twt_asleep &a)
{
    return "air: frame sent to a sleeping station " + air_mac_str(a.sta) + " at TSF " + std::to_string(a.tsf) +
           " us (" + std::to_string(a.count) + " so far)";
}

std::string air_ftm_range_line(const air_ftm_range &r)
{
    return "air: ftm range to " + air_mac_str(r.peer) + ": " + std::to_string(r.cm) + " cm from " +
           std::to_string(r.ftms) + " FTMs";
}

}  // namespace host
