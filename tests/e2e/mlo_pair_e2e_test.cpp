// Two integrated-radio images as chips 0 and 1 of one multi-link group
// (hardware links 0 and 1, one group name for the shared memory and the
// doorbell wire), each driven by its own host as a driver drives it: the
// capability with the group's chip list, WLAN up and WMI ready; once both
// are ready each gets the multi-link set-up and ready, then an access
// point with one MLD address (link 0 on 5180 MHz, link 1 on 2437 MHz)
// whose start names the other image's link as its partner.  The start
// tells the partner chip (message 31 over the inter-chip channel): each
// image's decoded log shows the partner's vdev start arriving and its ML
// BSS holding both links.  Chip 0's host then gives its access point a
// beacon template that announces a quiet period: the template store
// tells the partner link (message 45) and chip 1 resets its count of
// chip 0's quiet period.  Chip 1's stop then tells chip 0 (message 32),
// which drops its record of chip 1's link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/image_proc.h"
#include "host/wmi_host.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/image_pair.h"
#include "tests/support/mlo_host_cap.h"

namespace {

using namespace std::chrono_literals;
using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x07};

struct chip_image {
    uint8_t chip = 0;
    std::unique_ptr<host::image_proc> proc;
    hostlink::peer peer;
    std::string failure;
    std::vector<std::string> lines;
    bool setup_answered = false;
};

uint8_t link_mac_last(uint32_t link) { return (uint8_t)(0x31 + 0x10 * link); }

uint32_t count_of(const std::vector<std::string> &lines, const std::string &text)
{
    uint32_t n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos ? 1u : 0u;
    return n;
}

/* The lines of ML BSS link deletions of hardware link 1. */
std::vector<std::string> deletions_of_link_1(const std::vector<std::string> &lines)
{
    std::vector<std::string> v;
    for (const std::string &l : lines)
        if (l.find("mlomgr_delete_link ml_bss = ") != std::string::npos && l.find(" hw_link_id=1") != std::string::npos)
            v.push_back(l);
    return v;
}

/* The host of one chip; ready counts the images at WMI ready, set_up those
 * set up for multi-link, up those whose access point is up. */
