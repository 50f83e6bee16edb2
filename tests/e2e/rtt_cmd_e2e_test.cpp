// The host's ranging messages against the real image, built and decoded by
// the host peer's ranging codec: the capability answer, a cancel of a
// request nobody sent, malformed messages (a head of another tag is
// dropped without an answer, a TLV past the end answers reason 0), a
// measurement request of a vdev type the image has no vdev of (reason 5,
// then reason 0 for the request), a direct-DMA configuration of mode 3
// (20), configuration parameters (no answer), and the station responder's
// enable (26 with its channel, then 25).  A capability request follows
// every message that has no answer, so the next answer shows it was
// dropped and the image goes on.  The error report is checked byte for
// byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_rtt.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

namespace {

namespace rtt = host::rtt;

constexpr int kStepMs = 60000;

struct rtt_case {
    const char *name;
    std::vector<uint8_t> msg;
    /* {sub-type, status} of each answer; a capability answer closes
     * every case. */
    std::vector<std::pair<uint32_t, uint32_t>> want;
};

std::vector<uint8_t> caps(uint32_t req_id = 900)
{
    return rtt::message({rtt::head(rtt::SUB_CAP_REQ, req_id), {rtt::TAG_CAP_REQ, {1, 0}}});
}

std::vector<rtt_case> cases()
{
    std::vector<uint8_t> foreign = rtt::message({rtt::head(1, 5), {rtt::TAG_CAP_REQ, {1, 0}}});
    foreign[2] = 31;
    std::vector<uint8_t> past = rtt::message({rtt::head(1, 6), {rtt::TAG_CAP_REQ, {1, 0}}});
    past[16] = 64;
    rtt::meas_req nan;
    nan.req_id = 7;
    rtt::peer p;
    p.mac = {0x02, 0, 0, 0, 0, 1};
    p.vdev_type = 3;
    nan.peers = {p};
    const std::vector<uint32_t> sta_on = {0, 0, 0, 30, 0, 5180, 5180, 0, 10, 0, 0};
    std::vector<uint32_t> sta_off = sta_on;
    sta_off[2] = 1;
    return {
        {"capabilities", caps(1), {{2, 0x13}}},
        {"a head of another tag", foreign, {}},
        {"a TLV past the end", past, {{5, 0}}},
        {"cancel of an unknown request", rtt::message({rtt::head(20, 8), {rtt::TAG_CANCEL, {1234}}}), {{21, 0x1F}}},
        {"a request without a vdev of its type", rtt::message(rtt::meas_req_tlvs(nan)), {{5, 5}, {5, 0}}},
        {"direct DMA of mode 3", rtt::message({rtt::head(22, 9), {rtt::TAG_DDMA_CFG, {0x13}}}), {{23, 20}}},
        {"a configuration parameter", rtt::message({rtt::head(25, 10), {rtt::TAG_CFG_PARAM, {1, 5, 0, 32}}}), {}},
        {"the station responder enabled", rtt::message({rtt::head(18, 11), {rtt::TAG_STA_RESP, sta_on}}), {{19, 26}}},
        {"the station responder again", rtt::message({rtt::head(18, 12), {rtt::TAG_STA_RESP, sta_on}}), {{19, 25}}},
        {"the station responder disabled", rtt::message({rtt::head(18, 13), {rtt::TAG_STA_RESP, sta_off}}), {}},
    };
}

struct seen {
    std::string failure;
    std::vector<std::vector<rtt::rsp>> got;
    std::vector<uint8_t> error_bytes; /* the first error report's payload */
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    for (const rtt_case &c : cases()) {
        if (wmi.send_cmd(host::WMI_HOST_CMD_RTT_OEM_REQ, rtt::cmd_tlvs(c.msg), kStepMs) != 0 ||
            wmi.send_cmd(host::WMI_HOST_CMD_RTT_OEM_REQ, rtt::cmd_tlvs(caps()), kStepMs) != 0) {
            s.failure = std::string(c.name) + ": not sent";
            return;
        }
        std::vector<rtt::rsp> got;
        for (;;) {
            host::wmi_event e;
            rtt::rsp r;
            std::string why;
            if (!wmi.wait_event(host::WMI_HOST_EVT_RTT_OEM, e, kStepMs) ||
                !rtt::event_decode(e.payload.data(), e.payload.size(), r, &why)) {
                s.failure = std::string(c.name) + ": no answer that decodes " + why;
                return;
            }
            if (r.head.sub_type == rtt::SUB_ERROR_REPORT && s.error_bytes.empty())
                s.error_bytes = e.payload;
            if (r.head.sub_type == rtt::SUB_CAP_RSP && r.head.req_id == 900)
                break;
            got.push_back(r);
        }
        s.got.push_back(got);
    }
}

}  // namespace

TEST(RttCmdE2E, TheImageAnswersTheHostsRangingMessages)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    const std::vector<rtt_case> c = cases();
    ASSERT_EQ(s.got.size(), c.size());
    for (size_t i = 0; i < c.size(); i++) {
        SCOPED_TRACE(c[i].name);
        std::vector<std::pair<uint32_t, uint32_t>> seq;
        for (const rtt::rsp &r : s.got[i])
            seq.push_back({r.head.sub_type, r.head.status});
        EXPECT_EQ(seq, c[i].want);
    }
    /* The capability answer: the version and capability words. */
    ASSERT_FALSE(s.got[0].empty());
    const rtt::rsp &cap = s.got[0][0];
    EXPECT_EQ(rtt::tlv_words(cap, rtt::TAG_CAP_VER), (std::vector<uint32_t>{0x00010001, 3, 0, 0, 0, 0}));
    const std::vector<uint32_t> info = rtt::tlv_words(cap, rtt::TAG_CAP_INFO);
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0], 0x1F0A0B03u);
    /* 160 MHz, the widest channel the chip has a phy mode for. */
    EXPECT_EQ(info[1], 0x0F070301u);
    EXPECT_EQ(info[2], 0xCA010203u);
    EXPECT_EQ(info[3], 0x1Fu);
    /* The cancel answer names the request it could not cancel. */
    ASSERT_EQ(s.got[3].size(), 1u);
    EXPECT_EQ(rtt::tlv_words(s.got[3][0], rtt::TAG_CANCEL_RSP), (std::vector<uint32_t>{1234, 1}));
    /* The station responder's enable carries the channel it asked for. */
    ASSERT_EQ(s.got[7].size(), 1u);
    const std::vector<uint32_t> ch = rtt::tlv_words(s.got[7][0], rtt::TAG_CHAN);
    ASSERT_EQ(ch.size(), 6u);
    EXPECT_EQ(ch[0], 5180u);
    /* The malformed message's error report, byte for byte. */
    EXPECT_EQ(s.error_bytes,
              e2e::le_words({0x0011002C, 0x00210018, 5, 0x01000006, 0, 255, 0xFFFFFFFF, 0x00290014, 0, 0, 0, 0}));
}
