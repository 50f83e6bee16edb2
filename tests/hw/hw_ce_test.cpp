// Copy-engine model: entry formats, the firmware's ring registers and index
// arithmetic as the register log shows them, DMA both ways through bus
// addresses, interrupts on completion, injected errors and the host's bad
// register writes.  The host's half is driven with raw doorbells here; the
// host library's half is tested in tests/hostlink.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "tests/support/hw_ce_fw.h"

namespace {

using namespace hw_ce;

// Fixed bytes pin each layout in both directions, because a pack and unpack pair that shared one
// mistake would still pass a plain round trip.
TEST(HwCeEntry, GoldenBytes)
{
    uint8_t b[16];
    // The second little-endian word is 0x01020AAB: address bits 32 to 39 in its low byte (0xAB),
    // the flags at bits 9 and 11 (0x0A in byte 5) and the length in the upper half. The field sits
    // 20 bits up in the last word, so 0x5A becomes 0x05A00000 and fills bytes 14 and 15 with A0
    // 05.
    pack_src(b, src_entry{0xAB12345678ull, F_BIT9 | F_GATHER, 0x0102, 0xBEEF, 0x5A});
    const uint8_t want_src[16] = {0x78, 0x56, 0x34, 0x12, 0xAB, 0x0A, 0x02, 0x01,
                                  0xEF, 0xBE, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x05};
    EXPECT_EQ(0, memcmp(b, want_src, 16));
    src_entry s = unpack_src(b);
    EXPECT_EQ(s.addr, 0xAB12345678ull);
    EXPECT_EQ(s.flags, F_BIT9 | F_GATHER);
    EXPECT_EQ(s.len, 0x0102);
    EXPECT_EQ(s.meta, 0xBEEF);
    EXPECT_EQ(s.field, 0x5A);

    uint8_t d[8];
    // A DEST entry is two words and carries no length. The field has the same shift as in a SRC
    // entry: 0xC3 << 20 is 0x0C300000, which joins the address's high byte 0x01 in the second
    // word.
    pack_dst(d, dst_entry{0x01CAFEF00Dull, 0xC3});
    const uint8_t want_dst[8] = {0x0D, 0xF0, 0xFE, 0xCA, 0x01, 0x00, 0x30, 0x0C};
    EXPECT_EQ(0, memcmp(d, want_dst, 8));
    EXPECT_EQ(unpack_dst(d).addr, 0x01CAFEF00Dull);
    EXPECT_EQ(unpack_dst(d).field, 0xC3);

    // Flags keep their word positions, so bits 8 and 10 give 0x05 in byte 1. The value is 48 bits
    // wide and fills bytes 4 to 9; bytes 10 and 11 stay zero before the meta at byte 12.
    pack_status(b, status_entry{STS_F_VALUE | (1u << 10), 0x0605, 0x123456789ABCull, 0x7F01});
    const uint8_t want_sts[16] = {0x00, 0x05, 0x05, 0x06, 0xBC, 0x9A, 0x78, 0x56,
                                  0x34, 0x12, 0x00, 0x00, 0x01, 0x7F, 0x00, 0x00};
    EXPECT_EQ(0, memcmp(b, want_sts, 16));
    status_entry st = unpack_status(b);
    EXPECT_EQ(st.flags, STS_F_VALUE | (1u << 10));
    EXPECT_EQ(st.len, 0x0605);
    EXPECT_EQ(st.value, 0x123456789ABCull);
    EXPECT_EQ(st.meta, 0x7F01);
}

TEST(HwCeEntry, UnpackIgnoresBitsOutsideTheFields)
{
    uint8_t b[16];
    memset(b, 0xFF, sizeof b);
    src_entry s = unpack_src(b);
    EXPECT_EQ(s.addr, 0xFFFFFFFFFFull);
    EXPECT_EQ(s.flags, F_BIT9 | F_BIT10 | F_GATHER);
    status_entry st = unpack_status(b);
    // A STATUS entry has four flag bits, 8 to 11, while a SRC entry has three, 9 to 11; bit 8 of
    // an all-ones SRC entry must not show up in its flags.
    EXPECT_EQ(st.flags, 0xF00u);
    EXPECT_EQ(st.value, 0xFFFFFFFFFFFFull);
    // Packing never lets a caller's stray bits into the reserved ones.
    pack_src(b, src_entry{0, 0xFFFFFFFFu, 0, 0, 0});
    // 0x0E is bits 9, 10 and 11 of the second word, so bits 8 and 12 to 15 stay clear although the
    // caller passed all ones.
    EXPECT_EQ(b[5], 0x0E);
}

// The host's half in host memory, written directly; its register writes go
// through hw_ce::doorbell exactly as the link's frames do.
struct raw_host {
    hostlink::host_memory mem;
    uint32_t n = 0, nsrc = 0, ndst = 0, maxlen = 0;
    uint32_t src = 0, dst = 0, sts = 0, sh = 0, bufs = 0;
    // Positions count entries, not the words the registers use. sts_r also marks the oldest buffer
    // the host still owns, since STATUS entry i describes the data in receive buffer i.
    uint32_t src_w = 0, dst_w = 0, sts_r = 0;

