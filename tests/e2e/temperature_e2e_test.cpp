// The radio's temperature end to end: wlanhost sets what the sensors of
// the hardware model read (air temperature), and the transceiver's
// temperature follows them into the RF front end's post stage at each
// channel change (the temperature it logs, its SSS workaround below ten
// degrees, seen in the register trace) and into the factory test's
// temperature read (ftm utf 11), which the host sees; without a reading
// both see none (255).  The host's temperature request (0x4010) answers
// the same reading, and the thermal throttling it configures selects its
// level by it: a hot chip moves the level up and suspends transmit, a
// cooled one moves it back, and the statistics events tell the host.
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

/* The PHY debug command 86 (through the unit-test command's sub-command
 * 9: four words, the PHY, on and the value; three words turn it off)
 * makes the factory-test temperature read answer its value, -5 degrees as
 * the byte 251, in place of the sensors' 41 while it is on; off, the read
 * follows the sensors again, and without a sensor reading it answers
 * none, the override on or not. */
TEST(TemperatureE2E, TheDebugTemperatureOverrideStandsInForTheSensorsWhileItIsOn)
{
    const std::string path = test_support::run_path("temperature_override.wlh");
    std::ofstream(path) << "wlan up\n"
                           "wmi init vdevs=16 peers=512\n"
                           "vdev create 0 ap mac=02:0a:f5:10:20:72\n"
                           "vdev start 0 freq=2437 width=20 streams=1\n"
                           "air temperature 41\n"
                           "ftm utf 11\n"
                           "ftm utf 9 4 86 0 1 251\n"
                           "ftm utf 11\n"
                           "ftm utf 9 3 86 0 0\n"
                           "ftm utf 11\n"
                           "ftm utf 9 4 86 0 1 37\n"
                           "air temperature 41 valid=0\n"
                           "ftm utf 11\n"
                           "vdev stop 0\n"
                           "vdev down 0\n"
                           "vdev delete 0\n"
                           "wlan down\n";
    const auto r = wlanhost_lines::run("temperature_override", {"--seconds", "0", "--script", path});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(utf_temps(r.out), (std::vector<int32_t>{41, -5, 41, 255})) << r.out;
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

/* The temperatures of the host's temperature requests' answers, in order. */
std::vector<int32_t> request_temps(const std::string &out)
{
    std::vector<int32_t> t;
    const std::string mark = "   temperature ";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        int v = 0;
        unsigned pdev = 0;
        if (sscanf(out.c_str() + at + mark.size(), "%d C pdev %u", &v, &pdev) == 2)
            t.push_back(v);
    }
    return t;
}

struct stats_line {
    size_t at; /* where wlanhost printed it */
    uint32_t level;
    int32_t temp;
};

/* The thermal statistics events the host decoded, in order. */
std::vector<stats_line> thermal_stats(const std::string &out)
{
    std::vector<stats_line> s;
    const std::string mark = "thermal stats: pdev 1, level ";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        unsigned level = 0;
        int temp = 0;
        if (sscanf(out.c_str() + at + mark.size(), "%u, %d C", &level, &temp) == 2)
            s.push_back({at, level, temp});
    }
    return s;
}

TEST(TemperatureE2E, TheHostsTemperatureRequestAndTheThermalLevelsFollowTheSensors)
{
    /* Level 0 up to 50 degrees with transmit always on; level 1 from 45
     * degrees with transmit off half of each 100 ms period. */
    constexpr int32_t hw0 = 50, lw1 = 45;
    const std::string script = "wlan up\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:72\n"
                               "vdev start 0 freq=2437 width=20 streams=1\n"
                               "pdev temperature\n"
                               "air temperature 40\n"
                               "pdev temperature\n"
                               "pdev thermal 100 -100 " +
                               std::to_string(hw0) + " 0 " + std::to_string(lw1) +
                               " 200 50\n"
                               "air temperature 80\n"
                               "expect event 0x1D01A level=1 timeout=60s\n"
                               "air temperature 20\n"
                               "expect event 0x1D01A level=0 timeout=60s\n"
                               "air temperature 20 valid=0\n"
                               "pdev temperature\n"
                               "pdev thermal 100 enable=0\n"
                               "vdev stop 0\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const std::string path = test_support::run_path("thermal.wlh");
    std::ofstream(path) << script;
    const std::string log = test_support::run_path("thermal.log");
    unlink(log.c_str());
    const auto r = wlanhost_lines::run("thermal", {"--seconds", "0", "--script", path});
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    /* The request answers the sensors' temperature, 0 while they hold none. */
    EXPECT_EQ(request_temps(r.out), (std::vector<int32_t>{0, 40, 0})) << r.out;

    /* The level moves up only after the chip grew hot, with the
     * temperature past level 0's high watermark, and back only after it
     * cooled, below level 1's low one; the statistics carry the
     * temperature the level was chosen by. */
    const size_t hot = r.out.find("-> air temperature: the sensors read 80 C");
    const size_t cool = r.out.find("-> air temperature: the sensors read 20 C");
    ASSERT_NE(hot, std::string::npos);
    ASSERT_NE(cool, std::string::npos);
    const std::vector<stats_line> st = thermal_stats(r.out);
    const stats_line *up = nullptr, *down = nullptr;
    for (const stats_line &l : st) {
        SCOPED_TRACE(r.out.substr(l.at, 60));
        if (l.at < hot)
            EXPECT_EQ(l.level, 0u);
        if (up == nullptr && l.level == 1)
            up = &l;
        if (up != nullptr && down == nullptr && l.level == 0)
            down = &l;
        if (l.level == 1)
            EXPECT_GE(l.temp, lw1);
    }
    ASSERT_NE(up, nullptr) << r.out;
    ASSERT_NE(down, nullptr) << r.out;
    EXPECT_GT(up->at, hot);
    EXPECT_GT(up->temp, hw0);
    EXPECT_GT(down->at, cool);
    EXPECT_LT(down->temp, lw1);

    /* At level 1 the scheduler suspended transmit for its off phases, and
     * resumed it. */
    const std::string l = read_text(log);
    EXPECT_GE(count_of(l, "WAL_TT_SCHED_SUSPEND_HNDLR thrd_id = 8 pdev_id = 0"), 1u) << l;
    EXPECT_TRUE(wlanhost_lines::in_order(l,
                                         {"WAL_THERMAL_NEW_LAVEL req_level = 0, next_level 1",
                                          "WAL_TT_SCHED_SUSPEND_HNDLR",
                                          "WAL_TT_SCHED_RESUME_HNDLR",
                                          "WAL_THERMAL_NEW_LAVEL req_level = 1, next_level 0"}));
}

}  // namespace
