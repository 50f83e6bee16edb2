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

#include "types/wmi_ids.h"
#include <cstdint>

#include "hostif/wmi/wmi_dispatch.h"

struct wlan_ctx;
struct wlan_vdev;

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

/* Host vdev parameter ids that the set-parameter operation handles itself
 * (the others go to the WAL translation table or are ignored). */
#define WLAN_VDEV_PARAM_BEACON_INTERVAL 0x3u      /* the beacon interval (TU) of an up vdev's BSS record */
#define WLAN_VDEV_PARAM_LISTEN_INTERVAL 0x4u      /* the station's listen interval */
#define WLAN_VDEV_PARAM_BMISS_FIRST_BCNT 0x12u    /* beacon-miss setting 1 of a station's detector */
#define WLAN_VDEV_PARAM_BMISS_FINAL_BCNT 0x13u    /* beacon-miss setting 2 */
#define WLAN_VDEV_PARAM_BMISS_TOTAL_SEC 0xB7u     /* beacon-miss setting 4 */
#define WLAN_VDEV_PARAM_BMISS_TOTAL_SEC_WOW 0xB8u /* beacon-miss setting 5 */
#define WLAN_VDEV_PARAM_HE_OPS 0x8003u            /* the HE operation word */
/* WAL vdev parameter 10 (protection); non-zero also marks the vdev state. */
#define WLAN_VDEV_PARAM_PROTECTION_MODE 0x1Au
/* Two-bit fields of the WAL vdev's extension words. */
#define WLAN_VDEV_PARAM_EXT_RATE_W0_LO 0x1Cu   /* word 0 bits 0-1 */
#define WLAN_VDEV_PARAM_EXT_RATE_W0_HI 0x89u   /* word 0 bits 2-3 */
#define WLAN_VDEV_PARAM_EXT_RATE_W1_LO 0x74u   /* word 1 bits 0-1 */
#define WLAN_VDEV_PARAM_EXT_RATE_W1_HI 0x8Du   /* word 1 bits 2-3 */
#define WLAN_VDEV_PARAM_EXT_RATE_W2_LO 0x8006u /* word 2 bits 0-1 */
#define WLAN_VDEV_PARAM_EXT_RATE_W2_HI 0x8007u /* word 2 bits 2-3 */
/* One bit each of the rate setters' flag word. */
#define WLAN_VDEV_PARAM_RATE_FLAG_0 0x1Du        /* bit 0 */
#define WLAN_VDEV_PARAM_RATE_FLAG_1 0x6Bu        /* bit 1 */
#define WLAN_VDEV_PARAM_RATE_FLAG_2 0x8Au        /* bit 2 */
#define WLAN_VDEV_PARAM_RATE_FLAG_3 0x8Cu        /* bit 3 */
#define WLAN_VDEV_PARAM_RATE_FLAG_4 0xA5u        /* bit 4 */
#define WLAN_VDEV_PARAM_RATE_FLAG_5 0x8009u      /* bit 5 */
#define WLAN_VDEV_PARAM_RATE_FLAG_6 0x800Au      /* bit 6 */
#define WLAN_VDEV_PARAM_RATE_FLAG_8 0x1Eu        /* bit 8 */
#define WLAN_VDEV_PARAM_RATE_FLAG_17 0x6Au       /* bit 17 */
#define WLAN_VDEV_PARAM_RATE_FLAG_17_EXT 0x8008u /* bit 17 as well */
#define WLAN_VDEV_PARAM_CLS_OFFLOAD 0x2Bu        /* WAL vdev parameter 7 and the offload flag word's bit 20 */
#define WLAN_VDEV_PARAM_TXBF 0x2Du               /* the vdev's beamforming roles (wlan_txbf.h) */
#define WLAN_VDEV_PARAM_PKT_PWR_SAVE 0x2Eu       /* a station's packet power save (wlan_pps.h) */
#define WLAN_VDEV_PARAM_BSS_HALF_UNITS 0x38u     /* a byte of the BSS record, kept doubled */
#define WLAN_VDEV_PARAM_STA_RSSI_DEPTH 0x39u     /* WAL vdev parameter 15 (the RSSI averaging depth) of a station */
#define WLAN_VDEV_PARAM_PDEV_PARAM_PASS 0x51u    /* the pdev's parameter 0x23 */
#define WLAN_VDEV_PARAM_BCN_INTVAL_PERCENT 0x54u /* WAL vdev parameter 13, as this percentage of the beacon interval */
#define WLAN_VDEV_PARAM_WAL_ENABLE_38 0x69u      /* WAL vdev parameter 38, 1 only for a value of 1 */
#define WLAN_VDEV_PARAM_WAL_FLAG_36 0x76u        /* WAL vdev parameter 36 and the offload flag word's bit 15 */
#define WLAN_VDEV_PARAM_WAL_KEPT_37 0x77u        /* WAL vdev parameter 37, also kept in the record */
#define WLAN_VDEV_PARAM_WAL_DEFERRED_48 0x85u    /* WAL vdev parameter 48, held while the vdev defers it */
#define WLAN_VDEV_PARAM_WAL_SELECT_50_53 0x87u   /* WAL vdev parameters 50 and 51, or 52 and 53 (value bit 2) */
#define WLAN_VDEV_PARAM_CHWIDTH_NOTIFY 0xBAu     /* a bandwidth change with its notification */
#define WLAN_VDEV_PARAM_ML_SHARED_BYTE 0xBEu     /* kept in the record, shared with multi-link partners */
#define WLAN_VDEV_PARAM_WAL_94 0xC1u             /* WAL vdev parameter 94 */
#define WLAN_VDEV_PARAM_WAL_23_26 0x8001u        /* WAL vdev parameters 23 (bits 24-29) and 26 (bit 31) */
#define WLAN_VDEV_PARAM_WAL_28_30 0x8002u        /* WAL vdev parameters 28 to 30 (bits 0-2), also kept */
#define WLAN_VDEV_PARAM_WAL_73_82 0x8005u        /* WAL vdev parameters 73 to 82 (bits 0-9) */
/* The access point's keep-alive times (create defaults 100, 400, 405). */
#define WLAN_VDEV_PARAM_AP_MIN_IDLE_INACTIVE_TIME_SECS 0x28u
#define WLAN_VDEV_PARAM_AP_MAX_IDLE_INACTIVE_TIME_SECS 0x29u
#define WLAN_VDEV_PARAM_AP_MAX_UNRESPONSIVE_TIME_SECS 0x2Au
/* Values the parameter record only keeps (for the modules that read them);
 * each is named after the record field that keeps it. */
