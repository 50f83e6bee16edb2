// The transmit-completion interrupt of the PCIe-radio image from the chip
// model to its routine: the WAL device attach installs wlan_tx_compl_isr on
// the image's interrupt 15 over the interrupt engine "IE" and raises it
// once in software, whose run on the interrupt's own GSLI thread gives
// that thread its WLAN identity; commands the scheduler then takes have
// it write FES status, which raises the interrupt through the engine's
// direct line and MSI, and the routine's run walks the status and commits
// a reaped-range record per command, whose DSR hands the FES ring's space
// back to the scheduler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/pcie/mac.h"
#include "core/gsli/gsli.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_hwsch.h"
#include "hw/hw_chip_mac.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"
#include "pcie_radio/wal/wal_dev_attach.h"
#include "pcie_radio/wal/wal_hwsch_ring.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/wal/wal_tx_send.h"
#include "pcie_radio/whal/whal_dev.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "tests/support/pcie_ie.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_rri_regions.h"
#include "tests/support/pcie_tx_status.h"
#include "tests/support/test_support.h"

namespace {

using test_support::poll_until;

uint32_t runs() { return __atomic_load_n(&wal_thread_hdlrs.isr_calls, __ATOMIC_ACQUIRE); }
uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }

struct PcieTxComplIntr : ::testing::Test {
    void SetUp() override
    {
        pcie_test::fresh_rri_regions();
        hw_chip::mac_reset();
        whal_hwsch_reset();
        dev_ = whal_dev_setup_mac0(0);
        pcie_ie::up();
        ASSERT_NE(ie_state.gsli, nullptr);
        cmnos_intr_reset();
        cmnos_intr_map = cmnos_intr_map_tbl;
        cmnos_intr_map_count = CMNOS_INTR_MAP_ENTRIES;
        cmnos_intr_infra_init_gsli();
        wlan_thread_tbl_reset();
        wal_thread_hdlrs_reset();
        saved_threshold_ = cmnos_dbg_msg_threshold;
        cmnos_dbg_msg_threshold = 0;
    }
    void TearDown() override
    {
        cmnos_dbg_msg_threshold = saved_threshold_;
        wal_dev_forget();
        pcie_ie::down();
        cmnos_intr_reset();
        wlan_thread_tbl_reset();
        wal_thread_hdlrs_reset();
        whal_hwsch_reset();
        hw_chip::mac_reset();
        hw_chip::ie_reset();
        rootpd_pcie_reset();
        pcie_test::forget_rri_regions();
    }
    /* Posts n commands of queue q and hands them to the scheduler. */
    void post(uint32_t q, uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            whal_hwsch_cmd c{};
            ASSERT_NE(wal_hwsch_cmd_build(&c, dev_, q, 3, 0), 0xFFFFFFFFu);
            whal_hwsch_post_cmd(dev_, q, &c, 0);
        }
        whal_hwsch_kick_cmd_ring(dev_, q);
    }
    whal_dev *dev_ = nullptr;
    uint32_t saved_threshold_ = 0;
};

const char *const k_req_fmt = "isr_hdlr (pdev=%d): req=%x\n";
const char *const k_commit_fmt = "tx_send_update_isr_status_head_and_trigger_tac: num_elem %d";

TEST_F(PcieTxComplIntr, TheAttachsSoftwareRaiseGivesTheInterruptsThreadItsIdentity)
{
    const uint32_t m = pcie_log::mark();
    const wal_dev_attach_cfg cfg = {1, 0, 0};
    ASSERT_NE(wal_dev_attach(&cfg), nullptr);
    ASSERT_TRUE(poll_until([] { return runs() >= 1; }));
    EXPECT_EQ(wal_thread_hdlrs.isr_ctx, &wal_tx_ctx);
    EXPECT_EQ(__atomic_load_n(&wal_tx_isr.req, __ATOMIC_ACQUIRE), 0u) << "the request served";
    const auto reqs = pcie_log::find(m, k_req_fmt);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].args, (std::vector<uint32_t>{0, WAL_TX_ISR_REQ_IDENTITY}));
    EXPECT_EQ(reqs[0].thread_id, CMNOS_THREAD_ID_NONE) << "logged before the identity was taken";
    EXPECT_TRUE(pcie_log::find(m, k_commit_fmt).empty()) << "no FES status yet";
    EXPECT_EQ(wal_tx_isr.runs, 1u);
    /* The routine ran on GSLI's thread of the interrupt's line, not here. */
    EXPECT_EQ(cmnos_thread_get_current(), nullptr);
}

TEST_F(PcieTxComplIntr, CommandsTheSchedulerTookRaiseTheInterruptAndTheRoutineTakesTheirStatus)
{
    const wal_dev_attach_cfg cfg = {1, 0, 0};
    ASSERT_NE(wal_dev_attach(&cfg), nullptr);
    ASSERT_TRUE(poll_until([] { return runs() >= 1; }));
    /* The scheduler's rings and the completion's status ring, as the
     * attach lays them when asked for the rings. */
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
    ASSERT_EQ(tx_send_attach(), 0);
    struct round {
        uint32_t queue, commands;
    };
    const round rounds[] = {{2, 3}, {9, 1}, {2, 4}};
    uint32_t done = 0;
    for (const round &r : rounds) {
        SCOPED_TRACE(r.queue);
        const uint32_t m = pcie_log::mark();
        const uint32_t before = runs();
        post(r.queue, r.commands);
        done += r.commands;
        ASSERT_TRUE(poll_until([&] { return __atomic_load_n(&wal_tx_isr.done_tlvs, __ATOMIC_ACQUIRE) >= done; }))
            << __atomic_load_n(&wal_tx_isr.done_tlvs, __ATOMIC_ACQUIRE);
        ASSERT_TRUE(poll_until([&] { return runs() > before; }));
        EXPECT_EQ(wal_tx_isr.done_tlvs, done);
        EXPECT_EQ(wal_tx_isr.fes_errors, 0u);
        /* One reaped range per command, holding the FES ring's space
         * until the DSR (no TAC0 thread here: run in place) hands it back:
         * the scheduler's FES tail at its head, with debug marker 8. */
        EXPECT_EQ(pcie_tx_status::queued(), r.commands);
        EXPECT_NE(mac(MAC_HWSCH_FES_TAIL), mac(MAC_HWSCH_FES_HEAD));
        EXPECT_EQ(tx_send_completion_dsr_hdlr(&wal_tx_ctx), TX_SEND_DSR_EMPTY);
        EXPECT_EQ(tx_send_ctx.stats.reaped, done);
        EXPECT_EQ(mac(MAC_HWSCH_FES_TAIL), mac(MAC_HWSCH_FES_HEAD));
        EXPECT_EQ(mac(MAC_DBG_MARKER), MAC_DBG_MARKER_ON | 8u << MAC_DBG_MARKER_CODE_SHIFT | mac(MAC_HWSCH_FES_HEAD));
        EXPECT_EQ(tx_send_ctx.in_flight, 0u);
        const auto commits = pcie_log::find(m, k_commit_fmt);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].args, (std::vector<uint32_t>{r.commands}));
        EXPECT_EQ(commits[0].thread_id, WAL_TX_ISR_THREAD_ID) << "on the interrupt's thread with its identity";
        const auto reqs = pcie_log::find(m, k_req_fmt);
        ASSERT_FALSE(reqs.empty());
        EXPECT_EQ(reqs[0].args, (std::vector<uint32_t>{0, 0})) << "no request: a raise of the hardware";
    }
    EXPECT_EQ(hw_chip::hwsch_compl_raised(), 3u);
}

}  // namespace
