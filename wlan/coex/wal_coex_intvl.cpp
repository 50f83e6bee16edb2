/*
 * BT and WLAN intervals in the coex hardware, BT's activity indications,
 * BT's power-save profile indication, AFH and group-priority messages (see
 * wal_coex_sched_ops.h).
 *
 * An interval start programs CXC 0x100 (bit 0 set for a BT interval after
 * a pulse of bit 1, cleared for a WLAN interval) and the interval's weight
 * group.  BT's activity ids and schedule ids come from GPMs: an id outside
 * the valid set is ignored, a scheduled activity without a length is an
 * Error bit, and every index stays inside the schedule table and the
 * 80-bit channel map.
 *
 * Coex owner thread only.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_intvl"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

#define WAL_COEX_ACT_VALID 0x703Eu
#define WAL_COEX_ACT_ENTRY2 ((1u << 3) | (1u << 12))
#define WAL_COEX_ACT_ENTRY3 ((1u << 4) | (1u << 13))
#define WAL_COEX_SCHED_ACT_MAX_ID 16u
#define WAL_COEX_BT_SLOT_US 625u
#define WAL_COEX_AFH_CHANNELS 80u
#define WAL_COEX_AFH_MAP_OFF 6u
#define WAL_COEX_AFH_MIN_MHZ 2401
#define WAL_COEX_IF_OVERRIDE 0x200u
#define WAL_COEX_GROUP_PRIO_MAX 5u

namespace {

uint32_t now_us(void) { return (uint32_t)plat_get_time_us(); }

uint32_t le16(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8; }

bool bit_of(uint32_t word, uint32_t n) { return n < 32 && (word >> n & 1u) != 0; }

uint32_t coex_prot_count(const wal_coex_dev *d)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++)
        n += d->vdev[i].valid && d->vdev[i].coex_prot ? 1u : 0u;
    return n;
}

void entry_follow(wal_coex_bt_dev *bt, uint32_t entry, bool on)
{
    if (entry < WAL_COEX_SCHED_SLOTS)
        bt->sched[entry].valid = on ? 1u : 0u;
}

void wait_bits_check(wal_coex_intvl_state *ivl, bool on, uint32_t bitmap)
{
    if (ivl == nullptr)
        return;
    if (((ivl->flags & WAL_COEX_IF_WAIT_WLAN) != 0 && on && bitmap != 0) ||
        ((ivl->flags & WAL_COEX_IF_WAIT_BT) != 0 && !on && bitmap == 0)) {
        ivl->flags &= ~WAL_COEX_IF_PSP;
        const uint32_t m = wal_coex_mac();
        WAL_COEX_MNGR(8, 6, m < 32 ? 1u << m : 0u);
    }
}

}  // namespace

/* ---- intervals ---------------------------------------------------------------------------------- */

