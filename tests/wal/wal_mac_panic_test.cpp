/*
 * MAC panic and error handling on an attached soc: the pdev panic
 * handler's per-block rules and reset decisions, the error handler, the
 * DMAC-common passes and the UMAC handlers.  Blocks are raised as the
 * collectors record them; "WLAN RT0" and "WLAN BE" are stand-ins whose
 * messages the tests read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/err/err_kvi_client.h"
#include "hw/hw_mac_intr.h"
#include "hw/hwio.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/cmnos_fifo_calls.h"
#include "tests/support/umac_recovery_step_call_double.h"
#include "tests/support/wal_rx_ring_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/umac_recovery.h"
#include "wal/umac_recovery_testing.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_mac_panic.h"
#include "wal/wal_mac_panic_testing.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_testing.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_error_handler_testing.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_intr.h"

namespace {

using namespace wal_test;

constexpr uint32_t kRt0 = 1;
constexpr uint32_t kBe = 2;

const char *const kHwschLog = "HWSCH WDOG error interrupt on PDEV ID-%d, mask 0x%x, reset 0x%x, total count 0x%x\n";
const char *const kCcaLog =
    "hwsch cca_wdog: status=0x%x, IX_0=0x%x, IX_1=0x%x status_cfg(h=0x%x ph=0x%x t=0x%x ht=0x%x)";
const char *const kRxSrcLog = "DMCMN RXDMA_SRC_RING error interrupt on  mask 0x%x, total count 0x%x\n";

class WalMacPanic : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kRt0, "WLAN RT0"}, {kBe, "WLAN BE"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        wal_mac_panic_reset();
        whal_error_handler_reset();
        whal_intr_state_reset(0);
        memset(whal_mac_int_state_get(0), 0, sizeof(whal_mac_int_state));
        for (uint32_t off : {WHAL_HWSCH_R_CCA_WDOG,
                             WHAL_HWSCH_R_IX0,
                             WHAL_HWSCH_R_IX1,
                             WHAL_HWSCH_R_WDOG0,
                             WHAL_HWSCH_R_WDOG1,
                             WHAL_HWSCH_R_WDOG2})
            reg_write(off, 0);
        /* The MAC's block statuses start clear, whatever an earlier test
         * raised and left unacknowledged: write-one-to-clear where the
         * interrupt model serves them, plain storage where it does not. */
        for (uint32_t b = 0; b < WHAL_INTR_BLOCKS; b++) {
            const uint32_t status = WHAL_MAC_INTR_REG(pdev->mac_id, WHAL_MAC_INTR_BLK_STATUS(b));
            hwio_write(status, ~0u);
            if (hwio_read(status) != 0)
                hwio_write(status, 0);
        }
        take(kRt0);
        take(kBe);
    }
    void TearDown() override
    {
        wal_mac_panic_reset();
        whal_error_handler_reset();
        WalSocTest::TearDown();
    }
    void reg_write(uint32_t off, uint32_t v) { hwio_write((uint32_t)pdev->whal->regs + off, v); }
    uint32_t reg(uint32_t off) { return hwio_read((uint32_t)pdev->whal->regs + off); }
    /* Records panic bits of block b as the DSR does. */
    void raise(uint32_t b, uint32_t bits)
    {
        whal_intr_state *ws = whal_intr_state_get(0);
        ws->new_panic[b] |= bits;
        ws->new_panic_blocks |= 1u << b;
        ws->panic_count[b]++;
        whal_mac_intr_record(0, b, bits, 0);
    }
    void raise_error(uint32_t b, uint32_t bits)
    {
        whal_intr_state *ws = whal_intr_state_get(0);
        ws->new_error[b] |= bits;
        ws->new_error_blocks |= 1u << b;
        whal_mac_intr_record(0, b, 0, bits);
    }
    /* Reset requests (message 32) and global resets (150) posted. */
    uint32_t posted(uint32_t id)
    {
        uint32_t n = 0;
        for (const auto &m : take(kRt0))
            n += m.id == id ? 1u : 0u;
        return n;
    }
    uint32_t panic_cnt(uint32_t idx) { return wal_pdev_panic_stats_get(pdev)->cnt[idx]; }
};

