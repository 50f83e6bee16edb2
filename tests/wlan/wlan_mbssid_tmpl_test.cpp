/*
 * The access point's index update of its template's Multiple BSSID
 * profiles: each profile's vdev found by the profile's BSSID among the
 * set's started non-transmitted vdevs, the five update types, a profile
 * without a vdev (copied as it is, logged) and templates whose elements
 * say no set; the refresh that writes the template's Multiple BSSID
 * elements into a beacon or probe response (each vdev's DTIM count, a
 * vdev's first beacon in the set starting it at 0, elements split where a
 * profile or one of its elements does not fit, every write bounded by the
 * frame).  The template is a beacon built from the standard's layout and
 * the output is read the same way (tests/support/mbssid_frames.h).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/mbssid_frames.h"
#include "tests/wlan/wlan_bcn_env.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/offload/wlan_mbssid.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev_up.h"

namespace mbssid_tmpl_test {

using test_mbssid::bytes;

class MbssidTmpl : public wlan_test::BcnEnv {
protected:
    wlan_beacon_ctx core_[4]{};
    wlan_vdev *tx_ = nullptr, *one_ = nullptr, *two_ = nullptr;

    wlan_vdev *member(uint32_t id, uint8_t last, uint32_t flags, uint16_t period, uint16_t count)
    {
        wlan_vdev *v = ap(id);
        v->vdev_flags = flags;
        const uint8_t bssid[6] = {0x02, 0x11, 0x22, 0x33, 0x44, last};
        memcpy(bss_[id].bssid, bssid, 6);
        core_[id].dtim_period = period;
        core_[id].dtim_count = count;
        v->bcn_core = &core_[id];
        return v;
    }
    void SetUp() override
    {
        BcnEnv::SetUp();
        tx_ = member(0, 0x05, WLAN_VDEV_FLAG_MBSSID_TX, 1, 0);
        one_ = member(1, 0x06, WLAN_VDEV_FLAG_MBSSID_NON_TX, 2, 1);
        two_ = member(2, 0x07, WLAN_VDEV_FLAG_MBSSID_NON_TX, 3, 2);
    }
};

/* Profiles 1 and 2 (DTIM Count 0xFF and 5) and 3, which has no vdev. */
bytes tmpl(uint8_t n = 3)
{
    using namespace test_mbssid;
    const mac ta{{0x02, 0x11, 0x22, 0x33, 0x44, 0x05}};
    return beacon(ta,
                  "tx",
                  {mbssid_element(n,
                                  {profile(profile_elements(1, "one", 2, 0xFF)),
                                   profile(profile_elements(2, "two", 3, 5)),
                                   profile(profile_elements(3, "three", 1, 0xFF))})});
}

/* The DTIM Count bytes of profiles 1, 2 and 3 in t. */
std::vector<uint32_t> counts(const bytes &t)
{
    std::vector<uint32_t> out;
    for (size_t i = 36; i + 4 < t.size(); i++)
        if (t[i] == 85 && t[i + 1] == 3)
            out.push_back(t[i + 4]);
    return out;
}

struct upd_case {
    const char *name;
    uint32_t type;
    uint8_t n;
    std::vector<uint32_t> counts;  /* the template's DTIM Counts after */
    uint32_t one_count, two_count; /* the vdevs' DTIM counts after */
    uint64_t bitmap;
    size_t missing_logged;
};

