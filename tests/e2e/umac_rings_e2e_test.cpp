// The UMAC rings come up with the host's WMI init, two processes: the host
// brings WLAN up and completes WMI init, then reads the SRNG register
// groups of the TCL command ring, a TQM status ring and the firmware-to-WBM
// ring over the firmware service and finds each ring programmed and
// enabled with its geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;

uint32_t host_read32(host::wlfw_host &fw, uint32_t addr) { return e2e::diag_read32(fw, addr); }

struct group_regs {
    uint32_t base_lo = 0, base_hi = 0, entry = 0, misc = 0;
};

struct seen {
    std::string failure;
    group_regs tcl_cmd, tqm_status, wbm_fw;
};

group_regs read_group(host::wlfw_host &fw, uint32_t g)
{
    return {host_read32(fw, g), host_read32(fw, g + 4), host_read32(fw, g + 8), host_read32(fw, g + 0x10)};
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    s.tcl_cmd = read_group(h.fw, 0xE5A44BE0u);
    s.tqm_status = read_group(h.fw, 0xE5A3C304u);
    s.wbm_fw = read_group(h.fw, 0xE5A344E4u);
    h.fw.mode(4);
}

TEST(UmacRingsE2E, WmiInitBringsTheRingsUpInTheirGroups)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_EQ(s.failure, "") << run.log;
    EXPECT_EQ(run.code, 0) << run.log;
    struct row {
        const char *name;
        group_regs g;
        uint32_t entry_words, ring_words;
    };
    const row rows[] = {{"TCL command ring", s.tcl_cmd, 8, 8 * 16},
                        {"TQM status ring", s.tqm_status, 20, 20 * 768},
                        {"WBM firmware ring", s.wbm_fw, 8, 8 * 1024}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(r.g.base_lo, 0u);
        EXPECT_NE(r.g.base_lo, 0xDEADDEADu);
        EXPECT_EQ(r.g.base_hi >> 8, r.ring_words);
        EXPECT_EQ(r.g.entry, r.entry_words);
        EXPECT_NE(r.g.misc & 0x40u, 0u); /* enabled */
    }
}

}  // namespace
