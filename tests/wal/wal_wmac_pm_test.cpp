/*
 * The MAC's power management: the run counter over the activity words,
 * the read of the MAC model's power-management block, and the two
 * switches between its interrupt sources, seen in the model's enable
 * register and in the event the first started station vdev receives.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/mac.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_mac_pm.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/hw_write_log.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wal_wmac_pm.h"
#include "wal/wal_wmac_pm_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"

namespace {

using namespace wal_test;

constexpr uint32_t kHandlerThread = 1;
/* The enable register of the block's two sources (RXPCU1 of the per-MAC
 * interrupt family). */
constexpr uint32_t kRxpcu1EnableOff = 0x9118u;

void pm_cb(wal_vdev *, wal_vdev_event *, void *) {}

class WmacPm : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kHandlerThread}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        wal_concurrency_pdev_init(pdev);
        /* The MAC's register window, where the block and the enables are. */
        ASSERT_NE(pdev->whal, nullptr);
        saved_regs_ = pdev->whal->regs;
        pdev->whal->regs = WHAL_PMAC0_REGS;
        wal_wmac_pm_reset();
        hw_mac_pm::install();
    }
    void TearDown() override
    {
        hw_mac_pm::uninstall();
        wal_wmac_pm_reset();
        if (pdev != nullptr && pdev->whal != nullptr)
            pdev->whal->regs = saved_regs_;
        WalSocTest::TearDown();
    }
    wal_vdev *attach(uint32_t id, uint32_t type)
    {
        wal_vdev *v = nullptr;
        const uint8_t mac[6] = {0x02, 0, 0, 0, 0x5E, (uint8_t)id};
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, mac, type, id, 0, 1), 0u);
        return v;
    }
    decltype(whal_dev::regs) saved_regs_{};
    uint32_t enable_reg() const { return (uint32_t)pdev->whal->regs + kRxpcu1EnableOff; }
    /* The vdevs and state bytes of the events 0x200000 queued for the
     * handler thread. */
    struct pm_event {
        uint32_t vdev;
        uint8_t a, b;
        bool operator==(const pm_event &) const = default;
    };
    std::vector<pm_event> take_events()
    {
        std::vector<pm_event> out;
        for (const msg &m : take(kHandlerThread)) {
            if (m.id != WAL_VDEV_EVT_MSG_ID || m.payload.size() < 10)
                continue;
            uint32_t vdev, event;
            memcpy(&vdev, m.payload.data(), 4);
            memcpy(&event, m.payload.data() + 4, 4);
            if (event == WAL_VDEV_EVT_2BYTE)
                out.push_back({vdev, m.payload[8], m.payload[9]});
        }
        return out;
    }
};

