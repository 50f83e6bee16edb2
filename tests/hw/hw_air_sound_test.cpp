/*
 * Sounding on the air: the air's HE beamformee stations answer the image's
 * NDP Announcements and BFRP Triggers with compressed beamforming reports,
 * tshark reads the exchange from the air's capture, and MAC 0 hands each
 * report it receives to the PHY's CBF ring as CV buffers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_air.h"
#include "hw/hw_air_sound.h"
#include "hw/hw_model.h"
#include "hw/hw_pcss.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/air_frame_log.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using namespace hw_air;
namespace snd = hw_air_sound;

alignas(64) uint8_t g_mem[16384];

const uint8_t kOwn[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
const uint8_t kMu[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x05};   /* MU beamformee, 2 streams */
const uint8_t kSu[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x06};   /* SU beamformee, 1 stream */
const uint8_t kNone[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07}; /* no beamformee */
const uint8_t kLate[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x08}; /* MU, never associated */
const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/* A successful Association Response from kOwn to ra with the AID. */
std::vector<uint8_t> assoc_resp(const uint8_t *ra, uint16_t aid)
{
    std::vector<uint8_t> f = {0x10, 0, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), {0, 0, 0x01, 0x00, 0, 0, (uint8_t)aid, (uint8_t)(0xC0u | aid >> 8)});
    return f;
}

/* An HE NDP Announcement of kOwn with 4-byte STA Info words. */
std::vector<uint8_t> ndpa(const uint8_t *ra, uint8_t token, const std::vector<uint32_t> &sta)
{
    std::vector<uint8_t> f = {0x54, 0, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.push_back((uint8_t)(token << 2 | 0x02));
    for (uint32_t w : sta)
        for (uint32_t i = 0; i < 4; i++)
            f.push_back((uint8_t)(w >> (8 * i)));
    return f;
}
/* STA Info: AID11, RU 0 to ru_end, feedback type and Ng, codebook 1, Nc. */
uint32_t sta_info(uint32_t aid, uint32_t ru_end, uint32_t fb_ng, uint32_t nc)
{
    return aid | ru_end << 18 | fb_ng << 25 | 1u << 27 | 1u << 28 | nc << 29;
}
/* A BFRP Trigger of kOwn to all naming the AID12s. */
std::vector<uint8_t> bfrp(const std::vector<uint16_t> &aids)
{
    std::vector<uint8_t> f = {0x24, 0, 0, 0};
    f.insert(f.end(), kBcast, kBcast + 6);
    f.insert(f.end(), kOwn, kOwn + 6);
    f.insert(f.end(), {0x01, 0, 0, 0, 0, 0, 0, 0});
    for (uint16_t a : aids)
        f.insert(f.end(), {(uint8_t)a, (uint8_t)(a >> 8), 0, 0, 0, 0xFF});
    return f;
}

class HwAirSound : public ::testing::Test {
protected:
    air_test::frame_log log;

    void SetUp() override
    {
        ASSERT_TRUE(install());
        ASSERT_TRUE(hw_pcss::install());
        reset();
        memset(g_mem, 0, sizeof(g_mem));
        kora_bus_map_set(0, (uint32_t)(uintptr_t)g_mem, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0);
        hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0);
        on_receive([this](const rx_frame &f, rx_fate) {
            if (!f.bytes.empty() && f.bytes[0] == 0xE0) {
                log.add(f.bytes);
            }
        });
        place_sta(kMu, BFEE_MU, 2);
        place_sta(kSu, BFEE_SU, 1);
        place_sta(kNone, BFEE_NONE, 2);
        place_sta(kLate, BFEE_MU, 2);
        hwio_write(reg(0, REG_CHAN), 5180);
        const struct {
            const uint8_t *sta;
            uint16_t aid;
        } assoc[] = {{kMu, 5}, {kSu, 6}, {kNone, 7}};
        for (const auto &a : assoc) {
            image_sends(assoc_resp(a.sta, a.aid));
            EXPECT_EQ(aid_of(a.sta), a.aid);
        }
        EXPECT_EQ(aid_of(kLate), 0u);
    }
    void TearDown() override
    {
        on_receive(nullptr);
        reset();
        hw_pcss::uninstall();
        kora_sim::bus_map_reset();
    }
    static void place_sta(const uint8_t *a, uint8_t bfee, uint8_t nss)
    {
        station s;
        memcpy(s.addr, a, 6);
        s.mhz = 5180;
        s.bfee = bfee;
        s.nss = nss;
        place(s);
    }
    /* The image's frame through MAC 0's hand-off port, out of g_mem. */
    static void image_sends(const std::vector<uint8_t> &f)
    {
        memcpy(g_mem, f.data(), f.size());
        hwio_write(reg(0, REG_TX_ADDR_LO), (uint32_t)(uintptr_t)g_mem);
        hwio_write(reg(0, REG_TX_ADDR_HI), 0);
        hwio_write(reg(0, REG_TX_LEN), (uint32_t)f.size());
        hwio_write(reg(0, REG_TX_TID), 17);
        hwio_write(reg(0, REG_TX_RATE_LO), 0);
        hwio_write(reg(0, REG_TX_RATE_HI), 0);
        hwio_write(reg(0, REG_TX_COOKIE), 1);
        hwio_write(reg(0, REG_TX_GO), 1);
        ASSERT_EQ(hwio_read(reg(0, REG_TX_RESULT)), 0u);
    }
    /* Posts n CV buffers of g_mem (from byte 4096 on) to ring 8. */
    static void post_cv_buffers(uint32_t n)
    {
        hwio_write(PHY_PCSS_CAP_SLOT(0), 0);
        for (uint32_t i = 0; i < n; i++) {
            hwio_write(PHY_PCSS_CAP_DATA_LO(0), (uint32_t)(uintptr_t)(g_mem + 4096 + 2048 * i));
            hwio_write(PHY_PCSS_CAP_DATA_HI(0), 0);
        }
        hwio_write(PHY_PCSS_CAP_COUNT(0), n);
        hwio_write(PHY_PCSS_CAP_CMD(0), PHY_PCSS_OP_POST | PHY_PCSS_RING_CBF << PHY_PCSS_CAP_RING_SHIFT);
    }
};

