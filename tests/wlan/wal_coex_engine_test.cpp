// The coex engine against the MAC coex layer and the model's Bluetooth
// controller: the handshake and capability exchange as the layer drives
// them, the send path and its replay, incoming GPMs, BT link and LE
// state, the managers, and the attach with its owner thread.
#include <gtest/gtest.h>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/platform_init.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wal_coex_engine_fixture.h"

namespace {

using namespace wal_coex_test;

// Adds nothing to the shared fixture; it gives these tests their own suite name. They share one
// pattern: feed a message with from_bt() or call the engine directly, then compare sent(), logs()
// and the state records, with mark() before a step whose output must be counted alone.
class CoexEngine : public CoexEngineFixture {};

/* ---- handshake with the Bluetooth controller -------------------------------------------- */

TEST_F(CoexEngine, TheHandshakeCrossesVersionAndCapabilitiesWithTheController)
{
    hw_coex::bt_ctrl c;
    c.on = true;
    c.major = 9;
    c.minor = 1;
    c.want_caps = true;
    c.caps = {0x21, 0, 0, 0, 0, 0, 0, 0, 0}; /* capabilities 0 and 5 */
    hw_coex::bt_controller(c);
    coex_on(); /* as Bluetooth's own version query leaves it */
    // Cleared right before the three sends, because the checks on the transmit registers below use
    // index 1 for the second message. A write left over from coex_on() would shift that index.
    hw_model::write_log_clear();

    /* What the MAC coex layer calls once MCI initialisation completes. */
    whal_mci_state *s = whal_mci_state_get();
    // Two argument words for the status query. The first comes back as byte 6 of that message (1);
    // the 7 appears in none of its bytes.
    const uint32_t query[2] = {1, 7};
    // The first argument selects a message and is not its opcode: 3 gives opcode 0x03, 0 gives
    // 0x00, and 1 gives 0x02. The order of the calls is the order expected in out.
    s->cbs.sys_msg_send(3, 0, nullptr, nullptr);
    s->cbs.sys_msg_send(0, 0, nullptr, nullptr);
    s->cbs.sys_msg_send(1, 2, query, nullptr);

    // Taken before pump(), so it holds just the three direct sends. The capability block goes out
    // while pump() handles BT's answers, which is why the loop further down calls sent() again.
    const auto out = sent();
    ASSERT_EQ(out.size(), 3u);
    const hw_coex::gpm resume = {0, 0, 0, 0, 0x0C, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const hw_coex::gpm vquery = {0, 0, 0, 0, 0x0C, 0x00, 0, 0, 0x81, 0, 0, 0, 0, 0, 0, 0};
    const hw_coex::gpm squery = {0, 0, 0, 0, 0x0C, 0x02, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out[0], resume);
    EXPECT_EQ(out[1], vquery);
    EXPECT_EQ(out[2], squery);
    /* The query's four words in the layer's register order. */
    EXPECT_EQ(writes_to(WHAL_MCI_TX_W1)[1], 0x0000000Cu | 0x00u << 8);
    // Word 1 carries message bytes 4 to 7 and word 2 bytes 8 to 11, lowest byte first. The query's
    // 0x81 at byte 8 is therefore the low byte of this word.
    EXPECT_EQ(writes_to(WHAL_MCI_TX_W2)[1], 0x00000081u);
    EXPECT_NE(gpm->pending_msg_ack_bm & WAL_MCI_PEND_VERSION_QUERY, 0u) << "waits for the version response";

    pump();
    EXPECT_EQ(gpm->pending_msg_ack_bm & WAL_MCI_PEND_VERSION_QUERY, 0u) << "the response clears the wait";
    EXPECT_EQ(wal_mci_version_caps_get()->bt_major, 9u);
    EXPECT_EQ(wal_mci_version_caps_get()->bt_minor, 1u);
    /* Capability blocks crossed: own block out, BT's block in. */
    bool caps_out = false;
    for (const auto &m : sent())
        if (m[5] == 0x3C) {
            caps_out = true;
            EXPECT_EQ(m[6], 0x00) << "block 0, the last";
            EXPECT_EQ(m[7], 0x3F) << "own capabilities 0 to 5";
        }
    EXPECT_TRUE(caps_out);
    // Common means set on both sides: own 0x3F and BT's 0x21 leave 0x21, which is bits 0 and 5.
    // Bit 1 is in 0x3F but not in 0x21.
    EXPECT_TRUE(wal_mci_cap_is_common(0));
    EXPECT_TRUE(wal_mci_cap_is_common(5));
    EXPECT_FALSE(wal_mci_cap_is_common(1)) << "BT does not have it";
    EXPECT_FALSE(wal_mci_cap_is_common(6)) << "WLAN does not have it";
    EXPECT_FALSE(logs("WAL_MCI_GPM_SENT: [0x%x] [0x%x]- Version query").empty());
}

/* ---- send path ---------------------------------------------------------------------------- */

TEST_F(CoexEngine, ARefusedSendKeepsItsPendingBitOnlyWhileAnMciInterfaceIsConfigured)
{
    struct row {
        uint32_t iface;
        uint32_t flag;
        uint32_t before, after;
    };
    // Flag 0x2000 is dropped when the interface value is 0, while 0x40000 and 0x40 are kept even
    // then. 0x40 and 0x80 exclude each other: setting one clears the other, so 0x80 becomes 0x40
    // and not 0xC0. A zero flag leaves the mask as it was, here 0x5.
    const row rows[] = {
        {0, 0x2000, 0, 0},
        {0, 0x40000, 0, 0x40000},
        {0x10, 0x2000, 0, 0x2000},
        {0x10, 0x40, 0x80, 0x40},
        {0x10, 0x80, 0x40, 0x80},
        {0, 0x40, 0x80, 0x40},
        {0x10, 0, 0x5, 0x5},
    };
    for (const row &r : rows) {
        whal_mci_config({nullptr, nullptr, r.iface, kPollLimit, 1});
        gpm->pending_msg_bm = r.before;
        wal_mci_update_pending_flag(r.flag);
        EXPECT_EQ(gpm->pending_msg_bm, r.after) << "iface " << r.iface << " flag 0x" << std::hex << r.flag;
    }
}

TEST_F(CoexEngine, AReplayWithTheLinkNotReadySendsNothingAndKeepsEveryBit)
{
    // Nineteen bits are set (0 to 9, 13, and 16 to 23), so the comparison of the whole mask also
    // catches a replay that gives up some kinds of message and keeps others.
    gpm->pending_msg_bm = 0x00FF23FFu;
    hw_coex::mci_ready(false);
    wal_mci_send_bt_cfg();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(gpm->pending_msg_bm, 0x00FF23FFu);
}

TEST_F(CoexEngine, NinePendingPriorityIdsReplayAsTwoGroupMessages)
{
    // The ids and values are planted directly, as if their sends were still outstanding. One
    // message has room for five id/value pairs in bytes 6 to 15, so nine ids split into 10 to 14
    // and 15 to 18, and the unused fifth pair of the second message is filled with 0xFF.
    for (uint32_t id = 10; id < 19; id++)
        gpm->prio[id] = (uint8_t)(id + 100);
    gpm->pending_msg_bm = WAL_MCI_PEND_PRIO;
    wal_mci_send_bt_cfg();
    const auto out = sent();
    ASSERT_EQ(out.size(), 2u);
    const hw_coex::gpm first = {0, 0, 0, 0, 0x0C, 0x3D, 10, 110, 11, 111, 12, 112, 13, 113, 14, 114};
    const hw_coex::gpm second = {0, 0, 0, 0, 0x0C, 0x3D, 15, 115, 16, 116, 17, 117, 18, 118, 0xFF, 0xFF};
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out[1], second);
    for (uint32_t id = 10; id < 19; id++)
        EXPECT_EQ(gpm->prio[id], 0u) << "sent ids are cleared";
}

TEST_F(CoexEngine, ReplayedGainAndVersionResponse)
{
    struct row {
        uint32_t bit;
        uint8_t gain;
        std::vector<uint8_t> ops;
        uint32_t left;
    };
    // Gain 255 means that there is no gain to report: nothing is sent and the bit stays pending.
    // With gain 1, opcode 0x45 goes out and the bit clears. The version response does not depend
    // on the gain, so it is sent even with 255.
    const row rows[] = {
        {WAL_MCI_PEND_GAIN, 255, {}, WAL_MCI_PEND_GAIN},
        {WAL_MCI_PEND_GAIN, 1, {0x45}, 0},
        {WAL_MCI_PEND_VERSION_RESP, 255, {0x01}, 0},
    };
    for (const row &r : rows) {
        mark();
        gpm->bt_gain_id = r.gain;
        gpm->pending_msg_bm = r.bit;
        wal_mci_send_bt_cfg();
        EXPECT_EQ(sent_opcodes(), r.ops) << "bit 0x" << std::hex << r.bit;
        EXPECT_EQ(gpm->pending_msg_bm, r.left);
        for (const auto &m : sent())
            if (m[5] == 0x01) {
                EXPECT_EQ(m[6], 0u) << "major";
                EXPECT_EQ(m[7], 0u) << "minor";
            }
    }
}

TEST_F(CoexEngine, RecoveryPulsesTheLinkResetAndEndsWithAStatusQuery)
{
    // With the virtual clock the recovery timer moves only when the test advances time, so the
    // first recovery cannot time out before COEX_MCI_RECOVER(2, 0) ends it.
    kora_sim::set_virtual_clock(true);
    timer_thread_support::timer_thread tt{5};
    hw_model::write_log_clear();
    tt.run([] { COEX_MCI_RECOVER(1, 0); });
    // The first write must have bit 0 clear and the second must have it set. Requiring exactly two
    // writes also catches a repeated pulse or a reset that is never let go.
    const auto w = writes_to(WHAL_MCI_LINK_RESET);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0] & 1u, 0u);
    EXPECT_EQ(w[1] & 1u, 1u);
    EXPECT_EQ(dev->recovery_state, 1u);
    tt.run([] { COEX_MCI_RECOVER(2, 0); });
    EXPECT_EQ(dev->recovery_state, 0u);
    const auto out = sent();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back()[5], 0x02);
    EXPECT_EQ(out.back()[6], 1u) << "query type 1";
    const auto l = logs("WAL_MCI_GPM_SENT: [0x%x] [0x%x]- Status Query");
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().args[3], 2u) << "source 2";

    /* Without the answer, the recovery timer ends it with source 1. */
    tt.run([] { COEX_MCI_RECOVER(1, 0); });
    // Placed after the recovery has started, so the single status query counted below can only be
    // the one the expired timer causes.
    mark();
    // Goes one microsecond past the period. The period is in milliseconds and the clock in
    // microseconds; widening before the multiplication keeps a long period from wrapping in 32
    // bits.
    tt.advance((uint64_t)dev->recovery_period_ms * 1000u + 1u);
    EXPECT_EQ(dev->recovery_state, 0u);
    const auto t = logs("WAL_MCI_GPM_SENT: [0x%x] [0x%x]- Status Query");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].args[3], 1u) << "source 1";
    kora_sim::set_virtual_clock(false);
}

