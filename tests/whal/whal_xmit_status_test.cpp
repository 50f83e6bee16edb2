// Transmit status: response status records the MAC model writes into the
// 0x08A TLV read back into the software status record; the acknowledged
// and failed MPDUs of a user's bitmap against the response's bitmap at
// every alignment; the user-status record by completion reason, bitmap and
// schedule status, with the records the MAC may write wrong; early receive
// termination on both sides.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "hw/hw_mac_xmit.h"
#include "hw/hw_ppdu_desc.h"
#include "tests/whal/whal_xmit_ctl_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_testing.h"

namespace whal_xmit_test {
namespace {

using wlan_test::logs_since;

// Fixture for the transmit status tests, built on XmitCtl. It adds a fresh start for the debug
// state that the tests below change.
class XmitStatus : public XmitCtl {
protected:
    void SetUp() override
    {
        XmitCtl::SetUp();
        // The debug record is global, so a switch one test sets (dbg_byte, ert_log, the panic
        // limit) would otherwise still be on in the next. The panic counter is kept apart from it
        // and needs its own reset.
        g_whal_xmit_dbg = whal_xmit_dbg{};
        whal_xmit_ert_panic_count_reset();
    }
};

/* ---- response status records -------------------------------------------------------------- */

TEST_F(XmitStatus, ResponseRecordsWrittenByTheMacReadBack)
{
    uint8_t *d = lay_out(1, 1);
    uint32_t rec[5][4];
    for (uint32_t s = 0; s < 5; s++) {
        // The four bytes of a word differ, so a field taken from the wrong byte shows up. Record 0
        // word 0 is 0x01010101 + 0x00804020 = 0x01814121. The factor reaches 77 at most (record 4,
        // word 3), so no byte carries into its neighbour.
        for (uint32_t w = 0; w < 4; w++)
            rec[s][w] = 0x01010101u * (16 * s + 4 * w + 1) + 0x00804020u;
        ASSERT_TRUE(hw_mac_xmit::script_resp_status(0, s, rec[s]));
    }
    EXPECT_EQ(hw_mac_xmit::ppdu_end(bus_of(d)), 5u);

    for (uint32_t sel = 0; sel <= 5; sel++) {
        SCOPED_TRACE(sel);
        // Selectors 4 and 5 both read the fifth record; the others read the record of their own
        // number.
        const uint32_t *r = rec[sel == 5 ? 4 : sel];
        whal_xmit_status_rec out{};
        // The low byte is left zero and the upper three are filled, which shows that the call
        // replaces the low byte of word 37 and keeps the rest.
        out.w[37] = 0xABCDEF00u;
        whal_xmit_get_resp_status(d, &out, sel, 0);
        EXPECT_EQ(out.w[37], 0xABCDEF00u | ((r[3] >> 8) & 0xFFu));
        const uint32_t w44 =
            ((r[2] >> 8) & 0xFFu) | ((r[2] >> 24) & 0xFFu) << 8 | ((r[1] >> 3) & 0xFFu) << 16 | (r[3] & 0xFFu) << 24;
        EXPECT_EQ(out.w[44], w44);
    }
    // Both records start zeroed, so comparing them whole also covers the words the loop above does
    // not look at.
    whal_xmit_status_rec a{}, b{};
    whal_xmit_get_resp_status(d, &a, 4, 0);
    whal_xmit_get_resp_status(d, &b, 5, 0);
    EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);

    EXPECT_XMIT_STOPS_AT(whal_xmit_get_resp_status(d, &a, 6, 0), 18985, "Assertion \\(0\\) failed");
    // A nonzero last argument and a descriptor of type 2 stop at the same place, ahead of the
    // selector check that 6 runs into.
    EXPECT_XMIT_STOPS_AT(whal_xmit_get_resp_status(d, &a, 0, 1), 18952, "Assertion \\(0\\) failed");
    EXPECT_XMIT_STOPS_AT(whal_xmit_get_resp_status(lay_out(2, 1), &a, 0, 0), 18952, "Assertion \\(0\\) failed");

    /* The writer leaves a descriptor without the 0x08A TLV alone. */
    d = lay_out(2, 1);
    EXPECT_EQ(hw_mac_xmit::ppdu_end(bus_of(d)), 0u);

