// The first whole access-point conversation, two processes: the host
// brings WLAN up through the firmware service (mode 0), opens HTC, takes
// the service-ready events and answers them with WMI init, which the ready
// event answers.  Then an AP vdev (0) is created, started on 5180 MHz
// (the success response once the radio is on the channel) and brought up;
// a station (02:0a:f5:10:20:40) is created on it as a peer (0x601a),
// associated as a two-stream HT/VHT station (0x6006) and deleted (0x6007,
// sent once the lower layers have released the peer); the vdev is
// stopped (0x5002), taken down and deleted (0x5006), and WLAN goes off
// (mode 4).  On the way the image refuses, each with its own answer: a
// peer create for the all-zero MAC (0x601a status 1), an association of a
// peer that does not exist (0x6006 status 1) and a delete of a peer that
// does not exist (0x6007 at once); a delete naming vdev 32 gets no answer.
//
// Every event is checked byte for byte, and each step ends with an echo:
// nothing but the step's own answer may come before the echo's.
//
// The host's builders and readable lines for peers are checked first, in
// process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "hw/hw_tqm.h"
#include "hw/hw_wbm.h"
#include "tests/e2e/wlan_up.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kStation[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
constexpr uint8_t kStranger[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};
constexpr uint8_t kZeroMac[6] = {};

using e2e::le_words;

bytes cat(std::initializer_list<bytes> parts)
{
    bytes b;
    for (const bytes &p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

/* ---- the host's side, in process ------------------------------------------------------ */

TEST(ApScenarioHost, PeerCreateAndDeleteCommandsGoldenBytesAndLines)
{
    EXPECT_EQ(host::wmi_peer_create_tlvs(0, kStation, 0), le_words({0x003A0010, 0, 0x10F50A02, 0x4020, 0}));
    EXPECT_EQ(host::wmi_peer_delete_tlvs(0, kStation), le_words({0x003F000C, 0, 0x10F50A02, 0x4020}));
    EXPECT_EQ(host::wmi_peer_create_line(0, kStation, 0), "peer create: vdev 0 02:0a:f5:10:20:40 type 0 (default)");
    EXPECT_EQ(host::wmi_peer_create_line(3, kZeroMac, 1), "peer create: vdev 3 00:00:00:00:00:00 type 1 (BSS)");
    EXPECT_EQ(host::wmi_peer_create_line(1, kStation, 0x81), "peer create: vdev 1 02:0a:f5:10:20:40 type 129");
    EXPECT_EQ(host::wmi_peer_delete_line(0, kStation), "peer delete: vdev 0 02:0a:f5:10:20:40");
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_PEER_CREATE), std::string("PEER_CREATE_CMDID"));
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_PEER_DELETE), std::string("PEER_DELETE_CMDID"));
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_PEER_ASSOC), std::string("PEER_ASSOC_CMDID"));
    EXPECT_EQ(host::wmi_event_name(host::WMI_HOST_EVT_PEER_CREATE_RESP), std::string("PEER_CREATE_RESP_EVENTID"));
    EXPECT_EQ(host::wmi_event_name(host::WMI_HOST_EVT_PEER_ASSOC_CONF), std::string("PEER_ASSOC_CONF_EVENTID"));
    EXPECT_EQ(host::wmi_event_name(host::WMI_HOST_EVT_PEER_DELETE_RESP), std::string("PEER_DELETE_RESP_EVENTID"));
}