    // Builds the 8-byte frame that doorbell takes, the register address and then the value, both
    // little-endian. The result tells whether the frame named a host register, not whether the
    // value was accepted: a refused index still returns true.
    static bool bell(uint32_t addr, uint32_t value)
    {
        uint8_t b[8];
        for (int i = 0; i < 4; i++) {
            b[i] = (uint8_t)(addr >> (8 * i));
            b[4 + i] = (uint8_t)(value >> (8 * i));
        }
        return doorbell(b, 8);
    }
    // Lays one engine's rings out in its own 1 MiB window and enables them. src_w, dst_w and sts_r
    // are not touched, so starting over after traffic takes a fresh raw_host.
    void setup(uint32_t engine, uint32_t s_entries, uint32_t d_entries, uint32_t max)
    {
        mem = hostlink::image_host_memory();
        n = engine;
        nsrc = s_entries;
        ndst = d_entries;
        maxlen = max;
        // Engine 0 begins 1 MiB into host memory, engine 3 at 4 MiB, so engines never share rings
        // or buffers.
        uint32_t base = hostlink::HOST_MEM_BUS_BASE + 0x100000 * (engine + 1);
        sh = base;
        src = base + 0x100;
        // Room is left for 64 entries in the SRC and DEST rings, which puts dst at base + 0x500
        // and sts at base + 0x700. A larger ring would run into the next one.
        dst = src + 16 * 64;
        sts = dst + 8 * 64;
        bufs = base + 0x4000;
        // Clearing the window also zeroes the shadow words, so a position left by an earlier set
        // is not taken for a new one.
        memset(mem.at(base, 0x100000), 0, 0x100000);
        bell(host_reg(n, H_SRC_BASE), src);
        bell(host_reg(n, H_SRC_ENTRIES), nsrc);
        bell(host_reg(n, H_DST_BASE), dst);
        bell(host_reg(n, H_DST_ENTRIES), ndst);
        bell(host_reg(n, H_STS_BASE), sts);
        bell(host_reg(n, H_SHADOW), sh);
        bell(host_reg(n, H_MAX_LEN), maxlen);
        // The enable must come last: the ring settings are checked when it is written, and a base
        // can't be changed while the set is valid.
        bell(host_reg(n, H_CTRL), 1);
    }
    uint32_t tx(uint32_t i) const { return bufs + i * maxlen; }
    uint32_t rx(uint32_t i) const { return bufs + (nsrc + i) * maxlen; }
    // Queues one piece and doesn't check for a full ring, so the caller must not queue more than
    // nsrc - 1 entries ahead of the engine, nor pass more than maxlen bytes.
    void send(const std::string &data, uint16_t meta, uint32_t flags = 0)
    {
        memcpy(mem.at(tx(src_w), 1), data.data(), data.size());
        pack_src(mem.at(src + src_w * 16, 16),
                 src_entry{tx(src_w), flags, (uint16_t)data.size(), meta, 0});
        src_w = (src_w + 1) & (nsrc - 1);
        // A gather piece moves only the local index. The head written with the last piece then
        // covers the whole transfer at once; SRC entries are four words, hence the factor 4.
        if (!(flags & F_GATHER))
            bell(host_reg(n, H_SRC_HP), src_w * 4);
    }
    void post_all()
    {
        // Fills the ring up to one free entry, because equal head and tail mean empty. With ndst 4
        // and both indexes 0, (0 - 0 - 1) & 3 is 3, so three buffers go in and the loop ends at
        // dst_w 3. The unsigned wrap works only for ring sizes that are powers of two. Measuring
        // from sts_r keeps buffers whose status is unread from being posted again.
        while (((sts_r - dst_w - 1) & (ndst - 1)) != 0) {
            pack_dst(mem.at(dst + dst_w * 8, 8), dst_entry{rx(dst_w), 0});
            dst_w = (dst_w + 1) & (ndst - 1);
        }
        bell(host_reg(n, H_DST_HP), dst_w * 2);
    }
    uint32_t shadow(uint32_t w) const
    {
        const uint8_t *p = mem.at(sh + 4 * w, 4);
        // The top byte is widened before its shift because a promoted int could not hold a set bit
        // 31.
        return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
    }
    std::vector<std::pair<std::string, status_entry>> reap()
    {
        std::vector<std::pair<std::string, status_entry>> out;
        // The engine publishes the STATUS head in shadow word 2, in words; dividing by 4 turns it
        // back into an entry index.
        uint32_t hp = (shadow(2) / 4) & (ndst - 1);
        while (sts_r != hp) {
            status_entry st = unpack_status(mem.at(sts + sts_r * 16, 16));
            // The data is copied out here, before the tail is written back and a later post_all
            // can hand the same buffer to the engine again.
            out.emplace_back(std::string((const char *)mem.at(rx(sts_r), 1), st.len), st);
            sts_r = (sts_r + 1) & (ndst - 1);
        }
        bell(host_reg(n, H_STS_TP), sts_r * 4);
        return out;
    }
};

class HwCe : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "hwce-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        install();
        reset();
        set_strict_dma(false);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        // Undoes the set-up from the outside in: the firmware rings first, then routing, enables,
        // host rings and lines while the model is still installed, and only then the model and the
        // image. Register and line state would otherwise carry over into the next test of the
        // process.
        for (auto &f : fw_)
            f.teardown();
        hwio_write(CE_ROUTE_REG, 0);
        hwio_write(common_reg(C_INT_EN), 0);
        hwio_write(common_reg(C_STS_INT_EN), 0);
        for (uint32_t i = 0; i < CE_COUNT; i++) {
            raw_host::bell(host_reg(i, H_CTRL), 0);
            hw_model::deassert_line(CE_IRQ_BASE + i);
        }
        reset();
        uninstall();
        hostlink::image_stop();
    }
    // The reference points into fw_, so another call that grows the vector beyond its capacity
    // invalidates it. A test that holds several engines must reserve room for all of them first.
    ce_test::fw_engine &fw(uint32_t n, uint32_t nsrc, uint32_t ndst, uint32_t max)
    {
        fw_.emplace_back();
        EXPECT_TRUE(fw_.back().setup(n, nsrc, ndst, max));
        return fw_.back();
    }
    std::string name_;
    std::vector<ce_test::fw_engine> fw_;
};

