// The attached chip's UMAC ring control for its UMAC recovery: the
// control words by ring id, the pointer reset of a multi-link ring at the
// chip's own offsets, the recovery's ring sets driven through them once
// the build's selections are made, and the chip's user capability (pdev
// parameter 123) from its eFuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chips/ext/umac.h"
#include "chips/int/window.h"
#include "ext_radio/wal/wal_pdev_param_ext.h"
#include "ext_radio/whal/whal_umac_ext.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "platform/platform_reg_base.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/ext_hooks_rig.h"
#include "tests/support/srng_aside.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "whal/whal_sring.h"
#include "whal/whal_umac_cmn.h"

namespace ext_umac_ring_ctrl {

namespace {

uint32_t reg(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + ofs); }
void poke(uint32_t ofs, uint32_t v) { hw_model::poke(WLSX_BASE_ADDR + ofs, v); }

/* A logged address as an offset of the chip's space, whether the access
 * went through the chip's register base or the integrated address. */
uint32_t ofs_of(uint32_t addr)
{
    if (addr - ext_rig::k_v < WLSX_SIZE)
        return addr - ext_rig::k_v;
    if (addr - WLSX_BASE_ADDR < WLSX_SIZE)
        return addr - WLSX_BASE_ADDR;
    return addr;
}

/* The register writes since the log was cleared, as (offset, value). */
std::vector<std::pair<uint32_t, uint32_t>> writes()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write)
            out.push_back({ofs_of(a.addr), a.value});
    return out;
}

bool written(uint32_t ofs)
{
    for (const auto &w : writes())
        if (w.first == ofs)
            return true;
    return false;
}

/* The values written to one offset, in order. */
std::vector<uint32_t> values_at(uint32_t ofs)
{
    std::vector<uint32_t> out;
    for (const auto &w : writes())
        if (w.first == ofs)
            out.push_back(w.second);
    return out;
}

using test_support::srng_aside;

/* The six multi-link rings' table slots emptied for one test and given
 * back: no record another test left counts as set up. */
struct special_slots_empty {
    whal_sring *was[6];
    special_slots_empty()
    {
        for (uint32_t i = 0; i < 6; i++) {
            was[i] = i < 4 ? whal_ring_table_get(34 + i) : whal_ring2_table_get(i - 1);
            put(i, nullptr);
        }
    }
    ~special_slots_empty()
    {
        for (uint32_t i = 0; i < 6; i++)
            put(i, was[i]);
    }
    static void put(uint32_t i, whal_sring *r)
    {
        if (i < 4)
            whal_ring_table_set(34 + i, r);
        else
            whal_ring2_table_set(i - 1, r);
    }
    special_slots_empty(const special_slots_empty &) = delete;
    special_slots_empty &operator=(const special_slots_empty &) = delete;
};

struct UmacRingCtrl : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        hw_ext::log_clear();
    }
};

/* One multi-link ring's record, its partner's record in the partner slot
 * and their pointer words, placed for one test and the slots given back. */
struct placed_ring {
    uint32_t table, ring_no, partner_slot;
    whal_sring rec{}, partner{};
    uint32_t words[4] = {0xAAAA0001u, 0xAAAA0002u, 0xBBBB0001u, 0xBBBB0002u};
    whal_sring *was = nullptr, *partner_was = nullptr;
    placed_ring(uint32_t t, uint32_t n, uint32_t p) : table(t), ring_no(n), partner_slot(p)
    {
        was = get(ring_no);
        partner_was = get(partner_slot);
        rec.ring_id = (uint8_t)ring_no;
        rec.head_ptr = (uint32_t)(uintptr_t)&words[0];
        rec.tail_ptr = (uint32_t)(uintptr_t)&words[1];
        partner.ring_id = (uint8_t)partner_slot;
        partner.head_ptr = (uint32_t)(uintptr_t)&words[2];
        partner.tail_ptr = (uint32_t)(uintptr_t)&words[3];
        set(ring_no, &rec);
        set(partner_slot, &partner);
    }
    ~placed_ring()
    {
        set(ring_no, was);
        set(partner_slot, partner_was);
    }
    whal_sring *get(uint32_t n) const { return table == 0 ? whal_ring_table_get(n) : whal_ring2_table_get(n); }
    void set(uint32_t n, whal_sring *r) const
    {
        if (table == 0)
            whal_ring_table_set(n, r);
        else
            whal_ring2_table_set(n, r);
    }
    placed_ring(const placed_ring &) = delete;
    placed_ring &operator=(const placed_ring &) = delete;
};

