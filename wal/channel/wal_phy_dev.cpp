/*
 * The WAL PHY device's records (see wal_phy_dev.h).
 */
#include "wal/wal_phy_dev.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_stats.h"
#include "phy/phyrf_trx.h"
#include "phy/phyrf_util.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

namespace {

// The one device record of the program, zero until the attach fills it. wal_phy_dev_rec_get hands
// out its address, so callers share this storage and must not free it.
wal_phy_dev_rec g_phy_dev;
uint32_t g_wide_setting = 1;

uint32_t rd32(const uint8_t *p)
{
    // Assembled byte by byte, lowest byte first, so p needs no alignment. The casts come before
    // the shifts so that a top byte of 0x80 or more never shifts into the sign of an int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

/* Bits of a source word moved each onto its own flag bit, from `to` up. */
uint32_t recode(uint32_t src, const uint32_t *bits, uint32_t n, uint32_t to)
{
    uint32_t out = 0;
    // The output bit follows the position in `bits`, not the source bit's own value. With to = 3,
    // a source of 0x2 | 0x8 matches entries 0 and 2 of k_bits_b and gives bits 3 and 5, 0x28.
    for (uint32_t i = 0; i < n; i++)
        if (src & bits[i])
            out |= 1u << (to + i);
    return out;
}

uint32_t count_less_one(uint16_t mask)
{
    const uint32_t n = (uint32_t)__builtin_popcount(mask);
    // The zero test keeps an empty mask from wrapping to 0xFFFFFFFF. Mask 0x0F gives 3, while an
    // empty mask and a one-bit mask both give 0.
    return n != 0 ? n - 1 : 0;
}

/* The seven-way selector: 0-2 the narrow setting, 3-4 and 5-6 the two
 * wide ones (narrow while the platform does not allow them). */
uint32_t setting_of(uint8_t sel)
{
    constexpr uint32_t k_narrow = 2, k_mid = 4, k_wide = 5;
    if (sel <= 2 || sel > 6)
        return k_narrow;
    if (!g_wide_setting)
        return k_narrow;
    return sel <= 4 ? k_mid : k_wide;
}

void convert(const uint8_t *s, wal_phy_caps_sub *d)
{
    for (uint32_t i = 0; i < WAL_PHY_CAP_BOOLS; i++)
        d->feature[i] = s[WAL_PHY_SRC_BOOLS + i] == 1 ? 1u : 0u;
    // An out-of-range value is not stored, so the field keeps what d already held. The caller must
    // pass a cleared d for it to read 0.
    if (s[WAL_PHY_SRC_MAX3] <= 3)
        d->max3 = s[WAL_PHY_SRC_MAX3];
    if (s[WAL_PHY_SRC_MAX2] <= 2)
        d->max2 = s[WAL_PHY_SRC_MAX2];
    static const uint32_t k_bits_a[] = {0x2, 0x4, 0x8};
    static const uint32_t k_bits_b[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40};
    d->flags =
        recode(rd32(s + WAL_PHY_SRC_FLAGS_A), k_bits_a, 3, 0) | recode(rd32(s + WAL_PHY_SRC_FLAGS_B), k_bits_b, 6, 3);
    d->setting = setting_of(s[WAL_PHY_SRC_SEL7]);
    d->count_a = count_less_one(rd16(s + WAL_PHY_SRC_MASK_A));
    d->count_b = count_less_one(rd16(s + WAL_PHY_SRC_MASK_B));
    // The unshifted words are kept in a local because capw below is built from them and not from
    // the re-packed d->cap.
    uint32_t cap[WAL_PHY_CAP_WORDS];
    for (uint32_t i = 0; i < WAL_PHY_CAP_WORDS; i++)
        cap[i] = rd32(s + WAL_PHY_SRC_CAP + 4 * i);
    /* The host's words: the first one bit up, the second's 6-bit field
     * from bits 0-5 to bits 8-13, the third's bits 9-11 down to bits 0-2. */
    d->cap[0] = cap[0] << 1;
    d->cap[1] = (cap[1] & 0x3Fu) << 8;
    d->cap[2] = cap[2] >> 9 & 0x7u;
    d->cap[3] = cap[3];
    memcpy(d->block[0], s + WAL_PHY_SRC_BLOCK_A, WAL_PHY_CAP_BLOCK_BYTES);
    memcpy(d->block[1], s + WAL_PHY_SRC_BLOCK_B, WAL_PHY_CAP_BLOCK_BYTES);
    // Blocks 2 and 3 lie outside the entry and are read through the address it carries. Without an
    // address the block keeps the zeros of the cleared record.
    if (const uint8_t *c = hcaWordPtr<const uint8_t>(rd32(s + WAL_PHY_SRC_PTR_C)))
        memcpy(d->block[2], c, WAL_PHY_CAP_BLOCK_BYTES);
    if (const uint8_t *p = hcaWordPtr<const uint8_t>(rd32(s + WAL_PHY_SRC_PTR_D)))
        memcpy(d->block[3], p, WAL_PHY_CAP_BLOCK_BYTES);
    d->fixed0 = 183u | 55u << 14;
    d->fixed1 = 0x406Bu | 68u << 15;
    // The constant and the mask share no bit, so the report decides exactly the mask's bits and
    // cannot clear a fixed one.
    d->capw[0] = 0x9A18010Du | (cap[0] & 0x0105F002u);
    d->capw[1] = 0x9A18010Du | (cap[1] & 0x0105F002u);
    // Bits 0-2 are forced to 0 and bits 6 and 12 to 1, the rest coming from the report: 0xFFFFFFFF
    // becomes 0xFFFFFFF8. The next word forces bit 11 to 1 as well.
    d->capw[2] = (cap[2] & ~0x1047u) | 0x1040u;
    d->capw[3] = (cap[3] & ~0x1847u) | 0x1840u;
}

/* Mode 6 has no record of its own here. */
bool mode_kept(uint32_t mode) { return mode != 6; }

/* Element sizes by id; ids not listed are 0. */
uint32_t element_size(uint32_t id)
{
    switch (id) {
    case 0: return 1;
    case 2: return 24;
    case 5:
    case 8:
    case 14: return 16;
    case 9: return 48;
    case 11:
    case 12:
    case 13: return 8;
    default: return 0;
    }
}

// A descriptor kind: the ids give desc_build its computed fields, and fill then overwrites those
// that are fixed for the kind.
struct desc_kind {
    uint8_t ids[3]; /* ending at 0 */
    void (*fill)(wal_phy_buf_desc *, uint32_t pdev);
};

void fill_k0(wal_phy_buf_desc *d, uint32_t)
{
    d->f[0] = 256;
    d->f[1] = 4096;
    d->f[4] = 1;
}
void fill_k1(wal_phy_buf_desc *d, uint32_t)
{
    d->f[1] = 88;
    d->f[2] = 4096;
    d->f[3] = 8;
}
void fill_k3(wal_phy_buf_desc *d, uint32_t)
{
    d->f[1] = 24;
    d->f[2] = 15360;
    d->f[4] = 1;
    d->f[5] = 257;
}

const desc_kind k_kinds[WAL_PHY_DESC_KINDS] = {{{5, 6, 0}, fill_k0}, {{9, 0, 0}, fill_k1}, {{14, 0, 0}, fill_k3}};
// A set bit means that id is left out of the count: id 6 is set, while 5, 9 and 14 are clear, so
// each kind in the table counts one element.
constexpr uint32_t k_element_mask = 0x4DA;

void desc_build(wal_phy_buf_desc *d, const desc_kind &k, uint32_t pdev)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < 3 && k.ids[i] != 0; i++)
        if ((k_element_mask >> k.ids[i] & 1u) == 0)
            count++;
    uint32_t f1 = 0;
    // This takes the first `count` ids of the list, so in k_kinds an id the mask leaves out has to
    // stand after the counted ones, as 6 does after 5.
    for (uint32_t i = 0; i < count; i++)
        f1 += element_size(k.ids[i]) + 1;
    // Twice the sum, rounded up to a multiple of 8 when needed: id 9 gives f1 = 49, and 98 becomes
    // 104.
    d->f[0] = (uint16_t)((2 * f1 + 7) & ~7u);
    d->f[3] = 8;
    d->f[4] = (uint16_t)count;
    d->f[5] = 1;
    // Runs last so that its values win. fill_k0 replaces the computed f[0] with 256, while the
    // other two kinds keep theirs.
    k.fill(d, pdev);
}

}  // namespace

