/*
 * The vdev WMI command table and the vdev parameters.
 *
 * The WLAN start-up registers the table once; every command of it then
 * arrives on "WLAN RT0" through wlan_vdev_wmi_dispatch, which logs a
 * command for a missing or free vdev (the command still runs: create and
 * some handlers are meant for free slots), counts the life-cycle commands
 * and jumps to the handler.  Every handler takes its vdev from the fixed
 * part through the checked lookup (wlan_vdev_find_vdev), never by indexing
 * the table with the host's id, and reads the fixed part only as far as
 * its TLV header says it reaches.
 *
 * wlan_vdev_set_param runs on the same thread, for command 0x5008 and for
 * the other modules that set vdev parameters (up, the unit-test command).
 * It never replies: unknown and unsupported ids are ignored.
 */
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_vdev_cmd_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "types/le_bytes.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_mac_cfg_ops.h"
#include "wlan/powersave/wlan_pps.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_txbf.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_bw_change.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_sched_probe.h"
#include "wlan/wlan_vdev_tbtt.h"

// Routes vdev commands to their handlers and spreads vdev parameters over the WAL vdev, the vdev
// itself and a side record per vdev id. Each table row names the same dispatcher, which checks the
// vdev, then splits on the command's high byte into two switches. A parameter passes through a
// chain in which the first stage that knows the id ends the search: ignored ids, direct WAL
// translations, WAL rate setters, stored values, then ids with their own handling. The side
// records live in a static array beside the vdev table and keep their contents until they are
// reset.
#define VDEV_CMD_LOG_MODULE 6u
#define VDEV_CMD_LOG_INFO 3u
#define VDEV_CMD_LOG_ERR 1u

/* The vdev id logged for a command without parameters. */
#define VDEV_CMD_NO_VDEV 255u

using le::rd32;

/* ---- the table ---------------------------------------------------------------------- */

#define E(id) {wlan_vdev_wmi_dispatch, (id), 0, 0}
// A new command needs three edits: a row here, a higher WLAN_VDEV_WMI_CMDS, and a case in the
// dispatcher. Without the case it reaches a default branch and ends as an error trace.
static const wmi_dispatch_entry wlan_vdev_wmi_entries[WLAN_VDEV_WMI_CMDS] = {
    E(WMI_VDEV_CREATE_CMDID),
    E(WMI_VDEV_DELETE_CMDID),
    E(WMI_VDEV_START_REQUEST_CMDID),
    E(WMI_VDEV_RESTART_REQUEST_CMDID),
    E(WMI_VDEV_UP_CMDID),
    E(WMI_VDEV_STOP_CMDID),
    E(WMI_VDEV_DOWN_CMDID),
    E(WMI_VDEV_SET_PARAM_CMDID),
    E(WMI_VDEV_INSTALL_KEY_CMDID),
    E(WMI_VDEV_SPECTRAL_SCAN_CMDID),
    E(WMI_VDEV_AFC_POWER_UPDATE_CMDID),
    E(WMI_VDEV_SET_KEEPALIVE_CMDID),
    E(WMI_VDEV_GET_KEEPALIVE_CMDID),
    E(WMI_VDEV_KEEPALIVE_CFG_CMDID),
    E(WMI_VDEV_BCN_RESYNC_CMDID),
    E(WMI_VDEV_WMM_ADDTS_CMDID),
    E(WMI_VDEV_WMM_DELTS_CMDID),
    E(WMI_VDEV_SET_WMM_PARAMS_CMDID),
    E(WMI_VDEV_SET_GTX_PARAMS_CMDID),
    E(WMI_VDEV_TSF_TSTAMP_ACTION_CMDID),
    E(WMI_VDEV_SET_IE_CMDID),
    E(WMI_VDEV_NRP_CMDID),
    E(WMI_VDEV_STA_QUIET_CMDID),
    E(WMI_VDEV_DSCP_TID_MAP_CMDID),
    E(WMI_VDEV_RC_SCHED_PARAMS_CMDID),
    E(WMI_VDEV_SCAN_SCH_OPTION_CMDID),
    E(WMI_VDEV_NOP_501A_CMDID),
    E(WMI_VDEV_SET_ARP_STAT_CMDID),
    E(WMI_VDEV_GET_ARP_STAT_CMDID),
    E(WMI_VDEV_SET_MAC_ADDR_CMDID),
    E(WMI_VDEV_OFFCHAN_LIMIT_CMDID),
    E(WMI_VDEV_AGGR_SIZE_CMDID),
    E(WMI_VDEV_FILS_PERIOD_CMDID),
    E(WMI_VDEV_SW_RETRY_TH_CMDID),
    E(WMI_VDEV_DELETE_ALL_PEER_CMDID),
    E(WMI_VDEV_NOP_5029_CMDID),
    E(WMI_VDEV_NOP_5028_CMDID),
    E(WMI_VDEV_WFA_CONFIG_CMDID),
    E(WMI_VDEV_BIGDATA_STATS_CMDID),
    E(WMI_VDEV_TPC_CMDID),
    E(WMI_VDEV_PEER_GROUP_CMDID),
    E(WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID),
    E(WMI_VDEV_WORD_CMDID),
    E(WMI_VDEV_LTF_KEYSEED_CMDID),
    E(WMI_VDEV_SR_PROHIBIT_CMDID),
    E(WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID),
    E(WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID),
    E(WMI_MLO_VDEV_GET_LINK_INFO_CMDID),
    E(WMI_VDEV_NOP_5038_CMDID),
    E(WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID),
};
#undef E

static wmi_dispatch_tbl wlan_vdev_wmi_tbl = {
    nullptr, 0, 0xFFFF, WLAN_VDEV_WMI_CMDS, wlan_vdev_wmi_entries, WMI_EXEC_MODE_INLINE,
};

void wlan_vdev_wmi_register(wlan_ctx *dev)
{
    wmi_register_dispatch_table(&wlan_vdev_wmi_tbl);
    wlan_wmi_service_set(dev, 99);
}

wmi_dispatch_tbl *wlan_vdev_wmi_tbl_get(void)
{
    return &wlan_vdev_wmi_tbl;
}

/* ---- helpers ------------------------------------------------------------------------ */

