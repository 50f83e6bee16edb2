// vdevs seen from the host, two processes: after WLAN start-up and WMI
// init the host creates an AP vdev (0) and a station vdev (1).  Create has
// no answer: an echo behind both shows that nothing came.  Then the starts:
// each refusal (streams 3/3, a DFS channel of another DFS domain, 5935 MHz
// without the regulatory capability, a PHY mode beyond the resource
// manager's table, a restart of an AP without BSS peer, a second
// transmitting MBSSID vdev, a second plain station) is answered at once by
// the start response 0x5001 carrying only vdev id, type and status; the
// accepted starts of vdevs 0 and 1 are answered with a success response
// each once the radio reaches the channel, a start of an unknown vdev with
// nothing.  The station (vdev 1) is stopped: the stopped event (0x5002)
// comes with exactly its 8 bytes, and deleting it brings the delete
// response (0x5006) with exactly its 8 bytes; a second delete of the same
// id (now free) brings nothing.  The access point (vdev 0) goes up (no
// answer), is stopped (0x5002), goes down (no answer) and is deleted
// (0x5006 with vdev 0).
//
// The host's builders and the response decoder are checked byte for byte
// first, in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <string>
#include <vector>

#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

using e2e::le_words;

/* ---- the host's side, in process ------------------------------------------------------ */

TEST(VdevHost, CreateAndDeleteCommandGoldenBytes)
{
    host::wmi_vdev_create_params p;
    p.vdev_id = 3;
    p.type = host::WMI_HOST_VDEV_TYPE_STA;
    p.subtype = 2;
    p.flags = 0x4;
    p.vdevid_trans = 1;
    p.last = 0x55;
    EXPECT_EQ(host::wmi_vdev_create_tlvs(p),
              le_words({0x0035002C, 3, 2, 2, 0x10F50A02, 0x3120, 0, 1, 4, 1, 0, 0x55}));
    p.mlo = true;
    const uint8_t mld[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    std::copy(mld, mld + 6, p.mld);
    bytes with_mlo = host::wmi_vdev_create_tlvs(p);
    ASSERT_EQ(with_mlo.size(), 48u + 16u);
    EXPECT_EQ(bytes(with_mlo.begin() + 48, with_mlo.end()), le_words({0x0012000C, 0x003F0008, 0x0D0C0B0A, 0x0F0E}));
    EXPECT_EQ(host::wmi_vdev_delete_tlvs(7), le_words({0x003E0004, 7}));
    EXPECT_EQ(host::wmi_vdev_create_line(p),
              "vdev create: vdev 3 type 2 (STA) sub-type 2 MAC 02:0a:f5:10:20:31 pdev 1 flags 0x4");
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_VDEV_CREATE), std::string("VDEV_CREATE_CMDID"));
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_VDEV_DELETE), std::string("VDEV_DELETE_CMDID"));
    EXPECT_EQ(host::wmi_event_name(host::WMI_HOST_EVT_VDEV_DELETE_RESP), std::string("VDEV_DELETE_RESP_EVENTID"));
}

TEST(VdevHost, StopAndDownCommandGoldenBytes)
{
    EXPECT_EQ(host::wmi_vdev_stop_tlvs(5), le_words({0x00440004, 5}));
    EXPECT_EQ(host::wmi_vdev_down_tlvs(0x1F), le_words({0x00450004, 0x1F}));
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_VDEV_STOP), std::string("VDEV_STOP_CMDID"));
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_VDEV_DOWN), std::string("VDEV_DOWN_CMDID"));
    EXPECT_EQ(host::wmi_event_name(host::WMI_HOST_EVT_VDEV_STOPPED), std::string("VDEV_STOPPED_EVENTID"));
}

