/*
 * wlanhost's scenario language: one command a line, parsed and checked
 * before anything is sent.
 *
 *   # a comment; blank lines are skipped
 *   wlan up
 *   wmi init vdevs=16 peers=512
 *   vdev create 0 ap mac=02:0a:f5:10:20:31
 *   vdev start 0 freq=5180 width=80
 *   expect event 0x5001 status=0
 *   sleep 100ms
 *
 * A line is a command of one or two words, then its positional arguments,
 * then key=value options, separated by blanks; a word starting with '#'
 * ends the line.  Numbers are decimal or 0x-hex, MAC addresses six hex
 * pairs with ':', durations a whole number with "ms" or "s".  The table of
 * commands (script_help() prints it) says which arguments and options each
 * takes and their ranges.
 *
 * A script is outside input: a line that is too long, holds a character
 * that is not printable, names an unknown command or option, lacks an
 * argument or has one too many, or gives a value that does not parse or
 * lies outside its range is refused with the line's number and why.
 * Nothing here sends anything; the caller runs the commands.
 */
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class script_op {
    WLAN_UP,
    WLAN_DOWN,
    WLAN_SHUTDOWN,
    FW_READ,
    FW_WRITE,
    WMI_ECHO,
    WMI_RAW,
    WMI_INIT,
    WMI_ASSERT,
    WMI_RECOVERY_MODE,
    FATAL_INJECT,
    CHIP_UMAC_RAISE,
    IMAGE_RESTART,
    VDEV_CREATE,
    VDEV_START,
    VDEV_BEACON,
    VDEV_UP,
    VDEV_STOP,
    VDEV_DOWN,
    VDEV_DELETE,
    VDEV_PARAM,
    VDEV_KEEPALIVE,
    VDEV_KEEPALIVE_REPORT,
    VDEV_PS_MODE,
    PMF_SA_QUERY,
    VDEV_PS_PARAM,
    PEER_AP_PS_PARAM,
    VDEV_UAPSD,
    VDEV_PAUSE,
    VDEV_SMPS_FORCE,
    VDEV_SMPS_PARAM,
    COLOUR_OFFLOAD,
    CSA_ENABLE,
    CSA_RESP,
    TWT_ENABLE,
    TWT_DISABLE,
    TWT_ADD,
    TWT_DEL,
    TWT_PAUSE,
    TWT_RESUME,
    TWT_NUDGE,
    TWT_INVITE,
    TWT_REMOVE,
    TWT_VDEV_CONFIG,
    COLOUR_DETECT,
    OBSS_ENABLE,
    OBSS_DISABLE,
    COEX_CONFIG,
    COEX_MULTI_CONFIG,
    VDEV_STA_QUIET,
    VDEV_OFFLOAD_TEST,
    MLO_SETUP,
    MLO_READY,
    MLO_TEARDOWN,
    MLO_LINK_ACTIVE,
    MLO_PEER_T2LM,
    MLO_AP_T2LM,
    MLO_RECONFIG,
    MLO_BSS_PARAMS,
    MLO_LINK_INFO,
    MLO_MIGRATE,
    MLO_MIGRATE_HOLD,
    VDEV_KEY,
    VDEV_WMM,
    VDEV_UL_TRIGGER,
    VDEV_ADDTS,
    VDEV_DELTS,
    VDEV_TSF,
    PEER_CREATE,
    PEER_ASSOC,
    PEER_DELETE,
    PEER_QUERY,
    PEER_WDS,
    PEER_SET,
    PEER_ATF,
    PEER_BWF,
    ATF_GROUP,
    ATF_GROUP_AC,
    VDEV_LATENCY,
    PEER_LATENCY,
    PEER_DELETE_ALL,
    PEER_REORDER,
    PEER_REORDER_REMOVE,
    PEER_DROP_TH,
    HTT_VERSION,
    HTT_STATS,
    HTT_VDEV_STATS,
    HTT_PPDU_STATS,
    HTT_STREAM,
    HTT_TX_LATENCY,
    HTT_CLASS_APPLY,
    HTT_CLASS_QUERY,
    HTT_MSDUQ_RECFG,
    HTT_TX_MONITOR,
    HTT_SRING,
    HTT_RX_RINGS,
    HTT_FSE,
    LOG_WAIT,
    TRACE_CFG,
    TRACE_START,
    TRACE_STOP,
    LOG_WRITE,
    LOG_GREP,
    LOG_LEVEL,
    CALDB_AREA,
    EXPECT_EVENT,
    AIR_PLACE,
    AIR_NULL,
    AIR_PSPOLL,
    AIR_ADDBA,
    AIR_DELBA,
    AIR_DEAUTH,
    AIR_PASN,
    AIR_CBF,
    AIR_FTM,
    AIR_TWT_SETUP,
    AIR_TWT_TEARDOWN,
    AIR_TWT_INFO,
    AIR_WDS,
    AIR_DATA,
    RX_RINGS,
    AIR_JOIN,
    MGMT_DEAUTH,
    MGMT_SEND,
    RX_WAIT,
    AIR_AP,
    AIR_SILENCE,
    AIR_CSA,
    AIR_COLOR,
    AIR_SCHED_HOLD,
    AIR_SCHED_RELEASE,
    AIR_HOLD,
    AIR_NOISE,
    AIR_CW,
    AIR_RADAR,
    AIR_PULSES,
    AIR_XTAL_LOCK,
    PDEV_DCS,
    PDEV_DISALLOW,
    UNIT_TEST,
    DCS_TEST,
    SCAN_TEST,
    VDEV_TEST,
    WAL_TEST,
    PHY_DEBUG,
    PHYDBG,
    UT,
    AIR_WAIT,
    AIR_FTM_WAIT,
    AIR_UL_WAIT,
    AIR_RX_PCAP,
    AIR_PILOT_EVM,
    AIR_ANSWER,
    AIR_UL_QUEUE,
    SCAN_CHANLIST,
    SCAN_START,
    PDEV_PARAM,
    PDEV_SCHED_POLICY,
    PDEV_TXQ_LIMIT,
    PDEV_ROUTING,
    PDEV_RX_TEST,
    PDEV_QNULL_PEER,
    PDEV_TWT_DBG,
    PDEV_TEMPERATURE,
    PDEV_THERMAL,
    PDEV_CTL_TABLE,
    PDEV_FEATURE_SET,
    VDEV_SCHED_PROBE,
    VDEV_FILS,
    VDEV_FD_TMPL,
    SVC_CLASS_DISABLE,
    WMI_STATS,
    WMI_CP_STATS,
    WMI_BIGDATA,
    PKTLOG_ENABLE,
    PKTLOG_DISABLE,
    PKTLOG_WAIT,
    UMAC_RECOVERY_SETUP,
    UMAC_RECOVERY_START,
    PDEV_MAC_CONFIG,
    PDEV_ANI_LEVEL,
    PDEV_CHAN_INFO,
    PDEV_TPC_STATS,
    PDEV_FIPS,
    FTM_RAW,
    FTM_AWAIT,
    FTM_CMD,
    FTM_BDF_READ,
    FTM_BDF_WRITE,
    FTM_TPC_SWEEP,
    RTT_REQUEST,
    RTT_CANCEL,
    RTT_WAIT,
    RTT_UT,
    RTT_CAPS,
    RTT_LCI,
    RTT_CIVIC,
    RTT_RESPONDER,
    RTT_CONFIG,
    RTT_DDMA,
    PASN_STATUS,
    PASN_DEAUTH,
    TDMA_ADD,
    DFS_PHYERR_OFFLOAD,
    BA_NEG,
    TXBF_CONFIG,
    REGDB_COUNTRY,
    AFC_RESPONSE,
    AFC_RESET,
    AFC_CLEAR,
    DFS_FILTER,
    PDEV_DFS_TEST,
    TDMA_REMOVE,
    DDMA_RING,
    VDEV_SPECTRAL,
    PDEV_RESTART,
    DATA_ARP,
    DATA_DHCP,
    DATA_UDP,
    AIR_BEACONS,
    AIR_PROBE,
    BT_ON,
    BT_OFF,
    BT_LINK,
    BT_SCHED,
    BT_LE,
    BT_STATUS,
    BT_ACTIVITY,
    BT_RESET,
    BT_OVERFLOW,
    BT_GPM,
    BT_EXPECT,
    CLOCK_STOP,
    CLOCK_RUN,
    CLOCK_STEP,
    SLEEP,
    PDEV_DPD_STATUS,
    CFR_FILTER,
    PEER_CFR,
    BT_CAL,
    BT_ASD,
    AIR_TWT_AWAKE,
    AIR_PHY_ERRORS,
    AIR_PHYDBG_TRIGGER,
    AIR_TEMPERATURE,
    BT_LEVEL,
};

