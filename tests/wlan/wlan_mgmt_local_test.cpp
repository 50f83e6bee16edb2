/*
 * Local management frames: what the WLAN layer's builders put in the air
 * (bytes, TID and rate words as the air model recorded them), the TID
 * rule, the OMI sender and its completion, refusals and their buffers,
 * the receive drop check, and the receive handler's drops with the
 * deauthentication of an unknown sender.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/offldmgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_mgmt_txrx_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace {

using wlan_test::kAp;
using wlan_test::kOwn;

struct done_rec {
    std::vector<uint32_t> status;
    static void fn(void *ctx, uint32_t st) { static_cast<done_rec *>(ctx)->status.push_back(st); }
};

using WlanMgmtLocal = wlan_test::MgmtLocalEnv;

TEST_F(WlanMgmtLocal, BarAndPsPollGoOutWithTheirBytesTidAndRate)
{
    done_rec d;
    const wlan_mgmt_txrx_cmpl c = {done_rec::fn, &d};
    ASSERT_EQ(wlan_mgmt_send_bar(&vdev_, &bss_, 5, 0x123, &c), 0);
    ASSERT_EQ(wlan_mgmt_send_ps_poll(&vdev_, 0), 0);
    ASSERT_EQ(wlan_mgmt_send_ps_poll(&vdev_, WLAN_PS_POLL_KIND_FIXED_RATE), 0);
    vdev_.vdev_state |= WLAN_VDEV_STATE_PS_POLL_RATE2;
    ASSERT_EQ(wlan_mgmt_send_ps_poll(&vdev_, WLAN_PS_POLL_KIND_FIXED_RATE), 0);

    const auto a = air();
    ASSERT_EQ(a.size(), 4u);
    const std::vector<uint8_t> bar = {0x84, 0x00, 0x00, 0x00, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01,
                                      0x00, 0x03, 0x7F, 0x10, 0x20, 0x30, 0x04, 0x50, 0x30, 0x12};
    EXPECT_EQ(a[0].bytes, bar);
    EXPECT_EQ(a[0].tid, WLAN_MGMT_TID_DEFAULT);
    EXPECT_EQ(a[0].mhz, 5180u);
    EXPECT_EQ(a[0].status, hw_air::STATUS_OK);
    const std::vector<uint8_t> ps_poll = {
        0xA4, 0x10, 0x05, 0xC0, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
    EXPECT_EQ(a[1].bytes, ps_poll);
    EXPECT_EQ(a[1].rate_lo, 0xFFFFFFFFu) << "the default rate";
    EXPECT_EQ(a[1].rate_hi, 0xFFFFFFFFu);
    EXPECT_EQ(a[2].rate_lo, 0x40000003u);
    EXPECT_EQ(a[3].rate_lo, 0x40000044u);
    EXPECT_EQ(d.status, std::vector<uint32_t>{0u}) << "the BAR's completion ran once";
}

TEST_F(WlanMgmtLocal, TheCoexCtsToSelfGoesOutToTheVdevsOwnAddressWithItsNav)
{
    struct cts_done {
        std::vector<int32_t> status;
        static void fn(void *ctx, int32_t st) { static_cast<cts_done *>(ctx)->status.push_back(st); }
    } d;
    const wlan_cts2self_cmpl c = {&d, cts_done::fn};
    EXPECT_EQ(wlan_send_cts_to_self(&vdev_, WLAN_CTS2SELF_KIND + 1, 1234, WLAN_CTS2SELF_TX_FLAGS, &c), -1);
    EXPECT_EQ(wlan_send_cts_to_self(nullptr, WLAN_CTS2SELF_KIND, 1234, WLAN_CTS2SELF_TX_FLAGS, &c), -1);
    ASSERT_EQ(wlan_send_cts_to_self(&vdev_, WLAN_CTS2SELF_KIND, 1234, WLAN_CTS2SELF_TX_FLAGS, &c), 0);
    const auto a = air();
    ASSERT_EQ(a.size(), 1u) << "the refused kinds sent nothing";
    std::vector<uint8_t> cts = {0xC4, 0x00, 0xD2, 0x04};
    cts.insert(cts.end(), kOwn, kOwn + 6);
    EXPECT_EQ(a[0].bytes, cts);
    EXPECT_EQ(a[0].tid, WLAN_CTS2SELF_TX_FLAGS);
    EXPECT_EQ(d.status, std::vector<int32_t>{0}) << "the completion ran once";
}

TEST_F(WlanMgmtLocal, SmpsActionGoesOutWithItsBytesAndDecodes)
{
    done_rec d;
    const wlan_mgmt_txrx_cmpl c = {done_rec::fn, &d};
    vdev_.mgmt_seq = 0x123;
    ASSERT_EQ(wlan_mgmt_send_smps_action(&vdev_, nullptr, 1, 1, &c), 0);
    ASSERT_EQ(wlan_mgmt_send_smps_action(&vdev_, &bss_, 0, 0, nullptr), 0);
    vdev_.bss_peer = nullptr;
    EXPECT_EQ(wlan_mgmt_send_smps_action(&vdev_, nullptr, 1, 0, nullptr), -1) << "no peer";
    vdev_.bss_peer = &bss_;
    const auto a = air();
    ASSERT_EQ(a.size(), 2u);
    const std::vector<uint8_t> smps = {0xD0, 0x00, 0x00, 0x00, 0x02, 0xAA, 0xBB, 0xCC, 0xDD,
                                       0x01, 0x00, 0x03, 0x7F, 0x10, 0x20, 0x30, 0x02, 0xAA,
                                       0xBB, 0xCC, 0xDD, 0x01, 0x30, 0x12, 0x07, 0x01, 0x03};
    EXPECT_EQ(a[0].bytes, smps);
    EXPECT_EQ(a[0].tid, WLAN_MGMT_TID_DEFAULT);
    EXPECT_EQ(a[1].bytes[26], 0x00);
    EXPECT_EQ(d.status, std::vector<uint32_t>{0u});

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("smps.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.seq"
                                         " -e wlan.fixed.category_code -e wlan.fixed.htact"
                                         " -e wlan.fixed.sm.powercontrol.enabled 2>/dev/null"),
              "0x000d,291,7,0x01,1\n0x000d,292,7,0x01,0\n");
}

/* The header every action frame here carries: to kAp from kOwn, BSSID
 * kAp (a station vdev), sequence number seq. */
