// The scheduler's rings laid by the WAL over the chip's memory and run by
// the chip model's scheduler: the rings' registers name their memory by
// bus address; posted commands come back through the FES status ring as
// done TLVs in order, the model's head word in memory leading the MAC
// layer's walk; an entry of another queue pauses its ring with the pending
// bit, which the ring's reset acknowledges; a full FES ring holds the
// rings back, counts the back-pressure episode and lets them go on once
// the MAC layer hands the space back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "chips/pcie/mac.h"
#include "hw/hw_chip_hwsch.h"
#include "hw/hw_chip_ie.h"
#include "hw/hw_chip_mac.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/wal/wal_hwsch_ring.h"
#include "pcie_radio/whal/whal_attach.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "pcie_radio/whal/whal_mac_panic.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_rri_regions.h"

namespace {

using words = std::vector<uint32_t>;

uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }

struct WalHwschRing : ::testing::Test {
    void SetUp() override
    {
        pcie_test::fresh_rri_regions();
        hw_chip::mac_reset();
        whal_hwsch_reset();
        dev_ = whal_dev_setup_mac0(0);
    }
    void TearDown() override
    {
        whal_hwsch_reset();
        hw_chip::mac_reset();
        hw_chip::ie_reset();
        pcie_test::forget_rri_regions();
    }
    /* Posts n commands of queue q (ids of id_queue) and hands them over;
     * their schedule ids as the ring holds them. */
    words post(uint32_t q, uint32_t n, uint32_t id_queue)
    {
        words ids;
        for (uint32_t i = 0; i < n; i++) {
            whal_hwsch_cmd c{};
            EXPECT_NE(wal_hwsch_cmd_build(&c, dev_, id_queue, 3, 0), 0xFFFFFFFFu);
            whal_hwsch_post_cmd(dev_, q, &c, 0);
            ids.push_back(c.hw[0]);
        }
        whal_hwsch_kick_cmd_ring(dev_, q);
        return ids;
    }
    /* The done TLVs the MAC layer walks from the FES ring: {id, queue
     * word}; the tail handed back after the walk. */
    std::vector<words> walk()
    {
        std::vector<words> out;
        for (;;) {
            uint32_t *tlv = nullptr;
            EXPECT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
            if (tlv == nullptr)
                break;
            if (tlv[0] >> 26 == MAC_FES_TLV_TAG_DONE)
                out.push_back({tlv[1], tlv[2]});
            EXPECT_EQ(whal_hwsch_fes_status_advance(0, tlv), 0u);
        }
        whal_hwsch_fes_status_set_tail_idx(dev_, whal_hwsch_fes_status_tail(0));
        return out;
    }
    whal_dev *dev_ = nullptr;
};

