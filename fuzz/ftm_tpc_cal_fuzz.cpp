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
#include "fuzz/ftm_fuzz_rig.h"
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

void check_request(ftm_phy_rec *ctx, TCMD_CONT_TX *r)
{
    if (ctx != &tcmdCtx.phys[0] || r != &tcmdContTx[0])
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ftm_fuzz_rig::once(g_arena0, sizeof g_arena0);
    if (size < 1)
        return 0;
    ftm_fuzz_rig::fresh_arena(g_arena, sizeof g_arena);
    virtual_rt0::Thread rt;
    if (!rt.enter())
        abort();
    ftm_fuzz_rig::lay(g_pdev, g_phy, 1);
    wal_soc *s = wal_soc_get();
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
