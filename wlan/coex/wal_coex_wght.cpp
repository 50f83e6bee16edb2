/*
 * Coex weights, PTA and the algorithm (see wal_coex_ops.h): the 44-byte
 * weight set of a group programmed into the MAC coex layer only when it
 * changed, the BT priority ids, the WLAN coex policy's configuration ids
 * (AP coex enable, forced OCS, the two PTA records, forced packet
 * priorities), the BT channel reference and the algorithm selection.
 *
 * Coex owner thread only.  The host's configuration is checked: a PTA
 * number above 1, an algorithm index above 2, a weight above 255 or a
 * short parameter list changes nothing.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_wght"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/wal_coex.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"

#define WAL_COEX_W_MIN_FLOOR 108u
#define WAL_COEX_W_MAX 254u
#define WAL_COEX_W_FULL 255u
#define WAL_COEX_W_SELFGEN_CFG 97u
#define WAL_COEX_W_CTS_OVR 221u
#define WAL_COEX_W_FLAG6 54u
#define WAL_COEX_REASON_BT_INTVL 3u
#define WAL_COEX_ALGO_LOG_US 500000u
#define WAL_COEX_FW_MODE_FTM 1u
#define WAL_COEX_FLAG_TYPES_MAX 0x10u
#define WAL_COEX_FLAG_RX6 0x40u
#define WAL_COEX_FLAG_SELFGEN 0x400u
#define WAL_COEX_FLAG_RX12 0x1000u
#define WAL_COEX_FLAG_RX17 0x20000u
#define WAL_COEX_PTA_MODE_OFF 3u
#define WAL_COEX_PTA_ALGO_OCS 4u
#define WAL_COEX_PTA_ALGO_BASIC 0u
#define WAL_COEX_PTA_ALGO_NONE 255u
#define WAL_COEX_CHAN_BASE 2402u
#define WAL_COEX_CHAN_TOP 2479u
#define WAL_COEX_CHAN_GUARD 8u
#define WAL_COEX_CHAN_LOW 78u
#define WAL_COEX_CHAN_HIGH 1u
#define WAL_COEX_FORCE_CLASS_BITS 5u
#define WAL_COEX_ALGO_NONE 255u

/* Byte offsets of the weight set. */
#define W_IDLE 0u
#define W_WAIT_BCN 5u
#define W_WAIT_ACK 6u
#define W_SELFGEN 7u
#define W_RX_LVL3 40u
#define W_RX_LVL2 41u
#define W_RX_LVL1 42u