    whal_xmit_status_rec init{};
    d = lay_out(4, 2);
    whal_xmit_init_status_rec(&init, d, 0x5555);
    EXPECT_EQ(init.w[0], kIdWord);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(init.w)[16], 2u);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(init.w)[18], 0xFFu);
    EXPECT_EQ(init.w[7], 0x5555u);
}

/* ---- acknowledgement bitmaps ---------------------------------------------------------------- */

struct ack_case {
    const char *name;
    // List and response starts are 12-bit sequence numbers. The distance d = (ack_start -
    // list_start) mod 4096 decides how the response's bitmap is shifted before it is compared with
    // mpdus. For starts 5 and 4091, d = 4086, which acts as -10, so acknowledgement bit 10 lands
    // on MPDU bit 0.
    uint32_t list_start, count;
    std::vector<uint64_t> mpdus; /* the user's MPDU bitmap */
    uint32_t ack_start, flags;
    std::vector<uint64_t> acks; /* the response's bitmap */
    uint32_t n;
    // Failures are counted within the first count MPDUs. With count 4, MPDUs 0xFF and
    // acknowledgements 0x3, bits 2 and 3 fail, giving 2.
    uint32_t want_failed;
    // First word of the MPDUs still unacknowledged, including those beyond count: 0xFF without 0x3
    // leaves 0xFC. Later words count as failures but do not appear here, so the one-word window
    // case expects 6 failures and a result of 0.
    uint64_t want_result;
};

TEST_F(XmitStatus, AckBitmapAlignsOntoTheListAndCountsFailures)
{
    // Worked case, five after: d = 5 moves the acknowledgements 0x1F up to 0x3E0, and 0x3FF
    // without 0x3E0 leaves 0x1F, five failures. Across the wrap, 2 - 4090 is 8 modulo 4096, so 0x3
    // becomes 0x300 and the low eight bits fail. The shift by 70 is one whole word plus 6 bits, so
    // it tests carrying bits between words.
    const ack_case cases[] = {
        {"2000 after the list: nothing acknowledged", 100, 10, {0x3FF}, 2100, 0, {~0ull}, 1, 10, 0x3FF},
        {"same start, all acknowledged", 100, 10, {0x3FF}, 100, 0, {0x3FF}, 1, 0, 0},
        {"5 after: the first five failed", 100, 10, {0x3FF}, 105, 0, {0x1F}, 1, 5, 0x1F},
        {"10 before (d = 4086): shifted down", 5, 10, {0x3FF}, 4091, 0, {0x3FFull << 10}, 1, 0, 0},
        {"count below the bitmap: the rest pending", 0, 4, {0xFF}, 0, 0, {0x3}, 1, 2, 0xFC},
        {"window of one word (flag bit 2) drops the second", 0, 70, {~0ull, 0x3F}, 0, 1u << 2, {~0ull, ~0ull}, 2, 6, 0},
        {"1024-bit window shifted by 70 across words",
         0,
         1024,
         std::vector<uint64_t>(16, ~0ull),
         70,
         1u << 18,
         std::vector<uint64_t>(16, ~0ull),
         16,
         70,
         ~0ull},
        {"across the 4096 wrap (d = 8)", 4090, 10, {0x3FF}, 2, 0, {0x3}, 1, 8, 0xFF},
    };
    for (const ack_case &c : cases) {
        SCOPED_TRACE(c.name);
        whal_xmit_user_status us{};
        us.mpdu_start = c.list_start;
        us.mpdu_count = c.count;
        std::copy(c.mpdus.begin(), c.mpdus.end(), us.mpdu_bitmap);
        // The response's start sequence number sits in the upper half of the word.
        us.ack_ssn_word = c.ack_start << 16;
        us.resp_flags = c.flags;
        std::copy(c.acks.begin(), c.acks.end(), us.ack_bitmap);
        // Preset to a value no case expects, so an expected result of 0 proves that the call wrote
        // it.
        uint64_t result = 0xDEAD;
        us.result = &result;
        whal_xmit_proc_ack_bitmap(&us, c.n);
        EXPECT_EQ(us.failed, c.want_failed);
        EXPECT_EQ(result, c.want_result);
    }

    /* A skipped user fails nothing and reports nothing. */
    whal_xmit_user_status us{};
    us.skip = WHAL_XMIT_US_SKIP;
    // Preset so that the zero checked below must come from the call.
    us.failed = 9;
    us.mpdu_count = 3;
    us.mpdu_bitmap[0] = 7;
    whal_xmit_proc_ack_bitmap(&us, 1);
    EXPECT_EQ(us.failed, 0u);

    /* More MPDUs counted than the bitmap holds: lowered under the debug bit,
     * else the firmware's own record is wrong and stops. */
    us = whal_xmit_user_status{};
    us.mpdu_count = 9;
    us.mpdu_bitmap[0] = 0x7;
    // With this bit set the count drops from 9 to the three bits present in 0x7. The
    // acknowledgement bitmap is zero, so those three fail.
    g_whal_xmit_dbg.dbg_byte = 1u << 4;
    whal_xmit_proc_ack_bitmap(&us, 1);
    EXPECT_EQ(us.mpdu_count, 3u);
    EXPECT_EQ(us.failed, 3u);
    g_whal_xmit_dbg.dbg_byte = 0;
    // The call above lowered the count to 3, so it has to be raised again to cause the mismatch.
    us.mpdu_count = 9;
    EXPECT_XMIT_STOPS_AT(whal_xmit_proc_ack_bitmap(&us, 1), 6864, "Assertion \\(bits_remaining == 0\\) failed");
}

