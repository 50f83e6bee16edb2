/*
 * Inter-thread messages: calls run in place on the sender's own thread,
 * the slot bytes a queued call and a payload leave in the FIFO memory,
 * wrapping at the end of the ring, a full FIFO for send, reserve and
 * alloc, the drain's message and time budgets, and the bound on message
 * ids.  The receiving thread is held in its blocker row while a test
 * looks at its FIFO, so nothing drains under the test's eyes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/plat_test_util.h"

using namespace thr_test;
using ::testing::ExitedWithCode;

namespace {

constexpr uint32_t kTid = 2;
constexpr const char *kName = "WLAN TAC0";
constexpr uint32_t kRecId = 10;   /* kind-1 handler that notes its arguments */
constexpr uint32_t kDataId = 12;  /* kind-2 handler that notes its payload */

std::string hex(uint64_t v)
{
    char b[24];
    snprintf(b, sizeof(b), "%llx", (unsigned long long)v);
    return b;
}

/* Notes "id:p1:p2:p3" (hex). */
void rec_call(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    note(std::to_string((uint32_t)(uintptr_t)arg) + ":" + hex(p1) + ":" + hex(p2) + ":" + hex(p3));
}

/* Notes "m<p1>": the drain tests number their messages through p1. */
void count_call(void *, uint64_t p1, uint32_t, uint32_t) { note("m" + std::to_string(p1)); }

/* Notes "len:<bytes in hex>". */
void rec_data(void *, void *payload, uint16_t length)
{
    std::string s = std::to_string(length) + ":";
    for (uint16_t i = 0; i < length; i++) {
        char b[4];
        snprintf(b, sizeof(b), "%02x", ((const uint8_t *)payload)[i]);
        s += b;
    }
    note(s);
}

std::vector<uint8_t> slot_bytes(const cmnos_msg_fifo *f, uint32_t idx, uint32_t count = 1)
{
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *p = (const uint8_t *)&f->buf[(idx + i) % f->size];
        out.insert(out.end(), p, p + 8);
    }
    return out;
}

/* A drain row that the test places before its own rows. */
uint32_t drain_current(void *) { return cmnos_thread_msg_drain(cmnos_thread_get_current()); }

class Msg : public Threads {
protected:
    void TearDown() override
    {
        if (held_)
            release();
        Threads::TearDown();
    }

    cmnos_thread_blk *start_one(uint32_t main_msgs = 8)
    {
        def(kTid, kName).main_msgs = main_msgs;
        start();
        b_ = cmnos_thread_get_by_id(kTid);
        return b_;
    }
    void hold()
    {
        block(b_);
        held_ = true;
    }
    void release()
    {
        unblock();
        held_ = false;
    }
    /* Queues n noting calls while held, lets them run and holds again:
     * the ring's read side then stands at 4 n. */
    void advance_ring(uint32_t n)
    {
        cmnos_thread_msg_handler_set(kRecId, rec_call, (void *)(uintptr_t)kRecId);
        size_t before = g_seq.size();
        for (uint32_t i = 0; i < n; i++)
            ASSERT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, i, 0, 0), 1u);
        release();
        wait_seq(before + n);
        hold();
    }

    /* The thread's own drain row comes first and bit 13 ("X") after it. */
    void start_budget_thread(uint32_t max_per_drain, uint32_t main_msgs)
    {
        thread_def &d = def(kTid, kName);
        d.drain_row = false;
        d.main_msgs = main_msgs;
        d.max_per_drain = max_per_drain;
        d.own = {{CMNOS_THREAD_SIG_MSG, drain_current, nullptr}, {13, rec_handler, (void *)"X"}};
        start();
        b_ = cmnos_thread_get_by_id(kTid);
    }

    cmnos_thread_blk *b_ = nullptr;
    bool held_ = false;
};

/* ---- send to self ------------------------------------------------------------------- */

uint32_t g_self_id;

