/*
 * The WLAN device context: the device attach and the service-ready
 * sender.
 *
 * The WLAN start-up runs the attach once, on the platform thread before
 * any WLAN thread exists: it takes the context and the device records from
 * the soc arena (kept for the life of the image), attaches WHAL, sums the
 * MACs' capabilities and announces the device's WMI services.  It hands the
 * sender to HTC as its set-up-complete callback; the sender runs on the
 * thread that handled the host's set-up-complete message and sends only
 * once, even when the host repeats that message.
 *
 * The context is written by the attach and then owned by "WLAN RT0", so
 * it takes no lock.
 */
#include "wlan/wlan_dev.h"
#include "platform/service/zeph_platform.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_vdev.h"

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/platform_mlo.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_phy.h"
#include "wal/wal_soc.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_dev.h"
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wmi/wlan_wmi_evt.h"

/* Services whose bits ask for the extended service-ready events. */
#define WLAN_SVC_EXT_SERVICE_READY 77u
#define WLAN_SVC_EXT2_SERVICE_READY 220u

static void wlan_dev_svc_ready_forget(void);

wlan_ctx *g_pdev_p;

const uint32_t wlan_dma_ring_module_ids[WLAN_DMA_RING_MODULES] = {0, 1, 255, 2};

/* ---- allocation ------------------------------------------------------------------ */

void *wlan_dev_alloc(uint32_t bytes)
{
    return cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, bytes, 0);
}

void *wlan_dev_alloc_pool0(uint32_t bytes)
{
    return cmnos_allocram(0, bytes, 0);
}

/* The context's own check keeps the name the crash records know it by. */
#pragma push_macro("FW_SRC_NAME")
#undef FW_SRC_NAME
#define FW_SRC_NAME "wlan_ctx"
static void wlan_ctx_alloc_check(void)
{
    A_ASSERT(g_pdev_p);
}
#pragma pop_macro("FW_SRC_NAME")

/* ---- device attach ---------------------------------------------------------------- */

/* Baseband reset-interface command issued at attach. */
#define WLAN_DEV_BB_RESET_IF_KIND 8u

static void wlan_dev_pdevs_attach(wlan_ctx *dev)
{
    /* Device records exist for the MACs the WAL soc attaches; the other
     * slots of the hardware's MACs stay null. */
    dev->dev_count = WLAN_SOC_MACS;
    for (uint32_t m = 0; m < dev->dev_count; m++) {
        wlan_pdev *pdev = static_cast<wlan_pdev *>(wlan_dev_alloc(sizeof(wlan_pdev)));
        *pdev = wlan_pdev{};
        pdev->mac_id = (uint8_t)m;
        pdev->wal_dev = wal_soc_get_pdev(m);
        /* The WAL frees the management buffers of completed frames here. */
        if (pdev->wal_dev != nullptr)
            pdev->wal_dev->buf_free_cb = wlan_mgmt_buf_free_cb;
        /* Every MAC may turn chains off unless its board says otherwise. */
        pdev->gap.capable = 1;
        plat_timer_init(&pdev->bcn_timer, wlan_vdev_bcn_timer_fn, m);
        plat_timer_init(&pdev->cca_timer, wlan_pdev_cca_timer_fn, m);
        dev->pdevs[m] = pdev;
    }
    dev->default_wal_dev = dev->pdevs[0]->wal_dev;
    dev->cur_wal_pdev = dev->default_wal_dev;
    dev->bcn_timer_period_us = WLAN_VDEV_BCN_TIMER_PERIOD_US;
    dev->periodic_reqs =
        static_cast<wlan_vdev_periodic_req *>(wlan_dev_alloc(WLAN_MAX_VDEVS * sizeof(wlan_vdev_periodic_req)));
    for (uint32_t v = 0; v < WLAN_MAX_VDEVS; v++) {
        dev->periodic_reqs[v] = wlan_vdev_periodic_req{};
        dev->periodic_reqs[v].vdev_id = (uint8_t)v;
        dev->periodic_reqs[v].timer.next = CMNOS_TIMER_NOT_LISTED;
    }
    for (uint32_t i = 0; i < 6; i++)
        dev->base_mac_mask[i] = 0xFF;
}

