// UMAC reset support: the guarded state words, the bus interface idle
// checks (latched conditions, the option bit that makes a stuck interface
// fatal), the MAC block idle waits, and the ring control of the UMAC
// recovery on the rings the UMAC ring set-up programmed and on the
// multi-link rings of multi-link mode 3.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/whal_wsi_fixture.h"

namespace {

using namespace whal_wsi_test;

/* A register block that answers reads from a list (the last value
 * repeating) and counts them. */
struct scripted_reg {
    uint32_t addr = 0;
    std::vector<uint32_t> values;
    std::atomic<uint32_t> reads{0};

    static bool read(uint32_t, uint32_t *value, void *ctx)
    {
        scripted_reg *r = static_cast<scripted_reg *>(ctx);
        const uint32_t n = r->reads.fetch_add(1);
        *value = r->values.empty() ? 0u : r->values[n < r->values.size() ? n : r->values.size() - 1];
        return true;
    }
    void install(uint32_t a, std::vector<uint32_t> v)
    {
        addr = a;
        values = std::move(v);
        ASSERT_TRUE(hw_model::add_block({"scripted", a, 4, read, nullptr, this, nullptr}));
    }
    ~scripted_reg()
    {
        if (addr != 0)
            hw_model::remove_block(addr);
    }
};

class UmacReset : public WsiFixture {};

/* ---- state words --------------------------------------------------------------------- */

TEST_F(UmacReset, StateWordsReadWhatTheRecoverySet)
{
    EXPECT_EQ(whal_get_global_state_word(), 0u);
    EXPECT_EQ(whal_get_global_state_word2(), 0u);
    whal_set_global_state_word(1);
    whal_set_global_state_word2(7);
    EXPECT_EQ(whal_get_global_state_word(), 1u);
    EXPECT_EQ(whal_get_global_state_word2(), 7u);
    whal_set_global_state_word(0);
    whal_set_global_state_word2(0);
}

/* ---- bus interface idle checks --------------------------------------------------------- */

TEST_F(UmacReset, AStatusSeenOnceStaysMatched)
{
    g_whal_umac_reset.opt |= WHAL_UMAC_OPT_DMXI_IDLE_PANIC;
    scripted_reg status, pending;
    status.install(0xE59000C4u, {0x211u, 0x0u});
    pending.install(0xE59000F8u, {1, 1, 1, 0});
    whal_dmxi_umxi_idle_check(1);
    EXPECT_EQ(status.reads.load(), 1u) << "latched: not read again";
    EXPECT_EQ(pending.reads.load(), 4u);
}

TEST_F(UmacReset, CountersAgreeWhenTheirFieldsPairUp)
{
    struct row {
        uint32_t r1, r2, r3, r4;
        bool idle;
    };
    /* Bits 16-21 of r2 against bits 24-29 of r1, bits 8-13 of r3 against
     * bits 0-5 of r4; only the low six bits of each pair count. */
    const row rows[] = {
        {0, 0, 0, 0, true},
        {0x05000000u, 0x00050000u, 0x00000900u, 0x00000009u, true},
        {0x05000000u, 0x00060000u, 0, 0, false},
        {0, 0, 0x00000300u, 0x00000002u, false},
        {0xC0000000u, 0x00C00000u, 0x0000C000u, 0x000000C0u, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.r1);
        scripted_reg counters;
        counters.install(0xE5A30128u, {r.r1, r.r2, r.r3, r.r4});
        hw_model::poke(0xE5A300C4u, 0x211u);
        hw_model::poke(0xE5A300F8u, 0);
        whal_dmxi_umxi_idle_check(0);
        /* Agreeing counters end the check at the first poll. */
        EXPECT_EQ(counters.reads.load() == 4u, r.idle);
    }
}

TEST_F(UmacReset, AnInterfaceThatNeverIdlesGoesOnWithItsOptionClear)
{
    ASSERT_EQ(g_whal_umac_reset.opt, WHAL_UMAC_OPT_DEFAULT);
    scripted_reg status;
    status.install(0xE5A830C4u, {0x210u});
    const int traces = error_trace_index();
    whal_pmxi_idle_check(dev);
    EXPECT_EQ(status.reads.load(), WHAL_MXI_IDLE_POLLS);
    EXPECT_EQ(error_trace_index(), traces) << "nothing is reported";
}

TEST_F(UmacReset, AnInterfaceThatNeverIdlesStopsTheImageWithItsOption)
{
    struct row {
        uint32_t opt;
        void (*check)(whal_dev *);
        const char *msg;
    };
    const row rows[] = {
        {WHAL_UMAC_OPT_DMXI_IDLE_PANIC,
         [](whal_dev *) { whal_dmxi_umxi_idle_check(1); },
         "Assertion dmxi_idle \\|\\| !g_whal_umac_reset.opt.dmxi_idle_check_panic failed"},
        {WHAL_UMAC_OPT_UMXI_IDLE_PANIC,
         [](whal_dev *) { whal_dmxi_umxi_idle_check(2); },
         "Assertion umxi_idle \\|\\| !g_whal_umac_reset.opt.umxi_idle_check_panic failed"},
        {WHAL_UMAC_OPT_PMXI_IDLE_PANIC,
         [](whal_dev *d) { whal_pmxi_idle_check(d); },
         "Assertion pmxi_idle \\|\\| !g_whal_umac_reset.opt.pmxi_idle_check_panic failed"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.msg);
        g_whal_umac_reset.opt = WHAL_UMAC_OPT_DEFAULT | r.opt;
        hw_model::poke(0xE59000F8u, 1);
        hw_model::poke(0xE5A300F8u, 1);
        hw_model::poke(0xE5A830F8u, 1);
        whal_dev *d = dev;
        EXPECT_UMAC_STOPS(r.check(d), r.msg, "whal_umac_cmn", "[0-9]+");
    }
}

/* ---- MAC block idle waits ---------------------------------------------------------------- */

TEST_F(UmacReset, TheMacIdleWaitsReportZeroAfterAThousandPollsOfTenMicroseconds)
{
    scripted_reg pmac, dmcmn, dmac;
    pmac.install(0xE5A89288u, {1u << 23});
    dmcmn.install(0xE59030A4u, {126});
    dmac.install(0xE5906020u, {(1u << 23) | (1u << 24)});
    hw_model::poke(0xE5909020u, 1u << 24);
    const uint64_t t0 = cmnos_time_us();
    EXPECT_EQ(whal_pmac_idle_wait(dev), 0u);
    EXPECT_EQ(whal_dmcmn_idle_wait(), 0u);
    EXPECT_EQ(whal_dmac_idle_wait(), 0u);
    EXPECT_GE(cmnos_time_us() - t0, 3u * WHAL_MXI_IDLE_POLLS * 10u);
    EXPECT_EQ(pmac.reads.load(), WHAL_MXI_IDLE_POLLS);
    EXPECT_EQ(dmcmn.reads.load(), WHAL_MXI_IDLE_POLLS);
    EXPECT_EQ(dmac.reads.load(), 1u) << "the first instance latched at its first poll";
}

TEST_F(UmacReset, TheMacIdleWaitsReportOneOnceIdle)
{
    scripted_reg pmac, dmcmn, dmac0, dmac1;
    const uint32_t both = (1u << 23) | (1u << 24);
    pmac.install(0xE5A89288u, {0, 0, both});
    dmcmn.install(0xE59030A4u, {0, 127});
    /* Each DMAC instance shows both bits at another poll, once. */
    dmac0.install(0xE5906020u, {both, 0});
    dmac1.install(0xE5909020u, {0, 0, both, 0});
    EXPECT_EQ(whal_pmac_idle_wait(dev), 1u);
    EXPECT_EQ(pmac.reads.load(), 3u);
    EXPECT_EQ(whal_dmcmn_idle_wait(), 1u);
    EXPECT_EQ(whal_dmac_idle_wait(), 1u);
    EXPECT_EQ(dmac1.reads.load(), 3u);
}

/* ---- ring control: the main set ------------------------------------------------------------- */

class UmacRingCtrl : public UmacReset {
protected:
    /* Ring 2's head word (the TCL's status producer writes it). */
    static uint32_t *ring2_head() { return reinterpret_cast<uint32_t *>((uintptr_t)whal_ring_table_get(2)->head_ptr); }
};

TEST_F(UmacRingCtrl, StopThenRestartLeavesThePointers)
{
    rings_up(1);
    *ring2_head() = 5;
    hw_model::write_log_clear();
    whal_umac_rings_main(WHAL_UMAC_STEP_STOP | WHAL_UMAC_STEP_RESTART);
    EXPECT_EQ(*ring2_head(), 5u);
    EXPECT_TRUE(writes_to(WHAL_UMAC_RING2_PULSE_REG).empty());
    EXPECT_EQ(writes_to(0xE5A44C20u), (std::vector<uint32_t>{0, 3})) << "ring 0's control register";
    EXPECT_EQ(writes_to(0xE5942478u), (std::vector<uint32_t>{0, 3})) << "second-table ring 2's";
    /* Ring 0's TCL group is disabled by the stop and enabled again. */
    const std::vector<uint32_t> misc = writes_to(TCL_DATA_GROUP0 + SRNG_R_MISC);
    ASSERT_EQ(misc.size(), 2u);
    EXPECT_EQ(misc[0] & SRNG_MISC_ENABLE_MASK, 0u);
    EXPECT_NE(misc[1] & SRNG_MISC_ENABLE_MASK, 0u);
}

TEST_F(UmacRingCtrl, PointerResetOnlyResetsPointers)
{
    rings_up(1);
    *ring2_head() = 5;
    hw_model::write_log_clear();
    whal_umac_rings_main(WHAL_UMAC_STEP_RESET_PTRS);
    EXPECT_EQ(*ring2_head(), 0u);
    EXPECT_TRUE(writes_to(0xE5A44C20u).empty()) << "no control register in this mode";
    EXPECT_TRUE(writes_to(TCL_DATA_GROUP0 + SRNG_R_MISC).empty());
    /* Ring 2 of each table pulses bit 4. */
    EXPECT_EQ(writes_to(WHAL_UMAC_RING2_PULSE_REG), (std::vector<uint32_t>{0x10, 0, 0x10, 0}));
}

TEST_F(UmacRingCtrl, OnlyRingTwoPulsesBitFourAfterItsPointerReset)
{
    rings_up(1);
    for (uint32_t n : {0u, 1u, 3u, 2u}) {
        SCOPED_TRACE(n);
        hw_model::write_log_clear();
        const uint64_t t0 = cmnos_time_us();
        whal_umac_ring_op(whal_ring_table_get(n), WHAL_UMAC_RING_RESET_PTRS, 0);
        if (n == 2) {
            EXPECT_EQ(writes_to(WHAL_UMAC_RING2_PULSE_REG), (std::vector<uint32_t>{0x10, 0}));
            EXPECT_GE(cmnos_time_us() - t0, 5u);
        } else {
            EXPECT_TRUE(writes_to(WHAL_UMAC_RING2_PULSE_REG).empty());
        }
    }
}

TEST_F(UmacRingCtrl, ARecordWithoutHeadPointerIsSkippedInEveryMode)
{
    rings_up(1);
    whal_sring rec = *whal_ring_table_get(0);
    rec.head_ptr = 0;
    rec.flags &= ~SRING_HEAD_PTR_DMA_ADDR_VALID;
    for (uint32_t mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        hw_model::write_log_clear();
        whal_umac_ring_op(&rec, mode, 0);
        EXPECT_TRUE(hw_model::write_log().empty());
    }
    /* With its head pointer the same record is written to. */
    rec.head_ptr = whal_ring_table_get(0)->head_ptr;
    rec.flags = whal_ring_table_get(0)->flags;
    hw_model::write_log_clear();
    whal_umac_ring_op(&rec, WHAL_UMAC_RING_RESET_PTRS, 0);
    EXPECT_FALSE(hw_model::write_log().empty());
    /* No record: nothing written. */
    hw_model::write_log_clear();
    whal_umac_ring_op(nullptr, 0, 0);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(UmacRingCtrl, ControlRegistersOnlyForTheListedRings)
{
    struct row {
        uint32_t ring, variant, reg;
    };
    const row rows[] = {{0, 0, 0xE5A44C20u},
                        {21, 0, 0xE5A44AB8u},
                        {31, 0, 0xE5A382E8u},
                        {34, 0, 0xE5A3C544u},
                        {37, 0, 0xE5A35298u},
                        {1, 1, 0xE5A380D8u},
                        {4, 1, 0xE5A381E0u}};
    for (const row &r : rows) {
        hw_model::write_log_clear();
        whal_umac_ring_ctrl_write(r.ring, 9, r.variant);
        EXPECT_EQ(hw_model::write_log(), (std::vector<hw_model::hw_write>{{r.reg, 9}})) << r.ring;
    }
    hw_model::write_log_clear();
    for (const row &none : {row{1, 0, 0}, row{22, 0, 0}, row{38, 0, 0}, row{5, 1, 0}, row{99, 1, 0}})
        whal_umac_ring_ctrl_write(none.ring, 9, none.variant);
    EXPECT_TRUE(hw_model::write_log().empty());
}

/* ---- ring control: the multi-link rings --------------------------------------------------------- */

class UmacMloRings : public UmacRingCtrl {
protected:
    void SetUp() override
    {
        UmacRingCtrl::SetUp();
        attach_mode3();
        for (uint32_t n = 34; n < 38; n++)
            give_ptr_words(whal_ring_table_get(n));
        for (uint32_t n = 3; n < 5; n++)
            give_ptr_words(whal_ring2_table_get(n));
        hw_model::write_log_clear();
    }
    /* Head and tail words in DMA memory, given by bus address. */
    void give_ptr_words(whal_sring *r)
    {
        ASSERT_NE(r, nullptr);
        uint32_t *w = reinterpret_cast<uint32_t *>(dma(8));
        w[0] = 0x11;
        w[1] = 0x22;
        r->head_ptr = bus_of(&w[0]);
        r->tail_ptr = bus_of(&w[1]);
        r->flags |= SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;
    }
    static uint32_t word_at(uint64_t bus)
    {
        return *reinterpret_cast<uint32_t *>((uintptr_t)platform_phys_to_virt(bus));
    }
    const whal_umac_mlo_ring &row(uint32_t ring, uint32_t variant) { return *whal_umac_mlo_ring_of(ring, variant); }
};

TEST_F(UmacMloRings, StopClearsForwardingThenEnableOfGroupBThenA)
{
    const whal_umac_mlo_ring &m = row(34, 0);
    hwio_write(m.group_a + SRNG_R_MISC, SRNG_MISC_ENABLE_MASK);
    hwio_write(m.group_b + SRNG_R_MISC, SRNG_MISC_ENABLE_MASK);
    hwio_write(m.group_a + SRNG_R_FWD_CTRL, 0x75u);
    hwio_write(m.group_b + SRNG_R_FWD_CTRL, 0x15u);
    hw_model::write_log_clear();
    whal_umac_ring_op(whal_ring_table_get(34), WHAL_UMAC_RING_STOP, 0);
    const std::vector<hw_model::hw_write> want = {
        {m.group_a + 0x40u, 0},
        {m.group_b + SRNG_R_FWD_CTRL, 0x05u},
        {m.group_a + SRNG_R_FWD_CTRL, 0x05u},
        /* The misc reads carry the idle bit back. */
        {m.group_b + SRNG_R_MISC, SRNG_MISC_IDLE_MASK},
        {m.group_a + SRNG_R_MISC, SRNG_MISC_IDLE_MASK},
    };
    EXPECT_EQ(hw_model::write_log(), want);
}

TEST_F(UmacMloRings, PointerResetZeroesWordsAndLowHalvesOfThePointerRegisters)
{
    const whal_umac_mlo_ring &m = row(36, 0);
    for (uint32_t r : m.ptr_reg)
        hwio_write(r, 0xABCD1234u);
    hwio_write(m.group_a + WHAL_UMAC_FWD_PTR_VALUE, 0x55556666u);
    hwio_write(m.group_b + WHAL_UMAC_FWD_PTR_VALUE, 0x77778888u);
    whal_sring *ring = whal_ring_table_get(36);
    whal_umac_ring_op(ring, WHAL_UMAC_RING_RESET_PTRS, 0);
    EXPECT_EQ(word_at(ring->head_ptr), 0u);
    EXPECT_EQ(word_at(ring->tail_ptr), 0u);
    for (uint32_t r : m.ptr_reg)
        EXPECT_EQ(hwio_read(r), 0xABCD0000u);
    EXPECT_EQ(hwio_read(m.group_a + WHAL_UMAC_FWD_PTR_VALUE), 0x55550000u);
    EXPECT_EQ(hwio_read(m.group_b + WHAL_UMAC_FWD_PTR_VALUE), 0x77770000u);
}

TEST_F(UmacMloRings, PartnerWordsAreClearedOnlyWhileAMultiLinkRecoveryRuns)
{
    whal_sring partner = {};
    give_ptr_words(&partner);
    whal_ring_table_set(40, &partner);
    whal_umac_ring_op(whal_ring_table_get(36), WHAL_UMAC_RING_RESET_PTRS, 0);
    whal_umac_ring_clear_ptr_words(40, 0);
    EXPECT_EQ(word_at(partner.head_ptr), 0x11u);
    EXPECT_EQ(word_at(partner.tail_ptr), 0x22u);

    whal_mlo_recovery_started_set(1);
    whal_umac_ring_op(whal_ring_table_get(36), WHAL_UMAC_RING_RESET_PTRS, 0);
    EXPECT_EQ(word_at(partner.head_ptr), 0u);
    EXPECT_EQ(word_at(partner.tail_ptr), 0u);
    whal_ring_table_set(40, nullptr);
    whal_umac_ring_clear_ptr_words(40, 0); /* an empty slot: nothing */
}

TEST_F(UmacMloRings, RestartOfTheSecondTableRingsBringsBackTheSavedEnables)
{
    const whal_umac_mlo_ring &r3 = row(3, 1), &r4 = row(4, 1);
    struct row_case {
        uint32_t b3, b4; /* group B enables before the save; ~0: no save */
    };
    for (const row_case &c : {row_case{~0u, ~0u}, row_case{1, 0}, row_case{0, 1}, row_case{1, 1}}) {
        SCOPED_TRACE(c.b3 + 2 * c.b4);
        g_whal_umac_reset.opt = WHAL_UMAC_OPT_DEFAULT;
        if (c.b3 != ~0u) {
            hwio_write(r3.group_b + SRNG_R_MISC, c.b3 ? SRNG_MISC_ENABLE_MASK : 0u);
            hwio_write(r4.group_b + SRNG_R_MISC, c.b4 ? SRNG_MISC_ENABLE_MASK : 0u);
            whal_umac_ring_save_enable();
        }
        for (uint32_t g : {r3.group_a, r3.group_b, r4.group_a, r4.group_b})
            hwio_write(g + SRNG_R_MISC, 0);
        whal_umac_ring_op(whal_ring2_table_get(3), WHAL_UMAC_RING_RESTART, 1);
        const bool want3 = c.b3 == 1, want4 = c.b4 == 1;
        EXPECT_EQ((hwio_read(r3.group_b + SRNG_R_MISC) & SRNG_MISC_ENABLE_MASK) != 0, want3);
        EXPECT_EQ((hwio_read(r4.group_b + SRNG_R_MISC) & SRNG_MISC_ENABLE_MASK) != 0, want4);
        EXPECT_EQ(hwio_read(r3.group_a + SRNG_R_MISC) & SRNG_MISC_ENABLE_MASK, 0u) << "group A is not enabled";
        EXPECT_EQ(hwio_read(r3.group_b + SRNG_R_FWD_CTRL) & 0x70u, 0x10u);
        EXPECT_EQ(hwio_read(r3.group_a + SRNG_R_FWD_CTRL) & 0x70u, 0x10u);
        EXPECT_EQ(hwio_read(r3.group_a + 0x40u), 3u);
    }
}

TEST_F(UmacMloRings, ARingHeldBusyIsEnabledAfterItsIdleWaitRunsOut)
{
    const whal_umac_mlo_ring &m = row(35, 0);
    whal_sring *ring = whal_ring_table_get(35);
    EXPECT_EQ(whal_umac_ring_is_idle(ring, 0), 1u);
    ASSERT_TRUE(hw_srng::set_fwd_busy(m.group_b, 1));
    EXPECT_EQ(whal_umac_ring_is_idle(ring, 0), 0u);
    ASSERT_TRUE(hw_srng::set_fwd_busy(m.group_b, 0));
    hw_srng::set_status(m.group_a, true, 0x4);
    EXPECT_EQ(whal_umac_ring_is_idle(ring, 0), 0u);
    EXPECT_EQ(whal_umac_ring_is_idle(whal_ring_table_get(5), 0), 0u) << "not a multi-link ring";

    const uint64_t t0 = cmnos_time_us();
    whal_umac_ring_op(ring, WHAL_UMAC_RING_RESTART, 0);
    EXPECT_GE(cmnos_time_us() - t0, 200u * 100u);
    EXPECT_NE(hwio_read(m.group_a + SRNG_R_MISC) & SRNG_MISC_ENABLE_MASK, 0u);
    EXPECT_NE(hwio_read(m.group_b + SRNG_R_MISC) & SRNG_MISC_ENABLE_MASK, 0u);
    hw_srng::set_status(m.group_a, true, 0);
}

TEST_F(UmacMloRings, TheMultiLinkSetRunsItsStepsOnItsSixRings)
{
    whal_umac_rings_mlo(WHAL_UMAC_STEP_STOP | WHAL_UMAC_STEP_RESET_PTRS | WHAL_UMAC_STEP_RESTART);
    for (uint32_t i = 0; i < WHAL_UMAC_MLO_RINGS; i++) {
        const whal_umac_mlo_ring &m = whal_umac_mlo_rings()[i];
        EXPECT_EQ(writes_to(m.group_a + 0x40u), (std::vector<uint32_t>{0, 3})) << (int)m.ring_no;
    }
    EXPECT_TRUE(writes_to(0xE5A44C20u).empty()) << "the main set is left alone";
    EXPECT_EQ(word_at(whal_ring2_table_get(4)->head_ptr), 0u);
}

}  // namespace
