// The unified test command over WMI 0x1D002: segments are joined by their
// count since the last index 0, a short segment is logged and not counted,
// an over-long message completes short and is refused; responses leave as
// 252-byte events numbered by a reference that counts every response, with
// the pdev in the segment header or, when the command named its pdev, in a
// trailing TLV; a pdev other than 0 and 1 is ignored, and a response whose
// event buffer cannot be had is dropped and counted.
#include <gtest/gtest.h>

#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/log_records.h"

namespace {

using ftm_rig::bytes;
using ftm_rig::FtmRig;
using wmi_capture::le_words;

constexpr const char *kShort = "ERROR: ftm_parse_unifiedcmd: dataLen %d is LESS than sizeof(segHdrInfo) %d";

/* A test message for command 56 naming code 7: answered by response 57. */
bytes ack_msg(uint32_t code = 7)
{
    return ftm_rig::message_of(ftm_rig::stream_of(ftm_rig::cmd(56, {ftm_rig::parm(52, {code})})));
}

class WmiFtmAttach : public FtmRig {};

struct seg_case {
    const char *name;
    std::vector<std::pair<uint32_t, size_t>> segs; /* {segment info, bytes of the message} */
    bool answered;
};

TEST_F(WmiFtmAttach, SegmentsCompleteByTheirCountSinceTheLastFirstSegment)
{
    const bytes msg = ack_msg();
    const size_t a = 20, b = 30; /* the message cut at a and a + b */
    const std::vector<seg_case> cases = {
        {"one segment 0x10", {{0x10, msg.size()}}, true},
        {"indices 0, 2, 2 of 3", {{0x30, a}, {0x32, b}, {0x32, msg.size() - a - b}}, true},
        {"a new index 0 discards what was gathered",
         {{0x30, 8}, {0x30, a}, {0x31, b}, {0x32, msg.size() - a - b}},
         true},
        {"two of three", {{0x30, a}, {0x31, b}}, false},
    };
    for (const seg_case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_events();
        size_t off = 0;
        for (size_t i = 0; i < c.segs.size(); i++) {
            const auto [info, n] = c.segs[i];
            /* A discarded first segment carries bytes that are not the message. */
            const bool junk = i == 0 && c.segs.size() > 1 && c.segs[1].first == info && (info & 0xF) == 0;
            bytes part = junk ? bytes(n, 0xEE) : bytes(msg.begin() + off, msg.begin() + off + n);
            if (!junk)
                off += n;
            push_seg(info, part);
        }
        std::string why;
        const auto rsps = responses(&why);
        EXPECT_EQ(why, "");
        ASSERT_EQ(rsps.size(), c.answered ? 1u : 0u);
        if (c.answered)
            EXPECT_EQ(host::tlv2_describe(rsps[0].msg), "57: 52=7");
    }
}

TEST_F(WmiFtmAttach, ShortSegmentsOverlongMessagesAndOtherTypesGetNoResponse)
{
    const bytes msg = ack_msg();
    /* 15 bytes: logged with its length and 16, not counted, so the next
     * segment of count 1 still completes. */
    const uint32_t mark = log_records::mark();
    bytes t = le_words({0x0011000Fu, 0, 0, 0x10});
    t.push_back(0);
    t.resize(4 + 15, 0);
    ASSERT_TRUE(push(t));
    EXPECT_EQ(log_records::of(mark, kShort), (std::vector<std::vector<uint32_t>>{{15, 16}}));
    EXPECT_EQ(wmi_ftm_testing_segs_seen(), 0u);
    /* Between the two segments of a message: the message still completes
     * with its second. */
    clear_events();
    push_seg(0x20, bytes(msg.begin(), msg.begin() + 20));
    ASSERT_TRUE(push(t));
    EXPECT_EQ(wmi_ftm_testing_segs_seen(), 1u);
    EXPECT_TRUE(utf_events().empty());
    push_seg(0x21, bytes(msg.begin() + 20, msg.end()));
    ASSERT_EQ(responses().size(), 1u);
    EXPECT_EQ(host::tlv2_describe(responses()[0].msg), "57: 52=7");

    /* Over 4,500 bytes: the excess segments are dropped but counted, and
     * the short message is refused. */
    clear_events();
    push_seg(0x30, msg);
    push_seg(0x31, bytes(4400, 0));
    push_seg(0x32, bytes(200, 0));
    EXPECT_EQ(wmi_ftm_testing_fill_offset(), msg.size() + 4400);
    EXPECT_EQ(wmi_ftm_testing_segs_seen(), 3u);
    EXPECT_TRUE(utf_events().empty());

    /* A first word other than 5. */
    bytes other = msg;
    other[0] = 6;
    push_seg(0x10, other);
    EXPECT_TRUE(utf_events().empty());
    push_seg(0x10, msg);
    EXPECT_EQ(utf_events().size(), 1u);
}

struct evt_case {
    const char *name;
    uint32_t len;
    bool pdev_tlv;
    std::vector<std::pair<uint32_t, uint32_t>> segs; /* {segment info, data bytes} */
};

TEST_F(WmiFtmAttach, ResponsesLeaveAs252ByteEventsNumberedByTheirReference)
{
    /* On the virtual clock the pauses between segments are the only time
     * that passes, whatever else the machine runs meanwhile. */
    const bool saved_clock = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    struct restore {
        bool on;
        ~restore() { kora_sim::set_virtual_clock(on); }
    } restore_clock{saved_clock};
    init();
    const std::vector<evt_case> cases = {
        {"252 bytes", 252, false, {{0x10, 252}}},
        {"253 bytes", 253, false, {{0x20, 252}, {0x21, 1}}},
        {"253 bytes, pdev named", 253, true, {{0x20, 252}, {0x21, 1}}},
        {"nothing", 0, false, {}},
    };
    bytes data(300);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 7);
    uint32_t ref = wmi_ftm_testing_msg_ref();
    for (const evt_case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_events();
        if (c.pdev_tlv) {
            /* A command with the pdev structure names pdev 1 (index 0). */
            pdev_id_ = 1;
            bytes m = ack_msg();
            m[0] = 6; /* taken, not answered */
            push_msg(m);
        }
        const uint64_t t0 = kora_timer_get_ticks();
        ftm_send_unified_event(&tcmdCtx, (uint16_t)c.len, data.data());
        const uint64_t ticks = kora_timer_get_ticks() - t0;
        const auto ev = utf_events();
        ASSERT_EQ(ev.size(), c.segs.size());
        uint32_t off = 0;
        for (size_t k = 0; k < ev.size(); k++) {
            const uint32_t n = c.segs[k].second;
            bytes want = le_words({0x00110010u + n, c.len, ref, c.segs[k].first, c.pdev_tlv ? 0u : 1u});
            want.insert(want.end(), data.begin() + off, data.begin() + off + n);
            if (c.pdev_tlv) {
                const bytes trailer = le_words({0x04BF0004u, 1});
                want.insert(want.end(), trailer.begin(), trailer.end());
            }
            EXPECT_EQ(ev[k], want) << "event " << k;
            off += n;
        }
        /* 100 us after each segment of a response of several, none after
         * a response of one. */
        const uint64_t us = kora_ticks_to_us(ticks);
        if (c.segs.size() > 1) {
            EXPECT_GE(us, c.segs.size() * 100u);
            EXPECT_LT(us, (c.segs.size() + 1) * 100u);
        } else {
            EXPECT_LT(us, 100u);
        }
        ref++;
        EXPECT_EQ(wmi_ftm_testing_msg_ref(), ref);
        pdev_id_.reset();
    }
    /* Above 4,500 bytes: nothing, the reference kept. */
    clear_events();
    bytes big(4501);
    ftm_send_unified_event(&tcmdCtx, 4501, big.data());
    EXPECT_TRUE(utf_events().empty());
    EXPECT_EQ(wmi_ftm_testing_msg_ref(), ref);
}

