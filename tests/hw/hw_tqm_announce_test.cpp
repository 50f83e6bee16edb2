/*
 * The TQM model telling the firmware that its MSDU queues hold host
 * MSDUs: the add-MSDU status's bytes, and the statuses announce() posts
 * on status ring 0 (one per queue that took MSDUs since its last status,
 * with the count) through a ring in DMA memory programmed into the
 * status group as the firmware would; and the peer flush, a command on
 * command ring 0, emptying the queues it names and saying how many MSDUs
 * it took off in its status.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chips/int/tqm_status.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_tqm.h"
#include "hw/hw_tqm_msduq.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

/* A status ring of 8 entries of 20 words, its head word, frame bytes, an
 * address-search table of four entries and two hardware peer records. */
struct dma_area {
    alignas(64) uint32_t status[160];
    alignas(64) uint32_t cmd[80]; /* command ring 0: 4 entries of 20 words */
    alignas(64) uint32_t status1[40]; /* status ring 1: 2 entries */
    uint32_t status_head, status1_head;
    uint32_t cmd_tail;
    uint8_t frame[64];
    alignas(64) uint8_t ast[4 * 64];
    alignas(8) uint8_t rec[2][736];
};
dma_area g_dma;

/* A TQM status ring as the firmware programs it: its base, its size in
 * words, its head pointer's place, and the firmware's tail at 0. */
void program_ring(uint32_t group, uint32_t *base, uint32_t words, uint32_t *head, uint32_t tail_reg)
{
    hwio_write(group + 0x00, (uint32_t)(uintptr_t)base);
    hwio_write(group + 0x04, words << 8);
    hwio_write(group + 0x08, 20);
    hwio_write(group + 0x10, hw_srng::MISC_ENABLE);
    hwio_write(group + 0x14, (uint32_t)(uintptr_t)head);
    hwio_write(group + 0x18, 0);
    hwio_write(tail_reg, 0);
}

void program_status_ring()
{
    program_ring(hw_srng::TQM_STATUS_GROUP7, g_dma.status, 160, &g_dma.status_head, TQM_TAIL_REG7);
}

/* Status ring 1 (group 6): room for one. */
void program_status_ring1()
{
    program_ring(hw_srng::TQM_STATUS_GROUP6, g_dma.status1, 40, &g_dma.status1_head, TQM_TAIL_REG6);
}

/* Command ring 0 (group 3) as the firmware programs it. */
void program_cmd_ring()
{
    const uint32_t group = hw_srng::TQM_CMD_GROUP3;
    hwio_write(group + 0x00, (uint32_t)(uintptr_t)g_dma.cmd);
    hwio_write(group + 0x04, 80u << 8);
    hwio_write(group + 0x08, 20);
    hwio_write(group + 0x10, hw_srng::MISC_ENABLE);
    hwio_write(group + 0x1C, (uint32_t)(uintptr_t)&g_dma.cmd_tail);
    hwio_write(group + 0x20, 0);
}

