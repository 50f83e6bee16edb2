// libFuzzer target of the multi-link connection pause and transmit control
// against partner chips that send anything: requests (type 0), responses
// (type 1), TID creations (type 23) and the transmit control's messages
// (types 2, 3, 10, 13, 14, 15, 19, 21, 25, 26, 28 and 43) of any length
// and content through the multi-link dispatch of their kind (the TQM-path
// types to their handlers), between block and unblock requests of this
// chip's link and the partners' honest answers.
//
// World: multi-link peer 3 with link 0 on this chip (the primary link, peer
// 1 of an access point, hardware link 1), link 1 on partner chip 1
// (hardware link 4) and link 2 on partner chip 2 (hardware link 5); peer 1
// has TIDs 0, 5 and 16.  This thread plays the pdev's owner thread, whose
// FIFO is a stand-in (tests/support/conn_pause_rig.h).
//
// Whatever the input, nothing may stop the image or touch memory it does
// not own (the sanitizers see that); every message this chip sends a
// partner is a request or a response whose link indexes name a link
// (0 to 3); a request's callback runs at most once per request id and never
// for a request id no request took; and once the partners have answered
// everything honestly, every request taken has run its callback and left
// no tracking entry -- but for module 32's, the vdev's module, whose peer
// requests are applied and never answered, so that this link never
// completes them.
//
// Input: steps of 48 bytes.  Byte 0 % 4: 0 a partner message, bytes 4-47
// with byte 4 replaced by one of those types (byte 1 % 16), byte 2 % 45 bytes
// long (0: 44); 1 a request of this chip:
// block or unblock (byte 1 bit 0), with a callback or not (bit 1), pause or
// block (bit 2), module byte 2, TID mask bytes 4-7, filter byte 3; 2 the
// partners answer every request sent before; 3 partner chip 1 or 2 (byte 1
// bit 0) crashed, and the recovery blocks the vdev's links.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "tests/support/conn_pause_rig.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/wal_ml_cfg.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

conn_pause_rig::owner g_owner;

alignas(4096) uint8_t g_soc_arena[4u << 20];
alignas(4096) uint8_t g_arena0[1u << 20];

constexpr uint32_t kStep = 48;
constexpr uint32_t kMlId = 3;
constexpr uint16_t kPeerId = 1;
constexpr uint32_t kOwnHw = 1;
constexpr uint32_t kPartnerChip[2] = {1, 2};
constexpr uint32_t kPartnerHw[2] = {4, 5};

conn_pause_rig::ap_world g_w;
/* The far ends of this chip's kind-0 channels towards the partners'
 * links, their rings in arena 14. */
alignas(4096) uint8_t g_ring_arena[1u << 20];
mlo_ipc_test::far_end g_far[2];

/* The request ids of the requests taken with a callback, the next request
 * id (from 0x1000), those of module 32 among them, the request ids their
 * callbacks completed, and the partners' requests not yet answered. */
std::vector<uint32_t> g_taken;
uint32_t g_next_id;
std::set<uint32_t> g_vdev_module;
std::multiset<uint32_t> g_done;
std::vector<std::vector<uint8_t>> g_to_answer[2];

/* A broken promise stops the run, naming the line that found it. */
void check(bool ok, int line = __builtin_LINE())
{
    if (ok)
        return;
    fprintf(stderr, "wal_ml_conn_pause_fuzz: check at line %d\n", line);
    abort();
}

uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

void cb(const wal_tx_pause_rsp *rsp) { g_done.insert(rsp->u.peer.cookie); }