/* A multi-link ring of the chip: its table and id, its partner slot, its
 * two control registers (forwarding state bits 4-6, busy bits 7-8), its
 * two misc registers (enable bit 6, state bits 8-13), its control word and
 * its six pointer registers; and the registers the integrated chip has
 * for the same ring where the attached chip has none. */
struct ring_regs {
    uint32_t table, ring_no, partner_slot;
    uint32_t ctrl[2], misc[2], word;
    uint32_t ptr[6];
    std::vector<uint32_t> integrated_only;
};
const ring_regs k_rings[] = {
    {0,
     34,
     38,
     {0xA3C69Cu, 0xA3C57Cu},
     {0xA3C638u, 0xA3C518u},
     0xA3C548u,
     {0xA3C6A0u, 0xA3C580u, 0xA3F040u, 0xA3F044u, 0xA3F050u, 0xA3F054u},
     {0xA3C514u, 0xA3C544u, 0xA3C578u, 0xA3C634u, 0xA3C698u}},
    {0,
     35,
     39,
     {0xA3C72Cu, 0xA3C60Cu},
     {0xA3C6C8u, 0xA3C5A8u},
     0xA3C5D8u,
     {0xA3C730u, 0xA3C610u, 0xA3F048u, 0xA3F04Cu, 0xA3F058u, 0xA3F05Cu},
     {0xA3C5A4u, 0xA3C5D4u, 0xA3C608u, 0xA3C6C4u, 0xA3C728u}},
    {0,
     37,
     41,
     {0xA353ECu, 0xA352CCu},
     {0xA35388u, 0xA35268u},
     0xA35298u,
     {0xA353F0u, 0xA352D0u, 0xA37110u, 0xA37114u, 0xA37120u, 0xA37124u},
     {}},
    {1,
     3,
     5,
     {0xA38184u, 0x94286Cu},
     {0xA38120u, 0x942808u},
     0xA38150u,
     {0xA38188u, 0x942870u, 0x943088u, 0x94308Cu, 0xA3B008u, 0xA3B00Cu},
     {}},
};

void ring_idle(const ring_regs &r)
{
    for (uint32_t g = 0; g < 2; g++) {
        poke(r.ctrl[g], 0x80000000u);
        poke(r.misc[g], 0x80000000u);
    }
}

}  // namespace

/* Every ring id of both selectors: the chip's control word sits where the
 * integrated chip's does, except that ring-table rings 34 and 35 sit one
 * word above it; an id without a word, past its selector's range, or
 * another selector makes no access. */
