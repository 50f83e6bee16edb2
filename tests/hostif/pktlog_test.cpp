/*
 * The packet log over the real HTT framework, ring channels and a fake
 * HIF whose pipe 5 records the buffer lists it is given: the host's
 * enable, disable and filter (and the host values they refuse), the
 * fragment sender's wire bytes and completions, commits of unknown types
 * and on full channels, the wrong-thread stop, and the transmit status
 * digest's packing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/htt/htt_chan.h"
#include "hostif/htt/htt_chan_testing.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/pktlog/pktlog.h"
#include "hostif/pktlog/pktlog_testing.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/htt_link.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_soc.h"

namespace {

using htt_link::word;

struct sent_list {
    hif_nbuf *first;
    std::vector<uint8_t> hdr;
    const uint8_t *data;
    uint32_t data_len;
    uint32_t tag;
};
std::vector<sent_list> g_lists;
uint32_t g_max = 152;
hif_callbacks g_pipe5_cb;

int fake_send_list(void *, uint32_t pipe, hif_nbuf *first)
{
    if (pipe != PKTLOG_PIPE || first == nullptr || first->next == nullptr)
        return 3;
    g_lists.push_back({first,
                       std::vector<uint8_t>(first->data, first->data + first->len),
                       first->next->data,
                       first->next->len,
                       first->tag});
    return 0;
}
uint32_t fake_max_msg(void *, uint32_t) { return g_max; }
uint32_t room(uint32_t) { return 8; }
void fake_pipe_cb(void *, uint32_t pipe, const hif_callbacks *cb)
{
    if (pipe == PKTLOG_PIPE)
        g_pipe5_cb = *cb;
}

template <typename F>
void on_thread(uint32_t id, const char *name, F fn)
{
    std::thread t([&] {
        cmnos_thread_register_current(id, name);
        fn();
    });
    t.join();
}

class Pktlog : public ::testing::Test, protected htt_link::rig {
protected:
    void SetUp() override
    {
        start();
        connect();
        htt_tgt_chan_reset();
        htt_tgt_chan_init();
        g_lists.clear();
        g_max = 152;
        g_pipe5_cb = {};
        g_hif_ops.send_list = fake_send_list;
        g_hif_ops.max_msg = fake_max_msg;
        g_hif_ops.pipe_callbacks_register = fake_pipe_cb;
        wal_soc_pkt_info_provider_set(nullptr);
        /* The soc's attach gives the packet log its hooks. */
        wal_soc_pktlog_hooks_register();
        /* The context and its pool come from the soc arena start() just
         * selected: one an earlier test laid may be in memory re-laid
         * since. */
        pktlog_forget();
        pktlog_reset();
        pktlog_init();
        seq = wlan_log_mem_written();
    }
    void TearDown() override
    {
        pktlog_reset();
        pktlog_forget();
        htt_tgt_chan_reset();
        stop();
    }
    static int enable(uint32_t pdev, uint32_t evlist, uint32_t on = 1, uint32_t pdevs = 3)
    {
        const uint32_t cmd[4] = {0, pdev, evlist, on};
        return _pktlog_enable(cmd, pdevs);
    }
    wal_soc_pkt_info_handler *h() { return wal_soc_pkt_info_handler_get(); }
    uint32_t seq = 0;
};

/* ---- enable, disable, filter ------------------------------------------------------------ */

TEST_F(Pktlog, EnableWithEmptyListTurnsOnClassesTenTwentyThreeTwentyFive)
{
    ASSERT_EQ(enable(1, 0), PKTLOG_OK);
    EXPECT_EQ(h()->event_bitmap, 0x02800400u);
    EXPECT_EQ(h()->pdev_bitmap, 0x2u);
    EXPECT_EQ(h()->force_mode, 1u);
    EXPECT_EQ(h()->auto_mode, 0u);
    EXPECT_EQ(h()->event_class_mask, 0x2Fu);
    EXPECT_EQ(h()->getbuf, &_pktlog_getbuf);
    EXPECT_FALSE(pktlog_is_enabled()) << "class 29 stays off";
    EXPECT_TRUE(pktlog_is_event_enabled(0x20));
    auto logs = wlan_test::logs_since(seq, "DEBUG_PKTLOG: _pktlog_enable: enable");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{1, 0}));
}

