// Binary log: record and buffer words, the level gate, the configuration
// command, upload through thread 0, flush, and the host decoder's round
// trip through this test binary's own descriptor table.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "host/dbglog_decode.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/log/dbglog_capture.h"
#include "tests/support/test_support.h"

// Declared at file scope on purpose: inside the unnamed namespace below it would name a different,
// internal function and fail to link.
void wlan_log_cmd_register(void);

namespace {

wlan_log_state_t &S = wlan_log_state;

// Guards the three capture vectors, since the observers can run on thread 0 while the test thread
// looks at them.
std::mutex g_cap_lock;
std::vector<wmi_dbglog_call> g_sent;
std::vector<std::vector<uint32_t>> g_sent_words;
std::vector<uint32_t> g_flush;
// Raised once for each captured upload; wait_sent sleeps on it.
kora_sem_t g_sent_sem;

// Stands in for the transport. It only records the call, so the buffer stays in flight until a
// test calls the recorded done callback itself.
void observe_log(const wmi_dbglog_call *c)
{
    {
        std::lock_guard<std::mutex> g(g_cap_lock);
        g_sent.push_back(*c);
        // The words are copied at send time because completing the upload sets the buffer's fill
        // back to 12 and frees it for new records.
        g_sent_words.emplace_back(c->desc->buf, c->desc->buf + c->bytes / 4);
    }
    // Raised after the lock is released, so a woken waiter finds both the entry and a free lock.
    kora_sem_up(&g_sent_sem);
}

void observe_flush(uint32_t reason, uint32_t wire)
{
    std::lock_guard<std::mutex> g(g_cap_lock);
    // Keeps only the second argument; the tests compare that value and not the reason.
    g_flush.push_back(wire);
}

// Runs before the observers are installed, so no capture can race with the clearing and the
// semaphore starts again at zero.
void reset_capture()
{
    std::lock_guard<std::mutex> g(g_cap_lock);
    g_sent.clear();
    g_sent_words.clear();
    g_flush.clear();
    kora_sem_init(&g_sent_sem, 0);
}

// Waits for a total counted from reset_capture, not for n further uploads: after wait_sent(7),
// wait_sent(8) waits for one more. There is no timeout, so an upload that never comes hangs the
// test.
void wait_sent(size_t n)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> g(g_cap_lock);
            if (g_sent.size() >= n)
                return;
        }
        // A raise left over from an upload already counted only costs one more pass, because the
        // size is checked again before returning.
        kora_sem_down(&g_sent_sem);
    }
}

size_t sent_count()
{
    std::lock_guard<std::mutex> g(g_cap_lock);
    return g_sent.size();
}

// Fixture without cmnos threads. Tests call the log directly on the gtest thread, which is why
// records carry thread number 31, and buffers are closed but not uploaded.
class Dbglog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbglog_test::log_fresh();
        reset_capture();
        wmi_dbglog_observer_set(observe_log);
        wmi_flush_observer_set(observe_flush);
        wlan_log_init();
    }
    void TearDown() override
    {
        wlan_log_deinit();
        wmi_dbglog_observer_set(nullptr);
        wmi_flush_observer_set(nullptr);
    }
    // Looks up S.current on each call, so it follows a buffer switch; a pointer taken from it
    // earlier keeps pointing into the old buffer.
    wlan_log_buf_desc &cur() { return S.bufs[S.current]; }
};

TEST_F(Dbglog, InitLeavesBufferOneCurrentWithMetaRecords)
{
    EXPECT_EQ(S.current, 1u);
    EXPECT_EQ(S.last_uploaded, 0u);
    EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_IDLE);
    for (uint32_t i = 0; i < WLAN_LOG_NUM_BUFS; i++) {
        const wlan_log_buf_desc &d = S.bufs[i];
        // Every buffer starts with 12 words in use, so the first ordinary record begins at word
        // 12. The tests below count from there.
        ASSERT_EQ(d.fill, 12u);
        const uint32_t *w = d.buf;
        // Two meta records follow the header, each with its byte count in the low byte of its
        // second word: 4 bytes in w[7], then 8 bytes in w[10] and w[11], the buffer's 64-bit start
        // time with the low half first.
        EXPECT_EQ(w[5], 0u);
        EXPECT_EQ(w[6], 0x00000004u);
        EXPECT_EQ(w[7], 0x140C864Bu);
        EXPECT_EQ(w[8], 0u);
        EXPECT_EQ(w[9], 0x00010008u);
        EXPECT_EQ(w[10], (uint32_t)d.base);
        EXPECT_EQ(w[11], (uint32_t)(d.base >> 32));
    }
    for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++)
        ASSERT_EQ(wlan_log_get_module_level(m), 1u);
}

