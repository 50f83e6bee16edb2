/*
 * TPC statistics fillers: the pdev's TPC record written as WMI TLVs.
 *
 * Called on "WLAN BE" by the WMI TPC report builder, which sizes its
 * event from the length queries first; a filler never writes more than
 * the matching query promised.  The record belongs to the MAC abstraction,
 * which updates it on the same thread.
 */
#include "wal/wal_pdev_tpc.h"

#include <bit>

#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

/* The three transmit configuration words per MAC id. */
#define WAL_TXPOWER_CFG_WORDS 3u
// Rows are indexed by MAC id and columns by the word number from txpower_cfg_word. Words are
// stored in any firmware mode but handed out only in factory-test mode.
static uint32_t wal_txpower_cfg[WAL_TPC_PDEVS][WAL_TXPOWER_CFG_WORDS];

// Folding unknown selectors to 0 keeps the column index below 3. A word stored with selector 7 is
// therefore read back with selector 0.
static uint32_t txpower_cfg_word(uint32_t sel) { return sel == 1 || sel == 2 ? sel : 0u; }

static bool pdev_of_mac(uint32_t mac_id)
{
    for (uint32_t i = 0; i < wal_soc_pdev_count(); i++) {
        const wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev != nullptr && pdev->mac_id == mac_id)
            return true;
    }
    return false;
}

uint32_t wlan_pdev_get_txpower_cfg(uint32_t mac_id, uint32_t sel)
{
    if (platform_get_fw_mode() != PLAT_FW_MODE_FTM || mac_id >= WAL_TPC_PDEVS || !pdev_of_mac(mac_id))
        return 0;
    return wal_txpower_cfg[mac_id][txpower_cfg_word(sel)];
}

void wlan_pdev_set_txpower_cfg(uint32_t mac_id, uint32_t sel, uint32_t value)
{
    if (mac_id < WAL_TPC_PDEVS)
        wal_txpower_cfg[mac_id][txpower_cfg_word(sel)] = value;
}

// The tag sits in the upper and the length in the lower 16 bits: TLV(0x12, 56) is 0x00120038. The
// length is not masked, so it must stay below 65536 or it would alter the tag.
#define TLV(tag, len) ((uint32_t)(tag) << 16 | (uint32_t)(len))
#define TAG_ARRAY_STRUC 0x12u
#define TAG_ARRAY_UINT16 0x14u

// Writes the word byte by byte, lowest first, so out needs no alignment and the host's byte order
// does not matter. Returns the next write position.
static uint8_t *put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
    return p + 4;
}

/* A 16-bit values array: header, values, zero padding to a word.  The
 * header's length counts the padding, so every TLV that follows starts on
 * a word. */
static uint8_t *put16_array(uint8_t *p, const int16_t *v, uint32_t count)
{
    // Five values take 10 bytes and give a length of 12, (10 + 3) & ~3.
    p = put32(p, TLV(TAG_ARRAY_UINT16, (2 * count + 3u) & ~3u));
    for (uint32_t i = 0; i < count; i++) {
        *p++ = (uint8_t)v[i];
        *p++ = (uint8_t)((uint16_t)v[i] >> 8);
    }
    if (count & 1u) {
        *p++ = 0;
        *p++ = 0;
    }
    return p;
}

// An index without a record yields an all-zero one, so a filler still writes its full section and
// the size promised to the report builder holds.
static const wal_tpc_rec *rec_of(uint32_t idx)
{
    static const wal_tpc_rec empty{};
    const wal_tpc_rec *r = wal_pdev_tpc_stats(idx);
    return r != nullptr ? r : &empty;
}

static wal_pdev_rate_pwr g_rate_pwr[WAL_TPC_PDEVS];

wal_pdev_rate_pwr *wal_pdev_rate_pwr_get(uint32_t idx) { return idx < WAL_TPC_PDEVS ? &g_rate_pwr[idx] : nullptr; }

// The result is a byte count: mask 0xF gives 4 + 2 * 3 = 10.
uint32_t wal_pdev_reg_power_bitrev(uint32_t pdev, uint32_t mask)
{
    (void)pdev;
    return (mask & 1u ? 4u : 0u) + 2u * (uint32_t)std::popcount(mask & 0xEu);
}

uint32_t wal_pdev_get_wmi_tpc_stats_tgt_arr_len(uint32_t pdev, uint32_t mask)
{
    (void)pdev;
    return (mask & 1u ? 2u * WAL_TPC_RATES0 : 0u) + (mask & 2u ? 2u * WAL_TPC_RATES1 : 0u);
}

uint32_t wal_pdev_get_ctl_array_len(uint32_t pdev, uint32_t mask)
{
    (void)pdev;
    return mask & 1u ? WAL_TPC_CTL_BYTES : 0u;
}

// For mask 0xF this is 4 + 4 * 28 + 4 + 12 = 132 bytes, the 10 value bytes being padded to 12. It
// must change together with wal_pdev_get_reg_power_array.
uint32_t wal_tpc_reg_section_bytes(uint32_t mask)
{
    mask &= 0xFu;
    return 4u + 28u * (uint32_t)std::popcount(mask) + 4u + ((wal_pdev_reg_power_bitrev(0, mask) + 3u) & ~3u);
}

