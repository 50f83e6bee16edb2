// The statistics types the PCIe-radio image builds with the common layer's
// TLV builders, asked for as the host asks (H2T 16 on the HTT endpoint)
// and read back as the host reads them: type 3 per hardware queue of the
// mask over several buffers, type 8's data-engine counters and type 16's
// SFM records as golden bytes, type 22's per-index records of the pdev or
// of a named peer, and what each type's reset clears.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "hw/hw_mac_stats.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/wal/wal_htt_queue_src.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_htt_rig.h"

namespace {

using bytes = std::vector<uint8_t>;

void add32(bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/* A payload of len bytes: the leading words, then the arrays' words, then
 * zeros. */
bytes payload(size_t len, std::initializer_list<uint32_t> lead, std::initializer_list<std::vector<uint32_t>> arrays)
{
    bytes b;
    for (uint32_t w : lead)
        add32(b, w);
    for (const std::vector<uint32_t> &a : arrays)
        for (uint32_t w : a)
            add32(b, w);
    b.resize(len, 0);
    return b;
}

template <size_t N>
std::vector<uint32_t> v(const uint32_t (&a)[N])
{
    return std::vector<uint32_t>(a, a + N);
}

/* Decodes every confirmation; all but the last say more follows without
 * the done bit. */
std::vector<host::htt_stats_conf> confs(const std::vector<bytes> &msgs)
{
    std::vector<host::htt_stats_conf> out;
    for (const bytes &m : msgs) {
        host::htt_stats_conf c;
        EXPECT_TRUE(host::htt_stats_conf_decode(m.data(), m.size(), c));
        EXPECT_FALSE(c.truncated);
        out.push_back(c);
    }
    for (size_t i = 0; i + 1 < out.size(); i++) {
        EXPECT_EQ(out[i].status, 1u) << i;
        EXPECT_FALSE(out[i].done) << i;
    }
    if (!out.empty())
        EXPECT_TRUE(out.back().done);
    return out;
}

std::vector<host::htt_stats_tlv> all_tlvs(const std::vector<host::htt_stats_conf> &c)
{
    std::vector<host::htt_stats_tlv> t;
    for (const host::htt_stats_conf &x : c)
        t.insert(t.end(), x.tlvs.begin(), x.tlvs.end());
    return t;
}

struct PcieHttShared : ::testing::Test {
    void SetUp() override
    {
        pcie_test::reset_chip();
        pcie_test::map_windows(0);
        saved_window = plat_main_window;
        plat_main_window = pcie_axi_base;
        hw_mac_stats::clear();
    }
    void TearDown() override
    {
        hw_mac_stats::clear();
        plat_main_window = saved_window;
    }
    uint32_t saved_window = 0;
};

void fill_queues()
{
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++) {
        wal_hwq_rec &r = wal_hwq_recs[q];
        for (uint32_t i = 0; i < WAL_HWQ_CNT_WORDS; i++)
            r.cnt[i] = 0x10000u * q + i + 1;
        for (uint32_t i = 0; i < WAL_HWQ_VIEW0_WORDS; i++)
            r.view0[i] = 0x10000u * q + 0x100 + i;
        for (uint32_t i = 0; i < WAL_HWQ_VIEW1_WORDS; i++)
            r.view1[i] = 0x10000u * q + 0x200 + i;
        for (uint32_t i = 0; i < WAL_HWQ_VIEW2_WORDS; i++)
            r.view2[i] = 0x10000u * q + 0x300 + i;
    }
}

/* Type 3: each queue of the mask once, in ascending order, as its counter
 * TLV and its three views (tags 8, 10, 9) with the record's words, over
 * as many buffers as they need; a mask bit beyond the last queue ends
 * with status 1. */
TEST_F(PcieHttShared, HardwareQueuesComeInAscendingOrderWithTheirViewsOverSeveralBuffers)
{
    std::vector<uint32_t> every;
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++)
        every.push_back(q);
    struct tcase {
        const char *what;
        uint32_t mask;
        std::vector<uint32_t> queues;
        uint32_t status;
    };
    const tcase cases[] = {
        {"mask 0 asks every queue", 0, every, 0},
        {"more bits than queues asks every queue", (1u << (MAC_HWSCH_QUEUES + 1)) - 1, every, 0},
        {"mask 0x5", 0x5, {0, 2}, 0},
        {"only a bit beyond the last queue", 1u << MAC_HWSCH_QUEUES, {}, 1},
        {"the last queue, then a bit beyond it", 3u << (MAC_HWSCH_QUEUES - 1), {MAC_HWSCH_QUEUES - 1}, 1},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        htt_rig::rig x;
        fill_queues();
        const std::vector<host::htt_stats_conf> cf = confs(x.stats(3, c.mask));
        ASSERT_FALSE(cf.empty());
        EXPECT_EQ(cf.back().status, c.status);
        for (const host::htt_stats_conf &k : cf)
            EXPECT_LE(k.tlv_bytes, HTT_STATS_BUF_BYTES);
        if (c.queues.size() == MAC_HWSCH_QUEUES)
            EXPECT_GT(cf.size(), 1u);
        const std::vector<host::htt_stats_tlv> t = all_tlvs(cf);
        ASSERT_EQ(t.size(), 4 * c.queues.size());
        for (size_t n = 0; n < c.queues.size(); n++) {
            const uint32_t q = c.queues[n];
            const wal_hwq_rec &r = wal_hwq_recs[q];
            SCOPED_TRACE("queue " + std::to_string(q));
            EXPECT_EQ(t[4 * n].tag, 6);
            EXPECT_EQ(t[4 * n].value, payload(84, {q << 8}, {v(r.cnt)}));
            EXPECT_EQ(t[4 * n + 1].tag, 8);
            EXPECT_EQ(t[4 * n + 1].value, payload(52, {}, {v(r.view0)}));
            EXPECT_EQ(t[4 * n + 2].tag, 10);
            EXPECT_EQ(t[4 * n + 2].value, payload(40, {}, {v(r.view1)}));
            EXPECT_EQ(t[4 * n + 3].tag, 9);
            EXPECT_EQ(t[4 * n + 3].value, payload(20, {}, {v(r.view2)}));
        }
    }
    htt_rig::rig x;
    fill_queues();
    EXPECT_TRUE(x.stats(3, 0, 1).empty());
    for (const wal_hwq_rec &r : wal_hwq_recs)
        for (uint32_t w : r.cnt)
            EXPECT_EQ(w, 0u);
}

