// The PCIe-radio image's chip-information client: the identity read from
// the chip's registers through the window, the local answers of the sixteen
// queries, and protection domain 2, where every query goes to "ChipInfo".
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pcie_radio/platform/chipinfo/ChipInfoKVIClient.h"
#include "pcie_radio/platform/chipinfo/ChipInfoKVIClient_testing.h"
#include "rootpd/chipinfo.h"
#include "tests/support/pcie_chip.h"

using pcie_test::fixture;
using pcie_test::map_windows;

namespace {

// The identity registers as the device configuration places them.
uint32_t devcfg(const char *name)
{
    uint32_t v = 0;
    EXPECT_EQ(chipinfo_prop_read_devcfg(name, &v), 0) << name;
    return v;
}
uint32_t hwrevnum_off() { return devcfg("HWREVNUM_PHYS_ADDR") + devcfg("HWREVNUM_OFFSET"); }
uint32_t soc_off() { return devcfg("SOC_HW_VERSION_PHYS_ADDR") + devcfg("SOC_HW_VERSION_OFFSET"); }

// HWREVNUM: version id in bits 28-31, part number in bits 12-27; SOC_HW_VERSION:
// family bits 28-31, device number 16-27, major 8-15, minor 0-7.
uint32_t hwrevnum(uint32_t part, uint32_t version_id) { return version_id << 28 | part << 12 | 0x0E1; }
uint32_t soc(uint32_t family, uint32_t device, uint32_t major, uint32_t minor)
{
    return family << 28 | device << 16 | major << 8 | minor;
}

std::map<std::string, uint32_t> g_extra;
int32_t read_with_extra(const char *name, uint32_t *v)
{
    auto it = g_extra.find(name);
    if (it != g_extra.end()) {
        *v = it->second;
        return 0;
    }
    return chipinfo_prop_read_devcfg(name, v);
}

struct ChipInfo : fixture {
    void SetUp() override
    {
        fixture::SetUp();
        found_hw_ = hw_chip::reg_read(hwrevnum_off());
        found_sv_ = hw_chip::reg_read(soc_off());
        map_windows(0);
        chipinfo_local_reset();
        g_extra.clear();
        chipinfo_prop_read = read_with_extra;
    }
    void TearDown() override
    {
        chipinfo_prop_read = chipinfo_prop_read_devcfg;
        chipinfo_local_reset();
        /* The identity the test found, not the one it named. */
        hw_chip::reg_write(hwrevnum_off(), found_hw_);
        hw_chip::reg_write(soc_off(), found_sv_);
        fixture::TearDown();
    }
    uint32_t found_hw_ = 0, found_sv_ = 0;
    void chip(uint32_t hw, uint32_t sv)
    {
        hw_chip::reg_write(hwrevnum_off(), hw);
        hw_chip::reg_write(soc_off(), sv);
        chipinfo_init();
        chipinfo_local_init(pcie_axi_base);
    }
};

TEST_F(ChipInfo, AKnownPartNumberNamesItsChip)
{
    const chipinfo_partnum_row &row = chipinfo_partnum_table[2];
    chip(hwrevnum(row.part_number, 5), soc(4, 23, 2, 7));
    EXPECT_EQ(ChipInfo_Invoke(0x101, 0, 0), static_cast<int32_t>(row.chip_id));
    EXPECT_EQ(ChipInfo_Invoke(0x10A, 0, 0), static_cast<int32_t>(row.part_number));
    EXPECT_EQ(ChipInfo_Invoke(0x10B, 0, 0), 5);
    EXPECT_EQ(ChipInfo_Invoke(0x103, 0, 0), 0x20007);
    EXPECT_EQ(ChipInfo_Invoke(0x110, 0, 0), static_cast<int32_t>(soc(4, 23, 2, 7)));
    // The chip table leads to the name row; its index answers 0x108.
    uint32_t name_row = 0;
    for (const auto &c : chipinfo_chip_table)
        if (c.chip_id == row.chip_id)
            name_row = c.name_index;
    char name[64] = {};
    EXPECT_EQ(ChipInfo_Invoke(0x102, (uint32_t)(uintptr_t)name, sizeof name), 0);
    EXPECT_EQ(std::string(name), chipinfo_name_table[name_row].name);
    EXPECT_EQ(ChipInfo_Invoke(0x108, 0, 0), static_cast<int32_t>(chipinfo_name_table[name_row].index));
    EXPECT_EQ(chipinfo_local.family_id, chipinfo_family_table[23]);
}

TEST_F(ChipInfo, AnUnknownPartNumberIsUnknownUnlessTheConfigurationOverridesIt)
{
    chip(hwrevnum(0x7777, 1), soc(2, 3, 4, 5));
    EXPECT_EQ(ChipInfo_Invoke(0x101, 0, 0), 0);
    EXPECT_EQ(ChipInfo_Invoke(0x103, 0, 0), 0x40005) << "the version as read";
    EXPECT_STREQ(chipinfo_local.name, "UNKNOWN");
    EXPECT_EQ(ChipInfo_Invoke(0x108, 0, 0), 0);

    chipinfo_local_reset();
    g_extra = {{"ChipIdOverride", 0x321}, {"ChipFamilyOverride", 0x42}};
    chip(hwrevnum(0x7777, 1), soc(2, 3, 4, 5));
    EXPECT_EQ(ChipInfo_Invoke(0x101, 0, 0), 0x321);
    EXPECT_EQ(ChipInfo_Invoke(0x103, 0, 0), 0x10000);
    EXPECT_EQ(chipinfo_local.family_id, 0x42u);
    EXPECT_STREQ(chipinfo_local.name, "UNKNOWN");

    chipinfo_local_reset();
    g_extra.clear();
    chip(hwrevnum(0, 0), soc(0, 0, 0, 0));
    EXPECT_EQ(ChipInfo_Invoke(0x101, 0, 0), 0) << "part number 0 names no chip";
}

TEST_F(ChipInfo, VersionAndFamilyEdges)
{
    struct version_case {
        uint32_t soc;
        uint32_t version;
        uint32_t family;
    } cases[] = {
        {soc(4, 23, 0, 9), 0x10009, chipinfo_family_table[23]},  // major 0 reads as 1
        {soc(4, 35, 1, 0), 0x10000, chipinfo_family_table[35]},
        {soc(4, 36, 1, 0), 0x10000, 0},  // past the family table
        {soc(4, 0xFFF, 1, 0), 0x10000, 0},
        {soc(2, 35, 3, 0), 0x30000, chipinfo_family_table[35]},
        {soc(2, 36, 3, 0), 0x30000, 0},
        {soc(3, 23, 3, 0), 0x30000, 0},  // another family number
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.soc);
        chipinfo_local_reset();
        chip(hwrevnum(0x7777, 0), c.soc);
        EXPECT_EQ(static_cast<uint32_t>(ChipInfo_Invoke(0x103, 0, 0)), c.version);
        EXPECT_EQ(chipinfo_local.family_id, c.family);
    }
}

