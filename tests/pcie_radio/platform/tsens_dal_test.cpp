// The temperature-sensor driver against the chip model: the controller as
// the loader leaves it, an interrupt engine "IE" whose lines the test
// dispatches when the model raises them, and clients attached through the
// device framework.  A dispatcher thread plays the interrupt engine's
// service thread, dispatching each line the model raises.  Callbacks run
// on "TSENS"; the tests wait for them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dal/dal_device.h"
#include "core/gsli/gsli.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/tsens/DALTsens.h"
#include "pcie_radio/platform/tsens/tsens_dal_testing.h"
#include "tests/core/diag_msg_test_util.h"
#include "tests/support/tsens_chip.h"

namespace tsens_dal_cases {

struct call {
    int tag;
    tsens_notify n;
    std::string thread;
};

/* What the callbacks saw, in order. */
struct recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<call> calls;
    void add(int tag, const tsens_notify *n)
    {
        char name[32] = {};
        kora_thread_get_name(name, sizeof name);
        std::lock_guard<std::mutex> l(m);
        calls.push_back({tag, *n, name});
        cv.notify_all();
    }
    bool wait_for(size_t count)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return calls.size() >= count; });
    }
    size_t size()
    {
        std::lock_guard<std::mutex> l(m);
        return calls.size();
    }
};
recorder g_rec;

void cb(void *arg, const tsens_notify *n) { g_rec.add(static_cast<int>(reinterpret_cast<intptr_t>(arg)), n); }
void *tag(int t) { return reinterpret_cast<void *>(static_cast<intptr_t>(t)); }

struct TsensDal : tsens_test::fixture {
    GSLIRecord *ie = nullptr;
    std::vector<DalDeviceHandle *> handles;
    std::atomic<bool> running{false};
    std::thread dispatcher;

    void SetUp() override
    {
        tsens_test::fixture::SetUp();
        gsli_init();
        ASSERT_EQ(RegisterGSLISpec(&tsens_test::k_quiet_ie, "IE", &ie), GSLI_SUCCESS);
        tsens_loader_init();
        running = true;
        dispatcher = std::thread([this] {
            uint32_t seen_ul = 0, seen_crit = 0;
            while (running) {
                uint32_t ul = hw_chip::tsens_irq_count(TSENS0_IRQ_UPPER_LOWER);
                uint32_t crit = hw_chip::tsens_irq_count(TSENS0_IRQ_CRITICAL);
                for (; seen_ul < ul; seen_ul++)
                    GSLI_Dispatch(ie, TSENS0_IRQ_UPPER_LOWER);
                for (; seen_crit < crit; seen_crit++)
                    GSLI_Dispatch(ie, TSENS0_IRQ_CRITICAL);
                std::this_thread::yield();
            }
        });
        {
            std::lock_guard<std::mutex> l(g_rec.m);
            g_rec.calls.clear();
        }
    }
    void TearDown() override
    {
        running = false;
        if (dispatcher.joinable())
            dispatcher.join();
        for (DalDeviceHandle *h : handles)
            DAL_DeviceDetach(h);
        tsens_dal_reset();
        GSLI_Deregister("IE");
        tsens_test::fixture::TearDown();
    }
    DalDeviceHandle *attach()
    {
        DalDeviceHandle *h = nullptr;
        if (DAL_DeviceAttachEx(nullptr, TSENS_DEVICE_ID, TSENS_DAL_VERSION, &h) != DAL_SUCCESS)
            return nullptr;
        handles.push_back(h);
        return h;
    }
    void temp(uint32_t ch, int32_t deci_c) { hw_chip::tsens_set_temp(ch, deci_c); }
    /* Waits until the thread has handled every crossing dispatched so far:
     * a probe crossing on channel 6, raised after them, is handled in the
     * same pass or a later one.  The probe's call is then forgotten. */
    void settle(DalDeviceHandle *h)
    {
        temp(6, 0);
        ASSERT_EQ(DalTsens_SetThreshold(h, 6, TSENS_TYPE_UPPER, 100, cb, tag(99)), TSENS_OK);
        size_t n = g_rec.size();
        temp(6, 1010);
        ASSERT_TRUE(g_rec.wait_for(n + 1));
        std::lock_guard<std::mutex> l(g_rec.m);
        for (auto it = g_rec.calls.begin(); it != g_rec.calls.end();)
            it = it->tag == 99 ? g_rec.calls.erase(it) : it + 1;
    }
};

