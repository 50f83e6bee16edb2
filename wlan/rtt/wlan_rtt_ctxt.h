/*
 * Ranging (RTT) on the WLAN layer: the radio's ranging context and its
 * initiator contexts.
 *
 * One wlan_rtt_ctxt per radio, made by the ranging module's attach
 * (wlan_rtt_init).  A measurement request from the host leaves up to ten
 * initiator contexts (init_ctxt) in its slots; the initiator serves them
 * one at a time (curr_init), and each answer, report and error goes back
 * to the host through wlan_rtt_report.  Everything runs on the thread
 * that serves the ranging commands; timers and frame completions arrive
 * on the same thread, and nothing is locked.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/rtt/wlan_rtt_tlv_helper.h"

struct wlan_ctx;
struct wlan_vdev;
struct wlan_peer;
struct wlan_pm_arbiter;
struct wlan_pm_arb_client;
struct resmgr_chreq;
struct kbf;

#define RTT_MAX_INIT_CTXT 10u
#define RTT_NUM_MACS 2u
/* A context that holds no power vote (apart from every MAC id). */
#define RTT_PM_RELEASED 0xFFu
#define RTT_CLIENT_NONE 255u
#define RTT_NUM_CLIENTS 3u
#define RTT_REPORT_ERR_NONE 255u
#define RTT_PMAC_NONE 255u
#define RTT_VDEV_TYPE_ANY 7u
/* The words of the unit test's channel. */
#define RTT_UT_CHAN_WORDS 6u
#define RTT_REQ_ID_ANY 0xFFFFFFFFu
#define RTT_NULL_TX_FAIL_MAX 5u

/* wlan_rtt_ctxt.flags */
#define RTT_F_AGG_REPORT_RUNNING 0x01u
#define RTT_F_AGG_REPORT_SETUP 0x02u
#define RTT_F_CTX_STARTED 0x04u
#define RTT_F_SPS 0x08u
#define RTT_F_PM_VDEV_CHANGED 0x10u
#define RTT_F_STA_RESP 0x20u

/* init_ctxt.state_flags */
#define RTT_IF_SELF_ADDR_REG 0x01u
#define RTT_IF_REPETITIVE 0x02u
#define RTT_IF_CTX_FLAG 0x04u
#define RTT_IF_DONE_HANDLED 0x08u
#define RTT_IF_REPORT_BUF 0x10u
#define RTT_IF_WAIT_BURST 0x20u /* a multi-burst context between its bursts */
#define RTT_IF_BURST_DUE 0x40u  /* its next burst fell due while another context ran */

/* init_ctxt chain_iter_state: the chain is left as it is, held fixed, or
 * moved on after each frames-per-chain frames through the radio's
 * transmit chains.  Frames per chain are at most 31. */
#define RTT_CHAIN_ITER_DISABLE 0u
#define RTT_CHAIN_ITER_FIXED 1u
#define RTT_CHAIN_ITER_EN 2u
#define RTT_CHAIN_ITER_MAX 31u

/* init_ctxt.dfs_flags */
#define RTT_DFS_DWELL 0x01u
#define RTT_DFS_DWELL_ARMED 0x02u
#define RTT_DFS_NO_CHAN_LOSS_REPORT 0x04u
#define RTT_DFS_RUNNING 0x08u
#define RTT_DFS_IGNORE_CHAN_LOSS 0x10u
#define RTT_DFS_NAN 0x20u
#define RTT_DFS_DWELL_MS 110u

/* rtt_chan_rec.flags: the channel needs a DFS dwell. */
#define RTT_CHAN_REC_DFS 0x4u

/* Frame types. */
#define RTT_FRAME_NULL 0u
#define RTT_FRAME_QOS_NULL 1u
#define RTT_FRAME_FTM 2u

/* Channel states. */
#define RTT_CHAN_NONE 0u
#define RTT_CHAN_REQUESTED 1u
#define RTT_CHAN_GRANTED 2u

/* Session arbiter roles. */
#define RTT_ROLE_RESPONDER 0u
#define RTT_ROLE_INITIATOR 1u
#define RTT_ROLES 4u

/* The radio's ranging channel (28 bytes). */
struct rtt_chan_rec {
    uint16_t mhz;
    uint16_t center_freq1;
    uint16_t center_freq2;
    uint8_t max_reg_power;
    uint8_t max_tx_power;
    uint32_t phy_mode;
    uint16_t flags;
    uint8_t antenna_max;
    uint8_t pad[13];
};
static_assert(sizeof(rtt_chan_rec) == 28, "the ranging channel record is 28 bytes");

