// The board-data attach as the host drives it: wlanhost downloads an image
// built by the host's builder (--bdf), the WLAN start attaches it, and the
// decoded binary log (the attach's own account of the regions it carved)
// and the register trace (--trace) show what the attach made of it.  With configuration byte 402 = 7 the radar detector is
// attached (its notification's line) and the ten calibration-database mask
// lines are logged; the register defaults follow in their order with the
// microsecond timer loaded twice among them.  With byte 402 = 0 no
// detector is attached.  The checksum covers the bytes the configuration
// lays out (191488 for 7), no more; an image shorter than that, or whose
// checksum fails, is left unattached (the failure logged), and the image
// runs on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/bdf_attach_rig.h"
#include "tests/support/hwio_trace.h"

namespace bdf_attach_e2e {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

const char kScript[] = "wlan up\n"
                       "wmi init vdevs=16 peers=512\n"
                       "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                       "vdev start 0 freq=5180 width=80 streams=2\n"
                       "vdev stop 0\n"
                       "vdev down 0\n"
                       "log wait\n"
                       "vdev delete 0\n"
                       "wlan down\n";

struct run {
    wlanhost_traced::run_result r;
    std::string log;
};

run attach_run(const std::string &name, const std::vector<uint8_t> &img)
{
    const std::string bdf = test_support::run_path(name + ".bdf");
    std::ofstream(bdf, std::ios::binary).write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    const std::string log = test_support::run_path(name + ".log");
    unlink(log.c_str());
    run out;
    out.r = wlanhost_traced::run(name, kScript, {"--seconds", "0", "--bdf", bdf});
    out.log = read_text(log);
    return out;
}

int index_of(const std::vector<hwio_trace::write> &w, uint32_t addr, uint32_t value, int from = 0)
{
    for (int i = from; i < (int)w.size(); i++)
        if (w[i].addr == addr && w[i].value == value)
            return i;
    return -1;
}

TEST(BdfAttachE2e, ConfigurationSevenAttachesTheDetectorAndWritesTheDefaultsInOrder)
{
    const run x = attach_run("bdf_attach_7", host::bdf_image(7));
    ASSERT_EQ(x.r.code, 0) << x.r.out;
    EXPECT_NE(x.r.out.find("   board data: 191488 bytes, byte 402 = 0x07 (A at 40960, B at 63488, C at 122880; radar "
                           "detector), checksum 0xffff over 191488 bytes\n"),
              std::string::npos)
        << x.r.out;
    const char *const masks[] = {"A[0]", "A[1]", "A[2]", "A[3]", "A[4]", "B[0]", "B[1]", "B[2]", "B[3]", "B[4]"};
    size_t at = 0;
    for (const char *m : masks) {
        const std::string text = std::string("CALDB: supportedsubBandsIncalDB_") + m + ": 0x";
        EXPECT_EQ(count_of(x.log, text), 1u) << text << "\n" << x.log;
        const size_t here = x.log.find(text);
        EXPECT_GE(here, at) << "in order: " << text;
        at = here == std::string::npos ? at : here;
    }
    EXPECT_EQ(count_of(x.log, " ol_if_dfs:"), 1u) << x.log;
    EXPECT_EQ(count_of(x.log, ": called; ptr=0x"), 1u) << x.log;
    EXPECT_EQ(count_of(x.log, "error in BDF CRC sum"), 0u) << x.log;

    EXPECT_EQ(count_of(x.log,
                       "phyrf_bdf_attach: configuration 0x7, 191488 bytes, region A at 40960, B at 63488, "
                       "C at 122880"),
              1u)
        << "the image's own account of what it carved\n"
        << x.log;

    /* The defaults as the trace shows them, in order: every write of the
     * table (a field write shows the register as it holds it after, so
     * only the whole-register writes name their value), the microsecond
     * timer loaded after the timer's setting and again after the last. */
    constexpr int64_t any = -1;
    const struct {
        uint32_t addr;
        int64_t value;
    } table[] = {{0xE5A34058u, 22},       {0xE5A40030u, any},        {0xE5A40030u, any}, {0xE5A3407Cu, any},
                 {0xE5140020u, any},      {0xE5A40030u, 0x0FFF0000}, {0xE5A300E4u, any}, {0xE5A300E4u, any},
                 {0xE5A300E8u, any},      {0xE5A300E8u, any},        {0xE5A300F0u, any}, {0xE5A300ECu, any},
                 {0xE5A34074u, 4},        {0xE5A34058u, 32},         {0xE5A34094u, 0},   {0xE5A34040u, 0},
                 {0xE5A34044u, 0},        {0xE5A340A4u, 0x00300030}, {0xE5A340A8u, any}, {0xE5A340A8u, any},
                 {0xE5A340ACu, any},      {0xE5A3C46Cu, any},        {0xE5A3C004u, any}, {0xE5A3C030u, 0x20F},
                 {0xE5A38D7Cu, 0x200000}, {0xE5B42000u, any},        {0xE5B42008u, any}, {0xE5A340B0u, any},
                 {0xE5A340B4u, any},      {0xE5A446F0u, any},        {0xE5A446F4u, any}, {0xE5A44EC4u, any},
                 {0xE5A44EC8u, any},      {0xE5A38B18u, 0x03E80FA0}, {0xE5A3C468u, any}, {0xE5A3C000u, any},
                 {0xE5A34090u, any},      {0xE5B42008u, any}};
    const std::vector<hwio_trace::write> w = hwio_trace::writes(x.r.out);
    const int first = index_of(w, 0xE5A34058u, 22);
    ASSERT_GE(first, 0) << "the first default";
    int last = first;
    for (size_t k = 1; k < sizeof table / sizeof table[0]; k++) {
        int i = last + 1;
        while (i < (int)w.size() &&
               !(w[i].addr == table[k].addr && (table[k].value == any || w[i].value == (uint32_t)table[k].value)))
            i++;
        ASSERT_LT(i, (int)w.size()) << "row " << k << ": " << std::hex << table[k].addr;
        last = i;
    }
    int loads = 0;
    for (int i = first; i <= last; i++)
        loads += w[i].addr == 0xE5B42008u ? 1 : 0;
    EXPECT_EQ(loads, 2) << "the timer loaded twice among the defaults";
    EXPECT_EQ(hwio_trace::values_to(w, 0xE5A38B18u).back(), 0x03E80FA0u);
}

TEST(BdfAttachE2e, ConfigurationZeroAttachesNoDetector)
{
    const run x = attach_run("bdf_attach_0", host::bdf_image(0));
    ASSERT_EQ(x.r.code, 0) << x.r.out;
    EXPECT_EQ(count_of(x.log, "CALDB: supportedsubBandsIncalDB_"), 10u) << x.log;
    EXPECT_EQ(count_of(x.log, ": called; ptr="), 0u) << x.log;
    EXPECT_EQ(count_of(x.log, "error in BDF CRC sum"), 0u) << x.log;
    EXPECT_EQ(count_of(x.log, "phyrf_bdf_attach: configuration 0x0, 40960 bytes, region A at 0, B at 0, C at 0"), 1u)
        << "no region\n"
        << x.log;
    /* The receiver DC-offset state starts afresh after the marks: one PHY,
     * four profile columns, the first final case asking for a calibration. */
    const size_t marks = x.log.rfind("CALDB: supportedsubBandsIncalDB_B[4]");
    const size_t tables = x.log.find("NUM_PHY_FOR_SM | 1, MAX_COLUMN_FOR_PREVIOUS_PROFILE |4");
    const size_t cases = x.log.find("RxDcoCal->g_previous_rxdcofinalCase[0]=1,");
    ASSERT_NE(tables, std::string::npos) << x.log;
    ASSERT_NE(cases, std::string::npos) << x.log;
    EXPECT_GT(tables, marks);
    EXPECT_GT(cases, tables);
    EXPECT_EQ(count_of(x.log, "rf_RxdcoGlobalVar_Initial: "), 2u) << x.log;
    const std::vector<hwio_trace::write> w = hwio_trace::writes(x.r.out);
    EXPECT_GE(index_of(w, 0xE5A38B18u, 0x03E80FA0u), 0) << "the defaults close the attach";
}

TEST(BdfAttachE2e, TheChecksumCoversTheLengthTheConfigurationLaysOut)
{
    /* Configuration 7 lays out 191488 bytes: what the host sends past them
     * is not summed, and an image two bytes short of them is refused. */
    struct row {
        const char *name;
        std::vector<uint8_t> img;
        bool attached;
    };
    std::vector<uint8_t> longer = host::bdf_image(7);
    longer.push_back(0x12);
    longer.push_back(0x34);
    std::vector<uint8_t> shorter = host::bdf_image(7);
    shorter.resize(shorter.size() - 2);
    const row rows[] = {{"bdf_attach_longer", longer, true}, {"bdf_attach_shorter", shorter, false}};
    for (const row &r : rows) {
        const run x = attach_run(r.name, r.img);
        ASSERT_EQ(x.r.code, 0) << r.name << "\n" << x.r.out;
        EXPECT_EQ(count_of(x.log, ": called; ptr="), r.attached ? 1u : 0u) << r.name << "\n" << x.log;
        EXPECT_EQ(count_of(x.log, "error in BDF CRC sum"), 0u) << r.name;
        EXPECT_EQ(count_of(x.log, "CALDB: supportedsubBandsIncalDB_"), 10u) << r.name;
    }
}

TEST(BdfAttachE2e, ABadChecksumIsLoggedAndTheImageRunsOn)
{
    const run x = attach_run("bdf_attach_bad", bdf_attach_rig::image_bad_sum(7));
    ASSERT_EQ(x.r.code, 0) << "the image went on: " << x.r.out;
    EXPECT_EQ(count_of(x.log, "error in BDF CRC sum = "), 1u) << x.log;
    EXPECT_EQ(count_of(x.log, ": called; ptr="), 0u) << "no detector on a refused image\n" << x.log;
    EXPECT_EQ(count_of(x.log, "phyrf_bdf_attach: configuration 0x"), 0u) << "nothing carved\n" << x.log;
    EXPECT_NE(x.r.out.find(" 0 failed"), std::string::npos) << "every step passed: " << x.r.out;
}

}  // namespace bdf_attach_e2e
