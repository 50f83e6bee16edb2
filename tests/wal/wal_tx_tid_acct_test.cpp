/*
 * TID queue accounting on the data engine's soc: the queue depth the
 * scheduler reads, the queue sizes a station vdev reports (the IEEE
 * 802.11ax Queue Size encoding, checked against an encoder written here
 * from the standard's table, written into the MAC model's queue-size
 * registers, deferred while the pdev is not powered up), the TID's empty
 * mark from TQM reports, and the block-ack and frame-queue queries.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hw/hwio.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_ctrl.h"

namespace {

using namespace sched_trigger_test;

/* The Queue Size subfield as IEEE 802.11ax defines it: the scaling
 * factor SF (bits 6-7) picks a unit of 16, 256, 2048 or 32768 bytes above
 * a base of 0, 1024, 17408 or 148480 bytes; the unscaled value UV (bits
 * 0-5) rounds the queue up to the next unit; the smallest SF that reaches
 * the queue is used (SF 3 up to UV 61); 254 means more than that. */
uint32_t ieee_queue_size(uint32_t q)
{
    struct scale {
        uint32_t unit, base, max_uv;
    };
    const scale sc[4] = {{16, 0, 63}, {256, 1024, 63}, {2048, 17408, 63}, {32768, 148480, 61}};
    for (uint32_t sf = 0; sf < 4; sf++) {
        const scale &s = sc[sf];
        if ((uint64_t)q > (uint64_t)s.base + (uint64_t)s.max_uv * s.unit)
            continue;
        const uint32_t uv = q <= s.base ? 0u : (q - s.base + s.unit - 1) / s.unit;
        return sf << 6 | uv;
    }
    return 254;
}

class TidAcct : public TxSchedTest {
protected:
    tx_send_qsize_rec *rec = nullptr;
    uint32_t saved_type = 0, saved_power = 0;
    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        rec = tx_send_qsize_rec_get(pdev);
        ASSERT_NE(rec, nullptr);
        memset(rec, 0, sizeof(*rec));
        rec = tx_send_qsize_rec_get(pdev);
        rec->enabled = 1;
        saved_type = peer->vdev->vdev_type;
        saved_power = pdev->power_state_done;
        peer->vdev->vdev_type = WAL_VDEV_TYPE_STA;
        pdev->power_state_done = WAL_PDEV_POWER_UP;
        for (uint32_t i = 0; i < 3; i++)
            hwio_write(regs() + WHAL_MAC_AC_QSIZE_REG0 + 4 * i, 0);
        for (uint32_t i = 0; i < 2; i++)
            hwio_write(regs() + WHAL_MAC_TID_QSIZE_REG + 4 * i, 0);
    }
    void TearDown() override
    {
        if (pdev != nullptr && pdev->cmd_pool != nullptr)
            (void)wal_pdev_unregister_event_handler(pdev, tx_send_queue_size_event, nullptr);
        if (peer != nullptr && peer->vdev != nullptr)
            peer->vdev->vdev_type = saved_type;
        if (pdev != nullptr)
            pdev->power_state_done = saved_power;
        if (rec != nullptr)
            memset(rec, 0, sizeof(*rec));
        TxSchedTest::TearDown();
    }
    uint32_t regs() const { return (uint32_t)pdev->whal->regs; }
    /* The per-TID register byte of tidno as the MAC model holds it. */
    uint32_t tid_reg(uint32_t tidno) const
    {
        return (hwio_read(regs() + WHAL_MAC_TID_QSIZE_REG + 4 * (tidno / 4)) >> (8 * (tidno % 4))) & 0xFFu;
    }
    uint32_t ac_reg(uint32_t i, uint32_t ac) const
    {
        return (hwio_read(regs() + WHAL_MAC_AC_QSIZE_REG0 + 4 * i) >> (8 * ac)) & 0xFFu;
    }
    void power_up_event()
    {
        wal_pdev_event e{};
        e.event_id = WAL_PDEV_EVT_POWER_UP;
        tx_send_queue_size_event(pdev, &e, nullptr);
    }
};

/* The encoding edges, and a sweep of byte counts: every value equals the
 * IEEE encoder and lands in the TID's register. */
