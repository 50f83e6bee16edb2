/*
 * Memory DPD training on the capture of a memory-polynomial amplifier:
 * the kernel settings and delays, the state sequence in software and with
 * the accelerator model (done, busy, slow read), the refill a receive-IQ
 * mask beyond the accelerator's needs, the coefficients against an
 * independent double-precision fit, and the outputs the tables take.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chips/int/edpd.h"
#include "hw/hw_edpd_acc.h"
#include "hw/hw_model.h"
#include "kora/kora_sim.h"
#include "phy/phypaprd.h"
#include "tests/support/log_records.h"
#include "tests/support/memdpd_rig.h"
#include "tests/support/paprd_frames.h"

namespace {

using memdpd_rig::cplx;

class PaprdMemTrain : public memdpd_rig::fixture {};

std::vector<uint32_t> trace()
{
    const dpdMemTrain *c = phy_dev_MemDpdCtx();
    return std::vector<uint32_t>(c->trace, c->trace + c->traceLen);
}

TEST_F(PaprdMemTrain, StoredSetDelaysAndTheMemorylessSetBeyondIndexSeven)
{
    const uint32_t at = log_records::mark();
    phy_dev_LoadKernelSetting(0);
    phy_dev_MemDpdSetDelays();
    const dpdMemTrain *c = phy_dev_MemDpdCtx();
    const int8_t want[7] = {6, 5, 7, 8, 9, 10, 11};
    EXPECT_EQ(0, memcmp(c->delay_ddr, want, 7));
    EXPECT_EQ(c->coef_taps_training, 22u);
    EXPECT_EQ(c->start_pt, 11);
    EXPECT_EQ(c->stop_pt, 3072 - 5);
    EXPECT_TRUE(
        log_records::of(at, "can't find the kernel setting for the Band/Ch/CBW mode, use memless setting \n").empty());
    for (const uint32_t idx : {8u, 18u, 255u}) {
        const uint32_t m = log_records::mark();
        phy_dev_LoadKernelSetting(idx);
        phy_dev_MemDpdSetDelays();
        EXPECT_EQ(
            log_records::of(m, "can't find the kernel setting for the Band/Ch/CBW mode, use memless setting \n").size(),
            1u)
            << idx;
        EXPECT_EQ(c->coef_taps_training, 5u) << idx;
    }
}

TEST_F(PaprdMemTrain, StateSequenceInSoftwareWithTheAcceleratorAndWithTheSelfEqualiser)
{
    struct row {
        uint8_t acc, selfEql;
        uint32_t done_after;
        bool slow;
        std::vector<uint32_t> states;
        bool timeout;
    };
    const uint32_t never = hw_edpd_acc::NEVER;
    for (const row &r : {row{0, 0, 1, false, {5, 4, 6, 7, 8, 9, 0}, false},
                         row{1, 0, 3, false, {5, 4, 10, 8, 9, 0}, false},
                         row{1, 0, never, false, {5, 4, 10, 6, 7, 8, 9, 0}, true},
                         row{1, 0, 2, true, {5, 4, 10, 6, 7, 8, 9, 0}, true},
                         row{0, 1, 1, false, {11, 1, 2, 3, 5, 6, 7, 8, 9, 0}, false}}) {
        hw_phy_paprd::memory_capture(cap_, memdpd_rig::amplifier(), 0.22, 7);
        ASSERT_TRUE(hw_edpd_acc::install());
        hw_edpd_acc::done_after(r.done_after);
        hw_edpd_acc::slow_read(r.slow);
        phy_paprd_settings()->edpdHwAcc = r.acc;
        phy_paprd_settings()->edpdSelfEqualizerEnable[0] = r.selfEql;
        const uint32_t at = log_records::mark();
        ASSERT_EQ(phy_dev_MemDpdTrain(in_.p()), 1u);
        EXPECT_EQ(trace(), r.states) << (int)r.acc << " " << r.done_after;
        /* The trace the log keeps: each change once, from the state before. */
        const auto changes = log_records::of(at, "Stat from %d to %d");
        ASSERT_EQ(changes.size() + 1, r.states.size());
        for (size_t i = 0; i < changes.size(); i++)
            EXPECT_EQ(changes[i], (std::vector<uint32_t>{r.states[i], r.states[i + 1]}));
        EXPECT_EQ(log_records::of(at, "HW ACCELERATOR TIME OUT! TRY pure SW post processing").size(),
                  r.timeout ? 1u : 0u);
        EXPECT_EQ(log_records::of(at, "buff refill for selfeql\n").size(), r.selfEql ? 1u : 0u);
        EXPECT_EQ(hw_edpd_acc::starts(), r.acc ? 1u : 0u);
        if (r.acc) {
            EXPECT_EQ(hw_edpd_acc::status_at_start(), 0x100u);
            EXPECT_EQ(hw_model::peek(EDPD_CAL_ACC_CTRL_0_L), (uint32_t)memdpd_rig::kBus);
            EXPECT_EQ(hw_model::peek(EDPD_CAL_ACC_CTRL_0_U), 0x1B010000u);
        }
        if (r.selfEql) {
            /* The equaliser of a loop-back without distortion of its own is
             * near one unit middle tap (Q10). */
            const dpdMemTrain *c = phy_dev_MemDpdCtx();
            ASSERT_EQ(c->buf_len_eql, 5u);
            const int32_t mid = c->eqlTap[2].re * (1 << c->eql_nshift);
            EXPECT_NEAR(mid, 1024, 128);
        }
        EXPECT_LT(nmsex10, -30) << (int)r.acc << " " << r.done_after;
    }
    phy_paprd_settings()->edpdSelfEqualizerEnable[0] = 0;
}

