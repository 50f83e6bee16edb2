/*
 * The least signal-row and message handlers of the WLAN thread bodies (see
 * wal_thread_sigs.h).
 */
#include "pcie_radio/wal/wal_thread_sigs.h"

#include <cstring>
#include <tuple>
#include <utility>

#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/trace/hw_trc_cfg.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/wal/wal_mac_intr.h"
#include "pcie_radio/wal/wal_tx_send.h"

// Signal and message handlers for the WLAN threads mostly record that they ran: each stores its
// argument in a slot for its kind or message id and then raises that slot's counter. The getters
// read the slots back from any thread, relying on the counter being published after the argument.
// A few handlers also do real work, such as running the UMAC dispatch, passing on a transmit
// completion or stopping the hardware trace. Interrupt binding is here too, tying an interrupt to
// a thread and signal.
wal_tx_ctx_t wal_tx_ctx;
// This holds the context's address from the start, and wal_thread_sigs_reset leaves it alone while
// clearing the context it points to.
void *wal_tx_ctx_word = &wal_tx_ctx;
void *wal_dev_rec_word;
uint32_t wal_rx_ctx_word;
uint32_t wal_dev_ctx_word2;

namespace {

uint32_t g_calls[WAL_SIG_KINDS];
void *g_last[WAL_SIG_KINDS];
uint32_t g_coex_exits;
uint32_t g_msg_calls[WAL_THREAD_MSG_IDS];
uint64_t g_msg_last[WAL_THREAD_MSG_IDS];

// The argument is stored before the release increment, so a reader that first sees the new count
// through wal_sig_calls then finds this argument or a later one. The kind is not range-checked, so
// callers must pass one below WAL_SIG_KINDS. The 0 returned becomes the result of most signal
// handlers here.
uint32_t count(wal_sig_kind k, void *arg)
{
    __atomic_store_n(&g_last[k], arg, __ATOMIC_RELAXED);
    __atomic_add_fetch(&g_calls[k], 1u, __ATOMIC_RELEASE);
    return 0;
}

// The message id is a template parameter because the handler signature has no room for it: each id
// gets its own function, bound to its own slot. Only the first of the three words is kept.
template <uint32_t Id>
void msg_of(void *, uint64_t a, uint64_t, uint64_t)
{
    __atomic_store_n(&g_msg_last[Id], a, __ATOMIC_RELAXED);
    __atomic_add_fetch(&g_msg_calls[Id], 1u, __ATOMIC_RELEASE);
}

// Expanding the id list gives an array in which entry n is msg_of<n>, so the table follows
// WAL_THREAD_MSG_IDS without a hand-written list.
template <uint32_t... Ids>
struct msg_table {
    static constexpr wal_msg_fn_t fns[sizeof...(Ids)] = {msg_of<Ids>...};
};

template <uint32_t... I>
constexpr auto make_table(std::integer_sequence<uint32_t, I...>)
{
    return msg_table<I...>{};
}
constexpr auto k_msgs = make_table(std::make_integer_sequence<uint32_t, WAL_THREAD_MSG_IDS>{});

}  // namespace

uint32_t wal_sig_calls(wal_sig_kind k)
{
    // An out-of-range kind reads as 0, the same as a kind that has not been signalled.
    return k < WAL_SIG_KINDS ? __atomic_load_n(&g_calls[k], __ATOMIC_ACQUIRE) : 0;
}
void *wal_sig_last_arg(wal_sig_kind k)
{
    // A null result can mean no signal yet, a null argument or a bad kind; wal_sig_calls tells the
    // first from the second.
    return k < WAL_SIG_KINDS ? __atomic_load_n(&g_last[k], __ATOMIC_ACQUIRE) : nullptr;
}

