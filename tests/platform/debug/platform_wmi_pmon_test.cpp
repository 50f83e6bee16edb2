/*
 * Performance monitor: the PMU session's registers, its one-session rule
 * and logs; the logger's packets byte for byte, its checks of the
 * request, the full output area, and the file going to the host.
 */
#include "platform/debug/platform_wmi_pmon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/service/zeph_plat_handlers.h"
#include "platform/service/zeph_plat_handlers_testing.h"
#include "tests/platform/debug/debugsvc_test_util.h"
#include "tests/platform/service/zeph_plat_test_util.h"

using namespace debugsvc_test;

namespace {

// The PMU holds one session at a time, so a session that a test leaves running would make the next
// test's start answer busy. TearDown therefore stops it, whichever check ended the test.
class PlatPmu : public ::testing::Test {
protected:
    void TearDown() override { plat_pmu_stop_log(1); }
};

// In mode 1 the low byte of each event number goes into register 5 (events 0 to 3) or register 10
// (events 4 to 7), lowest byte first. The bits above it go into register 4, two per event at bit 2
// * i: 0x101 leaves 1 at bit 0, and 0x308 leaves 3 at bit 14.
TEST_F(PlatPmu, Mode1PacksEightEventsAndRefusesASecondSession)
{
    // Registers 11 and 12 get nonzero values first, so the zeros read after the start show that
    // the start cleared them.
    kora_pmu_cfg_write(11, 0x11);
    kora_pmu_cfg_write(12, 0x12);
    const uint32_t ev[8] = {0x101, 2, 3, 4, 5, 6, 7, 0x308};
    ASSERT_EQ(plat_pmu_start(1, 8, ev), 0);
    EXPECT_EQ(kora_pmu_cfg_read(5), 0x04030201u);
    EXPECT_EQ(kora_pmu_cfg_read(10), 0x08070605u);
    EXPECT_EQ(kora_pmu_cfg_read(4), 1u | (3u << 14)) << "event-number high bits";
    EXPECT_EQ(kora_pmu_cfg_read(11), 0u);
    EXPECT_EQ(kora_pmu_cfg_read(12), 0u);
    EXPECT_EQ(plat_pmu_start(1, 8, ev), PLAT_PMU_ERR_BUSY);

    // The mark is taken just before the stop, so the lines counted below are the stop's own.
    // Argument 2 of the head line is the counter count. The counter values depend on how long the
    // session ran, so that line is counted but its numbers are left alone.
    uint32_t mark = log_mark();
    plat_pmu_stop_log(1);
    auto head = logs_of(mark, "PMU: During (%lu us, %lu cycles), %dx 32 bits counters for");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0][2], 8u);
    auto evs = logs_of(mark, "PMU:   events (%u, %u, %u, %u, %u, %u, %u, %u) =");
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(evs[0], std::vector<uint32_t>(ev, ev + 8));
    EXPECT_EQ(logs_of(mark, "PMU:   (%u, %u, %u, %u, %u, %u, %u, %u)").size(), 1u);
    EXPECT_EQ(plat_pmu_start(1, 8, ev), 0) << "free again after the stop";
}

