/*
 * Device parameters.
 *
 * The device dispatcher calls wlan_pdev_set_param for command 0x4003, and
 * the multiple-parameter command 0x1d01f calls it (or the vdev parameter
 * operation) once per entry, all on "WLAN RT0".  Most WMI parameter ids
 * translate to one WAL device parameter, handed to wal_pdev_set_param,
 * which checks and clamps the value itself; a few are handled here (chain
 * masks, the interop pattern, PCIe configuration, the low-power-listen
 * flag) or handed to another module (statistics, DCS, the scan engines).
 *
 * The pdev id comes from the host: 0 addresses every device (the
 * all-device ids) or the default WAL device (the one-device ids), 1..n
 * one device; an id naming no device is refused with an error trace and a
 * log record before any device is touched.  Unknown parameter ids are
 * ignored without a message; an invalid chain mask is logged and changes
 * nothing.
 *
 * What it does not do: the parameters whose modules this image lacks
 * (the PHY transmit-receiver command, OBSS interference, the WAL
 * transmit-control test hook, beacon host notification, the pktlog control halfword, the offload
 * parameters and the PAPRD channel re-apply) are ignored.  A valid chain
 * mask reprograms the WAL chain masks and rate control's per-stream
 * masks; rate control's re-evaluation and the per-band transmit value are
 * not redone here.
 */
#include <cstring>

#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl_vdev.h"
#include "sched/sched_algo_qos.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_tx_control.h"
#include "wlan/scan/wlan_dcs.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

#define WLAN_PARAM_LOG_MODULE 6u
#define WLAN_PARAM_LOG_INFO 3u
#define WLAN_PARAM_LOG_ERR 5u

#define WLAN_PARAM_MAX_ID 241u
/* The receive-filter flag parameter 98 sets and clears. */
#define WLAN_PARAM_RX_FILTER_FLAG 0x10u

struct param_map {
    uint8_t wmi_id;
    uint8_t wal_id;
};

/* All-device ids: pdev id 0 is every device. */
static const param_map k_all_dev[] = {
    {3, 7},    {4, 8},    {5, 9},     {11, 0},    {12, 1},    {13, 2},    {14, 3},   {34, 5},   {38, 11},
    {39, 12},  {40, 13},  {41, 14},   {42, 15},   {47, 16},   {48, 17},   {60, 33},  {79, 35},  {91, 46},
    {94, 22},  {109, 37}, {111, 7},   {112, 8},   {145, 51},  {149, 53},  {151, 54}, {152, 55}, {153, 56},
    {155, 58}, {157, 60}, {202, 120}, {228, 149}, {230, 147}, {231, 148},
};

/* One-device ids: pdev id 0 is the default device. */
static const param_map k_one_dev[] = {
    {35, 131},  {83, 25},   {84, 20},   {92, 6},    {93, 21},   {95, 23},   {96, 24},   {97, 139},  {100, 29},
    {105, 30},  {106, 31},  {107, 32},  {108, 45},  {113, 38},  {114, 39},  {115, 40},  {116, 36},  {117, 42},
    {136, 66},  {143, 49},  {159, 67},  {161, 68},  {162, 69},  {166, 70},  {167, 71},  {171, 73},  {172, 74},
    {173, 75},  {174, 76},  {175, 78},  {176, 77},  {177, 80},  {178, 81},  {180, 79},  {181, 89},  {188, 90},
    {190, 92},  {191, 94},  {192, 95},  {197, 98},  {198, 99},  {199, 113}, {201, 112}, {204, 125}, {205, 122},
    {206, 126}, {208, 127}, {209, 128}, {210, 129}, {211, 130}, {214, 132}, {215, 133}, {216, 134}, {217, 135},
    {221, 138}, {223, 140}, {224, 141}, {237, 154}, {238, 155}, {241, 157},
};

static int map_find(const param_map *m, uint32_t n, uint32_t id)
{
    for (uint32_t i = 0; i < n; i++)
        if (m[i].wmi_id == id)
            return m[i].wal_id;
    return -1;
}

