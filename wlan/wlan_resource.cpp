/*
 * The WLAN layer's resource init.
 *
 * The module init calls wlan_resource_init once, on "WLAN RT0", inside the
 * host's WMI init command, after the pool manager exists.  In order: the
 * peer pools and the peer history, the device's tick timer, the TID budget
 * (which only selects a log text and is handed to the soc), the multi-link
 * peer count the ready event reports, the single-MAC start channel, the
 * WAL soc attach, the host's hardware mode and band-to-MAC choice, the
 * links from each MAC's record to its WAL pdev, and the vdev records.
 *
 * The sizes come from wlan_res_cfg, which the WMI init has already bounded
 * (at most 32 vdevs, 1024 peers); this file still refuses a vdev count the
 * 32-slot table cannot hold.  The hardware-mode TLV and the band-to-MAC
 * entries are the host's own words: a mode is only an index into tables
 * after it has been checked, and a MAC index outside the device's MACs is
 * never used.
 */
#include "wlan/wlan_resource.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_ast.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_phy.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_soc.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_misc.h"

#define WLAN_RES_LOG_MODULE 6u
#define WLAN_RES_LOG_INFO 3u

#define WLAN_RES_PEER_EXT_BYTES 16u        /* the small per-peer record */
#define WLAN_RES_PEER_POOL_FLAGS 1u
#define WLAN_RES_TICK_FIELD 512u

/* Band edges (MHz). */
#define WLAN_RES_2G_LAST 2999u
#define WLAN_RES_2G_START 2412u
#define WLAN_RES_2G_END 2484u
#define WLAN_RES_5G_FIRST 4900u
#define WLAN_RES_5G_LAST 5920u
#define WLAN_RES_5G_START 4915u
#define WLAN_RES_5G_END 5925u
#define WLAN_RES_5G_LOW_END 5320u          /* MAC 0 of a split 5 GHz mode */
#define WLAN_RES_5G_HIGH_START 5500u       /* the other MAC of a split 5 GHz mode */
#define WLAN_RES_6G_FIRST 5925u
#define WLAN_RES_6G_LAST 7125u

/* Multi-link budget: link entries the soc can hold and what a peer costs. */
#define WLAN_RES_ML_BUDGET 64511u
#define WLAN_RES_ML_PER_PEER 18u
#define WLAN_RES_ML_MAX_LINKS 4u

static wlan_resource_ctx wlan_res;

/* Host mode index to soc mode. */
static const uint8_t wlan_res_soc_modes[WLAN_RES_HOST_HW_MODES] = {0, 2, 3, 1, 4, 5, 6, 2, 7, 8, 9};

const wlan_resource_ctx *wlan_resource_ctx_get(void)
{
    return &wlan_res;
}

uint32_t wlan_resource_ml_peer_count(void)
{
    return wlan_res.ml_peer_count;
}

void wlan_resource_reset(void)
{
    memset(&wlan_res, 0, sizeof(wlan_res));
}

static uint32_t wlan_res_num_macs(const wlan_ctx *dev)
{
    return dev->dev_count < WLAN_NUM_MACS ? dev->dev_count : WLAN_NUM_MACS;
}

static uint32_t wlan_res_min(uint32_t a, uint32_t b) { return a < b ? a : b; }

uint32_t wlan_resource_soc_mode(uint32_t host_mode)
{
    return host_mode < WLAN_RES_HOST_HW_MODES ? wlan_res_soc_modes[host_mode] : WAL_SOC_MODE_MAX;
}

