// The attached chip's multi-link identity (one link per chip, from the
// platform's chip table as the host's configuration fills it) and its UMAC
// reset against the chip's own reset block: what reaches the registers,
// how a hostile partner row is skipped, and how the bounded waits end.
#include <gtest/gtest.h>

#include <vector>

#include "chips/ext/umac.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_umac_ext.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/platform_mlo.h"
#include "platform/platform_reg_base.h"
#include "platform/testing/platform_mlo_testing.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/srng_aside.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_sring.h"

namespace ext_umac_ident {

namespace {

using mlo_cap_test::cap_v2;
using mlo_cap_test::chip;

uint32_t reg(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + ofs); }

/* Reads and writes of one register offset since the log was cleared. */
uint32_t accesses(uint32_t ofs, bool write)
{
    uint32_t n = 0;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.addr == ext_rig::k_v + ofs && a.write == write)
            n++;
    return n;
}

struct UmacIdent : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        /* The integrated model's registers start afresh: the tests share
         * offsets (a timer enable is a receive ring's control word). */
        hw_model::reset();
        platform_target_reg_base_init();
        platform_mlo_reset();
        for (uint32_t ofs : {EXT_MLO_LINK_FIELDS,
                             EXT_MLO_LINK_VALID,
                             EXT_MLO_OWN_LINK,
                             EXT_MLO_PARTNER_LINK,
                             EXT_MLO_SINGLE_CHIP_ID,
                             EXT_MLO_CHIP_NUMBER})
            hw_model::poke(WLSX_BASE_ADDR + ofs, 0xDEAD0000u);
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        platform_mlo_reset();
        ext_rig::fixture::TearDown();
    }
};

/* The identity registers a case expects. */
struct ident {
    uint32_t fields, valid, own, partner, single, number;
};

void expect_ident(const ident &w)
{
    EXPECT_EQ(reg(EXT_MLO_LINK_FIELDS) & 0x1FFu, w.fields);
    EXPECT_EQ(reg(EXT_MLO_LINK_VALID), w.valid);
    EXPECT_EQ(reg(EXT_MLO_OWN_LINK), w.own);
    EXPECT_EQ(reg(EXT_MLO_PARTNER_LINK), w.partner);
    EXPECT_EQ(reg(EXT_MLO_SINGLE_CHIP_ID), w.single);
    EXPECT_EQ(reg(EXT_MLO_CHIP_NUMBER), w.number);
}

}  // namespace