/* ---- the pdev panic handler ------------------------------------------------------------ */

TEST_F(WalMacPanic, HwschCcaPolicyChoosesTheResetOrReloadsTheWatchdog)
{
    struct row {
        uint32_t policy;
        uint32_t reset_requests;
        uint32_t mode, reason;
        bool reloaded;
    };
    const row rows[] = {
        {0, 0, 0, 0, true},   /* no reset: the watchdog registers reloaded */
        {1, 1, 9, 11, false}, /* kind 3: mode 9, reason 11 */
        {3, 0, 0, 0, false},  /* other: kind 5, nothing */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.policy);
        wal_hwsch_cca_policy = r.policy;
        reg_write(WHAL_HWSCH_R_CCA_WDOG, 0x5);
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t before = wal_dev_reset_last_req()->count;
        raise(WHAL_MAC_INT_HWSCH, 0x2);
        EXPECT_EQ(wal_pdev_mac_panic_hdlr(pdev, 1), 0u);
        EXPECT_EQ(log_count(seq, kCcaLog), 1u);
        const auto hw = logs_since(seq, kHwschLog);
        ASSERT_EQ(hw.size(), 1u);
        EXPECT_EQ(hw[0].args[2], r.policy == 0 ? 0u : r.policy == 1 ? 3u : 5u) << "reset kind in the log";
        EXPECT_EQ(wal_dev_reset_last_req()->count - before, r.reset_requests);
        if (r.reset_requests != 0) {
            EXPECT_EQ(wal_dev_reset_last_req()->mode, r.mode);
            EXPECT_EQ(wal_dev_reset_last_req()->reason, r.reason);
            pdev->reset_inprog = 0;
        }
        EXPECT_EQ(reg(WHAL_HWSCH_R_WDOG0), r.reloaded ? 0x3FFFFu : 0u);
        EXPECT_EQ(reg(WHAL_HWSCH_R_WDOG1), r.reloaded ? 0x3FFFFu : 0u);
        EXPECT_EQ(reg(WHAL_HWSCH_R_WDOG2), r.reloaded ? 0xFFFFu : 0u);
        EXPECT_EQ(whal_intr_state_get(0)->new_panic_blocks, 0u);
        EXPECT_EQ(whal_intr_state_get(0)->new_panic[WHAL_MAC_INT_HWSCH], 0u) << "acknowledged";
        for (uint32_t off : {WHAL_HWSCH_R_WDOG0, WHAL_HWSCH_R_WDOG1, WHAL_HWSCH_R_WDOG2})
            reg_write(off, 0);
    }
}

TEST_F(WalMacPanic, HwschCcaPolicy2StopsTheImage)
{
    wal_hwsch_cca_policy = 2;
    reg_write(WHAL_HWSCH_R_CCA_WDOG, 1);
    raise(WHAL_MAC_INT_HWSCH, 0x2);
    PLAT_EXPECT_STOP(wal_pdev_mac_panic_hdlr(pdev, 1),
                     "desc line=141 msg=<Assertion cca_wdog == 0 failed> file=<whal_hwsch_control>");
}

