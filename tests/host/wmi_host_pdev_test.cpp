// The host peer's device commands and the answers they draw: each
// builder's bytes, each decoder on a good answer and on answers cut short
// or of the wrong tag, and the lines wlanhost prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_pdev.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return b;
}

TEST(WmiHostPdev, BuildersGoldenBytes)
{
    using namespace host;
    EXPECT_EQ(wmi_pdev_set_param_tlvs(1, 83, 7), words({0x0803000C, 1, 83, 7}));
    EXPECT_EQ(wmi_pdev_words_tlvs(0x11001, {1, 1}), words({0x09010008, 1, 1}));
    EXPECT_EQ(wmi_pdev_words_tlvs(0x16001, {1}), words({0x09210004, 1}));
    EXPECT_EQ(wmi_pdev_words_tlvs(0x1D019, {5}), words({0x09590004, 5}));
    EXPECT_EQ(wmi_pdev_words_tlvs(0x1E005, {5}), words({0x09750004, 5}));
    EXPECT_EQ(wmi_pdev_words_tlvs(0x32006, {5}), words({0x09860004, 5}));
    EXPECT_EQ(wmi_pdev_words_tlvs(0x5022, {5}), words({0x09B20004, 5}));
    EXPECT_EQ(wmi_multi_param_tlvs(0, 1, {{83, 1}, {3, 2}}),
              words({0x095F0008, 0, 1, 0x00120018, 0x095F0008, 83, 1, 0x095F0008, 3, 2}));
    EXPECT_EQ(wmi_pdev_chan_ani_tlvs(1, {2412, 5955}), words({0x095D0004, 1, 0x00100008, 2412, 5955}));
    wmi_mvr_params p;
    p.vdev_ids = {0, 1};
    p.flags = 3;
    p.mhz = 5200;
    p.cf1 = 5210;
    p.info = 0x8C;
    p.phymodes = {5, 12};
    EXPECT_EQ(wmi_mvr_tlvs(p), words({0x0828001C, 1,          0x4000, 0, 0,    2, 3, 0,  // fixed part
                                      0x00100008, 0,          1,                         // vdev ids
                                      0x00380018, 5200,       5210,   0, 0x8C, 0, 0,     // channel
                                      0x00100008, 5,          12,                        // phy modes
                                      0x00100000, 0x00100000,                            // no stream arrays
                                      0x00120000, 0x00120000}));                         // no DFS, no puncturing
    p.count = 3;
    EXPECT_EQ(wmi_mvr_tlvs(p)[20], 3) << "the count word as given";
}

TEST(WmiHostPdev, DecodersCheckEveryLength)
{
    using namespace host;
    const bytes resp = words({0x0365000C, 0, 0x4000, 3, 0x00100008, 1, 2});
    wmi_mvr_resp r;
    std::string why;
    ASSERT_TRUE(wmi_mvr_resp_decode(resp.data(), resp.size(), r, &why)) << why;
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.requestor, 0x4000u);
    EXPECT_EQ(r.bitmap, (std::vector<uint32_t>{1, 2}));

    const bytes ani = words({0x034E0004, 1, 0x00120018, 0x034D0008, 2412, 3, 0x034D0008, 5955, 255});
    wmi_chan_ani a;
    ASSERT_TRUE(wmi_chan_ani_decode(ani.data(), ani.size(), a, &why)) << why;
    EXPECT_EQ(a.pdev_id, 1u);
    EXPECT_EQ(a.levels, (std::vector<std::pair<uint32_t, uint32_t>>{{2412, 3}, {5955, 255}}));

    const struct {
        const char *what;
        bytes b;
        bool ani;
    } bad[] = {
        {"response cut in its bitmap", bytes(resp.begin(), resp.end() - 2), false},
        {"response with a partial bitmap word", words({0x0365000C, 0, 0, 0, 0x00100002, 1}), false},
        {"response of another tag", words({0x0366000C, 0, 0, 0, 0x00100004, 1}), false},
        {"response without a bitmap", words({0x0365000C, 0, 0, 0}), false},
        {"ani record cut short", bytes(ani.begin(), ani.end() - 4), true},
        {"ani record of another tag", words({0x034E0004, 1, 0x0012000C, 0x034C0008, 2412, 3}), true},
        {"ani record too small", words({0x034E0004, 1, 0x00120008, 0x034D0004, 2412}), true},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.what);
        why.clear();
        EXPECT_FALSE(c.ani ? wmi_chan_ani_decode(c.b.data(), c.b.size(), a, &why)
                           : wmi_mvr_resp_decode(c.b.data(), c.b.size(), r, &why));
        EXPECT_FALSE(why.empty());
    }
    std::vector<uint32_t> w;
    EXPECT_FALSE(wmi_pdev_words_decode(words({0x01570004, 5}).data(), 8, 0x157, 2, w, &why)) << "one word short";
    EXPECT_TRUE(wmi_pdev_words_decode(words({0x01570008, 25, 1}).data(), 12, 0x157, 2, w, &why));
    EXPECT_EQ(w, (std::vector<uint32_t>{25, 1}));
}