TEST_F(UmacIdent, EachChipOfTheGroupGivesOneLinkAndTheChipWordsFollowTheGroupSize)
{
    struct row {
        const char *name;
        wlfw_host_cap_req_msg cap;
        ident want;
        std::vector<std::vector<uint32_t>> skipped; /* (slot, row) of the partners outside the table */
    };
    const std::vector<row> rows = {
        /* chip 1 (link 2) with partners chip 2 (link 4) and chip 3 (link 5) */
        {"three chips",
         cap_v2(1,
                3,
                0,
                {{chip(1, 1, 2, 1), {chip(2, 1, 4, 1), chip(3, 1, 5, 1)}},
                 {chip(2, 1, 4, 1), {chip(1, 1, 2, 1)}},
                 {chip(3, 1, 5, 1), {chip(1, 1, 2, 1)}}}),
         {2u | 4u << 3 | 5u << 6, 7u, 2u, 4u, 0u, 2u},
         {}},
        /* chip 3 is numbered 12 */
        {"chip 3",
         cap_v2(3, 2, 0, {{chip(3, 1, 1, 1), {chip(0, 1, 3, 1)}}, {chip(0, 1, 3, 1), {chip(3, 1, 1, 1)}}}),
         {1u | 3u << 3, 3u, 1u, 3u, 0u, 12u},
         {{1, 0xFF}}},
        /* chip 2 is numbered 3 */
        {"chip 2",
         cap_v2(2, 2, 0, {{chip(2, 1, 0, 1), {chip(1, 1, 5, 1)}}, {chip(1, 1, 5, 1), {chip(2, 1, 0, 1)}}}),
         {0u | 5u << 3, 3u, 0u, 5u, 0u, 3u},
         {{1, 0xFF}}},
        /* a partner the configuration has no record of: its slot stays 0 */
        {"partner outside the table",
         cap_v2(1, 2, 0, {{chip(1, 1, 5, 1), {chip(4, 1, 2, 1)}}}),
         {5u, 1u, 5u, 0u, 0u, 2u},
         {{0, 0xFF}, {1, 0xFF}}},
        /* a group of one chip names the chip in the single-chip word */
        {"one chip", cap_v2(2, 1, 0, {{chip(2, 1, 3, 1), {}}}), {3u, 1u, 3u, 0u, 2u, 3u}, {{0, 0xFF}, {1, 0xFF}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        platform_mlo_reset();
        platform_mlo_host_cap_parse(&r.cap);
        const uint32_t m = log_records::mark();
        whal_mlo_link_id_program();
        expect_ident(r.want);
        EXPECT_EQ(log_records::of(m, "mlo link id: partner %d row %d is outside the chip table"), r.skipped);
    }
}

TEST_F(UmacIdent, TheAttachsConfigurationTakesOnlyTheOwnLinkWithoutMultiLinkAndTheFirstRowsForASmallGroup)
{
    /* Multi-link off: the own link and its valid bit only. */
    wlfw_host_cap_req_msg off =
        cap_v2(1, 2, 0, {{chip(1, 1, 5, 1), {chip(2, 1, 4, 1)}}, {chip(2, 1, 4, 1), {chip(1, 1, 5, 1)}}});
    platform_mlo_host_cap_parse(&off);
    g_platform_mlo_cfg_buf.group_tlv = 0;
    ASSERT_EQ(platform_mlo_enabled(), 0);
    whal_mlo_link_id_config();
    EXPECT_EQ(reg(EXT_MLO_LINK_FIELDS) & 0x1FFu, 5u);
    EXPECT_EQ(reg(EXT_MLO_LINK_VALID), 1u);
    EXPECT_EQ(reg(EXT_MLO_OWN_LINK), 5u);
    for (uint32_t untouched : {EXT_MLO_PARTNER_LINK, EXT_MLO_SINGLE_CHIP_ID, EXT_MLO_CHIP_NUMBER})
        EXPECT_EQ(accesses(untouched, true), 0u) << std::hex << untouched;

    /* A group of fewer than two chips: the links of the first two rows. */
    platform_mlo_reset();
    hw_ext::log_clear();
    wlfw_host_cap_req_msg small = cap_v2(0, 2, 0, {{chip(0, 1, 3, 1), {}}, {chip(1, 1, 4, 1), {}}});
    platform_mlo_host_cap_parse(&small);
    ASSERT_NE(platform_mlo_enabled(), 0);
    const platform_mlo_chip_row *own = platform_mlo_chip_row_get(platform_mlo_cur_group());
    ASSERT_NE(own, nullptr);
    ASSERT_LT(own->chip_count, 2u);
    whal_mlo_link_id_config();
    expect_ident({3u | 4u << 3, 3u, 3u, 4u, 0u, 1u});

    /* A full group takes the per-chip identities. */
    platform_mlo_reset();
    wlfw_host_cap_req_msg full =
        cap_v2(1, 2, 0, {{chip(1, 1, 2, 1), {chip(2, 1, 4, 1)}}, {chip(2, 1, 4, 1), {chip(1, 1, 2, 1)}}});
    platform_mlo_host_cap_parse(&full);
    whal_mlo_link_id_config();
    expect_ident({2u | 4u << 3, 3u, 2u, 4u, 0u, 2u});
}

TEST_F(UmacIdent, TheAttachsIdentityStepFlagsAOneLinkChipAndSetsMac0sLinkAndTheWindowsEnables)
{
    whal_dev &d = whal_get_soc_ctx()[0];
    const whal_dev saved = d;
    /* MAC 0's window, outside the PHY area the chip model keeps itself. */
    constexpr uint32_t win = 0xA80000u;
    d.regs = wlsx_reg(win);
    d.hw_link_id = 4;
    struct row {
        const char *name;
        wlfw_host_cap_req_msg cap;
        uint32_t flag;
    };
    const std::vector<row> rows = {
        {"one valid link",
         cap_v2(1, 2, 0, {{chip(1, 1, 2, 1), {chip(2, 1, 4, 1)}}, {chip(2, 1, 4, 1), {chip(1, 1, 2, 1)}}}),
         4u},
        {"two valid links",
         cap_v2(1, 2, 0, {{chip(1, 2, 2, 1, 3, 1), {chip(2, 1, 4, 1)}}, {chip(2, 1, 4, 1), {chip(1, 1, 2, 1)}}}),
         0u},
        {"no row", wlfw_host_cap_req_msg{}, 0u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        platform_mlo_reset();
        platform_mlo_host_cap_parse(&r.cap);
        hw_model::poke(WLSX_BASE_ADDR + EXT_MLO_HW_FLAG, 0xFFu);
        hw_model::poke(WLSX_BASE_ADDR + EXT_MLO_MAC_LINK, 0);
        whal_mlo_link_id_setup();
        EXPECT_EQ(reg(EXT_MLO_HW_FLAG), r.flag);
        EXPECT_EQ(reg(EXT_MLO_MAC_LINK), 4u | 7u << 3);
        EXPECT_EQ(reg(win + WHAL_MLO_INTR_ENABLE), 15u);
    }
    d = saved;
}

TEST_F(UmacIdent, TheMacLinkFieldSitsInTheMacsOwnBitsAndOtherMacsMakeNoAccess)
{
    hw_model::poke(WLSX_BASE_ADDR + EXT_MLO_MAC_LINK, 0xFFFF0000u);
    whal_mlo_set_mac_link_field(0, 5);
    whal_mlo_set_mac_link_field(1, 3);
    EXPECT_EQ(reg(EXT_MLO_MAC_LINK), 0xFFFF0000u | 5u | 3u << 3);
    hw_ext::log_clear();
    whal_mlo_set_mac_link_field(2, 7);
    EXPECT_TRUE(hw_ext::log().empty());
}

TEST_F(UmacIdent, TheConfigurationTableLoadsTheMaskedElementsAndTheCountOfItsSelector)
{
    const uint32_t b = EXT_UMAC_CFG_BLOCK;
    auto elem = [&](uint32_t array, uint32_t i) { return reg(b + array + 4 * i); };
    for (uint32_t i = 0; i < EXT_UMAC_CFG_ELEMS; i++)
        for (uint32_t a : {EXT_UMAC_CFG_ARRAY0, EXT_UMAC_CFG_ARRAY1, EXT_UMAC_CFG_ARRAY2})
            hw_model::poke(WLSX_BASE_ADDR + b + a + 4 * i, 0x5A5A5A5Au);
    /* mode 2, mask 0: twelve zero elements in each array, count 608 */
    whal_umac_cfg_table_load(b, 0, 2, 0);
    for (uint32_t i = 0; i < EXT_UMAC_CFG_ELEMS; i++)
        for (uint32_t a : {EXT_UMAC_CFG_ARRAY0, EXT_UMAC_CFG_ARRAY1, EXT_UMAC_CFG_ARRAY2})
            EXPECT_EQ(elem(a, i), 0u) << i;
    EXPECT_EQ(reg(b + EXT_UMAC_CFG_COUNT) & 0xFFFFu, 608u);
    EXPECT_EQ(reg(EXT_UMAC_MODE_FIELDS) & 0xFFFFFFu, 18u * 0x41041u);

    /* A mask bit loads its element, the others stay zero. */
    whal_umac_cfg_table_load(b, 0, 2, 1u << 4);
    for (uint32_t i = 0; i < EXT_UMAC_CFG_ELEMS; i++)
        EXPECT_EQ(elem(EXT_UMAC_CFG_ARRAY1, i) != 0, i == 4) << i;

    /* The single-MAC modes: 8, 8, 0, 0 and the two receive settings. */
    hw_model::poke(WLSX_BASE_ADDR + EXT_UMAC_RXDMA_CFG, 0xFFu);
    whal_umac_cfg_table_load(b, 0, 1, 0);
    EXPECT_EQ(reg(EXT_UMAC_MODE_FIELDS) & 0xFFFFFFu, 8u | 8u << 6);
    EXPECT_EQ(reg(EXT_UMAC_RXDMA_CFG), 0x80u);
    EXPECT_NE(reg(EXT_UMAC_RXCMD_CFG) & 1u << 18, 0u);

    /* Selector 1: the seven fixed elements and count 928. */
    whal_umac_cfg_table_load(b, 1, 0, 0);
    EXPECT_EQ(reg(b + EXT_UMAC_CFG_COUNT) & 0xFFFFu, 928u);
    for (uint32_t i = 0; i < 7; i++)
        EXPECT_NE(elem(EXT_UMAC_CFG_ARRAY0, i), 0u) << i;

    /* Any other selector makes no access. */
    hw_ext::log_clear();
    whal_umac_cfg_table_load(b, 2, 0, 0xFFF);
    EXPECT_TRUE(hw_ext::log().empty());
}

TEST_F(UmacIdent, TheUmacResetEndsDoneOrAfterItsBoundedPollsWithTheRunBitLeftSet)
{
    struct row {
        hw_ext::umac_fault fault;
        int want;
        uint32_t ctrl_reads_after_ack; /* reads of the control word after the done word's clear */
        bool run_left;
    };
    for (const row &r : {row{hw_ext::umac_fault::none, 1, 1, false},
                         row{hw_ext::umac_fault::never_done, -1, WHAL_UMAC_DONE_POLLS, true},
                         row{hw_ext::umac_fault::never_acks, -1, WHAL_UMAC_DONE_POLLS, true}}) {
        SCOPED_TRACE(static_cast<int>(r.fault));
        hw_ext::set_umac_fault(r.fault);
        hw_ext::log_clear();
        EXPECT_EQ(whal_umac_mode_reset(2, 0), r.want);
        /* The done word is polled until it answers, or 9999 times. */
        const uint32_t ack_reads = accesses(EXT_UMAC_RST_ACK, false);
        EXPECT_EQ(ack_reads, r.fault == hw_ext::umac_fault::never_acks ? WHAL_UMAC_ACK_POLLS : 1u);
        /* After the done word's clear, the done bit's polls. */
        const std::vector<hw_ext::access> log = hw_ext::log();
        size_t at = log.size();
        for (size_t i = 0; i < log.size(); i++)
            if (log[i].write && log[i].addr == ext_rig::k_v + EXT_UMAC_RST_ACK)
                at = i;
        ASSERT_LT(at, log.size());
        uint32_t polls = 0;
        for (size_t i = at; i < log.size(); i++)
            if (!log[i].write && log[i].addr == ext_rig::k_v + EXT_UMAC_RST_CTRL)
                polls++;
        /* done: the poll that saw it, then the two read-modify-writes */
        EXPECT_EQ(polls, r.want == 1 ? 3u : r.ctrl_reads_after_ack);
        EXPECT_EQ((hw_ext::umac_peek(EXT_UMAC_RST_CTRL) & EXT_UMAC_RST_RUN) != 0, r.run_left);
        EXPECT_EQ(reg(EXT_UMAC_RST_ENABLE) & 3u, 3u);
        EXPECT_EQ(reg(EXT_UMAC_RST_GO), 1u);
    }
    hw_ext::set_umac_fault(hw_ext::umac_fault::none);
}

TEST_F(UmacIdent, TheModeWaitEndsOnTheReadyWordOrAfterItsPolls)
{
    EXPECT_EQ(whal_umac_wait_mode_ready(), 1u);
    hw_ext::set_umac_fault(hw_ext::umac_fault::mode_never_ready);
    hw_ext::log_clear();
    EXPECT_EQ(whal_umac_wait_mode_ready(), 0u);
    EXPECT_EQ(accesses(EXT_UMAC_MODE_REG, false), WHAL_UMAC_WAIT_POLLS);
    hw_ext::set_umac_fault(hw_ext::umac_fault::none);
}

namespace {

alignas(8) uint8_t g_trace_arena[WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE + 4096];

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

TEST_F(UmacIdent, TheModeSwitchTracesAndMarksAroundTheUmacResetAndSetsItsDoneBits)
{
    cmnos_allocram_arena_set(1, g_trace_arena, sizeof g_trace_arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    wlan_dbg_trace_init();
    const uint32_t before = wlan_dbg_trace_ctl_get()->wr_cnt;
    hw_model::poke(WLSX_BASE_ADDR + EXT_PMAC0_STATUS, 0x1800000u);
    hw_model::poke(WLSX_BASE_ADDR + EXT_PMAC1_STATUS, 0x0800000u);
    hw_model::write_log_clear();
    for (const int want : {1, -1}) {
        SCOPED_TRACE(want);
        hw_ext::set_umac_fault(want == 1 ? hw_ext::umac_fault::none : hw_ext::umac_fault::never_done);
        hw_model::poke(WLSX_BASE_ADDR + EXT_UMAC_SOC_EN, 0);
        hw_model::poke(WLSX_BASE_ADDR + EXT_UMAC_SOC_DONE, 0);
        const uint32_t count = g_whal_mode_switches;
        EXPECT_EQ(whal_soc_mode_switch(2, 0), want);
        EXPECT_EQ(g_whal_mode_switches, count + 1);
        EXPECT_EQ(reg(EXT_UMAC_SOC_DONE), 1u);
        EXPECT_EQ(reg(EXT_UMAC_SOC_EN), 0x30003u);
    }
    hw_ext::set_umac_fault(hw_ext::umac_fault::none);

    /* Two records a switch: the mode, then the result. */
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    const uint32_t code = WHAL_MODE_SWITCH_TRACE | (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    std::vector<std::vector<uint32_t>> recs;
    for (uint32_t i = before; i < c->wr_cnt && i < c->num_recs; i++) {
        const uint8_t *r = c->recs + i * c->rec_size;
        if (rd32(r + 4) == code)
            recs.push_back({rd32(r + 8), rd32(r + 12), rd32(r + 20), rd32(r + 24), rd32(r + 28)});
    }
    ASSERT_EQ(recs.size(), 4u);
    const std::vector<uint32_t> first_mode = {2u, recs[0][1], 0x1800000u, 0x0800000u, 127u};
    EXPECT_EQ(recs[0], first_mode);
    EXPECT_EQ(recs[1][0], 1u);
    EXPECT_EQ(recs[2][0], 2u);
    EXPECT_EQ(recs[3][0], 0xFFFFFFFFu);
    EXPECT_EQ(recs[2][1], recs[0][1] + 1);

    /* The tracer marks: the mode before, the result after each reset. */
    std::vector<uint32_t> marks;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr == HW_TRACER_MAILBOX && (w.value >> 20 & 0x3Fu) == WHAL_TRACER_EVT_MODE_SWITCH)
            marks.push_back(w.value & 0xFFFFFu);
    EXPECT_EQ(marks, (std::vector<uint32_t>{2u, 0x101u, 2u, 0x1FFu}));
}

/* The capability reader over fuse words written into the chip's eFuse
 * block: each id picks its own field and nothing beside it. */
TEST_F(UmacIdent, TheEfuseCapabilitiesReadTheirFieldsAndRefuseUnknownIdsAndTheInvalidLevel)
{
    constexpr uint32_t w40 = EXT_EFUSE_OFS + 0x40u, w48 = EXT_EFUSE_OFS + 0x48u;
    struct row {
        const char *what;
        uint32_t word40, word48, cap;
        int ret;
        uint32_t value;
    };
    const uint32_t lvl0 = EXT_EFUSE_CAP_LEVEL[0], lvl1 = EXT_EFUSE_CAP_LEVEL[1], lvl2 = EXT_EFUSE_CAP_LEVEL[2];
    const row rows[] = {
        /* the level field of word 0x48, the rest of the word set */
        {"0x48 field 0", 0u, 0xFFFFFFFCu, 0, 0, lvl0},
        {"0x48 field 1", 0xFFFFFFFFu, 0x1u, 0, 0, lvl1},
        {"0x48 field 2", 0u, 0xFFFFFFFEu, 0, 0, lvl2},
        {"0x48 field 3", 0u, 0x3u, 0, -1, 0xABCDu},
        /* the level field in bits 25-26 of word 0x40 */
        {"0x40 field 0", ~(3u << 25), 0xFFFFFFFFu, 1, 0, lvl0},
        {"0x40 field 1", 1u << 25, 0u, 1, 0, lvl1},
        {"0x40 field 2", 2u << 25 | 1u << 24 | 1u << 27, 0u, 1, 0, lvl2},
        {"0x40 field 3", 3u << 25, 0u, 1, -1, 0xABCDu},
        /* the disable bits: set gives 0, clear gives 1, neighbours ignored */
        {"bit 19 set", 1u << 19, 0u, 2, 0, 0u},
        {"bit 19 clear", ~(1u << 19), 0xFFFFFFFFu, 2, 0, 1u},
        {"bit 22 set", 1u << 22, 0u, 3, 0, 0u},
        {"bit 22 clear", ~(1u << 22), 0u, 3, 0, 1u},
        {"bit 11 set", 1u << 11, 0u, 4, 0, 0u},
        {"bit 11 clear", ~(1u << 11), 0u, 4, 0, 1u},
        {"bit 4 set", 1u << 4, 0u, 5, 0, 0u},
        {"bit 4 clear", ~(1u << 4), 0u, 5, 0, 1u},
        /* ids without a fuse read 0 whatever the words hold */
        {"id 6", 0xFFFFFFFFu, 0xFFFFFFFFu, 6, 0, 0u},
        {"id 7", 0xFFFFFFFFu, 0xFFFFFFFFu, 7, 0, 0u},
        /* above 7: refused, nothing stored */
        {"id 8", 0u, 0u, 8, -1, 0xABCDu},
        {"id 255", 0u, 0u, 255, -1, 0xABCDu},
        {"id 2^32-1", 0u, 0u, 0xFFFFFFFFu, -1, 0xABCDu},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_ext::space_poke(w40, r.word40);
        hw_ext::space_poke(w48, r.word48);
        hw_ext::log_clear();
        uint32_t v = 0xABCDu;
        EXPECT_EQ(whal_efuse_get_cap(r.cap, &v), r.ret);
        EXPECT_EQ(v, r.value);
        /* The reader only reads; a refused id or a fuse-less one reads nothing. */
        for (const hw_ext::access &a : hw_ext::log())
            EXPECT_FALSE(a.write);
        EXPECT_EQ(hw_ext::log().empty(), r.cap >= 6) << hw_ext::log().size();
    }
    EXPECT_EQ(whal_efuse_get_cap(0, nullptr), -1);
    hw_ext::space_poke(w40, 0);
    hw_ext::space_poke(w48, 0);
}

namespace {

/* The writes of the chip's log since it was cleared, as (offset, value). */
std::vector<std::pair<uint32_t, uint32_t>> writes_logged()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write)
            out.push_back({a.addr - ext_rig::k_v, a.value});
    return out;
}

/* Ring records placed in the ring tables for one test, the slots given
 * back as they were. */
struct placed_rings {
    whal_sring rec[6]{};
    whal_sring *was[6]{};
    static constexpr uint32_t table[6] = {0, 0, 0, 0, 1, 1};
    static constexpr uint32_t ring_no[6] = {34, 35, 36, 37, 3, 4};
    placed_rings()
    {
        for (uint32_t i = 0; i < 6; i++) {
            was[i] = table[i] == 0 ? whal_ring_table_get(ring_no[i]) : whal_ring2_table_get(ring_no[i]);
            rec[i].ring_id = (uint8_t)ring_no[i];
            put(i, &rec[i]);
        }
    }
    ~placed_rings()
    {
        for (uint32_t i = 0; i < 6; i++)
            put(i, was[i]);
    }
    static void put(uint32_t i, whal_sring *r)
    {
        if (table[i] == 0)
            whal_ring_table_set(ring_no[i], r);
        else
            whal_ring2_table_set(ring_no[i], r);
    }
};

}  // namespace

/* The restart kicks reach both control registers of each set-up,
 * forwarded multi-link ring as a pulse of bit 15 that keeps the other
 * bits, and nothing else. */
TEST_F(UmacIdent, TheRestartKicksPulseBit15OfTheSetUpForwardedRingsOnly)
{
    placed_rings p;
    /* ring 34 and ring 3 by a head pointer location, ring 36 by its bus
     * address flag, ring 35 set up but not forwarded, ring 37 and ring 4
     * not set up */
    p.rec[0].head_ptr = 0x1000u;
    p.rec[1].head_ptr = 0x2000u;
    p.rec[1].no_fwd = 1;
    p.rec[2].flags = SRING_HEAD_PTR_DMA_ADDR_VALID;
    p.rec[4].head_ptr = 0x3000u;
    const uint32_t regs[] = {0xA3C69Cu,
                             0xA3C57Cu,
                             0xA3C72Cu,
                             0xA3C60Cu,
                             0xA3535Cu,
                             0xA3523Cu,
                             0xA353ECu,
                             0xA352CCu,
                             0xA38184u,
                             0x94286Cu,
                             0xA38214u,
                             0x9428FCu};
    for (size_t i = 0; i < sizeof regs / sizeof regs[0]; i++)
        hw_model::poke(WLSX_BASE_ADDR + regs[i], 0x40000u | (uint32_t)i);

    /* Multi-link off: nothing. */
    ASSERT_EQ(platform_mlo_enabled(), 0);
    hw_ext::log_clear();
    EXPECT_EQ(whal_umac_ring_kick_all(), 0u);
    EXPECT_TRUE(hw_ext::log().empty());

    wlfw_host_cap_req_msg on =
        cap_v2(1, 2, 0, {{chip(1, 1, 2, 1), {chip(2, 1, 4, 1)}}, {chip(2, 1, 4, 1), {chip(1, 1, 2, 1)}}});
    platform_mlo_host_cap_parse(&on);
    ASSERT_NE(platform_mlo_enabled(), 0);
    hw_ext::log_clear();
    EXPECT_EQ(whal_umac_ring_kick_all(), 3u);
    std::vector<std::pair<uint32_t, uint32_t>> want;
    for (size_t i : {0u, 1u, 4u, 5u, 8u, 9u}) {
        const uint32_t old = 0x40000u | (uint32_t)i;
        want.push_back({regs[i], old | 1u << 15});
        want.push_back({regs[i], old});
    }
    EXPECT_EQ(writes_logged(), want);

    /* No ring set up: nothing. */
    for (whal_sring &r : p.rec)
        r.head_ptr = 0, r.flags = 0;
    hw_ext::log_clear();
    EXPECT_EQ(whal_umac_ring_kick_all(), 0u);
    EXPECT_TRUE(hw_ext::log().empty());

    /* The single kicks: a null record and a zero enable make no access. */
    whal_umac_ring_kick_rec(nullptr, regs[0]);
    whal_umac_ring_kick(regs[0], 0);
    EXPECT_TRUE(hw_ext::log().empty());
    whal_umac_ring_kick(regs[2], 1);
    EXPECT_EQ(writes_logged(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{regs[2], 0x40002u | 1u << 15}, {regs[2], 0x40002u}}));
}

/* The state of a multi-link ring by its id: the idle test over both
 * groups' state and busy bits, the forwarding state and the enable with
 * its bounded wait; other ids make no access. */
TEST_F(UmacIdent, TheMultiLinkRingsStateIdleTestAndEnableReachBothGroupsOfTheRing)
{
    test_support::srng_aside aside;
    struct row {
        uint32_t ring;
        uint32_t ctrl[2], misc[2];
    };
    const row rows[] = {
        {3, {0xA38184u, 0x94286Cu}, {0xA38120u, 0x942808u}},
        {4, {0xA38214u, 0x9428FCu}, {0xA381B0u, 0x942898u}},
        {34, {0xA3C69Cu, 0xA3C57Cu}, {0xA3C638u, 0xA3C518u}},
        {37, {0xA353ECu, 0xA352CCu}, {0xA35388u, 0xA35268u}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.ring);
        for (uint32_t g = 0; g < 2; g++) {
            hw_model::poke(WLSX_BASE_ADDR + r.ctrl[g], 0x80000000u);
            hw_model::poke(WLSX_BASE_ADDR + r.misc[g], 0x80000000u | 1u << 6);
        }
        EXPECT_EQ(whal_umac_ring_is_idle(r.ring), 1u);
        /* each state bit of either misc register, each busy bit of either
         * control register makes the ring busy */
        for (uint32_t g = 0; g < 2; g++) {
            for (uint32_t bit = 8; bit <= 13; bit++) {
                hw_model::poke(WLSX_BASE_ADDR + r.misc[g], 1u << bit);
                EXPECT_EQ(whal_umac_ring_is_idle(r.ring), 0u) << g << " misc bit " << bit;
                hw_model::poke(WLSX_BASE_ADDR + r.misc[g], 0x80000000u | 1u << 6);
            }
            for (uint32_t bit : {7u, 8u}) {
                hw_model::poke(WLSX_BASE_ADDR + r.ctrl[g], 1u << bit);
                EXPECT_EQ(whal_umac_ring_is_idle(r.ring), 0u) << g << " ctrl bit " << bit;
                hw_model::poke(WLSX_BASE_ADDR + r.ctrl[g], 0x80000000u);
            }
        }
        /* the forwarding state: bits 4-6 of both control registers */
        whal_umac_ring_set_state(r.ring, 5);
        for (uint32_t g = 0; g < 2; g++)
            EXPECT_EQ(reg(r.ctrl[g]), 0x80000000u | 5u << 4) << g;
        whal_umac_ring_set_state(r.ring, 0xF);
        for (uint32_t g = 0; g < 2; g++)
            EXPECT_EQ(reg(r.ctrl[g]), 0x80000000u | 7u << 4) << g;
        whal_umac_ring_set_state(r.ring, 0);
        /* disabling clears bit 6 of both misc registers without a wait */
        hw_ext::log_clear();
        whal_umac_ring_set_enable(r.ring, 0);
        for (uint32_t g = 0; g < 2; g++)
            EXPECT_EQ(reg(r.misc[g]), 0x80000000u) << g;
        EXPECT_EQ(accesses(r.ctrl[0], false), 0u);
        /* enabling a ring that stays busy tests it 200 times, then enables */
        hw_model::poke(WLSX_BASE_ADDR + r.misc[1], 0x80000000u | 1u << 12);
        hw_ext::log_clear();
        whal_umac_ring_set_enable(r.ring, 1);
        EXPECT_EQ(accesses(r.ctrl[0], false), WHAL_UMAC_RING_IDLE_TESTS);
        EXPECT_EQ(reg(r.misc[0]), 0x80000000u | 1u << 6);
        EXPECT_EQ(reg(r.misc[1]), 0x80000000u | 1u << 12 | 1u << 6);
        /* an idle ring is enabled after one test */
        hw_model::poke(WLSX_BASE_ADDR + r.misc[1], 0u);
        hw_ext::log_clear();
        whal_umac_ring_set_enable(r.ring, 2);
        EXPECT_EQ(accesses(r.ctrl[0], false), 1u);
        EXPECT_EQ(reg(r.misc[1]), 1u << 6);
    }
    /* Ids without a multi-link ring: 0 and no access. */
    for (uint32_t id : {0u, 2u, 5u, 33u, 38u, 255u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        hw_ext::log_clear();
        EXPECT_EQ(whal_umac_ring_is_idle(id), 0u);
        whal_umac_ring_set_state(id, 7);
        whal_umac_ring_set_enable(id, 1);
        EXPECT_TRUE(hw_ext::log().empty());
    }
}

}  // namespace ext_umac_ident
