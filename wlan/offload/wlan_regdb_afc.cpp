/*
 * The AFC side of the regulatory offload (see wlan_regdb_afc.h).
 *
 * The response is copied from the AFC memory into an 8 KB work buffer,
 * parsed there and the buffer freed before the handler returns.  Every
 * count of the response is the host's: records are read only while they
 * lie inside the payload length, the region and the buffer, and a count
 * that runs past them refuses the response.  A response whose ranges or
 * channels exceed the standard-power rules is not applied: the database
 * stays empty and the power event carries the failure status.
 */
#include "wlan/offload/wlan_regdb_afc.h"

#include <cstring>

#include "core/memheap/malloc.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "types/le_bytes.h"
#include "types/wmi_ids.h"
#include "wal/wal_afc.h"
#include "wal/wal_phy.h"
#include "wal/wal_soc.h"
#include "wlan/offload/wlan_regdb_offload.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define AFC_LOG_MODULE 6u
#define AFC_LOG_INFO 3u
#define AFC_LOG_WARN 5u
#define AFC_LOG(...) WLAN_LOG(AFC_LOG_MODULE, AFC_LOG_INFO, __VA_ARGS__)
#define AFC_WARN(...) WLAN_LOG(AFC_LOG_MODULE, AFC_LOG_WARN, __VA_ARGS__)

#define AFC_CMD_TAG 990u
#define AFC_EVT_FIXED_TAG 0x3DFu
#define AFC_EVT_EXP_TAG 0x3E0u
#define AFC_EVT_PWR_TAG 0x3E1u
#define AFC_EVT_FREQ_TAG 0x3E2u
#define AFC_EVT_CLASS_TAG 0x3E3u
#define AFC_EVT_CHAN_TAG 0x3E4u
#define AFC_EVT_PWR_BYTES 24u
/* The AFC memory's permission for the mapping. */
#define AFC_MAP_PERM 3u

/* Header word offsets of the response. */
#define AFC_OFF_READ_STATUS 4u
#define AFC_OFF_TTL 8u
#define AFC_OFF_PAYLOAD_LEN 12u
#define AFC_OFF_FORMAT 16u
#define AFC_OFF_LOCAL_ERR 20u
#define AFC_OFF_VERSION 24u
#define AFC_OFF_WFA_VERSION 28u
#define AFC_OFF_RESPONSE_ID 32u
#define AFC_OFF_EXP_DATE 36u
#define AFC_OFF_EXP_TIME 40u
#define AFC_OFF_SERV_CODE 44u
#define AFC_OFF_NUM_FREQ 48u
#define AFC_OFF_NUM_GROUPS 52u
#define AFC_RANGE_BYTES 8u
#define AFC_GROUP_HDR_BYTES 8u
#define AFC_CHAN_BYTES 8u

/* The 6 GHz band the power event's ranges must lie in, and the greatest
 * EIRP it carries (hundredths of dBm). */
#define AFC_6G_LOW_MHZ 5925
#define AFC_6G_HIGH_MHZ 7125
#define AFC_DEFAULT_MAX_EIRP 3600
/* Channel centre frequency of a 6 GHz centre-frequency index. */
#define AFC_6G_BASE_MHZ 5950u
#define AFC_6G_STEP_MHZ 5u

uint8_t g_wlan_afc_proxy_mode = 1;

