/*
 * Packet numbers chosen by the firmware, in process on the data engine's
 * soc: a station whose key state says the firmware assigns numbers gets
 * its frames numbered on their way to the TID.  Requests from
 * "WLAN_TX_DE" are handled in place, from other threads through message
 * 109; the answer (message 110) queues the frame with its PN slot.  The
 * software counter's wrap, the invalid PN, empty pools, deleted peers and
 * the synchronous modes (software switch, PN register of the hardware
 * model) are covered here too, and the numbers reach the air: the
 * capture, decoded by tshark, shows the frames Protected with CCMP packet
 * numbers one apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_mac_pn.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/cmnos_fifo_calls.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/tx_post_rig.h"
#include "tests/support/tx_seq_cmd.h"
#include "tests/support/wal_tx_compl_dsr_double.h"
#include "wal/wal_key_entry.h"
#include "wal/wal_key_entry_testing.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx_frame_svc.h"
#include "wal/wal_tx_pn.h"
#include "wal/wal_tx_pn_testing.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_seq.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_dev.h"

namespace {

using namespace sched_trigger_test;

constexpr const char *kInvalidFmt = "pn_alloc: invalid PN assigned";
constexpr const char *kFailedFmt = "pn_alloc failed: id:%x,flags:%x,tid_no:%x,fc:%x,enqeu_id=%x,pending_local=%x";

class TxPn : public TxSchedTest {
protected:
    wal_tid *t = nullptr;

    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        pn_alloc_reset();
        wal_key_entries_reset();
        /* The key state: the firmware assigns packet numbers. */
        uint32_t sec = 0;
        memcpy(&sec, qp(peer)->data + WAL_PEER_DATA_SEC_FLAGS_OFF, 4);
        sec |= 1u << 6;
        memcpy(qp(peer)->data + WAL_PEER_DATA_SEC_FLAGS_OFF, &sec, 4);
        t = tid_of(peer, 0);
        ASSERT_NE(t, nullptr);
    }
    void TearDown() override
    {
        pn_alloc_reset();
        wal_key_entries_reset();
        hw_mac_pn::uninstall();
        TxSchedTest::TearDown();
    }
    fr_prm frame(uint32_t len = 60, uint32_t buf = 0x00801000u)
    {
        fr_prm fr = host_frame(peer, 0, len, buf);
        fr.msdu_flags |= WAL_MSDU_F_NEEDS_PN;
        fr.frame_control = 0x88;
        return fr;
    }
    /* What tx_q_enque answers for fr on thread tid. */
    uint32_t enque_on(uint32_t tid, fr_prm &fr)
    {
        uint32_t r = 0xFFFFFFFFu;
        on_thread(tid, [&] { r = tx_q_enque(peer, t, &fr, ap, 0); });
        return r;
    }
    /* Call messages queued for a thread. */
    std::vector<test_support::call_msg> calls(uint32_t tid) { return test_support::take_call_msgs(threads.blk(tid)); }
    static uint64_t slot_pn(const wal_tid_frame *d)
    {
        uint64_t pn = 0;
        EXPECT_TRUE(pn_alloc_slot_pn(d, &pn));
        return pn;
    }
};

/* On "WLAN_TX_DE" the request is handled at once: no message 109, one
 * message 110 to the data engine itself with the peer's number; its
 * handling queues the frame with a PN slot holding that number. */
