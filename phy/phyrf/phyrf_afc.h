/*
 * The AFC 6 GHz power state: the power-mode enables of the board data and
 * the host, the current 6 GHz power type, the AFC database the WLAN
 * layer's AFC handler fills from the host's AFC response, the payload and
 * failure status, and the query and compliance timers with their grace
 * counting and low-power fall-backs.
 *
 * The database is read by the transmit-allowed and power queries of the
 * channel-change and transmit-power paths.  Powers of the database are
 * hundredths (of dBm/MHz for PSDs, of dBm for EIRPs); the queries answer
 * whole dB, 127 for an absent EIRP and 32767 for an absent PSD.
 *
 * The WLAN layer registers the hooks through which the timers reach it
 * (the AFC event sender) and the WAL (transmit suspension).
 */
#pragma once

#include <cstdint>

#include "types/wal_channel.h"

struct wlanTpcPowerCmd;

#define PHYRF_AFC_EIRP_NONE 127
#define PHYRF_AFC_PSD_NONE 32767

/* 0 LPI, 1 SP, 2 VLP, 3. */
extern uint8_t g_phyrf_power_type6G;
extern uint8_t g_lpi_enabled, g_sp_enabled, g_vlp_enabled;
/* 0 when no home type is cached, else (power type << 8) | 1. */
extern uint16_t g_prev_Home_phyrf_power_type6G;
extern uint32_t g_afc_timer, g_regdb_timer, g_total_timer;

/* ---- power modes ---- */

/* Inputs: the board's deployment type (1 indoor, 2 outdoor), its power-mode
 * mask (bit 0 VLP, bit 1 SP, bit 2 LPI), the host's AFC deployment status
 * and the local-reserved configuration (bit 1 timers disabled, bit 2
 * request-id check disabled). */
extern int8_t g_bdf_deployment_type;
extern uint8_t g_powermode_mask, afc_io_wmi_deployment_status, afc_local_rsvd;
/* Derived by phyrf_afc_InitPowerModes. */
extern uint8_t g_deployment_type, g_is_lpi_enabled_in_bdf, g_is_io_enabled;
void phyrf_afc_InitPowerModes(void);
void phyrf_afc_LogPowerModeConfig(void);

/* ---- the AFC database ---- */

struct afc_freq_info_entry {
    int16_t start_freq;
    int16_t end_freq;
    int32_t max_psd; /* hundredths of dBm/MHz */
};
static_assert(sizeof(afc_freq_info_entry) == 8, "a frequency entry is two words");

struct afc_eirp_entry {
    uint8_t op_class;
    uint8_t chan_num;
    uint16_t cfreq;
    uint16_t bw; /* 0 20 MHz, 1 40, 2 80, 3 160, 5 320 */
    uint16_t spare;
    int32_t max_eirp; /* hundredths of dBm */
};
static_assert(sizeof(afc_eirp_entry) == 12, "a channel entry is three words");

#define PHYRF_AFC_FREQ_MAX 64u
#define PHYRF_AFC_EIRP_MAX 128u
/* Bandwidth indices 0..4: 20, 40, 80, 160, 320 MHz (classes 131-134, 137). */
#define PHYRF_AFC_BW_CLASSES 5u

struct phyrf_afc_database {
    afc_freq_info_entry freq[PHYRF_AFC_FREQ_MAX]; /* ascending start */
    uint32_t n_freq;
    afc_eirp_entry chan[PHYRF_AFC_EIRP_MAX];
    uint32_t n_chan;
    /* The channels of bandwidth index b: chan[first[b] .. first[b] + count[b]). */
    uint16_t first[PHYRF_AFC_BW_CLASSES];
    uint8_t count[PHYRF_AFC_BW_CLASSES];
};
/* The database the AFC handler fills (then calls phyrf_afc_SetPayloadValid). */
phyrf_afc_database *phyrf_afc_Db(void);
/* The bandwidth index of an operating class (5 for one not kept). */
uint32_t phyrf_afc_BwIndexOfClass(uint32_t op_class);

/* ---- payload status ---- */

#define PHYRF_AFC_FAIL_PSD 1u
#define PHYRF_AFC_FAIL_RANGE 2u
#define PHYRF_AFC_FAIL_SERVER 64u
#define PHYRF_AFC_FAIL_RULE_NUM 256u
#define PHYRF_AFC_FAIL_SP_RULES 512u

