/*
 * The WLAN thread table, signal contexts and thread bodies of the
 * PCIe-radio image (see wlan_thread.h).
 */
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"

#include <cstring>

#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_breldiag.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"
#include "pcie_radio/wal/wal_thread_hdlrs.h"

namespace {

const wlan_thread_desc_t k_desc[WLAN_THREAD_ROWS] = {
    {"WLAN BE", 2, 90, 3072, wlan_be_thread_init, 0, 0, 0},
    {"WLAN RT0", 1, 80, 7168, wlan_thread_entry_rt, 0, 0, 0},
    {"WLAN TAC0", 6, 90, 6144, wlan_tac_thread_init, 0, 0, 0},
    {"WLAN_TX_COMPL0", 7, 25, 4096, nullptr, 1, 0, 0},
    {"WLAN_HIF", 0, 80, 3584, wlan_hif_thread_init, 0, 0, 0},
    {"WLAN_TX_DE", 4, 100, 2048, wlan_tx_de_thread_init, 0, 0, 0},
    {"WLAN_TQM", 5, 90, 2048, wlan_tqm_thread_init, 0, 0, 0},
    {"WLAN_OFFLOADS", 3, 100, 3072, nullptr, 1, 0, 0},
    {"PKTGEN", 8, 110, 6144, wlan_pktgen_thread_init, 1, 0, 0},
    {"WLAN_MEM_DPD", 9, 110, 3072, wlan_thread_mem_dpd_init, 0, 0, 0},
};

/* {FIFO slots, id-bitmap bits} of each thread id's set-up record; the
 * threads that are never started (3, 7) and the memory-DPD thread take 32
 * slots and the default bitmap. */
struct setup_params {
    uint32_t fifo_slots;
    uint32_t bitmap_bits;
};
constexpr setup_params k_setup[CMNOS_THREAD_IDS] = {
    {80, 256},
    {150, 2048},
    {128, 1024},
    {32, 0},
    {40, 256},
    {32, 256},
    {80, 512},
    {32, 0},
    {150, 0},
    {32, 0},
};
constexpr uint32_t k_msgs_per_drain = 32;

template <uint32_t Id>
uint32_t dispatch_stub(void *index)
{
    return wlan_thread_sig_dispatch(Id, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(index)));
}

const cmnos_sig_handler_t k_stubs[CMNOS_THREAD_IDS] = {
    dispatch_stub<0>,
    wlan_thread_sig_dispatch_timed,
    dispatch_stub<2>,
    dispatch_stub<3>,
    dispatch_stub<4>,
    dispatch_stub<5>,
    dispatch_stub<6>,
    dispatch_stub<7>,
    dispatch_stub<8>,
    dispatch_stub<9>,
};

/* A signal number as the signed 7-bit value it is; 64 for none. */
uint32_t signal_bit_of(uint32_t signal)
{
    int32_t s = static_cast<int32_t>(signal & 0x7Fu);
    if (s & 0x40)
        s -= 0x80;
    return s >= 0 && s < 64 ? static_cast<uint32_t>(s) : 64;
}

/* False for a signal that has a row already; a full context stops. */
bool take_signal(wlan_thread_sig_ctx *ctx, uint32_t signal)
{
    uint32_t b = signal_bit_of(signal);
    if (b < 64 && (ctx->registered & (1ull << b)))
        return false;
    if (ctx->row_count >= WLAN_THREAD_SIG_ROWS)
        cmnos_assert_fail("wlan_thread", "cmnos_sig_tbl_add", __LINE__);
    if (b < 64)
        ctx->registered |= 1ull << b;
    return true;
}

template <uint32_t Id>
void pre_wait_of(uint32_t)
{
    wlan_thread_notify(Id, WLAN_THREAD_EVENT_PRE_WAIT);
}
template <uint32_t Id>
void post_wait_of(uint32_t)
{
    wlan_thread_notify(Id, WLAN_THREAD_EVENT_POST_WAIT);
}

