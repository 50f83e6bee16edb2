// The calibration mode driven from wlanhost against the integrated-radio
// image: mode 7 runs the cold calibration on "WLAN RT0" over the image's
// calibration channel list, the host pulls the cal DB the indication
// announces and finds its header marks, start and end times and one
// synopsis entry per listed channel, and the status, calibration-done and
// FW-ready indications follow.  The simulation's write trace of the
// synthesizer's channel word shows one device reset per entry that is not
// a warm-up frequency, onto that entry's channel, in the list's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

/* The calibration channel list's warm-up frequencies: an entry on one is
 * calibrated without a device reset of its own. */
const std::set<uint32_t> kWarmUpMhz = {2307, 2472, 5160, 5209, 5509, 5945, 6140, 7145};

TEST(WlanhostCal, CalibrationModeRunsTheColdCalibrationAndUploadsTheCalDb)
{
    const std::string script = test_support::run_path("cal_mode.wlh");
    std::ofstream(script) << "wlan up mode=cal\n";
    /* The synthesizer's channel word of PHY 0: each channel setting of a
     * device reset writes it once. */
    auto r = wlanhost_lines::run("cal_mode", {"--trace=0xe55d6000-0xe55d6000", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"<- indication 0x2a",
                                          "-> request 0x29 CAL_UPDATE",
                                          "end=1",
                                          "== cal DB pulls: done",
                                          "cal DB ",
                                          "<- indication 0x2c FW_STATUS_IND",
                                          "<- indication 0x3e CAL_DONE_IND",
                                          "<- indication 0x21 FW_READY_IND",
                                          "== WLAN is up in calibration mode"}))
        << r.out;

    /* Header bytes 4-7 are 1, 0, 1, 0; the word at 12 is 1; the run's
     * start and end times are set, the end not before the start. */
    std::smatch m;
    const std::regex hdr("cal DB (\\d+) bytes: header words 0x[0-9a-f]{8} 0x00010001 0x[0-9a-f]{8} 0x00000001 start "
                         "(\\d+) end (\\d+)");
    ASSERT_TRUE(std::regex_search(r.out, m, hdr)) << r.out;
    const unsigned long start = std::stoul(m[2]), end = std::stoul(m[3]);
    EXPECT_NE(start, 0u);
    EXPECT_GE(end, start);

    /* The default lists of a radio without 6 GHz: every 5 GHz list ends
     * before its first channel of 5901 MHz or more; the 160 MHz channels
     * 5250 and 5570 are listed; the warm-up 5160 keeps its entries. */
    const std::regex cnt("synopsis count (\\d+)");
    ASSERT_TRUE(std::regex_search(r.out, m, cnt)) << r.out;
    const size_t n = std::stoul(m[1]);
    EXPECT_GT(n, 0u);
    const std::regex syn("   synopsis:(( \\d+/\\d+/\\d+)*)");
    ASSERT_TRUE(std::regex_search(r.out, m, syn)) << r.out;
    const std::string entries = m[1];
    EXPECT_EQ(wlanhost_lines::count_of(entries, "/"), 2 * n);
    for (const char *want : {" 5250/5250/15", " 5570/5570/15", " 5160/5160/8", " 2437/2437/5"})
        EXPECT_NE(entries.find(want), std::string::npos) << want << " in" << entries;
    const std::regex big(" (59\\d\\d|6\\d\\d\\d|7\\d\\d\\d)/");
    EXPECT_FALSE(std::regex_search(entries, big)) << entries;

    /* One reset per entry but the warm-ups, in the list's order: the
     * synthesizer words written follow the entries' channels one to one
     * (a channel always gives the same word, a higher channel a higher
     * one). */
    std::vector<uint32_t> reset_mhz;
    const std::regex ent(" (\\d+)/\\d+/\\d+");
    for (auto it = std::sregex_iterator(entries.begin(), entries.end(), ent); it != std::sregex_iterator(); ++it) {
        const uint32_t f = (uint32_t)std::stoul((*it)[1]);
        if (kWarmUpMhz.count(f) == 0)
            reset_mhz.push_back(f);
    }
    std::vector<uint32_t> words;
    const std::regex wr("hwio write 0xe55d6000 = 0x([0-9a-f]{8})");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), wr); it != std::sregex_iterator(); ++it)
        words.push_back((uint32_t)std::stoul((*it)[1], nullptr, 16));
    ASSERT_FALSE(reset_mhz.empty());
    ASSERT_EQ(words.size(), reset_mhz.size()) << r.out;
    std::map<uint32_t, uint32_t> word_of;
    for (size_t i = 0; i < words.size(); i++) {
        const auto at = word_of.emplace(reset_mhz[i], words[i]).first;
        EXPECT_EQ(at->second, words[i]) << "entry " << i << " at " << reset_mhz[i] << " MHz";
    }
    for (auto a = word_of.begin(), b = std::next(a); b != word_of.end(); ++a, ++b)
        EXPECT_LT(a->second, b->second) << a->first << " and " << b->first << " MHz";
}

}  // namespace