/* Who answers what, in order: each row's frames go out, and the reports
 * that come back are the row's (a row that expects none is followed by
 * the next row's answer, so a stray report shows up there). */
TEST_F(HwAirSound, BeamformeeStationsAnswerTheSoundingsThatNameThem)
{
    struct want {
        const uint8_t *ta;
        uint8_t nc, nr, bw, fb_type, grouping, token;
    };
    const struct {
        const char *what;
        std::vector<std::vector<uint8_t>> frames;
        std::vector<want> reports;
    } rows[] = {
        {"an SU announcement naming the SU station alone: at once, its own one stream",
         {ndpa(kSu, 1, {sta_info(6, 8, 0, 1)})},
         {{kSu, 0, 3, 0, 0, 0, 1}}},
        {"an MU announcement of two, then a BFRP Trigger naming the MU one",
         {ndpa(kBcast, 2, {sta_info(5, 36, 3, 1), sta_info(6, 36, 3, 1)}), bfrp({5})},
         {{kMu, 1, 3, 2, 1, 1, 2}}},
        {"the SU station is not asked for MU feedback, nor the others at all",
         {ndpa(kBcast, 3, {sta_info(6, 17, 2, 0), sta_info(7, 17, 2, 0), sta_info(0, 17, 2, 0)}), bfrp({6, 7, 0})},
         {}},
        {"a second trigger without a new announcement", {bfrp({5})}, {}},
        {"two named, both triggered, at 40 MHz",
         {ndpa(kBcast, 4, {sta_info(5, 17, 0, 0), sta_info(6, 17, 1, 0)}), bfrp({6, 5})},
         {{kMu, 0, 3, 1, 0, 0, 4}, {kSu, 0, 3, 1, 0, 1, 4}}},
    };
    size_t seen = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        for (const auto &f : r.frames)
            image_sends(f);
        if (r.reports.empty())
            continue;
        ASSERT_TRUE(log.wait_for(seen + r.reports.size()));
        std::lock_guard<std::mutex> g(log.m);
        ASSERT_EQ(log.frames.size(), seen + r.reports.size());
        for (size_t i = 0; i < r.reports.size(); i++) {
            snd::report got;
            ASSERT_TRUE(snd::report_parse(log.frames[seen + i], &got));
            const want &w = r.reports[i];
            EXPECT_EQ(memcmp(got.ta, w.ta, 6), 0) << i;
            EXPECT_EQ(memcmp(got.ra, kOwn, 6), 0) << i;
            EXPECT_EQ(got.nc, w.nc) << i;
            EXPECT_EQ(got.nr, w.nr) << i;
            EXPECT_EQ(got.bw, w.bw) << i;
            EXPECT_EQ(got.fb_type, w.fb_type) << i;
            EXPECT_EQ(got.grouping, w.grouping) << i;
            EXPECT_EQ(got.token, w.token) << i;
            EXPECT_EQ(got.snr.size(), w.nc + 1u) << i;
        }
        seen += r.reports.size();
    }
}