TEST_F(WalHwschRing, TheRingsRegistersNameTheirMemoryByBusAddress)
{
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++) {
        SCOPED_TRACE(q);
        const whal_hwsch_cmd_ring *r = whal_hwsch_ring(q);
        ASSERT_NE(r->base, nullptr);
        EXPECT_EQ(r->size, 8u);
        const uint64_t bus = mac(MAC_HWSCH_RING_BASE + 8 * q) | uint64_t{mac(MAC_HWSCH_RING_BASE + 8 * q + 4)} << 32;
        EXPECT_EQ(convert_phys_to_virt(bus), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->base)));
        EXPECT_EQ(mac(MAC_HWSCH_RING_SIZE + 4 * q), 8u);
    }
    const whal_hwsch_fes_ring *f = whal_hwsch_fes();
    EXPECT_EQ(mac(MAC_HWSCH_FES_SIZE), 30u);
    EXPECT_EQ(convert_phys_to_virt(mac(MAC_HWSCH_FES_BASE)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f->base)));
    EXPECT_EQ(convert_phys_to_virt(mac(MAC_HWSCH_FES_SHADOW)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f->shadow_head)));
    /* Unusable sizes are refused before anything is allocated. */
    for (uint32_t e : {0u, 1u, 0x10000u})
        EXPECT_EQ(wal_hwsch_ring_setup(dev_, e, 30), -1) << e;
    EXPECT_EQ(wal_hwsch_ring_setup(dev_, 8, 1), -1);
    EXPECT_EQ(wal_hwsch_ring_setup(nullptr, 8, 30), -1);
    whal_hwsch_cmd c{};
    EXPECT_EQ(wal_hwsch_cmd_build(&c, dev_, 18, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(wal_hwsch_cmd_build(&c, dev_, 2, 11, 0), 0xFFFFFFFFu);
}

TEST_F(WalHwschRing, PostedCommandsComeBackAsDoneTlvsInOrder)
{
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
    const words a = post(2, 3, 2);
    const words b = post(9, 2, 9);
    EXPECT_EQ(mac(MAC_HWSCH_TAIL + 4 * 2), 3u) << "the scheduler took queue 2's entries";
    EXPECT_EQ(hw_chip::hwsch_taken(2), 3u);
    EXPECT_EQ(hw_chip::hwsch_taken(9), 2u);
    EXPECT_EQ(*whal_hwsch_fes()->shadow_head, 15u) << "five TLVs of three words";
    const std::vector<words> done = walk();
    ASSERT_EQ(done.size(), 5u);
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(done[i], (words{a[i], 2u | MAC_FES_TLV_DONE_BIT})) << i;
    for (size_t i = 0; i < 2; i++)
        EXPECT_EQ(done[3 + i], (words{b[i], 9u | MAC_FES_TLV_DONE_BIT})) << i;
    EXPECT_EQ(mac(MAC_HWSCH_FES_TAIL), 15u);
    /* Round the ring: the walk follows a pad TLV at its end. */
    for (int round = 0; round < 3; round++) {
        const words c = post(2, 3, 2);
        const std::vector<words> got = walk();
        ASSERT_EQ(got.size(), 3u) << round;
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ(got[i][0], c[i]) << round;
    }
    EXPECT_EQ(mac(MAC_HWSCH_PENDING), 0u);
}

TEST_F(WalHwschRing, AnEntryOfAnotherQueuePausesItsRingUntilTheReset)
{
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
    (void)post(4, 2, 4);
    (void)post(4, 1, 6);
    EXPECT_EQ(mac(MAC_HWSCH_TAIL + 4 * 4), 2u) << "the tail stays at the wrong entry";
    EXPECT_EQ(mac(MAC_HWSCH_PENDING), 1u << 4);
    EXPECT_EQ(hw_chip::hwsch_paused(), 1u);
    EXPECT_EQ(walk().size(), 2u);
    /* The ring's reset empties it at the tail and acknowledges the bit. */
    whal_hwsch_unpause_ring(dev_, 4, 0);
    EXPECT_EQ(mac(MAC_HWSCH_PENDING), 0u);
    EXPECT_EQ(whal_hwsch_ring(4)->head, 2u);
    const words again = post(4, 2, 4);
    const std::vector<words> done = walk();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0][0], again[0]);
    EXPECT_EQ(mac(MAC_HWSCH_TAIL + 4 * 4), 4u);
}

TEST_F(WalHwschRing, AFullFesRingHoldsTheRingsBackUntilItsSpaceComesBack)
{
    /* Ten words: three TLVs fit, one word stays free. */
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 10), 0);
    hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_HYS, 0);
    const words ids = post(1, 5, 1);
    EXPECT_EQ(mac(MAC_HWSCH_TAIL + 4 * 1), 3u);
    EXPECT_EQ(mac(MAC_HWSCH_HYS), 0x0001u) << "one episode entered, none left";
    EXPECT_EQ(whal_hwsch_detect_fes_back_pressure(dev_), 0u);
    EXPECT_EQ(whal_hwsch_detect_fes_back_pressure(dev_), 1u) << "nothing moved inside the episode";
    std::vector<words> done = walk();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(mac(MAC_HWSCH_HYS), 0x0101u) << "the tail's return ended the episode";
    EXPECT_EQ(mac(MAC_HWSCH_TAIL + 4 * 1), 5u) << "the waiting entries were taken";
    const std::vector<words> rest = walk();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0][0], ids[3]);
    EXPECT_EQ(rest[1][0], ids[4]);
    EXPECT_EQ(whal_hwsch_detect_fes_back_pressure(dev_), 0u);
}

