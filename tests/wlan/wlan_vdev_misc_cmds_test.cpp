/*
 * The vdev command table's remaining commands, each built by the host peer
 * and parsed by the image's WMI parser before it runs, and the vdev
 * manager's event handlers: the ARP statistics, MAC address, TSF and flag
 * events byte for byte, the off-channel limit's merge and listeners,
 * aggregation and retry limits, the TPC command's level checks and
 * conversion, the WFA byte, UL-OFDMA triggers with a long peer list, the
 * multiple-BSSID indicator, IBSS beacons, the operating-mode indication,
 * the channel change's CCK check and the station's disconnect clean-up.
 *
 * The test plays "WLAN RT0" with stand-in peers (wlan_peer_stand_in.h).
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/wmi_host_vdev_misc.h"
#include "hostif/wmi/wmi_tlv.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo_trigger.h"
#include "tests/support/mbssid_frames.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_peer_stand_in.h"
#include "tests/wlan/wlan_vdev_cmd_send.h"
#include "types/wlan_phymode.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_ctrl_testing.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_sm.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_misc_testing.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wlan_vdev_up.h"

namespace {

using wlan_test::logs_since;
// The result says the command went through, not that it took effect: the tests below assert it
// true for absent vdevs and refused values too, so each of them checks events, logs or records for
// the outcome.
constexpr auto send = wlan_test::vdev_cmd_send;
using wlan_test::WlanDevTest;
using wmi_capture::bytes;
using wmi_capture::le_words;

// The trigger tests spell this address as the two little-endian words 0x10F50A02 and 0x4020, so a
// change here has to be made in those peer lists as well.
const uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
const uint8_t kRand[6] = {0x06, 0x11, 0x22, 0x33, 0x44, 0x55};

// These sit at file scope because the hooks that use them are plain functions or lambdas without
// captures, which have no other way to reach a test's state.
uint32_t g_listened, g_listened_mask;
wal_tid *g_tid;

/* A phy mode of a channel of mhz. */
uint32_t phymode_of_mhz(uint32_t mhz)
{
    // The scan runs upwards, so the lowest mode of that width is returned. A width that no mode
    // has gives 0, which a caller can't tell from a match on mode 0.
    for (uint32_t m = 0; m <= WLAN_PHYMODE_MAX; m++)
        if (wlan_phymode_to_bw_mhz(m, 0) == mhz)
            return m;
    return 0;
}
void listener(uint32_t mask)
{
    // The count shows how often the merge called back, while the mask keeps the last call's value
    // only.
    g_listened++;
    g_listened_mask = mask;
}

// Fixture with room for three vdevs, of which SetUp() creates two: an access point as vdev 0 and a
// station as vdev 1. Vdev 2 stays uncreated except in the off-channel test, and other tests use it
// as the vdev that is not there.
class VdevMisc : public WlanDevTest<3> {
protected:
    wlan_vdev *ap_ = nullptr, *sta_ = nullptr;
    // A station peer of the access point, with address kSta. The station vdev starts without a BSS
    // peer, so tests that need one create it with kRand.
    wlan_peer *peer_ = nullptr;
    // Log position at the end of SetUp(). logged() counts from here to now, so its counts add up
    // over a whole test and are not per command.
    uint32_t seq_ = 0;