/* The longest line read. */
constexpr size_t SCRIPT_MAX_LINE = 1024;
/* The images "@N" may name: links 0 to SCRIPT_MAX_IMAGES - 1 (a run of
 * two images refuses "@2" before it starts). */
constexpr int SCRIPT_MAX_IMAGES = 3;
/* The longest duration a command may wait (one hour), in milliseconds. */
constexpr uint64_t SCRIPT_MAX_MS = 3600u * 1000u;

struct script_value {
    uint64_t num = 0; /* a number, or a duration in milliseconds */
    uint8_t mac[6] = {};
    std::vector<std::array<uint8_t, 6>> macs; /* a list of addresses, ',' between */
    std::string word; /* a word from the option's list */
};

struct script_cmd {
    unsigned line = 0;
    int image = -1; /* "@N" before the command: the image of link N; -1 every image */
    script_op op = script_op::SLEEP;
    std::string name;                         /* "vdev start" */
    std::string text;                         /* its words, one blank apart, without the comment */
    std::vector<script_value> args;           /* positional, those given */
    std::map<std::string, script_value> opts; /* key=value */

    bool has(const std::string &key) const { return opts.count(key) != 0; }
    uint64_t num(const std::string &key, uint64_t def) const;
    /* The option's address, else def (6 bytes). */
    const uint8_t *mac(const std::string &key, const uint8_t *def) const;
    std::string word(const std::string &key, const std::string &def) const;
};

/* One line (without its line end).  True with out set for a command, true
 * with out empty for a blank or comment line, false with why. */
bool script_parse_line(const std::string &line, unsigned number, std::optional<script_cmd> &out, std::string &why);

struct script_error {
    unsigned line = 0;
    std::string text; /* the line as written (cut to SCRIPT_MAX_LINE) */
    std::string why;
};
/* Every line of a script; false at the first bad one. */
bool script_parse(const std::string &text, std::vector<script_cmd> &out, script_error &err);

/* The commands, one per line with their arguments and options, and what
 * each does. */
std::string script_help();

}  // namespace host
