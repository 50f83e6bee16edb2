// Wideband channel fitting over a regulatory channel list the tests lay
// (the scan scheduler's device channel list, each channel with its largest
// bandwidth class): the 2.4 GHz secondary side, the 5 and 6 GHz
// channelizations narrowing until every sub-channel is allowed, the phy
// mode moving within its family; and the two helpers of the protected
// management frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "wlan/coex/wlan_coex_chan_band.h"
#include "wlan/scan/wlan_scan_sch.h"

namespace {

class ChanBand : public ::testing::Test {
protected:
    wlan_scan_sch sch_{};
    void SetUp() override { wlan_scan_sch_init(&sch_, nullptr, nullptr); }
    void TearDown() override { wlan_scan_sch_forget(); }
    /* The list: {MHz, largest class} pairs. */
    void list(const std::vector<std::pair<uint16_t, uint32_t>> &chans)
    {
        sch_.num_chans = 0;
        for (const auto &c : chans) {
            sch_.chans[sch_.num_chans].mhz = c.first;
            sch_.chans[sch_.num_chans].max_bd = c.second;
            sch_.num_chans++;
        }
    }
    /* Every 20 MHz channel from first to last at class cls. */
    static std::vector<std::pair<uint16_t, uint32_t>> span(uint16_t first, uint16_t last, uint32_t cls)
    {
        std::vector<std::pair<uint16_t, uint32_t>> v;
        for (uint32_t f = first; f <= last; f += 20)
            v.push_back({(uint16_t)f, cls});
        return v;
    }
};

TEST_F(ChanBand, RecordsFitTheWidestWidthTheListAllows)
{
    using L = std::vector<std::pair<uint16_t, uint32_t>>;
    const struct {
        const char *what;
        L chans;
        wlan_chan_band_rec in;
        uint32_t result;
        wlan_chan_band_rec want;
    } cases[] = {
        {"40 MHz on 2462 keeps its secondary 2442",
         {{2462, 1}, {2442, 0}},
         {2462, 2452, 7, 12},
         1,
         {2462, 2452, 0, 12}},
        {"40 MHz on 2462 narrows without 2442", {{2462, 1}}, {2462, 2452, 0, 22}, 1, {2462, 2462, 0, 21}},
        {"a centre not 10 MHz away is picked above on 2412",
         {{2412, 1}, {2432, 0}},
         {2412, 0, 0, 32},
         1,
         {2412, 2422, 0, 32}},
        {"2484 with a centre not 10 MHz away narrows", {{2484, 1}}, {2484, 2400, 0, 12}, 1, {2484, 2484, 0, 11}},
        {"40 MHz not allowed narrows to 20", {{2437, 0}}, {2437, 2447, 0, 7}, 1, {2437, 2437, 0, 5}},
        {"a 2.4 GHz channel not in the list", {{2412, 1}}, {2437, 2447, 0, 7}, 0, {2437, 2447, 0, 7}},
        {"80 MHz on 5260 is centred on 5290", span(5260, 5320, 2), {5260, 0, 0, 10}, 1, {5260, 5290, 0, 10}},
        {"80 MHz with 5320 allowed only at 40 falls to 40",
         [] {
             L l = span(5260, 5300, 2);
             l.push_back({5320, 1});
             return l;
         }(),
         {5260, 0, 0, 18},
         1,
         {5260, 5270, 0, 17}},
        {"160 MHz on 5745 is centred on 5815 with 5745-5885 allowed",
         span(5745, 5885, 3),
         {5745, 0, 0, 28},
         1,
         {5745, 5815, 0, 28}},
        {"160 MHz on 5745 narrows to 80 when the list ends at 5845",
         span(5745, 5845, 3),
         {5745, 0, 0, 28},
         1,
         {5745, 5775, 0, 26}},
        {"160 MHz on 5180 fits", span(5180, 5320, 3), {5180, 0, 0, 28}, 1, {5180, 5250, 0, 28}},
        {"320 MHz matching a channelization stays",
         span(5955, 6255, 9),
         {5955, 0, 6105, 30},
         1,
         {5955, 6025, 6105, 30}},
        {"320 MHz matching neither channelization narrows to 160",
         span(5955, 6255, 9),
         {5955, 0, 6110, 30},
         1,
         {5955, 6025, 0, 28}},
        {"80+80 with its second segment allowed keeps it",
         [] {
             L l = span(5180, 5240, 4);
             const L b = span(5745, 5805, 4);
             l.insert(l.end(), b.begin(), b.end());
             return l;
         }(),
         {5180, 0, 5785, 14},
         1,
         {5180, 5210, 5785, 14}},
        {"5 GHz with nothing allowed ends at 20", {}, {5500, 5530, 0, 10}, 1, {5500, 5500, 0, 8}},
        {"another band is left as it is", span(5180, 5320, 3), {4800, 1, 2, 10}, 0, {4800, 1, 2, 10}},
        {"a mode outside the classes is 20 MHz", {{5180, 9}}, {5180, 0, 0, 40}, 1, {5180, 5180, 0, 24}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        list(c.chans);
        wlan_chan_band_rec r = c.in;
        const uint32_t got = wlan_coex_chan_band(&r);
        EXPECT_EQ(got != 0, c.result != 0);
        EXPECT_EQ(r.mhz, c.want.mhz);
        EXPECT_EQ(r.cf1, c.want.cf1);
        EXPECT_EQ(r.cf2, c.want.cf2);
        EXPECT_EQ(r.phy_mode, c.want.phy_mode);
    }
}

TEST_F(ChanBand, TheListDecidesWhatIsAllowed)
{
    list({{5180, 2}, {5200, 0}});
    EXPECT_EQ(wlan_chan_bw_allowed(5180, 2), 1u);
    EXPECT_EQ(wlan_chan_bw_allowed(5180, 3), 0u);
    EXPECT_EQ(wlan_chan_bw_allowed(5200, 0), 1u);
    EXPECT_EQ(wlan_chan_bw_allowed(5220, 0), 0u) << "not in the list";
    list({});
    EXPECT_EQ(wlan_chan_bw_allowed(5180, 0), 0u) << "an empty list";
    wlan_scan_sch_forget();
    EXPECT_EQ(wlan_chan_bw_allowed(5180, 0), 0u) << "no list";
}

TEST(PmfHelpers, PacketNumbersAreWrittenLeastSignificantFirst)
{
    uint8_t b[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    wlan_pmf_pn_to_bytes(b, 0x44332211u, 0x88776655u, 6);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xEE, 0xEE}));
    wlan_pmf_pn_to_bytes(b, 1, 2, 20);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0})) << "at most 8";

    wlan_pmf_key_rec key{0, {}, {7, 9}};
    wlan_pmf_key_ctx ctx{&key};
    wlan_pmf_key_event(&ctx, 2);
    EXPECT_EQ(key.installed, 0u);
    wlan_pmf_key_event(&ctx, WLAN_PMF_KEY_EVT_INSTALLED);
    EXPECT_EQ(key.installed, 1u);
    EXPECT_EQ(key.pending[0], 0u);
    EXPECT_EQ(key.pending[1], 0u);
    wlan_pmf_key_ctx none{nullptr};
    wlan_pmf_key_event(&none, WLAN_PMF_KEY_EVT_INSTALLED);
    wlan_pmf_key_event(nullptr, WLAN_PMF_KEY_EVT_INSTALLED);
}

}  // namespace