TEST_F(WalMacPanic, HwschIndexRegistersRequestAPdevResetWithMode6)
{
    reg_write(WHAL_HWSCH_R_IX0, 0x10);
    reg_write(WHAL_HWSCH_R_IX1, 0x86);
    raise(WHAL_MAC_INT_HWSCH, 0x4);
    const uint32_t before = wal_dev_reset_last_req()->count;
    wal_pdev_mac_panic_hdlr(pdev, 1);
    ASSERT_EQ(wal_dev_reset_last_req()->count, before + 1);
    EXPECT_EQ(wal_dev_reset_last_req()->mode, 6u);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, 0u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_IX0), 0x3FFFFu);
    EXPECT_EQ(reg(WHAL_HWSCH_R_IX1), 0xFFFFu);
    EXPECT_EQ(posted(WAL_DEV_RESET_MSG_ID), 1u);
    const wal_hwsch_reset_mark *m = wal_hwsch_reset_mark_get(pdev);
    EXPECT_EQ(m->flag, 1u);
    EXPECT_EQ(m->time_ms, 0u) << "the block's status holds neither bit 1 nor bit 2";

    /* The pdev's HWSCH-recovery byte keeps the same panic from resetting. */
    pdev->reset_inprog = 0;
    wal_hwsch_recovery_byte[0] = 1;
    reg_write(WHAL_HWSCH_R_IX0, 0x10);
    reg_write(WHAL_HWSCH_R_IX1, 0x86);
    raise(WHAL_MAC_INT_HWSCH, 0x4);
    wal_pdev_mac_panic_hdlr(pdev, 1);
    EXPECT_EQ(wal_dev_reset_last_req()->count, before + 1);
}

TEST_F(WalMacPanic, ResetDisabledPdevLogsAndAcknowledgesEveryPanicAndRequestsNothing)
{
    pdev->state_flags |= WAL_PDEV_SF_RESET_DIS;
    reg_write(WHAL_HWSCH_R_IX0, 0x10);
    reg_write(WHAL_HWSCH_R_IX1, 0x86);
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t before = wal_dev_reset_last_req()->count;
    raise(WHAL_MAC_INT_HWSCH, 0x4);
    raise(WHAL_MAC_INT_RXPCU0, 0x8000);
    raise(WHAL_MAC_INT_MXI, 0x10); /* the WHAL's verdict: reset this MAC */
    wal_pdev_mac_panic_hdlr(pdev, 1);
    EXPECT_EQ(wal_dev_reset_last_req()->count, before);
    EXPECT_EQ(posted(WAL_DEV_RESET_MSG_ID) + posted(WAL_DEV_GLOBAL_RESET_MSG_ID), 0u);
    EXPECT_EQ(log_count(seq, kHwschLog), 1u);
    EXPECT_EQ(log_count(seq, "MXI WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"), 1u);
    const whal_intr_state *ws = whal_intr_state_get(0);
    EXPECT_EQ(ws->new_panic_blocks, 0u);
    for (uint32_t b : {WHAL_MAC_INT_HWSCH, WHAL_MAC_INT_RXPCU0, WHAL_MAC_INT_MXI}) {
        EXPECT_EQ(ws->new_panic[b], 0u) << b;
        EXPECT_EQ(whal_mac_int_state_get(0)->panic[b], 0u) << b;
    }
    pdev->state_flags &= (uint16_t)~WAL_PDEV_SF_RESET_DIS;
}

TEST_F(WalMacPanic, CountingDisabledMovesNoCounterButLogsAndResetsStillHappen)
{
    for (uint32_t disabled : {0u, 1u}) {
        SCOPED_TRACE(disabled);
        wal_mac_panic_reset();
        wal_panic_cnt_disable = disabled;
        reg_write(WHAL_HWSCH_R_IX0, 0x10);
        reg_write(WHAL_HWSCH_R_IX1, 0x86);
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t before = wal_dev_reset_last_req()->count;
        raise(WHAL_MAC_INT_HWSCH, 0x4);
        raise(WHAL_MAC_INT_RXPCU1, 0x1);
        raise(WHAL_MAC_INT_PDG, 0x4);
        raise(WHAL_MAC_INT_TXDMA, 0x1);
        wal_pdev_mac_panic_hdlr(pdev, 1);
        const wal_pdev_panic_stats *ps = wal_pdev_panic_stats_get(pdev);
        uint32_t sum = 0;
        for (uint32_t c : ps->cnt)
            sum += c;
        EXPECT_EQ(sum, disabled ? 0u : 4u);
        EXPECT_EQ(log_count(seq, kHwschLog), 1u);
        EXPECT_EQ(log_count(seq, "TXDMA WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"), 1u);
        EXPECT_EQ(wal_dev_reset_last_req()->count, before + 1) << "the reset still happens";
        pdev->reset_inprog = 0;
    }
}

