/*
 * The address search table: attach checks, the search registers, entry
 * words as the hardware reads them, probing with wrap and the search
 * length, the table-driven hash against its bit-by-bit definition, scope
 * per pdev, dummy entries, full tables, and the receive path's lookup of a
 * hardware-written index.
 *
 * The soc, pdevs and peers are built by hand; the arenas and a memory
 * region row covering them are set up on a static buffer, so entry words
 * carry bus addresses the region table translates back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/htt/htt_peer_id.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/whal_reo_ast_cmd_call_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_mcast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_vdev.h"
#include "whal/whal_ast.h"
#include "whal/whal_dev.h"

using ::testing::ExitedWithCode;

namespace {

// The static buffer is split in two: the first 2 MiB back the SOC arena and the following 1 MiB
// backs arena 0. Because the second part lies above the first, a test can tell which arena an
// allocation came from by comparing its address with g_mem + kSocBytes.
constexpr uint32_t kSocBytes = 2u << 20;
constexpr uint32_t kDmaBytes = 1u << 20;
alignas(4096) uint8_t g_mem[kSocBytes + kDmaBytes];
// The bus base has 0x12 above bit 31, and the buffer is only 3 MiB long, so any address inside it
// keeps 0x12 as its high word. Tests can therefore expect 0x12 as a constant and derive just the
// low word.
constexpr uint64_t kBus = 0x1240000000ull;
constexpr uint32_t kMacBase = WHAL_PMAC0_REGS;
// Word 0 holds key bits 0-31, word 1 bits 32-63, and bit 0 of word 2 is key bit 64. The expected
// hash values below are windows cut out of this key, so changing it means recomputing them.
constexpr uint32_t kKey[3] = {0x4AB61D84u, 0xDAB4ADB4u, 0u};

// Addresses are compared and entered in the region table as 32-bit values. The subtraction in
// bus_of is modulo 2^32, so it yields the offset into g_mem even where the pointer was cut.
uint32_t va(const void *p) { return (uint32_t)(uintptr_t)p; }
uint64_t bus_of(const void *p) { return kBus + (va(p) - va(g_mem)); }

using wal_test::logs_since;

// Byte 0 goes to bits 0-7. Byte 3 is widened to unsigned before the shift, since as a plain int a
// value of 0x80 or more would be shifted into the sign bit. For 00:03:7F:12:34:56 this gives
// 0x127F0300, and mac_hi gives 0x5634.
uint32_t mac_lo(const uint8_t m[6]) { return m[0] | m[1] << 8 | m[2] << 16 | (uint32_t)m[3] << 24; }
uint32_t mac_hi(const uint8_t m[6]) { return m[4] | m[5] << 8; }

struct mac_t {
    uint8_t b[6];
};

/* A deterministic stream of addresses. */
struct mac_gen {
    // The start value is fixed, so each new generator repeats the same sequence and a failure can
    // be reproduced. A test that wants other addresses sets s before the first call.
    uint32_t s = 12345;
    uint32_t next32()
    {
        // The product and sum wrap modulo 2^32, which is the generator's modulus.
        s = s * 1103515245u + 12345u;
        return s;
    }
    mac_t next()
    {
        mac_t m;
        // Each address takes two steps of the generator, a before b. Bytes 0-3 come from a, and
        // bytes 4 and 5 from bits 8-23 of b, leaving out its lowest byte, whose bits repeat with
        // short periods in a generator of this kind.
        const uint32_t a = next32(), b = next32();
        memcpy(m.b, &a, 4);
        m.b[4] = (uint8_t)(b >> 8);
        m.b[5] = (uint8_t)(b >> 16);
        return m;
    }
};

class WalAst : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both arenas are handed their part of the buffer again before each test, so the tables
        // and key records of the previous test do not use up the space.
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, kSocBytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mem + kSocBytes, kDmaBytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        // The row is saved before it is overwritten so that TearDown can put it back. The new row
        // maps the whole buffer, both arenas included, since entries lie in one and key records in
        // the other.
        saved_row_ = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_row_set(MEM_REGION_SLOT8, mem_region{va(g_mem), kBus, sizeof(g_mem), 0, 0, 0, 0, "T"});
        saved_soc_ = g_wal_soc;
        memset(&soc_, 0, sizeof(soc_));
        g_wal_soc = &soc_;
        htt_tgt_peer_id_layout_set(0);
        // Entries placed through pdev0_ carry this value as their scope, which is why the expected
        // words below have 2 in bits 19-20 of word 1. pdev1_ gets no whal at all.
        whal0_.pmac_id = 2;
        whal0_.regs = kMacBase;
        pdev0_.mac_id = 0;
        pdev0_.whal = &whal0_;
        pdev0_.chip_id = 1;
        pdev1_.mac_id = 1;
        pdev1_.chip_id = 1;
        vdev_.vdev_id = 5;
        wal_peer_state_reset();
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        // The peer state points into the fixture's own slot array, so the limit of 64 set next to
        // it has to match the length of slots_.
        s->slots = slots_;
        s->max_sw_peer_id = 64;
        // 256 slots give the mask 0xFF. The smaller hash_size sizes the on-chip table, so the two
        // tables can be told apart by their counts. Tests that need collisions or a wrap lower
        // table_size before they attach.
        cfg_.table_size = 256;
        cfg_.hash_size = 64;
        cfg_.key[0] = kKey[0];
        cfg_.key[1] = kKey[1];
        cfg_.key[2] = kKey[2];
        cfg_.depth = 8;
        cfg_.hw_byte = 0x5A;
    }
    void TearDown() override
    {
        // The peer state is reset while g_wal_soc still points at soc_; the saved soc pointer goes
        // back last, before the fixture object and its slots are destroyed.
        wal_peer_state_reset();
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row_);
        g_wal_soc = saved_soc_;
    }

    /* Attaches the table and both pdevs. */
    void attach()
    {
        // An ASSERT leaves only the function it stands in, so a failure here returns to the test
        // body, which then goes on.
        ASSERT_EQ(wal_ast_attach(&soc_, &cfg_), 0u);
        ASSERT_NE(soc_.ast, nullptr);
        // Both pdevs share the one table, and each must hold the handle before its own attach
        // runs.
        pdev0_.ast = soc_.ast;
        pdev1_.ast = soc_.ast;
        wal_ast_pdev_attach(&pdev0_);
        wal_ast_pdev_attach(&pdev1_);
    }

    /* A peer with id id owning a fresh sw_peer_key record. */
    void *peer_key(wal_peer &p, qcache_peer &q, uint16_t id)
    {
        // id must be below 64, the length of slots_. The slot keeps the address of q and the key
        // record names p as its owner, so both objects have to outlive every lookup that may reach
        // them.
        p.sw_peer_id = id;
        p.vdev = &vdev_;
        p.pdev = &pdev0_;
        p.ast_index = WAL_AST_INDEX_NONE;
        q.peer = &p;
        q.sw_peer_id = id;
        slots_[id].entry = &q;
        slots_[id].sw_peer_id = id;
        q.slot = &slots_[id];
        // The record comes from the SOC arena rather than the stack because entries store its bus
        // address, and the region row covers only g_mem. Its owner is written after the zeroing.
        void *k = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WAL_SW_PEER_KEY_BYTES, 0);
        memset(k, 0, WAL_SW_PEER_KEY_BYTES);
        wal_sw_peer_key_owner_set(k, &p);
        p.sw_peer_key = k;
        return k;
    }

    /* A peer with id id whose primary entry holds mac: the entry, or null. */
    wal_ast_entry *placed_peer(wal_peer &p, qcache_peer &q, uint16_t id, const uint8_t mac[6])
    {
        void *key = peer_key(p, q, id);
        uint16_t idx = WAL_AST_INDEX_NONE;
        // The peer's ast_index is set only after success; on failure it keeps WAL_AST_INDEX_NONE
        // from peer_key.
        if (wal_ast_alloc_peer(&pdev0_, mac, key, &idx, id, 0) != 0u)
            return nullptr;
        p.ast_index = idx;
        return wal_ast_get_entry(0, idx);
    }

    /* Addresses whose unicast home slot is home, count of them. */
    std::vector<mac_t> macs_homed_at(uint16_t home, uint32_t count)
    {
        // Addresses are found by trial: with 16 slots about one draw in 16 matches. The table must
        // be attached first, as its mask is used, and home must not exceed that mask, or the loop
        // never ends. With 16 slots, a home of 16 could not be met.
        std::vector<mac_t> out;
        mac_gen g;
        while (out.size() < count) {
            mac_t m = g.next();
            if (wal_ast_hash(mac_hi(m.b), mac_lo(m.b), 0, soc_.ast->hash_mask, 0) == home)
                out.push_back(m);
        }
        return out;
    }

    wal_soc soc_{};
    wal_soc *saved_soc_ = nullptr;
    mem_region saved_row_{};
    whal_dev whal0_{};
    wal_pdev pdev0_{};
    wal_pdev pdev1_{};
    wal_vdev vdev_{};
    qcache_peer_slot slots_[64]{};
    wal_ast_attach_cfg cfg_{};
};

