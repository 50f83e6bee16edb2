/*
 * The WLAN device of the PCIe-radio image (see wlan_dev.h).
 */
#include "pcie_radio/wlan/wlan_dev.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"

wlan_dev *g_wlan_dev;

namespace {

/* The device and its PHY capability block live for the image's life; the
 * pointer says whether this WLAN start has laid them out. */
wlan_dev g_dev_store;
wal_phy_cap_blk g_phy_caps;

/* The services this image always offers. */
constexpr uint16_t k_always[] = {29,  30,  35,  65,  104, 107, 128, 138, 140, 141, 143, 144, 155, 156,
                                 158, 161, 171, 173, 174, 176, 178, 179, 182, 183, 185, 193, 194, 204,
                                 212, 213, 218, 228, 234, 236, 237, 238, 240, 243, 245, 246, 250, 253,
                                 254, 258, 262, 265, 276, 277, 280, 281, 291, 297, 302, 319, 321, 324,
                                 326, 329, 331, 334, 337, 339, 343, 353, 357, 362, 374, 386, 392, 397};
constexpr uint16_t k_ftm_only[] = {146, 219};

/* The device's default flow-queue type of each MSDU queue. */
constexpr uint8_t k_default_msduq[WLAN_DEV_MSDUQ] = {0, 1, 2, 3, 4, 5, 6, 7};

#define HE_MULTI_CHAIN_BIT (1u << 17)

bool in_5g_limits(uint32_t mhz) { return mhz >= 4900 && mhz <= 5920; }

void fill_group(wlan_mac_cap_rec &r, uint32_t g, const wal_phy_band_caps &c)
{
    r.grp[g].max_bw = c.max_bw;
    for (uint32_t k = 0; k < 3; k++)
        r.grp[g].cap[k] = c.cap[k];
    r.grp[g].tx_chainmask = c.tx_chainmask;
    r.grp[g].rx_chainmask = c.rx_chainmask;
}

void cap_records(wlan_dev *d, const wal_phy_cap_blk &b)
{
    d->cap_rec_count = 0;
    for (uint32_t m = 0; m < WAL_PHY_HW_MODES; m++) {
        const wal_phy_hw_mode &hm = b.hw_modes[m];
        for (uint32_t mac = 0; mac < WAL_PHY_MAX_MACS && mac < b.mac_count; mac++) {
            if ((hm.mac_mask >> mac & 1u) == 0 || d->cap_rec_count >= WLAN_DEV_CAP_RECS)
                continue;
            const wal_phy_mac_caps &c = b.mac[mac];
            wlan_mac_cap_rec &r = d->cap_recs[d->cap_rec_count++];
            memset(&r, 0, sizeof r);
            r.hw_mode_id = hm.id;
            r.pdev_id = hm.id == 7 ? 2 : mac + 1;
            r.phy_id = mac;
            r.bands = (c.band_flags & 0x3Fu) | (c.band_group & 0xFu) << 28;
            if (c.band_flags & WAL_PHY_BAND_GROUP0)
                fill_group(r, 0, c.grp[0]);
            if (c.band_flags & WAL_PHY_BAND_GROUP1) {
                fill_group(r, 1, c.grp[1]);
                wlan_wmi_service_set(d, 8);
            }
            if (c.band_flags & WAL_PHY_BAND_HE) {
                wlan_wmi_service_set(d, 98);
                for (uint32_t g = 0; g < 2; g++) {
                    r.grp[g].he_phy = c.grp[g].he_phy;
                    if (__builtin_popcount(c.grp[g].tx_chainmask) > 1)
                        r.grp[g].he_phy |= HE_MULTI_CHAIN_BIT;
                    memcpy(r.ppet[g], c.grp[g].ppet, WAL_PHY_PPET_BYTES);
                }
            }
            for (uint32_t g = 0; g < 2; g++)
                if (r.grp[g].tx_chainmask == 0 && r.grp[g].rx_chainmask == 0)
                    memset(&r.grp[g], 0, sizeof r.grp[g]);
            if (r.bands & WAL_PHY_BAND_2G)
                d->band_bits |= 0x2;
            if (r.bands & WAL_PHY_BAND_5G)
                d->band_bits |= 0x1;
            r.id_word = c.id_word;
            for (uint32_t g = 0; g < 2; g++) {
                const uint8_t nss = (uint8_t)__builtin_popcount(r.grp[g].tx_chainmask | r.grp[g].rx_chainmask);
                if (nss > d->max_nss[mac][g])
                    d->max_nss[mac][g] = nss;
                for (uint32_t k = 0; k < 3; k++)
                    d->caps[k] |= r.grp[g].cap[k];
                d->caps[3] |= r.grp[g].he_phy;
            }
        }
    }
}

void conditional_services(wlan_dev *d, const wal_phy_cap_blk &b)
{
    if (phyrf_bdf_coex_flags() & 0x2u)
        wlan_wmi_service_set(d, 43);
    if (ftmIf_ResetCmd_505(7) != 0)
        wlan_wmi_service_set(d, 229);
    if (ftmIf_ResetCmdSel6() != 0)
        wlan_wmi_service_set(d, 242);
    if (ftmIf_BdfBdfDump(7) != 0)
        wlan_wmi_service_set(d, 247);
    if (ftmIf_DfsCmd_190B(0) != 0)
        wlan_wmi_service_set(d, 325);
    if (ftmIf_DfsCmd_190B(1) != 0)
        wlan_wmi_service_set(d, 346);
    if (b.feature_word & 0x1u)
        wlan_wmi_service_set(d, 283);
    if (b.feature_word & 0x2u)
        wlan_wmi_service_set(d, 284);
    for (uint32_t mac = 0; mac < b.mac_count && mac < WAL_PHY_MAX_MACS; mac++) {
        const wal_phy_mac_caps &c = b.mac[mac];
        if (c.high_mhz > 6180) {
            wlan_wmi_service_set(d, 224);
            wlan_wmi_service_set(d, 286);
        } else if (in_5g_limits(c.low_mhz) || in_5g_limits(c.high_mhz)) {
            wlan_wmi_service_set(d, 402);
        }
    }
}

}  // namespace

