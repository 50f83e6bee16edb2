/*
 * The 802.11az ranging elements: the Ranging Parameters element found in
 * FTM requests and FTMs, its subelements found and checked, the TB
 * subelement's availability windows, the builders' bytes, the
 * format-and-bandwidth code and the LMR logger.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/rtt_frames.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"

namespace {

using rtt_frames::bytes;
using rtt_frames::cat;
using rtt_frames::element;
using rtt_frames::ranging_params;
using rtt_frames::tb_sub;

const bytes kNtb = {0, 6, 1, 2, 3, 4, 5, 6};
const bytes kSecLtf = {2, 1, 0x08};
/* An RSTA window element of two 4-byte windows. */
const bytes kRsta = {255, 10, 99, 2, 0x10, 0x00, 5, 1, 0x20, 0x00, 6, 2};
/* An ISTA window element of 12 slots (two bitmap bytes). */
const bytes kIsta = {255, 5, 98, 12, 0, 0xFF, 0x0F};

class Az11Elements : public ::testing::Test {
protected:
    void SetUp() override
    {
        wlan_rtt_11az_stats_reset();
        log0_ = wlan_log_mem_written();
    }
    void TearDown() override { wlan_rtt_11az_stats_reset(); }
    size_t logged(const std::string &prefix) { return wlan_test::logs_since(log0_, prefix).size(); }
    uint32_t log0_ = 0;
};

