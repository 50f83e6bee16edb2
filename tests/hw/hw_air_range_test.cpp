/*
 * 802.11az ranging on the air: a responder station placed at a distance
 * answers the image's ranging NDP Announcement with a Location Measurement
 * Report whose times are those of its distance; other announcements and
 * other stations get no report.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/hostlink.h"
#include "hw/hw_air.h"
#include "hw/hw_air_range.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/air_frame_log.h"
#include "tests/support/byte_cat.h"
#include "tests/support/rtt_frames.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using namespace hw_air;
namespace rng = hw_air_range;

alignas(64) uint8_t g_mem[4096];
constexpr uint64_t kMask48 = 0xFFFF'FFFF'FFFFull;

const uint8_t kOwn[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
const uint8_t kAz[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x20};    /* 11az responder, 20 m */
const uint8_t kNear[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x21};  /* 11az responder, 1.5 m */
const uint8_t kPlain[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x22}; /* no ranging */

class HwAirRange : public ::testing::Test {
protected:
    air_test::frame_log log;

    void SetUp() override
    {
        ASSERT_TRUE(install());
        reset();
        memset(g_mem, 0, sizeof(g_mem));
        kora_bus_map_set(0, (uint32_t)(uintptr_t)g_mem, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0);
        hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0);
        on_receive([this](const rx_frame &f, rx_fate) {
            rng::lmr r;
            if (rng::lmr_parse(f.bytes, &r)) {
                log.add(f.bytes);
            }
        });
        place_sta(kAz, RANGING_11AZ, 2000);
        place_sta(kNear, RANGING_11AZ, 150);
        place_sta(kPlain, RANGING_NONE, 2000);
        hwio_write(reg(0, REG_CHAN), 5180);
    }
    void TearDown() override
    {
        on_receive(nullptr);
        reset();
        kora_sim::bus_map_reset();
    }
    static void place_sta(const uint8_t *a, uint8_t ranging, uint32_t cm)
    {
        station s;
        memcpy(s.addr, a, 6);
        s.mhz = 5180;
        s.ranging = ranging;
        s.distance_cm = cm;
        place(s);
    }
    /* The image's frame through MAC 0's hand-off port; its TSF on the air. */
    static uint64_t image_sends(const std::vector<uint8_t> &f)
    {
        const size_t before = sent().size();
        memcpy(g_mem, f.data(), f.size());
        hwio_write(reg(0, REG_TX_ADDR_LO), (uint32_t)(uintptr_t)g_mem);
        hwio_write(reg(0, REG_TX_ADDR_HI), 0);
        hwio_write(reg(0, REG_TX_LEN), (uint32_t)f.size());
        hwio_write(reg(0, REG_TX_TID), 17);
        hwio_write(reg(0, REG_TX_RATE_LO), 0);
        hwio_write(reg(0, REG_TX_RATE_HI), 0);
        hwio_write(reg(0, REG_TX_COOKIE), 1);
        hwio_write(reg(0, REG_TX_GO), 1);
        EXPECT_EQ(hwio_read(reg(0, REG_TX_RESULT)), 0u);
        const auto s = sent();
        return s.size() > before ? s.back().tsf : 0;
    }
    static std::vector<uint8_t> ndpa_to(const uint8_t *ra, uint8_t token)
    {
        rng::ranging_ndpa n;
        memcpy(n.ra, ra, 6);
        memcpy(n.ta, kOwn, 6);
        n.token = token;
        return rng::ndpa_frame(n);
    }
};