TEST_F(TsensDal, ReadsAndRangeChecks)
{
    DalDeviceHandle *h = attach();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tsens_dal_state(), 2u);
    uint32_t n = 0;
    ASSERT_EQ(DalTsens_GetNumSensors(h, &n), TSENS_OK);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(DalTsens_GetNumSensors(h, nullptr), TSENS_ERR_ARG);
    hw_chip::tsens_set_temp(3, -125);
    tsens_temp t{};
    ASSERT_EQ(DalTsens_GetTemp(h, 3, &t), TSENS_OK);
    EXPECT_EQ(t.deci_c, -125);
    EXPECT_EQ(t.degrees, -12);
    EXPECT_EQ(DalTsens_GetTemp(h, 7, &t), TSENS_ERR_ARG);
    EXPECT_EQ(DalTsens_GetTemp(h, 0, nullptr), TSENS_ERR_ARG);
    tsens_temp_range r{};
    ASSERT_EQ(DalTsens_GetTempRange(h, 0, &r), TSENS_OK);
    EXPECT_EQ(r.min_degrees, -204);
    EXPECT_EQ(r.max_degrees, 204);
    EXPECT_EQ(r.min_deci_c, -2048);
    EXPECT_EQ(r.max_deci_c, 2047);
    EXPECT_EQ(DalTsens_CheckSensor(h, 6), TSENS_OK);
    EXPECT_EQ(DalTsens_CheckSensor(h, 7), TSENS_ERR_ARG);
    DalDeviceInfo info{};
    EXPECT_EQ(DalDevice_Info(h, &info, sizeof info), DAL_SUCCESS);
    EXPECT_EQ(info.Version, TSENS_DAL_VERSION);
    EXPECT_EQ(DalDevice_SysRequest(h, 0, nullptr, 0, nullptr, 0, nullptr), -1);
}

/* Without a valid reading: the first, unless the second and third agree
 * and differ from it. */
TEST_F(TsensDal, InvalidReadingsPick)
{
    DalDeviceHandle *h = attach();
    ASSERT_NE(h, nullptr);
    struct read_case {
        std::vector<hw_chip::tsens_reading> r;
        int32_t want;
        uint32_t reads;
    } cases[] = {
        {{{500, false}, {510, false}, {510, false}}, 510, 3},
        {{{500, false}, {510, false}, {520, false}}, 500, 3},
        {{{500, false}, {500, false}, {500, false}}, 500, 3},
        {{{500, false}, {510, true}, {520, false}}, 510, 2},
        {{{-7, true}}, -7, 1},
    };
    for (const read_case &c : cases) {
        hw_chip::tsens_set_readings(2, c.r);
        uint32_t before = hw_chip::tsens_status_reads(2);
        tsens_temp t{};
        ASSERT_EQ(DalTsens_GetTemp(h, 2, &t), TSENS_OK);
        EXPECT_EQ(t.deci_c, c.want);
        EXPECT_EQ(hw_chip::tsens_status_reads(2) - before, c.reads);
    }
}

