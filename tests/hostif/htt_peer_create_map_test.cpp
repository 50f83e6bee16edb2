/*
 * A peer created in the WAL reaches the host: creation posts message 63 to
 * "WLAN_HIF", whose handler builds the HTT peer map, and the indication
 * that leaves over HTC (a fake HIF) is decoded by the host peer's own
 * decoder.  The host must see the new peer's id, its vdev, its MAC and the
 * AST index the WAL entered it under.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "hostif/hif/hif_thread.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/htt_peer_testing.h"
#include "hostif/htt/htt_tgt.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/htc_fake_hif.h"
#include "tests/support/htt_link.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_peer_mgmt.h"

namespace {

using namespace wal_test;

using namespace htt_link;
constexpr uint32_t kHifFifoSlots = 129;

class HttPeerCreateMap : public WalSocTest, protected htt_link::rig {
protected:
    cmnos_comm_fn handlers[CMNOS_THREAD_MSG_MAX_ID] = {};
    uint8_t stack[16] = {};
    cmnos_thread_blk *blk = nullptr;
    wal_vdev *ap = nullptr;

    void configure() override { peer_create_configure(*this); }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t vmac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, vmac, WAL_VDEV_TYPE_AP, 3, 0, 1), 0u);

        wal_soc_get()->wow_active = 0;
        htt_peer_stats_reset();
        start();
        connect();

        /* "WLAN_HIF" as a thread block whose queue the test drains, with
         * message 63 bound as the thread's table binds it. */
        threads.install({WAL_AST_PEER_MAP_THREAD_ID, "WLAN_HIF", kHifFifoSlots});
        blk = threads.blk(WAL_AST_PEER_MAP_THREAD_ID);
        blk->max_msgs_per_drain = 16;
        handlers[WAL_AST_PEER_MAP_MSG_ID] = {
            reinterpret_cast<void *>(hif_thread_msg_handler_get(WAL_AST_PEER_MAP_MSG_ID)), nullptr};
        blk->handlers = handlers;
        blk->handler_count = CMNOS_THREAD_MSG_MAX_ID;
        stack[0] = CMNOS_THREAD_STACK_MAGIC_PATTERN;
        blk->stack = stack;
    }
    void TearDown() override
    {
        threads.restore();
        stop();
        if (ap != nullptr) {
            ap->peer_head = ap->peer_tail = nullptr;
            wal_vdev_detach(ap);
        }
        WalSocTest::TearDown();
        peer_create_restore();
        wal_ast_peer_reset();
    }
    std::vector<std::string> host_lines()
    {
        cmnos_thread_msg_drain(blk);
        std::vector<std::string> out;
        for (const auto &m : t2h())
            out.push_back(host::htt_t2h_line(m.data(), m.size()));
        settle();
        return out;
    }
};

TEST_F(HttPeerCreateMap, TheHostReceivesTheNewPeersMapWithItsAstIndex)
{
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    wal_soc_get()->htt_peer_fmt_ver = 0x20;
    wal_peer *peer = nullptr;
    ASSERT_EQ(wal_peer_alloc(ap, &peer, mac, nullptr, nullptr, 0, pdev), 0u);
    ASSERT_NE(peer, nullptr);
    ASSERT_NE(peer->ast_index, WAL_AST_INDEX_NONE);
    char want[160];
    snprintf(want, sizeof(want),
             "htt t2h 30 PEER_MAP_V2 peer %u vdev 3 mac 00:11:22:33:44:55 ast_hash 0x%x ast_index %u "
             "next_hop 0 ast_count 0 len 32",
             (unsigned)peer->sw_peer_id, (unsigned)peer->ast_index, (unsigned)peer->ast_index);
    auto lines = host_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], want);

    /* A self peer is never announced to the host. */
    const uint8_t self_mac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
    wal_peer *self = nullptr;
    ASSERT_EQ(wal_peer_alloc(ap, &self, self_mac, nullptr, nullptr, WAL_PEER_TYPE_SELF_81, pdev), 0u);
    EXPECT_TRUE(host_lines().empty());
}

}  // namespace