// For mask 3 this is 4 + 24 + 4 + 964 = 996 bytes, the 962 rate bytes being padded to 964.
uint32_t wal_tpc_rates_section_bytes(uint32_t mask)
{
    mask &= 0x3u;
    return 4u + 12u * (uint32_t)std::popcount(mask) + 4u + ((wal_pdev_get_wmi_tpc_stats_tgt_arr_len(0, mask) + 3u) & ~3u);
}

uint32_t wal_pdev_fill_tpc_config(uint8_t *out, uint32_t pdev_idx)
{
    const wal_tpc_rec *r = rec_of(pdev_idx);
    uint8_t *p = put32(out, TLV(TAG_ARRAY_STRUC, 56));
    p = put32(p, TLV(0x38D, 52));
    // The signed powers are widened through int32_t, so -4 goes out as 0xFFFFFFFC and not as
    // 0x0000FFFC.
    const uint32_t words[13] = {r->chan_freq, r->phy_mode, (uint32_t)(int32_t)r->max_antenna_gain,
                                (uint32_t)(int32_t)r->twice_max_rd_power, (uint32_t)(int32_t)r->user_antenna_gain,
                                (uint32_t)(int32_t)r->power_limit, 481, r->num_tx_chain, r->cfgctl,
                                r->flags & 7u, 31, 2, 0};
    for (uint32_t w : words)
        p = put32(p, w);
    return (uint32_t)(p - out);
}

uint32_t wal_pdev_get_reg_power_array(uint32_t pdev_idx, uint8_t *out, uint32_t mask)
{
    const wal_tpc_rec *r = rec_of(pdev_idx);
    mask &= 0xFu;
    uint8_t *p = put32(out, TLV(TAG_ARRAY_STRUC, 28u * (uint32_t)std::popcount(mask)));
    int16_t vals[WAL_TPC_REG_VALUES];
    uint32_t nvals = 0;
    // Descriptors are written at once while the values collect in vals, because all descriptors
    // must precede the single values array.
    for (uint32_t type = 0; type < 4; type++) {
        if (!(mask >> type & 1u))
            continue;
        uint32_t len = type == 0 ? 2 : 1;
        p = put32(p, TLV(0x38E, 24));
        const uint32_t desc[6] = {type, len, type == 0 ? 2u : 1u, 1, 1, 1};
        for (uint32_t w : desc)
            p = put32(p, w);
        // Type 0 owns reg_power[0] and [1]; types 1, 2 and 3 own entries 2, 3 and 4.
        uint32_t first = type == 0 ? 0 : type + 1;
        for (uint32_t i = 0; i < len; i++)
            vals[nvals++] = r->reg_power[first + i];
    }
    p = put16_array(p, vals, nvals);
    return (uint32_t)(p - out);
}

uint32_t wal_pdev_get_tpc_rates_array(uint32_t pdev_idx, uint8_t *out, uint32_t mask)
{
    const wal_tpc_rec *r = rec_of(pdev_idx);
    mask &= 0x3u;
    uint8_t *p = put32(out, TLV(TAG_ARRAY_STRUC, 12u * (uint32_t)std::popcount(mask)));
    if (mask & 1u) {
        p = put32(p, TLV(0x38F, 8));
        p = put32(p, 0);
        p = put32(p, 2 * WAL_TPC_RATES0);
    }
    if (mask & 2u) {
        p = put32(p, TLV(0x38F, 8));
        p = put32(p, 1);
        p = put32(p, 2 * WAL_TPC_RATES1);
    }
    // Both rate sets share one array: with mask 3, n is 481 and the header announces 964 bytes.
    uint32_t n = wal_pdev_get_wmi_tpc_stats_tgt_arr_len(pdev_idx, mask) / 2;
    p = put32(p, TLV(TAG_ARRAY_UINT16, (2 * n + 3u) & ~3u));
    auto put_rates = [&p](const int16_t *v, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            *p++ = (uint8_t)v[i];
            *p++ = (uint8_t)((uint16_t)v[i] >> 8);
        }
    };
    if (mask & 1u)
        put_rates(r->rates0, WAL_TPC_RATES0);
    if (mask & 2u)
        put_rates(r->rates1, WAL_TPC_RATES1);
    // Everything before the values is whole words, so padding is needed only when the second set's
    // 458 bytes are present, and it is two bytes.
    while ((p - out) & 3)
        *p++ = 0;
    return (uint32_t)(p - out);
}

uint32_t wal_pdev_get_ctl_array(uint32_t pdev_idx, uint8_t *out)
{
    const wal_tpc_rec *r = rec_of(pdev_idx);
    uint8_t *p = put32(out, TLV(TAG_ARRAY_STRUC, 36));
    p = put32(p, TLV(0x390, 32));
    const uint32_t desc[8] = {0, WAL_TPC_CTL_BYTES, 1, 0, 2, 28, 2, 2};
    for (uint32_t w : desc)
        p = put32(p, w);
    // The 224 CTL bytes are copied as they are under the 16-bit array tag; being a multiple of 4,
    // they need no padding.
    p = put32(p, TLV(TAG_ARRAY_UINT16, WAL_TPC_CTL_BYTES));
    for (uint32_t i = 0; i < WAL_TPC_CTL_BYTES; i++)
        *p++ = r->ctl[i];
    return (uint32_t)(p - out);
}
