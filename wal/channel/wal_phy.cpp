/*
 * The WAL PHY device's context queries, the PHY wrappers of the factory
 * test and the small pdev operations beside them.
 *
 * Called on the WLAN threads by the layers that describe the radios to the
 * host.  It knows only the PHY's index and the frequency ranges
 * every PHY of this chip covers; nothing is read from the board data.
 */
#include "wal/wal_phy.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "platform/util/last_calls.h"
#include "wal/wal_phy_dev.h"
#include "wal/wal_phy_dev_hw.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_dfs.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_stats.h"
#include "phy/phyrf_steps.h"
#include "phy/phyrf_trx.h"
#include "platform/util/plat_pwr_tbl.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_pdev_tpc.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_stats.h"
#include "whal/whal_beacon.h"
#include "whal/whal_cca.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_xmit_control.h"

#define WAL_PHY_COUNT 3u
#define WAL_PHY_LOG_MODULE 5u
#define WAL_PHY_LOG_INFO 3u

int wal_phy_get_ctx_param(uint32_t phy, uint32_t *out)
{
    if (phy >= WAL_PHY_COUNT || out == nullptr)
        return -1;
    for (uint32_t i = 1; i < WAL_PHY_CTX_PARAM_WORDS; i++)
        out[i] = 0;
    out[offsetof(wal_phy_ctx_param, phy_id) / 4] = phy;
    return 0;
}

/* The PHY device's attach: the debug log's current buffer, then the
 * capability area from the baseband's report.  The WHAL attach that the
 * same step names runs right after this, in the WLAN device attach. */
void wal_phy_dev_attach_dbglog(void)
{
    constexpr uint32_t k_dbg_level = 6;
    wal_phy_dev_rec *rec = wal_phy_dev_rec_get();
    rec->dbglog_buf = wlan_log_state.current;
    rec->attached = 1;
    (void)wal_phy_dev_caps_attach(rec);
    rec->caps_ready = 1;
    rec->dbg_ready = 1;
    rec->dbg_level = k_dbg_level;
}

/* No PHY of this chip reports smart antenna until the PHY attach says so. */
uint32_t wal_phy_smart_antenna_supported(wal_pdev *wp)
{
    (void)wp;
    return 0;
}

/* ---- pdev attributes ------------------------------------------------------------------- */

#define WAL_PDEV_ATTR_MACS 2u
#define WAL_PHY_ATTR_CAL_ITEM 0x240u

static wal_pdev_attr_rec g_wal_pdev_attr[WAL_PDEV_ATTR_MACS];
/* The global signed value of kind 8. */
static int16_t g_wal_pdev_attr_global;

wal_pdev_attr_rec *wal_pdev_attr_rec_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_PDEV_ATTR_MACS ? &g_wal_pdev_attr[pdev->mac_id] : nullptr;
}

/* Every call is also kept in a ring of the last ones (dumps, tests). */
static wal_pdev_attr_call wal_pdev_attr_ring[WAL_PDEV_ATTR_LOG];
static uint32_t wal_pdev_attr_count;

static void attr_bit(uint8_t *byte, uint32_t bit, uint32_t value)
{
    *byte = (uint8_t)((*byte & ~(1u << bit)) | ((value & 1u) << bit));
}

/* Kind 5: the fourth word of entry 0 of the MAC's beacon-slot table. */
#define WAL_PDEV_ATTR_IBSS_WORD3_OFS 12u
static void ibss_word3_set(wal_pdev *pdev, uint32_t value)
{
    const whal_ibss_entry *cur = pdev->whal != nullptr ? whal_ibss_table_get(pdev->whal, 0) : nullptr;
    if (cur == nullptr)
        return;
    whal_ibss_entry e = *cur;
    memcpy(reinterpret_cast<uint8_t *>(&e) + WAL_PDEV_ATTR_IBSS_WORD3_OFS, &value, 4);
    whal_ibss_table_write(pdev->whal, 0, &e, 0);
}