TEST_F(TxPn, AFrameFromTheDataEngineIsNumberedWithoutMessage109)
{
    pn_alloc_peer_ctr_set(peer->sw_peer_id, 41, 0);
    fr_prm fr = frame();
    EXPECT_EQ(enque_on(kTxDe, fr), 0u);
    EXPECT_EQ(t->frq.num_mpdus, 0) << "queued only once the number is known";
    const auto m = calls(kTxDe);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, PN_ALLOC_CMPL_MSG);
    EXPECT_EQ(m[0].p1, 41u);
    EXPECT_EQ(m[0].p2 & 0xFFu, kTxDe);
    EXPECT_EQ(m[0].p3, 0u);
    EXPECT_EQ(pn_alloc_pending(), 1u);
    on_thread(kTxDe, [&] { pn_alloc_complete(nullptr, m[0].p1, m[0].p2, m[0].p3); });
    const auto q = queued(t);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0]->desc[0] & WAL_MSDU_F_PN_IDX, 0u);
    EXPECT_NE(q[0]->desc[0] & WAL_MSDU_F_NEEDS_PN, 0u);
    EXPECT_EQ(slot_pn(q[0]), 41u);
    EXPECT_EQ(pn_alloc_pending(), 0u);
    uint64_t lo = 0, hi = 0;
    pn_alloc_peer_ctr_get(peer->sw_peer_id, &lo, &hi);
    EXPECT_EQ(lo, 42u);
}

/* From "WLAN BE": message 109 {enque_id} to "WLAN_TX_DE", whose handler
 * answers with message 110 to "WLAN BE"; frames numbered one after the
 * other get numbers one apart, and the slots go back when the frames'
 * descriptors are freed. */
TEST_F(TxPn, AFrameFromAnotherThreadGoesThroughMessages109And110)
{
    const uint32_t free0 = pn_alloc_slots_free();
    for (uint32_t k = 0; k < 3; k++) {
        fr_prm fr = frame(60 + k, 0x00801000u + 0x100u * k);
        EXPECT_EQ(enque_on(kBe, fr), 0u);
        const auto req = calls(kTxDe);
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].id, PN_ALLOC_REQ_MSG);
        EXPECT_EQ(req[0].p2 & 0xFFu, kBe);
        EXPECT_TRUE(calls(kBe).empty());
        on_thread(kTxDe, [&] { pn_alloc_req_hdlr(nullptr, req[0].p1, req[0].p2, req[0].p3); });
        const auto ans = calls(kBe);
        ASSERT_EQ(ans.size(), 1u);
        EXPECT_EQ(ans[0].id, PN_ALLOC_CMPL_MSG);
        EXPECT_EQ(ans[0].p2, req[0].p2);
        on_thread(kBe, [&] { pn_alloc_complete(nullptr, ans[0].p1, ans[0].p2, ans[0].p3); });
    }
    const auto q = queued(t);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(slot_pn(q[1]), slot_pn(q[0]) + 1);
    EXPECT_EQ(slot_pn(q[2]), slot_pn(q[1]) + 1);
    EXPECT_EQ(pn_alloc_slots_free(), free0 - 3);
    wal_tx_msdu_desc_free(q[0]);
    EXPECT_EQ(pn_alloc_slots_free(), free0 - 2);
}

/* The invalid PN fails the request: the log line, the failure line, the
 * host frame back to the host with 0x2000, nothing queued, no slot kept. */
TEST_F(TxPn, AnInvalidPnFailsTheFrame)
{
    const uint32_t free0 = pn_alloc_slots_free();
    fr_prm fr = frame(60, 0x00805000u);
    EXPECT_EQ(enque_on(kTxDe, fr), 0u);
    const auto m = calls(kTxDe);
    ASSERT_EQ(m.size(), 1u);
    on_thread(kTxDe, [&] { pn_alloc_complete(nullptr, PN_ALLOC_INVALID_PN, m[0].p2, 0); });
    EXPECT_EQ(logs(kInvalidFmt).size(), 1u);
    EXPECT_EQ(logs(kFailedFmt).size(), 1u);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    const auto back = releases();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0][0], 0x00805000u);
    EXPECT_EQ(back[0][2] & 0xE000u, WAL_TX_DE_REL_DROP);
    EXPECT_EQ(pn_alloc_slots_free(), free0);
    EXPECT_EQ(pn_alloc_pending(), 0u);
}

/* A firmware frame whose answer is the invalid PN completes through the
 * local-frame completion with status 6. */
