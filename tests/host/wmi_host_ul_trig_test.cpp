// The host peer's manual uplink triggers: the command's bytes, and the
// feedback and user-information events decoded to their fields and lines,
// with malformed events saying why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_ul_trig.h"

namespace {

using bytes = std::vector<uint8_t>;

// Compares the multi-user form byte for byte, then checks the size and tag of the single-user form
// built from the same struct.
TEST(WmiHostUlTrig, TheMultiUserCommandGoldenBytes)
{
    host::wmi_ul_trig_cmd c;
    c.mu = true;
    c.vdev_id = 1;
    c.ac = 2;
    c.count = 3;
    c.bw = 2;
    c.ru_start = 5;
    c.ru_size = 3;
    c.peers = {{0x02, 0x0a, 0xf5, 0x10, 0x20, 0x41}, {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x42}};
    // The value is 0x18 = 24 bytes, six words in the order vdev, ac, count, bw, ru_start, ru_size.
    // The addresses follow as one array of 0x10 = 16 bytes, each padded from 6 to 8.
    const bytes golden = {
        0x18, 0x00, 0x74, 0x00, 1,    0,    0, 0, 2,    0,    0,    0,    3,    0,    0,    0,
        2,    0,    0,    0,    5,    0,    0, 0, 3,    0,    0,    0,    0x10, 0x00, 0x13, 0x00,
        0x02, 0x0a, 0xf5, 0x10, 0x20, 0x41, 0, 0, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x42, 0,    0,
    };
    EXPECT_EQ(host::wmi_ul_trig_tlvs(c), golden);
    // Clearing mu changes the tag's low byte from 0x74 to 0x73. The peers are cut to one to match,
    // which leaves 28 bytes of fixed part, 4 of array header and 8 of address.
    c.mu = false;
    c.peers.resize(1);
    const bytes su = host::wmi_ul_trig_tlvs(c);
    ASSERT_EQ(su.size(), 28u + 4u + 8u);
    EXPECT_EQ(su[2], 0x73);
}

/* The feedback as the image sends it: answered 2, status 1, the four
 * bytes, two peers. */
const bytes k_feedback = {
    0x18, 0x00, 0x8E, 0x04, 0x02, 0,    0,    0,    0x01, 0,    0,    0,    0xA7, 0,    0,    0,
    0xAA, 0,    0,    0,    0xA8, 0,    0,    0,    0xA9, 0,    0,    0,    0x10, 0x00, 0x13, 0x00,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x00, 0x00, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x00, 0x00,
};

TEST(WmiHostUlTrig, TheFeedbackEventDecodesToItsLine)
{
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_UL_TRIG_FEEDBACK;
    e.payload = k_feedback;
    EXPECT_EQ(host::wmi_ul_trig_event_detail(e),
              "ul trigger feedback: answered 2, status 1, peers 10:11:12:13:14:15 20:21:22:23:24:25");
    // The printed line leaves out the four words, so they are checked by calling the decoder
    // itself. They keep their order in the event: A7, AA, A8, A9.
    host::wmi_ul_trig_feedback f;
    std::string why;
    ASSERT_TRUE(host::wmi_ul_trig_feedback_decode(e.payload.data(), e.payload.size(), f, &why)) << why;
    EXPECT_EQ(f.words[0], 0xA7u);
    EXPECT_EQ(f.words[3], 0xA9u);
}

TEST(WmiHostUlTrig, TheUserInfoEventDecodesEachPeer)
{
    // RSSI values are signed words: D3 FF FF FF is -45. The array's 0x30 = 48 bytes hold one
    // record of 4 + 44.
    bytes b = {0x10, 0x00, 0x96, 0x04, 3, 0, 0, 0, 0xD3, 0xFF, 0xFF, 0xFF,
               2,    0,    0,    0,    2, 0, 0, 0, 0x30, 0x00, 0x12, 0x00};
    const bytes peer = {
        0x2C, 0x00, 0x95, 0x04, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x00, 0x00, 0x93, 0x08, 0x00, 0x00,
        0xD8, 0xFF, 0xFF, 0xFF, 0xD7, 0xFF, 0xFF, 0xFF, 0xD6, 0xFF, 0xFF, 0xFF, 0xD5, 0xFF, 0xFF, 0xFF,
    };
    b.insert(b.end(), peer.begin(), peer.end());
    // The record's header promises 44 bytes and the list above gives 28 of them. The 16 zeros fill
    // it up; without them the array would run past the end of the event.
    b.resize(b.size() + 16, 0);
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_UL_TRIG_USERINFO;
    e.payload = b;
    EXPECT_EQ(host::wmi_ul_trig_event_detail(e),
              "ul trigger users: vdev 3 rssi -45 bw 2, 70:71:72:73:74:75 answered mcs 9 nss 1 rssi -40/-41/-42/-43");
}

TEST(WmiHostUlTrig, MalformedEventsSayWhy)
{
    struct row {
        uint32_t id;
        bytes b;
        const char *why;
    };
    // 20 bytes end inside the 24-byte value that the header announces.
    bytes short_fb(k_feedback.begin(), k_feedback.begin() + 20);
    bytes odd = k_feedback;
    odd[28] = 0x0F; /* 15 bytes of addresses */
    // Dropping the last byte makes the shortened array end exactly with the event, so the refusal
    // comes from 15 not being a multiple of 8 and not from leftover bytes.
    odd.resize(odd.size() - 1);
    const row rows[] = {
        {host::WMI_HOST_EVT_UL_TRIG_FEEDBACK, short_fb, "run past the end"},
        {host::WMI_HOST_EVT_UL_TRIG_FEEDBACK, odd, "not whole addresses"},
        {host::WMI_HOST_EVT_UL_TRIG_FEEDBACK, {}, "missing"},
        {host::WMI_HOST_EVT_UL_TRIG_USERINFO, k_feedback, "where 0x496 belongs"},
    };
    for (const row &r : rows) {
        host::wmi_event e;
        e.id = r.id;
        e.payload = r.b;
        const std::string d = host::wmi_ul_trig_event_detail(e);
        EXPECT_NE(d.find("malformed"), std::string::npos) << d;
        // The fourth row hands a feedback event to the user-information decoder, which must notice
        // the foreign tag before it reads any field.
        EXPECT_NE(d.find(r.why), std::string::npos) << d;
    }
}

}  // namespace