std::vector<hw_model::hw_write> writes_to(uint32_t addr)
{
    std::vector<hw_model::hw_write> out;
    for (const auto &w : hw_model::write_log())
        if (w.addr == addr)
            out.push_back(w);
    return out;
}

TEST_F(HwCe, HostToFirmwareWritesStatusWithHostLengthMetaAndFlags)
{
    fw_.reserve(1);
    auto &f = fw(3, 8, 8, 256);
    raw_host h;
    h.setup(3, 8, 8, 256);
    f.post_all();
    h.send("hello ", 0x11, F_GATHER);  // two pieces, one transfer
    EXPECT_EQ(get_counters(3).down, 0u) << "a gather waits for its last piece";
    h.send("world", 0x22, F_BIT10);
    h.send("", 0x33);                   // a transfer of 0 bytes still completes
    std::vector<std::pair<uint32_t, status_entry>> got;
    EXPECT_EQ(f.reap([&](uint32_t i, status_entry st) { got.emplace_back(i, st); }), 2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::string((char *)f.rx_buf(0), got[0].second.len), "hello world");
    // A gathered transfer gets one STATUS entry, whose meta and flags come from the last piece:
    // 0x22 and bit 10, not the 0x11 of the first.
    EXPECT_EQ(got[0].second.meta, 0x22);
    EXPECT_EQ(got[0].second.flags, 1u << 10);
    EXPECT_EQ(got[0].second.value, 0u);
    EXPECT_EQ(got[1].second.len, 0u);
    EXPECT_EQ(got[1].second.meta, 0x33);
    // Hardware positions in words: DEST TP x 2, STATUS HP x 4, also in the shadows.
    EXPECT_EQ(hwio_read(dst_block(3) + R_TP), 4u);
    EXPECT_EQ(hwio_read(dst_block(3) + R_STS_HP), 8u);
    EXPECT_EQ(ce_test::fw_engine{}.n, 0u);
    uint32_t sh[3];
    // The firmware's shadow block has the same word order as the host's: SRC tail, DEST tail,
    // STATUS head.
    memcpy(sh, f.sh, sizeof sh);
    EXPECT_EQ(sh[1], 4u);
    EXPECT_EQ(sh[2], 8u);
    // The host's SRC position covers the three entries it queued.
    EXPECT_EQ(h.shadow(0), 12u);
    // The firmware's DEST HP went in as index x 2: 7 entries posted of 8.
    auto hp = writes_to(dst_block(3) + R_HP);
    ASSERT_FALSE(hp.empty());
    EXPECT_EQ(hp.back().value, 14u);
    EXPECT_EQ(get_counters(3).bytes_down, 11u);
}