static wal_pdev *wal_at(const wlan_ctx *dev, uint32_t idx)
{
    const wlan_pdev *pd = idx < WLAN_NUM_MACS ? dev->pdevs[idx] : nullptr;
    return pd != nullptr ? pd->wal_dev : nullptr;
}

/* The WAL device of a one-device id: the default one for pdev id 0. */
static wal_pdev *one_dev(const wlan_ctx *dev, uint32_t pdev_id, uint32_t first)
{
    return pdev_id == 0 ? dev->default_wal_dev : wal_at(dev, first);
}

/* Whether the capability table lists mask with the capability bit. */
static bool chainmask_valid(const wlan_ctx *dev, uint32_t mask, uint32_t cap)
{
    const uint32_t tbls =
        dev->chainmask_tbl_count < WLAN_CHAINMASK_TBLS ? dev->chainmask_tbl_count : WLAN_CHAINMASK_TBLS;
    for (uint32_t t = 0; t < tbls; t++) {
        const wlan_chainmask_tbl *ct = &dev->chainmask_tbls[t];
        const uint32_t n = ct->count < WLAN_CHAINMASK_ENTRIES ? ct->count : WLAN_CHAINMASK_ENTRIES;
        for (uint32_t e = 0; e < n; e++)
            if (ct->ent[e].chainmask == mask && (((uint32_t)ct->ent[e].caps << 16) & cap) != 0)
                return true;
    }
    return false;
}

static void chainmask_param(wlan_ctx *dev, bool tx, uint32_t first, uint32_t end, uint32_t mask)
{
    if (tx)
        WLAN_LOG(
            WLAN_PARAM_LOG_MODULE, WLAN_PARAM_LOG_INFO, "wlan_pdev_set_param: WMI_PDEV_PARAM_TX_CHAIN_MASK 0x%x", mask);
    else
        WLAN_LOG(
            WLAN_PARAM_LOG_MODULE, WLAN_PARAM_LOG_INFO, "wlan_pdev_set_param: WMI_PDEV_PARAM_RX_CHAIN_MASK 0x%x", mask);
    if (!chainmask_valid(dev, mask, tx ? WLAN_CHAINMASK_TX_CAP : WLAN_CHAINMASK_RX_CAP)) {
        if (tx)
            WLAN_LOG(WLAN_PARAM_LOG_MODULE,
                     WLAN_PARAM_LOG_ERR,
                     "wlan_pdev_set_param: WMI_PDEV_PARAM_TX_CHAIN_MASK 0x%x not valid",
                     mask);
        else
            WLAN_LOG(WLAN_PARAM_LOG_MODULE,
                     WLAN_PARAM_LOG_ERR,
                     "wlan_pdev_set_param: WMI_PDEV_PARAM_RX_CHAIN_MASK 0x%x not valid",
                     mask);
        return;
    }
    for (uint32_t i = first; i < end; i++) {
        wal_pdev *wp = wal_at(dev, i);
        if (wp == nullptr)
            continue;
        uint32_t cur_tx = 0, cur_rx = 0;
        wal_get_hw_chainmask(wp, &cur_tx, &cur_rx);
        if (tx)
            cur_tx = mask;
        else
            cur_rx = mask;
        wal_set_hw_chainmask(wp, cur_tx, cur_rx, 0, 0);
        wal_pdev_update_chainmask(wp);
    }
}

