// The MHI bring-up against the root domain's PCIe and MHI stand-ins and the
// chip model: the calls, registers, heap mapping and transfer of a whole
// bring-up, the always-on core running what the image carries, the
// boot-interface handler over the interrupt controller, the callback's
// table of notifications, and every failure as a stop of a child with its
// record (the delayed ones only after 2000 ms of the virtual clock).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/dal/dal_interrupt.h"
#include "hw/hw_chip_bhi.h"
#include "pcie_radio/platform/chipinfo/ChipInfoKVIClient.h"
#include "pcie_radio/platform/chipinfo/ChipInfoKVIClient_testing.h"
#include "pcie_radio/platform/mhi/mhi_bringup.h"
#include "pcie_radio/platform/mhi/mhi_bringup_testing.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/startup/rcinit_pcie.h"
#include "tests/support/pcie_chip.h"

using pcie_test::fatal_child;
using pcie_test::k_alive_before_stop;
using pcie_test::map_windows;
using pcie_test::reset_chip;
using pcie_test::sleep_follower;
using test_support::poll_until;

namespace {

// Each domain's heap is 0x30000 bytes and the domain id selects its place, so for domain 3 the
// address is 0x4BD60000.
constexpr uint32_t k_heap_va = 0x4BCD0000u + 3 * 0x30000u;
constexpr uint32_t k_bhi_intr = ROOTPD_MHI_MSI_BASE + PCIE_MSI_BHI_INT_VEC;

// The driver log keeps arguments as 32-bit words, so pointers are cut to their low half before
// they are compared with it.
uint32_t w(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives the step's globals the values they have before it runs. The memset also wipes the event's
// handle and the MSI vector, so whoever needs them for cleaning up has to use them first, as
// TearDown does. The image bounds are restored because some failure cases point them at other
// bytes.
void reset_step()
{
    memset(&mhi_test_ctx, 0, sizeof mhi_test_ctx);
    mhi_test_ctx.chan[1].id = 1;
    mhi_bhi_first_seen = 0;
    mhi_enum_status = 0;
    mhi_bringup_enabled = 1;
    mhi_aonfw_start = aonfw_image_start;
    mhi_aonfw_end = aonfw_image_end;
}

/* The chip, the windows, the "mhi" driver open and the step as before it
 * ran, in domain pid. */
void fresh(int pid = 3)
{
    // The domain id has to be set before the windows and the driver are opened. Domain 2 gets
    // neither, since the step has to return there without touching them.
    reset_chip(pid);
    chipinfo_local_reset();
    if (pid != 2) {
        map_windows(0);
        mhi_kvi_open();
    }
    reset_step();
}

/* The driver calls from index from on, opens left out. */
std::vector<rootpd_pcie_call> calls_from(size_t from)
{
    auto all = rootpd_pcie_calls();
    std::vector<rootpd_pcie_call> out;
    for (size_t i = from; i < all.size(); i++)
        if (all[i].method != 0)
            out.push_back(all[i]);
    return out;
}

size_t mhi_calls(uint32_t method)
{
    size_t n = 0;
    // The device name has to match as well, because method numbers repeat between drivers: 256
    // enumerates on "pcie_host" and registers the client on "mhi".
    for (const auto &c : rootpd_pcie_calls())
        n += c.dev == "mhi" && c.method == method;
    return n;
}

bool signalled() { return (kora_signal_get(&mhi_test_ctx.event.obj.u.signal) & 1u) != 0; }

/* The boot-interface handler's accesses for one interrupt with status s. */
std::vector<hw_chip::bhi_access> handler_run(uint32_t s)
{
    // One run is five accesses: read the status, read the mask, mask the bits found, acknowledge
    // them, then unmask. A run that finds no status makes the same five accesses with zero as s.
    return {{false, hw_chip::BHI_INT_STATUS, s},
            {false, hw_chip::BHI_INT_MASK, 0},
            {true, hw_chip::BHI_INT_MASK, s},
            {true, hw_chip::BHI_INT_STATUS, s},
            {true, hw_chip::BHI_INT_MASK, 0}};
}

/* The accesses after the arming writes (0x820, 0x864), once n handler runs
 * are in. */
std::vector<hw_chip::bhi_access> handler_accesses(size_t n)
{
    // Two arming writes and five accesses a run make 12 entries for two runs. The poll waits for
    // at least that many, so the result can be longer if further interrupts came in.
    EXPECT_TRUE(poll_until([&] { return hw_chip::bhi_log().size() >= 2 + 5 * n; }));
    auto log = hw_chip::bhi_log();
    // A failed poll does not stop this helper, so the length is checked before stepping past the
    // two arming writes.
    if (log.size() < 2)
        return {};
    return std::vector<hw_chip::bhi_access>(log.begin() + 2, log.end());
}

/* "w 0x820=0x1; r 0x824=0x0; ..." for a failure message. */
std::string accesses_text(const std::vector<hw_chip::bhi_access> &v)
{
    std::string out;
    char b[48];
    for (const hw_chip::bhi_access &a : v) {
        snprintf(b, sizeof b, "%c 0x%x=0x%x; ", a.write ? 'w' : 'r', a.offset, a.value);
        out += b;
    }
    return out;
}

struct MhiBringup : ::testing::Test {
    void SetUp() override { fresh(); }
    void TearDown() override
    {
        rootpd_mhi_flush();
        // The interrupt number is built from the base vector in the context, so the handler is
        // unregistered before reset_step clears it. A base of zero means the step did not get as
        // far as the MSI setting, and there is nothing to unregister.
        if (mhi_bhi_intc != nullptr && mhi_test_ctx.msi.base_vector != 0)
            DalInterruptController_Unregister(mhi_bhi_intc, mhi_test_ctx.msi.base_vector + PCIE_MSI_BHI_INT_VEC);
        if (mhi_test_ctx.event.handle != nullptr)
            pcie_osal_event_deinit(&mhi_test_ctx.event);
        rootpd_pcie_reset();
        reset_step();
        chipinfo_local_reset();
        // The version register is put back here because the full bring-up test writes its own
        // value into it.
        hw_chip::reg_write(hw_chip::SOC_HW_VERSION, hw_chip::SOC_HW_VERSION_RESET);
    }
};

TEST_F(MhiBringup, EnumeratesOpensTheDeviceBindsTheBootInterfaceAndLoadsTheAlwaysOnFirmware)
{
    rootpd_mhi_set_identity(0xD1, 0xD2);
    hw_chip::reg_write(hw_chip::SOC_HW_VERSION, 0x40170305u);
    // Taken after the fixture has opened the driver, so the sequence compared below holds the
    // step's own calls.
    size_t from = rootpd_pcie_calls().size();
    ASSERT_EQ(mhi_bringup_and_image_transfer(), 0);
    // The driver brought the chip's MHI device to M0, whose
    // execution-environment change the handler passes on (363).
    ASSERT_TRUE(poll_until([] { return mhi_calls(363) >= 1; }));
    EXPECT_EQ(rootpd_mhi_state(), 2u) << "M0";

    // The driver calls, in order; only the device's registration is made
    // on the driver's callback thread, from the device-ready notification.
    auto c = calls_from(from);
    std::vector<std::pair<std::string, uint32_t>> seq;
    for (const auto &x : c)
        seq.push_back({x.dev, x.method});
    // In order: payload deinit, enumeration, client registration, device registration, MSI
    // setting, resources, image transfer, and the notification of the execution environment.
    const std::vector<std::pair<std::string, uint32_t>> want = {{"mhi", 259},
                                                                {"pcie_host", 256},
                                                                {"mhi", 256},
                                                                {"mhi", 257},
                                                                {"mhi", 361},
                                                                {"mhi", 358},
                                                                {"mhi", 357},
                                                                {"mhi", 363}};
    ASSERT_EQ(seq, want);
    for (size_t i = 0; i < c.size(); i++)
        EXPECT_EQ(c[i].callback_thread, i == 3) << c[i].dev << " " << c[i].method;
    EXPECT_EQ(c[0].args, std::vector<uint32_t>{3});
    EXPECT_EQ(c[1].args, std::vector<uint32_t>{3});
    // The shift binds tighter than the or, so the domain id 3 sits in the top four bits,
    // 0x30000000, above the client id.
    EXPECT_EQ(c[2].args[0], MHI_CLIENT_WLAN | 3u << 28);
    EXPECT_EQ(c[3].args[0], w(mhi_test_ctx.dev_id));
    EXPECT_EQ(c[3].args[1], w(&mhi_test_ctx.handle));
    EXPECT_EQ(mhi_test_ctx.dev_id[0], 0xD1u);
    EXPECT_EQ(mhi_test_ctx.dev_id[1], 0xD2u);
    EXPECT_EQ(c[4].args[0], mhi_test_ctx.handle);
    EXPECT_EQ(mhi_test_ctx.msi.base_vector, ROOTPD_MHI_MSI_BASE);
    EXPECT_EQ(c[6].args, (std::vector<uint32_t>{mhi_test_ctx.handle, k_heap_va, 0, 0x30000}))
        << "the heap's physical address and the image's length";

    // The arming writes, the handler on the interrupt controller.
    auto log = hw_chip::bhi_log();
    // Both writes have to be there before the log is indexed. The MSI word is written before the
    // enable, so that the chip knows where to send its interrupt when it is allowed to raise one.
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(log[0] == (hw_chip::bhi_access{true, hw_chip::BHI_MSI_WORD, ROOTPD_MHI_MSI_WORD}));
    EXPECT_TRUE(log[1] == (hw_chip::bhi_access{true, hw_chip::BHI_ENABLE, 64}));
    uint32_t trigger = 0;
    ASSERT_NE(mhi_bhi_intc, nullptr);
    ASSERT_EQ(DalInterruptController_GetInterruptTrigger(mhi_bhi_intc, k_bhi_intr, &trigger), DAL_SUCCESS);
    EXPECT_EQ(trigger, 2u);

    // The heap, mapped where the domain's id puts it, and the bytes the
    // driver took from it: the image's area.
    kora_sim::fixed_mapping m;
    ASSERT_TRUE(kora_sim::fixed_mapping_find("USER_PD_HEAP", &m));
    EXPECT_EQ(m.va, k_heap_va);
    EXPECT_EQ(m.bytes, 0x30000u);
    EXPECT_EQ(m.attr, 0x10003u);
    EXPECT_EQ(m.perm, 0x14u);
    EXPECT_EQ(m.offset, 0u);
    EXPECT_EQ(pcie_osal_va_to_pa(k_heap_va), kora_sim::USER_PD_HEAP_PHYS);
    // The image area is as long as the heap, 0x30000 bytes, so the transfer covers the heap from
    // its first byte to its last.
    std::vector<uint8_t> area(aonfw_image_start, aonfw_image_end);
    EXPECT_EQ(area.size(), 0x30000u);
    EXPECT_TRUE(rootpd_mhi_image() == area);

    // The chip runs the program; its load raised the first interrupt, which
    // the handler only acknowledged; M0's execution-environment change the
    // second, which it passed on once.  When the change comes while the
    // handler still serves the load, one run reads both statuses and the
    // second edge finds nothing left.
    int pid = hw_chip::aon_pid();
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing; the call succeeds if the process exists, which shows that the
    // loaded program is running.
    EXPECT_EQ(kill(pid, 0), 0);
    auto runs = handler_run(hw_chip::BHI_INT_LOADED);
    auto ee = handler_run(hw_chip::BHI_INT_EE_CHANGE);
    runs.insert(runs.end(), ee.begin(), ee.end());
    // The merged outcome is one run with both status bits and a second run with none. It is also
    // ten accesses long, so waiting for two runs suits either outcome.
    auto both = handler_run(hw_chip::BHI_INT_LOADED | hw_chip::BHI_INT_EE_CHANGE);
    auto none = handler_run(0);
    both.insert(both.end(), none.begin(), none.end());
    const std::vector<hw_chip::bhi_access> got = handler_accesses(2);
    EXPECT_TRUE(got == runs || got == both) << accesses_text(got) << "\nwanted " << accesses_text(runs);
    EXPECT_EQ(mhi_bhi_first_seen, 1u);
    EXPECT_EQ(hw_chip::reg_read(hw_chip::BHI_INT_STATUS), 0u);
    // One notification in both outcomes: separately, the load's run makes none; merged, the second
    // run finds no status and adds none.
    EXPECT_EQ(mhi_calls(363), 1u);

    // The identity came from the chip's registers.
    EXPECT_EQ(chipinfo_local.filled, 1u);
    EXPECT_EQ(static_cast<uint32_t>(ChipInfo_Invoke(0x110, 0, 0)), 0x40170305u);
    // Derived from the version word 0x40170305: its byte 0x03 goes to the upper half and its low
    // byte 0x05 to the lower half, giving 0x30005.
    EXPECT_EQ(static_cast<uint32_t>(ChipInfo_Invoke(0x103, 0, 0)), 0x30005u);
}

TEST_F(MhiBringup, EveryBootInterfaceInterruptAfterTheFirstNotifiesTheDriverOnce)
{
    ASSERT_EQ(mhi_bringup_and_image_transfer(), 0);
    // The load's interrupt, then M0's execution-environment change.
    ASSERT_EQ(handler_accesses(2).size(), 10u);
    ASSERT_TRUE(poll_until([&] { return mhi_calls(363) >= 1; }));
    // n is the total number of notifications. M0 made the first, so the loop starts at 2, and
    // because the load's run made none there are n + 1 handler runs: 15 accesses for n = 2.
    for (size_t n = 2; n <= 3; n++) {
        hw_chip::bhi_ee_change();
        ASSERT_TRUE(poll_until([&] { return mhi_calls(363) >= n; }));
        EXPECT_EQ(mhi_calls(363), n) << "the first interrupt called nothing";
        // Polls the log again, because the notification can be seen before the handler's last
        // accesses are recorded.
        auto acc = handler_accesses(n + 1);
        std::vector<hw_chip::bhi_access> last(acc.end() - 5, acc.end());
        EXPECT_TRUE(last == handler_run(hw_chip::BHI_INT_EE_CHANGE));
    }
    auto c = rootpd_pcie_calls();
    EXPECT_EQ(c.back().method, 363u);
    EXPECT_EQ(c.back().args, std::vector<uint32_t>{w(mhi_test_ctx.dev_id)});
}

TEST_F(MhiBringup, Domain2OrTheStepDisabledDoesNothing)
{
    // Each pass has one reason to do nothing: domain 2 with the step enabled, then domain 3 with
    // it disabled. Either one has to be enough by itself.
    for (int pid : {2, 3}) {
        SCOPED_TRACE(pid);
        fresh(pid);
        mhi_bringup_enabled = pid == 2 ? 1 : 0;
        size_t from = rootpd_pcie_calls().size();
        EXPECT_EQ(mhi_bringup_and_image_transfer(), 0);
        EXPECT_TRUE(calls_from(from).empty());
        EXPECT_FALSE(kora_sim::fixed_mapping_find("USER_PD_HEAP", nullptr));
        EXPECT_TRUE(hw_chip::bhi_log().empty());
        // The chip's identity has not been read either, so the early return comes before any work
        // on the chip.
        EXPECT_EQ(chipinfo_local.filled, 0u);
    }
}

// Reports before the device is ready wake the step, which waits again until
// the device is open: it never asks the driver about a device it has no
// handle of.
TEST_F(MhiBringup, ReportsBeforeDeviceReadyLeaveTheStepWaitingForTheDevice)
{
    // Holds back the driver's device-ready report, which otherwise follows registration by itself,
    // so that the test decides what the step hears first.
    rootpd_mhi_hold_device_ready(true);
    // The step blocks on its event until the device is ready, so it runs on its own thread while
    // this one sends the reports. result is read after the join.
    test_support::task step;
    int result = -1;
    ASSERT_EQ(step.start([&] { result = mhi_bringup_and_image_transfer(); }, "mhi_step"), KORA_EOK);
    // The client's slot in the driver exists once the registration is made; a report sent earlier
    // would have no receiver.
    ASSERT_TRUE(poll_until([] { return mhi_calls(256) == 1; }));
    // The fields are type, status, channel, device event and two values. The first is a status
    // report of type 8 with value 0x55, the second opens channel 0, which sets bit 0 of opened.
    const rootpd_mhi_note early[] = {{8, 2, 0, 0, 0x55, 1}, {1, 0, 0, 0, 0, 0}};
    for (const rootpd_mhi_note &n : early) {
        ASSERT_TRUE(rootpd_mhi_notify_client(0, n));
        rootpd_mhi_flush();
        // The callback sets the signal and the waiting step clears it. Seeing it clear after the
        // flush shows that the step woke up, and the absence of call 361 below shows that it did
        // not go on.
        EXPECT_TRUE(poll_until([] { return !signalled(); })) << "the step took the signal and waits again";
    }
    EXPECT_EQ(mhi_calls(361), 0u);
    EXPECT_EQ(mhi_test_ctx.value, 0x55u);
    EXPECT_EQ(mhi_test_ctx.opened, 1u);

    // Type 3 with device event 0 is the device-ready report. The callback answers it by
    // registering the device, which gives the step the handle it was waiting for.
    ASSERT_TRUE(rootpd_mhi_notify_client(0, {3, 0, 0, 0, 0, 0}));
    step.join();
    EXPECT_EQ(result, 0);
    auto c = rootpd_pcie_calls();
    size_t dev = 0, msi = 0;
    for (size_t i = 0; i < c.size(); i++) {
        if (c[i].method == 257)
            dev = i;
        if (c[i].method == 361)
            msi = i;
    }
    EXPECT_LT(dev, msi);
    EXPECT_EQ(c[msi].args[0], mhi_test_ctx.handle);
    EXPECT_EQ(mhi_calls(357), 1u);
    // The program loaded runs on to M0, whose execution-environment change
    // the handler passes on as in a bring-up without early reports.
    EXPECT_TRUE(poll_until([] { return mhi_calls(363) >= 1; }));
}

/* ---- the callback --------------------------------------------------------------- */

struct MhiTestCb : MhiBringup {
    void SetUp() override
    {
        MhiBringup::SetUp();
        // The step does not run in these tests, so the event it would create and the registration
        // it would make are done here. The base class's TearDown releases the event, as its handle
        // is set.
        pcie_osal_event_init(&mhi_test_ctx.event);
        const mhi_cb_info info = {&mhi_test_ctx, mhi_test_cb};
        ASSERT_EQ(mhi_register(MHI_CLIENT_WLAN, &info), 0);
        rootpd_mhi_flush();
        // Device ready must have been handled before a test begins, since the rows sent through
        // the device's slot need the handle that came with it.
        ASSERT_EQ(mhi_test_ctx.dev_ready, 1u);
        pcie_osal_event_reset(&mhi_test_ctx.event);
    }
};

TEST_F(MhiTestCb, RecordsChannelsStatusesAndConnectionsAndSignalsTheStepsEvent)
{
    struct row {
        const char *what;
        bool on_device; /* through the device's slot, else the client's */
        rootpd_mhi_note note;
        std::function<void(mhi_test_ctx_t &)> change; /* null: nothing changes */
        bool signals;
    };
    // The rows build on one another, because the context is not reset between them: the opened
    // bits add up, and the close at the end needs the connection opened in the row before it,
    // since a close at count zero stops the domain.
    const row rows[] = {
        {"channel state of another channel", false, {1, 0, 2, 0, 0, 0}, nullptr, false},
        {"channel 1 opened",
         true,
         {1, 0, 1, 0, 0, 0},
         [](mhi_test_ctx_t &c) {
             // The channel's own flag is set along with bit 1 << channel of opened: 2 for channel
             // 1, 1 for channel 0.
             c.chan[1].opened = 1;
             c.opened |= 2;
         },
         true},
        {"channel 0 opened",
         false,
         {1, 0, 0, 0, 0, 0},
         [](mhi_test_ctx_t &c) {
             c.chan[0].opened = 1;
             c.opened |= 1;
         },
         true},
        {"status report 8",
         true,
         {8, 4, 0, 0, 0x1234, 7},
         [](mhi_test_ctx_t &c) {
             c.status = 4;
             c.value = 0x1234;
             c.value2 = 7;
         },
         true},
        {"status report 16",
         false,
         {16, 0, 0, 0, 9, 1},
         [](mhi_test_ctx_t &c) {
             // The report carries status 0, so the 4 left by the row before must be overwritten
             // and not kept.
             c.status = 0;
             c.value = 9;
             c.value2 = 1;
         },
         true},
        {"device event with a status", false, {3, 1, 0, 5, 0, 0}, nullptr, false},
        {"an unknown device event", true, {3, 0, 0, 9, 0, 0}, nullptr, false},
        {"an unknown type", false, {2, 0, 1, 0, 0, 0}, nullptr, false},
        {"connection opened", true, {3, 0, 0, 5, 0, 0}, [](mhi_test_ctx_t &c) { c.connections = 1; }, false},
        {"connection closed", false, {3, 0, 0, 6, 0, 0}, [](mhi_test_ctx_t &c) { c.connections = 0; }, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        pcie_osal_event_reset(&mhi_test_ctx.event);
        mhi_test_ctx_t want;
        // Copied with memcpy so that padding bytes are the same too; the memcmp below compares the
        // whole structure, and a change to a field that the row does not list fails it.
        memcpy(&want, &mhi_test_ctx, sizeof want);
        if (r.change)
            r.change(want);
        if (r.on_device)
            ASSERT_TRUE(rootpd_mhi_notify_device(mhi_test_ctx.handle, r.note));
        else
            ASSERT_TRUE(rootpd_mhi_notify_client(0, r.note));
        rootpd_mhi_flush();
        EXPECT_EQ(signalled(), r.signals);
        pcie_osal_event_reset(&mhi_test_ctx.event);
        // The event's own state may differ after being signalled and reset, so it is taken over
        // from the live context and checked through signalled() instead.
        memcpy(&want.event, &mhi_test_ctx.event, sizeof want.event);
        EXPECT_EQ(memcmp(&want, &mhi_test_ctx, sizeof want), 0);
    }
}

TEST_F(MhiTestCb, ConnectionOpenedResetsASignalledEvent)
{
    // Opening a connection clears a signal left from earlier. The close sets it, so a wait started
    // after the opening ends with this connection's close and not with an old signal.
    pcie_osal_event_signal(&mhi_test_ctx.event);
    ASSERT_TRUE(rootpd_mhi_notify_client(0, {3, 0, 0, 5, 0, 0}));
    rootpd_mhi_flush();
    EXPECT_FALSE(signalled());
    EXPECT_EQ(mhi_test_ctx.connections, 1);
}

/* ---- failures ----------------------------------------------------------------------- */

/* In the child: the virtual clock, the chip and the driver as start-up
 * leaves them, in domain pid. */
void child_start(int pid = 3)
{
    // The clock is switched to virtual before anything is set up, so the 2000 ms delay ahead of
    // some stops does not take that long in real time.
    kora_sim::set_virtual_clock(true);
    fresh(pid);
}

[[noreturn]] void run_step_in_child()
{
    // The follower has to exist before the step starts, because the delayed stops sleep on the
    // virtual clock.
    sleep_follower follow;
    mhi_bringup_and_image_transfer();
    fprintf(stderr, "the step returned\n");
    // Reached when the step returns where it should have stopped. The exit code 5 and the text
    // tell this apart from a stop with the wrong record.
    _exit(5);
}

// Global because the step reads the image through bare pointers into it after the setup function
// has returned.
std::vector<uint8_t> g_bytes;

// msg is the format text with its placeholders unfilled; the values are recorded apart from it and
// compared as p1 to p3. setup runs in the child after the reset, so what it changes is still in
// place when the step starts.
struct stop_case {
    const char *what;
    int pid;
    std::function<void()> setup;
    const char *msg;
    uint32_t p1, p2, p3;
    bool delayed;
};

TEST(MhiBringupDeath, EachFailureStopsTheDomainWithItsText)
{
    const uint32_t image_pa = static_cast<uint32_t>(kora_sim::USER_PD_HEAP_PHYS);
    // The cases follow the order of the step up to the transfer, so each one also shows that the
    // calls before the refused one went through. Method numbers are those of the bring-up's call
    // list.
    const stop_case cases[] = {
        {"payload deinit refused",
         3,
         [] { rootpd_mhi_set_result(259, 5); },
         "TEST FATAL: MHI payload deinit failed",
         0,
         0,
         0,
         true},
        {"enumeration failed",
         3,
         [] { rootpd_pcie_host_set_enum_status(7); },
         "PCIE enumerate failure PID:%d STS:%d",
         3,
         7,
         0,
         false},
        {"registration refused",
         3,
         [] { rootpd_mhi_set_result(256, 9); },
         "TEST FATAL: mhi_register failed with %d",
         9,
         0,
         0,
         true},
        {"device registration refused",
         3,
         [] { rootpd_mhi_set_result(257, 6); },
         "TEST FATAL: mhi_register_device failed with %d",
         6,
         0,
         0,
         true},
        {"MSI setting refused",
         3,
         [] { rootpd_mhi_set_result(361, 4); },
         "TEST FATAL: mhi_get_msi_config failed with %d",
         4,
         0,
         0,
         true},
        {"resources refused",
         3,
         [] { rootpd_mhi_set_result(358, 3); },
         "TEST FATAL: mhi_get_resources failed with %d",
         3,
         0,
         0,
         true},
        {"boot-interface vector beyond the interrupt controller",
         3,
         [] { rootpd_mhi_set_msi(ROOTPD_MHI_MSI_WORD, DALINTRCTRL_MAX_INTERRUPTS); },
         "TEST FATAL: PCIE_MSI_BHI_INT_VEC registration failed",
         0,
         0,
         0,
         true},
        {"heap mapped elsewhere",
         3,
         [] { kora_sim::fixed_map_answer_next("USER_PD_HEAP", 0x4BD70000u); },
         "PD Temp Heap mapping failed:0x%0x",
         0x4BD70000u,
         0,
         0,
         false},
        {"transfer refused",
         3,
         [] { rootpd_mhi_set_result(357, 2); },
         "mhi_transfer_image failed with %d,Heap:0x%x, size:0x%x",
         2,
         image_pa,
         0x30000,
         false},
        {"an image that is no program",
         3,
         [] {
             // 0x1000 bytes fit into the heap, so the size check lets them pass and it is the
             // transfer that refuses them. The error code is expected cut to eight bits, and the
             // record shows the image's own length, not the heap's.
             g_bytes.assign(0x1000, 'X');
             mhi_aonfw_start = g_bytes.data();
             mhi_aonfw_end = g_bytes.data() + g_bytes.size();
         },
         "mhi_transfer_image failed with %d,Heap:0x%x, size:0x%x",
         static_cast<uint8_t>(KORA_ENOTSUP),
         image_pa,
         0x1000,
         false},
        // Domains below 3 have no heap in the region: their offset would lie
        // before it.
        {"domain 1", 1, [] {}, "PD Temp Heap: no heap for PD %d", 1, 0, 0, false},
        // A program and zeroes one byte longer than the heap: the copy would
        // cut it and the transfer take a byte past the heap.
        {"an image larger than the heap",
         3,
         [] {
             // Starts from a real program so that the length, 0x30001 against a heap of 0x30000,
             // is the one thing wrong with it. The step has to stop before it copies or transfers
             // anything.
             g_bytes = read_file(AONFW_PATH);
             g_bytes.resize(0x30001, 0);
             mhi_aonfw_start = g_bytes.data();
             mhi_aonfw_end = g_bytes.data() + g_bytes.size();
         },
         "aonfw image of 0x%x bytes exceeds the PD Temp Heap of 0x%x bytes",
         0x30001,
         0x30000,
         0,
         false},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.what);
        // For the delayed cases the child's output must also hold the marker printed while it was
        // still alive before the stop. The empty pattern of the others accepts any output.
        auto s = fatal_child(
            [&] {
                child_start(c.pid);
                c.setup();
                run_step_in_child();
            },
            c.delayed ? k_alive_before_stop : "");
        EXPECT_EQ(s.msg, c.msg);
        EXPECT_EQ(s.file, "mhi_bringup");
        EXPECT_EQ(s.param1, c.p1);
        EXPECT_EQ(s.param2, c.p2);
        EXPECT_EQ(s.param3, c.p3);
    }
}

// Runs as the exit hook, when the child is already stopping, and prints how far start-up had come.
// The step is recognised by its address, cut to 32 bits in the same way as rcinit_current_step.
void print_progress(const uint8_t *, size_t)
{
    fprintf(stderr,
            "stage=%u step14=%d\n",
            static_cast<unsigned>(rcinit_stage),
            rcinit_current_step == w(reinterpret_cast<const void *>(mhi_bringup_and_image_transfer)));
}

TEST(MhiBringupDeath, ARefusedRegistrationStopsStartUpInStep14AfterTheDelay)
{
    // Here the step is reached through the start-up group, not by a direct call. The pattern wants
    // the alive marker first and the hook's line somewhere after it; (.|\n)* lets other lines
    // stand between them.
    auto s = fatal_child(
        [] {
            child_start();
            rcinit_stage = 0;
            rootpd_mhi_set_result(256, 9);
            kora_sim::set_exit_hook(print_progress);
            sleep_follower follow;
            rcinit_group_0();
            _exit(5);
        },
        std::string(k_alive_before_stop) + "\n(.|\n)*stage=0 step14=1");
    EXPECT_EQ(s.msg, "TEST FATAL: mhi_register failed with %d");
    EXPECT_EQ(s.param1, 9u);
}

TEST(MhiBringupDeath, AFailedNotificationOfTheExecutionEnvironmentStopsAfterTheDelay)
{
    auto s = fatal_child(
        [] {
            child_start();
            sleep_follower follow;
            mhi_bringup_and_image_transfer();
            // Seven accesses are the two arming writes and the first handler run, which notifies
            // nobody. The refusal is set after that, so it falls on a later interrupt.
            if (!poll_until([] { return hw_chip::bhi_log().size() >= 7; }))
                _exit(6);
            rootpd_mhi_set_result(363, 1);
            // M0's own change may have been notified before the refusal was set, so another change
            // is raised to make sure that one notification meets it.
            hw_chip::bhi_ee_change();
            // The stop comes from the handler's thread, so this thread has to keep the process
            // alive. It sleeps in real time, because a wait on the virtual clock would interfere
            // with the delay being followed.
            for (;;)
                test_support::real_sleep_ms(10);
        },
        k_alive_before_stop);
    EXPECT_EQ(s.msg, "TEST FATAL: EE client notification failed");
}

TEST(MhiBringupDeath, TheCallbacksRefusalsStopTheDomainAfterTheDelay)
{
    struct cb_case {
        const char *what;
        rootpd_mhi_note note;
        const char *msg;
        uint32_t p1, p2, p3;
    };
    // The first record lists type, channel and status, an order that differs from the note's
    // fields: {1, 3, 1} becomes 1, 1, 3. In the second the count drops from 0 to -1, which the
    // record holds as 0xFFFFFFFF.
    const cb_case cases[] = {
        {"a channel state with a status",
         {1, 3, 1, 0, 0, 0},
         "TEST FATAL: mhi_test_cb: op %d chan %u has status %d",
         1,
         1,
         3},
        {"a close without a connection",
         {3, 0, 0, 6, 0, 0},
         "TEST FATAL: Invalid channel disconnect count %d",
         0xFFFFFFFFu,
         0,
         0},
    };
    for (const cb_case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = fatal_child(
            [&] {
                child_start();
                pcie_osal_event_init(&mhi_test_ctx.event);
                const mhi_cb_info info = {&mhi_test_ctx, mhi_test_cb};
                mhi_register(MHI_CLIENT_WLAN, &info);
                // Lets the device-ready report be handled first, so that the note sent below is
                // the one that causes the stop.
                rootpd_mhi_flush();
                sleep_follower follow;
                rootpd_mhi_notify_client(0, c.note);
                for (;;)
                    test_support::real_sleep_ms(10);
            },
            k_alive_before_stop);
        EXPECT_EQ(s.msg, c.msg);
        EXPECT_EQ(s.param1, c.p1);
        EXPECT_EQ(s.param2, c.p2);
        EXPECT_EQ(s.param3, c.p3);
    }
}

}  // namespace