TEST_F(Az11Elements, TheLengthCheckWantsSubelementsThatFillTheElement)
{
    struct row {
        const char *what;
        bytes elem;
        uint32_t ok;
        bool tb_logged;
    };
    bytes one_over = ranging_params(cat({kNtb, {0}}));
    bytes short_sub = ranging_params(cat({kNtb, {2}}));
    bytes rsta_bad = kRsta;
    rsta_bad[3] = 3; /* three windows announced, two given */
    bytes ista_bad = kIsta;
    ista_bad[3] = 17; /* 17 slots need three bitmap bytes */
    bytes rsta_bcast = {255, 12, 99, 0x82, 1, 0, 5, 1, 9, 2, 0, 6, 2, 9};
    bytes tb_len_bad = tb_sub(kRsta);
    tb_len_bad[1] = (uint8_t)(tb_len_bad[1] - 1); /* the window runs past the subelement */
    const row rows[] = {
        {"NTB alone ends exactly", ranging_params(kNtb), 1, false},
        {"NTB and secure LTF end exactly", ranging_params(cat({kNtb, kSecLtf})), 1, false},
        {"one byte left over", one_over, 0, false},
        {"a subelement header alone", short_sub, 0, false},
        {"TB with RSTA windows", ranging_params(tb_sub(kRsta)), 1, false},
        {"TB with ISTA slots", ranging_params(cat({tb_sub(kIsta), kSecLtf})), 1, false},
        {"TB with broadcast-format windows", ranging_params(tb_sub(rsta_bcast)), 1, false},
        {"RSTA count disagrees with the windows", ranging_params(tb_sub(rsta_bad)), 0, true},
        {"ISTA count disagrees with the bitmap", ranging_params(tb_sub(ista_bad)), 0, true},
        {"TB window length disagrees with the subelement",
         ranging_params(cat({{tb_len_bad[0], tb_len_bad[1]}, bytes(tb_len_bad.begin() + 2, tb_len_bad.end() - 1)})),
         0,
         true},
        {"TB with a window of another kind passes", ranging_params(tb_sub({255, 3, 77, 0, 0})), 1, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        log0_ = wlan_log_mem_written();
        EXPECT_EQ(wlan_rtt_11az_check_ranging_param_sub_ie_len(r.elem.data()), r.ok);
        EXPECT_EQ(logged("wlan_rtt_11az_check_ranging_param_sub_ie_len: ERR: TB subelem has invalid format"),
                  r.tb_logged ? 1u : 0u);
    }
}

TEST_F(Az11Elements, SubelementsAreFoundInsideTheElementOnly)
{
    const bytes e = ranging_params(cat({kNtb, tb_sub(kRsta), kSecLtf}));
    uint32_t len = 0;
    const uint8_t *tb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(e.data(), 1, &len);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb - e.data(), 18);
    EXPECT_EQ(len, 16u);
    EXPECT_EQ(wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(e.data(), 2, nullptr), e.data() + 36);
    EXPECT_EQ(wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(e.data(), 7, nullptr), nullptr);

    // A subelement whose length runs past the element stops the search,
    // even when bytes follow the element in its frame.
    bytes past = ranging_params(cat({kNtb, {2, 5, 0x08}}));
    past.insert(past.end(), {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(past.data(), 2, &len), nullptr);
    EXPECT_EQ(logged("wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem: ERR: invalid sub_elem_len="), 1u);
}

TEST_F(Az11Elements, TheRangingParametersElementIsFoundAfterTheFixedPart)
{
    const bytes rp = ranging_params(kNtb);
    const bytes ftm_params = element(206, bytes(9, 0));
    struct row {
        const char *what;
        bytes body;
        long at; /* -1: none */
    };
    bytes ftm = {4, 33};
    ftm.resize(20, 0);
    const row rows[] = {
        {"FTM request", cat({{4, 32, 1}, ftm_params, rp}), 14},
        {"protected FTM request", cat({{34, 1, 1}, rp}), 3},
        {"FTM", cat({ftm, rp}), 20},
        {"protected FTM", cat({{34, 2}, bytes(18, 0), rp}), 20},
        {"other action", cat({{4, 47, 1}, rp}), -1},
        {"an element running past the frame", cat({{4, 32, 1}, {221, 40, 1, 2}, rp}), -1},
        {"truncated element", cat({{4, 32, 1}, bytes(rp.begin(), rp.begin() + 5)}), -1},
        {"two bytes", {4, 32}, -1},
        {"another extension", cat({{4, 32, 1}, {255, 3, 100, 0, 0}}), -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint8_t *p = wlan_rtt_get_ranging_params_ie(r.body.data(), (uint32_t)r.body.size());
        if (r.at < 0)
            EXPECT_EQ(p, nullptr);
        else
            EXPECT_EQ(p, r.body.data() + r.at);
    }
}

TEST_F(Az11Elements, BuildersWriteTheWireBytes)
{
    uint8_t out[64];
    const bytes ones(33, 0xFF);
    // NTB: minimum 0x123 x 100 us, maximum 0x4567 x 10 ms, both powers.
    ASSERT_EQ(wlan_rtt_11az_build_ntb_sub_elem(out, 0x123, 0x4567, 1, 1), 8u);
    EXPECT_EQ(bytes(out, out + 8), (bytes{0, 6, 0x46, 0x02, 0x00, 0x67, 0x45, 0x30}));
    const rtt_11az_rsta_window w[2] = {{0x0010, 5, 1, 0}, {0x0020, 0x86, 2, 9}};
    ASSERT_EQ(wlan_rtt_11az_build_rsta_awe(out, w, 2, 0), 12u);
    EXPECT_EQ(bytes(out, out + 12), (bytes{255, 10, 99, 2, 0x10, 0, 5, 1, 0x20, 0, 6, 2}))
        << "the duration's reserved bit is not sent";
    ASSERT_EQ(wlan_rtt_11az_build_rsta_awe(out, w, 2, 1), 14u);
    EXPECT_EQ(bytes(out, out + 14), (bytes{255, 12, 99, 0x82, 0x10, 0, 5, 1, 0, 0x20, 0, 6, 2, 9}));
    const uint8_t bmap[2] = {0xFF, 0xFF};
    ASSERT_EQ(wlan_rtt_11az_build_ista_awe(out, 12, bmap), 7u);
    EXPECT_EQ(bytes(out, out + 7), kIsta) << "bits beyond the count are cleared";
    ASSERT_EQ(wlan_rtt_11az_build_ista_awe(out, 0x101, ones.data()), 5u + 33u);
    EXPECT_EQ(out[5 + 32], 0x01) << "one slot in the last byte";
    EXPECT_EQ(out[3], 0x01);
    EXPECT_EQ(out[4], 0x01) << "the ninth count bit";
    ASSERT_EQ(wlan_rtt_11az_build_ftm_sync_ie(out, 0xA1B2C3D4), 7u);
    EXPECT_EQ(bytes(out, out + 7), (bytes{255, 5, 9, 0xD4, 0xC3, 0xB2, 0xA1}));
    // What the builders write passes the checks.
    uint8_t rsta[14];
    const uint32_t n = wlan_rtt_11az_build_rsta_awe(rsta, w, 2, 1);
    const bytes e = ranging_params(tb_sub(bytes(rsta, rsta + n)));
    EXPECT_EQ(wlan_rtt_11az_check_ranging_param_sub_ie_len(e.data()), 1u);
}

TEST_F(Az11Elements, TheFormatAndBandwidthCode)
{
    struct row {
        uint32_t bw, preamble, phy_mode, rf_los;
        uint32_t code, err;
        bool traced;
    };
    const row rows[] = {
        {1, 4, 0, 1, 0, 0, false},
        {2, 4, 0, 1, 1, 0, false},
        {3, 4, 0, 1, 2, 0, false},
        {4, 4, 19, 1, 3, 0, false},
        {4, 4, 20, 2, 4, 0, false},
        {4, 4, 28, 2, 4, 0, false},
        {4, 4, 30, 2, 4, 0, false},
        {4, 4, 20, 1, 5, 0, false},
        {4, 4, 30, 1, 5, 0, false},
        {4, 4, 7, 2, 63, 0, false},
        {0, 4, 0, 1, 63, 0, true},
        {5, 4, 0, 1, 0, 1, false},
        {2, 3, 0, 1, 0, 1, false},
        {4, 2, 19, 1, 0, 1, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "bw " << r.bw << " preamble " << r.preamble << " phy " << r.phy_mode
                                        << " los " << r.rf_los);
        wlan_rtt_11az_rf_lo_count_set(r.rf_los);
        uint32_t err = 7;
        const int t0 = cmnos_error_trace_get()->index;
        EXPECT_EQ(wlan_rtt_get_11az_ftm_chnl_code(r.bw, r.preamble, r.phy_mode, &err), r.code);
        EXPECT_EQ(err, r.err);
        EXPECT_EQ(cmnos_error_trace_get()->index != t0, r.traced);
    }
}

TEST_F(Az11Elements, LmrsAreLoggedAndInvalidOnesCounted)
{
    bytes lmr(24, 0);
    const bytes body = {4, 47, 3, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 9, 0x40, 0, 0, 0xF6, 0xC0};
    lmr.insert(lmr.end(), body.begin(), body.end());
    EXPECT_EQ(wlan_rtt_11az_log_lmr(lmr.data(), 44), -1) << "shorter than 45 bytes";
    EXPECT_EQ(wlan_rtt_11az_log_lmr(lmr.data(), (uint32_t)lmr.size()), 0);
    EXPECT_EQ(wlan_rtt_11az_invalid_lmr_count(), 1u);
    EXPECT_EQ(logged("log_sec_ltf_IE: none"), 1u);
    const bytes sec = {255, 12, 94, 1, 0, 0, 0, 0, 0, 7, 0, 8, 0, 3};
    lmr.insert(lmr.end(), sec.begin(), sec.end());
    lmr[24 + 16] = 0;
    EXPECT_EQ(wlan_rtt_11az_log_lmr(lmr.data(), (uint32_t)lmr.size()), 0);
    EXPECT_EQ(wlan_rtt_11az_invalid_lmr_count(), 1u) << "a valid one is not counted";
    const auto l = wlan_test::logs_since(log0_, "log_sec_ltf_IE: counter");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], 1u);
    EXPECT_EQ(l[0].args[4], 3u);
    // One byte short of the secure element: it is not looked for.
    EXPECT_EQ(wlan_rtt_11az_log_lmr(lmr.data(), (uint32_t)lmr.size() - 1), 0);
    EXPECT_EQ(logged("log_sec_ltf_IE: none"), 2u);
}

TEST_F(Az11Elements, TheRangingParametersLoggerReadsTheWindows)
{
    const bytes rsta = ranging_params(tb_sub(kRsta));
    log_ranging_param(rsta.data(), 2);
    const auto w = wlan_test::logs_since(log0_, "rSTA_avail_win_Inf:");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1].args[0], 0x20u);
    EXPECT_EQ(w[1].args[3], 2u);
    const bytes ista = ranging_params(tb_sub(kIsta));
    log_ranging_param(ista.data(), 1);
    const auto b = wlan_test::logs_since(log0_, "iSTA_avail_win_Elem: bmap");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].args[1], 0x0Fu);
}

}  // namespace