/* ---- incoming --------------------------------------------------------------------------------- */

TEST_F(CoexEngine, VersionQueryWhileCoexIsOffSwitchesItOnAndSendsPriorityEight)
{
    struct row {
        uint32_t forced;
        uint32_t vote;
    };
    for (const row r : {row{0, 0}, row{1, 1}}) {
        // Each round has to begin with coex off, otherwise the second version query would find it
        // already on and the switch would not be shown. The sleep vote is likewise put back before
        // forced_link changes.
        whal_coex_set_log_enable(0);
        WAL_COEX_SLEEP(0, 0, 0, 0);
        dev->forced_link = r.forced;
        mark();
        from_bt(bt_gpm(0x00, {7, 2, 0}));
        EXPECT_EQ(whal_coex_log_enable_get(), 1u);
        bool prio8 = false;
        for (const auto &m : sent())
            prio8 |= m[5] == 0x09 && m[6] == 8 && m[7] == 0;
        EXPECT_TRUE(prio8);
        EXPECT_EQ(wal_coex_sleep_vote_get(0), r.vote) << "forced " << r.forced;
    }
}

TEST_F(CoexEngine, OtherOpcodesStopWhileCoexIsOffAndBtHasNoActiveProfile)
{
    // Opcode 0x12 is the opcode 18 of the error table below, where it is handled because coex is
    // on. Here it must neither switch coex on, as a version query does, nor cause an answer.
    whal_coex_set_log_enable(0);
    from_bt(bt_gpm(0x12, {0x80}));
    EXPECT_EQ(whal_coex_log_enable_get(), 0u);
    EXPECT_TRUE(sent().empty());
}