/* Bit 20's handler: a send to its own thread, noted around. */
uint32_t self_send_row(void *)
{
    uint32_t r = cmnos_thread_msg_send(cmnos_thread_get_current(), g_self_id, 0, 0x1122334455667788ULL,
                                       0xAABBCCDD, 0x01020304);
    note("ret=" + std::to_string(r));
    return 0;
}

struct self_case {
    uint32_t id;
    bool queued;
};

class SelfSend : public Msg, public ::testing::WithParamInterface<self_case> {};

TEST_P(SelfSend, RunsBeforeReturningUnlessIdIs34)
{
    g_self_id = GetParam().id;
    cmnos_thread_msg_handler_set(g_self_id, rec_call, (void *)(uintptr_t)g_self_id);
    def(kTid, kName).own = {{20, self_send_row, nullptr}};
    start();
    cmnos_thread_blk *b = cmnos_thread_get_by_id(kTid);
    cmnos_thread_signal_raise(b->sig, 20);
    std::string h = std::to_string(g_self_id) + ":1122334455667788:aabbccdd:1020304";
    std::vector<std::string> want = GetParam().queued ? std::vector<std::string>{"ret=1", h}
                                                      : std::vector<std::string>{h, "ret=1"};
    EXPECT_EQ(wait_seq(2), want);
}

INSTANTIATE_TEST_SUITE_P(Ids, SelfSend,
                         ::testing::Values(self_case{0, false}, self_case{5, false}, self_case{33, false},
                                           self_case{34, true}, self_case{35, false}, self_case{197, false}),
                         [](const auto &info) { return "Id" + std::to_string(info.param.id); });

/* ---- slot formats ------------------------------------------------------------------------ */

TEST_F(Msg, QueuedCallIsFourSlotsWithIdKindAndArgumentsLittleEndian)
{
    start_one();
    hold();
    cmnos_msg_fifo *f = &b_->main_fifo;
    ASSERT_EQ(f->write_idx, 0u);
    cmnos_thread_msg_handler_set(kRecId, rec_call, (void *)(uintptr_t)kRecId);
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0x1F, 0x1122334455667788ULL, 0xAABBCCDD, 0x01020304), 1u);
    const std::vector<uint8_t> golden = {
        0x0A, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  /* id | 0x01000000, 0 */
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  /* p1, 64 bits */
        0xDD, 0xCC, 0xBB, 0xAA, 0x00, 0x00, 0x00, 0x00,  /* p2, high word 0 */
        0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00,  /* p3, high word 0 */
    };
    EXPECT_EQ(slot_bytes(f, 0, 4), golden);
    EXPECT_EQ(f->write_idx, 4u);
    EXPECT_EQ(cmnos_thread_msg_free_slots(b_), 28u);
    EXPECT_EQ(f->low_water, 28u);
    EXPECT_TRUE(kora_signal64_get(b_->sig) & (1ULL << CMNOS_THREAD_SIG_MSG));
    release();
    EXPECT_EQ(wait_seq(1), (std::vector<std::string>{"10:1122334455667788:aabbccdd:1020304"}));
}

