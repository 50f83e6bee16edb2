// A UMAC fatal of the PCIe radio driven as the host drives the image:
// wlanhost --pcie brings WLAN up, then the chip model raises a UMAC
// source's fatal bit with the UMAC's interrupt.  The interrupt reaches WLAN
// RT0's signal, whose handler runs the UMAC group handlers; the fatal bit
// is logged by the WAL (the image prints its log's tail as it ends) and,
// under the stop-on-fatal setting, ends the image with the assertion's line
// in the exit record, on RT0, from the WAL's UMAC handler.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(PcieUmacFatal, AFatalRaisedInTheChipReachesTheUmacHandlerOnRt0AndStopsTheImage)
{
    struct row {
        const char *name;
        const char *raise;
        const char *line; /* the WAL's fatal line in the image's log */
    } const rows[] = {
        {"TQM0 bit 0", "chip umac-raise 13 0x1\n", "image log: TQM0 panic interrupt mask : 0x1, total count 0x1\n"},
        {"GXI bit 1", "chip umac-raise 16 0x2\n", "image log: GXI panic interrupt mask : 0x2, total count 0x1\n"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        const std::string script = test_support::run_path("pcie_umac_fatal.wlh");
        const std::string rec = test_support::run_path("pcie_umac_fatal.exit");
        {
            std::ofstream(script) << "wlan up\nwmi init vdevs=4 peers=32\n" << c.raise;
        }
        auto r = wlanhost_lines::run_pcie("pcie_umac_fatal", {"--trace", "--script", script, "--exit-record", rec});
        ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err;
        EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                             {"<- wmi event 0x1 SERVICE_READY_EVENTID ",
                                              "the chip raises UMAC source ",
                                              "exit record received over the host link",
                                              "== UMAC fatal: the image stopped on a fatal error",
                                              /* the assertion's line, 6148 */
                                              "    parameters 0x",
                                              " 0x1804 0x0,",
                                              "  thread \"WLAN RT0\"",
                                              " wal_umac_intr_hdlr(",
                                              " wal_umac_intr_dispatch()",
                                              " wal_dev_intr_sig_hdlr("}))
            << r.out.substr(r.out.find("the chip raises"), 6000);
        EXPECT_EQ(wlanhost_lines::count_of(r.out, c.line), 1u) << r.out.substr(r.out.find("the chip raises"), 6000);
    }
}

}  // namespace