extern int8_t g_AFC_payload_status;   /* > 0 valid */
extern uint16_t g_AFC_failure_status; /* PHYRF_AFC_FAIL_* bits */
extern uint8_t g_afc_stop_tx_pending;
extern uint32_t g_afc_request_id;
extern uint8_t g_afc_reset_flag; /* the host's AFC reset awaits a request */
extern uint8_t g_afc_timer_disabled, g_afc_reqid_check_disabled;
/* The grace count runs in 5-minute steps up to 24 hours. */
#define PHYRF_AFC_GRACE_MAX 288u
extern uint16_t g_afc_grace_count;
extern uint8_t g_afc_set_tpc_received;
struct phyrf_afc_counters {
    uint32_t requests, psd_rejects, freq_rejects, compliance_runs;
};
extern phyrf_afc_counters g_afc_counters;

/* The payload becomes valid (status 1, no failure). */
void phyrf_afc_SetPayloadValid(void);
void phyrf_afc_SetFailureStatus(uint16_t bit);
void phyrf_afc_SetFailurePsd(void);
void phyrf_afc_SetFailureRuleNum(void);
void phyrf_afc_SetFailureSpRules(void);
/* 0 when [start, end] lies in a standard-power rule of the access point's
 * 6 GHz rules, from rule index rule_idx on, and psd (hundredths) is not
 * above the rule's; else 1 with the failure bit set. */
uint32_t phyrf_afc_ValidateFreqRange(int32_t start, int32_t end, int32_t psd, uint32_t rule_idx);
/* Empties the database and makes the payload invalid. */
void phyrf_afc_ClearPayload(void);

/* ---- queries ---- */

uint32_t phyrf_afc_is_tx_allowed(const wal_channel *chan);
/* The AFC EIRP of the current channel (127 without one). */
int16_t phyrf_afc_TpcWmiEirp(void);
int16_t phyrf_afc_GetEirpForBw(uint32_t cfreq, uint32_t bw_idx);
/* The least AFC PSD over the 20 MHz channel centred at cfreq (32767
 * without one, or when the entries covering it do not touch). */
int16_t phyrf_afc_TpcWmiPsd(uint32_t cfreq);
/* The AFC PSD of the entry holding the current centre (32767 without one). */
int16_t phyrf_afc_GetCenterPsd(void);
/* Keeps values for the current channel where no database is filled (the
 * power set-up's own checks); 127 and 32767 forget them. */
void phyrf_afc_SetResponse(int16_t eirp, int16_t psd);

/* 10 log10 of a width of bw MHz in tenths of dB for the widths of the
 * OOBE and CTL limits (20, 40, 60, 80, 120, 140, 160, 200, 240, 280,
 * 320 MHz); 0 for any other width. */
int32_t phyrf_afc_TenLog10Bw(uint32_t bw);

/* ---- out-of-band emission limits ---- */

/* Per bandwidth index (20, 40, 80, 160, 320 MHz), tenths of dB: the OOBE
 * PSD (PHYRF_AFC_OOBE_NONE until computed) and EIRP (whole dB, 127 when
 * absent), the SET_TPC record's least PSD inside each bandwidth and the
 * values of the frequency that limited the PSD (offset MHz, AFC PSD, mask). */
#define PHYRF_AFC_OOBE_NONE 10000
/* Frequencies above this one are 6 GHz. */
#define PHYRF_AFC_6G_ABOVE_MHZ 5920u
extern int16_t g_OOBE_PSD[PHYRF_AFC_BW_CLASSES], g_OOBE_EIRP[PHYRF_AFC_BW_CLASSES];
extern int16_t g_TPC_OOBE_PSD[PHYRF_AFC_BW_CLASSES], g_TPC_OOBE_EIRP[PHYRF_AFC_BW_CLASSES];
extern int16_t g_oobe_limiting_offset[PHYRF_AFC_BW_CLASSES], g_oobe_limiting_psd[PHYRF_AFC_BW_CLASSES],
    g_oobe_limiting_mask[PHYRF_AFC_BW_CLASSES], g_limiting_afc_psd[PHYRF_AFC_BW_CLASSES];
extern uint32_t g_OOBE_timer;
/* The frequencies the OOBE of a channel examines: from max(fc - 3B/2,
 * PHYRF_AFC_OOBE_LOW_MHZ) to min(fc + 3B/2, PHYRF_AFC_OOBE_HIGH_MHZ). */
#define PHYRF_AFC_OOBE_LOW_MHZ 5945u
#define PHYRF_AFC_OOBE_HIGH_MHZ 7125u
/* The least PSD (tenths of dB) of the database's entries holding f;
 * PHYRF_AFC_PSD_NONE when none does. */
int16_t phyrf_afc_MinPsdAt(uint32_t f);
/* The emission mask (tenths of dB below the in-band PSD) at d MHz from the
 * centre of a B MHz channel without puncturing. */
int32_t phyrf_afc_OobeMask(uint32_t d, uint32_t b_mhz);
/* The puncture mask at frequency f of a B MHz channel centred at fc whose
 * 20 MHz sub-channels (lowest first) are those of the bits of p (a clear
 * bit: punctured); 0 outside the punctured sub-channels. */
