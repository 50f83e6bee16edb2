// Bluetooth over MCI end to end, as a host runs it: wlanhost switches the
// model's Bluetooth controller on as 9.1, brings WLAN up with an access
// point on 2437 MHz and scripts Bluetooth's links, overflow and restart.
// What the firmware sends Bluetooth prints decoded ("<- bt gpm ..."), bt
// expect waits for it by its fields, the image's register writes (--trace)
// show each message's four transmit words in the MAC coex layer's order,
// and the decoded binary log shows the engine's sends and BT state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "chips/int/coex.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::in_order;
using wlanhost_lines::read_text;

/* The MCI transmit words w0, w1, w2, w3 and the transmit control. */
constexpr uint32_t kTxW0 = MCI_BASE + 0x28u, kTxW1 = MCI_BASE + 0x34u;
constexpr uint32_t kTxW2 = MCI_BASE + 0x30u, kTxW3 = MCI_BASE + 0x2Cu;
constexpr uint32_t kTxCtrl = MCI_BASE + 0x38u;

/* The four words of a GPM as written before its start, or empty when the
 * message's w1 (type and opcode) never comes in that order. */
std::vector<hwio_trace::write> tx_words_of(const std::vector<hwio_trace::write> &w, uint32_t w1, uint32_t w2)
{
    for (size_t i = 3; i + 1 < w.size(); i++)
        if (w[i].addr == kTxW1 && w[i].value == w1 && w[i - 1].addr == kTxW2 && w[i - 1].value == w2)
            return {w[i - 3], w[i - 2], w[i - 1], w[i], w[i + 1]};
    return {};
}

/* Lines wlanhost printed from the decoded log ("== log: ...") holding what. */
size_t printed_log_lines(const std::string &out, const std::string &what)
{
    size_t n = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        n += line.find("== log: ") != std::string::npos && line.find(what) != std::string::npos ? 1u : 0u;
    return n;
}

