// A user's frame of a downlink HE multi-user PPDU in the capture: the
// radiotap HE field in format MU with the user's RU and the HE-MU field
// with the PPDU's RU allocation subfields per content channel (golden
// bytes, read back, and as tshark decodes them); the MU block the air's
// transmit report carries, packed and unpacked; the report decoded by the
// host peer with and without it.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "hostlink/air_radiotap.h"
#include "hostlink/hostlink.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

/* A user on 106-tone RU 5 of an 80 MHz PPDU at HE MCS 9, two streams:
 * the four 20 MHz channels' subfields, the lower centre 26-tone RU used,
 * SIG-B MCS 2. */
hostlink::air_phy mu_user()
{
    hostlink::air_phy p;
    p.preamble = 4, p.mcs = 9, p.nss = 2, p.bw = 2, p.gi = 0, p.ampdu = true, p.ampdu_last = true;
    p.mu = true, p.ru_size = 2, p.ru_offset = 5, p.n_sub = 4;
    const uint8_t sub[4] = {0x60, 0x10, 0xC0, 0x72};
    memcpy(p.sub, sub, sizeof(sub));
    p.centre26 = 1, p.sig_mcs = 2;
    return p;
}

TEST(AirMuRadiotap, HeMuFieldsGoldenBytes)
{
    const hostlink::air_phy p = mu_user();
    const bytes rt = hostlink::air_radiotap(0x1122334455667788ull, 5210, &p, 0x1234);
    /* present: TSFT, flags, channel, A-MPDU, HE, HE-MU. */
    const bytes head = {0, 0, (uint8_t)rt.size(), 0, 0x0B, 0x00, 0x90, 0x01};
    ASSERT_GE(rt.size(), head.size());
    EXPECT_EQ(bytes(rt.begin(), rt.begin() + 8), head);
    const bytes golden_tail = {/* A-MPDU status: reference, flags (last known, last), delimiter CRC, reserved. */
                               0x34,
                               0x12,
                               0,
                               0,
                               0x0C,
                               0x00,
                               0,
                               0,
                               /* HE: data1 format MU, UL/DL, MCS and RU known; data2 GI, TxBF and RU offset 5
         * known; data3 MCS 9; data4; data5 106-tone RU, GI 0.8, not beamformed; data6 NSTS 2. */
                               0x32,
                               0x40,
                               0x12,
                               0x45,
                               0x00,
                               0x09,
                               0x00,
                               0x00,
                               0x06,
                               0x00,
                               0x02,
                               0x00,
                               /* HE-MU: flags1 SIG-B MCS 2 known, both channels' RUs, both centre bits
         * known, channel 1's set; flags2 80 MHz known; channel 1 the subfields
         * of 20 MHz channels 1 and 3, channel 2 those of 2 and 4. */
                               0x92,
                               0x33,
                               0x06,
                               0x00,
                               0x60,
                               0xC0,
                               0x00,
                               0x00,
                               0x10,
                               0x72,
                               0x00,
                               0x00};
    ASSERT_GE(rt.size(), golden_tail.size());
    EXPECT_EQ(bytes(rt.end() - (long)golden_tail.size(), rt.end()), golden_tail);

    hostlink::air_rx_phy got;
    uint32_t mhz = 0;
    size_t len = 0;
    ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &got, &mhz, &len));
    EXPECT_EQ(len, rt.size());
    EXPECT_EQ(mhz, 5210u);
    EXPECT_EQ(got.preamble, 4);
    EXPECT_EQ(got.he_format, 2);
    EXPECT_EQ(got.mcs, 9);
    EXPECT_EQ(got.nss, 2);
    EXPECT_TRUE(got.ampdu);
}

/* A beamformed HE SU PPDU: data2 says TxBF known, data5 bit 14 says
 * beamformed; the report's PHY word carries the mark (bit 27) and the
 * reader gives it back. */
TEST(AirMuRadiotap, BeamformedHeSuGoldenBytesAndReadBack)
{
    hostlink::air_phy p;
    p.preamble = 4, p.mcs = 11, p.nss = 1, p.bw = 2, p.gi = 0;
    for (const bool bf : {false, true}) {
        p.beamformed = bf;
        const bytes rt = hostlink::air_radiotap(0, 5210, &p, 0);
        /* The HE field's last 12 bytes: data1 to data6. */
        ASSERT_GE(rt.size(), 12u);
        const bytes he(rt.end() - 12, rt.end());
        const bytes golden = {
            0x20, 0x40, 0x12, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x02, (uint8_t)(bf ? 0x40 : 0x00), 0x01, 0x00};
        EXPECT_EQ(he, golden) << "beamformed " << bf;
        hostlink::air_rx_phy got;
        uint32_t mhz = 0;
        size_t len = 0;
        ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &got, &mhz, &len));
        EXPECT_EQ(got.beamformed, bf);
        const uint32_t w = hostlink::air_phy_word(p);
        EXPECT_EQ((w & hostlink::AIR_PHY_TXBF) != 0, bf);
        EXPECT_EQ(hostlink::air_phy_of(w).beamformed, bf);
    }
}