TEST_F(UmacRingCtrl, TheControlWordsSitWhereTheIntegratedChipHasThemButRings34And35OneWordAbove)
{
    uint32_t with_word = 0;
    for (uint32_t sel : {0u, 1u}) {
        for (uint32_t id = 0; id <= 48; id++) {
            SCOPED_TRACE(testing::Message() << "selector " << sel << " id " << id);
            hw_ext::log_clear();
            whal_umac_ring_ctrl_write(id, 0x5Au, sel);
            std::vector<std::pair<uint32_t, uint32_t>> want = writes();
            if (sel == 0 && (id == 34 || id == 35))
                for (auto &w : want)
                    w.first += 4;
            hw_ext::log_clear();
            whal_umac_ring_reg_write(sel, id, 0x5Au);
            EXPECT_EQ(writes(), want);
            EXPECT_LE(writes().size(), 1u);
            with_word += writes().empty() ? 0u : 1u;
        }
    }
    /* Both selectors' words were reached: 20 ring-table ids and five
     * second-table ids have one. */
    EXPECT_EQ(with_word, 25u);
    for (uint32_t id : {0u, 3u, 34u, 0xFFFFFFFFu}) {
        hw_ext::log_clear();
        whal_umac_ring_reg_write(2, id, 1);
        whal_umac_ring_reg_write(0xFFFFFFFFu, id, 1);
        EXPECT_TRUE(hw_ext::log().empty()) << id;
    }
    hw_ext::log_clear();
    whal_umac_ring_reg_write(0, 0xFFFFFFFFu, 1);
    whal_umac_ring_reg_write(1, 5, 1);
    EXPECT_TRUE(hw_ext::log().empty());
}

/* The pointer reset of each multi-link ring: it zeroes its head and then
 * its tail pointer word, clears the low halves of its six pointer
 * registers at the chip's offsets and keeps their high halves, writes
 * nothing else, and zeroes the partner's words while any multi-link ring
 * is set up; with none set up (the ring itself without pointer locations)
 * the partner's words stay. */
TEST_F(UmacRingCtrl, APointerResetClearsTheRingsWordsAndSixRegistersAndThePartnerWhileRingsAreSetUp)
{
    srng_aside aside;
    special_slots_empty none;
    for (const ring_regs &r : k_rings) {
        for (bool set_up : {true, false}) {
            SCOPED_TRACE(testing::Message() << "ring " << r.ring_no << " set up " << set_up);
            placed_ring p(r.table, r.ring_no, r.partner_slot);
            if (!set_up)
                p.rec.head_ptr = p.rec.tail_ptr = 0;
            ASSERT_EQ(whal_umac_ring_count(), set_up ? 1u : 0u);
            ring_idle(r);
            for (uint32_t ofs : r.ptr)
                poke(ofs, 0x5A5A1234u);
            hw_ext::log_clear();
            whal_umac_ring_reset_ptrs(&p.rec);
            EXPECT_EQ(p.words[0], set_up ? 0u : 0xAAAA0001u);
            EXPECT_EQ(p.words[1], set_up ? 0u : 0xAAAA0002u);
            EXPECT_EQ(p.words[2], set_up ? 0u : 0xBBBB0001u);
            EXPECT_EQ(p.words[3], set_up ? 0u : 0xBBBB0002u);
            std::vector<std::pair<uint32_t, uint32_t>> want;
            for (uint32_t ofs : r.ptr) {
                EXPECT_EQ(reg(ofs), 0x5A5A0000u) << std::hex << ofs;
                want.push_back({ofs, 0x5A5A0000u});
            }
            EXPECT_EQ(writes(), want);
        }
    }
    /* The partner clear on its own: any set-up ring lets it act, on the
     * slot of the table its selector names. */
    placed_ring p(0, 36, 40);
    whal_umac_ring_clear_ptrs(40, 1);
    EXPECT_EQ(p.words[2], 0xBBBB0001u) << "slot 40 of the second table holds no record";
    whal_umac_ring_clear_ptrs(40, 0);
    EXPECT_EQ(p.words[2], 0u);
    EXPECT_EQ(p.words[3], 0u);
    EXPECT_EQ(p.words[0], 0xAAAA0001u);
}

/* A ring that stays busy is tested 200 times before its pointers are
 * reset all the same; a record without pointer locations, or with a bus
 * address no memory holds, still has its registers cleared; a ring id
 * that is no multi-link ring, or no record, makes no access. */
