// An FTM session of the access point against the air's ASAP responder
// 15 m away, driven by wlanhost as a person drives it, for each report
// type the host can ask: per-frame reports (wlanhost's default) give the
// host a report of each FTM, each measured one with the four times of the
// exchange it follows up, and the last marked last; the aggregated types
// give one report of the burst.  tshark reads the exchange on the whole
// air's capture.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/rtt_ap.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace rtt_per_frame_e2e {

const std::string kAp = "02:0a:f5:10:20:31";
const std::string kAir = "02:0a:f5:10:20:40";

const std::string kApWithResponder = rtt_ap::with_responder(kAp, kAir, 15);

/* 2 x 15 m / c in the model's whole picoseconds. */
constexpr double kRtt15mPs = 100069.0;

/* One ranging report line as the host printed it. */
struct report_line {
    bool last = false;
    std::vector<int64_t> rtts;
    std::vector<std::string> times; /* "t1 .. t4 .." of each frame record */
};

std::vector<report_line> reports_of(const std::string &out)
{
    std::vector<report_line> reports;
    const std::regex line_re("rtt: sub 4 req 1 status 19 last ([01])[^\n]*");
    const std::regex frame_re(" frame (t1 [0-9]+ t2 [0-9]+ t3 [0-9]+ t4 [0-9]+) rtt (-?[0-9]+) ps");
    for (std::sregex_iterator it(out.begin(), out.end(), line_re), end; it != end; ++it) {
        report_line r;
        r.last = (*it)[1].str() == "1";
        const std::string line = it->str();
        for (std::sregex_iterator f(line.begin(), line.end(), frame_re); f != end; ++f) {
            r.times.push_back((*f)[1].str());
            r.rtts.push_back(std::stoll((*f)[2].str()));
        }
        reports.push_back(r);
    }
    return reports;
}

TEST(RttPerFrameE2E, AnAsapSessionToAnAirResponderRangesAndEndsWithItsLastReportForEveryReportType)
{
    struct report_case {
        const char *report; /* the request's report option, none for wlanhost's default */
        bool per_frame;
    };
    for (const report_case &rc : {report_case{"", true},
                                  report_case{" report=1", true},
                                  report_case{" report=2", false},
                                  report_case{" report=3", false}}) {
        SCOPED_TRACE(std::string("report option:") + rc.report);
        const std::string name = std::string("rtt_per_frame") + (rc.report[0] != 0 ? rc.report + 8 : "");
        const std::string pcap = test_support::run_path(name + "_air.pcap");
        wlanhost_run::options o;
        o.before = {"--air-pcap", pcap};
        const wlanhost_run::result r = wlanhost_run::run(
            name, kApWithResponder + "rtt request 0 " + kAir + " frame=ftm count=5 asap=1" + rc.report + "\n", o);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("rtt: sub 5"), std::string::npos) << "no error report:\n" << r.out;
        const std::vector<report_line> reports = reports_of(r.out);
        if (rc.per_frame) {
            /* a report an FTM, the first following up nothing */
            ASSERT_EQ(reports.size(), 5u) << r.out;
            for (size_t k = 0; k < reports.size(); k++) {
                SCOPED_TRACE("report " + std::to_string(k));
                EXPECT_EQ(reports[k].last, k == 4) << "only the session's end is marked last";
                ASSERT_EQ(reports[k].rtts.size(), 1u);
                if (k == 0) {
                    EXPECT_EQ(reports[k].times[0], "t1 0 t2 0 t3 0 t4 0") << "the first FTM follows up nothing";
                    continue;
                }
                EXPECT_EQ(reports[k].times[0].find(" 0 "), std::string::npos) << reports[k].times[0];
                EXPECT_NEAR((double)reports[k].rtts[0], kRtt15mPs, 2.0) << "2 x 15 m / c";
            }
        } else {
            ASSERT_EQ(reports.size(), 1u) << r.out;
            EXPECT_TRUE(reports[0].last);
            ASSERT_EQ(reports[0].rtts.size(), 4u) << "an exchange per FTM after the first";
            for (int64_t v : reports[0].rtts)
                EXPECT_NEAR((double)v, kRtt15mPs, 2.0);
        }
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        /* The request and the responder's five FTMs: dialog tokens rising
         * to the last's 0, each following up the one before; no stop
         * request after the responder's end, nothing malformed. */
        const std::vector<std::string> rows = test_support::lines_of(wlanhost_run::tshark_fields(
            pcap,
            "-Y 'wlan.fixed.category_code == 4 || _ws.malformed' -e wlan.ta -e wlan.fixed.publicact "
            "-e wlan.fixed.trigger -e wlan.fixed.ftm.param.asap -e wlan.fixed.ftm.param.ftm_per_burst "
            "-e wlan.fixed.dialog_token -e wlan.fixed.followup_dialog_token -e _ws.malformed"));
        const std::vector<std::string> want = {
            kAp + ",0x20,1,0x00000001,0x00000005,,,",
            kAir + ",0x21,,0x00000001,0x00000005,0x01,0x00,",
            kAir + ",0x21,,,,0x02,0x01,",
            kAir + ",0x21,,,,0x03,0x02,",
            kAir + ",0x21,,,,0x04,0x03,",
            kAir + ",0x21,,,,0x00,0x04,",
        };
        EXPECT_EQ(rows, want);
    }
}

}  // namespace rtt_per_frame_e2e
