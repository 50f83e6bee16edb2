// The attached build's REO and WBM IPC rings: the REO role bodies write
// the shared configuration block exactly as the integrated ring set-up
// does (same registers, values and order), the WBM selector fills its own
// slot, a MAC of the partner is refused with nothing written, and a local
// chip in a mode other than 0 or 1 stops the image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "chips/ext/umac.h"
#include "ext_radio/whal/whal_hwmlo_ext.h"
#include "ext_radio/whal/whal_reo_ext.h"
#include "ext_radio/whal/whal_ring_msi.h"
#include "platform/platform_reg_base.h"
#include "tests/support/ext_hooks_rig.h"
#include "tests/support/le_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/whal_umac_fixture.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_reo.h"
#include "whal/whal_tqm.h"

namespace ext_reo_ipc {

namespace {

using namespace whal_umac_test;

alignas(4096) uint8_t g_shadow[0x1000];

struct ReoIpc : UmacFixture {
    void SetUp() override
    {
        UmacFixture::SetUp();
        memset(g_shadow, 0, sizeof g_shadow);
        cmnos_allocram_arena_set(15, g_mem + kArena14, kArena14Bytes, 4, CMNOS_ALLOCRAM_SOC_ARENA);
        saved_pmac = dev->pmac_id;
    }
    void TearDown() override
    {
        dev->pmac_id = saved_pmac;
        UmacFixture::TearDown();
    }
    uint8_t saved_pmac = 0;

    /* A ring with its pointer words placed, so both set-ups see the same. */
    whal_sring ring_with_ptrs(uint8_t id, uint64_t hp, uint64_t tp)
    {
        whal_sring r;
        memset(&r, 0, sizeof r);
        whal_sring_record_init(&r, id, 11, 8, 8, 0);
        r.base = base_bus;
        r.head_ptr = hp;
        r.tail_ptr = tp;
        return r;
    }
    uint64_t base_bus = 0;

    static std::vector<hw_model::hw_write> writes() { return hw_model::write_log(); }
    uint32_t blk(uint32_t ofs) const { return hwio_read(static_cast<uint32_t>(dev->regs) + ofs); }
};

bool same(const std::vector<hw_model::hw_write> &a, const std::vector<hw_model::hw_write> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].addr != b[i].addr || a[i].value != b[i].value)
            return false;
    return true;
}

}  // namespace

TEST_F(ReoIpc, EachRoleWritesTheIntegratedRingSetUpsBytesInItsOrder)
{
    base_bus = bus_of(dma(256));
    const uint64_t hp = bus_of(dma(4)), tp = bus_of(dma(4));
    const uint8_t link = dev->hw_link_id;
    for (uint32_t role : {0u, 1u}) {
        for (uint32_t pmac : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "role " << role << " pmac " << pmac);
            dev->pmac_id = static_cast<uint8_t>(pmac);
            /* The integrated build's producer ring of this role. */
            hw_model::reset();
            hw_srng::install();
            hw_model::write_log_clear();
            whal_sring a = ring_with_ptrs(3, hp, tp);
            ASSERT_EQ(whal_reo_ipc_producer_setup(&a, link, link, role), WHAL_FWD_OK);
            const std::vector<hw_model::hw_write> want = writes();
            /* The attached build's role body on a fresh model. */
            hw_model::reset();
            hw_srng::install();
            hw_model::write_log_clear();
            whal_sring b = ring_with_ptrs(3, hp, tp);
            ASSERT_EQ(whal_reo_ipc_ring_init(&b, link, link, role), WHAL_FWD_OK);
            EXPECT_TRUE(same(writes(), want)) << writes().size() << " writes against " << want.size();
            EXPECT_EQ(memcmp(a.ipc, b.ipc, sizeof a.ipc), 0);
            EXPECT_EQ(a.ep[0].hw.fwd_addr, b.ep[0].hw.fwd_addr);
            EXPECT_EQ(a.ep[0].hw.fwd_ctrl, b.ep[0].hw.fwd_ctrl);
            EXPECT_EQ(b.head_ptr, hp);
            EXPECT_EQ(b.tail_ptr, tp);
        }
    }
}