/* The pdev response 0x4001: {0x25 of 100 bytes}, its words 1 to 3 and 25. */
bytes pdev_resp(uint32_t value, uint32_t freq, uint32_t chan, uint32_t pdev, uint32_t len = 100)
{
    bytes b = words({0x00250000u | len, value, freq, chan});
    b.resize(4 + len, 0);
    if (len >= 100)
        for (int i = 0; i < 4; i++)
            b[100 + i] = static_cast<uint8_t>(pdev >> (8 * i));
    return b;
}

TEST(WmiHostPdev, ThePdevResponseAndTheExtendedTpcHeadDecode)
{
    using namespace host;
    const bytes resp = pdev_resp(0xA5, 5180, 0x8008, 1);
    ASSERT_EQ(resp.size(), 104u);
    wmi_pdev_resp r;
    std::string why;
    ASSERT_TRUE(wmi_pdev_resp_decode(resp.data(), resp.size(), r, &why)) << why;
    EXPECT_EQ(r.value, 0xA5u);
    EXPECT_EQ(r.freq, 5180u);
    EXPECT_EQ(r.chan_word, 0x8008u);
    EXPECT_EQ(r.pdev_id, 1u);
    wmi_event e;
    e.id = WMI_HOST_EVT_PDEV_RESP;
    e.payload = resp;
    EXPECT_EQ(wmi_pdev_event_detail(e), "pdev response: pdev 1 5180 MHz channel word 0x8008 device word 0xa5");
    struct {
        const char *what;
        bytes b;
        const char *why;
    } bad[] = {
        {"short of its last word", pdev_resp(0, 5180, 0, 1, 96), "fixed part: 96 bytes, 100 needed"},
        {"cut inside the structure", bytes(resp.begin(), resp.end() - 1), "run past the end"},
        {"another tag", pdev_resp(0, 5180, 0, 1), "tag 0x26 where 0x25 belongs"},
        {"empty", {}, "missing"},
    };
    bad[2].b[2] = 0x26;
    for (const auto &c : bad) {
        SCOPED_TRACE(c.what);
        why.clear();
        EXPECT_FALSE(wmi_pdev_resp_decode(c.b.data(), c.b.size(), r, &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }

    // The extended head {request, pdev, event index, 0} before the same
    // arrays as 0x4024's: here the CTL description of 6 bytes and its
    // values padded to a word.
    const bytes ext = words(
        {0x04430010, 0x51, 1, 3, 0, 0x00120000, 0x00120000, 0x00140000, 0x00120000, 0x00140000, 0x00120024, 0x03900020,
         0,          6,    0, 0, 0, 0,          0,          0,          0x00140008, 0x04030201, 0x0605});
    wmi_tpc_stats t;
    ASSERT_TRUE(wmi_tpc_stats_decode(ext.data(), ext.size(), t, &why)) << why;
    EXPECT_TRUE(t.ext);
    EXPECT_EQ(t.request, 0x51u);
    EXPECT_EQ(t.pdev_id, 1u);
    EXPECT_EQ(t.index, 3u);
    EXPECT_EQ(t.ctl, (bytes{1, 2, 3, 4, 5, 6}));
    const bytes cut_head = words({0x0443000C, 0x51, 1, 3});
    EXPECT_FALSE(wmi_tpc_stats_decode(cut_head.data(), cut_head.size(), t, &why));
    EXPECT_NE(why.find("head: 12 bytes, 16 needed"), std::string::npos) << why;
}

TEST(WmiHostPdev, TheRatePowersPrintAsRunsFromTheirArraysFirstRate)
{
    using namespace host;
    const struct {
        const char *what;
        uint32_t type; /* the first rate description's type */
        std::vector<int16_t> rates;
        const char *want;
    } cases[] = {
        {"runs and single rates from rate 0", 0, {5, 5, 5, 0x707, 5}, "0-2=0x0005 3=0x0707 4=0x0005"},
        {"the second array from rate 252", 1, {0x2828, 0x2828, 0x2929}, "252-253=0x2828 254=0x2929"},
        {"an entry with a negative low byte", 0, {(int16_t)0x00D8}, "0=0x00d8"},
        {"both bytes set high", 0, {(int16_t)0xFEFE}, "0=0xfefe"},
        {"no rate powers", 0, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wmi_tpc_stats t;
        t.rate_desc = {{c.type, 2 * (uint32_t)c.rates.size()}};
        t.rates = c.rates;
        EXPECT_EQ(wmi_tpc_rate_runs(t), c.want);
    }
}

TEST(WmiHostPdev, WlanhostLines)
{
    using namespace host;
    const struct {
        uint32_t id;
        bytes payload;
        const char *line;
    } cases[] = {
        {0x4008, words({0x01570008, (uint32_t)-3, 1}), "temperature -3 C pdev 1"},
        {0x4010, words({0x02060010, 0, 1, 12, 0}), "hw mode status 1 index 12 entries 0"},
        {0x4012, words({0x02090008, 0, 0}), "mac config status 0"},
        {0x4026, words({0x03DB000C, 1, 0x100, 0x100}), "cal status pdev 1 bitmap 0x100 status 0x100"},
        {0x11001, words({0x01670004, 1}), "resumed pdev 1"},
        {0x1E006, words({0x049C0008, 9, 0}), "gpio 9 state 0"},
        {0x4023,
         words({0x0365000C, 0, 0x4000, 0, 0x00100004, 3}),
         "multiple restart pdev 0 requestor 0x4000 status 0 bitmap 0x3"},
        {0x1D020, words({0x034E0004, 1, 0x0012000C, 0x034D0008, 2412, 3}), "channel ani pdev 1: 2412=3"},
        {0x1D01D, words({0x02E60008, 0x1234, 0}), "word query answer: 0x1234"},
        {0x1D01D, words({0x02E60004, 0x1234}), "word query: fixed part: 4 bytes, 8 needed"},
        {0x1600F,
         words({0x04430010,
                7,
                1,
                3,
                0,
                0x00120000,
                0x00120000,
                0x00140000,
                0x00120000,
                0x00140000,
                0x00120000,
                0x00140000}),
         "tpc stats request 7 pdev 1 event 3:"},
        {0x1600F,
         words(
             {0x038C000C, 1, 0, 3, 0x00120000, 0x00120000, 0x00140000, 0x00120000, 0x00140000, 0x00120000, 0x00140000}),
         "tpc stats: the head of 0x4024 in 0x1600f"},
        {0x4019,
         words({0x04D00034, 5180, (uint32_t)-96, 300, 0, 0x10, 1, 100, 0, 200, 0, 50, 0, 1}),
         "bss chan info pdev 1: 5180 MHz noise -96 dBm cycle 4294967312 busy 300 tx 100 rx 200 rx-bss 50"},
        {0x4019,
         words({0x04D00030, 5180, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}),
         "bss chan info: fixed part: 48 bytes, 52 needed"},
        {0x4008, words({0x01570004, 1}), "temperature: fixed part: 4 bytes, 8 needed"},
        {0x5001, words({0x00280004, 1}), ""},
    };
    for (const auto &c : cases) {
        wmi_event e;
        e.id = c.id;
        e.payload = c.payload;
        EXPECT_EQ(wmi_pdev_event_detail(e), c.line);
    }
}

}  // namespace
