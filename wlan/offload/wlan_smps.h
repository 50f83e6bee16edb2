/*
 * Spatial-multiplexing power save (SMPS) and operating-mode notification.
 *
 * One instance per resource-manager virtual channel: the virtual-channel
 * code creates it when the first link with a power-save context registers
 * on a channel, tells it after each arbitration whether the channel's links
 * support SMPS (update, with the dynamic mode) or not (stop), and deletes it
 * with the channel.  Each instance runs a six-state machine (off, static,
 * dynamic and the two pending states) on the platform state-machine
 * framework.
 *
 * A chain or width change of the channel (wlan_smps_vc_cfg_notify) is told
 * to the peers first: the station vdevs on the channel send an HT SM Power
 * Save frame or a VHT Operating Mode Notification to their access point,
 * the access-point vdevs an Operating Mode Notification to every associated
 * VHT station.  The requester is called back when the last frame is out or
 * the change time-out expires.  One request waits while another runs.
 *
 * Station vdevs get a STA instance (the per-vdev configuration and RSSI
 * thresholds), access-point vdevs a non-STA instance; the vdev manager
 * creates and deletes them with their vdevs, and
 * wlan_smps_sta_attach_virtual_chan_ctxt ties them to a channel's
 * instance.  A STA instance follows its vdev's notifications: the BSS
 * peer's authorisation sets its current configuration from the peer's
 * capabilities, and with the option bit set the beacon RSSI moves it
 * between two regions through thresholds registered with the RSSI
 * monitor (region 0 above the region-0 threshold, one receive stream;
 * region 1 below it until the region-1 threshold is crossed upwards, every
 * configured stream).  A region change sets the vdev's current preferred
 * receive streams in its start record; the WAL vdev is not reprogrammed.
 *
 * Everything runs on one thread (the resource manager's); no lock.  The
 * peers still owed a frame are kept in a set indexed by the WAL's software
 * peer id, which covers every id the WAL hands out.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstddef>
#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct virtual_chan;
struct wlan_vdev;
struct wlan_peer;
struct wmi_parsed_ent;

#define WLAN_SMPS_VC_MAGIC 0xBACEu
#define WLAN_SMPS_VC_INSTANCES 16u

/* Log module of SMPS. */
#define WLAN_SMPS_LOG_MODULE 23u

/* SMPS modes (configured, host-forced, firmware-forced). */
#define WLAN_SMPS_MODE_NONE 0u
#define WLAN_SMPS_MODE_OFF 1u
#define WLAN_SMPS_MODE_STATIC 2u
#define WLAN_SMPS_MODE_DYNAMIC 3u

/* SM power control values (and the chain mode set on the channel). */
#define WLAN_SMPS_PWR_CTRL_OFF 0u
#define WLAN_SMPS_PWR_CTRL_STATIC 1u
#define WLAN_SMPS_PWR_CTRL_DYNAMIC 3u

/* States. */
#define SMPS_STATE_IDLE 0u
#define SMPS_STATE_STATIC 1u
#define SMPS_STATE_DYNAMIC 2u
#define SMPS_STATE_OFF 3u
#define SMPS_STATE_STATIC_PENDING 4u
#define SMPS_STATE_DYNAMIC_PENDING 5u
#define SMPS_STATES 6u

/* Events. */
#define SMPS_EVT_STOP 0u        /* stop, or forced off */
#define SMPS_EVT_DONE 1u        /* change finished, no firmware-forced mode */
#define SMPS_EVT_START 2u       /* start without a forced mode */
#define SMPS_EVT_STATIC 3u      /* forced static */
#define SMPS_EVT_DONE_FORCED 4u /* change finished under a firmware-forced mode */
#define SMPS_EVT_DYNAMIC 5u     /* forced dynamic */
#define SMPS_EVT_DYNAMIC_EST 6u /* dynamic mode established */
#define SMPS_EVT_PEERS_ACKED 7u /* the peers took the current mode's SM power control */
#define SMPS_EVT_INVALID 8u