TEST(CoexBtE2e,
     TheHandshakeCapabilitiesStatusAndConnectionReportReachBluetoothAndItsLinksResetAndRestartBuildTheBtState)
{
    const std::string script = "wlan up\n"
                               "bt on version=9.1 caps=21\n"
                               "wmi init vdevs=16 peers=512\n"
                               "bt expect 0x03 state=0 timeout=20s\n"
                               "bt expect 0x00 major=0 minor=0 cap_cfg=0x81 timeout=20s\n"
                               "bt expect 0x02 query_type=1 timeout=20s\n"
                               "bt expect 0x01 major=9 minor=1 cap_cfg=0x81 timeout=20s\n"
                               "bt expect 0x3c ctr=0 w1=0x3f timeout=20s\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:51\n"
                               "vdev start 0 freq=2437 width=20 streams=2\n"
                               "vdev beacon 0\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:51\n"
                               "bt expect 0x26 ch2g_0=1 ch2g_1=1 war361=0x10 timeout=20s\n"
                               "bt link 1 profile=a2dp interval=40\n"
                               "sleep 300ms\n"
                               "bt link 1 state=down\n"
                               "sleep 300ms\n"
                               "bt overflow\n"
                               "bt expect 0x02 query_type=1 timeout=20s\n"
                               "bt link 2 profile=a2dp interval=40\n"
                               "sleep 300ms\n"
                               "bt reset\n"
                               "bt expect 0x00 cap_cfg=0x1 timeout=20s\n"
                               "sleep 300ms\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "log grep WAL_MCI_GPM_SENT\n"
                               "vdev stop 0\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("coex_bt.log");
    unlink(log.c_str());
    const auto r = wlanhost_traced::run("coex_bt", script, {}, false);
    ASSERT_EQ(r.code, 0) << r.out;

    /* What Bluetooth saw, decoded, in its order: the resume, WLAN's version
     * query with its capability configuration, the status query, the
     * version response to BT's own query and WLAN's capability block. */
    EXPECT_TRUE(in_order(r.out,
                         {"-> bt on 9.1",
                          "<- bt gpm 0x0c/0x03 halt bt gpm: state=0",
                          "<- bt gpm 0x0c/0x00 version query: major=0 minor=0 cap_cfg=0x81",
                          "<- bt gpm 0x0c/0x02 status query: query_type=1",
                          "<- bt gpm 0x0c/0x01 version response: major=9 minor=1 cap_cfg=0x81",
                          "<- bt gpm 0x0c/0x3c wlan capabilities: ctr=0x0 w1=0x3f"}))
        << r.out;
    /* The access point's start makes the WLAN summary: a qualifying 2.4 GHz
     * vdev (bit 0 of the 2.4 GHz flags and their copy, and the last byte,
     * sent shifted by four); then the link's story, the overflow's status
     * query and the restart's version query. */
    EXPECT_TRUE(in_order(r.out,
                         {"VDEV_START_REQUEST_CMDID",
                          "<- bt gpm 0x0c/0x26 connection status: ch5g_0=0 ch2g_0=1 ch5g_1=0 ch2g_1=1 opmode=0 wlm=0 "
                          "ch5g_2=0 ch5g_3=0 war361=0x10",
                          "-> bt link 1 profile=2 state=2",
                          "-> bt link 1 profile=2 state=0",
                          "-> bt overflow",
                          "<- bt gpm 0x0c/0x02 status query: query_type=1",
                          "-> bt reset",
                          "<- bt gpm 0x0c/0x00 version query: major=0 minor=0 cap_cfg=0x1"}))
        << r.out;
    /* BT's capability block (60) came back: the restart's query no longer
     * asks for it (bit 7 of the configuration clear). */
    /* wlanhost prints the engine's send lines of the decoded log. */
    EXPECT_EQ(printed_log_lines(r.out, "WAL_MCI_GPM_SENT: [0xc] [0x0]- Version query"), 2u);
    EXPECT_EQ(printed_log_lines(r.out, "WAL_MCI_GPM_SENT: [0xc] [0x2]- Status Query"), 2u);
    EXPECT_GE(printed_log_lines(r.out, "WAL_MCI_GPM_SENT: [0xc] [0x1] - WLAN Version resp."), 2u);

    /* The version query's words in the layer's order: w0, w3, w2 (the
     * capability configuration), w1 (type and opcode), then the start. */
    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    const auto q = tx_words_of(w, 0x0000000Cu, 0x00000081u);
    ASSERT_EQ(q.size(), 5u) << "the version query's words";
    EXPECT_EQ(q[0].addr, kTxW0);
    EXPECT_EQ(q[1].addr, kTxW3);
    EXPECT_EQ(q[2].addr, kTxW2);
    EXPECT_EQ(q[4].addr, kTxCtrl);
    EXPECT_EQ(q[4].value & 1u, 1u) << "the start";

    const std::string l = read_text(log);
    /* The query waits for BT's response (ack bit 0x10): still set when the
     * handshake's status query follows it, clear at the overflow's. */
    EXPECT_TRUE(in_order(l,
                         {"WAL_MCI_GPM_SENT: [0xc] [0x0]- Version query Major(0x0) Minor(00) Cap_cfg(0x81)",
                          "WAL_MCI_GPM_SENT: [0xc] [0x2]- Status Query : WLAN QueryType(0x1) Source 0x7",
                          "WAL_COEX_BTQ: Overflow(1)",
                          "WAL_MCI_GPM_SENT: [0xc] [0x2]- Status Query : WLAN QueryType(0x1) Source 0x3"}))
        << l;
    const size_t hs = l.find("Status Query : WLAN QueryType(0x1) Source 0x7");
    ASSERT_NE(hs, std::string::npos);
    const std::string hs_line = l.substr(hs, l.find('\n', hs) - hs);
    const size_t ack_at = hs_line.find("pending_msg_ack_bm (0x");
    ASSERT_NE(ack_at, std::string::npos) << hs_line;
    EXPECT_NE(std::stoul(hs_line.substr(ack_at + 22), nullptr, 16) & 0x10u, 0u) << hs_line;
    const size_t ov = l.find("Status Query : WLAN QueryType(0x1) Source 0x3");
    ASSERT_NE(ov, std::string::npos);
    const std::string ov_line = l.substr(ov, l.find('\n', ov) - ov);
    const size_t ack2 = ov_line.find("pending_msg_ack_bm (0x");
    ASSERT_NE(ack2, std::string::npos) << ov_line;
    EXPECT_EQ(std::stoul(ov_line.substr(ack2 + 22), nullptr, 16) & 0x10u, 0u) << ov_line;

    /* The sends the WLAN summary and the capability block log, as sent. */
    EXPECT_TRUE(
        in_order(l,
                 {"WHAL_MCI_GPM_SENT: [0xc] [0x3c] WLAN Capabilities ctr(0x0) cap W1(0x3f) cap W2(0x0) cap B3(0x0)",
                  "WHAL_MCI_GPM_SENT: WLAN Conn Status Report : 5g_ch_3_2_1_0(0x00000000), 2g_ch_1_0(0x0101) "
                  "operating_mode(0x0) wlm(0x0) coexLL(0), war361(0x1), dbam(0)"}))
        << l;

    /* BT's A2DP link into the type-2 list and the manager's stimulus (1, 4);
     * the restart clears it and raises (1, 3). */
    EXPECT_TRUE(in_order(l,
                         {"WAL_COEX_BTPROF_ADD: Status(1) RemoteId(1) ProfileType(2)",
                          "WAL_COEX_MNGR: Error(0x0) mac_bm(",
                          "WAL_COEX_BTPROF_DEL: Status(1) RemoteId(1) ProfileType(2)",
                          "WAL_COEX_BTPROF_ADD: Status(1) RemoteId(2) ProfileType(2)"}))
        << l;
    const size_t add = l.find("WAL_COEX_BTPROF_ADD: Status(1) RemoteId(1)");
    ASSERT_NE(add, std::string::npos);
    EXPECT_NE(l.find("Stimulus(1) Reason(4)", add), std::string::npos) << "the link update's manager call";
    const size_t add2 = l.find("WAL_COEX_BTPROF_ADD: Status(1) RemoteId(2)");
    ASSERT_NE(add2, std::string::npos);
    EXPECT_NE(l.find("Stimulus(1) Reason(3)", add2), std::string::npos) << "the restart's BT state reset";
}

}  // namespace