bool world_build()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    memset(&g_w.soc, 0, sizeof(g_w.soc));
    g_wal_soc = &g_w.soc;
    for (uint8_t &st : g_w.soc.chip_state)
        st = WAL_MLO_CHIP_NONE;
    g_w.soc.chip_state[0] = g_w.soc.chip_state[1] = g_w.soc.chip_state[2] = 0;
    g_owner.begin(&g_w.soc, 8, 2, 4);
    platform_mlo_reset();
    if (!conn_pause_rig::peer_pools(8, 32, 4))
        return false;

    g_w.build(kPeerId);
    cmnos_allocram_arena_set(14, g_ring_arena, sizeof(g_ring_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_ring_arena, sizeof(g_ring_arena));
    for (uint32_t i = 0; i < 2; i++) {
        g_far[i].open(&g_w.pdev, WAL_ML_PAUSE_IPC_KIND, kPartnerHw[i]);
        if (wal_mlo_ipc_chan_get(&g_w.pdev, WAL_ML_PAUSE_IPC_KIND, kPartnerHw[i]) != g_far[i].chan())
            return false;
    }

    wal_test::ml_link l0;
    l0.hw = kOwnHw, l0.vdev = g_w.vdev.vdev_id, l0.primary = true, l0.assoc = true, l0.master = true;
    wal_test::ml_link l1;
    l1.chip = kPartnerChip[0], l1.hw = kPartnerHw[0], l1.vdev = 2;
    wal_test::ml_link l2;
    l2.chip = kPartnerChip[1], l2.hw = kPartnerHw[1], l2.vdev = 3;
    wal_test::ml_cfg c(3, kMlId, 0);
    if (wal_peer_init_ml_peer(&g_w.peer, c.link(0, l0).link(1, l1).link(2, l2).get(), 0) != WAL_ML_OK)
        return false;
    for (uint32_t t : {0u, 5u, 16u}) {
        wal_tid *tid = nullptr;
        check(ar_wal_peer_alloc_tid_with_flags(&g_w.peer, t, &tid, 0) == WAL_TID_ALLOC_OK);
    }
    g_owner.drain();
    g_taken.clear();
    g_next_id = WAL_ML_PAUSE_REQ_ID_FIRST;
    g_vdev_module.clear();
    g_done.clear();
    g_to_answer[0].clear();
    g_to_answer[1].clear();
    return true;
}

/* Takes what this chip sent each partner and checks its form; the
 * requests that want a response wait for answer_all(). */
void partners_take()
{
    for (uint32_t i = 0; i < 2; i++) {
        for (const std::vector<uint8_t> &slot : g_far[i].take()) {
            const uint8_t *m = slot.data();
            const uint32_t n = (uint32_t)slot.size();
            check(n >= WAL_ML_PAUSE_IPC_REQ_BYTES);
            /* The transmit control's answers and copies go to the partner's
             * own link. */
            if (m[0] != WAL_ML_PAUSE_IPC_REQ_TYPE && m[0] != WAL_ML_PAUSE_IPC_RSP_TYPE) {
                check(m[0] == WAL_MLO_TID_FLUSH_REQ_TYPE || m[0] == WAL_MLO_TID_FLUSH_RSP_TYPE ||
                      m[0] == WAL_MLO_PARTNER_UNPAUSE_TYPE || m[0] == WAL_MLO_SN_SYNC_TYPE ||
                      m[0] == WAL_MLO_STAKO_BLOCK_TYPE || m[0] == WAL_MLO_PEER_COUNTER_TYPE ||
                      m[0] == WAL_MLO_STAKO_MASTER_TYPE);
                check(m[1] == (uint8_t)(1u << kPartnerHw[i]));
                continue;
            }
            if (m[0] == WAL_ML_PAUSE_IPC_REQ_TYPE) {
                check(m[36] <= 3 && m[37] <= 3);
                check(m[1] == (uint8_t)(1u << kPartnerHw[i]));
                if (rd32(m + 28) != 0)
                    g_to_answer[i].emplace_back(m, m + n);
            } else {
                check(n >= WAL_ML_PAUSE_IPC_RSP_BYTES && m[28] <= 3);
            }
        }
    }
}

/* A partner's message: requests and responses through the dispatcher of
 * their kind, a TID creation (which travels on the TQM path) to its
 * handler. */
