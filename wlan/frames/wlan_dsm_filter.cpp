/*
 * The BSSID disallow list (see wlan_dsm_filter.h).
 *
 * A host update ages the firmware's own rows first and keeps those of
 * type 5 still running (at most 10), lays the host's entries in their
 * order (an entry of another type keeps its row but leaves it empty), and
 * carries the kept firmware rows after them while rows remain.
 */
#include "wlan/frames/wlan_dsm_filter.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

#define DSM_LOG_MODULE 10u
#define DSM_LOG_INFO 1u
#define CMD_FIXED_LEN 12u

namespace {
wlan_dsm_list g_dsm;

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint32_t mac_hi(const uint8_t *m) { return (uint32_t)m[0] << 24 | (uint32_t)m[1] << 16 | (uint32_t)m[2] << 8 | m[3]; }
uint32_t mac_lo(const uint8_t *m) { return (uint32_t)m[4] << 8 | m[5]; }

void fw_row_log(const wlan_dsm_row *r)
{
    const uint32_t type = r->flags & WLAN_DSM_F_TYPE_MASK;
    WLAN_LOG(DSM_LOG_MODULE,
             DSM_LOG_INFO,
             "FW added:  i | bssid_type = %d, bssid_disallow_ap = %08x%04x retry_delay = %d msec, rssi = %d dbm "
             "source|reason = %d original_timestamp = %d original_timeout = %d",
             type,
             mac_hi(r->bssid),
             mac_lo(r->bssid),
             r->delay_ms,
             (uint32_t)(int32_t)r->rssi,
             r->src_reason,
             r->original_timestamp,
             r->original_timeout);
}
}  // namespace

wlan_dsm_list *wlan_dsm_list_get(void) { return &g_dsm; }
void wlan_dsm_reset(void) { memset(&g_dsm, 0, sizeof(g_dsm)); }

void wlan_dsm_entry_age(uint32_t now_ms, wlan_dsm_row *row)
{
    if (row == nullptr)
        return;
    const uint32_t elapsed = now_ms - row->last_update_ms;
    if (row->delay_ms <= elapsed) {
        WLAN_LOG(DSM_LOG_MODULE,
                 DSM_LOG_INFO,
                 "DSM_LIST_UPDATE bssid_type = %d bssid removed is %08x%04x",
                 row->flags & WLAN_DSM_F_TYPE_MASK,
                 mac_hi(row->bssid),
                 mac_lo(row->bssid));
        row->delay_ms = 0;
        row->flags &= (uint8_t) ~(WLAN_DSM_F_TYPE_MASK | WLAN_DSM_F_ACTIVE);
    } else {
        row->delay_ms -= elapsed;
    }
    row->last_update_ms = now_ms;
}

void wlan_dsm_list_update(const wlan_dsm_host_entry *entries, uint32_t count, uint32_t now_ms)
{
    if (count > WLAN_DSM_ROWS)
        count = WLAN_DSM_ROWS;
    if (entries == nullptr)
        count = 0;
    wlan_dsm_row saved[WLAN_DSM_FW_SAVED_MAX];
    uint32_t nsaved = 0;
    if ((g_dsm.status & WLAN_DSM_ST_FW_PRESENT) != 0 && count < WLAN_DSM_ROWS) {
        for (wlan_dsm_row &r : g_dsm.rows) {
            if ((r.flags & WLAN_DSM_F_FW_ADDED) == 0 || (r.flags & WLAN_DSM_F_ACTIVE) == 0 ||
                (r.flags & WLAN_DSM_F_TYPE_MASK) != WLAN_DSM_TYPE_BSSID)
                continue;
            wlan_dsm_entry_age(now_ms, &r);
            if ((r.flags & WLAN_DSM_F_ACTIVE) != 0 && nsaved < WLAN_DSM_FW_SAVED_MAX)
                saved[nsaved++] = r;
        }
    }
    memset(&g_dsm, 0, sizeof(g_dsm));
    for (uint32_t i = 0; i < count; i++) {
        const wlan_dsm_host_entry &e = entries[i];
        WLAN_LOG(DSM_LOG_MODULE,
                 DSM_LOG_INFO,
                 "i | bssid_type = %d, bssid_disallow_ap = %08x%04x retry_delay = %d msec, rssi = %d dbm "
                 "source|reason = %d original_timestamp = %d original_timeout = %d",
                 e.type,
                 mac_hi(e.bssid),
                 mac_lo(e.bssid),
                 e.retry_delay_ms,
                 (uint32_t)e.rssi,
                 (e.source & 7u) << 5 | (e.reason & 0x1Fu),
                 e.original_timestamp,
                 e.original_timeout);
        if (e.type != WLAN_DSM_TYPE_BSSID)
            continue;
        wlan_dsm_row &r = g_dsm.rows[i];
        r.flags =
            (uint8_t)(WLAN_DSM_TYPE_BSSID | WLAN_DSM_F_ACTIVE | (e.rssi_thresh != 0 ? WLAN_DSM_F_RSSI_THRESH : 0u));
        memcpy(r.bssid, e.bssid, 6);
        r.last_update_ms = now_ms;
        r.delay_ms = e.retry_delay_ms;
        r.rssi = (int8_t)e.rssi;
        r.rssi_thresh = (uint16_t)e.rssi_thresh;
        r.src_reason = (uint8_t)((e.source & 7u) << 5 | (e.reason & 0x1Fu));
        r.original_timestamp = e.original_timestamp;
        r.original_timeout = e.original_timeout;
    }
    uint32_t at = count, carried = 0;
    for (uint32_t i = 0; i < nsaved && at < WLAN_DSM_ROWS; i++) {
        if ((saved[i].flags & WLAN_DSM_F_ACTIVE) == 0)
            continue;
        g_dsm.rows[at++] = saved[i];
        fw_row_log(&saved[i]);
        carried++;
    }
    if (carried != 0)
        g_dsm.status = WLAN_DSM_ST_FW_PRESENT | (carried << WLAN_DSM_ST_FW_COUNT_SHIFT & WLAN_DSM_ST_FW_COUNT_MASK);
}

void wlan_bssid_disallow_list_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    (void)dev;
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return;
    const auto *h = static_cast<const uint8_t *>(tlvs[0].value);
    if ((le32(h) & 0xFFFFu) + 4u < CMD_FIXED_LEN)
        return;
    uint32_t count = le32(h + 8);
    const auto *a = static_cast<const uint8_t *>(tlvs[1].value);
    const uint32_t have = a != nullptr ? tlvs[1].count : 0;
    if (count > have)
        count = have;
    if (count > WLAN_DSM_ROWS)
        count = WLAN_DSM_ROWS;
    wlan_dsm_host_entry e[WLAN_DSM_ROWS];
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *p = a + WLAN_DSM_HOST_ENTRY_LEN * i + 4;
        e[i].type = le32(p);
        const uint32_t lo = le32(p + 4), hi = le32(p + 8);
        for (uint32_t b = 0; b < 4; b++)
            e[i].bssid[b] = (uint8_t)(lo >> (8 * b));
        e[i].bssid[4] = (uint8_t)hi;
        e[i].bssid[5] = (uint8_t)(hi >> 8);
        e[i].retry_delay_ms = le32(p + 12);
        e[i].rssi = (int32_t)le32(p + 16);
        e[i].reason = le32(p + 20);
        e[i].source = le32(p + 24);
        e[i].original_timestamp = le32(p + 28);
        e[i].original_timeout = le32(p + 32);
        e[i].rssi_thresh = le32(p + 36);
    }
    wlan_dsm_list_update(e, count, (uint32_t)cmnos_time_ms());
}
