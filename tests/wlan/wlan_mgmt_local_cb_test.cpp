/*
 * The WAL's callback forms of the local frames: the block-ack request,
 * block-ack action, action, frame-generator and wifi-radar callbacks
 * named by a WAL peer, sent through the local path to the air model (the
 * BAR read back by tshark from the air's capture), refused without a WLAN
 * peer; the deauthentication completion's power-management vote; and a
 * receive buffer chain of mixed pools.
 *
 * The test plays "WLAN RT0"; the air's completions are served by air().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_air.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/blockack.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_mgmt_txrx.h"

namespace {

using namespace wlan_test;

class MgmtLocalCb : public MgmtLocalEnv {
protected:
    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        wal_bss_->owner = &bss_;
    }
};

TEST_F(MgmtLocalCb, TheWalsBarAndBlockAckCallbacksSendOnTid17AndSayTheySent)
{
    EXPECT_EQ(wlan_mgmt_send_bar_cb(wal_bss_, 5, 0x123), 1u);
    const uint16_t params[3] = {(uint16_t)(1u << 1 | 6u << 2 | 64u << 6), (uint16_t)(0xABCu << 4), 0};
    wal_ba_tx_cmpl cmpl{};
    cmpl.handler = [](qcache_peer *, wal_peer *, wal_ba_frame *, uint32_t) {};
    EXPECT_EQ(wlan_mgmt_send_ba_action_cb(wal_bss_, 0, WLAN_BA_ACTION_ADDBA_REQ, 0x21, params, &cmpl), 1u);
    const auto a = air();
    ASSERT_EQ(a.size(), 2u);
    for (const auto &f : a)
        EXPECT_EQ(f.tid, WLAN_MGMT_TID_DEFAULT);
    ASSERT_EQ(a[0].bytes.size(), 20u);
    EXPECT_EQ(a[0].bytes[16], 0x04) << "compressed bitmap";
    EXPECT_EQ(a[0].bytes[17], 0x50);

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("bar_cb.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta"
                                         " -e wlan.ba.control.ba_type -e wlan.fixed.ssc.sequence"
                                         " -e wlan.fixed.category_code 2>/dev/null"),
              "0x0018,02:aa:bb:cc:dd:01,00:03:7f:10:20:30,0x0002,291,\n"
              "0x000d,02:aa:bb:cc:dd:01,00:03:7f:10:20:30,,2748,3\n");
}

TEST_F(MgmtLocalCb, ActionFrameGeneratorAndWifiRadarCallbacksBuildTheirActionFrames)
{
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wlan_mgmt_send_action_cb(8u << 8 | 1u, wal_bss_, 0x5A), 1u);
    EXPECT_EQ(wlan_mgmt_send_frmgen_cb(WLAN_FRMGEN_ACTION(0), 7u << 8 | 1u, wal_bss_, 0x3), 1u);
    EXPECT_EQ(wlan_mgmt_send_frmgen_cb(WLAN_FRMGEN_CTS2SELF, 0, wal_bss_, 0), 0u) << "not an action kind";
    EXPECT_EQ(wlan_mgmt_send_wifi_radar_action_cb(30u << 8 | 2u, wal_bss_, 0x11, 0x12345678u), 1u);
    const auto a = air();
    ASSERT_EQ(a.size(), 3u);
    const struct {
        uint8_t cat, act, body;
    } want[] = {{8, 1, 0x5A}, {7, 1, 0x3}, {30, 2, 0x11}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(a[i].bytes.size(), 27u);
        EXPECT_EQ(a[i].bytes[0], 0xD0);
        EXPECT_EQ(a[i].bytes[24], want[i].cat);
        EXPECT_EQ(a[i].bytes[25], want[i].act);
        EXPECT_EQ(a[i].bytes[26], want[i].body);
        EXPECT_EQ(a[i].tid, WLAN_MGMT_TID_DEFAULT);
    }
    const auto l = logs_since(seq, "WIFI_RADAR_DBG vdev_id:%d, peer_id:%d, kbf:%x");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{2, 4, 0x12345678u}));
}

TEST_F(MgmtLocalCb, WithoutAWlanPeerNoCallbackSends)
{
    wal_bss_->owner = nullptr;
    const uint16_t params[3] = {0, 0, 0};
    wal_ba_tx_cmpl cmpl{};
    EXPECT_EQ(wlan_mgmt_send_bar_cb(wal_bss_, 5, 1), 0u);
    EXPECT_EQ(wlan_mgmt_send_ba_action_cb(wal_bss_, 0, 0, 1, params, &cmpl), 0u);
    EXPECT_EQ(wlan_mgmt_send_action_cb(8u << 8, wal_bss_, 0), 0u);
    EXPECT_EQ(wlan_mgmt_send_frmgen_cb(WLAN_FRMGEN_ACTION(0), 8u << 8, wal_bss_, 0), 0u);
    EXPECT_EQ(wlan_mgmt_send_wifi_radar_action_cb(8u << 8, wal_bss_, 0, 0), 0u);
    EXPECT_EQ(wlan_mgmt_send_bar_cb(nullptr, 5, 1), 0u);
    /* A free vdev refuses the send. */
    wal_bss_->owner = &bss_;
    vdev_.vdev_state |= WLAN_VDEV_STATE_FREE;
    EXPECT_EQ(wlan_mgmt_send_bar_cb(wal_bss_, 5, 1), 0u);
    vdev_.vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
    EXPECT_TRUE(air().empty());
    const uint8_t x[6] = {1, 2, 3, 4, 5, 6}, y[6] = {1, 2, 3, 4, 5, 7};
    EXPECT_EQ(wlan_mgmt_local_mac_cmp(x, x), 0);
    EXPECT_NE(wlan_mgmt_local_mac_cmp(x, y), 0);
}

