/*
 * The coex engine's attach, its owner thread and deferred calls, and the
 * two managers (wal_coex_main.cpp); the scheduler, system update and sleep
 * votes the managers call (wal_coex_sched.cpp).
 *
 * wal_coex_attach runs once from the WAL soc attach on "WLAN BE".  The
 * managers run on the coex owner thread: the WAL thread of MAC 0's pdev
 * while the coex MAC is 0, else the calling thread.  A call entered on
 * another WLAN thread posts itself to the owner as thread message 11.
 */
#pragma once

#include <cstdint>

#include "wlan/coex/wal_coex_dev.h"

struct cmnos_thread_blk;

#define WAL_COEX_DEFERRED_MSG 11u
#define WLAN_COEX_DEFERRED_MSG 12u

/* Deferred call ids. */
#define WAL_COEX_DC_DATA_NOTIFY 1u
#define WAL_COEX_DC_BT_STATUS 2u
#define WAL_COEX_DC_BT_STATUS2 3u
#define WAL_COEX_DC_CAL_STIMULUS 4u
#define WAL_COEX_DC_INTVL_EXPIRY 5u
#define WAL_COEX_DC_CAL_TIMER 6u
#define WAL_COEX_DC_SLOT_GUARD 7u
#define WAL_COEX_DC_CTS2S_SEQ 9u
#define WAL_COEX_DC_TIMER_ARM 11u
#define WAL_COEX_DC_TIMER_CANCEL 12u
#define WAL_COEX_DC_CRIT_TOGGLE 14u
#define WAL_COEX_DC_SYNCOCS 20u
#define WAL_COEX_DC_OCS_HOLD 21u /* the OCS-hold timer: argument 0 arm, 1 expiry */

struct wal_coex_deferred_call {
    uint32_t id;
    uint32_t arg[3];
};
static_assert(sizeof(wal_coex_deferred_call) == 16, "a deferred call is 16 bytes");

/* Attaches the coex engine to the soc: every block with its defaults, the
 * channel-change context, the MCI callbacks and message 11. */
void wal_coex_attach(wal_soc *soc, const wal_channel *chan);
/* The image's MCI start after the soc attach: the MCI interface
 * configured, the coex band from the start channel and the MCI powered up
 * (which brings the link up and starts the handshake with BT). */
void wal_coex_mci_start(const wal_channel *chan);
/* Drops every block pointer of the engine (tests whose arenas start over);
 * the arenas keep the memory. */
void wal_coex_engine_forget(void);
/* Called by the platform before power-down: with the engine attached and
 * coex enabled, makes the MCI block reachable and powers the coex
 * controller down. */
void wal_coex_cxc_power_down_hook(void);
/* The channel of the last attach (0 MHz before it) and its band. */
uint32_t wal_coex_start_mhz(void);
uint32_t wal_coex_start_band(void);

/* The thread that owns coex work (null: run on the caller). */
cmnos_thread_blk *wal_coex_owner_thread(uint32_t mac);
/* True when the caller must post call instead of running it: it is a WLAN
 * thread other than the owner.  Posts it (kind 1: message 11, else 12). */
bool wal_coex_defer(uint32_t id, uint32_t a1, uint32_t a2, uint32_t a3);
uint32_t wal_coex_post_deferred(cmnos_thread_blk *thread, const wal_coex_deferred_call *rec, uint32_t length,
                                uint32_t kind);
void wal_coex_deferred_dispatch(void *arg, void *payload, uint16_t length);

/* The BT slot guard (deferred call 7): programs the MAC coex layer's slot
 * guard with BT's busy time when BT's next activity is near; it counts its
 * runs and the thread of the last one. */
void wal_coex_bt_slot_guard(uint32_t arg);
/* The slot guard's work on the owner thread (wal_coex_sched.cpp). */
void wal_coex_slot_guard_run(uint32_t arg);
uint32_t wal_coex_slot_guard_runs(void);
uint32_t wal_coex_slot_guard_thread(void);
void wal_coex_timer_arm(uint32_t us);
void wal_coex_timer_cancel(void);