struct wlan_rtt_ctxt;

/* The stored sizes of what an 802.11az responder sends in its FTM. */
#define RTT_AZ_RSTA_AW_MAX 8u
#define RTT_AZ_LCI_MAX 34u
#define RTT_AZ_CIVIC_MAX 64u
/* An LMR kept until its sounding's status: its header and the body bytes
 * the measurement reads (fixed fields and Secure LTF Parameters). */
#define RTT_AZ_LMR_HELD_MAX 59u

struct init_ctxt {
    uint8_t index;
    uint8_t in_use;
    uint16_t req_id;
    uint8_t frame_type;
    uint8_t tmr_subtype;
    uint8_t vdev_mode;
    uint8_t vdev_submode;
    uint8_t vdev_type;
    uint8_t dest_mac[6];
    uint8_t spoof_bssid[6];
    uint8_t self_mac[6];
    wlan_peer *peer;
    wlan_vdev *vdev;
    wlan_rtt_ctxt *rtt;
    uint8_t pm_state; /* the MAC holding the context's vote, RTT_PM_RELEASED none */
    uint8_t num_meas;
    uint8_t report_type;
    uint8_t done;
    uint32_t timeout_ms;
    uint8_t req_bits;
    uint8_t state_flags;
    uint8_t dfs_flags;
    uint8_t tx_fail_count;
    uint32_t curr_state;
    uint16_t spoofed_seq;
    uint16_t dfs_dwell_ms;
    uint64_t rate_info;
    uint8_t bw;
    uint8_t preamble;
    uint8_t chnl_format;
    uint8_t ack_mode;
    /* the FTM fields the admission fills */
    uint8_t multi_burst;
    uint8_t asap;
    uint8_t num_burst_exp;
    uint8_t burst_duration;
    uint8_t ftm_per_burst;
    uint16_t burst_period;
    uint64_t run_start_us; /* when the current instance started */
    /* the FTM session */
    uint8_t ftm1_done;
    /* the WAL's status bits (WAL_RTT_RXS_*) of the last FTM after the
     * first, as its counted indication gave them */
    uint8_t last_status;
    /* per-frame reports: the status bits of the FTM whose one-frame report
     * the WAL still owes, from the FTM's own indication */
    uint8_t ftm_rx_bits;
    uint8_t min_delta_ftm;
    uint16_t partial_tsf;
    uint32_t num_burst_done;
    /* the dialog token of the last FTM of the session's last burst: the
     * next burst's first FTM follows it up */
    uint8_t expect_token;
    /* Chain iteration: the host's initiator settings {frames per chain
     * (the iteration mode), transmit chain, receive chain} and the
     * responder's, the state (RTT_CHAIN_ITER_*), the chain applied next
     * and the frames counted on it. */
    uint8_t init_iter;
    uint8_t init_tx_chain;
    uint8_t init_rx_chain;
    uint8_t resp_iter;
    uint8_t resp_tx_chain;
    uint8_t resp_rx_chain;
    uint8_t chain_iter_state;
    uint8_t init_tx_chain_idx;
    uint8_t init_tmp_iter;
    uint64_t ftmr_send_us;
    uint64_t ftmr_cmpl_us;
    uint64_t ftmr_tx_ts;
    uint32_t last_ftm_rx_ts;
    uint64_t burst_start_us;
    int64_t tsf_delta_us;
    uint8_t lci_req;
    uint8_t civic_req;
    cmnos_timer peer_timer;
    cmnos_timer dfs_timer;
    cmnos_timer ftm1_timer;
    cmnos_timer ptsf_timer;
    cmnos_timer burst_timer;
    cmnos_timer bp_timer;
    /* 802.11az: the session's kind (RTT_11AZ_SUB_*), the last accepted
     * packet number of its protected frames (48 bits), its LMR timer, its
     * received NDPA and trigger counts, the sequence statuses by value
     * (0-7, then above 7) and whether the host reported the peer's PASN
     * authentication */
    uint8_t az_subtype;
    uint8_t az_authorized;
    uint64_t az_last_pn;
    uint32_t az_ndpa_rx;
    uint32_t az_trig_rx;
    uint32_t az_seq_status[9];
    uint8_t az_probe_pending;
    uint64_t az_peer_tsf;
    uint64_t az_sync_local_us;
    cmnos_timer az_lmr_timer;
    /* 802.11az negotiation and measurements (wlan_rtt_11az_ista.h) */
    uint8_t az_rng_flags; /* RTT_AZ_RF_* */
    uint8_t az_bss_color;
    uint8_t az_bw;         /* negotiated bandwidth code 0-4 */
    uint8_t az_ftmr_retry; /* FTM requests resent without an answer */
    uint8_t az_vreg_index; /* 255 none */
    uint8_t az_rsta_aw_count;
    uint8_t az_has_sec_ltf_ie;
    uint8_t az_lci_len;
    uint16_t az_req_flags; /* RTT_AZ_REQ_* */
    uint16_t az_aid_rsid;
    uint16_t az_tb_word; /* bits 4-7 session expiry exponent, 9-12 BSSID register, 13 counted active */
    uint8_t az_civic_len;
    uint8_t az_fmt_bw; /* requested format-and-bandwidth code */
    uint32_t az_sec_rep;
    uint32_t az_min_time; /* NTB: 100 us units; TB: the TB period */
    uint32_t az_max_time; /* NTB: 10 ms units; TB: the measurement duration in 100 ms */
    uint32_t az_tsf_delta;
    uint32_t az_ftmr_start_us;
    uint32_t az_ftmr_cmpl_us;
    uint32_t az_ftmr_ack_us;
    /* The FTM request last queued, until its transmit completion (null:
     * none awaited); a completion of any other frame is stale. */
    kbf *az_ftmr_buf;
    uint32_t az_tsf_sync_info; /* the RSTA's FTM Synchronization Information, 0 none */
    uint8_t az_rp[7];          /* the negotiated Ranging Parameters bytes 3 to 9 */
    uint8_t az_sec_ltf_ie[14];
    uint8_t az_rsta_aw[RTT_AZ_RSTA_AW_MAX * 4]; /* partial TSF (2), duration, periodicity */
    uint8_t az_lci[RTT_AZ_LCI_MAX];
    uint8_t az_civic[RTT_AZ_CIVIC_MAX];
    uint8_t az_lmr_held_len; /* 0: no LMR held for the sequence under way */
    uint8_t az_lmr_held[RTT_AZ_LMR_HELD_MAX];
    uint64_t az_first_aw_us;
    cmnos_timer az_pasn_timer;
    cmnos_timer az_meas_timer;
    cmnos_timer az_session_timer;
    cmnos_timer az_ftmr_timer;
};