TEST_F(MgmtLocalCb, TheLastDeauthenticationCompletionLetsThePowerManagementClientSleep)
{
    wlan_pm_arb_pool_init(8);
    wlan_pm_arbiter arb{};
    wlan_pm_arb_init(&arb, 0, nullptr);
    vdev_.pm_client = wlan_pm_arb_client_create(&arb, 17, vdev_.vdev_id);
    ASSERT_NE(vdev_.pm_client, nullptr);
    (void)wlan_pm_arb_vote(&arb, vdev_.pm_client, 3);
    vdev_.deauth_pending = 2;
    const uint32_t seq = wlan_log_mem_written();
    wlan_mgmt_deauth_disassoc_tx_compl(&bss_, 0);
    EXPECT_EQ(vdev_.deauth_pending, 1);
    EXPECT_EQ(vdev_.pm_client->req_bits, 1u << 3) << "one deauthentication still in flight";
    wlan_mgmt_deauth_disassoc_tx_compl(&bss_, 1);
    EXPECT_EQ(vdev_.deauth_pending, 0);
    EXPECT_EQ(vdev_.pm_client->req_bits, 1u << 0);
    const auto l = logs_since(seq, "LOCAL MGMT DEAUTH-DISASSOC tx compl. status 0x%x");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].args[0], 1u);
    /* Without a client nothing is voted. */
    vdev_.pm_client = nullptr;
    wlan_mgmt_deauth_disassoc_tx_compl(&bss_, 0);
    wlan_mgmt_deauth_disassoc_tx_compl(nullptr, 0);
    wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
}

TEST_F(MgmtLocalCb, ABufferChainOfMixedPoolsIsFreedWithAnErrorTrace)
{
    const struct {
        const char *what;
        uint8_t second_tag;
        uint32_t traces;
    } cases[] = {{"one pool", 0, 0}, {"pool 5 beside it", KBF_TAG_1992, 0}, {"another pool", KBF_TAG_MAC, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kbf *a = wlan_mgmt_buf_alloc(0, 0), *b = wlan_mgmt_buf_alloc(0, 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        a->chain_next = b;
        const uint8_t saved = b->pool_tag;
        b->pool_tag = c.second_tag;
        const uint32_t trace = trace_idx();
        wlan_mgmt_buf_chain_free(a);
        EXPECT_EQ(traces_since(trace), c.traces);
        b->pool_tag = saved;
    }
    wlan_mgmt_buf_chain_free(nullptr);
}

}  // namespace
