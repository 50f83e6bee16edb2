/*
 * Multi-link inter-chip messages: the doorbell towards the partner image.
 *
 * There are no message channels, no doorbell register write and no
 * per-link statistics of the soc.  What is here is what the
 * platform's rings need: a ring shared with the other image calls
 * wal_mlo_doorbell_notify from its producer or consumer thread, and the
 * call is counted (signal 7 separately, as the per-link statistics will)
 * and remembered.  On the target the call writes the MAC's multi-link
 * doorbell register; here nobody listens on the other side yet.
 *
 * Callable from any thread; the counters are atomic.  Never fails.
 */
#include "wal/ar_wal_mlo_ipc.h"

namespace {

wal_mlo_doorbell_stats wal_mlo_db_stats;

}  // namespace

void wal_mlo_doorbell_notify(uint32_t producer_tid, uint32_t consumer_tid, uint32_t signal)
{
    __atomic_store_n(&wal_mlo_db_stats.last_producer, producer_tid, __ATOMIC_RELAXED);
    __atomic_store_n(&wal_mlo_db_stats.last_consumer, consumer_tid, __ATOMIC_RELAXED);
    __atomic_store_n(&wal_mlo_db_stats.last_signal, signal, __ATOMIC_RELAXED);
    if (signal == 7)
        __atomic_fetch_add(&wal_mlo_db_stats.sig7_rings, 1u, __ATOMIC_RELAXED);
    /* Counted last, so a reader that sees the count sees the call. */
    __atomic_fetch_add(&wal_mlo_db_stats.rings, 1u, __ATOMIC_RELEASE);
}

void wal_mlo_doorbell_stats_get(wal_mlo_doorbell_stats *out)
{
    if (out == nullptr)
        return;
    out->rings = __atomic_load_n(&wal_mlo_db_stats.rings, __ATOMIC_ACQUIRE);
    out->sig7_rings = __atomic_load_n(&wal_mlo_db_stats.sig7_rings, __ATOMIC_RELAXED);
    out->last_producer = __atomic_load_n(&wal_mlo_db_stats.last_producer, __ATOMIC_RELAXED);
    out->last_consumer = __atomic_load_n(&wal_mlo_db_stats.last_consumer, __ATOMIC_RELAXED);
    out->last_signal = __atomic_load_n(&wal_mlo_db_stats.last_signal, __ATOMIC_RELAXED);
}

/* ---- soc multi-link set-up -------------------------------------------------------- */

/* The soc attach runs these on "WLAN BE" when the soc supports
 * multi-link.  The channel descriptors and rings are the partner images'
 * shared layout; the loops over kinds and ready partners build a
 * plain descriptor of each channel; no hardware channel is set up. */

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_soc.h"

#define WAL_MLO_IPC_LOG_MODULE 5u
#define WAL_MLO_IPC_LOG_ERR 1u
#define WAL_MLO_IPC_RING_SLOTS 512u
#define WAL_MLO_IPC_DESC_ARENA 13u
#define WAL_MLO_IPC_DESC_FLAGS 0x40u

namespace {

/* A producer channel as this file keeps it: slots of the kind's message
 * size, written at wr, taken by the partner at rd. */
struct wal_mlo_ipc_chan {
    uint32_t kind;
    uint32_t partner;
    uint32_t slot_bytes;
    uint32_t slots;
    uint8_t *ring;
    volatile uint32_t wr;
    volatile uint32_t rd;
};

const uint32_t wal_mlo_ipc_slot_sizes[WAL_MLO_MSG_KINDS] = {44, 68, 56, 48};

}  // namespace

uint32_t wal_mlo_ipc_slot_bytes(uint32_t kind)
{
    return kind < WAL_MLO_MSG_KINDS ? wal_mlo_ipc_slot_sizes[kind] : 0;
}

