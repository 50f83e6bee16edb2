/*
 * The AFC 6 GHz power state (phyrf_afc.h).
 *
 * The database is filled by the WLAN layer's AFC handler, which bounds
 * every count by the arrays here; the queries read only the entries
 * counted.  The timers live on the calling thread's timer list (the AFC
 * handler's); a caller without one arms nothing, and the state words
 * still say what would run.
 */
#include "phy/phyrf/phyrf_afc.h"

#include <cstring>

#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

// Holds the AFC payload's frequency and channel limits, answers EIRP and PSD queries from them,
// and decides whether a 6 GHz channel may transmit. A positive g_AFC_payload_status opens the
// database to the queries; a failure or a clear closes it. The TTL handler marks the expiry and
// runs the query handler, which restarts the query timer, counts the attempt and sends an action
// through a hook. When a low power mode has to be chosen, the compliance timer is armed as well,
// and its handler later replays the host's power command, suspends transmission or applies a low
// power record. The power mode flags must be worked out before these decisions mean anything.
#define AFC_LOG_MODULE 3u
#define AFC_LOG_INFO 3u
#define AFC_LOG(...) WLAN_LOG(AFC_LOG_MODULE, AFC_LOG_INFO, __VA_ARGS__)
/* Client type and power mode of the access point's standard-power rules. */
#define AFC_CLIENT_AP 0u
#define AFC_MODE_SP 1u
#define AFC_CHAN_HOME 0x8u
// A channel at or below this frequency skips the AFC checks in phyrf_afc_is_tx_allowed and may
// transmit.
#define AFC_6G_FIRST_MHZ 5920u

// The power type in force: 0 goes with the LPI flag, 1 is standard power, 2 goes with the VLP
// flag. Type 3 may transmit on the home channel only.
uint8_t g_phyrf_power_type6G;
uint8_t g_lpi_enabled = 1, g_sp_enabled, g_vlp_enabled;
uint16_t g_prev_Home_phyrf_power_type6G;
uint32_t g_afc_timer, g_regdb_timer, g_total_timer;

// Signed on purpose of the range check: a value outside 0 to 2 counts as deployment type 0, which
// keeps AFC operation off.
int8_t g_bdf_deployment_type;
// In the mask, bit 0 is VLP, bit 1 is SP and bit 2 is LPI.
uint8_t g_powermode_mask, afc_io_wmi_deployment_status, afc_local_rsvd;
uint8_t g_deployment_type, g_is_lpi_enabled_in_bdf, g_is_io_enabled;

// Valid only when above zero; the queries test for zero or less, so a negative value also reads as
// no payload.
int8_t g_AFC_payload_status;
// Failure bits pile up here across rejections until a valid payload or a state reset clears them.
uint16_t g_AFC_failure_status;
// Set when no low power mode is available; the compliance handler turns it into a transmit
// suspend.
uint8_t g_afc_stop_tx_pending;
uint32_t g_afc_request_id;
uint8_t g_afc_reset_flag;
uint8_t g_afc_timer_disabled, g_afc_reqid_check_disabled;
// The query count at which the grace period ends, once the payload's TTL has expired.
uint16_t g_afc_grace_count = PHYRF_AFC_GRACE_MAX;
uint8_t g_afc_set_tpc_received;
phyrf_afc_counters g_afc_counters;
// Counts starts of the query timer since it was last stopped, including the restart made by each
// handled timeout.
uint32_t g_afc_query_count;
uint8_t g_afc_query_running, g_afc_compliance_running, g_afc_ttl_expiry;

namespace {

phyrf_afc_database g_db;
// Answers used in place of the database while no valid payload is held. They are handed out as
// stored, so they must already be in whole units, not hundredths.
int16_t g_eirp = PHYRF_AFC_EIRP_NONE;
int16_t g_psd = PHYRF_AFC_PSD_NONE;
phyrf_afc_hooks g_hooks;
cmnos_timer g_query_timer, g_compliance_timer;
// Tells whether each timer has been initialised; a timer is not asked for its armed state before
// that.
bool g_query_set, g_compliance_set;
// The MAC named in events, taken from the argument of the latest timer start, query or compliance.
uint32_t g_mac;
/* The query timer was started by the host's AFC reset. */
uint8_t g_query_by_reset;

// Drops the fraction towards zero: 2350 gives 23 and -150 gives -1.
int16_t whole(int32_t hundredths) { return (int16_t)(hundredths / 100); }

// Arming is skipped on a thread without a timer list, so the start functions ask this first.
bool on_timer_thread(void) { return cmnos_thread_has_timers(cmnos_thread_get_current()); }

const wal_channel &cur_chan() { return phyrf_cs_state_get()->cur_chan; }

void query_fire(cmnos_timer *, uint32_t arg) { phyrf_afc_QueryTimerHandler(arg); }
void compliance_fire(cmnos_timer *, uint32_t arg) { phyrf_afc_ComplianceHandler(arg); }

// Without a hook the event is dropped, while the request id and counters have already moved on.
void send_event(uint32_t request_id, uint32_t action)
{
    if (g_hooks.send_event != nullptr)
        g_hooks.send_event(g_mac, request_id, PHYRF_AFC_EVT_EXPIRY, action);
}

}  // namespace

/* ---- power modes ---- */