namespace {

/* The level of each weight group. */
constexpr uint8_t k_level[WAL_COEX_WGHT_GROUPS] = {2, 54, 66, 92, 108, 125, 220, 254};
/* W0, W1 and W10 bytes of each group. */
constexpr uint8_t k_group_row[WAL_COEX_WGHT_GROUPS][12] = {
    {2, 254, 2, 2, 2, 2, 2, 21, 2, 2, 2, 0},
    {2, 254, 2, 2, 2, 54, 54, 55, 54, 54, 54, 0},
    {2, 254, 2, 2, 2, 66, 66, 67, 66, 66, 66, 0},
    {2, 254, 2, 2, 2, 92, 92, 93, 92, 92, 92, 0},
    {2, 254, 2, 2, 2, 108, 108, 109, 108, 108, 108, 0},
    {2, 254, 2, 2, 2, 125, 125, 126, 125, 125, 125, 0},
    {220, 254, 2, 2, 2, 220, 220, 221, 220, 220, 220, 0},
    {254, 254, 2, 2, 2, 254, 254, 254, 254, 254, 254, 0},
};
/* The forced class of transmit types 0-3 and 7, 9, 10, 11 (255: none). */
constexpr uint8_t k_force_class[WAL_COEX_FT_TYPES] = {4, 5, 5, 5, 255, 255, 255, 2, 255, 0, 3, 1, 255, 255, 255, 255};

uint8_t at_least(uint32_t v, uint32_t floor) { return (uint8_t)(v < floor ? floor : v); }

uint32_t word_of(const uint8_t *b) { return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24; }

uint32_t type_weight(uint32_t g, uint32_t type, bool rx, uint32_t reason)
{
    const wal_coex_wght_block *wb = wal_coex_wght_get();
    const wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_ctx *wc = wal_coex_ctx_get();
    const uint32_t base = k_level[g];
    if (wb->forced_en && rx)
        return WAL_COEX_W_MAX;
    if (!rx && wc != nullptr && wc->forced.en_force_pkt_prio != 0 && k_force_class[type] < WAL_COEX_FORCE_CLASSES)
        return wc->forced.pair[k_force_class[type]][reason == WAL_COEX_REASON_BT_INTVL ? 1 : 0];
    switch (type) {
    case 0:
    case 3:
    case 4:
    case 6:
    case 8: return at_least(base, WAL_COEX_W_MIN_FLOOR);
    case 1: return at_least(base, wb->conn_floor);
    case 2: return at_least(base, wb->scan_floor);
    case 9:
    case 10: return (d->coex_flags & WAL_COEX_FLAG_TYPES_MAX) != 0 ? WAL_COEX_W_MAX : base;
    default: return base;
    }
}

void log_set(const uint8_t *s)
{
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_WGHTS: Static W0(0x%08x) W1(0x%08x)",
             word_of(s),
             word_of(s + 4));
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_WGHTS: Static W10(0x%08x)", word_of(s + 40));
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_WGHTS: FES Tx W2(0x%08x) W3(0x%08x)",
             word_of(s + 8),
             word_of(s + 12));
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_WGHTS: FES Tx W4(0x%08x) W5(0x%08x)",
             word_of(s + 16),
             word_of(s + 20));
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_WGHTS: FES Rx W6(0x%08x) W7(0x%08x)",
             word_of(s + 24),
             word_of(s + 28));
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_WGHTS: FES Rx W8(0x%08x) W9(0x%08x)",
             word_of(s + 32),
             word_of(s + 36));
}

bool coex_mac0(void) { return wal_coex_mac() == 0 && wal_soc_get_num_macs() >= 1; }

uint32_t mac_bit(void)
{
    const uint32_t m = wal_coex_mac();
    return m < 32 ? 1u << m : 0u;
}

void pta_stop_all(void)
{
    whal_pta_stop(0);
    whal_pta_stop(1);
}

uint32_t g_last_algo_logged = WAL_COEX_ALGO_NONE;

}  // namespace

