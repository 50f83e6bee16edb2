// Stations answering triggers, two processes: the host brings up an access
// point with two associated, authorised stations, and asks the air's
// stations to answer Trigger frames (AIR_TB_ANSWER) of the descriptors the
// image's driver holds (tests/e2e/partner/ul_resp_driver.cpp).  The model
// writes each response PPDU's status with one user per station, the
// firmware reaps it on "WLAN BE" and runs its per-user updates; the driver
// prints what they left per station, which the test reads from the
// image's stdout.  Four stations answering one trigger with several MPDUs
// each make a status longer than one status buffer.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/air_client.h"
#include "host/ce_host.h"
#include "host/image_proc.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr uint8_t kStaA[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x61};
constexpr uint8_t kStaB[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x62};
constexpr uint8_t kStaC[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x63};
constexpr uint8_t kStaD[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x64};
/* A station the access point does not know: no address-search entry. */
constexpr uint8_t kStranger[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x6F};

TEST(AirHost, TriggerAnswerAndItsReplyGoldenBytes)
{
    host::air_trigger t;
    t.type = 4, t.desc_index = 0x12, t.check = 0x34, t.bw = 2;
    host::air_tb_station s;
    memcpy(s.addr, kStaA, 6);
    s.flags = hostlink::AIR_TB_F_BSR | hostlink::AIR_TB_F_SILENT;
    s.mpdus = 3;
    s.sent_bytes = 0x01020304;
    s.queue[0] = 0x11, s.queue[7] = 0xA0B0C0D0;
    bytes want = {14, 4, 0x12, 0x34, 2, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x61, 0x09, 3, 0x04, 0x03, 0x02, 0x01, 0x11};
    want.resize(want.size() + 3 + 6 * 4, 0);
    want.insert(want.end(), {0xD0, 0xC0, 0xB0, 0xA0});
    EXPECT_EQ(host::air_tb_answer(t, {s}), want);
    /* At most the stations one PPDU carries. */
    EXPECT_EQ(host::air_tb_answer(t, std::vector<host::air_tb_station>(9, s)).size(),
              hostlink::AIR_TB_HEAD_BYTES + 1 + 8 * hostlink::AIR_TB_STATION_BYTES);

    uint16_t id = 0;
    uint32_t users = 0;
    EXPECT_TRUE(host::air_tb_resp_decode({0x85, 0x34, 0x12, 2}, &id, &users));
    EXPECT_EQ(id, 0x1234u);
    EXPECT_EQ(users, 2u);
    EXPECT_FALSE(host::air_tb_resp_decode({0x85, 0x34, 0x12}, &id, &users));
    EXPECT_FALSE(host::air_tb_resp_decode({hostlink::AIR_RX_REAPED, 0x34, 0x12, 2}, &id, &users));
}

/* The value after "key=" in line, up to the next blank. */
std::string field(const std::string &line, const std::string &key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

/* The driver's lines as the image prints them. */
struct driver_lines {
    std::mutex m;
    std::vector<std::string> lines;

    void add(const std::string &l)
    {
        std::lock_guard<std::mutex> g(m);
        if (l.rfind("ul-drv ", 0) == 0)
            lines.push_back(l);
    }
    /* The last line starting with prefix and holding every key=value. */
    std::string find(const std::string &prefix, const std::map<std::string, std::string> &keys = {})
    {
        std::lock_guard<std::mutex> g(m);
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            bool ok = it->rfind(prefix, 0) == 0;
            for (const auto &[k, v] : keys)
                ok = ok && field(*it, k) == v;
            if (ok)
                return *it;
        }
        return "";
    }
};

/* What one answer left: the PPDU line and each station's line. */
struct answer_seen {
    uint32_t users = 0;
    std::string ppdu, a, b, c, d;
};

struct conversation {
    driver_lines drv;
    std::string failure;
    std::vector<answer_seen> seen;
};