TEST_F(CoexEngine, IncomingOpcodesSetTheirErrorBitsAndLogs)
{
    struct row {
        std::vector<uint8_t> payload;
        uint8_t op;
        int32_t status; /* of the PROC_GPM log; 0: no log */
        uint32_t err;
        const char *line; /* expected extra log line, or "" */
    };
    // For opcode 18 the payload is one signed byte, and the rows sit on the edges of what is
    // accepted: -120 and -1 pass, -121 and 0 set 0x20. For opcode 74 both reasons are stored, but
    // just 0x8A adds a log line and a trace. Opcode 31 sets the same error bit with two different
    // statuses, 14 for 200 and 10 for 5.
    const row rows[] = {
        {{}, 47, -1, 0x4000, ""},
        {{}, 48, -1, 0x8000, ""},
        {{}, 49, -1, 0x10000, ""},
        {{(uint8_t)-121}, 18, 0, 0x20, ""},
        {{0}, 18, 0, 0x20, ""},
        {{(uint8_t)-120}, 18, 0, 0, ""},
        {{(uint8_t)-1}, 18, 0, 0, ""},
        {{0x8A}, 74, 0, 0, "WAL_COEX_GPM_RECV: Crash Info"},
        {{0x89}, 74, 0, 0, ""},
        {{200, 1}, 31, 14, 0x2000, ""},
        {{5, 1}, 31, 10, 0x2000, ""},
        {{200, 0, 0, 3}, 58, 14, 0x400000, ""},
        {{1}, 60, -1, 0x800000, ""},
    };
    for (const row &r : rows) {
        coex_on();
        const uint32_t traces = wlan_test::trace_idx();
        from_bt(bt_gpm(r.op, r.payload));
        const auto l = logs("WAL_COEX_PROC_GPM: Error");
        const std::string what = "opcode " + std::to_string(r.op);
        if (r.status == 0) {
            // Without an error log the bits have to be read from the accumulator. The comparison
            // is exact, so a bit left behind by an earlier row would fail it too.
            EXPECT_TRUE(l.empty()) << what;
            EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_BT, 0), r.err) << what;
        } else {
            ASSERT_EQ(l.size(), 1u) << what;
            EXPECT_EQ(l[0].args[0], r.err) << what;
            EXPECT_EQ((int32_t)l[0].args[2], r.status) << what;
            EXPECT_EQ(l[0].args[3], 12u) << what;
            EXPECT_EQ(l[0].args[4], r.op) << what;
        }
        if (r.op == 18)
            EXPECT_EQ(wal_coex_intvl_get()->rssi_min, (int8_t)r.payload[0]) << what;
        if (r.op == 74) {
            EXPECT_EQ(wal_coex_bt_dbg_get()->crash_reason, r.payload[0]);
            EXPECT_EQ(logs("WAL_COEX_GPM_RECV: Crash Info").size(), std::string(r.line).empty() ? 0u : 1u);
            EXPECT_EQ(wlan_test::traces_since(traces), std::string(r.line).empty() ? 0u : 1u);
        }
    }
}

TEST_F(CoexEngine, QueueOverflowCountsResetsAndSendsTheStatusQuery)
{
    coex_on();
    from_bt(link_update(3, 2, 2, 40));
    ASSERT_EQ(bt->count[2], 1u);
    mark();
    // Opcode 26 is BT's notice that its queue overflowed. The link added above is there to prove
    // the reset: its profile count returns to 0 and its remote id maps to 0xFF, which means no
    // local id.
    from_bt(bt_gpm(26));
    const auto l = logs("WAL_COEX_BTQ: Overflow(%u)");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 1u);
    EXPECT_EQ(bt->count[2], 0u);
    EXPECT_EQ(bt->r2l[3], 0xFFu);
    EXPECT_EQ(sent_opcodes().back(), 0x02);
}

TEST_F(CoexEngine, TheReceiveLogFollowsTheFieldLayoutOfEachOpcode)
{
    coex_on();
    /* Opcode 5 has nine fields: F10 reads 0, never past the row. */
    from_bt(bt_gpm(0x05, {1, 0x50, 0, 0, 0, 0, 0x34, 0x12, 0x77, 0x66}));
    // The payload begins at message byte 6. Its seventh and eighth bytes, 0x34 and 0x12, form F7
    // with the low byte first, giving 0x1234; 0x77 and 0x66 are F8 and F9. That uses up all ten
    // payload bytes, so nothing remains for an F10.
    auto a = logs("WAL_COEX_GPM_RECV: subtype[0x%x] timer");
    auto b = logs("WAL_COEX_GPM_RECV: subtype[0x%x] F7");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].args[2], 1u);
    EXPECT_EQ(a[0].args[3], 0x50u);
    EXPECT_EQ(b[0].args[1], 0x1234u) << "F7: two bytes";
    EXPECT_EQ(b[0].args[2], 0x77u);
    EXPECT_EQ(b[0].args[3], 0x66u);
    EXPECT_EQ(b[0].args[4], 0u) << "F10 of a nine-field row";
    mark();
    from_bt(bt_gpm(0x63, {1, 2}));
    EXPECT_EQ(logs("WAL_COEX_GPM_RECV: subtype[0x%x] timer").size(), 1u) << "opcode 99 uses opcode 0's row";
    mark();
    from_bt(bt_gpm(0xC8));
    EXPECT_EQ(logs("WAL_COEX_GPM_RECV: Subtype[0x%x] is not present").size(), 1u);
    // A field number far beyond the row must read as 0 and not index outside the layout table.
    EXPECT_EQ(wal_coex_gpm_field_get(bt_gpm(0x05).data(), 0x05, 200), 0u);
}

/* The nine-field rows (opcodes 5 and 78) and a ten-byte payload: F9 takes
 * its width from the row's last entry, F10 reads the padding as 0, even
 * with every payload byte set. */
TEST_F(CoexEngine, NineFieldRowsReadTheirLastFieldAndAZeroTenth)
{
    struct row {
        uint8_t op;
        uint32_t f7, f8, f9;
    };
    // Both rows use ten payload bytes but place the two-byte field differently: F7 for opcode 5,
    // F9 for opcode 78. With all bits set, the value shows the width that was read, 0xFF for one
    // byte and 0xFFFF for two.
    const row rows[] = {
        {5, 0xFFFFu, 0xFFu, 0xFFu},
        {78, 0xFFu, 0xFFu, 0xFFFFu},
    };
    for (const row &r : rows) {
        coex_on();
        from_bt(bt_gpm(r.op, std::vector<uint8_t>(10, 0xFF)));
        const auto b = logs("WAL_COEX_GPM_RECV: subtype[0x%x] F7");
        ASSERT_EQ(b.size(), 1u) << (int)r.op;
        EXPECT_EQ(b[0].args[0], r.op);
        EXPECT_EQ(b[0].args[1], r.f7) << (int)r.op;
        EXPECT_EQ(b[0].args[2], r.f8) << (int)r.op;
        EXPECT_EQ(b[0].args[3], r.f9) << (int)r.op;
        EXPECT_EQ(b[0].args[4], 0u) << "F10 of opcode " << (int)r.op;
        // The getter counts fields from 0 while the log names count from 1, so index 8 is F9 and
        // index 9 is F10.
        const auto m = bt_gpm(r.op, std::vector<uint8_t>(10, 0xFF));
        EXPECT_EQ(wal_coex_gpm_field_get(m.data(), r.op, 9), 0u);
        EXPECT_EQ(wal_coex_gpm_field_get(m.data(), r.op, 8), r.f9);
    }
}

/* ---- BT state ----------------------------------------------------------------------------------- */

