/*
 * The air as a medium: the one capture of everything it carries (both
 * ways, with the control responses of the MAC and of the air's receivers,
 * in air order on the air's clock), frames put on the air at a TSF, and
 * frames an outside radio's capture holds put on the air as it gives
 * them, read back by tshark.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/air_radiotap.h"
#include "hostlink/hostlink.h"
#include "hw/hw_air.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using namespace hw_air;
using bytes = std::vector<uint8_t>;

alignas(64) uint8_t g_mem[8192];

const uint8_t kSta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kQuiet[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
const uint8_t kOwn[6] = {0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/* A management frame (fc0) to ra from ta with sequence number seq. */
bytes mgmt(uint8_t fc0, const uint8_t *ra, const uint8_t *ta, uint16_t seq = 0)
{
    bytes f = {fc0, 0, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), {(uint8_t)(seq << 4), (uint8_t)(seq >> 4), 1, 2, 3, 4, 5, 6});
    return f;
}

/* A QoS data frame of TID 0 to ra from ta, sequence number seq. */
bytes qos_data(const uint8_t *ra, const uint8_t *ta, uint16_t seq)
{
    bytes f = {0x88, 0x02, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), {(uint8_t)(seq << 4), (uint8_t)(seq >> 4), 0, 0, 0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00});
    return f;
}

/* A control frame of fc0 to ra from ta with a duration, and the BAR
 * control and starting sequence for a BlockAckReq. */
bytes control(uint8_t fc0, const uint8_t *ra, const uint8_t *ta, uint16_t dur = 0, uint16_t ssn = 0)
{
    bytes f = {fc0, 0, (uint8_t)dur, (uint8_t)(dur >> 8)};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), ta, ta + 6);
    if (fc0 == 0x84)
        f.insert(f.end(), {0x04, 0x00, (uint8_t)(ssn << 4), (uint8_t)(ssn >> 4)});
    return f;
}

uint64_t bus_of(const void *p) { return (uint64_t)(uintptr_t)p; }

class HwAirMedium : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install());
        reset();
        /* The PPDU statuses an earlier test left waiting for buffers. */
        hw_rx_status::air_reset();
        memset(g_mem, 0, sizeof(g_mem));
        kora_bus_map_set(0, (uint32_t)(uintptr_t)g_mem, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        hw_model::deassert_line(STATUS_LINE);
        hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0);
        hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0);
        hwio_write(reg(0, REG_CHAN), 5180);
        for (uint32_t i = 0; i < 8; i++)
            post(g_mem + 4096 + 512 * i, 512);
        place_sta(kSta, -37);
        place_sta(kQuiet, -50);
        ASSERT_TRUE(silence(kQuiet, true));
    }
    void TearDown() override
    {
        reset();
        kora_sim::bus_map_reset();
    }
    uint32_t handoff(const bytes &f, uint32_t cookie)
    {
        memcpy(g_mem, f.data(), f.size());
        hwio_write(reg(0, REG_TX_ADDR_LO), (uint32_t)bus_of(g_mem));
        hwio_write(reg(0, REG_TX_ADDR_HI), 0);
        hwio_write(reg(0, REG_TX_LEN), (uint32_t)f.size());
        hwio_write(reg(0, REG_TX_TID), 17);
        hwio_write(reg(0, REG_TX_COOKIE), cookie);
        hwio_write(reg(0, REG_TX_GO), 1);
        return hwio_read(reg(0, REG_TX_RESULT));
    }
    void post(uint8_t *buf, uint32_t len)
    {
        hwio_write(reg(0, REG_RXBUF_ADDR_LO), (uint32_t)bus_of(buf));
        hwio_write(reg(0, REG_RXBUF_ADDR_HI), 0);
        hwio_write(reg(0, REG_RXBUF_LEN), len);
        hwio_write(reg(0, REG_RXBUF_POST), 1);
    }
    static void place_sta(const uint8_t *a, int8_t rssi)
    {
        station s;
        memcpy(s.addr, a, 6);
        s.mhz = 5180;
        s.rssi[0] = rssi;
        s.rssi[1] = (int8_t)(rssi - 3);
        place(s);
    }
    /* The capture as a file, and tshark's fields of it, one line per
     * frame. */
    static std::string tshark(const std::string &name, const std::string &fields)
    {
        const std::string path = test_support::run_path(name + ".pcap");
        EXPECT_TRUE(test_support::pcap_write_bytes(path, air_pcap_bytes(air_capture())));
        return test_support::shell_output("tshark -r " + path + " -T fields -E separator=, " + fields + " 2>/dev/null");
    }
};

