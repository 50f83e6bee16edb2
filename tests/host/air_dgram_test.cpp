// The live link's datagrams: the bytes a program gets for each frame the
// air carries (golden, and read back by tshark), and what becomes of each
// datagram a program sends: the CH_AIR payload that puts it on the air, or
// its refusal with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/air_dgram.h"
#include "host/rx_data_describe.h"
#include "hostlink/hostlink.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// An authentication frame of 30 bytes: 24 of header and 6 of body. The receiver's address is at
// bytes 4 to 9, the transmitter's, ending in 0x50, at 10 to 15. The body holds algorithm 0,
// transaction sequence 1 and status 0, which is where tshark's 0x000b and 0x0001 come from.
const bytes kAuth = {0xB0, 0x00, 0x00, 0x00, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x02, 0x0a, 0xf5, 0x10, 0x20,
                     0x50, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

// Takes the first part by value and appends to that copy, so shared constants such as kAuth stay
// as they are and calls can be nested.
bytes cat(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AirDgram, FramesTheAirCarriesGoToTheProgramBehindRadiotap)
{
    /* A frame the air sent to the radio: Flags, Channel, the strongest
     * chain's dBm signal. */
    const int8_t rssi[4] = {-52, -37, -128, -128};
    // The strongest of the four chains is -37, so the signal byte must be 0xDB; the -128 entries
    // must not win. The present word 0x2A sets bits 1, 3 and 5, and 5180 is 0x143C, stored low
    // byte first as 3C 14.
    const bytes rx = host::air_dgram_rx(5180, rssi, kAuth.data(), kAuth.size());
    EXPECT_EQ(bytes(rx.begin(), rx.begin() + 16),
              (bytes{0x00, 0x00, 0x10, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x14, 0x40, 0x01, 0xDB, 0x00}));
    // The header's length field says 16, so the frame must start right there, unchanged and with
    // no FCS added.
    EXPECT_EQ(bytes(rx.begin() + 16, rx.end()), kAuth);
    /* A frame a MAC of the image sent: the capture's own header (TSFT
     * first), then the frame. */
    host::air_tx_report r;
    r.mhz = 2437;
    r.tsf = 0x0102030405060708ull;
    // Every rate_hi bit but AIR_PHY_SCHED is set, and the header expected below is built from a
    // null PHY of length 0. The other bits alone must therefore bring no PHY fields into the
    // capture.
    r.rate_hi = 0xFFFFFFFFu & ~hostlink::AIR_PHY_SCHED;
    r.frame = kAuth;
    const bytes tx = host::air_dgram_tx(r);
    EXPECT_EQ(tx, cat(hostlink::air_radiotap(r.tsf, 2437, nullptr, 0), kAuth));

    // The byte checks above have run by now, so a machine without tshark loses only the read-back
    // by an independent decoder.
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string pcap = test_support::run_path("air_dgram.pcap");
    // 127 is the pcap link type for 802.11 behind radiotap; under another type tshark would not
    // look for the radiotap fields asked for below.
    ASSERT_TRUE(test_support::pcap_write_bytes(pcap, test_support::pcap_bytes({rx, tx}, 127)));
    const std::string out = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator='|' -e radiotap.channel.freq -e radiotap.dbm_antsignal -e wlan.fc.type_subtype "
        "-e wlan.sa -e wlan.fixed.auth_seq");
    // The second line has nothing between its first two bars because the header of a sent frame
    // carries no signal field.
    EXPECT_EQ(out,
              "5180|-37|0x000b|02:0a:f5:10:20:50|0x0001\n"
              "2437||0x000b|02:0a:f5:10:20:50|0x0001\n");
}