TEST_F(CoexEngine, ALinkUpdateAddsTheProfileAndStateDownRemovesIt)
{
    coex_on();
    bt->ivl_threshold = 20;
    from_bt(link_update(1, 2, 2, 40));
    const auto add = logs("WAL_COEX_BTPROF_ADD");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].args, (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(bt->count[2], 1u);
    EXPECT_EQ(bt->high[2], 1u) << "interval above the threshold";
    // An added link also runs the manager. Its log carries the stimulus in args[2] and the reason
    // in args[3], here 1 and 4.
    const auto mngr = logs("WAL_COEX_MNGR");
    ASSERT_FALSE(mngr.empty());
    EXPECT_EQ(mngr.back().args[2], 1u);
    EXPECT_EQ(mngr.back().args[3], 4u);
    mark();
    // The third argument is the link state, and 0 takes the link down. The count of long-interval
    // links has to fall together with the total, or later decisions would still see a link that is
    // gone.
    from_bt(link_update(1, 2, 0, 40));
    EXPECT_EQ(bt->count[2], 0u);
    EXPECT_EQ(bt->high[2], 0u);
    EXPECT_EQ(bt->r2l[1], 0xFFu);
}

TEST_F(CoexEngine, ABtResetClearsEveryListAndAsksTheVersionAgain)
{
    coex_on();
    from_bt(link_update(1, 2, 2, 40));
    from_bt(link_update(2, 1, 2, 10));
    mark();
    from_bt(bt_gpm(25));
    EXPECT_EQ(bt->total_prof, 0u);
    for (uint32_t t = 0; t < WAL_COEX_PROF_TYPES; t++)
        EXPECT_EQ(bt->count[t], 0u) << t;
    // The exact list fixes both order and number: opcode 0x03 twice, then the version query 0x00
    // last.
    EXPECT_EQ(sent_opcodes(), (std::vector<uint8_t>{0x03, 0x03, 0x00}));
}

TEST_F(CoexEngine, LocalIdsRunOutCleanly)
{
    // Takes all local ids but one, using a different remote id each time. Remote 40 then gets the
    // last id, and remote 41 is the first to be refused.
    for (uint32_t r = 0; r < WAL_COEX_BT_LINKS - 1; r++)
        ASSERT_EQ(WAL_COEX_BT_ALLOC(r), 1u);
    mark();
    EXPECT_EQ(WAL_COEX_BT_ALLOC(40), 1u);
    EXPECT_EQ(bt->min_free, 0xFFu) << "the last free id went";
    EXPECT_EQ(WAL_COEX_BT_ALLOC(41), 0u);
    // Two lines since mark(): index 0 is the successful call for remote 40, index 1 the refusal
    // for 41. The call for 72 comes after this snapshot.
    const auto l = logs("WAL_COEX_BT_ALLOC");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].args[0], 0u) << "Ret 0";
    EXPECT_EQ(WAL_COEX_BT_ALLOC(72), 0u) << "past the map";
}

TEST_F(CoexEngine, ProfileEdges)
{
    coex_on();
    mark();
    EXPECT_EQ(WAL_COEX_BTPROF_DEL(2, 9), 0u);
    EXPECT_EQ(logs("WAL_COEX_BTPROF_DEL")[0].args[0], 0u);
    struct row {
        uint8_t profile;
        uint32_t err;
    };
    // Profile 0 has an error bit of its own; 19 and 255 share the bit for a profile above the
    // range. A refused record must leave no trace, so the profile total stays the same and the
    // remote id stays unmapped.
    for (const row r : {row{0, 0x40000000u}, row{19, 0x2u}, row{255, 0x2u}}) {
        const uint8_t before = bt->total_prof;
        wal_coex_bt_link rec{};
        rec.profile = r.profile;
        rec.remote_id = 4;
        rec.state = 2;
        EXPECT_EQ(wal_coex_bt_link_update(&rec), r.err) << (int)r.profile;
        EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_BT, 0), r.err);
        EXPECT_EQ(bt->total_prof, before);
        EXPECT_EQ(bt->r2l[4], 0xFFu);
    }
}

TEST_F(CoexEngine, AnIntervalAtTheThresholdIsShort)
{
    bt->ivl_threshold = 30;
    bt->bt_major = 9;
    struct row {
        uint8_t profile, role;
        uint16_t interval;
        uint32_t test;
        uint32_t n;
    };
    // The limit is inclusive: with a threshold of 30, an interval of 30 counts as short and 31
    // does not. For profile 2 the test number follows the role: 1 for role 1, 2 for role 0, and 14
    // for role 2.
    const row rows[] = {
        {2, 1, 30, 1, 1},
        {2, 1, 31, 1, 0},
        {2, 0, 30, 2, 1},
        {2, 0, 31, 2, 0},
        {2, 2, 30, 14, 1},
        {2, 2, 31, 14, 0},
        {5, 0, 30, 5, 1},
    };
    for (const row &r : rows) {
        // Starts each row without links, so the query can only answer 0 or 1 and never counts the
        // link of the row before.
        wal_coex_bt_state_reset();
        wal_coex_bt_link rec{};
        rec.profile = r.profile;
        rec.remote_id = 3;
        rec.state = 2;
        rec.role = r.role;
        rec.interval = r.interval;
        rec.ver_class = 1;
        ASSERT_EQ(wal_coex_bt_link_update(&rec), 0u);
        EXPECT_EQ(wal_coex_bt_query(r.profile, r.test, 0), r.n) << "test " << r.test << " ivl " << r.interval;
    }
    wal_coex_bt_state_reset();
    wal_coex_bt_link rec{};
    rec.profile = 2;
    rec.remote_id = 3;
    rec.state = 2;
    rec.interval = 30;
    ASSERT_EQ(wal_coex_bt_link_update(&rec), 0u);
    // The LE records are indexed by local id, so the link must be added first for r2l[3] to give a
    // valid index. Test 6 then counts the link because of this flag.
    bt->le[bt->r2l[3]].hold = 1;
    EXPECT_EQ(wal_coex_bt_query(2, 6, 0), 1u);
}

TEST_F(CoexEngine, LeOperationsOnUnknownOrOutOfRangeRemotesAreRefused)
{
    coex_on();
    struct row {
        uint8_t op, remote;
    };
    // Payload byte 0 is the operation and byte 1 the remote id. 200 and 255 lie outside the remote
    // map, while 9 is a possible id that has no link. Both cases must be refused with the same
    // error bit, before any record is touched.
    for (const row r : {row{17, 200}, row{23, 200}, row{18, 200}, row{24, 255}, row{17, 9}, row{24, 9}}) {
        EXPECT_NE(wal_coex_bt_le_link_op(bt_gpm(23, {r.op, r.remote}).data()), 0) << (int)r.op;
        EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_BT, 0), WAL_COEX_ERR_LE_LINK);
    }
}