/* ---- user status ------------------------------------------------------------------------------ */

class XmitUserStatus : public XmitStatus {
protected:
    // info points at these members, so a test can reset us by assignment, or change ptrs and the
    // records, and the next run sees it without info being rebuilt.
    whal_xmit_user_status us{};
    whal_xmit_status_ptrs ptrs{};
    whal_xmit_sched_status sched{};
    whal_xmit_ack_rec ack{};
    whal_xmit_seq_rec seqr{};
    uint32_t first[2] = {};
    uint32_t reason[1] = {};
    uint32_t rec4[11] = {};
    uint32_t rec5[1] = {};
    whal_xmit_user_info info{};

    void SetUp() override
    {
        XmitStatus::SetUp();
        ptrs = {first, reason, &ack, &seqr};
        sched.end = 0x123456789ull;
        info = {&us, &ptrs, &sched, rec4, rec5, 0, 64, nullptr, 0};
        // Four MPDUs from 50 against acknowledgements 0x5 from 50: 50 and 52 are acknowledged, 51
        // and 53 fail. Tests that keep these values therefore expect 2 acked and 2 failed.
        us.mpdu_count = 4;
        us.mpdu_bitmap[0] = 0xF;
        us.mpdu_start = 50;
        ack.ssn_word = 50u << 16;
        ack.bitmap[0] = 0x5;
        // These values differ from the acknowledgement's start and bitmap, so a test can tell
        // which record the status was filled from.
        seqr.start = 77;
        seqr.bitmap0 = 0x99;
    }
    // Takes the type from the descriptor itself, so the two arguments cannot disagree.
    void run(uint8_t *d) { whal_xmit_proc_user_status(&dev, d, type_of(d), &info); }
};