/* ---- attach --------------------------------------------------------------------------------- */

struct count_case {
    // The count handed to attach and whether attach should take it.
    uint32_t count;
    bool ok;
};

TEST_F(WalAst, AttachAcceptsOnlyPowerOfTwoCountsUpTo4096)
{
    // The refused counts are zero, values that are not powers of two, and powers of two above the
    // limit such as 8192. 1 and 4096 are the two ends of the accepted range.
    const count_case cases[] = {{0, false},  {4097, false}, {3, false},  {100, false}, {8192, false},
                                {65536, false}, {1, true},   {2, true},   {256, true},  {4096, true}};
    for (const count_case &c : cases) {
        SCOPED_TRACE(c.count);
        cfg_.table_size = c.count;
        soc_.ast = (wal_ast_handle *)&cfg_; /* a stale pointer must not survive a reject */
        // Attach returns 0 on success and 3 for a refused configuration.
        EXPECT_EQ(wal_ast_attach(&soc_, &cfg_), c.ok ? 0u : 3u);
        if (!c.ok) {
            EXPECT_EQ(soc_.ast, nullptr);
            continue;
        }
        ASSERT_NE(soc_.ast, nullptr);
        const wal_ast_handle *h = soc_.ast;
        EXPECT_EQ(h->num_ast_entries, c.count);
        // The mask equals count - 1, which selects every slot only when the count is a power of
        // two: 256 gives 0xFF, whereas 100 would give 0x63 and leave slots out of reach.
        EXPECT_EQ(h->hash_mask, c.count - 1);
        // The bitmap has one bit per entry, rounded up to whole bytes: 1 entry needs 1 byte and
        // 256 need 32.
        EXPECT_EQ(h->bitmap_bytes, (c.count + 7) / 8);
        EXPECT_EQ(h->search_depth, 8u);
        EXPECT_GE(va(h->entries), va(g_mem + kSocBytes)) << "entries come from the DMA-visible arena";
        EXPECT_GE(va(h->entry_state), va(g_mem + kSocBytes));
        EXPECT_GE(va(h->copy_buf), va(g_mem + kSocBytes));
        EXPECT_NE(h->mec_bmap, nullptr);
    }
    EXPECT_EQ(wal_ast_attach(&soc_, nullptr), 3u);
}

TEST_F(WalAst, OnChipTableOnlyWithTheSocOption)
{
    attach();
    EXPECT_EQ(soc_.ast_onchip, nullptr);
    soc_.options |= WAL_SOC_OPT_AST_ONCHIP;
    // The second attach runs on the same soc with the option now on. The 64 entries come from
    // hash_size in the configuration, not from table_size.
    attach();
    ASSERT_NE(soc_.ast_onchip, nullptr);
    EXPECT_EQ(soc_.ast_onchip->num_ast_entries, 64u);
    EXPECT_EQ(soc_.ast_onchip->onchip, 1u);
    // The on-chip table is a plain mirror without these two side arrays, so code working on either
    // handle has to allow for null here.
    EXPECT_EQ(soc_.ast_onchip->mec_bmap, nullptr);
    EXPECT_EQ(soc_.ast_onchip->entry_state, nullptr);
    EXPECT_EQ(wal_ast_get_handle(1), soc_.ast_onchip);
    EXPECT_EQ(wal_ast_get_handle(0), soc_.ast);
}

/* ---- hardware configuration ------------------------------------------------------------------ */

struct reg_case {
    uint32_t addr;
    uint32_t want;
};

TEST_F(WalAst, HwConfigProgramsTheSearchBlockAndTheMacWindow)
{
    attach();
    // The registers start with bits already set so the test shows which ones the configuration
    // keeps. This word is replaced whole: from all ones it becomes 0x005AFF08, with the depth 8 in
    // its low byte and the configured byte 0x5A in bits 16-23.
    hw_model::poke(0xE591E0E8u, 0xFFFFFFFFu);
    // The entry count goes into the low 20 bits and the upper 12 must survive: 0xFFF00000 becomes
    // 0xFFF00100 for 256 entries.
    hw_model::poke(0xE591E0E4u, 0xFFF00000u);
    // Only the lowest bit of this word belongs to the key, so the 31 ones above it must still be
    // there afterwards.
    hw_model::poke(0xE591E058u, 0xFFFFFFFEu);
    // Bit 0 is set beforehand and must stay: the enable adds bit 1, turning 1 into 3.
    hw_model::poke(kMacBase + 0xC298u, 0x1u);
    hw_model::poke(kMacBase + 0xC208u, 0xFFFFFFE0u);
    wal_ast_hw_config(&pdev0_);
    const uint64_t bus = bus_of(soc_.ast->entries);
    // The high word is checked first, since the expected values below use 0x12 as a constant.
    ASSERT_EQ(bus >> 32, 0x12u);
    const reg_case regs[] = {
        {0xE591E0DCu, (uint32_t)bus},
        {0xE591E0E0u, 0x12u},
        {0xE591E0E4u, 0xFFF00000u | 256u},
        {0xE591E0E8u, 0xC300u | 0x5A0000u | 0x3C00u | 8u},
        {0xE591E050u, kKey[0]},
        {0xE591E054u, kKey[1]},
        {0xE591E058u, 0xFFFFFFFEu},
        {kMacBase + 0xC1D8u, (uint32_t)bus},
        {kMacBase + 0xC1DCu, 0x12u},
        {kMacBase + 0xC1E0u, 256u},
        {kMacBase + 0xC1E4u, 0x5A0008u},
        {kMacBase + 0xC1FCu, 2u},
        {kMacBase + 0xC200u, kKey[0]},
        {kMacBase + 0xC204u, kKey[1]},
        {kMacBase + 0xC208u, 0xFFFFFFE0u},
        {kMacBase + 0xC298u, 0x3u},
    };
    for (const reg_case &r : regs)
        EXPECT_EQ(hw_model::peek(r.addr), r.want) << std::hex << r.addr;
    /* The enable comes last. */
    const auto log = hw_model::write_log();
    // Calling back() on an empty vector is undefined, so an empty log has to end the test here.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().addr, kMacBase + 0xC298u);
}

TEST_F(WalAst, MacWindowTakesTheOnChipTableWhenThereIsOne)
{
    soc_.options |= WAL_SOC_OPT_AST_ONCHIP;
    attach();
    wal_ast_hw_config(&pdev0_);
    // With both tables present, the search block still gets the primary table while the MAC window
    // gets the on-chip one, along with that table's count of 64 in place of 256.
    EXPECT_EQ(hw_model::peek(0xE591E0DCu), (uint32_t)bus_of(soc_.ast->entries));
    EXPECT_EQ(hw_model::peek(kMacBase + 0xC1D8u), (uint32_t)bus_of(soc_.ast_onchip->entries));
    EXPECT_EQ(hw_model::peek(kMacBase + 0xC1E0u), 64u);
}

TEST_F(WalAst, CommitPulsesTheSearchWordUnderTheHoldBits)
{
    attach();
    hw_model::poke(kMacBase + 0xC1F4u, 0x1234u);
    // The log is cleared just before the commit, because the comparison below is with the complete
    // list of writes and their order.
    hw_model::write_log_clear();
    wal_ast_hw_commit(&pdev0_);
    // 0x1234 becomes 0x12F4 by setting bits 6 and 7. Under that hold, bit 9 of the search word
    // goes up (0x5A0208) and down again (0x5A0008), and the first register then gets its old value
    // back. Dropping the hold before the pulse has ended would break this order.
    const std::vector<hw_model::hw_write> want = {
        {kMacBase + 0xC1F4u, 0x12F4u},
        {kMacBase + 0xC1E4u, 0x5A0208u},
        {kMacBase + 0xC1E4u, 0x5A0008u},
        {kMacBase + 0xC1F4u, 0x1234u},
    };
    EXPECT_EQ(hw_model::write_log(), want);
}

/* ---- hash --------------------------------------------------------------------------------------- */