namespace {

const uint8_t *platform_region(uint32_t *size)
{
    if (plat_afc.state != 2 || plat_afc.addr == 0 || plat_afc.size == 0)
        return nullptr;
    const uint32_t n = plat_afc.size < WLAN_AFC_REGION_BYTES ? plat_afc.size : WLAN_AFC_REGION_BYTES;
    uint32_t va = 0;
    if (platform_mem_rtos_map(plat_afc.addr, n, AFC_MAP_PERM, &va) != 0 || va == 0)
        return nullptr;
    *size = n;
    return reinterpret_cast<const uint8_t *>((uintptr_t)va);
}

wlan_afc_region_fn g_region = platform_region;
cmnos_timer g_ttl_timer;
bool g_ttl_set;
/* Server response codes counted: 100, 101, 102, 103, 106. */
uint32_t g_serv_code_counts[5];
uint32_t g_last_response_id, g_last_serv_code;

void ttl_fire(cmnos_timer *, uint32_t mac_id) { phyrf_afc_TtlTimerHandler(mac_id); }

void ttl_arm(uint32_t mac_id, uint32_t seconds)
{
    AFC_LOG("AFC TTL set to %d:", seconds);
    if (!cmnos_thread_has_timers(cmnos_thread_get_current()))
        return;
    if (!g_ttl_set) {
        plat_timer_init(&g_ttl_timer, ttl_fire, mac_id);
        g_ttl_set = true;
    }
    g_ttl_timer.arg = mac_id;
    if (cmnos_timer_is_armed(&g_ttl_timer))
        (void)cmnos_timer_disarm(&g_ttl_timer);
    cmnos_timer_arm(&g_ttl_timer, (uint64_t)seconds * 1000000u, 0);
}

void ttl_stop(void)
{
    if (g_ttl_set && cmnos_timer_is_armed(&g_ttl_timer)) {
        (void)cmnos_timer_disarm(&g_ttl_timer);
        AFC_LOG("AFC reset: Disabled prev expiry timer on AFC reset");
    }
}

void count_serv_code(uint32_t code)
{
    static constexpr uint32_t k_codes[] = {100, 101, 102, 103, 106};
    for (uint32_t i = 0; i < sizeof k_codes / sizeof k_codes[0]; i++)
        if (code == k_codes[i])
            g_serv_code_counts[i]++;
}

uint32_t wlan_pdev_id(uint32_t mac_id) { return mac_id; }

/* Writes the event's fixed TLVs; returns the bytes written. */
uint32_t put_head(uint8_t *p, uint32_t mac_id, uint32_t type, uint32_t request_id, uint32_t subtype)
{
    le::wr32(p, WMI_TLV_HDR(AFC_EVT_FIXED_TAG, 8));
    le::wr32(p + 4, wlan_pdev_id(mac_id));
    le::wr32(p + 8, type);
    le::wr32(p + 12, WMI_TLV_HDR(AFC_EVT_EXP_TAG, 12));
    le::wr32(p + 16, request_id);
    le::wr32(p + 20, subtype);
    le::wr32(p + 24, 1);
    le::wr32(p + 28, WMI_TLV_HDR(AFC_EVT_PWR_TAG, AFC_EVT_PWR_BYTES));
    memset(p + 32, 0, AFC_EVT_PWR_BYTES);
    return 32u + AFC_EVT_PWR_BYTES;
}

/* Sends the power event of the database as the response left it. */
int32_t send_power_event(uint32_t mac_id, uint32_t response_id, uint32_t fw_status, uint32_t serv_code,
                         uint32_t exp_date, uint32_t exp_time, uint32_t ttl)
{
    AFC_LOG("RegDB - AFC PWR EVT TRIGGERED");
    const phyrf_afc_database *db = phyrf_afc_Db();
    const bool valid = g_AFC_payload_status > 0;
    const uint32_t nf = valid ? db->n_freq : 0, nc = valid ? db->n_chan : 0;
    uint32_t ncls = 0;
    for (uint32_t b = 0; valid && b < PHYRF_AFC_BW_CLASSES; b++)
        ncls += db->count[b] != 0 ? 1u : 0u;
    const uint32_t len = 32u + AFC_EVT_PWR_BYTES + 4u + 16u * nf + 4u + 12u * ncls + 4u + 12u * nc;
    /* Past one buffer the event spans several. */
    wmi_evt_buf *e = len <= WMI_EVT_PAYLOAD_MAX ? wlan_wmi_event_alloc_c3(len) : wmi_event_alloc_large(len);
    if (e == nullptr) {
        AFC_WARN("RegDB AFC pwr wmi buf alloc fail");
        AFC_WARN("REGDB send afc power reg rules failed - status=%d", WMI_SEND_NO_BUF);
        return WMI_SEND_NO_BUF;
    }
    /* A large event is written where its carrier's data points. */
    uint8_t *p = len <= WMI_EVT_PAYLOAD_MAX ? e->payload : e->data;
    uint32_t at = put_head(p, mac_id, WLAN_AFC_EVT_POWER, response_id, 0);
    const uint32_t pwr[] = {response_id, fw_status, serv_code, exp_date, exp_time, ttl};
    for (uint32_t i = 0; i < 6; i++)
        le::wr32(p + 32 + 4 * i, pwr[i]);
    le::wr32(p + at, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 16u * nf));
    at += 4;
    for (uint32_t i = 0; i < nf; i++, at += 16) {
        const afc_freq_info_entry &f = db->freq[i];
        if (f.start_freq < AFC_6G_LOW_MHZ)
            AFC_WARN("AFC - Payload ERROR, Low Freq is:%d  which is lower than operable frequency for 6 GHz ",
                     f.start_freq);
        if (f.end_freq > AFC_6G_HIGH_MHZ)
            AFC_WARN("AFC - Payload ERROR, High Freq is:%d  which is higher than operable frequency for 6 GHz ",
                     f.end_freq);
        le::wr32(p + at, WMI_TLV_HDR(AFC_EVT_FREQ_TAG, 12));
        le::wr32(p + at + 4, (uint32_t)(uint16_t)f.start_freq);
        le::wr32(p + at + 8, (uint32_t)(uint16_t)f.end_freq);
        le::wr32(p + at + 12, (uint32_t)f.max_psd);
    }
    le::wr32(p + at, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 12u * ncls));
    at += 4;
    static constexpr uint8_t k_class[PHYRF_AFC_BW_CLASSES] = {131, 132, 133, 134, 137};
    for (uint32_t b = 0; valid && b < PHYRF_AFC_BW_CLASSES; b++) {
        if (db->count[b] == 0)
            continue;
        le::wr32(p + at, WMI_TLV_HDR(AFC_EVT_CLASS_TAG, 8));
        le::wr32(p + at + 4, k_class[b]);
        le::wr32(p + at + 8, db->count[b]);
        at += 12;
    }
    le::wr32(p + at, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 12u * nc));
    at += 4;
    for (uint32_t b = 0; valid && b < PHYRF_AFC_BW_CLASSES; b++)
        for (uint32_t i = db->first[b]; i < (uint32_t)db->first[b] + db->count[b] && i < db->n_chan; i++, at += 12) {
            const afc_eirp_entry &c = db->chan[i];
            if (c.max_eirp > AFC_DEFAULT_MAX_EIRP)
                AFC_WARN("AFC - Paylod ERROR, max_eirp_pwr is :%d which is greater than defaul max", c.max_eirp);
            le::wr32(p + at, WMI_TLV_HDR(AFC_EVT_CHAN_TAG, 8));
            le::wr32(p + at + 4, c.chan_num);
            le::wr32(p + at + 8, (uint32_t)c.max_eirp);
        }
    AFC_LOG("REGDB send afc power reg rules for response_id=%u, event_type =%d, fw_status_code=%d, "
            "afc_serv_resp_code=%d",
            response_id,
            WLAN_AFC_EVT_POWER,
            fw_status,
            serv_code);
    wmi_event_send(e, WMI_AFC_EVENTID, len);
    AFC_LOG("RegDB - AFC PWR EVT SENT");
    return 0;
}