/* One role of the session arbiter. */
struct rtt_arb_role {
    void (*start)(wlan_rtt_ctxt *rtt);
    void (*stop)(wlan_rtt_ctxt *rtt);
    uint64_t expiry_ms;
};

struct rtt_sta_resp {
    wlan_vdev *vdev;
    uint32_t req_id;
    uint64_t duration_us;
    uint64_t start_us;
    uint64_t enabled_us;
    uint8_t mac_id;
    uint8_t stopped; /* enabled, but stopped until restarted */
    cmnos_timer timer;
    /* Its repeated request for its channel, and the scheduler holding it
     * (none while disabled or stopped). */
    resmgr_chreq *chreq;
    struct resmgr_ocs *chreq_ocs;
};

struct rtt_ddma_cfg {
    uint8_t owner; /* client, RTT_CLIENT_NONE none */
    uint8_t mode;
    uint16_t req_id;
    uint32_t value;
    uint8_t preparing; /* an enable waits for its rings */
    uint8_t ready;     /* the rings of the enable are ready */
    uint32_t echo;     /* word 3 of the enable's head */
};

/* The responder's sessions. */
#define RTT_MAX_RESP_CTXT 16u
#define RTT_RESP_SPARE RTT_MAX_RESP_CTXT /* the context of failure replies */
#define RTT_RESP_SLOTS 7u
#define RTT_RESP_SLOT_NONE 255u

