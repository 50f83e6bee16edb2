// libFuzzer target of the factory test's handlers with random parameter
// records: the first byte picks a command (fuzz/ftm_handlers_codes.h:
// register read, transmit,
// memory write and read, DPD reset, the selector commands, the receive
// test and its status, the device reset, the pattern check, the receive
// gain start, report, read-back and debug, the crystal), the rest is
// the second byte's flags say whether the MAC is active, the PHY busy and a
// board-data image laid; the rest is its packed record as the TLV2
// processor would hand it, in a heap block
// of exactly the layout's size.  The transmit handler hands its requests
// to a checking engine; a transmit list is stepped by its stop callback
// until it ends.  Every reply must be a whole test message the host peer
// decodes, checksum included (the first segment of a longer one its
// header and checksum).  Register writes are left out: they reach
// the hardware model's engines, which are not under test here.  The LM
// entry list's commands, the transmit status and the delayed
// acknowledgements follow; a start finds no list (each input is one
// command), so no walk's timer is armed.  The board-data, eFuse, version
// and CTL commands run over a fresh board-data image (or none), whose
// reads, writes and exception edits must stay inside it.  The noise-floor
// storage writes an image with every band, and the noise-floor getters
// then read it back for a channel the input names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ftm/ftm_dfs.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_spectral.h"
#include "ftm/ftm_testing.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "fuzz/ftm_fuzz_rig.h"
#include "fuzz/ftm_handlers_codes.h"
#include "host/bdf_image.h"
#include "host/ftm_host.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bdf_rxnf.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_ctx.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/virtual_rt0.h"
#include "types/wal_channel.h"
#include "wal/wal_dfs.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
alignas(64) uint8_t g_arena0[1u << 20];
wal_pdev g_pdev;
phyrf_phy_ctx g_phy;