void phyrf_afc_InitPowerModes(void)
{
    // With mask 5 this gives VLP on, SP off and the LPI bit on; the LPI bit still has to pass the
    // deployment check below.
    g_vlp_enabled = g_powermode_mask & 1u;
    g_sp_enabled = (g_powermode_mask >> 1) & 1u;
    g_is_lpi_enabled_in_bdf = (g_powermode_mask >> 2) & 1u;
    g_deployment_type = g_bdf_deployment_type >= 0 && g_bdf_deployment_type <= 2 ? (uint8_t)g_bdf_deployment_type : 0;
    // AFC operation needs both a non-zero deployment type and a non-zero deployment status.
    g_is_io_enabled = g_deployment_type != 0 && afc_io_wmi_deployment_status != 0 ? 1 : 0;
    // LPI is granted to deployment type 1 alone. For type 2 with mask 4, LPI therefore stays off,
    // and the fallback below finds no mode enabled.
    g_lpi_enabled = g_deployment_type == 1 && g_is_lpi_enabled_in_bdf ? 1 : 0;
    if (g_is_io_enabled) {
        // A configuration that leaves no mode at all falls back to those the deployment type may
        // use: SP and VLP for type 2, and all three for type 1.
        if (!g_lpi_enabled && !g_sp_enabled && !g_vlp_enabled) {
            if (g_deployment_type == 2) {
                g_sp_enabled = g_vlp_enabled = 1;
            } else {
                g_lpi_enabled = g_sp_enabled = g_vlp_enabled = 1;
            }
        }
    } else {
        // With AFC operation off the mask is overridden and every mode is enabled.
        g_lpi_enabled = g_sp_enabled = g_vlp_enabled = 1;
    }
}

void phyrf_afc_LogPowerModeConfig(void)
{
    AFC_LOG("AFC: g_deployment_type %d g_powermode_mask %d afc_io_wmi_deployment_status %d afc_local_rsvd %d",
            g_deployment_type,
            g_powermode_mask,
            afc_io_wmi_deployment_status,
            afc_local_rsvd);
    AFC_LOG("AFC: g_is_io_enabled=%d g_sp_enabled=%d g_lpi_enabled %d g_vlp_enabled %d",
            g_is_io_enabled,
            g_sp_enabled,
            g_lpi_enabled,
            g_vlp_enabled);
}

/* ---- database and status ---- */

phyrf_afc_database *phyrf_afc_Db(void) { return &g_db; }

// Turns an operating class into the index used for the database's first and count arrays. An
// unknown class gives PHYRF_AFC_BW_CLASSES, one past the last index, which phyrf_afc_GetEirpForBw
// rejects; a caller indexing an array itself must check for it.
uint32_t phyrf_afc_BwIndexOfClass(uint32_t op_class)
{
    switch (op_class) {
    case 131: return 0;
    case 132: return 1;
    case 133: return 2;
    case 134: return 3;
    case 137: return 4;
    default: return PHYRF_AFC_BW_CLASSES;
    }
}

// Wipes every earlier failure bit, so it belongs after the whole payload has been checked; a
// rejection after this call makes the payload invalid again.
void phyrf_afc_SetPayloadValid(void)
{
    g_AFC_payload_status = 1;
    g_AFC_failure_status = 0;
}

// The new bit is added to those already set. The database entries stay in place, but the queries
// stop reading them because the status is now zero.
void phyrf_afc_SetFailureStatus(uint16_t bit)
{
    g_AFC_payload_status = 0;
    g_AFC_failure_status |= bit;
    AFC_LOG("AFC : Payload Status =%d, AFC Failure Status=%d", g_AFC_payload_status, g_AFC_failure_status);
}

void phyrf_afc_SetFailurePsd(void) { phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_PSD); }
void phyrf_afc_SetFailureRuleNum(void) { phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_RULE_NUM); }
void phyrf_afc_SetFailureSpRules(void) { phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_SP_RULES); }

// Checks one AFC range against the standard-power rules, searching upwards from rule_idx. Returns
// 0 when accepted and 1 when rejected, and a rejection has already marked the payload invalid. The
// caller has no status to set.
uint32_t phyrf_afc_ValidateFreqRange(int32_t start, int32_t end, int32_t psd, uint32_t rule_idx)
{
    phyrf_6g_rule r{};
    /* The caller's index is checked before the first rule is read. */
    for (uint32_t i = rule_idx;; i++) {
        // Since the last slot ends the search further down, the index test can trip only on the
        // caller's own rule_idx. A rule that can't be read ends the search too, as a range
        // failure.
        if (i >= REGDB_6G_SLOTS || !phyrf_regulatory_Get6GRule(AFC_CLIENT_AP, AFC_MODE_SP, i, &r)) {
            AFC_LOG("AFC :   afc end_freq  %d exceeds Regulatory frequency range,AFC payload invalid", end);
            phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_RANGE);
            g_afc_counters.freq_rejects++;
            return 1;
        }
        // A rule matches when the end frequency lies within it, both edges included, and the rule
        // carries a PSD limit.
        if (r.start <= end && end <= r.end && r.psd_flag)
            break;
        // The last slot was read and did not match, so this is recorded as a rule number failure
        // and freq_rejects is left alone.
        if (i >= REGDB_6G_SLOTS - 1u) {
            AFC_LOG("AFC : Invalid sp_rule_num");
            phyrf_afc_SetFailureRuleNum();
            return 1;
        }
    }
    // Rule PSD is in whole units and the payload's in hundredths. A rule value of 23 becomes 2300,
    // so 2300 is accepted and 2301 is refused.
    const int16_t reg_psd = (int16_t)(r.psd * 100);
    if (psd <= reg_psd) {
        AFC_LOG("AFC : AFC Freq range between %d and %d has psd %d value which is within reg_psd %d for reg freq "
                "range %d to %d",
                start,
                end,
                psd,
                reg_psd,
                r.start,
                r.end);
        AFC_LOG("AFC : AFC PSD within Regulatory PSD,AFC payload valid");
        return 0;
    }
    AFC_LOG("AFC : AFC Freq range between %d and %d has psd %d value which is greater than reg_psd %d for reg freq "
            "range %d to %d",
            start,
            end,
            psd,
            reg_psd,
            r.start,
            r.end);
    AFC_LOG("AFC : AFC PSD greater than Regulatory PSD,AFC payload invalid");
    phyrf_afc_SetFailurePsd();
    g_afc_counters.psd_rejects++;
    return 1;
}

