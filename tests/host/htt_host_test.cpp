/*
 * The host's HTT: golden bytes of the host-to-target builders, target-to-
 * host messages decoded to their lines (hand-made ones, and ones the image's
 * own senders build over real HTC and a fake HIF), and short or unknown
 * messages that must print as such without a read past their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "host/htt_host_rx_phy.h"
#include "host/pktlog_host.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/htt_tgt.h"
#include "tests/support/htc_fake_hif.h"
#include "tests/support/htt_link.h"
#include "tests/support/pktlog_msgs.h"
#include "wal/wal_soc.h"

namespace {

using htt_link::hex;

// Two hex digits make one byte, so "0088" gives {0x00, 0x88}. An odd last digit is dropped, an
// empty string gives an empty vector, and a pair that is not a number makes stoul throw. Adjacent
// literals in the tests join before they get here, so their spacing just marks fields.
std::vector<uint8_t> unhex(const std::string &h)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        v.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return v;
}

/* The decoder's line for a copy of exactly the message's bytes on the heap,
 * so that the sanitizer build catches any read past the end. */
std::string line_of(const std::vector<uint8_t> &m)
{
    if (m.empty())
        return host::htt_t2h_line(nullptr, 0);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[m.size()]);
    memcpy(copy.get(), m.data(), m.size());
    return host::htt_t2h_line(copy.get(), m.size());
}

/* ---- host to target ------------------------------------------------------------------------ */

TEST(HttHostH2T, VersionRequestAndSyncGoldenBytes)
{
    // Value bytes go low first: 0x1234 ends the request as 34 12 and 21 as 15 00. In front of it
    // stand 05 and 04, which the confirmations further down print as tag and length. A sync is
    // type 4 with its value in byte 1.
    struct {
        const char *name;
        std::vector<uint8_t> msg;
        const char *golden;
    } cases[] = {
        {"version value 2", host::htt_version_req_msg(2), "0000000005040200"},
        {"version value 21", host::htt_version_req_msg(21), "0000000005041500"},
        {"version value 0x1234", host::htt_version_req_msg(0x1234), "0000000005043412"},
        {"sync 1", host::htt_sync_msg(1), "04010000"},
        {"sync 0xff", host::htt_sync_msg(0xFF), "04ff0000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.msg), c.golden);
    }
}

TEST(HttHostH2T, RingSetupGoldenBytes)
{
    host::htt_sring_setup_fields f;
    f.pdev_id = 1;
    f.ring_id = 5;
    f.ring_type = 2;
    f.base = 0x1122334455667788ull;
    f.ring_size = 0x0800;
    f.entry_size = 32;
    f.misc = 0xFF;  /* six bits sent */
    f.hp_addr = 0xA0A1A2A3A4A5A6A7ull;
    f.tp_addr = 0xB0B1B2B3B4B5B6B7ull;
    f.msi_addr = 0xC0C1C2C3C4C5C6C7ull;
    f.msi_data = 0xD0D1D2D3;
    f.intr_batch = 0xFFFF;  /* fifteen bits sent */
    f.intr_timer = 0x0123;
    f.low_thresh = 0x4567;
    f.flags = 0xFF;  /* bits 0, 1 and 3 sent */
    auto m = host::htt_sring_setup_msg(f);
    ASSERT_EQ(m.size(), host::HTT_HOST_SRING_SETUP_LEN);
    // Multi-byte fields go out low byte first. The masks show in three places: misc 0xFF becomes
    // 3f, intr_batch 0xFFFF becomes 0x7fff and so ff7f, and flags 0xFF becomes 0b, which is 1 + 2
    // + 8. The fields add up to 4 + 8 + 4 + 24 + 4 + 6 + 2 = 52 bytes.
    EXPECT_EQ(hex(m),
              "0b010502"
              "8877665544332211"
              "0008" "20" "3f"
              "a7a6a5a4a3a2a1a0"
              "b7b6b5b4b3b2b1b0"
              "c7c6c5c4c3c2c1c0"
              "d3d2d1d0"
              "ff7f" "2301" "6745"
              "0b" "00");
    EXPECT_EQ(host::htt_h2t_line(m.data(), m.size()), "htt h2t 11 SRING_SETUP len 52");
}

TEST(HttHostH2T, ReceiveRingSetUpLiesInHostMemory)
{
    // Filled with 0xEE so that zeros found later must have been written by the set-up code. mem
    // points into this vector, which therefore may not be resized while alloc is in use.
    std::vector<uint8_t> backing(16384, 0xEE);
    hostlink::host_memory mem{backing.data(), static_cast<uint32_t>(backing.size())};
    host::host_mem_alloc alloc(mem);
    const std::vector<std::vector<uint8_t>> msgs = host::htt_rx_ring_setup_msgs(alloc);
    ASSERT_EQ(msgs.size(), 1u);
    const std::vector<uint8_t> &m = msgs[0];
    ASSERT_EQ(m.size(), host::HTT_HOST_SRING_SETUP_LEN);
    // Reads a 32-bit word, low byte first. The 64-bit addresses are read through their low halves
    // at bytes 4, 16 and 24; the base's high half at byte 8 must be zero, since host memory is
    // addressed with 32 bits here.
    auto rd32 = [&m](size_t at) {
        return (uint32_t)m[at] | m[at + 1] << 8 | m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
    };
    EXPECT_EQ(m[0], host::HTT_HOST_H2T_SRING_SETUP);
    EXPECT_EQ(m[1], 0u); /* the ring of the whole soc */
    EXPECT_EQ(m[2], 0u); /* the host's ring 0 */
    /* 512 bytes of 8-byte entries: 64 entries. */
    EXPECT_EQ(m[12] | m[13] << 8, 512);
    EXPECT_EQ(m[14], 8u);
    const uint32_t base = rd32(4), hp = rd32(16), tp = rd32(24);
    EXPECT_EQ(rd32(8), 0u);
    ASSERT_NE(mem.at(base, 512), nullptr);
    ASSERT_NE(mem.at(hp, 4), nullptr);
    ASSERT_NE(mem.at(tp, 4), nullptr);
    EXPECT_EQ(tp, hp + 4);
    EXPECT_TRUE(hp >= base + 512 || hp + 8 <= base) << "the pointer words lie outside the ring";
    /* Ring and pointer words start zeroed. */
    for (uint32_t i = 0; i < 512; i++)
        ASSERT_EQ(*mem.at(base + i), 0u) << i;
    EXPECT_EQ(*mem.at(hp, 8), 0u);

    /* Host memory too small for the ring: no messages. */
    std::vector<uint8_t> tiny(256);
    hostlink::host_memory small{tiny.data(), static_cast<uint32_t>(tiny.size())};
    host::host_mem_alloc none(small);
    EXPECT_TRUE(host::htt_rx_ring_setup_msgs(none).empty());
}

TEST(HttHostH2T, TransmitMonitorGoldenBytesAndRings)
{
    host::htt_tx_monitor_fields f;
    f.pdev_id = 1;
    f.extra = true;
    for (uint32_t i = 0; i < 6; i++)
        f.tlv[i] = 0xA0B0C0D0u + i;
    auto m = host::htt_tx_monitor_cfg_msg(f);
    ASSERT_EQ(m.size(), host::HTT_HOST_TX_MONITOR_LEN);
    // Byte 3 is 0c with on and extra both set, two bits that go to 0 below when both are cleared.
    // on is not set above, so it starts out true. 4 + 8 + 24 + 14 bytes make the 50 in the line.
    EXPECT_EQ(hex(m),
              "1b01000c"
              "0000000000000000"
              "d0c0b0a0"
              "d1c0b0a0"
              "d2c0b0a0"
              "d3c0b0a0"
              "d4c0b0a0"
              "d5c0b0a0"
              "0000000000000000000000000000");
    EXPECT_EQ(host::htt_h2t_line(m.data(), m.size()), "htt h2t 27 TX_MONITOR len 50 pdev 1 on 1 extra 1");
    f.on = false;
    f.extra = false;
    m = host::htt_tx_monitor_cfg_msg(f);
    EXPECT_EQ(m[3], 0u);

    std::vector<uint8_t> backing(16384, 0xEE);
    hostlink::host_memory mem{backing.data(), static_cast<uint32_t>(backing.size())};
    host::host_mem_alloc alloc(mem);
    host::htt_host_ring src, dst;
    const std::vector<std::vector<uint8_t>> rings = host::htt_tx_mon_ring_setup_msgs(alloc, 1, 64, &src, &dst);
    ASSERT_EQ(rings.size(), 2u);
    const struct {
        uint8_t ring_id;
        uint32_t entry;
        const host::htt_host_ring &r;
    } want[] = {{9, 8, src}, {10, 32, dst}};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> &r = rings[i];
        ASSERT_EQ(r.size(), host::HTT_HOST_SRING_SETUP_LEN);
        EXPECT_EQ(r[0], host::HTT_HOST_H2T_SRING_SETUP);
        EXPECT_EQ(r[1], 1u);
        EXPECT_EQ(r[2], want[i].ring_id);
        // The size field is in bytes, entries times entry size: 64 * 8 = 512 for ring 9 and 64 *
        // 32 = 2048 for ring 10.
        EXPECT_EQ((uint32_t)(r[12] | r[13] << 8), 64u * want[i].entry);
        EXPECT_EQ(r[14], want[i].entry);
        EXPECT_EQ(want[i].r.entries, 64u);
        ASSERT_NE(mem.at(want[i].r.base, 64 * want[i].entry), nullptr);
        ASSERT_NE(mem.at(want[i].r.hp_addr, 8), nullptr);
        EXPECT_EQ(*mem.at(want[i].r.hp_addr, 8), 0u);
        EXPECT_EQ(want[i].r.tp_addr, want[i].r.hp_addr + 4);
    }
    /* Entries the ring's 16-bit byte count cannot hold, too few, or too
     * little host memory: nothing. */
    EXPECT_TRUE(host::htt_tx_mon_ring_setup_msgs(alloc, 1, 2048).empty());
    // One entry is refused. The line above asks too much of the 32-byte ring: 2048 * 32 is 65536,
    // one more than 16 bits can hold, while 2048 * 8 would fit the field.
    EXPECT_TRUE(host::htt_tx_mon_ring_setup_msgs(alloc, 1, 1).empty());
    std::vector<uint8_t> tiny(256);
    hostlink::host_memory small{tiny.data(), static_cast<uint32_t>(tiny.size())};
    host::host_mem_alloc none(small);
    EXPECT_TRUE(host::htt_tx_mon_ring_setup_msgs(none, 1, 64).empty());
}

