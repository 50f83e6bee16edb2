/*
 * Accessors of the attached board data and the transceiver wrappers of the
 * PHY/RF layer: the board feature flags, the radio's MAC addresses and
 * the host's MAC address write, and the one-selector transceiver command
 * family.
 *
 * The board data is the image the board-data attach took (its length
 * bounds every read; no image reads as zeros).  The MAC addresses are
 * cached at their first read: when the host has not programmed them
 * (byte 66 = 0) each cached address gets byte 0 cleared and bytes 4 and 5
 * from the generator seeded with the time of that read, so that every
 * later read answers the same address.  Called on the WAL and WLAN
 * threads; the cache is filled once, on the first read that finds board
 * data attached (a read before that answers zeros and keeps nothing).
 */
#include "phy/phyrf_bdf.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"

#define BDF_FEATURE_AT 900u
#define BDF_MAC_AT 22u
#define BDF_MAC_PROGRAMMED_AT 66u
#define BDF_FEATURES 10u
#define BDF_SLOT_ABSENT 0xFFu

namespace {

const uint32_t k_feature_masks[BDF_FEATURES] = {0x70, 0x10C, 0x400, 0x1000, 0x800, 0, 0, 0, 0, 0x2000};

struct mac_cache {
    uint8_t filled;
    uint8_t addr[PHYRF_BDF_MACS][6];
};
mac_cache g_macs;
uint32_t g_rand_state;

uint32_t next_rand(void)
{
    g_rand_state = g_rand_state * 1103515245u + 12345u;
    return (g_rand_state >> 16) & 0x7FFFu;
}

/* The attached image and the bytes it holds, or null. */
const uint8_t *attached(uint32_t *len)
{
    const phyrf_attach_ctx *c = g_phyrf_attach_ctx;
    if (c == nullptr || c->bdf == nullptr) {
        *len = 0;
        return nullptr;
    }
    *len = c->bdf_len;
    return c->bdf;
}

/* Transceiver command of each selector kind from 2 to 23. */
const uint32_t k_195xx_ids[] = {0x11793, 0x11787, 0x1174B, 0x11748, 0x11745, 0x1172F, 0x116F4, 0x116F2,
                                0x116D9, 0x116D7, 0x116C3, 0x1166D, 0x11622, 0x11610, 0x1160D, 0x11609,
                                0x11605, 0x117C7, 0x11781, 0x11766, 0x11755, 0x11705};
#define TRX_195XX_KIND_FIRST 2u
#define TRX_195XX_KIND_WORD 24u
#define TRX_195XX_OTHER 0x11603u
#define TRX_195XX_KIND24 0x11604u

}  // namespace

uint32_t phyrf_bdf_TestFeature(uint32_t index)
{
    uint32_t len = 0;
    const uint8_t *p = attached(&len);
    if (index >= BDF_FEATURES || p == nullptr || len < BDF_FEATURE_AT + 4)
        return 0;
    const uint32_t w = p[BDF_FEATURE_AT] | ((uint32_t)p[BDF_FEATURE_AT + 1] << 8) |
                       ((uint32_t)p[BDF_FEATURE_AT + 2] << 16) | ((uint32_t)p[BDF_FEATURE_AT + 3] << 24);
    return w & k_feature_masks[index];
}

namespace {

constexpr uint32_t k_band_mask_at = 402, k_project_id_at = 64, k_word25972_at = 25972, k_pair_at = 25992;
constexpr uint32_t k_option_at = 68, k_option_bits = 0xC0u;
/* The option check: kind 5 of the transceiver's multi-command selector. */
constexpr uint32_t k_option_check_kind = 5;
constexpr uint32_t k_band_byte_5g_last = 5920, k_band_byte_2g_below = 4801;
constexpr uint32_t k_band_byte_2g_at = 5506, k_band_byte_5g_at = 12862, k_band_byte_6g_at = 19796;

}  // namespace

uint32_t phyrf_bdf_GetBandMask(void)
{
    return phyrf_bdf_rd8(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_band_mask_at);
}

uint32_t phyrf_bdf_GetProjectId(void)
{
    return phyrf_bdf_rd16(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_project_id_at);
}

uint32_t phyrf_bdf_GetWord25972(void)
{
    return phyrf_bdf_rd32(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_word25972_at);
}

void phyrf_bdf_GetPair25992(uint8_t *a, uint8_t *b)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (a != nullptr)
        *a = (uint8_t)phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_pair_at);
    if (b != nullptr)
        *b = (uint8_t)phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_pair_at + 1);
}

