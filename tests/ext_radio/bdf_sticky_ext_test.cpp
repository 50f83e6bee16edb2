// The board data's configuration-address writes in the attached radio: the
// table's addresses are data, so each is classified by the chip's space it
// lies in (a mapped address as it is, a bus address moved to the mapping,
// an offset added to the base) and anything else is refused with its log
// and no access, wherever the driver put the mapping and its bus address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bdf_board_rig.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/log_records.h"
#include "types/wal_channel.h"

namespace ext_bdf_sticky {

using bdf_board_rig::k_2g;
using host::bdf_builder;

/* A PHY register of the chip's space (its PHY area) and what is written. */
constexpr uint32_t k_ofs = EXT_PHY_HW_OFS + 0x1230u;
constexpr uint32_t k_val = 0x5A5Au;

struct BdfStickyExt : bdf_board_rig::BoardData {
    void attach(uint32_t v, uint64_t p)
    {
        ext_rig::uninstall();
        ext_rig::install(ext_rig::k_slot_b, v, p);
        platform_target_reg_base_init();
        hw_ext::log_clear();
    }
    void SetUp() override { bdf_board_rig::BoardData::SetUp(); }
    void TearDown() override
    {
        ext_rig::uninstall();
        bdf_board_rig::BoardData::TearDown();
    }
    /* The entry's write on a home 2.4 GHz channel, phase 1. */
    void run_entry(uint32_t table_addr)
    {
        use(bdf_builder(k_2g).config_table({{table_addr, 0, 0x80000001u, {k_val}}}).build());
        wal_channel c{};
        c.mhz = c.band_center_freq1 = 2412;
        c.phy_mode = 1;
        c.flags = 0x8u;
        hw_ext::log_clear();
        (void)send(0x11621, {0, hcaPtrWord(&c), 1});
    }
};

TEST_F(BdfStickyExt, TableAddressesAreClassifiedByTheChipsSpaceAndTheRestRefused)
{
    struct row {
        const char *name;
        uint32_t v;
        uint64_t p;
        uint32_t addr;
        bool written;
    };
    constexpr uint32_t v = ext_rig::k_v, hi_v = 0x50000000u;
    constexpr uint64_t p = ext_rig::k_p, hi_p = 0x70000000ull; /* the bus address above the mapping */
    const row rows[] = {
        {"bus address", v, p, uint32_t(p) + k_ofs, true},
        {"offset", v, p, k_ofs, true},
        {"mapped address", v, p, v + k_ofs, true},
        {"bus address above the mapping", hi_v, hi_p, uint32_t(hi_p) + k_ofs, true},
        {"offset with the bus address above", hi_v, hi_p, k_ofs, true},
        {"the integrated fixed address", v, p, 0xE5000000u + k_ofs, false},
        {"256 MB past the base", v, p, v + 0x0FFFFFF0u, false},
        {"past the mapping", v, p, v + EXT_REG_SPACE_SIZE, false},
        {"past the bus window", hi_v, hi_p, uint32_t(hi_p) + EXT_REG_SPACE_SIZE, false},
        {"between space and bus window", hi_v, hi_p, hi_v + 0x10000000u, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        attach(r.v, r.p);
        hw_ext::phy_poke(k_ofs - EXT_PHY_HW_OFS, 0);
        const uint32_t seq = log_records::mark();
        run_entry(r.addr);
        const std::vector<hw_ext::access> log = hw_ext::log();
        std::vector<hw_ext::access> writes;
        for (const hw_ext::access &a : log)
            if (a.write)
                writes.push_back(a);
        if (r.written) {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].addr, r.v + k_ofs);
            EXPECT_EQ(hw_ext::phy_peek(k_ofs - EXT_PHY_HW_OFS), k_val);
        } else {
            EXPECT_TRUE(log.empty()) << "no access for a refused address";
            EXPECT_EQ(log_records::of(seq, "reg base: address 0x%x outside the register space refused").size(), 1u);
            EXPECT_EQ(log_records::of(seq, "sticky - add 0x%08lx outside the register space").size(), 1u);
        }
        EXPECT_EQ(hw_ext::violations(), 0u);
    }
}

}  // namespace ext_bdf_sticky