void deliver(uint8_t *m, uint32_t len)
{
    const uint32_t type = len != 0 ? m[0] : 0xFFu;
    if (type == WAL_ML_TID_CREATE_IPC_TYPE)
        tid_create_ipc_hldr(&g_w.pdev, m, len);
    else if (type == WAL_MLO_SN_SYNC_TYPE)
        wal_tqm_sync_seq_num_ipc_hdlr(&g_w.pdev, m, len);
    else if (type == WAL_MLO_STAKO_BLOCK_TYPE)
        wal_mlo_stako_block_enable(&g_w.pdev, m, len);
    else if (type == WAL_MLO_PEER_COUNTER_TYPE)
        wal_mlo_peer_counter_hdlr(&g_w.pdev, m, len);
    else if (type == WAL_MLO_STAKO_MASTER_TYPE)
        wal_mlo_ipc_dispatch_rt(&g_w.pdev, m, (uint16_t)len);
    else
        wal_mlo_ipc_dispatch_sched(&g_w.pdev, m, (uint16_t)len);
}

/* Every partner answers the requests it got, as its link would. */
void answer_all()
{
    for (uint32_t i = 0; i < 2; i++) {
        std::vector<std::vector<uint8_t>> q;
        q.swap(g_to_answer[i]);
        for (const std::vector<uint8_t> &req : q) {
            uint8_t m[WAL_ML_PAUSE_IPC_RSP_BYTES] = {};
            m[0] = WAL_ML_PAUSE_IPC_RSP_TYPE;
            m[1] = (uint8_t)(1u << kOwnHw);
            m[2] = (uint8_t)kPartnerHw[i];
            memcpy(m + 4, req.data() + 4, 4); /* request id and multi-link peer id */
            wr32(m + 8, rd32(req.data() + 8));
            wr32(m + 12, rd32(req.data() + 12));
            const uint32_t bitmap = rd32(req.data() + 16);
            wr32(m + (rd32(req.data() + 20) != 0 ? 16 : 20), bitmap);
            wr32(m + 24, rd32(req.data() + 32));
            m[28] = req[37];
            deliver(m, sizeof(m));
        }
    }
}

void settle()
{
    g_owner.drain();
    partners_take();
    for (uint32_t id : g_done) {
        check(g_done.count(id) == 1);
        check(std::find(g_taken.begin(), g_taken.end(), id) != g_taken.end());
    }
}

void partner_msg(const uint8_t *op)
{
    static const uint8_t kTypes[16] = {WAL_ML_PAUSE_IPC_REQ_TYPE,
                                       WAL_ML_PAUSE_IPC_RSP_TYPE,
                                       WAL_ML_TID_CREATE_IPC_TYPE,
                                       WAL_MLO_TID_FLUSH_REQ_TYPE,
                                       WAL_MLO_TID_FLUSH_RSP_TYPE,
                                       WAL_MLO_STAKO_CHECK_TYPE,
                                       WAL_MLO_PARTNER_PAUSE_TYPE,
                                       WAL_MLO_PARTNER_UNPAUSE_TYPE,
                                       WAL_MLO_PEER_STATE_TYPE,
                                       WAL_MLO_TID_LIMITS_TYPE,
                                       WAL_MLO_SHORT_TYPE,
                                       WAL_MLO_SN_SYNC_TYPE,
                                       WAL_MLO_STAKO_BLOCK_TYPE,
                                       WAL_MLO_PEER_COUNTER_TYPE,
                                       WAL_MLO_STAKO_MASTER_TYPE,
                                       WAL_ML_PAUSE_IPC_REQ_TYPE};
    uint8_t m[44];
    memcpy(m, op + 4, sizeof(m));
    m[0] = kTypes[op[1] % 16];
    const uint32_t len = op[2] % 45u != 0 ? op[2] % 45u : 44u;
    /* A heap block of exactly the message's length. */
    std::vector<uint8_t> exact(m, m + len);
    deliver(exact.data(), len);
    /* A partner's pause (13) or kickout block (26) may ask the multi-link
     * pause with a callback of the transmit control's, which takes request
     * ids of its own: the next id this chip's requests take follows the
     * counter (the probe takes one). */
    if (m[0] == WAL_MLO_PARTNER_PAUSE_TYPE || m[0] == WAL_MLO_STAKO_BLOCK_TYPE)
        g_next_id = wal_ml_pause_next_request_id() + 1u;
}