const uint8_t *wlan_vdev_cmd_fixed(const wmi_parsed_ent *tlvs, uint32_t need_bytes)
{
    // Yields the address just past the 4-byte TLV header, or null when the list, its first entry
    // or enough bytes are missing. Callers must test for null before reading a word.
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    // The low 16 bits of the header are the length in bytes after the header. A handler that reads
    // the words at offsets 0, 4 and 8 therefore has to ask for 12.
    if ((rd32(hdr) & 0xFFFFu) < need_bytes)
        return nullptr;
    return hdr + 4;
}

/* The vdev named by the fixed part's first word, through the checked
 * lookup; null when the command is too short or the id is refused. */
static wlan_vdev *vdev_of(const wmi_parsed_ent *tlvs, uint32_t need_bytes)
{
    // The floor of 4 covers the vdev id, which is read here whatever the caller asks for.
    const uint8_t *f = wlan_vdev_cmd_fixed(tlvs, need_bytes < 4 ? 4 : need_bytes);
    return f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, rd32(f)) : nullptr;
}

// The vdev must not be null. One without a device pointer is looked up in the global device, and
// the result is null when its MAC has no pdev.
static wal_pdev *wal_pdev_of(const wlan_vdev *vdev)
{
    wlan_pdev *p = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    return p != nullptr ? p->wal_dev : nullptr;
}

// Raised before the handler runs, so a command that its handler refuses is counted too.
static wlan_vdev_cmd_counters g_vdev_cmd_cnt;

const wlan_vdev_cmd_counters *wlan_vdev_cmd_counters_get(void)
{
    // This is the live structure, not a snapshot: the numbers go on moving, and a reset clears
    // them under a caller that kept the pointer.
    return &g_vdev_cmd_cnt;
}

void wlan_vdev_cmd_counters_reset(void)
{
    memset(&g_vdev_cmd_cnt, 0, sizeof(g_vdev_cmd_cnt));
}

// Returns 0 for a vdev that exists and is in use, and 1 otherwise after logging. A command too
// short to hold an id is logged with id 255.
uint32_t wlan_vdev_wmi_param_check(uint32_t cmd_id, const wmi_parsed_ent *tlvs)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(tlvs, 4);
    const uint32_t vdev_id = f != nullptr ? rd32(f) : VDEV_CMD_NO_VDEV;
    const wlan_vdev *v = f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, vdev_id) : nullptr;
    if (v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0)
        return 0;
    WLAN_LOG(VDEV_CMD_LOG_MODULE, VDEV_CMD_LOG_ERR,
             "WMI_CMD_PARAMS VdevId/AC/Arg1 = %d Cmd/Med-Time/Action/Arg2 = %d", vdev_id, cmd_id);
    cmnos_error_trace_record();
    return 1;
}

/* ---- handlers kept in the table ------------------------------------------------- */

/* 0x5008 {vdev_id, parameter id, value}. */
static void wlan_vdev_set_param_cmd(const wmi_parsed_ent *cmd)
{
    // Three words are read, so 12 bytes are required. A free slot is not tested for here;
    // wlan_vdev_set_param drops a vdev that has no WAL vdev.
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 12);
    if (f == nullptr)
        return;
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, rd32(f));
    if (v == nullptr)
        return;
    wlan_vdev_set_param(v, rd32(f + 4), rd32(f + 8));
}

/* 0x5016: the vdev's DSCP-to-TID map, handed to the WAL pdev. */
static void wlan_vdev_dscp_tid_map_cmd(const wmi_parsed_ent *cmd)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 4);
    wlan_vdev *v = f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, rd32(f)) : nullptr;
    if (v == nullptr)
        return;
    // The length is read again because the map has no fixed size. It counts from the vdev id, so
    // the map is what follows that word: a length of 68 hands over 64 bytes. Below 4 the
    // subtraction would wrap.
    const uint32_t len = rd32(static_cast<const uint8_t *>(cmd[0].value)) & 0xFFFFu;
    if (len < 4)
        return;
    (void)wal_tx_set_dscp_tid_map(wal_pdev_of(v), v->wal_vdev_ptr, f + 4, len - 4u);
}

/* 0x5017 {vdev_id, MAC (two words), index, type, action}. */
static void wlan_vdev_nrp_cmd(const wmi_parsed_ent *cmd)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 24);
    wlan_vdev *v = f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, rd32(f)) : nullptr;
    if (v == nullptr)
        return;
    uint8_t addr[6];
    const uint32_t lo = rd32(f + 4), hi = rd32(f + 8);
    // The MAC arrives with its first byte lowest. A low word of 0x44332211 and a high word of
    // 0x6655 give the bytes 11 22 33 44 55 66; the upper half of the high word is not used.
    for (uint32_t i = 0; i < 4; i++)
        addr[i] = (uint8_t)(lo >> (8 * i));
    addr[4] = (uint8_t)hi;
    addr[5] = (uint8_t)(hi >> 8);
    const uint32_t idx = rd32(f + 12), type = rd32(f + 16), action = rd32(f + 20);
    WLAN_LOG(VDEV_CMD_LOG_MODULE, VDEV_CMD_LOG_INFO, "WMI NRP Config : addr1=%d, idx=%d, type=%d, action=%d", lo, idx,
             type, action);
    /* Action 1 writes the MAC's BSSID slot; the index is the host's, so
     * only the MAC's slots are written.  The slot enable mask and the
     * address-search entries of action 2 are not written. */
    wal_pdev *wp = wal_pdev_of(v);
    // The WAL pdev and its hardware handle can both be absent, so they are tested before the
    // write.
    if (action == 1 && idx < WAL_NUM_BSS_SLOTS && wp != nullptr && wp->whal != nullptr)
        whalWriteBssidAssocid(wp->whal, idx, addr, 0);
}

