// The host's decoder of the firmware's GPMs to Bluetooth: golden lines of
// each message kind, refused short input and the unknown form.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/bt_gpm.h"

namespace {

using gpm = std::array<uint8_t, 16>;

// Builds a 16-byte message: bytes 0 to 3 stay 0, the type goes to byte 4, the opcode to 5 and the
// payload from 6 on. A payload index n in the rows below is therefore message byte 6 + n.
gpm msg(uint8_t type, uint8_t op, std::vector<uint8_t> payload)
{
    gpm m{};
    m[4] = type;
    m[5] = op;
    // Both bounds matter: a short payload leaves zeros behind it, and one over 10 bytes is cut at
    // byte 15 instead of running past the array.
    for (size_t i = 0; i < payload.size() && 6 + i < m.size(); i++)
        m[6 + i] = payload[i];
    return m;
}

TEST(BtGpm, EachMessageKindPrintsItsNamedFields)
{
    struct row {
        gpm m;
        const char *line;
    };
    // Values wider than a byte are low byte first, and some bytes are signed: 0x88 prints as -120
    // and 0xF6 as -10. In the channel map, bit 0 of the first byte is channel 0, so 0xFE at the
    // start and 0x0F at the end give 0,76-79. The last row has opcode 0 under type 0x09 and must
    // come out unknown, since the type counts as well as the opcode.
    const row rows[] = {
        {msg(0x0C, 0x00, {0, 0, 0x81}), "<- bt gpm 0x0c/0x00 version query: major=0 minor=0 cap_cfg=0x81"},
        {msg(0x0C, 0x01, {9, 1, 0x01}), "<- bt gpm 0x0c/0x01 version response: major=9 minor=1 cap_cfg=0x1"},
        {msg(0x0C, 0x02, {1}), "<- bt gpm 0x0c/0x02 status query: query_type=1"},
        {msg(0x0C, 0x03, {0}), "<- bt gpm 0x0c/0x03 halt bt gpm: state=0"},
        /* The BT channel map: a clear bit is a channel WLAN takes. */
        {msg(0x0C, 0x04, {0x00, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "<- bt gpm 0x0c/0x04 wlan channels: bt channels 0-19 taken"},
        {msg(0x0C, 0x04, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "<- bt gpm 0x0c/0x04 wlan channels: no bt channel taken"},
        {msg(0x0C, 0x04, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
         "<- bt gpm 0x0c/0x04 wlan channels: bt channels 0,76-79 taken"},
        {msg(0x0C, 0x09, {8, 0, 0}), "<- bt gpm 0x0c/0x09 priority config: id=8 priority=0 is_read=0"},
        {msg(0x0C, 0x10, {0x88}), "<- bt gpm 0x0c/0x10 rxss threshold: threshold=-120"},
        {msg(0x0C, 0x11, {}), "<- bt gpm 0x0c/0x11 rxss query"},
        {msg(0x0C, 0x26, {36, 6, 0, 0, 1, 0x21, 0, 149, 0, 0x10}),
         "<- bt gpm 0x0c/0x26 connection status: ch5g_0=36 ch2g_0=6 ch5g_1=0 ch2g_1=0 opmode=1 wlm=1 ch5g_2=149 "
         "ch5g_3=0 war361=0x10 field6=2"},
        {msg(0x0C, 0x27, {1, 3, 27, 0, 0xFB, 0}),
         "<- bt gpm 0x0c/0x27 le data length request: op=1 id=3 max_tx=27 max_rx=251"},
        {msg(0x0C, 0x37, {0xF6}), "<- bt gpm 0x0c/0x37 max tx power: power=-10"},
        {msg(0x0C, 0x3C, {0x00, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x80}),
         "<- bt gpm 0x0c/0x3c wlan capabilities: ctr=0x0 w1=0x3f w2=0x0 b3=0x80"},
        {msg(0x0C, 0x3D, {5, 220, 45, 220, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "<- bt gpm 0x0c/0x3d group priority config: id0=5 prio0=220 id1=45 prio1=220 id2=255 prio2=255 id3=255 "
         "prio3=255 id4=255 prio4=255"},
        {msg(0x0C, 0x4F, {10, 1, 20, 30}),
         "<- bt gpm 0x0c/0x4f coex policy indication: policy=10 grant_bt=1 wlan_dur=20 bt_dur=30"},
        {msg(0x04, 0x00, {0, 0, 0x78, 0x56, 0x34, 0x12}), "<- bt gpm 0x04/0x00 cal grant: value=0x12345678"},
        {msg(0x0C, 0x77, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
         "<- bt gpm 0x0c/0x77 unknown: b6=0x4030201 b10=0x8070605 b14=0xa09"},
        {msg(0x09, 0x00, {}), "<- bt gpm 0x09/0x00 unknown: b6=0x0 b10=0x0 b14=0x0"},
    };
    for (const row &r : rows) {
        host::bt_gpm_decoded d;
        // A message of unknown kind still decodes and returns true; only its line says unknown. A
        // false here would leave nothing for the line to print, so the test stops.
        ASSERT_TRUE(host::bt_gpm_decode(r.m.data(), r.m.size(), d));
        EXPECT_EQ(host::bt_gpm_line(d), r.line);
    }
}

TEST(BtGpm, FieldsAreReadByNameAndShortInputIsRefused)
{
    // The two bytes of each length differ, so a swapped byte order would show: 34 12 must read as
    // 0x1234.
    const gpm m = msg(0x0C, 0x27, {0, 9, 0x34, 0x12, 0x78, 0x56});
    host::bt_gpm_decoded d;
    ASSERT_TRUE(host::bt_gpm_decode(m.data(), m.size(), d));
    EXPECT_EQ(host::bt_gpm_field(d, "max_tx"), 0x1234);
    EXPECT_EQ(host::bt_gpm_field(d, "max_rx"), 0x5678);
    // A name the message does not have gives -1, not 0, which a real field may well hold.
    EXPECT_EQ(host::bt_gpm_field(d, "nothing"), -1);
    host::bt_gpm_decoded kept;
    // A marker put in beforehand, to show that a refused message leaves the caller's earlier
    // result alone.
    kept.name = "kept";
    // The data is good and only the length is one byte under the 16 of a whole message, so the
    // length alone must cause the refusal.
    EXPECT_FALSE(host::bt_gpm_decode(m.data(), 15, kept));
    EXPECT_EQ(kept.name, "kept");
    // The length is right this time, so the null pointer itself has to be caught before any byte
    // is read.
    EXPECT_FALSE(host::bt_gpm_decode(nullptr, 16, kept));
}

}  // namespace

namespace {

/* What Bluetooth sends: each builder's bytes, the payload cut at the
 * message's end. */
TEST(BtGpm, TheControllersMessagesCarryTheirFieldsAtTheirBytes)
{
    struct row {
        gpm built, want;
    };
    // The expected side comes from msg above and not from the builders, so a wrong offset in a
    // builder cannot cancel itself out. 0x1234 lands as 34 12 and 0xABCD as CD AB, with 100 and a
    // zero byte between them. The last row gives 12 payload bytes, of which 11 and 12 have no room
    // and are dropped.
    const row rows[] = {
        {host::bt_le_msg(22, 6, 0x21, 4, 0x1234, 100, 0xABCD),
         msg(0x0C, 0x17, {22, 6, 0x21, 4, 0x34, 0x12, 100, 0, 0xCD, 0xAB})},
        {host::bt_activity_msg(9, true), msg(0x0C, 0x0B, {9, 1})},
        {host::bt_activity_msg(9, false), msg(0x0C, 0x0B, {9, 0})},
        {host::bt_overflow_msg(), msg(0x0C, 0x1A, {})},
        {host::bt_link_status_msg(1, 3, 2, 5), msg(0x0C, 0x06, {1, 3, 2, 5})},
        {host::bt_msg(0x0C, 0x12, {0x87}), msg(0x0C, 0x12, {0x87})},
        {host::bt_msg(7, 0x40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), msg(7, 0x40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
    };
    for (const row &r : rows)
        EXPECT_EQ(r.built, r.want);
    const gpm m = host::bt_activity_msg(3, true);
    const std::vector<uint8_t> f = host::bt_gpm_frame(m.data());
    // One leading byte that tells the kind of frame, then the 16 bytes of the message. The size is
    // asserted first because the next line reads f[0].
    ASSERT_EQ(f.size(), 17u);
    EXPECT_EQ(f[0], 4u) << "a GPM as given";
    // A reset is told by its kind alone, with no message behind it.
    EXPECT_EQ(host::bt_reset_frame().size(), 1u);
}

// The question takes an opcode and no type. It lets a name be checked before any message has come,
// which bt_gpm_field cannot do because it needs a decoded one.
TEST(BtGpm, ExpectedFieldsAreThoseOfTheOpcodesLine)
{
    struct row {
        uint8_t opcode;
        const char *name;
        bool has;
    };
    // field6 belongs to 0x26 and not to 0x02, so a name counts only under its own opcode. For 0x77
    // the answer is false even for b6: the unknown form prints that name, but the opcode has no
    // fields of its own.
    const row rows[] = {
        {0x00, "cap_cfg", true},
        {0x00, "query_type", false},
        {0x26, "opmode", true},
        {0x26, "field6", true},
        {0x02, "field6", false},
        {0x27, "max_rx", true},
        {0x77, "b6", false},
    };
    for (const row &r : rows)
        EXPECT_EQ(host::bt_gpm_has_field(r.opcode, r.name), r.has) << (int)r.opcode << " " << r.name;
}

}  // namespace
