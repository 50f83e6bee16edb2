// The scheduler's (0x47) and the WAL debug module's (0x48) unit-test
// commands sent by the host peer's "unit-test" line (0x1F003) to the image
// with an access point and its associated station: the decoded log shows
// what each case prints, and what the image refuses (a module or command
// without a row, a wrong count, a vdev or peer the image lacks, a register
// outside the MAC's window, a value out of range) prints nothing more.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sched/sched_algo_unit_test.h"
#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> lines_of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

size_t count_of(const std::vector<std::string> &lines, const std::string &what)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.find(what) != std::string::npos;
    return n;
}

/* Lines whose text (after the level field) is exactly what. */
size_t count_exact(const std::vector<std::string> &lines, const std::string &what)
{
    size_t n = 0;
    for (const std::string &l : lines) {
        const size_t at = l.find(" L3 ");
        n += at != std::string::npos && l.compare(at + 4, std::string::npos, what) == 0;
    }
    return n;
}

struct ut_run {
    std::string out;
    std::vector<std::string> log;
};

/* The scenario with the commands between set-up and tear-down, its
 * decoded log written at the end.  The commands come once the station's
 * TIDs are registered with the scheduler, whose lists some cases print. */
ut_run run_with(const std::string &name, const std::string &commands)
{
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string log = test_support::run_path(name + ".log");
    std::ofstream(script) << ap_station_arp::setup() << ap_station_arp::station_tids_registered() << commands
                          << "wmi echo\nvdev down 0\nlog wait\nlog write\n"
                          << "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--script", script, "--log", log});
    EXPECT_EQ(r.code, 0) << r.out + r.err;
    return {r.out + r.err, lines_of(log)};
}

