// The factory test's register access on the attached radio, driven as the
// host drives it (host encoder, 0x1D002 commands, the host's decode of the
// answers): an offset and an address inside the chip's mapped space reach
// the same register through the run-time base; a misaligned address, an
// address past the space and an address outside the mapping answer 4 and
// touch nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "chips/ext/regs.h"
#include "ext_radio/ftm/ftm_regmem_ext.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ftm/ftm_regmem.h"
#include "hw/hw_ext_chip.h"
#include "hw/hw_model.h"
#include "platform/platform_reg_base.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/log_records.h"

namespace ext_ftm_regmem {

using ftm_rig::cmd;
using ftm_rig::parm;

class ExtFtmReg : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        ext_rig::install();
        hw_model::reset();
        platform_target_reg_base_init();
        FtmRig::SetUp();
        ftm_image_handlers_hook = ftm_ext_handlers_install;
        init();
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        ftm_image_handlers_hook = nullptr;
        FtmRig::TearDown();
        ext_rig::uninstall();
    }
    /* The chip's writes, as (offset from the base, value). */
    static std::vector<std::pair<uint32_t, uint32_t>> chip_writes()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const hw_ext::access &a : hw_ext::log())
            if (a.write)
                out.push_back({a.addr - ext_rig::k_v, a.value});
        return out;
    }
};

TEST_F(ExtFtmReg, OffsetsAndMappedAddressesReachTheChipOthersAnswer4)
{
    ASSERT_EQ(wlsx_base_coex, ext_rig::k_v);
    struct row {
        const char *name;
        uint32_t addr;
        bool ok;
        uint32_t ofs;
    };
    const row rows[] = {
        {"offset 0x40", 0x40, true, 0x40},
        {"offset of the last word", EXT_REG_SPACE_SIZE - 4, true, EXT_REG_SPACE_SIZE - 4},
        {"mapped address", ext_rig::k_v + 0x80, true, 0x80},
        {"last mapped word", ext_rig::k_v + EXT_REG_SPACE_SIZE - 4, true, EXT_REG_SPACE_SIZE - 4},
        {"misaligned offset", 0x41, false, 0},
        {"misaligned address", ext_rig::k_v + 0x82, false, 0},
        {"offset past the space", EXT_REG_SPACE_SIZE, false, 0},
        {"address past the mapping", ext_rig::k_v + EXT_REG_SPACE_SIZE, false, 0},
        {"address below the mapping", ext_rig::k_v - 4, false, 0},
        {"top of the address space", 0xFFFFFFFCu, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_ext::log_clear();
        const uint32_t value = 0xA5000000u | r.ofs;
        EXPECT_EQ(ask(cmd(11, {parm(50, {r.addr}), parm(51, {value})})),
                  std::vector<std::string>{r.ok ? "12: 41=0" : "12: 41=4"});
        if (!r.ok) {
            EXPECT_TRUE(chip_writes().empty());
            continue;
        }
        const std::vector<std::pair<uint32_t, uint32_t>> want = {{r.ofs, value}};
        EXPECT_EQ(chip_writes(), want);
        /* Read back through the other name of the same register. */
        const uint32_t seq = log_records::mark();
        const uint32_t other = r.addr < EXT_REG_SPACE_SIZE ? ext_rig::k_v + r.ofs : r.ofs;
        const auto m = ask_one(cmd(9, {parm(50, {other})}), 10);
        ASSERT_TRUE(m.count(41) && m.count(51));
        EXPECT_EQ(m.at(41).values[0], 0u);
        EXPECT_EQ(m.at(51).values[0], value);
        const auto logs = log_records::of(seq, " Register ADDRESS=%x");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0][0], ext_rig::k_v + r.ofs);
    }
    /* A refused read answers 4 with the bad value and reads nothing. */
    hw_ext::log_clear();
    const auto m = ask_one(cmd(9, {parm(50, {ext_rig::k_v + EXT_REG_SPACE_SIZE})}), 10);
    ASSERT_TRUE(m.count(41) && m.count(51));
    EXPECT_EQ(m.at(41).values[0], 4u);
    EXPECT_EQ(m.at(51).values[0], FTM_REG_BAD_VALUE);
    EXPECT_TRUE(hw_ext::log().empty());
}

}  // namespace ext_ftm_regmem
