// SRNG rings: producer and consumer index arithmetic as tables of ring
// positions, the cache work and pointer publishing they cause, the register
// programming of hardware endpoints (golden, from the register write log),
// hostile remote pointers, idle tests, and whole exchanges with the hardware
// model playing the other end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "platform/mem/platform_allocram.h"
#include "tests/platform/plat_test_util.h"
#include "whal/whal_sring.h"

namespace {

using hw_model::hw_write;

/* Ring memory and pointer words, reachable by bus address through a row of
 * the memory-region table. */
constexpr uint64_t kBus = 0x2A00100000ull;
alignas(64) uint8_t g_mem[16384];
constexpr uint32_t kRingOff = 0;       /* ring entries */
constexpr uint32_t kHpOff = 8192;      /* head word (and its neighbour) */
constexpr uint32_t kTpOff = 8256;      /* tail word; the word before it at 8252 */

uint32_t va(uint32_t off) { return (uint32_t)(uintptr_t)(g_mem + off); }
uint32_t *word(uint32_t off) { return reinterpret_cast<uint32_t *>(g_mem + off); }

constexpr uint32_t kGroupP = hw_srng::MAC_WINDOW + 0x17000u; /* hardware producer group */
constexpr uint32_t kGroupC = hw_srng::MAC_WINDOW + 0x17100u; /* hardware consumer group */

class Sring : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_row_set(MEM_REGION_SLOT8, mem_region{va(0), kBus, sizeof(g_mem), 0, 0, 0, 0, "T"});
        memset(g_mem, 0, sizeof(g_mem));
        hw_model::reset();
        ASSERT_TRUE(hw_srng::add_group(kGroupP));
        ASSERT_TRUE(hw_srng::add_group(kGroupC));
        kora_sim::cache_log_clear();
    }
    void TearDown() override
    {
        hw_srng::remove_group(kGroupP);
        hw_srng::remove_group(kGroupC);
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_);
    }

    /* A ring of E x N words at kRingOff with its pointer words; endpoints
     * chosen by the caller. */
    whal_sring make(uint16_t e, uint16_t n, bool fw_prod, bool fw_cons)
    {
        whal_sring r;
        whal_sring_record_init(&r, 7, 0, e, n, 0);
        r.base = va(kRingOff);
        r.head_ptr = va(kHpOff);
        r.tail_ptr = va(kTpOff);
        if (fw_prod)
            whal_sring_fw_ep_init(&r.ep[0]);
        else
            whal_ring_params_init(&r.ep[0], kGroupP);
        if (fw_cons)
            whal_sring_fw_ep_init(&r.ep[1]);
        else
            whal_ring_params_init(&r.ep[1], kGroupC);
        return r;
    }

    static std::vector<kora_sim::cache_op> ops_on_ring(int op)
    {
        std::vector<kora_sim::cache_op> out;
        for (const auto &c : kora_sim::cache_log())
            if (c.op == op && c.addr >= va(kRingOff) && c.addr < va(kHpOff))
                out.push_back(c);
        return out;
    }

private:
    mem_region saved_;
};

/* ---- firmware producer, hardware consumer ---------------------------------------- */

struct WriteCase {
    const char *name;
    uint16_t e, n;
    uint32_t head;      /* entry */
    uint32_t tail_raw;  /* the consumer's tail word as the hardware left it */
    uint32_t free_entries, contig_entries;
    bool nocopy3_ok;
    uint32_t write3_entries;
    uint32_t head_after; /* entry; published unless write3_entries is 0 */
    uint32_t clean_ranges;
    uint32_t bad_ptrs;
};