/* ---- LE ------------------------------------------------------------------------------------------ */

class CoexLe : public CoexEngineFixture {
protected:
    // The clock is switched before the base setup so that the times taken there and in the tests
    // come from the same clock. The capability byte has to be set before the LE link is opened,
    // because LE handling depends on it. The final mark() keeps the setup's messages out of the
    // tests' counts.
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true); /* request ages are exact */
        CoexEngineFixture::SetUp();
        wal_mci_version_caps_get()->peer_caps[0] = 0x3F; /* LE handling on */
        coex_on();
        /* LE link on remote 6: profile 16 with its interval entry. */
        ASSERT_EQ(wal_coex_bt_le_link_op(bt_gpm(23, {22, 6, 0, 4, 0, 0, 100, 0, 0, 0}).data()), 0);
        // The lookup takes two steps: remote id to local id, then local id to the index of the
        // interval entry. A missing link gives 0xFF in either step, and the asserts stop there so
        // that no test indexes an array with it.
        local = bt->r2l[6];
        ASSERT_LT(local, WAL_COEX_BT_LINKS);
        idx = wal_coex_bt_le_index(local);
        ASSERT_NE(idx, 0xFFu);
        mark();
    }
    void TearDown() override
    {
        CoexEngineFixture::TearDown();
        kora_sim::set_virtual_clock(false);
    }
    uint32_t local = 0, idx = 0;
};

TEST_F(CoexLe, AnEntryIsRestartedOnlyWhenItsRequestIsOlderThanHalfASecond)
{
    // The limit is exclusive: a request exactly 500000 us old is left alone, and one microsecond
    // more restarts it.
    for (uint32_t age : {500000u, 500001u}) {
        mark();
        wal_coex_le_ivl &e = bt->le_ivl[idx];
        e.state = WAL_COEX_LE_RETRY | WAL_COEX_LE_LIMIT;
        e.req_tx = 27;
        e.req_rx = 251;
        // The subtraction is unsigned 32-bit, so the distance between now and the stamp is exactly
        // age even when the virtual time is still smaller than age and the stamp wraps.
        e.last_req_us = (uint32_t)plat_get_time_us() - age;
        wal_coex_le_restart_due();
        const auto out = sent();
        if (age == 500000u) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        // The request names the link by its local id, not by remote 6. 27 and 251 are req_tx and
        // req_rx from the entry, each followed by a zero byte. A stop request has the same form
        // with zeros in both places.
        const hw_coex::gpm want = {0, 0, 0, 0, 0x0C, 0x27, 1, (uint8_t)local, 27, 0, 251, 0, 0, 0, 0, 0};
        EXPECT_EQ(out[0], want);
    }
}

TEST_F(CoexLe, AshaOffsetClasses)
{
    wal_coex_le_rec *le = wal_coex_bt_le_of(6);
    ASSERT_EQ(le->long_interval, 125u) << "100 * 5 / 4";
    struct row {
        uint32_t offset, cls;
        int32_t result;
    };
    // The interval is 125, and its half in whole numbers is 62. Measured from there, distances 0
    // and 3 give class 1, 4 and 5 give class 2, and 6 gives class 3 on either side (68 and 56). An
    // offset as large as the interval itself is refused.
    const row rows[] = {{62, 1, 0}, {65, 1, 0}, {66, 2, 0}, {67, 2, 0}, {68, 3, 0}, {56, 3, 0}, {125, 0, -1}};
    for (const row &r : rows) {
        // Cleared before each call so that the refused row can show that a bad offset leaves the
        // class untouched.
        le->cur_class = 0;
        EXPECT_EQ(WAL_COEX_LE_ASHA(6, r.offset), r.result) << r.offset;
        EXPECT_EQ(le->cur_class, r.cls) << r.offset;
    }
    EXPECT_EQ(WAL_COEX_LE_ASHA(60, 1), -1) << "no link";
}

TEST_F(CoexLe, LongRangeAnswers)
{
    struct row {
        uint8_t state, cmd;
        uint8_t want_state;
        int32_t status;
    };
    // Payload byte 2 is the answer and byte 3 the remote id. Answer 0 turns a pending request into
    // a granted one. Answer 1 adds 0x88 to a pending request; with nothing pending it still sets
    // 0x08 but returns -1.
    const row rows[] = {
        {WAL_COEX_LE_PENDING, 1, WAL_COEX_LE_PENDING | 0x88, 0},
        {0, 1, 0x08, -1},
        {WAL_COEX_LE_PENDING, 0, WAL_COEX_LE_GRANTED, 0},
    };
    for (const row &r : rows) {
        bt->le_ivl[idx].state = r.state;
        EXPECT_EQ(WAL_COEX_LE_LR(bt_gpm(40, {0, 0, r.cmd, 6, 27, 0, 27, 0}).data()), r.status);
        EXPECT_EQ(bt->le_ivl[idx].state, r.want_state);
    }
    EXPECT_EQ(WAL_COEX_LE_LR(bt_gpm(40, {0, 0, 0, 250}).data()), 0) << "remote past the map";
}

TEST_F(CoexLe, AdvertisingDutyAndTheActivityTest)
{
    bt->le_mode = 1;
    wal_coex_sched_entry &e = bt->sched[WAL_COEX_LE_SCHED_ADV];
    e.valid = 1;
    struct row {
        uint16_t length, period;
        uint32_t duty;
        bool active;
    };
    // The duty is length * 100 / period, so 49 of 100 gives 49. The activity test needs more than
    // 48. A period of 0 must give a duty of 0 and not divide by zero.
    const row rows[] = {{48, 100, 48, false}, {49, 100, 49, true}, {50, 0, 0, false}};
    for (const row &r : rows) {
        e.length = r.length;
        e.period = r.period;
        EXPECT_EQ(wal_coex_le_adv_duty(), r.duty);
        EXPECT_EQ(wal_coex_le_activity_test(), r.active) << r.length << "/" << r.period;
    }
}

/* Stopping every LE request (the policy's exit) asks BT only for the LE
 * links it has: none after the attach, the one link while it lasts, none
 * once it ends or once BT's state was reset while LE handling was off. */
