/*
 * The host's TDMA schedule command (see wlan_tdma_cmd.h).
 */
#include "wlan/offload/wlan_tdma_cmd.h"

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/wmi_ids.h"
#include "wal/wal_dev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tdma.h"

#define TDMA_LOG_MODULE 0x4Cu
#define TDMA_LOG_INFO 3u
#define TDMA_LOG_ERR 5u

namespace {

uint16_t half(const wmi_tlv_view &v, uint32_t off)
{
    const uint32_t w = wmi_tlv_view_word(v, off & ~3u);
    return (uint16_t)((off & 2u) != 0 ? w >> 16 : w);
}

const wmi_dispatch_entry k_entries[] = {
    {wlan_tdma_schedule_cmd, WMI_TDMA_SCHEDULE_REQUEST_CMDID, 0, 0},
};
wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

}  // namespace

uint32_t wlan_tdma_schedule_apply(const wmi_parsed_ent *tlv)
{
    const wmi_tlv_view v = wmi_tlv_view_of(tlv);
    if (v.p == nullptr || v.len < WLAN_TDMA_CMD_BYTES)
        return WLAN_TDMA_SHORT;
    const uint32_t pdev_id = wmi_tlv_view_word(v, 4);
    if (pdev_id > 1)
        cmnos_error_trace_record();
    /* Pdev id n names the soc's pdev n - 1; an id that names none is
     * refused. */
    wal_pdev *pdev = pdev_id != 0 ? wal_soc_get_pdev(pdev_id - 1) : nullptr;
    if (pdev == nullptr) {
        if (pdev_id <= 1)
            cmnos_error_trace_record();
        WLAN_LOG(TDMA_LOG_MODULE, TDMA_LOG_ERR, "wlan_tdma_schedule_cmd: no pdev for pdev id %d", pdev_id);
        return WLAN_TDMA_BAD_PDEV;
    }
    const uint64_t tsf = wal_pdev_get_tsf64_by_id(pdev, WLAN_TDMA_TSF_PORT);
    const uint32_t word = wmi_tlv_view_word(v, 8);
    if (word == WLAN_TDMA_CMD_REMOVE_ALL) {
        wal_tdma_reset(pdev);
        WLAN_LOG(TDMA_LOG_MODULE, TDMA_LOG_INFO, "wlan_tdma_schedule_cmd: pdev %d: every schedule removed", pdev_id);
        return WLAN_TDMA_OK;
    }
    const uint32_t id = wmi_tlv_view_word(v, 12);
    const uint64_t start = tsf + (uint64_t)wmi_tlv_view_word(v, 16) * 1000000u;
    wal_tdma_sched *s = wal_tdma_schedule_add_at(pdev,
                                                 word & 1u,
                                                 (uint8_t)id,
                                                 start,
                                                 wmi_tlv_view_word(v, 20),
                                                 wmi_tlv_view_word(v, 24),
                                                 wmi_tlv_view_word(v, 28),
                                                 nullptr,
                                                 tsf);
    wal_tdma_slot_cfg *cfg = wal_tdma_sched_cfg(s);
    if (cfg == nullptr) {
        WLAN_LOG(TDMA_LOG_MODULE, TDMA_LOG_ERR, "wlan_tdma_schedule_cmd: pdev %d schedule %d refused", pdev_id, id);
        return WLAN_TDMA_REFUSED;
    }
    for (uint32_t i = 0; i < WAL_TDMA_SLOT_ENTRIES; i++) {
        cfg->b[i] = (uint8_t)(wmi_tlv_view_word(v, 32) >> (8 * i));
        cfg->h1[i] = half(v, 36 + 2 * i);
        cfg->h2[i] = half(v, 44 + 2 * i);
    }
    cfg->ready = 1;
    WLAN_LOG(TDMA_LOG_MODULE,
             TDMA_LOG_INFO,
             "wlan_tdma_schedule_cmd: pdev %d schedule %d tsf 0x%x%08x start 0x%x%08x entries %08x %04x%04x",
             pdev_id,
             id,
             (uint32_t)(tsf >> 32),
             (uint32_t)tsf,
             (uint32_t)(s->start >> 32),
             (uint32_t)s->start,
             wmi_tlv_view_word(v, 32),
             (uint32_t)cfg->h1[0],
             (uint32_t)cfg->h2[0]);
    return WLAN_TDMA_OK;
}

void wlan_tdma_schedule_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id, (void)len;
    (void)wlan_tdma_schedule_apply(tlvs);
}

void wlan_tdma_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }
const wmi_dispatch_tbl *wlan_tdma_wmi_tbl_get(void) { return &g_tbl; }