/* Records written after the WLAN start's mark and before the log existed
 * open the first buffer, in their order and with their words; those
 * before the mark stay out, and a second init replays nothing. */
TEST_F(Dbglog, TheFirstInitReplaysTheRecordsSinceTheEarlyMark)
{
    // SetUp has already brought the log up, so the state is taken back to one in which no init has
    // happened yet.
    wlan_log_deinit();
    dbglog_test::log_fresh();
    const uint32_t before[1] = {0xB0};
    // The low four bits of the code carry the argument count and bits 4 to 6 the level, so 0x250 |
    // 1 is level 5 with one argument.
    wlan_log(0x0101, 0x250 | 1, before, 1);
    wlan_log_early_mark();
    const uint32_t a[2] = {0xA1, 0xA2}, b[1] = {0xB1};
    wlan_log(0x0102, 0x250 | 2, a, 2);
    wlan_log_early_mark(); /* only the first mark counts */
    wlan_log(0x0103, 0x250 | 1, b, 1);
    EXPECT_EQ(S.initialised, 0u);
    wlan_log_init();
    const uint32_t *w = &cur().buf[12];
    // A record takes three words plus one for each argument: 12 for the buffer start, 3 + 2 for
    // the first and 3 + 1 for the second give 21.
    ASSERT_EQ(cur().fill, 12u + 5u + 4u);
    EXPECT_EQ(w[2] >> 16, 0x0102u);
    EXPECT_EQ(w[3], 0xA1u);
    EXPECT_EQ(w[4], 0xA2u);
    EXPECT_EQ(w[7] >> 16, 0x0103u);
    EXPECT_EQ(w[8], 0xB1u);
    // The meta records are not counted, only the two replayed ones.
    EXPECT_EQ(cur().records, 2u);
    wlan_log_init();
    EXPECT_EQ(cur().fill, 21u) << "nothing replayed twice";
}

/* The in-memory copy takes every record before the binary log is up (the
 * records the first init replays) and, once it is up, only while asked
 * for; the binary record is written either way. */
TEST_F(Dbglog, TheInMemoryCopyIsWrittenBeforeTheLogIsUpAndAfterOnlyWhileKept)
{
    const bool kept0 = wlan_log_mem_kept();
    const uint32_t a[2] = {0xC1, 0xC2};
    const struct {
        const char *what;
        bool up, keep;
        uint32_t mem, bin; /* records each copy gains */
    } rows[] = {
        {"up, kept", true, true, 1, 1},
        {"up, not kept", true, false, 0, 1},
        {"not up, not kept", false, false, 1, 0},
        {"not up, kept", false, true, 1, 0},
    };
    for (const auto &r : rows) {
        if (r.up)
            wlan_log_init();
        else
            wlan_log_deinit();
        wlan_log_mem_keep(r.keep);
        // The count of records written so far is also the index of the next one, so mem0 later
        // reads back exactly the record logged here. The fill stays readable while the log is
        // down.
        const uint32_t mem0 = wlan_log_mem_written(), fill0 = cur().fill;
        WLAN_LOG(3, 6, "copy %d %d", a[0], a[1]);
        // Two arguments make a five-word record, so the growth in words divided by 5 is the number
        // of binary records.
        const uint32_t mem = wlan_log_mem_written() - mem0, bin = (cur().fill - fill0) / 5u;
        // Put back before the checks, because a failing ASSERT leaves the test at once and would
        // carry the setting into later tests.
        wlan_log_mem_keep(kept0);
        EXPECT_EQ(mem, r.mem) << r.what;
        EXPECT_EQ(bin, r.bin) << r.what;
        if (r.mem == 1) {
            wlan_log_mem_rec rec{};
            ASSERT_TRUE(wlan_log_mem_read(mem0, &rec)) << r.what;
            EXPECT_EQ(rec.nargs, 2u) << r.what;
            EXPECT_EQ(rec.args[1], 0xC2u) << r.what;
        }
    }
    // The last rows leave the log down; bring it up again so TearDown starts from the usual state.
    wlan_log_init();
}

