/*
 * TQM command formats, the issuing operations, the processing of the
 * TQM's status rings, the queue numbers and the scheduler announcements of
 * MSDU queues.
 *
 * The dispatcher (wal/wal_tqm_cmn.cpp, on the serving TQM thread) calls
 * wal_tqm_build_cmd for each record it writes; the builder writes the
 * TLV header, the command number, the flags word and the payload of the
 * record's type, and never fails except on a sub-operation or selector
 * outside its table (assertion).  Issuing operations run on the thread
 * that owns the command queue: allocate, fill, commit.
 *
 * Status ring 0 is processed on "WLAN_TQM" (signal 2 after interrupt 20,
 * message 176, the dispatcher's in-place drain), status ring 1 by message
 * 176.  Entries are written by the hardware: the header length and tag
 * are checked (a wrong one is an impossible hardware state and asserts),
 * the command number is matched only against the oldest held record of
 * the queue it names, and the MAC and user indexes of ring 1 are bounded
 * before use.  A link-descriptor threshold indication pauses the running
 * TCL rings until the watch (on "WLAN_TQM") sees the counters fall.  With
 * the packet log's TQM class on, the statuses go to the packet log as
 * well (wal_tqm_pktlog_capture), staged and handed over at the end of each
 * ring run.  The recovery drain runs on the host interface's recovery
 * path.
 *
 * Queue numbers come from commands, statuses and the host: a number that
 * names no table entry resolves to nothing.  Queues are announced to the
 * scheduler from "WLAN_TQM" (add statuses, handed-back triggers) and from
 * "WLAN TAC0" (a completion whose user left MSDUs in its queue), at the
 * same time: one lock covers the announcement records, the trigger lists
 * and the writing side of the scheduler's TQM trigger ring, whose entries
 * and head a second writer would otherwise overwrite.
 */
#include "wal/wal_tqm.h"

#include <cstring>

#include "chips/int/tqm_cmd.h"
#include "chips/int/tqm_status.h"
#include "core/err/err.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "sched/sched_algo.h"
#include "wal/sawf.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_monitor.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_stats.h"
#include "wal/wal_tqm_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_de.h"
#include "wal/whal_tqm_dbg.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"
#include "whal/whal_tcl.h"
#include "whal/whal_tqm.h"
#include "whal/whal_umac_cmn.h"

#define WAL_TQM_LOG_MODULE 7u
#define WAL_TQM_LOG_ERR 1u
#define WAL_TQM_LOG_INFO 3u
#define WAL_TQM_LOG_DEBUG 4u

namespace {

struct tqm_type_row {
    uint16_t tag;
    uint16_t size;
};

const tqm_type_row kTypes[WAL_TQM_CMD_TYPE_CNT] = {
    {147, 64}, {154, 32}, {300, 80}, {300, 80}, {299, 24}, {145, 48}, {149, 32}, {221, 64}, {151, 32}, {153, 40},
    {179, 24}, {180, 24}, {289, 24}, {290, 24}, {336, 80}, {335, 56}, {147, 64}, {336, 80}, {145, 48}, {149, 32},
};

/* The routed header's chip index of a destination chip. */
uint32_t chip_index_of(uint32_t chip) { return chip & 7u; }

uint64_t bus_addr_of(const void *p)
{
    uint64_t pa = 0;
    return p != nullptr && platform_virt_to_phys_ok((uint32_t)(uintptr_t)p, &pa) ? pa : 0;
}

/* The TID's MSDU queue descriptor, read under its mutex. */
uint64_t tid_msduq_desc_pa(wal_tid *tid)
{
    if (tid == nullptr)
        return 0;
    kora_mutex_lock(&tid->mutex);
    const void *d = tid->tx != nullptr ? tid->tx->msdu_desc : nullptr;
    kora_mutex_unlock(&tid->mutex);
    return bus_addr_of(d);
}

wal_tid *arg_tid(const wal_tqm_cmd *cmd, uint32_t lo)
{
    return (cmd->u.c.arg[lo + 1] & WAL_TQM_TGT_MASK) == WAL_TQM_TGT_TID_MPDUQ ||
                   (cmd->u.c.arg[lo + 1] & WAL_TQM_TGT_MASK) == WAL_TQM_TGT_TID_MSDUQ
               ? (wal_tid *)(uintptr_t)cmd->u.c.arg[lo]
               : nullptr;
}

/* The 40-bit address of a record's address argument: its target's
 * descriptor, or the address the issuer wrote. */
uint64_t arg_addr(const wal_tqm_cmd *cmd, uint32_t lo)
{
    const uint32_t a = cmd->u.c.arg[lo], hi = cmd->u.c.arg[lo + 1];
    switch (hi & WAL_TQM_TGT_MASK) {
    case WAL_TQM_TGT_TID_MPDUQ: return wal_tqm_tid_mpduq_desc_pa((wal_tid *)(uintptr_t)a);
    case WAL_TQM_TGT_TID_MSDUQ: return tid_msduq_desc_pa((wal_tid *)(uintptr_t)a);
    case WAL_TQM_TGT_FLOW: return bus_addr_of((const void *)(uintptr_t)a);
    default: return a | (uint64_t)(hi & 0xFFu) << 32;
    }
}

void put_addr(uint32_t *w, uint32_t word, const wal_tqm_cmd *cmd, uint32_t lo_arg, uint32_t hi_byte_off)
{
    const uint64_t pa = arg_addr(cmd, lo_arg);
    w[word] = (uint32_t)pa;
    auto *b = reinterpret_cast<uint8_t *>(w);
    b[hi_byte_off] = (uint8_t)(pa >> 32);
}

void set_half(uint32_t *w, uint32_t half, uint32_t v)
{
    const uint32_t word = half / 2, shift = (half & 1u) * 16u;
    w[word] = (w[word] & ~(0xFFFFu << shift)) | (v & 0xFFFFu) << shift;
}

uint32_t count_or_all(uint32_t n) { return n == 0 ? 0xFFFu : n & 0xFFFFu; }

/* A TID's command comes from the generated-MPDU population; a record
 * without a TID carries its address and ratio itself. */
void build_gen_mpdus(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    if (wal_tid *tid = arg_tid(cmd, 0); tid != nullptr) {
        wal_tqm_populate_gen_mpdu_cmd(tid, a[3], a[4], a[5], a[6], w);
        return;
    }
    put_addr(w, 4, cmd, 0, 20);
    w[5] |= (a[2] & 0xFFu) << 8;
    w[8] = (a[3] & 0x3FFFu) | (a[4] & 0x3FFu) << 16;
    w[9] = (a[5] & 0xFFFFFFu) | (a[6] & 1u) << 31;
}

void build_queue_addr(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, 4, cmd, 0, 20);
    w[6] = a[2];
}

void build_sync(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    if (((cmd->id.word >> WAL_TQM_NUM_SUB_SHIFT) & 0x1Fu) == 1) {
        w[4] = a[3];
        w[5] = a[5];
    } else {
        w[4] = a[2];
        w[5] = a[3];
        w[6] = a[4];
        w[7] = a[6];
    }
}

void build_raw(const wal_tqm_cmd *cmd, uint32_t *w) { memcpy(&w[4], cmd->u.raw, 60); }

void build_tid_queue(const wal_tqm_cmd *cmd, uint32_t *w) { put_addr(w, 4, cmd, 0, 20); }

void build_gen_mpdu_list(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, 4, cmd, 0, 20);
    w[5] |= 1u << 21;
    if (a[2] != 0 || a[3] != 0)
        put_addr(w, 6, cmd, 2, 28);
    if (a[5] & 1u)
        w[7] |= 1u << 8 | (a[4] & 0xFFFFFu) << 9;
    const bool single = (a[8] >> 25) & 1u;
    const uint32_t win = a[6] == 0 ? 0 : a[6] - 1;
    w[8] = (win & 0x3FFu) | ((single ? 1u : a[7]) & 0x7FFu) << 10 | (a[8] & 0x1D000000u) | (single ? 1u << 25 : 0);
    w[9] = (a[9] & 0xFFFFFFu) | (a[10] & 0xFFu) << 24;
}

void build_remove_mpdu(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    if (a[2] > 5u)
        A_ASSERT(0);
    w[4] = (a[2] & 7u) | count_or_all(a[3]) << 4 | (a[4] & 0x3FF00000u);
    put_addr(w, 5, cmd, 0, 24);
    w[6] |= (a[6] & 0x7FFFFu) << 9;
    w[7] = a[7] & 0x7FFFFu;
    if (a[5] == 0x2000u) {
        w[4] &= ~(1u << 29);
        w[6] &= ~(1u << 8);
    }
}

void build_acked_mpdu(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, TQM_CMD_ACKED_ADDR_LO_WORD, cmd, 0, TQM_CMD_ACKED_ADDR_HI_BYTE);
    w[TQM_CMD_ACKED_SSN_WORD] |= TQM_CMD_ACKED_BMAP_VALID_BIT | (a[2] & TQM_CMD_ACKED_SSN_MASK)
                                                                    << TQM_CMD_ACKED_SSN_SHIFT;
    const uint32_t len = a[3];
    if (len == 4 || len == 8 || len == 16 || len == TQM_CMD_ACKED_BMAP_MAX_BYTES)
        memcpy(&w[TQM_CMD_ACKED_BMAP_WORD], &a[4], len);
}

void build_remove_msdu(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, 4, cmd, 0, 20);
    w[6] = (a[2] & 0xFu) | (a[3] & 0x1FFFFu) << 4;
    w[7] = a[4] & 0xF80000u;
    if (a[2] != 0) {
        if (a[5] == 1)
            w[7] |= (a[6] >> 10) & 0x7FFFFu;
        else if (a[5] != 2)
            A_ASSERT(0);
    }
}

void build_queue_desc(const wal_tqm_cmd *cmd, uint32_t *w)
{
    put_addr(w, 4, cmd, 0, 20);
    w[5] |= 1u << 16;
}

void build_msdu_queue(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, 4, cmd, 0, 20);
    w[5] |= (a[2] & 1u) << 8;
}

void build_flow(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    if ((a[0] == 0 && a[1] == 0) || ((a[1] & WAL_TQM_TGT_MASK) == WAL_TQM_TGT_FLOW &&
                                     wal_tcl_flow_rec_get((wal_tcl_flow *)(uintptr_t)a[0]) == nullptr))
        A_ASSERT(0);
    put_addr(w, 4, cmd, 0, 20);
    w[5] |= 1u << 8;
}

void build_flush_cache(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    if (a[0] != 0 || a[1] != 0)
        put_addr(w, 4, cmd, 0, 20);
    else
        w[5] |= 3u << 14;
    w[5] |= (a[2] & 1u) << 12;
}

void build_cache_ctrl(const wal_tqm_cmd *, uint32_t *w) { w[4] = 1; }

void build_update_mpduq(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, 4, cmd, 0, 20);
    const uint32_t m = a[2];
    if (m & 0x1u) {
        w[5] |= 1u << 9;
        w[6] |= (a[3] & 0xFFFu) | (a[4] & 0xFFFu) << 16;
    }
    if (m & 0x2u) {
        w[5] |= 1u << 10;
        w[6] |= (a[5] & 1u) << 12;
    }
    if (m & 0x4u) {
        w[5] |= 3u << 11;
        w[7] = a[6];
        reinterpret_cast<uint8_t *>(w)[32] = (uint8_t)a[7];
    }
    if (m & 0x8u) {
        w[5] |= 1u << 13;
        reinterpret_cast<uint8_t *>(w)[33] = (uint8_t)a[8];
    }
    if (m & 0x10u) {
        w[5] |= 1u << 14;
        w[8] |= (a[9] & 0x1FFu) << 16;
    }
    if (m & 0x40u) {
        w[5] |= 1u << 18;
        w[6] |= (a[10] & 1u) << 15;
    }
    if (m & 0x200u)
        w[16] |= 1u | (a[11] & 7u) << 6;
    if (m & 0x400u)
        w[16] |= 2u | (a[12] & 7u) << 9;
    if (m & 0x80u) {
        w[5] |= 0xFu << 23;
        w[10] |= (a[13] & 0x3Fu) << 21;
    }
    /* Mask bit 8 asks for the multi-link link roles: this image keeps
     * none, so an error trace is left and nothing more is built. */
    if (m & 0x100u)
        cmnos_error_trace_record();
}

void build_update_msdu_flow(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, 4, cmd, 0, 20);
    const uint32_t m = a[2] & 0x3FFFFFu, v = a[3], p = a[4];
    const uint32_t half[6] = {a[5] & 0xFFFFu, a[5] >> 16, a[6] & 0xFFFFu, a[6] >> 16, a[7] & 0xFFFFu, a[7] >> 16};
    if (m & 0x1u) {
        w[5] |= 1u << 8;
        w[11] |= v & 0xFFFFFu;
    }
    if (m & 0xEu) {
        w[5] |= (m & 0xEu) << 8;
        w[6] |= ((v >> 20) & 7u) << 16;
    }
    for (uint32_t i = 0; i < 3; i++)
        if (m & (0x10u << i)) {
            w[5] |= 1u << (14 + i);
            set_half(w, 17 + i, half[3 + i]);
        }
    if (m & 0x3F80u) {
        w[5] |= ((m >> 7) & 0x7Fu) << 17;
        w[6] |= ((v >> 25) & 0x7Fu) << 21;
    }
    for (uint32_t i = 0; i < 3; i++)
        if (m & (0x4000u << i)) {
            w[5] |= 1u << (24 + i);
            set_half(w, 14 + i, half[i]);
        }
    if (m & 0x20000u)
        w[6] |= (a[8] & 0xFu) << 28;
    if (m & 0x3C0000u) {
        w[6] |= ((m >> 18) & 0xFu) << 10;
        w[13] |= ((p >> 16) & 0xFu) << 22;
    }
}

void build_gen_mpdus_dual(const wal_tqm_cmd *cmd, uint32_t *w)
{
    put_addr(w, 4, cmd, 0, 20);
    put_addr(w, 6, cmd, 2, 28);
    w[14] = 1u | 0x3FFFu << 16;
    reinterpret_cast<uint8_t *>(w)[54] = 255;
    reinterpret_cast<uint8_t *>(w)[55] = 0;
    w[15] = 1u | 3u << 19;
}

void build_update_mpduq_alt(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, 4, cmd, 0, 20);
    const uint32_t f = a[2] & 0xFFFFu;
    if (f & 0x1u) {
        w[5] |= 1u << 9;
        w[6] |= (a[3] & 0xFFFu) | (a[4] & 0xFFFu) << 16;
    }
    if (f & 0x4u) {
        w[5] |= 3u << 11;
        w[7] = a[5];
        w[8] = a[6];
    }
    if (f & 0x20u)
        w[5] |= 1u << 21;
}

void build_gen_mpdu_list_dual(const wal_tqm_cmd *cmd, uint32_t *w)
{
    put_addr(w, 4, cmd, 0, 20);
    put_addr(w, 6, cmd, 2, 28);
    w[8] = 1u << 10 | 3u << 25;
}

void build_remove_mpdu_addr(const wal_tqm_cmd *cmd, uint32_t *w)
{
    const uint32_t *a = cmd->u.c.arg;
    put_addr(w, 5, cmd, 0, 24);
    w[4] = count_or_all(a[2]) << 4;
}

/* The payload writer of each command type, by type. */
using build_fn = void (*)(const wal_tqm_cmd *, uint32_t *);
const build_fn kBuilders[WAL_TQM_CMD_TYPE_CNT] = {
    build_gen_mpdus,
    build_queue_addr,
    build_sync,
    build_raw,
    build_tid_queue,
    build_gen_mpdu_list,
    build_remove_mpdu,
    build_acked_mpdu,
    build_remove_msdu,
    build_queue_desc,
    build_msdu_queue,
    build_flow,
    build_flush_cache,
    build_cache_ctrl,
    build_update_mpduq,
    build_update_msdu_flow,
    build_gen_mpdus_dual,
    build_update_mpduq_alt,
    build_gen_mpdu_list_dual,
    build_remove_mpdu_addr,
};

void build_payload(const wal_tqm_cmd *cmd, uint32_t *w)
{
    if (cmd->type < WAL_TQM_CMD_TYPE_CNT)
        kBuilders[cmd->type](cmd, w);
}

}  // namespace

uint32_t wal_tqm_cmd_tag(uint32_t type) { return type < WAL_TQM_CMD_TYPE_CNT ? kTypes[type].tag : 0; }

uint32_t wal_tqm_cmd_size(uint32_t type) { return type < WAL_TQM_CMD_TYPE_CNT ? kTypes[type].size : 0; }

uint32_t wal_tqm_build_cmd(const wal_tqm_cmd *cmd, uint32_t *dst)
{
    A_ASSERT(cmd->type < WAL_TQM_CMD_TYPE_CNT);
    const tqm_type_row &t = kTypes[cmd->type];
    memset(dst, 0, t.size);
    const uint32_t num = cmd->id.word;
    const uint32_t len = t.size - 8u;
    const uint32_t dst_chip = (num >> WAL_TQM_NUM_DST_CHIP_SHIFT) & 7u;
    uint32_t h = (uint32_t)t.tag << 1 | ((num >> WAL_TQM_NUM_SRC_LINK_SHIFT) & 7u) << 22;
    if (dst_chip != WAL_TQM_DST_CHIP_NONE)
        h |= (len & 0x1FFu) << 10 | chip_index_of(dst_chip) << 19 | 1u << 25;
    else
        h |= (len & 0xFFFu) << 10;
    dst[0] = h & ~1u;
    dst[1] = 0;
    dst[2] = num;
    if (num & WAL_TQM_NUM_STATUS) {
        if (cmd->flags & WAL_TQM_CMD_F_STATUS_BAD)
            cmnos_error_trace_record();
        dst[3] = ((cmd->flags >> WAL_TQM_CMD_F_STATUS_SHIFT) & 7u) | 0xFFu << 4 |
                 (cmd->flags & WAL_TQM_CMD_F_STATUS_RING1 ? 1u << 12 : 0);
    }
    build_payload(cmd, dst);
    return 0;
}

