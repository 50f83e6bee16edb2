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

/* Each ranging event of request 1 in order: "report" or "error N", its
 * last mark, the FTM marks of its peer TLV and whether its frame record
 * holds the four times. */
std::vector<std::string> events_of(const std::string &out)
{
    std::vector<std::string> ev;
    const std::regex line_re("rtt: sub ([45]) req 1 status ([0-9]+) last ([01])[^\n]*");
    const std::regex marks_re(" report 1 frame 2( ftm [a-z,-]+)?");
    for (std::sregex_iterator it(out.begin(), out.end(), line_re), end; it != end; ++it) {
        const std::string line = it->str();
        std::smatch m;
        const std::string marks = std::regex_search(line, m, marks_re) ? m[1].str() : std::string(" (no peer)");
        std::string e = (*it)[1].str() == "4" ? "report" : "error " + (*it)[2].str();
        e += (*it)[3].str() == "1" ? " last" : "";
        e += marks;
        if ((*it)[1].str() == "4")
            e += line.find(" frame t1 0 t2 0 t3 0 t4 0 ") != std::string::npos ? " untimed" : " timed";
        ev.push_back(e);
    }
    return ev;
}

TEST(RttPerFrameE2E, AnFtmFollowingUpAStaleExchangeIsToldAsErrorTwelveAndTheSessionsEndIsMarked)
{
    // A per-frame host's FTM session against the air's ASAP responder,
    // five FTMs, one of which follows up the FTM two before it instead of
    // the one before (its follow-up token names an exchange that is not
    // the last one measured): that FTM is no measurement, so the host gets
    // error 12, whose peer TLV marks the token mismatch, in place of its
    // report; the FTM after it measures the stale one's exchange again.
    // The report or error of the responder's last FTM marks the session's
    // end and is the request's last event.
    struct stale_case {
        const char *what;
        const char *answers; /* the responder's options */
        const char *shown;   /* on its range line */
        std::vector<std::string> events;
        std::vector<std::string> follow_ups; /* of the five FTMs, as tshark reads them */
    };
    const stale_case cases[] = {
        {"every FTM following up the one before",
         "",
         "",
         {"report untimed", "report timed", "report timed", "report timed", "report last ftm session-ended timed"},
         {"0x00", "0x01", "0x02", "0x03", "0x04"}},
        {"the third FTM following up the first",
         " ftm-follow=3",
         ", its FTM of dialog token 3 following up the FTM two before",
         {"report untimed",
          "report timed",
          "error 12 ftm token-mismatch",
          "report timed",
          "report last ftm session-ended timed"},
         {"0x00", "0x01", "0x01", "0x03", "0x04"}},
        {"the last FTM following up the third",
         " ftm-follow=0",
         ", its FTM of dialog token 0 following up the FTM two before",
         {"report untimed",
          "report timed",
          "report timed",
          "report timed",
          "error 12 last ftm token-mismatch,session-ended"},
         {"0x00", "0x01", "0x02", "0x03", "0x03"}},
    };
    for (const stale_case &sc : cases) {
        SCOPED_TRACE(sc.what);
        const std::string name = "rtt_per_frame_stale_" + std::to_string(&sc - cases);
        const std::string pcap = test_support::run_path(name + "_air.pcap");
        wlanhost_run::options o;
        o.before = {"--air-pcap", pcap};
        /* the script's whole time: a session whose last event is not
         * marked last leaves the request waiting for it */
        o.timeout = "10";
        const wlanhost_run::result r =
            wlanhost_run::run(name,
                              rtt_ap::with_responder(kAp, kAir, 15, "", sc.answers) + "rtt request 0 " + kAir +
                                  " frame=ftm count=5 asap=1 report=1\n",
                              o);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("-> air range " + kAir + " FTM responder at 1500 cm" + sc.shown + "\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(events_of(r.out), sc.events) << r.out;
        if (std::string(sc.answers).empty())
            EXPECT_EQ(r.out.find("== rtt error"), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find("== rtt error: request 1, peer " + kAir +
                                 ": reason 12, an FTM's dialog token did not match"),
                      std::string::npos)
                << r.out;
        /* the measured exchanges, the stale FTM's among them, at 15 m */
        for (const report_line &l : reports_of(r.out))
            for (size_t k = 0; k < l.rtts.size(); k++)
                if (l.times[k] != "t1 0 t2 0 t3 0 t4 0")
                    EXPECT_NEAR((double)l.rtts[k], kRtt15mPs, 2.0) << "2 x 15 m / c";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        const std::vector<std::string> rows = test_support::lines_of(wlanhost_run::tshark_fields(
            pcap,
            "-Y 'wlan.fixed.publicact == 0x21 || _ws.malformed' -e wlan.fixed.followup_dialog_token "
            "-e _ws.malformed"));
        std::vector<std::string> want;
        for (const std::string &f : sc.follow_ups)
            want.push_back(f + ",");
        EXPECT_EQ(rows, want) << "the responder's five FTMs, nothing malformed";
    }
}

}  // namespace rtt_per_frame_e2e
