/*
 * HTT extended statistics through the HTT dispatch: the host's request (H2T
 * 16) arrives as a frame on the HTT pipe, the confirmations (T2H 28) are
 * the frames the image sent, decoded by the host peer's decoder.  Covers
 * the request side (busy answer, buffer roll-over, reset pass, skip while
 * a reset runs, short and refused requests), the producers' parameter
 * handling and reset actions, and the ring and SFM information passes.
 *
 * The pdev is an entry of the soc's pdev table with a vdev table of its
 * own; its statistics sources are created zeroed on first use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "host/htt_host_rx_phy.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "hw/hwio.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/htt_link.h"
#include "tests/support/htt_stats_fixture.h"
#include "tests/support/htt_tlv_layout.h"
#include "wal/umac_recovery.h"
#include "wal/umac_recovery_testing.h"
#include "wal/wal_htt_stats_src.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tqm_stats.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"

namespace {

// Drives the statistics code end to end: a test plants recognisable values in the pdev's sources,
// in shared counters or in registers, calls ask() with a type and its parameters, and compares the
// confirmations that come back. Type 0 asks for a reset pass, which sends no confirmation, so
// those tests read the sources afterwards. A reply may span several confirmations, and tests that
// can meet this join the TLVs before checking them. A small limit given to
// wal_htt_stats_max_len_set forces such splits.
class HttStats : public htt_stats_test::HttStatsPdevTest {
protected:
    wal_pdev_htt_src *src() { return wal_pdev_htt_src_get(&pdev); }

    // Keeps the order and the duplicates of the TLVs, so comparing the result with a literal list
    // checks sequence and repetition as well as presence.
    static std::vector<uint16_t> tags(const host::htt_stats_conf &c)
    {
        std::vector<uint16_t> t;
        for (const auto &x : c.tlvs)
            t.push_back(x.tag);
        return t;
    }
    // Index 0 is the first word after the TLV header. A word that does not lie wholly inside the
    // value reads as 0: with 14 bytes, index 2 is read but index 3 would need 16. An expected 0
    // therefore proves the word was sent only together with a check of the TLV's size.
    static uint32_t w(const host::htt_stats_tlv &t, size_t i)
    {
        uint32_t v = 0;
        // The value is a byte vector with no promised word alignment, hence a copy and not a cast.
        if (4 * i + 4 <= t.value.size())
            memcpy(&v, t.value.data() + 4 * i, 4);
        return v;
    }
    /* Whether the log since seq holds a record of the format. */
    static bool logged(uint32_t since, const char *fmt, std::vector<uint32_t> args = {})
    {
        // Callers take seq from wlan_log_mem_written() before the action, so records of earlier
        // steps cannot satisfy the search.
        for (uint32_t i = since; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            if (!wlan_log_mem_read(i, &r) || strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) != 0)
                continue;
            // Only the leading arguments given are compared: {30, 0} would match a record whose
            // first two arguments are 30 and 0, whatever follows. This lets a caller leave out a
            // trailing value it cannot predict, such as a time. An empty list matches on the
            // format alone. The list must not be longer than the record's argument array, since
            // std::equal takes its length from the list.
            if (args.empty() || std::equal(args.begin(), args.end(), r.args))
                return true;
        }
        return false;
    }
};

/* ---- the request side --------------------------------------------------------------------------- */

TEST_F(HttStats, RequestWhilePendingGetsOneEmptyRefusal)
{
    // Setting the mark by hand stands for a request still being answered, so the next one has to
    // take the busy path.
    wal_htt_stats_req_get()->pending = 1;
    auto c = ask(1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].cookie, kCookie);
    EXPECT_EQ(c[0].type, 1);
    EXPECT_EQ(c[0].status, WAL_HTT_STATS_EMPTY);
    EXPECT_TRUE(c[0].done);
    EXPECT_EQ(c[0].tlv_bytes, 0);
    // The refusal is counted apart from short requests, which have a counter of their own.
    EXPECT_EQ(wal_htt_stats_counters_get()->busy, 1u);
    /* The pending record is untouched: it still answers its own request. */
    EXPECT_EQ(wal_htt_stats_req_get()->pending, 1u);
}

// Works on a request record of its own and calls reserve and commit directly, without a host
// request, so the buffer fields can be checked between the steps.
TEST_F(HttStats, ReserveThatDoesNotFitSendsThePartialBufferAndOpensAFreshOne)
{
    wal_htt_stats_req r{};
    r.type = 9;
    r.cookie_lo = 0xAABBCCDD;
    r.cookie_hi = 0x01020304;
    // Leaves room for 12 bytes of TLVs after the header. Reserving 4 of them leaves the 8 that the
    // next check expects.
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 8 + 4);
    ASSERT_NE(wal_htt_stats_buf_reserve(&r, 4), nullptr);
    ASSERT_EQ(r.remaining, 8);
    // The reservation has already moved wr_ptr past its 4 bytes, so they are filled from behind
    // the pointer.
    memset(r.wr_ptr - 4, 0x5A, 4);
    wal_htt_stats_max_len_set(0);
    // One byte more than the 8 that remain, the smallest request that forces the roll-over. The
    // old buffer goes out with the 4 bytes written so far, and the 9 bytes are taken from the
    // start of the new one.
    uint8_t *p = wal_htt_stats_buf_reserve(&r, 9);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, htt_tgt_msg_of(r.cur_buf) + WAL_HTT_STATS_CONF_HDR);
    EXPECT_EQ(r.buf_count, 2);
    EXPECT_FALSE(r.done);
    /* The new buffer has its header already, with the same cookie. */
    EXPECT_EQ(htt_link::word(std::vector<uint8_t>(htt_tgt_msg_of(r.cur_buf), htt_tgt_msg_of(r.cur_buf) + 16), 1),
              0xAABBCCDDu);
    auto sent = t2h();
    ASSERT_EQ(sent.size(), 1u);
    /* Golden bytes of the partial message: type 28, cookie, type 9,
     * status 1, not done, 4 bytes of TLV. */
    EXPECT_EQ(htt_link::hex(sent[0]),
              "1c000000ddccbbaa0403020109010400"
              "5a5a5a5a");
    // Sends the second buffer as the last message. In its fourth header word, 09080900, the bytes
    // are type 9, then 0x08 for done with status 0, then the length 0x0009. The partial message
    // had 0x01 there, status 1 without the done bit.
    wal_htt_stats_buf_commit(&r, WAL_HTT_STATS_COMPLETE, 1);
    sent = t2h();
    // Reading the sent frames does not remove them: the partial message is still at index 0, so
    // the new one is at index 1.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(htt_link::hex(std::vector<uint8_t>(sent[1].begin(), sent[1].begin() + 16)),
              "1c000000ddccbbaa0403020109080900");
}

TEST_F(HttStats, ResetPassClearsTheNamedTypesAndSendsNothing)
{
    wal_pdev_htt_src *s = src();
    struct reg {
        void *at;
        size_t bytes;
    };
    /* Type 10 clears the receive part and nothing else. */
    memset(s->rx, 0xA5, sizeof(s->rx));
    // Filling the transmit part as well gives the pass something it must leave alone. Its pattern
    // is checked after the reset of type 10.
    memset(s->tx, 0xA5, sizeof(s->tx));
    // Parameter 0 is the first type and the parameters after it are a bit mask counted from that
    // type. Here 0x5 has bits 0 and 2, which name types 10 and 12.
    EXPECT_TRUE(ask(0, {10, 0x5}).empty());
    EXPECT_EQ(s->rx[0], 0u);
    EXPECT_EQ(s->rx[WAL_HTT_SRC_RX_WORDS - 1], 0u);
    EXPECT_EQ(s->tx[0], 0xA5A5A5A5u);

    /* 48, 50 and 51 are passed over, 49 runs its reset: the same request
     * from 48 with bits 0 to 3. */
    memset(s->hw_stats, 0xA5, sizeof(s->hw_stats));
    EXPECT_TRUE(ask(0, {48, 0xF}).empty());
    EXPECT_EQ(s->hw_stats[0], 0u);
    /* A mask reaching past type 255 stops there: parameter 3 bit 31 is
     * type 48 + 95 = 143 (no producer); parameter 0 near the top wraps
     * nothing. */
    EXPECT_TRUE(ask(0, {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}).empty());
    EXPECT_EQ(wal_htt_stats_req_get()->pending, 0u);
}

