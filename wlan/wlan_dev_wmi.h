/*
 * The device's WMI commands: registration of the WMI init table and of the
 * device command tables, the one dispatcher of the 79-command device
 * table, the device parameters and the multiple vdev restart.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

#include "hostif/wmi/wmi_dispatch.h"

struct wlan_ctx;
struct wmi_evt_buf;

#define WLAN_PDEV_WMI_CMDS 79u
#define WMI_PDEV_DCS_MIN_LEN 16u

/* Tags of the events the device commands send. */
#define WMI_PDEV_TEMPERATURE_TAG 0x157u
#define WMI_PDEV_SET_HW_MODE_RESP_TAG 0x206u
#define WMI_PDEV_SET_MAC_CONFIG_RESP_TAG 0x209u
#define WMI_PDEV_CAL_STATUS_TAG 0x3dbu
#define WMI_PDEV_RESUME_TAG 0x167u
#define WMI_PDEV_PKTLOG_DECODE_INFO_TAG 0x3A1u
#define WMI_PDEV_WORD_QUERY_RESP_TAG 0x2e6u
#define WMI_PDEV_CHAN_ANI_TAG 0x34eu
#define WMI_PDEV_CHAN_ANI_REC_TAG 0x34du
#define WMI_GPIO_STATE_RES_TAG 0x49cu
/* ANI level answers of 0x4019 (CCK) and 0x4018 (OFDM): {level, pdev id |
 * WLAN_ANI_LEVEL_VALID}. */
#define WMI_PDEV_ANI_CCK_LEVEL_TAG 0x1deu
#define WMI_PDEV_ANI_OFDM_LEVEL_TAG 0x1ddu
#define WLAN_ANI_LEVEL_VALID 0x80000000u
/* DPD status answer of 0x4043: {pdev id, status}. */
#define WMI_PDEV_DPD_STATUS_TAG 0x3c3u
/* BSS channel information answer of 0x402d (event 0x4019, 56 bytes):
 * {channel MHz, noise floor (dBm, signed), then the pdev's channel
 * statistics as five 64-bit totals, low word first: busy, cycles,
 * transmit, receive, own-BSS receive; the MAC id + 1}. */
#define WMI_PDEV_BSS_CHAN_INFO_TAG 0x4d0u
#define WMI_PDEV_BSS_CHAN_INFO_WORDS 13u
/* The platform's switch of the BSS channel information: while 0 the
 * command is only logged.  On (1) in this image. */
extern uint8_t g_wlan_bss_chan_info_enable;
/* Frequencies the channel ANI query serves. */
#define WLAN_CHAN_ANI_MAX 30u
/* The ANI level of a frequency the device does not serve. */
#define WLAN_CHAN_ANI_UNSUPPORTED 255u
/* The no-reading temperature that goes to the host as 0. */
#define WLAN_PDEV_TEMP_NONE 0xFF01u
/* The hardware mode index the dual-band manager takes at most. */
#define WLAN_HW_MODE_IDX_MAX 11u
/* Longest period of the device timer (s). */
#define WLAN_DEV_TIMER_MAX_S 65535u

/* Registers the WMI init table (command 0x1, execution mode 0), the
 * 0x1d01f table and the device table (both mode 1) and sets the device's
 * services 77, 120, 220, 235, 322 and 330, in that order.  Called once by
 * the WLAN start-up. */
void wlan_pdev_wmi_register(wlan_ctx *dev);
/* Sends the DPD status event of a pdev (the host's pdev id, 8 bits):
 * status 1 exactly when dpd_status is 1. */
void wmi_send_pdev_dpd_status_event(uint32_t pdev_id, uint32_t dpd_status);

/* The WMI init command's handler (execution mode 0, on "WLAN RT0"). */
void wlan_wmi_init_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* How many WMI init commands have arrived. */
uint32_t wlan_wmi_init_cmd_count(void);
/* The tables (for tests that walk the dispatch list). */
wmi_dispatch_tbl *wlan_wmi_init_tbl_get(void);
wmi_dispatch_tbl *wlan_pdev_wmi_tbl_get(void);
wmi_dispatch_tbl *wlan_multi_param_tbl_get(void);

