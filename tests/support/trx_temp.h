// The temperature the transceiver's board-data class answers on its
// temperature request, for the tests of the code that reads it: the
// running radio made the 2.4 GHz one, one valid reading in the hardware
// model's sensor block on one of the sensors the class takes the hottest
// of, and the class's running average emptied so that the next reads
// answer exactly that temperature on every chain of the transmit chain
// mask.  A scope claims the sensor block, and puts the radio identity back
// and the block away when it ends.
#pragma once

#include <cstdint>

#include "hw/hw_tsens.h"
#include "kora/kora.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/testing/phyrf_hca_testing.h"

namespace trx_temp {

/* The radio identity whose board-data class reads the sensors. */
constexpr uint32_t k_radio_2g = 2;
/* The sensor the tests set: one of those the class takes the hottest of. */
constexpr uint32_t k_sensor = 14;

/* The next reads answer deg degrees Celsius (within a scope). */
inline void reading(int32_t deg)
{
    kora_ucb_set(KORA_UCB_BAND, k_radio_2g);
    (void)hw_tsens::install();
    hw_tsens::clear();
    (void)hw_tsens::set_reading(k_sensor, 0, deg * 10);
    g_phyrf_bdf_temp_ring = {};
}

/* No sensor holds a valid reading: the reads answer 255. */
inline void none()
{
    hw_tsens::clear();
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
        g_phyrf_bdf_temp_ring = {};
        hw_tsens::uninstall();
        kora_ucb_set(KORA_UCB_BAND, band_);
    }
    scope(const scope &) = delete;
    scope &operator=(const scope &) = delete;

private:
    uint32_t band_;
};

}  // namespace trx_temp