TEST_F(HttStats, EveryResetActionClearsItsCountersAndSendsNothing)
{
    // The table pairs a type with the first word and the word count of what its reset clears.
    // Several types share one block: 1, 9 and 57 clear the transmit part, and 2, 10, 26, 30, 46
    // and 60 the receive part. Resetting one of them therefore also drops what the others report
    // from that block.
    wal_pdev_htt_src *s = src();
    struct rc {
        uint32_t type;
        uint32_t *first;
        size_t words;
    };
    const std::vector<rc> cases = {
        {1, s->tx, WAL_HTT_SRC_TX_WORDS},
        {2, s->rx, WAL_HTT_SRC_RX_WORDS},
        {3, &s->hwq[0][0], 21 * 49},
        {4, &s->schq[0][0], 17 * 120},
        {9, s->tx, WAL_HTT_SRC_TX_WORDS},
        {10, s->rx, WAL_HTT_SRC_RX_WORDS},
        {17, s->pdev_a, 97},
        {19, &s->hist_1000[0].cnt[0], 90},
        {22, s->pdev_b, 135},
        {23, &s->sr.non_srg_opportunities, 16},
        {26, s->rx, WAL_HTT_SRC_RX_WORDS},
        {29, s->ctrl_path, 34},
        {30, s->rx, WAL_HTT_SRC_RX_WORDS},
        {31, s->counter_sets, 69},
        {35, s->soc_mac_words, 5},
        {40, s->selector_arrays, 345},
        {46, s->rx, WAL_HTT_SRC_RX_WORDS},
        {49, s->hw_stats, 72},
        {57, s->tx, WAL_HTT_SRC_TX_WORDS},
        {59, s->pdev_a, 97},
        {60, s->rx, WAL_HTT_SRC_RX_WORDS},
        {63, s->small_counters, 4},
        {64, s->entry_table, 126},
        {68, s->interleaved_arrays, 49},
        {55, &umac_recovery_stats_get()->completed, 23},
    };
    for (const rc &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // The block is refilled for each case, because an earlier case may have cleared the same
        // block. The pattern is not zero, so a word the reset skips lowers the count of zeros
        // below the expected number.
        std::fill(c.first, c.first + c.words, 0x5A5A5A5Au);
        // Mask 1 has only bit 0, so the pass covers the case's own type and no neighbour.
        EXPECT_TRUE(ask(0, {c.type, 1}).empty());
        EXPECT_EQ(std::count(c.first, c.first + c.words, 0u), (long)c.words);
    }
    /* The vdev records of type 17 go with the pdev's. */
    memset(s->vdev_a, 0x77, kVdevs * WAL_HTT_SRC_VDEV_A);
    ask(0, {17, 1});
    EXPECT_EQ(std::count(s->vdev_a, s->vdev_a + kVdevs * WAL_HTT_SRC_VDEV_A, 0), (long)(kVdevs * WAL_HTT_SRC_VDEV_A));
    /* Type 19's reset leaves ten entries. */
    s->hist_entries = 3;
    ask(0, {19, 1});
    // The reset puts the entry count back to its full value instead of clearing it with the
    // counters. The reply to type 19 depends on this count for its run of TLVs.
    EXPECT_EQ(s->hist_entries, WAL_HTT_SRC_HIST);
}

// Plants distinct values at chosen slots, often the first or last of an array, and expects every
// other compared word to be 0. A shifted array therefore fails twice, at the word it left and at
// the word it reached. The same TLVs then go through the host's decoder, which ties both sides to
// one layout.
TEST_F(HttStats, ReceiveRateTlvsCarryTheSocPhyHistogramsAtTheirWords)
{
    wal_rx_phy_stats &p = wal_rx_soc_status_stats_get()->phy;
    // These histograms belong to the soc, not to the fixture's pdev, so the test works on a copy
    // of the state and puts it back at its end.
    const wal_rx_phy_stats saved = p;
    memset(&p, 0, sizeof(p));
    p.invalid = 7, p.preamble[6] = 11, p.ofdm_rate[0] = 21, p.cck_rate[3] = 22;
    p.mcs[2][1] = 31, p.mcs[5][15] = 32, p.nss[3][1] = 41, p.bw[0][0] = 51, p.bw[5][4] = 52;
    p.gi_mcs[4][3][11] = 61, p.he_ltf[2] = 71, p.stbc_mcs[15] = 72, p.stbc = 73, p.ldpc = 74;
    p.bf_mcs[0] = 75, p.bf = 76, p.dcm_mcs[15] = 77, p.he_mu_mimo = 78, p.he_mu_ofdma = 79;
    p.he_mu_mcs[3] = 80, p.he_mu_ru[5] = 81, p.ul_user_bad = 82;
    p.eht_mu_mcs[15] = 91, p.eht_mu_nss[7] = 92, p.eht_mu_bw[4] = 93, p.eht_mu_ru[15] = 94, p.eht_mu_ldpc = 95;
    p.fdrssi[1][1] = 96, p.final_power[1][1][3][3] = 97, p.pilot_evm.pilot[1][15] = -5, p.pilot_evm.min_db[1] = -3;
    p.pilot_evm.streams = 2, p.pilot_evm.data_symbols = 0x1234, p.pilot_evm.channel = 5180, p.pilot_evm_drops[1] = 98;
    /* Type 10: TLV 35, then TLV 163 (in a second confirmation when the
     * first has no room left). */
    std::vector<host::htt_stats_tlv> all;
    // The two TLVs may arrive in one confirmation or in two, so they are joined before they are
    // counted.
    for (const host::htt_stats_conf &c : ask(10))
        all.insert(all.end(), c.tlvs.begin(), c.tlvs.end());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].tag, 163u);
    const host::htt_stats_tlv &t35 = all[0];
    ASSERT_EQ(t35.tag, 35u);
    ASSERT_EQ(t35.value.size(), 1984u);
    // Maps a word index to its expected value. The index follows from the array sizes: bw starts
    // at word 94 and has 5 entries per row, so bw[5][4] lies at 94 + 5 * 5 + 4 = 123. In the same
    // way preamble starts at word 2, and preamble[6] lies at word 8.
    const std::map<size_t, uint32_t> gold35 = {{1, 7},    {8, 11},   {10, 21},  {21, 22},  {23, 31},  {85, 32},
                                               {89, 41},  {94, 51},  {123, 52}, {311, 61}, {382, 71}, {398, 72},
                                               {399, 73}, {400, 74}, {401, 75}, {417, 76}, {433, 77}, {434, 78},
                                               {435, 79}, {439, 80}, {457, 81}, {458, 82}};
    // 1984 bytes are 496 words. Word 0 is left out of the comparison.
    for (size_t i = 1; i < 496; i++)
        EXPECT_EQ(w(t35, i), gold35.count(i) != 0 ? gold35.at(i) : 0u) << "word " << i;
    host::htt_rx_phy_hist h;
    ASSERT_TRUE(host::htt_rx_phy_rate_decode(t35, h));
    EXPECT_EQ(h.invalid, 7u);
    EXPECT_EQ(h.preamble[6], 11u);
    EXPECT_EQ(h.mcs[2][1], 31u);
    EXPECT_EQ(h.mcs[5][15], 32u);
    EXPECT_EQ(h.gi_mcs[4][3][11], 61u);
    EXPECT_EQ(h.bw[5][4], 52u);
    EXPECT_EQ(h.he_mu_ru[5], 81u);
    EXPECT_EQ(h.ul_user_bad, 82u);
    /* Type 30: TLV 103. */
    const auto r = ask(30);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(tags(r[0]), (std::vector<uint16_t>{103}));
    const host::htt_stats_tlv &t103 = r[0].tlvs[0];
    ASSERT_EQ(t103.value.size(), 1096u);
    // From word 51 on some fields are packed below word size. final_power has 2 * 2 * 4 * 4 = 64
    // entries of one byte, so it fills words 51 to 66 and its last entry is the top byte of word
    // 66. The pilot values follow as signed bytes in words 67 to 74, where -5 appears as 0xFB.
    // Word 77 holds two halves, the symbols below and the channel above.
    const std::map<size_t, uint32_t> gold103 = {{16, 91},
                                                {24, 92},
                                                {29, 93},
                                                {45, 94},
                                                {46, 95},
                                                {50, 96},
                                                {66, 97u << 24},
                                                {74, 0xFBu << 24},
                                                {75, 0xFDu << 8},
                                                {76, 2u << 16},
                                                {77, 0x1234u | 5180u << 16},
                                                {79, 98}};
    for (size_t i = 1; i < 274; i++)
        EXPECT_EQ(w(t103, i), gold103.count(i) != 0 ? gold103.at(i) : 0u) << "word " << i;
    host::htt_rx_phy_ext e;
    ASSERT_TRUE(host::htt_rx_phy_ext_decode(t103, e));
    EXPECT_EQ(e.final_power[1][1][3][3], 97u);
    // The decoder has to extend the sign of the byte: 0xFB read without it would give 251.
    EXPECT_EQ(e.pilot[1][15], -5);
    EXPECT_EQ(e.pilot_min[1], -3);
    EXPECT_EQ(e.pilot_symbols, 0x1234u);
    EXPECT_EQ(e.pilot_channel, 5180u);
    EXPECT_EQ(e.pilot_drops[1], 98u);
    /* Each type's reset clears what it reports and nothing of the other's. */
    EXPECT_TRUE(ask(0, {10, 1}).empty());
    EXPECT_EQ(p.invalid, 0u);
    EXPECT_EQ(p.gi_mcs[4][3][11], 0u);
    EXPECT_EQ(p.ul_user_bad, 0u);
    EXPECT_EQ(p.eht_mu_mcs[15], 91u);
    EXPECT_EQ(p.pilot_evm_drops[1], 98u);
    EXPECT_TRUE(ask(0, {30, 1}).empty());
    EXPECT_EQ(p.eht_mu_mcs[15], 0u);
    EXPECT_EQ(p.final_power[1][1][3][3], 0u);
    EXPECT_EQ(p.pilot_evm.channel, 0u);
    EXPECT_EQ(p.pilot_evm_drops[1], 0u);
    // After both resets the whole record must be zero, which also catches a field that neither of
    // the two types clears.
    const wal_rx_phy_stats zero{};
    EXPECT_EQ(memcmp(&p, &zero, sizeof(p)), 0);
    p = saved;
}

