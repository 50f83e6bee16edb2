/*
 * The access point's index update of its template's Multiple BSSID
 * profiles: each profile's vdev found by the profile's BSSID among the
 * set's started non-transmitted vdevs, the five update types, a profile
 * without a vdev (copied as it is, logged) and templates whose elements
 * say no set.  The template is a beacon built from the standard's layout
 * (tests/support/mbssid_frames.h).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/mbssid_frames.h"
#include "tests/wlan/wlan_bcn_env.h"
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

}  // namespace mbssid_tmpl_test