    void prepare() override
    {
        peer_stand_in::install();
        // These two records and the listener counters live outside the fixture, so values from an
        // earlier test would otherwise show up in this one's checks.
        wal_vdev_ctrl_reset();
        wlan_vdev_misc_reset();
        g_listened = g_listened_mask = 0;
    }
    void restore() override { peer_stand_in::remove(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal assertion in the base SetUp() returns from that function only. Without this test
        // the code below would go on with an environment that was not built.
        if (HasFatalFailure())
            return;
        bind_wal_vdevs();
        ap_ = created(0, WLAN_IC_OPMODE_AP);
        sta_ = created(1, WLAN_IC_OPMODE_STA);
        peer_ = peer_stand_in::create(ap_, kSta);
        ASSERT_NE(peer_, nullptr);
        // Taken last, so that what the creation of the vdevs and the peer logs is left out of
        // every count.
        seq_ = wlan_log_mem_written();
    }
    size_t logged(const char *prefix) const { return logs_since(seq_, prefix).size(); }
};

TEST_F(VdevMisc, ArpStatisticsAnswerFortyBytesAndFiftySixWithConnectivity)
{
    // With no statistics set up, the answer is the fixed part alone. Its header word holds tag
    // 0x027A above length 0x24, so 36 bytes follow the 4 of the header, which makes 40.
    ASSERT_TRUE(send(0x501D, host::wmi_vdev_get_arp_stat_tlvs(0)));
    auto ev = events(0x5009);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({0x027A0024, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // Completing the sent events empties what events() returns, so the next size check sees the
    // next answer only.
    complete_all();
    /* ARP and connectivity checks on: active, and the connectivity record. */
    bytes set = le_words({0x59u << 16 | 20u, 0, 1, WLAN_ARP_STATS_ARP | WLAN_ARP_STATS_CONN, 0x0A000001, 0x0A000002});
    // The header gives 20 bytes, which are the five words after it: vdev 0, enable 1, the two
    // flags and two IPv4 addresses.
    ASSERT_TRUE(send(0x501C, set));
    ASSERT_TRUE(send(0x501D, host::wmi_vdev_get_arp_stat_tlvs(0)));
    ev = events(0x5009);
    ASSERT_EQ(ev.size(), 1u);
    // Against the first answer the ninth word turns to 1 and the tenth to 0, and an array follows:
    // 4 bytes of array header and a 12-byte record. That makes 40 + 16 = 56 bytes.
    EXPECT_EQ(ev[0].payload(), le_words({0x027A0024, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x0012000C, 0x02CB0008, 0, 0}));
    host::wmi_arp_stats a;
    const bytes p = ev[0].payload();
    ASSERT_TRUE(host::wmi_arp_stats_decode(p.data(), p.size(), a));
    EXPECT_TRUE(a.conn);
    EXPECT_EQ(a.active, 1u);
    /* A vdev that is not there: nothing. */
    complete_all();
    // Vdev 2 was never created. The command is still accepted by the sender, and only the missing
    // event shows that nothing was answered.
    ASSERT_TRUE(send(0x501D, host::wmi_vdev_get_arp_stat_tlvs(2)));
    EXPECT_TRUE(events(0x5009).empty());
}

TEST_F(VdevMisc, MacAddressSetIsAnsweredRestoreIsNot)
{
    // The third argument tells a set (1) from a restore (0). The answer carries the vdev and a
    // status in which 1 is success.
    ASSERT_TRUE(send(0x501B, host::wmi_vdev_set_mac_addr_tlvs(0, kRand, 1, 5180)));
    auto ev = events(0x5008);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({0x026A0008, 0, 1}));
    complete_all();
    ASSERT_TRUE(send(0x501B, host::wmi_vdev_set_mac_addr_tlvs(0, kRand, 0, 5180)));
    EXPECT_TRUE(events(0x5008).empty());
    /* Without WAL vdev the set fails: status 0. */
    sta_->wal_vdev_ptr = nullptr;
    // The failed set is still answered, now for vdev 1 with status 0, so the host can tell a
    // failure from a restore, which gets no event.
    ASSERT_TRUE(send(0x501B, host::wmi_vdev_set_mac_addr_tlvs(1, kRand, 1, 2412)));
    ev = events(0x5008);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({0x026A0008, 1, 0}));
    EXPECT_EQ(logged("set_restore_mac_addr status = %d"), 2u);
}

TEST_F(VdevMisc, TsfActionThreeReportsAnUpVdevAndOnlyLogsOtherwise)
{
    // The access point is created but not up, so action 3 leaves just a log with the vdev number 0
    // and the up state 0.
    ASSERT_TRUE(send(0x5012, host::wmi_vdev_tsf_action_tlvs(0, 3)));
    EXPECT_TRUE(events(0x5005).empty());
    const auto l = logs_since(seq_, "wlan_vdev_tsf_tstamp_action: vdev_id = %d, vdev_ifUp = %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 0}));
    // The state bit is set by hand, which spares the test the whole up sequence. The TSF number
    // goes into the WAL vdev, from where the report below takes it.
    ap_->vdev_state |= WLAN_VDEV_STATE_UP;
    wal_vdevs_[0].tsf_id = 1;
    ASSERT_TRUE(send(0x5012, host::wmi_vdev_tsf_action_tlvs(0, 3)));
    const auto ev = events(0x5005);
    ASSERT_EQ(ev.size(), 1u);
    const bytes p = ev[0].payload();
    // The length field 0x38 is 56 bytes, and the 4 bytes of the header make it 60.
    ASSERT_EQ(p.size(), 60u);
    EXPECT_EQ(wmi_capture::rd32(p.data()), 0x018B0038u);
    host::wmi_tsf_report r;
    ASSERT_TRUE(host::wmi_tsf_report_decode(p.data(), p.size(), r));
    EXPECT_EQ(r.vdev_id, 0u);
    EXPECT_EQ(r.tsf_id, 1u);
    EXPECT_EQ(r.tsf_id_valid, 1u);
    // The timer value differs from run to run, so the test can only ask that it is not zero.
    EXPECT_NE(r.timer, 0u);
    EXPECT_EQ(r.wake, 1u);
    EXPECT_EQ(logged("wlan_vdev_tsf_report: vdev_id = "), 1u);
}

TEST_F(VdevMisc, OffChannelLimitMergesTheEnabledClientsAndCallsTheListeners)
{
    // The second registration of the same listener returns 11 and must not add it again, or the
    // call counts below would double.
    ASSERT_EQ(wlan_vdev_offchan_limit_listener_register(listener), 0u);
    EXPECT_EQ(wlan_vdev_offchan_limit_listener_register(listener), 11u);
    /* Disable of a vdev that never enabled one: the mask stays, the merge
     * and the listeners still run. */
    ASSERT_TRUE(send(0x501F, host::wmi_vdev_offchan_limit_tlvs(1, 0, 0, 0)));
    EXPECT_EQ(g_listened, 1u);
    EXPECT_EQ(g_listened_mask, 0u);
    // The two prefixes don't overlap: the first needs "_RESULT" after "ARBITER", the second a
    // blank and "client". The merge logs one result line, and a client line for each of the two
    // vdevs that exist so far.
    EXPECT_EQ(logged("LIMIT_OFFCHAN_ARBITER_RESULT flag=0x%x"), 1u);
    EXPECT_EQ(logged("LIMIT_OFFCHAN_ARBITER client=%d"), 2u);
    // Vdev 0 asks for flags 0x3, 40 off the channel and 100 of rest, and vdev 2 below for 0x5, 20
    // and 60.
    ASSERT_TRUE(send(0x501F, host::wmi_vdev_offchan_limit_tlvs(0, 0x3, 40, 100)));
    (void)created(2, WLAN_IC_OPMODE_STA);
    ASSERT_TRUE(send(0x501F, host::wmi_vdev_offchan_limit_tlvs(2, 0x5, 20, 60)));
    // The mask has one bit for each vdev with a limit enabled, here bits 0 and 2.
    EXPECT_EQ(g_listened_mask, 0x5u);
    const wlan_vdev_offchan_limit &r = wlan_vdev_misc_rec_get()->offchan_result;
    // The merge takes the strictest of both clients: the flags are joined (0x3 | 0x5 = 0x7), the
    // off-channel time is the smaller (20 of 40 and 20) and the rest time the larger (100 of 100
    // and 60).
    EXPECT_EQ(r.flags, 0x7u);
    EXPECT_EQ(r.max_offchan_time, 20u);
    EXPECT_EQ(r.rest_time, 100u);
    const auto res = logs_since(seq_, "LIMIT_OFFCHAN_ARBITER_RESULT");
    EXPECT_EQ(res.back().args, (std::vector<uint32_t>{7, 20, 100}));
    /* A vdev that does not exist. */
    ASSERT_TRUE(send(0x501F, host::wmi_vdev_offchan_limit_tlvs(9, 1, 1, 1)));
    EXPECT_EQ(logged("LIMIT_OFFCHAN_ERROR vdev_id=%d"), 1u);
    // Three commands named an existing vdev and each called the listener once. The one for vdev 9
    // stops at its error log before the merge.
    EXPECT_EQ(g_listened, 3u);
    wlan_vdev_offchan_limit_listeners_clear();
}

TEST_F(VdevMisc, AggregationSizesAndRetryThresholds)
{
    // The pointer is to the vdev's live record, so each check below sees what the latest command
    // left there.
    const wlan_vdev_aggr *a = wlan_vdev_aggr_get(ap_);
    /* Transmit size 0 for all ACs is stored as 1. */
    ASSERT_TRUE(send(0x5019, host::wmi_vdev_aggr_size_tlvs(0, 0, 0, 0)));
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(a->tx_ac[i], 1u);
    EXPECT_EQ(a->tx_size, 1u);
    /* Per-AC (bit 5) for AC 2, capped at the device's limit. */
    ASSERT_TRUE(send(0x5019, host::wmi_vdev_aggr_size_tlvs(0, 5000, 0, (1u << 5) | 2u)));
    // The low bits of the type name the AC, so just AC 2 changes. AC 1 keeps the 1 from the
    // command before, which shows that bit 5 limits the write to one AC.
    EXPECT_EQ(a->tx_ac[2], WLAN_VDEV_AGGR_TX_MAX);
    EXPECT_EQ(a->tx_ac[1], 1u);
    /* Receive (bit 2), capped at 7; bit 3 marks an error and changes nothing. */
    ASSERT_TRUE(send(0x5019, host::wmi_vdev_aggr_size_tlvs(0, 0, 40, 1u << 2)));
    // The asked size of 40 comes out as 7. The next command asks for 3 with the error bit set, so
    // a value of 3 there would mean that the bit was ignored.
    EXPECT_EQ(a->rx_ac[0], 7u);
    ASSERT_TRUE(send(0x5019, host::wmi_vdev_aggr_size_tlvs(0, 9, 3, (1u << 3) | (1u << 2))));
    EXPECT_EQ(a->rx_ac[0], 7u);
    EXPECT_EQ(logged("Error: vdev id %d, aggregation type"), 1u);

    /* Retry: the smaller of the host's threshold and the device's. */
    const wal_vdev_ctrl_rec *r = wal_vdev_ctrl_rec_get();
    // The arguments are vdev, AC, retry type and threshold, while the record is indexed by vdev,
    // type and AC. The host's 100 is above the device's own threshold and is lowered to it.
    ASSERT_TRUE(send(0x5020, host::wmi_vdev_sw_retry_tlvs(0, 1, 1, 100)));
    EXPECT_EQ(r->retry_th[0][1][1], WAL_PDEV_AGG_RETRY_TH);
    ASSERT_TRUE(send(0x5020, host::wmi_vdev_sw_retry_tlvs(0, 2, 0, 5)));
    EXPECT_EQ(r->retry_th[0][0][2], 5u);
    // AC 4 and retry type 2 are out of range. Both commands are logged but store nothing, so the
    // entry of type 0 and AC 0 is still 0, and the log count covers all four commands.
    ASSERT_TRUE(send(0x5020, host::wmi_vdev_sw_retry_tlvs(0, 4, 0, 5)));
    ASSERT_TRUE(send(0x5020, host::wmi_vdev_sw_retry_tlvs(0, 0, 2, 5)));
    EXPECT_EQ(r->retry_th[0][0][0], 0u);
    EXPECT_EQ(logged("vdev id %d, ac %d, software retry type"), 4u);
}

TEST_F(VdevMisc, TpcLevelsAreCheckedAndTakenInWholeDecibels)
{
    // With no BSS information there is no channel behind the vdev, so this test looks at the
    // vdev's own TPC record alone. The next test follows the levels further.
    ap_->bss_info = nullptr;
    // The powers are in quarters of a decibel. Seventeen PSD levels are more than the command may
    // bring, while the two channel levels are valid by themselves.
    std::vector<host::wmi_tpc_level> chan = {{5955, 70}, {5975, -7}}, psd(17, {5955, 4}), none;
    ASSERT_TRUE(send(0x502B, host::wmi_vdev_tpc_tlvs(0, chan, psd, none)));
    EXPECT_EQ(logged("iwconfig_logs:: AFC_CTL - SET_TPC psd_num_pwr_levels"), 1u);
    // One bad list refuses the whole command: the two valid channel levels are not stored either.
    EXPECT_EQ(wlan_vdev_tpc_get(ap_)->n_chan, 0u);
    std::vector<host::wmi_tpc_level> many(17, {5180, 40});
    ASSERT_TRUE(send(0x502B, host::wmi_vdev_tpc_tlvs(0, many, none, none)));
    EXPECT_EQ(logged("iwconfig_logs:: SET_TPC: num_pwr_levels %d are invalid"), 1u);
    // Down to two PSD levels, so that the same channel list now passes.
    psd.resize(2);
    psd[1] = {5975, -9};
    ASSERT_TRUE(send(0x502B, host::wmi_vdev_tpc_tlvs(0, chan, psd, none)));
    const wlan_vdev_tpc *t = wlan_vdev_tpc_get(ap_);
    ASSERT_EQ(t->n_chan, 2u);
    // 70 / 4 = 17.5 is stored as 17.
    EXPECT_EQ(t->chan[0].tx_power, 17);
    // -7 / 4 = -1.75 becomes -1, and the PSD level -9 / 4 = -2.25 becomes -2. An arithmetic right
    // shift would round down to -2 and -3 instead, so the conversion has to stay a signed
    // division.
    EXPECT_EQ(t->chan[1].tx_power, -1); /* toward zero */
    EXPECT_EQ(t->psd[1].tx_power, -2);
    EXPECT_EQ(logged("iwconfig_logs:: SET_TPC ch_power_info.chan_cfreq"), 2u);
    EXPECT_EQ(logged("AWGN_INT_DBG power_mode_change"), 1u);
    /* A count above the entries sent is not honoured. */
    bytes shortl = le_words({0x61u << 16 | 16u, 0, 3, 0, 0, 0x12u << 16 | 12u, 0x026F0008, 5180, 40});
    // The fixed part claims three levels, but the array of 12 bytes holds a single one. The count
    // has to be checked against the array's length, or the reader would run past it.
    ASSERT_TRUE(send(0x502B, shortl));
    EXPECT_EQ(logged("iwconfig_logs:: SET_TPC: num_pwr_levels %d are invalid"), 2u);
}

TEST_F(VdevMisc, SixGhzTpcLevelsReachThePowerCompliance)
{
    // Static storage, because the vdev keeps a pointer to it: a failing ASSERT leaves the test
    // before the pointer is cleared at the end.
    static wlan_bss_info bss{};
    ap_->bss_info = &bss;
    /* The levels go through the WAL pdev of the vdev (MAC 0, no MAC
     * registers here). */
    wal_pdev wp{};
    // The vdev's own pdev pointer is kept here to be put back at the end, since wp lives on this
    // function's stack.
    wal_pdev *const had = ap_->wal_vdev_ptr->pdev;
    ap_->wal_vdev_ptr->pdev = &wp;
    std::vector<host::wmi_tpc_level> chan = {{5180, 60}}, psd = {{6105, 20}, {6125, 12}}, eirp = {{6105, 72}};
    bss.chan_mhz = 5180;
    // Counted first, so that both checks below measure what their own command adds.
    const uint32_t before = logged("AFC:: TPC_WMI: iwconfig_logs:: Eirp");
    ASSERT_TRUE(send(0x502B, host::wmi_vdev_tpc_tlvs(0, chan, psd, eirp)));
    EXPECT_EQ(logged("AFC:: TPC_WMI: iwconfig_logs:: Eirp"), before) << "not a 6 GHz channel";
    // The same command again with only the channel changed, so the channel alone decides whether
    // the levels are handed on.
    bss.chan_mhz = 6105;
    ASSERT_TRUE(send(0x502B, host::wmi_vdev_tpc_tlvs(0, chan, psd, eirp)));
    EXPECT_EQ(logged("AFC:: TPC_WMI: iwconfig_logs:: Eirp"), before + 1);
    const wlanTpcPowerCmd *c = phyrf_afc_tpc_copy();
    // The levels handed on are the PSD list: it has two entries, the second at 6125, while the
    // channel and EIRP lists have one each.
    EXPECT_EQ(c->num_pwr_levels, 2u);
    EXPECT_EQ(c->levels[1].cfreq, 6125u);
    EXPECT_EQ(logged("AFC:: TPC_WMI: iwconfig_logs:: tx_pwr[%d]= %d cfreq[%d]= %d"), 2u);
    ap_->wal_vdev_ptr->pdev = had;
    ap_->bss_info = nullptr;
}

TEST_F(VdevMisc, WfaConfigurationTakesTheTlvsPresentOnAnUpVdev)
{
    // Four arrays follow the fixed part: one with the value 2, one that is empty, one with the
    // value 1, and one with the pair 0x10 and 36. The empty one keeps its header, because the
    // parser finds the arrays by their order.
    bytes cmd = le_words({0x71u << 16 | 4u,
                          0,
                          0x12u << 16 | 8u,
                          0x00710004,
                          2,
                          0x12u << 16 | 0,
                          0x12u << 16 | 8u,
                          0x00710004,
                          1,
                          0x12u << 16 | 12u,
                          0x00710008,
                          0x10,
                          36});
    ASSERT_TRUE(send(0x1F007, cmd));
    EXPECT_EQ(wlan_vdev_wfa_byte(ap_), 0u); /* not up */
    ap_->vdev_state |= WLAN_VDEV_STATE_UP;
    ASSERT_TRUE(send(0x1F007, cmd));
    // The byte joins what several of the arrays configure, 2 | 8 = 10, and the 36 of the last
    // array goes to the WAL record of vdev 0.
    EXPECT_EQ(wlan_vdev_wfa_byte(ap_), 2u | 8u);
    EXPECT_EQ(wal_vdev_ctrl_rec_get()->oci_chan[0], 36u);
    const auto l = logs_since(seq_, "wlan_vdev_handle_wfa_config_cmd override_rsnxe");
    // One line for two commands: the first was dropped before it got this far, because the vdev
    // was not up. The empty array is logged as 0.
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{2, 0, 1, 0x10, 36}));
}