/* Stream counts and the OR of the capability words over every MAC. */
static void wlan_dev_caps_attach(wlan_ctx *dev)
{
    for (uint32_t m = 0; m < dev->dev_count; m++) {
        const wal_mac_hw_caps *caps = wal_mac_hw_caps_get(m);
        if (caps == nullptr)
            continue;
        dev->mac_cap_or |= caps->hw_flags;
        for (uint32_t i = 0; i < 3; i++)
            dev->combined_caps[i] |= caps->cap_words[i];
        for (uint32_t band = 0; band < 3; band++) {
            const uint32_t streams = (uint32_t)__builtin_popcount(caps->tx_chainmask[band]);
            if (streams > dev->max_streams_band[band])
                dev->max_streams_band[band] = streams;
            if (streams > dev->max_streams)
                dev->max_streams = streams;
        }
    }
}

/* The chains a table entry can name: the eight of a rate word's chain
 * field. */
#define WLAN_CHAINMASK_CHAINS 0xFFu

/* One chain-mask table per MAC whose PHY has chain masks in the board data
 * (its RF settings record: the transmit mask, then the receive mask): an
 * entry for every set of those chains, in rising mask order, capable of
 * transmit when the transmit mask holds all its chains and of receive when
 * the receive mask does.  The table id is the MAC's index. */
static void wlan_dev_chainmask_tbls_attach(wlan_ctx *dev)
{
    dev->chainmask_tbl_count = 0;
    for (uint32_t m = 0; m < dev->dev_count && dev->chainmask_tbl_count < WLAN_CHAINMASK_TBLS; m++) {
        uint16_t tx[2] = {}, rx[2] = {};
        (void)hcaTrxCmd_11637(m, hcaPtrWord(tx), hcaPtrWord(rx), 1, 0);
        const uint32_t txm = tx[0] & WLAN_CHAINMASK_CHAINS, rxm = rx[0] & WLAN_CHAINMASK_CHAINS;
        const uint32_t all = txm | rxm;
        if (all == 0)
            continue;
        wlan_chainmask_tbl *ct = &dev->chainmask_tbls[dev->chainmask_tbl_count++];
        ct->table_id = m;
        ct->count = 0;
        for (uint32_t v = 1; v <= all && ct->count < WLAN_CHAINMASK_ENTRIES; v++) {
            if ((v & ~all) != 0)
                continue;
            uint32_t caps = 0;
            if ((v & ~txm) == 0)
                caps |= WLAN_CHAINMASK_TX_CAP;
            if ((v & ~rxm) == 0)
                caps |= WLAN_CHAINMASK_RX_CAP;
            ct->ent[ct->count++] = wlan_chainmask_ent{v, (uint16_t)(caps >> 16), 0};
        }
    }
}

const uint16_t wlan_dev_attach_services[] = {
    29,  30,  35,  89,  93,  103, 104, 105, 107, 137, 234, 236, 238, 240, 243, 245, 246, 249, 250,
    253, 254, 258, 263, 265, 277, 280, 291, 293, 297, 300, 301, 302, 306, 316, 317, 319, 320, 321,
    324, 327, 329, 331, 334, 337, 339, 340, 343, 344, 348, 353, 357, 358, 359, 362, 365, 368, 372,
    374, 379, 381, 382, 384, 385, 386, 387, 388, 392, 394, 395, 397, 400, 406, 410,
};
const uint32_t wlan_dev_attach_service_count = sizeof(wlan_dev_attach_services) / sizeof(wlan_dev_attach_services[0]);

#define WLAN_5G_LOW_MHZ 4900u
#define WLAN_5G_HIGH_MHZ 5920u
#define WLAN_6G_UPPER_MHZ 6180u
#define WLAN_MAC_CFG_NO_6G_LPI (1u << 20)

