/*
 * The air's TWT station: it learns its individual agreements from the TWT
 * Setup Accepts addressed to it, forgets them at their Teardowns, and
 * sleeps outside their service periods, where a data frame sent to it is
 * counted and lost unless it is kept acknowledging.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

using namespace hw_air;

alignas(64) uint8_t g_mem[4096];

const uint8_t kSta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
const uint8_t kOwn[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};

std::vector<uint8_t> header(uint8_t fc0, uint8_t fc1 = 0)
{
    std::vector<uint8_t> f = {fc0, fc1, 0, 0};
    f.insert(f.end(), kSta, kSta + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), {0x10, 0});
    return f;
}

/* A QoS Data frame to the station. */
std::vector<uint8_t> data()
{
    std::vector<uint8_t> f = header(0x88, 0x02);
    f.insert(f.end(), {0, 0, 0xAA, 0xAA, 3, 0, 0, 0, 8, 6});
    return f;
}

/* The access point's TWT Setup to the station: an individual parameter
 * set with setup command cmd (4 Accept), flow, target wake time, wake
 * interval mantissa << exp and the minimum wake duration in units of 256
 * µs (1024 with the control's unit bit). */
struct setup {
    uint8_t control = 0;
    uint32_t cmd = 4;
    bool request = false;
    uint8_t flow = 1;
    uint64_t twt = 0;
    uint16_t mantissa = 100;
    uint8_t exp = 10;
    uint8_t dura = 64;
    uint8_t element = 216;
};
std::vector<uint8_t> setup_frame(const setup &s)
{
    std::vector<uint8_t> f = header(0xD0);
    f.insert(f.end(), {22, 6, 7, s.element, 15, s.control});
    const uint32_t req = (s.request ? 1u : 0u) | s.cmd << 1 | 1u << 5 | (uint32_t)s.flow << 7 | (uint32_t)s.exp << 10;
    f.push_back((uint8_t)req);
    f.push_back((uint8_t)(req >> 8));
    for (int i = 0; i < 8; i++)
        f.push_back((uint8_t)(s.twt >> (8 * i)));
    f.push_back(s.dura);
    f.push_back((uint8_t)s.mantissa);
    f.push_back((uint8_t)(s.mantissa >> 8));
    f.push_back(0);
    return f;
}
std::vector<uint8_t> teardown(uint8_t flow_field)
{
    std::vector<uint8_t> f = header(0xD0);
    f.insert(f.end(), {22, 7, flow_field});
    return f;
}

uint64_t bus_of(const void *p) { return (uint64_t)(uintptr_t)p; }

class HwAirTwt : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install());
        tsf_installed = hw_mac_tsf::install();
        ASSERT_TRUE(tsf_installed);
        reset();
        memset(g_mem, 0, sizeof(g_mem));
        kora_bus_map_set(0, (uint32_t)(uintptr_t)g_mem, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        hw_model::deassert_line(STATUS_LINE);
        hwio_write(reg(0, REG_CHAN), 5180);
        station s;
        memcpy(s.addr, kSta, 6);
        s.mhz = 5180;
        place(s);
    }
    void TearDown() override
    {
        reset();
        if (tsf_installed)
            hw_mac_tsf::uninstall();
        kora_sim::bus_map_reset();
    }
    /* Hands f over and returns its completion status. */
    uint32_t send(const std::vector<uint8_t> &f)
    {
        memcpy(g_mem, f.data(), f.size());
        hwio_write(reg(0, REG_TX_ADDR_LO), (uint32_t)bus_of(g_mem));
        hwio_write(reg(0, REG_TX_ADDR_HI), 0);
        hwio_write(reg(0, REG_TX_LEN), (uint32_t)f.size());
        hwio_write(reg(0, REG_TX_TID), 0);
        hwio_write(reg(0, REG_TX_COOKIE), ++cookie);
        hwio_write(reg(0, REG_TX_GO), 1);
        uint32_t status = 0xFFFFFFFFu;
        while (hwio_read(reg(0, REG_CMPL_COUNT)) != 0) {
            status = hwio_read(reg(0, REG_CMPL_STATUS));
            hwio_write(reg(0, REG_CMPL_POP), 1);
        }
        return status;
    }
    std::vector<station::twt_agreement> agreements()
    {
        station s;
        EXPECT_TRUE(find(kSta, &s));
        return s.twt;
    }
    uint64_t now() { return hw_mac_tsf::bound_tsf(); }
    bool tsf_installed = false;
    uint32_t cookie = 0;
};

/* Inside and outside the SPs of an agreement, both ends included; a
 * station without agreements is awake. */
TEST_F(HwAirTwt, AwakeExactlyInsideTheServicePeriods)
{
    station s;
    EXPECT_TRUE(twt_awake_at(s, 0));
    s.twt.push_back({1, 1000000, 102400, 16384});
    struct row {
        uint64_t t;
        bool awake;
    } rows[] = {
        {999999, false},
        {1000000, true},
        {1016384, true},
        {1016385, false},
        {1102399, false},
        {1102400, true},
        {1000000 + 5 * 102400 + 16384, true},
        {1000000 + 5 * 102400 + 16385, false},
    };
    for (const row &r : rows)
        EXPECT_EQ(twt_awake_at(s, r.t), r.awake) << r.t;
    /* A second agreement adds its own SPs. */
    s.twt.push_back({2, 1050000, 102400, 1000});
    EXPECT_TRUE(twt_awake_at(s, 1051000));
    EXPECT_FALSE(twt_awake_at(s, 1051001));
    /* Without an interval only the first SP counts. */
    s.twt = {{3, 500, 0, 100}};
    EXPECT_TRUE(twt_awake_at(s, 600));
    EXPECT_FALSE(twt_awake_at(s, 601 + 102400));
}