void host_of(chip_image &c, std::atomic<int> &ready, std::atomic<int> &set_up, std::atomic<int> &up,
             std::atomic<int> &learnt, std::atomic<int> &quieted)
{
    e2e::host_session h(c.peer, kStepMs);
    using namespace mlo_cap_test;
    wlfw_host_cap_req_msg cap = cap_v1(c.chip, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    cap.num_clients_valid = 1;
    cap.num_clients = 1;
    if (!(h.up(c.failure, kStepMs, &cap) && h.open_pipes(c.failure) && h.wmi_ready(c.failure, kStepMs))) {
        ready++;
        set_up++;
        up++;
        learnt++;
        quieted++;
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
    auto wait_all = [&](std::atomic<int> &n) {
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (n.load() < 2 && std::chrono::steady_clock::now() < end) {
            h.htc->poll(20);
            sink.drain(*h.htc);
        }
    };
    ready++;
    wait_all(ready);
    using namespace host;
    c.setup_answered = step("setup", WMI_HOST_CMD_MLO_SETUP, wmi_mlo_setup_tlvs(0, 0), WMI_HOST_EVT_MLO_SETUP_COMPLETE);
    step("ready", WMI_HOST_CMD_MLO_READY, wmi_mlo_ready_tlvs(0), 0);
    /* Both images take their partners' messages before either starts. */
    set_up++;
    wait_all(set_up);
    const uint32_t own = c.chip, other = 1u - c.chip;
    wmi_vdev_create_params ap;
    ap.mlo = true;
    memcpy(ap.mld, kMld, 6);
    ap.mac[5] = link_mac_last(own);
    wmi_vdev_start_params start;
    start.mlo = true;
    start.link_param_flags = own == 0 ? 0x3u : 0x1u; /* a multi-link link; link 0 the association link */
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
    step("vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0);
    step("vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP);
    step("vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(upp), 0);
    up++;
    wait_all(up);
    /* The partner's message lands in the log; a second vdev's down flushes it. */
    wmi_vdev_create_params plain;
    plain.vdev_id = 1;
    plain.mac[5] = 0x39;
    step("second vdev", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(plain), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
    /* Until both the partner's start and the own link's arrive in the log
     * (the buffers they lie in are pushed when they fill, in any order). */
    while (c.failure.empty() &&
           (count_of(sink.lines(), " MLO_MGR_DBG vdev_start_ipc_handler") == 0 ||
            count_of(sink.lines(), "valid_link_bitmap = 0x3") == 0) &&
           std::chrono::steady_clock::now() < end) {
        step("second vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(1), 0);
        for (int i = 0; i < 10; i++) {
            h.htc->poll(20);
            sink.drain(*h.htc);
        }
    }
    /* Once both learnt the partner's link, chip 1 stops its access point:
     * its link delete (message 32) reaches chip 0, which drops its record
     * of link 1 and keeps its own. */
    learnt++;
    wait_all(learnt);
    /* Chip 0's template with a Quiet element reaches chip 1 as a critical
     * update of chip 0's link. */
    const std::string quiet_reset = "MLO_QUIET : resmgr_mlomgr_vdev_mlo_cu_sync_hdlr : elapsed TBTT Reset vdev-0";
    if (c.chip == 0) {
        wmi_bcn_frame_params bp;
        memcpy(bp.bssid.data(), ap.mac, 6);
        wmi_bcn_frame f = wmi_bcn_frame_build(bp);
        wmi_bcn_frame_add_ie(f.bytes, 40, {3, 10, 2, 0, 0, 0});
        wmi_bcn_tmpl_params tp;
        tp.vdev_id = 0;
        tp.tim_offset = f.tim_offset;
        tp.frame = f.bytes;
        step("beacon template", WMI_HOST_CMD_BCN_TMPL, wmi_bcn_tmpl_tlvs(tp), 0);
    } else {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
        while (c.failure.empty() && count_of(sink.lines(), quiet_reset) == 0 &&
               std::chrono::steady_clock::now() < until) {
            step("second vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(1), 0);
            for (int i = 0; i < 10; i++) {
                h.htc->poll(20);
                sink.drain(*h.htc);
            }
        }
    }
    quieted++;
    wait_all(quieted);
    if (c.chip == 1) {
        step("vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED);
    } else {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
        while (c.failure.empty() && deletions_of_link_1(sink.lines()).empty() &&
               std::chrono::steady_clock::now() < until) {
            step("second vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(1), 0);
            for (int i = 0; i < 10; i++) {
                h.htc->poll(20);
                sink.drain(*h.htc);
            }
        }
    }
    step("teardown", WMI_HOST_CMD_MLO_TEARDOWN, wmi_mlo_teardown_tlvs(0, 1, 0, 0), WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE);
    c.lines = sink.lines();
    (void)h.fw.mode(4);
}

}  // namespace

TEST(MloPairE2E, EachImageLearnsThePartnersLinkFromItsVdevStart)
{
    const std::string group = "mlopair" + std::to_string(getpid());
    chip_image imgs[2];
    for (uint32_t i = 0; i < 2; i++) {
        chip_image &c = imgs[i];
        c.chip = (uint8_t)i;
        ASSERT_TRUE(image_pair::start(
            c.proc, c.peer, WLANFW_INT_PATH, {{"KORA_SHM_GROUP", group}, {"HW_MLO_LINK", std::to_string(i)}}));
    }
    std::atomic<int> ready{0}, set_up{0}, up{0}, learnt{0}, quieted{0};
    image_pair::run_hosts(
        *imgs[0].proc, *imgs[1].proc, [&](uint32_t i) { host_of(imgs[i], ready, set_up, up, learnt, quieted); });
    image_pair::stop(*imgs[0].proc, *imgs[1].proc, group);
    for (chip_image &c : imgs) {
        SCOPED_TRACE((int)c.chip);
        std::string all;
        for (const std::string &l : c.lines)
            all += l + "\n";
        ASSERT_TRUE(c.failure.empty()) << c.failure << "\n" << c.proc->out() << c.proc->err();
        EXPECT_TRUE(c.setup_answered);
        /* The partner's link arrives not local, with its hardware link id. */
        EXPECT_EQ(count_of(c.lines,
                           " MLO_MGR_DBG vdev_start_ipc_handler is_link_local= 0 is_bridge_link = 0 "
                           "link_params.hw_link_id = " +
                               std::to_string(1 - c.chip)),
                  1u)
            << all;
        EXPECT_GE(count_of(c.lines, "valid_link_bitmap = 0x3"), 1u) << all;
    }
    /* Chip 0's quiet period went to link 1 only, and chip 1 took it. */
    EXPECT_EQ(count_of(imgs[0].lines,
                       "resmgr_mlomgr_vdev_mlo_cu_sync_ipc : vdev-0, HW_LINK_ID = 1, MLO_CSA = 0, MLO_QUIET = 1, "
                       "DYN_LINK_REM = 0"),
              1u);
    EXPECT_EQ(count_of(imgs[1].lines, "MLO_QUIET : resmgr_mlomgr_vdev_mlo_cu_sync_hdlr : elapsed TBTT Reset vdev-0"),
              1u);
    EXPECT_EQ(count_of(imgs[0].lines, "resmgr_mlomgr_vdev_mlo_cu_sync_hdlr"), 0u);
    /* Chip 1's stop took its link out of chip 0's ML BSS and left chip 0's
     * own.  The ML BSS numbers its links in the order it learnt them: the
     * partner's start may reach chip 0 before chip 0's own start. */
    const std::vector<std::string> deleted = deletions_of_link_1(imgs[0].lines);
    ASSERT_EQ(deleted.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(deleted[0], m, std::regex("link_id = ([01]), valid_link_bitmap = 0x([0-9a-f]+) ")))
        << deleted[0];
    EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16), 0x3ul & ~(1ul << std::stoul(m[1].str()))) << deleted[0];
}
