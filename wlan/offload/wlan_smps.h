/*
 * Spatial-multiplexing power save (SMPS): the per-virtual-channel instance
 * the resource manager drives.
 *
 * The virtual-channel code creates an instance when the first link with a
 * power-save context registers on a channel, tells it after each
 * arbitration whether the channel's links support SMPS (update, with the
 * dynamic mode) or not (stop), and deletes it with the home channel.  All
 * calls come from "WLAN RT0".  The instance only records what it was told;
 * there is no SMPS state machine and no action frame.
 */
#pragma once

#include <cstdint>

#define WLAN_SMPS_VC_MAGIC 0xBACEu
#define WLAN_SMPS_VC_INSTANCES 16u

typedef void (*wlan_smps_vc_cb)(void *inst, uint32_t event, void *arg);

/* Creation parameters of a virtual channel's instance. */
struct wlan_smps_vc_params {
    void *cfg;                    /* the link's SMPS configuration */
    uint32_t state;               /* 3 */
    uint32_t mask_word[3];        /* 0x00FF00FF each */
    uint32_t timeout;             /* 20 */
    uint32_t magic;               /* WLAN_SMPS_VC_MAGIC */
    uint16_t chain_word[3];       /* 0x0F0F each */
    uint16_t pad;
    wlan_smps_vc_cb event_cb;
    wlan_smps_vc_cb compl_cb;
};

struct wlan_smps_inst {
    uint8_t in_use;
    uint8_t registered;           /* registered with the SMPS module */
    uint8_t stopped;              /* last call was a stop */
    uint8_t dynamic;              /* dynamic mode of the last update */
    wlan_smps_vc_params params;
    uint32_t update_count;
    uint32_t stop_count;
};

/* Creates and registers a virtual channel's instance; null when none is free. */
wlan_smps_inst *wlan_smps_virtual_chan_create(const wlan_smps_vc_params *params);
/* The channel's links no longer support SMPS. */
void wlan_smps_virtual_chan_stop(wlan_smps_inst *inst);
/* The channel's links support SMPS; dynamic: every one asked for dynamic SMPS. */
void wlan_smps_virtual_chan_update(wlan_smps_inst *inst, uint32_t dynamic, uint32_t arg);
/* Unregisters and frees the instance. */
void STA_SMPS_DELETE_VIRTUAL_CHAN_INSTANCE(wlan_smps_inst *inst);
/* The SMPS module's callbacks for a virtual channel's instance. */
void wlan_smps_vdev_event(void *inst, uint32_t event, void *arg);
void wlan_smps_vdev_event_compl(void *inst, uint32_t event, void *arg);

/* Instances in use (tests). */
uint32_t wlan_smps_virtual_chan_count(void);
/* Frees every instance (WLAN off; tests). */
void wlan_smps_virtual_chan_reset(void);