/* The SP rule holding frequency f: its EIRP in hundredths, or -1. */
int32_t sp_rule_eirp(uint32_t f)
{
    phyrf_6g_rule r{};
    for (uint32_t i = 0; phyrf_regulatory_Get6GRule(0, 1, i, &r); i++)
        if (r.start <= f && f <= r.end)
            return (int32_t)r.eirp * 100;
    return -1;
}

/* Parses the response in buf[0, end); false when it is refused. */
bool parse_payload(const uint8_t *buf, uint32_t end, uint32_t nfreq, uint32_t ngroups)
{
    phyrf_afc_database *db = phyrf_afc_Db();
    uint32_t off = WLAN_AFC_HDR_BYTES;
    if (nfreq > PHYRF_AFC_FREQ_MAX || nfreq > (end - off) / AFC_RANGE_BYTES) {
        AFC_WARN("AFC: frequency range count %d runs past the payload", nfreq);
        return false;
    }
    for (uint32_t i = 0; i < nfreq; i++, off += AFC_RANGE_BYTES) {
        afc_freq_info_entry e{
            (int16_t)le::rd16(buf + off), (int16_t)le::rd16(buf + off + 2), (int32_t)le::rd32(buf + off + 4)};
        /* Sorted by start frequency as they arrive. */
        uint32_t k = i;
        while (k > 0 && db->freq[k - 1].start_freq > e.start_freq) {
            db->freq[k] = db->freq[k - 1];
            k--;
        }
        db->freq[k] = e;
    }
    db->n_freq = nfreq;
    afc_eirp_entry tmp[PHYRF_AFC_EIRP_MAX];
    uint32_t n = 0;
    for (uint32_t g = 0; g < ngroups; g++) {
        if (end - off < AFC_GROUP_HDR_BYTES) {
            AFC_WARN("AFC: channel group %d runs past the payload", g);
            return false;
        }
        const uint32_t op_class = le::rd32(buf + off), count = le::rd32(buf + off + 4);
        off += AFC_GROUP_HDR_BYTES;
        if (count > (end - off) / AFC_CHAN_BYTES || count > PHYRF_AFC_EIRP_MAX - n) {
            AFC_WARN("AFC: channel count %d of group %d runs past the payload", count, g);
            return false;
        }
        const uint32_t bw = phyrf_afc_BwIndexOfClass(op_class);
        static constexpr uint16_t k_code[PHYRF_AFC_BW_CLASSES] = {0, 1, 2, 3, 5};
        for (uint32_t c = 0; c < count; c++, off += AFC_CHAN_BYTES) {
            if (bw >= PHYRF_AFC_BW_CLASSES)
                continue;
            const uint32_t cfi = le::rd32(buf + off) & 0xFFu;
            afc_eirp_entry e{};
            e.op_class = (uint8_t)op_class;
            e.chan_num = (uint8_t)cfi;
            e.cfreq = (uint16_t)(AFC_6G_BASE_MHZ + AFC_6G_STEP_MHZ * cfi);
            e.bw = k_code[bw];
            e.max_eirp = (int32_t)le::rd32(buf + off + 4);
            tmp[n++] = e;
        }
    }
    /* Grouped by bandwidth, in arrival order within each. */
    db->n_chan = 0;
    for (uint32_t b = 0; b < PHYRF_AFC_BW_CLASSES; b++) {
        db->first[b] = (uint16_t)db->n_chan;
        db->count[b] = 0;
        for (uint32_t i = 0; i < n; i++)
            if (phyrf_afc_BwIndexOfClass(tmp[i].op_class) == b && db->count[b] < 0xFFu) {
                db->chan[db->n_chan++] = tmp[i];
                db->count[b]++;
            }
    }
    return true;
}

