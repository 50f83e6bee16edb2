/*
 * The PHY calibrations' share of a channel switch: one combined FDMT
 * calibration run (the delay search over 401 candidates on the tones of
 * the class) and one RxDCO run against the hardware model, beside the
 * model's own recipe for each (the FDMT block's DFT of the played
 * waveform, the RxDCO result words).  icount.py splits each operation's
 * instructions into firmware and model.  Each checks that it ran the path
 * its name says.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_cal.h"
#include "hw/hw_phy_regs.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/phycal.h"
#include "phy/phydev.h"

namespace {

phyInput make_input(uint8_t bwCode)
{
    phyInput in{};
    in.bandCode = 1;
    in.bwCode = bwCode;
    in.rxChMask = 1;
    in.txChMask = 1;
    phyWr32(in.phyBase, PHY0_BASE);
    in.band_center_freq1[0] = (uint8_t)2412;
    in.band_center_freq1[1] = (uint8_t)(2412 >> 8);
    return in;
}

/* The model, the image's band and the virtual clock for the span of a
 * benchmark. */
struct cal_scope {
    uint32_t band = kora_thread_ucb()[KORA_UCB_BAND];
    bool clock = kora_sim::virtual_clock();
    bool ok;
    cal_scope()
    {
        kora_ucb_set(KORA_UCB_BAND, PHYDEV_BAND_24G);
        kora_sim::set_virtual_clock(true);
        hw_model::reset();
        ok = hw_phy_regs::install() && hw_phy_cal::install();
        phycal_forget();
        hw_model::poke(PHY0_BASE + 0x48000u, 1u << 5);
        hw_model::poke(PHY0_BASE + 0x290220u, 1u << 9);
    }
    ~cal_scope()
    {
        hw_phy_cal::uninstall();
        hw_phy_regs::uninstall();
        phycal_forget();
        hw_model::reset();
        kora_sim::set_virtual_clock(clock);
        kora_ucb_set(KORA_UCB_BAND, band);
    }
};

BENCH_OP uint32_t bench_op_phycal_combined_run(phyInput *in, uint8_t *fi) { return phyPdlCalRun(in, fi, nullptr, 14); }
BENCH_OP uint32_t bench_op_phycal_rxdco_run(phyInput *in, uint8_t *ci, uint8_t *save)
{
    return phyPdlCalRun(in, ci, save, 0);
}
/* The model alone: one recipe of the calibration block and its hook. */
BENCH_OP uint32_t bench_op_phycal_model_recipe(void)
{
    hwio_write(PHY0_BASE + 0x291900u, hwio_read(PHY0_BASE + 0x291900u) | (1u << 6));
    return hwio_read(PHY0_BASE + 0x291900u);
}

void combined(benchmark::State &state, uint8_t bwCode)
{
    cal_scope s;
    hw_phy_cal::fdmt_loopback(23, 0.01, 0, 64);
    phyInput in = make_input(bwCode);
    std::vector<uint8_t> fi(192, 0);
    uint32_t rc = 1;
    for (auto _ : state) {
        fi[0] = 1;
        rc &= bench_op_phycal_combined_run(&in, fi.data());
    }
    if (!s.ok || rc != 1 || hw_phy_cal::recipes(hw_phy_cal::recipe::cal) == 0)
        state.SkipWithError("the combined calibration did not run to success on the model");
}
void BM_PhyCalCombinedRun20(benchmark::State &state) { combined(state, 0); }
void BM_PhyCalCombinedRun40(benchmark::State &state) { combined(state, 1); }
BENCHMARK(BM_PhyCalCombinedRun20)->Iterations(5);
BENCHMARK(BM_PhyCalCombinedRun40)->Iterations(5);

void BM_PhyCalModelFdmtRecipe(benchmark::State &state)
{
    cal_scope s;
    phyInput in = make_input(0);
    std::vector<uint8_t> fi(192, 0);
    fi[0] = 1;
    phyPdlCalRun(&in, fi.data(), nullptr, 14); /* leaves the block programmed */
    hw_model::poke(PHY0_BASE + 0x291AC0u, hw_model::peek(PHY0_BASE + 0x291AC0u) | 1u);
    hw_phy_cal::fdmt_loopback(23, 0.01, 0, 64);
    const uint32_t before = hw_phy_cal::recipes(hw_phy_cal::recipe::cal);
    for (auto _ : state)
        if (bench_op_phycal_model_recipe() & (1u << 6))
            state.SkipWithError("the recipe did not end");
    if (!s.ok || hw_phy_cal::recipes(hw_phy_cal::recipe::cal) == before)
        state.SkipWithError("the model ran no recipe");
}
BENCHMARK(BM_PhyCalModelFdmtRecipe)->Iterations(5);

void dco_hook(void)
{
    hw_phy_cal::on_done([](hw_phy_cal::recipe, uint32_t) {
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t g = 0; g < 6; g++) {
                const uint32_t mem = c == 0 ? hw_phy_cal::CALINFO0 : hw_phy_cal::CALINFO1;
                hw_model::poke(mem + 16u * g, 1u | (200u << 1) | (300u << 11));
                hw_model::poke(mem + 16u * g + 4u, 0);
            }
    });
}

void BM_PhyCalRxDcoRun(benchmark::State &state)
{
    cal_scope s;
    dco_hook();
    phyInput in = make_input(1);
    std::vector<uint8_t> ci(16, 0), lut(2050, 0);
    uint8_t save[16] = {};
    ci[0] = 1;
    phyWr32(&ci[8], (uint32_t)(uintptr_t)lut.data());
    uint32_t rc = 1;
    for (auto _ : state)
        rc &= bench_op_phycal_rxdco_run(&in, ci.data(), save);
    if (!s.ok || rc != 1 || (lut[1024] | (lut[1025] << 8)) != 456)
        state.SkipWithError("the RxDCO calibration did not fill its table from the model");
}
BENCHMARK(BM_PhyCalRxDcoRun)->Iterations(8);

void BM_PhyCalModelDcoRecipe(benchmark::State &state)
{
    cal_scope s;
    dco_hook();
    for (auto _ : state)
        if (bench_op_phycal_model_recipe() & (1u << 6))
            state.SkipWithError("the recipe did not end");
    if (!s.ok || hw_phy_cal::recipes(hw_phy_cal::recipe::cal) == 0)
        state.SkipWithError("the model ran no recipe");
}
BENCHMARK(BM_PhyCalModelDcoRecipe)->Iterations(8);

}  // namespace