uint32_t wal_pdev_obss_int_config(wal_pdev *pdev, uint32_t kind, uint32_t value)
{
    wal_pdev_attr_ring[wal_pdev_attr_count % WAL_PDEV_ATTR_LOG] = wal_pdev_attr_call{pdev, kind, value};
    wal_pdev_attr_count++;
    wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(pdev);
    if (a == nullptr)
        return 0;
    switch (kind) {
    case 2:
        if (pdev->whal != nullptr)
            whal_mac_cfg_apply(pdev->whal, value);
        break;
    case 5: ibss_word3_set(pdev, value); break;
    case 9: a->opt_word = value != 0 ? (a->opt_word | 2u) : (a->opt_word & ~2u); break;
    case 12: a->word12 = value; break;
    case 14: a->word14 = value; break;
    case 15: attr_bit(&a->opt_byte, 0, value); break;
    case 16: attr_bit(&a->opt_byte, 1, value); break;
    case 17: attr_bit(&a->opt_byte, 2, value); break;
    case 19: attr_bit(&a->opt_byte, 4, value); break;
    case 20: a->mac_byte5 = (uint8_t)value; break;
    case 21: a->byte21 = (uint8_t)value; break;
    case WAL_PDEV_ATTR_OBSS_DET:
        if (wal_pdev_intf_state *s = wal_pdev_intf(pdev)) {
            WLAN_LOG(5u,
                     3u,
                     "OBSS_INT_DBG obss_detection_enabled = %d pdev_handle->obss_int_info.obss_det_enabled = %d",
                     value,
                     s->obss_det_enabled);
            s->obss_det_enabled = value;
        }
        break;
    default: break;
    }
    return 0;
}

static void put_word(void *out, uint32_t v) { memcpy(out, &v, 4); }

/* The second-block word index summed over the pdev's vdevs. */
static uint32_t vdev_block2_sum(const wal_pdev *pdev, uint32_t index)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
        const wal_vdev_stat_rec *r = wal_vdev_stat_rec_get((const wal_vdev *)pdev->vdev_table[i]);
        if (r != nullptr)
            sum += r->block2[index];
    }
    return sum;
}

static void attr_aggregate_add(wal_pdev *p, wal_pdev_attr_agg *agg)
{
    static const uint32_t k_rows[WAL_PDEV_AGG_VDEV_SUMS] = {1, 2, 3, 6, 7, 8};
    for (uint32_t i = 0; i < WAL_PDEV_AGG_VDEV_SUMS; i++)
        agg->vdev_sum[i] += wal_pdev_vdev_stat_sum(p, k_rows[i]);
    for (uint32_t i = 0; i < WAL_PDEV_AGG_BLOCK2_SUMS; i++)
        agg->block2_sum[i] += vdev_block2_sum(p, 1 + i);
    const wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(p);
    for (uint32_t i = 0; a != nullptr && i < WAL_PDEV_STATS_REC_WORDS; i++)
        agg->stats[i] += a->stats[i];
}

static void attr_aggregate(wal_pdev *pdev, wal_pdev_attr_agg *agg)
{
    memset(agg, 0, sizeof(*agg));
    if (wal_soc_get() == nullptr) {
        attr_aggregate_add(pdev, agg);
        return;
    }
    for (uint32_t i = 0; i < wal_soc_pdev_count(); i++)
        if (wal_pdev *p = wal_soc_get_pdev(i))
            attr_aggregate_add(p, agg);
}

void wal_pdev_stats_rec_clear(wal_pdev *pdev)
{
    if (wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(pdev))
        memset(a->stats, 0, sizeof(a->stats));
}

