// The access point's vdev up, driven by wlanhost against the image, asks
// for the vdev-group interrupt (request bit 21): the image's register
// writes (KORA_TRACE through --trace) show the PMCMN word, its enable and
// the summary enable of MAC 0.
#include <gtest/gtest.h>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"

namespace {

TEST(MacIntrE2e, AccessPointVdevUpEnablesTheVdevGroupInterrupt)
{
    const auto r = wlanhost_traced::run("mac_intr_up",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=80 streams=2\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:31\n");
    ASSERT_EQ(r.code, 0) << r.out;

    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    /* The request's word N: bit 20 for request 21, then its enable and the
     * summary enable with bit 9, in that order. */
    size_t i = 0;
    while (i < w.size() && !(w[i].addr == 0xE5A89024u && w[i].value == 0x00100000u))
        i++;
    ASSERT_LT(i, w.size()) << "no write of 0x100000 to window 0x9024";
    size_t j = i + 1;
    while (j < w.size() && w[j].addr != 0xE5A89124u)
        j++;
    ASSERT_LT(j, w.size());
    EXPECT_NE(w[j].value & (1u << 20), 0u);
    size_t k = j + 1;
    while (k < w.size() && w[k].addr != 0xE5A89204u)
        k++;
    ASSERT_LT(k, w.size());
    EXPECT_NE(w[k].value & (1u << 9), 0u);
}

}  // namespace