TEST(HttHostH2T, RingSelectionGoldenBytes)
{
    host::htt_ring_sel_fields f;
    f.pdev_id = 2;
    f.ring_id = 11;
    f.flags = 0xC;  /* offsets and the byte-44 value present */
    f.rxmon_enable = true;
    f.buf_size = 0x0800;
    f.hdr_len = 3;
    f.filter[0] = 0x01020304;
    f.filter[1] = 0x05060708;
    f.filter[2] = 0x090A0B0C;
    f.filter[3] = 0x0D0E0F10;
    f.cfg_word = 0x1F;
    for (uint16_t i = 0; i < 7; i++)
        f.offsets[i] = static_cast<uint16_t>(0x100 + i);
    f.val_44 = 0xFFFF;  /* ten bits sent */
    f.fpmo1 = 0xAABBCCDD;
    f.fpmo2 = 0x11223344;
    auto m = host::htt_ring_selection_msg(f);
    ASSERT_EQ(m.size(), host::HTT_HOST_RING_SELECTION_LEN);
    // hdr_len 3 shows as 06 in byte 7 and val_44 loses its upper six bits, 0xFFFF becoming 0x03ff.
    // The seven offsets fill bytes 28 to 41, val_44 sits at 44, and zeros run from 48 to 79,
    // written as two digits a byte, before the two last words at 80 and 84.
    std::string want = "0c020b1c"
                       "00080006"
                       "04030201" "08070605" "0c0b0a09" "100f0e0d"
                       "1f000000"
                       "0001" "0101" "0201" "0301" "0401" "0501" "0601"
                       "0000"
                       "ff03" "0000"
                       + std::string(2 * (80 - 48), '0') +
                       "ddccbbaa" "44332211";
    EXPECT_EQ(hex(m), want);

    // Without flag bits 2 and 3 the offsets and the byte-44 value stay clear.
    f.flags = 0;
    m = host::htt_ring_selection_msg(f);
    for (size_t i = 28; i < 48; i++)
        EXPECT_EQ(m[i], 0) << "byte " << i;
    EXPECT_EQ(m[3], 0x10);
}

/* ---- target to host, hand-made ------------------------------------------------------------- */