TEST_F(PlatPmu, Mode0PairsCountersAndOtherModesOnlyTrace)
{
    const uint32_t ev[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(plat_pmu_start(0, 4, ev), 0);
    // In mode 0 a register takes two event numbers, in bytes 0 and 2, while bytes 1 and 3 hold
    // fixed values. Register 5 thus reads 0x02220011 and register 10 reads 0x06440533.
    EXPECT_EQ(kora_pmu_cfg_read(5), 0x02000000u | 0x11u | (0x22u << 16));
    EXPECT_EQ(kora_pmu_cfg_read(10), 0x06000500u | 0x33u | (0x44u << 16));
    uint32_t mark = log_mark();
    plat_pmu_stop_log(1);
    EXPECT_EQ(logs_of(mark, "PMU:   events (%u, %u, %u, %u) =").size(), 1u);

    // A start with an unknown mode or too many events returns 0, just as a good one does. What
    // tells them apart is the error trace index, which moves, and the session, which is not
    // running afterwards.
    int8_t before = cmnos_error_trace_get()->index;
    EXPECT_EQ(plat_pmu_start(2, 4, ev), 0);
    EXPECT_EQ(plat_pmu_start(0, 5, ev), 0) << "mode 0 has four counters";
    EXPECT_NE(cmnos_error_trace_get()->index, before);
    EXPECT_EQ(plat_pmu_session_get()->running, 0u);
}

/* ---- logger ------------------------------------------------------------------------ */

/* The logger sleeps one sampling time (1 ms here) between samples on the
 * system clock; nothing here asserts how long that takes. */
class PlatPmon : public ::testing::Test {
protected:
    // The clock mode belongs to the whole process, so the value found in SetUp is kept and put
    // back in TearDown for the tests that follow.
    bool was_virtual_ = false;

    void SetUp() override
    {
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(false);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        wlfw_file_xfer_reset();
    }
    void TearDown() override
    {
        /* The clients a test registered over the wire go with it. */
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        wlfw_file_xfer_reset();
        kora_sim::set_virtual_clock(was_virtual_);
    }
    // Builds a request the way the logger reads it: a first word with the number of words that
    // follow, not counting itself, then the words. They are the module mask, a word left 0 here,
    // the number of samples, the sampling time, and for each module its id, its window count and
    // any window words. The golden request below has ten words, so its first word is 10.
    static void run(std::vector<uint32_t> words)
    {
        std::vector<uint32_t> req(words.size() + 1);
        req[0] = (uint32_t)words.size();
        std::copy(words.begin(), words.end(), req.begin() + 1);
        plat_pmon_log_output(reinterpret_cast<const plat_pmon_req *>(req.data()));
    }
    static uint32_t written()
    {
        uint32_t pos = 0;
        plat_pmon_out_get(&pos);
        return pos;
    }
};

TEST_F(PlatPmon, PacketsGoldenLayout)
{
    /* T6A with one window (two words) and BLC without words; two samples. */
    run({(1u << 0) | (1u << 2), 0, 2, 1, 0, 1, 0x0A0B0C0D, 0x01020304, 2, 1});
    ASSERT_EQ(written(), 2u * (12 + 60 + 24));
    const uint8_t *p = plat_pmon_out_get(nullptr);
    // A packet is 96 bytes: a 12-byte header, 60 bytes for module 0 from offset 12 and 24 bytes
    // for module 2 from offset 72. Each module part begins with its id and its own length, both
    // little-endian, so a reader can step from part to part. Byte 3 of the header counts the
    // packets.
    for (uint32_t k = 0; k < 2; k++) {
        const uint8_t *pk = p + k * 96;
        EXPECT_EQ(pk[0] | pk[1] << 8, 0x0C06) << k;
        EXPECT_EQ(pk[2], 1);
        EXPECT_EQ(pk[3], k) << "set per packet";
        EXPECT_EQ(le32(pk + 4), 19200000u);
        EXPECT_EQ(std::vector<uint8_t>(pk + 12, pk + 16), (std::vector<uint8_t>{0, 0, 60, 0}));
        EXPECT_EQ(le32(pk + 16), 792000u) << "base tick";
        EXPECT_EQ(le32(pk + 20), 0u);
        EXPECT_EQ(le32(pk + 24), 0u) << "register 11";
        EXPECT_EQ(le32(pk + 32), 0x0A0B0C0Du) << "register 5";
        EXPECT_EQ(le32(pk + 36), 0x01020304u) << "register 10";
        EXPECT_EQ(std::vector<uint8_t>(pk + 72, pk + 76), (std::vector<uint8_t>{2, 0, 24, 0}));
        EXPECT_EQ(le32(pk + 76), 792000u);
    }
}

// Each request breaks one rule and must add no byte to the output area. Three windows need six
// words where two follow. A count of 0x80000000 windows, doubled into words, wraps to 0 in 32
// bits, so a plain product would pass for a fit. Mask 3 promises two modules where one is given,
// and mask 0x7F comes with module 0 seven times.
TEST_F(PlatPmon, BadRequestsWriteNoPackets)
{
    struct {
        const char *what;
        std::vector<uint32_t> words;
        const char *log;
    } cases[] = {
        {"zero sampling time",
         {1, 0, 2, 0, 0, 1, 1, 2},
         "Error: Pmon header configured incorrectly, one of sampling_time, num_samples, num_modules is 0"},
        {"zero samples",
         {1, 0, 0, 1, 0, 1, 1, 2},
         "Error: Pmon header configured incorrectly, one of sampling_time, num_samples, num_modules is 0"},
        {"zero mask",
         {0, 0, 2, 1},
         "Error: Pmon header configured incorrectly, one of sampling_time, num_samples, num_modules is 0"},
        {"short header",
         {1, 0, 2},
         "Error: Pmon header configured incorrectly, one of sampling_time, num_samples, num_modules is 0"},
        {"id above 5", {1u << 6, 0, 2, 1, 6, 1}, "Invalid Module_id, no registered module with ID: %ud"},
        {"unregistered id", {1u << 1, 0, 2, 1, 1, 1}, "Invalid Module_id, no registered module with ID: %ud"},
        {"id not in mask", {1u << 0, 0, 2, 1, 2, 1}, "Enabling Module %u does not match module mask: %x"},
        {"windows past the request", {1, 0, 2, 1, 0, 3, 1, 2}, "Pmon module %ud: %ud windows do not fit the request"},
        {"huge window count",
         {1, 0, 2, 1, 0, 0x80000000u, 1, 2},
         "Pmon module %ud: %ud windows do not fit the request"},
        {"module missing", {3, 0, 2, 1, 0, 1, 1, 2}, "Pmon request ends inside module %ud"},
        {"more modules than ids",
         {0x7F, 0, 2, 1, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2},
         "Invalid Module_id, no registered module with ID: %ud"},
    };
    for (const auto &c : cases) {
        // The call without a request comes before the mark and before the size is read, so nothing
        // it logs or changes counts towards the case.
        plat_pmon_log_output(nullptr);
        uint32_t mark = log_mark();
        uint32_t before = written();
        run(c.words);
        EXPECT_EQ(written(), before) << c.what;
        EXPECT_EQ(logs_of(mark, c.log).size(), 1u) << c.what;
    }
}

TEST_F(PlatPmon, StopsWhenTheOutputAreaIsFull)
{
    /* T6A, BLC and the global registers: 156 bytes a packet. */
    uint32_t mark = log_mark();
    run({(1u << 0) | (1u << 2) | (1u << 5), 0, 1000, 1, 0, 1, 1, 2, 2, 1, 5, 1});
    // A packet here is 12 + 60 + 24 + 60 = 156 bytes, and 1000 samples would need 156000. The
    // logger ends at the last packet that fits whole, so the division rounds down and the bytes
    // left over stay unused.
    uint32_t fit = PLAT_PMON_OUT_BYTES / 156;
    EXPECT_EQ(written(), fit * 156u);
    auto full = logs_of(mark, "Pmon output area full after %ud packets");
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0][0], fit);
}

