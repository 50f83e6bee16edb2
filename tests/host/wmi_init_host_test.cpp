// The host's WMI init: the command's bytes as the image parses them (six
// TLVs, the 336-byte resource configuration with its words at their
// offsets), and the decoders of the ready, soc-entry and spectral
// capability events that answer it: golden events, and short or malformed
// ones, which must be refused with a reason and never read past their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "tests/support/le_bytes.h"

namespace {

using namespace le_bytes;

// Copies n bytes from off. Both ends must lie inside b, as the iterators are not checked; the
// tests assert the size first or cut from events of known size.
bytes slice(const bytes &b, size_t off, size_t n) { return bytes(b.begin() + off, b.begin() + off + n); }

/* Event 0x2 as the image lays it out, with n extra addresses. */
bytes ready_event(uint32_t n = 1)
{
    // 80 bytes of fixed part with its header, 4 of array header, then 8 for each address: 92 bytes
    // with one address, 100 with two. Zero filled, so what is not written below reads as 0.
    bytes b(84 + 8 * n, 0);
    put32(b, 0x00, 0x0023004C);
    put32(b, 0x04, 0x01000000);
    put32(b, 0x08, 0x5F4);
    const char name[] = "JDV_ML";
    // Copies the six letters without a terminating zero; the zeros already in the rest of the
    // 16-byte field end the name.
    std::copy(name, name + 6, b.begin() + 0x0C);
    const uint8_t mac[8] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56, 0x00, 0x00};
    std::copy(mac, mac + 8, b.begin() + 0x1C);
    put32(b, 0x24, 0);
    // The value turns up in none of the expected fields or lines, so a decoder that reported this
    // word would fail the tests.
    put32(b, 0x28, 0xDEADBEEF);  // not written by the image: whatever it held
    put32(b, 0x2C, n);
    put32(b, 0x30, 288);
    put32(b, 0x34, 32);
    put32(b, 0x38, 1024 + 16 - 1);
    put32(b, 0x3C, 0x20261217);
    put32(b, 0x40, 1024 + 16 - 1);
    put32(b, 0x44, 0);
    put32(b, 0x48, 16);
    put32(b, 0x4C, 288);
    // The array's length goes into the lower half of the word, so n has to stay below 8192 to
    // leave the tag intact.
    put32(b, 0x50, 0x00130000 + 8 * n);
    for (uint32_t i = 0; i < n; i++) {
        // The last byte differs for each address, ending in 57 and then 58, so their order can be
        // checked.
        const uint8_t x[8] = {0x02, 0x03, 0x7F, 0x12, 0x34, static_cast<uint8_t>(0x57 + i), 0, 0};
        std::copy(x, x + 8, b.begin() + 0x54 + 8 * i);
    }
    return b;
}

/* Event 0x1d021 with values in slots 0-2 (24 slots). */
bytes soc_event()
{
    // 8 bytes of fixed part, 4 of array header and 24 slots of 8 make 204; the array's length 0xC0
    // is 24 * 8 = 192.
    bytes b(204, 0);
    put32(b, 0x00, 0x04330004);
    put32(b, 0x04, 0);
    put32(b, 0x08, 0x001200C0);
    const uint32_t vals[3] = {0x11, 0x2222, 0x0};
    for (uint32_t i = 0; i < 3; i++) {
        // A slot in use has a header in front of its value. The third value is 0, so only the
        // header sets that slot apart from the 21 left zero behind it.
        put32(b, 0x0C + 8 * i, 0x04340004);
        put32(b, 0x10 + 8 * i, vals[i]);
    }
    return b;
}

/* Event 0x3004 with two active PHYs. */
bytes spectral_event()
{
    // Starts empty and relies on put32 to lengthen it. The last write ends at 12 + 2 * 16 = 44
    // bytes.
    bytes b;
    put32(b, 0, 0x03F00004);
    put32(b, 4, 2);
    put32(b, 8, 0x00120020);
    const uint32_t phys[2][3] = {{0, 2412, 2484}, {2, 5180, 5885}};
    for (uint32_t k = 0; k < 2; k++) {
        // Records stand 16 bytes apart: a header and the three words id, low and high frequency.
        // Record 1 therefore begins at byte 28, the place the malformed cases change.
        put32(b, 12 + 16 * k, 0x03F1000C);
        for (uint32_t i = 0; i < 3; i++)
            put32(b, 16 + 16 * k + 4 * i, phys[k][i]);
    }
    return b;
}

