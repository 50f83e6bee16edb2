// The chip layer's static baseband configuration of each reset, two
// processes: wlanhost starts an access point on the integrated image at
// 40 MHz with its primary channel below the centre, then at 20 MHz.  The
// register trace of PHY 0's window holds what each reset's static CSR
// step programs (chain mask, crossbar, primary-channel index, 11b
// detection thresholds, timestamp increment, edge-channel filter), and
// the decoded binary log names the bandwidth and primary offset it
// computed; only an image running for the 2.4 GHz band programs them.
// The host's chain-mask override (PHY debug command 45) reaches the same
// step: its mask picks the chain-mask row, crossbar and thresholds, and a
// mask the baseband does not support is forced to chain 0 with a warning.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

constexpr uint32_t PHY0 = 0xE5300000u;

/* The values the trace saw written to PHY 0's register off, in order. */
std::vector<uint32_t> writes_to(const std::string &out, uint32_t off)
{
    return wlanhost_lines::traced_writes_to(out, PHY0 + off);
}

/* The texts after each "sbw=" of the log, in order. */
std::vector<std::string> sbw_lines(const std::string &log)
{
    std::vector<std::string> lines;
    for (size_t at = log.find("sbw="); at != std::string::npos; at = log.find("sbw=", at + 1))
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
}

uint32_t bits(uint32_t v, uint32_t lo, uint32_t width) { return (v >> lo) & ((1u << width) - 1u); }