namespace {

/* The factory test's regeneration on an image without a stored cal DB:
 * the PHY goes off, no listed channel is calibrated, the channel in use
 * before comes back through one reset and the PHY goes on again. */
TEST(WlanhostCal, ARegenerationWithoutACalDbPutsThePreviousChannelBackBetweenPhyOffAndOn)
{
    const std::string script = test_support::run_path("cal_regen.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm caldb-regen\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev down 0\n" /* flushes the binary log */
                             "log wait\n"
                             "wlan down\n";
    auto r = wlanhost_lines::run("cal_regen", {"--virtual-clock", "--trace=0xe55d6000-0xe55d6000", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== ftm reply caldb-regen 228: regen=0"), std::string::npos) << r.out;
    const std::string l = wlanhost_lines::read_text(test_support::run_path("cal_regen.log"));
    EXPECT_TRUE(wlanhost_lines::in_order(l,
                                         {"starts phyrfDoColdBootCalibration, iPphyId=0",
                                          "REGEN_CALDB: CALBD CLEARED:",
                                          "REGEN_CALDB: Save the pre regen channel",
                                          "REGEN_CALDB: Turning off phy pre regen",
                                          "repeatLimit is 1",
                                          "REGEN_CALDB: Restore pre regen channel",
                                          "REGEN_CALDB: Turning on phy post regen",
                                          "REGEN_CALDB: completed in "}))
        << l;
    EXPECT_NE(l.find("uSec,g_regen_in_progress = 0"), std::string::npos) << l;
    EXPECT_EQ(wlanhost_lines::count_of(l, "call phyrfRegenRunCalChannel"), 0u) << "no channel without a cal DB";
    /* The regeneration's only reset puts the synthesizer back on the word
     * of the channel in use before it. */
    std::vector<std::string> words;
    const std::regex wr("hwio write 0xe55d6000 = (0x[0-9a-f]{8})");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), wr); it != std::sregex_iterator(); ++it)
        words.push_back((*it)[1]);
    ASSERT_EQ(words.size(), 2u) << r.out;
    EXPECT_EQ(words[1], words[0]);
}

}  // namespace

