/*
 * The board-data checksum: the 16-bit XOR of all half-words of a block
 * must be 0xFFFF.
 *
 * The blocks it checks are the host's (the board-data image, the
 * calibration data), so a block that fails is reported to the caller,
 * which leaves it unattached; nothing here stops the image.  The
 * half-words are read byte by byte, little-endian, so a block need not be
 * aligned.
 */
#include "phy/phyrf_attach_ctx.h"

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