int32_t wal_tqm_send_cmd(wal_tqm_cmdq *cmdq, uint32_t sub_op, uint32_t arg, uint32_t arg2, uint32_t param0,
                         uint32_t param1, uint32_t ring1, wal_pdev *pdev, uint32_t status_mask, uint32_t dst_chip)
{
    const wal_tqm_cmd_cb cb = {nullptr, nullptr, 0};
    return wal_tqm_send_cmd_cb(cmdq, sub_op, arg, arg2, param0, param1, ring1, pdev, status_mask, dst_chip, &cb);
}

int32_t wal_tqm_send_cmd_cb(wal_tqm_cmdq *cmdq, uint32_t sub_op, uint32_t arg, uint32_t arg2, uint32_t param0,
                            uint32_t param1, uint32_t ring1, wal_pdev *pdev, uint32_t status_mask, uint32_t dst_chip,
                            const wal_tqm_cmd_cb *cb)
{
    if (pdev != nullptr && pdev->mac_id != 0)
        ERR_FATAL("wal_tqm_send_cmd: pdev %d", pdev->mac_id, 0, 0);
    const uint32_t sub = (sub_op == 14 && arg == 0) ? 1u : 0u;
    wal_tqm_cmd *cmd = wal_tqm_alloc_cmd(cmdq, WAL_TQM_SYNC_CMD, ring1 ? 1u : status_mask, 0, dst_chip, sub, 3);
    if (cmd == nullptr)
        return -1;
    wal_tqm_glb_stats_get()->sync_sent++;
    if (ring1)
        cmd->flags |= WAL_TQM_CMD_F_STATUS_RING1 | WAL_TQM_CMD_F_NO_TRACK;
    cmd->u.c.arg[2] = arg;
    cmd->u.c.arg[3] = param0;
    cmd->u.c.arg[4] = arg2;
    cmd->u.c.arg[5] = param1;
    cmd->u.c.arg[6] = sub_op;
    cmd->u.c.cb = cb != nullptr ? cb->fn : nullptr;
    cmd->u.c.cb_ctxt = cb != nullptr ? cb->ctxt : nullptr;
    cmd->u.c.thread_id = cb != nullptr ? cb->thread : 0;
    wal_tqm_commit_cmd(cmdq);
    return 0;
}

namespace {

/* The completion of an MSDU-queue flush: the TID has one flush less
 * running; the last one clears its flush mark. */
void msduq_flush_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)exec_status, (void)code;
    auto *tid = static_cast<wal_tid *>(ctxt);
    if (tid == nullptr || tid->flushing_cnt == 0)
        return;
    if (--tid->flushing_cnt == 0)
        wal_tid_word_and(tid, &tid->sched_state2, ~WAL_TID_SS2_TQM_FLUSH);
}

/* The MSDU-queue record of queue type q of tid: the non-QoS TID drains
 * the queue it is bound to, kept under the hardware TID the host classed
 * its MSDUs under. */
const msduq_info *tid_msduq_info(const qcache_peer *e, const wal_tid *tid, uint32_t q)
{
    const uint32_t idx = wal_tqm_peer_msduq_idx(e->sw_peer_id, wal_tqm_tid_hw_tidno(tid, q), q);
    return idx != WAL_TQM_MSDUQ_INFO_NONE ? wal_tqm_msduq_info_at(idx) : nullptr;
}

}  // namespace

uint32_t wal_tqm_queue_flush_req(wal_pdev *pdev, wal_tid *tid, uint32_t msduq_idx, uint32_t flag)
{
    const uint32_t me = cmnos_thread_get_current_id();
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(me, 0);
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    if (cmdq == nullptr || e == nullptr || msduq_idx >= WAL_TQM_TID_MSDUQ_TYPE_MAX)
        return 1;
    const msduq_info *info = tid_msduq_info(e, tid, msduq_idx);
    if (info == nullptr)
        return 1;
    const wal_tqm_cmd_cb cb = {msduq_flush_done, tid, me};
    return wal_tqm_send_cmd_cb(cmdq,
                               WAL_TQM_SUB_MSDUQ_FLUSH,
                               wal_tqm_msduq_id_encode(info),
                               flag,
                               0,
                               0,
                               0,
                               pdev,
                               1,
                               WAL_TQM_DST_CHIP_NONE,
                               &cb) == 0
               ? 0u
               : 1u;
}

namespace {

/* The tidq's reclaim mask: bits 0-4 MSDU queues, bit 5 the MPDU queue. */
uint32_t *reclaim_mask(wal_tid *tid)
{
    return tid != nullptr && tid->tx != nullptr && tid->tx->tidq != nullptr ? &tid->tx->tidq->reclaim_mask : nullptr;
}

}  // namespace

uint32_t wal_tqm_link_switch_reclaim(wal_pdev *pdev, wal_tid *tid, const wal_tqm_cmd_cb *cb, uint32_t *sent)
{
    uint32_t n_sent = 0, left = 0;
    uint32_t *mask = reclaim_mask(tid);
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    if (e == nullptr || mask == nullptr) {
        if (sent != nullptr)
            *sent = 0;
        return 0;
    }
    const uint32_t tidno = WAL_TID_NO(tid);
    for (uint32_t q = 0; q <= WAL_TQM_TID_MSDUQ_TYPE_MAX; q++) {
        const uint32_t bit = 1u << q;
        if (*mask & bit)
            continue;
        uint32_t sub = WAL_TQM_CMD_PEER_FLUSH, arg = e->sw_peer_id, arg2 = 1u << tidno;
        if (q < WAL_TQM_TID_MSDUQ_TYPE_MAX) {
            const msduq_info *info = tid_msduq_info(e, tid, q);
            if (info == nullptr)
                continue;
            sub = WAL_TQM_SUB_MSDUQ_FLUSH;
            arg = wal_tqm_msduq_id_encode(info);
            arg2 = 0;
        }
        if (cmdq == nullptr ||
            wal_tqm_send_cmd_cb(cmdq, sub, arg, arg2, 0, 0, 0, pdev, 1, WAL_TQM_DST_CHIP_NONE, cb) != 0) {
            left++;
            continue;
        }
        *mask |= bit;
        n_sent++;
    }
    if (sent != nullptr)
        *sent = n_sent;
    return left;
}

void wal_tqm_link_switch_reclaim_reset(wal_tid *tid)
{
    uint32_t *mask = reclaim_mask(tid);
    if (mask != nullptr)
        *mask = 0;
}

void wal_tqm_raw_cmd(wal_tqm_cmdq *cmdq, const uint8_t payload[60], uint32_t status_mask)
{
    wal_tqm_cmd *cmd = wal_tqm_alloc_cmd(cmdq, WAL_TQM_RAW_CMD, status_mask, 0, WAL_TQM_DST_CHIP_NONE, 0, 3);
    if (cmd == nullptr)
        A_ASSERT(0);
    memcpy(cmd->u.raw, payload, 60);
    wal_tqm_commit_cmd(cmdq);
}

int32_t wal_mlo_tqm_cmd_send(wal_tqm_cmdq *cmdq, const uint8_t msg[60], wal_pdev *pdev, uint32_t dst_chip,
                             uint32_t flag)
{
    if (cmdq == nullptr || msg == nullptr || pdev == nullptr || pdev->whal == nullptr ||
        cmdq->owner != cmnos_this_thread_app_id() || (cmdq->flags & WAL_TQM_CMDQ_F_BLOCKING))
        return -1;
    wal_tqm_cmd *cmd =
        wal_tqm_alloc_cmd(cmdq, WAL_TQM_RAW_CMD, 0, pdev->whal->hw_link_id, dst_chip & 7u, flag & 0x1Fu, 3);
    if (cmd == nullptr)
        return -1;
    memcpy(cmd->u.raw, msg, sizeof(cmd->u.raw));
    wal_tqm_commit_cmd(cmdq);
    return 0;
}

/* ---- issuing operations on TIDs and flows ----------------------------------------------------- */

namespace {

uint32_t g_not_sent;

wal_tqm_cmd *alloc_or_stop(wal_tqm_cmdq *cmdq, uint32_t type, uint32_t status_mask)
{
    wal_tqm_cmd *cmd = wal_tqm_alloc_cmd(cmdq, type, status_mask, 0, WAL_TQM_DST_CHIP_NONE, 0, 3);
    if (cmd == nullptr)
        A_ASSERT(0);
    return cmd;
}

void set_target(wal_tqm_cmd *cmd, uint32_t lo, const void *obj, uint32_t kind)
{
    cmd->u.c.arg[lo] = (uint32_t)(uintptr_t)obj;
    cmd->u.c.arg[lo + 1] = kind;
}

/* Allocates a record of type naming obj (a target of kind), writes the n
 * arguments from arg[2] on and commits it. */
void issue_args(wal_tqm_cmdq *cmdq, uint32_t type, uint32_t status_mask, const void *obj, uint32_t kind,
                const uint32_t *args, uint32_t n)
{
    wal_tqm_cmd *cmd = alloc_or_stop(cmdq, type, status_mask);
    set_target(cmd, 0, obj, kind);
    for (uint32_t i = 0; i < n; i++)
        cmd->u.c.arg[2 + i] = args[i];
    wal_tqm_commit_cmd(cmdq);
}

uint32_t flow_op_bit(uint32_t sub_op)
{
    switch (sub_op) {
    case 0: return WAL_TQM_TID_B5_FLOW_OP0;
    case 3: return WAL_TQM_TID_B5_FLOW_OP3;
    case 4: return WAL_TQM_TID_B5_FLOW_OP4;
    default: return 0;
    }
}

}  // namespace

uint64_t wal_tqm_tid_mpduq_desc_pa(wal_tid *tid)
{
    if (tid == nullptr)
        return 0;
    kora_mutex_lock(&tid->mutex);
    const void *d = tid->tx != nullptr && tid->tx->tidq != nullptr ? tid->tx->tidq->tqm_desc : nullptr;
    kora_mutex_unlock(&tid->mutex);
    return bus_addr_of(d);
}

void wal_tqm_mpdu_sched_image_build(wal_tid *tid, const void *queue_rec, uint32_t n, uint32_t m, uint32_t amsdu_size,
                                    uint32_t flags, uint8_t *img)
{
    (void)queue_rec, (void)flags;
    memset(img, 0, WAL_TQM_MPDU_SCHED_IMAGE_LEN);
    const uint64_t q = wal_tqm_tid_mpduq_desc_pa(tid);
    const uint32_t w[12] = {0,
                            0,
                            (n & 0xFFFFu) | (m & 0xFFFFu) << 16,
                            (uint32_t)q,
                            (uint32_t)(q >> 32),
                            0,
                            0,
                            (amsdu_size & 0xFFFFFFu) << 8,
                            0,
                            0,
                            0,
                            (n & 0x7FFFu) << 17};
    for (uint32_t i = 0; i < 12; i++)
        for (uint32_t b = 0; b < 4; b++)
            img[4 * i + b] = (uint8_t)(w[i] >> (8 * b));
}

void wal_tqm_tid_remove_mark(wal_tid *tid)
{
    if (tid != nullptr)
        __atomic_fetch_or(&tid->flag_byte5, (uint8_t)WAL_TQM_TID_B5_REMOVING, __ATOMIC_SEQ_CST);
}

void wal_tqm_tid_flow_op_block(wal_tid *tid, uint32_t sub_op, uint32_t on)
{
    const uint8_t bit = (uint8_t)flow_op_bit(sub_op);
    if (tid == nullptr || bit == 0)
        return;
    if (on)
        __atomic_fetch_or(&tid->flag_byte5, bit, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&tid->flag_byte5, (uint8_t)~bit, __ATOMIC_SEQ_CST);
}

bool wal_tqm_cmd_not_sent(const wal_tqm_cmd *cmd)
{
    bool skip = false;
    if (cmd->type == WAL_TQM_REMOVE_MPDU_CMD || cmd->type == WAL_TQM_UPDATE_MPDUQ_CMD) {
        wal_tid *tid = arg_tid(cmd, 0);
        if (tid != nullptr) {
            const bool removing = (__atomic_load_n(&tid->flag_byte5, __ATOMIC_SEQ_CST) & WAL_TQM_TID_B5_REMOVING) ||
                                  (tid->sched_state & WAL_TID_SS_DELETE);
            skip = removing && wal_tqm_tid_mpduq_desc_pa(tid) == 0;
        }
    } else if (cmd->type == WAL_TQM_FLOW_CMD) {
        const auto *tid = (const wal_tid *)(uintptr_t)cmd->u.c.arg[3];
        const uint32_t bit = flow_op_bit(cmd->u.c.arg[2]);
        skip = tid != nullptr && bit != 0 && (__atomic_load_n(&tid->flag_byte5, __ATOMIC_SEQ_CST) & bit);
    }
    if (skip)
        g_not_sent++;
    return skip;
}

uint32_t wal_tqm_not_sent_count(void) { return g_not_sent; }

void wal_tqm_gen_mpdus(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t target_cnt, uint32_t msdu_limit, uint32_t byte_limit,
                       uint32_t flags, uint32_t status_mask)
{
    wal_tqm_cmd *cmd = alloc_or_stop(cmdq, WAL_TQM_GEN_MPDUS_CMD, status_mask);
    set_target(cmd, 0, tid, WAL_TQM_TGT_TID_MSDUQ);
    cmd->u.c.arg[3] = target_cnt;
    cmd->u.c.arg[4] = msdu_limit;
    cmd->u.c.arg[5] = byte_limit;
    cmd->u.c.arg[6] = flags;
    wal_tqm_commit_cmd(cmdq);
}

void wal_tqm_gen_mpdu_list(wal_tqm_cmdq *cmdq, wal_tid *tid, const wal_tqm_gen_list_params *p, uint32_t status_mask)
{
    wal_tqm_cmd *cmd = alloc_or_stop(cmdq, WAL_TQM_GEN_MPDU_LIST_CMD, status_mask);
    uint32_t *a = cmd->u.c.arg;
    set_target(cmd, 0, tid, WAL_TQM_TGT_TID_MPDUQ);
    a[2] = (uint32_t)p->second_addr;
    a[3] = (uint32_t)(p->second_addr >> 32) & 0xFFu;
    a[4] = p->msduq_qnum & 0xFFFFFu;
    a[5] = p->msduq_qnum != 0 ? 1u : 0u;
    a[6] = p->win_size;
    a[7] = p->max_mpdus;
    a[8] = p->opt_flags & 0x1F000000u;
    a[9] = p->stop_bytes;
    a[10] = p->param_byte;
    wal_tqm_commit_cmd(cmdq);
}

void wal_tqm_remove_mpdus(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t sub_op, uint32_t req_mask, uint32_t count,
                          uint32_t fields, uint32_t seq, uint32_t status_mask)
{
    const uint32_t args[] = {sub_op, count, fields, req_mask, seq};
    if (tid != nullptr && status_mask != 0)
        __atomic_fetch_or(&tid->flags, WAL_TQM_TID_F_REMOVE_PENDING, __ATOMIC_SEQ_CST);
    issue_args(cmdq, WAL_TQM_REMOVE_MPDU_CMD, status_mask, tid, WAL_TQM_TGT_TID_MPDUQ, args, 5);
}

uint32_t wal_tqm_remove_mpdus_try(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t req_mask, uint32_t status_mask)
{
    wal_tqm_cmd *cmd =
        cmdq != nullptr ? wal_tqm_alloc_cmd(cmdq, WAL_TQM_REMOVE_MPDU_CMD, status_mask, 0, WAL_TQM_DST_CHIP_NONE, 0, 3)
                        : nullptr;
    if (cmd == nullptr)
        return 1;
    if (tid != nullptr && status_mask != 0)
        __atomic_fetch_or(&tid->flags, WAL_TQM_TID_F_REMOVE_PENDING, __ATOMIC_SEQ_CST);
    const uint32_t args[] = {0, 0, 0, req_mask, 0};
    set_target(cmd, 0, tid, WAL_TQM_TGT_TID_MPDUQ);
    for (uint32_t i = 0; i < 5; i++)
        cmd->u.c.arg[2 + i] = args[i];
    wal_tqm_commit_cmd(cmdq);
    return 0;
}

void wal_tqm_update_mpdu_queue_head(wal_tqm_cmdq *cmdq, wal_tid *tid, const wal_tqm_mpduq_update *u,
                                    uint32_t status_mask)
{
    if ((u->mask & WAL_TQM_UPDATE_OWNERSHIP) == WAL_TQM_UPDATE_OWNERSHIP)
        wal_tqm_remove_mpdus(cmdq, tid, 0, WAL_TQM_REMOVE_OWN_UPDATE, 0, 0, 0, 0);
    const uint32_t args[] = {u->mask,
                             u->ssn,
                             u->lsn,
                             u->flag1,
                             u->word7,
                             u->byte32,
                             u->byte33,
                             u->queue_id,
                             u->flag6,
                             u->field9,
                             u->field10,
                             u->field7};
    issue_args(cmdq, WAL_TQM_UPDATE_MPDUQ_CMD, status_mask, tid, WAL_TQM_TGT_TID_MPDUQ, args, 12);
}

