/*
 * The EML Operating Mode Notification a multi-link station sends on this
 * chip's link of an access point MLD, received as the management receive
 * path hands it over: the station's ML peer keeps the mode and delays, and
 * each partner link of the station on another chip is sent the MLO
 * manager's EMLSR mode message (logged with its fields as it is sent).
 * The access point is vdev 0, link 0 of the ML BSS; the station's second
 * link is on the partner chip's hardware link 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/eml_frames.h"
#include "tests/support/mlo_ap_links.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/offldmgr.h"
#include "wlan/powersave/wlan_powersave_emlsr_protocol.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_mgmt_txrx.h"

namespace {

using namespace wlan_test;

const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x51};
const uint8_t kLink0[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x51};
const uint8_t kStaMld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, 0x51};
const uint8_t kSta0[6] = {0x02, 0x53, 0x54, 0x41, 0x10, 0x51};
const std::string kSend =
    "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_eml_omn_ipc send ML_PEER_EMLSR_MODE  peer 0x%x src_hw_link_id %d "
    "dest_hw_link_id %d ml_peer_id %d emlsr_mode %d padding_delay %d transition_delay %d";

class EmlOmnRx : public WlanDevTest<4> {
protected:
    virtual_rt0::Thread rt0_;
    wlan_vdev *ap_ = nullptr;
    mlomgr_ml_peer *mp_ = nullptr;
    wlan_peer sta_{};

    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt0_.enter());
        mlo_ap_test::start(dev_);
        ap_ = created(0, WLAN_IC_OPMODE_AP);
        ap_->vdev_state |= WLAN_VDEV_STATE_UP;
        ap_->mac_id = 0;
        memcpy(ap_->mac_addr, kLink0, 6);
        const mlo_ap_test::ml_ap a = mlo_ap_test::make(ap_, kMld, true);
        ASSERT_NE(a.partner, nullptr);
        mp_ = mlomgr_wlan_ml_peer_alloc(a.info->ml_bss, kStaMld, 21);
        ASSERT_NE(mp_, nullptr);
        sta_.vdev = ap_;
        memcpy(sta_.mac, kSta0, 6);
        sta_.ml_peer = mp_;
        mp_->links[0] = {MLOMGR_PEER_LINK_F_VALID | MLOMGR_PEER_LINK_F_ANCHOR, 0, 0, 0, 0, &sta_};
        mp_->links[1] = {MLOMGR_PEER_LINK_F_VALID, 1, 1, 1, 0, nullptr};
    }
    void TearDown() override
    {
        ap_->mlo_ctx = nullptr;
        mlo_ap_test::forget();
        rt0_.leave();
        WlanDevTest::TearDown();
    }
    void receive(const std::vector<uint8_t> &frame, wlan_peer *from)
    {
        std::vector<uint8_t> f = frame;
        offldmgr_rxbuf b{};
        b.frame = f.data();
        b.len = (uint32_t)f.size();
        b.chan_mhz = 5180;
        wlan_mgmt_rx_frame_handler(from, dev_, &b, 0);
    }
    eml_test::omn omn() const
    {
        eml_test::omn o;
        memcpy(o.sta, kSta0, 6);
        memcpy(o.ap, kLink0, 6);
        return o;
    }
};

TEST_F(EmlOmnRx, TheStationsModeAndDelaysReachItsPartnerLink)
{
    const struct {
        uint8_t control;
        int delays;
        uint32_t mode, padding, transition;
    } cases[] = {
        {1, 0x1A, 1, 2, 3}, /* EMLSR on with both delays */
        {1, -1, 1, 2, 3},   /* no delay byte: the delays told before */
        {0, 0x05, 0, 5, 0}, /* EMLSR off */
        {1, 0x3F, 1, 7, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control * 1000 + c.delays);
        eml_test::omn o = omn();
        o.control = c.control;
        o.links = 0x3;
        o.delays = c.delays;
        const uint32_t mark = wlan_log_mem_written();
        receive(eml_test::omn_frame(o), &sta_);
        const std::vector<log_rec> l = logs_since(mark, kSend);
        ASSERT_EQ(l.size(), 1u) << "one message, to the one partner link";
        ASSERT_EQ(l[0].args.size(), 7u);
        EXPECT_EQ(l[0].args[2], 1u);  /* to hardware link 1 */
        EXPECT_EQ(l[0].args[3], 21u); /* ml_peer_id */
        EXPECT_EQ(l[0].args[4], c.mode);
        EXPECT_EQ(l[0].args[5], c.padding);
        EXPECT_EQ(l[0].args[6], c.transition);
        EXPECT_EQ(mp_->emlsr_mode, c.mode);
        EXPECT_EQ(mp_->emlsr_padding, c.padding);
        EXPECT_EQ(mp_->emlsr_transition, c.transition);
    }
}

TEST_F(EmlOmnRx, OtherFramesAndCutNotificationsSendNothing)
{
    eml_test::omn on = omn();
    on.control = 1;
    on.links = 3;
    on.delays = 0x09;
    std::vector<uint8_t> other_action = eml_test::omn_frame(on);
    other_action[25] = 7;
    std::vector<uint8_t> cut_bitmap = eml_test::omn_frame(on);
    cut_bitmap.resize(24 + 5); /* EMLSR on, one byte of the bitmap */
    std::vector<uint8_t> no_control = eml_test::omn_frame(on);
    no_control.resize(24 + 3);
    wlan_peer plain{};
    plain.vdev = ap_;
    memcpy(plain.mac, kSta0, 6);
    const struct {
        const char *what;
        std::vector<uint8_t> frame;
        wlan_peer *from;
        bool trace;
    } cases[] = {
        {"another action of the category", other_action, &sta_, false},
        {"a cut link bitmap", cut_bitmap, &sta_, true},
        {"no EML Control", no_control, &sta_, true},
        {"a peer without an ML peer", eml_test::omn_frame(on), &plain, false},
        {"an unknown sender", eml_test::omn_frame(on), nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mp_->emlsr_mode = 0;
        mp_->emlsr_padding = 6;
        const uint32_t mark = wlan_log_mem_written();
        const uint32_t traces = trace_idx();
        receive(c.frame, c.from);
        EXPECT_TRUE(logs_since(mark, kSend).empty());
        EXPECT_EQ(mp_->emlsr_mode, 0u);
        EXPECT_EQ(mp_->emlsr_padding, 6u);
        EXPECT_EQ(trace_idx() != traces, c.trace);
    }
}

TEST_F(EmlOmnRx, TheNotificationIsLoggedAndStillReachesTheHost)
{
    eml_test::omn o = omn();
    o.control = 1;
    o.links = 3;
    const uint32_t mark = wlan_log_mem_written();
    const uint32_t frames = wlan_mgmt_rx_frame_count();
    receive(eml_test::omn_frame(o), &sta_);
    const std::vector<log_rec> l = logs_since(mark, "wlan_emlsr_action_frame_handler: cat=%d, act=%d, len=%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{37u, 6u, 6u}));
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), frames + 1);
}

}  // namespace
