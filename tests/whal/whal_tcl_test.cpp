// TCL through its model: commands on ring 0 answered on ring 1 (the
// command's words, the sequence counter, a withheld status and the flush
// that follows, commands while forced on, a ring that never frees an
// entry), the ring enable handshake with answers held back, the force-on
// accounting and the sub-block idle check.
#include <gtest/gtest.h>

#include "tests/support/whal_umac_fixture.h"
#include "whal/whal_tcl.h"

namespace {

using namespace whal_umac_test;

class Tcl : public UmacFixture {
protected:
    void SetUp() override
    {
        UmacFixture::SetUp();
        rings_up(1);
        m = whal_tcl_mgmt_get();
        ASSERT_NE(m, nullptr);
    }
    /* Commands the model took, five words each. */
    static std::vector<std::vector<uint32_t>> cmds()
    {
        std::vector<uint32_t> w = hw_tcl::commands();
        std::vector<std::vector<uint32_t>> out;
        for (size_t i = 0; i + 5 <= w.size(); i += 5)
            out.emplace_back(w.begin() + i, w.begin() + i + 5);
        return out;
    }
    whal_tcl_mgmt *m = nullptr;
};

TEST_F(Tcl, BufferCommandCarriesEntryAddressParameterAndSequence)
{
    uint8_t *entry = dma(64);
    const uint16_t param = 0x1234;
    memcpy(entry + 32, &param, 2);
    EXPECT_EQ(whal_tcl_send_cmd(entry, 1), WHAL_TCL_OK);
    EXPECT_EQ(whal_tcl_send_cmd(nullptr, 1), WHAL_TCL_OK);
    const auto c = cmds();
    ASSERT_EQ(c.size(), 2u);
    const uint64_t bus = bus_of(entry);
    EXPECT_EQ(
        c[0],
        (std::vector<uint32_t>{
            (uint32_t)bus, 4u << 8 | 1u << 12 | (uint32_t)(bus >> 32), 1u, 0x1234u | 1u << 16, WHAL_TCL_CMD_MARK}));
    /* No buffer: type 5, address 0, only the sequence in the parameter. */
    EXPECT_EQ(c[1], (std::vector<uint32_t>{0u, 5u << 8 | 1u << 12, 1u, 2u << 16, WHAL_TCL_CMD_MARK}));
    /* Each status was taken: ring 1 is drained. */
    EXPECT_EQ(whal_sring_is_empty(whal_ring_table_get(1), 1), 1u);
    EXPECT_NE(m->last_status, 0u);
    EXPECT_EQ(m->stats.timeouts, 0u);
}

TEST_F(Tcl, SequenceWrapsAndKindsChooseTheType)
{
    m->seq = 254;
    uint8_t *entry = dma(64);
    const struct {
        uint32_t kind, type, seq;
    } rows[] = {{4, 5, 255}, {2, 2, 0}, {7, 6, 1}};
    for (const auto &r : rows)
        EXPECT_EQ(whal_tcl_send_cmd(entry, r.kind), WHAL_TCL_OK);
    const auto c = cmds();
    ASSERT_EQ(c.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ((c[i][1] >> 8) & 0xFu, rows[i].type);
        EXPECT_EQ(c[i][3] >> 16, rows[i].seq);
    }
}

TEST_F(Tcl, WithheldStatusIsCountedAndFollowedByAFlushThatForcesTclOn)
{
    hw_tcl::hold(hw_tcl::answer::status, true);
    m->cmd_timeout_us = 0;
    EXPECT_EQ(whal_tcl_send_cmd(nullptr, 1), WHAL_TCL_OK);
    EXPECT_EQ(m->stats.timeouts, 1u);
    EXPECT_EQ(m->last_status, 0u);
    auto c = cmds();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1][4], WHAL_TCL_FLUSH_MARK);
    EXPECT_EQ((c[1][1] >> 8) & 0xFu, 5u);
    EXPECT_EQ(c[1][3], c[0][3]); /* the same command again */
    EXPECT_EQ(m->forced, 1u);
    EXPECT_EQ(hwio_read(WHAL_TCL_CTRL) & 0x38u, 0x38u);

    /* While forced on, commands are counted and not written. */
    EXPECT_EQ(whal_tcl_send_cmd(nullptr, 1), WHAL_TCL_SKIPPED);
    EXPECT_EQ(m->stats.skipped, 1u);
    EXPECT_EQ(cmds().size(), 2u);
    whal_tcl_force_on(0);
    hw_tcl::hold(hw_tcl::answer::status, false);
    EXPECT_EQ(whal_tcl_send_cmd(nullptr, 1), WHAL_TCL_OK);
    EXPECT_EQ(cmds().size(), 3u);
}