TEST_F(Dbglog, GoldenRecordOfCode0x250)
{
    // Ticks read on both sides of the call bracket the stamp, since its exact value cannot be
    // known.
    uint64_t before = kora_timer_get_ticks();
    wlan_log(0x1234, 0x250, nullptr, 0);
    uint64_t after = kora_timer_get_ticks();
    const uint32_t *w = &cur().buf[12];
    EXPECT_EQ(cur().fill, 15u);
    EXPECT_EQ(w[0] & 0xFF000000u, 0x07000000u);
    // The top byte of word 0 is fixed at 0x07; its lower 24 bits are the high part of the time and
    // word 1 the low 32 bits. The time counts from the buffer's base, not from boot.
    uint64_t ts = (uint64_t)(w[0] & 0xFFFFFFu) << 32 | w[1];
    EXPECT_GE(ts, before - cur().base);
    EXPECT_LE(ts, after - cur().base);
    /* index 0x1234, no cmnos thread (31), level 5, no argument bytes */
    EXPECT_EQ(w[2], 0x1234u << 16 | 31u << 11 | 5u << 8 | 0u);
    EXPECT_EQ(cur().records, 1u);
}

/* The record's time is read once, before the buffer is picked: a record
 * whose time lies before its buffer's start is stamped with the start, and
 * a buffer that a record opens starts at that record's time. */
TEST_F(Dbglog, RecordTimeNeverPrecedesItsBuffer)
{
    uint32_t args[2] = {0xA, 0xB};
    // The time lies 100 ticks before the base. Plain subtraction would wrap to a huge offset; the
    // record must carry 0 instead.
    wlan_log_record_at(5, 0x250 | 2, args, 2, cur().base - 100, 3);
    const uint32_t *w = &cur().buf[12];
    EXPECT_EQ(w[0], 0x07000000u);
    EXPECT_EQ(w[1], 0u);
    // Here the thread number is passed in as 3, and two arguments give 8 bytes: 0x00051D08.
    EXPECT_EQ(w[2], 5u << 16 | 3u << 11 | 5u << 8 | 8u);
    EXPECT_EQ(w[3], 0xAu);
    EXPECT_EQ(w[4], 0xBu);

    // 375 words is a full buffer, so setting the fill by hand makes the next record open buffer 2
    // without logging dozens of records.
    cur().fill = 375;
    const uint64_t t = cur().base + 1000;
    wlan_log_record_at(6, 0x250, nullptr, 0, t, 3);
    EXPECT_EQ(S.current, 2u);
    EXPECT_EQ(cur().base, t);
    EXPECT_EQ(cur().buf[12 + 1], 0u);
}