/* Engine 6 has no host half: a SRC entry's bytes land in the DEST buffer
 * at its position, with the sender's meta on the STATUS entry; a source
 * in no region row moves nothing and completes with length 0. */
TEST_F(HwCe, LocalCopyEngineCopiesSourceIntoItsOwnDestBuffer)
{
    fw_.reserve(1);
    auto &f = fw(6, 8, 8, 64);
    f.post_all();
    ASSERT_TRUE(f.send("abcd", 4, 0x8A));
    std::vector<status_entry> got;
    EXPECT_EQ(f.reap([&](uint32_t, status_entry st) { got.push_back(st); }), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].len, 4u);
    EXPECT_EQ(got[0].meta, 0x8Au);
    EXPECT_EQ(std::string((char *)f.rx_buf(0), 4), "abcd");
    EXPECT_EQ(hwio_read(src_block(6) + R_TP), 4u) << "the SRC entry is consumed";
    EXPECT_EQ(get_counters(6).local, 1u);

    /* A source the image has not mapped. */
    src_entry bad{0x7000u, 0, 4, 0x8B, 0};
    pack_src(f.src + f.src_w * 16, bad);
    f.src_w = (f.src_w + 1) & 7;
    hwio_write(src_block(6) + R_HP, f.src_w * 4);
    got.clear();
    EXPECT_EQ(f.reap([&](uint32_t, status_entry st) { got.push_back(st); }), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].len, 0u);
    EXPECT_EQ(get_counters(6).fw_refused, 1u);
    EXPECT_EQ(get_counters(3).local, 0u);
}

TEST_F(HwCe, HostSendWaitsUntilTheFirmwarePostsABuffer)
{
    fw_.reserve(1);
    auto &f = fw(4, 8, 8, 64);
    raw_host h;
    h.setup(4, 8, 8, 64);
    h.send("early", 7);
    EXPECT_EQ(get_counters(4).down, 0u);
    EXPECT_EQ(h.shadow(0), 0u);
    // Posting buffers is enough to start the waiting transfer; the host rings no second doorbell.
    f.post_all();
    EXPECT_EQ(get_counters(4).down, 1u);
    EXPECT_EQ(h.shadow(0), 4u);
}

/* A host that stops its rings and sets them up again (a restart of the
 * image) starts from empty rings: what it queued before the stop and the
 * firmware never took is not delivered once the firmware posts buffers. */
TEST_F(HwCe, AStopClearsTheHostsIndexesSoANewSetStartsEmpty)
{
    fw_.reserve(1);
    auto &f = fw(4, 8, 8, 64);
    raw_host h;
    h.setup(4, 8, 8, 64);
    h.send("stale1", 1);
    h.send("stale2", 2);
    // The host's head now stands at 12. If it outlived the stop, the engine would find three
    // entries to take from the new ring as soon as buffers appear.
    h.send("stale3", 3);
    EXPECT_EQ(get_counters(4).down, 0u) << "no buffer posted yet";
    raw_host::bell(host_reg(4, H_CTRL), 0);
    raw_host again;
    again.setup(4, 8, 8, 64);
    f.post_all();
    EXPECT_EQ(get_counters(4).down, 0u) << "the earlier set's entries stay behind";
    EXPECT_EQ(again.shadow(0), 0u);
    again.send("fresh", 9);
    std::vector<std::pair<std::string, uint16_t>> got;
    f.reap([&](uint32_t i, status_entry st) { got.emplace_back(std::string((char *)f.rx_buf(i), st.len), st.meta); });
    EXPECT_EQ(got, (std::vector<std::pair<std::string, uint16_t>>{{"fresh", 9}}));
    EXPECT_EQ(again.shadow(0), 4u);
}

