// The crash dump as the host gets it: wlanhost brings WLAN up, asks the
// image to assert on a WLAN thread (WMI recovery test "assert now"), and
// after the stop fetches the dump index and every named dump from the
// memory it can still read and saves them as a file, whose index is checked
// here, and wlancrash prints its register entries register by register with
// the values the model held (those the trace saw written among them).  The host side's parsing of the 56-byte index entries (golden
// bytes, refusals) and of saved files is tested in this process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "chips/int/regs.h"
#include "host/chip_reg_names.h"
#include "host/crash_dump.h"
#include "host/image_proc.h"
#include "hw/hw_phy_regs.h"
#include "platform/debug/platform_dump_regions.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

struct want_entry {
    const char *name;
    uint32_t size;
};
/* A register entry's size: the bytes of its regions. */
uint32_t span_bytes(const char *name)
{
    for (const plat_dump_span_list &l : PLAT_DUMP_SPAN_LISTS) {
        if (strcmp(l.name, name) != 0)
            continue;
        uint32_t n = 0;
        for (uint32_t i = 0; i < l.count; i++)
            n += l.spans[i].end - l.spans[i].start;
        return n;
    }
    return 0;
}
const want_entry kWant[] = {
    {"UMAC_REG", span_bytes("UMAC_REG")},
    {"CMEM", 0xC000},
    {"DMAC_REG", span_bytes("DMAC_REG")},
    {"PMAC0_REG", span_bytes("PMAC0_REG")},
    {"WLSX_REG", span_bytes("WLSX_REG")},
    {"PHYA0_REG", span_bytes("PHYA0_REG")},
    {"PHYA0_PHYTD1_REG", span_bytes("PHYA0_PHYTD1_REG")},
    {"PHYA0_RF_REG", span_bytes("PHYA0_RF_REG")},
    {"PHYDBG_A0", 0x10000},
    {"DYN_REG", 0},
};

/* The last value the image wrote to each register, from the stand-ins'
 * trace of register writes ("hwio write 0xADDR = 0xVALUE"). */
