/*
 * Latency profiling: code sections bracketed by enter and exit collect
 * counts, durations, a threshold histogram and interrupt counts while the
 * host has profiling on.
 *
 * Enter and exit run on any WLAN thread and must stay cheap: one array
 * access, one time read and a few additions; a disabled id returns after
 * two tests.  Enter and exit of one id are expected on one thread, so the
 * records are plain words without a lock.  The host's commands (WMI
 * 0x10001-0x10004) arrive on the WMI thread; their ids and values are the
 * host's and are checked before use.  The report goes out as WMI event
 * 0x1D008 with at most 32 profiles.
 */
#include "platform/debug/latency_profile.h"

#include <cstring>

#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/plat_dump_ops.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_wmi_ops.h"

#define LATENCY_LOG_MODULE 19u
#define LATENCY_LOG_LEVEL 5u
#define LATENCY_EVT_FIXED_BYTES 36u
#define LATENCY_EVT_PER_PROFILE 40u
#define LATENCY_TLV_FIXED 0x0040001Cu    /* tag 64, length 28 */
#define LATENCY_TLV_ARRAY 0x00120000u    /* array of structures */
#define LATENCY_TLV_PROFILE 0x00410024u  /* tag 65, length 36 */

namespace {

latency_profile_rec g_recs[PROF_MAX_ID];
latency_profile_snap g_snap;
uint32_t g_on;
uint32_t g_ready;

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t intr_total(void)
{
    return cmnos_intr_glob_stats_get()->total;
}

void rec_clear(latency_profile_rec *r, uint32_t id)
{
    uint32_t thr = r->threshold != 0 ? r->threshold : LATENCY_PROFILE_DEF_THRESHOLD;
    uint32_t enabled = r->enabled;
    memset(r, 0, sizeof(*r));
    r->id = id;
    r->enabled = enabled;
    r->threshold = thr;
    r->min = ~0ull;
}

/* The five device counters summed over the WAL devices now. */
void counters_now(uint32_t out[5])
{
    memset(out, 0, 5 * sizeof(uint32_t));
    uint32_t n = plat_dump_wal_ops_get()->pdev_count();
    for (uint32_t i = 0; i < n; i++) {
        wal_pdev *pdev = plat_dump_wal_ops_get()->pdev_get(i);
        if (pdev == nullptr)
            continue;
        out[0] += latency_profile_pdev_ctr_a(pdev);
        out[1] += latency_profile_pdev_ctr_b(pdev);
        out[2] += latency_profile_pdev_ctr_c(pdev);
    }
    if (n != 0) {
        out[3] = latency_profile_soc_ctr_a();
        out[4] = latency_profile_soc_ctr_b();
    }
}

bool in_init_set(uint32_t id)
{
    return id == 19 || id == 20 || id == 23 || id == 30 || id == 36 || (id >= 38 && id <= 47) ||
           (id >= 49 && id <= 56) || (id >= 58 && id <= 63) || (id >= 65 && id <= 91) || (id >= 93 && id <= 97);
}

const wmi_dispatch_entry g_wmi_entries[] = {
    {latency_profile_wmi_hdlr, WMI_LATENCY_PROFILE_START_CMDID, 0, 0},
    {latency_profile_wmi_hdlr, WMI_LATENCY_PROFILE_THRESH_CMDID, 0, 0},
    {latency_profile_wmi_hdlr, WMI_LATENCY_PROFILE_REPORT_CMDID, 0, 0},
    {latency_profile_wmi_hdlr, WMI_LATENCY_PROFILE_ENABLE_CMDID, 0, 0},
};
wmi_dispatch_tbl g_wmi_tbl = {
    nullptr, WMI_LATENCY_PROFILE_START_CMDID, WMI_LATENCY_PROFILE_ENABLE_CMDID, 4, g_wmi_entries,
    WMI_EXEC_MODE_INLINE,
};

}  // namespace

const wmi_dispatch_tbl *latency_profile_wmi_tbl_get(void) { return &g_wmi_tbl; }

void latency_profile_enter(uint32_t id)
{
    if (id >= PROF_MAX_ID) {
        WLAN_LOG(LATENCY_LOG_MODULE, LATENCY_LOG_LEVEL, "profile value %d >= PROF_MAX_ID in latency_profile_enter", id);
        return;
    }
    latency_profile_rec *r = &g_recs[id];
    if (!g_on || !r->enabled)
        return;
    r->entries++;
    r->intr_at_entry = intr_total();
    r->in_progress = 1;
    r->start = (uint32_t)cmnos_time_us();
}

