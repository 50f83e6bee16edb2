// The MAC's receive state record and what reads it: its allocation at the
// WHAL attach (arena 3) and its start values, the statistics words, the
// capture copy and the ring touch; and the status TLV helpers on a PPDU the
// hardware model writes into a buffer the firmware posted, found through
// the status ring's entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_rx_status.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "tests/support/whal_hwsch_fixture.h"
#include "wal/wal_rx.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_tlv.h"
#include "whal/whal_sring.h"

namespace {

using whal_hwsch_test::HwschFixture;

class WhalRecvState : public HwschFixture {
protected:
    void SetUp() override
    {
        HwschFixture::SetUp();
        st = whal_recv_state_get(0);
        ASSERT_NE(st, nullptr);
    }
    static bool in_arena3(const void *p, uint32_t bytes)
    {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        return b >= whal_hwsch_test::g_mem + kArena3 && b + bytes <= whal_hwsch_test::g_mem + kArena3 + kArena3Bytes;
    }
    whal_recv_state *st = nullptr;
};

TEST_F(WhalRecvState, AttachAllocatesTheRecordsFromArenaThree)
{
    EXPECT_TRUE(in_arena3(st, WHAL_RECV_STATE_BYTES));
    EXPECT_TRUE(in_arena3(st->sub, WHAL_RECV_SUB_BYTES));
    EXPECT_TRUE(in_arena3(st->recovery, WHAL_RECV_RECOVERY_BYTES));
    EXPECT_TRUE(in_arena3(st->capture, sizeof(whal_recv_capture)));
    EXPECT_EQ(whal_recv_state_get(WHAL_MAX_MACS), nullptr);

    EXPECT_EQ(st->filter, 0u);
    EXPECT_EQ(st->reset_filter, 0x644487u);
    EXPECT_EQ(st->mcast_hash_lo, 0xFFFFFFFFu);
    EXPECT_EQ(st->mcast_hash_hi, 0xFFFFFFFFu);
    EXPECT_EQ(st->obss_thresh, 0x20u);
    EXPECT_EQ(st->obss_thresh_hi, 0x23u);
    for (uint32_t w : st->sr_bitmaps)
        EXPECT_EQ(w, 0xFFFFFFFFu);
    const int8_t psr[16] = {0, -81, -75, -69, -63, -57, -51, -48, -45, -42, -39, -36, -33, -30, -27, 0};
    EXPECT_EQ(memcmp(st->psr_table, psr, sizeof(psr)), 0);
    EXPECT_EQ(st->init_word, 0x310u);
    EXPECT_EQ(st->init_flag, 0xFFu);
    /* The record's mutex is usable. */
    EXPECT_EQ(kora_mutex_lock(&st->mutex), 0);
    EXPECT_EQ(kora_mutex_unlock(&st->mutex), 0);

    /* A second attach changes nothing; a detach forgets the record. */
    whal_attach(nullptr, nullptr);
    EXPECT_EQ(whal_recv_state_get(0), st);
    whal_detach();
    EXPECT_EQ(whal_recv_state_get(0), nullptr);
    whal_dev d{};
    whal_recv_update_rx_filter(&d, 1);
    EXPECT_EQ(whal_recv_get_rx_filter(&d), 0u);
}

TEST_F(WhalRecvState, InitStartsTheRecordOverAndKeepsSpatialReuse)
{
    whal_recv_update_rx_filter(dev, 0x41u);
    whal_recv_sr_config(dev, 1, 0, 0);
    whal_recv_set_param(dev, 7, 2);
    whal_recv_set_param(dev, 9, 0);
    st->stats.stop_count = 3;
    st->recovery->fsm_idle_count = 4;
    st->capture->ppdu_id = 5;
    const uint8_t saved = platform_get_fw_mode();
    platform_set_fw_mode(5);
    whal_recv_state_init(st);
    platform_set_fw_mode(saved);
    EXPECT_EQ(st->reset_filter, 0u) << "firmware mode 5";
    EXPECT_EQ(st->filter, 0u);
    EXPECT_EQ(st->stats.stop_count, 0u);
    EXPECT_EQ(st->recovery->fsm_idle_count, 0u);
    EXPECT_EQ(st->capture->ppdu_id, 0u);
    EXPECT_EQ(st->sr_bitmaps[0], 0xFFFFFFFFu);
    EXPECT_EQ(st->obss_thresh, 0x20u);
    EXPECT_EQ(st->sr_active, 1u);
    EXPECT_EQ(st->non_srg_en, 1u);
}

TEST_F(WhalRecvState, StatisticsSelectorsCopyTheirWords)
{
    whal_recv_stop_stats &s = st->stats;
    s.start_count = 1;
    s.stop_count = 2;
    s.phy_off_timeouts = 3;
    s.start_ack_fail = 4;
    s.drain_timeouts = 5;
    s.flush_fail = 10;
    s.flush_status_fail = 11;
    s.pcu_cmd_fail = 12;
    s.pcu_cmd_attempts = 13;
    s.rxdma_kicks = 14;
    s.rxdma_cmd_fail[0] = 15;
    s.rxdma_cmd_fail[1] = 16;
    for (uint32_t i = 0; i < WHAL_RECV_REASONS; ++i)
        s.stop_by_reason[i] = 100 + i;
    uint32_t out[20];
    for (uint32_t sel = 0; sel < 5; ++sel) {
        memset(out, 0xEE, sizeof(out));
        EXPECT_EQ(whal_recv_get_stats(0, out, sel), 1u);
        EXPECT_EQ(out[0], sel + 1);
        EXPECT_EQ(out[1], 0xEEEEEEEEu);
    }
    EXPECT_EQ(whal_recv_get_stats(0, out, 5), 7u);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 7), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(whal_recv_get_stats(0, out, 6), 16u);
    EXPECT_EQ(out[0], 100u);
    EXPECT_EQ(out[15], 115u);
    EXPECT_EQ(whal_recv_stop_count_total(0), 16u * 100u + 120u);
    memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(whal_recv_get_stats(0, out, 7), 0u);
    EXPECT_EQ(whal_recv_get_stats(WHAL_MAX_MACS, out, 0), 0u);
    EXPECT_EQ(out[0], 0xEEEEEEEEu);
}