std::vector<uint8_t> action_header(uint8_t fc0, const uint8_t bssid[6], uint32_t seq)
{
    return wlan_test::hdr80211(fc0, 0, kAp, kOwn, bssid, seq);
}

TEST_F(WlanMgmtLocal, BlockAckActionsDisassocAndActionFramesGoOutWithTheirBytesAndDecode)
{
    done_rec d;
    const wlan_mgmt_txrx_cmpl c = {done_rec::fn, &d};
    vdev_.mgmt_seq = 0xFFE; /* the sequence number wraps within the run */
    wlan_mgmt_ba_params req{};
    req.action = WLAN_BA_ACTION_ADDBA_REQ;
    req.tid = 6;
    req.dialog = 0x21;
    req.buf_size = 64;
    req.amsdu = 1;
    req.ssn = 0xABC;
    wlan_mgmt_ba_params resp{};
    resp.action = WLAN_BA_ACTION_ADDBA_RESP;
    resp.tid = 3;
    resp.dialog = 0x22;
    resp.status = 37;
    resp.buf_size = 256;
    wlan_mgmt_ba_params delba{};
    delba.action = WLAN_BA_ACTION_DELBA;
    delba.tid = 15;
    delba.initiator = 1;
    delba.reason = 39;
    ASSERT_EQ(wlan_mgmt_send_ba_action(&vdev_, &bss_, &req, &c), 0);
    ASSERT_EQ(wlan_mgmt_send_ba_action(&vdev_, &bss_, &resp, nullptr), 0);
    ASSERT_EQ(wlan_mgmt_send_ba_action(&vdev_, &bss_, &delba, nullptr), 0);
    const uint8_t sa_query[2] = {0x5A, 0xA5};
    ASSERT_EQ(wlan_mgmt_send_action(&vdev_, nullptr, 8, 0, sa_query, 2, WLAN_MGMT_TID_DEFAULT, 0, &c), 0);
    ASSERT_EQ(wlan_mgmt_send_disassoc(&vdev_, kAp, 8), 0);

    /* Refusals: nothing reaches the air and no buffer is lost. */
    wlan_mgmt_ba_params bad = req;
    bad.tid = 16;
    EXPECT_EQ(wlan_mgmt_send_ba_action(&vdev_, &bss_, &bad, nullptr), -1) << "TID 16";
    bad = req;
    bad.action = 3;
    EXPECT_EQ(wlan_mgmt_send_ba_action(&vdev_, &bss_, &bad, nullptr), -1) << "action 3";
    bad = req;
    bad.buf_size = 1024;
    EXPECT_EQ(wlan_mgmt_send_ba_action(&vdev_, &bss_, &bad, nullptr), -1) << "1024 buffers";
    EXPECT_EQ(wlan_mgmt_send_ba_action(&vdev_, nullptr, &req, nullptr), -1) << "no peer";
    std::vector<uint8_t> big(WLAN_ACTION_BODY_MAX + 1, 0);
    EXPECT_EQ(wlan_mgmt_send_action(&vdev_, nullptr, 8, 0, big.data(), (uint32_t)big.size(), 17, 0, nullptr), -1);
    EXPECT_EQ(wlan_mgmt_send_action(&vdev_, nullptr, 8, 0, nullptr, 2, 17, 0, nullptr), -1) << "no body";
    vdev_.vdev_state |= WLAN_VDEV_STATE_FREE;
    EXPECT_EQ(wlan_mgmt_send_disassoc(&vdev_, kAp, 8), -1) << "a free vdev";
    EXPECT_EQ(wlan_mgmt_send_action(&vdev_, nullptr, 8, 0, sa_query, 2, 17, 0, nullptr), -1) << "a free vdev";
    vdev_.vdev_state &= ~WLAN_VDEV_STATE_FREE;

    const auto a = air();
    ASSERT_EQ(a.size(), 5u);
    struct golden {
        uint8_t fc0;
        std::vector<uint8_t> body;
    };
    const golden want[] = {
        /* ADDBA request: category 3, action 0, dialog, parameters
         * (A-MSDU, immediate, TID 6, 64 buffers), timeout 0, SSN 0xABC. */
        {0xD0, {0x03, 0x00, 0x21, 0x1B, 0x10, 0x00, 0x00, 0xC0, 0xAB}},
        /* ADDBA response: dialog, status 37, parameters (TID 3, 256), timeout 0. */
        {0xD0, {0x03, 0x01, 0x22, 0x25, 0x00, 0x0E, 0x40, 0x00, 0x00}},
        /* DELBA: initiator, TID 15; reason 39. */
        {0xD0, {0x03, 0x02, 0x00, 0xF8, 0x27, 0x00}},
        /* SA Query request with its transaction id. */
        {0xD0, {0x08, 0x00, 0x5A, 0xA5}},
        /* Disassociation, reason 8. */
        {0xA0, {0x08, 0x00}},
    };
    for (uint32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> bytes = action_header(want[i].fc0, want[i].fc0 == 0xA0 ? kOwn : kAp, (0xFFE + i) & 0xFFF);
        bytes.insert(bytes.end(), want[i].body.begin(), want[i].body.end());
        EXPECT_EQ(a[i].bytes, bytes);
        EXPECT_EQ(a[i].tid, WLAN_MGMT_TID_DEFAULT);
        EXPECT_EQ(a[i].mhz, 5180u);
        EXPECT_EQ(a[i].rate_lo, WLAN_MGMT_RATE_DEFAULT);
        EXPECT_EQ(a[i].status, hw_air::STATUS_OK);
    }
    EXPECT_EQ(d.status, (std::vector<uint32_t>{0u, 0u})) << "each completion ran once";

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("ba_action.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    EXPECT_EQ(test_support::shell_output(
                  "tshark -r " + path +
                  " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.seq -e wlan.fixed.category_code"
                  " -e wlan.fixed.action_code -e wlan.fixed.dialog_token -e wlan.fixed.baparams.tid"
                  " -e wlan.fixed.baparams.buffersize -e wlan.fixed.ssc.sequence -e wlan.fixed.status_code"
                  " -e wlan.fixed.delba.param.tid -e wlan.fixed.reason_code 2>/dev/null"),
              "0x000d,4094,3,0x00,0x21,0x0006,64,2748,,,\n"
              "0x000d,4095,3,0x01,0x22,0x0003,256,,0x0025,,\n"
              "0x000d,0,3,0x02,,,,,,0x000f,0x0027\n"
              "0x000d,1,8,0,,,,,,,\n"
              "0x000a,2,,,,,,,,,0x0008\n");
}