TEST(PhyDevCsrE2E, EachResetProgramsTheChainMaskCrossbarPrimaryChannelAndThresholdsOfItsChannel)
{
    const std::string script = test_support::run_path("phydev_csr.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:61\n"
                             "vdev start 0 freq=2462 centre=2472 width=40 streams=1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "vdev start 0 freq=2472 width=20 streams=1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string log_path = test_support::run_path("phydev_csr.log");
    unlink(log_path.c_str());
    const auto r =
        wlanhost_lines::run("phydev_csr", {"--seconds", "0", "--trace=0xe5300000-0xe55fffff", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    const std::string log = read_text(log_path);

    /* One static configuration per reset; the last two are the starts'. */
    const auto sbw = sbw_lines(log);
    ASSERT_GE(sbw.size(), 3u) << log;
    const size_t n = sbw.size();
    EXPECT_EQ(sbw[n - 2], "sbw=40MHz pri20=-10MHz") << log;
    EXPECT_EQ(sbw[n - 1], "sbw=20MHz pri20=+0MHz") << log;

    /* The primary channel: index -1 (the lower half of 40 MHz) in bits 0-2
     * of the index register and bits 14-17 of the clock register, back to 0
     * at 20 MHz. */
    const auto idx = writes_to(r.out, 0x240960);
    ASSERT_EQ(idx.size(), n) << "one index per static configuration";
    EXPECT_EQ(bits(idx[n - 2], 0, 3), 7u);
    EXPECT_EQ(bits(idx[n - 1], 0, 3), 0u);
    std::vector<uint32_t> pcss_idx;
    uint32_t prev = 0xFFFFFFFFu;
    for (uint32_t v : writes_to(r.out, 0x48000)) {
        if (bits(v, 14, 4) != prev)
            pcss_idx.push_back(bits(v, 14, 4));
        prev = bits(v, 14, 4);
    }
    ASSERT_GE(pcss_idx.size(), 2u);
    EXPECT_EQ(pcss_idx[pcss_idx.size() - 2], 0xFu);
    EXPECT_EQ(pcss_idx.back(), 0u);

    /* One receive chain: chain mask 1 in the test field's bits, its chain
     * select, its value set and its crossbar, at every reset. */
    EXPECT_EQ(count_of(log, "numChains = 1"), n) << log;
    const auto field = writes_to(r.out, 0x2900A4), sel = writes_to(r.out, 0x100A28);
    const auto xbar = writes_to(r.out, 0x290210), v0 = writes_to(r.out, 0x2003B0);
    ASSERT_EQ(xbar.size(), n);
    ASSERT_EQ(field.size(), n);
    ASSERT_EQ(sel.size(), n);
    for (size_t k = 0; k < n; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bits(field[k], 16, 8), 1u) << std::hex << field[k];
        EXPECT_EQ(bits(sel[k], 0, 4), 1u);
        EXPECT_EQ(bits(xbar[k], 0, 24), 0x688u) << std::hex << xbar[k];
        EXPECT_EQ(v0[k], 1u);
    }

    /* 11b detection on the 2.4 GHz band with one chain: 110, 75 and 65;
     * the bandwidth field is 14 at 20 MHz only. */
    const auto e8 = writes_to(r.out, 0x2003E8), ec = writes_to(r.out, 0x2003EC);
    ASSERT_FALSE(e8.empty());
    ASSERT_FALSE(ec.empty());
    EXPECT_EQ(bits(e8.back(), 9, 8), 110u) << std::hex << e8.back();
    EXPECT_EQ(bits(e8.back(), 17, 8), 75u);
    EXPECT_EQ(bits(ec.back(), 0, 8), 65u);
    const auto bw = writes_to(r.out, 0x200370);
    ASSERT_EQ(bw.size(), n);
    EXPECT_EQ(bits(bw[n - 2], 0, 7), 0u);
    EXPECT_EQ(bits(bw[n - 1], 0, 7), 14u);

    /* The timestamp increment of the 30 MHz clock selection: 480 / 30. */
    EXPECT_EQ(count_of(log, "phy_mode = 7: adc_freq = 30, timestamp_inc = 16"), 1u) << log;
    for (uint32_t v : writes_to(r.out, 0x290044))
        EXPECT_EQ(bits(v, 16, 6), 16u) << std::hex << v;

    /* A board image without the edge-channel filter's enable: each reset
     * clears the filter's enable register and leaves its taps alone, also
     * on 2472 MHz. */
    const auto edge = writes_to(r.out, 0x1C33C0);
    EXPECT_EQ(edge, std::vector<uint32_t>(n, 0u));
    EXPECT_TRUE(writes_to(r.out, 0x240260).empty());
}

/* The last count values of v. */
std::vector<uint32_t> last(const std::vector<uint32_t> &v, size_t count)
{
    return v.size() < count ? v : std::vector<uint32_t>(v.end() - (long)count, v.end());
}

TEST(PhyDevCsrE2E, TheHostsChainMaskOverridePicksTheRowCrossbarAndThresholdsOrIsForcedToChainZero)
{
    const std::string script = test_support::run_path("phydev_chains.wlh");
    std::ofstream s(script);
    s << "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=02:0a:f5:10:20:62\n";
    /* Receive masks 3 (two chains), 6 (not supported), 9 (chains 0 and 3)
     * and 5 (chains 0 and 2, supported with a row of its own). */
    for (const char *rx : {"3", "6", "9", "5"})
        s << "phy debug 45 0 1 1 " << rx << "\nvdev start 0 freq=2437 width=20 streams=1\nvdev stop 0\nvdev down 0\n";
    s << "log wait\nvdev delete 0\nwlan down\n";
    s.close();
    const std::string log_path = test_support::run_path("phydev_chains.log");
    unlink(log_path.c_str());
    const auto r =
        wlanhost_lines::run("phydev_chains", {"--seconds", "0", "--trace=0xe5300000-0xe55fffff", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    const std::string log = read_text(log_path);

    EXPECT_EQ(count_of(log, "CHAINMASKOVERRIDE 1 - phy[0]: txChMask 0x1; rxChMask 0x6"), 1u) << log;
    EXPECT_EQ(count_of(log, "Warning: [PHYID=0 isSBS=0 RXCHMASK=0x6] is not supported."), 1u) << log;
    EXPECT_EQ(count_of(log, "         RXCHMASK will be forced to 0x1"), 1u) << log;
    EXPECT_EQ(count_of(log, "is not supported."), 1u) << "masks 3, 9 and 5 are supported";

    /* Per start, in order: the mask in the test field's bits, the chain
     * select of the first window, the first value of the set, the crossbar. */
    std::vector<uint32_t> field, sel, v0, xbar;
    for (uint32_t v : last(writes_to(r.out, 0x2900A4), 4))
        field.push_back(bits(v, 16, 8));
    for (uint32_t v : last(writes_to(r.out, 0x100A28), 4))
        sel.push_back(bits(v, 0, 4));
    for (uint32_t v : last(writes_to(r.out, 0x290210), 4))
        xbar.push_back(bits(v, 0, 24));
    v0 = last(writes_to(r.out, 0x2003B0), 4);
    ASSERT_EQ(xbar.size(), 4u);
    EXPECT_EQ(field, (std::vector<uint32_t>{3, 1, 9, 5}));
    EXPECT_EQ(sel, (std::vector<uint32_t>{3, 1, 3, 3}));
    EXPECT_EQ(v0, (std::vector<uint32_t>{3, 1, 3, 3}));
    EXPECT_EQ(std::vector<uint32_t>(xbar.begin(), xbar.begin() + 3), (std::vector<uint32_t>{0x688, 0x688, 0x458}));
    /* Mask 5's row routes chain 2: a crossbar of its own, not the none of a missing row. */
    EXPECT_NE(xbar[3], 0u);
    EXPECT_NE(xbar[3], xbar[0]);

    /* Two chains: 100, 80 and 55; the forced mask is one chain: 110, 75, 65. */
    const auto ec = last(writes_to(r.out, 0x2003EC), 4);
    std::vector<uint32_t> third;
    for (uint32_t v : ec)
        third.push_back(bits(v, 0, 8));
    EXPECT_EQ(third, (std::vector<uint32_t>{55, 65, 55, 55}));
    const auto e8 = last(writes_to(r.out, 0x2003E8), 8);
    ASSERT_EQ(e8.size(), 8u);
    struct thr {
        uint32_t a, b;
    };
    const thr want[4] = {{100, 80}, {110, 75}, {100, 80}, {100, 80}};
    for (size_t k = 0; k < 4; k++) {
        const uint32_t v = e8[2 * k + 1];
        EXPECT_EQ(bits(v, 9, 8), want[k].a) << k << " " << std::hex << v;
        EXPECT_EQ(bits(v, 17, 8), want[k].b) << k << " " << std::hex << v;
    }
    EXPECT_EQ(count_of(log, "numChains = 2"), 3u) << log;
}

}  // namespace
