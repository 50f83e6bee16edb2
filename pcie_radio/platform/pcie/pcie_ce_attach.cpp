/*
 * The PCIe-radio image's copy-engine attachment rows (pcie_ce_attach.h):
 * constant data, and a lookup any thread may call.
 */
#include "pcie_radio/platform/pcie/pcie_ce_attach.h"

const pcie_ce_attach_row pcie_ce_attach[PCIE_CE_ATTACH_ROWS] = {
    {0, 21, 3},
    {1, 22, 4},
    {2, 23, 0xFF},
    {3, 21, 0},
    {4, 22, 1},
    {5, 24, 0xFF},
    {6, 25, 0xFF},
    {7, 14, 0xFF},
    {8, 26, 0xFF},
    {9, 26, 0xFF},
    {10, 26, 0xFF},
    {11, 26, 0xFF},
};

const pcie_ce_attach_row *pcie_ce_attach_lookup(uint32_t ce)
{
    for (const pcie_ce_attach_row &r : pcie_ce_attach)
        if ((int8_t)r.ce == (int8_t)ce)
            return &r;
    return nullptr;
}