TEST_F(WhalRecvState, CaptureCopyIsTheBlockAfterTheCountersAndPulsesTheRegister)
{
    /* The block opens with the spatial-reuse state. */
    whal_recv_sr_config(dev, 0, 0, 1);
    whal_recv_set_param(dev, 0x4321, 14);
    uint8_t out[WHAL_RECV_CAPTURE_COPY_BYTES + 8];
    memset(out, 0xEE, sizeof(out));
    hw_model::write_log_clear();
    whal_recv_copy_capture(0, out);
    const uint8_t *block = reinterpret_cast<const uint8_t *>(&st->stats) + sizeof(whal_recv_stop_stats);
    EXPECT_EQ(memcmp(out, block, WHAL_RECV_CAPTURE_COPY_BYTES), 0);
    EXPECT_EQ(out[WHAL_RECV_CAPTURE_COPY_BYTES], 0xEE);
    uint32_t sr_active;
    memcpy(&sr_active, out, 4);
    EXPECT_EQ(sr_active, 1u);
    std::vector<uint32_t> pulse;
    for (const auto &w : hw_model::write_log())
        if (w.addr == 0xE591F10Cu)
            pulse.push_back(w.value);
    EXPECT_EQ(pulse, (std::vector<uint32_t>{1, 0}));
}

/* Counts the reads of the receive DMA's source-ring registers. */
uint32_t g_reads[4];
bool count_read(uint32_t addr, uint32_t *value, void *)
{
    g_reads[(addr - 0xE5943000u) / 4]++;
    *value = 0;
    return true;
}

TEST_F(WhalRecvState, RingTouchReadsOnlyForSetUpRingsOfTypesTwoAndFive)
{
    memset(g_reads, 0, sizeof(g_reads));
    ASSERT_TRUE(hw_model::add_block({"src-ring", 0xE5943000u, 16, count_read, nullptr, nullptr, nullptr}));
    const whal_sring saved2 = wal_rx_ring_arr[2], saved3 = wal_rx_ring_arr[3], saved5 = wal_rx_ring_arr[5];
    wal_rx_ring_arr[2].ring_sz = 64;
    wal_rx_ring_arr[3].ring_sz = 64;
    wal_rx_ring_arr[5].ring_sz = 0;
    whal_recv_ring_touch(0, 2);
    EXPECT_EQ(g_reads[0], 1u);
    EXPECT_EQ(g_reads[1], 1u);
    whal_recv_ring_touch(0, 3); /* not type 2 or 5 */
    whal_recv_ring_touch(0, 5); /* not set up */
    whal_recv_ring_touch(1, 2); /* MAC 1's ring 3: its registers 8 bytes on */
    whal_recv_ring_touch(0, 0xFFFFFFFFu);
    EXPECT_EQ(std::vector<uint32_t>(g_reads, g_reads + 4), (std::vector<uint32_t>{1, 1, 1, 1}));
    hw_model::remove_block(0xE5943000u);
    wal_rx_ring_arr[2] = saved2;
    wal_rx_ring_arr[3] = saved3;
    wal_rx_ring_arr[5] = saved5;
}