TEST(VdevHost, StoppedEventDecodesOrSaysWhy)
{
    const struct {
        const char *what;
        bytes b;
        bool ok;
        std::string detail;
    } cases[] = {
        {"the event", le_words({0x00290004, 3}), true, "vdev stopped: vdev 3"},
        {"empty", {}, false, "vdev stopped: malformed: no TLV header"},
        {"wrong tag", le_words({0x01C20004, 3}), false, "vdev stopped: malformed: wrong tag"},
        {"no id", le_words({0x00290000}), false, "vdev stopped: malformed: TLV shorter than the vdev id"},
        {"cut", {0x04, 0x00, 0x29, 0x00, 3}, false, "vdev stopped: malformed: TLV runs past the event"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::wmi_vdev_stopped r;
        EXPECT_EQ(host::wmi_vdev_stopped_decode(c.b.data(), c.b.size(), r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.vdev_id, 3u);
        }
        host::wmi_event e;
        e.id = host::WMI_HOST_EVT_VDEV_STOPPED;
        e.payload = c.b;
        EXPECT_EQ(host::wmi_vdev_event_detail(e), c.detail);
    }
}

TEST(VdevHost, DeleteResponseDecodesOrSaysWhy)
{
    const struct {
        const char *what;
        bytes b;
        bool ok;
        std::string detail;
    } cases[] = {
        {"the response", le_words({0x01C20004, 9}), true, "vdev delete response: vdev 9"},
        {"longer TLV", le_words({0x01C20008, 2, 0}), true, "vdev delete response: vdev 2"},
        {"empty", {}, false, "vdev delete response: malformed: no TLV header"},
        {"short header", {0x04, 0x00, 0xC2}, false, "vdev delete response: malformed: no TLV header"},
        {"wrong tag", le_words({0x01C30004, 9}), false, "vdev delete response: malformed: wrong tag"},
        {"no id", le_words({0x01C20000}), false, "vdev delete response: malformed: TLV shorter than the vdev id"},
        {"cut", {0x04, 0x00, 0xC2, 0x01, 9, 0}, false, "vdev delete response: malformed: TLV runs past the event"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::wmi_vdev_delete_resp r;
        EXPECT_EQ(host::wmi_vdev_delete_resp_decode(c.b.data(), c.b.size(), r), c.ok);
        host::wmi_event e;
        e.id = host::WMI_HOST_EVT_VDEV_DELETE_RESP;
        e.payload = c.b;
        EXPECT_EQ(host::wmi_vdev_event_detail(e), c.detail);
    }
    host::wmi_event other;
    other.id = 0x2;
    EXPECT_EQ(host::wmi_vdev_event_detail(other), "");
}

TEST(VdevHost, StartCommandGoldenBytes)
{
    host::wmi_vdev_start_params p;
    p.vdev_id = 2;
    p.requestor_id = 1;
    p.bcn_intval = 100;
    p.dtim_period = 2;
    p.flags = 0x5;
    p.ssid = "ab";
    p.bcn_rate = 0x103;
    p.pref_tx_streams = 3;
    p.pref_rx_streams = 2;
    p.dfs_domain = 1;
    p.mbssid_flags = 2;
    p.vdevid_trans = 2;
    p.puncture_bitmap = 0x8;
    p.param_59 = 7;
    p.param_5a = 9;
    p.chan_mhz = 5260;
    p.band_center_freq1 = 5270;
    p.chan_info = 10 | 1u << 10;
    bytes want = le_words({0x00370078, 2, 1, 100, 2, 5, 2, 0x6261, 0, 0, 0, 0, 0, 0, 0, 0x103, 0, 0, 0, 3, 2, 0, 0, 1, 0,
                           2, 2, 0, 8, 7, 9});
    bytes chan = le_words({0x00380018, 5260, 5270, 0, 0x40A, 0, 0, 0x00120000, 0x00110000, 0x00130000});
    want.insert(want.end(), chan.begin(), chan.end());
    EXPECT_EQ(host::wmi_vdev_start_tlvs(p), want);
    EXPECT_EQ(host::wmi_vdev_start_line(p, true),
              "vdev restart: vdev 2 5260 MHz (centre 5270/0) phy mode 10 info 0x0000040a SSID \"ab\" streams 3/2 DFS "
              "domain 1");

    /* A multi-link start: one 8-byte record and the partner links. */
    p.mlo = true;
    p.link_param_flags = 0x23;
    host::wmi_vdev_partner_link l;
    l.vdev_id = 4;
    l.hw_link_id = 1;
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    std::copy(mac, mac + 6, l.mac);
    l.flags = 1u << 14;
    p.partners = {l};
    bytes ml = host::wmi_vdev_start_tlvs(p);
    ASSERT_EQ(ml.size(), want.size() + 12 + 28);
    EXPECT_EQ(bytes(ml.begin() + (long)want.size(), ml.end()),
              le_words({0x00120008, 0x03C00004, 0x23, 0x00120018, 0x03C10014, 4, 1, 0x04030201, 0x0605, 0x4000}));
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_VDEV_START), std::string("VDEV_START_REQUEST_CMDID"));
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_VDEV_RESTART), std::string("VDEV_RESTART_REQUEST_CMDID"));
    EXPECT_EQ(host::wmi_event_name(host::WMI_HOST_EVT_VDEV_START_RESP), std::string("VDEV_START_RESP_EVENTID"));
}