TEST_F(UmacRingCtrl, APointerResetWaitsBoundedlySkipsMissingLocationsAndIgnoresOtherRings)
{
    srng_aside aside;
    const ring_regs &r = k_rings[0];
    placed_ring p(r.table, r.ring_no, r.partner_slot);
    ring_idle(r);
    poke(r.misc[1], 0x80000000u | 1u << 9);
    for (uint32_t ofs : r.ptr)
        poke(ofs, 0xFFFFFFFFu);
    p.rec.head_ptr = 0x123450000000ull; /* a bus address of no memory region */
    p.rec.flags = SRING_HEAD_PTR_DMA_ADDR_VALID;
    p.rec.tail_ptr = 0;
    hw_ext::log_clear();
    whal_umac_ring_reset_ptrs(&p.rec);
    uint32_t tests = 0;
    for (const hw_ext::access &a : hw_ext::log())
        tests += !a.write && ofs_of(a.addr) == r.ctrl[0] ? 1u : 0u;
    EXPECT_EQ(tests, WHAL_UMAC_RING_IDLE_TESTS);
    for (uint32_t ofs : r.ptr)
        EXPECT_EQ(reg(ofs), 0xFFFF0000u) << std::hex << ofs;

    whal_sring other{};
    other.head_ptr = (uint32_t)(uintptr_t)&p.words[0];
    for (uint8_t id : {0, 2, 5, 6, 33, 38, 41, 255}) {
        other.ring_id = id;
        hw_ext::log_clear();
        whal_umac_ring_reset_ptrs(&other);
        EXPECT_TRUE(hw_ext::log().empty()) << (int)id;
    }
    whal_umac_ring_reset_ptrs(nullptr);
    EXPECT_TRUE(hw_ext::log().empty());
    EXPECT_EQ(p.words[0], 0xAAAA0001u);
}

/* The UMAC recovery's multi-link ring set, as the recovery runs it (stop,
 * pointer reset, restart), on the attached build: each set-up ring's
 * control word takes 0 and then 3, its forwarding state 0 and then 1, its
 * enable goes off and back on (the ring-table rings) or comes back as
 * saved (the second table's), and its pointers are reset, all at the
 * chip's offsets; the integrated chip's own registers of the ring are
 * never written.  Without the selections the same set reaches the
 * integrated chip's control words. */
TEST_F(UmacRingCtrl, TheRecoverysMultiLinkRingSetReachesTheChipsRegistersOnceTheBuildSelectsItsOperations)
{
    srng_aside aside;
    std::vector<placed_ring *> placed;
    for (const ring_regs &r : k_rings) {
        placed.push_back(new placed_ring(r.table, r.ring_no, r.partner_slot));
        ring_idle(r);
        for (uint32_t g = 0; g < 2; g++)
            poke(r.misc[g], 0x80000000u | 1u << 6);
        for (uint32_t ofs : r.ptr)
            poke(ofs, 0x12345678u);
    }
    const uint32_t opt = g_whal_umac_reset.opt;
    {
        ext_hooks_rig::installed build;
        /* The second table's enables are saved as on before the stop. */
        whal_umac_ring_save_enable();
        hw_ext::log_clear();
        whal_umac_rings_mlo(WHAL_UMAC_STEP_STOP | WHAL_UMAC_STEP_RESET_PTRS | WHAL_UMAC_STEP_RESTART);
        for (const ring_regs &r : k_rings) {
            SCOPED_TRACE(r.ring_no);
            EXPECT_EQ(values_at(r.word), (std::vector<uint32_t>{EXT_RING_CTRL_STOP, EXT_RING_CTRL_RESTART}));
            for (uint32_t g = 0; g < 2; g++) {
                const std::vector<uint32_t> c = values_at(r.ctrl[g]);
                ASSERT_EQ(c.size(), 2u) << g;
                EXPECT_EQ(c[0], 0x80000000u) << g;
                EXPECT_EQ(c[1], 0x80000000u | 1u << 4) << g;
                /* The enable went off in the stop and is back on, but for
                 * the second table's first group, which the saved enables
                 * leave off. */
                const std::vector<uint32_t> m = values_at(r.misc[g]);
                EXPECT_NE(std::find(m.begin(), m.end(), 0x80000000u), m.end()) << g;
                EXPECT_EQ(reg(r.misc[g]) & 1u << 6, r.table == 1 && g == 0 ? 0u : 1u << 6) << g;
            }
            for (uint32_t ofs : r.ptr)
                EXPECT_EQ(reg(ofs), 0x12340000u) << std::hex << ofs;
            for (uint32_t ofs : r.integrated_only)
                EXPECT_FALSE(written(ofs)) << std::hex << ofs;
        }
    }
    /* The integrated chip's operations again: ring 34's control word is
     * the integrated chip's. */
    hw_ext::log_clear();
    whal_umac_rings_mlo(WHAL_UMAC_STEP_STOP);
    EXPECT_TRUE(written(k_rings[0].integrated_only[1]));
    EXPECT_FALSE(written(k_rings[0].word));
    g_whal_umac_reset.opt = opt;
    for (placed_ring *p : placed)
        delete p;
}