void wlan_dev_freq_range_services(wlan_ctx *dev, uint32_t freq_low, uint32_t freq_high, uint32_t cfg_flags)
{
    const bool in_5g = freq_low >= WLAN_5G_LOW_MHZ && freq_high <= WLAN_5G_HIGH_MHZ;
    const bool upper_6g = freq_high > WLAN_6G_UPPER_MHZ;
    if (in_5g || upper_6g)
        wlan_wmi_service_set(dev, 402);
    if (upper_6g) {
        wlan_wmi_service_set(dev, 286);
        if (!(cfg_flags & WLAN_MAC_CFG_NO_6G_LPI))
            wlan_wmi_service_set(dev, 224);
    }
}

void wlan_dev_hw_cap_services(wlan_ctx *dev, uint32_t hw_flags)
{
    if (hw_flags & (1u << 4))
        wlan_wmi_service_set(dev, 8);
    if (hw_flags & (1u << 5))
        wlan_wmi_service_set(dev, 98);
    if (hw_flags & (1u << 6)) {
        wlan_wmi_service_set(dev, 289);
        wlan_wmi_service_set(dev, 355);
        wlan_wmi_service_set(dev, 361);
    }
}

static void wlan_dev_mac_range(uint32_t mac, uint32_t *low, uint32_t *high)
{
    wal_phy_ctx_param p{};
    *low = *high = 0;
    if (wal_phy_get_ctx_param(mac, reinterpret_cast<uint32_t *>(&p)) != 0)
        return;
    *low = p.low_2ghz_chan != 0 ? p.low_2ghz_chan : p.low_5ghz_chan;
    *high = p.high_5ghz_chan != 0 ? p.high_5ghz_chan : p.high_2ghz_chan;
}

static void wlan_dev_attach_services_set(wlan_ctx *dev)
{
    for (uint32_t i = 0; i < wlan_dev_attach_service_count; i++)
        wlan_wmi_service_set(dev, wlan_dev_attach_services[i]);
    for (uint32_t m = 0; m < dev->dev_count; m++) {
        uint32_t low, high;
        wlan_dev_mac_range(m, &low, &high);
        const wal_mac_hw_caps *caps = wal_mac_hw_caps_get(m);
        wlan_dev_freq_range_services(dev, low, high, caps != nullptr ? caps->cfg_flags : 0);
        if (caps != nullptr)
            wlan_dev_hw_cap_services(dev, caps->hw_flags);
    }
    if (wal_phy_smart_antenna_supported(dev->default_wal_dev))
        wlan_wmi_service_set(dev, 94);
    if (hcaTrxCmdSel_196xx(PHYRF_TRX_KIND_FLAGS) & 0x2u)
        wlan_wmi_service_set(dev, 43);
    if (hcaTrxCmdSel_117xx(PHYRF_TRX_CMD_CAPS) != 0)
        wlan_wmi_service_set(dev, 346);
    const uint32_t caps6g = hcaTrxCmdSel_11764(PHYRF_TRX_KIND_6G_CAPS);
    if (caps6g & 0x1u)
        wlan_wmi_service_set(dev, 283);
    if (!(caps6g & 0x2u))
        wlan_wmi_service_set(dev, 284);
}

/* Short form: the 2-bit field of n streams (n = 2..8, at bit 2(n - 1)) is
 * 2 while the mask has n chains, 3 beyond; one stream is always 2. */
uint32_t wlan_dev_chainmask_short_form(uint32_t chains)
{
    uint32_t v = 2;
    for (uint32_t n = 2; n <= 8; n++)
        v |= (n <= chains ? 2u : 3u) << (2 * (n - 1));
    return v;
}

/* Long form: the short form's fields over 0x01010002, with bit 15 + n for
 * every stream count the mask carries. */
uint32_t wlan_dev_chainmask_long_form(uint32_t chains)
{
    uint32_t v = 0x01010002u;
    for (uint32_t n = 2; n <= 8; n++) {
        v |= (n <= chains ? 2u : 3u) << (2 * (n - 1));
        if (n <= chains)
            v |= 1u << (15 + n);
    }
    return v;
}

