/*
 * Service-class configuration.
 *
 * The WLAN start-up calls sawf_cfg_init once on the platform thread, after
 * wal_htt_stats_init has created the soc-wide service-class table: the
 * transmit path then checks the ids it is given with
 * sawf_svc_class_id_valid, and the configure and disable commands (0x49001,
 * 0x49002) reach their handlers through the two-entry table registered
 * there.  Both run in place on "WLAN RT0" and are the only writers of the
 * records; the transmit path reads them through the published table.
 *
 * Every word of a command is the host's: a class id at or above the table
 * size changes nothing, and only the low bits a field holds are kept.
 */
#include "wlan/sawf_cfg.h"

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/wmi_ids.h"
#include "wal/sawf.h"
#include "wal/wal_tx.h"
#include "wlan/wlan_dev.h"

#define SAWF_CFG_LOG_MODULE 2u
#define SAWF_CFG_LOG_ERR 1u

bool sawf_svc_class_id_valid(uint32_t id) { return id <= SAWF_SVC_CLASS_ID_MAX; }

/* The thresholds of the TID derivation, in the order the rules read them:
 * delay 10, 25, 200, 300; service interval 20, 50; time to live (no
 * delay) 20, 200; time to live with a delay of 25-199 ms, 250. */
static const uint16_t sawf_tid_thresholds[9] = {10, 25, 200, 300, 20, 50, 20, 200, 250};

static uint32_t sawf_tid_by_interval(uint32_t s)
{
    const uint16_t *t = sawf_tid_thresholds;
    return s < t[4] ? 7u : s < t[5] ? 6u : 0u;
}

uint32_t sawf_svc_class_tid_derive(uint32_t delay, uint32_t interval, uint32_t ttl)
{
    const uint16_t *t = sawf_tid_thresholds;
    if (delay != SAWF_SVC_NOT_GIVEN) {
        if (delay < t[0])
            return 7;
        if (delay < t[1])
            return 6;
        if (delay < t[2])
            return ttl != SAWF_SVC_NOT_GIVEN && ttl < t[8] ? 5u : 4u;
        if (delay < t[3]) {
            if (interval == SAWF_SVC_NOT_GIVEN)
                return 4;
            const uint32_t by_s = sawf_tid_by_interval(interval);
            return by_s == 0 ? 4u : by_s;
        }
        return 0;
    }
    if (interval != SAWF_SVC_NOT_GIVEN)
        return sawf_tid_by_interval(interval);
    if (ttl == SAWF_SVC_NOT_GIVEN)
        return 0;
    return ttl < t[6] ? 7u : ttl < t[7] ? 6u : 0u;
}

/* The command's fixed structure (header included) when it holds the
 * class id, else null. */
static const uint8_t *sawf_cmd_fixed(const wmi_parsed_ent *tlvs, uint32_t need)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *f = static_cast<const uint8_t *>(tlvs[0].value);
    return (wmi_le32_get(f) & 0xFFFFu) + 4u >= need ? f : nullptr;
}

static wal_sawf_svc_class *sawf_cfg_record(const uint8_t *f)
{
    const uint32_t id = f != nullptr ? wmi_le32_get(f + 4) : SAWF_SVC_NOT_GIVEN;
    wal_sawf_svc_class *c = sawf_svc_class_get(id);
    if (c == nullptr) {
        cmnos_error_trace_record();
        WLAN_LOG(SAWF_CFG_LOG_MODULE, SAWF_CFG_LOG_ERR, "invalid svc class ID %d", id);
    }
    return c;
}

void sawf_svc_class_cfg_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id, (void)len;
    const uint8_t *f = sawf_cmd_fixed(tlvs, SAWF_SVC_CFG_FIXED_BYTES);
    wal_sawf_svc_class *c = sawf_cfg_record(f);
    if (c == nullptr)
        return;
    auto w = [f](uint32_t off) { return wmi_le32_get(f + off); };
    c->min_thruput_kbps = w(8);
    c->max_thruput_kbps = w(12);
    c->burst_size_bytes = w(16);
    c->svc_interval_ms = (uint16_t)w(20);
    c->delay_bound_ms = (uint16_t)w(24);
    c->time_to_live_ms = (uint16_t)w(28);
    c->priority = (uint16_t)w(32);
    c->msdu_loss_rate_ppm = w(40);
    c->svc_class_id = (uint16_t)w(4);
    c->disabled_sched_modes = (uint8_t)(w(44) & 0xFu);
    /* A class keeps the TID it was first given while the host changes its
     * targets, so that its flows do not move between queues. */
    if (!c->configured) {
        const uint32_t tid = w(36);
        c->tid = (uint16_t)(tid <= SAWF_SVC_TID_MAX ? tid : sawf_svc_class_tid_derive(w(24), w(20), w(28)));
    }
    c->codel = (uint16_t)((w(48) & 0x3u) | (w(52) & 0x3FFFu) << 2);
    c->codel_interval_ms = (uint16_t)w(56);
    c->configured = 1;
}

void sawf_svc_class_disable_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id, (void)len;
    wal_sawf_svc_class *c = sawf_cfg_record(sawf_cmd_fixed(tlvs, SAWF_SVC_DISABLE_FIXED_BYTES));
    if (c != nullptr)
        c->configured = 0;
}

static const wmi_dispatch_entry sawf_cfg_entries[2] = {
    {sawf_svc_class_cfg_hdlr, WMI_SAWF_SVC_CLASS_CFG_CMDID, 0, 0},
    {sawf_svc_class_disable_hdlr, WMI_SAWF_SVC_CLASS_DISABLE_CMDID, 0, 0},
};

static wmi_dispatch_tbl sawf_cfg_tbl = {
    nullptr,
    0,
    0,
    2,
    sawf_cfg_entries,
    WMI_EXEC_MODE_INLINE,
};

wmi_dispatch_tbl *sawf_cfg_wmi_tbl_get(void) { return &sawf_cfg_tbl; }

void sawf_cfg_init(wlan_ctx *dev)
{
    wal_sawf_ctx_get()->id_valid = sawf_svc_class_id_valid;
    wmi_register_dispatch_table(&sawf_cfg_tbl);
    static const uint32_t services[] = {407, 411, 311};
    for (uint32_t svc : services)
        wlan_wmi_service_set(dev, svc);
}
