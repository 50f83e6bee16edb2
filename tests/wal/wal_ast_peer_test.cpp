/*
 * Peer attributes in the address search table: the host's peer map and
 * unmap (golden 44-byte payloads of message 63 per negotiated version, and
 * when nothing is sent), the reorder-queue update (direct write while the
 * address-high byte stays, one DMA transfer when it changes, host values
 * cut to their widths, the block-ack window and the commit even with an
 * empty mask) and the entry attribute setters.
 *
 * A real soc attach gives the tables; peers, vdevs and hardware peer
 * records are laid by hand as creation would leave them.  The records and
 * the DMA arena sit in the multi-link windows, so their bus addresses have
 * a non-zero byte 4 (bits 32-39).  "WLAN_HIF" is a stand-in thread block
 * whose message FIFO the test reads itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_testing.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/whal_reo_ast_cmd_call_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_ast.h"
#include "whal/whal_dev.h"

namespace {

using namespace plat_test;
using namespace wal_test;

/* Hardware peer records: 0 the peer's own, 1 its multicast one, 2 another
 * peer's. */
constexpr uint32_t kKeys = 3;
alignas(64) uint8_t g_keys[kKeys][WAL_SW_PEER_KEY_BYTES];
constexpr uint64_t kArenaBus = 0x1200000000ull;
constexpr uint64_t kKeysBus = 0x3400100000ull;

const uint8_t kPeerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kOtherMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
constexpr uint16_t kPeerId = 5;
constexpr uint32_t kVdevId = 3;

uint32_t rd32(const volatile uint32_t *p)
{
    return *p;
}

volatile uint32_t *pair_of(uint32_t key, uint32_t tid)
{
    return reinterpret_cast<volatile uint32_t *>(g_keys[key] + WAL_SW_PEER_KEY_REO_PAIRS + 8 * tid);
}

std::string hex(const std::vector<uint8_t> &v) { return test_support::hex(v.data(), v.size()); }

/* The soc attached with a search depth of 16, its arena and the peer
 * records in the multi-link windows; "WLAN_HIF" is a stand-in. */
class WalAstPeer : public WalSocTest {
protected:
    wal_vdev vdev{};
    wal_peer peer{};
    wal_peer other{};
    qcache_peer q{};
    uint8_t ext[64] = {};
    uintptr_t saved_regs = 0;
    plat_mlo_window saved_windows[PLAT_MLO_WINDOWS] = {};

    void configure() override
    {
        memcpy(saved_windows, plat_mlo_windows, sizeof saved_windows);
        platform_mlo_window_set(0, kArenaBus, (uint32_t)(uintptr_t)g_arena, kArenaBytes);
        platform_mlo_window_set(1, kKeysBus, (uint32_t)(uintptr_t)g_keys, sizeof(g_keys));
        memset(g_keys, 0, sizeof(g_keys));
        wal_ast_peer_reset();
        hif_dma_copy_log_reset();
        cfg.ast_cfg.depth = 16;
    }
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{0, "fake WLAN_HIF"}}; }

    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(soc->ast, nullptr);
        /* The search registers' commit goes to PMAC 0's window. */
        saved_regs = pdev->whal->regs;
        pdev->whal->regs = WHAL_PMAC0_REGS;

        vdev.vdev_id = kVdevId;
        vdev.pdev = pdev;
        make_peer(peer, kPeerId, 0);
        make_peer(other, kPeerId + 1, 2);
        memset(ext, 0xFF, sizeof ext);
        peer.ext = ext;
        qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[kPeerId];
        slot->entry = &q;
        slot->sw_peer_id = kPeerId;
        q.slot = slot;
        q.peer = &peer;
        q.sw_peer_id = kPeerId;
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        if (pdev != nullptr)
            pdev->whal->regs = saved_regs;
        wal_ast_peer_reset();
        WalSocTest::TearDown();
        memcpy(plat_mlo_windows, saved_windows, sizeof saved_windows);
    }
    void make_peer(wal_peer &p, uint16_t id, uint32_t key)
    {
        p.vdev = &vdev;
        p.pdev = pdev;
        p.sw_peer_id = id;
        p.ast_index = WAL_AST_INDEX_NONE;
        p.sw_peer_key = g_keys[key];
        wal_sw_peer_key_owner_set(g_keys[key], &p);
    }
    /* Every message queued for "WLAN_HIF" since the last call. */
    std::vector<msg> take() { return threads.take(0); }
    /* Places the peer's unicast entry (and the other peer's) as creation
     * would. */
    void place_entries()
    {
        ASSERT_EQ(wal_ast_alloc_peer(pdev, kPeerMac, g_keys[0], &peer.ast_index, kPeerId, 0), 0u);
        ASSERT_EQ(wal_ast_alloc_peer(pdev, kOtherMac, g_keys[2], &other.ast_index, kPeerId + 1, 0), 0u);
        hw_model::write_log_clear();
        hif_dma_copy_log_reset();
    }
    wal_ast_entry *entry(const wal_peer &p) { return wal_ast_get_entry(0, p.ast_index); }
    /* Commits of the search registers since the last clear. */
    /* The commits since the last call; the addresses the MAC was told to
     * evict over the same writes are kept in evicted. */
    uint32_t commits()
    {
        const uint32_t reg = (uint32_t)pdev->whal->regs + 0xC1E4u;
        uint32_t n = 0;
        for (const auto &w : hw_model::write_log())
            if (w.addr == reg && (w.value & 0x200u))
                n++;
        evicted = hw_write_log::ast_evictions((uint32_t)pdev->whal->regs);
        hw_model::write_log_clear();
        return n;
    }
    static std::vector<std::array<uint8_t, 6>> just(const uint8_t mac[6])
    {
        std::array<uint8_t, 6> a;
        memcpy(a.data(), mac, 6);
        return {a};
    }
    std::vector<std::array<uint8_t, 6>> evicted;
};

