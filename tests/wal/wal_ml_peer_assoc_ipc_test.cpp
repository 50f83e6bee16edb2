/*
 * The association's parameters to the partner links (message 33, kind 1)
 * read byte by byte from the channel towards the partner chip: the access
 * point's peer is link 0 (hardware link 1, primary, master, not the
 * anchor) of
 * multi-link peer 3, whose link 1 (hardware link 4, vdev 2) lives on
 * partner chip 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mem/platform_allocram.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_soc.h"

namespace {

using namespace conn_pause_test;

constexpr uint32_t kMlId = 3;
constexpr uint32_t kPartnerChip = 1, kPartnerHw = 4;
const uint8_t kStaMld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, 0x09};

uint32_t u32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}

class MlAssocIpc : public ConnPause {
protected:
    mlo_ipc_test::far_end far;

    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        for (uint8_t &st : soc->chip_state)
            st = WAL_MLO_CHIP_NONE;
        soc->chip_state[0] = 0;
        soc->chip_state[kPartnerChip] = 0;
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        far.open(pdev, 1, kPartnerHw);
        ml_links(kMlId);
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override
    {
        far.close();
        ConnPause::TearDown();
    }
};

TEST_F(MlAssocIpc, TheAssociationReachesThePartnerLinkByteByByte)
{
    uint32_t sent = 0;
    on_thread(kRt0, [&] { sent = wal_ml_peer_send_assoc_ipc(peer, kStaMld); });
    EXPECT_EQ(sent, 1u);
    const std::vector<std::vector<uint8_t>> msgs = far.take();
    ASSERT_EQ(msgs.size(), 1u);
    const std::vector<uint8_t> &m = msgs[0];
    ASSERT_EQ(m.size(), 68u);
    const wal_ml_peer *ml = wal_get_ml_peer_noassert(kMlId);
    ASSERT_NE(ml, nullptr);
    const uint32_t own_word = ml->links[0].link_word;
    /* Header: type 33 to hardware link 4, from hardware link 1. */
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 4), (std::vector<uint8_t>{33, 0x10, 0x01, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 4, m.begin() + 10), std::vector<uint8_t>(kStaMld, kStaMld + 6));
    EXPECT_EQ(u32(m, 12), kMlId | (uint32_t)peer->sw_peer_id << 16);
    /* Link index 0, two links, the destination's vdev 2, a partner chip. */
    EXPECT_EQ(u32(m, 16), 0u | 2u << 5 | 2u << 7 | 1u << 15);
    /* The own link word's low 18 bits, master (no anchor), the access
     * point's vdev. */
    EXPECT_EQ(u32(m, 20), (own_word & 0x3FFFFu) | 1u << 18 | (uint32_t)ap->vdev_id << 20);
    for (size_t i = 24; i < m.size(); i++)
        EXPECT_EQ(m[i], 0u) << i;
}

TEST_F(MlAssocIpc, APeerThatIsNoMultiLinkLinkSendsNothing)
{
    uint32_t sent = 1;
    on_thread(kRt0, [&] { sent = wal_ml_peer_send_assoc_ipc(nullptr, kStaMld); });
    EXPECT_EQ(sent, 0u);
    EXPECT_TRUE(far.take().empty());
}

}  // namespace