// Fills every array, and gives the fixed words the values 0xF0, 0xF1 and so on, so that a word out
// of place shows in the bytes.
host::wmi_init_params full_params()
{
    host::wmi_init_params p;
    for (uint32_t i = 0; i < host::WMI_HOST_INIT_FIXED_WORDS; i++)
        p.fixed[i] = 0xF0 + i;
    p.mem_chunks = {{1, 0xB0100000, 0x10000, 0}};
    p.hw_mode = 3;
    p.band_to_mac = {{1, 2412, 2484}, {2, 5180, 5885}};
    p.msduq_map = {{2, 0}, {3, 1}};
    return p;
}

}  // namespace

// Pins the values sent when a caller changes nothing. A change to a default has to be made here as
// well.
TEST(WmiInitHost, DefaultsAreWhatThisHostAsksFor)
{
    host::wmi_res_cfg c = host::wmi_res_cfg_defaults();
    EXPECT_EQ(c.w[0], 0u);  // the header is the builder's
    EXPECT_EQ(c.get(host::WMI_RES_NUM_VDEVS), 16u);
    EXPECT_EQ(c.get(host::WMI_RES_NUM_PEERS), 512u);
    EXPECT_EQ(c.get(host::WMI_RES_KEYS_PER_PEER), 2u);
    EXPECT_EQ(c.get(host::WMI_RES_NUM_TIDS), 1056u);
    EXPECT_EQ(c.get(host::WMI_RES_AST_SKID), 16u);
    // The names are byte offsets, so + 12 is the word three further on.
    EXPECT_EQ(c.get(host::WMI_RES_RX_TIMEOUT + 12), 0x28u);
    EXPECT_EQ(c.get(host::WMI_RES_RX_DECAP_MODE), 2u);
    EXPECT_EQ(c.get(host::WMI_RES_MGMT_BUFS), 16u);
    for (uint32_t off : {host::WMI_RES_EXTRA_PEERS_EN, host::WMI_RES_PS_COUNT, host::WMI_RES_MAX_ACTIVE_VDEVS,
                         host::WMI_RES_HOST_SUPPORT, host::WMI_RES_FLAGS, 0x14Cu})
        EXPECT_EQ(c.get(off), 0u) << off;
}

// A resource word is addressed by its byte offset from the TLV header. Offset 0 belongs to the
// builder, and an offset that is no multiple of 4 or lies past the end is ignored by set and reads
// as 0 through get.
TEST(WmiInitHost, ResourceWordsOutsideTheBlockAreNeitherReadNorWritten)
{
    host::wmi_res_cfg c;
    c.set(0, 1);      // the header
    c.set(0x150, 2);  // past the 336 bytes
    c.set(0x0A, 3);   // not a word
    c.set(0x14C, 4);  // the last word
    EXPECT_EQ(c.w[0], 0u);
    EXPECT_EQ(c.w[83], 4u);
    EXPECT_EQ(c.get(0x14C), 4u);
    EXPECT_EQ(c.get(0x150), 0u);
    EXPECT_EQ(c.get(0x0A), 0u);
    // 336 bytes are 84 words, and one accepted write leaves 83 zeros. This also catches a refused
    // write that landed in some other word, such as offset 0x0A rounded down to word 2.
    EXPECT_EQ(std::count(std::begin(c.w), std::end(c.w), 0u), 83);
}

