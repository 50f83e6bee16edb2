/*
 * Numbered vdev parameters: wal_vdev_set_param stores each parameter the
 * host (vdev set-param, through the WLAN layer's translation), the vdev
 * start and the other WLAN paths give a vdev in the vdev record or one of
 * its sub-records; wal_vdev_get_param reads the readable ones back.
 *
 * Runs on the vdev-command thread; nothing is locked.  Every call is
 * recorded (wal_vdev_param_calls), refused ones too.  A null vdev, a vdev
 * without pdev, an id outside 1 to 95, the ids that cannot be set (8, 17,
 * 57) and a block-ack value of 4 or above 6 are refused with 3 and change
 * nothing; so is a spatial-reuse value whose thresholds are not in the
 * MAC's units (bit 29 clear), which this MAC has no conversion for.
 *
 * What a parameter does beyond the vdev is done where the pdev has it: the
 * BSS colour of parameters 23 and 26 is stored and not programmed, the
 * pdev words of parameters 18, 20 and 48 and the capture pool of parameter
 * 61 are not kept, and parameter 36 finds no pdev that supports its BSS
 * bit (so 37 stores nothing).  Parameter 60 is also the vdev's beacon
 * interval (µs), which the beacon alert slots by.
 */
#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/blockack.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_recv.h"

#define WAL_VDEV_PARAM_LOG_MODULE 5u
#define WAL_VDEV_PARAM_LOG_INFO 3u
#define WAL_VDEV_PARAM_LOG_ERR 1u

namespace {

void flag(wal_vdev *v, uint32_t bit, uint32_t value)
{
    if (value != 0)
        v->flags |= 1u << bit;
    else
        v->flags &= ~(1u << bit);
}

/* Flags 3 to 6 are also the transmit data engine's classification
 * options: multicast (3) and DHCP (4) frames to the host, group frames
 * without the bss-peer checks (5), peerless IPv4 to the host (6). */
void cls_opts_sync(wal_vdev *v)
{
    const uint32_t mask =
        WAL_VDEV_DE_OPT_MCAST_HOST | WAL_VDEV_DE_OPT_DHCP_HOST | WAL_VDEV_DE_OPT_GRP_NOCHECK | WAL_VDEV_DE_OPT_IP_ONLY;
    v->de.cls_opts = (uint8_t)((v->de.cls_opts & ~mask) | (v->flags & mask));
}

void bss_bit(wal_vdev *v, uint32_t bit, uint32_t on)
{
    if (v->bss == nullptr || bit >= 48)
        return;
    uint16_t &w = v->bss->bss_flags[bit / 16];
    const uint16_t m = (uint16_t)(1u << (bit % 16));
    w = on != 0 ? (uint16_t)(w | m) : (uint16_t)(w & ~m);
}

/* Programs the vdev's BSS colour (6 bits) and its enable (BSS bit 8) into
 * the colour slot of the vdev's BSS slot on its MAC; a vdev without a BSS
 * slot or MAC programs nothing. */
void program_bss_color(wal_vdev *v)
{
    wal_pdev *pdev = v->pdev;
    if (v->bss == nullptr || pdev == nullptr || pdev->whal == nullptr || pdev->mac_id >= WAL_VDEV_MAX_PDEVS)
        return;
    const uint32_t slot = v->bss_id[pdev->mac_id];
    if (slot == WAL_VDEV_SLOT_NONE)
        return;
    const uint32_t enable = (v->bss->bss_flags[0] >> 8) & 1u;
    whalSetBssColor(pdev->whal, v->bss->bss_color & 0x3Fu, enable, slot);
}

uint32_t bss_bit_get(const wal_vdev *v, uint32_t bit)
{
    return v->bss != nullptr && bit < 48 ? (uint32_t)(v->bss->bss_flags[bit / 16] >> (bit % 16) & 1u) : 0u;
}

void bits_set(uint32_t *w, uint32_t mask, uint32_t on) { *w = on != 0 ? (*w | mask) : (*w & ~mask); }

/* A 4-bit group with its two lowest bits swapped. */
uint32_t swap_low2(uint32_t n) { return (n & 0xCu) | (n & 1u) << 1 | (n >> 1 & 1u); }

/* Protection (parameter 10) over the scheduler's current profile. */
void protection(wal_vdev *v, uint32_t value)
{
    wal_vdev_sched *s = v->sched;
    const uint32_t cur = s->prot_profile;
    const bool prot_on = (cur & 0xF0u) == 0x30u;
    if (value == 0) {
        if (prot_on)
            s->prot_profile = s->prot_default;
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
                 WAL_VDEV_PARAM_LOG_INFO,
                 "[ERP_PROTECTION]: param_val %d default profile 0x%x new profile 0x%x",
                 value,
                 s->prot_default,
                 s->prot_profile);
        return;
    }
    const uint32_t want = value == 1 ? 2u : 1u;
    if (prot_on && (cur & 7u) == want) {
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
                 WAL_VDEV_PARAM_LOG_INFO,
                 "[ERP_PROTECTION]: ignore duplicate msg to enable prot from host ! param_val %d default profile "
                 "0x%x new profile 0x%x",
                 value,
                 s->prot_default,
                 cur);
        return;
    }
    s->prot_default = (uint8_t)cur;
    uint32_t next = 0x31u;
    if (value == 1)
        next = (cur & 7u) != 0 ? 0x30u | (cur & 7u) : 0x32u;
    s->prot_profile = (uint8_t)next;
    WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
             WAL_VDEV_PARAM_LOG_INFO,
             "[ERP_PROTECTION]: param_val %d default profile 0x%x new profile 0x%x",
             value,
             s->prot_default,
             next);
}

