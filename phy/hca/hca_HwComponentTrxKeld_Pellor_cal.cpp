/*
 * The transceiver chip's calibration sub-component, its state-machine
 * container and the state machines (hca_HwComponentTrxKeld_Pellor_cal.h).
 */
#include "phy/hca_HwComponentTrxKeld_Pellor_cal.h"

#include "phy/hca_HwComponentTrx_paprd.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_comb.h"
#include "phy/phyrf_calsm_dpd.h"
#include "phy/phyrf_calsm_misc.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define CALSMS_LOG_MODULE 3u
#define CALSMS_LOG_LEVEL 4u

/* ---- the state machines ----------------------------------------------------------------------- */

uint32_t HcaHwComponentTrx_calSm::Standalone(const hcaCalContext *, uint32_t *) { return 1; }
uint32_t HcaHwComponentTrx_calSm::CalSmOp3(const hcaCalContext *, uint32_t *) { return 1; }
uint32_t HcaHwComponentTrx_calSm::CalSmOp4(const hcaCalContext *, uint32_t *) { return 1; }
uint32_t HcaHwComponentTrx_calSm::CalSmOp5(const hcaCalContext *, uint32_t *) { return 1; }
uint32_t HcaHwComponentTrx_calSm::CalSmOp6(const hcaCalContext *, uint32_t *) { return 1; }
uint32_t HcaHwComponentTrx_calSm::CalSmOp7(const hcaCalContext *, uint32_t *) { return 1; }
uint32_t HcaHwComponentTrx_calSm::CalSmOp8(const hcaCalContext *) { return 0; }
void HcaHwComponentTrx_calSm::ResetState() {}

namespace {

phyrf_phy_ctx *handle_of(const hcaCalContext *req) { return hcaWordPtr<phyrf_phy_ctx>(req->pHandle); }

}  // namespace

/* A member that measures through a PHY-layer routine of (handle, type). */
template <uint32_t (*RUN)(phyrf_phy_ctx *, uint32_t)>
class HcaCalSmRunning : public HcaHwComponentTrx_calSm {
public:
    uint32_t Standalone(const hcaCalContext *req, uint32_t *) override
    {
        return req != nullptr ? RUN(handle_of(req), req->calType) : HCA_CALSM_NO_REQUEST;
    }
};

/* A member that runs a PHY-layer routine of the handle alone. */
template <uint32_t (*RUN)(phyrf_phy_ctx *)>
class HcaCalSmPlain : public HcaHwComponentTrx_calSm {
public:
    uint32_t Standalone(const hcaCalContext *req, uint32_t *) override
    {
        return req != nullptr ? RUN(handle_of(req)) : HCA_CALSM_NO_REQUEST;
    }
};

class HcaHwComponentTrxKeld_Pellor_calSmAdc final : public HcaCalSmRunning<phyrf_calsm_AdcStandalone> {};
class HcaHwComponentTrxKeld_Pellor_calSmDac final : public HcaCalSmRunning<phyrf_calsm_DacStandalone> {};
class HcaHwComponentTrxKeld_Pellor_calSmComb final : public HcaCalSmRunning<phyrf_calsm_CombStandalone>,
                                                     public HcaHwComponent_calMaths {};

class HcaHwComponentTrxKeld_Pellor_calSmRxSpur final : public HcaHwComponentTrx_calSm, public HcaHwComponent_calMaths {
public:
    uint32_t Standalone(const hcaCalContext *req, uint32_t *) override
    {
        const phyrf_phy_ctx *phy = req != nullptr ? handle_of(req) : nullptr;
        if (phy == nullptr)
            return HCA_CALSM_NO_REQUEST;
        const phyrf_calsm_chan &ch = g_phyrf_calsm_chan;
        phyrf_rxspur_req r{};
        r.phy_id = phy->phy_id;
        r.phy_mode = ch.phy_mode;
        r.context = g_phyrf_cal_context;
        r.tbl_idx = ch.cur_tbl_idx;
        r.force = ch.force;
        r.mhz = ch.mhz;
        r.chan_flags = phyrf_cs_state_get()->cur_chan.flags;
        r.sig = phyrf_cal_GetChanSig();
        return phyrf_rxspur_Standalone(&r);
    }
    void ResetState() override { (void)phyrf_rxspur_ResetState(); }
};

/* The members whose calibration this chip runs elsewhere or not at all. */
class HcaHwComponentTrxKeld_Pellor_calSmProcess final : public HcaHwComponentTrx_calSm {};
/* The noise floor runs through the calibration sub-component's NF
 * calibration. */