TEST(VdevHost, StartResponseDecodesOrSaysWhy)
{
    const bytes refused = le_words({0x00280038, 5, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const bytes done = le_words({0x00280038, 1, 0, 0, 0, 0x3, 3, 1, 2, 2, 30, 1, 1, 0, 0});
    const struct {
        const char *what;
        bytes b;
        bool ok;
        std::string detail;
    } cases[] = {
        {"a refused restart", refused, true,
         "vdev start response: vdev 5 restart refused, status -1 (rejected (no BSS peer, or another station is "
         "active))"},
        {"a start", done, true,
         "vdev start response: vdev 1 start done, pdev 1 chain mask 0x3 SMPS 3 streams 2/2 max power 30 link 1"},
        {"streams", le_words({0x00280038, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true,
         "vdev start response: vdev 0 start refused, status 6 (preferred tx and rx streams both above 2)"},
        {"unknown status", le_words({0x00280038, 0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true,
         "vdev start response: vdev 0 start refused, status 99 (status 99)"},
        {"empty", {}, false, "vdev start response: malformed: no TLV header"},
        {"wrong tag", le_words({0x00290038, 0}), false, "vdev start response: malformed: wrong tag"},
        {"short TLV", le_words({0x00280008, 1, 0}), false, "vdev start response: malformed: TLV shorter than the response"},
        {"cut", bytes(refused.begin(), refused.begin() + 40), false,
         "vdev start response: malformed: TLV runs past the event"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::wmi_vdev_start_resp r;
        EXPECT_EQ(host::wmi_vdev_start_resp_decode(c.b.data(), c.b.size(), r), c.ok);
        host::wmi_event e;
        e.id = host::WMI_HOST_EVT_VDEV_START_RESP;
        e.payload = c.b;
        EXPECT_EQ(host::wmi_vdev_event_detail(e), c.detail);
    }
}

/* ---- the conversation ------------------------------------------------------------------ */

struct seen {
    std::string failure;
    uint32_t ready_status = 0xFFFFFFFF;
    std::vector<host::wmi_event> after_create;   /* events before the echo behind both creates */
    bool create_echo = false;
    std::vector<host::wmi_event> resp1;          /* the first delete's 0x5006 */
    std::vector<host::wmi_event> after_again;    /* before the echo behind the second delete of 1 */
    bool again_echo = false;
    std::vector<host::wmi_event> resp0;
    std::vector<host::wmi_event> stopped1;       /* the station's stop: up to its 0x5002 */
    std::vector<host::wmi_event> after_up0;      /* before the echo behind the AP's up */
    bool up0_echo = false;
    std::vector<host::wmi_event> stopped0;       /* the AP's stop: up to its 0x5002 */
    std::vector<host::wmi_event> after_down0;    /* before the echo behind the AP's down */
    bool down0_echo = false;
    bool down = false;
    /* starts: each refusal's events (up to and including its 0x5001) */
    struct refusal {
        const char *what;
        std::vector<host::wmi_event> evts;
    };
    std::vector<refusal> refusals;
    std::vector<host::wmi_event> granted;        /* up to the second success response */
    std::vector<host::wmi_event> after_starts;   /* before the echo behind the accepted starts */
    bool starts_echo = false;
};

bool echo(host::wmi_host &wmi, uint32_t value, std::vector<host::wmi_event> &out)
{
    host::wmi_tlv_builder t;
    t.add_u32(host::WMI_HOST_TAG_ECHO, {value});
    if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs) != 0)
        return false;
    host::wmi_event e;
    return wmi.wait_event(host::WMI_HOST_ECHO, e, kStepMs, [&out](const host::wmi_event &x) { out.push_back(x); });
}

/* The delete response, with what came before it. */
bool delete_and_wait(host::wmi_host &wmi, uint32_t vdev_id, std::vector<host::wmi_event> &out)
{
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DELETE, host::wmi_vdev_delete_tlvs(vdev_id), kStepMs) != 0)
        return false;
    host::wmi_event e;
    if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_DELETE_RESP, e, kEventsMs,
                        [&out](const host::wmi_event &x) { out.push_back(x); }))
        return false;
    out.push_back(e);
    return true;
}

/* The stopped event, with what came before it. */
bool stop_and_wait(host::wmi_host &wmi, uint32_t vdev_id, std::vector<host::wmi_event> &out)
{
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_STOP, host::wmi_vdev_stop_tlvs(vdev_id), kStepMs) != 0)
        return false;
    host::wmi_event e;
    if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_STOPPED, e, kEventsMs,
                        [&out](const host::wmi_event &x) { out.push_back(x); }))
        return false;
    out.push_back(e);
    return true;
}

