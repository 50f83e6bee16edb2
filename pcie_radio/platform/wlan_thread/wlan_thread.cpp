/*
 * The WLAN thread table, signal contexts and thread bodies of the
 * PCIe-radio image (see wlan_thread.h).
 */
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"

#include <cstring>
#include <initializer_list>

#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/htt/htt_core.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_breldiag.h"
#include "pcie_radio/platform/rri_prefetch.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wal/wal_thread_hdlrs.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/wal/wal_tx_send.h"

namespace {

// Row order is not id order: the second column is the thread id and the third the priority, so row
// 0 is thread 2. k_setup, k_stubs, the wait callbacks and the contexts are indexed by id instead.
// The names are search keys too, since own_block finds a body's block by them.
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
// Indexed by thread id, not by row of k_desc: {150, 2048} is WLAN RT0's (id 1) and {128, 1024} is
// WLAN BE's (id 2).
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

// A signal handler gets just its row's argument, which for a hooked row is an index into the
// context's hooked list. The thread id therefore has to be built into the function, and that is
// why each id has its own stub.
template <uint32_t Id>
uint32_t dispatch_stub(void *index)
{
    return wlan_thread_sig_dispatch(Id, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(index)));
}

// Slot 1 holds the timed dispatcher, which asks for the current thread's id instead of having it
// built in.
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
    // Bit 7 and above are dropped and bit 6 is the sign. Signal 60 stays 60; 0xFF becomes 0x7F,
    // then -1, and so gives 64; 69 becomes 69 - 128 = -59, also 64.
    int32_t s = static_cast<int32_t>(signal & 0x7Fu);
    if (s & 0x40)
        s -= 0x80;
    return s >= 0 && s < 64 ? static_cast<uint32_t>(s) : 64;
}

/* False for a signal that has a row already; a full context stops. */
bool take_signal(wlan_thread_sig_ctx *ctx, uint32_t signal)
{
    uint32_t b = signal_bit_of(signal);
    // The duplicate test comes before the room test, so a repeated signal on a full context is
    // turned down quietly and does not stop the image. A signal without a bit (64) cannot be
    // checked this way and takes a new row each time.
    if (b < 64 && (ctx->registered & (1ull << b)))
        return false;
    if (ctx->row_count >= WLAN_THREAD_SIG_ROWS)
        cmnos_assert_fail("wlan_thread", "cmnos_sig_tbl_add", __LINE__);
    // Shifting by 64 would be undefined, so a signal without a bit is left out of the registered
    // mask.
    if (b < 64)
        ctx->registered |= 1ull << b;
    return true;
}

// The wait callbacks do not use their parameter to tell threads apart, so the id is a template
// argument here as it is in dispatch_stub.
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

// The exit row carries its callback as the row argument; bodies with nothing to do at exit pass
// this one.
void no_exit_cb(void) {}

/* WLAN_HIF (0x10) and WLAN RT0 (0x20) poll the pipes whose flags carry
 * their servicing bit, each on the pipe's copy-engine signal. */
void pipe_rows(wlan_thread_sig_ctx *ctx, uint32_t id)
{
    // Ids 0 and 1 alone have a servicing bit. WLAN BE adds its two pipe rows by hand in be_body.
    // Without a poll operation there is nothing to serve a pipe with, so no rows are made.
    if (id > 1 || hif_ce_ops.poll_get == nullptr)
        return;
    // Id 0 gives 0x10 and id 1 gives 0x20. A pipe whose flags hold both bits gets a row on both
    // threads.
    const uint32_t bit = 0x10u << id;
    for (uint32_t pipe = 0; pipe < HIF_PIPES; pipe++) {
        if (!(plat_ce_cfg.pipe[pipe].flags & bit))
            continue;
        // The pipe number itself travels as the handler's argument, so one handler serves all the
        // pipes.
        cmnos_sig_tbl_add_hooked(ctx,
                                 cmnos_ce_signal(pipe),
                                 hif_ce_pipe_sig_hdlr,
                                 reinterpret_cast<void *>(static_cast<uintptr_t>(pipe)),
                                 id == 1 ? wlan_thread_sig_dispatch_timed : k_stubs[id]);
    }
}

/* A body's context, filled afresh when it holds an earlier WLAN start's
 * rows (they name that start's block; the notification lists stay). */
wlan_thread_sig_ctx *ctx_begin(cmnos_thread_blk *blk, uint32_t id)
{
    wlan_thread_sig_ctx *ctx = &wlan_thread_sig_ctxs[id];
    // Clearing the registered mask matters as much as the counts: with old bits left in it,
    // take_signal would turn down the new start's rows. When the block is the same, the rows stay
    // and repeated registrations are ignored.
    if (ctx->blk != blk) {
        ctx->row_count = 0;
        ctx->hooked_count = 0;
        ctx->registered = 0;
    }
    ctx->blk = blk;
    // The priority comes from the live table, so a change made to wlan_thread_desc before the body
    // starts is honoured. wlan_offload_prio_apply compares the stored values later.
    for (const wlan_thread_desc_t &d : wlan_thread_desc) {
        if (d.id == id)
            ctx->priority = d.priority;
    }
    return ctx;
}

/* Joins the set-up of thread id, binds its interrupts {interrupt, signal}
 * and runs its signal loop. */
