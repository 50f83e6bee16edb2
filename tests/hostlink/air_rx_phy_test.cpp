// The radiotap reader of captured frames: the PHY of a received PPDU read
// back from the fields a monitor capture writes, and from the model's own
// capture; its packing for the host link; malformed headers, and the
// records of a capture that do not parse.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/air_client.h"
#include "hostlink/air_radiotap.h"
#include "tests/support/rx_capture.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using hostlink::air_rx_phy;

constexpr uint8_t kTa[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

air_rx_phy phy(uint8_t pre, uint8_t mcs, uint8_t nss, uint8_t bw, uint8_t gi)
{
    air_rx_phy p;
    p.preamble = pre, p.mcs = mcs, p.nss = nss, p.bw = bw, p.gi = gi;
    return p;
}

TEST(AirRxPhy, TheRadiotapFieldsOfEachPreambleReadBack)
{
    air_rx_phy ht = phy(2, 9, 2, 1, 1);
    ht.ldpc = ht.stbc = true;
    air_rx_phy vht = phy(3, 5, 2, 2, 1);
    vht.beamformed = vht.ldpc = true;
    air_rx_phy he = phy(4, 7, 1, 3, 3);
    he.dcm = he.stbc = true;
    he.he_ltf = 2;
    air_rx_phy cck = phy(1, 2, 1, 0, 0);
    cck.short_preamble = true;
    /* EHT (in TLVs behind the fixed fields): the antennas' strongest
     * signal rides along as the combined one. */
    const air_rx_phy eht = phy(5, 11, 2, 3, 3);
    const air_rx_phy cases[] = {phy(0, 4, 1, 0, 0), cck, ht, vht, he, eht};
    for (const air_rx_phy &want : cases) {
        test_support::rx_cap_frame c;
        c.mhz = want.preamble == 1 ? 2437 : 5180;
        c.phy = want;
        if (want.preamble == 5)
            c.antennas = {-47, -40};
        const std::vector<uint8_t> rt = test_support::rx_cap_radiotap(c);
        air_rx_phy got;
        uint32_t mhz = 0;
        size_t len = 0;
        ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &got, &mhz, &len));
        EXPECT_EQ(len, rt.size());
        EXPECT_EQ(mhz, c.mhz);
        SCOPED_TRACE(testing::Message() << "preamble " << (int)want.preamble);
        EXPECT_EQ(got.preamble, want.preamble);
        EXPECT_EQ(got.mcs, want.mcs);
        if (want.preamble >= 2) {
            EXPECT_EQ(got.nss, want.nss);
            EXPECT_EQ(got.bw, want.bw);
            EXPECT_EQ(got.gi, want.gi);
        }
        EXPECT_EQ(got.stbc, want.stbc);
        EXPECT_EQ(got.ldpc, want.ldpc);
        EXPECT_EQ(got.dcm, want.dcm);
        EXPECT_EQ(got.beamformed, want.beamformed);
        EXPECT_EQ(got.short_preamble, want.short_preamble);
        if (want.preamble == 4) {
            EXPECT_EQ(got.he_ltf, want.he_ltf);
        }
        if (want.preamble == 5) {
            hostlink::air_rx_signals sig;
            ASSERT_TRUE(hostlink::air_radiotap_signals(rt.data(), rt.size(), &sig));
            EXPECT_EQ(sig.combined, -40);
        }
    }
}

TEST(AirRxPhy, TheModelsOwnCaptureReadsBack)
{
    hostlink::air_phy tx;
    tx.preamble = 4, tx.mcs = 11, tx.nss = 2, tx.bw = 2, tx.gi = 2, tx.ampdu = true;
    const std::vector<uint8_t> rt = hostlink::air_radiotap(0x123456789ull, 5745, &tx, 7);
    air_rx_phy got;
    uint32_t mhz = 0;
    ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &got, &mhz, nullptr));
    EXPECT_EQ(mhz, 5745u);
    EXPECT_EQ(got.preamble, 4);
    EXPECT_EQ(got.mcs, 11);
    EXPECT_EQ(got.nss, 2);
    EXPECT_EQ(got.bw, 2);
    EXPECT_EQ(got.gi, 2);
    EXPECT_TRUE(got.ampdu);
    /* A port frame below 3 GHz: 1 Mbit/s CCK. */
    const std::vector<uint8_t> port = hostlink::air_radiotap(0, 2412, nullptr, 0);
    ASSERT_TRUE(hostlink::air_radiotap_parse(port.data(), port.size(), &got, &mhz, nullptr));
    EXPECT_EQ(got.preamble, 1);
    EXPECT_EQ(got.mcs, 0);
}