void wal_tqm_acked_mpdu(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t ssn, const uint8_t *bitmap, uint32_t len,
                        wal_tqm_cb_t cb, void *ctxt, uint32_t status_mask)
{
    wal_tqm_cmd *cmd = alloc_or_stop(cmdq, WAL_TQM_ACKED_MPDU_CMD, status_mask);
    uint32_t *a = cmd->u.c.arg;
    set_target(cmd, 0, tid, WAL_TQM_TGT_TID_MPDUQ);
    a[2] = ssn;
    a[3] = len;
    if (bitmap != nullptr && (len == 4 || len == 8 || len == 16 || len == 32))
        memcpy(&a[4], bitmap, len);
    cmd->u.c.thread_id = cmnos_this_thread_app_id();
    cmd->u.c.cb = cb;
    cmd->u.c.cb_ctxt = ctxt;
    if (wal_tqm_dbg_selected(tid))
        wal_tqm_dbg_dump_acked_mpdu(cmd, tid);
    wal_tqm_commit_cmd(cmdq);
}

void wal_tqm_remove_msdu(wal_tqm_cmdq *cmdq, wal_tcl_flow *flow, uint32_t sub_op, uint32_t selector, uint32_t count,
                         uint32_t count_word, uint32_t flags, uint32_t status_mask)
{
    const uint32_t args[] = {sub_op, count, flags, selector, count_word};
    issue_args(cmdq, WAL_TQM_REMOVE_MSDU_CMD, status_mask, flow, WAL_TQM_TGT_FLOW, args, 5);
}

void wal_tqm_tid_queue_cmd(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t status_mask)
{
    issue_args(cmdq, WAL_TQM_TID_QUEUE_CMD, status_mask, tid, WAL_TQM_TGT_TID_MPDUQ, nullptr, 0);
}

void wal_tqm_msdu_queue_cmd(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t flag, uint32_t status_mask)
{
    issue_args(cmdq, WAL_TQM_MSDU_QUEUE_CMD, status_mask, tid, WAL_TQM_TGT_TID_MSDUQ, &flag, 1);
}

void wal_tqm_flow_cmd(wal_tqm_cmdq *cmdq, wal_tcl_flow *flow, wal_tid *tid, uint32_t sub_op, uint32_t status_mask)
{
    const uint32_t args[] = {sub_op, (uint32_t)(uintptr_t)tid};
    issue_args(cmdq, WAL_TQM_FLOW_CMD, status_mask, flow, WAL_TQM_TGT_FLOW, args, 2);
}

void wal_tqm_flush_cache(wal_tqm_cmdq *cmdq, uint64_t target_pa, uint32_t flag, uint32_t status_mask)
{
    wal_tqm_cmd *cmd = alloc_or_stop(cmdq, WAL_TQM_FLUSH_CACHE_CMD, status_mask);
    cmd->u.c.arg[0] = (uint32_t)target_pa;
    cmd->u.c.arg[1] = (uint32_t)(target_pa >> 32) & 0xFFu;
    cmd->u.c.arg[2] = flag;
    wal_tqm_commit_cmd(cmdq);
}

uint32_t wal_tqm_update_msdu_txflow(wal_tqm_cmdq *cmdq, wal_tcl_flow *flow, uint32_t mask, uint32_t value,
                                    uint32_t param, const uint16_t halves[6], uint32_t tidno, uint32_t status_mask)
{
    const wal_tcl_flow_rec *rec = flow != nullptr ? wal_tcl_flow_rec_get(flow) : nullptr;
    if (rec == nullptr || rec->hw_flow_no == 0xFFFFu)
        return 1;
    wal_tqm_cmd *cmd = alloc_or_stop(cmdq, WAL_TQM_UPDATE_MSDU_FLOW_CMD, status_mask);
    uint32_t *a = cmd->u.c.arg;
    set_target(cmd, 0, flow, WAL_TQM_TGT_FLOW);
    a[2] = mask;
    a[3] = value;
    a[4] = param;
    for (uint32_t i = 0; halves != nullptr && i < 6; i++)
        a[5 + i / 2] |= (uint32_t)halves[i] << (16 * (i & 1u));
    a[8] = tidno;
    wal_tqm_commit_cmd(cmdq);
    return 0;
}

/* ---- statuses ------------------------------------------------------------------------------ */

uint32_t g_dbg_cmd_assert_bitmask;

/* A peer flush's status for an id's handing-on (below). */
static void tqm_reuse_flush_answered(uint32_t peer_id, uint32_t mask);