TEST_F(TidAcct, QueueSizesEncodeAsTheStandardsQueueSizeSubfield)
{
    const uint32_t edges[][2] = {{0, 0},
                                 {1, 1},
                                 {16, 1},
                                 {17, 2},
                                 {1008, 63},
                                 {1009, 64},
                                 {1024, 64},
                                 {1025, 65},
                                 {17152, 127},
                                 {17153, 128},
                                 {17409, 129},
                                 {148480, 192},
                                 {148481, 193},
                                 {2147328, 253},
                                 {2147329, 254}};
    for (const auto &e : edges)
        EXPECT_EQ(tx_send_queue_size_encode(e[0]), e[1]) << e[0];
    wal_tid *t = tid_of(peer, 5);
    for (uint32_t q = 1; q < 2200000; q = q * 5 / 4 + 7) {
        SCOPED_TRACE(q);
        ASSERT_EQ(tx_send_queue_size_encode(q), ieee_queue_size(q));
        t->frq.bytes = q;
        tx_send_tid_queue_size_update(t);
        EXPECT_EQ(tid_reg(5), ieee_queue_size(q));
    }
    t->frq.bytes = 0;
}

/* The category value: (bytes of the TID and its pair + 255) / 256, 254
 * above 65023, in byte lane ac of the category's two registers (none for
 * category 1). */
TEST_F(TidAcct, CategoryQueueSizesFollowThePairedTids)
{
    rec->ac_opt = 1;
    struct row {
        uint32_t tidno, pair_bytes, bytes;
        uint32_t ac, regs_mask, value;
    };
    const row rows[] = {
        {6, 0, 1000, 3, 0x5, 4},
        {7, 1000, 1000, 3, 0x5, 8},
        {4, 0, 70000, 2, 0x3, 254},
        {0, 0, 64769, 0, 0x6, 254},
        {3, 0, 64768, 0, 0x6, 253},
        {3, 0, 512, 0, 0x6, 2},
        {1, 0, 3000, 1, 0x0, 12},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.tidno);
        memset(rec->last_bytes, 0, sizeof(rec->last_bytes));
        memset(rec->ac_val, 0, sizeof(rec->ac_val));
        for (uint32_t i = 0; i < 3; i++)
            hwio_write(regs() + WHAL_MAC_AC_QSIZE_REG0 + 4 * i, 0);
        rec->last_bytes[rec->pair[r.tidno]] = r.pair_bytes;
        wal_tid *t = tid_of(peer, r.tidno);
        t->frq.bytes = r.bytes;
        tx_send_tid_queue_size_update(t);
        EXPECT_EQ(rec->ac_val[r.ac], r.value);
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(ac_reg(i, r.ac), ((r.regs_mask >> i) & 1u) ? r.value : 0u) << "register " << i;
        t->frq.bytes = 0;
    }
}

/* With the pdev not powered up the sizes wait, dirty; the power-up event
 * writes them, in TID order, and clears the marks. */
TEST_F(TidAcct, QueueSizesWaitForThePowerUpEvent)
{
    rec->ac_opt = 1;
    pdev->power_state_done = WAL_PDEV_POWER_DOWN;
    const uint32_t bytes[] = {2000, 0, 0, 0, 0, 40000, 0, 300};
    for (uint32_t n : {7u, 0u, 5u}) {
        wal_tid *t = tid_of(peer, n);
        t->frq.bytes = bytes[n];
        tx_send_tid_queue_size_update(t);
    }
    EXPECT_EQ(rec->dirty, (1u << 0) | (1u << 5) | (1u << 7));
    if (pdev->cmd_pool != nullptr) {
        EXPECT_NE(wal_event_handler_find(pdev, tx_send_queue_size_event, nullptr, 0), nullptr)
            << "the power-up event is asked for";
    }
    for (uint32_t n : {0u, 5u, 7u})
        EXPECT_EQ(tid_reg(n), 0u);
    /* An event while still down writes nothing. */
    power_up_event();
    EXPECT_EQ(tid_reg(0), 0u);
    pdev->power_state_done = WAL_PDEV_POWER_UP;
    power_up_event();
    EXPECT_EQ(rec->dirty, 0u);
    for (uint32_t n : {0u, 5u, 7u})
        EXPECT_EQ(tid_reg(n), tx_send_queue_size_encode(bytes[n])) << n;
    EXPECT_EQ(ac_reg(1, 0), tx_send_ac_queue_size_encode(2000)) << "TID 0's category 0";
    EXPECT_EQ(ac_reg(0, 3), tx_send_ac_queue_size_encode(300)) << "TID 7's category 3";
    for (uint32_t n : {0u, 5u, 7u})
        tid_of(peer, n)->frq.bytes = 0;
}