TEST_F(ChipInfo, QueriesWithoutALocalAnswer)
{
    chip(hwrevnum(chipinfo_partnum_table[0].part_number, 0), soc(4, 1, 1, 1));
    for (uint32_t m : {0x104u, 0x105u, 0x107u, 0x109u, 0x10Cu, 0x10Du, 0x10Eu})
        EXPECT_EQ(ChipInfo_Invoke(m, 0, 0), CHIPINFO_NOT_SUPPORTED) << std::hex << m;
    EXPECT_EQ(ChipInfo_Invoke(0x106, 0, 0), 0);
    EXPECT_EQ(ChipInfo_Invoke(0x10F, 0, 0), 0);
    EXPECT_EQ(ChipInfo_Invoke(0x100, 0, 0), -1);
    EXPECT_EQ(ChipInfo_Invoke(0x111, 0, 0), -1);
    EXPECT_EQ(ChipInfo_Invoke(0x102, 0, 16), -1) << "no buffer";
    EXPECT_TRUE(rootpd_chipinfo_state_get().calls.empty()) << "nothing goes to the root domain";
}

TEST_F(ChipInfo, ASecondInitWithAnotherBaseChangesNothing)
{
    chip(hwrevnum(chipinfo_partnum_table[1].part_number, 2), soc(4, 23, 1, 2));
    chipinfo_local_t before = chipinfo_local;
    hw_chip::reg_write(hwrevnum_off(), hwrevnum(0x7777, 9));
    EXPECT_EQ(chipinfo_local_init(pcie_axi_base + 0x1000), 0u);
    EXPECT_EQ(memcmp(&before, &chipinfo_local, sizeof before), 0);
}