TEST(SchedWalUtE2e, TheWalDebugModuleActsOnlyOnWhatItCanTake)
{
    /* 0x3E8 is module 3 command 232, 0x102 module 1 command 2, 0x409
     * module 4 command 9, 0xEF module 0 command 239, 0xF1 command 241. */
    const ut_run r = run_with("wal_dbg_ut",
                              "unit-test 0x48 0 0x500 1\n"
                              "unit-test 0x48 0 0\n"
                              "unit-test 0x48 0 107 0xE5900000\n"
                              "unit-test 0x48 0 107 0x10\n"
                              "unit-test 0x48 0 107 0xE5900002\n"
                              "unit-test 0x48 0 0x102 0\n"
                              "unit-test 0x48 0 0x102 1 2 3 4\n"
                              "unit-test 0x48 0 0x102 1 2 10 245 16 32 64\n"
                              "unit-test 0x48 0 0x102 1 2 10 245 16 32 65\n"
                              "unit-test 0x48 0 0x3E8 5 21 1\n"
                              "unit-test 0x48 0 0x3E8 5 3 0\n"
                              "unit-test 0x48 0 0x3E8 4 0\n"
                              "unit-test 0x48 0 0x3E8 3 2 31 255\n"
                              "unit-test 0x48 0 0x3E8 3 2 0 255\n"
                              "unit-test 0x48 0 0x3E8 2 1 0 0 0x1234 0x56\n"
                              "unit-test 0x48 0 0x3E8 9 1\n"
                              "unit-test 0x48 0 0x409 0\n"
                              "unit-test 0x48 0 0x409 200\n"
                              "unit-test 0x48 0 0x409 256\n"
                              "unit-test 0x48 9 0x409 7\n"
                              "unit-test 0x48 0 0xF1 1 0\n"
                              "unit-test 0x48 0 0xEF 5\n"
                              "unit-test 0x48 0 0xF1 1 0\n"
                              "unit-test 0x48 0 0x206 400\n"
                              "unit-test 0x48 0 0x40C 9\n"
                              "unit-test 0x48 0 0x44C\n"
                              "unit-test 0x48 0 0x3E8 1 0 2 0\n"
                              "unit-test 0x48 0 0x3E8 1 0 77 0\n");
    const std::vector<std::string> &l = r.log;
    ASSERT_FALSE(l.empty()) << r.out;

    /* One register read inside the window; the address outside it and the
     * unaligned one are refused with their own line and read nothing. */
    EXPECT_EQ(count_of(l, "read addr: 0xe5900000, value = 0x"), 1u);
    EXPECT_EQ(count_of(l, "value = 0x"), 1u);
    EXPECT_EQ(count_of(l, "read addr: 0x10 outside the MAC register window"), 1u);
    EXPECT_EQ(count_of(l, "read addr: 0xe5900002 outside the MAC register window"), 1u);

    /* Control-path statistics: off with {0}, the usage for a count of 5,
     * the station found by its address (sw_peer_id 2: the second peer
     * after the access point's own),
     * an address no peer has. */
    EXPECT_EQ(count_of(l, "ctrl_path_stats_dbg : Disabling peer_dbg logs"), 1u);
    EXPECT_EQ(count_of(l, "ctrl_path_stats_dbg : usage:"), 1u);
    EXPECT_EQ(count_of(l, "ctrl_path_stats_dbg: sw_peer_id found peer 2, mac 10f50a02 4020"), 1u);
    EXPECT_EQ(count_of(l, "ctrl_path_stats_dbg: peer not found"), 1u);

    /* The hardware-scheduler debug command: queue 21 is refused with 3,
     * queue 3 taken; the NAV override; the TSF offset set and read back. */
    EXPECT_EQ(count_of(l, "CCA_DBG: wal_control_hwsch_cca: ret: 3, hwq_id: 21, cca_enable: 1"), 1u);
    EXPECT_EQ(count_of(l, "CCA_DBG: wal_control_hwsch_cca: ret: 0, hwq_id: 3, cca_enable: 0"), 1u);
    EXPECT_EQ(count_of(l, "NAV_DBG: wal_control_nav: ret: 0, nav: 0x00000000"), 1u);
    EXPECT_EQ(count_of(l, "CW_DBG: wal_config_cw_param: ret: 0, txq_id: 2, cw_min: 31, cw_max: 255"), 1u);
    EXPECT_EQ(count_of(l, "CW_DBG: wal_config_cw_param: ret: 0, txq_id: 2, cw_min: 0,"), 0u) << "cw_min 0 refused";
    EXPECT_EQ(count_of(l, "CW_DBG: wal_config_cw_param: ret: "), 2u);
    EXPECT_EQ(count_of(l, "TSF_DBG: tsf_op_cmd: 1, "), 1u);
    EXPECT_EQ(count_of(l, "TSF_DBG: TSF_OFFSET: AFTER SET, ret: 0, Read value: 0x00000056 00001234"), 1u);

    /* The discard time-out: 200 taken, 0 and 256 refused, nothing for the
     * vdev the image lacks. */
    EXPECT_EQ(count_of(l, "tlt_dbg monitor tlt_discard_timeout: arg1=200"), 1u);
    EXPECT_EQ(count_of(l, "tlt_dbg monitor tlt_discard_timeout: arg1=0 invalid value"), 1u);
    EXPECT_EQ(count_of(l, "tlt_dbg monitor tlt_discard_timeout: arg1=256 invalid value"), 1u);
    EXPECT_EQ(count_of(l, "tlt_dbg monitor tlt_discard_timeout: arg1=7"), 0u);

    /* Data-stall debugging: nothing before the pdev allows it, then the
     * access point's vdev only logs that it is no station. */
    EXPECT_EQ(count_of(l, "data_stall_dbg: allowed only on station vdevs, pdev 0 vdev 0"), 1u);
    EXPECT_EQ(count_of(l, "tx_dbg: tx resume timeout 400 ms is requested."), 1u);
    /* The fake-sleep print: the access point's channel and the retry
     * threshold just set (4/12), the others at 0. */
    EXPECT_EQ(count_of(l,
                       "pdev_id 0 vdev_id 0, mhz 5180 continuous_retry_cnt_threshold 9 fake_sleep_entry_threshold 0 "
                       "fake_sleep_threshold 0 spacing_delay_time 0"),
              1u);

    /* The acked-MPDU test on the station's TID 0 once it is blocked: the
     * bitmap of a TID without block-ack session is empty and the TQM is
     * not asked (3); a peer id the image lacks starts nothing. */
    EXPECT_EQ(count_of(l, "TQM_DBG: sw_peer_id: 2, tid_num: 0 BMAP: "), 1u);
    EXPECT_EQ(count_of(l, "TQM_DBG:    0x00000000"), 2u);
    EXPECT_EQ(count_of(l, "TQM_DBG: wal_dbg_test_acked_mpdu_cmd: ret: 3"), 1u);
    EXPECT_EQ(count_of(l, "TQM_DBG: sw_peer_id: 77"), 0u);
}

