// The host's decoders of the service-ready events: golden events as the
// image lays them out (service available, service ready, and the two
// extensions), the service ids they carry, and short or malformed events,
// which must be refused with a reason and never read past their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "tests/support/le_bytes.h"

namespace {

using ids = std::vector<uint32_t>;

using namespace le_bytes;

/* Event 0x3 with services 168, 220, 255 (area 1), 256, 330 (area 2) and
 * 384, 410, 511 (area 3). */
const bytes kAvailable = {
    0x14, 0x00, 0x2F, 0x02, 0x80, 0x00, 0x00, 0x00,  // tag 0x22F, 20 bytes; first id 128
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x80,
    0x20, 0x00, 0x10, 0x00,  // tag 0x10, 32 bytes
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
};

/* Event 0x1 as the image builds it, with one capability record and legacy
 * services 0, 3, 39, 77 and 127 (and a stray bit 4 in the first word, which
 * names no service). */
bytes ready_event(uint32_t recs = 1)
{
    // The size is the whole layout: a 4-byte header and 128 bytes, a header and 56 bytes, a header
    // and a 128-byte bitmap, then the array's header at 0x144, which makes 4 + 128 + 4 + 56 + 4 +
    // 128 + 4 = 328. Each record adds 20 bytes, its own 4-byte header included. All bytes start as
    // zero, so a field that is not set below reads as 0.
    bytes b(328 + 20 * recs, 0);
    // A TLV header is one little-endian word with the tag in the upper half and the byte length,
    // header not counted, in the lower half. Here that is tag 0x20 with 0x80 = 128 bytes, so the
    // next header stands at 4 + 128 = 0x84.
    put32(b, 0x00, 0x00200080);
    put32(b, 0x04, 0x140C864B);
    put32(b, 0x08, 0x01000000);
    put32(b, 0x0C, 0x000005F4);
    const char name[] = "JDV_ML";
    // Six letters are copied without the terminator. The zero bytes already in the buffer end the
    // name.
    std::copy(name, name + 6, b.begin() + 0x10);
    put32(b, 0x20, 7);
    put32(b, 0x24, 0x1234);
    put32(b, 0x28, 2);
    put32(b, 0x2C, 0x11);
    put32(b, 0x30, 0x22);
    put32(b, 0x34, 0x33);
    put32(b, 0x3C, 69);
    put32(b, 0x40, 2);
    put32(b, 0x48, 3452);
    // The count is written apart from the array length at 0x144 and must agree with it. The
    // malformed cases break this by patching one of the two.
    put32(b, 0x4C, recs);
    put32(b, 0x50, 405);
    for (uint32_t i = 0; i < 5; i++)
        put32(b, 0x58 + 4 * i, 0xBD00 + i);
    put32(b, 0x70, 0xBD);
    put32(b, 0x7C, 5);
    put32(b, 0x80, 256);
    put32(b, 0x84, 0x00210038);
    put32(b, 0xC0, 0x00100080);
    // The legacy bitmap carries four services per 32-bit word, so service id = 4 * word + bit for
    // bits 0 to 3. Word 9 bit 3 is 39, word 19 bit 1 is 77 and word 31 bit 3 is 127. Bit 4 of word
    // 0 must not come out as service 4, which is bit 0 of word 1.
    put32(b, 0xC4 + 4 * 0, 1u << 0 | 1u << 3 | 1u << 4);
    put32(b, 0xC4 + 4 * 9, 1u << 3);
    put32(b, 0xC4 + 4 * 19, 1u << 1);
    put32(b, 0xC4 + 4 * 31, 1u << 3);
    // With no records this is the header of an empty array: the header itself is still present,
    // and the event ends right after it at 328 bytes.
    put32(b, 0x144, 0x00120000 + 20 * recs);
    for (uint32_t r = 0; r < recs; r++) {
        put32(b, 0x148 + 20 * r, 0x00220010);
        // Word 0 of a record is its header, so the values start at i = 1. Record 0 holds 0xC1 to
        // 0xC4, and record 1 would hold 0xD1 to 0xD4.
        for (uint32_t i = 1; i < 5; i++)
            put32(b, 0x148 + 20 * r + 4 * i, 0xC0 + 0x10 * r + i);
    }
    return b;
}

bytes tlv(uint16_t tag, std::initializer_list<uint32_t> w)
{
    host::wmi_tlv_builder t;
    t.add_u32(tag, w);
    return t.bytes();
}

bytes array(const std::vector<bytes> &recs)
{
    // The records arrive with their own headers, and the outer tag 0x12 length covers those
    // headers too. An empty list gives a bare 4-byte header, which is how the two closing arrays
    // of event 0x4009 are made.
    bytes in;
    for (const bytes &r : recs)
        in.insert(in.end(), r.begin(), r.end());
    host::wmi_tlv_builder t;
    t.add(0x12, in.data(), in.size());
    return t.bytes();
}

bytes words_tlv(uint16_t tag, size_t n, uint32_t first = 0)
{
    host::wmi_tlv_builder t;
    // Every word after the first stays zero. With n = 0 there is no first word to write, so the
    // write is skipped and the TLV has an empty body.
    bytes v(4 * n, 0);
    if (n)
        put32(v, 0, first);
    t.add(tag, v.data(), v.size());
    return t.bytes();
}

bytes cat(const std::vector<bytes> &parts)
{
    bytes b;
    for (const bytes &p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

bytes dma_rings()
{
    // The five words are module, pdev, element count, buffer size and alignment, in the order in
    // which the expected detail text prints them. Both extension events reuse these two rings, so
    // a change here alters the expectations of both tests.
    return array({tlv(0x2BF, {0, 0, 128, 2048, 8}), tlv(0x2BF, {2, 1, 64, 4096, 16})});
}

/* Event 0x4009: two hardware modes (PHYs 0x1 and 0x3: three per-PHY
 * records), two PHYs, one chain-mask table of two entries, two DMA rings,
 * then the two empty arrays that close it. */
bytes ext_event()
{
    bytes fixed = words_tlv(0x1AC, 19, 0xA1);
    // Word 15 of the fixed part is at 4 + 4 * 15, past the TLV header. The decoder must return
    // 0x2A from the bits starting at 6. Bit 28 is set outside that field to show that it is masked
    // off.
    put32(fixed, 4 + 4 * 15, 0x2Au << 6 | 1u << 28);
    // The order of the TLVs matters, because some carry counts for arrays that follow. Tag 0x212
    // says two modes and one chain-mask table. The mode bitmaps 0x1 and 0x3 have one and two bits
    // set, which gives the three records of tag 0x210. Tag 0x214 announces the two PHY records.
    return cat({fixed,
                tlv(0x212, {2, 1}),
                array({tlv(0x211, {0, 0x1, 0}), tlv(0x211, {1, 0x3, 1u | 3u << 27})}),
                array({words_tlv(0x210, 59), words_tlv(0x210, 59), words_tlv(0x210, 59)}),
                tlv(0x214, {2}),
                array({words_tlv(0x213, 10, 0), words_tlv(0x213, 10, 1)}),
                array({tlv(0x276, {7, 2})}),
                array({tlv(0x277, {0x3, 0x6000}), tlv(0x277, {0x1, 0x2000})}),
                tlv(0x2BC, {0}),
                dma_rings(),
                array({}),
                array({})});
}

/* Event 0x4022: two PHYs, one scan radio, two bands. */
bytes ext2_event()
{
    std::vector<bytes> idx;
    for (uint32_t i = 0; i < 8; i++)
        idx.push_back(tlv(0x3ED, {i, 0}));
    // A frequency record is PHY, 2 GHz low and high, 5 GHz low and high, and modes; the second one
    // has 0-0 for 2 GHz. The minimum power -14 travels as an unsigned word and must come back
    // signed. The two band records close the event at 4 + 20 = 24 bytes each, and the short-event
    // test counts on that.
    return cat({words_tlv(0x334, 19), dma_rings(), array({words_tlv(0x36F, 47), words_tlv(0x36F, 47)}),
                array({tlv(0x370, {0, 1, 14, 36, 177, 0x1F}), tlv(0x370, {1, 0, 0, 36, 233, 0x20000})}),
                tlv(0x387, {2, 8}), tlv(0x39D, {1, 3}), array(idx), tlv(0x3FA, {0, 0}), tlv(0x400, {0, 0}),
                tlv(0x402, {0, 0}), tlv(0x412, {0x1234, 0, 5}), tlv(0x15, {static_cast<uint32_t>(-14), 69}),
                tlv(0x47B, {0, 0}), tlv(0x4B2, {0, 0}), tlv(0x4B3, {1, 0, 0, 0, 0}), tlv(0x4B3, {4, 0, 0, 0, 0})});
}

TEST(WmiSvcHost, ServiceAvailableGivesTheExtendedIds)
{
    // The size is two TLVs: 4 + 20 bytes and 4 + 32 bytes.
    ASSERT_EQ(kAvailable.size(), 60u);
    auto c = exact(kAvailable, kAvailable.size());
    host::wmi_svc_available a;
    std::string why;
    ASSERT_TRUE(host::wmi_svc_available_decode(c.get(), kAvailable.size(), a, &why)) << why;
    EXPECT_EQ(a.first_id, 128u);
    EXPECT_EQ(a.ext1[1], 0x100u);
    EXPECT_EQ(a.ext2[2], 0x400u);
    EXPECT_EQ(a.ext3[0], 0x04000001u);
    // Here all 32 bits of a word count, unlike the legacy bitmap. Area 1 starts at 128, so word 1
    // bit 8 is 128 + 32 + 8 = 168. Area 2 starts at 256, so word 2 bit 10 is 256 + 64 + 10 = 330.
    // Area 3 starts at 384, so word 0 bit 26 is 410.
    EXPECT_EQ(a.services, (ids{168, 220, 255, 256, 330, 384, 410, 511}));
    host::wmi_event e{3, kAvailable};
    EXPECT_EQ(host::wmi_event_detail(e),
              "service available: first id 128, 8 ext services: 168 220 255 256 330 384 410 511");
}

TEST(WmiSvcHost, ServiceReadyGivesItsFieldsLegacyIdsAndRecords)
{
    const bytes b = ready_event();
    ASSERT_EQ(b.size(), 348u);
    auto c = exact(b, b.size());
    host::wmi_svc_ready r;
    std::string why;
    ASSERT_TRUE(host::wmi_svc_ready_decode(c.get(), b.size(), r, &why)) << why;
    EXPECT_EQ(r.fw_version, 0x140C864Bu);
    EXPECT_EQ(r.fw_info[0], 0x01000000u);
    EXPECT_EQ(r.fw_info[1], 0x5F4u);
    EXPECT_EQ(r.fw_name, "JDV_ML");
    EXPECT_EQ(r.cap_byte, 7u);
    EXPECT_EQ(r.cap_word, 0x1234u);
    EXPECT_EQ(r.num_chains, 2u);
    EXPECT_EQ(r.combined_caps[2], 0x33u);
    EXPECT_EQ(r.max_tx_power, 69u);
    EXPECT_EQ(r.cap_rec_count, 1u);
    EXPECT_EQ(r.bdf_ids[0], 0xBD00u);
    // The detail text below prints the first of the five ids as the bdf version and the last as
    // the board data revision, so both ends are checked.
    EXPECT_EQ(r.bdf_ids[4], 0xBD04u);
    EXPECT_EQ(r.default_hw_mode, 5u);
    ASSERT_EQ(r.cap_recs.size(), 1u);
    // The record's header is stripped: four words are kept, not five.
    EXPECT_EQ(r.cap_recs[0], (ids{0xC1, 0xC2, 0xC3, 0xC4}));
    EXPECT_EQ(r.services, (ids{0, 3, 39, 77, 127}));
    host::wmi_event e{1, b};
    EXPECT_EQ(host::wmi_event_detail(e),
              "service ready: fw version 0x140c864b \"JDV_ML\" chains 2 tx power 0-69 bdf version 0xbd00 board data "
              "rev 0xbd04 cap records 1, 5 legacy services: 0 3 39 77 127");
    // Without records the event is 328 bytes and its array empty.
    const bytes none = ready_event(0);
    // The same r is decoded into again while it still holds one record from above. The decoder has
    // to clear old contents, or the check for an empty list would fail.
    ASSERT_TRUE(host::wmi_svc_ready_decode(none.data(), none.size(), r, &why)) << why;
    EXPECT_TRUE(r.cap_recs.empty());
}

TEST(WmiSvcHost, ExtendedServiceReadyGivesModesPhysTablesAndRings)
{
    const bytes b = ext_event();
    auto c = exact(b, b.size());
    host::wmi_svc_ready_ext x;
    std::string why;
    ASSERT_TRUE(host::wmi_svc_ready_ext_decode(c.get(), b.size(), x, &why)) << why;
    EXPECT_EQ(x.fixed[0], 0xA1u);
    EXPECT_EQ(x.bb_caps, 0x2Au);
    ASSERT_EQ(x.hw_modes.size(), 2u);
    EXPECT_EQ(x.hw_modes[1].mode_id, 1u);
    EXPECT_EQ(x.hw_modes[1].phy_bitmap, 3u);
    EXPECT_EQ(x.hw_modes[1].cfg, 1u | 3u << 27);
    EXPECT_EQ(x.phy_cap_recs, 3u);
    EXPECT_EQ(x.num_phys, 2u);
    EXPECT_EQ(x.phy_ids, (ids{0, 1}));
    ASSERT_EQ(x.chainmask_tables.size(), 1u);
    EXPECT_EQ(x.chainmask_tables[0], (std::pair<uint32_t, uint32_t>{7, 2}));
    EXPECT_EQ(x.chainmask_entries, 2u);
    // The pairs are chain mask and flags. The detail text shows 0x6000 as "tx rx" and 0x2000 as
    // "tx".
    EXPECT_EQ(x.chainmask_caps, (std::vector<std::pair<uint32_t, uint32_t>>{{0x3, 0x6000}, {0x1, 0x2000}}));
    ASSERT_EQ(x.dma_rings.size(), 2u);
    EXPECT_EQ(x.dma_rings[1].module_id, 2u);
    EXPECT_EQ(x.dma_rings[1].pdev_id, 1u);
    EXPECT_EQ(x.dma_rings[1].min_buf_size, 4096u);
    // The detail text is compared whole, so a change in its wording, spacing or number base must
    // be made here as well.
    EXPECT_EQ(host::wmi_event_detail({0x4009, b}),
              "service ready ext: hw modes 2 [0:0x1 1:0x3], phy caps 3, phys 2, bb caps 0x2a, chain-mask tables 1 "
              "(2 entries: 0x3 tx rx, 0x1 tx), dma rings 2 [module 0 pdev 0 elems 128 size 2048 align 8, module 2 pdev "
              "1 elems 64 "
              "size 4096 align 16]");
}

TEST(WmiSvcHost, SecondExtensionGivesRangesScanRadiosVersionsAndBands)
{
    const bytes b = ext2_event();
    auto c = exact(b, b.size());
    host::wmi_svc_ready_ext2 x;
    std::string why;
    ASSERT_TRUE(host::wmi_svc_ready_ext2_decode(c.get(), b.size(), x, &why)) << why;
    EXPECT_EQ(x.dma_rings.size(), 2u);
    EXPECT_EQ(x.phy_cap2_recs, 2u);
    ASSERT_EQ(x.freq_ranges.size(), 2u);
    EXPECT_EQ(x.freq_ranges[1].high_5ghz, 233u);
    EXPECT_EQ(x.freq_ranges[1].wireless_modes, 0x20000u);
    EXPECT_EQ(x.scan_radios, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}}));
    // The same value appears in the detail text in decimal, 4660, while the modes are printed in
    // hexadecimal.
    EXPECT_EQ(x.bdf_version, 0x1234u);
    EXPECT_EQ(x.cal_status, 5u);
    EXPECT_EQ(x.tx_power_min, -14);
    EXPECT_EQ(x.tx_power_max, 69);
    EXPECT_EQ(x.bands, (ids{1, 4}));
    EXPECT_EQ(host::wmi_event_detail({0x4022, b}),
              "service ready ext2: phy caps 2, freq ranges 2 [phy 0 2g 1-14 5g 36-177 modes 0x1f, phy 1 2g 0-0 5g "
              "36-233 modes 0x20000], scan radios 1, bdf version 4660 cal version 0 status 5, tx power -14..69, "
              "bands 2, dma rings 2");
}

