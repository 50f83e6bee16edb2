// Copy-engine rings: the entry formats byte by byte, the index arithmetic
// seen through the register log (ring full, gather sends), receive posting,
// and the reaping of SRC and STATUS entries into completion records,
// including hardware positions that lie outside the ring.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/hostif/hostif_ce_fixture.h"

using namespace ce_fx;

namespace {

uint32_t hp_src(uint32_t id) { return CE_SRC_BLK(id) + CE_R_HP; }
uint32_t hp_dst(uint32_t id) { return CE_DST_BLK(id) + CE_R_HP; }

// Starts from a zeroed ce_iovec, so a member this helper does not set stays 0.
ce_iovec iov(uint64_t addr, uint32_t len, uint32_t flags = 0, uint16_t meta = 0, uint32_t f8 = 0)
{
    ce_iovec v{};
    v.addr = addr;
    v.len = len;
    v.flags = flags;
    v.meta = meta;
    v.field8 = f8;
    return v;
}

std::vector<ce_result> g_results;
std::vector<uint32_t> g_tp_at_cb;
uint32_t g_cb_engine;
// The STATUS tail register is read at the moment of the callback, which shows how many entries had
// been handed back to the engine by then. The result vectors are globals that the fixture does not
// clear, and the engine number is not taken from the result, so a test that registers this
// callback clears the vectors and sets g_cb_engine before it reaps.
void record_cb(ce_result r)
{
    g_results.push_back(r);
    g_tp_at_cb.push_back(hwio_read(CE_DST_BLK(g_cb_engine) + CE_S_TP));
}

}  // namespace

// Words are little-endian. The low address 0x12345678 fills word 0. In word 1, byte 4 takes the
// high address byte 0xAB, the three named send flags add 0x0E to the 0x10 already in byte 5, which
// gives 0x1E, and the length 0x1234 fills the top half. In word 3, 0xA5 goes in at bits 20-27
// under the kept top nibble: 0xF0000000 | 0x0A500000 = 0xFA500000, stored as 00 00 50 FA.
TEST(CeEntryFormat, SrcDescriptorGoldenBytes)
{
    std::array<uint8_t, 16> d{};
    // Bits the hardware owns (word 1 bit 12, word 3 bits 28-31) survive a rewrite.
    d[5] = 0x10;
    d[15] = 0xF0;
    ce_iovec v = iov(0xAB12345678ull, 0x1234, CE_SEND_F9 | CE_SEND_F10 | CE_SEND_GATHER | 0x1000u, 0xBEEF, 0x1A5);
    ce_src_desc_write(d.data(), &v);
    const std::array<uint8_t, 16> golden = {0x78, 0x56, 0x34, 0x12, 0xAB, 0x1E, 0x34, 0x12,
                                            0xEF, 0xBE, 0x00, 0x00, 0x00, 0x00, 0x50, 0xFA};
    EXPECT_EQ(d, golden);
}

// Word 1 starts as all ones, so each cleared bit is proof of a write. It ends as 0xF3C00101: 0x01
// is the high address byte, 0x100 the kept bit 8, 0x03C00000 is 0x3C at bits 20-27, and 0xF0000000
// the kept top nibble. The length of 100 passed in does not appear in the entry.
TEST(CeEntryFormat, DestDescriptorGoldenBytes)
{
    std::array<uint8_t, 8> d{};
    d[4] = 0xFF;  // stale address bits go, bits 9-19 are zeroed, bit 8 and 28-31 stay
    d[5] = 0xFF;
    d[6] = 0xFF;
    d[7] = 0xFF;
    ce_iovec v = iov(0x0155667788ull, 100, 0, 0, 0x3C);
    ce_dest_desc_write(d.data(), &v);
    const std::array<uint8_t, 8> golden = {0x88, 0x77, 0x66, 0x55, 0x01, 0x01, 0xC0, 0xF3};
    EXPECT_EQ(d, golden);
}

