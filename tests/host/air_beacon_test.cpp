// The host's reading of a beacon the image sent on the air: BSSID,
// sequence number, Timestamp, interval and the TIM (DTIM count and period,
// the group bit, the AIDs of the partial virtual bitmap), and the line
// wlanhost prints of it.  Frames that are not beacons, cut short or with
// elements that overrun the frame never read past it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/wmi_host_bcn_tmpl.h"

namespace {

using bytes = std::vector<uint8_t>;

const uint8_t kBssid[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};

/* The host's own template (as wlanhost builds it) with sequence number
 * seq and Timestamp ts; the TIM's DTIM count, bitmap control and partial
 * bitmap replaced by count, ctrl and bitmap. */
bytes beacon(uint16_t seq, uint64_t ts, uint8_t count, uint8_t period, uint8_t ctrl, const bytes &bitmap)
{
    host::wmi_bcn_frame_params p;
    memcpy(p.bssid.data(), kBssid, 6);
    p.ssid = "wlanhost";
    p.dtim_period = period;
    host::wmi_bcn_frame f = host::wmi_bcn_frame_build(p);
    bytes b = f.bytes;
    b[22] = (uint8_t)(seq << 4);
    b[23] = (uint8_t)(seq >> 4);
    for (int i = 0; i < 8; i++)
        b[24 + i] = (uint8_t)(ts >> (8 * i));
    const size_t t = f.tim_offset;
    EXPECT_EQ(b[t], 5u) << "the template's TIM";
    const size_t old_len = b[t + 1];
    bytes tim = {5, (uint8_t)(3 + bitmap.size()), count, period, ctrl};
    tim.insert(tim.end(), bitmap.begin(), bitmap.end());
    b.erase(b.begin() + (long)t, b.begin() + (long)(t + 2 + old_len));
    b.insert(b.begin() + (long)t, tim.begin(), tim.end());
    return b;
}

TEST(AirBeacon, ReadsTheFixedFieldsAndTheTimOfEachBeacon)
{
    struct row {
        const char *what;
        uint8_t count, period, ctrl;
        bytes bitmap;
        std::vector<uint16_t> aids;
        bool group;
        const char *line;
    };
    const row rows[] = {
        {"no traffic", 0, 3, 0, {0}, {}, false, "beacon: vdev 0 02:0a:f5:10:20:31 seq 17 dtim 0/3 tim aids none"},
        {"AID 1", 2, 3, 0, {0x02}, {1}, false, "beacon: vdev 0 02:0a:f5:10:20:31 seq 17 dtim 2/3 tim aids 1"},
        {"group traffic and AIDs 1, 7",
         0,
         1,
         1,
         {0x82},
         {1, 7},
         true,
         "beacon: vdev 0 02:0a:f5:10:20:31 seq 17 dtim 0/1 tim aids group,1,7"},
        /* Offset 2 (bitmap control 2): the bitmap starts with AID 16. */
        {"AID 20 at offset 2",
         1,
         2,
         2,
         {0x10},
         {20},
         false,
         "beacon: vdev 0 02:0a:f5:10:20:31 seq 17 dtim 1/2 tim aids 20"},
        {"AIDs 9 and 2007",
         0,
         3,
         0,
         bytes(251, 0),
         {9, 2007},
         false,
         "beacon: vdev 0 02:0a:f5:10:20:31 seq 17 dtim 0/3 tim aids 9,2007"},
    };
    for (row r : rows) {
        SCOPED_TRACE(r.what);
        if (r.bitmap.size() == 251) {
            r.bitmap[1] = 0x02;   /* AID 9 */
            r.bitmap[250] = 0x80; /* AID 2007 */
        }
        host::air_beacon b;
        ASSERT_TRUE(host::air_beacon_decode(beacon(17, 0x0000000123456789ull, r.count, r.period, r.ctrl, r.bitmap), b));
        EXPECT_EQ(0, memcmp(b.bssid, kBssid, 6));
        EXPECT_EQ(b.seq, 17u);
        EXPECT_EQ(b.timestamp, 0x0000000123456789ull);
        EXPECT_EQ(b.interval, 100u);
        ASSERT_TRUE(b.tim);
        EXPECT_EQ(b.dtim_count, r.count);
        EXPECT_EQ(b.dtim_period, r.period);
        EXPECT_EQ(b.group, r.group);
        EXPECT_EQ(b.aids, r.aids);
        EXPECT_EQ(host::air_beacon_line(b, 0), r.line);
    }
}

TEST(AirBeacon, OtherFramesShortFramesAndBrokenElements)
{
    const bytes good = beacon(4095, 1, 0, 3, 0, {0});
    host::air_beacon b;
    ASSERT_TRUE(host::air_beacon_decode(good, b));
    EXPECT_EQ(b.seq, 4095u);
    EXPECT_EQ(host::air_beacon_line(b, -1), "beacon: 02:0a:f5:10:20:31 seq 4095 dtim 0/3 tim aids none");

    bytes probe = good;
    probe[0] = 0x50;
    EXPECT_FALSE(host::air_beacon_decode(probe, b)) << "a probe response is not a beacon";
    EXPECT_FALSE(host::air_beacon_decode(bytes(good.begin(), good.begin() + 35), b)) << "no room for the fixed fields";
    EXPECT_FALSE(host::air_beacon_decode(bytes{0x80}, b));

    /* Only the header and fixed fields: no TIM. */
    ASSERT_TRUE(host::air_beacon_decode(bytes(good.begin(), good.begin() + 36), b));
    EXPECT_FALSE(b.tim);
    EXPECT_EQ(host::air_beacon_line(b, 2), "beacon: vdev 2 02:0a:f5:10:20:31 seq 4095 no tim");

    /* An element that claims more than the frame holds ends the walk
     * before the TIM; a TIM of 3 bytes is none. */
    bytes overrun(good.begin(), good.begin() + 36);
    overrun.insert(overrun.end(), {0, 200, 'x'});
    ASSERT_TRUE(host::air_beacon_decode(overrun, b));
    EXPECT_FALSE(b.tim);
    bytes short_tim(good.begin(), good.begin() + 36);
    short_tim.insert(short_tim.end(), {5, 3, 0, 1, 0});
    ASSERT_TRUE(host::air_beacon_decode(short_tim, b));
    EXPECT_FALSE(b.tim);

    /* The Order bit puts an HT Control field before the Timestamp. */
    bytes htc = good;
    htc[1] |= 0x80;
    htc.insert(htc.begin() + 24, {0x03, 0, 0, 0});
    ASSERT_TRUE(host::air_beacon_decode(htc, b));
    EXPECT_EQ(b.timestamp, 1u);
    EXPECT_TRUE(b.tim);
}

}  // namespace

