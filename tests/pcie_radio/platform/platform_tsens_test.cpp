// The platform's thermal client over the temperature-sensor driver and the
// chip model: zones, the dynamic offsets, the readings, the notification
// requests and thresholds it arms, the timer's signal, and the driver
// failures it records and survives.  The WLAN thermal manager is a test
// client registered for notifications.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/gsli/gsli.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/platform_thread.h"
#include "pcie_radio/platform/platform_tsens.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/tsens/tsens_dal_testing.h"
#include "tests/support/tsens_chip.h"

namespace platform_tsens_cases {

// Lives at namespace scope because signal raises find it through a stored pointer, which stays in
// use after a single test has ended.
cmnos_plat_thread_ctx g_plat;

// One notification as the client received it; temp is in tenths of a degree, so 605 means 60.5.
struct note {
    uint32_t client;
    uint8_t zone;
    int32_t temp;
};
// Has no lock, so manager is registered only in tests that call the handlers directly on the
// test's own thread. Notifications from the driver's thread go to g_threaded.
std::vector<note> g_notes;
void manager(uint32_t client, uint8_t zone, int32_t deci_c) { g_notes.push_back({client, zone, deci_c}); }

// Returns the pending bits and clears just those, so each check sees only what was raised since
// the call before.
uint32_t take_signal()
{
    uint32_t got = kora_signal_get(&g_plat.sig);
    kora_signal_clear(&g_plat.sig, got);
    return got;
}

// Starts each test with the interrupt spec registered and the raises aimed at g_plat, but with
// driver and client not yet started. Some tests need that gap, to check behaviour without a record
// or to alter the chip first.
struct Thermal : tsens_test::fixture {
    GSLIRecord *ie = nullptr;
    void SetUp() override
    {
        tsens_test::fixture::SetUp();
        gsli_init();
        ASSERT_EQ(RegisterGSLISpec(&tsens_test::k_quiet_ie, "IE", &ie), GSLI_SUCCESS);
        cmnos_thread_plat_signal_init(&g_plat);
        plat_tsens_reset();
        g_notes.clear();
    }
    void TearDown() override
    {
        // The client is reset before the driver it uses. The spec is deregistered after both,
        // which leaves the name "IE" free for the next SetUp.
        plat_tsens_reset();
        tsens_dal_reset();
        GSLI_Deregister("IE");
        tsens_test::fixture::TearDown();
    }
    // The driver has to be loaded before the client's init, which fills in the dal handle. Signals
    // raised on the way are dropped, so tests begin with none pending.
    void start()
    {
        tsens_loader_init();
        plat_tsens_init();
        ASSERT_NE(plat_tsens_ctx, nullptr);
        ASSERT_NE(plat_tsens_ctx->dal, nullptr);
        take_signal();
    }
};

TEST_F(Thermal, Zones)
{
    start();
    plat_tsens_set_param(1, 600, 700);
    // The third limit is not among the arguments of plat_tsens_set_param, so it is written into
    // the record directly.
    plat_tsens_ctx->t3 = 800;
    // With limits of 600, 700 and 800 the table walks each edge: 800 and above is zone 1, 700 to
    // 799 zone 3, 605 to 699 zone 4, 600 to 604 zone 5, 595 to 599 zone 6, and anything lower zone
    // 0. The extremes are those of a signed 12-bit reading.
    struct zone_case {
        int32_t t;
        uint8_t zone;
    } cases[] = {{599, 6},
                 {600, 5},
                 {604, 5},
                 {605, 4},
                 {595, 6},
                 {594, 0},
                 {-2048, 0},
                 {699, 4},
                 {700, 3},
                 {799, 3},
                 {800, 1},
                 {2047, 1}};
    for (const zone_case &c : cases)
        EXPECT_EQ(plat_tsens_zone(c.t), c.zone) << c.t;
}

TEST_F(Thermal, DynamicOffsetsAndTheHottest)
{
    struct off_case {
        uint32_t sensor;
        int32_t g, off;
    } cases[] = {{3, -64, 0}, {4, 6, 7}, {5, 30, 25}, {6, -40, -3}, {1, 100, 0}, {2, -100, 0}};
    for (const off_case &c : cases)
        EXPECT_EQ(plat_tsens_dyn_offset(c.sensor, c.g), c.off) << c.sensor << " " << c.g;
    start();
    // Channels 3 and 5 differ from channel 0 by 436 - 500 = -64 and 530 - 500 = 30, the inputs
    // tried directly above, so offsets of 0 and 25 are expected again.
    const int32_t temps[7] = {500, 100, 100, 436, 100, 530, 100};
    for (uint32_t ch = 0; ch < 7; ch++)
        hw_chip::tsens_set_temp(ch, temps[ch]);
    // Only sensors 3 and 5 have dynamic offsets switched on.
    plat_tsens_ctx->dyn_mask = 1u << 3 | 1u << 5;
    tsens_temp all[PLAT_TSENS_SENSORS] = {};
    // Sensor 5 wins with 530 + 25 = 555, ahead of sensor 0 with 500.
    EXPECT_EQ(plat_tsens_get_temp(all, 0, 2), 555);
    EXPECT_EQ(plat_tsens_ctx->hot_sensor, 5);
    EXPECT_EQ(plat_tsens_ctx->offset[3], 0);
    EXPECT_EQ(plat_tsens_ctx->offset[5], 25);
    EXPECT_EQ(all[3].deci_c, 436);
    EXPECT_EQ(plat_tsens_get_temp(nullptr, 0, 1), 555);
    EXPECT_EQ(plat_tsens_get_temp(nullptr, 3, 0), 436);
    // The sensors are numbered 0 to 6, so 7 and 8 are both out of range and yield 0, a value that
    // a real reading could have too.
    EXPECT_EQ(plat_tsens_get_temp(nullptr, 8, 0), 0);
    EXPECT_EQ(plat_tsens_get_temp(nullptr, 7, 0), 0);
    /* A pushed temperature stays. */
    plat_tsens_push_temp(900);
    // The chip model still holds the old temperatures, so getting 900 back shows that this mode
    // returns the stored value without a new reading.
    EXPECT_EQ(plat_tsens_get_temp(nullptr, 0, 1), 900);
}

TEST_F(Thermal, InstantNotify)
{
    // The results are 0 for an accepted request, 1 when there is no record or the client number is
    // out of range, and 2 while an earlier request is still waiting.
    EXPECT_EQ(plat_tsens_instant_temp_notify(0), 1) << "no record";
    start();
    plat_tsens_client_register(1, manager);
    EXPECT_EQ(plat_tsens_instant_temp_notify(1), 0);
    EXPECT_EQ(take_signal() & (1u << PLAT_SIG_TSENS_TIMER), 1u << PLAT_SIG_TSENS_TIMER);
    EXPECT_EQ(plat_tsens_instant_temp_notify(1), 2);
    // The constant is the number of clients, hence the first index that is not valid.
    EXPECT_EQ(plat_tsens_instant_temp_notify(PLAT_TSENS_CLIENTS), 1);
    hw_chip::tsens_set_temp(0, 321);
    plat_tsens_timer_handler();
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0].client, 1u);
    EXPECT_EQ(g_notes[0].temp, 321);
    EXPECT_EQ(plat_tsens_instant_temp_notify(1), 0) << "delivered: may ask again";
}