TEST_F(VdevMisc, UlOfdmaPeerListIsCappedByTheRecord)
{
    /* Twenty entries naming the one HE peer: the record holds eight. */
    peer_->peer_flags |= WLAN_PEER_F_HE;
    /* The command asks for the station's uplink TID of AC 2 (TID 27) and
     * hands it to the manual-trigger kind the scheduler serves. */
    static wal_tid tid;
    // The static object keeps its contents when the test is repeated in one process, so it is set
    // up afresh each time. The TID number sits above the low five bits of tid_info.
    tid = wal_tid{};
    tid.tid_info = (uint16_t)(27u << 5);
    tid.type_word = 2u << 22 | 2u << 1;
    g_tid = &tid;
    // The hook hands out a TID for number 27 only. If the command asked for another number it
    // would get null and end in the allocation failure checked further down.
    wlan_vdev_ul_trig_tid_get_set([](wal_peer *, uint32_t n) { return n == 27 ? g_tid : nullptr; });
    /* On an 80 MHz channel: 106-tone RUs from the first, one per peer. */
    static wlan_bss_info bss{};
    // An 80 MHz HE channel has eight 106-tone RUs. Starting from RU 0 with one RU per peer, the
    // eight peers kept in the record just fit.
    bss.phymode = phymode_of_mhz(80);
    ap_->bss_info = &bss;
    bytes cmd = le_words({0x74u << 16 | 24u, 0, 2, 1, 80, 0, 106});
    bytes list;
    for (uint32_t i = 0; i < 20; i++) {
        // Each entry is a 6-byte address padded to 8 bytes, so twenty of them make an array of 160
        // bytes.
        const bytes e = le_words({0x10F50A02, 0x4020});
        list.insert(list.end(), e.begin(), e.end());
    }
    const bytes hdr = le_words({0x13u << 16 | (uint32_t)list.size()});
    cmd.insert(cmd.end(), hdr.begin(), hdr.end());
    cmd.insert(cmd.end(), list.begin(), list.end());
    ASSERT_TRUE(send(0x4D002, cmd));
    // A reference to the record of vdev 0, so the later checks on it see the changes made by the
    // later commands.
    const wal_ul_trig_rec &r = wal_vdev_ctrl_rec_get()->ul_trig[0];
    EXPECT_EQ(r.num_peers, WAL_UL_TRIG_MAX_PEERS);
    EXPECT_EQ(r.ac, 2u);
    /* The host's bandwidth and RU fields are kept in the record. */
    EXPECT_EQ(r.bw, 80u);
    EXPECT_EQ(r.ru_start, 0u);
    EXPECT_EQ(r.ru_size, 106u);
    // Taking a peer over does two things to its TID: it sets the trigger flag and changes the kind
    // to the manual one. The AC must survive that change.
    EXPECT_NE(tid.flags & WLAN_TID_F_UL_TRIG, 0u);
    EXPECT_EQ(WAL_TID_KIND(&tid), WAL_TID_KIND_MANUAL_UL);
    EXPECT_EQ(WAL_TID_AC(&tid), 2u);
    /* A peer without HE: the multi-user record is cleared. */
    peer_->peer_flags &= ~WLAN_PEER_F_HE;
    ASSERT_TRUE(send(0x4D002, cmd));
    EXPECT_EQ(logged("WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Peer does not support UL OFDMA"), 1u);
    EXPECT_EQ(r.num_peers, 0u);
    // The hook now returns null for TID 27 too. HE has to be given back first, because without it
    // the command would end at the HE check and never ask for a TID.
    g_tid = nullptr;
    peer_->peer_flags |= WLAN_PEER_F_HE;
    ASSERT_TRUE(send(0x4D002, cmd));
    EXPECT_EQ(logged("WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Failed to allocate TID"), 1u);
    wlan_vdev_ul_trig_tid_get_set(nullptr);
    // Vdev 7 is outside this environment, and the command is refused by its number before its
    // missing peer list could matter.
    bytes su = le_words({0x73u << 16 | 24u, 7, 0, 0, 0, 0, 0});
    ASSERT_TRUE(send(0x4D001, su));
    EXPECT_EQ(logged("WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID  Invalid vdev_id:%d"), 1u);
    ap_->bss_info = nullptr;
}