TEST_F(WmacPm, RunsOfThreeOrMoreSetBitsAreCounted)
{
    wal_wmac_pm_ctx *c = wal_wmac_pm_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    struct row {
        const char *name;
        uint32_t w0, w1, bits, count, last;
    } const rows[] = {
        {"set set set clear set set set", 0x77u, 0, 7, 2, 1},
        {"two set bits", 0x3u, 0, 2, 0, 1},
        {"bits above the limit ignored", 0x77u, 0, 6, 1, 1},
        {"ends on a clear bit", 0x7u, 0, 5, 1, 0},
        {"a run across the word boundary", 0xC0000000u, 0x1u, 40, 1, 0},
        {"a zero word ends the run", 0xE0000000u, 0, 64, 1, 0},
        {"nothing read", 0xFFFFFFFFu, 0, 0, 0, 0},
        {"a limit past the eight words", 0xFFFFFFFFu, 0xFFFFFFFFu, 100000, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        memset(c->last.act, 0, sizeof c->last.act);
        c->last.act[0] = r.w0;
        c->last.act[1] = r.w1;
        uint32_t count = 99;
        EXPECT_EQ(wal_wmac_pm_count_runs(pdev, &count, r.bits), r.last);
        EXPECT_EQ(count, r.count);
    }
}

TEST_F(WmacPm, TheBlockReadsItsStateBytesAndActivityWordsOrIsAbsent)
{
    hw_mac_pm::set_state(0, 0x64, 0x32);
    for (uint32_t i = 0; i < MAC_PM_ACT_WORDS; i++)
        hw_mac_pm::set_activity(0, i, 0x1000u + i);
    wal_wmac_pm_rec rec{};
    ASSERT_EQ(wal_wmac_pm_read(pdev->whal, &rec), 0u);
    EXPECT_EQ(rec.state_a, 0x64u);
    EXPECT_EQ(rec.state_b, 0x32u);
    for (uint32_t i = 0; i < MAC_PM_ACT_WORDS; i++)
        EXPECT_EQ(rec.act[i], 0x1000u + i);
    hw_mac_pm::uninstall();
    EXPECT_EQ(wal_wmac_pm_read(pdev->whal, &rec), 3u);
    whal_dev bare{};
    EXPECT_EQ(wal_wmac_pm_read(&bare, &rec), 3u);
    EXPECT_EQ(wal_wmac_pm_read(nullptr, &rec), 3u);
}

/* Idle to active: source 0x100 off and 0x4000000 on in the model's enable
 * register, and the first started station vdev (not the access point
 * before it, nor a station not started) receives the two state bytes. */
TEST_F(WmacPm, TheIdleInterruptSwitchesSourcesAndTellsTheFirstStartedStation)
{
    wal_vdev *ap = attach(0, WAL_VDEV_TYPE_AP);
    wal_vdev *idle_sta = attach(1, WAL_VDEV_TYPE_STA);
    wal_vdev *sta = attach(2, WAL_VDEV_TYPE_STA);
    ASSERT_TRUE(ap != nullptr && idle_sta != nullptr && sta != nullptr);
    ap->flags |= WAL_VDEV_FLAG_STARTED;
    sta->flags |= WAL_VDEV_FLAG_STARTED;
    on_thread(kHandlerThread, [&] {
        for (wal_vdev *v : {ap, idle_sta, sta})
            EXPECT_EQ(wal_vdev_register_event_handler(v, pm_cb, nullptr, WAL_VDEV_EVT_2BYTE), 0u);
    });
    (void)take(kHandlerThread);
    hw_model::poke(enable_reg(), hw_mac_pm::INTR_IDLE_BIT);
    hw_mac_pm::set_state(0, 0x50, 0x28);
    hw_model::write_log_clear();

    EXPECT_EQ(wal_wmac_pm_get_state_active(pdev, 0), 0u);
    EXPECT_TRUE(take_events().empty()) << "the active handler does nothing while idle";
    EXPECT_EQ(wal_wmac_pm_get_state(pdev, 0), 0u);
    EXPECT_EQ(wal_wmac_pm_ctx_get(pdev)->state, WAL_WMAC_PM_ACTIVE);
    const uint32_t en = hw_model::peek(enable_reg());
    EXPECT_EQ(en & hw_mac_pm::INTR_IDLE_BIT, 0u);
    EXPECT_NE(en & hw_mac_pm::INTR_ACTIVE_BIT, 0u);
    const std::vector<uint32_t> w = hw_write_log::writes_to(enable_reg());
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w.front() & hw_mac_pm::INTR_IDLE_BIT, 0u) << "the idle source goes off first";
    EXPECT_NE(w.back() & hw_mac_pm::INTR_ACTIVE_BIT, 0u);
    EXPECT_EQ(take_events(), (std::vector<pm_event>{{(uint32_t)(uintptr_t)sta, 0x50, 0x28}}));
    EXPECT_EQ(wal_wmac_pm_get_state(pdev, 0), 0u);
    EXPECT_TRUE(take_events().empty()) << "the idle handler does nothing while active";

    /* Without the block nothing changes. */
    wal_wmac_pm_reset();
    hw_mac_pm::uninstall();
    EXPECT_EQ(wal_wmac_pm_get_state(pdev, 0), 0u);
    EXPECT_EQ(wal_wmac_pm_ctx_get(pdev)->state, WAL_WMAC_PM_IDLE);
    EXPECT_TRUE(take_events().empty());
}

/* Active: stays while 100 x second / first (mod 256) is at least 100
 * shifted right by 4 - shift; else back to idle with the sources back. */
