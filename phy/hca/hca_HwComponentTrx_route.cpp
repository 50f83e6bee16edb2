/*
 * The transceiver's interface layer (hca_HwComponentTrx.h): construction
 * of its processors, release of its sub-components and the routing of
 * every transceiver id.
 *
 * The interface is the id's 0x200-id range counted from 0x10000, computed
 * unsigned and used as an index only below 10, so an id under 0x10000 (a
 * baseband id) never indexes the table; ids from 0x11400 on go to calDb
 * (when it exists) and bdf by their ranges.
 */
#include "phy/hca_HwComponentTrx.h"

#include <cstddef>

#include "phy/hca_testing.h"

namespace {

constexpr uint32_t k_trx_first = 0x10000;
constexpr uint32_t k_trx_span = 0x200;
constexpr uint32_t k_trx_table_ifaces = 10;
constexpr uint32_t k_caldb_first = 0x11400, k_caldb_last = 0x115FF;
constexpr uint32_t k_bdf_first = 0x11600, k_bdf_last = 0x117FF;

template <typename T>
void release(T *&field)
{
    if (field == nullptr)
        return;
    delete field;
    field = nullptr;
}

uint32_t via(HcaProcessCmd *p, HcaHwSubComponent *sub, hcaCmdFrame *f)
{
    return p != nullptr ? p->route(sub, f) : HCA_CMD_UNKNOWN;
}

}  // namespace

/* The target's layout: the descriptor words after the table pointer, the
 * ten sub-components, the eight processors; a chip class adds its
 * allocator's table pointer to make 100 bytes. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(HcaHwComponentTrx, desc) == 4 && offsetof(HcaHwComponentTrx, config) == 24 &&
                  offsetof(HcaHwComponentTrx, cal) == 52 && offsetof(HcaHwComponentTrx, calDb) == 56 &&
                  offsetof(HcaHwComponentTrx, bdf) == 60 && offsetof(HcaHwComponentTrx, proc) == 64 &&
                  sizeof(HcaHwComponentTrx) == 96,
              "transceiver interface layout");
static_assert(offsetof(HcaHwComponentTrx_cal, calSms) == 4 && offsetof(HcaHwComponentTrx_cal, procPaprd) == 16,
              "cal base layout");
#pragma GCC diagnostic pop

HcaHwComponentTrx_cal::HcaHwComponentTrx_cal()
    : calSms(nullptr), paprd(nullptr), procCalSms(new HcaProcessCmdCalSms), procPaprd(new HcaProcessCmdPaprd)
{}

HcaHwComponentTrx_cal::~HcaHwComponentTrx_cal()
{
    release(calSms);
    release(paprd);
    release(procCalSms);
    release(procPaprd);
}

HcaHwComponentTrx::HcaHwComponentTrx()
    : desc{}, config(nullptr), btcoex(nullptr), efuse(nullptr), femCtrl(nullptr), tpc(nullptr), xtalCal(nullptr),
      ftmIf(nullptr), cal(nullptr), calDb(nullptr), bdf(nullptr), proc{}
{
    proc[HCA_TRX_PROC_CONFIG] = new HcaProcessCmdConfig;
    proc[HCA_TRX_PROC_EFUSE] = new HcaProcessCmdEfuse;
    proc[HCA_TRX_PROC_BDF] = new HcaProcessCmdBdf;
    proc[HCA_TRX_PROC_BDF_2] = new HcaProcessCmdBdf_2;
    proc[HCA_TRX_PROC_BTCOEX] = new HcaProcessCmdBtcoex;
    proc[HCA_TRX_PROC_CAL] = new HcaProcessCmdCal;
    proc[HCA_TRX_PROC_CALDB] = new HcaProcessCmdCalDb;
    proc[HCA_TRX_PROC_TPC] = new HcaProcessCmdTpc;
}

HcaHwComponentTrx::~HcaHwComponentTrx()
{
    releaseSubs();
    for (HcaProcessCmd *&p : proc)
        release(p);
}

void HcaHwComponentTrx::releaseSubs()
{
    release(config);
    release(btcoex);
    release(efuse);
    release(femCtrl);
    release(tpc);
    release(xtalCal);
    release(ftmIf);
    release(cal);
    release(calDb);
    release(bdf);
}

uint32_t HcaHwComponentTrx::queryPair(uint32_t word, uint32_t *out0, uint32_t *out1)
{
    (void)word;
    if (out0 != nullptr)
        *out0 = 0;
    if (out1 != nullptr)
        *out1 = 0;
    return 1;
}

uint32_t HcaHwComponentTrx::processCmd(hcaCmdFrame *frame)
{
    hcaJournalNote(HCA_COMP_TRX, frame);
    const uint32_t id = frame->cmdId;
    const uint32_t q = id >= k_trx_first ? ((id & ~(k_trx_span - 1u)) - k_trx_first) / k_trx_span : k_trx_table_ifaces;
    switch (q) {
    case 0: return id <= 0x1000Eu ? via(proc[HCA_TRX_PROC_CONFIG], config, frame) : hcaTrxConfigExt(config, frame);
    case 1: return id <= 0x1021Au ? via(proc[HCA_TRX_PROC_BTCOEX], btcoex, frame) : hcaTrxBtcoexExt(btcoex, frame);
    case 2: return id <= 0x10413u ? via(proc[HCA_TRX_PROC_EFUSE], efuse, frame) : hcaTrxEfuseExt(efuse, frame);
    case 3: return hcaIfaceHandler(HCA_IF_FEMCTRL, femCtrl, frame);
    case 4: return id <= 0x10825u ? via(proc[HCA_TRX_PROC_TPC], tpc, frame) : hcaIfaceHandler(HCA_IF_TPC, tpc, frame);
    case 5: return hcaIfaceHandler(HCA_IF_XTALCAL, xtalCal, frame);
    case 6: return hcaIfaceHandler(HCA_IF_FTMIF, ftmIf, frame);
    case 7: return id <= 0x10E14u ? via(proc[HCA_TRX_PROC_CAL], cal, frame) : hcaIfaceHandler(HCA_IF_CAL, cal, frame);
    case 8:
        if (cal == nullptr)
            return HCA_CMD_UNKNOWN;
        return id <= 0x11027u ? via(cal->procCalSms, cal->calSms, frame) : hcaTrxCalSmsExt(cal->calSms, frame);
    case 9:
        if (cal == nullptr)
            return HCA_CMD_UNKNOWN;
        return id <= 0x1125Fu ? via(cal->procPaprd, cal->paprd, frame) : hcaTrxPaprdExt(cal->paprd, frame);
    default: break;
    }
    if (calDb != nullptr && id >= k_caldb_first && id <= k_caldb_last)
        return id <= 0x11413u ? via(proc[HCA_TRX_PROC_CALDB], calDb, frame) : hcaTrxCalDbExt(calDb, frame);
    if (id < k_bdf_first || id > k_bdf_last)
        return HCA_CMD_UNKNOWN;
    if (id != 0x11634u && id <= 0x11776u)
        return via(proc[HCA_TRX_PROC_BDF], bdf, frame);
    if (id >= 0x11777u && id <= 0x117B3u)
        return via(proc[HCA_TRX_PROC_BDF_2], bdf, frame);
    return hcaIfaceHandler(HCA_IF_BDF, bdf, frame);
}