uint32_t WAL_COEX_SCHED_INTERVAL(uint32_t grant)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    wal_coex_wght_block *wb = wal_coex_wght_get();
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    uint32_t result = 0;
    if (d == nullptr || ivl == nullptr || wb == nullptr || bt == nullptr)
        return 0;
    if (wal_coex_mac() != 0) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_NO_MAC0);
    } else {
        const wal_coex_mac_state *m0 = wal_coex_mac_state_get(0);
        const bool plain = (m0->wlan_state & 0x21u) == 0 && !wal_coex_counts_cancel();
        uint32_t group;
        uint32_t status = 0;
        if (grant != 0) {
            if (d->coex_policy_state == WAL_COEX_POLICY_CRIT_OCS) {
                cmnos_timer_disarm(&d->crit_toggle_timer);
                d->reason_bits |= 1u;
            }
            whal_coex_mac_refresh(0);
            ivl->btsm_state = 1;
            group = wb->group2;
            if (plain) {
                whal_coex_set_cxc_param(bt->override[0], bt->override[1]);
                whal_coex_wlan_share_set(ivl->wlan_share);
                ivl->flags |= WAL_COEX_IF_OVERRIDE;
            }
            whal_coex_intvl_start();
            wal_coex_traf_mark();
            wb->bt_intvl = 0;
            ivl->bt_start_us = now_us();
            ivl->bt_start_valid = 1;
        } else {
            if (ivl->bt_start_valid)
                ivl->bt_len_us = now_us() - ivl->bt_start_us;
            if (plain) {
                (void)WAL_COEX_TRAF_STAT(ivl->bt_len_us, &ivl->traf_status);
                status = ivl->traf_status;
            }
            whal_coex_intvl_stop();
            ivl->btsm_state = 2;
            group = wb->req_group;
            if (d->coex_policy_state == WAL_COEX_POLICY_CRIT_OCS && ivl->toggle1_us > ivl->toggle2_us) {
                uint32_t t = (ivl->toggle1_us - ivl->toggle2_us) / 1000u * 1000u;
                if ((d->flag_byte & 0x4u) != 0)
                    t = ivl->toggle1_us + 10000u - ivl->toggle2_us;
                (void)wal_coex_timer_start(&d->crit_toggle_timer, t, 0);
            }
            wb->bt_intvl = 1;
        }
        if (group < WAL_COEX_WGHT_GROUPS)
            wal_coex_weight_group_apply(group, grant != 0 ? 3u : 4u);
        result = coex_prot_count(d) != 0 ? 1u : status;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_SCHED_INTERVAL: Error(0x%x) Warn(0x%x) bt_grant(%u) bt_duration(%u) interval(%u) "
             "bt_traffic_status(%u) is_bt_heavy(%u) WlanScanType(%u)",
             wal_coex_err_take(WAL_COEX_ACC_BT, 0),
             wal_coex_err_take(WAL_COEX_ACC_BT, 1),
             grant,
             ivl->bt_len_us,
             ivl->period,
             result,
             (uint32_t)ivl->traf_status,
             (uint32_t)d->scan_type);
    return result;
}

/* ---- BT activity ------------------------------------------------------------------------------- */

void wal_coex_bt_activity(uint32_t id, uint32_t on)
{
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    wal_coex_dev *d = wal_coex_dev_get();
    if (bt == nullptr || d == nullptr || !bit_of(WAL_COEX_ACT_VALID, id))
        return;
    if (wal_coex_a2dp_differs())
        d->wlan_flags |= WAL_COEX_WF_TYPE2;
    const uint32_t b = 1u << id;
    bt->act_bitmap = on != 0 ? bt->act_bitmap | b : bt->act_bitmap & ~b;
    if (id == 3 || id == 12)
        entry_follow(bt, 2, (bt->act_bitmap & WAL_COEX_ACT_ENTRY2) != 0);
    else if (id == 4 || id == 13)
        entry_follow(bt, 3, (bt->act_bitmap & WAL_COEX_ACT_ENTRY3) != 0);
    bt->pause_req = on != 0 ? bt->pause_req | b : bt->pause_req & ~b;
    wait_bits_check(wal_coex_intvl_get(), on != 0, bt->act_bitmap);
}

void wal_coex_bt_act_bitmap(uint32_t value)
{
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (bt == nullptr || d == nullptr)
        return;
    const uint32_t v = value & WAL_COEX_ACT_VALID;
    if (v == bt->act_bitmap)
        return;
    if (wal_coex_a2dp_differs())
        d->wlan_flags |= WAL_COEX_WF_TYPE2;
    const uint32_t changed = v ^ bt->act_bitmap;
    if ((changed & WAL_COEX_ACT_ENTRY2) != 0)
        entry_follow(bt, 2, (v & WAL_COEX_ACT_ENTRY2) != 0);
    if ((changed & WAL_COEX_ACT_ENTRY3) != 0)
        entry_follow(bt, 3, (v & WAL_COEX_ACT_ENTRY3) != 0);
    bt->act_bitmap = v;
    if (ivl != nullptr && (ivl->flags & WAL_COEX_IF_PSP) == WAL_COEX_IF_PSP) {
        ivl->flags &= ~WAL_COEX_IF_PSP;
        const uint32_t m = wal_coex_mac();
        WAL_COEX_MNGR(8, 7, m < 32 ? 1u << m : 0u);
    }
}