namespace {

struct tqm_tlv_hdr {
    uint32_t tlv_tag : 10;
    uint32_t tlv_len : 12;
    uint32_t rsvd : 10;
    uint32_t word1;
};
static_assert(sizeof(tqm_tlv_hdr) == 8, "status TLV header is 8 bytes");

struct tqm_mrv_hdr {
    uint32_t tlv_tag : 10;
    uint32_t tlv_len : 9;
    uint32_t chip : 3;
    uint32_t src : 3;
    uint32_t routed : 1;
    uint32_t user : 6;
    uint32_t word1;
};

uint32_t g_status_cnt[512];
uint32_t g_status_fail[512];
uint32_t g_unresolved[512];
uint32_t g_sync_processed[WAL_TQM_MACS_MAX];

/* A status whose queue number names no TID. */
void unresolved(uint32_t tag)
{
    g_unresolved[tag]++;
    g_wal_tqm_ctxt->glb.unresolved++;
}
wal_tqm_sync_ent g_sync[WAL_TQM_MACS_MAX][WAL_TQM_SYNC_USERS];

bool may_name_cmd(uint32_t tag, const uint32_t *st)
{
    switch (tag) {
    case 143:
    case 144:
    case 303:
    case WAL_TQM_ST_DESC_THRESHOLD:
    case 340: return false;
    default: break;
    }
    if (tag == WAL_TQM_ST_GEN_MPDUS && ((st[6] >> 24) & 0x1Fu) == 7 && (st[13] >> 31)) {
        g_wal_tqm_ctxt->glb.gen_mpdus_skipped++;
        return false;
    }
    /* A routed status names its source chip (bits 22-24): while multi-link
     * operation is active, only this chip and its partners name records. */
    if ((st[0] >> 25) & 1u) {
        const uint32_t src = (st[0] >> 22) & 7u;
        if (platform_mlo_is_enabled() && src != platform_mlo_this_chip_id() && !platform_mlo_chip_is_partner(src)) {
            g_wal_tqm_ctxt->glb.foreign_status++;
            return false;
        }
    }
    return true;
}

cmnos_timer g_ld_watch;
uint32_t g_ld_watch_armed;
uint32_t g_ld_events;
uint32_t g_ld_tcl_paused;

void ld_watch_arm(void)
{
    g_ld_watch_armed = 1;
    cmnos_thread_blk *blk = cmnos_thread_get_by_id(WAL_TQM_THREAD);
    if (!cmnos_thread_has_timers(blk))
        return;
    if (g_ld_watch.handler == nullptr)
        cmnos_timer_setfn(
            &g_ld_watch, [](cmnos_timer *, uint32_t) { wal_tqm_link_desc_watch_expiry(); }, 0);
    g_ld_watch.flags |= CMNOS_TIMER_F_ARM_REARM;
    cmnos_timer_arm_on(blk, &g_ld_watch, WAL_TQM_LINK_DESC_WATCH_US, 0);
}

uint32_t ld_counter(uint32_t mac) { return hwio_read(WAL_TQM_LINK_DESC_CNT_REG(mac)); }

/* Tag 304: the TQM's link descriptors crossed their threshold. */
void desc_threshold_reached(const uint32_t *st, uint32_t exec)
{
    A_ASSERT(exec == 0 && (st[5] & 3u) == 3u);
    const uint32_t c0 = ld_counter(0), c1 = ld_counter(1), c2 = ld_counter(2);
    WLAN_LOG(
        WAL_TQM_LOG_MODULE,
        WAL_TQM_LOG_INFO,
        "Fired timer and paused TCL rings             ring link descriptor counters mac0:%d mac1:%d mac2:%d sum:%d",
        c0,
        c1,
        c2,
        c0 + c1 + c2);
    /* The TCL rings are paused when they run (enabled for reason 0). */
    const whal_tcl_mgmt *tcl = whal_tcl_mgmt_get();
    if (!g_ld_tcl_paused && tcl != nullptr && (tcl->tcl_srng_enable_bit_mask & 1u)) {
        whal_tcl_srng_enable(0);
        g_ld_tcl_paused = 1;
    }
    ld_watch_arm();
    g_ld_events++;
}

/* The peer id and TID of a peer-form queue number (0xFFFF, 0xFF for the
 * flow form); for the log lines of the remove statuses. */
void qnum_peer_tid(uint32_t qnum, uint32_t *peer, uint32_t *tid)
{
    const bool peer_form = (qnum & WAL_TQM_QNUM_PEER_FORM) != 0;
    *peer = peer_form ? (qnum >> 8) & 0x7FFu : 0xFFFFu;
    const uint32_t t = (qnum >> 4) & 0xFu;
    *tid = peer_form ? (t == 15 ? 31u : t) : 0xFFu;
}

/* Tags 150 and 206: word 8 bits 0-19 the queue number, word 5 bits 0-15
 * the MPDUs and bits 16-31 the MSDUs removed, word 6 bits 0-7 the flush
 * reason. */
void remove_mpdu_status(uint32_t tag, uint32_t exec, const wal_tqm_cmd *cmd, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    if (exec != 0) {
        if (tag == WAL_TQM_ST_REMOVE_MPDU)
            WLAN_LOG(WAL_TQM_LOG_MODULE,
                     WAL_TQM_LOG_INFO,
                     "tqm: wal_tqm_process_remove_mpdu_status_wrapper: failure tqm_cmd_execution_status");
        g_status_fail[tag]++;
        return;
    }
    uint32_t peer, tid;
    qnum_peer_tid(st[8] & 0xFFFFFu, &peer, &tid);
    /* The TID's removal is no longer pending on any of its links. */
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(st[8] & 0xFFFFFu, li, nullptr);
    for (uint32_t i = 0; i < n; i++)
        __atomic_fetch_and(&li[i].tid->flags, ~WAL_TQM_TID_F_REMOVE_PENDING, __ATOMIC_SEQ_CST);
    if (n == 0)
        unresolved(tag);
    /* A removal that moved the queue's ownership: the TID's scheduler
     * thread learns that its commands have drained. */
    if (wal_tid *t = (cmd != nullptr && cmd->type == WAL_TQM_REMOVE_MPDU_CMD) ? arg_tid(cmd, 0) : nullptr;
        t != nullptr && (cmd->u.c.arg[5] & (WAL_TQM_REMOVE_LINK_OWN | WAL_TQM_REMOVE_OWN_UPDATE)))
        wal_ml_peer_tlt_post(WAL_ML_OWNERSHIP_CLEAR_MSG_ID, t);
    WLAN_LOG(WAL_TQM_LOG_MODULE,
             WAL_TQM_LOG_INFO,
             "DROP wal_tqm_process_remove_mpdu_status peer_id:%u tid:%u msdu_removed: %u mpdu_removed: %u "
             "flush_reason:%u",
             peer,
             tid,
             st[5] >> 16,
             st[5] & 0xFFFFu,
             st[6] & 0xFFu);
    g_status_cnt[tag]++;
    ps->remove_mpdu_status++;
    ps->mpdus_removed += st[5] & 0xFFFFu;
    ps->msdus_removed_mpdu += st[5] >> 16;
}

/* Tag 152: word 8 bits 0-19 the queue number, word 5 bits 0-15 the MSDUs
 * removed. */
void remove_msdu_status(uint32_t exec, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    if (exec != 0) {
        g_status_fail[WAL_TQM_ST_REMOVE_MSDU]++;
        return;
    }
    uint32_t peer, tid;
    qnum_peer_tid(st[8] & 0xFFFFFu, &peer, &tid);
    /* The flow's software queue gives up the MSDUs removed. */
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(st[8] & 0xFFFFFu, li, nullptr);
    for (uint32_t i = 0; i < n; i++)
        if (sw_msduq *q = li[i].msduq; q != nullptr) {
            kora_mutex_lock(&li[i].tid->mutex);
            q->count -= q->count < (st[5] & 0xFFFFu) ? q->count : st[5] & 0xFFFFu;
            kora_mutex_unlock(&li[i].tid->mutex);
        }
    if (n == 0)
        unresolved(WAL_TQM_ST_REMOVE_MSDU);
    WLAN_LOG(WAL_TQM_LOG_MODULE,
             WAL_TQM_LOG_INFO,
             "DROP wal_tqm_process_remove_msdu_status peer_id:%u tid:%u msdu_removed: %u",
             peer,
             tid,
             st[5] & 0xFFFFu);
    g_status_cnt[WAL_TQM_ST_REMOVE_MSDU]++;
    ps->remove_msdu_status++;
    ps->msdus_removed += st[5] & 0xFFFFu;
}

/* Tag 338: a failed update stops the image when the assert option asks
 * it; the update count of the record's queue grows. */
void update_mpduq_status(uint32_t exec, const wal_tqm_cmd *cmd, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    if (exec != 0) {
        A_ASSERT(!(g_dbg_cmd_assert_bitmask & (1 << WAL_TQM_UPDATE_MPDUQ_CMD)));
        g_status_fail[WAL_TQM_ST_UPDATE_MPDUQ]++;
        ps->update_failed++;
    } else {
        g_status_cnt[WAL_TQM_ST_UPDATE_MPDUQ]++;
        ps->update_status++;
    }
    if (cmd == nullptr)
        return;
    const uint32_t id = st[2] >> WAL_TQM_NUM_CMDQ_SHIFT, group = (st[2] >> WAL_TQM_NUM_GROUP_SHIFT) & 3u;
    wal_tqm_cmdq *q = id < (uint32_t)WAL_TQM_MAX_CMDQ_ID ? g_wal_tqm_cmdq_tbl[group][id].cmdq : nullptr;
    if (q != nullptr)
        q->stats->update_cnt++;
    /* An update that carries the link ownership (mask bit 7 or 8) is
     * reported to the TID's scheduler thread, unless its peer is going. */
    wal_tid *t = cmd->type == WAL_TQM_UPDATE_MPDUQ_CMD ? arg_tid(cmd, 0) : nullptr;
    if (t == nullptr || !(cmd->u.c.arg[2] & WAL_TQM_UPDATE_OWN_LINK_BITS) || t->owner == nullptr ||
        (t->owner->qpeer_flags & QPEER_F_DELETING))
        return;
    WLAN_LOG(WAL_TQM_LOG_MODULE,
             WAL_TQM_LOG_INFO,
             "tlt_dbg: tqm_update_status ml_peer_id:%d, sw_peer_id=%u, tid_num:%d",
             (t->owner->qpeer_flags & QPEER_F_ML_LINK) && t->owner->ml_peer != nullptr
                 ? wal_ml_peer_id_of(t->owner->ml_peer)
                 : 0xFFFFu,
             t->owner->sw_peer_id,
             WAL_TID_NO(t));
    wal_ml_peer_tlt_post(WAL_ML_TLT_UPDATE_STATUS_MSG_ID, t);
}

/* Tag 146 on ring 0: a generated MPDU list.  Word 6 bits 17-20 the end
 * reason, word 8 bits 0-19 the MPDU queue number (0xABCD for a list the
 * firmware asked for itself, which belongs on ring 1), word 9 bits 0-15
 * the MPDUs in the list. */
#define WAL_TQM_GEN_LIST_REASONS 13u
uint32_t g_gen_list_end[WAL_TQM_GEN_LIST_REASONS];
void gen_mpdu_list_status(uint32_t exec, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    if (exec != 0) {
        g_status_fail[WAL_TQM_ST_GEN_MPDU_LIST]++;
        ps->list_failed++;
        return;
    }
    const uint32_t qnum = st[8] & 0xFFFFFu;
    if (qnum == WAL_TQM_GEN_LIST_OWN) {
        /* The hardware's answer to the firmware's own list arrives on
         * ring 1; one here is the TQM's fault and only counted. */
        unresolved(WAL_TQM_ST_GEN_MPDU_LIST);
        ps->list_own++;
        return;
    }
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(qnum, li, nullptr);
    if (n == 0) {
        WLAN_LOG(WAL_TQM_LOG_MODULE,
                 WAL_TQM_LOG_INFO,
                 "mlo_link_ownership: failed to find ptid, can't update gen list counter, link id=%d",
                 platform_mlo_this_chip_id());
        unresolved(WAL_TQM_ST_GEN_MPDU_LIST);
        ps->list_unresolved++;
        return;
    }
    const uint32_t reason = (st[6] >> 17) & 0xFu;
    for (uint32_t i = 0; i < n; i++)
        if (reason < WAL_TQM_GEN_LIST_REASONS)
            g_gen_list_end[reason]++;
    g_status_cnt[WAL_TQM_ST_GEN_MPDU_LIST]++;
    const uint32_t mpdus = st[9] & 0xFFFFu;
    ps->list_status++;
    ps->list_mpdus += mpdus;
    ps->list_hist[wal_tqm_list_hist_bucket(mpdus)]++;
    if (reason < WAL_TQM_LIST_END_REASONS)
        ps->list_end[reason]++;
}

/* Tags 148 and 178: generated MPDUs.  Word 5 bits 0-15 the MPDUs
 * generated, word 6 bits 0-15 the MSDUs used, word 9 bits 12-31 the MPDU
 * queue number, word 10 bits 0-11 the first sequence number.  The TID
 * counts the MPDUs as pending and its sequence base moves past them; the
 * MSDU queue gives up the MSDUs used. */
void gen_mpdus_status(uint32_t tag, uint32_t exec, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    if (exec != 0 && !(tag == WAL_TQM_ST_GEN_MPDUS && exec == 3)) {
        g_status_fail[tag]++;
        ps->gen_failed++;
        return;
    }
    g_status_cnt[tag]++;
    const uint32_t gen = st[5] & 0xFFFFu, used = st[6] & 0xFFFFu, ssn = st[10] & 0xFFFu;
    ps->gen_status++;
    ps->gen_mpdus += gen;
    ps->gen_msdus_used += used;
    ps->gen_hist[wal_tqm_gen_hist_bucket(gen)]++;
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(st[9] >> 12, li, nullptr);
    if (n == 0) {
        WLAN_LOG(
            WAL_TQM_LOG_MODULE, WAL_TQM_LOG_INFO, "wal_tqm_process_gen_mpdus_status: Null ptid or tid->_state is NULL");
        unresolved(tag);
        ps->gen_unresolved++;
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        wal_tid *t = li[i].tid;
        kora_mutex_lock(&t->mutex);
        const uint32_t pending = t->num_mpdus_pending + gen;
        t->num_mpdus_pending = (uint16_t)(pending > 0xFFFFu ? 0xFFFFu : pending);
        t->seq_base = (uint16_t)((ssn + gen) & 0xFFFu);
        if (sw_msduq *q = li[i].msduq; q != nullptr)
            q->count -= q->count < used ? q->count : used;
        else
            unresolved(tag);
        kora_mutex_unlock(&t->mutex);
        WLAN_LOG(WAL_TQM_LOG_MODULE,
                 WAL_TQM_LOG_DEBUG,
                 "wal_tqm_process_gen_mpdus_status:head_notify %d semi_hard_notify_frame_generated %d tid_num %d "
                 "peer_id %d",
                 0,
                 0,
                 WAL_TID_NO(t),
                 (li[i].flags >> 1) & 0xFFFFu);
    }
}

/* Tag 207: a partner chip's MSDU flow has frames again: word 13 bits
 * 0-19 its queue number; the queue leaves the empty state on each link
 * of this chip and is tickled with the status's timestamp. */
void flow_not_empty_status(uint32_t exec, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    ps->flow_status++;
    if (exec != 0) {
        g_status_fail[WAL_TQM_ST_FLOW_NOT_EMPTY]++;
        return;
    }
    g_status_cnt[WAL_TQM_ST_FLOW_NOT_EMPTY]++;
    if (!((st[0] >> 25) & 1u))
        return;
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(st[13] & 0xFFFFFu, li, nullptr);
    if (n == 0)
        unresolved(WAL_TQM_ST_FLOW_NOT_EMPTY);
    for (uint32_t i = 0; i < n; i++) {
        if (li[i].info == nullptr)
            continue;
        if (wal_tqm_hw_msduq *h = wal_tqm_hw_msduq_get(wal_tqm_msduq_info_index(li[i].info)); h != nullptr)
            __atomic_fetch_and(&h->word0, ~WAL_TQM_HWQ_EMPTY, __ATOMIC_SEQ_CST);
        wal_tqm_flow_update_helper(&li[i], st[3]);
    }
}

/* Tag 270: MSDUs were added to a flow (word 12 bits 0-19 its queue
 * number).  A peer-form queue the TQM raised the status for (host MSDUs
 * of the hardware path; word 5 bits 0-15 the MSDUs added) is bound to its
 * TID first (wal_tqm_msduq_bind); then the flow is tickled with the
 * status's timestamp. */
void add_msdu_status(uint32_t exec, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    ps->flow_status++;
    if (exec != 0) {
        const bool panic_check =
            !(g_wal_tqm_dbg_opts & (exec == 1 ? WAL_TQM_FLOW_DBG_ADD_FAIL1 : WAL_TQM_FLOW_DBG_ADD_FAIL));
        A_ASSERT(panic_check);
        g_status_fail[WAL_TQM_ST_ADD_MSDU]++;
        return;
    }
    g_status_cnt[WAL_TQM_ST_ADD_MSDU]++;
    const uint32_t qnum = tqm_st_field(st[TQM_ST_ADD_QNUM_WORD], TQM_ST_ADD_QNUM_SHIFT, TQM_ST_ADD_QNUM_WIDTH);
    if (!(st[TQM_ST_NUMBER_WORD] & WAL_TQM_NUM_FW) && (qnum & WAL_TQM_QNUM_PEER_FORM))
        (void)wal_tqm_msduq_bind(
            qnum, tqm_st_field(st[TQM_ST_ADD_COUNT_WORD], TQM_ST_ADD_COUNT_SHIFT, TQM_ST_ADD_COUNT_WIDTH));
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(qnum, li, nullptr);
    if (n == 0)
        unresolved(WAL_TQM_ST_ADD_MSDU);
    for (uint32_t i = 0; i < n; i++) {
        wal_tqm_flow_update_helper(&li[i], st[TQM_ST_TIMESTAMP_WORD]);
        if (g_wal_tqm_dbg_opts & WAL_TQM_FLOW_DBG_ADD_LOG)
            WLAN_LOG(WAL_TQM_LOG_MODULE,
                     WAL_TQM_LOG_INFO,
                     "wal_tqm_process_add_msdu_status: peer_id %d TSF %d\n",
                     (li[i].flags >> 1) & 0xFFFFu,
                     st[TQM_ST_TIMESTAMP_WORD]);
    }
}

/* Tag 337: word 12 bits 0-19 the flow's queue number, word 5 bit 0 set
 * when the TQM refused the update.  A refused update is logged (and stops
 * the image under the debug option); an accepted one tickles the flow. */
void update_flow_status(uint32_t exec, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    ps->flow_status++;
    if (exec != 0) {
        g_status_fail[WAL_TQM_ST_UPDATE_FLOW]++;
        return;
    }
    g_status_cnt[WAL_TQM_ST_UPDATE_FLOW]++;
    const uint32_t qnum = st[12] & 0xFFFFFu, not_met = st[5] & 1u;
    if (not_met) {
        WLAN_LOG(WAL_TQM_LOG_MODULE,
                 WAL_TQM_LOG_INFO,
                 "_wal_tqm_process_update_tx_msdu_flow_status tx_flow_number:%d update_requirements_not_met:%d ",
                 qnum,
                 not_met);
        A_ASSERT_CHECK_(!(g_wal_tqm_dbg_opts & WAL_TQM_FLOW_DBG_UPDATE_ASSERT),
                        "Assertion !tlv->status.update_requirements_not_met failed",
                        FW_SRC_NAME,
                        __LINE__);
        return;
    }
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(qnum, li, nullptr);
    if (n == 0)
        unresolved(WAL_TQM_ST_UPDATE_FLOW);
    for (uint32_t i = 0; i < n; i++)
        wal_tqm_flow_update_helper(&li[i], st[3]);
}

/* Tag 268: a TID's MPDU queue statistics.  Byte 46 bit 3 (word 11 bit
 * 19) is counted; word 11 bits 0-19 the queue number, word 5 bits 0-15 the
 * MPDUs and word 6 the MSDUs the queue holds, copied into the TID (its
 * pending MPDUs and its hardware count) under its mutex. */
uint32_t g_mpdu_stats_flagged;
void mpdu_queue_stats_status(uint32_t exec, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    ps->flow_status++;
    if ((st[11] >> 19) & 1u)
        g_mpdu_stats_flagged++;
    if (exec != 0) {
        g_status_fail[WAL_TQM_ST_MPDU_STATS]++;
        return;
    }
    g_status_cnt[WAL_TQM_ST_MPDU_STATS]++;
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(st[11] & 0xFFFFFu, li, nullptr);
    if (n == 0)
        unresolved(WAL_TQM_ST_MPDU_STATS);
    for (uint32_t i = 0; i < n; i++) {
        wal_tid *t = li[i].tid;
        kora_mutex_lock(&t->mutex);
        t->num_mpdus_pending = (uint16_t)(st[5] & 0xFFFFu);
        t->hw_count = st[6];
        kora_mutex_unlock(&t->mutex);
    }
}

/* Tag 301: the head of a TID's MPDU queue moved: word 8 bits 0-19 the
 * queue number, word 9 bits 0-11 the head's sequence number, which
 * becomes the TID's sequence base. */
void head_update_status(uint32_t exec, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    ps->flow_status++;
    if (exec != 0) {
        g_status_fail[WAL_TQM_ST_HEAD_UPDATE]++;
        return;
    }
    g_status_cnt[WAL_TQM_ST_HEAD_UPDATE]++;
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(st[8] & 0xFFFFFu, li, nullptr);
    if (n == 0)
        unresolved(WAL_TQM_ST_HEAD_UPDATE);
    for (uint32_t i = 0; i < n; i++) {
        wal_tid *t = li[i].tid;
        kora_mutex_lock(&t->mutex);
        t->seq_base = (uint16_t)(st[9] & 0xFFFu);
        kora_mutex_unlock(&t->mutex);
    }
}

/* Tag 291: with a matched record whose target is an MSDU flow that the
 * hardware numbered, the flow's queue is refreshed (tickled with the
 * status's timestamp). */
void flow_refresh_status(uint32_t exec, const wal_tqm_cmd *cmd, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    ps->flow_status++;
    if (exec != 0) {
        g_status_fail[WAL_TQM_ST_FLOW_REFRESH]++;
        return;
    }
    g_status_cnt[WAL_TQM_ST_FLOW_REFRESH]++;
    if (cmd == nullptr || (cmd->u.c.arg[WAL_TQM_ARG_ADDR_HI] & WAL_TQM_TGT_MASK) != WAL_TQM_TGT_FLOW)
        return;
    auto *flow = (wal_tcl_flow *)(uintptr_t)cmd->u.c.arg[WAL_TQM_ARG_ADDR_LO];
    const wal_tcl_flow_rec *rec = flow != nullptr ? wal_tcl_flow_rec_get(flow) : nullptr;
    if (rec == nullptr || rec->hw_flow_no == 0xFFFFu)
        return;
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(rec->hw_flow_no, li, nullptr);
    for (uint32_t i = 0; i < n; i++)
        wal_tqm_flow_update_helper(&li[i], st[3]);
}

/* The status of a peer flush the firmware sent (a type-2 record of
 * sub-operation WAL_TQM_CMD_PEER_FLUSH, carried out): the TQM took every
 * MSDU off the queues of the TIDs its mask names (every TID for mask 0)
 * and gave them back to the host itself, and word 5 says how many.  The
 * statuses of ring 0 come in order, so the add statuses counted so far are
 * of MSDUs the flush removed or the MAC took: those TIDs' MSDU queues now
 * count none, and a later add counts from there.  A peer being deleted is
 * left alone: its TIDs go with it.  MSDUs the MAC took for a PPDU come back
 * with that PPDU's completion, not here. */
uint32_t g_peer_flush_msdus;
void peer_flush_status(const wal_tqm_cmd *cmd, const uint32_t *st)
{
    const uint32_t peer_id = cmd->u.c.arg[2], mask = cmd->u.c.arg[4];
    const uint32_t removed =
        tqm_st_field(st[TQM_ST_FLUSH_COUNT_WORD], TQM_ST_FLUSH_COUNT_SHIFT, TQM_ST_FLUSH_COUNT_WIDTH);
    g_peer_flush_msdus += removed;
    WLAN_LOG(WAL_TQM_LOG_MODULE,
             WAL_TQM_LOG_INFO,
             "tqm peer flush done: sw_peer_id:%d tid_mask:0x%x msdus_removed:%d",
             peer_id,
             mask,
             removed);
    tqm_reuse_flush_answered(peer_id, mask);
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    qcache_peer *q =
        ps != nullptr && peer_id < ps->max_sw_peer_id ? _wal_get_qcache_peer((sw_peer_id_t)peer_id) : nullptr;
    if (q == nullptr || q->sw_peer_id != peer_id || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
        return;
    for (uint32_t tidno = 0; tidno <= WAL_NON_QOS_TID; tidno++) {
        if (tidno >= WAL_TQM_QNUM_TIDS && tidno != WAL_NON_QOS_TID)
            continue;
        if (mask != 0 && !((mask >> tidno) & 1u))
            continue;
        wal_tid *tid = wal_peer_get_tid(q->peer, tidno);
        if (tid == nullptr)
            continue;
        kora_mutex_lock(&tid->mutex);
        for (uint32_t t = 0; tid->tx != nullptr && t < WAL_TQM_TID_MSDUQ_TYPE_MAX; t++)
            if (sw_msduq *sq = tid->tx->msduq[t]; sq != nullptr)
                sq->count = 0;
        kora_mutex_unlock(&tid->mutex);
        wal_tid_count_changed(tid);
    }
}

/* Runs the handler of the status type; false for a tag no row names. */
bool handle_tag(uint32_t tag, uint32_t exec, wal_tqm_cmd *cmd, const uint32_t *st, wal_tqm_pdev_stats *ps)
{
    switch (tag) {
    case WAL_TQM_ST_REMOVE_MPDU:
    case WAL_TQM_ST_REMOVE_MPDU_B: remove_mpdu_status(tag, exec, cmd, st, ps); return true;
    case WAL_TQM_ST_REMOVE_MSDU: remove_msdu_status(exec, st, ps); return true;
    case WAL_TQM_ST_UPDATE_MPDUQ: update_mpduq_status(exec, cmd, st, ps); return true;
    case WAL_TQM_ST_DESC_THRESHOLD:
        desc_threshold_reached(st, exec);
        g_status_cnt[tag]++;
        ps->ld_events++;
        g_wal_tqm_ctxt->glb.ld_events++;
        return true;
    case WAL_TQM_ST_GEN_MPDUS:
    case WAL_TQM_ST_GEN_MPDUS_B: gen_mpdus_status(tag, exec, st, ps); return true;
    case WAL_TQM_ST_GEN_MPDU_LIST: gen_mpdu_list_status(exec, st, ps); return true;
    case WAL_TQM_ST_ACKED_MPDU:
        if (cmd != nullptr && cmd->u.c.cb != nullptr) {
            wal_tqm_cb_post(cmd->u.c.thread_id, cmd->u.c.cb, cmd->u.c.cb_ctxt, 0, exec, 0);
            g_status_cnt[tag]++;
            ps->acked_status++;
            return true;
        }
        break;
    case WAL_TQM_ST_SYNC:
        ps->sync_status++;
        if (exec == 0 && cmd != nullptr && cmd->type == WAL_TQM_SYNC_CMD && cmd->u.c.arg[6] == WAL_TQM_CMD_PEER_FLUSH)
            peer_flush_status(cmd, st);
        else if (cmd != nullptr && cmd->type == WAL_TQM_SYNC_CMD && cmd->u.c.arg[6] == WAL_TQM_CMD_PEER_FLUSH)
            tqm_reuse_flush_answered(cmd->u.c.arg[2], cmd->u.c.arg[4]);
        if (cmd != nullptr && cmd->type == WAL_TQM_SYNC_CMD && cmd->u.c.cb != nullptr)
            wal_tqm_cb_post(cmd->u.c.thread_id, cmd->u.c.cb, cmd->u.c.cb_ctxt, 0, exec, 0);
        break;
    case WAL_TQM_ST_FLOW_NOT_EMPTY: flow_not_empty_status(exec, st, ps); return true;
    case WAL_TQM_ST_ADD_MSDU: add_msdu_status(exec, st, ps); return true;
    case WAL_TQM_ST_UPDATE_FLOW: update_flow_status(exec, st, ps); return true;
    case WAL_TQM_ST_MPDU_STATS: mpdu_queue_stats_status(exec, st, ps); return true;
    case WAL_TQM_ST_HEAD_UPDATE: head_update_status(exec, st, ps); return true;
    case WAL_TQM_ST_FLOW_REFRESH: flow_refresh_status(exec, cmd, st, ps); return true;
    case WAL_TQM_ST_GENERIC: ps->flow_status++; break;
    default: return false;
    }
    if (exec != 0)
        g_status_fail[tag]++;
    else
        g_status_cnt[tag]++;
    return true;
}

}  // namespace

void wal_tqm_process_status(const uint32_t *st)
{
    wal_tqm_ctxt *c = g_wal_tqm_ctxt;
    const auto *hdr = reinterpret_cast<const tqm_tlv_hdr *>(st);
    const auto *mrv_hdr = reinterpret_cast<const tqm_mrv_hdr *>(st);
    const bool routed = (st[0] >> 25) & 1u;
    if (!routed)
        A_ASSERT(hdr->tlv_len + sizeof(*hdr) == WAL_TQM_LOW_PRIORITY_STATUS_SIZE);
    else
        A_ASSERT(mrv_hdr->tlv_len + sizeof(*hdr) == WAL_TQM_LOW_PRIORITY_STATUS_SIZE);
    const uint32_t exec = (st[4] >> 8) & 3u;
    c->glb.exec_status_cnt[exec]++;
    const uint32_t tag = (st[0] >> 1) & 0x1FFu;
    c->glb.ring0_entries++;
    if (const uint32_t k = wal_tqm_st_kind_index(tag); k < WAL_TQM_ST_KINDS)
        c->glb.by_kind[k]++;
    if (exec != 0)
        c->glb.failed++;
    /* Statuses of a MAC beyond the blocks count globally only. */
    wal_tqm_pdev_stats scratch;
    wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_of_status(st);
    if (ps == nullptr) {
        memset(&scratch, 0, sizeof(scratch));
        ps = &scratch;
    }
    ps->exec_status[exec]++;
    union {
        uint32_t word;
    } tqm_cmd_id = {st[2]};
    wal_tqm_cmdq *cmdq = nullptr;
    wal_tqm_cmd *cmd = nullptr;
    if (may_name_cmd(tag, st) && (tqm_cmd_id.word & WAL_TQM_NUM_FW) && (tqm_cmd_id.word & WAL_TQM_NUM_STATUS)) {
        const int32_t cmdq_id = (int32_t)(tqm_cmd_id.word >> WAL_TQM_NUM_CMDQ_SHIFT);
        A_ASSERT(cmdq_id >= 0 && cmdq_id < WAL_TQM_MAX_CMDQ_ID);
        const uint32_t group = (tqm_cmd_id.word >> WAL_TQM_NUM_GROUP_SHIFT) & 3u;
        cmdq = g_wal_tqm_cmdq_tbl[group][cmdq_id].cmdq;
        A_ASSERT(cmdq);
        if (!(cmdq->flags & WAL_TQM_CMDQ_F_CONSUME)) {
            cmd = wal_tqm_oldest_held(cmdq);
            A_ASSERT(cmd);
            A_ASSERT(WAL_TQM_CMD_NUMBER_MASK(cmd->id.word) == WAL_TQM_CMD_NUMBER_MASK(tqm_cmd_id.word));
        }
    } else {
        c->glb.not_matched++;
    }
    if (!handle_tag(tag, exec, cmd, st, ps))
        A_ASSERT(0);
    wal_tqm_pktlog_capture(st);
    if (cmd != nullptr)
        wal_tqm_cmd_complete(cmdq, cmd);
}

namespace {
uint32_t g_hipri_entries;
}  // namespace

uint32_t wal_tqm_status_ring1_drain(void)
{
    const uint32_t before = g_hipri_entries;
    wal_tqm_process_status_ring(1, 0, nullptr);
    return g_hipri_entries - before;
}

namespace {

wal_tqm_prep_list g_prep[WAL_TQM_MACS_MAX][WAL_TQM_SYNC_USERS];
wal_tqm_ring1_list_counts g_ring1_list;

void prep_trace(uint32_t mac, uint32_t user, const wal_tqm_prep_list *slot, uint32_t parity, uint32_t ok)
{
    const uint32_t rec[5] = {
        mac << 8 | user, slot != nullptr ? slot->state : 0xFFu, slot != nullptr ? slot->parity : 0xFFu, parity, ok};
    wlan_dbg_trace_record(WAL_TQM_TRACE_MODULE | (cmnos_thread_get_current_id() & 0x1Fu) << 8,
                          WAL_TQM_TRACE_PREP_LIST,
                          1,
                          rec,
                          sizeof(rec));
}

/* The waiting slot of tid on mac, with its user index. */
wal_tqm_prep_list *prep_slot_of(uint32_t mac, const wal_tid *tid, uint32_t *user)
{
    for (uint32_t u = 0; u < WAL_TQM_SYNC_USERS; u++) {
        wal_tqm_prep_list *s = &g_prep[mac][u];
        if (s->tid == tid && __atomic_load_n(&s->state, __ATOMIC_ACQUIRE) == WAL_TQM_PREP_WAIT) {
            *user = u;
            return s;
        }
    }
    return nullptr;
}

/* A generated MPDU list on status ring 1 (word 6 is 0). */
void hipri_gen_list(const uint32_t *st)
{
    g_status_cnt[WAL_TQM_ST_GEN_MPDU_LIST]++;
    const uint32_t qnum = st[8] & 0xFFFFFu, kind = st[11] & 7u, parity = (st[11] >> 3) & 1u;
    if (qnum == WAL_TQM_GEN_LIST_OWN || kind != WAL_TQM_LIST_KIND_HWSCH) {
        g_ring1_list.recorded++;
        wal_tqm_pktlog_capture(st);
        return;
    }
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(qnum, li, nullptr);
    if (n == 0) {
        g_ring1_list.unresolved++;
        unresolved(WAL_TQM_ST_GEN_MPDU_LIST);
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t mac = li[i].pdev_id;
        uint32_t user = 0;
        wal_tqm_prep_list *s = mac < WAL_TQM_MACS_MAX ? prep_slot_of(mac, li[i].tid, &user) : nullptr;
        if (s == nullptr) {
            prep_trace(mac, 0xFFu, nullptr, parity, 0);
            g_ring1_list.no_slot++;
            continue;
        }
        if (s->parity != parity) {
            prep_trace(mac, user, s, parity, 0);
            g_ring1_list.parity++;
            continue;
        }
        s->mpdu_cnt = st[9] & 0xFFFFu;
        s->ssn = st[7] & 0xFFFu;
        s->lsn = (st[7] >> 16) & 0xFFFu;
        s->bytes = st[5];
        __atomic_store_n(&s->state, WAL_TQM_PREP_READY, __ATOMIC_RELEASE);
        prep_trace(mac, user, s, parity, 1);
        g_ring1_list.filled++;
    }
}

}  // namespace

wal_tqm_prep_list *wal_tqm_prep_list_get(uint32_t mac, uint32_t user)
{
    return mac < WAL_TQM_MACS_MAX && user < WAL_TQM_SYNC_USERS ? &g_prep[mac][user] : nullptr;
}

bool wal_tqm_prep_list_arm(uint32_t mac, uint32_t user, wal_tid *tid, uint32_t parity)
{
    wal_tqm_prep_list *s = wal_tqm_prep_list_get(mac, user);
    if (s == nullptr || tid == nullptr || __atomic_load_n(&s->state, __ATOMIC_ACQUIRE) == WAL_TQM_PREP_WAIT)
        return false;
    s->tid = tid;
    s->parity = parity & 1u;
    s->mpdu_cnt = s->ssn = s->lsn = s->bytes = 0;
    __atomic_store_n(&s->state, WAL_TQM_PREP_WAIT, __ATOMIC_RELEASE);
    return true;
}

const wal_tqm_ring1_list_counts *wal_tqm_ring1_list_counts_get(void) { return &g_ring1_list; }

void wal_tqm_process_hipri_status(const uint32_t *st)
{
    g_hipri_entries++;
    g_wal_tqm_ctxt->glb.ring1_entries++;
    const uint32_t w6 = st[6];
    if (w6 == 0) {
        hipri_gen_list(st);
        return;
    }
    const uint32_t mac = (w6 >> 8) & 3u, user = (w6 >> 10) & 0x1Fu, id = (w6 >> 17) & 0xFFFu, gen = (w6 >> 4) & 0xFu;
    const uint32_t cmdq_id = st[2] >> WAL_TQM_NUM_CMDQ_SHIFT;
    if (cmdq_id < (uint32_t)WAL_TQM_MAX_CMDQ_ID) {
        wal_tqm_cmdq *q = g_wal_tqm_cmdq_tbl[(st[2] >> WAL_TQM_NUM_GROUP_SHIFT) & 3u][cmdq_id].cmdq;
        if (q != nullptr)
            q->stats->sync_cnt++;
    }
    /* The MAC and the user index come from the hardware: both are checked
     * before they index anything. */
    if (mac >= wal_soc_get_num_macs() || mac >= WAL_TQM_MACS_MAX || user >= WAL_TQM_SYNC_USERS) {
        g_wal_tqm_ctxt->glb.lost_sync++;
        return;
    }
    wal_tqm_sync_ent *e = &g_sync[mac][user];
    if (e->id == id && e->outstanding == 0 && e->state == WAL_TQM_SYNC_STATE_WAIT && e->gen == gen) {
        hwio_write(WAL_TQM_HWSCH_SYNC_REG((w6 >> 15) & 1u, user), e->value);
        g_sync_processed[mac]++;
        e->state = WAL_TQM_SYNC_STATE_DONE;
    } else {
        g_wal_tqm_ctxt->glb.lost_sync++;
    }
}

void wal_tqm_link_desc_watch_expiry(void)
{
    const uint32_t sum = ld_counter(0) + ld_counter(1) + ld_counter(2);
    if (sum >= WAL_TQM_LINK_DESC_SUM_LIMIT) {
        WLAN_LOG(
            WAL_TQM_LOG_MODULE, WAL_TQM_LOG_INFO, "Fired timer again             TQM link descriptor counter:%d", sum);
        ld_watch_arm();
        return;
    }
    g_ld_watch_armed = 0;
    if (g_ld_tcl_paused) {
        g_ld_tcl_paused = 0;
        whal_tcl_srng_enable(1);
    }
    WLAN_LOG(WAL_TQM_LOG_MODULE, WAL_TQM_LOG_INFO, "TCL rings unpaused");
    whal_tqm_set_link_desc_threshold();
}

uint32_t wal_tqm_link_desc_watch_armed(void) { return g_ld_watch_armed; }

uint32_t wal_tqm_drain_lowpri_status(uint32_t total_us, uint32_t delay_us)
{
    /* A delay of 0 would divide by zero; like a delay above the total it
     * leaves no attempt. */
    bool wait = delay_us != 0 && delay_us <= total_us;
    A_ASSERT(wait);
    whal_sring *ring = wal_tqm_status_ring(0);
    A_ASSERT(ring != nullptr && ring->ring_sz != 0);
    uint32_t discarded = 0;
    for (uint32_t attempt = 0, n = total_us / delay_us; attempt < n; attempt++) {
        cmnos_delay_us((int32_t)delay_us);
        whal_sring_start_read(ring);
        if (whal_sring_data_avail(ring, 0) < WAL_TQM_LOW_PRIORITY_STATUS_SIZE) {
            whal_sring_end_read(ring, 0);
            WLAN_LOG(
                WAL_TQM_LOG_MODULE, WAL_TQM_LOG_INFO, "UMAC_SDQ low_prio_status_cmd_infra num_processed %u", discarded);
            return discarded;
        }
        while (whal_sring_data_avail(ring, 0) >= WAL_TQM_LOW_PRIORITY_STATUS_SIZE) {
            whal_sring_read_nocopy(ring, WAL_TQM_LOW_PRIORITY_STATUS_SIZE, 0);
            discarded++;
        }
        whal_sring_end_read(ring, 0);
    }
    wait = false;
    A_ASSERT(wait);
    return discarded;
}

wal_tqm_sync_ent *wal_tqm_sync_ent_get(uint32_t mac, uint32_t user)
{
    return mac < WAL_TQM_MACS_MAX && user < WAL_TQM_SYNC_USERS ? &g_sync[mac][user] : nullptr;
}

uint32_t wal_tqm_sync_processed(uint32_t mac) { return mac < WAL_TQM_MACS_MAX ? g_sync_processed[mac] : 0; }

uint32_t wal_tqm_status_count(uint32_t tag) { return tag < 512 ? g_status_cnt[tag] : 0; }

uint32_t wal_tqm_status_fail_count(uint32_t tag) { return tag < 512 ? g_status_fail[tag] : 0; }

uint32_t wal_tqm_gen_list_end_count(uint32_t reason)
{
    return reason < WAL_TQM_GEN_LIST_REASONS ? g_gen_list_end[reason] : 0;
}

uint32_t wal_tqm_unresolved_count(uint32_t tag) { return tag < 512 ? g_unresolved[tag] : 0; }

void wal_tqm_process_status_ring(uint32_t ring_idx, uint32_t yield_mask, uint32_t *more)
{
    if (more != nullptr)
        *more = 0;
    wal_tqm_ctxt *c = g_wal_tqm_ctxt;
    if (whal_get_global_state_word() != 0 || c == nullptr || ring_idx > 1)
        return;
    whal_sring *ring = wal_tqm_status_ring(ring_idx);
    if (ring == nullptr || ring->ring_sz == 0 || ring->base == 0 ||
        ring->entry_size * 4u != WAL_TQM_LOW_PRIORITY_STATUS_SIZE)
        return;
    whal_sring_start_read(ring);
    while (whal_sring_data_avail(ring, 0) >= WAL_TQM_LOW_PRIORITY_STATUS_SIZE) {
        if (yield_mask != 0 && wal_tqm_should_yield(yield_mask)) {
            if (more != nullptr)
                *more = 1;
            break;
        }
        auto *buf = (const uint32_t *)whal_sring_read_nocopy(ring, WAL_TQM_LOW_PRIORITY_STATUS_SIZE, 0);
        A_ASSERT(buf);
        if (ring_idx == 0)
            wal_tqm_process_status(buf);
        else
            wal_tqm_process_hipri_status(buf);
    }
    whal_sring_end_read(ring, 0);
    wal_tqm_stats_flush();
}

/* ---- queue numbers, MSDU-queue information and scheduler announcements --------------- */

namespace {

msduq_info g_msduq_pool[WAL_TQM_MSDUQ_INFO_POOL];
/* Elements below the mark have been handed out at least once; returned
 * ones wait on the free stack and have their live flag clear. */
uint32_t g_msduq_used;
bool g_msduq_live[WAL_TQM_MSDUQ_INFO_POOL];
uint16_t g_msduq_free[WAL_TQM_MSDUQ_INFO_POOL];
uint32_t g_msduq_nfree;
/* Per peer: TIDs 0-7, then TID 31, each a pool index per queue type. */
static_assert(WAL_TQM_PEER_TID_PEERS == WAL_PEER_MAX_SW_PEER_ID,
              "every sw_peer_id a soc can hand out has a row in the per-peer tables");
uint16_t g_peer_tid_tbl[WAL_TQM_PEER_TID_PEERS][9][WAL_TQM_MSDUQ_TYPES];
bool g_peer_tid_tbl_init;
wal_tqm_msduq *g_trigger_list[WAL_TQM_MACS_MAX];

void peer_tid_tbl_init(void)
{
    if (g_peer_tid_tbl_init)
        return;
    memset(g_peer_tid_tbl, 0xFF, sizeof(g_peer_tid_tbl));
    g_peer_tid_tbl_init = true;
}

/* Drain ratios for one to five queue types with data. */
const uint8_t kDrainRatio[WAL_TQM_TID_MSDUQ_TYPE_MAX][WAL_TQM_TID_MSDUQ_TYPE_MAX] = {
    {16, 0, 0, 0, 0},
    {10, 6, 0, 0, 0},
    {8, 5, 3, 0, 0},
    {7, 4, 3, 2, 0},
    {6, 4, 3, 2, 1},
};

}  // namespace

uint32_t wal_tqm_drain_ratio(uint32_t n, uint32_t idx)
{
    if (n == 0 || n > WAL_TQM_TID_MSDUQ_TYPE_MAX || idx >= n)
        return 0;
    return kDrainRatio[n - 1][idx];
}

uint32_t g_wal_tqm_drain_types_max = WAL_TQM_TID_MSDUQ_TYPE_MAX;

namespace {

/* Per peer and TID number: the queue types with data the last command
 * counted, and the type it served last plus one (0 before the first). */
uint8_t g_gen_pending[WAL_TQM_PEER_TID_PEERS][WAL_MAX_TIDS];
uint8_t g_gen_last[WAL_TQM_PEER_TID_PEERS][WAL_MAX_TIDS];

uint8_t *gen_slot(uint8_t (*tbl)[WAL_MAX_TIDS], const wal_tid *tid)
{
    const uint32_t peer = tid->owner != nullptr ? tid->owner->sw_peer_id : WAL_TQM_PEER_TID_PEERS;
    return peer < WAL_TQM_PEER_TID_PEERS ? &tbl[peer][WAL_TID_NO(tid)] : nullptr;
}

}  // namespace

uint32_t wal_tqm_tid_gen_pending_types(const wal_tid *tid)
{
    const uint8_t *v = tid != nullptr ? gen_slot(g_gen_pending, tid) : nullptr;
    return v != nullptr ? *v : 0;
}

uint32_t wal_tqm_tid_last_serviced_qtype(const wal_tid *tid)
{
    const uint8_t *v = tid != nullptr ? gen_slot(g_gen_last, tid) : nullptr;
    return v != nullptr && *v != 0 ? *v - 1u : WAL_TQM_TID_MSDUQ_TYPE_MAX - 1;
}

void wal_tqm_tid_gen_state_reset(const wal_tid *tid)
{
    if (tid == nullptr)
        return;
    if (uint8_t *v = gen_slot(g_gen_pending, tid); v != nullptr)
        *v = 0;
    if (uint8_t *v = gen_slot(g_gen_last, tid); v != nullptr)
        *v = 0;
}

uint32_t wal_tqm_populate_gen_mpdu_cmd(wal_tid *tid, uint32_t target_cnt, uint32_t msdu_limit, uint32_t byte_limit,
                                       uint32_t flags, uint32_t *w)
{
    const uint64_t pa = tid_msduq_desc_pa(tid);
    w[4] = (uint32_t)pa;
    w[5] = (w[5] & ~0xFFu) | ((uint32_t)(pa >> 32) & 0xFFu);
    const uint32_t bmap = tid->msduq_bmap & 0x1Fu & ~(tid->msduq_bmap >> 5);
    const uint32_t num_data_pending_msduq = __builtin_popcount(bmap);
    uint32_t set = num_data_pending_msduq == 0 ? 1u : num_data_pending_msduq;
    if (set > g_wal_tqm_drain_types_max && g_wal_tqm_drain_types_max != 0)
        set = g_wal_tqm_drain_types_max;
    A_ASSERT(set <= WAL_TQM_TID_MSDUQ_TYPE_MAX);
    if (uint8_t *v = gen_slot(g_gen_pending, tid); v != nullptr)
        *v = (uint8_t)num_data_pending_msduq;
    uint32_t slots = 0;
    wal_tid_tx *tx = tid->tx;
    if (tx != nullptr && tx->msduq_mask != 0) {
        const uint32_t last_serviced_qtype = wal_tqm_tid_last_serviced_qtype(tid);
        A_ASSERT(last_serviced_qtype < WAL_TQM_TID_MSDUQ_TYPE_MAX);
        uint32_t served = last_serviced_qtype;
        for (uint32_t k = 1; k <= WAL_TQM_TID_MSDUQ_TYPE_MAX && slots < set; k++) {
            const uint32_t qt = (last_serviced_qtype + k) % WAL_TQM_TID_MSDUQ_TYPE_MAX;
            if (!((bmap >> qt) & 1u))
                continue;
            sw_msduq *sw_msduq = tx->msduq[qt];
            A_ASSERT(sw_msduq);
            const uint32_t hw_msduq = tx->msduq_hwq[qt];
            A_ASSERT(hw_msduq);
            const uint32_t qnum = wal_tqm_msduq_id_encode(wal_tqm_msduq_info_at(hw_msduq - 1u));
            w[10 + slots] = (qnum & 0xFFFFFu) | (wal_tqm_drain_ratio(set, slots) & 0xFFu) << 24;
            served = qt;
            slots++;
        }
        if (uint8_t *v = gen_slot(g_gen_last, tid); v != nullptr && slots != 0)
            *v = (uint8_t)(served + 1);
    }
    w[5] |= (wal_tqm_drain_ratio(set, 0) & 0xFFu) << 8 | (slots & 7u) << 16;
    w[8] = (target_cnt & 0x3FFFu) | (msdu_limit & 0x3FFu) << 16;
    w[9] = (byte_limit & 0xFFFFFFu) | (flags & 1u) << 31;
    if (g_wal_tqm_dbg_opts & WAL_TQM_DBG_POPULATE)
        WLAN_LOG(WAL_TQM_LOG_MODULE,
                 WAL_TQM_LOG_INFO,
                 "tqm_dbg: populate_gen_mpdu sw_peer_id=%u, mpdu_gen_cnt=%u, tgt_mpdu_cnt=%u, max_msdu_in_mpdu=%u, "
                 "max_mpdu_size=%u, amsdu_size=%u, qbyte_cnt_size=%u, ppdu_bytes=%u",
                 tid->owner != nullptr ? tid->owner->sw_peer_id : 0xFFFFu,
                 slots,
                 target_cnt & 0x3FFFu,
                 msdu_limit & 0x3FFu,
                 0,
                 0,
                 0,
                 byte_limit & 0xFFFFFFu);
    return slots;
}

uint32_t wal_tqm_msduq_id_encode(const msduq_info *info)
{
    if (info == nullptr)
        return 0;
    const uint32_t w2 = info->w2;
    if (!(w2 >> 31))
        return info->w0 & 0x3FFFFu;
    const uint32_t tid = (w2 >> 14) & 0x1Fu, qtype = (w2 >> 19) & 0xFu;
    if (qtype > 9)
        return 0;
    if (tid == 31)
        return WAL_TQM_TID31_QNUM | qtype;
    if (tid > 7)
        return 0;
    return WAL_TQM_QNUM_PEER_FORM | (w2 & 0x7FFu) << 8 | ((w2 >> 12) & 3u) << 20 | tid << 4 | qtype;
}

msduq_info *wal_tqm_msduq_info_at(uint32_t idx)
{
    return idx < g_msduq_used && g_msduq_live[idx] ? &g_msduq_pool[idx] : nullptr;
}

msduq_info *wal_tqm_msduq_info_get(uint32_t qnum)
{
    peer_tid_tbl_init();
    if (!(qnum & WAL_TQM_QNUM_PEER_FORM))
        return wal_tqm_msduq_info_at(qnum & 0x7FFFFu);
    const uint32_t peer = (qnum >> 8) & 0x7FFu, tid = (qnum >> 4) & 0xFu, qtype = qnum & 0xFu;
    if (peer >= WAL_TQM_PEER_TID_PEERS || qtype >= WAL_TQM_MSDUQ_TYPES || (tid > 7 && tid != 15))
        return nullptr;
    const uint32_t row = tid == 15 ? 8u : tid;
    return wal_tqm_msduq_info_at(g_peer_tid_tbl[peer][row][qtype]);
}

namespace {

wal_tqm_tid_link_info g_last_tid_info;

/* Fills c for the link peer q's TID tidno and MSDU queue type qtype;
 * false when the peer is going away or has no such TID. */
bool resolve_link(const qcache_peer *q, uint32_t tidno, uint32_t qtype, uint32_t qnum, wal_tqm_tid_link_info *c)
{
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING) || q->peer->pdev == nullptr)
        return false;
    wal_tid *tid = wal_peer_get_tid(q->peer, tidno);
    if (tid == nullptr)
        return false;
    const uint32_t mac = q->peer->pdev->mac_id;
    A_ASSERT(mac < wal_soc_get_num_macs());
    *c = {};
    c->flags = WAL_TQM_TLI_VALID | ((uint32_t)q->sw_peer_id & 0xFFFFu) << 1 | (mac & 3u) << 17 |
               (platform_mlo_this_chip_id() & 7u) << 22;
    c->tid = tid;
    c->msduq = tid->tx != nullptr && qtype < WAL_TQM_TID_MSDUQ_TYPE_MAX ? tid->tx->msduq[qtype] : nullptr;
    c->qnum = qnum & 0xFFFFFu;
    c->info = wal_tqm_msduq_info_get(qnum);
    c->pdev_id = mac;
    return true;
}

}  // namespace

