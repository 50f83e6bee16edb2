// The primary UMAC migration across two images, as wlanhost --mlo
// --station-mld drives it: once the multi-link station's key is in, link
// 0's host asks its image (the station's primary) to move the primary to
// hardware link 1 ("@0 mlo migrate 0 1 1").
//
// What shows: each image steps its machine through the states in order
// (the old primary 0-6, the new primary 0, 1 and 3 in one run, then 4-6);
// the partner messages cross in the order of the run (54, 55, 49, the TQM
// sync, 52, 53, 50, 51); link 1's image tells its host (HTT 0x37, naming
// the new primary's thread, MAC, vdev, sw_peer_id and ml_peer_id), its
// host's answer carries ppe_src_info into the last state, and link 0's host
// gets the migration event once, with status 0.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::image_text;

/* (current, next) of each run of the machine the image logged, in order. */
std::vector<std::pair<int, int>> machine_runs(const std::string &text)
{
    std::vector<std::pair<int, int>> runs;
    const std::string key = "PRI_UMAC_MIG : SM : curr_state ";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        int cur = -1, next = -1;
        if (sscanf(text.c_str() + at + key.size(), "%d next_state %d", &cur, &next) == 2)
            runs.emplace_back(cur, next);
    }
    return runs;
}

TEST(MloMigrateE2E, ThePrimaryMovesToLinkOneAndTheOldPrimarysHostHearsSuccessOnce)
{
    const wlanhost_lines::run_result r = wlanhost_lines::run("mlo_migrate", {"--mlo", "--station-mld"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l0 = image_text(r.out, 0), l1 = image_text(r.out, 1);

    EXPECT_EQ(machine_runs(l0),
              (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 0}}))
        << l0;
    EXPECT_EQ(machine_runs(l1), (std::vector<std::pair<int, int>>{{0, 1}, {1, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 0}}))
        << l1;

    // The messages as each image sent and took them.
    EXPECT_TRUE(wlanhost_lines::in_order(l0,
                                         {"link_idx_src 0 link_idx_dest 1 msg 54",
                                          "link_idx 0 sw_peer_id 2 peer_ptr",
                                          "HANDSHAKE completed",
                                          "link_idx_src 0 link_idx_dest 1 msg 49",
                                          "wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr src_link_id 1 num_links_rcvd 1",
                                          "link_idx_src 0 link_idx_dest 1 msg 52",
                                          "msg 53",
                                          "old primary prev RxPt Info",
                                          "link_idx_src 0 link_idx_dest 1 msg 50",
                                          "msg 51",
                                          "ppe_src_info 257",
                                          "WMI_EVT : WMI event for ml_peer_id 1"}));
    EXPECT_TRUE(wlanhost_lines::in_order(l1,
                                         {"msg 54",
                                          "msg 49",
                                          "msg 52",
                                          "msg 50",
                                          "wal_rx_primary_peer_migrate_msg_hdlr ppe_src_info 257",
                                          "link_idx_src 1 link_idx_dest 0 msg 51",
                                          "New primary Prev RxPt Info fp_uc_mc_1000 101"}));

    // Link 1's image told its host; the host answered it.
    EXPECT_EQ(count_of(l1, "<- htt t2h 55 PRI_PEER_MIGRATE_IND thread 1 mac 0 vdev 0 sw_peer_id 2 ml_peer_id 1 len 8"),
              1u)
        << l1;
    EXPECT_EQ(count_of(l1, "-> htt h2t 36 PRI_PEER_MIGRATE_RESP len 12"), 1u) << l1;
    EXPECT_EQ(count_of(l0, "PRI_PEER_MIGRATE_IND"), 0u) << "only the new primary's image tells its host";

    // The old primary's host: one event, status 0; the new primary's none.
    EXPECT_EQ(count_of(l0, "mlo primary umac migration: vdev 0, ml_peer_id 1 status 0 (success)"), 1u) << l0;
    EXPECT_EQ(count_of(l0, "MLO_PRIMARY_UMAC_MIGRATION_EVENTID"), 1u) << l0;
    EXPECT_EQ(count_of(l1, "MLO_PRIMARY_UMAC_MIGRATION_EVENTID"), 0u) << l1;
}