TEST_F(WalAst, HashOfSingleInputBitsIsTheKeyWindow)
{
    // Attaching is what loads the configured key into the hash, so it has to come before the first
    // hash call.
    attach();
    /* MEC bit: key bit 64 then bits 63-49; multicast: bits 63-48; the
     * MAC's top bit (byte 5 bit 7): bits 62-47; its last bit (byte 0 bit
     * 0): bits 15-0. */
    EXPECT_EQ(wal_ast_hash(0, 0, 0, 0xFFFF, 1), 0x6D5Au);
    // The windows can be checked by hand from the upper key half 0xDAB4ADB4. Its top 16 bits are
    // 0xDAB4. Shifted right by one, with key bit 64 (0) on top, they give 0x6D5A. Shifted left by
    // one, with bit 47 (1) coming in below, they give 0xB569.
    EXPECT_EQ(wal_ast_hash(0, 0, 1, 0xFFFF, 0), 0xDAB4u);
    EXPECT_EQ(wal_ast_hash(0x8000, 0, 0, 0xFFFF, 0), 0xB569u);
    EXPECT_EQ(wal_ast_hash(0, 1, 0, 0xFFFF, 0), 0x1D84u);
    // The mask is applied to the finished hash: 0x1D84 & 0xFF = 0x84. Tables of different size
    // thus use the same hash and differ only in how many low bits they keep.
    EXPECT_EQ(wal_ast_hash(0, 1, 0, 0xFF, 0), 0x84u);
    EXPECT_EQ(wal_ast_hash(0, 0, 0, 0xFFFF, 0), 0u);
}

TEST_F(WalAst, TableHashEqualsBitwiseDefinition)
{
    // The second and third keys have bit 64 set, which kKey has clear, so the topmost window is
    // tested with both values of that bit.
    const uint32_t keys[][3] = {{kKey[0], kKey[1], kKey[2]}, {0x01234567u, 0x89ABCDEFu, 1u}, {~0u, ~0u, 1u}};
    mac_gen g;
    for (const auto &k : keys) {
        // No table is attached in this test, so the lookup tables are built directly. They are
        // shared state, and each build replaces the tables of the key before.
        wal_ast_hash_tables_build(k);
        for (uint32_t n = 0; n < 20000; n++) {
            const mac_t m = g.next();
            // The two low bits of n run through the four combinations of multicast and MEC, so
            // each combination gets 5000 addresses per key. The generator is not restarted between
            // keys.
            const uint32_t mc = n & 1, mec = (n >> 1) & 1;
            ASSERT_EQ(wal_ast_hash(mac_hi(m.b), mac_lo(m.b), mc, 0xFFFF, mec),
                      wal_ast_hash_bitwise(k, mac_hi(m.b), mac_lo(m.b), mc, mec))
                << std::hex << k[0] << " " << mac_lo(m.b) << " " << mac_hi(m.b) << " " << mc << mec;
        }
    }
}

/* ---- allocation ------------------------------------------------------------------------------- */

TEST_F(WalAst, PlacedEntryHasTheHardwareWords)
{
    attach();
    hw_model::write_log_clear();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 9);
    const uint8_t mac[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};
    uint16_t idx = 0;
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, key, &idx, 9, 0), 0u);
    const wal_ast_entry *e = wal_ast_get_entry(0, idx);
    ASSERT_NE(e, nullptr);
    const uint64_t kb = bus_of(key);
    // Word 0 is the address's low part. Word 1 has its high part, the scope 2 in bits 19-20 and
    // bit 21, the enable. Words 3 and 4 are the key record's bus address, word 6 the vdev id 5,
    // and word 8 the peer id 9 with bit 18.
    const uint32_t want[16] = {0x127F0300u,
                               0x5634u | 2u << 19 | 1u << 21 | 7u << 25,
                               0x88000000u,
                               (uint32_t)kb,
                               0x12u,
                               0,
                               5u,
                               0,
                               9u | 1u << 18,
                               0, 0, 0, 0, 0, 0, 0};
    for (uint32_t w = 0; w < 16; w++)
        EXPECT_EQ(e->w[w], want[w]) << "word " << w;
    /* The record now names its id and vdev, and the reorder engine and the
     * address cache heard of the entry. */
    uint32_t idw;
    // The id word is copied out of the raw record, which avoids any assumption about its
    // alignment. It holds the vdev id above the peer id: 5 and 9 make 0x00050009.
    memcpy(&idw, (uint8_t *)key + WAL_SW_PEER_KEY_ID_WORD, 4);
    EXPECT_EQ(idw, 5u << 16 | 9u);
    EXPECT_EQ(whal_reo_ast_asked_get().count, 1u);
    EXPECT_EQ(whal_reo_ast_asked_get().last_index, idx);
    const auto evicted = hw_write_log::ast_evictions(kMacBase);
    // One placement evicts twice, and the last eviction must be for the new address. Code counting
    // evictions after a placement has to clear the log first.
    ASSERT_EQ(evicted.size(), 2u);
    EXPECT_EQ(memcmp(evicted.back().data(), mac, 6), 0);
    // The entry stores a bus address, yet the result is compared with the original pointer, so
    // this also covers the translation back through the region row.
    EXPECT_EQ(wal_ast_entry_peer_key(idx), key);
    uint8_t back[6];
    EXPECT_EQ(wal_peer_copy_mac_addr(&pdev0_, idx, back), 0);
    EXPECT_EQ(memcmp(back, mac, 6), 0);
}

struct flag_case {
    // One allocation flag with the entry word and the bit position it has to set.
    uint32_t flags;
    uint32_t word;
    uint32_t bit;
};

TEST_F(WalAst, EachFlagLandsInItsEntryBit)
{
    const flag_case cases[] = {
        {0x0001, 1, 16}, {0x0200, 1, 17}, {0x0008, 1, 18}, {0x0002, 1, 22}, {0x0004, 1, 23},
        {0x0020, 2, 28}, {0x1000, 8, 16}, {0x0800, 8, 17}, {0x0400, 8, 20}, {0x0040, 10, 25},
        {0x2000, 11, 12}, {0x0100, 13, 29},
    };
    for (const flag_case &c : cases) {
        SCOPED_TRACE(c.flags);
        attach();
        wal_peer p{};
        qcache_peer q{};
        void *key = peer_key(p, q, 3);
        const uint8_t mac[6] = {0x02, 0, 0, 0, 0, (uint8_t)c.flags};
        uint16_t idx;
        // This calls the allocator beneath wal_ast_alloc_peer with the table given explicitly, so
        // the entry is compared without what the outer call may add.
        ASSERT_EQ(_wal_ast_alloc(&pdev0_, mac, soc_.ast, key, &idx, 3, c.flags), 0u);
        const wal_ast_entry *e = &soc_.ast->entries[idx];
        EXPECT_TRUE(e->w[c.word] & (1u << c.bit));
        /* Nothing else moved from the flag-less entry. */
        attach();
        // The same address is placed again without the flag in the newly attached table. e still
        // points into the earlier table, so the two must not share memory: if they did, the XOR
        // below would be 0 and the check for the flag's own bit would fail.
        uint16_t idx0;
        ASSERT_EQ(_wal_ast_alloc(&pdev0_, mac, soc_.ast, key, &idx0, 3, 0), 0u);
        const wal_ast_entry *e0 = &soc_.ast->entries[idx0];
        for (uint32_t w = 1; w < 16; w++) {
            // These words hold the key record's bus address and no flag bits. Word 0, the
            // address's low part, is left out by starting the loop at 1.
            if (w == 3 || w == 4)
                continue;
            EXPECT_EQ(e->w[w] ^ e0->w[w], w == c.word ? 1u << c.bit : 0u) << "word " << w;
        }
    }
}