uint32_t wal_rt_notify_sig_hdlr(void *a) { return count(WAL_SIG_RT_NOTIFY, a); }
uint32_t tx_send_process_compl_status_hdlr(void *a) { return count(WAL_SIG_TX_COMPL_STATUS, a); }
uint32_t wal_dev_sig_hdlr(void *a) { return count(WAL_SIG_DEV, a); }
uint32_t wal_dfs_radar_sig_hdlr(void *a) { return count(WAL_SIG_DFS_RADAR, a); }
uint32_t wal_dfs_phyerr_sig_hdlr(void *a) { return count(WAL_SIG_DFS_PHYERR, a); }
uint32_t wal_spectral_scan_sig_hdlr(void *a) { return count(WAL_SIG_SPECTRAL_SCAN, a); }
uint32_t wal_spectral_report_sig_hdlr(void *a) { return count(WAL_SIG_SPECTRAL_RPT, a); }
uint32_t wal_paprd_dpd_sig_hdlr(void *a) { return count(WAL_SIG_PAPRD_DPD, a); }
uint32_t wal_core_sig_hdlr(void *a) { return count(WAL_SIG_CORE, a); }
uint32_t wal_dev_intr_sig_hdlr(void *a)
{
    (void)count(WAL_SIG_DEV_INTR, a);
    // The signal is counted before the dispatch runs, so a raised count does not mean that the
    // UMAC work is finished.
    return wal_umac_intr_dispatch();
}

// An interrupt is bound to its thread and signal before it is enabled, so that one arriving at
// once already has a receiver.
void wal_intr_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t signal)
{
    /* The service routine once per image (the threads start again at each
     * mode change); the interrupt's handler word is left as it is (the
     * platform's stop may have parked it). */
    if (irq >= 64 || (__atomic_load_n(&cmnos_intr_state.registered, __ATOMIC_ACQUIRE) & 1ull << irq) == 0)
        cmnos_gsli_register_isr(irq);
    cmnos_thread_irq_bind(irq, thread, signal);
    (void)cmnos_intr_enable(irq);
}
uint32_t wal_idle_sig_hdlr(void *a) { return count(WAL_SIG_IDLE, a); }
uint32_t wal_rtt_sig_hdlr(void *a) { return count(WAL_SIG_RTT, a); }
uint32_t wal_rx_pktgen_mode(void *a) { return count(WAL_SIG_RX_PKTGEN, a); }
uint32_t wal_rtt_be_sig_hdlr(void *a) { return count(WAL_SIG_RTT_BE, a); }
uint32_t wal_tx_de_sig_hdlr(void *a) { return count(WAL_SIG_TX_DE, a); }
uint32_t wal_release_ring_sig_hdlr(void *a) { return count(WAL_SIG_RELEASE_RING, a); }
uint32_t wal_phy_sig_hdlr(void *a) { return count(WAL_SIG_PHY, a); }
// Unlike what the name suggests, this only counts the signal and returns 0; it stops nothing.
uint32_t whal_debug_test_panic(void *a) { return count(WAL_SIG_PANIC_TEST, a); }
uint32_t wal_tqm_sig_hdlr(void *a) { return count(WAL_SIG_TQM, a); }
uint32_t wal_tqm_process_status_ring_fail(void *a) { return count(WAL_SIG_TQM_RING_FAIL, a); }
uint32_t wal_tqm_dispatch_sig_hdlr(void *a) { return count(WAL_SIG_TQM_DISPATCH, a); }
uint32_t wal_tac_notify_sig_hdlr(void *a) { return count(WAL_SIG_TAC_NOTIFY, a); }
uint32_t wal_tx_tac_sig_hdlr(void *a) { return count(WAL_SIG_TX_TAC, a); }
uint32_t sched_tac_sig_hdlr(void *a) { return count(WAL_SIG_SCHED, a); }
uint32_t _ar_wal_peer_tidq_empty(void *a) { return count(WAL_SIG_TIDQ_EMPTY, a); }
uint32_t sched_algo_tqm_trigger_hdlr(void *a) { return count(WAL_SIG_TQM_TRIGGER, a); }
uint32_t cbf_mimo_ctrl(void *a) { return count(WAL_SIG_CBF_MIMO, a); }
uint32_t wal_monitor_yield_trigger(void *a) { return count(WAL_SIG_MON_YIELD, a); }
uint32_t wal_monitor_policy_enforce_trigger(void *a) { return count(WAL_SIG_MON_POLICY, a); }
uint32_t sched_algo_pktlog_copy_done_sig(void *a)
{
    PCIE_LOG(3, 1, "SCHED_ALGO: PKTLOG : copy done signal from HIF rcvd ");
    return count(WAL_SIG_PKTLOG_DONE, a);
}
uint32_t wal_beacon_sig_hdlr(void *a) { return count(WAL_SIG_BEACON, a); }
uint32_t wal_tx_flush_sig_hdlr(void *a) { return count(WAL_SIG_TX_FLUSH, a); }
uint32_t wal_pktgen_tx_sig_hdlr(void *a) { return count(WAL_SIG_PKTGEN_TX, a); }
uint32_t tx_complete_intr_handler(void *a) { return count(WAL_SIG_TX_COMPL_INTR, a); }