/* The Accept it hears gives the station its agreement; a data frame then
 * sent while it sleeps is counted and lost, or acknowledged when it is
 * kept awake; one inside an SP is neither; management frames reach it
 * asleep; a Teardown of the flow wakes it for good. */
TEST_F(HwAirTwt, AnAcceptedStationSleepsOutsideItsServicePeriods)
{
    EXPECT_EQ(send(data()), STATUS_OK) << "no agreement yet";
    setup a;
    a.twt = now() + 50000000; /* its first SP lies well ahead */
    ASSERT_EQ(send(setup_frame(a)), STATUS_OK);
    const auto g = agreements();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].flow, 1u);
    EXPECT_EQ(g[0].twt, a.twt);
    EXPECT_EQ(g[0].interval, 102400u);
    EXPECT_EQ(g[0].duration, 16384u);
    EXPECT_EQ(twt_sleeps(kSta), TWT_ASLEEP_LOST);
    EXPECT_EQ(send(data()), STATUS_NO_ACK);
    EXPECT_EQ(twt_asleep_count(kSta), 1u);
    EXPECT_EQ(send(header(0xB0)), STATUS_OK) << "a management frame is heard";
    EXPECT_EQ(twt_asleep_count(kSta), 1u);
    ASSERT_TRUE(twt_keep_awake(kSta, true));
    EXPECT_EQ(twt_sleeps(kSta), TWT_ASLEEP_ACKED);
    EXPECT_EQ(send(data()), STATUS_OK);
    EXPECT_EQ(twt_asleep_count(kSta), 2u) << "counted while kept acknowledging";
    ASSERT_TRUE(twt_keep_awake(kSta, false));
    /* The same flow accepted again, now inside an SP: awake. */
    a.twt = now() - 100;
    a.dura = 255;
    ASSERT_EQ(send(setup_frame(a)), STATUS_OK);
    ASSERT_EQ(agreements().size(), 1u);
    EXPECT_EQ(agreements()[0].duration, 255u * 256u);
    EXPECT_EQ(send(data()), STATUS_OK);
    EXPECT_EQ(twt_sleeps(kSta), TWT_AWAKE);
    EXPECT_EQ(twt_asleep_count(kSta), 2u);
    /* Its teardown: the station no longer sleeps. */
    a.twt = now() + 50000000;
    ASSERT_EQ(send(setup_frame(a)), STATUS_OK);
    EXPECT_EQ(send(data()), STATUS_NO_ACK);
    ASSERT_EQ(send(teardown(1)), STATUS_OK);
    EXPECT_TRUE(agreements().empty());
    EXPECT_EQ(send(data()), STATUS_OK);
    EXPECT_EQ(twt_asleep_count(kSta), 3u);
    EXPECT_FALSE(twt_keep_awake(kOwn, true)) << "no station of that address";
    EXPECT_EQ(twt_asleep_count(kOwn), 0u);
}

/* Setups that are not an individual Accept, cut short or malformed, teach
 * nothing; teardowns of other flows or of broadcast schedules end nothing,
 * one with Teardown All ends every agreement; the agreements a station
 * keeps are bounded. */
TEST_F(HwAirTwt, OnlyWholeIndividualAcceptsAndTheirTeardownsCount)
{
    setup base;
    base.twt = now() + 50000000;
    struct row {
        const char *what;
        std::vector<uint8_t> frame;
    };
    setup req = base, bcast = base, wrong = base, dict = base;
    req.request = true;
    bcast.control = 2u << 2;
    wrong.element = 217;
    dict.cmd = 6; /* Dictate is not an Accept */
    std::vector<uint8_t> cut = setup_frame(base);
    cut.resize(cut.size() - 4);
    std::vector<uint8_t> long_len = setup_frame(base);
    long_len[24 + 4] = 40; /* an element longer than the frame */
    std::vector<uint8_t> other_cat = setup_frame(base);
    other_cat[24] = 21;
    const row rows[] = {
        {"a request", setup_frame(req)},
        {"a broadcast set", setup_frame(bcast)},
        {"another element", setup_frame(wrong)},
        {"a dictate", setup_frame(dict)},
        {"cut short", cut},
        {"element past the end", long_len},
        {"another category", other_cat},
        {"bare header", header(0xD0)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(send(r.frame), STATUS_OK);
        EXPECT_TRUE(agreements().empty());
    }
    /* At most TWT_AGREEMENTS flows are kept (flows 0-7). */
    for (uint8_t flow = 0; flow < 8; flow++) {
        setup a = base;
        a.flow = flow;
        ASSERT_EQ(send(setup_frame(a)), STATUS_OK);
    }
    EXPECT_EQ(agreements().size(), TWT_AGREEMENTS);
    ASSERT_EQ(send(teardown(3u << 5 | 3u)), STATUS_OK) << "a broadcast teardown of schedule 3";
    EXPECT_EQ(agreements().size(), TWT_AGREEMENTS);
    ASSERT_EQ(send(teardown(1u << 5 | 3u)), STATUS_OK) << "negotiation type 1 is individual too";
    EXPECT_EQ(agreements().size(), TWT_AGREEMENTS - 1);
    ASSERT_EQ(send(teardown(3u)), STATUS_OK) << "flow 3 is gone already";
    EXPECT_EQ(agreements().size(), TWT_AGREEMENTS - 1);
    ASSERT_EQ(send(teardown(0x80u)), STATUS_OK);
    EXPECT_TRUE(agreements().empty());
}

}  // namespace