void latency_profile_exit(uint32_t id)
{
    if (id >= PROF_MAX_ID) {
        WLAN_LOG(LATENCY_LOG_MODULE, LATENCY_LOG_LEVEL, "profile value %d >= PROF_MAX_ID in latency_profile_exit", id);
        return;
    }
    latency_profile_rec *r = &g_recs[id];
    if (!g_on || !r->enabled || !r->in_progress)
        return;
    uint64_t d = (uint32_t)((uint32_t)cmnos_time_us() - (uint32_t)r->start);
    if (d > LATENCY_PROFILE_MIN_US) {
        r->start = d;
        r->total += d;
        if (d < r->min)
            r->min = d;
        if (d > r->max)
            r->max = d;
        uint64_t thr = r->threshold;
        if (d < thr)
            r->hist[0]++;
        else if (d < 2 * thr)
            r->hist[1]++;
        else
            r->hist[2]++;
        r->in_progress = 0;
    } else {
        r->entries--;
        r->discarded++;
    }
    uint32_t delta = intr_total() - r->intr_at_entry;
    r->intr_at_entry = delta;
    if (delta > r->max_intr)
        r->max_intr = delta;
    if (delta == 0)
        r->intr_none++;
    else if (delta <= 4)
        r->intr_1_4++;
    else
        r->intr_more++;
}

void latency_profile_reset(uint32_t id)
{
    if (id >= PROF_MAX_ID)
        return;
    rec_clear(&g_recs[id], id);
}

void latency_profile_init(void)
{
    for (uint32_t id = 0; id < PROF_MAX_ID; id++) {
        latency_profile_rec *r = &g_recs[id];
        memset(r, 0, sizeof(*r));
        r->id = id;
        r->threshold = LATENCY_PROFILE_DEF_THRESHOLD;
        r->min = ~0ull;
        r->enabled = in_init_set(id) ? 1 : 0;
    }
    g_plat_wmi_ops.cmds_register(&g_wmi_tbl);
    g_on = 1;
    g_ready = 1;
}

uint32_t latency_profile_ready(void)
{
    return g_ready;
}

void latency_profile_start(void)
{
    for (uint32_t id = 0; id < PROF_MAX_ID; id++)
        if (g_recs[id].enabled)
            rec_clear(&g_recs[id], id);
    g_snap.start_us = cmnos_time_us();
    counters_now(g_snap.ctr);
    g_on = 1;
}

void latency_profile_stop(void)
{
    if (!g_on)
        return;
    g_on = 0;
    uint32_t now[5];
    counters_now(now);
    g_snap.start_us = cmnos_time_us() - g_snap.start_us;
    for (int i = 0; i < 5; i++)
        g_snap.ctr[i] = now[i] - g_snap.ctr[i];
    profile_report();
}

void latency_profile_cfg_words(uint32_t out[LATENCY_PROFILE_CFG_WORDS])
{
    uint32_t enabled = 0;
    for (const latency_profile_rec &r : g_recs)
        enabled += r.enabled != 0;
    out[0] = g_on;
    out[1] = enabled;
    out[2] = (uint32_t)g_snap.start_us;
    for (uint32_t i = 0; i < 3; i++)
        out[3 + i] = g_snap.ctr[i];
}

void latency_profile_name(uint32_t id, char out[LATENCY_PROFILE_NAME_BYTES])
{
    memset(out, 0, LATENCY_PROFILE_NAME_BYTES);
    if (id >= PROF_MAX_ID)
        return;
    static const char prefix[] = "prof_";
    memcpy(out, prefix, sizeof(prefix) - 1);
    char digits[4];
    uint32_t n = 0;
    do {
        digits[n++] = (char)('0' + id % 10);
        id /= 10;
    } while (id != 0);
    for (uint32_t i = 0; i < n; i++)
        out[sizeof(prefix) - 1 + i] = digits[n - 1 - i];
}

void latency_profile_report_reset(void)
{
    for (uint32_t id = 0; id < PROF_MAX_ID; id++)
        latency_profile_reset(id);
    g_snap = latency_profile_snap{};
    g_on = 1;
}