/* The interrupt engine as the image's start leaves it for the
 * transmit-completion source: the source on direct line 8, the direct
 * group enabled.  What the engine shows of the source since. */
constexpr uint32_t k_compl_line = 8;
void engine_for_completions()
{
    hw_chip::ie_reset();
    (void)hw_chip::ie_host_write(hw_chip::IE_BASE + hw_chip::IE_DIRECT_MAP + 4 * k_compl_line,
                                 k_compl_line << 16 | MAC_TX_COMPL_IE_SOURCE);
    (void)hw_chip::ie_host_write(hw_chip::IE_GROUP_DIRECT, 0xFFFFFFFFu);
}
struct compl_seen {
    bool latched;  /* the source's status bit in the engine */
    bool line;     /* line 8's bit in the direct group's status */
    uint32_t msis; /* direct-group MSIs */
};
compl_seen compl_now()
{
    const uint32_t status =
        hw_chip::reg_read(hw_chip::IE_BASE + hw_chip::IE_STATUS + 4 * (MAC_TX_COMPL_IE_SOURCE / 32));
    return {(status >> (MAC_TX_COMPL_IE_SOURCE % 32) & 1u) != 0,
            (hw_chip::reg_read(hw_chip::IE_GROUP_DIRECT + 8) >> k_compl_line & 1u) != 0,
            hw_chip::ie_msi_count(hw_chip::IE_MSI_DIRECT)};
}
/* The group's handler took the line: its status bit written back, the
 * source's latch cleared. */
void compl_served()
{
    (void)hw_chip::ie_host_write(hw_chip::IE_GROUP_DIRECT + 8, 1u << k_compl_line);
    (void)hw_chip::ie_host_write(hw_chip::IE_BASE + hw_chip::IE_CLEAR_PENDING + 4 * (MAC_TX_COMPL_IE_SOURCE / 32),
                                 1u << (MAC_TX_COMPL_IE_SOURCE % 32));
}

/* Each host write after which the scheduler wrote FES status raises the
 * transmit-completion source once, through the engine's direct line and
 * its MSI; a write after which it wrote none raises nothing. */
TEST_F(WalHwschRing, AWriteAfterWhichTheSchedulerWroteFesStatusRaisesTheCompletionSourceOnce)
{
    struct ccase {
        const char *what;
        uint32_t fes_words;
        bool fes_ring; /* false: the FES ring's size cleared */
        uint32_t queue, count, id_queue;
        uint32_t tlvs; /* FES status TLVs written */
    };
    const ccase cases[] = {
        {"three commands taken", 30, true, 2, 3, 2, 3},
        {"one command", 30, true, 9, 1, 9, 1},
        {"an entry of another queue pauses the ring first", 30, true, 4, 1, 6, 0},
        {"no FES ring: taken without status", 30, false, 2, 2, 2, 0},
    };
    for (const ccase &c : cases) {
        SCOPED_TRACE(c.what);
        hw_chip::mac_reset();
        whal_hwsch_reset();
        engine_for_completions();
        ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, c.fes_words), 0);
        if (!c.fes_ring)
            hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_FES_SIZE, 0);
        const uint32_t raised = hw_chip::hwsch_compl_raised();
        (void)post(c.queue, c.count, c.id_queue);
        const bool wrote = c.tlvs != 0;
        const compl_seen seen = compl_now();
        EXPECT_EQ(seen.latched, wrote);
        EXPECT_EQ(seen.line, wrote);
        EXPECT_EQ(seen.msis, wrote ? 1u : 0u);
        EXPECT_EQ(hw_chip::hwsch_compl_raised(), raised + (wrote ? 1u : 0u)) << "once for the whole write";
        if (c.fes_ring)
            EXPECT_EQ(walk().size(), c.tlvs);
    }
    /* A full FES ring (ten words: three TLVs): what fits raises the source;
     * the FES tail handed back lets the waiting entries go, and their
     * status raises it again once the first raise was served; a tail
     * handed back with nothing waiting raises nothing. */
    hw_chip::mac_reset();
    whal_hwsch_reset();
    engine_for_completions();
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 10), 0);
    (void)post(1, 5, 1);
    EXPECT_EQ(compl_now().msis, 1u);
    compl_served();
    EXPECT_FALSE(compl_now().latched);
    EXPECT_EQ(walk().size(), 3u);
    const compl_seen again = compl_now();
    EXPECT_TRUE(again.latched);
    EXPECT_TRUE(again.line);
    EXPECT_EQ(again.msis, 2u);
    compl_served();
    EXPECT_EQ(walk().size(), 2u);
    EXPECT_FALSE(compl_now().latched);
    EXPECT_EQ(compl_now().msis, 2u);
    hw_chip::ie_reset();
}