wal_phy_dev_rec *wal_phy_dev_rec_get(void) { return &g_phy_dev; }

// Read only while a report is being converted, so a change has no effect on records already built.
void wal_phy_caps_wide_setting_set(uint32_t on) { g_wide_setting = on != 0; }

uint32_t wal_phy_dev_caps_attach(wal_phy_dev_rec *rec)
{
    if (rec == nullptr)
        return 3;
    uint32_t pdevs = wal_soc_get() != nullptr ? wal_soc_pdev_count() : 1u;
    // Bounds the first index of caps.desc in the loop at the end.
    if (pdevs > WAL_PHY_CAPS_MAX_PDEVS)
        pdevs = WAL_PHY_CAPS_MAX_PDEVS;
    memset(&rec->caps, 0, sizeof rec->caps);
    const uint32_t word = hcaBbCmd_reset_500();
    // The unknown-command reply is ruled out before the word is treated as an address.
    const uint8_t *report = word != HCA_CMD_UNKNOWN ? hcaWordPtr<const uint8_t>(word) : nullptr;
    if (report == nullptr)
        return 3;
    /* The attach runs once, on one thread: the copy need not sit on its
     * stack. */
    static uint8_t copy[HCA_HW_MODE_REPORT_BYTES];
    memcpy(copy, report, sizeof copy);
    rec->report_flags = copy[HCA_HW_MODES * HCA_HW_MODE_BYTES];
    for (uint32_t mode = 0; mode < HCA_HW_MODES; mode++) {
        const uint8_t *entry = copy + mode * HCA_HW_MODE_BYTES;
        // A skipped record stays all zero from the memset above, so its mode field reads 0 and not
        // its index.
        if (!mode_kept(mode) || !phyrf_HwModeIsPresent(entry))
            continue;
        wal_phy_mode_rec &m = rec->caps.mode[mode];
        m.mode = mode;
        m.byte_a = entry[WAL_PHY_SRC_BYTE_A_AT];
        m.byte_b = entry[WAL_PHY_SRC_BYTE_B_AT];
        m.half = rd16(entry + WAL_PHY_SRC_HALF_AT);
        m.pdevs = pdevs;
        memset(&m.sub, 0, sizeof m.sub);
        convert(entry + WAL_PHY_SRC_PDEV_AT, &m.sub);
    }
    for (uint32_t p = 0; p < pdevs; p++)
        for (uint32_t k = 0; k < WAL_PHY_DESC_KINDS; k++)
            desc_build(&rec->caps.desc[p][k], k_kinds[k], p);
    return 0;
}