const WriteCase kWriteCases[] = {
    {"empty", 2, 8, 0, 0, 7, 7, true, 3, 3, 1, 0},
    {"head N-2 tail 3", 4, 8, 6, 12, 4, 2, false, 3, 1, 2, 0},
    {"full: head N-1 tail 0", 3, 5, 4, 0, 0, 0, false, 0, 4, 0, 0},
    {"tail ahead of head", 1, 16, 2, 5, 2, 2, false, 2, 4, 1, 0},
    {"one entry to the end, head wraps to 0", 8, 4, 3, 8, 1, 1, false, 1, 0, 1, 0},
    {"hostile tail past the ring", 4, 8, 2, 32, 0, 0, false, 0, 2, 0, 2},
    {"hostile tail off an entry", 4, 8, 2, 5, 0, 0, false, 0, 2, 0, 2},
    {"hostile tail all ones", 4, 8, 7, 0xFFFFFFFFu, 0, 0, false, 0, 7, 0, 2},
};

TEST_F(Sring, ProducerPositions)
{
    for (const WriteCase &c : kWriteCases) {
        SCOPED_TRACE(c.name);
        whal_sring r = make(c.e, c.n, true, false);
        const uint32_t e_bytes = c.e * 4u;
        *word(kTpOff) = c.tail_raw;

        r.ep[0].rw_state.hp = (uint16_t)(c.head * c.e);
        whal_sring_start_write(&r);
        EXPECT_EQ(whal_sring_space_avail(&r, 0), c.free_entries * e_bytes);
        EXPECT_EQ(whal_sring_space_avail(&r, 1), c.contig_entries * e_bytes);
        void *p = whal_sring_write_nocopy(&r, 3 * e_bytes);
        EXPECT_EQ(p != nullptr, c.nocopy3_ok);
        if (p != nullptr) {
            EXPECT_EQ(p, g_mem + kRingOff + c.head * e_bytes);
        } else {
            EXPECT_EQ(r.ep[0].rw_state.hp, c.head * c.e) << "a refused nocopy moves nothing";
        }

        /* The same positions again, now copying. */
        whal_sring_reset_ptrs(&r, &r.ep[1]);
        *word(kTpOff) = c.tail_raw;
        *word(kHpOff) = 0xA5A5A5A5u;
        r.ep[0].rw_state.hp = (uint16_t)(c.head * c.e);
        kora_sim::cache_log_clear();
        std::vector<uint32_t> src(3u * c.e);
        for (uint32_t i = 0; i < src.size(); i++)
            src[i] = 0x1000u + i;
        whal_sring_start_write(&r);
        EXPECT_EQ(whal_sring_write(&r, src.data(), 3 * e_bytes), c.write3_entries * e_bytes);
        whal_sring_end_write(&r);
        EXPECT_EQ(r.ep[0].rw_state.idle, 1u);
        EXPECT_EQ(r.ep[0].rw_state.hp, c.head_after * c.e);
        if (c.write3_entries == 0)
            EXPECT_EQ(*word(kHpOff), 0xA5A5A5A5u) << "nothing new: no head written";
        else
            EXPECT_EQ(*word(kHpOff), c.head_after * c.e);
        for (uint32_t k = 0; k < c.write3_entries; k++) {
            uint32_t entry = (c.head + k) % c.n;
            EXPECT_EQ(0, memcmp(g_mem + kRingOff + entry * e_bytes, src.data() + k * c.e, e_bytes)) << k;
        }
        EXPECT_EQ(ops_on_ring(KORA_CACHE_CLEAN).size(), c.clean_ranges);
        EXPECT_EQ(r.bad_ptr_cnt, c.bad_ptrs);
    }
}