/* One responder session with an initiating station. */
struct resp_ctxt {
    uint8_t peer_mac[6];
    uint8_t index;
    uint8_t freed;
    wlan_vdev *vdev;
    wlan_peer *peer;
    wlan_rtt_ctxt *rtt;
    uint32_t ftm_state; /* 0 free */
    uint8_t flags;      /* bit 0 LCI asked, bit 1 civic asked, bit 3 802.11az */
    uint8_t lci_token;
    uint8_t civic_token;
    uint8_t ack_flags; /* bit 0 HT/VHT acknowledgement element seen */
    uint32_t tsf_sync;
    uint8_t dialog;
    uint8_t follow;
    uint8_t params[11]; /* the answer's FTM Parameters element */
    uint8_t num_burst_exp;
    uint8_t ftm_per_burst;
    uint8_t min_delta;
    uint8_t burst_duration;
    uint8_t asap;
    uint16_t burst_period;
    uint32_t no_burst_count;
    uint8_t slot;
    uint8_t ftms_left;
    uint8_t retries;
    uint8_t have_seq;
    uint8_t delivered;     /* FTMs of the burst acknowledged */
    uint8_t second_chance; /* a failed first burst was given another */
    uint16_t last_seq;
    uint64_t last_burst_tsf;
    uint64_t next_burst_tsf;
    uint64_t tod, toa; /* the last exchange's departure and arrival (ps) */
    uint64_t ftmr_rx_us;
    uint64_t last_tx_us;
    cmnos_timer delta_timer;
    cmnos_timer burst_timer;
    cmnos_timer ftm1_timer;
    /* 802.11az: the session's kind, the last accepted packet number, the
     * negotiated I2R LMR feedback bit, the terminated flag, the chosen
     * availability-window slot (RTT_11AZ_AW_NONE none), the first window
     * (TSF µs) and the RSID given to an unassociated initiator */
    uint8_t az_subtype;
    uint8_t az_i2r_lmr_fb;
    uint8_t az_terminated;
    uint8_t pad_az;
    uint64_t az_last_pn;
    uint16_t az_aw_offset;
    uint16_t az_rsid;
    uint64_t az_first_aw_tsf;
    /* 802.11az session (wlan_rtt_11az_rsta.h) */
    uint16_t az_seq_ctrl; /* of the last FTM request */
    uint8_t az_have_seq;
    uint8_t az_sess_flags; /* RTT_AZ_SF_* */
    uint8_t az_vreg_index; /* 255 none */
    uint8_t az_bw_idx;
    uint8_t az_status; /* the answer's status: 1 accepted, 2 refused, 3 busy */
    uint8_t az_sub_len;
    uint8_t az_rp[7];   /* the answer's Ranging Parameters bytes 3 to 9 */
    uint8_t az_sub[23]; /* the NTB or TB subelement */
    uint8_t az_sec_sub[3];
    uint8_t az_sec_ltf_ie[14];
    uint64_t az_sltf_counter; /* the secure-LTF counter of the last element sent */
    uint32_t az_rate_code;
    uint32_t az_min_time;
    uint32_t az_max_time;
    cmnos_timer az_session_timer;
    cmnos_timer az_pasn_timer;
    /* The FTMs' rate word (the initiator's layout: preamble at bits 8-11,
     * bandwidth code at 12-15) and bandwidth code (0 20 MHz to 3 160 MHz);
     * a request wider than the vdev's channel, and the channel record of
     * that width its bursts move to. */
    uint64_t tx_rate;
    uint8_t tx_bw;
    uint8_t req_higher_bw;
    rtt_chan_rec hbw_chan;
    /* A trigger that came before the wider channel was granted: the
     * burst starts at the grant. */
    uint8_t burst_on_grant;
};

/* 802.11az session kinds, frame types and the core's limits. */
#define RTT_11AZ_SUB_NONE 0u
#define RTT_11AZ_SUB_NTB 1u
#define RTT_11AZ_SUB_TB 2u
#define RTT_11AZ_FT_FTMR 1u
#define RTT_11AZ_FT_FTM 2u
#define RTT_11AZ_FT_LMR 3u
#define RTT_11AZ_FT_LMR_WATCH 20u
#define RTT_11AZ_FT_NDPA_WATCH 21u
#define RTT_11AZ_VREGS 16u
#define RTT_11AZ_RSID_MAX 32u
#define RTT_11AZ_AW_NONE 0xFFFFu
#define RTT_11AZ_AW_BYTES 12u
#define RTT_11AZ_MAX_VDEVS 32u