uint32_t g_local_status = 0xFFu;
void local_done(void *, wal_peer *, kbf *, uint32_t status, const void *) { g_local_status = status; }

TEST_F(TxPn, AnInvalidPnCompletesALocalFrameWithStatusSix)
{
    auto *ctx = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx, WAL_BUFFERID_LOCAL_DATA);
    ASSERT_NE(d, nullptr);
    kbf *b = nullptr;
    on_thread(0xFE, [&] { b = wlan_mgmt_buf_alloc(0, 0); }); /* completed in place */
    ASSERT_NE(b, nullptr);
    d->flags = WAL_LFRAME_F_VALID | WAL_LFRAME_F_FREE_BUF;
    d->buf = b;
    d->cb = local_done;
    d->sw_peer_id = 0xFFFF;
    fr_prm fr = frame();
    fr.msdu_flags |= WAL_MSDU_F_LOCAL;
    fr.desc_idx = wal_tx_lframe_desc_index(ctx, d);
    /* The local path's word: MAC, TID, the buffer id in bits 15-19. */
    fr.pdev_tid = FR_PRM_PDEV_TID(0, 0, WAL_BUFFERID_LOCAL_DATA);
    uint32_t r = 0xFFu;
    on_thread(kBe, [&] { r = pn_alloc(peer, t, &fr, 0); });
    EXPECT_EQ(r, PN_ALLOC_SENT);
    const auto req = calls(kTxDe);
    ASSERT_EQ(req.size(), 1u);
    g_local_status = 0xFFu;
    on_thread(kBe, [&] { pn_alloc_complete(nullptr, PN_ALLOC_INVALID_PN, req[0].p2, 0); });
    EXPECT_EQ(logs(kInvalidFmt).size(), 1u);
    EXPECT_EQ(g_local_status, WAL_LOCAL_ST_TQM_RELEASED);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    EXPECT_TRUE(releases().empty()) << "a firmware frame is not the host's";
}

/* The low half wrapping to 0 moves the high half. */
TEST_F(TxPn, TheCounterLowHalfWrappingAdvancesTheHighHalf)
{
    pn_alloc_peer_ctr_set(peer->sw_peer_id, ~0ull, 7);
    uint32_t r = 0;
    on_thread(kTxDe, [&] { r = pn_alloc_req_process(peer, kTxDe); });
    EXPECT_EQ(r, 0u);
    const auto m = calls(kTxDe);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].p1, ~0ull);
    uint64_t lo = 1, hi = 0;
    pn_alloc_peer_ctr_get(peer->sw_peer_id, &lo, &hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 8u);
}

/* A peer deleted while its request is out: the answer fails the request
 * (no assertion), the host frame goes back with 0x2000; the request
 * handler answers such a peer with status 1. */
TEST_F(TxPn, APeerDeletedWhileTheRequestIsOutFailsTheRequest)
{
    fr_prm fr = frame(60, 0x00806000u);
    EXPECT_EQ(enque_on(kBe, fr), 0u);
    const auto req = calls(kTxDe);
    ASSERT_EQ(req.size(), 1u);
    set_state(peer, QPEER_F_DELETE_CONFIRMED);
    on_thread(kTxDe, [&] { pn_alloc_req_hdlr(nullptr, 0, req[0].p2, 0); });
    const auto ans = calls(kBe);
    ASSERT_EQ(ans.size(), 1u);
    EXPECT_EQ(ans[0].p3, 1u);
    /* Even a success answer finds the peer gone. */
    on_thread(kBe, [&] { pn_alloc_complete(nullptr, 5, ans[0].p2, 0); });
    clear_state(peer, QPEER_F_DELETE_CONFIRMED);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    EXPECT_EQ(logs(kFailedFmt).size(), 1u);
    const auto back = releases();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0][2] & 0xE000u, WAL_TX_DE_REL_DROP);
    EXPECT_EQ(pn_alloc_pending(), 0u);
    /* An answer naming no request is traced and dropped. */
    const int before = error_traces();
    on_thread(kBe, [&] { pn_alloc_complete(nullptr, 5, ans[0].p2, 0); });
    EXPECT_EQ(traces_since(before), 1);
}

