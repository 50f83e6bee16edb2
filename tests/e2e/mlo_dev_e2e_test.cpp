// The multi-link device services of two images, as wlanhost --mlo drives
// them: after the host's multi-link set-up and ready each image runs the
// multi-link start; one link of the group is elected time-sync master and
// the other follows it: the master relays its time once a second over the
// wire, the follower's time-sync interrupt reports it to its host (HTT
// 0x28, decoded by wlanhost), and the master pings the follower over the
// WSI, whose replies come back with their sequence numbers.
//
// A partner's crash ("wmi assert" on image 1): image 0 sees the crashed
// chip's state in the shared table; with recovery state 2 the host's
// teardown (reason 0) starts the multi-link recovery, which marks the
// multi-link station's link on the crashed chip lost and blocks its
// connection, and image 0's next time-sync pass takes the master role from
// the crashed chip's link; with recovery state 3 and image 0 the master,
// its pings skip the crashed chip.  On the virtual clock (--virtual-clock)
// the crash and the teardown come while both clocks stand, and image 0's
// takeover of the master role comes with its clock's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::image_text;

/* Two seconds of multi-link operation, then a vdev's down flushes each
 * image's log. */
const char *kScript = "wlan up\n"
                      "wmi init vdevs=16 peers=512\n"
                      "mlo setup 0\n"
                      "mlo ready 0\n"
                      "sleep 2500ms\n"
                      "vdev create 1 ap mac=02:4d:4c:44:00:39\n"
                      "vdev down 1\n"
                      "log wait\n"
                      "mlo teardown 0\n"
                      "wlan down\n";