// Type 30 is one of the types passed over while the pdev's reset word is not zero, and type 2 is
// not. The skipped request still gets a final confirmation without TLVs, so the host is not left
// waiting. The four arguments compared are the type, the pdev, the reset word and the channel
// change status; the time that follows in the format is left out.
TEST_F(HttStats, RingInformationIsSkippedWhileThePdevResets)
{
    pdev.reset_inprog = 0x40;
    const uint32_t seq = wlan_log_mem_written();
    auto c = ask(30);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].status, WAL_HTT_STATS_EMPTY);
    EXPECT_TRUE(c[0].done);
    EXPECT_TRUE(c[0].tlvs.empty());
    EXPECT_TRUE(logged(seq,
                       "wal_htt_stats_report_error : Skipping wifistats %d for pdev_id %d reset_in_progress = 0x%x "
                       "chan_change_status = %d curr_time_us %d",
                       {30, 0, 0x40, 0}));
    /* A type outside the list is answered as usual. */
    c = ask(2);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].status, WAL_HTT_STATS_COMPLETE);
}

// Bit 0 of the pdevs byte addresses the soc and bit 1 the first pdev, so 0x0E names the first pdev
// and two more that do not exist. Refusal takes two forms here. A type without a producer gets one
// empty final confirmation, while a request whose pdev bits do not suit it gets no confirmation at
// all.
TEST_F(HttStats, RequestsTheImageCannotAnswerAreRefusedOrIgnored)
{
    struct rq {
        const char *name;
        uint8_t type;
        uint8_t pdevs;
        size_t confs;
        uint8_t status;
        std::vector<uint16_t> tags;
    };
    const std::vector<rq> cases = {
        {"a type produced elsewhere", 65, 0x02, 1, WAL_HTT_STATS_EMPTY, {}},
        {"a type above 68", 200, 0x02, 1, WAL_HTT_STATS_EMPTY, {}},
        {"a soc-level type without a producer", 11, 0x01, 1, WAL_HTT_STATS_EMPTY, {}},
        {"type 7 ends with tag 109", 7, 0x01, 1, WAL_HTT_STATS_EMPTY, {109}},
        {"type 13 ends with tag 109", 13, 0x02, 1, WAL_HTT_STATS_EMPTY, {109}},
        {"a per-pdev type for the soc only", 1, 0x01, 0, 0, {}},
        {"pdevs the image does not have", 1, 0xFC, 0, 0, {}},
        {"the first pdev and two missing ones", 63, 0x0E, 1, WAL_HTT_STATS_COMPLETE, {190}},
    };
    for (const rq &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ask(c.type, {}, c.pdevs);
        ASSERT_EQ(r.size(), c.confs);
        // With no confirmation there is no r[0] to look at, so the status and tags of such a row
        // are placeholders.
        if (c.confs == 0)
            continue;
        EXPECT_EQ(r[0].status, c.status);
        EXPECT_TRUE(r[0].done);
        EXPECT_EQ(tags(r[0]), c.tags);
        // A mark left set by a refusal would turn the next case's request into a busy answer.
        EXPECT_EQ(wal_htt_stats_req_get()->pending, 0u);
    }
    /* A request shorter than its 32 bytes is counted and answers nothing. */
    host::htt_ext_stats_fields f;
    f.type = 2;
    std::vector<uint8_t> m = host::htt_ext_stats_req_msg(f);
    // One byte below the full request length, the longest frame that must still be refused.
    m.resize(31);
    EXPECT_TRUE(send(m).empty());
    EXPECT_EQ(wal_htt_stats_counters_get()->short_req, 1u);
    EXPECT_EQ(wal_htt_stats_req_get()->pending, 0u);
    /* And the next full one is answered. */
    EXPECT_EQ(ask(2).size(), 1u);
}

/* ---- producers ------------------------------------------------------------------------------ */

TEST_F(HttStats, ProducerParametersSelectTheirOutput)
{
    struct pc {
        const char *name;
        uint8_t type;
        std::vector<uint32_t> params;
        uint8_t status;
        std::vector<uint16_t> tags; /* the TLVs of every confirmation, in order */
    };
    // Builds the tags expected when a group of TLVs comes once per queue or vdev: {6, 8, 9, 10}
    // taken twice stands for queues 0 and 1.
    auto rep = [](std::vector<uint16_t> unit, size_t n) {
        std::vector<uint16_t> v;
        for (size_t i = 0; i < n; i++)
            v.insert(v.end(), unit.begin(), unit.end());
        return v;
    };
    const std::vector<uint16_t> users = {74, 74, 74, 74};
    std::vector<uint16_t> t17_0 = {25, 130};
    t17_0.insert(t17_0.end(), users.begin(), users.end());
    // For type 3 the parameter has one bit per queue. There are 21 queues, so bit 21 is the first
    // one past them; set together with bit 20, queue 20 is still written before the reply ends
    // with status 1. For types 17 and 22, bit 0 of the parameter asks for one vdev and the bits
    // above it hold the index, so 1 + 2 * 5 = 11 means vdev 5. Type 17 takes an index of 255 as
    // all vdevs.
    const std::vector<pc> cases = {
        {"type 3, mask 0x3", 3, {0x3}, 0, rep({6, 8, 9, 10}, 2)},
        {"type 3, only bit 21", 3, {1u << 21}, 1, {}},
        {"type 3, queue 20 then bit 21", 3, {(1u << 20) | (1u << 21)}, 1, {6, 8, 9, 10}},
        {"type 4, mask 0x4", 4, {0x4}, 0, {37, 36, 39, 44, 86, 87, 100}},
        {"type 4, only bit 17", 4, {1u << 17}, 2, {}},
        {"type 9, parameter 2", 9, {2}, 1, {}},
        {"type 9, parameter 1", 9, {1}, 0, {135, 162}},
        {"type 26, parameter 5", 26, {5}, 1, {}},
        {"type 17, vdev 5 missing", 17, {1 + 2 * 5}, 2, {110}},
        {"type 17, vdev index past the table", 17, {1 + 2 * 200}, 2, {110}},
        {"type 22, vdev 254 past the table", 22, {1 + 2 * 254}, 2, {110}},
        {"type 17, vdev 2, choice 0", 17, {1 + 2 * 2, 0}, 0, t17_0},
        {"type 17, vdev 2, choice 9", 17, {1 + 2 * 2, 9}, 0, {134}},
        {"type 17, vdev 2, unknown choice", 17, {1 + 2 * 2, 4}, 0, {}},
        {"type 17, all vdevs (two), choice 5", 17, {0, 5}, 0, rep({106, 74, 74, 74, 74}, 2)},
        {"type 17, selector 255 means all", 17, {1 + 2 * 255, 8}, 0, rep({133, 74, 74, 74, 74}, 2)},
        {"type 22, vdev 2", 22, {1 + 2 * 2}, 0, {80, 80, 80, 80}},
        {"type 19, groups 0x6",
         19,
         {6},
         0,
         [] {
             std::vector<uint16_t> v = {71};
             v.insert(v.end(), 10, 73);
             v.push_back(72);
             v.push_back(73);
             return v;
         }()},
        {"type 46, parameter 2", 46, {2}, 0, {158, 158}},
        {"type 46, parameter 7", 46, {7}, 0, {}},
        {"type 50", 50, {}, 0, {166, 129, 129, 129}},
        {"type 52 without a calibration report", 52, {}, 1, {193}},
    };
    // Fills two slots of the vdev table. Slot 5 is not set here and serves as the missing vdev,
    // and a request for all vdevs repeats its group of TLVs twice.
    vdev_slots[2] = &vdev_objs[2];
    vdev_slots[6] = &vdev_objs[6];
    for (const pc &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ask(c.type, c.params);
        ASSERT_FALSE(r.empty());
        std::vector<uint16_t> all;
        for (size_t i = 0; i < r.size(); i++) {
            // The done flag may be set on the last confirmation only, since it tells the host that
            // nothing more follows.
            EXPECT_EQ(r[i].done, i + 1 == r.size());
            auto t = tags(r[i]);
            all.insert(all.end(), t.begin(), t.end());
        }
        EXPECT_EQ(r.back().status, c.status);
        EXPECT_EQ(all, c.tags);
        // Where tag 110 is the whole reply, its first word must repeat the refused type.
        if (c.tags == std::vector<uint16_t>{110}) {
            EXPECT_EQ(w(r.back().tlvs[0], 0), c.type);
        }
    }
}