uint32_t wal_pdev_attr_get(wal_pdev *pdev, uint32_t kind, void *out)
{
    wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(pdev);
    if (a == nullptr || out == nullptr)
        return WAL_PDEV_ATTR_UNKNOWN;
    switch (kind) {
    case 3: put_word(out, a->half3); return 0;
    case 4: put_word(out, (uint32_t)phyrf_reset_GetHwNf(pdev->phy, 0)); return 0;
    case 6: put_word(out, a->stats[0]); return 0;
    case 7: attr_aggregate(pdev, static_cast<wal_pdev_attr_agg *>(out)); return 0;
    case 8: put_word(out, (uint32_t)(int32_t)g_wal_pdev_attr_global); return 0;
    case 11:
    case 26: put_word(out, (uint32_t)phyrf_reset_BbResetCmd555_k1(pdev->phy, kind == 26 ? 1u : 0u)); return 0;
    case 13:
        memcpy(out, a->ctr_pair, sizeof(a->ctr_pair));
        a->ctr_pair[0] = a->ctr_pair[1] = 0;
        return 0;
    case 14: put_word(out, a->word14); return 0;
    case 19: put_word(out, (a->opt_byte >> 4) & 1u); return 0;
    case 22: put_word(out, (uint32_t)phyrf_reset_GetHwNf(pdev->phy, 1)); return 0;
    case 23: {
        int32_t cal[PHYRF_CAL_VALUES];
        phyrf_cal_CopyCalStats(pdev->phy, WAL_PHY_ATTR_CAL_ITEM, PHYRF_CAL_VALUES, cal);
        memcpy(out, cal, sizeof(cal));
        return 0;
    }
    case 24: put_word(out, (uint32_t)PHYRF_HW_NF_DBM); return 0;
    case 25: put_word(out, a->byte25); return 0;
    case 27: put_word(out, phyrf_trx_rssi_dbm_offset(pdev->phy)); return 0;
    case WAL_PDEV_ATTR_OBSS_DET: {
        const wal_pdev_intf_state *s = wal_pdev_intf(pdev);
        put_word(out, s != nullptr ? s->obss_det_enabled : 0u);
        return 0;
    }
    default: return WAL_PDEV_ATTR_UNKNOWN;
    }
}

uint32_t wal_pdev_obss_int_calls(wal_pdev_attr_call *out, uint32_t max)
{
    return last_calls_copy(wal_pdev_attr_ring, wal_pdev_attr_count, out, max);
}

void wal_pdev_obss_int_calls_clear(void)
{
    wal_pdev_attr_count = 0;
}

/* ---- PHY wrappers and small pdev operations ------------------------------------------ */

static void bb_issue(wal_pdev *pdev, uint32_t cmd, uint32_t kind, std::initializer_list<uint32_t> w)
{
    phyrf_bb_debug_issue(pdev->phy, cmd, kind, w.begin(), (uint32_t)w.size());
}

void wal_phy_bb_debug_cmd(wal_pdev *pdev, uint32_t cmd, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5,
                          uint32_t a6, uint32_t a7)
{
    if (pdev == nullptr || cmd > WAL_PHY_BB_DBG_LAST)
        return;
    switch (cmd) {
    case 0:
        WLAN_LOG(WAL_PHY_LOG_MODULE, WAL_PHY_LOG_INFO, "bitWidth: %d", a4);
        WLAN_LOG(WAL_PHY_LOG_MODULE, WAL_PHY_LOG_INFO, "bitwidth: %d", phyrf_bb_bit_width(pdev->phy));
        bb_issue(pdev, 0xD17, 7, {a1 & 0xFFFFu, a2, a3, a4});
        break;
    case 1:
    case 2: bb_issue(pdev, 0xD00, cmd == 1 ? 0u : 4u, {a1, a2, a3, a5}); break;
    case 3: bb_issue(pdev, 0xD02, 0, {a1}); break;
    case 6: bb_issue(pdev, 0xD05, 0, {a1}); break;
    case 4: bb_issue(pdev, 0x110D, 0, {a1, a2, a7}); break;
    case 5: {
        uint16_t v = (uint16_t)a5;
        v = (uint16_t)phyrf_bb_bit_width(pdev->phy);
        const uint32_t bytes = (a1 & 0xFFu) | (a2 & 0xFFu) << 8 | (a3 & 0xFFu) << 16 | (a4 & 0xFFu) << 24;
        bb_issue(pdev, 0xD08, 0, {bytes, v, a6 & 0xFFFFu, a7});
        break;
    }
    case 7: bb_issue(pdev, 0xD23, 0, {a1, a7}); break;
    case 8: bb_issue(pdev, 0xD07, 0, {a1 & 0xFFu, a2 & 0xFFu, a3 & 0xFFu, a4 & 0xFFu, a5 & 0xFFu}); break;
    case 9: bb_issue(pdev, 0xD0A, 0, {a1 & 0xFFFFu, a2, a3, a4}); break;
    default: break;
    }
}