/* The software switch numbers at once from the peer's counter; with no
 * free slot the frame stays with its caller (2) and the counter keeps
 * its value. */
TEST_F(TxPn, TheSoftwareModeNumbersAtOnceAndKeepsTheFrameWithoutASlot)
{
    pn_alloc_sw_mode_set(1);
    pn_alloc_peer_ctr_set(peer->sw_peer_id, 100, 0);
    fr_prm fr = frame();
    EXPECT_EQ(enque_on(kBe, fr), 0u);
    EXPECT_TRUE(calls(kTxDe).empty());
    auto q = queued(t);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(slot_pn(q[0]), 100u);

    pn_alloc_slots_hold(0);
    fr_prm fr2 = frame(60, 0x00802000u);
    EXPECT_EQ(enque_on(kBe, fr2), PN_ALLOC_NO_RECORD);
    EXPECT_EQ(t->frq.num_mpdus, 1);
    uint64_t lo = 0;
    pn_alloc_peer_ctr_get(peer->sw_peer_id, &lo, nullptr);
    EXPECT_EQ(lo, 101u);
    EXPECT_TRUE(releases().empty()) << "the caller still holds the frame";
}

/* The register mode reads the MAC's PN register: a snapshot request, polls
 * while the busy bit stays (at most 4), msdu_flags 0x214000; without a
 * slot the frame is not taken. */
TEST_F(TxPn, TheRegisterModeReadsTheSnapshotRegister)
{
    const uint32_t regs = (uint32_t)pdev->whal->regs;
    ASSERT_TRUE(hw_mac_pn::install(regs));
    hw_mac_pn::set_pn(0x0000123400000042ull);
    hw_mac_pn::set_busy_polls(2);
    fr_prm fr = frame();
    uint32_t r = 0xFFu;
    on_thread(kTxDe, [&] { r = pn_alloc(peer, t, &fr, PN_ALLOC_F_REG); });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(hw_mac_pn::snapshots(), 1u);
    EXPECT_EQ(hw_mac_pn::ctrl_reads(), 3u) << "two busy reads, then the clear one";
    auto q = queued(t);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]->desc[0] & PN_ALLOC_REG_MSDU_FLAGS, PN_ALLOC_REG_MSDU_FLAGS);
    EXPECT_EQ(slot_pn(q[0]), 0x0000123400000042ull);

    hw_mac_pn::set_busy_polls(10);
    fr_prm fr2 = frame(60, 0x00802000u);
    on_thread(kTxDe, [&] { r = pn_alloc(peer, t, &fr2, PN_ALLOC_F_REG); });
    EXPECT_EQ(hw_mac_pn::ctrl_reads(), 3u + 4u) << "the poll gives up after 4 reads";

    /* No slot: a host frame on the data engine's thread keeps its ring
     * entry (the engine reads it again), a local frame stays with its
     * caller. */
    pn_alloc_slots_hold(0);
    fr_prm fr3 = frame(60, 0x00803000u);
    on_thread(kTxDe, [&] { r = pn_alloc(peer, t, &fr3, PN_ALLOC_F_REG); });
    EXPECT_EQ(r, WAL_TX_DE_NO_ROOM);
    fr_prm fr4 = frame(60, 0x00804000u);
    fr4.msdu_flags |= WAL_MSDU_F_LOCAL;
    on_thread(kTxDe, [&] { r = pn_alloc(peer, t, &fr4, PN_ALLOC_F_REG); });
    EXPECT_EQ(r, PN_ALLOC_NO_RECORD);
    EXPECT_EQ(t->frq.num_mpdus, 2);
}

/* With every request record taken the caller keeps the frame (2) and no
 * message is sent. */