TEST(MloDevE2E, OneLinkBecomesMasterRelaysItsTimeAndPingsThePartner)
{
    const std::string script = test_support::run_path("mlo_dev.wlh");
    {
        std::ofstream f(script);
        f << kScript;
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run("mlo_dev", {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string log[2], out[2];
    for (int k = 0; k < 2; k++) {
        log[k] = wlanhost_lines::read_text(test_support::run_path("mlo_dev-link" + std::to_string(k) + ".log"));
        out[k] = image_text(r.out, k);
    }
    /* Exactly one image won the election, for its own link and chip. */
    const std::string made = "TSM: wal_mlo_make_new_time_sync_master setting new time_sync_master link_id : ";
    ASSERT_EQ(count_of(log[0], made) + count_of(log[1], made), 1u) << log[0] << log[1];
    const int m = count_of(log[0], made) == 1 ? 0 : 1, f = 1 - m;
    const std::string ml = std::to_string(m), fl = std::to_string(f);
    EXPECT_TRUE(wlanhost_lines::in_order(
        log[m], {"TSM: no chip is time_sync_master link_id : ", (made + ml + ", chip_id : " + ml).c_str()}))
        << log[m];
    /* The master relays to the follower's link once a second. */
    EXPECT_GE(count_of(log[m], "periodic_wal_mlo_fw_time_sync_relay: curr_link_id=" + ml), 2u) << log[m];
    EXPECT_EQ(count_of(log[f], "periodic_wal_mlo_fw_time_sync_relay: curr_link_id="), 0u) << log[f];
    /* Each relay reaches the follower's interrupt, which reports it to
     * its host: pdev 0's bit, the follower's chip, MAC 0. */
    EXPECT_GE(count_of(out[f], "<- htt t2h 40 PREBUILT mlo time sync: pdev bits 0x1 chip " + fl + " mac 0 "), 2u)
        << out[f];
    EXPECT_EQ(count_of(out[m], "<- htt t2h 40 PREBUILT"), 0u) << out[m];
    /* The master's link pings the follower's; the follower answers each
     * request with its sequence number, and the replies come back. */
    EXPECT_TRUE(wlanhost_lines::in_order(
        log[m],
        {("WSI_DBG ping_req_send msg_type 11 src_linkid " + ml + " dest_linkid " + fl + " seq_num 1 ").c_str(),
         "WSI_DBG WSI connection is good, End-to-End ping passed",
         "WSI_DBG WSI connection is good , Ping is successful timeStamp_req ",
         ("WSI_DBG ping_req_send msg_type 11 src_linkid " + ml + " dest_linkid " + fl + " seq_num 2 ").c_str()}))
        << log[m];
    EXPECT_TRUE(wlanhost_lines::in_order(
        log[f],
        {("WSI_DBG ping_reply_send msg_type 12 src_linkid " + fl + " dest_linkid " + ml + " seq_num 1 ").c_str(),
         ("WSI_DBG ping_reply_send msg_type 12 src_linkid " + fl + " dest_linkid " + ml + " seq_num 2 ").c_str()}))
        << log[f];
    EXPECT_EQ(count_of(log[f], "WSI_DBG ping_req_send"), 0u) << "only the master's link pings";
    EXPECT_GE(count_of(log[m], "WSI_DBG WSI connection is good , Ping is successful"), 10u);
}

/* The lines of text that start with prefix, each without the prefix. */
std::vector<std::string> lines_after(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        at += prefix.size();
        const size_t eol = text.find('\n', at);
        out.push_back(text.substr(at, eol == std::string::npos ? std::string::npos : eol - at));
    }
    return out;
}

/* A 40-byte time record as an image logged it: ten words in two lines,
 * the time of the first, and the chip (and for a received one the link)
 * the lines name. */
struct time_record {
    double at = 0;
    unsigned chip = 0, link = 0;
    std::vector<uint32_t> words;
};

std::vector<time_record> time_records(const std::string &log, const std::string &key)
{
    std::vector<time_record> out;
    std::string line;
    size_t at = 0;
    while ((at = log.find(key, at)) != std::string::npos) {
        const size_t bol = log.rfind('\n', at) + 1, eol = log.find('\n', at);
        line = log.substr(at + key.size(), eol - at - key.size());
        unsigned link = 0, chip = 0, first = 0, last = 0;
        uint32_t w[5];
        const char *p = line.c_str();
        if (line.rfind("src_link_id=", 0) == 0) {
            if (std::sscanf(p,
                            "src_link_id=%u, chip_id=%u, words %u-%u: %x %x %x %x %x",
                            &link,
                            &chip,
                            &first,
                            &last,
                            &w[0],
                            &w[1],
                            &w[2],
                            &w[3],
                            &w[4]) != 9)
                break;
        } else if (std::sscanf(p,
                               "chip_id=%u, words %u-%u: %x %x %x %x %x",
                               &chip,
                               &first,
                               &last,
                               &w[0],
                               &w[1],
                               &w[2],
                               &w[3],
                               &w[4]) != 8) {
            break;
        }
        if (first == 0) {
            out.push_back({std::strtod(log.c_str() + bol, nullptr), chip, link, {}});
        } else if (out.empty() || out.back().words.size() != first) {
            break;
        }
        out.back().words.insert(out.back().words.end(), w, w + 5);
        at = eol;
    }
    return out;
}

/* On the virtual clock: at the multi-link start each image writes its WSI
 * ring registers, in order, after the host's ready; then every second each image sends its time
 * record (type 47) to the partner, which stores exactly the 40 bytes
 * sent. */
TEST(MloDevE2E, EachImageSetsItsWsiRingsAndStoresThePartnersTimeRecordEverySecond)
{
    const std::string script = test_support::run_path("mlo_dev_rec.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "wmi init vdevs=16 peers=512\n"
             "mlo setup 0\n"
             "mlo ready 0\n"
             "sleep 3500ms\n"
             "vdev create 1 ap mac=02:4d:4c:44:00:39\n"
             "vdev down 1\n"
             "log wait\n"
             "mlo teardown 0\n"
             "wlan down\n";
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run(
        "mlo_dev_rec", {"--mlo", "--virtual-clock", "--trace=0xe5b68350-0xe5b6835c", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string log[2];
    for (int k = 0; k < 2; k++)
        log[k] = wlanhost_lines::read_text(test_support::run_path("mlo_dev_rec-link" + std::to_string(k) + ".log"));
    const std::vector<std::string> ring = {
        "0xe5b6835c = 0x00000002", "0xe5b68350 = 0x0000003f", "0xe5b68358 = 0x00000002", "0xe5b68354 = 0x0000003f"};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE("image " + std::to_string(k));
        const std::string link = "link" + std::to_string(k) + ": ";
        const std::string write = link + "image (stderr): kora: hwio write ";
        /* The WSI interrupt's enable at attach writes the same four values
         * once; the multi-link start writes them once more, after the
         * ready. */
        std::vector<std::string> twice = ring;
        twice.insert(twice.end(), ring.begin(), ring.end());
        EXPECT_EQ(lines_after(r.out, write), twice) << r.out;
        const size_t ready = r.out.find(link + "-> wmi cmd 0x48003 MLO_READY_CMDID");
        ASSERT_NE(ready, std::string::npos) << r.out;
        const std::vector<std::string> after = lines_after(r.out.substr(ready), write);
        ASSERT_GE(after.size(), ring.size()) << r.out;
        EXPECT_EQ(std::vector<std::string>(after.end() - 4, after.end()), ring) << r.out;
    }
    const std::string sent = "mlo_dbg_ts_sync : wal_mlo_timer_offset_send: ";
    const std::string got = "mlo_dbg_ts_sync : wal_mlo_timer_offset_rx: ";
    for (int k = 0; k < 2; k++) {
        const int p = 1 - k;
        SCOPED_TRACE("image " + std::to_string(k) + " stores image " + std::to_string(p) + "'s record");
        const std::vector<time_record> tx = time_records(log[p], sent);
        const std::vector<time_record> rx = time_records(log[k], got);
        /* 3.5 s: the partner sends three records (or four), exactly a
         * second apart on its clock. */
        ASSERT_GE(tx.size(), 3u) << log[p];
        ASSERT_LE(tx.size(), 4u) << log[p];
        for (size_t i = 0; i < tx.size(); i++) {
            EXPECT_EQ(tx[i].chip, (unsigned)p);
            ASSERT_EQ(tx[i].words.size(), 10u) << log[p];
            if (i > 0) {
                EXPECT_NEAR(tx[i].at - tx[i - 1].at, 1.0, 1e-5) << log[p];
                /* A new second brings a new hardware counter. */
                EXPECT_NE(tx[i].words, tx[i - 1].words);
            }
        }
        /* This image stores each of them, in order, the 40 bytes as sent
         * (the last may still be on its way when the run ends), about a
         * second apart on this image's clock. */
        ASSERT_GE(rx.size() + 1, tx.size()) << log[k];
        ASSERT_LE(rx.size(), tx.size()) << log[k];
        for (size_t i = 0; i < rx.size(); i++) {
            EXPECT_EQ(rx[i].chip, (unsigned)p);
            EXPECT_EQ(rx[i].link, (unsigned)p);
            EXPECT_EQ(rx[i].words, tx[i].words) << "record " << i << "\n" << log[p] << log[k];
            if (i > 0)
                EXPECT_NEAR(rx[i].at - rx[i - 1].at, 1.0, 0.1) << log[k];
        }
    }
}

/* One image's clock runs fast or slow against the other's: the follower's
 * time-sync interrupts see the master's relayed time move by the drift
 * each second, and from its second interrupt on it programs a
 * compensation of one clock per period / |drift| microseconds, toward the
 * master, logged and reported to its host. */
TEST(MloDevE2E, TheFollowerCompensatesTheDriftOfTheMastersClock)
{
    const char *drift_script = "wlan up\n"
                               "wmi init vdevs=16 peers=512\n"
                               "mlo setup 0\n"
                               "mlo ready 0\n"
                               "sleep 3500ms\n"
                               "vdev create 1 ap mac=02:4d:4c:44:00:39\n"
                               "vdev down 1\n"
                               "log wait\n"
                               "mlo teardown 0\n"
                               "wlan down\n";
    const struct row {
        int image;
        long ppm;
    } rows[] = {{1, 1000}, {1, -1000}, {0, 800}};
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.image) + "," + std::to_string(r.ppm));
        const std::string name = "mlo_dev_drift" + std::to_string(n++);
        const std::string script = test_support::run_path(name + ".wlh");
        {
            std::ofstream f(script);
            f << drift_script;
        }
        const std::string drift = std::to_string(r.image) + "," + std::to_string(r.ppm);
        const wlanhost_lines::run_result res =
            wlanhost_lines::run(name, {"--mlo", "--mlo-drift", drift, "--script", script});
        ASSERT_EQ(res.code, 0) << res.out << res.err;
        std::string log[2];
        for (int k = 0; k < 2; k++)
            log[k] = wlanhost_lines::read_text(test_support::run_path(name + "-link" + std::to_string(k) + ".log"));
        const std::string made = "TSM: wal_mlo_make_new_time_sync_master setting new time_sync_master link_id : ";
        ASSERT_EQ(count_of(log[0], made) + count_of(log[1], made), 1u) << log[0] << log[1];
        const int m = count_of(log[0], made) == 1 ? 0 : 1, f = 1 - m;
        /* The master's clock against the follower's, in parts per million. */
        const long rel = (m == r.image ? r.ppm : 0) - (f == r.image ? r.ppm : 0);
        const long want_period = 1000000 / (rel < 0 ? -rel : rel);
        const std::string dir = rel > 0 ? "1" : "-1";
        const std::string key = "MLO : wal_mlo_handle_mlo_ts_sync_int: compensation period:";
        EXPECT_EQ(count_of(log[m], key), 0u) << "the master compensates nothing";
        size_t at = 0;
        uint32_t lines = 0;
        while ((at = log[f].find(key, at)) != std::string::npos) {
            at += key.size();
            const long period = std::strtol(log[f].c_str() + at, nullptr, 10);
            EXPECT_GE(period, want_period * 7 / 10) << log[f];
            EXPECT_LE(period, want_period * 13 / 10) << log[f];
            const size_t eol = log[f].find('\n', at);
            EXPECT_NE(log[f].substr(at, eol - at).find(" us:0 clks:" + dir), std::string::npos) << log[f];
            lines++;
        }
        EXPECT_GE(lines, 1u) << log[f];
        /* The follower's host reads the same direction in its reports. */
        EXPECT_GE(count_of(image_text(res.out, f), " dir " + dir + " step 0"), 1u) << image_text(res.out, f);
    }
}

/* The multi-link station's scenario up to its key, with image 1 set up
 * first (its link the master) and image 0 in recovery state 2; then image
 * 1 crashes and the host tears image 0's group down for the partner's
 * failure. */
std::string station_crash_script(const std::string &tail)
{
    std::string s = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_station.wlh");
    const size_t cut = s.find("# The station's peer goes from both images.");
    if (cut == std::string::npos)
        return "";
    s = s.substr(0, cut);
    s.replace(s.find("mlo setup 0\n"), 12, "@1 mlo setup 0\n@0 mlo setup 0\n");
    s.replace(s.find("mlo ready 0\n"), 12, "mlo ready 0\n@0 wmi recovery-mode 2\n");
    return s + tail +
           "@0 vdev create 1 ap mac=02:4d:4c:44:00:39\n"
           "@0 vdev down 1\n"
           "@0 log wait\n"
           "@0 wlan down\n";
}
/* The crash and the teardown on the real clock, then 1.5 s. */
const char *kCrashTail = "@1 wmi assert\n"
                         "@0 mlo teardown 0 reason=0\n"
                         "@0 sleep 1500ms\n";
/* On the virtual clock: both clocks stand before the crash, the teardown
 * reaches image 0 while its clock stands, then the clock moves 15 beacon
 * intervals of its access point. */
const char *kCrashStandingTail = "clock stop\n"
                                 "@1 wmi assert\n"
                                 "@0 mlo teardown 0 reason=0\n"
                                 "@0 clock step 0 count=15\n"
                                 "@0 clock run\n";

/* Image 0 the master in recovery state 3; image 1 crashes. */
const char *kPingCrashScript = "wlan up\n"
                               "wmi init vdevs=16 peers=512\n"
                               "@0 mlo setup 0\n"
                               "@1 mlo setup 0\n"
                               "mlo ready 0\n"
                               "@0 wmi recovery-mode 3\n"
                               "sleep 500ms\n"
                               "@1 wmi assert\n"
                               "@0 sleep 1500ms\n"
                               "@0 vdev create 1 ap mac=02:4d:4c:44:00:39\n"
                               "@0 vdev down 1\n"
                               "@0 log wait\n"
                               "@0 wlan down\n";

/* The write trace of the MAC's time-sync control register alone. */
const char *kTsyncCtrlTrace = "--trace=0xe5aa118c-0xe5aa118c";

TEST(MloDevE2E, APartnersCrashStartsTheRecoveryOnTheOtherImage)
{
    const struct row {
        const char *name;
        std::string script;
        std::vector<std::string> in_order; /* image 0's log */
        std::vector<std::string> absent;
        std::vector<std::string> args;
    } rows[] = {
        {"recovery state 2, the crashed chip's link master",
         station_crash_script(kCrashTail),
         {"wal_mlo_recovery recovery mode set to mlo mode2 recovery",
          "wal_mlo_recovery: MLO RECOVERY STARTED",
          "wal_mlo_recovery blocking the ML peer connection crashed chip is : 1",
          "TSM: wal_dev_mlo_handle_partner_chip_crash reset old chip time sync master flag and will make new chip as "
          "master_link_id : 0, current_chip_id : 0",
          "TSM: wal_mlo_make_new_time_sync_master setting new time_sync_master link_id : 0, chip_id : 0"},
         {"ML_PING_REQ_timer_handle"},
         {kTsyncCtrlTrace}},
        {"recovery state 2 on the virtual clock: the recovery starts before the clock moves",
         station_crash_script(kCrashStandingTail),
         {"wal_mlo_recovery recovery mode set to mlo mode2 recovery",
          "wal_mlo_recovery: MLO RECOVERY STARTED",
          "wal_mlo_recovery blocking the ML peer connection crashed chip is : 1",
          "TSM: wal_dev_mlo_handle_partner_chip_crash reset old chip time sync master flag and will make new chip as "
          "master_link_id : 0, current_chip_id : 0",
          "TSM: wal_mlo_make_new_time_sync_master setting new time_sync_master link_id : 0, chip_id : 0"},
         {"ML_PING_REQ_timer_handle"},
         {"--virtual-clock"}},
        {"recovery state 3, this chip's link master",
         kPingCrashScript,
         {"TSM: wal_mlo_make_new_time_sync_master setting new time_sync_master link_id : 0, chip_id : 0",
          "WSI_DBG ping_req_send msg_type 11 src_linkid 0 dest_linkid 1 seq_num 1 ",
          "wal_mlo_recovery: MLO RECOVERY STARTED",
          "wal_mlo_recovery ML_PING_REQ_timer_handle crashed chip is : 1"},
         {"wal_dev_mlo_handle_partner_chip_crash reset old chip"}},
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.script.empty());
        const std::string name = "mlo_dev_crash" + std::to_string(n++);
        const std::string script = test_support::run_path(name + ".wlh");
        {
            std::ofstream f(script);
            f << r.script;
        }
        std::vector<std::string> args = {"--mlo", "--script", script};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const wlanhost_lines::run_result res = wlanhost_lines::run(name, args);
        ASSERT_EQ(res.code, 0) << res.out << res.err;
        if (std::find(r.args.begin(), r.args.end(), std::string("--virtual-clock")) != r.args.end()) {
            /* Image 0's clock stood until its step: the recovery's marks
             * came from the teardown, the master's move from the step. */
            EXPECT_EQ(count_of(res.out, "link0: == clock: 15 beacon intervals of vdev 0 moved"), 1u) << res.out;
        }
        if (std::find(r.args.begin(), r.args.end(), std::string(kTsyncCtrlTrace)) != r.args.end()) {
            /* The crashed image told the partners through its link's
             * time-sync control; the survivor never wrote its own. */
            EXPECT_EQ(count_of(res.out, "link1: image (stderr): kora: hwio write 0xe5aa118c = 0x00000010"), 1u)
                << res.out;
            EXPECT_EQ(count_of(res.out, "link0: image (stderr): kora: hwio write 0xe5aa118c"), 0u) << res.out;
        }
        /* Image 1 stopped on the assertion; image 0 went on to the end. */
        EXPECT_EQ(count_of(res.out, "link1: == assert: the image stopped on a fatal error"), 1u) << res.out;
        EXPECT_EQ(count_of(res.out, "link0: == WLAN is down"), 1u) << res.out;
        const std::string log = wlanhost_lines::read_text(test_support::run_path(name + "-link0.log"));
        std::string last;
        size_t at = 0;
        for (const std::string &l : r.in_order) {
            const size_t found = log.find(l, at);
            EXPECT_NE(found, std::string::npos) << "after \"" << last << "\": " << l << "\n" << log;
            if (found == std::string::npos)
                break;
            at = found + 1;
            last = l;
        }
        for (const std::string &l : r.absent)
            EXPECT_EQ(count_of(log, l), 0u) << l;
        EXPECT_EQ(count_of(log, "wal_mlo_recovery: MLO RECOVERY STARTED"), 1u) << "once";
    }
}

}  // namespace
