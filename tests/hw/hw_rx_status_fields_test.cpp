// The receive status TLVs of an air PPDU as the model writes them through
// the chip's named fields, matched against the bytes of each TLV written
// out by hand at the offsets the chip gives (offsets from the TLV's first
// byte, header included).  The firmware's walk reads through the same
// names, so a field that moves moves for both; these bytes pin where it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "hw/hw_rx_status.h"

namespace {

using hw_rx_status::tlv;

/* A TLV of bytes TLV-bytes (header included), zero but for the byte runs
 * given at their offsets. */
struct hand {
    std::vector<uint8_t> b;
    explicit hand(size_t n) : b(n, 0) {}
    hand &at(size_t off, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t v : bytes)
            b.at(off++) = v;
        return *this;
    }
};

/* The whole TLV (header and value) of the tag in the stream, or empty. */
std::vector<uint8_t> find_tlv(const std::vector<tlv> &tlvs, uint32_t tag)
{
    for (const tlv &t : tlvs) {
        if (t.tag != tag)
            continue;
        std::vector<uint8_t> out = hw_rx_status::layout({t});
        out.resize(out.size() - 8); /* the end header */
        return out;
    }
    return {};
}

hw_rx_status::air_rx sample_rx()
{
    hw_rx_status::air_rx rx;
    rx.frame.assign(60, 0);
    rx.frame[0] = 0x88; /* QoS data */
    rx.frame[1] = 0x01;
    rx.frame[22] = 0x50; /* sequence control */
    rx.frame[23] = 0x12;
    rx.tsf = 0x0102030405060708ull;
    rx.rssi[0] = -40;
    rx.rssi[1] = -42;
    rx.ast_index = 0x0203;
    return rx;
}

TEST(HwRxStatusFields, PpduStartEndInformationAndRssiSitAtTheChipsOffsets)
{
    hw_rx_status::shape sh;
    sh.phy_error = 0x2A;
    const std::vector<tlv> tlvs = hw_rx_status::air_tlvs(sample_rx(), 0x1234, sh);

    /* PPDU start: tag 192, 24 value bytes (header 0x6180); ppdu_id at 8, the
     * TSF at 16, the start word 1 at 24. */
    const hand start = hand(32)
                           .at(0, {0x80, 0x61, 0x00, 0x00})
                           .at(8, {0x34, 0x12})
                           .at(16, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01})
                           .at(24, {0x01});
    EXPECT_EQ(find_tlv(tlvs, 192), start.b);

    /* The container holds the RSSI (tag 100, 168 bytes: header 0x2A0C8) and
     * the end information (tag 313, 56 bytes: header 0xE272) one after the
     * other from its value's byte 8 on. */
    std::vector<uint8_t> cont = find_tlv(tlvs, 193);
    ASSERT_GE(cont.size(), 16u + 176u + 64u);
    const std::vector<uint8_t> rssi(cont.begin() + 16, cont.begin() + 16 + 176);
    /* Word at 8: reception type and bandwidth 0 (no PHY view), chains 0
     * and 1 (bits 8-15); per chain 16 bytes from 104 (-40 dBm: 56, -42: 54, a
     * sub-channel without reading 0x80); the PPDU's RSSI at 169 and the
     * combined RSSI at 172. */
    hand want_rssi(176);
    want_rssi.at(0, {0xC8, 0xA0, 0x02, 0x00}).at(8, {0x00, 0x03});
    for (size_t c = 0; c < 4; ++c)
        for (size_t sc = 0; sc < 16; ++sc)
            want_rssi.b[104 + 16 * c + sc] = 0x80;
    want_rssi.at(104, {56}).at(120, {54});
    want_rssi.at(169, {56}).at(172, {56});
    EXPECT_EQ(rssi, want_rssi.b);

    const std::vector<uint8_t> info(cont.begin() + 16 + 176, cont.begin() + 16 + 176 + 64);
    /* TSF at 8; bit 4 of byte 19 (a PHY error) and its code at byte 52;
     * the duration (20 us + 60 bytes at 6 Mbit/s: 100 = 0x64) in bits 0-23
     * of the word at 44. */
    const hand want_info = hand(64)
                               .at(0, {0x72, 0xE2, 0x00, 0x00})
                               .at(8, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01})
                               .at(19, {0x10})
                               .at(44, {0x64, 0x00, 0x00})
                               .at(52, {0x2A});
    EXPECT_EQ(info, want_info.b);
}