TEST_F(Msg, QueuedCallWrapsSlotBySlotWithoutMarker)
{
    start_one();  /* 8 messages: 33 slots */
    hold();
    cmnos_msg_fifo *f = &b_->main_fifo;
    advance_ring(7);
    ASSERT_EQ(f->saved_read_idx, 28u);
    ASSERT_EQ(f->write_idx, 28u);
    size_t before = g_seq.size();
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, 0xA1, 0xA2, 0xA3), 1u);
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, 0x0102030405060708ULL, 0xB2, 0xB3), 1u);
    EXPECT_EQ(slot_bytes(f, 32), (std::vector<uint8_t>{0x0A, 0, 0, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(slot_bytes(f, 0, 3),
              (std::vector<uint8_t>{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xB2, 0, 0, 0, 0, 0, 0, 0,
                                    0xB3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f->write_idx, 3u);
    release();
    std::vector<std::string> seq = wait_seq(before + 2);
    EXPECT_EQ(std::vector<std::string>(seq.begin() + before, seq.end()),
              (std::vector<std::string>{"10:a1:a2:a3", "10:102030405060708:b2:b3"}));
}

TEST_F(Msg, PayloadThatDoesNotFitBeforeTheEndGoesToTheStartBehindAWrapMarker)
{
    start_one();
    hold();
    cmnos_msg_fifo *f = &b_->main_fifo;
    advance_ring(7);
    cmnos_thread_msg_data_handler_set(kDataId, rec_data, nullptr);
    size_t before = g_seq.size();
    /* 5 payload slots and a header; only 5 slots lie between 28 and the end. */
    uint8_t *p = (uint8_t *)cmnos_thread_msg_reserve(b_, kDataId, 37);
    ASSERT_EQ(p, (uint8_t *)&f->buf[1]);
    EXPECT_EQ(slot_bytes(f, 28), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(slot_bytes(f, 0), (std::vector<uint8_t>{0x0C, 0x00, 0x00, 0x02, 37, 0x00, 0x00, 0x00}));
    for (uint8_t i = 0; i < 37; i++)
        p[i] = (uint8_t)(0xC0 + i);
    cmnos_thread_msg_post(b_);
    EXPECT_EQ(f->write_idx, 6u);
    EXPECT_EQ(f->resv_flags & 1u, 0u);
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, 0x77, 0, 0), 1u) << "the mutex is free after the commit";
    release();
    std::string want = "37:";
    for (uint8_t i = 0; i < 37; i++)
        want += hex(0xC0 + i);
    std::vector<std::string> seq = wait_seq(before + 2);
    EXPECT_EQ(std::vector<std::string>(seq.begin() + before, seq.end()),
              (std::vector<std::string>{want, "10:77:0:0"}));
}

/* A FIFO asked for n slots holds n at most; with the read side at 0, the
 * slot before it must stay empty, so a payload needs one slot more at the
 * end than it occupies. */
struct fit_case {
    uint32_t length;
    bool fits;
};

class PayloadFit : public Msg, public ::testing::WithParamInterface<fit_case> {};

TEST_P(PayloadFit, EmptyRingOfCapacity32)
{
    start_one();
    hold();
    cmnos_msg_fifo *f = &b_->main_fifo;
    void *p = cmnos_thread_msg_reserve(b_, kDataId, GetParam().length);
    EXPECT_EQ(p != nullptr, GetParam().fits);
    if (p != nullptr) {
        EXPECT_EQ(f->low_water, 32u);
        cmnos_thread_msg_post(b_);
        EXPECT_EQ(f->write_idx, (GetParam().length + 7) / 8 + 1);
    } else {
        EXPECT_EQ(f->write_idx, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, PayloadFit,
                         ::testing::Values(fit_case{0, true}, fit_case{8, true}, fit_case{241, true},
                                           fit_case{248, true}, fit_case{249, false}, fit_case{256, false}),
                         [](const auto &info) { return "Len" + std::to_string(info.param.length); });

/* ---- a full FIFO ---------------------------------------------------------------------------- */

TEST_F(Msg, FullFifoRefusesSendSilentlyAndChangesNothing)
{
    start_one();
    hold();
    cmnos_msg_fifo *f = &b_->main_fifo;
    for (uint32_t i = 0; i < 8; i++)
        ASSERT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, i, 0, 0), 1u) << i;
    EXPECT_EQ(cmnos_thread_msg_free_slots(b_), 0u);
    std::vector<uint8_t> ring = slot_bytes(f, 0, f->size);
    uint32_t logged = wlan_log_mem_written();
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, 99, 0, 0), 0u);
    EXPECT_EQ(f->write_idx, 32u);
    EXPECT_EQ(slot_bytes(f, 0, f->size), ring);
    EXPECT_EQ(f->low_water, 0u);
    EXPECT_EQ(wlan_log_mem_written(), logged) << "a refused send logs nothing";
}

/* The LACK ROOM records written since seq. */
std::vector<wlan_log_mem_rec> lack_room_records(uint32_t from)
{
    std::vector<wlan_log_mem_rec> out;
    for (uint32_t s = from; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(s, &r))
            continue;
        if (std::string(wlan_log_desc_at(r.desc_index)->fmt) ==
            "LACK ROOM IN %s THREAD'S MSG QUEUE FIFO (need %d, have %d); readIndex=%d writeIndex=%d")
            out.push_back(r);
    }
    return out;
}