uint32_t wal_tqm_get_tid_info_from_flow_number(uint32_t qnum, wal_tqm_tid_link_info *out, void **rec)
{
    if (rec != nullptr)
        *rec = nullptr;
    if (out == nullptr)
        return 0;
    bool ml_peer = false;
    uint32_t peer_id, tidno, qtype;
    if (qnum & WAL_TQM_QNUM_PEER_FORM) {
        peer_id = (qnum >> 8) & 0x7FFu;
        tidno = (qnum >> 4) & 0xFu;
        tidno = tidno == 15 ? 31u : tidno;
        qtype = qnum & 0xFu;
    } else {
        const msduq_info *info = wal_tqm_msduq_info_get(qnum);
        if (info == nullptr)
            return 0;
        peer_id = info->w2 & 0x3FFFu;
        tidno = (info->w2 >> 14) & 0x1Fu;
        qtype = (info->w2 >> 19) & 0xFu;
    }
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    if (ps == nullptr)
        return 0;
    uint32_t n = 0;
    const qcache_peer *q = peer_id < ps->max_sw_peer_id ? _wal_get_qcache_peer((sw_peer_id_t)peer_id) : nullptr;
    if (q != nullptr && !(q->qpeer_flags & QPEER_F_ML_LINK)) {
        if (resolve_link(q, tidno, qtype, qnum, &out[0]))
            n = 1;
    } else if (q != nullptr && q->sw_peer_id == peer_id && (qnum & WAL_TQM_QNUM_PEER_FORM)) {
        /* A multi-link station's link peer has its host MSDUs queued under
         * its own sw_peer_id (wal_tqm_msduq_bind): the number names that
         * link alone, never a multi-link peer of the same id. */
        ml_peer = true;
        wal_ml_peer *ml = q->ml_peer;
        if (rec != nullptr)
            *rec = ml;
        if (resolve_link(q, tidno, qtype, qnum, &out[0])) {
            for (uint32_t i = 0; ml != nullptr && i < WAL_ML_MAX_LINKS; i++) {
                wal_ml_link *l = &ml->links[i];
                if ((l->link_word & WAL_ML_LINK_VALID) && (l->peer_word & 0xFFFFu) == peer_id &&
                    ((l->link_word >> WAL_ML_LINK_CHIP_SHIFT) & 7u) == platform_mlo_this_chip_id()) {
                    out[0].link = l;
                    out[0].flags |= (i & 3u) << 19;
                    break;
                }
            }
            n = 1;
        }
    } else if (wal_ml_peer *ml = wal_get_ml_peer_noassert(peer_id); ml != nullptr && (qnum & WAL_TQM_QNUM_PEER_FORM)) {
        ml_peer = true;
        if (rec != nullptr)
            *rec = ml;
        const uint32_t chip = platform_mlo_this_chip_id();
        for (uint32_t i = 0; i < WAL_ML_MAX_LINKS && n < WAL_TQM_TID_LINKS_MAX; i++) {
            wal_ml_link *l = &ml->links[i];
            if (!(l->link_word & WAL_ML_LINK_VALID) || ((l->link_word >> WAL_ML_LINK_CHIP_SHIFT) & 7u) != chip)
                continue;
            const uint32_t sw = l->peer_word & 0xFFFFu;
            const qcache_peer *lq = sw < ps->max_sw_peer_id ? _wal_get_qcache_peer((sw_peer_id_t)sw) : nullptr;
            if (!resolve_link(lq, tidno, qtype, qnum, &out[n]))
                continue;
            out[n].link = l;
            out[n].flags |= (i & 3u) << 19;
            n++;
        }
    }
    for (uint32_t i = 0; i < n; i++)
        out[i].links = (uint8_t)(n | (ml_peer ? WAL_TQM_TLI_ML : 0u));
    if (n != 0)
        g_last_tid_info = out[n - 1];
    return n;
}

