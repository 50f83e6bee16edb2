// The RF front end programmed for the host's channel, two processes:
// wlanhost starts an access point on 2437 MHz, then on 2485 MHz.  The
// register trace holds each reset's RFA stages and set channel (the
// frequency field of both chain blocks, the synthesizer's channel index),
// which follow the frequency the decoded binary log's set-channel lines
// name; the recipe's end reports the synthesizer locked.  The chip
// revision the chip-information driver answers (1.0 or 1.1) chooses the
// revision's fixes and synthesizer steps of the same run, and with the OTP
// version word whether the OTP trims run.  A synthesizer that never locks
// ends each set channel after its bounded polls; the factory test's eFuse
// write to a stuck fuse is caught by its verify.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

/* The frequencies of the decoded log's set-channel lines, in order. */
std::vector<uint32_t> set_channel_freqs(const std::string &l)
{
    std::vector<uint32_t> freqs;
    const std::string mark = "freq=";
    for (size_t at = l.find(mark); at != std::string::npos; at = l.find(mark, at + 1)) {
        unsigned f = 0, i = 0, band = 9;
        if (sscanf(l.c_str() + at, "freq=%uMHz chanIdx=%u sBandCode=%u", &f, &i, &band) == 3)
            freqs.push_back(f);
    }
    return freqs;
}

