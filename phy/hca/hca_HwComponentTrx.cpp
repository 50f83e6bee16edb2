/*
 * The RF transceiver's chip class (hca_HwComponentTrx.h): the descriptor
 * words and the sub-components this chip has.
 */
#include "phy/hca_HwComponentTrx.h"

#include <cstddef>

#include "phy/hca_HwComponentTrxKeld_Pellor_cal.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_ftm.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_subs.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_xtalCal.h"
#include "phy/hca_HwComponentTrx_bdf.h"

static_assert(sizeof(HcaHwComponentTrxKeld_Pellor) == 100, "the transceiver object is 100 bytes");

HcaHwComponentTrxKeld_Pellor::HcaHwComponentTrxKeld_Pellor(const uint32_t words[HCA_DESC_WORDS])
{
    for (uint32_t i = 0; i < HCA_DESC_WORDS; i++)
        desc[i] = words[i];
    config = new HcaHwComponentTrxKeld_Pellor_config;
    btcoex = new HcaHwComponentTrxKeld_Pellor_btcoex;
    efuse = new HcaHwComponentTrxKeld_Pellor_efuse;
    bdf = new HcaHwComponentTrxKeld_Pellor_bdf;
    femCtrl = new HcaHwComponentTrxKeld_Pellor_femCtrl;
    ftmIf = new HcaHwComponentTrxKeld_Pellor_ftmIf;
    xtalCal = new HcaHwComponentTrxKeld_Pellor_xtalCal;
    cal = new HcaHwComponentTrxKeld_Pellor_cal;
    tpc = new HcaHwComponentTrxKeld_Pellor_tpc;
}
