/*
 * The temperature sensors' board-support record of the PCIe-radio image
 * (see tsens_bsp.h): one controller, seven sensors on channels 0 to 6,
 * calibrated from the fuses.
 */
#include "pcie_radio/platform/tsens/tsens_bsp.h"

#include "chips/pcie/tsens.h"

namespace {

constexpr tsens_ctrl_cfg k_ctrls[] = {
    {TSENS0_SROT_BASE,
     TSENS0_TM_BASE,
     nullptr,
     0,
     2,
     64,
     0x01803020u,
     75,
     0,
     9850,
     1,
     1,
     0,
     0,
     1,
     1,
     TSENS0_IRQ_UPPER_LOWER,
     TSENS0_IRQ_CRITICAL},
};

constexpr tsens_sensor_cfg sensor(uint8_t n)
{
    return {
        0, 440, 716, TSENS_THRESH_UNSET, TSENS_THRESH_UNSET, TSENS_THRESH_UNSET, TSENS_THRESH_UNSET, 1200, 0, n, n, n};
}
constexpr tsens_sensor_cfg k_sensors[] = {sensor(0), sensor(1), sensor(2), sensor(3), sensor(4), sensor(5), sensor(6)};

constexpr tsens_bsp k_bsp = {k_ctrls, k_sensors, 1, 7, 170, 300, 1200, 10, 5, 2048, 48};

}  // namespace

int32_t tsens_bsp_get(const tsens_bsp **bsp)
{
    *bsp = &k_bsp;
    return 0;
}