TEST_F(ReoIpc, TheRoleZeroRowsOfTheBlock)
{
    base_bus = bus_of(dma(256));
    const uint8_t link = dev->hw_link_id;
    whal_sring r = ring_with_ptrs(3, 0, 0);
    r.ep[0].hw.fwd_ctrl = 0xFFFFFFFFu;
    hwio_write(0xE5944094u, 0x5u);
    ASSERT_EQ(whal_reo_ipc_ring_init(&r, link, 0, 0), WHAL_FWD_OK);
    /* Fresh shadow words from arena 15, the tail's first. */
    EXPECT_NE(r.head_ptr, 0u);
    EXPECT_NE(r.tail_ptr, 0u);
    EXPECT_EQ(r.flags & 7u, 7u);
    EXPECT_EQ(r.ep[0].hw.fwd_ctrl, 0x8180u | 0xA0415u);
    EXPECT_EQ(blk(0x21070u), (uint32_t)link << 1 | 0x71u);
    const uint64_t ptr_bus = whal_sring_reg_bus(0xE5942870u);
    EXPECT_EQ(blk(0x210B0u), (uint32_t)ptr_bus);
    EXPECT_EQ(blk(0x210F0u), (uint32_t)(ptr_bus >> 32) & 0xFFu);
    EXPECT_EQ(r.ep[0].hw.fwd_addr, dev->regs_bus + 0x21030u);
    EXPECT_EQ(hwio_read(0xE5944094u), 0xC0000005u) << "bits 30 and 31 join what was there";
    EXPECT_EQ(r.ep[0].hw.regs, 0xE59427F8u);
}

TEST_F(ReoIpc, TheWbmSelectorFillsItsSlotAndItsHighByteByChipMode)
{
    base_bus = bus_of(dma(256));
    const uint8_t link = dev->hw_link_id;
    const uint64_t ptr_bus = whal_sring_reg_bus(0xE5A35360u);
    for (uint32_t pmac : {0u, 1u}) {
        SCOPED_TRACE(pmac);
        dev->pmac_id = static_cast<uint8_t>(pmac);
        hw_model::reset();
        hw_srng::install();
        whal_sring r = ring_with_ptrs(35, bus_of(dma(4)), bus_of(dma(4)));
        const uint32_t refused = whal_reo_ipc_refusals();
        whal_wbm_ipc_ring_init(&r, link, 2, 0);
        EXPECT_EQ(whal_reo_ipc_refusals(), refused);
        EXPECT_EQ(r.ep[0].hw.regs, 0xE5A352E8u) << "the WBM's role-0 block";
        EXPECT_EQ(r.ep[0].hw.fwd_ctrl & ~0x8180u, 0xA0417u);
        EXPECT_EQ(r.ipc[2], 0xFFu) << "the selector flag";
        EXPECT_EQ(blk(0x21080u), (uint32_t)link << 1 | 0xB1u);
        EXPECT_EQ(blk(0x210C0u), (uint32_t)ptr_bus);
        const uint32_t hi = (uint32_t)(ptr_bus >> 32) & 0xFFu;
        EXPECT_EQ(blk(pmac == 1 ? 0x21140u : 0x21100u), hi);
        EXPECT_EQ(blk(pmac == 1 ? 0x21100u : 0x21140u), 0u);
        EXPECT_EQ(r.ep[0].hw.fwd_addr, dev->regs_bus + 0x21040u);
        EXPECT_NE(hwio_read(0xE5A34030u) & 0x200u, 0u);
        EXPECT_EQ(hwio_read(0xE5944094u), 0u) << "the REO's forwarding is not the WBM's";
        /* The REO slot stays as it was. */
        EXPECT_EQ(blk(0x21070u), 0u);
    }
}

TEST_F(ReoIpc, TheWbmRolesTakeSlotsOfTheirOwn)
{
    base_bus = bus_of(dma(256));
    const uint8_t link = dev->hw_link_id;
    whal_sring r0 = ring_with_ptrs(35, bus_of(dma(4)), bus_of(dma(4)));
    ASSERT_EQ(whal_wbm_ipc_ring_cfg_role0(&r0, link, 1), WHAL_FWD_OK);
    whal_sring r1 = ring_with_ptrs(34, bus_of(dma(4)), bus_of(dma(4)));
    whal_wbm_ipc_ring_init(&r1, link, 1, 1);
    EXPECT_EQ(r1.ep[0].hw.regs, 0xE5A35378u);
    EXPECT_EQ(r1.ipc[0], 2u);
    EXPECT_NE(r0.ep[0].hw.fwd_addr, r1.ep[0].hw.fwd_addr) << "each role its own slot";
    EXPECT_EQ(blk(0x21080u), (uint32_t)link << 1 | 0xB1u);
    EXPECT_EQ(blk(0x21084u), (uint32_t)link << 1 | 0x11u);
    EXPECT_EQ(blk(0x210C4u), (uint32_t)whal_sring_reg_bus(0xE5A353F0u));
}