bool send_start(host::wmi_host &wmi, const host::wmi_vdev_start_params &p, bool restart = false)
{
    return wmi.send_cmd(restart ? host::WMI_HOST_CMD_VDEV_RESTART : host::WMI_HOST_CMD_VDEV_START,
                        host::wmi_vdev_start_tlvs(p), kStepMs) == 0;
}

/* A start the image refuses: its response, with what came before it. */
bool refused(host::wmi_host &wmi, seen &s, const char *what, const host::wmi_vdev_start_params &p,
             bool restart = false)
{
    seen::refusal r{what, {}};
    bool ok = send_start(wmi, p, restart);
    host::wmi_event e;
    ok = ok && wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kEventsMs,
                              [&r](const host::wmi_event &x) { r.evts.push_back(x); });
    if (ok)
        r.evts.push_back(e);
    s.refusals.push_back(r);
    return ok;
}

/* The refusals of vdevs 0 (AP) and 1 (station), then accepted starts. */
bool starts(host::wmi_host &wmi, seen &s)
{
    host::wmi_vdev_start_params ap;
    ap.vdev_id = 0;
    host::wmi_vdev_start_params p = ap;
    p.pref_tx_streams = 3;
    p.pref_rx_streams = 3;
    bool ok = refused(wmi, s, "streams 3/3", p);
    p = ap;
    p.chan_mhz = p.band_center_freq1 = 5260;
    p.chan_info = 10 | 1u << 10;
    p.dfs_domain = 2;
    ok = ok && refused(wmi, s, "DFS domain", p);
    p = ap;
    p.chan_mhz = p.band_center_freq1 = 5935;
    ok = ok && refused(wmi, s, "5935 MHz", p);
    p = ap;
    p.chan_info = 33;
    ok = ok && refused(wmi, s, "PHY mode 33", p);
    ok = ok && refused(wmi, s, "restart without BSS peer", ap, true);
    if (!ok) {
        s.failure = "a refused start was not answered";
        return false;
    }
    /* Accepted: a transmitting MBSSID AP, the station, a start of an
     * unknown vdev (no answer at all). */
    p = ap;
    p.mbssid_flags = 0x2;
    p.vdevid_trans = 0;
    host::wmi_vdev_start_params sta;
    sta.vdev_id = 1;
    sta.chan_mhz = sta.band_center_freq1 = 2412;
    sta.chan_info = 4;
    host::wmi_vdev_start_params unknown = ap;
    unknown.vdev_id = 40;
    if (!send_start(wmi, p) || !send_start(wmi, sta) || !send_start(wmi, unknown)) {
        s.failure = "start not sent";
        return false;
    }
    /* The granted starts answer when the radio reaches their channels:
     * one success response each for vdevs 0 and 1. */
    for (int i = 0; i < 2; i++) {
        host::wmi_event e;
        if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kEventsMs,
                            [&s](const host::wmi_event &x) { s.granted.push_back(x); }))
            break;
        s.granted.push_back(e);
    }
    s.starts_echo = echo(wmi, 0x44444444, s.after_starts);
    /* A second transmitting MBSSID AP and a second plain station. */
    host::wmi_vdev_create_params ap2;
    ap2.vdev_id = 2;
    ap2.mac[5] = 0x33;
    host::wmi_vdev_create_params sta2;
    sta2.vdev_id = 3;
    sta2.type = host::WMI_HOST_VDEV_TYPE_STA;
    sta2.mac[5] = 0x34;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap2), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(sta2), kStepMs) != 0) {
        s.failure = "vdev create not sent";
        return false;
    }
    p.vdev_id = 2;
    p.vdevid_trans = 2;
    ok = refused(wmi, s, "second transmitting MBSSID AP", p);
    sta.vdev_id = 3;
    ok = ok && refused(wmi, s, "second plain station", sta);
    if (!ok)
        s.failure = "a refused start was not answered";
    return ok;
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs))
        return;
    if (!h.open_pipes(s.failure))
        return;
    if (!h.wmi_ready(s.failure, kStepMs))
        return;
    s.ready_status = h.ready_status;
    host::wlfw_host &fw = h.fw;
    host::wmi_host &wmi = *h.wmi;

    host::wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    ap.type = host::WMI_HOST_VDEV_TYPE_AP;
    host::wmi_vdev_create_params sta;
    sta.vdev_id = 1;
    sta.type = host::WMI_HOST_VDEV_TYPE_STA;
    sta.mac[5] = 0x32;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(sta), kStepMs) != 0) {
        s.failure = "vdev create not sent";
        return;
    }
    s.create_echo = echo(wmi, 0x22222222, s.after_create);
    if (!starts(wmi, s))
        return;
    if (!stop_and_wait(wmi, 1, s.stopped1)) {
        s.failure = "no stopped event for vdev 1";
        return;
    }
    if (!delete_and_wait(wmi, 1, s.resp1)) {
        s.failure = "no delete response for vdev 1";
        return;
    }
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DELETE, host::wmi_vdev_delete_tlvs(1), kStepMs) != 0) {
        s.failure = "second delete not sent";
        return;
    }
    s.again_echo = echo(wmi, 0x33333333, s.after_again);
    host::wmi_vdev_up_params up;
    up.vdev_id = 0;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_UP, host::wmi_vdev_up_tlvs(up), kStepMs) != 0) {
        s.failure = "up not sent";
        return;
    }
    s.up0_echo = echo(wmi, 0x55555555, s.after_up0);
    if (!stop_and_wait(wmi, 0, s.stopped0)) {
        s.failure = "no stopped event for vdev 0";
        return;
    }
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(0), kStepMs) != 0) {
        s.failure = "down not sent";
        return;
    }
    s.down0_echo = echo(wmi, 0x66666666, s.after_down0);
    if (!delete_and_wait(wmi, 0, s.resp0))
        s.failure = "no delete response for vdev 0";
    s.down = fw.mode(4).ok();
}