void wal_coex_set_weights(uint32_t group, uint32_t reason)
{
    wal_coex_wght_block *wb = wal_coex_wght_get();
    wal_coex_dev *d = wal_coex_dev_get();
    if (wb == nullptr || d == nullptr || group >= WAL_COEX_WGHT_GROUPS)
        return;
    wb->reason = (uint8_t)reason;
    uint8_t s[WAL_COEX_WGHT_BYTES];
    memset(s, 0, sizeof(s));
    memcpy(s, k_group_row[group], 8);
    memcpy(s + 40, k_group_row[group] + 8, 4);
    for (uint32_t t = 0; t < WAL_COEX_FT_TYPES; t++) {
        s[WAL_COEX_WGHT_TX + t] = (uint8_t)type_weight(group, t, false, reason);
        s[WAL_COEX_WGHT_RX + t] = (uint8_t)type_weight(group, t, true, reason);
    }
    const wal_coex_ctx *wc = wal_coex_ctx_get();
    if (group <= 4 && wb->bcn_selfgen)
        s[W_SELFGEN] = (uint8_t)(wc != nullptr && wc->forced.cfg_value != 0 && wc->forced.cfg_value <= WAL_COEX_W_FULL
                                     ? wc->forced.cfg_value
                                     : WAL_COEX_W_SELFGEN_CFG);
    if (wb->forced_en)
        s[W_SELFGEN] = WAL_COEX_W_MAX;
    if ((d->coex_flags & WAL_COEX_FLAG_RX6) != 0) {
        s[W_WAIT_BCN] = s[W_RX_LVL3] = s[W_RX_LVL2] = WAL_COEX_W_FLAG6;
        s[W_RX_LVL1] = k_level[group];
    }
    if ((d->coex_flags & WAL_COEX_FLAG_RX12) != 0) {
        s[W_WAIT_BCN] = s[W_RX_LVL3] = s[W_RX_LVL2] = WAL_COEX_W_MAX;
        if ((d->coex_flags & WAL_COEX_FLAG_RX17) != 0)
            s[W_RX_LVL1] = WAL_COEX_W_MAX;
    }
    if ((d->coex_flags & WAL_COEX_FLAG_SELFGEN) != 0)
        s[W_SELFGEN] = WAL_COEX_W_MAX;
    if (whal_coex_log_enable_get() != 0)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_SET_COEX_WEIGHT: wght_grp(%u) reason(%u) idle_o(%u) [hid_con_tx_o|bcn_tx_o|bcn_rx_o](0x%03x) "
                 "prio_fc(%u) flow_ctrl(0x%x) conc_tx(%u) BcnTxPrioEn(%u) dbam_o(0x%x)",
                 group,
                 reason,
                 (uint32_t)s[W_IDLE],
                 (uint32_t)s[WAL_COEX_WGHT_TX + 1] << 8 | (uint32_t)s[WAL_COEX_WGHT_TX] << 4 | s[WAL_COEX_WGHT_RX] >> 4,
                 0u,
                 d->coex_flags,
                 0u,
                 (uint32_t)wb->bcn_selfgen,
                 0u);
    if (wb->last_group == group && memcmp(wb->last_set, s, sizeof(s)) == 0)
        return;
    uint32_t words[WHAL_COEX_WGHT_WORDS];
    for (uint32_t i = 0; i < WHAL_COEX_WGHT_WORDS; i++)
        words[i] = word_of(s + 4u * i);
    whal_coex_weights_program(words);
    wb->programs++;
    log_set(s);
    memcpy(wb->last_set, s, sizeof(s));
    wb->last_group = (uint8_t)group;
    wb->cur_group = (uint8_t)group;
    if (wal_coex_ctx *w = wal_coex_ctx_get(); w != nullptr)
        memcpy(w->wght_set, s, sizeof(s));
}

uint32_t wal_coex_wght_prio(uint32_t id, uint32_t enable)
{
    (void)enable;
    const wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return 0;
    const uint32_t ps = d->coex_policy_state;
    if (id == 65) {
        const uint32_t lvl = wal_coex_bt_dev_get() != nullptr ? wal_coex_bt_dev_get()->level_decision : 0u;
        if ((ps == WAL_COEX_POLICY_OCS || ps == WAL_COEX_POLICY_CRIT_OCS) && lvl <= 3 && lvl != 2)
            return ps == WAL_COEX_POLICY_OCS ? 67u : 221u;
        return 0;
    }
    if (id == 44) {
        if (ps == WAL_COEX_POLICY_CRIT_OCS ||
            ((ps == 0 || ps == WAL_COEX_POLICY_NONE) && (d->coex_flags & WAL_COEX_CF_LE_AUDIO) != 0))
            return 232;
        return 94;
    }
    return 0;
}

void wal_coex_pta_bt_chan(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_ctx *wc = wal_coex_ctx_get();
    if (d == nullptr)
        return;
    uint32_t low = d->pta.chan_low, high = d->pta.chan_high;
    if (wc != nullptr && low == 0 && high == 0) {
        low = wc->range_low;
        high = wc->range_high;
    }
    uint32_t v;
    if (d->pta.chan_aware) {
        const uint32_t mid = (low + high) / 2u;
        v = mid > WAL_COEX_CHAN_BASE ? mid - WAL_COEX_CHAN_BASE : 0u;
    } else {
        v = high <= WAL_COEX_CHAN_BASE + WAL_COEX_CHAN_GUARD && low + WAL_COEX_CHAN_GUARD <= WAL_COEX_CHAN_TOP
                ? WAL_COEX_CHAN_LOW
                : WAL_COEX_CHAN_HIGH;
    }
    whal_pta_set_thresholds(0, v, v);
    whal_pta_set_thresholds(1, v, v);
}

