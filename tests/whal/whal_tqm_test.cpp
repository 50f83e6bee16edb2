// TQM through its model: a command written on ring 3 through the SRNG
// layer and its status read back from ring 7 (or ring 6), the idle wait
// held busy, the forwarding channels of the shared rings for a link on
// PMAC 0, PMAC 1 and a link that is not a MAC of this image, the
// link-descriptor threshold and the internal-memory reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/debug/wlan_dbg_trace.h"
#include "tests/support/whal_umac_fixture.h"
#include "whal/whal_crash.h"
#include "whal/whal_tqm.h"

namespace {

using namespace whal_umac_test;

// Each test starts from the UMAC fixture with its rings raised, then plays both sides: it posts
// commands as the firmware would and reads back what the TQM model recorded or answered.
class Tqm : public UmacFixture {
protected:
    void SetUp() override
    {
        UmacFixture::SetUp();
        rings_up(1);
    }
    /* A command TLV of payload_words words after the two header words. */
    static std::vector<uint32_t> tlv(uint32_t number, uint32_t flags, uint32_t payload_words)
    {
        // Builds the header word with the tag 5 from bit 1 and the payload length in bytes from
        // bit 10, the two header words not counted: six payload words give 24 << 10 | 10 = 0x600A.
        // payload_words must be at least 2, since the command number and the flags are stored in
        // the first two payload words.
        std::vector<uint32_t> w(2 + payload_words, 0);
        w[0] = 5u << 1 | payload_words * 4 << 10;
        w[2] = number;
        w[3] = flags;
        return w;
    }
    /* Writes cmd on ring n through the SRNG layer: one write access. */
    static void post(uint32_t n, const std::vector<uint32_t> &cmd)
    {
        whal_sring *r = whal_ring_table_get(n);
        whal_sring_start_write(r);
        // A failed ASSERT returns from this helper only: the end of the write is then skipped, so
        // the command stays unpublished while the calling test runs on.
        ASSERT_EQ(whal_sring_write(r, cmd.data(), (uint32_t)cmd.size() * 4), cmd.size() * 4);
        whal_sring_end_write(r);
    }
    /* The next status entry of ring n, or empty. */
    static std::vector<uint32_t> status(uint32_t n)
    {
        whal_sring *r = whal_ring_table_get(n);
        whal_sring_start_read(r);
        // The pointer leads to the entry where it lies in the ring, so the words are copied out
        // before the read access ends and the slot can be reused. A null pointer means no entry is
        // waiting and leaves the vector empty, which the tests use as "no status".
        auto *e = static_cast<const uint32_t *>(whal_sring_read_nocopy(r, hw_tqm::STATUS_WORDS * 4, 0));
        std::vector<uint32_t> out;
        if (e != nullptr)
            out.assign(e, e + hw_tqm::STATUS_WORDS);
        whal_sring_end_read(r, 0);
        return out;
    }
};

TEST_F(Tqm, CommandReachesTqmAtTheEndOfTheWriteAndItsStatusComesBack)
{
    whal_sring *r3 = whal_ring_table_get(3);
    const std::vector<uint32_t> cmd = tlv(0xC0DE0001u, 1u, 6);
    // The write is spelled out here instead of going through post(), because the test has to look
    // at the model between the write and its end.
    whal_sring_start_write(r3);
    ASSERT_EQ(whal_sring_write(r3, cmd.data(), (uint32_t)cmd.size() * 4), cmd.size() * 4);
    EXPECT_TRUE(hw_tqm::commands().empty()); /* not published yet */
    whal_sring_end_write(r3);
    ASSERT_EQ(hw_tqm::commands().size(), 1u);
    EXPECT_EQ(hw_tqm::commands()[0], cmd);
    const std::vector<uint32_t> st = status(7);
    ASSERT_EQ(st.size(), hw_tqm::STATUS_WORDS);
    // The length field has the same place as in tlv(): 72 bytes are 18 payload words. Word 2
    // repeats the command's number, which is how an answer is matched to its command.
    EXPECT_EQ((st[0] >> 10) & 0xFFFu, 72u);
    EXPECT_EQ(st[2], 0xC0DE0001u);
    EXPECT_TRUE(status(6).empty());
    /* TQM moved its tail: the ring is empty again. */
    EXPECT_EQ(whal_sring_is_empty(r3, 0), 1u);
}

TEST_F(Tqm, StatusRingBitAndStatusRequiredChooseTheAnswer)
{
    // Bit 0 of the flags asks for a status and bit 12 moves it from ring 7 to ring 6. Numbers 2, 3
    // and 4 tell the three entries apart when the answers are read.
    post(4, tlv(2, 1u | 1u << 12, 2)); /* ring 6 */
    post(5, tlv(3, 0, 6));             /* the entrance ring: a descriptor */
    post(3, tlv(4, 1u, 2));            /* ring 7 */
    // Three entries were posted but the one on ring 5 counts as an entrance descriptor, not as a
    // command.
    ASSERT_EQ(hw_tqm::commands().size(), 2u);
    EXPECT_EQ(hw_tqm::entrance_descs().size(), 1u);
    std::vector<uint32_t> st6 = status(6);
    ASSERT_FALSE(st6.empty());
    EXPECT_EQ(st6[2], 2u);
    std::vector<uint32_t> st7 = status(7);
    ASSERT_FALSE(st7.empty());
    EXPECT_EQ(st7[2], 4u);
    // Ring 7 held a single answer: neither the command sent to ring 6 nor the entrance descriptor
    // left one here.
    EXPECT_TRUE(status(7).empty());
}

TEST_F(Tqm, WaitIdleHeldBusyGivesUpAfterAboutTenMilliseconds)
{
    // Idle hardware gives 1 in both modes; this has to be checked before the model is held busy,
    // after which the same calls give 0.
    EXPECT_EQ(whal_tqm_wait_idle(0), 1u);
    EXPECT_EQ(whal_tqm_wait_idle(1), 1u);
    hw_tqm::hold_busy(true);
    for (uint32_t mode : {0u, 1u}) {
        const uint64_t t0 = cmnos_time_us();
        EXPECT_EQ(whal_tqm_wait_idle(mode), 0u);
        const uint64_t took = cmnos_time_us() - t0;
        EXPECT_GE(took, 10000u);
        // The lower bound is the real limit, 10 ms. The upper one is loose, so a slow machine
        // passes and only a wait that drags on for a second fails.
        EXPECT_LT(took, 1000000u);
    }
}

TEST_F(Tqm, ForwardingWritesTheChannelInTheLinksMac)
{
    // The write log holds 32-bit addresses, hence the cast of the register base. The channel
    // checked is the one at WHAL_FWD_TARGET(0) for both PMACs.
    const uint32_t t = (uint32_t)dev->regs + WHAL_FWD_TARGET(0);
    const uint64_t src = whal_sring_reg_bus(0xE5A3C69Cu);
    for (uint8_t pmac : {1, 0}) {
        dev->pmac_id = pmac;
        whal_sring rec = {};
        whal_sring_record_init(&rec, 38, 11, 8, 8, 0);
        // Set-up b is called directly here, so the test supplies the base, the pointer words and
        // the three low flag bits that a shared ring otherwise gets from set-up a.
        rec.base = bus_of(dma(256));
        rec.head_ptr = bus_of(dma(4));
        rec.tail_ptr = bus_of(dma(4));
        rec.flags = 7;
        whal_ring_params_init(&rec.ep[0], 0xE5A3C624u);
        // Cleared after the record is prepared, so that the log holds just the writes of the
        // set-up call.
        hw_model::write_log_clear();
        EXPECT_EQ(whal_tqm_fwd_setup_b(&rec, dev->hw_link_id, 3, 0), WHAL_FWD_OK);
        std::vector<hw_model::hw_write> chan;
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.addr >= t && w.addr <= t + WHAL_FWD_ENABLE)
                chan.push_back(w);
        // The value is 0x97: 3u << 1 gives 6, laid over 0x91. The vector comparison checks order
        // as well as values: on PMAC 0 the enable register is written before and again after the
        // source address, on PMAC 1 not at all.
        std::vector<hw_model::hw_write> want = {{t + WHAL_FWD_CFG, 3u << 1 | 0x91u}};
        if (pmac == 0)
            want.push_back({t + WHAL_FWD_ENABLE, 1});
        want.push_back({t + WHAL_FWD_SRC_LO, (uint32_t)src});
        want.push_back({t + WHAL_FWD_SRC_HI, (uint32_t)(src >> 32)});
        if (pmac == 0)
            want.push_back({t + WHAL_FWD_ENABLE, 1});
        EXPECT_EQ(chan, want) << "pmac " << (int)pmac;
        // The record and the ring's registers must agree: the record takes the target's bus
        // address, and the low half of it is read back from the endpoint's register below.
        EXPECT_EQ(rec.ep[0].hw.fwd_mode, 1u);
        EXPECT_EQ(rec.ep[0].hw.fwd_addr, dev->regs_bus + WHAL_FWD_TARGET(0));
        EXPECT_EQ(rec.ep[0].hw.fwd_data[1], pmac);
        EXPECT_EQ(hwio_read(0xE5A3C624u + SRNG_R_FWD_ADDR_LO), (uint32_t)(dev->regs_bus + WHAL_FWD_TARGET(0)));
    }
}