TEST(HttHostT2H, DecodesEachTypeToItsLine)
{
    // Worked examples: BA_ADD byte 1 is the window less one, 0x3f for 64, and the halfword 0x1233
    // holds tid 3 in its low four bits and peer 0x123 = 291 above them. BA_DEL byte 1 is the
    // window times four plus the code: 0x28 is 40, window 10 and code 0. The large forms carry the
    // window in a word of its own, 0x12c for 300. The version value prints as a value for tag 5;
    // another tag shows its number and length.
    struct {
        const char *name;
        const char *bytes;
        const char *line;
    } cases[] = {
        {"version confirmation", "0088030005040200", "htt t2h 0 VERSION_CONF major 3 minor 136 value 2 len 8"},
        {"version confirmation, other tag", "0088030007020100",
         "htt t2h 0 VERSION_CONF major 3 minor 136 tag 7 tag_len 2 len 8"},
        {"mask counts", "30000000" "01000000" "02000000" "03000000" "04000000",
         "htt t2h 48 MASK_COUNT counts 0x00000001 0x00000002 0x00000003 0x00000004 len 20"},
        {"peer map", "03141011" "161718191a1b" "1213",
         "htt t2h 3 PEER_MAP peer 4368 vdev 20 mac 16:17:18:19:1a:1b ast_hash 0x1312 len 12"},
        {"peer unmap", "04121011", "htt t2h 4 PEER_UNMAP peer 4368 vdev 18 len 4"},
        {"block-ack add", "053f3312", "htt t2h 5 BA_ADD peer 291 tid 3 window 64 len 4"},
        {"block-ack delete", "06283312", "htt t2h 6 BA_DEL peer 291 tid 3 window 10 code 0 len 4"},
        {"block-ack add large", "31003312" "2c010000", "htt t2h 49 BA_ADD_LARGE peer 291 tid 3 window 300 len 8"},
        {"block-ack delete large", "32023312" "64000000",
         "htt t2h 50 BA_DEL_LARGE peer 291 tid 3 window 100 code 2 len 8"},
        {"ring set-up done", "1a010203", "htt t2h 26 SRING_SETUP_DONE bytes 1 2 3 len 4"},
        {"multi-link unmap", "2a341200" "00000000", "htt t2h 42 MLO_PEER_UNMAP ml_peer 4660 len 8"},
        {"multi-link map, one link", "29341201" "a1a2a3a4a5a6" "0000" "00000000" "00000000" "00000000" "00000000"
                                     "00000000" "00400000" "07000203",
         "htt t2h 41 MLO_PEER_MAP ml_peer 4660 links 1 mac a1:a2:a3:a4:a5:a6 link0 7/2/3 len 40"},
        {"prebuilt", "28000000" "00000000", "htt t2h 40 PREBUILT len 8"},
        {"unknown type", "3f0102030405", "htt t2h 63 UNKNOWN len 6"},
        {"unknown type, one byte", "7f", "htt t2h 127 UNKNOWN len 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_of(unhex(c.bytes)), c.line);
    }
}

// The peer map of each format: peer, vdev, MAC, index and the WDS flag
// from their places; other types and short maps are not maps.
TEST(HttHostT2H, PeerMapDecodeReadsEachFormat)
{
    std::vector<uint8_t> v0 = {3, 7, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 0x21, 0x03};
    std::vector<uint8_t> v2(28, 0), v3(24, 0); /* the bytes each layout reads */
    // The same values sit at different places in the two layouts: the index at byte 10 in type 30
    // and at byte 12 in type 43, the WDS flag at byte 14 and at byte 18. Type 43 has 0xFFFF at
    // byte 10, so a decoder that reads it with the other layout yields a wrong index.
    v2[0] = 30, v2[1] = 7, v2[2] = 0x34, v2[3] = 0x12, v2[10] = 0x21, v2[11] = 0x03, v2[14] = 1;
    v3[0] = 43, v3[1] = 7, v3[2] = 0x34, v3[3] = 0x12, v3[10] = 0xFF, v3[11] = 0xFF, v3[12] = 0x21, v3[13] = 0x03;
    v3[18] = 1;
    for (auto *m : {&v2, &v3})
        for (int i = 0; i < 6; i++)
            (*m)[4 + i] = (uint8_t)(i + 1);
    const struct {
        const std::vector<uint8_t> *m;
        bool wds;
    } cases[] = {{&v0, false}, {&v2, true}, {&v3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE((*c.m)[0]);
        host::htt_peer_map pm;
        ASSERT_TRUE(host::htt_peer_map_decode(c.m->data(), c.m->size(), pm));
        EXPECT_EQ(pm.type, (*c.m)[0]);
        EXPECT_EQ(pm.peer, 0x1234u);
        EXPECT_EQ(pm.vdev, 7u);
        EXPECT_EQ(pm.ast_index, 0x0321u);
        EXPECT_EQ(pm.wds, c.wds);
        const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(memcmp(pm.mac, mac, 6), 0);
        // Each sample has the smallest length its format accepts, so one byte less must be
        // refused.
        EXPECT_FALSE(host::htt_peer_map_decode(c.m->data(), c.m->size() - 1, pm)) << "short";
    }
    host::htt_peer_map pm;
    const uint8_t unmap[4] = {4, 0, 1, 0};
    EXPECT_FALSE(host::htt_peer_map_decode(unmap, sizeof unmap, pm));
    EXPECT_FALSE(host::htt_peer_map_decode(nullptr, 0, pm));
}

TEST(HttHostT2H, MultiLinkPeerMapDecodeReadsTheStationAndItsLinks)
{
    /* Two links; word 3: AST index 0x0123, the set bit, primary chip 1,
     * hash 0xA in bits 28-31; link entries in words 9 and 11. */
    const std::vector<uint8_t> map = unhex("29341252"
                                           "a1a2a3a4a5a6"
                                           "0000"
                                           "230103a0"
                                           "00000000"
                                           "00000000"
                                           "00000000"
                                           "00000000"
                                           "00400000"
                                           "07000200"
                                           "00400000"
                                           "4d000301");
    host::htt_mlo_peer_map m;
    ASSERT_TRUE(host::htt_mlo_peer_map_decode(map.data(), map.size(), m));
    EXPECT_FALSE(m.unmap);
    EXPECT_EQ(m.ml_peer_id, 0x1234u);
    EXPECT_EQ(m.num_links, 2u);
    // Byte 3 is 0x52, or 0101 0010: the low three bits give two links and bits 3 to 5 give chip 2.
    // Word 3 says primary chip 1 in its own bit, so the 2 shows which of the two the decoder
    // reports.
    EXPECT_EQ(m.primary_chip, 2u);
    const uint8_t mac[6] = {0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6};
    EXPECT_EQ(memcmp(m.mac, mac, 6), 0);
    EXPECT_EQ(m.ast_index, 0x0123u);
    EXPECT_EQ(m.ast_hash, 0xAu);
    EXPECT_EQ(m.links[0].sw_peer_id, 7u);
    EXPECT_EQ(m.links[0].vdev, 2u);
    EXPECT_EQ(m.links[0].chip, 0u);
    EXPECT_EQ(m.links[1].sw_peer_id, 77u);
    EXPECT_EQ(m.links[1].vdev, 3u);
    EXPECT_EQ(m.links[1].chip, 1u);
    // Two links need 48 bytes, eight more than the one-link message of 40 above. Having lost one
    // byte of its last link the map is refused whole, while the line printer still shows what
    // precedes the links.
    EXPECT_FALSE(host::htt_mlo_peer_map_decode(map.data(), map.size() - 1, m)) << "its last link cut";
    const std::vector<uint8_t> unmap = unhex("2a341200"
                                             "00000000");
    ASSERT_TRUE(host::htt_mlo_peer_map_decode(unmap.data(), unmap.size(), m));
    EXPECT_TRUE(m.unmap);
    EXPECT_EQ(m.ml_peer_id, 0x1234u);
    EXPECT_FALSE(host::htt_mlo_peer_map_decode(unmap.data(), 3, m));
    const std::vector<uint8_t> other = unhex("03141011"
                                             "161718191a1b"
                                             "1213");
    EXPECT_FALSE(host::htt_mlo_peer_map_decode(other.data(), other.size(), m));
}

TEST(HttHostT2H, ShortMessagesPrintTypeLengthAndTruncated)
{
    // One byte is enough to name the type, so just the empty message prints without one. Several
    // rows stop one byte below the length their type needs, such as 11 of the 12 bytes of a peer
    // map. The multi-link map is different: its fixed part is complete and is printed, including
    // the four links announced, and truncated takes the place of the link entries.
    struct {
        const char *name;
        const char *bytes;
        const char *line;
    } cases[] = {
        {"empty", "", "htt t2h len 0 truncated"},
        {"version confirmation of 7", "00880300050402", "htt t2h 0 VERSION_CONF len 7 truncated"},
        {"version confirmation of 1", "00", "htt t2h 0 VERSION_CONF len 1 truncated"},
        {"peer map of 11", "03141011161718191a1b12", "htt t2h 3 PEER_MAP len 11 truncated"},
        {"peer unmap of 3", "041210", "htt t2h 4 PEER_UNMAP len 3 truncated"},
        {"block-ack add of 2", "053f", "htt t2h 5 BA_ADD len 2 truncated"},
        {"block-ack add large of 4", "31003312", "htt t2h 49 BA_ADD_LARGE len 4 truncated"},
        {"block-ack delete large of 7", "32023312640000", "htt t2h 50 BA_DEL_LARGE len 7 truncated"},
        {"map v2 of 27", "1e231011" "25262728292a" "1213" "14153800" "1617ed0f" "18192221" "1a1b00",
         "htt t2h 30 PEER_MAP_V2 len 27 truncated"},
        {"map v3 of 12", "2b1a1011" "1f2021222324" "1213", "htt t2h 43 PEER_MAP_V3 len 12 truncated"},
        {"unmap v2 of 17", "1f121011" "18191a1b1c1d" "0100" "14151617" "1e", "htt t2h 31 PEER_UNMAP_V2 len 17 truncated"},
        {"mask counts of 19", "30000000" "01000000" "02000000" "03000000" "040000",
         "htt t2h 48 MASK_COUNT len 19 truncated"},
        {"ring set-up done of 3", "1a0102", "htt t2h 26 SRING_SETUP_DONE len 3 truncated"},
        // Four links announced, the message ends inside the first link entry.
        {"multi-link map cut in its links", "29341204" "a1a2a3a4a5a6" "0000" "00000000" "00000000" "00000000"
                                            "00000000" "00000000" "00400000" "0700",
         "htt t2h 41 MLO_PEER_MAP ml_peer 4660 links 4 mac a1:a2:a3:a4:a5:a6 len 38 truncated"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_of(unhex(c.bytes)), c.line);
    }
}

/* ---- target to host, built by the image ---------------------------------------------------- */

using namespace htt_link;

// The image's HTT is driven through the rig of htt_link, which the fixture inherits as protected
// so that tests can call h2t, t2h, settle and peer_rec directly. Messages go through the host's
// decoder, so sender and decoder are held to the same layout.
class HttHostFromImage : public ::testing::Test, protected htt_link::peer_rig {
protected:
    void SetUp() override { up(); }
    void TearDown() override { down(); }
    /* The lines of every HTT message the image sent since the last call. */
    std::vector<std::string> t2h_lines()
    {
        std::vector<std::string> out;
        for (const auto &m : t2h())
            out.push_back(line_of(m));
        settle();
        return out;
    }
};

TEST_F(HttHostFromImage, VersionRequestFromTheHostIsAnsweredAndDecoded)
{
    // The host's own request, through the image's HTC receive path.
    h2t(host::htt_version_req_msg(2));
    auto lines = t2h_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "htt t2h 0 VERSION_CONF major 3 minor 136 value 2 len 8");
    // rfind with position 0 tests for a prefix without searching on. The four counts are left
    // open, and just the start and the seven characters " len 20" at the end are pinned.
    EXPECT_EQ(lines[1].rfind("htt t2h 48 MASK_COUNT counts 0x", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 7), " len 20");
    EXPECT_EQ(htt_tgt_version_value(), 2u);
}

TEST_F(HttHostFromImage, PeerAndBlockAckIndicationsDecodeToTheirLines)
{
    struct {
        const char *name;
        // 0x20 selects the second map format and 0x02 the second unmap format; 0x00 gives the
        // first format of both.
        uint32_t fmt;             /* peer format versions */
        int kind;                 /* peer-event kind, or -1 for a block-ack record */
        // The packed word holds the tid in bits 0 to 3, the window from bit 4 and the delete code
        // from bit 14. Window 300 with tid 3 is 300 * 16 + 3 = 4803. The window picks the message:
        // 300 is too big for the add's one byte and 100 for the six bits a delete has beside its
        // code, so both go out in the large form.
        htt_ba_event_rec ba;
        const char *line;
    } cases[] = {
        {"map v0", 0x00, HTT_PEER_EVT_MAP, {},
         "htt t2h 3 PEER_MAP peer 4368 vdev 20 mac 16:17:18:19:1a:1b ast_hash 0x1312 len 12"},
        {"unmap v0", 0x00, HTT_PEER_EVT_UNMAP, {}, "htt t2h 4 PEER_UNMAP peer 4368 vdev 18 len 4"},
        {"map v2", 0x20, HTT_PEER_EVT_MAP, {},
         "htt t2h 30 PEER_MAP_V2 peer 4368 vdev 35 mac 25:26:27:28:29:2a ast_hash 0x1312 ast_index 5396 "
         "next_hop 0 ast_count 28 extra 0x0fed1716 0x21221918 0x00001b1a len 32"},
        {"unmap v2", 0x02, HTT_PEER_EVT_UNMAP, {},
         "htt t2h 31 PEER_UNMAP_V2 peer 4368 vdev 18 mac 18:19:1a:1b:1c:1d next_hop 1 w3 0x17161514 half 0x1f1e "
         "len 28"},
        {"multi-link unmap", 0x00, HTT_PEER_EVT_MLO_UNMAP, {}, "htt t2h 42 MLO_PEER_UNMAP ml_peer 4368 len 32"},
        {"block-ack add window 64", 0, -1, {HTT_BA_EVT_ADD, 0, 0x123, 3 | 64 << 4, 0},
         "htt t2h 5 BA_ADD peer 291 tid 3 window 64 len 4"},
        {"block-ack add window 300", 0, -1, {HTT_BA_EVT_ADD, 0, 0x123, 3 | 300 << 4, 0},
         "htt t2h 49 BA_ADD_LARGE peer 291 tid 3 window 300 len 8"},
        {"block-ack delete window 10 code 2", 0, -1, {HTT_BA_EVT_DEL, 0, 0x123, 3 | 10 << 4 | 2 << 14, 0},
         "htt t2h 6 BA_DEL peer 291 tid 3 window 10 code 2 len 4"},
        {"block-ack delete window 100", 0, -1, {HTT_BA_EVT_DEL, 0, 0x123, 5 | 100 << 4 | 1 << 14, 0},
         "htt t2h 50 BA_DEL_LARGE peer 291 tid 5 window 100 code 1 len 8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The format lives in a structure shared by the whole process and stays set after a case,
        // so every row writes its own, block-ack rows included. The last row leaves it at 0.
        wal_soc_get()->htt_peer_fmt_ver = c.fmt;
        if (c.kind >= 0) {
            auto r = peer_rec(static_cast<uint32_t>(c.kind));
            htt_tgt_peer_event_msg(nullptr, r.data(), (uint16_t)r.size());
        } else {
            htt_ba_event_rec r = c.ba;
            htt_tgt_ba_event_msg(nullptr, &r, sizeof r);
        }
        auto lines = t2h_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

/* The multi-link peer map record as the WAL posts it (message 63) reaches
 * the host as T2H 41, which the host decodes field by field. */
TEST_F(HttHostFromImage, MultiLinkPeerMapRecordReachesTheHostDecoded)
{
    std::vector<uint8_t> r(HTT_PEER_EVT_REC_BYTES, 0);
    r[0] = 0x34, r[1] = 0x12; /* ml_peer_id */
    r[2] = 2 | 1u << 3;       /* two links, primary chip 1 */
    const uint8_t mld[6] = {2, 0x53, 0x54, 0x41, 0, 3};
    memcpy(&r[3], mld, 6);
    r[9] = 0x21, r[10] = 0x03; /* AST index 0x0321 */
    r[11] = 1u | 1u << 1;      /* set, primary chip 1 */
    // The hash changes place on its way: bits 8 to 11 of this word in the record, bits 28 to 31 of
    // word 3 in the message, where the decoder finds 0xC again.
    r[13] = 0x0C;              /* hash 0xC in bits 8-11 of bytes 12-15 */
    const uint8_t l0[4] = {9, 0, 4, 1}, l1[4] = {77, 0, 2, 0};
    memcpy(&r[22], l0, 4);
    memcpy(&r[26], l1, 4);
    r[HTT_PEER_EVT_KIND_OFF] = HTT_PEER_EVT_MLO_MAP;
    htt_tgt_peer_event_msg(nullptr, r.data(), (uint16_t)r.size());
    // The raw bytes are needed for the field decoder, so this test takes them with t2h and has to
    // call settle itself at the end, as t2h_lines would.
    const auto msgs = t2h();
    ASSERT_EQ(msgs.size(), 1u);
    host::htt_mlo_peer_map m;
    ASSERT_TRUE(host::htt_mlo_peer_map_decode(msgs[0].data(), msgs[0].size(), m));
    EXPECT_EQ(m.ml_peer_id, 0x1234u);
    EXPECT_EQ(m.num_links, 2u);
    EXPECT_EQ(m.primary_chip, 1u);
    EXPECT_EQ(memcmp(m.mac, mld, 6), 0);
    EXPECT_EQ(m.ast_index, 0x0321u);
    EXPECT_EQ(m.ast_hash, 0xCu);
    EXPECT_EQ(m.links[0].sw_peer_id, 9u);
    EXPECT_EQ(m.links[0].vdev, 4u);
    EXPECT_EQ(m.links[0].chip, 1u);
    EXPECT_EQ(m.links[1].sw_peer_id, 77u);
    EXPECT_EQ(m.links[1].vdev, 2u);
    EXPECT_EQ(m.links[1].chip, 0u);
    settle();
}

TEST_F(HttHostFromImage, RingSetupDoneDecodes)
{
    // The first byte is passed separately as well and does not appear in the message, where the
    // type 26 stands in front of the other three.
    const uint8_t rec[4] = {7, 1, 2, 3};
    htt_tgt_sring_setup_done(rec, rec[0]);
    auto lines = t2h_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "htt t2h 26 SRING_SETUP_DONE bytes 1 2 3 len 4");
}

}  // namespace

/* ---- extended statistics ------------------------------------------------------------------- */

namespace {

/* The decoded confirmation of a copy of exactly the message's bytes. */
host::htt_stats_conf conf_of(const std::vector<uint8_t> &m, bool *ok = nullptr)
{
    // The copy has exactly the message's size, so a read past the end leaves the allocation. An
    // empty message still allocates one byte but passes null to the decoder.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[m.empty() ? 1 : m.size()]);
    if (!m.empty())
        memcpy(copy.get(), m.data(), m.size());
    host::htt_stats_conf c;
    const bool r = host::htt_stats_conf_decode(m.empty() ? nullptr : copy.get(), m.size(), c);
    if (ok != nullptr)
        *ok = r;
    return c;
}

}  // namespace

TEST(HttHostStats, RequestGoldenBytesAndLine)
{
    host::htt_ext_stats_fields f;
    f.pdev_bitmap = 0x06;
    f.type = 29;
    f.param[0] = 1;
    f.param[1] = 0x44332211;
    f.param[2] = 0x6655;
    f.param[3] = 0x10000;
    f.cookie = 0x0102030405060708ull;
    const std::vector<uint8_t> m = host::htt_ext_stats_req_msg(f);
    // The type 29 shows as 1d after the device bitmap. The four parameters fill bytes 4 to 19, a
    // zero word follows, and the cookie goes out low word first, so 0x0102030405060708 starts with
    // 08.
    EXPECT_EQ(hex(m),
              "10061d00"
              "01000000"
              "11223344"
              "55660000"
              "00000100"
              "00000000"
              "08070605"
              "04030201");
    EXPECT_EQ(host::htt_h2t_line(m.data(), m.size()),
              "htt h2t 16 EXT_STATS_REQ len 32 stats_type 29 pdevs 0x06 params 0x1 0x44332211 0x6655 0x10000 "
              "cookie 0x102030405060708");
}

/* A peer's statistics request names its peer, its mask and a reset. */
TEST(HttHostStats, PeerRequestLineNamesThePeerTheMaskAndAReset)
{
    struct line_case {
        // Bit 0 of the first parameter asks by address; otherwise bits 1 to 16 hold the peer id.
        // Bit 17 asks for a reset and bit 18 moves it to the peer's thread. 3u << 17 sets both,
        // and 0xFFFF << 1 fills the id field up to bit 16, right below them, so an id mask that is
        // too wide or too narrow would be seen.
        uint32_t p0, mask;
        const char *tail;
    } cases[] = {
        {7u << 1, 0x38D, " peer sw_peer_id 7 mask 0x38d"},
        {1, 0x201, " peer by address mask 0x201"},
        {1u << 17 | 3u << 1, 0x4, " peer sw_peer_id 3 mask 0x4 reset"},
        {3u << 17 | 0xFFFFu << 1, 0x8, " peer sw_peer_id 65535 mask 0x8 reset on the peer's thread"},
    };
    for (const line_case &c : cases) {
        host::htt_ext_stats_fields f;
        f.type = 11;
        f.pdev_bitmap = 0x02;
        f.param[0] = c.p0;
        f.param[1] = c.mask;
        const std::vector<uint8_t> m = host::htt_ext_stats_req_msg(f);
        const std::string l = host::htt_h2t_line(m.data(), m.size());
        const std::string tail = c.tail;
        ASSERT_GE(l.size(), tail.size());
        EXPECT_EQ(l.substr(l.size() - tail.size()), tail) << l;
    }
    // Bit 17 is set again, but with type 12, whose parameters are not printed as a peer. The line
    // must then have no peer text.
    host::htt_ext_stats_fields other;
    other.type = 12;
    other.param[0] = 1u << 17;
    const std::vector<uint8_t> m = host::htt_ext_stats_req_msg(other);
    EXPECT_EQ(host::htt_h2t_line(m.data(), m.size()).find(" peer "), std::string::npos);
}

TEST(HttHostStats, ConfirmationDecodesHeaderAndTlvs)
{
    /* Cookie 0x0a0b0c0d11121314, type 15, status 1, not done, 20 bytes of
     * TLVs: a name (tag 5, 8 bytes) and a tag-110 TLV (4 bytes). */
    const std::vector<uint8_t> m = unhex("1c000000"
                                         "14131211"
                                         "0d0c0b0a"
                                         "0f011400"
                                         "05800000"
                                         "41424300"
                                         "00000000"
                                         "6e400000"
                                         "0f000000");
    // A TLV header is a 32-bit word with the tag in its low 12 bits and the length from bit 12: 05
    // 80 is 0x8005, tag 5 and length 8, and 6e 40 is 0x406e, tag 110 and length 4. With their
    // headers that makes 12 + 8 = 20 bytes, the 0x14 in the confirmation.
    bool ok = false;
    host::htt_stats_conf c = conf_of(m, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(c.cookie, 0x0a0b0c0d11121314ull);
    EXPECT_EQ(c.type, 15);
    EXPECT_EQ(c.status, 1);
    EXPECT_FALSE(c.done);
    EXPECT_EQ(c.tlv_bytes, 20);
    EXPECT_FALSE(c.truncated);
    ASSERT_EQ(c.tlvs.size(), 2u);
    EXPECT_EQ(c.tlvs[0].tag, 5);
    EXPECT_EQ(c.tlvs[0].len, 8u);
    EXPECT_STREQ(reinterpret_cast<const char *>(c.tlvs[0].value.data()), "ABC");
    EXPECT_EQ(c.tlvs[1].tag, 110);
    EXPECT_EQ(host::htt_stats_tlv_line(c.tlvs[1]), "stats tlv 110 len 4 0000000f");
    EXPECT_EQ(host::htt_stats_tlv_line(c.tlvs[0], 1), "stats tlv 5 len 8 00434241");
    /* A self-generated frame TLV names its main counters. */
    host::htt_stats_tlv sg48;
    // Words are numbered from the TLV header, word 0, so word n lies at byte 4 * (n - 1) of the
    // value: word 8 at 28 and word 9 at 32.
    sg48.tag = 48;
    sg48.len = 56;
    sg48.value.assign(56, 0);
    sg48.value[0] = 3;  /* word 1 */
    sg48.value[28] = 7; /* word 8 */
    sg48.value[32] = 9; /* word 9 */
    EXPECT_EQ(host::htt_stats_tlv_line(sg48, 1),
              "stats tlv 48 len 56 00000003 vht_ndpa_posted=7 vht_ndp_posted=9 vht_ndpa_ok=3");
    // At 30 bytes word 8 has lost its upper half, so it is left out together with word 9. len
    // still prints 56, since it comes from the len field and not from the bytes held.
    sg48.value.resize(30); /* a short TLV names only the words it has */
    EXPECT_EQ(host::htt_stats_tlv_line(sg48, 0), "stats tlv 48 len 56 vht_ndpa_ok=3");
    /* A vdev's counters give its id and its two 64-bit airtime totals. */
    host::htt_stats_tlv v126;
    v126.tag = 126;
    v126.len = 100;
    v126.value.assign(100, 0);
    // Each total is two words, low half first. The first is 0x976543210, which is 9 * 4294967296 +
    // 1985229328 = 40639934992; the second is 0x4D4 = 1236.
    const uint8_t head[20] = {7, 0, 0, 0, 0x10, 0x32, 0x54, 0x76, 0x09, 0, 0, 0, 0xD4, 0x04, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), v126.value.begin());
    EXPECT_EQ(host::htt_stats_tlv_line(v126, 0), "stats tlv 126 len 100 vdev=7 airtime36=40639934992 airtime28=1236");
    // 16 bytes end before the second total's high half. Unlike tag 48, this TLV is then printed
    // with no name at all, not even the vdev id that is still present.
    v126.value.resize(16);
    EXPECT_EQ(host::htt_stats_tlv_line(v126, 0), "stats tlv 126 len 100") << "a short TLV names nothing";
    EXPECT_EQ(line_of(m),
              "htt t2h 28 EXT_STATS_CONF stats_type 15 status 1 done 0 tlv_bytes 20 tlvs 2 "
              "cookie 0xa0b0c0d11121314 len 36");
}

TEST(HttHostStats, DecoderStopsAtTheBytesPresent)
{
    // The header takes 16 bytes, and a shorter message is refused outright. After that the smaller
    // of the announced length and the bytes present bounds the walk. 01 f0 ff 03 announces 0x3FFF
    // = 16383 value bytes, so no TLV is kept. Announcing 11 bytes gives one TLV of 8 and three
    // bytes too few for a header. Announcing 4 with 8 present is no truncation: the rest is
    // ignored.
    struct {
        const char *name;
        const char *bytes;
        bool ok;
        size_t tlvs;
        bool truncated;
    } cases[] = {
        {"empty", "", false, 0, false},
        {"another type",
         "1d000000"
         "00000000"
         "00000000"
         "00000000",
         false,
         0,
         false},
        {"header of 15 bytes",
         "1c000000"
         "00000000"
         "00000000"
         "000000",
         false,
         0,
         false},
        {"empty confirmation",
         "1c000000"
         "01000000"
         "00000000"
         "02080000",
         true,
         0,
         false},
        {"length field past the message",
         "1c000000"
         "00000000"
         "00000000"
         "00001000"
         "01400000"
         "00000000",
         true,
         1,
         true},
        {"TLV length past the message",
         "1c000000"
         "00000000"
         "00000000"
         "00000c00"
         "01f0ff03"
         "00000000"
         "00000000",
         true,
         0,
         true},
        {"three bytes after the last TLV",
         "1c000000"
         "00000000"
         "00000000"
         "00000b00"
         "01400000"
         "00000000"
         "000000",
         true,
         1,
         true},
        {"length field shorter than the message",
         "1c000000"
         "00000000"
         "00000000"
         "00000400"
         "01000000"
         "ffffffff",
         true,
         1,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        host::htt_stats_conf d = conf_of(unhex(c.bytes), &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(d.tlvs.size(), c.tlvs);
        EXPECT_EQ(d.truncated, c.truncated);
    }
    EXPECT_EQ(line_of(unhex("1c000000"
                            "00000000"
                            "000000")),
              "htt t2h 28 EXT_STATS_CONF len 11 truncated");
}

TEST(HttHostStats, ConfigurationRequestsGoldenBytesAndLines)
{
    // The vdev period is counted in units of 8 ms: 125 prints as 1000. Its halfword holds enable
    // in bit 0, the period from bit 1 and the mode in bit 9, so 125 * 2 + 1 = 0xfb, and period 1
    // with mode 1 gives 0x0202. The latency word 0xa1234d25 holds grain 0xa on top, interval
    // 0x1234 below it, then d, which is 8 for enable plus vdev 5, and the type 0x25.
    struct {
        const char *name;
        std::vector<uint8_t> msg;
        const char *golden;
        const char *line;
    } cases[] = {
        {"ppdu selection",
         host::htt_ppdu_stats_cfg_msg(0x01, 0x8200),
         "11010082",
         "htt h2t 17 PPDU_STATS_CFG len 4 macs 0x01 tags 0x8200"},
        {"vdev statistics every 1000 ms",
         host::htt_vdev_stats_cfg_msg(0, true, 125, 0),
         "1a00fb00"
         "00000000"
         "00000000",
         "htt h2t 26 VDEV_STATS_CFG len 12 pdev 0 enable 1 period 1000 ms mode 0"},
        {"vdev statistics mode 1",
         host::htt_vdev_stats_cfg_msg(2, false, 1, 1, 0x11, 0x22),
         "1a020202"
         "11000000"
         "22000000",
         "htt h2t 26 VDEV_STATS_CFG len 12 pdev 2 enable 0 period 8 ms mode 1"},
        {"stream 44 on",
         host::htt_strm_stats_req_msg(44, true),
         "20002c80",
         "htt h2t 32 STRM_STATS_REQ len 4 stream_type 44 enable 1"},
        {"latency",
         host::htt_tx_latency_cfg_msg(5, true, 0x1234, 0xA),
         "254d23a1",
         "htt h2t 37 TX_LATENCY_CFG len 4 vdev 5 enable 1 interval 4660 grain 10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.msg), c.golden);
        EXPECT_EQ(host::htt_h2t_line(c.msg.data(), c.msg.size()), c.line);
    }
}

TEST(HttHostStats, PeriodicVdevAndStreamMessagesDecode)
{
    /* MAC 0, a pdev TLV (tag 125, 8 bytes) and one vdev TLV (tag 126, 4
     * bytes here). */
    const std::vector<uint8_t> v = unhex("2c011400"
                                         "00000000"
                                         "00000000"
                                         "00000000"
                                         "7d800000"
                                         "00000000"
                                         "03000000"
                                         "7e400000"
                                         "07000000");
    uint8_t mac = 9;
    std::vector<host::htt_stats_tlv> t;
    ASSERT_TRUE(host::htt_vdev_stats_decode(v.data(), v.size(), mac, t));
    EXPECT_EQ(mac, 0);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].tag, 125);
    EXPECT_EQ(t[1].tag, 126);
    EXPECT_EQ(line_of(v), "htt t2h 44 VDEV_STATS mac 0 tlv_bytes 20 tlvs 2 vdevs 1 len 36");
    /* A length field past the message. */
    std::vector<uint8_t> cut(v.begin(), v.end() - 4);
    // Dropping four bytes takes the vdev TLV's value while the length field still says 20. The
    // decoder reports failure, and the line keeps the pdev TLV, counts no vdev and says truncated.
    EXPECT_FALSE(host::htt_vdev_stats_decode(cut.data(), cut.size(), mac, t));
    EXPECT_EQ(line_of(cut), "htt t2h 44 VDEV_STATS mac 0 tlv_bytes 20 tlvs 1 vdevs 0 truncated len 32");
    EXPECT_EQ(line_of(unhex("2f000000"
                            "aabbccdd")),
              "htt t2h 47 STRM_STATS record_bytes 4 len 8");
    // The halfword at byte 2 gives 8 TLV bytes after a 16-byte header, and 16 + 8 = 24. The time
    // is the third word, 78 56 34 12 read low byte first.
    EXPECT_EQ(line_of(unhex("1d040800"
                            "00000000"
                            "78563412"
                            "00000000"
                            "09400000"
                            "01000000")),
              "htt t2h 29 PPDU_STATS pdev 0x04 tlv_bytes 8 tlvs 1 word1 0x0 time 0x12345678 len 24");
    EXPECT_EQ(line_of(unhex("2c0114")), "htt t2h 44 VDEV_STATS len 3 truncated");
}

/* ---- service classes ------------------------------------------------------------------------ */

TEST(HttHostSawf, RequestGoldenBytesAndTheirLines)
{
    // Apply and remove differ in the type byte, 45 or 46, which the third argument chooses; peer
    // 0x123 goes out as 23 01. Asking for queues doubles the query to two words with a 1 in the
    // second. The queue number of a reconfiguration takes three bytes, low first, so 0x086410
    // reads 10 64 08 behind the type.
    struct {
        const char *name;
        std::vector<uint8_t> msg;
        const char *golden;
        const char *line;
    } cases[] = {
        {"apply", host::htt_sawf_apply_msg(5, 0x123), "2d052301", "htt h2t 45 SAWF_APPLY len 4 class 5 peer 291"},
        {"remove from all",
         host::htt_sawf_apply_msg(9, 0xFF, true),
         "2e09ff00",
         "htt h2t 46 SAWF_REMOVE len 4 class 9 peer 255"},
        {"query",
         host::htt_sawf_query_msg(0x89, 2),
         "2f890200",
         "htt h2t 47 SAWF_QUERY len 4 tids 0x89 peer 2 queues 0"},
        {"query queues",
         host::htt_sawf_query_msg(0x01, 2, true),
         "2f01020001000000",
         "htt h2t 47 SAWF_QUERY len 8 tids 0x01 peer 2 queues 1"},
        {"reconfigure",
         host::htt_sawf_msduq_recfg_msg(0x086410, 7, true, 0x51),
         "38106408"
         "07010051",
         "htt h2t 56 SAWF_MSDUQ_RECFG len 8 qnum 0x086410 class 7 deactivate 1 cookie 81"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.msg), c.golden);
        EXPECT_EQ(host::htt_h2t_line(c.msg.data(), c.msg.size()), c.line);
    }
}

TEST(HttHostSawf, AnswersDecodeToTheirFieldsAndLines)
{
    // After its first word the query answer has a word per tid with the tid in byte 0 and the
    // value in byte 1, so 03 ff prints tid3=255. It may stop after the first word, which then
    // lists no tid and is not truncated. A reconfiguration response needs 12 bytes; its last word
    // is the queue number in three bytes with cookie 0x51 = 81 on top.
    const struct {
        const char *name;
        const char *bytes;
        const char *line;
    } cases[] = {
        {"query answer",
         "2d000200"
         "00050000"
         "03ff0000",
         "htt t2h 45 SAWF_QUERY_ANSWER peer 2 tid0=5 tid3=255 len 12"},
        {"query answer, word 0 only", "2d002301", "htt t2h 45 SAWF_QUERY_ANSWER peer 291 len 4"},
        {"reconfiguration response",
         "3c010200"
         "03000507"
         "10640851",
         "htt t2h 60 SAWF_RECFG_RSP kind 1 peer 2 tid 3 class 5 error 7 qnum 0x086410 cookie 81 len 12"},
        {"reconfiguration response, short", "3c0102000300", "htt t2h 60 SAWF_RECFG_RSP len 6 truncated"},
        {"address-search indication",
         "38141011"
         "161718191a1b"
         "1213"
         "1c1d1e1f",
         "htt t2h 56 SAWF_AST_IND vdev 20 peer 4368 mac 16:17:18:19:1a:1b ast 4882 522067228 len 16"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_of(unhex(c.bytes)), c.line);
    }
    host::htt_sawf_recfg_rsp r;
    // Extreme values in neighbouring fields: peer 0xFFFF next to a zero tid and class, and queue
    // number 0xFF below a cookie of 0x50, so a field that is read too wide picks up its neighbour.
    const auto rsp = unhex("3c08ffff"
                           "00000003"
                           "ff000050");
    ASSERT_TRUE(host::htt_sawf_recfg_rsp_decode(rsp.data(), rsp.size(), r));
    EXPECT_EQ(r.kind, 8);
    EXPECT_EQ(r.sw_peer_id, 0xFFFF);
    EXPECT_EQ(r.error_code, 3);
    EXPECT_EQ(r.qnum, 0xFFu);
    EXPECT_EQ(r.cookie, 0x50);
    EXPECT_FALSE(host::htt_sawf_recfg_rsp_decode(rsp.data(), 11, r));
    host::htt_sawf_query_answer a;
    EXPECT_FALSE(host::htt_sawf_query_answer_decode(rsp.data(), rsp.size(), a)) << "another type";
}

namespace {

// Builds a zeroed TLV and sets single words, low byte first. w counts from the first value word,
// not from the header, and is not checked, so 4 * w + 4 must be at most bytes.
host::htt_stats_tlv words_tlv(uint16_t tag, size_t bytes, std::initializer_list<std::pair<size_t, uint32_t>> set)
{
    host::htt_stats_tlv t;
    t.tag = tag;
    t.len = (uint32_t)bytes;
    t.value.assign(bytes, 0);
    for (const auto &[w, v] : set)
        for (size_t b = 0; b < 4; b++)
            t.value[4 * w + b] = (uint8_t)(v >> (8 * b));
    return t;
}

}  // namespace

TEST(HttRxPhyLines, TheReceiveRateTlvPrintsEachKindsNonZeroCounts)
{
    /* Two OFDM PPDUs at 24 and 6 Mbit/s, one HT MCS 9 (MCS 1, two
     * streams, 40 MHz, short GI), one HE with 2x LTF. */
    const host::htt_stats_tlv t = words_tlv(35,
                                            1984,
                                            {{2, 2},
                                             {4, 1},
                                             {6, 1},
                                             {10, 1},
                                             {14, 1},
                                             {94, 2},
                                             {23, 1},
                                             {87, 1},
                                             {105, 1},
                                             {124 + 16 + 1, 1},
                                             {381, 1},
                                             {400, 1}});
    const std::vector<std::string> l = host::htt_rx_phy_lines(t);
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "rx phy PPDUs: OFDM=2 HT=1 HE=1; invalid=0 bad-user=0");
    EXPECT_EQ(l[1], "rx phy OFDM: rate 6M=1 24M=1; bw 20=2");
    // HT MCS 9 splits into rate index 1 and two streams, 9 = 8 * 1 + 1, and is printed as mcs 1
    // and nss 2. Lists such as mcs and bw name just the non-zero counts, while totals such as
    // invalid, stbc and dcm print even at 0.
    EXPECT_EQ(l[2], "rx phy HT: mcs 1=1; nss 2=1; bw 40=1; gi 0.4=1");
    EXPECT_EQ(l[3], "rx phy coding: he-ltf 2x=1; stbc=0; ldpc=1; beamformed=0; dcm=0");
    /* Too short to hold the counters: no lines, nothing read past it. */
    host::htt_stats_tlv s = t;
    // 458 words are 1832 bytes, too few for the counters although every word set above is still
    // there, so it is the length that must make the decoder refuse.
    s.value.resize(4 * 458);
    EXPECT_TRUE(host::htt_rx_phy_lines(s).empty());
    host::htt_rx_phy_hist h;
    EXPECT_FALSE(host::htt_rx_phy_rate_decode(s, h));
    s = t;
    s.tag = 36;
    EXPECT_TRUE(host::htt_rx_phy_lines(s).empty());
}

TEST(HttRxPhyLines, TheExtendedTlvPrintsTheMultiUserPowerAndPilotLines)
{
    // Word 76 has the stream count 1 in its third byte and the pilot count 8 in its fourth; word
    // 75 has the maximum 24 from bit 16. With one stream announced a single stream is printed.
    const host::htt_stats_tlv t = words_tlv(103, 1096, {{8, 3}, {49, 2}, {76, 1u << 16 | 8u << 24}, {75, 24u << 16}});
    const std::vector<std::string> l = host::htt_rx_phy_lines(t);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "rx phy EHT MU: mcs 7=3");
    EXPECT_EQ(l[1], "rx phy power reports: mu-mimo=0 (EHT 0) ofdma=2 (EHT 0)");
    EXPECT_EQ(l[2],
              "rx phy pilot evm: streams 1 pilots 8 symbols 0 channel 0; stream 0 min 0 max 24 mean 0 dB; drops "
              "mac0=0 mac1=0");
    host::htt_stats_tlv s = t;
    s.value.resize(4 * 79);
    EXPECT_TRUE(host::htt_rx_phy_lines(s).empty());
}