class HwTqmAnnounce : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&g_dma, 0, sizeof(g_dma));
        memset(g_dma.frame, 0x3C, sizeof(g_dma.frame));
        ASSERT_EQ(kora_bus_map_set(0, (uintptr_t)&g_dma, (uint32_t)(uintptr_t)&g_dma, sizeof(g_dma)), KORA_EOK);
        hw_model::reset();
        hw_srng::install();
        hw_tqm::install();
        hw_tqm_msduq::reset();
    }
    void TearDown() override
    {
        hw_tqm_msduq::reset();
        hw_tqm::uninstall();
        hw_srng::uninstall();
        kora_sim::bus_map_reset();
    }
    /* A 60-byte frame of peer's TID tid (the host's peer-form metadata). */
    static bool frame(uint32_t peer, uint32_t tid)
    {
        return hw_tqm_msduq::enqueue(0x1000, 60, peer << 2, 1, tid, g_dma.frame);
    }
    /* Address-search entries and hardware peer records as the chip lays
     * them out: from byte 304, four blocks of nine 12-byte entries (entry
     * 0 the non-QoS TID 16, entries 1-8 TIDs 0-7), each a bus address's
     * low word at +0 and its high byte at +10.  Peer 5's record names its
     * entry 0's descriptor in every TID entry of block 2 (a peer without
     * QoS); peer 9's a descriptor of its own per TID (entry 0 too). */
    static void place_records()
    {
        const auto put32 = [](uint8_t *p, uint32_t v) { memcpy(p, &v, 4); };
        const auto bus = [](const void *p) { return (uint32_t)(uintptr_t)p; };
        const auto entry = [&](uint32_t i, uint32_t peer, const void *rec) {
            uint8_t *e = g_dma.ast + 64 * i;
            const uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, (uint8_t)(0x40 + i)};
            put32(e, mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24);
            put32(e + 4, mac[4] | mac[5] << 8 | 1u << 21 | 3u << 19);
            put32(e + 12, bus(rec));
            put32(e + 32, peer);
        };
        entry(0, 5, g_dma.rec[0]);
        entry(1, 9, g_dma.rec[1]);
        /* Peer 5, block 2: descriptor 0x2_0000_4A00 in entry 0 and every TID entry. */
        for (uint32_t e = 0; e < 9; e++) {
            uint8_t *q = g_dma.rec[0] + 304 + 2 * 108 + 12 * e;
            put32(q, 0x00004A00u);
            q[10] = 0x02;
        }
        /* Peer 9, block 0: entry 0 and each TID entry a descriptor of its own. */
        for (uint32_t e = 0; e < 9; e++)
            put32(g_dma.rec[1] + 304 + 12 * e, 0x00005000u + 0x40u * e);
        hwio_write(hw_model::AST_TABLE_LO, bus(g_dma.ast));
        hwio_write(hw_model::AST_TABLE_HI, 0);
        hwio_write(hw_model::AST_COUNT, 4);
    }
    /* The statuses written on the ring so far, as (queue, count). */
    static std::vector<std::pair<uint32_t, uint32_t>> posted()
    {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        const uint32_t head = __atomic_load_n(&g_dma.status_head, __ATOMIC_ACQUIRE);
        for (uint32_t w = 0; w < head; w += TQM_ST_WORDS) {
            const uint32_t *st = &g_dma.status[w];
            EXPECT_EQ(tqm_st_field(st[0], TQM_ST_TAG_SHIFT, TQM_ST_TAG_WIDTH), TQM_ST_TAG_ADD_MSDU);
            v.emplace_back(tqm_st_field(st[TQM_ST_ADD_QNUM_WORD], TQM_ST_ADD_QNUM_SHIFT, TQM_ST_ADD_QNUM_WIDTH),
                           tqm_st_field(st[TQM_ST_ADD_COUNT_WORD], TQM_ST_ADD_COUNT_SHIFT, TQM_ST_ADD_COUNT_WIDTH));
        }
        return v;
    }
};

/* Golden bytes of the add-MSDU status of peer 0x123's TID 6 queue after
 * 0x1234 MSDUs landed on it: tag 270 and length 72 in the header, no
 * command number (raised by the TQM itself), executed, the count in word
 * 5 and the queue number (0x92360) in word 12. */
TEST_F(HwTqmAnnounce, AnAddMsduStatusGoldenBytes)
{
    uint32_t st[TQM_ST_WORDS];
    memset(st, 0xEE, sizeof(st));
    hw_tqm_msduq::add_msdu_status(hw_tqm_msduq::queue_number(0x123, 6), 0x1234, st);
    uint8_t want[TQM_ST_BYTES] = {};
    const uint8_t hdr[4] = {0x1C, 0x22, 0x01, 0x00};
    memcpy(want, hdr, 4);
    want[20] = 0x34;
    want[21] = 0x12;
    want[48] = 0x60;
    want[49] = 0x23;
    want[50] = 0x09;
    EXPECT_EQ(memcmp(st, want, sizeof(want)), 0);
}

/* A frame landing on an empty queue is announced; every queue that took
 * frames gets one status with what it took since its last one; nothing
 * new posts nothing; frames the ring has no room for stay owed and are
 * announced once it has. */