TEST_F(CoexEngine, StoppingTheLeRequestsAsksOnlyForLeLinksThatExist)
{
    wal_mci_version_caps_get()->peer_caps[0] = 0x3F; /* LE handling on */
    coex_on();
    wal_coex_le_stop_all();
    EXPECT_TRUE(sent().empty()) << "no LE link since the attach";

    ASSERT_EQ(wal_coex_bt_le_link_op(bt_gpm(23, {22, 6, 0, 4, 0, 0, 100, 0, 0, 0}).data()), 0);
    const uint8_t local = bt->r2l[6];
    ASSERT_LT(local, WAL_COEX_BT_LINKS);
    mark();
    // One link exists, so one request goes out, with tx and rx both 0 and the link named by its
    // local id.
    wal_coex_le_stop_all();
    const hw_coex::gpm want = {0, 0, 0, 0, 0x0C, 0x27, 1, local, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], want);

    ASSERT_EQ(wal_coex_bt_le_link_op(bt_gpm(23, {24, 6}).data()), 0);
    mark();
    wal_coex_le_stop_all();
    EXPECT_TRUE(sent().empty()) << "the link ended";

    ASSERT_EQ(wal_coex_bt_le_link_op(bt_gpm(23, {22, 7, 0, 4, 0, 0, 100, 0, 0, 0}).data()), 0);
    wal_mci_version_caps_get()->peer_caps[0] = 0; /* LE handling off: the entries stay */
    // Runs while LE handling is off, so the interval entry of remote 7 survives the reset but the
    // list of LE ids does not. After handling is switched on again, the stop must go by the list;
    // going by the leftover entry would ask BT about a link that no longer exists.
    wal_coex_bt_state_reset();
    wal_mci_version_caps_get()->peer_caps[0] = 0x3F;
    mark();
    wal_coex_le_stop_all();
    EXPECT_TRUE(sent().empty()) << "the reset took the LE id list";
}

/* ---- managers ------------------------------------------------------------------------------------- */

TEST_F(CoexEngine, WithCoexDisabledTheManagerOnlyStoresTheReason)
{
    dev->coex_enabled = 0;
    WAL_COEX_MNGR(2, 42, 1);
    EXPECT_EQ(bt->last_reason, 42u);
    EXPECT_TRUE(logs("WAL_COEX_MNGR").empty());
    EXPECT_TRUE(sent().empty());
}

TEST_F(CoexEngine, TheSummaryIsResentForReasonsOneAnd27EvenWhenUnchanged)
{
    coex_on();
    // This first pass sets the summary that the rows compare against. Without it, the first row
    // could send merely because nothing had been reported before.
    WAL_COEX_MNGR(2, 8, 1);
    struct row {
        uint32_t stimulus, reason;
        bool sent;
    };
    // The last row shows that the reason decides, not the stimulus: stimulus 1 with reason 9 sends
    // nothing, while reasons 1 and 27 send opcode 0x26 again with the same content.
    const row rows[] = {{2, 8, false}, {1, 1, true}, {1, 27, true}, {1, 9, false}};
    for (const row &r : rows) {
        mark();
        WAL_COEX_MNGR(r.stimulus, r.reason, 1);
        bool cs = false;
        for (const auto &m : sent())
            cs |= m[5] == 0x26;
        EXPECT_EQ(cs, r.sent) << r.stimulus << "/" << r.reason;
        const auto l = logs("WAL_COEX_MNGR");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[2], r.stimulus);
        EXPECT_EQ(l[0].args[3], r.reason);
    }
}

TEST_F(CoexEngine, AFiveGigahertzMacLeavesThePolicy)
{
    coex_on();
    dev->coex_policy_state = WAL_COEX_POLICY_OCS;
    dev->mac[0].band = 1;
    WAL_COEX_MNGR(6, 0, 1);
    EXPECT_EQ(dev->coex_policy_state, WAL_COEX_POLICY_NONE);
    // The manager also notes stimulus 6 as an error in the first log argument, yet the policy is
    // still left in the same pass.
    EXPECT_EQ(logs("WAL_COEX_MNGR")[0].args[0], WAL_COEX_ERR_STIMULUS);
}

TEST_F(CoexEngine, DynamicOcsAlternatesTheGroupPriorities)
{
    coex_on();
    // Each list is two id/priority pairs, for ids 5 and 45. The third round repeats the first,
    // which shows that the values swing back and do not just change once.
    const std::vector<uint8_t> want[] = {{5, 220, 45, 220}, {5, 14, 45, 107}, {5, 220, 45, 220}};
    for (const auto &w : want) {
        /* The kick's pass leaves the dynamic OCS (no algorithm chooses it
         * here): each round starts in it again. */
        dev->coex_policy_state = WAL_COEX_POLICY_DYN_OCS;
        mark();
        WAL_COEX_MNGR(10, 29, 1);
        std::vector<uint8_t> got;
        // Other group messages may go out in the same pass, so the one that begins with id 5 is
        // picked out. If none is sent, got stays empty and the comparison fails.
        for (const auto &m : sent())
            if (m[5] == 0x3D && m[6] == 5)
                got = {m[6], m[7], m[8], m[9]};
        EXPECT_EQ(got, w);
    }
}

TEST_F(CoexEngine, UpdateResultsFourAndSevenChangeNothing)
{
    for (uint32_t res : {4u, 7u}) {
        dev->coex_policy_state = WAL_COEX_POLICY_OCS;
        wal_coex_intvl_get()->btsm_state = 1;
        wal_coex_apply_update_result(&dev->mac[0], res);
        EXPECT_EQ(dev->coex_policy_state, WAL_COEX_POLICY_OCS);
        EXPECT_EQ(wal_coex_intvl_get()->btsm_state, 1u);
    }
    // The counterpart to the loop: the policy is still the one set there, and result 6 does end
    // it.
    wal_coex_apply_update_result(&dev->mac[0], 6);
    EXPECT_EQ(dev->coex_policy_state, WAL_COEX_POLICY_NONE);
}

TEST_F(CoexEngine, IntervalEndAfterPolicyExitCountsOneInterval)
{
    coex_on();
    wal_coex_policy_exit();
    wal_coex_intvl_state *iv = wal_coex_intvl_get();
    iv->btsm_state = 1;
    iv->period = 100000;
    // A current length of 0 cannot be used as a divisor, so the interval end counts as one:
    // bt_count goes from 0 to 1.
    iv->cur_len = 0;
    WAL_COEX_MNGR(4, 17, 1);
    EXPECT_EQ(iv->bt_count, 1u);
    // Now the period holds 100000 / 25000 = 4 intervals, and they are added to the earlier one: 1
    // + 4 = 5.
    iv->cur_len = 25000;
    WAL_COEX_MNGR(4, 17, 1);
    EXPECT_EQ(iv->bt_count, 5u);
}

TEST_F(CoexEngine, AntennaIsolationPicksTheChainPath)
{
    // Static storage starts zeroed, and that is what makes this the record of MAC 0.
    static wal_pdev pdev0; /* MAC 0 */
    coex_on();
    dev->num_chains = dev->num_chains2 = 2;
    dev->cfg_state.input = 1;
    struct row {
        uint32_t iso;
        uint32_t bit2;
    };
    // The two isolation words differ by one in the last digit and sit on either side of the limit:
    // ending in 0x43 sets the input bit, ending in 0x44 clears it. The second row also proves that
    // the bit is removed again and not only ever set.
    for (const row r : {row{0x11223343u, WAL_COEX_CFG_INPUT0}, row{0x11223344u, 0}}) {
        dev->ant_isolation = r.iso;
        mark();
        WAL_COEX_CONFIG_MGR(&pdev0, 2);
        EXPECT_EQ(dev->cfg_state.state & WAL_COEX_CFG_INPUT0, r.bit2) << std::hex << r.iso;
        const auto l = logs("WAL_COEX_CONFIG_MGR");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[1], 2u);
        EXPECT_EQ(l[0].args[2], 0u) << "band";
    }
}