TEST_F(HwCe, FirmwareToHostWrapsTheRingAndLeavesTheLastEntryFree)
{
    fw_.reserve(1);
    auto &f = fw(2, 8, 8, 128);
    raw_host h;
    h.setup(2, 8, 4, 128);
    hw_model::write_log_clear();
    for (int i = 0; i < 7; i++)
        ASSERT_TRUE(f.send(("msg" + std::to_string(i)).c_str(), 4, (uint16_t)(0x100 + i)));
    EXPECT_FALSE(f.send("x", 1, 0)) << "the 8th send finds the ring full";
    EXPECT_EQ(hwio_read(src_block(2) + R_TP), 0u) << "no host buffer yet";
    h.post_all();                     // 3 buffers: a ring of 4 keeps one free
    auto first = h.reap();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(hwio_read(src_block(2) + R_TP), 12u);
    // Seven messages pass through three buffers at a time, so the rounds bring 3, 3 and 1.
    h.post_all();
    auto second = h.reap();
    h.post_all();
    auto third = h.reap();
    ASSERT_EQ(second.size() + third.size(), 4u);
    first.insert(first.end(), second.begin(), second.end());
    first.insert(first.end(), third.begin(), third.end());
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(first[i].first, "msg" + std::to_string(i));
        EXPECT_EQ(first[i].second.meta, 0x100 + i);
    }
    // Three more wrap past index 7: TP = (10 & 7) x 4.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(f.send("wrap", 4, 0));
    // Two of the buffers posted for the third round are still unused and take the first two
    // messages. This call can add just one, (3 - 1 - 1) & 3, and that one lets the last message
    // through.
    h.post_all();
    EXPECT_EQ(h.reap().size(), 3u);
    EXPECT_EQ(hwio_read(src_block(2) + R_TP), 8u);
    EXPECT_EQ(f.sh[0] | f.sh[1] << 8, 8u);
    auto hp = writes_to(src_block(2) + R_HP);
    ASSERT_GE(hp.size(), 3u);
    EXPECT_EQ(hp.back().value, 8u);
}

TEST_F(HwCe, GatherFromFirmwareWritesNoHeadUntilTheLastPiece)
{
    fw_.reserve(1);
    auto &f = fw(5, 8, 8, 64);
    raw_host h;
    h.setup(5, 8, 8, 64);
    h.post_all();
    hw_model::write_log_clear();
    ASSERT_TRUE(f.send("ab", 2, 1, F_GATHER));
    ASSERT_TRUE(f.send("cd", 2, 2, F_GATHER));
    EXPECT_TRUE(writes_to(src_block(5) + R_HP).empty());
    ASSERT_TRUE(f.send("ef", 2, 3));
    ASSERT_EQ(writes_to(src_block(5) + R_HP).size(), 1u);
    // One head write covers all three pieces: 3 entries x 4 words.
    EXPECT_EQ(writes_to(src_block(5) + R_HP)[0].value, 12u);
    auto got = h.reap();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "abcdef");
}

TEST_F(HwCe, TransferLongerThanTheBufferIsCutNeverOverrun)
{
    fw_.reserve(1);
    auto &f = fw(6, 8, 8, 64);
    raw_host h;
    h.setup(6, 8, 8, 256);
    // The pattern reaches past the 64-byte buffer into the following one, so a write of even one
    // byte too many would show at index 64.
    memset(f.rx_buf(0), 0xEE, 128);
    f.post_all();
    h.send(std::string(100, 'A'), 1);
    uint32_t len = 0;
    f.reap([&](uint32_t, status_entry st) { len = st.len; });
    EXPECT_EQ(len, 64u);
    EXPECT_EQ(f.rx_buf(0)[63], 'A');
    EXPECT_EQ(f.rx_buf(0)[64], 0xEE);
    EXPECT_EQ(get_counters(6).truncated, 1u);
}