TEST_F(HwTqmAnnounce, EachQueueThatTookFramesIsAnnouncedOnceWithItsCount)
{
    program_status_ring();
    const uint32_t q50 = hw_tqm_msduq::queue_number(5, 0), q53 = hw_tqm_msduq::queue_number(5, 3),
                   q90 = hw_tqm_msduq::queue_number(9, 0);
    ASSERT_TRUE(frame(5, 0));
    EXPECT_EQ(hw_tqm_msduq::announce(), 1u);
    EXPECT_EQ(posted(), (std::vector<std::pair<uint32_t, uint32_t>>{{q50, 1}}));
    EXPECT_EQ(hw_tqm_msduq::announce(), 0u) << "nothing landed since";

    ASSERT_TRUE(frame(5, 0));
    ASSERT_TRUE(frame(5, 3));
    ASSERT_TRUE(frame(5, 0));
    ASSERT_TRUE(frame(9, 0));
    ASSERT_FALSE(frame(5, 9)) << "a refused frame is not announced";
    EXPECT_EQ(hw_tqm_msduq::announce(), 3u);
    EXPECT_EQ(posted(), (std::vector<std::pair<uint32_t, uint32_t>>{{q50, 1}, {q50, 2}, {q53, 1}, {q90, 1}}));
    EXPECT_EQ(hw_tqm_msduq::get_counters().announced, 4u);

    /* Three more fill the ring (8 entries, one kept free): the next count
     * waits until the firmware read some. */
    for (uint32_t peer : {10u, 11u, 12u})
        ASSERT_TRUE(frame(peer, 1));
    EXPECT_EQ(hw_tqm_msduq::announce(), 3u);
    ASSERT_TRUE(frame(9, 0));
    ASSERT_TRUE(frame(9, 0));
    EXPECT_EQ(hw_tqm_msduq::announce(), 0u);
    EXPECT_EQ(hw_tqm_msduq::announce(), 0u);
    EXPECT_EQ(g_dma.status_head, 7u * TQM_ST_WORDS);
    hwio_write(TQM_TAIL_REG7, 4u * TQM_ST_WORDS); /* the firmware read four */
    EXPECT_EQ(hw_tqm_msduq::announce(), 1u);
    const uint32_t *st = &g_dma.status[7 * TQM_ST_WORDS];
    EXPECT_EQ(tqm_st_field(st[TQM_ST_ADD_QNUM_WORD], TQM_ST_ADD_QNUM_SHIFT, TQM_ST_ADD_QNUM_WIDTH), q90);
    EXPECT_EQ(tqm_st_field(st[TQM_ST_ADD_COUNT_WORD], TQM_ST_ADD_COUNT_SHIFT, TQM_ST_ADD_COUNT_WIDTH), 2u)
        << "both frames the full ring kept waiting, in one status";
    EXPECT_EQ(hw_tqm_msduq::announce(), 0u);
}

/* Frames a full ring kept waiting go as soon as the firmware reads some
 * statuses (its tail write), with no further host frame to carry them: a
 * host waiting for those frames' releases would otherwise wait for ever. */
TEST_F(HwTqmAnnounce, FramesAFullRingKeptWaitingGoWithTheFirmwaresNextRead)
{
    hw_tqm_msduq::install();
    program_status_ring();
    for (uint32_t peer = 1; peer <= 7; peer++)
        ASSERT_TRUE(frame(peer, 0));
    EXPECT_EQ(hw_tqm_msduq::announce(), 7u) << "the ring is full (one entry kept free)";
    ASSERT_TRUE(frame(20, 3));
    EXPECT_EQ(hw_tqm_msduq::announce(), 0u);
    EXPECT_EQ(posted().size(), 7u);
    hwio_write(TQM_TAIL_REG7, 2u * TQM_ST_WORDS); /* the firmware read two */
    EXPECT_EQ(g_dma.status_head, 0u) << "the waiting frame's status follows the read at once (the ring wraps)";
    const uint32_t *st = &g_dma.status[7 * TQM_ST_WORDS];
    EXPECT_EQ(tqm_st_field(st[TQM_ST_ADD_QNUM_WORD], TQM_ST_ADD_QNUM_SHIFT, TQM_ST_ADD_QNUM_WIDTH),
              hw_tqm_msduq::queue_number(20, 3));
    EXPECT_EQ(tqm_st_field(st[TQM_ST_ADD_COUNT_WORD], TQM_ST_ADD_COUNT_SHIFT, TQM_ST_ADD_COUNT_WIDTH), 1u);
    EXPECT_EQ(hw_tqm_msduq::announce(), 0u) << "nothing is owed any more";
    hw_tqm_msduq::uninstall();
}

/* The queue a host frame lands on is the one the peer's hardware peer
 * record places its TID on (place_records): all frames of peer 5 (without
 * QoS) go to its default queue, numbered with TID 0.  Peer 9's TID 0 is
 * its own and peer 20 has no search entry: their frames keep their TIDs'
 * queues. */