TEST_F(XmitUserStatus, ReasonsGiveStatusFlagsAndCounters)
{
    struct reason_case {
        uint32_t reason, status, flags, counters;
    };
    const reason_case cases[] = {
        {0, 0, 0, 0},
        {1, 1, 1u << 14, 1u << 11},
        {2, 1, 1u << 13, 1u << 15},
        {3, 1, 1u << 12, 0},
        {4, 1, 1u << 9, 0},
        {5, 1, 1u << 11, 0},
        {9, 3, 1u << 3, 0},
    };
    for (const reason_case &c : cases) {
        SCOPED_TRACE(c.reason);
        us = whal_xmit_user_status{};
        us.mpdu_count = 4;
        us.mpdu_bitmap[0] = 0xF;
        us.mpdu_start = 50;
        // Nonzero at the start, to show that a status other than 0 clears field_a while status 0
        // leaves it alone.
        us.field_a = us.field_b = 7;
        reason[0] = c.reason;
        run(lay_out(1, 1));
        EXPECT_EQ(us.status, c.status);
        EXPECT_EQ(us.flags, c.flags);
        // Compares bits 11 to 18 alone, because the call counter in bits 19 to 24 of the same word
        // also moves.
        EXPECT_EQ(us.counters & (0xFu << 11 | 0xFu << 15), c.counters);
        EXPECT_EQ(bits(us.counters, 19, 6), 1u);
        EXPECT_EQ(us.tstamp, sched.end);
        EXPECT_EQ(us.ack_start, 50u);
        EXPECT_EQ(us.acked, 2u);
        EXPECT_EQ(us.field_a, c.status == 0 ? 7u : 0u);
        /* Only a clean completion goes through the bitmaps. */
        EXPECT_EQ(us.failed, c.status == 0 ? 2u : 0u);
    }
    /* Reason 2 with a retried response adds flag bit 19. */
    reason[0] = 2;
    ack.w1 = 1u << 16;
    us = whal_xmit_user_status{};
    run(lay_out(1, 1));
    EXPECT_EQ(us.flags, 1u << 13 | 1u << 19);
    /* Type 11, reason 0, a clean response: status 1 with flag bit 20. */
    reason[0] = 0;
    ack.w0 = 0;
    us = whal_xmit_user_status{};
    run(lay_out(11, 1));
    EXPECT_EQ(us.status, 1u);
    EXPECT_EQ(us.flags & (1u << 20), 1u << 20);
    /* The counter of calls counts every call. */
    run(lay_out(1, 1));
    EXPECT_EQ(bits(us.counters, 19, 6), 2u);
}

TEST_F(XmitUserStatus, MissingRecordsAndBitmaps)
{
    /* No acknowledgement bitmap and no sequence record: start 0xFFFF, nothing acknowledged. */
    ptrs.ack = nullptr;
    ptrs.seq = nullptr;
    run(lay_out(1, 1));
    EXPECT_EQ(us.ack_start, 0xFFFFu);
    EXPECT_EQ(us.acked, 0u);
    EXPECT_EQ(us.flags & (1u << 15), 1u << 15);
    /* With a sequence record its start and first word are kept. */
    ptrs.seq = &seqr;
    // The acknowledgement record is still null, so the start of 77 can come from the sequence
    // record alone.
    us = whal_xmit_user_status{};
    run(lay_out(1, 1));
    EXPECT_EQ(us.ack_start, 77u);
    EXPECT_EQ(us.ack_first, 0x99u);
    /* No fourth record: status 4 and the list's start from the 0x109 TLV. */
    info.rec4 = nullptr;
    us = whal_xmit_user_status{};
    uint8_t *d = lay_out(1, 1);
    // The sequence record with its start of 77 is still attached, so reading 123 shows that the
    // descriptor's value wins when the fourth record is absent.
    set_pw(tlv(d, whal_ppdu_desc_tlv109_offset), 0, 123);
    run(d);
    EXPECT_EQ(us.status, 4u);
    EXPECT_EQ(us.ack_start, 123u);
    us = whal_xmit_user_status{};
    run(lay_out(5, 1));
    EXPECT_EQ(us.ack_start, 0xFFFFu);
    /* No status pointers at all. */
    info.rec4 = rec4;
    info.ptrs = nullptr;
    us = whal_xmit_user_status{};
    run(lay_out(1, 1));
    EXPECT_EQ(us.status, 3u);
    EXPECT_EQ(us.ack_start, 0xFFFFu);
}

TEST_F(XmitUserStatus, AFourthRecordTheMacCannotHaveMeantFailsTheUserWithoutStopping)
{
    // Either half of word 10 being 0xFFFF is enough to fail the user, whatever the other half
    // holds. One trace is written per run.
    for (uint32_t word : {0x0000FFFFu, 0xFFFF0000u, 0x1234FFFFu}) {
        SCOPED_TRACE(word);
        rec4[10] = word;
        us = whal_xmit_user_status{};
        const uint32_t traces = wlan_test::trace_idx();
        run(lay_out(1, 1));
        EXPECT_EQ(us.status, 3u);
        EXPECT_EQ(us.flags & (1u << 3), 1u << 3);
        EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    }
    // One below the failing value in both halves, the closest word that still passes.
    rec4[10] = 0xFFFEFFFEu;
    us = whal_xmit_user_status{};
    run(lay_out(1, 1));
    EXPECT_EQ(us.status, 0u);
}