/* Access points report nothing; neither does a disabled pdev. */
TEST_F(TidAcct, OnlyEnabledStationVdevsReport)
{
    wal_tid *t = tid_of(peer, 2);
    t->frq.bytes = 5000;
    peer->vdev->vdev_type = WAL_VDEV_TYPE_AP;
    tx_send_tid_queue_size_update(t);
    EXPECT_EQ(tid_reg(2), 0u);
    peer->vdev->vdev_type = WAL_VDEV_TYPE_STA;
    rec->enabled = 0;
    tx_send_tid_queue_size_update(t);
    EXPECT_EQ(tid_reg(2), 0u);
    rec->enabled = 1;
    tx_send_tid_queue_size_update(t);
    EXPECT_EQ(tid_reg(2), tx_send_queue_size_encode(5000));
    t->frq.bytes = 0;
}

/* A TQM report without MPDUs pending and MSDUs queued marks the TID
 * empty; its first MSDU report clears the mark. */
TEST_F(TidAcct, ATidWithoutPendingMpdusBecomesEmptyUntilItsFirstMsduReport)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t->tx, nullptr);
    sw_msduq *q = wal_peer_sw_msduq_create(t, 0, 1);
    ASSERT_NE(q, nullptr);
    tx_send_tid_tqm_update(t, 0, 0);
    EXPECT_NE(*wal_tid_tidq_flags(t) & WAL_TIDQ_CF_DRAINED, 0u);
    EXPECT_EQ(tx_send_msduq_update(q, 4), 0u);
    EXPECT_EQ(*wal_tid_tidq_flags(t) & WAL_TIDQ_CF_DRAINED, 0u);
    EXPECT_EQ(tx_send_tid_msduq_msdus(t), 4u);
    /* A TQM report with MPDUs pending keeps it non-empty too. */
    EXPECT_EQ(tx_send_msduq_update(q, 0), 0u);
    EXPECT_NE(*wal_tid_tidq_flags(t) & WAL_TIDQ_CF_DRAINED, 0u);
    tx_send_tid_tqm_update(t, 2, 3000);
    EXPECT_EQ(*wal_tid_tidq_flags(t) & WAL_TIDQ_CF_DRAINED, 0u);
    /* A queue the TID does not hold changes nothing. */
    sw_msduq stray{};
    stray.tid = t;
    stray.flags = 7u << WAL_SW_MSDUQ_TYPE_SHIFT;
    const int traces = error_traces();
    EXPECT_EQ(tx_send_msduq_update(&stray, 9), 1u);
    EXPECT_EQ(traces_since(traces), 1);
    EXPECT_EQ(tx_send_msduq_update(nullptr, 9), 1u);
    t->num_mpdus_pending = 0;
    wal_peer_sw_msduq_release(q);
}

/* The depth: paused TIDs count nothing; the marks count one each; a TID
 * whose MSDU queues the TQM manages counts them and its MPDUs pending
 * instead of its frame queue; the count in line and the whole count agree
 * on every row. */
TEST_F(TidAcct, QueueDepthTable)
{
    wal_tid *t = tid_of(peer, 1);
    for (uint32_t i = 0; i < 3; i++) {
        fr_prm fr = host_frame(peer, 1, 60, 0x00801000u + i * 0x100u);
        ASSERT_EQ(enque(peer, t, fr), 0u);
    }
    const uint32_t f0 = t->flags, f20 = t->flags2;
    const uint16_t pend0 = t->num_mpdus_pending;
    struct row {
        uint32_t set_f, set_f2;
        uint32_t want;
        uint8_t sched_flags = 0;
    };
    __atomic_fetch_and(&t->flags, ~WAL_TID_F_SEQ_RESTORE, __ATOMIC_SEQ_CST);
    const uint32_t base_f = t->flags;
    t->num_mpdus_pending = 5;
    const row rows[] = {
        {0, 0, 3},
        {0, 1u << 22, 0},
        {0, 1u << 23, 0},
        {WAL_TID_F_PENDING_FLUSH, 0, 4},
        {0, WAL_TID_F2_FLUSH_MARK, 4},
        {WAL_TID_F_PENDING_FLUSH, WAL_TID_F2_FLUSH_MARK | (1u << 21), 5},
        {0, 1u << 30, 4},
        {0, 0, 5, WAL_TID_SF_TQM_MSDUQ},
        {WAL_TID_F_SEQ_RESTORE, 0, 8},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.set_f << " " << r.set_f2);
        t->flags = base_f | r.set_f;
        t->flags2 = f20 | r.set_f2;
        t->sched_flags = r.sched_flags;
        EXPECT_EQ(tx_send_tid_queue_depth(t, 0), r.want) << "counted in line";
        EXPECT_EQ(tx_send_tid_queue_depth_full(t, 0), r.want) << "counted by the whole count";
    }
    t->flags = base_f;
    t->flags2 = f20;
    t->sched_flags = 0;
    t->sched_cmds = 2;
    EXPECT_EQ(tx_send_tid_queue_depth(t, 1), 2u);
    t->flags2 = f20 | (1u << 22);
    EXPECT_EQ(tx_send_tid_queue_depth(t, 1), 0u) << "paused before the command count";
    t->sched_cmds = 0;
    t->flags = f0;
    t->flags2 = f20;
    t->num_mpdus_pending = pend0;
}