/* Return codes of wlan_smps_vc_cfg_notify. */
#define WLAN_SMPS_CFG_PENDING 24
#define WLAN_SMPS_CFG_NOT_PENDING 13
/* Status a requester is told when its channel is deleted. */
#define WLAN_SMPS_CFG_DELETED 17
/* Status of a change that timed out or whose frame could not be sent. */
#define WLAN_SMPS_CFG_FAILED (-1)

/* Update mask bits of a request. */
#define WLAN_SMPS_UPD_RX_CHAINMASK 0x01u
#define WLAN_SMPS_UPD_TX_CHAINMASK 0x02u
#define WLAN_SMPS_UPD_WIDTH 0x04u
#define WLAN_SMPS_UPD_UL_MU 0x08u
#define WLAN_SMPS_UPD_RX_NSS 0x10u
#define WLAN_SMPS_UPD_VDEV 0x40u

/* Unset values of a configuration. */
#define WLAN_SMPS_CHAINMASK_UNSET 0xFFu
#define WLAN_SMPS_WIDTH_UNSET 0x0Fu
#define WLAN_SMPS_UL_MU_UNSET 0x0Fu

/* Chain word: bit 0 vdev-level notification, bits 1-4 the current
 * receive-chain mode, bits 5-8 the next one. */
#define WLAN_SMPS_CHAIN_VDEV_LEVEL 0x1u
#define WLAN_SMPS_CHAIN_CUR_SHIFT 1u
#define WLAN_SMPS_CHAIN_NEXT_SHIFT 5u

/* History. */
#define WLAN_SMPS_HIST_RECS 20u
#define WLAN_SMPS_HIST_QUEUED 2u
#define WLAN_SMPS_HIST_CHAIN_CHANGE 1u
#define WLAN_SMPS_HIST_VDEV_PENDING 3u
#define WLAN_SMPS_HIST_TIMEOUT 4u
#define WLAN_SMPS_HIST_RESUMED 6u
#define WLAN_SMPS_HIST_DELETED 13u
#define WLAN_SMPS_HIST_DONE 14u

/* Every software peer id the WAL hands out. */
#define WLAN_SMPS_PEER_IDS 4096u

/* Channel configuration {rx chainmask, tx chainmask, width, uplink MU
 * disabled}; the width is the operating-mode code (0 20 MHz, 1 40, 2 80,
 * 3 160 or 80+80). */
struct wlan_smps_cfg {
    uint16_t rx_chainmask;
    uint16_t tx_chainmask;
    uint8_t channel_width;
    uint8_t ul_mu_disabled;
};
struct wlan_smps_cfg_req {
    wlan_smps_cfg cfg;
    uint32_t update_mask; /* WLAN_SMPS_UPD_* */
};

/* The requester's completion: (context, status 0 done, else failed). */
typedef void (*wlan_smps_cfg_cb)(void *ctx, int32_t status);

typedef void (*wlan_smps_vc_cb)(void *inst, uint32_t event, void *arg);

/* Creation parameters of a virtual channel's instance. */
struct wlan_smps_vc_params {
    void *cfg;              /* the link's SMPS configuration */
    uint32_t state;         /* 3 */
    uint32_t mask_word[3];  /* 0x00FF00FF each */
    uint32_t timeout;       /* finish time-out (ms): 20 */
    uint32_t magic;         /* WLAN_SMPS_VC_MAGIC */
    uint16_t chain_word[3]; /* 0x0F0F each */
    uint16_t pad;
    wlan_smps_vc_cb event_cb;
    wlan_smps_vc_cb compl_cb;
    virtual_chan *vc; /* the channel */
};

/* Peers owed a frame, by software peer id. */
struct wlan_smps_peer_set {
    uint32_t bits[WLAN_SMPS_PEER_IDS / 32u];
    uint32_t count;
};
void wlan_smps_peer_set_add(wlan_smps_peer_set *s, uint32_t id);
/* True when id was in the set. */
bool wlan_smps_peer_set_del(wlan_smps_peer_set *s, uint32_t id);
bool wlan_smps_peer_set_has(const wlan_smps_peer_set *s, uint32_t id);
void wlan_smps_peer_set_clear(wlan_smps_peer_set *s);

struct wlan_smps_queued_req {
    uint8_t valid;
    wlan_smps_cfg_cb cb;
    void *ctx;
    wlan_smps_cfg_req req;
};