/* tshark reads the announcement, the trigger and the reports from the
 * air's capture. */
TEST_F(HwAirSound, TsharkReadsTheSoundingExchange)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    image_sends(ndpa(kBcast, 9, {sta_info(5, 36, 2, 1), sta_info(6, 36, 0, 0)}));
    image_sends(bfrp({5, 6}));
    ASSERT_TRUE(log.wait_for(2));
    std::vector<air_record> frames;
    for (int i = 0; i < 2000; i++) {
        frames = air_capture();
        size_t reports = 0;
        for (const air_record &a : frames)
            reports += a.bytes.size() > a.rt_len && a.bytes[a.rt_len] == 0xE0 ? 1u : 0u;
        if (reports >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<uint8_t> pcap = air_pcap_bytes(frames);
    const std::string path = test_support::run_path("hw_air_sound.pcap");
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(pcap.data(), 1, pcap.size(), fp);
    fclose(fp);
    const std::string out = test_support::shell_output(
        "tshark -r " + path +
        " -Y 'wlan.fc.type_subtype == 0x0015 || wlan.fc.type_subtype == 0x0012 || wlan.fc.type_subtype == 0x000e'"
        " -T fields -E 'separator=|' -e wlan.fc.type_subtype -e wlan.he_ndp.sta_info.aid11"
        " -e wlan.trigger.he.trigger_type -e wlan.trigger.he.user_info.aid12 -e wlan.ta"
        " -e wlan.he.mimo.nc_index -e wlan.he.mimo.nr_index -e wlan.he.mimo.feedback_type"
        " -e wlan.he.mimo.sounding_dialog_token_num 2>/dev/null");
    EXPECT_EQ(out,
              "0x0015|0x00000005,0x00000006|||00:03:7f:10:20:30||||\n"
              "0x0012||1|0x0000000000000005,0x0000000000000006|00:03:7f:10:20:30||||\n"
              "0x000e||||02:00:00:00:00:05|1|3|1|9\n"
              "0x000e||||02:00:00:00:00:06|0|3|0|9\n");
}

/* MAC 0 follows an HE sounding announcement with its NDP a SIFS later:
 * training fields only (no MAC frame), HE, a stream per transmit chain, on
 * the bandwidth the announcement's RU end index spans; a ranging
 * announcement (no HE bit in its token) is followed by none. */
TEST_F(HwAirSound, TheMacSendsTheAnnouncedNdpASifsAfterTheAnnouncement)
{
    struct ndp_case {
        const char *name;
        uint32_t ru_end;
        uint8_t bw;
    };
    const ndp_case cases[] = {{"20 MHz", 8, 0}, {"80 MHz", 36, 2}};
    for (const ndp_case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = air_capture().size();
        image_sends(ndpa(kSu, 3, {sta_info(6, c.ru_end, 0, 0)}));
        const std::vector<air_record> frames = air_capture();
        ASSERT_GE(frames.size(), before + 2u);
        /* The station's report follows 100 µs later. */
        const air_record &a = frames[before], &n = frames[before + 1];
        EXPECT_EQ(a.bytes[a.rt_len], 0x54u);
        EXPECT_EQ(n.bytes.size(), n.rt_len) << "an NDP carries no MAC frame";
        hostlink::air_rx_phy phy;
        uint32_t mhz = 0;
        size_t len = 0;
        ASSERT_TRUE(hostlink::air_radiotap_parse(n.bytes.data(), n.bytes.size(), &phy, &mhz, &len));
        EXPECT_EQ(phy.preamble, 4);
        EXPECT_EQ(phy.nss, 2);
        EXPECT_EQ(phy.bw, c.bw);
        const uint64_t ndpa_end = a.tsf + airtime_us(a.bytes.size() - a.rt_len, 5180, nullptr);
        EXPECT_EQ(n.tsf, ndpa_end + 16u);
        /* The report comes before the next case starts counting. */
        ASSERT_TRUE(log.wait_for((size_t)(&c - cases) + 1u));
    }
    /* A ranging announcement: token bit 0, no HE bit. */
    std::vector<uint8_t> ranging = ndpa(kSu, 3, {sta_info(6, 36, 0, 0)});
    ranging[16] = (uint8_t)(3 << 2 | 0x01);
    const size_t before = air_capture().size();
    image_sends(ranging);
    const std::vector<air_record> frames = air_capture();
    ASSERT_EQ(frames.size(), before + 1u) << "no NDP after a ranging announcement";
    EXPECT_EQ(frames.back().bytes[frames.back().rt_len], 0x54u);
}

/* MAC 0 hands a report it receives to ring 8: one CV buffer per column,
 * each with the header the scheduler's drain reads. */
TEST_F(HwAirSound, TheMacHandsEachReportToTheCbfRingOneBufferPerColumn)
{
    post_cv_buffers(3);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_STA_ADDR3_LO,
                   kOwn[0] | kOwn[1] << 8 | kOwn[2] << 16 | (uint32_t)kOwn[3] << 24);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_STA_ADDR3_HI, kOwn[4] | kOwn[5] << 8);
    image_sends(ndpa(kBcast, 5, {sta_info(5, 36, 3, 1)}));
    image_sends(bfrp({5}));
    ASSERT_TRUE(log.wait_for(1));
    for (int i = 0; i < 2000 && hw_pcss::state(0, PHY_PCSS_RING_CBF).filled < 2; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const hw_pcss::ring_state st = hw_pcss::state(0, PHY_PCSS_RING_CBF);
    EXPECT_EQ(st.filled, 2u);
    EXPECT_EQ(st.posted, 1u);
    EXPECT_EQ(st.captures, 2u);
    /* Column 0 and column 1 of an MU report of Nc index 1, Nr index 3, at
     * 80 MHz (RU 0 to 36), Ng 16, codebook 1, token 5; no address-search
     * entry knows the station. */
    const uint8_t golden[2][24] = {
        {0xFF, 0xFF, 0x04, 0x01, 0,  0, 0, 0, 0x31, 0x6A, 0x05, 0x00,
         0x00, 0x24, 0,    0,    20, 0, 0, 0, 0xBF, 0x0C, 0x0D, 0x00},
        {0xFF, 0xFF, 0x24, 0x01, 0,  0, 0, 0, 0x31, 0x6A, 0x05, 0x00,
         0x00, 0x24, 0,    0,    18, 0, 0, 0, 0xBF, 0x0C, 0x0D, 0x00},
    };
    for (uint32_t col = 0; col < 2; col++) {
        SCOPED_TRACE(col);
        const uint8_t *b = g_mem + 4096 + 2048 * col;
        EXPECT_EQ(std::vector<uint8_t>(b, b + 24), std::vector<uint8_t>(golden[col], golden[col] + 24));
        /* The angles follow the header. */
        snd::report r;
        {
            std::lock_guard<std::mutex> g(log.m);
            ASSERT_TRUE(snd::report_parse(log.frames[0], &r));
        }
        ASSERT_FALSE(r.angles.empty());
        EXPECT_EQ(std::vector<uint8_t>(b + 24, b + 24 + r.angles.size()), r.angles);
    }
}