void COEX_FORCE_OCS(uint32_t interval_us, uint32_t wlan_us)
{
    wal_coex_ctx *wc = wal_coex_ctx_get();
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_policy_block *pb = wal_coex_policy_get();
    if (wc == nullptr || d == nullptr || pb == nullptr)
        return;
    wal_coex_forced_wght &f = wc->forced;
    const bool changed = f.interval_us != interval_us || f.wlan_us != wlan_us;
    f.interval_us = interval_us;
    f.wlan_us = wlan_us;
    if (d->coex_policy_state == WAL_COEX_POLICY_OCS && wlan_us < interval_us && changed)
        f.bt_us = interval_us - wlan_us;
    else if (wlan_us < interval_us)
        f.bt_us = interval_us - wlan_us;
    const uint32_t algo = f.force ? WAL_COEX_POLICY_OCS : WAL_COEX_POLICY_NONE;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_FORCE_OCS: wlan_dur(%u) bt_dur(%u)  wlan_wght(%u) bt_wght(%u) algo(%u)",
             f.wlan_us,
             f.bt_us,
             3u,
             0u,
             algo);
    pb->forced_policy = algo;
    pb->forced_wlan_us = f.wlan_us;
    pb->forced_bt_us = f.bt_us;
    pb->forced_wght = 3;
    if (whal_coex_log_enable_get() == 0) {
        whal_coex_set_log_enable(1);
        WAL_COEX_CONFIG_MGR(wal_coex_mac_pdev(0), 3);
    }
    WAL_COEX_MNGR(14, 30, mac_bit());
}

void WAL_COEX_FORCED_WGHTS(void)
{
    const wal_coex_ctx *wc = wal_coex_ctx_get();
    if (wc == nullptr)
        return;
    for (uint32_t c = 0; c < WAL_COEX_FORCE_CLASSES; c++)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_FORCED_WGHTS: frame_type(%d), wlan_dur_wght(%d), bt_dur_wght(%d) ",
                 c,
                 (uint32_t)wc->forced.pair[c][0],
                 (uint32_t)wc->forced.pair[c][1]);
}