TEST_F(ReoIpc, APartnersMacIsRefusedAndCountedWithNothingWritten)
{
    base_bus = bus_of(dma(256));
    const uint32_t before = whal_reo_ipc_refusals();
    uint32_t foreign = 0;
    while (foreign < WHAL_HW_LINKS && whal_get_hw_link_id(foreign) < WHAL_MAX_MACS)
        foreign++;
    ASSERT_LT(foreign, WHAL_HW_LINKS);
    for (uint32_t mac : {foreign, 6u, 0xFFu, 0xFFFFFFFFu}) {
        for (uint32_t sel : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "mac " << mac << " sel " << sel);
            whal_sring r = ring_with_ptrs(3, bus_of(dma(4)), bus_of(dma(4)));
            hw_model::write_log_clear();
            EXPECT_EQ(whal_reo_wbm_ipc_ring_cfg_role0(&r, mac, 1, sel), WHAL_FWD_FOREIGN_LINK);
            EXPECT_EQ(whal_reo_wbm_ipc_ring_cfg_role1(&r, mac, 1, sel), WHAL_FWD_FOREIGN_LINK);
            EXPECT_TRUE(writes().empty());
        }
    }
    EXPECT_EQ(whal_reo_ipc_refusals(), before + 16);
}

TEST_F(ReoIpc, ALocalChipInAnotherModeStops)
{
    base_bus = bus_of(dma(256));
    dev->pmac_id = 2;
    whal_sring r = ring_with_ptrs(3, bus_of(dma(4)), bus_of(dma(4)));
    EXPECT_UMAC_STOPS(
        whal_reo_ipc_ring_cfg_role0(&r, dev->hw_link_id, 1), "Assertion FALSE failed", "whal_reo_control", "421");
}

// The TQM IPC rings of the attached build against the integrated ring
// set-ups, in the register log: the same writes in the same order, but
// the endpoint blocks 4 bytes higher, and the one bus address that goes
// into the shared configuration block that of the register 4 bytes above
// the integrated one.
TEST_F(ReoIpc, TheTqmIpcRingsWriteTheIntegratedSetUpsWithThisChipsRegisters)
{
    base_bus = bus_of(dma(256));
    const uint64_t hp = bus_of(dma(4)), tp = bus_of(dma(4));
    const uint8_t link = dev->hw_link_id;
    struct row {
        const char *name;
        uint32_t (*ext)(whal_sring *, uint8_t);
        uint32_t (*integrated)(whal_sring *, uint8_t);
        uint32_t channel, ext_reg;
    };
    const row rows[] = {
        {"role 1",
         [](whal_sring *r, uint8_t l) { return whal_tqm_ipc_ring_init(r, l, l, 1); },
         [](whal_sring *r, uint8_t l) { return whal_tqm_mlo_ring_setup(r, l, l, 1); },
         6,
         EXT_TQM_IPC_ROLE1_SRC_PTR},
        {"role 0",
         [](whal_sring *r, uint8_t l) { return whal_tqm_ipc_ring_init(r, l, l, 0); },
         [](whal_sring *r, uint8_t l) { return whal_tqm_mlo_ring_setup(r, l, l, 0); },
         0,
         EXT_TQM_IPC_ROLE0_SRC_PTR},
        {"attached ring",
         [](whal_sring *r, uint8_t l) { return whal_tqm_ring_setup(r, l, l); },
         [](whal_sring *r, uint8_t l) { return whal_tqm_mlo_dst_ring_setup(r, l, l); },
         1,
         EXT_TQM_IPC_ATTACH_DST_PTR},
        {"attached ring of role 0",
         [](whal_sring *r, uint8_t l) { return whal_tqm_ring_setup_role0(r, l, l); },
         [](whal_sring *r, uint8_t l) { return whal_tqm_mlo_dst_ring_setup_b(r, l, l); },
         7,
         EXT_TQM_IPC_ROLE0_DST_PTR},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        hw_model::reset();
        hw_srng::install();
        hw_model::write_log_clear();
        whal_sring a = ring_with_ptrs(34, hp, tp);
        ASSERT_EQ(c.integrated(&a, link), WHAL_FWD_OK);
        const std::vector<hw_model::hw_write> want = writes();
        hw_model::reset();
        hw_srng::install();
        hw_model::write_log_clear();
        whal_sring b = ring_with_ptrs(34, hp, tp);
        ASSERT_EQ(c.ext(&b, link), WHAL_FWD_OK);
        const std::vector<hw_model::hw_write> got = writes();
        ASSERT_EQ(got.size(), want.size());
        uint32_t moved = 0, bus_moved = 0;
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            if (got[i].addr == want[i].addr + 4 && got[i].value == want[i].value)
                moved++;
            else if (got[i].addr == want[i].addr && got[i].value == want[i].value + 4)
                bus_moved++;
            else
                EXPECT_TRUE(got[i].addr == want[i].addr && got[i].value == want[i].value)
                    << std::hex << got[i].addr << " = " << got[i].value << " against " << want[i].addr << " = "
                    << want[i].value;
        }
        EXPECT_GT(moved, 0u) << "the endpoint's block lies 4 bytes higher";
        EXPECT_EQ(bus_moved, 1u);
        const uint64_t bus = whal_sring_reg_bus(WLSX_BASE_ADDR + c.ext_reg);
        EXPECT_EQ(blk(WHAL_FWD_TARGET(c.channel) + WHAL_FWD_SRC_LO), static_cast<uint32_t>(bus));
        EXPECT_EQ(memcmp(a.ipc, b.ipc, sizeof a.ipc), 0);
        EXPECT_EQ(a.ep[0].hw.fwd_ctrl, b.ep[0].hw.fwd_ctrl);
        EXPECT_EQ(a.ep[1].hw.fwd_ctrl, b.ep[1].hw.fwd_ctrl);
        EXPECT_EQ(a.mlo_flag, b.mlo_flag);
    }
}