/* The cache operations logged since the log was cleared. */
std::vector<std::vector<uint32_t>> cache_ops()
{
    std::vector<std::vector<uint32_t>> out;
    for (const kora_sim::cache_op &o : kora_sim::cache_log())
        out.push_back({o.addr, o.size, static_cast<uint32_t>(o.op)});
    return out;
}

uint32_t addr_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST_F(WalHwschRing, PostingCleansTheEntryAndItsTypesTlvBytes)
{
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
    auto *tlv = static_cast<uint8_t *>(cmnos_allocram_soc_arena(2048));
    ASSERT_NE(tlv, nullptr);
    uint64_t bus = 0;
    ASSERT_TRUE(plat_virt_to_phys_find(addr_of(tlv), &bus));
    struct kase {
        uint32_t type, tlv_bytes;
    } const cases[] = {{0, 1508}, {6, 1888}, {10, 1740}, {8, 1388}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.type);
        whal_hwsch_cmd cmd{};
        ASSERT_NE(wal_hwsch_cmd_build(&cmd, dev_, 5, c.type, 0, bus), 0xFFFFFFFFu);
        const uint8_t *entry = whal_hwsch_ring(5)->base + whal_hwsch_ring(5)->head * WHAL_HWSCH_CMD_BYTES;
        kora_sim::cache_log_clear();
        whal_hwsch_post_cmd(dev_, 5, &cmd, 0);
        EXPECT_EQ(cache_ops(),
                  (std::vector<std::vector<uint32_t>>{{addr_of(entry), WHAL_HWSCH_CMD_BYTES, KORA_CACHE_CLEAN},
                                                      {addr_of(tlv), c.tlv_bytes, KORA_CACHE_CLEAN}}));
    }
    /* A command without a TLV buffer cleans its entry alone. */
    whal_hwsch_cmd bare{};
    (void)wal_hwsch_cmd_build(&bare, dev_, 5, 2, 0);
    kora_sim::cache_log_clear();
    whal_hwsch_post_cmd(dev_, 5, &bare, 0);
    EXPECT_EQ(cache_ops().size(), 1u);
    kora_sim::cache_log_clear();
}

TEST_F(WalHwschRing, ATlvBufferRunningPastItsMemoryStopsThePost)
{
    heap_test::fatal_stop s = pcie_test::fatal_child(
        [&] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
            /* The last 100 bytes of the memory that ends highest: too few for
             * a type-0 buffer. */
            uint64_t end = 0;
            for (const plat_mem_region &r : mem_region_tbl)
                if (r.size != 0 && r.paddr + r.size > end)
                    end = r.paddr + r.size;
            whal_hwsch_cmd cmd{};
            (void)wal_hwsch_cmd_build(&cmd, dev_, 1, 0, 0, end - 100);
            whal_hwsch_post_cmd(dev_, 1, &cmd, 0);
        },
        pcie_assert::asserted("whal_hwsch", "whal_hwsch_post_cmd", 541));
    pcie_assert::expect_assert_stop(s, 541);
}