/* The host's uplink bandwidth (MHz) and RUs (first index, size in tones)
 * of a multi-user trigger of two peers on an 80 MHz channel: taken into
 * the record as its Basic Triggers' UL BW and RU size, or the command
 * refused with its log, the record and the TIDs as they were. */
TEST_F(VdevMisc, TheHostsUplinkBandwidthAndRusAreTakenOrTheTriggerIsRefused)
{
    static const uint8_t kSta2[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};
    wlan_peer *second = peer_stand_in::create(ap_, kSta2);
    ASSERT_NE(second, nullptr);
    peer_->peer_flags |= WLAN_PEER_F_HE;
    second->peer_flags |= WLAN_PEER_F_HE;
    static wal_tid tids[2];
    // Static, so that the hook below can use it without a capture. It is assigned in a statement
    // of its own because an initializer would run once only and keep an old peer if the test is
    // repeated.
    static wal_peer *first_wal;
    first_wal = peer_->wal_peer_ptr;
    // The first peer gets the first TID and the other peer the second, both under number 26, which
    // is what AC 0 asks for.
    wlan_vdev_ul_trig_tid_get_set(
        [](wal_peer *p, uint32_t n) { return n == 26 ? &tids[p == first_wal ? 0 : 1] : nullptr; });
    static wlan_bss_info bss{};
    bss.phymode = phymode_of_mhz(80);
    ap_->bss_info = &bss;
    const wal_ul_trig_rec &r = wal_vdev_ctrl_rec_get()->ul_trig[0];
    struct row {
        const char *what;
        uint32_t bw, ru_start, ru_size;
        bool taken;
        // The codes expected in the record: 20, 40 and 80 MHz become 1, 2 and 3, and RUs of 26,
        // 52, 106 and 484 tones become 0, 1, 3 and 6. Size code 0 also stands in the row without
        // host values, so host_bw 0 is what tells that row apart.
        uint8_t host_bw, host_ru_size; /* when taken */
    };
    // A request fits if ru_start plus the number of peers is at most the number of RUs of that
    // size. At 40 MHz there are 18 RUs of 26 tones, so 16 + 2 passes; at 80 MHz there are 8 of 106
    // tones, so 7 + 2 does not. The start 0xFFFFFFFF is there because adding 2 wraps to 1 in 32
    // bits, which a check on the plain sum would let through.
    const row rows[] = {
        {"none: the scheduler's", 0, 0, 0, true, 0, 0},
        {"80 MHz, 106-tone RUs 0 and 1", 80, 0, 106, true, 3, 3},
        {"40 MHz, 26-tone RUs 16 and 17, the last two", 40, 16, 26, true, 2, 0},
        {"20 MHz, 52-tone RUs 2 and 3", 20, 2, 52, true, 1, 1},
        {"80 MHz, one 484-tone RU each", 80, 0, 484, true, 3, 6},
        {"20 MHz has one 242-tone RU for two peers", 20, 0, 242, false, 0, 0},
        {"the second peer's RU past the band", 80, 7, 106, false, 0, 0},
        {"a first RU past the band", 80, 0xFFFFFFFFu, 26, false, 0, 0},
        {"wider than the channel", 160, 0, 996, false, 0, 0},
        {"not a bandwidth", 60, 0, 106, false, 0, 0},
        {"not an HE RU size", 80, 0, 100, false, 0, 0},
        {"a multiple RU of 52+26 tones", 80, 0, 78, false, 0, 0},
        {"a size code in place of tones", 80, 0, 3, false, 0, 0},
        {"a bandwidth without RUs", 80, 0, 0, false, 0, 0},
        {"RUs without a bandwidth", 0, 1, 26, false, 0, 0},
    };
    // The two entries differ in the last address byte only, 0x40 and 0x41, and name the first and
    // the second peer in that order.
    const bytes list = le_words({0x10F50A02, 0x4020, 0x10F50A02, 0x4120});
    const bytes hdr = le_words({0x13u << 16 | (uint32_t)list.size()});
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        // Record and TIDs start blank for every row. Otherwise a refused row would see the peers
        // and the manual kind that a taken row before it left behind.
        wal_vdev_ul_trig_clear(ap_->wal_vdev_ptr);
        for (wal_tid &t : tids) {
            t = wal_tid{};
            t.tid_info = (uint16_t)(26u << 5);
            t.type_word = 1u << 1;
        }
        bytes cmd = le_words({0x74u << 16 | 24u, 0, 0, 1, w.bw, w.ru_start, w.ru_size});
        cmd.insert(cmd.end(), hdr.begin(), hdr.end());
        cmd.insert(cmd.end(), list.begin(), list.end());
        // The refusals of earlier rows are still in the log, so each row compares with the count
        // just before its own command.
        const size_t before =
            logged("WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Invalid bw:%d ru_start:%d ru_size:%d num_peers:%d");
        ASSERT_TRUE(send(0x4D002, cmd));
        const auto refused = logs_since(
            seq_, "WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Invalid bw:%d ru_start:%d ru_size:%d num_peers:%d");
        if (!w.taken) {
            ASSERT_EQ(refused.size(), before + 1);
            // The log shows the host's values as they came in, with the number of listed peers
            // last.
            EXPECT_EQ(refused.back().args, (std::vector<uint32_t>{w.bw, w.ru_start, w.ru_size, 2}));
            EXPECT_EQ(r.num_peers, 0u) << "no record";
            for (const wal_tid &t : tids) {
                EXPECT_NE(WAL_TID_KIND(&t), WAL_TID_KIND_MANUAL_UL);
                EXPECT_EQ(t.flags & WLAN_TID_F_UL_TRIG, 0u);
            }
            continue;
        }
        // A taken row must not add a refusal, which its own record check alone would not reveal.
        EXPECT_EQ(refused.size(), before);
        ASSERT_EQ(r.num_peers, 2u);
        EXPECT_EQ(r.host_bw, w.host_bw);
        EXPECT_EQ(r.host_ru_size, w.host_ru_size);
        EXPECT_EQ(r.ru_start, w.ru_start);
        for (const wal_tid &t : tids)
            EXPECT_EQ(WAL_TID_KIND(&t), WAL_TID_KIND_MANUAL_UL);
    }
    /* The single-user command checks its one peer's RU alike. */
    wal_vdev_ul_trig_clear(ap_->wal_vdev_ptr);
    // A 20 MHz channel has nine RUs of 26 tones, numbered 0 to 8, so RU 9 is the first one past
    // the end even for a single peer.
    bytes su = le_words({0x73u << 16 | 24u, 0, 0, 1, 20, 9, 26});
    const bytes one = le_words({0x13u << 16 | 8u, 0x10F50A02, 0x4020});
    su.insert(su.end(), one.begin(), one.end());
    ASSERT_TRUE(send(0x4D001, su));
    EXPECT_EQ(logged("WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID - Invalid bw:%d ru_start:%d ru_size:%d num_peers:%d"),
              1u);
    EXPECT_EQ(r.num_peers, 0u);
    wal_vdev_ul_trig_clear(ap_->wal_vdev_ptr);
    wlan_vdev_ul_trig_tid_get_set(nullptr);
    ap_->bss_info = nullptr;
}