TEST_F(HwCe, StrictDmaRefusesBuffersOutsideTheRegionRowsAndTranslatesRows)
{
    fw_.reserve(1);
    auto &f = fw(7, 8, 8, 64);
    raw_host h;
    h.setup(7, 8, 8, 64);
    set_strict_dma(true);
    memset(f.rx_buf(0), 0xEE, 64);
    f.post_all();  // buffers in a kora region, in no row
    h.send("refused", 1);
    // Starting from 99 proves that the refused transfer still completed: only a STATUS entry can
    // bring the length to 0.
    uint32_t len = 99;
    f.reap([&](uint32_t, status_entry st) { len = st.len; });
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(f.rx_buf(0)[0], 0xEE);
    EXPECT_EQ(get_counters(7).fw_refused, 1u);

    // A bus-map range maps a 40-bit bus address onto the same memory: now it lands.
    constexpr uint32_t kRange = KORA_BUS_MAP_RANGES - 1;
    ASSERT_EQ(kora_bus_map_set(kRange, 0x4200000000ull, ce_test::addr_of(f.rx_buf(0)), 8 * 64), KORA_EOK);
    // The refused transfer used up DEST entry 0. Entries 1 to 6 are still posted, so they are
    // rewritten in place without a new head; entry 1 becomes 0x4200000040, which the range maps to
    // rx_buf(1).
    for (uint32_t i = 1; i < 7; i++)
        pack_dst(f.dst + i * 8, dst_entry{0x4200000000ull + i * 64, 0});
    h.send("landed", 2);
    std::string got;
    f.reap([&](uint32_t i, status_entry st) { got.assign((char *)f.rx_buf(i), st.len); });
    // The fixture's TearDown doesn't reset the bus map, so the range has to be cleared here.
    kora_bus_map_set(kRange, 0, 0, 0);
    EXPECT_EQ(got, "landed");
}

TEST_F(HwCe, CompletionRaisesTheEngineLineOnlyWhenEnabledAndRouted)
{
    fw_.reserve(1);
    auto &f = fw(9, 8, 8, 64);
    raw_host h;
    h.setup(9, 8, 8, 64);
    h.post_all();
    hwio_write(common_reg(C_INT_EN), 1u << 9);       // SRC ring of engine 9
    ASSERT_TRUE(f.send("a", 1, 0));
    EXPECT_FALSE(hw_model::line_asserted(CE_IRQ_BASE + 9)) << "not routed yet";
    hwio_write(CE_ROUTE_REG, 1u << (9 + 15));
    ASSERT_TRUE(f.send("b", 1, 0));
    EXPECT_TRUE(hw_model::line_asserted(CE_IRQ_BASE + 9));
    EXPECT_EQ(get_counters(9).fw_irqs, 1u);
    // Dropped by hand so that the receive checks below start from a low line.
    hw_model::deassert_line(CE_IRQ_BASE + 9);
    // Receive side: the STATUS ring's enable is in 0x05C.
    f.post_all();
    h.send("c", 1);
    EXPECT_FALSE(hw_model::line_asserted(CE_IRQ_BASE + 9));
    hwio_write(common_reg(C_STS_INT_EN), 1u << 9);
    h.send("d", 1);
    EXPECT_TRUE(hw_model::line_asserted(CE_IRQ_BASE + 9));
    EXPECT_FALSE(hw_model::line_asserted(CE_IRQ_BASE + 8));
    // The DEST ring's own enable (0x058 bit n + 12) also reports receives.
    hw_model::deassert_line(CE_IRQ_BASE + 9);
    hwio_write(common_reg(C_STS_INT_EN), 0);
    hwio_write(common_reg(C_INT_EN), 1u << (9 + 12));
    f.reap([](uint32_t, status_entry) {});
    f.post_all();
    h.send("e", 1);
    EXPECT_TRUE(hw_model::line_asserted(CE_IRQ_BASE + 9));
    EXPECT_EQ(get_counters(9).fw_irqs, 3u);
}

/* The engine's line is a level, as the firmware's interrupt handler needs:
 * masking the engine drops it (else the handler would run again and again
 * while its thread works), and unmasking raises it again while the STATUS
 * ring holds entries the firmware has not read, so nothing that arrived
 * while masked is lost. */
TEST_F(HwCe, LineFollowsTheEnablesAndTheUnreadStatus)
{
    fw_.reserve(1);
    auto &f = fw(9, 8, 8, 64);
    raw_host h;
    h.setup(9, 8, 8, 64);
    h.post_all();
    hwio_write(CE_ROUTE_REG, 1u << (9 + 15));
    hwio_write(common_reg(C_STS_INT_EN), 1u << 9);
    f.post_all();
    const uint32_t line = CE_IRQ_BASE + 9;
    h.send("a", 1);
    EXPECT_TRUE(hw_model::line_asserted(line));
    hwio_write(common_reg(C_STS_INT_EN), 0);
    EXPECT_FALSE(hw_model::line_asserted(line)) << "masked";
    h.send("b", 1);
    EXPECT_FALSE(hw_model::line_asserted(line)) << "arrived while masked";
    hwio_write(common_reg(C_STS_INT_EN), 1u << 9);
    EXPECT_TRUE(hw_model::line_asserted(line)) << "unmasked with unread status";
    // Masking, reading and then unmasking is the order a handler and its thread follow; with no
    // unread status left, the last step must not raise the line.
    hwio_write(common_reg(C_STS_INT_EN), 0);
    EXPECT_EQ(f.reap([](uint32_t, status_entry) {}), 2u);
    hwio_write(common_reg(C_STS_INT_EN), 1u << 9);
    EXPECT_FALSE(hw_model::line_asserted(line)) << "everything read";
    // Another engine's enable leaves this line alone.
    h.send("c", 1);
    EXPECT_TRUE(hw_model::line_asserted(line));
    hwio_write(common_reg(C_STS_INT_EN), (1u << 9) | (1u << 4));
    EXPECT_TRUE(hw_model::line_asserted(line));
}