TEST_F(Tqm, ForwardingToALinkThatIsNotAMacOfThisImageIsRefused)
{
    whal_sring rec = {};
    whal_sring_record_init(&rec, 38, 11, 8, 8, 0);
    rec.base = bus_of(dma(256));
    // The refusal counter and the trace index are compared with their values before the calls, so
    // the test does not depend on what ran earlier.
    const uint32_t refused = whal_tqm_fwd_refusals();
    const int trace = error_trace_index();
    hw_model::write_log_clear();
    EXPECT_EQ(whal_tqm_mlo_ring_setup(&rec, 5, 1, 1), WHAL_FWD_FOREIGN_LINK); /* set-up a, link 5 */
    EXPECT_EQ(whal_tqm_mlo_ring_setup(&rec, 5, 1, 0), WHAL_FWD_FOREIGN_LINK); /* set-up b, link 5 */
    rec.head_ptr = bus_of(dma(4));
    rec.tail_ptr = bus_of(dma(4));
    EXPECT_EQ(whal_tqm_mlo_dst_ring_setup(&rec, 0, 5), WHAL_FWD_FOREIGN_LINK); /* set-up c, link b */
    EXPECT_EQ(whal_tqm_mlo_dst_ring_setup_b(&rec, 0, 5), WHAL_FWD_FOREIGN_LINK);
    // One refusal for each of the four calls above.
    EXPECT_EQ(whal_tqm_fwd_refusals(), refused + 4);
    EXPECT_NE(error_trace_index(), trace);
    // A refused link must leave the forwarding registers untouched and the endpoint's mode at 0,
    // where a successful set-up leaves 1.
    EXPECT_FALSE(wrote_in((uint32_t)dev->regs + 0x21000u, (uint32_t)dev->regs + 0x21200u));
    EXPECT_EQ(rec.ep[1].hw.fwd_mode, 0u);
    /* The rings are entered all the same; their endpoint is programmed. */
    EXPECT_EQ(whal_ring_table_get(38), &rec);
    // Ring ids 38 and 39 lead to the same record, so a change made through one id is seen through
    // the other.
    EXPECT_EQ(whal_ring_table_get(39), &rec);
    EXPECT_EQ(rec.mlo_flag, 1u);
}