// Word 0 reads as 0x01400F00: length 0x140 above, flags 0xF00 below. The 0xAAAA and 0xBBBB halves
// of words 2 and 3 are filler that must not leak into val_hi or meta. The second pass keeps the
// value bytes as they are and clears just the flag, so the zeros can come from nothing but the
// flag test.
TEST(CeEntryFormat, StatusEntryToResult)
{
    const uint8_t with_value[16] = {0x00, 0x0F, 0x40, 0x01, 0x44, 0x33, 0x22, 0x11,
                                    0x66, 0x55, 0xAA, 0xAA, 0x34, 0x12, 0xBB, 0xBB};
    ce_result r{};
    ce_status_to_result(with_value, &r);
    EXPECT_EQ(r.flags, 0xF00u);
    EXPECT_EQ(r.bytes_xferd, 0x140u);
    EXPECT_EQ(r.meta, 0x1234u);
    EXPECT_EQ(r.val_lo, 0x11223344u);
    EXPECT_EQ(r.val_hi, 0x5566u);
    uint8_t no_value[16];
    std::memcpy(no_value, with_value, 16);
    no_value[1] = 0x0E;  // flag bit 8 clear: the value words are 0
    r = {};
    ce_status_to_result(no_value, &r);
    EXPECT_EQ(r.flags, 0xE00u);
    EXPECT_EQ(r.val_lo, 0u);
    EXPECT_EQ(r.val_hi, 0u);
}

class CeRing : public CeTest {};

// One slot stays empty, because equal read and write positions have to mean an empty ring. With
// eight entries the eighth send would move the write index from 7 to 0, onto the read index, and
// is refused instead.
TEST_F(CeRing, RingOfEightTakesSevenSendsThenReportsFull)
{
    ce_handle h = init_ok(3, base_cfg());
    ce_ring_ctx *r = h->ring[CE_RING_SRC];
    size_t mark = log_mark();
    for (uint32_t i = 0; i < 7; i++) {
        ce_iovec v = iov(0x1000 + i * 0x100, 64 + i);
        ASSERT_EQ(ce_send(h, &v, 100 + i), CE_SUCCESS) << i;
    }
    // The head register counts 32-bit words, and a SRC entry is 16 bytes, so each send moves it by
    // four.
    EXPECT_EQ(writes_to(hp_src(3), mark), (std::vector<uint32_t>{4, 8, 12, 16, 20, 24, 28}));
    // A copy of the whole entry area shows that the refused send wrote no descriptor, besides
    // leaving the register and the write index alone.
    std::vector<uint8_t> before(r->entries, r->entries + 8 * 16);
    size_t mark2 = log_mark();
    ce_iovec v = iov(0x9000, 10);
    EXPECT_EQ(ce_send(h, &v, 999), CE_ERR_RING_FULL);
    std::vector<uint32_t> args;
    ASSERT_TRUE(find_log(seq_, "ce_send:Ring Full, ceid:%d, rsize:%d, HP:%d", &args));
    EXPECT_EQ(args, (std::vector<uint32_t>{3, 8, 7}));
    EXPECT_TRUE(writes_to(hp_src(3), mark2).empty());
    EXPECT_EQ(std::vector<uint8_t>(r->entries, r->entries + 8 * 16), before);
    EXPECT_EQ(r->write_idx, 7u);
    EXPECT_EQ(r->desc_free_wm, 0u);

    // The engine consumes three: reaping returns them in order with their cookies.
    hwio_write(CE_SRC_BLK(3) + CE_R_TP, 3 * 4);
    // The tail position of 12 words is entry 3, so three polls have something to return. Polling
    // follows this register: the shadow word has not been set yet at this point.
    for (uint32_t i = 0; i < 3; i++) {
        ce_result res{};
        ASSERT_EQ(ce_poll(h, &res, CE_RING_SRC), CE_SUCCESS);
        EXPECT_EQ(res.status, 1u);
        EXPECT_EQ(res.cookie, 100 + i);
        EXPECT_EQ(res.addr_lo, 0x1000 + i * 0x100);
        EXPECT_EQ(res.bytes_xferd, 64 + i);
    }
    // The request refused above now fits. It takes slot 7, and the write index wraps to 0.
    EXPECT_EQ(ce_send(h, &v, 999), CE_SUCCESS);
    EXPECT_EQ(r->write_idx, 0u);
    *r->shadow = 3 * 4;
    uint32_t n = 0;
    // The count is taken from the shadow word, 12 words or entry 3: (0 - 3) & 7 = 5. These are the
    // four unread entries of the first seven sends plus the one just added.
    ASSERT_EQ(ce_get_used_entries(h, &n, CE_RING_SRC), CE_SUCCESS);
    EXPECT_EQ(n, 5u);
}