TEST(SchedWalUtE2e, TheWalDebugSettersNameALivePeerAndTheirOwnCount)
{
    /* Word 0 of module m command c is m << 8 | c: 0x45 is 0/69, 0x95
     * 0/149, 0x187 1/135, 0x209 2/9, 0x20B 2/11, 0x264 2/100, 0x294
     * 2/148, 0x2CD 2/205, 0x34A 3/74, 0x394 3/148, 0x395 3/149. */
    const ut_run r = run_with("wal_dbg_set_ut",
                              "unit-test 0x48 0 0x45 0x10001\n"
                              "unit-test 0x48 0 0x45 0x6\n"
                              "unit-test 0x48 0 0x95 1\n"
                              "unit-test 0x48 0 0x95 1 2\n"
                              "unit-test 0x48 0 0x187 7\n"
                              "unit-test 0x48 0 0x209 1 2\n"
                              "unit-test 0x48 0 0x209 1 77\n"
                              "unit-test 0x48 0 0x209 1\n"
                              "unit-test 0x48 0 0x20B 0x1FF\n"
                              "unit-test 0x48 0 0x264 300\n"
                              "unit-test 0x48 0 0x294 2\n"
                              "unit-test 0x48 0 0x294 0\n"
                              "unit-test 0x48 0 0x2CD 0xAB\n"
                              "unit-test 0x48 0 0x34A 77 1\n"
                              "unit-test 0x48 0 0x34A 2 1\n"
                              "unit-test 0x48 0 0x394 2 0x227 0\n"
                              "unit-test 0x48 0 0x394 2 0x607 0\n"
                              "unit-test 0x48 0 0x394 99 0x227 0\n"
                              "unit-test 0x48 0 0x395 4000 0x227\n");
    const std::vector<std::string> &l = r.log;
    ASSERT_FALSE(l.empty()) << r.out;

    /* Both flush masks are logged; only the one below queue 16 is taken. */
    EXPECT_EQ(count_of(l, "flush hwq mask:10001, if hwq >= 16, flush is not initiated"), 1u);
    EXPECT_EQ(count_of(l, "flush hwq mask:6, if hwq >= 16, flush is not initiated"), 1u);
    EXPECT_EQ(count_of(l, "sifs burst enable: 0x1, pdev=0"), 1u);
    EXPECT_EQ(count_of(l, "sifs burst enable: "), 1u) << "a wrong count stores nothing";
    EXPECT_EQ(count_of(l, "g_debug_arp_assert set 1"), 1u);
    /* The station (sw_peer_id 2) is found, 77 and a short count are not. */
    EXPECT_EQ(count_of(l, "tx_dbg: set=1 msdu_drop for peer 2"), 1u);
    EXPECT_EQ(count_of(l, "msdu_drop for peer"), 1u);
    /* The seed keeps its seven bits, the threshold its eight. */
    EXPECT_EQ(count_of(l, "Set OFDM scrambler seed=127 pdev_id=0"), 1u);
    EXPECT_EQ(count_of(l, "mlo_link_ownership: consecutive tx failure threshold changed: 44"), 1u);
    EXPECT_EQ(count_of(l, "force_fake_power_save peer_id=2, qpeer=0x"), 1u);
    EXPECT_EQ(count_of(l, "force_fake_power_save"), 1u) << "peer 0 names none";
    EXPECT_EQ(count_of(l, "RXPCU WDOG ERR : rxpcu_ignore_wdog_war2 count 0xab"), 1u);
    EXPECT_EQ(count_of(l, "WIFI_RADAR_DBG invalid sw peer id"), 1u);
    /* A fixed rate with a row is taken, preamble 6 is refused, a missing
     * peer changes nothing; the forced code of a peer id past the table
     * names no peer. */
    EXPECT_EQ(count_of(l, "rc_dbg: fixed rate of peer 2: rate_code 0x227 rc_flags 0x0 ret 0"), 1u);
    EXPECT_EQ(count_of(l, "rc_dbg: fixed rate of peer 2: rate_code 0x607 rc_flags 0x0 ret 3"), 1u);
    EXPECT_EQ(count_of(l, "rc_dbg: fixed rate of peer 99: rate_code 0x227 rc_flags 0x0 ret 3"), 1u);
    EXPECT_EQ(count_of(l, "rc_dbg: no peer 4000 for a rate code"), 1u);
}