/* The one handler of the device table, on "WLAN RT0".  An id outside the
 * table's groups and the ids without work are accepted and change
 * nothing; failures show as log records and error traces. */
void wlan_pdev_wmi_dispatch(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* The device records a pdev id addresses: 0 every device, 1..count one.
 * Sets [*first, *end) and returns true; an id naming no device is
 * recorded in the error trace, logged and refused (false). */
bool wlan_pdev_id_range(const wlan_ctx *dev, uint32_t pdev_id, uint32_t *first, uint32_t *end);

/* An event buffer of the device commands' class, or null. */
wmi_evt_buf *wlan_dev_wmi_event_alloc(uint32_t len);

uint32_t wlan_dev_wmi_cfg_hw_mode(void);
uint32_t wlan_dev_wmi_pkt_classify(void);

/* The 0x403a schedule table of a device: entries {MAC address, two words,
 * period in TU, start time}, each with its next time after the command. */
#define WLAN_DEV_SCHED_ENTRIES 8u
struct wlan_dev_sched_ent {
    uint8_t mac[6];
    uint8_t pad[2];
    uint32_t words[2];
    uint32_t period_tu;
    uint64_t start_us;
    uint64_t next_us;
};
struct wlan_dev_sched_tbl {
    uint32_t count;
    wlan_dev_sched_ent ent[WLAN_DEV_SCHED_ENTRIES];
};
/* The table of MAC mac_id (null above the last MAC). */
const wlan_dev_sched_tbl *wlan_dev_sched_tbl_get(uint32_t mac_id);

/* The host ring a device reads (0x4034), as last accepted: bus addresses
 * of the ring, whose elements are 8-byte buffer addresses, and of the
 * host's head and tail words. */
struct wlan_dev_host_ring {
    uint64_t base;
    uint32_t elems;
    uint64_t tail_addr;
    uint64_t head_addr;
    uint32_t attached;
};
#define WLAN_DEV_HOST_RING_ELEM_BYTES 8u
/* The ring of MAC mac_id (null above the last MAC). */
const wlan_dev_host_ring *wlan_dev_host_ring_get(uint32_t mac_id);

/* The preferred channel list of 0x401d: the supported frequencies
 * ordered by the host's weight category (0 first), each category's
 * channels in supported-list order, with each category's start and count. */
#define WLAN_PCL_MAX_CHANS 161u
#define WLAN_PCL_CATEGORIES 5u
struct wlan_dev_pcl {
    uint16_t freq[WLAN_PCL_MAX_CHANS];
    uint16_t num_chans;
    uint16_t cat_start[WLAN_PCL_CATEGORIES];
    uint16_t cat_count[WLAN_PCL_CATEGORIES];
};
const wlan_dev_pcl *wlan_dev_pcl_get(void);
/* Rebuilds the list from count weights, one per supported channel (the
 * scan scheduler's device frequencies, at most WLAN_PCL_MAX_CHANS).  A
 * count other than the supported count, or a weight above 4, changes
 * nothing.  Returns true when the list was rebuilt. */
bool wlan_dev_set_pcl(wlan_ctx *dev, const uint8_t *weights, uint32_t count);

/* The DSCP-to-TID map of 0x4009: one TID (0-7) for each DSCP value. */
#define WLAN_DSCP_VALUES 64u
#define WLAN_DSCP_TID_MAX 7u

/* ---- device parameters (wlan_dev_param.cpp) ---- */

/* Applies one WMI device parameter to the device(s) pdev_id names. */
void wlan_pdev_set_param(wlan_ctx *dev, uint8_t pdev_id, uint32_t param_id, uint32_t value);
/* Handler of 0x1d01f: device or vdev parameters, in array order. */
void dispatch_wlan_set_multiple_pdev_vdev_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* ---- multiple vdev restart (wlan_dev_mvr.cpp) ---- */

/* Handler of 0x4028. */
void wlan_pdev_multiple_vdev_restart_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs);