TEST_F(Dbglog, ArgumentCountTwelveStoresNine)
{
    uint32_t args[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    wlan_log(3, 0x250 | 12, args, 12);
    const uint32_t *w = &cur().buf[12];
    // Nine of the twelve arguments are kept: 3 + 9 = 12 words, and the byte count says 36, not 48,
    // so a reader can still step to the next record.
    EXPECT_EQ(cur().fill, 12u + 12u);
    EXPECT_EQ(w[2] & 0xFFu, 36u);
    for (uint32_t i = 0; i < 9; i++)
        EXPECT_EQ(w[3 + i], i + 1);
}

TEST_F(Dbglog, RecordFillingTheBufferExactlyStaysOneWordMoreSwitches)
{
    // Leaves room for exactly one five-word record: 370 + 5 = 375 still fits, and the three-word
    // record after it does not.
    cur().fill = 375 - 5;
    uint32_t args[2] = {0xA, 0xB};
    wlan_log(1, 0x250 | 2, args, 2);
    EXPECT_EQ(S.current, 1u);
    EXPECT_EQ(S.bufs[1].fill, 375u);
    EXPECT_EQ(S.bufs[1].buf[374], 0xBu);
    wlan_log(1, 0x250, nullptr, 0);
    EXPECT_EQ(S.current, 2u);
    // The switch closes the old buffer, and the record that forced it becomes the first in the new
    // one: 12 + 3 = 15.
    EXPECT_EQ(S.bufs[1].closed, 1u);
    EXPECT_EQ(S.bufs[2].fill, 15u);
    EXPECT_EQ(S.closed_count, 1u);
}

TEST_F(Dbglog, LevelGate)
{
    // A module's level is the lowest that gets through: with 4 set, a level 3 record is refused
    // and a level 4 record is written.
    wlan_log_set_module_level(3, 4);
    auto log = [](uint32_t level) { wlan_log(1, wlan_log_code(3, level, 0), nullptr, 0); };
    log(3);
    EXPECT_EQ(cur().fill, 12u);
    log(4);
    EXPECT_EQ(cur().fill, 15u);
    // 15 is above any level a record's three level bits can hold, yet it does not silence the
    // module: level 5 is refused and level 6 still passes.
    wlan_log_set_module_level(3, 15);
    log(5);
    EXPECT_EQ(cur().fill, 15u);
    log(6);
    EXPECT_EQ(cur().fill, 18u);
    // The second record starts at word 15, so word 17 is its third word, with the level in bits 8
    // to 10.
    EXPECT_EQ((cur().buf[17] >> 8) & 7u, 6u);
}

TEST_F(Dbglog, SuppressedOrUninitialisedWritesNothing)
{
    wlan_log_suppress = 1;
    wlan_log(1, 0x270, nullptr, 0);
    // Cleared before the check because the flag is global and would mute the tests that follow.
    wlan_log_suppress = 0;
    EXPECT_EQ(cur().fill, 12u);
    wlan_log_deinit();
    wlan_log(1, 0x270, nullptr, 0);
    EXPECT_EQ(S.bufs[1].fill, 12u);
}

TEST_F(Dbglog, DroppedWhileNextBufferInFlight)
{
    /* Buffer 2 stands for one the host still holds. */
    S.bufs[2].in_flight = 1;
    cur().fill = 375;
    wlan_log(1, 0x270, nullptr, 0);
    wlan_log(1, 0x270, nullptr, 0);
    EXPECT_EQ(S.current, 1u);
    // Both records are counted on the full buffer, which stays current and open, so the loss is
    // charged where it happened.
    EXPECT_EQ(S.bufs[1].dropped, 2u);
    EXPECT_EQ(S.bufs[1].closed, 0u);
    // Set by hand, so no completion will ever clear it; the test has to.
    S.bufs[2].in_flight = 0;
}

TEST_F(Dbglog, ReusingAClosedBufferNotYetSentCountsItsRecordsAsDropped)
{
    /* Buffer 2 stands for the ring's oldest closed buffer, never sent. */
    S.bufs[2].closed = 1;
    S.bufs[2].records = 7;
    S.bufs[2].dropped = 3;
    S.bufs[2].fill = 200;
    cur().fill = 375;
    wlan_log(1, 0x270, nullptr, 0);
    ASSERT_EQ(S.current, 2u);
    EXPECT_EQ(S.bufs[2].closed, 0u);
    EXPECT_EQ(S.bufs[2].records, 1u);
    // The 7 records lost with the reused buffer join the 3 already dropped there, and the new
    // record alone makes up the records count.
    EXPECT_EQ(S.bufs[2].dropped, 10u);
    EXPECT_EQ(S.bufs[2].fill, 15u);

    /* An open buffer the ring reaches starts with nothing dropped. */
    cur().fill = 375;
    wlan_log(1, 0x270, nullptr, 0);
    ASSERT_EQ(S.current, 3u);
    EXPECT_EQ(S.bufs[3].dropped, 0u);
}

/* ---- 0x1D003 ---- */

struct cmd_buf {
    // The fixed part as little-endian bytes: a header word whose low half gives the 8 bytes that
    // follow, then param and value.
    uint8_t fixed[12];
    std::vector<uint8_t> bitmap;
    // These entries point into fixed and bitmap of this same object, so it must stay in place
    // while they are used; a copy would still point at the original.
    wmi_parsed_ent parsed[2];
    cmd_buf(uint32_t param, uint32_t value, std::vector<uint32_t> words)
    {
        uint32_t v[3] = {0x00020008u, param, value};
        for (int i = 0; i < 12; i++)
            fixed[i] = (uint8_t)(v[i / 4] >> (8 * (i % 4)));
        for (uint32_t w : words)
            for (int i = 0; i < 4; i++)
                bitmap.push_back((uint8_t)(w >> (8 * i)));
        parsed[0] = {fixed, 1, 0};
        // The count is in 32-bit words, not bytes. An empty list gives a null pointer with count
        // 0.
        parsed[1] = {words.empty() ? nullptr : bitmap.data(), (uint32_t)words.size(), 0};
    }
};

std::vector<uint32_t> all_levels()
{
    std::vector<uint32_t> v;
    for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++)
        v.push_back(wlan_log_get_module_level(m));
    return v;
}

TEST_F(Dbglog, CmdParam1AllModules)
{
    // The value holds the module in its upper half and the level in its lower half; module 0xFFFF
    // stands for all of them.
    cmd_buf c(1, 0xFFFF0003u, {});
    EXPECT_EQ(dbglog_dispatch_WMI_cmd(WMI_DBGLOG_CFG_CMDID, c.parsed), 0);
    EXPECT_EQ(all_levels(), std::vector<uint32_t>(WLAN_LOG_NUM_MODULES, 3));
}

TEST_F(Dbglog, CmdParam1OneModule)
{
    cmd_buf c(1, 0x00070004u, {});
    EXPECT_EQ(dbglog_dispatch_WMI_cmd(WMI_DBGLOG_CFG_CMDID, c.parsed), 0);
    std::vector<uint32_t> want(WLAN_LOG_NUM_MODULES, 1);
    want[7] = 4;
    EXPECT_EQ(all_levels(), want);
}

