/*
 * Stations answering a Trigger frame.  See hw_tb_resp.h.
 */
#include "hw/hw_tb_resp.h"

#include <cstring>

#include "hw/hw_pcss.h"

namespace hw_tb_resp {

uint8_t qsize_byte(uint32_t b)
{
    static const uint32_t base[4] = {0, 1024, 17408, 148480};
    static const uint32_t unit[4] = {16, 256, 2048, 32768};
    if (b == 0)
        return 0;
    for (uint32_t sf = 0; sf < 4; ++sf) {
        const uint32_t n = b <= base[sf] ? 0 : (b - base[sf] + unit[sf] - 1) / unit[sf];
        if (n <= 63)
            return static_cast<uint8_t>(sf << 6 | n);
    }
    return 254;
}

std::vector<hw_rx_status::tb_user> users(const trigger &t, const std::vector<station> &stations)
{
    std::vector<hw_rx_status::tb_user> out;
    for (const station &s : stations) {
        if (s.silent)
            continue;
        hw_rx_status::tb_user u;
        u.ast_index = s.ast_index;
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
        u.qos_control = static_cast<uint16_t>(busiest | 1u << 4 | static_cast<uint32_t>(u.qsize[busiest]) << 8);
        u.tid_bitmap = u.eosp_bitmap;
        u.mpdu_ok = s.mpdus;
        u.ok_bytes = data ? s.sent_bytes : 34u * s.mpdus;
        u.null_delims = s.null_delims;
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
        if (s.bsr) {
            /* HE variant, control ID 3: ACI bitmap 0, Delta TID 3, scale
             * 32768 when needed, Queue Size All = the whole queue. */
            uint32_t sf = 0, qs = 0;
            static const uint32_t unit[4] = {16, 256, 2048, 32768};
            for (sf = 0; sf < 4; ++sf) {
                qs = (total + unit[sf] - 1) / unit[sf];
                if (qs <= 255)
                    break;
            }
            if (sf == 4)
                sf = 3, qs = 255;
            const uint32_t bsr = 3u << 10 | sf << 14 | qs << 24;
            const uint32_t ht = 3u | 3u << 2 | (bsr >> 6) << 6;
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

bool answer(const trigger &t, const std::vector<station> &stations)
{
    hw_rx_status::air_rx rx;
    rx.tb_users = users(t, stations);
    if (rx.tb_users.empty())
        return false;
    rx.tsf = t.tsf;
    rx.frame = std::vector<uint8_t>(30, 0);
    rx.frame[0] = 0x88;
    rx.has_phy = true;
    rx.phy.preamble = 4;
    rx.phy.he_format = 3;
    rx.phy.bw = static_cast<uint8_t>(t.bw);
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
        if (s.silent || n >= 4)
            continue;
        memcpy(r.fdrssi[n++], s.fdrssi, 4);
    }
    r.num_ul_user = (uint8_t)n;
    r.pwr_ref = 0x40;
    (void)hw_pcss::ul_report_write(0, r);
    return true;
}

}  // namespace hw_tb_resp