struct wlan_smps_inst {
    uint8_t in_use;
    uint8_t registered; /* registered with the SMPS module */
    uint8_t stopped;    /* last call was a stop */
    uint8_t dynamic;    /* dynamic mode of the last update */
    wlan_smps_vc_params params;
    uint32_t update_count;
    uint32_t stop_count;
    /* ---- the machine ---- */
    uint8_t enabled;
    uint8_t dyn_supported;
    uint8_t state;            /* SMPS_STATE_* */
    uint8_t sm_power_control; /* of the last mode change */
    uint8_t vc_chain_mode;    /* the mode set on the channel */
    uint8_t cfg_change_stage; /* 0 none, 1 chainmask change, 2 notification */
    uint16_t chain_word;      /* WLAN_SMPS_CHAIN_* */
    uint32_t cfg_mode;
    uint32_t host_forced_mode;
    uint32_t fw_forced_mode;
    uint64_t sm_hdr;
    /* ---- configuration change ---- */
    wlan_smps_cfg curr;
    wlan_smps_cfg_req req;
    uint32_t pending_event; /* vdev-level: the event recorded, 0xFF none */
    wlan_smps_cfg_cb cb;
    void *cb_ctx;
    wlan_smps_queued_req queued;
    cmnos_timer change_timer;
    cmnos_timer fallback_timer;
    uint8_t frame_pwr_ctrl; /* SM power control of the frames out */
    uint8_t frame_failed;   /* a frame of this round failed for good */
    uint8_t frames_sent;    /* frames of this round */
    uint8_t pad;
    wlan_smps_peer_set pending;
};

/* Per-vdev SMPS record: the STA (station) or non-STA (access point)
 * instance, the two parameter words the host set. */
struct wlan_smps_vdev {
    uint8_t in_use;
    uint8_t is_sta;
    uint8_t rssi_region;
    uint8_t peer_is_auth;
    wlan_vdev *vdev;
    wlan_smps_inst *vc_inst;
    wlan_smps_cfg curr;     /* width is the vdev's own */
    uint8_t rssi_thresh[2]; /* [0] region 0, [1] region 1 */
    uint8_t retry[WLAN_SMPS_PEER_IDS / 256u];
    uint32_t param_word[2];
    wlan_smps_peer_set omn_pending; /* non-STA: peers owing an acknowledgement */
};

/* History record (128 bytes). */
struct wlan_smps_hist_rec {
    uint32_t stage;
    uint32_t ts_us;
    uint32_t inst;
    uint32_t chain_word;
    uint32_t curr[2];
    uint32_t req[3];
    uint32_t modes[3];
    uint32_t state;
    uint32_t rsvd[19];
};
static_assert(sizeof(wlan_smps_hist_rec) == 128, "history record is 128 bytes");

/* ---- the virtual channel's instance ------------------------------------------------- */

/* Creates and registers a virtual channel's instance; null when none is free. */
wlan_smps_inst *wlan_smps_virtual_chan_create(const wlan_smps_vc_params *params);
/* Enables SMPS on the channel and posts the start event of its modes. */
void wlan_smps_virtual_chan_start(wlan_smps_inst *inst, uint32_t dynamic);
/* The channel's links no longer support SMPS. */
void wlan_smps_virtual_chan_stop(wlan_smps_inst *inst);
/* The channel's links support SMPS; dynamic: every one asked for dynamic SMPS. */
void wlan_smps_virtual_chan_update(wlan_smps_inst *inst, uint32_t dynamic, uint32_t arg);
/* Stops both timers, answers a pending and a queued requester with 17 and
 * frees the instance. */
void STA_SMPS_DELETE_VIRTUAL_CHAN_INSTANCE(wlan_smps_inst *inst);
/* The SMPS module's callbacks for a virtual channel's instance. */
void wlan_smps_vdev_event(void *inst, uint32_t event, void *arg);
void wlan_smps_vdev_event_compl(void *inst, uint32_t event, void *arg);

/* A chain or width change of the channel: 24 when cb follows, 13 when
 * nothing is pending (the change is confirmed, or refused because one is
 * already queued). */