uint32_t wlan_resource_start_chan(uint32_t low_mhz, uint32_t high_mhz, uint32_t band_flags, uint32_t *band_word)
{
    uint32_t chan;
    /* A 6 GHz PHY starts inside the 6 GHz band: the range test is on the
     * frequency itself, so a 5 GHz low edge never reads as 6 GHz. */
    if (low_mhz >= WLAN_RES_6G_FIRST && low_mhz <= WLAN_RES_6G_LAST) {
        chan = (low_mhz == WLAN_RES_6G_FIRST && high_mhz == WLAN_RES_6G_LAST) ? 5955u : low_mhz + 10;
    } else {
        uint32_t cand = low_mhz > 5489u ? 5745u : 5180u;
        chan = (low_mhz <= cand && cand <= high_mhz) ? cand : low_mhz + 10;
    }
    uint32_t both = WLAN_RES_BAND_2G | WLAN_RES_BAND_5G;
    uint32_t g24 = !(band_flags & WLAN_RES_BAND_5G) || (band_flags & both) == both;
    if (band_word != nullptr)
        *band_word = g24 ? 1u : 0u;
    return g24 ? WLAN_RES_2G_START : chan;
}

uint32_t wlan_resource_reserved_peers(const wlan_res_cfg *cfg, uint32_t num_macs)
{
    /* Host words can be large: the products are taken in 64 bits. */
    uint64_t extra = 2ull + (uint64_t)cfg->num_extra_peers * cfg->w7c;
    uint64_t active = wlan_res_min(cfg->num_vdevs, cfg->max_active_vdevs);
    uint64_t r = (extra > active ? extra : active) + (uint64_t)cfg->num_vdevs * num_macs;
    return r < cfg->num_peers ? (uint32_t)r : cfg->num_peers;
}

uint32_t wlan_resource_ml_peers(const wlan_res_cfg *cfg, uint32_t *link_entries)
{
    *link_entries = 0;
    if (cfg->w140 == 0 || cfg->w13c == 0)
        return 0;
    uint32_t links = wlan_res_min(cfg->w140, WLAN_RES_ML_MAX_LINKS);
    if (links <= 2)
        return 0;
    uint32_t extra = links - 2;
    uint64_t cost = (uint64_t)WLAN_RES_ML_PER_PEER * cfg->num_peers;
    if (cost >= WLAN_RES_ML_BUDGET)
        return 0;
    uint32_t count = ((WLAN_RES_ML_BUDGET - (uint32_t)cost) / extra) / 2;
    count = wlan_res_min(wlan_res_min(count, cfg->num_peers), cfg->w13c);
    *link_entries = count * extra;
    return count;
}

void wlan_resource_soc_cfg_fill(const wlan_res_cfg *cfg, const wlan_resource_ctx *res, uint32_t num_macs,
                                wal_soc_attach_cfg *out)
{
    memset(out, 0, sizeof(*out));
    out->max_vdevs = cfg->num_vdevs;
    out->max_peers = cfg->num_peers;
    out->num_tids = cfg->num_tids;
    out->pdev_cmd_count = cfg->num_vdev_objs;
    out->soc_cmd_count = cfg->const_90;
    /* The search hardware takes at most 4096 entries; a larger derived size
     * (the host may ask for up to 8192) gets the largest table it can use
     * rather than none. */
    out->ast_cfg.table_size = wlan_res_min(cfg->ast_table_size, WAL_AST_MAX_ENTRIES);
    out->ast_cfg.hash_size = cfg->ast_hash_size;
    out->ast_cfg.depth = cfg->w1c;
    out->ml_queue_cfg.entries = res->ml_link_entries;
    out->ml_queue_cfg.list_len = res->ml_peer_count;
    out->ml_queue_cfg.opt = (uint8_t)wlan_res_min(cfg->w140, WLAN_RES_ML_MAX_LINKS);
    out->flags = cfg->feature_flags;
    out->num_hist = cfg->const_8 > 0 ? (uint8_t)(cfg->const_8 - 1) : 0;
    out->opt_bytes[0] = cfg->w11c;
    out->opt_bytes[1] = cfg->w120;
    out->soc_opt = cfg->w110_0_2;
    out->num_keys = cfg->num_keys;
    out->tid_budget = res->required_tids;
    out->num_peers_ext = cfg->num_peers_ext;
    out->reserved_peers = res->reserved_peers;
    out->num_total_vdevs = cfg->num_total_vdevs;
    out->hw_mode = res->hw_mode;
    out->res_cfg = cfg;
    out->res_cfg_bytes = sizeof(*cfg);
    out->tqm_tids = res->tqm_tids;
    out->bypass_tids = res->bypass_tids;
    out->ml_peer_count = res->ml_peer_count;
    out->ml_link_entries = res->ml_link_entries;
    out->num_macs = num_macs;
}

