/*
 * The partner-chip mask of a multi-link peer (bits 4-7 of its chip
 * bitmap) from the primary chip's row of the platform's multi-link
 * configuration: three chips 0, 1 and 2, where chip 0's row names chip 1
 * in its first partner entry and chip 2 in its second.
 */
#include <gtest/gtest.h>

#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "tests/support/mlo_host_cap.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_mcast.h"
#include "wal/wal_pdev.h"
#include "whal/whal_dev.h"

namespace {

uint32_t mask_of(uint32_t chips, uint32_t primary)
{
    wal_ml_peer ml{};
    ml.id_word = primary << WAL_ML_ID_PRIMARY_CHIP_SHIFT;
    ml.chip_bitmap = (uint8_t)(chips | 0xF0u); /* stale bits to be replaced */
    wal_ml_peer_partner_chip_mask(&ml);
    EXPECT_EQ(ml.chip_bitmap & 0xFu, chips) << "the chips stay";
    return ml.chip_bitmap >> 4;
}

TEST(WalMlPeerChipMask, PartnerEntriesOfThePrimaryChipsRowNameTheBits)
{
    platform_mlo_reset();
    using namespace mlo_cap_test;
    const wlfw_host_cap_req_msg c = cap_v1(0, 3, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1), chip(2, 1, 2, 1)});
    platform_mlo_host_cap_parse(&c);
    const int at = platform_mlo_chip_row_index(0);
    ASSERT_GE(at, 0);
    const platform_mlo_chip_row *r = platform_mlo_chip_row_get((uint32_t)at);
    ASSERT_NE(r, nullptr);
    ASSERT_GT(r->chip_count, 1u);
    ASSERT_EQ(r->partner[0].chip_id, 1);
    ASSERT_EQ(r->partner[1].chip_id, 2);
    struct row {
        uint32_t chips, primary, mask;
    } rows[] = {
        {0x0, 0, 0x0}, /* no chip at all */
        {0x1, 0, 0x1}, /* the primary chip alone */
        {0x3, 0, 0x3}, /* chip 1: partner entry 0 */
        {0x5, 0, 0x5}, /* chip 2: partner entry 1 */
        {0x7, 0, 0x7},
        {0x9, 0, 0x1}, /* chip 3 is no partner of chip 0 */
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.chips);
        EXPECT_EQ(mask_of(x.chips, x.primary), x.mask);
    }
    platform_mlo_reset();
}

TEST(WalMlPeerChipMask, APrimaryChipsRowOfOneChipGivesTheChipBitmap)
{
    platform_mlo_reset();
    using namespace mlo_cap_test;
    const wlfw_host_cap_req_msg c = cap_v1(0, 1, 0, {chip(0, 1, 0, 1)});
    platform_mlo_host_cap_parse(&c);
    const int at = platform_mlo_chip_row_index(0);
    ASSERT_GE(at, 0);
    const platform_mlo_chip_row *r = platform_mlo_chip_row_get((uint32_t)at);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->chip_count, 1u);
    for (uint32_t chips : {0x1u, 0x3u, 0x5u, 0xFu})
        EXPECT_EQ(mask_of(chips, 0), chips) << chips;
    platform_mlo_reset();
}

TEST(WalMlPeerChipMask, WithoutPartnersTheMaskRepeatsTheChips)
{
    platform_mlo_reset();
    for (uint32_t chips : {0x1u, 0x3u, 0xAu})
        EXPECT_EQ(mask_of(chips, 0), chips) << chips;
}

/* The EMLSR bit of the link on the pdev's own hardware link, when that
 * link is valid and active. */
TEST(WalMlPeerLinkEmlsr, TheOwnLinksBitWhenValidAndActive)
{
    const uint32_t va = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE;
    const struct row {
        const char *name;
        uint32_t word, hw;
        uint32_t want;
    } rows[] = {
        {"valid, active, EMLSR", va | WAL_ML_LINK_EMLSR, 2, 1},
        {"no EMLSR", va, 2, 0},
        {"not active", WAL_ML_LINK_VALID | WAL_ML_LINK_EMLSR, 2, 0},
        {"not valid", WAL_ML_LINK_ACTIVE | WAL_ML_LINK_EMLSR, 2, 0},
        {"another hardware link", va | WAL_ML_LINK_EMLSR, 3, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_ml_peer ml{};
        ml.links[1].link_word = r.word | r.hw << WAL_ML_LINK_HW_SHIFT;
        whal_dev whal{};
        whal.hw_link_id = 2;
        wal_pdev pdev{};
        pdev.whal = &whal;
        EXPECT_EQ(wal_ml_peer_pdev_link_emlsr(&ml, &pdev), r.want);
    }
    EXPECT_EQ(wal_ml_peer_pdev_link_emlsr(nullptr, nullptr), 0u);
}

}  // namespace