TEST(HwRxStatusFields, UserStatisticsOfATriggerBasedUserSitAtTheChipsOffsets)
{
    hw_rx_status::air_rx rx = sample_rx();
    hw_rx_status::tb_user u;
    u.ast_index = 0x0A0B;
    u.fc = 0x0188;
    u.seq = 0x1230;
    u.qos_control = 0x0035;
    u.ht_valid = true;
    u.ht_control = 0x11223344u;
    u.ht_null_valid = true;
    u.ht_control_null = 0x55667788u;
    u.mpdu_ok = 0x1A5;
    u.mpdu_fail = 0x0C3;
    u.ok_bytes = 0x0123456u;
    u.fail_bytes = 0x0654321u;
    u.null_delims = 0x0000777u;
    u.ul_rate_info = 0x40000102u;
    u.tid_bitmap = 0x00A1;
    u.eosp_bitmap = 0x0081;
    for (uint8_t i = 0; i < 8; ++i)
        u.qsize[i] = static_cast<uint8_t>(0xF0 + i);
    rx.tb_users = {u};
    const std::vector<tlv> tlvs = hw_rx_status::air_tlvs(rx, 0x4321, hw_rx_status::shape{});

    /* Tag 279 of user 0, 120 value bytes: header 0x1E22E. */
    const hand want = hand(128)
                          .at(0, {0x2E, 0xE2, 0x01, 0x00})
                          .at(10, {0x21, 0x43})             /* ppdu_id */
                          .at(16, {0x00, 0x00, 0xC3, 0x00}) /* failed MPDUs, bits 16-24 */
                          .at(20, {0xA5, 0xB9, 0x00, 0x00}) /* good MPDUs 0-8; valid bits 11, 12, 13, 15 */
                          .at(24, {0x0B, 0x0A})             /* address-search index */
                          .at(26, {0x88, 0x01})             /* frame control */
                          .at(28, {0x30, 0x12})             /* sequence control */
                          .at(30, {0x35, 0x00})             /* QoS Control */
                          .at(32, {0x44, 0x33, 0x22, 0x11}) /* HT Control */
                          .at(52, {0x02, 0x01, 0x00, 0x40}) /* ul_rate_info */
                          .at(56, {0xA1, 0x00, 0x81, 0x00}) /* TID and EOSP bitmaps */
                          .at(60, {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7})
                          .at(76, {0x56, 0x34, 0x12, 0x00}) /* good bytes */
                          .at(80, {0x77, 0x07, 0x00, 0x00}) /* null delimiters */
                          .at(84, {0x21, 0x43, 0x65, 0x00}) /* failed bytes */
                          .at(92, {0x88, 0x77, 0x66, 0x55}) /* HT Control of the QoS-Null */
                          .at(100, {0x02});                 /* the user answered the trigger */
    EXPECT_EQ(find_tlv(tlvs, 279), want.b);
}

/* The user statistics of a frame off the air: a good FCS gives one good
 * MPDU with its bytes, frame control (valid bit 11) and sequence control;
 * a failed FCS gives one failed MPDU (bits 16-24 of the word at 16) with
 * its bytes among the failed ones and no header field. */
TEST(HwRxStatusFields, TheUserStatisticsOfAFrameCountItsMpduGoodOrFailedByItsFcs)
{
    struct row {
        const char *what;
        bool bad_fcs;
        hand want;
    };
    const row rows[] = {
        {"a good FCS",
         false,
         hand(128)
             .at(0, {0x2E, 0xE2, 0x01, 0x00})
             .at(10, {0x77, 0x00})
             .at(20, {0x01, 0x08, 0x00, 0x00}) /* one good MPDU, frame control valid */
             .at(24, {0x03, 0x02})             /* address-search index */
             .at(26, {0x88, 0x01})
             .at(28, {0x50, 0x12})
             .at(76, {0x3C, 0x00, 0x00, 0x00})}, /* 60 good bytes */
        {"a failed FCS",
         true,
         hand(128)
             .at(0, {0x2E, 0xE2, 0x01, 0x00})
             .at(10, {0x77, 0x00})
             .at(16, {0x00, 0x00, 0x01, 0x00})   /* one failed MPDU */
             .at(24, {0xFF, 0xFF})               /* no address-search index */
             .at(84, {0x3C, 0x00, 0x00, 0x00})}, /* 60 failed bytes */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_rx_status::air_rx rx = sample_rx();
        rx.has_phy = true;
        rx.phy.preamble = 0;
        rx.phy.bad_fcs = r.bad_fcs;
        EXPECT_EQ(find_tlv(hw_rx_status::air_tlvs(rx, 0x77, hw_rx_status::shape{}), 279), r.want.b);
    }
}