TEST_F(HwAirRange, AResponderReportsTheTimesOfItsDistance)
{
    EXPECT_EQ(rng::flight_ps(2000), 66713u) << "20 m at the speed of light";
    const struct {
        const uint8_t *sta;
        uint8_t token;
        uint64_t flight;
    } rows[] = {{kAz, 0x2A, 66713}, {kNear, 0x05, 5003}};
    size_t n = 0;
    for (const auto &r : rows) {
        const uint64_t t1_us = image_sends(ndpa_to(r.sta, r.token));
        ASSERT_TRUE(log.wait_for(++n));
        rng::lmr l;
        ASSERT_TRUE(rng::lmr_parse(log.frames[n - 1], &l));
        EXPECT_EQ(memcmp(l.ra, kOwn, 6), 0);
        EXPECT_EQ(memcmp(l.ta, r.sta, 6), 0);
        EXPECT_EQ(l.token, r.token);
        /* the report's times are 48 bits: they wrap every 281 s of TSF */
        EXPECT_EQ((l.toa_ps - t1_us * 1'000'000ull) & kMask48, r.flight);
        EXPECT_EQ((l.tod_ps - l.toa_ps) & kMask48, rng::SIFS_PS);
        /* the image's view: its NDP left at t1 and the station's NDP
         * reaches it a flight after t3, so (t4 - t1) - (t3 - t2) is the
         * round trip */
        const uint64_t t1 = t1_us * 1'000'000ull, t4 = l.tod_ps + r.flight;
        EXPECT_EQ(((t4 - t1) - (l.tod_ps - l.toa_ps)) & kMask48, 2 * r.flight);
    }
    /* golden bytes of the report's body: category, action, token, ToD, ToA */
    const std::vector<uint8_t> &f = log.frames[0];
    ASSERT_GE(f.size(), 24u + rng::LMR_BODY_BYTES);
    EXPECT_EQ(f[0], 0xD0);
    EXPECT_EQ(f[24], 34);
    EXPECT_EQ(f[25], 3);
    EXPECT_EQ(f[26], 0x2A);
}