/* A scheduler frame of an A-MPDU's subframe (last: its last one). */
tx_frame subframe(uint16_t seq, bool last)
{
    tx_frame f;
    f.phy.preamble = 3, f.phy.mcs = 7, f.phy.nss = 2, f.phy.bw = 2;
    f.phy.ampdu = true;
    f.phy.ampdu_last = last;
    f.sched_id = 9;
    f.bytes = qos_data(kSta, kOwn, seq);
    return f;
}

TEST_F(HwAirMedium, OneCaptureHoldsBothWaysInAirOrderWithEveryControlResponse)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    ASSERT_EQ(send_from(kSta, mgmt(0xB0, kOwn, kSta, 1)), 1u); /* the station's request, acknowledged */
    ASSERT_EQ(handoff(mgmt(0xB0, kSta, kOwn, 2), 1), 0u);      /* the image's answer, acknowledged */
    ASSERT_EQ(handoff(mgmt(0x80, kBcast, kOwn, 3), 2), 0u);    /* a beacon: no answer */
    ASSERT_EQ(handoff(mgmt(0xC0, kQuiet, kOwn, 4), 3), 0u);    /* to a silent receiver: no answer */
    for (uint16_t s = 10; s < 13; s++)
        transmitted(subframe(s, s == 12));                           /* one BlockAck of the three */
    ASSERT_EQ(handoff(control(0x84, kSta, kOwn, 0, 40), 4), 0u);     /* BlockAckReq: BlockAck */
    ASSERT_EQ(handoff(control(0xB4, kSta, kOwn, 500), 5), 0u);       /* RTS: CTS */
    ASSERT_EQ(send_from(kSta, control(0xB4, kOwn, kSta, 300)), 1u);  /* RTS to the MAC: its CTS */
    ASSERT_EQ(send_from(kSta, control(0x84, kOwn, kSta, 0, 7)), 1u); /* BlockAckReq to the MAC */

    const std::string got = tshark("medium",
                                   "-e wlan.fc.type_subtype -e wlan.ra -e wlan.ta -e wlan.ba.basic.tidinfo"
                                   " -e wlan.fixed.ssc.sequence -e wlan.ba.bm");
    const std::string sta = "02:11:22:33:44:55", own = "00:03:7f:10:20:30";
    const std::string want =
        "0x000b," + own + "," + sta + ",,,\n" + "0x001d," + sta + ",,,,\n" + /* MAC's ACK */
        "0x000b," + sta + "," + own + ",,,\n" + "0x001d," + own + ",,,,\n" + /* station's ACK */
        "0x0008,ff:ff:ff:ff:ff:ff," + own + ",,,\n" + "0x000c,02:11:22:33:44:66," + own + ",,,\n" + "0x0028," + sta +
        "," + own + ",,,\n" + "0x0028," + sta + "," + own + ",,,\n" + "0x0028," + sta + "," + own + ",,,\n" +
        "0x0019," + own + "," + sta + ",0x0000,10,0700000000000000\n" + "0x0018," + sta + "," + own + ",0x0000,40,\n" +
        "0x0019," + own + "," + sta + ",0x0000,40,0000000000000000\n" + "0x001b," + sta + "," + own + ",,,\n" +
        "0x001c," + own + ",,,,\n" + "0x001b," + own + "," + sta + ",,,\n" + "0x001c," + sta + ",,,,\n" + "0x0018," +
        own + "," + sta + ",0x0000,7,\n" + "0x0019," + sta + "," + own + ",0x0000,7,0000000000000000\n";
    EXPECT_EQ(got, want);

    /* Air order on the air's clock: each frame after the one before it
     * ended; an answer SIFS after the frame it answers. */
    const std::vector<air_record> cap = air_capture();
    ASSERT_EQ(cap.size(), 18u);
    for (size_t i = 1; i < cap.size(); i++)
        EXPECT_GT(cap[i].tsf, cap[i - 1].tsf) << i;
    const air_record &req = cap[0], &ack = cap[1];
    EXPECT_EQ(ack.tsf, req.tsf + airtime_us(req.bytes.size() - req.rt_len, 5180, nullptr) + SIFS_5G_US);
    EXPECT_EQ(ack.from, origin::mac_response);
    EXPECT_EQ(cap[3].from, origin::peer_response);
    EXPECT_EQ(req.from, origin::air);
    EXPECT_EQ(cap[2].from, origin::image);

    /* The radio's reception of the station's frames: the signal of its
     * strongest chain, the noise floor, each chain's signal and antenna;
     * the pcap time stamps are the TSFT. */
    EXPECT_EQ(tshark("medium_rx",
                     "-e radiotap.dbm_antsignal -e radiotap.dbm_antnoise -e radiotap.antenna -Y "
                     "'frame.number == 1'"),
              "-37,-37,-40,-95,0,1\n");
    std::ostringstream t;
    t << req.tsf / 1000000u << "." << std::string(6 - std::to_string(req.tsf % 1000000u).size(), '0')
      << req.tsf % 1000000u;
    EXPECT_EQ(tshark("medium_time", "-e radiotap.mactime -e frame.time_epoch -Y 'frame.number == 1'"),
              std::to_string(req.tsf) + "," + t.str() + "000\n");
}