TEST_F(Dbglog, CmdParamsThatChangeNothing)
{
    // Param 5 is left out because it does change levels. Params 2, 3, 4 and 6 are accepted without
    // effect, while 0 and those from 7 up are refused with -1.
    for (uint32_t param : {0u, 2u, 3u, 4u, 6u, 7u, 8u, 0x100u, 0xFFFFFFFFu}) {
        cmd_buf c(param, 0xFFFF0009u, {0xFFFFFFFFu});
        int rc = dbglog_dispatch_WMI_cmd(WMI_DBGLOG_CFG_CMDID, c.parsed);
        EXPECT_EQ(rc, (param >= 2 && param <= 6) ? 0 : -1) << param;
        EXPECT_EQ(all_levels(), std::vector<uint32_t>(WLAN_LOG_NUM_MODULES, 1)) << param;
    }
    EXPECT_EQ(dbglog_dispatch_WMI_cmd(WMI_DBGLOG_CFG_CMDID, nullptr), -1);
    wmi_parsed_ent empty[2] = {};
    EXPECT_EQ(dbglog_dispatch_WMI_cmd(WMI_DBGLOG_CFG_CMDID, empty), -1);
}

TEST_F(Dbglog, CmdParam5ShortBitmapAndLevelMasked)
{
    /* One word: modules 0-31 only; the rest read as 0.  Level 0x1F would
     * spill into the next module without the mask. */
    cmd_buf c(5, 0x1Fu, {(1u << 3) | (1u << 31)});
    EXPECT_EQ(dbglog_dispatch_WMI_cmd(WMI_DBGLOG_CFG_CMDID, c.parsed), 0);
    // Bit m of the bitmap selects module m. Selected modules take the command's level, 0x1F cut to
    // 15, and all others go to 6 rather than keeping their old level.
    std::vector<uint32_t> want(WLAN_LOG_NUM_MODULES, 6);
    want[3] = 15;
    want[31] = 15;
    EXPECT_EQ(all_levels(), want);
}

TEST_F(Dbglog, CmdParam5AnyBitmapLength)
{
    for (uint32_t words : {0u, 1u, 4u, 5u, 9u}) {
        cmd_buf c(5, 2, std::vector<uint32_t>(words, 0xFFFFFFFFu));
        EXPECT_EQ(dbglog_dispatch_WMI_cmd(WMI_DBGLOG_CFG_CMDID, c.parsed), 0);
        // With one word, module 31 gets 2 and module 32 gets 6; with no words every module gets 6.
        for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++)
            ASSERT_EQ(wlan_log_get_module_level(m), m / 32 < words ? 2u : 6u) << words << " " << m;
    }
}

/* The same command as the host sends it: WMI header, the fixed TLV and
 * the module bitmap, through the dispatcher on the parser's thread. */
TEST_F(Dbglog, ConfigCommandThroughTheDispatcher)
{
    struct tc {
        uint32_t param, value;
        std::vector<uint32_t> bitmap;
        std::vector<uint32_t> want;
    } cases[] = {
        {1, 0xFFFF0003u, {}, std::vector<uint32_t>(WLAN_LOG_NUM_MODULES, 3)},
        {5, 4, {1u << 2}, [] {
             std::vector<uint32_t> w(WLAN_LOG_NUM_MODULES, 6);
             w[2] = 4;
             return w;
         }()},
    };
    // Static, so the memory handed to the allocator outlives this test.
    alignas(64) static uint8_t arena[64u << 10];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof(arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    wmi_tlv_parsed_tbl_setup();
    // Emptied before the log's command is registered, and again at the end so the registration
    // does not reach later tests.
    wmi_dispatch_reset();
    wlan_log_cmd_register();
    for (const auto &c : cases) {
        // Command id, fixed TLV of 8 bytes, then the array TLV with its length in bytes. The
        // second case has one bitmap word, so the message is 6 words or 24 bytes.
        std::vector<uint32_t> words = {WMI_DBGLOG_CFG_CMDID, WMI_TLV_TAG_DBGLOG_CFG_CMD << 16 | 8u, c.param,
                                       c.value, WMI_TLV_TAG_ARRAY_UINT32 << 16 | (uint32_t)(4 * c.bitmap.size())};
        words.insert(words.end(), c.bitmap.begin(), c.bitmap.end());
        std::vector<uint8_t> msg;
        for (uint32_t w : words)
            for (int i = 0; i < 4; i++)
                msg.push_back((uint8_t)(w >> (8 * i)));
        hif_nbuf nb{};
        nb.data = msg.data();
        nb.len = (uint16_t)msg.size();
        nb.buf_end = msg.data() + msg.size();
        // The previous case leaves its levels behind; starting from 1 shows that this command set
        // them.
        for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++)
            wlan_log_set_module_level(m, 1);
        int rc = -1;
        test_support::task t;
        t.start([&] {
            cmnos_thread_register_foreign(1, "WLAN RT0");
            rc = wmi_dispatch_cmd(1, &nb);
        }, "WLAN RT0");
        t.join();
        // The dispatcher reports 1 for this command, unlike the direct dispatch calls above, which
        // give 0.
        EXPECT_EQ(rc, 1) << c.param;
        EXPECT_EQ(all_levels(), c.want) << c.param;
    }
    wmi_dispatch_reset();
}