TEST_F(TxPn, NoRequestRecordKeepsTheFrameWithItsCaller)
{
    for (uint32_t k = 0; k < PN_ALLOC_REQS; k++) {
        fr_prm fr = frame();
        ASSERT_EQ(enque_on(kBe, fr), 0u) << k;
    }
    EXPECT_EQ(calls(kTxDe).size(), PN_ALLOC_REQS);
    fr_prm fr = frame();
    EXPECT_EQ(enque_on(kBe, fr), PN_ALLOC_NO_RECORD);
    EXPECT_TRUE(calls(kTxDe).empty());
    EXPECT_EQ(pn_alloc_pending(), PN_ALLOC_REQS);
}

/* ---- on the air ---------------------------------------------------------------------------- */

/* A station with a pairwise CCMP key whose key state asks for firmware
 * packet numbers: three frames from the data engine are numbered by
 * messages 110, posted as one A-MPDU, and go on the air Protected, their
 * CCMP packet numbers the numbers of their slots, one apart. */
class TxPnAir : public TxPn {
protected:
    tx_send_ctx *tx = nullptr;
    wal_txq *q = nullptr;
    sched_user_rec users[8] = {};
    uint8_t *buf = nullptr;

    void SetUp() override
    {
        TxPn::SetUp();
        if (HasFatalFailure())
            return;
        tx_post_rig::start();
        tx = tx_send_ctx_get(pdev);
        ASSERT_NE(tx, nullptr);
        q = &tx->hwqs[tx->hwq.hwq[1]];
        /* The pairwise key: AES-CCM. */
        ASSERT_NE(peer->sw_peer_key, nullptr);
        auto *spk = static_cast<uint8_t *>(peer->sw_peer_key);
        /* Its cipher, slot 0 valid and the key in the slot, which the
         * MAC's crypto engine enciphers with. */
        uint32_t w0;
        memcpy(&w0, spk + WAL_SPK_W0, 4);
        w0 = (w0 & ~(WAL_SPK_W0_CIPHER_MASK | WAL_SPK_W0_KEYID_MASK)) | wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM] |
             1u << WAL_SPK_W0_SLOT_VALID_SHIFT;
        memcpy(spk + WAL_SPK_W0, &w0, 4);
        for (uint32_t i = 0; i < 16; i++)
            spk[WAL_SPK_SLOT0 + i] = (uint8_t)(0x30 + i);
        peer->peer_flgs = peer->peer_flgs | WAL_PEER_FLGS_UCAST_KEY;
        ASSERT_NE(wal_peer_get_iv_len(peer->sw_peer_id), 0u);
        /* ... and its key entry, as the key install records it. */
        wal_key_entry_record(peer, peer->sw_peer_key, 0, 0, WAL_KEY_TYPE_AES_CCM);
        ASSERT_NE(wal_key_entry_words_addr(wal_peer_key_words(peer->sw_peer_id), false), 0u);
        buf = static_cast<uint8_t *>(cmnos_allocram(1, 64, 64));
        ASSERT_NE(buf, nullptr);
        const uint8_t eth[14] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x08, 0x00};
        memset(buf, 0x5A, 60);
        memcpy(buf, eth, sizeof(eth));
        tx_post_rig::users_of(users, 8, t, peer);
    }
    void TearDown() override
    {
        hw_hwsch::uninstall();
        TxPn::TearDown();
    }
};

