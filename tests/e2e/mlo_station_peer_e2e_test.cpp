// A multi-link station across two integrated-radio images (chips 0 and 1
// of one group, hardware links 0 and 1), each driven by its own host: the
// access point MLD's links come up as in the pair test, then each host
// creates the station's link peer, associates it with its multi-link
// record (ml_peer_id 1, the station's MLD address, link index 0 or 1, the
// association link on link 0, the other image's link as partner) and
// installs its pairwise key; at the end each deletes its peer.
//
// What shows: each image logs the partner's association parameters
// (message 33); link 0's host receives the multi-link peer map naming
// both links and the MLD address's search entry, and after the delete the
// unmap carrying the ml_peer_id alone, link 1's host none; link 1 hands
// its key to the master (link 0), applies it once the master's key is in
// effect, and the master lifts the station's block exactly once.
//
// The first run starts link 1's access point before link 0's, so that
// image 1 numbers its ML BSS's links the other way round from the
// station's link indices: the partner's link still takes its own index.
//
// A second run adds, once the key is in, the host's transmit link for the
// station (0x48005 naming link 0 alone): the master moves the station's
// TIDs off link 1 through the block handshake with link 1, and link 1
// applies the bitmap the scheduler made current.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/htt_host.h"
#include "host/image_proc.h"
#include "host/wmi_host.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "host/wmi_host_vdev_misc.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/image_pair.h"
#include "tests/support/mlo_host_cap.h"

namespace {

using namespace std::chrono_literals;
using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint8_t kApMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x07};
constexpr uint8_t kStaMld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, 0x01};
constexpr uint32_t kMlPeerId = 1;
/* The WMI init's resource word of the host's multi-link peers. */
constexpr uint32_t kResMlPeers = 0x13c;
/* Multi-link flags of the association record: a multi-link peer, its
 * association link, its primary link. */
constexpr uint32_t kMlFlagMlo = 0x1, kMlFlagAssoc = 0x2, kMlFlagPrimary = 0x4;
/* Flags of the host's link-priority record: a transmit-link update, and
 * its bitmap from bit 1 on naming the record's first hardware link. */
constexpr uint32_t kTltTxUpdate = 0x1, kTltSelectFirst = 0x2;

struct chip_image {
    uint8_t chip = 0;
    std::unique_ptr<host::image_proc> proc;
    hostlink::peer peer;
    std::string failure;
    std::vector<std::string> lines;
    std::vector<bytes> htt;
};

uint8_t link_mac_last(uint32_t link) { return (uint8_t)(0x31 + 0x10 * link); }

uint32_t count_of(const std::vector<std::string> &lines, const std::string &text)
{
    uint32_t n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos ? 1u : 0u;
    return n;
}

/* A barrier of both hosts; a host that failed still arrives. */
struct barrier {
    std::atomic<int> n{0};
};
constexpr int kBarriers = 10;