void wal_coex_enable_check(uint32_t enable)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    if (!coex_mac0()) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_GENERIC_ERROR: Either Invalid 2G MacID or 2G Mac is not Enabled");
        return;
    }
    wal_coex_pta_ctx &p = d->pta;
    if (enable == 0) {
        const bool was_on = whal_coex_log_enable_get() != 0;
        whal_coex_set_log_enable(0);
        /* With coex off the system update answers 0: the manager leaves
         * the policy. */
        if (was_on)
            WAL_COEX_MNGR(1, 37, mac_bit());
        p.en_coex = 0;
        if (whal_coex_cfg_get() != nullptr)
            whal_coex_cfg_get()->pta_enabled = 0;
        pta_stop_all();
        return;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_WAL_PTA_COEX_INIT: bdf_flag(0x%x), pta_feature_enabled(%d), disableBTTxConcurrency(%d)",
             (uint32_t)d->bdf_flags,
             enable,
             p.dis_bttx_concurrency);
    for (uint32_t i = 0; i < WAL_COEX_PTA_RECS; i++)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_WAL_PTA_COEX_INIT: pta_num(%u) pta_mode(%u) first_slot_time(%u) bt_priority_time(%u) "
                 "pta_algo(%u) pta_priority(%u)",
                 i,
                 p.rec[i].pta_mode,
                 p.rec[i].first_slot_time,
                 p.rec[i].bt_priority_time,
                 p.rec[i].pta_algo,
                 p.rec[i].pta_priority);
    if (whal_pta_start(0) == 0) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_GENERIC_ERROR: Failed To Enable Coex. CXC HW Module not Powered Up");
        return;
    }
    (void)whal_pta_start(1);
    if (whal_coex_cfg_get() != nullptr)
        whal_coex_cfg_get()->pta_enabled = 1;
    p.en_coex = 1;
    whal_coex_set_log_enable(1);
    bool ocs = false, mode3 = false, algo0 = false;
    uint32_t duty = 0, wlan = 0;
    for (const wal_coex_pta_rec &r : p.rec) {
        if (r.pta_algo == WAL_COEX_PTA_ALGO_OCS && !ocs) {
            ocs = true;
            duty = r.duty_cycle;
            wlan = r.wlan_duration;
        }
        mode3 |= r.pta_mode == WAL_COEX_PTA_MODE_OFF;
        algo0 |= r.pta_algo == WAL_COEX_PTA_ALGO_BASIC;
    }
    if (ocs && !mode3 && duty > wlan) {
        COEX_FORCE_OCS(duty, wlan);
        return;
    }
    if (algo0) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_GENERIC_ERROR: [AP] Either Invalid Duty Cycle or OCS not Configured.Current "
                 "duty_cycle:(%d),wlan_duration:(%d),pta0_algo:(%d), pta1_algo:(%d)",
                 duty,
                 wlan,
                 p.rec[0].pta_algo,
                 p.rec[1].pta_algo);
        WAL_COEX_MNGR(1, 36, mac_bit());
    } else {
        WAL_COEX_MNGR(1, 35, mac_bit());
    }
}

void wal_coex_config_set(uint32_t id, const uint32_t *p, uint32_t n)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_ctx *wc = wal_coex_ctx_get();
    if (d == nullptr || wc == nullptr || p == nullptr)
        return;
    switch (id) {
    case 1:
        if (n < 2)
            return;
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_PTA_ENABLE: [AP] coex enable.. en_coex = %d, dis_bttx_concurrency = %d",
                 p[0],
                 p[1]);
        d->pta.dis_bttx_concurrency = p[0] != 0 ? p[1] : 0u;
        wal_coex_pta_bt_chan();
        wal_coex_enable_check(p[0] != 0 ? 1u : 0u);
        return;
    case 2:
        if (n < 2)
            return;
        COEX_FORCE_OCS(p[0], p[1]);
        return;
    case 3: {
        if (n < 6 || p[0] >= WAL_COEX_PTA_RECS)
            return;
        const uint32_t pta = p[0];
        wal_coex_pta_rec &r = d->pta.rec[pta];
        static const uint32_t kAlgo[3] = {WAL_COEX_PTA_ALGO_NONE, WAL_COEX_PTA_ALGO_BASIC, WAL_COEX_PTA_ALGO_OCS};
        if (p[4] < 3)
            r.pta_algo = kAlgo[p[4]];
        r.pta_mode = p[1];
        r.first_slot_time = p[2] & 0xFFu;
        r.bt_priority_time = p[3];
        r.pta_priority = p[5] & 0xFFu;
        if (n >= 8) {
            r.duty_cycle = p[6];
            r.wlan_duration = p[7];
        }
        if (d->pta.en_coex)
            wal_coex_enable_check(1);
        whal_pta_mode_enable(pta, r.pta_mode != WAL_COEX_PTA_MODE_OFF ? 1u : 0u);
        whal_pta_mode_set(pta, r.pta_mode);
        whal_pta_first_slot_set(pta, r.first_slot_time);
        whal_pta_set_arb_field(pta, r.bt_priority_time);
        whal_pta_priority_set(pta, r.pta_priority);
        return;
    }
    case 4:
        if (n < 1)
            return;
        wc->forced.cfg_value = p[0];
        return;
    case 5: {
        if (n < 5 || p[2] > WAL_COEX_W_FULL || p[3] > WAL_COEX_W_FULL)
            return;
        for (uint32_t c = 0; c < WAL_COEX_FORCE_CLASS_BITS; c++) {
            if ((p[0] & (1u << c)) == 0)
                continue;
            wc->forced.pair[c][0] = (uint8_t)p[2];
            wc->forced.pair[c][1] = (uint8_t)p[3];
        }
        wc->forced.en_force_pkt_prio = p[4];
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_FORCED_WGHT: en_force_pkt_prio:%d",
                 wc->forced.en_force_pkt_prio);
        return;
    }
    case 6:
        if (n < 2)
            return;
        d->sched_w6[0] = p[0];
        d->sched_w6[1] = p[1];
        return;
    case 25:
        if (n < 1)
            return;
        d->sched_b25 = (uint8_t)p[0];
        return;
    default: return;
    }
}