// Fragments with the gather flag are placed in the ring but not announced, since the engine must
// not start on a message whose tail is still to come. The pending length grows with each fragment,
// 500 + 600 = 1100, and the size limit applies to the sum: 1100 + 949 = 2049 is one byte over
// 2048, while 1100 + 700 = 1800 passes. The closing send publishes the three entries with one
// write of 3 * 4 = 12.
TEST_F(CeRing, GatherSendsWriteHeadPointerOnlyWithTheLastFragment)
{
    ce_handle h = init_ok(1, base_cfg());
    size_t mark = log_mark();
    ce_iovec a = iov(0x2000, 500, CE_SEND_GATHER), b = iov(0x3000, 600, CE_SEND_GATHER), c = iov(0x4000, 700);
    ASSERT_EQ(ce_send(h, &a, 1), CE_SUCCESS);
    ASSERT_EQ(ce_send(h, &b, 2), CE_SUCCESS);
    EXPECT_TRUE(writes_to(hp_src(1), mark).empty());
    EXPECT_EQ(h->ring[CE_RING_SRC]->gather_len, 1100u);
    // Pending gather + length above the maximum: refused, nothing written.
    ce_iovec big = iov(0x5000, 2048 - 1100 + 1);
    EXPECT_EQ(ce_send(h, &big, 3), CE_ERR_SIZE);
    EXPECT_EQ(h->ring[CE_RING_SRC]->write_idx, 2u);
    ASSERT_EQ(ce_send(h, &c, 3), CE_SUCCESS);
    EXPECT_EQ(writes_to(hp_src(1), mark), (std::vector<uint32_t>{12}));
    EXPECT_EQ(h->ring[CE_RING_SRC]->gather_len, 0u);
    // Offset 16 is the second entry. Its gather flag has to be in the descriptor itself, not just
    // in the driver's bookkeeping.
    EXPECT_EQ(ce_entry_word(h->ring[CE_RING_SRC]->entries + 16, 1) & CE_SEND_GATHER, CE_SEND_GATHER);
}

// Each request breaks one rule: length 0 with a good address, address 0 with a good length, and
// 2049 bytes against a maximum of 2048. The last two engines are set up without the ring that the
// call needs, and get a valid request, so the missing ring is the reason for the refusal.
TEST_F(CeRing, SendRefusesBadRequestsBeforeTouchingTheRing)
{
    ce_handle h = init_ok(2, base_cfg());
    size_t mark = log_mark();
    ce_iovec zero = iov(0x1000, 0), noaddr = iov(0, 10), big = iov(0x1000, 2049);
    EXPECT_EQ(ce_send(h, &zero, 0), CE_ERR_ZERO_LEN);
    EXPECT_EQ(ce_send(h, &noaddr, 0), CE_ERR_INVAL);
    EXPECT_EQ(ce_send(h, &big, 0), CE_ERR_SIZE);
    EXPECT_EQ(ce_send(h, nullptr, 0), CE_ERR_INVAL);
    EXPECT_EQ(ce_send(nullptr, &zero, 0), CE_ERR_INVAL);
    EXPECT_TRUE(writes_to(hp_src(2), mark).empty());
    EXPECT_EQ(h->ring[CE_RING_SRC]->write_idx, 0u);
    ce_cfg rx = base_cfg();
    rx.src_entries = 0;
    ce_handle h2 = init_ok(4, rx);
    ce_iovec ok = iov(0x1000, 10);
    EXPECT_EQ(ce_send(h2, &ok, 0), CE_ERR_NOT_INIT);
    ce_cfg tx = base_cfg();
    tx.dest_entries = tx.status_entries = 0;
    ce_handle h3 = init_ok(5, tx);
    EXPECT_EQ(ce_receive(h3, &ok, 0), CE_ERR_NOT_INIT);
}