/* The access point up with its own peer, and the stations created,
 * associated (HE) and authorised. */
bool stations_up(host::wmi_host &wmi, host::wmi_vdev_create_params &ap, std::string &failure,
                 const std::vector<const uint8_t *> &stas = {kStaA, kStaB})
{
    using namespace host;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    std::vector<std::tuple<const char *, uint32_t, std::vector<uint8_t>, uint32_t>> steps = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
    };
    for (const uint8_t *sta : stas) {
        steps.push_back(
            {"station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, sta, 0), WMI_HOST_EVT_PEER_CREATE_RESP});
        steps.push_back({"assoc",
                         WMI_HOST_CMD_PEER_ASSOC,
                         wmi_peer_assoc_tlvs(wmi_peer_assoc_he80_2ss(0, sta)),
                         WMI_HOST_EVT_PEER_ASSOC_CONF});
        steps.push_back({"authorise", WMI_HOST_CMD_PEER_SET_PARAM, wmi_peer_set_param_tlvs(0, sta, 3, 1), 0});
    }
    for (const auto &[what, cmd, tlvs, answer] : steps) {
        wmi_event e;
        if (wmi.send_cmd(cmd, tlvs, kStepMs) != 0 || (answer != 0 && !wmi.wait_event(answer, e, kStepMs))) {
            failure = what;
            return false;
        }
    }
    return true;
}

host::air_tb_station sta(const uint8_t addr[6], std::map<uint32_t, uint32_t> queue, uint8_t flags = 0,
                         uint32_t sent = 0, uint8_t mpdus = 1)
{
    host::air_tb_station s;
    memcpy(s.addr, addr, 6);
    s.mpdus = mpdus;
    for (const auto &[tid, b] : queue)
        s.queue[tid] = b;
    s.flags = flags;
    s.sent_bytes = sent;
    return s;
}

using answer_list = std::vector<std::pair<host::air_trigger, std::vector<host::air_tb_station>>>;

/* The host side of a conversation: the stations up, the driver's three
 * descriptors (BSRP, basic, basic) read from its lines, then the answers
 * make_answers gives for them, each sent and waited for until the driver
 * printed its PPDU; what each left goes to c.seen. */
void converse(hostlink::peer &link, conversation &c, const std::vector<const uint8_t *> &stas,
              const std::function<answer_list(const host::air_trigger *)> &make_answers)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(c.failure, kStepMs))
        return;
    std::mutex m;
    std::vector<std::pair<uint16_t, uint32_t>> resps;
    h.ce->on_other([&](uint8_t ch, const std::vector<uint8_t> &p) {
        uint16_t id = 0;
        uint32_t users = 0;
        if (ch == hostlink::CH_AIR && host::air_tb_resp_decode(p, &id, &users)) {
            std::lock_guard<std::mutex> g(m);
            resps.push_back({id, users});
        }
    });
    host::wmi_host &wmi = *h.wmi;
    host::wmi_vdev_create_params ap;
    if (!stations_up(wmi, ap, c.failure, stas))
        return;
    host::air_trigger trig[3];
    const auto printed = [&] { return !c.drv.find("ul-drv trig", {{"n", "2"}}).empty(); };
    if (!e2e::echo_until(wmi, printed, 0x2F00u, kStepMs)) {
        c.failure = "echo";
        return;
    }
    for (uint32_t k = 0; k < 3; k++) {
        const std::string l = c.drv.find("ul-drv trig", {{"n", std::to_string(k)}});
        if (l.empty()) {
            c.failure = "descriptor " + std::to_string(k) + " not printed";
            return;
        }
        trig[k].type = (uint8_t)std::stoul(field(l, "type"));
        trig[k].desc_index = (uint8_t)std::stoul(field(l, "index"));
        trig[k].check = (uint8_t)std::stoul(field(l, "check"));
        trig[k].bw = 2;
    }
    uint32_t n = 0;
    for (const auto &[t, stations] : make_answers(trig)) {
        const bytes msg = host::air_tb_answer(t, stations);
        if (!link.send(hostlink::CH_AIR, msg.data(), msg.size())) {
            c.failure = "answer not sent";
            return;
        }
        answer_seen s;
        uint16_t id = 0;
        auto done = [&] {
            {
                std::lock_guard<std::mutex> g(m);
                if (resps.size() <= n)
                    return false;
                id = resps[n].first;
                s.users = resps[n].second;
            }
            s.ppdu = c.drv.find("ul-drv ppdu", {{"id", std::to_string(id)}});
            return !s.ppdu.empty();
        };
        if (!e2e::echo_until(wmi, done, 0x3000u + 0x100u * n, kStepMs) || !done()) {
            c.failure = "answer " + std::to_string(n) + " not processed";
            return;
        }
        s.a = c.drv.find("ul-drv sta=a", {{"ppdu", std::to_string(id)}});
        s.b = c.drv.find("ul-drv sta=b", {{"ppdu", std::to_string(id)}});
        s.c = c.drv.find("ul-drv sta=c", {{"ppdu", std::to_string(id)}});
        s.d = c.drv.find("ul-drv sta=d", {{"ppdu", std::to_string(id)}});
        c.seen.push_back(s);
        n++;
    }
}