namespace {

/* Bluetooth's messages as the host scripts them: each reaches the engine,
 * whose receive log reads its fields by the opcode's layout; the refused
 * ones log their error, the crash report logs only for reason 0x8a, an LE
 * link operation and an activity land in BT's state. */
TEST(CoexBtE2e, ScriptedBluetoothMessagesReachTheEngineWithTheirFieldsAndErrors)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "bt expect 0x3c timeout=20s\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:52\n"
                               "vdev start 0 freq=2437 width=20 streams=2\n"
                               "vdev beacon 0\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:52\n"
                               "bt gpm 0x0c 0x2f\n"
                               "bt gpm 0x0c 0x4a 8a\n"
                               "bt gpm 0x0c 0x4a 89\n"
                               "bt gpm 0x0c 0xc8 01\n"
                               "bt le 6 op=22 role=0x21 interval=4 h1=8 h2=100 h3=3\n"
                               "bt activity 9 on\n"
                               "bt gpm 0x0c 0x1f c801\n"
                               "bt status 3 op=0 state=1 kind=3\n"
                               "bt status 3 op=1 state=1\n"
                               "bt status 9 op=1 state=1\n"
                               "sleep 300ms\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev stop 0\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("coex_bt_in.log");
    unlink(log.c_str());
    const auto r = wlanhost_run::run("coex_bt_in", script);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(in_order(r.out,
                         {"-> bt gpm 0x0c/0x2f 00000000000000000000",
                          "-> bt gpm 0x0c/0x4a 8a000000000000000000",
                          "-> bt le 6 op=22 role=33 interval=4 h1=8 h2=100 h3=3",
                          "-> bt activity 9 on",
                          "-> bt status 3 op=0 state=1 kind=3"}))
        << r.out;

    const std::string l = read_text(log);
    EXPECT_TRUE(in_order(l,
                         {"Warn(0x0) status(-1) type(12) subtype(47)",
                          "WAL_COEX_GPM_RECV: subtype[0x4a] timer(",
                          "WAL_COEX_GPM_RECV: Crash Info GPM crash with reason (8a)",
                          "WAL_COEX_GPM_RECV: Subtype[0xc8] is not present in bt2wlan_gpm_indx entries",
                          "WAL_COEX_BTPROF_ADD: Status(1) RemoteId(6) ProfileType(16)",
                          "WAL_COEX_PROC_GPM: Error(0x2000) Warn(0x0) status(14) type(12) subtype(31)"}))
        << l;
    /* Opcode 47's error bit, among what accumulator 2 held before. */
    const size_t e47 = l.find("Warn(0x0) status(-1) type(12) subtype(47)");
    ASSERT_NE(e47, std::string::npos);
    const size_t err_at = l.rfind("WAL_COEX_PROC_GPM: Error(0x", e47);
    ASSERT_NE(err_at, std::string::npos);
    EXPECT_NE(std::stoul(l.substr(err_at + 27), nullptr, 16) & 0x4000u, 0u) << l.substr(err_at, 100);
    EXPECT_EQ(wlanhost_lines::count_of(l, "Crash Info GPM crash with reason"), 1u) << "0x89 only records";
    /* The LE operation's fields by opcode 23's layout 1 1 1 1 2 2 2. */
    EXPECT_NE(l.find(") F1(0x16) F2(0x6) F3(0x21) F4(0x4) F5(0x8) F6(0x64)"), std::string::npos) << l;
    EXPECT_NE(l.find("WAL_COEX_GPM_RECV: subtype[0x17] F7(0x3) F8(0x0) F9(0x0) F10(0x0)"), std::string::npos) << l;
    /* Link status: an activity of kind 3 starts (manager reason 5), a state
     * change of that link (reason 60), and one of a link BT never reported
     * is refused. */
    EXPECT_TRUE(in_order(l,
                         {"WAL_COEX_GPM_RECV: subtype[0x6] timer(",
                          "Stimulus(1) Reason(5)",
                          "Stimulus(1) Reason(60)",
                          "WAL_COEX_PROC_GPM: Error(0x80000000) Warn(0x0) status(10) type(12) subtype(6)"}))
        << l;
    /* The activity's id and state by opcode 11's layout. */
    EXPECT_NE(l.find("WAL_COEX_GPM_RECV: subtype[0xb] timer("), std::string::npos) << l;
    EXPECT_NE(l.find(") F1(0x9) F2(0x1) F3(0x0)"), std::string::npos) << l;
}

}  // namespace