// Empties the database only while the payload is valid; otherwise it just logs. Failure bits are
// kept. The frequency and channel entries are not erased, since zero counts already hide them.
void phyrf_afc_ClearPayload(void)
{
    if (g_AFC_payload_status <= 0) {
        AFC_LOG("AFC: No Valid AFC-Reponse payload in Target");
        return;
    }
    AFC_LOG("AFC: Clearing AFC-Response payload in Target");
    g_db.n_freq = 0;
    AFC_LOG("AFC : cleared AFC Freq info database");
    g_db.n_chan = 0;
    memset(g_db.first, 0, sizeof g_db.first);
    memset(g_db.count, 0, sizeof g_db.count);
    AFC_LOG("AFC : cleared AFC Channel infodatabase");
    g_AFC_payload_status = 0;
}

/* ---- queries ---- */

int32_t phyrf_afc_TenLog10Bw(uint32_t bw)
{
    struct row {
        uint16_t mhz, tenths;
    };
    // Ten times the decibel value of the width in MHz, rounded to the nearest half decibel: 60 MHz
    // is 17.78 dB and is stored as 180. A width not listed gives 0.
    static constexpr row k_rows[] = {{20, 130},
                                     {40, 160},
                                     {60, 180},
                                     {80, 190},
                                     {120, 210},
                                     {140, 215},
                                     {160, 220},
                                     {200, 230},
                                     {240, 240},
                                     {280, 245},
                                     {320, 250}};
    for (const row &r : k_rows)
        if (r.mhz == bw)
            return r.tenths;
    return 0;
}

int16_t phyrf_afc_GetEirpForBw(uint32_t cfreq, uint32_t bw_idx)
{
    // The width code that the channel entries of each index carry. Index 4 goes with code 5, so
    // index and code can't be swapped for one another.
    static constexpr uint16_t k_code[PHYRF_AFC_BW_CLASSES] = {0, 1, 2, 3, 5};
    if (bw_idx >= PHYRF_AFC_BW_CLASSES || g_AFC_payload_status <= 0 || g_db.n_chan == 0)
        return PHYRF_AFC_EIRP_NONE;
    // Channels are grouped by bandwidth, and first and count mark one group. The group must fit
    // inside the filled entries and begin with the expected width code, or the lookup answers that
    // there is no limit value.
    const uint32_t first = g_db.first[bw_idx], n = g_db.count[bw_idx];
    if (n == 0 || first + n > g_db.n_chan || g_db.chan[first].bw != k_code[bw_idx])
        return PHYRF_AFC_EIRP_NONE;
    // The centre frequency must match exactly; a neighbouring channel's limit is not borrowed.
    for (uint32_t i = first; i < first + n; i++)
        if (g_db.chan[i].cfreq == cfreq) {
            AFC_LOG("iwconfig_logs:: AFC-TPC_WMI: center freq %d  bandwidth %d Eirp %d",
                    cfreq,
                    bw_idx,
                    whole(g_db.chan[i].max_eirp));
            return whole(g_db.chan[i].max_eirp);
        }
    return PHYRF_AFC_EIRP_NONE;
}

int16_t phyrf_afc_TpcWmiEirp(void)
{
    // Two different empty cases: with no valid payload the level from phyrf_afc_SetResponse is
    // returned, while a valid payload without channels returns PHYRF_AFC_EIRP_NONE.
    if (g_AFC_payload_status <= 0 || g_db.n_chan == 0)
        return g_AFC_payload_status > 0 ? (int16_t)PHYRF_AFC_EIRP_NONE : g_eirp;
    const wal_channel &c = cur_chan();
    const uint32_t code = phyrf_afc_WidthOf(c.phy_mode & 0x7Fu);
    // Width code 5 is kept at index 4, the reverse of the code table in phyrf_afc_GetEirpForBw.
    const uint32_t bw_idx = code == 5 ? 4u : code;
    AFC_LOG("iwconfig_logs:: AFC-TPC_WMI:: eirp_list=%u bandwidth=%d ", g_db.count[bw_idx], bw_idx);
    if (g_db.count[bw_idx] == 0) {
        AFC_LOG("iwconfig_logs:: AFC-TPC_WMI:: SP EIRP OP class for BW=%d is not present in AFC payload", bw_idx);
        return PHYRF_AFC_EIRP_NONE;
    }
    return phyrf_afc_GetEirpForBw(c.band_center_freq1, bw_idx);
}

