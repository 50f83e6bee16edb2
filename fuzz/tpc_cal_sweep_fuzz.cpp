// libFuzzer target of the transmit power calibration's sweep: the input
// lays out the board data the transceiver answers (channel counts and
// lists, calibration points, power estimates, chain masks, power-save
// settings, green-TX groups, one-point channels, the PDADC mode and
// readings, the saturation relax value), then the start request's user
// chain mask, then any number of measurements (two powers each) the host
// sends, in order, also after the result, with new starts of any scheme
// and user chain mask between them.  Every reply must be a whole
// test message the host peer decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftm/ftm_testing.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/ftm_tpc_cal.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_tx.h"
#include "fuzz/ftm_fuzz_rig.h"
#include "host/ftm_host.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/tpc_board.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
alignas(64) uint8_t g_arena0[1u << 20];
wal_pdev g_pdev;
phyrf_phy_ctx g_phy;
tpc_cal_rig::board_trx g_trx;

struct reader {
    const uint8_t *p;
    size_t n;
    uint8_t u8() { return n != 0 ? (n--, *p++) : 0u; }
    uint16_t u16() { return (uint16_t)(u8() | u8() << 8); }
};

void lay_board(reader &r)
{
    tpc_cal_rig::board &b = tpc_cal_rig::g_board;
    b = tpc_cal_rig::board{};
    b.fbin = (r.u8() & 1u) != 0;
    for (uint32_t band = 0; band < TPC_CAL_BANDS; band++) {
        const uint32_t nc = r.u8() % 100u;
        const uint16_t base = band == TPC_CAL_BAND_2G ? 2412 : band == TPC_CAL_BAND_5G ? 5180 : 5955;
        for (uint32_t i = 0; i < nc; i++) {
            const uint8_t v = r.u8();
            b.chans[band].push_back(v == 0xFF ? (uint16_t)0xFFFF : (uint16_t)(base + 5 * (v % 64)));
            b.bins[band].push_back(v);
        }
        b.pts[band].num = r.u8();
        const uint8_t g0 = r.u8();
        for (uint32_t i = 0; i < TPC_CAL_POINTS; i++)
            b.pts[band].gainIdx[i] = (uint8_t)(g0 + i);
        b.pts[band].glutTgtPwr[0] = (int16_t)r.u16();
        b.est[band].num = r.u8();
        b.psat[band] = r.u8();
        b.psMode[band] = r.u8() & 1u;
        b.psSwitch[band] = r.u8();
    }
    b.chainMask[0] = r.u8() & 7u;
    b.chainMask[1] = r.u8() & 7u;
    for (uint32_t f = 0; f < 2; f++) {
        b.gtx[f] = r.u8() & 1u;
        for (uint32_t g = 0; g < 4; g++) {
            b.gainGrp[f][g] = (uint64_t)r.u16() << (r.u8() % 48);
            b.glutGrp[f][g] = r.u16();
        }
        b.glutInfo[f] = r.u8();
    }
    for (uint16_t &c : b.opc.g5)
        c = (r.u8() & 1u) != 0 ? (uint16_t)(5180 + r.u8()) : (uint16_t)0xFFFF;
    b.pdadcMode = r.u8() & 1u;
    b.pdadc[0] = r.u8();
    b.pdadc[1] = r.u8();
}

void send(uint32_t code, const std::vector<std::pair<uint32_t, uint32_t>> &fields)
{
    namespace v = ftm_vocab;
    std::vector<uint8_t> rec(v::layout_bytes(*v::layout_find(code)), 0);
    for (const auto &[id, value] : fields) {
        /* The measurement's two powers are one 4-byte field. */
        const uint32_t at = v::field_offset(code, id), w = id == 8 ? 4u : v::type_width(v::parm_find(id)->type);
        for (uint32_t i = 0; i < w && at + i < rec.size(); i++)
            rec[at + i] = (uint8_t)(value >> (8 * i));
    }
    if (code == FTM_CMD_TPC_CAL_START)
        ftm_handlers.tpcCALScheme(rec.data());
    else
        ftm_handlers.tpcCal_measPower(rec.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ftm_fuzz_rig::once(g_arena0, sizeof g_arena0);
    ftm_fuzz_rig::fresh_arena(g_arena, sizeof g_arena);
    virtual_rt0::Thread rt;
    if (!rt.enter())
        abort();
    ftm_fuzz_rig::lay(g_pdev, g_phy, 1);
    wal_soc *s = wal_soc_get();
    HcaHwComponent *saved = hcaComponentTable[HCA_COMP_TRX];
    g_trx.next = nullptr;
    hcaComponentTable[HCA_COMP_TRX] = &g_trx;
    tpc_cal_rig::g_frames.clear();
    reader r{data, size};
    lay_board(r);
    const uint16_t chains = r.u8() == 0xFF ? 0xFFu : r.u16();
    send(FTM_CMD_TPC_CAL_START, {{384, 0}, {388, chains}});
    for (uint32_t i = 0; i < 4000 && r.n >= 4; i++) {
        /* A selector byte 0xFE starts a calibration again, in the middle
         * of the one running, with any scheme and user chain mask. */
        if (r.p[0] == 0xFE) {
            (void)r.u8();
            const uint8_t scheme = r.u8();
            send(FTM_CMD_TPC_CAL_START, {{384, scheme}, {388, r.u16()}});
            tpc_cal_rig::g_frames.clear();
            continue;
        }
        const uint16_t a = r.u16(), b = r.u16();
        send(FTM_CMD_TPC_CAL_MEAS, {{8, (uint32_t)a | (uint32_t)b << 16}});
        tpc_cal_rig::g_frames.clear();
    }
    hcaComponentTable[HCA_COMP_TRX] = saved;
    rt.run_to(virtual_rt0::now_us() + 1'000'000ull);
    ftm_testing_reset_all();
    rt.leave();
    s->num_pdevs = 0;
    s->pdevs[0] = nullptr;
    return 0;
}