/* The decoder of event id; false for any other id. */
bool decode(uint32_t id, const uint8_t *p, size_t n, std::string *why)
{
    // Each case decodes into a fresh structure that is thrown away, so the callers see just the
    // verdict and the reason. An unknown id returns false without setting a reason.
    switch (id) {
    case 0x3: {
        host::wmi_svc_available a;
        return host::wmi_svc_available_decode(p, n, a, why);
    }
    case 0x1: {
        host::wmi_svc_ready r;
        return host::wmi_svc_ready_decode(p, n, r, why);
    }
    case 0x4009: {
        host::wmi_svc_ready_ext x;
        return host::wmi_svc_ready_ext_decode(p, n, x, why);
    }
    case 0x4022: {
        host::wmi_svc_ready_ext2 x;
        return host::wmi_svc_ready_ext2_decode(p, n, x, why);
    }
    default:
        return false;
    }
}

/* Every event cut anywhere is refused, from an exact-size copy, without a
 * read past it; only cuts between whole TLVs after the last one a decoder
 * needs leave a valid event (the extended event's two closing arrays and
 * the second extension's band records are optional). */
TEST(WmiSvcHost, EveryShortEventIsRefused)
{
    const size_t ext = ext_event().size(), ext2 = ext2_event().size();
    struct {
        uint32_t id;
        bytes b;
        // The lengths at which a cut event must still decode. For 0x4009 the two closing arrays
        // are 4-byte headers, hence ext - 8 and ext - 4. For 0x4022 the two band records are 24
        // bytes each, hence ext2 - 48 and ext2 - 24.
        std::vector<size_t> valid;
    } const k[] = {
        {0x3, kAvailable, {60}},
        {0x1, ready_event(), {348}},
        {0x4009, ext_event(), {ext - 8, ext - 4, ext}},
        {0x4022, ext2_event(), {ext2 - 48, ext2 - 24, ext2}},
    };
    for (const auto &c : k) {
        for (size_t n = 0; n <= c.b.size(); n++) {
            auto cp = exact(c.b, n);
            std::string why;
            bool want = std::find(c.valid.begin(), c.valid.end(), n) != c.valid.end();
            EXPECT_EQ(decode(c.id, cp.get(), n, &why), want) << std::hex << c.id << std::dec << " cut to " << n;
            // The reason must be set exactly when decoding fails. The string is new for each
            // length, so a text from an earlier cut cannot hide a missing one.
            EXPECT_EQ(why.empty(), want) << why;
        }
        // Three bytes are less than one TLV header, so this must fail for each of the four ids and
        // show up in the detail text.
        host::wmi_event e{c.id, bytes(c.b.begin(), c.b.begin() + 3)};
        EXPECT_NE(host::wmi_event_detail(e).find(": malformed: "), std::string::npos) << std::hex << c.id;
        // The length is a valid one, so the null data pointer is what has to cause the refusal.
        // The reason pointer is null too, and the decoder must cope with having nowhere to write
        // it.
        EXPECT_FALSE(decode(c.id, nullptr, c.b.size(), nullptr)) << std::hex << c.id;
    }
}