uint32_t phyrf_bdf_GetBandByte(uint32_t mhz)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (mhz > k_band_byte_5g_last)
        return phyrf_bdf_rd8(v, PHYRF_BDF_BAND_6G, k_band_byte_6g_at);
    if (mhz < k_band_byte_2g_below)
        return phyrf_bdf_rd8(v, PHYRF_BDF_BAND_2G, k_band_byte_2g_at);
    return phyrf_bdf_rd8(v, PHYRF_BDF_BAND_5G, k_band_byte_5g_at);
}

uint32_t phyrf_bdf_SetOptionBits(void)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    uint8_t *w = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_option_at, 4);
    if (w == nullptr)
        return 0;
    if ((w[0] & k_option_bits) == 0 && hcaTrxCmdSel_Multi2(k_option_check_kind) == 0) {
        w[0] = (uint8_t)(w[0] | k_option_bits);
        (void)phyrf_bdf_UpdateImageChecksum(v);
    }
    return (uint32_t)w[0] | (uint32_t)w[1] << 8 | (uint32_t)w[2] << 16 | (uint32_t)w[3] << 24;
}

uint32_t phyrf_bdf_GetTpcInfoRecord(phyrf_bdf_tpc_info_rec *out)
{
    static constexpr uint32_t k_common_at[] = {35653, 35654, 35655, 35660};
    /* The band byte per band index (5, 2.4, 6 GHz). */
    static constexpr uint32_t k_band_at[PHYRF_BDF_BANDS] = {41096, 12978, 52226};
    if (out == nullptr)
        return 0;
    *out = phyrf_bdf_tpc_info_rec{};
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (v.img == nullptr)
        return 0;
    for (uint32_t i = 0; i < 4; i++)
        out->common[i] = (uint8_t)phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_common_at[i]);
    const uint32_t band = phyrf_bdf_BandOfFreq(phyrf_cs_state_get()->cur_chan.mhz);
    out->band = band < PHYRF_BDF_BANDS ? (uint8_t)phyrf_bdf_rd8(v, band, k_band_at[band]) : 0u;
    return 1;
}

uint8_t *phyrf_bdf_GetDownloadedImage(uint32_t *len)
{
    const plat_bdf_slot *s = platform_bdf_slot_get(PLAT_BDF_SLOT_MAIN);
    if (s == nullptr || s->file_type == BDF_SLOT_ABSENT || s->buf == 0) {
        if (len != nullptr)
            *len = 0;
        return nullptr;
    }
    if (len != nullptr)
        *len = s->received;
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(s->buf));
}

void phyrf_bdf_GetMacAddress(uint8_t out[6])
{
    if (!g_macs.filled) {
        uint32_t len = 0;
        const uint8_t *p = attached(&len);
        /* Without attached board data there is no address to keep: the
         * read answers zeros and the first read with an image fills the
         * cache. */
        if (p == nullptr || len < BDF_MAC_PROGRAMMED_AT + 1) {
            memset(out, 0, 6);
            return;
        }
        g_rand_state = (uint32_t)cmnos_time_ms();
        memcpy(g_macs.addr, p + BDF_MAC_AT, sizeof g_macs.addr);
        if (p[BDF_MAC_PROGRAMMED_AT] == 0) {
            for (auto &a : g_macs.addr) {
                a[0] = 0;
                a[5] = (uint8_t)next_rand();
                a[4] = (uint8_t)next_rand();
            }
        }
        g_macs.filled = 1;
    }
    memcpy(out, g_macs.addr[0], 6);
}

uint32_t phyrf_bdf_SetMacAddresses(uint8_t *image, uint32_t len, const uint8_t addrs[PHYRF_BDF_MACS][6])
{
    const uint32_t need = phyrf_bdf_LengthFromBandMask(
        image != nullptr && len > PHYRF_BDF_CONFIG_OFFSET ? image[PHYRF_BDF_CONFIG_OFFSET] : 0u);
    if (image == nullptr || addrs == nullptr || need == 0 || len < need)
        return 0;
    for (uint32_t i = 0; i < PHYRF_BDF_MACS; i++) {
        static const uint8_t zero[6] = {};
        if (memcmp(addrs[i], zero, 6) != 0)
            memcpy(image + BDF_MAC_AT + 6 * i, addrs[i], 6);
    }
    image[BDF_MAC_PROGRAMMED_AT] = 1;
    phyrf_bdf_SetChecksum(image, need);
    return 1;
}

void phyrf_bdf_mac_cache_forget(void) { g_macs = mac_cache{}; }

uint32_t phyrf_TrxCmd195xx_k(phyrf_phy_ctx *ctx, void *buf, uint32_t kind)
{
    uint32_t id = TRX_195XX_OTHER;
    if (kind >= TRX_195XX_KIND_FIRST && kind < TRX_195XX_KIND_FIRST + sizeof k_195xx_ids / sizeof k_195xx_ids[0])
        id = k_195xx_ids[kind - TRX_195XX_KIND_FIRST];
    else if (kind == TRX_195XX_KIND_WORD)
        id = TRX_195XX_KIND24;
    uint32_t w[2] = {hcaPtrWord(ctx), hcaPtrWord(buf)};
    return hcaTrxSend(id, w, 2);
}