TEST_F(ReoIpc, TheTqmIpcConfigurationsRefuseAPartnersMacAndTheAttachedRingsNeedTheirPointers)
{
    base_bus = bus_of(dma(256));
    uint32_t foreign = 0;
    while (foreign < WHAL_HW_LINKS && whal_get_hw_link_id(foreign) < WHAL_MAX_MACS)
        foreign++;
    ASSERT_LT(foreign, WHAL_HW_LINKS);
    const uint32_t before = whal_tqm_ipc_refusals();
    whal_sring r = ring_with_ptrs(34, bus_of(dma(4)), bus_of(dma(4)));
    hw_model::write_log_clear();
    EXPECT_EQ(whal_tqm_ipc_ring_cfg_role1(&r, foreign, foreign), WHAL_FWD_FOREIGN_LINK);
    EXPECT_EQ(whal_tqm_ipc_ring_cfg_role0(&r, foreign, foreign, 0), WHAL_FWD_FOREIGN_LINK);
    EXPECT_EQ(whal_tqm_ipc_ring_cfg_role0(&r, foreign, foreign, 1), WHAL_FWD_FOREIGN_LINK);
    EXPECT_EQ(whal_tqm_ipc_ring_cfg_attach(&r, foreign, foreign), WHAL_FWD_FOREIGN_LINK);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(whal_tqm_ipc_refusals(), before + 4);
    whal_sring bare = ring_with_ptrs(34, 0, 0);
    EXPECT_UMAC_STOPS(whal_tqm_ring_setup(&bare, dev->hw_link_id, dev->hw_link_id),
                      "Assertion cfg->head_ptr.addr && cfg->tail_ptr.addr failed",
                      "whal_tqm_control",
                      "396");
    EXPECT_UMAC_STOPS(whal_tqm_ring_setup_role0(&bare, dev->hw_link_id, dev->hw_link_id),
                      "Assertion cfg->head_ptr.addr && cfg->tail_ptr.addr failed",
                      "whal_tqm_control",
                      "653");
}

}  // namespace ext_reo_ipc