TEST_F(Msg, ReserveWithoutRoomLogsNeedHaveAndIndexesAndReturnsNull)
{
    start_one();
    hold();
    cmnos_msg_fifo *f = &b_->main_fifo;
    for (uint32_t i = 0; i < 7; i++)
        ASSERT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, i, 0, 0), 1u);
    uint32_t from = wlan_log_mem_written();
    /* Needs 6 slots; 4 are free and the read side at 0 forbids a wrap. */
    EXPECT_EQ(cmnos_thread_msg_reserve(b_, kDataId, 40), nullptr);
    std::vector<wlan_log_mem_rec> recs = lack_room_records(from);
    ASSERT_EQ(recs.size(), 1u);
    const wlan_log_mem_rec &r = recs[0];
    ASSERT_EQ(r.nargs, 5u);
    EXPECT_EQ(r.args[0], (uint32_t)(uintptr_t)b_->name);
    EXPECT_STREQ((const char *)(uintptr_t)r.args[0], kName);
    EXPECT_EQ(r.args[1], 6u);
    EXPECT_EQ(r.args[2], 4u);
    EXPECT_EQ(r.args[3], 0u);
    EXPECT_EQ(r.args[4], 28u);
    EXPECT_EQ(f->write_idx, 28u);
    EXPECT_EQ(f->resv_flags & 1u, 0u);
    EXPECT_EQ(f->low_water, 4u);
    /* The mutex was released: a call still fits, and then nothing does. */
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, 7, 0, 0), 1u);
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, 8, 0, 0), 0u);
    from = wlan_log_mem_written();
    EXPECT_EQ(cmnos_thread_msg_reserve(b_, kDataId, 0), nullptr);
    recs = lack_room_records(from);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].args[1], 1u);
    EXPECT_EQ(recs[0].args[2], 0u);
    EXPECT_EQ(recs[0].args[4], 32u);
}

TEST_F(Msg, AllocOnFullFifoStopsTheImage)
{
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            start_one();
            hold();
            for (uint32_t i = 0; i < 8; i++)
                cmnos_thread_msg_send(b_, kRecId, 0, i, 0, 0);
            cmnos_thread_msg_alloc(b_, kDataId, 8);
            fprintf(stderr, "alloc returned\n");
            _exit(0);
        },
        ExitedWithCode(plat_test::EXIT_CODE_FATAL), "msg=<Assertion [^>]* failed> file=<cmnos_thread>");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

/* ---- drain budgets ----------------------------------------------------------------------------- */

struct limit_case {
    uint32_t max_per_drain;
    uint32_t queued;
};

/* The thread's own drain row comes first and bit 13 after it: a drain that
 * stops early lets 13 run, and the loop comes back for the rest without
 * any new raise of 56. */
std::vector<std::string> budget_expect(uint32_t first, uint32_t total)
{
    std::vector<std::string> want;
    for (uint32_t i = 0; i < total; i++) {
        if (i == first)
            want.push_back("X");
        want.push_back("m" + std::to_string(i));
    }
    if (first >= total)
        want.push_back("X");
    return want;
}

/* The drain also stops after 10 ms: on a loaded machine real time could
 * end it before the count does, so these run on the virtual clock, which
 * stands still unless a handler moves it.  It stays on for the rest of a
 * process, so they run in a child. */
class DrainLimit : public Msg, public ::testing::WithParamInterface<limit_case> {
protected:
    void SetUp() override {}
    void TearDown() override {}
};