#define WLAN_VDEV_PARAM_KEPT_31 0x31u
#define WLAN_VDEV_PARAM_IBSS_KEPT_3C 0x3Cu
#define WLAN_VDEV_PARAM_KEPT_6D 0x6Du
#define WLAN_VDEV_PARAM_KEPT_A0 0xA0u
#define WLAN_VDEV_PARAM_KEPT_A6 0xA6u
#define WLAN_VDEV_PARAM_KEPT_AA 0xAAu
#define WLAN_VDEV_PARAM_RTT_11AZ_SEC 0xABu /* the vdev's 802.11az ranging security configuration */
#define WLAN_VDEV_PARAM_KEPT_AA_ALT 0xB6u
#define WLAN_VDEV_PARAM_KEPT_BB 0xBBu
#define WLAN_VDEV_PARAM_KEPT_BC 0xBCu
#define WLAN_VDEV_PARAM_KEPT_BD 0xBDu
#define WLAN_VDEV_PARAM_KEPT_800F 0x800Fu
#define WLAN_VDEV_PARAM_CREATE_FLAGS_FIELD 0x800Bu /* the create flags record's field */
#define WLAN_VDEV_PARAM_WAL_MODE_0_2 0x30u         /* a byte of the WAL vdev, values 0 to 2 only */
/* One flag or field of the vdev's flag words. */
#define WLAN_VDEV_PARAM_CTRL_FLAG_26 0x6Cu      /* control word bit 26 */
#define WLAN_VDEV_PARAM_OFFLOAD_FLAG_1 0x71u    /* offload word bit 1 */
#define WLAN_VDEV_PARAM_SCHED_FLAG_0 0x81u      /* scheduling byte bit 0 */
#define WLAN_VDEV_PARAM_SCHED_FLAG_1 0x9Au      /* scheduling byte bit 1 */
#define WLAN_VDEV_PARAM_SCHED_FIELD_3_5 0x7Du   /* scheduling byte bits 3-5 */
#define WLAN_VDEV_PARAM_CTRL2_FLAG_9 0x8Fu      /* second control word bit 9 */
#define WLAN_VDEV_PARAM_CTRL2_FIELD_11_13 0x99u /* second control word bits 11-13 */
#define WLAN_VDEV_PARAM_MODE_FLAG_0 0x9Cu       /* the record's mode byte bit 0 (monitor vdevs) */
#define WLAN_VDEV_PARAM_MODE_FLAG_1 0x9Du       /* mode byte bit 1 */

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
/* wlan_vdev.cpp: delete-all-peers; the scheduling-mode probe is in
 * wlan_vdev_sched_probe.h. */
void wlan_vdev_delete_all_peer_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len);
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