std::map<uint32_t, uint32_t> last_writes(const std::string &out)
{
    std::map<uint32_t, uint32_t> w;
    const std::string mark = "hwio write 0x";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        unsigned a = 0, v = 0;
        if (sscanf(out.c_str() + at, "hwio write 0x%x = 0x%x", &a, &v) == 2)
            w[a] = v;
    }
    return w;
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(CrashDumpE2e, WlanhostSavesTheDumpOfAWlanThreadAssertion)
{
    const std::string file = test_support::run_path("crash_dump.bin");
    unlink(file.c_str());
    // The common MAC's timer and routing registers are plain registers of
    // the model: their trace says what the dump must hold.
    char trace[64];
    snprintf(trace, sizeof trace, "--trace=0x%08x-0x%08x", CMAC_TIMER_CTRL, CMAC_ROUTE4 + 3);
    auto p = wlanhost_run::start({"--timeout",
                                  "60",
                                  trace,
                                  "--crash-dump",
                                  file,
                                  "--log",
                                  test_support::run_path("crash_dump.log"),
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(180s);
    ASSERT_TRUE(code.has_value());
    const std::string out = p->out();
    ASSERT_EQ(*code, 0) << out << p->err();
    EXPECT_NE(out.find("-> wmi cmd 0x1d008 RECOVERY_TEST_CMDID"), std::string::npos) << out;
    EXPECT_NE(out.find("crash dump: index at 0x"), std::string::npos) << out;
    EXPECT_EQ(out.find("(not readable)"), std::string::npos) << out;
    EXPECT_NE(out.find("image ended with exit code 3 (fatal stop)"), std::string::npos) << out;
    // The assertion, decoded with its text, file and line, on the WLAN thread that took the command.
    EXPECT_NE(
        out.find("  assertion failed: \"Assertion type != WMI_RECOVERY_TEST_ASSERT_NOW failed\" at wlan_wmi:1748"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("  thread \"WLAN RT0\""), std::string::npos) << out;

    std::vector<uint8_t> bytes = read_file(file);
    host::crash_dump d;
    ASSERT_TRUE(host::crash_dump_load_file(bytes, d)) << bytes.size() << " bytes";
    ASSERT_EQ(d.entries.size(), std::size(kWant));
    size_t total = std::size(kWant) * host::CRASH_DUMP_ENTRY_SIZE;
    uint64_t prev_end = 0;
    for (size_t i = 0; i < d.entries.size(); i++) {
        const host::crash_dump_entry &e = d.entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.name, kWant[i].name);
        EXPECT_EQ(e.size, kWant[i].size);
        /* Every dump buffer lies in the image's memory (the region-table row
         * of its arenas): on the bus, 8-byte aligned, allocated in order. */
        EXPECT_NE(e.paddr, 0u);
        EXPECT_EQ(e.paddr % 8, 0u);
        EXPECT_GE(e.paddr, prev_end);
        prev_end = e.paddr + e.size;
        /* Stamped by the exit dump, in table order. */
        EXPECT_GE(e.t_end, e.t_start);
        if (i > 0) {
            EXPECT_GE(e.t_start, d.entries[i - 1].t_end);
        }
        total += e.size;
    }
    EXPECT_EQ(bytes.size(), total);

    // wlancrash reads the saved dump back: its index, entry by entry.
    auto c = host::image_proc::start(WLANCRASH_PATH, {"--image", WLANFW_INT_PATH, file});
    ASSERT_TRUE(c);
    auto ccode = c->wait_exit(120s);
    EXPECT_EQ(ccode, 0) << c->err();
    EXPECT_NE(c->out().find(file + ": crash dump, 10 entries\n  UMAC_REG "), std::string::npos) << c->out();
    // A register entry region by region, its registers by name with the
    // values the model held: those the trace saw written come out as
    // written, and the rest as the saved bytes hold them.
    const std::map<uint32_t, uint32_t> written = last_writes(out + p->err());
    size_t seen = 0;
    for (const auto &[addr, value] : written) {
        const std::string name = host::chip_reg_name_at(addr);
        if (name.empty())
            continue;
        char line[160];
        snprintf(line, sizeof line, "      %-28s 0x%08x 0x%08x\n", name.c_str(), addr, value);
        EXPECT_NE(c->out().find(line), std::string::npos) << line << c->out();
        seen += value != 0;
    }
    EXPECT_GE(seen, 3u) << "the trace saw the timers and routes programmed";
    for (size_t i = 0; i < d.entries.size(); i++) {
        const std::vector<std::string> regs = host::crash_dump_region_lines(d.entries[i].name, d.data[i]);
        if (regs.empty())
            continue;
        SCOPED_TRACE(d.entries[i].name);
        std::string all;
        for (const std::string &l : regs)
            all += l + "\n";
        EXPECT_NE(c->out().find(all), std::string::npos);
    }
    // Every other entry's non-zero words: their count, then the first of
    // them by offset and value, as the saved bytes hold them.
    for (size_t i = 0; i < d.entries.size(); i++) {
        SCOPED_TRACE(d.entries[i].name);
        const std::vector<uint8_t> &b = d.data[i];
        if (!host::crash_dump_region_lines(d.entries[i].name, b).empty())
            continue;
        std::vector<std::string> words;
        for (size_t off = 0; off + 4 <= b.size(); off += 4) {
            const uint32_t w = b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
            char t[40];
            snprintf(t, sizeof t, "    +0x%05zx 0x%08x\n", off, w);
            if (w != 0)
                words.push_back(t);
        }
        const size_t at = c->out().find("  " + host::crash_dump_line(d.entries[i]));
        ASSERT_NE(at, std::string::npos) << c->out();
        if (b.empty())
            continue;
        const std::string count =
            ", " + std::to_string(words.size()) + " non-zero words of " + std::to_string(b.size() / 4);
        EXPECT_EQ(c->out().compare(at + 2 + host::crash_dump_line(d.entries[i]).size(), count.size(), count), 0)
            << c->out().substr(at, 200);
        size_t next = c->out().find('\n', at) + 1;
        for (size_t k = 0; k < words.size() && k < 32; k++) {
            EXPECT_EQ(c->out().compare(next, words[k].size(), words[k]), 0) << c->out().substr(next, 40);
            next += words[k].size();
        }
    }
    unlink(file.c_str());
}

/* ---- the host's parser ------------------------------------------------------------------- */

TEST(CrashDumpIndex, EntryPacksToTheGoldenBytesAndParsesBack)
{
    host::crash_dump_entry e;
    e.name = "PHYA0_PHYTD1_REG";
    e.paddr = 0x0000001234ABCDEFull;
    e.size = 0x296E0;
    e.t_start = 0x0102030405060708ull;
    e.t_end = 0x1112131415161718ull;
    const uint8_t golden[host::CRASH_DUMP_ENTRY_SIZE] = {
        'P', 'H', 'Y', 'A', '0', '_', 'P', 'H', 'Y', 'T', 'D', '1', '_', 'R', 'E', 'G', 0, 0, 0, 0,  // name
        0, 0, 0, 0,                                                                                  // reserved
        0xEF, 0xCD, 0xAB, 0x34, 0x12, 0x00, 0x00, 0x00,                                              // paddr
        0xE0, 0x96, 0x02, 0x00,                                                                      // size
        0, 0, 0, 0,                                                                                  // reserved
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,                                              // start
        0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,                                              // end
    };
    uint8_t packed[host::CRASH_DUMP_ENTRY_SIZE];
    host::crash_dump_pack_entry(e, packed);
    EXPECT_EQ(0, memcmp(packed, golden, sizeof golden));
    host::crash_dump_entry back;
    ASSERT_TRUE(host::crash_dump_parse_entry(golden, sizeof golden, back));
    EXPECT_EQ(back.name, e.name);
    EXPECT_EQ(back.paddr, e.paddr);
    EXPECT_EQ(back.size, e.size);
    EXPECT_EQ(back.t_start, e.t_start);
    EXPECT_EQ(back.t_end, e.t_end);
}

struct bad_entry {
    const char *what;
    size_t at;
    uint8_t value;
    size_t len;
};

class CrashDumpBadEntry : public ::testing::TestWithParam<bad_entry> {};

TEST_P(CrashDumpBadEntry, IsRefused)
{
    uint8_t b[host::CRASH_DUMP_ENTRY_SIZE] = {'C', 'M', 'E', 'M'};
    host::crash_dump_entry e;
    ASSERT_TRUE(host::crash_dump_parse_entry(b, sizeof b, e));  // the base is good
    b[GetParam().at] = GetParam().value;
    EXPECT_FALSE(host::crash_dump_parse_entry(b, GetParam().len, e));
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashDumpBadEntry,
                         ::testing::Values(bad_entry{"empty_name", 0, 0, 56},
                                           bad_entry{"control_char", 1, 0x07, 56},
                                           bad_entry{"not_zero_padded", 10, 'X', 56},
                                           bad_entry{"no_terminator", 19, 'X', 56},
                                           bad_entry{"short", 0, 'C', 55}),
                         [](const auto &i) { return std::string(i.param.what); });

TEST(CrashDumpIndex, FetchFindsTheIndexAndReadsOnlyWhatLiesInMemory)
{
    /* Block 1 at 0x10000: junk, then a two-entry index at 0x10010; block 2
     * holds the first entry's bytes; the second entry points nowhere. */
    std::vector<uint8_t> blk(0x200, 0x55);
    host::crash_dump_entry a{"UMAC_REG", 0x20000, 8, 1, 2}, b{"CMEM", 0x90000, 4, 3, 4};
    host::crash_dump_pack_entry(a, &blk[0x10]);
    host::crash_dump_pack_entry(b, &blk[0x10 + 56]);
    blk[0x10 + 112] = 0;  /* the run of entries ends here */
    host::crash_memory m;
    m.add(0x10000, blk);
    m.add(0x20000, {1, 2, 3, 4, 5, 6, 7, 8});
    host::crash_dump d;
    ASSERT_TRUE(host::crash_dump_fetch(m, d));
    EXPECT_EQ(d.index_paddr, 0x10010u);
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_TRUE(d.readable[0]);
    EXPECT_FALSE(d.readable[1]);
    std::vector<uint8_t> f = host::crash_dump_file_bytes(d);
    ASSERT_EQ(f.size(), 112u + 8);  /* unreadable: saved with size 0, no bytes */
    EXPECT_EQ(f[112], 1);
    EXPECT_EQ(f[119], 8);

    host::crash_dump back;
    ASSERT_TRUE(host::crash_dump_load_file(f, back));
    EXPECT_EQ(back.entries[1].name, "CMEM");
    EXPECT_EQ(back.entries[1].size, 0u);
    EXPECT_EQ(back.data[0], (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    f.pop_back();
    EXPECT_FALSE(host::crash_dump_load_file(f, back));  /* short of the first entry's bytes */
    EXPECT_FALSE(host::crash_dump_fetch(host::crash_memory(), d));
}

TEST(CrashDumpIndex, RamdumpChunksThatDoNotAddUpEndTheWalk)
{
    const std::string path = test_support::run_path("ramdump.bin");
    std::vector<uint8_t> f(4096 + 16, 0);
    const uint32_t hdr[4] = {0x4D41524Bu, 0x3000, 0x3000, 16};
    memcpy(f.data(), hdr, sizeof hdr);
    f[4096] = 0xAB;
    /* A second chunk that claims more bytes than the file has. */
    std::vector<uint8_t> bad(4096, 0);
    const uint32_t hdr2[4] = {0x4D41524Bu, 0x9000, 0x9000, 0x100000};
    memcpy(bad.data(), hdr2, sizeof hdr2);
    f.insert(f.end(), bad.begin(), bad.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(f.data()), f.size());
    host::crash_memory m;
    ASSERT_TRUE(m.load_ramdump(path));
    ASSERT_EQ(m.blocks().size(), 1u);
    ASSERT_NE(m.at(0x3000, 16), nullptr);
    EXPECT_EQ(*m.at(0x3000, 1), 0xAB);
    EXPECT_EQ(m.at(0x3000, 17), nullptr);
    EXPECT_EQ(m.at(0x9000, 1), nullptr);
    unlink(path.c_str());
}

TEST(CrashDumpE2e, PhydbgEntryHoldsTheFourBanksAsTheModelHoldsThem)
{
    const std::string file = test_support::run_path("crash_dump_phydbg.bin");
    unlink(file.c_str());
    /* The pdev's attach re-arms PHY 0's capture (the banks cleared, the
     * capture running); a trigger of seed 0x5EED from the air then fills
     * the banks before the assert.  The chip answers version 2, whose
     * banks are 8192 bytes. */
    constexpr uint32_t kSeed = 0x5EED;
    const std::string script = test_support::run_path("crash_dump_phydbg.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "air phydbg-trigger "
                          << kSeed
                          << " taken=1\n"
                             "wmi assert\n";
    setenv("ROOTPD_CHIPINFO_RADIO", "2", 1);
    auto p = wlanhost_run::start({"--timeout",
                                  "60",
                                  "--crash-dump",
                                  file,
                                  "--script",
                                  script,
                                  "--log",
                                  test_support::run_path("crash_dump_phydbg.log"),
                                  WLANFW_INT_PATH});
    unsetenv("ROOTPD_CHIPINFO_RADIO");
    ASSERT_TRUE(p);
    auto code = p->wait_exit(180s);
    ASSERT_TRUE(code.has_value());
    ASSERT_EQ(*code, 0) << p->out() << p->err();
    EXPECT_NE(p->out().find("-> air phydbg trigger 0x5eed: a running capture took it"), std::string::npos) << p->out();
    std::vector<uint8_t> bytes = read_file(file);
    host::crash_dump d;
    ASSERT_TRUE(host::crash_dump_load_file(bytes, d)) << bytes.size() << " bytes";
    size_t at = d.entries.size();
    for (size_t i = 0; i < d.entries.size(); i++)
        if (d.entries[i].name == "PHYDBG_A0")
            at = i;
    ASSERT_LT(at, d.entries.size());
    const std::vector<uint8_t> &b = d.data[at];
    ASSERT_EQ(d.entries[at].size, 32768u);
    ASSERT_EQ(b.size(), 32768u);
    size_t mismatches = 0;
    for (uint32_t bank = 0; bank < hw_phy_regs::CAP_CHAINS; bank++)
        for (uint32_t e = 0; e < hw_phy_regs::CAP_ENTRIES; e++)
            for (uint32_t w = 0; w < 2; w++) {
                const size_t off = bank * 8192u + e * 8u + w * 4u;
                const uint32_t got = b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
                if (got != hw_phy_regs::pattern_word(kSeed, bank, e, w) && mismatches++ < 4)
                    ADD_FAILURE() << "bank " << bank << " entry " << e << " word " << w << ": 0x" << std::hex << got;
            }
    EXPECT_EQ(mismatches, 0u);
    unlink(file.c_str());
}