TEST(PktlogDecodeInfo, TheEventOfTheEnableDecodesAndPrints)
{
    /* {header 0x3A1 << 16 | 88, pdev 1, "wlanfw_int", "keld", 32}. */
    std::vector<uint8_t> p(92, 0);
    // The header word is 0x03A10058: tag 0x3A1 above and length 0x58 = 88 below, the 92 bytes less
    // the header itself.
    const uint8_t head[] = {0x58, 0x00, 0xA1, 0x03, 0x01, 0x00, 0x00, 0x00};
    memcpy(p.data(), head, sizeof head);
    // The names are copied without a NUL; the zero fill supplies it. The version field runs from
    // byte 8 to 47 and the chip field from 48 to 87, with the last word at 88.
    memcpy(&p[8], "wlanfw_int", 10);
    memcpy(&p[48], "keld", 4);
    p[88] = 32;
    host::pktlog_decode_info d;
    ASSERT_TRUE(host::pktlog_decode_info_decode(p.data(), p.size(), d));
    EXPECT_EQ(d.pdev_id, 1u);
    EXPECT_EQ(d.version, "wlanfw_int");
    EXPECT_EQ(d.chip, "keld");
    EXPECT_EQ(d.word, 32u);
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_PKTLOG_DECODE_INFO;
    e.payload = p;
    EXPECT_EQ(host::wmi_pktlog_event_detail(e), "pktlog decode info: pdev 1 version wlanfw_int chip keld word 32");

    /* What the image might get wrong is refused, not overread. */
    struct bad_case {
        const char *what;
        size_t at;
        uint8_t v;
        size_t len;
    } bad[] = {{"short", 0, 0x58, 91}, {"other tag", 2, 0xA2, 92}, {"other length", 0, 0x54, 92}};
    for (const bad_case &b : bad) {
        std::vector<uint8_t> q = p;
        // The row for the short event writes back the byte already there, so its length of 91 is
        // the one thing wrong. The write comes before the resize and may index the full event.
        q[b.at] = b.v;
        q.resize(b.len);
        EXPECT_FALSE(host::pktlog_decode_info_decode(q.data(), q.size(), d)) << b.what;
    }
    std::vector<uint8_t> q = p;
    // 40 letters fill the version field to its end. Without a NUL in it the event is refused, so
    // the version does not run on into the chip name.
    memset(&q[8], 'v', 40);
    EXPECT_FALSE(host::pktlog_decode_info_decode(q.data(), q.size(), d)) << "a version without its NUL";
    e.payload = q;
    EXPECT_EQ(host::wmi_pktlog_event_detail(e), "pktlog decode info: malformed");
    e.id = 0x4026;
    EXPECT_EQ(host::wmi_pktlog_event_detail(e), "");
}

