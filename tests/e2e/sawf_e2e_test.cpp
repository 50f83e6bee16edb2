// Service classes against the real image, driven by the host peer over HTT
// once a QoS station is associated (its association makes TID 0 with its
// MSDU queues): class applies (type 28) to every candidate peer id, the
// queries (type 30) that answer T2H 0x2D with the configured classes or
// the classes the queues follow, a removal (type 29), refused class ids
// and short messages, and MSDU-queue reconfigurations (type 39) answered
// by T2H 0x3C.  The host has no class command yet, so the classes are not
// configured (a class's TID reads 0), and the station's queues have no
// MSDU-queue information yet: every reconfiguration answers "no queue".
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint16_t kMaxId = 8;

constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};

struct seen {
    e2e::wmi_steps run;
    std::map<std::string, bytes> answers; /* by request name: the T2H message */
    std::vector<std::string> lines;       /* the host decoder's line of each */
    uint16_t station = 0xFFFF;
    bool off = false;
};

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
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kSta, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"assoc", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(assoc), WMI_HOST_EVT_PEER_ASSOC_CONF},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    host::htc_host &htc = *h.htc;
    const uint8_t ep = static_cast<uint8_t>(h.htt_ep);
    auto send = [&](const std::string &name, const bytes &m) {
        if (htc.send_wait(ep, m.data(), m.size(), kStepMs) != 0) {
            failure = name + ": not sent";
            return false;
        }
        return true;
    };
    /* Sends m and waits for the T2H message of type want. */
    auto ask = [&](const std::string &name, const bytes &m, uint8_t want) {
        if (!send(name, m))
            return false;
        host::htc_host::message msg;
        while (htc.wait_msg(ep, msg, kStepMs)) {
            if (msg.payload.empty() || msg.payload[0] != want)
                continue;
            s.answers[name] = msg.payload;
            s.lines.push_back(name + ": " + htt_t2h_line(msg.payload.data(), msg.payload.size()));
            return true;
        }
        failure = name + ": no answer";
        return false;
    };
    const uint8_t q = HTT_HOST_T2H_SAWF_QUERY_ANSWER, r = HTT_HOST_T2H_SAWF_RECFG_RSP;
    /* Class 5 (TID 0 while unconfigured) on every candidate id; ids
     * without a peer are dropped. */
    for (uint16_t id = 1; id <= kMaxId; id++)
        if (!send("apply", htt_sawf_apply_msg(5, id)))
            return;
    for (uint16_t id = 1; id <= kMaxId; id++) {
        const std::string n = std::to_string(id);
        if (!ask("classes " + n, htt_sawf_query_msg(0x01, id), q) ||
            !ask("queues " + n, htt_sawf_query_msg(0x03, id, true), q))
            return;
        host::htt_sawf_query_answer a;
        /* The station is the last peer created. */
        if (host::htt_sawf_query_answer_decode(s.answers["classes " + n].data(), s.answers["classes " + n].size(), a) &&
            !a.tid_class.empty() && a.tid_class[0].second == 5)
            s.station = id;
    }
    if (s.station == 0xFFFF) {
        failure = "no peer's TID 0 took class 5";
        return;
    }
    const uint16_t sta = s.station;
    /* Refused ids: nothing changes; a short query is dropped and the next
     * one answers. */
    if (!send("apply 200", htt_sawf_apply_msg(200, sta)) || !send("apply 255", htt_sawf_apply_msg(255, sta)) ||
        !send("short query", bytes{HTT_HOST_H2T_SAWF_QUERY, 0x01}) ||
        !ask("configured", htt_sawf_query_msg(0x89, sta), q) ||
        !ask("unknown peer", htt_sawf_query_msg(0xFF, 0x123), q) || !ask("empty bitmap", htt_sawf_query_msg(0, sta), q))
        return;
    /* Reconfigurations: the flow-form indexes of the first queues, a
     * short one (dropped), an index without a queue and the station's
     * TID 0 in the multi-link (peer) form. */
    for (uint32_t i = 0; i < 6; i++)
        if (!ask("recfg " + std::to_string(i), htt_sawf_msduq_recfg_msg(i, 5, false, (uint8_t)(0x40 + i)), r))
            return;
    bytes short_recfg = htt_sawf_msduq_recfg_msg(0, 5, false, 0x4F);
    short_recfg.resize(7);
    if (!send("short recfg", short_recfg) || !ask("no queue", htt_sawf_msduq_recfg_msg(0xFF, 5, true, 0x50), r) ||
        !ask("ml form", htt_sawf_msduq_recfg_msg(1u << 19 | (uint32_t)sta << 8, 5, true, 0x51), r))
        return;
    if (!send("remove", htt_sawf_apply_msg(5, sta, true)) || !ask("after remove", htt_sawf_query_msg(0x01, sta), q))
        return;
    s.off = h.fw.mode(4).ok();
}

bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    return b;
}

class SawfE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        run_ = new e2e::image_run;
        seen_ = new seen;
        e2e::run_image(
            WLANFW_INT_PATH, [](hostlink::peer &link) { converse(link, *seen_); }, *run_);
    }
    static void TearDownTestSuite()
    {
        delete run_;
        delete seen_;
    }
    void SetUp() override
    {
        std::string all;
        for (const auto &l : seen_->lines)
            all += l + "\n";
        ASSERT_TRUE(seen_->run.failure.empty()) << seen_->run.failure << "\n" << all << run_->log;
    }
    static const bytes &a(const std::string &n) { return seen_->answers[n]; }
    static e2e::image_run *run_;
    static seen *seen_;
};
e2e::image_run *SawfE2E::run_;
seen *SawfE2E::seen_;

TEST_F(SawfE2E, QueriesAnswerTheConfiguredClassPerTidOfTheBitmap)
{
    const uint32_t sta = seen_->station;
    /* TIDs 0, 3 and 7 in ascending order; the refused ids left class 5. */
    EXPECT_EQ(a("configured"), words({0x2Du | sta << 16, 0u | 5u << 8, 3u | 0xFFu << 8, 7u | 0xFFu << 8}));
    /* The classes of the queues: one word per TID of the bitmap (TID 1
     * has no queues). */
    const bytes &qs = a("queues " + std::to_string(sta));
    ASSERT_EQ(qs.size(), 12u);
    EXPECT_EQ(bytes(qs.begin(), qs.begin() + 4), words({0x2Du | sta << 16}));
    EXPECT_EQ(qs[4], 0u);
    EXPECT_EQ(bytes(qs.begin() + 8, qs.end()), words({1u | 0xFFu << 8}));
    EXPECT_EQ(a("unknown peer"), words({0x2Du | 0x123u << 16})) << "word 0 only";
    EXPECT_EQ(a("empty bitmap"), words({0x2Du | sta << 16}));
    EXPECT_EQ(a("after remove"), words({0x2Du | sta << 16, 0u | 0xFFu << 8}));
    /* Ids without a peer answer word 0 only. */
    for (uint16_t id = 1; id <= kMaxId; id++) {
        const bytes &m = a("classes " + std::to_string(id));
        if (m.size() == 4) {
            EXPECT_EQ(m, words({0x2Du | (uint32_t)id << 16}));
        }
    }
}

TEST_F(SawfE2E, ReconfigurationsAnswerTwelveBytesWithTheirErrorCodes)
{
    /* The station's queues have no MSDU-queue information before its
     * first frames: every queue number, in the flow form or the
     * multi-link peer form, answers error 3 with kind 8 and no peer, and
     * echoes the queue number and the cookie. */
    for (uint32_t i = 0; i < 6; i++) {
        const bytes &m = a("recfg " + std::to_string(i));
        SCOPED_TRACE(i);
        ASSERT_EQ(m.size(), 12u);
        EXPECT_EQ(m, (bytes{0x3C, 8, 0xFF, 0xFF, 0, 0, 0, 3, (uint8_t)i, 0, 0, (uint8_t)(0x40 + i)}));
    }
    EXPECT_EQ(a("no queue"), (bytes{0x3C, 8, 0xFF, 0xFF, 0, 0, 0, 3, 0xFF, 0, 0, 0x50}));
    const uint16_t sta = seen_->station;
    EXPECT_EQ(a("ml form"), (bytes{0x3C, 8, 0xFF, 0xFF, 0, 0, 0, 3, 0, (uint8_t)sta, 0x08, 0x51}));
    /* The short one was dropped: no answer carries its cookie. */
    for (const auto &kv : seen_->answers) {
        if (kv.second.size() == 12 && kv.second[0] == 0x3C) {
            EXPECT_NE(kv.second[11], 0x4F) << kv.first;
        }
    }
}

TEST_F(SawfE2E, TheImageStopsCleanlyAfterTheClassTraffic)
{
    EXPECT_TRUE(seen_->off);
    ASSERT_TRUE(run_->code.has_value());
    EXPECT_EQ(*run_->code, 0) << run_->log;
}

}  // namespace