TEST_F(Dbglog, SaveAndRestoreLevels)
{
    wlan_log_set_module_level(9, 4);
    EXPECT_EQ(wlan_log_save_module_level(9), 1u);
    // A level is already saved, so the second save is refused and cannot overwrite it.
    EXPECT_EQ(wlan_log_save_module_level(9), 0u);
    wlan_log_set_module_level(9, 0);
    wlan_log_restore_module_level(9);
    EXPECT_EQ(wlan_log_get_module_level(9), 4u);
    // Restoring uses up the saved level, so the next restore must leave this 2 alone.
    wlan_log_set_module_level(9, 2);
    wlan_log_restore_module_level(9); /* nothing saved */
    EXPECT_EQ(wlan_log_get_module_level(9), 2u);
}

TEST_F(Dbglog, FlushReasonZeroWhenIdleGivesOneCompleteAtOnce)
{
    wlan_log_flush(0);
    EXPECT_EQ(g_flush, std::vector<uint32_t>{0u});
    EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_IDLE);
    // With no thread 0 in this fixture the upload this flush waits for never completes, which
    // keeps reason 3 pending for the next step.
    wlan_log_flush(3);
    EXPECT_EQ(S.flush_reason, 3u);
    EXPECT_EQ(S.pending_count, 1u);
    wlan_log_flush(0); /* deferred behind reason 3 */
    EXPECT_EQ(S.deferred_count, 1u);
    EXPECT_EQ(g_flush.size(), 1u);
}

/* ---- upload through thread 0 ---- */

class DbglogThreads : public thr_test::Threads {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        dbglog_test::log_fresh();
        reset_capture();
        wmi_dbglog_observer_set(observe_log);
        wmi_flush_observer_set(observe_flush);
        def(0, "WLAN_HIF");
        start();
        // Comes after start(), because arming the flush timer needs a running thread 0.
        wlan_log_init();
        /* The init has the flush timer armed on thread 0: keep it from
         * firing in the middle of tests that count uploads.  Once thread 0
         * has armed it, it is stopped there; it runs again only when a
         * test, a flush or an upload arms it. */
        S.flush_period_ms = 3600u * 1000u;
        while (__atomic_load_n(&S.flush_timer_armed, __ATOMIC_SEQ_CST) == 0)
            test_support::real_sleep_ms(1);
        // With the flag clear, a restart disarms the timer instead of arming it. Seeing
        // flush_timer_armed fall to 0 proves thread 0 has handled the request, so the flag can be
        // set again.
        S.flush_timer_enabled = 0;
        wlan_log_flush_timer_restart();
        while (__atomic_load_n(&S.flush_timer_armed, __ATOMIC_SEQ_CST) != 0)
            test_support::real_sleep_ms(1);
        S.flush_timer_enabled = 1;
    }
    void TearDown() override
    {
        // The log goes down while its threads still exist, and the observers are removed last so a
        // late upload still finds them.
        wlan_log_deinit();
        Threads::TearDown();
        wmi_dbglog_observer_set(nullptr);
        wmi_flush_observer_set(nullptr);
    }
};

TEST_F(DbglogThreads, FlushTimerSendsCurrentBufferThroughThreadZero)
{
    uint32_t args[2] = {7, 8};
    wlan_log(2, 0x272, args, 2);
    // Called directly, so the upload happens now instead of after the one-hour period.
    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    wait_sent(1);
    wmi_dbglog_call c = g_sent[0];
    EXPECT_EQ(c.desc, &S.bufs[1]);
    EXPECT_EQ(c.bytes, S.bufs[1].fill * 4);
    EXPECT_EQ(c.dropped, 0u);
    EXPECT_EQ(S.current, 2u);
    EXPECT_EQ(S.last_uploaded, 1u);
    EXPECT_EQ(S.in_flight_count, 1u);
    /* Transfer header: tag 0x11, bytes from word 4 to the end of the records. */
    EXPECT_EQ(g_sent_words[0][3], 0x110000u | (c.bytes - 16));
    EXPECT_EQ(g_sent_words[0][4], 0u);
    EXPECT_EQ(g_sent_words[0][12 + 2] & 0xFFFFu, 31u << 11 | 7u << 8 | 8u);
    EXPECT_EQ(S.flush_timer_armed, 1u);
    // Plays the host's completion: the buffer leaves flight and returns to its 12 starting words.
    c.done(c.desc);
    EXPECT_EQ(S.in_flight_count, 0u);
    EXPECT_EQ(S.bufs[1].in_flight, 0u);
    EXPECT_EQ(S.bufs[1].fill, 12u);
}