TEST(AirDgram, AProgramsFrameGoesOnTheAirFromItsChannelWithItsSignal)
{
    /* Flags (FCS at the end), Channel 2437, dBm signal -50: the FCS is
     * dropped, the MHz and the signal taken. */
    const bytes hdr = {0x00, 0x00, 0x0F, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x10, 0x00, 0x85, 0x09, 0xA0, 0x00, 0xCE};
    host::air_dgram_in f;
    // The length is 15 bytes of header, 30 of frame and 4 of FCS, 49 in all. The joined vector is
    // a temporary that lives until this statement ends, so its data pointer is valid for the call
    // and no longer.
    ASSERT_EQ(host::air_dgram_parse(cat(cat(hdr, kAuth), {1, 2, 3, 4}).data(), hdr.size() + kAuth.size() + 4, &f),
              host::air_dgram_refusal::none);
    EXPECT_EQ(f.frame, kAuth);
    EXPECT_EQ(f.mhz, 2437u);
    EXPECT_TRUE(f.has_signal);
    EXPECT_FALSE(f.has_phy);
    uint8_t ta[6];
    ASSERT_TRUE(host::air_frame_ta(f.frame, ta));
    EXPECT_EQ(bytes(ta, ta + 6), bytes(kAuth.begin() + 10, kAuth.begin() + 16));
    /* AIR_SEND: MHz, the chains' RSSI (the combined signal on both), the frame. */
    EXPECT_EQ(host::air_dgram_send(f, f.mhz), cat({hostlink::AIR_SEND, 0x85, 0x09, 0xCE, 0xCE, 0x80, 0x80}, kAuth));

    /* No fields at all: the MHz the caller gives, the placed default chains. */
    const bytes bare = cat({0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}, kAuth);
    // The same f is parsed into again, so the 0 MHz below also shows that the 2437 of the datagram
    // before does not linger. The defaults sent are -40 (0xD8) and -42 (0xD6).
    ASSERT_EQ(host::air_dgram_parse(bare.data(), bare.size(), &f), host::air_dgram_refusal::none);
    EXPECT_EQ(f.mhz, 0u);
    EXPECT_EQ(host::air_dgram_send(f, 5180), cat({hostlink::AIR_SEND, 0x3C, 0x14, 0xD8, 0xD6, 0x80, 0x80}, kAuth));

    /* A Rate field: the frame goes with the PHY signalling of its rate. */
    const bytes rated = cat({0x00, 0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x6C}, kAuth);
    // Present bit 2 announces the Rate field, counted in units of 500 kb/s: 0x6C is 108, which
    // makes 54 Mb/s.
    ASSERT_EQ(host::air_dgram_parse(rated.data(), rated.size(), &f), host::air_dgram_refusal::none);
    EXPECT_TRUE(f.has_phy);
    const bytes send = host::air_dgram_send(f, 5180);
    // Seven bytes come ahead of the PHY block: the op, two of MHz and four of RSSI. The size must
    // exceed both together, so that some of the frame follows.
    ASSERT_GT(send.size(), 7u + hostlink::AIR_RX_PHY_BYTES);
    EXPECT_EQ(send[0], hostlink::AIR_SEND_PHY);

    /* Frames without a transmitter of their own. */
    const bytes ack = {0xD4, 0x00, 0x00, 0x00, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};
    // An ACK ends after its receiver address, so there are no bytes 10 to 15 to take a transmitter
    // from.
    EXPECT_FALSE(host::air_frame_ta(ack, ta));
    bytes group = kAuth;
    // Sets the group bit in the first byte of the transmitter address, turning 0x02 into 0x03. A
    // group address names no single station, so it must be refused although the frame is long
    // enough.
    group[10] |= 1;
    EXPECT_FALSE(host::air_frame_ta(group, ta));
}

struct refusal_case {
    const char *name;
    bytes dgram;
    host::air_dgram_refusal want;
};