TEST(AirMuRadiotap, TheMuBlockPacksEveryFieldAndRidesTheReport)
{
    const hostlink::air_phy p = mu_user();
    uint8_t w[hostlink::AIR_PHY_MU_BYTES];
    hostlink::air_phy_mu_pack(p, w);
    const uint8_t golden[hostlink::AIR_PHY_MU_BYTES] = {2, 5, 4, 1, 2, 0, 0, 0, 0x60, 0x10, 0xC0, 0x72, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(w, golden, sizeof w), 0);
    hostlink::air_phy q;
    hostlink::air_phy_mu_unpack(w, &q);
    EXPECT_TRUE(q.mu);
    EXPECT_EQ(q.ru_size, 2);
    EXPECT_EQ(q.ru_offset, 5);
    EXPECT_EQ(q.n_sub, 4);
    EXPECT_EQ(memcmp(q.sub, p.sub, sizeof(q.sub)), 0);
    EXPECT_EQ(q.centre26, 1);
    EXPECT_EQ(q.sig_mcs, 2);
    /* A count past eight keeps eight. */
    w[2] = 200;
    hostlink::air_phy_mu_unpack(w, &q);
    EXPECT_EQ(q.n_sub, 8);

    const uint32_t word = hostlink::air_phy_word(p);
    EXPECT_NE(word & hostlink::AIR_PHY_MU, 0u);
    EXPECT_NE(word & hostlink::AIR_PHY_SCHED, 0u);
    const bytes frame = {0x88, 0x02, 0, 0, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};
    bytes rep = {hostlink::AIR_TX, 0, 0x5A, 0x14, 0};
    for (uint32_t v : {0u, 0u, 0u, 0x1234u, word, 0x55667788u, 0x11223344u})
        for (int i = 0; i < 4; i++)
            rep.push_back((uint8_t)(v >> (8 * i)));
    hostlink::air_phy_mu_pack(p, w);
    rep.insert(rep.end(), w, w + sizeof(w));
    rep.insert(rep.end(), frame.begin(), frame.end());
    host::air_tx_report r;
    ASSERT_TRUE(host::air_tx_decode(rep, r));
    EXPECT_TRUE(r.has_mu);
    EXPECT_EQ(memcmp(r.mu, golden, sizeof(r.mu)), 0);
    EXPECT_EQ(r.frame, frame);
    /* A report cut inside its MU block is refused. */
    EXPECT_FALSE(host::air_tx_decode(bytes(rep.begin(), rep.begin() + 33 + 10), r));
    /* Without bit 26 the bytes after the TSF are the frame. */
    bytes su = rep;
    su[21 + 3] = (uint8_t)((word & ~hostlink::AIR_PHY_MU) >> 24);
    ASSERT_TRUE(host::air_tx_decode(su, r));
    EXPECT_FALSE(r.has_mu);
    EXPECT_EQ(r.frame.size(), frame.size() + hostlink::AIR_PHY_MU_BYTES);
}

