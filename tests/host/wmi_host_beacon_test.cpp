/*
 * The host peer's decoder of the software beacon alert (0x7002): golden
 * events with and without extra descriptors, every cut form of them, the
 * faults it names, and the readable line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/wmi_host_beacon.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

/* Vdev 0 alone, no beacon template (its record zero but for the id), no
 * extra descriptor: what an access point's alert looks like here. */
const bytes kOne = words({0x00430008, 0x1, 1, 0x0012002C, 0x00440028, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00120000});

/* Vdevs 1 and 33: records with information words, and one extra
 * descriptor of vdev 33 {b0 2, b1 0, v0 0x1234, v1 0x5678}. */
const bytes kTwo = words({0x00430008, 0x2, 2,  0x00120058, 0x00440028, 10,         11, 12,         13,        14, 15,
                          16,         17,  18, 1,          0x00440028, 20,         21, 22,         23,        24, 25,
                          26,         27,  28, 33,         0x00120010, 0x0303000C, 33, 0x12340002, 0x00005678});

TEST(WmiHostBeacon, GoldenAlertsDecode)
{
    host::wmi_swba a;
    std::string why;
    ASSERT_TRUE(host::wmi_swba_decode(kOne.data(), kOne.size(), a, &why)) << why;
    EXPECT_EQ(a.map0, 1u);
    EXPECT_EQ(a.count, 1u);
    ASSERT_EQ(a.recs.size(), 1u);
    EXPECT_EQ(a.recs[0].vdev_id, 0u);
    EXPECT_EQ(a.recs[0].info, (std::array<uint32_t, 9>{}));
    EXPECT_TRUE(a.ext.empty());

    ASSERT_TRUE(host::wmi_swba_decode(kTwo.data(), kTwo.size(), a, &why)) << why;
    EXPECT_EQ(a.map0, 2u);
    ASSERT_EQ(a.recs.size(), 2u);
    EXPECT_EQ(a.recs[0].vdev_id, 1u);
    EXPECT_EQ(a.recs[0].info[0], 10u);
    EXPECT_EQ(a.recs[0].info[8], 18u);
    EXPECT_EQ(a.recs[1].vdev_id, 33u);
    EXPECT_EQ(a.recs[1].info[4], 24u);
    ASSERT_EQ(a.ext.size(), 1u);
    EXPECT_EQ(a.ext[0].vdev_id, 33u);
    EXPECT_EQ(a.ext[0].b0, 2u);
    EXPECT_EQ(a.ext[0].b1, 0u);
    EXPECT_EQ(a.ext[0].v0, 0x1234u);
    EXPECT_EQ(a.ext[0].v1, 0x5678u);
}

TEST(WmiHostBeacon, EveryCutFormAndEachFaultIsRefusedWithItsReason)
{
    for (const bytes *g : {&kOne, &kTwo})
        for (size_t n = 0; n < g->size(); n++) {
            /* A copy of exactly n bytes, so that a read past it is caught
             * by the sanitizers. */
            bytes cut(g->begin(), g->begin() + static_cast<long>(n));
            host::wmi_swba a;
            EXPECT_FALSE(host::wmi_swba_decode(cut.data(), cut.size(), a)) << n;
        }
    const struct {
        const char *what;
        bytes event;
        const char *why;
    } cases[] = {
        {"count above the records",
         words({0x00430008, 0x1, 2, 0x0012002C, 0x00440028, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00120000}),
         "count 2, 1 beacon records"},
        {"record of another tag",
         words({0x00430008, 0x1, 1, 0x0012002C, 0x00450028, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00120000}),
         "beacon records: record 0: tag 0x45 where 0x44 belongs"},
        {"short fixed part", words({0x00430004, 0x1, 0x0012002C}), "alert: 4 bytes, 8 needed"},
        {"short record",
         words({0x00430008, 0x1, 1, 0x00120028, 0x00440024, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00120000}),
         "beacon records: record 0: 36 bytes, 40 needed"},
    };
    for (const auto &c : cases) {
        host::wmi_swba a;
        std::string why;
        EXPECT_FALSE(host::wmi_swba_decode(c.event.data(), c.event.size(), a, &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

TEST(WmiHostBeacon, DetailLineNamesTheVdevsOrTheFault)
{
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_SWBA;
    e.payload = kTwo;
    EXPECT_EQ(host::wmi_beacon_event_detail(e), "beacon alert: map 0x2, vdevs 1 33");
    e.payload.resize(8);
    EXPECT_EQ(host::wmi_beacon_event_detail(e).rfind("beacon alert: malformed: ", 0), 0u);
    e.id = 0x7001;
    EXPECT_EQ(host::wmi_beacon_event_detail(e), "");
}

}  // namespace