const cmnos_thread_wait_cb_t k_pre_wait[CMNOS_THREAD_IDS] = {
    pre_wait_of<0>,
    pre_wait_of<1>,
    pre_wait_of<2>,
    pre_wait_of<3>,
    pre_wait_of<4>,
    pre_wait_of<5>,
    pre_wait_of<6>,
    pre_wait_of<7>,
    pre_wait_of<8>,
    pre_wait_of<9>,
};
const cmnos_thread_wait_cb_t k_post_wait[CMNOS_THREAD_IDS] = {
    post_wait_of<0>,
    post_wait_of<1>,
    post_wait_of<2>,
    post_wait_of<3>,
    post_wait_of<4>,
    post_wait_of<5>,
    post_wait_of<6>,
    post_wait_of<7>,
    post_wait_of<8>,
    post_wait_of<9>,
};

void no_exit_cb(void) {}

/* WLAN_HIF (0x10) and WLAN RT0 (0x20) poll the pipes whose flags carry
 * their servicing bit, each on the pipe's copy-engine signal. */
void pipe_rows(wlan_thread_sig_ctx *ctx, uint32_t id)
{
    if (id > 1 || hif_ce_ops.poll_get == nullptr)
        return;
    const uint32_t bit = 0x10u << id;
    for (uint32_t pipe = 0; pipe < HIF_PIPES; pipe++) {
        if (!(plat_ce_cfg.pipe[pipe].flags & bit))
            continue;
        cmnos_sig_tbl_add(
            ctx, cmnos_ce_signal(pipe), hif_ce_pipe_sig_hdlr, reinterpret_cast<void *>(static_cast<uintptr_t>(pipe)));
    }
}

/* The course every body shares, on block blk of thread id. */
[[noreturn]] void body_run(cmnos_thread_blk *blk, uint32_t id)
{
    wlan_thread_sig_ctx *ctx = &wlan_thread_sig_ctxs[id];
    /* The rows of an earlier WLAN start name that start's block: a new
     * start registers its own (the notification lists stay). */
    if (ctx->blk != blk) {
        ctx->row_count = 0;
        ctx->hooked_count = 0;
        ctx->registered = 0;
    }
    ctx->blk = blk;
    for (const wlan_thread_desc_t &d : wlan_thread_desc) {
        if (d.id == id)
            ctx->priority = d.priority;
    }
    void *self = blk;
    cmnos_sig_tbl_add_hooked(ctx, CMNOS_THREAD_SIG_NOTIFY, cmnos_thread_notify_sig_hdlr, nullptr, k_stubs[id]);
    cmnos_sig_tbl_add_hooked(ctx, CMNOS_THREAD_SIG_TIMER_A, cmnos_timer_sig_hdlr, self, k_stubs[id]);
    cmnos_sig_tbl_add_hooked(ctx, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_rx_hdlr, self, k_stubs[id]);
    cmnos_sig_tbl_add_hooked(ctx, CMNOS_THREAD_SIG_TIMER_B, cmnos_timer_sig_hdlr, self, k_stubs[id]);
    cmnos_sig_tbl_add(ctx, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_sig_hdlr, reinterpret_cast<void *>(no_exit_cb));
    pipe_rows(ctx, id);
    if (id == 0) {
        cmnos_sig_tbl_add(ctx, EVT_TRACE_SIG_CONSUME, evt_trace_consume, nullptr);
        wlan_hif_msgs_register();
    }
    if (id == 0 && hif_ce_ops.start != nullptr)
        hif_ce_ops.start();
    const cmnos_thread_setup_rec rec = {
        cmnos_comm_fn_tbl, CMNOS_COMM_FN_ENTRIES, k_setup[id].fifo_slots, k_setup[id].bitmap_bits, k_msgs_per_drain};
    cmnos_thread_setup(&rec);
    if (id == 0) {
        if (hif_ce_ops.get_inst != nullptr && wlan_hif_htc_enabled)
            wlan_hif_host_if_start();
        wlan_hif_timer_start();
    }
    cmnos_thread_proc_sig_hdlr(ctx->rows, ctx->order, ctx->row_count, k_pre_wait[id], k_post_wait[id]);
}