TEST_F(HwAirMedium, TheHookSeesEveryFrameInTheCapturesOrder)
{
    std::vector<bytes> seen;
    on_air_frame([&seen](const air_record &r) { seen.push_back(r.bytes); });
    ASSERT_EQ(send_from(kSta, mgmt(0xB0, kOwn, kSta, 1)), 1u);
    ASSERT_EQ(handoff(mgmt(0xB0, kSta, kOwn, 2), 1), 0u);
    transmitted(subframe(1, false));
    transmitted(subframe(2, true));
    on_air_frame(nullptr);
    ASSERT_EQ(send_from(kSta, mgmt(0xB0, kOwn, kSta, 3)), 1u);
    const std::vector<air_record> cap = air_capture();
    ASSERT_EQ(seen.size(), 7u);
    ASSERT_EQ(cap.size(), 9u);
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_EQ(seen[i], cap[i].bytes) << i;
}

/* The users of one multi-user PPDU start together in the capture, even
 * when a frame of the hand-off port and one of another scheduler command
 * went on the air between the hand-overs of its users. */
TEST_F(HwAirMedium, TheUsersOfOnePpduStartTogetherWhateverWentOnTheAirBetweenThem)
{
    auto user = [](const uint8_t *ra, uint32_t sched_id, bool further) {
        tx_frame f;
        f.phy.preamble = 5, f.phy.mcs = 7, f.phy.nss = 1, f.phy.bw = 2;
        f.phy.mu = f.phy.ampdu = f.phy.ampdu_last = true;
        f.sched_id = sched_id;
        f.same_ppdu = further;
        f.bytes = qos_data(ra, kOwn, 1);
        return f;
    };
    transmitted(user(kSta, 21, false));
    ASSERT_EQ(handoff(mgmt(0xB0, kSta, kOwn, 2), 1), 0u);
    transmitted(user(kSta, 22, false));
    transmitted(user(kQuiet, 21, true));
    std::vector<air_record> own;
    for (const air_record &r : air_capture())
        if (r.from == origin::image)
            own.push_back(r);
    ASSERT_EQ(own.size(), 4u);
    EXPECT_EQ(own[3].tsf, own[0].tsf) << "the PPDU's second user";
    EXPECT_GT(own[1].tsf, own[0].tsf) << "the hand-off frame after the PPDU's first user";
    EXPECT_GT(own[2].tsf, own[1].tsf) << "the other command's PPDU after the hand-off frame";
}

/* Two threads put frames on the air at once: the second one's hand-over
 * of its records waits while the first one's hook runs, so that when it
 * returns its frame has reached the hook, on its own thread, before
 * anything it does next. */