TEST_F(Sring, WrappedHeadCleansBothRangesNoCacheFlagAndFirmwareConsumerDoNone)
{
    struct Case {
        const char *name;
        bool fw_cons;
        uint32_t flags;
        std::vector<std::pair<uint32_t, uint32_t>> want; /* ring offset, bytes */
    };
    /* E = 4, N = 8: head at entry 6, tail at 3; three entries written. */
    const Case cases[] = {
        {"hardware consumer", false, 0, {{6 * 16, 32}, {0, 32}}},
        {"entries uncached", false, SRING_ENTRIES_NO_CACHE, {}},
        {"firmware consumer", true, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        whal_sring r = make(4, 8, true, c.fw_cons);
        r.flags |= c.flags;
        r.ep[0].rw_state.hp = 24;
        *word(kTpOff) = 12;
        kora_sim::cache_log_clear();
        uint32_t src[12] = {};
        whal_sring_start_write(&r);
        ASSERT_EQ(whal_sring_write(&r, src, sizeof src), sizeof src);
        whal_sring_end_write(&r);
        auto ops = ops_on_ring(KORA_CACHE_CLEAN);
        ASSERT_EQ(ops.size(), c.want.size());
        for (size_t i = 0; i < ops.size(); i++) {
            EXPECT_EQ(ops[i].addr, va(kRingOff) + c.want[i].first);
            EXPECT_EQ(ops[i].size, c.want[i].second);
        }
        EXPECT_EQ(*word(kHpOff), 4u);
    }
}

TEST_F(Sring, ForwardHpNeedsTotalNotContiguousRoom)
{
    whal_sring r = make(4, 8, true, false);
    r.ep[0].rw_state.hp = 24; /* entry 6 */
    *word(kTpOff) = 12;       /* entry 3: 4 entries free, 2 contiguous */
    whal_sring_start_write(&r);
    EXPECT_EQ(whal_sring_forward_hp(&r, 5 * 16), 0u);
    EXPECT_EQ(whal_sring_forward_hp(&r, 3 * 16), 48u);
    EXPECT_EQ(r.ep[0].rw_state.hp, 4u);
    whal_sring_end_write(&r);
    EXPECT_EQ(*word(kHpOff), 4u);
    EXPECT_EQ(r.hwm, 32u - 16u) << "largest occupancy seen, in words";
}

/* ---- firmware consumer, hardware producer ---------------------------------------- */

struct ReadCase {
    const char *name;
    uint32_t tail;     /* entry */
    uint32_t head_raw; /* the producer's head word */
    uint32_t take;     /* entries per read */
    uint32_t reads;
    uint32_t flags;
    uint32_t unread;   /* entries handed back at the end */
    uint32_t ok_reads;
    bool same_addr;    /* every successful read returned the same entry */
    uint32_t tail_after; /* entry published */
    uint32_t bad_ptrs;
};

/* E = 4, N = 8. */
const ReadCase kReadCases[] = {
    {"peek keeps the tail", 0, 12, 1, 2, SRING_READ_PEEK, 0, 2, true, 0, 0},
    {"two taken, one handed back", 0, 12, 1, 2, 0, 1, 2, false, 1, 0},
    {"read to the head", 1, 12, 1, 3, 0, 0, 2, false, 3, 0},
    {"wrapped: contiguous part first", 6, 4, 3, 1, 0, 0, 0, false, 6, 0},
    {"wrapped: two then one", 6, 4, 2, 2, 0, 0, 1, false, 0, 0},
    {"hand back across the wrap", 7, 8, 1, 2, 0, 2, 2, false, 7, 0},
    {"hand back across the wrap after taking", 6, 8, 2, 2, 0, 2, 2, false, 0, 0},
    {"hostile head past the ring", 2, 32, 1, 1, 0, 0, 0, false, 2, 1},
    {"hostile head off an entry", 2, 5, 1, 1, 0, 0, 0, false, 2, 1},
    {"hostile head all ones", 2, 0xFFFFFFFFu, 1, 1, 0, 0, 0, false, 2, 1},
};

TEST_F(Sring, ConsumerPositions)
{
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.name);
        whal_sring r = make(4, 8, false, true);
        r.ep[1].rw_state.tp = (uint16_t)(c.tail * 4);
        *word(kHpOff) = c.head_raw;
        *word(kTpOff) = 0xA5A5A5A5u;
        kora_sim::cache_log_clear();
        whal_sring_start_read(&r);
        uint32_t ok = 0;
        void *first = nullptr;
        bool same = true;
        for (uint32_t i = 0; i < c.reads; i++) {
            void *p = whal_sring_read_nocopy(&r, c.take * 16, c.flags);
            if (p == nullptr)
                continue;
            EXPECT_GE((uint8_t *)p, g_mem + kRingOff);
            EXPECT_LE((uint8_t *)p + c.take * 16, g_mem + kRingOff + 128) << "inside the ring";
            if (first == nullptr)
                first = p;
            else if (p != first)
                same = false;
            ok++;
        }
        EXPECT_EQ(ok, c.ok_reads);
        if (ok > 1) {
            EXPECT_EQ(same, c.same_addr);
        }
        EXPECT_EQ(ops_on_ring(KORA_CACHE_INVALIDATE).size(), ok) << "each entry handed out is invalidated";
        whal_sring_end_read(&r, c.unread * 16);
        EXPECT_EQ(r.ep[1].rw_state.idle, 1u);
        EXPECT_EQ(*word(kTpOff), c.tail_after * 4);
        EXPECT_EQ(r.bad_ptr_cnt, c.bad_ptrs);
    }
}