/* A body's own block, found by its table name; without one the body
 * records the miss and goes on with the calling thread's block. */
[[noreturn]] void body_by_name(const char *name, uint32_t id)
{
    cmnos_thread_blk *blk = cmnos_thread_find_by_name(name);
    if (blk == nullptr) {
        cmnos_error_trace_record();
        blk = cmnos_thread_get_current();
    }
    body_run(blk, id);
}

uint32_t notify_walk(uint32_t thread_id, uint32_t event, uint64_t bit, uint32_t signal)
{
    if (thread_id >= CMNOS_THREAD_IDS || event < 2 || event >= 2 + WLAN_THREAD_NOTIFY_LISTS)
        return 0;
    uint32_t result = 0;
    for (wlan_thread_notify_node *n = wlan_thread_sig_ctxs[thread_id].notify[event - 2]; n != nullptr; n = n->next) {
        result = (n->mask & bit) != 0 ? 1u : 0u;
        if (result)
            result = n->fn(n->arg, event, signal, 0, 0);
    }
    return result;
}

}  // namespace

wlan_thread_desc_t wlan_thread_desc[WLAN_THREAD_ROWS] = {
    k_desc[0],
    k_desc[1],
    k_desc[2],
    k_desc[3],
    k_desc[4],
    k_desc[5],
    k_desc[6],
    k_desc[7],
    k_desc[8],
    k_desc[9],
};
wlan_thread_sig_ctx wlan_thread_sig_ctxs[CMNOS_THREAD_IDS];
uint64_t wlan_thread_slow_dispatch_ticks = 2000001u;
wlan_thread_slow_rec wlan_thread_slow_hist[WLAN_THREAD_SLOW_RECS];
uint32_t wlan_thread_slow_idx;

uint32_t wlan_thread_sig_dispatch_timed(void *index)
{
    const uint32_t i = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(index));
    const uint64_t start = kora_timer_get_ticks();
    const uint32_t r = wlan_thread_sig_dispatch(cmnos_thread_get_current_id(), i);
    const uint64_t took = kora_timer_get_ticks() - start;
    if (took >= wlan_thread_slow_dispatch_ticks) {
        const uint32_t w = wlan_thread_slow_idx < WLAN_THREAD_SLOW_RECS ? wlan_thread_slow_idx : 0u;
        wlan_thread_slow_hist[w] = {static_cast<uint32_t>(start), static_cast<uint32_t>(took), i};
        wlan_thread_slow_idx = w + 1 < WLAN_THREAD_SLOW_RECS ? w + 1 : 0u;
    }
    return r;
}

void cmnos_sig_tbl_add(wlan_thread_sig_ctx *ctx, uint32_t signal, cmnos_sig_handler_t handler, void *arg)
{
    if (!take_signal(ctx, signal))
        return;
    uint32_t i = ctx->row_count++;
    ctx->rows[i] = {signal, handler, arg};
    ctx->order[i] = i;
}

void cmnos_sig_tbl_add_hooked(wlan_thread_sig_ctx *ctx, uint32_t signal, cmnos_sig_handler_t handler, void *arg,
                              cmnos_sig_handler_t stub)
{
    if (!take_signal(ctx, signal))
        return;
    uint32_t h = ctx->hooked_count++;
    ctx->hooked[h] = {handler, arg, signal};
    uint32_t i = ctx->row_count++;
    ctx->rows[i] = {signal, stub, reinterpret_cast<void *>(static_cast<uintptr_t>(h))};
    ctx->order[i] = i;
}

uint32_t wlan_thread_sig_dispatch(uint32_t thread_id, uint32_t index)
{
    if (thread_id >= CMNOS_THREAD_IDS)
        return 0;
    wlan_thread_sig_ctx &ctx = wlan_thread_sig_ctxs[thread_id];
    if (index >= ctx.hooked_count)
        return 0;
    return ctx.hooked[index].handler(ctx.hooked[index].arg);
}