class HcaHwComponentTrxKeld_Pellor_calSmNf final : public HcaHwComponentTrx_calSm {
public:
    uint32_t Standalone(const hcaCalContext *req, uint32_t *) override
    {
        if (req == nullptr)
            return HCA_CALSM_NO_REQUEST;
        return hcaTrxCmd_10E08(req->pHandle, 1) != 0 ? 1u : 0u;
    }
};
class HcaHwComponentTrxKeld_Pellor_calSmRxDco final : public HcaHwComponentTrx_calSm, public HcaHwComponent_calMaths {
public:
    uint32_t Standalone(const hcaCalContext *req, uint32_t *) override
    {
        if (req == nullptr) {
            cmnos_error_trace_record();
            return HCA_CALSM_NO_REQUEST;
        }
        return phyrf_calsm_RxDcoStandalone(handle_of(req), req->calCmd, req->calMode);
    }
};
class HcaHwComponentTrxKeld_Pellor_calSmPal final : public HcaHwComponentTrx_calSm {};
class HcaHwComponentTrxKeld_Pellor_calSmIm2 final : public HcaCalSmPlain<phyrf_calsm_Im2Standalone> {};
class HcaHwComponentTrxKeld_Pellor_calSmDpdMemoryLess final
    : public HcaCalSmPlain<phyrf_calsm_DpdMemoryLessStandalone> {};
class HcaHwComponentTrxKeld_Pellor_calSmDpdMemory final : public HcaCalSmPlain<phyrf_calsm_DpdMemoryStandalone> {};
class HcaHwComponentTrxKeld_Pellor_calSmPdet final : public HcaCalSmPlain<phyrf_calsm_PdetStandalone> {};
class HcaHwComponentTrxKeld_Pellor_calSmTpc final : public HcaHwComponentTrx_calSm {};
class HcaHwComponentTrxKeld_Pellor_calSmBwFilter final : public HcaCalSmPlain<phyrf_calsm_BwFilterStandalone> {};
class HcaHwComponentTrxKeld_Pellor_calSmPadroop final : public HcaCalSmPlain<phyrf_calsm_PadroopStandalone>,
                                                        public HcaHwComponent_calMaths {};
class HcaHwComponentTrxKeld_Pellor_calSmGim final : public HcaHwComponentTrx_calSm {};
class HcaHwComponentTrxKeld_Pellor_calSmRxBpf final : public HcaHwComponentTrx_calSm {};
class HcaHwComponentTrxKeld_Pellor_calSmTxBpf final : public HcaHwComponentTrx_calSm {};

/* The general heap's blocks of the members: the arithmetic ones carry the
 * second base's table pointer too. */
static_assert(sizeof(void *) != 4 || (sizeof(HcaHwComponentTrxKeld_Pellor_calSmComb) == 8 &&
                                      sizeof(HcaHwComponentTrxKeld_Pellor_calSmPadroop) == 8 &&
                                      sizeof(HcaHwComponentTrxKeld_Pellor_calSmRxDco) == 8 &&
                                      sizeof(HcaHwComponentTrxKeld_Pellor_calSmRxSpur) == 8 &&
                                      sizeof(HcaHwComponentTrxKeld_Pellor_calSmAdc) == 4 &&
                                      sizeof(HcaHwComponentTrxKeld_Pellor_calSmTxBpf) == 4),
              "the state machines are 8 or 4 bytes on the 32-bit target");

/* ---- the container ---------------------------------------------------------------------------- */

