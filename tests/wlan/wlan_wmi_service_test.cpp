/*
 * Sets WMI service ids in a zeroed wlan_ctx and checks which bitmap word and bit changes, then
 * reads the id back through wlan_wmi_service_is_set. The table test takes ids at the edges of each
 * area and beyond the last accepted one; the second test fills the whole legacy area. Both zero
 * their static context first, since it keeps its bits between uses.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "wlan/wlan_dev.h"

namespace {

struct SvcCase {
    uint32_t svc;
    const char *area;  /* "legacy", "ext1", "ext2", "ext3", or "none" */
    uint32_t word;
    uint32_t bit;
};

// "none" would fall through to ext3 here, so the caller must handle it first.
const uint32_t *area_of(const wlan_ctx &d, const char *area)
{
    if (strcmp(area, "legacy") == 0)
        return d.wmi_svc_bitmap;
    if (strcmp(area, "ext1") == 0)
        return d.wmi_ext_svc_bitmap;
    if (strcmp(area, "ext2") == 0)
        return d.wmi_ext2_svc_bitmap;
    return d.wmi_ext3_svc_bitmap;
}

bool all_zero(const wlan_ctx &d)
{
    for (uint32_t w : d.wmi_svc_bitmap)
        if (w != 0)
            return false;
    for (const uint32_t *a : {d.wmi_ext_svc_bitmap, d.wmi_ext2_svc_bitmap, d.wmi_ext3_svc_bitmap})
        for (uint32_t i = 0; i < WLAN_SVC_EXT_WORDS; i++)
            if (a[i] != 0)
                return false;
    return true;
}

}  // namespace

TEST(WlanWmiServiceSet, EachIdLandsInItsAreaWordAndBitOnly)
{
    // Legacy words hold four ids each: 127 is word 127 / 4 = 31, bit 3. Ext words hold 32, counted
    // from the area's first id: 330 - 256 = 74, word 2, bit 10. Ids from 427 up are refused.
    const SvcCase cases[] = {
        {0, "legacy", 0, 0},   {5, "legacy", 1, 1},   {127, "legacy", 31, 3}, {128, "ext1", 0, 0},
        {255, "ext1", 3, 31},  {256, "ext2", 0, 0},   {330, "ext2", 2, 10},   {383, "ext2", 3, 31},
        {384, "ext3", 0, 0},   {426, "ext3", 1, 10},  {427, "none", 0, 0},    {511, "none", 0, 0},
        {0xFFFFFFFFu, "none", 0, 0},
    };
    for (const SvcCase &c : cases) {
        SCOPED_TRACE(c.svc);
        static wlan_ctx d;
        memset(&d, 0, sizeof d);
        wlan_wmi_service_set(&d, c.svc);
        if (strcmp(c.area, "none") == 0) {
            EXPECT_TRUE(all_zero(d));
            EXPECT_FALSE(wlan_wmi_service_is_set(&d, c.svc));
            continue;
        }
        const uint32_t *a = area_of(d, c.area);
        EXPECT_EQ(a[c.word], 1u << c.bit);
        // Clearing the expected word in a copy keeps d intact for the lookups below.
        wlan_ctx cleared = d;
        const_cast<uint32_t *>(area_of(cleared, c.area))[c.word] = 0;
        EXPECT_TRUE(all_zero(cleared)) << "no other word changed";
        EXPECT_TRUE(wlan_wmi_service_is_set(&d, c.svc));
        EXPECT_FALSE(wlan_wmi_service_is_set(&d, c.svc + 1));
    }
}

TEST(WlanWmiServiceSet, LegacyWordsUseOnlyTheirLowNibble)
{
    static wlan_ctx d;
    memset(&d, 0, sizeof d);
    for (uint32_t s = 0; s < 128; s++)
        wlan_wmi_service_set(&d, s);
    for (uint32_t w : d.wmi_svc_bitmap)
        EXPECT_EQ(w, 0xFu);
    wlan_wmi_service_set(nullptr, 5);  /* no device: nothing to set, no fault */
    EXPECT_FALSE(wlan_wmi_service_is_set(nullptr, 5));
}