void wal_coex_bt_sched_activity(const uint8_t *m)
{
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (bt == nullptr || m == nullptr)
        return;
    const uint32_t id = m[7];
    const uint32_t a = le16(m + 8);
    uint32_t b = le16(m + 10);
    const uint32_t link = m[12];
    const uint32_t on = m[13];
    if (id > WAL_COEX_SCHED_ACT_MAX_ID)
        return;
    const bool needs_len = bit_of(0x1C4F0u, id); /* ids 4-7, 10, 14-16 */
    if (needs_len && !(on == 0 || (on == 1 && b != 0))) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_SCHED_ACT);
        return;
    }
    uint32_t entry, kind, bmbit;
    if (bit_of(0x7B30u, id)) { /* 4, 5, 8, 9, 11-14 */
        entry = 2, kind = 4, bmbit = 3;
    } else if (id == 6 || id == 15) {
        entry = 3, kind = 5, bmbit = 4;
    } else if (id == 7 || id == 16) {
        entry = 4, kind = 6, bmbit = 5;
        if (b > a)
            b = 2;
    } else if (id == 10) {
        entry = 8, kind = 10, bmbit = 8;
        b = b <= WAL_COEX_BT_SLOT_US - 1u ? 1u : b / WAL_COEX_BT_SLOT_US + 1u;
    } else {
        return;
    }
    wal_coex_sched_entry &e = bt->sched[entry];
    uint32_t bitmap = bt->act_bitmap;
    if (on != 0) {
        e.link = (uint8_t)link;
        e.length = (uint16_t)b;
        e.start = (uint16_t)a;
        e.valid = (uint8_t)on;
        bitmap |= 1u << bmbit;
    } else {
        e.link = WAL_COEX_ID_NONE;
        e.length = e.start = 0;
        e.valid = 0;
        bitmap &= ~(1u << bmbit);
    }
    /* a / b only with a length: the off message may carry none. */
    if (id == 6 || id == 15)
        wal_mci_send_prio_config(7, b != 0 && a / b > 25 && a > 1024 ? 80u : 64u);
    wal_coex_bt_act_bitmap(bitmap);
    if (kind == 6 || kind == 10 || (on == 0 && (kind == 4 || kind == 5)))
        (void)wal_coex_bt_link_status(0, link, on != 0 ? 2u : 0u, kind);
}

/* ---- BT power-save profile indication ---------------------------------------------------------- */

void wal_coex_bt_ps_prof_ind(uint32_t count, uint32_t kind, uint32_t reason)
{
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    wal_coex_dev *d = wal_coex_dev_get();
    if (bt == nullptr || d == nullptr)
        return;
    if (kind == 1 || kind == 2)
        bt->ps_ind_pending = 1;
    uint32_t w = (bt->ps_prof_ind & ~0xF000u) | (count & 0xFu) << 12;
    const uint32_t c5 = bt->count[5] & 3u, c9 = bt->count[9] & 3u;
    if (kind == 2 && reason == 5)
        w = (w & ~0x30u) | c5 << 4;
    else if (kind == 2 && reason == 9)
        w = (w & ~0x300u) | c9 << 8;
    else if (kind == 4)
        w = (w & ~0x330u) | c5 << 4 | c9 << 8;
    const bool had = (bt->ps_prof_ind & 0x330u) != 0;
    const bool has = (w & 0x330u) != 0;
    if (has)
        w |= 1u;
    else
        w &= ~1u;
    if (w == bt->ps_prof_ind)
        return;
    bt->ps_prof_ind = w;
    bt->ps_updates++;
    const uint32_t now = now_us();
    if (has && !had && d->ops.ps_prof != nullptr)
        d->ops.ps_prof(1);
    if (has) {
        if (d->ops.bt_activity != nullptr && (bt->ps_ind_us == 0 || now - bt->ps_ind_us >= 1000000u)) {
            d->ops.bt_activity(1, w);
            bt->ps_ind_us = now != 0 ? now : 1u;
        }
    } else {
        if (d->ops.ps_prof != nullptr)
            d->ops.ps_prof(0);
        if (d->ops.bt_activity != nullptr)
            d->ops.bt_activity(0, w);
    }
    if (kind != 2 || has)
        bt->ps_prof_ack = w;
}

/* ---- AFH ------------------------------------------------------------------------------------- */