struct irq_row {
    uint32_t irq;
    uint32_t signal;
    bool by_wal = false; /* the WAL's bind: the interrupt's service routine registered and enabled too */
};
// The last step of a body, as it does not return: rows and messages must be registered before it.
// irqs may be null when nirqs is 0, as in tac_body.
[[noreturn]] void body_finish(cmnos_thread_blk *blk, uint32_t id, const irq_row *irqs, uint32_t nirqs)
{
    wlan_thread_sig_ctx *ctx = &wlan_thread_sig_ctxs[id];
    const cmnos_thread_setup_rec rec = {
        cmnos_comm_fn_tbl, CMNOS_COMM_FN_ENTRIES, k_setup[id].fifo_slots, k_setup[id].bitmap_bits, k_msgs_per_drain};
    cmnos_thread_setup(&rec);
    // Interrupts are bound after the rows exist and the thread set-up is done, so a signal raised
    // at once by an interrupt finds its handler in place.
    for (uint32_t i = 0; i < nirqs; i++) {
        if (irqs[i].by_wal)
            wal_intr_bind(irqs[i].irq, blk, irqs[i].signal);
        else
            cmnos_thread_irq_bind(irqs[i].irq, blk, irqs[i].signal);
    }
    cmnos_thread_proc_sig_hdlr(ctx->rows, ctx->order, ctx->row_count, k_pre_wait[id], k_post_wait[id]);
}

/* The registration a body does on its context: hooked rows go through its
 * dispatch stub, direct rows are plain; self is the thread block. */
struct body_rows {
    wlan_thread_sig_ctx *ctx;
    cmnos_sig_handler_t stub;
    void *self;

    // The stub stands in the row and the real handler in the hooked list, so on WLAN RT0 hooked
    // handlers run under the slow-dispatch timing.
    void hooked(uint32_t signal, cmnos_sig_handler_t h, void *arg) const
    {
        cmnos_sig_tbl_add_hooked(ctx, signal, h, arg, stub);
    }
    void hooked_self(uint32_t signal, cmnos_sig_handler_t h) const { hooked(signal, h, self); }
    // The handler itself stands in the row, so the signal loop calls it without the stub. On WLAN
    // RT0 the time such a handler takes is not recorded.
    void direct(uint32_t signal, cmnos_sig_handler_t h, void *arg) const { cmnos_sig_tbl_add(ctx, signal, h, arg); }
    // The argument starts as null, and wlan_thread_dev_ready accepts that as no device. Being a
    // hooked row, its argument can be put in later with cmnos_thread_signal_handler_set.
    void dev_ready() const { hooked(CMNOS_THREAD_SIG_DEV_READY, wlan_thread_dev_ready, nullptr); }
    void notify() const { hooked(CMNOS_THREAD_SIG_NOTIFY, cmnos_thread_notify_sig_hdlr, nullptr); }
    void timer_a() const { hooked_self(CMNOS_THREAD_SIG_TIMER_A, cmnos_timer_sig_hdlr); }
    void timer_b() const { hooked_self(CMNOS_THREAD_SIG_TIMER_B, cmnos_timer_sig_hdlr); }
    void msgs() const { hooked_self(CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_rx_hdlr); }
    void exit(void (*cb)(void)) const
    {
        direct(CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_sig_hdlr, reinterpret_cast<void *>(cb));
    }
};

// Carries a number, or a word's value at the time of registration, in the handler's pointer
// argument; such an argument is not to be dereferenced just because of its type.
void *word_arg(uintptr_t v) { return reinterpret_cast<void *>(v); }

/* Message ids whose handler is the WAL's counting form of that id. */
void wal_msgs(std::initializer_list<uint32_t> ids)
{
    for (uint32_t id : ids)
        wlan_thread_comm_func_register(id, reinterpret_cast<void *>(wal_thread_msg_hdlr(id)));
}
void msg(uint32_t id, wal_msg_fn_t fn) { wlan_thread_comm_func_register(id, reinterpret_cast<void *>(fn)); }
/* An entry written into the message table directly (argument kept). */
void msg_direct(uint32_t id, wal_msg_fn_t fn)
{
    // An id past the end of the table is ignored without a record.
    if (id < CMNOS_COMM_FN_ENTRIES)
        cmnos_comm_fn_tbl[id].handler = reinterpret_cast<void *>(fn);
}

/* The memory-DPD body, on block blk of thread id. */
[[noreturn]] void body_run(cmnos_thread_blk *blk, uint32_t id)
{
    wlan_thread_sig_ctx *ctx = ctx_begin(blk, id);
    void *self = blk;
    cmnos_sig_tbl_add_hooked(ctx, CMNOS_THREAD_SIG_NOTIFY, cmnos_thread_notify_sig_hdlr, nullptr, k_stubs[id]);
    cmnos_sig_tbl_add_hooked(ctx, CMNOS_THREAD_SIG_TIMER_A, cmnos_timer_sig_hdlr, self, k_stubs[id]);
    cmnos_sig_tbl_add_hooked(ctx, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_rx_hdlr, self, k_stubs[id]);
    cmnos_sig_tbl_add_hooked(ctx, CMNOS_THREAD_SIG_TIMER_B, cmnos_timer_sig_hdlr, self, k_stubs[id]);
    cmnos_sig_tbl_add(ctx, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_sig_hdlr, reinterpret_cast<void *>(no_exit_cb));
    pipe_rows(ctx, id);
    const cmnos_thread_setup_rec rec = {
        cmnos_comm_fn_tbl, CMNOS_COMM_FN_ENTRIES, k_setup[id].fifo_slots, k_setup[id].bitmap_bits, k_msgs_per_drain};
    cmnos_thread_setup(&rec);
    cmnos_thread_proc_sig_hdlr(ctx->rows, ctx->order, ctx->row_count, k_pre_wait[id], k_post_wait[id]);
}