/* The uplink TIDs give their category's uplink queue in bytes: the
 * larger of the reported size and the sum of the two pending parts (TID
 * 25 AC 1, 26 AC 0, 27 AC 2, 28 AC 3), 26's debug override in its place;
 * queued bytes follow the same queue, and count 1518 per queued frame of
 * a data TID. */
TEST_F(TidAcct, UplinkTidsCountTheirCategorysReportedQueue)
{
    struct row {
        uint32_t tidno, ac, reported, part1, part2, want;
    };
    const row rows[] = {
        {25, 1, 20000, 3000, 4000, 20000},
        {26, 0, 1000, 3000, 4000, 7000},
        {27, 2, 0, 0, 0, 0},
        {28, 3, 150000, 0, 0, 150000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.tidno);
        ul_queue_rig ul(peer, r.ac);
        ASSERT_TRUE(ul.ok());
        ul.set(r.reported, r.part1, r.part2);
        wal_tid *t = tid_of(peer, r.tidno);
        EXPECT_EQ(tx_send_tid_queue_depth(t, 0), r.want);
        EXPECT_EQ(tx_send_tid_queued_bytes(t), r.want);
        /* Another category's report is not this TID's. */
        ul.set(0);
        EXPECT_EQ(tx_send_tid_queue_depth(t, 0), 0u);
    }
    g_tx_ul_depth_override = 777;
    EXPECT_EQ(tx_send_tid_queue_depth(tid_of(peer, 26), 0), 777u);
    EXPECT_EQ(tx_send_tid_queue_depth(tid_of(peer, 25), 0), 0u);
    g_tx_ul_depth_override = 0;

    wal_tid *t = tid_of(peer, 2);
    for (uint32_t i = 0; i < 3; i++) {
        fr_prm fr = host_frame(peer, 2, 60, 0x00801000u + i * 0x100u);
        ASSERT_EQ(enque(peer, t, fr), 0u);
    }
    EXPECT_EQ(tx_send_tid_queued_bytes(t), 3u * 1518u);
    EXPECT_EQ(tx_send_tid_queued_bytes(nullptr), 0u);
}

/* ---- queries ------------------------------------------------------------------------------------ */

/* The block-ack parameters: a missing TID gives 1; the window is capped
 * at 32 only for a peer without the extended block-ack capability below
 * HE; delete and add set the windows and session bits; the request sets
 * bit 3. */
