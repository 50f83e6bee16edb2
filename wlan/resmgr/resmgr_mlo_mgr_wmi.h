/*
 * The MLO manager's WMI commands (0x48001-0x4800b but 0x48008 and
 * 0x4800a) and its events, on "WLAN RT0":
 *   0x48001 link set active: fixed {force mode, reason, control flags,
 *           access-point MLD address (two words)}, then the arrays
 *           {vdev bitmap}, {link-number records {header, wanted number}},
 *           {second vdev bitmap}, {IEEE link-id bitmap}, {second IEEE
 *           bitmap}; a non-empty IEEE bitmap array selects the IEEE form;
 *   0x48002 set-up {pdev id, maximum ML peers};
 *   0x48003 ready {pdev id};
 *   0x48004 teardown {pdev id, reason, trigger UMAC reset, standby mode};
 *   0x48005 peer TID-to-link map {peer MAC (two words), flags (bit 7: the
 *           multicast link may be any link)}, then the entries (one word
 *           each: bits 0-4 TID, 5-6 direction, 7 default mapping, 8-15 link
 *           mask) and the optional link-priority record {header,
 *           sw_peer_id, link count, three hardware link ids, flags (bit 0
 *           transmit update, bits 1-3 its selection)};
 *   0x48006 link removal {vdev id}, then the reconfiguration multi-link
 *           element's bytes from its control field on;
 *   0x48007 broadcast TID-to-link map {vdev id, disabled-link bitmap},
 *           then the map elements {header, control, switch time, expected
 *           duration, eight IEEE link maps (u16), eight hardware link maps
 *           (u16), link-map size};
 *   0x48009 BSS parameters {MLD address (two words)}, then up to four
 *           records {header, IEEE link id, MHz, cfreq1, cfreq2, PHY mode};
 *   0x4800b primary UMAC migration {vdev id}, then 8-byte entries
 *           {ML peer id (16 bits), new primary hardware link (16 bits),
 *           that link again in byte 6}.
 * Every command needs the platform's multi-link mode 3 and is dropped
 * after its first log otherwise.  Everything in a command comes from the
 * host: ids out of range, addresses that name no ML BSS, counts beyond
 * what arrived and elements that do not parse drop the command (logged);
 * only the link-set-active response reports an error, with status -1.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_dispatch.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"

struct wlan_ctx;
struct mlomgr_ml_bss;

/* Registers the command table (the MLO manager's init). */
void resmgr_mlomgr_wmi_init(wlan_ctx *dev);
void resmgr_mlomgr_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* The link-set-active response of the ML BSS's last request (status 0,
 * or -1 after an error). */
void resmgr_mlomgr_send_link_set_active_resp(mlomgr_ml_bss *b);
/* 0x48005: a change of the vdev's broadcast TID-to-link map (status 0
 * the mapping switch time is set, 1 the mapping took effect, 2 it
 * expired), sent by the beacon path's map processing after a beacon.
 * Counted per vdev below 16 and status below 3; sent whatever the ids. */
void resmgr_mlomgr_send_t2lm_event(uint32_t vdev_id, uint32_t status, uint32_t swt_time);

/* Stores the elements in the vdev's MLO record (count 1 or 2); false when
 * the vdev or its record is missing or the count is out of range. */
bool resmgr_mlomgr_update_bcast_tid_to_link_map(uint32_t vdev_id, const mlomgr_t2lm_elem *e, uint32_t count,
                                                uint32_t disabled_bmap);

/* What the commands did, for dumps and tests. */
struct mlomgr_wmi_state {
    uint32_t setup_pdev_id;
    uint32_t timer_armed[2]; /* the pdevs' multi-link timers started */
    uint32_t ap_t2lm_cmds[2];
    uint32_t ap_t2lm_evts[16][3];
    uint32_t recovery_success;
    uint64_t recovery_time_us;
    uint64_t teardown_time_us;
    /* The last peer TID-to-link map: TIDs (and category bits) left and
     * blocked for module 100, the multicast moves and the new link, the
     * primary link, the priority records and transmit updates taken. */
    uint32_t t2l_mapped, t2l_unmapped;
    uint32_t t2l_mcast_moves, t2l_new_mcast;
    uint32_t t2l_primary;
    uint32_t t2l_prio_cfgs, t2l_tx_updates;
};
const mlomgr_wmi_state *resmgr_mlomgr_wmi_state_get(void);
void resmgr_mlomgr_wmi_reset(void);