/* 0xB4 is module 0 command 180: the scheduler's A-MSDU table for the
 * pdev, then under the station's limit; an id no peer has dumps nothing. */
TEST(SchedWalUtE2e, TheAmsduTableDumpLogsEachEntryTwiceAndNeedsALivePeer)
{
    const ut_run r = run_with("wal_amsdu_ut",
                              "unit-test 0x48 0 0xB4\n"
                              "unit-test 0x48 0 0xB4 999\n"
                              "unit-test 0x48 0 0xB4 2\n"
                              "unit-test 0x48 0 0xB4 2 3\n");
    const std::vector<std::string> &l = r.log;
    ASSERT_FALSE(l.empty()) << r.out;
    const size_t calc = count_of(l, "AMSDU_DEBUG_CALC: rix="), tbl = count_of(l, "AMSDU_DEBUG_TBL: rix=");
    /* The two dumps log some 3,000 records at once; on a loaded machine
     * the image may drop some while the host is behind, and says how many
     * in the next buffer's header ("# buffer N: R records, D dropped"). */
    size_t dropped = 0;
    for (const std::string &line : l) {
        unsigned b = 0, n = 0, d = 0;
        if (sscanf(line.c_str(), "# buffer %u: %u records, %u dropped", &b, &n, &d) == 3)
            dropped += d;
    }
    EXPECT_GT(calc, 0u);
    if (dropped == 0) {
        EXPECT_EQ(calc % 2, 0u) << "two whole dumps";
        EXPECT_EQ(tbl, calc);
    } else {
        EXPECT_LE(calc > tbl ? calc - tbl : tbl - calc, dropped) << "every record missing is counted dropped";
    }
    EXPECT_EQ(count_of(l, "AMSDU_DEBUG: no peer 999"), 1u);
    EXPECT_EQ(count_of(l, "AMSDU_DEBUG: no peer"), 1u);
    /* No legacy rate and nothing wider than 160 MHz. */
    EXPECT_EQ(count_of(l, " preamble=0 "), 0u);
    EXPECT_EQ(count_of(l, " preamble=1 "), 0u);
    EXPECT_EQ(count_of(l, " bw=4 "), 0u);
}

TEST(SchedWalUtE2e, TheSchedulerListsLatencyAndTickleCasesAnswerThroughTheLog)
{
    const ut_run r = run_with("sched_ut_lists",
                              "unit-test 0x47 0 0x15\n"
                              "unit-test 0x47 0 0x1AC\n"
                              "unit-test 0x47 0 0x1AC 1\n"
                              "unit-test 0x47 0 0xE0 2\n"
                              "unit-test 0x47 0 0xE0 777\n");
    const std::vector<std::string> &l = r.log;
    ASSERT_FALSE(l.empty()) << r.out;
    EXPECT_EQ(count_of(l, "sched_algo_unit_test, case="), 5u);
    /* The station's uplink TID registered at its association, by peer. */
    EXPECT_EQ(count_of(l, "SCHED_LOGS: peer id 2 "), 1u);
    /* One line per AC of the access point's pdev; the wrong count none. */
    for (const char *ac : {"ac 0: ", "ac 1: ", "ac 2: ", "ac 3: "})
        EXPECT_EQ(count_of(l, std::string("Average channel access latency for pdev 0, ") + ac), 1u) << ac;
    /* The station has no TID 0 without data: the tickle has nothing to
     * mark; an id no peer has is refused the same way. */
    EXPECT_EQ(count_of(l, "INCORRECT peer id 2"), 1u);
    EXPECT_EQ(count_of(l, "STANDALONE : TICKLE SCHEDULER"), 0u);
    EXPECT_EQ(count_of(l, "INCORRECT peer id 777"), 1u);
    EXPECT_EQ(count_of(l, "TICKLE SCHEDULER 777"), 0u);
}