/* The scenario with the move asked as soon as link 1's host associated its
 * link (before the keys): link 1's association reaches the primary's image
 * over the partner messages in its own time, and the host moves only the
 * station its image has mapped. */
std::string move_after_partner_assoc_script()
{
    const std::string s = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_station.wlh");
    const size_t keys = s.find("@0 vdev key ");
    const size_t cut = s.find("# The station's peer goes from both images.");
    if (keys == std::string::npos || cut == std::string::npos || cut < keys)
        return "";
    return s.substr(0, keys) + "@0 mlo migrate 0 1 1\n@0 expect event 0x48009 vdev=0 entries=1 ml_peer=1 status=0\n" +
           s.substr(cut);
}

TEST(MloMigrateE2E, AMoveAskedRightAfterThePartnersAssociationFollowsTheMultiLinkPeerMapAndSucceeds)
{
    const std::string body = move_after_partner_assoc_script();
    ASSERT_FALSE(body.empty());
    const std::string script = test_support::run_path("mlo_migrate_early.wlh");
    {
        std::ofstream f(script);
        f << body;
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run("mlo_migrate_early", {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l0 = image_text(r.out, 0);
    /* The host sends the move only once the image mapped the station. */
    EXPECT_TRUE(wlanhost_lines::in_order(l0,
                                         {"<- htt t2h 41 MLO_PEER_MAP ml_peer 1 links 2",
                                          "-> wmi cmd 0x4800b MLO_PRIMARY_UMAC_MIGRATION_CMDID",
                                          "mlo primary umac migration: vdev 0, ml_peer_id 1 status 0 (success)",
                                          "PRI_UMAC_MIG : WMI_CMD : New primary hw_link_id for ml_peer 1 is 1"}))
        << l0;
    EXPECT_EQ(count_of(l0, "All Links are not initialized"), 0u) << l0;
    EXPECT_EQ(count_of(l0, "MLO_PRIMARY_UMAC_MIGRATION_EVENTID"), 1u) << l0;
}

/* The scenario with the host's multi-link statistics asked of both images
 * before the move and after its event, ending before the peer delete. */
std::string stats_around_move_script()
{
    const std::string s = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_station.wlh");
    const size_t move = s.find("@0 mlo migrate ");
    const size_t cut = s.find("# The station's peer goes from both images.");
    if (move == std::string::npos || cut == std::string::npos || cut < move)
        return "";
    return s.substr(0, move) + "htt stats 41 status=0\n" + s.substr(move, cut - move) +
           "htt stats 41 status=0\nmlo teardown 0\nwlan down\n";
}

/* The "ml link" lines of the host's statistics replies, in order. */
std::vector<std::string> link_lines(const std::string &text)
{
    std::vector<std::string> out;
    const std::string key = "ml link ";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return out;
}

/* Each image's record of the station, as the host reads it: link 0 holds
 * the primary's roles and link state word before the move; after it link 1
 * holds them (state 0x9e01ffff) and link 0 the other word (0x1e000000), on
 * both images alike. */
TEST(MloMigrateE2E, BothImagesMoveThePrimaryRolesAndLinkStateWordsToLinkOne)
{
    const std::string body = stats_around_move_script();
    ASSERT_FALSE(body.empty());
    const std::string script = test_support::run_path("mlo_migrate_stats.wlh");
    {
        std::ofstream f(script);
        f << body;
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run("mlo_migrate_stats", {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE("image " + std::to_string(k));
        const std::string l = image_text(r.out, k);
        const std::vector<std::string> links = link_lines(l);
        ASSERT_EQ(links.size(), 4u) << l;
        auto has = [](const std::string &line, const char *part) { return line.find(part) != std::string::npos; };
        /* Before: link 0 is the primary. */
        EXPECT_TRUE(has(links[0], "primary 1 ") && has(links[0], "state 0x9e01ffff")) << links[0];
        EXPECT_TRUE(has(links[1], "primary 0 ") && has(links[1], "state 0x1e000000")) << links[1];
        /* After: link 1 is. */
        EXPECT_TRUE(has(links[2], "ml link 0: ")) << links[2];
        EXPECT_TRUE(has(links[2], "primary 0 assoc 1 master 0 ") && has(links[2], "state 0x1e000000")) << links[2];
        EXPECT_TRUE(has(links[3], "ml link 1: ")) << links[3];
        EXPECT_TRUE(has(links[3], "primary 1 assoc 0 master 1 ") && has(links[3], "state 0x9e01ffff")) << links[3];
        /* The replies bracket what each host saw of the move: link 0's
         * host the event, link 1's host the indication it answered. */
        const char *mid =
            k == 0 ? "<- wmi event 0x48009 MLO_PRIMARY_UMAC_MIGRATION_EVENTID" : "-> htt h2t 36 PRI_PEER_MIGRATE_RESP";
        EXPECT_TRUE(wlanhost_lines::in_order(l, {"ml link 1: ", mid, "ml link 1: "})) << l;
    }
}

}  // namespace

namespace {

/* The station's pairwise key, one link before the move of the primary to
 * link 1 and the other after the host heard the move's end: the scenario
 * up to its keys, the two keys around the move, then the rest.  Link 1's
 * host waits in its log for the new master's lifted block, link 0's host
 * for its link's applied key. */
std::string keys_around_move_script(int first)
{
    const std::string s = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_station.wlh");
    const size_t keys = s.find("@0 vdev key ");
    const size_t cut = s.find("# The station's peer goes from both images.");
    if (keys == std::string::npos || cut == std::string::npos || cut < keys)
        return "";
    const char *key[2] = {"@0 vdev key 0 02:4d:53:00:00:10\n", "@1 vdev key 0 02:4d:53:00:00:11\n"};
    return s.substr(0, keys) + key[first] +
           "@0 mlo migrate 0 1 1\n@0 expect event 0x48009 vdev=0 entries=1 ml_peer=1 status=0\n" + key[first ^ 1] +
           "@1 log grep unblock and=master\n@0 log grep setting and=aspects\n" + s.substr(cut);
}

class MloMigrateKeys : public ::testing::TestWithParam<int> {};

/* Whichever link's key came before the move, the new master (link 1)
 * gathers both links' keys once the second comes: it lifts the station's
 * block once, and link 0 applies its key on the new master's word.  The
 * old master lifts nothing. */
TEST_P(MloMigrateKeys, TheNewMasterGathersBothKeysAndLiftsTheBlockOnce)
{
    const int first = GetParam();
    const std::string body = keys_around_move_script(first);
    ASSERT_FALSE(body.empty());
    const std::string name = "mlo_migrate_keys" + std::to_string(first);
    const std::string script = test_support::run_path(name + ".wlh");
    {
        std::ofstream f(script);
        f << body;
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string log0 = wlanhost_lines::read_text(test_support::run_path(name + "-link0.log"));
    const std::string log1 = wlanhost_lines::read_text(test_support::run_path(name + "-link1.log"));
    EXPECT_EQ(count_of(log1, "security: unblock connection through master link: peer:"), 1u) << r.out;
    EXPECT_EQ(count_of(log0, "security: unblock connection through master link: peer:"), 0u) << r.out;
    EXPECT_EQ(count_of(log0, "security: setting partner link keys aspects peer:"), 1u) << r.out;
    EXPECT_EQ(count_of(image_text(r.out, 0), "Assertion"), 0u);
    EXPECT_EQ(count_of(image_text(r.out, 1), "Assertion"), 0u);
}

INSTANTIATE_TEST_SUITE_P(FirstKey, MloMigrateKeys, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int> &i) {
    return i.param == 0 ? std::string("OnTheOldMaster") : std::string("OnTheNewMaster");
});

}  // namespace

namespace {

/* The move of the primary to link 1 with link 1's host holding its answer
 * to the migration indication, so that the old primary (link 0) waits for
 * the new primary's ppe_src_info (type 51); then link 1's image crashes and
 * link 0's image, in recovery state 2, takes the partner's teardown: the
 * scenario up to its move, then that. */
std::string crash_while_the_answer_waits_script()
{
    std::string s = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_station.wlh");
    const size_t move = s.find("@0 mlo migrate ");
    if (move == std::string::npos || s.find("mlo setup 0\n") == std::string::npos ||
        s.find("mlo ready 0\n") == std::string::npos)
        return "";
    s = s.substr(0, move);
    s.replace(s.find("mlo setup 0\n"), 12, "@1 mlo setup 0\n@0 mlo setup 0\n");
    s.replace(s.find("mlo ready 0\n"), 12, "mlo ready 0\n@0 wmi recovery-mode 2\n");
    return s + "@1 mlo migrate-hold\n"
               "@0 mlo migrate 0 1 1 event=later\n"
               "@1 mlo migrate-hold wait=indication\n"
               "@1 wmi assert\n"
               "@0 mlo teardown 0 reason=0\n"
               "@0 expect event 0x48009 vdev=0 entries=1 ml_peer=1 status=5\n"
               "@0 vdev create 1 ap mac=02:4d:4c:44:00:39\n"
               "@0 vdev down 1\n"
               "@0 log wait\n"
               "@0 wlan down\n";
}

/* The old primary had switched and waited for the new primary's answer:
 * the recovery ends its run as an abort in the last states, its host reads
 * status 5 once, and nothing of the run goes to the crashed partner. */
TEST(MloMigrateE2E, ANewPrimaryCrashingWhileItsHostsAnswerWaitsEndsTheOldPrimarysRunWithStatusFive)
{
    const std::string body = crash_while_the_answer_waits_script();
    ASSERT_FALSE(body.empty());
    const std::string name = "mlo_migrate_crash";
    const std::string script = test_support::run_path(name + ".wlh");
    {
        std::ofstream f(script);
        f << body;
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l0 = image_text(r.out, 0), l1 = image_text(r.out, 1);
    EXPECT_EQ(count_of(l1, "PRI_PEER_MIGRATE_IND"), 1u) << l1;
    EXPECT_EQ(count_of(l1, "): the answer is held"), 1u) << l1;
    EXPECT_EQ(count_of(l1, "PRI_PEER_MIGRATE_RESP"), 0u) << l1;
    EXPECT_EQ(count_of(l1, "== assert: the image stopped on a fatal error"), 1u) << l1;
    const std::string log0 = wlanhost_lines::read_text(test_support::run_path(name + "-link0.log"));
    EXPECT_TRUE(wlanhost_lines::in_order(log0,
                                         {"link_idx_src 0 link_idx_dest 1 msg 50",
                                          "wal_mlo_recovery: MLO RECOVERY STARTED",
                                          "WMI_EVT : WMI event for ml_peer_id 1",
                                          "wal_pri_umac_mig_abort_migration sw_peer_id 2, abort_status 5"}));
    EXPECT_EQ(count_of(log0, "msg 56"), 0u) << "no abort goes to the crashed partner";
    EXPECT_EQ(count_of(l0, "mlo primary umac migration: vdev 0, ml_peer_id 1 status 5"), 1u) << l0;
    EXPECT_EQ(count_of(l0, "MLO_PRIMARY_UMAC_MIGRATION_EVENTID"), 1u) << l0;
}

}  // namespace