namespace {

enum calSmOp : uint8_t { SM_NONE, SM_STANDALONE, SM_OP3, SM_OP4, SM_OP5, SM_OP6, SM_OP7, SM_OP8, SM_RESET };

struct calSmRoute {
    uint8_t slot;
    calSmOp op;
};

/* Method (id - 0x11000) -> place and operation. */
constexpr calSmRoute k_routes[] = {
    {HCA_CALSM_ADC, SM_STANDALONE},
    {HCA_CALSM_ADC, SM_OP7},
    {HCA_CALSM_DAC, SM_STANDALONE},
    {HCA_CALSM_DAC, SM_OP7},
    {HCA_CALSM_PROCESS, SM_STANDALONE},
    {HCA_CALSM_PROCESS, SM_OP7},
    {HCA_CALSM_NF, SM_STANDALONE},
    {HCA_CALSM_NF, SM_OP7},
    {HCA_CALSM_RXDCO, SM_STANDALONE},
    {HCA_CALSM_COMB, SM_STANDALONE},
    {HCA_CALSM_COMB, SM_OP3},
    {HCA_CALSM_COMB, SM_OP4},
    {HCA_CALSM_COMB, SM_OP5},
    {HCA_CALSM_COMB, SM_OP6},
    {HCA_CALSM_COMB, SM_OP7},
    {HCA_CALSM_IM2, SM_STANDALONE},
    {HCA_CALSM_IM2, SM_OP7},
    {HCA_CALSM_DPD_MEMORYLESS, SM_STANDALONE},
    {HCA_CALSM_DPD_MEMORYLESS, SM_OP7},
    {HCA_CALSM_PDET, SM_STANDALONE},
    {HCA_CALSM_PDET, SM_OP7},
    {0, SM_NONE},
    {HCA_CALSM_TPC, SM_STANDALONE},
    {HCA_CALSM_TPC, SM_OP7},
    {HCA_CALSM_BWFILTER, SM_STANDALONE},
    {HCA_CALSM_BWFILTER, SM_OP6},
    {7, SM_STANDALONE},
    {0, SM_NONE},
    {10, SM_STANDALONE},
    {0, SM_NONE},
    {HCA_CALSM_PADROOP, SM_STANDALONE},
    {0, SM_NONE},
    {12, SM_STANDALONE},
    {HCA_CALSM_DPD_MEMORY, SM_STANDALONE},
    {HCA_CALSM_DPD_MEMORY, SM_OP7},
    {HCA_CALSM_PAL, SM_STANDALONE},
    {15, SM_STANDALONE},
    {HCA_CALSM_GIM, SM_STANDALONE},
    {HCA_CALSM_RXBPF, SM_STANDALONE},
    {18, SM_STANDALONE},
    {HCA_CALSM_TXBPF, SM_STANDALONE},
    {HCA_CALSM_ADC, SM_OP8},
    {HCA_CALSM_RXSPUR, SM_STANDALONE},
    {HCA_CALSM_RXSPUR, SM_RESET},
};
constexpr uint32_t k_routes_n = sizeof(k_routes) / sizeof(k_routes[0]);

template <typename T>
void put(HcaHwComponentTrx_calSm *(&sm)[HCA_CALSM_SLOTS], uint32_t slot)
{
    if (sm[slot] == nullptr)
        sm[slot] = new T;
}

}  // namespace

HcaHwComponentTrxKeld_Pellor_calSms::~HcaHwComponentTrxKeld_Pellor_calSms()
{
    for (HcaHwComponentTrx_calSm *&m : sm_) {
        delete m;
        m = nullptr;
    }
}

void HcaHwComponentTrxKeld_Pellor_calSms::CreateCalSms()
{
    /* The last one made ends the creation: a repeated command makes none. */
    if (sm_[HCA_CALSM_RXSPUR] != nullptr)
        return;
    put<HcaHwComponentTrxKeld_Pellor_calSmAdc>(sm_, HCA_CALSM_ADC);
    put<HcaHwComponentTrxKeld_Pellor_calSmDac>(sm_, HCA_CALSM_DAC);
    put<HcaHwComponentTrxKeld_Pellor_calSmProcess>(sm_, HCA_CALSM_PROCESS);
    put<HcaHwComponentTrxKeld_Pellor_calSmNf>(sm_, HCA_CALSM_NF);
    put<HcaHwComponentTrxKeld_Pellor_calSmRxDco>(sm_, HCA_CALSM_RXDCO);
    put<HcaHwComponentTrxKeld_Pellor_calSmPal>(sm_, HCA_CALSM_PAL);
    put<HcaHwComponentTrxKeld_Pellor_calSmComb>(sm_, HCA_CALSM_COMB);
    put<HcaHwComponentTrxKeld_Pellor_calSmIm2>(sm_, HCA_CALSM_IM2);
    put<HcaHwComponentTrxKeld_Pellor_calSmDpdMemoryLess>(sm_, HCA_CALSM_DPD_MEMORYLESS);
    put<HcaHwComponentTrxKeld_Pellor_calSmDpdMemory>(sm_, HCA_CALSM_DPD_MEMORY);
    WLAN_LOG(CALSMS_LOG_MODULE, CALSMS_LOG_LEVEL, "Welcome, cal SM for Pdet Cal will be created\n");
    put<HcaHwComponentTrxKeld_Pellor_calSmPdet>(sm_, HCA_CALSM_PDET);
    put<HcaHwComponentTrxKeld_Pellor_calSmTpc>(sm_, HCA_CALSM_TPC);
    put<HcaHwComponentTrxKeld_Pellor_calSmBwFilter>(sm_, HCA_CALSM_BWFILTER);
    put<HcaHwComponentTrxKeld_Pellor_calSmPadroop>(sm_, HCA_CALSM_PADROOP);
    put<HcaHwComponentTrxKeld_Pellor_calSmGim>(sm_, HCA_CALSM_GIM);
    put<HcaHwComponentTrxKeld_Pellor_calSmRxBpf>(sm_, HCA_CALSM_RXBPF);
    put<HcaHwComponentTrxKeld_Pellor_calSmTxBpf>(sm_, HCA_CALSM_TXBPF);
    put<HcaHwComponentTrxKeld_Pellor_calSmRxSpur>(sm_, HCA_CALSM_RXSPUR);
}