TEST(AirRxPhy, ATransmittedFramesChainsAreAnAntennaNamespaceEach)
{
    // VHT MCS 7, one stream, 40 MHz, sent on chains 0 and 2: the present
    // words (TSFT, flags, channel, VHT, then a radiotap namespace per
    // chain with the antenna only), the fields, and the two antennas.
    hostlink::air_phy tx;
    tx.preamble = 3, tx.mcs = 7, tx.nss = 1, tx.bw = 1, tx.tx_chains = 0x5;
    const std::vector<uint8_t> rt = hostlink::air_radiotap(0x0102030405060708ull, 5180, &tx, 0);
    const std::vector<uint8_t> golden = {
        0x00, 0x00, 0x2C, 0x00,                         /* version, pad, length 44 */
        0x0B, 0x00, 0x20, 0xA0,                         /* TSFT, flags, channel, VHT, namespace, ext */
        0x00, 0x08, 0x00, 0xA0,                         /* antenna, namespace, ext */
        0x00, 0x08, 0x00, 0x00,                         /* antenna */
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, /* TSFT */
        0x00, 0x00,                                     /* flags, pad */
        0x3C, 0x14, 0x40, 0x01,                         /* 5180 MHz, OFDM 5 GHz */
        0x44, 0x00, 0x00, 0x01,                         /* VHT known GI and bandwidth; 40 MHz */
        0x71, 0x00, 0x00, 0x00,                         /* MCS 7, one stream */
        0x00, 0x00, 0x00, 0x00,                         /* coding, group, partial AID */
        0x00, 0x02,                                     /* antennas 0 and 2 */
    };
    EXPECT_EQ(rt, golden);
    air_rx_phy got;
    uint32_t mhz = 0;
    ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &got, &mhz, nullptr));
    EXPECT_EQ(got.preamble, 3);
    EXPECT_EQ(got.mcs, 7);
    EXPECT_EQ(got.bw, 1);
    /* On all eight chains: nine present words, still read back. */
    tx.tx_chains = 0xFF;
    const std::vector<uint8_t> eight = hostlink::air_radiotap(0, 5180, &tx, 0);
    EXPECT_EQ(eight.size(), rt.size() + 6 * 4 + 6);
    ASSERT_TRUE(hostlink::air_radiotap_parse(eight.data(), eight.size(), &got, &mhz, nullptr));
    EXPECT_EQ(got.mcs, 7);
}

TEST(AirRxPhy, PackingKeepsEveryField)
{
    air_rx_phy p = phy(3, 8, 3, 2, 1);
    p.he_format = 3, p.he_ltf = 1, p.group_id = 5;
    p.short_preamble = p.stbc = p.ldpc = p.dcm = p.beamformed = p.ampdu = true;
    uint8_t w[hostlink::AIR_RX_PHY_BYTES];
    hostlink::air_rx_phy_pack(p, w);
    const uint8_t golden[hostlink::AIR_RX_PHY_BYTES] = {3, 8, 3, 2, 1, 3, 1, 5, 0x3F, 0, 0, 0};
    EXPECT_EQ(memcmp(w, golden, sizeof w), 0);
    const air_rx_phy q = hostlink::air_rx_phy_unpack(w);
    EXPECT_EQ(q.group_id, 5);
    EXPECT_TRUE(q.ampdu && q.beamformed && q.dcm && q.ldpc && q.stbc && q.short_preamble);
    EXPECT_EQ(q.he_format, 3);
    EXPECT_FALSE(q.punct_known);
    /* An EHT PPDU's punctured-channel indication in byte 9, bit 7 known. */
    air_rx_phy e = phy(5, 9, 2, 4, 0);
    e.punct = 13, e.punct_known = true;
    hostlink::air_rx_phy_pack(e, w);
    const uint8_t golden_eht[hostlink::AIR_RX_PHY_BYTES] = {5, 9, 2, 4, 0, 0, 0, 0, 0, 0x8D, 0, 0};
    EXPECT_EQ(memcmp(w, golden_eht, sizeof w), 0);
    const air_rx_phy f = hostlink::air_rx_phy_unpack(w);
    EXPECT_TRUE(f.punct_known);
    EXPECT_EQ(f.punct, 13);
}