void wlan_wmi_service_set(wlan_dev *dev, uint32_t svc)
{
    if (dev != nullptr)
        wmi_svc_bit_set(wlan_dev_svc(dev), svc);
}

bool wlan_wmi_service_is_set(wlan_dev *dev, uint32_t svc)
{
    return dev != nullptr && wmi_svc_bit_is_set(wlan_dev_svc(dev), svc);
}

void wlan_dev_forget(void) { g_wlan_dev = nullptr; }

uint32_t wlan_dev_ready_raise(void *rec)
{
    uint32_t raised = 0;
    for (uint32_t id = 0; id < CMNOS_THREAD_IDS; id++) {
        const wlan_thread_sig_ctx &ctx = wlan_thread_sig_ctxs[id];
        if (ctx.blk == nullptr || (ctx.registered >> CMNOS_THREAD_SIG_DEV_READY & 1u) == 0)
            continue;
        cmnos_thread_signal_handler_set(id, CMNOS_THREAD_SIG_DEV_READY, rec);
        cmnos_thread_signal_raise(ctx.blk, CMNOS_THREAD_SIG_DEV_READY);
        raised++;
    }
    return raised;
}

wlan_dev *wlan_dev_init(void)
{
    memset(&g_phy_caps, 0, sizeof g_phy_caps);
    if (g_wlan_dev == nullptr) {
        memset(&g_dev_store, 0, sizeof g_dev_store);
        g_wlan_dev = &g_dev_store;
    }
    wlan_dev *d = g_wlan_dev;
    wal_phy_cap_blk &b = g_phy_caps;
    wal_phy_dev_attach_dbglog(&b);
    d->phy_caps = &b;
    d->mac_count = (uint8_t)b.mac_count;
    d->phy_count = (uint8_t)b.phy_count;
    d->pdev_count = b.mac_count;
    d->dfs_count = b.dfs_count < FTMIF_DFS_CAP_ENTRIES ? b.dfs_count : FTMIF_DFS_CAP_ENTRIES;
    for (uint32_t i = 0; i < d->dfs_count; i++)
        d->dfs_caps[i] = ftmIf_DfsCmd_1907(i, 0);
    cap_records(d, b);
    memcpy(d->identity, b.identity, sizeof d->identity);
    d->ident[0] = b.ident[0];
    d->ident[1] = b.ident[1];
    d->counters[0] = d->counters[1] = 0;
    d->last_time = ~0ull;
    for (uint16_t s : k_always)
        wlan_wmi_service_set(d, s);
    if (platform_get_fw_mode() == 1)
        for (uint16_t s : k_ftm_only)
            wlan_wmi_service_set(d, s);
    conditional_services(d, b);
    memcpy(d->default_msduq, k_default_msduq, sizeof d->default_msduq);
    d->has_default_msduq = 1;
    d->half_word = 0;
    d->ready = 1;
    return d;
}