TEST_F(MbssidTmpl, IndexUpdateTypesOverEveryProfile)
{
    const upd_case cases[] = {
        {"set: 0xFF takes the transmitter's count modulo the period", 0, 3, {0xFF, 5, 0xFF}, 7 % 2, 2, 0, 1},
        {"update: the element takes the vdev's count", 1, 3, {1, 2, 0xFF}, 1, 2, 0, 1},
        {"mark the vdevs whose count is set", 2, 3, {0xFF, 5, 0xFF}, 1, 2, 1ull << 2, 1},
        {"mark every vdev", 4, 3, {0xFF, 5, 0xFF}, 1, 2, 1ull << 1 | 1ull << 2, 1},
        {"an unknown type", 9, 3, {0xFF, 5, 0xFF}, 1, 2, 0, 0},
        {"Max BSSID Indicator 0: no set", 1, 0, {0xFF, 5, 0xFF}, 1, 2, 0, 0},
        {"Max BSSID Indicator 9: no set", 1, 9, {0xFF, 5, 0xFF}, 1, 2, 0, 0},
    };
    for (const upd_case &c : cases) {
        core_[1].dtim_count = 1;
        core_[2].dtim_count = 2;
        bytes t = tmpl(c.n);
        wlan_mbssid_update_rec rec{tx_, 7, 0};
        const uint32_t mark = wlan_log_mem_written();
        wlan_mbssid_index_update(t.data(), (uint32_t)t.size(), &rec, c.type);
        EXPECT_EQ(counts(t), c.counts) << c.name;
        EXPECT_EQ(core_[1].dtim_count, c.one_count) << c.name;
        EXPECT_EQ(core_[2].dtim_count, c.two_count) << c.name;
        EXPECT_EQ(rec.vdev_bitmap, c.bitmap) << c.name;
        const auto miss = wlan_test::logs_since(mark, "MBSS: Couldn't find (mbssid_ind %d)");
        ASSERT_EQ(miss.size(), c.missing_logged) << c.name;
        if (!miss.empty())
            EXPECT_EQ(miss[0].args.front(), 3u) << c.name;
        if (c.type == 9)
            EXPECT_EQ(wlan_test::logs_since(mark, "MBSS: Unhandled wlan_mbss_index_update_type: %d").size(), 1u);
    }
}

TEST_F(MbssidTmpl, VdevsOutsideTheSetAreNotTheProfilesVdevs)
{
    struct out_case {
        const char *name;
        void (*spoil)(wlan_vdev *);
    };
    const out_case cases[] = {
        {"not started", [](wlan_vdev *v) { v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_ACTIVE; }},
        {"not a non-transmitted vdev", [](wlan_vdev *v) { v->vdev_flags = 0; }},
        {"on another MAC", [](wlan_vdev *v) { v->mac_id = 1; }},
    };
    for (const out_case &c : cases) {
        one_->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        one_->vdev_flags = WLAN_VDEV_FLAG_MBSSID_NON_TX;
        one_->mac_id = 0;
        c.spoil(one_);
        bytes t = tmpl();
        wlan_mbssid_update_rec rec{tx_, 7, 0};
        const uint32_t mark = wlan_log_mem_written();
        wlan_mbssid_index_update(t.data(), (uint32_t)t.size(), &rec, WLAN_MBSSID_UPD_MARK_ALL);
        EXPECT_EQ(rec.vdev_bitmap, 1ull << 2) << c.name;
        EXPECT_EQ(wlan_test::logs_since(mark, "MBSS: Couldn't find (mbssid_ind %d)").size(), 2u) << c.name;
    }
}

/* Offset of the first Multiple BSSID element of t. */
size_t first_71(const bytes &t)
{
    for (size_t at = 36; at + 2 <= t.size(); at += 2u + t[at + 1])
        if (t[at] == 71)
            return at;
    return t.size();
}

/* Refreshes t's Multiple BSSID elements into a buffer of cap bytes that
 * guard bytes follow; returns what was written (and checks the guard). */
struct refresh_out {
    bytes written;
    uint32_t consumed = 0;
    bool cut = false;
};
refresh_out refresh(const bytes &t, wlan_vdev *tx, uint32_t is_beacon, uint32_t cap = 1024)
{
    bytes buf(cap + 16, 0xA5);
    wlan_mbssid_refresh_ctx c;
    wlan_mbssid_refresh_init(&c, buf.data(), cap, is_beacon);
    const size_t at = first_71(t);
    refresh_out r;
    const uint32_t n = wlan_mbssid_update_ie(t.data() + at, (uint32_t)(t.size() - at), &c, 0, tx, &r.consumed);
    EXPECT_LE(n, cap);
    for (size_t i = cap; i < buf.size(); i++)
        EXPECT_EQ(buf[i], 0xA5) << "written past the frame at " << i;
    r.written.assign(buf.begin(), buf.begin() + n);
    r.cut = c.cut != 0;
    return r;
}