TEST_F(Thermal, DefaultLimits)
{
    // Modes 1 and 2 share their limits, and each of those lies 2 above the one for mode 0.
    struct limit_case {
        uint8_t mode;
        uint16_t want[4];
    } cases[] = {{0, {0x43, 0x3D, 0x40, 0x1F}}, {1, {0x45, 0x3F, 0x42, 0x21}}, {2, {0x45, 0x3F, 0x42, 0x21}}};
    for (const limit_case &c : cases) {
        plat_tsens_limits_mode = c.mode;
        plat_tsens_set_default_thresholds();
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(plat_tsens_limits.limit[i], c.want[i]) << int(c.mode) << " " << i;
    }
}

/* The expiry raises bit 17 and asks for a read; the handler on the
 * platform thread reads, notifies and starts the timer again. */
TEST_F(Thermal, TimerExpiryRaisesSignalAndRearms)
{
    start();
    EXPECT_NE(plat_tsens_ctx->flags & PLAT_TSENS_F_TIMER, 0u);
    plat_tsens_client_register(0, manager);
    plat_tsens_timer_expiry(nullptr);
    // The expiry only marks the timer as stopped and leaves a request; the flag comes back when
    // the handler has run.
    EXPECT_EQ(plat_tsens_ctx->flags & PLAT_TSENS_F_TIMER, 0u);
    EXPECT_EQ(plat_tsens_ctx->req_mask & PLAT_TSENS_REQ_TIMER, PLAT_TSENS_REQ_TIMER);
    EXPECT_EQ(take_signal(), 1u << PLAT_SIG_TSENS_TIMER);
    // Sensor 4 stands in for the rest: its count must grow by exactly one in a single pass of the
    // handler.
    uint32_t reads = hw_chip::tsens_status_reads(4);
    hw_chip::tsens_set_temp(2, 250);
    plat_tsens_timer_sig(nullptr);
    EXPECT_EQ(hw_chip::tsens_status_reads(4), reads + 1) << "each sensor read once";
    EXPECT_NE(plat_tsens_ctx->flags & PLAT_TSENS_F_TIMER, 0u);
    EXPECT_EQ(plat_tsens_ctx->req_mask, 0u);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0].temp, 250);
    plat_tsens_timer_sig(nullptr);
    EXPECT_EQ(g_notes.size(), 1u) << "no change, no notification";
}