TEST_F(HwTqmAnnounce, AFramesQueueIsTheOneItsPeersRecordPlacesItsTidOn)
{
    place_records();
    struct row {
        uint32_t peer, tid, queue_tid;
    };
    const row rows[] = {{5, 0, 0}, {5, 5, 0}, {5, 7, 0}, {9, 0, 0}, {9, 5, 5}, {9, 7, 7}, {20, 3, 3}};
    for (const row &r : rows) {
        SCOPED_TRACE("peer " + std::to_string(r.peer) + " tid " + std::to_string(r.tid));
        hw_tqm_msduq::reset();
        ASSERT_TRUE(frame(r.peer, r.tid));
        EXPECT_EQ(hw_tqm_msduq::depth(hw_tqm_msduq::queue_number(r.peer, r.queue_tid)), 1u);
        EXPECT_EQ(hw_tqm_msduq::busy_queues().size(), 1u);
    }
}

/* The peer flush, a generic command (tag 300, sub-operation 4 in word 7)
 * on command ring 0 naming the peer in word 4 and its TIDs in word 6,
 * empties exactly the queues of that peer its mask names: bit t the queue
 * of TID t, bit 16 the default queue of a peer without QoS, 0 all of the
 * peer's.  Its status (tag 302) carries the command number and, in word
 * 5, the MSDUs taken off; the MSDUs the flushed queues still owed the
 * firmware are never announced, those of the other queues still are.
 * Frames: peer 5 (without QoS) TIDs 0, 6 and 0 (all on its default
 * queue), peer 9 TID 0 once and TID 5 twice, peer 20 TID 3. */
TEST_F(HwTqmAnnounce, APeerFlushEmptiesExactlyTheQueuesItNamesAndSaysHowMany)
{
    const uint32_t q5 = hw_tqm_msduq::queue_number(5, 0), q90 = hw_tqm_msduq::queue_number(9, 0),
                   q95 = hw_tqm_msduq::queue_number(9, 5), q20 = hw_tqm_msduq::queue_number(20, 3);
    struct row {
        const char *name;
        uint32_t peer, mask;
        std::vector<uint32_t> emptied;
    };
    const row rows[] = {
        {"peer 9, TID 5", 9, 1u << 5, {q95}},
        {"peer 9, TID 0", 9, 1u << 0, {q90}},
        {"peer 9, every TID", 9, 0, {q90, q95}},
        {"peer 5, the non-QoS TID", 5, 1u << 16, {q5}},
        {"peer 5, TID 0 (not its default queue)", 5, 1u << 0, {}},
        {"peer 20, TIDs 3 and 4", 20, 1u << 3 | 1u << 4, {q20}},
        {"peer 7 (no queue)", 7, 0, {}},
    };
    const std::vector<std::pair<uint32_t, uint32_t>> frames = {{5, 0}, {5, 6}, {5, 0}, {9, 0}, {9, 5}, {9, 5}, {20, 3}};
    uint32_t number = 0x100;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        /* A fresh model and rings for each row. */
        TearDown();
        SetUp();
        hw_tqm_msduq::install();
        place_records();
        program_status_ring();
        program_cmd_ring();
        for (const auto &[peer, tid] : frames)
            ASSERT_TRUE(frame(peer, tid));
        const std::map<uint32_t, uint32_t> before = {{q5, 3}, {q90, 1}, {q95, 2}, {q20, 1}};
        for (const auto &[q, n] : before)
            ASSERT_EQ(hw_tqm_msduq::depth(q), n);
        uint32_t *c = g_dma.cmd;
        c[0] = 300u << 1 | 72u << 10;
        c[2] = ++number;
        c[3] = 1u; /* a status, on ring 0 */
        c[4] = r.peer;
        c[6] = r.mask;
        c[7] = 4;
        hwio_write(TQM_HEAD_REG3, 20);
        ASSERT_EQ(g_dma.status_head, (uint32_t)TQM_ST_WORDS) << "the flush's status, and no add-MSDU status before it";
        uint32_t removed = 0;
        for (const auto &[q, n] : before) {
            const bool gone = std::find(r.emptied.begin(), r.emptied.end(), q) != r.emptied.end();
            EXPECT_EQ(hw_tqm_msduq::depth(q), gone ? 0u : n) << std::hex << q;
            removed += gone ? n : 0u;
        }
        /* Golden bytes of the status: tag 302 and length 72, the command
         * number, executed, the count in word 5. */
        uint8_t want[TQM_ST_BYTES] = {};
        const uint8_t hdr[4] = {0x5C, 0x22, 0x01, 0x00};
        memcpy(want, hdr, 4);
        memcpy(want + 8, &number, 4);
        want[20] = (uint8_t)removed;
        EXPECT_EQ(memcmp(g_dma.status, want, sizeof(want)), 0);
        EXPECT_EQ(hw_tqm_msduq::get_counters().flushed, removed);
        /* What the flushed queues owed is not announced; the rest is. */
        EXPECT_EQ(hw_tqm_msduq::announce(), before.size() - r.emptied.size());
        for (uint32_t w = TQM_ST_WORDS; w < g_dma.status_head; w += TQM_ST_WORDS) {
            const uint32_t q =
                tqm_st_field(g_dma.status[w + TQM_ST_ADD_QNUM_WORD], TQM_ST_ADD_QNUM_SHIFT, TQM_ST_ADD_QNUM_WIDTH);
            EXPECT_EQ(std::find(r.emptied.begin(), r.emptied.end(), q), r.emptied.end()) << std::hex << q;
        }
        hw_tqm_msduq::uninstall();
    }
}

