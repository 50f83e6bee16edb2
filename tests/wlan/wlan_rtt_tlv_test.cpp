/*
 * The ranging messages' attribute table and the check that pads a
 * received message: every sub-type's positions, the loop counts, and the
 * walk over well-formed and malformed messages built by the host peer's
 * ranging builders.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_rtt.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/rtt/wlan_rtt_tlv_helper.h"

namespace {

namespace rtt = host::rtt;

struct pos_row {
    uint32_t tag, len, loop, count;
};
struct sub_row {
    uint32_t sub_type;
    std::vector<pos_row> pos;
};

constexpr uint32_t ONE = 510; /* an ordinary position's count */

TEST(RttTlvAttrs, EveryPositionOfEverySubType)
{
    const sub_row rows[] = {
        {0x1, {{32, 16, 0, ONE}, {34, 12, 0, ONE}}},
        {0x3,
         {{32, 16, 0, ONE},
          {37, 8, 0, ONE},
          {16, 96, 1, 1},
          {38, 28, 0, ONE},
          {39, 8, 0, ONE},
          {16, 8, 1, 10},
          {40, 64, 0, ONE},
          {17, 8, 1, 10},
          {17, 96, 1, 1}}},
        {0x10, {{32, 16, 0, ONE}, {48, 12, 0, ONE}}},
        {0x12, {{32, 16, 0, ONE}, {50, 48, 0, ONE}}},
        {0x6, {{32, 16, 0, ONE}, {46, 264, 0, ONE}}},
        {0x7, {{32, 16, 0, ONE}, {47, 48, 0, ONE}}},
        {0x14, {{32, 16, 0, ONE}, {52, 8, 0, ONE}}},
        {0x16, {{32, 16, 0, ONE}, {54, 8, 0, ONE}}},
        {0x19, {{32, 16, 0, ONE}, {57, 20, 0, ONE}}},
    };
    for (const sub_row &r : rows) {
        SCOPED_TRACE(r.sub_type);
        rtt_tlv_attr a{};
        ASSERT_EQ(rtt_wmi_tlv_attr_get(r.sub_type, -1, &a), 0u);
        EXPECT_EQ(a.num_tlvs, r.pos.size());
        for (uint32_t i = 0; i < r.pos.size(); i++) {
            SCOPED_TRACE(i);
            ASSERT_EQ(rtt_wmi_tlv_attr_get(r.sub_type, (int32_t)i, &a), 0u);
            EXPECT_EQ(a.pos, i);
            EXPECT_EQ(a.tag, r.pos[i].tag);
            EXPECT_EQ(a.len, r.pos[i].len);
            EXPECT_EQ(a.loop, r.pos[i].loop);
            EXPECT_EQ(a.count, r.pos[i].count);
            EXPECT_EQ(a.num_tlvs, r.pos.size());
        }
        EXPECT_EQ(rtt_wmi_tlv_attr_get(r.sub_type, (int32_t)r.pos.size(), &a), 1u) << "past the end";
    }
}

