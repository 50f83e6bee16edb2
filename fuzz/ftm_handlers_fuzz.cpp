// libFuzzer target of the factory test's handlers with random parameter
// records: the first byte picks a command (register read, transmit,
// memory write and read, DPD reset, the selector commands, the receive
// test and its status, the device reset, the pattern check, the receive
// gain start, report, read-back and debug, the crystal), the rest is
// its packed record as the TLV2 processor would hand it, in a heap block
// of exactly the layout's size.  The transmit handler hands its requests
// to a checking engine; a transmit list is stepped by its stop callback
// until it ends.  Every reply must be a whole test message the host peer
// decodes, checksum included (the first segment of a longer one its
// header and checksum).  Register writes are left out: they reach
// the hardware model's engines, which are not under test here.  The LM
// entry list's commands, the transmit status and the delayed
// acknowledgements follow; a start finds no list (each input is one
// command), so no walk's timer is armed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ftm/ftm_dfs.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_spectral.h"
#include "ftm/ftm_testing.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "host/ftm_host.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_dfs.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
alignas(64) uint8_t g_arena0[1u << 20];
wal_pdev g_pdev;
phyrf_phy_ctx g_phy;

void check_segment(tcmd_ctx *, uint16_t len, const uint8_t *data)
{
    if (len < 28 || len > 28 + 2176)
        abort();
    host::tlv2_rsp_seg s;
    std::string why;
    if (!host::tlv2_rsp_seg_decode(data, len, s, &why))
        abort();
    /* A segment of a longer response carries part of its stream only. */
    if (s.count > 1)
        return;
    host::tlv2_msg m;
    if (!host::tlv2_stream_decode(s.payload.data(), s.payload.size(), m, &why))
        abort();
}

/* The engine's view of a request the handler built. */
void check_request(ftm_phy_rec *ctx, TCMD_CONT_TX *r)
{
    if (ctx != &tcmdCtx.phys[0] || r != &tcmdContTx[0])
        abort();
    if ((r->mode & 0xFFu) == 10 || ((r->mode & 0xFFu) != 0 && r->chainMask == 0))
        abort();
}

/* The receive engine's view: a request of the handler's own, chains of
 * 16 bits, an action the handlers give; a stop leaves counts. */
int32_t check_rx(ftm_phy_rec *ctx, TCMD_CONT_RX *r)
{
    if (ctx != &tcmdCtx.phys[0] || r == nullptr || r->chainMask > 0xFFFFu)
        abort();
    if (r->act == TCMD_RX_ACT_STOP) {
        r->count1 = 90, r->count2 = 10, r->rssi = 0x80;
    }
    return 0;
}

/* Appended codes keep the selectors of the first ones. */
const uint32_t k_codes[] = {9,  14, 40,  42, 53, 61, 65, 171, 17,  18,  20,  10003, 15,  70,  72,  74,
                            76, 80, 116, 49, 51, 5,  7,  223, 205, 121, 137, 145,   141, 143, 248, 249};
/* The calibration handlers, after the codes above. */
const uint32_t k_cal_codes[] = {102, 127, 159, 196, 225, 227, 163, 179, 32};
constexpr uint32_t k_n_codes = sizeof k_codes / sizeof k_codes[0];
constexpr uint32_t k_n_cal_codes = sizeof k_cal_codes / sizeof k_cal_codes[0];

/* A capture of the pulses or of the spectrum ahead of a readout, with
 * the pulses the input's second byte counts. */