uint32_t wal_pdev_get_cca_counters(wal_pdev *pdev, uint32_t *busy, uint32_t *cycles, uint32_t *tx, uint32_t *rx,
                                   uint32_t *own_rx)
{
    uint32_t c[WHAL_CCA5_COUNTERS] = {};
    if (pdev == nullptr || pdev->whal == nullptr || whalGetCCACounters(pdev->whal, c) != 0)
        return 3;
    uint32_t *const out[WHAL_CCA5_COUNTERS] = {tx, rx, busy, cycles, own_rx};
    for (uint32_t i = 0; i < WHAL_CCA5_COUNTERS; i++)
        if (out[i] != nullptr)
            *out[i] = c[i];
    return 0;
}

void wal_pdev_smart_ant_cfg(wal_pdev *pdev, const wal_smart_ant_req *req)
{
    wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(pdev);
    if (a == nullptr || req == nullptr)
        return;
    WLAN_LOG(WAL_PHY_LOG_MODULE,
             WAL_PHY_LOG_INFO,
             "SMART ANTENNA : config_enable : %d config_mode : %d \n",
             req->enable,
             req->mode);
    a->smart_ant_mode = req->mode;
}

void wal_pdev_smart_ant_rx(wal_pdev *pdev, uint32_t antenna, uint32_t enable)
{
    if (pdev == nullptr || pdev->whal == nullptr)
        return;
    WLAN_LOG(
        WAL_PHY_LOG_MODULE, WAL_PHY_LOG_INFO, "SMART ANTENNA : config_enable : %d rx_antenna : %d \n", enable, antenna);
    whal_recv_set_smart_antenna(pdev->whal, antenna, enable);
}

uint32_t wal_pdev_home_chan_switch_time(void)
{
    WLAN_LOG(
        WAL_PHY_LOG_MODULE, WAL_PHY_LOG_INFO, "phyrf_reset_Get3HomeChannelSwitchTime %d", WAL_PDEV_HOME_CHAN_SWITCH_US);
    return WAL_PDEV_HOME_CHAN_SWITCH_US;
}

void wal_pdev_hw_stats_req(wal_pdev *pdev, uint32_t word)
{
    if (pdev == nullptr)
        return;
    wal_pdev_event evt{};
    memcpy(evt.payload, &word, 4);
    wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_SCHED_REQ);
}

void wal_pdev_vdev_bridge_attach(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    const wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(vdev->pdev);
    if (a != nullptr && (a->opt_byte & WAL_PDEV_ATTR_OPT_BRIDGE) != 0)
        (void)wal_vdev_register_event_handler(
            vdev, wal_pdev_vdev_evt_bridge, vdev->pdev, WAL_PDEV_VDEV_EVT_BRIDGE_MASK);
}

/* ---- regulatory domain and CCA region ------------------------------------------------ */

#define WAL_REG_2G_MAX_MHZ 2999u
#define WAL_REG_6G_FIRST_MHZ 5925u
#define WAL_REG_6G_SPAN_MHZ 1200u
#define WAL_REG_OPT_LPI (1u << 27)
#define WAL_REG_OPT_REGION_MASK 0xF0000000u
#define WAL_REG_BAND_DOMAIN_VALUE 0x40u

/* Bits 28-31 of the option word by domain: 0x30, 0x10, 0x40, 0x50. */
static uint32_t reg_region_bit(uint32_t domain)
{
    switch (domain) {
    case 0x30: return 1u << 28;
    case 0x10: return 1u << 29;
    case 0x40: return 1u << 30;
    case 0x50: return 1u << 31;
    default: return 0;
    }
}