TEST_F(Tcl, RingThatNeverFreesAnEntryGivesAnErrorAfterItsBound)
{
    hw_srng::hold(TCL_DATA_GROUP0, true);
    /* 16 entries, one always free: 15 commands fit. */
    for (uint32_t i = 0; i < 15; i++)
        ASSERT_EQ(whal_tcl_send_one_cmd(4, i, 0, 0), WHAL_TCL_OK);
    const int trace = error_trace_index();
    const uint64_t t0 = cmnos_time_us();
    EXPECT_EQ(whal_tcl_send_one_cmd(4, 15, 0, 0), WHAL_TCL_RING_FULL);
    EXPECT_GE(cmnos_time_us() - t0, (uint64_t)WHAL_TCL_WAIT_POLLS - 1);
    EXPECT_EQ(m->stats.ring_full, 1u);
    EXPECT_NE(error_trace_index(), trace);
    /* TCL takes them once it runs again. */
    hw_srng::hold(TCL_DATA_GROUP0, false);
    EXPECT_EQ(cmds().size(), 15u);
}

/* ---- control ----------------------------------------------------------------------------------- */

TEST_F(Tcl, EnableRunsTheHandshakeInOrder)
{
    hw_model::write_log_clear();
    EXPECT_EQ(whal_tcl_srng_enable(1), WHAL_TCL_OK);
    std::vector<uint32_t> ctrl = writes_to(WHAL_TCL_CTRL);
    ASSERT_EQ(ctrl.size(), 3u);
    EXPECT_EQ(ctrl[0] & 0x38u, 0x08u);
    EXPECT_EQ(ctrl[1] & 0x38u, 0x18u);
    EXPECT_EQ(ctrl[2] & 0x38u, 0x38u);
    std::vector<uint32_t> credit = writes_to(WHAL_TCL_CREDIT);
    ASSERT_EQ(credit.size(), 1u);
    EXPECT_EQ(credit[0] & (0x3Fu << 23), 3u << 26);
    /* The credit comes after the three force requests. */
    const auto log = hw_model::write_log();
    EXPECT_EQ(log.back().addr, WHAL_TCL_CREDIT);
    EXPECT_EQ(m->tcl_srng_enable_bit_mask, 1u);

    EXPECT_EQ(whal_tcl_srng_enable(0), WHAL_TCL_OK);
    EXPECT_EQ(hwio_read(WHAL_TCL_CTRL) & 0x38u, 0u);
    EXPECT_EQ(m->tcl_srng_enable_bit_mask, 0u);
}

TEST_F(Tcl, EnableWhileAnotherReasonHoldsTheRingsTouchesNoRegister)
{
    m->tcl_srng_enable_bit_mask = 1u << 2;
    hw_model::write_log_clear();
    EXPECT_EQ(whal_tcl_srng_enable(1), WHAL_TCL_OK);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(m->tcl_srng_enable_bit_mask, 5u);
    EXPECT_EQ(whal_tcl_srng_enable(0), WHAL_TCL_OK);
    EXPECT_TRUE(hw_model::write_log().empty()); /* reason 2 still holds them */
}

TEST_F(Tcl, UnansweredHandshakeIsBoundedAndLeavesTheRingsOff)
{
    for (hw_tcl::answer held : {hw_tcl::answer::ack, hw_tcl::answer::credit}) {
        hw_tcl::hold(held, true);
        const int trace = error_trace_index();
        const uint32_t before = m->stats.enable_timeouts;
        const uint64_t t0 = cmnos_time_us();
        EXPECT_EQ(whal_tcl_srng_enable(1), WHAL_TCL_TIMEOUT);
        EXPECT_LT(cmnos_time_us() - t0, 1000000u); /* bounded */
        EXPECT_EQ(m->stats.enable_timeouts, before + 1);
        EXPECT_NE(error_trace_index(), trace);
        EXPECT_EQ(m->tcl_srng_enable_bit_mask, 0u);
        EXPECT_EQ(hwio_read(WHAL_TCL_CTRL) & 0x38u, 0u);
        hw_tcl::hold(held, false);
    }
    /* Answered again, it comes up. */
    EXPECT_EQ(whal_tcl_srng_enable(1), WHAL_TCL_OK);
}

TEST_F(Tcl, EnablingTwiceStops)
{
    EXPECT_UMAC_STOPS(
        {
            whal_tcl_srng_enable(1);
            whal_tcl_srng_enable(1);
        },
        "Assertion !\\(tcl_srng_enable_bit_mask & \\(1 << reason\\)\\) failed",
        "whal_tcl_mgmt",
        "170");
}