TEST_F(TidAcct, BlockAckParametersTable)
{
    wal_tid *t = tid_of(peer, 4);
    const uint8_t caps0 = peer->tx_caps;
    const uint32_t omi0 = peer->omi_caps;
    EXPECT_EQ(wal_tx_tid_ba_params_set(peer, 9, 0, 64, 1, 0), 1u) << "no TID 9";
    EXPECT_EQ(wal_tx_tid_ba_params_set(nullptr, 4, 0, 64, 1, 0), 1u);
    struct row {
        bool ext_ba, he;
        uint32_t win, want;
    };
    const row rows[] = {{false, false, 64, 32},
                        {false, false, 16, 16},
                        {true, false, 64, 64},
                        {false, true, 256, 256},
                        {true, true, 1024, 1024}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.ext_ba << r.he << " " << r.win);
        peer->tx_caps = r.ext_ba ? (uint8_t)(caps0 | WAL_PEER_TXC_EXT_BA) : (uint8_t)(caps0 & ~WAL_PEER_TXC_EXT_BA);
        peer->omi_caps = r.he ? omi0 | WAL_PEER_OMI_CAP_HE : omi0 & ~WAL_PEER_OMI_CAP_HE;
        ASSERT_EQ(wal_tx_tid_ba_params_set(peer, 4, 0x123, r.win, 1, 1), 0u);
        EXPECT_EQ(t->tx->win[0], r.want);
        EXPECT_EQ(t->tx->win[1], r.want);
        EXPECT_NE(t->flags & WAL_TID_F_BA_SESSION, 0u);
        EXPECT_NE(t->flags & WAL_TID_F_BAR_PENDING, 0u);
        EXPECT_EQ(wal_tx_tid_ba_ssn_get(t), 0x123u);
    }
    __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION2, __ATOMIC_SEQ_CST);
    ASSERT_EQ(wal_tx_tid_ba_params_set(peer, 4, 0, 64, 0, 0), 0u);
    EXPECT_EQ(t->tx->win[0], 1u);
    EXPECT_EQ(t->tx->win[1], 1u);
    EXPECT_EQ(t->flags & (WAL_TID_F_BA_SESSION | WAL_TID_F_BA_SESSION2 | WAL_TID_F_BAR_PENDING), 0u);
    peer->tx_caps = caps0;
    peer->omi_caps = omi0;
}

/* The first queued frame's descriptor for pool types 0 and 3 only, never
 * for a multi-link peer's TID; an empty queue gives 0. */
TEST_F(TidAcct, FirstMpduDescriptorTable)
{
    wal_tid *t = tid_of(peer, 0);
    EXPECT_EQ(wal_tx_tid_first_mpdu_desc_get(t), 0u) << "empty";
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    wal_tid_frame *f = t->frq.head;
    ASSERT_NE(f, nullptr);
    const uint8_t pool0 = f->pool;
    for (uint8_t pool : {0, 1, 2, 3, 4}) {
        f->pool = pool;
        EXPECT_EQ(wal_tx_tid_first_mpdu_desc_get(t), pool == 0 || pool == 3 ? (uint32_t)(uintptr_t)f->desc : 0u)
            << (int)pool;
    }
    f->pool = 0;
    set_state(peer, QPEER_F_ML_LINK);
    EXPECT_EQ(wal_tx_tid_first_mpdu_desc_get(t), 0u) << "a multi-link TID";
    clear_state(peer, QPEER_F_ML_LINK);
    f->pool = pool0;
}

/* The link-parameter table: its six set entries, zero elsewhere, and the
 * default entry for every class out of the table, the own link's class
 * (a 4-bit field) included. */
TEST_F(TidAcct, LinkParameterEntriesAndClassesOutOfTheTable)
{
    struct row {
        uint32_t own, other, idx;
        int32_t value;
        uint32_t limit;
    };
    const row rows[] = {{1, 3, 1, 1, 4000},
                        {1, 4, 1, 1, 2000},
                        {3, 1, 1, 0, 4000},
                        {3, 4, 1, 1, 4000},
                        {4, 1, 1, 0, 4000},
                        {4, 3, 1, 0, 4000},
                        {1, 3, 0, 0, 0},
                        {0, 0, 0, 0, 0}};
    const tx_send_mlo_link_param_t *def = tx_send_mlo_link_param_lookup(15, 0, 0);
    for (const row &r : rows) {
        const tx_send_mlo_link_param_t *e = tx_send_mlo_link_param_lookup(r.own, r.other, r.idx);
        EXPECT_EQ(e->value, r.value) << r.own << r.other << r.idx;
        EXPECT_EQ(e->limit, r.limit) << r.own << r.other << r.idx;
        EXPECT_NE(e, def);
    }
    for (uint32_t own = 5; own < 16; own++)
        EXPECT_EQ(tx_send_mlo_link_param_lookup(own, 1, 1), def) << own;
    EXPECT_EQ(tx_send_mlo_link_param_lookup(1, 5, 1), def);
    EXPECT_EQ(tx_send_mlo_link_param_lookup(1, 3, 4), def);
    EXPECT_EQ(def->value, 0);
    EXPECT_EQ(tx_send_mlo_link_param(0, peer, 1), def) << "no link keeps a class or rate";
}

}  // namespace