void wal_pdev_regdomain_cca_set(wal_pdev *pdev)
{
    wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(pdev);
    if (a == nullptr)
        return;
    const uint32_t lpi = phyrf_regulatory_GetLpiFlag(pdev->phy) != 0;
    a->opt_word = (a->opt_word & ~(WAL_REG_OPT_LPI | WAL_REG_OPT_REGION_MASK)) | (lpi ? WAL_REG_OPT_LPI : 0u);
    const uint32_t mhz = pdev->cur_chan.mhz;
    const uint32_t is_2g = mhz <= WAL_REG_2G_MAX_MHZ;
    const uint32_t is_6g = mhz >= WAL_REG_6G_FIRST_MHZ && mhz - WAL_REG_6G_FIRST_MHZ <= WAL_REG_6G_SPAN_MHZ;
    const wal_reg_domain r = wal_reg_domain_get();
    const uint32_t idx = pdev->mac_id < 2 ? pdev->mac_id : 1u;
    uint32_t domain = 0;
    if (r.pdev_byte[idx] != WAL_REG_DOMAIN_SKIP) {
        domain = is_2g ? r.domain_2g : r.domain_5g;
        const uint32_t cur = wal_pdev_get_param_by_id(pdev, WAL_PDEV_PARAM_REG_DOMAIN);
        WLAN_LOG(WAL_PHY_LOG_MODULE,
                 WAL_PHY_LOG_INFO,
                 "set_regdomain 0x%08x %d %d %d, current/new reg domain %d, %d",
                 (uint32_t)r.domain_5g | (uint32_t)r.domain_2g << 8,
                 pdev->mac_id,
                 is_2g,
                 is_6g,
                 cur,
                 domain);
        if (cur != domain)
            wal_pdev_set_param(pdev, WAL_PDEV_PARAM_REG_DOMAIN, domain);
    }
    if (!lpi) {
        a->opt_word |= reg_region_bit(domain);
        wal_pdev_set_param(pdev, WAL_PDEV_PARAM_CCA_REGION, domain);
    }
    if (phyrf_regulatory_IsBandDomain(1))
        wal_pdev_set_param(pdev, WAL_PDEV_PARAM_REG_DOMAIN, WAL_REG_BAND_DOMAIN_VALUE);
}

#define WAL_SLEEP_FLAGS 10u
#define WAL_SLEEP_CAUSE 2u
#define WAL_SLEEP_FLAGS_PHY 2u
#define WAL_SLEEP_CAUSE_PHY 0x800002u

uint32_t wal_pdev_sleep_enter(void)
{
    _wal_dev_global_reset(WAL_SLEEP_RESET_MODE);
    wal_pdev *pdev = wal_soc_get_pdev(0);
    if (pdev == nullptr || pdev->whal == nullptr)
        return WAL_SLEEP_NO_PDEV;
    const uint32_t rx = wal_rx_suspend(pdev, WAL_SLEEP_RX_MODULE, 1);
    if (rx != WAL_RX_SUSPEND_OK) {
        const bool phy = rx == WAL_RX_SUSPEND_PHY_OFF_FAIL;
        uint32_t flags = phy ? WAL_SLEEP_FLAGS_PHY : WAL_SLEEP_FLAGS;
        (void)whal_reset(pdev->whal, nullptr, 0, &flags, phy ? WAL_SLEEP_CAUSE_PHY : WAL_SLEEP_CAUSE);
    }
    for (uint32_t i = 0; i < WAL_SLEEP_POLLS; i++)
        if (whal_mac_sleep_poll(pdev->whal))
            return 0;
    return WAL_SLEEP_TIMEOUT;
}

uint32_t wal_pdev_sleep_exit(void)
{
    wal_pdev *pdev = wal_soc_get_pdev(0);
    if (pdev == nullptr || pdev->whal == nullptr)
        return WAL_SLEEP_NO_PDEV;
    bool ready = false;
    for (uint32_t i = 0; i < WAL_SLEEP_POLLS && !ready; i++)
        ready = whal_mac_sleep_poll(pdev->whal) != 0;
    if (!ready)
        return WAL_SLEEP_TIMEOUT;
    (void)wal_rx_resume(pdev, WAL_SLEEP_RX_MODULE, 1);
    _wal_dev_global_reset(WAL_SLEEP_RESET_MODE);
    return 0;
}

uint32_t wal_pdev_get_hw_counters(wal_pdev *pdev, uint32_t *out)
{
    wal_pdev_attr_rec *r = wal_pdev_attr_rec_get(pdev);
    uint32_t c[WHAL_CCA5_COUNTERS] = {};
    if (r == nullptr || pdev->whal == nullptr || whalGetCCACounters(pdev->whal, c) != 0)
        return 3;
    static_assert(sizeof(r->hw_counters) == sizeof(c), "the five counters");
    memcpy(r->hw_counters, c, sizeof(c));
    if (out != nullptr)
        memcpy(out, c, sizeof(c));
    return 0;
}