namespace {

/* A beacon's broadcast TWT element, as wlanhost prints it. */
TEST(AirBeacon, BroadcastTwtElementLine)
{
    struct row {
        const char *name;
        bytes element;
        const char *line;
    };
    /* Set: Accept, last, exponent 10; TWT 0x0408; 32 units; mantissa 100; id 1, persistence 255. */
    const bytes set1 = {0x28, 0x28, 0x08, 0x04, 32, 100, 0, 0x08, 0xFF};
    /* Set: Alternate, exponent 11; TWT 0x0500; 16 units; mantissa 100; id 2, persistence 3. */
    const bytes set2 = {0x0A, 0x2C, 0x00, 0x05, 16, 100, 0, 0x10, 0x03};
    bytes two = {216, 19, 0x08};
    two.insert(two.end(), set2.begin(), set2.end());
    two.insert(two.end(), set1.begin(), set1.end());
    bytes one = {216, 10, 0x08};
    one.insert(one.end(), set1.begin(), set1.end());
    const row rows[] = {
        {"one set",
         one,
         "btwt: vdev 0 02:0a:f5:10:20:31 [id 1 accept interval 102400 us duration 8192 us twt 0x0408 persistence 255 "
         "last]"},
        {"two sets",
         two,
         "btwt: vdev 0 02:0a:f5:10:20:31 [id 2 alternate interval 204800 us duration 4096 us twt 0x0500 persistence 3]"
         " [id 1 accept interval 102400 us duration 8192 us twt 0x0408 persistence 255 last]"},
        {"a set cut short",
         bytes{216, 6, 0x08, 0x28, 0x28, 0x08, 0x04, 32},
         "btwt: vdev 0 02:0a:f5:10:20:31 (cut short)"},
        {"an individual element", bytes{216, 1, 0x00}, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        bytes f = beacon(7, 1, 0, 3, 0, {0});
        f.insert(f.end(), r.element.begin(), r.element.end());
        host::air_beacon b;
        ASSERT_TRUE(host::air_beacon_decode(f, b));
        EXPECT_EQ(b.twt, r.element);
        EXPECT_EQ(host::air_btwt_line(b, 0), r.line);
    }
    host::air_beacon none;
    ASSERT_TRUE(host::air_beacon_decode(beacon(7, 1, 0, 3, 0, {0}), none));
    EXPECT_EQ(host::air_btwt_line(none, 0), "");
}

}  // namespace