namespace ext_reo_ipc {

// The shared configuration block's rows as the REO and WBM IPC ring set-ups
// leave them: the forwarding target, configuration word, pointer register
// bus address (low word, high byte) and enable of each slot, the slots of
// the REO's two roles (0 and 6) and the WBM's two (4 and 5), little-endian,
// on MAC 0.  The integrated
// REO producer set-up and the attached build's role bodies leave the REO
// slots byte for byte alike.
TEST_F(ReoIpc, TheBlockRowsAreTheseBytes)
{
    constexpr uint32_t kRows[] = {0x21030u, 0x21070u, 0x210B0u, 0x210F0u, 0x21130u};
    auto dump = [&] {
        std::vector<uint32_t> w;
        for (uint32_t slot : {0u, 6u, 4u, 5u})
            for (uint32_t row : kRows)
                w.push_back(blk(row + 4 * slot));
        const std::vector<uint8_t> b = le_bytes::words(w);
        return test_support::hex(b.data(), b.size());
    };
    /* Slots 0, 6, 4 and 5, one literal each. */
    const char *const kReo = "0000000071000000702894001000000001000000"
                             "0000000011000000002994001000000001000000"
                             "0000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000000000";
    const char *const kWbm = "0000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000000000"
                             "00000000b10000006053a3001000000000000000"
                             "0000000011000000f053a3001000000000000000";
    base_bus = bus_of(dma(256));
    const uint64_t hp = bus_of(dma(4)), tp = bus_of(dma(4));
    const uint8_t link = dev->hw_link_id;
    ASSERT_EQ(link, 0u) << "the golden rows are link 0's";
    struct build {
        const char *name;
        void (*set_up)(ReoIpc &, uint64_t, uint64_t, uint8_t);
        const char *golden;
    };
    const build builds[] = {
        {"integrated REO roles",
         [](ReoIpc &f, uint64_t h, uint64_t t, uint8_t l) {
             for (uint32_t role : {0u, 1u}) {
                 whal_sring r = f.ring_with_ptrs(3, h, t);
                 ASSERT_EQ(whal_reo_ipc_producer_setup(&r, l, l, role), WHAL_FWD_OK);
             }
         },
         kReo},
        {"attached REO roles",
         [](ReoIpc &f, uint64_t h, uint64_t t, uint8_t l) {
             for (uint32_t role : {0u, 1u}) {
                 whal_sring r = f.ring_with_ptrs(3, h, t);
                 ASSERT_EQ(whal_reo_ipc_ring_init(&r, l, l, role), WHAL_FWD_OK);
             }
         },
         kReo},
        {"attached WBM roles",
         [](ReoIpc &f, uint64_t h, uint64_t t, uint8_t l) {
             whal_sring r0 = f.ring_with_ptrs(35, h, t);
             ASSERT_EQ(whal_wbm_ipc_ring_cfg_role0(&r0, l, 1), WHAL_FWD_OK);
             whal_sring r1 = f.ring_with_ptrs(34, h, t);
             whal_wbm_ipc_ring_init(&r1, l, 1, 1);
         },
         kWbm},
    };
    for (const build &b : builds) {
        SCOPED_TRACE(b.name);
        hw_model::reset();
        hw_srng::install();
        b.set_up(*this, hp, tp, link);
        EXPECT_EQ(dump(), b.golden);
    }
}

// The hardware channels of kinds 4 to 6 with this chip's operations
// selected: the source end of each kind and side is the multi-link ring's
// record, laid out for the channel's ring and set up by this chip's IPC
// ring set-up of the side's role (the register log and the record equal
// those of the set-up run directly on a record holding the same ring);
// the destination end of the TQM channel is the TQM's attached ring
// set-up of the side on a record it enters as the ring's partner (38 or
// 39), the other kinds' destination ends, and any whose source link is
// not known, are programmed at the group under the ring's other control
// register; a source end without its record is programmed directly, and a
// ring without entries programs nothing.
TEST_F(ReoIpc, TheHardwareChannelsSourceEndIsTheChipsIpcRingSetUpOnTheMultiLinkRingsRecord)
{
    base_bus = bus_of(dma(1024));
    const uint64_t hp = bus_of(dma(4)), tp = bus_of(dma(4));
    const uint8_t link = dev->hw_link_id, far = (uint8_t)(link + 1);
    const whal_mlo_hw_ring ring = {base_bus, 4, 32, hp, tp};
    using dst_fn = uint32_t (*)(whal_sring *, uint32_t, uint32_t);
    struct row {
        uint32_t kind;
        uint32_t (*setup)(whal_sring *, uint32_t, uint32_t, uint32_t);
        dst_fn dst[2]; /* the destination end's set-up by side, or none */
    };
    const row rows[] = {{4, whal_tqm_ipc_ring_init, {whal_tqm_ring_setup, whal_tqm_ring_setup_role0}},
                        {5, whal_wbm_ipc_ring_init, {nullptr, nullptr}},
                        {6, whal_reo_ipc_ring_init, {nullptr, nullptr}}};
    /* The selection and the multi-link rings' slots are given back
     * whatever happens. */
    struct selected {
        selected() { whal_mlo_hw_ring_chip_ops_select(&whal_mlo_hw_ring_ext_ops); }
        ~selected() { whal_mlo_hw_ring_chip_ops_select(nullptr); }
    } ops;
    struct slot {
        const ext_ring_kick &k;
        whal_sring *was;
        explicit slot(const ext_ring_kick &kick)
            : k(kick), was(kick.table == 0 ? whal_ring_table_get(kick.ring_no) : whal_ring2_table_get(kick.ring_no))
        {}
        ~slot() { put(was); }
        void put(whal_sring *r) const
        {
            if (k.table == 0)
                whal_ring_table_set(k.ring_no, r);
            else
                whal_ring2_table_set(k.ring_no, r);
        }
    };
    for (const row &c : rows) {
        for (uint32_t side : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " side " << side);
            const ext_ring_kick &k = EXT_RING_KICK[2 * (c.kind - 4) + side];
            /* The record the set-up works on directly, as the channel lays
             * it out. */
            whal_sring want;
            whal_sring_record_init(&want, (uint8_t)k.ring_no, 11, 4, 32, 0);
            want.base = base_bus;
            want.head_ptr = hp;
            want.tail_ptr = tp;
            hw_model::reset();
            hw_srng::install();
            hw_model::write_log_clear();
            ASSERT_EQ(c.setup(&want, link, far, side), WHAL_FWD_OK);
            const std::vector<hw_model::hw_write> want_writes = writes();

            /* The multi-link ring's slot holds a record of another layout. */
            whal_sring rec;
            whal_sring_record_init(&rec, (uint8_t)k.ring_no, 11, 8, 4096, 0);
            const slot at(k);
            at.put(&rec);
            ASSERT_EQ(whal_mlo_hw_ipc_record(c.kind, side), &rec);
            hw_model::reset();
            hw_srng::install();
            hw_model::write_log_clear();
            EXPECT_EQ(whal_mlo_hw_ipc_prod_init(c.kind, &ring, 0, far, side), 1u);
            EXPECT_TRUE(same(writes(), want_writes)) << writes().size() << " writes against " << want_writes.size();
            EXPECT_EQ(rec.head_ptr, hp);
            EXPECT_EQ(rec.tail_ptr, tp);
            EXPECT_EQ(rec.flags & 7u, 7u);
            EXPECT_EQ(rec.ring_sz, want.ring_sz);
            EXPECT_EQ(rec.ep[0].hw.regs, want.ep[0].hw.regs);
            EXPECT_EQ(memcmp(rec.ipc, want.ipc, sizeof rec.ipc), 0);
            EXPECT_EQ(rec.ep[0].hw.fwd_ctrl, want.ep[0].hw.fwd_ctrl);

            /* The destination end: the group whose control register is the
             * ring's one that is not over the source end. */
            const uint32_t src_ctrl = static_cast<uint32_t>(want.ep[0].hw.regs) + EXT_RING_CTRL_ABOVE_GROUP;
            const uint32_t other = src_ctrl == WLSX_BASE_ADDR + k.reg_a ? k.reg_b : k.reg_a;
            ASSERT_TRUE(src_ctrl == WLSX_BASE_ADDR + k.reg_a || src_ctrl == WLSX_BASE_ADDR + k.reg_b);
            const uint32_t dst_group = WLSX_BASE_ADDR + other - EXT_RING_CTRL_ABOVE_GROUP;
            /* Without the channel's source link it is programmed directly. */
            hw_model::reset();
            hw_srng::install();
            EXPECT_EQ(whal_mlo_hw_ipc_cons_init(c.kind, &ring, 0, link, side), 1u);
            EXPECT_EQ(hwio_read(dst_group), (uint32_t)base_bus);
            /* With it: the TQM's attached ring set-up of the side on a
             * record that it enters as the partner of the ring; the other
             * kinds' ends directly. */
            const ext_ring_kick partner = {0, 38 + side, 0, 0};
            const slot partner_at(partner);
            whal_sring dst_want;
            whal_sring_record_init(&dst_want, (uint8_t)(38 + side), 11, 4, 32, 0);
            dst_want.base = base_bus;
            dst_want.head_ptr = hp;
            dst_want.tail_ptr = tp;
            dst_want.flags |= 7u;
            std::vector<hw_model::hw_write> dst_writes;
            if (c.dst[side] != nullptr) {
                hw_model::reset();
                hw_srng::install();
                hw_model::write_log_clear();
                ASSERT_EQ(c.dst[side](&dst_want, far, link), WHAL_FWD_OK);
                dst_writes = writes();
            }
            partner_at.put(nullptr);
            hw_model::reset();
            hw_srng::install();
            hw_model::write_log_clear();
            EXPECT_EQ(whal_mlo_hw_ipc_cons_init(c.kind, &ring, 0, link, side, far), 1u);
            whal_sring *got = whal_ring_table_get(38 + side);
            if (c.dst[side] != nullptr) {
                EXPECT_TRUE(same(writes(), dst_writes)) << writes().size() << " writes against " << dst_writes.size();
                ASSERT_NE(got, nullptr);
                EXPECT_NE(got, &dst_want);
                EXPECT_EQ(got->head_ptr, hp);
                EXPECT_EQ(got->tail_ptr, tp);
                EXPECT_EQ(got->flags & 7u, 7u);
                EXPECT_EQ(got->mlo_flag, 1u);
                EXPECT_EQ(got->ep[1].hw.regs, dst_want.ep[1].hw.regs);
                EXPECT_EQ(memcmp(got->ipc, dst_want.ipc, sizeof got->ipc), 0);
            } else {
                EXPECT_EQ(got, nullptr);
                EXPECT_EQ(hwio_read(dst_group), (uint32_t)base_bus);
            }

            /* No record: the source end is programmed directly. */
            at.put(nullptr);
            hw_model::reset();
            hw_srng::install();
            EXPECT_EQ(whal_mlo_hw_ipc_prod_init(c.kind, &ring, 0, far, side), 1u);
            EXPECT_EQ(hwio_read(src_ctrl - EXT_RING_CTRL_ABOVE_GROUP), (uint32_t)base_bus);
            /* A ring without entries: nothing. */
            at.put(&rec);
            const whal_mlo_hw_ring empty = {base_bus, 4, 0, hp, tp};
            hw_model::write_log_clear();
            EXPECT_EQ(whal_mlo_hw_ipc_prod_init(c.kind, &empty, 0, far, side), 0u);
            EXPECT_EQ(whal_mlo_hw_ipc_cons_init(c.kind, &empty, 0, link, side, far), 0u);
            EXPECT_EQ(whal_mlo_hw_ipc_cons_init(c.kind, &empty, 0, link, side), 0u);
            EXPECT_TRUE(writes().empty());
        }
    }
    EXPECT_EQ(whal_mlo_hw_ipc_record(7, 0), nullptr);
    EXPECT_EQ(whal_mlo_hw_ipc_record(4, 2), nullptr);
}

}  // namespace ext_reo_ipc