/* 0xB011 {vdev_id, period (TU), option}. */
static void wlan_vdev_fils_period_cmd(const wmi_parsed_ent *cmd)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 8);
    wlan_vdev *v = f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, rd32(f)) : nullptr;
    // A vdev with bit 2 of vdev_flags set ignores the command and keeps its earlier period and
    // flags.
    if (v == nullptr || (v->vdev_flags & (1u << 2)) != 0)
        return;
    const uint32_t value = rd32(f + 4);
    // The option word is optional. Eight bytes are enough for the command, and a second length
    // check decides whether the third word can be read; without it the option counts as 0.
    const uint8_t *f3 = wlan_vdev_cmd_fixed(cmd, 12);
    const uint32_t option = f3 != nullptr ? rd32(f3 + 8) : 0;
    // All three bits go first, so the choice made by an earlier command cannot remain beside the
    // new one. A period of 0 then leaves them clear.
    wlan_vdev_bits_clear(&v->ctrl_flags2, 7u << 14);
    wlan_vdev_param_rec *r = wlan_vdev_params_get(v);
    // One TU is 1024 microseconds, so a period of 20 is stored as 20480.
    const uint32_t period = value * 1024u;
    if (r != nullptr)
        r->fils_period_us = period;
    // Bit 0 of the option selects which of the two flags goes on: bit 15 when it is set, bit 14
    // when it is not.
    if (value != 0)
        wlan_vdev_bits_set(&v->ctrl_flags2, (option & 1u) ? (1u << 15) : (1u << 14));
    // This call is given nothing but the vdev, so the period and the flags are stored before it.
    wlan_vdev_fils_set_period(v);
}

/* 0x5031 {vdev_id, pdev_id, group id}, then the MACs {bits 31-0, bits 47-32}. */
static void wlan_vdev_multiple_peer_group_cmd(const wmi_parsed_ent *cmd)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 12);
    if (f == nullptr)
        return;
    const uint32_t vdev_id = rd32(f), pdev_id = rd32(f + 4);
    // Ids above 1 are traced but still go on to the lookup, which decides whether they are
    // accepted.
    if (pdev_id > 1)
        cmnos_error_trace_record();
    // The host counts pdevs from 1 and the lookup from 0. Id 0 is kept away from the subtraction,
    // which would wrap, and is reported as invalid below.
    wlan_pdev *p = pdev_id >= 1 ? wlan_get_pdev(g_pdev_p, pdev_id - 1) : nullptr;
    if (p == nullptr) {
        WLAN_LOG(VDEV_CMD_LOG_MODULE, VDEV_CMD_LOG_ERR, "WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID  Invalid pmac pdevid:%d",
                 pdev_id);
        cmnos_error_trace_record();
        return;
    }
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    // The dispatcher only logs a free vdev and runs the command anyway, so the refusal has to
    // happen here.
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE)) {
        WLAN_LOG(VDEV_CMD_LOG_MODULE, VDEV_CMD_LOG_ERR, "WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID  Invalid vdevid:%d",
                 vdev_id);
        return;
    }
    /* The peers of the list lose their address-search entries. */
    const uint32_t n = cmd[1].value != nullptr ? cmd[1].count : 0;
    // A command without a MAC list passes a count of 0 along with the null pointer.
    wlan_peer_group_remove_wds(v, static_cast<const uint8_t *>(cmd[1].value), n);
}

/* 0x5033 {vdev_id, word}. */
static void wlan_vdev_word_cmd(const wmi_parsed_ent *cmd)
{
    wlan_vdev *v = vdev_of(cmd, 8);
    wlan_vdev_param_rec *r = wlan_vdev_params_get(v);
    // A short command or a refused id gives a null vdev and so a null record. A record therefore
    // proves that the 8 bytes are present, and the pointer from the second lookup needs no test.
    if (r != nullptr)
        r->vdev_word_5033 = rd32(wlan_vdev_cmd_fixed(cmd, 8) + 4);
}

/* ---- the dispatcher ------------------------------------------------------------------ */