TEST(SchedWalUtE2e, TheSchedulerCasesPrintTheirStatistics)
{
    const ut_run r = run_with("sched_ut",
                              "unit-test 0x47 0\n"
                              "unit-test 0x47 0 0x13 5\n"
                              "unit-test 0x47 0 0x13\n"
                              "unit-test 0x47 0 0x14\n"
                              "unit-test 0x47 0 0xEC\n"
                              "unit-test 0x47 0 0x168\n"
                              "unit-test 0x47 0 0x1A7 999\n"
                              "unit-test 0x47 0 0x1A7 2\n"
                              "unit-test 0x47 0 0xDD\n"
                              "unit-test 0x47 0 0xE4\n"
                              "unit-test 0x47 0 0xE4 1\n"
                              "unit-test 0x47 0 0x294\n"
                              "unit-test 0x47 0 0x298\n");
    const std::vector<std::string> &l = r.log;
    ASSERT_FALSE(l.empty()) << r.out;

    /* Every command with words logs its entry line first; the one of no
     * words logs nothing. */
    EXPECT_EQ(count_of(l, "sched_algo_unit_test, case="), 12u);
    EXPECT_EQ(count_of(l, "sched_algo_unit_test, case=19,num_args=2,args=0x5 "), 1u);
    /* The statistics ran once: the wrong count printed nothing. */
    EXPECT_EQ(count_exact(l, "ATF stats "), 1u);
    EXPECT_EQ(count_of(l, "atf pdev 0 tx resource consumption "), 1u);
    EXPECT_EQ(count_of(l, "atf vdev 0"), 1u);
    /* Both peers of the vdev, the station's address in two words. */
    EXPECT_EQ(count_of(l, ", tx resource consumption "), 2u + 1u);
    EXPECT_EQ(count_of(l, "peer 2, mac 10f50a02 4020, tx resource consumption "), 2u) << "0x13 and 0x1A7 2";
    EXPECT_EQ(count_exact(l, "Resetting ATF stats "), 1u);
    for (const char *ac : {"ac: 0,", "ac: 1,", "ac: 2,", "ac: 3,"})
        EXPECT_EQ(count_of(l, std::string("UL_SCHED_DEC_STATS: ") + ac), 1u) << ac;
    EXPECT_EQ(count_of(l, "LATENCY_DBG: Latency Config Enable : 0, "), 1u);
    EXPECT_EQ(count_of(l, "INCORRECT peer id 999"), 1u);
    EXPECT_EQ(count_of(l, "INCORRECT peer id"), 1u);
    /* No ATF command came: no error counted. */
    EXPECT_EQ(count_of(l,
                       "ATM: ERR_STATS Ivalid grp_id 0, Invalid group 0, Invalid group units 0, Invalid peer 0 "
                       "Invalid atf cmd 0"),
              1u);
    EXPECT_EQ(count_of(l, "ATF Throughput improvement related variables are removed"), 1u) << "0xE4 1: wrong count";
    /* The access point's pdev runs no scheme; its preset has its metrics. */
    EXPECT_EQ(count_of(l, "SCHED_DBG : rt_txde_sawf_sch_en 0, rt_atf_sch_en 0, rt_bwf_sch_en 0, rt_latency_sch_en 0,"),
              1u);
    EXPECT_EQ(count_of(l, "SCHED_DBG : sawf_sched_en "), 1u);
    EXPECT_EQ(count_of(l, "SCHED_DBG: Num metrics "), 1u);
    EXPECT_EQ(count_of(l, "SCHED_DBG: idx 6, wt_pri_order "), 1u);
    EXPECT_EQ(count_of(l, "SCHED_DBG: idx 10, wt_type_to_pri_idx "), 1u);
}

/* 0x193 before any data, with the station's ARP request held in the
 * hardware scheduler model (its command outstanding) and once the model
 * gives its completions; 0x098 and 0x15B with no OFDMA round and one peer
 * latency entry for an address no peer has, one for a TID out of range. */