TEST(AirRxPhy, AntennaSignalsReadBackAsTsharkReadsThem)
{
    struct row {
        uint8_t pre;
        std::vector<int8_t> antennas;
    };
    const row rows[] = {{0, {-35, -52}}, {2, {-61}}, {3, {-44, -40, -70}}, {4, {-30, -33, -36, -39}}, {4, {}}};
    std::vector<test_support::rx_cap_frame> frames;
    for (const row &r : rows) {
        test_support::rx_cap_frame c;
        c.phy = phy(r.pre, 3, 1, 0, 0);
        c.antennas = r.antennas;
        c.frame = test_support::rx_cap_data_frame(kTa, (uint16_t)frames.size());
        const std::vector<uint8_t> rt = test_support::rx_cap_radiotap(c);
        SCOPED_TRACE(testing::Message() << "preamble " << (int)r.pre << ", " << r.antennas.size() << " antennas");
        air_rx_phy got;
        size_t len = 0;
        ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &got, nullptr, &len));
        EXPECT_EQ(len, rt.size());
        EXPECT_EQ(got.preamble, r.pre) << "the antenna namespaces leave the PHY fields readable";
        EXPECT_EQ(got.mcs, 3u);
        hostlink::air_rx_signals sig;
        EXPECT_EQ(hostlink::air_radiotap_signals(rt.data(), rt.size(), &sig), !r.antennas.empty());
        int8_t best = -128;
        for (size_t i = 0; i < 4; i++) {
            const int8_t want = i < r.antennas.size() ? r.antennas[i] : (int8_t)-128;
            EXPECT_EQ(sig.chain[i], want) << "antenna " << i;
            best = want > best ? want : best;
        }
        EXPECT_EQ(sig.combined, best);
        /* Cut inside the last antenna's fields: what was read stays. */
        if (r.antennas.size() >= 2) {
            std::vector<uint8_t> cut = rt;
            cut.resize(cut.size() - 2);
            cut[2] = (uint8_t)cut.size();
            hostlink::air_rx_signals part;
            EXPECT_TRUE(hostlink::air_radiotap_signals(cut.data(), cut.size(), &part));
            EXPECT_EQ(part.chain[r.antennas.size() - 1], -128);
            EXPECT_EQ(part.chain[0], r.antennas[0]);
        }
        frames.push_back(c);
    }
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/start.sh installs it)";
    const std::string pcap = test_support::run_path("rx_signals.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(pcap, frames));
    /* tshark lists the combined signal, then each antenna's. */
    const std::string out =
        test_support::shell_output("tshark -r " + pcap +
                                   " -T fields -E occurrence=a -E aggregator=, -e radiotap.dbm_antsignal"
                                   " 2>/dev/null");
    std::string want;
    for (const row &r : rows) {
        std::string line;
        int8_t best = -128;
        for (int8_t a : r.antennas)
            best = a > best ? a : best;
        if (!r.antennas.empty())
            line = std::to_string(best);
        for (int8_t a : r.antennas)
            line += "," + std::to_string(a);
        want += line + "\n";
    }
    EXPECT_EQ(out, want);
}