TEST_F(HwAirMedium, AFrameHasReachedTheHookWhenItsThreadGoesOn)
{
    std::mutex lock;
    std::condition_variable cv;
    bool first_in_hook = false, release = false;
    std::vector<bytes> seen;
    const bytes second = qos_data(kSta, kOwn, 21);
    on_air_frame([&](const air_record &r) {
        std::unique_lock<std::mutex> g(lock);
        seen.push_back(bytes(r.bytes.begin() + (std::ptrdiff_t)r.rt_len, r.bytes.end()));
        if (!first_in_hook) {
            first_in_hook = true;
            cv.notify_all();
            cv.wait(g, [&] { return release; });
        }
    });
    std::thread a([] { transmitted(subframe(20, true)); });
    {
        std::unique_lock<std::mutex> g(lock);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return first_in_hook; }));
    }
    bool second_seen_at_return = false;
    std::thread b([&] {
        tx_frame f = subframe(21, true);
        transmitted(f);
        std::lock_guard<std::mutex> g(lock);
        for (const bytes &x : seen)
            second_seen_at_return = second_seen_at_return || x == second;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> g(lock);
        release = true;
    }
    cv.notify_all();
    a.join();
    b.join();
    on_air_frame(nullptr);
    EXPECT_TRUE(second_seen_at_return) << "the second thread went on with its frame still undelivered";
}

/* The radiotap header of a received frame as an outside radio's capture
 * holds it: flags (bad FCS, FCS carried), the rate, the channel and an
 * antenna signal. */
bytes rtap(uint8_t flags, uint32_t mhz, int8_t signal)
{
    bytes b = {
        0, 0, 16, 0, 0x2E, 0, 0, 0, flags, 12, (uint8_t)mhz, (uint8_t)(mhz >> 8), 0x40, 0x01, (uint8_t)signal, 0};
    return b;
}

TEST_F(HwAirMedium, InjectedFramesReachTheMacAsTheRadioGivesThemOrAreRefusedWithAReason)
{
    struct row {
        const char *what;
        bytes in;
        bool taken;
        rx_fate fate;
        const char *why; /* a part of the refusal's text */
    };
    auto with = [](bytes h, const bytes &f) {
        h.insert(h.end(), f.begin(), f.end());
        return h;
    };
    const bytes req = mgmt(0xB0, kOwn, kSta, 5);
    bytes fcs_carried = with(rtap(0x10, 5180, -30), req);
    fcs_carried.insert(fcs_carried.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    bytes bad_version = with(rtap(0, 5180, -30), req);
    bad_version[0] = 1;
    bytes long_hdr = with(rtap(0, 5180, -30), req);
    long_hdr[2] = 0xFF;
    const row rows[] = {
        {"a frame", with(rtap(0, 5180, -30), req), true, rx_fate::delivered, ""},
        {"its FCS carried", fcs_carried, true, rx_fate::delivered, ""},
        {"a bad FCS", with(rtap(0x40, 5180, -30), req), true, rx_fate::fcs_error, ""},
        {"another channel", with(rtap(0, 2412, -30), req), true, rx_fate::off_channel, ""},
        {"no radiotap", req, false, rx_fate::delivered, "radiotap"},
        {"a header of version 1", bad_version, false, rx_fate::delivered, "radiotap"},
        {"a header longer than the bytes", long_hdr, false, rx_fate::delivered, "radiotap"},
        {"a header cut short", bytes{0, 0, 16}, false, rx_fate::delivered, "radiotap"},
        {"9 bytes of frame", with(rtap(0, 5180, -30), bytes(9, 0xD4)), false, rx_fate::delivered, "shorter"},
        {"an FCS alone", with(rtap(0x10, 5180, -30), bytes(4, 0)), false, rx_fate::delivered, "shorter"},
        {"a frame too long", with(rtap(0, 5180, -30), bytes(FRAME_MAX + 1, 0)), false, rx_fate::delivered, "longer"},
    };
    for (const row &r : rows) {
        reset();
        hwio_write(reg(0, REG_CHAN), 5180);
        post(g_mem + 4096, 512);
        std::string why;
        EXPECT_EQ(inject(r.in.data(), r.in.size(), 0, &why), r.taken) << r.what << ": " << why;
        const rx_counters c = counters(0);
        if (!r.taken) {
            EXPECT_NE(why.find(r.why), std::string::npos) << r.what << ": " << why;
            EXPECT_EQ(air_capture().size(), 0u) << r.what;
            continue;
        }
        EXPECT_EQ(c.delivered, r.fate == rx_fate::delivered ? 1u : 0u) << r.what;
        EXPECT_EQ(c.fcs_error, r.fate == rx_fate::fcs_error ? 1u : 0u) << r.what;
        EXPECT_EQ(c.off_channel, r.fate == rx_fate::off_channel ? 1u : 0u) << r.what;
        /* The frame as the MAC took it, without its FCS, at the signal the
         * capture gave; an ACK only for a frame the MAC took. */
        const std::vector<air_record> cap = air_capture();
        ASSERT_EQ(cap.size(), r.fate == rx_fate::delivered ? 2u : 1u) << r.what;
        EXPECT_EQ(bytes(cap[0].bytes.begin() + (long)cap[0].rt_len, cap[0].bytes.end()), req) << r.what;
        if (r.fate == rx_fate::delivered) {
            EXPECT_EQ(hwio_read(reg(0, REG_RX_LEN)), req.size()) << r.what;
            EXPECT_EQ(hwio_read(reg(0, REG_RX_RSSI)) & 0xFFFFu, 0xE2E2u) << r.what << ": -30 on chains 0 and 1";
        }
    }
}

TEST_F(HwAirMedium, ABadFcsShowsInTheCaptureAndDrawsNoAcknowledgement)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    rx_frame f;
    f.mhz = 5180;
    f.has_phy = true;
    f.phy.bad_fcs = true;
    f.bytes = mgmt(0xB0, kOwn, kSta, 1);
    EXPECT_EQ(send(f), 0u);
    EXPECT_EQ(counters(0).fcs_error, 1u);
    EXPECT_EQ(hwio_read(reg(0, REG_RX_COUNT)), 0u) << "not delivered";
    EXPECT_EQ(tshark("badfcs", "-e wlan.fc.type_subtype -e radiotap.flags.badfcs"), "0x000b,1\n");
}