TEST_F(TsensDal, ThresholdRequestsRefused)
{
    DalDeviceHandle *h = attach();
    ASSERT_NE(h, nullptr);
    struct set_case {
        const char *what;
        uint32_t sensor, type;
        int32_t degrees;
        tsens_cb_fn fn;
        int want;
    } cases[] = {
        {"205 degrees", 0, 1, 205, cb, TSENS_ERR_ARG},
        {"-205 degrees", 0, 0, -205, cb, TSENS_ERR_ARG},
        {"204 degrees", 0, 1, 204, cb, TSENS_OK},
        {"-204 degrees", 0, 0, -204, cb, TSENS_OK},
        {"a value that wraps when scaled", 0, 1, 429496730, cb, TSENS_ERR_ARG},
        {"the most negative value", 0, 1, INT32_MIN, cb, TSENS_ERR_ARG},
        {"no callback", 0, 1, 50, nullptr, TSENS_ERR_ARG},
        {"off without a callback", 0, 1, TSENS_THRESH_OFF, nullptr, TSENS_OK},
        {"type 3", 0, 3, 50, cb, TSENS_ERR_ARG},
        {"sensor = count", 7, 1, 50, cb, TSENS_ERR_INDEX},
        {"sensor far out", 0xFFFFFFFFu, 1, 50, cb, TSENS_ERR_INDEX},
    };
    for (const set_case &c : cases)
        EXPECT_EQ(DalTsens_SetThreshold(h, c.sensor, c.type, c.degrees, c.fn, nullptr), c.want) << c.what;
    EXPECT_EQ(DalTsens_EnableThresholds(h, 2), TSENS_ERR_ARG);
    /* The entry switched off leaves the upper threshold unmasked for none. */
    EXPECT_EQ(DalTsens_SetThreshold(h, 0, 1, TSENS_THRESH_OFF, nullptr, nullptr), TSENS_OK);
    EXPECT_NE(tsens_test::tm_reg(TSENS_TM_UL_MASK) & (1u << 16), 0u);
}

TEST_F(TsensDal, ThresholdFiresOncePerArming)
{
    DalDeviceHandle *h = attach();
    ASSERT_NE(h, nullptr);
    temp(1, 300);
    ASSERT_EQ(DalTsens_SetThreshold(h, 1, TSENS_TYPE_UPPER, 40, cb, tag(1)), TSENS_OK);
    EXPECT_EQ(tsens_test::field12(tsens_test::tm_reg(TSENS_TM_LOW_UP_THR(1)), TSENS_TM_UPPER_THR_SHIFT), 400);
    EXPECT_EQ(tsens_test::tm_reg(TSENS_TM_UL_MASK) & (1u << 17), 0u);
    temp(1, 405);
    ASSERT_TRUE(g_rec.wait_for(1));
    temp(1, 300);
    temp(1, 410);
    settle(h);
    ASSERT_EQ(g_rec.size(), 1u);
    EXPECT_EQ(g_rec.calls[0].tag, 1);
    EXPECT_EQ(g_rec.calls[0].n.deci_c, 405);
    EXPECT_EQ(g_rec.calls[0].n.degrees, 40);
    EXPECT_EQ(g_rec.calls[0].n.type, TSENS_TYPE_UPPER);
    EXPECT_EQ(g_rec.calls[0].n.sensor, 1u);
    EXPECT_EQ(g_rec.calls[0].thread, "TSENS");
    /* Set again: fires again. */
    temp(1, 300);
    ASSERT_EQ(DalTsens_SetThreshold(h, 1, TSENS_TYPE_UPPER, 40, cb, tag(2)), TSENS_OK);
    temp(1, 420);
    ASSERT_TRUE(g_rec.wait_for(2));
    EXPECT_EQ(g_rec.calls[1].tag, 2);
    /* A lower threshold fires at or below. */
    ASSERT_EQ(DalTsens_SetThreshold(h, 1, TSENS_TYPE_LOWER, 10, cb, tag(3)), TSENS_OK);
    temp(1, 100);
    ASSERT_TRUE(g_rec.wait_for(3));
    EXPECT_EQ(g_rec.calls[2].n.type, TSENS_TYPE_LOWER);
}