TEST_F(Tqm, SharedRingKeepsItsPointerWordsAndSetsTheFlags)
{
    whal_sring rec = {};
    whal_sring_record_init(&rec, 38, 11, 8, 8, 0);
    rec.base = bus_of(dma(256));
    // The head and tail pointers are left at zero on purpose: set-up a has to supply them, and the
    // check below finds the head word in arena 14.
    EXPECT_EQ(whal_tqm_mlo_ring_setup(&rec, dev->hw_link_id, 1, 1), WHAL_FWD_OK);
    const uint64_t hp = rec.head_ptr, tp = rec.tail_ptr;
    EXPECT_TRUE(in_arena(platform_phys_to_virt(hp), kArena14, kArena14Bytes));
    EXPECT_EQ(rec.flags & 7u, 7u);
    // Set-up b runs on the record that set-up a filled. It must keep both pointer addresses, since
    // new words would part the two users of the ring.
    EXPECT_EQ(whal_tqm_mlo_ring_setup(&rec, dev->hw_link_id, 1, 0), WHAL_FWD_OK);
    EXPECT_EQ(rec.head_ptr, hp);
    EXPECT_EQ(rec.tail_ptr, tp);
}

TEST_F(Tqm, CommandRingSetUpLeavesOtherRingsAlone)
{
    whal_sring rec = {};
    // Ring 9 is neither a command nor a status ring to these two functions, so both must return
    // without changing a byte of the record.
    whal_sring_record_init(&rec, 9, 8, 2, 8, 0);
    const whal_sring before = rec;
    whal_tqm_cmd_ring_setup(&rec);
    whal_tqm_status_ring_setup(&rec);
    EXPECT_EQ(memcmp(&rec, &before, sizeof rec), 0);
}