namespace {

/* The image serves one calibration per start: a second mode 7 after the
 * first calibration ended at FW ready is refused by the service's state
 * (error 90) without a second cal DB upload; mode 4 takes WLAN down and
 * the image withdraws its firmware service, so a later WLAN start finds
 * nothing to talk to and wlanhost says so at once. */
TEST(WlanhostCal, ASecondCalibrationIsRefusedAndTheServiceIsWithdrawnAfterTheStop)
{
    const std::string script = test_support::run_path("cal_twice.wlh");
    std::ofstream(script) << "wlan up mode=cal\n"
                             "wlan up mode=cal error=90\n"
                             "wlan down\n"
                             "wlan up mode=cal\n";
    auto r = wlanhost_lines::run("cal_twice", {"--script", script});
    ASSERT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== cal DB pulls: done",
                                          "<- indication 0x21 FW_READY_IND",
                                          "== WLAN is up in calibration mode",
                                          "-> request 0x22 WLAN_MODE",
                                          "mode=7",
                                          "<- response 0x22 WLAN_MODE",
                                          "result={1, 90}",
                                          "== mode 7 (calibration): refused with error code 90, as expected",
                                          "-> request 0x22 WLAN_MODE",
                                          "mode=4",
                                          "== mode 4 (off): done",
                                          "== firmware service 0x45 instance 0x201 withdrawn after mode 4 (off)"}))
        << r.out;
    /* One bring-up, one calibration, one upload. */
    for (const char *once : {"-> request 0x34 HOST_CAP", "<- indication 0x2a", "<- indication 0x3e CAL_DONE_IND"})
        EXPECT_EQ(wlanhost_lines::count_of(r.out, once), 1u) << once << " in\n" << r.out;
    EXPECT_NE(r.err.find("cal_twice.wlh:4 (wlan up mode=cal): WLAN up: the image withdrew its firmware service 0x45 "
                         "after mode 4 (off)"),
              std::string::npos)
        << r.err;
}

/* After a calibration the service stays up at FW ready: the WLAN
 * configuration and mode 0 alone bring WLAN up in mission mode over the
 * calibration's threads, which end first, also when the host's shutdown
 * request came between (it leaves the threads running); HTC and WMI come
 * up, a vdev is created on the new threads, and mode 4 takes WLAN down
 * again. */
TEST(WlanhostCal, MissionModeFollowsACalibrationWithoutASecondBringUp)
{
    const struct {
        const char *name;
        const char *between; /* the script's lines between the calibration and the mission start */
    } cases[] = {
        {"cal_mission", ""},
        {"cal_shutdown_mission", "wlan shutdown\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = test_support::run_path(std::string(c.name) + ".wlh");
        std::ofstream(script) << "wlan up mode=cal\n"
                              << c.between
                              << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                 "wlan down\n";
        /* The stand-in's trace names each thread as it is created and as
         * its join returns (the synthesizer's word keeps the register
         * trace short). */
        auto r = wlanhost_lines::run(c.name, {"--trace=0xe55d6000-0xe55d6000", "--script", script});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        /* Never two WLAN threads of one name at once: the mission start's
         * threads are created after the calibration's have been joined. */
        std::set<std::string> running;
        size_t created = 0, joined = 0;
        const std::regex th("kora: thread \"(WLAN[^\"]*)\" (created|joined)");
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), th); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1];
            if (name.rfind("WLAN_IST", 0) == 0)
                continue;
            if ((*it)[2] == "created") {
                created++;
                EXPECT_TRUE(running.insert(name).second) << name << " created while one runs";
            } else {
                joined++;
                EXPECT_EQ(running.erase(name), 1u) << name << " joined without running";
            }
        }
        EXPECT_GT(created, 0u);
        EXPECT_EQ(joined, created) << "mode 4 ends the mission start's threads";
        EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                             {"<- indication 0x21 FW_READY_IND",
                                              "== WLAN is up in calibration mode",
                                              "<- response 0x23 WLAN_CFG",
                                              "result={0, 0}",
                                              "-> request 0x22 WLAN_MODE",
                                              "mode=0",
                                              "result={0, 0}",
                                              "<- indication 0x2c FW_STATUS_IND: status=1",
                                              "== firmware status: indication received",
                                              "== WLAN is up",
                                              "<- wmi event 0x1 SERVICE_READY_EVENTID",
                                              "== WMI ready: status 0",
                                              "-> wmi cmd 0x5001 VDEV_CREATE_CMDID",
                                              "== mode 4 (off): done",
                                              "withdrawn after mode 4 (off)"}))
            << r.out;
        EXPECT_EQ(wlanhost_lines::count_of(r.out, "-> request 0x34 HOST_CAP"), 1u) << r.out;
        EXPECT_EQ(wlanhost_lines::count_of(r.out, "<- indication 0x2a"), 1u) << r.out;
        if (*c.between != 0)
            EXPECT_TRUE(wlanhost_lines::in_order(
                r.out, {"== WLAN is up in calibration mode", "== shutdown request: done", "-> request 0x22 WLAN_MODE"}))
                << r.out;
    }
}

}  // namespace

