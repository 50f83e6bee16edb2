// The maximum transmit power the host reads in the PHY statistics (type
// 37, "max_tx") after a transmit-power limit runs the channel's power
// set-up, with the host's board data: the largest per-packet power of the
// representative rate of each bandwidth up to the channel's (20 MHz rate
// 12, 40 MHz 28, 80 MHz 196), here the board's per-rate offsets, at least
// -40 half dB, bounded by the user maximum and the power limit, shown
// halved; a pushed CTL block below the board's powers lowers what the host
// reads.  The image's iwconfig texts of the home channel's update name the
// rates it walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "host/wmi_host_pdev.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

struct update {
    std::set<uint32_t> rates;
    int32_t user_max_x2 = 0, power_limit = 0, logged_max = 0, display = 0;
    bool complete = false;
};

/* The last home-channel update of the image's log: the rates it walked
 * (each on one chain) and what it logged. */
update last_update(const std::string &log)
{
    std::istringstream in(log);
    update u, cur;
    std::smatch m;
    static const std::regex start("UpdateMaxTxPower start :: bHomeChan=1 ");
    static const std::regex rate(
        "GetRateTPCPerChain start:: rcFlags \\d+ rtIdx (\\d+) numStreams \\d+ numChains (\\d+)");
    static const std::regex result(
        "UpdateMaxTxPower :: userMaxPowerx2=(-?\\d+),powerLimit=(-?\\d+),maxTxPower=(-?\\d+)");
    static const std::regex end("UpdateMaxTxPower end :: bHomeChan= 1, Display power \\*pMaxTxPower (-?\\d+)");
    for (std::string l; std::getline(in, l);) {
        if (std::regex_search(l, start)) {
            cur = update{};
        } else if (std::regex_search(l, m, rate)) {
            cur.rates.insert((uint32_t)std::stoul(m[1]));
            EXPECT_EQ(m[2], "1") << "the board's one-chain mask";
        } else if (std::regex_search(l, m, result)) {
            cur.user_max_x2 = std::stoi(m[1]);
            cur.power_limit = std::stoi(m[2]);
            cur.logged_max = std::stoi(m[3]);
        } else if (std::regex_search(l, m, end)) {
            cur.display = std::stoi(m[1]);
            cur.complete = true;
            u = cur;
        }
    }
    return u;
}

std::string hex(const std::vector<uint8_t> &b)
{
    std::string s;
    for (uint8_t v : b) {
        char h[3];
        snprintf(h, sizeof h, "%02x", v);
        s += h;
    }
    return s;
}

/* Board-data offsets of the rates (half dB, per band section): 2.4 and
 * 5 GHz bases and the places of HT 20 MHz MCS 0 (base + 0), HT 40 MHz MCS
 * 0 (base + 14) and HE 80 MHz MCS 0 (VHT 80 MHz base + 28 and the HE extra
 * base + 88). */
constexpr size_t k_base_2g = 5324, k_base_5g = 12542;
constexpr size_t k_ht20 = 0, k_ht40 = 14, k_vht80 = 28, k_he80_extra = 88;