/* The multi-user command checks every listed peer before it hands any
 * over: a peer without HE after an HE one clears the record and leaves
 * the first peer's TID as it was; with both HE the record names both and
 * both TIDs are of the manual kind with their trigger flag. */
TEST_F(VdevMisc, AMultiUserTriggerHandsOverNoPeerUntilEveryListedPeerIsChecked)
{
    static const uint8_t kSta2[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};
    wlan_peer *second = peer_stand_in::create(ap_, kSta2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->wal_peer_ptr, nullptr);
    static wal_tid tids[2];
    static wal_peer *first_wal;
    // Set before the hook is installed, because the hook compares against it to choose the TID.
    first_wal = peer_->wal_peer_ptr;
    for (wal_tid &t : tids) {
        t = wal_tid{};
        t.tid_info = (uint16_t)(26u << 5);
        t.type_word = 1u << 1; /* the uplink TID's own kind */
    }
    wlan_vdev_ul_trig_tid_get_set(
        [](wal_peer *p, uint32_t n) { return n == 26 ? &tids[p == first_wal ? 0 : 1] : nullptr; });
    // Bandwidth and RU fields are all 0, which leaves the choice to the scheduler. The RU checks
    // stay out of the way and the HE check alone decides.
    bytes cmd = le_words({0x74u << 16 | 24u, 0, 0, 1, 0, 0, 0});
    const bytes list = le_words({0x10F50A02, 0x4020, 0x10F50A02, 0x4120});
    const bytes hdr = le_words({0x13u << 16 | (uint32_t)list.size()});
    cmd.insert(cmd.end(), hdr.begin(), hdr.end());
    cmd.insert(cmd.end(), list.begin(), list.end());
    const wal_ul_trig_rec &r = wal_vdev_ctrl_rec_get()->ul_trig[0];
    // The order matters: the HE peer is listed first. A command that handed peers over while still
    // checking would already have changed tids[0] when it reached the second peer.
    peer_->peer_flags |= WLAN_PEER_F_HE;
    second->peer_flags &= ~WLAN_PEER_F_HE;
    ASSERT_TRUE(send(0x4D002, cmd));
    EXPECT_EQ(logged("WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Peer does not support UL OFDMA"), 1u);
    EXPECT_EQ(r.num_peers, 0u);
    EXPECT_NE(WAL_TID_KIND(&tids[0]), WAL_TID_KIND_MANUAL_UL) << "the first peer is not handed over";
    EXPECT_EQ(tids[0].flags & WLAN_TID_F_UL_TRIG, 0u);
    second->peer_flags |= WLAN_PEER_F_HE;
    // The same bytes again with only the second peer's HE flag changed, so the refusal above was
    // due to that peer.
    ASSERT_TRUE(send(0x4D002, cmd));
    ASSERT_EQ(r.num_peers, 2u);
    // The record keeps the peers in the order of the command's list.
    EXPECT_EQ(r.sw_peer_id[0], peer_->wal_peer_ptr->sw_peer_id);
    EXPECT_EQ(r.sw_peer_id[1], second->wal_peer_ptr->sw_peer_id);
    for (const wal_tid &t : tids) {
        EXPECT_EQ(WAL_TID_KIND(&t), WAL_TID_KIND_MANUAL_UL);
        EXPECT_NE(t.flags & WLAN_TID_F_UL_TRIG, 0u);
    }
    wlan_vdev_ul_trig_tid_get_set(nullptr);
}

TEST_F(VdevMisc, FlagEventAndTheMultipleBssidIndicator)
{
    wlan_vdev_send_flag_event(sta_);
    const auto ev = events(0x5018);
    ASSERT_EQ(ev.size(), 1u);
    // The whole event is 12 bytes (0xC), and the length field leaves out the 4 bytes of the
    // header, so it holds 8.
    EXPECT_EQ(ev[0].payload(), le_words({0x0395000C - 4, 1, 1}));
    const uint8_t ta[6] = {0x02, 0, 0, 0, 0, 0x10};
    // The indicator is the exponent n of a set of 2^n BSSIDs and is valid from 1 to 8. Values next
    // to the range and far outside it are refused and leave the vdev unchanged.
    for (uint32_t bad : {0u, 9u, 255u})
        EXPECT_EQ(wlan_vdev_mbssid_learn(sta_, bad, ta), WLAN_VDEV_INVALID) << bad;
    EXPECT_EQ(wal_vdevs_[1].profile_num, 0u);
    EXPECT_EQ(wlan_vdev_mbssid_learn(sta_, 3, ta), 0u);
    // Indicator 3 gives 2^3 = 8.
    EXPECT_EQ(wal_vdevs_[1].profile_num, 8u);
    EXPECT_EQ(wlan_vdev_mbssid_learn(sta_, 8, ta), 0u);
    // Indicator 8 would give 2^8 = 256, but the stored number stops at 255.
    EXPECT_EQ(wal_vdevs_[1].profile_num, 255u);
    EXPECT_EQ(wlan_vdev_misc_rec_get()->rx_filter_flags & WLAN_VDEV_RXF_MBSSID, WLAN_VDEV_RXF_MBSSID);
}