/* The managers. */
void WAL_COEX_CONFIG_MGR(wal_pdev *pdev, uint32_t stimulus);
void WAL_COEX_MNGR(uint32_t stimulus, uint32_t reason, uint32_t mac_bm);
void wal_coex_apply_update_result(wal_coex_mac_state *ms, uint32_t result);
void wal_coex_policy_exit(void);
/* The five MAC coex interrupt services as DSRs on the interrupt
 * multiplexer's inputs 0xFF000000 (BMH), 0xFF000003 (LMH), 0xFF000004
 * (MCIM), 0xFF000005 (PMH) and 0xFF000006 (SMH, not in firmware mode 1);
 * the poll runs all five. */
void wal_coex_intr_attach(void);
void wal_coex_intr_poll(void);
/* The MAC's aggregation time limit into the MAC coex layer. */
void wal_coex_aggr_lim_apply(wal_coex_mac_state *ms);
/* The WLAN summary record, built as stimulus 2 builds it. */
void wal_coex_wlan_summary_build(uint8_t *rec12);

/* ---- scheduler, system update and sleep votes (wal_coex_sched.cpp) ---------------------- */

/* The scheduling pass (wal_coex_sched_ops.h): sched_req 0, 1, 2 or 5 and a
 * requested length in microseconds (all ones: none); the pass's status. */
uint32_t WAL_COEX_SCHEDULER(wal_coex_mac_state *ms, uint32_t sched_req, uint32_t next_us);
void wal_coex_sched_req(wal_coex_mac_state *ms, uint32_t request);
void wal_coex_scheduler_kick(wal_coex_mac_state *ms);
/* The system update (wal_coex_sysupd.cpp): 0 while coex is off, 1 when
 * the MAC has no 2.4 GHz need, 5 while the MAC is not active; when coex
 * is needed, the policy's result (2, 3, 6 or 7) for
 * wal_coex_apply_update_result. */
uint32_t COEX_SYSTEM_UPDATE(wal_coex_mac_state *ms, uint32_t stimulus);
/* A sleep vote (wal_coex_sleep.cpp): vote 1 keeps the coex MAC awake for
 * reason (0-16), vote 0 withdraws it; 0, or -1 when the application was
 * refused. */
int32_t WAL_COEX_SLEEP(uint32_t vote, uint32_t mac, uint32_t reason, uint32_t arg);
/* 1 while some reason keeps the MAC awake. */
uint32_t wal_coex_sleep_vote_get(uint32_t mac);
uint32_t wal_coex_sched_requests(void);
/* The BT group priorities, as two (id, priority) pairs (any number of
 * pairs up to five: wal_coex_send_group_prio_n, wal_coex_sched_ops.h). */
void wal_coex_send_group_prio(uint32_t id1, uint32_t p1, uint32_t id2, uint32_t p2);
/* Applies weight group g with a reason (wal_coex_set_weights) and records it. */
void wal_coex_weight_group_apply(uint32_t group, uint32_t reason);

/* ---- antenna-sharing status and the factory test (wal_coex_asd.cpp) ------------------------ */

struct wal_coex_asd_rec {
    uint32_t result;
    uint32_t status; /* BT's bytes 6 to 9; byte 0 the status byte */
    uint8_t local_grant;
    uint8_t tx_reason, rx_reason;
    uint8_t spare;
    uint8_t ml_digest;
    uint32_t indications; /* ASD status indications sent */
};
struct wal_coex_ftm_rec {
    uint8_t allocated;
    uint8_t running;
    uint8_t mode; /* 2 transmit, 3 receive */
    uint32_t mhz;
    uint32_t result;
    uint32_t last_reason; /* the manager's last reason raised */
};
wal_coex_asd_rec *wal_coex_asd_get(void);
wal_coex_ftm_rec *wal_coex_ftm_get(void);
/* Both records zeroed (the attach). */
void wal_coex_asd_reset(void);
/* BT's ASD status (opcode 65, the 16-byte GPM): 0 when BT's grant bits
 * agree with the local grant byte, else -1; the evaluation runs either way. */
int32_t wal_coex_asd_status_rx(const uint8_t *m);
void WAL_COEX_BT_ML(void);
void wal_coex_ftm_init(void);
/* The factory test's state (2/4 start, 3/5 stop) on frequency mhz. */
void wal_coex_ftm_state_update(uint32_t state, uint32_t mhz);
uint32_t wal_coex_ftm_running(void);