TEST_F(Pktlog, DecodeInformationCarriesTheVersionTheChipAndThirtyTwo)
{
    std::vector<uint8_t> rec(PKTLOG_DECODE_INFO_BYTES, 0xEE);
    const uint16_t toggles = wal_soc_get()->dbg_toggle;
    pktlog_decode_info_fill(rec.data());
    std::vector<uint8_t> want(PKTLOG_DECODE_INFO_BYTES, 0);
    memcpy(&want[8], "wlanfw_int", 10);
    memcpy(&want[48], "keld", 4);
    want[88] = 32;
    EXPECT_EQ(rec, want) << "the version up to its first '-', NUL-terminated fields";
    EXPECT_EQ(pktlog_decode_info_last(), rec.data());
    EXPECT_EQ(wal_soc_get()->dbg_toggle ^ toggles, 0x200u) << "bit 9 flips";
    pktlog_decode_info_fill(rec.data());
    EXPECT_EQ(wal_soc_get()->dbg_toggle, toggles) << "and flips back";
}

TEST_F(Pktlog, SecondEnableOnlyAddsItsPdevAndDisableOfThirtyThreeClearsBitOne)
{
    ASSERT_EQ(enable(1, 1u << 7), PKTLOG_OK);
    const uint32_t bmap = h()->event_bitmap;
    EXPECT_EQ(bmap, 0x02800400u | 1u << 29);
    EXPECT_TRUE(pktlog_is_enabled());
    ASSERT_EQ(enable(2, 1u << 2, 0), PKTLOG_OK);
    EXPECT_EQ(h()->event_bitmap, bmap) << "the second list is not applied";
    EXPECT_EQ(h()->force_mode, 1u);
    EXPECT_EQ(h()->pdev_bitmap, 0x6u);
    auto logs = wlan_test::logs_since(seq, "DEBUG_PKTLOG: _pktlog_enable: already enabled, bmap=0x%x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{bmap}));

    _pktlog_disable(33);
    EXPECT_EQ(h()->pdev_bitmap, 0x4u) << "33 mod 32 is bit 1";
    EXPECT_EQ(h()->event_bitmap & 0x7FFFFFFFu, 0u) << "unregistered while classes were on";
    EXPECT_FALSE(pktlog_is_enabled());
    _pktlog_disable(2);
    EXPECT_EQ(h()->pdev_bitmap, 0u);
    EXPECT_EQ(wlan_test::logs_since(seq, "DEBUG_PKTLOG: _pktlog_disable: already disabled").size(), 1u);
}

TEST_F(Pktlog, AnEventOfTheReceivePathIsTakenWhenItsClassIsOnAndItFitsAPoolBlock)
{
    EXPECT_FALSE(pktlog_is_event_enabled(29u, 48u)) << "no handler before an enable";
    ASSERT_EQ(enable(1, 0), PKTLOG_OK);
    EXPECT_FALSE(pktlog_is_event_enabled(29u, 48u)) << "an empty list leaves class 29 off";
    EXPECT_TRUE(pktlog_is_event_enabled(10u, 48u));
    _pktlog_disable(1);
    ASSERT_EQ(enable(1, 1u << 7), PKTLOG_OK);
    EXPECT_TRUE(pktlog_is_event_enabled(29u, 48u)) << "event-list bit 7 turns class 29 on";
    EXPECT_TRUE(pktlog_is_event_enabled(29u, PKTLOG_POOL_BLOCK_BYTES - PKTLOG_HEADROOM));
    EXPECT_FALSE(pktlog_is_event_enabled(29u, PKTLOG_POOL_BLOCK_BYTES - PKTLOG_HEADROOM + 1)) << "past one pool block";
    EXPECT_FALSE(pktlog_is_event_enabled(32u, 48u));
    EXPECT_FALSE(pktlog_is_event_enabled(0xFFFFFFFFu, 48u));
    _pktlog_disable(1);
    EXPECT_FALSE(pktlog_is_event_enabled(29u, 48u));
}

TEST_F(Pktlog, HostPdevIdsAndFilterValuesOutOfRangeAreRefused)
{
    EXPECT_EQ(enable(3, 0), PKTLOG_EINVAL) << "at the pdev count";
    EXPECT_EQ(enable(40, 0, 1, 64), PKTLOG_EINVAL) << "a shift of 32 or more";
    EXPECT_EQ(h()->pdev_bitmap, 0u);
    EXPECT_EQ(h()->getbuf, nullptr) << "nothing registered";

    const uint32_t mac[2] = {0x33221100u, 0x5544u};
    struct fcase {
        uint32_t pdev, type, nmac;
        int rc;
    } cases[] = {{1, 0, 1, PKTLOG_OK},
                 {3, 0, 1, PKTLOG_EINVAL},
                 {0x7FFFFFFF, 0, 1, PKTLOG_EINVAL},
                 {1, 1, 1, PKTLOG_EINVAL},
                 {1, 0, 0, PKTLOG_EINVAL},
                 {1, 0, 2, PKTLOG_EINVAL}};
    for (const fcase &k : cases) {
        SCOPED_TRACE(k.pdev * 100 + k.type * 10 + k.nmac);
        const uint32_t cmd[5] = {0, k.pdev, 1, k.type, k.nmac};
        EXPECT_EQ(pktlog_filter_set(cmd, mac, 3), k.rc);
    }
    const wal_soc_pkt_filter &f = h()->pdev_filter[1];
    EXPECT_EQ(f.enable, 1u);
    EXPECT_EQ(f.mac_lo, mac[0]);
    EXPECT_EQ(f.mac_hi, mac[1]);
    const uint32_t cmd[5] = {0, 1, 1, 0, 1};
    EXPECT_EQ(pktlog_filter_set(cmd, nullptr, 3), PKTLOG_EINVAL) << "no address given";
}

/* ---- fragments ------------------------------------------------------------------------- */

TEST_F(Pktlog, RecordOfThreeChunksAndOneByteLeavesAsFourFragments)
{
    const uint32_t chunk = g_max - PKTLOG_HTT_HDROOM;
    std::vector<uint8_t> rec(3 * chunk + 1);
    for (size_t i = 0; i < rec.size(); i++)
        rec[i] = (uint8_t)(i * 3 + 1);
    ASSERT_EQ(pktlog_send_fragments(27, rec.data(), (uint32_t)rec.size(), PKTLOG_CHAN_NONE, 3, 7, 0), 0);
    ASSERT_EQ(g_lists.size(), 4u);
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const sent_list &s = g_lists[i];
        const bool last = i == 3;
        ASSERT_EQ(s.hdr.size(), PKTLOG_HTT_HDROOM);
        EXPECT_EQ(word(s.hdr, 0) & 0xFFu, 8u);
        EXPECT_EQ(word(s.hdr, 0) >> 16, rec.size() + 48) << "every fragment names the whole length";
        EXPECT_EQ(s.hdr[8], 27u) << "type";
        EXPECT_EQ((uint32_t)(s.hdr[10] | s.hdr[11] << 8), last ? 1u : chunk);
        const uint32_t meta = word(s.hdr, 4);
        EXPECT_EQ(meta & 7u, i);
        EXPECT_EQ((meta >> 3) & 1u, last ? 0u : 1u);
        EXPECT_EQ((meta >> 16) & 0xFFu, 3u);
        EXPECT_EQ(meta >> 24, 7u);
        EXPECT_EQ(s.data, rec.data() + i * chunk) << "the record is not copied";
        EXPECT_EQ(s.data_len, last ? 1u : chunk);
        EXPECT_EQ((s.tag >> 16) & 1u, last ? 1u : 0u);
        EXPECT_EQ(s.tag & 0xFFFFu, (PKTLOG_CHAN_NONE << 1) | 0x201u);
    }
    /* Two completions per list give each block back to class 1. */
    ASSERT_NE(g_pipe5_cb.send_done, nullptr);
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_PKTLOG);
    EXPECT_NE(cmnos_ring_buf_peek(ring, nullptr), nullptr);
    for (const sent_list &s : g_lists) {
        g_pipe5_cb.send_done(s.first, g_pipe5_cb.arg);
        g_pipe5_cb.send_done(s.first, g_pipe5_cb.arg);
        g_pipe5_cb.send_done(s.first, g_pipe5_cb.arg); /* a third is ignored */
    }
    EXPECT_EQ(cmnos_ring_buf_peek(ring, nullptr), nullptr);

    g_lists.clear();
    EXPECT_EQ(pktlog_send_fragments(27, rec.data(), 0, PKTLOG_CHAN_NONE, 0, 0, 0), 0);
    EXPECT_TRUE(g_lists.empty()) << "length 0 sends nothing";
}