TEST_F(WalAst, PeerEntriesAreMirroredOnChipExceptWdsAndPlainMulticast)
{
    soc_.options |= WAL_SOC_OPT_AST_ONCHIP;
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 14);
    uint8_t ext[8];
    // The extension record is filled with ones beforehand, so an on-chip index stored there shows
    // up as a change.
    memset(ext, 0xFF, sizeof(ext));
    p.ext = ext;
    const uint8_t mac[6] = {0x00, 0x21, 0x22, 0x23, 0x24, 0x25};
    const uint8_t wds[6] = {0x00, 0x31, 0x32, 0x33, 0x34, 0x35};
    uint16_t iu, im, iw;
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, key, &iu, 14, 0), 0u);
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, key, &im, 14, WAL_AST_FLAG_MCAST), 0u);
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, wds, key, &iw, 14, WAL_AST_FLAG_WDS), 0u);
    uint16_t oc = WAL_AST_INDEX_NONE;
    // The last argument selects the on-chip table. Its index need not equal the primary one, as it
    // has 64 slots against 256; the link between the two is the address in word 0.
    EXPECT_EQ(wal_ast_find_peer_key(&pdev0_, mac, 0, &oc, 1), key);
    ASSERT_NE(oc, WAL_AST_INDEX_NONE);
    EXPECT_EQ(soc_.ast_onchip->entries[oc].w[0], soc_.ast->entries[iu].w[0]);
    EXPECT_EQ(wal_ast_peer_onchip_index(&p), oc) << "kept in the peer's extension record";
    EXPECT_EQ(wal_ast_find_peer_key(&pdev0_, mac, 1, &oc, 1), nullptr) << "multicast without 0x100";
    EXPECT_EQ(wal_ast_find_peer_key(&pdev0_, wds, 0, &oc, 1), nullptr) << "WDS";
    EXPECT_EQ(soc_.ast->wds_count, 1u);
    const wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(&pdev0_);
    ASSERT_NE(b, nullptr);
    // The bitmaps use the entry index with eight entries to a byte: index 77 is bit 5 of byte 9. A
    // new WDS entry must start with its hit bit set as well as its wds bit.
    EXPECT_TRUE(b->wds[iw >> 3] & (1u << (iw & 7)));
    EXPECT_TRUE(b->hit[iw >> 3] & (1u << (iw & 7)));
}

TEST_F(WalAst, PdevOtherThanZeroPlacesScopeThreeAndItsPdevBit)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 4);
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    uint16_t idx;
    ASSERT_EQ(wal_ast_alloc_peer(&pdev1_, mac, key, &idx, 4, 0), 0u);
    const wal_ast_entry *e = &soc_.ast->entries[idx];
    // pdev1_ has no whal to take a scope from, and its entries get 3 in these two bits, the scope
    // that lookups from any pdev accept.
    EXPECT_EQ((e->w[1] >> 19) & 3, 3u);
    EXPECT_TRUE(e->w[8] & (1u << 21));
}

struct probe_case {
    // The home slot shared by three addresses, then the slots they should land in, the probe byte
    // stored for each, and the low byte of the search-length register.
    uint16_t home;
    uint16_t idx[3];
    uint8_t probe[3];
    uint32_t len_low;       /* search-length byte after the three */
    uint32_t len_low_freed; /* after freeing the third */
};

/* The probe byte is (index - home + 1) mod 256, as the hardware's search
 * length counts it: past the table's end it is large. */
TEST_F(WalAst, CollidingEntriesProbeOnAndSetTheSearchLength)
{
    // With 16 slots and home 15, the second address wraps to slot 0, and its probe byte is (0 - 15
    // + 1) mod 256 = 242. The third gets 243, so the register byte is 244. The first case stays
    // inside the table and gives 1, 2, 3 and a length of 4.
    const probe_case cases[] = {
        {3, {3, 4, 5}, {1, 2, 3}, 4, 3},
        {15, {15, 0, 1}, {1, 242, 243}, 244, 243},
    };
    for (const probe_case &c : cases) {
        SCOPED_TRACE(c.home);
        cfg_.table_size = 16;
        attach();
        wal_peer p{};
        qcache_peer q{};
        void *key = peer_key(p, q, 2);
        const std::vector<mac_t> macs = macs_homed_at(c.home, 3);
        // The upper 24 bits are given a pattern because placing and freeing may change only the
        // low byte of this register.
        hw_model::poke(0xE591E0E8u, 0x12345600u);
        uint16_t idx[3];
        for (uint32_t i = 0; i < 3; i++) {
            ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, macs[i].b, key, &idx[i], 2, 0), 0u);
            EXPECT_EQ(idx[i], c.idx[i]);
            EXPECT_EQ(soc_.ast->probe_len[idx[i]], c.probe[i]);
        }
        EXPECT_EQ(soc_.ast->longest_probe, c.probe[2]);
        EXPECT_EQ(hw_model::peek(0xE591E0E8u), 0x12345600u | c.len_low);
        // Addresses past the wrap must be found although their probe bytes, 242 and 243, are far
        // above the depth of 8. The depth limits how many slots a search visits and is not
        // compared with the probe byte.
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(wal_ast_find_index(&pdev0_, macs[i].b), idx[i]);
        /* Freeing the longest lowers the search length to the next longest + 1. */
        ASSERT_EQ(wal_ast_free_entry(soc_.ast, idx[2]), 0u);
        EXPECT_EQ(soc_.ast->longest_probe, c.probe[1]);
        EXPECT_EQ(hw_model::peek(0xE591E0E8u), 0x12345600u | c.len_low_freed);
        EXPECT_EQ(wal_ast_find_index(&pdev0_, macs[2].b), WAL_AST_INDEX_NONE);
        const wal_ast_entry *e = &soc_.ast->entries[idx[2]];
        // Freeing clears the enable and the key record's bus address, in word 3 and the low byte
        // of word 4, so a stale entry no longer leads to the record.
        EXPECT_EQ(e->w[1] & WAL_AST_W1_ENABLED, 0u);
        EXPECT_EQ(e->w[3], 0u);
        EXPECT_EQ(e->w[4] & 0xFFu, 0u);
        /* A search stops at the depth. */
        soc_.ast->search_depth = 1;
        EXPECT_EQ(wal_ast_find_index(&pdev0_, macs[1].b), WAL_AST_INDEX_NONE);
    }
}

/* The hardware's own lookup, hashing with the programmed key and probing
 * the programmed search length, finds every entry where the firmware
 * placed it. */
TEST_F(WalAst, HardwareLookupFindsWhatWasPlaced)
{
    cfg_.table_size = 64;
    attach();
    wal_ast_hw_config(&pdev0_);
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 2);
    // Home 63 is the last of 64 slots, so the second of these addresses wraps to slot 0 and gets
    // the probe byte (0 - 63 + 1) mod 256 = 194. The model's search has to wrap in the same way to
    // find it.
    std::vector<mac_t> macs = macs_homed_at(63, 3);
    mac_gen g;
    g.s = 777;
    for (uint32_t i = 0; i < 20; i++)
        macs.push_back(g.next());
    // The vector gets its full size first, because the allocator writes through a pointer to each
    // element.
    std::vector<uint16_t> idx(macs.size());
    for (size_t i = 0; i < macs.size(); i++) {
        // Every third address is multicast and every fourth comes from pdev1_, so i = 11 is both.
        // The later loop recomputes the same conditions, and the two must stay in step.
        const uint32_t mc = i % 3 == 2 ? WAL_AST_FLAG_MCAST : 0;
        wal_pdev *pd = i % 4 == 3 ? &pdev1_ : &pdev0_;
        ASSERT_EQ(wal_ast_alloc_peer(pd, macs[i].b, key, &idx[i], 2, mc), 0u) << i;
    }
    for (size_t i = 0; i < macs.size(); i++) {
        SCOPED_TRACE(i);
        const uint32_t mc = i % 3 == 2 ? 1 : 0;
        // A lookup with scope 2 matches pdev 0's entries and also the scope 3 entries of pdev 1,
        // so it finds every address placed.
        EXPECT_EQ(hw_model::ast_hw_lookup(macs[i].b, mc, 2), (int32_t)idx[i]);
        /* Entries of pdev 0 carry its scope; those of other pdevs scope 3. */
        EXPECT_EQ(hw_model::ast_hw_lookup(macs[i].b, mc, 1), i % 4 == 3 ? (int32_t)idx[i] : -1);
    }
    ASSERT_EQ(wal_ast_free_entry(soc_.ast, idx[0]), 0u);
    EXPECT_EQ(hw_model::ast_hw_lookup(macs[0].b, 0, 2), -1);
    EXPECT_TRUE(hw_model::ast_mac_search_enabled(kMacBase));
    EXPECT_EQ(hw_model::ast_mac_search(kMacBase).count, 64u);
}

/* An entry the firmware changes and flushes reaches the MAC: the MAC's
 * eviction takes the address, and the model's log holds the entry as the
 * MAC reads it again from the table, once per flush. */