/* The compliance checks of the stored database; true when it holds. */
bool payload_complies(uint32_t mac_id)
{
    phyrf_afc_database *db = phyrf_afc_Db();
    phyrf_6g_rule first{};
    /* The rules come from the database's last extended resolution; a
     * database that has none resolves the pdev's country now. */
    if (!phyrf_regulatory_Get6GRule(0, 1, 0, &first))
        (void)wlan_regdb_resolve_6g_rules(mac_id);
    if (!phyrf_regulatory_Get6GRule(0, 1, 0, &first)) {
        AFC_WARN("AFC : SP reg rules are not supported");
        phyrf_afc_SetFailureSpRules();
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < db->n_freq; i++) {
        const afc_freq_info_entry &f = db->freq[i];
        if (f.start_freq < (int32_t)first.start) {
            AFC_WARN("AFC : afc start_freq exceeds Regulatory frequency range,AFC payload invalid");
            phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_RANGE);
            ok = false;
            continue;
        }
        if (phyrf_afc_ValidateFreqRange(f.start_freq, f.end_freq, f.max_psd, 0) != 0)
            ok = false;
    }
    for (uint32_t i = 0; i < db->n_chan; i++) {
        const afc_eirp_entry &c = db->chan[i];
        const int32_t reg = sp_rule_eirp(c.cfreq);
        if (reg < 0) {
            AFC_WARN("AFC : AFC center freq is not within regulatory range,AFC payload invalid");
            phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_RANGE);
            ok = false;
        } else if (c.max_eirp > reg) {
            AFC_WARN("AFC :: AFC EIRP greater than Regulatory EIRP, AFC payload invalid");
            phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_PSD);
            ok = false;
        } else {
            AFC_LOG("AFC :: AFC EIRP within Regulatory EIRP, AFC payload valid");
        }
    }
    return ok;
}