// Mixes the two ways the record gets its values: the start requests are counted by the recovery
// layer itself, while the times are written straight into the record. This shows that the producer
// reads the same record that the layer updates.
TEST_F(HttStats, UmacRecoveryStatisticsCarryTheRecoveryRecordAndTheResetClearsIt)
{
    umac_recovery_reset();
    umac_recovery_stats *us = umac_recovery_stats_get();
    /* The host's start requests are counted by the recovery layer. */
    umac_recovery_ctx_get()->htt_setup_completed = 1;
    uint8_t start[2] = {34, 0};
    htt_tgt_umac_recovery_soc_start_pre_reset(start, sizeof(start));
    htt_tgt_umac_recovery_soc_start_pre_reset(start, sizeof(start));
    us->max_delta_ms = 0x1234;
    us->handshake_ms[2] = 0xBEEF;
    auto c = ask(55);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].status, WAL_HTT_STATS_COMPLETE);
    ASSERT_EQ(tags(c[0]), std::vector<uint16_t>{179});
    // 92 bytes are 23 words, so word 22, checked below with handshake_ms[2], is the last one.
    ASSERT_EQ(c[0].tlvs[0].value.size(), 92u);
    EXPECT_EQ(w(c[0].tlvs[0], 1), 2u);
    EXPECT_EQ(w(c[0].tlvs[0], 14), 0x1234u);
    EXPECT_EQ(w(c[0].tlvs[0], 22), 0xBEEFu);
    /* Type 45 is the same producer with the WHAL reset state. */
    c = ask(45);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(tags(c[0]), std::vector<uint16_t>{155});
    EXPECT_TRUE(ask(0, {55, 1}).empty());
    EXPECT_EQ(us->start_pre_reset_req, 0u);
    EXPECT_EQ(us->handshake_ms[2], 0u);
    // The recovery state outlives this test, so the setup mark and the counted requests are
    // cleared again.
    umac_recovery_reset();
}

TEST_F(HttStats, QueueTypesReportEachQueueOnceInAscendingOrder)
{
    wal_pdev_htt_src *s = src();
    // Stores the queue's own number in its first counter. The check below can then tell whether
    // the counters in a TLV belong to the queue named in its first word: queue 5 must report
    // 0x105.
    for (uint32_t q = 0; q < WAL_HTT_SRC_HWQ; q++)
        s->hwq[q][0] = 0x100 + q;
    std::vector<uint32_t> queues;
    // A mask of 0 selects every queue here.
    for (const auto &c : ask(3, {0})) {
        EXPECT_EQ(c.type, 3);
        for (const auto &t : c.tlvs)
            if (t.tag == 6) {
                // The queue number is taken from bits 8 to 15 of the TLV's first word.
                queues.push_back((w(t, 0) >> 8) & 0xFF);
                EXPECT_EQ(w(t, 1), 0x100 + ((w(t, 0) >> 8) & 0xFF));
            }
    }
    std::vector<uint32_t> want(WAL_HTT_SRC_HWQ);
    for (uint32_t q = 0; q < WAL_HTT_SRC_HWQ; q++)
        want[q] = q;
    EXPECT_EQ(queues, want);
    /* More bits than queues means every queue too. */
    size_t n = 0;
    for (const auto &c : ask(3, {0xFFFFFFFFu})) {
        const std::vector<uint16_t> t = tags(c);
        n += std::count(t.begin(), t.end(), 6);
    }
    EXPECT_EQ(n, WAL_HTT_SRC_HWQ);
}

// Plants errors in chosen sources and expects one TLV 54 for each source whose count is not zero.
// The second one has a count but no error bits, which is enough to be named.
TEST_F(HttStats, ErrorDigestNamesEverySourceWithErrors)
{
    whal_intr_attach();
    whal_umac_int_state *u = whal_umac_int_state_get();
    whal_mac_int_state *m = whal_mac_int_state_get(0);
    ASSERT_NE(u, nullptr);
    ASSERT_NE(m, nullptr);
    const whal_umac_int_state u_saved = *u;
    // Both records are cleared first, because a count left by earlier activity would add TLVs to
    // the digest.
    memset(u, 0, sizeof(*u));
    memset(m, 0, sizeof(*m));
    u->count[1] = 3;
    u->err[1] = 0x30;
    u->count[16] = 1;
    m->count[6] = 9;
    m->err[6] = 0x600;
    m->count[20] = 5; /* beyond the 17 examined */
    auto r = ask(5);
    ASSERT_FALSE(r.empty());
    std::vector<host::htt_stats_tlv> all;
    for (const auto &c : r)
        all.insert(all.end(), c.tlvs.begin(), c.tlvs.end());
    EXPECT_EQ(r.back().status, WAL_HTT_STATS_COMPLETE);
    std::vector<uint16_t> t;
    for (const auto &x : all)
        t.push_back(x.tag);
    EXPECT_EQ(t, (std::vector<uint16_t>{56, 54, 54, 54, 66, 192, 89}));
    auto name = [](const host::htt_stats_tlv &x) {
        const char *p = reinterpret_cast<const char *>(x.value.data());
        // The name takes the first 8 bytes of the value, words 0 and 1. Its length is bounded
        // because a name of 8 characters would leave no room for a terminator; words 2 and 3 hold
        // the error bits and the count.
        return std::string(p, strnlen(p, 8));
    };
    EXPECT_EQ(name(all[1]), "CXC_CE");
    EXPECT_EQ(w(all[1], 2), 0x30u);
    EXPECT_EQ(w(all[1], 3), 3u);
    EXPECT_EQ(name(all[2]), "GXI");
    EXPECT_EQ(name(all[3]), "HWSCH0");
    EXPECT_EQ(w(all[3], 3), 9u);
    EXPECT_EQ(all[6].len, 688u);
    /* The reset clears the per-MAC record. */
    EXPECT_TRUE(ask(0, {5, 1}).empty());
    EXPECT_EQ(m->count[6], 0u);
    *u = u_saved;
}