TEST(WmiInitHost, CommandCarriesSixTlvsInOrder)
{
    // Sizes are written as a sum of the TLVs, each with its 4-byte header. Empty arrays cost 4
    // bytes each and give 396 in all. Filled, they hold one chunk record of 20 bytes, two band
    // records of 16 and two queue records of 8, for a total of 464.
    struct {
        const char *name;
        host::wmi_init_params p;
        const char *summary;
        size_t size;
    } cases[] = {
        {"empty arrays", host::wmi_init_params{}, "[0x4a:28 0x4b:332 0x12:0 0x203:12 0x12:0 0x12:0]",
         32 + 336 + 4 + 16 + 4 + 4},
        {"every array filled", full_params(), "[0x4a:28 0x4b:332 0x12:20 0x203:12 0x12:32 0x12:16]",
         32 + 336 + 24 + 16 + 36 + 20},
    };
    for (auto &c : cases) {
        bytes b = host::wmi_init_tlvs(c.p);
        EXPECT_EQ(b.size(), c.size) << c.name;
        EXPECT_EQ(host::wmi_tlv_summary(b.data(), b.size()), c.summary) << c.name;
    }
    host::wmi_init_params none;
    // This switch removes the hardware mode TLV altogether, where an empty array would leave a
    // header of length 0. The order of the other five does not change.
    none.with_hw_mode = false;
    bytes b = host::wmi_init_tlvs(none);
    EXPECT_EQ(host::wmi_tlv_summary(b.data(), b.size()), "[0x4a:28 0x4b:332 0x12:0 0x12:0 0x12:0]");
    // And behind the WMI header, as it goes out.
    bytes m = host::wmi_cmd_build(host::WMI_HOST_CMD_INIT, host::wmi_init_tlvs(host::wmi_init_params{}));
    // The WMI header is one word holding the command id, 1. The first TLV starts right behind it:
    // tag 0x4A with 0x1C = 28 bytes.
    EXPECT_EQ(slice(m, 0, 8), (bytes{0x01, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x4A, 0x00}));
    // The id is passed by itself, so the bytes start after the 4-byte header and the printed
    // length, 396, leaves it out.
    EXPECT_EQ(host::wmi_cmd_line(1, m.data() + 4, m.size() - 4),
              "wmi cmd 0x1 INIT_CMDID len 396 tlvs [0x4a:28 0x4b:332 0x12:0 0x203:12 0x12:0 0x12:0]");
}

