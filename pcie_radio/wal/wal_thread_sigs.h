/*
 * The signal-row and message handlers the WLAN thread bodies of the
 * PCIe-radio image register (source wal_thread_sigs), in their least
 * working form: each counts its calls and keeps the argument of its last
 * call, and returns what its row needs (0, go on with the next row).  The
 * scheduler's rows of WLAN TAC0 are here too: this image carries its own.
 *
 * Counters are written on the WLAN threads and read by anyone (atomics).
 */
#pragma once

#include <cstdint>

enum wal_sig_kind : uint32_t {
    WAL_SIG_RT_NOTIFY,       /* RT0 59 */
    WAL_SIG_TX_COMPL_STATUS, /* RT0 5, TX_DE 1 */
    WAL_SIG_DEV,             /* RT0 0 */
    WAL_SIG_DFS_RADAR,       /* RT0 16 */
    WAL_SIG_DFS_PHYERR,      /* RT0 17 */
    WAL_SIG_SPECTRAL_SCAN,   /* RT0 19 */
    WAL_SIG_SPECTRAL_RPT,    /* RT0 20 */
    WAL_SIG_PAPRD_DPD,       /* RT0 27 */
    WAL_SIG_CORE,            /* RT0 3 */
    WAL_SIG_DEV_INTR,        /* RT0 24 */
    WAL_SIG_IDLE,            /* RT0 15, 23; TX_DE 5 */
    WAL_SIG_RTT,             /* RT0 22 */
    WAL_SIG_RX_PKTGEN,       /* BE 0 */
    WAL_SIG_RTT_BE,          /* BE 6 */
    WAL_SIG_TX_DE,           /* TX_DE 0 */
    WAL_SIG_RELEASE_RING,    /* TX_DE 4 */
    WAL_SIG_PHY,             /* TX_DE 8, 6 */
    WAL_SIG_PANIC_TEST,      /* TX_DE 7 */
    WAL_SIG_TQM,             /* TQM 6, 1, 3, 4, 0, 2 */
    WAL_SIG_TQM_RING_FAIL,   /* TQM 5 */
    WAL_SIG_TQM_DISPATCH,    /* TQM 8 */
    WAL_SIG_TAC_NOTIFY,      /* TAC0 59 */
    WAL_SIG_TX_TAC,          /* TAC0 2 to 15 but 1 */
    WAL_SIG_SCHED,           /* TAC0 24, 29, 34, 33, 23, 27 */
    WAL_SIG_TIDQ_EMPTY,      /* TAC0 25 */
    WAL_SIG_TQM_TRIGGER,     /* TAC0 22 */
    WAL_SIG_CBF_MIMO,        /* TAC0 32 */
    WAL_SIG_MON_YIELD,       /* TAC0 28 */
    WAL_SIG_MON_POLICY,      /* TAC0 35 */
    WAL_SIG_PKTLOG_DONE,     /* TAC0 30 */
    WAL_SIG_BEACON,          /* TAC0 20 */
    WAL_SIG_TX_FLUSH,        /* TAC0 55 */
    WAL_SIG_PKTGEN_TX,       /* PKTGEN 3 */
    WAL_SIG_TX_COMPL_INTR,   /* PKTGEN's interrupt 3 */
    WAL_SIG_KINDS
};

/* The contexts the rows hand their handlers. */
struct wal_tx_ctx_t {
    uint32_t word;
};
extern wal_tx_ctx_t wal_tx_ctx;    /* the WAL transmit context */
extern void *wal_tx_ctx_word;      /* the word that names it */
extern void *wal_dev_rec_word;     /* the WAL device-record word */
extern uint32_t wal_rx_ctx_word;   /* the WAL receive context */
extern uint32_t wal_dev_ctx_word2; /* the second WAL context word */

uint32_t wal_sig_calls(wal_sig_kind kind);
void *wal_sig_last_arg(wal_sig_kind kind);

uint32_t wal_rt_notify_sig_hdlr(void *tx_ctx);
uint32_t tx_send_process_compl_status_hdlr(void *tx_ctx);
uint32_t wal_dev_sig_hdlr(void *ctx);
uint32_t wal_dfs_radar_sig_hdlr(void *blk);
uint32_t wal_dfs_phyerr_sig_hdlr(void *blk);
uint32_t wal_spectral_scan_sig_hdlr(void *blk);
uint32_t wal_spectral_report_sig_hdlr(void *blk);
uint32_t wal_paprd_dpd_sig_hdlr(void *blk);
uint32_t wal_core_sig_hdlr(void *blk);
/* RT0's signal 24: the UMAC interrupt (wal_umac_intr_dispatch), counted. */
uint32_t wal_dev_intr_sig_hdlr(void *arg);
/* The UMAC interrupt and the RT0 signal the WAL binds it to. */
constexpr uint32_t WAL_INTR_UMAC = 28u, WAL_SIG_UMAC_INTR = 24u;
struct cmnos_thread_blk;
/* The WAL's interrupt bind: the interrupt's service routine registered,
 * the interrupt raising the thread's signal and enabled. */