/* ---- a PPDU through the model's status writer --------------------------------------------- */

constexpr uint32_t kStatGroup = 0xE5942A00u;

class WhalRecvStatusRing : public WhalRecvState {
protected:
    void SetUp() override
    {
        WhalRecvState::SetUp();
        ASSERT_TRUE(hw_rx_status::install());
        ASSERT_TRUE(hw_srng::add_group(kStatGroup));
        /* The posting ring: the firmware produces, the receive DMA consumes. */
        ring(&post_, 8, false);
        whal_ring_params_init(&post_.ep[1], hw_rx_status::STATBUF_GROUP);
        whal_sring_ensure_rw_state(&post_, 1);
        /* The status ring: the receive DMA produces, the firmware consumes. */
        ring(&stat_, 8, true);
        whal_ring_params_init(&stat_.ep[0], kStatGroup);
        whal_sring_int_defaults(&stat_.ep[0], &stat_, 0);
        whal_sring_ensure_rw_state(&stat_, 0);
        for (uint8_t *&b : bufs_)
            b = dma(WHAL_RECV_STATUS_BUF_LEN);
    }
    void TearDown() override
    {
        hw_srng::remove_group(kStatGroup);
        hw_rx_status::uninstall();
        WhalRecvState::TearDown();
    }
    /* A ring of n two-word entries in DMA memory with its pointer words. */
    void ring(whal_sring *r, uint16_t n, bool fw_consumes)
    {
        whal_sring_record_init(r, 1, 0, 2, n, 0);
        r->base = (uintptr_t)dma(8u * n);
        r->head_ptr = (uintptr_t)dma(8);
        r->tail_ptr = (uintptr_t)dma(8);
        whal_sring_fw_ep_init(&r->ep[fw_consumes ? 1 : 0]);
    }
    static uint32_t ptr_word(uint64_t loc) { return *reinterpret_cast<const uint32_t *>((uintptr_t)loc); }
    /* The firmware posts buffer i with cookie i; the receive DMA takes it. */
    void post(uint32_t i)
    {
        const uint64_t bus = platform_virt_to_phys((uint32_t)(uintptr_t)bufs_[i]);
        const uint32_t e[2] = {(uint32_t)bus, (uint32_t)(bus >> 32) | i << 8};
        whal_sring_start_write(&post_);
        ASSERT_EQ(whal_sring_write(&post_, e, 8), 8u);
        whal_sring_end_write(&post_);
        ASSERT_EQ(hw_rx_status::take_posted(hw_rx_status::STATBUF_GROUP, ptr_word(post_.head_ptr)), 1u);
    }
    /* The firmware takes the next status entry: the buffer it points at. */
    uint8_t *reap(uint32_t *cookie)
    {
        whal_sring_start_read(&stat_);
        const uint32_t *e = static_cast<const uint32_t *>(whal_sring_read_nocopy(&stat_, 8, 0));
        uint8_t *buf = nullptr;
        if (e != nullptr) {
            *cookie = e[1] >> 8;
            buf = reinterpret_cast<uint8_t *>(platform_phys_to_virt(e[0] | (uint64_t)(e[1] & 0xFFu) << 32));
        }
        whal_sring_end_read(&stat_, 0);
        return buf;
    }
    static std::vector<uint8_t> rssi_payload()
    {
        std::vector<uint8_t> p(168);
        for (uint32_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<uint8_t>(i);
        return p;
    }

    whal_sring post_{}, stat_{};
    uint8_t *bufs_[2] = {};
};

TEST_F(WhalRecvStatusRing, APpduIsFoundThroughTheStatusRingEntry)
{
    post(0);
    post(1);
    const std::vector<hw_rx_status::tlv> ppdu = {
        {40, 0, std::vector<uint8_t>(20, 0x40)},
        {100, 0, rssi_payload()},
        {279, 2, std::vector<uint8_t>(8, 0x79)},
        {293, 0, {}},
    };
    ASSERT_NE(hw_rx_status::write_ppdu(kStatGroup, ppdu, ptr_word(stat_.tail_ptr)).bus, 0u);
    uint32_t cookie = 0xFF;
    uint8_t *buf = reap(&cookie);
    ASSERT_EQ(buf, bufs_[0]);
    EXPECT_EQ(cookie, 0u);
    whal_recv_status_invalidate(buf);

    const uint8_t *rssi = whal_recv_find_rssi_tlv(buf);
    ASSERT_EQ(rssi, buf + 8 + 24 + 8) << "after the 20-byte TLV, 8-byte aligned";
    EXPECT_EQ(whal_recv_rssi_block(buf), rssi + 96);
    uint8_t chain[16];
    whal_recv_get_chain_rssi(rssi, chain, 4);
    const std::vector<uint8_t> p = rssi_payload();
    EXPECT_EQ(memcmp(chain, p.data() + 128, 16), 0);
    const uint8_t *user = whal_recv_find_user_tlv(buf, 2);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user[0], 0x79);
    EXPECT_EQ(whal_recv_find_user_tlv(buf, 1), nullptr);