/* Block-ack buffer size (parameter 41); false for a value it refuses. */
bool ba_size(wal_vdev *v, uint32_t value)
{
    wal_vdev_txcfg *t = v->txcfg;
    static const uint32_t kBits[7] = {0,
                                      0,
                                      1u << 11,
                                      1u << 11 | 1u << 10,
                                      0,
                                      1u << 11 | 1u << 10 | 1u << 12,
                                      1u << 11 | 1u << 10 | 1u << 12 | 1u << 13};
    const uint32_t mask = 1u << 9 | 0xFu << 10;
    if (value == 4 || value > 6) {
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
                 WAL_VDEV_PARAM_LOG_ERR,
                 "BA_LOG param_val %d vdev_param_buf_size %d bit 64: %d 256: %d 512: %d 1024:%d",
                 value,
                 t->vdev_param_buf_size,
                 t->txcfg_flags >> 11 & 1u,
                 t->txcfg_flags >> 10 & 1u,
                 t->txcfg_flags >> 12 & 1u,
                 t->txcfg_flags >> 13 & 1u);
        return false;
    }
    t->txcfg_flags = (t->txcfg_flags & ~mask) | kBits[value] | (value <= 1 ? value << 9 : 0u);
    const uint32_t f = t->txcfg_flags;
    /* The block-ack module's flags of the vdev carry the same bits: its
     * ADDBA requests offer the windows they allow. */
    if (wal_ba_vdev_cfg *b = wal_ba_vdev_cfg_get(v))
        b->flags = (uint16_t)((b->flags & ~mask) | (f & mask));
    if (f & 1u << 13)
        t->vdev_param_buf_size = 1024;
    else if (f & 1u << 12)
        t->vdev_param_buf_size = 512;
    else if (f & 1u << 10)
        t->vdev_param_buf_size = 256;
    else if (f & 1u << 11)
        t->vdev_param_buf_size = 64;
    WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
             WAL_VDEV_PARAM_LOG_INFO,
             "BA_LOG param_val %d vdev_param_buf_size %d bit 64: %d 256: %d 512: %d 1024:%d",
             value,
             t->vdev_param_buf_size,
             f >> 11 & 1u,
             f >> 10 & 1u,
             f >> 12 & 1u,
             f >> 13 & 1u);
    return true;
}