/* The user statistics of a PPDU with PHY signalling carry the MCS it was
 * received at (bits 13-16 of the word at 12) and its streams less one
 * (bits 17-19) for HT, VHT, HE and EHT; an OFDM PPDU's stay 0. */
TEST(HwRxStatusFields, TheUserStatisticsOfAnHtOrLaterPpduCarryItsMcsAndStreams)
{
    struct row {
        const char *what;
        uint8_t preamble, mcs, nss;
        uint8_t want[4];
    };
    const row rows[] = {
        {"HE MCS 11 on two streams", 4, 11, 2, {0x00, 0x60, 0x03, 0x00}},
        {"HT MCS 3 on one stream", 2, 3, 1, {0x00, 0x60, 0x00, 0x00}},
        {"EHT MCS 13 on four streams", 5, 13, 4, {0x00, 0xA0, 0x07, 0x00}},
        {"OFDM", 0, 4, 1, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const row &r : rows) {
        hw_rx_status::air_rx rx = sample_rx();
        rx.has_phy = true;
        rx.phy.preamble = r.preamble;
        rx.phy.mcs = r.mcs;
        rx.phy.nss = r.nss;
        const std::vector<uint8_t> t = find_tlv(hw_rx_status::air_tlvs(rx, 1, hw_rx_status::shape{}), 279);
        ASSERT_GE(t.size(), 16u) << r.what;
        EXPECT_EQ(std::vector<uint8_t>(t.begin() + 12, t.begin() + 16), std::vector<uint8_t>(r.want, r.want + 4))
            << r.what;
    }
}

/* Each trigger-based user's MPDUs as the MAC reports them before the
 * users: an MPDU record per MPDU (good and failed), at most
 * hw_rx_status::MPDU_RECS of a user, then the end of its records. */
TEST(HwRxStatusFields, ATriggerBasedUserHasAnMpduRecordPerMpduBeforeTheUsers)
{
    struct row {
        uint32_t ok, fail, records;
    };
    const row rows[] = {{1, 0, 1}, {6, 0, 6}, {3, 2, 5}, {15, 5, hw_rx_status::MPDU_RECS}};
    hw_rx_status::air_rx rx = sample_rx();
    for (const row &r : rows) {
        hw_rx_status::tb_user u;
        u.mpdu_ok = r.ok;
        u.mpdu_fail = r.fail;
        rx.tb_users.push_back(u);
    }
    const std::vector<tlv> tlvs = hw_rx_status::air_tlvs(rx, 7, hw_rx_status::shape{});
    uint32_t recs[4] = {}, ends[4] = {};
    bool user_seen = false;
    for (const tlv &t : tlvs) {
        if (t.tag == hw_rx_status::TAG_USER)
            user_seen = true;
        if (t.tag != hw_rx_status::TAG_MPDU_REC && t.tag != hw_rx_status::TAG_MPDU_REC_END)
            continue;
        ASSERT_LT(t.user, 4u);
        EXPECT_FALSE(user_seen) << "records come before the users";
        EXPECT_EQ(ends[t.user], 0u) << "a user's records end once, after its last record";
        if (t.tag == hw_rx_status::TAG_MPDU_REC) {
            EXPECT_EQ(t.payload.size(), hw_rx_status::MPDU_REC_LEN);
            recs[t.user]++;
        } else {
            ends[t.user]++;
        }
    }
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recs[i], rows[i].records);
        EXPECT_EQ(ends[i], 1u);
    }
    /* So long a status goes on in a second buffer, which opens with its
     * own buffer header. */
    const std::vector<std::vector<uint8_t>> bufs = hw_rx_status::split(tlvs);
    ASSERT_EQ(bufs.size(), 2u);
    EXPECT_EQ((bufs[1][0] | bufs[1][1] << 8) >> 1 & 0x1FFu, hw_rx_status::TAG_HDR);
}

}  // namespace
