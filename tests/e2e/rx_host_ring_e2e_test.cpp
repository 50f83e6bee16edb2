// Data frames of the air into the host's own receive buffers, end to end:
// wlanhost's access point with an associated station; the host posts its
// buffers on the refill ring it announced at WMI init and sets up a
// destination ring, the firmware moves the buffers to the MAC refill ring
// over engine 6 and mirrors the host's tail, and the MAC model writes each
// data frame of the air into one of them.  10000 frames must all reach the
// host, in order, none lost or doubled, each in a buffer the host posted.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wlanhost_lines.h"

namespace {

TEST(RxHostRingE2E, TenThousandFramesOfTheAirReachTheHostThroughItsPostedBuffers)
{
    const auto r = wlanhost_lines::run(
        "wlanhost_rx_data", {"--seconds", "0", "--script", std::string(WLANHOST_SCRIPT_DIR) + "/rx_data.wlh"});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"== rx rings: refill ring of 64 entries, destination ring of 256, 128 buffers of 2048 bytes, 63 posted",
         "<< rx data from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31: 100 bytes, frame 0, buffer ",
         "<< rx data from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31: 100 bytes, frame 9999, buffer ",
         "== air data: 10000 frames from 02:0a:f5:10:20:40 reached the host through its buffers: 0 lost, 0 doubled, "
         "0 not ours",
         "== summary: passed: "}));
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "<< rx data from "), 10000u);
}

}  // namespace