/* Group 0x50 (0x5001-0x5038). */
static void wlan_vdev_dispatch_vdev_grp(uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    switch (cmd_id) {
    case WMI_VDEV_CREATE_CMDID:
        g_vdev_cmd_cnt.create++;
        wlan_vdev_create(tlvs, len);
        return;
    case WMI_VDEV_DELETE_CMDID:
        g_vdev_cmd_cnt.del++;
        wlan_vdev_delete_cmd_hdlr(tlvs, len);
        return;
    case WMI_VDEV_START_REQUEST_CMDID:
        g_vdev_cmd_cnt.start++;
        wlan_vdev_start_cmd_hdlr(tlvs, len, 0);
        return;
    // Shares the start handler, told apart by the last argument, and does not raise the start
    // counter.
    case WMI_VDEV_RESTART_REQUEST_CMDID: wlan_vdev_start_cmd_hdlr(tlvs, len, 1); return;
    case WMI_VDEV_UP_CMDID:
        g_vdev_cmd_cnt.up++;
        wlan_vdev_up(tlvs, len);
        return;
    case WMI_VDEV_STOP_CMDID:
        g_vdev_cmd_cnt.stop++;
        wlan_vdev_stop_cmd_hdlr(tlvs, len);
        return;
    case WMI_VDEV_DOWN_CMDID:
        g_vdev_cmd_cnt.down++;
        wlan_vdev_down_cmd_hdlr(tlvs, len);
        return;
    case WMI_VDEV_SET_PARAM_CMDID: wlan_vdev_set_param_cmd(tlvs); return;
    case WMI_VDEV_INSTALL_KEY_CMDID: wlan_vdev_install_key_cmd(tlvs, len, 1); return;
    case WMI_VDEV_BCN_RESYNC_CMDID: wlan_vdev_bcn_resync_cmd(tlvs, len); return;
    case WMI_VDEV_WMM_ADDTS_CMDID: wlan_vdev_wmm_addts_cmd(tlvs, len); return;
    case WMI_VDEV_WMM_DELTS_CMDID: wlan_vdev_wmm_delts_cmd(tlvs, len); return;
    case WMI_VDEV_SET_WMM_PARAMS_CMDID: wlan_vdev_set_wmm_params_cmd(tlvs, len); return;
    // Accepted and logged, with no effect on the vdev.
    case WMI_VDEV_SET_GTX_PARAMS_CMDID:
        WLAN_LOG(VDEV_CMD_LOG_MODULE, VDEV_CMD_LOG_INFO, " SET GTX PARAM from WMI is not supported ");
        return;
    case WMI_VDEV_TSF_TSTAMP_ACTION_CMDID: wlan_vdev_tsf_tstamp_action_cmd(tlvs, len); return;
    case WMI_VDEV_SET_IE_CMDID: wlan_vdev_set_ie_cmd(tlvs, len); return;
    case WMI_VDEV_RC_SCHED_PARAMS_CMDID: wlan_vdev_rc_sched_params_cmd(tlvs, len); return;
    case WMI_VDEV_DSCP_TID_MAP_CMDID: wlan_vdev_dscp_tid_map_cmd(tlvs); return;
    case WMI_VDEV_NRP_CMDID: wlan_vdev_nrp_cmd(tlvs); return;
    case WMI_VDEV_STA_QUIET_CMDID: wlan_vdev_sta_quiet_cmd(tlvs, len); return;
    case WMI_VDEV_AGGR_SIZE_CMDID: wlan_vdev_aggr_size_cmd(tlvs, len); return;
    case WMI_VDEV_NOP_501A_CMDID: return;
    case WMI_VDEV_SET_MAC_ADDR_CMDID:
        // The handler is not entered without a TLV list.
        if (tlvs != nullptr)
            wlan_vdev_set_mac_addr_cmd(tlvs, len);
        return;
    case WMI_VDEV_SET_ARP_STAT_CMDID: wlan_vdev_dispatch_set_arp_stats_cmd(tlvs, len); return;
    case WMI_VDEV_GET_ARP_STAT_CMDID: wlan_vdev_get_arp_stats_cmd(tlvs, len); return;
    case WMI_VDEV_OFFCHAN_LIMIT_CMDID: wlan_vdev_offchan_limit_cmd(tlvs, len); return;
    case WMI_VDEV_SW_RETRY_TH_CMDID: wlan_vdev_sw_retry_th_cmd(tlvs, len); return;
    case WMI_VDEV_DELETE_ALL_PEER_CMDID: wlan_vdev_delete_all_peer_cmd_hdlr(tlvs, len); return;
    // Listed so that these ids end quietly; without the cases they would reach the default branch
    // and leave an error trace.
    case WMI_VDEV_NOP_5028_CMDID:
    case WMI_VDEV_NOP_5029_CMDID: return;
    case WMI_VDEV_BIGDATA_STATS_CMDID: wlan_vdev_bigdata_stats_cmd(tlvs, len); return;
    case WMI_VDEV_TPC_CMDID: wlan_vdev_tpc_cmd(tlvs, len); return;
    case WMI_VDEV_PEER_GROUP_CMDID: wlan_vdev_peer_group_cmd(tlvs, len); return;
    case WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID: wlan_vdev_multiple_peer_group_cmd(tlvs); return;
    case WMI_VDEV_LTF_KEYSEED_CMDID: wlan_vdev_set_ltf_keyseed_handler(tlvs, len); return;
    case WMI_VDEV_WORD_CMDID: wlan_vdev_word_cmd(tlvs); return;
    case WMI_VDEV_SR_PROHIBIT_CMDID: wlan_vdev_sr_prohibit_cmd(tlvs, len); return;
    case WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: wlan_vdev_sched_mode_probe_req_hdlr(tlvs, len); return;
    case WMI_VDEV_NOP_5038_CMDID: return;
    default:
        /* 0x500F-0x5011, 0x5015, 0x501E, 0x5021-0x5023, 0x5025-0x5027,
         * 0x502C, 0x502E-0x5030, 0x5035, 0x5036 and anything past 0x5038. */
        cmnos_error_trace_record();
        return;
    }
}

void wlan_vdev_wmi_dispatch(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    // Create is exempt because its slot is still free at this point. The result is dropped for the
    // others, so a handler cannot assume that its vdev exists or is in use.
    if (cmd_id != WMI_VDEV_CREATE_CMDID)
        (void)wlan_vdev_wmi_param_check(cmd_id, tlvs);

    // The high byte is the group: 0x5008 gives 0x50 and goes to the group switch, while 0xB011
    // gives 0xB0 and is handled by the switch below.
    if ((cmd_id >> 8) == (WMI_VDEV_CREATE_CMDID >> 8)) {
        wlan_vdev_dispatch_vdev_grp(cmd_id, tlvs, len);
        return;
    }
    switch (cmd_id) {
    case WMI_VDEV_AFC_POWER_UPDATE_CMDID: wlan_vdev_afc_power_update_cmd(tlvs, len); return;
    case WMI_VDEV_SPECTRAL_SCAN_CMDID: wlan_vdev_spectral_scan_cmd(tlvs, len); return;
    case WMI_VDEV_KEEPALIVE_CFG_CMDID: wlan_vdev_keepalive_cfg_cmd(tlvs, len); return;
    case WMI_VDEV_SET_KEEPALIVE_CMDID: wlan_vdev_set_keepalive_cmd(tlvs, len); return;
    case WMI_VDEV_GET_KEEPALIVE_CMDID: wlan_vdev_get_keepalive_cmd(tlvs, len); return;
    case WMI_VDEV_SCAN_SCH_OPTION_CMDID: wlan_vdev_scan_sch_option_cmd(tlvs, len); return;
    case WMI_VDEV_WFA_CONFIG_CMDID: wlan_vdev_handle_wfa_config_cmd(tlvs, len); return;
    case WMI_MLO_VDEV_GET_LINK_INFO_CMDID: wlan_vdev_mlo_get_link_info_cmd(tlvs, len); return;
    case WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID: wlan_vdev_ulofdma_su_trig_cmd(tlvs, len); return;
    case WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID: wlan_vdev_ulofdma_mu_trig_cmd(tlvs, len); return;
    case WMI_VDEV_FILS_PERIOD_CMDID: wlan_vdev_fils_period_cmd(tlvs); return;
    default:
        cmnos_error_trace_record();
        return;
    }
}

/* ---- the parameter records ---------------------------------------------------- */

static wlan_vdev_param_rec g_vdev_params[WLAN_VDEV_TBL_SLOTS];

// Finds the side record by vdev id, not by pointer. A null vdev or an id past the table gives
// null, which callers have to test.
wlan_vdev_param_rec *wlan_vdev_params_get(const wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return nullptr;
    return &g_vdev_params[vdev->vdev_id];
}