TEST_F(WalMacPanic, ReceiveBlocksRunTheirRecoveryStepOrStopByPolicy)
{
    struct row {
        uint32_t block, bits, step, policy_bit;
    };
    const row rows[] = {
        {WHAL_MAC_INT_RXPCU0, 0x8000, 0, 0},
        {WHAL_MAC_INT_RXPCU1, 0x1, 1, 0},
        {WHAL_MAC_INT_RXOLE, 0x40, 2, 2},
        {WHAL_MAC_INT_RXDMA, 0x8, 3, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.block);
        const uint32_t calls = wal_rx_ring_calls_get()->recovery_calls;
        raise(r.block, r.bits);
        wal_pdev_mac_panic_hdlr(pdev, 1);
        EXPECT_EQ(wal_rx_ring_calls_get()->recovery_calls, calls + 1);
        EXPECT_EQ(wal_rx_ring_calls_get()->recovery_last_step, r.step);
        EXPECT_EQ(wal_rx_ring_calls_get()->recovery_last_mac, pdev->mac_id);
        EXPECT_EQ(whal_intr_state_get(0)->new_panic[r.block], 0u);
    }
    /* Policy bit 1 (block 2) stops instead of recovering. */
    wal_panic_policy = 1u << 1;
    raise(WHAL_MAC_INT_RXDMA, 0x8);
    PLAT_EXPECT_STOP(wal_pdev_mac_panic_hdlr(pdev, 1), "msg=<Assertion panic_check failed> file=<whal_debug>");
}

TEST_F(WalMacPanic, NullPdevAndUnhandledBlocksAreHarmless)
{
    EXPECT_EQ(wal_pdev_mac_panic_hdlr(nullptr, 1), 14u);
    EXPECT_EQ(wal_pdev_mac_error_hdlr(nullptr, 1), 14u);
    raise(25, 0xFFFFFFFFu);                                  /* a block no rule names */
    whal_intr_state_get(0)->new_panic_blocks |= 0xF0000000u; /* bits above the blocks */
    EXPECT_EQ(wal_pdev_mac_panic_hdlr(pdev, 1), 0u);
    EXPECT_EQ(whal_intr_state_get(0)->new_panic[25], 0u);
}

/* ---- the pdev error handler ------------------------------------------------------------ */

TEST_F(WalMacPanic, CryptoErrorBitsStopOrResetGloballyByOption)
{
    raise_error(WHAL_MAC_INT_CRYPTO, 0x100);
    PLAT_EXPECT_STOP(wal_pdev_mac_error_hdlr(pdev, 1),
                     "msg=<Assertion !\\(panic_mask & WHAL_DMAC_DMCMN_WLAN0_CRYPTO_ASSERT_INT_MASK\\) failed> "
                     "file=<whal_error_handler>");

    wal_crypto_global_opt = 1;
    const uint32_t seq = wlan_log_mem_written();
    wal_pdev_mac_error_hdlr(pdev, 1);
    EXPECT_EQ(log_count(seq, "CRYPTO panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"), 1u);
    EXPECT_EQ(posted(WAL_DEV_GLOBAL_RESET_MSG_ID), 1u);
    EXPECT_EQ(whal_intr_state_get(0)->new_error_blocks, 0u);
    EXPECT_EQ(whal_mac_int_state_get(0)->err[WHAL_MAC_INT_CRYPTO], 0u);
    EXPECT_EQ(wal_mac_panic_counts_get()->error_calls, 1u);
}

/* ---- DMAC common ------------------------------------------------------------------------- */

/* What the replaced block handlers return, by block; the calls they saw. */
uint32_t g_blk_result[16];
std::vector<uint32_t> g_blk_calls;
uint32_t scripted_blk(uint32_t id)
{
    g_blk_calls.push_back(id);
    return g_blk_result[id];
}