// Shows the rule of the filter: the counters belong to the kept address, so they are zeroed when a
// request with bit 0 brings a different one, and stay when it brings the same one.
TEST_F(HttStats, ControlPathFilterTakesANewAddressWithZeroedCounters)
{
    wal_pdev_htt_src *s = src();
    // Marks the counters but not the kept address, which is still zero. A request naming address
    // zero therefore counts as unchanged.
    memset(s->ctrl_path, 0x33, sizeof(s->ctrl_path));
    /* The same address as kept (zero) leaves the counters. */
    auto r = ask(29, {1, 0, 0});
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(tags(r[0]), std::vector<uint16_t>{101});
    EXPECT_EQ(w(r[0].tlvs[0], 2), 0x33333333u);
    const uint32_t seq = wlan_log_mem_written();
    r = ask(29, {1, 0x44332211u, 0x6655u});
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].tlvs.size(), 1u);
    const auto &t = r[0].tlvs[0];
    // 136 bytes are 34 words: two for the address and 32 counters, the range the loop below
    // covers.
    EXPECT_EQ(t.len, 136u);
    EXPECT_EQ(w(t, 0), 0x44332211u);
    EXPECT_EQ(w(t, 1), 0x6655u);
    for (size_t i = 2; i < 34; i++)
        EXPECT_EQ(w(t, i), 0u) << i;
    EXPECT_EQ(s->filter_en, 1);
    // The two logged values are the address kept until then, which is zero, and not the new one
    // from the request.
    EXPECT_TRUE(logged(seq, "ctrl_path_stats_dbg: mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x\n", {0, 0}));
    /* Without bit 0 the kept address is reported. */
    r = ask(29, {0, 0x01010101u, 0x0202u});
    // The address given in this request is ignored, because bit 0 of parameter 0 is clear.
    EXPECT_EQ(w(r[0].tlvs[0], 0), 0x44332211u);
}

// The addends sit in different decimal places, so a wrong sum shows which one is missing: 4 + 50 +
// 600 gives 654 tried and 1 + 20 + 300 gives 321 opportunities. A total of 604 would mean that the
// second block was left out.
TEST_F(HttStats, SpatialReuseSumsTheTriedAndOpportunityCounters)
{
    wal_htt_sr_block &b = src()->sr;
    b = {};
    b.non_srg_opportunities = 1;
    b.srg_opportunities = 20;
    b.psr_opportunities = 300;
    b.num_non_srg_ppdu_tried = 4;
    b.num_srg_ppdu_tried = 50;
    b.num_psr_ppdu_tried = 600;
    b.num_psr_ppdu_success = 7;
    auto r = ask(23);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(tags(r[0]), std::vector<uint16_t>{88});
    const auto &t = r[0].tlvs[0];
    EXPECT_EQ(w(t, 2), 654u);
    EXPECT_EQ(w(t, 3), 321u);
    EXPECT_EQ(w(t, 4), 1u);
    EXPECT_EQ(w(t, 12), 7u);
}

/* ---- ring and SFM information ------------------------------------------------------------------ */

TEST_F(HttStats, RingNamesSpanSeveralPartialMessagesAndEachComesOnce)
{
    /* Room for a header and about three name TLVs per message. */
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 96);
    const uint32_t seq = wlan_log_mem_written();
    // The producer has to remember its place between the messages of one request. A second round
    // proves that the place returns to the first ring once a reply is complete.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE("request " + std::to_string(round + 1));
        auto r = ask(15);
        ASSERT_GT(r.size(), 5u);
        std::vector<std::string> names;
        for (size_t i = 0; i < r.size(); i++) {
            EXPECT_EQ(r[i].status, i + 1 == r.size() ? WAL_HTT_STATS_COMPLETE : WAL_HTT_STATS_PARTIAL);
            EXPECT_EQ(r[i].done, i + 1 == r.size());
            EXPECT_FALSE(r[i].tlvs.empty());
            for (const auto &t : r[i].tlvs) {
                ASSERT_EQ(t.tag, 5) << "no ring record, so no configuration";
                EXPECT_EQ(t.len % 4, 0u);
                // Reads the name up to its terminator, which the TLV must therefore carry inside
                // its padded length.
                names.emplace_back(reinterpret_cast<const char *>(t.value.data()));
            }
        }
        // The four groups have 35, 5, 8 and 7 named rings, 55 in all. Comparing with a set of the
        // same names shows that none is repeated where one message ends and the next begins.
        EXPECT_EQ(names.size(), 35u + 5u + 8u + 7u);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        EXPECT_EQ(names.front(), "TCL_GSE_CMD_RING");
        EXPECT_EQ(names.back(), "RX_MON_MON2HOST_DEST_RING1");
    }
    // Ids 35 to 37 of group 0 follow the 35 named rings and have no name. They are logged and
    // passed over, and the reply goes on with the next group.
    for (uint32_t id = 35; id <= 37; id++)
        EXPECT_TRUE(logged(seq, "wal_htt_sring_name_publish ring_name is null for ring_id:%d, group_id:%d\n", {id, 0}));
    EXPECT_TRUE(logged(seq, "wal_htt_sring_cfg_publish sring is null for ring_id:%d, group_id:%d\n", {0, 2}));
}

TEST_F(HttStats, RingInformationWithoutRoomEndsPartial)
{
    /* A buffer that holds no name at all. */
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 8);
    auto r = ask(15);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, WAL_HTT_STATS_PARTIAL);
    EXPECT_TRUE(r[0].done);
    wal_htt_stats_max_len_set(0);
    /* The next request starts from the first ring. */
    r = ask(15);
    // The cut-off request must not leave its place behind, or this reply would begin in the middle
    // of the list.
    ASSERT_FALSE(r.empty());
    ASSERT_FALSE(r[0].tlvs.empty());
    EXPECT_STREQ(reinterpret_cast<const char *>(r[0].tlvs[0].value.data()), "TCL_GSE_CMD_RING");
}

TEST_F(HttStats, SfmClientsCarryTheirRegistersAndUsers)
{
    // Gives the 29 user registers rising values with bits 14 and 15 set on top, so register 3
    // holds 0xC003 and has to be reported as 3.
    for (uint32_t k = 0; k < 29; k++)
        hwio_write(WHAL_PMAC0_REGS + 0x6858 + 4 * k, 0xC000u + k); /* bits 14-15 are not reported */
    hwio_write(WHAL_PMAC0_REGS + 0x60F8, 0x1234);
    // Ten bits of the register are reported: 0xFC01 masked with 0x3FF leaves 0x001.
    hwio_write(WHAL_PMAC0_REGS + 0x6000 + 4 * 4, 0xFC01); /* client 4, first register: 10 bits */
    // The largest TLV here, the one for 29 users, needs 116 bytes and its header. The limit lets
    // it fit into a message while the whole reply still has to be split.
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 200);
    auto r = ask(16);
    ASSERT_GT(r.size(), 1u);
    std::vector<host::htt_stats_tlv> all;
    for (const auto &c : r)
        all.insert(all.end(), c.tlvs.begin(), c.tlvs.end());
    EXPECT_EQ(r.back().status, WAL_HTT_STATS_COMPLETE);
    // One TLV for the block as a whole, then name, registers and users for each of 6 clients, 19
    // in all. Client 4 therefore starts at index 1 + 4 * 3 = 13.
    ASSERT_EQ(all.size(), 1u + 6u * 3u);
    EXPECT_EQ(all[0].tag, 26);
    EXPECT_EQ(w(all[0], 1), 0x1234u);
    EXPECT_EQ(w(all[0], 4), 6u);
    const auto &name4 = all[1 + 4 * 3], &client4 = all[2 + 4 * 3], &users4 = all[3 + 4 * 3];
    EXPECT_STREQ(reinterpret_cast<const char *>(name4.value.data()), "PMAC_SFM_CLIENT4_HWSCH");
    EXPECT_EQ(client4.tag, 42);
    EXPECT_EQ(w(client4, 0), 4u);
    EXPECT_EQ(w(client4, 1), 0x001u);
    EXPECT_EQ(w(client4, 6), 29u);
    EXPECT_EQ(users4.tag, 41);
    EXPECT_EQ(users4.len, 116u);
    for (uint32_t k = 0; k < 29; k++)
        EXPECT_EQ(w(users4, k), k) << k;
}