cmnos_sig_handler_t wlan_thread_sig_stub(uint32_t thread_id)
{
    return thread_id < CMNOS_THREAD_IDS ? k_stubs[thread_id] : nullptr;
}

void wlan_thread_notify_add(uint32_t thread_id, uint32_t event, wlan_thread_notify_node *node)
{
    if (thread_id >= CMNOS_THREAD_IDS || event < 2 || event >= 2 + WLAN_THREAD_NOTIFY_LISTS || node == nullptr)
        return;
    wlan_thread_notify_node **head = &wlan_thread_sig_ctxs[thread_id].notify[event - 2];
    node->next = *head;
    *head = node;
}

uint32_t wlan_thread_notify(uint32_t thread_id, uint32_t event) { return notify_walk(thread_id, event, 1, 0); }

uint32_t wlan_thread_notify_bit(uint32_t thread_id, uint32_t event, uint32_t signal)
{
    uint32_t b = signal_bit_of(signal);
    return notify_walk(thread_id, event, b < 64 ? 1ull << b : 0, signal);
}

cmnos_thread_blk *wlan_thread_handle_get(uint32_t thread_id)
{
    return thread_id < CMNOS_THREAD_IDS ? wlan_thread_sig_ctxs[thread_id].blk : nullptr;
}

void wlan_thread_pktgen_enable(void)
{
    for (wlan_thread_desc_t &d : wlan_thread_desc) {
        if (d.id == WLAN_THREAD_ID_PKTGEN)
            d.not_started = 0;
    }
}

void wlan_thread_tbl_reset(void)
{
    memcpy(wlan_thread_desc, k_desc, sizeof(k_desc));
    memset(wlan_thread_sig_ctxs, 0, sizeof(wlan_thread_sig_ctxs));
    memset(wlan_thread_slow_hist, 0, sizeof(wlan_thread_slow_hist));
    wlan_thread_slow_idx = 0;
    wlan_thread_slow_dispatch_ticks = 2000001u;
    wlan_rt_pdev_timer_period_us = 100000u;
    wlan_tx_compl_ctx = nullptr;
}

uint64_t wlan_rt_pdev_timer_period_us = 100000u;
void *wlan_tx_compl_ctx;

void wlan_rt_pdev_timer_setup(void *arg)
{
    auto *p = static_cast<wal_rt_pdev *>(arg);
    if (p == nullptr)
        return;
    p->count_word = 10;
    memset(p->second_rec, 0, sizeof p->second_rec);
    p->count_byte = 10;
    cmnos_timer_setfn(&p->timer, wal_rt_pdev_timer_hdlr, p);
    p->timer_flags |= 1u;
    wal_pdev_register_event_handler(p, wlan_rt_pdev_event_handler, WAL_PDEV_EVT_CHAN | WAL_PDEV_EVT_UP);
    cmnos_timer_arm(&p->timer, wlan_rt_pdev_timer_period_us, 1);
    p->timer_flags |= 8u;
}

void wlan_rt_pdev_event_handler(void *arg, uint32_t event, const uint32_t *words)
{
    auto *p = static_cast<wal_rt_pdev *>(arg);
    if (p == nullptr || words == nullptr || !(p->timer_flags & 1u))
        return;
    const uint32_t w3 = words[3];
    if (event == WAL_PDEV_EVT_CHAN && (w3 == 1 || w3 == 3)) {
        if (p->timer_flags & 8u) {
            cmnos_timer_disarm(&p->timer);
            p->timer_flags &= ~8u;
        }
        p->timer_flags |= 4u;
        if (p->second_timer != nullptr && p->second_handler != 0 && p->second_period != 0)
            cmnos_timer_disarm(p->second_timer);
    } else if (event == WAL_PDEV_EVT_UP && w3 == 2) {
        if ((p->timer_flags & 0x0Au) == 2u) {
            cmnos_timer_arm(&p->timer, wlan_rt_pdev_timer_period_us, 1);
            p->timer_flags |= 8u;
        }
        p->timer_flags &= ~4u;
        if (p->second_timer != nullptr && p->second_handler != 0 && p->second_period != 0 &&
            static_cast<uint16_t>(p->chan_mhz - 5925u) <= 1200u && (p->caps & 8u)) {
            cmnos_timer_arm(p->second_timer, static_cast<uint64_t>(p->second_period) * 1000u, 1);
            whalXmitSetTxPowerLimits(1);
        }
    }
}