void host_of(chip_image &c, barrier *bars, bool tlt, bool link1_first)
{
    int next = 0;
    auto arrive = [&](e2e::host_session *h, host::dbglog_sink *sink) {
        barrier &b = bars[next++];
        b.n++;
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (b.n.load() < 2 && std::chrono::steady_clock::now() < end) {
            if (h != nullptr) {
                h->htc->poll(20);
                sink->drain(*h->htc);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
    };
    auto skip_rest = [&] {
        while (next < kBarriers)
            arrive(nullptr, nullptr);
    };
    e2e::host_session h(c.peer, kStepMs);
    h.res_words = {{kResMlPeers, 16}};
    using namespace mlo_cap_test;
    wlfw_host_cap_req_msg cap = cap_v1(c.chip, 2, 16, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    cap.num_clients_valid = 1;
    cap.num_clients = 1;
    if (!(h.up(c.failure, kStepMs, &cap) && h.open_pipes(c.failure) && h.wmi_ready(c.failure, kStepMs, true))) {
        skip_rest();
        return;
    }
    host::wmi_host &wmi = *h.wmi;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    auto feed = [&sink](const host::wmi_event &x) { sink.on_event(x.id, x.payload); };
    auto step = [&](const char *what, uint32_t cmd, const bytes &tlvs, uint32_t answer) {
        if (!c.failure.empty())
            return false;
        host::wmi_event e;
        if (wmi.send_cmd(cmd, tlvs, kStepMs) != 0 || (answer != 0 && !wmi.wait_event(answer, e, kEventsMs, feed))) {
            c.failure = what;
            return false;
        }
        return true;
    };
    /* The HTT messages until one of type want came; for none (want < 0),
     * those already queued. */
    auto take_htt = [&](int want) {
        host::htc_host::message m;
        if (want < 0) {
            while (h.htc->wait_msg(h.htt_ep, m, 0))
                c.htt.push_back(m.payload);
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
        while (std::chrono::steady_clock::now() < end) {
            if (!h.htc->wait_msg(h.htt_ep, m, 1000))
                continue;
            c.htt.push_back(m.payload);
            if (!m.payload.empty() && m.payload[0] == want)
                return;
        }
    };
    /* Waits until the image logged a line holding every text want times:
     * each round asks the image to push its log and takes the buffers up
     * to the push's completion event, so every line the image logged
     * before the request is in the sink then.  A line that does not come
     * fails the run here, before a later step goes on without what it
     * shows. */
    host::wmi_event flushed;
    auto settle_logs = [&](std::initializer_list<const char *> texts, uint32_t want) {
        auto seen = [&] {
            uint32_t n = 0;
            for (const std::string &l : sink.lines()) {
                bool all = true;
                for (const char *t : texts)
                    all = all && l.find(t) != std::string::npos;
                n += all ? 1u : 0u;
            }
            return n;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
        while (c.failure.empty() && seen() < want) {
            if (std::chrono::steady_clock::now() >= end) {
                c.failure = std::string("no log line \"") + *texts.begin() + "\"";
                return;
            }
            if (step("log flush", host::WMI_HOST_CMD_DEBUG_LOG_FLUSH, host::wmi_debug_log_flush_tlvs(), 0) &&
                !wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, flushed, kEventsMs, feed))
                c.failure = std::string("no log flush completion (waiting for \"") + *texts.begin() + "\")";
            sink.drain(*h.htc);
        }
    };
    arrive(&h, &sink);
    using namespace host;
    step("setup", WMI_HOST_CMD_MLO_SETUP, wmi_mlo_setup_tlvs(0, 0), WMI_HOST_EVT_MLO_SETUP_COMPLETE);
    step("ready", WMI_HOST_CMD_MLO_READY, wmi_mlo_ready_tlvs(0), 0);
    arrive(&h, &sink);
    const uint32_t own = c.chip, other = 1u - c.chip;
    wmi_vdev_create_params ap;
    ap.mlo = true;
    memcpy(ap.mld, kApMld, 6);
    ap.mac[5] = link_mac_last(own);
    wmi_vdev_start_params start;
    start.mlo = true;
    start.link_param_flags = own == 0 ? 0x3u : 0x1u;
    start.chan_mhz = start.band_center_freq1 = own == 0 ? 5180 : 2437;
    start.chan_info = own == 0 ? 10 : 3;
    wmi_vdev_partner_link pl;
    pl.vdev_id = 0;
    pl.hw_link_id = other;
    memcpy(pl.mac, ap.mac, 6);
    pl.mac[5] = link_mac_last(other);
    start.partners = {pl};
    wmi_vdev_up_params upp;
    memcpy(upp.bssid, ap.mac, 6);
    /* With link1_first, link 1's access point is up before link 0's
     * starts: image 1 makes its own link of the ML BSS before it hears of
     * the partner's, and numbers the two the other way round from the
     * station's link indices. */
    if (link1_first && own == 0)
        arrive(&h, &sink);
    step("vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0);
    step("vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP);
    step("vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(upp), 0);
    if (!link1_first || own != 0)
        arrive(&h, &sink);
    wmi_vdev_create_params plain;
    plain.vdev_id = 1;
    plain.mac[5] = 0x39;
    step("second vdev", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(plain), 0);
    /* The partner's link is known before the station comes: its vdev
     * start came, and the ML BSS holds both links (the line is logged
     * once a link is in the BSS's table, whichever of the two came
     * last). */
    settle_logs({" MLO_MGR_DBG vdev_start_ipc_handler"}, 1);
    settle_logs({" mlomgr_create_link ml_bss = ", "valid_link_bitmap = 0x3 "}, 1);
    arrive(&h, &sink);

    uint8_t sta[6] = {0x02, 0x53, 0x54, 0x41, 0x00, (uint8_t)(0x10 + own)};
    step("peer create",
         WMI_HOST_CMD_PEER_CREATE,
         wmi_peer_create_tlvs(0, sta, 0, true, kMlFlagMlo),
         WMI_HOST_EVT_PEER_CREATE_RESP);
    /* Both links exist before either is associated; the association link
     * is associated first, as the station's association arrives there. */
    arrive(&h, &sink);
    /* Link 1 is associated once the association link's parameters are
     * in, as the station's association reaches link 0 first. */
    if (own != 0) {
        arrive(&h, &sink);
        settle_logs({"MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_assoc_ipc", "src_idx 0"}, 1);
    }
    wmi_peer_assoc_params a = wmi_peer_assoc_vht80_2ss(0, sta);
    a.has_ml = true;
    a.ml_flags = kMlFlagMlo | (own == 0 ? kMlFlagAssoc | kMlFlagPrimary : 0u);
    uint32_t mld[2];
    wmi_peer_mac_to_words(kStaMld, mld);
    a.ml_words[0] = kMlPeerId;
    a.ml_words[1] = mld[0];
    a.ml_words[2] = mld[1];
    a.ml_words[3] = own;
    wmi_peer_partner_link partner;
    partner.vdev_id = 0;
    partner.link_id = other;
    partner.mhz = own == 0 ? 2437 : 5180;
    partner.ieee_link_id = other;
    a.partners = {partner};
    step("peer assoc", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(a), WMI_HOST_EVT_PEER_ASSOC_CONF);
    if (own == 0)
        arrive(&h, &sink);
    if (own == 0)
        settle_logs({"MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_assoc_ipc", "src_idx 1"}, 1);
    arrive(&h, &sink);
    take_htt(own == 0 ? host::HTT_HOST_T2H_MLO_PEER_MAP : -1);

    wmi_install_key key;
    memcpy(key.mac, sta, 6);
    key.key_flags = 0x2; /* pairwise, the transmit key */
    for (uint8_t i = 0; i < 16; i++)
        key.key.push_back((uint8_t)(0x40 + i));
    step("key", WMI_HOST_CMD_VDEV_INSTALL_KEY, wmi_vdev_install_key_tlvs(key), WMI_HOST_EVT_VDEV_INSTALL_KEY_COMPLETE);
    settle_logs({"security: mlo->set_key_pending_bmap"}, 1);
    arrive(&h, &sink);
    settle_logs({own == 0 ? "security: unblock connection through master link" : "security: setting partner link"}, 1);
    if (tlt) {
        /* Link 0's host names link 0 alone as the station's transmit
         * link: the master's selection moves every TID off link 1. */
        if (own == 0) {
            wmi_mlo_link_prio prio;
            prio.num_links = 2;
            prio.hw_link[0] = 0;
            prio.hw_link[1] = 1;
            prio.hw_link[2] = 0xFF;
            prio.flags = kTltTxUpdate | kTltSelectFirst;
            step("tid-to-link", WMI_HOST_CMD_MLO_PEER_T2LM, wmi_mlo_peer_t2lm_tlvs(sta, 0, {}, &prio), 0);
        }
        settle_logs({own == 0 ? "tlt_master_link=0x1" : "tlt_link_bitmap=0x1 link:1"}, 1);
        arrive(&h, &sink);
    }
    step("peer delete", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, sta, true), WMI_HOST_EVT_PEER_DELETE_RESP);
    take_htt(own == 0 ? host::HTT_HOST_T2H_MLO_PEER_UNMAP : -1);
    arrive(&h, &sink);
    step("teardown", WMI_HOST_CMD_MLO_TEARDOWN, wmi_mlo_teardown_tlvs(0, 1, 0, 0), WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE);
    if (own != 0)
        take_htt(-1);
    c.lines = sink.lines();
    (void)h.fw.mode(4);
}

/* Both images up, each driven by its host to the end of the scenario; the
 * hosts' log lines and HTT messages stay in imgs. */
void run_pair(chip_image (&imgs)[2], bool tlt, bool link1_first = false)
{
    const std::string group = "mlosta" + std::to_string(getpid()) + (tlt ? "t" : "");
    for (uint32_t i = 0; i < 2; i++) {
        chip_image &c = imgs[i];
        c.chip = (uint8_t)i;
        ASSERT_TRUE(image_pair::start(
            c.proc, c.peer, WLANFW_INT_PATH, {{"KORA_SHM_GROUP", group}, {"HW_MLO_LINK", std::to_string(i)}}));
    }
    barrier bars[kBarriers];
    image_pair::run_hosts(*imgs[0].proc, *imgs[1].proc, [&](uint32_t i) { host_of(imgs[i], bars, tlt, link1_first); });
    image_pair::stop(*imgs[0].proc, *imgs[1].proc, group);
}

}  // namespace

TEST(MloStationPeerE2E, TheStationsLinksMeetAcrossTheImagesAndTheHostLearnsIt)
{
    chip_image imgs[2];
    run_pair(imgs, false, true);
    if (HasFatalFailure())
        return;
    for (chip_image &c : imgs) {
        SCOPED_TRACE((int)c.chip);
        std::string all;
        for (const std::string &l : c.lines)
            all += l + "\n";
        ASSERT_TRUE(c.failure.empty()) << c.failure << "\n" << c.proc->out() << c.proc->err() << all;
        /* The partner's association parameters, from the other link. */
        EXPECT_EQ(count_of(c.lines,
                           "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_assoc_ipc ml_peer_id 1 setup_link_id " +
                               std::string(c.chip == 1 ? "0" : "255") + ", src_idx " + std::to_string(1 - c.chip)),
                  1u)
            << all;
        std::vector<host::htt_mlo_peer_map> maps;
        for (const bytes &m : c.htt) {
            host::htt_mlo_peer_map x;
            if (host::htt_mlo_peer_map_decode(m.data(), m.size(), x))
                maps.push_back(x);
        }
        /* The key: link 1 hands its key to the master, link 0; once both
         * keys are in, the master's block completes, link 1 applies its
         * key and reports, and the master lifts the block once. */
        const char kSent[] = "security: Send IPC to master dest_hw_link_id = 0, src_hw_linkid=1";
        const char kApplied[] = "security: setting partner link keys aspects peer:";
        const char kUnblocked[] = "security: unblock connection through master link: peer:";
        EXPECT_EQ(count_of(c.lines, kSent), c.chip == 1 ? 1u : 0u) << all;
        EXPECT_EQ(count_of(c.lines, kApplied), c.chip == 1 ? 1u : 0u) << all;
        EXPECT_EQ(count_of(c.lines, kUnblocked), c.chip == 0 ? 1u : 0u) << all;
        if (c.chip == 1) {
            EXPECT_TRUE(maps.empty()) << "only the association link's host learns the station";
            continue;
        }
        EXPECT_EQ(maps.size(), 2u) << all;
        if (maps.size() != 2u)
            continue;
        EXPECT_FALSE(maps[0].unmap);
        EXPECT_EQ(maps[0].ml_peer_id, kMlPeerId);
        EXPECT_EQ(maps[0].num_links, 2u);
        EXPECT_EQ(memcmp(maps[0].mac, kStaMld, 6), 0);
        EXPECT_NE(maps[0].ast_index, 0xFFFFu);
        EXPECT_EQ(maps[0].primary_chip, 0u);
        /* Link 0 this image's peer on vdev 0; link 1 the partner's. */
        EXPECT_NE(maps[0].links[0].sw_peer_id, 0xFFFFu);
        EXPECT_EQ(maps[0].links[0].vdev, 0u);
        EXPECT_EQ(maps[0].links[0].chip, 0u);
        EXPECT_NE(maps[0].links[1].sw_peer_id, 0xFFFFu);
        EXPECT_EQ(maps[0].links[1].vdev, 0u);
        EXPECT_EQ(maps[0].links[1].chip, 1u);
        EXPECT_TRUE(maps[1].unmap);
        EXPECT_EQ(maps[1].ml_peer_id, kMlPeerId);
    }
}

/* Link 0's host names link 0 alone as the station's transmit link
 * (0x48005 with the link-priority record): the master (link 0) moves the
 * station's TIDs off link 1. It asks link 1 to block them (type 17; the
 * TIDs above 7 are TID 31 there), link 1 confirms (type 18), the master
 * hands its own hardware link alone to the scheduler, whose status
 * (message 168) makes link 0 current and reaches link 1 as type 16. */
TEST(MloStationPeerE2E, TheHostsTransmitLinkMovesEveryTidOffTheOtherLinkThroughTheHandshake)
{
    chip_image imgs[2];
    run_pair(imgs, true);
    if (HasFatalFailure())
        return;
    /* The first line holding every text, or npos. */
    auto first = [](const std::vector<std::string> &lines, std::initializer_list<const char *> texts) {
        for (size_t i = 0; i < lines.size(); i++) {
            bool all = true;
            for (const char *t : texts)
                all = all && lines[i].find(t) != std::string::npos;
            if (all)
                return i;
        }
        return std::string::npos;
    };
    auto count = [](const std::vector<std::string> &lines, std::initializer_list<const char *> texts) {
        uint32_t n = 0;
        for (const std::string &l : lines) {
            bool all = true;
            for (const char *t : texts)
                all = all && l.find(t) != std::string::npos;
            n += all ? 1u : 0u;
        }
        return n;
    };
    const size_t none = std::string::npos;
    for (chip_image &c : imgs) {
        SCOPED_TRACE((int)c.chip);
        std::string all;
        for (const std::string &l : c.lines)
            if (l.find("tlt_dbg") != std::string::npos)
                all += l + "\n";
        ASSERT_TRUE(c.failure.empty()) << c.failure << "\n" << c.proc->out() << c.proc->err() << all;
        const std::vector<std::string> &L = c.lines;
        const uint32_t master = c.chip == 0 ? 1u : 0u;
        EXPECT_EQ(count(L, {"tlt_dbg: process_wmi_tlt_update: ml_peer_id:1,", "tx_link_bitmap=0x1,"}), master) << all;
        EXPECT_EQ(count(L, {"tlt_dbg send_block_sched_ipc_to_non_master  ml_peer_id:1,", "tid_num:31, dest_idx=1"}),
                  master)
            << all;
        EXPECT_EQ(count(L, {"tlt_dbg block_sched_ipc_hldr  ml_peer_id:1,", "tid_num:31"}), 1u - master) << all;
        EXPECT_EQ(count(L, {"tlt_dbg send_block_sched_conf_ipc_to_master  ml_peer_id:1,", "tid_num:31"}), 1u - master)
            << all;
        if (c.chip == 1) {
            /* Blocked, confirmed, then told the master's new bitmap. */
            const size_t blocked = first(L, {"tlt_dbg block_sched_ipc_hldr  ml_peer_id:1,"});
            const size_t applied = first(
                L, {"tlt_dbg tlt_update_status (SA thread - non master) ml_peer_id:1,", "tlt_link_bitmap=0x1 link:1"});
            ASSERT_NE(blocked, none) << all;
            ASSERT_NE(applied, none) << all;
            EXPECT_LT(blocked, applied) << all;
            EXPECT_LT(first(L, {"tlt_dbg send_block_sched_conf_ipc_to_master"}), applied) << all;
            continue;
        }
        /* The master: the request, the block of link 1, its confirmation,
         * the tuple of link 0 alone, the scheduler's status. */
        const size_t asked = first(L, {"tlt_dbg: process_wmi_tlt_update: ml_peer_id:1,"});
        const size_t block = first(L, {"tlt_dbg send_block_sched_ipc_to_non_master  ml_peer_id:1,"});
        const size_t conf = first(L, {"tlt_dbg block_sched_conf_ipc_hldr  ml_peer_id:1,", "sender_link_idx=1"});
        const size_t tuple =
            first(L, {"tlt_dbg: tuple_select ml_peer_id:1,", "new_tlt_link_bitmap=0x1,hw_link_id_0=0x0, valid=1,"});
        const size_t status =
            first(L, {"tlt_dbg tlt_update_status (SA thread - master) ml_peer_id:1,", "tlt_master_link=0x1"});
        for (size_t at : {asked, block, conf, tuple, status})
            ASSERT_NE(at, none) << all;
        EXPECT_LT(asked, block) << all;
        EXPECT_LT(block, conf) << all;
        EXPECT_LT(conf, tuple) << all;
        EXPECT_LT(tuple, status) << all;
        /* Link 1 is not in the tuple: its second entry is not valid. */
        EXPECT_NE(L[tuple].find("valid=0", L[tuple].find("hw_link_id_1")), none) << L[tuple];
        EXPECT_EQ(count(L, {"block_sched_conf_ipc_hldr"}), 1u) << all;
    }
}