TEST(ApScenarioHost, TwoStreamVhtStationAssocGoldenBytes)
{
    const host::wmi_peer_assoc_params p = host::wmi_peer_assoc_vht80_2ss(0, kStation);
    const bytes fixed = cat({le_words({0x004600C8, 0x10F50A02, 0x4020, 0, 0, 1, 0x06003001, 0x0421, 10, 0x01EF, 65535,
                                       8, 0, 2, 0x038001B1, 10, 0, 0, 8, 16, 0}),
                             bytes(40, 0), bytes(80, 0)});
    ASSERT_EQ(fixed.size(), 4u + host::WMI_HOST_PEER_ASSOC_FIXED_BYTES);
    const bytes want = cat({fixed,
                            le_words({0x00110008}), {12, 18, 24, 36, 48, 72, 96, 108},
                            le_words({0x00110010}), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                            le_words({0x00470010, 780, 0xFFFA, 780, 0xFFFA}),
                            le_words({0x00120000, 0x00120000, 0x00120000, 0x00120000})});
    EXPECT_EQ(host::wmi_peer_assoc_tlvs(p), want);
    EXPECT_EQ(host::wmi_peer_assoc_line(p),
              "peer assoc: vdev 0 02:0a:f5:10:20:40 aid 1 phymode 10 (VHT 80 MHz) streams 2 flags 0x06003001 "
              "(auth HT 40MHz VHT 80MHz) caps 0x0421 listen 10 HT caps 0x01ef VHT caps 0x038001b1 A-MPDU 65535 "
              "density 8 us");
    EXPECT_EQ(host::wmi_peer_assoc_rates_line(p),
              "rates: legacy 8 (6 9 12 18 24 36 48 54 Mb/s), HT MCS 16 (0-15), VHT MCS rx 0xfffa tx 0xfffa "
              "(max 780/780 Mb/s)");
}

TEST(ApScenarioHost, AssocLinesOfOtherStations)
{
    host::wmi_peer_assoc_params p;
    p.vdev_id = 2;
    std::copy(kStranger, kStranger + 6, p.mac);
    p.aid = 7;
    p.phymode = 2;
    p.flags = 0;
    p.legacy_rates = {2, 4, 11, 22};
    p.ht_rates = {0, 1, 2, 5, 7, 8};
    p.he_mcs.resize(2);
    EXPECT_EQ(host::wmi_peer_assoc_line(p),
              "peer assoc: vdev 2 02:0a:f5:10:20:41 aid 7 phymode 2 (legacy CCK) streams 1 flags 0x00000000 "
              "caps 0x0000 listen 0 HT caps 0x0000 VHT caps 0x00000000 A-MPDU 0 density 0 us");
    EXPECT_EQ(host::wmi_peer_assoc_rates_line(p),
              "rates: legacy 4 (1 2 5.5 11 Mb/s), HT MCS 6 (0-2 5 7-8), VHT MCS rx 0x0000 tx 0x0000 "
              "(max 0/0 Mb/s), HE MCS-NSS records 2");
    p.legacy_rates.clear();
    p.ht_rates.clear();
    p.he_mcs.clear();
    EXPECT_EQ(host::wmi_peer_assoc_rates_line(p), "rates: legacy 0, HT MCS 0, VHT MCS rx 0x0000 tx 0x0000 (max 0/0 Mb/s)");
    const struct {
        uint32_t phymode;
        const char *text;
    } modes[] = {{0, "legacy OFDM 5 GHz"}, {4, "HT 20 MHz"}, {6, "HT 40 MHz"}, {15, "VHT 160 MHz"},
                 {20, "HE 160 MHz"}, {30, "EHT 320 MHz"}, {33, "phymode 33"}};
    for (const auto &m : modes)
        EXPECT_EQ(host::wmi_peer_phymode_text(m.phymode), m.text) << m.phymode;
}

/* ---- the conversation ------------------------------------------------------------------ */

/* One command and what it brought: the events before its answer (or, for
 * a command without answer, before the echo behind it), the answer, and
 * the events between the answer and the echo. */
struct step {
    std::string what;
    bool sent = false;
    std::vector<host::wmi_event> before;
    std::optional<host::wmi_event> answer;
    std::vector<host::wmi_event> after;
    bool echoed = false;
    int echo_rc = 0;   /* the echo's send status */
};