void capture_first(uint32_t code, const uint8_t *data, size_t size)
{
    const uint32_t cap = code == FTM_CMD_DFS_READ ? FTM_CMD_DFS_TEST : FTM_CMD_SPECTRAL_CAPTURE;
    const ftm_vocab::layout_def *l = ftm_vocab::layout_find(cap);
    std::unique_ptr<uint8_t[]> c(new uint8_t[ftm_vocab::layout_bytes(*l)]());
    if (code == FTM_CMD_DFS_READ) {
        ftm_handlers.dfsTestHandler(c.get());
        uint32_t rep[WAL_DFS_PULSE_WORDS] = {};
        for (uint32_t k = 0; k < (size > 1 ? data[1] : 0u); k++) {
            rep[1] = k;
            wal_dfs_pulse_ind(rep);
        }
    } else {
        ftm_handlers.spectralCaptureHandler(c.get());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        cmnos_allocram_arena_set(0, g_arena0, sizeof g_arena0, 8, 0);
        cmnos_thread_register_current(WLAN_THREAD_ID_RT0, "WLAN RT0");
        return true;
    }();
    (void)once;
    if (size < 1)
        return 0;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    /* The handlers' timers (captures, waits) run on a virtual clock. */
    virtual_rt0::Thread rt;
    if (!rt.enter())
        abort();
    ftm_testing_reset_all();
    tcmdCtx.tx_op = check_segment;
    wal_soc *s = wal_soc_get();
    g_pdev = {};
    g_pdev.phy = &g_phy;
    g_pdev.mac_active = data[0] & 0x80u ? 0u : 1u;
    s->num_pdevs = 1;
    s->pdevs[0] = &g_pdev;
    tcmdInit();
    tcmd_tx_testing_engine(check_request);
    ftm_rx_testing_engine(check_rx);
    const uint32_t sel = data[0] % (k_n_codes + k_n_cal_codes);
    const uint32_t code = sel < k_n_codes ? k_codes[sel] : k_cal_codes[sel - k_n_codes];
    const ftm_vocab::layout_def *l = ftm_vocab::layout_find(code);
    const uint32_t n = l != nullptr ? ftm_vocab::layout_bytes(*l) : 0u;
    std::unique_ptr<uint8_t[]> rec(new uint8_t[n ? n : 1]);
    memset(rec.get(), 0, n ? n : 1);
    memcpy(rec.get(), data + 1, size - 1 < n ? size - 1 : n);
    ftmPhyBusyMask = data[0] & 0x40u ? 2u : 0u;
    switch (code) {
    case 9: ftm_handlers.ftmCmd9Handler(rec.get()); break;
    case 14: ftm_handlers.txHandler(rec.get()); break;
    case 40: ftm_handlers.ftmCmd40Handler(rec.get()); break;
    case 42: ftm_handlers.ftmCmd42Handler(rec.get()); break;
    case 53: ftm_handlers.ftmCmd53Handler(rec.get()); break;
    case 17: ftm_handlers.rxHandler(rec.get()); break;
    case 18: ftm_handlers.rxStatusHandler(rec.get()); break;
    case 20: ftm_handlers.resetHandler(rec.get()); break;
    case 10003: ftm_handlers.ftmCmd10003Handler(rec.get()); break;
    case 15: ftm_handlers.txStatusHandler(rec.get()); break;
    case 70: ftm_handlers.lmLoadHandler(rec.get()); break;
    case 72: ftm_handlers.lmTxBaseHandler(rec.get()); break;
    case 74: ftm_handlers.lmStartHandler(rec.get()); break;
    case 76: ftm_handlers.lmQueryHandler(rec.get()); break;
    case 80: ftm_handlers.lmConfigHandler(rec.get()); break;
    case 116: ftm_handlers.lmResultsHandler(rec.get()); break;
    case 49: ftm_handlers.ftmCmd49Handler(rec.get()); break;
    case 51: ftm_handlers.ftmCmd51Handler(rec.get()); break;
    case 5: ftm_handlers.rxGainCal_chain(rec.get()); break;
    case 7: ftm_handlers.rxGainCal(rec.get()); break;
    case 223: ftm_handlers.rxGainCal_resultHandler(rec.get()); break;
    case 205: ftm_handlers.cust_cal_dbg_print(rec.get(), 0); break;
    case 121: ftm_handlers.NEWXTALCALPROCHandler(rec.get()); break;
    case 137: ftm_handlers.dfsTestHandler(rec.get()); break;
    case 141: ftm_handlers.spectralCaptureHandler(rec.get()); break;
    case 145:
        capture_first(code, data, size);
        ftm_handlers.dfsPulseReadHandler(rec.get());
        break;
    case 143:
        capture_first(code, data, size);
        ftm_handlers.spectralReadHandler(rec.get());
        break;
    case 248: ftm_handlers.WsiConfigHandler(rec.get()); break;
    case 249: ftm_handlers.mloDoorbellHandler(rec.get()); break;
    /* The calibration handlers. */
    case 102: ftm_handlers.nfCalHandler(rec.get()); break;
    case 127: ftm_handlers.nfCalSaveHandler(rec.get()); break;
    case 159: ftm_handlers.tpcPwrOffsetHandler(rec.get()); break;
    case 196: ftm_handlers.TpcSetCalFreqHandler(rec.get()); break;
    case 225: ftm_handlers.skipCalDbRegenHandler(rec.get()); break;
    case 227: ftm_handlers.calDbRegenHandler(rec.get()); break;
    case 163: ftm_handlers.tpcCalChanHandler(rec.get()); break;
    case 179: ftm_handlers.opcStubHandler(); break;
    case 32: ftm_handlers.ftmGetTgtPwrHandler(rec.get()); break;
    default: ftm_handlers.ftmSelectorHandler(code == 61 ? 0 : code == 65 ? 2 : 1); break;
    }
    for (int i = 0; i < 64 && tcmd_stop_cb != nullptr; i++)
        tcmd_stop_cb();
    rt.run_to(virtual_rt0::now_us() + 70'000'000ull);
    ftm_rx_testing_engine(nullptr);
    ftm_testing_reset_all();
    rt.leave();
    s->num_pdevs = 0;
    s->pdevs[0] = nullptr;
    return 0;
}