TEST_F(WalAst, AFlushedEntryIsPushedToTheMacAsTheTableHoldsIt)
{
    cfg_.table_size = 64;
    attach();
    wal_ast_hw_config(&pdev0_);
    // The model now records a push for each eviction on this MAC. It is removed at the end so that
    // it does not go on recording in later tests.
    ASSERT_TRUE(hw_model::ast_push_install(kMacBase));
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 2);
    mac_gen g;
    g.s = 4242;
    const mac_t m = g.next();
    uint16_t idx = 0;
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, m.b, key, &idx, 2, 0), 0u);
    // The placement evicts too, so its pushes are dropped here and the log then holds just the
    // explicit flush.
    hw_model::ast_pushes_clear();
    wal_ast_entry *e = wal_ast_get_entry(0, idx);
    ASSERT_NE(e, nullptr);
    // Only the top byte changes: with vdev id 5 below, the word becomes 0x23000005. The change has
    // to be made before the flush, since the MAC reads the entry from the table again at that
    // point.
    e->w[6] = (e->w[6] & 0xFFFFFFu) | 35u << 24;
    wal_ast_hw_flush(&pdev0_, idx);
    std::vector<hw_model::ast_push> log = hw_model::ast_pushes();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].mac_base, kMacBase);
    EXPECT_EQ(memcmp(log[0].mac, m.b, 6), 0);
    EXPECT_EQ(log[0].index, (int32_t)idx);
    EXPECT_EQ(log[0].w[6] >> 24, 35u) << "the MAC reads the changed word";
    for (uint32_t w = 0; w < hw_model::AST_ENTRY_WORDS; w++)
        EXPECT_EQ(log[0].w[w], (uint32_t)e->w[w]) << "word " << w;
    /* A freed address is still evicted but found nowhere; a write without
     * the go bit pushes nothing. */
    ASSERT_EQ(wal_ast_free_entry(soc_.ast, idx), 0u);
    whal_ast_cache_flush(&whal0_, m.b);
    hwio_write(kMacBase + MAC_AST_EVICT_HI_OFF, 0x1234u);
    log = hw_model::ast_pushes();
    // The free, the flush by address and the bare register write together add exactly one push to
    // the one already there. Its index of -1 says that the MAC found no entry.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].index, -1);
    hw_model::ast_push_uninstall();
    EXPECT_TRUE(hw_model::ast_pushes().empty());
}

TEST_F(WalAst, NoFreeSlotWithinTheDepthIsFull)
{
    // A depth of 0 allows no slot to be tried, so even an empty table counts as full. With 2, the
    // two entries in slots 7 and 8 block the third address although 14 slots are free.
    for (uint32_t depth : {0u, 2u}) {
        SCOPED_TRACE(depth);
        cfg_.table_size = 16;
        cfg_.depth = depth;
        attach();
        wal_peer p{};
        qcache_peer q{};
        void *key = peer_key(p, q, 2);
        const std::vector<mac_t> macs = macs_homed_at(7, 3);
        for (uint32_t i = 0; i < depth; i++) {
            uint16_t idx;
            ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, macs[i].b, key, &idx, 2, 0), 0u);
        }
        /* A fresh record with queue pairs in place. */
        void *key2 = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WAL_SW_PEER_KEY_BYTES, 0);
        uint32_t *pairs = (uint32_t *)((uint8_t *)key2 + WAL_SW_PEER_KEY_REO_PAIRS);
        // The loop runs one word past the 17 pairs, filling 35 words in all. The extra word is a
        // guard that shows whether the clean-up writes too far.
        for (uint32_t i = 0; i <= 2 * WAL_SW_PEER_KEY_REO_NUM; i++)
            pairs[i] = 0xA5A5A5A5u;
        const uint32_t seq = wlan_log_mem_written();
        uint16_t idx = 0;
        EXPECT_EQ(wal_ast_alloc_peer(&pdev0_, macs[2].b, key2, &idx, 2, 0), 8u);
        // idx started at 0, a valid slot number, so the failure has to overwrite it; a caller must
        // not mistake an untouched value for a placed entry.
        EXPECT_EQ(idx, WAL_AST_INDEX_NONE);
        EXPECT_EQ(logs_since(seq, "WAL_DBGID_AST_ENTRY_FULL WAL_ENOSPC").size(), 1u);
        for (uint32_t t = 0; t < WAL_SW_PEER_KEY_REO_NUM; t++) {
            // On failure the first word of each pair is cleared, while the second keeps only bits
            // 8-15: 0xA5A5A5A5 & 0xFF00 = 0xA500.
            EXPECT_EQ(pairs[2 * t], 0u) << t;
            EXPECT_EQ(pairs[2 * t + 1], 0xA500u) << t;
        }
        EXPECT_EQ(pairs[2 * WAL_SW_PEER_KEY_REO_NUM], 0xA5A5A5A5u) << "past the 17 pairs";
    }
}

TEST_F(WalAst, PresentAddressIsSevenAndMissingArgumentsThree)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 6);
    const uint8_t mac[6] = {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    // idx2 starts with a recognisable value because a duplicate must leave it alone, unlike a full
    // table, which writes WAL_AST_INDEX_NONE.
    uint16_t idx, idx2 = 0x1234;
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, key, &idx, 6, 0), 0u);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_ast_alloc_peer(&pdev0_, mac, key, &idx2, 6, 0), 7u);
    EXPECT_EQ(idx2, 0x1234u) << "a single-link id does not get the index";
    EXPECT_EQ(logs_since(seq, "ASTALLOC Peer : WAL_DBGID_AST_ENTRY_EXIST WAL_EEXIST for mac 0x%x 0x%x").size(), 1u);
    EXPECT_EQ(_wal_ast_alloc(&pdev0_, mac, soc_.ast, nullptr, &idx, 6, 0), 3u);
    EXPECT_EQ(_wal_ast_alloc(&pdev0_, mac, soc_.ast, key, nullptr, 6, 0), 3u);
}

TEST_F(WalAst, OtherPdevsFindOnlyScopeThreeEntries)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 7);
    const uint8_t a[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0xA0};
    const uint8_t b[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0xB0};
    uint16_t ia, ib;
    // a gets pdev 0's scope 2 and b, placed by pdev 1, scope 3. Both are then looked up from each
    // pdev.
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, a, key, &ia, 7, 0), 0u);
    ASSERT_EQ(wal_ast_alloc_peer(&pdev1_, b, key, &ib, 7, 0), 0u);
    EXPECT_EQ(wal_ast_find_index(&pdev0_, a), ia);
    EXPECT_EQ(wal_ast_find_index(&pdev1_, a), WAL_AST_INDEX_NONE);
    EXPECT_EQ(wal_ast_find_index(&pdev0_, b), ib);
    EXPECT_EQ(wal_ast_find_index(&pdev1_, b), ib);
    /* A pdev 0 whose scope differs does not see pdev 0's entry either. */
    whal0_.pmac_id = 1;
    EXPECT_EQ(wal_ast_find_index(&pdev0_, a), WAL_AST_INDEX_NONE);
}

TEST_F(WalAst, UnicastAndMulticastOfOneAddressAreSeparate)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *uk = peer_key(p, q, 8);
    // The multicast entry gets its own key record, since with a shared one a lookup returning the
    // wrong entry's key would go unnoticed.
    void *mk = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WAL_SW_PEER_KEY_BYTES, 0);
    wal_sw_peer_key_owner_set(mk, &p);
    const uint8_t mac[6] = {0x00, 0x55, 0x66, 0x77, 0x88, 0x99};
    uint16_t iu, im;
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, uk, &iu, 8, 0), 0u);
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, mk, &im, 8, WAL_AST_FLAG_MCAST), 0u);
    EXPECT_NE(iu, im);
    uint16_t fu = 0, fm = 0;
    EXPECT_EQ(wal_ast_find_peer_key(&pdev0_, mac, 0, &fu, 0), uk);
    EXPECT_EQ(wal_ast_find_peer_key(&pdev0_, mac, 1, &fm, 0), mk);
    EXPECT_EQ(fu, iu);
    EXPECT_EQ(fm, im);
    EXPECT_EQ(wal_ast_entry_get_mcast(soc_.ast, iu), 0u);
    EXPECT_EQ(wal_ast_entry_get_mcast(soc_.ast, im), 1u);
    // Flipping bit 7 gives an index inside the 256 slots where nothing was placed. 7 is the answer
    // for such a slot, distinct from 0 for unicast and 1 for multicast.
    EXPECT_EQ(wal_ast_entry_get_mcast(soc_.ast, (uint16_t)(im ^ 0x80)), 7u);
    wal_peer *found = nullptr;
    // 9 is neither of the two results expected below, so a lookup that leaves the flags unwritten
    // is noticed.
    uint32_t flags = 9;
    wal_ast_lookup_mac(&pdev0_, mac, &found, &flags);
    EXPECT_EQ(found, &p);
    EXPECT_EQ(flags, 0u);
    const uint8_t other[6] = {0x00, 0x55, 0x66, 0x77, 0x88, 0x98};
    wal_ast_lookup_mac(&pdev0_, other, &found, &flags);
    EXPECT_EQ(found, nullptr);
    // For an unknown address this lookup clears the peer pointer and reports 4, whereas
    // wal_ast_lookup_peer reports 0 in the same situation.
    EXPECT_EQ(flags, 4u);
}