struct seen {
    std::string failure;
    uint32_t ready_status = 0xFFFFFFFF;
    std::vector<step> steps;
    bool off = false;
    uint32_t tqm_ent_count = 0;         /* entrance descriptors the TQM model took */
    std::vector<uint32_t> tqm_ent_last; /* the last one's words */
};

/* Sends the command, waits for the event `answer_id` (0: none expected),
 * then an echo behind it.  False, with the failure set, when something of
 * that did not happen: the conversation stops there. */
bool run_step(host::wmi_host &wmi, seen &s, const char *what, uint32_t cmd_id, const bytes &tlvs,
              uint32_t answer_id)
{
    step st;
    st.what = what;
    st.sent = wmi.send_cmd(cmd_id, tlvs, kStepMs) == 0;
    if (st.sent && answer_id != 0) {
        host::wmi_event e;
        if (wmi.wait_event(answer_id, e, kEventsMs, [&st](const host::wmi_event &x) {
                if (!e2e::is_unordered_event(x.id))
                    st.before.push_back(x);
            }))
            st.answer = e;
    }
    if (st.sent) {
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {0xEC000000u + static_cast<uint32_t>(s.steps.size())});
        auto &into = answer_id != 0 ? st.after : st.before;
        host::wmi_event e;
        st.echo_rc = wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs);
        st.echoed =
            st.echo_rc == 0 && wmi.wait_event(host::WMI_HOST_ECHO, e, kStepMs, [&into](const host::wmi_event &x) {
                if (!e2e::is_unordered_event(x.id))
                    into.push_back(x);
            });
    }
    s.steps.push_back(st);
    if (!st.sent)
        s.failure = std::string(what) + ": not sent";
    else if (answer_id != 0 && !st.answer)
        s.failure = std::string(what) + ": no answer";
    else if (!st.echoed)
        s.failure = std::string(what) + ": no echo behind it (echo send status " + std::to_string(st.echo_rc) + ")";
    return s.failure.empty();
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    s.ready_status = h.ready_status;
    host::wmi_host &wmi = *h.wmi;

    host::wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    ap.type = host::WMI_HOST_VDEV_TYPE_AP;
    host::wmi_vdev_start_params start;
    start.vdev_id = 0;
    host::wmi_vdev_up_params up;
    up.vdev_id = 0;
    using namespace host;
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"peer create, all-zero MAC",
         WMI_HOST_CMD_PEER_CREATE,
         wmi_peer_create_tlvs(0, kZeroMac, 0),
         WMI_HOST_EVT_PEER_CREATE_RESP},
        {"peer create", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kStation, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"peer assoc, unknown peer",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kStranger)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"peer assoc",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kStation)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"peer delete, unknown peer",
         WMI_HOST_CMD_PEER_DELETE,
         wmi_peer_delete_tlvs(0, kStranger),
         WMI_HOST_EVT_PEER_DELETE_RESP},
        {"peer delete, vdev 32", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(32, kStation), 0},
        {"peer delete", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, kStation), WMI_HOST_EVT_PEER_DELETE_RESP},
        {"vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED},
        /* Down flushes the binary log: the flush's completion, which the log
         * timer sends, answers it. */
        {"vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(0), host::DBGLOG_HOST_EVT_FLUSH_COMPLETE},
        {"vdev delete", WMI_HOST_CMD_VDEV_DELETE, wmi_vdev_delete_tlvs(0), WMI_HOST_EVT_VDEV_DELETE_RESP},
    };
    for (const auto &st : steps)
        if (!run_step(wmi, s, st.what, st.cmd, st.tlvs, st.answer))
            return;
    /* What the image's TQM model took from the entrance ring. */
    s.tqm_ent_count = e2e::diag_read32(h.fw, hw_tqm::CTL_ENT_COUNT);
    for (uint32_t w = 0; s.tqm_ent_count != 0 && s.tqm_ent_count < 0x1000 && w < 8; w++) {
        e2e::diag_write32(h.fw, hw_tqm::CTL_ENT_INDEX, (s.tqm_ent_count - 1) * 8 + w);
        s.tqm_ent_last.push_back(e2e::diag_read32(h.fw, hw_tqm::CTL_ENT_DATA));
    }
    s.off = h.fw.mode(4).ok();
}