/* While the TQM holds its statuses, status ring 0 keeps its order for a
 * peer flush: MSDUs queued after the flush are announced after its status,
 * at the release, so the firmware (which counts the flushed queues from 0
 * once it reads the flush's status) never counts them before it.  A held
 * status of another command keeps nothing back.  Rows: the held command's
 * sub-operation and the statuses on the ring, in order, before and after
 * the release (Fn the command's status counting n MSDUs removed, An an
 * add of n MSDUs: the two queued first, then the one queued while held). */
TEST_F(HwTqmAnnounce, AnAddAfterAHeldPeerFlushFollowsItsStatusAtTheRelease)
{
    const uint32_t q95 = hw_tqm_msduq::queue_number(9, 5);
    struct row {
        const char *name;
        uint32_t sub;
        std::vector<std::string> held, released;
    };
    const row rows[] = {
        {"a peer flush held", 4, {"A2"}, {"A2", "F2", "A1"}},
        {"an MSDU-queue flush held", 5, {"A2", "A1"}, {"A2", "A1", "F0"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        hw_tqm_msduq::install();
        place_records();
        program_status_ring();
        program_cmd_ring();
        const auto ring = [&] {
            std::vector<std::string> v;
            const uint32_t head = __atomic_load_n(&g_dma.status_head, __ATOMIC_ACQUIRE);
            for (uint32_t w = 0; w < head; w += TQM_ST_WORDS) {
                const uint32_t *st = &g_dma.status[w];
                const uint32_t tag = tqm_st_field(st[0], TQM_ST_TAG_SHIFT, TQM_ST_TAG_WIDTH);
                if (tag == TQM_ST_TAG_ADD_MSDU) {
                    EXPECT_EQ(tqm_st_field(st[TQM_ST_ADD_QNUM_WORD], TQM_ST_ADD_QNUM_SHIFT, TQM_ST_ADD_QNUM_WIDTH),
                              q95);
                    v.push_back("A" + std::to_string(tqm_st_field(
                                          st[TQM_ST_ADD_COUNT_WORD], TQM_ST_ADD_COUNT_SHIFT, TQM_ST_ADD_COUNT_WIDTH)));
                } else {
                    v.push_back("F" + std::to_string(tqm_st_field(st[TQM_ST_FLUSH_COUNT_WORD],
                                                                  TQM_ST_FLUSH_COUNT_SHIFT,
                                                                  TQM_ST_FLUSH_COUNT_WIDTH)));
                }
            }
            return v;
        };
        ASSERT_TRUE(frame(9, 5));
        ASSERT_TRUE(frame(9, 5));
        ASSERT_EQ(hw_tqm_msduq::announce(), 1u);
        hw_tqm::hold_status(true);
        uint32_t *c = g_dma.cmd;
        c[0] = 300u << 1 | 72u << 10;
        c[2] = 0x321;
        c[3] = 1u;
        c[4] = 9;
        c[6] = 1u << 5;
        c[7] = r.sub;
        hwio_write(TQM_HEAD_REG3, 20);
        ASSERT_EQ(hw_tqm::held_count(), 1u);
        ASSERT_TRUE(frame(9, 5));
        (void)hw_tqm_msduq::announce();
        EXPECT_EQ(ring(), r.held);
        hw_tqm::hold_status(false);
        EXPECT_EQ(ring(), r.released);
        EXPECT_EQ(hw_tqm_msduq::depth(q95), r.sub == 4 ? 1u : 3u);
        /* Nothing is owed twice: a later announce finds nothing. */
        EXPECT_EQ(hw_tqm_msduq::announce(), 0u);
        hw_tqm_msduq::uninstall();
    }
}

/* A status that finds its status ring full waits for room, as the TQM
 * waits, and goes before anything announced later: a peer flush answered
 * while the firmware has not read the ring is neither lost nor passed by
 * the add status of an MSDU queued after it.  Ring 0 holds 7 statuses:
 * the adds of peer 9's TIDs 0-6 fill it.  Ring 1 waits alike. */
TEST_F(HwTqmAnnounce, AStatusThatFindsItsRingFullWaitsAndGoesFirst)
{
    hw_tqm_msduq::install();
    place_records();
    program_status_ring();
    program_cmd_ring();
    for (uint32_t t = 0; t < 7; t++)
        ASSERT_TRUE(frame(9, t));
    ASSERT_EQ(hw_tqm_msduq::announce(), 7u);
    ASSERT_EQ(g_dma.status_head, 7u * TQM_ST_WORDS) << "full";
    uint32_t *c = g_dma.cmd;
    c[0] = 300u << 1 | 72u << 10;
    c[2] = 0x322;
    c[3] = 1u;
    c[4] = 9;
    c[6] = 1u << 5;
    c[7] = 4;
    hwio_write(TQM_HEAD_REG3, 20);
    EXPECT_EQ(hw_tqm_msduq::depth(hw_tqm_msduq::queue_number(9, 5)), 0u) << "carried out";
    ASSERT_TRUE(frame(9, 5));
    EXPECT_EQ(hw_tqm_msduq::announce(), 0u);
    EXPECT_EQ(g_dma.status_head, 7u * TQM_ST_WORDS);
    /* The firmware reads the seven: the flush's status, then the add. */
    hwio_write(TQM_TAIL_REG7, 7u * TQM_ST_WORDS);
    ASSERT_EQ(g_dma.status_head, TQM_ST_WORDS) << "two more, the ring wrapped";
    const uint32_t *f = &g_dma.status[7 * TQM_ST_WORDS], *a = &g_dma.status[0];
    EXPECT_EQ(tqm_st_field(f[0], TQM_ST_TAG_SHIFT, TQM_ST_TAG_WIDTH), 302u);
    EXPECT_EQ(f[2], 0x322u);
    EXPECT_EQ(tqm_st_field(f[TQM_ST_FLUSH_COUNT_WORD], TQM_ST_FLUSH_COUNT_SHIFT, TQM_ST_FLUSH_COUNT_WIDTH), 1u);
    EXPECT_EQ(tqm_st_field(a[0], TQM_ST_TAG_SHIFT, TQM_ST_TAG_WIDTH), TQM_ST_TAG_ADD_MSDU);
    EXPECT_EQ(tqm_st_field(a[TQM_ST_ADD_QNUM_WORD], TQM_ST_ADD_QNUM_SHIFT, TQM_ST_ADD_QNUM_WIDTH),
              hw_tqm_msduq::queue_number(9, 5));
    EXPECT_EQ(tqm_st_field(a[TQM_ST_ADD_COUNT_WORD], TQM_ST_ADD_COUNT_SHIFT, TQM_ST_ADD_COUNT_WIDTH), 1u);
    EXPECT_EQ(hw_tqm::waiting_count(), 0u);

    /* Status ring 1 the same way: two statuses of commands asking for it,
     * one room; the second goes with the firmware's read. */
    program_status_ring1();
    for (uint32_t k = 0; k < 2; k++) {
        uint32_t *e = g_dma.cmd + 20 * (1 + k);
        memset(e, 0, 80);
        e[0] = 300u << 1 | 72u << 10;
        e[2] = 0x330 + k;
        e[3] = 1u | 1u << 12;
        e[7] = 5;
    }
    hwio_write(TQM_HEAD_REG3, 60);
    EXPECT_EQ(g_dma.status1_head, (uint32_t)TQM_ST_WORDS);
    EXPECT_EQ(g_dma.status1[2], 0x330u);
    EXPECT_EQ(hw_tqm::waiting_count(), 1u);
    hwio_write(TQM_TAIL_REG6, TQM_ST_WORDS);
    EXPECT_EQ(g_dma.status1_head, 0u) << "the second, the ring wrapped";
    EXPECT_EQ(g_dma.status1[TQM_ST_WORDS + 2], 0x331u);
    EXPECT_EQ(hw_tqm::waiting_count(), 0u);
    hw_tqm_msduq::uninstall();
}

}  // namespace