TEST_F(WlanMgmtLocal, BlockAckActionTakesTheMultiLinkTidWhenThePeersLinkIsValid)
{
    mlomgr_ml_peer mp{};
    mp.links[0].peer = &bss_;
    bss_.ml_peer = &mp;
    wlan_mgmt_ba_params delba{};
    delba.action = WLAN_BA_ACTION_DELBA;
    delba.tid = 2;
    delba.reason = 37;
    for (uint32_t flags : {0u, (uint32_t)MLOMGR_PEER_LINK_F_ANCHOR, (uint32_t)MLOMGR_PEER_LINK_F_VALID}) {
        mp.links[0].flags = flags;
        ASSERT_EQ(wlan_mgmt_send_ba_action(&vdev_, &bss_, &delba, nullptr), 0) << flags;
    }
    bss_.ml_peer = nullptr;
    const auto a = air();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].tid, WLAN_MGMT_TID_DEFAULT);
    EXPECT_EQ(a[1].tid, WLAN_MGMT_TID_DEFAULT) << "a link without flag bit 0";
    EXPECT_EQ(a[2].tid, WLAN_MGMT_TID_ML_BA);
    ASSERT_EQ(a[2].bytes.size(), 30u);
    EXPECT_EQ(std::vector<uint8_t>(a[2].bytes.begin() + 24, a[2].bytes.end()),
              (std::vector<uint8_t>{0x03, 0x02, 0x00, 0x20, 0x25, 0x00}));
}