/* The thresholds armed around the manager's T1 and T2. */
TEST_F(Thermal, ParametersArmThresholds)
{
    start();
    hw_chip::tsens_set_temp(1, 400);
    plat_tsens_timer_handler();
    // This stores the parameters and raises the signal. The threshold registers are checked only
    // after the handler call below has run.
    plat_tsens_pid_update_param(600, 700, 1, 2, 3);
    EXPECT_EQ(take_signal(), 1u << PLAT_SIG_TSENS_TIMER);
    plat_tsens_timer_handler();
    EXPECT_EQ(plat_tsens_ctx->kd, 3u);
    uint32_t lu = tsens_test::tm_reg(TSENS_TM_LOW_UP_THR(1));
    // T1 becomes the upper threshold and T2 the critical one, both read back from sensor 1, which
    // was set to 400 above.
    EXPECT_EQ(tsens_test::field12(lu, TSENS_TM_UPPER_THR_SHIFT), 600);
    EXPECT_EQ(tsens_test::field12(tsens_test::tm_reg(TSENS_TM_CRIT_THR(1)), 0), 700);
    EXPECT_EQ(plat_tsens_ctx->err_bits, 0u);
    /* A threshold crossing reports the new zone. */
    plat_tsens_client_register(2, manager);
    // 601 falls in the narrow band from 600 to 604, so zone 5 is expected.
    tsens_notify n = {60, 601, TSENS_TYPE_UPPER, 1};
    plat_tsens_thresh_cb(nullptr, &n);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0].zone, 5u);
    // A notification type that the client does not know sets an error bit and is not treated as
    // fatal.
    n.type = 3;
    plat_tsens_thresh_cb(nullptr, &n);
    EXPECT_NE(plat_tsens_ctx->err_bits & (1u << PLAT_TSENS_E_TYPE), 0u);
}

/* Driver failures set their bits and stop nothing. */
TEST_F(Thermal, DriverFailuresAreRecorded)
{
    /* Channel 2 not enabled: skipped; thresholds the driver refuses. */
    tsens_loader_init();
    // start() cannot be used here, because the enable bit of channel 2 must be cleared after the
    // driver has loaded and before the client's init looks at the sensors.
    hw_chip::reg_write_masked(TSENS0_SROT_BASE + TSENS_SROT_CTRL, 1u << (TSENS_SROT_CTRL_SENSOR_EN_SHIFT + 2), 0);
    plat_tsens_init();
    ASSERT_NE(plat_tsens_ctx->dal, nullptr);
    EXPECT_EQ(plat_tsens_ctx->skip_mask, 1u << 2);
    // A disabled sensor is put in skip_mask and is not counted as an error.
    EXPECT_EQ(plat_tsens_ctx->err_bits, 0u);
    EXPECT_EQ(plat_tsens_get_temp(nullptr, 2, 0), 0);
    // Both values lie above 2047, the largest signed 12-bit reading, and the driver rejects them
    // as bad arguments.
    plat_tsens_set_param(1, 2100, 2200);
    plat_tsens_timer_handler();
    EXPECT_NE(plat_tsens_ctx->err_bits & (1u << PLAT_TSENS_E_LOW), 0u);
    EXPECT_NE(plat_tsens_ctx->err_bits & (1u << PLAT_TSENS_E_HIGH), 0u);
    EXPECT_EQ(plat_tsens_ctx->last_err, static_cast<uint32_t>(TSENS_ERR_ARG));
    // 0x7A is bits 1, 3, 4, 5 and 6. Bit 2 is missing because that sensor is skipped.
    EXPECT_EQ(plat_tsens_ctx->failed_bits & 0x7Au, 0x7Au) << "sensors 1, 3 to 6";
    EXPECT_NE(plat_tsens_ctx->flags & PLAT_TSENS_F_TIMER, 0u) << "the timer runs on";
    // A second init without a reset in between is recorded as an error of its own.
    plat_tsens_init();
    EXPECT_NE(plat_tsens_ctx->err_bits & (1u << PLAT_TSENS_E_REINIT), 0u);
}

