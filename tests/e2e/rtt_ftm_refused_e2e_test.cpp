// An FTM session whose responder answers with parameters the initiator
// cannot accept, driven by wlanhost as a person drives it: the access
// point asks the air's ASAP responder for a session that is not ASAP;
// the responder's first FTM answers ASAP, so the access point stops the
// session with a stop request and tells the host at once, with the
// request's last event (a failed negotiation, reason 7), and the next
// request ranges as if nothing had been refused.  The step's time-out is
// the script's whole time: a session that told the host nothing would
// leave `rtt request` waiting for it and fail the run.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace rtt_ftm_refused_e2e {

const std::string kAp = "02:0a:f5:10:20:31";
const std::string kAir = "02:0a:f5:10:20:40";

/* The access point up on 5180 MHz with the air's ASAP FTM responder 15 m
 * away joined to it as a peer. */
const std::string kApWithResponder = "wlan up\n"
                                     "wmi init vdevs=16 peers=512\n"
                                     "vdev create 0 ap mac=" +
                                     kAp +
                                     "\n"
                                     "vdev start 0 freq=5180 width=80 streams=2\n"
                                     "vdev up 0 bssid=" +
                                     kAp + "\npeer create 0 " + kAp + "\nair place " + kAir +
                                     " ftm=responder distance=15\nair join 0 " + kAir + " " + kAp + "\npeer create 0 " +
                                     kAir + "\n";

TEST(RttFtmRefusedE2E, AResponderAnswerTheSessionCannotAcceptEndsTheRequestAtOnceWithAStop)
{
    struct refused_case {
        const char *what;
        uint32_t report; /* the streamed report's type */
    };
    const refused_case cases[] = {
        {"a streamed report", 2},
        {"a streamed report planned across bursts", 3},
    };
    for (const refused_case &rc : cases) {
        SCOPED_TRACE(rc.what);
        wlanhost_run::options o;
        o.pcap = true;
        o.timeout = "10";
        const std::string report = std::to_string(rc.report);
        const wlanhost_run::result r = wlanhost_run::run(
            "rtt_ftm_refused_" + report,
            kApWithResponder + "rtt request 0 " + kAir + " frame=ftm count=4 asap=0 report=" + report +
                "\n"
                "rtt request 0 " +
                kAir + " frame=ftm count=4 asap=1 req=2 report=" + report + "\n",
            o);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                             {"   rtt request: request 1, 1 peer(s) on 5180 MHz",
                                              "   rtt: sub 5 req 1 status 7 last 1",
                                              "== rtt error: request 1, peer " + kAir +
                                                  ": reason 7, the responder's answer was refused, no first FTM "
                                                  "came or a burst overran (the request's last event)",
                                              "   rtt request: request 2, 1 peer(s) on 5180 MHz",
                                              "   rtt: sub 4 req 2 status 19",
                                              "== summary: passed"}))
            << r.out;
        EXPECT_EQ(wlanhost_lines::count_of(r.out, "rtt: sub 5 "), 1u) << "one error, for the refused session";
        EXPECT_EQ(wlanhost_lines::count_of(r.out, "rtt: sub 4 req 1 "), 0u)
            << "no report of the refused session: " << r.out;
        /* The image's reading of the answer: successful, but ASAP to a
         * request that asked for none. */
        EXPECT_EQ(wlanhost_lines::count_of(wlanhost_lines::read_text(r.log),
                                           "RTT_ERROR_REPORT :FTM_PARAMS_REFUSED status:1 asap:0/1 num_burst_exp:0/0"),
                  1u);
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        /* The access point's FTM requests in the order they went out: the
         * refused session's, its stop, and the next session's, which the
         * responder's last FTM ends without a stop; nothing malformed. */
        EXPECT_EQ(wlanhost_run::tshark_fields(r.pcap,
                                              "-Y '(wlan.fixed.publicact == 32 && wlan.ta == " + kAp +
                                                  ") || _ws.malformed'"
                                                  " -e wlan.fixed.publicact -e wlan.fixed.trigger"
                                                  " -e wlan.fixed.ftm.param.asap -e _ws.malformed"),
                  "0x20,1,0x00000000,\n0x20,0,,\n0x20,1,0x00000001,\n");
    }
}

}  // namespace rtt_ftm_refused_e2e