void wlan_pdev_set_param(wlan_ctx *dev, uint8_t pdev_id, uint32_t param_id, uint32_t value)
{
    if (dev == nullptr || param_id == 0 || param_id > WLAN_PARAM_MAX_ID)
        return;
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;

    const int all = map_find(k_all_dev, sizeof(k_all_dev) / sizeof(k_all_dev[0]), param_id);
    if (all >= 0) {
        for (uint32_t i = first; i < end; i++)
            wal_pdev_set_param(wal_at(dev, i), (uint32_t)all, value);
        return;
    }
    const int one = map_find(k_one_dev, sizeof(k_one_dev) / sizeof(k_one_dev[0]), param_id);
    if (one >= 0) {
        wal_pdev_set_param(one_dev(dev, pdev_id, first), (uint32_t)one, value);
        return;
    }

    switch (param_id) {
    case 1:
    case 2: chainmask_param(dev, param_id == 1, first, end, value); return;
    case 7:
        for (uint32_t i = first; i < end; i++)
            wal_pdev_set_param(wal_at(dev, i), 4, value != 0 ? 1u : 0u);
        return;
    case 81:
        if (value > 2)
            return;
        for (uint32_t i = first; i < end; i++)
            wal_pdev_set_param(wal_at(dev, i), 19, value);
        return;
    case 10:
        for (uint32_t i = first; i < end; i++)
            if (wal_pdev *wp = wal_at(dev, i))
                wal_pdev_set_rx_chainmask(wp, value != 0 ? 1u : 0u);
        return;
    case 37:
        /* ANI on or off: WAL device parameter 10 of each addressed device
         * (the transceiver's own command for it is not sent). */
        for (uint32_t i = first; i < end; i++)
            wal_pdev_set_param(wal_at(dev, i), 10, value);
        return;
    case 80:
        /* The transmit-control test: access category in the top byte. */
        for (uint32_t i = first; i < end; i++)
            if (wal_pdev *wp = wal_at(dev, i))
                (void)wal_tx_ctrl_unit_test(wp, value >> 24, value & 0xFFFFFFu);
        return;
    case 30:
    case 31:
    case 32:
    case 33:
    case 58:
    case 59:
    case 213:
        for (uint32_t i = first; i < end; i++)
            wlan_stats_pdev_param(dev, param_id, i + 1, value);
        return;
    case 36:
        if (pdev_id == 0)
            for (uint32_t i = first; i < end; i++)
                wlan_dcs_enable_set(dev, value, i + 1);
        else
            wlan_dcs_enable_set(dev, value, pdev_id);
        return;
    case 44:
        for (uint32_t i = 0; i < WLAN_NUM_MACS; i++) {
            wlan_pdev *pd = dev->pdevs[i];
            if (pd == nullptr)
                continue;
            if (value != 0)
                pd->pwr_arb_flags |= WLAN_PDEV_PWR_ARB_HOST;
            else
                pd->pwr_arb_flags &= (uint8_t)~WLAN_PDEV_PWR_ARB_HOST;
            wlan_pdev_pwr_arb_vote(pd, (!(pd->pwr_arb_flags & WLAN_PDEV_PWR_ARB_HOST) && pd->state == 0) ? 3u : 0u);
        }
        return;
    case 85: WLAN_LOG(WLAN_PARAM_LOG_MODULE, WLAN_PARAM_LOG_INFO, "PDEV_PARAM_RX_FILTER not supported"); return;
    case 98:
        /* One device: pdev id 0 is the default device. */
        if (wal_pdev *wp = one_dev(dev, pdev_id, first)) {
            if (value == 0)
                wal_rx_filter_clear(wp, WLAN_PARAM_RX_FILTER_FLAG);
            else
                wal_rx_filter_set(wp, WLAN_PARAM_RX_FILTER_FLAG);
        }
        return;
    case 124:
        if (wal_pdev *wp = one_dev(dev, pdev_id, first))
            (void)sched_algo_atf_scheme_update(wp, value);
        return;
    case 158:
        for (uint32_t i = first; i < end; i++)
            if (wal_pdev *wp = wal_at(dev, i))
                rc_pdev_set_band_rate_mask(wp, value);
        return;
    case 104:
        if (value & 1u)
            dev->dev_flags |= WLAN_DEV_F_PAPRD;
        else
            dev->dev_flags &= ~WLAN_DEV_F_PAPRD;
        return;
    case 148:
        dev->interop_pattern = value;
        WLAN_LOG(WLAN_PARAM_LOG_MODULE, WLAN_PARAM_LOG_INFO, "PDEV_PARAM_IOT_PATTERN=%08x", value);
        return;
    case 156:
        WLAN_LOG(WLAN_PARAM_LOG_MODULE, WLAN_PARAM_LOG_INFO, "PDEV_PARAM_GCMP_SUPPORT_ENABLE not handled in FW");
        return;
    case 160:
        for (uint32_t i = first; i < end; i++)
            wal_pdev_set_param(wal_at(dev, i), 61, value & 1u);
        return;
    case 195: {
        wlan_scan_mgr *mgr = wlan_scan_mgr_get();
        if (mgr == nullptr)
            return;
        for (uint32_t i = 0; i < mgr->num_engines && i < WLAN_SCAN_MAX_ENGINES; i++)
            if (mgr->handles[i] != nullptr)
                mgr->handles[i]->bcn_holdoff_us =
                    (uint32_t)((uint64_t)value * 1000u > 0xFFFFFFFFu ? 0xFFFFFFFFu : value * 1000u);
        return;
    }
    case 200:
        /* A pdev id of 0 names no one device: nothing is set. */
        if (pdev_id != 0)
            wal_pdev_set_param(wal_at(dev, first), 119, value);
        return;
    case 226:
        if (value & 1u)
            dev->dev_flags |= WLAN_DEV_F_LPL;
        else
            dev->dev_flags &= ~WLAN_DEV_F_LPL;
        [[fallthrough]];
    case 227:
        for (uint32_t i = first; i < end; i++)
            wal_pdev_set_param(wal_at(dev, i), 144, value);
        WLAN_LOG(WLAN_PARAM_LOG_MODULE, WLAN_PARAM_LOG_INFO, "WMI_PDEV_LPL_SETTING: %d", value);
        return;
    case 229:
        if (pdev_id != 0)
            return;
        WLAN_LOG(WLAN_PARAM_LOG_MODULE, WLAN_PARAM_LOG_INFO, "WMI_PDEV_PCIE_CONFIG: %d", value);
        wal_pdev_set_param(dev->default_wal_dev, 145, value);
        return;
    default: return;
    }
}