TEST(TpcMaxPowerE2e, TheHostReadsTheLargestRepresentativeRatesPowerAndAPushedCtlBlockLowersIt)
{
    // Every rate's target is 0; the board's offsets alone set each rate's
    // power: rate 12 -30, rate 28 -20, rate 196 -7 and -5 half dB.
    const int32_t off12 = -30, off28 = -20, off196a = -7, off196b = -5;
    host::bdf_builder bb(1 | 2);
    bb.chain_masks(1, 1);
    for (const auto &[base, b] : {std::pair<size_t, host::bdf_band>{k_base_2g, host::bdf_band::b2g},
                                  std::pair<size_t, host::bdf_band>{k_base_5g, host::bdf_band::b5g}}) {
        bb.band8(b, base + k_ht20, (uint8_t)(int8_t)off12).band8(b, base + k_ht40, (uint8_t)(int8_t)off28);
        if (b == host::bdf_band::b5g)
            bb.band8(b, base + k_vht80, (uint8_t)(int8_t)off196a)
                .band8(b, base + k_he80_extra, (uint8_t)(int8_t)off196b);
    }
    const std::vector<uint8_t> board = bb.build();
    const std::string board_path = test_support::run_path("max_power_board.bin");
    std::ofstream(board_path, std::ios::binary).write(reinterpret_cast<const char *>(board.data()), board.size());
    // The 2.4 GHz CTL value of region 1 gives the channel a CTL region; a
    // pushed block's 2.4 GHz rule sets the PSD limit.
    const std::string region = hex(host::wmi_pdev_words_tlvs(0x4001, {1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}));
    auto block = [](int8_t psd) {
        host::ctl_block b;
        b.rule(0, 10, 1, 0, 0, 0).power_rule(0, 0, 255, 255, static_cast<uint8_t>(psd), 1);
        const std::vector<uint8_t> bytes = b.bytes();
        const std::string path = test_support::run_path("max_power_psd" + std::to_string(-psd) + ".bin");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return path;
    };
    const int32_t floor = -40;
    const struct {
        const char *name;
        uint32_t mhz, width, param;
        int8_t psd; /* 0: no push */
        std::set<uint32_t> rates;
        int32_t largest; /* half dB */
    } cases[] = {
        {"2.4 GHz 20 MHz: rate 12", 2412, 20, 3, 0, {12}, off12},
        {"5 GHz 40 MHz: rate 28 above rate 12", 5190, 40, 4, 0, {12, 28}, std::max(off12, off28)},
        {"5 GHz 80 MHz: rate 196's two offsets",
         5210,
         80,
         4,
         0,
         {12, 28, 196},
         std::max({off12, off28, off196a + off196b})},
        {"a pushed PSD of -40 dBm/MHz lowers rate 12 below the floor", 2412, 20, 3, -40, {12}, floor},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string push = c.psd != 0 ? "pdev ctl-table " + block(c.psd) + "\n" : std::string();
        wlanhost_run::options o;
        o.before = {"--bdf", board_path};
        const wlanhost_run::result r = wlanhost_run::run(
            "max_power_" + std::to_string(c.mhz) + "_" + std::to_string(-c.psd),
            "wlan up\nwmi init vdevs=16 peers=512\nwmi raw 0x4001 " + region +
                "\nvdev create 0 ap mac=02:0a:f5:10:20:31\nvdev start 0 freq=" + std::to_string(c.mhz) +
                " width=" + std::to_string(c.width) + " streams=1\n" + push + "pdev param " + std::to_string(c.param) +
                " 254\nwmi echo\nhtt stats 37 status=0\nvdev down 0\nlog wait\n"
                "vdev delete 0\nwlan down\n",
            o);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        std::ifstream f(r.log);
        const std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const update u = last_update(log);
        ASSERT_TRUE(u.complete) << "the set-up's update ran on the home channel";
        EXPECT_EQ(u.rates, c.rates);
        /* The bound the update takes and the power it shows. */
        const int32_t want = std::min({u.user_max_x2, u.power_limit, c.largest});
        EXPECT_EQ(u.logged_max, want);
        EXPECT_EQ(u.display, want / 2);
        /* What the host reads: the reset state's 16-bit maximum. */
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(r.out, m, std::regex("phy ctl power: tx_setting \\S+ ctl_domain \\S+ max_tx (\\d+)")))
            << r.out;
        EXPECT_EQ(std::stoul(m[1]), (uint32_t)(uint16_t)(int16_t)(want / 2));
    }
}

/* Every maximum transmit power the host read in the PHY statistics, in
 * order. */
std::vector<uint32_t> max_tx_reads(const std::string &out)
{
    std::vector<uint32_t> v;
    static const std::regex re("phy ctl power: tx_setting \\S+ ctl_domain \\S+ max_tx (\\d+)");
    for (std::sregex_iterator i(out.begin(), out.end(), re), end; i != end; ++i)
        v.push_back((uint32_t)std::stoul((*i)[1]));
    return v;
}

TEST(TpcMaxPowerE2e, TheHostReadsTheBoardsTargetPowerUnderEachTransmitPowerLimitItSets)
{
    // Every 5 GHz rate's target is 15 dBm (30 half dB) in the board's
    // target row; the rate offsets are 0 and the board has one chain, so
    // a rate's power is its target, bounded by the user limit.
    const int32_t target = 30;
    host::bdf_builder bb(1 | 2);
    bb.chain_masks(1, 1).target_powers(host::bdf_band::b5g, (uint8_t)target);
    const std::vector<uint8_t> board = bb.build();
    const std::string board_path = test_support::run_path("target_power_board.bin");
    std::ofstream(board_path, std::ios::binary).write(reinterpret_cast<const char *>(board.data()), board.size());
    // The host's 5 GHz transmit power limit (pdev parameter 4, dBm) is the
    // channel's transmit power; each one re-runs the channel's set-up, which
    // fills every rate's target under twice it.  The user maximum (160 half
    // dB) and the regulatory power (126 dBm) stay above.
    const int32_t limits[] = {10, 40, 12};
    std::string script = "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=02:0a:f5:10:20:32\n"
                         "vdev start 0 freq=5180 width=20 streams=1\n";
    for (const int32_t l : limits)
        script += "pdev param 4 " + std::to_string(l) + "\nwmi echo\nhtt stats 37 status=0\n";
    script += "vdev down 0\nlog wait\nvdev delete 0\nwlan down\n";
    wlanhost_run::options o;
    o.before = {"--bdf", board_path};
    const wlanhost_run::result r = wlanhost_run::run("target_power_limits", script, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    /* A limit below the target is what the host reads; above it, the
     * board's target. */
    std::vector<uint32_t> want;
    for (const int32_t l : limits)
        want.push_back((uint32_t)(std::min(2 * l, target) / 2));
    EXPECT_EQ(max_tx_reads(r.out), want) << r.out;
}

}  // namespace