/* Spatial reuse (parameter 68); false for thresholds not in the MAC's
 * units. */
bool spatial_reuse(wal_vdev *v, uint32_t value)
{
    if ((value & 1u << 29) == 0) {
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
                 WAL_VDEV_PARAM_LOG_ERR,
                 "wal VDEV SR thresholds 0x%x not in hardware units",
                 value);
        return false;
    }
    const uint32_t non_srg = value & 0xFFu, srg = value >> 8 & 0xFFu;
    const uint32_t srg_en = value >> 30 & 1u, non_srg_en = value >> 31 & 1u;
    uint32_t &sr = v->sr->sr_flags;
    sr = (sr & ~(0xFFFFFu << 4)) | non_srg << 4 | srg << 12 | non_srg_en << 20 | srg_en << 21;
    sr |= 1u << 23;
    WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
             WAL_VDEV_PARAM_LOG_INFO,
             "wal VDEV SR non_srg_en %d non_srg_threshold %d srg_en %d srg_threshold %d",
             non_srg_en,
             non_srg,
             srg_en,
             srg);
    return true;
}

bool subrecords(const wal_vdev *v)
{
    return v->bss != nullptr && v->txcfg != nullptr && v->sched != nullptr && v->tx != nullptr && v->sr != nullptr &&
           v->sta_time != nullptr;
}

}  // namespace

/* What a parameter setter answers for an id that is not its own. */
constexpr int32_t VDEV_PARAM_OTHER = -1;

/* The vdev's own flags and services: protection, proxy station, block
 * ack, spatial reuse, beacon interval, flow and multicast settings; the
 * status, or VDEV_PARAM_OTHER for any other id. */