/* The AP as a host driver runs it: the vdev's own peer (the vdev's MAC)
 * is created once the vdev is up, then a station joins; the station and
 * then the own peer are deleted while the vdev is still up, and the vdev
 * is torn down.  own_first: the own peer is created before the station
 * (as a driver does); otherwise after it. */
void converse_own_peer(hostlink::peer &link, seen &s, bool own_first)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    s.ready_status = h.ready_status;
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    struct cmd_step {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    };
    const cmd_step head[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
    };
    const cmd_step own_create = {
        "own peer create", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP};
    const cmd_step sta_create = {
        "peer create", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kStation, 0), WMI_HOST_EVT_PEER_CREATE_RESP};
    const cmd_step tail[] = {
        {"peer assoc",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kStation)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"peer delete", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, kStation), WMI_HOST_EVT_PEER_DELETE_RESP},
        {"own peer delete", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, ap.mac), WMI_HOST_EVT_PEER_DELETE_RESP},
        {"vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED},
        {"vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(0), host::DBGLOG_HOST_EVT_FLUSH_COMPLETE},
        {"vdev delete", WMI_HOST_CMD_VDEV_DELETE, wmi_vdev_delete_tlvs(0), WMI_HOST_EVT_VDEV_DELETE_RESP},
    };
    for (const auto &st : head)
        if (!run_step(wmi, s, st.what, st.cmd, st.tlvs, st.answer))
            return;
    const cmd_step *order[] = {own_first ? &own_create : &sta_create, own_first ? &sta_create : &own_create};
    for (const cmd_step *st : order)
        if (!run_step(wmi, s, st->what, st->cmd, st->tlvs, st->answer))
            return;
    for (const auto &st : tail)
        if (!run_step(wmi, s, st.what, st.cmd, st.tlvs, st.answer))
            return;
    s.off = h.fw.mode(4).ok();
}

/* What the peer delete with the TQM's answers held saw. */
struct held_delete {
    std::string failure;
    uint32_t cmds_before = 0, cmds_at_release = 0;
    uint32_t held = 0;                     /* statuses held when released */
    std::vector<host::wmi_event> early;    /* events before the release */
    std::optional<host::wmi_event> answer; /* the delete response, after it */
    bool off = false;
    uint32_t kinds = 0; /* buffer kinds of the held marker frames (bit k) */
};

/* Which model holds its answers while the peer is deleted: the TQM its
 * statuses, or the WBM the marker frames it hands back on ring 13. */
enum class holder { tqm_statuses, wbm_returns };

/* The access point with a station as converse() has it, whose delete is
 * sent while a model holds its answers: the TQM the statuses of commands
 * taken after the delete (the flushes of the station's TIDs), or the WBM
 * the marker frames the delete queues.  Once something is held, the
 * events up to then are taken without waiting, then the answers are released
 * and the delete response awaited.  With no_tids the host's WMI init asks
 * for peers created without TIDs. */
