/*
 * A peer created in the WAL reaches the host: creation posts message 63 to
 * "WLAN_HIF", whose handler builds the HTT peer map, and the indication
 * that leaves over HTC (a fake HIF) is decoded by the host peer's own
 * decoder.  The host must see the new peer's id, its vdev, its MAC and the
 * AST index the WAL entered it under.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "hostif/hif/hif_thread.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/platform_allocram.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "tests/hostif/htc_fake_hif.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kRxSize = 4096;
constexpr uint32_t kCtrlDown = 0, kHttUp = 1;
constexpr uint32_t kHttEp = 1;
constexpr uint32_t kFifoSlots = 129;
constexpr uint32_t kSocArenaBytes = 8u << 20;
constexpr uint32_t kOtherArenaBytes = 1u << 20;
alignas(64) uint8_t g_arena[kSocArenaBytes + (CMNOS_ALLOCRAM_ARENAS - 1) * kOtherArenaBytes];

struct res_block {
    uint8_t b[336] = {};
    void put(uint32_t off, uint32_t v) { memcpy(b + off, &v, 4); }
    res_block()
    {
        put(WAL_RES_OFF_VDEVS, 4);
        put(WAL_RES_OFF_PEERS, 8);
        put(WAL_RES_OFF_SW_KEYS, 12);
        put(WAL_RES_OFF_TQM_QUEUES, 300);
        put(WAL_RES_OFF_TIDQ_EXT, 40);
        put(WAL_RES_OFF_TIDS, 300);
        put(WAL_RES_OFF_W32, 4);
        put(WAL_RES_OFF_MAX_SW_PEER_ID, 16);
        put(WAL_RES_OFF_W240, 10);
    }
};

std::vector<uint8_t> htc_hdr(uint8_t ep, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> f(HTC_HDR_LEN + payload.size(), 0);
    f[0] = ep;
    f[2] = (uint8_t)payload.size();
    f[3] = (uint8_t)(payload.size() >> 8);
    for (size_t i = 0; i < payload.size(); i++)
        f[HTC_HDR_LEN + i] = payload[i];
    return f;
}

class HttPeerCreateMap : public ::testing::Test {
protected:
    htc_fake::installer fake;
    htc_instance *inst = nullptr;
    uint32_t saved_mode = 0;
    uint8_t saved_fw_mode = 0;
    wal_soc saved_soc{};
    cmnos_comm_fn handlers[CMNOS_THREAD_MSG_MAX_ID] = {};
    uint8_t stack[16] = {};
    cmnos_thread_blk *saved_blk = nullptr;
    cmnos_thread_blk blk{};
    uint64_t fifo[kFifoSlots] = {};
    res_block res;
    wal_soc_attach_cfg cfg = {};
    wal_soc_host_params hp = {};
    wal_soc *soc = nullptr;
    wal_pdev *pdev = nullptr;
    wal_vdev *ap = nullptr;

    void SetUp() override
    {
        saved_mode = plat_hif_mode;
        plat_hif_mode = PLAT_HIF_MODE_CE;
        saved_soc = *wal_soc_get();
        saved_fw_mode = platform_get_fw_mode();
        platform_set_fw_mode(0);
        uint8_t *p = g_arena;
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
            const uint32_t bytes = id == CMNOS_ALLOCRAM_SOC_ARENA ? kSocArenaBytes : kOtherArenaBytes;
            cmnos_allocram_arena_set(id, p, bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
            p += bytes;
        }
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        platform_mlo_reset();
        wal_peer_state_reset();
        wal_peer_create_state_reset();
        wal_ast_peer_reset();
        cfg.max_vdevs = 4;
        cfg.max_peers = 8;
        cfg.num_tids = 300;
        cfg.pdev_cmd_count = 16;
        cfg.soc_cmd_count = 16;
        cfg.ast_cfg.table_size = 256;
        cfg.ast_cfg.hash_size = 64;
        cfg.ast_cfg.depth = 8;
        cfg.ml_queue_cfg.entries = 4;
        cfg.ml_queue_cfg.list_len = 4;
        cfg.num_hist = 3;
        cfg.res_cfg = res.b;
        cfg.res_cfg_bytes = sizeof(res.b);
        static const uint8_t soc_mac[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};
        hp.mac_addr = soc_mac;
        hp.start_chan.mhz = 5180;
        hp.start_chan.band_center_freq1 = 5180;
        ASSERT_EQ(wal_soc_attach(&soc, &hp, &cfg), 0u);
        pdev = wal_soc_get_pdev(0);
        ASSERT_NE(pdev, nullptr);
        const uint8_t vmac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, vmac, WAL_VDEV_TYPE_AP, 3, 0, 1), 0u);

        wal_soc_get()->wow_active = 0;
        fake.install();
        htt_tgt_reset();
        htt_peer_stats_reset();
        ASSERT_EQ(htc_init(0, nullptr, kRxSize, nullptr, nullptr), 0);
        inst = htc_instance_get(0);
        htt_tgt_init();
        htt_tgt_default_done_install();
        htc_rx_start(0);
        host_frame(kCtrlDown, htc_hdr(0, {2, 0, 0x00, 0x03, 0, 0, 0, 0}));
        host_frame(kCtrlDown, htc_hdr(0, {5, 0, 0, 0, HTC_SETUP_COMPLETE_FLAGS_DISABLE_TX_CREDIT_FLOW, 0, 0, 0}));
        htc_fake::complete_sends(inst);
        htc_fake::st().sent.clear();

        /* "WLAN_HIF" as a thread block whose queue the test drains, with
         * message 63 bound as the thread's table binds it. */
        blk.thread_id = WAL_AST_PEER_MAP_THREAD_ID;
        blk.name = "WLAN_HIF";
        kora_signal64_init(&blk.sig_obj);
        blk.sig = &blk.sig_obj;
        blk.max_msgs_per_drain = 16;
        blk.main_fifo.buf = fifo;
        blk.main_fifo.size = kFifoSlots;
        blk.main_fifo.low_water = kFifoSlots;
        kora_mutex_init(&blk.main_fifo.mutex);
        kora_mutex_init(&blk.main_fifo.reader_lock);
        saved_blk = cmnos_sig_tbls[WAL_AST_PEER_MAP_THREAD_ID].blk;
        cmnos_sig_tbls[WAL_AST_PEER_MAP_THREAD_ID].blk = &blk;
        handlers[WAL_AST_PEER_MAP_MSG_ID] = {
            reinterpret_cast<void *>(hif_thread_msg_handler_get(WAL_AST_PEER_MAP_MSG_ID)), nullptr};
        blk.handlers = handlers;
        blk.handler_count = CMNOS_THREAD_MSG_MAX_ID;
        stack[0] = CMNOS_THREAD_STACK_MAGIC_PATTERN;
        blk.stack = stack;
    }
    void TearDown() override
    {
        cmnos_sig_tbls[WAL_AST_PEER_MAP_THREAD_ID].blk = saved_blk;
        htt_tgt_reset();
        fake.restore();
        plat_hif_mode = saved_mode;
        ap->peer_head = ap->peer_tail = nullptr;
        wal_vdev_detach(ap);
        wal_peer_state_reset();
        wal_peer_create_state_reset();
        platform_mlo_reset();
        *wal_soc_get() = saved_soc;
        g_wal_soc = nullptr;
        platform_set_fw_mode(saved_fw_mode);
        platform_mem_region_reset();
        wal_ast_peer_reset();
    }
    void host_frame(uint32_t pipe, const std::vector<uint8_t> &bytes)
    {
        ASSERT_FALSE(htc_fake::st().posted[pipe].empty());
        hif_nbuf *b = htc_fake::st().posted[pipe].front();
        htc_fake::st().posted[pipe].pop_front();
        memcpy(b->data, bytes.data(), bytes.size());
        b->len = (uint16_t)bytes.size();
        HifLayerRecvCallback(pipe, 0, b, inst, b->len, nullptr, 0);
    }
    std::vector<std::string> host_lines()
    {
        cmnos_thread_msg_drain(&blk);
        std::vector<std::string> out;
        for (const auto &s : htc_fake::st().sent) {
            if (s.pipe != kHttUp || s.bytes.size() < HTC_HDR_LEN || s.bytes[0] != kHttEp)
                continue;
            std::vector<uint8_t> m(s.bytes.begin() + HTC_HDR_LEN, s.bytes.end());
            out.push_back(host::htt_t2h_line(m.data(), m.size()));
        }
        htc_fake::complete_sends(inst);
        htc_fake::st().sent.clear();
        return out;
    }
};