TEST_F(Sring, GetHpTpAndIsEmptyReadRemoteWordsEachTime)
{
    whal_sring r = make(4, 8, true, true);
    uint32_t hp = 99, tp = 99;
    *word(kHpOff) = 8;
    *word(kTpOff) = 4;
    whal_sring_get_hp_tp(&r, 1, &hp, &tp);
    EXPECT_EQ(hp, 8u);
    EXPECT_EQ(tp, 0u);
    whal_sring_get_hp_tp(&r, 0, &hp, &tp);
    EXPECT_EQ(hp, 0u);
    EXPECT_EQ(tp, 4u);
    EXPECT_EQ(whal_sring_is_empty(&r, 1), 0u);
    *word(kHpOff) = 0;
    EXPECT_EQ(whal_sring_is_empty(&r, 1), 1u);
    hp = tp = 77;
    whal_sring_get_hp_tp(&r, 2, &hp, &tp);
    EXPECT_EQ(hp, 77u);
    EXPECT_EQ(tp, 77u);
    /* Hardware at both ends: both words, checked. */
    whal_sring h = make(4, 8, false, false);
    *word(kHpOff) = 12;
    *word(kTpOff) = 40;
    whal_sring_get_hp_tp(&h, 0, &hp, &tp);
    EXPECT_EQ(hp, tp);
    EXPECT_EQ(h.bad_ptr_cnt, 1u);
}

/* ---- hardware endpoint programming ------------------------------------------------- */