const wal_tqm_tid_link_info *wal_tqm_last_tid_info(void) { return &g_last_tid_info; }

/* ---- flows -------------------------------------------------------------------------------- */

uint32_t g_wal_tqm_dbg_opts;

namespace {

wal_tqm_hw_msduq g_hwq[WAL_TQM_MSDUQ_INFO_POOL];
uint32_t g_hwq_state_cnt[WAL_TQM_MACS_MAX][2];
uint32_t g_flow_not_init;
uint32_t g_flow_cleanup;

/* The pool index of a context's queue, or WAL_TQM_MSDUQ_INFO_NONE. */
uint32_t ctx_hwq_idx(const wal_tqm_tid_link_info *c)
{
    if (c == nullptr || !(c->flags & WAL_TQM_TLI_VALID))
        return WAL_TQM_MSDUQ_INFO_NONE;
    return wal_tqm_msduq_info_index(c->info);
}

/* The context's queue when it is initialised on the context's link; else
 * counted (and logged by the update helper) and none. */
wal_tqm_hw_msduq *ctx_hwq(const wal_tqm_tid_link_info *c, bool log, uint32_t *idx)
{
    *idx = ctx_hwq_idx(c);
    if (*idx == WAL_TQM_MSDUQ_INFO_NONE)
        return nullptr;
    const uint32_t link = (c->flags >> 19) & 3u;
    const uint32_t init = (c->info->w2 >> WAL_TQM_MSDUQ_INFO_INIT_SHIFT) & 7u;
    if (link > 2 || !((init >> link) & 1u)) {
        g_flow_not_init++;
        if (log)
            WLAN_LOG(WAL_TQM_LOG_MODULE,
                     WAL_TQM_LOG_INFO,
                     "wal_tqm_flow_update_helper not_init, fw_initialized:%x, counter:%x",
                     init,
                     g_flow_not_init);
        return nullptr;
    }
    return &g_hwq[*idx];
}

int32_t state_slot(uint32_t state) { return state == WAL_TQM_HWQ_PENDING ? 0 : state == WAL_TQM_HWQ_FLUSHING ? 1 : -1; }

}  // namespace

uint32_t wal_tqm_msduq_info_index(const msduq_info *info)
{
    const auto at = (uintptr_t)info, base = (uintptr_t)g_msduq_pool;
    if (info == nullptr || at < base || (at - base) % sizeof(msduq_info) != 0)
        return WAL_TQM_MSDUQ_INFO_NONE;
    const auto idx = (uint32_t)((at - base) / sizeof(msduq_info));
    return wal_tqm_msduq_info_at(idx) != nullptr ? idx : WAL_TQM_MSDUQ_INFO_NONE;
}

wal_tqm_hw_msduq *wal_tqm_hw_msduq_get(uint32_t idx)
{
    return wal_tqm_msduq_info_at(idx) != nullptr ? &g_hwq[idx] : nullptr;
}

void wal_tqm_msduq_link_init(uint32_t idx, uint32_t link)
{
    if (msduq_info *m = wal_tqm_msduq_info_at(idx); m != nullptr && link < 3)
        m->w2 |= 1u << (WAL_TQM_MSDUQ_INFO_INIT_SHIFT + link);
}

void wal_tqm_hw_msduq_state_set(uint32_t idx, uint32_t mac, uint32_t state)
{
    wal_tqm_hw_msduq *h = wal_tqm_hw_msduq_get(idx);
    if (h == nullptr || mac >= WAL_TQM_MACS_MAX)
        return;
    const uint32_t old = (h->word0 & WAL_TQM_HWQ_STATE_MASK) >> WAL_TQM_HWQ_STATE_SHIFT;
    if (const int32_t o = state_slot(old); o >= 0 && g_hwq_state_cnt[mac][o] != 0)
        g_hwq_state_cnt[mac][o]--;
    if (const int32_t n = state_slot(state & 7u); n >= 0)
        g_hwq_state_cnt[mac][n]++;
    h->word0 = (h->word0 & ~WAL_TQM_HWQ_STATE_MASK) | (state & 7u) << WAL_TQM_HWQ_STATE_SHIFT;
}

uint32_t wal_tqm_hwq_state_count(uint32_t mac, uint32_t state)
{
    const int32_t n = state_slot(state);
    return mac < WAL_TQM_MACS_MAX && n >= 0 ? g_hwq_state_cnt[mac][n] : 0;
}

uint32_t wal_tqm_flow_update_helper(const wal_tqm_tid_link_info *c, uint32_t ts)
{
    uint32_t idx;
    wal_tqm_hw_msduq *h = ctx_hwq(c, true, &idx);
    if (h == nullptr)
        return 0;
    const uint32_t last = h->tickle_ts;
    const uint32_t dist = ts > last ? ts - last : last - ts;
    if (!(ts == 0 || ts < 21 || dist > 2))
        return 0;
    h->tickle_ts = ts;
    wal_tx_hw_msduq_tickle(idx, ts);
    return 1;
}

uint32_t wal_tqm_flow_empty_helper(const wal_tqm_tid_link_info *c)
{
    uint32_t idx;
    wal_tqm_hw_msduq *h = ctx_hwq(c, false, &idx);
    if (h == nullptr)
        return 0;
    __atomic_fetch_or(&h->word0, WAL_TQM_HWQ_EMPTY, __ATOMIC_SEQ_CST);
    const uint32_t state = (h->word0 & WAL_TQM_HWQ_STATE_MASK) >> WAL_TQM_HWQ_STATE_SHIFT;
    if (state_slot(state) >= 0)
        wal_tqm_hw_msduq_state_set(idx, c->pdev_id, 0);
    const auto now = (uint32_t)cmnos_time_us();
    h->tickle_ts = now;
    wal_tx_hw_msduq_tickle(idx, now);
    c->info->w1 = (c->info->w1 & ~(0x7FFFFu << 12)) | ((now / 4u) & 0x7FFFFu) << 12;
    return 1;
}

uint32_t _set_flow_to_be_cleanup(const wal_tqm_tid_link_info *c, uint32_t caller)
{
    uint32_t idx;
    wal_tqm_hw_msduq *h = ctx_hwq(c, false, &idx);
    if (h == nullptr)
        return 0;
    __atomic_fetch_or(&h->word0, WAL_TQM_HWQ_CLEANUP, __ATOMIC_SEQ_CST);
    g_flow_cleanup++;
    WLAN_LOG(WAL_TQM_LOG_MODULE,
             WAL_TQM_LOG_INFO,
             "peer_id=0x%x, _set_flow_to_be_cleanup:%x, tx_flow_number:%x,caller:%x",
             (c->flags >> 1) & 0xFFFFu,
             g_flow_cleanup,
             c->qnum,
             caller);
    return 1;
}

uint32_t wal_tqm_flow_not_init_count(void) { return g_flow_not_init; }

uint32_t wal_tqm_mpdu_stats_flagged(void) { return g_mpdu_stats_flagged; }