TEST(PktlogPilotEvm, TheRecordOfType29DecodesAndPrintsItsStreams)
{
    host::pktlog_record r;
    r.type = 29;
    r.pdev = 0x04;
    r.fragments = 1;
    r.data.assign(48, 0);
    const uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    memcpy(r.data.data(), mac, 6);
    r.data[6] = 0x05, r.data[7] = 0x01; /* PPDU 0x105 */
    r.data[8] = 1, r.data[9] = 2;
    // Pilot values are signed bytes: -20 and -24 are stored as 0xEC and 0xE8 and come back
    // negative.
    r.data[10] = (uint8_t)-20, r.data[11] = (uint8_t)-24;
    r.data[42] = 20, r.data[44] = 24, r.data[46] = 22;
    host::pktlog_pilot_evm e;
    ASSERT_TRUE(host::pktlog_pilot_evm_decode(r, e));
    EXPECT_EQ(e.ppdu_id, 0x105u);
    EXPECT_EQ(e.pilot[0][1], -24);
    EXPECT_EQ(e.mean_db[0], 22);
    EXPECT_EQ(host::pktlog_record_line(r),
              "pktlog type 29 pdev 0x04 len 48 in 1 fragment, subtype 0: pilot evm mac 02:0a:f5:10:20:31 ppdu 261 "
              "streams 1 pilots 2, stream 0 min 20 max 24 mean 22 dB");
    /* The transmit status digest shares the type: subtype 5, 32 bytes. */
    host::pktlog_record d = r;
    // Subtype and length are tried one at a time: subtype 5 with the right 48 bytes, then subtype
    // 0 with 32. Either one is enough to refuse the record, and then the line keeps its general
    // part without the pilot text.
    d.subtype = 5;
    EXPECT_FALSE(host::pktlog_pilot_evm_decode(d, e));
    d.subtype = 0;
    d.data.resize(32);
    EXPECT_FALSE(host::pktlog_pilot_evm_decode(d, e));
    EXPECT_EQ(host::pktlog_record_line(d).find("pilot evm"), std::string::npos);
}