TEST_F(PlatPmon, LoggerTaskSavesPmonFileToTheHost)
{
    zeph_test::plat_ctx_guard guard;
    zeph_test::wlfw_wire wire;
    ASSERT_TRUE(wire.ok());
    zeph_test::wlfw_wire::register_from(9, zeph_test::wlfw_wire::all_enables());
    // Registering the client may itself put messages on the wire. They are dropped here so that
    // the last message read below comes from the logger.
    zeph_test::g_wire.clear();
    const uint32_t req[] = {1u << 5, 0, 1, 1, 5, 1};
    ASSERT_EQ(plat_pmon_logger_start(req, 6), 0);
    // The logger works in its own task, so the test polls for up to 5000 sleeps of 1 ms and then
    // asserts that it has ended, which keeps a stuck logger from hanging the run.
    for (int i = 0; i < 5000 && plat_pmon_logger_busy(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(plat_pmon_logger_busy(), 0u);
    ASSERT_EQ(g_zeph_plat_svc.file.active, 1u);
    EXPECT_EQ(g_zeph_plat_svc.file.total_size, 12u + 60u);
    ASSERT_FALSE(zeph_test::g_wire.empty());
    const std::vector<uint8_t> &ind = zeph_test::g_wire.back().bytes;
    // The string is built from the whole byte range, so zero bytes in the encoded message don't
    // cut it short before the file name. The digit after "pmon" may be any one, which is why it is
    // checked by class and not by value.
    std::string text(ind.begin(), ind.end());
    size_t at = text.find("pmon");
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(isdigit((unsigned char)text[at + 4]));
    EXPECT_EQ(text.substr(at + 5, 4), ".bin");
    // The buffer is larger than the 72-byte file (a 12-byte header and one 60-byte module), so a
    // single read returns all of it.
    uint8_t buf[200];
    uint32_t len = 0;
    EXPECT_EQ(plat_pmon_file_read(buf, &len, sizeof(buf)), 0u);
    EXPECT_EQ(len, 72u);
    EXPECT_EQ(buf[0] | buf[1] << 8, 0x0C06);
}

/* A second request while a logger runs is refused and leaves the running
 * logger's output area alone: its file holds every one of its samples. */
TEST_F(PlatPmon, ARequestWhileALoggerRunsIsRefusedAndTheRunningFileIsWhole)
{
    zeph_test::plat_ctx_guard guard;
    zeph_test::wlfw_wire wire;
    ASSERT_TRUE(wire.ok());
    zeph_test::wlfw_wire::register_from(9, zeph_test::wlfw_wire::all_enables());
    zeph_test::g_wire.clear();
    /* 20 samples 20 ms apart, one module of 60 bytes a packet. */
    const uint32_t first[] = {1u << 5, 0, 20, 20, 5, 1};
    const uint32_t second[] = {1u << 5, 0, 1, 1, 5, 1};
    ASSERT_EQ(plat_pmon_logger_start(first, 6), 0);
    /* The second request comes once the first has written samples. */
    for (int i = 0; i < 5000 && written() < 2u * (12u + 60u); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(written(), 2u * (12u + 60u));
    // The logger must still be running at this point, or the refusal below would prove nothing.
    // Twenty samples 20 ms apart take about 400 ms, and the wait above ended after two packets.
    ASSERT_EQ(plat_pmon_logger_busy(), 1u);
    EXPECT_EQ(plat_pmon_logger_start(second, 6), -1);
    for (int i = 0; i < 5000 && plat_pmon_logger_busy(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(plat_pmon_logger_busy(), 0u);
    ASSERT_EQ(g_zeph_plat_svc.file.active, 1u);
    // All 20 packets of 72 bytes make 1440 bytes. Had the second request restarted the output
    // area, the file would be shorter or the two sizes would differ.
    EXPECT_EQ(g_zeph_plat_svc.file.total_size, 20u * (12u + 60u));
    EXPECT_EQ(written(), 20u * (12u + 60u));
}

}  // namespace