/* WLAN_HIF: its rows and messages, the thread set-up, HIF's start, then
 * HTC's ready message (not in firmware mode 5) and its timers. */
[[noreturn]] void hif_body(cmnos_thread_blk *blk)
{
    const body_rows r{ctx_begin(blk, 0), k_stubs[0], blk};
    r.dev_ready();
    r.notify();
    pipe_rows(r.ctx, 0);
    r.timer_a();
    r.msgs();
    r.timer_b();
    r.exit(no_exit_cb);
    // All four message-ring signals share one handler with a null argument, so it cannot tell from
    // the argument which signal woke it.
    for (uint32_t s : WLAN_HIF_SIG_HTT_RINGS)
        r.direct(s, wlan_hif_htt_ring_sig_hdlr, nullptr);
    r.direct(EVT_TRACE_SIG_CONSUME, evt_trace_consume, nullptr);
    // The messages go into the table before the thread set-up hands that table over, so the first
    // message drained finds its handler.
    wlan_hif_msgs_register();
    const cmnos_thread_setup_rec rec = {
        cmnos_comm_fn_tbl, CMNOS_COMM_FN_ENTRIES, k_setup[0].fifo_slots, k_setup[0].bitmap_bits, k_msgs_per_drain};
    cmnos_thread_setup(&rec);
    // HIF starts before the host interface, whose HTC services run on HIF's pipes. Either step is
    // skipped when its operation is absent, and the timers below start in any case.
    if (hif_ce_ops.start != nullptr)
        hif_ce_ops.start();
    if (hif_ce_ops.get_inst != nullptr && wlan_hif_htc_enabled)
        wlan_hif_host_if_start();
    wlan_hif_timer_start();
    cmnos_dbglog_timer_start();
    wlan_thread_sig_ctx *ctx = r.ctx;
    cmnos_thread_proc_sig_hdlr(ctx->rows, ctx->order, ctx->row_count, k_pre_wait[0], k_post_wait[0]);
}

/* A body's own block, found by its table name; without one the body
 * records the miss and goes on with the calling thread's block. */
cmnos_thread_blk *own_block(const char *name)
{
    // The name has to match the k_desc entry exactly. The fallback block belongs to whichever
    // thread runs the body, while the context is still chosen by the body's fixed id.
    cmnos_thread_blk *blk = cmnos_thread_find_by_name(name);
    if (blk == nullptr) {
        cmnos_error_trace_record();
        blk = cmnos_thread_get_current();
    }
    return blk;
}

[[noreturn]] void body_by_name(const char *name, uint32_t id) { body_run(own_block(name), id); }

/* WLAN RT0: the calling thread's block and id, the timed stub; the WAL's
 * rows and interrupts belong to id 1 only. */
[[noreturn]] void rt_body(cmnos_thread_blk *blk, uint32_t id)
{
    // The timed stub works for whatever id the caller has, because it looks up the current
    // thread's id at each dispatch.
    const body_rows r{ctx_begin(blk, id), wlan_thread_sig_dispatch_timed, blk};
    const bool rt = id == 1;
    r.dev_ready();
    if (rt)
        r.hooked(CMNOS_THREAD_SIG_NOTIFY, wal_rt_notify_sig_hdlr, &wal_tx_ctx);
    r.timer_a();
    pipe_rows(r.ctx, id);
    if (rt) {
        r.hooked(5, tx_send_process_compl_status_hdlr, &wal_tx_ctx);
        // word_arg takes the word's value now, so a later change to wal_dev_ctx_word2 does not
        // reach the row unless its argument is replaced.
        r.hooked(0, wal_dev_sig_hdlr, word_arg(wal_dev_ctx_word2));
        r.hooked_self(16, wal_dfs_radar_sig_hdlr);
        r.hooked_self(17, wal_dfs_phyerr_sig_hdlr);
        r.hooked_self(19, wal_spectral_scan_sig_hdlr);
        r.hooked_self(20, wal_spectral_report_sig_hdlr);
        /* 43 is the platform's register access message (set at entry). */
        msg(124, wal_hw_trace_stop_msg_hdlr);
        r.hooked_self(27, wal_paprd_dpd_sig_hdlr);
    }
    r.hooked_self(3, wal_core_sig_hdlr);
    r.msgs();
    r.timer_b();
    r.hooked(24, wal_dev_intr_sig_hdlr, word_arg(17));
    r.hooked_self(15, wal_idle_sig_hdlr);
    r.hooked_self(23, wal_idle_sig_hdlr);
    r.exit(wal_coex_thread_exit);
    wal_msgs({4, 14, 15, 32, 30, 31, 142});
    msg(39, _wal_rtt_mt_cb);
    r.direct(22, wal_rtt_sig_hdlr, nullptr);
    /* 57 runs on the WMI receive path; 56, 122, 123 and 130 are the WAL's
     * pdev requests and 41, 42 the calibration service's, set by their
     * owners. */
    msg(59, wmi_event_release);
    msg(9, _wal_peer_del_msg_hdlr);
    wal_msgs({73, 121, 93, 83});
    msg(84, thermal_suspend_msg_hdlr);
    msg(85, thermal_resume_msg_hdlr);
    wal_msgs({86, 87});
    msg(148, wlan_thermal_mgr_msg_hdlr);
    wal_msgs({114, 145});
    // On id 1 signal 27 already has its row from above and take_signal drops this one. On another
    // id this line is what adds it.
    r.hooked_self(27, wal_paprd_dpd_sig_hdlr);
    if (rt) {
        /* The platform's register-dump request: signal 60 on this thread,
         * and one that came before now. */
        plat_rri_req_blk = blk;
        // The row is added before the callback is published below, so a request raised through the
        // callback has a handler waiting.
        r.direct(PLAT_RRI_REQ_SIGNAL, plat_rri_request_hdlr, nullptr);
        // The release store makes the block pointer set above visible to a thread that reads the
        // callback with acquire; without it that thread could call the callback and still find a
        // null block.
        __atomic_store_n(&plat_rri_request_cb, &plat_rri_request_raise, __ATOMIC_RELEASE);
        // Must follow the publishing of the callback. A request made before it left only the
        // pending flag, which is read and cleared here in one step and so raised once. Testing the
        // flag first would leave a gap in which a request could be lost.
        if (__atomic_exchange_n(&plat_rri_request_pending, 0u, __ATOMIC_ACQ_REL) != 0)
            plat_rri_request_raise();
    }
    // Interrupt 0 raises signal 3, handled by wal_core_sig_hdlr, and interrupt 16 raises signal 0,
    // handled by wal_dev_sig_hdlr. Signal 0 gets its row on id 1 only, so the other list leaves
    // interrupt 16 out.
    const irq_row rt_irqs[] = {{0, 3}, {WAL_INTR_UMAC, WAL_SIG_UMAC_INTR, true}, {16, 0}};
    const irq_row other_irqs[] = {{0, 3}};
    // body_finish does not return, so the call below it is reached only for ids other than 1.
    if (rt)
        body_finish(blk, id, rt_irqs, 3);
    body_finish(blk, id, other_irqs, 1);
}

