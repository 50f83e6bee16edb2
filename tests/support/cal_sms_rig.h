// Shared builders of the calibration sub-component tests: the transceiver
// as the creation walk leaves it, a chip layer whose ADC, DAC and RX spur
// routines (and those of the other state machines and the NF calibration
// trigger) record each command and answer a status the test chooses, and
// the calibration request the calibration driver hands a state machine.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_cal.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_misc.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/hca_rig.h"

namespace cal_sms_rig {

struct chip_call {
    uint32_t op;
    uint8_t cmd;
    bool operator==(const chip_call &o) const { return op == o.op && cmd == o.cmd; }
};

class rig {
public:
    rig()
    {
        hca_rig::components_lay();
        phyrf_calsm_adc_reset();
        phyrf_caldb_test_reset();
        (void)phyrf_rxspur_ResetState();
        calls().clear();
        status() = 1;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_ADC)] = adc;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_DAC)] = dac;
        table_.op[PHYRF_RXSPUR_CHIP_OP] = spur;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_RXDCO)] = any<PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_RXDCO)>;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_IM2)] = any<PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_IM2)>;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_TXBBF)] = any<PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_TXBBF)>;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_RXBBF)] = any<PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_RXBBF)>;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_PKDET)] = any<PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_PKDET)>;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_PDC)] = any<PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_PDC)>;
        table_.op[PHYRF_NF_CHIP_CAL_OP] = any<PHYRF_NF_CHIP_CAL_OP>;
        phyDevOpsSelect(&table_);
        g_phyrf_calsm_chan.phy_mode = 0; /* a 5 GHz mode */
        g_phyrf_calsm_chan.mhz = 5180;
    }
    ~rig()
    {
        phyDevOpsSelect(nullptr);
        phyrf_calsm_adc_reset();
        (void)phyrf_rxspur_ResetState();
    }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;

    static HcaHwComponentTrx *trx() { return static_cast<HcaHwComponentTrx *>(hcaComponentTable[HCA_COMP_TRX]); }
    /* The request of a calibration of calType on PHY 0. */
    static hcaCalContext request(uint8_t calType)
    {
        hcaCalContext c{};
        c.pHandle = hcaPtrWord(phyrf_GetPhyCtx(0));
        c.calType = calType;
        c.calCmd = 1;
        c.calMode = calType;
        return c;
    }
    /* Sends id with the request's and the result word's addresses. */
    static uint32_t send(uint32_t id, const hcaCalContext *req, uint32_t *result = nullptr)
    {
        return hcaTrxCmdRaw(id, hcaPtrWord(req), hcaPtrWord(result));
    }
    static std::vector<chip_call> &calls()
    {
        static std::vector<chip_call> c;
        return c;
    }
    static uint32_t &status()
    {
        static uint32_t s = 1;
        return s;
    }

private:
    static uint32_t note(uint32_t op, void *in)
    {
        calls().push_back({op, in != nullptr ? static_cast<const uint8_t *>(in)[0] : uint8_t{0}});
        return status();
    }
    template <uint32_t OP>
    static uint32_t any(void *, void *in, void *)
    {
        return note(OP, in);
    }
    static uint32_t adc(void *, void *in, void *) { return note(PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_ADC), in); }
    static uint32_t dac(void *, void *in, void *) { return note(PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_DAC), in); }
    static uint32_t spur(void *, void *in, void *) { return note(PHYRF_RXSPUR_CHIP_OP, in); }
    phyDevOpTable table_{};
};

}  // namespace cal_sms_rig
