/*
 * The probe request: its elements in the order the flags name them, the
 * band's capabilities, what the vdev and the scan keep, the host's
 * elements and their filtering, the application elements, the body limit
 * (4000 bytes of host elements), the header's addresses and counter, and
 * the Multi-Link element; the frames on the air decode with tshark.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/wlan/frames/frmgen_env.h"
#include "wlan/wlan_mgmt_local_txrx.h"

namespace {

using namespace wlan_test;

/* The elements of a body: (id, extension id or -1) in order; the walk
 * fails the test when an element runs past the body. */
std::vector<std::pair<int, int>> ids_of(const bytes &body)
{
    std::vector<std::pair<int, int>> out;
    for (size_t off = 0; off + 2 <= body.size();) {
        const size_t n = body[off + 1];
        EXPECT_LE(off + 2 + n, body.size()) << "an element runs past the body";
        if (off + 2 + n > body.size())
            break;
        out.push_back({body[off], body[off] == 255 && n != 0 ? body[off + 2] : -1});
        off += 2 + n;
    }
    return out;
}

bytes body_of(const built &b) { return bytes(b.frame.begin() + 24, b.frame.end()); }

/* The element (id, ext) of a body, whole, or empty. */
bytes elem_of(const bytes &body, int id, int ext = -1)
{
    const uint8_t *e = ext < 0 ? wlan_find_ie(body.data(), (uint32_t)body.size(), (uint32_t)id)
                               : wlan_find_ext_ie(body.data(), (uint32_t)body.size(), (uint32_t)ext);
    return e != nullptr ? bytes(e, e + 2 + e[1]) : bytes{};
}

class ProbeReq : public FrmgenEnv {
protected:
    wlan_frmgen_probe_req_params req_{};
    void SetUp() override
    {
        FrmgenEnv::SetUp();
        req_.freq = 2437;
        req_.mld_id = 255;
        req_.max_time_off = -1;
    }
    built probe(uint32_t flags, const bytes &host = {}, const uint8_t *bssid = kBcast, const char *ssid = "")
    {
        kbf *b = wlan_frmgen_get_probe_req(&vdev_,
                                           bssid,
                                           host.empty() ? nullptr : host.data(),
                                           (uint32_t)host.size(),
                                           (const uint8_t *)ssid,
                                           (uint32_t)strlen(ssid),
                                           0x11223344,
                                           flags,
                                           &req_);
        built r = read_back(b);
        wlan_mgmt_buf_free(b);
        return r;
    }
};