TEST(AirRxPhy, MalformedHeadersAreRefusedOrReadNoFurther)
{
    test_support::rx_cap_frame c;
    c.phy = phy(4, 7, 1, 0, 0);
    std::vector<uint8_t> rt = test_support::rx_cap_radiotap(c);
    air_rx_phy got;
    EXPECT_FALSE(hostlink::air_radiotap_parse(rt.data(), rt.size() - 1, &got, nullptr, nullptr)) << "cut short";
    std::vector<uint8_t> v1 = rt;
    v1[0] = 1;
    EXPECT_FALSE(hostlink::air_radiotap_parse(v1.data(), v1.size(), &got, nullptr, nullptr)) << "version 1";
    EXPECT_FALSE(hostlink::air_radiotap_parse(rt.data(), 7, &got, nullptr, nullptr));
    /* A header length that leaves the HE field outside: read up to it. */
    std::vector<uint8_t> shrt = rt;
    shrt[2] = 12;
    ASSERT_TRUE(hostlink::air_radiotap_parse(shrt.data(), shrt.size(), &got, nullptr, nullptr));
    EXPECT_EQ(got.preamble, 0) << "the HE field lies past the header";
    /* Extended present words that run past the header. */
    std::vector<uint8_t> ext = {0, 0, 12, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80};
    EXPECT_FALSE(hostlink::air_radiotap_parse(ext.data(), ext.size(), &got, nullptr, nullptr));
    /* A legacy rate of no table: OFDM with rate unknown. */
    const std::vector<uint8_t> odd = {0, 0, 9, 0, 0x04, 0, 0, 0, 7};
    ASSERT_TRUE(hostlink::air_radiotap_parse(odd.data(), odd.size(), &got, nullptr, nullptr));
    EXPECT_EQ(got.preamble, 0);
    EXPECT_EQ(got.mcs, 0xFF);
}

/* Records whose radiotap header does not parse, and a last record cut
 * short, are skipped and counted; the others are read. */
TEST(AirRxPhy, CaptureRecordsThatDoNotParseAreSkippedAndCounted)
{
    test_support::rx_cap_frame c;
    c.phy = phy(3, 5, 2, 2, 0);
    c.frame = test_support::rx_cap_data_frame(kTa, 1);
    std::vector<uint8_t> good = test_support::rx_cap_radiotap(c);
    good.insert(good.end(), c.frame.begin(), c.frame.end());
    std::vector<uint8_t> v1 = good;
    v1[0] = 1;                                    /* radiotap version 1 */
    const std::vector<uint8_t> scrap = {0, 0, 8}; /* shorter than a radiotap header */
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        size_t frames;
        uint32_t skipped;
    } cases[] = {
        {"all readable", test_support::pcap_bytes({good, good}, 127), 2, 0},
        {"version 1 and a scrap between", test_support::pcap_bytes({good, v1, scrap, good}, 127), 2, 2},
        {"last record cut short",
         [&] {
             std::vector<uint8_t> f = test_support::pcap_bytes({good, good}, 127);
             f.resize(f.size() - 10);
             return f;
         }(),
         1,
         1},
        {"a record header cut short",
         [&] {
             std::vector<uint8_t> f = test_support::pcap_bytes({good}, 127);
             f.resize(f.size() + 7, 0);
             return f;
         }(),
         1,
         1},
    };
    const std::string path = test_support::run_path("air_rx_skip.pcap");
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(test_support::pcap_write_bytes(path, k.file));
        std::vector<host::air_rx_capture> caps;
        std::string why;
        uint32_t skipped = 0;
        ASSERT_TRUE(host::air_pcap_read(path, caps, &why, &skipped)) << why;
        ASSERT_EQ(caps.size(), k.frames);
        EXPECT_EQ(skipped, k.skipped);
        EXPECT_EQ(caps.back().frame, c.frame);
        EXPECT_EQ(caps.back().phy.preamble, 3);
    }
    /* Not a capture of radiotap frames: refused with why. */
    ASSERT_TRUE(test_support::pcap_write_bytes(path, test_support::pcap_bytes({good}, 105)));
    std::vector<host::air_rx_capture> caps;
    std::string why;
    EXPECT_FALSE(host::air_pcap_read(path, caps, &why));
    EXPECT_NE(why.find("not radiotap"), std::string::npos) << why;
}

}  // namespace