TEST_F(Sring, HwInitRegisterWritesGolden)
{
    for (uint8_t cls : {0, 1, 2}) {
        SCOPED_TRACE(cls);
        whal_sring r = make(4, 16, false, false);
        r.ring_class = cls;
        /* Producer: defaults, two misc bits, an MSI target. */
        whal_sring_int_defaults(&r.ep[0], &r, 0);
        r.ep[0].hw.misc_bits |= 0x5;
        r.ep[0].hw.msi_addr = 0x3400001000ull;
        r.ep[0].hw.msi_data = 0x55;
        /* Consumer: software interrupt mode, a low threshold. */
        r.ep[1].hw.sw_int_mode = 1;
        r.ep[1].hw.int_timer = 64;
        r.ep[1].hw.int_batch = 0x8003; /* 15 bits used */
        r.ep[1].hw.int_low = 3;
        r.cfg_b = 1;
        hw_model::write_log_clear();
        whal_sring_ensure_rw_state(&r, 0);
        whal_sring_ensure_rw_state(&r, 1);

        const uint32_t P = kGroupP, C = kGroupC;
        const uint32_t base_lo = (uint32_t)kBus + kRingOff, hp_lo = (uint32_t)kBus + kHpOff,
                       tp_lo = (uint32_t)kBus + kTpOff;
        std::vector<hw_write> want = {
            {P + 0x00, base_lo}, {P + 0x04, 0x2Au | (64u << 8)}, {P + 0x08, 4},
            {P + 0x10, 0x40u | (0x5u << 2) | 0x2u}, {P + 0x14, hp_lo}, {P + 0x18, 0x2A},
            {P + 0x24, (64u << 16) | 4u}};
        if (cls <= 1) {
            want.push_back({P + 0x48, 0x00001000u});
            want.push_back({P + 0x4C, 0x34u | 0x100u});
            want.push_back({P + 0x50, 0x55});
        }
        want.push_back({P + 0x2C, 0});
        std::vector<hw_write> cons = {
            {C + 0x00, base_lo}, {C + 0x04, 0x2Au | (64u << 8)}, {C + 0x08, 4},
            {C + 0x10, 0x40u | 0x2u}, {C + 0x1C, tp_lo}, {C + 0x20, 0x2A},
            {C + 0x30, (64u << 16) | (1u << 15) | 3u}, {C + 0x34, 3}, {C + 0x3C, 0}};
        want.insert(want.end(), cons.begin(), cons.end());
        EXPECT_EQ(hw_model::write_log(), want);
    }
}

TEST_F(Sring, FirmwareEndpointIsNotProgrammedAndNoLowThresholdMeansNoTimer)
{
    whal_sring r = make(4, 8, true, false);
    r.ep[1].hw.int_timer = 64;
    hw_model::write_log_clear();
    whal_sring_ensure_rw_state(&r, 0);
    EXPECT_TRUE(hw_model::write_log().empty());
    whal_sring_config_hw_intr(&r, 1);
    std::vector<hw_write> want = {{kGroupC + 0x30, 0}, {kGroupC + 0x34, 0}};
    EXPECT_EQ(hw_model::write_log(), want);
}

TEST_F(Sring, ForwardingConfigGolden)
{
    whal_sring r = make(4, 8, false, false);
    r.ep[0].hw.fwd_mode = 1;
    r.ep[0].hw.fwd_ctrl = 0xFFFFFFFFu;
    r.ep[0].hw.fwd_addr = 0x0000000312345678ull;
    r.flags |= SRING_TAIL_PTR_DMA_ADDR_VALID;
    r.tail_ptr = 0x55AABBCC00ull;
    hw_model::write_log_clear();
    whal_sring_fwd_config(&r, 0);
    r.ep[0].hw.fwd_mode = 3;
    whal_sring_fwd_config(&r, 0);
    std::vector<hw_write> want = {{kGroupP + 0x74, 0xFFFF7E7Eu}, {kGroupP + 0x7C, 0x12345678u},
                                  {kGroupP + 0x80, 0x13u},       {kGroupP + 0x84, 0xAABBCC00u},
                                  {kGroupP + 0x88, 0x55u}};
    EXPECT_EQ(hw_model::write_log(), want);
}

/* ---- idle, enable, pointer reset ------------------------------------------------------ */

TEST_F(Sring, IsIdleTable)
{
    struct Case {
        uint8_t ring_id;
        uint32_t variant, misc, extra;
        uint32_t want;
    };
    const Case cases[] = {
        {5, 0, 0x80, 0, 1},       {5, 0, 0x00, 0, 0},         {5, 0, 0x3F80, 0, 1},
        {34, 0, 0x00, 0, 1},      {34, 0, 0x0100, 0, 0},      {34, 0, 0x80, 0x100, 0},
        {34, 0, 0x80, 0x80, 0},   {34, 0, 0x80, 0x200, 1},    {34, 1, 0x00, 0, 0},
        {3, 1, 0x00, 0, 1},       {3, 1, 0x00, 0x80, 0},      {3, 0, 0x80, 0, 1},
    };
    for (const Case &c : cases) {
        whal_sring r = make(4, 8, false, false);
        r.ring_id = c.ring_id;
        uint32_t extra = c.ring_id == 34 ? 0xE5A3C578u : 0xE5A38184u;
        hw_model::poke(extra, c.extra);
        EXPECT_EQ(whal_sring_is_idle(&r, c.misc, c.variant), c.want)
            << "ring " << +c.ring_id << " variant " << c.variant << " misc " << c.misc;
        hw_model::poke(extra, 0);
    }
}

