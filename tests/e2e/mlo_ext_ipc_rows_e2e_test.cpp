// The multi-link IPC rings of a three-chip access point (wlanhost --mlo
// --ext A,B): at its multi-link set-up each image sets up the rings of its
// own link and fills its rows of the group's shared configuration block,
// which the chip models read to move ring entries between the chips.  The
// integrated image's rows are read from its register trace, the attached
// images' from their watched-write logs.  The REO and TQM rows of every
// image are these bytes, the link id in bits 1-3 of each configuration
// word being the image's own; the attached images add the WBM rows of
// both roles.
// Each image logs its set-up once and ends with 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/ext_watch_log.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::image_text;

/* MAC 0's block words of slots 0-9 (configuration, pointer address low
 * word and high byte, enable), as offsets from the register base. */
constexpr uint32_t kCtrl = 0xAA1070u, kLo = 0xAA10B0u, kHi = 0xAA10F0u, kEnable = 0xAA1130u;
constexpr uint32_t kIntBase = 0xE5000000u;
const char kTrace[] = "--trace=0xE5AA1030-0xE5AA1170";

std::string watch_list()
{
    std::string s;
    for (uint32_t row : {kCtrl, kLo, kHi, kEnable})
        for (uint32_t k = 0; k < 10; k++) {
            char b[16];
            std::snprintf(b, sizeof b, "%s0x%X", s.empty() ? "" : ",", row + 4 * k);
            s += b;
        }
    return s;
}

std::string run_file(const std::string &what, int link)
{
    return test_support::run_path("mlo_ext_ipc-link" + std::to_string(link) + what);
}

/* One slot's golden words, the link bits of the configuration word
 * cleared; the pointer register's bus address as the integrated and the
 * attached image write it. */
struct slot_rows {
    uint32_t slot, ctrl, lo_int, lo_ext, hi, enable;
};
/* Both builds: the REO's producers of role 0 and role 1 on slots 0 and 6,
 * their consumers on slots 1 and 7; the TQM's sources of role 0 and 1 on
 * slots 2 and 8, its destinations on 3 and 9, at registers 4 bytes higher
 * on the attached chip. */
const slot_rows kBoth[] = {
    {0, 0x71, 0x00942870, 0x00942870, 0x10, 1},
    {1, 0x61, 0x00A38188, 0x00A38188, 0x10, 1},
    {6, 0x11, 0x00942900, 0x00942900, 0x10, 1},
    {7, 0x01, 0x00A38218, 0x00A38218, 0x10, 1},
    {2, 0x91, 0x00A3C69C, 0x00A3C6A0, 0x10, 1},
    {3, 0x81, 0x00A3C57C, 0x00A3C580, 0x10, 1},
    {8, 0x31, 0x00A3C72C, 0x00A3C730, 0x10, 1},
    {9, 0x21, 0x00A3C60C, 0x00A3C610, 0x10, 1},
};
/* The attached images only: the WBM's role 0 on slot 4, role 1 on slot
 * 5; chip mode 0 puts the high byte in the high-byte row. */
const slot_rows kWbm[] = {
    {4, 0xB1, 0, 0x00A35360, 0x10, 0},
    {5, 0x11, 0, 0x00A353F0, 0x10, 0},
};

void expect_rows(const std::map<uint32_t, uint32_t> &last, const slot_rows &s, int link, const std::string &why)
{
    SCOPED_TRACE("slot " + std::to_string(s.slot));
    const uint32_t k = 4 * s.slot;
    ASSERT_EQ(last.count(kCtrl + k), 1u) << why;
    EXPECT_EQ(last.at(kCtrl + k), s.ctrl | (uint32_t)link << 1) << why;
    EXPECT_EQ(last.at(kLo + k), link == 0 ? s.lo_int : s.lo_ext) << why;
    EXPECT_EQ(last.at(kHi + k), s.hi) << why;
    EXPECT_EQ(last.count(kEnable + k) ? last.at(kEnable + k) : 0u, s.enable) << why;
}

}  // namespace

TEST(MloExtIpcRowsE2E, EveryImageFillsItsRowsOfTheSharedBlockAtTheMultiLinkSetUp)
{
    for (int k = 0; k < 3; k++)
        for (const char *what : {".log", ".regs"})
            unlink(run_file(what, k).c_str());
    const wlanhost_lines::run_result r = wlanhost_lines::run(
        "mlo_ext_ipc",
        {"--mlo", "--ext", "A,B", kTrace},
        {{"WLANFW_EXT_WATCH_LOG", test_support::run_path("mlo_ext_ipc.regs")}, {"WLANFW_EXT_WATCH", watch_list()}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("; three images"), std::string::npos) << r.out;

    for (int link = 0; link < 3; link++) {
        SCOPED_TRACE("link " + std::to_string(link));
        const std::string l = image_text(r.out, link);
        EXPECT_TRUE(wlanhost_lines::in_order(l, {"mlo ready: pdev 0", "image ended with exit code 0"})) << l;
        const std::string log = wlanhost_lines::read_text(run_file(".log", link));
        const std::string set_up =
            "MLO IPC rings: link " + std::to_string(link) + ", " + (link == 0 ? "8" : "10") + " set up";
        EXPECT_EQ(count_of(log, set_up), 1u) << log;

        std::map<uint32_t, uint32_t> last;
        std::string why;
        if (link == 0) {
            why = l;
            for (const hwio_trace::write &w : hwio_trace::writes(l))
                last[w.addr - kIntBase] = w.value;
        } else {
            why = wlanhost_lines::read_text(run_file(".regs", link));
            last = ext_watch_log::last_values(why);
        }
        for (const slot_rows &s : kBoth)
            expect_rows(last, s, link, why);
        for (const slot_rows &s : kWbm) {
            if (link == 0)
                EXPECT_EQ(last.count(kCtrl + 4 * s.slot), 0u) << "the integrated image sets up no WBM IPC ring";
            else
                expect_rows(last, s, link, why);
        }
    }
}