TEST(WmiInitHost, CommandGoldenBytes)
{
    host::wmi_init_params p = full_params();
    p.res.set(host::WMI_RES_NUM_VDEVS, 33);
    // Four different bytes, so the check at 0x144 shows their order: 04 03 02 01.
    p.res.set(host::WMI_RES_MAX_ACTIVE_VDEVS, 0x01020304);
    const bytes b = host::wmi_init_tlvs(p);
    // The offsets below add up to this size, and slice and rd32 do not check theirs, so a shorter
    // command must stop the test here.
    ASSERT_EQ(b.size(), 464u);
    // Fixed parameters: tag 74, 28 bytes.
    EXPECT_EQ(slice(b, 0, 12), (bytes{0x1C, 0x00, 0x4A, 0x00, 0xF0, 0x00, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x00}));
    // The seventh and last fixed word: 0xF0 + 6.
    EXPECT_EQ(rd32(b, 28), 0xF6u);
    // Resource configuration: tag 75, 332 bytes; offsets count from its header.
    const size_t r = 32;
    // The header is 0x14C = 332 bytes under tag 0x4B. The 33 set above follows as 0x21 at offset
    // 4, and the default 512 peers as 0x200 at offset 8.
    EXPECT_EQ(slice(b, r, 12), (bytes{0x4C, 0x01, 0x4B, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}));
    EXPECT_EQ(rd32(b, r + 0x18), 1056u);
    EXPECT_EQ(rd32(b, r + 0x1C), 16u);
    EXPECT_EQ(rd32(b, r + 0x34), 0x28u);
    EXPECT_EQ(slice(b, r + 0x144, 4), (bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(rd32(b, r + 0x14C), 0u);
    // Memory chunks: one 20-byte record.
    const size_t m = r + 336;
    // The outer length 0x14 = 20 takes in the record's own header, which in turn counts only its
    // 16 bytes of value.
    EXPECT_EQ(slice(b, m, 12), (bytes{0x14, 0x00, 0x12, 0x00, 0x10, 0x00, 0x4C, 0x00, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(rd32(b, m + 12), 0xB0100000u);
    EXPECT_EQ(rd32(b, m + 16), 0x10000u);
    // Hardware mode: tag 515, 12 bytes, the mode in the third word.
    const size_t h = m + 24;
    // The third word counting the header: the mode 3 stands at byte 8.
    EXPECT_EQ(slice(b, h, 16), (bytes{0x0C, 0x00, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02,
                                      0x00, 0x00, 0x00}));
    // Band to MAC: two 16-byte records {header, pdev id, start, end}.
    const size_t t = h + 16;
    // 2412 is 0x96C and goes out as 6C 09; 2484 is 0x9B4. The second record's header is at t + 20,
    // so its id is at t + 24 and its end frequency at t + 32.
    EXPECT_EQ(slice(b, t, 20), (bytes{0x20, 0x00, 0x12, 0x00, 0x0C, 0x00, 0x04, 0x02, 0x01, 0x00, 0x00, 0x00, 0x6C,
                                      0x09, 0x00, 0x00, 0xB4, 0x09, 0x00, 0x00}));
    EXPECT_EQ(rd32(b, t + 24), 2u);
    EXPECT_EQ(rd32(b, t + 32), 5885u);
    // MSDU-queue mapping: two 8-byte records, index in bits 0-7, type in 8-15.
    const size_t q = t + 36;
    // Index and type share one word: index 3 with type 1 is 3 | 1 << 8 = 0x103, sent as 03 01 00
    // 00.
    EXPECT_EQ(slice(b, q, 20), (bytes{0x10, 0x00, 0x12, 0x00, 0x04, 0x00, 0xA8, 0x03, 0x02, 0x00, 0x00, 0x00, 0x04,
                                      0x00, 0xA8, 0x03, 0x03, 0x01, 0x00, 0x00}));
}

// Decodes one event with two extra addresses into its fields, then checks the three texts made
// from it: the summary, the full detail and the general event line.
TEST(WmiInitHost, ReadyEventGivesItsFields)
{
    const bytes b = ready_event(2);
    ASSERT_EQ(b.size(), 100u);
    auto c = exact(b, b.size());
    host::wmi_ready r;
    std::string why;
    ASSERT_TRUE(host::wmi_ready_decode(c.get(), b.size(), r, &why)) << why;
    EXPECT_EQ(r.version[0], 0x01000000u);
    EXPECT_EQ(r.version[1], 0x5F4u);
    EXPECT_EQ(r.fw_name, "JDV_ML");
    EXPECT_EQ(host::wmi_mac_text(r.mac), "00:03:7f:12:34:56");
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.num_extra_macs, 2u);
    EXPECT_EQ(r.peer_limit, 288u);
    // The two vdev numbers are easy to mix up. This one, 32, prints as "vdev peers"; the "vdevs
    // 16" of both texts is max_active_vdevs.
    EXPECT_EQ(r.vdev_plus16, 32u);
    EXPECT_EQ(r.ast_table, 1039u);
    EXPECT_EQ(r.build_id, 0x20261217u);
    EXPECT_EQ(r.ast_hash, 1039u);
    EXPECT_EQ(r.mlo_peers, 0u);
    EXPECT_EQ(r.max_active_vdevs, 16u);
    EXPECT_EQ(r.peer_limit_hw, 288u);
    ASSERT_EQ(r.extra_macs.size(), 2u);
    EXPECT_EQ(host::wmi_mac_text(r.extra_macs[1].data()), "02:03:7f:12:34:58");
    EXPECT_EQ(host::wmi_ready_summary(r), "WMI ready: status 0, MAC 00:03:7f:12:34:56, peers 288, vdevs 16");
    EXPECT_EQ(host::wmi_init_event_detail(host::wmi_event{2, b}),
              "ready: status 0, version 0x01000000 0x5f4 \"JDV_ML\", MAC 00:03:7f:12:34:56, peers 288 (hardware 288), "
              "vdevs 16, vdev peers 32, address table 1039 hash 1039, multi-link peers 0, build 0x20261217, 2 extra "
              "MACs 02:03:7f:12:34:57 02:03:7f:12:34:58");
    // The general line lists only tags and lengths: 76 bytes of fixed part and 2 * 8 = 16 of
    // addresses.
    EXPECT_EQ(host::wmi_event_line(host::wmi_event{2, b}),
              "wmi event 0x2 READY_EVENTID len 100 tlvs [0x23:76 0x13:16]");
    // Without extra addresses: an empty array closes it.
    const bytes z = ready_event(0);
    // r still holds two addresses from the decode above, so the decoder has to empty the list
    // itself.
    ASSERT_TRUE(host::wmi_ready_decode(z.data(), z.size(), r, &why)) << why;
    EXPECT_TRUE(r.extra_macs.empty());
}

TEST(WmiInitHost, MalformedReadyEventsAreRefusedWithTheReason)
{
    // The cases are copies of this event with one thing changed. Where a length is altered the
    // buffer is usually cut to match, so that the intended check answers: the 72-byte fixed part
    // sits in 76 bytes, and the 6-byte array ends at 84 + 6 = 90. The count is compared with the
    // addresses present, so 4294967295 is refused like 3.
    const bytes good = ready_event(1);
    struct {
        const char *name;
        bytes b;
        const char *why;
    } cases[] = {
        {"empty", {}, "fixed parameters: missing (the event ends)"},
        {"fixed part of another tag", [&] { bytes b = good; put32(b, 0, 0x0024004C); return b; }(),
         "fixed parameters: tag 0x24 where 0x23 belongs"},
        {"fixed part short", [&] { bytes b = slice(good, 0, 76); put32(b, 0, 0x00230048); return b; }(),
         "fixed parameters: 72 bytes, 76 needed"},
        {"fixed part cut short", slice(good, 0, 60), "fixed parameters: tag 0x23 at byte 0: 76 bytes run past the end"},
        {"no address array", slice(good, 0, 80), "extra MAC addresses: missing (the event ends)"},
        {"address array header cut", slice(good, 0, 82), "extra MAC addresses: header cut short at byte 80"},
        {"count disagrees", [&] { bytes b = good; put32(b, 0x2C, 3); return b; }(),
         "extra MAC addresses: 1 addresses where the count says 3"},
        {"huge count", [&] { bytes b = good; put32(b, 0x2C, 0xFFFFFFFF); return b; }(),
         "extra MAC addresses: 1 addresses where the count says 4294967295"},
        {"array not whole addresses", [&] { bytes b = good; put32(b, 0x50, 0x00130006); b.resize(90); return b; }(),
         "extra MAC addresses: 6 bytes, not whole 8-byte addresses"},
        {"array runs past the end", slice(good, 0, 90), "extra MAC addresses: tag 0x13 at byte 80: 8 bytes run past the end"},
        {"stray bytes behind", [&] { bytes b = good; b.push_back(1); return b; }(),
         "after the known TLVs: header cut short at byte 92"},
    };
    for (auto &c : cases) {
        auto e = exact(c.b, c.b.size());
        host::wmi_ready r;
        std::string why;
        EXPECT_FALSE(host::wmi_ready_decode(e.get(), c.b.size(), r, &why)) << c.name;
        // The whole text is compared, so rewording a reason in the decoder means changing it here
        // too.
        EXPECT_EQ(why, c.why) << c.name;
    }
    // Every prefix of a good event is refused, and reads stay inside it.
    for (size_t n = 0; n < good.size(); n++) {
        auto e = exact(good, n);
        host::wmi_ready r;
        // Called without a reason, which is optional. A cut at byte 80 leaves a whole fixed part
        // and still fails, because the address array has to be there even when it is empty.
        EXPECT_FALSE(host::wmi_ready_decode(e.get(), n, r)) << n;
    }
    host::wmi_ready r;
    // A null pointer is refused even though the length claims 100 bytes.
    EXPECT_FALSE(host::wmi_ready_decode(nullptr, 100, r));
    // In the printed line the decoder's reason follows "malformed:", so an event that cannot be
    // read still leaves its cause in the output.
    EXPECT_EQ(host::wmi_init_event_detail(host::wmi_event{2, slice(good, 0, 60)}),
              "ready: malformed: fixed parameters: tag 0x23 at byte 0: 76 bytes run past the end");
}

TEST(WmiInitHost, SocEntryEventGivesTheSlotsInUse)
{
    const bytes b = soc_event();
    auto c = exact(b, b.size());
    host::wmi_soc_entries s;
    std::string why;
    ASSERT_TRUE(host::wmi_soc_entries_decode(c.get(), b.size(), s, &why)) << why;
    EXPECT_EQ(s.fixed, 0u);
    EXPECT_EQ(s.slots, 24u);
    // Entries keep their slot number beside the value, and slot 2 is listed although its value is
    // 0.
    EXPECT_EQ(s.entries, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0x11}, {1, 0x2222}, {2, 0}}));
    EXPECT_EQ(host::wmi_init_event_detail(host::wmi_event{0x1D021, b}),
              "soc entries: 3 of 24 slots in use: 0:0x11 1:0x2222 2:0x0");
    EXPECT_EQ(host::wmi_event_line(host::wmi_event{0x1D021, b}),
              "wmi event 0x1d021 SOC_ENTRY_EVENTID len 204 tlvs [0x433:4 0x12:192]");

    // Slot k starts at byte 12 + 8 * k. Offset 0x1C is thus the header of slot 2, and 0x28 the
    // value of slot 3. The last case shows the rule for a free slot: both words must be zero,
    // since a value behind a zero header is refused. Twelve bytes of array are one slot and a
    // half.
    struct {
        const char *name;
        bytes b;
        const char *why;
    } cases[] = {
        {"empty", {}, "fixed parameters: missing (the event ends)"},
        {"fixed part of another tag", [&] { bytes x = b; put32(x, 0, 0x04320004); return x; }(),
         "fixed parameters: tag 0x432 where 0x433 belongs"},
        {"no entries", slice(b, 0, 8), "entries: missing (the event ends)"},
        {"entries cut short", slice(b, 0, 100), "entries: tag 0x12 at byte 8: 192 bytes run past the end"},
        {"not whole slots", [&] { bytes x = slice(b, 0, 24); put32(x, 8, 0x0012000C); return x; }(),
         "entries: 12 bytes, not whole 8-byte slots"},
        {"a slot of another tag", [&] { bytes x = b; put32(x, 0x1C, 0x04350004); return x; }(),
         "entries: slot 2: header 0x04350004 where tag 0x434 with 4 bytes belongs"},
        {"a zero header with a value", [&] { bytes x = b; put32(x, 0x28, 7); return x; }(),
         "entries: slot 3: header 0x00000000 where tag 0x434 with 4 bytes belongs"},
    };
    for (auto &t : cases) {
        auto e = exact(t.b, t.b.size());
        host::wmi_soc_entries x;
        std::string w;
        EXPECT_FALSE(host::wmi_soc_entries_decode(e.get(), t.b.size(), x, &w)) << t.name;
        EXPECT_EQ(w, t.why) << t.name;
    }
    for (size_t n = 0; n < b.size(); n++) {
        auto e = exact(b, n);
        host::wmi_soc_entries x;
        // The prefixes include those that end on a slot boundary: the array's length still says
        // 192, so it runs past the end.
        EXPECT_FALSE(host::wmi_soc_entries_decode(e.get(), n, x)) << n;
    }
}

TEST(WmiInitHost, SpectralCapabilitiesGiveEachActivePhy)
{
    const bytes b = spectral_event();
    ASSERT_EQ(b.size(), 44u);
    auto c = exact(b, b.size());
    host::wmi_spectral_caps s;
    std::string why;
    ASSERT_TRUE(host::wmi_spectral_caps_decode(c.get(), b.size(), s, &why)) << why;
    EXPECT_EQ(s.num_phys, 2u);
    ASSERT_EQ(s.phys.size(), 2u);
    EXPECT_EQ(s.phys[0].phy_id, 0u);
    EXPECT_EQ(s.phys[0].low, 2412u);
    EXPECT_EQ(s.phys[1].phy_id, 2u);
    EXPECT_EQ(s.phys[1].high, 5885u);
    EXPECT_EQ(host::wmi_init_event_detail(host::wmi_event{0x3004, b}),
              "spectral capabilities: 2 active PHYs: phy 0 2412-2484, phy 2 5180-5885");
    EXPECT_EQ(host::wmi_event_line(host::wmi_event{0x3004, b}),
              "wmi event 0x3004 SPECTRAL_CAPABILITIES_EVENTID len 44 tlvs [0x3f0:4 0x12:32]");
    // The first 12 bytes are the fixed part and the array header. Both the count and the array's
    // length must become 0, or one would contradict the other.
    bytes none = slice(b, 0, 12);
    put32(none, 4, 0);
    put32(none, 8, 0x00120000);
    ASSERT_TRUE(host::wmi_spectral_caps_decode(none.data(), none.size(), s, &why)) << why;
    EXPECT_EQ(host::wmi_init_event_detail(host::wmi_event{0x3004, none}), "spectral capabilities: 0 active PHYs");

    // Byte 28 is the header of record 1. With 16 bytes claimed there, the record would end at 48,
    // past the array's end at 44. An array of 0x22 = 34 bytes holds two records and 2 bytes more,
    // which are read as a third header cut short. Positions in the reasons count from the start of
    // the event, not of the array.
    struct {
        const char *name;
        bytes b;
        const char *why;
    } cases[] = {
        {"empty", {}, "fixed parameters: missing (the event ends)"},
        {"fixed part of another tag", [&] { bytes x = b; put32(x, 0, 0x03EF0004); return x; }(),
         "fixed parameters: tag 0x3ef where 0x3f0 belongs"},
        {"no records", slice(b, 0, 8), "PHY records: missing (the event ends)"},
        {"count disagrees", [&] { bytes x = b; put32(x, 4, 10); return x; }(),
         "PHY records: 2 records where the count says 10"},
        {"a record of another tag", [&] { bytes x = b; put32(x, 28, 0x03F2000C); return x; }(),
         "PHY records: record 1: tag 0x3f2 where 0x3f1 belongs"},
        {"a short record", [&] { bytes x = b; put32(x, 28, 0x03F10008); return x; }(),
         "PHY records: record 1: 8 bytes, 12 needed"},
        {"stray bytes in the array", [&] { bytes x = b; put32(x, 8, 0x00120022); x.resize(46); return x; }(),
         "PHY records: record 2: header cut short at byte 44"},
        {"a record past the array", [&] { bytes x = b; put32(x, 28, 0x03F10010); return x; }(),
         "PHY records: record 1: tag 0x3f1 at byte 28: 16 bytes run past the end"},
    };
    for (auto &t : cases) {
        auto e = exact(t.b, t.b.size());
        host::wmi_spectral_caps x;
        std::string w;
        EXPECT_FALSE(host::wmi_spectral_caps_decode(e.get(), t.b.size(), x, &w)) << t.name;
        EXPECT_EQ(w, t.why) << t.name;
    }
    for (size_t n = 0; n < b.size(); n++) {
        auto e = exact(b, n);
        host::wmi_spectral_caps x;
        // A cut after the first record is refused as well; no partial list of PHYs counts as
        // success.
        EXPECT_FALSE(host::wmi_spectral_caps_decode(e.get(), n, x)) << n;
    }
    EXPECT_EQ(host::wmi_init_event_detail(host::wmi_event{0x3004, slice(b, 0, 2)}),
              "spectral capabilities: malformed: fixed parameters: header cut short at byte 0");
    // Other events are not this decoder's.
    EXPECT_EQ(host::wmi_init_event_detail(host::wmi_event{0x1, b}), "");
}