void wal_coex_tid_prio_mark(uint32_t vdev_index, uint32_t event)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr || vdev_index >= WAL_COEX_VDEV_RECS)
        return;
    if (event == 1)
        d->coex_vdev_bm |= 1u << vdev_index;
    else if (event == 2)
        d->vdev[vdev_index].flags |= WAL_COEX_VF_TRAFFIC2;
}

namespace {

/* A record of the vdev list that is not stopping. */
bool list_running(const wal_coex_dev *d, uint32_t list)
{
    const wal_coex_vdev_list &l = d->list[list];
    for (uint32_t i = 0; i < l.count && i < WAL_COEX_VDEV_RECS; i++) {
        const uint32_t idx = l.idx[i];
        if (idx < WAL_COEX_VDEV_RECS && d->vdev[idx].valid && d->vdev[idx].vdev_state != WAL_COEX_VS_STOPPING)
            return true;
    }
    return false;
}

/* A P2P group owner that is not stopping on 2.4 GHz. */
bool go_2g_running(const wal_coex_dev *d)
{
    const wal_coex_vdev_list &l = d->list[WAL_COEX_LIST_GO];
    for (uint32_t i = 0; i < l.count && i < WAL_COEX_VDEV_RECS; i++) {
        const uint32_t idx = l.idx[i];
        if (idx < WAL_COEX_VDEV_RECS && d->vdev[idx].valid && d->vdev[idx].band == 0 &&
            d->vdev[idx].vdev_state != WAL_COEX_VS_STOPPING)
            return true;
    }
    return false;
}

/* BT's RSSI level of its type-8 links is high: above 60, or above 55
 * when a short-interval link of role 2 is among them. */
bool bt_rssi_level_high(void)
{
    const uint32_t thr = wal_coex_bt_query(14, 14, 0) != 0 || wal_coex_bt_query(8, 14, 0) != 0 ? 55u : 60u;
    return wal_coex_bt_query(8, 13, 0) > thr;
}

/* A type-8 (low-latency audio) link with no active BT link beside
 * connected vdevs: CTS-to-self protection when BT's RSSI level is high
 * (or the level flag asks for it) and a station or a P2P group owner
 * runs, PS-poll protection without them; else the free run. */
uint32_t type8_rule(const wal_coex_dev *d, const wal_coex_bt_dev *bt, uint32_t n, bool excluded, bool links, uint32_t a)
{
    if (n == 0 || excluded || links || bt->count[8] == 0)
        return a;
    if (d->level_flag != 1 && !bt_rssi_level_high())
        return 0;
    return list_running(d, WAL_COEX_LIST_STA) || go_2g_running(d) ? WAL_COEX_POLICY_CTS2 : WAL_COEX_POLICY_PSP;
}

}  // namespace