uint32_t wal_pdev_tpc_info(wal_pdev *pdev, int32_t *max_tpc, int32_t *min_tpc)
{
    const wal_pdev_rate_pwr *t = pdev != nullptr ? wal_pdev_rate_pwr_get(pdev->mac_id) : nullptr;
    if (t == nullptr)
        return 3;
    int32_t hi = t->pwr[0][0], lo = hi;
    for (const auto &row : t->pwr)
        for (const int16_t v : row) {
            hi = v > hi ? v : hi;
            lo = v < lo ? v : lo;
        }
    WLAN_LOG(WAL_PHY_LOG_MODULE, WAL_PHY_LOG_INFO, "InfoTPC: Max TPC = %d Min TPC = %d\n", hi, lo);
    if (max_tpc != nullptr)
        *max_tpc = hi;
    if (min_tpc != nullptr)
        *min_tpc = lo;
    return 0;
}

/* ---- the factory test's one-call PHY wrappers ------------------------------------- */

namespace {

/* The kinds the wrappers ask of their selector commands. */
constexpr uint32_t k_kind_11639 = 1, k_kind_one_point_cal_reset = 6, k_kind_xtal = 0, k_kind_10c06 = 0,
                   k_kind_reset_constant = 0, k_kind_clpc_accum_error = 3, k_kind_1121a = 0, k_kind_1122a = 1,
                   k_kind_ani_10a = 0, k_kind_195xx_22 = 22, k_kind_501 = 9;

/* The pdev's PHY as the command word, or 0 without one. */
uint32_t phy_word(const wal_pdev *pdev) { return pdev != nullptr ? hcaPtrWord(pdev->phy) : 0u; }
bool has_phy(const wal_pdev *pdev) { return pdev != nullptr && pdev->phy != nullptr; }

}  // namespace

uint32_t wal_pdev_trx_cmd_11639(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return has_phy(pdev) ? hcaTrxCmdSel_11639(phy_word(pdev), a, b, c, d, k_kind_11639) : 0u;
}

uint32_t wal_phy_reset_one_point_cal(wal_pdev *pdev, uint32_t a)
{
    return has_phy(pdev) ? hcaTrxCmdSel_11602(phy_word(pdev), a, k_kind_one_point_cal_reset) : 0u;
}

uint32_t wal_pdev_xtal_get(wal_pdev *pdev) { return has_phy(pdev) ? hcaBbCmd_xtal(phy_word(pdev), k_kind_xtal) : 0u; }

uint32_t wal_phy_set_tpc_values(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c)
{
    return has_phy(pdev) ? hcaTrxCmd_10807(phy_word(pdev), a, b, c) : 0u;
}

uint32_t wal_pdev_trx_cmd_10C06(wal_pdev *pdev, uint32_t a)
{
    return has_phy(pdev) ? hcaTrxCmdSel_10C06(phy_word(pdev), a, k_kind_10c06) : 0u;
}

uint32_t wal_phy_reset_constant(wal_pdev *pdev)
{
    return has_phy(pdev) ? hcaBbCmdSel_reset_505(phy_word(pdev), k_kind_reset_constant) : 0u;
}

uint32_t wal_pdev_trx_cmd_10E08(wal_pdev *pdev, uint32_t a)
{
    return has_phy(pdev) ? hcaTrxCmd_10E08(phy_word(pdev), a) : 0u;
}

uint32_t wal_pdev_trx_cmd_10808(wal_pdev *pdev, uint32_t a, uint32_t b)
{
    return has_phy(pdev) ? hcaTrxCmd_10808(phy_word(pdev), a, b) : 0u;
}

uint32_t wal_pdev_trx_cmd_10809(wal_pdev *pdev, uint32_t a, uint32_t b)
{
    return has_phy(pdev) ? hcaTrxCmd_10809(phy_word(pdev), a, b) : 0u;
}

uint32_t wal_pdev_rx_deaf(wal_pdev *pdev, uint32_t a)
{
    return has_phy(pdev) ? ftmIf_SetRxDeaf(phy_word(pdev), a) : 0u;
}

uint32_t wal_phy_clpc_accum_error(wal_pdev *pdev, uint32_t a)
{
    return has_phy(pdev) ? hcaTrxCmdSel_10800(phy_word(pdev), a, k_kind_clpc_accum_error) : 0u;
}

uint32_t wal_phy_latest_therm(wal_pdev *pdev, uint32_t a)
{
    return has_phy(pdev) ? hcaTrxCmd_1080D(phy_word(pdev), a) : 0u;
}

