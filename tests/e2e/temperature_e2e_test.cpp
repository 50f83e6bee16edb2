// The radio's temperature end to end: wlanhost sets what the sensors of
// the hardware model read (air temperature), and the transceiver's
// temperature follows them into the RF front end's post stage at each
// channel change (the temperature it logs, its SSS workaround below ten
// degrees, seen in the register trace) and into the factory test's
// temperature read (ftm utf 11), which the host sees; without a reading
// both see none (255).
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
constexpr uint32_t SSS = PHY0 + 0x2D44D4u;

/* The temperatures the post stage logged, in order. */
std::vector<int32_t> post_temps(const std::string &l)
{
    std::vector<int32_t> t;
    const std::string mark = "phyrf_bdf_GetCurrentTempInDegC = ";
    for (size_t at = l.find(mark); at != std::string::npos; at = l.find(mark, at + 1)) {
        int v = 0;
        if (sscanf(l.c_str() + at + mark.size(), "%d", &v) == 1)
            t.push_back(v);
    }
    return t;
}

/* Chain 0's word of each factory-test temperature read, in order, as the
 * signed value the reply carries. */
std::vector<int32_t> utf_temps(const std::string &out)
{
    std::vector<int32_t> t;
    const std::string mark = "== ftm reply utf 79: phy=0 utf-status=0 result-len=4 words=";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        long long v = 0;
        if (sscanf(out.c_str() + at + mark.size(), "%lld", &v) == 1)
            t.push_back((int32_t)(uint32_t)v);
    }
    return t;
}

TEST(TemperatureE2E, ThePostStageAndTheFactoryReadFollowTheTemperatureTheHostSetsOnTheSensors)
{
    /* Enough reads for the running average of ten to leave -20 behind
     * (it climbs at most 30 degrees above its average a read). */
    constexpr int reads_at_70 = 32;
    std::string script = "wlan up\n"
                         "wmi init vdevs=16 peers=512\n"
                         "vdev create 0 ap mac=02:0a:f5:10:20:71\n"
                         "vdev start 0 freq=2437 width=20 streams=1\n"
                         "ftm utf 11\n"
                         "vdev stop 0\n"
                         "vdev down 0\n"
                         "air temperature -20\n"
                         "vdev start 0 freq=2437 width=20 streams=1\n"
                         "ftm utf 11\n"
                         "vdev stop 0\n"
                         "vdev down 0\n"
                         "air temperature 70\n";
    for (int i = 0; i < reads_at_70; i++)
        script += "ftm utf 11\n";
    script += "vdev start 0 freq=2437 width=20 streams=1\n"
              "vdev stop 0\n"
              "vdev down 0\n"
              "air temperature 70 valid=0\n"
              "ftm utf 11\n"
              "log wait\n"
              "vdev delete 0\n"
              "wlan down\n";
    const std::string path = test_support::run_path("temperature.wlh");
    std::ofstream(path) << script;
    const std::string log = test_support::run_path("temperature.log");
    unlink(log.c_str());
    /* Revision 1.0 with an OTP version that runs the OTP trims, whose
     * word 0x67c gives the SSS fields at room temperature. */
    const auto r =
        wlanhost_lines::run("temperature",
                            {"--seconds", "0", "--trace=0xe55d44d4-0xe55d44d7", "--script", path},
                            {{"ROOTPD_CHIPINFO_RADIO", "256"}, {"HW_RFA_OTP", "0x66c=0x12a0,0x67c=0xabcdef"}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"-> air temperature: the sensors read -20 C",
                                          "-> air temperature: the sensors read 70 C",
                                          "-> air temperature: the sensors read no reading"}));

    /* The host's reads: none before a temperature, then -20, then rising
     * to 70 (the transceiver's running average), none again after. */
    const std::vector<int32_t> utf = utf_temps(r.out);
    ASSERT_EQ(utf.size(), 3u + reads_at_70) << r.out;
    EXPECT_EQ(utf[0], 255);
    EXPECT_EQ(utf[1], -20);
    for (int i = 1; i < reads_at_70; i++)
        EXPECT_GE(utf[2 + i], utf[1 + i]) << "read " << i << " at 70 degrees";
    EXPECT_GT(utf[2], -20);
    EXPECT_EQ(utf[1 + reads_at_70], 70);
    EXPECT_EQ(utf.back(), 255);

    /* The post stage of each channel change: none at the first start(s),
     * then exactly the sensors' temperature. */
    const std::string l = read_text(log);
    const std::vector<int32_t> post = post_temps(l);
    ASSERT_GE(post.size(), 3u) << l;
    const size_t first = post.size() - 2;
    for (size_t k = 0; k < first; k++)
        EXPECT_EQ(post[k], 255) << k;
    EXPECT_EQ(post[first], -20);
    EXPECT_EQ(post[first + 1], 70);
    const size_t low = count_of(l, "Low temperature, apply SSS WAR");
    EXPECT_EQ(low, 1u) << l;
    EXPECT_EQ(count_of(l, "Room temperature, do not apply SSS WAR"), post.size() - low) << l;
    /* Each post stage writes the SSS word twice, its second write the
     * workaround's fields (bits 4-11 all ones) below ten degrees and the
     * OTP's (0xa and 0xb) otherwise. */
    const std::vector<uint32_t> sss = wlanhost_lines::traced_writes_to(r.out, SSS);
    ASSERT_EQ(sss.size(), 2 * post.size()) << r.out;
    for (size_t k = 0; k < post.size(); k++) {
        SCOPED_TRACE(post[k]);
        EXPECT_EQ((sss[2 * k + 1] >> 4) & 0xFFu, post[k] <= 9 ? 0xFFu : 0xABu) << std::hex << sss[2 * k + 1];
    }
}

}  // namespace