int32_t wlan_smps_vc_cfg_notify(wlan_smps_inst *inst, const wlan_smps_cfg_req *req, wlan_smps_cfg_cb cb, void *ctx);
/* Keeps one request while another runs: 24, or 13 when one is queued. */
int32_t wlan_smps_queue_vc_cfg(wlan_smps_inst *inst, const wlan_smps_cfg_req *req, wlan_smps_cfg_cb cb, void *ctx);
/* Finishes the running change with status. */
void wlan_smps_cfg_notify_done(wlan_smps_inst *inst, int32_t status);

/* The history and its next index. */
const wlan_smps_hist_rec *wlan_smps_hist_get(uint32_t *next_idx);

/* ---- the state machine (wlan_smps_sm.cpp) -------------------------------------------- */

void wlan_smps_sm_init(wlan_smps_inst *inst);
void wlan_smps_sm_post(wlan_smps_inst *inst, uint32_t event);
/* Forgets the machine's object (its arena went away; tests). */
void wlan_smps_sm_forget(void);
/* Sets the channel's chain mode and SM power control and clears the peers
 * owed a frame (the machine's mode changes). */
void wlan_smps_vc_set_mode(wlan_smps_inst *inst, uint32_t mode);

/* ---- per-vdev instances --------------------------------------------------------------- */

void STA_SMPS_CREATE_STA_INSTANCE(wlan_vdev *vdev);
void STA_SMPS_DELETE_STA_INSTANCE(wlan_vdev *vdev);
void STA_SMPS_CREATE_NON_STA_INSTANCE(wlan_vdev *vdev);
void STA_SMPS_DELETE_NON_STA_INSTANCE(wlan_vdev *vdev);
/* The vdev's instance (STA or non-STA) follows the channel's instance. */
void wlan_smps_sta_attach_virtual_chan_ctxt(wlan_vdev *vdev, wlan_smps_inst *inst);
wlan_smps_vdev *wlan_smps_vdev_get(const wlan_vdev *vdev);
/* Global SMPS options; bit 4 enables the RSSI switching. */
uint8_t wlan_smps_options_get(void);
#define WLAN_SMPS_OPT_RSSI_SWITCH 0x10u
/* The RSSI monitor client of the switching. */
#define WLAN_SMPS_RSSI_CLIENT 11u
/* Vdev notifications a station instance acts on. */
#define WLAN_SMPS_VDEV_NOTIF_UP 1u
#define WLAN_SMPS_VDEV_NOTIF_DOWN 2u
#define WLAN_SMPS_VDEV_NOTIF_STOP 3u
#define WLAN_SMPS_VDEV_NOTIF_PEER_STATE 6u
#define WLAN_SMPS_VDEV_NOTIF_PRE_MIGRATE 18u
#define WLAN_SMPS_VDEV_NOTIF_POST_MIGRATE 19u

/* Sends the station vdev's SM Power Save or Operating Mode Notification
 * frame to its access point; 0 sent, else refused. */
int32_t wlan_smps_sta_send_action_frame(wlan_smps_inst *inst, wlan_smps_vdev *sv);

/* The 4-byte Operating Mode Notification record of the vdev's frames. */
void wlan_smps_get_omn_ie(const wlan_vdev *vdev, uint8_t out[4]);

/* ---- host commands ---------------------------------------------------------------------- */

/* 0x22001 {vdev id, forced mode}: accepted and ignored.  0x22002 {vdev id,
 * parameter, value}. */
void wlan_smps_force_mode_cmd(void *ctx, uint32_t id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_smps_param_cmd(void *ctx, uint32_t id, wmi_parsed_ent *tlvs, uint32_t len);
/* The offload unit test of group 6: arguments {type, vdev id, rx chainmask,
 * tx chainmask (0: the MAC's)} tell SMPS of the vdev's channel of a chain
 * change through the resource manager, as a chain-mask change of the
 * channel does.  A vdev without a channel instance, or a mask without a
 * chain or of 0xFF and above, is refused with a log. */
void wlan_smps_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
#define WLAN_OFFLOAD_UT_GROUP_SMPS 6u
void wlan_smps_wmi_register(void);
const struct wmi_dispatch_tbl *wlan_smps_wmi_tbl_get(void);