void forget_database(void)
{
    phyrf_afc_database *db = phyrf_afc_Db();
    db->n_freq = db->n_chan = 0;
    memset(db->first, 0, sizeof db->first);
    memset(db->count, 0, sizeof db->count);
}

}  // namespace

void wlan_regdb_afc_set_region_source(wlan_afc_region_fn fn) { g_region = fn != nullptr ? fn : platform_region; }

int32_t wlan_regdb_afc_response(uint32_t mac_id)
{
    uint32_t size = 0;
    const uint8_t *region = g_region(&size);
    if (region == nullptr || size < WLAN_AFC_HDR_BYTES) {
        AFC_WARN("AFC: no AFC shared memory region");
        return -1;
    }
    if (size > WLAN_AFC_REGION_BYTES)
        size = WLAN_AFC_REGION_BYTES;
    uint8_t *buf = static_cast<uint8_t *>(fw_malloc(WLAN_AFC_REGION_BYTES));
    if (buf == nullptr) {
        AFC_WARN("AFC: no work buffer for the AFC response");
        return -1;
    }
    AFC_LOG("Invalidating the AFC Shared memory region starting from address: %d for size:%d",
            (uint32_t)(uintptr_t)region,
            size);
    memcpy(buf, region, size);
    int32_t rc = -1;
    const auto w = [&](uint32_t off) { return le::rd32(buf + off); };
    const uint32_t ttl = w(AFC_OFF_TTL), plen = w(AFC_OFF_PAYLOAD_LEN), response_id = w(AFC_OFF_RESPONSE_ID);
    const uint32_t serv_code = w(AFC_OFF_SERV_CODE), nfreq = w(AFC_OFF_NUM_FREQ), ngroups = w(AFC_OFF_NUM_GROUPS);
    AFC_LOG("AFC: read_status:%d time_to_live Info:%d payload_length Info:%d payload_format Info:%d "
            "local_error_code Info:%d",
            w(AFC_OFF_READ_STATUS),
            ttl,
            plen,
            w(AFC_OFF_FORMAT),
            w(AFC_OFF_LOCAL_ERR));
    AFC_LOG("AFC: version Info:%d afc_wfa_version Info:%d request_id:%u, response_id: %u afc_serv_resp_code "
            "Info:%d ",
            w(AFC_OFF_VERSION),
            w(AFC_OFF_WFA_VERSION),
            g_afc_request_id,
            response_id,
            serv_code);
    AFC_LOG("AFC: avail_exp_time_d Info:%d avail_exp_time_t Info:%d num_frequency Info:%d num_channel Info:%d",
            w(AFC_OFF_EXP_DATE),
            w(AFC_OFF_EXP_TIME),
            nfreq,
            ngroups);
    const uint32_t end = plen <= size - WLAN_AFC_HDR_BYTES ? WLAN_AFC_HDR_BYTES + plen : size;
    do {
        if (!g_afc_reqid_check_disabled && response_id != g_afc_request_id) {
            AFC_WARN("AFC: Request ID mismatched  Request Id sent: %u  Received : %u", g_afc_request_id, response_id);
            AFC_WARN("AFC: Discarding payload and ignoring the AFC Callback- Request ID mismatch");
            break;
        }
        if (response_id == g_afc_request_id) {
            if (g_wlan_afc_proxy_mode)
                AFC_LOG("AFC: Partial Proxy mode: Disabling Query timer");
            else
                AFC_LOG("AFC: Retail mode: Request ID matched. Disabling Query timer");
            phyrf_afc_StopQueryTimer();
        }
        count_serv_code(serv_code);
        if (nfreq == 0 && ngroups == 0) {
            AFC_WARN("AFC: Unsupported Payload due to num_freq=%d or num_chan=%d", nfreq, ngroups);
            break;
        }
        AFC_LOG("AFC: Supported Payload due to num_freq=%d or num_chan=%d", nfreq, ngroups);
        AFC_LOG("AFC: afc new payload recieved,clearing previous AFC database");
        phyrf_afc_ClearPayload();
        forget_database();
        g_AFC_failure_status = 0;
        g_last_response_id = response_id;
        g_last_serv_code = serv_code;
        if (!parse_payload(buf, end, nfreq, ngroups)) {
            forget_database();
            phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_RANGE);
            break;
        }
        bool ok = payload_complies(mac_id);
        if (serv_code != 0) {
            AFC_WARN("AFC: Payload received with failure in AFC server response code %d ", serv_code);
            phyrf_afc_SetFailureStatus(PHYRF_AFC_FAIL_SERVER);
            ok = false;
        }
        if (ok) {
            phyrf_afc_SetPayloadValid();
            AFC_LOG("AFC: Successfully parsed the AFC Payload and Payload Vali");
        } else {
            forget_database();
            AFC_WARN("AFC: AFC Payload parsing failed due to compliance check and Payload is invalid");
        }
        AFC_LOG("AFC :  AFC_payload_status %d AFC_failure_status %d", g_AFC_payload_status, g_AFC_failure_status);
        if (g_afc_compliance_running) {
            AFC_LOG("AFC Disabling prev Compliance Timer");
            phyrf_afc_StopComplianceTimer();
        }
        ttl_arm(mac_id, ttl);
        (void)send_power_event(mac_id,
                               response_id,
                               ok ? 0u : g_AFC_failure_status,
                               serv_code,
                               w(AFC_OFF_EXP_DATE),
                               w(AFC_OFF_EXP_TIME),
                               ttl);
        rc = ok ? 0 : -1;
    } while (false);
    fw_free(buf);
    return rc;
}