/* ---- peer map and unmap ------------------------------------------------------------ */

std::vector<uint8_t> golden(std::initializer_list<std::pair<uint32_t, std::vector<uint8_t>>> parts)
{
    std::vector<uint8_t> v(WAL_AST_PEER_MAP_BYTES, 0);
    for (const auto &p : parts)
        for (size_t i = 0; i < p.second.size(); i++)
            v[p.first + i] = p.second[i];
    return v;
}

TEST_F(WalAstPeer, PeerMapPayloadFollowsTheNegotiatedMapVersion)
{
    place_entries();
    const uint16_t idx = peer.ast_index;
    ASSERT_NE(idx, WAL_AST_INDEX_NONE);
    /* The entry's home slot by the hardware's hash, bit by bit. */
    const uint32_t mac_lo = kPeerMac[0] | kPeerMac[1] << 8 | kPeerMac[2] << 16 | (uint32_t)kPeerMac[3] << 24;
    const uint32_t mac_hi = kPeerMac[4] | kPeerMac[5] << 8;
    const uint16_t hash = wal_ast_hash_bitwise(soc->ast->hash_key, mac_hi, mac_lo, 0, 0) & soc->ast->hash_mask;
    const uint8_t ilo = (uint8_t)idx, ihi = (uint8_t)(idx >> 8);
    const uint8_t hlo = (uint8_t)hash, hhi = (uint8_t)(hash >> 8);
    wal_ast_peer_settings *s = wal_ast_peer_settings_get();
    s->vdev_link_id[kVdevId] = 0x1A;  /* four bits sent */
    s->vdev_link_bytes[kVdevId][0] = 0x77;
    s->vdev_link_bytes[kVdevId][1] = 0x88;
    const std::vector<uint8_t> mac(kPeerMac, kPeerMac + 6);
    struct {
        const char *name;
        uint32_t fmt;
        uint32_t wds;
        uint16_t index;
        std::vector<uint8_t> want;
    } cases[] = {
        {"version 3 with an index: the hash's low four bits", 0x30, 1, idx,
         golden({{0, {5, 0, 0xFF, 0xFF, ilo, ihi, 0xFF, 0xFF, 0xFF, 0xFF, kVdevId, (uint8_t)(hash & 0xF)}},
                 {14, {1}},
                 {15, mac}})},
        {"version 3 without an index", 0x30, 0, WAL_AST_INDEX_NONE,
         golden({{0, {5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, kVdevId}}, {15, mac}})},
        {"version 2 with an index", 0x20, 1, idx,
         golden({{0, {5, 0, ilo, ihi, hlo, hhi}}, {13, {0x0A}}, {17, {0x77, 0x88, kVdevId, 1}}, {21, mac}})},
        {"version 2 without an index: hash 0", 0x20, 0, WAL_AST_INDEX_NONE,
         golden({{0, {5, 0, 0xFF, 0xFF, 0, 0}}, {13, {0x0A}}, {17, {0x77, 0x88, kVdevId, 0}}, {21, mac}})},
        {"version 0, WDS in bit 2", 0x00, 1, idx, golden({{0, {5, 0, ilo, ihi, kVdevId, 0}}, {6, mac}, {12, {4}}})},
        {"version 0", 0x00, 0, idx, golden({{0, {5, 0, ilo, ihi, kVdevId, 0}}, {6, mac}})},
        {"version 1: all zero", 0x10, 1, idx, golden({})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        soc->htt_peer_fmt_ver = c.fmt;
        wal_ast_peer_map_send(&peer, kPeerMac, c.wds, c.index);
        auto m = take();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].id, WAL_AST_PEER_MAP_MSG_ID);
        EXPECT_EQ(hex(m[0].payload), hex(c.want));
    }
    EXPECT_EQ(wal_ast_peer_stats_get()->map_sent, 7u);
}

