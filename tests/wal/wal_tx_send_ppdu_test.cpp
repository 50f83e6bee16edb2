// The PPDU post of a sequence command: the users of a data command become
// a PPDU descriptor that the hardware scheduler model takes from the
// queue's command ring; the descriptor type follows the command and its
// users, the ring's room is checked, the MPDU fill writes one entry per
// frame, records are reused, and the contention window of queue type 1
// follows its load on the register log.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "sched/sched_algo_compl.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_tid_acct.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_xmit_desc.h"

namespace {

using namespace sched_trigger_test;

constexpr uint32_t kPos = 1; /* BE */

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

class TxPostTest : public TxSchedTest {
protected:
    tx_send_ctx *tx = nullptr;
    wal_txq *q = nullptr;
    wal_tid *tid = nullptr;
    sched_user_rec users[8] = {};
    sched_cmd cmd{};
    uint8_t *frame = nullptr;

    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        hw_hwsch::install();
        hw_air::reset();
        g_wal_tx_seq_cfg = wal_tx_seq_cfg{};
        g_tx_send_post_cfg = tx_send_post_cfg{};
        tx = tx_send_ctx_get(pdev);
        ASSERT_NE(tx, nullptr);
        q = &tx->hwqs[tx->hwq.hwq[kPos]];
        tid = tid_of(peer, 0);
        /* An Ethernet frame to the station in DMA memory, as a host buffer. */
        frame = static_cast<uint8_t *>(cmnos_allocram(1, 64, 64));
        ASSERT_NE(frame, nullptr);
        const uint8_t eth[14] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x08, 0x06};
        memset(frame, 0x5A, 60);
        memcpy(frame, eth, sizeof(eth));
        fr_prm fr = host_frame(peer, 0, 60, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)frame));
        ASSERT_EQ(enque(peer, tid, fr), 0u);
        for (sched_user_rec &u : users) {
            u.tidq = tid;
            u.peer = peer;
            u.sw_peer_id = peer->sw_peer_id;
        }
        cmd = make_cmd(0, 1);
    }
    void TearDown() override
    {
        hw_hwsch::uninstall();
        TxSchedTest::TearDown();
    }
    sched_cmd make_cmd(uint32_t type, uint32_t nusers)
    {
        sched_cmd c{};
        c.sched_seq_type = (uint8_t)type;
        c.txq_id = (uint8_t)kPos;
        c.num_users = (uint8_t)nusers;
        c.sched_id = 0x21;
        c.round_count = 1;
        for (uint32_t i = 0; i < nusers; i++)
            users[i].next = i + 1 < nusers ? &users[i + 1] : nullptr;
        c.users = nusers != 0 ? &users[0] : nullptr;
        return c;
    }
};

TEST_F(TxPostTest, AQueuedFrameIsPostedAsAnUnbrokenTypeOneChainWithOneMpdu)
{
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 1u) << tx_send_post_stats_get()->drops << " " << tx_send_post_stats_get()->no_room;
    EXPECT_EQ(cmds[0].ring, q->hwq_num);
    EXPECT_EQ(cmds[0].desc.st, hw_ppdu_desc::status::ok);
    EXPECT_EQ(cmds[0].desc.type, 1u);
    /* The user's record counts the one MPDU in byte 10, and the model put
     * it on the air as a QoS Data frame from the DS. */
    const uint64_t area = cmds[0].words[6] | (uint64_t)(cmds[0].words[7] & 0xFFu) << 32;
    const uint8_t *rec = hw_model::region_mem(area + hw_ppdu_desc::records_off(1), 44);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec[10], 1u);
    EXPECT_EQ(hw_hwsch::air_refused(), 0u);
    const auto air = hw_air::sent();
    ASSERT_EQ(air.size(), 1u);
    EXPECT_EQ(air[0].bytes[0], 0x88u);
    EXPECT_EQ(air[0].bytes[1] & 0x03u, 0x02u);
    EXPECT_EQ(air[0].rate_500k, 12u);
    EXPECT_EQ(air[0].sched_id, q->last_schedule_id);
    /* The frame left the TID's queue with the PPDU. */
    EXPECT_EQ(tid->frq.num_mpdus, 0);
}

}  // namespace
