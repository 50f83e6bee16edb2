/*
 * Elements of received frames: the finders (one table), the element
 * order of a beacon body, the PASN authentication test, the Reduced
 * Neighbor Report parser and the operating classes.  Frames lie in heap
 * blocks of exactly their length, so that a read past them is a finding
 * of the sanitizer build.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wlan/frames/wlan_framegen.h"
#include "wlan/wlan_dev.h"

namespace {

using bytes = std::vector<uint8_t>;

/* A copy of b in a block of exactly its size. */
struct exact {
    std::unique_ptr<uint8_t[]> p;
    uint32_t n;
    explicit exact(const bytes &b) : p(new uint8_t[b.empty() ? 1 : b.size()]), n((uint32_t)b.size())
    {
        std::copy(b.begin(), b.end(), p.get());
    }
    /* The offset of a found element, -1 for none. */
    long at(const uint8_t *e) const { return e != nullptr ? (long)(e - p.get()) : -1; }
};

bytes cat(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* A management frame of subtype fc0: header, fixed bytes, elements. */
bytes mgmt(uint8_t fc0, uint32_t fixed, const bytes &ies)
{
    bytes f(24 + fixed, 0);
    f[0] = fc0;
    return cat(f, ies);
}

TEST(FrameIe, FindersWalkWithinTheirLength)
{
    const bytes ies = {0, 2, 'a', 'b', 1, 1, 0x82, 196, 5, 37, 3, 1, 6, 2, 45, 1, 0, 255, 2, 35, 9};
    const struct {
        const char *what;
        bytes buf;
        uint32_t id;
        bool ext;
        long want;
    } cases[] = {
        {"first element", ies, 0, false, 0},
        {"inside the Channel Switch Wrapper", ies, 37, false, 9},
        {"the wrapper itself", ies, 196, false, 7},
        {"after the wrapper", ies, 45, false, 14},
        {"extension element", ies, 35, true, 17},
        {"absent", ies, 61, false, -1},
        {"absent extension", ies, 36, true, -1},
        {"length past the buffer ends the walk", {0, 2, 'a', 'b', 45, 9, 1, 2}, 45, false, -1},
        {"the element behind one running past is not reached", {3, 9, 1, 45, 0}, 45, false, -1},
        {"one byte left", {0, 0, 45}, 45, false, -1},
        {"an extension element without its id byte", {255, 0, 35}, 35, true, -1},
        {"empty", {}, 0, false, -1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        exact e(k.buf);
        EXPECT_EQ(e.at(k.ext ? wlan_find_ext_ie(e.p.get(), e.n, k.id) : wlan_find_ie(e.p.get(), e.n, k.id)), k.want);
    }
}

TEST(FrameIe, FrameFindersSkipTheFixedFieldsOfTheSubtype)
{
    const bytes ies = {45, 1, 0, 255, 1, 35, 221, 4, 0x00, 0x50, 0xF2, 0x04};
    const uint32_t wps = 0x04F25000u; /* 00-50-F2 type 4, little-endian */
    const struct {
        const char *what;
        uint8_t fc0;
        uint32_t fixed;
        long at; /* the elements' offset; -1: nothing found */
    } cases[] = {
        {"association request", 0x00, 4, 28},
        {"association response", 0x10, 6, 30},
        {"reassociation request", 0x20, 10, 34},
        {"reassociation response", 0x30, 6, 30},
        {"probe request", 0x40, 0, 24},
        {"probe response", 0x50, 12, 36},
        {"beacon", 0x80, 12, 36},
        {"authentication", 0xB0, 6, -1},
        {"deauthentication", 0xC0, 2, -1},
        {"subtype 6", 0x60, 0, -1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        exact e(mgmt(k.fc0, k.fixed, ies));
        EXPECT_EQ(e.at(wlan_frm_find_ie(e.p.get(), k.fc0, e.n, 45)), k.at);
        EXPECT_EQ(e.at(wlan_frm_find_ext_ie(e.p.get(), k.fc0, e.n, 35)), k.at < 0 ? -1 : k.at + 3);
        EXPECT_EQ(e.at(wlan_frm_find_vendor_ie(e.p.get(), k.fc0, e.n, wps)), k.at < 0 ? -1 : k.at + 6);
        /* Not longer than header and fixed fields: nothing. */
        exact bare(mgmt(k.fc0, k.fixed, {}));
        EXPECT_EQ(wlan_frm_find_ie(bare.p.get(), k.fc0, bare.n, 45), nullptr);
    }
    /* An action frame's search starts at the given pointer, or 4 bytes
     * behind it for an extension element. */
    exact act({45, 1, 0, 7, 255, 1, 35});
    EXPECT_EQ(act.at(wlan_frm_find_ie(act.p.get(), 0xD0, act.n, 45)), 0);
    EXPECT_EQ(act.at(wlan_frm_find_ext_ie(act.p.get(), 0xD0, act.n, 35)), 4);
    EXPECT_EQ(wlan_frm_find_vendor_ie(act.p.get(), 0xD0, act.n, wps), nullptr) << "subtypes 0 to 8 only";
}

TEST(FrameIe, VendorElementsShorterThanTheirOuiAndTypeDoNotMatch)
{
    /* A vendor element of 3 bytes whose next byte would complete the OUI
     * and type, and one of 2 bytes at the very end of the frame. */
    const uint32_t wps = 0x04F25000u;
    exact short3(mgmt(0x40, 0, {221, 3, 0x00, 0x50, 0xF2, 0x04, 0x00}));
    EXPECT_EQ(wlan_frm_find_vendor_ie(short3.p.get(), 0x40, short3.n, wps), nullptr);
    exact tail(mgmt(0x40, 0, {221, 2, 0x00, 0x50}));
    EXPECT_EQ(wlan_frm_find_vendor_ie(tail.p.get(), 0x40, tail.n, wps), nullptr);
    exact whole(mgmt(0x40, 0, {221, 2, 0x00, 0x50, 221, 4, 0x00, 0x50, 0xF2, 0x04}));
    EXPECT_EQ(whole.at(wlan_frm_find_vendor_ie(whole.p.get(), 0x40, whole.n, wps)), 28);
}

TEST(FrameIe, OrderedSearchReturnsTheLastElementInTableOrder)
{
    const uint32_t ssid = wlan_ie_order_row_of(0, 0), quiet = wlan_ie_order_row_of(40, 0);
    const uint32_t ht_op = wlan_ie_order_row_of(61, 0), he_cap = wlan_ie_order_row_of(35, 1);
    const uint32_t ml = wlan_ie_order_row_of(107, 1);
    ASSERT_EQ(ssid, 4u) << "four rows of 255 at the head";
    ASSERT_LT(quiet, ht_op);
    ASSERT_LT(ht_op, he_cap);
    ASSERT_LT(he_cap, ml);
    EXPECT_EQ(wlan_ie_order_row_of(255, 0), wlan_ie_order_rows) << "the head rows name no element";
    /* SSID, rates, DS, TIM, HT capabilities, HT operation, HE capabilities, vendor. */
    const bytes body = {0, 1, 'x', 1, 1, 0x82, 3, 1, 6, 5, 4, 0, 1, 0, 0, 45, 1, 0, 61, 1, 0, 255, 1, 35, 221, 1, 0};
    exact e(body);
    const uint32_t all = wlan_ie_order_rows;
    EXPECT_EQ(e.at(wlan_find_ordered_ie(e.p.get(), e.n, 0, quiet)), 9) << "the TIM: a Quiet element goes behind it";
    EXPECT_EQ(e.at(wlan_find_ordered_ie(e.p.get(), e.n, 0, he_cap)), 18) << "HT operation";
    EXPECT_EQ(e.at(wlan_find_ordered_ie(e.p.get(), e.n, 0, all)), 21) << "the vendor element ends the walk";
    EXPECT_EQ(wlan_find_ordered_ie(e.p.get(), e.n, ssid + 1, all), nullptr) << "the SSID is not in the rows";
    EXPECT_EQ(wlan_find_ordered_ie(e.p.get(), e.n, 0, ssid), nullptr);
    exact cut(bytes(body.begin(), body.begin() + 8));
    EXPECT_EQ(cut.at(wlan_find_ordered_ie(cut.p.get(), cut.n, 0, all)), 3) << "the DS element runs past the end";
    exact twice({0, 0, 0, 0});
    EXPECT_EQ(twice.at(wlan_find_ordered_ie(twice.p.get(), twice.n, 0, all)), 0)
        << "a repeated element is out of order";
}

TEST(FrameIe, PasnAuthenticationNeedsMoreThanFiveBytesAndAlgorithmSeven)
{
    uint16_t trans = 0;
    exact pasn({7, 0, 2, 0, 0, 0});
    EXPECT_TRUE(wlan_frm_is_pasn_auth(pasn.p.get(), pasn.n, &trans));
    EXPECT_EQ(trans, 2u);
    exact five({7, 0, 1, 0, 0});
    EXPECT_FALSE(wlan_frm_is_pasn_auth(five.p.get(), five.n, &trans));
    exact sae({3, 0, 1, 0, 0, 0});
    EXPECT_FALSE(wlan_frm_is_pasn_auth(sae.p.get(), sae.n, &trans));
}

/* ---- Reduced Neighbor Report ---------------------------------------------------------- */

struct rnr_seen {
    std::vector<wlan_rnr_record> recs;
    std::vector<uint32_t> idx;
    uint32_t stop_at = 0xFFFF; /* the call that answers 0 */
    static uint32_t cb(void *ctx, const uint8_t *, uint32_t index, const wlan_rnr_record *r)
    {
        auto *s = static_cast<rnr_seen *>(ctx);
        s->recs.push_back(*r);
        s->idx.push_back(index);
        return s->recs.size() == s->stop_at ? 0u : 1u;
    }
};

/* A Neighbor AP Information field of count TBTT fields of tlen bytes,
 * each filled with i + 1 for the i-th field. */
bytes nai(uint32_t type, uint32_t count, uint32_t tlen, uint8_t op_class, uint8_t chan)
{
    const uint32_t hdr = (type & 3u) | ((count - 1) & 0xFu) << 4 | tlen << 8;
    bytes f = {(uint8_t)hdr, (uint8_t)(hdr >> 8), op_class, chan};
    for (uint32_t i = 0; i < count; i++)
        f.insert(f.end(), tlen, (uint8_t)(i + 1));
    return f;
}

bytes rnr(const bytes &fields)
{
    bytes e = {201, (uint8_t)fields.size()};
    return cat(e, fields);
}

TEST(FrameIe, RnrFieldsByTbttLengthFrequencyAndStop)
{
    /* Length 16: every subfield; the frequency from class 131 channel 5. */
    bytes f16 = nai(0, 1, 16, 131, 5);
    const bytes sub = {9, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0x51, 0x52, 0x53, 0x54, 0x0F, 0xE0, 0xD1, 0xD2, 0xD3};
    std::copy(sub.begin(), sub.end(), f16.begin() + 4);
    rnr_seen s;
    exact e(rnr(f16));
    wlan_rnr_parse(e.p.get(), rnr_seen::cb, &s);
    ASSERT_EQ(s.recs.size(), 1u);
    const wlan_rnr_record &r = s.recs[0];
    EXPECT_EQ(r.freq, 5975u);
    EXPECT_EQ(r.present, 0x1Fu);
    EXPECT_EQ(r.tbtt_offset, 9u);
    EXPECT_EQ(bytes(r.bssid, r.bssid + 6), bytes(sub.begin() + 1, sub.begin() + 7));
    EXPECT_EQ(bytes(r.short_ssid, r.short_ssid + 4), bytes(sub.begin() + 7, sub.begin() + 11));
    EXPECT_EQ(r.bss_params, 0x0Fu);
    EXPECT_EQ(r.psd, 0xE0u);
    EXPECT_EQ(bytes(r.mld_params, r.mld_params + 3), (bytes{0xD1, 0xD2, 0xD3}));

    /* Which subfields each TBTT Information length carries. */
    const struct {
        uint32_t tlen;
        uint32_t present; /* 0xFF: the field is skipped */
    } lens[] = {
        {1, 0x00},
        {2, 0x04},
        {3, 0xFF},
        {4, 0x10},
        {5, 0x01},
        {6, 0x05},
        {7, 0x02},
        {8, 0x06},
        {9, 0x0E},
        {10, 0x12},
        {11, 0x03},
        {12, 0x07},
        {13, 0x0F},
        {14, 0xFF},
        {15, 0xFF},
        {16, 0x1F},
        {20, 0x1F},
    };
    for (const auto &k : lens) {
        SCOPED_TRACE(k.tlen);
        rnr_seen t;
        exact x(rnr(nai(0, 2, k.tlen, 115, 36)));
        wlan_rnr_parse(x.p.get(), rnr_seen::cb, &t);
        if (k.present == 0xFF) {
            EXPECT_TRUE(t.recs.empty());
            continue;
        }
        ASSERT_EQ(t.recs.size(), 2u);
        EXPECT_EQ(t.recs[1].present, k.present);
        EXPECT_EQ(t.recs[1].freq, 5180u);
        EXPECT_EQ(t.recs[1].tbtt_offset, 2u) << "the second field read at its own place";
        EXPECT_EQ(t.idx, (std::vector<uint32_t>{0, 1}));
    }

    /* An all-zero BSSID clears its bit. */
    bytes zero = nai(0, 1, 7, 115, 36);
    std::fill(zero.begin() + 5, zero.end(), 0);
    rnr_seen z;
    exact ze(rnr(zero));
    wlan_rnr_parse(ze.p.get(), rnr_seen::cb, &z);
    ASSERT_EQ(z.recs.size(), 1u);
    EXPECT_EQ(z.recs[0].present, 0u);

    /* Skipped fields: another type, an unknown class, a channel the class
     * does not have; then a field that is read. */
    const bytes mixed =
        cat(cat(cat(nai(1, 1, 1, 115, 36), nai(0, 1, 1, 200, 36)), nai(0, 1, 1, 115, 37)), nai(0, 1, 1, 81, 6));
    rnr_seen m;
    exact me(rnr(mixed));
    wlan_rnr_parse(me.p.get(), rnr_seen::cb, &m);
    ASSERT_EQ(m.recs.size(), 1u);
    EXPECT_EQ(m.recs[0].freq, 2437u);

    /* A result of 0 stops after the current field. */
    rnr_seen st;
    st.stop_at = 1;
    exact se(rnr(cat(nai(0, 3, 1, 115, 36), nai(0, 1, 1, 115, 40))));
    wlan_rnr_parse(se.p.get(), rnr_seen::cb, &st);
    EXPECT_EQ(st.recs.size(), 3u) << "the current field's three, not the next field";

    /* Elements of 4 bytes or less, and counts that run past the element. */
    for (const bytes &b : {bytes{201, 4, 0x00, 0x01, 115, 36}, bytes{201, 0}, rnr(nai(0, 4, 13, 115, 36))}) {
        rnr_seen n;
        bytes cut = b;
        if (b.size() > 10) {
            cut.resize(cut.size() - 1);
            cut[1] = (uint8_t)(cut.size() - 2);
        }
        exact ne(cut);
        wlan_rnr_parse(ne.p.get(), rnr_seen::cb, &n);
        EXPECT_TRUE(n.recs.empty());
    }
}

/* ---- operating classes ---------------------------------------------------------------- */

/* A channel record of a frequency, phy mode and centre. */
wlan_chan_rec chan(uint32_t mhz, uint32_t phymode, uint32_t centre = 0)
{
    wlan_chan_rec c{};
    c.mhz = (uint16_t)mhz;
    c.phy_mode = phymode;
    c.band_center_freq1 = centre;
    return c;
}

/* A phy mode of each width: 20, 40, 80, 160 and 320 MHz. */
uint32_t phymode_of(uint32_t mhz)
{
    for (uint32_t m = 0; m <= WLAN_PHYMODE_MAX; m++)
        if (wlan_phymode_to_bw_mhz(m, 0) == mhz)
            return m;
    return 0xFFFF;
}

TEST(FrameIe, OperatingClassTablesAreTheAnnexE)
{
    const wlan_op_class *g = wlan_op_class_global;
    const wlan_op_class *r81 = wlan_op_class_find(g, 81), *r136 = wlan_op_class_find(g, 136);
    const wlan_op_class *r131 = wlan_op_class_find(g, 131), *r137 = wlan_op_class_find(g, 137);
    ASSERT_TRUE(r81 && r136 && r131 && r137);
    EXPECT_EQ(r81->start_mhz, 2407u);
    EXPECT_EQ(r131->start_mhz, 5950u);
    EXPECT_EQ(r136->start_mhz, 5925u);
    EXPECT_EQ(r137->spacing_mhz, 320u);
    uint32_t lo = 255, hi = 0;
    for (const wlan_op_class *r = g; r->op_class != 0; r++) {
        lo = std::min<uint32_t>(lo, r->op_class), hi = std::max<uint32_t>(hi, r->op_class);
        if (r->op_class >= 131) {
            EXPECT_GE(r->start_mhz, 5925u) << (int)r->op_class;
        }
    }
    EXPECT_EQ(lo, 81u);
    EXPECT_EQ(hi, 137u);
    EXPECT_EQ(wlan_op_class_find(wlan_op_class_jp, 31)->start_mhz, 2414u) << "channel 14";

    const struct {
        uint32_t group;
        const wlan_op_class *want;
    } groups[] = {{0x10, wlan_op_class_us},
                  {0x20, wlan_op_class_us},
                  {0x30, wlan_op_class_eu},
                  {0x31, wlan_op_class_eu},
                  {0x32, wlan_op_class_eu},
                  {0x50, wlan_op_class_eu},
                  {0x40, wlan_op_class_jp},
                  {0x33, g},
                  {0, g}};
    for (const auto &k : groups)
        EXPECT_EQ(wlan_op_class_tbl_by_group(k.group), k.want) << std::hex << k.group;
    const struct {
        uint32_t flags;
        const wlan_op_class *want;
    } countries[] = {{1u << 29, wlan_op_class_us},
                     {1u << 29 | 1u << 31, wlan_op_class_us},
                     {1u << 31, wlan_op_class_eu},
                     {1u << 28 | 1u << 30, wlan_op_class_eu},
                     {1u << 30, wlan_op_class_jp},
                     {0, g}};
    for (const auto &k : countries)
        EXPECT_EQ(wlan_op_class_tbl_by_country_flags(k.flags), k.want) << std::hex << k.flags;

    const uint32_t w20 = phymode_of(20), w40 = phymode_of(40), w80 = phymode_of(80), w160 = phymode_of(160);
    const uint32_t w320 = phymode_of(320);
    const struct {
        const wlan_op_class *t;
        wlan_chan_rec c;
        uint32_t want;
    } chans[] = {
        {wlan_op_class_us, chan(5180, w20), 1},
        {g, chan(5180, w20), 115},
        {wlan_op_class_eu, chan(5180, w20), 1},
        {wlan_op_class_jp, chan(2484, w20), 31},
        {g, chan(5955, w20), 131},
        {g, chan(5935, w20), 136},
        {g, chan(2412, w20), 81},
        {wlan_op_class_us, chan(2462, w20), 12},
        {g, chan(5180, w40, 5190), 116},
        {g, chan(5200, w40, 5190), 117},
        {g, chan(5955, w40, 5965), 132},
        {g, chan(5180, w80, 5210), 128},
        {g, chan(5180, w160, 5250), 129},
        {g, chan(5955, w320, 6105), 137},
        {wlan_op_class_us, chan(5180, w160, 5250), 0},
        {g, chan(900, w20), 0},
    };
    for (const auto &k : chans)
        EXPECT_EQ(wlan_op_class_for_chan(k.t, &k.c), k.want) << k.c.mhz << " mode " << k.c.phy_mode;
}

}  // namespace