/* Frames that only look like sounding frames, as the air brings them: no
 * parse reads past their end or takes them for what they are not. */
TEST(HwAirSoundParse, ShortAndForeignFramesAreNoSoundingFrames)
{
    const std::vector<uint8_t> rep = snd::report_frame(snd::report{}, 0);
    const std::vector<uint8_t> empty_ndpa = ndpa(kBcast, 1, {}), no_users = bfrp({});
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"an NDPA header without its token", std::vector<uint8_t>(empty_ndpa.begin(), empty_ndpa.end() - 1)},
        {"a VHT NDPA",
         [] {
             std::vector<uint8_t> f = ndpa(kBcast, 1, {sta_info(5, 8, 0, 0)});
             f[16] &= ~0x02;
             return f;
         }()},
        {"a basic trigger",
         [] {
             std::vector<uint8_t> f = bfrp({5});
             f[16] = 0;
             return f;
         }()},
        {"a trigger without its common info", std::vector<uint8_t>(no_users.begin(), no_users.begin() + 20)},
        {"a report without its SNR", std::vector<uint8_t>(rep.begin(), rep.end() - 1)},
        {"another HE action",
         [&] {
             std::vector<uint8_t> f = rep;
             f[25] = 1;
             return f;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        snd::ndpa n;
        std::vector<uint16_t> aids;
        snd::report r;
        EXPECT_FALSE(snd::ndpa_parse(c.bytes, &n));
        EXPECT_FALSE(snd::bfrp_parse(c.bytes, &aids));
        EXPECT_FALSE(snd::report_parse(c.bytes, &r));
    }
}

}  // namespace