wlan_ctx *wlan_dev_ctx_create(void)
{
    /* The context lives as long as the image; a later WLAN start finds it. */
    if (g_pdev_p != nullptr)
        return g_pdev_p;
    g_pdev_p = static_cast<wlan_ctx *>(wlan_dev_alloc(sizeof(wlan_ctx)));
    wlan_ctx_alloc_check();
    wlan_ctx *dev = g_pdev_p;
    wal_phy_dev_attach_dbglog();
    hcaBbCmdSel_reset_539(WLAN_DEV_BB_RESET_IF_KIND);
    /* The WHAL attach hands the main board data to the PHY/RF layer's
     * board-data attach, which may give the device's address. */
    const plat_bdf_slot *bdf = platform_bdf_slot_get(PLAT_BDF_SLOT_MAIN);
    whal_attach(bdf->buf != 0 ? reinterpret_cast<const void *>(static_cast<uintptr_t>(bdf->buf)) : nullptr,
                dev->base_mac);
    wlan_dev_pdevs_attach(dev);
    /* The device's own address: the board data's start of day chose it
     * (the host's, when the board data carries an address and the host gave
     * one); without board data the one the host keeps for it, when it gave
     * one before WLAN started (else all zero until the host sets it). */
    if (bdf->buf == 0)
        zeph_plat_mac_addr_get(dev->base_mac);
    dev->mlo_link_id = platform_mlo_chip_link_id(platform_mlo_this_chip_id(), 0);
    wlan_dev_caps_attach(dev);
    wlan_dev_chainmask_tbls_attach(dev);
    wlan_dev_attach_services_set(dev);
    return dev;
}

void wlan_dev_ctx_reset(void)
{
    g_pdev_p = nullptr;
    wlan_dev_svc_ready_forget();
}

uint8_t *wlan_dev_ext_cap_buf_alloc(wlan_ctx *dev)
{
    if (dev == nullptr)
        return nullptr;
    if (dev->ext_cap_buf == nullptr)
        dev->ext_cap_buf = static_cast<uint8_t *>(wlan_dev_alloc_pool0(WLAN_EXT_CAP_BUF_BYTES));
    return dev->ext_cap_buf;
}

wlan_pdev *wlan_get_pdev(const wlan_ctx *dev, uint32_t mac_id)
{
    if (dev == nullptr || mac_id >= WLAN_NUM_MACS || mac_id >= dev->dev_count)
        return nullptr;
    return dev->pdevs[mac_id];
}

wlan_pdev *wlan_pdev_find_by_wal(const wlan_ctx *dev, const wal_pdev *wal_dev)
{
    if (dev == nullptr || wal_dev == nullptr)
        return nullptr;
    for (uint32_t m = 0; m < dev->dev_count && m < WLAN_NUM_MACS; m++)
        if (dev->pdevs[m] != nullptr && dev->pdevs[m]->wal_dev == wal_dev)
            return dev->pdevs[m];
    return nullptr;
}

uint8_t *wlan_dev_tpc_stats_buf(uint32_t idx)
{
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || idx >= WLAN_MAX_PDEVS)
        return nullptr;
    /* Taken on the first report only: most hosts never ask for one. */
    if (dev->tpc_stats_buf[idx] == nullptr)
        dev->tpc_stats_buf[idx] = static_cast<uint8_t *>(cmnos_allocram_soc_arena(WLAN_TPC_STATS_BUF_BYTES));
    return dev->tpc_stats_buf[idx];
}

/* Which word and bit of which area hold service id svc; false above the
 * last id. */
static bool wlan_svc_locate(wlan_ctx *dev, uint32_t svc, uint32_t **word, uint32_t *bit)
{
    const wmi_svc_bitmaps b = {
        dev->wmi_svc_bitmap, dev->wmi_ext_svc_bitmap, dev->wmi_ext2_svc_bitmap, dev->wmi_ext3_svc_bitmap};
    return wmi_svc_locate(b, svc, word, bit);
}