TEST_F(HwAirRange, OnlyRangingAnnouncementsToResponderStationsAreAnswered)
{
    std::vector<uint8_t> he = ndpa_to(kAz, 3);
    he[16] = (uint8_t)(3u << 2 | 0x02u); /* the HE variant */
    std::vector<uint8_t> short_one = ndpa_to(kAz, 4);
    short_one.resize(16);
    for (const auto &f : {he, short_one, ndpa_to(kPlain, 6)})
        (void)image_sends(f);
    ASSERT_TRUE(silence(kAz, true));
    (void)image_sends(ndpa_to(kAz, 7));
    ASSERT_TRUE(silence(kAz, false));
    /* a last good one shows that nothing before it was answered */
    (void)image_sends(ndpa_to(kAz, 8));
    ASSERT_TRUE(log.wait_for(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(log.size(), 1u);
    rng::lmr l;
    ASSERT_TRUE(rng::lmr_parse(log.frames[0], &l));
    EXPECT_EQ(l.token, 8);
}

/* The host's ranging message gives a placed station its role and
 * distance; a message out of range, cut short or for no placed station
 * changes nothing. */
TEST_F(HwAirRange, TheHostsRangingMessageSetsARoleAndADistanceOrNothing)
{
    auto msg = [](const uint8_t *a, uint8_t role, uint32_t cm) {
        std::vector<uint8_t> b = {hostlink::AIR_RANGING};
        b.insert(b.end(), a, a + 6);
        b.push_back(role);
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(cm >> (8 * i)));
        return b;
    };
    const uint8_t kNone[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x7E};
    std::vector<uint8_t> cut = msg(kPlain, RANGING_11AZ, 300);
    cut.pop_back();
    const struct {
        std::vector<uint8_t> m;
        uint8_t role;
        uint32_t cm;
    } rows[] = {
        {msg(kPlain, RANGING_11AZ, 2000), RANGING_11AZ, 2000},
        {msg(kPlain, RANGING_11AZ, RANGING_MAX_CM), RANGING_11AZ, RANGING_MAX_CM},
        {msg(kPlain, RANGING_11AZ, RANGING_MAX_CM + 1), RANGING_11AZ, RANGING_MAX_CM},
        {msg(kPlain, 2, 700), RANGING_11AZ, RANGING_MAX_CM},
        {cut, RANGING_11AZ, RANGING_MAX_CM},
        {msg(kNone, RANGING_11AZ, 500), RANGING_11AZ, RANGING_MAX_CM},
        {msg(kPlain, RANGING_NONE, 0), RANGING_NONE, 0},
        {msg(kPlain, RANGING_11AZ, 2000), RANGING_11AZ, 2000},
    };
    for (const auto &r : rows) {
        link_frame(r.m.data(), r.m.size());
        station s;
        ASSERT_TRUE(find(kPlain, &s));
        EXPECT_EQ(s.ranging, r.role) << r.m.size();
        EXPECT_EQ(s.distance_cm, r.cm) << r.m.size();
    }
    station none;
    EXPECT_FALSE(find(kNone, &none)) << "the message places no station";
    /* the station the message made a responder answers at its distance */
    const uint64_t t1_us = image_sends(ndpa_to(kPlain, 0x11));
    ASSERT_TRUE(log.wait_for(1));
    rng::lmr l;
    ASSERT_TRUE(rng::lmr_parse(log.frames[0], &l));
    EXPECT_EQ(memcmp(l.ta, kPlain, 6), 0);
    EXPECT_EQ((l.toa_ps - t1_us * 1'000'000ull) & kMask48, 66713u);
}

/* tshark reads the ranging variant and the token of the image's
 * announcement, and the station's report, from the air's capture. */
TEST_F(HwAirRange, TsharkReadsTheRangingAnnouncementAndTheReport)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    (void)image_sends(ndpa_to(kAz, 0x1B));
    ASSERT_TRUE(log.wait_for(1));
    std::vector<air_record> frames;
    for (int i = 0; i < 2000; i++) {
        frames = air_capture();
        if (frames.size() >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<uint8_t> pcap = air_pcap_bytes(frames);
    const std::string path = test_support::run_path("hw_air_range.pcap");
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(pcap.data(), 1, pcap.size(), fp);
    fclose(fp);
    const std::string out = test_support::shell_output(
        "tshark -r " + path +
        " -Y 'wlan.fc.type_subtype == 0x0015 || wlan.fc.type_subtype == 0x000d' -T fields -E 'separator=|'"
        " -e wlan.fc.type_subtype -e wlan.vht_ndp.token.ranging -e wlan.vht_ndp.token.he"
        " -e wlan.vht_ndp.token.number -e wlan.ra -e wlan.ta -e wlan.fixed.category_code 2>/dev/null");
    EXPECT_EQ(out,
              "0x0015|0x01|0|27|02:00:00:00:00:20|00:03:7f:10:20:30|\n"
              "0x000d||||00:03:7f:10:20:30|02:00:00:00:00:20|34\n");
}

TEST(HwAirRangeFrames, ParsersRefuseFramesTooShortForTheirFields)
{
    rng::lmr r;
    memcpy(r.ra, kOwn, 6);
    memcpy(r.ta, kAz, 6);
    r.token = 9;
    r.tod_ps = 0x0000123456789ABCull;
    r.toa_ps = 0x0000FEDCBA987654ull;
    std::vector<uint8_t> f = rng::lmr_frame(r, 1);
    rng::lmr back;
    ASSERT_TRUE(rng::lmr_parse(f, &back));
    EXPECT_EQ(back.tod_ps, r.tod_ps);
    EXPECT_EQ(back.toa_ps, r.toa_ps);
    f.pop_back();
    EXPECT_FALSE(rng::lmr_parse(f, &back));
    rng::ranging_ndpa n;
    std::vector<uint8_t> nd = {0x54, 0, 0, 0};
    nd.resize(16, 0);
    EXPECT_FALSE(rng::ndpa_parse(nd, &n));
    nd.push_back(0x01 | 5u << 2);
    EXPECT_TRUE(rng::ndpa_parse(nd, &n));
    EXPECT_EQ(n.token, 5);
}

TEST(HwAirRangeFrames, TheRangeIsHalfTheMeanRoundTripAtTheSpeedOfLight)
{
    struct row {
        uint64_t sum_ps;
        uint32_t count;
        uint32_t cm;
    };
    /* c = 0.0299792458 cm per ps; halves round to the nearest cm. */
    const row rows[] = {
        {0, 0, 0},                               /* no exchange */
        {100000, 1, 1499},                       /* 1498.96 */
        {100000 + 100100, 2, 1500},              /* the mean of two: 1499.71 */
        {2 * rng::flight_ps(4500) * 7, 7, 4500}, /* seven round trips of 45 m */
        {~0ull, 1, 0xFFFFFFFFu},                 /* beyond 32 bits of cm */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.sum_ps);
        EXPECT_EQ(rng::range_cm(r.sum_ps, r.count), r.cm);
    }
}

}  // namespace

