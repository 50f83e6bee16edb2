/*
 * The board-data checksum: the 16-bit XOR of all half-words of a block
 * must be 0xFFFF; the merge of the host's calibration data into its board
 * data when both have been downloaded (the firmware service calls
 * MergeBDF on the platform thread); and the board information the WMI
 * service-ready events report.
 *
 * The blocks it checks are the host's (the board-data image, the
 * calibration data), so a block that fails is reported to the caller,
 * which leaves it unattached; nothing here stops the image.  The merge
 * reads only the bytes both stored sizes hold: a pair whose sizes do not
 * cover the band mask's length, or whose calibration data fails its
 * checksum, is refused and the board data stays as downloaded.  The
 * half-words are read byte by byte, little-endian, so a block need not be
 * aligned.
 */
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_caldb.h"

#include "platform/log/wlan_log.h"

#define PHYRF_BDF_LOG_MODULE 3u
#define PHYRF_BDF_LOG_LEVEL 5u
#define PHYRF_BDF_SUM_GOOD 0xFFFFu

uint32_t phyrf_bdf_VerifyChecksum(const uint8_t *p, uint32_t len, uint16_t *sum)
{
    uint16_t x = 0;
    if (sum != nullptr)
        *sum = 0;
    if (p == nullptr)
        return PHYRF_BDF_ERR_NONE;
    if ((len & 1u) != 0)
        return PHYRF_BDF_ERR_ODD_LEN;
    for (uint32_t i = 0; i < len; i += 2)
        x ^= static_cast<uint16_t>(p[i] | (p[i + 1] << 8));
    if (sum != nullptr)
        *sum = x;
    if (x != PHYRF_BDF_SUM_GOOD) {
        WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "error in BDF CRC sum = %x\n", (uint32_t)x);
        return PHYRF_BDF_ERR_CHECKSUM;
    }
    return PHYRF_BDF_OK;
}

/* ---- the merge of the calibration data into the board data ---------------------------- */

#define BDF_CHECKSUM_AT 12u
#define BDF_SW_CAL_VERSION_AT 345u
#define BDF_ID_A_AT 58u
#define BDF_ID_B_AT 60u
#define BDF_MISMATCH_AT 388u
#define BDF_MERGE_MASK_AT 389u
#define BDF_CAL_DONE_AT 393u
#define BDF_XTAL_AT 26300u
#define BDF_XTAL_BYTES 232u
#define BDF_XTAL_BIT 31u
/* The fields of the merged image that the board information reports. */
#define BDF_BOARD_DATA_REV_AT 17u
#define BDF_REF_DESIGN_AT 62u
#define BDF_CUSTOMER_AT 63u
#define BDF_PROJECT_AT 64u
#define BDF_VERSION_AT 349u

uint32_t phyrf_bdf_preMergeCalVersion;

namespace {

/* The header pieces the merge takes from the calibration data, in order. */
const struct {
    uint16_t at, len;
} k_header_pieces[] = {{22, 36},
                       {58, 4},
                       {63, 1},
                       {17, 1},
                       {66, 1},
                       {356, 20},
                       {384, 1},
                       {345, 2},
                       {400, 1},
                       {401, 1},
                       {397, 2},
                       {393, 4}};

/* A band's calibration pieces: where its section starts in an image of
 * band mask m, its TPC, receive-gain and AoA pieces and their done bits. */
struct band_pieces {
    uint8_t mask_bit;
    const char *name;
    uint32_t tpc_bits;
    uint8_t rx_bit, aoa_bit;
    uint16_t tpc_at, tpc_len, rx_at, rx_len, aoa_at, aoa_len;
};
const band_pieces k_bands[] = {
    {PHYRF_BDF_CONFIG_REGION_A, "2G", 0x82u, 13, 25, 656, 4464, 6860, 240, 12548, 400},
    {PHYRF_BDF_CONFIG_REGION_B, "5G", 0x41u, 12, 24, 1586, 10752, 17378, 360, 39854, 1200},
    {PHYRF_BDF_CONFIG_REGION_C, "6G", 0x104u, 14, 26, 1510, 17732, 24350, 360, 50782, 1400},
};

uint32_t rd16(const uint8_t *p, uint32_t at) { return p[at] | ((uint32_t)p[at + 1] << 8); }
uint32_t rd32(const uint8_t *p, uint32_t at) { return rd16(p, at) | (rd16(p, at + 2) << 16); }

void copy(uint8_t *dst, const uint8_t *src, uint32_t at, uint32_t len)
{
    for (uint32_t i = 0; i < len; i++)
        dst[at + i] = src[at + i];
}

}  // namespace

uint32_t phyrf_bdf_LengthFromBandMask(uint32_t mask)
{
    if ((mask & 7u) == 0)
        return 0;
    return PHYRF_BDF_BASE_BYTES + ((mask & PHYRF_BDF_CONFIG_REGION_A) ? PHYRF_BDF_REGION_A_BYTES : 0u) +
           ((mask & PHYRF_BDF_CONFIG_REGION_B) ? PHYRF_BDF_REGION_B_BYTES : 0u) +
           ((mask & PHYRF_BDF_CONFIG_REGION_C) ? PHYRF_BDF_REGION_C_BYTES : 0u);
}

