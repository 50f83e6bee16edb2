// A multi-link access point over three chips, as wlanhost --mlo --ext A,B
// drives it: link 0 on wlanfw_int at 2437 MHz, link 1 on wlanfw_ext_a at
// 5180 MHz and link 2 on wlanfw_ext_b at 5955 MHz, one group of three.
// Every image reaches WMI ready and the multi-link set-up, hears both
// partners' vdev starts and holds an ML BSS of three links; each link
// beacons on its own air; each image's identity registers (an attached
// chip's as its register-write log shows them, the integrated image's as
// its trace does) name its own link and both partners with their valid
// bits; all three end with 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/ext_watch_log.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::image_text;

/* The attached chip's identity registers. */
constexpr uint32_t kLinkFields = 0xA4016Cu; /* 3 bits each: own, first partner, second partner */
constexpr uint32_t kLinkValid = 0xA40170u;  /* bit 0 own, 1 first partner, 2 second */
constexpr uint32_t kOwnLink = 0xA3C00Cu;
/* The integrated image's register window, and the trace of its writes
 * from the own-link register to the valid bits. */
constexpr uint32_t kIntBase = 0xE5000000u;
const char kTrace[] = "--trace=0xE5A3C00C-0xE5A40170";

/* The scenario's links (mlo_ext3.wlh). */
struct link_case {
    int link;
    const char *image, *bssid, *mhz;
    int partners[2]; /* the other links, in the order of the chip table */
};
const link_case kLinks[] = {
    {0, "/wlanfw_int as chip 0 ", "02:4d:4c:44:00:31", "2437", {1, 2}},
    {1, "/wlanfw_ext_a as chip 1 ", "02:4d:4c:44:00:41", "5180", {0, 2}},
    {2, "/wlanfw_ext_b as chip 2 ", "02:4d:4c:44:00:51", "5955", {0, 1}},
};

std::string run_file(const std::string &what, int link)
{
    return test_support::run_path("mlo_ext3-link" + std::to_string(link) + what);
}

}  // namespace

TEST(MloExt3E2E, AnAccessPointHoldsThreeLinksOverTheIntegratedAndBothAttachedImages)
{
    for (int k = 0; k < 3; k++)
        for (const char *what : {".pcap", ".log", ".regs"})
            unlink(run_file(what, k).c_str());
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("mlo_ext3",
                            {"--mlo", "--ext", "A,B", kTrace, "--pcap", test_support::run_path("mlo_ext3.pcap")},
                            {{"WLANFW_EXT_WATCH_LOG", test_support::run_path("mlo_ext3.regs")},
                             {"WLANFW_EXT_WATCH", "0xA4016C,0xA40170,0xA3C00C"}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; three images"), std::string::npos) << r.out;

    for (const link_case &c : kLinks) {
        SCOPED_TRACE("link " + std::to_string(c.link));
        const std::string l = image_text(r.out, c.link);
        EXPECT_EQ(count_of(l, c.image), 1u) << l;
        EXPECT_TRUE(wlanhost_lines::in_order(l,
                                             {"== WMI ready: status 0",
                                              "mlo setup complete: pdev 0 status 0",
                                              "mlo ready: pdev 0",
                                              ("vdev start: vdev 0 " + std::string(c.mhz) + " MHz").c_str(),
                                              "== vdev 0: up",
                                              "mlo teardown complete: pdev 0 status 0",
                                              "== WLAN is down",
                                              "image ended with exit code 0"}))
            << l;
        // Its own log: each partner's vdev start over the inter-chip
        // channel once, and the ML BSS with all three links.
        const std::string log = wlanhost_lines::read_text(run_file(".log", c.link));
        for (int p : c.partners)
            EXPECT_EQ(count_of(log,
                               "vdev_start_ipc_handler is_link_local= 0 is_bridge_link = 0 "
                               "link_params.hw_link_id = " +
                                   std::to_string(p) + " "),
                      1u)
                << "partner " << p << "\n"
                << log;
        EXPECT_GE(count_of(log, "valid_link_bitmap = 0x7"), 1u) << log;

        // The identity registers as last written: the own link, then both
        // partners, each valid; the attached chips' as their register-write
        // logs show them, the integrated image's as its trace does.
        std::string regs = wlanhost_lines::read_text(run_file(".regs", c.link));
        std::map<uint32_t, uint32_t> last = ext_watch_log::last_values(regs);
        if (c.link == 0) {
            EXPECT_EQ(regs, "") << "the integrated image has no attached chip's log";
            regs = l;
            for (const hwio_trace::write &w : hwio_trace::writes(l))
                last[w.addr - kIntBase] = w.value;
        }
        ASSERT_EQ(last.count(kLinkFields), 1u) << regs;
        ASSERT_EQ(last.count(kLinkValid), 1u) << regs;
        const uint32_t fields = last.at(kLinkFields);
        EXPECT_EQ(fields & 7u, (uint32_t)c.link) << regs;
        EXPECT_EQ(fields >> 3 & 7u, (uint32_t)c.partners[0]) << regs;
        EXPECT_EQ(fields >> 6 & 7u, (uint32_t)c.partners[1]) << regs;
        EXPECT_EQ(last.at(kLinkValid) & 7u, 7u) << regs;
        EXPECT_EQ(last.at(kOwnLink), (uint32_t)c.link) << regs;
    }

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    for (const link_case &c : kLinks) {
        SCOPED_TRACE("link " + std::to_string(c.link));
        // Its access point's beacons, on its own channel only.
        EXPECT_EQ(test_support::tshark_lines(run_file(".pcap", c.link),
                                             "-T fields -E separator='|' -Y 'wlan.fc.type_subtype == 8' "
                                             "-e wlan.bssid -e wlan_radio.frequency 2>/dev/null | sort -u"),
                  std::vector<std::string>{std::string(c.bssid) + "|" + c.mhz});
    }
}