/* ---- steps -------------------------------------------------------------------- */

static void wlan_res_peer_pools(wlan_ctx *dev, const wlan_res_cfg *cfg, uint32_t num_macs)
{
    uint32_t reserved = wlan_resource_reserved_peers(cfg, num_macs);
    uint32_t rest = cfg->num_peers - reserved;
    wlan_res.reserved_peers = reserved;
    wlan_res.peer_pool = pool_mgr_pool_set_create(sizeof(wlan_peer), reserved, 0, rest, WLAN_RES_PEER_POOL_FLAGS);
    wlan_res.peer_ext_pool =
        pool_mgr_pool_set_create(WLAN_RES_PEER_EXT_BYTES, reserved, 0, rest, WLAN_RES_PEER_POOL_FLAGS);
    wlan_peer_history_init(dev);
}

static void wlan_res_tid_budget(const wlan_res_cfg *cfg)
{
    uint32_t p = cfg->num_peers;
    wlan_res.tqm_tids = 9 * p;
    wlan_res.bypass_tids = p + 5 * cfg->num_vdevs + cfg->num_total_vdevs;
    wlan_res.required_tids = wlan_res.tqm_tids + wlan_res.bypass_tids;
    if (cfg->num_tids > wlan_res.required_tids)
        WLAN_LOG(WLAN_RES_LOG_MODULE, WLAN_RES_LOG_INFO,
                 "To serve %d peers %d TIDs is enough (TQM TIDs = %d, TQM BYPASS TIDs = %d)", p,
                 wlan_res.required_tids, wlan_res.tqm_tids, wlan_res.bypass_tids);
    else
        WLAN_LOG(WLAN_RES_LOG_MODULE, WLAN_RES_LOG_INFO,
                 "To serve %d peers %d TIDs required (TQM TIDs = %d, TQM BYPASS TIDs = %d)", p,
                 wlan_res.required_tids, wlan_res.tqm_tids, wlan_res.bypass_tids);
}

/* Frequency range and band flags of a PHY (MAC) as the WAL reports them. */
static void wlan_res_phy_range(uint32_t phy, uint32_t *low, uint32_t *high, uint32_t *bands)
{
    wal_phy_ctx_param p{};
    *low = *high = 0;
    if (wal_phy_get_ctx_param(phy, reinterpret_cast<uint32_t *>(&p)) == 0) {
        *low = p.low_2ghz_chan != 0 ? p.low_2ghz_chan : p.low_5ghz_chan;
        *high = p.high_5ghz_chan != 0 ? p.high_5ghz_chan : p.high_2ghz_chan;
    }
    const wal_mac_hw_caps *caps = wal_mac_hw_caps_get(phy);
    *bands = caps != nullptr ? caps->supported_bands : 0;
}

static void wlan_res_phy_chan(uint32_t phy, wal_start_channel *out)
{
    uint32_t low, high, bands;
    wlan_res_phy_range(phy, &low, &high, &bands);
    out->mhz = wlan_resource_start_chan(low, high, bands, &out->band);
    out->band_center_freq1 = out->mhz;
    out->band_center_freq2 = 0;
    out->phy_mode = WLAN_RES_START_CHAN_MODE;
}

/* The host's hardware mode: the third word of its TLV, else the default. */
static uint32_t wlan_res_default_mode(uint32_t num_macs)
{
    return num_macs > 2 ? 1u : 0u;
}

