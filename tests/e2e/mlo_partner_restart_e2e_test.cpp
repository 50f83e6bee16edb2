// A partner image restarted inside a running multi-link group, as
// wlanhost --mlo --ext A drives it: link 0 on wlanfw_int, link 1 on
// wlanfw_ext_a, both set up, each access point's start reaching the other
// chip.  Then one image ends (killed by "@N image restart" itself, or
// asserting first on its host's "wmi assert") and "image restart" starts
// a new process in its slot, brought up as the start brought up the old
// one; the survivor's chip sees its partner go and runs the multi-link
// reset recipe, and its host sets its multi-link up again.  The new
// image's access point start reaches the survivor, and the survivor's
// second access point start reaches the new image.  After an assert the
// survivor in recovery mode 2 has started its multi-link recovery before
// the restart; the new image marks its chip running again in the shared
// region as it comes up, so the survivor's sends to it are not dropped,
// the host's set-up ends the recovery once, and the survivor's next
// time-sync-master pass lets the partner go from its crashed chips
// instead of starting the recovery again.  The old image's binary log is
// kept beside the new one's.  The attached image's killed restart is the
// shipped scenario mlo_ext_restart.wlh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/ext_watch_log.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::image_text;
using wlanhost_lines::in_order;
using wlanhost_lines::read_text;

const char kEntry[] = "g_dbg_mlo_fast_recovery_entry_ts";
const char kExit[] = "g_dbg_mlo_fast_recovery_exit_ts";
/* The attached chip's registers its register-write log watches: its
 * multi-link identity, written at each bring-up, and its time-sync
 * control, written with 16 as the image marks its chip crashed. */
constexpr uint32_t kIdentity = 0xA4016Cu;
constexpr uint32_t kTsyncCtrl = 0xAA118Cu;
const char kWatched[] = "0xA4016C,0xAA118C";
/* A partner's vdev start as the receiving image logs it, the link id of
 * the sender to follow. */
const char kVdevStartFrom[] = "vdev_start_ipc_handler is_link_local= 0 is_bridge_link = 0 link_params.hw_link_id = ";

/* The access points of the scenario: each link's first one (vdev 0, of
 * one MLD address, naming the other link) and the second one the survivor
 * starts after the restart (vdev 2, of a second MLD address). */
struct link_aps {
    const char *create, *start, *create2, *start2, *flush;
};
const link_aps kAps[2] = {
    {"vdev create 0 ap mac=02:4d:4c:44:00:31 mld=02:4d:4c:44:00:07",
     "vdev start 0 freq=2437 width=20 mlo=3 partner=02:4d:4c:44:00:41 partner_link=1",
     "vdev create 2 ap mac=02:4d:4c:44:00:32 mld=02:4d:4c:44:00:08",
     "vdev start 2 freq=2437 width=20 mlo=3 partner=02:4d:4c:44:00:42 partner_link=1",
     "vdev create 3 ap mac=02:4d:4c:44:00:33"},
    {"vdev create 0 ap mac=02:4d:4c:44:00:41 mld=02:4d:4c:44:00:07",
     "vdev start 0 freq=5180 width=80 mlo=1 partner=02:4d:4c:44:00:31 partner_link=0",
     "vdev create 2 ap mac=02:4d:4c:44:00:42 mld=02:4d:4c:44:00:08",
     "vdev start 2 freq=5180 width=80 mlo=1 partner=02:4d:4c:44:00:32 partner_link=0",
     "vdev create 3 ap mac=02:4d:4c:44:00:43"},
};

/* The restart scenario with link victim's image restarted: killed by the
 * restart, or (asserted) asserting first, with its log flushed before,
 * the survivor in recovery mode 2 and its recovery started before the
 * restart.  Each image's log must take the other's start after the
 * restart; after an assert the survivor's log must then show the partner
 * running again. */
std::string scenario(int victim, bool asserted)
{
    const std::string v = "@" + std::to_string(victim) + " ", s = "@" + std::to_string(1 - victim) + " ";
    const link_aps &mine = kAps[victim], &theirs = kAps[1 - victim];
    std::string t = "wlan up\nwmi init vdevs=16 peers=512\n";
    if (asserted)
        t += s + "wmi recovery-mode 2\n";
    t += "mlo setup 0\nmlo ready 0\n";
    for (int k = 0; k < 2; k++)
        t += "@" + std::to_string(k) + " " + kAps[k].create + "\n";
    for (int k = 0; k < 2; k++)
        t += "@" + std::to_string(k) + " " + kAps[k].start + "\n";
    if (asserted)
        t += v + mine.flush + "\n" + v + "vdev down 3\n" + v + "log wait\n" + v + "wmi assert\n" + s +
             "log grep wal_mlo_recovery: and=STARTED\n";
    t += v + "image restart\n" + s + "mlo setup 0\n";
    t += v + mine.create + "\n" + v + mine.start + "\n";
    t += s + theirs.create2 + "\n" + s + theirs.start2 + "\n";
    t += "vdev create 1 ap mac=02:4d:4c:44:00:39\nvdev down 1\nlog wait\n";
    t += s + "log grep vdev_start_ipc_handler count=2\n";
    t += v + "log grep vdev_start_ipc_handler\n";
    if (asserted)
        t += s + "log grep wal_mlo_recovery: and=again,\n";
    return t + "log write\nmlo teardown 0\nwlan down\n";
}