struct refresh_case {
    const char *name;
    bool joined; /* the vdevs' profiles went out before */
    uint32_t is_beacon;
    bool with_tx;
    std::vector<uint32_t> counts; /* the profiles' DTIM Counts written */
    uint32_t one_count, two_count;
    size_t missing_logged;
};

TEST_F(MbssidTmpl, RefreshWritesEachStartedVdevsDtimCount)
{
    const refresh_case cases[] = {
        {"first beacon in the set: the counts start at 0", false, 1, true, {0, 0, 0xFF}, 0, 0, 1},
        {"later beacons: each vdev's count", true, 1, true, {1, 2, 0xFF}, 1, 2, 1},
        {"probe response: the template's counts", true, 0, true, {0xFF, 5, 0xFF}, 1, 2, 1},
        {"no transmitting vdev: copied unchanged", true, 1, false, {0xFF, 5, 0xFF}, 1, 2, 0},
    };
    for (const refresh_case &c : cases) {
        SCOPED_TRACE(c.name);
        core_[1].dtim_count = 1;
        core_[2].dtim_count = 2;
        core_[1].mbssid_joined = core_[2].mbssid_joined = c.joined ? 1 : 0;
        const bytes t = tmpl();
        const uint32_t mark = wlan_log_mem_written();
        const refresh_out r = refresh(t, c.with_tx ? tx_ : nullptr, c.is_beacon);
        EXPECT_EQ(r.consumed, t.size() - first_71(t));
        const test_mbssid::mbssid_read rd = test_mbssid::read_elements(r.written.data(), r.written.size());
        ASSERT_TRUE(rd.ok);
        EXPECT_EQ(rd.indicators, std::vector<uint32_t>({3}));
        std::vector<uint32_t> got;
        for (const auto &i : rd.indexes)
            got.push_back(i[2]);
        EXPECT_EQ(got, c.counts);
        EXPECT_EQ(core_[1].dtim_count, c.one_count);
        EXPECT_EQ(core_[2].dtim_count, c.two_count);
        /* Apart from the counts, the element is the template's. */
        bytes same = r.written;
        bytes want(t.begin() + (long)first_71(t), t.end());
        for (size_t i = 0; i + 4 < same.size(); i++)
            if (same[i] == 85 && same[i + 1] == 3)
                same[i + 4] = want[i + 4];
        EXPECT_EQ(same, want);
        const auto miss = wlan_test::logs_since(mark, "MBSS: Couldn't find (mbssid_ind %d)");
        ASSERT_EQ(miss.size(), c.missing_logged);
        if (!miss.empty()) {
            EXPECT_EQ(miss[0].args.front(), 3u);
            EXPECT_EQ(miss[0].args.back(), 0xFFu) << "the profile's DTIM Count is logged";
        }
        const auto el = wlan_test::logs_since(mark, "MBSS: ELEMENT ID: %d, IE length: %d");
        ASSERT_EQ(el.size(), 1u);
        EXPECT_EQ(el[0].args, std::vector<uint32_t>({71, (uint32_t)r.written[1]}));
        EXPECT_EQ(wlan_test::logs_since(mark, "tx_vdev is null").size(), c.with_tx ? 0u : 1u);
    }
}

/* A profile of the big templates: its SSID's length and the bytes of an
 * extra vendor element (none for 0). */
