// The host peer's TWT commands, byte for byte, and its decoding of the TWT
// completions: an event is read only inside its TLVs, an accepted add's
// parameters only inside their array, and a short or mistagged one says
// why it does not decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_twt.h"

namespace {

using bytes = std::vector<uint8_t>;

// Inside a command or event this address reads as the two words 0x10f50a02 and 0x4020: low byte
// first, the last two bytes zero.
const uint8_t kSta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};

// Writes words low byte first; the headers in this file are tag << 16 | value length, the length
// not counting the header.
bytes le(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    return b;
}

TEST(WmiHostTwt, TheCommandsBytes)
{
    // 76 bytes of value are 19 words. The three-argument form sets the device id, the timer in the
    // second word and the flags in the last, at 4 + 72; the words between stay zero.
    bytes en = le({0x02D5u << 16 | 76, 0, 250});
    en.resize(4 + 76, 0);
    en[4 + 72] = 0x78;
    EXPECT_EQ(host::wmi_twt_enable_tlvs(0, 0x78, 250), en);
    /* Every word in its place: the scheduling parameters after the
     * multi-BSSID word, word 17 reserved, the flag word last. */
    host::wmi_twt_enable full;
    // Listed in the order the words go out, which the numbering below relies on. A field moved
    // here without the builder fails the comparison.
    uint32_t *fields[] = {&full.pdev_id,
                          &full.cong_ms,
                          &full.mbss,
                          &full.slot_tu,
                          &full.cong_setup,
                          &full.cong_teardown,
                          &full.cong_critical,
                          &full.intf_teardown,
                          &full.intf_setup,
                          &full.min_sta_setup,
                          &full.min_sta_teardown,
                          &full.bcast_slots,
                          &full.min_twt_slots,
                          &full.max_twt_sta,
                          &full.mode_check_ms,
                          &full.add_slot_ms,
                          &full.remove_slot_ms};
    // Each field gets its own number, 0x101 to 0x111 for the 17 of them, so two swapped fields
    // show. Values above 0xFF also show a field cut to one byte.
    uint32_t v = 0x101;
    for (uint32_t *f : fields)
        *f = v++;
    full.flags = 0x80;
    EXPECT_EQ(host::wmi_twt_enable_tlvs(full),
              le({0x02D5u << 16 | 76,
                  0x101,
                  0x102,
                  0x103,
                  0x104,
                  0x105,
                  0x106,
                  0x107,
                  0x108,
                  0x109,
                  0x10A,
                  0x10B,
                  0x10C,
                  0x10D,
                  0x10E,
                  0x10F,
                  0x110,
                  0x111,
                  0,
                  0x80}));
    // The line is made from the command's bytes, in decimal: 0x101 is 257, 0x102 is 258 and 0x104
    // is 260.
    EXPECT_EQ(host::wmi_twt_cmd_line(0x3E001, host::wmi_twt_enable_tlvs(full)),
              "twt enable: pdev 257 congestion timer 258 ms slot 260 TU flags 0x80");
    EXPECT_EQ(host::wmi_twt_disable_tlvs(1, 2, 3), le({0x02D6u << 16 | 12, 1, 2, 3}));
    host::wmi_twt_add a;
    memcpy(a.mac, kSta, 6);
    a.dialog = 4;
    a.flags = 0x304;
    a.persistence = 5;
    a.rtwt_dl = 0x11;
    a.rtwt_ul = 0x22;
    // The interval, its mantissa and the duration are not set above, so 524288, 512 and 8192 pin
    // the defaults of the struct. The two rtwt words are the last of the 88 bytes, at 80 and 84.
    bytes add = le({0x02D7u << 16 | 88, 0, 0x10f50a02, 0x4020, 4, 524288, 512, 8192, 0, 0x304, 5});
    add.resize(4 + 88, 0);
    add[4 + 80] = 0x11;
    add[4 + 84] = 0x22;
    EXPECT_EQ(host::wmi_twt_add_tlvs(a), add);
    // The head of a dialog command is 16 bytes: an id, the address in two words and the dialog.
    // Each extra word adds 4, so two give a length of 24 and the single one of the invite below
    // gives 20.
    EXPECT_EQ(host::wmi_twt_dialog_tlvs(host::WMI_HOST_CMD_TWT_RESUME, 1, kSta, 2, {100, 3}),
              le({0x02DAu << 16 | 24, 1, 0x10f50a02, 0x4020, 2, 100, 3}));
    EXPECT_EQ(host::wmi_twt_dialog_tlvs(host::WMI_HOST_CMD_TWT_INVITE, 0, kSta, 1, {0x0201}),
              le({0x032Bu << 16 | 20, 0, 0x10f50a02, 0x4020, 1, 0x0201}));
    EXPECT_EQ(host::wmi_twt_vdev_config_tlvs(1, 2, 3), le({0x03B1u << 16 | 12, 1, 2, 3}));
    EXPECT_EQ(host::wmi_twt_cmd_line(host::WMI_HOST_CMD_TWT_ADD, host::wmi_twt_add_tlvs(a)),
              "twt add: vdev 0 02:0a:f5:10:20:40 dialog 4 interval 524288 us (mantissa 512) duration 8192 us offset 0 "
              "us flags 0x304");
    /* A line never reads past a cut command. */
    EXPECT_EQ(host::wmi_twt_cmd_line(host::WMI_HOST_CMD_TWT_DISABLE, bytes{0x0C, 0, 0xD6, 0x02, 1}),
              "twt disable: pdev 0 flags 0x0 reason 0");
}