namespace {

/* The ranging Trigger frames as the image sends them (a poll and a
 * sounding of its trigger-based ranging sequence, read back from the
 * air's capture) give their subtype and the AIDs they name; a secure
 * sounding's User Info fields carry two more bytes; any other Trigger or
 * a cut one is no ranging Trigger. */
TEST(HwAirRangeFrames, ARangingTriggerGivesItsSubtypeAndTheAidsItNames)
{
    using bytes = std::vector<uint8_t>;
    const bytes head = {0x24, 0x00, 0x42, 0x00, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};
    const bytes common = {0x68, 0x01, 0x20, 0x30, 0x03, 0x00, 0xc0, 0x7f};
    auto frame = [&](uint8_t ranging, const bytes &users) {
        bytes f = head;
        f.insert(f.end(), common.begin(), common.end());
        f.push_back(ranging);
        f.insert(f.end(), users.begin(), users.end());
        return f;
    };
    struct row {
        const char *name;
        bytes f;
        bool ok;
        uint8_t subtype;
        std::vector<uint16_t> aids;
    };
    bytes basic = frame(0x20, {0x01, 0x00, 0x00, 0x00, 0x46});
    basic[16] = 0x60; /* trigger type 0 */
    const row rows[] = {
        {"the poll", frame(0x20, {0x01, 0x00, 0x00, 0x00, 0x46}), true, rng::RTRIG_POLL, {1}},
        {"the sounding, then padding",
         frame(0x21, {0x01, 0x01, 0x00, 0x20, 0x4e, 0xff, 0xff, 0xff, 0xff, 0xff}),
         true,
         rng::RTRIG_SOUNDING,
         {0x101}},
        {"a secure sounding of two users",
         frame(0x22, {0x05, 0x00, 0, 0, 0, 0x34, 0x12, 0x06, 0x00, 0, 0, 0, 0x78, 0x56}),
         true,
         rng::RTRIG_SECURE_SOUNDING,
         {5, 6}},
        {"a User Info cut short ends the list",
         frame(0x20, {0x01, 0x00, 0x00, 0x00, 0x46, 0x02, 0x00}),
         true,
         rng::RTRIG_POLL,
         {1}},
        {"a Basic Trigger", basic, false, 0, {}},
        {"no Ranging Common Info", bytes(head.begin(), head.end()), false, 0, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        rng::ranging_trigger t;
        ASSERT_EQ(rng::ranging_trigger_parse(r.f, &t), r.ok);
        if (!r.ok)
            continue;
        EXPECT_EQ(t.subtype, r.subtype);
        EXPECT_EQ(t.aids, r.aids);
        EXPECT_EQ(memcmp(t.ta, head.data() + 10, 6), 0);
    }
    /* The station's answer to a poll: a QoS Null to the access point. */
    const uint8_t ap[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31}, sta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51};
    EXPECT_EQ(rng::poll_answer_frame(ap, sta, 0x123),
              (bytes{0xC8, 0x01, 0,    0,    0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x02, 0x0a, 0xf5,
                     0x10, 0x20, 0x51, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x30, 0x12, 0,    0}));
}

}  // namespace