TEST_F(MbssidTmpl, AVdevBackInTheSetStartsItsDtimCountAtZeroAgain)
{
    const uint32_t codes[] = {WLAN_VDEV_EVT_DOWN, WLAN_VDEV_EVT_STOP};
    auto written = [this] {
        const refresh_out r = refresh(tmpl(), tx_, 1);
        std::vector<uint32_t> out;
        for (const auto &i : test_mbssid::read_elements(r.written.data(), r.written.size()).indexes)
            out.push_back(i[2]);
        return out;
    };
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        core_[1].mbssid_joined = core_[2].mbssid_joined = 0;
        (void)refresh(tmpl(), tx_, 1);
        core_[1].dtim_count = 1;
        core_[2].dtim_count = 2;
        EXPECT_EQ(written(), std::vector<uint32_t>({1, 2, 0xFF}));
        wlan_vdev_event e{};
        e.code = code;
        cmnos_timer_init(&core_[1].timer_a);
        wlan_beacon_vdev_event_handler(one_, &e, &core_[1]);
        EXPECT_EQ(core_[1].mbssid_joined, 0u);
        EXPECT_EQ(written(), std::vector<uint32_t>({0, 2, 0xFF})) << "vdev 1 starts again at 0, vdev 2 goes on";
    }
}

struct big_profile {
    size_t ssid_len;
    uint8_t extra;
};

/* Profiles indexed 1, 2, ... in one template element, or each in its own. */
bytes big_tmpl(const std::vector<big_profile> &ps, bool one_element)
{
    using namespace test_mbssid;
    std::vector<bytes> subs;
    for (size_t i = 0; i < ps.size(); i++) {
        bytes e = profile_elements((uint8_t)(i + 1), std::string(ps[i].ssid_len, (char)('a' + i)), 1, 0xFF);
        if (ps[i].extra != 0) {
            const bytes v = element(221, bytes(ps[i].extra, 0x5A));
            e.insert(e.end(), v.begin(), v.end());
        }
        subs.push_back(profile(e));
    }
    std::vector<bytes> els;
    if (one_element)
        els.push_back(mbssid_element(3, subs));
    else
        for (const bytes &sb : subs)
            els.push_back(mbssid_element(3, {sb}));
    const mac ta{{0x02, 0x11, 0x22, 0x33, 0x44, 0x05}};
    return beacon(ta, "tx", els);
}

struct split_case {
    const char *name;
    std::vector<big_profile> profiles;
    bool one_element;
    size_t elements, subelements;
};

TEST_F(MbssidTmpl, RefreshSplitsWhereAProfileOrItsElementDoesNotFit)
{
    const big_profile p32{32, 0};
    const split_case cases[] = {
        /* A full template element (255 bytes): five 45-byte profiles leave
         * 27 bytes of the 252, the 29-byte sixth opens the next element. */
        {"a profile that does not fit", {p32, p32, p32, p32, p32, {16, 0}}, true, 2, 6},
        /* One 254-byte profile: its vendor element does not fit behind
         * the others and opens a new element with a new profile
         * subelement. */
        {"a profile's element that does not fit", {{32, 207}}, true, 2, 2},
        {"each template element refreshed on its own", {p32, p32, p32}, false, 3, 3},
    };
    for (const split_case &c : cases) {
        SCOPED_TRACE(c.name);
        const bytes t = big_tmpl(c.profiles, c.one_element);
        const uint32_t mark = wlan_log_mem_written();
        const refresh_out r = refresh(t, tx_, 1, 2048);
        const test_mbssid::mbssid_read rd = test_mbssid::read_elements(r.written.data(), r.written.size());
        ASSERT_TRUE(rd.ok);
        EXPECT_EQ(rd.element_lens.size(), c.elements);
        EXPECT_EQ(rd.profiles, c.subelements);
        for (uint32_t len : rd.element_lens)
            EXPECT_LE(len, 1u + 252u);
        for (uint32_t n : rd.indicators)
            EXPECT_EQ(n, 3u);
        ASSERT_EQ(rd.indexes.size(), c.profiles.size());
        for (uint32_t i = 0; i < c.profiles.size(); i++)
            EXPECT_EQ(rd.indexes[i][0], i + 1);
        /* Every element written is logged with its length. */
        const auto el = wlan_test::logs_since(mark, "MBSS: ELEMENT ID: %d, IE length: %d");
        ASSERT_EQ(el.size(), c.elements);
        for (size_t i = 0; i < el.size(); i++)
            EXPECT_EQ(el[i].args[1], rd.element_lens[i]);
        EXPECT_FALSE(r.cut);
        /* Nothing of the template is lost: the bytes of its profiles'
         * elements all go out. */
        const size_t tmpl_elems = c.one_element ? 1u : c.profiles.size();
        EXPECT_EQ(r.written.size() - 3u * c.elements - 2u * c.subelements,
                  t.size() - first_71(t) - 3u * tmpl_elems - 2u * c.profiles.size());
    }
}