void COEX_UPDATE_AFH(const uint8_t *desc, uint32_t bw, uint32_t ext, uint32_t add)
{
    wal_mci_gpm_ctx *g = wal_mci_gpm_ctx_get();
    if (desc == nullptr || g == nullptr)
        return;
    const int32_t f = (int32_t)le16(desc);
    const uint32_t f2 = le16(desc + 2);
    const bool two_g = f != 0 && (uint32_t)f < WAL_CHAN_5G_FIRST_MHZ;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_UPDATE_AFH: IsAdd(%u) Freq(%u), 2G(%u) BW(%u), extend(%u)",
             add,
             (uint32_t)f,
             two_g ? 1u : 0u,
             bw,
             ext);
    if (!two_g)
        return;
    if (f > WAL_COEX_AFH_MIN_MHZ) {
        int32_t low = f - 2412, high = f - 2392;
        if (bw == 1) {
            if (f2 == 0 || (int32_t)f2 > f)
                high = f - 2372;
            else
                low = f - 2432;
        } else if (bw != 0) {
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "COEX_UPDATE_AFH: Error: Wlan 2G but invalid bandwidth! phy mode 0x%x",
                     (uint32_t)desc[8]);
        }
        /* 64-bit: a large extension neither wraps nor passes the map. */
        const int64_t e = ext;
        int64_t start = (int64_t)low - e, end = (int64_t)high + e;
        if (start < 0)
            start = 0;
        if (end > WAL_COEX_AFH_CHANNELS)
            end = WAL_COEX_AFH_CHANNELS;
        uint8_t *map = g->channels + WAL_COEX_AFH_MAP_OFF;
        for (int64_t c = start; c < end; c++) {
            const uint8_t bitm = (uint8_t)(1u << (c % 8));
            if (add != 0)
                map[c / 8] &= (uint8_t)~bitm;
            else
                map[c / 8] |= bitm;
        }
    }
    wal_mci_send_wlan_channels(g->channels);
}

/* ---- group priorities --------------------------------------------------------------------------- */

void wal_coex_send_group_prio_n(uint32_t n, const uint8_t *ids, const uint8_t *prios)
{
    if (ids == nullptr || prios == nullptr)
        return;
    if (n > WAL_COEX_GROUP_PRIO_MAX)
        n = WAL_COEX_GROUP_PRIO_MAX;
    wal_mci_send_group_prio_config(n, ids, prios);
}

/* ---- BT priority budget ------------------------------------------------------------------------- */