TEST_F(Tcl, ForceOnTwiceRecordsTheStartOnce)
{
    whal_tcl_force_on(1);
    const uint64_t start = m->stats.force_on_time;
    kora_busywait_us(50);
    whal_tcl_force_on(1);
    EXPECT_EQ(m->stats.force_on_time, start);
    kora_busywait_us(50);
    whal_tcl_force_on(0);
    EXPECT_GE(m->stats.force_on_time, 100u);
    EXPECT_LT(m->stats.force_on_time, 100000u);
    EXPECT_EQ(m->forced, 0u);
}

TEST_F(Tcl, SubBlockIdle)
{
    EXPECT_EQ(whal_tcl_sub_idle(6), 0u);
    /* Request and acknowledgement equal: idle. */
    whal_tcl_set_all_force_bits(1);
    for (uint32_t n = 0; n < 6; n++)
        EXPECT_EQ(whal_tcl_sub_idle(n), 1u) << n;
    /* Not acknowledged: idle only by a valid non-zero status field. */
    hw_tcl::hold(hw_tcl::answer::ack, true);
    EXPECT_EQ(whal_tcl_sub_idle(4), 0u);
    hwio_write(WHAL_TCL_SUB_VALID, 3u << 29);
    hwio_write(WHAL_TCL_SUB_STATUS, 1u << 15);
    EXPECT_EQ(whal_tcl_sub_idle(4), 1u);
    EXPECT_EQ(whal_tcl_sub_idle(3), 0u);
}

TEST_F(Tcl, SearchConfigurationProgramsTheTableAndTheSearchControlWord)
{
    uint8_t *table = dma(64 * 16);
    whal_tcl_search_params p = {};
    p.table = table;
    p.count = 16;
    p.ctrl0 = 0x08;
    p.ctrl1 = 0xA5;
    p.en[0] = 1; /* bit 10 */
    p.en[2] = 1; /* bit 12 */
    p.cfg0 = 0x11111111u;
    p.cfg1 = 0x22222222u;
    p.flag = 0xFF; /* only bit 0 counts */
    hwio_write(WHAL_TCL_SEARCH_FLAG, 0xF0u);
    whal_tcl_search_config(p);
    const uint64_t bus = bus_of(table);
    EXPECT_EQ(hwio_read(WHAL_TCL_AST_BASE_LO), (uint32_t)bus);
    EXPECT_EQ(hwio_read(WHAL_TCL_AST_BASE_HI), (uint32_t)(bus >> 32));
    EXPECT_EQ(hwio_read(WHAL_TCL_AST_COUNT), 16u);
    EXPECT_EQ(hwio_read(WHAL_TCL_AST_CTRL), 0x08u | 0xA5u << 16 | 1u << 10 | 1u << 12);
    EXPECT_EQ(hwio_read(WHAL_TCL_SEARCH_CFG0), 0x11111111u);
    EXPECT_EQ(hwio_read(WHAL_TCL_SEARCH_CFG1), 0x22222222u);
    EXPECT_EQ(hwio_read(WHAL_TCL_SEARCH_FLAG), 0xF1u);
    EXPECT_NE(m->search_buf, nullptr);

    p.en[0] = p.en[2] = 0;
    p.en[1] = p.en[3] = 1; /* bits 13 and 11 */
    whal_tcl_search_config(p);
    EXPECT_EQ(hwio_read(WHAL_TCL_AST_CTRL), 0x08u | 0xA5u << 16 | 1u << 13 | 1u << 11);
}

TEST_F(Tcl, IdleCheck)
{
    /* A ring status register at 0xFFFF or below: idle without polling. */
    EXPECT_EQ(whal_tcl_is_idle(), 1u);
    for (uint32_t r : {WHAL_TCL_RING_STATUS_A, WHAL_TCL_RING_STATUS_B, WHAL_TCL_RING_STATUS_C})
        hwio_write(r, 0x10000u);
    /* Check done: idle exactly when all six sub-blocks acknowledge. */
    hw_tcl::set_idle_done(true);
    EXPECT_EQ(whal_tcl_is_idle(), 0u);
    whal_tcl_set_all_force_bits(1);
    EXPECT_EQ(whal_tcl_is_idle(), 1u);
    /* Never done: after the polls, all acknowledged means busy, else the
     * sub-blocks decide. */
    hw_tcl::set_idle_done(false);
    EXPECT_EQ(whal_tcl_is_idle(), 0u);
    whal_tcl_set_all_force_bits(0);
    EXPECT_EQ(whal_tcl_is_idle(), 1u); /* no request, no acknowledgement: each idle */
}

}  // namespace