class WalDmcmn : public WalMacPanic {
protected:
    void SetUp() override
    {
        WalMacPanic::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(hw_model::soc_intr_install());
        whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
        ASSERT_NE(s, nullptr);
        memset(s, 0, sizeof(*s));
        s->enable = 0xFFFF;
        for (uint32_t b = 0; b < 16; b++) {
            hwio_write(hw_model::DMCMN_INTR_BASE + 4 * b + hw_model::DMCMN_INTR_ENABLE_DIST, 0xFFFFFFFFu);
            hwio_write(hw_model::DMCMN_INTR_BASE + 4 * b, 0xFFFFFFFFu);
        }
        soc->global_reset_inprog = 0;
    }
    void TearDown() override
    {
        hw_model::soc_intr_remove();
        WalMacPanic::TearDown();
    }
    void raise_dmcmn(uint32_t b, uint32_t bits)
    {
        ASSERT_TRUE(hw_model::raise(hw_model::DMCMN_INTR_BASE + 4 * b, bits));
    }
};

TEST_F(WalDmcmn, ErrorPassStartsOneGlobalResetDecidedByTheLastHandler)
{
    struct row {
        uint32_t r2, r3, r7;
        uint32_t resets;
    };
    const row rows[] = {
        {4, 4, 0, 0}, /* earlier non-zero results do not count */
        {0, 0, 4, 1},
        {4, 4, 4, 1}, /* several non-zero: still one */
    };
    for (uint32_t b : {2u, 3u, 7u})
        wal_dmcmn_blk_hdlrs[b] = scripted_blk;
    for (const row &r : rows) {
        SCOPED_TRACE(r.resets);
        g_blk_calls.clear();
        g_blk_result[2] = r.r2;
        g_blk_result[3] = r.r3;
        g_blk_result[7] = r.r7;
        raise_dmcmn(2, 0x4);
        raise_dmcmn(3, 0x1);
        raise_dmcmn(7, 0x4);
        wal_dmcmn_error_hdlr(nullptr);
        EXPECT_EQ(posted(WAL_DEV_GLOBAL_RESET_MSG_ID), r.resets);
        EXPECT_EQ(soc->global_reset_inprog, r.resets ? 1u << 6 : 0u);
        ASSERT_GE(g_blk_calls.size(), 3u);
        EXPECT_EQ(std::vector<uint32_t>(g_blk_calls.begin(), g_blk_calls.begin() + 3), (std::vector<uint32_t>{2, 3, 7}))
            << "the error pass runs in block order";
        EXPECT_EQ(hwio_read(hw_model::DMCMN_INTR_BASE + 4 * 7), 0u) << "acknowledged";
        EXPECT_EQ(whal_dmcmn_int_state_get()->err_summary, 0u);
        EXPECT_EQ(whal_dmcmn_int_state_get()->panic_summary, 0u);
        soc->global_reset_inprog = 0;
    }
}

TEST_F(WalDmcmn, ReceiveSourceRingBitsSendMessage151ToWlanBe)
{
    struct row {
        uint32_t bits;
        int64_t value; /* -1: no message */
    };
    const row rows[] = {{0x1, 1}, {0x8, 2}, {0x9, 3}, {0x10, -1}, {0x0, -1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.bits);
        const uint32_t seq = wlan_log_mem_written();
        if (r.bits != 0)
            raise_dmcmn(12, r.bits);
        wal_dmcmn_error_hdlr(nullptr);
        const auto msgs = test_support::take_call_msgs(threads.blk(kBe));
        if (r.value < 0) {
            EXPECT_TRUE(msgs.empty());
        } else {
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].id, WAL_DMCMN_RXDMA_RING_MSG_ID);
            EXPECT_EQ((uint32_t)msgs[0].p1, (uint32_t)r.value);
            EXPECT_EQ(log_count(seq, kRxSrcLog), 1u);
        }
        EXPECT_EQ(whal_dmcmn_int_state_get()->panic[12], 0u);
    }
}