TEST_F(WalHwschRing, APeekInvalidatesTheAvailableWordsThenItsTlv)
{
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
    (void)post(3, 2, 3);
    const uint32_t *base = whal_hwsch_fes()->base;
    kora_sim::cache_log_clear();
    uint32_t *tlv = nullptr;
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    ASSERT_EQ(tlv, base);
    EXPECT_EQ(cache_ops(),
              (std::vector<std::vector<uint32_t>>{{addr_of(base), 4 * 6, KORA_CACHE_INVALIDATE},
                                                  {addr_of(base), 4 + MAC_FES_TLV_DONE_BYTES, KORA_CACHE_INVALIDATE}}));
    kora_sim::cache_log_clear();
}

TEST_F(WalHwschRing, TheSchedulerCountsWaitsStaleHeadsAndTag42TlvsInTheStatistics)
{
    whal_stats_attach();
    whal_mac_stats *st = whal_mac_stats_get();
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
    /* A reset whose head is there at once waits for nothing. */
    (void)post(6, 1, 6);
    (void)walk();
    hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_PENDING, 1u << 6);
    whal_hwsch_unpause_ring(dev_, 6, 0);
    EXPECT_EQ(st->hwsch_unpause_waits, 0u);
    /* One whose hardware head comes late is counted once. */
    whal_hwsch_ring(6)->triggered_head = 3;
    std::thread late([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_HEAD + 4 * 6, 3);
    });
    whal_hwsch_unpause_ring(dev_, 6, 8);
    late.join();
    EXPECT_EQ(st->hwsch_unpause_waits, 1u);

    /* A TLV of tag 42 and a stale shadow head. */
    uint32_t *fes = whal_hwsch_fes()->base;
    const uint32_t at = whal_hwsch_fes_status_tail(0);
    fes[at] = 42u << 26 | 4u << 10;
    fes[at + 1] = 0x4242;
    *whal_hwsch_fes()->shadow_head = at + 2;
    uint32_t *tlv = nullptr;
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    EXPECT_EQ(st->fes_tag42_tlvs, 1u);
    EXPECT_EQ(whal_hwsch_ctx_get()->peek_entry, tlv);
    EXPECT_EQ(whal_hwsch_ctx_get()->peek_header, fes[at]);
    ASSERT_EQ(whal_hwsch_fes_status_advance(0, tlv), 0u);
    hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_FES_HEAD, 0);
    *whal_hwsch_fes()->shadow_head = 0x20DA;
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    EXPECT_EQ(tlv, nullptr) << "nothing behind a tail past 0 is taken for a TLV";
    EXPECT_EQ(st->fes_stale_head, 1u);
    EXPECT_EQ(whal_hwsch_fes()->waiting_for_head, 1u);
    whal_attach_forget();
}

TEST_F(WalHwschRing, APostIsLoggedWhileThePostLogIsOn)
{
    ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
    const uint32_t saved = cmnos_dbg_msg_threshold;
    cmnos_dbg_msg_threshold = 0;
    const char *fmt = "_whal_hwsch_post_cmd id 0x%X, ring_index (%lu): HW head/tail=%lu/%lu, WHAL head/tail=%lu/%lu\n";
    uint32_t m = pcie_log::mark();
    (void)post(7, 1, 7);
    EXPECT_TRUE(pcie_log::find(m, fmt).empty()) << "off at start";
    whal_hwsch_post_log = 1;
    hw_chip::hwsch_hold(7, true);
    m = pcie_log::mark();
    const words ids = post(7, 2, 7);
    const auto l = pcie_log::find(m, fmt);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].args, (words{ids[1], 7, 1, 1, 3, 1}))
        << "id, ring, hardware head and tail before the kick, own head and tail";
    whal_hwsch_post_log = 0;
    cmnos_dbg_msg_threshold = saved;
}

}  // namespace