TEST_F(Thermal, WaitReady)
{
    // 0x4 counts as ready while 0x3 does not, so the two low bits are not enough. Nothing changes
    // the word during the second call, which therefore has to give up by itself.
    volatile uint32_t status = 0x4;
    EXPECT_EQ(plat_tsens_wait_ready(&status), 0);
    status = 0x3;
    EXPECT_EQ(plat_tsens_wait_ready(&status), -1);
}

/* Notifications that arrive on the driver's thread. */
struct threaded_notes {
    std::mutex m;
    std::condition_variable cv;
    std::vector<note> notes;
    std::vector<std::string> threads;
    // Returns false after five seconds. The predicate looks at the stored count, so a notification
    // that arrived before the wait began is not missed.
    bool wait_for(size_t n)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(5), [&] { return notes.size() >= n; });
    }
    size_t size()
    {
        std::lock_guard<std::mutex> l(m);
        return notes.size();
    }
};
threaded_notes g_threaded;
void threaded_manager(uint32_t client, uint8_t zone, int32_t deci_c)
{
    char name[KORA_THREAD_NAME_LEN] = {};
    // A callback runs on its caller's thread, so the name read here is that of the thread which
    // delivered the notification.
    kora_thread_get_name(name, sizeof name);
    std::lock_guard<std::mutex> l(g_threaded.m);
    g_threaded.notes.push_back({client, zone, deci_c});
    g_threaded.threads.push_back(name);
    g_threaded.cv.notify_all();
}

/* A crossing of the thresholds the client armed comes back from the
 * controller's interrupt through the driver's "TSENS" thread as the new
 * zone, once per arming: above T1 + 5 it is zone 4 and the client keeps
 * the mark, a second rise without a new arming is silent, and the
 * critical threshold at T2 reports zone 3. */
TEST_F(Thermal, CrossingsReachTheClientsFromTheDriver)
{
    start();
    for (uint32_t ch = 0; ch < 7; ch++)
        hw_chip::tsens_set_temp(ch, 400);
    plat_tsens_timer_handler();
    plat_tsens_pid_update_param(600, 700, 1, 2, 3);
    // The second handler pass arms the new limits; the first one only took in the 400 readings.
    plat_tsens_timer_handler();
    {
        std::lock_guard<std::mutex> l(g_threaded.m);
        g_threaded.notes.clear();
        g_threaded.threads.clear();
    }
    // Registered after the arming passes, so the first note awaited below is the one from the
    // crossing.
    plat_tsens_client_register(2, threaded_manager);

    // Sets sensor 1 and compares the sum of both interrupt counts before and after. Without a new
    // interrupt it returns false and dispatches nothing; otherwise both lines are dispatched by
    // hand, whichever of them rose.
    auto cross = [&](int32_t deci_c) {
        uint32_t before =
            hw_chip::tsens_irq_count(TSENS0_IRQ_UPPER_LOWER) + hw_chip::tsens_irq_count(TSENS0_IRQ_CRITICAL);
        hw_chip::tsens_set_temp(1, deci_c);
        uint32_t ul = hw_chip::tsens_irq_count(TSENS0_IRQ_UPPER_LOWER);
        uint32_t crit = hw_chip::tsens_irq_count(TSENS0_IRQ_CRITICAL);
        if (ul + crit == before)
            return false;
        GSLI_Dispatch(ie, TSENS0_IRQ_UPPER_LOWER);
        GSLI_Dispatch(ie, TSENS0_IRQ_CRITICAL);
        return true;
    };
    ASSERT_TRUE(cross(605));
    ASSERT_TRUE(g_threaded.wait_for(1));
    {
        std::lock_guard<std::mutex> l(g_threaded.m);
        EXPECT_EQ(g_threaded.notes[0].client, 2u);
        EXPECT_EQ(g_threaded.notes[0].zone, 4u);
        EXPECT_EQ(g_threaded.notes[0].temp, 605);
        EXPECT_EQ(g_threaded.threads[0], "TSENS");
    }
    EXPECT_NE(plat_tsens_ctx->flags & PLAT_TSENS_F_ABOVE_T1, 0u);

    /* Upper fired: a further rise below T2 raises nothing. */
    cross(650);
    // Silence has no event to wait for, so the driver's thread gets 20 ms in which an unwanted
    // notification could still arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_threaded.size(), 1u);

    // 710 is above T2 = 700, so the critical threshold, which the first crossing did not use up,
    // fires now.
    ASSERT_TRUE(cross(710));
    ASSERT_TRUE(g_threaded.wait_for(2));
    std::lock_guard<std::mutex> l(g_threaded.m);
    EXPECT_EQ(g_threaded.notes[1].zone, 3u);
    EXPECT_EQ(g_threaded.notes[1].temp, 710);
}

}  // namespace platform_tsens_cases
