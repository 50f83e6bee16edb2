// What the air's stations read of a Trigger frame: the Common Info's type,
// UL Length and UL BW and each User Info up to the padding, for Basic
// Triggers (whose users carry a dependent byte) and BSRPs; other frames,
// and frames cut short, are no Trigger they answer; the Special User Info
// of an EHT Trigger names no station.  And the answer's
// power headroom: a UPH A-Control, unless a BSR takes the HT Control.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostlink/hostlink.h"
#include "hw/hw_air.h"
#include "hw/hw_tb_resp.h"
#include "tests/support/air_uplink.h"

namespace {

const uint8_t kAp[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};

std::vector<uint8_t> cut(std::vector<uint8_t> b, size_t drop)
{
    b.resize(b.size() - drop);
    return b;
}

std::vector<uint8_t> padded(std::vector<uint8_t> b)
{
    b.insert(b.end(), 12, 0xFF);
    return b;
}

TEST(HwTbRespParse, BasicTriggersAndBsrpsGiveTheirUsersUpToThePaddingOrTheEnd)
{
    const std::vector<uint8_t> basic = air_uplink::trigger(kAp, 0, 2, {1, 2});
    const std::vector<uint8_t> bsrp = air_uplink::trigger(kAp, 4, 3, {7, 8, 9});
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t type, bw;
        std::vector<uint16_t> aids;
        uint32_t ru0 = 37; /* the first user's RU */
    };
    const std::vector<row> rows = {
        {"a Basic Trigger", basic, true, 0, 2, {1, 2}},
        {"a BSRP", bsrp, true, 4, 3, {7, 8, 9}},
        {"padding ends the users", padded(basic), true, 0, 2, {1, 2}},
        {"a user cut short ends them", cut(basic, 1), true, 0, 2, {1}},
        {"a BSRP user cut short", cut(bsrp, 3), true, 4, 3, {7, 8}},
        {"an EHT Trigger's Special User Info names no station",
         air_uplink::trigger(kAp, 4, 3, {2007, 7, 8}),
         true,
         4,
         3,
         {7, 8},
         38},
        {"no users", air_uplink::trigger(kAp, 0, 0, {}), true, 0, 0, {}},
        {"a BFRP is not answered here", air_uplink::trigger(kAp, 1, 0, {1}), false, 0, 0, {}},
        {"an MU-RTS", air_uplink::trigger(kAp, 3, 0, {1}), false, 0, 0, {}},
        {"no Common Info", std::vector<uint8_t>(basic.begin(), basic.begin() + 23), false, 0, 0, {}},
        {"a QoS Null", std::vector<uint8_t>(30, 0xC8), false, 0, 0, {}},
        {"empty", {}, false, 0, 0, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_tb_resp::trigger_frame t;
        ASSERT_EQ(hw_tb_resp::trigger_parse(r.bytes.data(), r.bytes.size(), &t), r.ok);
        if (!r.ok)
            continue;
        EXPECT_EQ(t.type, r.type);
        EXPECT_EQ(t.bw, r.bw);
        EXPECT_EQ(t.ul_len, 100u);
        EXPECT_EQ(std::vector<uint8_t>(t.ta, t.ta + 6), std::vector<uint8_t>(kAp, kAp + 6));
        ASSERT_EQ(t.users.size(), r.aids.size());
        for (size_t i = 0; i < t.users.size(); i++) {
            EXPECT_EQ(t.users[i].aid12, r.aids[i]);
            EXPECT_EQ(t.users[i].ru, r.ru0 + i);
            EXPECT_EQ(t.users[i].mcs, 7u);
            EXPECT_EQ(t.users[i].target_rssi, 60u);
        }
    }
}

TEST(HwTbRespAnswer, APowerHeadroomGoesInAUphControlUnlessABsrTakesTheHtControl)
{
    hw_tb_resp::trigger t;
    t.type = hw_tb_resp::TRIG_BASIC;
    struct row {
        const char *what;
        int8_t headroom;
        bool bsr, data;
        bool ht_valid, null_valid;
        uint32_t control_id, uph;
    };
    const std::vector<row> rows = {
        {"data with a headroom of 17 dB", 17, false, true, true, false, 4, 17},
        {"a QoS Null with a headroom of 0 dB", 0, false, false, false, true, 4, 0},
        {"no headroom: no HT Control", -1, false, true, false, false, 0, 0},
        {"a BSR takes the HT Control", 9, true, true, true, false, 3, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_tb_resp::station s;
        s.headroom = r.headroom;
        s.bsr = r.bsr;
        s.queue[0] = r.data ? 3000 : 0;
        s.sent_bytes = r.data ? 1500 : 0;
        const std::vector<hw_rx_status::tb_user> u = hw_tb_resp::users(t, {s});
        ASSERT_EQ(u.size(), 1u);
        EXPECT_EQ(u[0].ht_valid, r.ht_valid);
        EXPECT_EQ(u[0].ht_null_valid, r.null_valid);
        const uint32_t ht = r.ht_valid ? u[0].ht_control : r.null_valid ? u[0].ht_control_null : 0u;
        if (!r.ht_valid && !r.null_valid)
            continue;
        EXPECT_EQ(ht & 3u, 3u) << "HE variant";
        EXPECT_EQ((ht >> 2) & 0xFu, r.control_id);
        if (r.control_id == 4)
            EXPECT_EQ((ht >> 6) & 0xFFu, r.uph);
    }
    EXPECT_EQ(hw_tb_resp::fdrssi_byte(-128), 0u) << "no reading";
    EXPECT_EQ(hw_tb_resp::fdrssi_byte(-60), 128u - 60u - hw_tb_resp::REPORT_PWR_REF);
    EXPECT_EQ(hw_tb_resp::fdrssi_byte(-127), 1u) << "a reading is never 0";
}

/* The answer as the air carries it (golden bytes): a QoS Null to the
 * access point with the Queue Size of its busiest TID, and, when the
 * station sends an A-Control, the HT Control behind the QoS Control with
 * the Order bit set; the user status names the rate the station sent at. */
TEST(HwTbRespAnswer, TheAnswerFrameCarriesTheAControlOfItsStatus)
{
    const uint8_t sta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
    hw_tb_resp::station s;
    s.bsr = true;
    s.queue[0] = 4000; /* 250 units of 16 bytes */
    s.mcs = 7, s.nss = 1;
    const std::vector<uint8_t> f = hw_tb_resp::answer_frame(hw_tb_resp::TRIG_BSRP, kAp, sta, s, 0x123);
    const std::vector<uint8_t> want = {
        0xC8, 0x81,
        0x00, 0x00, /* QoS Null, To DS, +HTC */
        0x02, 0x0A,
        0xF5, 0x10,
        0x20, 0x31, /* BSSID */
        0x02, 0x0A,
        0xF5, 0x10,
        0x20, 0x40, /* the station */
        0x02, 0x0A,
        0xF5, 0x10,
        0x20, 0x31,                         /* destination */
        0x30, 0x12,                         /* sequence 0x123 */
        0x10, hw_tb_resp::qsize_byte(4000), /* TID 0 with its Queue Size */
        0x0F, 0x0C,
        0x00, 0xFA, /* BSR: Delta TID 3, scale 0, all 250 */
    };
    EXPECT_EQ(f, want);
    EXPECT_EQ(hw_tb_resp::answer_ht_control(s), 0xFA000C0Fu);
    const hw_tb_resp::trigger t{hw_tb_resp::TRIG_BSRP, 1, 2, 0, 0};
    const std::vector<hw_rx_status::tb_user> u = hw_tb_resp::users(t, {s});
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].mcs, 7u);
    EXPECT_EQ(u[0].nss, 1u);
    EXPECT_EQ(u[0].ht_control_null, 0xFA000C0Fu) << "the frame and the status carry one A-Control";
    /* Without a BSR or a headroom: no HT Control, no Order bit. */
    hw_tb_resp::station q;
    const std::vector<uint8_t> g = hw_tb_resp::answer_frame(hw_tb_resp::TRIG_BSRP, kAp, sta, q, 0);
    ASSERT_EQ(g.size(), 26u);
    EXPECT_EQ(g[1], 0x01u);
}