static int32_t vdev_param_own(wal_vdev *v, uint32_t param_id, uint32_t value)
{
    switch (param_id) {
    case 1: flag(v, 1, value); return (int32_t)WAL_VDEV_OK;
    case 4:
        flag(v, 3, value);
        cls_opts_sync(v);
        return (int32_t)WAL_VDEV_OK;
    case 5:
        flag(v, 4, value);
        cls_opts_sync(v);
        return (int32_t)WAL_VDEV_OK;
    case 6:
        flag(v, 6, value);
        cls_opts_sync(v);
        return (int32_t)WAL_VDEV_OK;
    case 7:
        v->flags |= 1u << 3 | 1u << 5;
        cls_opts_sync(v);
        return (int32_t)WAL_VDEV_OK;
    case 9: flag(v, 7, value); return (int32_t)WAL_VDEV_OK;
    case 10: protection(v, value); return (int32_t)WAL_VDEV_OK;
    case 11:
        flag(v, 14, value);
        wal_vdev_config_proxy_sta(v, value);
        return (int32_t)WAL_VDEV_OK;
    case 12: flag(v, 15, value); return (int32_t)WAL_VDEV_OK;
    case 14: flag(v, 17, value); return (int32_t)WAL_VDEV_OK;
    case 15:
        if (value != 0)
            v->rssi_depth = value < 10 ? value : 10;
        return (int32_t)WAL_VDEV_OK;
    case 18:
        v->flags |= 1u << 24;
        flag(v, 23, value);
        return (int32_t)WAL_VDEV_OK;
    case 19: flag(v, 24, value); return (int32_t)WAL_VDEV_OK;
    case 20:
        if (v->flags & (1u << 20 | 1u << 25))
            flag(v, 21, value & 1u);
        flag(v, 22, value >> 1 & 1u);
        return (int32_t)WAL_VDEV_OK;
    case 27: config_ul_resp(v->pdev, v, value); return (int32_t)WAL_VDEV_OK;
    case 36:
    case 37: return (int32_t)WAL_VDEV_OK;
    case 38: v->vdev_param38 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 40:
        v->flags2 = value != 0 ? (uint8_t)(v->flags2 | 4u) : (uint8_t)(v->flags2 & ~4u);
        return (int32_t)WAL_VDEV_OK;
    case 41:
        if (!ba_size(v, value))
            return (int32_t)WAL_VDEV_E_BADARG;
        return (int32_t)WAL_VDEV_OK;
    case 42: flag(v, 21, value); return (int32_t)WAL_VDEV_OK;
    case 49:
        v->flags2 = (value & 1u) ? (uint8_t)(v->flags2 | 16u) : (uint8_t)(v->flags2 & ~16u);
        return (int32_t)WAL_VDEV_OK;
    case WAL_VDEV_PARAM_BCN_INTVAL:
        v->tx->tx_param60 = value;
        wal_vdev_beacon_intval_set(v, value);
        return (int32_t)WAL_VDEV_OK;
    case 61: return (int32_t)WAL_VDEV_OK;
    case 62:
        v->stale_period_sec = value;
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE, WAL_VDEV_PARAM_LOG_INFO, "#### stale_period_sec %d ####", value);
        return (int32_t)WAL_VDEV_OK;
    case 63: wal_vdev_flow_config(nullptr, v, value); return (int32_t)WAL_VDEV_OK;
    case 64:
        v->mcast_dra_enabled = value != 0;
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE, WAL_VDEV_PARAM_LOG_INFO, "#### mcast_dra_enabled %d ####", value != 0);
        return (int32_t)WAL_VDEV_OK;
    case 65:
        v->sta_time->flags = (value & 1u) ? (uint8_t)(v->sta_time->flags | 2u) : (uint8_t)(v->sta_time->flags & ~2u);
        return (int32_t)WAL_VDEV_OK;
    case 66: flag(v, 30, value); return (int32_t)WAL_VDEV_OK;
    case 67:
        v->sr->sr_flags |= 1u << 23;
        bits_set(&v->sr->sr_flags, 1u << 22, value & 1u);
        return (int32_t)WAL_VDEV_OK;
    case 68:
        if (!spatial_reuse(v, value))
            return (int32_t)WAL_VDEV_E_BADARG;
        return (int32_t)WAL_VDEV_OK;
    case 69: {
        uint32_t &sr = v->sr->sr_flags;
        sr |= 1u << 24;
        sr = (sr & ~(0xFu << 25)) | swap_low2(value & 0xFu) << 25;
        sr = (sr & ~0xFu) | swap_low2(value >> 16 & 0xFu);
        return (int32_t)WAL_VDEV_OK;
    }
    case 70: v->hw_beacon = value != 0; return (int32_t)WAL_VDEV_OK;
    case 86:
        v->flags2 = value != 0 ? (uint8_t)(v->flags2 | 8u) : (uint8_t)(v->flags2 & ~8u);
        return (int32_t)WAL_VDEV_OK;
    case 88:
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
                 WAL_VDEV_PARAM_LOG_INFO,
                 "wal_vdev_set_param: WAL_VDEV_PARAM_FINAL_BMISS_CNT_IN_WOW[%d]=%x->%x",
                 v->vdev_id,
                 v->final_bmiss_cnt_in_wow,
                 value);
        v->final_bmiss_cnt_in_wow = value;
        return (int32_t)WAL_VDEV_OK;
    case 89:
        v->mbssid_multi_group_flag = value;
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
                 WAL_VDEV_PARAM_LOG_INFO,
                 "wal_vdev_set_param: MBSSID_MULTI_GROUP_FLAG %d for vdev_id %d",
                 value,
                 v->vdev_id);
        return (int32_t)WAL_VDEV_OK;
    case 90:
        v->mbssid_multi_group_id = value;
        WLAN_LOG(WAL_VDEV_PARAM_LOG_MODULE,
                 WAL_VDEV_PARAM_LOG_INFO,
                 "wal_vdev_set_param: MBSSID_MULTI_GROUP_ID %d for vdev_id %d",
                 value,
                 v->vdev_id);
        return (int32_t)WAL_VDEV_OK;
    case 91: v->attach_done = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 92: v->vdev_param92 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 93: v->vdev_param93 = (uint16_t)(((value << 2) & 0x3FCu) | 1u << 15); return (int32_t)WAL_VDEV_OK;
    case 94: v->vdev_param94 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    default: return VDEV_PARAM_OTHER;
    }
}

