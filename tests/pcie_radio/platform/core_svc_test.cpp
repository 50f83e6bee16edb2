// The core services where the PCIe-radio image's copies differ: the diag
// client's event-structure set-up hands the driver the address of the
// client's driver handle, and an interrupt service thread registers an
// interrupt with Kora without announcing its signal for the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dal/dal_interrupt.h"
#include "core/diag/diag_lsm.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/diag/diagpkt.h"
#include "core/rcinit/rcevt.h"
#include "kora/kora_sim.h"
#include "rootpd/diag_drv.h"
#include "tests/support/pcie_chip.h"

namespace {

struct CoreSvc : pcie_test::fixture {
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        kora_sim::set_process_id(2);
        rcevt_init();
        close_all();
        rootpd_diag_reset();
    }
    void TearDown() override
    {
        close_all();
        rootpd_diag_reset();
        pcie_test::fixture::TearDown();
    }
    static void close_all()
    {
        while (diag_lsm_init_count > 0)
            Diag_LSM_DeInit();
    }
};

const rootpd_diag_call *find_call(const std::vector<rootpd_diag_call> &calls, uint32_t method)
{
    for (const auto &c : calls)
        if (c.method == method)
            return &c;
    return nullptr;
}

}  // namespace

TEST_F(CoreSvc, DiagEventSetUpGetsTheAddressOfTheDriverHandle)
{
    ASSERT_EQ(Diag_LSM_Init(), 1);
    ASSERT_TRUE(rootpd_diag_wait_idle(0));
    auto calls = rootpd_diag_take_calls();
    const rootpd_diag_call *ev = find_call(calls, DIAG_KVI_SETUP_EVENTS);
    ASSERT_NE(ev, nullptr);
    ASSERT_EQ(ev->args.size(), 3u);
    EXPECT_EQ(ev->args[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rootpd_diag_shared())));
    EXPECT_EQ(ev->args[1], DIAG_EVENT_STRUCT_SIZE);
    EXPECT_EQ(ev->args[2], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&diag_kvi_handle)));
    EXPECT_NE(ev->args[2], diag_process_id);
    close_all();

    /* A driver that refuses the set-up fails the init with its text and
     * leaves the channel closed. */
    rootpd_diag_reset();
    rootpd_diag_fail_method(DIAG_KVI_SETUP_EVENTS, -1);
    testing::internal::CaptureStdout();
    int rc = Diag_LSM_Init();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "\nDiag_LSM_Init : Failed to setup event structs");
    EXPECT_EQ(diag_lsm_init_count, 0u);
    EXPECT_LT(diag_kvi_handle, 0);
    EXPECT_EQ(rootpd_diag_closes(), rootpd_diag_opens());
}

namespace {

struct isr_seen {
    kora_signal_t done{};
    char thread[KORA_THREAD_NAME_LEN] = {};
    uint32_t intr = 0;
};

void *seen_isr(void *p)
{
    auto *s = static_cast<isr_seen *>(p);
    kora_thread_get_name(s->thread, sizeof s->thread);
    kora_intr_clear(s->intr);
    kora_signal_set(&s->done, 1);
    return nullptr;
}

}  // namespace

/* Process ids with and without low bits: the service thread registers
 * and serves the interrupt, and no registration announces a signal. */
TEST_F(CoreSvc, IstRegistersWithoutAnnouncingItsSignal)
{
    for (int pid : {2, 3, 0x10000}) {
        SCOPED_TRACE(pid);
        kora_sim::set_process_id(pid);
        DalDeviceHandle *h = nullptr;
        ASSERT_EQ(DAL_DeviceAttach(DALINTRCTRL_DEVICE_ID, &h), DAL_SUCCESS);
        ASSERT_NE(h, nullptr);
        isr_seen s;
        s.intr = 41;
        kora_signal_init(&s.done);
        uint64_t announces = kora_sim::intr_signal_announces();
        ASSERT_EQ(DalInterruptController_RegisterISR(h, s.intr, seen_isr, &s, DALINTRCTRL_TRIGGER_RISING), 0);
        EXPECT_EQ(kora_sim::intr_signal_announces(), announces);
        kora_thread_t owner = 0;
        EXPECT_NE(kora_sim::intr_bound_mask(s.intr, &owner), 0u);
        EXPECT_NE(owner, 0u);
        kora_sim::raise_interrupt(s.intr);
        kora_signal_wait(&s.done, 1);
        EXPECT_EQ(std::string(s.thread).rfind("IST", 0), 0u) << s.thread;
        EXPECT_EQ(DalInterruptController_Unregister(h, s.intr), 0);
        EXPECT_EQ(kora_sim::intr_bound_mask(s.intr), 0u);
        kora_intr_clear(s.intr);
        kora_intr_set_trigger_config(s.intr, KORA_INTR_LEVEL, 0);
        EXPECT_EQ(kora_sim::intr_signal_announces(), announces);
        DAL_DeviceDetach(h);
        kora_signal_destroy(&s.done);
    }
}