TEST_F(Tqm, LinkDescriptorThresholdKeepsTheTopBitsAndLogs)
{
    // The low bits start as 0xABCD to show that they are replaced, not merged: the result is
    // 0xDC006400, with 25600 = 0x6400.
    hwio_write(WHAL_TQM_LINK_DESC_TSHD, 0xFC00ABCDu);
    // Taken before the call, so that logs() looks only at what is logged from here on.
    const uint32_t seq = wlan_log_mem_written();
    whal_tqm_set_link_desc_threshold();
    const uint32_t want = 0xDC000000u | 25600u; /* bits 26-31 kept, bit 29 clear, bit 31 set */
    EXPECT_EQ(hwio_read(WHAL_TQM_LINK_DESC_TSHD), want);
    EXPECT_EQ(logs(seq, "link_Desc_tshd register value:%02x"), (std::vector<std::vector<uint32_t>>{{want}}));
}

TEST_F(Tqm, MemoryDumpAndRegisterIndexDumpShareTheReader)
{
    // The model is loaded with six words fewer than the reader delivers, to show what happens past
    // the end of the memory.
    std::vector<uint32_t> words(WHAL_REG_INDEX_WORDS - 6);
    for (size_t i = 0; i < words.size(); i++)
        words[i] = 0xA5000000u + (uint32_t)i;
    hw_tqm::load_mem(words);
    // Filled with ones beforehand: the six zeros expected at the end must have been written by the
    // reader and cannot be leftovers. The second dump must also start again from the first word.
    std::vector<uint32_t> a(WHAL_REG_INDEX_WORDS, 0xFFFFFFFFu), b(WHAL_REG_INDEX_WORDS, 0xFFFFFFFFu);
    whal_tqm_dump_mem(a.data());
    whal_reg_index_dump(b.data());
    std::vector<uint32_t> want = words;
    want.resize(WHAL_REG_INDEX_WORDS, 0);
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
}

TEST_F(Tqm, PackedCommandWords)
{
    // Here the top byte is 0xFF in src[0] and in the packed bits of src[2] alike, so this result
    // does not show where it came from. The second input does: src[0] has zeros there, and 0x415
    // gives 0x15 << 24 | 1 << 31, so the word is 0x95000001.
    const uint32_t src[3] = {0xFFABCDEFu, 0x12345678u, 0x7FFu};
    uint32_t dst[2] = {};
    whal_tqm_pack_cmd(dst, src);
    EXPECT_EQ(dst[0], 0xFFABCDEFu);
    const uint32_t src2[3] = {0x00000001u, 2u, 0x415u}; /* bits 0-4 = 0x15, 8-9 = 0, 10 = 1 */
    whal_tqm_pack_cmd(dst, src2);
    EXPECT_EQ(dst[0], 0x00000001u | 0x15u << 24 | 1u << 31);
    EXPECT_EQ(dst[1], 2u);
}

TEST_F(Tqm, StartUpRegisters)
{
    hwio_write(WHAL_TQM_ATTACH_A, 0xFFFFFFFFu);
    hwio_write(WHAL_TQM_CTRL, 0x2u);
    whal_tqm_attach_regs();
    // Starting from all ones, the mask clears bits 6, 18, 19 and 27 and the OR sets the last three
    // again, so only bit 6 ends up clear: 0xFFFFFFBF.
    EXPECT_EQ(hwio_read(WHAL_TQM_ATTACH_A), 0xF7F3FFBFu | 0x080C0000u);
    EXPECT_EQ(hwio_read(WHAL_TQM_ATTACH_B), 1u << 3);
    EXPECT_EQ(hwio_read(WHAL_TQM_ATTACH_C), 0x282u);
    whal_tqm_reg_init(1);
    // From 0x2, argument 1 clears bit 1 and sets bit 0. Argument 0 then brings bit 1 back with bit
    // 0 still set, giving 0x3, so the order of the two calls matters to the expected values.
    EXPECT_EQ(hwio_read(WHAL_TQM_CTRL), 0x1u);
    whal_tqm_reg_init(0);
    EXPECT_EQ(hwio_read(WHAL_TQM_CTRL), 0x3u);
    EXPECT_EQ(hwio_read(0xE5A3C4D0u), 0xCu);
    whal_tqm_set_e038();
    EXPECT_EQ(hwio_read(WHAL_TQM_E038), 3u);
}