void wal_pdev_trx_init(uint32_t *flag, phyrf_phy_ctx *phy)
{
    const uint8_t *image = hcaWordPtr<const uint8_t>(hcaTrxCmdSel_117xx(0));
    const bool wanted = phy != nullptr && image != nullptr && image[WAL_TRX_INIT_BOARD_AT] != 0;
    if (wanted)
        (void)phyrf_trx_BoardSetup(phy);
    // The flag tells that the set-up was called; its result is discarded.
    if (flag != nullptr)
        *flag = wanted ? 1u : 0u;
}

uint16_t wal_pdev_get_pktlog_hdr_word(const wal_pdev *pdev)
{
    const whal_reset_state *st = pdev != nullptr ? whal_reset_state_get(pdev->mac_id) : nullptr;
    return st != nullptr ? (uint16_t)st->state : 0u;
}

uint32_t wal_pdev_mgmt_rx_chain_config(wal_pdev *pdev, wal_mgmt_rx_chain_rec *rec)
{
    if (pdev == nullptr || pdev->phy == nullptr || rec == nullptr)
        return 3;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(pdev->phy, &tx, &rx);
    rec->tx_chainmask = tx;
    rec->rx_chainmask = rx;
    rec->rx_chains = (uint32_t)__builtin_popcount(rx);
    rec->nf_dbm = phyrf_reset_GetHwNf(pdev->phy, 1);
    return 0;
}