/* The self-generated frame counters: every word of the pdev block and
 * of two link blocks holds a distinct value, so that each TLV word shows
 * where it came from. */
class HttSelfgenStats : public HttStats {
protected:
    // Points into the state that belongs to the fixture's pdev. It is fetched after the base
    // set-up and used for the last time before the base tear-down.
    wal_tx_selfgen_pdev *c = nullptr;
    void SetUp() override
    {
        HttStats::SetUp();
        c = wal_tx_selfgen_ctx(&pdev);
        memset(c->stats, 0, sizeof(c->stats));
        memset(c->links, 0, sizeof(c->links));
        c->mac_idx = 0;
        c->mac_id_byte = 0x42;
        // A value names its origin: 100000 and up is the pdev block, 200000 and up link 0, 400000
        // and up link 1. Reading 400005 in a TLV therefore means word 5 of link 1.
        for (uint32_t i = 0; i < WAL_SELFGEN_STATS_WORDS; i++)
            c->stats[i] = 100000 + i;
        for (uint32_t l = 0; l < 2; l++) {
            c->links[l].valid = 1;
            c->links[l].link_id = (uint8_t)l;
            for (uint32_t i = 0; i < WAL_SELFGEN_LINK_WORDS; i++)
                c->links[l].stats[i] = 200000 * (l + 1) + i;
        }
    }
    void TearDown() override
    {
        memset(c->stats, 0, sizeof(c->stats));
        memset(c->links, 0, sizeof(c->links));
        HttStats::TearDown();
    }
    // Joins the TLVs of a reply that may be split and checks its end. The checks are EXPECT and
    // not ASSERT, because the ASSERT macros can be used only in functions that return void; the
    // test for an empty reply keeps back() from being called on nothing.
    std::vector<host::htt_stats_tlv> request(uint32_t param0)
    {
        std::vector<host::htt_stats_tlv> all;
        const auto confs = ask(WAL_HTT_STATS_TYPE_SELFGEN, {param0});
        EXPECT_FALSE(confs.empty());
        for (const auto &cf : confs)
            all.insert(all.end(), cf.tlvs.begin(), cf.tlvs.end());
        if (!confs.empty()) {
            EXPECT_TRUE(confs.back().done);
            EXPECT_EQ(confs.back().status, 0);
        }
        return all;
    }
    static htt_tlv_layout::layout layout(const std::vector<host::htt_stats_tlv> &t) { return htt_tlv_layout::of(t); }
};

TEST_F(HttSelfgenStats, TheRequestWritesTheTenTlvsInOrderWithTheirSizes)
{
    // Parameter 0 asks for the pdev's own counters, so the values checked below are 100000 and up.
    const auto t = request(0);
    EXPECT_EQ(layout(t), htt_tlv_layout::selfgen());
    ASSERT_EQ(t.size(), 10u);
    // Compares the bytes present with the length the TLV declares, because w() would read missing
    // words as 0.
    for (const auto &x : t)
        EXPECT_EQ(x.value.size(), x.len) << x.tag;
    /* A few words of each kind: the MAC word, pdev counters, the unnamed
     * words left 0. */
    EXPECT_EQ(w(t[0], 0), 0x42u);
    EXPECT_EQ(w(t[0], 1), 100000u);  /* w0 */
    EXPECT_EQ(w(t[0], 4), 100004u);  /* w4 */
    EXPECT_EQ(w(t[0], 14), 100256u); /* w256 */
    EXPECT_EQ(w(t[0], 5), 0u);
    EXPECT_EQ(w(t[1], 7), 100005u);      /* tag 48 word 8: w5 */
    EXPECT_EQ(w(t[5], 12), 100237u);     /* tag 50 word 13: w237 */
    EXPECT_EQ(w(t[8], 14 + 7), 100300u); /* tag 112 word 22: w293 + 7 */
    EXPECT_EQ(w(t[9], 81 + 7), 100370u); /* tag 139 word 89: w363 + 7 */
}

TEST_F(HttSelfgenStats, AResetThenARequestGivesAllZeros)
{
    EXPECT_TRUE(ask(0, {WAL_HTT_STATS_TYPE_SELFGEN, 1}).empty());
    // The second value, 3, asks for link 1. Getting ten TLVs for it shows that the reset clears
    // the link's counters but keeps the link itself valid, since a link that is absent would give
    // three.
    for (uint32_t param0 : {0u, 1u | 1u << 1}) {
        SCOPED_TRACE(param0);
        const auto t = request(param0);
        ASSERT_EQ(t.size(), 10u);
        for (const auto &x : t) {
            for (size_t i = 0; i < x.len / 4; i++) {
                // The first word of tag 47 carries the MAC word and not a counter, so the reset
                // leaves it and the comparison skips it.
                if (!(x.tag == 47 && i == 0)) {
                    EXPECT_EQ(w(x, i), 0u) << x.tag << " word " << i + 1;
                }
            }
        }
    }
}

TEST_F(HttSelfgenStats, PerLinkRequestsTakeTheLinkBlocksAndANamedLinkTheyLackWritesOnlyThePdevTlvs)
{
    /* Link 3 of a pdev with links 0 and 1: only 111, 112 and 139. */
    const auto none = request(1u | 3u << 1);
    EXPECT_EQ(layout(none), (std::vector<std::pair<uint16_t, uint32_t>>{{111, 240}, {112, 420}, {139, 420}}));
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(w(none[0], 0), 100265u);

    /* Link 1: the seven from its block, w256 on from the pdev's. */
    const auto one = request(1u | 1u << 1);
    ASSERT_EQ(one.size(), 10u);
    // Both origins meet in this one TLV: word 1 comes from the link's block (400000) while word 14
    // still comes from the pdev's (100256).
    EXPECT_EQ(w(one[0], 1), 400000u);
    EXPECT_EQ(w(one[0], 14), 100256u);
    EXPECT_EQ(w(one[1], 7), 400005u);

    /* Every link: the seven twice, in link order. */
    const auto all = request(1u | 255u << 1);
    // Two links with seven TLVs each, then the three of the pdev once at the end: 2 * 7 + 3 = 17.
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(all[0].tag, 47);
    EXPECT_EQ(all[7].tag, 47);
    EXPECT_EQ(w(all[1], 7), 200005u);
    EXPECT_EQ(w(all[8], 7), 400005u);
    EXPECT_EQ(all[14].tag, 111);
}

/* ---- the transmit data engine (type 8) ---------------------------------------------------------- */

class HttStatsTxDe : public HttStats {
protected:
    void SetUp() override
    {
        HttStats::SetUp();
        // The engine's counters are not part of the fixture's pdev, so they are reset before the
        // test as well as after it. Counts left by other tests would otherwise appear in the TLVs.
        wal_tx_de_reset();
    }
    void TearDown() override
    {
        wal_tx_de_reset();
        HttStats::TearDown();
    }
};

TEST_F(HttStatsTxDe, EightTlvsOfTheSocAndPdevCountersInTheirOrder)
{
    wal_tx_de_state *de = wal_tx_de_get();
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(0);
    const uint32_t soc[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    memcpy(&de->cnt, soc, sizeof(soc)); /* the engine's first nine counters */
    // The values differ from one another and sit at the ends of their arrays, so a word that holds
    // the wrong counter can be traced to its source.
    p->cnt.enq = 7;
    p->cnt.fail[0] = 5;
    p->cnt.fail[14] = 6;
    p->cnt.param_fields[0] = 8;
    p->cnt.param_fields[11] = 10;
    p->cnt.param_fields[22] = 12;
    p->cnt.param_fields[23] = 13;
    p->invalid_msdu = 14;
    auto r = ask(8);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, WAL_HTT_STATS_COMPLETE);
    EXPECT_TRUE(r[0].done);
    ASSERT_EQ(tags(r[0]), (std::vector<uint16_t>{23, 17, 19, 18, 20, 21, 22, 65}));
    const uint32_t bytes[] = {48, 96, 144, 80, 36, 16, 28, 24};
    // The expected sizes include the 4-byte TLV header, which len leaves out: tag 23 has 11 words
    // of value, 44 bytes, and takes 48.
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(r[0].tlvs[i].len + 4, bytes[i]) << r[0].tlvs[i].tag;
    /* Golden bytes of tag 23: the MAC word (0 for MAC 0 without a soc
     * identifier), G1 to G9. */
    EXPECT_EQ(htt_link::hex(r[0].tlvs[0].value),
              "00000000"
              "11000000"
              "22000000"
              "33000000"
              "44000000"
              "55000000"
              "66000000"
              "77000000"
              "88000000"
              "99000000"
              "00000000");
    const auto &t17 = r[0].tlvs[1], &t19 = r[0].tlvs[2], &t18 = r[0].tlvs[3], &t20 = r[0].tlvs[4];
    /* The TLV words as the layout gives them (word k of the TLV is
     * value word k - 1). */
    EXPECT_EQ(w(t17, 0), 7u);   /* P0 */
    EXPECT_EQ(w(t19, 0), 5u);   /* P23 */
    EXPECT_EQ(w(t19, 14), 0u);  /* word 15 stays 0 */
    EXPECT_EQ(w(t19, 15), 6u);  /* word 16: P40 */
    EXPECT_EQ(w(t19, 32), 0u);  /* word 33: nothing */
    // The last two parameter counters change places in the TLV: entry 23 is sent before entry 22.
    EXPECT_EQ(w(t19, 33), 13u); /* word 34: P141 */
    EXPECT_EQ(w(t19, 34), 12u); /* word 35: P140 */
    EXPECT_EQ(w(t18, 0), 8u);   /* P58 */
    EXPECT_EQ(w(t18, 13), 10u); /* word 14: P72 */
    EXPECT_EQ(w(t20, 6), 14u);  /* word 7: P89 */
}

