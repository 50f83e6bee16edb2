/*
 * The transceiver chip's configuration sub-component
 * (hca_HwComponentTrxKeld_Pellor_subs.h): operations 1 to 15 of the
 * configuration interface.  Most do nothing on this chip; the channel
 * load, the RDL version, the hardware-DTIM receive LNA, the LUT dump and
 * the receive-chain switch run chip-layer operations.
 */
#include <cstring>

#include "phy/hca_HwComponentTrxKeld_Pellor_subs.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"

#define TRX_CFG_LOG_MODULE 3u
#define TRX_CFG_LOG_LEVEL 3u

uint8_t hcaChipSleepState;
uint64_t hcaPhyInactiveMask;

namespace {

enum : uint32_t {
    OP_CHAN_LOAD = 1,
    OP_DTIM_SLNA = 2,
    OP_10005 = 6,
    OP_10006 = 7,
    OP_BAND_SEL = 8,
    OP_RDL_VERSION = 10,
    OP_1000A = 11,
    OP_LUT_DUMP = 14,
    OP_RX_CHAIN = 15,
};
constexpr uint32_t k_dev_chan_load = 371, k_dev_band_sel = 97, k_dev_rdl = 355, k_dev_lut_dump = 95,
                   k_dev_rx_chain = 29, k_dev_slna_a = 84, k_dev_slna_b = 85;
constexpr uint8_t k_sleep_mask = 0x83, k_sleep_leaving = 0x81;
constexpr uint8_t k_band_24g = 1;

phyrf_phy_ctx *handle(uint32_t w) { return hcaWordPtr<phyrf_phy_ctx>(w); }

bool select(uint32_t w)
{
    phyrf_phy_ctx *h = handle(w);
    if (h == nullptr)
        return false;
    hwsBind(h, 1);
    return true;
}

uint32_t dev(uint32_t id, void *in, void *out) { return phyDevCallG(id, in, out); }

}  // namespace

uint32_t HcaHwComponentTrxKeld_Pellor_config::GetRdlVersion()
{
    uint8_t out[2] = {};
    if (dev(k_dev_rdl, nullptr, out) == PHYDEV_ABSENT)
        return 0;
    return (uint32_t)out[0] << 8 | out[1];
}

void HcaHwComponentTrxKeld_Pellor_config::EnableHwDtimSlna(uint32_t handle_word)
{
    phyrf_phy_ctx *h = handle(handle_word);
    const uint32_t phy = h != nullptr ? h->phy_id : 0u;
    const bool active = phy >= 64 || ((hcaPhyInactiveMask >> phy) & 1u) == 0;
    const uint8_t sleep = hcaChipSleepState & k_sleep_mask;
    uint8_t in[4] = {};
    uint32_t out[2] = {};
    uint32_t chain_mask = 0xFF, ctrl = 0xFF;
    if (active && sleep == HCA_SLEEP_HW_DTIM) {
        in[1] = 3;
        (void)dev(k_dev_slna_a, in, nullptr);
        uint8_t on[2] = {1, 1};
        (void)dev(k_dev_slna_b, on, out);
        chain_mask = in[1];
        ctrl = chain_mask & ((out[1] << 1) | out[0]);
    } else if (active && sleep == k_sleep_leaving) {
        uint8_t off[2] = {0, 1};
        (void)dev(k_dev_slna_b, off, out);
        chain_mask = off[1];
        ctrl = chain_mask & ((out[1] << 1) | out[0]);
    }
    WLAN_LOG(TRX_CFG_LOG_MODULE,
             TRX_CFG_LOG_LEVEL,
             "EnableHwDtimSlna: phyId = %d, chainMask = 0x%02x, SLNA_CTRL = %d",
             0u,
             chain_mask,
             ctrl);
}

void HcaHwComponentTrxKeld_Pellor_config::RxChainSwitch(uint32_t handle_word, uint8_t chain, uint8_t enable)
{
    if (!select(handle_word))
        return;
    WLAN_LOG(TRX_CFG_LOG_MODULE,
             TRX_CFG_LOG_LEVEL,
             "RxChainSwitch chainIdx %d enableDisable %d",
             (uint32_t)chain,
             (uint32_t)enable);
    uint8_t in[2] = {chain, enable};
    (void)dev(k_dev_rx_chain, in, nullptr);
}

uint32_t HcaHwComponentTrxKeld_Pellor_config::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    (void)frame;
    switch (n) {
    case OP_CHAN_LOAD: {
        if (!select(a[0]))
            return 0;
        const wal_channel *ch = hcaWordPtr<const wal_channel>(a[1]);
        phyInput *in = phyDevGetGlobalInput();
        if (ch != nullptr) {
            in->band_center_freq1[0] = (uint8_t)ch->band_center_freq1;
            in->band_center_freq1[1] = (uint8_t)(ch->band_center_freq1 >> 8);
            in->band_center_freq2[0] = (uint8_t)ch->band_center_freq2;
            in->band_center_freq2[1] = (uint8_t)(ch->band_center_freq2 >> 8);
        }
        in->bandCode = k_band_24g;
        uint8_t zero = 0;
        (void)dev(k_dev_chan_load, &zero, nullptr);
        return 0;
    }
    case OP_DTIM_SLNA: EnableHwDtimSlna(a[1]); return 0;
    case OP_10005: return 255;
    case OP_10006:
    case OP_1000A: return 1;
    case OP_BAND_SEL: {
        if (!select(a[0]))
            return 0;
        uint8_t in[4] = {0, (uint8_t)a[1], (uint8_t)a[2], (uint8_t)a[3]};
        (void)dev(k_dev_band_sel, in, nullptr);
        return 0;
    }
    case OP_RDL_VERSION: return GetRdlVersion();
    case OP_LUT_DUMP: {
        if (!select(a[0]))
            return 0;
        uint8_t in[4] = {(uint8_t)a[1], 0, 0, 0};
        (void)dev(k_dev_lut_dump, in, nullptr);
        return 0;
    }
    case OP_RX_CHAIN: RxChainSwitch(a[0], (uint8_t)a[1], (uint8_t)a[2]); return 0;
    default: return 0;
    }
}