TEST_F(Tqm, AckedMpduCommandIsLoggedFieldByField)
{
    uint32_t cmd[16] = {};
    // Tag 3, user 2 and a length of 56 bytes, which is the 16-word array less its two header
    // words.
    cmd[0] = 3u << 1 | 56u << 10 | 2u << 26;
    cmd[2] = 0xABCDu;
    cmd[3] = 1u | 1u << 13;
    // Four fields share this word, 0x44123122 in full. Each has a different value, so a wrong
    // shift or two swapped fields would show in the log.
    cmd[5] = 0x22u | 1u << 8 | 0x123u << 12 | 0x44u << 24;
    cmd[15] = 0xFEEDu;
    const uint32_t seq = wlan_log_mem_written();
    whal_tqm_dump_acked_mpdu_cmd(cmd);
    EXPECT_EQ(logs(seq, "TQM: TQM CMD: Acked MPDU").size(), 1u);
    // The outer list holds the matching records, the inner one the arguments of a record in the
    // order of the format: length, tag, user.
    EXPECT_EQ(logs(seq, "TQM: TLV 32: Length: %d, Tag: %d, Usr: %d\n"),
              (std::vector<std::vector<uint32_t>>{{56, 3, 2}}));
    EXPECT_EQ(logs(seq, "TQM: tqm_cmd_number: 0x%08X"), (std::vector<std::vector<uint32_t>>{{0xABCD}}));
    EXPECT_EQ(logs(seq, "TQM: pass_on_to_tqm: %d"), (std::vector<std::vector<uint32_t>>{{1}}));
    EXPECT_EQ(logs(seq, "TQM: mpdu_queue_desc_addr_39_32: 0x%08X"), (std::vector<std::vector<uint32_t>>{{0x22}}));
    EXPECT_EQ(logs(seq, "TQM: remove_acked_cmd_type: %d"), (std::vector<std::vector<uint32_t>>{{1}}));
    EXPECT_EQ(logs(seq, "TQM: ssn: %d"), (std::vector<std::vector<uint32_t>>{{0x123}}));
    EXPECT_EQ(logs(seq, "TQM: ack_frame_rssi: %d"), (std::vector<std::vector<uint32_t>>{{0x44}}));
    EXPECT_EQ(logs(seq, "TQM: ba_bitmap_255_224: 0x%08X"), (std::vector<std::vector<uint32_t>>{{0xFEED}}));
}

/* ---- trace records ----------------------------------------------------------------------------- */

/* The debug-trace ring: allocated once per process, outside the fixture's
 * arenas. */
alignas(64) uint8_t g_trace_mem[WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE + 64];