TEST_F(DbglogThreads, MoreThanSixInFlightAreThrottled)
{
    // The limit is tested before sending: with six in flight the seventh still goes, and only the
    // eighth attempt is throttled, leaving buffer 8 current.
    for (int i = 0; i < 7; i++)
        wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    wait_sent(7);
    EXPECT_EQ(S.in_flight_count, 7u);
    EXPECT_EQ(S.throttle_count, 0u);
    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    EXPECT_EQ(S.throttle_count, 1u);
    EXPECT_EQ(S.current, 8u);
    g_sent[0].done(g_sent[0].desc);
    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    wait_sent(8);
    EXPECT_EQ(S.in_flight_count, 7u);
    EXPECT_EQ(g_sent[7].desc, &S.bufs[8]);
}

TEST_F(DbglogThreads, CompletionOfABufferNotInFlightChangesNothing)
{
    // A fill other than 12 makes a wrong reset visible.
    S.bufs[5].fill = 20;
    wlan_log_upload_complete(&S.bufs[5]);
    EXPECT_EQ(S.bufs[5].fill, 20u);
    EXPECT_EQ(S.in_flight_count, 0u);
}

TEST_F(DbglogThreads, BufferWithAWriterInProgressIsSentOnlyWhenItLeaves)
{
    wlan_log_buf_desc *d = &S.bufs[1];
    // Imitates a record still being copied into the buffer.
    __atomic_store_n(&d->writers, 1, __ATOMIC_SEQ_CST);
    // The buffer travels as a 32-bit message word, so its address has to fit in 32 bits.
    wlan_log_upload_msg_hdlr(nullptr, 0, 0, (uint32_t)(uintptr_t)d);
    EXPECT_EQ(sent_count(), 0u);
    __atomic_store_n(&d->writers, 0, __ATOMIC_SEQ_CST);
    wait_sent(1);
    EXPECT_EQ(g_sent[0].desc, d);
}

/* With thread 0's queue full the upload cannot go back behind the other
 * messages: the buffer still waits for its writer, and goes once it left
 * and thread 0 looks again. */
TEST_F(DbglogThreads, BufferWithAWriterWaitsForItWhenThreadZerosQueueIsFull)
{
    cmnos_thread_blk *t0 = cmnos_thread_get_by_id(0);
    ASSERT_NE(t0, nullptr);
    // Holds thread 0 so that it cannot drain the queue while the loop below fills it.
    block(t0);
    uint32_t queued = 0;
    // A send returns 0 once the queue is full; the bound of 1000 keeps the loop finite. The filler
    // messages name no buffer, so they send nothing themselves.
    while (queued < 1000 && cmnos_thread_msg_send(t0, WLAN_LOG_MSG_UPLOAD, 0, 0, 0, 0) != 0)
        queued++;
    ASSERT_GT(queued, 0u);
    ASSERT_LT(queued, 1000u) << "thread 0's queue never filled";
    wlan_log_buf_desc *d = &S.bufs[1];
    __atomic_store_n(&d->writers, 1, __ATOMIC_SEQ_CST);
    wlan_log_upload_msg_hdlr(nullptr, 0, 0, (uint32_t)(uintptr_t)d);
    EXPECT_EQ(sent_count(), 0u) << "sent while a writer still copies into it";
    __atomic_store_n(&d->writers, 0, __ATOMIC_SEQ_CST);
    unblock();
    wait_sent(1);
    EXPECT_EQ(g_sent[0].desc, d);
    EXPECT_EQ(sent_count(), 1u);
}

/* ---- round trip through the host decoder ---- */

const char kName[] = "name";

