/*
 * The scan radio's peer around a scan's foreign channels, over the
 * local-frame rig's station vdev and its BSS peer: the scan events of
 * the scheduler's requester 13 flush and block the peer's TIDs of mask
 * 0x40000000 when a foreign channel ends and release them when one
 * begins, a scan-radio vdev only off DFS channels.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/wal_tx_peer_calls_double.h"
#include "tests/support/wlan_mgmt_local_rig.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_tx.h"
#include "wlan/offldmgr.h"
#include "wlan/scan/wlan_scan_types.h"

namespace {

class ScanRadio : public ::testing::Test {
protected:
    wlan_test::mgmt_local_rig rig_;
    void SetUp() override { ASSERT_TRUE(rig_.up()); }
    void TearDown() override { rig_.down(); }
    void event(uint32_t type, uint32_t flags)
    {
        wlan_scan_event e{};
        e.type = type;
        e.vdev_id = 2;
        e.flags = flags;
        e.freq = 5260;
        scan_radio_foreign_chan_hdlr(nullptr, &e, nullptr);
    }
};

TEST_F(ScanRadio, ForeignChannelsBlockAndReleaseThePeersTids)
{
    struct step {
        const char *name;
        uint32_t type, flags;
        uint32_t vdev_flags, chan_flags;
        uint32_t want_blocks; /* transmit-control requests so far */
        std::vector<uint32_t> want_dfs_log;
    };
    const uint32_t b13 = WLAN_SCAN_F_EVT_BIT13, b14 = WLAN_SCAN_F_EVT_BIT14;
    const step steps[] = {
        {"no scan flag 13 or 14: nothing", WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, 0, 0, 0, 0, {}},
        {"exit with flag 13 blocks", WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, b13, 0, 0, 1, {}},
        {"exit with flag 14 blocks", WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, b14, 0, 0, 2, {}},
        {"entry of a plain vdev releases without a DFS check", WLAN_SCAN_EVT_FOREIGN_CHAN, b13, 0, 1, 2, {}},
        {"entry of a scan-radio vdev on DFS keeps them", WLAN_SCAN_EVT_FOREIGN_CHAN, b13, 1u << 4, 1, 2, {1, 5180}},
        {"entry of a scan-radio vdev off DFS releases", WLAN_SCAN_EVT_FOREIGN_CHAN, b13, 1u << 4, 0, 2, {0, 5180}},
        {"other events do nothing", WLAN_SCAN_EVT_BSS_CHAN, b13, 0, 0, 2, {}},
    };
    const uint32_t before = wal_tx_peer_asked_get()->ctrl_req;
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        rig_.vdev_.vdev_flags = s.vdev_flags;
        rig_.dev_->pdevs[0]->cur_chan.mhz = 5180;
        rig_.dev_->pdevs[0]->cur_chan.flags = s.chan_flags;
        const uint32_t mark = wlan_log_mem_written();
        event(s.type, s.flags);
        const wal_tx_peer_asked *r = wal_tx_peer_asked_get();
        EXPECT_EQ(r->ctrl_req - before, s.want_blocks);
        if (s.want_blocks != 0) {
            EXPECT_EQ(r->ctrl_req_request, 13u);
            EXPECT_EQ(r->ctrl_req_mask, 0x40000000u);
            EXPECT_EQ(r->ctrl_req_peer, rig_.wal_bss_);
        }
        const auto dfs =
            wlan_test::logs_since(mark, "SCAN_RADIO_SUPPORT_DBUG WMI_SCAN_EVENT_FOREIGN_CHANNEL_ENTRY DFS");
        if (s.want_dfs_log.empty())
            EXPECT_TRUE(dfs.empty());
        else {
            ASSERT_EQ(dfs.size(), 1u);
            EXPECT_EQ(dfs[0].args, s.want_dfs_log);
        }
    }
}

TEST_F(ScanRadio, AVdevWithoutItsPeerOrAFreedVdevIsLeftAlone)
{
    const uint32_t before = wal_tx_peer_asked_get()->ctrl_req;
    wlan_peer *bss = rig_.vdev_.bss_peer;
    rig_.vdev_.bss_peer = nullptr;
    event(WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, WLAN_SCAN_F_EVT_BIT13);
    rig_.vdev_.bss_peer = bss;
    rig_.vdev_.vdev_state |= WLAN_VDEV_STATE_FREE;
    event(WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT, WLAN_SCAN_F_EVT_BIT13);
    rig_.vdev_.vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
    EXPECT_EQ(wal_tx_peer_asked_get()->ctrl_req, before);
    scan_radio_foreign_chan_hdlr(nullptr, nullptr, nullptr);
}

}  // namespace
