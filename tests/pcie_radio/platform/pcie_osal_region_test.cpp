// The OSAL's memory regions, work loops and interrupt-controller
// operations: the regions each mode allocates and the addresses it
// refuses, the work loop's callback on its own thread, and the interrupt
// operations with and without the OSAL's controller handle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/dal/dalsys_mem.h"
#include "platform/pcie/pcie_osal.h"
#include "tests/support/fake_intr_ctrl.h"
#include "tests/support/pcie_chip.h"

namespace pcie_osal_region_cases {

struct PcieOsalRegion : pcie_test::fixture {
    void TearDown() override
    {
        pcie_osal_ctx.intc = nullptr;
        pcie_test::fixture::TearDown();
    }
};

TEST_F(PcieOsalRegion, ModesAllocateAndRefuse)
{
    pcie_osal_mem_region any{};
    ASSERT_EQ(pcie_osal_mem_region_alloc(0, 8192, 0, &any), 0);
    EXPECT_NE(any.va, 0u);
    EXPECT_NE(any.pa, 0u);
    EXPECT_EQ(any.bytes, 8192u);
    memset(reinterpret_cast<void *>(static_cast<uintptr_t>(any.va)), 0x5A, 8192);
    EXPECT_EQ(pcie_osal_va_to_pa(any.va), any.pa);
    DALSYSMemInfoEx info{};
    ASSERT_EQ(DALSYS_MemInfoEx(any.handle, &info), DAL_SUCCESS);
    EXPECT_EQ(info.cacheType, DALSYS_MemAttrCacheType(PCIE_OSAL_REGION_ATTR_MODE0));
    EXPECT_EQ(info.permission, DALSYS_MemAttrPermission(PCIE_OSAL_REGION_ATTR_MODE0));

    ASSERT_EQ(pcie_osal_mem_region_free(&any), 0);
    EXPECT_EQ(any.handle, nullptr);
    EXPECT_EQ(pcie_osal_mem_region_free(&any), -1);

    struct refuse_case {
        const char *what;
        uint64_t pa;
        uint32_t bytes, mode;
    } cases[] = {
        {"mode 1 without an address", 0, 4096, 1},
        {"mode 2", 0, 4096, 2},
        {"no bytes", 0, 0, 0},
        {"an address above 4 GiB", 0x100000000ull, 4096, 0},
        {"an address no region holds", 0xFFFFF000ull, 0x2000, 0},
        {"a range past the end of the DDR", 0x4FFFF000ull, 0x2000, 1},
    };
    for (const refuse_case &c : cases) {
        pcie_osal_mem_region d{};
        EXPECT_EQ(pcie_osal_mem_region_alloc(c.pa, c.bytes, c.mode, &d), -1) << c.what;
        EXPECT_EQ(d.handle, nullptr) << c.what;
    }
    EXPECT_EQ(pcie_osal_mem_region_alloc(0, 4096, 0, nullptr), -1);
}

std::atomic<int> g_runs;
std::string g_thread;
pcie_osal_workloop *g_seen;
void work(void *arg, pcie_osal_workloop *wl)
{
    char name[32] = {};
    kora_thread_get_name(name, sizeof name);
    g_thread = name;
    g_seen = wl;
    *static_cast<int *>(arg) += 1;
    g_runs++;
}

bool wait_runs(int n)
{
    for (int i = 0; i < 10000 && g_runs < n; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_runs >= n;
}

TEST_F(PcieOsalRegion, WorkLoopRunsNowAndAtEachTrigger)
{
    /* A work loop never ends: each run of the test starts its own. */
    pcie_osal_workloop &wl = *new pcie_osal_workloop{};
    static int count;
    count = 0;
    g_runs = 0;
    pcie_osal_workloop_init(&wl, "osal_wl_test", work, &count, 10);
    ASSERT_TRUE(wait_runs(1));
    EXPECT_EQ(g_thread, "osal_wl_test");
    EXPECT_EQ(g_seen, &wl);
    ASSERT_EQ(DALSYS_EventCtrlEx(wl.event, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0), DAL_SUCCESS);
    ASSERT_TRUE(wait_runs(2));
    EXPECT_EQ(count, 2);
}

/* A work loop the device framework refuses (no name) stops the domain
 * with the framework's result, before any event exists. */
TEST_F(PcieOsalRegion, RefusedWorkLoopStops)
{
    for (const char *name : {"", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(name == nullptr ? "no name" : "empty name");
        auto s = pcie_test::fatal_child([&] {
            static pcie_osal_workloop wl;
            static int count;
            pcie_osal_workloop_init(&wl, name, work, &count, 10);
            _exit(0);
        });
        EXPECT_EQ(s.msg, "PCIe OSAL: DALSYS_RegisterWorkLoopEx failed with %d");
        EXPECT_EQ(static_cast<int32_t>(s.param1), DAL_ERROR);
    }
}

uint32_t g_reg_trigger, g_reg_irq, g_unreg_irq;
DALResult fake_register(uint32_t, DalDeviceHandle *, DALInterruptID irq, DALISR, DALISRCtx, uint32_t trigger)
{
    g_reg_irq = irq;
    g_reg_trigger = trigger;
    return irq == 99 ? DAL_ERROR : DAL_SUCCESS;
}
DALResult fake_unregister(uint32_t, DalDeviceHandle *, DALInterruptID irq)
{
    g_unreg_irq = irq;
    return DAL_SUCCESS;
}
void *isr(void *) { return nullptr; }

TEST_F(PcieOsalRegion, InterruptOperationsNeedTheHandle)
{
    pcie_osal_ctx.intc = nullptr;
    uint32_t pending = 7;
    EXPECT_EQ(pcie_osal_irq_register(5, isr, nullptr), -1);
    EXPECT_EQ(pcie_osal_irq_deregister(5), -1);
    EXPECT_EQ(pcie_osal_irq_enable(5), -1);
    EXPECT_EQ(pcie_osal_irq_disable(5), -1);
    EXPECT_EQ(pcie_osal_irq_is_pending(5, &pending), -1);
    EXPECT_EQ(pending, 7u);
    static fake_intr_ctrl::ctrl fake;
    pcie_osal_ctx.intc = fake.handle(fake_register, fake_unregister);
    EXPECT_EQ(pcie_osal_irq_register(42, isr, nullptr), 0);
    EXPECT_EQ(g_reg_irq, 42u);
    EXPECT_EQ(g_reg_trigger, 1u);
    EXPECT_EQ(pcie_osal_irq_register(99, isr, nullptr), -1);
    EXPECT_EQ(pcie_osal_irq_register(42, nullptr, nullptr), -1);
    EXPECT_EQ(pcie_osal_irq_deregister(42), 0);
    EXPECT_EQ(g_unreg_irq, 42u);
}

}  // namespace pcie_osal_region_cases