/* The image with the driver, the conversation run against it; the image's
 * output for a failure's message. */
std::string run_conversation(conversation &c, const std::vector<const uint8_t *> &stas,
                             const std::function<answer_list(const host::air_trigger *)> &make_answers)
{
    auto p = host::image_proc::start(WLANFW_INT_MLO_PATH, {}, {{"UL_RESP_DRIVER", "1"}});
    if (!p) {
        c.failure = "image not started";
        return "";
    }
    p->set_line_sink([&c](bool err, const std::string &l) {
        if (!err)
            c.drv.add(l);
    });
    if (!p->wait_for_line(false, "Entering main() ...", 60s)) {
        c.failure = "image not up";
        return p->err();
    }
    hostlink::peer link;
    if (!link.connect(p->link(), 60000)) {
        c.failure = "no link " + p->link();
        return p->err();
    }
    std::atomic<bool> done{false};
    std::thread t([&] {
        converse(link, c, stas, make_answers);
        done = true;
    });
    while (!done)
        p->pump_output(50ms);
    t.join();
    p->kill(SIGTERM);
    if (p->wait_exit(120s) != 0 && c.failure.empty())
        c.failure = "image exit";
    return "\n---- image stdout\n" + p->out() + "\n---- image stderr\n" + p->err();
}