TEST_F(HttStatsTxDe, StatisticsHoldReadsZero)
{
    wal_tx_de_get()->cnt.reaped = 3;
    wal_tx_de_pdev_get(0)->cnt.enq = 4;
    // The hold is set after the counters, so the zeros below come from the hold and not from
    // counters that were empty. The reply keeps its eight TLVs.
    wal_tx_de_get()->stats_hold = 1;
    auto r = ask(8);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].tlvs.size(), 8u);
    EXPECT_EQ(w(r[0].tlvs[0], 1), 0u);
    EXPECT_EQ(w(r[0].tlvs[1], 0), 0u);
}

TEST_F(HttStatsTxDe, ABufferOfTwoTlvsSendsThemWithMoreToCome)
{
    // The room is exactly that of tags 23 and 17, 48 + 96 = 144 bytes. The next TLV, tag 19, needs
    // 144 itself, so a fresh buffer just holds it; with a smaller limit the reply would stop
    // there.
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 48 + 96);
    auto r = ask(8);
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(tags(r[0]), (std::vector<uint16_t>{23, 17}));
    EXPECT_EQ(r[0].status, WAL_HTT_STATS_PARTIAL);
    EXPECT_FALSE(r[0].done);
    /* The rest follows in further messages, the last one complete. */
    std::vector<uint16_t> rest;
    for (size_t i = 1; i < r.size(); i++)
        for (uint16_t t : tags(r[i]))
            rest.push_back(t);
    EXPECT_EQ(rest, (std::vector<uint16_t>{19, 18, 20, 21, 22, 65}));
    EXPECT_EQ(r.back().status, WAL_HTT_STATS_COMPLETE);
    EXPECT_TRUE(r.back().done);
}

TEST_F(HttStatsTxDe, ATlvThatFindsNoRoomEndsTheReplyWithMoreToCome)
{
    // The first TLV needs 48 bytes, so 40 cannot hold it even in an empty buffer.
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 40);
    auto r = ask(8);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].tlvs.empty());
    EXPECT_EQ(r[0].status, WAL_HTT_STATS_PARTIAL);
    EXPECT_TRUE(r[0].done);
}

TEST_F(HttStatsTxDe, ResetClearsTheBlocksAndStartsTheLatencyMinimumsAt100)
{
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(0);
    wal_tx_de_get()->cnt.reaped = 9;
    p->cnt.enq = 9;
    // The minimums start below 100 and the maximum above 0, so the reset has to raise the first
    // and lower the second to pass.
    p->lat_min_ms[0] = 3;
    p->lat_min_ms[1] = 4;
    p->lat_max_ms[0] = 50;
    EXPECT_TRUE(ask(0, {8, 1}).empty());
    EXPECT_EQ(wal_tx_de_get()->cnt.reaped, 0u);
    EXPECT_EQ(p->cnt.enq, 0u);
    EXPECT_EQ(p->lat_max_ms[0], 0u);
    /* P130 and P136. */
    EXPECT_EQ(p->lat_min_ms[0], 100u);
    EXPECT_EQ(p->lat_min_ms[1], 100u);
    /* While statistics are held the minimums stay cleared. */
    wal_tx_de_get()->stats_hold = 1;
    EXPECT_TRUE(ask(0, {8, 1}).empty());
    EXPECT_EQ(p->lat_min_ms[0], 0u);
}

/* ---- the TQM (type 6) --------------------------------------------------------------------------- */

class HttStatsTqm : public HttStats {
protected:
    // Copy of the global queue table, taken in SetUp and written back in TearDown.
    wal_tqm_cmdq_row saved_rows[WAL_TQM_GROUPS][WAL_TQM_MAX_CMDQ_ID]{};
    wal_tqm_cmdq q_sched{}, q_txde{};
    wal_tqm_cmdq_stats st_sched{}, st_txde{};
    void SetUp() override
    {
        HttStats::SetUp();
        memset(wal_tqm_pdev_stats_get(0), 0, sizeof(wal_tqm_pdev_stats));
        memset(wal_tqm_glb_stats_get(), 0, sizeof(wal_tqm_glb_stats));
        /* The table holds only the two queues below. */
        memcpy(saved_rows, g_wal_tqm_cmdq_tbl, sizeof(saved_rows));
        // Other queues have to go, because their rows would be added to the sums and counts that
        // the tests compare.
        memset(g_wal_tqm_cmdq_tbl, 0, sizeof(g_wal_tqm_cmdq_tbl));
        /* Two queues of MAC 0: the scheduler's on ring 1, the data
         * engine's, blocking, on ring 0. */
        q_sched.mac = 0;
        q_sched.owner = 8;
        q_sched.ring = 1;
        q_sched.cmd_pending = 2;
        q_sched.stats = &st_sched;
        // The same field differs by a factor of 16 between the two queues, so a sum shows who
        // contributed: the fourth, dispatched, gives 4 and 0x40, together 0x44.
        st_sched = {1, 2, 3, 4, 5, 6, 7, {}};
        q_txde.mac = 0;
        q_txde.owner = 3;
        q_txde.flags = WAL_TQM_CMDQ_F_FLUSH;
        q_txde.cmd_pending = 1;
        q_txde.stats = &st_txde;
        st_txde = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, {}};
        g_wal_tqm_cmdq_tbl[0][0] = {0, 0, 0, 0, 8, 0, &q_sched, &st_sched, 0, 0};
        g_wal_tqm_cmdq_tbl[0][1] = {0, 0, 0, 0, 3, 1, &q_txde, &st_txde, 1, 0};
    }
    void TearDown() override
    {
        // The rows point at queues and counters that are members of this fixture. The old table
        // has to return before the fixture is destroyed, or the global table would keep dangling
        // pointers.
        memcpy(g_wal_tqm_cmdq_tbl, saved_rows, sizeof(saved_rows));
        memset(wal_tqm_pdev_stats_get(0), 0, sizeof(wal_tqm_pdev_stats));
        memset(wal_tqm_glb_stats_get(), 0, sizeof(wal_tqm_glb_stats));
        HttStats::TearDown();
    }
};

