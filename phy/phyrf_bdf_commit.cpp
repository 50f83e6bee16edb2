/*
 * The board-data image as the factory test sees it: its size, its
 * checksum (checked before a read, refreshed by a commit) and the
 * version bytes the host reads and writes.
 *
 * The image is the one the board-data object reads (phyrf_bdf_view.h),
 * so its size is the length its band mask lays out and every access
 * stays inside it.  Runs on the factory test's thread; nothing is locked.
 */
#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_caldb.h"
#include "platform/log/wlan_log.h"

#define BDF_CMT_LOG_MODULE 3u
#define BDF_CMT_LOG_LEVEL 3u

namespace {

/* Where the version bytes lie in the common section. */
constexpr uint32_t k_meta_at = 397, k_template_at = 400;
// The stored checksum is chosen so that XORing the entire image, checksum included, gives all
// ones.
constexpr uint16_t k_sum_good = 0xFFFFu;

// Builds each half-word from bytes, low byte first, so the buffer needs no alignment. An odd last
// byte counts as a low byte: 01 02 03 gives 0x0201 ^ 0x0003 = 0x0202. A length of 0 gives 0.
uint16_t xor_words(const uint8_t *p, uint32_t len)
{
    uint16_t x = 0;
    for (uint32_t i = 0; i + 1 < len; i += 2)
        x ^= (uint16_t)(p[i] | p[i + 1] << 8);
    if (len & 1u)
        x ^= p[len - 1];
    return x;
}

}  // namespace

// Returns the live image, so a write through the pointer changes the board data and makes the
// checksum stale until phyrf_bdf_UpdateChecksum runs. Without an image the size is set to 0, never
// left unset.
uint8_t *phyrf_bdf_GetImage(uint32_t *size)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (size != nullptr)
        *size = v.img != nullptr ? v.len : 0u;
    return v.img;
}

uint32_t phyrf_bdf_GetSize(void)
{
    uint32_t n = 0;
    (void)phyrf_bdf_GetImage(&n);
    return n;
}

// A missing or empty image answers 0, the same as a bad sum.
uint32_t phyrf_bdf_ChecksumGood(void)
{
    uint32_t n = 0;
    const uint8_t *img = phyrf_bdf_GetImage(&n);
    return img != nullptr && n != 0 && xor_words(img, n) == k_sum_good ? 1u : 0u;
}

// Returns the number of bytes covered, or 0 when there is no image to refresh.
uint32_t phyrf_bdf_UpdateChecksum(void)
{
    uint32_t n = 0;
    uint8_t *img = phyrf_bdf_GetImage(&n);
    if (img == nullptr)
        return 0;
    phyrf_bdf_SetChecksum(img, n);
    return n;
}

uint32_t phyrf_bdf_CommitKind(phyrf_phy_ctx *phy, uint32_t kind)
{
    uint32_t w[2] = {hcaPtrWord(phy), kind};
    (void)hcaTrxSend(HCA_BDF_SET_CAL_DONE, w, 2);
    // Runs after the command so that the sum covers what the command changed. The command's own
    // answer is dropped: a nonzero result says that an image was there, not that the command
    // succeeded.
    return phyrf_bdf_UpdateChecksum();
}

// Writes the version bytes into the live image without refreshing the checksum, so a caller has to
// commit afterwards. Only the meta and template kinds write; the others just log.
void phyrf_Set_BDFVersion(const uint8_t *bytes, uint32_t kind)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (kind == PHYRF_BDF_VER_META || kind == PHYRF_BDF_VER_TEMPLATE) {
        const uint32_t at = kind == PHYRF_BDF_VER_META ? k_meta_at : k_template_at;
        uint8_t *p = phyrf_bdf_at(v, PHYRF_BDF_COMMON, at, PHYRF_BDF_VER_BYTES);
        if (p == nullptr || bytes == nullptr)
            return;
        memcpy(p, bytes, PHYRF_BDF_VER_BYTES);
        // The meta version is logged as one little-endian number, so bytes 0x34 0x12 print as
        // 4660; the template version is logged as two separate bytes.
        if (kind == PHYRF_BDF_VER_META)
            WLAN_LOG(BDF_CMT_LOG_MODULE,
                     BDF_CMT_LOG_LEVEL,
                     "phyrf_Set_BDFVersion: meta: %u",
                     (uint32_t)(bytes[0] | bytes[1] << 8));
        else
            WLAN_LOG(BDF_CMT_LOG_MODULE,
                     BDF_CMT_LOG_LEVEL,
                     "phyrf_Set_BDFVersion: major: %d, minor : %d",
                     bytes[0],
                     bytes[1]);
        return;
    }
    if (kind == PHYRF_BDF_VER_TPL_NAME)
        WLAN_LOG(BDF_CMT_LOG_MODULE, BDF_CMT_LOG_LEVEL, "phyrf_Set_BDFVersion: setting BDF tpl ver.");
    else
        WLAN_LOG(BDF_CMT_LOG_MODULE, BDF_CMT_LOG_LEVEL, "phyrf_Set_BDFVersion: Feature support unavailable");
}

void phyrf_Get_BDFVersion(uint32_t kind, uint8_t *block)
{
    if (block == nullptr)
        return;
    // Marked as having no version first, so a missing image, a field outside it or an unsupported
    // kind returns with that mark. On success the copy overwrites it; the block must hold
    // PHYRF_BDF_VER_BYTES.
    block[0] = PHYRF_BDF_VER_NONE;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (kind == PHYRF_BDF_VER_META || kind == PHYRF_BDF_VER_TEMPLATE) {
        const uint32_t at = kind == PHYRF_BDF_VER_META ? k_meta_at : k_template_at;
        const uint8_t *p = phyrf_bdf_at(v, PHYRF_BDF_COMMON, at, PHYRF_BDF_VER_BYTES);
        if (p == nullptr)
            return;
        memcpy(block, p, PHYRF_BDF_VER_BYTES);
        if (kind == PHYRF_BDF_VER_META)
            WLAN_LOG(
                BDF_CMT_LOG_MODULE, BDF_CMT_LOG_LEVEL, "phyrf_Get_BDFVersion: meta: %u", (uint32_t)(p[0] | p[1] << 8));
        else
            WLAN_LOG(BDF_CMT_LOG_MODULE,
                     BDF_CMT_LOG_LEVEL,
                     "phyrf_Get_BDFVersion: SW major : %d , SW minor : %d",
                     p[0],
                     p[1]);
        return;
    }
    if (kind == PHYRF_BDF_VER_TPL_NAME)
        WLAN_LOG(BDF_CMT_LOG_MODULE, BDF_CMT_LOG_LEVEL, "phyrf_Get_Versiondetails: Functionality unavailable now ");
    else
        WLAN_LOG(BDF_CMT_LOG_MODULE, BDF_CMT_LOG_LEVEL, "phyrf_Set_BDFVersion: Feature support unavailable");
}