uint32_t wal_pdev_trx_cmd_10C00(wal_pdev *pdev, uint32_t a, uint32_t b)
{
    return has_phy(pdev) ? hcaTrxCmd_10C00(phy_word(pdev), a, b) : 0u;
}

uint32_t wal_pdev_trx_cmd_1121A(wal_pdev *pdev)
{
    return has_phy(pdev) ? hcaTrxCmdSel_1121A(phy_word(pdev), k_kind_1121a) : 0u;
}

uint32_t wal_pdev_trx_cmd_1122A(wal_pdev *pdev, uint32_t a, uint32_t b, uint8_t c)
{
    return has_phy(pdev) ? hcaTrxCmdSel_1122A(phy_word(pdev), a, b, c, k_kind_1122a) : 0u;
}

uint32_t wal_pdev_reset_query_517(wal_pdev *pdev, uint32_t a, uint32_t b)
{
    return has_phy(pdev) ? hcaBbCmd_reset_517(phy_word(pdev), a, b) : 0u;
}

uint32_t wal_pdev_trx_cmd_11249(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c)
{
    return has_phy(pdev) ? hcaTrxCmd_11249(phy_word(pdev), a, b, c) : 0u;
}

uint32_t wal_pdev_phyrf_set_paprd(wal_pdev *pdev, uint16_t channel, const uint32_t *settings)
{
    if (!has_phy(pdev))
        return WAL_PHY_NO_PHY;
    if (settings == nullptr)
        phyrf_paprd_Prepare(1);
    phyrf_mc_PaprdChannel(pdev->phy, channel, settings != nullptr ? *settings : 1u);
    return 0;
}

uint32_t wal_pdev_rx_listen(void) { return ftmIf_SetRxListen(0); }

uint32_t wal_phy_regen_cal_db(uint32_t phy_id, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5)
{
    (void)w1;
    (void)w2;
    (void)w3;
    (void)w4;
    (void)w5;
    if (phy_id >= PHYRF_MAX_PHYS)
        return WAL_PHY_REGEN_REFUSED;
    const phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    wal_pdev *pdev = nullptr;
    if (phy == nullptr || phy->pMacHandle == nullptr || wal_phy_pdev_get(phy_id, &pdev) == 0 || pdev == nullptr)
        return WAL_PHY_REGEN_REFUSED;
    if (phyrf_caldb_RegenInProgress(phy_id) != 0)
        return WAL_PHY_REGEN_REFUSED;
    phyrf_caldb_RegenCalDb(phy_id, pdev);
    return WAL_PHY_REGEN_DONE;
}

uint32_t wal_pdev_apply_tpc_compliance(wal_pdev *pdev, const wlanTpcPowerCmd *cmd)
{
    if (pdev != nullptr && pdev->mac_id < PHYRF_MAX_PHYS) {
        (void)phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(pdev->mac_id), cmd);
        if (pdev->whal != nullptr) {
            whal_xmit_resp_power_all(pdev->whal);
            whal_xmit_build_power_limits(pdev->whal);
        }
    }
    plat_pwr_tbl_entry *t = plat_pwr_tbl_get();
    for (uint32_t i = 0; i < PLAT_PWR_TBL_ENTRIES; i++)
        if (t[i].power != 0)
            t[i].flags |= PLAT_PWR_TBL_F_APPLIED;
    return 0;
}

uint32_t wal_phy_mode_value(void)
{
    const uint32_t v = phyrf_get_hw_mode();
    if (v < WAL_PHY_MODE_VALUES)
        return v;
    phyrf_set_hw_mode(0);
    return 0;
}

void wal_phy_run_dpd_cal(wal_pdev *pdev)
{
    if (has_phy(pdev))
        phyrf_cal_RunDPDCalibration(pdev->phy);
}

uint32_t wal_phy_mac_correction(wal_pdev *pdev, uint32_t a, uint32_t b, int32_t *value)
{
    if (!has_phy(pdev) || value == nullptr)
        return WAL_PHY_NO_PHY;
    return phyrf_GetMacCorrection(pdev->phy, a, b, value);
}

uint32_t wal_phy_cal_profile_bit(wal_pdev *pdev, uint32_t bit)
{
    return has_phy(pdev) ? phyrf_IsCalProfileBitSet(pdev->phy, bit) : 0u;
}