[[noreturn]] void be_body(cmnos_thread_blk *blk)
{
    const body_rows r{ctx_begin(blk, 2), k_stubs[2], blk};
    r.dev_ready();
    r.notify();
    r.timer_a();
    r.hooked(0, wal_rx_pktgen_mode, word_arg(wal_rx_ctx_word));
    // Pipes 6 and 8 are served here on signals 8 and 52, written out as numbers, because pipe_rows
    // adds nothing for thread 2.
    r.hooked(8, hif_ce_pipe_sig_hdlr, word_arg(6));
    r.hooked(52, hif_ce_pipe_sig_hdlr, word_arg(8));
    r.hooked_self(6, wal_rtt_be_sig_hdlr);
    r.msgs();
    r.timer_b();
    r.exit(no_exit_cb);
    wal_msgs({3, 4, 37, 38, 14, 15, 31, 0, 19, 45, 64, 65, 117, 66, 119, 120, 127});
    const irq_row irqs[] = {{14, 0}};
    body_finish(blk, 2, irqs, 1);
}

[[noreturn]] void tx_de_body(cmnos_thread_blk *blk)
{
    const body_rows r{ctx_begin(blk, 4), k_stubs[4], blk};
    r.dev_ready();
    r.notify();
    r.timer_a();
    // The address of the word is passed, not its value as with word_arg, so the handler sees what
    // the word holds when the signal runs.
    r.hooked(0, wal_tx_de_sig_hdlr, &wal_dev_rec_word);
    r.hooked(4, wal_release_ring_sig_hdlr, &wal_dev_rec_word);
    r.hooked(1, tx_send_process_compl_status_hdlr, &wal_tx_ctx);
    r.msgs();
    r.hooked_self(5, wal_idle_sig_hdlr);
    r.hooked(8, wal_phy_sig_hdlr, word_arg(17));
    r.hooked(6, wal_phy_sig_hdlr, word_arg(11));
    r.hooked(7, whal_debug_test_panic, word_arg(13));
    r.timer_b();
    r.exit(no_exit_cb);
    wal_msgs({109});
    msg(110, pn_alloc);
    msg(79, wal_tx_de_thread_hook);
    /* Its own 1 and 2, then the WAL's MAC interrupts. */
    const irq_row irqs[] = {
        {1, 0}, {2, 4}, {26, 6, true}, {27, 7, true}, {25, 8, true}, {24, 8, true}, {29, 8, true}, {30, 8, true}};
    // Interrupts 25, 24, 29 and 30 share signal 8 and so one run of wal_phy_sig_hdlr with 17 can
    // stand for several of them. Interrupts 1, 2, 26 and 27 have signals 0, 4, 6 and 7 to
    // themselves. The count must match the list.
    body_finish(blk, 4, irqs, 8);
}