namespace {

#define WAL_COEX_BUDGET_CAP 100
#define WAL_COEX_BUDGET_NO_IV 22
#define WAL_COEX_BUDGET_SCO_NO_IV 33

/* One pass over the BT links: percentages, the idle gap and the shortest
 * interval, all intervals in BT slots. */
struct budget_pass {
    int32_t low, high;
    int32_t gap;       /* 0: no gap yet */
    uint32_t shortest; /* 0: none yet */
    uint32_t sco_iv;   /* the last type-5/6/9 interval, 0 none */
    bool first;
    uint8_t min_link;
};

void budget_min(budget_pass &p, uint32_t iv, uint32_t local)
{
    if (iv != 0 && (p.shortest == 0 || iv < p.shortest)) {
        p.shortest = iv;
        p.min_link = (uint8_t)local;
    }
}

void budget_gap(budget_pass &p, int32_t g)
{
    if (p.gap == 0 || g < p.gap)
        p.gap = g;
}

/* A link with a long interval iv (non-zero) and s slots of every iv busy
 * twice (one exchange each way). */
void budget_long(budget_pass &p, const wal_coex_bt_link &l, uint32_t local, bool zero_rule)
{
    const uint32_t iv = l.interval, s = l.link_type;
    budget_min(p, iv, local);
    const int32_t g = (int32_t)iv - 2 * (int32_t)s;
    if (p.gap <= 0 || g < p.gap)
        p.gap = g;
    p.high += (int32_t)(200u * s / iv);
    if (zero_rule && p.high == 0)
        p.high = WAL_COEX_BUDGET_NO_IV;
}

void budget_link(budget_pass &p, const wal_coex_bt_dev *bt, uint32_t local, bool match)
{
    const wal_coex_bt_link &l = bt->link[local];
    const uint32_t iv = l.interval;
    const bool long_iv = iv > bt->ivl_threshold;
    switch (l.profile) {
    case 5:
    case 6:
    case 9: {
        if (iv == 0) {
            p.high += WAL_COEX_BUDGET_SCO_NO_IV;
            break;
        }
        int32_t busy;
        if (l.link_type == bt->link_sel[0])
            busy = (int32_t)l.link_type - 6;
        else if (l.link_type == bt->link_sel[1])
            busy = (int32_t)l.link_type - 2;
        else
            busy = (int32_t)l.link_type + 2;
        if (busy < 0)
            busy = 0;
        p.sco_iv = iv;
        budget_min(p, iv, local);
        budget_gap(p, (int32_t)iv - busy);
        p.high += (int32_t)(100u * (uint32_t)busy / iv);
        break;
    }
    case 1:
    case 4:
        if (long_iv) {
            budget_long(p, l, local, true);
        } else if (p.first && match) {
            p.low = 50 + (int32_t)p.sco_iv;
            p.first = false;
        } else {
            p.low = 40 + (int32_t)p.sco_iv;
        }
        break;
    case 2:
        if (long_iv) {
            budget_long(p, l, local, true);
        } else if (p.first) {
            p.high += (l.role == 0 ? 35 : 25) + (match ? 10 : 0);
            if (bt->le[local].hold != 0)
                p.high += 12;
            p.first = false;
        }
        break;
    case 3:
        if (iv == 0)
            p.high += WAL_COEX_BUDGET_NO_IV;
        else
            budget_long(p, l, local, false);
        break;
    case 7:
    case 10:
        if (bt->voice.long_ivl != 0)
            break;
        if (iv == 0) {
            p.high += WAL_COEX_BUDGET_NO_IV;
            wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_VOICE_IV);
            break;
        }
        budget_gap(p, (int32_t)iv - (int32_t)bt->voice.value);
        p.high += (int32_t)(100u * bt->voice.value / iv);
        budget_min(p, iv, local);
        break;
    case 8:
        budget_min(p, iv, local);
        if (p.first && match) {
            p.high += 30;
            p.first = false;
        } else {
            p.high += 20;
        }
        break;
    case WAL_COEX_PROF_LE:
    case WAL_COEX_PROF_LE_AUDIO:
        if (iv == 0)
            p.high += WAL_COEX_BUDGET_NO_IV;
        else
            budget_long(p, l, local, true);
        break;
    default: break;
    }
    if (p.low > WAL_COEX_BUDGET_CAP)
        p.low = WAL_COEX_BUDGET_CAP;
    if (p.high > WAL_COEX_BUDGET_CAP)
        p.high = WAL_COEX_BUDGET_CAP;
}

}  // namespace

void COEX_BT_PRIO_BUDGET(void)
{
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (bt == nullptr)
        return;
    budget_pass p{};
    p.first = true;
    p.min_link = WAL_COEX_ID_NONE;
    bt->match_count = 0;
    if (wal_coex_bt_active() && bt->link_cap != 0) {
        const uint32_t want = wal_coex_bt_ver_class();
        for (uint32_t i = 0; i < WAL_COEX_BT_LINKS; i++) {
            if (bt->link[i].state == 0)
                continue;
            const bool match = bt->link[i].ver_class == want;
            if (match)
                bt->match_count++;
            budget_link(p, bt, i, match);
        }
    }
    if (wal_coex_bt_active() && p.sco_iv == 0)
        p.low = p.high > 35 ? 15 : 50 - p.high;
    bt->wlan_offset[0] = (uint8_t)p.low;
    bt->wlan_offset[1] = (uint8_t)p.high;
    /* A negative gap (links busier than their interval) leaves no idle time. */
    bt->bt_idle_us = p.gap > 0 ? (uint32_t)p.gap * WAL_COEX_BT_SLOT_US : 0u;
    bt->min_interval = p.shortest * WAL_COEX_BT_SLOT_US;
    bt->min_link = p.min_link;
    bt->budget_us = now_us();
    const wal_coex_dev *d = wal_coex_dev_get();
    if (d != nullptr && d->coex_enabled)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_BT_PRIO_BUDGET: idle(%u) low(%u) hi(%u)",
                 bt->bt_idle_us,
                 (uint32_t)bt->wlan_offset[0],
                 (uint32_t)bt->wlan_offset[1]);
}