namespace {

/* The synopsis "caldb area" printed last in out: each entry's channel
 * ("freq/centre/phy mode") and reset time in µs. */
struct area_synopsis {
    std::vector<std::string> entries;
    std::vector<uint32_t> reset_us;
};

::testing::AssertionResult last_area_synopsis(const std::string &out, area_synopsis &a)
{
    const size_t at = out.rfind("== cal DB area: ");
    if (at == std::string::npos)
        return ::testing::AssertionFailure() << "no cal DB area printed";
    const std::string tail = out.substr(at);
    std::smatch m;
    if (!std::regex_search(tail, m, std::regex("   synopsis:(( \\d+/\\d+/\\d+)*)\n")))
        return ::testing::AssertionFailure() << "no synopsis after the cal DB area";
    const std::string entries = m[1];
    if (!std::regex_search(tail, m, std::regex("   synopsis reset times \\(us\\):(( \\d+)*)\n")))
        return ::testing::AssertionFailure() << "no reset times after the cal DB area";
    const std::string times = m[1];
    a = {};
    const std::regex ent(" (\\d+/\\d+/\\d+)"), num(" (\\d+)");
    for (auto it = std::sregex_iterator(entries.begin(), entries.end(), ent); it != std::sregex_iterator(); ++it)
        a.entries.push_back((*it)[1]);
    for (auto it = std::sregex_iterator(times.begin(), times.end(), num); it != std::sregex_iterator(); ++it)
        a.reset_us.push_back((uint32_t)std::stoul((*it)[1]));
    if (a.entries.size() != a.reset_us.size())
        return ::testing::AssertionFailure() << a.entries.size() << " entries, " << a.reset_us.size() << " times";
    return ::testing::AssertionSuccess();
}

/* Two image starts, the way a host keeps its calibration across a
 * restart: the first run calibrates and stores the cal DB it pulls, the
 * second is a new image process that the host gives the stored cal DB
 * (calibration file 1) at its bring-up.  In mission mode that cal DB is in
 * use: the PHY debug regeneration (cal DB sub-command 8) recalibrates
 * every entry the calibration recorded over it.  Without the stored cal
 * DB, or with one cut short, the image has none and the command does
 * nothing.
 *
 * The host reads the regeneration's result from its own memory, the cal
 * DB segment it lent: the stored cal DB goes down with every synopsis
 * entry's reset time set to a mark no reset takes, and afterwards each
 * entry the regeneration reset holds the same channel with a time of its
 * own, while a warm-up entry, which gets no reset, keeps the mark.  The
 * regeneration writes a few thousand log records at once, and an image
 * whose host falls behind drops records (and counts them) rather than
 * wait: its log lines are counted whole when nothing was dropped. */
TEST(WlanhostCal, AStoredCalDbIsTakenByTheNextImageStartWhoseRegenerationRunsOverIt)
{
    const std::string stored = test_support::run_path("cal_stored.bin");
    const std::string first = test_support::run_path("cal_store.wlh");
    std::ofstream(first) << "wlan up mode=cal\n"
                            "wlan down\n";
    auto r1 = wlanhost_lines::run("cal_store", {"--caldb-save", stored, "--script", first});
    ASSERT_EQ(r1.code, 0) << r1.out << r1.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r1.out, m, std::regex("== cal DB stored in .* \\((\\d+) bytes\\)"))) << r1.out;
    const size_t size = std::stoul(m[1]);
    ASSERT_TRUE(std::regex_search(r1.out, m, std::regex("synopsis count (\\d+)"))) << r1.out;
    const size_t entries = std::stoul(m[1]);
    ASSERT_GT(entries, 0u);
    ASSERT_TRUE(std::regex_search(r1.out, m, std::regex("   synopsis:(( \\d+/\\d+/\\d+)*)"))) << r1.out;
    const std::string listed = m[1];
    std::vector<std::string> stored_entries;
    std::vector<bool> warm_up;
    const std::regex ent(" ((\\d+)/(\\d+)/\\d+)");
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), ent); it != std::sregex_iterator(); ++it) {
        stored_entries.push_back((*it)[1]);
        warm_up.push_back(kWarmUpMhz.count((uint32_t)std::stoul((*it)[3])) != 0);
    }
    ASSERT_EQ(stored_entries.size(), entries);
    ASSERT_NE(std::count(warm_up.begin(), warm_up.end(), false), 0) << "an entry with a reset of its own";

    /* The stored cal DB with the mark in every entry's reset time (the
     * little-endian word 8 bytes into each 140-byte entry). */
    std::string bytes = wlanhost_lines::read_text(stored);
    ASSERT_EQ(bytes.size(), size);
    constexpr size_t kSynopsis = 0x1C65E4, kEntry = 140, kResetTime = 8;
    constexpr uint32_t kMark = 0xFFFFFFFFu;
    ASSERT_LE(kSynopsis + entries * kEntry, size);
    for (size_t i = 0; i < entries; i++)
        for (size_t b = 0; b < 4; b++)
            bytes[kSynopsis + i * kEntry + kResetTime + b] = (char)(uint8_t)(kMark >> (8 * b));
    const std::string marked = test_support::run_path("cal_stored_marked.bin");
    std::ofstream(marked, std::ios::binary) << bytes;
    const std::string cut = test_support::run_path("cal_stored_cut.bin");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, size - 1);

    const struct {
        const char *name;
        std::string caldb; /* --caldb, "" none */
        bool in_use;
    } cases[] = {
        {"cal_restart", marked, true},
        {"cal_restart_none", "", false},
        {"cal_restart_cut", cut, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = test_support::run_path(std::string(c.name) + ".wlh");
        std::ofstream(script) << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                 "vdev start 0 freq=5180 width=20 streams=1\n"
                                 "phydbg 1 0 7 8\n"
                                 "vdev stop 0\n"
                                 "vdev down 0\n" /* flushes the binary log */
                                 "log wait\n"
                                 "caldb area\n"
                                 "wlan down\n";
        std::vector<std::string> args = {"--script", script};
        if (!c.caldb.empty())
            args.insert(args.begin(), {"--caldb", c.caldb});
        auto r = wlanhost_lines::run(c.name, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(
            wlanhost_lines::in_order(r.out, {"== WLAN is up", "== WMI ready: status 0", "== mode 4 (off): done"}))
            << r.out;
        EXPECT_EQ(wlanhost_lines::count_of(r.out, "== cal DB download: done"), c.caldb.empty() ? 0u : 1u) << r.out;

        /* What the host's own memory holds after the regeneration's turn:
         * the channels as they went down, each reset entry rewritten when
         * the cal DB is in use, nothing rewritten otherwise. */
        area_synopsis a;
        ASSERT_TRUE(last_area_synopsis(r.out, a)) << r.out;
        if (c.in_use) {
            ASSERT_EQ(a.entries, stored_entries) << r.out;
            for (size_t i = 0; i < entries; i++) {
                if (warm_up[i])
                    EXPECT_EQ(a.reset_us[i], kMark) << "warm-up entry " << i << " " << a.entries[i];
                else
                    EXPECT_NE(a.reset_us[i], kMark) << "entry " << i << " " << a.entries[i] << " not rewritten";
            }
        } else {
            size_t rewritten = 0;
            for (size_t i = 0; i < a.entries.size(); i++)
                if (a.reset_us[i] != kMark && a.entries[i] != "0/0/0")
                    rewritten++;
            EXPECT_EQ(rewritten, 0u) << r.out;
            if (!c.caldb.empty())
                EXPECT_EQ(a.entries, stored_entries) << "the cut cal DB lies in the area as it went down";
        }

        const std::string l = wlanhost_lines::read_text(test_support::run_path(std::string(c.name) + ".log"));
        EXPECT_EQ(wlanhost_lines::count_of(l, "CALDB: downloaded cal DB of " + std::to_string(size) + " bytes in use"),
                  c.in_use ? 1u : 0u)
            << l;
        if (c.caldb == cut)
            EXPECT_EQ(wlanhost_lines::count_of(l,
                                               "CALDB: downloaded cal DB of " + std::to_string(size - 1) +
                                                   " bytes is not the cal DB size " + std::to_string(size)),
                      1u)
                << l;
        if (!c.in_use) {
            EXPECT_EQ(wlanhost_lines::count_of(l, "REGEN_CALDB:"), 0u) << l;
            continue;
        }
        /* The regeneration's lines, whole when the image dropped none. */
        const size_t dropped = wlanhost_lines::log_dropped(l);
        SCOPED_TRACE("records the image dropped: " + std::to_string(dropped));
        const size_t channels = wlanhost_lines::count_of(l, "call phyrfRegenRunCalChannel");
        if (dropped != 0) {
            printf("%s: the image dropped %zu log records; its regeneration lines are not counted whole\n",
                   c.name,
                   dropped);
            EXPECT_LE(channels, entries) << l;
            continue;
        }
        EXPECT_TRUE(wlanhost_lines::in_order(l,
                                             {"REGEN_CALDB: Re-generating cold boot calibration over debug",
                                              "starts phyrfDoColdBootCalibration, iPphyId=0",
                                              "REGEN_CALDB: Turning off phy pre regen",
                                              "call phyrfRegenRunCalChannel",
                                              "REGEN_CALDB: Restore pre regen channel",
                                              "REGEN_CALDB: Turning on phy post regen",
                                              "uSec,g_regen_in_progress = 0"}))
            << l;
        EXPECT_EQ(channels, entries) << l;
    }
}

}  // namespace

