/*
 * Register accessors and the model's register store: plain registers, masked
 * writes, block hooks and their removal, the write log, concurrent writers
 * and the write trace.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "chips/int/regs.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace hw_model {
/* Readable failures: "{0x1000, 0x5}" rather than raw bytes. */
void PrintTo(const hw_write &w, std::ostream *os)
{
    *os << "{0x" << std::hex << w.addr << ", 0x" << w.value << std::dec << "}";
}
}  // namespace hw_model

using hw_model::hw_block;
using hw_model::hw_write;

namespace {

class Hwio : public ::testing::Test {
protected:
    void SetUp() override { hw_model::reset(); }
    void TearDown() override
    {
        for (uint32_t base : added_)
            hw_model::remove_block(base);
        hw_model::reset();
    }
    void add(const hw_block &b)
    {
        ASSERT_TRUE(hw_model::add_block(b)) << b.name;
        added_.push_back(b.base);
    }
    std::vector<uint32_t> added_;
};

/* A block that serves reads as a function of the address and records the
 * writes it is given; writes to its "plain" offset fall through to storage. */
struct recorder {
    uint32_t plain_offset = 0xFFFFFFFF;
    uint32_t base = 0;
    std::vector<hw_write> writes;
    std::vector<uint32_t> reads;
};

bool rec_read(uint32_t addr, uint32_t *value, void *ctx)
{
    auto *r = static_cast<recorder *>(ctx);
    r->reads.push_back(addr);
    if (addr - r->base == r->plain_offset)
        return false;
    *value = addr ^ 0xA5A50000u;
    return true;
}

bool rec_write(uint32_t addr, uint32_t value, void *ctx)
{
    auto *r = static_cast<recorder *>(ctx);
    r->writes.push_back({addr, value});
    return addr - r->base != r->plain_offset;
}

hw_block recorder_block(recorder &r, uint32_t base, uint32_t size)
{
    r.base = base;
    return hw_block{"rec", base, size, rec_read, rec_write, &r};
}

TEST_F(Hwio, PlainRegistersReadBackAndUnwrittenReadZero)
{
    const uint32_t addrs[] = {0x0, 0x4, 0xE5000000, 0xE5000004, 0xFFFFFFFC, 0xFFFFFFFF, 0x12345678};
    for (uint32_t a : addrs)
        EXPECT_EQ(hwio_read(a), 0u) << std::hex << a;
    for (uint32_t a : addrs)
        hwio_write(a, a * 3 + 1);
    for (uint32_t a : addrs)
        EXPECT_EQ(hwio_read(a), a * 3 + 1) << std::hex << a;
    EXPECT_EQ(hwio_read(0x8), 0u);
    hwio_write(0x4, 0);
    EXPECT_EQ(hwio_read(0x4), 0u);
    EXPECT_EQ(hwio_read(0x0), 1u);
}

TEST_F(Hwio, ManyRegistersSurviveTheStoreGrowing)
{
    for (uint32_t i = 0; i < 20000; i++)
        hwio_write(0xA0000000 + 4 * i, i ^ 0x5A5A5A5A);
    for (uint32_t i = 0; i < 20000; i++)
        ASSERT_EQ(hwio_read(0xA0000000 + 4 * i), i ^ 0x5A5A5A5A) << i;
    hw_model::reset();
    EXPECT_EQ(hwio_read(0xA0000000), 0u);
    EXPECT_EQ(hwio_read(0xA0000000 + 4 * 19999), 0u);
}

TEST_F(Hwio, MaskedWriteChangesOnlyMaskedBits)
{
    struct {
        uint32_t before, mask, value, after;
    } cases[] = {
        {0xFFFF0000, 0x000000FF, 0x12345678, 0xFFFF0078},
        {0xFFFFFFFF, 0x00F00000, 0x00000000, 0xFF0FFFFF},
        {0x12345678, 0x00000000, 0xFFFFFFFF, 0x12345678},
        {0x12345678, 0xFFFFFFFF, 0x9ABCDEF0, 0x9ABCDEF0},
        {0x00000000, 0x80000001, 0xFFFFFFFF, 0x80000001},
    };
    for (auto &c : cases) {
        hwio_write(0x100, c.before);
        hw_model::write_log_clear();
        hwio_write_masked(0x100, c.mask, c.value);
        EXPECT_EQ(hwio_read(0x100), c.after) << std::hex << c.before << " " << c.mask;
        std::vector<hw_write> want = {{0x100, c.after}};
        EXPECT_EQ(hw_model::write_log(), want);
    }
    hwio_write_masked(0x200, 0x0F0, 0xABC);
    EXPECT_EQ(hwio_read(0x200), 0x0B0u);
}

TEST_F(Hwio, HookServesOnlyItsOwnBlock)
{
    recorder r;
    add(recorder_block(r, 0x2000, 0x100));

    hwio_write(0x1FFC, 1);
    hwio_write(0x2100, 2);
    hwio_write(0x2000, 3);
    hwio_write(0x20FC, 4);
    EXPECT_EQ(r.writes, (std::vector<hw_write>{{0x2000, 3}, {0x20FC, 4}}));

    EXPECT_EQ(hwio_read(0x1FFC), 1u);
    EXPECT_EQ(hwio_read(0x2100), 2u);
    EXPECT_EQ(hwio_read(0x2000), 0x2000u ^ 0xA5A50000u);
    EXPECT_EQ(hwio_read(0x2080), 0x2080u ^ 0xA5A50000u);
    EXPECT_EQ(r.reads, (std::vector<uint32_t>{0x2000, 0x2080}));

    /* Taken writes never reach storage. */
    EXPECT_EQ(hw_model::peek(0x2000), 0u);
    EXPECT_EQ(hw_model::peek(0x20FC), 0u);
}

TEST_F(Hwio, HookDeclinedAccessesUsePlainStorage)
{
    recorder r;
    r.plain_offset = 0x10;
    add(recorder_block(r, 0x3000, 0x40));
    hwio_write(0x3010, 0xCAFE);
    EXPECT_EQ(hw_model::peek(0x3010), 0xCAFEu);
    EXPECT_EQ(hwio_read(0x3010), 0xCAFEu);
    EXPECT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.reads.size(), 1u);
}