// Finds the PSD limit for one 20 MHz channel, given by its centre. The channel may span several
// database ranges, and then the lowest of their limits applies. A gap or an uncovered edge gives
// PHYRF_AFC_PSD_NONE.
int16_t phyrf_afc_TpcWmiPsd(uint32_t cfreq)
{
    if (g_AFC_payload_status <= 0 || g_db.n_freq == 0)
        return PHYRF_AFC_PSD_NONE;
    const int32_t L = (int32_t)cfreq - 10, R = (int32_t)cfreq + 10;
    AFC_LOG("iwconfig_logs:: AFC - TPC_WMI:compliance check left_edge_of_channel %d,right_edge_of_channel %d", L, R);
    const uint32_t n = g_db.n_freq < PHYRF_AFC_FREQ_MAX ? g_db.n_freq : PHYRF_AFC_FREQ_MAX;
    uint32_t i = 0;
    // The left edge may sit on a range's start but not on its end, so an edge shared by two ranges
    // belongs to the upper one.
    while (i < n && !(g_db.freq[i].start_freq <= L && L < g_db.freq[i].end_freq))
        i++;
    if (i == n)
        return PHYRF_AFC_PSD_NONE;
    const int16_t first = whole((int16_t)g_db.freq[i].max_psd);
    if (g_db.freq[i].start_freq < R && R <= g_db.freq[i].end_freq)
        return first;
    int16_t m = first;
    // Walks on until a range holds the right edge. For centre 5955 the edges are 5945 and 5965;
    // with 5925-5950 at 2300 and 5950-5970 at 1800, the first range gives 23, the second lowers it
    // to 18, and 18 is returned. This relies on entries being stored in rising, touching order.
    for (uint32_t k = i + 1; k < n; k++) {
        if (g_db.freq[k].start_freq != g_db.freq[k - 1].end_freq) {
            AFC_LOG("iwconfig_logs:: AFC - TPC_WMI: EndFreqoverlap: bonding freq obj missing - returning INVALID "
                    "PSD = %d",
                    PHYRF_AFC_PSD_NONE);
            return PHYRF_AFC_PSD_NONE;
        }
        const int16_t v = whole((int16_t)g_db.freq[k].max_psd);
        m = v < m ? v : m;
        if (g_db.freq[k - 1].end_freq < R && R <= g_db.freq[k].end_freq)
            return m;
    }
    return PHYRF_AFC_PSD_NONE;
}

int16_t phyrf_afc_GetCenterPsd(void)
{
    // As with the EIRP query, the stored response stands in only while the payload is invalid.
    if (g_AFC_payload_status <= 0 || g_db.n_freq == 0)
        return g_AFC_payload_status > 0 ? (int16_t)PHYRF_AFC_PSD_NONE : g_psd;
    const int32_t f = cur_chan().band_center_freq1;
    // Both edges count as inside, so a centre lying on the border of two ranges takes the limit of
    // the one stored first.
    for (uint32_t i = 0; i < g_db.n_freq && i < PHYRF_AFC_FREQ_MAX; i++)
        if (g_db.freq[i].start_freq <= f && f <= g_db.freq[i].end_freq)
            return whole((int16_t)g_db.freq[i].max_psd);
    return PHYRF_AFC_PSD_NONE;
}

// Sets the levels that phyrf_afc_TpcWmiEirp and phyrf_afc_GetCenterPsd return without a valid
// payload. It does not change the payload status.
void phyrf_afc_SetResponse(int16_t eirp, int16_t psd)
{
    g_eirp = eirp;
    g_psd = psd;
}

