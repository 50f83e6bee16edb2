// The copy-engine driver's PCIe form against the chip model's interrupt
// engine and the root domain's MHI stand-in: MSI set-up and sharing per
// engine, the range checks, the MSI service routine with and without moved
// indexes, a linked engine validated in its partner's call, the deferred
// service routine's order, the stop of linked engines, and an MSI after
// one of two engines sharing it has stopped and been freed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/dal/dal_interrupt.h"
#include "core/gsli/gsli.h"
#include "core/memheap/malloc.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_hw.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_ie.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/ce/ce_msi.h"
#include "pcie_radio/platform/ie/ie_mhi.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/pcie_ce.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/test_support.h"

using test_support::poll_until;

namespace {

constexpr uint32_t k_ce_window = 0x3B80000u;

struct PcieCeMsi : ::testing::Test {
    kora_signal64_t sig;
    void SetUp() override
    {
        pcie_ce::up();
        /* The chip model's registers outlive a test: the status write
         * indexes an earlier test moved start again at their power-on 0. */
        for (uint32_t id = 0; id < CE_MAX_ENGINES; id++)
            hw_chip::reg_write(k_ce_window + id * 0x2000u + 0x1000u + CE_S_HP, 0);
        kora_signal64_init(&sig);
        hw_model::write_log_clear();
    }
    void TearDown() override { pcie_ce::down(); }