void wal_intr_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t signal);
uint32_t wal_idle_sig_hdlr(void *blk);
uint32_t wal_rtt_sig_hdlr(void *arg);
uint32_t wal_rx_pktgen_mode(void *rx_ctx);
uint32_t wal_rtt_be_sig_hdlr(void *blk);
uint32_t wal_tx_de_sig_hdlr(void *dev_word);
uint32_t wal_release_ring_sig_hdlr(void *dev_word);
uint32_t wal_phy_sig_hdlr(void *arg);
uint32_t whal_debug_test_panic(void *arg);
uint32_t wal_tqm_sig_hdlr(void *blk);
uint32_t wal_tqm_process_status_ring_fail(void *blk);
uint32_t wal_tqm_dispatch_sig_hdlr(void *stub);
uint32_t wal_tac_notify_sig_hdlr(void *tx_ctx_word);
uint32_t wal_tx_tac_sig_hdlr(void *blk);
uint32_t sched_tac_sig_hdlr(void *arg);
uint32_t _ar_wal_peer_tidq_empty(void *arg);
uint32_t sched_algo_tqm_trigger_hdlr(void *arg);
uint32_t cbf_mimo_ctrl(void *arg);
uint32_t wal_monitor_yield_trigger(void *arg);
uint32_t wal_monitor_policy_enforce_trigger(void *arg);
uint32_t sched_algo_pktlog_copy_done_sig(void *arg);
uint32_t wal_beacon_sig_hdlr(void *arg);
uint32_t wal_tx_flush_sig_hdlr(void *arg);
uint32_t wal_pktgen_tx_sig_hdlr(void *blk);
/* The PKTGEN thread's transmit-complete interrupt handler. */
uint32_t tx_complete_intr_handler(void *arg);
/* RT0's exit callback (the coexistence layer's stop). */
void wal_coex_thread_exit(void);
uint32_t wal_coex_exits(void);

/* Messages (the call form of three 64-bit values): each id counts its own
 * arrivals and keeps its first value. */
#define WAL_THREAD_MSG_IDS 159u
typedef void (*wal_msg_fn_t)(void *arg, uint64_t a, uint64_t b, uint64_t c);
/* The counting handler of message id (null past the table). */
wal_msg_fn_t wal_thread_msg_hdlr(uint32_t id);
uint32_t wal_thread_msg_calls(uint32_t id);
uint64_t wal_thread_msg_last(uint32_t id);
void _wal_rtt_mt_cb(void *arg, uint64_t a, uint64_t b, uint64_t c);
void _wal_peer_del_msg_hdlr(void *arg, uint64_t a, uint64_t b, uint64_t c);
void thermal_suspend_msg_hdlr(void *arg, uint64_t a, uint64_t b, uint64_t c);
void thermal_resume_msg_hdlr(void *arg, uint64_t a, uint64_t b, uint64_t c);
void wlan_thermal_mgr_msg_hdlr(void *arg, uint64_t a, uint64_t b, uint64_t c);
void pn_alloc(void *arg, uint64_t a, uint64_t b, uint64_t c);
void wal_tx_de_thread_hook(void *arg, uint64_t a, uint64_t b, uint64_t c);
/* Message 29: the transmit completion's work for the code of a
 * (tx_send_tac_compl_msg), then counted like the others. */
void tx_send_tac_compl_msg_hdlr(void *arg, uint64_t a, uint64_t b, uint64_t c);
void tx_send_stop_mu_edca_timer(void *arg, uint64_t a, uint64_t b, uint64_t c);
void wal_dfs_suspend_msg_hdlr(void *arg, uint64_t a, uint64_t b, uint64_t c);
void wal_wmmac_addts_delts(void *arg, uint64_t a, uint64_t b, uint64_t c);
void pktgen_calc_aggr_size(void *arg, uint64_t a, uint64_t b, uint64_t c);
/* The hardware tracer's stop (RT0's message 124): runs the posted
 * section stop. */
void wal_hw_trace_stop_msg_hdlr(void *arg, uint64_t a, uint64_t b, uint64_t c);

void wal_thread_sigs_reset(void);