TEST_F(WalAst, ZeroAddressIsLoggedAndPlaced)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 10);
    const uint8_t zero[6] = {};
    const uint32_t seq = wlan_log_mem_written();
    uint16_t idx = WAL_AST_INDEX_NONE;
    // An address of zeros is reported in the log but not refused, so callers cannot rely on an
    // error for it.
    EXPECT_EQ(wal_ast_alloc_peer(&pdev0_, zero, key, &idx, 10, 0), 0u);
    EXPECT_LT(idx, 256u);
    EXPECT_EQ(logs_since(seq, " AST alloc : Mac address is ZERO").size(), 1u);
    EXPECT_EQ(wal_ast_find_index(&pdev0_, zero), idx);
}

struct sync_case {
    // The steps asked for, whether the entry is placed as MEC, and the number of commits,
    // evictions and reorder-engine commands expected, with the operation code of the command.
    uint32_t ops;
    bool mec;
    uint32_t commits, flushes, reo_cmds, reo_op;
};

TEST_F(WalAst, EntrySyncRunsTheAskedSteps)
{
    // Each step can be asked for alone, and 7 asks for all three, each run once. The reorder
    // command carries operation 1 for an ordinary entry and 4 for a MEC entry.
    const sync_case cases[] = {
        {WAL_AST_SYNC_COMMIT, false, 1, 0, 0, 0},
        {WAL_AST_SYNC_FLUSH, false, 0, 1, 0, 0},
        {WAL_AST_SYNC_REO, false, 0, 0, 1, 1},
        {WAL_AST_SYNC_REO, true, 0, 0, 1, 4},
        {7, false, 1, 1, 1, 1},
    };
    for (const sync_case &c : cases) {
        SCOPED_TRACE(c.ops);
        attach();
        wal_peer p{};
        qcache_peer q{};
        void *key = peer_key(p, q, 15);
        const uint8_t mac[6] = {0x00, 0x41, 0x42, 0x43, 0x44, 0x45};
        uint16_t idx;
        ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, key, &idx, 15, c.mec ? WAL_AST_FLAG_MEC : 0), 0u);
        // The placement itself sends a reorder command and evicts, so both records are cleared
        // before the call under test.
        whal_reo_ast_asked_clear();
        hw_model::write_log_clear();
        wal_ast_entry_sync(&p, idx, c.ops);
        uint32_t commits = 0;
        // A commit writes the search word twice, with bit 9 set and then clear. Counting only
        // writes that have the bit set makes one commit count as one.
        for (const hw_model::hw_write &w : hw_model::write_log())
            commits += w.addr == kMacBase + 0xC1E4u && (w.value & 0x200u);
        EXPECT_EQ(commits, c.commits);
        EXPECT_EQ(hw_write_log::ast_evictions(kMacBase).size(), c.flushes);
        EXPECT_EQ(whal_reo_ast_asked_get().count, c.reo_cmds);
        if (c.reo_cmds) {
            EXPECT_EQ(whal_reo_ast_asked_get().last_op, c.reo_op);
        }
    }
}

TEST_F(WalAst, LookupPeerMovesANonQosPeerToTid16)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 16);
    const uint8_t mac[6] = {0x00, 0x51, 0x52, 0x53, 0x54, 0x55};
    uint16_t idx;
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, key, &idx, 16, 0), 0u);
    for (uint32_t qos : {0u, 1u}) {
        // Bit 7 of type_flags marks the peer as QoS. The TID is an in-out argument: 3 stays for a
        // QoS peer and becomes 16 for the other.
        q.type_flags = qos ? 1u << 7 : 0;
        wal_peer *found = nullptr;
        uint32_t tid = 3, flags = 9;
        // The return value is null even though the peer was found, so a caller has to look at
        // found and not take a null result for an unknown address.
        EXPECT_EQ(wal_ast_lookup_peer(&pdev0_, mac, &found, &tid, &flags), nullptr) << "no TIDs yet";
        EXPECT_EQ(found, &p);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(tid, qos ? 3u : 16u);
    }
    const uint8_t other[6] = {0x00, 0x51, 0x52, 0x53, 0x54, 0x56};
    // found starts out pointing at the peer, so the miss must actively clear it.
    wal_peer *found = &p;
    uint32_t tid = 3, flags = 9;
    wal_ast_lookup_peer(&pdev0_, other, &found, &tid, &flags);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(flags, 0u);
}

/* ---- dummy entries --------------------------------------------------------------------------- */

/* Whether s1 follows from s0 in one or two steps of the generator with
 * times between t0 and t1 (a candidate at slot 0 takes a second step). */
bool seed_follows(uint32_t s0, uint32_t s1, uint32_t t0, uint32_t t1)
{
    // The generator mixes the current time into its state, and the exact millisecond is unknown.
    // Every value in the measured interval is therefore tried for the first step, and for each of
    // those every value for the second.
    for (uint32_t a = t0; a <= t1; a++) {
        const uint32_t x = (s0 ^ a) * 1664525u + 1013904223u;
        if (x == s1)
            return true;
        for (uint32_t b = t0; b <= t1; b++)
            if ((x ^ b) * 1664525u + 1013904223u == s1)
                return true;
    }
    return false;
}

TEST_F(WalAst, DummyEntryUsesTheGeneratorAndFixedWords)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 11);
    const uint32_t s0 = 0x600DF00Du;
    wal_ast_dummy_seed_set(s0);
    // The two time readings enclose the allocation, so any time the generator used lies between
    // them.
    const uint32_t t0 = (uint32_t)cmnos_time_ms();
    uint16_t idx;
    // A dummy entry takes no address, so null is passed, and word 0 stays zero. Its slot comes
    // from the generator's new state instead of a hash: s1 % 256.
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, nullptr, key, &idx, 11, WAL_AST_FLAG_DUMMY), 0u);
    const uint32_t t1 = (uint32_t)cmnos_time_ms();
    const uint32_t s1 = wal_ast_dummy_seed();
    EXPECT_TRUE(seed_follows(s0, s1, t0, t1));
    EXPECT_EQ(idx, s1 % 256);
    const wal_ast_entry *e = &soc_.ast->entries[idx];
    // 0x0E980000 is 7 in bits 25-27, bit 23, which flag 0x0004 sets in an ordinary entry, and
    // scope 3 in bits 19-20, so the entry is not tied to one pdev.
    EXPECT_EQ(e->w[1], 0x0E980000u | WAL_AST_W1_ENABLED);
    EXPECT_EQ(e->w[2], 0x08000000u);
    EXPECT_EQ(e->w[3], (uint32_t)bus_of(key));
    EXPECT_EQ(e->w[8], 11u);
    EXPECT_EQ(e->w[0], 0u);
    EXPECT_EQ(soc_.ast->dummy_count, 1u);
    EXPECT_TRUE(wal_ast_entry_valid(soc_.ast, idx));
}

TEST_F(WalAst, DummyAllocationOnAFullTableReturnsEight)
{
    cfg_.table_size = 4;
    attach();
    wal_peer p{};
    qcache_peer q{};
    void *key = peer_key(p, q, 12);
    // Four slots take one bitmap byte, and 0x0F marks all of them used without placing any entry.
    memset(soc_.ast->ast_entry_valid_bmap, 0x0F, 1);
    uint16_t idx = 0;
    EXPECT_EQ(ar_wal_ast_dummy_alloc_peer(soc_.ast, key, &idx, 12), 8u);
    EXPECT_EQ(idx, WAL_AST_INDEX_NONE);
    EXPECT_EQ(soc_.ast->dummy_count, 0u);
}

/* ---- bounded access ---------------------------------------------------------------------------- */