TEST_F(Pktlog, LastFragmentReleasesItsChannelEntry)
{
    htt_chan *c = htt_tgt_chan_get(2);
    std::vector<uint8_t> rec(150);
    htt_chan_entry *e = htt_tgt_chan_entry_reserve(2);
    ASSERT_NE(e, nullptr);
    e->flags = HTT_CHAN_ENTRY_PKTLOG | 1u | 27u << 4;
    e->buf = reinterpret_cast<hif_nbuf *>(rec.data());
    e->len = (uint16_t)rec.size();
    htt_tgt_chan_entry_commit(2);
    g_hif_ops.src_free = room;
    (void)htt_tgt_chan_hif_signal((void *)(uintptr_t)2);
    ASSERT_EQ(g_lists.size(), 2u);
    EXPECT_EQ(g_lists[1].tag & 0x7Fu << 1, 2u << 1);
    const uint32_t before = c->release_idx;
    for (const sent_list &s : g_lists) {
        g_pipe5_cb.send_done(s.first, g_pipe5_cb.arg);
        g_pipe5_cb.send_done(s.first, g_pipe5_cb.arg);
    }
    htt_tgt_chan_reap(2);
    EXPECT_EQ(c->release_idx, before + 1);
}

/* ---- commits --------------------------------------------------------------------------- */