TEST_F(Hwio, BlockWithoutHooksOrOnlyOneHook)
{
    hw_block none{"none", 0x4000, 0x10, nullptr, nullptr, nullptr};
    add(none);
    hwio_write(0x4004, 7);
    EXPECT_EQ(hwio_read(0x4004), 7u);

    recorder r;
    hw_block ro = recorder_block(r, 0x5000, 0x10);
    ro.write = nullptr;
    add(ro);
    hwio_write(0x5000, 9);
    EXPECT_EQ(hw_model::peek(0x5000), 9u);
    EXPECT_EQ(hwio_read(0x5000), 0x5000u ^ 0xA5A50000u);
}

TEST_F(Hwio, MaskedWriteOnHookedBlockReadsAndWritesThroughHooks)
{
    recorder r;
    add(recorder_block(r, 0x6000, 0x10));
    hwio_write_masked(0x6008, 0x0000FFFF, 0x00001234);
    /* Read hook gives 0x6008 ^ 0xA5A50000 = 0xA5A56008. */
    EXPECT_EQ(r.reads, (std::vector<uint32_t>{0x6008}));
    EXPECT_EQ(r.writes, (std::vector<hw_write>{{0x6008, 0xA5A51234}}));
    EXPECT_EQ(hw_model::write_log(), (std::vector<hw_write>{{0x6008, 0xA5A51234}}));
}

TEST_F(Hwio, BlockRegistrationRejectsBadAndOverlappingRanges)
{
    recorder r;
    add(recorder_block(r, 0x10000, 0x1000));
    struct {
        uint32_t base, size;
        bool ok;
    } cases[] = {
        {0x20000, 0, false},          /* empty */
        {0xFFFFF000, 0x2000, false},  /* wraps past 4 GiB */
        {0x10000, 0x1000, false},     /* same range */
        {0x10800, 0x10, false},       /* inside */
        {0x0F000, 0x1001, false},     /* overlaps the start */
        {0x10FFC, 0x8, false},        /* overlaps the end */
        {0x0F000, 0x20000, false},    /* covers it */
        {0x0F000, 0x1000, true},      /* just below */
        {0x11000, 0x4, true},         /* just above */
        {0xFFFFF000, 0x1000, true},   /* ends at 4 GiB */
    };
    for (auto &c : cases) {
        hw_block b{"try", c.base, c.size, nullptr, nullptr, nullptr};
        bool ok = hw_model::add_block(b);
        EXPECT_EQ(ok, c.ok) << std::hex << c.base << "+" << c.size;
        if (ok)
            added_.push_back(c.base);
    }
}