TEST_F(TsensDal, TwoClientsOnOneUpperThreshold)
{
    DalDeviceHandle *a = attach();
    DalDeviceHandle *b = attach();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    temp(4, 200);
    ASSERT_EQ(DalTsens_SetThreshold(a, 4, TSENS_TYPE_UPPER, 50, cb, tag(1)), TSENS_OK);
    ASSERT_EQ(DalTsens_SetThreshold(b, 4, TSENS_TYPE_UPPER, 30, cb, tag(2)), TSENS_OK);
    EXPECT_EQ(tsens_test::field12(tsens_test::tm_reg(TSENS_TM_LOW_UP_THR(4)), TSENS_TM_UPPER_THR_SHIFT), 300);
    temp(4, 350);
    ASSERT_TRUE(g_rec.wait_for(1));
    settle(b);
    ASSERT_EQ(g_rec.size(), 1u);
    EXPECT_EQ(g_rec.calls[0].tag, 2);
    EXPECT_EQ(tsens_test::field12(tsens_test::tm_reg(TSENS_TM_LOW_UP_THR(4)), TSENS_TM_UPPER_THR_SHIFT), 500);
    temp(4, 510);
    ASSERT_TRUE(g_rec.wait_for(2));
    EXPECT_EQ(g_rec.calls[1].tag, 1);
    /* A disabled client is not called. */
    temp(4, 200);
    ASSERT_EQ(DalTsens_SetThreshold(a, 4, TSENS_TYPE_UPPER, 30, cb, tag(3)), TSENS_OK);
    ASSERT_EQ(DalTsens_EnableThresholds(a, 0), TSENS_OK);
    temp(4, 400);
    settle(b);
    EXPECT_EQ(g_rec.size(), 2u);
}

/* A callback that calls the driver: the API lock is not held. */
DalDeviceHandle *g_reentrant;
void rearm_cb(void *, const tsens_notify *n)
{
    tsens_temp t{};
    DalTsens_GetTemp(g_reentrant, n->sensor, &t);
    DalTsens_SetThreshold(g_reentrant, n->sensor, TSENS_TYPE_UPPER, n->degrees + 10, cb, tag(9));
    g_rec.add(8, n);
}

TEST_F(TsensDal, CallbackMayCallTheDriver)
{
    g_reentrant = attach();
    ASSERT_NE(g_reentrant, nullptr);
    temp(0, 100);
    ASSERT_EQ(DalTsens_SetThreshold(g_reentrant, 0, TSENS_TYPE_UPPER, 20, rearm_cb, nullptr), TSENS_OK);
    temp(0, 250);
    ASSERT_TRUE(g_rec.wait_for(1));
    temp(0, 360);
    ASSERT_TRUE(g_rec.wait_for(2));
    EXPECT_EQ(g_rec.calls[0].tag, 8);
    EXPECT_EQ(g_rec.calls[1].tag, 9);
}

TEST_F(TsensDal, FourthClientRefused)
{
    ASSERT_NE(attach(), nullptr);
    ASSERT_NE(attach(), nullptr);
    ASSERT_NE(attach(), nullptr);
    DalDeviceHandle *h = nullptr;
    EXPECT_NE(DAL_DeviceAttachEx(nullptr, TSENS_DEVICE_ID, TSENS_DAL_VERSION, &h), DAL_SUCCESS);
    /* A freed slot is taken again. */
    DAL_DeviceDetach(handles.back());
    handles.pop_back();
    EXPECT_NE(attach(), nullptr);
}

/* The child traces the model, so that its stderr shows the dump's
 * debug-bus reads of selections 0 to 15 before the stop. */
TEST_F(TsensDal, WatchdogStopsAfterTheDump)
{
    (void)kora_sim::trace_on(); /* decided now: this process keeps its own */
    setenv("KORA_TRACE", "1", 1);
    struct wd_case {
        const char *what;
        bool at_interrupt;
    } cases[] = {{"at a read", false}, {"at an interrupt", true}};
    for (const wd_case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = pcie_test::fatal_child(
            [&] {
                DalDeviceHandle *h = attach();
                if (h == nullptr)
                    _exit(1);
                hw_chip::reg_write(TSENS0_TM_BASE + TSENS_TM_WDOG_COUNT, 4);
                tsens_temp t{};
                if (DalTsens_GetTemp(h, 0, &t) != TSENS_OK)
                    _exit(2);
                hw_chip::reg_write(TSENS0_TM_BASE + TSENS_TM_WDOG_COUNT, 5);
                if (c.at_interrupt)
                    GSLI_Dispatch(ie, TSENS0_IRQ_UPPER_LOWER);
                else
                    DalTsens_GetTemp(h, 0, &t);
                _exit(0);
            },
            "TSENS debug-bus read select 0\n(.*\n)*.*TSENS debug-bus read select 15\n");
        EXPECT_EQ(s.msg, "TSENS - watchdog count exceeds the limit");
    }
    unsetenv("KORA_TRACE");
}

