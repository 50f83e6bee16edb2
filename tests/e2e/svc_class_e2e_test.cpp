// Service classes configured by the host peer over WMI against the real
// image, read back through the HTT class query: before a QoS station
// associates the host configures class 6 with TID 9 (not a TID) and delay
// 5 ms, then again with delay 400 ms; class 7 with delay 100 ms and time to
// live 249 ms; class 8 the same with 250 ms; class 9 with nothing given.
// Applied to the station over HTT, each class lands on the TID it derived
// (7, 5, 4 and 0): the TID a class first took stays across its
// reconfiguration.  A class id at the table's size changes nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_svc_class.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint16_t kMaxId = 8;
constexpr uint32_t kNo = host::WMI_HOST_SVC_NOT_GIVEN;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x61};

struct seen {
    e2e::wmi_steps run;
    std::map<uint8_t, uint8_t> tid_class; /* the station's TIDs 0-7 */
    uint16_t station = 0xFFFF;
};

host::wmi_svc_class cls(uint32_t id, uint32_t tid, uint32_t delay, uint32_t ttl)
{
    host::wmi_svc_class c;
    c.id = id;
    c.tid = tid;
    c.delay_ms = delay;
    c.ttl_ms = ttl;
    return c;
}

void converse(hostlink::peer &link, seen &s)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    if (!h.ready(failure, kStepMs, true))
        return;
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    wmi_peer_assoc_params assoc = wmi_peer_assoc_vht80_2ss(0, kSta);
    assoc.flags |= WMI_HOST_PEER_FLAG_QOS;
    const uint32_t C = WMI_HOST_CMD_SVC_CLASS_CFG;
    const e2e::wmi_step_row steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"class 6", C, wmi_svc_class_cfg_tlvs(cls(6, 9, 5, kNo)), 0},
        {"class 6 again", C, wmi_svc_class_cfg_tlvs(cls(6, 9, 400, kNo)), 0},
        {"class 7", C, wmi_svc_class_cfg_tlvs(cls(7, kNo, 100, 249)), 0},
        {"class 8", C, wmi_svc_class_cfg_tlvs(cls(8, kNo, 100, 250)), 0},
        {"class 9", C, wmi_svc_class_cfg_tlvs(cls(9, kNo, kNo, kNo)), 0},
        {"class 255", C, wmi_svc_class_cfg_tlvs(cls(255, 1, 5, kNo)), 0},
        {"own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kSta, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"assoc", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(assoc), WMI_HOST_EVT_PEER_ASSOC_CONF},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    host::htc_host &htc = *h.htc;
    const uint8_t ep = static_cast<uint8_t>(h.htt_ep);
    auto send = [&](const bytes &m) { return htc.send_wait(ep, m.data(), m.size(), kStepMs) == 0; };
    /* Every class on every candidate id; ids without a peer are dropped. */
    for (uint16_t id = 1; id <= kMaxId; id++)
        for (uint8_t c : {6, 7, 8, 9})
            if (!send(htt_sawf_apply_msg(c, id))) {
                failure = "apply: not sent";
                return;
            }
    for (uint16_t id = 1; id <= kMaxId && s.station == 0xFFFF; id++) {
        const bytes q = htt_sawf_query_msg(0xFF, id);
        if (!send(q)) {
            failure = "query: not sent";
            return;
        }
        host::htc_host::message msg;
        while (htc.wait_msg(ep, msg, kStepMs)) {
            if (msg.payload.empty() || msg.payload[0] != HTT_HOST_T2H_SAWF_QUERY_ANSWER)
                continue;
            host::htt_sawf_query_answer a;
            if (host::htt_sawf_query_answer_decode(msg.payload.data(), msg.payload.size(), a)) {
                std::map<uint8_t, uint8_t> m(a.tid_class.begin(), a.tid_class.end());
                if (m.count(7) && m[7] == 6) {
                    s.station = id;
                    s.tid_class = m;
                }
            }
            break;
        }
    }
    if (s.station == 0xFFFF)
        failure = "no peer's TID 7 took class 6";
}

TEST(SvcClassE2E, ClassesLandOnTheTidTheirTargetsGiveAndKeepIt)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;
    EXPECT_EQ(s.tid_class[7], 6u) << "TID 9 is no TID: delay 5 ms gives 7, kept at 400 ms";
    EXPECT_EQ(s.tid_class[5], 7u) << "delay 100 ms, time to live 249 ms";
    EXPECT_EQ(s.tid_class[4], 8u) << "delay 100 ms, time to live 250 ms";
    EXPECT_EQ(s.tid_class[0], 9u) << "nothing given";
}

}  // namespace
