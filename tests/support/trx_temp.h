// The temperature the transceiver's board-data class answers on its
// temperature request, for the tests of the code that reads it: the
// running radio made the 2.4 GHz one, the hottest of the class's sensors
// given one valid reading, and the class's running average emptied so that
// the next reads answer exactly that temperature on every chain of the
// transmit chain mask.  A scope puts the radio identity and the sensors
// back when it ends.
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/testing/phyrf_hca_testing.h"
#include "platform/service/plat_tsens.h"

namespace trx_temp {

/* The radio identity whose board-data class reads the sensors. */
constexpr uint32_t k_radio_2g = 2;
/* The sensor the tests set: one of those the class takes the hottest of. */
constexpr uint32_t k_sensor = 14;

/* The next reads answer deg degrees Celsius. */
inline void reading(int32_t deg)
{
    kora_ucb_set(KORA_UCB_BAND, k_radio_2g);
    plat_tsens_forget();
    plat_tsens_set(k_sensor, 0, PLAT_TSENS_VALID_BIT | ((uint32_t)(deg * 10) & 0xFFFu));
    g_phyrf_bdf_temp_ring = {};
}

/* No sensor holds a valid reading: the reads answer 255. */
inline void none()
{
    plat_tsens_forget();
    g_phyrf_bdf_temp_ring = {};
}

class scope {
public:
    /* Lays the component objects when the transceiver has none. */
    explicit scope(int32_t deg) : band_(kora_thread_ucb()[KORA_UCB_BAND])
    {
        if (hcaComponentTable[HCA_COMP_TRX] == nullptr)
            phyrf_hca_reset();
        reading(deg);
    }
    ~scope()
    {
        none();
        kora_ucb_set(KORA_UCB_BAND, band_);
    }
    scope(const scope &) = delete;
    scope &operator=(const scope &) = delete;

private:
    uint32_t band_;
};

}  // namespace trx_temp