TEST_F(Hwio, BlockAtTopOfAddressSpaceIsFound)
{
    recorder r;
    add(recorder_block(r, 0xFFFFFF00, 0x100));
    EXPECT_EQ(hwio_read(0xFFFFFFFC), 0xFFFFFFFCu ^ 0xA5A50000u);
    EXPECT_EQ(hwio_read(0xFFFFFEFC), 0u);
}

TEST_F(Hwio, RemovedBlockNoLongerSeesAccesses)
{
    recorder a, b, c;
    add(recorder_block(a, 0x7000, 0x100));
    add(recorder_block(b, 0x7100, 0x100));
    add(recorder_block(c, 0x7200, 0x100));
    ASSERT_TRUE(hw_model::remove_block(0x7100));
    EXPECT_FALSE(hw_model::remove_block(0x7100));
    EXPECT_FALSE(hw_model::remove_block(0x7004)); /* not a base */

    hwio_write(0x7104, 5);
    EXPECT_TRUE(b.writes.empty());
    EXPECT_EQ(hwio_read(0x7104), 5u);
    EXPECT_TRUE(b.reads.empty());
    /* Its neighbours still answer. */
    hwio_write(0x70FC, 1);
    hwio_write(0x7200, 2);
    EXPECT_EQ(a.writes.size(), 1u);
    EXPECT_EQ(c.writes.size(), 1u);
    /* The freed range can be claimed again. */
    recorder d;
    add(recorder_block(d, 0x7100, 0x100));
    hwio_write(0x7108, 6);
    EXPECT_EQ(d.writes.size(), 1u);
}

/* A hook that stays inside until released, to catch removal racing it. */
struct slow_hook {
    std::atomic<int> inside{0};
    std::atomic<bool> release{false};
};

bool slow_write(uint32_t, uint32_t, void *ctx)
{
    auto *h = static_cast<slow_hook *>(ctx);
    h->inside = 1;
    while (!h->release)
        std::this_thread::yield();
    h->inside = 0;
    return true;
}

TEST_F(Hwio, RemovalWaitsForTheHookCallInProgress)
{
    slow_hook h;
    ASSERT_TRUE(hw_model::add_block({"slow", 0xB000, 0x10, nullptr, slow_write, &h}));
    std::thread writer([] { hwio_write(0xB004, 1); });
    while (!h.inside)
        std::this_thread::yield();
    std::atomic<bool> remover_started{false};
    int inside_after_removal = -1;
    std::thread remover([&] {
        remover_started = true;
        hw_model::remove_block(0xB000);
        inside_after_removal = h.inside;
    });
    while (!remover_started)
        std::this_thread::yield();
    /* Give the remover a chance to return early if it does not wait. */
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.release = true;
    remover.join();
    writer.join();
    EXPECT_EQ(inside_after_removal, 0);
    /* Now a plain register. */
    hwio_write(0xB004, 2);
    EXPECT_EQ(hwio_read(0xB004), 2u);
}

/* A hook may write other registers; its writes follow the one that caused
 * them in the log. */
bool doorbell_write(uint32_t addr, uint32_t value, void *)
{
    hwio_write(0x9000, value + 1);
    hw_model::poke(addr, value);  /* unlogged */
    return true;
}

TEST_F(Hwio, WriteLogKeepsOrderAndClears)
{
    add(hw_block{"doorbell", 0x8000, 4, nullptr, doorbell_write, nullptr});
    hwio_write(0x10, 1);
    hwio_write(0x14, 2);
    hwio_write(0x10, 3);
    hwio_write(0x8000, 10);
    hwio_write_masked(0x14, 0xF0, 0x50);
    std::vector<hw_write> want = {{0x10, 1}, {0x14, 2}, {0x10, 3}, {0x8000, 10}, {0x9000, 11}, {0x14, 0x52}};
    EXPECT_EQ(hw_model::write_log(), want);
    EXPECT_EQ(hw_model::peek(0x8000), 10u);

    /* Reads and pokes are not writes of the image. */
    hwio_read(0x10);
    hw_model::poke(0x18, 1);
    EXPECT_EQ(hw_model::write_log().size(), want.size());

    hw_model::write_log_clear();
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(hwio_read(0x10), 3u); /* clearing the log keeps the registers */
    hwio_write(0x20, 4);
    EXPECT_EQ(hw_model::write_log(), (std::vector<hw_write>{{0x20, 4}}));
}