TEST_F(Pktlog, CommitOfTypeThirtyIsLoggedAndDropped)
{
    uint8_t b[96] = {};
    void *p = b;
    uint32_t len = 16;
    _pktlog_commit(pktlog_ctx_get(), 1, &p, 30, &len, 0, 0, 0);
    auto logs = wlan_test::logs_since(seq, "Dropped buffer for pktlog_type:%d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{30}));
    EXPECT_TRUE(g_lists.empty());
}

TEST_F(Pktlog, FullChannelDropsTheRecordAndCountsIt)
{
    on_thread(WLAN_THREAD_ID_TQM, "WLAN_TQM", [] {
        for (uint32_t i = 0; i < HTT_CHAN_ENTRIES; i++) {
            htt_chan_entry *e = htt_tgt_chan_entry_reserve(0);
            ASSERT_NE(e, nullptr);
            e->flags = HTT_CHAN_ENTRY_PKTLOG;
        }
        uint8_t rec[128] = {};
        void *p = rec;
        uint32_t len = sizeof(rec);
        _pktlog_commit(pktlog_ctx_get(), 1, &p, 1, &len, 0, 0, 0);
    });
    EXPECT_EQ(pktlog_ctx_get()->full_drops, 1u);
}

/* A record that finds the pool empty is lost, and counted: the next
 * record of its type carries the count in its header for the host. */
TEST_F(Pktlog, RecordsLostToAnEmptyPoolAreCountedInTheNextRecordsHeader)
{
    constexpr uint32_t type = 25, len = 28;
    std::vector<uint8_t *> held;
    for (void *b = nullptr; _pktlog_getbuf(pktlog_ctx_get(), &b, type, len, 0) != 0; b = nullptr) {
        ASSERT_NE(b, nullptr);
        held.push_back(static_cast<uint8_t *>(b) - PKTLOG_HEADROOM);
        ASSERT_LE(held.size(), 64u) << "a pool of some blocks";
    }
    ASSERT_FALSE(held.empty());
    void *none = nullptr;
    EXPECT_EQ(_pktlog_getbuf(pktlog_ctx_get(), &none, type, len, 0), 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(pktlog_ctx_get()->missed[type], 2u);
    /* The next record of the type: its header's missed count (bytes 2-3
     * of the header at 32) and type (byte 4); the count starts again. */
    uint8_t *blk = held.back();
    held.pop_back();
    void *p = blk;
    uint32_t n = len;
    const bool sent = cmnos_thread_get_by_id(WLAN_THREAD_ID_HIF) != nullptr;
    _pktlog_commit(pktlog_ctx_get(), 1, &p, type, &n, 0, 9, 0);
    EXPECT_EQ(blk[32 + 2] | blk[32 + 3] << 8, 2);
    EXPECT_EQ(blk[32 + 4], type);
    EXPECT_EQ(pktlog_ctx_get()->missed[type], sent ? 0u : 1u) << "taken by the header (a send that fails adds one)";
    for (uint8_t *b : held)
        pool_mgr_free_to_pool(pktlog_ctx_get()->pool, b);
}

void getbuf_from_be()
{
    cmnos_thread_register_current(WLAN_THREAD_ID_BE, "WLAN BE");
    void *b = nullptr;
    (void)_pktlog_getbuf(pktlog_ctx_get(), &b, 2, 200, 0);
}

TEST_F(Pktlog, TypeTwoBufferFromAnotherThreadStopsTheImage)
{
    PLAT_EXPECT_STOP(getbuf_from_be(), "desc line=156 msg=<Assertion 0 failed> file=<pktlog>");
}

TEST_F(Pktlog, TypeTwoBufferOnTheProducerThreadIsZeroedRoom)
{
    on_thread(WLAN_THREAD_ID_TAC0, "WLAN TAC0", [] {
        void *b = nullptr;
        EXPECT_EQ(_pktlog_getbuf(pktlog_ctx_get(), &b, 2, 200, 0), 200u);
        ASSERT_NE(b, nullptr);
        const std::vector<uint8_t> zero(200, 0);
        EXPECT_EQ(memcmp(b, zero.data(), 200), 0);
        EXPECT_TRUE(cmnos_ring_buf_contains(htt_tgt_class_ring(htt_tgt_chan_get(1)->cls), b));
    });
}

/* ---- transmit status digest -------------------------------------------------------------- */

std::vector<uint8_t> g_room(64);
void *digest_room(uint32_t, uint32_t) { return g_room.data(); }

class PktlogDigest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::fill(g_room.begin(), g_room.end(), 0xEE);
        wal_soc_pkt_info_provider_set(digest_room);
        posts = wal_soc_pkt_info_post_ext_last()->count;
        seq = wlan_log_mem_written();
    }
    void TearDown() override { wal_soc_pkt_info_provider_set(nullptr); }
    uint32_t w(uint32_t i) const { return word(g_room, i); }
    uint32_t posts = 0, seq = 0;
};

