/*
 * The board's channel-dependent GPIO settings through the TLMM driver.
 */
#include "phy/ctl/phyrf_bdf_gpio.h"

#include "core/dal/dal_device.h"
#include "core/tlmm/DALTLMM.h"
#include "phy/phyrf_bdf_view.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"

// Walks the board table of channel-dependent GPIO settings and, for entries whose frequency range
// holds the channel's centre, configures the pin and then drives its output through the TLMM
// driver. Fields are read through the board-data view and packed into one configuration word that
// both driver calls take. A failing entry is logged and passed over, so later entries still get
// their turn.
#define GPIO_LOG_MODULE 12u
#define GPIO_LOG_LEVEL 3u

namespace {

/* Entry fields. */
constexpr uint32_t k_lo_at = 0, k_hi_at = 2, k_gpio_at = 4, k_dir_at = 6, k_pull_at = 7, k_drive_at = 8, k_out_at = 9;
/* The function this class programs (the chip class may use the entry's). */
constexpr uint32_t k_function = 0;
constexpr uint32_t k_enable = 1;

}  // namespace

// Packs the fields after masking each to its width, so an oversized value cannot spill into a
// neighbour. GPIO 5 with function 0, direction 1, pull 3 and drive 2 gives 0x50 + 0x4000 + 0x18000
// + 0x40000 = 0x5C050.
uint32_t phyrf_bdf_GpioConfigWord(uint32_t gpio, uint32_t func, uint32_t dir, uint32_t pull, uint32_t drive)
{
    return (gpio & 0x3FFu) << 4 | (func & 0xFu) | (dir & 1u) << 14 | (pull & 3u) << 15 | (drive & 0xFu) << 17;
}

int32_t phyrf_bdf_ApplyGpioForFreq(const wal_channel *chan)
{
    if (chan == nullptr)
        return 0;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const int32_t f = chan->band_center_freq1;
    int32_t result = 0;
    for (uint32_t i = 0; i < PHYRF_BDF_GPIO_ENTRIES; i++) {
        const uint32_t e = PHYRF_BDF_GPIO_TABLE_AT + PHYRF_BDF_GPIO_ENTRY_BYTES * i;
        const int32_t lo = (int16_t)phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, e + k_lo_at);
        const int32_t hi = (int16_t)phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, e + k_hi_at);
        if (lo == 0)
            break;
        // Both edges belong to the range: an entry of 5170 to 5250 applies at 5170 and at 5250.
        if (f < lo || f > hi)
            continue;
        DalDeviceHandle *h = nullptr;
        DALResult r = DAL_DeviceAttach(TLMM_DEVICE_ID, &h);
        if (r != DAL_SUCCESS || h == nullptr) {
            WLAN_LOG(GPIO_LOG_MODULE,
                     GPIO_LOG_LEVEL,
                     "TLMM:::: DAL_DeviceAttach TLMM: Failed due to Dal result %d\n",
                     (uint32_t)r);
            result = r;
            continue;
        }
        const uint32_t word = phyrf_bdf_GpioConfigWord(phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, e + k_gpio_at),
                                                       k_function,
                                                       phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, e + k_dir_at),
                                                       phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, e + k_pull_at),
                                                       phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, e + k_drive_at));
        // The word is 0 when GPIO number, direction, pull and drive are all 0. Such an entry is
        // passed over and leaves the result as it was.
        if (word == 0) {
            WLAN_LOG(GPIO_LOG_MODULE, GPIO_LOG_LEVEL, "TLMM:::: Null pointer exception on gpiointConfig");
            continue;
        }
        const TLMMVtbl *t = reinterpret_cast<const TLMMVtbl *>(h->pVtbl);
        // The pin is configured before its level is driven, and a failed configuration skips the
        // drive step.
        r = t->ConfigPin(DAL_CALLER_LOCAL, h, word, k_enable);
        if (r != DAL_SUCCESS) {
            WLAN_LOG(GPIO_LOG_MODULE,
                     GPIO_LOG_LEVEL,
                     "TLMM:::: DalTlmm_ConfigGpio: Failed due to Dal result %d\n",
                     (uint32_t)r);
            result = r;
            continue;
        }
        r = t->GpioOut(DAL_CALLER_LOCAL, h, word, phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, e + k_out_at));
        result = r;
        if (r != DAL_SUCCESS) {
            WLAN_LOG(GPIO_LOG_MODULE,
                     GPIO_LOG_LEVEL,
                     "TLMM:::: DalTlmm_GpioOut: Failed due to Dal result %d\n",
                     (uint32_t)r);
            continue;
        }
        WLAN_LOG(GPIO_LOG_MODULE, GPIO_LOG_LEVEL, "TLMM::::  GPIO config Success for freq: %d", (uint32_t)f);
    }
    return result;
}