std::string lines(const std::vector<host::wmi_event> &evts)
{
    std::string s;
    for (const host::wmi_event &e : evts)
        s += "\n  " + host::wmi_event_line(e);
    return s.empty() ? " none" : s;
}

size_t count_id(const std::vector<host::wmi_event> &evts, uint32_t id)
{
    return static_cast<size_t>(
        std::count_if(evts.begin(), evts.end(), [id](const host::wmi_event &e) { return e.id == id; }));
}

}  // namespace

TEST(VdevE2E, CreateIsSilentStartRefusalsAnswerAndDeleteAnswersWithTheVdevId)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.ready_status, 0u);

    EXPECT_TRUE(s.create_echo);
    EXPECT_EQ(count_id(s.after_create, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 0u) << lines(s.after_create);

    // Each refusal: exactly one start response, 60 bytes, only vdev id,
    // type and status set.
    const struct {
        const char *what;
        uint32_t vdev_id, type, status;
    } want[] = {
        {"streams 3/3", 0, 0, 6},
        {"DFS domain", 0, 0, 4},
        {"5935 MHz", 0, 0, 5},
        {"PHY mode 33", 0, 0, 14},
        {"restart without BSS peer", 0, 1, 0xFFFFFFFF},
        {"second transmitting MBSSID AP", 2, 0, 7},
        {"second plain station", 3, 0, 0xFFFFFFFF},
    };
    ASSERT_EQ(s.refusals.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); i++) {
        SCOPED_TRACE(want[i].what);
        const auto &r = s.refusals[i];
        EXPECT_EQ(std::string(r.what), want[i].what);
        ASSERT_FALSE(r.evts.empty());
        EXPECT_EQ(count_id(r.evts, host::WMI_HOST_EVT_VDEV_START_RESP), 1u) << lines(r.evts);
        bytes golden = le_words({0x00280038, want[i].vdev_id, 0, want[i].type, want[i].status});
        golden.resize(60, 0);
        EXPECT_EQ(r.evts.back().payload, golden);
    }
    // The accepted starts: one success response each once the channel is
    // reached; the start of an unknown vdev: nothing.
    ASSERT_EQ(count_id(s.granted, host::WMI_HOST_EVT_VDEV_START_RESP), 2u) << lines(s.granted);
    // Status 0, type 0, the PHY's transmit chain mask (one chain), SMPS word
    // 3, pdev 0, streams 2/2, link 0xFF.
    std::vector<bytes> got;
    for (const host::wmi_event &e : s.granted)
        if (e.id == host::WMI_HOST_EVT_VDEV_START_RESP)
            got.push_back(e.payload);
    std::sort(got.begin(), got.end(), [](const bytes &a, const bytes &b) { return a.at(4) < b.at(4); });
    for (uint32_t id = 0; id < 2; id++) {
        SCOPED_TRACE(id);
        bytes golden = le_words({0x00280038, id, 0, 0, 0, 1, 3, 0, 2, 2, 0, 0xFF});
        golden.resize(60, 0);
        EXPECT_EQ(got[id], golden);
    }
    EXPECT_TRUE(s.starts_echo);
    EXPECT_EQ(count_id(s.after_starts, host::WMI_HOST_EVT_VDEV_START_RESP), 0u) << lines(s.after_starts);

    // The station's stop: one stopped event, 8 bytes, and no delete
    // response with it.
    ASSERT_FALSE(s.stopped1.empty());
    EXPECT_EQ(s.stopped1.back().payload, (bytes{0x04, 0x00, 0x29, 0x00, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(count_id(s.stopped1, host::WMI_HOST_EVT_VDEV_STOPPED), 1u) << lines(s.stopped1);
    EXPECT_EQ(count_id(s.stopped1, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 0u) << lines(s.stopped1);

    ASSERT_FALSE(s.resp1.empty());
    EXPECT_EQ(s.resp1.back().payload, (bytes{0x04, 0x00, 0xC2, 0x01, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(count_id(s.resp1, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 1u) << lines(s.resp1);

    // The second delete of vdev 1 finds a free slot: no answer.
    EXPECT_TRUE(s.again_echo);
    EXPECT_EQ(count_id(s.after_again, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 0u) << lines(s.after_again);

    // The access point: up and down bring nothing; the stop between them
    // brings one stopped event for vdev 0.
    EXPECT_TRUE(s.up0_echo);
    EXPECT_EQ(count_id(s.after_up0, host::WMI_HOST_EVT_VDEV_STOPPED), 0u) << lines(s.after_up0);
    EXPECT_EQ(count_id(s.after_up0, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 0u) << lines(s.after_up0);
    ASSERT_FALSE(s.stopped0.empty());
    EXPECT_EQ(s.stopped0.back().payload, (bytes{0x04, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(count_id(s.stopped0, host::WMI_HOST_EVT_VDEV_STOPPED), 1u) << lines(s.stopped0);
    EXPECT_TRUE(s.down0_echo);
    EXPECT_EQ(count_id(s.after_down0, host::WMI_HOST_EVT_VDEV_STOPPED), 0u) << lines(s.after_down0);
    EXPECT_EQ(count_id(s.after_down0, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 0u) << lines(s.after_down0);

    ASSERT_FALSE(s.resp0.empty());
    EXPECT_EQ(s.resp0.back().payload, (bytes{0x04, 0x00, 0xC2, 0x01, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(count_id(s.resp0, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 1u) << lines(s.resp0);
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

// A vdev create whose fixed part is its header alone is refused by the
// parser: no vdev 0 with zero fields comes of it, so its delete finds
// nothing to answer; a whole create of vdev 1 that follows is made and its
// delete answered, and that answer is the only one.
TEST(VdevE2E, ACreateWithoutItsFieldsMakesNoVdev)
{
    std::string failure;
    std::vector<host::wmi_event> evts;
    bool echoed = false, down = false;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH,
        [&](hostlink::peer &link) {
            e2e::host_session h(link, kStepMs);
            if (!h.ready(failure, kStepMs))
                return;
            host::wmi_host &wmi = *h.wmi;
            host::wmi_vdev_create_params ap;
            ap.vdev_id = 1;
            ap.type = host::WMI_HOST_VDEV_TYPE_AP;
            bytes full = host::wmi_vdev_create_tlvs(ap);
            // The first TLV cut to its header (length 0), the rest kept.
            uint32_t first = full[0] | full[1] << 8;
            bytes cut(full.begin(), full.begin() + 4);
            cut[0] = cut[1] = 0;
            cut.insert(cut.end(), full.begin() + 4 + first, full.end());
            if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, cut, kStepMs) != 0 ||
                wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DELETE, host::wmi_vdev_delete_tlvs(0), kStepMs) != 0 ||
                wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, full, kStepMs) != 0 || !delete_and_wait(wmi, 1, evts)) {
                failure = "no delete response";
                return;
            }
            echoed = echo(wmi, 0x77777777, evts);
            down = h.fw.mode(4).ok();
        },
        run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(failure.empty()) << failure << run.log;
    EXPECT_TRUE(echoed);
    std::vector<bytes> resps;
    for (const host::wmi_event &e : evts)
        if (e.id == host::WMI_HOST_EVT_VDEV_DELETE_RESP)
            resps.push_back(e.payload);
    EXPECT_EQ(resps, (std::vector<bytes>{{0x04, 0x00, 0xC2, 0x01, 0x01, 0x00, 0x00, 0x00}})) << lines(evts);
    EXPECT_TRUE(down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