TEST(RfaE2E, EachResetOfAnAccessPointProgramsTheRfaStagesAndTheSynthesizerForItsFrequency)
{
    const std::string script = test_support::run_path("rfa_chan.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:51\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "vdev start 0 freq=2485 width=20 streams=1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string log = test_support::run_path("rfa_chan.log");
    unlink(log.c_str());
    constexpr uint32_t PHY0 = 0xE5300000u;
    auto p = wlanhost_run::start({"--seconds",
                                  "0",
                                  "--timeout",
                                  "60",
                                  "--trace=0xe55d4180-0xe55e9493",
                                  "--script",
                                  script,
                                  "--log",
                                  log,
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(180s);
    const std::string out = p->out();
    ASSERT_EQ(code.value_or(-1), 0) << out << p->err();

    /* Each reset's stages and set channel program the frequency the PHY
     * input carries: the set-channel log names it, the synthesizer word and
     * the post stage's frequency field (both chain blocks) follow it. */
    const std::string l = read_text(log);
    std::vector<uint32_t> freqs, idxs;
    const std::string mark = "freq=";
    for (size_t at = l.find(mark); at != std::string::npos; at = l.find(mark, at + 1)) {
        unsigned f = 0, i = 0, band = 9;
        if (sscanf(l.c_str() + at, "freq=%uMHz chanIdx=%u sBandCode=%u", &f, &i, &band) == 3) {
            freqs.push_back(f);
            idxs.push_back(i);
            EXPECT_EQ(band, 0u);
        }
    }
    ASSERT_GE(freqs.size(), 3u) << l;
    /* The two starts tune the host's channels: the channel switch refreshes
     * the PHY input from the channel it records before its sequence runs. */
    EXPECT_EQ(freqs[freqs.size() - 2], 2437u) << l;
    EXPECT_EQ(freqs.back(), 2485u) << l;
    EXPECT_EQ(count_of(l, "INVALID FREQUENCY1 2485"), 1u) << l;
    const auto synth = wlanhost_lines::traced_writes_to(out, PHY0 + 0x2D4180u);
    ASSERT_EQ(synth.size(), freqs.size()) << out;
    const auto blk0 = wlanhost_lines::traced_writes_to(out, PHY0 + 0x2E1490u),
               blk1 = wlanhost_lines::traced_writes_to(out, PHY0 + 0x2E9490u);
    ASSERT_EQ(blk0.size(), freqs.size()) << out;
    ASSERT_EQ(blk1.size(), freqs.size()) << out;
    for (size_t k = 0; k < freqs.size(); k++) {
        SCOPED_TRACE(freqs[k]);
        const uint32_t f = freqs[k];
        const uint32_t want_idx = f == 2484 ? 14u : (f >= 2412 && f <= 2483 ? (f - 2407) / 5 : 0u);
        const uint32_t want_f = f > 2482    ? 3u
                                : f >= 2443 ? 3u + (2482 - f) * 11 / 40
                                : f >= 2413 ? 14u + (2442 - f) / 2
                                            : 29u;
        EXPECT_EQ(idxs[k], want_idx);
        EXPECT_EQ((synth[k] >> 8) & 0xFFu, want_idx) << std::hex << synth[k];
        EXPECT_EQ((blk0[k] >> 21) & 0x1Fu, want_f) << std::hex << blk0[k];
        EXPECT_EQ((blk1[k] >> 21) & 0x1Fu, want_f) << std::hex << blk1[k];
        EXPECT_EQ((blk0[k] >> 26) & 1u, 1u);
    }
    EXPECT_EQ(count_of(l, "set channel Recipe End lock=1 lock_det=1 loop=0"), freqs.size()) << l;
    EXPECT_EQ(count_of(l, "set channel Recipe Complete"), freqs.size()) << l;
    EXPECT_EQ(count_of(l, "phyLoadRfaIniCommon_ravelx powerSaveMode2G is 0"), freqs.size()) << l;
}

TEST(RfaE2E, TheRevisionTheChipInformationDriverAnswersChoosesTheEcoFixesAndTheSynthesizerSteps)
{
    const std::string script = test_support::run_path("rfa_rev.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:52\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    constexpr uint32_t PHY0 = 0xE5300000u;
    struct row {
        uint32_t rev, otp_version;
        bool trims;
    };
    /* The OTP version word's low byte: on 1.0 0x80, 0xA0 or 0x60 run the
     * OTP trims, on 1.1 any but 0. */
    for (const row w : {row{0x101u, 0x00, false}, row{0x100u, 0xA0, true}, row{0x100u, 0x40, false}}) {
        const uint32_t rev = w.rev;
        SCOPED_TRACE(std::to_string(rev) + "/" + std::to_string(w.otp_version));
        const bool r11 = rev == 0x101u;
        const std::string name = "rfa_rev" + std::to_string(rev) + "_" + std::to_string(w.otp_version);
        const std::string log = test_support::run_path(name + ".log");
        unlink(log.c_str());
        char otp[64];
        snprintf(otp, sizeof otp, "0x66c=0x%x,0x67c=0xabcdef", 0x1200u | w.otp_version);
        const auto r = wlanhost_lines::run(name,
                                           {"--seconds", "0", "--trace=0xe55d6000-0xe55ea0d0", "--script", script},
                                           {{"ROOTPD_CHIPINFO_RADIO", std::to_string(rev)}, {"HW_RFA_OTP", otp}});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string l = read_text(log);
        char first[96], cached[96];
        snprintf(first, sizeof first, "CHIP_INFO: TCSR_SOC_HW_VERSION = 0x%x keld_chipID = 0x%x", rev, rev);
        snprintf(cached, sizeof cached, "CHIP_INFO: TCSR_SOC_HW_VERSION = 0xffffffff keld_chipID = 0x%x", rev);
        EXPECT_EQ(count_of(l, first), 1u) << "the driver is asked once\n" << l;
        EXPECT_GE(count_of(l, cached), 1u) << l;
        const size_t resets = count_of(l, "set channel Recipe Complete");
        ASSERT_GE(resets, 1u) << l;
        EXPECT_EQ(count_of(l, " Apply 1.1 TPC ECO fix done") != 0, r11) << l;
        char version[48];
        snprintf(version, sizeof version, "OTP version reg66c :0x%x", 0x1200u | w.otp_version);
        const size_t posts = count_of(l, version);
        EXPECT_GE(posts, 1u) << l;
        EXPECT_EQ(count_of(l, "OTP SW fetch reg67c :0xabcdef"), w.trims ? posts : 0u) << l;
        EXPECT_EQ(count_of(l, " 1.1 MSIP DAC CAL Done") != 0, r11) << l;
        const auto eco = wlanhost_lines::traced_writes_to(r.out, PHY0 + 0x2EA0D0u);
        EXPECT_EQ(eco.empty(), !r11) << r.out;
        for (uint32_t v : eco)
            EXPECT_EQ((v >> 24) & 1u, 1u) << std::hex << v;
        /* Revision 1.0 settles the synthesizer with its two words on every
         * set channel; 1.1 does not. */
        EXPECT_EQ(wlanhost_lines::traced_writes_to(r.out, PHY0 + 0x2D6144u),
                  r11 ? std::vector<uint32_t>{} : std::vector<uint32_t>(resets, 0x2300u));
        EXPECT_EQ(wlanhost_lines::traced_writes_to(r.out, PHY0 + 0x2D6194u),
                  r11 ? std::vector<uint32_t>{} : std::vector<uint32_t>(resets, 0x10285288u));
        /* The synthesizer's integer and fraction of each set channel's
         * frequency, in double. */
        std::vector<uint32_t> want;
        for (uint32_t f : set_channel_freqs(l)) {
            const double x = 2.0 * f / 96.0;
            const uint32_t integer = (uint32_t)x, frac = (uint32_t)((x - integer) * 8388608.0);
            want.push_back((integer << 23) | frac);
        }
        ASSERT_EQ(want.size(), resets) << l;
        EXPECT_EQ(set_channel_freqs(l).back(), 2437u);
        const auto synth = wlanhost_lines::traced_writes_to(r.out, PHY0 + 0x2D6000u);
        if (r11) {
            /* On 1.1 only a PHY input of phy mode 2 is computed. */
            EXPECT_TRUE(synth.empty()) << r.out;
            EXPECT_EQ(count_of(l, "CHECK!!!! SYNTH0_BS_WL_SYNTH_CH0="), resets) << l;
        } else {
            EXPECT_EQ(synth, want) << r.out;
        }
    }
}

TEST(RfaE2E, ASynthesizerThatNeverLocksEndsEachSetChannelAfterTheBoundedPollsWithItsOutputsSet)
{
    const std::string script = test_support::run_path("rfa_nolock.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:53\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string log = test_support::run_path("rfa_nolock.log");
    unlink(log.c_str());
    const auto r =
        wlanhost_lines::run("rfa_nolock",
                            {"--virtual-clock", "--seconds", "0", "--trace=0xe5590250-0xe55b7c28", "--script", script},
                            {{"HW_RFA_LOCK_AFTER", "never"}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l = read_text(log);
    const size_t sets = count_of(l, "set channel Recipe Start");
    ASSERT_GE(sets, 1u) << l;
    /* Every set channel polls 10000 times, 9999 waits, and goes on. */
    EXPECT_EQ(count_of(l, "set channel Recipe End lock=0 lock_det=0 loop=9999"), sets) << l;
    EXPECT_EQ(count_of(l, "set channel Recipe Complete"), sets) << l;
    EXPECT_EQ(count_of(l, "set channel Recipe End lock=1"), 0u) << l;
    constexpr uint32_t PHY0 = 0xE5300000u;
    const auto out = wlanhost_lines::traced_writes_to(r.out, PHY0 + 0x290250u);
    ASSERT_EQ(out.size(), 3 * sets) << r.out;
    /* Bits 17, 18 and 0, in three writes in this order (the first set
     * channel starts from the reset word), all three set after each. */
    EXPECT_EQ(out[0] & 0x60001u, 1u << 17) << std::hex << out[0];
    EXPECT_EQ(out[1] & 0x60001u, 0x60000u) << std::hex << out[1];
    for (size_t k = 0; k < sets; k++)
        EXPECT_EQ(out[3 * k + 2] & 0x60001u, 0x60001u) << std::hex << out[3 * k + 2];
    for (uint32_t a : {PHY0 + 0x2A7C28u, PHY0 + 0x2B7C28u}) {
        const auto w = wlanhost_lines::traced_writes_to(r.out, a);
        ASSERT_EQ(w.size(), sets) << std::hex << a;
        for (uint32_t v : w)
            EXPECT_EQ(v >> 18, 0xFu) << std::hex << v;
    }
}

TEST(RfaE2E, TheFactoryTestsEfuseWriteToAStuckFuseIsCaughtByTheVerify)
{
    /* The fuse word at 0x104 keeps its bit 9. */
    const std::string script = test_support::run_path("rfa_fuse.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm efuse-write addr=0x100 len=8 data=1,2,3,4,5,6,7,8\n"
                             "ftm efuse-read addr=0x100 len=8\n"
                             "ftm efuse-write addr=0x110 len=4 data=9,10,11,12\n"
                             "ftm efuse-read addr=0x110 len=4\n"
                             "wlan down\n";
    const auto r =
        wlanhost_lines::run("rfa_fuse", {"--virtual-clock", "--script", script}, {{"HW_RFA_STUCK", "0x104:9"}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = {
        "== ftm reply efuse-write 99: status=2",
        /* Byte 0x105 (6) kept its bit 1 clear: 4. */
        "== ftm reply efuse-read 97: status=0 len=8 efuse=1,2,3,4,5,4,7,8",
        "== ftm reply efuse-write 99: status=0",
        "== ftm reply efuse-read 97: status=0 len=4 efuse=9,10,11,12",
    };
    size_t at = 0;
    for (const std::string &w : want) {
        at = r.out.find(w, at);
        ASSERT_NE(at, std::string::npos) << w << "\n" << r.out;
    }
}

}  // namespace
