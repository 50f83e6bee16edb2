/*
 * The vdev WMI command table and the vdev parameters.
 *
 * Every host command addressed to one vdev comes through one table of 50
 * commands (execution mode 1, so on "WLAN RT0"), whose entries all name
 * wlan_vdev_wmi_dispatch.  The dispatcher counts the life-cycle commands
 * and jumps to each command's handler; wlan_vdev_set_param translates the
 * host's vdev parameter ids into WAL vdev parameters, vdev fields or calls
 * of the owning modules.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_dispatch.h"

struct wlan_ctx;
struct wlan_vdev;

/* Commands of the table that this module names itself. */
#define WMI_VDEV_CREATE_CMD 0x5001u
#define WMI_VDEV_DELETE_CMD 0x5002u
#define WMI_VDEV_START_CMD 0x5003u
#define WMI_VDEV_RESTART_CMD 0x5004u
#define WMI_VDEV_UP_CMD 0x5005u
#define WMI_VDEV_STOP_CMD 0x5006u
#define WMI_VDEV_DOWN_CMD 0x5007u
#define WMI_VDEV_SET_PARAM_CMD 0x5008u
#define WMI_VDEV_INSTALL_KEY_CMD 0x5009u
#define WMI_VDEV_GTX_PARAMS_CMD 0x500Eu
#define WMI_VDEV_DSCP_TID_MAP_CMD 0x5016u
#define WMI_VDEV_NRP_CMD 0x5017u
#define WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID 0x5031u
#define WMI_VDEV_WORD_CMD 0x5033u
#define WMI_VDEV_FILS_PERIOD_CMD 0xB011u

/* Entries of the table. */
#define WLAN_VDEV_WMI_CMDS 50u

/* Registers the vdev command table (execution mode 1) and the vdev
 * services.  Called once by the WLAN start-up. */
void wlan_vdev_wmi_register(wlan_ctx *dev);
/* The table (tests walk it). */
wmi_dispatch_tbl *wlan_vdev_wmi_tbl_get(void);

/* The table's one handler.  tlvs: entry 0 the fixed part (at its TLV
 * header), then the optional TLVs. */
void wlan_vdev_wmi_dispatch(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* The logging check run before every command but create: no parameters, a
 * vdev id outside the table or a free vdev logs and records an error
 * trace.  1 when the check failed (the command still runs). */
uint32_t wlan_vdev_wmi_param_check(uint32_t cmd_id, const wmi_parsed_ent *tlvs);

/* The device-wide life-cycle counters, counted before the handler runs. */
struct wlan_vdev_cmd_counters {
    uint32_t create;
    uint32_t del;
    uint32_t up;
    uint32_t down;
    uint32_t start;    /* start only, not restart */
    uint32_t stop;
};
const wlan_vdev_cmd_counters *wlan_vdev_cmd_counters_get(void);

/*
 * The fixed part of a parsed command: the words after its TLV header, or
 * null when the command has none or its first TLV holds fewer than
 * need_bytes.  Host input: every handler reads through this.
 */
const uint8_t *wlan_vdev_cmd_fixed(const wmi_parsed_ent *tlvs, uint32_t need_bytes);

/* ---- vdev parameters ------------------------------------------------------------ */

/* Applies host vdev parameter param_id (1-200, 0x8001-0x8012) to the vdev.
 * A null vdev records an error trace; a vdev without WAL vdev, an unknown
 * or ignored id changes nothing.  Never replies. */
void wlan_vdev_set_param(wlan_vdev *vdev, uint32_t param_id, uint32_t value);

/* Values the store-only parameters keep for the modules that read them. */
struct wlan_vdev_param_rec {
    uint8_t param_31;
    uint8_t param_a6;
    uint8_t param_bd;
    uint8_t param_800f;
    uint32_t param_3c;        /* IBSS vdevs only */
    uint16_t param_6d;
    uint16_t param_a0;
    uint16_t param_800b;      /* the create flags record's field */
    uint8_t mode_byte;        /* bit 0 0x9C, bit 1 0x9D, bit 3 0x8002 */
    uint8_t param_be;         /* shared with multi-link partners */
    uint32_t param_aa;        /* 0xAA and 0xB6 */
    uint32_t param_bb;
    uint32_t param_bc;
    uint32_t param_77;
    uint32_t param_8002;
    uint32_t param_85_pending;
    uint32_t ext_rate_words[3];  /* two-bit fields of id pairs 0x1C/0x89, 0x74/0x8D, 0x8006/0x8007 */
    uint32_t rate_flags;         /* read-modify-write flag word of the rate setters */
    uint32_t vdev_word_5033;     /* command 0x5033 */
    uint32_t fils_period_us;     /* command 0xB011 */
    uint8_t wal_param_30;        /* 0x30, values 0-2 */
    uint8_t pad[3];
};
/* The record of the vdev (null for a null vdev or an id outside 0-31). */
wlan_vdev_param_rec *wlan_vdev_params_get(const wlan_vdev *vdev);
/* Clears the vdev's record (create). */
void wlan_vdev_params_reset(const wlan_vdev *vdev);

/* ---- the handlers the table jumps to ------------------------------------------ */

/* Each takes the parsed command as the dispatcher got it, finds its vdev
 * through wlan_vdev_find_vdev and does nothing for an id it refuses. */

/* wlan_vdev_start.cpp: start (is_restart 0) and restart (1). */
void wlan_vdev_start_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len, uint32_t is_restart);
/* wlan_vdev_up.cpp: up, and the stop and down commands. */
void wlan_vdev_up(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_stop_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_down_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len);
/* wlan_vdev_wmm.cpp: keys, WMM, traffic streams, information elements
 * (from_host 1 for the host's command, 0 for a deferred install). */
void wlan_vdev_install_key_cmd(const wmi_parsed_ent *cmd, uint32_t len, uint32_t from_host);
void wlan_vdev_wmm_addts_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_wmm_delts_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_set_wmm_params_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_set_ie_cmd(const wmi_parsed_ent *cmd, uint32_t len);
/* wlan_vdev.cpp: delete-all-peers and the scheduling-mode probe. */
void wlan_vdev_delete_all_peer_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_sched_mode_probe_req_hdlr(const wmi_parsed_ent *cmd, uint32_t len);
/* wlan_vdev_misc.cpp: the miscellaneous commands. */
void wlan_vdev_afc_power_update_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_spectral_scan_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_set_keepalive_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_get_keepalive_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_keepalive_cfg_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_bcn_resync_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_tsf_tstamp_action_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_sta_quiet_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_rc_sched_params_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_scan_sch_option_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_dispatch_set_arp_stats_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_get_arp_stats_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_set_mac_addr_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_offchan_limit_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_aggr_size_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_sw_retry_th_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_handle_wfa_config_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_bigdata_stats_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_tpc_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_peer_group_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_set_ltf_keyseed_handler(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_sr_prohibit_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_ulofdma_su_trig_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_ulofdma_mu_trig_cmd(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_mlo_get_link_info_cmd(const wmi_parsed_ent *cmd, uint32_t len);

/* wlan_vdev_start.cpp: applies an HE operation word (vdev parameters 0x1a,
 * 0x17, 0x18, 0x19 in this order). */
void wlan_vdev_set_he_ops(wlan_vdev *vdev, uint32_t he_ops);