// The record belongs to the id, not to one life of the vdev. Unless it is cleared before the id is
// used again, the next vdev inherits the old parameter values.
void wlan_vdev_params_reset(const wlan_vdev *vdev)
{
    wlan_vdev_param_rec *r = wlan_vdev_params_get(vdev);
    if (r != nullptr)
        memset(r, 0, sizeof(*r));
}

/* ---- set parameter ---------------------------------------------------------------- */

/* Host id → WAL vdev parameter, value unchanged. */
struct vdev_param_xlat {
    // 16 bits are needed here because the second id range starts at 0x8001.
    uint16_t host_id;
    uint8_t wal_id;
};
// Searched from the start after the ignored list, so an id placed in both would never reach the
// WAL. The row {0x1, 3}, for example, turns host parameter 1 into WAL parameter 3.
static const vdev_param_xlat vdev_param_wal_tbl[] = {
    {0x1, 3},    {0xF, 1},    {0x20, 2},   {0x25, 4},   {0x26, 5},   {0x27, 6},   {0x2F, 9},   {0x4C, 22},
    {0x59, 11},  {0x5A, 12},  {0x5D, 18},  {0x5F, 19},  {0x61, 20},  {0x65, 35},  {0x68, 39},  {0x7E, 41},
    {0x83, 43},  {0x84, 45},  {0x86, 40},  {0x91, 56},  {0x93, 61},  {0x94, 62},  {0x98, 64},  {0x9E, 68},
    {0x9F, 69},  {0xA1, 67},  {0xB9, 86},  {0xC5, 95},  {0x8011, 91}, {0x8012, 92},
};

/* Accepted and ignored. */
static const uint16_t vdev_param_ignored[] = {
    0x2,  0x5,  0x8,  0x9,  0xA,  0xB,  0xC,  0xE,  0x10, 0x11, 0x14, 0x16, 0x17, 0x18, 0x1F, 0x32, 0x33, 0x34,
    0x35, 0x36, 0x37, 0x3A, 0x3B, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x48, 0x49, 0x4A,
    0x4B, 0x4E, 0x4F, 0x52, 0x53, 0x55, 0x57, 0x58, 0x60, 0x62, 0x63, 0x64, 0x66, 0x67, 0x6F, 0x70, 0x72, 0x73,
    0x75, 0x78, 0x7A, 0x7B, 0x7C, 0x7F, 0x82, 0x90, 0x92, 0x95, 0x97, 0x9B, 0xA2, 0xA3, 0xA4, 0xA8, 0xA9, 0xAC,
    0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xBF, 0xC0, 0xC2, 0xC3, 0xC4, 0xC6, 0x8004, 0x800C,
    0x800D, 0x800E, 0x8010,
};
/* 87 ids of the first range and 5 of the second. */
static_assert(sizeof(vdev_param_ignored) / sizeof(vdev_param_ignored[0]) == 92, "ignored ids");

// The two accepted ranges are 1 to 200 and 0x8001 to 0x8012. An id outside them is dropped before
// a table is searched, so adding a higher id means raising the limit as well.
#define VDEV_PARAM_LO_MAX 200u
#define VDEV_PARAM_HI_MIN 0x8001u
#define VDEV_PARAM_HI_MAX 0x8012u
#define VDEV_PARAM_LOW28 0x0FFFFFFFu
#define VDEV_PARAM_HE_GI_LTF 0x24u /* the HE GI/LTF word of the vdev's rates */

/* The vdev's flag words are shared with the MAC's threads (delete
 * acknowledgements): one atomic operation per change, so neither side loses
 * the other's bits. */
static void flag_set(uint32_t *word, uint32_t bit, uint32_t on)
{
    if (on)
        wlan_vdev_bits_set(word, bit);
    else
        wlan_vdev_bits_clear(word, bit);
}

// A plain read and write back, unlike flag_set, so it suits only bytes that no other thread
// changes.
static void flag8_set(uint8_t *byte, uint32_t bit, uint32_t on)
{
    if (on)
        *byte = (uint8_t)(*byte | bit);
    else
        *byte = (uint8_t)(*byte & ~bit);
}

/* Two-bit fields (values 0-3) of the WAL vdev's extension words, one word
 * per id pair: 0x1C/0x89, 0x74/0x8D, 0x8006/0x8007. */
static void vdev_param_ext_2bit(wlan_vdev_param_rec *r, uint32_t id, uint32_t value)
{
    // Picks the word and the position of the field: the LO id of a pair uses bits 0-1 and the HI
    // id bits 2-3. The default branch stands for the HI id of word 2, which holds because the
    // caller passes just the six ids of this family.
    uint32_t word, shift;
    switch (id) {
    case WLAN_VDEV_PARAM_EXT_RATE_W0_LO:
        word = 0;
        shift = 0;
        break;
    case WLAN_VDEV_PARAM_EXT_RATE_W0_HI:
        word = 0;
        shift = 2;
        break;
    case WLAN_VDEV_PARAM_EXT_RATE_W1_LO:
        word = 1;
        shift = 0;
        break;
    case WLAN_VDEV_PARAM_EXT_RATE_W1_HI:
        word = 1;
        shift = 2;
        break;
    case WLAN_VDEV_PARAM_EXT_RATE_W2_LO:
        word = 2;
        shift = 0;
        break;
    default: word = 2; shift = 2; break;
    }
    // A larger value is refused, not masked, since its upper bits would spill out of the field.
    if (value > 3)
        return;
    // With the word at 0x3, a HI value of 2 gives 0xB: bits 2-3 are replaced and the LO field
    // keeps its 3.
    r->ext_rate_words[word] = (r->ext_rate_words[word] & ~(3u << shift)) | (value << shift);
}

