/*
 * Stations answering a Trigger frame.  See hw_tb_resp.h.
 */
#include "hw/hw_tb_resp.h"

#include <cstring>

#include "hw/hw_pcss.h"

namespace hw_tb_resp {

// Tries the four scales from finest to coarsest and takes the first whose 6-bit value can hold the
// queue, rounding up. For 1500 bytes scale 0 would need 94 steps, so scale 1 gives (476 + 255) /
// 256 = 2 and the byte is 0x42, which reads back as 1024 + 2 * 256 = 1536.
uint8_t qsize_byte(uint32_t b)
{
    static const uint32_t base[4] = {0, 1024, 17408, 148480};
    static const uint32_t unit[4] = {16, 256, 2048, 32768};
    if (b == 0)
        return 0;
    for (uint32_t sf = 0; sf < 4; ++sf) {
        // The comparison keeps the unsigned subtraction from wrapping for sizes that fall between
        // two scales: 1010 bytes need 64 steps of 16, one too many, yet lie below 1024, so they
        // become value 0 of scale 1, byte 0x40.
        const uint32_t n = b <= base[sf] ? 0 : (b - base[sf] + unit[sf] - 1) / unit[sf];
        if (n <= 63)
            return static_cast<uint8_t>(sf << 6 | n);
    }
    return 254;
}

uint8_t fdrssi_byte(int8_t rssi_dbm)
{
    if (rssi_dbm == -128)
        return 0;
    // A chain with a reading gives at least 1, since 0 means no reading: -40 dBm gives 24, while
    // -70 dBm works out as -6 and is raised to 1.
    const int32_t v = rssi_dbm + 128 - static_cast<int32_t>(REPORT_PWR_REF);
    return static_cast<uint8_t>(v < 1 ? 1 : v > 255 ? 255 : v);
}

// A BSR wins over the headroom. Both forms have their low two bits set, so callers can test the
// result against 0, even for a headroom of 0 (word 0x13).
uint32_t answer_ht_control(const station &s)
{
    if (s.bsr) {
        /* HE variant, control ID 3: ACI bitmap 0, Delta TID 3, scale
         * 32768 when needed, Queue Size All = the whole queue. */
        uint32_t total = 0;
        for (uint32_t q : s.queue)
            total += q;
        uint32_t sf = 0, qs = 0;
        static const uint32_t unit[4] = {16, 256, 2048, 32768};
        for (sf = 0; sf < 4; ++sf) {
            // Unlike in qsize_byte, the scales have no base offset and the value has 8 bits: a
            // total of 6000 bytes needs 375 steps of 16, so scale 1 is taken with 24 steps of 256.
            qs = (total + unit[sf] - 1) / unit[sf];
            if (qs <= 255)
                break;
        }
        if (sf == 4)
            sf = 3, qs = 255;
        // The fields are shifted to their final places in the HT Control word, leaving bits 0 to 5
        // for the variant and control ID; 6000 bytes give 0x18004C0F.
        const uint32_t bsr = 3u << 10 | sf << 14 | qs << 24;
        return 3u | 3u << 2 | (bsr >> 6) << 6;
    }
    /* HE variant, control ID 4: UPH (5 bits), minimum power flag 0. */
    if (s.headroom >= 0)
        return 3u | 4u << 2 | (static_cast<uint32_t>(s.headroom) & 0x1Fu) << 6;
    return 0;
}

std::vector<uint8_t> answer_frame(uint32_t type, const uint8_t ap[6], const uint8_t sta[6], const station &s,
                                  uint16_t seq)
{
    uint32_t busiest = 0, total = 0;
    for (uint32_t tid = 0; tid < 8; ++tid) {
        total += s.queue[tid];
        // The strict comparison gives a tie to the lower TID, and a station with empty queues
        // reports TID 0.
        if (s.queue[tid] > s.queue[busiest])
            busiest = tid;
    }
    const bool data = type == TRIG_BASIC && !s.qos_null_only && total != 0 && s.sent_bytes != 0;
    /* To the DS: BSSID, transmitter, destination. */
    std::vector<uint8_t> f = {static_cast<uint8_t>(data ? 0x88 : 0xC8), 0x01, 0x00, 0x00};
    f.insert(f.end(), ap, ap + 6);
    f.insert(f.end(), sta, sta + 6);
    f.insert(f.end(), ap, ap + 6);
    // The sequence number sits above the 4-bit fragment number, low byte first: 0x123 is sent as
    // 0x30, 0x12.
    f.push_back(static_cast<uint8_t>(seq << 4));
    f.push_back(static_cast<uint8_t>(seq >> 4));
    // Bit 4 marks the next byte as a Queue Size rather than a TXOP duration request.
    f.push_back(static_cast<uint8_t>(busiest | 1u << 4));
    f.push_back(qsize_byte(s.queue[busiest]));
    /* Its A-Control, when it sends one, in the HT Control (+HTC: the
     * Order bit of the Frame Control). */
    const uint32_t ht = answer_ht_control(s);
    // The word has to be appended before the payload, as it directly follows the QoS Control; it
    // grows the header from 26 to 30 bytes.
    if (ht != 0) {
        f[1] = static_cast<uint8_t>(f[1] | 0x80u);
        for (uint32_t k = 0; k < 4; ++k)
            f.push_back(static_cast<uint8_t>(ht >> (8 * k)));
    }
    if (data)
        f.insert(f.end(), s.sent_bytes, 0);
    return f;
}

// *out is written only on success, and success may still come with an empty user list.
bool trigger_parse(const uint8_t *b, size_t n, trigger_frame *out)
{
    /* Frame Control, Duration, RA, TA, then the 8-byte Common Info. */
    constexpr size_t k_common = 16, k_users = 24, k_user = 5;
    constexpr uint32_t k_special_aid = 2007;
    if (b == nullptr || n < k_users || b[0] != 0x24u)
        return false;
    const uint32_t w = static_cast<uint32_t>(b[k_common]) | static_cast<uint32_t>(b[k_common + 1]) << 8 |
                       static_cast<uint32_t>(b[k_common + 2]) << 16 | static_cast<uint32_t>(b[k_common + 3]) << 24;
    const uint32_t type = w & 0xFu;
    if (type != TRIG_BASIC && type != TRIG_BSRP)
        return false;
    trigger_frame t;
    memcpy(t.ra, b + 4, 6);
    memcpy(t.ta, b + 10, 6);
    t.type = type;
    t.ul_len = (w >> 4) & 0xFFFu;
    t.bw = (w >> 18) & 3u;
    /* A Basic Trigger's User Info carries one dependent byte. */
    const size_t step = k_user + (type == TRIG_BASIC ? 1u : 0u);
    for (size_t at = k_users; at + 2 <= n; at += step) {
        const uint32_t aid = (b[at] | b[at + 1] << 8) & 0xFFFu;
        if (aid == 0xFFFu || at + step > n)
            break;
        /* The Special User Info of an EHT Trigger (AID12 2007) names no
         * station. */
        if (aid == k_special_aid)
            continue;
        // Gathered in 64 bits because the target RSSI starts at bit 32.
        const uint64_t u = static_cast<uint64_t>(b[at]) | static_cast<uint64_t>(b[at + 1]) << 8 |
                           static_cast<uint64_t>(b[at + 2]) << 16 | static_cast<uint64_t>(b[at + 3]) << 24 |
                           static_cast<uint64_t>(b[at + 4]) << 32;
        trigger_user x;
        x.aid12 = static_cast<uint16_t>(aid);
        x.ru = static_cast<uint8_t>((u >> 12) & 0xFFu);
        x.mcs = static_cast<uint8_t>((u >> 21) & 0xFu);
        x.ss = static_cast<uint8_t>((u >> 26) & 0x3Fu);
        x.target_rssi = static_cast<uint8_t>((u >> 32) & 0x7Fu);
        t.users.push_back(x);
    }
    *out = std::move(t);
    return true;
}

std::vector<hw_rx_status::tb_user> users(const trigger &t, const std::vector<station> &stations)
{
    std::vector<hw_rx_status::tb_user> out;
    for (const station &s : stations) {
        if (s.silent)
            continue;
        hw_rx_status::tb_user u;
        u.ast_index = s.ast_index;
        u.mcs = s.mcs;
        u.nss = s.nss;
        // Ties the user to its trigger descriptor: index 5 with check 0xA3 gives 0x4000A305.
        u.ul_rate_info = 1u << 30 | t.desc_index | static_cast<uint32_t>(t.check) << 8;
        uint32_t busiest = 0;
        uint32_t total = 0;
        for (uint32_t tid = 0; tid < 8; ++tid) {
            total += s.queue[tid];
            if (s.queue[tid] > s.queue[busiest])
                busiest = tid;
            if (s.queue[tid] != 0) {
                u.eosp_bitmap = static_cast<uint16_t>(u.eosp_bitmap | 1u << tid);
                u.qsize[tid] = qsize_byte(s.queue[tid]);
            }
        }
        const bool data = t.type == TRIG_BASIC && !s.qos_null_only && total != 0;
        u.fc = data ? 0x0088 : 0x00C8; /* QoS data, else QoS Null */
        // With 1500 bytes on TID 5 as the busiest queue this is 0x4215.
        u.qos_control = static_cast<uint16_t>(busiest | 1u << 4 | static_cast<uint32_t>(u.qsize[busiest]) << 8);
        u.tid_bitmap = u.eosp_bitmap;
        u.mpdu_ok = s.mpdus;
        u.ok_bytes = data ? s.sent_bytes : 34u * s.mpdus;
        u.null_delims = s.null_delims;
        // Overrides the values set above; the continue keeps the station's own BSR or headroom
        // from replacing the empty BSR.
        if (s.null_resp) {
            u.fc = 0x00C8;
            u.qos_valid = false;
            u.eosp_bitmap = u.tid_bitmap = 0;
            for (uint8_t &q : u.qsize)
                q = 255;
            u.ht_null_valid = true;
            u.ht_control_null = 3u | 3u << 2; /* HE variant, BSR control, all zero */
            u.ok_bytes = 34u * s.mpdus;
            out.push_back(u);
            continue;
        }
        const uint32_t ht = answer_ht_control(s);
        if (ht != 0) {
            if (data) {
                u.ht_valid = true;
                u.ht_control = ht;
            } else {
                u.ht_null_valid = true;
                u.ht_control_null = ht;
            }
        }
        out.push_back(u);
    }
    return out;
}

// The PPDU status goes first and decides the result; the uplink report follows only if that was
// written, and its own outcome is ignored.
bool answer(const trigger &t, const std::vector<station> &stations)
{
    hw_rx_status::air_rx rx;
    rx.tb_users = users(t, stations);
    if (rx.tb_users.empty())
        return false;
    rx.tsf = t.tsf;
    for (const station &s : stations)
        if (!s.silent) {
            memcpy(rx.rssi, s.rssi, sizeof(rx.rssi));
            break;
        }
    rx.frame = std::vector<uint8_t>(30, 0);
    rx.frame[0] = 0x88;
    rx.has_phy = true;
    rx.phy.preamble = 4;
    rx.phy.he_format = 3;
    rx.phy.bw = static_cast<uint8_t>(t.bw);
    // One fixed rate for the PPDU as a whole; each station's own rate travels in its tb_users
    // entry.
    rx.phy.mcs = 7;
    if (!hw_rx_status::air_ppdu(rx))
        return false;
    /* The baseband's uplink report of the PPDU, into the next buffer the
     * firmware lent on ring 11 (none written when it lent none). */
    hw_pcss::ul_report r;
    r.desc_index = t.desc_index;
    r.check = t.check;
    uint32_t n = 0;
    for (const station &s : stations) {
        // The report holds four stations, so later ones appear in the PPDU status alone. Silent
        // stations take no slot, which keeps the report in the order of tb_users.
        if (s.silent || n >= 4)
            continue;
        memcpy(r.fdrssi[n++], s.fdrssi, 4);
    }
    r.num_ul_user = (uint8_t)n;
    r.pwr_ref = REPORT_PWR_REF;
    (void)hw_pcss::ul_report_write(0, r);
    return true;
}

}  // namespace hw_tb_resp
