// The host peer's scan commands and events: the start command's fixed part
// and arrays byte for byte, the channel list entry, the scan event decoder
// on good and cut bytes, and the access point read from a 0x7001.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host_mgmt.h"
#include "host/wmi_host_scan.h"

namespace {

using bytes = std::vector<uint8_t>;

// Reads four bytes low byte first, so 08 00 10 00 gives 0x00100008. The last byte is widened to
// uint32_t before its shift, since a byte of 0x80 or more shifted by 24 as an int would reach the
// sign bit. Nothing checks off, so the caller must have shown that off + 4 bytes are there.
uint32_t rd32(const bytes &b, size_t off)
{
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

// Lays each word out low byte first. A TLV header is one such word, with the tag in the upper half
// and the length of the value in the lower. The length leaves out the header's own 4 bytes, so
// 0x303 << 16 | 8 becomes 08 00 03 03 and 8 bytes follow.
bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return b;
}

// Walks the built command from front to back: the fixed part at known offsets, then each array by
// a running offset that moves on by 4 header bytes plus the padded value.
TEST(WmiHostScan, StartCommandFixedPartAndArraysByteForByte)
{
    host::wmi_scan_start_params p;
    p.scan_id = 0xA00B;
    p.scan_req_id = 0x44;
    p.vdev_id = 3;
    p.priority = 2;
    p.notify = 0x10B;
    p.dwell_active = 20;
    p.dwell_passive = 110;
    p.min_rest = 40;
    p.max_rest = 50;
    p.flags = 0x2;
    p.burst = 100;
    p.n_probes = 2;
    p.flags_ext = 0x8;
    p.dwell_active_2g = 40;
    p.start_offset = 7;
    p.chans = {2412, 5180};
    p.ssids = {"ab"};
    p.bssids = {{1, 2, 3, 4, 5, 6}};
    p.ies = {0xDD, 1, 9};
    const bytes t = host::wmi_scan_start_tlvs(p);
    // The fixed part takes 4 + 168 = 172 bytes. This has to be an ASSERT, because the reads below
    // index the vector unchecked.
    ASSERT_GE(t.size(), 172u);
    EXPECT_EQ(rd32(t, 0), 0x301u << 16 | 168u);
    // 84 bytes are the 21 words behind the header. Near their end 2, 1, 1 and 3 follow the sizes
    // of the arrays, the 3 being the IE bytes before padding. No line above sets 20000 or the 3
    // after it, so these pin values supplied by default.
    const bytes head(t.begin() + 4, t.begin() + 4 + 84);
    EXPECT_EQ(head, words({0xA00B, 0x44, 3, 2, 0x10B, 20, 110, 40, 50, 0, 0, 0, 20000, 3, 0x2, 100, 2, 1, 1, 3, 2}));
    /* MAC and mask zero, the IE bitmap all ones, then the OUI count, the
     * extended flags, the 2.4 GHz dwell, the 6 GHz dwells and the start
     * offset at byte 156 of the TLV. */
    EXPECT_EQ(rd32(t, 88), 0u);
    EXPECT_EQ(rd32(t, 104), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(t, 136), 0u);
    EXPECT_EQ(rd32(t, 140), 0x8u);
    EXPECT_EQ(rd32(t, 144), 40u);
    EXPECT_EQ(rd32(t, 156), 7u);
    size_t off = 172;
    EXPECT_EQ(rd32(t, off), 0x10u << 16 | 8u);
    EXPECT_EQ(rd32(t, off + 4), 2412u);
    off += 12;
    // An SSID entry has a fixed size: a length word, here 2, and 32 bytes for the name, 36 in all.
    // The next array therefore starts 4 + 36 = 40 bytes on, however short the name is.
    EXPECT_EQ(rd32(t, off), 0x13u << 16 | 36u);
    EXPECT_EQ(rd32(t, off + 4), 2u);
    EXPECT_EQ(t[off + 8], 'a');
    off += 40;
    // Six address bytes are padded with two zeros to fill two words, which makes the step 4 + 8 =
    // 12.
    EXPECT_EQ(rd32(t, off), 0x13u << 16 | 8u);
    EXPECT_EQ(bytes(t.begin() + off + 4, t.begin() + off + 12), bytes({1, 2, 3, 4, 5, 6, 0, 0}));
    off += 12;
    EXPECT_EQ(rd32(t, off), 0x11u << 16 | 4u) << "IE bytes padded to 4";
    EXPECT_EQ(bytes(t.begin() + off + 4, t.begin() + off + 8), bytes({0xDD, 1, 9, 0}));
    off += 8;
    /* Vendor OUIs, wide-band bytes and both hint arrays: empty. */
    for (uint32_t tag : {0x12u, 0x11u, 0x13u, 0x13u}) {
        // An array with nothing in it still sends its header, with length 0. The arrays are told
        // apart by their order, as two of these share tag 0x13, so leaving one out would shift
        // those behind it.
        EXPECT_EQ(rd32(t, off), tag << 16);
        off += 4;
    }
    // 172 + 12 + 40 + 12 + 8 + 4 * 4 = 260 bytes: nothing may follow the last empty array.
    EXPECT_EQ(off, t.size());
}

TEST(WmiHostScan, ChannelListStopPriorityAndProbeConfigurationLayouts)
{
    // Each channel is a record with its own header inside the array: 4 + 24 bytes make the array's
    // 28. The count of entries, 1, comes from the list, and the 3 is the second argument.
    const bytes cl = host::wmi_scan_chan_list_tlvs({{5260, 5290, 0, 0x480, 0x10000, 0x20000}}, 3);
    EXPECT_EQ(
        cl,
        words({0x303u << 16 | 8u, 1, 3, 0x12u << 16 | 28u, 0x3Bu << 16 | 24u, 5260, 5290, 0, 0x480, 0x10000, 0x20000}));
    // The first value word, 0x10, comes from the builder; the three arguments follow it in their
    // order.
    EXPECT_EQ(host::wmi_scan_stop_tlvs(0xA002, 4u << 24, 1), words({0x302u << 16 | 16u, 0x10, 0xA002, 4u << 24, 1}));
    // Unlike the channel list, this array holds bare words with no record header, so five words
    // give a length of 20.
    EXPECT_EQ(host::wmi_scan_prio_table_tlvs(2, 1, {{1, 2, 3, 4, 5}}),
              words({0x304u << 16 | 8u, 2, 1, 0x13u << 16 | 20u, 1, 2, 3, 4, 5}));
    const bytes pc = host::wmi_scan_probe_cfg_tlvs(5, 1, 1, {{7, 8}});
    // With 48 bytes of value the last fixed word sits at byte 48 and the array header at byte 52.
    EXPECT_EQ(rd32(pc, 0), 0x306u << 16 | 48u);
    EXPECT_EQ(rd32(pc, 48), 1u);
    EXPECT_EQ(bytes(pc.begin() + 52, pc.end()), words({0x13u << 16 | 8u, 7, 8}));
}

TEST(WmiHostScan, EventDecodesWholeAndRefusesCutOrForeignBytes)
{
    // Eight value words, in the order type, reason, frequency, requester, scan id, vdev and two
    // that the printed line does not show.
    const bytes good = words({0x24u << 16 | 32u, 0x8, 7, 2437, 0x10, 0xA001, 1, 0, 0});
    host::wmi_scan_event e;
    ASSERT_TRUE(host::wmi_scan_event_decode(good.data(), good.size(), e));
    EXPECT_EQ(e.type, 0x8u);
    EXPECT_EQ(e.freq, 2437u);
    EXPECT_EQ(host::wmi_scan_event_detail(host::wmi_event{0x3001, good}),
              "scan event: foreign channel 2437 MHz reason 7 scan 0xa001 vdev 1 req 0x10");
    const struct {
        const char *what;
        bytes b;
    } bad[] = {
        {"cut in the value", bytes(good.begin(), good.begin() + 20)},
        {"another tag", words({0x25u << 16 | 32u, 0, 0, 0, 0, 0, 0, 0})},
        {"too short a value", words({0x24u << 16 | 8u, 1, 2})},
        {"no bytes", {}},
    };
    for (const auto &c : bad) {
        std::string why;
        EXPECT_FALSE(host::wmi_scan_event_decode(c.b.data(), c.b.size(), e, &why)) << c.what;
        // A refusal must also fill in the reason, not just return false.
        EXPECT_FALSE(why.empty()) << c.what;
    }
    EXPECT_EQ(host::wmi_scan_event_type_name(0x400), "resumed");
    // A type without a name prints as its hex value instead of an empty string.
    EXPECT_EQ(host::wmi_scan_event_type_name(0x800), "0x800");
}

/* A 0x7001 carrying frame: the receive header {channel, RSSI + 96, ...,
 * frame length at +16, MHz at +48} then the frame padded to 4. */
bytes rx_event(const bytes &frame, uint32_t frame_len, uint32_t mhz, uint32_t rssi)
{
    bytes fr = frame;
    // Rounds the size up to a multiple of 4, so 45 bytes become 48. The true length travels apart
    // in frame_len, which lets the decoder tell the frame from its padding.
    fr.resize((fr.size() + 3) & ~static_cast<size_t>(3), 0);
    // 68 bytes are 17 words behind the header. The offsets given above count from the value, so
    // the frame length at +16 is byte 20 of the event.
    bytes p = words({44u << 16 | 68u, 0, rssi, 0, 0, frame_len, 0, 0, 0, 0, 0, 0, 0, mhz, 1, 0, 0, 0});
    const bytes h = words({0x11u << 16 | static_cast<uint32_t>(fr.size())});
    p.insert(p.end(), h.begin(), h.end());
    p.insert(p.end(), fr.begin(), fr.end());
    return p;
}

TEST(WmiHostScan, AccessPointOfAReceivedBeaconOrProbeResponse)
{
    const uint8_t ap[6] = {2, 0xA, 0xF5, 0, 0, 1}, sta[6] = {2, 0xA, 0xF5, 0x10, 0x20, 0x32};
    const uint8_t bc[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bytes bcn = host::wlan_frame_hdr(0x80, bc, ap, ap, 1);
    // A beacon's fixed fields: 8 bytes of timestamp, 2 of beacon interval and 2 of capabilities,
    // before the first element.
    bcn.insert(bcn.end(), 12, 0);
    // Elements are {id, length, data}. The SSID (id 0) stands second, so the decoder has to step
    // over another element to find it.
    bcn.insert(bcn.end(), {1, 1, 0x82, 0, 3, 'n', 'e', 't', 3, 1, 6});
    host::wmi_scan_bss b;
    ASSERT_TRUE(host::wmi_scan_bss_of(host::wmi_event{0x7001, rx_event(bcn, (uint32_t)bcn.size(), 2437, 56)}, b));
    EXPECT_TRUE(b.beacon);
    // The header carries the RSSI plus 96: 56 - 96 = -40. The 41 of the probe response below gives
    // -55 the same way.
    EXPECT_EQ(host::wmi_scan_bss_line(b), "02:0a:f5:00:00:01 \"net\" 2437 MHz rssi -40");
    bytes resp = bcn;
    resp[0] = 0x50;
    // Bytes 4 to 9 are the receiver address. It becomes a station's, as a probe response goes to
    // one station, while the access point's addresses stay.
    std::copy(sta, sta + 6, resp.begin() + 4);
    ASSERT_TRUE(host::wmi_scan_bss_of(host::wmi_event{0x7001, rx_event(resp, (uint32_t)resp.size(), 5200, 41)}, b));
    EXPECT_FALSE(b.beacon);
    EXPECT_EQ(b.mhz, 5200u);
    EXPECT_EQ(b.rssi, -55);
    /* An SSID element running past the frame leaves the SSID empty; a frame
     * shorter than its fixed fields, another subtype or another event is
     * no access point. */
    bytes lying = bcn;
    // Seven bytes from the end is the SSID's length: three name bytes and the 3-byte channel
    // element follow it. With that element cut off, the SSID claims 40 bytes where 3 are left.
    lying[bcn.size() - 7] = 40;
    lying.resize(bcn.size() - 3);
    ASSERT_TRUE(host::wmi_scan_bss_of(host::wmi_event{0x7001, rx_event(lying, (uint32_t)lying.size(), 2437, 56)}, b));
    EXPECT_EQ(b.ssid, "");
    bytes cut = bcn;
    // 30 bytes hold the 24-byte management header but only 6 of the 12 bytes of fixed fields.
    cut.resize(30);
    EXPECT_FALSE(host::wmi_scan_bss_of(host::wmi_event{0x7001, rx_event(cut, 30, 2437, 56)}, b));
    bytes auth = bcn;
    auth[0] = 0xB0;
    EXPECT_FALSE(host::wmi_scan_bss_of(host::wmi_event{0x7001, rx_event(auth, (uint32_t)auth.size(), 2437, 56)}, b));
    // The frame is the good beacon, so only the event id can cause this refusal.
    EXPECT_FALSE(host::wmi_scan_bss_of(host::wmi_event{0x7006, rx_event(bcn, (uint32_t)bcn.size(), 2437, 56)}, b));
}

}  // namespace