TEST_F(WlanMgmtLocal, NullFrameTidFollowsPeerTypeAndThread)
{
    EXPECT_EQ(wlan_mgmt_null_frame_tid(&bss_), WLAN_MGMT_TID_DEFAULT);
    wlan_peer self{};
    self.peer_type = WLAN_PEER_TYPE_SELF_AP;
    EXPECT_EQ(wlan_mgmt_null_frame_tid(&self), WLAN_MGMT_TID_INTERNAL);
    for (uint32_t id : {WLAN_THREAD_ID_BE, WLAN_THREAD_ID_SCHED0, WLAN_THREAD_ID_OFFLOADS}) {
        uint32_t got = 0;
        std::thread t([&] {
            cmnos_thread_register_foreign(id, "t");
            got = wlan_mgmt_null_frame_tid(&bss_);
        });
        t.join();
        EXPECT_EQ(got, id == WLAN_THREAD_ID_OFFLOADS ? WLAN_MGMT_TID_DEFAULT : WLAN_MGMT_TID_THREADSAFE)
            << "thread " << id;
    }

    /* Thread 2's null frame takes the data path on TID 23 and reaches the air. */
    std::thread t([&] {
        cmnos_thread_register_foreign(WLAN_THREAD_ID_BE, "WLAN BE");
        EXPECT_EQ(wlan_mgmt_send_null_frame(&vdev_, &bss_, nullptr), 0);
    });
    t.join();
    const auto a = air();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].tid, WLAN_MGMT_TID_THREADSAFE);
    ASSERT_EQ(a[0].bytes.size(), 24u);
    EXPECT_EQ(a[0].bytes[0], 0x48) << "null data";
    EXPECT_EQ(a[0].bytes[1], 0x01) << "to the distribution system";
}