TEST_F(WalAst, GetEntryIsBoundedByTheTableSize)
{
    // Before attach the soc holds no table, and the lookup must return null instead of computing
    // an address from it.
    EXPECT_EQ(wal_ast_get_entry(0, 0), nullptr) << "no table";
    attach();
    EXPECT_EQ(wal_ast_get_entry(0, 0), &soc_.ast->entries[0]);
    EXPECT_EQ(wal_ast_get_entry(0, 255), &soc_.ast->entries[255]);
    EXPECT_EQ(wal_ast_get_entry(0, 256), nullptr);
    EXPECT_EQ(wal_ast_get_entry(0, 0x8000), nullptr);
    EXPECT_EQ(wal_ast_get_entry(0, 0xFFFF), nullptr);
    // Asking for the on-chip table when there is none falls back to the primary, so the bound that
    // applies is 256, not 64.
    EXPECT_EQ(wal_ast_get_entry(1, 255), &soc_.ast->entries[255]) << "no on-chip table: the primary";
    EXPECT_EQ(wal_ast_get_valid_entry(soc_.ast, 256), nullptr);
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(wal_peer_copy_mac_addr(&pdev0_, 256, mac), -1);
    // The buffer started with 1 and 6 in these bytes. The OR is 0 only if both were cleared, so a
    // failed copy does not leave the caller's old address behind.
    EXPECT_EQ(mac[0] | mac[5], 0);
    EXPECT_EQ(wal_peer_copy_mac_addr(&pdev0_, 0xFFFF, mac), -1);
}

struct rx_case {
    const char *name;
    // The sum with the placed index is formed in 32 bits, wider than the index itself, so values
    // no 16-bit index could hold can be tried.
    uint32_t index_delta; /* added to the placed index */
    uint32_t qflags;
    bool clear_valid;
    bool clear_enable;
    bool found;
};

TEST_F(WalAst, ReceiveIndexIsCheckedBeforeUse)
{
    // Both deltas are multiples of 256. An index reduced by the table mask would land on the live
    // entry again and be accepted, so these rows fail unless the full value is compared with the
    // table size.
    const rx_case cases[] = {
        {"live", 0, 0, false, false, true},
        {"beyond table", 256, 0, false, false, false},
        {"huge", 0x7FFFFF00u, 0, false, false, false},
        {"not valid", 0, 0, true, false, false},
        {"not enabled", 0, 0, false, true, false},
        {"delete in progress", 0, QPEER_F_DELETE_IN_PROGRESS, false, false, false},
        {"delete confirmed", 0, QPEER_F_DELETE_CONFIRMED, false, false, false},
    };
    for (const rx_case &c : cases) {
        SCOPED_TRACE(c.name);
        attach();
        wal_peer p{};
        qcache_peer q{};
        void *key = peer_key(p, q, 13);
        const uint8_t mac[6] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50};
        uint16_t idx;
        ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, key, &idx, 13, 0), 0u);
        // The delete flags belong to the peer and not to the entry, so the lookup has to follow
        // the entry to its peer and refuse one that is being deleted.
        q.qpeer_flags = c.qflags;
        // The valid bit and the enable bit are cleared one at a time, with the other left set:
        // either of them missing is enough for a refusal.
        if (c.clear_valid)
            soc_.ast->ast_entry_valid_bmap[idx >> 3] &= (uint8_t)~(1u << (idx & 7));
        if (c.clear_enable)
            soc_.ast->entries[idx].w[1] = soc_.ast->entries[idx].w[1] & ~WAL_AST_W1_ENABLED;
        EXPECT_EQ(wal_ast_rx_check_peer(soc_.ast, idx + c.index_delta), c.found ? &p : nullptr);
    }
    EXPECT_EQ(wal_ast_rx_check_peer(nullptr, 0), nullptr);
}

TEST_F(WalAst, FreeOutOfRangeIsThree)
{
    attach();
    // 256 is the first index past the table. An index out of range is refused with 3, while one in
    // range that is not valid stops the program, as the death test below shows.
    EXPECT_EQ(wal_ast_free_entry(soc_.ast, 256), 3u);
    EXPECT_EQ(wal_ast_free_entry(soc_.ast, 0xFFFF), 3u);
}

// This is the body of the child process. It cannot use the fixture, so it sets up its own arenas,
// soc and a table of 16 slots, where index 3 is in range but was never placed.
void free_unplaced_child()
{
    errPdInit();
    plat_test::print_desc_on_exit();
    static uint8_t mem[2][1 << 16];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, mem[0], sizeof(mem[0]), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, mem[1], sizeof(mem[1]), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    static wal_soc soc;
    wal_ast_attach_cfg cfg{};
    cfg.table_size = 16;
    cfg.depth = 4;
    wal_ast_attach(&soc, &cfg);
    wal_ast_free_entry(soc.ast, 3);
}

TEST(WalAstDeath, FreeingAnEntryThatIsNotValidStops)
{
    // In this style the child starts the test program anew and runs only this test, so it inherits
    // no state from tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(free_unplaced_child(), ExitedWithCode(plat_test::EXIT_CODE_FATAL),
                "msg=<Assertion \\(\\(\\(ast_handle\\)->ast_entry_valid_bmap\\[\\(\\(ast_index\\) >> 0x3\\)\\]\\) & "
                "\\(1 << \\(\\(ast_index\\) & 0x7\\)\\)\\) failed> file=<wal_ast>");
}

/* ---- the link address of a multi-link peer's link ----------------------------------------- */

/* A link off the primary's chip receives towards that chip: the entry's
 * receive mode on, its code naming the primary's chip from the link's
 * own (5 the next of the group's three chips, 6 the one before), as the
 * end of a primary migration leaves a link in that place. */
TEST_F(WalAst, MultiLinkLinkAddressGetsTheForwardingBitsOnAStationAndTheReceiveModeOffThePrimaryChip)
{
    attach();
    struct row {
        const char *name;
        uint32_t vdev_type;
        bool mcast_link;
        // chips is a bitmap of the group's chips, so 0x3 is chips 0 and 1, 0x6 is 1 and 2, and 0x5
        // is 0 and 2.
        uint32_t chips, own_chip, primary_chip;
        bool fwd;
        int rx_code; /* -1: the receive mode stays as it was */
    };
    // The codes follow the order 0, 1, 2, 0: the code is 5 when (own_chip + 1) mod 3 is the
    // primary's chip, otherwise 6. For own chip 2 and primary 0, (2 + 1) mod 3 = 0 gives 5; for
    // chip 0 and primary 2 it gives 6.
    const row rows[] = {
        {"station link", WAL_VDEV_TYPE_STA, false, 0x1, 0, 0, true, -1},
        {"station multicast link", WAL_VDEV_TYPE_STA, true, 0x1, 0, 0, false, -1},
        {"access point", WAL_VDEV_TYPE_AP, false, 0x1, 0, 0, false, -1},
        {"primary on the partner chip", WAL_VDEV_TYPE_STA, false, 0x3, 0, 1, true, 5},
        {"primary here, links on two chips", WAL_VDEV_TYPE_AP, false, 0x3, 0, 0, false, -1},
        {"chip 1, primary on chip 0", WAL_VDEV_TYPE_AP, false, 0x3, 1, 0, false, 6},
        {"chip 1, primary on chip 2", WAL_VDEV_TYPE_AP, false, 0x6, 1, 2, false, 5},
        {"chip 2, primary on chip 0", WAL_VDEV_TYPE_AP, false, 0x5, 2, 0, false, 5},
        {"chip 0, primary on chip 2", WAL_VDEV_TYPE_AP, false, 0x5, 0, 2, false, 6},
    };
    // The chip's own number sits in the low three bits of this global word. The whole word is
    // saved here and written back at the end, because other tests read the same buffer.
    const uint32_t cfg_word = g_platform_mlo_cfg_buf.cfg_word;
    // The table is attached once for all rows and keeps their entries, so each row needs its own
    // id. The id is also the last address byte, which keeps a row from meeting the address of an
    // earlier one.
    uint16_t id = 20;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        g_platform_mlo_cfg_buf.cfg_word = (cfg_word & ~7u) | r.own_chip;
        wal_peer p{};
        qcache_peer q{};
        const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, (uint8_t)id};
        wal_ast_entry *e = placed_peer(p, q, id, mac);
        ASSERT_NE(e, nullptr);
        const uint16_t idx = p.ast_index;
        vdev_.vdev_type = r.vdev_type;
        e->w[2] = e->w[2] | (0xFu << 13); /* stale bits the forwarding bits replace */
        // The snapshot is taken after the stale bits are set. The expected word is built from it,
        // so any bit outside the two groups that changed would show up as a mismatch.
        const uint32_t w2 = e->w[2];
        wal_ml_peer ml{};
        ml.links[0].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | (r.mcast_link ? WAL_ML_LINK_MCAST : 0u) |
                                r.own_chip << WAL_ML_LINK_CHIP_SHIFT;
        ml.chip_bitmap = (uint8_t)r.chips;
        ml.id_word = r.primary_chip << WAL_ML_ID_PRIMARY_CHIP_SHIFT;
        wal_ml_peer_cfg cfg{};
        const uint8_t peer_mld[6] = {0x06, 1, 2, 3, 4, 5}, own_mld[6] = {0x0A, 9, 8, 7, 6, 5};
        memcpy(cfg.peer_mld, peer_mld, 6);
        memcpy(cfg.own_mld, own_mld, 6);
        wal_ml_peer_link_addr_setup(&p, &ml, &cfg);
        EXPECT_EQ(0, memcmp(p.ml_peer_mld, peer_mld, 6));
        EXPECT_EQ(0, memcmp(p.ml_own_mld, own_mld, 6));
        EXPECT_EQ(p.ml_addr_flags, WAL_PEER_ML_ADDR_RX | WAL_PEER_ML_ADDR_TID);
        EXPECT_EQ(wal_ast_find_index(&pdev0_, mac), idx) << "the link address keeps its one entry";
        uint32_t want = w2;
        if (r.fwd)
            want = (want & ~WAL_AST_W2_ML_FWD_CLEAR) | WAL_AST_W2_ML_FWD_SET;
        // The two changes are independent: a station link with its primary on the partner chip
        // gets both the forwarding bits and the receive mode.
        if (r.rx_code >= 0)
            want = (want & ~WAL_AST_W2_RX_MODE_CODE_MASK) | WAL_AST_W2_RX_MODE_ON |
                   (uint32_t)r.rx_code << WAL_AST_W2_RX_MODE_CODE_SHIFT;
        EXPECT_EQ(e->w[2], want);
        id++;
    }
    g_platform_mlo_cfg_buf.cfg_word = cfg_word;
}