TEST_F(TxPnAir, NumberedFramesGoOnTheAirProtectedWithPacketNumbersOneApart)
{
    pn_alloc_peer_ctr_set(peer->sw_peer_id, 0x1000, 0);
    const uint32_t bus = (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)buf);
    for (uint32_t k = 0; k < 3; k++) {
        fr_prm fr = frame(60, bus);
        ASSERT_EQ(enque_on(kTxDe, fr), 0u);
        const auto m = calls(kTxDe);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].id, PN_ALLOC_CMPL_MSG);
        on_thread(kTxDe, [&] { pn_alloc_complete(nullptr, m[0].p1, m[0].p2, m[0].p3); });
    }
    ASSERT_EQ(t->frq.num_mpdus, 3);
    /* An aggregating TID with room for the three. */
    __atomic_fetch_or(&t->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
    ASSERT_NE(t->tx, nullptr);
    t->tx->win[0] = 8;
    sched_cmd cmd = tx_seq_test::make_cmd(users, 0, 1, 1);
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    ASSERT_EQ(hw_hwsch::air_refused(), 0u);
    const auto air = hw_air::sent();
    ASSERT_EQ(air.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const auto &b = air[k].bytes;
        ASSERT_GE(b.size(), 34u);
        EXPECT_NE(b[1] & 0x40u, 0u) << "Protected";
        const uint64_t pn = (uint64_t)b[26] | (uint64_t)b[27] << 8 | (uint64_t)b[30] << 16 | (uint64_t)b[31] << 24;
        EXPECT_EQ(pn, 0x1000u + k);
    }
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = ::testing::TempDir() + "/pn_alloc_air.pcap";
    ASSERT_TRUE(hw_air::write_pcap(path));
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -e wlan.fc.protected -e wlan.ccmp.extiv 2>/dev/null"),
              "1\t0x000000001000\n1\t0x000000001001\n1\t0x000000001002\n");
}

/* A frame numbered for a peer without a key entry for it (the host sent it
 * before its pairwise key, or the key went away) is never sent in the
 * clear: the fill cuts it from the queue and completes it as dropped, and
 * the frame behind it, with its key, goes out. */
TEST_F(TxPnAir, NumberedFrameWithoutAKeyEntryIsDroppedNotSentInTheClear)
{
    wal_key_entries_forget(peer->sw_peer_key);
    const int8_t traces = cmnos_error_trace_get()->index;
    const uint32_t dsr = wal_tx_compl_dsr_asked_get()->count;
    const uint32_t bus = (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)buf);
    fr_prm fr = frame(60, bus);
    ASSERT_EQ(enque_on(kTxDe, fr), 0u);
    auto m = calls(kTxDe);
    ASSERT_EQ(m.size(), 1u);
    on_thread(kTxDe, [&] { pn_alloc_complete(nullptr, m[0].p1, m[0].p2, m[0].p3); });
    ASSERT_EQ(t->frq.num_mpdus, 1);
    ASSERT_NE(t->tx, nullptr);
    t->tx->win[0] = 8;
    sched_cmd cmd = tx_seq_test::make_cmd(users, 0, 1, 1);
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    EXPECT_TRUE(hw_air::sent().empty());
    /* The key choice refuses it with an error trace (the first one since;
     * the rig's hand-built command adds its own on the credit return). */
    EXPECT_NE(cmnos_error_trace_get()->index, traces) << "refused with a trace";
    /* Completed through the completion path with its frame. */
    EXPECT_EQ(wal_tx_compl_dsr_asked_get()->count, dsr + 1);
    EXPECT_NE(wal_tx_compl_dsr_asked_get()->frames, nullptr);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    EXPECT_EQ(t->frq.head, nullptr);
    EXPECT_EQ(t->frq.tail, nullptr);

    /* The key comes back: the next frame goes out Protected. */
    wal_key_entry_record(peer, peer->sw_peer_key, 0, 0, WAL_KEY_TYPE_AES_CCM);
    fr = frame(60, bus);
    ASSERT_EQ(enque_on(kTxDe, fr), 0u);
    m = calls(kTxDe);
    ASSERT_EQ(m.size(), 1u);
    on_thread(kTxDe, [&] { pn_alloc_complete(nullptr, m[0].p1, m[0].p2, m[0].p3); });
    cmd = tx_seq_test::make_cmd(users, 0, 1, 1);
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    const auto air = hw_air::sent();
    ASSERT_EQ(air.size(), 1u);
    ASSERT_GE(air[0].bytes.size(), 2u);
    EXPECT_NE(air[0].bytes[1] & 0x40u, 0u) << "Protected";
}

}  // namespace