/* ---- attach and owner thread ------------------------------------------------------------------------ */

TEST_F(CoexEngine, AttachDefaults)
{
    // Nothing has been reported by BT yet, so these are the values the attach leaves. 0xFF stands
    // for none in the remote ids, the schedule owners and the remote map, since 0 is a valid id.
    for (const wal_coex_bt_link &l : bt->link)
        EXPECT_EQ(l.remote_id, 0xFFu);
    EXPECT_EQ(sizeof(bt->link) / sizeof(bt->link[0]), 16u);
    for (const wal_coex_sched_entry &e : bt->sched) {
        EXPECT_EQ(e.owner, 0xFFu);
        EXPECT_EQ(e.start, 0u);
    }
    for (uint8_t b : bt->r2l)
        EXPECT_EQ(b, 0xFFu);
    EXPECT_EQ(wal_coex_intvl_get()->base_intvl_us, 30000u);
    EXPECT_EQ(wal_coex_intvl_get()->ocs_wlan_us, 46000u);
    EXPECT_EQ(wal_coex_intvl_get()->forced_intvl_us, 100000u);
    EXPECT_EQ(dev->aggr_lim[0], 4000u);
    EXPECT_EQ(dev->coex_enabled, 1u) << "the policy's module init";
    EXPECT_EQ(wal_mci_version_caps_get()->cap_cfg, 0x81u);
    // This is the value that keeps a pending gain from being replayed, so nothing is sent for it
    // until a real gain has been stored.
    EXPECT_EQ(gpm->bt_gain_id, 0xFFu);
    EXPECT_EQ(gpm->bt_max_tx_power, 127);
}

TEST_F(CoexEngine, DeferredCallsRunInPlaceWithoutACoexMacAndUnknownIdsAreDropped)
{
    // 0xFF means that no MAC runs coex, so there is nobody to defer to. The call has to run before
    // it returns, which the counter shows at once.
    cfg->coex_mac = 0xFF;
    const uint32_t before = wal_coex_slot_guard_runs();
    wal_coex_bt_slot_guard(0);
    EXPECT_EQ(wal_coex_slot_guard_runs(), before + 1);
    wal_coex_deferred_call c = {7, {0, 0, 0}};
    wal_coex_deferred_dispatch(nullptr, &c, sizeof(c));
    EXPECT_EQ(wal_coex_slot_guard_runs(), before + 2);
    // Ids without a handler must be dropped quietly. The last one, the largest 32-bit value, would
    // index far outside a table if it were used unchecked.
    for (uint32_t id : {10u, 13u, 99u, 0xFFFFFFFFu}) {
        c.id = id;
        wal_coex_deferred_dispatch(nullptr, &c, sizeof(c));
    }
    EXPECT_EQ(wal_coex_slot_guard_runs(), before + 2);
    wal_coex_deferred_dispatch(nullptr, &c, 3); /* short record */
}

}  // namespace

namespace {

using namespace wal_coex_test;

class CoexPowerDownHook : public CoexEngineFixture {};

TEST_F(CoexPowerDownHook, PowersTheControllerDownOnlyWhileCoexIsEnabled)
{
    struct row {
        uint32_t enabled;
        bool bt_awake;
        uint32_t wakes; /* wake strobes the access step sent */
        bool down;
    };
    // With coex off the hook does nothing, even though BT is awake. With coex on the controller
    // always goes down, but a sleeping BT costs one wake strobe first and an awake one costs none.
    const row rows[] = {{0, true, 0, false}, {1, true, 0, true}, {1, false, 1, true}};
    for (const row &r : rows) {
        // Set again in each round because a completed power-down leaves 0xFF here, meaning no coex
        // MAC.
        cfg->coex_mac = 0;
        whal_coex_set_log_enable(r.enabled);
        hw_coex::bt_awake(r.bt_awake);
        // The strobe counter keeps running across rounds, so the row's own number is the
        // difference from this reading.
        const uint32_t wakes = hw_coex::wake_strobes();
        mark();
        wal_coex_cxc_power_down_hook();
        EXPECT_EQ(hw_coex::wake_strobes() - wakes, r.wakes) << r.enabled << r.bt_awake;
        EXPECT_EQ(logs("BTCOEX_DBG_MCI_2: Calling cxc power down").size(), r.down ? 1u : 0u);
        EXPECT_EQ(cfg->coex_mac, r.down ? 0xFFu : 0u);
    }
}

}  // namespace

namespace {

using namespace wal_coex_test;

class CoexSummary : public CoexEngineFixture {};

TEST_F(CoexSummary, TheConnectionStatusPacksTheRecordByteByByte)
{
    const uint8_t r[12] = {1, 2, 3, 4, 5, 0x7, 0x6, 0xEE, 8, 9, 10, 0x3};
    ASSERT_EQ(wal_mci_send_conn_status(r), 1u);
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    // The record is rearranged on the way out: its first five bytes go to message bytes 6 to 10,
    // and the 8 and 9 go to bytes 13 and 14. The 0xEE at index 7 must not show up anywhere.
    const hw_coex::gpm want = {0, 0, 0, 0, 0x0C, 0x26, 1, 2, 3, 4, 5, 0x23, 0, 8, 9, 0x30};
    EXPECT_EQ(out[0], want);
    const auto l = logs("WHAL_MCI_GPM_SENT: WLAN Conn Status Report");
    ASSERT_EQ(l.size(), 1u);
    // The log packs the record in another order. 0x09080301 holds the record's bytes 9, 8, 2 and 0
    // from high to low, and 0x0402 holds bytes 3 and 1.
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0x09080301u, 0x0402u, 5, 3, 0, 3, 10}));
}