TEST_F(HttStatsTqm, SixTlvsOfTheQueuesTheGlobalAndThePdevBlocksInTheirOrder)
{
    wal_tqm_glb_stats *g = wal_tqm_glb_stats_get();
    g->exec_status_cnt[0] = 0x11;
    g->not_matched = 0x22;
    // Marks the border of what is sent: tag 43 has 84 bytes, a header and 20 words, so index 19 is
    // its last word and the counter after it stays behind.
    g->sync_sent = 0x33;  /* word 19: the last one TLV 43 carries */
    g->by_kind[0] = 0x44; /* word 20: kept, not sent */
    wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(0);
    ps->gen_status = 1;
    ps->gen_hist[11] = 2;
    ps->list_end[0] = 3;
    ps->list_end[12] = 4;
    ps->list_status = 5;
    ps->list_hist[4] = 6;
    ps->cmd_by_type[0] = 7;
    ps->flushes_done = 8;
    ps->exec_status[0] = 9; /* kept, not sent */
    // Sent without a parameter, this covers the queues of every thread, which the 0xFF in the
    // first word of tag 14 reports.
    auto r = ask(WAL_TQM_HTT_STATS_TYPE);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, WAL_TQM_HTT_STATS_TYPE);
    EXPECT_EQ(r[0].status, WAL_HTT_STATS_COMPLETE);
    EXPECT_TRUE(r[0].done);
    EXPECT_EQ(htt_tlv_layout::of(r[0].tlvs),
              (htt_tlv_layout::layout{{14, 84}, {43, 84}, {11, 72}, {12, 56}, {13, 44}, {15, 140}}));
    /* Golden bytes of tag 14: pdev 0 with every thread (0xFF), two queues,
     * the sum of their rows, 3 records held, 1 flushing, 1 blocking, 1 on
     * ring 1. */
    EXPECT_EQ(htt_link::hex(r[0].tlvs[0].value),
              "00ff0000"
              "02000000"
              "11000000"
              "22000000"
              "33000000"
              "44000000"
              "55000000"
              "66000000"
              "77000000"
              "00000000"
              "00000000"
              "00000000"
              "00000000"
              "00000000"
              "00000000"
              "00000000"
              "03000000"
              "01000000"
              "01000000"
              "01000000");
    const auto &t43 = r[0].tlvs[1], &t11 = r[0].tlvs[2], &t12 = r[0].tlvs[3], &t13 = r[0].tlvs[4], &t15 = r[0].tlvs[5];
    EXPECT_EQ(w(t43, 0), 0x11u);
    EXPECT_EQ(w(t43, 4), 0x22u);
    EXPECT_EQ(w(t43, 19), 0x33u);
    EXPECT_EQ(w(t11, 0), 1u);
    EXPECT_EQ(w(t11, 16), 2u);
    EXPECT_EQ(w(t12, 0), 3u);
    EXPECT_EQ(w(t12, 12), 4u);
    EXPECT_EQ(w(t13, 0), 5u);
    EXPECT_EQ(w(t13, 9), 6u);
    EXPECT_EQ(w(t15, 0), 7u);
    EXPECT_EQ(w(t15, 33), 8u);
}

TEST_F(HttStatsTqm, ParameterZeroSelectsTheThreadWhoseQueuesAreSummed)
{
    struct sel {
        uint32_t param;
        const char *word0;
        uint32_t queues;
        uint32_t dispatched; /* word 5 of the TLV: the rows' dispatched counts */
    };
    // Bit 8 makes the low byte count as a thread number. Numbers up to 0x0B are taken as they are,
    // with or without queues, and from 0x0C on the selection falls back to every thread, reported
    // as 0xFF. The bits above bit 8 are ignored: 0x12345108 selects thread 8 just as 0x108 does.
    const sel cases[] = {
        {0x108, "00080000", 1, 4},
        {0x103, "00030000", 1, 0x40},
        {0x100, "00000000", 0, 0},
        {0x10B, "000b0000", 0, 0},
        {0x10C, "00ff0000", 2, 0x44},
        {0x1FF, "00ff0000", 2, 0x44},
        {0x8, "00ff0000", 2, 0x44}, /* without bit 8: every thread */
        {0x12345108, "00080000", 1, 4},
    };
    for (const sel &s : cases) {
        SCOPED_TRACE(s.param);
        auto r = ask(WAL_TQM_HTT_STATS_TYPE, {s.param});
        ASSERT_EQ(r.size(), 1u);
        ASSERT_EQ(r[0].tlvs.size(), 6u);
        // Compares the first four bytes in the order they are sent: the pdev comes first and the
        // thread second.
        EXPECT_EQ(htt_link::hex(r[0].tlvs[0].value).substr(0, 8), s.word0);
        EXPECT_EQ(w(r[0].tlvs[0], 1), s.queues);
        EXPECT_EQ(w(r[0].tlvs[0], 5), s.dispatched);
    }
}

TEST_F(HttStatsTqm, ResetClearsTheGlobalAndThePdevBlocksAndSendsNothing)
{
    wal_tqm_glb_stats *g = wal_tqm_glb_stats_get();
    wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(0);
    // Filled with patterns other than zero, so a field the reset misses breaks the byte comparison
    // with a zeroed record.
    memset(g, 0xA5, sizeof(*g));
    memset(ps, 0x5A, sizeof(*ps));
    EXPECT_TRUE(ask(0, {WAL_TQM_HTT_STATS_TYPE, 1}).empty());
    const wal_tqm_glb_stats zg{};
    const wal_tqm_pdev_stats zp{};
    EXPECT_EQ(memcmp(g, &zg, sizeof(zg)), 0);
    EXPECT_EQ(memcmp(ps, &zp, sizeof(zp)), 0);
    /* The queues' own rows are the queues', not the statistics'. */
    EXPECT_EQ(st_sched.dispatched, 4u);
}

TEST_F(HttStatsTqm, ATlvThatFindsNoRoomEndsTheReplyWithStatusOne)
{
    /* Room for 14 and 43 only: the reply is split, and a buffer too small
     * for any TLV ends it at once. */
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 84 + 84);
    auto r = ask(WAL_TQM_HTT_STATS_TYPE);
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(tags(r[0]), (std::vector<uint16_t>{14, 43}));
    EXPECT_EQ(r[0].status, WAL_HTT_STATS_PARTIAL);
    EXPECT_FALSE(r[0].done);
    EXPECT_EQ(r.back().status, WAL_HTT_STATS_COMPLETE);
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 40);
    r = ask(WAL_TQM_HTT_STATS_TYPE);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].tlvs.empty());
    EXPECT_EQ(r[0].status, WAL_HTT_STATS_PARTIAL);
    EXPECT_TRUE(r[0].done);
}

// Checks the host's text line on a TLV built by hand, so it needs neither the pdev nor a request.
TEST(HttStatsTqmLine, TheHostNamesTheQueueSelectionAndTheCounters)
{
    host::htt_stats_tlv t;
    t.tag = 14;
    t.len = 80;
    t.value.assign(80, 0);
    t.value[0] = 0;
    // Byte 1 is the thread, and 0xFF has to be printed as "all". Byte 4 is the low byte of word 1,
    // the queue count, and byte 20 that of word 5, the dispatched count.
    t.value[1] = 0xFF;
    t.value[4] = 2;
    t.value[20] = 9;
    const std::string s = host::htt_stats_tlv_line(t, 0);
    EXPECT_NE(s.find("stats tlv 14 len 80 tqm pdev=0 thread=all queues=2"), std::string::npos) << s;
    // The blank after the number belongs to the check: without it a line saying 90 would pass too.
    EXPECT_NE(s.find(" dispatched=9 "), std::string::npos) << s;
    t.value[1] = 8;
    EXPECT_NE(host::htt_stats_tlv_line(t, 0).find("thread=8 "), std::string::npos);
}

TEST(HttStatsHist, UplinkUserCountsByBitsSet)
{
    wal_htt_ul_user_hist h{};
    struct hc {
        uint32_t mask;
        int slot; /* -1: no count */
    };
    // The slot is the number of set bits less one: 0x3 has two bits and goes to slot 1, and
    // 0xFFFF0000 has sixteen and goes to slot 15, wherever the bits lie. No bits at all, or the 17
    // of 0x1FFFF, have no slot and are not counted.
    const hc cases[] = {{0x1, 0}, {0x8000, 0}, {0x3, 1}, {0xFFFF, 15}, {0xFFFF0000u, 15}, {0x1FFFF, -1}, {0, -1}};
    uint32_t want[16] = {};
    for (const hc &c : cases) {
        wal_htt_ul_user_hist_update(&h, c.mask);
        if (c.slot >= 0)
            want[c.slot]++;
        // The last mask is stored even when nothing is counted, and only its low 16 bits are kept,
        // so 0xFFFF0000 leaves 0 here.
        EXPECT_EQ(h.last_mask, (uint16_t)c.mask) << std::hex << c.mask;
    }
    // Compares the full histogram after the last case, so a count that landed in a wrong slot is
    // seen as well. Slots 0 and 15 each end at 2.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(h.count[i], want[i]) << i;
}

}  // namespace