TEST_F(DbglogThreads, DecoderRoundTripGivesBackTheLoggedTexts)
{
    std::string err;
    // The running binary holds the descriptors of the WLAN_LOG calls below, so the indices in the
    // records match this table's rows.
    auto table = host::load_log_desc_table("/proc/self/exe", &err);
    ASSERT_TRUE(table.has_value()) << err;

    // A string argument is logged as its address, not its text, so the expected output shows the
    // address of kName in hex.
    WLAN_LOG(1, 6, "rt first %d %u 0x%08x %s", -5, 7u, 0xBEEFu, kName);
    WLAN_LOG(2, 7, "rt plain");
    // Nine arguments is the most a record keeps.
    WLAN_LOG(3, 6, "rt nine %d %d %d %d %d %d %d %d %x", 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFFFFu);
    WLAN_LOG(3, 6, "rt pct 100%% %c|%5d|%-4u|", 'x', 42, 3u);
    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    wait_sent(1);
    std::vector<uint8_t> bytes;
    for (uint32_t w : g_sent_words[0])
        for (int i = 0; i < 4; i++)
            bytes.push_back((uint8_t)(w >> (8 * i)));

    host::log_buffer buf;
    host::log_decode_error e;
    ASSERT_TRUE(host::decode_log_buffer(bytes.data(), bytes.size(), &*table, &buf, &e))
        << "word " << e.word << ": " << e.what;
    std::vector<std::string> texts;
    for (const auto &r : buf.records) {
        const host::log_desc_row &row = table->rows[r.desc];
        // Other code may log into the same buffer; only rows of this source file are compared.
        if (row.file != "dbglog_test")
            continue;
        EXPECT_EQ(r.thread, 31u);
        texts.push_back(host::format_log_message(row.fmt, r.args));
    }
    char addr[16];
    snprintf(addr, sizeof(addr), "0x%08x", (unsigned)(uintptr_t)kName);
    std::vector<std::string> want = {
        std::string("rt first -5 7 0x0000beef ") + addr,
        "rt plain",
        "rt nine 1 2 3 4 5 6 7 8 ffffffff",
        "rt pct 100% x|   42|3   |",
    };
    EXPECT_EQ(texts, want);

    /* The same bytes as the event payload (from word 3) decode the same. */
    host::log_buffer ev;
    // Skips three words, 12 bytes; the decoder accepts a buffer starting at either place.
    ASSERT_TRUE(host::decode_log_buffer(bytes.data() + 12, bytes.size() - 12, &*table, &ev, &e)) << e.what;
    EXPECT_EQ(ev.records.size(), buf.records.size());

    /* A broken record is refused at its word. */
    uint32_t at = buf.records.back().word;
    // Byte 8 of a record is the low byte of its third word, the argument byte count; 0x25 is 37.
    bytes[at * 4 + 8] = 0x25; /* argument bytes not a multiple of 4 */
    EXPECT_FALSE(host::decode_log_buffer(bytes.data(), bytes.size(), &*table, &buf, &e));
    EXPECT_EQ(e.word, at);
}

}  // namespace

/* ---- the flush timer on thread 0's timer list ---- */

TEST_F(DbglogThreads, FlushTimerFiresAfterHundredMsOfVirtualTimeAndUploads)
{
    // The child process runs the binary again instead of only forking, so SetUp gives it its own
    // running thread 0; threads do not survive a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The virtual clock is on before the timer is armed, so the wake time is exact: 100 ms at
    // 19200 ticks each is 1920000. One tick short, 1 is left and nothing has been sent; the last
    // tick uploads buffer 1 and the timer is listed again. The clock changes only in the child,
    // which leaves by _exit without running TearDown.
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            S.flush_period_ms = WLAN_LOG_FLUSH_PERIOD_MS;
            uint32_t args[1] = {5};
            wlan_log(2, 0x272, args, 1);
            /* Asked for on this (non-WLAN) thread: handed to thread 0. */
            wlan_log_flush_timer_restart();
            while (__atomic_load_n(&S.flush_timer_armed, __ATOMIC_SEQ_CST) == 0)
                test_support::real_sleep_ms(1);
            cmnos_thread_blk *t0 = cmnos_thread_get_by_id(0);
            uint64_t wake = timer_get_64(&t0->timer_a, T_TICK);
            kora_sim::advance_ticks(100 * 19200 - 1);
            test_support::real_sleep_ms(20);
            size_t early = sent_count();
            uint64_t left = timer_get_64(&t0->timer_a, T_TICK);
            kora_sim::advance_ticks(1);
            wait_sent(1);
            fprintf(stderr, "wake=%llu left=%llu early=%zu desc_ok=%d listed=%d\n", (unsigned long long)wake,
                    (unsigned long long)left, early, g_sent[0].desc == &S.bufs[1],
                    S.flush_timer.next != CMNOS_TIMER_NOT_LISTED);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "wake=1920000 left=1 early=0 desc_ok=1 listed=1");
}
