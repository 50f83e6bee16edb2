/*
 * The event trace ring: record layout, filter, laps, streaming in chunks
 * to the packet-information path, suspend generations and concurrent
 * recorders.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/dump_layers.h"
#include "wal/wal_soc.h"

namespace {

constexpr uint32_t kRingBytes = WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE;
alignas(64) uint8_t g_trace_arena[kRingBytes + 4096];

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

class DbgTrace : public ::testing::Test {
protected:
    test_support::dump_layers layers_;

    void SetUp() override
    {
        memset(g_trace_arena, 0xEE, sizeof(g_trace_arena));
        saved_arena_ = *cmnos_allocram_arena_get(WLAN_DBG_TRACE_ARENA);
        cmnos_allocram_arena_set(WLAN_DBG_TRACE_ARENA, g_trace_arena, sizeof(g_trace_arena), 4,
                                 WLAN_DBG_TRACE_ARENA);
        blk_ = std::make_unique<cmnos_thread_blk>();
        memset(blk_.get(), 0, sizeof(cmnos_thread_blk));
        blk_->thread_id = WLAN_DBG_TRACE_SIG_THREAD;
        kora_signal64_init(&blk_->sig_obj);
        blk_->sig = &blk_->sig_obj;
        saved_ = cmnos_sig_tbls[WLAN_DBG_TRACE_SIG_THREAD].blk;
        cmnos_sig_tbls[WLAN_DBG_TRACE_SIG_THREAD].blk = blk_.get();
        wlan_dbg_trace_init();
        sent0_ = wal_soc_pkt_info_post_ext_last()->count;
    }
    void TearDown() override
    {
        cmnos_sig_tbls[WLAN_DBG_TRACE_SIG_THREAD].blk = saved_;
        kora_signal64_destroy(&blk_->sig_obj);
        /* Arena 1 goes back to what the other suites set; the ring itself
         * stays in this file's buffer, so later records land there. */
        const cmnos_allocram_arena &a = saved_arena_;
        cmnos_allocram_arena_set(WLAN_DBG_TRACE_ARENA, (void *)(uintptr_t)a.start, a.size, a.align,
                                 a.fallback);
    }

    const wlan_dbg_trace_ctl *ctl() { return wlan_dbg_trace_ctl_get(); }
    const uint8_t *slot(uint32_t i) { return ctl()->recs + i * WLAN_DBG_TRACE_REC_SIZE; }
    /* n records of module 1, category 1, the record number as event id. */
    void fill(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++)
            wlan_dbg_trace_record(1, i, 1, &i, 4);
    }
    bool sig19() { return (kora_signal64_get(blk_->sig) >> WLAN_DBG_TRACE_SIG) & 1u; }
    void clear_sig() { kora_signal64_clear(blk_->sig, ~0ull); }
    uint32_t sends() { return wal_soc_pkt_info_post_ext_last()->count - sent0_; }

    std::unique_ptr<cmnos_thread_blk> blk_;
    cmnos_thread_blk *saved_ = nullptr;
    cmnos_allocram_arena saved_arena_{};
    uint32_t sent0_ = 0;
};

TEST_F(DbgTrace, InitPlacesTheRingInArenaOneAndStartsWithStreamingOff)
{
    EXPECT_GE(ctl()->recs, g_trace_arena);
    EXPECT_LE(ctl()->recs + kRingBytes, g_trace_arena + sizeof(g_trace_arena));
    EXPECT_EQ(ctl()->num_recs, 8192u);
    EXPECT_EQ(ctl()->rec_size, 48u);
    EXPECT_EQ(ctl()->flags, 4u);
    EXPECT_EQ(ctl()->wr_cnt, 0u);
    const wlan_dbg_trace_filter *f = wlan_dbg_trace_filter_get();
    EXPECT_EQ(f->module_en[0], 0xFFFFFFFFu);
    EXPECT_EQ(f->module_en[1], 0u);
    EXPECT_EQ(f->cat_mask[0], 0u);
    EXPECT_EQ(f->cat_mask[1], 0x1Eu);
    EXPECT_EQ(f->cat_mask[20], 0x1Eu);
    EXPECT_EQ(f->cat_mask[21], 0u);
}

