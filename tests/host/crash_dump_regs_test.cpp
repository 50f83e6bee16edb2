// A crash dump's register entries decoded register by register: every word
// is named by the address its region copied it from, the chip headers' name
// of that address comes with it, and an entry whose bytes are not its
// regions' is left to the plain word listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chips/int/regs.h"
#include "host/chip_reg_names.h"
#include "host/crash_dump.h"
#include "platform/debug/platform_dump_regions.h"

namespace {

const plat_dump_span_list &list_of(const std::string &name)
{
    for (const plat_dump_span_list &l : PLAT_DUMP_SPAN_LISTS)
        if (name == l.name)
            return l;
    ADD_FAILURE() << name;
    return PLAT_DUMP_SPAN_LISTS[0];
}

/* Each word of the entry holds its own address, turned: the decoder must
 * print at each address exactly the word copied from it. */
uint32_t word_for(uint32_t addr) { return addr ^ 0x5A5A5A5Au; }

std::vector<uint8_t> entry_bytes(const plat_dump_span_list &l)
{
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < l.count; i++)
        for (uint32_t off = l.spans[i].start; off < l.spans[i].end; off += 4) {
            const uint32_t w = word_for(l.spans[i].block + off);
            for (int k = 0; k < 4; k++)
                b.push_back(static_cast<uint8_t>(w >> (8 * k)));
        }
    return b;
}

std::string reg_line(const char *name, uint32_t addr, uint32_t value)
{
    char t[160];
    snprintf(t, sizeof t, "      %-28s 0x%08x 0x%08x", name, addr, value);
    return t;
}

bool has(const std::vector<std::string> &lines, const std::string &l)
{
    for (const std::string &x : lines)
        if (x == l)
            return true;
    return false;
}

}  // namespace

TEST(CrashDumpRegs, EveryNamedRegisterOfARegionPrintsWithTheWordCopiedFromIt)
{
    struct want {
        const char *entry;
        const char *name;
        uint32_t addr;
    };
    const want cases[] = {
        {"UMAC_REG", "WBM_ENABLE_A", WBM_ENABLE_A},
        {"UMAC_REG", "TCL_TAIL_REG1", TCL_TAIL_REG1},
        {"DMAC_REG", "DMAC_WLAN_RX_INTR_SNAP(1)", DMAC_WLAN_RX_INTR_SNAP(1)},
        {"DMAC_REG", "CMAC_ROUTE4", CMAC_ROUTE4},
        {"WLSX_REG", "INTR_ROUTE_CE_ROUTE_REG", INTR_ROUTE_CE_ROUTE_REG},
        {"WLSX_REG", "SOC_RESET_PMAC0_DONE", SOC_RESET_PMAC0_DONE},
        {"PHYA0_REG", "PHY0_PCSS_CRASH_REG", PHY0_PCSS_CRASH_REG},
    };
    for (const want &w : cases) {
        SCOPED_TRACE(w.name);
        const std::vector<std::string> lines = host::crash_dump_region_lines(w.entry, entry_bytes(list_of(w.entry)));
        EXPECT_TRUE(has(lines, reg_line(w.name, w.addr, word_for(w.addr))));
    }
    // Every register line of every entry carries its own address's word,
    // and names what the headers name there.
    for (const plat_dump_span_list &l : PLAT_DUMP_SPAN_LISTS) {
        SCOPED_TRACE(l.name);
        size_t named = 0;
        for (const std::string &x : host::crash_dump_region_lines(l.name, entry_bytes(l))) {
            char name[64];
            unsigned addr = 0, value = 0;
            if (x.rfind("      ", 0) != 0 || x[6] == '+' || x[6] == '(' ||
                sscanf(x.c_str(), " %63s 0x%x 0x%x", name, &addr, &value) != 3)
                continue;
            EXPECT_EQ(value, word_for(addr)) << x;
            EXPECT_EQ(host::chip_reg_name_at(addr), name) << x;
            named++;
        }
        if (std::string(l.name) != "PHYA0_RF_REG")
            EXPECT_GT(named, 0u);
    }
}

TEST(CrashDumpRegs, ARegionNamesItsBlockAndListsItsUnnamedWordsByOffset)
{
    const plat_dump_span_list &l = list_of("PMAC0_REG");
    std::vector<uint8_t> b((l.spans[0].end - l.spans[0].start) * l.count, 0);
    b[8] = 0x78;  // region 0, offset 8
    const std::vector<std::string> lines = host::crash_dump_region_lines("PMAC0_REG", b);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "    region 0: PMAC0_BASE +0x0..+0x1000, 1024 words, 1 non-zero");
    ASSERT_GE(lines.size(), 4u);
    // The block's first word carries the block's name; the others have none.
    EXPECT_EQ(lines[1], reg_line("PMAC0_BASE", PMAC0_BASE, 0));
    char t[160];
    snprintf(t, sizeof t, "      +0x%-26x 0x%08x 0x%08x", 8u, PMAC0_BASE + 8, 0x78u);
    EXPECT_EQ(lines[2], t);
    EXPECT_EQ(lines[3], "    region 1: PMAC0_BASE +0x9000..+0xa000, 1024 words, 0 non-zero");
}

TEST(CrashDumpRegs, AnEntryWhoseBytesAreNotItsRegionsIsNotDecoded)
{
    std::vector<uint8_t> b = entry_bytes(list_of("WLSX_REG"));
    EXPECT_FALSE(host::crash_dump_region_lines("WLSX_REG", b).empty());
    b.pop_back();
    EXPECT_TRUE(host::crash_dump_region_lines("WLSX_REG", b).empty());
    b.clear();
    EXPECT_TRUE(host::crash_dump_region_lines("WLSX_REG", b).empty());
    EXPECT_TRUE(host::crash_dump_region_lines("CMEM", std::vector<uint8_t>(0xC000)).empty());
    EXPECT_TRUE(host::crash_dump_region_lines("", {}).empty());
}

TEST(CrashDumpRegs, TheNameTableHoldsTheHeadersRegistersAndBases)
{
    EXPECT_EQ(host::chip_reg_name_at(TQM_IDLE), "TQM_IDLE");
    EXPECT_EQ(host::chip_reg_name_at(LREO_RXDMA_KICK(1)), "LREO_RXDMA_KICK(1)");  // the register before its base
    EXPECT_EQ(host::chip_reg_name_at(TQM_IDLE + 4), "TQM_BUSY_C");
    EXPECT_EQ(host::chip_reg_name_at(TQM_IDLE + 2), "");
    EXPECT_EQ(host::chip_block_place(TQM_BASE), "TQM_BASE");
    EXPECT_EQ(host::chip_block_place(TQM_IDLE), "TQM_BASE+0x460");
    EXPECT_EQ(host::chip_block_place(WLSX_BASE_ADDR - 4), "0xe4fffffc");
}