// DEST entries are 8 bytes, two words, so the head register moves by two per post. Unlike a send,
// a receive post may have length 0.
TEST_F(CeRing, ReceivePostsWriteDestDescriptorsAndHeadPointer)
{
    ce_cfg c = base_cfg();
    c.flags = CE_F_RECV;
    ce_handle h = init_ok(6, c);
    size_t mark = log_mark();
    for (uint32_t i = 0; i < 7; i++) {
        ce_iovec v = iov(0x0100000000ull + 0x800 * i, 0, 0, 0, 7);
        ASSERT_EQ(ce_receive(h, &v, 50 + i), CE_SUCCESS);
    }
    ce_iovec v = iov(0x9000, 0);
    EXPECT_EQ(ce_receive(h, &v, 1), CE_ERR_RING_FULL);
    EXPECT_TRUE(find_log(seq_, "ce_receive:Ring Full, ceid:%d,rsize:%d,HP:%d"));
    EXPECT_EQ(writes_to(hp_dst(6), mark), (std::vector<uint32_t>{2, 4, 6, 8, 10, 12, 14}));
    const uint8_t *e = h->ring[CE_RING_DEST]->entries + 8;
    // This is the second entry, address 0x0100000800: low word 0x00000800, then word 1 as 0x01 for
    // the high address byte plus 7 << 20, which is 0x00700001.
    const uint8_t golden[8] = {0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x70, 0x00};
    EXPECT_EQ(0, std::memcmp(e, golden, 8));
    // The ring's registers: base of the entries, size in words, entry size, maximum length.
    EXPECT_EQ(hwio_read(CE_DST_BLK(6) + CE_R_BASE), (uint32_t)(uintptr_t)h->ring[CE_RING_DEST]->entries);
    // Eight entries of two words make 16, held above the low eight bits of the register.
    EXPECT_EQ(hwio_read(CE_DST_BLK(6) + CE_R_SIZE) >> 8, 16u);
    EXPECT_EQ(hwio_read(CE_DST_BLK(6) + CE_R_ESIZE), 2u);
    EXPECT_EQ(hwio_read(CE_DST_BLK(6) + CE_DST_MAXLEN) & 0xFFFF, 2048u);
    EXPECT_EQ(hwio_read(CE_DST_BLK(6) + CE_S_BASE), (uint32_t)(uintptr_t)h->ring[CE_RING_STATUS]->entries);
    EXPECT_EQ(hwio_read(CE_DST_BLK(6) + CE_S_SHADOW), (uint32_t)(uintptr_t)h->ring[CE_RING_STATUS]->shadow);
    // Entries start at the first 8-byte boundary at least 8 bytes in.
    uintptr_t raw = (uintptr_t)h->ring[CE_RING_DEST]->raw;
    // With raw at 0x1001 the sum is 0x1010 and the entries start there, as 0x1008 would be just
    // seven bytes in.
    EXPECT_EQ((uintptr_t)h->ring[CE_RING_DEST]->entries, (raw + 15) & ~(uintptr_t)7);
}

namespace {

// Plays the engine's part in writing a completion. The value is cut to 48 bits, as word 2 has room
// for its upper 16. The entry counts as done once the test also moves the STATUS head register.
void put_status(ce_ring_ctx *st, uint32_t i, uint32_t flags, uint32_t len, uint64_t val, uint16_t meta)
{
    uint8_t *e = st->entries + i * 16;
    ce_entry_word_set(e, 0, flags | (len << 16));
    ce_entry_word_set(e, 1, (uint32_t)val);
    ce_entry_word_set(e, 2, (uint32_t)(val >> 32) & 0xFFFF);
    ce_entry_word_set(e, 3, meta);
}

}  // namespace

