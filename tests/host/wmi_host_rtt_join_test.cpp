// The host peer's reading of an aggregated ranging report: fragments are
// joined in order, the joined bytes are read as TLVs under the last
// fragment's head, and the frame records give their round trips; a TLV
// that runs past the joined bytes, or one too short for its own header,
// is refused with the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_rtt.h"

namespace wmi_host_rtt_join {

namespace rtt = host::rtt;

void put(std::vector<uint8_t> &b, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(w >> (8 * i)));
}

/* A one-sided frame record (tag 43, 64 bytes): t1 and t4 - t1. */
std::vector<uint8_t> frame(uint64_t t1, uint32_t rtt_ps)
{
    std::vector<uint8_t> b;
    put(b, (uint32_t)rtt::TAG_FRAME << 16 | 64u);
    put(b, 0);
    put(b, (uint32_t)(t1 >> 32));
    put(b, (uint32_t)t1);
    put(b, 0);
    put(b, 0);
    put(b, 0);
    put(b, rtt_ps);
    b.resize(64, 0);
    return b;
}

/* A fragment as the event's byte array carries it: head and body. */
std::vector<uint8_t> fragment(uint32_t idx, bool more, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> b;
    put(b, 33u << 16 | 24u);
    put(b, 4);
    put(b, 7u | 0x13u << 16 | (more ? 0u : 1u) << 24);
    put(b, (more ? 1u : 0u) | idx << 1 | (uint32_t)body.size() << 6 | 1u << 18);
    put(b, 0);
    put(b, 0xFFFFFFFFu);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(WmiHostRttJoin, FragmentsJoinIntoTheRecordsOfTheReport)
{
    const std::vector<uint8_t> a = frame(1000000, 76000000), b = frame(2000000, 76200000);
    rtt::frag_joiner j;
    const std::vector<std::vector<uint8_t>> frags = {fragment(0, true, a), fragment(1, false, b)};
    rtt::rsp last;
    for (size_t i = 0; i < frags.size(); i++) {
        SCOPED_TRACE(i);
        rtt::rsp m;
        std::string why;
        ASSERT_TRUE(rtt::rsp_decode(frags[i].data(), frags[i].size(), m, &why)) << why;
        EXPECT_EQ(j.add(m, frags[i].data(), frags[i].size(), &why), i + 1 == frags.size()) << why;
        last = m;
    }
    rtt::rsp whole;
    std::string why;
    ASSERT_TRUE(rtt::joined_decode(last.head, j.payload, whole, &why)) << why;
    EXPECT_EQ(whole.head.req_id, 7u);
    EXPECT_EQ(whole.head.last, 1u);
    const std::vector<rtt::frame_rec> recs = rtt::frame_records(whole);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].t1, 1000000u);
    EXPECT_EQ(recs[0].rtt_ps(), 76000000);
    EXPECT_EQ(recs[1].rtt_ps(), 76200000);
}

TEST(WmiHostRttJoin, JoinedBytesThatAreNotWholeTlvsAreRefused)
{
    struct row {
        const char *what;
        std::vector<uint8_t> payload;
        bool ok;
        const char *why;
    };
    std::vector<uint8_t> cut = frame(1, 2);
    cut.resize(40);
    std::vector<uint8_t> tiny;
    put(tiny, (uint32_t)rtt::TAG_FRAME << 16 | 2u);
    const row rows[] = {
        {"nothing", {}, true, ""},
        {"a whole record", frame(1, 2), true, ""},
        {"a record cut short", cut, false, "runs past the 40 joined bytes"},
        {"a length below the header's", tiny, false, "runs past"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        rtt::rsp out;
        std::string why;
        EXPECT_EQ(rtt::joined_decode(rtt::rsp_head{}, r.payload, out, &why), r.ok);
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
}

TEST(WmiHostRttJoin, AFragmentOutOfOrderStartsOver)
{
    rtt::frag_joiner j;
    const std::vector<uint8_t> f = fragment(1, false, frame(1, 2));
    rtt::rsp m;
    ASSERT_TRUE(rtt::rsp_decode(f.data(), f.size(), m));
    std::string why;
    EXPECT_FALSE(j.add(m, f.data(), f.size(), &why));
    EXPECT_NE(why.find("fragment 1 where 0 was due"), std::string::npos) << why;
    EXPECT_TRUE(j.payload.empty());
}

}  // namespace wmi_host_rtt_join