static uint32_t wlan_res_host_mode(const uint8_t *hw_mode, uint32_t num_macs)
{
    if (hw_mode == nullptr)
        return wlan_res_default_mode(num_macs);
    return (uint32_t)hw_mode[8] | (uint32_t)hw_mode[9] << 8 | (uint32_t)hw_mode[10] << 16 |
           (uint32_t)hw_mode[11] << 24;
}

static uint32_t wlan_res_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t wlan_res_mac_bands(uint32_t mac)
{
    const wal_mac_hw_caps *caps = wal_mac_hw_caps_get(mac);
    return caps != nullptr ? caps->supported_bands : 0;
}

static bool wlan_res_split_5g(uint32_t mode) { return mode == 2 || mode == 4; }

/* The host's entries: each names a MAC by its 1-based pdev id.  An id the
 * device has no MAC for is refused (error trace) rather than used as an
 * index. */
static void wlan_res_band_host(const uint8_t *entries, uint32_t count, uint32_t n, uint32_t num_macs)
{
    uint32_t take = wlan_res_min(count, n);
    for (uint32_t i = 0; i < take; i++) {
        const uint8_t *e = entries + 16u * i;
        uint32_t pdev_id = wlan_res_le32(e + 4);
        if (pdev_id == 0 || pdev_id > num_macs) {
            cmnos_error_trace_record();
            wlan_res.band_to_mac_skipped++;
            continue;
        }
        if (pdev_id > 1)
            cmnos_error_trace_record();
        wlan_res.mac_range[pdev_id - 1] = {wlan_res_le32(e + 8), wlan_res_le32(e + 12)};
    }
    for (uint32_t m = 0; m < num_macs; m++) {
        if (!(wlan_res.mac_bitmap & (1u << m)))
            continue;
        uint32_t bands = wlan_res_mac_bands(m);
        wlan_res_mac_range *r = &wlan_res.mac_range[m];
        if (!(bands & WLAN_RES_BAND_5G)) {
            if (!(bands & WLAN_RES_BAND_2G))
                continue;
            wlan_res.mac_2g = (int32_t)m;
            if (r->start_mhz > WLAN_RES_2G_LAST || r->end_mhz > WLAN_RES_2G_LAST)
                *r = {WLAN_RES_2G_START, WLAN_RES_2G_END};
            continue;
        }
        wlan_res.mac_5g = (int32_t)m;
        if (r->end_mhz < WLAN_RES_5G_FIRST || r->end_mhz > WLAN_RES_5G_LAST)
            r->end_mhz = (wlan_res_split_5g(wlan_res.hw_mode) && m == 0) ? WLAN_RES_5G_LOW_END : WLAN_RES_5G_END;
        if (!(bands & WLAN_RES_BAND_2G)) {
            if (r->start_mhz <= WLAN_RES_2G_LAST)
                r->start_mhz = WLAN_RES_5G_START;
        } else {
            wlan_res.mac_2g = (int32_t)m;
            if (r->start_mhz > WLAN_RES_2G_LAST)
                r->start_mhz = WLAN_RES_2G_START;
        }
    }
}

static void wlan_res_band_default(uint32_t num_macs)
{
    for (uint32_t i = num_macs; i-- > 0;) {
        if (!(wlan_res.mac_bitmap & (1u << i)))
            continue;
        uint32_t bands = wlan_res_mac_bands(i);
        wlan_res_mac_range *r = &wlan_res.mac_range[i];
        if (bands & WLAN_RES_BAND_5G) {
            wlan_res.mac_5g = (int32_t)i;
            if (!wlan_res_split_5g(wlan_res.hw_mode))
                *r = {WLAN_RES_5G_START, WLAN_RES_5G_END};
            else if (i == 0)
                *r = {WLAN_RES_5G_START, WLAN_RES_5G_LOW_END};
            else
                *r = {WLAN_RES_5G_HIGH_START, WLAN_RES_5G_END};
            if (bands & WLAN_RES_BAND_2G) {
                wlan_res.mac_2g = (int32_t)i;
                r->start_mhz = WLAN_RES_2G_START;
            }
        } else if (bands & WLAN_RES_BAND_2G) {
            wlan_res.mac_2g = (int32_t)i;
            *r = {WLAN_RES_2G_START, WLAN_RES_2G_END};
        }
    }
}

