/*
 * One engine handle of the scan manager in the middle of a scan, for the
 * beacon benchmark and fuzz target: a scheduler with the six-channel list
 * of the end-to-end scan (2412, 2437, 2462, 5180, 5200, 5240 MHz), the
 * channels of passive_mask passive, the handle scanning 2437 MHz under a
 * request with empty parameters.  Nothing is sent.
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

}  // namespace test_support