TEST_F(VdevMisc, StationDetectingItsSetLearnsItFromTheSetsBeacon)
{
    static wlan_bss_info bss{};
    // The station's BSSID is profile 2 of this set. With indicator 3 the low three bits of the
    // transmitter's last byte are 5, and (5 + 2) mod 8 = 7 gives the 0x07 set below.
    const test_mbssid::mac ta{{0x02, 0x11, 0x22, 0x33, 0x44, 0x05}};
    test_mbssid::mac own = ta;
    own.b[5] = 0x07;
    memcpy(bss.bssid, own.b, 6);
    sta_->bss_info = &bss;
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(sta_);
    ASSERT_NE(info, nullptr);
    using namespace test_mbssid;
    const bytes set_beacon = beacon(
        ta, "tx", {mbssid_element(3, {profile(profile_elements(1, "one")), profile(profile_elements(2, "two"))})});
    // This set carries profile 1 only, which stands for an address ending in 0x06, so the station
    // must not take it for its own.
    const bytes other_set = beacon(ta, "tx", {mbssid_element(3, {profile(profile_elements(1, "one"))})});
    const bytes own_beacon = beacon(own, "two", {});
    struct detect_case {
        const char *name;
        bool detect;
        const bytes *frame;
        uint32_t learnt;
    };
    // The case that learns comes last on purpose: the check after the loop needs the state it
    // leaves, with the detect bit cleared.
    const detect_case cases[] = {
        {"without the detect bit", false, &set_beacon, 0},
        {"a set without the station's profile", true, &other_set, 0},
        {"the BSSID's own beacon", true, &own_beacon, 0},
        {"the set's beacon", true, &set_beacon, 1},
    };
    for (const detect_case &c : cases) {
        // Cleared for each case, so that a number other than 0 can only come from this case's
        // frame.
        wal_vdevs_[1].profile_num = 0;
        info->mbssid_detect = c.detect ? WLAN_VDEV_MBSSID_DETECT_NON_TX : 0u;
        EXPECT_EQ(wlan_vdev_mbssid_detect(sta_, c.frame->data(), (uint32_t)c.frame->size()), c.learnt) << c.name;
        if (!c.learnt) {
            EXPECT_EQ(wal_vdevs_[1].profile_num, 0u) << c.name;
            continue;
        }
        EXPECT_EQ(wal_vdevs_[1].profile_num, 8u);
        // The index comes from the profile that matches the station's BSSID, and the transmitter's
        // address is stored as the transmitting BSSID.
        EXPECT_EQ(wal_vdevs_[1].profile_idx, 2u);
        EXPECT_EQ(0, memcmp(wal_vdevs_[1].trans_bssid, ta.b, 6));
        // Learning clears the detect bit itself, and that is what makes later beacons pass without
        // effect.
        EXPECT_EQ(info->mbssid_detect & WLAN_VDEV_MBSSID_DETECT_NON_TX, 0u);
        EXPECT_EQ(wlan_vdev_misc_rec_get()->rx_filter_flags & WLAN_VDEV_RXF_MBSSID, WLAN_VDEV_RXF_MBSSID);
    }
    /* Learnt once: the next beacon changes nothing. */
    wal_vdevs_[1].profile_num = 0;
    EXPECT_EQ(wlan_vdev_mbssid_detect(sta_, set_beacon.data(), (uint32_t)set_beacon.size()), 0u);
    EXPECT_EQ(wal_vdevs_[1].profile_num, 0u);
    sta_->bss_info = nullptr;
}

TEST_F(VdevMisc, IbssBeaconsUnderThirtySixBytesOfElementsAreNotParsed)
{
    // The SSID element takes 2 + 4 = 6 bytes and element 1 below takes 2 + 28 = 30, so the buffer
    // is exactly 36 bytes of well-formed elements.
    bytes ies = {0, 4, 'i', 'b', 's', 's'};
    ies.resize(36, 0);
    ies[6] = 1;
    ies[7] = 28;
    // The hook returns 2 when the elements were parsed and 1 otherwise. One byte less, or 0x1 in
    // place of 0x2 as the last argument, turns the same buffer from 2 to 1.
    EXPECT_EQ(wlan_vdev_ibss_beacon_hook(ap_, nullptr, ies.data(), 35, 0x2), 1u);
    EXPECT_EQ(wlan_vdev_ibss_beacon_hook(ap_, nullptr, ies.data(), 36, 0x2), 2u);
    EXPECT_EQ(wlan_vdev_ibss_beacon_hook(ap_, nullptr, ies.data(), 36, 0x1), 1u);
    /* An element running past the frame ends the walk. */
    bytes bad(40, 0);
    // Long enough for the 36-byte limit, but its first element claims 200 bytes of the 38 that are
    // left.
    bad[1] = 200;
    EXPECT_EQ(wlan_vdev_ibss_beacon_hook(ap_, nullptr, bad.data(), 40, 0x2), 1u);
    // With a known peer the elements are not parsed. The frame only renews the peer's time of last
    // reception.
    EXPECT_EQ(wlan_vdev_ibss_beacon_hook(ap_, peer_, ies.data(), 36, 0x2), 1u);
    EXPECT_NE(peer_->last_rx_us, 0u);
}

TEST_F(VdevMisc, OperatingModeIndicationBeyondThePeerIsRefusedAValidOneReported)
{
    peer_->nss = 2;
    // The flags are assigned, not added, so the peer has this width and nothing else from its
    // creation.
    peer_->peer_flags = (1u << 13) | (1u << 26); /* 80 MHz */
    // Each of the two calls has one argument beyond the peer, first the third argument and then
    // the fourth. Both are refused with a log, and no event is sent.
    EXPECT_EQ(wlan_vdev_omi_rx_hook(ap_, peer_->wal_peer_ptr, 3, 1, 0, 0), WLAN_VDEV_INVALID);
    EXPECT_EQ(wlan_vdev_omi_rx_hook(ap_, peer_->wal_peer_ptr, 0, 3, 0, 0), WLAN_VDEV_INVALID);
    EXPECT_EQ(logged("OMI: Error peernss = "), 2u);
    EXPECT_TRUE(events(0x6017).empty());
    /* Another vdev's frame, an unknown peer. */
    EXPECT_EQ(wlan_vdev_omi_rx_hook(sta_, peer_->wal_peer_ptr, 0, 0, 0, 0), WLAN_VDEV_INVALID);
    EXPECT_EQ(logged("vdev %d ignore the packet!"), 1u);
    // A WAL peer that belongs to no vdev gives a different result from a known peer that came in
    // on the wrong vdev.
    wal_peer stranger{};
    EXPECT_EQ(wlan_vdev_omi_rx_hook(ap_, &stranger, 0, 0, 0, 0), WLAN_VDEV_NOT_FOUND);
    // Dropped so that the comparison at the end sees just the parameters set by this indication.
    peer_stand_in::g_params.clear();
    EXPECT_EQ(wlan_vdev_omi_rx_hook(ap_, peer_->wal_peer_ptr, 0, 1, 0x55, 0), 0u);
    const auto ev = events(0x6017);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({0x026E001C, peer_->sw_peer_id, 0x10F50A02, 0x4020, 2, 1, 1, 0x55}));
    // The third argument, 0, is set as parameter 0x45 before the fourth, 1, as parameter 0x44. The
    // comparison covers the order as well.
    EXPECT_EQ(peer_stand_in::g_params, (std::vector<std::pair<uint32_t, uint32_t>>{{0x45, 0}, {0x44, 1}}));
}

TEST_F(VdevMisc, ChannelChangeMasksCckOfHighBandPeers)
{
    static wlan_bss_info bss{};
    bss.chan_mhz = 5180;
    ap_->bss_info = &bss;
    wlan_vdev_chan_change_cck_check(ap_);
    EXPECT_NE(peer_->state & WLAN_PEER_ST_HIGH_BAND, 0u);
    // CCK rates exist in the 2.4 GHz band only, so a peer on 5180 MHz must not be sent any.
    EXPECT_NE(peer_->state & WLAN_PEER_ST_CCK_MASKED, 0u);
    EXPECT_EQ(peer_->rc_chan_mhz, 5180u);
    bss.chan_mhz = 2437;
    wlan_vdev_chan_change_cck_check(ap_);
    // Back on 2437 MHz both bits have to go. If the mask stayed, the peer would be kept from its
    // CCK rates for good.
    EXPECT_EQ(peer_->state & (WLAN_PEER_ST_HIGH_BAND | WLAN_PEER_ST_CCK_MASKED), 0u);
    ap_->bss_info = nullptr;
}

TEST_F(VdevMisc, UnitTestsOfAVdev)
{
    // The first word picks the test and the others are its arguments. Test 3 takes a value and an
    // optional TID mask, and without the mask it applies to all TIDs.
    const uint32_t sr[] = {3, 1};
    wlan_vdev_unit_test(0, 2, sr);
    EXPECT_EQ(wal_vdev_ctrl_rec_get()->sr_tid_mask[0], WLAN_VDEV_ALL_TIDS);
    EXPECT_EQ(wal_vdev_ctrl_rec_get()->sr_value[0], 1u);
    const uint32_t sr_mask[] = {3, 0, 0x0F};
    wlan_vdev_unit_test(0, 3, sr_mask);
    EXPECT_EQ(wal_vdev_ctrl_rec_get()->sr_tid_mask[0], 0x0Fu);
    const uint32_t bitmap[] = {1, 0x55};
    wlan_vdev_unit_test(0, 2, bitmap);
    EXPECT_EQ(wlan_vdev_misc_rec_get()->ctrl_path_sw_evt_bitmap[0], 0x55u);
    // Tests 0 and 2 end up as vdev parameters, so the log of the parameter call is what shows that
    // they arrived.
    const uint32_t chains[] = {0, 2}, th[] = {2, 9};
    wlan_vdev_unit_test(0, 2, chains);
    wlan_vdev_unit_test(0, 2, th);
    EXPECT_EQ(logged("vdev_id: %d vdev_set_param: id: 0x%x"), 2u);
    EXPECT_EQ(logged("wlan_vdev_unit_test: vdev_id = "), 5u);
    /* A vdev that is not there, a single argument. */
    wlan_vdev_unit_test(2, 2, bitmap);
    // A test number without an argument is dropped before the log, like the call for a vdev that
    // is not there, so the count stays at the five valid calls.
    wlan_vdev_unit_test(0, 1, bitmap);
    EXPECT_EQ(logged("wlan_vdev_unit_test: vdev_id = "), 5u);
}