TEST_F(HwCe, InjectedErrorsReadBackMaskedAndTheErrorInterruptCarriesNoCompletion)
{
    fw_.reserve(1);
    auto &f = fw(1, 8, 8, 64);
    EXPECT_EQ(hwio_read(common_reg(C_WDOG)), 0x211u);
    EXPECT_EQ(hwio_read(common_reg(C_GXIVAL)), 0u);
    // All ones go in so that the reads below show which bits each register implements.
    inject_gxi(0xFFFFFFFF, 0xFFFFFFFF);
    set_wdog(0);
    inject_misc(1, 0, 0xFF);
    inject_misc(1, 1, 0xFF);
    set_iface_idle(0);
    EXPECT_EQ(hwio_read(common_reg(C_GXIVAL)), 0x01010101u);
    EXPECT_EQ(hwio_read(common_reg(C_GXIERR)), 0x3F3F3Fu);
    EXPECT_EQ(hwio_read(common_reg(C_WDOG)), 0u);
    EXPECT_EQ(hwio_read(src_block(1) + R_SRC_MISC), 0x1Fu);
    EXPECT_EQ(hwio_read(dst_block(1) + R_DST_MISC), 0x3Fu);
    for (uint32_t off = 0x078; off <= 0x084; off += 4)
        EXPECT_EQ(hwio_read(common_reg(off)), 0u);
    EXPECT_EQ(hwio_read(src_block(2) + R_SRC_MISC), 0u) << "only engine 1 was injected";
    raise_error_irq(1);
    EXPECT_TRUE(hw_model::line_asserted(CE_IRQ_BASE + 1));
    // The line is up although the STATUS head never moved, so a handler must not assume that an
    // interrupt brings an entry to read.
    EXPECT_EQ(hwio_read(dst_block(1) + R_STS_HP), 0u);
    (void)f;
}

TEST_F(HwCe, HaltResetAndIdleBits)
{
    fw_.reserve(1);
    auto &f = fw(8, 8, 8, 64);
    raw_host h;
    h.setup(8, 8, 8, 64);
    h.post_all();
    // A SRC ring is halted with bit 2 and reports it in bit 3; the DEST ring further down uses
    // bits 0 and 1 for the same purpose.
    hwio_write(src_block(8) + R_SRC_HALT, 4);
    EXPECT_EQ(hwio_read(src_block(8) + R_SRC_HALT) & 8, 8u);
    ASSERT_TRUE(f.send("held", 4, 0));
    EXPECT_EQ(get_counters(8).up, 0u) << "a halted ring moves nothing";
    EXPECT_EQ(hwio_read(src_block(8) + R_CTRL) & CTRL_IDLE, 0u);
    hwio_write(src_block(8) + R_SRC_HALT, 0);
    EXPECT_EQ(hwio_read(src_block(8) + R_SRC_HALT) & 8, 0u);
    // The next index write lets it go.
    ASSERT_TRUE(f.send("go", 2, 0));
    // The count is 2 because the entry held back by the halt goes out together with the new one.
    EXPECT_EQ(get_counters(8).up, 2u);
    EXPECT_EQ(hwio_read(src_block(8) + R_CTRL) & CTRL_IDLE, CTRL_IDLE);
    EXPECT_EQ(hwio_read(dst_block(8) + R_CTRL) & CTRL_IDLE, CTRL_IDLE) << "posted buffers are not work";
    EXPECT_EQ(hwio_read(dst_block(8) + R_STS_CTRL) & (CTRL_IDLE | CTRL_ENABLE), CTRL_IDLE | CTRL_ENABLE);
    hwio_write(dst_block(8) + R_DST_HALT, 1);
    EXPECT_EQ(hwio_read(dst_block(8) + R_DST_HALT) & 2, 2u);
    hwio_write(dst_block(8) + R_DST_HALT, 0);
    // Reset, as the driver does it: halt, pulse reset, HP 0, resume.
    hwio_write(src_block(8) + R_SRC_HALT, 4);
    hwio_write(src_block(8) + R_SRC_HALT, 4 | 0x10);
    hwio_write(src_block(8) + R_SRC_HALT, 4);
    EXPECT_EQ(hwio_read(src_block(8) + R_TP), 0u);
    EXPECT_EQ(f.sh[0], 0u);
    // The head still holds 8 from the two sends while the reset put the tail at 0. Resuming
    // without this write would make both old entries look queued and send them again.
    hwio_write(src_block(8) + R_HP, 0);
    hwio_write(src_block(8) + R_SRC_HALT, 0);
    EXPECT_EQ(get_counters(8).up, 2u) << "nothing moved again after the reset";
}