TEST_F(WlanMgmtLocal, OmiCarriesItsHtControlInAQosNullAndSetsMuOnSuccess)
{
    const struct {
        uint32_t ulmu, ulmu_data, bw, rx, tx, ersu, ext_cap, ext;
        uint32_t ht;
    } cases[] = {
        /* information: rx 1 | bw 2 << 3 | tx 1 << 6 = 0x51 */
        {0, 0, 2, 1, 1, 0, 0, 1, 3u | 1u << 2 | 0x51u << 6},
        {0, 0, 2, 1, 1, 0, 1, 0, 3u | 1u << 2 | 0x51u << 6},
        {0, 0, 2, 1, 1, 0, 1, 1, 0x1Fu | 1u << 12 | 0x51u << 16},
        /* width 4: low bits 0, extended marker 0x9F */
        {1, 1, 4, 7, 7, 1, 1, 1, 0x9Fu | 1u << 12 | (7u | 1u << 5 | 7u << 6 | 1u << 9 | 1u << 11) << 16},
    };
    for (const auto &k : cases) {
        hw_air::reset();
        hw_air::station ap;
        memcpy(ap.addr, kAp, 6);
        ap.mhz = 5180;
        hw_air::place(ap);
        wal_tx_air_chan_set(&wal_, 5180);
        bss_.ext_flags = k.ext_cap != 0 ? WLAN_PEER_EXT_F_EXT_OMI : 0u;
        wal_pdev_set_param(&wal_, WLAN_PDEV_PARAM_MU, 7);
        const wlan_mgmt_txrx_cmpl c = {wlan_mgmt_txrx_omi_req_completion, &wal_};
        ASSERT_EQ(_wlan_local_send_peer_change_omi(&bss_, k.ulmu, k.ulmu_data, k.bw, k.rx, k.tx, k.ersu, &c, k.ext), 0);
        const auto a = air();
        ASSERT_EQ(a.size(), 1u);
        const std::vector<uint8_t> &f = a[0].bytes;
        ASSERT_EQ(f.size(), 30u);
        EXPECT_EQ(f[0], 0xC8) << "QoS null";
        EXPECT_EQ(f[1], 0x81) << "order bit and to the distribution system";
        uint32_t ht = 0;
        memcpy(&ht, &f[26], 4);
        EXPECT_EQ(ht, k.ht) << "bw " << k.bw << " ext " << k.ext_cap << "/" << k.ext;
        EXPECT_EQ(wal_pdev_get_param_by_id(&wal_, WLAN_PDEV_PARAM_MU), 1u);
    }

    /* Not acknowledged: MU goes to 0. */
    hw_air::choose_next(hw_air::STATUS_NO_ACK, 9, -128);
    const wlan_mgmt_txrx_cmpl c = {wlan_mgmt_txrx_omi_req_completion, &wal_};
    ASSERT_EQ(_wlan_local_send_peer_change_omi(&bss_, 0, 0, 0, 0, 0, 0, &c, 0), 0);
    air();
    EXPECT_EQ(wal_pdev_get_param_by_id(&wal_, WLAN_PDEV_PARAM_MU), 0u);
}

TEST_F(WlanMgmtLocal, OmiOutOfRangeIsLoggedAndNothingIsSent)
{
    const struct {
        uint32_t ulmu, ulmu_data, bw, rx, tx;
    } bad[] = {{0, 0, 5, 0, 0}, {0, 0, 0, 8, 0}, {2, 0, 0, 0, 0}, {0, 2, 0, 0, 0}, {0, 0, 0, 0, 8}};
    const uint32_t seq = wlan_log_mem_written();
    for (const auto &k : bad)
        EXPECT_EQ(_wlan_local_send_peer_change_omi(&bss_, k.ulmu, k.ulmu_data, k.bw, k.rx, k.tx, 0, nullptr, 1), -1);
    const auto logs = wlan_test::logs_since(seq, "_wlan_local_send_peer_change_omi()invalid");
    ASSERT_EQ(logs.size(), 5u);
    EXPECT_EQ(logs[0].fmt,
              "_wlan_local_send_peer_change_omi()invalid rx=0x%x bw=0x%x ulmu=0x%x tx=0x%x ulmu_data=0x%x\n");
    EXPECT_EQ(logs[0].args[1], 5u) << "the width";
    EXPECT_TRUE(air().empty());
}

