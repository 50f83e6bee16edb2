/*
 * wlan_scan_rig: one engine handle of the scan manager in the middle of a
 * scan, for the beacon benchmark and fuzz target: a scheduler with the six-channel list
 * of the end-to-end scan (2412, 2437, 2462, 5180, 5200, 5240 MHz), the
 * channels of passive_mask passive, the handle scanning 2437 MHz under a
 * request with empty parameters.  Nothing is sent.
 *
 * probe_round_rig: a handle on the active channel 5180 MHz of a request of
 * 16 SSIDs and 4 BSSIDs from a given vdev, for the probe-round test and
 * benchmark; its timers are initialised and never run.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"

namespace test_support {

struct wlan_scan_rig {
    wlan_scan_sch sch;
    wlan_scan_handle h;
    wlan_scan_mgr mgr;
    wlan_scan_req req;
    wlan_scan_params params;

    static constexpr uint16_t k_mhz[6] = {2412, 2437, 2462, 5180, 5200, 5240};

    void up(uint32_t passive_mask)
    {
        memset(&sch, 0, sizeof sch);
        memset(&h, 0, sizeof h);
        memset(&mgr, 0, sizeof mgr);
        memset(&req, 0, sizeof req);
        memset(&params, 0, sizeof params);
        for (uint32_t i = 0; i < 6; i++) {
            sch.chans[i].mhz = k_mhz[i];
            sch.chans[i].flags = ((passive_mask >> i) & 1u) ? WLAN_SCAN_CHAN_PASSIVE : 0;
        }
        sch.num_chans = 6;
        h.sch = &sch;
        h.mgr = &mgr;
        h.flags = WLAN_SCAN_H_IN_PROGRESS;
        h.cur_mhz = 2437;
        mgr.sch = &sch;
        mgr.handles[0] = &h;
        mgr.num_engines = 1;
        req.params = &params;
        mgr.cur = &req;
    }
};

struct probe_round_rig {
    static constexpr uint32_t kSsids = 16, kBssids = 4;
    wlan_scan_sch sch;
    wlan_scan_handle h;

    static void ssid_of(uint32_t i, wlan_scan_ssid *s)
    {
        s->len = (uint8_t)(8 + i % 8);
        for (uint32_t k = 0; k < s->len; k++)
            s->ssid[k] = (uint8_t)('a' + (i + k) % 26);
    }
    static void bssid_of(uint32_t b, uint8_t out[6])
    {
        static const uint8_t base[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x10};
        memcpy(out, base, 6);
        out[5] = (uint8_t)(0x10 + b);
    }

    void up(wlan_vdev *vdev)
    {
        memset(&sch, 0, sizeof sch);
        memset(&h, 0, sizeof h);
        sch.chans[0].mhz = 5180;
        sch.num_chans = 1;
        h.sch = &sch;
        h.recs = sch.chans;
        h.num_recs = 1;
        h.num_5g = h.num_5g_active = 1;
        h.idx_5g[0] = 0;
        h.pos_2g = WLAN_SCAN_POS_NONE;
        h.pos_5g = 0;
        h.cur_from_5g = 1;
        h.cur_mhz = 5180;
        h.flags = WLAN_SCAN_H_IN_PROGRESS;
        h.vdev = vdev;
        h.scan_id = 0xA001;
        for (auto &t : h.timers)
            cmnos_timer_init(&t);
        wlan_scan_params &p = h.params;
        p.dwell_time_active = 40;
        p.n_probes = 1;
        p.num_ssids = kSsids;
        p.num_bssid = kBssids;
        for (uint32_t i = 0; i < kSsids; i++)
            ssid_of(i, &p.ssid[i]);
        for (uint32_t b = 0; b < kBssids; b++)
            bssid_of(b, p.bssid[b]);
    }
    void down()
    {
        for (auto &t : h.timers)
            cmnos_timer_disarm(&t);
    }
};

}  // namespace test_support
