/*
 * The baseband's PHY debug sub-component (hca_HwComponentBb_debug.h): the
 * crash dump of the PHYDBG banks through the chip layer's memory dump.
 */
#include "phy/hca_HwComponentBb_debug.h"

#include <cstring>

#include "core/chipinfo/chipinfo.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phydev_dbg.h"
#include "platform/log/wlan_log.h"

uint8_t g_phydbg_split_mode;

namespace {

constexpr uint32_t API_PHYDBG_DUMP = 70u;
constexpr uint32_t DUMP_RAN = 1u;

}  // namespace

uint32_t debugCrashDump(phyrf_phy_ctx *phy, uint8_t *dst, uint32_t cap, uint32_t *outSize)
{
    if (outSize != nullptr)
        *outSize = 0;
    if (phy == nullptr || dst == nullptr || outSize == nullptr)
        return 0;
    uint32_t flags = DUMP_RAN;
    if (g_phydbg_split_mode > 7)
        g_phydbg_split_mode = 0;
    const uint32_t banks = g_phydbg_split_mode == 0 ? PHYDBG_BANKS : PHYDBG_BANKS / 2u;
    const uint32_t bank =
        (chipinfo_get() & 0xFFFFu) == PHYDBG_CHIP_VERSION_SMALL ? PHYDBG_CRASH_BANK_SMALL : PHYDBG_CRASH_BANK_LARGE;
    if (bank * banks > cap) {
        WLAN_LOG(3, 4, "PHYDBG: crash dump needs %d bytes, the entry holds %d", bank * banks, cap);
        return 0;
    }
    memset(dst, 0, bank * banks);
    hwsBind(phy, 1);
    for (uint32_t b = 0; b < banks; b++) {
        uint8_t req[PHYDBG_DUMP_REQ_BYTES] = {};
        phyWr32(req + PHYDBG_DUMP_TYPE, 0);
        phyWr32(req + PHYDBG_DUMP_BANK, b);
        phyWr32(req + PHYDBG_DUMP_DEST, (uint32_t)(uintptr_t)(dst + b * bank));
        phyWr32(req + PHYDBG_DUMP_SIZE, bank);
        uint8_t n[4] = {};
        (void)phyDevApiCall(phyDevGetGlobalInput(), req, n, API_PHYDBG_DUMP);
        if (phyRd32(n) != 0)
            flags |= 1u << (1 + b);
    }
    *outSize = bank * banks;
    return flags;
}