/* Pdev parameter 123 of the attached build is the chip's eFuse user
 * capability, 8 when the fuse holds no valid level; every other id reads
 * as the integrated build reads it. */
TEST_F(UmacRingCtrl, PdevParameter123IsTheEfuseUserCapabilityAndEightWithoutAValidLevel)
{
    static wal_pdev pdev{};
    for (uint32_t i = 0; i < sizeof pdev.tuning; i++)
        reinterpret_cast<uint8_t *>(&pdev.tuning)[i] = (uint8_t)(i * 7 + 1);
    ext_pdev_param_hooks_install();
    struct row {
        uint32_t field;
        bool valid;
    };
    for (const row &r : {row{0, true}, row{1, true}, row{2, true}, row{3, false}}) {
        SCOPED_TRACE(r.field);
        hw_ext::space_poke(EXT_EFUSE_OFS + 0x40u, r.field << 25 | 0x01FFFFFFu);
        uint32_t cap = 0;
        ASSERT_EQ(whal_efuse_get_cap(WAL_PDEV_USER_CAP_EFUSE_CAP, &cap), r.valid ? 0 : -1);
        EXPECT_EQ(wal_pdev_get_param_by_id(&pdev, WAL_PDEV_PARAM_USER_CAP), r.valid ? cap : WAL_PDEV_USER_CAP_NO_FUSE);
    }
    /* Field 0 is the integrated chip's variant 0; field 3 is where the
     * integrated build reads 4. */
    hw_ext::space_poke(EXT_EFUSE_OFS + 0x40u, 0);
    EXPECT_EQ(wal_pdev_get_param_by_id(&pdev, WAL_PDEV_PARAM_USER_CAP),
              wal_pdev_get_param_by_id_base(&pdev, WAL_PDEV_PARAM_USER_CAP));
    for (uint32_t id = 0; id <= 200; id++)
        if (id != WAL_PDEV_PARAM_USER_CAP)
            EXPECT_EQ(wal_pdev_get_param_by_id(&pdev, id), wal_pdev_get_param_by_id_base(&pdev, id)) << id;
    EXPECT_EQ(wal_pdev_get_param_by_id(nullptr, WAL_PDEV_PARAM_USER_CAP), 0u);
    wal_pdev_get_param_build = nullptr;
    hw_ext::space_poke(EXT_EFUSE_OFS + 0x40u, 3u << 25);
    EXPECT_EQ(wal_pdev_get_param_by_id(&pdev, WAL_PDEV_PARAM_USER_CAP),
              wal_pdev_get_param_by_id_base(&pdev, WAL_PDEV_PARAM_USER_CAP));
    hw_ext::space_poke(EXT_EFUSE_OFS + 0x40u, 0);
}

}  // namespace ext_umac_ring_ctrl
