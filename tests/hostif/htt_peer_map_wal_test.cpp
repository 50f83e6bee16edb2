/*
 * The peer map from WAL to the host: WAL posts message 63 to "WLAN_HIF",
 * the thread's message handler table delivers it to the HTT peer-event
 * handler, and the HTT indication that leaves over HTC (a fake HIF) is
 * decoded by the host peer's own decoder.  Each negotiated version must
 * reach the host with the peer's id, vdev, MAC and AST index.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "hostif/hif/hif_thread.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/htt_peer_testing.h"
#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/htc_fake_hif.h"
#include "tests/support/htt_link.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

using namespace htt_link;
constexpr uint32_t kFifoSlots = 129;

class HttPeerMapFromWal : public ::testing::Test, protected htt_link::rig {
protected:
    wal_soc saved_soc{};
    cmnos_comm_fn handlers[CMNOS_THREAD_MSG_MAX_ID] = {};
    uint8_t stack[16] = {};
    cmnos_thread_blk *saved_blk = nullptr;
    cmnos_thread_blk blk{};
    uint64_t fifo[kFifoSlots] = {};
    wal_vdev vdev{};
    wal_peer peer{};
    alignas(8) uint8_t key[WAL_SW_PEER_KEY_BYTES] = {};

    void SetUp() override
    {
        saved_soc = *wal_soc_get();
        wal_soc_get()->wow_active = 0;
        wal_ast_peer_reset();
        htt_peer_stats_reset();
        start();
        connect();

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

        vdev.vdev_id = 9;
        peer.vdev = &vdev;
        peer.sw_peer_id = 0x123;
        /* The hardware peer record's id word: vdev << 16 | sw_peer_id. */
        const uint32_t id_word = 9u << 16 | 0x123u;
        memcpy(key + WAL_SW_PEER_KEY_ID_WORD, &id_word, 4);
        peer.sw_peer_key = key;
    }
    void TearDown() override
    {
        cmnos_sig_tbls[WAL_AST_PEER_MAP_THREAD_ID].blk = saved_blk;
        stop();
        *wal_soc_get() = saved_soc;
        wal_ast_peer_reset();
    }
    /* Runs "WLAN_HIF"'s queue, then decodes what left for the host. */
    std::vector<std::string> host_lines()
    {
        cmnos_thread_msg_drain(&blk);
        std::vector<std::string> out;
        for (const auto &m : t2h())
            out.push_back(host::htt_t2h_line(m.data(), m.size()));
        settle();
        return out;
    }
};

TEST_F(HttPeerMapFromWal, MapAndUnmapReachTheHostInTheNegotiatedForm)
{
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    struct {
        const char *name;
        uint32_t fmt;
        bool unmap;
        const char *line;
    } cases[] = {
        {"map v0", 0x00, false, "htt t2h 3 PEER_MAP peer 291 vdev 9 mac 00:11:22:33:44:55 ast_hash 0x2a len 12"},
        {"unmap v0", 0x00, true, "htt t2h 4 PEER_UNMAP peer 291 vdev 9 len 4"},
        {"map v2", 0x20, false,
         "htt t2h 30 PEER_MAP_V2 peer 291 vdev 9 mac 00:11:22:33:44:55 ast_hash 0x2a ast_index 0 next_hop 1 "
         "ast_count 0 len 32"},
        {"unmap v2", 0x02, true,
         "htt t2h 31 PEER_UNMAP_V2 peer 291 vdev 9 mac 00:11:22:33:44:55 next_hop 1 w3 0x90123 half 0x3 len 28"},
        {"map v3 without an index", 0x30, false,
         "htt t2h 43 PEER_MAP_V3 peer 291 vdev 9 mac 00:11:22:33:44:55 ast_hash 0xffff ast_index 65535 w3 0x0 "
         "w4 0x1 w5 0xffff len 32"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wal_soc_get()->htt_peer_fmt_ver = c.fmt;
        const uint16_t index = c.fmt == 0x30 ? WAL_AST_INDEX_NONE : 0x2A;
        if (c.unmap)
            wal_ast_peer_unmap_send(&peer, mac, 1, 3);
        else
            wal_ast_peer_map_send(&peer, mac, 1, index);
        auto lines = host_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

}  // namespace