TEST(UlRespE2E, StationsAnswerTriggersAndTheImageKeepsTheirUplinkQueues)
{
    conversation c;
    const std::string log = run_conversation(c, {kStaA, kStaB}, [](const host::air_trigger *trig) {
        host::air_trigger wrong_check = trig[2];
        wrong_check.check = (uint8_t)(wrong_check.check + 1);
        host::air_trigger past_pool = trig[2];
        past_pool.desc_index = 0xFF;
        return answer_list{
            /* BSRP: a reports TIDs 0 and 6 in its QoS Null, b a BSR of its
             * whole 4096 bytes, and a station the search does not know. */
            {trig[0],
             {sta(kStaA, {{0, 1008}, {6, 300000}}),
              sta(kStaB, {{0, 4096}}, hostlink::AIR_TB_F_BSR),
              sta(kStranger, {{0, 2000}})}},
            /* Basic: a sends 1500 of its 4096 bytes of TID 0; b stays silent. */
            {trig[1], {sta(kStaA, {{0, 4096}}, 0, 1500), sta(kStaB, {{0, 9999}}, hostlink::AIR_TB_F_SILENT)}},
            /* The answers name a descriptor by a check byte it does not hold,
             * and one past the pool: the response counts as unsolicited HE. */
            {wrong_check, {sta(kStaA, {{5, 2048}}, hostlink::AIR_TB_F_QOS_NULL)}},
            {past_pool, {sta(kStaB, {{7, 512}}, hostlink::AIR_TB_F_QOS_NULL)}},
        };
    });
    ASSERT_EQ(c.failure, "") << log;
    ASSERT_EQ(c.seen.size(), 4u) << log;

    /* BSRP: three users, the stranger only in the soc counters. */
    const answer_seen &bsrp = c.seen[0];
    EXPECT_EQ(bsrp.users, 3u);
    EXPECT_EQ(field(bsrp.ppdu, "updates"), "2") << bsrp.ppdu;
    EXPECT_EQ(field(bsrp.ppdu, "ok"), "3") << bsrp.ppdu;
    EXPECT_EQ(field(bsrp.ppdu, "answered"), "11,00,00") << bsrp.ppdu;
    EXPECT_EQ(field(bsrp.a, "resp"), "5") << bsrp.a;
    EXPECT_EQ(field(bsrp.a, "be"), "1008") << bsrp.a;
    /* 300000 bytes as its Queue Size gives them: scale 3, 5 units. */
    EXPECT_EQ(field(bsrp.a, "vo"), std::to_string(148480 + 5 * 32768)) << bsrp.a;
    EXPECT_EQ(field(bsrp.a, "est"), "0") << "a BSRP response leaves the estimate";
    EXPECT_EQ(field(bsrp.b, "resp"), "5") << bsrp.b;
    /* b's BSR of 4096 bytes over all ACs: a quarter on each. */
    EXPECT_EQ(field(bsrp.b, "vo"), "1024") << bsrp.b;
    EXPECT_EQ(field(bsrp.b, "acs"), "15") << bsrp.b;

    /* Basic: a's queue less what it carried, quantised (1536). */
    const answer_seen &basic = c.seen[1];
    EXPECT_EQ(basic.users, 1u);
    EXPECT_EQ(field(basic.ppdu, "answered"), "11,10,00") << basic.ppdu;
    /* Peer events: a's QoS data is the one data event; each user that
     * answered a named descriptor (a and b, then a) one trigger event. */
    EXPECT_EQ(field(basic.ppdu, "events"), "1,3") << basic.ppdu;
    EXPECT_EQ(field(basic.a, "resp"), "1") << basic.a;
    EXPECT_EQ(field(basic.a, "be"), std::to_string(4096 - 1536)) << basic.a;
    EXPECT_EQ(field(basic.b, "vo"), "1024") << "a silent station keeps what it reported";

    /* A check byte the descriptor does not hold is counted; a pool index
     * past the pool names no descriptor.  Both count as unsolicited HE. */
    const answer_seen &wrong = c.seen[2], &past = c.seen[3];
    EXPECT_EQ(field(wrong.ppdu, "mismatch"), "1") << wrong.ppdu;
    EXPECT_EQ(field(wrong.a, "resp"), "9") << wrong.a;
    /* The QoS Null's 34 bytes come off the Queue Size on its grid (48). */
    EXPECT_EQ(field(wrong.a, "vi"), std::to_string(2048 - 48)) << wrong.a;
    EXPECT_EQ(field(past.ppdu, "mismatch"), "1") << past.ppdu;
    EXPECT_EQ(field(past.b, "resp"), "9") << past.b;
    EXPECT_EQ(field(past.b, "vo"), std::to_string(512 - 48)) << past.b;
    EXPECT_EQ(field(past.ppdu, "answered"), "11,10,00") << past.ppdu;
    EXPECT_EQ(field(past.ppdu, "updates"), "5") << past.ppdu;
}