TEST_F(PktlogDigest, BitZeroOfTheStatusBlockIsWordOneBitZeroForEachKind)
{
    const struct {
        uint32_t kind, at;
    } kinds[] = {{10, 22}, {3, 20}, {14, 30}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        uint8_t tlv[64] = {};
        tlv[k.at] = 1;
        pktlog_tx_status_digest(tlv, 0x100, 1, k.kind);
        EXPECT_EQ(w(0), 0xFFu);
        EXPECT_EQ(w(1), 1u);
        for (uint32_t i = 2; i < 8; i++)
            EXPECT_EQ(w(i), 0u) << "word " << i;
        const wal_soc_pkt_info_post_rec *r = wal_soc_pkt_info_post_ext_last();
        EXPECT_EQ(r->type, 29u);
        EXPECT_EQ(r->subtype, 5u);
        EXPECT_EQ(r->length, 32u);
        EXPECT_EQ(r->mac_id, 1u);
        EXPECT_EQ(r->data, g_room.data());
    }
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->count, posts + 3);
}

TEST_F(PktlogDigest, AllOnesValueZeroOtherKindsAndNull)
{
    uint8_t tlv[64];
    memset(tlv, 0, sizeof(tlv));
    memset(tlv + 22, 0xFF, 26);
    pktlog_tx_status_digest(tlv, 0, 0, 10);
    const uint32_t ones[8] = {
        0xFFFFFFFFu, 0x003FFFFFu, 0xFFFFFFFFu, 0x03FFFFFFu, 0x000FFFFFu, 0x0FFFFFFFu, 0x03FFFFFFu, 0x003FFFFFu};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(w(i), ones[i]) << "word " << i;

    pktlog_tx_status_digest(tlv, 7, 0, 5);
    EXPECT_EQ(w(0), 6u);
    for (uint32_t i = 1; i < 8; i++)
        EXPECT_EQ(w(i), 0u) << "word " << i;
    EXPECT_EQ(wlan_test::logs_since(seq, "INVALID TLV TYPE \r\n").size(), 1u);
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->count, posts + 2);

    const uint32_t logs = wlan_log_mem_written();
    pktlog_tx_status_digest(nullptr, 7, 0, 10);
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->count, posts + 2) << "a null TLV posts nothing";
    EXPECT_EQ(wlan_log_mem_written(), logs) << "and logs nothing";
}

}  // namespace