/* The ranging counters of one vdev, as initiator and as responder. */
struct rtt_11az_ista_stats {
    uint32_t ftm_rx;
    uint32_t lmr_rx;
    uint32_t ndpa_rx;
    uint32_t trigger_rx;
};
struct rtt_11az_rsta_stats {
    uint32_t ftmr_rx;
    uint32_t lmr_rx;
    uint32_t ndpa_rx;
    uint32_t sec_drop;   /* refused by the vdev's security configuration */
    uint32_t pn_drop;    /* replayed or unmatched packet numbers */
    uint32_t auth_rx[3]; /* PASN authentication frames 1-3 received */
    uint32_t auth_tx[3]; /* PASN authentication frames 1-3 the host sent */
};
struct rtt_11az_vdev {
    uint8_t sec_cfg;        /* RTT_11AZ_SEC_* */
    uint8_t resp_roles;     /* responder roles allowed: bit 0 NTB, bit 1 TB */
    uint8_t active_ranging; /* initiator contexts ranging on the vdev */
    uint32_t rsta_min;      /* the responder's minimum time between measurements, 100 us; 0 the default */
    uint32_t rsta_max;      /* its maximum, 10 ms; 0 the default */
    rtt_11az_ista_stats ista;
    rtt_11az_rsta_stats rsta;
};
/* wlan_rtt_11az_set_security_config's value bits and the vdev's byte. */
#define RTT_11AZ_SEC_MFPC 0x01u
#define RTT_11AZ_SEC_MFPR 0x02u
#define RTT_11AZ_SEC_URNM_MFPR_X20 0x04u
#define RTT_11AZ_SEC_URNM_MFPR 0x08u
#define RTT_11AZ_SEC_I2R_LMR_FB 0x10u

/* The radio's 802.11az core state. */
struct rtt_11az_core {
    uint16_t used_vreg_index_bmap;
    uint16_t rsid_base;
    uint16_t rsid_count;
    uint32_t used_rsid_bmap;
    uint8_t dialog_token;
    uint8_t cfg_flags; /* bit 1 refuse protected frames, bit 2 no PASN delete event, bit 3 one-shot */
    uint32_t watch_active;
    uint8_t watch_type;
    uint8_t watch_left;
    uint32_t pdev_setting;
    uint8_t pdev_setting_cnt;
    /* the session end carried with an LMR: on, and the sequences left */
    uint8_t stop_agg_active;
    uint8_t stop_agg_left;
    uint16_t aw_len_override;
    uint8_t aw_override[RTT_11AZ_AW_BYTES];
    uint32_t rx_drop;    /* frames dropped as malformed */
    uint32_t ctrl_rx;    /* ranging control frames seen */
    uint32_t ntb_failed; /* initiator NTB sequences ended as failed */
    uint32_t rsta_seq;   /* responder sequences run */
    uint32_t rsta_lmr_sent; /* responder LMRs sent for their sequences' results */
    /* the roles' settings: the radio's ranging capability (RTT_AZ_CAP_*),
     * the I2R LMR feedback policy (0 follow, 1 adopt, 2 refuse a
     * difference) and the responder's test bits (bits 0-1: HE20 only) */
    uint32_t cap;
    uint8_t i2r_lmr_policy;
    uint8_t test_bits;
    /* the unit test's forced secure-LTF key (both key halves) and forced
     * counter the keys derive from */
    uint8_t ut_ltf_key[16];
    uint8_t ut_ltf_key_set;
    uint8_t ut_ltf_iv_set;
    uint64_t ut_ltf_iv;
    uint8_t tx_chains;
    uint8_t rx_chains;
    /* the initiator's and responder's counters */
    uint32_t ista_err42;
    uint32_t ista_pasn_timeouts;
    uint32_t ista_ftmr_retry_exhausted;
    uint32_t ista_sac_mismatch; /* FTMs whose Secure LTF Parameters fail their SAC */
    uint32_t ista_ftmr_sent;
    uint32_t ista_nego_ok;
    uint32_t ista_nego_fail;
    uint32_t ista_ntb_trig;
    uint32_t ista_ntb_trig_fail;
    uint32_t ista_lmr_timeouts;
    uint32_t ista_session_timeouts;
    uint32_t rsta_dup;
    uint32_t rsta_dup2;
    uint32_t rsta_no_ctxt;
    uint32_t rsta_ok;
    uint32_t rsta_ftm_sent;
    uint32_t rsta_ftm_fail;
    uint32_t rsta_dropped;
    uint32_t rsta_sec_evt_fail;
    uint32_t rsta_session_timeouts;
    rtt_11az_vdev vdev[RTT_11AZ_MAX_VDEVS];
};