/* The engine's view of a request the handler built. */
void check_request(ftm_phy_rec *ctx, TCMD_CONT_TX *r)
{
    if (ctx != &tcmdCtx.phys[0] || r != &tcmdContTx[0])
        abort();
    if ((r->mode & 0xFFu) == 10 || ((r->mode & 0xFFu) != 0 && r->chainMask == 0))
        abort();
    /* The engine's pure steps on the host's values: a rate within its
     * class, duty-cycle times within their limits. */
    uint32_t bw = 0;
    const uint16_t rc = tcmd_rate_word_req(*r, &bw);
    if (bw > 4 || wal_rc_nss(rc) > 7)
        abort();
    const tcmd_duty_rec d = ftm_txoff_dur_calc(*r, r->aifs);
    if (d.txTime < TCMD_DUTY_TX_MIN_US || d.txTime > TCMD_DUTY_TX_MAX_US || d.duty < TCMD_DUTY_MIN ||
        d.duty > TCMD_DUTY_MAX || d.pktLen > r->pktSz)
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

/* The board-data image the board-data and CTL commands read and edit,
 * laid afresh from the builder's bytes for each input. */
std::vector<uint8_t> &pristine_image()
{
    static std::vector<uint8_t> img = host::bdf_image(0);
    return img;
}
std::vector<uint8_t> g_image;
/* An image with every band section, which the noise-floor storage writes
 * into. */
const std::vector<uint8_t> &band_image()
{
    static const std::vector<uint8_t> img = host::bdf_builder(7).build();
    return img;
}

/* The noise-floor getters over what the storage left, for a channel the
 * input names (primary, centre and mode from its record bytes): each
 * writes only the rows it is given, sized exactly. */
void read_back_nf(const uint8_t *rec, size_t n, uint8_t mode)
{
    wal_channel c{};
    c.mhz = n >= 2 ? (uint16_t)(rec[0] | rec[1] << 8) : 5180;
    c.band_center_freq1 = n >= 4 ? (uint16_t)(rec[2] | rec[3] << 8) : c.mhz;
    c.band_center_freq2 = (mode & 0x80u) ? 5775 : 0;
    c.phy_mode = mode & 0x3Fu;
    c.flags = mode & 0x40u ? 1u : 0u;
    for (uint32_t bytes : {PHYRF_BDF_FNF_ROW_SHORT, PHYRF_BDF_FNF_ROW_LONG}) {
        std::unique_ptr<uint8_t[]> rows(new uint8_t[PHYRF_BDF_FNF_CHAINS * bytes]);
        phyrf_bdf_GetForcedNfCal4Chan(&g_phy, &c, rows.get(), bytes);
    }
    std::unique_ptr<uint32_t[][PHYRF_BDF_NF_SEGMENTS]> nf(new uint32_t[PHYRF_BDF_FNF_CHAINS][PHYRF_BDF_NF_SEGMENTS]());
    const uint8_t map[PHYRF_BDF_FNF_CHAINS] = {(uint8_t)(mode & 1u), (uint8_t)(mode >> 1 & 3u)};
    phyrf_bdf_Get20MhzNfPerChain(&g_phy, &c, map, nf.get());
    std::unique_ptr<uint8_t[]> mask(new uint8_t[PHYRF_BDF_NF_SEGMENTS]);
    phyrf_bdf_GetNfSegmentMask(&g_phy, &c, mask.get(), PHYRF_BDF_NF_SEGMENTS);
}

/* Runs the board-data and CTL commands' handlers; false for another
 * code. */
bool run_bdf_ctl(uint32_t code, uint8_t *rec)
{
    switch (code) {
    case 96: ftm_handlers.efuseReadHandler(rec); return true;
    case 98: ftm_handlers.efuseWriteHandler(rec); return true;
    case 100: ftm_handlers.ftmCmd100Handler(); return true;
    case 104: ftm_handlers.regOverrideHandler(rec); return true;
    case 105: ftm_handlers.bdGetSizeHandler(); return true;
    case 107: ftm_handlers.bdReadHandler(rec); return true;
    case 109: ftm_handlers.xtalValueHandler(rec); return true;
    case 147: ftm_handlers.otpWriteHandler(rec); return true;
    case 169: ftm_handlers.bdWriteHandler(rec); return true;
    case 170: ftm_handlers.modifyBDFOTPFlagsHandler(rec); return true;
    case 176: ftm_handlers.eepromWriteHandler(rec); return true;
    case 177: ftm_handlers.eepromReadHandler(rec); return true;
    case 188: ftm_handlers.SetBDFVersionHandler(rec); return true;
    case 189: ftm_handlers.GetBDFVersionHandler(rec); return true;
    case 207: ftm_handlers.getCtlExceptionTableSizeHandler(); return true;
    case 209: ftm_handlers.getCtlExceptionValueHandler(rec); return true;
    case 211: ftm_handlers.setCtlExceptionValueHandler(rec); return true;
    case 212: ftm_handlers.setCtlInfoHandler(rec); return true;
    case 213: ftm_handlers.getCtlInfoHandler(rec); return true;
    case 215: ftm_handlers.getCtlSupportedInfoHandler(rec); return true;
    case 217: ftm_handlers.getCtlSupportedChannsHandler(rec); return true;
    case 219: ftm_handlers.setCtlTpcTestScreenHandler(rec); return true;
    case 221: {
        /* A two-chain screen first, so that power sets exist. */
        std::vector<uint8_t> screen(ftm_vocab::layout_bytes(*ftm_vocab::layout_find(219)), 0);
        ftm_handlers.getCtlSupportedInfoHandler(rec);
        ftm_handlers.setCtlTpcTestScreenHandler(screen.data());
        ftm_handlers.getCtlTpcFtmDataHandler(rec);
        return true;
    }
    case 229: ftm_handlers.getCtlTpcFtmDataStandaloneHandler(rec); return true;
    case 173: ftm_handlers.bdfRecord2ReadHandler(rec); return true;
    case 241: ftm_handlers.bdfRecordReadHandler(rec); return true;
    default: return false;
    }
}

/* A capture of the pulses or of the spectrum ahead of a readout, with
 * the pulses the record's first byte counts. */
void capture_first(uint32_t code, const uint8_t *data, size_t size)
{
    const uint32_t cap = code == FTM_CMD_DFS_READ ? FTM_CMD_DFS_TEST : FTM_CMD_SPECTRAL_CAPTURE;
    const ftm_vocab::layout_def *l = ftm_vocab::layout_find(cap);
    std::unique_ptr<uint8_t[]> c(new uint8_t[ftm_vocab::layout_bytes(*l)]());
    if (code == FTM_CMD_DFS_READ) {
        ftm_handlers.dfsTestHandler(c.get());
        uint32_t rep[WAL_DFS_PULSE_WORDS] = {};
        for (uint32_t k = 0; k < (size > 2 ? data[2] : 0u); k++) {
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
    ftm_fuzz_rig::once(g_arena0, sizeof g_arena0);
    if (size < 2)
        return 0;
    using namespace ftm_handlers_fuzz;
    const uint8_t flags = data[1];
    ftm_fuzz_rig::fresh_arena(g_arena, sizeof g_arena);
    /* The handlers' timers (captures, waits) run on a virtual clock. */
    virtual_rt0::Thread rt;
    if (!rt.enter())
        abort();
    ftm_fuzz_rig::lay(g_pdev, g_phy, flags & k_flag_mac_off ? 0u : 1u);
    wal_soc *s = wal_soc_get();
    tcmd_tx_testing_engine(check_request);
    ftm_rx_testing_engine(check_rx);
    const uint32_t code = k_codes[data[0] % k_code_count];
    const ftm_vocab::layout_def *l = ftm_vocab::layout_find(code);
    const uint32_t n = l != nullptr ? ftm_vocab::layout_bytes(*l) : 0u;
    std::unique_ptr<uint8_t[]> rec(new uint8_t[n ? n : 1]);
    memset(rec.get(), 0, n ? n : 1);
    memcpy(rec.get(), data + 2, size - 2 < n ? size - 2 : n);
    /* The stream carried the bytes of each field the input reaches (the
     * handlers that copy a host's bytes bound themselves by them). */
    ftm_tlv2_testing_received(0, 0);
    for (uint32_t i = 0, at = 0; l != nullptr && i < l->n_fields; i++) {
        const uint32_t fb = ftm_vocab::field_bytes(l->fields[i]);
        const uint32_t got = size - 2 > at ? (uint32_t)(size - 2) - at : 0u;
        if (got != 0)
            ftm_tlv2_testing_received(l->fields[i].id, got < fb ? got : fb);
        at += fb;
    }
    ftmPhyBusyMask = flags & k_flag_phy_busy ? 2u : 0u;
    /* Half the inputs run without a board-data image. */
    g_image = pristine_image();
    if (flags & k_flag_bdf_image)
        phyrf_bdf_view_override(g_image.data(), (uint32_t)g_image.size());
    const bool bdf_ctl = run_bdf_ctl(code, rec.get());
    switch (bdf_ctl ? 0u : code) {
    case 0: break;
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
    case 203: ftm_handlers.cust_cal_dbg_print(rec.get(), 1); break;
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
    case 63: ftm_handlers.ackHandler(rec.get()); break;
    case 69: ftm_handlers.setPhyRfModeHandler(rec.get()); break;
    case 78: ftm_handlers.genericUtfCmdHandler(rec.get()); break;
    case 184: ftm_handlers.PHYDBGdump2Handler(rec.get()); break;
    case 82: ftm_handlers.PHYDBGdumpHandler(rec.get()); break;
    case 10005: ftm_handlers.loopbackHandler(rec.get()); break;
    case 92: ftm_handlers.phyDbgReadHandler(rec.get()); break;
    case 183: ftm_handlers.phyDbgCaptureTrigHandler(rec.get()); break;
    case 59: ftm_handlers.bitWidthHandler(rec.get()); break;
    case 84: ftm_handlers.phyDbgWriteHandler(rec.get()); break;
    case 86: ftm_handlers.calRunHandler(rec.get()); break;
    case 88: ftm_handlers.combCalGroupHandler(rec.get()); break;
    case 90: ftm_handlers.phyDbgKind6Handler(rec.get()); break;
    case 94: ftm_handlers.phyDbgKind8Handler(rec.get()); break;
    case 113: ftm_handlers.txGainCtrlHandler(rec.get()); break;
    case 181: ftm_handlers.phyDbgCaptureCfgHandler(rec.get()); break;
    case 182: ftm_handlers.phyDbgCaptureCfg2Handler(rec.get()); break;
    case 10007: ftm_handlers.phyDebugModeHandler(rec.get()); break;
    case 1: ftm_handlers.tpcCALScheme(rec.get()); break;
    case 3: ftm_handlers.tpcCal_measPower(rec.get()); break;
    /* The calibration handlers. */
    case 102: ftm_handlers.nfCalHandler(rec.get()); break;
    case 127:
        g_image = band_image();
        phyrf_bdf_view_override(g_image.data(), (uint32_t)g_image.size());
        ftm_handlers.nfCalSaveHandler(rec.get());
        read_back_nf(data + 2, size - 2, data[1]);
        break;
    case 159: ftm_handlers.tpcPwrOffsetHandler(rec.get()); break;
    case 196: ftm_handlers.TpcSetCalFreqHandler(rec.get()); break;
    case 225: ftm_handlers.skipCalDbRegenHandler(rec.get()); break;
    case 227: ftm_handlers.calDbRegenHandler(rec.get()); break;
    case 163: ftm_handlers.tpcCalChanHandler(rec.get()); break;
    case 165: ftm_handlers.tpcTgtPwrHandler(rec.get()); break;
    case 149: ftm_handlers.GetDpdLoopbackInfoHandler(rec.get()); break;
    case 179: ftm_handlers.opcStubHandler(); break;
    case 32: ftm_handlers.ftmGetTgtPwrHandler(rec.get()); break;
    case 111: ftm_handlers.calBytesHandler(rec.get()); break;
    case 155: ftm_handlers.perChainForcedPwrHandler(rec.get()); break;
    case 167: ftm_handlers.tpcCalParamHandler(rec.get()); break;
    case 30: ftm_handlers.ftmPhyQueryHandler(rec.get()); break;
    case 38: ftm_handlers.ftmPhyOptionHandler(rec.get()); break;
    case 186: ftm_handlers.opcCalPointHandler(rec.get()); break;
    case 129: ftm_handlers.ofdmaTonePlanHandler(rec.get()); break;
    case 233: ftm_handlers.ftmAniHandler(rec.get()); break;
    case 231: ftm_handlers.auxRxStatusHandler(rec.get()); break;
    case 45: ftm_handlers.ftmCmd45Handler(rec.get()); break;
    case 47: ftm_handlers.ftmCmd47Handler(rec.get()); break;
    case 243: ftm_handlers.xFEMLowVoltageModeCtrl(rec.get()); break;
    default: ftm_handlers.ftmSelectorHandler(code == 61 ? 0 : code == 65 ? 2 : 1); break;
    }
    for (int i = 0; i < 64 && tcmd_stop_cb != nullptr; i++)
        tcmd_stop_cb();
    rt.run_to(virtual_rt0::now_us() + 70'000'000ull);
    ftm_rx_testing_engine(nullptr);
    phyrf_bdf_view_override(nullptr, 0);
    phyrf_ctl_forget();
    ftm_testing_reset_all();
    /* The ANI poll timer an ANI command armed lies on this input's
     * thread list, which the next input does not have. */
    phyrf_ani_loop_reset();
    rt.leave();
    s->num_pdevs = 0;
    s->pdevs[0] = nullptr;
    return 0;
}