void wal_mlo_producer_sw_ipc_init(wal_soc *soc, wal_pdev *pdev, uint32_t own_chip)
{
    if (own_chip >= WAL_SOC_MAX_CHIPS)
        return;
    if ((soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS) && soc->chip_state[own_chip] == WAL_MLO_CHIP_NONE) {
        WLAN_LOG(WAL_MLO_IPC_LOG_MODULE, WAL_MLO_IPC_LOG_ERR,
                 "MLO : wal_mlo_producer_sw_ipc_init return. Src link %d not valid!!", own_chip);
        return;
    }
    for (uint32_t kind = 0; kind < WAL_MLO_MSG_KINDS; kind++) {
        for (uint32_t chip = 0; chip < WAL_MLO_CHIPS; chip++) {
            if (chip == own_chip || soc->chip_state[chip] == WAL_MLO_CHIP_NONE)
                continue;
            auto *c = (wal_mlo_ipc_chan *)cmnos_allocram(WAL_MLO_IPC_DESC_ARENA, sizeof(wal_mlo_ipc_chan),
                                                          WAL_MLO_IPC_DESC_FLAGS);
            c->kind = kind;
            c->partner = chip;
            c->slot_bytes = wal_mlo_ipc_slot_sizes[kind];
            c->slots = WAL_MLO_IPC_RING_SLOTS;
            c->ring = (uint8_t *)cmnos_allocram(WAL_MLO_IPC_DESC_ARENA, c->slots * c->slot_bytes,
                                                WAL_MLO_IPC_DESC_FLAGS);
            pdev->ipc_chan[kind][chip] = c;
        }
    }
}

/* No hardware channels yet: only marks the set-up as done. */
void wal_mlo_consumer_ipc_init(wal_soc *soc, wal_pdev *pdev)
{
    (void)pdev;
    soc->mlo_flags |= WAL_MLO_F_SETUP_DONE;
}

static uint32_t wal_mlo_doorbell_groups;

/* Records the group enabled; the doorbell's interrupt programming comes
 * with the hardware IPC. */
void wal_mlo_doorbell_enable(wal_pdev *pdev, uint32_t group)
{
    (void)pdev;
    if (group < 32)
        wal_mlo_doorbell_groups |= 1u << group;
}

uint32_t wal_mlo_doorbell_enabled_mask(void)
{
    return wal_mlo_doorbell_groups;
}

/* ---- messages to a partner chip ------------------------------------------------------ */

#include <cstring>

#include "kora/kora.h"

namespace {
wal_mlo_ipc_out g_outbox[WAL_MLO_IPC_OUTBOX];
uint32_t g_sent;
kora_mutex_t g_outbox_lock; /* zero: a free plain mutex */
}  // namespace

uint32_t wal_mlo_ipc_send(uint32_t link, const void *msg, uint32_t len)
{
    if (link > 5 || msg == nullptr || len == 0 || len > WAL_MLO_IPC_MSG_MAX)
        return 3;
    kora_mutex_lock(&g_outbox_lock);
    wal_mlo_ipc_out &o = g_outbox[g_sent % WAL_MLO_IPC_OUTBOX];
    o.link = link;
    o.len = len;
    memset(o.msg, 0, sizeof(o.msg));
    memcpy(o.msg, msg, len);
    g_sent++;
    kora_mutex_unlock(&g_outbox_lock);
    return 0;
}

uint32_t wal_mlo_ipc_sent_count(void) { return g_sent; }

const wal_mlo_ipc_out *wal_mlo_ipc_sent_at(uint32_t i)
{
    const uint32_t n = g_sent < WAL_MLO_IPC_OUTBOX ? g_sent : WAL_MLO_IPC_OUTBOX;
    return i < n ? &g_outbox[(g_sent - n + i) % WAL_MLO_IPC_OUTBOX] : nullptr;
}

void wal_mlo_ipc_sent_reset(void) { g_sent = 0; }

/* ---- messages on the channels ---------------------------------------------------------- */

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_fast.h"

void *wal_mlo_ipc_chan_get(wal_pdev *pdev, uint32_t kind, uint32_t dest_chip)
{
    if (pdev == nullptr || kind >= WAL_MLO_MSG_KINDS || dest_chip >= WAL_MLO_CHIPS)
        return nullptr;
    return pdev->ipc_chan[kind][dest_chip];
}