struct wlan_rtt_ctxt {
    uint8_t type; /* 3 */
    wlan_ctx *dev;
    /* initiator */
    init_ctxt init[RTT_MAX_INIT_CTXT];
    uint16_t init_ctxt_usage_flags;
    init_ctxt *curr_init;
    /* The context whose capture rings are being made ready (none). */
    init_ctxt *ring_wait;
    uint8_t curr_index;
    uint8_t free_search_start;
    uint8_t running_client;
    uint8_t client_mask;
    uint16_t flags;
    uint8_t req_report_type;
    uint8_t req_vdev_type;
    uint16_t agg_req_id;
    uint8_t agg_mac_id; /* the radio of the aggregated report in progress */
    rtt_chan_rec chan;
    uint8_t chan_state;
    uint8_t report_err;
    uint8_t multi_burst_peers;
    uint8_t nan_reqs;
    uint16_t sps_interval_ms;
    uint8_t report_token;
    uint8_t frag_idx;
    uint8_t pmac_id;
    /* the FTM initiator: the radio's HT/VHT acknowledgement setting (a
     * vendor element asks for them below 128) and FTM requests not sent */
    uint8_t ftm_ack_setting;
    uint32_t ftmr_tx_fail;
    cmnos_timer sched_timer;
    cmnos_timer sps_timer;
    /* session arbiter */
    uint16_t arb_active;
    uint16_t arb_pending;
    rtt_arb_role roles[RTT_ROLES];
    /* channel and power */
    resmgr_chreq *chreq;
    struct resmgr_ocs *chreq_ocs;
    /* The radio's link on the ranging channel's virtual channel (none). */
    struct resmgr_vc_link *vc_link;
    uint8_t chan_req_sync; /* a grant given within the request */
    /* the context the channel request was made for: the current one, or
     * the multi-burst session whose next burst it is planned for */
    init_ctxt *chreq_owner;
    /* the vdev the channel was granted for: a later context on another
     * vdev takes its place (flags bit 4 when on another MAC) */
    wlan_vdev *pm_arb_vdev;
    /* the responder's channel request: its state (RTT_CHAN_*) and the
     * session it serves */
    resmgr_chreq *resp_chreq;
    struct resmgr_ocs *resp_chreq_ocs;
    uint8_t resp_chan_state;
    uint8_t resp_chan_ctxt;
    wlan_pm_arb_client *pm_client[RTT_NUM_MACS];
    uint8_t pm_last_vote[RTT_NUM_MACS];
    uint8_t pm_client_bitmap[RTT_NUM_MACS];
    /* station responder, direct DMA, configuration */
    rtt_sta_resp sta_resp;
    rtt_ddma_cfg ddma;
    uint32_t cfg_param[2];
    uint16_t cfg_bit_len;
    uint64_t cfg_value64;
    uint32_t cf_clear_mask;
    uint32_t cf_force_mask;
    /* the unit test's peer and channel (a channel TLV's words) */
    uint8_t ut_peer[6];
    uint8_t ut_peer_set;
    uint8_t ut_chan_set;
    uint32_t ut_chan[RTT_UT_CHAN_WORDS];
    /* the responder's location elements */
    uint8_t lci_elem[36];
    uint8_t lci_len;
    uint8_t civic_elem[263];
    uint16_t civic_len;
    /* the responder: its sessions, the cycle's reference TSF, the cycle
     * slots in use and their session counts, the vdevs given the role */
    resp_ctxt resp[RTT_MAX_RESP_CTXT + 1];
    uint64_t resp_ref_tsf;
    uint8_t resp_slot_bitmap;
    uint8_t resp_slot_count[RTT_RESP_SLOTS];
    uint32_t resp_role_vdevs;
    uint32_t resp_ftmr_count;
    uint32_t resp_role_refused;
    /* 802.11az */
    rtt_11az_core az;
    /* the page log: how deep ranging handlers are nested, the switch that
     * traces while the session arbiter is busy, and the outermost exits
     * that found it idle */
    uint8_t page_log_entries;
    uint8_t page_log_debug;
    uint32_t page_log_stops;
    /* the command buffer a message is checked and padded in */
    uint8_t msg_buf[RTT_MSG_BUF_BYTES];
};

/* The radio's ranging context (null before the ranging attach). */
wlan_rtt_ctxt *wlan_rtt_ctxt_get(void);