    /* Source and destination rings of 8 entries, each ring's interrupt on;
     * bound to sig when bind. */
    ce_handle start(uint32_t id, bool bind = true, bool send = true, bool recv = true)
    {
        ce_cfg c{};
        c.flags = CE_F_MSI | CE_F_LOCK;
        c.src_entries = send ? 8 : 0;
        c.src_sz_max = 2048;
        c.dest_entries = recv ? 8 : 0;
        c.status_entries = recv ? 8 : 0;
        c.src_int = {1, 0, 1, 0, 0};
        c.dest_int = {1, 0, 1, 0, 0};
        c.status_int = {1, 0, 1, 0, 0};
        if (bind) {
            c.sig = &sig;
            c.sig_kind = 1;
            c.sig_mask = 1ull << (20 + id);
        }
        ce_handle h = nullptr;
        EXPECT_EQ(ce_init(id, &c, &h), CE_SUCCESS) << id;
        return h;
    }
    bool attached(uint32_t ie_id) { return GSLI_IsAttached(ie_state.gsli, ie_id) == GSLI_SUCCESS; }
};

uint32_t ce_reg(uint32_t id, uint32_t off) { return hw_chip::reg_read(k_ce_window + id * 0x2000u + off); }

/* The hardware moves engine id's status write index to n entries. */
void status_moves(uint32_t id, uint32_t n)
{
    hw_chip::reg_write(k_ce_window + id * 0x2000u + 0x1000u + CE_S_HP, n * 4);
}

TEST_F(PcieCeMsi, EachEngineTakesItsOwnMsiOrItsStartedPartnersAndTheRangesAreChecked)
{
    ce_handle e5 = start(5);
    ASSERT_NE(e5, nullptr);
    EXPECT_EQ(ce_reg_window_base, pcie_axi_base + k_ce_window);
    EXPECT_TRUE(attached(160));
    EXPECT_EQ(e5->msi_data, 0x53u);
    EXPECT_EQ(e5->msi_addr[0][0], ROOTPD_MHI_MSI_WORD);
    EXPECT_EQ(e5->msi_addr[1][0], ROOTPD_MHI_MSI_WORD);
    EXPECT_EQ(ce_reg(5, CE_R_MSI_DATA), 0x53u);
    EXPECT_EQ(e5->flags & CE_F_LINKED, 0u);

    ce_handle e3 = start(3);
    EXPECT_EQ(e3->flags & CE_F_LINKED, 0u) << "partner 0 not started: its own MSI";
    EXPECT_TRUE(attached(158));
    ce_deinit(e3);
    EXPECT_FALSE(attached(158));

    ce_handle e0 = start(0);
    e3 = start(3);
    EXPECT_NE(e3->flags & CE_F_LINKED, 0u);
    EXPECT_EQ(e3->msi_data, e0->msi_data);
    EXPECT_EQ(e3->msi_data, 0x4Eu);
    EXPECT_EQ(e3->msi_addr[0][0], e0->msi_addr[0][0]);
    EXPECT_FALSE(attached(158));

    ce_cfg c{};
    ce_handle h = nullptr;
    EXPECT_EQ(ce_init(12, &c, &h), CE_ERR_INVAL);
    c.flags = CE_F_MSI;
    c.src_entries = 8;
    c.src_sz_max = 64;
    EXPECT_EQ(ce_init(5, &c, &h), CE_ERR_NOT_INIT) << "a started engine again";
    EXPECT_EQ(ce_msi_enable(13, 0, 1), CE_ERR_INVAL);
    EXPECT_EQ(ce_msi_enable(0, 3, 1), CE_ERR_INVAL);
    EXPECT_EQ(ce_msi_enable(0, 0, 2), CE_ERR_INVAL);
    EXPECT_EQ(ce_msi_enable(0, 0, 1), CE_SUCCESS);
}

TEST_F(PcieCeMsi, ALinkedEnginesStopSwitchesItsPartnersInterruptOffOnlyOnceThePartnerIsStopped)
{
    struct order_case {
        const char *what;
        bool partner_first;
    } cases[] = {{"linked engine first", false}, {"partner first", true}};
    for (const order_case &c : cases) {
        SCOPED_TRACE(c.what);
        ce_handle e0 = start(0);
        ce_handle e3 = start(3);
        ASSERT_TRUE(attached(155));
        ce_deinit(c.partner_first ? e0 : e3);
        EXPECT_TRUE(attached(155)) << "the other engine still uses it";
        ce_deinit(c.partner_first ? e3 : e0);
        EXPECT_FALSE(attached(155));
    }
}

/* One of two engines sharing an MSI stops and is freed while the other
 * runs; the heap hands the freed context out again and it is zeroed, as
 * whatever took it would write it.  The MSI the running engine raises then
 * serves that engine, and the interrupt is detached once both are gone and
 * attaches again at the next start. */
TEST_F(PcieCeMsi, AnMsiAfterOneOfTwoSharingEnginesStoppedServesTheOneStillRunning)
{
    struct stop_case {
        const char *what;
        uint32_t stops, runs;
        bool restart; /* the stopped engine starts again (now linked to the one running) and the other stops */
    } cases[] = {
        {"the interrupt's owner stops", 0, 3, false},
        {"the linked engine stops", 3, 0, false},
        {"the owner restarts linked to the one running, which then stops", 0, 3, true},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.what);
        ce_handle e[CE_MAX_ENGINES] = {};
        e[0] = start(0, true, false, true);
        e[3] = start(3, true, false, true);
        ASSERT_NE(e[0], nullptr);
        ASSERT_NE(e[3], nullptr);
        ce_dev_ctx *gone = e[c.stops];
        ASSERT_EQ(ce_deinit(gone), CE_SUCCESS);
        e[c.stops] = nullptr;
        /* Blocks of the context's size until the heap hands the freed
         * context out (after the holes earlier frees left). */
        std::vector<void *> taken;
        void *reused = nullptr;
        while (reused == nullptr && taken.size() < 4096) {
            void *p = fw_malloc(sizeof(ce_dev_ctx));
            ASSERT_NE(p, nullptr);
            (p == (void *)gone ? reused : taken.emplace_back()) = p;
        }
        for (void *p : taken)
            fw_free(p);
        ASSERT_EQ(reused, (void *)gone) << "the heap hands the freed context out again";
        memset(reused, 0, sizeof(ce_dev_ctx));
        uint32_t serving = c.runs;
        if (c.restart) {
            e[c.stops] = start(c.stops, true, false, true);
            ASSERT_NE(e[c.stops], nullptr);
            EXPECT_NE(e[c.stops]->flags & CE_F_LINKED, 0u);
            ASSERT_EQ(ce_deinit(e[c.runs]), CE_SUCCESS);
            e[c.runs] = nullptr;
            serving = c.stops;
        }
        EXPECT_TRUE(attached(155)) << "a running engine still raises it";

        const uint32_t before = e[serving]->sig_count;
        status_moves(serving, 1);
        hw_chip::ce_raise(0); /* both engines' MSI data name engine 0's interrupt */
        rootpd_mhi_flush();
        EXPECT_TRUE(poll_until([&] { return e[serving]->sig_count > before; }));
        EXPECT_NE(kora_signal64_get(&sig) & (1ull << (20 + serving)), 0u);

        ASSERT_EQ(ce_deinit(e[serving]), CE_SUCCESS);
        EXPECT_FALSE(attached(155));
        fw_free(reused);
        kora_signal64_clear(&sig, ~0ull);
        status_moves(serving, 0);
        e[0] = start(0);
        ASSERT_NE(e[0], nullptr) << "the interrupt attaches again";
        EXPECT_TRUE(attached(155));
        ASSERT_EQ(ce_deinit(e[0]), CE_SUCCESS);
    }
}