// One register write that must be refused: off is passed to host_reg for the engine under test,
// and value goes in unchanged.
struct bad_bell {
    const char *what;
    uint32_t off, value;
};

TEST_F(HwCe, HostMistakesAreRefusedAndTouchNothing)
{
    fw_.reserve(1);
    auto &f = fw(10, 8, 8, 64);
    raw_host h;
    h.setup(10, 8, 8, 64);
    f.post_all();
    // With 8 entries the largest valid heads are 28 for SRC and 14 for DEST, so 32 and 16 are the
    // first values out of range.
    const bad_bell table[] = {
        {"send index beyond the ring", H_SRC_HP, 8 * 4},
        {"send index not whole entries", H_SRC_HP, 3},
        {"receive index beyond the ring", H_DST_HP, 8 * 2},
        {"status index beyond the ring", H_STS_TP, 0xFFFC},
        {"base changed while valid", H_SRC_BASE, 0x1000},
    };
    for (const auto &b : table) {
        uint32_t before = get_counters(10).host_refused;
        EXPECT_TRUE(raw_host::bell(host_reg(10, b.off), b.value)) << b.what;
        EXPECT_EQ(get_counters(10).host_refused, before + 1) << b.what;
    }
    EXPECT_EQ(get_counters(10).down, 0u);
    // Frames that are not host registers are dropped.
    uint8_t fw_reg[8] = {0x00, 0x04, 0xC0, 0xE5, 1, 0, 0, 0};  // firmware SRC HP of engine 0
    EXPECT_FALSE(doorbell(fw_reg, 8));
    EXPECT_FALSE(doorbell(fw_reg, 7));
    EXPECT_EQ(dropped_doorbells(), 2u);
    // Ring settings outside host memory or of a bad size make the set invalid.
    const bad_bell sets[] = {
        {"entries not a power of two", H_SRC_ENTRIES, 6},
        {"entries above 16384", H_SRC_ENTRIES, 32768},
        {"ring outside host memory", H_SRC_BASE, 0x10000000},
        {"ring runs past host memory", H_SRC_BASE, hostlink::HOST_MEM_BUS_BASE + hostlink::HOST_MEM_SIZE - 16},
    };
    for (const auto &b : sets) {
        h.setup(10, 8, 8, 64);
        raw_host::bell(host_reg(10, H_CTRL), 0);
        raw_host::bell(host_reg(10, b.off), b.value);
        // Read only now, because the writes in setup can themselves be refused and counted when
        // the set is still valid from before.
        uint32_t before = get_counters(10).host_refused;
        raw_host::bell(host_reg(10, H_CTRL), 1);
        EXPECT_EQ(get_counters(10).host_refused, before + 1) << b.what;
        EXPECT_FALSE(raw_host::bell(host_reg(10, H_SRC_HP), 4) && get_counters(10).down != 0) << b.what;
    }
    // A source buffer outside host memory: the entry is consumed, nothing lands.
    h.setup(10, 8, 8, 64);
    memset(f.rx_buf(0), 0xEE, 64);
    pack_src(h.mem.at(h.src, 16), src_entry{0x1000, 0, 64, 1, 0});
    raw_host::bell(host_reg(10, H_SRC_HP), 4);
    EXPECT_EQ(h.shadow(0), 4u);
    // Shadow word 3 was zeroed by setup and goes to 1 with the refused source, so the host can
    // notice it without reading a register.
    EXPECT_EQ(h.shadow(3), 1u);
    EXPECT_EQ(f.rx_buf(f.sts_r)[0], 0xEE);
}

}  // namespace