uint32_t wal_pdev_trx_query_195xx(wal_pdev *pdev)
{
    return has_phy(pdev) ? phyrf_TrxCmd195xx_k(pdev->phy, nullptr, k_kind_195xx_22) : 0u;
}

uint32_t wal_pdev_bb_reset_501(wal_pdev *pdev, uint32_t a)
{
    return has_phy(pdev) ? hcaBbCmdSel_reset_501(phy_word(pdev), a, k_kind_501) : 0u;
}

uint32_t wal_pdev_get_rf_temp_state(uint32_t mac_idx, uint32_t *flags)
{
    /* The index comes from the factory test: bounded before the PHY
     * lookup, which traces an index it does not know. */
    if (flags == nullptr || mac_idx >= wal_soc_pdev_count())
        return 0;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(mac_idx);
    if (phy == nullptr)
        return 0;
    uint32_t v = *flags;
    const uint32_t hot = phyrf_TrxCmd195xx_k(phy, nullptr, WAL_RF_TEMP_TRX_KIND);
    v = (hot != HCA_CMD_UNKNOWN && (hot & 1u)) ? v | WAL_RF_TEMP_HOT : v & ~WAL_RF_TEMP_HOT;
    v = phyrf_trx_status_query(phy) == 0 ? v | WAL_RF_TEMP_STATUS_IDLE : v & ~WAL_RF_TEMP_STATUS_IDLE;
    *flags = v;
    return 1;
}

uint32_t whal_xmit_tpc_cmd(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c)
{
    return has_phy(pdev) ? hcaTrxCmd_1161B(phy_word(pdev), a, b, c) : 0u;
}

uint32_t wal_call_phyrf_ani_SetWeakLo(wal_pdev *pdev, uint32_t flag)
{
    WLAN_LOG(WAL_PHY_LOG_MODULE, WAL_PHY_LOG_INFO, "wal_call_phyrf_ani_SetWeakLo : flag : %d", flag);
    return has_phy(pdev) ? hcaBbCmdSel_ani_10A(phy_word(pdev), flag, k_kind_ani_10a) : 0u;
}

/* ---- interference (AWGN/OBSS) detection timer ------------------------------------- */

uint8_t g_wal_awgn_det_cfg[WAL_AWGN_CFG_BYTES] = {80, 98, 10, 10, 96, 2, 7, 7};
uint32_t g_wal_awgn_class_words[5][2];
uint64_t g_wal_awgn_cfg_word;

uint32_t wal_pdev_awgn_timer_ctl(wal_pdev *pdev, uint32_t get, uint32_t enable, uint32_t period_ms)
{
    if (pdev == nullptr)
        return 0;
    WLAN_LOG(WAL_PHY_LOG_MODULE, WAL_PHY_LOG_INFO, "AWGN_INT_DBG  get = 0x%x period = %d inited = %d ", get,
             period_ms, pdev->awgn_timer_armed);
    if (get)
        return pdev->awgn_timer_armed;
    if (pdev->awgn_timer_armed) {
        if (enable)
            return WAL_AWGN_TIMER_ALREADY;
        wal_pdev_intf_timer_disarm(pdev);
        pdev->awgn_timer_armed = 0;
        return 0;
    }
    if (enable) {
        pdev->awgn_period_ms = period_ms != 0 ? period_ms : 100u;
        wal_pdev_intf_timer_arm(pdev, (uint64_t)pdev->awgn_period_ms * 1000u);
        pdev->awgn_timer_armed = 1;
    }
    return 0;
}

void wal_pdev_seg_bitmap_to_bw(uint32_t bitmap, uint32_t *bw)
{
    if (bw == nullptr)
        return;
    if ((bitmap & 0xFFu) == 0)
        *bw = 5;
    else if (bitmap & 0xF0u)
        *bw = 3;
    else if (bitmap & 0x0Cu)
        *bw = 2;
    else
        *bw = (bitmap >> 1) & 1u;
}

/* ---- radar detector programming ------------------------------------------------------ */

void wal_phy_prog_dfs(wal_pdev *pdev, const wal_channel *chan, uint32_t flag)
{
    if (pdev == nullptr || chan == nullptr)
        return;
    (void)flag;
    WLAN_LOG(5u, 2u, "PROG_DFS: operating bw:%d", (uint32_t)chan->phy_mode);
}
