// A multi-link station's TID-to-link map (0x48005) against the real image,
// driven from the host peer as a driver drives it: the host capability
// names a two-chip group (this image chip 0 with hardware link 0), so the
// image runs in multi-link mode 3; after the multi-link set-up a
// multi-link access point is created, started and brought up, and a
// station is created and associated with its multi-link record (link
// index 0, the association link).  The host then maps the station's TIDs:
// each map's entries name TIDs with a direction, a default-mapping bit and
// a link mask; the TIDs the map keeps on this link (link 0) are let go and
// the others blocked for the map's module in the WAL, whose connection
// pause logs each request with the TIDs it blocks and unblocks.  TIDs of 8
// and more are ignored with their log.  The image's binary log (flushed by
// a down of a second vdev) is decoded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/mlo_ap_station.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"
#include "tests/support/mlo_host_cap.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kApMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x44};
constexpr uint8_t kStaMld[6] = {0x02, 0x53, 0x4D, 0x4C, 0x44, 0x09};
constexpr uint32_t kMlPeerId = 5;

/* One map of the host and what the WAL is asked for it: the TIDs (and the
 * access-category bits of the uplink) blocked and let go. */
struct map_case {
    const char *what;
    std::vector<uint32_t> entries;
    uint32_t blocked, unblocked;
};

std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

/* The station's TIDs as IEEE 802.1D user priorities: TIDs 0 and 3 best
 * effort, 1 and 2 background, 4 and 5 video, 6 and 7 voice. */
constexpr uint32_t kBe = 1u << 26, kBk = 1u << 25, kVi = 1u << 27, kVo = 1u << 28;

std::vector<map_case> map_cases()
{
    using host::wmi_mlo_t2l_entry;
    return {
        /* Downlink TID 0 here; TID 1 downlink on link 1 only. */
        {"downlink here and elsewhere",
         {wmi_mlo_t2l_entry(0, 0, false, 0x1), wmi_mlo_t2l_entry(1, 0, false, 0x2)},
         1u << 1,
         1u << 0},
        /* Uplink on link 1: the category of TID 2 (background) is blocked;
         * both directions here: TID 4 and video let go. */
        {"uplink elsewhere, both here",
         {wmi_mlo_t2l_entry(2, 1, false, 0x2), wmi_mlo_t2l_entry(4, 2, false, 0x3)},
         kBk,
         1u << 4 | kVi},
        /* A default mapping keeps TID 6 and voice on every link, whatever
         * its mask; TID 3 both ways on link 2 only is blocked with best
         * effort; TID 9 is not a TID of the map and is ignored. */
        {"default, elsewhere both ways, TID 9",
         {wmi_mlo_t2l_entry(6, 1, true, 0x0), wmi_mlo_t2l_entry(3, 2, false, 0x4), wmi_mlo_t2l_entry(9, 2, false, 0x1)},
         1u << 3 | kBe,
         1u << 6 | kVo},
    };
}

/* The WAL's block and unblock requests the maps ask of the map's module,
 * in their order: blocks first, then the TIDs let go. */
std::vector<std::string> wanted_requests()
{
    std::vector<std::string> want;
    for (const map_case &c : map_cases()) {
        if (c.blocked != 0)
            want.push_back("tids_to_block:" + hex(c.blocked) + ", tids_to_unblock:0x0,");
        if (c.unblocked != 0)
            want.push_back("tids_to_block:0x0, tids_to_unblock:" + hex(c.unblocked) + ",");
    }
    return want;
}

/* The log lines of the WAL's block and unblock requests of the map's
 * module. */
std::vector<std::string> map_requests(const std::vector<std::string> &lines)
{
    std::vector<std::string> requests;
    for (const std::string &l : lines)
        if (l.find("Tx_Pause: WAL_PEER_TX_BLOCK_UNBLOCK_REQ rcvd:") != std::string::npos &&
            l.find("mod_id:100,") != std::string::npos)
            requests.push_back(l);
    return requests;
}