/* ---- UMAC ---------------------------------------------------------------------------------- */

class WalUmacPanic : public WalMacPanic {
protected:
    void SetUp() override
    {
        WalMacPanic::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(hw_model::soc_intr_install());
        whal_umac_int_state *s = whal_umac_int_state_get();
        ASSERT_NE(s, nullptr);
        memset(s, 0, sizeof(*s));
        s->enable = 0xFFFFFFFFu;
        for (uint32_t off = 0x38; off <= 0x74; off += 4)
            hwio_write(UMAC_INTR_BASE + off + hw_model::UMAC_INTR_ENABLE_DIST, 0xFFFFFFFFu);
        hwio_write(hw_model::UMAC_INTR_SUMMARY_ENABLE, 0xFFFFFFFFu);
    }
    void TearDown() override
    {
        hw_model::soc_intr_remove();
        WalMacPanic::TearDown();
    }
    /* Status offsets of TCL0 and TQM1 in the UMAC family. */
    static constexpr uint32_t kTcl0 = 0x60, kTqm1 = 0x6C;
    void raise_umac(uint32_t off, uint32_t bits) { ASSERT_TRUE(hw_model::raise(UMAC_INTR_BASE + off, bits)); }
};

TEST_F(WalUmacPanic, Tqm1FatalBitsStartRecoveryStep2WithTheOptionAndStopWithoutIt)
{
    wal_umac_panic_check = 1;
    wal_umac_recovery_opt = 2;
    const uint32_t seq = wlan_log_mem_written();
    raise_umac(kTqm1, 0x8);
    wal_umac_tqm_panic_hdlr(nullptr);
    EXPECT_EQ(umac_recovery_steps_run(), (std::vector<uint32_t>{WAL_UMAC_RECOVERY_STEP_TQM}));
    EXPECT_EQ(wal_mac_panic_counts_get()->umac_recoveries, 1u);
    EXPECT_EQ(log_count(seq, "TQM1 panic interrupt mask : 0x%x, total count 0x%x\n"), 1u);
    EXPECT_EQ(whal_umac_int_state_get()->panic[WHAL_INT_ID_TQM1], 0u);

    /* Bit 4 alone only counts while the panic check is off. */
    wal_umac_panic_check = 0;
    raise_umac(kTqm1, 0x10);
    wal_umac_tqm_panic_hdlr(nullptr);
    EXPECT_EQ(wal_mac_panic_counts_get()->tqm1_bit4, 1u);
    EXPECT_EQ(umac_recovery_steps_run().size(), 1u);

    /* Nothing collected: nothing handled. */
    wal_umac_tqm_panic_hdlr(nullptr);
    EXPECT_EQ(log_count(seq, "TQM1 panic interrupt mask : 0x%x, total count 0x%x\n"), 2u);

    wal_umac_panic_check = 1;
    wal_umac_recovery_opt = 0;
    raise_umac(kTqm1, 0x8);
    PLAT_EXPECT_STOP(wal_umac_tqm_panic_hdlr(nullptr), "msg=<Assertion panic_check failed> file=<whal_debug>");
}

TEST_F(WalUmacPanic, Tcl0FatalBitStopsUnderThePanicCheckAndIsAcknowledgedWithout)
{
    raise_umac(kTcl0, 0x1);
    wal_umac_tcl_panic_hdlr(nullptr);
    EXPECT_EQ(whal_umac_int_state_get()->panic[WHAL_INT_ID_TCL0], 0u);
    EXPECT_EQ(wal_mac_panic_counts_get()->umac_count[WHAL_INT_ID_TCL0], 1u);

    wal_umac_panic_check = 1;
    raise_umac(kTcl0, 0x1);
    PLAT_EXPECT_STOP(wal_umac_tcl_panic_hdlr(nullptr),
                     "desc line=1535 msg=<Assertion panic_check failed> file=<whal_debug>");
}

}  // namespace