TEST(WmiHostTwt, CompletionsDecodeOnlyWhenWhole)
{
    // Also used below under other event ids, where the same bytes must be refused.
    const bytes dialog = le({0x02DEu << 16 | 20, 0, 0x10f50a02, 0x4020, 1, 7});
    // A head of 20 bytes, then an array of 28 that holds one record of 4 + 24. The record's last
    // two words are one 64-bit time with the low word first, printed as 0x0000000000002000.
    bytes params = le({0x02DDu << 16 | 20,
                       0,
                       0x10f50a02,
                       0x4020,
                       1,
                       0,
                       0x12u << 16 | 28,
                       0x39Cu << 16 | 24,
                       0x4201,
                       524288,
                       8192,
                       512,
                       0x2000,
                       0});
    // The id decides which tag is expected: the dialog bytes decode as a delete but not as a
    // pause. The cut add loses a single byte at the end of its parameters. Its head is still
    // whole, but the event is refused rather than reported without them.
    const struct {
        const char *what;
        uint32_t id;
        bytes b;
        const char *line; /* nullptr: does not decode */
    } cases[] = {
        {"enable", 0x3E001, le({0x02DBu << 16 | 8, 0, 1}), "twt enable complete: pdev 0 status 1 (already enabled)"},
        {"a refused enable",
         0x3E001,
         le({0x02DBu << 16 | 8, 3, 3}),
         "twt enable complete: pdev 3 status 3 (no such MAC)"},
        {"delete by the peer",
         0x3E004,
         dialog,
         "twt delete complete: vdev 0 02:0a:f5:10:20:40 dialog 1 status 7 (torn down by the peer)"},
        {"an add with its parameters",
         0x3E003,
         params,
         "twt add complete: vdev 0 02:0a:f5:10:20:40 dialog 1 status 0 (ok) flags 0x4201 [flow 1 trigger announced] "
         "interval 524288 us duration 8192 us mantissa 512 twt 0x0000000000002000"},
        {"an add whose parameters are cut", 0x3E003, bytes(params.begin(), params.end() - 1), nullptr},
        {"a delete cut short", 0x3E004, bytes(dialog.begin(), dialog.end() - 1), nullptr},
        {"a pause of another tag", 0x3E005, dialog, nullptr},
        {"an enable shorter than its fields", 0x3E001, le({0x02DBu << 16 | 4, 0}), nullptr},
        {"not a TWT event", 0x3E00C, dialog, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::wmi_twt_completion r;
        std::string why;
        const bool ok = host::wmi_twt_completion_decode(c.id, c.b.data(), c.b.size(), r, &why);
        // An ASSERT, since going on with a decoded event and a null line would compare a string
        // with a null pointer. It ends the test at the first wrong case, and the trace names that
        // case.
        ASSERT_EQ(ok, c.line != nullptr) << why;
        if (ok)
            EXPECT_EQ(host::wmi_twt_completion_line(r), c.line);
        else
            EXPECT_FALSE(why.empty());
    }
}

}  // namespace