TEST_F(ProbeReq, ElementsComeInTheOrderOfTheirFlags)
{
    wlan_frmgen_vdev_ies *vi = wlan_frmgen_vdev_ies_get(vdev_.vdev_id);
    ASSERT_NE(vi, nullptr);
    vi->ext_cap_len = 3;
    vi->ext_cap[2] = 0x08;
    vi->has_he_6g = 1;
    vi->he_6g_cap[0] = 0x3A;
    vi->short_ssid = 0xCAFEF00D;
    const bytes chan = {66, 2, 0x01, 0x02};
    req_.chan_ies = chan.data();
    req_.chan_ies_len = (uint32_t)chan.size();
    uint8_t vendor[2] = {0x00, 0x77};
    req_.vendor_block = vendor;
    req_.vendor_seq = 0x5A;
    const bytes known = {0xAA, 0xBB, 0xCC};
    req_.known_bssid = known.data();
    req_.known_bssid_len = (uint32_t)known.size();
    req_.link_bitmap = 0x5;
    req_.mld_id = 3;
    req_.freq = 5955;
    req_.max_chan_time = 0;
    const bytes app = {221, 3, 0x00, 0x0A, 0xF5};
    ASSERT_EQ(wlan_frmgen_set_probe_req_app_ie(&vdev_, app.data(), (uint32_t)app.size()), 0u);
    const bytes host = {3, 1, 9, 255, 2, 58, 0x00, 221, 4, 0x00, 0x10, 0x18, 0x02};
    const uint32_t all = WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_RATES_11B | WLAN_FRMGEN_PRQ_RATES_11AG |
                         WLAN_FRMGEN_PRQ_CHAN_IES | WLAN_FRMGEN_PRQ_HT | WLAN_FRMGEN_PRQ_EXT_CAP | WLAN_FRMGEN_PRQ_VHT |
                         WLAN_FRMGEN_PRQ_WPS_VENDOR | WLAN_FRMGEN_PRQ_HE | WLAN_FRMGEN_PRQ_FILS |
                         WLAN_FRMGEN_PRQ_SHORT_SSID | WLAN_FRMGEN_PRQ_KNOWN_BSSID | WLAN_FRMGEN_PRQ_ML |
                         WLAN_FRMGEN_PRQ_EHT;
    const built b = probe(all, host, kBcast, "lab");
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.flags, WLAN_FRMGEN_BUF_F_MGMT);
    const bytes body = body_of(b);
    const std::vector<std::pair<int, int>> want = {
        {0, -1},
        {1, -1},
        {50, -1},
        {66, -1},
        {45, -1},
        {127, -1},
        {191, -1},
        {221, -1},
        {255, 35},
        {255, 59},
        {255, 2},
        {255, 58},
        {255, 57},
        {255, 107},
        {255, 108},
        {3, -1},
        {221, -1}, /* the host's: its extension element left out */
        {221, -1}, /* the application element */
    };
    EXPECT_EQ(ids_of(body), want);
    EXPECT_EQ(elem_of(body, 0), (bytes{0, 3, 'l', 'a', 'b'}));
    EXPECT_EQ(elem_of(body, 1), (bytes{1, 4, 0x02, 0x04, 0x0B, 0x16}));
    EXPECT_EQ(elem_of(body, 50), (bytes{50, 8, 0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C}));
    EXPECT_EQ(elem_of(body, 127), (bytes{127, 3, 0, 0, 0x08}));
    EXPECT_EQ(elem_of(body, 221), (bytes{221, 7, 0x00, 0x50, 0xF2, 0x08, 0x00, 0x5A, 0x77}));
    EXPECT_EQ(vendor[0], 0x5A) << "the vendor block's first byte is the scan's sequence byte";
    EXPECT_EQ(elem_of(body, 255, 59), (bytes{255, 3, 59, 0x3A, 0x00}));
    EXPECT_EQ(elem_of(body, 255, 2), (bytes{255, 3, 2, 0, 255})) << "a channel time of 0 becomes 255";
    EXPECT_EQ(elem_of(body, 255, 58), (bytes{255, 5, 58, 0x0D, 0xF0, 0xFE, 0xCA})) << "the vdev's short SSID";
    EXPECT_EQ(elem_of(body, 255, 57), (bytes{255, 4, 57, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(bytes(body.end() - 5, body.end()), app);

    /* The band's elements: 2.4 GHz has no VHT Capabilities. */
    req_.freq = 2412;
    const bytes b24 = body_of(probe(WLAN_FRMGEN_PRQ_HT | WLAN_FRMGEN_PRQ_VHT | WLAN_FRMGEN_PRQ_HE));
    EXPECT_EQ(ids_of(b24), (std::vector<std::pair<int, int>>{{45, -1}, {255, 35}, {221, -1}}));
    EXPECT_EQ(ids_of(body_of(probe(WLAN_FRMGEN_PRQ_RATES_11AG | WLAN_FRMGEN_PRQ_NO_APP_IES))),
              (std::vector<std::pair<int, int>>{{1, -1}}));
    EXPECT_EQ(elem_of(body_of(probe(WLAN_FRMGEN_PRQ_RATES_11AG)), 1).size(), 10u) << "eight OFDM rates";
    /* A replaced band element goes out as given. */
    const bytes ht = {45, 2, 0x0C, 0x00};
    ASSERT_EQ(wlan_frmgen_band_ie_set(0, WLAN_FRMGEN_BAND_IE_HT, ht.data(), 4), 0u);
    EXPECT_EQ(elem_of(body_of(probe(WLAN_FRMGEN_PRQ_HT)), 45), ht);
    EXPECT_EQ(wlan_frmgen_band_ie_set(0, WLAN_FRMGEN_BAND_IE_HT, ht.data(), 3), 14u) << "length and element differ";
    EXPECT_EQ(wlan_frmgen_band_ie_set(2, WLAN_FRMGEN_BAND_IE_HT, ht.data(), 4), 14u);
}

TEST_F(ProbeReq, ShortSsidComesFromTheVdevTheHostOrTheCaller)
{
    const bytes host_list = {255, 5, 58, 1, 2, 3, 4};
    const bytes host_short = {255, 4, 58, 1, 2, 3};
    EXPECT_EQ(elem_of(body_of(probe(WLAN_FRMGEN_PRQ_SHORT_SSID, host_list)), 255, 58), (bytes{255, 5, 58, 1, 2, 3, 4}));
    EXPECT_EQ(elem_of(body_of(probe(WLAN_FRMGEN_PRQ_SHORT_SSID, host_short)), 255, 58),
              (bytes{255, 5, 58, 0x44, 0x33, 0x22, 0x11}))
        << "a host element shorter than 5 bytes is not taken";
    wlan_frmgen_vdev_ies_get(vdev_.vdev_id)->short_ssid = 9;
    EXPECT_EQ(elem_of(body_of(probe(WLAN_FRMGEN_PRQ_SHORT_SSID, host_list)), 255, 58), (bytes{255, 5, 58, 9, 0, 0, 0}));
}

TEST_F(ProbeReq, HostElementsLoseExtensionAndIn6GhzSomeVendorElements)
{
    const bytes p2p = {221, 4, 0x50, 0x6F, 0x9A, 9};
    const bytes wps = {221, 4, 0x00, 0x50, 0xF2, 4};
    const bytes other = {221, 4, 0x00, 0x50, 0xF2, 8};
    const bytes ext = {255, 2, 35, 0};
    const bytes host = cat(cat(cat(p2p, wps), cat(other, ext)), {127, 1, 4, 221, 1});
    const struct {
        const char *what;
        uint32_t mhz, flags;
        uint8_t sub_opmode;
        bytes want;
    } cases[] = {
        {"2.4 GHz", 2437, 0, 0, cat(cat(cat(p2p, wps), other), {127, 1, 4})},
        {"5 GHz with FILS: as given", 5180, WLAN_FRMGEN_PRQ_FILS, 0, bytes(host.begin(), host.end() - 2)},
        {"6 GHz", 6115, 0, 0, cat(other, {127, 1, 4})},
        {"6 GHz with FILS", 6115, WLAN_FRMGEN_PRQ_FILS, 0, cat(other, {127, 1, 4})},
        {"6 GHz, sub-mode 2", 6115, 0, 2, cat(cat(cat(p2p, wps), other), {127, 1, 4})},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        req_.freq = k.mhz;
        vdev_.sub_opmode = k.sub_opmode;
        bytes body = body_of(probe(k.flags | WLAN_FRMGEN_PRQ_NO_APP_IES, host));
        if (k.flags & WLAN_FRMGEN_PRQ_FILS)
            body.erase(body.begin(), body.begin() + 5); /* the FILS Request Parameters */
        EXPECT_EQ(body, k.want) << "the truncated last element ends them";
    }
    /* The channel time goes into the host's byte the scan names. */
    req_.freq = 2437;
    req_.max_time_off = 2;
    req_.max_chan_time = 40;
    const bytes with_time = {127, 1, 0, 255, 2, 2, 0};
    EXPECT_EQ(body_of(probe(WLAN_FRMGEN_PRQ_NO_APP_IES, with_time)), (bytes{127, 1, 40}));
}

TEST_F(ProbeReq, HeaderAddressesAndCounter)
{
    const uint8_t bssid[6] = {0x02, 0x0A, 0xF5, 0, 0, 9};
    const uint8_t rnd[6] = {0x06, 0x01, 0x02, 0x03, 0x04, 0x05};
    uint16_t counter = 0x7F;
    vdev_.mgmt_seq = 0x10;
    built b = probe(WLAN_FRMGEN_PRQ_SSID, {}, bssid);
    EXPECT_EQ(bytes(b.frame.begin(), b.frame.begin() + 24), hdr80211(0x40, 0, kBcast, kOwn, bssid, 0x10));
    req_.seq_counter = &counter;
    req_.random_addr = rnd;
    b = probe(WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_SEQ | WLAN_FRMGEN_PRQ_DIRECTED, {}, bssid);
    EXPECT_EQ(bytes(b.frame.begin(), b.frame.begin() + 24), hdr80211(0x40, 0, bssid, rnd, bssid, 0x7F));
    EXPECT_EQ(b.flags, WLAN_FRMGEN_BUF_F_MGMT | WLAN_FRMGEN_BUF_F_SEQ_SET);
    EXPECT_EQ(counter, 0x80u);
    EXPECT_EQ(vdev_.mgmt_seq, 0x11u);
    /* Power Management: directed, no random address, the multi-link flag. */
    mlomgr_vdev_mlo_info mlo{};
    mlo.flags = WLAN_VDEV_MLO_F_SUSPENDED;
    vdev_.mlo_ctx = &mlo;
    req_.random_addr = nullptr;
    b = probe(WLAN_FRMGEN_PRQ_DIRECTED, {}, bssid);
    EXPECT_EQ(b.frame[1], WLAN_FC1_PWR_MGT);
    req_.random_addr = rnd;
    EXPECT_EQ(probe(WLAN_FRMGEN_PRQ_DIRECTED, {}, bssid).frame[1], 0);
    vdev_.mlo_ctx = nullptr;
}

TEST_F(ProbeReq, ApplicationElementsAreAppendedUnlessTheCallerSaysNo)
{
    const bytes app = {221, 2, 0x12, 0x34};
    ASSERT_EQ(wlan_frmgen_set_probe_req_app_ie(&vdev_, app.data(), 4), 0u);
    EXPECT_EQ(body_of(probe(WLAN_FRMGEN_PRQ_SSID)), cat({0, 0}, app));
    EXPECT_EQ(body_of(probe(WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_NO_APP_IES)), (bytes{0, 0}));
    ASSERT_EQ(wlan_frmgen_set_probe_req_app_ie(&vdev_, app.data(), 0), 0u);
    EXPECT_EQ(body_of(probe(WLAN_FRMGEN_PRQ_SSID)), (bytes{0, 0})) << "length 0 cleared them";
    /* The small pool: with application elements only together with 0x100. */
    ASSERT_EQ(wlan_frmgen_set_probe_req_app_ie(&vdev_, app.data(), 4), 0u);
    const uint32_t small = wlan_mgmt_buf_free_count(1);
    kbf *b = wlan_frmgen_get_probe_req(
        &vdev_, kBcast, nullptr, 0, nullptr, 0, 0, WLAN_FRMGEN_PRQ_SMALL_BUF | WLAN_FRMGEN_PRQ_SSID, &req_);
    EXPECT_EQ(wlan_mgmt_buf_free_count(1), small) << "the normal pool";
    wlan_mgmt_buf_free(b);
    b = wlan_frmgen_get_probe_req(&vdev_,
                                  kBcast,
                                  nullptr,
                                  0,
                                  nullptr,
                                  0,
                                  0,
                                  WLAN_FRMGEN_PRQ_SMALL_BUF | WLAN_FRMGEN_PRQ_NO_APP_IES | WLAN_FRMGEN_PRQ_SSID,
                                  &req_);
    EXPECT_EQ(wlan_mgmt_buf_free_count(1), small - 1);
    wlan_mgmt_buf_free(b);
}

TEST_F(ProbeReq, BodyEndsAtTheFirstElementPastTheLimitAndTheFrameIsSent)
{
    /* 4000 bytes of host elements: vendor elements of 100 bytes, one of 81
     * that takes the body to 3499 bytes, then two-byte ones. */
    const auto vendor = [](bytes &to, uint32_t len, uint8_t fill) {
        bytes v(len, fill);
        v[0] = 221;
        v[1] = (uint8_t)(len - 2);
        to.insert(to.end(), v.begin(), v.end());
    };
    bytes host;
    for (uint32_t i = 0; i < 34; i++)
        vendor(host, 100, (uint8_t)i);
    vendor(host, 81, 0xEE);
    while (host.size() < 4000)
        vendor(host, 2, 0);
    const bytes app = {221, 1, 0x01};
    ASSERT_EQ(wlan_frmgen_set_probe_req_app_ie(&vdev_, app.data(), 3), 0u);
    const uint32_t flags = WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_RATES_11B | WLAN_FRMGEN_PRQ_RATES_11AG;
    kbf *b = wlan_frmgen_get_probe_req(&vdev_, kBcast, host.data(), (uint32_t)host.size(), nullptr, 0, 0, flags, &req_);
    ASSERT_NE(b, nullptr);
    const uint32_t body = kbf_len(b) - 24;
    EXPECT_EQ(body, 3499u) << "the next element would pass 3500 bytes";
    const bytes got(kbf_frame(b) + 24, kbf_frame(b) + 24 + body);
    EXPECT_EQ(bytes(got.begin() + 18, got.end()), bytes(host.begin(), host.begin() + (body - 18)))
        << "SSID and rates, then whole host elements, no application element";
    ASSERT_EQ(wlan_mgmt_local_send_default_rate(&vdev_, nullptr, WLAN_MGMT_TID_DEFAULT, b, 0), 0);
    /* The small pool's buffer ends the body earlier. */
    kbf *s = wlan_frmgen_get_probe_req(&vdev_,
                                       kBcast,
                                       host.data(),
                                       (uint32_t)host.size(),
                                       nullptr,
                                       0,
                                       0,
                                       flags | WLAN_FRMGEN_PRQ_SMALL_BUF | WLAN_FRMGEN_PRQ_NO_APP_IES,
                                       &req_);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(kbf_len(s), 24u + 18u) << "SSID and both rate elements: a host element does not fit";
    ASSERT_EQ(wlan_mgmt_local_send_default_rate(&vdev_, nullptr, WLAN_MGMT_TID_DEFAULT, s, 0), 0);
    const auto a = air();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].bytes.size(), 24u + body);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(tshark_errors("probe_long"), "");
    EXPECT_EQ(tshark_of_air("probe_long", "-T fields -e wlan.fc.type_subtype -e wlan.ta"),
              "0x0004\t00:03:7f:10:20:30\n0x0004\t00:03:7f:10:20:30\n");
}