TEST(PktlogTpc, ThePerPacketPowerRecordDecodesAndPrintsItsSteps)
{
    host::pktlog_record r;
    r.type = 29;
    r.subtype = 1;
    r.pdev = 0x04;
    r.fragments = 1;
    r.data.assign(132, 0);
    // Halfwords, low byte first: target 100 and 90 from byte 4, ctl 80 and 90, then reg 80 and
    // 0xFFFB, which is -5. The final pair 77 and 85 starts at byte 20.
    const uint8_t head[] = {0, 7, 0, 0, 100, 0, 90, 0, 80, 0, 90, 0, 80, 0, 0xFB, 0xFF, 0, 0, 0, 0, 77, 0, 85, 0};
    memcpy(r.data.data(), head, sizeof(head));
    // Goes to byte 88. 03 00 40 00 is rc_flags 0x400003, FC FF is scaled -4, and 3C 14 is 0x143C =
    // 5180, the centre printed in MHz.
    const uint8_t tail[] = {3,    0,    0x40, 0,    40, 0x47, 0xFC, 0xFF, 2, 3, 7, 0, 40, 0,
                            0x3c, 0x14, 0x3c, 0x14, 9,  0,    0,    0,    0, 4, 0, 2, 0,  0};
    memcpy(r.data.data() + 88, tail, sizeof(tail));
    host::pktlog_tpc t;
    ASSERT_TRUE(host::pktlog_tpc_decode(r, t));
    EXPECT_EQ(t.reg[1], -5) << "powers are signed";
    EXPECT_EQ(t.scaled, -4);
    EXPECT_EQ(t.rc_flags, 0x400003u);
    EXPECT_EQ(t.mcs, 7u);
    EXPECT_EQ(t.center1, 5180u);
    EXPECT_EQ(t.phy_mode, 9u);
    EXPECT_EQ(t.tx_mode, 4u);
    EXPECT_EQ(t.power_mode, 2u);
    EXPECT_EQ(host::pktlog_record_line(r),
              "pktlog type 29 pdev 0x04 len 132 in 1 fragment, subtype 1: tpc rtIdx 40 rate 0x47 chains 2 streams 3 "
              "5180 MHz glut 7 target 100/90 ctl 80/90 reg 80/-5 final 77/85");
    struct bad {
        const char *what;
        uint8_t subtype;
        size_t len;
    };
    // The length must be exactly 132: a byte less and a byte more are both refused. The record
    // still gets its general line, just without the tpc part.
    for (const bad &b : {bad{"pilot EVM subtype", 0, 132}, bad{"short", 1, 131}, bad{"long", 1, 133}}) {
        host::pktlog_record d = r;
        d.subtype = b.subtype;
        d.data.resize(b.len);
        EXPECT_FALSE(host::pktlog_tpc_decode(d, t)) << b.what;
        EXPECT_EQ(host::pktlog_record_line(d).find(": tpc"), std::string::npos) << b.what;
    }
}