TEST_F(WalAstPeer, UnmapSetsTheKindWordAndFollowsTheUnmapVersion)
{
    /* The hardware peer record's id word (vdev << 16 | sw_peer_id). */
    const uint32_t id_word = kVdevId << 16 | kPeerId | 0x80000000u;
    memcpy(g_keys[0] + WAL_SW_PEER_KEY_ID_WORD, &id_word, 4);
    const std::vector<uint8_t> mac(kPeerMac, kPeerMac + 6);
    struct {
        const char *name;
        uint32_t fmt;
        std::vector<uint8_t> want;
    } cases[] = {
        {"version 2", 0x32,
         golden({{0, {5, 0, kVdevId, 1, 5, 0, 3, 0x80}}, {8, mac}, {14, {0x34, 0x12}}, {40, {1}}})},
        {"version 0", 0x30, golden({{0, {5, 0, kVdevId}}, {40, {1}}})},
        {"version 3: only the unmap word", 0x03, golden({{40, {1}}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        soc->htt_peer_fmt_ver = c.fmt;
        wal_ast_peer_unmap_send(&peer, kPeerMac, 1, 0x1234);
        auto m = take();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].id, WAL_AST_PEER_MAP_MSG_ID);
        EXPECT_EQ(hex(m[0].payload), hex(c.want));
    }
}

TEST_F(WalAstPeer, NothingIsPostedForSuppressedWdsReportsOrWithoutATable)
{
    place_entries();
    soc->htt_peer_fmt_ver = 0x22;
    wal_ast_peer_settings_get()->wds_report_suppress[0] = 1;
    wal_ast_peer_map_send(&peer, kPeerMac, 1, peer.ast_index);
    wal_ast_peer_unmap_send(&peer, kPeerMac, 1, 0);
    EXPECT_TRUE(take().empty());
    /* The pdev suppresses WDS reports only. */
    wal_ast_peer_map_send(&peer, kPeerMac, 0, peer.ast_index);
    wal_ast_peer_unmap_send(&peer, kPeerMac, 0, 0);
    EXPECT_EQ(take().size(), 2u);

    /* Version 3 needs the table for an indexed map. */
    soc->htt_peer_fmt_ver = 0x30;
    wal_ast_handle *h = soc->ast;
    soc->ast = nullptr;
    wal_ast_peer_map_send(&peer, kPeerMac, 0, 7);
    EXPECT_TRUE(take().empty());
    wal_ast_peer_map_send(&peer, kPeerMac, 0, WAL_AST_INDEX_NONE);
    EXPECT_EQ(take().size(), 1u);
    soc->ast = h;
    EXPECT_EQ(wal_ast_peer_stats_get()->map_skipped, 3u);
}

TEST_F(WalAstPeer, AMessageThatCannotBeReservedIsCountedAndDropped)
{
    cmnos_sig_tbls[0].blk = nullptr;
    wal_ast_peer_map_send(&peer, kPeerMac, 0, 1);
    wal_ast_peer_unmap_send(&peer, kPeerMac, 0, 0);
    cmnos_sig_tbls[0].blk = threads.blk(0);
    EXPECT_EQ(wal_ast_peer_stats_get()->map_no_msg, 2u);
    EXPECT_EQ(wal_ast_peer_stats_get()->map_sent, 0u);
    EXPECT_TRUE(take().empty());
}

/* ---- reorder-queue update ------------------------------------------------------------ */

TEST_F(WalAstPeer, ReorderUpdateCopiesByDmaOnlyWhereTheHighByteChanges)
{
    place_entries();
    /* TID 0 already at high byte 0x12, TID 5 at 0x00; both keep 0xAB and
     * 0xCD in bits 8-15. */
    pair_of(0, 0)[0] = 0x11111111;
    pair_of(0, 0)[1] = 0x0000AB12;
    pair_of(0, 5)[0] = 0x55555555;
    pair_of(0, 5)[1] = 0x0000CD00;
    pair_of(0, 6)[1] = 0x0000EE00;   /* not in the mask */
    ASSERT_EQ(wal_ast_update_reo_queue(pdev, kPeerMac, 1u << 0 | 1u << 5, 0xCAFE0000, 0x12, 0x4321, 0, 0), 0u);
    struct {
        uint32_t tid, w0, w1;
    } want[] = {
        {0, 0xCAFE0000, 0x4321AB12},
        {5, 0xCAFE0000, 0x4321CD12},
        {6, 0, 0x0000EE00},
    };
    for (const auto &w : want) {
        SCOPED_TRACE("TID " + std::to_string(w.tid));
        EXPECT_EQ(rd32(&pair_of(0, w.tid)[0]), w.w0);
        EXPECT_EQ(rd32(&pair_of(0, w.tid)[1]), w.w1);
    }
    const hif_dma_copy_log *d = hif_dma_copy_log_get();
    ASSERT_EQ(d->count, 1u);
    EXPECT_EQ(d->dst, kKeysBus + WAL_SW_PEER_KEY_REO_PAIRS + 8 * 5);
    EXPECT_EQ(d->src, kArenaBus + (uint32_t)(soc->ast->copy_buf - g_arena));
    EXPECT_EQ(d->len, 8u);
    EXPECT_EQ(d->mode, 2u);
    EXPECT_EQ(wal_ast_peer_stats_get()->reo_dma_copies, 1u);
}

TEST_F(WalAstPeer, ReorderUpdateAppliesTheWindowAndCommitsEvenWithAnEmptyMask)
{
    place_entries();
    pair_of(0, 3)[0] = 0x33333333;
    pair_of(0, 3)[1] = 0x00000012;
    volatile uint32_t *w = entry(peer)->w;
    /* Window classes: TID 0 in word 2 bits 2-4, TIDs 1-7 from word 9 bit 8,
     * TIDs 8 and above in word 9 bits 29-31. */
    auto tid_class = [&](uint32_t tid) {
        if (tid == 0)
            return (w[2] >> 2) & 7u;
        return tid <= 7 ? (w[9] >> (8 + 3 * (tid - 1))) & 7u : w[9] >> 29;
    };
    struct {
        const char *name;
        uint32_t mask, mode, win;
        uint8_t vdev_256;
        uint32_t cls[9];
        bool bit6;
    } cases[] = {
        {"empty mask, default window 64", 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"empty mask, vdev asks 256", 0, 0, 0, 1, {2, 2, 2, 2, 2, 2, 2, 2, 2}, false},
        {"negotiated window 1024 for TIDs 1 and 8", 1u << 1 | 1u << 8, 1, 1024, 0, {0, 4, 0, 0, 0, 0, 0, 0, 4}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w[2] = w[2] & ~((7u << 2) | (1u << 6));
        w[9] = 0x3FFFFF00u;   /* class 7 everywhere: each write shows */
        wal_ast_peer_settings_get()->vdev_ba_win_256[kVdevId] = c.vdev_256;
        hif_dma_copy_log_reset();
        EXPECT_EQ(wal_ast_update_reo_queue(pdev, kPeerMac, c.mask, 0x99999999, 0x00, 0x1, c.mode, c.win), 0u);
        if (c.mask == 0) {
            EXPECT_EQ(rd32(&pair_of(0, 3)[0]), 0x33333333u);
            EXPECT_EQ(rd32(&pair_of(0, 3)[1]), 0x00000012u);
        }
        for (uint32_t t = 0; t < 9; t++) {
            if (c.mode != 1 || (c.mask & (1u << t))) {
                EXPECT_EQ(tid_class(t), c.cls[t]) << "TID " << t;
            }
        }
        EXPECT_EQ((w[2] >> 6) & 1u, c.bit6 ? 1u : 0u);
        EXPECT_GE(commits(), 1u);
    }
}

TEST_F(WalAstPeer, ReorderUpdateCutsHostValuesToTheirWidths)
{
    place_entries();
    pair_of(0, 16)[1] = 0x0000AAFF;
    /* TID bits above 16, an address-high word above a byte and a queue
     * value above 16 bits. */
    ASSERT_EQ(wal_ast_update_reo_queue(pdev, kPeerMac, 0xFFFE0000u | 1u << 16, 0x01020304, 0x1FF, 0x12345, 0, 0),
              0u);
    EXPECT_EQ(rd32(&pair_of(0, 16)[0]), 0x01020304u);
    EXPECT_EQ(rd32(&pair_of(0, 16)[1]), 0x2345AAFFu);
    EXPECT_EQ(hif_dma_copy_log_get()->count, 0u);
    /* The record's other words stay untouched. */
    for (uint32_t i = WAL_SW_PEER_KEY_REO_PAIRS + 8 * WAL_SW_PEER_KEY_REO_NUM; i < WAL_SW_PEER_KEY_OWNER; i++)
        ASSERT_EQ(g_keys[0][i], 0) << "byte " << i;
}

TEST_F(WalAstPeer, ReorderUpdateStatuses)
{
    place_entries();
    /* Unknown MAC: counted, reported as done. */
    const uint8_t unknown[6] = {0x02, 0, 0, 0, 0, 9};
    EXPECT_EQ(wal_ast_update_reo_queue(pdev, unknown, 1, 1, 0, 0, 0, 0), 0u);
    EXPECT_EQ(wal_ast_peer_stats_get()->reo_key_not_found, 1u);
    /* A record without an owning peer. */
    wal_sw_peer_key_owner_set(g_keys[2], nullptr);
    EXPECT_EQ(wal_ast_update_reo_queue(pdev, kOtherMac, 1, 1, 0, 0, 0, 0), 3u);
    /* The host programs the queues itself: pairs stay, the window still
     * applies. */
    wal_ast_peer_settings_get()->host_reo_qdesc = 1;
    pair_of(0, 2)[0] = 0x22222222;
    EXPECT_EQ(wal_ast_update_reo_queue(pdev, kPeerMac, 1u << 2, 0x5, 0x7, 0x1, 1, 512), 0u);
    EXPECT_EQ(rd32(&pair_of(0, 2)[0]), 0x22222222u);
    EXPECT_EQ((entry(peer)->w[9] >> 11) & 7u, 3u);
    EXPECT_EQ(hif_dma_copy_log_get()->count, 0u);
}

TEST_F(WalAstPeer, AFailedReorderCopyStopsTheImage)
{
    place_entries();
    pair_of(0, 4)[1] = 0;
    /* The record's window ends inside TID 4's pair: the copy cannot reach
     * its second word. */
    platform_mlo_window_set(1, kKeysBus, (uint32_t)(uintptr_t)g_keys, WAL_SW_PEER_KEY_REO_PAIRS + 8 * 4 + 4);
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            wal_ast_update_reo_queue(pdev, kPeerMac, 1u << 4, 0x1, 0x12, 0x1, 0, 0);
        },
        ::testing::ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion hif_status == A_OK failed> file=<wal_ast_peer>\n");
    expect_fatal_record(read_record(rec));
}

/* ---- setters ----------------------------------------------------------------------------- */

TEST_F(WalAstPeer, ReceiveAttributeAndModeSettersWriteWordTwo)
{
    place_entries();
    volatile uint32_t *w = entry(peer)->w;
    const uint32_t keep = w[2] & ~0x1FFFFu;
    struct {
        const char *name;
        uint32_t a, b, c, want;
    } attrs[] = {
        {"a and b, c bits 6-7", 0x15, 1, 0xC0, 0x15 | 1u << 7 | 3u << 5},
        {"c bit 8 brings bits 9-17", 0x01, 0, 0x100 | 0x1FFu << 9, 0x01 | 0x1FFu << 8},
        {"a cut to five bits", 0x3F, 0, 0, 0x1F},
    };
    for (const auto &c : attrs) {
        SCOPED_TRACE(c.name);
        w[2] = keep;
        wal_ast_set_rx_attr(&peer, c.a, c.b, c.c);
        EXPECT_EQ(w[2], keep | c.want);
        EXPECT_EQ(commits(), 1u);
    }
    struct {
        uint32_t kind, value, code;
    } modes[] = {
        {2, 0, 5},
        {2, 1, 6},
        {2, 2, 0},
        {1, 0, 6},
        {1, 2, 5},
        {1, 1, 0},
        {0, 2, 6},
        {0, 1, 5},
        {0, 0, 0},
        {3, 0, 0},
    };
    for (const auto &m : modes) {
        SCOPED_TRACE("kind " + std::to_string(m.kind) + " value " + std::to_string(m.value));
        w[2] = keep | 7u << 14;
        wal_ast_set_rx_mode(&peer, m.kind, m.value);
        EXPECT_EQ(w[2], keep | 7u << 8 | m.code << 14);
    }
    wal_ast_clear_rx_mode(&peer);
    EXPECT_EQ(w[2], keep);
}

TEST_F(WalAstPeer, SetAttrCommitsOnlyWhenTheTagChanges)
{
    place_entries();
    volatile uint32_t *w = entry(peer)->w;
    commits();
    wal_ast_peer_set_attr(&peer, peer.ast_index, 0x5A);
    EXPECT_EQ(w[11] >> 24, 0x5Au);
    EXPECT_EQ((w[13] >> 16) & 0xFFu, 0x5Au);
    EXPECT_EQ(commits(), 1u);
    wal_ast_peer_set_attr(&peer, peer.ast_index, 0x5A);
    EXPECT_EQ(commits(), 0u);
    /* An index beyond the table changes nothing. */
    wal_ast_peer_set_attr(&peer, 0xFFFE, 0x11);
    EXPECT_EQ(commits(), 0u);
}

TEST_F(WalAstPeer, TidqFlagReachesEveryOwnEntryButPartnerOnes)
{
    place_entries();
    /* A second entry of the peer, installed for a partner link. */
    const uint8_t partner_mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
    uint16_t pidx = WAL_AST_INDEX_NONE;
    ASSERT_EQ(wal_ast_alloc_peer(pdev, partner_mac, g_keys[0], &pidx, kPeerId, 0), 0u);
    soc->ast->entry_state[pidx] |= WAL_AST_STATE_PARTNER;
    wal_ast_peer_set_tidq_flag(&peer, 1);
    EXPECT_TRUE(entry(peer)->w[8] & WAL_AST_W8_TIDQ);
    EXPECT_FALSE(entry(other)->w[8] & WAL_AST_W8_TIDQ);
    EXPECT_FALSE(wal_ast_get_entry(0, pidx)->w[8] & WAL_AST_W8_TIDQ);
    wal_ast_peer_set_tidq_flag(&peer, 0);
    EXPECT_FALSE(entry(peer)->w[8] & WAL_AST_W8_TIDQ);
}

TEST_F(WalAstPeer, ReorderResetClearsQueueBlocksAndWithTheResetBitThePairs)
{
    place_entries();
    auto fill = [](uint32_t key) {
        for (uint32_t tid = 0; tid < WAL_SW_PEER_KEY_REO_NUM; tid++) {
            pair_of(key, tid)[0] = 0xAAAAAAAA;
            pair_of(key, tid)[1] = 0xBBBBBBBB;
        }
        for (uint32_t i = WAL_SW_PEER_KEY_QBLOCKS; i < WAL_SW_PEER_KEY_OWNER; i += 4)
            memset(g_keys[key] + i, 0xFF, 4);
        const uint32_t id = 0x00030005;
        memcpy(g_keys[key] + WAL_SW_PEER_KEY_ID_WORD, &id, 4);
    };
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset bit" : "no reset bit");
        fill(0);
        peer.peer_flgs = reset ? WAL_PEER_FLGS_REO_RESET : 0;
        wal_ast_peer_reo_reset(&peer);
        /* Bit 4 of word 2 of each of the nine three-word entries of the
         * four blocks. */
        for (uint32_t b = 0; b < 4; b++)
            for (uint32_t e = 0; e < 9; e++) {
                uint32_t v;
                memcpy(&v, g_keys[0] + WAL_SW_PEER_KEY_QBLOCKS + 108 * b + 12 * e + 8, 4);
                ASSERT_EQ(v, 0xFFFFFFEFu) << "block " << b << " entry " << e;
            }
        uint32_t id;
        memcpy(&id, g_keys[0] + WAL_SW_PEER_KEY_ID_WORD, 4);
        EXPECT_EQ(id, reset ? 0x0003FFFFu : 0x00030005u);
        EXPECT_EQ(rd32(&pair_of(0, 16)[0]), reset ? 0u : 0xAAAAAAAAu);
        EXPECT_EQ(rd32(&pair_of(0, 16)[1]), reset ? 0xBBBBBB00u : 0xBBBBBBBBu);
    }
    /* A peer with a separate multicast entry: its record is reset too. */
    uint16_t midx = WAL_AST_INDEX_NONE;
    ASSERT_EQ(wal_ast_alloc_peer(pdev, kPeerMac, g_keys[1], &midx, kPeerId, WAL_AST_FLAG_MCAST), 0u);
    fill(1);
    q.type_flags |= WAL_AST_QPEER_T_MCAST_ENTRY;
    wal_ast_peer_reo_reset(&peer);
    EXPECT_EQ(rd32(&pair_of(1, 0)[0]), 0u);
    EXPECT_EQ(rd32(&pair_of(1, 0)[1]), 0xBBBBBB00u);
    uint32_t v;
    memcpy(&v, g_keys[1] + WAL_SW_PEER_KEY_QBLOCKS + 8, 4);
    EXPECT_EQ(v, 0xFFFFFFEFu);
}