/* The MACs a mode switch carries requests for. */
#define WLAN_RES_SWITCH_MACS 2u

/* The mode, the MACs' bands, the soc mode switch. */
static void wlan_res_hw_mode(wlan_ctx *dev, const uint8_t *hw_mode, const uint8_t *band_to_mac,
                             uint32_t num_band_to_mac, uint32_t num_macs)
{
    uint32_t mode = wlan_res_host_mode(hw_mode, num_macs);
    wlan_res.hw_mode = mode;
    wlan_res.mac_2g = wlan_res.mac_5g = -1;
    /* The device has PHY records for its WLAN_HW_MODES modes only: a mode
     * beyond them reads the default mode's record. */
    uint32_t phy_mode = mode < WLAN_HW_MODES ? mode : wlan_res_default_mode(num_macs);
    wlan_res.hw_mode_phy = phy_mode;
    wlan_res.mac_bitmap = dev->hw_modes[phy_mode].phy_bitmap & ((1u << num_macs) - 1u);
    uint32_t n = (uint32_t)__builtin_popcount(wlan_res.mac_bitmap);

    if (mode < WLAN_RES_HOST_HW_MODES) {
        if (num_band_to_mac != 0 && band_to_mac != nullptr)
            wlan_res_band_host(band_to_mac, num_band_to_mac, n, num_macs);
        else
            wlan_res_band_default(num_macs);
    }

    wlan_res.soc_mode = wlan_resource_soc_mode(mode);
    if (n == 1) {
        wlan_res_phy_chan((uint32_t)__builtin_ctz(wlan_res.mac_bitmap), &wlan_res.switch_chan);
        wlan_res.switch_chan_valid = 1;
    }
    /* Each MAC of the mode starts on its PHY's start channel, with the
     * chain masks the PHY has; a mode the soc does not have is refused
     * there and changes nothing. */
    static wal_channel switch_chans[WLAN_RES_SWITCH_MACS];
    wal_soc_mode_req reqs[WLAN_RES_SWITCH_MACS] = {};
    uint32_t num_reqs = 0;
    for (uint32_t m = 0; m < WLAN_RES_SWITCH_MACS && m < num_macs; m++) {
        if (!(wlan_res.mac_bitmap & (1u << m)))
            continue;
        wal_start_channel s = {};
        wlan_res_phy_chan(m, &s);
        wal_channel &c = switch_chans[m];
        c = {};
        c.mhz = (uint16_t)s.mhz;
        c.band_center_freq1 = (uint16_t)s.band_center_freq1;
        c.band_center_freq2 = (uint16_t)s.band_center_freq2;
        c.phy_mode = (uint8_t)s.phy_mode;
        c.band = (uint8_t)(s.band != 0 ? WAL_CHAN_BAND_2G : WAL_CHAN_BAND_5G);
        reqs[m].chan = &c;
        num_reqs = m + 1;
    }
    (void)wal_soc_switch_mode(wlan_res.soc_mode, num_reqs != 0 ? reqs : nullptr, num_reqs);
}

