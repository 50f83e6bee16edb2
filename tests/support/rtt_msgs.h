/*
 * Ranging messages in the tests: the events the image sent, caught where
 * they leave for HTC (wmi_evt_capture.h), decoded by the host peer's
 * ranging decoder, and requests of n peers built by the host peer's
 * builder.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/wmi_host_rtt.h"
#include "tests/support/wmi_evt_capture.h"

namespace rtt_msgs {

namespace rtt = host::rtt;

/* The ranging events caught so far, decoded (a malformed one fails the
 * test). */
inline std::vector<rtt::rsp> caught()
{
    std::vector<rtt::rsp> out;
    for (const wmi_capture::sent_evt &e : wmi_capture::g_sent) {
        if (e.id() != host::WMI_HOST_EVT_RTT_OEM)
            continue;
        const std::vector<uint8_t> p = e.payload();
        rtt::rsp r;
        std::string why;
        EXPECT_TRUE(rtt::event_decode(p.data(), p.size(), r, &why)) << why;
        out.push_back(r);
    }
    return out;
}

/* A peer of address 02:00:00:00:00:n. */
inline rtt::peer peer(uint8_t n, uint32_t vdev_type = 2, uint32_t frame_type = 1, uint32_t num_meas = 5,
                      uint32_t report_type = 0)
{
    rtt::peer p;
    p.mac = {0x02, 0, 0, 0, 0, n};
    p.vdev_type = vdev_type;
    p.frame_type = frame_type;
    p.num_meas = num_meas;
    p.report_type = report_type;
    return p;
}

/* A request of the given peers on mhz. */
inline std::vector<uint8_t> meas_req(uint32_t req_id, const std::vector<rtt::peer> &peers, uint32_t mhz = 2437,
                                     int32_t sta_num = -1, uint32_t chan_info = 0)
{
    rtt::meas_req r;
    r.req_id = req_id;
    r.ch.mhz = mhz;
    r.ch.center_freq1 = mhz;
    r.ch.info = chan_info;
    r.sta_num = sta_num;
    r.peers = peers;
    return rtt::message(rtt::meas_req_tlvs(r));
}

}  // namespace rtt_msgs