class TqmTrace : public UmacFixture {
protected:
    void SetUp() override
    {
        UmacFixture::SetUp();
        // The trace control block outlives a single test, so the ring is allocated by the first
        // test that finds no records and later tests write on in the same ring.
        if (wlan_dbg_trace_ctl_get()->recs == nullptr) {
            // Arena 1 is pointed at g_trace_mem only while the trace ring is allocated, then
            // handed back to the fixture's memory. Without the swap the records would lie in an
            // arena that belongs to the fixture.
            cmnos_allocram_arena_set(1, g_trace_mem, sizeof(g_trace_mem), 8, 1);
            wlan_dbg_trace_init();
            cmnos_allocram_arena_set(1, g_mem + kArena1, kArena1Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        }
    }
    /* The code word and the data bytes of the last record. */
    static std::vector<uint8_t> last(uint32_t *code, uint32_t n)
    {
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        // wr_cnt counts records written and is reduced to a slot here: with 4 slots and a count of
        // 5, the last record is in slot 0. At least one record must have been written, as a count
        // of 0 would wrap below zero.
        const uint8_t *r = c->recs + ((c->wr_cnt - 1) % c->num_recs) * c->rec_size;
        *code = rd32(r + 4);
        // The data starts 8 bytes into the record, after the code word at byte 4. The caller must
        // keep n within the record.
        return std::vector<uint8_t>(r + 8, r + 8 + n);
    }
};

TEST_F(TqmTrace, StatusRecordGoldenBytes)
{
    uint32_t st[14] = {};
    st[6] = 0xAu << 18;
    st[7] = 0x87654321u;
    st[8] = 0x0F0E0D0Cu;
    st[10] = 0x12345678u;
    st[11] = 0x20ABCD06u;
    st[12] = 0x40112200u;
    st[13] = 0xE0334400u;
    whal_tqm_trace_status(1, st);
    uint32_t code = 0;
    const std::vector<uint8_t> got = last(&code, 18);
    // Words 7 and 8 appear whole, low byte first. Word 10 gives its bits 12-27, 0x2345, and words
    // 11 to 13 give their bits 8-23, so 0x20ABCD06 appears as CD AB.
    EXPECT_EQ(got,
              (std::vector<uint8_t>{0xFA,
                                    0x1C,
                                    0x21,
                                    0x43,
                                    0x65,
                                    0x87,
                                    0x0C,
                                    0x0D,
                                    0x0E,
                                    0x0F,
                                    0x45,
                                    0x23,
                                    0xCD,
                                    0xAB,
                                    0x22,
                                    0x11,
                                    0x44,
                                    0x33}));
    // Bits 8-12 of the code word are left out of the comparison. The top nibble is the first
    // argument of the trace call, 1 here and 2 in the command status record.
    EXPECT_EQ(code & ~0x1F00u, 0x10050005u);
}

TEST_F(TqmTrace, CommandStatusRecordGoldenBytes)
{
    const uint32_t cmd[4] = {0x11223344u,
                             0xABu | 5u << 8 | 0x1234u << 12 | 0x55u << 25,
                             1u << 20 | 1u << 28,
                             6u | 2u << 30 | 1u << 23 | 0x2Au << 17};
    whal_tqm_trace_cmd_status(2, cmd, 0xDEADBEEFu, 0x12, 0x34);
    uint32_t code = 0;
    // The three loose arguments open the record and cmd[0] closes it. Between them, A5 91 is
    // 0x1234 << 3 | 5 = 0x91A5, packed from two fields of cmd[1], and AB is that word's low byte.
    EXPECT_EQ(last(&code, 16),
              (std::vector<uint8_t>{
                  0xEF, 0xBE, 0xAD, 0xDE, 0x12, 0x34, 0xB5, 0x55, 0xA5, 0x91, 0x55, 0xAB, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(code & ~0x1F00u, 0x20020006u);
}

TEST_F(TqmTrace, CommandRecordGoldenBytesCarryNoMac)
{
    uint32_t cmd[14] = {};
    cmd[0] = 0x01020304u;
    // The two parts make 0xF00C, and the record joins its two outer nibbles into the single byte
    // 0xFC.
    cmd[1] = 0xA00Cu | 0x5u << 12; /* bits 0-3 = 0xC, bits 12-15 = 0xF */
    // Stored shifted down by 8: 0x00332211, so the low byte is lost and the record ends in 11 22
    // 33 0.
    cmd[7] = 0x33221100u;
    cmd[11] = 0x77665544u;
    // Only seven bits are kept, so 0xFF is recorded as 0x7F.
    cmd[13] = 0x000000FFu;
    whal_tqm_trace_cmd(cmd);
    uint32_t code = 0;
    EXPECT_EQ(last(&code, 20), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0xFC, 0,    0,    0,    0x7F, 0,
                                                     0,    0,    0x66, 0x77, 0x55, 0x66, 0x11, 0x22, 0x33, 0}));
    // The top nibble is 0 because this trace call takes no such id.
    EXPECT_EQ(code & ~0x1F00u, 0x10006u);
}

TEST_F(TqmTrace, RawRecordsCarryTwentyFourOrTwentyEightBytes)
{
    uint8_t data[32];
    // Each byte is different, so a shifted or repeated byte in the record would be noticed.
    for (uint32_t i = 0; i < 32; i++)
        data[i] = (uint8_t)(0xA0 + i);
    for (uint32_t n : {24u, 28u}) {
        const uint32_t before = wlan_dbg_trace_ctl_get()->wr_cnt;
        if (n == 24)
            whal_tqm_trace24(0x0C, 0x77u, data);
        else
            whal_tqm_trace28(0x0C, 0x77u, data);
        ASSERT_EQ(wlan_dbg_trace_ctl_get()->wr_cnt, before + 1);
        uint32_t code = 0;
        std::vector<uint8_t> got = last(&code, 32);
        EXPECT_EQ(code, 0x77u);
        // 32 bytes are fetched in both rounds but only the first n are compared; what follows them
        // in the record is left open. The code word is compared in full above, without the mask
        // used for the other records.
        EXPECT_TRUE(std::equal(data, data + n, got.begin())) << n;
    }
}

}  // namespace