void phyrf_bdf_SetChecksum(uint8_t *image, uint32_t len)
{
    if (image == nullptr || len < BDF_CHECKSUM_AT + 2)
        return;
    image[BDF_CHECKSUM_AT] = 0;
    image[BDF_CHECKSUM_AT + 1] = 0;
    uint16_t x = 0;
    for (uint32_t i = 0; i + 1 < len; i += 2)
        x ^= (uint16_t)rd16(image, i);
    if (len & 1u)
        x ^= image[len - 1];
    x = (uint16_t)~x;
    image[BDF_CHECKSUM_AT] = (uint8_t)x;
    image[BDF_CHECKSUM_AT + 1] = (uint8_t)(x >> 8);
}

int MergeBDF(uint8_t *bdf, uint32_t bdf_len, const uint8_t *cal, uint32_t cal_len)
{
    const uint32_t mask = bdf != nullptr && bdf_len > PHYRF_BDF_CONFIG_OFFSET ? bdf[PHYRF_BDF_CONFIG_OFFSET] : 0u;
    const uint32_t len = phyrf_bdf_LengthFromBandMask(mask);
    if (bdf == nullptr || cal == nullptr || cal_len <= PHYRF_BDF_CONFIG_OFFSET ||
        cal[PHYRF_BDF_CONFIG_OFFSET] != mask || len == 0 || bdf_len < len || cal_len < len) {
        WLAN_LOG(PHYRF_BDF_LOG_MODULE,
                 PHYRF_BDF_LOG_LEVEL,
                 "No BDF merge since one of the pointer is NULL or invalid length");
        return -1;
    }
    if (phyrf_bdf_VerifyChecksum(cal, len, nullptr) != PHYRF_BDF_OK)
        return -1;
    if (rd16(cal, BDF_SW_CAL_VERSION_AT) == 0)
        return 0;
    const uint32_t id_a = rd16(cal, BDF_ID_A_AT), id_b = rd16(cal, BDF_ID_B_AT);
    if (id_a != 0 && id_a != rd16(bdf, BDF_ID_A_AT))
        bdf[BDF_MISMATCH_AT] = 1;
    else
        bdf[BDF_MISMATCH_AT] = id_b != 0 && id_b != rd16(bdf, BDF_ID_B_AT) ? 1u : 0u;
    const uint32_t pieces = rd32(cal, BDF_MERGE_MASK_AT) & rd32(cal, BDF_CAL_DONE_AT);
    phyrf_bdf_preMergeCalVersion = rd16(bdf, BDF_SW_CAL_VERSION_AT);
    for (const auto &h : k_header_pieces)
        copy(bdf, cal, h.at, h.len);
    if (pieces & (1u << BDF_XTAL_BIT))
        copy(bdf, cal, BDF_XTAL_AT, BDF_XTAL_BYTES);
    else
        WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped XTAL from caldata");
    uint32_t section = PHYRF_BDF_BASE_BYTES;
    static const uint32_t k_section_len[] = {
        PHYRF_BDF_REGION_A_BYTES, PHYRF_BDF_REGION_B_BYTES, PHYRF_BDF_REGION_C_BYTES};
    for (uint32_t b = 0; b < 3; b++) {
        const band_pieces &p = k_bands[b];
        if ((mask & p.mask_bit) == 0)
            continue;
        if (pieces & p.tpc_bits)
            copy(bdf, cal, section + p.tpc_at, p.tpc_len);
        else if (b == 0)
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped TPC 2G from caldata");
        else if (b == 1)
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped TPC 5G from caldata");
        else
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped TPC 6G from caldata");
        if (pieces & (1u << p.rx_bit))
            copy(bdf, cal, section + p.rx_at, p.rx_len);
        else if (b == 0)
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped RX gain 2G from caldata");
        else if (b == 1)
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped RX gain 5G from caldata");
        else
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped RX gain 6G from caldata");
        if (pieces & (1u << p.aoa_bit))
            copy(bdf, cal, section + p.aoa_at, p.aoa_len);
        else if (b == 0)
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped AOA cal 2G from caldata");
        else if (b == 1)
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped AOA cal 5G from caldata");
        else
            WLAN_LOG(PHYRF_BDF_LOG_MODULE, PHYRF_BDF_LOG_LEVEL, "Skipped AOA cal 6G from caldata");
        section += k_section_len[b];
    }
    phyrf_bdf_SetChecksum(bdf, len);
    return 0;
}

void phyrf_bdf_GetBoardInfo(uint32_t ids[5])
{
    for (uint32_t i = 0; i < 5; i++)
        ids[i] = 0;
    const phyrf_attach_ctx *c = g_phyrf_attach_ctx;
    if (c == nullptr || c->bdf == nullptr || c->bdf_len <= BDF_VERSION_AT + 1)
        return;
    const uint8_t *p = c->bdf;
    ids[0] = rd16(p, BDF_VERSION_AT);
    ids[1] = p[BDF_REF_DESIGN_AT];
    ids[2] = p[BDF_CUSTOMER_AT];
    ids[3] = rd16(p, BDF_PROJECT_AT);
    ids[4] = p[BDF_BOARD_DATA_REV_AT];
}

uint32_t phyrf_regulatory_CheckImage(const uint8_t *img, uint32_t len)
{
    if (img == nullptr || len == 0)
        return PHYRF_BDF_ERR_NONE;
    if (len < PHYRF_REGDB_CHECK_BYTES)
        return PHYRF_BDF_ERR_SHORT;
    return phyrf_bdf_VerifyChecksum(img, PHYRF_REGDB_CHECK_BYTES, nullptr);
}
