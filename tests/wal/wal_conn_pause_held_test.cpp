/*
 * The connection pause's held list on real threads: a vdev pause that the
 * owner's full queue cannot take runs on the owner once its own drain has
 * emptied the queue, and its answer reaches the requester.
 *
 * A soc is attached with an access-point vdev without peers; the pdev's
 * owner ("WLAN_SCHED0") and the requester ("T3") are real WLAN threads.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

using namespace wal_test;

constexpr uint32_t kRunBit = 9;
constexpr uint32_t kReqId = 3;
constexpr uint16_t kCookie = 0x33;
const uint8_t kApMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x11};

/* Notes "rsp:<id>:<cookie>:<refused>" on the requester's thread. */
void note_rsp(const wal_tx_pause_rsp *rsp)
{
    thr_test::note("rsp:" + std::to_string(rsp->rsp_id) + ":" + std::to_string(rsp->u.vdev.cookie) + ":" +
                   (wal_tx_pause_rsp_refused(rsp) ? "1" : "0") + ":" + std::to_string(cmnos_thread_get_current_id()));
}

/* What was noted, once n entries are there or 30 s went by. */
std::vector<std::string> wait_noted(size_t n)
{
    for (uint32_t i = 0; i < 300; i++) {
        {
            std::lock_guard<std::mutex> g(thr_test::g_seq_lock);
            if (thr_test::g_seq.size() >= n)
                break;
        }
        (void)kora_sem_down_timeout(&thr_test::g_seq_sem, KORA_TICKS_PER_SEC / 10);
    }
    std::lock_guard<std::mutex> g(thr_test::g_seq_lock);
    return thr_test::g_seq;
}

class ConnPauseHeld : public thr_test::Threads, protected soc_env {
protected:
    wal_vdev *ap = nullptr;
    cmnos_thread_msg_drained_fn_t saved_hook = nullptr;

    void SetUp() override
    {
        Threads::SetUp();
        saved_hook = cmnos_thread_msg_drained_hook_set(nullptr);
        soc_prepare();
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        ASSERT_EQ(wal_tx_pause_owner_thread(pdev), kPauseOwner);
        run_row_init();
        def(kPauseOwner, "WLAN_SCHED0").main_msgs = 8;
        def(kReqId, "T3").own.push_back({kRunBit, run_row, nullptr});
        start();
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kApMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
    }
    void TearDown() override
    {
        if (ap != nullptr)
            (void)wal_vdev_detach(ap);
        Threads::TearDown();
        soc_restore();
        (void)cmnos_thread_msg_drained_hook_set(saved_hook);
    }
};

TEST_F(ConnPauseHeld, APauseTheFullQueueCouldNotTakeRunsWhenTheOwnersDrainEmptiedIt)
{
    cmnos_thread_blk *owner = cmnos_thread_get_by_id(kPauseOwner);
    ASSERT_NE(owner, nullptr);
    block(owner);
    /* Unpauses without a callback fill the owner's queue; they release
     * nothing. */
    uint32_t fillers = 0;
    for (;; fillers++) {
        wal_tx_pause_req f = {};
        f.req_id = WAL_VDEV_TX_UNPAUSE_REQ;
        f.thread_id = kReqId;
        f.u.devu.obj = ap;
        f.u.devu.module_id = WAL_TX_PAUSE_MOD_VDEV_MGR;
        if (wal_tx_pause_msg_post(kPauseOwner, WAL_TX_PAUSE_REQ_MSG_ID, &f, WAL_TX_PAUSE_MSG_DEV_UNPAUSE_BYTES) !=
            WAL_TX_PAUSE_POSTED)
            break;
    }
    ASSERT_GT(fillers, 0u);
    const uint32_t fails = pdev->pause->vdev_pause_fail;
    run_on(cmnos_thread_get_by_id(kReqId), kRunBit, [&] {
        EXPECT_EQ(wal_vdev_tx_pause(ap, WAL_TX_PAUSE_MOD_VDEV_MGR, note_rsp, kCookie), 0u);
    });
    EXPECT_EQ(wal_tx_pause_held_count(pdev), 1u);
    const size_t before = thr_test::g_seq.size();
    unblock();
    const std::vector<std::string> got = wait_noted(before + 1);
    ASSERT_EQ(got.size(), before + 1) << "the held pause was answered once";
    EXPECT_EQ(got[before],
              "rsp:" + std::to_string(WAL_TX_PAUSE_RSP_VDEV_PAUSE) + ":" + std::to_string(kCookie) +
                  ":0:" + std::to_string(kReqId));
    EXPECT_EQ(wal_tx_pause_held_count(pdev), 0u);
    EXPECT_EQ(pdev->pause->vdev_pause_fail, fails);
    EXPECT_NE(ap->block_module_bitmap & wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_VDEV_MGR), 0u);
}

}  // namespace