void converse_held_delete(hostlink::peer &link, held_delete &d, holder who = holder::tqm_statuses, bool no_tids = false)
{
    const uint32_t hold_reg = who == holder::tqm_statuses ? hw_tqm::CTL_HOLD : hw_wbm::CTL_RET_HOLD;
    e2e::host_session h(link, kStepMs);
    if (no_tids)
        h.res_flags2 = host::WMI_RES_FLAGS2_NO_CREATE_TIDS;
    if (!h.up(d.failure, kStepMs) || !h.open_pipes(d.failure) || !h.wmi_ready(d.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    seen s;
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } head[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"peer create", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kStation, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"peer assoc",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kStation)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
    };
    /* A peer without TIDs is deleted right after its creation: the
     * association is what would bring its first TIDs. */
    for (const auto &st : head) {
        if (no_tids && st.cmd == WMI_HOST_CMD_PEER_ASSOC)
            continue;
        if (!run_step(wmi, s, st.what, st.cmd, st.tlvs, st.answer)) {
            d.failure = s.failure;
            return;
        }
    }
    d.cmds_before = e2e::diag_read32(h.fw, hw_tqm::CTL_CMD_COUNT);
    if (!e2e::diag_write32(h.fw, hold_reg, 1)) {
        d.failure = "hold not set";
        return;
    }
    if (wmi.send_cmd(WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, kStation), kStepMs) != 0) {
        d.failure = "peer delete: not sent";
        return;
    }
    /* Waits for held statuses, and with the WBM holding for the marker
     * frame among its returns (other returns may be held before it): an
     * event, not a time: the deadline only ends a run that went wrong. */
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
    auto waiting = [&]() {
        d.held = e2e::diag_read32(h.fw, hold_reg);
        if (who == holder::wbm_returns)
            d.kinds = e2e::diag_read32(h.fw, hw_wbm::CTL_RET_KINDS);
        return (d.held == 0 || (who == holder::wbm_returns && (d.kinds & (1u << 7)) == 0)) &&
               std::chrono::steady_clock::now() < end;
    };
    while (waiting())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d.cmds_at_release = e2e::diag_read32(h.fw, hw_tqm::CTL_CMD_COUNT);
    host::wmi_event e;
    while (wmi.next_event(e, 0))
        if (!e2e::is_unordered_event(e.id))
            d.early.push_back(e);
    if (d.held == 0) {
        d.failure = who == holder::tqm_statuses ? "the TQM model held no status" : "the WBM model held no return";
        return;
    }
    (void)e2e::diag_write32(h.fw, hold_reg, 0);
    if (wmi.wait_event(WMI_HOST_EVT_PEER_DELETE_RESP, e, kEventsMs))
        d.answer = e;
    else
        d.failure = "peer delete: no answer";
    d.off = h.fw.mode(4).ok();
}

std::string lines(const std::vector<host::wmi_event> &evts)
{
    std::string s;
    for (const host::wmi_event &e : evts)
        s += "\n  " + host::wmi_event_line(e) + " " + host::wmi_tlv_summary(e.payload.data(), e.payload.size());
    return s.empty() ? " none" : s;
}

bytes start_resp_done(uint32_t vdev_id)
{
    /* Status 0, type 0 (start), the PHY's transmit chain mask (one chain),
     * SMPS word 3, pdev 0, streams 2/2, link 0xFF. */
    bytes b = le_words({0x00280038, vdev_id, 0, 0, 0, 1, 3, 0, 2, 2, 0, 0xFF});
    b.resize(60, 0);
    return b;
}

}  // namespace