struct bad_case {
    const char *name;
    void (*spoil)(bytes &t, size_t at);
    uint32_t cap;
    uint32_t consumed; /* 0xFFFF: the whole template element */
    size_t indexes;    /* Multiple BSSID-Index elements that still go out */
};

TEST_F(MbssidTmpl, MalformedTemplatesAndSmallFramesStayInside)
{
    const bad_case cases[] = {
        {"element runs past the template", [](bytes &t, size_t at) { t[at + 1] = 0xF0; }, 1024, 0, 0},
        {"subelement runs past its element", [](bytes &t, size_t at) { t[at + 4] = 0xF0; }, 1024, 0xFFFF, 0},
        {"profile element runs past its subelement", [](bytes &t, size_t at) { t[at + 6] = 0x30; }, 1024, 0xFFFF, 2},
        {"frame room for the header alone", [](bytes &, size_t) {}, 3, 0xFFFF, 0},
        {"frame room for the first profile only", [](bytes &, size_t) {}, 20, 0xFFFF, 1},
        {"no room at all", [](bytes &, size_t) {}, 0, 0, 0},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        bytes t = tmpl();
        const size_t at = first_71(t);
        c.spoil(t, at);
        const refresh_out r = refresh(t, tx_, 1, c.cap);
        EXPECT_EQ(r.consumed, c.consumed == 0xFFFF ? 2u + t[at + 1] : c.consumed);
        const test_mbssid::mbssid_read rd = test_mbssid::read_elements(r.written.data(), r.written.size());
        EXPECT_TRUE(rd.ok) << "what is written reads as whole elements";
        EXPECT_EQ(rd.indexes.size(), c.indexes);
    }
}

struct min_case {
    const char *name;
    uint64_t map;
    uint16_t one_count, two_count;
    bool two_started;
    uint32_t least;
};

TEST_F(MbssidTmpl, TheSmallestDtimCountOfAMapsStartedVdevs)
{
    const min_case cases[] = {
        {"both vdevs", 0x6, 1, 2, true, 1},
        {"one bit", 0x4, 1, 2, true, 2},
        {"a vdev not started", 0x6, 3, 2, false, 3},
        {"no bit", 0, 1, 2, true, 0},
        {"bits of no vdev", 1ull << 40, 1, 2, true, 0},
        {"none below 255", 0x6, 0xFF, 0xFF, true, 0},
    };
    for (const min_case &c : cases) {
        SCOPED_TRACE(c.name);
        core_[1].dtim_count = c.one_count;
        core_[2].dtim_count = c.two_count;
        if (c.two_started)
            two_->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        else
            two_->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_ACTIVE;
        EXPECT_EQ(wlan_beacon_min_dtim_count(tx_->dev, c.map), c.least);
    }
}

TEST_F(MbssidTmpl, StoringATemplateRecordsItsProfilesVdevsAndTheirLeastDtimCount)
{
    pools();
    core_[1].dtim_count = 1;
    core_[2].dtim_count = 2;
    const bytes t = tmpl();
    host::wmi_bcn_frame f;
    f.bytes = t;
    f.tim_offset = 0;
    const uint32_t mark = wlan_log_mem_written();
    ASSERT_TRUE(bcn(0, f));
    EXPECT_EQ(wlan_beacon_tmpl_nontx_map(tx_, 0), (1ull << 1) | (1ull << 2));
    const auto d0 =
        wlan_test::logs_since(mark, "BCN_TMPL_CMDID: dtim_count_tmpl0:%d, nonTxVdevMap: 0x%x 0x%x Cur_idx:%d");
    ASSERT_EQ(d0.size(), 1u);
    EXPECT_EQ(d0[0].args, std::vector<uint32_t>({1, 0x6, 0, 0xFF}));
}

}  // namespace mbssid_tmpl_test