TEST(AirMuRadiotap, TheTransmitChainsByteRidesTheReportIntoTheCapture)
{
    // A PPDU sent on chains 0 and 1: its word has bit 28 and the report a
    // chains byte after the TSF (after the MU block of a user's frame);
    // the capture names an antenna per chain.  A report cut before the
    // byte is refused.
    const bytes frame = {0x48, 0x01, 0,    0,    0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40, 0x02, 0x0a,
                         0xf5, 0x10, 0x20, 0x31, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40, 0x10, 0x00};
    hostlink::air_phy su;
    su.preamble = 3, su.mcs = 7, su.nss = 1, su.bw = 2, su.tx_chains = 0x3;
    hostlink::air_phy mu = mu_user();
    mu.tx_chains = 0x3;
    std::vector<host::air_tx_report> decoded;
    for (const hostlink::air_phy &p : {su, mu}) {
        SCOPED_TRACE(p.mu ? "a user's frame" : "a single-user frame");
        const uint32_t word = hostlink::air_phy_word(p);
        EXPECT_NE(word & hostlink::AIR_PHY_CHAINS, 0u);
        bytes rep = {hostlink::AIR_TX, 0, 0x3C, 0x14, 0};
        for (uint32_t v : {0u, 0u, 0u, 0u, word, 0x10000u, 0u})
            for (int i = 0; i < 4; i++)
                rep.push_back((uint8_t)(v >> (8 * i)));
        if (p.mu) {
            uint8_t w[hostlink::AIR_PHY_MU_BYTES];
            hostlink::air_phy_mu_pack(p, w);
            rep.insert(rep.end(), w, w + sizeof(w));
        }
        const size_t before_chains = rep.size();
        rep.push_back(0x3);
        rep.insert(rep.end(), frame.begin(), frame.end());
        host::air_tx_report r;
        ASSERT_TRUE(host::air_tx_decode(rep, r));
        EXPECT_EQ(r.tx_chains, 0x3u);
        EXPECT_EQ(r.frame, frame);
        EXPECT_FALSE(host::air_tx_decode(bytes(rep.begin(), rep.begin() + (std::ptrdiff_t)before_chains), r));
        ASSERT_TRUE(host::air_tx_decode(rep, r));
        decoded.push_back(r);
    }
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/start.sh installs it)";
    const std::string path = test_support::run_path("air_tx_chains.pcap");
    ASSERT_TRUE(host::air_pcap_write(path, decoded));
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=';' -E aggregator=, -e wlan.fc.type_subtype"
                                         " -e radiotap.antenna -e _ws.malformed 2>/dev/null"),
              "0x0024;0,1;\n0x0024;0,1;\n");
}

TEST(AirMuRadiotap, TsharkReadsEachUsersRuAndTheSubfields)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/start.sh installs it)";
    const hostlink::air_phy p = mu_user();
    host::air_tx_report r;
    r.mhz = 5210;
    r.tsf = 0x10000;
    r.rate_lo = 0x1234;
    r.rate_hi = hostlink::air_phy_word(p);
    r.has_mu = true;
    hostlink::air_phy_mu_pack(p, r.mu);
    r.frame = {0x88, 0x02, 0,    0,    0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40, 0x02, 0x0a, 0xf5,
               0x10, 0x20, 0x31, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x10, 0x00, 0x00, 0x00};
    const std::string path = test_support::run_path("air_mu_radiotap.pcap");
    ASSERT_TRUE(host::air_pcap_write(path, {r}));
    EXPECT_EQ(test_support::shell_output(
                  "tshark -r " + path +
                  " -T fields -E separator=, -e radiotap.he.data_1.ppdu_format"
                  " -e radiotap.he.data_5.data_bw_ru_allocation -e radiotap.he.data_2.ru_allocation_offset"
                  " -e radiotap.he_mu.bw_from_sig_a -e radiotap.he_mu.sig_b_mcs -e radiotap.he_mu.chan1_rus_0_index"
                  " -e radiotap.he_mu.chan1_rus_1_index -e radiotap.he_mu.chan2_rus_0_index"
                  " -e radiotap.he_mu.chan2_rus_1_index -e radiotap.ampdu.reference 2>/dev/null"),
              "0x0002,0x0006,0x0005,2,0x0002,96,192,16,114,4660\n");
}

}  // namespace

namespace {

/* A user on 52+26-tone MRU 4 of a 40 MHz EHT PPDU at MCS 7, one stream:
 * the two 20 MHz channels' EHT-SIG subfields (the second with bit 8 set),
 * EHT-SIG MCS index 1. */
hostlink::air_phy eht_user()
{
    hostlink::air_phy p;
    p.preamble = 5, p.mcs = 7, p.nss = 1, p.bw = 1, p.gi = 0, p.ampdu = true, p.ampdu_last = true;
    p.mu = true, p.ru_size = 8, p.ru_offset = 4, p.n_sub = 2;
    p.sub[0] = 0x1A, p.sub[1] = 0x40, p.sub_hi = 0x2;
    p.sig_mcs = 1, p.eht_sig = true;
    return p;
}

}  // namespace