uint32_t phyrf_TrxCmd195xx_k18(phyrf_phy_ctx *ctx, void *buf) { return phyrf_TrxCmd195xx_k(ctx, buf, 18); }
uint32_t phyrf_TrxCmd195xx_k2(phyrf_phy_ctx *ctx, void *buf) { return phyrf_TrxCmd195xx_k(ctx, buf, 2); }
uint32_t phyrf_TrxCmd195xx_k24(phyrf_phy_ctx *ctx, void *state) { return phyrf_TrxCmd195xx_k(ctx, state, 24); }

/* ---- angle-of-arrival calibration ----------------------------------------------------------- */

namespace {
struct aoa_series {
    uint32_t count;
    uint16_t phase[PHYRF_BDF_AOA_VALUES];
    uint16_t gain[PHYRF_BDF_AOA_VALUES];
};
aoa_series g_aoa[PHYRF_BDF_AOA_PHYS][2];
}  // namespace

namespace {

constexpr uint32_t k_aoa_log_module = 3, k_aoa_log_level = 4;

/* The transceiver's angle-of-arrival data of index for the current
 * channel (command 0x11792: {PHY, MHz, index, out phase, out count, out
 * gain}); false when it answers without data.  The count is kept within
 * PHYRF_BDF_AOA_VALUES. */
bool aoa_from_trx(const phyrf_phy_ctx *phy, uint32_t index, const uint16_t **phase, uint32_t *count,
                  const uint16_t **gain)
{
    uint32_t ph = 0, n = 0, gn = 0;
    const uint32_t r = hcaTrxCmd_11792(
        hcaPtrWord(phy), phyrf_cs_state_get()->cur_chan.mhz, index, hcaPtrWord(&ph), hcaPtrWord(&n), hcaPtrWord(&gn));
    if (r == HCA_CMD_UNKNOWN || ph == 0 || gn == 0 || n == 0)
        return false;
    *phase = hcaWordPtr<const uint16_t>(ph);
    *gain = hcaWordPtr<const uint16_t>(gn);
    *count = n < PHYRF_BDF_AOA_VALUES ? n : PHYRF_BDF_AOA_VALUES;
    return true;
}

}  // namespace

uint32_t phyrf_bdf_DisplayAoaEvt(const phyrf_phy_ctx *phy, uint32_t index, const uint16_t **phase, uint32_t *count,
                                 const uint16_t **gain)
{
    if (phase != nullptr)
        *phase = nullptr;
    if (gain != nullptr)
        *gain = nullptr;
    if (count != nullptr)
        *count = 0;
    if (phy == nullptr || phy->phy_id >= PHYRF_BDF_AOA_PHYS || index > 1)
        return 0;
    WLAN_LOG(
        k_aoa_log_module, k_aoa_log_level, "DISPLAY_AOA_DATA freq %u", (uint32_t)phyrf_cs_state_get()->cur_chan.mhz);
    const aoa_series &s = g_aoa[phy->phy_id][index];
    const uint16_t *ph = s.phase, *gn = s.gain;
    uint32_t n = s.count;
    if (n == 0 && !aoa_from_trx(phy, index, &ph, &n, &gn))
        return 0;
    if (phase != nullptr)
        *phase = ph;
    if (gain != nullptr)
        *gain = gn;
    if (count != nullptr)
        *count = n;
    return 1;
}

void phyrf_bdf_GetAoaGain(const phyrf_phy_ctx *phy, uint32_t *a, uint32_t *b)
{
    const uint16_t *ph = nullptr, *gn = nullptr;
    uint32_t n = 0;
    const uint32_t g = phy != nullptr && aoa_from_trx(phy, 0, &ph, &n, &gn) ? (gn[0] & 0xFFu) : 0u;
    if (a != nullptr)
        *a = 4 * g;
    if (b != nullptr)
        *b = 4 * g;
}

uint32_t phyrf_bdf_aoa_set(uint32_t phy_id, uint32_t index, const uint16_t *phase, const uint16_t *gain, uint32_t count)
{
    if (phy_id >= PHYRF_BDF_AOA_PHYS || index > 1 || count > PHYRF_BDF_AOA_VALUES ||
        (count != 0 && (phase == nullptr || gain == nullptr)))
        return 0;
    aoa_series &s = g_aoa[phy_id][index];
    s.count = count;
    for (uint32_t i = 0; i < count; i++) {
        s.phase[i] = phase[i];
        s.gain[i] = gain[i];
    }
    return 1;
}