TEST_F(WlanMgmtLocal, UnitTestCommandChecksItsArgumentsAndThePeer)
{
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t few[] = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(wlan_peer_unit_test_cmd(6, few, 2), -1);
    EXPECT_EQ(wlan_test::logs_since(seq, "Invalid input for OMI unit test.").size(), 1u);
    const uint32_t unknown[] = {1, 0x44332211, 0x6655, 1, 2, 0, 1};
    EXPECT_EQ(wlan_peer_unit_test_cmd(7, unknown, 2), -1);
    const auto l = wlan_test::logs_since(seq, "setUnitTestCmd 13 9 1");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 0x44332211u);
    EXPECT_EQ(wlan_peer_unit_test_cmd(7, unknown, 9), -1) << "no vdev 9";
    EXPECT_TRUE(air().empty());
}

TEST_F(WlanMgmtLocal, RefusedFramesFreeTheirBufferUnlessTheCallerKeepsIt)
{
    vdev_.vdev_state = WLAN_VDEV_STATE_FREE;
    for (bool keep : {false, true}) {
        kbf *b = wlan_mgmt_buf_alloc(KBF_CB_LOCAL_BUILT, 0);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(kbf_len_set(b, 24));
        if (keep)
            b->flags |= KBF_F_KEEP_ON_FAIL;
        const uint32_t before = wlan_mgmt_buf_free_count(0);
        EXPECT_EQ(wlan_mgmt_local_send_default_rate(&vdev_, &bss_, WLAN_MGMT_TID_DEFAULT, b, 0), -1);
        EXPECT_EQ(wlan_mgmt_buf_free_count(0), before + (keep ? 0u : 1u)) << "keep " << keep;
        if (keep)
            wlan_mgmt_buf_free(b);
    }
    EXPECT_EQ(wlan_mgmt_send_bar(&vdev_, &bss_, 5, 1, nullptr), -1);
    EXPECT_EQ(wlan_mgmt_send_ps_poll(&vdev_, 0), -1);
    EXPECT_TRUE(air().empty());

    /* A peer the WAL is deleting is refused by the WAL: the buffer comes back. */
    vdev_.vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
    wal_bss_->flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    EXPECT_EQ(wlan_mgmt_send_bar(&vdev_, &bss_, 5, 1, nullptr), -1);
    EXPECT_TRUE(air().empty());
}