TEST(SchedWalUtE2e, TheSchedulerPrintsItsOutstandingCommandsLatencyBinsAndErrorCounters)
{
    const ut_run r = run_with("sched_ut_pending",
                              "ut 0x47 0x193\n"
                              "air sched-hold on\n"
                              "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                              "air wait 02:0a:f5:10:20:40\n"
                              "sleep 100ms\n"
                              "ut 0x47 0x193\n"
                              "air sched-hold off\n"
                              "sleep 300ms\n"
                              "ut 0x47 0x193\n"
                              "ut 0x47 0x193 1\n"
                              "ut 0x47 0x98\n"
                              "peer latency 0 02:0a:f5:10:20:77 0 interval=20\n"
                              "peer latency 0 02:0a:f5:10:20:40 9 interval=20\n"
                              "ut 0x47 0x15B\n");
    const std::vector<std::string> &l = r.log;
    ASSERT_FALSE(l.empty()) << r.out;
    EXPECT_EQ(count_of(l, "sched_algo_unit_test, case=403,"), 4u);
    /* Only the held request's command was outstanding, on its AC queue. */
    EXPECT_EQ(count_of(l, "SCHED_ALGO_LATENCY: Num outstanding Pending SchedCmd "), 1u);
    /* Three dumps of every bin: the first all empty, the last has the
     * request's completion in one bin of each latency. */
    std::vector<std::string> bins;
    for (const std::string &x : l)
        if (x.find("SCHED_ALGO_LATENCY: bin ") != std::string::npos)
            bins.push_back(x.substr(x.find("SCHED_ALGO_LATENCY: bin ")));
    ASSERT_EQ(bins.size() % 3, 0u);
    const size_t per = bins.size() / 3;
    ASSERT_GT(per, 1u);
    size_t empty_first = 0, filled_last = 0;
    for (size_t i = 0; i < per; i++) {
        empty_first += bins[i].find("sched_to_compl 0 compl_to_sched 0") != std::string::npos;
        filled_last += bins[2 * per + i].find("sched_to_compl 0 compl_to_sched 0") == std::string::npos;
    }
    EXPECT_EQ(empty_first, per);
    EXPECT_GE(filled_last, 1u);
    /* No OFDMA request failed and no queue has a mode disabled. */
    EXPECT_EQ(count_of(l, "dbg.cnt.dl_mode_allocation_failed: 0"), 1u);
    EXPECT_EQ(count_of(l, "dbg.cnt.ul_mode_allocation_failed: 0"), 1u);
    size_t modes = 0, zero = 0;
    for (const std::string &x : l)
        if (x.find("dbg.cnt.sched_mode_disabled[") != std::string::npos) {
            modes++;
            zero += x.compare(x.size() - 3, 3, ": 0") == 0;
        }
    EXPECT_GT(modes, 1u);
    EXPECT_EQ(zero, modes);
    EXPECT_EQ(
        count_of(l, "LATENCY_DBG:Invalid latency info 1, tid alloc failure 0, invalid state 0, invalid tid_num 1,"),
        1u);
}

/* The peer cases on the station (sw_peer_id 2, without QoS): its TID 20
 * allocated, then asked for, its flush state printed; its QoS TID 5, a
 * TID or peer the image lacks only log.  The estimate period reaches the
 * scheduler thread. */