/* An open diag channel on the root domain's stand-in with a ring of the
 * test's own, for a test that also needs the driver's fixture. */
struct diag_ring : diag_test::DiagChannel {
    void TestBody() override {}
    void open() { SetUp(); }
    void close() { TearDown(); }
    using DiagChannel::enable_msg;
    using DiagChannel::records;
};

/* One message record: its arguments, format and file name. */
struct diag_line {
    std::vector<uint32_t> args;
    std::string fmt, file;
};
diag_line parse(const diag_test::ring_record &r)
{
    diag_line l;
    const std::vector<uint8_t> &p = r.payload;
    uint32_t n = p.size() > 2 ? p[2] : 0;
    size_t at = 20;
    for (uint32_t i = 0; i < n && at + 4 <= p.size(); i++, at += 4)
        l.args.push_back(diag_test::u32_at(p, at));
    if (at < p.size())
        l.fmt = reinterpret_cast<const char *>(&p[at]);
    at += l.fmt.size() + 1;
    if (at < p.size())
        l.file = reinterpret_cast<const char *>(&p[at]);
    return l;
}

/* The register dump is the diag channel's: the debug bus of each of 16
 * selections read five times, the SROT words and five passes of the TM
 * words four to a line with the first word's offset, each text whole as
 * its format.  A controller the record does not have logs nothing. */
TEST_F(TsensDal, RegisterDumpGoesToTheDiagChannel)
{
    ASSERT_NE(attach(), nullptr);
    diag_ring ring;
    ring.open();
    ring.enable_msg(MSG_SSID_WLAN, MSG_LEGACY_HIGH);
    tsens_dump_regs(1);
    EXPECT_TRUE(ring.records().empty());
    tsens_dump_regs(0);
    std::vector<diag_line> lines;
    for (const auto &r : ring.records())
        lines.push_back(parse(r));
    ring.close();

    size_t i = 0;
    auto expect_line = [&](const char *fmt, std::vector<uint32_t> args) {
        ASSERT_LT(i, lines.size());
        EXPECT_EQ(lines[i].fmt, fmt) << i;
        EXPECT_EQ(lines[i].file, "DALTsens") << i;
        EXPECT_EQ(lines[i].args, args) << i;
        i++;
    };
    /* The registers as the driver reads them, through the window. */
    auto chip = [](uint32_t off) { return hwio_read(pcie_axi_base + off); };
    auto expect_words = [&](uint32_t base, uint32_t words) {
        for (uint32_t w = 0; w < words; w += 4) {
            std::vector<uint32_t> args = {0, 4 * w};
            for (uint32_t k = 0; k < 4; k++)
                args.push_back(w + k < words ? chip(base + 4 * (w + k)) : 0);
            expect_line("TSENS: ctrl: %u 0x%08x | 0x%08x 0x%08x 0x%08x 0x%08x", args);
        }
    };
    expect_line("TSENS: Log dump for controller %u", {0, 0, 0});
    for (uint32_t sel = 0; sel < 16; sel++) {
        hw_chip::reg_write(TSENS0_TM_BASE + TSENS_TM_DEBUG_SEL, sel << TSENS_TM_DEBUG_SEL_SHIFT);
        uint32_t bus = chip(TSENS0_TM_BASE + TSENS_TM_DEBUG_VALUE);
        for (int k = 0; k < 5; k++)
            expect_line("TSENS: ctrl: %u, bus-id: %u, value: 0x%08x", {0, sel, bus});
    }
    expect_line("TSENS: Start of SROT dump for controller %u", {0, 0, 0});
    expect_words(TSENS0_SROT_BASE, TSENS_SROT_WORDS);
    for (uint32_t pass = 0; pass < 5; pass++) {
        expect_line("TSENS: Start of TM dump for controller %u, iteration %u", {0, pass, 0});
        expect_words(TSENS0_TM_BASE, TSENS_TM_WORDS);
    }
    EXPECT_EQ(i, lines.size());
}

}  // namespace tsens_dal_cases