TEST(PktlogAni, ThePhyAniRecordDecodesAndPrintsItsLevelAndFirstWords)
{
    host::pktlog_record r;
    r.type = 29;
    r.subtype = 0;
    r.pdev = 0x00;
    r.fragments = 1;
    // Type 29 with subtype 0 is also what a pilot EVM record has, so the length, 264 here and 48
    // there, tells the two apart.
    r.data.assign(264, 0);
    r.data[0] = 0;
    r.data[1] = 6;
    // Word i is 0x100 * i + 1, so word 46 is 0x2E01. The 47 words end at byte 192; memcpy stores
    // them in the machine's byte order, so the expected values hold where that is the decoder's
    // order too.
    for (uint32_t i = 0; i < 47; i++) {
        const uint32_t w = 0x100u * i + 1;
        memcpy(&r.data[4 + 4 * i], &w, 4);
    }
    host::pktlog_ani a;
    ASSERT_TRUE(host::pktlog_ani_decode(r, a));
    EXPECT_EQ(a.level, 6u);
    EXPECT_EQ(a.stats[46], 0x2E01u);
    EXPECT_EQ(host::pktlog_record_line(r),
              "pktlog type 29 pdev 0x00 len 264 in 1 fragment, subtype 0: ani phy 0 level 6 stats 0x00000001 "
              "0x00000101 0x00000201 0x00000301 0x00000401 0x00000501 0x00000601 0x00000701 ...");
    struct bad {
        const char *what;
        uint8_t subtype;
        size_t len;
    };
    for (const bad &b : {bad{"pilot EVM length", 0, 48}, bad{"short", 0, 260}, bad{"TPC subtype", 1, 264}}) {
        host::pktlog_record d = r;
        d.subtype = b.subtype;
        d.data.resize(b.len);
        EXPECT_FALSE(host::pktlog_ani_decode(d, a)) << b.what;
        EXPECT_EQ(host::pktlog_record_line(d).find(": ani"), std::string::npos) << b.what;
    }
}