/* Ids with their own handling.  1 when the id was one of them. */
static uint32_t vdev_param_own(wlan_vdev *vdev, wal_vdev *wv, wlan_vdev_param_rec *r, uint32_t id, uint32_t value)
{
    // A return of 1 means that the id is known, not that something changed. Many cases skip their
    // work when the vdev has the wrong mode or lacks a structure, and still return 1.
    switch (id) {
    case WLAN_VDEV_PARAM_BEACON_INTERVAL:
        /* The beacon offload takes the interval once it exists; an up
         * vdev's BSS record follows it and the MAC's AP TBTT placement is
         * redone (an interval of 0 is placed as 100 TU). */
        if ((vdev->vdev_state & WLAN_VDEV_STATE_UP) && vdev->bss_info != nullptr) {
            // The record holds 16 bits of the interval. It is written before the placement call,
            // which receives only the MAC id.
            vdev->bss_info->bcn_intval = (uint16_t)value;
            wlan_vdev_ap_tbtt_config(vdev->mac_id);
        }
        return 1;
    case WLAN_VDEV_PARAM_LISTEN_INTERVAL:
        /* The listen interval goes to the beacon core (0 is kept as 1); a
         * change on a connected station asks for a beacon resync. */
        wlan_set_listen_interval(vdev, value);
        return 1;
    case WLAN_VDEV_PARAM_BMISS_FIRST_BCNT:
    case WLAN_VDEV_PARAM_BMISS_FINAL_BCNT:
    case WLAN_VDEV_PARAM_BMISS_TOTAL_SEC:
    case WLAN_VDEV_PARAM_BMISS_TOTAL_SEC_WOW: {
        /* Beacon-miss settings 1, 2, 4 and 5 of a station's detector. */
        static const uint8_t setting[4] = {
            WLAN_SWBMISS_CFG_FIRST, WLAN_SWBMISS_CFG_FINAL, WLAN_SWBMISS_CFG_TOTAL_SEC, WLAN_SWBMISS_CFG_TOTAL_SEC_WOW};
        // Turns the id into an index into the setting table above, so the order of both must stay
        // the same. The last branch stands for the WOW id.
        const uint32_t i = id == WLAN_VDEV_PARAM_BMISS_FIRST_BCNT   ? 0u
                           : id == WLAN_VDEV_PARAM_BMISS_FINAL_BCNT ? 1u
                           : id == WLAN_VDEV_PARAM_BMISS_TOTAL_SEC  ? 2u
                                                                    : 3u;
        // Other operating modes, and a station whose detector does not exist, ignore the value.
        if (vdev->ic_opmode == WLAN_IC_OPMODE_STA && vdev->swbmiss != nullptr)
            (void)wlan_swbmiss_set_config(vdev->swbmiss, setting[i], value, 0);
        return 1;
    }
    case WLAN_VDEV_PARAM_HE_OPS: wlan_vdev_set_he_ops(vdev, value); return 1;
    case WLAN_VDEV_PARAM_PROTECTION_MODE:
        wal_vdev_set_param(wv, 10, value);
        if (value != 0)
            vdev->vdev_state |= 1u << 11;
        return 1;
    case WLAN_VDEV_PARAM_EXT_RATE_W0_LO:
    case WLAN_VDEV_PARAM_EXT_RATE_W0_HI:
    case WLAN_VDEV_PARAM_EXT_RATE_W1_LO:
    case WLAN_VDEV_PARAM_EXT_RATE_W1_HI:
    case WLAN_VDEV_PARAM_EXT_RATE_W2_LO:
    case WLAN_VDEV_PARAM_EXT_RATE_W2_HI: vdev_param_ext_2bit(r, id, value); return 1;
    case WLAN_VDEV_PARAM_RATE_FLAG_0:
    case WLAN_VDEV_PARAM_RATE_FLAG_8:
    case WLAN_VDEV_PARAM_RATE_FLAG_17:
    case WLAN_VDEV_PARAM_RATE_FLAG_1:
    case WLAN_VDEV_PARAM_RATE_FLAG_2:
    case WLAN_VDEV_PARAM_RATE_FLAG_3:
    case WLAN_VDEV_PARAM_RATE_FLAG_4:
    case WLAN_VDEV_PARAM_RATE_FLAG_17_EXT:
    case WLAN_VDEV_PARAM_RATE_FLAG_5:
    case WLAN_VDEV_PARAM_RATE_FLAG_6: {
        uint32_t bit;
        // Two ids, RATE_FLAG_17 and its EXT form, share bit 17, so the later write wins. The
        // default branch is RATE_FLAG_6, the one id left from the outer case list.
        switch (id) {
        case WLAN_VDEV_PARAM_RATE_FLAG_8: bit = 1u << 8; break;
        case WLAN_VDEV_PARAM_RATE_FLAG_17:
        case WLAN_VDEV_PARAM_RATE_FLAG_17_EXT: bit = 1u << 17; break;
        case WLAN_VDEV_PARAM_RATE_FLAG_0: bit = 1u << 0; break;
        case WLAN_VDEV_PARAM_RATE_FLAG_1: bit = 1u << 1; break;
        case WLAN_VDEV_PARAM_RATE_FLAG_2: bit = 1u << 2; break;
        case WLAN_VDEV_PARAM_RATE_FLAG_3: bit = 1u << 3; break;
        case WLAN_VDEV_PARAM_RATE_FLAG_4: bit = 1u << 4; break;
        case WLAN_VDEV_PARAM_RATE_FLAG_5: bit = 1u << 5; break;
        default: bit = 1u << 6; break;
        }
        // Any nonzero value turns the flag on, so 2 has the same effect as 1.
        flag_set(&r->rate_flags, bit, value != 0);
        return 1;
    }
    case WLAN_VDEV_PARAM_TXBF: wlan_txbf_vdev_caps_update(vdev, value); return 1;
    case WLAN_VDEV_PARAM_PKT_PWR_SAVE:
        if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
            wmi_set_vdev_pkt_pwr_save(wlan_pps_of(vdev), value);
        return 1;
    case WLAN_VDEV_PARAM_CLS_OFFLOAD:
        wal_vdev_set_param(wv, 7, value);
        vdev->vdev_state |= 1u << 5;
        flag_set(&vdev->offload_flags, 1u << 20, value & 1u);
        return 1;
    case WLAN_VDEV_PARAM_BSS_HALF_UNITS:
        // The field is one byte holding twice the value: 5 is stored as 10, and 127 is the largest
        // value that fits.
        if (vdev->bss_info != nullptr)
            vdev->bss_info->param_38 = (uint8_t)(value * 2);
        return 1;
    case WLAN_VDEV_PARAM_STA_RSSI_DEPTH:
        // Tests the WAL vdev's type, where the neighbouring cases test the operating mode.
        if (wv->vdev_type == WAL_VDEV_TYPE_STA)
            wal_vdev_set_param(wv, 15, value);
        return 1;
    case WLAN_VDEV_PARAM_PDEV_PARAM_PASS: wal_pdev_set_param(wal_pdev_of(vdev), 0x23, value); return 1;
    case WLAN_VDEV_PARAM_BCN_INTVAL_PERCENT:
        // Converts a percentage of the beacon interval to microseconds: 100 TU at 50 percent gives
        // 100 * 1024 * 50 / 100 = 51200. The product is taken in 64 bits because an interval of
        // 65535 TU at 100 percent already exceeds 32 bits before the division.
        if (vdev->ic_opmode != WLAN_IC_OPMODE_MONITOR && vdev->bss_info != nullptr)
            wal_vdev_set_param(wv, 13,
                               (uint32_t)((uint64_t)vdev->bss_info->bcn_intval * 1024u * value / 100u));
        return 1;
    // Only exactly 1 enables; 2 or more is passed on as 0.
    case WLAN_VDEV_PARAM_WAL_ENABLE_38: wal_vdev_set_param(wv, 38, value == 1 ? 1u : 0u); return 1;
    case WLAN_VDEV_PARAM_WAL_FLAG_36:
        // The WAL takes the whole value, while the vdev's flag mirrors bit 0 alone.
        wal_vdev_set_param(wv, 36, value);
        flag_set(&vdev->offload_flags, 1u << 15, value & 1u);
        return 1;
    case WLAN_VDEV_PARAM_WAL_KEPT_37:
        wal_vdev_set_param(wv, 37, value);
        r->param_77 = value;
        return 1;
    case WLAN_VDEV_PARAM_WAL_DEFERRED_48:
        // While bit 28 of ctrl_flags2 is set, the value is only parked in param_85_pending.
        // Otherwise it goes to the WAL at once, and bit 29 records that the value was 0.
        if ((vdev->ctrl_flags2 & (1u << 28)) == 0) {
            wal_vdev_set_param(wv, 48, value);
            flag_set(&vdev->ctrl_flags2, 1u << 29, value == 0);
        } else {
            r->param_85_pending = value;
        }
        return 1;
    case WLAN_VDEV_PARAM_WAL_SELECT_50_53:
        // Bit 2 picks the pair 52/53 over 50/51, bit 0 is the first member's value, and bit 3 the
        // second's, sent only when bit 0 is set. A value of 0xD writes 1 to 52 and 53; a value of
        // 4 writes 0 to 52 and leaves 53 alone.
        wal_vdev_set_param(wv, (value & 4u) ? 52 : 50, value & 1u);
        if (value & 1u)
            wal_vdev_set_param(wv, (value & 4u) ? 53 : 51, (value >> 3) & 1u);
        return 1;
    // The value is the host's channel width, not a bandwidth code; the conversion and the check
    // for an up vdev happen in the called function.
    case WLAN_VDEV_PARAM_CHWIDTH_NOTIFY: wlan_vdev_change_bw_with_notify(vdev, value); return 1;
    case WLAN_VDEV_PARAM_ML_SHARED_BYTE: r->param_be = (uint8_t)value; return 1;
    case WLAN_VDEV_PARAM_WAL_94: wal_vdev_set_param(wv, 94, value); return 1;
    case WLAN_VDEV_PARAM_WAL_23_26:
        // Bits 24-29 go to parameter 23 and bit 31 to parameter 26; the rest is not used. A value
        // of 0x85000000 gives 5 and 1.
        wal_vdev_set_param(wv, 23, (value >> 24) & 0x3Fu);
        wal_vdev_set_param(wv, 26, value >> 31);
        return 1;
    case WLAN_VDEV_PARAM_WAL_28_30:
        r->param_8002 = value;
        // Bit 3 records that this id has been set, which a stored value of 0 could not show. Bits
        // 0 and 1 of the same byte belong to the two mode flags in vdev_param_store, hence the OR.
        r->mode_byte = (uint8_t)(r->mode_byte | (1u << 3));
        wal_vdev_set_param(wv, 28, value & 1u);
        wal_vdev_set_param(wv, 29, (value >> 1) & 1u);
        wal_vdev_set_param(wv, 30, (value >> 2) & 1u);
        return 1;
    case WLAN_VDEV_PARAM_WAL_73_82:
        // Ten one-bit settings in a row: bit b goes to parameter 73 + b. A value of 0x201 writes 1
        // to 73 and 82 and 0 to the eight between them.
        for (uint32_t b = 0; b < 10; b++)
            wal_vdev_set_param(wv, 73 + b, (value >> b) & 1u);
        return 1;
    default:
        return 0;
    }
}