TEST(SchedWalUtE2e, ThePeerCasesAllocateScheduleAndPrintOnlyTidsThatExist)
{
    const ut_run r = run_with("sched_ut_peer",
                              "ut 0x47 0x108 2 20\n"
                              "ut 0x47 0x170 2 5\n"
                              "ut 0x47 0x170 2 20\n"
                              "ut 0x47 0x170 2 40\n"
                              "ut 0x47 0x170 999 5\n"
                              "ut 0x47 0x108 2 20\n"
                              "ut 0x47 0x108 2 40\n"
                              "ut 0x47 0x108 999 0\n"
                              "ut 0x47 0x132 2 20\n"
                              "ut 0x47 0x132 2 6\n"
                              "ut 0x47 0x132 2\n"
                              "ut 0x47 0x48 500\n"
                              "ut 0x47 0x1CC 256\n"
                              "ut 0x47 0x1CC 256\n"
                              "ut 0x47 0x1F9 0x100000\n"
                              "ut 0x47 0x1F9 0\n"
                              "ut 0x47 0x295 0x140002 5 1000\n"
                              "ut 0x47 0x295 0x140309 5 1000\n"
                              "sleep 50ms\n");
    const std::vector<std::string> &l = r.log;
    ASSERT_FALSE(l.empty()) << r.out;
    EXPECT_EQ(count_of(l, "sched_algo_unit_test, case="), 18u);
    /* TID 20 did not exist before its allocation. */
    EXPECT_EQ(count_of(l, "STANDALONE INVALID SW PEER ID 2"), 2u) << "before the allocation and for TID 40";
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: tid alloc peer 2 tid 5 refused: no QoS"), 1u);
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: tid alloc peer 2 tid 5 status"), 0u);
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: tid alloc peer 2 tid 20 status 0"), 1u);
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: tid alloc peer 2 tid 40 status 0"), 0u);
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: tid alloc peer 2 tid 40 status "), 1u);
    EXPECT_EQ(count_of(l, "INCORRECT peer id 999"), 1u);
    EXPECT_EQ(count_of(l, "STANDALONE SEND MSG SUCCESSFUL"), 1u);
    EXPECT_EQ(count_of(l, "STANDALONE INVALID SW PEER ID 999"), 1u);
    /* A fresh TID flushes nothing; the TID without a queue and the wrong
     * count print nothing of it. */
    EXPECT_EQ(count_of(l, "SCHED_LOGS: peer 2 tid 20 flushing msduqs 0x0 count 0 tqm_flush 0 remove_pending 0"), 1u);
    EXPECT_EQ(count_of(l, "SCHED_LOGS: peer 2 tid 6 "), 0u);
    EXPECT_EQ(count_of(l, "INCORRECT peer id 2"), 1u);
    EXPECT_EQ(count_of(l, "PMLO_DEBUG pmlo_stats_timer_update_hdlr thread - "), 1u);
    EXPECT_EQ(count_of(l, ", value 500"), 1u);
    /* One debug buffer, once; a size beyond the bound or none is refused. */
    EXPECT_EQ(count_exact(l, "SCHED_ALGO_DBG: debug buffer 0 of 256 bytes"), 1u);
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: debug buffer 0 of 256 bytes refused"), 1u);
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: debug buffer 1 of 1048576 bytes refused"), 1u);
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: debug buffer 1 of 0 bytes refused"), 1u);
    /* The test message names the station's TID 20 by its ids. */
    EXPECT_EQ(count_of(l, "SCHED_ALGO_DBG: test message peer 2 tid 20 args 0x5 0x3e8 sent 1"), 1u);
    EXPECT_EQ(count_of(l, "INCORRECT peer id 777"), 1u);
}

/* The lines of case 0x045 in a log: each peer's schedule commands, its
 * completed PPDUs and their enqueued and failed MPDUs, by AID. */
struct sched_cnt_row {
    uint32_t aid, sched, ppdus, enq, failed;
};

std::vector<sched_cnt_row> sched_cnt_rows(const std::vector<std::string> &l)
{
    std::vector<sched_cnt_row> rows;
    for (const std::string &x : l) {
        const size_t at = x.find("SCHED_LOGS: Peer AID ");
        sched_cnt_row v{};
        if (at != std::string::npos &&
            sscanf(x.c_str() + at,
                   "SCHED_LOGS: Peer AID %u: num_schedules = %u, ppdus_queued = %u, mpdus_enqueued = %u, "
                   "mpdus_failed = %u",
                   &v.aid,
                   &v.sched,
                   &v.ppdus,
                   &v.enq,
                   &v.failed) == 5)
            rows.push_back(v);
    }
    return rows;
}

}  // namespace

/* 0x045 before and after the access point sends the station an ARP
 * request: each peer of the vdev has its line by AID, all zero at first;
 * then the station's line (AID 1) counts the command that carried the
 * request and its completed PPDU with the one MPDU it held, here with one
 * command at a time per TID (the next test has the default limits).  The
 * PPDU's completion reaches the counts
 * after the frame reached the air; the scheduler's completion log, written
 * once they are counted, says when. */
