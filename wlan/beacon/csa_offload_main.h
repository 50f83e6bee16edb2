/*
 * Channel-switch offload on station vdevs.
 *
 * While the host has the offload enabled (0x1A001), every beacon and
 * action frame a station receives from its access point is examined for a
 * Channel Switch Announcement (element 37) or an Extended Channel Switch
 * Announcement (element 60, or the public action frame's fields), with
 * the Wide Bandwidth Channel Switch (194) and Channel Switch Wrapper (196)
 * elements.  A valid announcement pauses the vdev when the access point
 * asks for it, waits count beacon intervals, and reports the switch to the
 * host (event 0x1A001); the host moves the vdev and answers (0x5036).  The
 * vdev started on the new channel stays paused until its access point's
 * first beacon there.
 *
 * Frames, timers and commands run on the thread that owns the vdevs; the
 * contexts take no lock.
 *
 * A multi-link station also reads the per-STA profiles of its partner
 * links in the Basic Multi-Link element of its access point's beacons.  A
 * partner announcement is kept in one of three partner entries; with the
 * MLO manager's state lock of the ML BSS (module 28) the link vdevs that
 * announced a switch take their records and are paused.  A partner link
 * without a local vdev (on standby) only has its announced frequency
 * remembered, so that a repeat of it is ignored.  A lock the MLO manager
 * has not granted within CSA_LOCK_WAIT_US is given up with an error
 * trace: the request is withdrawn and the links waiting for it are
 * dropped, so that the access point's next announcement asks again.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_ctx;
struct wlan_vdev;
struct wlan_peer;
struct wmi_parsed_ent;
struct offldmgr_rxbuf;

/* The channel-switch commands service 20 stands for. */
#define WLAN_CSA_WMI_CMDS 3u
extern const uint32_t wlan_csa_wmi_cmds[WLAN_CSA_WMI_CMDS];
/* Registers the command table and announces service 20; called once by
 * the WLAN start-up. */
void wlan_csa_wmi_register(wlan_ctx *dev);
/* The station channel switch's command table. */
const struct wmi_dispatch_tbl *wlan_csa_wmi_tbl_get(void);

/* The channel-switch offload's init (WLAN module init, once): the context
 * pool and the device-wide state. */
void wlan_csa_offload_init(wlan_ctx *dev);
/* Non-zero once wlan_csa_offload_init has run. */
unsigned wlan_csa_offload_ready(void);

/* csa_dev_ctx.csa_proc_state */
#define CSA_STATE_IDLE 0u
#define CSA_STATE_WAIT 1u
#define CSA_STATE_REPORTED 2u
#define CSA_STATE_COUNT0 3u

/* The event record's words (after the TLV header) and its present bits. */
#define CSA_REC_WORDS 26u
#define CSA_REC_BYTES (CSA_REC_WORDS * 4u)
#define CSA_PRESENT_CSA 0x1u
#define CSA_PRESENT_ECSA 0x2u
#define CSA_PRESENT_WBW 0x4u
#define CSA_PRESENT_WRAP 0x8u
#define CSA_PRESENT_WRAP_WHOLE 0x20u
#define CSA_PRESENT_WRAP_EXT 0x40u
#define CSA_WRAP_EXT_MAX 29u
#define CSA_LINK_ID_NONE 15u

/* Module 28's pause of the vdev and the longest count accepted. */
#define CSA_PAUSE_MODULE 28u
#define CSA_MAX_TBTT_COUNT 50u
#define CSA_STD_DELAY_US 1000000u
#define CSA_GUARD_US 900000u
/* How long a queued request for the multi-link lock may wait. */
#define CSA_LOCK_WAIT_US CSA_STD_DELAY_US
/* The offload manager's name of the frame hook. */
#define CSA_OFLD_NAME 4u

struct csa_dev_ctx {
    uint64_t switch_time; /* µs */
    uint64_t rx_time;     /* µs of the frame that carried the announcement */
    cmnos_timer switch_timer;
    cmnos_timer resp_timer;
    cmnos_timer lock_timer; /* a queued request for the multi-link lock */
    uint8_t csa_proc_state;
    uint8_t count;
    uint8_t mode;
    uint8_t registered;
    uint16_t chan_freq;
    uint16_t prev_chan_freq;
    wlan_vdev *vdev;
    uint32_t paused;
    uint8_t link_id;
    uint8_t wrap_ext_len; /* wrapper bytes appended to the event */
    uint8_t pad[2];
    uint8_t rec[CSA_REC_BYTES];
    uint8_t wrap_ext[CSA_WRAP_EXT_MAX + 3];
};

/* A partner link's announcement waiting for the multi-link lock. */
#define CSA_PARTNERS 3u
#define CSA_VDEV_STANDBY 255u
struct csa_partner_entry {
    uint8_t link_id; /* CSA_LINK_ID_NONE: free */
    uint8_t vdev_id; /* CSA_VDEV_STANDBY: no local vdev */
    uint8_t count;
    uint8_t mode;
    uint16_t chan_freq;
    uint8_t wrap_ext_len;
    uint8_t pad;
    uint64_t rx_time;
    uint8_t rec[CSA_REC_BYTES];
    uint8_t wrap_ext[CSA_WRAP_EXT_MAX + 3];
};

/* Station vdevs get a context at create; delete frees it. */
csa_dev_ctx *csa_vdev_create(wlan_vdev *vdev);
void csa_vdev_delete(wlan_vdev *vdev);
csa_dev_ctx *csa_ctx_of(const wlan_vdev *vdev);

/* Commands 0x1A001 and 0x1A002; the host's answer 0x5036. */
void csa_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void csa_event_resp_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* The offload's enable flag (0x1A001). */
uint32_t csa_offload_enabled(void);

/* The receive hook for beacons and action frames of the station's access
 * point. */
uint32_t _csa_handler(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf);
/* The vdev notifications (0 start, 1 up, 2 down, 3 stop). */
void csa_vdev_notif_handler(wlan_vdev *vdev, void *evt, void *arg);
/* Module 28's unpause of the vdev. */
void csa_unpause_vdev(wlan_vdev *vdev);
/* Called by the vdev manager: a vdev paused by this module is unpaused. */
void csa_vdev_resume(wlan_vdev *vdev);

/* The frequency (MHz) of channel chan: operating classes 131-136 are 6 GHz,
 * channels 1-14 2.4 GHz when the station is in that band, others 5 GHz;
 * 0 for none. */
uint32_t csa_chan_to_freq(uint32_t chan, uint32_t op_class, uint32_t cur_mhz);

/* Partner entries in use and the device's map of IEEE link ids whose
 * switch is being processed. */
uint32_t csa_partner_entries_in_use(void);
uint32_t csa_link_bitmap(void);