/* Ids kept in the vdev only, and the one-flag ids.  1 when handled. */
static uint32_t vdev_param_store(wlan_vdev *vdev, wal_vdev *wv, wlan_vdev_param_rec *r, uint32_t id, uint32_t value)
{
    // Runs before vdev_param_own, and a return of 1 ends the search. An id handled here therefore
    // never gets there, even when its value was refused.
    switch (id) {
    // This and the two times that follow are held in 16 bits, so 65535 seconds is the longest that
    // fits.
    case WLAN_VDEV_PARAM_AP_MIN_IDLE_INACTIVE_TIME_SECS: vdev->min_idle_inactive_time_secs = (uint16_t)value; return 1;
    case WLAN_VDEV_PARAM_AP_MAX_IDLE_INACTIVE_TIME_SECS: vdev->max_idle_inactive_time_secs = (uint16_t)value; return 1;
    case WLAN_VDEV_PARAM_AP_MAX_UNRESPONSIVE_TIME_SECS: vdev->max_unresponsive_time_secs = (uint16_t)value; return 1;
    case WLAN_VDEV_PARAM_KEPT_31: r->param_31 = (uint8_t)value; return 1;
    case WLAN_VDEV_PARAM_IBSS_KEPT_3C:
        if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS)
            r->param_3c = value;
        return 1;
    case WLAN_VDEV_PARAM_KEPT_6D: r->param_6d = (uint16_t)value; return 1;
    case WLAN_VDEV_PARAM_KEPT_A0: r->param_a0 = (uint16_t)value; return 1;
    case WLAN_VDEV_PARAM_KEPT_A6: r->param_a6 = (uint8_t)value; return 1;
    // Two host ids write the same field, so the later of them wins.
    case WLAN_VDEV_PARAM_KEPT_AA:
    case WLAN_VDEV_PARAM_KEPT_AA_ALT: r->param_aa = value; return 1;
    case WLAN_VDEV_PARAM_RTT_11AZ_SEC: wlan_rtt_11az_set_security_config(vdev, value); return 1;
    case WLAN_VDEV_PARAM_KEPT_BB: r->param_bb = value; return 1;
    case WLAN_VDEV_PARAM_KEPT_BC: r->param_bc = value; return 1;
    case WLAN_VDEV_PARAM_KEPT_BD: r->param_bd = (uint8_t)value; return 1;
    case WLAN_VDEV_PARAM_KEPT_800F: r->param_800f = (uint8_t)value; return 1;
    case WLAN_VDEV_PARAM_CREATE_FLAGS_FIELD: r->param_800b = (uint16_t)value; return 1;
    case WLAN_VDEV_PARAM_WAL_MODE_0_2:
        // Modes 0 to 2 are kept; a larger value leaves the earlier mode in place.
        if (value <= 2)
            r->wal_param_30 = (uint8_t)value;
        return 1;
    case WLAN_VDEV_PARAM_CTRL_FLAG_26: flag_set(&vdev->ctrl_flags, 1u << 26, value != 0); return 1;
    case WLAN_VDEV_PARAM_OFFLOAD_FLAG_1: flag_set(&vdev->offload_flags, 1u << 1, value != 0); return 1;
    case WLAN_VDEV_PARAM_SCHED_FLAG_0: flag8_set(&vdev->sched_flags, 1u << 0, value != 0); return 1;
    case WLAN_VDEV_PARAM_SCHED_FLAG_1: flag8_set(&vdev->sched_flags, 1u << 1, value != 0); return 1;
    case WLAN_VDEV_PARAM_SCHED_FIELD_3_5:
        // Replaces bits 3-5 and keeps the others: a value of 5 sets the field to 0x28. Value bits
        // above the lowest three are dropped.
        vdev->sched_flags = (uint8_t)((vdev->sched_flags & ~0x38u) | ((value & 7u) << 3));
        return 1;
    // Takes bit 0 of the value, unlike the flags above that go by nonzero: a value of 2 clears
    // this one.
    case WLAN_VDEV_PARAM_CTRL2_FLAG_9: flag_set(&vdev->ctrl_flags2, 1u << 9, value & 1u); return 1;
    case WLAN_VDEV_PARAM_CTRL2_FIELD_11_13:
        // Applies only to a vdev with bit 1 of vdev_flags set; for others the field keeps its
        // content.
        if (vdev->vdev_flags & (1u << 1)) {
            // The bits that must be 0 are cleared and then the others are set, so a bit that stays
            // 1 never drops in between. A value of 5 clears bit 12 and sets bits 11 and 13.
            wlan_vdev_bits_clear(&vdev->ctrl_flags2, (~value & 7u) << 11);
            wlan_vdev_bits_set(&vdev->ctrl_flags2, (value & 7u) << 11);
        }
        return 1;
    // In any operating mode other than 4 the flag is cleared, whatever the value.
    case WLAN_VDEV_PARAM_MODE_FLAG_0: flag8_set(&r->mode_byte, 1u << 0, vdev->ic_opmode == 4u && value != 0); return 1;
    case WLAN_VDEV_PARAM_MODE_FLAG_1: flag8_set(&r->mode_byte, 1u << 1, value != 0); return 1;
    default:
        (void)wv;
        return 0;
    }
}