void profile_report(void)
{
    uint32_t ids[LATENCY_PROFILE_WMI_LIMIT];
    uint32_t n = 0, enabled = 0;
    for (uint32_t id = 0; id < PROF_MAX_ID; id++) {
        if (!g_recs[id].enabled)
            continue;
        if (n < LATENCY_PROFILE_WMI_LIMIT)
            ids[n++] = id;
        enabled++;
    }
    if (enabled > LATENCY_PROFILE_WMI_LIMIT)
        WLAN_LOG(LATENCY_LOG_MODULE, LATENCY_LOG_LEVEL, "profile_report: #profiles enabled > WMI limit (=%d)",
                 LATENCY_PROFILE_WMI_LIMIT);
    uint32_t size = LATENCY_EVT_FIXED_BYTES + LATENCY_EVT_PER_PROFILE * n;
    /* More than eight profiles outgrow a general event buffer: the report
     * then spans several as one large event. */
    wmi_evt_buf *evt = nullptr;
    uint8_t *p = nullptr;
    if (size <= WMI_EVT_PAYLOAD_MAX) {
        evt = g_plat_wmi_ops.evt_alloc(3, size, WMI_EVT_ALLOC_SILENT);
        if (evt == nullptr)
            evt = g_plat_wmi_ops.evt_alloc(2, size, WMI_EVT_ALLOC_SILENT);
        if (evt != nullptr)
            p = evt->payload;
    } else {
        evt = g_plat_wmi_ops.evt_alloc_large(size);
        if (evt != nullptr)
            p = evt->data;
    }
    if (evt == nullptr) {
        WLAN_LOG(LATENCY_LOG_MODULE, LATENCY_LOG_LEVEL, "profile_report: could not alloc, size=%d", size);
        return;
    }
    uint32_t elapsed, ctr[5];
    if (g_on) {
        uint32_t now[5];
        counters_now(now);
        elapsed = (uint32_t)(cmnos_time_us() - g_snap.start_us);
        for (int i = 0; i < 5; i++)
            ctr[i] = now[i] - g_snap.ctr[i];
    } else {
        elapsed = (uint32_t)g_snap.start_us;
        memcpy(ctr, g_snap.ctr, sizeof(ctr));
    }
    put32(p, LATENCY_TLV_FIXED);
    put32(p + 4, elapsed);
    for (int i = 0; i < 5; i++)
        put32(p + 8 + 4 * i, ctr[i]);
    put32(p + 28, n);
    put32(p + 32, LATENCY_TLV_ARRAY | (LATENCY_EVT_PER_PROFILE * n));
    for (uint32_t k = 0; k < n; k++) {
        const latency_profile_rec *r = &g_recs[ids[k]];
        uint8_t *q = p + LATENCY_EVT_FIXED_BYTES + LATENCY_EVT_PER_PROFILE * k;
        put32(q, LATENCY_TLV_PROFILE);
        put32(q + 4, r->id);
        put32(q + 8, r->entries);
        put32(q + 12, (uint32_t)r->total);
        put32(q + 16, (uint32_t)r->min);
        put32(q + 20, (uint32_t)r->max);
        put32(q + 24, r->threshold);
        put32(q + 28, r->hist[0]);
        put32(q + 32, r->hist[1]);
        put32(q + 36, r->hist[2]);
    }
    g_plat_wmi_ops.evt_send(evt, WMI_LATENCY_PROFILE_EVENTID, size);
}

/* The host's fixed structure: its TLV header, then the words. */
static bool cmd_word(const wmi_parsed_ent *tlvs, uint32_t len, uint32_t i, uint32_t *out)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return false;
    /* A command shorter than the structure's header has no words. */
    if (len != 0 && len < 4)
        return false;
    const uint8_t *fixed = (const uint8_t *)tlvs[0].value;
    uint32_t bytes = 4 + (le32(fixed) & 0xFFFFu);
    if (len != 0 && bytes > len)
        bytes = len;
    if (4 * (i + 1) > bytes)
        return false;
    *out = le32(fixed + 4 * i);
    return true;
}

void latency_profile_wmi_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    uint32_t a = 0, b = 0;
    switch (cmd_id) {
    case WMI_LATENCY_PROFILE_START_CMDID:
        if (!cmd_word(tlvs, len, 1, &a))
            return;
        if (a == 0)
            latency_profile_stop();
        else
            latency_profile_start();
        return;
    case WMI_LATENCY_PROFILE_THRESH_CMDID:
        if (cmd_word(tlvs, len, 1, &a) && cmd_word(tlvs, len, 2, &b) && a < PROF_MAX_ID)
            g_recs[a].threshold = b;
        return;
    case WMI_LATENCY_PROFILE_REPORT_CMDID:
        profile_report();
        return;
    case WMI_LATENCY_PROFILE_ENABLE_CMDID:
        if (cmd_word(tlvs, len, 1, &a) && cmd_word(tlvs, len, 2, &b) && a < PROF_MAX_ID)
            g_recs[a].enabled = b;
        return;
    default:
        return;
    }
}

/* The WAL keeps no per-rate or soc-wide latency counters: they read 0. */
uint32_t latency_profile_pdev_ctr_a(wal_pdev *pdev)
{
    (void)pdev;
    return 0;
}
uint32_t latency_profile_pdev_ctr_b(wal_pdev *pdev)
{
    (void)pdev;
    return 0;
}
uint32_t latency_profile_pdev_ctr_c(wal_pdev *pdev)
{
    (void)pdev;
    return 0;
}
uint32_t latency_profile_soc_ctr_a(void)
{
    return 0;
}
uint32_t latency_profile_soc_ctr_b(void)
{
    return 0;
}

latency_profile_rec *latency_profile_rec_get(uint32_t id)
{
    return id < PROF_MAX_ID ? &g_recs[id] : nullptr;
}

uint32_t latency_profile_on(void)
{
    return g_on;
}

const latency_profile_snap *latency_profile_snap_get(void)
{
    return &g_snap;
}