TEST_F(WalAst, PeerParameter0x40SetsTheEntrysReceiveAttributesFromTheValuesLowSixBits)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x30};
    wal_ast_entry *e = placed_peer(p, q, 30, mac);
    ASSERT_NE(e, nullptr);
    struct row {
        uint32_t value, a, b;
    };
    // The low five bits of the value are a and bit 5 is b. 0x25 is binary 100101, so a is 5 and b
    // is 1; 0xFFFFFFC3 has 000011 in its low six bits, and the ones above must be ignored.
    for (const row &r : {row{0x25, 5, 1}, row{0x1F, 0x1F, 0}, row{0xFFFFFFC3u, 3, 0}}) {
        SCOPED_TRACE(r.value);
        e->w[2] = e->w[2] | 0x60u; /* bits 5-6 follow c, which is 0 */
        const uint32_t w2 = e->w[2];
        wal_peer_set_param_active(&p, 0x40, r.value);
        // a lands in bits 0-4 and b in bit 7, with bits 5-6 cleared and everything above the low
        // byte kept. For 0x25 the low byte becomes 0x85.
        EXPECT_EQ(e->w[2], (w2 & ~0xFFu) | r.a | r.b << 7);
    }
}

/* ---- the multicast link of a multi-link BSS peer ------------------------------------------------ */

TEST_F(WalAst, MovingTheMulticastLinkMarksTheNewLinkAndSetsTheForwardingBitsOnlyAwayFromTheCurrentOne)
{
    attach();
    wal_peer p{};
    qcache_peer q{};
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x31};
    ASSERT_NE(placed_peer(p, q, 31, mac), nullptr);
    uint16_t midx = WAL_AST_INDEX_NONE;
    // The multicast entry shares address and key record with the unicast one, and it is the entry
    // whose forwarding bits the move changes.
    ASSERT_EQ(wal_ast_alloc_peer(&pdev0_, mac, p.sw_peer_key, &midx, 31, WAL_AST_FLAG_MCAST), 0u);
    wal_ast_entry *m = wal_ast_get_entry(0, midx);
    ASSERT_NE(m, nullptr);
    wal_ml_peer ml{};
    kora_mutex_init(&ml.mutex);
    // The link's index and its hardware link number differ: index 0 has number 1 and index 1 has
    // number 3. The update takes hardware numbers, while the expected marks are given by index.
    ml.links[0].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_MCAST | 1u << WAL_ML_LINK_HW_SHIFT;
    ml.links[1].link_word = WAL_ML_LINK_VALID | 3u << WAL_ML_LINK_HW_SHIFT;
    q.ml_peer = &ml;
    q.qpeer_flags = QPEER_F_ML_LINK;
    vdev_.vdev_type = WAL_VDEV_TYPE_STA;
    struct row {
        const char *name;
        uint32_t current, next;
        uint32_t mcast_links; /* link indexes marked after the move */
        bool fwd;
    };
    // The rows run on the same record, each starting from the marks left by the one before. In the
    // last, hardware link 5 belongs to neither link, so the old mark goes and no new one is set,
    // yet the move still succeeds.
    const row rows[] = {
        {"away from the current link", 1, 3, 0x2, true},
        {"to the current link", 3, 3, 0x2, false},
        {"back to link 0", 3, 1, 0x1, true},
        {"to a hardware link of no link", 1, 5, 0x0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        /* Every bit the move clears set, and bits it keeps. */
        m->w[2] = 0x1FFFFu | 0xA5000000u;
        // The count of reorder commands keeps growing, so the check uses the difference across a
        // single move.
        const uint32_t reo = whal_reo_ast_asked_get().count;
        ASSERT_EQ(wal_ml_peer_mcast_link_update(r.current, r.next, &p), WAL_ML_MCAST_OK);
        uint32_t marked = 0;
        for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
            marked |= (ml.links[i].link_word & WAL_ML_LINK_MCAST) ? 1u << i : 0u;
        EXPECT_EQ(marked, r.mcast_links);
        /* Bits 0, 9 and 11-16 are the move's: 9, 11, 12 set away from the
         * current link, all clear otherwise. */
        const uint32_t keep = 0xA5000000u | 0x1FFFFu & ~(1u << 0 | 1u << 9 | 0x3Fu << 11);
        // The kept part is 0xA50005FE. A move away from the current link adds bits 9, 11 and 12
        // and gives 0xA5001FFE; a move to the current link leaves the kept part as it is.
        EXPECT_EQ(m->w[2], keep | (r.fwd ? (1u << 9 | 1u << 11 | 1u << 12) : 0u));
        EXPECT_EQ(whal_reo_ast_asked_get().count - reo, 1u);
        EXPECT_EQ(whal_reo_ast_asked_get().last_index, midx);
    }
    struct refusal {
        const char *name;
        // make breaks one precondition and undo restores it, so each refusal is tested with
        // everything else in order.
        std::function<void()> make, undo;
    };
    const refusal refusals[] = {
        {"an access point vdev without flag 20 or 25",
         [&] { vdev_.vdev_type = WAL_VDEV_TYPE_AP; },
         [&] { vdev_.vdev_type = WAL_VDEV_TYPE_STA; }},
        {"no multi-link record", [&] { q.qpeer_flags = 0; }, [&] { q.qpeer_flags = QPEER_F_ML_LINK; }},
        {"no multicast entry", [&] { m->w[1] &= ~WAL_AST_W1_MCAST; }, [&] { m->w[1] |= WAL_AST_W1_MCAST; }},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        r.make();
        m->w[2] = 0x1FFFFu;
        // Both link words are folded into one value for the comparison after the call. A refused
        // move must leave the marks and the entry's word as they were.
        const uint32_t before = ml.links[0].link_word | ml.links[1].link_word << 1;
        EXPECT_EQ(wal_ml_peer_mcast_link_update(1, 3, &p), WAL_ML_MCAST_REFUSED);
        r.undo();
        EXPECT_EQ(m->w[2], 0x1FFFFu);
        EXPECT_EQ(ml.links[0].link_word | ml.links[1].link_word << 1, before);
    }
    /* An access point vdev with flag 20 moves it. */
    vdev_.vdev_type = WAL_VDEV_TYPE_AP;
    vdev_.flags |= WAL_VDEV_FLAG_BIT20;
    // The same access point vdev type that was refused above is accepted once the flag is set, so
    // the refusal depends on type and flag together.
    EXPECT_EQ(wal_ml_peer_mcast_link_update(3, 1, &p), WAL_ML_MCAST_OK);
    EXPECT_EQ(wal_ml_peer_mcast_link_update(3, 1, nullptr), WAL_ML_MCAST_REFUSED);
}

} // namespace