/* The scheduler's records are named by subtype; an eligibility record's
 * header decodes while its entry count fits its length. */
TEST(PktlogSched, TheSchedulerRecordsAreNamedAndTheEligibilityHeaderDecodes)
{
    auto record = [](uint8_t subtype, std::vector<uint32_t> words, size_t extra) {
        host::pktlog_record r;
        r.type = 25;
        r.subtype = subtype;
        r.pdev = 0x04;
        r.fragments = 1;
        for (uint32_t w : words)
            for (int k = 0; k < 4; k++)
                r.data.push_back((uint8_t)(w >> (8 * k)));
        r.data.resize(r.data.size() + extra, 0);
        return r;
    };
    struct tc {
        const char *name;
        host::pktlog_record r;
        bool decodes;
        // The whole line for a record that decodes. Otherwise it is text the line must contain, or
        // null where the line must simply not look like a decoded eligibility record.
        const char *line;
    };
    // Entries take 4 bytes: 195 of them need 780 after the 12-byte header, 792 in all, while 12
    // bytes would hold 3. In 0xC03C0050 the low 15 bits are 80 ineligible, the field from bit 15
    // is 0x78 = 120 eligible and the top two bits are ac 3; the third word's 1 means downlink. The
    // power-control words hold signed halves: 0xFFC60001 is aid 1 and rssi -58, 0xFE5BF0D8 is
    // ref_inst -3880 and ref -421.
    const tc cases[] = {
        {"200 containers",
         record(7, {195, 0xC03C0050u, 1}, 780),
         true,
         "pktlog type 25 pdev 0x04 len 792 in 1 fragment, subtype 7 (sched eligibility): 195 entries, eligible "
         "120 ineligible 80 ac 3 downlink"},
        {"uplink list",
         record(7, {1, 0x00008000u, 0}, 4),
         true,
         "pktlog type 25 pdev 0x04 len 16 in 1 fragment, subtype 7 (sched eligibility): 1 entries, eligible 1 "
         "ineligible 0 ac 0 uplink"},
        {"entries beyond the length", record(7, {195, 0, 1}, 12), false, nullptr},
        {"no header", record(7, {1, 0}, 0), false, nullptr},
        {"registration", record(0, {0x11, 0x00050100u, 0}, 0), false, "(sched tid registration)"},
        {"unnamed subtype", record(10, {1, 2, 3}, 0), false, nullptr},
        /* The uplink power-control record of one user: its fields in
         * order, signed where they are. */
        {"uplink power control",
         record(9, {0x00123456u, 0xFFC60001u, 0x0000012Du, 0xFE5BF0D8u, 0xE890FF83u, 0x090409D8u, 0x00010001u}, 0),
         false,
         ": ul tpc ppdu 0x123456 aid 1 rssi -58 chain_adj 301 adj2 0 ref_inst -3880 ref -421 err -125 fd -6000 "
         "target -40 headroom 9 type 4 mcs 9 nss 1 min_pwr 0 valid 1"},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.name);
        host::pktlog_sched_elig g;
        EXPECT_EQ(host::pktlog_sched_elig_decode(c.r, g), c.decodes);
        const std::string line = host::pktlog_record_line(c.r);
        if (c.decodes)
            EXPECT_EQ(line, c.line);
        else if (c.line != nullptr)
            EXPECT_NE(line.find(c.line), std::string::npos) << line;
        else
            EXPECT_EQ(line.find("(sched eligibility)") != std::string::npos &&
                          line.find("entries") != std::string::npos,
                      false)
                << line;
    }
    EXPECT_STREQ(host::pktlog_sched_subtype_name(10), "");
    EXPECT_STREQ(host::pktlog_sched_subtype_name(9), "ul tpc");
    /* An uplink power-control record of another length is named, not
     * decoded. */
    const std::string short_line = host::pktlog_record_line(record(9, {1, 2, 3}, 0));
    EXPECT_NE(short_line.find("(sched ul tpc)"), std::string::npos) << short_line;
    EXPECT_EQ(short_line.find(": ul tpc ppdu"), std::string::npos) << short_line;
}

/* The packet log's two ways in: a record's fragments on pipe 5 with a
 * whole record of the HTT endpoint between them, and the other orders.
 * Each way's record completes with its own bytes, in the order the
 * records completed; a fragment out of order is refused on its own way
 * and leaves the other's record whole. */
TEST(PktlogReceiver, ARecordOfOneWayBetweenTheFragmentsOfTheOthersLeavesBothWhole)
{
    using test_support::pktlog_fragment;
    using way = host::pktlog_way;
    struct msg {
        way w;
        std::vector<uint8_t> bytes;
    };
    /* A 100-byte trace chunk in two fragments; a 28-byte record of the
     * scheduler (type 25, subtype 9) in one. */
    const std::vector<uint8_t> chunk0 = pktlog_fragment(27, 0, 100, 0, 0, 60, true, 0x10);
    // Forty bytes at offset 60 complete the 100 of chunk0. The flag that was true there, for more
    // to come, is false here, and both use the pattern start 0x10, so the joined record reads as
    // one run.
    const std::vector<uint8_t> chunk1 = pktlog_fragment(27, 0, 100, 1, 60, 40, false, 0x10);
    const std::vector<uint8_t> sched = pktlog_fragment(25, 9, 28, 0, 0, 28, false, 0x80);
    struct order_case {
        const char *name;
        std::vector<msg> msgs;
        std::vector<uint8_t> types; /* the records, in the order they completed */
        uint32_t bad;
    };
    // In the first row the HTT record is whole while the pipe's is still open, so it completes
    // first and the types are 25, 27. In the last row the lone second fragment counts as bad and
    // gives no record, while the record of the other way is complete.
    const order_case cases[] = {
        {"between the fragments", {{way::PIPE, chunk0}, {way::HTT, sched}, {way::PIPE, chunk1}}, {25, 27}, 0},
        {"before them", {{way::HTT, sched}, {way::PIPE, chunk0}, {way::PIPE, chunk1}}, {25, 27}, 0},
        {"after them", {{way::PIPE, chunk0}, {way::PIPE, chunk1}, {way::HTT, sched}}, {27, 25}, 0},
        {"a second fragment without its first", {{way::PIPE, chunk1}, {way::HTT, sched}}, {25}, 1},
    };
    for (const order_case &c : cases) {
        SCOPED_TRACE(c.name);
        host::pktlog_receiver r;
        for (const msg &m : c.msgs)
            (void)r.feed(m.w, m.bytes.data(), m.bytes.size());
        ASSERT_EQ(r.records().size(), c.types.size());
        EXPECT_EQ(r.bad(), c.bad);
        for (size_t i = 0; i < c.types.size(); i++) {
            const host::pktlog_record &rec = r.records()[i];
            EXPECT_EQ(rec.type, c.types[i]);
            const bool chunk = rec.type == 27;
            EXPECT_EQ(rec.subtype, chunk ? 0u : 9u);
            EXPECT_EQ(rec.fragments, chunk ? 2u : 1u);
            // Byte j is the pattern start plus j: 0x10 to 0x73 for the chunk, 0x80 to 0x9B for the
            // scheduler record. The ranges do not meet, so a byte from the wrong way or offset is
            // seen.
            std::vector<uint8_t> want(chunk ? 100 : 28);
            for (size_t j = 0; j < want.size(); j++)
                want[j] = (uint8_t)((chunk ? 0x10 : 0x80) + j);
            EXPECT_EQ(rec.data, want);
        }
    }
}
