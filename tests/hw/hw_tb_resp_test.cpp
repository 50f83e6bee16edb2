// What the air's stations read of a Trigger frame: the Common Info's type,
// UL Length and UL BW and each User Info up to the padding, for Basic
// Triggers (whose users carry a dependent byte) and BSRPs; other frames,
// and frames cut short, are no Trigger they answer.  And the answer's
// power headroom: a UPH A-Control, unless a BSR takes the HT Control.
#include <gtest/gtest.h>

#include <vector>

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
    };
    const std::vector<row> rows = {
        {"a Basic Trigger", basic, true, 0, 2, {1, 2}},
        {"a BSRP", bsrp, true, 4, 3, {7, 8, 9}},
        {"padding ends the users", padded(basic), true, 0, 2, {1, 2}},
        {"a user cut short ends them", cut(basic, 1), true, 0, 2, {1}},
        {"a BSRP user cut short", cut(bsrp, 3), true, 4, 3, {7, 8}},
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
            EXPECT_EQ(t.users[i].ru, 37u + i);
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

}  // namespace