TEST(ApScenarioE2E, VdevPeerCreateAssocDeleteAndTeardownEachEventByteForByte)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    // A conversation that stopped early still has its steps so far checked.
    EXPECT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.ready_status, 0u);

    // MAC words of the station and of the stranger.
    constexpr uint32_t kLo = 0x10F50A02, kStaHi = 0x4020, kStrangerHi = 0x4120;
    const struct {
        const char *what;
        std::optional<bytes> answer;   /* nullopt: the command has no answer */
    } want[] = {
        {"vdev create", std::nullopt},
        {"vdev start", start_resp_done(0)},
        {"vdev up", std::nullopt},
        {"peer create, all-zero MAC", le_words({0x03640010, 0, 0, 0, 1})},
        {"peer create", le_words({0x03640010, 0, kLo, kStaHi, 0})},
        {"peer assoc, unknown peer", le_words({0x01B20010, 0, kLo, kStrangerHi, 1})},
        {"peer assoc", le_words({0x01B20010, 0, kLo, kStaHi, 0})},
        {"peer delete, unknown peer", le_words({0x01C30010, 0, kLo, kStrangerHi, 0})},
        {"peer delete, vdev 32", std::nullopt},
        {"peer delete", le_words({0x01C30010, 0, kLo, kStaHi, 0})},
        {"vdev stop", le_words({0x00290004, 0})},
        /* Reason 4 (vdev down) as the host sees it, the stall and
         * calibration records empty. */
        {"vdev down",
         le_words({0x01900004, 0x1004, 0x00120018, 0x02A90014, 0, 0, 0, 0, 0, 0x0012000C, 0x040D0008, 0, 0})},
        {"vdev delete", le_words({0x01C20004, 0})},
    };
    EXPECT_EQ(s.steps.size(), std::size(want));
    for (size_t i = 0; i < std::size(want) && i < s.steps.size(); i++) {
        SCOPED_TRACE(want[i].what);
        const step &st = s.steps[i];
        EXPECT_EQ(st.what, want[i].what);
        EXPECT_TRUE(st.sent);
        EXPECT_TRUE(st.echoed) << "echo send status " << st.echo_rc;
        EXPECT_TRUE(st.before.empty()) << "came before the answer or the echo:" << lines(st.before);
        EXPECT_TRUE(st.after.empty()) << "came between the answer and the echo:" << lines(st.after);
        if (!want[i].answer)
            continue;
        EXPECT_TRUE(st.answer.has_value()) << "no answer";
        if (st.answer) {
            EXPECT_EQ(st.answer->payload, *want[i].answer);
        }
    }
    // The station's delete put its 32-byte command descriptor into the
    // TQM's entrance ring: the command buffer's bus address, then command
    // 7 with the peer's id and the notify bit.
    EXPECT_EQ(s.tqm_ent_count, 1u);
    ASSERT_EQ(s.tqm_ent_last.size(), 8u);
    EXPECT_NE(s.tqm_ent_last[0], 0u);
    EXPECT_EQ(s.tqm_ent_last[1] >> 28, 7u);
    EXPECT_EQ(s.tqm_ent_last[1] & (1u << 10), 1u << 10);
    EXPECT_EQ(std::vector<uint32_t>(s.tqm_ent_last.begin() + 2, s.tqm_ent_last.end()), std::vector<uint32_t>(6, 0u));
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

/* The delete response came only after the model's answers were released,
 * byte for byte, and the image ended cleanly; why names what an early
 * response would have come before. */
static void expect_answered_after_release(const held_delete &d, const e2e::image_run &run, const char *why)
{
    for (const host::wmi_event &e : d.early)
        EXPECT_NE(e.id, host::WMI_HOST_EVT_PEER_DELETE_RESP) << why;
    ASSERT_TRUE(d.answer.has_value());
    constexpr uint32_t kLo = 0x10F50A02, kStaHi = 0x4020;
    EXPECT_EQ(d.answer->payload, le_words({0x01C30010, 0, kLo, kStaHi, 0}));
    EXPECT_TRUE(d.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

// The station's delete completes only once the TQM has answered the
// flushes of the station's TIDs: with the TQM model's statuses held, the
// model takes the flush commands and the host gets no delete response;
// the response comes once the statuses are released.
TEST(ApScenarioE2E, PeerDeleteAnswersOnlyAfterTheTqmAnsweredTheTidFlushes)
{
    held_delete d;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&d](hostlink::peer &link) { converse_held_delete(link, d); }, run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(d.failure.empty()) << d.failure << run.log;
    EXPECT_GE(d.held, 1u);
    EXPECT_GE(d.cmds_at_release - d.cmds_before, d.held) << "the held statuses answer commands taken after the delete";
    expect_answered_after_release(d, run, "a delete response before the TQM answered");
}

// The station's delete sends its TQM marker frame (buffer kind 7): the
// WBM model holds it, and the delete response comes only once the model
// hands it back.
TEST(ApScenarioE2E, PeerDeleteAnswersOnlyAfterItsTqmMarkerFrameCameBack)
{
    held_delete d;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&d](hostlink::peer &link) { converse_held_delete(link, d, holder::wbm_returns); }, run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(d.failure.empty()) << d.failure << run.log;
    EXPECT_GE(d.held, 1u);
    EXPECT_NE(d.kinds & (1u << 7), 0u) << std::hex << d.kinds;
    expect_answered_after_release(d, run, "a delete response before the marker frame came back");
}