// Returns 1 when transmission is allowed. The AFC levels are looked up first, but they decide the
// answer only for power type 1; the other types are settled by the type and by whether this is the
// home channel.
uint32_t phyrf_afc_is_tx_allowed(const wal_channel *chan)
{
    if (chan == nullptr)
        return 0;
    if (chan->mhz <= AFC_6G_FIRST_MHZ)
        return 1;
    const bool home = (chan->flags & AFC_CHAN_HOME) != 0;
    const wlanTpcPowerCmd *rec = phyrf_afc_tpc_copy();
    int16_t afc_eirp = PHYRF_AFC_EIRP_NONE, afc_psd = PHYRF_AFC_PSD_NONE;
    // Also guards the record pointer: the later reads of rec happen only when this is true.
    const bool levels = rec != nullptr && (rec->is_psd != 0 || rec->num_pwr_levels != 0);
    if (!home && levels) {
        const uint32_t n = phyrf_GetNum20MhzSubchans(chan->phy_mode & 0x7Fu);
        // Every sub-channel needs a PSD value. The first one missing leaves afc_psd at
        // PHYRF_AFC_PSD_NONE and ends the loop, so one gap makes the whole channel unavailable.
        for (uint32_t i = 0; i < n && i < PHYRF_AFC_TPC_LEVELS; i++) {
            afc_psd = phyrf_afc_TpcWmiPsd(rec->levels[i].cfreq);
            if (afc_psd == PHYRF_AFC_PSD_NONE)
                break;
        }
    } else {
        afc_eirp = phyrf_afc_TpcWmiEirp();
    }
    AFC_LOG("AFC :Is_TX afc_eirp = %d,afc_psd = %d, isPSD: %d", afc_eirp, afc_psd, levels ? rec->is_psd : 0);
    AFC_LOG("AFC: Is_TX compliance check started,g_is_io_enabled %d", g_is_io_enabled);
    const uint8_t type = g_phyrf_power_type6G;
    // With AFC operation off, or in a non-zero firmware mode, the answer is yes whatever the
    // payload says.
    if (!g_is_io_enabled || platform_get_fw_mode() != 0) {
        AFC_LOG("AFC: Is_TX status- default status: g_phyrf_power_type6G %d,TX status %d", type, 1);
        return 1;
    }
    const bool V = g_AFC_payload_status > 0;
    // Either kind of level is enough, because the branches above fill in just one of the two.
    const bool A = afc_psd != PHYRF_AFC_PSD_NONE || afc_eirp != PHYRF_AFC_EIRP_NONE;
    if (!home) {
        if (type == 1)
            return V && A ? 1 : 0;
        // Away from home, type 3 is refused even with a valid payload; on the home channel the
        // same type is let through below.
        if (type == 3) {
            AFC_LOG("AFC: Is_TX status -8: bHomeChan %d ,AFC_payload_status %d,g_phyrf_power_type6G %d,TX status %d",
                    0,
                    g_AFC_payload_status,
                    type,
                    0);
            return 0;
        }
    } else {
        if (type == 1) {
            if (V && A)
                AFC_LOG("AFC: Is_TX status -4: bHomeChan %d, AFC_payload_status %d, is_channel_available "
                        "%d,g_phyrf_power_type6G %d,TX status %d",
                        1,
                        g_AFC_payload_status,
                        1,
                        type,
                        1);
            return V && A ? 1 : 0;
        }
        if (type == 3 && !V) {
            AFC_LOG("AFC: Is_TX status -7: bHomeChan %d , AFC_payload_status %d ,g_phyrf_power_type6G %d,TX status %d",
                    1,
                    g_AFC_payload_status,
                    type,
                    1);
            return 1;
        }
        if (type == 3 && !A) {
            AFC_LOG("AFC: Is_TX status - 9: bHomeChan %d ,AFC_payload_status %d ,g_phyrf_power_type6G %d,TX status %d",
                    1,
                    g_AFC_payload_status,
                    type,
                    1);
            return 1;
        }
    }
    // Types 0 and 2 reach this point and are allowed either way; the enable flags affect only
    // whether the line is logged.
    if ((type == 0 && g_lpi_enabled) || (type == 2 && g_vlp_enabled))
        AFC_LOG("AFC: Is_TX status - 10 - g_phyrf_power_type6G %d,TX status %d", type, 1);
    return 1;
}

/* ---- timers ---- */

void phyrf_afc_set_hooks(const phyrf_afc_hooks *hooks) { g_hooks = hooks != nullptr ? *hooks : phyrf_afc_hooks{}; }

// Without a hook the request is only noted in g_afc_reset_flag, which the TTL handler reads and
// clears.
uint32_t phyrf_afc_reset_trigger(uint32_t mac_id)
{
    if (g_hooks.reset_trigger != nullptr)
        return g_hooks.reset_trigger(mac_id);
    g_afc_reset_flag = 1;
    return 0;
}

int32_t phyrf_afc_proxy_payload_clear(uint32_t mac_id)
{
    return g_hooks.payload_clear != nullptr ? g_hooks.payload_clear(mac_id) : -1;
}

// Logs nothing beyond the first message when the host's record has no PSD, because the OOBE values
// are reported for PSD records only.
void phyrf_afc_LogOobeResults(void)
{
    const wlanTpcPowerCmd *r = phyrf_afc_tpc_copy();
    if (r->is_psd == 0) {
        AFC_LOG("AFC_CTL - CTL regen not supported as Host did not give both PSD and EIRP info "
                "both_psd_and_eirp_support %d",
                (uint32_t)r->is_psd);
        return;
    }
    for (uint32_t k = 0; k < PHYRF_AFC_BW_CLASSES; k++)
        AFC_LOG("AFC_CTL - limiting bw %d: offset %d, oobe psd %d, mask %d, afc psd %d",
                k,
                (int32_t)g_oobe_limiting_offset[k],
                (int32_t)g_oobe_limiting_psd[k],
                (int32_t)g_oobe_limiting_mask[k],
                (int32_t)g_limiting_afc_psd[k]);
    const uint32_t n = r->num_pwr_levels < PHYRF_AFC_TPC_LEVELS ? r->num_pwr_levels : PHYRF_AFC_TPC_LEVELS;
    for (uint32_t i = 0; i < n; i++)
        AFC_LOG("AFC_CTL - pRegPwrInfo->psd_tx_power[%d] = %d", i, (int32_t)r->levels[i].power);
    /* The record keeps the EIRP of the full bandwidth. */
    AFC_LOG("AFC_CTL - pRegPwrInfo->eirp_tx_power[%d] = %d", 0u, (int32_t)r->eirp);
    for (uint32_t k = 0; k < PHYRF_AFC_BW_CLASSES; k++)
        AFC_LOG("AFC_CTL - TPC PSD phyId %d,g_OOBE_PSD[%d] %d, g_TPC_OOBE_PSD[%d] %d, g_OOBE_EIRP[%d] %d, "
                "g_TPC_OOBE_EIRP[%d] %d",
                0u,
                k,
                (int32_t)g_OOBE_PSD[k],
                k,
                (int32_t)g_TPC_OOBE_PSD[k],
                k,
                (int32_t)g_OOBE_EIRP[k],
                k,
                (int32_t)g_TPC_OOBE_EIRP[k]);
    AFC_LOG("AFC_CTL :: FINAL_TIMING g_OOBE_timer %d", g_OOBE_timer);
}