TEST_F(ChipInfo, TheNameIsAlwaysTerminatedAndCopiedBounded)
{
    // The longest row of the name table, or a name of 32 characters, keeps
    // at most 31 and its terminator.
    chip(hwrevnum(0x7777, 0), soc(4, 1, 1, 1));
    EXPECT_STREQ(chipinfo_local.name, "UNKNOWN");
    char small[4];
    memset(small, 'x', sizeof small);
    ASSERT_EQ(ChipInfo_Invoke(0x102, (uint32_t)(uintptr_t)small, sizeof small), 0);
    EXPECT_STREQ(small, "UNK");
    char big[64];
    memset(big, 'x', sizeof big);
    ASSERT_EQ(ChipInfo_Invoke(0x102, (uint32_t)(uintptr_t)big, sizeof big), 0);
    EXPECT_STREQ(big, "UNKNOWN");
    EXPECT_EQ(big[8], 'x') << "nothing past the name";
}

TEST_F(ChipInfo, AThirtyTwoCharacterNameKeepsThirtyOneAndItsTerminator)
{
    // The longest name the table holds is the one this chip gets.
    uint32_t longest = 0;
    for (uint32_t i = 0; i < CHIPINFO_NAME_ROWS; i++)
        if (strlen(chipinfo_name_table[i].name) > strlen(chipinfo_name_table[longest].name))
            longest = i;
    ASSERT_GE(strlen(chipinfo_name_table[longest].name), 32u) << "the table holds a name of 32 characters";
    uint32_t chip_id = 0;
    for (const auto &c : chipinfo_chip_table)
        if (c.name_index == longest)
            chip_id = c.chip_id;
    uint32_t part = 0;
    for (const auto &p : chipinfo_partnum_table)
        if (p.chip_id == chip_id)
            part = p.part_number;
    ASSERT_NE(part, 0u);
    chip(hwrevnum(part, 0), soc(4, 1, 1, 1));
    EXPECT_EQ(strlen(chipinfo_local.name), 31u);
    EXPECT_EQ(std::string(chipinfo_local.name), std::string(chipinfo_name_table[longest].name, 31));
    char out[40];
    memset(out, 'x', sizeof out);
    ASSERT_EQ(ChipInfo_Invoke(0x102, (uint32_t)(uintptr_t)out, sizeof out), 0);
    EXPECT_EQ(strlen(out), 31u);
}

TEST(ChipInfoPd2, EveryQueryGoesToTheRootDomainsDriverOpenedOnce)
{
    pcie_test::reset_chip(2);
    chipinfo_local_reset();
    rootpd_chipinfo_reset();
    rootpd_chipinfo_set_result(0x101, 0x1234);
    chipinfo_init();
    EXPECT_EQ(ChipInfo_Invoke(0x101, 0, 0), 0x1234);
    char name[32];
    ChipInfo_Invoke(0x102, (uint32_t)(uintptr_t)name, sizeof name);
    ChipInfo_Invoke(0x110, 0, 0);
    auto st = rootpd_chipinfo_state_get();
    EXPECT_EQ(st.opens, 1u);
    ASSERT_EQ(st.calls.size(), 3u);
    EXPECT_EQ(st.calls[0].method, 0x101u);
    EXPECT_EQ(st.calls[1].method, 0x102u);
    EXPECT_EQ(st.calls[1].args, (std::vector<uint32_t>{(uint32_t)(uintptr_t)name, 32u}));
    EXPECT_EQ(st.calls[2].method, 0x110u);
    chipinfo_local_reset();
    rootpd_chipinfo_reset();
}

}  // namespace
