// The WHAL attach and the soc's DMAC reset as the image runs them, driven
// by wlanhost: the image's register writes (KORA_TRACE through --trace)
// show the attach's link registers first, then, with WMI init, the DMAC
// reset's pulse (bit 5 of 0xE5B68028 set and cleared around bits 2 and 0
// of 0xE5B60190) and the DMAC-common clock; the image keeps running (its
// leak check passed and WBM's release path has an owner).
#include <gtest/gtest.h>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"

namespace {

constexpr uint32_t kLinkFlags = 0xE5A40170u;
constexpr uint32_t kSocResetCtrl = 0xE5B68028u;
constexpr uint32_t kDmacPulse = 0xE5B60190u;
constexpr uint32_t kDmcmnClock = 0xE59030C0u;

int first(const std::vector<hwio_trace::write> &w, uint32_t addr, uint32_t mask, uint32_t bits, int from = 0)
{
    for (int i = from; i < (int)w.size(); i++)
        if (w[i].addr == addr && (w[i].value & mask) == bits)
            return i;
    return -1;
}

TEST(WhalAttachE2e, AttachThenTheSocDmacResetPulseAndRestartInOrder)
{
    const auto r = wlanhost_traced::run("whal_attach",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    const int link = first(w, kLinkFlags, 0, 0);
    ASSERT_GE(link, 0) << "the attach's link registers";
    const int pulse_on = first(w, kSocResetCtrl, 1u << 5, 1u << 5, link);
    ASSERT_GT(pulse_on, link) << "the DMAC reset pulse after the attach";
    const int hold = first(w, kDmacPulse, 1u << 2, 1u << 2, pulse_on);
    const int release = first(w, kDmacPulse, 5u, 1u, hold);
    const int pulse_off = first(w, kSocResetCtrl, 1u << 5, 0, pulse_on);
    EXPECT_GT(hold, pulse_on);
    EXPECT_GT(release, hold) << "bit 0 set, then bit 2 cleared";
    EXPECT_GT(pulse_off, release);
    const int clock = first(w, kDmcmnClock, 0x3FFu, 159u, pulse_off);
    EXPECT_GT(clock, pulse_off) << "the DMAC-common clock for 160 MHz";
}

}  // namespace