uint32_t wal_mlo_ipc_send(void *chan, const void *msg, uint32_t len)
{
    auto *c = static_cast<wal_mlo_ipc_chan *>(chan);
    if (c == nullptr || msg == nullptr || c->ring == nullptr || len == 0 || len > c->slot_bytes)
        return 3;
    const uint32_t wr = __atomic_load_n(&c->wr, __ATOMIC_RELAXED);
    if (wr - __atomic_load_n(&c->rd, __ATOMIC_ACQUIRE) >= c->slots)
        return 2;
    /* A slot holds one message, zero-filled to the slot's size: the
     * message's type says how much of it is the message's. */
    uint8_t *slot = c->ring + (size_t)(wr % c->slots) * c->slot_bytes;
    memset(slot, 0, c->slot_bytes);
    memcpy(slot, msg, len);
    __atomic_store_n(&c->wr, wr + 1, __ATOMIC_RELEASE);
    wal_mlo_doorbell_notify(cmnos_thread_get_current_id(), c->partner, c->kind);
    return 0;
}

uint32_t wal_mlo_ipc_chan_take(void *chan, void *out, uint32_t max)
{
    auto *c = static_cast<wal_mlo_ipc_chan *>(chan);
    if (c == nullptr || c->ring == nullptr || out == nullptr)
        return 0;
    const uint32_t rd = __atomic_load_n(&c->rd, __ATOMIC_RELAXED);
    if (rd == __atomic_load_n(&c->wr, __ATOMIC_ACQUIRE))
        return 0;
    const uint8_t *slot = c->ring + (size_t)(rd % c->slots) * c->slot_bytes;
    const uint32_t len = c->slot_bytes < max ? c->slot_bytes : max;
    memcpy(out, slot, len);
    __atomic_store_n(&c->rd, rd + 1, __ATOMIC_RELEASE);
    return len;
}

void wal_mlo_ipc_recv(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len == 0) {
        cmnos_error_trace_record();
        return;
    }
    switch (msg[0]) {
    case WAL_LOCAL_IPC_CMPL_TYPE: (void)local_frame_completion_tqm_tx_de_ipc_msg_handler(pdev, msg, len); return;
    case WAL_ML_PAUSE_IPC_REQ_TYPE: wal_ml_connection_pause_ipc_req_hdlr(pdev, msg, len); return;
    case WAL_ML_PAUSE_IPC_RSP_TYPE: wal_ml_connection_pause_ipc_rsp_hdlr(pdev, msg, len); return;
    case WAL_ML_TID_CREATE_IPC_TYPE: tid_create_ipc_hldr(pdev, msg, len); return;
    case WAL_MLO_TID_FLUSH_REQ_TYPE: wal_mlo_tid_flush_proc_request(pdev, msg, len); return;
    case WAL_MLO_TID_FLUSH_RSP_TYPE: wal_mlo_tid_flush_proc_response(pdev, msg, len); return;
    case WAL_MLO_STAKO_CHECK_TYPE: wal_mlo_stako_check_pending_cmds(pdev, msg, len); return;
    case WAL_MLO_PARTNER_PAUSE_TYPE: wal_mlo_partner_tid_pause_hdlr(pdev, msg, len); return;
    case WAL_MLO_PARTNER_UNPAUSE_TYPE: wal_mlo_partner_tid_unpause_hdlr(pdev, msg, len); return;
    case WAL_MLO_PEER_STATE_TYPE: wal_mlo_peer_state_byte_hdlr(pdev, msg, len); return;
    case WAL_MLO_TID_LIMITS_TYPE: wal_mlo_tid_limits_hdlr(pdev, msg, len); return;
    case WAL_MLO_SN_SYNC_TYPE: wal_tqm_sync_seq_num_ipc_hdlr(pdev, msg + 4, len < 4 ? 0u : len - 4); return;
    case WAL_MLO_STAKO_BLOCK_TYPE: wal_mlo_stako_block_enable(pdev, msg + 4, len < 4 ? 0u : len - 4); return;
    case WAL_MLO_PEER_COUNTER_TYPE: wal_mlo_peer_counter_hdlr(pdev, msg + 4, len < 4 ? 0u : len - 4); return;
    case WAL_MLO_STAKO_MASTER_TYPE: wal_mlo_stako_ipc_hdlr(pdev, msg, len); return;
    default: cmnos_error_trace_record(); return;
    }
}
