// AFC as wlanhost drives it: the host's AFC reset asks for a request,
// whose id the host answers with an AFC response laid in the image's AFC
// memory; the firmware checks it against the country's standard-power
// rules and reports the power rules (0x3A004), applies none of a response
// above the rules or of another request, and a clear sends the expiry.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/wmi_host_vdev_misc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace regdb_afc_e2e {

using wlanhost_lines::count_of;

/* The image runs as a process that asks the host for the AFC memory. */
wlanhost_lines::run_result run_script(const std::string &name, const std::string &body,
                                      std::initializer_list<const char *> greps)
{
    return wlanhost_lines::run_script(name, body, greps, {{"KORA_PROCESS_ID", "3"}});
}

TEST(RegdbAfcE2E, AResponseOfTheRequestWithinTheRulesReachesTheHostAndOthersAreNotApplied)
{
    const auto r = run_script("regdb_afc",
                              "regdb country US\n"
                              "vdev create 0 ap mac=02:0a:f5:10:20:71\n"
                              "vdev start 0 freq=6115 centre=6115 width=20\n"
                              "vdev up 0 bssid=02:0a:f5:10:20:71\n"
                              "afc reset\nsleep 50ms\n"
                              "afc reset\nsleep 50ms\n" /* the query runs: only the flag */
                              "afc response ttl=600 ranges=6105-6425:4,5945-6105:5 channels=131:33:30\nsleep 50ms\n"
                              /* The power event of the response, by its fields. */
                              "expect event 0x3a004 status=0 ttl=600 ranges=2 channels=1\n"
                              "afc response ranges=5945-6105:5.01\nsleep 50ms\n"
                              "expect event 0x3a004 status=1 ranges=0 channels=0\n"
                              "afc response request=5 ranges=5945-6105:3\nsleep 50ms\n"
                              "afc clear\nsleep 50ms\n"
                              "expect event 0x3a004 type=2 subtype=3\n"
                              "vdev down 0\n",
                              {"AFC", "REGDB"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    /* WMI init's default rules, per MAC: the image has neither an OTP
     * domain nor a board-data country (the database's log and the
     * offload's), so no default rules go out. */
    EXPECT_GE(count_of(r.out, "REGDB: neither OTP nor BDF valid value for country_code/domain_code."), 2u) << r.out;
    EXPECT_EQ(count_of(r.out, "REGDB: get valid country_code/domain_code from"), 0u);
    /* The reset's request, then the query runs. */
    EXPECT_EQ(count_of(r.out, "AFC : AFC Reset received while TTL running,AFC query request sent"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "AFC : Already query time is enabled,saving the reset flag"), 1u);
    EXPECT_EQ(count_of(r.out, "afc expiry: pdev 0 request "), 2u) << r.out;
    /* The response of the request: both ranges within the rules, sorted. */
    EXPECT_EQ(count_of(r.out, "AFC : AFC PSD within Regulatory PSD,AFC payload valid"), 2u) << r.out;
    EXPECT_EQ(count_of(r.out, "afc power: pdev 0 response "), 2u);
    EXPECT_EQ(count_of(r.out, "status 0 server code 0 ttl 600: 5945-6105@500 6105-6425@400 class 131 x1 ch 33@3000"),
              1u)
        << r.out;
    /* One hundredth above the rule: not applied, the status says why. */
    EXPECT_EQ(count_of(r.out, "AFC : AFC PSD greater than Regulatory PSD,AFC payload invalid"), 1u);
    EXPECT_EQ(count_of(r.out, "status 1 server code 0 ttl 86400:"), 1u) << r.out;
    /* Another request's response is discarded. */
    EXPECT_EQ(count_of(r.out, "AFC: Request ID mismatched  Request Id sent: "), 1u);
    EXPECT_EQ(count_of(r.out, "Received : 5"), 1u);
    /* The clear: a low-power mode remains. */
    EXPECT_EQ(count_of(r.out, "WMI_AFC_EXPIRY_EVENT_SWITCH_TO_LOW_POWER_MODE"), 1u);
    /* The request, the clear's expiry and the power event of the payload
     * not applied: 68 bytes each, their arrays empty. */
    EXPECT_EQ(count_of(r.out,
                       "<- wmi event 0x3a004 AFC_EVENTID len 68 tlvs [0x3df:8 0x3e0:12 0x3e1:24 0x12:0 0x12:0 "
                       "0x12:0]"),
              3u)
        << r.out;
    EXPECT_EQ(count_of(r.out, "subtype 3 (switch to low power)"), 1u);
}

TEST(RegdbAfcE2E, AHostPowerCommandOnTheHomeChannelComputesTheEmissionLimitsFromTheResponse)
{
    // A response of 4 dBm/MHz over 5945-6425 MHz, then the host's 6 GHz
    // power command with PSD levels on the home channel 6115 MHz (20 MHz):
    // the in-band PSD is the response's, 40 tenths of dB, and the EIRP of
    // the 20 MHz in use 13 dB above it (17 dBm), below the country's SP
    // EIRP.
    const std::vector<uint8_t> tpc = host::wmi_vdev_tpc_tlvs(0, {{6115, 4 * 20}}, {{6115, 4 * 4}}, {{6115, 4 * 17}});
    std::string hex;
    for (uint8_t b : tpc) {
        char h[3];
        snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    const auto r = run_script("regdb_afc_oobe",
                              "regdb country US\n"
                              "vdev create 0 ap mac=02:0a:f5:10:20:71\n"
                              "vdev start 0 freq=6115 centre=6115 width=20\n"
                              "vdev up 0 bssid=02:0a:f5:10:20:71\n"
                              "afc reset\nsleep 50ms\n"
                              "afc response ttl=600 ranges=5945-6425:4 channels=131:33:30\nsleep 50ms\n"
                              "expect event 0x3a004 status=0 ttl=600 ranges=1 channels=1\n"
                              "wmi raw 0x502b " +
                                  hex +
                                  "\nsleep 50ms\n"
                                  "vdev down 0\n",
                              {"AFC_CTL"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "AFC_CTL chan->band_center_freq1 6115, "), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "AFC_CTL - ch_bw 20 , ten_log10_bw 130, eirp 170, maxlim "), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "AFC_CTL :: OOBE_FR TIMING BW_20MHZ "), 1u);
    EXPECT_EQ(count_of(r.out, "AFC_CTL skipping OOBE computation"), 0u);
}

}  // namespace regdb_afc_e2e