int32_t wlan_regdb_send_afc_expiry(uint32_t mac_id, uint32_t request_id, uint32_t event_type, uint32_t subtype)
{
    AFC_LOG("AFC - INIT WMI_AFC_EXP_REG_RULES\n");
    const uint32_t len = 32u + AFC_EVT_PWR_BYTES + 3u * 4u;
    wmi_evt_buf *e = wlan_wmi_event_alloc_c3(len);
    if (e == nullptr) {
        AFC_WARN("RegDB AFC expiry wmi buf alloc fail");
        return WMI_SEND_NO_BUF;
    }
    uint8_t *p = e->payload;
    uint32_t at = put_head(p, mac_id, event_type, request_id, subtype);
    for (uint32_t i = 0; i < 3; i++, at += 4)
        le::wr32(p + at, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0));
    wmi_event_send(e, WMI_AFC_EVENTID, len);
    AFC_LOG("AFC - Sent WMI_AFC_EXP_REG_RULES\n");
    return 0;
}

void wlan_regdb_afc_event_hook(uint32_t mac_id, uint32_t request_id, uint32_t type, uint32_t subtype)
{
    (void)wlan_regdb_send_afc_expiry(mac_id, request_id, type, subtype);
}

uint32_t wlan_regdb_afc_reset_trigger(uint32_t mac_id)
{
    AFC_LOG("AFC : afc_reset_trigger_handler");
    g_afc_reset_flag = 1;
    if (g_afc_query_running) {
        AFC_LOG("AFC : Already query time is enabled,saving the reset flag");
        return 0;
    }
    AFC_LOG("AFC : AFC Reset received while TTL running,AFC query request sent");
    g_afc_request_id = (uint32_t)cmnos_time_us();
    phyrf_afc_StartQueryTimerOnReset(mac_id);
    (void)wlan_regdb_send_afc_expiry(mac_id, g_afc_request_id, WLAN_AFC_EVT_EXPIRY, PHYRF_AFC_ACT_FIRST);
    return 1;
}

void wlan_regdb_afc_expiry(uint32_t mac_id)
{
    AFC_LOG("AFC : Proxy mode afc payload clear");
    phyrf_afc_ClearPayload();
    forget_database();
    AFC_LOG("AFC: g_is_io_enabled=%d g_sp_enabled=%d g_lpi_enabled %d g_vlp_enabled %d",
            g_is_io_enabled,
            g_sp_enabled,
            g_lpi_enabled,
            g_vlp_enabled);
    uint32_t subtype = WLAN_AFC_EXPIRY_LOW_POWER;
    if (g_is_io_enabled && !g_lpi_enabled && !g_vlp_enabled) {
        subtype = WLAN_AFC_EXPIRY_STOP_TX;
        AFC_LOG("AFC: event_type=%d WMI_AFC_EXPIRY_EVENT_STOP_TX", WLAN_AFC_EVT_EXPIRY);
    } else {
        AFC_LOG("AFC: event_type=%d WMI_AFC_EXPIRY_EVENT_SWITCH_TO_LOW_POWER_MODE", WLAN_AFC_EVT_EXPIRY);
    }
    (void)wlan_regdb_send_afc_expiry(mac_id, g_afc_request_id, WLAN_AFC_EVT_EXPIRY, subtype);
}