uint32_t wlan_thread_dev_ready(void *arg)
{
    auto *dev = static_cast<wal_dev_rec *>(arg);
    switch (cmnos_thread_get_current_id()) {
    case 0: wal_thread_hdlrs.htt_ready++; return 0;
    case 1: {
        const uint32_t n = dev != nullptr ? dev->pdev_count : 1u;
        for (uint32_t i = 0; i < n && i < WAL_RT_PDEVS; i++)
            wlan_rt_pdev_timer_setup(dev != nullptr ? dev->pdev[i] : nullptr);
        return 0;
    }
    case 2:
    case 5: return 0;
    case 4: wlan_tx_de_dev_ready(dev); return 0;
    case 6:
        wal_tx_sched_dev_ready(dev);
        wal_pdev_register_event_handler(dev, nullptr, WAL_PDEV_EVT_UP);
        return 0;
    default: cmnos_error_trace_record(); return 0;
    }
}

uint32_t wlan_tac_tx_compl_dsr(void *ctx) { return tx_send_completion_dsr_hdlr(ctx) ? 2u : 0u; }

void wlan_tx_compl_isr(uint32_t source)
{
    if (source != WLAN_TX_COMPL_SRC || wlan_tx_compl_ctx == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    tx_send_completion_isr_hdlr_wrapper(wlan_tx_compl_ctx, 0);
}

void wlan_offload_prio_apply(void)
{
    cmnos_thread_blk *b = wlan_thread_sig_ctxs[3].blk;
    if (b == nullptr || wlan_thread_sig_ctxs[3].priority == wlan_thread_sig_ctxs[1].priority)
        return;
    kora_thread_set_priority(static_cast<kora_thread_t>(b->kora_tid),
                             static_cast<int32_t>(wlan_thread_sig_ctxs[3].priority));
}

void wlan_be_thread_init(void *) { body_by_name("WLAN BE", 2); }
void wlan_tac_thread_init(void *) { body_by_name("WLAN TAC0", 6); }
void wlan_hif_thread_init(void *) { body_by_name("WLAN_HIF", 0); }
void wlan_tx_de_thread_init(void *) { body_by_name("WLAN_TX_DE", 4); }
void wlan_tqm_thread_init(void *) { body_by_name("WLAN_TQM", 5); }
void wlan_pktgen_thread_init(void *) { body_by_name("PKTGEN", 8); }
void wlan_thread_mem_dpd_init(void *) { body_by_name("WLAN_MEM_DPD", 9); }

/* The real-time body runs on the calling thread's own block and id. */
void wlan_thread_entry_rt(void *)
{
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (blk == nullptr)
        cmnos_assert_fail("rt_thread", "wlan_thread_entry_rt", 1410);
    wlan_thread_comm_func_register(PLAT_MSG_WLAN_CFG, reinterpret_cast<void *>(plat_wlan_cfg_msg_handler));
    wlan_thread_comm_func_register(PLAT_MSG_PHY_CAL, reinterpret_cast<void *>(plat_phy_cal_msg_handler));
    wlan_thread_comm_func_register(PLAT_MSG_BRELDIAG, reinterpret_cast<void *>(plat_breldiag_msg_handler));
    body_run(blk, blk->thread_id < CMNOS_THREAD_IDS ? blk->thread_id : 1);
}