// Restarts the full query period, whether or not the timer was running. The running flag and the
// count change even on a thread that can't arm the timer.
void phyrf_afc_StartQueryTimer(uint32_t arg)
{
    g_mac = arg;
    if (on_timer_thread()) {
        if (!g_query_set) {
            plat_timer_init(&g_query_timer, query_fire, arg);
            g_query_set = true;
        }
        // Initialisation happens once, so a later start for another MAC has to replace the
        // argument here.
        g_query_timer.arg = arg;
        if (cmnos_timer_is_armed(&g_query_timer))
            (void)cmnos_timer_disarm(&g_query_timer);
        cmnos_timer_arm(&g_query_timer, PHYRF_AFC_QUERY_US, 0);
    }
    g_afc_query_running = 1;
    g_afc_query_count++;
}

// Zeroing the count gives the next TTL expiry a full grace period. It also clears the expiry mark,
// so a caller that wants that mark set must do so after this call.
void phyrf_afc_StopQueryTimer(void)
{
    if (!g_afc_query_running)
        return;
    if (g_query_set && cmnos_timer_is_armed(&g_query_timer))
        (void)cmnos_timer_disarm(&g_query_timer);
    g_afc_query_running = 0;
    g_query_by_reset = 0;
    AFC_LOG("AFC, disable query:   count:%d", g_afc_query_count);
    g_afc_query_count = 0;
    g_afc_ttl_expiry = 0;
}

void phyrf_afc_StartQueryTimerOnReset(uint32_t arg)
{
    phyrf_afc_StartQueryTimer(arg);
    // Together with g_afc_reset_flag this lets the TTL handler recognise a count begun by a reset
    // rather than by an expiry.
    g_query_by_reset = 1;
}

void phyrf_afc_ArmComplianceTimer(uint32_t arg)
{
    g_mac = arg;
    if (on_timer_thread()) {
        if (!g_compliance_set) {
            plat_timer_init(&g_compliance_timer, compliance_fire, arg);
            g_compliance_set = true;
        }
        g_compliance_timer.arg = arg;
        if (cmnos_timer_is_armed(&g_compliance_timer))
            (void)cmnos_timer_disarm(&g_compliance_timer);
        cmnos_timer_arm(&g_compliance_timer, PHYRF_AFC_COMPLIANCE_US, 0);
    }
    g_afc_compliance_running = 1;
}

void phyrf_afc_StopComplianceTimer(void)
{
    if (!g_afc_compliance_running)
        return;
    if (g_compliance_set && cmnos_timer_is_armed(&g_compliance_timer))
        (void)cmnos_timer_disarm(&g_compliance_timer);
    g_afc_compliance_running = 0;
    AFC_LOG("AFC, disable Compliance timer");
}

// Returns the action to report and does not change the power type itself. When neither LPI nor VLP
// is enabled it leaves a pending stop, which takes effect when the compliance timer runs.
uint32_t phyrf_afc_SelectLowPowerMode(void)
{
    if (!g_is_io_enabled) {
        AFC_LOG("AFC: IO_Enabled not enabled, switching to low power mode g_lpi_enabled %d g_vlp_enabled %d",
                g_lpi_enabled,
                g_vlp_enabled);
        return PHYRF_AFC_ACT_LOW_POWER;
    }
    if (g_lpi_enabled || g_vlp_enabled) {
        AFC_LOG("AFC: Switching to Low power mode g_lpi_enabled %d g_vlp_enabled %d", g_lpi_enabled, g_vlp_enabled);
        return PHYRF_AFC_ACT_LOW_POWER;
    }
    g_afc_stop_tx_pending = 1;
    AFC_LOG("AFC: No low power mode available, WMI_AFC_EXPIRY_EVENT_STOP_TX");
    return PHYRF_AFC_ACT_STOP_TX;
}