TEST_F(WmacPm, TheActiveInterruptStaysWhileTheShareHoldsElseGoesIdle)
{
    struct row {
        const char *name;
        uint8_t a, b, shift;
        bool stays;
    } const rows[] = {
        {"full share at shift 4", 100, 100, 4, true},
        {"just under it", 100, 99, 4, false},
        {"shift 0 asks 6", 100, 6, 0, true},
        {"shift 0, 5 is under", 100, 5, 0, false},
        {"share above 255 wraps", 1, 3, 4, false},
        {"a shift above 4 counts as 4", 100, 99, 9, false},
        {"a first byte of 0 is no share", 0, 50, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_wmac_pm_ctx *c = wal_wmac_pm_ctx_get(pdev);
        c->state = WAL_WMAC_PM_ACTIVE;
        c->shift = r.shift;
        hw_model::poke(enable_reg(), hw_mac_pm::INTR_ACTIVE_BIT);
        hw_mac_pm::set_state(0, r.a, r.b);
        EXPECT_EQ(wal_wmac_pm_get_state_active(pdev, 0), 0u);
        EXPECT_EQ(c->state, r.stays ? WAL_WMAC_PM_ACTIVE : WAL_WMAC_PM_IDLE);
        const uint32_t en = hw_model::peek(enable_reg());
        EXPECT_EQ((en & hw_mac_pm::INTR_ACTIVE_BIT) != 0, r.stays);
        EXPECT_EQ((en & hw_mac_pm::INTR_IDLE_BIT) != 0, !r.stays);
        EXPECT_EQ(c->last.state_a, r.a);
        EXPECT_EQ(c->last.state_b, r.b);
    }
}

/* Through the MAC's interrupt line: the pdev attach's handlers of bits 8
 * and 26 run for the block's sources, and the firmware's own switch of
 * the enable register decides which of them reaches it next. */
alignas(64) uint8_t g_intr_arena[1u << 18];
constexpr uint32_t kNoLine = 0xFFFFFFFFu;
constexpr uint32_t kErrorRequest = 1u << 31;

class WmacPmIntr : public ::testing::Test {
protected:
    wal_pdev pdev{};
    whal_dev h{};
    void SetUp() override
    {
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, g_intr_arena, sizeof(g_intr_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        ASSERT_TRUE(hw_model::mac_intr_install(0, kNoLine));
        whal_intr_forget();
        whal_intr_attach();
        whal_intr_state_reset(0);
        hw_mac_pm::install();
        wal_wmac_pm_reset();
        h.mac_id = 0;
        h.regs = WHAL_PMAC0_REGS;
        pdev.mac_id = 0;
        pdev.whal = &h;
        ASSERT_NE(pdev_intr_attach(&pdev, 32), nullptr);
        ASSERT_EQ(wal_pdev_register_intr_handler(&pdev, WAL_WMAC_PM_INTR_IDLE, wal_wmac_pm_get_state), 0);
        ASSERT_EQ(wal_pdev_register_intr_handler(&pdev, WAL_WMAC_PM_INTR_ACTIVE, wal_wmac_pm_get_state_active), 0);
        /* As at the image's start: the error sources on (which opens the
         * receive blocks' summary bits), and, idle, only the idle source
         * of the two. */
        whal_intr_enable(&h, kErrorRequest | WAL_WMAC_PM_INTR_IDLE);
    }
    void TearDown() override
    {
        hw_mac_pm::uninstall();
        wal_wmac_pm_reset();
        whal_intr_forget();
        hw_model::mac_intr_remove(0);
    }
    uint32_t enable() const { return hw_model::peek(hw_model::mac_intr_blk_enable(0, hw_mac_pm::INTR_BLOCK)); }
    /* The block raises bits, the DSR runs, the status is acknowledged. */
    void interrupt(uint32_t bits)
    {
        hw_mac_pm::raise(0, bits);
        (void)wal_pdev_intr_dsr(&pdev);
        hwio_write(hw_model::mac_intr_blk_status(0, hw_mac_pm::INTR_BLOCK), bits);
    }
};

TEST_F(WmacPmIntr, TheSourcesReachTheirHandlersOnlyWhileTheFirmwareEnablesThem)
{
    wal_wmac_pm_ctx *c = wal_wmac_pm_ctx_get(&pdev);
    struct step {
        const char *name;
        uint32_t raise;
        uint8_t a, b;
        uint8_t state_after;
        bool last_read; /* the block was read: state bytes copied */
    } const steps[] = {
        {"active source while idle: masked", hw_mac_pm::INTR_ACTIVE_BIT, 10, 1, WAL_WMAC_PM_IDLE, false},
        {"activity while idle: active", hw_mac_pm::INTR_IDLE_BIT, 20, 2, WAL_WMAC_PM_ACTIVE, true},
        {"idle source while active: masked", hw_mac_pm::INTR_IDLE_BIT, 30, 3, WAL_WMAC_PM_ACTIVE, false},
        {"busy enough: stays active", hw_mac_pm::INTR_ACTIVE_BIT, 100, 50, WAL_WMAC_PM_ACTIVE, true},
        {"too quiet: idle again", hw_mac_pm::INTR_ACTIVE_BIT, 100, 1, WAL_WMAC_PM_IDLE, true},
        {"activity again: active", hw_mac_pm::INTR_IDLE_BIT, 60, 6, WAL_WMAC_PM_ACTIVE, true},
    };
    for (const step &x : steps) {
        SCOPED_TRACE(x.name);
        hw_mac_pm::set_state(0, x.a, x.b);
        const uint8_t before_a = c->last.state_a;
        interrupt(x.raise);
        EXPECT_EQ(c->state, x.state_after);
        EXPECT_EQ(c->last.state_a, x.last_read ? x.a : before_a);
        const bool active = x.state_after == WAL_WMAC_PM_ACTIVE;
        EXPECT_EQ((enable() & hw_mac_pm::INTR_ACTIVE_BIT) != 0, active);
        EXPECT_EQ((enable() & hw_mac_pm::INTR_IDLE_BIT) != 0, !active);
    }
}

}  // namespace
