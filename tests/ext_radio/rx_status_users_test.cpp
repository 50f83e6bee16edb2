// The attached radio's receive status records: a PPDU holds a user record,
// a peer and an MPDU table for each of eight per-user status TLVs (tag
// 279), and the pdev's per-user statistics take user numbers 0 to 7; a
// user number of 8 or more updates nothing.
#include <gtest/gtest.h>

#include "wal/wal_pdev.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_user.h"

namespace ext_rx_status_users {

static_assert(WAL_RX_STATUS_USERS == 8, "the attached build records eight per-user statuses");
static_assert(sizeof(wal_rx_ppdu_status::users) / sizeof(wal_rx_ppdu_user) == 8 &&
                  sizeof(wal_rx_ppdu_status::peers) / sizeof(wal_peer *) == 8 &&
                  sizeof(wal_rx_ppdu_status::mpdu_cnt) == 8,
              "a user record, a peer and an MPDU count per status TLV");
static_assert(sizeof(wal_rx_user_pdev_stats::qos_ctrl) / sizeof(uint16_t) == 8 &&
                  sizeof(wal_rx_user_pdev_stats::ht_ctrl) / sizeof(uint32_t) == 8,
              "per-user statistics for user numbers 0 to 7");

TEST(ExtRxStatusUsers, UserNumbersZeroToSevenReachTheirStatistics)
{
    static wal_pdev pdev{};
    pdev.mac_id = 0;
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(&pdev);
    ASSERT_NE(ps, nullptr);
    const wal_rx_user_pdev_stats saved = *ps;
    *ps = wal_rx_user_pdev_stats{};
    static wal_rx_ppdu_status rec{};
    rec = wal_rx_ppdu_status{};
    rec.phy_err_code = WAL_RX_PHY_ERR_NONE;
    for (uint32_t u = 0; u < WAL_RX_STATUS_USERS; u++) {
        rec.users[u].user_index = static_cast<uint8_t>(u);
        rec.users[u].sw_peer_id = 0xFFFF;
        rec.users[u].valid = WAL_RX_UV_QOS | WAL_RX_UV_FC;
        rec.users[u].fc_field = 0x00D0; /* an action frame: no data, no peer */
        rec.users[u].qos_control_field = static_cast<uint16_t>(0x200u + u);
    }
    const uint32_t updates = wal_rx_user_rec_get()->user_updates;
    for (uint32_t u = 0; u < WAL_RX_STATUS_USERS + 2; u++)
        wal_rx_ppdu_user_update(&pdev, &rec, u);
    EXPECT_EQ(wal_rx_user_rec_get()->user_updates - updates, WAL_RX_STATUS_USERS);
    EXPECT_EQ(ps->qos_ctrl_cnt, WAL_RX_STATUS_USERS);
    for (uint32_t u = 0; u < WAL_RX_STATUS_USERS; u++)
        EXPECT_EQ(ps->qos_ctrl[u], 0x200u + u) << "user " << u;
    *ps = saved;
}

}  // namespace ext_rx_status_users