struct seen {
    std::string failure;
    std::vector<std::string> lines;
    std::vector<uint32_t> conf_status;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    using namespace mlo_cap_test;
    wlfw_host_cap_req_msg cap = cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    cap.num_clients_valid = 1;
    cap.num_clients = 1;
    if (!(h.up(s.failure, kStepMs, &cap) && h.open_pipes(s.failure) && h.wmi_ready(s.failure, kStepMs)))
        return;
    host::wmi_host &wmi = *h.wmi;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    auto feed = [&](const host::wmi_event &x) {
        sink.on_event(x.id, x.payload);
        if (x.id == host::WMI_HOST_EVT_PEER_ASSOC_CONF && x.payload.size() >= 20)
            s.conf_status.push_back(x.payload[16]);
    };
    e2e::wmi_steps steps;
    steps.feed = feed;
    auto step = [&](const std::string &what, uint32_t cmd, const bytes &tlvs, uint32_t answer) {
        return steps.then(wmi, what, cmd, tlvs, answer, kStepMs, kEventsMs);
    };

    using namespace host;
    const e2e::mlo_ap_station p = e2e::mlo_ap_station_params(kApMld, kSta, kStaMld, kMlPeerId);
    const wmi_vdev_create_params &ap = p.ap;

    step("setup", WMI_HOST_CMD_MLO_SETUP, wmi_mlo_setup_tlvs(0, 0), WMI_HOST_EVT_MLO_SETUP_COMPLETE);
    step("vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0);
    step("vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(p.start), WMI_HOST_EVT_VDEV_START_RESP);
    step("vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(p.up), 0);
    step("own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP);
    step("station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kSta, 0, true, 1), WMI_HOST_EVT_PEER_CREATE_RESP);
    step("assoc", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(p.assoc), WMI_HOST_EVT_PEER_ASSOC_CONF);
    for (const map_case &c : map_cases())
        step(std::string("map: ") + c.what, WMI_HOST_CMD_MLO_PEER_T2LM, wmi_mlo_peer_t2lm_tlvs(kSta, 0, c.entries), 0);
    /* A map for an address no peer has: nothing reaches the WAL. */
    const uint8_t nobody[6] = {0x02, 9, 9, 9, 9, 9};
    step("map of nobody",
         WMI_HOST_CMD_MLO_PEER_T2LM,
         wmi_mlo_peer_t2lm_tlvs(nobody, 0, {wmi_mlo_t2l_entry(5, 0, false, 0x2)}),
         0);
    /* The WMI thread posts the requests to the WAL's thread, and a peer
     * in deletion takes none: the station stays until the WAL has taken
     * every one of them. */
    if (!steps.failure.empty()) {
        s.failure = steps.failure;
        return;
    }
    const size_t n_requests = wanted_requests().size();
    if (!e2e::drain_until(h, sink, kEventsMs, [&] { return map_requests(sink.lines()).size() >= n_requests; })) {
        s.failure = "the WAL did not take the maps' " + std::to_string(n_requests) + " requests within " +
                    std::to_string(kEventsMs) + " ms";
        return;
    }
    step("delete station", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, kSta), WMI_HOST_EVT_PEER_DELETE_RESP);
    step("teardown", WMI_HOST_CMD_MLO_TEARDOWN, wmi_mlo_teardown_tlvs(0, 1, 0, 0), WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE);
    step("second vdev", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(p.plain), 0);
    step("second vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(1), 0);
    if (!steps.failure.empty()) {
        s.failure = steps.failure;
        return;
    }
    (void)e2e::drain_until_lines(
        h, sink, kEventsMs, "resmgr_mlomgr_wmi_mlo_tear_down_hdlr: teardown completion event is sent");
    s.lines = sink.lines();
    (void)h.fw.mode(4);
}

}  // namespace

TEST(MloPeerT2lmE2E, TheMapLetsGoTheTidsOfThisLinkAndBlocksTheOthersForItsModule)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.conf_status, (std::vector<uint32_t>{0}));
    std::string all;
    for (const std::string &l : s.lines)
        all += l + "\n";
    /* The WAL's block and unblock requests of the map's module, in the
     * order of the maps: blocks first, then the TIDs let go. */
    const std::vector<std::string> requests = map_requests(s.lines);
    const std::vector<std::string> want = wanted_requests();
    ASSERT_EQ(requests.size(), want.size()) << all;
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NE(requests[i].find(want[i]), std::string::npos) << i << ": " << requests[i];
    /* Every entry logged, TID 9 ignored with its own line. */
    EXPECT_EQ(e2e::count_lines(s.lines, "T2L_DBG: tid_num "), 8u) << all;
    EXPECT_EQ(e2e::count_lines(s.lines, "T2L_DBG: tid_num 9 not mapped, entry ignored"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(s.lines, "T2L_DBG: tid_num 6, dir 1, link_map_mask 0, def_map 1"), 1u) << all;
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