bool wait_for(const std::function<bool()> &done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(HwAirMedium, FramesPutOnTheAirAtATsfGoThenInTsfOrder)
{
    rx_frame a, b;
    a.mhz = b.mhz = 5180;
    a.bytes = mgmt(0xB0, kOwn, kSta, 1);
    b.bytes = mgmt(0xB0, kOwn, kSta, 2);
    const uint64_t now = air_tsf();
    send_at(b, now + 60000);
    send_at(a, now + 30000);
    EXPECT_EQ(timed_waiting(), 2u);
    EXPECT_EQ(counters(0).delivered, 0u) << "nothing before its time";
    ASSERT_TRUE(wait_for([] { return counters(0).delivered == 2; }, 20000));
    const std::vector<air_record> cap = air_capture();
    ASSERT_GE(cap.size(), 4u);
    EXPECT_EQ(bytes(cap[0].bytes.begin() + (long)cap[0].rt_len, cap[0].bytes.end()), a.bytes);
    EXPECT_GE(cap[0].tsf, now + 30000);
    EXPECT_EQ(bytes(cap[2].bytes.begin() + (long)cap[2].rt_len, cap[2].bytes.end()), b.bytes);
    EXPECT_GE(cap[2].tsf, now + 60000);
    EXPECT_EQ(timed_waiting(), 0u);

    /* A time already passed goes at once; reset forgets what waits. */
    send_at(a, now);
    EXPECT_EQ(counters(0).delivered, 3u);
    send_at(a, air_tsf() + 10000000u);
    reset();
    EXPECT_EQ(timed_waiting(), 0u);
}

/* AIR_SEND_AT as the host link carries it: flags, the time, then an
 * AIR_SEND_PHY body (MHz, RSSI, PHY, frame). */
bytes send_at_payload(uint8_t flags, uint64_t t, const bytes &frame)
{
    bytes p = {hostlink::AIR_SEND_AT, flags};
    for (int i = 0; i < 8; i++)
        p.push_back((uint8_t)(t >> (8 * i)));
    p.insert(p.end(), {0x3C, 0x14, 0xD6, 0xD3, 0x80, 0x80});
    p.insert(p.end(), hostlink::AIR_RX_PHY_BYTES, 0);
    p.insert(p.end(), frame.begin(), frame.end());
    return p;
}

TEST_F(HwAirMedium, TheHostsPlayStartsWithItsLastFrameAndKeepsItsSpacingOnTheAirsClock)
{
    /* Three frames 5 ms apart: nothing goes before the last one came. */
    const uint8_t play = hostlink::AIR_AT_PLAY, end = hostlink::AIR_AT_END;
    bytes p = send_at_payload(play, 0, mgmt(0xB0, kOwn, kSta, 1));
    link_frame(p.data(), p.size());
    p = send_at_payload(0, 5000, mgmt(0xB0, kOwn, kSta, 2));
    link_frame(p.data(), p.size());
    EXPECT_EQ(counters(0).delivered, 0u);
    EXPECT_EQ(timed_waiting(), 0u) << "the play waits for its last frame";
    p = send_at_payload(end, 10000, mgmt(0xB0, kOwn, kSta, 3));
    link_frame(p.data(), p.size());
    /* The first goes before the call returns; the later ones keep their
     * spacing on the air's running clock (the capture's TSFs below), so a
     * slow test thread may already see the second. */
    EXPECT_GE(counters(0).delivered, 1u) << "the first at once";
    ASSERT_TRUE(wait_for([] { return counters(0).delivered == 3; }, 20000));
    std::vector<uint64_t> at;
    for (const air_record &r : air_capture())
        if (r.from == origin::air)
            at.push_back(r.tsf);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_GE(at[1] - at[0], 5000u);
    EXPECT_GE(at[2] - at[0], 10000u);
    EXPECT_EQ((uint32_t)(hwio_read(reg(0, REG_RX_RSSI)) & 0xFFFFu), 0xD3D6u) << "the play's RSSI";

    /* At a TSF: it waits for it; one cut short is no frame. */
    const uint64_t t = air_tsf() + 30000;
    p = send_at_payload(hostlink::AIR_AT_TSF, t, mgmt(0xB0, kOwn, kSta, 4));
    link_frame(p.data(), p.size());
    EXPECT_EQ(timed_waiting(), 1u);
    link_frame(p.data(), hostlink::AIR_SEND_AT_HEAD_BYTES + 6);
    EXPECT_EQ(timed_waiting(), 1u);
    ASSERT_TRUE(wait_for([] { return counters(0).delivered == 4; }, 20000));
    uint64_t last = 0;
    for (const air_record &r : air_capture())
        if (r.from == origin::air)
            last = r.tsf;
    EXPECT_GE(last, t) << "on the air at its TSF or after";
}

TEST(HwAirRadiotap, AReceivedFramesHeaderGoldenBytesAndReadBack)
{
    hostlink::air_rx_report rx;
    rx.signal = -37;
    rx.chain[0] = -37;
    rx.chain[1] = -40;
    rx.noise = -95;
    rx.bad_fcs = true;
    const bytes got = hostlink::air_radiotap(0x0102030405060708ull, 5180, nullptr, 0, &rx);
    /* Present: TSFT, flags, rate, channel, signal, noise, next radiotap
     * namespace and more; each chain's namespace with its signal and
     * antenna; then the fields, the chains' last. */
    const bytes want = {0x00, 0x00, 0x24, 0x00, 0x6F, 0x00, 0x00, 0xA0, 0x20, 0x08, 0x00, 0xA0,
                        0x20, 0x08, 0x00, 0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                        0x40, 0x0C, 0x3C, 0x14, 0x40, 0x01, 0xDB, 0xA1, 0xDB, 0x00, 0xD8, 0x01};
    EXPECT_EQ(got, want);
    hostlink::air_rx_phy phy;
    uint32_t mhz = 0;
    size_t len = 0;
    ASSERT_TRUE(hostlink::air_radiotap_parse(got.data(), got.size(), &phy, &mhz, &len));
    EXPECT_EQ(len, got.size());
    EXPECT_EQ(mhz, 5180u);
    EXPECT_TRUE(phy.bad_fcs);
    hostlink::air_rx_signals sig;
    ASSERT_TRUE(hostlink::air_radiotap_signals(got.data(), got.size(), &sig));
    EXPECT_EQ(sig.combined, -37);
    EXPECT_EQ(sig.chain[0], -37);
    EXPECT_EQ(sig.chain[1], -40);
    EXPECT_EQ(sig.chain[2], -128);
}

}  // namespace