[[noreturn]] void tqm_body(cmnos_thread_blk *blk)
{
    const body_rows r{ctx_begin(blk, 5), k_stubs[5], blk};
    r.dev_ready();
    r.notify();
    r.timer_a();
    r.hooked_self(6, wal_tqm_sig_hdlr);
    r.hooked_self(5, wal_tqm_process_status_ring_fail);
    for (uint32_t s : {1u, 3u, 4u, 0u, 2u})
        r.hooked_self(s, wal_tqm_sig_hdlr);
    // This row bypasses the stub, and the handler is given the stub as its argument instead.
    r.direct(8, wal_tqm_dispatch_sig_hdlr, reinterpret_cast<void *>(k_stubs[5]));
    r.msgs();
    r.timer_b();
    r.direct(7, htt_stats_sig_hdlr, nullptr);
    r.exit(nullptr);
    // Signals 4 and 8 have their rows from above, so this call and the next change nothing.
    r.hooked_self(4, wal_tqm_sig_hdlr);
    r.direct(8, wal_tqm_dispatch_sig_hdlr, reinterpret_cast<void *>(k_stubs[5]));
    msg_direct(51, wal_thread_msg_hdlr(51));
    // Interrupt 5 raises signal 5, which runs wal_tqm_process_status_ring_fail. Interrupts 6, 8
    // and 7 raise 4, 3 and 2, which all go to wal_tqm_sig_hdlr.
    const irq_row irqs[] = {{5, 5}, {6, 4}, {8, 3}, {7, 2}};
    body_finish(blk, 5, irqs, 4);
}