TEST_F(Sring, DisablePollsIdleAndEnableSetsTheBitEvenWhenBusy)
{
    hwio_write(kGroupP + 0x10, 0x43);
    hw_srng::set_status(kGroupP, false, 0x3);
    EXPECT_EQ(hwio_read(kGroupP + 0x10), 0x343u) << "busy bits, not idle";
    whal_sring_hw_disable(kGroupP);
    EXPECT_EQ(hw_model::peek(kGroupP + 0x10) & 0x40u, 0u);
    whal_sring_hw_enable(kGroupP);
    EXPECT_EQ(hw_model::peek(kGroupP + 0x10) & 0x40u, 0x40u);
    hw_srng::set_status(kGroupP, true, 0);
    EXPECT_EQ(hwio_read(kGroupP + 0x10), 0xC3u);
}

TEST_F(Sring, StopResetsPointersAndStartRestoresInterrupts)
{
    whal_sring r = make(4, 8, false, true);
    whal_sring_int_defaults(&r.ep[0], &r, 0);
    whal_sring_ensure_rw_state(&r, 0);
    *word(kHpOff) = 12;
    *word(kTpOff) = 8;
    *word(kTpOff - 4) = 4;
    r.ep[1].rw_state.tp = 8;
    whal_sring_ep_stop(&r, 0);
    EXPECT_EQ(*word(kHpOff), 0u);
    EXPECT_EQ(*word(kTpOff), 0u);
    EXPECT_EQ(*word(kTpOff - 4), 0u);
    EXPECT_EQ(r.ep[1].rw_state.tp, 0u);
    EXPECT_EQ(hw_model::peek(kGroupP + 0x24), 0u);
    EXPECT_EQ(hw_model::peek(kGroupP + 0x10) & 0x40u, 0u);
    whal_sring_ep_start(&r, 0);
    EXPECT_EQ(hw_model::peek(kGroupP + 0x24), (64u << 16) | 4u);
    EXPECT_EQ(hw_model::peek(kGroupP + 0x10) & 0x40u, 0x40u);
}

TEST_F(Sring, SnapshotAndRestoreOfAHardwareProducer)
{
    whal_sring r = make(4, 8, false, true);
    whal_sring_int_defaults(&r.ep[0], &r, 0);
    whal_sring_ensure_rw_state(&r, 0);
    *word(kHpOff) = 20;
    *word(kTpOff) = 8;
    whal_sring_hw_snapshot(&r);
    EXPECT_EQ(r.ep[0].hw.saved_hp, 20u);
    EXPECT_EQ(r.ep[0].hw.saved_tp, 8u);
    *word(kTpOff) = 0;
    whal_sring_hw_restore(&r);
    EXPECT_EQ(*word(kTpOff - 4), 20u);
    EXPECT_EQ(*word(kTpOff), 8u);
    EXPECT_EQ(r.ep[0].hw.saved_hp, 0u);
    EXPECT_EQ(hw_model::peek(kGroupP + 0x24), (64u << 16) | 4u);
}