TEST_P(DrainLimit, StopsAtTheMaximumAndKeepsBit56Pending)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const limit_case &c = GetParam();
    std::vector<std::string> want = budget_expect(c.max_per_drain, c.queued);
    std::string want_s;
    for (const std::string &s : want)
        want_s += s + ",";
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            Threads::SetUp();
            start_budget_thread(c.max_per_drain, 40);
            cmnos_thread_msg_handler_set(kRecId, count_call, nullptr);
            hold();
            for (uint32_t i = 0; i < c.queued; i++)
                if (cmnos_thread_msg_send(b_, kRecId, 0, i, 0, 0) != 1u)
                    _exit(2);
            cmnos_thread_signal_raise(b_->sig, 13);
            release();
            std::string got;
            for (const std::string &s : wait_seq(want.size()))
                got += s + ",";
            fprintf(stderr, "seq=%s\n", got.c_str());
            _exit(got == want_s ? 0 : 1);
        },
        ExitedWithCode(0), "seq=" + want_s);
}

INSTANTIATE_TEST_SUITE_P(Max, DrainLimit,
                         ::testing::Values(limit_case{32, 40}, limit_case{32, 32}, limit_case{5, 12},
                                           limit_case{1, 3}),
                         [](const auto &info) {
                             return "Max" + std::to_string(info.param.max_per_drain) + "Of" +
                                    std::to_string(info.param.queued);
                         });

/* The drained hook notes "D" and the thread it ran on. */
void drained_note(cmnos_thread_blk *t) { note("D" + std::to_string(t->thread_id)); }

/* The drained hook runs once a drain has emptied the main FIFO, on the
 * draining thread, and not after a drain that stopped at its maximum with
 * messages left. */
TEST_F(Msg, TheDrainedHookRunsOnceTheQueueIsEmptyAndNotWhileMessagesAreLeft)
{
    const cmnos_thread_msg_drained_fn_t prev = cmnos_thread_msg_drained_hook_set(drained_note);
    start_budget_thread(2, 40);
    cmnos_thread_msg_handler_set(kRecId, count_call, nullptr);
    hold();
    for (uint32_t i = 0; i < 5; i++)
        ASSERT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, i, 0, 0), 1u);
    const size_t before = g_seq.size();
    release();
    const std::vector<std::string> got = wait_seq(before + 6);
    const std::vector<std::string> want = {"m0", "m1", "m2", "m3", "m4", "D" + std::to_string(kTid)};
    EXPECT_EQ(std::vector<std::string>(got.begin() + (long)before, got.begin() + (long)before + 6), want);
    EXPECT_EQ(cmnos_thread_msg_drained_hook_set(prev), drained_note);
}

/* Handler that moves the virtual clock on by p2 ms. */
void slow_call(void *, uint64_t p1, uint32_t ms, uint32_t)
{
    note("m" + std::to_string(p1));
    kora_sim::advance_ticks(ms * (KORA_TICKS_PER_SEC / 1000));
}

struct budget_case {
    uint32_t ms_each;
    uint32_t queued;
    uint32_t first_drain;
};

/* The virtual clock must run before the timer client starts; it stays on
 * for the rest of a process, so these run in a child. */
class DrainBudget : public Msg, public ::testing::WithParamInterface<budget_case> {
protected:
    void SetUp() override {}
    void TearDown() override {}
};

TEST_P(DrainBudget, StopsAfter10MsOnceOneMessageRan)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const budget_case &c = GetParam();
    std::vector<std::string> want = budget_expect(c.first_drain, c.queued);
    std::string want_s;
    for (const std::string &s : want)
        want_s += s + ",";
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            Threads::SetUp();
            start_budget_thread(32, 8);
            cmnos_thread_msg_handler_set(kRecId, slow_call, nullptr);
            hold();
            for (uint32_t i = 0; i < c.queued; i++)
                cmnos_thread_msg_send(b_, kRecId, 0, i, c.ms_each, 0);
            cmnos_thread_signal_raise(b_->sig, 13);
            release();
            std::string got;
            for (const std::string &s : wait_seq(want.size()))
                got += s + ",";
            fprintf(stderr, "seq=%s\n", got.c_str());
            _exit(got == want_s ? 0 : 1);
        },
        ExitedWithCode(0), "seq=" + want_s);
}