TEST_F(CoexSummary, TheWlanSummaryFollowsTheVdevsAndTheMacStates)
{
    struct row {
        wal_coex_vdev_rec vdev;
        uint32_t wlan_state0;
        uint32_t forced;
        std::array<uint8_t, 12> rec;
    };
    // In these rows bytes 0 and 2 of the record agree, and so do bytes 1 and 3. The last row has
    // no valid vdev, so its 4 comes from the MAC state alone. Byte 4 is set just in the row with
    // the forced link.
    const row rows[] = {
        {{1, 0, 0, 0, 0}, 0, 0, {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {{1, 2, 0, 1, 0}, 0, 0, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 1, 2, 0, 3}, 0, 0, {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {{1, 1, 2, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 1, 1, 0, 3}, 0x5, 1, {0, 6, 0, 6, 1, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0}, 0x1, 0, {0, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const row &r : rows) {
        dev->vdev[0] = r.vdev;
        dev->num_vdev_recs = 1;
        dev->mac[0].band = 0;
        dev->mac[0].wlan_state = r.wlan_state0;
        // Cleared so that the second MAC adds nothing and the expected record depends on MAC 0
        // alone.
        dev->mac[1].wlan_state = 0;
        dev->forced_link = r.forced;
        std::array<uint8_t, 12> got{};
        wal_coex_wlan_summary_build(got.data());
        EXPECT_EQ(got, r.rec) << "opmode " << (int)r.vdev.opmode << " state " << r.wlan_state0;
    }
}

}  // namespace

namespace {

using namespace wal_coex_test;

class CoexSysUpdate : public CoexEngineFixture {};

TEST_F(CoexSysUpdate, TheStatusFollowsCoexTheMacActivityAndTheVdevs)
{
    struct row {
        uint32_t enabled, activity, chains;
        uint8_t vdev_valid;
        uint32_t status;
    };
    // Coex off gives 0 whatever else is set, and a MAC without activity gives 5. For an active MAC
    // either a chain state or a valid vdev is enough for 3; with neither, the status is 1.
    const row rows[] = {
        {0, 2, 1, 1, 0},
        {1, 0, 1, 1, 5},
        {1, 2, 1, 0, 3},
        {1, 2, 0, 1, 3},
        {1, 2, 0, 0, 1},
    };
    for (const row &r : rows) {
        whal_coex_set_log_enable(r.enabled);
        dev->mac[0].activity = r.activity;
        dev->cfg_state.state = r.chains;
        dev->vdev[0] = {r.vdev_valid, 0, 0, 0, 0};
        dev->num_vdev_recs = 1;
        // Starts as needed in each round, so a row that expects 0 proves that the update clears
        // the flag.
        dev->coex_needed[0] = 1;
        mark();
        const uint32_t res = COEX_SYSTEM_UPDATE(&dev->mac[0], 2);
        /* A needed MAC answers the policy's result (2: no WLAN state) and
         * logs its status; the others answer the status itself. */
        if (r.status == 3) {
            EXPECT_EQ(res, 2u);
            const auto l = logs("COEX_SYSTEM_UPDATE: status(%u)");
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].args[0], 3u);
        } else {
            EXPECT_EQ(res, r.status) << r.enabled << r.activity << r.chains << (int)r.vdev_valid;
        }
        EXPECT_EQ(dev->coex_needed[0], r.status == 3 ? 1u : 0u);
    }
}

}  // namespace

namespace {

using namespace wal_coex_test;

/* The five MAC coex services sit on the interrupt multiplexer's inputs 0
 * (BMH), 3 (LMH), 4 (MCIM), 5 (PMH) and 6 (SMH, left out in firmware mode
 * 1); each DSR and the poll run the services, which take what the
 * statuses hold. */
class CoexIntr : public CoexEngineFixture {
protected:
    // The multiplexer record and the firmware mode are global and outlive the test. They are saved
    // here because attached() wipes handlers and the tests change the mode.
    void SetUp() override
    {
        CoexEngineFixture::SetUp();
        cmnos_intmux_rec *m = cmnos_intmux_get();
        memcpy(saved_handler, m->handler, sizeof(saved_handler));
        memcpy(saved_arg, m->arg, sizeof(saved_arg));
        saved_enabled = m->enabled;
        saved_mode = platform_get_fw_mode();
    }
    void TearDown() override
    {
        cmnos_intmux_rec *m = cmnos_intmux_get();
        memcpy(m->handler, saved_handler, sizeof(saved_handler));
        memcpy(m->arg, saved_arg, sizeof(saved_arg));
        m->enabled = saved_enabled;
        platform_set_fw_mode(saved_mode);
        CoexEngineFixture::TearDown();
    }
    // Empties the first eight inputs, attaches, and returns the inputs that are filled afterwards.
    // Without the emptying, input 6 from a mode 0 attach would still be listed after one in mode
    // 1. The old handlers are lost here, so callers rely on TearDown() to bring them back.
    static std::vector<uint32_t> attached()
    {
        cmnos_intmux_rec *m = cmnos_intmux_get();
        for (uint32_t i = 0; i < 8; i++)
            m->handler[i] = nullptr;
        wal_coex_intr_attach();
        std::vector<uint32_t> in;
        for (uint32_t i = 0; i < 8; i++)
            if (m->handler[i] != nullptr)
                in.push_back(i);
        return in;
    }
    cmnos_intmux_handler_t saved_handler[CMNOS_INTMUX_INPUTS];
    void *saved_arg[CMNOS_INTMUX_INPUTS];
    uint64_t saved_enabled = 0;
    uint8_t saved_mode = 0;
};

TEST_F(CoexIntr, TheServicesSitOnTheirInputsAndSmhIsLeftOutInFactoryTest)
{
    platform_set_fw_mode(0);
    EXPECT_EQ(attached(), (std::vector<uint32_t>{0, 3, 4, 5, 6}));
    platform_set_fw_mode(1);
    EXPECT_EQ(attached(), (std::vector<uint32_t>{0, 3, 4, 5}));
}

TEST_F(CoexIntr, EachDsrAndThePollTakeWhatTheStatusesHold)
{
    platform_set_fw_mode(0);
    ASSERT_EQ(attached().size(), 5u);
    struct row {
        uint32_t input, status, bits;
    };
    // Four of the five services are exercised; input 0 has no row.
    const row rows[] = {
        {6, hw_coex::SMH_STATUS, hw_coex::SMH_GPM},
        {3, hw_coex::LMH_STATUS, 1u << 15},
        {5, hw_coex::PMH_STATUS, 1u << 0},
        {4, hw_coex::MCIM_STATUS, 1u << 0},
    };
    cmnos_intmux_rec *m = cmnos_intmux_get();
    for (const row &r : rows) {
        ASSERT_TRUE(hw_coex::raise(r.status, r.bits));
        // Proves that the bit is really pending before the handler runs. Otherwise the check for a
        // cleared status below would pass without any service having done its work.
        ASSERT_NE(hwio_read(r.status) & r.bits, 0u) << std::hex << r.status;
        m->handler[r.input](m->arg[r.input]);
        EXPECT_EQ(hwio_read(r.status) & r.bits, 0u) << std::hex << r.status << " served by its DSR";
    }
    // All four statuses are raised before the single poll, so one pass has to serve every one of
    // them and not stop after the first.
    for (const row &r : rows)
        ASSERT_TRUE(hw_coex::raise(r.status, r.bits));
    wal_coex_intr_poll();
    for (const row &r : rows)
        EXPECT_EQ(hwio_read(r.status) & r.bits, 0u) << std::hex << r.status << " served by the poll";
}

}  // namespace