TEST_F(HttPeerCreateMap, TheHostReceivesTheNewPeersMapWithItsAstIndex)
{
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    wal_soc_get()->htt_peer_fmt_ver = 0x20;
    wal_peer *peer = nullptr;
    ASSERT_EQ(wal_peer_alloc(ap, &peer, mac, nullptr, nullptr, 0, pdev), 0u);
    ASSERT_NE(peer, nullptr);
    ASSERT_NE(peer->ast_index, WAL_AST_INDEX_NONE);
    char want[160];
    snprintf(want, sizeof(want),
             "htt t2h 30 PEER_MAP_V2 peer %u vdev 3 mac 00:11:22:33:44:55 ast_hash 0x%x ast_index %u "
             "next_hop 0 ast_count 0 len 32",
             (unsigned)peer->sw_peer_id, (unsigned)peer->ast_index, (unsigned)peer->ast_index);
    auto lines = host_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], want);

    /* A self peer is never announced to the host. */
    const uint8_t self_mac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
    wal_peer *self = nullptr;
    ASSERT_EQ(wal_peer_alloc(ap, &self, self_mac, nullptr, nullptr, WAL_PEER_TYPE_SELF_81, pdev), 0u);
    EXPECT_TRUE(host_lines().empty());
}

}  // namespace