/* ---- the multiple-parameter command ---------------------------------------------------------- */

#define MULTI_PARAM_ENTRY_LEN 12u

void dispatch_wlan_set_multiple_pdev_vdev_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id, (void)len;
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || tlvs == nullptr)
        return;
    const wmi_tlv_view fx = wmi_tlv_view_of(&tlvs[0]);
    const uint32_t kind = wmi_tlv_view_word(fx, 4);
    const uint32_t id = wmi_tlv_view_word(fx, 8);
    const wmi_parsed_ent *arr = &tlvs[1];
    const uint32_t n = arr->value != nullptr ? arr->count : 0u;
    WLAN_LOG(WLAN_PARAM_LOG_MODULE,
             WLAN_PARAM_LOG_INFO,
             "dispatch_wlan_set_multiple_pdev_vdev_cmd %d num_param %d",
             kind,
             n);
    wlan_vdev *vdev = nullptr;
    if (kind != 0) {
        vdev = wlan_vdev_find_vdev(dev, id);
        if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE)) {
            WLAN_LOG(
                WLAN_PARAM_LOG_MODULE, WLAN_PARAM_LOG_ERR, "dispatch_wlan_set_multiple_pdev_vdev_cmd: no vdev %d", id);
            return;
        }
    } else {
        uint32_t first, end;
        if (!wlan_pdev_id_range(dev, id, &first, &end))
            return;
    }
    const uint8_t *p = static_cast<const uint8_t *>(arr->value);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = p + i * MULTI_PARAM_ENTRY_LEN;
        const uint32_t param = wmi_le32_get(e + 4), value = wmi_le32_get(e + 8);
        if (vdev == nullptr) {
            WLAN_LOG(WLAN_PARAM_LOG_MODULE,
                     WLAN_PARAM_LOG_INFO,
                     "param_id 0x%x param_value %d pdev_id %d",
                     param,
                     value,
                     id);
            wlan_pdev_set_param(dev, (uint8_t)id, param, value);
        } else {
            WLAN_LOG(WLAN_PARAM_LOG_MODULE,
                     WLAN_PARAM_LOG_INFO,
                     "param_id 0x%x param_value %d vdev_id %d",
                     param,
                     value,
                     id);
            wlan_vdev_set_param(vdev, param, value);
        }
    }
}