/* The TID-queue field (word 2 bits 16-20) is set to five bits or cleared
 * in the peer's entry, the entry's other bits stay and the entry is
 * committed and flushed; another peer's entry is not touched, and a peer
 * without an entry changes nothing. */
TEST_F(WalAstPeer, TidQueueFieldIsSetAndClearedInThePeersEntryAndSynchronised)
{
    place_entries();
    volatile uint32_t *w = entry(peer)->w;
    volatile uint32_t *ow = entry(other)->w;
    const uint32_t keep = w[2] & ~WAL_AST_W2_TIDQ_MASK, other_w2 = ow[2];
    struct {
        const char *what;
        bool set;
        uint32_t value, field;
    } cases[] = {
        {"set 0x15", true, 0x15, 0x15},
        {"set cut to five bits", true, 0x3E, 0x1E},
        {"cleared", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        commits();
        if (c.set)
            wal_peer_ast_tidq_field_set(&peer, c.value);
        else
            wal_peer_ast_tidq_field_clear(&peer);
        EXPECT_EQ(w[2], keep | c.field << 16);
        EXPECT_EQ(ow[2], other_w2);
        EXPECT_EQ(commits(), 1u);
        EXPECT_EQ(evicted, just(kPeerMac));
    }
    wal_peer none = peer;
    none.ast_index = WAL_AST_INDEX_NONE;
    commits();
    wal_peer_ast_tidq_field_set(&none, 3);
    wal_peer_ast_tidq_field_set(nullptr, 3);
    EXPECT_EQ(commits(), 0u);
    EXPECT_EQ(w[2] & WAL_AST_W2_TIDQ_MASK, 0u);
}

/* A peer being created refreshes the entry its address already has, and
 * nothing for an address without one. */
TEST_F(WalAstPeer, RefreshFlushesTheEntryTheAddressAlreadyHas)
{
    place_entries();
    commits();
    wal_peer_ast_refresh(&other, kPeerMac);
    EXPECT_EQ(commits(), 1u);
    EXPECT_EQ(evicted, just(kPeerMac));
    const uint8_t unknown[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
    wal_peer_ast_refresh(&other, unknown);
    wal_peer_ast_refresh(nullptr, kPeerMac);
    EXPECT_EQ(commits(), 0u);
    EXPECT_TRUE(evicted.empty());
}

/* Synchronising an entry commits, flushes its address and tells the
 * reorder engine of the index; an index without a valid entry gives no
 * command. */
TEST_F(WalAstPeer, EntrySyncReachesCommitFlushAndReorderEngineForValidEntriesOnly)
{
    place_entries();
    const whal_reo_ast_asked before = whal_reo_ast_asked_get();
    commits();
    wal_peer_ast_sync(&peer, other.ast_index);
    EXPECT_EQ(commits(), 1u);
    EXPECT_EQ(evicted, just(kOtherMac));
    const whal_reo_ast_asked mid = whal_reo_ast_asked_get();
    EXPECT_EQ(mid.count - before.count, 1u);
    EXPECT_EQ(mid.last_index, other.ast_index);
    uint16_t unused = 0;
    while (unused == peer.ast_index || unused == other.ast_index)
        unused++;
    ASSERT_FALSE(wal_ast_entry_valid(soc->ast, unused));
    for (const uint16_t index : {unused, (uint16_t)WAL_AST_INDEX_NONE}) {
        wal_peer_ast_sync(&peer, index);
        EXPECT_EQ(commits(), 0u);
        EXPECT_TRUE(evicted.empty());
        EXPECT_EQ(whal_reo_ast_asked_get().count, mid.count);
    }
    wal_peer_ast_sync(nullptr, peer.ast_index);
    EXPECT_EQ(whal_reo_ast_asked_get().count, mid.count);
}

/* The receive reorder routing of word 8 takes the request's chip, TID-queue
 * and MAC bits, keeps the rest of the word, and reaches the hardware: a
 * commit, the flush of the entry's address and the reorder engine's notice
 * of the index.  Another peer's entry, an invalid index and bits outside
 * the routing are refused with the entry and hardware untouched. */
TEST_F(WalAstPeer, ReorderRoutingOfAnEntryIsWrittenAndSynchronised)
{
    place_entries();
    volatile uint32_t *w = entry(peer)->w;
    const uint32_t rest = w[8] & ~WAL_AST_W8_REO_MASK;
    struct row {
        const char *what;
        uint32_t bits;
    };
    for (const row &r : {row{"chip 2 on MAC 1 with the TID queue", 2u << 18 | 1u << 20 | 1u << 21},
                         row{"chip 1 only", 1u << 18},
                         row{"all cleared", 0u}}) {
        SCOPED_TRACE(r.what);
        const whal_reo_ast_asked before = whal_reo_ast_asked_get();
        commits();
        EXPECT_EQ(wal_peer_ast_set_rx_reo(&peer, peer.ast_index, r.bits), 0u);
        EXPECT_EQ(w[8], rest | r.bits);
        EXPECT_EQ(commits(), 1u);
        EXPECT_EQ(evicted, just(kPeerMac));
        const whal_reo_ast_asked c = whal_reo_ast_asked_get();
        EXPECT_EQ(c.count - before.count, 1u);
        EXPECT_EQ(c.last_index, peer.ast_index);
    }
    uint16_t unused = 0;
    while (unused == peer.ast_index || unused == other.ast_index)
        unused++;
    const uint32_t w8 = w[8], ow8 = entry(other)->w[8];
    struct bad {
        const char *what;
        wal_peer *p;
        uint16_t index;
        uint32_t bits;
    };
    for (const bad &b : {bad{"the other peer's entry", &peer, other.ast_index, 1u << 18},
                         bad{"an invalid index", &peer, unused, 1u << 18},
                         bad{"no index", &peer, (uint16_t)WAL_AST_INDEX_NONE, 1u << 18},
                         bad{"the peer id bits", &peer, peer.ast_index, 0x5u},
                         bad{"no peer", nullptr, peer.ast_index, 1u << 18}}) {
        SCOPED_TRACE(b.what);
        const whal_reo_ast_asked before = whal_reo_ast_asked_get();
        commits();
        EXPECT_EQ(wal_peer_ast_set_rx_reo(b.p, b.index, b.bits), WAL_AST_EINVAL);
        EXPECT_EQ(w[8], w8);
        EXPECT_EQ(entry(other)->w[8], ow8);
        EXPECT_EQ(commits(), 0u);
        EXPECT_TRUE(evicted.empty());
        EXPECT_EQ(whal_reo_ast_asked_get().count, before.count);
    }
}

TEST_F(WalAstPeer, OnChipEntryFollowsTheWindowTagAndTidqFlag)
{
    wal_peer_state_reset();
    cfg.flags |= WAL_SOC_CFG_FLAG_AST_ONCHIP;
    ASSERT_EQ(wal_soc_attach(&soc, &hp, &cfg), 0u);
    pdev = wal_soc_get_pdev(0);
    ASSERT_NE(soc->ast_onchip, nullptr);
    pdev->whal->regs = WHAL_PMAC0_REGS;
    vdev.pdev = pdev;
    make_peer(peer, kPeerId, 0);
    make_peer(other, kPeerId + 1, 2);
    qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[kPeerId];
    slot->entry = &q;
    slot->sw_peer_id = kPeerId;
    q.slot = slot;
    place_entries();
    uint16_t oidx = WAL_AST_INDEX_NONE;
    ASSERT_EQ(wal_ast_find_peer_key(pdev, kPeerMac, 0, &oidx, 1), g_keys[0]);
    memcpy(ext + WAL_PEER_EXT_ONCHIP_AST_OFF, &oidx, 2);
    ASSERT_EQ(wal_ast_peer_onchip_index(&peer), oidx);
    volatile uint32_t *on = wal_ast_get_entry(1, oidx)->w;
    volatile uint32_t *pri = entry(peer)->w;
    ASSERT_NE(on, pri);

    on[9] = 0;
    pri[9] = 0;
    wal_ast_peer_settings_get()->vdev_ba_win_256[kVdevId] = 1;
    EXPECT_EQ(wal_ast_update_reo_queue(pdev, kPeerMac, 0, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(on[9] >> 29, 2u);
    EXPECT_EQ(pri[9] >> 29, 2u);

    wal_ast_peer_set_attr(&peer, peer.ast_index, 0x33);
    EXPECT_EQ(on[11] >> 24, 0x33u);
    EXPECT_EQ(pri[11] >> 24, 0x33u);

    wal_ast_peer_set_tidq_flag(&peer, 1);
    EXPECT_TRUE(on[8] & WAL_AST_W8_TIDQ);
    EXPECT_TRUE(pri[8] & WAL_AST_W8_TIDQ);

    /* The TID-queue field goes into both entries. */
    wal_peer_ast_tidq_field_set(&peer, 0x0B);
    EXPECT_EQ((on[2] & WAL_AST_W2_TIDQ_MASK) >> 16, 0x0Bu);
    EXPECT_EQ((pri[2] & WAL_AST_W2_TIDQ_MASK) >> 16, 0x0Bu);
    wal_peer_ast_tidq_field_clear(&peer);
    EXPECT_EQ(on[2] & WAL_AST_W2_TIDQ_MASK, 0u);
    EXPECT_EQ(pri[2] & WAL_AST_W2_TIDQ_MASK, 0u);
}

}  // namespace