uint32_t wal_tqm_alloc_msduq_info(uint32_t peer_id, uint32_t tid, uint32_t qtype)
{
    peer_tid_tbl_init();
    if (peer_id >= WAL_TQM_PEER_TID_PEERS || qtype >= WAL_TQM_MSDUQ_TYPES || (tid > 7 && tid != 31) ||
        (g_msduq_nfree == 0 && g_msduq_used >= WAL_TQM_MSDUQ_INFO_POOL))
        return WAL_TQM_MSDUQ_INFO_NONE;
    const uint32_t idx = g_msduq_nfree != 0 ? g_msduq_free[--g_msduq_nfree] : g_msduq_used++;
    g_msduq_live[idx] = true;
    g_hwq[idx] = {};
    msduq_info *m = &g_msduq_pool[idx];
    m->w0 = idx;
    m->w1 = 0;
    m->w2 = (peer_id & 0x3FFFu) | (tid & 0x1Fu) << 14 | (qtype & 0xFu) << 19 | 1u << 31;
    g_peer_tid_tbl[peer_id][tid == 31 ? 8u : tid][qtype] = (uint16_t)idx;
    /* A new queue starts without the monitor's threshold and counts, and
     * without the service class state of the queue the index had. */
    if (wal_monitor_msduq *r = wal_monitor_msduq_get(idx); r != nullptr)
        *r = {};
    sawf_msduq_state_clear(idx);
    return idx;
}

uint32_t wal_tqm_peer_msduq_idx(uint32_t peer_id, uint32_t tid, uint32_t qtype)
{
    peer_tid_tbl_init();
    if (peer_id >= WAL_TQM_PEER_TID_PEERS || qtype >= WAL_TQM_MSDUQ_TYPES || (tid > 7 && tid != 31))
        return WAL_TQM_MSDUQ_INFO_NONE;
    return g_peer_tid_tbl[peer_id][tid == 31 ? 8u : tid][qtype];
}

bool wal_tqm_msduq_info_busy(const msduq_info *info)
{
    return info != nullptr && (info->w1 & WAL_TQM_MSDUQ_INFO_COUNT_MASK) != 0;
}

void wal_tqm_free_msduq_info(uint32_t idx)
{
    peer_tid_tbl_init();
    msduq_info *m = wal_tqm_msduq_info_at(idx);
    if (m == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (m->w2 >> 31) {
        const uint32_t peer = m->w2 & 0x3FFFu, tid = (m->w2 >> 14) & 0x1Fu, qtype = (m->w2 >> 19) & 0xFu;
        if (peer < WAL_TQM_PEER_TID_PEERS && qtype < WAL_TQM_MSDUQ_TYPES && (tid < 8 || tid == 31)) {
            uint16_t &ent = g_peer_tid_tbl[peer][tid == 31 ? 8u : tid][qtype];
            if (ent == idx)
                ent = WAL_TQM_MSDUQ_INFO_NONE;
        }
    }
    memset(m, 0, sizeof(*m));
    g_msduq_live[idx] = false;
    g_msduq_free[g_msduq_nfree++] = (uint16_t)idx;
}

uint32_t wal_tqm_msduq_info_free_count(void) { return WAL_TQM_MSDUQ_INFO_POOL - g_msduq_used + g_msduq_nfree; }

/* The announcement lock: the records, the trigger lists and the TQM
 * trigger ring's writing side.  The holder may take it again. */
static kora_mutex_t g_trigger_lock; /* zero-filled: a free mutex */

void wal_tqm_msduq_sched_trigger(wal_tqm_msduq *q)
{
    if (q == nullptr || q->tid_qword == nullptr || q->mac >= WAL_TQM_MACS_MAX || q->qtype >= WAL_TQM_MSDUQ_TYPES)
        return;
    const uint32_t bit = 1u << (15 + q->qtype);
    kora_mutex_lock(&g_trigger_lock);
    if (__atomic_fetch_or(q->tid_qword, bit, __ATOMIC_SEQ_CST) & bit) {
        kora_mutex_unlock(&g_trigger_lock);
        return;
    }
    if (!(q->flags & WAL_TQM_MSDUQ_F_LISTED)) {
        q->flags |= WAL_TQM_MSDUQ_F_LISTED;
        q->next = g_trigger_list[q->mac];
        g_trigger_list[q->mac] = q;
    }
    wal_tqm_sched_trigger_drain();
    kora_mutex_unlock(&g_trigger_lock);
}

static uint32_t g_tid_first_trigger;
/* The announcement records of TIDs' first queues: a record is free again
 * once it left its trigger list (its trigger was handed over). */
static wal_tqm_msduq g_first_recs[WAL_TQM_FIRST_TRIG_RECS];

void wal_tqm_tid_first_msduq_trigger(wal_tid *tid)
{
    if (tid == nullptr || tid->owner == nullptr)
        return;
    g_tid_first_trigger++;
    const uint32_t bmap = __atomic_load_n(&tid->msduq_bmap, __ATOMIC_RELAXED);
    uint32_t q = WAL_TQM_TID_MSDUQ_TYPE_MAX;
    for (uint32_t t = 0; t < WAL_TQM_TID_MSDUQ_TYPE_MAX && q == WAL_TQM_TID_MSDUQ_TYPE_MAX; t++)
        if (((bmap >> t) & 1u) && !((bmap >> (t + WAL_TQM_TID_MSDUQ_TYPE_MAX)) & 1u))
            q = t;
    if (q == WAL_TQM_TID_MSDUQ_TYPE_MAX)
        return;
    kora_mutex_lock(&g_trigger_lock);
    wal_tqm_msduq *r = nullptr;
    for (wal_tqm_msduq &x : g_first_recs)
        if (!(x.flags & WAL_TQM_MSDUQ_F_LISTED)) {
            r = &x;
            break;
        }
    if (r == nullptr) {
        kora_mutex_unlock(&g_trigger_lock);
        cmnos_error_trace_record();
        return;
    }
    const qcache_peer *e = tid->owner;
    *r = wal_tqm_msduq{nullptr,
                       0,
                       (uint8_t)(e->location & QPEER_LOC_PDEV_MASK),
                       (uint8_t)WAL_TID_NO(tid),
                       (uint8_t)q,
                       e->sw_peer_id,
                       const_cast<uint32_t *>(&tid->tqm_qword),
                       tid};
    wal_tqm_msduq_sched_trigger(r);
    kora_mutex_unlock(&g_trigger_lock);
}

uint32_t wal_tqm_tid_first_msduq_trigger_count(void) { return g_tid_first_trigger; }

namespace {
uint32_t g_bind_cnt[WAL_TQM_BIND_RESULTS];
/* Per sw_peer_id: the TIDs (bit t TID t, WAL_NON_QOS_TID's bit the
 * default queue) of the hardware queues that were announced with host
 * MSDUs but bound to no TID of the peer. */
uint32_t g_unbound_tids[WAL_TQM_PEER_TID_PEERS];
}  // namespace

uint32_t wal_tqm_peer_unbound_tids_take(uint32_t peer_id)
{
    return peer_id < WAL_TQM_PEER_TID_PEERS ? __atomic_exchange_n(&g_unbound_tids[peer_id], 0u, __ATOMIC_SEQ_CST) : 0u;
}

/* The peer flush of the queues tid_mask names of a peer being deleted or
 * gone, on this thread's command queue, with no completion: nothing waits
 * for it.  Under the soc's TQM flush bypass the delete sends no flush and
 * neither does this. */
static uint32_t g_gone_flushes;
static void tqm_gone_peer_flush(uint32_t peer_id, uint32_t tid_mask)
{
    const wal_soc *soc = wal_soc_get();
    if (soc != nullptr && soc->tqm_flush_bypass != 0)
        return;
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    if (cmdq == nullptr ||
        wal_tqm_send_cmd(cmdq, WAL_TQM_CMD_PEER_FLUSH, peer_id, tid_mask, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE) !=
            0) {
        WLAN_LOG(WAL_TQM_LOG_MODULE,
                 WAL_TQM_LOG_ERR,
                 "tqm msduq of a departed peer not flushed: sw_peer_id:%d tid_mask:0x%x",
                 peer_id,
                 tid_mask);
        return;
    }
    g_gone_flushes++;
    WLAN_LOG(WAL_TQM_LOG_MODULE,
             WAL_TQM_LOG_INFO,
             "tqm msduq of a departed peer flushed: sw_peer_id:%d tid_mask:0x%x",
             peer_id,
             tid_mask);
}

uint32_t wal_tqm_gone_peer_flush_count(void) { return g_gone_flushes; }

/* An id's handing-on.  The TQM numbers a host MSDU's queue by the
 * sw_peer_id the host gave it, and an add status names only the queue:
 * MSDUs the host sent to the departed peer of an id can reach the TQM
 * after that peer's delete flushed its queues, and their add status may be
 * read only after a new peer took the id.  Such MSDUs never go to the new
 * station.  When a new peer takes an id an earlier peer had, a peer flush
 * of every queue of the id goes out before anything else of the new peer:
 * it empties what waits there (the TQM gives it back to the host), and the
 * add statuses read before its own status, which status ring 0 brings in
 * order, are of MSDUs it removed.  Until then an add status of the id binds
 * nothing and records nothing.  MSDUs the TQM queues after the flush are
 * taken as the new peer's: nothing the TQM reports tells them apart. */
namespace {
bool g_id_departed[WAL_TQM_PEER_TID_PEERS];
uint32_t g_id_reuse_flushes[WAL_TQM_PEER_TID_PEERS];
uint32_t g_reuse_flushes_sent;
}  // namespace

void wal_tqm_peer_id_departed(uint32_t peer_id)
{
    if (peer_id < WAL_TQM_PEER_TID_PEERS)
        __atomic_store_n(&g_id_departed[peer_id], true, __ATOMIC_SEQ_CST);
}

void wal_tqm_peer_id_taken(uint32_t peer_id)
{
    if (peer_id >= WAL_TQM_PEER_TID_PEERS || !__atomic_exchange_n(&g_id_departed[peer_id], false, __ATOMIC_SEQ_CST))
        return;
    const wal_soc *soc = wal_soc_get();
    if (soc != nullptr && soc->tqm_flush_bypass != 0)
        return;
    /* Marked before the flush can be answered. */
    __atomic_fetch_add(&g_id_reuse_flushes[peer_id], 1u, __ATOMIC_SEQ_CST);
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    if (cmdq == nullptr ||
        wal_tqm_send_cmd(cmdq, WAL_TQM_CMD_PEER_FLUSH, peer_id, 0, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE) != 0) {
        __atomic_fetch_sub(&g_id_reuse_flushes[peer_id], 1u, __ATOMIC_SEQ_CST);
        WLAN_LOG(WAL_TQM_LOG_MODULE,
                 WAL_TQM_LOG_ERR,
                 "tqm msduq of a reused sw_peer_id not flushed: sw_peer_id:%d",
                 peer_id);
        return;
    }
    g_reuse_flushes_sent++;
    WLAN_LOG(WAL_TQM_LOG_MODULE, WAL_TQM_LOG_INFO, "tqm msduq of a reused sw_peer_id flushed: sw_peer_id:%d", peer_id);
}

uint32_t wal_tqm_peer_id_reuse_flush_count(void) { return g_reuse_flushes_sent; }

void wal_tqm_peer_ids_forget(void)
{
    memset(g_id_departed, 0, sizeof(g_id_departed));
    memset(g_id_reuse_flushes, 0, sizeof(g_id_reuse_flushes));
}

/* The status of a peer flush of every queue of peer_id (answered or
 * refused): the oldest flush of the id's handing-on is done. */
static void tqm_reuse_flush_answered(uint32_t peer_id, uint32_t mask)
{
    if (mask != 0 || peer_id >= WAL_TQM_PEER_TID_PEERS)
        return;
    uint32_t n = __atomic_load_n(&g_id_reuse_flushes[peer_id], __ATOMIC_SEQ_CST);
    while (n != 0 && !__atomic_compare_exchange_n(
                         &g_id_reuse_flushes[peer_id], &n, n - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        ;
}

/* The firmware TID a peer-form queue of TID tidno feeds: a peer without
 * QoS keeps its data on the non-QoS TID, whatever TID the host classed
 * the MSDUs under. */
static uint32_t tqm_bind_fw_tid(const qcache_peer *q, uint32_t tidno)
{
    return (__atomic_load_n(&q->type_flags, __ATOMIC_RELAXED) & QPEER_T_QOS) ? tidno : WAL_NON_QOS_TID;
}

uint32_t wal_tqm_msduq_hw_tid(const wal_tid_tx *tx, uint32_t qtype)
{
    const msduq_info *m = tx != nullptr && tx->msduq_hwq[qtype] != 0
                              ? wal_tqm_msduq_info_at((uint32_t)tx->msduq_hwq[qtype] - 1u)
                              : nullptr;
    return m != nullptr ? (m->w2 >> 14) & 0x1Fu : WAL_TQM_QNUM_TIDS;
}

uint32_t wal_tqm_tid_hw_tidno(const wal_tid *tid, uint32_t qtype)
{
    const uint32_t tidno = WAL_TID_NO(tid);
    return tidno == WAL_NON_QOS_TID ? wal_tqm_msduq_hw_tid(tid->tx, qtype) : tidno;
}

uint32_t wal_tqm_msduq_bind(uint32_t qnum, uint32_t added)
{
    uint32_t r = WAL_TQM_BIND_REFUSED;
    const uint32_t peer_id = (qnum >> 8) & 0x7FFu, tidno = (qnum >> 4) & 0xFu, qtype = qnum & 0xFu;
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    qcache_peer *q = nullptr;
    wal_tid *tid = nullptr;
    uint32_t fw_tid = tidno;
    /* The number and the count come from the hardware: a queue of a TID
     * or type the firmware does not keep, or an add of nothing, binds
     * nothing. */
    if (!(qnum & WAL_TQM_QNUM_PEER_FORM) || (qnum >> 20) != 0 || tidno > 7 || qtype >= WAL_TQM_TID_MSDUQ_TYPE_MAX ||
        added == 0) {
        r = WAL_TQM_BIND_REFUSED;
    } else if (peer_id < WAL_TQM_PEER_TID_PEERS &&
               __atomic_load_n(&g_id_reuse_flushes[peer_id], __ATOMIC_SEQ_CST) != 0) {
        /* MSDUs of the id's departed peer, which the handing-on's flush
         * removes. */
        WLAN_LOG(WAL_TQM_LOG_MODULE,
                 WAL_TQM_LOG_INFO,
                 "tqm msduq status of a departed peer not bound: sw_peer_id:%d tid:%d added:%d",
                 peer_id,
                 tidno,
                 added);
        r = WAL_TQM_BIND_DEPARTED;
    } else if (ps == nullptr || peer_id >= ps->max_sw_peer_id ||
               (q = _wal_get_qcache_peer((sw_peer_id_t)peer_id)) == nullptr || q->sw_peer_id != peer_id ||
               q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING)) {
        r = WAL_TQM_BIND_NO_PEER;
    } else if (!(__atomic_load_n(&q->qpeer_flags, __ATOMIC_RELAXED) & QPEER_F_AUTHORIZED)) {
        /* No data goes to a peer before it is authorised: the queue waits. */
        WLAN_LOG(WAL_TQM_LOG_MODULE, WAL_TQM_LOG_INFO, "tqm tickle pending due to assoc_flag=0 peer %d", peer_id);
        r = WAL_TQM_BIND_PENDING;
    } else if ((tid = wal_peer_get_tid(q->peer, fw_tid = tqm_bind_fw_tid(q, tidno))) == nullptr &&
               (ar_wal_peer_alloc_tid_with_flags(q->peer, fw_tid, &tid, 0) != 0 || tid == nullptr)) {
        r = WAL_TQM_BIND_NO_ROOM;
    } else {
        uint32_t count = 0;
        kora_mutex_lock(&tid->mutex);
        wal_tid_tx *tx = tid->tx;
        sw_msduq *sq = tx != nullptr ? tx->msduq[qtype] : nullptr;
        r = WAL_TQM_BIND_COUNTED;
        if (tx == nullptr) {
            r = WAL_TQM_BIND_NO_ROOM;
        } else if (sq != nullptr && fw_tid != tidno && wal_tqm_msduq_hw_tid(tx, qtype) != tidno) {
            /* The non-QoS TID drains one hardware queue of each type: MSDUs
             * the host classed under another TID wait on theirs. */
            WLAN_LOG(WAL_TQM_LOG_MODULE,
                     WAL_TQM_LOG_INFO,
                     "tqm msduq bind refused: non-QoS peer %d queue tid %d, its queue is tid %d",
                     peer_id,
                     tidno,
                     wal_tqm_msduq_hw_tid(tx, qtype));
            sq = nullptr;
            r = WAL_TQM_BIND_REFUSED;
        } else if (sq == nullptr) {
            const uint32_t idx = wal_tqm_alloc_msduq_info(peer_id, tidno, qtype);
            sq = idx != WAL_TQM_MSDUQ_INFO_NONE ? wal_peer_sw_msduq_create(tid, idx, qtype) : nullptr;
            if (sq == nullptr && idx != WAL_TQM_MSDUQ_INFO_NONE)
                wal_tqm_free_msduq_info(idx);
            r = sq != nullptr ? WAL_TQM_BIND_BOUND : WAL_TQM_BIND_NO_ROOM;
        }
        if (sq != nullptr) {
            sq->count = sq->count + added < sq->count ? 0xFFFFFFFFu : sq->count + added;
            tid->sched_flags |= WAL_TID_SF_TQM_MSDUQ;
            wal_tid_count_changed(tid);
            __atomic_fetch_or(&tid->msduq_bmap, 1u << qtype, __ATOMIC_SEQ_CST);
            __atomic_fetch_or(&tid->flags, TX_TID_F_TQM_QUEUE, __ATOMIC_SEQ_CST);
            if (wal_tqm_hw_msduq *h = wal_tqm_hw_msduq_get((uint32_t)tx->msduq_hwq[qtype] - 1u); h != nullptr)
                __atomic_fetch_and(&h->word0, ~WAL_TQM_HWQ_EMPTY, __ATOMIC_SEQ_CST);
            count = sq->count;
        }
        kora_mutex_unlock(&tid->mutex);
        if (sq != nullptr) {
            /* MSDUs for a dozing station wait for its service period or
             * its wake: the line says how many its TID now counts, which
             * is what a period started from here may take. */
            if (wal_ps_ap_peer_dozes(q->peer))
                WLAN_LOG(WAL_TQM_LOG_MODULE,
                         WAL_TQM_LOG_INFO,
                         "tqm_dbg: msduq bind sw_peer_id:%d tid:%d type:%d added:%d count:%d",
                         peer_id,
                         tidno,
                         qtype,
                         added,
                         count);
            wal_tqm_tid_first_msduq_trigger(tid);
        }
    }
    if (r == WAL_TQM_BIND_NO_ROOM)
        WLAN_LOG(WAL_TQM_LOG_MODULE,
                 WAL_TQM_LOG_ERR,
                 "tqm msduq bind: no room for sw_peer_id:%d tid:%d type:%d added:%d",
                 peer_id,
                 tidno,
                 qtype,
                 added);
    /* MSDUs of a known peer that no TID took stay on the hardware queue:
     * the peer's delete flushes that queue.  For a peer without QoS the
     * hardware may keep them on its default queue as well.  A delete may
     * begin between the check above and the record's write, and read the
     * record before the bits are in.  The delete marks the peer first and
     * reads the record after; this writes the record first and reads the
     * mark after, so at least one of the two sees the other: a status that
     * sees the mark flushes the queue itself (when both flush, the second
     * removes nothing). */
    if (q != nullptr && peer_id < WAL_TQM_PEER_TID_PEERS &&
        (r == WAL_TQM_BIND_PENDING || r == WAL_TQM_BIND_NO_ROOM || (r == WAL_TQM_BIND_REFUSED && tidno <= 7))) {
        const uint32_t bits =
            1u << tidno |
            ((__atomic_load_n(&q->type_flags, __ATOMIC_RELAXED) & QPEER_T_QOS) ? 0u : 1u << WAL_NON_QOS_TID);
        __atomic_fetch_or(&g_unbound_tids[peer_id], bits, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&q->qpeer_flags, __ATOMIC_SEQ_CST) & QPEER_F_DELETING)
            tqm_gone_peer_flush(peer_id, bits);
    }
    /* MSDUs of a peer being deleted, or of an id whose peer is gone, that
     * the TQM announces only now: the delete's flushes may have run before
     * they were added, and no TID will ever take them.  The queue is
     * flushed from here, after its MSDUs are on it, so the TQM gives them
     * back to the host.  Which queue a peer without QoS kept them on is
     * not known once it is gone: the default queue is named as well. */
    if (r == WAL_TQM_BIND_NO_PEER && ps != nullptr && peer_id < ps->max_sw_peer_id && tidno <= 7)
        tqm_gone_peer_flush(peer_id, 1u << tidno | 1u << WAL_NON_QOS_TID);
    g_bind_cnt[r]++;
    return r;
}

uint32_t wal_tqm_msduq_bind_count(uint32_t result) { return result < WAL_TQM_BIND_RESULTS ? g_bind_cnt[result] : 0; }

uint32_t wal_tqm_msduq_reserve(wal_tid *tid, uint32_t qtype, uint32_t most, uint32_t *ssn)
{
    if (tid == nullptr || qtype >= WAL_TQM_TID_MSDUQ_TYPE_MAX || most == 0)
        return 0;
    kora_mutex_lock(&tid->mutex);
    sw_msduq *sq = (tid->sched_flags & WAL_TID_SF_TQM_MSDUQ) && tid->tx != nullptr ? tid->tx->msduq[qtype] : nullptr;
    uint32_t k = 0;
    if (sq != nullptr) {
        k = sq->count < most ? sq->count : most;
        sq->count -= k;
        const uint32_t pending = tid->num_mpdus_pending + k;
        tid->num_mpdus_pending = (uint16_t)(pending > 0xFFFFu ? 0xFFFFu : pending);
        if (ssn != nullptr)
            *ssn = tid->seq_base & 0xFFFu;
        tid->seq_base = (uint16_t)((tid->seq_base + k) & 0xFFFu);
    }
    kora_mutex_unlock(&tid->mutex);
    return k;
}

void wal_tqm_msduq_unreserve(wal_tid *tid, uint32_t qtype, uint32_t msdus, uint32_t ssn)
{
    if (tid == nullptr || qtype >= WAL_TQM_TID_MSDUQ_TYPE_MAX || msdus == 0)
        return;
    kora_mutex_lock(&tid->mutex);
    sw_msduq *sq = (tid->sched_flags & WAL_TID_SF_TQM_MSDUQ) && tid->tx != nullptr ? tid->tx->msduq[qtype] : nullptr;
    if (sq != nullptr) {
        sq->count = sq->count + msdus < sq->count ? 0xFFFFFFFFu : sq->count + msdus;
        tid->num_mpdus_pending = (uint16_t)(tid->num_mpdus_pending > msdus ? tid->num_mpdus_pending - msdus : 0u);
        if (tid->seq_base == ((ssn + msdus) & 0xFFFu))
            tid->seq_base = (uint16_t)(ssn & 0xFFFu);
    }
    kora_mutex_unlock(&tid->mutex);
}

void wal_tqm_msduq_taken(wal_tid *tid, uint32_t qtype, uint32_t msdus)
{
    if (tid == nullptr || qtype >= WAL_TQM_TID_MSDUQ_TYPE_MAX)
        return;
    kora_mutex_lock(&tid->mutex);
    /* Only a bound TID's users were made of its queue's MSDUs. */
    const sw_msduq *sq =
        (tid->sched_flags & WAL_TID_SF_TQM_MSDUQ) && tid->tx != nullptr ? tid->tx->msduq[qtype] : nullptr;
    uint32_t left = 0;
    if (sq != nullptr) {
        tid->num_mpdus_pending = (uint16_t)(tid->num_mpdus_pending > msdus ? tid->num_mpdus_pending - msdus : 0u);
        left = sq->count;
    }
    kora_mutex_unlock(&tid->mutex);
    /* MSDUs still waiting: the queue is announced again (once). */
    if (left != 0)
        wal_tqm_tid_first_msduq_trigger(tid);
}

void wal_tqm_user_tried(wal_tid *tid, uint32_t mpdus_tried)
{
    wal_tqm_msduq_taken(tid, 0, mpdus_tried);
    if (tid != nullptr && (tid->flags2 & TX_TID_F2_TQM_MARK) && mpdus_tried != 0)
        wal_tqm_tid_mark_and_cmd(tid);
}

void wal_tqm_sched_trigger_drain(void)
{
    const uint32_t macs = wal_soc_get_num_macs() < WAL_TQM_MACS_MAX ? wal_soc_get_num_macs() : WAL_TQM_MACS_MAX;
    kora_mutex_lock(&g_trigger_lock);
    for (bool taken = true; taken;) {
        taken = false;
        for (uint32_t mac = 0; mac < macs; mac++) {
            for (wal_tqm_msduq **pp = &g_trigger_list[mac]; *pp != nullptr;) {
                wal_tqm_msduq *q = *pp;
                const sched_trigger_msg t = {q->peer_id, q->tid, q->qtype, q->tidq, 0};
                if (sched_algo_trigger_msg_alloc(sched_algo_trigger_ring(SCHED_TRIG_RING_TQM), &t, 0) != 0) {
                    pp = &q->next;
                    continue;
                }
                *pp = q->next;
                q->next = nullptr;
                q->flags &= (uint8_t)~WAL_TQM_MSDUQ_F_LISTED;
                taken = true;
            }
        }
    }
    kora_mutex_unlock(&g_trigger_lock);
}

uint32_t wal_tqm_trigger_list_len(uint32_t mac)
{
    uint32_t n = 0;
    for (wal_tqm_msduq *q = mac < WAL_TQM_MACS_MAX ? g_trigger_list[mac] : nullptr; q != nullptr; q = q->next)
        n++;
    return n;
}

/* ---- the TQM entrance ring ------------------------------------------------------------ */

namespace {
uint32_t g_enq_cnt[WAL_TQM_MACS_MAX];
}  // namespace

uint32_t wal_tqm_enqueue_desc(const void *desc, wal_pdev *pdev)
{
    uint32_t w[WAL_TQM_ENT_DESC_BYTES / 4];
    memcpy(w, desc, sizeof(w));
    if (w[0] == 0 && (w[1] & 0xFFu) == 0)
        return WAL_TQM_ENQ_NO_BUF;
    whal_sring *ring = whal_ring_table_get(WAL_TQM_ENT_RING_NO);
    if (ring == nullptr || ring->ring_sz == 0 || ring->base == 0)
        return WAL_TQM_ENQ_NO_ROOM;
    for (uint32_t attempt = 0; attempt < WAL_TQM_ENT_ATTEMPTS; attempt++) {
        if (attempt != 0)
            cmnos_delay_us((int32_t)WAL_TQM_ENT_WAIT_US);
        whal_sring_start_write(ring);
        auto *d = (uint32_t *)whal_sring_write_nocopy(ring, WAL_TQM_ENT_DESC_BYTES);
        if (d == nullptr) {
            whal_sring_end_write(ring);
            continue;
        }
        memcpy(d, w, WAL_TQM_ENT_DESC_BYTES);
        whal_sring_end_write(ring);
        const uint32_t mac = pdev != nullptr ? pdev->mac_id : 0;
        if (mac < WAL_TQM_MACS_MAX)
            g_enq_cnt[mac]++;
        return WAL_TQM_ENQ_OK;
    }
    return WAL_TQM_ENQ_NO_ROOM;
}

uint32_t wal_tqm_enque_raw(const fr_prm *fr, void *ctx, uint32_t seq_delta, uint32_t seq_op, uint32_t aggr,
                           wal_peer *peer)
{
    (void)ctx, (void)peer;
    uint32_t d[WAL_TQM_ENT_DESC_BYTES / 4] = {};
    d[0] = fr->buf_addr[0];
    d[1] = fr->buf_addr[1] & 0xFFu;
    d[2] = (fr->msdu_len & 0xFFFFu) | (seq_delta & 0xFFFFu) << 16;
    const uint32_t flags = (aggr ? WAL_TQM_RAW_F_AGGR : 0u) | (seq_op == 1 ? WAL_TQM_RAW_F_SEQ_SUB : 0u);
    d[3] = FR_PRM_TID(fr->pdev_tid) & 0x1Fu;
    d[3] |= flags << 8;
    return wal_tqm_enqueue_desc(d, wal_soc_get_pdev(FR_PRM_PDEV(fr->pdev_tid)));
}

uint32_t wal_tqm_enqueue_frame(uint64_t buf_pa, uint32_t len, uint32_t flags, uint32_t tid, wal_pdev *pdev)
{
    uint32_t d[WAL_TQM_ENT_DESC_BYTES / 4] = {};
    d[0] = (uint32_t)buf_pa;
    d[1] = (uint32_t)(buf_pa >> 32) & 0xFFu;
    d[2] = len & 0xFFFFu;
    d[3] = (tid & 0x1Fu) | (flags & 0xFFu) << 8;
    return wal_tqm_enqueue_desc(d, pdev);
}

uint32_t wal_tqm_enqueue_dummy_frame(const void *desc, wal_pdev *pdev)
{
    uint32_t f[3];
    memcpy(f, desc, sizeof(f));
    uint32_t d[WAL_TQM_ENT_DESC_BYTES / 4] = {};
    d[0] = f[0];
    d[1] = f[1];
    d[2] = f[2] & 0xFFFFu;
    return wal_tqm_enqueue_desc(d, pdev);
}

uint32_t wal_tqm_enqueue_count(uint32_t mac) { return mac < WAL_TQM_MACS_MAX ? g_enq_cnt[mac] : 0; }

/* ---- deferred MSDU-queue notifications ---------------------------------------------------- */

namespace {
wal_tid *g_defer[WAL_TQM_DEFER_MAX];
uint32_t g_defer_n;
uint32_t g_defer_dropped;
kora_mutex_t g_defer_lock;
}  // namespace

uint32_t wal_tqm_peers_defer_notify(const uint32_t *bitmap, uint32_t words)
{
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    if (bitmap == nullptr || ps == nullptr)
        return 0;
    uint32_t listed = 0;
    for (uint32_t w = 0; w < words; w++) {
        for (uint32_t b = 0; bitmap[w] != 0 && b < 32; b++) {
            if (!(bitmap[w] & (1u << b)))
                continue;
            const uint32_t id = w * 32 + b;
            qcache_peer *q = id < ps->max_sw_peer_id ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
            if (q == nullptr || q->peer == nullptr)
                continue;
            for (wal_tid *t = q->peer->tid_head; t != nullptr; t = t->next) {
                const uint32_t f = t->flags;
                if ((f & WAL_TQM_TID_DEFER_BITS) != WAL_TQM_TID_DEFER_BITS || ((f >> 9) & 3u) != 1u ||
                    (f & WAL_TQM_TID_DEFERRED))
                    continue;
                kora_mutex_lock(&g_defer_lock);
                if (g_defer_n < WAL_TQM_DEFER_MAX) {
                    __atomic_fetch_or(&t->flags, WAL_TQM_TID_DEFERRED, __ATOMIC_SEQ_CST);
                    g_defer[g_defer_n++] = t;
                    listed++;
                } else {
                    g_defer_dropped++;
                }
                kora_mutex_unlock(&g_defer_lock);
            }
        }
    }
    return listed;
}

uint32_t wal_tqm_deferred_notify(void)
{
    kora_mutex_lock(&g_defer_lock);
    const uint32_t n = g_defer_n;
    for (uint32_t i = 0; i < n; i++) {
        wal_tid *t = g_defer[i];
        __atomic_fetch_or(&t->flags, WAL_TQM_TID_RENOTIFY, __ATOMIC_SEQ_CST);
        __atomic_fetch_and(&t->flags, ~WAL_TQM_TID_DEFERRED, __ATOMIC_SEQ_CST);
        g_defer[i] = nullptr;
    }
    g_defer_n = 0;
    kora_mutex_unlock(&g_defer_lock);
    return n;
}

void wal_tqm_deferred_notify_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    wal_tqm_deferred_notify();
}