void wal_coex_thread_exit(void) { __atomic_add_fetch(&g_coex_exits, 1u, __ATOMIC_RELEASE); }
uint32_t wal_coex_exits(void) { return __atomic_load_n(&g_coex_exits, __ATOMIC_ACQUIRE); }

// The result must be checked before it is called, as an id at or above WAL_THREAD_MSG_IDS gives
// null.
wal_msg_fn_t wal_thread_msg_hdlr(uint32_t id) { return id < WAL_THREAD_MSG_IDS ? k_msgs.fns[id] : nullptr; }
uint32_t wal_thread_msg_calls(uint32_t id)
{
    return id < WAL_THREAD_MSG_IDS ? __atomic_load_n(&g_msg_calls[id], __ATOMIC_ACQUIRE) : 0;
}
uint64_t wal_thread_msg_last(uint32_t id)
{
    // A 0 may also be a real first word, so check wal_thread_msg_calls to know whether a message
    // came.
    return id < WAL_THREAD_MSG_IDS ? __atomic_load_n(&g_msg_last[id], __ATOMIC_ACQUIRE) : 0;
}

// The named handlers from here on share their slot with the table entry of the same id, so a call
// by either route shows up in one counter. The ids are fixed and unchecked, so WAL_THREAD_MSG_IDS
// must stay above 148, the highest used.
void _wal_rtt_mt_cb(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<39>(p, a, b, c); }
void _wal_peer_del_msg_hdlr(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<9>(p, a, b, c); }
void thermal_suspend_msg_hdlr(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<84>(p, a, b, c); }
void thermal_resume_msg_hdlr(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<85>(p, a, b, c); }
void wlan_thermal_mgr_msg_hdlr(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<148>(p, a, b, c); }
void pn_alloc(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<110>(p, a, b, c); }
void wal_tx_de_thread_hook(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<79>(p, a, b, c); }
void tx_send_tac_compl_msg_hdlr(void *p, uint64_t a, uint64_t b, uint64_t c)
{
    // The completion is passed on before the message is counted, so whoever sees the count sees
    // that work done. The table's entry 29 only records and does not make this call.
    tx_send_tac_compl_msg(a);
    msg_of<29>(p, a, b, c);
}
void tx_send_stop_mu_edca_timer(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<107>(p, a, b, c); }
void wal_dfs_suspend_msg_hdlr(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<128>(p, a, b, c); }
void wal_wmmac_addts_delts(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<96>(p, a, b, c); }
void pktgen_calc_aggr_size(void *p, uint64_t a, uint64_t b, uint64_t c) { msg_of<80>(p, a, b, c); }
void wal_hw_trace_stop_msg_hdlr(void *p, uint64_t a, uint64_t b, uint64_t c)
{
    // Here the count comes first, so it shows that the stop message arrived, not that the trace
    // has stopped.
    msg_of<124>(p, a, b, c);
    hw_trc_stop_msg(a);
}

// Each slot is cleared by its own relaxed store, so the reset is not one atomic step: a handler
// running meanwhile can leave a count or argument behind. The context at the end is cleared by a
// plain assignment, which must not overlap with another thread's use of it.
void wal_thread_sigs_reset(void)
{
    for (uint32_t k = 0; k < WAL_SIG_KINDS; k++) {
        __atomic_store_n(&g_calls[k], 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_last[k], nullptr, __ATOMIC_RELAXED);
    }
    for (uint32_t i = 0; i < WAL_THREAD_MSG_IDS; i++) {
        __atomic_store_n(&g_msg_calls[i], 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_msg_last[i], uint64_t{0}, __ATOMIC_RELAXED);
    }
    __atomic_store_n(&g_coex_exits, 0u, __ATOMIC_RELAXED);
    wal_dev_rec_word = nullptr;
    wal_rx_ctx_word = 0;
    wal_dev_ctx_word2 = 0;
    wal_tx_ctx = {};
}