uint32_t g_released;
wlan_vdev *g_released_vdev;

TEST_F(VdevMisc, BssPeerRemovalRunsTheStationDisconnectCleanUp)
{
    static wlan_vdev_stop_ops ops{};
    // The hook only counts and notes the vdev, so the test can see that the release ran once and
    // for which vdev.
    ops.resmgr_release = [](wlan_vdev *v) {
        g_released++;
        g_released_vdev = v;
    };
    g_released = 0;
    wlan_vdev_stop_ops_set(&ops);
    wlan_peer *bss = peer_stand_in::create(sta_, kRand);
    ASSERT_NE(bss, nullptr);
    sta_->bss_peer = bss;
    // State bits and pause bits as a connected station would have them, set by hand so that the
    // clean-up has something to clear.
    sta_->vdev_state |= (1u << 7) | (1u << 8) | (1u << 3) | WLAN_VDEV_STATE_PAUSED;
    sta_->pause_bitmap = 0x100;
    wal_pdev_event e{};
    e.event_id = WAL_PDEV_EVT_PEER_DELETE;
    // The event's payload starts with the peer's handle as a 32-bit word. This one belongs to no
    // peer.
    uint32_t other = 0x1234;
    memcpy(e.payload, &other, 4);
    wlan_vdev_dev_wal_event_handler(nullptr, &e, nullptr);
    /* Another peer's delete leaves the station as it was. */
    EXPECT_EQ(sta_->vdev_state & ((1u << 7) | (1u << 8) | (1u << 3) | WLAN_VDEV_STATE_PAUSED),
              (1u << 7) | (1u << 8) | (1u << 3) | WLAN_VDEV_STATE_PAUSED);
    EXPECT_EQ(sta_->pause_bitmap, 0x100u);
    EXPECT_EQ(g_released, 0u);
    // The handle is the low 32 bits of the WAL peer's address, cut off the same way as the
    // handler's comparison expects, since host pointers can be wider.
    const uint32_t handle = (uint32_t)(uintptr_t)bss->wal_peer_ptr;
    memcpy(e.payload, &handle, 4);
    wlan_vdev_dev_wal_event_handler(nullptr, &e, nullptr);
    EXPECT_EQ(sta_->vdev_state & ((1u << 7) | (1u << 8) | (1u << 3) | WLAN_VDEV_STATE_PAUSED), 0u);
    EXPECT_EQ(sta_->pause_bitmap, 0u);
    /* The station's channel requests and resource-manager link go. */
    EXPECT_EQ(g_released, 1u);
    EXPECT_EQ(g_released_vdev, sta_);
    /* An access point's peer is no BSS peer of a station. */
    const uint32_t ap_handle = (uint32_t)(uintptr_t)peer_->wal_peer_ptr;
    memcpy(e.payload, &ap_handle, 4);
    wlan_vdev_dev_wal_event_handler(nullptr, &e, nullptr);
    // The count is still 1 from the station's own BSS peer, so the access point's peer caused no
    // release.
    EXPECT_EQ(g_released, 1u);
    // The table is the test's own, so the hook is taken out again before other tests run a stop.
    wlan_vdev_stop_ops_set(nullptr);
}

/* The records the event registrations take, as the WAL's resource init
 * gives them, on a pdev of the test's own; put back when it goes. */
struct event_pools {
    wal_vdev *wv;
    wal_pdev_peer_state *ps = nullptr;
    // Starts as an index past the end, so that a constructor which leaves early never names a real
    // pool.
    uint32_t slot = WAL_PDEV_PEER_POOLS;
    void *saved = nullptr;
    bool ok = false;
    explicit event_pools(wal_vdev *v) : wv(v)
    {
        static wal_pdev pdev;
        // One static pdev is shared by all objects of this type, and each constructor wipes it, so
        // only one of them may be alive at a time.
        pdev = wal_pdev{};
        pdev.cmd_pool = pool_mgr_create(sizeof(wal_event_handler), 4, 0, 0, 0x100u);
        wv->pdev = &pdev;
        ps = wal_pdev_peer_state_get(pdev.mac_id);
        slot = wal_peer_evt_pool_index();
        // Leaving here keeps ok false. The tests assert on it before they register anything, and
        // the destructor then leaves the pools alone.
        if (ps == nullptr || slot >= WAL_PDEV_PEER_POOLS)
            return;
        saved = ps->pools[slot];
        // A pool set that is already there is used as it is. One is created only for an empty
        // slot, and the saved null then goes back into the slot.
        if (saved == nullptr)
            ps->pools[slot] = pool_mgr_pool_set_create(sizeof(wal_peer_event_reg), 4, 4, 4, 0);
        ok = true;
    }
    ~event_pools()
    {
        if (ok)
            ps->pools[slot] = saved;
        wv->pdev = nullptr;
    }
};

uint32_t g_votes, g_last_vote;

TEST_F(VdevMisc, StationUpRegistersItsWalEventsAndTheBssPeersOneShotHandler)
{
    wlan_peer *bss = peer_stand_in::create(sta_, kRand);
    ASSERT_NE(bss, nullptr);
    sta_->bss_peer = bss;
    wal_vdev *wv = sta_->wal_vdev_ptr;
    ASSERT_NE(wv, nullptr);
    // Has to come before the registrations, which take their records from these pools, and has to
    // outlive them.
    event_pools pools(wv);
    ASSERT_TRUE(pools.ok);
    // Up can run more than once for a station. The second call must not add a second registration,
    // which the unregister calls further down prove.
    wlan_vdev_sta_up_events_register(sta_);
    wlan_vdev_sta_up_events_register(sta_);
    const wal_peer_event_reg *r = wal_peer_event_find(bss->wal_peer_ptr, wv, wlan_vdev_bss_peer_first_evt_hdlr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->event_mask, WLAN_VDEV_BSS_PEER_FIRST_EVT);

    /* 0x80000: the power-management client votes awake while the word is
     * set, then withdraws. */
    static wlan_vdev_pause_ops ops{};
    // The hook records what the power-management client votes: 3 to stay awake and 0 to withdraw.
    ops.pm_vote = [](wlan_vdev *, uint32_t vote) {
        g_votes++;
        g_last_vote = vote;
    };
    g_votes = 0;
    wlan_vdev_pause_ops_set(&ops);
    wal_vdev_event e{};
    e.event = WAL_VDEV_EVT_TIMER;
    e.data[0] = 1;
    // The handler is called directly with the event, so no WAL code has to raise it.
    wlan_vdev_sta_wal_evt_hdlr(wv, &e, sta_);
    EXPECT_EQ(g_votes, 1u);
    EXPECT_EQ(g_last_vote, 3u);
    e.data[0] = 0;
    wlan_vdev_sta_wal_evt_hdlr(wv, &e, sta_);
    EXPECT_EQ(g_votes, 2u);
    EXPECT_EQ(g_last_vote, 0u);
    wlan_vdev_pause_ops_set(nullptr);

    /* 0x100000: a vdev not up only logs, then asks the beacon resync; an
     * up one is reprogrammed (here with a zero BSSID, which the WAL
     * refuses) and asks the resync too. */
    e = wal_vdev_event{};
    e.event = WAL_VDEV_EVT_TSF_REALLOC;
    // The complement is an int after promotion, and the cast brings it back to the 16 bits of the
    // state word.
    sta_->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    wlan_vdev_sta_wal_evt_hdlr(wv, &e, sta_);
    EXPECT_EQ(logged("wlan_vdev_reconfig: wlan_vdev vdev_id = %d is not up"), 1u);
    EXPECT_EQ(logged("BEACON_RESYNC_ARBITER_REQUEST: vdev_id=%d, client_id=%d"), 1u);
    sta_->vdev_state |= WLAN_VDEV_STATE_UP;
    memset(wv->bssid, 0, 6);
    wlan_vdev_sta_wal_evt_hdlr(wv, &e, sta_);
    // The count staying at 1 shows that the second event took the other path, while the resync
    // request is made on both.
    EXPECT_EQ(logged("wlan_vdev_reconfig: wlan_vdev vdev_id = %d is not up"), 1u);
    EXPECT_EQ(logged("BEACON_RESYNC_ARBITER_REQUEST: vdev_id=%d, client_id=%d"), 2u);

    /* Registered once although up ran twice. */
    EXPECT_EQ(wal_vdev_unregister_event_handler(wv, wlan_vdev_sta_wal_evt_hdlr, sta_), 0u);
    // The second call finds nothing and returns 2. A double registration would have let it succeed
    // with 0 as well.
    EXPECT_EQ(wal_vdev_unregister_event_handler(wv, wlan_vdev_sta_wal_evt_hdlr, sta_), 2u);

    /* The peer's first 0x800 runs once and the handler leaves. */
    wal_peer_event pe{};
    pe.event = WLAN_VDEV_BSS_PEER_FIRST_EVT;
    wlan_vdev_bss_peer_first_evt_hdlr(bss->wal_peer_ptr, &pe);
    // The handler takes itself off the peer while it runs, so the record found earlier must not be
    // read after this.
    EXPECT_EQ(wal_peer_event_find(bss->wal_peer_ptr, wv, wlan_vdev_bss_peer_first_evt_hdlr), nullptr);
}

