// libFuzzer target of the transmit power calibration: the input, repeated
// over the whole measured input (band configurations with their channel,
// chain and point counts, chain masks, gain indexes, GLUT and PLUT
// targets, green-TX groups, and every channel's measured powers and PDADC
// readings), runs the data generation, plain and green-TX; then the
// one-point calibration starts with the input's first bytes as its
// request and takes the input's byte pairs as measurements, the
// transmission's stops running their after-stop operations.  Every reply
// must be a whole test message the host peer decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ftm/ftm_testing.h"
#include "ftm/ftm_tpc_gen.h"
#include "ftm/ftm_tpc_onepoint.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_tx.h"
#include "host/ftm_host.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
alignas(64) uint8_t g_arena0[1u << 20];
wal_pdev g_pdev;
phyrf_phy_ctx g_phy;
tpc_gen_input g_in;

void check_segment(tcmd_ctx *, uint16_t len, const uint8_t *data)
{
    if (len < 28 || len > 28 + 2176)
        abort();
    host::tlv2_rsp_seg s;
    std::string why;
    if (!host::tlv2_rsp_seg_decode(data, len, s, &why))
        abort();
    if (s.count > 1)
        return;
    host::tlv2_msg m;
    if (!host::tlv2_stream_decode(s.payload.data(), s.payload.size(), m, &why))
        abort();
}

void check_request(ftm_phy_rec *ctx, TCMD_CONT_TX *r)
{
    if (ctx != &tcmdCtx.phys[0] || r != &tcmdContTx[0])
        abort();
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
    virtual_rt0::Thread rt;
    if (!rt.enter())
        abort();
    ftm_testing_reset_all();
    tcmdCtx.tx_op = check_segment;
    wal_soc *s = wal_soc_get();
    g_pdev = {};
    g_pdev.phy = &g_phy;
    g_pdev.mac_active = 1;
    s->num_pdevs = 1;
    s->pdevs[0] = &g_pdev;
    tcmdInit();
    tcmd_tx_testing_engine(check_request);

    uint8_t *in = reinterpret_cast<uint8_t *>(&g_in);
    for (size_t i = 0; i < sizeof g_in; i++)
        in[i] = data[i % size];
    const uint32_t v = tpcCal_genCalData(&g_phy, &g_in);
    if (v != TPC_GEN_RESULT_OK && v != TPC_GEN_RESULT_NONLINEAR)
        abort();

    uint8_t req[64] = {};
    memcpy(req, data, size < sizeof req ? size : sizeof req);
    tpcOnepointCal_start(req);
    for (size_t i = 0; i + 4 <= size && i < 4 * 200; i += 4) {
        int16_t p[2];
        memcpy(p, data + i, sizeof p);
        tpcOnepointCal_measPower(0, p);
    }
    ftm_testing_reset_all();
    rt.leave();
    s->num_pdevs = 0;
    s->pdevs[0] = nullptr;
    return 0;
}