TEST_F(XmitUserStatus, ScheduleEndDescriptorFieldsAndQueueTwosWindow)
{
    // These two schedule words turn a user whose completion reason is 0 into status 2 with flag
    // bit 21.
    sched.w[0] = 2;
    sched.w[1] = 1u << 18;
    uint8_t *d = lay_out(1, 1);
    // The value 5 in bits 0 to 2 and 0x1A in bits 3 to 7 reappear in the counters word, moved up
    // by two bits.
    set_pw(tlv(d, whal_ppdu_desc_tlv088_offset), 0, 0x5u | 0x1Au << 3);
    uint8_t *rec = user_rec(d, 0);
    rec[1] = 1u << 2 | 1u << 5;
    // Bytes 42 and 43 are a little-endian pair, read back as 0x1234 in the low half of word58.
    rec[42] = 0x34;
    rec[43] = 0x12;
    info.flags = 1u << 4;
    run(d);
    EXPECT_EQ(us.status, 2u);
    EXPECT_EQ(us.flags & (1u << 21), 1u << 21);
    EXPECT_EQ(bits(us.counters, 2, 3), 5u);
    EXPECT_EQ(bits(us.counters, 5, 5), 0x1Au);
    EXPECT_EQ(us.word58, 0x1234u | 1u << 16 | 1u << 20);
    EXPECT_EQ(us.field_a, 0u);

    /* Flag bit 1 with the fifth record's bit 4: queue 2's window closes at
     * the global TSF. */
    set_reg(0x15454, 0x3FF);
    info.flags = 1u << 1;
    rec5[0] = 1u << 4;
    run(d);
    const uint32_t start = reg(0x154A8 + 8);
    // The registers hold one word per queue, hence the offset of 8 for queue 2. Start and end
    // being equal makes the window empty, and the checks below tie the value to a TSF already
    // reached.
    EXPECT_EQ(reg(0x154D0 + 8), start);
    EXPECT_NE(start, 0u);
    EXPECT_LE(start, static_cast<uint32_t>(hw_mac_xmit::global_tsf()));
    EXPECT_EQ(reg(0x15454), 0x3FBu);
}

/* ---- early receive termination --------------------------------------------------------------- */

TEST_F(XmitStatus, EarlyReceiveTerminationStatus)
{
    whal_xmit_sched_status s{};
    // Bits 17 and up carry the link, 3 here, which the panic switch below compares. Word 2 holds
    // the user count 4 from bit 12 and the response number 7 from bit 27.
    s.w[1] = 133 | 3u << 17;
    s.w[2] = 4u << 12 | 7u << 27;
    s.w[5] = 0x25;
    s.start = 1000;
    s.end = 1450;
    whal_xmit_sch_proc sp{};
    sp.status = &s;
    g_whal_xmit_dbg.ert_log = 1;
    uint32_t seq = wlan_log_mem_written();
    whal_xmit_early_rx_term_status(&sp);
    EXPECT_EQ(sp.state, 2u);
    EXPECT_EQ(sp.flags, 1u << 8);
    EXPECT_EQ(sp.reports, 1u);
    EXPECT_EQ(sp.num_users, 4u);
    EXPECT_EQ(sp.resp_num, 7u);
    // The schedule's word 5 is copied with bit 21 added; the log further down shows the word
    // without that bit.
    EXPECT_EQ(sp.word5, 0x25u | 1u << 21);
    EXPECT_EQ(sp.fes_dur, 450u);
    const auto l = logs_since(seq, "EARLY_RX_TERM: num_user/resp");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{4, 7, 0x25, 0, 450}));
    /* Error bits: no log. */
    s.w[5] = 1u << 8;
    seq = wlan_log_mem_written();
    whal_xmit_early_rx_term_status(&sp);
    EXPECT_TRUE(logs_since(seq, "EARLY_RX_TERM").empty());
    EXPECT_EQ(sp.reports, 2u);

    /* The debugging switch stops after the configured number of matches. */
    g_whal_xmit_dbg.ert_panic_limit = 2;
    g_whal_xmit_dbg.ert_panic_link = 3;
    g_whal_xmit_dbg.ert_panic_resp_mask = 1u << 7;
    whal_xmit_early_rx_term_status(&sp);
    EXPECT_EQ(whal_xmit_ert_panic_count(), 1u);
    s.w[1] = 4u << 17; /* another link: not counted */
    whal_xmit_early_rx_term_status(&sp);
    EXPECT_EQ(whal_xmit_ert_panic_count(), 1u);
    // The low value 133 is gone from word 1 and the call still matches, so the link was what kept
    // the previous call from counting.
    s.w[1] = 3u << 17;
    EXPECT_STOPS_AT(whal_xmit_early_rx_term_status(&sp), 1535, "Assertion panic_check failed", "whal_debug");
    EXPECT_XMIT_STOPS_AT(whal_xmit_early_rx_term_status(nullptr), 8034, "Assertion \\(sch_proc\\) failed");
}