void wlan_regdb_afc_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    AFC_LOG("REGDB AFC HOST RX INDICATION RECEIVED");
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    if (v.p == nullptr)
        return;
    const uint32_t hdr = wmi_tlv_view_word(v, 0), pdev_id = wmi_tlv_view_word(v, 4), type = wmi_tlv_view_word(v, 8);
    AFC_LOG("REGDB AFC host event received cmd pdev_id=%d,tlv_header=  0%x, tlv_tag_id_enum = %d,tag_id_rec = %d",
            pdev_id,
            hdr,
            AFC_CMD_TAG,
            hdr >> 16);
    const uint32_t n = wal_soc_pdev_count();
    const uint32_t mac_id = pdev_id != 0 ? pdev_id - 1u : 0u;
    if (mac_id >= n) {
        AFC_WARN("REGDB AFC host command: no pdev for pdev_id=%d", pdev_id);
        return;
    }
    switch (type) {
    case WLAN_AFC_CMD_SERV_RESP_READY:
        AFC_LOG("AFC: WMI_AFC_CMD_SERV_RESP_READY cmd received");
        if (g_wlan_afc_proxy_mode || g_is_io_enabled)
            (void)wlan_regdb_afc_response(mac_id);
        break;
    case WLAN_AFC_CMD_RESET:
        AFC_LOG("AFC reset: WMI_AFC_CMD_RESET cmd received");
        ttl_stop();
        if (wlan_regdb_afc_reset_trigger(mac_id))
            AFC_LOG("AFC reset set: Triggered AFC request");
        else
            AFC_LOG("AFC reset: Afc Query already enabled,saving the reset Flag");
        break;
    case WLAN_AFC_CMD_CLEAR_PAYLOAD:
        AFC_LOG("AFC reset: WMI_AFC_CMD_CLEAR_PAYLOAD cmd received");
        if (!g_wlan_afc_proxy_mode) {
            AFC_LOG("AFC reset: WMI_AFC_CMD_CLEAR_PAYLOAD cmd not supported in non-proxy mode");
            break;
        }
        if (!g_afc_timer_disabled && !g_afc_reqid_check_disabled)
            wlan_regdb_afc_expiry(mac_id);
        break;
    default: AFC_WARN("AFC : unsupported cmd type"); break;
    }
}

namespace {

void tx_suspend_hook(uint32_t mac_id)
{
    if (mac_id < wal_soc_pdev_count())
        wal_afc_tx_suspend(wal_soc_get_pdev(mac_id));
}

/* The PHY debug command's proxy payload clear: in proxy mode the payload
 * is cleared and the expiry sent. */
int32_t payload_clear_hook(uint32_t mac_id)
{
    if (!g_wlan_afc_proxy_mode || mac_id >= wal_soc_pdev_count())
        return -1;
    wlan_regdb_afc_expiry(mac_id);
    return 0;
}

/* The compliance handler's record goes to the pdev's power compliance. */
void apply_compliance_hook(uint32_t mac_id, const wlanTpcPowerCmd *cmd)
{
    if (mac_id < wal_soc_pdev_count())
        (void)wal_pdev_apply_tpc_compliance(wal_soc_get_pdev(mac_id), cmd);
}

}  // namespace

void wlan_regdb_afc_attach(void)
{
    static const phyrf_afc_hooks hooks = {wlan_regdb_afc_event_hook,
                                          tx_suspend_hook,
                                          wlan_regdb_afc_reset_trigger,
                                          payload_clear_hook,
                                          apply_compliance_hook};
    phyrf_afc_set_hooks(&hooks);
    wlan_regdb_afc_reset();
}

void wlan_regdb_afc_reset(void)
{
    if (g_ttl_set && cmnos_thread_has_timers(cmnos_thread_get_current()) && cmnos_timer_is_armed(&g_ttl_timer))
        (void)cmnos_timer_disarm(&g_ttl_timer);
    g_ttl_set = false;
    memset(g_serv_code_counts, 0, sizeof g_serv_code_counts);
}