TEST_F(WlanMgmtLocal, RxDropCheckByErrorFlagsAndFragmentation)
{
    std::vector<uint8_t> mgmt(24, 0);
    mgmt[0] = 0xB0;
    std::vector<uint8_t> frag = mgmt;
    frag[1] = 0x04;  // more fragments
    std::vector<uint8_t> frag_no = mgmt;
    frag_no[22] = 0x02;  // fragment 2
    std::vector<uint8_t> amsdu(26, 0);
    amsdu[0] = 0x88;   // QoS data
    amsdu[24] = 0x80;  // A-MSDU present
    std::vector<uint8_t> qos_single = amsdu;
    qos_single[24] = 0;
    const struct {
        const std::vector<uint8_t> *f;
        uint16_t err;
        int32_t want;
    } cases[] = {
        {&mgmt, 0, 0},
        {&mgmt, 1u << 0, -1},
        {&mgmt, 1u << 1, -1},
        {&mgmt, 1u << 2, -1},
        {&mgmt, 1u << 6, -1},
        {&mgmt, 1u << 3, 0},
        {&mgmt, 1u << 7, -1},
        {&frag, 1u << 7, 0},
        {&frag_no, 1u << 7, 0},
        {&amsdu, 1u << 7, 0},
        {&qos_single, 1u << 7, -1},
        {&frag, 1u << 7 | 1u << 1, -1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(wlan_mgmt_rx_drop_check(k.f->data(), (uint32_t)k.f->size(), k.err), k.want)
            << "fc " << (int)(*k.f)[0] << " err 0x" << std::hex << k.err;
    EXPECT_EQ(wlan_mgmt_rx_drop_check(mgmt.data(), 10, 1u << 7), -1) << "shorter than its header";
    EXPECT_EQ(wlan_mgmt_rx_drop_check(amsdu.data(), 25, 1u << 7), -1) << "QoS control cut off";
}

/* ---- the receive handler --------------------------------------------------------- */

const uint8_t kSta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

std::vector<uint8_t> frame_from(uint8_t fc0, const uint8_t *ra, const uint8_t *ta, size_t body)
{
    std::vector<uint8_t> f = {fc0, 0, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), {0, 0});
    f.insert(f.end(), body, 0xAB);
    return f;
}

struct rx_buf {
    offldmgr_rxbuf b{};
    std::vector<uint8_t> bytes;
    int released = 0;
    static void release(offldmgr_rxbuf *x) { static_cast<rx_buf *>(x->owner)->released++; }
    rx_buf(std::vector<uint8_t> f, uint32_t err = 0, uint8_t status = 0) : bytes(std::move(f))
    {
        b.frame = bytes.data();
        b.len = (uint32_t)bytes.size();
        b.desc_err = err;
        b.desc_status = status;
        b.release = release;
        b.owner = this;
    }
};

class WlanMgmtRx : public WlanMgmtLocal {
protected:
    void SetUp() override
    {
        WlanMgmtLocal::SetUp();
        wlan_mgmt_rx_frame_count_reset();
        /* vdev 2 is an access point here, its own entry the BSS peer. */
        vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
        memcpy(bss_.mac, kOwn, 6);
        hw_air::station sta;
        memcpy(sta.addr, kSta, 6);
        sta.mhz = 5180;
        hw_air::place(sta);
    }
};

TEST_F(WlanMgmtRx, NullFrameFromUnknownStationDrawsADeauthenticationWithTheNextSequence)
{
    vdev_.mgmt_seq = 0xFFF;
    for (uint8_t fc0 : {0x48, 0xC8}) {
        rx_buf r(frame_from(fc0, kOwn, kSta, fc0 == 0xC8 ? 2 : 0));
        wlan_mgmt_rx_frame_handler(&bss_, dev_, &r.b, 0);
        EXPECT_EQ(r.released, 1);
    }
    EXPECT_EQ(wlan_mgmt_rx_drops_get()->unknown_null, 2u);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 0u);
    const auto a = air();
    ASSERT_EQ(a.size(), 2u);
    std::vector<uint8_t> deauth = frame_from(0xC0, kSta, kOwn, 0);
    memcpy(&deauth[16], kOwn, 6);
    deauth[22] = 0xF0;  // sequence 0xFFF
    deauth[23] = 0xFF;
    deauth.insert(deauth.end(), {7, 0});
    EXPECT_EQ(a[0].bytes, deauth);
    EXPECT_EQ(a[0].status, hw_air::STATUS_OK) << "the station is on the air";
    EXPECT_EQ(a[1].bytes[22], 0x00) << "the 12-bit sequence wraps to 0";
    EXPECT_EQ(a[1].bytes[23], 0x00);
    EXPECT_EQ(vdev_.mgmt_seq, 1u);

    /* The same frame from a peer of that address is not the firmware's to answer. */
    wlan_peer sta{};
    memcpy(sta.mac, kSta, 6);
    sta.vdev = &vdev_;
    rx_buf known(frame_from(0x48, kOwn, kSta, 0));
    wlan_mgmt_rx_frame_handler(&sta, dev_, &known.b, 0);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 1u);
    EXPECT_EQ(air().size(), 2u);

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("deauth.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.ra -e wlan.seq"
                                         " -e wlan.fixed.reason_code 2>/dev/null"),
              "0x000c,02:11:22:33:44:55,4095,0x0007\n0x000c,02:11:22:33:44:55,0,0x0007\n");
}