TEST_F(DbgTrace, RecordBytesAreGolden)
{
    wlan_dbg_trace_suspend(1);  /* generation 1 */
    const uint8_t data[10] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
    /* Module byte 5 with thread id 1 in bits 8-12 and bits above 12 that
     * the record does not keep. */
    wlan_dbg_trace_record(0x30105, 0x11223344, 2, data, sizeof(data));
    const uint8_t golden[48] = {
        0x05, 0x21, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0xA0, 0xA1, 0xA2, 0xA3,
        0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(0, memcmp(slot(0), golden, sizeof(golden)));
    EXPECT_EQ(ctl()->wr_cnt, 1u);
    EXPECT_EQ(ctl()->last_slot, 0u);
}

TEST_F(DbgTrace, DataAboveFortyBytesKeepsFortyAndLeavesTheNextSlot)
{
    uint8_t data[50];
    for (uint32_t i = 0; i < sizeof(data); i++)
        data[i] = (uint8_t)(i + 1);
    wlan_dbg_trace_record(1, 7, 1, data, sizeof(data));
    EXPECT_EQ(0, memcmp(slot(0) + 8, data, 40));
    const uint8_t zero[48] = {};
    EXPECT_EQ(0, memcmp(slot(1), zero, sizeof(zero)));
    /* A null data pointer writes the header only. */
    wlan_dbg_trace_record(1, 8, 1, nullptr, 40);
    EXPECT_EQ(le32(slot(1) + 4), 8u);
    EXPECT_EQ(0, memcmp(slot(1) + 8, zero, 40));
}

struct FilterCase {
    const char *name;
    uint32_t module;
    uint32_t category;
    bool kept;
};

TEST_F(DbgTrace, InitialFilterKeepsModulesOneToTwentyInCategoriesOneToFour)
{
    const FilterCase cases[] = {
        {"module 0 has no categories", 0, 1, false},
        {"module 0 category 0", 0, 0, false},
        {"module 1 category 1", 1, 1, true},
        {"module 1 category 4", 1, 4, true},
        {"module 1 category 0", 1, 0, false},
        {"module 1 category 5", 1, 5, false},
        {"module 20 category 3", 20, 3, true},
        {"module 21 category 3", 21, 3, false},
        {"module 40 (disabled word)", 40, 1, false},
        {"category past the mask byte", 1, 33, false},
        {"thread id in bits 8-12 ignored by the filter", 0x1F01, 2, true},
    };
    for (const FilterCase &c : cases) {
        uint32_t before = ctl()->wr_cnt;
        wlan_dbg_trace_record(c.module, 1, c.category, nullptr, 0);
        EXPECT_EQ(ctl()->wr_cnt - before, c.kept ? 1u : 0u) << c.name;
    }
}

TEST_F(DbgTrace, MaskChangesGateModulesAndCategories)
{
    wlan_dbg_trace_set_category_mask(0, 0x01);
    wlan_dbg_trace_record(0, 1, 0, nullptr, 0);
    EXPECT_EQ(ctl()->wr_cnt, 1u);
    wlan_dbg_trace_set_module_mask(0, 0xFFFFFFFEu);  /* module 0 off */
    wlan_dbg_trace_record(0, 1, 0, nullptr, 0);
    EXPECT_EQ(ctl()->wr_cnt, 1u);
    wlan_dbg_trace_set_category_mask(40, 0x80);
    wlan_dbg_trace_record(40, 1, 7, nullptr, 0);
    EXPECT_EQ(ctl()->wr_cnt, 1u);  /* module 40's word still off */
    wlan_dbg_trace_set_module_mask(1, 1u << 8);
    wlan_dbg_trace_record(40, 1, 7, nullptr, 0);
    EXPECT_EQ(ctl()->wr_cnt, 2u);
}

TEST_F(DbgTrace, OutOfRangeMaskIndexesAreIgnored)
{
    wlan_dbg_trace_filter before;
    memcpy(&before, wlan_dbg_trace_filter_get(), sizeof(before));
    wlan_dbg_trace_set_module_mask(WLAN_DBG_TRACE_MODULE_WORDS, 0xFFFFFFFFu);
    wlan_dbg_trace_set_module_mask(0xFFFFFFFFu, 0xFFFFFFFFu);
    wlan_dbg_trace_set_category_mask(WLAN_DBG_TRACE_MODULES, 0xFF);
    wlan_dbg_trace_set_category_mask(0x80000000u, 0xFF);
    EXPECT_EQ(0, memcmp(&before, wlan_dbg_trace_filter_get(), sizeof(before)));
}

TEST_F(DbgTrace, RecordAfterTheLastSlotLapsToSlotZero)
{
    fill(WLAN_DBG_TRACE_NUM_RECS);
    EXPECT_EQ(slot(0)[3] >> 6, 0u);
    EXPECT_EQ(ctl()->last_slot, 8191u);
    wlan_dbg_trace_record(2, 0xBEEF, 1, nullptr, 0);
    EXPECT_EQ(ctl()->last_slot, 0u);
    EXPECT_EQ(le32(slot(0)), 0x40000002u);
    EXPECT_EQ(le32(slot(0) + 4), 0xBEEFu);
    EXPECT_EQ(le32(slot(1)) >> 30, 0u);  /* slot 1 still from lap 0 */
}

TEST_F(DbgTrace, StreamingOffRaisesNothing)
{
    fill(3 * WLAN_DBG_TRACE_NUM_RECS);
    EXPECT_FALSE(sig19());
    EXPECT_EQ(ctl()->flags, 4u);
}

TEST_F(DbgTrace, SixtyOneRecordsAfterStreamStartRaiseOnceAndSendOneChunk)
{
    fill(5);  /* last slot 4 */
    wlan_dbg_trace_stream_start();
    EXPECT_EQ(ctl()->flags, 1u);
    EXPECT_EQ(ctl()->first_unsent, 4u);
    fill(60);
    EXPECT_FALSE(sig19());
    fill(1);
    EXPECT_TRUE(sig19());
    EXPECT_EQ(ctl()->flags, 3u);
    clear_sig();
    fill(100);  /* request pending: no second raise */
    EXPECT_FALSE(sig19());

    EXPECT_EQ(wlan_dbg_trace_send_chunk(nullptr), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    const wal_soc_pkt_info_post_rec *r = wal_soc_pkt_info_post_ext_last();
    EXPECT_EQ(sends(), 1u);
    EXPECT_EQ(r->data, slot(4));
    EXPECT_EQ(r->type, 27u);
    EXPECT_EQ(r->length, 60u * 48u);
    EXPECT_EQ(r->reserved, 0u);
    EXPECT_EQ(r->subtype, 0u);
    EXPECT_EQ(r->mac_id, 0u);
    EXPECT_EQ(ctl()->first_unsent, 64u);
    EXPECT_EQ(ctl()->flags, 1u);
}

TEST_F(DbgTrace, ChunkWithTooFewWaitingSendsNothingButClearsTheRequest)
{
    fill(1);
    wlan_dbg_trace_stream_start();
    fill(59);
    wlan_dbg_trace_send_chunk(nullptr);
    EXPECT_EQ(sends(), 0u);
    EXPECT_EQ(ctl()->first_unsent, 0u);
    EXPECT_EQ(ctl()->flags & WLAN_DBG_TRACE_F_SEND_REQ, 0u);
}

TEST_F(DbgTrace, ChunkStopsAtTheEndOfTheRing)
{
    fill(8150);  /* last slot 8149 */
    wlan_dbg_trace_stream_start();
    fill(61);    /* slots 8150..8191 and 0..18 */
    EXPECT_TRUE(sig19());
    wlan_dbg_trace_send_chunk(nullptr);
    const wal_soc_pkt_info_post_rec *r = wal_soc_pkt_info_post_ext_last();
    EXPECT_EQ(sends(), 1u);
    EXPECT_EQ(r->data, slot(8149));
    EXPECT_EQ(r->length, 43u * 48u);
    EXPECT_EQ(r->type, 27u);
    EXPECT_EQ(ctl()->first_unsent, 0u);
    /* The records sent are the ones written, in order. */
    EXPECT_EQ(le32(slot(8149) + 4), 8149u);
    EXPECT_EQ(le32(slot(8191) + 4), 41u);
}

TEST_F(DbgTrace, SuspendAndResumeEachStartAGeneration)
{
    struct Step {
        uint32_t enable;
        uint32_t gen;
        uint32_t suspend;
    };
    const Step steps[] = {{1, 1, 1}, {1, 1, 1}, {0, 2, 0}, {0, 2, 0}, {1, 3, 1}, {0, 4, 0},
                          {1, 5, 1}, {0, 6, 0}, {1, 7, 1}, {0, 8, 0}};
    uint32_t i = 0;
    for (const Step &s : steps) {
        uint32_t mark = wlan_log_mem_written();
        wlan_dbg_trace_suspend(s.enable);
        const wlan_dbg_trace_filter *f = wlan_dbg_trace_filter_get();
        EXPECT_EQ(f->suspend_gen, s.gen) << "step " << i;
        EXPECT_EQ(f->suspend, s.suspend) << "step " << i;
        if (s.suspend) {
            EXPECT_EQ(f->state, 0u);
        }
        wlan_dbg_trace_record(1, i, 1, nullptr, 0);
        EXPECT_EQ((le32(slot(i)) >> 13) & 7u, s.gen & 7u) << "step " << i;

        bool logged = false;
        for (uint32_t seq = mark; seq < wlan_log_mem_written(); seq++) {
            wlan_log_mem_rec rec{};
            if (!wlan_log_mem_read(seq, &rec))
                continue;
            if (strcmp(wlan_log_desc_at(rec.desc_index)->fmt,
                       "suspend_en:%d, module %d, evt_trace_in_suspend %d") != 0)
                continue;
            logged = true;
            ASSERT_EQ(rec.nargs, 3u);
            EXPECT_EQ(rec.args[0], s.enable);
            EXPECT_EQ(rec.args[1], 0u);
            EXPECT_EQ(rec.args[2], s.suspend);
        }
        EXPECT_TRUE(logged) << "step " << i;
        i++;
    }
}

/* A second WLAN start starts the ring over in the same record array: the
 * arena never frees, so taking a new one each time would drain it. */
TEST_F(DbgTrace, InitStartsAnEmptyRingInTheSameArray)
{
    fill(10);
    const uint8_t *before = ctl()->recs;
    wlan_dbg_trace_init();
    EXPECT_EQ(ctl()->recs, before);
    EXPECT_EQ(ctl()->wr_cnt, 0u);
    EXPECT_EQ(le32(slot(5) + 4), 0u);
}

TEST_F(DbgTrace, ConcurrentRecordersGetDistinctSlots)
{
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kEach = WLAN_DBG_TRACE_NUM_RECS / kThreads;
    std::vector<std::thread> ts;
    for (uint32_t t = 0; t < kThreads; t++) {
        ts.emplace_back([t] {
            for (uint32_t i = 0; i < kEach; i++) {
                uint32_t tag = t << 16 | i;
                wlan_dbg_trace_record(1 + t, tag, 1, &tag, 4);
            }
        });
    }
    for (std::thread &th : ts)
        th.join();
    EXPECT_EQ(ctl()->wr_cnt, WLAN_DBG_TRACE_NUM_RECS);
    std::set<uint32_t> tags;
    for (uint32_t s = 0; s < WLAN_DBG_TRACE_NUM_RECS; s++) {
        uint32_t w0 = le32(slot(s));
        uint32_t tag = le32(slot(s) + 4);
        EXPECT_EQ(w0 >> 30, 0u);
        EXPECT_EQ(w0 & 0x1FFFu, (tag >> 16) + 1);
        EXPECT_EQ(le32(slot(s) + 8), tag);
        tags.insert(tag);
    }
    EXPECT_EQ(tags.size(), (size_t)WLAN_DBG_TRACE_NUM_RECS);
}

}  // namespace