// A peer created without TIDs (the host's WMI init asks for the soc
// option that skips the creation-time TIDs) has its queues flushed by one
// TQM command when it is deleted: with the model's statuses held the host
// gets no delete response; it comes once the model answered the flush.
TEST(ApScenarioE2E, PeerWithoutTidsAnswersDeleteOnlyAfterTheTqmAnsweredItsFlush)
{
    held_delete d;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH,
        [&d](hostlink::peer &link) { converse_held_delete(link, d, holder::tqm_statuses, true); },
        run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(d.failure.empty()) << d.failure << run.log;
    EXPECT_EQ(d.held, 1u) << "one status: the flush of the peer";
    EXPECT_EQ(d.cmds_at_release - d.cmds_before, 1u) << "one command after the delete: no TID flushes";
    expect_answered_after_release(d, run, "a delete response before the TQM answered");
}

TEST(ApScenarioE2E, OwnPeerBesideAStationEitherOrderEachAnswered)
{
    constexpr uint32_t kLo = 0x10F50A02, kStaHi = 0x4020, kOwnHi = 0x3120;
    for (bool own_first : {true, false}) {
        SCOPED_TRACE(own_first ? "own peer first" : "station first");
        seen s;
        e2e::image_run run;
        e2e::run_image(
            WLANFW_INT_PATH, [&](hostlink::peer &link) { converse_own_peer(link, s, own_first); }, run);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(s.failure.empty()) << s.failure << run.log;
        const struct {
            const char *what;
            std::optional<bytes> answer;
        } want[] = {
            {"vdev create", std::nullopt},
            {"vdev start", start_resp_done(0)},
            {"vdev up", std::nullopt},
            {own_first ? "own peer create" : "peer create",
             le_words({0x03640010, 0, kLo, own_first ? kOwnHi : kStaHi, 0})},
            {own_first ? "peer create" : "own peer create",
             le_words({0x03640010, 0, kLo, own_first ? kStaHi : kOwnHi, 0})},
            {"peer assoc", le_words({0x01B20010, 0, kLo, kStaHi, 0})},
            {"peer delete", le_words({0x01C30010, 0, kLo, kStaHi, 0})},
            {"own peer delete", le_words({0x01C30010, 0, kLo, kOwnHi, 0})},
            {"vdev stop", le_words({0x00290004, 0})},
            {"vdev down", std::nullopt},
            {"vdev delete", le_words({0x01C20004, 0})},
        };
        EXPECT_EQ(s.steps.size(), std::size(want));
        for (size_t i = 0; i < std::size(want) && i < s.steps.size(); i++) {
            SCOPED_TRACE(want[i].what);
            const step &st = s.steps[i];
            EXPECT_EQ(st.what, want[i].what);
            EXPECT_TRUE(st.echoed) << "echo send status " << st.echo_rc;
            EXPECT_TRUE(st.before.empty()) << "came before the answer or the echo:" << lines(st.before);
            EXPECT_TRUE(st.after.empty()) << "came between the answer and the echo:" << lines(st.after);
            if (!want[i].answer)
                continue;
            EXPECT_TRUE(st.answer.has_value()) << "no answer";
            if (st.answer) {
                EXPECT_EQ(st.answer->payload, *want[i].answer);
            }
        }
        EXPECT_TRUE(s.off);
        ASSERT_TRUE(run.code.has_value());
        EXPECT_EQ(*run.code, 0) << run.log;
    }
}