TEST_F(Sring, MsiEnableTogglesBit8OnlyForClassZeroAndOne)
{
    for (uint8_t cls : {0, 1, 5}) {
        whal_sring r = make(4, 8, false, true);
        r.ring_class = cls;
        hwio_write(kGroupP + 0x48, 0x1000);
        hwio_write(kGroupP + 0x4C, 0x34);
        whal_sring_msi_enable(&r, 1);
        EXPECT_EQ(hwio_read(kGroupP + 0x4C), cls <= 1 ? 0x134u : 0x34u) << +cls;
        whal_sring_msi_enable(&r, 0);
        EXPECT_EQ(hwio_read(kGroupP + 0x4C), 0x34u) << +cls;
    }
    whal_sring r = make(4, 8, false, true);
    hwio_write(kGroupP + 0x48, 0);
    hwio_write(kGroupP + 0x4C, 0x34);
    whal_sring_msi_enable(&r, 1);
    EXPECT_EQ(hwio_read(kGroupP + 0x4C), 0x34u) << "no MSI address: nothing";
}

/* ---- end to end with the model ---------------------------------------------------------- */

TEST_F(Sring, ModelProducerToFirmwareConsumerAndBack)
{
    /* Hardware produces, firmware consumes. */
    whal_sring in = make(2, 4, false, true);
    whal_sring_int_defaults(&in.ep[0], &in, 0);
    whal_sring_ensure_rw_state(&in, 0);
    const uint32_t e[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(hw_srng::produce(kGroupP, e, 4, *word(kTpOff)), 3u) << "one entry stays empty";
    whal_sring_start_read(&in);
    EXPECT_EQ(whal_sring_data_avail(&in, 0), 24u);
    auto *p = static_cast<uint32_t *>(whal_sring_read_nocopy(&in, 16, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 1u);
    EXPECT_EQ(p[3], 4u);
    whal_sring_end_read(&in, 0);
    EXPECT_EQ(*word(kTpOff), 4u);
    EXPECT_EQ(hw_srng::produce(kGroupP, e + 6, 1, *word(kTpOff)), 1u);
    whal_sring_start_read(&in);
    EXPECT_EQ(whal_sring_data_avail(&in, 0), 16u);
    EXPECT_EQ(whal_sring_data_avail(&in, 1), 16u);
    whal_sring_end_read(&in, 0);

    /* Firmware produces, hardware consumes. */
    memset(g_mem, 0, kHpOff + 512);
    whal_sring out = make(2, 4, true, false);
    whal_sring_ensure_rw_state(&out, 1);
    whal_sring_start_write(&out);
    EXPECT_EQ(whal_sring_write(&out, e, 32), 24u);
    whal_sring_end_write(&out);
    std::vector<uint32_t> got;
    EXPECT_EQ(hw_srng::consume(kGroupC, *word(kHpOff), &got), 3u);
    EXPECT_EQ(got, std::vector<uint32_t>(e, e + 6));
    EXPECT_EQ(hw_srng::tail(kGroupC), 6u);
    whal_sring_start_write(&out);
    EXPECT_EQ(whal_sring_space_avail(&out, 0), 24u);
    whal_sring_end_write(&out);
}

TEST_F(Sring, ModelRefusesARingOutsideMemory)
{
    whal_sring r = make(2, 4, false, true);
    r.base = 0x7700000000ull;
    r.flags |= SRING_BASE_DMA_ADDR_VALID;
    whal_sring_ensure_rw_state(&r, 0);
    const uint32_t e[2] = {1, 2};
    EXPECT_EQ(hw_srng::produce(kGroupP, e, 1, 0), 0u);
}

/* ---- stops -------------------------------------------------------------------------------- */

TEST_F(Sring, SecondOpenStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            whal_sring r = make(4, 8, true, true);
            whal_sring_start_write(&r);
            whal_sring_start_write(&r);
        },
        ::testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "desc line=1445 msg=<Assertion rw_state->idle failed> file=<whal_sring>\n");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

TEST_F(Sring, RingOf65536WordsStopsAtSetUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            whal_sring r;
            whal_sring_record_init(&r, 1, 0, 16, 4096, 0);
        },
        ::testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion \\(uint32_t\\)ring->entry_size \\* ring->num_entries < 65536u failed> "
        "file=<whal_sring>\n");
}

}  // namespace