struct bad_case {
    const char *what;
    uint32_t id;
    bytes b;
    // The exact text expected from the decoder, compared in full. It names the part, the record
    // and the byte offset where those apply.
    const char *why;
};

bytes patched(bytes b, size_t off, uint32_t v)
{
    // The event is taken by value, so the shared golden bytes stay intact for the next case.
    put32(b, off, v);
    return b;
}

std::vector<bad_case> bad_cases()
{
    const bytes ready = ready_event();
    const bytes ext = ext_event();
    // Offsets in the extended event: fixed (80), counts (12), then the modes' array.
    const size_t modes = 80 + 12;
    // The patched words are mostly TLV headers: 0x022F0010 is tag 0x22F with 16 bytes. A record of
    // 0x14 = 20 bytes at byte 328 overruns because 16 bytes follow its header. Offset modes is the
    // array's own header, so modes + 4 is the header of its first record.
    return {
        {"first id not 128", 0x3, patched(kAvailable, 4, 129),
         "extended services 128-255: first id 129 where 128 belongs"},
        {"area 1 too short", 0x3, patched(kAvailable, 0, 0x022F0010), "extended services 128-255: 16 bytes, 20 needed"},
        {"areas 2 and 3 under another tag", 0x3, patched(kAvailable, 24, 0x00110020),
         "extended services 256-511: tag 0x11 where 0x10 belongs"},
        {"header says more than the event holds", 0x3, patched(kAvailable, 24, 0x00100024),
         "extended services 256-511: tag 0x10 at byte 24: 36 bytes run past the end"},
        {"bitmap too short", 0x1, patched(ready, 0xC0, 0x0010007C), "legacy service bitmap: 124 bytes, 128 needed"},
        {"count says two records, one there", 0x1, patched(ready, 0x4C, 2),
         "capability records: 1 records where the count says 2"},
        {"record under another tag", 0x1, patched(ready, 0x148, 0x00230010),
         "capability records: record 0: tag 0x23 where 0x22 belongs"},
        {"record runs past its array", 0x1, patched(ready, 0x148, 0x00220014),
         "capability records: record 0: tag 0x22 at byte 328: 20 bytes run past the end"},
        {"array runs past the event", 0x1, patched(ready, 0x144, 0x00120018),
         "capability records: tag 0x12 at byte 324: 24 bytes run past the end"},
        {"fixed part missing", 0x1, bytes{0x00, 0x00, 0x21, 0x00}, "fixed parameters: tag 0x21 where 0x20 belongs"},
        {"mode count disagrees", 0x4009, patched(ext, 80 + 4, 3), "hardware modes: 2 records where the count says 3"},
        {"mode record too short", 0x4009, patched(ext, modes + 4, 0x02110008),
         "hardware modes: record 0: 8 bytes, 12 needed"},
        {"fixed part too short", 0x4022, patched(ext2_event(), 0, 0x03340048), "fixed parameters: 72 bytes, 76 needed"},
        {"empty", 0x4022, bytes{}, "fixed parameters: missing (the event ends)"},
        {"half a header", 0x4009, bytes{0x4C, 0x00}, "fixed parameters: header cut short at byte 0"},
    };
}