// The rows sit on both sides of each limit: 9 bytes of frame are too few and 10 pass, 7991 pass
// and 7992 are too many. The minimum counts after the FCS is taken off, so 10 bytes with an FCS
// leave 6 and fail. Present bits that promise more than the header holds are no reason to refuse.
TEST(AirDgram, DatagramsThatDoNotReadAreRefusedWithTheirReason)
{
    using R = host::air_dgram_refusal;
    // The smallest radiotap header: version 0, length 8 and an empty present word.
    const bytes rt = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
    const refusal_case cases[] = {
        {"empty", {}, R::short_datagram},
        {"shorter than a radiotap header", {0, 0, 8, 0, 0}, R::short_datagram},
        {"radiotap version 1", cat({0x01, 0x00, 0x08, 0x00, 0, 0, 0, 0}, kAuth), R::radiotap_version},
        {"radiotap length 4", cat({0x00, 0x00, 0x04, 0x00, 0, 0, 0, 0}, kAuth), R::radiotap_length},
        {"radiotap length past the datagram", cat({0x00, 0x00, 0xFF, 0x00, 0, 0, 0, 0}, kAuth), R::radiotap_length},
        {"no frame", rt, R::frame_short},
        {"a frame of 9 bytes", cat(rt, bytes(9, 0xD4)), R::frame_short},
        {"a 10-byte frame whose FCS leaves 6",
         cat({0x00, 0x00, 0x09, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10}, bytes(10, 0xD4)),
         R::frame_short},
        {"a frame of 7992 bytes", cat(rt, bytes(7992, 0x88)), R::frame_long},
        {"a datagram past 64 KiB", cat(rt, bytes(host::AIR_DGRAM_MAX, 0x88)), R::long_datagram},
        {"a failed FCS", cat({0x00, 0x00, 0x09, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40}, kAuth), R::bad_fcs},
        {"a 10-byte ACK", cat(rt, bytes(10, 0xD4)), R::none},
        {"a frame of 7991 bytes", cat(rt, bytes(7991, 0x88)), R::none},
        {"present words chained past the header",
         cat({0x00, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, kAuth),
         R::none},
        {"fields past the header's length", cat({0x00, 0x00, 0x08, 0x00, 0x0F, 0x00, 0x00, 0x00}, kAuth), R::none},
    };
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.name);
        host::air_dgram_in f;
        EXPECT_EQ(host::air_dgram_parse(c.dgram.data(), c.dgram.size(), &f), c.want);
        // The text must be empty for none and only for none, so a new reason without a text of its
        // own fails once it has a row here.
        EXPECT_EQ(std::string(host::air_dgram_refusal_text(c.want)).empty(), c.want == R::none);
    }
}

TEST(AirDgram, ReceivedDataFramesSayWhatTheyCarry)
{
    // A QoS data frame towards the access point: 26 bytes of header, the last two being QoS
    // control, so the LLC header starts at byte 26.
    const bytes hdr = {0x88, 0x01, 0x00, 0x00, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x02, 0x0a, 0xf5,
                       0x10, 0x20, 0x50, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x10, 0x00, 0x00, 0x00};
    const bytes llc_arp = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x06};
    const bytes arp = {0x00, 0x01, 0x08, 0x00, 6,    4,    0x00, 0x02, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x50,
                       192,  168,  1,    20,   0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 192,  168,  1,    1};
    bytes req = arp;
    // Byte 7 is the low byte of the ARP operation, 2 for a reply and 1 for a request. The
    // addresses stay the same, so the sender .20 now asks for .1.
    req[7] = 1;
    bytes ip = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00, 0x45, 0, 0,   28,  0, 1,
                0,    0,    64,   17,   0,    0,    192,  168,  1,    1, 192, 168, 1, 20};
    bytes protected_hdr = hdr;
    // 0x40 is the Protected Frame bit. The row below puts a readable LLC header behind it, and the
    // answer must still be protected, as the bit decides before the body is read.
    protected_hdr[1] |= 0x40;
    bytes null = hdr;
    // 0xC8 is QoS Null, a data subtype without a body. It is as long as the bare hdr row, yet one
    // reads as no data and the other as cut short, so the subtype has to be looked at before the
    // length.
    null[0] = 0xC8;
    const struct {
        bytes frame;
        const char *want;
    } cases[] = {
        {cat(cat(hdr, llc_arp), arp), "ARP reply 192.168.1.20 is-at 02:0a:f5:10:20:50 to 192.168.1.1"},
        {cat(cat(hdr, llc_arp), req), "ARP request who-has 192.168.1.1 tell 192.168.1.20"},
        {cat(cat(hdr, llc_arp), bytes(arp.begin(), arp.begin() + 20)), "ARP, cut short"},
        {cat(hdr, ip), "IPv4 192.168.1.1 -> 192.168.1.20 protocol 17"},
        {cat(hdr, {0xAA, 0xAA, 0x03, 0, 0, 0, 0x88, 0x8E}), "EAPOL"},
        {cat(hdr, {0xAA, 0xAA, 0x03, 0, 0, 0, 0x86, 0xDD}), "ethertype 0x86dd"},
        {cat(hdr, {1, 2, 3, 4, 5, 6, 7, 8}), "no LLC header"},
        {cat(protected_hdr, llc_arp), "protected"},
        {null, "no data"},
        {hdr, "cut short"},
        {kAuth, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::rx_data_describe(c.frame.data(), c.frame.size()), c.want);
}

}  // namespace