/* Each MAC's record points at its WAL pdev. */
static void wlan_res_link_pdevs(wlan_ctx *dev, uint32_t num_macs)
{
    for (uint32_t m = 0; m < num_macs; m++) {
        wlan_pdev *pdev = dev->pdevs[m];
        wal_pdev *wp = wal_soc_get_pdev(m);
        if (pdev == nullptr || wp == nullptr) {
            cmnos_error_trace_record();
            continue;
        }
        pdev->wal_dev = wp;
        if (m == 0)
            dev->default_wal_dev = wp;
        /* The vdev manager's device-level events: added and removed
         * peers, the MAC's channel changes and its reset. */
        (void)wal_pdev_register_event_handler(wp,
                                              wlan_vdev_dev_wal_event_handler,
                                              dev,
                                              WAL_PDEV_EVT_PEER_CREATE | WAL_PDEV_EVT_PEER_DELETE |
                                                  WAL_PDEV_EVT_CHAN_CHANGE | WAL_PDEV_EVT_RESET_DONE);
    }
}

/* Each pdev's host receive ring 1 (with its companions, source ring 3 and
 * destination ring 0); the host's init resources name no entry count for
 * it, so it gets the most the ring takes.  Then the duplicate check
 * becomes every pdev's receive frame hook. */
void wlan_resource_rx_rings(uint32_t num_macs)
{
    for (uint32_t i = 0; i < num_macs; i++) {
        wal_pdev *wp = wal_soc_get_pdev(i);
        if (wp != nullptr)
            (void)wal_rx_src_ring_req(wp,
                                      1,
                                      WAL_RX_HOST_RING1_BUF_BYTES,
                                      WAL_RX_HOST_RING1_ENTRY_WORDS,
                                      nullptr,
                                      WAL_RX_HOST_RING1_INIT_ENTRIES);
    }
    wal_rx_dup_check_hook_set(nullptr);
}

uint32_t wlan_resource_init(wlan_ctx *dev, const uint8_t *hw_mode, const uint8_t *band_to_mac,
                            uint32_t num_band_to_mac)
{
    A_ASSERT(dev != nullptr);
    const wlan_res_cfg *cfg = &dev->res_cfg;
    uint32_t num_macs = wlan_res_num_macs(dev);
    /* The vdev table has 32 slots: a larger count would write past it. */
    if (cfg->num_vdevs == 0 || cfg->num_vdevs > WLAN_VDEV_TBL_SLOTS || num_macs == 0) {
        cmnos_error_trace_record();
        return WLAN_RES_STATUS_BAD_CFG;
    }

    wlan_res_peer_pools(dev, cfg, num_macs);
    cmnos_timer_setfn(&dev->tick_timer, wlan_dev_tick_timer_fn, WLAN_RES_TICK_FIELD);
    wlan_res_tid_budget(cfg);
    wlan_res.ml_peer_count = wlan_resource_ml_peers(cfg, &wlan_res.ml_link_entries);

    wlan_res.hw_mode = wlan_res_host_mode(hw_mode, num_macs);
    wlan_res.host_params.mac_addr = dev->base_mac;
    if (num_macs == 1)
        wlan_res_phy_chan(0, &wlan_res.host_params.start_chan);
    wlan_resource_soc_cfg_fill(cfg, &wlan_res, num_macs, &wlan_res.soc_cfg);
    wlan_res.soc_attach_status = wal_soc_attach(&wlan_res.soc, &wlan_res.host_params, &wlan_res.soc_cfg);
    /* A soc without its pdev cannot carry any module: the status goes to
     * the host in the ready event instead of a device that looks ready. */
    if (wlan_res.soc_attach_status != 0) {
        cmnos_error_trace_record();
        return wlan_res.soc_attach_status;
    }

    wlan_res_hw_mode(dev, hw_mode, band_to_mac, num_band_to_mac, num_macs);
    wlan_res_link_pdevs(dev, num_macs);
    wlan_resource_rx_rings(num_macs);
    dev->tick_count = 0;

    uint32_t st = wlan_vdev_tbl_init(dev, cfg->num_vdevs);
    A_ASSERT(st == 0);
    /* Each MAC's AP keepalive pass, once a second on this thread. */
    wlan_vdev_keepalive_init(dev);
    wlan_res.retry_count = WLAN_RES_DEV_RETRIES;
    wlan_res.done = 1;
    return 0;
}