namespace {

/* bt expect fails the script when no GPM of the opcode came with the
 * fields asked for, saying how the last one differed; a GPM matched once
 * does not match again. */
TEST(CoexBtE2e, AnExpectationNoGpmMeetsFailsWithWhatCame)
{
    struct row {
        const char *expects;
        const char *why;
    };
    const row rows[] = {
        {"bt expect 0x00 cap_cfg=0x80 timeout=2s\n",
         "bt expect: no GPM 0x0c/0x00 came with the fields asked for (it came with cap_cfg=129)"},
        {"bt expect 0x03 state=0 timeout=20s\nbt expect 0x03 state=0 timeout=2s\n",
         "bt expect: no GPM 0x0c/0x03 came with the fields asked for"},
    };
    int k = 0;
    for (const row &r : rows) {
        const std::string script =
            std::string("wlan up\nbt on\nwmi init vdevs=16 peers=512\n") + r.expects + "wlan down\n";
        const auto res = wlanhost_run::run("coex_bt_expect" + std::to_string(k++), script);
        EXPECT_NE(res.code, 0) << r.expects;
        EXPECT_NE((res.out + res.err).find(r.why), std::string::npos) << res.out << res.err;
    }
}

}  // namespace

namespace {

/* An LE link whose role byte is 2 is marked for a restart of its LE
 * interval; the next link update asks BT to limit its data length (0x27
 * with 3000 and 3000), BT's long-range answer grants it, and the policy's
 * exit at the vdev's down releases the one LE link it has, once. */
TEST(CoexBtE2e, AnLeLinkAsksBtToLimitItsDataLengthAndTheExitReleasesOnlyThatLink)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "bt expect 0x3c timeout=20s\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:53\n"
                               "vdev start 0 freq=2437 width=20 streams=2\n"
                               "vdev beacon 0\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:53\n"
                               "bt le 7 op=16 role=0x20 interval=4 h1=40 h2=40\n"
                               "bt le 7 op=17 h1=40\n"
                               "bt expect 0x27 op=1 max_tx=3000 max_rx=3000 timeout=5s\n"
                               "bt gpm 0x0c 0x28 00000007b80bb80b\n"
                               "sleep 300ms\n"
                               "vdev down 0\n"
                               "bt expect 0x27 op=1 max_tx=0 max_rx=0 timeout=5s\n"
                               "log wait\n"
                               "log grep WAL_COEX_LE_LR\n"
                               "vdev stop 0\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const auto r = wlanhost_run::run("coex_bt_le", script);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(in_order(r.out,
                         {"-> bt le 7 op=16 role=32",
                          "<- bt gpm 0x0c/0x27 le data length request: op=1 id=0 max_tx=3000 max_rx=3000",
                          "-> bt gpm 0x0c/0x28 00000007b80bb80b0000",
                          "WAL_COEX_LE_LR: status(0) state(0x1) cmd_status(0x0) local_id(0) remote_id(7) max_tx(3000) "
                          "max_rx(3000)"}))
        << r.out;
    EXPECT_EQ(
        wlanhost_lines::count_of(r.out, "] <- bt gpm 0x0c/0x27 le data length request: op=1 id=0 max_tx=0 max_rx=0"),
        1u)
        << "one release for the one LE link (the expect's note aside)";
}

}  // namespace