    /* Reclaimed, the buffer's header words read 0 until the receive DMA
     * writes it again. */
    whal_recv_status_reclaim(buf);
    for (uint32_t i = 0; i < 24; ++i) {
        if (i < 8 || i >= 16) {
            EXPECT_EQ(buf[i], 0u) << i;
        }
    }
    EXPECT_EQ(whal_recv_find_rssi_tlv(buf), nullptr);
    ASSERT_NE(hw_rx_status::write_ppdu(kStatGroup, ppdu, ptr_word(stat_.tail_ptr)).bus, 0u);
    EXPECT_EQ(reap(&cookie), bufs_[1]);
    EXPECT_EQ(buf[0], 0u) << "buffer 0 is not posted again yet";
    post(0);
    ASSERT_NE(hw_rx_status::write_ppdu(kStatGroup, ppdu, ptr_word(stat_.tail_ptr)).bus, 0u);
    EXPECT_EQ(reap(&cookie), bufs_[0]);
    EXPECT_NE(buf[0], 0u);
    EXPECT_EQ(whal_recv_find_rssi_tlv(buf), rssi);
}

TEST_F(WhalRecvStatusRing, DamagedStreamsWrittenByTheModelGiveNull)
{
    struct Case {
        const char *what;
        std::vector<hw_rx_status::tlv> tlvs;
    };
    hw_rx_status::tlv big{40, 0, std::vector<uint8_t>(8, 0)};
    big.len_field = 0xFFF; /* jumps past the buffer */
    /* A 48-byte container at 208 whose "index" (tag 313, 112 bytes before
     * its end, so inside the TLV before it) gives 5 for tag 111. */
    hw_rx_status::tlv before{40, 0, std::vector<uint8_t>(200, 0)};
    const uint64_t idx = hw_rx_status::header(313, 104, 0);
    memcpy(before.payload.data() + 136, &idx, 8);
    hw_rx_status::tlv container{193, 0, std::vector<uint8_t>(48, 0)};
    container.payload[8] = 5;
    const Case cases[] = {
        {"a length past the buffer before the tag", {big, {100, 0, rssi_payload()}}},
        {"a short container's index is not used", {before, container}},
    };
    for (const Case &c : cases) {
        post(0);
        ASSERT_NE(hw_rx_status::write_ppdu(kStatGroup, c.tlvs, ptr_word(stat_.tail_ptr)).bus, 0u) << c.what;
        uint32_t cookie;
        uint8_t *buf = reap(&cookie);
        ASSERT_EQ(buf, bufs_[0]);
        EXPECT_EQ(whal_recv_find_rssi_tlv(buf), nullptr) << c.what;
        EXPECT_EQ(whal_recv_tlv_find(buf, 111, WHAL_RECV_TLV_ANY_LEN), nullptr) << c.what;
    }
    /* Raw bytes: a lone header whose length runs to the end of the buffer. */
    post(0);
    const std::vector<uint8_t> raw = {0xC8, 0xFC, 0x3F, 0, 0, 0, 0, 0};
    ASSERT_NE(hw_rx_status::write_raw(kStatGroup, raw, ptr_word(stat_.tail_ptr)).bus, 0u);
    uint32_t cookie;
    EXPECT_EQ(whal_recv_tlv_find(reap(&cookie), 100, WHAL_RECV_TLV_ANY_LEN), nullptr);
}

}  // namespace