namespace ext_reo_ipc {

/* The multi-link set-up's rings: the tables it keeps them in are cleared
 * again after the test, and the register base it sets (at the integrated
 * window, where this fixture's chip is) forgotten. */
struct MloIpcRingsSetUp : ReoIpc {
    void TearDown() override
    {
        platform_target_reg_base_forget();
        for (uint32_t id = 3; id <= 6; id++)
            whal_ring2_table_set(id, nullptr);
        for (uint32_t id = 34; id <= 41; id++)
            whal_ring_table_set(id, nullptr);
        ReoIpc::TearDown();
    }
};

TEST_F(MloIpcRingsSetUp, TheAttachedSetUpKeepsItsRingsWhereTheMultiLinkResetRestoresThem)
{
    ext_hooks_rig::installed hooks;
    const uint8_t link = dev->hw_link_id;
    ASSERT_EQ(whal_mlo_ipc_rings_setup(link), 10u);
    struct kept {
        whal_sring *ring;
        uint32_t side, pair, target; /* restored pair's low register, block slot's target */
    };
    const kept rings[] = {
        {whal_ring2_table_get(3), 0, 0xE5942874u, 0x21030u},
        {whal_ring2_table_get(4), 0, 0xE5942904u, 0x21048u},
        {whal_ring2_table_get(5), 1, 0xE5A3818Cu, 0x21034u},
        {whal_ring2_table_get(6), 1, 0xE5A3821Cu, 0x2104Cu},
        {whal_ring_table_get(36), 0, 0xE5A35364u, 0x21040u},
        {whal_ring_table_get(37), 0, 0xE5A353F4u, 0x21044u},
        {whal_ring_table_get(34), 0, 0xE5A3C6A4u, 0x21038u},
        {whal_ring_table_get(35), 0, 0xE5A3C734u, 0x21050u},
        {whal_ring_table_get(38), 1, 0xE5A3C584u, 0x2103Cu},
        {whal_ring_table_get(39), 1, 0xE5A3C614u, 0x21054u},
    };
    constexpr size_t n = sizeof rings / sizeof rings[0];
    uint64_t ptrs[n][2];
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(rings[i].ring, nullptr);
        EXPECT_EQ(rings[i].ring->mlo_flag, 1u);
        EXPECT_NE(rings[i].ring->head_ptr, 0u);
        EXPECT_NE(rings[i].ring->tail_ptr, 0u);
        ptrs[i][0] = rings[i].ring->head_ptr;
        ptrs[i][1] = rings[i].ring->tail_ptr;
    }
    /* A second multi-link set-up (after a partner's restart) reuses the
     * records and their shadow words. */
    ASSERT_EQ(whal_mlo_ipc_rings_setup(link), 10u);
    for (uint32_t id = 3; id <= 6; id++)
        EXPECT_EQ(whal_ring2_table_get(id), rings[id - 3].ring);
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(rings[i].ring->head_ptr, ptrs[i][0]) << i;
        EXPECT_EQ(rings[i].ring->tail_ptr, ptrs[i][1]) << i;
    }
    /* The reset's restore puts each ring's forwarding target back into
     * its pair: the bus address of the ring's slot of the block. */
    for (const kept &k : rings) {
        hwio_write(k.pair, 0);
        hwio_write(k.pair + 4, 0);
    }
    platform_target_reg_base_apply();
    whal_hwmlo_rings_restore_all();
    for (const kept &k : rings) {
        SCOPED_TRACE(testing::Message() << std::hex << k.pair);
        const uint64_t want = dev->regs_bus + k.target;
        EXPECT_EQ(k.ring->ep[k.side].hw.fwd_addr, want);
        EXPECT_EQ(hwio_read(k.pair), (uint32_t)want);
        EXPECT_EQ(hwio_read(k.pair + 4), (uint32_t)(want >> 32));
    }
}