TEST(WmiSvcHost, MalformedEventsAreRefusedWithTheReason)
{
    for (const bad_case &c : bad_cases()) {
        auto cp = exact(c.b, c.b.size());
        std::string why;
        EXPECT_FALSE(decode(c.id, cp.get(), c.b.size(), &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

TEST(WmiSvcHost, MergedIdsAreSortedWithoutRepeatsAndSummarised)
{
    host::wmi_svc_ready r;
    host::wmi_svc_available a;
    std::string why;
    // The two calls build two equal events, one for the pointer and one for the size. Both
    // temporaries live until the end of the full expression, so the pointer stays valid while the
    // decoder runs.
    ASSERT_TRUE(host::wmi_svc_ready_decode(ready_event().data(), ready_event().size(), r, &why)) << why;
    ASSERT_TRUE(host::wmi_svc_available_decode(kAvailable.data(), kAvailable.size(), a, &why)) << why;
    a.services.insert(a.services.begin(), 77);  // a repeat, out of order
    // Five legacy ids and eight extended ones give 13. The extra 77 at the front must neither
    // appear twice nor upset the order.
    EXPECT_EQ(host::wmi_svc_ids_merge(r, a), (ids{0, 3, 39, 77, 127, 168, 220, 255, 256, 330, 384, 410, 511}));
    EXPECT_EQ(host::wmi_svc_summary(r, a),
              "service ready: fw version 0x140c864b \"JDV_ML\", 13 services: 0 3 39 77 127 168 220 255 256 330 384 "
              "410 511");
    EXPECT_EQ(host::wmi_svc_ids_text({}), "none");
    // An id without a decoder gives an empty detail, not a "malformed" text.
    EXPECT_EQ(host::wmi_event_detail({0x1D001, bytes{1, 2}}), "");
}

}  // namespace
