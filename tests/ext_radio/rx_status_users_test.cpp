// The attached radio's receive status records: a PPDU holds a user record,
// a peer and an MPDU table for each of eight per-user status TLVs (tag
// 279), and the pdev's per-user statistics take user numbers 0 to 7; a
// user number of 8 or more updates nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ext_radio/wal/wal_rx_punct_ext.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/wal_rx_user_entry_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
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
    for (uint32_t u = 0; u < WAL_RX_STATUS_USERS; u++)
        wal_rx_ppdu_user_update(&pdev, &rec, u);
    /* User numbers past the record's users change nothing. */
    const wal_rx_user_pdev_stats in_range = *ps;
    for (uint32_t u = WAL_RX_STATUS_USERS; u < WAL_RX_STATUS_USERS + 2; u++)
        wal_rx_ppdu_user_update(&pdev, &rec, u);
    EXPECT_EQ(memcmp(&in_range, ps, sizeof(in_range)), 0);
    EXPECT_EQ(ps->qos_ctrl_cnt, WAL_RX_STATUS_USERS);
    for (uint32_t u = 0; u < WAL_RX_STATUS_USERS; u++)
        EXPECT_EQ(ps->qos_ctrl[u], 0x200u + u) << "user " << u;
    *ps = saved;
}

using hw_rx_status::tlv;

/* A pdev's status ring over the hardware model's status writer. */
class ExtRxStatusWalk : public wal_test::WalSocTest {
protected:
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)wal_test::g_arena, sizeof(wal_test::g_arena));
    }
    void SetUp() override
    {
        saved_hook_ = wal_rx_eht_rate_hook;
        ASSERT_TRUE(hw_rx_status::install());
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        c = wal_rx_status_ctx_of(pdev);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override
    {
        WalSocTest::TearDown();
        hw_rx_status::uninstall();
        platform_mem_region_reset();
        wal_rx_eht_rate_hook = saved_hook_;
        wal_rx_punct_stats_forget();
    }
    static uint32_t tail() { return hw_model::peek(WAL_RX_STATUS_TAIL_REG); }
    /* An air PPDU with n user TLVs (user numbers 0 to n - 1), each with
     * its own QoS Control: the writer's eight, then copies of the last
     * with the next user numbers. */
    static std::vector<tlv> ppdu(uint16_t id, uint32_t n)
    {
        hw_rx_status::air_rx rx;
        rx.frame = std::vector<uint8_t>(40, 0);
        rx.frame[0] = 0x88;
        rx.tsf = 1000u * id;
        for (uint32_t u = 0; u < n && u < 8; u++) {
            hw_rx_status::tb_user t;
            t.qos_control = static_cast<uint16_t>(0x100u + u);
            rx.tb_users.push_back(t);
        }
        std::vector<tlv> out = hw_rx_status::air_tlvs(rx, id, {});
        size_t last = 0;
        for (size_t i = 0; i < out.size(); i++)
            if (out[i].tag == hw_rx_status::TAG_USER)
                last = i;
        for (uint32_t u = 8; u < n; u++) {
            tlv extra = out[last];
            extra.user = u;
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(++last), extra);
        }
        return out;
    }

    wal_rx_status_ctx *c = nullptr;
    wal_rx_eht_rate_fn saved_hook_ = nullptr;
};

TEST_F(ExtRxStatusWalk, EightUserTlvsAreRecordedAndNoneOfUserEightOrMore)
{
    struct row {
        uint32_t tlvs, recorded, malformed;
    };
    const row rows[] = {{4, 4, 0}, {5, 5, 0}, {8, 8, 0}, {9, 8, 1}, {12, 8, 4}};
    uint16_t id = 30;
    for (const row &r : rows) {
        SCOPED_TRACE(r.tlvs);
        wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
        ASSERT_NE(ps, nullptr);
        *ps = wal_rx_user_pdev_stats{};
        const uint32_t updates = wal_rx_user_asked_get().user_updates, malformed = c->malformed_users;
        ASSERT_NE(hw_rx_status::write_ppdu(WAL_RX_STATUS_GROUP, ppdu(id++, r.tlvs), tail()).bus, 0u);
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
        EXPECT_EQ(wal_rx_user_asked_get().user_updates - updates, r.recorded);
        EXPECT_EQ(c->malformed_users - malformed, r.malformed);
        EXPECT_EQ(ps->qos_ctrl_cnt, r.recorded);
        for (uint32_t u = 0; u < WAL_RX_STATUS_USERS; u++)
            EXPECT_EQ(ps->qos_ctrl[u], u < r.recorded ? 0x100u + u : 0u) << "user " << u;
    }
}

TEST_F(ExtRxStatusWalk, PuncturedEhtPpdusOfTheAirAreCountedByMode)
{
    /* The build's parameter get reads the chip's eFuse, which this rig
     * does not place: the integrated get stays. */
    uint32_t (*const param_get)(wal_pdev *, uint32_t) = wal_pdev_get_param_build;
    ext_wal_hooks_install();
    wal_pdev_get_param_build = param_get;
    wal_rx_punct_stats_forget();
    struct row {
        uint8_t bw, punct;
        uint32_t mode;
    };
    /* 160 MHz with one 20 MHz out, 80 MHz whole, 320 MHz with 80 MHz out. */
    const row rows[] = {{3, 3, WAL_PUNCT_20}, {2, 0, WAL_PUNCT_NONE}, {4, 10, WAL_PUNCT_80}, {4, 13, WAL_PUNCT_120}};
    uint32_t want[WAL_PUNCT_MODE_CNT] = {};
    uint16_t id = 60;
    for (const row &r : rows) {
        SCOPED_TRACE(r.punct);
        hw_rx_status::air_rx rx;
        rx.frame = std::vector<uint8_t>(40, 0);
        rx.frame[0] = 0x88;
        rx.tsf = 1000u * id;
        rx.has_phy = true;
        rx.phy.preamble = 5, rx.phy.mcs = 11, rx.phy.nss = 2, rx.phy.bw = r.bw;
        rx.phy.punct = r.punct, rx.phy.punct_known = true;
        ASSERT_NE(hw_rx_status::write_ppdu(WAL_RX_STATUS_GROUP, hw_rx_status::air_tlvs(rx, id++, {}), tail()).bus, 0u);
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
        want[r.mode]++;
        for (uint32_t m = 0; m < WAL_PUNCT_MODE_CNT; m++)
            EXPECT_EQ(wal_rx_punct_stats_get(pdev->mac_id)->by_mode[m], want[m]) << "mode " << m;
    }
}

}  // namespace ext_rx_status_users
