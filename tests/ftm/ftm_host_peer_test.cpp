// The host peer's factory-test conversation in process, through the WMI
// parser and the caught events: command 129 with its 2,122 elements goes
// as several test messages, each but the last acknowledged with response
// 57 carrying 129, and reaches a recording handler whole; a handler's
// 4,152-byte response reaches the host segment by segment, each further
// segment fetched with command 57 and every checksum checked.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/ftm_rig.h"

namespace {

using ftm_rig::bytes;
using ftm_rig::cmd;
using ftm_rig::parm;

class FtmHostPeer : public ftm_rig::FtmRig {};

TEST_F(FtmHostPeer, Command129TravelsAsAcknowledgedTestMessages)
{
    init();
    ftm_handlers.ofdmaTonePlanHandler = ftm_rig::rec_area;
    ftm_rig::g_rec_bytes = 2123;
    std::vector<uint32_t> elems(2122);
    for (size_t i = 0; i < elems.size(); i++)
        elems[i] = (uint32_t)(i ^ (i >> 8)) & 0xFF;
    host::ftm_link l = link();
    std::vector<host::tlv2_rsp> rsps, acks;
    std::string why;
    ASSERT_TRUE(host::ftm_run(l, cmd(129, {parm(166, {0}), parm(394, elems)}), rsps, &acks, &why)) << why;
    EXPECT_GE(acks.size(), 2u);
    for (const auto &a : acks)
        EXPECT_EQ(host::tlv2_describe(a.msg), "57: 52=129");
    EXPECT_TRUE(rsps.empty());
    ASSERT_EQ(ftm_rig::g_rec.calls, 1);
    bytes want = {0};
    for (uint32_t e : elems)
        want.push_back((uint8_t)e);
    EXPECT_EQ(ftm_rig::g_rec.area, want);
}

std::vector<bytes> g_blocks;

/* A handler that answers with one u32 and four 1,024-byte blocks. */
void large_answer(void *)
{
    if (ftm_SendLargeRsp(nullptr,
                         4220,
                         10004,
                         5,
                         10,
                         (uintptr_t)10005,
                         (uintptr_t)42,
                         (uintptr_t)10014,
                         (uintptr_t)g_blocks[0].data(),
                         (uintptr_t)10015,
                         (uintptr_t)g_blocks[1].data(),
                         (uintptr_t)10016,
                         (uintptr_t)g_blocks[2].data(),
                         (uintptr_t)10017,
                         (uintptr_t)g_blocks[3].data()) != FTM_RSP_OK)
        return;
    uint16_t len = 0;
    const uint8_t *seg = ftm_RspNextSegment(&len);
    ftm_SendRspSegment(&tcmdCtx, len, 10004, seg);
}

TEST_F(FtmHostPeer, ALargeResponseIsFetchedSegmentBySegment)
{
    init();
    g_blocks.assign(4, bytes(1024));
    for (size_t k = 0; k < 4; k++)
        for (size_t i = 0; i < 1024; i++)
            g_blocks[k][i] = (uint8_t)(k + 7 * i);
    ftm_handlers.ftmCmd10003Handler = large_answer;
    host::ftm_link l = link();
    /* The codes of the test messages the host sends (a first 0x1D002
     * segment: TLV header, segment header, test header, then the code). */
    std::vector<uint32_t> sent;
    l.send = [this, &sent](const bytes &t) {
        if (t.size() >= 52 && (wmi_capture::rd32(t.data() + 12) & 0xF) == 0)
            sent.push_back(wmi_capture::rd32(t.data() + 48));
        return push(t);
    };
    std::vector<host::tlv2_rsp> rsps;
    std::string why;
    ASSERT_TRUE(host::ftm_run(l, cmd(10003), rsps, nullptr, &why)) << why;
    ASSERT_EQ(rsps.size(), 1u);
    const host::tlv2_rsp &r = rsps[0];
    ASSERT_EQ(r.segs.size(), 3u);
    EXPECT_EQ(r.segs[0].seg_len + r.segs[1].seg_len + r.segs[2].seg_len, 4152u);
    EXPECT_EQ(r.msg.code, 10004u);
    ASSERT_EQ(r.msg.parms.size(), 5u);
    EXPECT_EQ(r.msg.parms[0].values, std::vector<uint32_t>{42});
    for (size_t k = 0; k < 4; k++)
        EXPECT_EQ(r.msg.parms[1 + k].blob, g_blocks[k]);
    /* 10003 with its four blocks, then a fetch with 57 for each further
     * segment; the host's closing marker (56) follows. */
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 57u), 2) << ::testing::PrintToString(sent);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 10003u), 1);
    /* Each segment's events carry one reference; the references count up. */
    for (size_t s = 1; s < r.segs.size(); s++)
        EXPECT_GT(r.evts.back().msg_ref, r.evts.front().msg_ref);
}

}  // namespace
