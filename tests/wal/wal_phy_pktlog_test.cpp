/*
 * The PHY's ANI statistics records in the packet log: the soc attach
 * installs the WAL's packet-log side for the PHY debug module, whose
 * callback posts one type-29 record of 264 bytes per active PHY while
 * packet logging and the PHY statistics class are on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_hds.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_soc.h"

using wal_test::WalSocTest;

namespace {

std::vector<std::vector<uint8_t>> g_rooms;
std::vector<uint32_t> g_room_types;

// Stands in for the packet log's buffer source. The 0xEE filler shows which bytes the poster
// leaves unwritten, and the returned pointer stays valid until g_rooms is cleared.
void *room(uint32_t type, uint32_t len)
{
    g_room_types.push_back(type);
    g_rooms.emplace_back(len, 0xEE);
    return g_rooms.back().data();
}

struct class_case {
    const char *name;
    uint32_t bitmap;
    bool phy_up;
    bool posted;
};

class WalPhyPktlog : public WalSocTest {
protected:
    uint32_t saved_profile_ = 0;
    void SetUp() override
    {
        WalSocTest::SetUp();
        saved_profile_ = phyrf_reset_state_get(pdev->phy)->cal_profile;
        g_rooms.clear(), g_rooms.reserve(4), g_room_types.clear();
        wal_soc_pkt_info_provider_set(room);
    }
    void TearDown() override
    {
        // The provider and handler go first, and the profile word is put back while the base
        // fixture's pdev still exists.
        wal_soc_pkt_info_provider_set(nullptr);
        _wal_soc_unregister_pkt_info_handler();
        phyrf_reset_state_get(pdev->phy)->cal_profile = saved_profile_;
        WalSocTest::TearDown();
    }
};

TEST_F(WalPhyPktlog, AnActivePhyPostsOneAniRecordWhileItsClassIsOn)
{
    // The first row meets all three conditions and each later row drops one of them, so each is
    // shown to be necessary.
    const class_case cases[] = {
        {"logging and class 8 on", (1u << 29) | (1u << 8), true, true},
        {"class 8 off", 1u << 29, true, false},
        {"logging off", 1u << 8, true, false},
        {"PHY not active", (1u << 29) | (1u << 8), false, false},
    };
    for (const class_case &c : cases) {
        SCOPED_TRACE(c.name);
        g_rooms.clear(), g_room_types.clear();
        _wal_soc_register_pkt_info_handler(c.bitmap, nullptr, 1);
        // p refers to the PHY's live state word. Just bit 0, the active flag, is changed and the
        // other profile bits are kept.
        uint32_t &p = phyrf_reset_state_get(pdev->phy)->cal_profile;
        p = c.phy_up ? (p | 1u) : (p & ~1u);
        // The count runs on across the rows, so each row compares against its own starting value.
        const uint32_t before = wal_soc_pkt_info_post_ext_last()->count;
        phyrf_debug_PktlogAniStats();
        const wal_soc_pkt_info_post_rec *r = wal_soc_pkt_info_post_ext_last();
        if (!c.posted) {
            EXPECT_TRUE(g_rooms.empty());
            EXPECT_EQ(r->count, before);
            continue;
        }
        ASSERT_EQ(g_rooms.size(), 1u);
        EXPECT_EQ(g_room_types, (std::vector<uint32_t>{29}));
        ASSERT_EQ(g_rooms[0].size(), 264u);
        EXPECT_EQ(r->count, before + 1);
        EXPECT_EQ(r->type, 29u);
        EXPECT_EQ(r->length, 264u);
        EXPECT_EQ(r->mac_id, pdev->phy->phy_id);
        EXPECT_EQ(r->data, g_rooms[0].data());
        /* PHY id, the ANI level, then the baseband's 47 ANI words; the rest 0. */
        std::vector<uint8_t> want(264, 0);
        want[0] = pdev->phy->phy_id;
        want[1] = (uint8_t)phyrf_ani_GetOfdmLevel(pdev->phy);
        // The 47 words fill bytes 4 to 191, the last one starting at 188. Bytes 2, 3 and 192 to
        // 263 must be zero, and since the room came filled with 0xEE, the callback has to clear
        // them itself.
        for (uint32_t i = 0; i < 47; i++) {
            const uint32_t w = hcaBbCmd_ani_10F(hcaPtrWord(pdev->phy), i);
            memcpy(&want[4 + 4 * i], &w, 4);
        }
        EXPECT_EQ(g_rooms[0], want);
    }
}

}  // namespace