/* A moved window takes every access inside the WLSX window (all three
 * accessors, the write log and the trace see the moved address) and none
 * outside it; the fixed window is the default and comes back when set. */
TEST_F(Hwio, MovedWindowTakesTheAccessesInsideTheWindowOnly)
{
    constexpr uint32_t moved = 0x50000000u;
    const uint32_t reg = TQM_BASE + 0x3F4u, last = WLSX_BASE_ADDR + WLSX_SIZE - 4;
    ASSERT_EQ(hwio_window(), WLSX_BASE_ADDR);
    hwio_set_window(moved);
    hwio_write(reg, 0x11);
    hwio_write_masked(last, 0xF0, 0x25);
    hwio_write(WLSX_BASE_ADDR - 4, 0x33);         /* below the window */
    hwio_write(WLSX_BASE_ADDR + WLSX_SIZE, 0x44); /* above it */
    const uint32_t moved_reg = moved + (reg - WLSX_BASE_ADDR), moved_last = moved + WLSX_SIZE - 4;
    EXPECT_EQ(hwio_read(reg), 0x11u);
    EXPECT_EQ(hwio_window(), moved);
    hwio_set_window(WLSX_BASE_ADDR);
    EXPECT_EQ(hwio_window(), WLSX_BASE_ADDR);
    std::vector<hw_write> want = {
        {moved_reg, 0x11}, {moved_last, 0x20}, {WLSX_BASE_ADDR - 4, 0x33}, {WLSX_BASE_ADDR + WLSX_SIZE, 0x44}};
    EXPECT_EQ(hw_model::write_log(), want);
    EXPECT_EQ(hw_model::peek(moved_reg), 0x11u);
    EXPECT_EQ(hw_model::peek(reg), 0u);
    EXPECT_EQ(hwio_read(reg), 0u);
    EXPECT_EQ(hwio_read(moved_reg), 0x11u);
}

/* The copy engines keep their registers in a flat window: there they are
 * still plain registers to every way in (hwio, peek and poke, masked
 * writes, the write log, reset), and a unaligned address stays in the
 * store.  The window is the process's one: another range is refused. */
TEST_F(Hwio, CopyEngineRegistersAreAFlatWindowOfPlainRegisters)
{
    hw_ce::install();
    const uint32_t a = hw_ce::src_block(11) + 0x200; /* served by no hook */
    hwio_write(a, 0x1234);
    EXPECT_EQ(hw_model::peek(a), 0x1234u);
    hw_model::poke(a, 0x55);
    EXPECT_EQ(hwio_read(a), 0x55u);
    hwio_write_masked(a, 0xF0, 0xA0);
    EXPECT_EQ(hw_model::peek(a), 0xA5u);
    EXPECT_EQ(hw_model::write_log().back(), (hw_write{a, 0xA5}));
    hw_model::poke(a + 1, 7);
    EXPECT_EQ(hw_model::peek(a + 1), 7u);
    EXPECT_EQ(hw_model::peek(a), 0xA5u);
    hw_model::reset();
    EXPECT_EQ(hwio_read(a), 0u);
    EXPECT_EQ(hw_model::peek(a + 1), 0u);
    std::atomic<uint32_t> other[4];
    EXPECT_FALSE(hw_model::flat_window(0x1000, sizeof other, other));
    hw_ce::uninstall();
    hwio_write(a, 9); /* without the engines' block: a plain register, still in the window */
    EXPECT_EQ(hw_model::peek(a), 9u);
}

TEST_F(Hwio, WriteLogKeepsTheLastWritesWhenFull)
{
    const uint32_t extra = 10;
    for (uint32_t i = 0; i < hw_model::WRITE_LOG_SIZE + extra; i++)
        hwio_write(0x40, i);
    auto log = hw_model::write_log();
    ASSERT_EQ(log.size(), hw_model::WRITE_LOG_SIZE);
    EXPECT_EQ(log.front().value, extra);
    EXPECT_EQ(log.back().value, hw_model::WRITE_LOG_SIZE + extra - 1);
    for (size_t i = 1; i < log.size(); i++)
        ASSERT_EQ(log[i].value, log[i - 1].value + 1) << i;
}