/* The kernels of the memoryless polynomial (x0 |x0|^k) are nearly
 * collinear over the capture's amplitudes: their fit is held as the
 * polynomial it makes; every other kernel coefficient by itself. */
TEST_F(PaprdMemTrain, CoefficientsMatchAnIndependentFitInSoftwareAndOnTheAccelerator)
{
    const memDpdKernelSet *ks = phy_dev_MemDpdKernelSet(0);
    const std::vector<cplx> ref = memdpd_rig::reference_fit(cap_, *ks);
    const double unit = std::abs(ref[0]);
    ASSERT_GT(unit, 1500.0);
    const auto poly = [&](const auto &coef, double r) {
        cplx v = 0.0;
        for (uint32_t k = 0; k < 5; k++)
            v += coef(ks->tableRow[0][k]) * std::pow(r, (double)k);
        return v;
    };
    for (const uint8_t acc : {0, 1}) {
        hw_phy_paprd::memory_capture(cap_, memdpd_rig::amplifier(), 0.22, 7);
        phy_paprd_settings()->edpdHwAcc = acc;
        ASSERT_EQ(phy_dev_MemDpdTrain(in_.p()), 1u);
        const dpdMemTrain *c = phy_dev_MemDpdCtx();
        EXPECT_LT(nmsex10, -30) << (int)acc;
        const auto fw = [&](uint32_t k) { return cplx(c->coef[k].re, c->coef[k].im); };
        const auto rf = [&](uint32_t k) { return ref[k]; };
        for (double r = 0.0; r <= 0.75; r += 0.05)
            EXPECT_LT(std::abs(poly(fw, r) - poly(rf, r)), 0.01 * unit) << "amplitude " << r << " acc " << (int)acc;
        for (uint32_t k = 5; k < MEMDPD_KERNELS; k++)
            EXPECT_LT(std::abs(fw(k) - ref[k]), 0.006 * unit) << "kernel " << k << " acc " << (int)acc;
        /* The memoryless output is the row-0 polynomial: entry 0 is c0. */
        EXPECT_NEAR(phy_paprd_memdpd_out()->memlessI[0], c->coef[0].re, 1.0);
        EXPECT_NEAR(phy_paprd_memdpd_out()->memlessQ[0], c->coef[0].im, 1.0);
    }
}