/* Types 8 and 16, byte for byte as the host gets them: the data engine's
 * three TLVs (the soc's counters read as 0 while it is suspended) and the
 * SFM's ring words and its summary with the three counters masked to 10,
 * 11 and 10 bits; the reset clears the data engine's counters and leaves
 * the SFM alone. */
TEST_F(PcieHttShared, DataEngineAndSfmAnswersAreTheirGoldenBytes)
{
    htt_rig::rig x;
    wal_tx_de_htt_src &de = wal_tx_de_src0;
    for (uint32_t i = 0; i < WAL_TX_DE_GLOBAL_WORDS; i++)
        de.global[i] = 0x0A000001u + i;
    de.mac_a[0] = 0xA1, de.mac_a[1] = 0xA2, de.mac_a[2] = 0xA3;
    de.mac_b[0] = 0xB1, de.mac_b[1] = 0xB2, de.mac_b[2] = 0xB3;
    const uint32_t ring[WAL_SFM_RING_WORDS] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555};
    memcpy(wal_sfm_ring_words, ring, sizeof ring);
    hw_mac_stats::set_sfm(0xFFFFF123u, 0xFFFFF9ABu, 0x0000F456u);

    const bytes type8 = {0x1C, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x08, 0x08, 0x5C,
                         0x00,                                        /* type 8, done, 92 TLV bytes */
                         0x17, 0xC0, 0x02, 0x00, 0,    0,    0,    0, /* 0x17, 44 bytes, MAC 0 */
                         0x01, 0,    0,    0x0A, 0x02, 0,    0,    0x0A, 0x03, 0,    0,    0x0A, 0x04, 0,    0,
                         0x0A, 0x05, 0,    0,    0x0A, 0x06, 0,    0,    0x0A, 0x07, 0,    0,    0x0A, 0x08, 0,
                         0,    0x0A, 0x09, 0,    0,    0x0A, 0x0A, 0,    0,    0x0A, 0x15, 0xC0, 0x00, 0x00, 0xA1,
                         0,    0,    0,    0xA2, 0,    0,    0,    0xA3, 0,    0,    0, /* 0x15, 12 bytes */
                         0x16, 0x80, 0x01, 0x00, 0,    0,    0,    0,                   /* 0x16, 24 bytes, MAC 0 */
                         0xB1, 0,    0,    0,    0xB2, 0,    0,    0,    0xB3, 0,    0,    0,    0,    0,    0,
                         0,    0,    0,    0,    0};
    std::vector<bytes> s = x.stats(8);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], type8);

    de.suspended = 1;
    s = x.stats(8);
    ASSERT_EQ(s.size(), 1u);
    bytes suspended = type8;
    std::fill(suspended.begin() + 24, suspended.begin() + 64, 0);
    EXPECT_EQ(s[0], suspended);
    de.suspended = 0;

    const bytes type16 = {
        0x1C, 0,    0,    0,    0,    0,    0, 0, 0,    0,    0, 0, 0x10, 0x08, 0x38, 0x00, /* type 16, done, 56 TLV bytes */
        0x2A, 0xC0, 0x01, 0x00, 0,    0,    0, 0,                                           /* 42, 28 bytes, client 0 */
        0x11, 0x11, 0,    0,    0x22, 0x22, 0, 0, 0x33, 0x33, 0, 0, 0x44, 0x44, 0,    0,    0x55,
        0x55, 0,    0,    0,    0,    0,    0,    /* no users */
        0x1A, 0x40, 0x01, 0x00, 0,    0,    0, 0, /* 26, 20 bytes, MAC 0 */
        0x23, 0x01, 0,    0,    0xAB, 0x01, 0, 0, 0x56, 0x00, 0, 0, 10,   0,    0,    0};
    s = x.stats(16);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], type16);

    EXPECT_TRUE(x.stats(8, 0, 1).empty());
    EXPECT_EQ(de.global[9], 0u);
    EXPECT_EQ(de.mac_a[0], 0u);
    EXPECT_EQ(de.mac_b[2], 0u);
    EXPECT_TRUE(x.stats(16, 0, 1).empty());
    EXPECT_EQ(wal_sfm_ring_words[4], 0x5555u);
}