TEST_F(PcieCeMsi, AnMsiWithoutMovedIndexesDoesNothingAndAMovedOneSignalsTheThread)
{
    ce_handle e5 = start(5, true, false, true);
    hw_chip::ce_raise(5);
    rootpd_mhi_flush();
    ASSERT_TRUE(poll_until([&] { return e5->isr_count >= 1; }));
    EXPECT_EQ(e5->sig_count, 0u);
    EXPECT_EQ(kora_signal64_get(&sig), 0u);
    const uint32_t sts_bit = 1u << 5;
    EXPECT_NE(hwio_read(CE_COMMON(CE_C_INT_EN_STS)) & sts_bit, 0u);

    status_moves(5, 1);
    hw_chip::ce_raise(5);
    rootpd_mhi_flush();
    ASSERT_TRUE(poll_until([&] { return e5->sig_count >= 1; }));
    EXPECT_EQ(kora_signal64_get(&sig), 1ull << 25);
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_INT_EN_STS)) & sts_bit, 0u) << "the ring's interrupt is off";

    /* The thread's deferred run: interrupts on again, the ring reaped. */
    hw_model::write_log_clear();
    ce_dsr(e5);
    EXPECT_NE(hwio_read(CE_COMMON(CE_C_INT_EN_STS)) & sts_bit, 0u);
    EXPECT_EQ(e5->dsr_count, 1u);
}

TEST_F(PcieCeMsi, TheDeferredRunReEnablesSourceStatusAndDestinationInThatOrder)
{
    ce_handle e2 = start(2);
    for (uint32_t r = 0; r < 3; r++)
        ASSERT_EQ(ce_msi_enable(2, r, 0), CE_SUCCESS);
    hw_model::write_log_clear();
    ce_dsr(e2);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr == CE_COMMON(CE_C_INT_EN) || w.addr == CE_COMMON(CE_C_INT_EN_STS))
            seen.push_back({w.addr, w.value});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, CE_COMMON(CE_C_INT_EN));
    EXPECT_NE(seen[0].second & (1u << 2), 0u) << "source first";
    EXPECT_EQ(seen[1].first, CE_COMMON(CE_C_INT_EN_STS)) << "then status";
    EXPECT_EQ(seen[2].first, CE_COMMON(CE_C_INT_EN));
    EXPECT_NE(seen[2].second & (1u << (2 + 12)), 0u) << "then destination";
}

TEST_F(PcieCeMsi, ALinkedEngineIsValidatedInItsPartnersCall)
{
    ce_handle e0 = start(0, true, false, true);
    ce_handle e3 = start(3, true, false, true);
    status_moves(3, 2);
    hw_chip::ce_raise(0);
    rootpd_mhi_flush();
    ASSERT_TRUE(poll_until([&] { return e3->sig_count >= 1; }));
    EXPECT_EQ(e0->sig_count, 0u);
    EXPECT_EQ(kora_signal64_get(&sig), 1ull << 23);
    EXPECT_EQ(ce_msi_isr(nullptr), CE_ERR_SIZE);
    EXPECT_EQ(ce_isr_process(e0, 3), CE_ERR_SIZE);
}

}  // namespace