// A status entry carries no buffer address. The driver pairs it with the oldest outstanding DEST
// entry, so both read indices advance together, and address and cookie come from the receive post.
// Three buffers are posted but two completed, which leaves the third outstanding.
TEST_F(CeRing, StatusEntryInReceiveModeYieldsDestAddressAndCookie)
{
    ce_cfg c = base_cfg();
    c.flags = CE_F_RECV;
    ce_handle h = init_ok(7, c);
    for (uint32_t i = 0; i < 3; i++) {
        ce_iovec v = iov(0x0200001000ull + 0x100 * i, 0);
        ASSERT_EQ(ce_receive(h, &v, 0xC0 + i), CE_SUCCESS);
    }
    ce_ring_ctx *st = h->ring[CE_RING_STATUS];
    put_status(st, 0, 0x200, 40, 0x123456789ABCull, 0x11);      // bit 8 clear
    put_status(st, 1, 0x100 | 0x800, 41, 0x0000CAFEF00Dull, 0x22);  // value valid
    hwio_write(CE_DST_BLK(7) + CE_S_HP, 2 * 4);
    size_t mark = log_mark();
    ce_result r{};
    ASSERT_EQ(ce_poll(h, &r, CE_RING_STATUS), CE_SUCCESS);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.addr_lo, 0x00001000u);
    EXPECT_EQ(r.addr_hi, 0x02u);
    EXPECT_EQ(r.cookie, 0xC0u);
    EXPECT_EQ(r.bytes_xferd, 40u);
    EXPECT_EQ(r.meta, 0x11u);
    EXPECT_EQ(r.flags, 0x200u);
    EXPECT_EQ(r.val_lo, 0u);
    EXPECT_EQ(r.val_hi, 0u);
    EXPECT_EQ(st->read_idx, 1u);
    EXPECT_EQ(h->ring[CE_RING_DEST]->read_idx, 1u);
    ASSERT_EQ(ce_poll(h, &r, CE_RING_STATUS), CE_SUCCESS);
    EXPECT_EQ(r.cookie, 0xC1u);
    EXPECT_EQ(r.addr_lo, 0x1100u);
    EXPECT_EQ(r.val_lo, 0xCAFEF00Du);
    EXPECT_EQ(r.val_hi, 0u);
    EXPECT_EQ(r.flags, 0x900u);
    EXPECT_EQ(h->ring[CE_RING_DEST]->read_idx, 2u);
    // The STATUS read index goes back to the engine in words.
    EXPECT_EQ(writes_to(CE_DST_BLK(7) + CE_S_TP, mark), (std::vector<uint32_t>{4, 8}));
}

// Ten completions need the 16-entry rings, since a ring of eight would take just seven posts. Ring
// number 3 is refused because the valid numbers are those of SRC, DEST and STATUS.
TEST_F(CeRing, CallbackGetsEveryResultInOrderWithItsArgument)
{
    ce_cfg c = base_cfg();
    c.flags = CE_F_RECV;
    c.dest_entries = c.status_entries = 16;
    ce_handle h = init_ok(8, c);
    ce_callback cb{record_cb, (void *)0x5A5A};
    ASSERT_EQ(ce_register_callback(h, &cb, CE_RING_STATUS), CE_SUCCESS);
    EXPECT_EQ(ce_register_callback(h, &cb, 3), CE_ERR_INVAL);
    for (uint32_t i = 0; i < 10; i++) {
        ce_iovec v = iov(0x8000 + i * 64, 0);
        ASSERT_EQ(ce_receive(h, &v, i), CE_SUCCESS);
        put_status(h->ring[CE_RING_STATUS], i, 0, 10 + i, 0, (uint16_t)i);
    }
    hwio_write(CE_DST_BLK(8) + CE_S_HP, 10 * 4);
    g_results.clear();
    g_tp_at_cb.clear();
    g_cb_engine = 8;
    ASSERT_EQ(CE_GET_RESULT(h->ring[CE_RING_STATUS], nullptr), CE_SUCCESS);
    ASSERT_EQ(g_results.size(), 10u);
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(g_results[i].cookie, i);
        EXPECT_EQ(g_results[i].arg, 0x5A5Au);
        EXPECT_EQ(g_results[i].bytes_xferd, 10 + i);
    }
    // Without a signal object, batches of eight: the callbacks of the first
    // batch run before the ninth entry is taken.
    EXPECT_EQ(g_tp_at_cb[0], 8u * 4);
    EXPECT_EQ(g_tp_at_cb[7], 8u * 4);
    EXPECT_EQ(g_tp_at_cb[8], 10u * 4);
    EXPECT_EQ(h->ring[CE_RING_STATUS]->high_use, 9u);
    EXPECT_EQ(h->ring[CE_RING_STATUS]->max_len, 19u);
}