TEST_F(PaprdMemTrain, AReceiveIqMaskBeyondTheAcceleratorsTermsRefillsTheCapture)
{
    for (const uint8_t mask : {7, 15, 0x3F}) {
        hw_phy_paprd::memory_capture(cap_, memdpd_rig::amplifier(), 0.22, 7);
        ASSERT_TRUE(hw_edpd_acc::install());
        hw_edpd_acc::done_after(2);
        phy_paprd_settings()->edpdHwAcc = 1;
        phy_paprd_settings()->edpdRxIQMask[0] = mask;
        const uint32_t at = log_records::mark();
        ASSERT_EQ(phy_dev_MemDpdTrain(in_.p()), 1u);
        EXPECT_EQ(log_records::of(at, "buff refill for HWACC\n").size(), mask > 7 ? 1u : 0u) << (int)mask;
        /* A refilled capture is corrected already: the accelerator does no
         * DC removal or receive-IQ correction of its own. */
        EXPECT_EQ(hw_model::peek(EDPD_CAL_ACC_RXIQ_CTRL1_U), mask > 7 ? 0u : 1u) << (int)mask;
        EXPECT_LT(nmsex10, -30) << (int)mask;
    }
    /* An accelerator that times out after the refill: the software path
     * goes on over the corrected capture without correcting it again. */
    hw_phy_paprd::memory_capture(cap_, memdpd_rig::amplifier(), 0.22, 7);
    ASSERT_TRUE(hw_edpd_acc::install());
    hw_edpd_acc::done_after(hw_edpd_acc::NEVER);
    phy_paprd_settings()->edpdRxIQMask[0] = 15;
    const uint32_t at = log_records::mark();
    ASSERT_EQ(phy_dev_MemDpdTrain(in_.p()), 1u);
    EXPECT_EQ(log_records::of(at, "buff refill for HWACC\n").size(), 1u);
    EXPECT_EQ(log_records::of(at, "HW ACCELERATOR TIME OUT! TRY pure SW post processing").size(), 1u);
    EXPECT_EQ(phy_dev_MemDpdCtx()->rxiqOn, 0u);
    EXPECT_EQ(phy_dev_MemDpdCtx()->dcOn, 0u);
    EXPECT_LT(nmsex10, -30);
}

TEST_F(PaprdMemTrain, OutputsCarryTheSetsDelaysTapSelectionsAndStandaloneShift)
{
    const uint32_t at = log_records::mark();
    ASSERT_EQ(phy_dev_MemDpdTrain(in_.p()), 1u);
    /* Each tap selection's output line carries its value. */
    const uint8_t *sel = phy_dev_MemDpdKernelSet(0)->tapSel;
    EXPECT_EQ(log_records::of(at, "int q_for_Xq = %d"), (std::vector<std::vector<uint32_t>>{{sel[8]}}));
    EXPECT_EQ(log_records::of(at, "int q3_for_Xq1AbsXq2AbsXq3 = %d"), (std::vector<std::vector<uint32_t>>{{sel[17]}}));
    const PaprdStruct *s = phy_paprd_state();
    const memDpdKernelSet *ks = phy_dev_MemDpdKernelSet(0);
    /* 20 MHz is not the 80 MHz mode: the hardware delays are the base
     * delays unchanged. */
    for (uint32_t t = 0; t < 6; t++)
        EXPECT_EQ((int8_t)s->memDpdDelay[t], ks->baseDelay[t]) << t;
    EXPECT_EQ(0, memcmp(s->memDpdTapSel, ks->tapSel, 18));
    EXPECT_EQ(s->memDpdScaling, 256u);
    EXPECT_EQ(s->memDpd_bin_size_sel, 0u);
    /* Each standalone part is its kernel's coefficient scaled by the
     * common shift; the largest lands in 11 bits unless the shift is at
     * its limit. */
    const dpdMemTrain *c = phy_dev_MemDpdCtx();
    const int32_t shift = s->memDpd_standalone_coefShift;
    ASSERT_GE(shift, -7);
    ASSERT_LE(shift, 7);
    int32_t largest = 0;
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t w = phy_paprd_memdpd_out()->standalone[i];
        const int32_t vi = (int32_t)((w & 0xFFFu) ^ 0x800u) - 0x800,
                      vq = (int32_t)(((w >> 16) & 0xFFFu) ^ 0x800u) - 0x800;
        const uint8_t k = ks->standalone[i];
        const memDpdCplx cf = k < MEMDPD_KERNELS ? c->coef[k] : memDpdCplx{0, 0};
        const double scale = std::ldexp(1.0, -shift);
        EXPECT_NEAR(vi, std::floor(cf.re * scale), 0.0) << i;
        EXPECT_NEAR(vq, std::floor(cf.im * scale), 0.0) << i;
        largest = std::max(largest, std::max(std::abs(vi), std::abs(vq)));
    }
    if (shift != -7) {
        EXPECT_GE(largest, 1024);
        EXPECT_LE(largest, 2047);
    }
    EXPECT_NE(largest, 0);
}

}  // namespace

/* The commands of a memory training as the transceiver's PAPRD component
 * sends them: static settings, the status of the capture the training
 * block delivers, post-processing (the training), completion against the
 * NMSE limit, and the tables written into chain 0's block. */