TEST_F(Hwio, ConcurrentWritersAllLand)
{
    constexpr uint32_t kThreads = 8, kRegs = 4000;
    recorder r; /* a hooked block beside them: lookups run concurrently */
    add(recorder_block(r, 0x00F00000, 0x100));
    std::atomic<uint32_t> ready{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; t++)
        threads.emplace_back([t, &ready] {
            /* All start together, so the store grows under contention. */
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (uint32_t i = 0; i < kRegs; i++) {
                uint32_t addr = 0x01000000 + t * 0x10000 + 4 * i;
                hwio_write(addr, (t << 24) | i);
                if (i % 4 == 0)
                    hwio_write_masked(addr, 0x00800000, 0x00800000);
            }
        });
    for (auto &th : threads)
        th.join();
    for (uint32_t t = 0; t < kThreads; t++)
        for (uint32_t i = 0; i < kRegs; i++) {
            uint32_t want = (t << 24) | i | (i % 4 == 0 ? 0x00800000 : 0);
            ASSERT_EQ(hwio_read(0x01000000 + t * 0x10000 + 4 * i), want) << t << " " << i;
        }
    /* Each thread's writes appear in the log in its own program order. */
    auto log = hw_model::write_log();
    EXPECT_EQ(log.size(), kThreads * (kRegs + kRegs / 4));
    std::vector<int64_t> last(kThreads, -1);
    for (const hw_write &w : log) {
        uint32_t t = (w.addr - 0x01000000) >> 16;
        ASSERT_LT(t, kThreads);
        int64_t i = (w.addr & 0xFFFF) / 4;
        ASSERT_GE(i, last[t]);
        last[t] = i;
    }
}

/* A block whose every register reads its address XOR the tag in ctx, and
 * takes every write: safe to call from any number of threads. */
bool tag_read(uint32_t addr, uint32_t *value, void *ctx)
{
    *value = addr ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ctx));
    return true;
}

bool tag_write(uint32_t, uint32_t, void *) { return true; }

hw_block tag_block(uint32_t base, uint32_t size, uint32_t tag)
{
    return hw_block{"tag", base, size, tag_read, tag_write, reinterpret_cast<void *>(static_cast<uintptr_t>(tag))};
}

/* Holds the table of its one block access until told to end: a reader
 * thread that keeps a table the others have long replaced. */
