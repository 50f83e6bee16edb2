/*
 * The PCIe-radio image's copy-engine attachment rows, on the common PCIe
 * windows (platform/pcie/pcie_osal.h).
 */
#pragma once

#include <cstdint>

/* The copy engines' attachment rows {CE id, group code, partner CE (0xFF
 * none)}: an engine whose partner is already set up shares the partner's
 * MSI.  The lookup compares the id as a signed byte; null when no row. */
#define PCIE_CE_ATTACH_ROWS 12
#define PCIE_CE_NO_PARTNER 0xFFu
struct pcie_ce_attach_row {
    uint8_t ce;
    uint8_t group;
    uint8_t partner;
};
extern const pcie_ce_attach_row pcie_ce_attach[PCIE_CE_ATTACH_ROWS];
const pcie_ce_attach_row *pcie_ce_attach_lookup(uint32_t ce);