/* The transmit configuration's and the scheduler record's parameters;
 * the status, or VDEV_PARAM_OTHER for any other id. */
static int32_t vdev_param_tx_sched(wal_vdev *v, wal_vdev_txcfg *t, wal_vdev_sched *s, uint32_t param_id, uint32_t value)
{
    switch (param_id) {
    case 3: s->sched_param3 = value; return (int32_t)WAL_VDEV_OK;
    case 13: v->tx->tx_param13 = value; return (int32_t)WAL_VDEV_OK;
    case 21: t->txcfg_param21 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 22: t->txcfg_param22 = value; return (int32_t)WAL_VDEV_OK;
    case 25: s->sched_param25 = value; return (int32_t)WAL_VDEV_OK;
    case 35: t->txcfg_param35 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 39: s->sched_param39 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 43: bits_set(&t->txcfg_flags, 1u << 0, value != 0); return (int32_t)WAL_VDEV_OK;
    case 45: bits_set(&t->txcfg_flags, 1u << 1, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 46: t->txcfg_param46 = value; return (int32_t)WAL_VDEV_OK;
    case 47: t->txcfg_param46 |= (uint64_t)value << 32; return (int32_t)WAL_VDEV_OK;
    case 48:
        s->sched_flags = value != 0 ? (uint8_t)(s->sched_flags & ~8u) : (uint8_t)(s->sched_flags | 8u);
        return (int32_t)WAL_VDEV_OK;
    case 54: s->sched_param54 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 55: s->sched_param55 = (uint16_t)value; return (int32_t)WAL_VDEV_OK;
    case 56: t->txcfg_param56 = value + 100u; return (int32_t)WAL_VDEV_OK;
    case 58: bits_set(&t->txcfg_flags, 1u << 3, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 59: t->txcfg_flags = (t->txcfg_flags & ~(7u << 6)) | (value & 7u) << 6; return (int32_t)WAL_VDEV_OK;
    case 71: s->sched_param71 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 83: s->sched_param83 = value != 0; return (int32_t)WAL_VDEV_OK;
    case 85:
        t->txcfg_flags2 = (value & 1u) ? (uint16_t)(t->txcfg_flags2 | 4u) : (uint16_t)(t->txcfg_flags2 & ~4u);
        WLAN_LOG(
            WAL_VDEV_PARAM_LOG_MODULE, WAL_VDEV_PARAM_LOG_INFO, "NON_QOS_STEER txbf_non_qos_enable %d", value & 1u);
        return (int32_t)WAL_VDEV_OK;
    default: return VDEV_PARAM_OTHER;
    }
}

/* The BSS record's parameters: colour, BSS bits and fields; the status,
 * or VDEV_PARAM_OTHER for any other id. */
static int32_t vdev_param_bss(wal_vdev *v, wal_vdev_bss *b, uint32_t param_id, uint32_t value)
{
    switch (param_id) {
    case 2: b->bss_param2 = value == 0 ? 1 : 0; return (int32_t)WAL_VDEV_OK;
    case 16:
        b->prev_chan_freq = b->chan_freq;
        b->chan_freq = (uint16_t)value;
        return (int32_t)WAL_VDEV_OK;
    case 23:
        if ((v->flags & 1u << 14) == 0) {
            b->bss_color = (uint8_t)value;
            program_bss_color(v);
        }
        return (int32_t)WAL_VDEV_OK;
    case 24: b->bss_param24 = (uint8_t)value; return (int32_t)WAL_VDEV_OK;
    case 26:
        if ((v->flags & 1u << 14) == 0) {
            bss_bit(v, 8, value != 0);
            program_bss_color(v);
        }
        return (int32_t)WAL_VDEV_OK;
    case 28: bss_bit(v, 0, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34: bss_bit(v, param_id - 28, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 44: bss_bit(v, 20, value != 0); return (int32_t)WAL_VDEV_OK;
    case 50: bss_bit(v, 10, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 51: bss_bit(v, 12, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 52: bss_bit(v, 11, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 53: bss_bit(v, 13, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 72: bss_bit(v, 9, value & 1u); return (int32_t)WAL_VDEV_OK;
    case 84: b->bss_param84 = value != 0; return (int32_t)WAL_VDEV_OK;
    case 87: b->bss_param87 = (uint16_t)value; return (int32_t)WAL_VDEV_OK;
    case 95: bss_bit(v, 23, value & 1u); return (int32_t)WAL_VDEV_OK;
    default:
        if (param_id >= 73 && param_id <= 82) {
            bss_bit(v, param_id - 73 + 32, value & 1u);
            return (int32_t)WAL_VDEV_OK;
        }
        return VDEV_PARAM_OTHER;
    }
}

uint32_t wal_vdev_set_param(wal_vdev *vdev, uint32_t param_id, uint32_t value)
{
    if (vdev != nullptr)
        wal_vdev_param_note(vdev, param_id, value);
    if (vdev == nullptr || vdev->pdev == nullptr || param_id < 1 || param_id > 95 || param_id == 8 || param_id == 17 ||
        param_id == 57 || !subrecords(vdev))
        return WAL_VDEV_E_BADARG;
    wal_vdev *v = vdev;
    wal_vdev_bss *b = v->bss;
    wal_vdev_txcfg *t = v->txcfg;
    wal_vdev_sched *s = v->sched;
    int32_t r = vdev_param_own(v, param_id, value);
    if (r == VDEV_PARAM_OTHER)
        r = vdev_param_tx_sched(v, t, s, param_id, value);
    if (r == VDEV_PARAM_OTHER)
        r = vdev_param_bss(v, b, param_id, value);
    return r == VDEV_PARAM_OTHER ? WAL_VDEV_OK : (uint32_t)r;
}

uint32_t wal_vdev_get_param(wal_vdev *vdev, uint32_t param_id, uint32_t *out)
{
    if (vdev == nullptr || out == nullptr || param_id < 8 || param_id > 94 || !subrecords(vdev))
        return WAL_VDEV_OK;
    const wal_vdev *v = vdev;
    switch (param_id) {
    case 8: *out = v->vdev_type; break;
    case 9: *out = v->flags >> 7 & 1u; break;
    case 13: *out = v->tx->tx_param13; break;
    case 16: *out = v->bss->chan_freq; break;
    case 18: *out = v->flags >> 23 & 1u; break;
    case 19: *out = v->flags >> 24 & 1u; break;
    case 21: *out = v->txcfg->txcfg_param21; break;
    case 23: *out = v->bss->bss_color; break;
    case 25: *out = v->sched->sched_param25; break;
    case 27: *out = bss_bit_get(v, 7); break;
    case 28: *out = bss_bit_get(v, 0); break;
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34: *out = bss_bit_get(v, param_id - 28); break;
    case 42: *out = v->flags >> 21 & 1u; break;
    case 46: *out = (uint32_t)v->txcfg->txcfg_param46; break;
    case 47: *out = (uint32_t)(v->txcfg->txcfg_param46 >> 32); break;
    case 54: *out = v->sched->sched_param54; break;
    case 55: *out = v->sched->sched_param55; break;
    case 57: *out = v->pdev != nullptr ? (uint32_t)wal_vdev_next_tbtt(vdev) : 0u; break;
    case 70: *out = v->hw_beacon; break;
    case 71: *out = v->sched->sched_param71; break;
    case 72: *out = bss_bit_get(v, 9); break;
    case 85: *out = v->txcfg->txcfg_flags2 >> 2 & 1u; break;
    case 87: *out = v->bss->bss_param87; break;
    case 88: *out = v->final_bmiss_cnt_in_wow; break;
    case 92: *out = v->vdev_param92; break;
    case 94: *out = v->vdev_param94; break;
    default:
        if (param_id >= 73 && param_id <= 82)
            *out = bss_bit_get(v, param_id - 73 + 32);
        break;
    }
    return WAL_VDEV_OK;
}

/* ---- small setters of the WLAN layer ------------------------------------------------- */

/* Access categories of the per-category bytes. */
#define WAL_VDEV_ACS 4u
/* txcfg_flags bit 2: the station feature bit; the station subtype that
 * keeps it. */
#define WAL_VDEV_TXCFG_STA_FEATURE (1u << 2)
#define WAL_VDEV_SUBTYPE_NO_FEATURE 2u
/* The peers' rate field bits that carry the vdev's second chain byte. */
#define WAL_VDEV_PEER_NSS_SHIFT 16u
#define WAL_VDEV_PEER_NSS_MASK (3u << WAL_VDEV_PEER_NSS_SHIFT)

void wal_vdev_set_ac_byte_a(wal_vdev *vdev, uint32_t ac, uint32_t value)
{
    if (vdev != nullptr && vdev->txcfg != nullptr && ac < WAL_VDEV_ACS)
        vdev->txcfg->ac_byte_a[ac] = (uint8_t)value;
}

void wal_vdev_set_ac_byte_b(wal_vdev *vdev, uint32_t ac, uint32_t value)
{
    if (vdev != nullptr && vdev->txcfg != nullptr && ac < WAL_VDEV_ACS)
        vdev->txcfg->ac_byte_b[ac] = (uint8_t)value;
}

void wal_vdev_set_tx_word(wal_vdev *vdev, uint32_t value)
{
    if (vdev != nullptr)
        vdev->tx_word = value;
}

void wal_vdev_sta_feature_bit(wal_vdev *vdev, uint32_t on)
{
    if (vdev == nullptr || vdev->txcfg == nullptr || vdev->vdev_type != WAL_VDEV_TYPE_STA ||
        vdev->subtype == WAL_VDEV_SUBTYPE_NO_FEATURE)
        return;
    if (on)
        vdev->txcfg->txcfg_flags |= WAL_VDEV_TXCFG_STA_FEATURE;
    else
        vdev->txcfg->txcfg_flags &= ~WAL_VDEV_TXCFG_STA_FEATURE;
}

void wal_vdev_set_peer_nss(wal_vdev *vdev, uint32_t value)
{
    if (vdev == nullptr)
        return;
    vdev->chain_bytes[1] = (uint8_t)value;
    const uint32_t bits = (value << WAL_VDEV_PEER_NSS_SHIFT) & WAL_VDEV_PEER_NSS_MASK;
    kora_mutex_lock(&vdev->peer_list_lock);
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        qcache_peer *e = _wal_get_qcache_peer(p->sw_peer_id);
        if (e != nullptr)
            e->rate_opt = (e->rate_opt & ~WAL_VDEV_PEER_NSS_MASK) | bits;
    }
    kora_mutex_unlock(&vdev->peer_list_lock);
}

uint32_t wal_vdev_count_up_aps(const wal_vdev *first)
{
    const uint32_t up = WAL_VDEV_FLAG_STARTED | WAL_VDEV_FLAG_UP;
    uint32_t n = 0;
    for (const wal_vdev *v = first; v != nullptr; v = v->next)
        if (v->vdev_type == WAL_VDEV_TYPE_AP && (v->flags & up) == up)
            n++;
    return n;
}

bool wal_vdev_spoof_mac_matches(const wal_vdev *vdev, const uint8_t mac[6], uint32_t pdev_id)
{
    static const uint8_t zero[6] = {};
    if (vdev == nullptr || mac == nullptr || pdev_id != 0)
        return false;
    return memcmp(vdev->spoof_mac[0], zero, 6) != 0 && memcmp(vdev->spoof_mac[0], mac, 6) == 0;
}