[[noreturn]] void tac_body(cmnos_thread_blk *blk)
{
    const body_rows r{ctx_begin(blk, 6), k_stubs[6], blk};
    r.dev_ready();
    r.timer_a();
    r.hooked(CMNOS_THREAD_SIG_NOTIFY, wal_tac_notify_sig_hdlr, &wal_tx_ctx_word);
    r.hooked(1, wlan_tac_tx_compl_dsr, &wal_tx_ctx);
    // Signals 2 to 15 share one handler, and each row passes the thread block rather than the
    // signal number.
    for (uint32_t s : {5u, 4u, 3u, 2u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
        r.hooked_self(s, wal_tx_tac_sig_hdlr);
    r.hooked(24, sched_tac_sig_hdlr, nullptr);
    r.hooked(25, _ar_wal_peer_tidq_empty, nullptr);
    r.hooked(29, sched_tac_sig_hdlr, nullptr);
    r.hooked(22, sched_algo_tqm_trigger_hdlr, nullptr);
    r.hooked(34, sched_tac_sig_hdlr, nullptr);
    r.hooked(32, cbf_mimo_ctrl, nullptr);
    for (uint32_t s : {33u, 23u, 27u})
        r.hooked(s, sched_tac_sig_hdlr, nullptr);
    r.hooked(28, wal_monitor_yield_trigger, nullptr);
    r.hooked(35, wal_monitor_policy_enforce_trigger, nullptr);
    r.direct(30, sched_algo_pktlog_copy_done_sig, nullptr);
    r.direct(31, htt_stats_sig_hdlr, word_arg(6));
    r.direct(20, wal_beacon_sig_hdlr, nullptr);
    r.direct(21, htt_stats_sig_hdlr, nullptr);
    r.hooked(55, wal_tx_flush_sig_hdlr, nullptr);
    r.msgs();
    r.timer_b();
    r.exit(no_exit_cb);
    /* The common rows once more: each signal keeps its first row. */
    r.dev_ready();
    r.timer_a();
    r.msgs();
    r.timer_b();
    r.exit(no_exit_cb);
    wal_msgs({4, 14, 15, 27, 28});
    msg(29, tx_send_tac_compl_msg_hdlr);
    wal_msgs({51, 72, 106});
    msg(107, tx_send_stop_mu_edca_timer);
    wal_msgs({108});
    msg(128, wal_dfs_suspend_msg_hdlr);
    wal_msgs({4, 51, 54, 67, 68, 31});
    msg(96, wal_wmmac_addts_delts);
    wal_msgs({158, 76, 77, 146, 137, 139, 153});
    // This body binds no interrupts; with a count of 0 the null list is not read.
    body_finish(blk, 6, nullptr, 0);
}

[[noreturn]] void pktgen_body(cmnos_thread_blk *blk)
{
    const body_rows r{ctx_begin(blk, 8), k_stubs[8], blk};
    r.notify();
    r.timer_a();
    r.msgs();
    r.timer_b();
    r.exit(no_exit_cb);
    msg_direct(80, pktgen_calc_aggr_size);
    msg_direct(81, wal_thread_msg_hdlr(81));
    r.hooked_self(3, wal_pktgen_tx_sig_hdlr);
    const cmnos_thread_setup_rec rec = {
        cmnos_comm_fn_tbl, CMNOS_COMM_FN_ENTRIES, k_setup[8].fifo_slots, k_setup[8].bitmap_bits, k_msgs_per_drain};
    cmnos_thread_setup(&rec);
    cmnos_intr_handler_set(3, reinterpret_cast<void *>(tx_complete_intr_handler));
    // Interrupt 9 raises signal 3, whose row above runs wal_pktgen_tx_sig_hdlr. The bind comes
    // last so that both the row and the thread set-up are ready for it.
    cmnos_thread_irq_bind(9, blk, 3);
    cmnos_thread_proc_sig_hdlr(r.ctx->rows, r.ctx->order, r.ctx->row_count, k_pre_wait[8], k_post_wait[8]);
}

// Events start at 2, so event 2 uses list 0. The walk visits the whole list and does not stop at a
// node that returns non-zero.
uint32_t notify_walk(uint32_t thread_id, uint32_t event, uint64_t bit, uint32_t signal)
{
    if (thread_id >= CMNOS_THREAD_IDS || event < 2 || event >= 2 + WLAN_THREAD_NOTIFY_LISTS)
        return 0;
    uint32_t result = 0;
    // The next link is read after the node's callback has run, so a callback must not free its own
    // node or move it to another list.
    for (wlan_thread_notify_node *n = wlan_thread_sig_ctxs[thread_id].notify[event - 2]; n != nullptr; n = n->next) {
        // The result is set anew at each node, so the caller gets that of the last one. Nodes are
        // added at the head, which makes the last one the oldest: if its mask misses the bit, the
        // walk returns 0 whatever newer nodes returned.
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
// Shared by registration, dispatch, notification and the handle lookup, and indexed by thread id.
// The signal loops are handed the row arrays inside it.
wlan_thread_sig_ctx wlan_thread_sig_ctxs[CMNOS_THREAD_IDS];
// The test is greater or equal, so a dispatch of 2000000 ticks is not recorded and one of 2000001
// is.
uint64_t wlan_thread_slow_dispatch_ticks = 2000001u;
wlan_thread_slow_rec wlan_thread_slow_hist[WLAN_THREAD_SLOW_RECS];
// The slot the next slow record goes to; once the history has wrapped, that slot holds the oldest
// record.
uint32_t wlan_thread_slow_idx;

uint32_t wlan_thread_sig_dispatch_timed(void *index)
{
    const uint32_t i = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(index));
    const uint64_t start = kora_timer_get_ticks();
    const uint32_t r = wlan_thread_sig_dispatch(cmnos_thread_get_current_id(), i);
    const uint64_t took = kora_timer_get_ticks() - start;
    if (took >= wlan_thread_slow_dispatch_ticks) {
        // An index out of range is taken as 0, so the write stays inside the history whatever the
        // variable holds.
        const uint32_t w = wlan_thread_slow_idx < WLAN_THREAD_SLOW_RECS ? wlan_thread_slow_idx : 0u;
        // Times are cut to their low 32 bits. The third word is the index into the hooked list,
        // not the signal number, so the context is needed to find the signal.
        wlan_thread_slow_hist[w] = {static_cast<uint32_t>(start), static_cast<uint32_t>(took), i};
        wlan_thread_slow_idx = w + 1 < WLAN_THREAD_SLOW_RECS ? w + 1 : 0u;
    }
    return r;
}

// A signal that has a row keeps its first handler and argument, and the caller is not told. The
// order list starts out as the order of registration.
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
    // Hooked and row indexes drift apart once a direct row is added: after ten hooked rows and one
    // direct row, the next hooked signal gets hooked index 10 and row 11. The stub must therefore
    // be given h, not i.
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
    // Guards against a stale index, for instance after the context was cleared; 0 goes back as the
    // result.
    if (index >= ctx.hooked_count)
        return 0;
    // The argument is read at dispatch, so one replaced by cmnos_thread_signal_handler_set takes
    // effect the next time the signal runs.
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
    // The caller's node is linked in, not copied. It must stay alive while it is on the list, and
    // since its next field is overwritten it can be on one list at a time.
    node->next = *head;
    *head = node;
}

// Passes mask bit 0 and signal 0, so only nodes whose mask has bit 0 set are called for the wait
// events.
uint32_t wlan_thread_notify(uint32_t thread_id, uint32_t event) { return notify_walk(thread_id, event, 1, 0); }

uint32_t wlan_thread_notify_bit(uint32_t thread_id, uint32_t event, uint32_t signal)
{
    uint32_t b = signal_bit_of(signal);
    // A signal without a bit gives an empty mask, which matches no node, so no callback runs and
    // the result is 0.
    return notify_walk(thread_id, event, b < 64 ? 1ull << b : 0, signal);
}

cmnos_thread_blk *wlan_thread_handle_get(uint32_t thread_id)
{
    // ctx_begin fills in the block when a body starts; before that, or for an id out of range, the
    // result is null.
    return thread_id < CMNOS_THREAD_IDS ? wlan_thread_sig_ctxs[thread_id].blk : nullptr;
}

// Edits the table but starts no thread itself, so it has to come before the table is used to start
// them. wlan_thread_tbl_reset puts the flag back to 1.
void wlan_thread_pktgen_enable(void)
{
    for (wlan_thread_desc_t &d : wlan_thread_desc) {
        if (d.id == WLAN_THREAD_ID_PKTGEN)
            d.not_started = 0;
    }
}

// Running signal loops were handed the row arrays cleared here, so no WLAN body may be running.
// Unlike ctx_begin this also empties the notification lists; their nodes are unlinked, not freed.
void wlan_thread_tbl_reset(void)
{
    memcpy(wlan_thread_desc, k_desc, sizeof(k_desc));
    memset(wlan_thread_sig_ctxs, 0, sizeof(wlan_thread_sig_ctxs));
    memset(wlan_thread_slow_hist, 0, sizeof(wlan_thread_slow_hist));
    wlan_thread_slow_idx = 0;
    wlan_thread_slow_dispatch_ticks = 2000001u;
    wlan_rt_pdev_timer_period_us = 100000u;
    wlan_tx_compl_ctx = nullptr;
    plat_rri_request_reset();
}

// In microseconds, so 100 ms. A change takes effect the next time the timer is armed.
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
    // A second device set-up may find the timer still armed, so it is taken off before its
    // function is set again.
    cmnos_timer_disarm(&p->timer);
    cmnos_timer_setfn(&p->timer, wal_rt_pdev_timer_hdlr, p);
    // Flag 1 says that the timer is set up, and wlan_rt_pdev_event_handler ignores events without
    // it. It has to be set before the handler is registered.
    p->timer_flags |= 1u;
    wal_pdev_register_event_handler(p, wlan_rt_pdev_event_handler, WAL_PDEV_EVT_CHAN | WAL_PDEV_EVT_UP);
    cmnos_timer_arm(&p->timer, wlan_rt_pdev_timer_period_us, 1);
    // Flag 8 follows the timer's armed state: set after each arm and cleared with the disarm in
    // the event handler.
    p->timer_flags |= 8u;
}

void wlan_rt_pdev_event_handler(void *arg, uint32_t event, const uint32_t *words)
{
    auto *p = static_cast<wal_rt_pdev *>(arg);
    if (p == nullptr || words == nullptr || !(p->timer_flags & 1u))
        return;
    // The fourth word is read whatever the event is, so a sender must supply at least four words.
    const uint32_t w3 = words[3];
    if (event == WAL_PDEV_EVT_CHAN && (w3 == 1 || w3 == 3)) {
        if (p->timer_flags & 8u) {
            cmnos_timer_disarm(&p->timer);
            p->timer_flags &= ~8u;
        }
        p->timer_flags |= 4u;
        // The second timer is touched only when its timer, handler and period are all set, which
        // is the same condition as for arming it below.
        if (p->second_timer != nullptr && p->second_handler != 0 && p->second_period != 0)
            cmnos_timer_disarm(p->second_timer);
    } else if (event == WAL_PDEV_EVT_UP && w3 == 2) {
        // Arms only with flag 2 set and flag 8 clear. Flags 0x0B (running) become 0x07 after a
        // channel event; 0x07 & 0x0A is 2, so the timer is armed and the flags end as 0x0B. A
        // second up event gives 0x0A here and does not arm it twice.
        if ((p->timer_flags & 0x0Au) == 2u) {
            cmnos_timer_arm(&p->timer, wlan_rt_pdev_timer_period_us, 1);
            p->timer_flags |= 8u;
        }
        p->timer_flags &= ~4u;
        // The 16-bit subtraction makes one compare test both ends of the range 5925 to 7125 MHz:
        // 7125 gives 1200 and passes, 7126 gives 1201 and fails, and 5924 wraps to 65535 and
        // fails.
        if (p->second_timer != nullptr && p->second_handler != 0 && p->second_period != 0 &&
            static_cast<uint16_t>(p->chan_mhz - 5925u) <= 1200u && (p->caps & 8u)) {
            // The period is in milliseconds and the timer takes microseconds. Widening before the
            // multiplication keeps a large period from overflowing 32 bits.
            cmnos_timer_arm(p->second_timer, static_cast<uint64_t>(p->second_period) * 1000u, 1);
            whalXmitSetTxPowerLimits(1);
        }
    }
}

uint32_t wlan_thread_dev_ready(void *arg)
{
    auto *dev = static_cast<wal_dev_rec *>(arg);
    // One handler stands in the rows of several threads, so the work is chosen by the thread it
    // runs on.
    const uint32_t id = cmnos_thread_get_current_id();
    PCIE_LOG(3, 4, "wlan_thread_dev_ready: thread %d pdevs %d", id, dev != nullptr ? dev->pdev_count : 0u);
    switch (id) {
    case 0: return htt_tgt_dev_ready_sig_hdlr(dev);
    case 1: {
        // Without a device the loop runs once with a null pdev, which wlan_rt_pdev_timer_setup
        // returns from at once.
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
        wal_pdev_register_event_handler(dev, wal_tx_send_pdev_event_hdlr, WAL_PDEV_EVT_UP);
        return 0;
    // The packet generator and memory-DPD bodies add no device-ready row, so a call from their ids
    // is recorded as an error.
    default: cmnos_error_trace_record(); return 0;
    }
}

void wlan_tx_de_dev_ready(void *arg)
{
    auto *dev = static_cast<wal_dev_rec *>(arg);
    wal_tx_de.wdog_count = 0;
    /* A later device set-up finds the watchdog perhaps armed: off its
     * list first, so that the set-up does not cut the list. */
    cmnos_timer_disarm(&wal_tx_de.wdog_timer);
    cmnos_timer_setfn(&wal_tx_de.wdog_timer, wal_tx_de_wdog_timer_hdlr, nullptr);
    // The watchdog is set up even without a device or pdevs, but mode and enable then keep their
    // earlier values.
    if (dev == nullptr || dev->pdev_count == 0)
        return;
    wal_tx_de.mode = WLAN_TX_DE_MODE;
    wal_tx_de.enable = 1;
    // A non-zero tx_de_skip ends the loop before its first turn, leaving the pdev words alone. A
    // pdev count above WAL_RT_PDEVS is cut to the size of the loop's limit.
    for (uint32_t i = 0; i < dev->pdev_count && i < WAL_RT_PDEVS && dev->tx_de_skip == 0; i++) {
        wal_rt_pdev *p = dev->pdev[i];
        if (p != nullptr)
            p->tx_de_words[0] = p->tx_de_words[1] = WLAN_TX_DE_PDEV_WORD;
    }
}

// Any non-zero result is turned into 2, which the stub hands back to the signal loop.
uint32_t wlan_tac_tx_compl_dsr(void *ctx) { return tx_send_completion_dsr_hdlr(ctx) != 0 ? 2u : 0u; }

void wlan_tx_compl_isr(uint32_t source)
{
    /* Runs on the interrupt's own thread: the context is read once. */
    void *ctx = __atomic_load_n(&wlan_tx_compl_ctx, __ATOMIC_ACQUIRE);
    // A null context means that no completion path is set up, as after wlan_thread_tbl_reset.
    if (source != WLAN_TX_COMPL_SRC || ctx == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    tx_send_completion_isr_hdlr_wrapper(ctx, 0);
}

void wlan_offload_prio_apply(void)
{
    cmnos_thread_blk *b = wlan_thread_sig_ctxs[3].blk;
    // Does nothing while thread 3 has no block, or when its stored priority equals WLAN RT0's.
    if (b == nullptr || wlan_thread_sig_ctxs[3].priority == wlan_thread_sig_ctxs[1].priority)
        return;
    kora_thread_set_priority(static_cast<kora_thread_t>(b->kora_tid),
                             static_cast<int32_t>(wlan_thread_sig_ctxs[3].priority));
}

// The name must match k_desc, and the id fixed inside the body must match that row's id; otherwise
// the body would run with another thread's block or context.
void wlan_be_thread_init(void *) { be_body(own_block("WLAN BE")); }
void wlan_tac_thread_init(void *) { tac_body(own_block("WLAN TAC0")); }
void wlan_hif_thread_init(void *) { hif_body(own_block("WLAN_HIF")); }
void wlan_tx_de_thread_init(void *) { tx_de_body(own_block("WLAN_TX_DE")); }
void wlan_tqm_thread_init(void *) { tqm_body(own_block("WLAN_TQM")); }
void wlan_pktgen_thread_init(void *) { pktgen_body(own_block("PKTGEN")); }
void wlan_thread_mem_dpd_init(void *) { body_by_name("WLAN_MEM_DPD", 9); }

/* The real-time body runs on the calling thread's own block and id. */
void wlan_thread_entry_rt(void *)
{
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (blk == nullptr)
        cmnos_assert_fail("rt_thread", "wlan_thread_entry_rt", 1410);
    // These handlers are registered here because rt_body does not return.
    wlan_thread_comm_func_register(PLAT_MSG_WLAN_CFG, reinterpret_cast<void *>(plat_wlan_cfg_msg_handler));
    wlan_thread_comm_func_register(PLAT_MSG_PHY_CAL, reinterpret_cast<void *>(plat_phy_cal_msg_handler));
    wlan_thread_comm_func_register(PLAT_MSG_BRELDIAG, reinterpret_cast<void *>(plat_breldiag_msg_handler));
    // The id indexes the contexts and the set-up table, so one out of range falls back to 1, which
    // also brings in the WAL's rows and interrupts.
    rt_body(blk, blk->thread_id < CMNOS_THREAD_IDS ? blk->thread_id : 1);
}

void plat_rri_request_raise(void)
{
    auto *blk = static_cast<cmnos_thread_blk *>(plat_rri_req_blk);
    // Before rt_body has stored its block no signal is raised; a request from that time is picked
    // up through the pending flag.
    if (blk != nullptr)
        cmnos_thread_signal_raise(blk, PLAT_RRI_REQ_SIGNAL);
}

void cmnos_thread_irq_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t bit)
{
    if (thread == nullptr)
        return;
    // The address of the block's signal word is handed over, so the block has to outlive the
    // binding.
    cmnos_intr_thread_bind(irq, thread->thread_id, &thread->sig, bit);
}

// Despite the parameter's name, what is replaced is the argument of the signal's handler; the
// handler function stays as registered. 0xFF stands for no signal.
void cmnos_thread_signal_handler_set(uint32_t thread_id, uint32_t bit, void *handler)
{
    if (bit == 0xFFu || thread_id >= CMNOS_THREAD_IDS)
        return;
    wlan_thread_sig_ctx &ctx = wlan_thread_sig_ctxs[thread_id];
    bool matched = false;
    for (uint32_t i = 0; i < ctx.hooked_count; i++) {
        if (signal_bit_of(ctx.hooked[i].signal) == bit) {
            ctx.hooked[i].arg = handler;
            matched = true;
        }
    }
    // A hooked signal must stop here: its row's argument is the index the stub needs, and writing
    // a pointer over it would make the dispatch fail its range check. Only direct rows are changed
    // below.
    if (matched)
        return;
    for (uint32_t i = 0; i < ctx.row_count; i++) {
        if (signal_bit_of(ctx.rows[i].signal) == bit)
            ctx.rows[i].arg = handler;
    }
}

void cmnos_intr_handler_set(uint32_t irq, void *handler)
{
    cmnos_intr_handler_store(irq, handler);
    uint32_t thread_id = 0, bit = 0;
    // Reaches the row only when the interrupt is already bound; otherwise the handler is just
    // stored. A null handler is stored too, but leaves the row's argument as it was.
    if (handler != nullptr && cmnos_intr_binding_get(irq, &thread_id, &bit))
        cmnos_thread_signal_handler_set(thread_id, bit, handler);
}