void wlan_vdev_set_param(wlan_vdev *vdev, uint32_t param_id, uint32_t value)
{
    if (vdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_vdev *wv = vdev->wal_vdev_ptr;
    // The stages below hand this pointer to the WAL without testing it, so a vdev that is not
    // attached there takes no parameters at all.
    if (wv == nullptr)
        return;
    WLAN_LOG(VDEV_CMD_LOG_MODULE, VDEV_CMD_LOG_INFO, "vdev_id: %d vdev_set_param: id: 0x%x param_value: 0x%x",
             vdev->vdev_id, param_id, value);
    const bool lo = param_id >= 1 && param_id <= VDEV_PARAM_LO_MAX;
    const bool hi = param_id >= VDEV_PARAM_HI_MIN && param_id <= VDEV_PARAM_HI_MAX;
    if (!lo && !hi)
        return;
    // For these five ids the top four bits are cleared before a stage sees the value: 0xF0000003
    // becomes 3.
    if ((param_id >= 0x89 && param_id <= 0x8C) || param_id == 0x8E)
        value &= VDEV_PARAM_LOW28;

    // The ignored list comes first, so its ids reach neither the WAL nor the side record.
    for (uint16_t ign : vdev_param_ignored)
        if (ign == param_id)
            return;
    for (const vdev_param_xlat &x : vdev_param_wal_tbl) {
        if (x.host_id == param_id) {
            wal_vdev_set_param(wv, x.wal_id, value);
            return;
        }
    }
    /* The rate setters of the WAL vdev (fixed, data, uplink and non-data
     * rates, bandwidths, GI/LTF and the further rate words). */
    if (wal_vdev_rate_param_set(wv, param_id, value) != 0) {
        /* The HE GI/LTF word the vdev took is also rate control's word
         * for the series of HE and EHT rates on the vdev's pdev. */
        if (param_id == VDEV_PARAM_HE_GI_LTF)
            rc_pdev_gi_ltf_cap_set(wv->pdev, wal_vdev_get_he_gi_ltf(wv));
        return;
    }
    // Fetched this late because the earlier stages do not use it. A vdev whose id has no record
    // still gets the translated and the rate parameters.
    wlan_vdev_param_rec *r = wlan_vdev_params_get(vdev);
    if (r == nullptr)
        return;
    if (vdev_param_store(vdev, wv, r, param_id, value) != 0)
        return;
    (void)vdev_param_own(vdev, wv, r, param_id, value);
    /* The remaining ids call into modules that keep their own state
     * (beacon offload, rate control, power save, beacon miss, ranging);
     * they are accepted here and take effect once those
     * modules take the value. */
}
