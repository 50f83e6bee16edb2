/*
 * Pdev parameters applied through the PHY/RF layer.
 *
 * Called on the MAC's owning thread.  This form keeps the last record and
 * a count: the board-data tables that turn a chain number into baseband
 * settings come with the PHY/RF layer.
 */
#include "phy/phyrf_bdf.h"

namespace {

phyrf_pdev_param g_last;
uint32_t g_count;

}  // namespace

int32_t phyrf_bdf_ApplyPdevParam(const phyrf_pdev_param *param)
{
    if (param == nullptr)
        return -1;
    g_last = *param;
    g_count++;
    return 0;
}

const phyrf_pdev_param *phyrf_bdf_last_pdev_param(uint32_t *count)
{
    if (count != nullptr)
        *count = g_count;
    return &g_last;
}

void phyrf_bdf_reset(void)
{
    g_last = phyrf_pdev_param{};
    g_count = 0;
}