uint32_t WAL_COEX_ALGO(wal_coex_mac_state *ms)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    const wal_coex_policy_block *pb = wal_coex_policy_get();
    if (d == nullptr || bt == nullptr || ms == nullptr)
        return WAL_COEX_ALGO_NONE;
    uint32_t a = 0;
    const bool ftm = platform_get_fw_mode() == WAL_COEX_FW_MODE_FTM;
    const bool a2dp = wal_coex_a2dp_differs();
    const bool links = bt->active_count != 0;
    if (ftm) {
        a = 0;
    } else if (pb != nullptr && pb->forced_policy != WAL_COEX_POLICY_NONE) {
        a = pb->forced_policy;
        whal_coex_set_log_enable(1);
    } else if (ms->mac_id != WAL_COEX_MAC_NONE) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < d->num_vdev_recs; i++) {
            const wal_coex_vdev_rec &v = d->vdev[i];
            n += v.valid && v.band == 0 && (v.opmode == 0 || v.opmode == 2 || (v.opmode == 1 && v.conn == 2)) ? 1u : 0u;
        }
        const bool ok = wal_coex_ocs_algo_ok(ms) != 0;
        const bool cancel = wal_coex_counts_cancel();
        const bool chain = !a2dp;
        const bool mixed = !chain && (wal_coex_any_mac_mode3() != 0 ||
                                      !(cancel && wal_coex_bt_level_decision(wal_coex_bt_query(2, 13, 0)) == 1));
        if (n == 0) {
            a = 0;
        } else if (!links && bt->t18_test3 == 0 && !mixed) {
            a = !chain && !ok ? (uint32_t)WAL_COEX_POLICY_DYN_OCS : 0u;
        } else if (!ok) {
            a = wal_coex_bt_level_decision(wal_coex_bt_query(2, 13, 0)) == 2 ? WAL_COEX_POLICY_CRIT_OCS
                                                                             : WAL_COEX_POLICY_OCS;
        }
        if (a2dp && !cancel && d->rssi <= -52 && d->sched_w6[0] != 0 && d->sched_w6[1] != 0 && !ok)
            a = WAL_COEX_POLICY_CRIT_OCS;
        /* The chain path (and no qualifying vdev) is refined by the type-8
         * rule. */
        if (chain || n == 0) {
            const bool excluded = !cancel && (wal_coex_bt_query(1, 5, 0) != 0 || wal_coex_bt_query(4, 5, 0) != 0);
            a = type8_rule(d, bt, n, excluded, links, a);
        }
        /* The OCS algorithms serve BT audio: without an audio profile none
         * of them is chosen. */
        if ((a == WAL_COEX_POLICY_OCS || a == WAL_COEX_POLICY_CRIT_OCS || a == WAL_COEX_POLICY_DYN_OCS) && !a2dp &&
            !links)
            a = 0;
    }
    uint32_t result = a;
    if (!ftm && (whal_coex_log_enable_get() == 0 || !(wal_coex_bt_active() || links || d->forced_link != 0)))
        result = WAL_COEX_ALGO_NONE;
    if (*wal_coex_vote_mode() == 1)
        result = 0;
    const uint32_t prev = d->algo_cache;
    d->algo_cache = (uint8_t)result;
    const uint32_t now = (uint32_t)plat_get_time_us();
    if (d->algo_logged && result == g_last_algo_logged && now - d->algo_log_us < WAL_COEX_ALGO_LOG_US)
        return result;
    const uint32_t prof = (ftm ? 1u : 0u) << 28 | ((d->bdf_flags & 0x4u) != 0 ? 1u : 0u) << 24 |
                          (uint32_t)(bt->count[2] & 0xFu) << 12 | (uint32_t)(bt->count[1] & 0xFu) << 8 |
                          (uint32_t)(bt->count[8] & 0xFu) << 4 | (uint32_t)(bt->count[7] & 0xFu);
    const uint32_t misc = (pb != nullptr && pb->forced_policy != WAL_COEX_POLICY_NONE ? 1u : 0u);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_ALGO: algo(%u) prev_algo(%u) [ftm|sep_ant|lte|nan|a2dp|hid|aptx_ll|voice](0x%08x), "
             "[wlan_ll|asha|ba|ant|not_conn|mpta_hlpr|force_pol](0x%08x)",
             result,
             prev,
             prof,
             misc);
    d->algo_logged = 1;
    d->algo_log_us = now;
    g_last_algo_logged = result;
    return result;
}