TEST_F(ProbeReq, MultiLinkElementHasACompleteProfilePerLink)
{
    uint8_t ml[WLAN_ML_PROBE_REQ_IE_MAX];
    EXPECT_EQ(bytes(ml, ml + wlan_ml_probe_req_ie_add(ml, 0x4003, 7)),
              (bytes{255, 17, 107, 0x11, 0x00, 2, 7, 0, 2, 0x10, 0, 0, 2, 0x11, 0, 0, 2, 0x1E, 0}));
    EXPECT_EQ(bytes(ml, ml + wlan_ml_probe_req_ie_add(ml, 0, 255)), (bytes{255, 4, 107, 0x01, 0x00, 1}));
    EXPECT_EQ(wlan_ml_probe_req_ie_add(ml, 0xFFFF, 0), WLAN_ML_PROBE_REQ_IE_MAX) << "links 0-14, bit 15 is none";

    req_.link_bitmap = 0x6;
    req_.mld_id = 255;
    const bytes links = elem_of(body_of(probe(WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_ML)), 255, 107);
    EXPECT_EQ(links, (bytes{255, 12, 107, 0x01, 0x00, 1, 0, 2, 0x11, 0, 0, 2, 0x12, 0}));
    const bytes none =
        elem_of(body_of(probe(WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_ML | WLAN_FRMGEN_PRQ_ML_NO_LINKS)), 255, 107);
    EXPECT_EQ(none, (bytes{255, 4, 107, 0x01, 0x00, 1}));

    /* On the air, as tshark reads them. */
    req_.link_bitmap = 0x3;
    req_.mld_id = 4;
    req_.freq = 5180;
    const uint32_t flags = WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_RATES_11AG | WLAN_FRMGEN_PRQ_HT |
                           WLAN_FRMGEN_PRQ_VHT | WLAN_FRMGEN_PRQ_HE | WLAN_FRMGEN_PRQ_ML | WLAN_FRMGEN_PRQ_EHT;
    kbf *b = wlan_frmgen_get_probe_req(&vdev_, kBcast, nullptr, 0, nullptr, 0, 0, flags, &req_);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(wlan_mgmt_local_send_default_rate(&vdev_, nullptr, WLAN_MGMT_TID_DEFAULT, b, 0), 0);
    ASSERT_EQ(air().size(), 1u);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(tshark_errors("probe_ml"), "");
    /* This tshark knows the extension ids, not the Multi-Link element's
     * fields: the bytes above are its golden test. */
    EXPECT_EQ(tshark_of_air("probe_ml",
                            "-T fields -E separator=';' -E aggregator=, -e wlan.tag.number -e wlan.ext_tag.number"),
              "0,1,45,191,255,255,255;35,107,108\n");
}

}  // namespace
