/*
 * Chain mask, crossbar, home-channel flag and the dynamic primary channel
 * of the baseband, and the chain-mask table lookup of the WLAN layer's
 * chain-mask tables that the crossbar uses.
 */
#include "hw/hwio.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"

namespace {

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void field(uint32_t a, uint32_t mask, uint32_t shift, uint32_t v)
{
    wr(a, (rd(a) & ~mask) | ((v << shift) & mask));
}

/* {mask, chain select, crossbar, flag-0 values, flag-1 values}.  Mask 5
 * (chains 0 and 2) selects both chains of the first window and routes
 * chain 2 to the second baseband chain. */
struct chainmask_row {
    uint32_t w[9];
};
constexpr chainmask_row kChainMaskTbl[] = {
    {{1, 1, 0x688, 1, 1, 0, 1, 1, 0}},
    {{2, 1, 0xD1, 1, 1, 0, 1, 1, 0}},
    {{4, 1, 0x21A, 1, 1, 0, 1, 1, 0}},
    {{8, 1, 0x443, 1, 1, 0, 1, 1, 0}},
    {{3, 3, 0x688, 3, 3, 0, 3, 3, 0}},
    {{9, 3, 0x458, 3, 3, 0, 0x3020001, 3, 0}},
    {{7, 7, 0x688, 7, 7, 0, 7, 7, 0}},
    {{11, 7, 0x4C8, 7, 7, 0, 0x3040003, 7, 0}},
    {{15, 15, 0x688, 15, 15, 0, 0x3080007, 15, 0}},
    {{5, 3, 0x618, 3, 3, 0, 0x3010001, 3, 0}},
};

const chainmask_row *row_of(uint32_t mask)
{
    for (const chainmask_row &r : kChainMaskTbl)
        if (r.w[0] == mask)
            return &r;
    return nullptr;
}

bool supported(uint32_t mask)
{
    static const uint8_t kMasks[] = {1, 2, 4, 8, 5, 3, 9, 7, 15, 11};
    for (uint8_t m : kMasks)
        if (m == mask)
            return true;
    return false;
}

}  // namespace

uint32_t wlan_chainmask_tbl_lookup(uint32_t mask, uint32_t kind)
{
    if (kind != 2)
        return 0;
    const chainmask_row *r = row_of(mask);
    return r != nullptr ? r->w[2] : 0u;
}

void phySetChainMask_ravelx(phyInput *in, const uint8_t *cfg)
{
    if (in == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    const uint32_t ext = phyInBaseExt(in);
    PHYDEV_LOG("phySetChainMask: setting chain mask for phyId = %d ...", in->phyId);
    if (!supported(in->rxChMask)) {
        PHYDEV_LOG("Warning: [PHYID=%d isSBS=%d RXCHMASK=0x%X] is not supported.", in->phyId, in->isSBS, in->rxChMask);
        PHYDEV_LOG("         RXCHMASK will be forced to 0x1");
        in->rxChMask = 1;
    }
    const uint32_t mask = in->rxChMask & 0xFu;
    const chainmask_row *r = row_of(mask);
    if (r == nullptr)
        return;
    field(base + 0x2900A4u, 0x00FF0000u, 16, mask);
    field(base + 0x100A28u, 0xFu, 0, r->w[1] & 3u);
    if (ext != 0)
        field(ext + 0x100A28u, 0xFu, 0, (r->w[1] >> 2) & 3u);
    const uint32_t set = cfg != nullptr && cfg[1] != 0 ? 6u : 3u;
    wr(base + 0x2003B0u, r->w[set]);
    wr(base + 0x2003B8u, r->w[set + 1]);
    wr(base + 0x2003C0u, r->w[set + 2]);
    if (cfg != nullptr && cfg[0] != 0)
        wr(base + 0x200148u, rd(base + 0x200148u) | 0x600u);
    else
        wr(base + 0x200148u, rd(base + 0x200148u) & ~0x600u);
    PHYDEV_LOG("phySetChainMask: chain mask for phyId = %d completed", in->phyId);
}

void phySetXbar_ravelx(phyInput *in, uint8_t *out)
{
    if (in == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    PHYDEV_LOG("phySetXbar: setting xbar for phyId = %d ...", in->phyId);
    const uint32_t xbar = wlan_chainmask_tbl_lookup(in->rxChMask & 0xFu, 2);
    field(base + 0x290210u, 0xFFFFFFu, 0, xbar);
    wr(base + 0x290218u, rd(base + 0x290218u) & ~1u);
    if (out != nullptr) {
        out[0] = (uint8_t)xbar;
        out[1] = (uint8_t)(xbar >> 8);
        out[2] = (uint8_t)(xbar >> 16);
        out[3] = 0;
    }
    PHYDEV_LOG("phySetXbar: xbar for phyId = %d completed", in->phyId);
}

void phySetChainMaskField(phyInput *in, const uint8_t *a1)
{
    if (in == nullptr || a1 == nullptr)
        return;
    field(phyInBase(in) + 0x2900A4u, 0x00FF0000u, 16, a1[2]);
}

void phySetHomeChanFlag(phyInput *in)
{
    if (in == nullptr)
        return;
    field(phyInBase(in) + 0x2901A0u, 2u, 1, in->bhomechan & 1u);
}

void phySetDynPriChn_ravelx(phyInput *in)
{
    if (in == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    const uint32_t c = phyBwCodeToIdx(in->bwCode);
    const int32_t n = 1 << c;
    const int32_t sbw = 20 << c;
    int32_t index = 0;
    int32_t pri20 = 0;
    if (c != 0) {
        int32_t d = in->dynPriChn;
        if (d > n)
            d &= n - 1;
        index = d >= n / 2 ? d - n : d;
        pri20 = 10 + 20 * index;
    }
    PHYDEV_LOG("sbw=%dMHz pri20=%+dMHz", sbw, pri20);
    field(base + 0x240960u, 7u, 0, (uint32_t)index & 7u);
    field(base + 0x48000u, 0x3C000u, 14, (uint32_t)index & 0xFu);
}

uint8_t phyPri20Position(uint32_t bwCode, uint32_t fPri20, uint32_t fCenter, uint32_t fOther)
{
    if (bwCode == 9) {
        const int32_t d = (int16_t)(uint16_t)(fPri20 - fCenter);
        int32_t idx = (d - 10) / 20;
        if (d <= -10)
            idx += 16;
        return (uint8_t)idx;
    }
    if (bwCode == 3) {
        const int32_t d = (int32_t)fPri20 - (int32_t)fCenter;
        uint32_t idx = d == -30 ? 0u : d == -10 ? 1u : d == 10 ? 2u : d == 30 ? 3u : 0u;
        if (fOther > fCenter)
            idx += 4;
        return (uint8_t)idx;
    }
    if (bwCode == 7) {
        fCenter -= 2;
        if (fPri20 > fCenter)
            fPri20 -= 5;
    }
    const int16_t d = (int16_t)(uint16_t)(fPri20 - fCenter);
    switch (d) {
    case 30: return 1;
    case 50: return 2;
    case 70: return 3;
    case -70: return 4;
    case -50: return 5;
    case -30: return 6;
    case -10: return 7;
    default: return 0;
    }
}