class parked_reader {
public:
    explicit parked_reader(uint32_t addr)
        : th_([this, addr] {
              read_ = hwio_read(addr);
              std::unique_lock lk(m_);
              read_done_ = true;
              cv_.notify_all();
              cv_.wait(lk, [this] { return end_; });
          })
    {
        std::unique_lock lk(m_);
        cv_.wait(lk, [this] { return read_done_; });
    }
    ~parked_reader() { end(); }
    uint32_t read() const { return read_; }
    void end()
    {
        {
            std::lock_guard lk(m_);
            end_ = true;
        }
        cv_.notify_all();
        if (th_.joinable())
            th_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool read_done_ = false;
    bool end_ = false;
    uint32_t read_ = 0;
    std::thread th_;
};

TEST_F(Hwio, BlocksComingAndGoingKeepTheModelsTablesBoundedAndATableIsFreedOnceItsLastReaderEnds)
{
    constexpr uint32_t kChurn = 0x00D10000, kParked = 0x00D20000, kPlain = 0x00D30000;
    for (uint32_t i = 0; i < 8; i++) /* neighbours, so every table has rows to copy */
        add(tag_block(0x00D00000 + i * 0x100, 0x100, 0x11000000u + i));
    const hw_model::table_memory before = hw_model::kept_tables();

    /* A thread reads a block, keeps that table, and the block goes. */
    ASSERT_TRUE(hw_model::add_block(tag_block(kParked, 0x100, 0x22000000u)));
    parked_reader parked(kParked + 4);
    EXPECT_EQ(parked.read(), (kParked + 4) ^ 0x22000000u);
    ASSERT_TRUE(hw_model::remove_block(kParked));

    hwio_write(kPlain, 7);
    for (uint32_t i = 0; i < 20000; i++) {
        uint32_t base = kChurn + (i % 4) * 0x1000;
        ASSERT_TRUE(hw_model::add_block(tag_block(base, 0x100, 0x33000000u + i)));
        ASSERT_EQ(hwio_read(base + 8), (base + 8) ^ (0x33000000u + i));
        ASSERT_EQ(hwio_read(kPlain), 7u);
        ASSERT_TRUE(hw_model::remove_block(base));
    }
    /* Kept: the current table, this thread's and the parked thread's, and
     * the records of the churned block this thread's table has and of the
     * parked thread's block. */
    const hw_model::table_memory churned = hw_model::kept_tables();
    EXPECT_LE(churned.tables, before.tables + 3);
    EXPECT_LE(churned.records, before.records + 2);

    /* The parked thread ends: its table and the record only that table had
     * go at the next change. */
    parked.end();
    ASSERT_TRUE(hw_model::add_block(tag_block(kChurn, 0x100, 0x44000000u)));
    ASSERT_TRUE(hw_model::remove_block(kChurn));
    const hw_model::table_memory after = hw_model::kept_tables();
    EXPECT_LT(after.tables, churned.tables);
    EXPECT_LT(after.records, churned.records);
    /* The removed block's addresses are plain registers again. */
    EXPECT_EQ(hwio_read(kParked + 4), 0u);
}

TEST_F(Hwio, ReadersOnOtherThreadsKeepTheirAnswersWhileBlocksComeAndGo)
{
    constexpr uint32_t kFixed = 0x00C00000, kChurnA = 0x00C01000, kChurnB = 0x00C00800, kPlain = 0x00C02000;
    constexpr uint32_t kFixedTag = 0x0F000000u, kChurnTag = 0x0C000000u;
    add(tag_block(kFixed, 0x100, kFixedTag));
    hw_model::poke(kChurnA + 4, 0x1234);
    hw_model::poke(kPlain, 77);
    const hw_model::table_memory before = hw_model::kept_tables();

    constexpr uint32_t kReaders = 4;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> wrong{0}, rounds{0};
    std::vector<std::thread> readers;
    for (uint32_t r = 0; r < kReaders; r++)
        readers.emplace_back([&] {
            while (!stop.load()) {
                if (hwio_read(kFixed + 8) != ((kFixed + 8) ^ kFixedTag))
                    wrong++;
                uint32_t v = hwio_read(kChurnA + 4);
                if (v != 0x1234 && v != ((kChurnA + 4) ^ kChurnTag))
                    wrong++;
                if (hwio_read(kPlain) != 77)
                    wrong++;
                hwio_write(kFixed + 12, 1); /* taken by the hook */
                rounds++;
            }
        });
    /* The readers are running before the tables start to change. */
    while (rounds.load() < kReaders)
        std::this_thread::yield();
    for (uint32_t i = 0; i < 3000; i++) {
        ASSERT_TRUE(hw_model::add_block(tag_block(kChurnA, 0x100, kChurnTag)));
        ASSERT_TRUE(hw_model::add_block(tag_block(kChurnB, 0x100, kChurnTag)));
        ASSERT_TRUE(hw_model::remove_block(kChurnA));
        ASSERT_TRUE(hw_model::remove_block(kChurnB));
    }
    stop = true;
    for (auto &th : readers)
        th.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(hwio_read(kChurnA + 4), 0x1234u);
    /* The readers ended, so at the next change only the current table and
     * this thread's remain beyond what was kept before. */
    ASSERT_TRUE(hw_model::add_block(tag_block(kChurnA, 0x100, kChurnTag)));
    ASSERT_TRUE(hw_model::remove_block(kChurnA));
    const hw_model::table_memory after = hw_model::kept_tables();
    EXPECT_LE(after.tables, before.tables + 2);
    EXPECT_LE(after.records, before.records + 1);
}

/* The trace switch is read once per process: the trace runs in a child. */
TEST(HwioTrace, WritesAreTracedWhenTracingIsOn)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    setenv("KORA_TRACE", "1", 1);
    EXPECT_EXIT(
        {
            hwio_write(0xE5001234, 0xBEEF);
            hwio_write_masked(0x1000, 0xFF, 0x1A5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "kora: hwio write 0xe5001234 = 0x0000beef\nkora: hwio write 0x00001000 = 0x000000a5\n");
    unsetenv("KORA_TRACE");
}

TEST(HwioTrace, NothingIsPrintedWhenTracingIsOff)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    unsetenv("KORA_TRACE");
    EXPECT_EXIT(
        {
            hwio_write(0xE5001234, 0xBEEF);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