namespace {

void write_file(const std::string &path, const std::vector<uint8_t> &b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}

uint32_t word_at(const std::string &b, size_t at)
{
    uint32_t w = 0;
    for (size_t i = 0; i < 4 && at + i < b.size(); i++)
        w |= (uint32_t)(uint8_t)b[at + i] << (8 * i);
    return w;
}

/* A second calibration, in a new image process, given the cal DB the
 * first one stored.  On a board that keeps its cal DB (the 2.4 GHz
 * section's persistence byte on PHY 0's band) the area is not cleared:
 * what the calibration does not rewrite comes back in the new upload
 * (here marks the host put in the header's first and third words and in
 * the middle of the cal DB), while the result tables are cleared and
 * every listed channel is calibrated again into the synopsis.  On the
 * default board, or with no stored cal DB, the calibration starts from an
 * empty cal DB as before. */
TEST(WlanhostCal, ACalibrationOverAStoredCalDbKeepsItWhereTheBoardSaysAndRecalibratesTheList)
{
    const std::string keep_bdf = test_support::run_path("cal_keep.bdf");
    write_file(keep_bdf, host::bdf_caldb_persistent_image());
    const std::string first = test_support::run_path("cal_keep_first.wlh");
    std::ofstream(first) << "wlan up mode=cal\n"
                            "wlan down\n";
    const std::string stored = test_support::run_path("cal_keep_first.bin");
    auto r1 = wlanhost_lines::run("cal_keep_first", {"--bdf", keep_bdf, "--caldb-save", stored, "--script", first});
    ASSERT_EQ(r1.code, 0) << r1.out << r1.err;
    std::smatch m;
    const std::regex syn("   synopsis:(( \\d+/\\d+/\\d+)*)");
    ASSERT_TRUE(std::regex_search(r1.out, m, syn)) << r1.out;
    const std::string entries1 = m[1];
    ASSERT_FALSE(entries1.empty()) << r1.out;

    /* The host's marks: header words 0 and 8, a word in the middle of the
     * cal DB, and one in the result table area the calibration clears. */
    constexpr size_t kMid = 0x100000, kTables = 84;
    constexpr uint32_t kMark0 = 0x5eed0001, kMark8 = 0x5eed0008, kMarkMid = 0x5eed1d1d, kMarkTables = 0x5eed7ab1;
    std::string bytes = wlanhost_lines::read_text(stored);
    ASSERT_GT(bytes.size(), kMid + 4);
    auto put = [&bytes](size_t at, uint32_t w) {
        for (size_t i = 0; i < 4; i++)
            bytes[at + i] = (char)(uint8_t)(w >> (8 * i));
    };
    put(0, kMark0);
    put(8, kMark8);
    put(kMid, kMarkMid);
    put(kTables, kMarkTables);
    const std::string marked = test_support::run_path("cal_keep_marked.bin");
    std::ofstream(marked, std::ios::binary) << bytes;

    const struct {
        const char *name;
        bool keep_board;
        bool with_caldb;
        bool kept;
    } cases[] = {
        {"cal_keep_again", true, true, true},
        {"cal_keep_default_board", false, true, false},
        {"cal_keep_no_caldb", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = test_support::run_path(std::string(c.name) + ".wlh");
        std::ofstream(script) << "wlan up mode=cal\n"
                                 "wlan down\n";
        const std::string saved = test_support::run_path(std::string(c.name) + ".bin");
        std::vector<std::string> args = {"--caldb-save", saved, "--script", script};
        if (c.keep_board)
            args.insert(args.begin(), {"--bdf", keep_bdf});
        if (c.with_caldb)
            args.insert(args.begin(), {"--caldb", marked});
        auto r = wlanhost_lines::run(c.name, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(wlanhost_lines::in_order(
            r.out, {"== cal DB pulls: done", "<- indication 0x3e CAL_DONE_IND", "== WLAN is up in calibration mode"}))
            << r.out;
        /* The header as the host prints it and the whole file it stored. */
        char hdr[64];
        snprintf(hdr,
                 sizeof hdr,
                 "header words 0x%08x 0x00010001 0x%08x 0x00000001",
                 c.kept ? kMark0 : 0u,
                 c.kept ? kMark8 : 0u);
        EXPECT_EQ(wlanhost_lines::count_of(r.out, hdr), 1u) << hdr << "\n" << r.out;
        const std::string up = wlanhost_lines::read_text(saved);
        ASSERT_EQ(up.size(), bytes.size());
        EXPECT_EQ(word_at(up, kMid), c.kept ? kMarkMid : 0u);
        EXPECT_EQ(word_at(up, kTables), 0u) << "the result tables are calibrated again";

        /* Every listed channel is calibrated again, in the same order. */
        ASSERT_TRUE(std::regex_search(r.out, m, syn)) << r.out;
        EXPECT_EQ(std::string(m[1]), entries1);
    }
}

}  // namespace

namespace {

/* The calibration's time budget is the board's: the time-out word of the
 * section of PHY 0's band.  A board that gives none (no section for the
 * band, a zero word, all ones) keeps 20 s, so its calibration walks the
 * whole list; a board's own word is the budget the cal DB summary shows
 * in the mission start that follows the calibration. */
TEST(WlanhostCal, TheCalibrationBudgetIsTheBoardsTimeOutWordAndABoardWithoutOneKeepsTheDefault)
{
    const struct {
        const char *name;
        bool default_board;
        uint32_t word;
        int shown; /* the budget in µs the summary shows */
    } cases[] = {
        {"cal_budget_default_board", true, 0, 20000000},
        {"cal_budget_zero", false, 0, 20000000},
        {"cal_budget_all_ones", false, 0xFFFFFFFFu, 20000000},
        {"cal_budget_own", false, 60000, 60000000},
    };
    std::string entries_default;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = test_support::run_path(std::string(c.name) + ".wlh");
        std::ofstream(script) << "wlan up mode=cal\n"
                                 "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                 "phydbg 1 0 7 1\n"
                                 "vdev down 0\n" /* flushes the binary log */
                                 "log wait\n"
                                 "wlan down\n";
        std::vector<std::string> args = {"--script", script};
        if (!c.default_board) {
            const std::string bdf = test_support::run_path(std::string(c.name) + ".bdf");
            write_file(bdf, host::bdf_phy0_2g_image(0, c.word));
            args.insert(args.begin(), {"--bdf", bdf});
        }
        auto r = wlanhost_lines::run(c.name, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("   synopsis:(( \\d+/\\d+/\\d+)*)"))) << r.out;
        const std::string entries = m[1];
        EXPECT_FALSE(entries.empty()) << "a calibration with a budget calibrates\n" << r.out;
        if (c.default_board)
            entries_default = entries;
        else
            EXPECT_EQ(entries, entries_default) << "the whole list, as on the default board";
        const std::string l = wlanhost_lines::read_text(test_support::run_path(std::string(c.name) + ".log"));
        EXPECT_EQ(wlanhost_lines::count_of(l, "CalTimeOutSetting = " + std::to_string(c.shown) + ","), 1u) << l;
    }
}

}  // namespace