INSTANTIATE_TEST_SUITE_P(Ms, DrainBudget,
                         ::testing::Values(budget_case{4, 5, 3}, budget_case{25, 3, 1}, budget_case{0, 6, 6}),
                         [](const auto &info) { return "Ms" + std::to_string(info.param.ms_each); });

/* ---- message ids beyond the table ---------------------------------------------------------------- */

class BadId : public Msg, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(BadId, SendToAnotherThreadIsRefusedAndWritesNothing)
{
    start_one();
    hold();
    cmnos_msg_fifo *f = &b_->main_fifo;
    std::vector<uint8_t> ring = slot_bytes(f, 0, f->size);
    EXPECT_EQ(cmnos_thread_msg_send(b_, GetParam(), 0, 1, 2, 3), 0u);
    EXPECT_EQ(f->write_idx, 0u);
    EXPECT_EQ(slot_bytes(f, 0, f->size), ring);
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, 1, 2, 3), 1u) << "the mutex is free";
}

TEST_P(BadId, ReserveIsRefusedWithoutLogAndWithoutHoldingTheMutex)
{
    start_one();
    hold();
    cmnos_msg_fifo *f = &b_->main_fifo;
    uint32_t from = wlan_log_mem_written();
    EXPECT_EQ(cmnos_thread_msg_reserve(b_, GetParam(), 8), nullptr);
    EXPECT_EQ(cmnos_thread_msg_reserve_ex(b_, GetParam(), 8, 1), nullptr);
    EXPECT_TRUE(lack_room_records(from).empty());
    EXPECT_EQ(f->write_idx, 0u);
    EXPECT_EQ(f->resv_flags & 1u, 0u);
    EXPECT_EQ(cmnos_thread_msg_send(b_, kRecId, 0, 1, 2, 3), 1u) << "the mutex is free";
}

uint32_t g_bad_id;

uint32_t bad_self_send_row(void *)
{
    note("ret=" + std::to_string(cmnos_thread_msg_send(cmnos_thread_get_current(), g_bad_id, 0, 1, 2, 3)));
    return 0;
}

TEST_P(BadId, SendToSelfIsRefusedWithoutRunningAnything)
{
    g_bad_id = GetParam();
    def(kTid, kName).own = {{20, bad_self_send_row, nullptr}};
    start();
    cmnos_thread_signal_raise(cmnos_thread_get_by_id(kTid)->sig, 20);
    EXPECT_EQ(wait_seq(1), (std::vector<std::string>{"ret=0"}));
    EXPECT_EQ(cmnos_thread_get_by_id(kTid)->main_fifo.write_idx, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ids, BadId, ::testing::Values(198u, 255u, 0x00FFFFFFu, 0x01000005u, 0xFFFFFFFFu),
                         [](const auto &info) { return "Id" + hex(info.param); });

TEST_F(Msg, AllocWithIdBeyondTheTableStopsTheImage)
{
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            start_one();
            cmnos_thread_msg_alloc(b_, CMNOS_THREAD_MSG_MAX_ID, 8);
            fprintf(stderr, "alloc returned\n");
            _exit(0);
        },
        ExitedWithCode(plat_test::EXIT_CODE_FATAL), "msg=<Assertion [^>]* failed> file=<cmnos_thread>");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

/* Only a damaged ring can carry such an id: send and reserve refuse it. */
TEST_F(Msg, DrainOfASlotWithIdBeyondTheTableStopsTheImage)
{
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            start_one();
            hold();
            cmnos_msg_fifo *f = &b_->main_fifo;
            f->buf[0] = 0x01000000u | 200u;
            f->buf[1] = f->buf[2] = f->buf[3] = 0;
            __atomic_store_n(&f->write_idx, 4u, __ATOMIC_RELEASE);
            cmnos_thread_signal_raise(b_->sig, CMNOS_THREAD_SIG_MSG);
            release();
            for (;;)
                kora_sleep_ticks(KORA_TICKS_PER_SEC);
        },
        ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion msg_id < CMNOS_THREAD_MSG_MAX_ID failed> file=<cmnos_thread>");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

}  // namespace