TEST_F(XmitStatus, EarlyReceiveTerminationParametersOfTheUplinkUsers)
{
    uint8_t *d = lay_out(17, 2);
    const whal_xmit_ert_peer peer = {300, 12, 0x15, 0x2ABC};
    whal_xmit_ert_user u[2] = {};
    // The users are listed in reverse, ids 1 then 0, so the checks below show that a user's place
    // in the descriptor follows its userid and not its position in the array.
    u[0] = {1, {0xF, 5, 6, 1, 2, 3, 4}, {1, 2, 63, 4}, {0x11, 0x22}, &peer};
    u[1] = {0, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0}, &peer};
    g_whal_xmit_dbg.ert_log = 1;
    const uint32_t seq = wlan_log_mem_written();
    whal_xmit_early_rx_term_update(d, u, 2);

    // User 1's copy of the TLV, one stride of 24 bytes after user 0's; the 0x0DB TLV further down
    // has a stride of 48.
    uint8_t *t1 = tlv(d, whal_ppdu_desc_tlv1f1_offset, 24);
    EXPECT_EQ(tag(t1), 0x1F1u);
    EXPECT_EQ(pw(t1, 0), 3u | 0xFu << 4 | 5u << 8 | 6u << 11 | 1u << 16 | 2u << 20 | 3u << 24 | 4u << 28);
    EXPECT_EQ(pw(t1, 1), 1u | 2u << 8 | 63u << 16 | 4u << 24);
    EXPECT_EQ(pw(t1, 2), 0x2211u);
    // User 0's parameters are zero, which leaves the low value 3 that is written regardless of
    // them.
    EXPECT_EQ(pw(tlv(d, whal_ppdu_desc_tlv1f1_offset), 0), 3u);
    uint8_t *db = tlv(d, whal_ppdu_desc_tlv0db_offset, 48);
    // The peer's last two values go into the descriptor, while 300 and 12 show up in the log.
    EXPECT_EQ(bits(pw(db, 9), 9, 5), 0x15u);
    EXPECT_EQ(bits(pw(db, 9), 16, 14), 0x2ABCu);
    // The number of users is stored twice, in the 0x0DA and in the 0x1F0 TLV.
    EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tlv0da_offset), 0), 19, 3), 2u);
    EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tlv1f0_offset), 0), 0, 6), 2u);
    const auto l = logs_since(seq, "EARLY_RX_TERM: good/bad");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{300, 12}));
    // The hardware model can still read the descriptor as a block after the update.
    EXPECT_EQ(hw_ppdu_desc::read_block(bus_of(d)).st, hw_ppdu_desc::status::ok);

    u[0].userid = 32;
    EXPECT_XMIT_STOPS_AT(
        whal_xmit_early_rx_term_update(lay_out(17, 2), u, 1), 17500, "Assertion userid < WHAL_MAX_UL_MU_USERS failed");
    // Id 2 passes the limit check that 32 fails, but has no place in this two-user layout, so a
    // different assertion stops it.
    u[0].userid = 2; /* type 17 lays out two users */
    EXPECT_XMIT_STOPS(whal_xmit_early_rx_term_update(lay_out(17, 2), u, 1), "Assertion \\(0\\) failed");
}

}  // namespace
}  // namespace whal_xmit_test