namespace {

/* A board whose time-out word is shorter than the calibration needs ends
 * it when the budget is spent: on the virtual clock, where the resets
 * move the time, the synopsis holds the first entries of the list a
 * zero word (the 20 s default) walks whole, fewer for a shorter budget,
 * the run lasts at least its budget, and the cal DB is still uploaded
 * with the calibration-done and FW-ready indications after it. */
TEST(WlanhostCal, ABoardsShortTimeOutEndsTheCalibrationEarlyAndItStillUploads)
{
    const struct {
        const char *name;
        uint32_t word; /* ms */
    } cases[] = {
        {"cal_timeout_none", 0},
        {"cal_timeout_20ms", 20},
        {"cal_timeout_1ms", 1},
    };
    std::vector<std::string> whole;
    size_t last = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = test_support::run_path(std::string(c.name) + ".wlh");
        std::ofstream(script) << "wlan up mode=cal\n";
        const std::string bdf = test_support::run_path(std::string(c.name) + ".bdf");
        write_file(bdf, host::bdf_phy0_2g_image(0, c.word));
        auto r = wlanhost_lines::run(c.name, {"--virtual-clock", "--seed", "7", "--bdf", bdf, "--script", script});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                             {"== cal DB pulls: done",
                                              "<- indication 0x3e CAL_DONE_IND",
                                              "<- indication 0x21 FW_READY_IND",
                                              "== WLAN is up in calibration mode"}))
            << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(" start (\\d+) end (\\d+)"))) << r.out;
        const unsigned long lasted = std::stoul(m[2]) - std::stoul(m[1]);
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("   synopsis:(( \\d+/\\d+/\\d+)*)"))) << r.out;
        const std::string entries = m[1];
        std::vector<std::string> got;
        const std::regex ent(" \\d+/\\d+/\\d+");
        for (auto it = std::sregex_iterator(entries.begin(), entries.end(), ent); it != std::sregex_iterator(); ++it)
            got.push_back(it->str());
        if (c.word == 0) {
            whole = got;
            last = got.size();
            continue;
        }
        EXPECT_GE(lasted, c.word * 1000ul) << "the run lasts its budget";
        ASSERT_FALSE(got.empty()) << "the first entry is calibrated";
        EXPECT_LT(got.size(), last) << "a shorter budget calibrates fewer entries\n" << entries;
        ASSERT_LE(got.size(), whole.size());
        EXPECT_EQ(got, std::vector<std::string>(whole.begin(), whole.begin() + (long)got.size()))
            << "the list's first entries, in order";
        last = got.size();
    }
}

}  // namespace