void local_req(const uint8_t *op)
{
    const bool unblock = op[1] & 1u, with_cb = op[1] & 2u, pause = op[1] & 4u;
    const uint32_t module = op[2], filter = op[3], tids = rd32(op + 4);
    uint32_t st;
    if (unblock)
        st = wal_ml_connection_pause_block_enable_disable(&g_w.peer,
                                                          pause ? WAL_ML_PAUSE_TYPE_PAUSE : WAL_ML_PAUSE_TYPE_BLOCK,
                                                          0,
                                                          module,
                                                          tids,
                                                          0,
                                                          with_cb ? cb : nullptr,
                                                          0,
                                                          conn_pause_rig::kOwner);
    else
        st = wal_ml_connection_pause_block_enable_disable(&g_w.peer,
                                                          pause ? WAL_ML_PAUSE_TYPE_PAUSE : WAL_ML_PAUSE_TYPE_BLOCK,
                                                          1,
                                                          module,
                                                          tids,
                                                          filter,
                                                          with_cb ? cb : nullptr,
                                                          0,
                                                          conn_pause_rig::kOwner);
    /* A request with a callback takes the next request id, also when no
     * tracking entry is left for it. */
    if (with_cb && (st == WAL_ML_PAUSE_OK || st == WAL_ML_PAUSE_NO_ENTRY)) {
        const uint32_t id = g_next_id++;
        if (st == WAL_ML_PAUSE_OK)
            g_taken.push_back(id);
        if (module == WAL_TX_PAUSE_MOD_VDEV)
            g_vdev_module.insert(id);
    }
}

/* Partner chip 1 or 2 crashed: its link is lost and the vdev's links are
 * blocked for the recovery. */
void recovery(const uint8_t *op)
{
    wal_ml_peer *ml = wal_get_ml_peer_noassert(kMlId);
    check(ml != nullptr);
    __atomic_fetch_or(&ml->flags, WAL_ML_F_RECOVERY, __ATOMIC_SEQ_CST);
    ml->links[1 + (op[1] & 1u)].link_word |= WAL_ML_LINK_LOST;
    wal_ml_connection_pause_recovery_block(&g_w.vdev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * kStep)
        return 0;
    static bool regions;
    if (!regions) {
        regions = true;
        platform_mem_region_row_set(
            MEM_REGION_SLOT8,
            mem_region{
                (uint32_t)(uintptr_t)g_soc_arena, 0x1240000000ull, (uint32_t)sizeof(g_soc_arena), 0, 0, 0, 0, "F"});
    }
    check(world_build());
    check(wal_tid_tx_pause_state(wal_peer_get_tid(&g_w.peer, 5)) == TX_PAUSE_ACTIVE);
    for (size_t off = 0; off + kStep <= size; off += kStep) {
        const uint8_t *op = data + off;
        switch (op[0] % 4) {
        case 0: partner_msg(op); break;
        case 1: local_req(op); break;
        case 2: answer_all(); break;
        default: recovery(op); break;
        }
        settle();
    }
    /* The partners answer everything, until nothing is asked any more. */
    for (uint32_t round = 0; !g_to_answer[0].empty() || !g_to_answer[1].empty(); round++) {
        check(round < 16);
        answer_all();
        settle();
    }
    for (uint32_t id : g_taken) {
        if (g_vdev_module.count(id) != 0)
            continue;
        check(g_done.count(id) == 1);
        check(wal_ml_pause_req_find(kMlId, id) == nullptr);
    }
    return 0;
}