/* Four stations answer one basic trigger, each with its A-MPDU of six
 * MPDUs on its own TID: the MAC's status of the PPDU (an MPDU record per
 * MPDU, the four users, the PHY's signalling and the end container) is
 * longer than a status buffer and goes on in the next after a filler.
 * The image takes both buffers as one complete PPDU and every user's data
 * reaches its station's peer: one data event each, its MPDUs counted and
 * the Queue Size its frame carried kept for its AC.  A one-station answer
 * before it takes one buffer. */
TEST(UlRespE2E, FourStationsAnswerInAStatusOverTwoBuffersAndEveryUsersFrameIsTaken)
{
    constexpr uint8_t kMpdus = 6;
    conversation c;
    const std::string log = run_conversation(c, {kStaA, kStaB, kStaC, kStaD}, [](const host::air_trigger *trig) {
        return answer_list{
            {trig[2], {sta(kStaA, {{5, 2048}}, hostlink::AIR_TB_F_QOS_NULL)}},
            {trig[1],
             {sta(kStaA, {{0, 4096}}, 0, 1500, kMpdus),
              sta(kStaB, {{1, 4096}}, 0, 1500, kMpdus),
              sta(kStaC, {{5, 4096}}, 0, 1500, kMpdus),
              sta(kStaD, {{6, 4096}}, 0, 1500, kMpdus)}},
        };
    });
    ASSERT_EQ(c.failure, "") << log;
    ASSERT_EQ(c.seen.size(), 2u) << log;
    const answer_seen &one = c.seen[0], &four = c.seen[1];
    EXPECT_EQ(one.users, 1u);
    EXPECT_EQ(four.users, 4u);
    EXPECT_EQ(field(one.ppdu, "outcome"), "1") << one.ppdu;
    EXPECT_EQ(field(four.ppdu, "outcome"), "1") << four.ppdu << log;
    const auto num = [](const std::string &l, const char *k) {
        const std::string v = field(l, k);
        return v.empty() ? -1L : std::stol(v);
    };
    const auto events = [](const std::string &l) {
        const std::string v = field(l, "events");
        return v.empty() ? -1L : std::stol(v.substr(0, v.find(',')));
    };
    EXPECT_EQ(num(four.ppdu, "okbufs") - num(one.ppdu, "okbufs"), 2) << "two status buffers\n"
                                                                     << one.ppdu << "\n"
                                                                     << four.ppdu;
    EXPECT_EQ(num(four.ppdu, "ok") - num(one.ppdu, "ok"), 4 * kMpdus) << four.ppdu;
    EXPECT_EQ(events(four.ppdu) - events(one.ppdu), 4) << "one data event per user\n" << four.ppdu;
    /* Each station's AC: its queue less what it carried, quantised (as in
     * the basic answer above). */
    const std::vector<std::pair<const std::string *, const char *>> per = {
        {&four.a, "be"}, {&four.b, "bk"}, {&four.c, "vi"}, {&four.d, "vo"}};
    for (const auto &[line, ac] : per) {
        ASSERT_FALSE(line->empty()) << log;
        EXPECT_EQ(field(*line, ac), std::to_string(4096 - 1536)) << *line;
        EXPECT_EQ(field(*line, "resp"), "1") << *line;
    }
}

TEST(UlRespE2E, WlanhostShowsAStationsAnswersBeingReaped)
{
    const std::string script = test_support::run_path("ul_answer.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:61\n"
                             "peer assoc 0 02:0a:f5:10:20:61\n"
                             "air answer 02:0a:f5:10:20:61 1008\n"
                             "air answer 02:0a:f5:10:20:61 4096 tid=6 trigger=basic sent=1500 bsr=on\n"
                             "air answer 02:0a:f5:10:20:6f 512\n"
                             "vdev down 0\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("ul_answer", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("-> air 02:0a:f5:10:20:61 answers a BSRP trigger: 1008 bytes queued on TID 0"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("answers a basic trigger: 4096 bytes queued on TID 6, 1500 sent, with a BSR"), std::string::npos)
        << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, ", reaped by the firmware"), 3u) << out;
}

}  // namespace
