/*
 * Uplink rate and power reports as the receive path writes them into the
 * pdev's ring, built from what each station answered: the tests of the
 * scheduler's uplink power-control update and its benchmark share them.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "wal/wal_rx_ul_trig.h"

namespace ul_report {

/* One answering user. */
struct user {
    uint16_t sw_peer_id = 0;
    int8_t chains[UL_REPORT_CHAINS] = {-60, 0, 0, 0};
    uint32_t nss = 0; /* the rate word's field: chains 0..nss combine */
    uint32_t mcs = 7;
    int8_t target = -60;
    uint32_t headroom = 5;
    bool min_pwr = false;
    uint32_t ok = 4;
    uint32_t fail = 0;
    bool tid = true;
    bool rssi_invalid = false;
    uint16_t aid = 1;
    uint32_t rate_class = 2;
    uint32_t ru_size = 3; /* the RU size code the Trigger gave (106 tones) */
};

inline wal_rx_ul_report_user user_rec(const user &u)
{
    wal_rx_ul_report_user r{};
    r.word0 = u.sw_peer_id | (u.tid ? UL_REPORT_U_TID_PRESENT | 26u << 17 : 0u);
    r.rate_word = (u.mcs & 0xFu) | (u.nss & 7u) << 4 | (u.rate_class & 7u) << 7 | (u.ru_size & 0x7Fu) << 18;
    r.target_rssi = u.target;
    r.airtime_kind = u.ok != 0 ? UL_REPORT_AIRTIME_COUNTED : 0u;
    r.flags = u.rssi_invalid ? UL_REPORT_U_RSSI_INVALID : 0u;
    memcpy(r.chain_rssi, u.chains, sizeof(r.chain_rssi));
    r.mpdu_failed = (uint16_t)u.fail;
    r.tried_word = (uint16_t)(u.ok | (u.headroom & 0x1Fu) << 10 | (u.min_pwr ? 1u << 15 : 0u));
    r.aid = u.aid;
    return r;
}

/* A report of a basic trigger whose users all answered (flags as the
 * trigger completion gives them). */
inline wal_rx_ul_report make(std::initializer_list<user> users, uint32_t flags = UL_TRIG_F_RX_DONE,
                             uint32_t rc_mode = 0, wal_tx_selfgen_desc *desc = nullptr)
{
    wal_rx_ul_report r{};
    r.kind = UL_REPORT_TRIG_RESP;
    r.desc = desc;
    r.ppdu_word = 0x123456u;
    r.dur_us = 400;
    r.flags = flags;
    r.rc_mode = rc_mode;
    for (const user &u : users) {
        if (r.num_users == UL_REPORT_USERS)
            break;
        r.users[r.num_users++] = user_rec(u);
    }
    r.sta_resp_cnt = r.num_users;
    r.cnt_idx = r.num_users != 0 ? (uint16_t)(r.num_users - 1) : 0;
    return r;
}

/* Records of fmt logged since seq. */
inline uint32_t log_count(uint32_t seq, const char *fmt)
{
    uint32_t n = 0;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            n++;
    }
    return n;
}

}  // namespace ul_report
