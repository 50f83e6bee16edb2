// FTM sessions whose responder answers with parameters the initiator
// cannot accept, driven by wlanhost as a person drives it: the access
// point asks the air's FTM responder for a session, and the responder's
// first FTM answers ASAP to a request for none, refuses (status
// indication 2, incapable, or 3, failed) or offers two bursts to a
// request for one.  The access point stops the session with a stop
// request and tells the host at once, with the request's last event (a
// failed negotiation, reason 7); its next request is served from a clean
// initiator.  The step's time-out is the script's whole time: a session
// that told the host nothing would leave `rtt request` waiting for it and
// fail the run.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/rtt_ap.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace rtt_ftm_refused_e2e {

const std::string kAp = "02:0a:f5:10:20:31";
const std::string kAir = "02:0a:f5:10:20:40";

/* The access point up on 5180 MHz. */
const std::string kApUp = rtt_ap::up(kAp);

TEST(RttFtmRefusedE2E, AResponderAnswerTheSessionCannotAcceptEndsTheRequestAtOnceWithAStop)
{
    struct refused_case {
        const char *what;
        const char *place; /* the responder's answer options */
        const char *shown; /* on its range line */
        uint32_t asap;     /* the refused request's */
        uint32_t report;   /* the streamed report's type */
        const char *read;  /* the image's reading of the answer */
        bool next_ranges;  /* the next request (ASAP) is answered as asked */
    };
    const refused_case cases[] = {
        {"ASAP to a request for none", "", "", 0, 2, "status:1 asap:0/1 num_burst_exp:0/0", true},
        {"ASAP to a request for none, a report planned across bursts",
         "",
         "",
         0,
         3,
         "status:1 asap:0/1 num_burst_exp:0/0",
         true},
        {"incapable",
         " ftm-status=2",
         ", answering with status indication 2",
         1,
         2,
         "status:2 asap:1/1 num_burst_exp:0/0",
         false},
        {"failed",
         " ftm-status=3",
         ", answering with status indication 3",
         1,
         2,
         "status:3 asap:1/1 num_burst_exp:0/0",
         false},
        {"two bursts to a request for one",
         " ftm-bursts=1",
         ", answering 2^1 bursts",
         1,
         2,
         "status:1 asap:1/1 num_burst_exp:0/1",
         false},
    };
    for (const refused_case &rc : cases) {
        SCOPED_TRACE(rc.what);
        wlanhost_run::options o;
        o.pcap = true;
        o.timeout = "10";
        const std::string report = std::to_string(rc.report);
        const wlanhost_run::result r =
            wlanhost_run::run("rtt_ftm_refused_" + std::to_string(&rc - cases),
                              kApUp + "air place " + kAir + " ftm=responder distance=15" + rc.place + "\nair join 0 " +
                                  kAir + " " + kAp + "\npeer create 0 " + kAir + "\nrtt request 0 " + kAir +
                                  " frame=ftm count=4 asap=" + std::to_string(rc.asap) + " report=" + report +
                                  "\nrtt request 0 " + kAir + " frame=ftm count=4 asap=1 req=2 report=" + report + "\n",
                              o);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        const std::string error = ": reason 7, the responder's answer was refused, no first FTM came or a burst "
                                  "overran (the request's last event)";
        EXPECT_TRUE(wlanhost_lines::in_order(
            r.out,
            {"-> air range " + kAir + " FTM responder at 1500 cm" + rc.shown + "\n",
             "   rtt request: request 1, 1 peer(s) on 5180 MHz",
             "   rtt: sub 5 req 1 status 7 last 1",
             "== rtt error: request 1, peer " + kAir + error,
             "   rtt request: request 2, 1 peer(s) on 5180 MHz",
             rc.next_ranges ? "   rtt: sub 4 req 2 status 19" : "== rtt error: request 2, peer " + kAir + error,
             "== summary: passed"}))
            << r.out;
        EXPECT_EQ(wlanhost_lines::count_of(r.out, "rtt: sub 5 "), rc.next_ranges ? 1u : 2u)
            << "an error for each refused session";
        EXPECT_EQ(wlanhost_lines::count_of(r.out, "rtt: sub 4 req 1 "), 0u)
            << "no report of the refused session: " << r.out;
        EXPECT_EQ(wlanhost_lines::count_of(wlanhost_lines::read_text(r.log),
                                           std::string("RTT_ERROR_REPORT :FTM_PARAMS_REFUSED ") + rc.read),
                  rc.next_ranges ? 1u : 2u)
            << "the image's reading of the answer";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        /* The access point's FTM requests in the order they went out: each
         * refused session's and its stop, and a served session's, which
         * the responder's last FTM ends without a stop; nothing
         * malformed. */
        const std::string first = rc.asap ? "0x20,1,0x00000001,\n" : "0x20,1,0x00000000,\n";
        const std::string second = rc.next_ranges ? "0x20,1,0x00000001,\n" : "0x20,1,0x00000001,\n0x20,0,,\n";
        EXPECT_EQ(wlanhost_run::tshark_fields(r.pcap,
                                              "-Y '(wlan.fixed.publicact == 32 && wlan.ta == " + kAp +
                                                  ") || _ws.malformed'"
                                                  " -e wlan.fixed.publicact -e wlan.fixed.trigger"
                                                  " -e wlan.fixed.ftm.param.asap -e _ws.malformed"),
                  first + "0x20,0,,\n" + second);
    }
}

}  // namespace rtt_ftm_refused_e2e
