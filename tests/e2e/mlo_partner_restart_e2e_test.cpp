// A partner image restarted inside a running multi-link group, as
// wlanhost --mlo --ext A drives it with the shipped scenario
// mlo_ext_restart.wlh: link 0 on wlanfw_int, link 1 on wlanfw_ext_a, both
// set up, each access point's start reaching the other chip.  Then the
// attached image ends (killed by "@1 image restart" itself, or asserting
// first on its host's "wmi assert") and "image restart" starts a new
// process in its slot, brought up as the start brought up the old one;
// the survivor's chip sees its partner go and runs the multi-link reset
// recipe, and its host sets its multi-link up again.  The new image's
// access point start reaches the survivor; after a kill the survivor's
// second access point start reaches the new image too.  After an assert
// the old image's chip state word in the shared region stays "crashed"
// (nothing in the group puts it back), so the survivor in recovery mode 2
// drops its own sends to the new image: that row checks the direction
// that crosses, the survivor's recovery started and ended by the host's
// set-up, and the old image's binary log kept beside the new one's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::image_text;
using wlanhost_lines::in_order;
using wlanhost_lines::read_text;

const char kEntry[] = "g_dbg_mlo_fast_recovery_entry_ts";
const char kExit[] = "g_dbg_mlo_fast_recovery_exit_ts";
const char kFromLink1[] = "vdev_start_ipc_handler is_link_local= 0 is_bridge_link = 0 link_params.hw_link_id = 1 ";
const char kFromLink0[] = "vdev_start_ipc_handler is_link_local= 0 is_bridge_link = 0 link_params.hw_link_id = 0 ";
const char kAttached[] = "/wlanfw_ext_a as chip 1 of group ";

/* The shipped scenario with lines added before the first line that starts
 * with each anchor, and every line that starts with a dropped text left
 * out. */
struct insertion {
    const char *anchor, *lines;
};
std::string edited(const std::string &text, const std::vector<insertion> &add, const std::vector<const char *> &drop)
{
    std::string out;
    std::vector<bool> done(add.size(), false);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        for (size_t i = 0; i < add.size(); i++)
            if (!done[i] && line.rfind(add[i].anchor, 0) == 0) {
                out += add[i].lines;
                done[i] = true;
            }
        bool keep = true;
        for (const char *d : drop)
            keep = keep && line.rfind(d, 0) != 0;
        if (keep)
            out += line;
    }
    return out;
}

struct restart_case {
    const char *name;
    std::vector<insertion> add;
    std::vector<const char *> drop;
    bool killed_by_restart; /* else the old image had stopped on its assert */
    const char *old_exit;
    bool crosses_back; /* the survivor's start reaches the new image */
    bool recovery;     /* the survivor's multi-link recovery starts and ends */
    bool old_log_kept; /* the old image's log came before its end */
};

const restart_case kCases[] = {
    {"killed", {}, {}, true, "restart: the old image ended with exit code 137\n", true, false, false},
    {"asserted",
     {{"mlo setup 0", "@0 wmi recovery-mode 2\n"},
      {"@1 image restart", "@1 vdev create 3 ap mac=02:4d:4c:44:00:43\n@1 vdev down 3\n@1 log wait\n@1 wmi assert\n"}},
     {"@1 log grep"},
     false,
     "restart: the old image ended with exit code 3 (fatal stop)\n",
     false,
     true,
     true},
};

class MloPartnerRestartE2E : public testing::TestWithParam<restart_case> {};

TEST_P(MloPartnerRestartE2E, TheRestartedAttachedImageAndTheSurvivorExchangeMessages)
{
    const restart_case &c = GetParam();
    const std::string name = std::string("mlo_restart_") + c.name;
    const std::string log0 = test_support::run_path(name + "-link0.log");
    const std::string log1 = test_support::run_path(name + "-link1.log");
    const std::string old1 = test_support::run_path(name + "-link1-before-restart1.log");
    for (const std::string &f : {log0, log1, old1})
        unlink(f.c_str());
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << edited(
        read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_ext_restart.wlh"), c.add, c.drop);
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--mlo", "--ext", "A", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;

    /* The attached slot: two processes, the second brought up again by the
     * bring-up commands, in the script's order. */
    const std::string l1 = image_text(r.out, 1);
    EXPECT_EQ(count_of(l1, kAttached), 2u) << l1;
    EXPECT_EQ(count_of(l1, "restart: stopping the image (SIGKILL)"), c.killed_by_restart ? 1u : 0u) << l1;
    EXPECT_TRUE(in_order(l1,
                         {kAttached,
                          c.old_exit,
                          kAttached,
                          "== restart: wlan up\n",
                          "== restart: wmi init vdevs=16 peers=512\n",
                          "== WMI ready: status 0",
                          "== restart: mlo setup 0\n",
                          "mlo setup complete: pdev 0 status 0",
                          "== restart: mlo ready 0\n",
                          "== restart: the new image is up (4 bring-up commands)\n",
                          "== vdev 0: started"}));
    /* The survivor: set up once at the start and once after the restart. */
    const std::string l0 = image_text(r.out, 0);
    EXPECT_EQ(count_of(l0, "mlo setup complete: pdev 0 status 0"), 2u) << l0;
    EXPECT_EQ(count_of(l0, kAttached), 0u) << l0;

    const std::string s = read_text(log0);
    ASSERT_FALSE(s.empty()) << log0;
    EXPECT_EQ(count_of(s, kEntry), 1u) << "the survivor's reset recipe";
    EXPECT_EQ(count_of(s, kExit), 1u);
    /* Both of link 1's starts reach the survivor: the old image's and the
     * new one's. */
    EXPECT_EQ(count_of(s, kFromLink1), 2u) << s;
    if (c.recovery)
        EXPECT_TRUE(in_order(
            s, {"wal_mlo_recovery: MLO RECOVERY STARTED", "resmgr_mlomgr_wmi_mlo_setup_hdlr : MLO RECOVERY SUCCESS"}));
    else
        EXPECT_EQ(count_of(s, "MLO RECOVERY"), 0u);

    /* The new image's own log: its access point's ML BSS takes the
     * survivor's link as its partner; the survivor's second start comes
     * in from link 0. */
    const std::string n = read_text(log1);
    ASSERT_FALSE(n.empty()) << log1;
    EXPECT_NE(n.find("mlomgr_create_link old valid_link_bitmap=1 received hw_link_id=0"), std::string::npos) << n;
    if (c.crosses_back)
        EXPECT_EQ(count_of(n, kFromLink0), 1u) << n;
    /* The old image's log, when it had one: the survivor's first start
     * came in there. */
    const std::string o = read_text(old1);
    EXPECT_EQ(o.empty(), !c.old_log_kept) << old1;
    if (c.old_log_kept) {
        EXPECT_EQ(count_of(o, kFromLink0), 1u) << o;
        EXPECT_NE(l1.find("== restart: the old image's binary log -> " + old1), std::string::npos) << l1;
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, MloPartnerRestartE2E, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<restart_case> &i) { return std::string(i.param.name); });

/* "image restart" outside a multi-link run, or without the image it
 * restarts, fails its step with why, and the run ends failed. */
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