/* A hardware channel set up after the multi-link set-up takes its rings
 * over: the TQM channel's source end (ring 34) and destination end (ring
 * 38) keep the set-up's records in the tables, with their forwarding
 * targets and block rows as the set-up wrote them; the records take the
 * channel's ring and both ends are programmed at the chip's groups. */
TEST_F(MloIpcRingsSetUp, AHardwareChannelTakesOverTheRingsTheSetUpSetUp)
{
    ext_hooks_rig::installed hooks;
    const uint8_t link = dev->hw_link_id, far = (uint8_t)(link + 1);
    ASSERT_EQ(whal_mlo_ipc_rings_setup(link), 10u);
    whal_sring *src = whal_ring_table_get(34), *dst = whal_ring_table_get(38);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    const uint64_t src_fwd = src->ep[0].hw.fwd_addr, dst_fwd = dst->ep[1].hw.fwd_addr;
    uint32_t rows[10];
    for (uint32_t slot = 0; slot < 10; slot++)
        rows[slot] = blk(0x21070u + 4 * slot);

    base_bus = bus_of(dma(1024));
    const uint64_t hp = bus_of(dma(4)), tp = bus_of(dma(4));
    const whal_mlo_hw_ring ring = {base_bus, 4, 32, hp, tp};
    hw_model::write_log_clear();
    EXPECT_EQ(whal_mlo_hw_ipc_prod_init(4, &ring, 0, far, 0), 1u);
    EXPECT_EQ(whal_mlo_hw_ipc_cons_init(4, &ring, 0, link, 0, far), 1u);

    EXPECT_EQ(whal_ring_table_get(34), src);
    EXPECT_EQ(whal_ring_table_get(38), dst);
    for (const auto &[rec, fwd, side] : {std::tuple{src, src_fwd, 0}, std::tuple{dst, dst_fwd, 1}}) {
        SCOPED_TRACE(rec->ring_id);
        EXPECT_EQ(rec->mlo_flag, 1u);
        EXPECT_EQ(rec->base, base_bus);
        EXPECT_EQ(rec->head_ptr, hp);
        EXPECT_EQ(rec->tail_ptr, tp);
        EXPECT_EQ(rec->ring_sz, 4u * 32u);
        EXPECT_EQ(rec->ep[side].hw.fwd_addr, fwd);
        EXPECT_EQ(hwio_read(whal_mlo_hw_ipc_group(4, 0, (uint32_t)side)), (uint32_t)base_bus);
    }
    for (uint32_t slot = 0; slot < 10; slot++)
        EXPECT_EQ(blk(0x21070u + 4 * slot), rows[slot]) << slot;
    const uint32_t block = static_cast<uint32_t>(dev->regs) + 0x21000u;
    for (const hw_model::hw_write &w : writes())
        EXPECT_FALSE(w.addr >= block && w.addr < block + 0x200u) << std::hex << w.addr;
}

TEST_F(MloIpcRingsSetUp, TheIntegratedSetUpFillsTheReoAndTqmSlots)
{
    const uint8_t link = dev->hw_link_id;
    ASSERT_EQ(whal_mlo_ipc_rings_setup(link), 8u);
    for (uint32_t id = 3; id <= 6; id++)
        ASSERT_NE(whal_ring2_table_get(id), nullptr) << id;
    for (uint32_t id : {34u, 35u, 38u, 39u})
        ASSERT_NE(whal_ring_table_get(id), nullptr) << id;
    EXPECT_EQ(whal_ring_table_get(36), nullptr);
    EXPECT_EQ(whal_ring_table_get(37), nullptr);
    for (uint32_t slot : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u})
        EXPECT_EQ(blk(0x21070u + 4 * slot) & 0xEu, (uint32_t)link << 1) << slot;
    EXPECT_EQ(blk(0x21080u), 0u) << "no WBM ring";
}

}  // namespace ext_reo_ipc