TEST_F(WlanMgmtRx, ShortBridgeAndFlaggedFramesAreDroppedAndReleased)
{
    const std::vector<uint8_t> auth = frame_from(0xB0, kOwn, kSta, 6);
    struct {
        const char *what;
        std::vector<uint8_t> f;
        uint32_t err;
        uint8_t status;
    } cases[] = {
        {"19 bytes", std::vector<uint8_t>(auth.begin(), auth.begin() + 19), 0, 0},
        {"receive status bit 0", auth, 0, 1},
        {"error bit 1", auth, 1u << 1, 0},
        {"error bit 7, unfragmented", auth, 1u << 7, 0},
    };
    for (auto &k : cases) {
        rx_buf r(k.f, k.err, k.status);
        wlan_mgmt_rx_frame_handler(nullptr, dev_, &r.b, 0);
        EXPECT_EQ(r.released, 1) << k.what;
    }
    EXPECT_EQ(wlan_mgmt_rx_drops_get()->checks, 4u);
    rx_buf ok(auth);
    wlan_mgmt_rx_frame_handler(nullptr, dev_, &ok.b, 0);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 1u);

    vdev_.sub_opmode = WLAN_VDEV_SUBOPMODE_BRIDGE;
    rx_buf bridge(auth);
    wlan_mgmt_rx_frame_handler(nullptr, dev_, &bridge.b, 0);
    rx_buf bridge_null(frame_from(0x48, kOwn, kSta, 0));
    wlan_mgmt_rx_frame_handler(nullptr, dev_, &bridge_null.b, 0);
    EXPECT_EQ(bridge.released + bridge_null.released, 2);
    EXPECT_EQ(wlan_mgmt_rx_drops_get()->bridge, 2u);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 1u);
    EXPECT_TRUE(air().empty()) << "no deauthentication from a bridge";
}

TEST_F(WlanMgmtRx, DeauthMessageAndGroupAddresses)
{
    const uint8_t group[6] = {0x01, 0x00, 0x5E, 0, 0, 1};
    EXPECT_EQ(wlan_peer_deauth_unknown_sender(&vdev_, group), -1);
    EXPECT_EQ(wlan_peer_deauth_unknown_sender(nullptr, kSta), -1);
    /* Message 45 carries the vdev id and the address in two words. */
    wlan_peer_deauth_unknown_sender_msg(nullptr, 2, 0x33221102u, 0x5544u);
    wlan_peer_deauth_unknown_sender_msg(nullptr, 9, 0x33221102u, 0x5544u);
    const auto a = air();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(0, memcmp(&a[0].bytes[4], kSta, 6));
}

/* Message 45 as the receive duplicate check posts it: the first 24 header
 * bytes; the vdev of address 1 answers the sender of address 2. */
TEST_F(WlanMgmtRx, DeauthMessageOfAHeader)
{
    std::vector<uint8_t> h(24, 0);
    h[0] = 0x88;
    memcpy(&h[4], kOwn, 6);
    memcpy(&h[10], kSta, 6);
    wlan_peer_deauth_unknown_hdr_msg(nullptr, h.data(), (uint16_t)h.size());
    wlan_peer_deauth_unknown_hdr_msg(nullptr, h.data(), 23);
    std::vector<uint8_t> other(h);
    other[9] ^= 0x40;
    wlan_peer_deauth_unknown_hdr_msg(nullptr, other.data(), (uint16_t)other.size());
    wlan_peer_deauth_unknown_hdr_msg(nullptr, nullptr, 24);
    const auto a = air();
    ASSERT_EQ(a.size(), 1u) << "only the full header addressed to the vdev";
    EXPECT_EQ(a[0].bytes[0], 0xC0);
    EXPECT_EQ(0, memcmp(&a[0].bytes[4], kSta, 6));
    EXPECT_EQ(0, memcmp(&a[0].bytes[10], kOwn, 6));
}

}  // namespace
