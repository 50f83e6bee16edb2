/*
 * The host's coex configuration commands (see wlan_coex_main.h): 0x29003
 * carries one configuration record for a 2.4 GHz vdev, 0x2900B a count and
 * an array of 36-byte records applied without the vdev check.  A record is
 * applied by its type: most types map onto a code of the engine's
 * configuration entry (wal_coex_config_set), handed the record's argument
 * words.  No status event answers either command; a refused 0x29003 is
 * only logged.
 *
 * "WLAN BE".  The record count of 0x2900B comes from the host and is
 * bounded by the records the array really holds.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wlan_coex_wmi"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/wlan_vdev.h"

#define WLAN_COEX_2G_LIMIT_MHZ 3000u
#define WLAN_COEX_CFG_ARGS 6u

namespace {

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* A record from its TLV bytes (header first, have bytes present). */
wlan_coex_cfg_rec rec_of(const uint8_t *p, uint32_t have)
{
    wlan_coex_cfg_rec r{};
    r.vdev_id = have >= 8 ? rd32(p + 4) : 0xFFFFFFFFu;
    r.type = have >= 12 ? rd32(p + 8) : 0u;
    for (uint32_t i = 0; i < WLAN_COEX_CFG_ARGS && 12 + 4 * (i + 1) <= have; i++)
        r.args[r.nargs++] = rd32(p + 12 + 4 * i);
    return r;
}

void wal_code(uint32_t code, const wlan_coex_cfg_rec *r) { wal_coex_config_set(code, r->args, r->nargs); }

/* The vdev exists and runs below 3000 MHz. */
bool vdev_2g(uint32_t vdev_id)
{
    const wlan_vdev *v = wlan_vdev_get(vdev_id);
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 && v->bss_info != nullptr &&
           v->bss_info->chan_mhz != 0 && v->bss_info->chan_mhz < WLAN_COEX_2G_LIMIT_MHZ;
}

void config_cmd(const uint8_t *p, uint32_t have)
{
    const wlan_coex_cfg_rec r = rec_of(p, have);
    if (!vdev_2g(r.vdev_id)) {
        cmnos_error_trace_record();
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_CONFIG_CMD: Either Invalid 2G vdev ID or 2G Mac is not Enabled");
        return;
    }
    (void)wlan_coex_config_apply(&r);
}

void multi_config_cmd(const uint8_t *fixed, uint32_t fixed_have, const uint8_t *arr, uint32_t arr_count)
{
    const uint32_t asked = fixed_have >= 8 ? rd32(fixed + 4) : 0u;
    const uint32_t n = asked < arr_count ? asked : arr_count;
    for (uint32_t i = 0; i < n && arr != nullptr; i++) {
        const uint8_t *e = arr + (size_t)i * WLAN_COEX_CFG_REC_BYTES;
        const wlan_coex_cfg_rec r = rec_of(e, WLAN_COEX_CFG_REC_BYTES);
        (void)wlan_coex_config_apply(&r);
    }
}

const wmi_dispatch_entry k_entries[] = {
    {wlan_coex_wmi_handler, WMI_COEX_CONFIG_CMDID, 0, 0},
    {wlan_coex_wmi_handler, WMI_COEX_MULTIPLE_CONFIG_CMDID, 0, 0},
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

int32_t wlan_coex_config_apply(const wlan_coex_cfg_rec *r)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (r == nullptr || d == nullptr)
        return -1;
    switch (r->type) {
    case 5: wal_code(1, r); return 0;
    case 12: wal_code(12, r); return 0;
    case 14: wal_code(2, r); return 0;
    case 15: wal_code(4, r); return 0;
    case 16: wal_code(5, r); return 0;
    case 17: wal_code(3, r); return 0;
    case 19: wal_code(8, r); return 0;
    case 23:
        wal_code(6, r);
        wal_code(12, r);
        return 0;
    case 24: wal_code(7, r); return 0;
    case 25: wal_code(11, r); return 0;
    case 26: wal_code(9, r); return 0;
    case 27: wal_code(10, r); return 0;
    case 46: d->cfg46 = r->nargs != 0 && r->args[0] != 0 ? 1u : 0u; return 0;
    case 48: wal_code(25, r); return 0;
    case 51: {
        wal_coex_policy_block *pb = wal_coex_policy_get();
        if (pb == nullptr || r->nargs == 0)
            return -1;
        pb->cfg51 = (uint8_t)r->args[0];
        return 0;
    }
    default: return -1;
    }
}

void wlan_coex_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)len;
    if (tlvs == nullptr || tlvs[0].value == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    const uint32_t have = (rd32(hdr) & 0xFFFFu) + 4u;
    if (cmd_id == WMI_COEX_CONFIG_CMDID)
        config_cmd(hdr, have);
    else if (cmd_id == WMI_COEX_MULTIPLE_CONFIG_CMDID)
        multi_config_cmd(
            hdr, have, static_cast<const uint8_t *>(tlvs[1].value), tlvs[1].value != nullptr ? tlvs[1].count : 0u);
    else
        cmnos_error_trace_record();
}

void wlan_coex_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }

wmi_dispatch_tbl *wlan_coex_wmi_tbl_get(void) { return &g_tbl; }