uint32_t wal_tqm_defer_dropped(void) { return g_defer_dropped; }

uint32_t wal_tqm_defer_pending(void)
{
    kora_mutex_lock(&g_defer_lock);
    const uint32_t n = g_defer_n;
    kora_mutex_unlock(&g_defer_lock);
    return n;
}

/* ---- the transmit completion's TID mark ------------------------------------------------------ */

static uint32_t g_tid_marks;

void wal_tqm_tid_mark_and_cmd(wal_tid *tid)
{
    if (tid == nullptr)
        return;
    tid->flag_byte5 = (uint8_t)(tid->flag_byte5 | 1u);
    __atomic_add_fetch(&g_tid_marks, 1u, __ATOMIC_RELAXED);
}

uint32_t wal_tqm_tid_marks(void) { return __atomic_load_n(&g_tid_marks, __ATOMIC_RELAXED); }

/* ---- flow queries ------------------------------------------------------------------------------ */

uint32_t wal_tqm_ctxt_cmd(wal_tqm_ctxt *ctxt, wal_pdev *pdev, uint32_t sub_op, uint32_t arg, uint32_t arg2,
                          uint32_t param0, uint32_t param1)
{
    if (ctxt == nullptr || (pdev != nullptr && pdev->mac_id != 0))
        return 1;
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    if (cmdq == nullptr || cmdq->owner != cmnos_this_thread_app_id())
        return 1;
    if (wal_tqm_send_cmd(cmdq, sub_op, arg, arg2, param0, param1, 0, pdev, 1, WAL_TQM_DST_CHIP_NONE) != 0)
        return 1;
    wal_tqm_flush_cmdq(cmdq);
    return 0;
}

uint32_t wal_tqm_flow_query(wal_tqm_ctxt *ctxt)
{
    return wal_tqm_ctxt_cmd(ctxt, nullptr, WAL_TQM_FLOW_QUERY_SUB, 1, 1, WAL_TQM_FLOW_QUERY_PARAM, 0);
}

/* ---- peer statistics -------------------------------------------------------------------------- */

uint32_t wal_tqm_peer_stats_cmd(wal_pdev *pdev, uint32_t sw_peer_id, wal_tqm_cb_t done, void *ctxt)
{
    const uint32_t me = cmnos_thread_get_current_id();
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(me, 0);
    if (cmdq == nullptr || done == nullptr)
        return 1;
    const wal_tqm_cmd_cb cb = {done, ctxt, me};
    if (wal_tqm_send_cmd_cb(
            cmdq, WAL_TQM_SUB_PEER_STATS, sw_peer_id, 0, 0, 0, 0, pdev, 1, WAL_TQM_DST_CHIP_NONE, &cb) != 0)
        return 1;
    wal_tqm_flush_cmdq(cmdq);
    return 0;
}