void fill_idx(wal_idx_set &set, uint32_t base)
{
    uint32_t n = base;
    for (wal_idx_rec &r : set.rec) {
        for (auto &k : r.groups)
            for (auto &g : k)
                for (uint32_t &w : g)
                    w = ++n;
        for (auto &k : r.further)
            for (uint32_t &w : k)
                w = ++n;
        for (uint32_t &w : r.single)
            w = ++n;
        for (auto &a : r.arr)
            for (uint32_t &w : a)
                w = ++n;
    }
}

/* Type 22: for each index of the pdev's records, or of the peer parameter
 * 0 names, TLV 80 for kinds 0, 1 and 3 with the kind's words; an absent
 * peer gets status 2 and no TLV; the reset clears the pdev's and the
 * peers' records. */
TEST_F(PcieHttShared, PerIndexRecordsComeForThePdevOrTheNamedPeer)
{
    struct tcase {
        const char *what;
        uint32_t p0;
        int peer; /* -1: the pdev's records; -2: none */
    };
    const tcase cases[] = {
        {"no selection: the pdev", 0, -1},
        {"peer 3", 1 + 2 * 3, 3},
        {"selector 255 means no selection", 1 + 2 * 255, -1},
        {"bit 0 clear ignores the index", 2 * 3, -1},
        {"an absent peer", 1 + 2 * 5, -2},
        {"a peer past the table", 1 + 2 * WAL_IDX_PEERS, -2},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        htt_rig::rig x;
        fill_idx(wal_idx_pdev, 0x1000);
        fill_idx(wal_idx_peer[3], 0x3000);
        wal_idx_peer[3].present = 1;
        const std::vector<host::htt_stats_conf> cf = confs(x.stats(22, c.p0));
        ASSERT_FALSE(cf.empty());
        if (c.peer == -2) {
            ASSERT_EQ(cf.size(), 1u);
            EXPECT_EQ(cf[0].status, 2u);
            EXPECT_TRUE(cf[0].tlvs.empty());
            continue;
        }
        EXPECT_EQ(cf.back().status, 0u);
        const wal_idx_set &set = c.peer < 0 ? wal_idx_pdev : wal_idx_peer[c.peer];
        const std::vector<host::htt_stats_tlv> t = all_tlvs(cf);
        ASSERT_EQ(t.size(), 3 * WAL_IDX_RECS);
        for (uint32_t i = 0; i < WAL_IDX_RECS; i++) {
            SCOPED_TRACE("index " + std::to_string(i));
            const wal_idx_rec &r = set.rec[i];
            for (uint32_t k = 0; k < 2; k++) {
                std::vector<uint32_t> g;
                for (const auto &grp : r.groups[k])
                    g.insert(g.end(), grp, grp + 4);
                EXPECT_EQ(t[3 * i + k].tag, 80);
                EXPECT_EQ(t[3 * i + k].value, payload(664, {k | i << 8}, {g, v(r.further[k])}));
            }
            EXPECT_EQ(t[3 * i + 2].tag, 80);
            EXPECT_EQ(t[3 * i + 2].value, payload(664, {3 | i << 8}, {v(r.single), v(r.arr[0]), v(r.arr[1])}));
        }
    }
    htt_rig::rig x;
    fill_idx(wal_idx_pdev, 0x1000);
    fill_idx(wal_idx_peer[3], 0x3000);
    wal_idx_peer[3].present = 1;
    EXPECT_TRUE(x.stats(22, 0, 1).empty());
    EXPECT_EQ(wal_idx_pdev.rec[3].arr[1][7], 0u);
    EXPECT_EQ(wal_idx_peer[3].rec[0].groups[0][0][0], 0u);
    EXPECT_EQ(wal_idx_peer[3].present, 1u);
}

}  // namespace