namespace {

/* The query timeout; answers the action of the event to send, or 0 when
 * nothing is sent. */
uint32_t handle_query_timeout(uint32_t arg)
{
    AFC_LOG(" AFC ini timer disabled - AFC Start: %d,", g_afc_timer_disabled);
    // Leaving here also skips the restart below, so the query cycle ends.
    if (g_afc_timer_disabled)
        return 0;
    // The low 32 bits of the microsecond clock, so ids wrap after about 71 minutes and a larger id
    // is not proof of a later request.
    g_afc_request_id = (uint32_t)cmnos_time_us();
    AFC_LOG("AFC:   request_id: %u ", g_afc_request_id);
    g_afc_counters.requests++;
    // Must come before the count is read: the restart adds one, so the first timeout after a stop
    // sees a count of 1.
    phyrf_afc_StartQueryTimer(arg);
    AFC_LOG("AFC:   Grace count is:%d", g_afc_grace_count);
    AFC_LOG("AFC:  Payload  Status =%d ", g_AFC_payload_status > 0 ? 0 : 1);
    // A rejected payload under standard power does not wait for the grace period; a low power mode
    // is chosen at once and the compliance period starts.
    if (g_AFC_failure_status != 0 && g_AFC_payload_status <= 0 && g_phyrf_power_type6G == 1) {
        AFC_LOG("AFC: Invalid Payload, selecting a low power mode");
        const uint32_t act = phyrf_afc_SelectLowPowerMode();
        if (g_afc_compliance_running) {
            AFC_LOG("AFC Disabling prev Compliance Timer");
            phyrf_afc_StopComplianceTimer();
        }
        phyrf_afc_ArmComplianceTimer(arg);
        return act;
    }
    if (!g_afc_ttl_expiry)
        return PHYRF_AFC_ACT_RENEW;
    const uint32_t count = g_afc_query_count;
    if (count == 1) {
        AFC_LOG("AFC:   count:%d", count);
        return PHYRF_AFC_ACT_FIRST;
    }
    // With a grace count of 3, an expiry after a stop gives PHYRF_AFC_ACT_FIRST at count 1,
    // PHYRF_AFC_ACT_RENEW at 2, and the end of the grace period at 3.
    if (count == g_afc_grace_count) {
        uint32_t act = PHYRF_AFC_ACT_RENEW;
        if (g_phyrf_power_type6G != 1) {
            AFC_LOG("AFC:   grace period has ended. Since power mode was already LPI, not updating");
        } else {
            AFC_LOG("AFC:   grace period has ended, selecting a low power mode");
            act = phyrf_afc_SelectLowPowerMode();
            phyrf_afc_ArmComplianceTimer(arg);
            AFC_LOG("AFC:   grace period has ended. Clearing AFC freqinfo & channelInfo database");
            phyrf_afc_ClearPayload();
        }
        // The grace period is over, so later timeouts go back to plain renewals until the next TTL
        // expiry.
        g_afc_ttl_expiry = 0;
        return act;
    }
    return PHYRF_AFC_ACT_RENEW;
}

}  // namespace

// An action of 0 means no event. The MAC for the event was set by the timer restart inside the
// timeout step.
void phyrf_afc_QueryTimerHandler(uint32_t arg)
{
    if (const uint32_t act = handle_query_timeout(arg))
        send_event(g_afc_request_id, act);
}

void phyrf_afc_TtlTimerHandler(uint32_t arg)
{
    // The attempts counted since a reset would eat into the grace period, so the count goes back
    // to zero when both marks agree.
    if (g_query_by_reset && g_afc_reset_flag) {
        phyrf_afc_StopQueryTimer();
        g_afc_reset_flag = 0;
        AFC_LOG("AFC reset: Disabling query timer which is started by AFC reset and setting afc count to 0 to "
                "support full Grace period");
        AFC_LOG("AFC reset: New Query timer is triggered by TTL expiry ");
    }
    AFC_LOG("AFC:  Query timer is triggered by TTL expiry");
    // Set after the possible stop above, which would clear it, and before the query handler, which
    // reads it to tell an expiry from an ordinary renewal.
    g_afc_ttl_expiry = 1;
    phyrf_afc_QueryTimerHandler(arg);
}

namespace {

/* Centre of 20 MHz sub-channel i of chan (the lowest first). */
uint16_t sub_channel_centre(const wal_channel &chan, uint32_t subs, uint32_t i)
{
    const uint32_t centre = chan.band_center_freq1 != 0 ? chan.band_center_freq1 : chan.mhz;
    // Steps up from the lowest sub-channel. With 4 sub-channels around 5985, index 0 gives 5955
    // and index 3 gives 6015.
    return (uint16_t)(centre + 20u * i + 10u - 10u * subs);
}

void apply_compliance(uint32_t mac_id, const wlanTpcPowerCmd *cmd)
{
    if (g_hooks.apply_compliance != nullptr)
        g_hooks.apply_compliance(mac_id, cmd);
}

}  // namespace