TEST(RttTlvAttrs, LookupsThatFind)
{
    struct row {
        const char *what;
        uint32_t sub_type;
        int32_t pos;
        uint32_t found; /* 0 found */
    };
    const row rows[] = {
        {"sub-type 5 is not held", 0x5, 0, 1},
        {"sub-type 5, count only", 0x5, -1, 1},
        {"position 2 of sub-type 1", 0x1, 2, 1},
        {"negative position other than -1", 0x1, -2, 1},
        {"sub-type 0 is not held", 0x0, -1, 1},
        {"a sub-type past every header", 0xFFFFFF, -1, 1},
        {"last position of the request", 0x3, 8, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        rtt_tlv_attr a{};
        EXPECT_EQ(rtt_wmi_tlv_attr_get(r.sub_type, r.pos, &a), r.found);
    }
}

TEST(RttTlvAttrs, LoopCounts)
{
    struct row {
        const char *what;
        uint32_t sub_type, pos, count;
    };
    const row rows[] = {
        {"the channel loop: 38, 39 and ten of 40", 0x3, 2, 12},
        {"the peer loop", 0x3, 5, 1},
        {"an ordinary position", 0x3, 3, 0},
        {"a loop end", 0x3, 7, 0},
        {"past the end", 0x3, 9, 0},
        {"a sub-type without loops", 0x1, 0, 0},
        {"a sub-type not held", 0x5, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(rtt_wmi_loop_tlv_count(r.sub_type, r.pos), r.count);
    }
}

/* ---- check and pad ----------------------------------------------------------------------- */

rtt::peer peer_n(uint8_t n)
{
    rtt::peer p;
    p.mac = {0x02, 0, 0, 0, 0, n};
    return p;
}

std::vector<uint8_t> meas_req_bytes(uint32_t peers, uint32_t short_peer_len = 0)
{
    rtt::meas_req r;
    for (uint32_t i = 0; i < peers; i++)
        r.peers.push_back(peer_n((uint8_t)(i + 1)));
    if (short_peer_len != 0)
        r.peers[0].len_override = short_peer_len;
    return rtt::message(rtt::meas_req_tlvs(r));
}

struct checked {
    uint32_t rc;
    std::vector<uint8_t> buf;
    uint32_t len;
    rtt_tlv_list list;
};

checked check(std::vector<uint8_t> msg, uint32_t sub_type, uint32_t cap = RTT_MSG_BUF_BYTES, uint32_t pdev = 0)
{
    checked c{};
    c.buf.assign(cap > msg.size() ? cap : msg.size(), 0xEE);
    memcpy(c.buf.data(), msg.data(), msg.size());
    c.len = (uint32_t)msg.size();
    c.rc = RTTTLV_CHECK_AND_PAD_TLVS(c.buf.data(), &c.len, cap, sub_type, pdev, &c.list);
    return c;
}

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

TEST(RttTlvCheck, ListPositionsOfARequestAreFixed)
{
    for (uint32_t peers : {1u, 3u, 10u}) {
        SCOPED_TRACE(peers);
        checked c = check(meas_req_bytes(peers), RTT_SUB_MEAS_REQ);
        ASSERT_EQ(c.rc, 0u);
        const uint32_t tags[] = {32, 37, 38, 39};
        for (uint32_t i = 0; i < 4; i++) {
            ASSERT_NE(c.list.ent[i].tlv, nullptr);
            EXPECT_EQ(rd32(c.list.ent[i].tlv) >> 16, tags[i]);
            EXPECT_EQ(c.list.ent[i].count, 1u);
        }
        for (uint32_t i = 0; i < RTT_MEASREQ_MAX_PEERS; i++) {
            SCOPED_TRACE(i);
            if (i < peers) {
                ASSERT_NE(c.list.ent[RTT_MEASREQ_PEER0 + i].tlv, nullptr);
                const uint8_t *t = c.list.ent[RTT_MEASREQ_PEER0 + i].tlv;
                EXPECT_EQ(rd32(t) >> 16, 40u);
                EXPECT_EQ(t[4 + 12 + 1], i + 1) << "the peer's own address";
            } else {
                EXPECT_EQ(c.list.ent[RTT_MEASREQ_PEER0 + i].tlv, nullptr);
            }
        }
        EXPECT_EQ(c.len, meas_req_bytes(peers).size()) << "nothing padded";
    }
}

TEST(RttTlvCheck, AShortPeerIsPaddedAndWhatFollowsMoves)
{
    const std::vector<uint8_t> sent = meas_req_bytes(2, 60);
    checked c = check(sent, RTT_SUB_MEAS_REQ);
    ASSERT_EQ(c.rc, 0u);
    EXPECT_EQ(c.len, sent.size() + 4);
    const uint8_t *p0 = c.list.ent[RTT_MEASREQ_PEER0].tlv;
    const uint8_t *p1 = c.list.ent[RTT_MEASREQ_PEER0 + 1].tlv;
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(rd32(p0) & 0xFFFF, 60u) << "the TLV's own length is kept";
    EXPECT_EQ(rd32(p0 + 60), 0u) << "the gap is zeros";
    EXPECT_EQ(p1 - p0, 64);
    const size_t at0 = (size_t)(p0 - c.buf.data());
    /* What followed the short peer in the sent bytes now lies 4 bytes on. */
    EXPECT_TRUE(std::equal(sent.begin() + (long)at0 + 60, sent.end(), c.buf.begin() + (long)at0 + 64));
}

TEST(RttTlvCheck, MalformedMessages)
{
    using tlvs = std::vector<rtt::tlv>;
    auto msg = [](const tlvs &t) { return rtt::message(t); };
    std::vector<uint8_t> past_end = msg({rtt::head(1, 7), {34, {1, 2}}});
    past_end[16] = 40; /* the capability TLV claims 40 bytes */
    std::vector<uint8_t> zero_len = msg({rtt::head(1, 7), {34, {1, 2}}});
    zero_len[16] = zero_len[17] = 0;
    std::vector<uint8_t> req = meas_req_bytes(1);
    std::vector<uint8_t> no_end(req.begin(), req.end() - 8);
    std::vector<uint8_t> eleven;
    {
        rtt::meas_req r;
        for (uint8_t i = 0; i < 11; i++)
            r.peers.push_back(peer_n(i));
        eleven = msg(rtt::meas_req_tlvs(r));
    }
    std::vector<uint8_t> two_chan;
    {
        tlvs t = rtt::meas_req_tlvs(rtt::meas_req{1, 0, 0, -1, -1, {}, {peer_n(1)}});
        tlvs again(t.begin() + 3, t.end() - 1); /* channel .. peer loop end */
        t.insert(t.end() - 1, again.begin(), again.end());
        two_chan = msg(t);
    }
    struct row {
        const char *what;
        std::vector<uint8_t> m;
        uint32_t sub_type;
        uint32_t rc;
        uint32_t cap;
        uint32_t pdev;
    };
    const row rows[] = {
        {"a TLV past the end", past_end, 1, 1, RTT_MSG_BUF_BYTES, 0},
        {"the capability request as sent", msg({rtt::head(1, 7), {34, {1, 2}}}), 1, 0, RTT_MSG_BUF_BYTES, 0},
        {"a TLV of length 0", zero_len, 1, 1, RTT_MSG_BUF_BYTES, 0},
        {"a zero-length header", msg({rtt::head(1, 7), {34, {1, 2}, 2}}), 1, 1, RTT_MSG_BUF_BYTES, 0},
        {"a sub-type not held", msg({rtt::head(5, 7)}), 5, 1, RTT_MSG_BUF_BYTES, 0},
        {"another pdev", msg({rtt::head(1, 7), {34, {1, 2}}}), 1, 1, RTT_MSG_BUF_BYTES, 1},
        {"wrong second tag", msg({rtt::head(1, 7), {35, {1, 2}}}), 1, 1, RTT_MSG_BUF_BYTES, 0},
        {"a loop start of 8 bytes", msg({rtt::head(3, 7), {37, {1}}, {16, {0}}}), 3, 1, RTT_MSG_BUF_BYTES, 0},
        {"a loop never closed", no_end, 3, 1, RTT_MSG_BUF_BYTES, 0},
        {"eleven peers", eleven, 3, 1, RTT_MSG_BUF_BYTES, 0},
        {"two channels", two_chan, 3, 1, RTT_MSG_BUF_BYTES, 0},
        {"padding past the buffer", meas_req_bytes(1, 8), 3, 1, (uint32_t)meas_req_bytes(1, 8).size() + 8, 0},
        {"a head only is well formed", msg({rtt::head(1, 7)}), 1, 0, RTT_MSG_BUF_BYTES, 0},
        {"a long TLV is kept as it is", msg({rtt::head(1, 7), {34, {1, 2, 3, 4}}}), 1, 0, RTT_MSG_BUF_BYTES, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        checked c = check(r.m, r.sub_type, r.cap, r.pdev);
        EXPECT_EQ(c.rc, r.rc);
        EXPECT_LE(c.len, r.cap);
        /* Nothing is written past the capacity. */
        for (size_t i = r.cap; i < c.buf.size(); i++)
            ASSERT_EQ(c.buf[i], 0xEE) << i;
    }
}

TEST(RttTlvCheck, AForeignTlvInsideALoopIsSkipped)
{
    rtt::meas_req r;
    r.peers = {peer_n(1), peer_n(2)};
    std::vector<rtt::tlv> t = rtt::meas_req_tlvs(r);
    /* A TLV of another tag between the two peers. */
    t.insert(t.begin() + 7, rtt::tlv{99, {5, 6}});
    checked c = check(rtt::message(t), RTT_SUB_MEAS_REQ);
    ASSERT_EQ(c.rc, 0u);
    ASSERT_NE(c.list.ent[RTT_MEASREQ_PEER0 + 1].tlv, nullptr);
    EXPECT_EQ(c.list.ent[RTT_MEASREQ_PEER0 + 1].tlv[4 + 13], 2u);
    EXPECT_EQ(c.list.ent[RTT_MEASREQ_PEER0 + 2].tlv, nullptr);
}

}  // namespace
