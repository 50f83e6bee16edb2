// One initiator's fine timing measurement exchange as tshark reads it from
// the air's capture: its FTM frames and FTM requests, the antennas each
// went out on, and that nothing in the capture is malformed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/test_support.h"

namespace ftm_on_air {

struct counts {
    size_t ftms = 0, requests = 0;
    std::string out; /* tshark's rows, for the failure messages */
};

/* The FTMs (public action 33) and FTM requests (32) sent by ta in the
 * capture at pcap: each must go out on antennas (radiotap's list, "0,1"),
 * and no frame of the capture may be malformed. */
inline counts read(const std::string &pcap, const std::string &ta, const std::string &antennas)
{
    counts c;
    c.out = wlanhost_run::tshark(pcap,
                                 " -Y '((wlan.fixed.publicact == 33 || wlan.fixed.publicact == 32) &&"
                                 " wlan.ta == " +
                                     ta +
                                     ") || _ws.malformed'"
                                     " -T fields -E separator=';' -E aggregator=, -e wlan.fixed.publicact"
                                     " -e radiotap.antenna -e _ws.malformed 2>/dev/null")
                .out;
    for (const std::string &row : test_support::lines_of(c.out)) {
        SCOPED_TRACE(row);
        const auto f = test_support::split_fields(row, ';');
        EXPECT_EQ(f.size(), 3u);
        if (f.size() != 3)
            continue;
        (f[0] == "0x21" ? c.ftms : c.requests)++;
        EXPECT_EQ(f[1], antennas);
        EXPECT_EQ(f[2], "") << "nothing malformed";
    }
    return c;
}

}  // namespace ftm_on_air