void wlan_wmi_service_set(wlan_ctx *dev, uint32_t svc)
{
    uint32_t *word;
    uint32_t bit;
    if (dev != nullptr && wlan_svc_locate(dev, svc, &word, &bit))
        *word |= 1u << bit;
}

static wlan_wmi_svc_claim wlan_svc_claims[WLAN_SVC_CLAIMS];
static uint32_t wlan_svc_claim_count;

void wlan_wmi_service_set_served(wlan_ctx *dev, uint32_t svc, const uint32_t *cmds, uint32_t n)
{
    uint32_t i = 0;
    while (i < wlan_svc_claim_count && wlan_svc_claims[i].svc != svc)
        i++;
    if (i == wlan_svc_claim_count && wlan_svc_claim_count < WLAN_SVC_CLAIMS)
        wlan_svc_claim_count++;
    if (i < WLAN_SVC_CLAIMS)
        wlan_svc_claims[i] = wlan_wmi_svc_claim{svc, cmds, n};
    for (uint32_t k = 0; k < n; k++)
        if (cmds == nullptr || !wmi_dispatch_has_cmd(cmds[k]))
            return;
    wlan_wmi_service_set(dev, svc);
}

uint32_t wlan_wmi_service_claims(const wlan_wmi_svc_claim **out)
{
    if (out != nullptr)
        *out = wlan_svc_claims;
    return wlan_svc_claim_count;
}

bool wlan_wmi_service_is_set(const wlan_ctx *dev, uint32_t svc)
{
    uint32_t *word;
    uint32_t bit;
    return dev != nullptr && wlan_svc_locate(const_cast<wlan_ctx *>(dev), svc, &word, &bit) &&
           (*word >> bit & 1u) != 0;
}

static uint32_t wlan_svc_ready_sent;
/* Set by the first call: HTC reports set-up complete once, but a second
 * report must not send the events again. */
static uint32_t wlan_svc_ready_started;

static void wlan_dev_svc_ready_forget(void)
{
    __atomic_store_n(&wlan_svc_ready_started, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&wlan_svc_ready_sent, 0u, __ATOMIC_RELEASE);
}

void wlan_dev_service_ready_send(void)
{
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (__atomic_exchange_n(&wlan_svc_ready_started, 1u, __ATOMIC_ACQ_REL) != 0)
        return;
    /* The service-available event carries extended area 1, then areas 2
     * and 3 as one array. */
    uint32_t ext23[2 * WLAN_SVC_EXT_WORDS];
    for (uint32_t i = 0; i < WLAN_SVC_EXT_WORDS; i++) {
        ext23[i] = dev->wmi_ext2_svc_bitmap[i];
        ext23[WLAN_SVC_EXT_WORDS + i] = dev->wmi_ext3_svc_bitmap[i];
    }
    wlan_wmi_send_capability_event(dev->wmi_ext_svc_bitmap, ext23);
    wlan_wmi_send_service_ready(reinterpret_cast<const uint8_t *>(dev->wmi_svc_bitmap));
    if (wlan_wmi_service_is_set(dev, WLAN_SVC_EXT_SERVICE_READY)) {
        /* The start-up takes the buffer before HTC can complete; without
         * it the host gets no extended capabilities. */
        if (dev->ext_cap_buf != nullptr)
            wlan_wmi_send_service_ready_ext();
        else
            cmnos_error_trace_record();
    }
    if (wlan_wmi_service_is_set(dev, WLAN_SVC_EXT2_SERVICE_READY))
        wlan_wmi_send_service_ready_ext2();
    __atomic_store_n(&wlan_svc_ready_sent, 1u, __ATOMIC_RELEASE);
}

uint32_t wlan_dev_service_ready_was_sent(void)
{
    return __atomic_load_n(&wlan_svc_ready_sent, __ATOMIC_ACQUIRE);
}