namespace {

/* The image's answer to an NTB request gives the station its minimum time
 * only when the answer accepts (status 1) with an NTB subelement; a stop,
 * a refusal, a TB answer, an 802.11mc answer or an element cut short
 * gives nothing.  The image's public LMR reads back its token and times,
 * and a sequence's round trip is the station's span less the LMR's
 * turnaround. */
using rtt_frames::bytes;

TEST(HwAirRangeFrames, AnAcceptingNtbAnswerGivesItsMinimumTimeAndTheLmrItsRoundTrip)
{
    const bytes fixed(17, 0); /* follow-up token, times and errors */
    auto ftm = [&](uint8_t token, const bytes &elements) {
        bytes rest = {token};
        rest.insert(rest.end(), fixed.begin(), fixed.end());
        rest.insert(rest.end(), elements.begin(), elements.end());
        return rtt_frames::action(kAz, kOwn, 4, 33, rest);
    };
    const bytes ntb = rtt_frames::ranging_params(rtt_frames::ntb_sub(500, 1000), rtt_frames::rp_params(1, 2));
    bytes cut = ntb;
    cut[1] = (uint8_t)(cut[1] - 3); /* the NTB subelement runs past the element */
    struct row {
        const char *name;
        bytes f;
        bool ok;
    } rows[] = {
        {"an accepting NTB answer", ftm(1, ntb), true},
        {"after another element", ftm(1, test_bytes::cat({rtt_frames::element(221, {1, 2, 3}), ntb})), true},
        {"the closing FTM", ftm(0, ntb), false},
        {"a refusal",
         ftm(1, rtt_frames::ranging_params(rtt_frames::ntb_sub(500, 1000), rtt_frames::rp_params(2, 2))),
         false},
        {"a TB answer",
         ftm(1, rtt_frames::ranging_params(rtt_frames::tb_sub(rtt_frames::ista_awe(10)), rtt_frames::rp_params(1, 2))),
         false},
        {"an 802.11mc answer", ftm(1, rtt_frames::element(206, bytes(9, 0))), false},
        {"an element cut short", ftm(1, cut), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t min_100us = 0;
        EXPECT_EQ(rng::ntb_answer_parse(r.f, &min_100us), r.ok) << test_support::hex(r.f.data(), r.f.size());
        EXPECT_EQ(min_100us, r.ok ? 500u : 0u);
    }

    /* golden bytes of the image's LMR: token 2, departure, arrival, errors */
    bytes lmr = rtt_frames::action(
        kAz, kOwn, 4, 47, {2, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0x12, 0, 0});
    rng::lmr l;
    ASSERT_TRUE(rng::public_lmr_parse(lmr, &l));
    EXPECT_EQ(l.token, 2u);
    EXPECT_EQ(l.tod_ps, 0x123456789ABCull);
    EXPECT_EQ(l.toa_ps, 0x12DCBA987654ull);
    EXPECT_EQ(memcmp(l.ra, kAz, 6), 0);
    EXPECT_EQ(memcmp(l.ta, kOwn, 6), 0);
    EXPECT_FALSE(rng::lmr_parse(lmr, &l)) << "not the protected report";
    lmr.pop_back();
    EXPECT_FALSE(rng::public_lmr_parse(lmr, &l)) << "cut";

    /* 20 m: the span is two flights, 52 µs of announcement and a SIFS;
     * the report's turnaround is the last two. */
    rng::lmr rep;
    rep.toa_ps = 1'000'000'000;
    rep.tod_ps = rep.toa_ps + 68'000'000;
    EXPECT_EQ(rng::ntb_round_trip_ps(52, 16, 2000, rep), 2 * rng::flight_ps(2000));
    rep.tod_ps = rep.toa_ps + 69'000'000;
    EXPECT_EQ(rng::ntb_round_trip_ps(52, 16, 2000, rep), 0u) << "a turnaround longer than the span";
}

}  // namespace