/* Operation n is method n - 1; the first argument word is the request, the
 * second the result word. */
uint32_t HcaHwComponentTrxKeld_Pellor_calSms::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    (void)frame;
    if (n == 0 || n > k_routes_n)
        return HCA_CMD_UNKNOWN;
    const calSmRoute r = k_routes[n - 1];
    HcaHwComponentTrx_calSm *m = r.op != SM_NONE ? sm_[r.slot] : nullptr;
    if (m == nullptr)
        return HCA_CMD_UNKNOWN;
    const hcaCalContext *req = hcaWordPtr<const hcaCalContext>(a[0]);
    uint32_t *res = hcaWordPtr<uint32_t>(a[1]);
    switch (r.op) {
    case SM_STANDALONE: return m->Standalone(req, res);
    case SM_OP3: return m->CalSmOp3(req, res);
    case SM_OP4: return m->CalSmOp4(req, res);
    case SM_OP5: return m->CalSmOp5(req, res);
    case SM_OP6: return m->CalSmOp6(req, res);
    case SM_OP7: return m->CalSmOp7(req, res);
    case SM_OP8: return m->CalSmOp8(req);
    case SM_RESET: m->ResetState(); return 0;
    case SM_NONE: break;
    }
    return HCA_CMD_UNKNOWN;
}

/* ---- the calibration sub-component ------------------------------------------------------------ */

namespace {

/* Operations (the sub-component's slot - 1). */
enum : uint32_t {
    OP_SELECT_CAL_PROFILE = 1,
    OP_FORCE_BOTH_CHAINS = 4,
    OP_RESTORE_CHAINS = 5,
    OP_NF_CALIBRATION = 9,
    OP_GET_NF = 10,
    OP_NF_INPUT_BYTES = 11,
    OP_CREATE_CAL_SMS = 12,
    OP_NF_REG_READ = 14,
    OP_NF_DESENSE = 22,
    OP_NF_CAL_SETTINGS = 29,
    OP_DUMP_CAL_LUTS = 31,
    OP_SAVED_CHAINS = 32,
};

}  // namespace

HcaHwComponentTrxKeld_Pellor_cal::HcaHwComponentTrxKeld_Pellor_cal()
{
    phyrf_calsub_Construct(platform_get_fw_mode());
    calSms = new HcaHwComponentTrxKeld_Pellor_calSms;
    paprd = hcaTrxPaprdCreate();
}

uint32_t HcaHwComponentTrxKeld_Pellor_cal::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    (void)frame;
    phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(a[0]);
    switch (n) {
    case OP_SELECT_CAL_PROFILE:
        (void)phyrf_cal_SelectCalProfile(phy, a[1], a[2], phyrf_cs_state_get()->cur_chan.flags);
        return 1;
    case OP_FORCE_BOTH_CHAINS: phyrf_cal_ForceBothChains(phy); return 0;
    case OP_RESTORE_CHAINS: phyrf_cal_RestoreChains(phy); return 0;
    case OP_DUMP_CAL_LUTS: phyrf_cal_DumpCalLuts(phy, (uint8_t)a[1]); return 0;
    case OP_SAVED_CHAINS: phyrf_cal_SavedChains(hcaWordPtr<uint32_t>(a[1]), hcaWordPtr<uint32_t>(a[2])); return 0;
    case OP_NF_CALIBRATION: return phyrf_cal_NfCalibration(phy, phyrf_cs_state_get()->cur_chan.flags, a[1]);
    case OP_NF_INPUT_BYTES: phyrf_cal_SetNfInputBytes(phy, a[1], a[2]); return 0;
    case OP_GET_NF: return (uint32_t)(uint16_t)phyrf_cal_GetNf(phy, a[1]);
    case OP_CREATE_CAL_SMS:
        if (calSms != nullptr)
            static_cast<HcaHwComponentTrx_calSms *>(calSms)->CreateCalSms();
        return 0;
    case OP_NF_DESENSE: phyrf_cal_NfDesense(phy, phyrf_cs_state_get()->cur_chan.flags, a[1]); return 0;
    case OP_NF_REG_READ:
        return (uint32_t)phyrf_cal_NfRegReadForMode(
            phy, phyrf_cs_state_get()->cur_chan.phy_mode, a[1], a[2], hcaWordPtr<uint32_t>(a[3]));
    case OP_NF_CAL_SETTINGS: {
        uint32_t *value = hcaWordPtr<uint32_t>(a[2]);
        if (value != nullptr)
            phyrf_cal_NfCalSettings(phy, phyrf_cs_state_get()->cur_chan.flags, a[1], value);
        return 0;
    }
    default: return 0;
    }
}