int32_t phyrf_afc_PunctureMask(uint32_t f, uint32_t fc, uint32_t b_mhz, uint16_t p);
/* The OOBE PSD (tenths) of bandwidth index bw_idx, B MHz at centre fc with
 * sub-channel pattern p (bit set: in use), stored in g_OOBE_PSD;
 * PHYRF_AFC_OOBE_NONE without a valid payload or an AFC PSD in range. */
int16_t phyrf_afc_ComputeOobePsd(uint32_t bw_idx, uint32_t fc, uint32_t b_mhz, uint16_t p);
/* The OOBE EIRP (whole dB) from the OOBE PSD: 10 log10 of the bandwidth
 * in use plus the PSD, at most the regulatory SP EIRP reg_eirp (dB);
 * 127 for an absent PSD or an invalid payload. */
int16_t phyrf_afc_ComputeOobeEirp(uint32_t bw_idx, uint32_t b_mhz, uint16_t p, int16_t psd, int32_t reg_eirp);
/* The OOBE limits of every bandwidth of chan from its own down to 20 MHz,
 * for a SET_TPC command carrying both PSD and EIRP (both 1); the home
 * channel's results become the CTL engine's AFC limits.  0, or -1 when
 * skipped (invalid payload, a format without both, an unknown mode). */
int32_t phyrf_afc_ComputeOobe(const wal_channel *chan, const wlanTpcPowerCmd *cmd, uint32_t both);
void phyrf_afc_oobe_reset(void);

/* ---- timers ---- */

#define PHYRF_AFC_QUERY_US 300000000u
#define PHYRF_AFC_COMPLIANCE_US 120000000u
/* Actions of the expiry event. */
#define PHYRF_AFC_ACT_FIRST 1u
#define PHYRF_AFC_ACT_RENEW 2u
#define PHYRF_AFC_ACT_LOW_POWER 3u
#define PHYRF_AFC_ACT_STOP_TX 4u
#define PHYRF_AFC_EVT_EXPIRY 2u

struct phyrf_afc_hooks {
    /* The WLAN layer's AFC event (mac, request id, type, subtype). */
    void (*send_event)(uint32_t mac_id, uint32_t request_id, uint32_t type, uint32_t subtype);
    /* The WAL's transmit suspension of the pdev. */
    void (*tx_suspend)(uint32_t mac_id);
    /* The WLAN layer's AFC reset: 1 when a request went to the host, 0
     * when only the reset flag is kept. */
    uint32_t (*reset_trigger)(uint32_t mac_id);
    /* The WLAN layer's proxy payload clear: 0 when the payload is cleared
     * and the low-power expiry sent. */
    int32_t (*payload_clear)(uint32_t mac_id);
    /* The WAL's power compliance of a record on the pdev (the compliance
     * handler's record of the host's last command or of a low power mode). */
    void (*apply_compliance)(uint32_t mac_id, const wlanTpcPowerCmd *cmd);
};
void phyrf_afc_set_hooks(const phyrf_afc_hooks *hooks);
/* The host's AFC reset through the WLAN layer; without its hook the reset
 * flag is kept for the next query (0). */
uint32_t phyrf_afc_reset_trigger(uint32_t mac_id);
/* The proxy payload clear through the WLAN layer; -1 without its hook. */
int32_t phyrf_afc_proxy_payload_clear(uint32_t mac_id);
/* Logs the last SET_TPC command's OOBE results: with a command of PSD
 * levels the limiting values of each bandwidth, its PSD levels and EIRP,
 * the four OOBE arrays and the last computation's duration; otherwise
 * that no limits are computed without both PSD and EIRP. */
void phyrf_afc_LogOobeResults(void);

extern uint32_t g_afc_query_count;
extern uint8_t g_afc_query_running, g_afc_compliance_running, g_afc_ttl_expiry;
void phyrf_afc_StartQueryTimer(uint32_t arg);
void phyrf_afc_StopQueryTimer(void);
/* The query timer of the host's AFC reset: the TTL expiry that follows
 * stops it and restarts the grace count. */
void phyrf_afc_StartQueryTimerOnReset(uint32_t arg);
void phyrf_afc_ArmComplianceTimer(uint32_t arg);
void phyrf_afc_StopComplianceTimer(void);
/* The timer callbacks (arg: the MAC id). */
void phyrf_afc_QueryTimerHandler(uint32_t arg);
void phyrf_afc_TtlTimerHandler(uint32_t arg);
void phyrf_afc_ComplianceHandler(uint32_t arg);
/* The action of the low-power fall-back (3 or 4). */
uint32_t phyrf_afc_SelectLowPowerMode(void);

/* Forgets the payload, the timers' state and the counters (a fresh soc). */
void phyrf_afc_reset_state(void);