TEST_F(VdevMisc, MultiLinkLinkInformationNamesTheVdevAndItsPartners)
{
    const uint8_t mld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};
    static mlomgr_vdev_mlo_info ap_mi, sta_mi;
    static mlomgr_ml_link ap_link;
    // The static records keep their contents between repeated runs, so they are cleared before
    // they are filled.
    ap_mi = {};
    sta_mi = {};
    ap_link = {};
    memcpy(ap_mi.mld_addr, mld, 6);
    memcpy(sta_mi.mld_addr, mld, 6);
    ap_link.link_id = 2;
    ap_link.state = MLO_LINK_ACTIVE;
    ap_link.current = 1;
    ap_link.half = 0x1234;
    ap_mi.link = &ap_link;
    ap_->mlo_ctx = &ap_mi;
    sta_->mlo_ctx = &sta_mi;
    // Only the station is marked up. The access point counts through its active multi-link link
    // instead.
    sta_->vdev_state |= WLAN_VDEV_STATE_UP;

    struct step {
        const char *what;
        const uint8_t *addr;
        uint32_t sta_flags, status;
        size_t links;
    };
    const uint8_t other[6] = {0x02, 0, 0, 0, 0, 9};
    // In the second step the access point's link would qualify, but the unmarked partner fails the
    // whole request with status 4 and no links at all.
    const step steps[] = {
        {"no vdev has the address", other, 0, 1, 0},
        {"an up partner that is not marked", mld, 0, 4, 0},
        {"both links", mld, WLAN_VDEV_MLO_F_IS_MLO | WLAN_VDEV_MLO_F_MARK, 0, 2},
    };
    for (const step &st : steps) {
        SCOPED_TRACE(st.what);
        // The station's flags are the only state that changes between the last two steps.
        sta_mi.flags = st.sta_flags;
        ASSERT_TRUE(send(0x48008, host::wmi_mlo_get_link_info_tlvs(st.addr, 7)));
        auto ev = events(0x48006);
        ASSERT_EQ(ev.size(), 1u);
        const bytes p = ev[0].payload();
        // Without links the answer is 28 bytes: 24 for the fixed part and 4 for the array header,
        // which is sent even when empty. Each link adds a record of 12.
        EXPECT_EQ(p.size(), 28u + 12u * st.links);
        host::wmi_mlo_link_info li;
        std::string why;
        ASSERT_TRUE(host::wmi_mlo_link_info_decode(p.data(), p.size(), li, &why)) << why;
        EXPECT_EQ(li.status, st.status);
        EXPECT_EQ(bytes(li.mld, li.mld + 6), bytes(st.addr, st.addr + 6));
        // The 7 given with the command comes back unchanged, so the host can match the answer to
        // its request.
        EXPECT_EQ(li.word, 7u);
        ASSERT_EQ(li.links.size(), st.links);
        complete_all();
    }
    EXPECT_EQ(logged("WMI_MLO_VDEV_GET_LINK_INFO_CMDID: failed"), 2u);
    /* The last answer byte for byte: the AP's active link 2 and the
     * station's link without a multi-link link (255). */
    ASSERT_TRUE(send(0x48008, host::wmi_mlo_get_link_info_tlvs(mld, 7)));
    auto ev = events(0x48006);
    ASSERT_EQ(ev.size(), 1u);
    // The array holds 0x18 = 24 bytes for two records. In 0x00010200 the bytes from the lowest are
    // vdev 0, link 2 and a 1, followed by the link's 0x1234. In 0x0000FF01 they are vdev 1 and 255
    // for the missing link.
    EXPECT_EQ(ev[0].payload(),
              le_words({0x048A0014,
                        0,
                        0x444C4D02,
                        0x0100,
                        7,
                        0,
                        0x00120018,
                        0x048B0008,
                        0x00010200,
                        0x1234,
                        0x048B0008,
                        0x0000FF01,
                        0}));
    // Both records are the test's own, so the vdevs must not keep pointing at them.
    ap_->mlo_ctx = nullptr;
    sta_->mlo_ctx = nullptr;
}

TEST_F(VdevMisc, AnAddedPeerGetsTheKickoutHandlerWhichKicksItOut)
{
    wal_vdev *wv = ap_->wal_vdev_ptr;
    ASSERT_NE(wv, nullptr);
    // The handler's registration takes a record from these pools, as in the station's test.
    event_pools pools(wv);
    ASSERT_TRUE(pools.ok);
    wal_pdev_event e{};
    e.event_id = WAL_PDEV_EVT_PEER_CREATE;
    /* A handle no peer has: nothing registered. */
    uint32_t handle = 0x1234;
    memcpy(e.payload, &handle, 4);
    wlan_vdev_dev_wal_event_handler(nullptr, &e, nullptr);
    // An unknown handle must not end up registering the handler on some other peer, so the known
    // one is looked at.
    EXPECT_EQ(wal_peer_event_find(peer_->wal_peer_ptr, wv, wlan_vdev_kickout_peer_hdlr), nullptr);
    handle = (uint32_t)(uintptr_t)peer_->wal_peer_ptr;
    memcpy(e.payload, &handle, 4);
    wlan_vdev_dev_wal_event_handler(nullptr, &e, nullptr);
    const wal_peer_event_reg *r = wal_peer_event_find(peer_->wal_peer_ptr, wv, wlan_vdev_kickout_peer_hdlr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->event_mask, 0x10000u);

    /* The transmit kickout: the access point's station goes with reason 1. */
    wal_peer_event ko{};
    ko.event = 0x10000u;
    wlan_vdev_kickout_peer_hdlr(peer_->wal_peer_ptr, &ko);
    EXPECT_EQ(logged("STA_KICKOUT: Reason=%d"), 1u);
    EXPECT_EQ(peer_->kickout_reason, 1u);
    EXPECT_EQ(events(0x6001).size(), 1u);
    /* Another event of the peer is not a kickout. */
    ko.event = 0x800u;
    wlan_vdev_kickout_peer_hdlr(peer_->wal_peer_ptr, &ko);
    // The count is still the 1 of the real kickout, so the handler checks the event itself and
    // does not rely on the mask it was registered with.
    EXPECT_EQ(logged("STA_KICKOUT: Reason=%d"), 1u);
    (void)wal_peer_unregister_event(peer_->wal_peer_ptr, wv, wlan_vdev_kickout_peer_hdlr);
}

}  // namespace