// Picks one of three outcomes, in order: replay the host's last power command, carry out a pending
// transmit stop, or apply a low power record built here. An inactive PHY or a power type of 0 or 2
// ends it early, and the pending flags then stay set for a later run.
void phyrf_afc_ComplianceHandler(uint32_t arg)
{
    AFC_LOG("AFC:   Compliance timer handler");
    g_afc_compliance_running = 0;
    const wal_channel &chan = phyrf_cs_state_get()->cur_chan;
    const wlanTpcPowerCmd *rec = phyrf_afc_tpc_copy();
    const uint32_t subs = phyrf_GetNum20MhzSubchans(chan.phy_mode & 0x7Fu);
    /* A PSD record has a level per sub-channel; either count is bounded
     * by the levels a record holds. */
    uint32_t n = rec->is_psd != 0 ? subs : rec->num_pwr_levels;
    n = n < PHYRF_AFC_TPC_LEVELS ? n : PHYRF_AFC_TPC_LEVELS;
    AFC_LOG("AFC: Number of power levels : %d  is_psd_eirp_supported = %d ", n, (uint32_t)rec->is_psd);
    // An argument outside the PHY range is checked as PHY 0, which keeps the context lookup in
    // bounds; the hooks still receive the original argument.
    if (phyrf_IsCalProfileBitSet(phyrf_GetPhyCtx(arg < PHYRF_MAX_PHYS ? arg : 0u), 0) == 0) {
        AFC_LOG("AFC : Phy is inactive");
        return;
    }
    const uint8_t type = g_phyrf_power_type6G;
    if (type == 0 || type == 2) {
        AFC_LOG("AFC :: TPC_WMI Compliance Timer Handler  g_phyrf_power_type6G %d,Not forcing Compliance", type);
        return;
    }
    if (g_afc_set_tpc_received) {
        /* The host's last command again, as standard power; under SP a
         * level without its AFC value makes it power mode 3. */
        wlanTpcPowerCmd copy = *rec;
        copy.power_mode = PHYRF_AFC_MODE_SP;
        if (type == 1) {
            bool absent = false;
            if (copy.is_psd != 0) {
                const uint32_t levels =
                    copy.num_pwr_levels < PHYRF_AFC_TPC_LEVELS ? copy.num_pwr_levels : PHYRF_AFC_TPC_LEVELS;
                // One level without an AFC value is enough to mark the whole command.
                for (uint32_t i = 0; i < levels; i++)
                    absent = absent || phyrf_afc_TpcWmiPsd(copy.levels[i].cfreq) == PHYRF_AFC_PSD_NONE;
            } else {
                absent = phyrf_afc_TpcWmiEirp() == PHYRF_AFC_EIRP_NONE;
            }
            if (absent)
                copy.power_mode = 3;
        }
        AFC_LOG("AFC:: TPC_WMI Compliance Handler: SET_TPC is triggered with prev set_tpc info with updated powermode "
                "and it's compliance will be taken care in SET_TPC compliance path.g_phyrf_power_type6G %d ",
                type);
        apply_compliance(arg, &copy);
        // The command is replayed once. If the host sends no new one, the next run moves on to the
        // stop or the forced low power record.
        g_afc_set_tpc_received = 0;
        g_afc_counters.compliance_runs++;
        return;
    }
    if (type == 1 && g_afc_stop_tx_pending) {
        if (g_hooks.tx_suspend != nullptr)
            g_hooks.tx_suspend(arg);
        g_afc_stop_tx_pending = 0;
        g_afc_counters.compliance_runs++;
        return;
    }
    /* A record of the low power mode the regulatory rules allow: VLP while
     * AFC operation is on without LPI, else LPI. */
    const uint32_t mode = g_is_io_enabled && !g_lpi_enabled ? PHYRF_AFC_MODE_VLP : PHYRF_AFC_MODE_LPI;
    uint8_t eirp = PHYRF_AFC_EIRP_NONE, flag = 0;
    int8_t psd = 0;
    // The flag returned here chooses the kind of record: non-zero means the PSD value is used per
    // sub-channel, zero means the EIRP value is used.
    phyrf_regulatory_Get6GRulePower(&chan, mode, 0, &eirp, &psd, &flag);
    if ((flag != 0) != (rec->is_psd != 0))
        AFC_LOG("AFC: TPC_WMI Grace time compliance handler ch_power_info.psd_power %d,r_ispsd %d",
                (uint32_t)rec->is_psd,
                (uint32_t)flag);
    wlanTpcPowerCmd low{};
    low.power_mode = (uint8_t)mode;
    low.is_psd = flag != 0 ? 1u : 0u;
    low.is_home = 1;
    low.puncture_bitmap = rec->puncture_bitmap;
    /* A PSD record has a level per sub-channel; an EIRP record keeps the
     * host's record's count, at least one level. */
    uint32_t levels = flag != 0 ? subs : n != 0 ? n : 1u;
    levels = levels < PHYRF_AFC_TPC_LEVELS ? levels : PHYRF_AFC_TPC_LEVELS;
    low.num_pwr_levels = (uint8_t)levels;
    for (uint32_t i = 0; i < levels; i++) {
        // Frequencies from the host's record are kept where present, and an empty entry is worked
        // out from the current channel.
        const uint16_t f = rec->levels[i].cfreq != 0 ? rec->levels[i].cfreq : sub_channel_centre(chan, subs, i);
        low.levels[i] = {f, (int16_t)(flag != 0 ? psd : (int8_t)eirp)};
    }
    low.eirp = (int16_t)eirp;
    AFC_LOG("AFC:: Compliance Handler: Power mode is still SP, forcing Compliance");
    AFC_LOG("iwconfig_logs::  Grace Timer handler- AFC: Power mode is still SP, forcing Compliance;calling setregpwr "
            "API - Power mode: %d\n",
            mode);
    apply_compliance(arg, &low);
    g_afc_counters.compliance_runs++;
}

// Returns payload, timer, counter and fallback state to its starting values. The power mode
// settings, the hooks and the timer and request id disable switches are left as they are.
void phyrf_afc_reset_state(void)
{
    if (g_query_set && cmnos_timer_is_armed(&g_query_timer) && on_timer_thread())
        (void)cmnos_timer_disarm(&g_query_timer);
    if (g_compliance_set && cmnos_timer_is_armed(&g_compliance_timer) && on_timer_thread())
        (void)cmnos_timer_disarm(&g_compliance_timer);
    // Makes the next start initialise the timers again. The disarming above has to come first,
    // since it relies on these flags.
    g_query_set = g_compliance_set = false;
    g_db = phyrf_afc_database{};
    g_AFC_payload_status = 0;
    g_AFC_failure_status = 0;
    g_afc_stop_tx_pending = 0;
    g_afc_request_id = 0;
    g_afc_reset_flag = 0;
    g_afc_set_tpc_received = 0;
    g_afc_grace_count = PHYRF_AFC_GRACE_MAX;
    g_afc_counters = {};
    g_afc_query_count = 0;
    g_afc_query_running = g_afc_compliance_running = g_afc_ttl_expiry = 0;
    g_query_by_reset = 0;
    g_eirp = PHYRF_AFC_EIRP_NONE;
    g_psd = PHYRF_AFC_PSD_NONE;
    phyrf_afc_oobe_reset();
}