TEST(SchedWalUtE2e, ThePeerScheduleCountsFollowTheStationsFrames)
{
    const auto set = [](const char *setting, uint32_t value) {
        return "ut 0x47 " + std::to_string(sched_algo_ut_setter_case(setting)) + " " + std::to_string(value) + "\n";
    };
    const ut_run r = run_with("sched_ut_peer_cnt",
                              set("g_sched_elig_cfg.tid_pending_limit", 1) + set("g_sched_compl_cfg.debug", 1) +
                                  "ut 0x47 0x45\n"
                                  "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                                  "air wait 02:0a:f5:10:20:40\n"
                                  "log grep sched_algo_ppdu_completion_hdlr\n"
                                  "ut 0x47 0x45\n"
                                  "ut 0x47 0x45 1\n");
    const std::vector<std::string> &l = r.log;
    ASSERT_FALSE(l.empty()) << r.out;
    const std::vector<sched_cnt_row> rows = sched_cnt_rows(l);
    ASSERT_EQ(rows.size(), 4u) << "two peers, two dumps; the wrong count prints nothing";
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].sched + rows[i].ppdus + rows[i].enq + rows[i].failed, 0u) << "nothing sent yet";
    }
    size_t served = 0;
    for (size_t i = 2; i < 4; i++) {
        if (rows[i].sched == 0)
            continue;
        served++;
        EXPECT_EQ(rows[i].aid, 1u) << "the station's AID";
        /* One command, its one PPDU with the request's MPDU, acknowledged. */
        EXPECT_EQ(rows[i].sched, 1u);
        EXPECT_EQ(rows[i].ppdus, 1u);
        EXPECT_EQ(rows[i].enq, 1u);
        EXPECT_EQ(rows[i].failed, 0u);
    }
    EXPECT_EQ(served, 1u) << "only the station was sent a frame";
}

/* The station's frames under load with the default limits: the host
 * sends frames back to back, which wait in the TID while the first
 * command is on its way to the transmit path.  A frame still queued for a
 * posted command that the transmit path has not yet filled is that
 * command's: no second command is posted for it, so each schedule command
 * of the station carries a PPDU, and every frame goes out in one.  Round
 * robin posts a TID once per round, the QoS passes as often as the queue
 * has room for commands (the policy is the pdev's, taken by a round with
 * nothing in flight). */
TEST(SchedWalUtE2e, EachScheduleCommandOfTheStationCarriesItsFramesWithTheDefaultLimits)
{
    struct row {
        const char *name, *policy;
        unsigned frames;
    };
    for (const row &r : {row{"sched_ut_claim_rr1", "rr", 1},
                         row{"sched_ut_claim_qos1", "qos", 1},
                         row{"sched_ut_claim_rr3", "rr", 3},
                         row{"sched_ut_claim_qos3", "qos", 3}}) {
        SCOPED_TRACE(r.name);
        std::string frames;
        for (unsigned i = 0; i < r.frames; i++)
            frames +=
                "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued target=" + std::to_string(10 + i) + "\n";
        const std::string n = std::to_string(r.frames);
        const ut_run u =
            run_with(r.name,
                     std::string("pdev sched-policy ") + r.policy + "\n" + "ut 0x47 " +
                         std::to_string(sched_algo_ut_setter_case("g_sched_compl_cfg.debug")) + " 1\n" + frames +
                         "air wait 02:0a:f5:10:20:40 count=" + n +
                         "\nlog grep sched_algo_ppdu_completion_hdlr count=" + n + "\nwmi echo\nut 0x47 0x45\n");
        ASSERT_FALSE(u.log.empty()) << u.out;
        const std::vector<sched_cnt_row> rows = sched_cnt_rows(u.log);
        const sched_cnt_row *sta = nullptr;
        for (const sched_cnt_row &x : rows)
            if (x.aid == 1)
                sta = &x;
        ASSERT_NE(sta, nullptr) << "the station's line";
        EXPECT_EQ(sta->enq, r.frames) << "every frame went out";
        EXPECT_EQ(sta->failed, 0u);
        EXPECT_GE(sta->ppdus, 1u);
        EXPECT_EQ(sta->sched, sta->ppdus) << "no command without its PPDU";
    }
}