// An index read from hardware is reduced to the ring size before it is used, which keeps a wild
// value from addressing memory beyond the entries. Four results come back for position 100, and
// the read index stops at 4.
TEST_F(CeRing, HardwarePositionOutsideTheRingIsMaskedAndCounted)
{
    ce_cfg c = base_cfg();
    c.flags = CE_F_RECV;
    ce_handle h = init_ok(9, c);
    for (uint32_t i = 0; i < 7; i++) {
        ce_iovec v = iov(0x8000 + i * 64, 0);
        ASSERT_EQ(ce_receive(h, &v, i), CE_SUCCESS);
    }
    // Position 100 in an 8-entry ring: read as 100 & 7 = 4 and counted.
    hwio_write(CE_DST_BLK(9) + CE_S_HP, 100 * 4);
    ce_callback cb{record_cb, nullptr};
    ASSERT_EQ(ce_register_callback(h, &cb, CE_RING_STATUS), CE_SUCCESS);
    g_results.clear();
    g_tp_at_cb.clear();
    g_cb_engine = 9;
    ASSERT_EQ(CE_GET_RESULT(h->ring[CE_RING_STATUS], nullptr), CE_SUCCESS);
    EXPECT_EQ(g_results.size(), 4u);
    EXPECT_EQ(h->ring[CE_RING_STATUS]->pos_errors, 1u);
    EXPECT_EQ(h->ring[CE_RING_STATUS]->read_idx, 4u);
    EXPECT_TRUE(find_log(seq_, "ce: ring position out of range, ceid:%d, ring:%d, pos:%d"));
    // A SRC position past the ring likewise.
    hwio_write(CE_SRC_BLK(9) + CE_R_TP, 0xFFFF);
    ce_result r{};
    EXPECT_EQ(ce_poll(h, &r, CE_RING_SRC), CE_SUCCESS);  // 7 & 7: nothing was sent, entries read as empty
    EXPECT_EQ(h->ring[CE_RING_SRC]->pos_errors, 1u);
    // A shadow word past the ring gives counts inside the ring.
    *h->ring[CE_RING_SRC]->shadow = 0xFFFFFFF0u;
    // The start value 99 would fail the check below if the call returned success without writing a
    // count.
    uint32_t n = 99;
    ASSERT_EQ(ce_get_free_entries(h, &n, CE_RING_SRC), CE_SUCCESS);
    EXPECT_LT(n, 8u);
}

// Write index 5 and shadow position 2 give 5 - 2 = 3 used and (2 - 5 - 1) & 7 = 4 free. The two
// add up to seven, not eight, because of the slot that stays empty.
TEST_F(CeRing, EntryCountsFollowTheShadowWord)
{
    ce_handle h = init_ok(10, base_cfg());
    for (uint32_t i = 0; i < 5; i++) {
        ce_iovec v = iov(0x1000, 8);
        ASSERT_EQ(ce_send(h, &v, i), CE_SUCCESS);
    }
    *h->ring[CE_RING_SRC]->shadow = 2 * 4;  // the engine has read two
    uint32_t f = 0, u = 0;
    ASSERT_EQ(ce_get_free_entries(h, &f, CE_RING_SRC), CE_SUCCESS);
    ASSERT_EQ(ce_get_used_entries(h, &u, CE_RING_SRC), CE_SUCCESS);
    EXPECT_EQ(f, 4u);
    EXPECT_EQ(u, 3u);
    EXPECT_EQ(ce_get_free_entries(h, &f, 3), CE_ERR_INVAL);
    ce_cfg tx = base_cfg();
    tx.dest_entries = tx.status_entries = 0;
    ce_handle h2 = init_ok(11, tx);
    EXPECT_EQ(ce_get_free_entries(h2, &f, CE_RING_DEST), CE_ERR_NOT_INIT);
}