/* The host's uplink messages set a placed station's headroom, BSR
 * switch, association id and queues; a message cut short, out of range or
 * for no placed station changes nothing. */
TEST(HwAirUplinkMsg, TheHostsMessagesSetAStationsUplinkOrNothing)
{
    hw_air::reset();
    const uint8_t sta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40}, none[6] = {0x02, 0, 0, 0, 0, 0x7E};
    hw_air::station s;
    memcpy(s.addr, sta, 6);
    hw_air::place(s);
    auto uplink = [](const uint8_t *a, int8_t headroom, uint8_t bsr, uint16_t aid) {
        std::vector<uint8_t> b = {hostlink::AIR_UPLINK};
        b.insert(b.end(), a, a + 6);
        b.insert(b.end(), {(uint8_t)headroom, bsr, (uint8_t)aid, (uint8_t)(aid >> 8)});
        return b;
    };
    auto queue = [](const uint8_t *a, uint8_t tid, uint32_t bytes) {
        std::vector<uint8_t> b = {hostlink::AIR_UL_QUEUE};
        b.insert(b.end(), a, a + 6);
        b.push_back(tid);
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(bytes >> (8 * i)));
        return b;
    };
    auto cut = [](std::vector<uint8_t> b) {
        b.pop_back();
        return b;
    };
    struct row {
        const char *what;
        std::vector<uint8_t> m;
        int8_t headroom;
        bool bsr;
        uint16_t aid;
        uint32_t q0, q7;
    };
    const std::vector<row> rows = {
        {"headroom, BSR and AID", uplink(sta, 12, 1, 3), 12, true, 3, 0, 0},
        {"no AID keeps it", uplink(sta, -1, 0, 0), -1, false, 3, 0, 0},
        {"an AID past 2007", uplink(sta, 5, 0, 2008), 5, false, 3, 0, 0},
        {"a headroom past 31", uplink(sta, 32, 1, 4), 5, false, 3, 0, 0},
        {"cut short", cut(uplink(sta, 7, 1, 9)), 5, false, 3, 0, 0},
        {"another station", uplink(none, 7, 1, 9), 5, false, 3, 0, 0},
        {"a queue", queue(sta, 0, 4000), 5, false, 3, 4000, 0},
        {"TID 7", queue(sta, 7, 0x7FFFFFFF), 5, false, 3, 4000, 0x7FFFFFFF},
        {"TID 8", queue(sta, 8, 1), 5, false, 3, 4000, 0x7FFFFFFF},
        {"a queue cut short", cut(queue(sta, 0, 1)), 5, false, 3, 4000, 0x7FFFFFFF},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_air::link_frame(r.m.data(), r.m.size());
        hw_air::station got;
        ASSERT_TRUE(hw_air::find(sta, &got));
        EXPECT_EQ(got.headroom, r.headroom);
        EXPECT_EQ(got.bsr, r.bsr);
        EXPECT_EQ(hw_air::aid_of(sta), r.aid);
        EXPECT_EQ(hw_air::ul_queue_of(sta, 0), r.q0);
        EXPECT_EQ(hw_air::ul_queue_of(sta, 7), r.q7);
    }
    hw_air::station n;
    EXPECT_FALSE(hw_air::find(none, &n));
    hw_air::reset();
}

}  // namespace