/* The script's commands, its comments and blank lines left out. */
std::string commands_of(const std::string &text)
{
    std::string out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#')
            out += l + "\n";
    return out;
}

const std::string kShipped = std::string(WLANHOST_SCRIPT_DIR) + "/mlo_ext_restart.wlh";

/* The shipped scenario is the attached image's killed restart. */
TEST(MloRestartScenario, IsTheKilledAttachedImagesRestart)
{
    EXPECT_EQ(commands_of(read_text(kShipped)), scenario(1, false));
}

struct restart_case {
    const char *name;
    int victim;    /* the link whose image is restarted */
    bool asserted; /* else the restart kills it */
    bool shipped;  /* the run takes the shipped scenario */
};

const restart_case kCases[] = {
    {"attached_killed", 1, false, true},
    {"attached_asserted", 1, true, false},
    {"integrated_killed", 0, false, false},
    {"integrated_asserted", 0, true, false},
};

class MloPartnerRestartE2E : public testing::TestWithParam<restart_case> {};

TEST_P(MloPartnerRestartE2E, TheRestartedImageAndTheSurvivorExchangeMessages)
{
    const restart_case &c = GetParam();
    const int v = c.victim, sv = 1 - v;
    const std::string name = std::string("mlo_restart_") + c.name;
    const std::string survivor_log = test_support::run_path(name + "-link" + std::to_string(sv) + ".log");
    const std::string new_log = test_support::run_path(name + "-link" + std::to_string(v) + ".log");
    const std::string old_log = test_support::run_path(name + "-link" + std::to_string(v) + "-before-restart1.log");
    /* The attached chip's register-write logs: the link's file, and the
     * old image's kept beside it by the restart. */
    const std::string regs = test_support::run_path(name + ".regs");
    const std::string ext_regs = test_support::run_path(name + "-link1.regs");
    const std::string kept_regs = test_support::run_path(name + "-link1-before-restart1.regs");
    for (const std::string &f : {survivor_log, new_log, old_log, ext_regs, kept_regs})
        unlink(f.c_str());
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << (c.shipped ? read_text(kShipped) : scenario(v, c.asserted));
    const wlanhost_lines::run_result r =
        wlanhost_lines::run(name,
                            {"--mlo", "--ext", "A", "--script", script},
                            {{"WLANFW_EXT_WATCH_LOG", regs}, {"WLANFW_EXT_WATCH", kWatched}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;

    /* The victim's slot: two processes of its image, the second brought
     * up again by the bring-up commands, in the script's order. */
    const std::string image = v == 0 ? "/wlanfw_int as chip 0 of group " : "/wlanfw_ext_a as chip 1 of group ";
    const std::string lv = image_text(r.out, v);
    EXPECT_EQ(count_of(lv, image), 2u) << lv;
    EXPECT_EQ(count_of(lv, "restart: stopping the image (SIGKILL)"), c.asserted ? 0u : 1u) << lv;
    const std::string old_exit = c.asserted ? "restart: the old image ended with exit code 3 (fatal stop)\n"
                                            : "restart: the old image ended with exit code 137\n";
    EXPECT_TRUE(in_order(lv,
                         std::vector<std::string>{image,
                                                  old_exit,
                                                  image,
                                                  "== restart: wlan up\n",
                                                  "== restart: wmi init vdevs=16 peers=512\n",
                                                  "== WMI ready: status 0",
                                                  "== restart: mlo setup 0\n",
                                                  "mlo setup complete: pdev 0 status 0",
                                                  "== restart: mlo ready 0\n",
                                                  "== restart: the new image is up (4 bring-up commands)\n",
                                                  "== vdev 0: started"}));
    /* The survivor: one process, set up at the start and again after the
     * restart. */
    const std::string ls = image_text(r.out, sv);
    EXPECT_EQ(count_of(ls, "mlo setup complete: pdev 0 status 0"), 2u) << ls;
    EXPECT_EQ(count_of(ls, " as chip "), 1u) << ls;

    const std::string from_victim = std::string(kVdevStartFrom) + std::to_string(v) + " ";
    const std::string from_survivor = std::string(kVdevStartFrom) + std::to_string(sv) + " ";
    const std::string s = read_text(survivor_log);
    ASSERT_FALSE(s.empty()) << survivor_log;
    EXPECT_EQ(count_of(s, kEntry), 1u) << "the survivor's reset recipe";
    EXPECT_EQ(count_of(s, kExit), 1u);
    /* Both of the victim link's starts reach the survivor: the old
     * image's and the new one's. */
    EXPECT_EQ(count_of(s, from_victim), 2u) << s;
    /* After an assert the survivor's recovery starts once, the host's
     * set-up ends it once, and a later pass sees the partner running
     * again and lets it go; it does not start again. */
    const char kBack[] = "wal_mlo_recovery: partner chip ";
    if (c.asserted) {
        EXPECT_EQ(count_of(s, "MLO RECOVERY STARTED"), 1u) << s;
        EXPECT_EQ(count_of(s, "MLO RECOVERY SUCCESS"), 1u) << s;
        EXPECT_TRUE(in_order(s,
                             std::vector<std::string>{"wal_mlo_recovery: MLO RECOVERY STARTED",
                                                      "resmgr_mlomgr_wmi_mlo_setup_hdlr : MLO RECOVERY SUCCESS",
                                                      std::string(kBack) + std::to_string(v) +
                                                          " is running again, crashed chips bitmap 0x0"}))
            << s;
        EXPECT_EQ(count_of(s, kBack), 1u) << s;
    } else {
        EXPECT_EQ(count_of(s, "MLO RECOVERY"), 0u);
        EXPECT_EQ(count_of(s, kBack), 0u);
    }

    /* The new image's own log: its access point's ML BSS takes the
     * survivor's link as its partner, and the survivor's second start
     * comes in. */
    const std::string n = read_text(new_log);
    ASSERT_FALSE(n.empty()) << new_log;
    EXPECT_NE(n.find("mlomgr_create_link old valid_link_bitmap=1 received hw_link_id=" + std::to_string(sv)),
              std::string::npos)
        << n;
    EXPECT_EQ(count_of(n, from_survivor), 1u) << n;
    /* The old image's log, flushed before its assert: the survivor's
     * first start came in there.  (A killed image's log holds what its
     * buffers brought before the kill, if any.) */
    if (c.asserted) {
        const std::string o = read_text(old_log);
        EXPECT_EQ(count_of(o, from_survivor), 1u) << old_log << "\n" << o;
        EXPECT_NE(lv.find("== restart: the old image's binary log -> " + old_log), std::string::npos) << lv;
    }

    /* The attached chip's register writes: a restarted attached image's
     * file holds only the new chip's bring-up, and the old chip's writes,
     * up to its crash mark after an assert, are kept apart; a surviving
     * attached image keeps one file. */
    const auto writes_of = [](const std::string &text, uint32_t ofs, uint32_t value, bool any_value) {
        size_t n = 0;
        for (const ext_watch_log::write &w : ext_watch_log::writes(text))
            n += w.ofs == ofs && (any_value || (w.mask == 0xFFFFFFFFu && w.value == value));
        return n;
    };
    const std::string now = read_text(ext_regs);
    EXPECT_GT(writes_of(now, kIdentity, 0, true), 0u) << ext_regs;
    EXPECT_EQ(writes_of(now, kTsyncCtrl, 0, true), 0u) << now;
    if (v == 1) {
        const std::string kept = read_text(kept_regs);
        EXPECT_EQ(writes_of(kept, kIdentity, 0, true), writes_of(now, kIdentity, 0, true)) << kept << "\n" << now;
        EXPECT_EQ(writes_of(kept, kTsyncCtrl, 16, false), c.asserted ? 1u : 0u) << kept;
        EXPECT_NE(lv.find("restart: the old image's register-write log -> " + kept_regs), std::string::npos) << lv;
    } else {
        EXPECT_TRUE(read_text(kept_regs).empty()) << "the surviving attached image keeps one file";
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, MloPartnerRestartE2E, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<restart_case> &i) { return std::string(i.param.name); });

/* "image restart" outside a multi-link run, without the image it
 * restarts or on the virtual clock fails its step with why, and the run
 * ends failed. */
struct refusal {
    const char *name;
    std::vector<std::string> args;
    const char *script, *why;
};

TEST(ImageRestartE2E, IsRefusedWithoutAnImageOfAMultiLinkGroupToRestart)
{
    const refusal kRows[] = {
        {"one_image", {}, "wlan up\nimage restart\n", "\"image restart\" restarts one image of --mlo"},
        {"no_link",
         {"--mlo", "--ext", "A"},
         "wlan up\nimage restart\n",
         "\"image restart\" restarts the image of link N: \"@N image restart\""},
        {"virtual_clock",
         {"--mlo", "--ext", "A", "--virtual-clock"},
         "wlan up\n@1 image restart\n",
         "\"image restart\" does not run on the virtual clock"},
    };
    for (const refusal &row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string script = test_support::run_path(std::string("image_restart_") + row.name + ".wlh");
        std::ofstream(script) << row.script;
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--script", script});
        const wlanhost_lines::run_result r = wlanhost_lines::run(std::string("image_restart_") + row.name, args);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(row.why), std::string::npos) << r.out << r.err;
        EXPECT_EQ(count_of(r.out, " as chip 1 of group "), row.args.empty() ? 0u : 1u) << r.out;
    }
}

}  // namespace