TEST_F(PaprdMemTrain, CommandsTrainJudgeAndWriteAMemoryTable)
{
    using paprd_frames::frame;
    using paprd_frames::send;
    ASSERT_TRUE(hw_phy_paprd::install());
    frame st(5);
    st.target(0, 2, 0).at(PAPRD_FRM_TYPE, 1).at(PAPRD_FRM_TX_GAIN, 45);
    ASSERT_EQ(send(in_.p(), st), 1u);
    hw_phy_paprd::done_after(5);
    uint64_t *cap = cap_;
    hw_phy_paprd::on_done([cap] {
        hw_phy_paprd::capture(hw_phy_paprd::rapp(400.0, -300.0), 700.0, 60000, 1.0);
        hw_phy_paprd::memory_capture(cap, memdpd_rig::amplifier(), 0.22, 7);
    });
    frame reset(6), status(7), post(17), done(14), populate(9);
    send(in_.p(), reset);
    ASSERT_EQ(send(in_.p(), status), 1u);
    ASSERT_EQ(send(in_.p(), post), 1u);
    const int32_t nmse = nmsex10;
    ASSERT_LT(nmse, -300);
    /* The limit just met passes; the result is stored for the table. */
    phy_paprd_settings()->nmseLimit = (int8_t)(nmse / 10);
    uint8_t resp[PAPRD_RESP_BYTES] = {};
    EXPECT_EQ(send(in_.p(), done, resp), 1u);
    EXPECT_EQ((std::vector<uint8_t>(resp, resp + 5)), (std::vector<uint8_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(phy_paprd_state()->doneMask[0], 1u << 2);
    EXPECT_EQ(phy_paprd_state()->tableResult[0][2].nmsex10, nmse);
    ASSERT_EQ(send(in_.p(), populate), 1u);
    const uint32_t b = PHY0_BASE;
    EXPECT_EQ(hw_model::peek(b + 0x2A00A8u) & (1u << 2), 1u << 2); /* a memory table */
    EXPECT_NE(hw_model::peek(b + 0x2A0000u) & (1u << 9), 0u);      /* valid */
    const paprdMemDpdOut *o = phy_paprd_memdpd_out();
    for (uint32_t j = 0; j < PAPRD_BINS; j++)
        EXPECT_EQ(hw_model::peek(b + 0x2A01C8u + paprd_table_mem_offset(2) + 4u * j),
                  paprd_pack(o->memlessI[j], o->memlessQ[j]))
            << j;
    /* x0_abs_x1 (kernel 5 at power 3) is trained: its block is not empty. */
    uint32_t any = 0;
    for (uint32_t m = 0; m < 8; m++)
        any |= hw_model::peek(b + paprd_memlut_addr(0, 2) + 16u * m + 8u);
    EXPECT_NE(any, 0u);
    /* A limit one below the result fails the same training. */
    phy_paprd_settings()->nmseLimit = (int8_t)(nmse / 10 - 1);
    const uint32_t at = log_records::mark();
    EXPECT_EQ(send(in_.p(), done, resp), 0u);
    EXPECT_EQ(log_records::of(at, "DPD NMSE check fail : nmsex10 = %d nmselimitx10 = %d"),
              (std::vector<std::vector<uint32_t>>{{(uint32_t)nmse, (uint32_t)((nmse / 10 - 1) * 10)}}));
    /* An NMSE failure is reported by the result alone: no fail bit. */
    EXPECT_EQ(phy_paprd_state()->failMask[0], 0u);
    EXPECT_EQ(phy_paprd_state()->training_done_for_curr_table_idx, 0u);
    hw_phy_paprd::uninstall();
}

/* The capture is flushed and invalidated for the accelerator by its own
 * size, never past its 98304 bytes; a loop delay from the hardware that
 * reaches past a chunk pairs those samples with zeros and the training
 * still ends. */
TEST_F(PaprdMemTrain, CacheWorkStaysOnTheCaptureAndFarLoopDelaysReadZeros)
{
    phy_paprd_settings()->edpdHwAcc = 1;
    kora_sim::cache_log_clear();
    ASSERT_EQ(phy_dev_MemDpdTrain(in_.p()), 1u);
    const std::vector<kora_sim::cache_op> ops = kora_sim::cache_log();
    ASSERT_FALSE(ops.empty());
    for (const kora_sim::cache_op &op : ops) {
        EXPECT_EQ(op.addr, (uint32_t)(uintptr_t)cap_);
        EXPECT_EQ(op.size, MEMDPD_SAMPLES * 8u);
    }
    /* 320 MHz: the loop delay is 2 x the minimum delay + sq_idx_hw - 9. */
    struct row {
        uint8_t minDly;
        uint32_t sqIdx;
        int32_t off;
    };
    for (const row r : {row{20, 5, 36}, row{200, 31, 127}, row{0, 0, -9}}) {
        hw_phy_paprd::memory_capture(cap_, memdpd_rig::amplifier(), 0.22, 7);
        phy_paprd_settings()->edpdHwAcc = 0;
        phy_paprd_settings()->minLoopDly[0][0][4] = r.minDly;
        phy_paprd_state()->sq_idx_hw = r.sqIdx;
        in_.in.bwCode = 8;
        const uint32_t at = log_records::mark();
        ASSERT_EQ(phy_dev_MemDpdTrain(in_.p()), 1u);
        const auto logged = log_records::of(at, "min_loop_dly=%d sq_idx=%d sq_timing_offset=%d is_160_mode=%d\n");
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ((int32_t)logged[0][2], r.off);
        EXPECT_EQ(phy_dev_MemDpdCtx()->status_, 0u);
    }
}

/* The training set-up takes the capture buffer by its bus address; a
 * buffer the bus cannot reach fails the memory training at its status
 * instead of stopping the image. */
TEST_F(PaprdMemTrain, SetUpStoresTheCapturesBusAddressOrFailsTheMemoryTraining)
{
    using paprd_frames::frame;
    using paprd_frames::send;
    ASSERT_TRUE(hw_phy_paprd::install());
    frame st(5);
    st.target(0, 1, 0).at(PAPRD_FRM_TYPE, 1);
    ASSERT_EQ(send(in_.p(), st), 1u);
    struct row {
        bool mapped;
        uint32_t status;
    };
    for (const row r : {row{true, 1u}, row{false, 0u}}) {
        if (!r.mapped)
            platform_mlo_window_set(1, 0, 0, 0);
        phy_paprd_device_InitTrainingRegisters(in_.p());
        EXPECT_EQ(phy_paprd_edpd_raw_bus(), r.mapped ? (uint32_t)memdpd_rig::kBus : 0u);
        hw_phy_paprd::done_after(2);
        hw_phy_paprd::on_done([] { hw_phy_paprd::capture(hw_phy_paprd::rapp(400.0, -300.0), 700.0, 60000, 1.0); });
        frame reset(6), status(7);
        send(in_.p(), reset);
        EXPECT_EQ(send(in_.p(), status), r.status) << r.mapped;
        EXPECT_EQ(phy_paprd_state()->training_done_for_curr_table_idx, r.status) << r.mapped;
    }
    hw_phy_paprd::uninstall();
}

namespace {

/* A capture sample's 64 bits: loop-back Q 0-11, I 12-23, transmit Q 24-35,
 * I 36-47, each 12-bit two's complement; the model's capture packs the
 * same way. */
TEST(PaprdMemDpdSample, CaptureSampleLayoutGoldenBytes)
{
    const uint64_t s = memdpd_sample(0x123, -1, -2048, 5);
    uint8_t b[8];
    for (uint32_t i = 0; i < 8; i++)
        b[i] = (uint8_t)(s >> (8 * i));
    const uint8_t want[8] = {0x05, 0x00, 0x80, 0xFF, 0x3F, 0x12, 0x00, 0x00};
    EXPECT_EQ(0, memcmp(b, want, 8));
    EXPECT_EQ(memdpd_part(s, 36), 0x123);
    EXPECT_EQ(memdpd_part(s, 24), -1);
    EXPECT_EQ(memdpd_part(s, 12), -2048);
    EXPECT_EQ(memdpd_part(s, 0), 5);
    /* A linear amplifier of gain 1/2 and no memory: the loop-back part is
     * half the transmit part, sample by sample. */
    static uint64_t cap[MEMDPD_SAMPLES];
    hw_phy_paprd::memory_capture(cap, {{0, 0, 0.5, 0.0}}, 0.2, 3);
    for (uint32_t i = 0; i < MEMDPD_SAMPLES; i += 97) {
        EXPECT_EQ(cap[i] >> 48, 0u);
        EXPECT_NEAR(memdpd_part(cap[i], 12), memdpd_part(cap[i], 36) / 2.0, 0.5) << i;
        EXPECT_NEAR(memdpd_part(cap[i], 0), memdpd_part(cap[i], 24) / 2.0, 0.5) << i;
    }
}

}  // namespace