TEST(AirMuRadiotap, EhtMuUserGoesWithUsigAndEhtTlvs)
{
    const hostlink::air_phy p = eht_user();
    const bytes rt = hostlink::air_radiotap(0x10000, 5190, &p, 0x1234);
    /* present: TSFT, flags, channel, A-MPDU, TLVs. */
    const bytes head = {0, 0, (uint8_t)rt.size(), 0, 0x0B, 0x00, 0x10, 0x10};
    ASSERT_EQ(rt.size(), 96u);
    EXPECT_EQ(bytes(rt.begin(), rt.begin() + 8), head);
    const bytes golden_tlvs = {/* U-SIG: type 33, 12 bytes; common: PHY version, bandwidth and
         * UL/DL known, 40 MHz, downlink; value: DL OFDMA, the validate
         * bits, EHT-SIG MCS 1; mask: U-SIG-1 B25, U-SIG-2 B0-B10. */
                               0x21,
                               0x00,
                               0x0C,
                               0x00,
                               0x07,
                               0x80,
                               0x00,
                               0x00,
                               0x20,
                               0xC1,
                               0x00,
                               0x00,
                               0xE0,
                               0xFF,
                               0x01,
                               0x00,
                               /* EHT: type 34, 44 bytes; known: GI, RU/MRU size and index */
                               0x22,
                               0x00,
                               0x2C,
                               0x00,
                               0x04,
                               0x00,
                               0xC0,
                               0x00,
                               /* data 0: GI 0.8 us; data 1: MRU size 8 (52+26), index 4, the
         * subfield 0x1A of channel 0 (content channel 1, known) */
                               0x00,
                               0x00,
                               0x00,
                               0x00,
                               0x88,
                               0x40,
                               0x43,
                               0x00,
                               /* data 2: channel 1's subfield 0x140 (content channel 2, known) */
                               0x40,
                               0x03,
                               0x00,
                               0x00,
                               /* data 3 to 8 */
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               /* user: MCS and NSS known, data for this user, MCS 7, one stream */
                               0x92,
                               0x00,
                               0xE0,
                               0x02};
    EXPECT_EQ(bytes(rt.end() - (long)golden_tlvs.size(), rt.end()), golden_tlvs);

    hostlink::air_rx_phy got;
    uint32_t mhz = 0;
    size_t len = 0;
    ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &got, &mhz, &len));
    EXPECT_EQ(len, rt.size());
    EXPECT_EQ(mhz, 5190u);
    EXPECT_EQ(got.preamble, 5);
    EXPECT_EQ(got.he_format, 2);
    EXPECT_EQ(got.bw, 1);
    EXPECT_EQ(got.mcs, 7);
    EXPECT_EQ(got.nss, 1);
    EXPECT_TRUE(got.ampdu);

    /* The guard interval and a 320 MHz U-SIG read back. */
    hostlink::air_phy wide = p;
    wide.bw = 4, wide.gi = 3, wide.nss = 2;
    const bytes w320 = hostlink::air_radiotap(0x10000, 5955, &wide, 0);
    ASSERT_TRUE(hostlink::air_radiotap_parse(w320.data(), w320.size(), &got, &mhz, &len));
    EXPECT_EQ(got.bw, 4);
    EXPECT_EQ(got.gi, 3);
    EXPECT_EQ(got.nss, 2);
    /* An EHT SU frame carries no TLV. */
    hostlink::air_phy su;
    su.preamble = 5, su.mcs = 11, su.nss = 2, su.bw = 4;
    const bytes s = hostlink::air_radiotap(0x10000, 5955, &su, 0);
    EXPECT_EQ(s[7] & 0x10u, 0u);

    /* The MU block carries the subfields' bit 8 and the EHT-SIG flag. */
    uint8_t w[hostlink::AIR_PHY_MU_BYTES];
    hostlink::air_phy_mu_pack(p, w);
    const uint8_t golden[hostlink::AIR_PHY_MU_BYTES] = {8, 4, 2, 0, 1, 2, 1, 0, 0x1A, 0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(w, golden, sizeof w), 0);
    hostlink::air_phy q;
    hostlink::air_phy_mu_unpack(w, &q);
    EXPECT_EQ(q.sub_hi, 2);
    EXPECT_TRUE(q.eht_sig);
}

TEST(AirMuRadiotap, TsharkReadsTheFixedFieldsBeforeTheEhtTlvs)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/start.sh installs it)";
    const hostlink::air_phy p = eht_user();
    host::air_tx_report r;
    r.mhz = 5190;
    r.tsf = 0x10000;
    r.rate_lo = 0x1234;
    r.rate_hi = hostlink::air_phy_word(p);
    r.has_mu = true;
    hostlink::air_phy_mu_pack(p, r.mu);
    r.frame = {0x88, 0x02, 0,    0,    0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40, 0x02, 0x0a, 0xf5,
               0x10, 0x20, 0x31, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x10, 0x00, 0x00, 0x00};
    const std::string path = test_support::run_path("air_eht_radiotap.pcap");
    ASSERT_TRUE(host::air_pcap_write(path, {r}));
    /* tshark 4.0 decodes neither the U-SIG nor the EHT TLV (their bytes
     * are the golden ones above); it reads the header's length, the TLV
     * present bit and the fixed fields before them. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=, -e radiotap.length -e radiotap.present.tlv"
                                         " -e radiotap.ampdu.reference -e radiotap.channel.freq 2>/dev/null"),
              "96,1,4660,5190\n");
}