TEST_F(WmiFtmAttach, APdevOtherThanZeroOrOneIsIgnoredAndNoEventBufferDropsTheResponse)
{
    for (uint32_t pdev : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(pdev);
        clear_events();
        pdev_id_ = pdev;
        push_msg(ack_msg());
        const auto rsps = responses();
        ASSERT_EQ(rsps.size(), pdev <= 1 ? 1u : 0u);
        if (pdev <= 1) {
            EXPECT_TRUE(rsps[0].evts[0].pdev_tlv);
            EXPECT_EQ(rsps[0].evts[0].pdev_tlv_value, 1u);
        }
    }
    /* Every class-4 buffer taken: the response is dropped and counted, and
     * the image goes on. */
    pdev_id_.reset();
    clear_events();
    std::vector<wmi_evt_buf *> held;
    while (wmi_evt_buf *e = wmi_event_alloc(FTM_EVT_CLASS, 64))
        held.push_back(e);
    ASSERT_FALSE(held.empty());
    const uint32_t dropped = ftm_unified_evt_dropped();
    push_msg(ack_msg());
    EXPECT_EQ(ftm_unified_evt_dropped(), dropped + 1);
    for (wmi_evt_buf *e : held)
        wmi_evt_buf_free(e);
    push_msg(ack_msg(9));
    const auto rsps = responses();
    ASSERT_EQ(rsps.size(), 1u);
    EXPECT_EQ(host::tlv2_describe(rsps[0].msg), "57: 52=9");
}

TEST_F(WmiFtmAttach, ACommandWithoutBytesIsLogged)
{
    const uint32_t mark = log_records::mark();
    ASSERT_TRUE(push(le_words({0x00110000u})));
    EXPECT_EQ(log_records::of(mark, "UTF_WMI No Data in TLV").size(), 1u);
}

}  // namespace

namespace {

TEST_F(WmiFtmAttach, OnlyTestModeTwoHasAProcessor)
{
    for (uint32_t mode : {0u, 1u, 3u, 4u, 0xFFFFFFFFu, 2u}) {
        SCOPED_TRACE(mode);
        clear_events();
        bytes m = ack_msg();
        for (int i = 0; i < 4; i++)
            m[4 + i] = (uint8_t)(mode >> (8 * i));
        const uint32_t mark = log_records::mark();
        push_msg(m);
        EXPECT_EQ(log_records::of(mark, "A: NEW COMMAND ISSUED").size(), 1u);
        EXPECT_EQ(utf_events().size(), mode == 2 ? 1u : 0u);
    }
}

}  // namespace

namespace {

/* The image has one PHY: a pdev whose PHY id is not 0 stops the image in
 * the PHY split map when its command completes. */
TEST_F(WmiFtmAttach, APdevOnAPhyOtherThanZeroStopsTheImage)
{
    pdev_id_ = 0;
    push_msg(ack_msg());
    ASSERT_EQ(responses().size(), 1u);
    PLAT_EXPECT_STOP(
        {
            phy_.phy_id = 1;
            push_msg(ack_msg());
        },
        "desc line=[0-9]+ msg=<Assertion phyId < WHAL_NUM_PHY_AUX failed> file=<if_split>\n");
}

}  // namespace
