/*
 * Uplink power-control tables.  See wal_rx_ul_tpc.h.
 */
#include "wal/wal_rx_ul_tpc.h"

#include <cmath>
#include <limits>

#include "phy/phyrf_hca.h"
#include "phy/wal_rate.h"
#include "wal/wal_pdev.h"

wal_rx_ul_tpc_cfg g_wal_rx_ul_tpc_cfg = {0x7F1FC751ull, 0, {}};

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr uint32_t k2gLastMhz = 2499; /* below 2500: 2.4 GHz */
constexpr uint32_t k5gFirstMhz = 2500;
constexpr uint32_t k5gLastMhz = 5924;     /* per-MCS tables: 5 GHz up to here */
constexpr uint32_t k5gLimLastMhz = 5724;  /* per-RU limits: 5 GHz row up to here */
constexpr uint32_t kUnii3FirstMhz = 5725; /* 5725-5849: the unlimited row */
constexpr uint32_t k6gLimFirstMhz = 5850;
constexpr uint32_t k6gFirstMhz = 5925;
constexpr uint32_t k6gLastMhz = 7125; /* the backoff's 6 GHz range */
constexpr uint32_t k6gLimLastMhz = 7124;

constexpr uint32_t kRateFlagsPwrShift = 6;
constexpr uint32_t kRateFlagsPwrMask = 7;
constexpr float kPwrStepDb = 3.0f;
constexpr uint32_t kBdfKind = 8;

using mcs_row = float[WAL_UL_TPC_MCS];

const mcs_row k_pwr_2g[WAL_UL_TPC_BWS_2G] = {
    {17, 17, 17, 17, 15, 15, 14, 14, 12, 12, 11, 11, 10, 10},
    {16.5f, 16.5f, 16.5f, 16, 14.5f, 14.5f, 13.5f, 13.5f, 11.5f, 11.5f, 10.5f, 10.5f, 9.5f, 9.5f},
};
const mcs_row k_pwr_5g[WAL_UL_TPC_BWS] = {
    {22, 22, 21.5f, 21, 20.5f, 20, 19.5f, 18.5f, 17.5f, 16.5f, 15, 14, 13, 12},
    {22.5f, 22.5f, 22, 21.5f, 21, 20.5f, 20, 19, 18, 17, 15.5f, 14.5f, 13.5f, 12.5f},
    {23, 23, 22.5f, 22, 21.5f, 21, 20.5f, 19.5f, 18.5f, 17.5f, 15.5f, 14.5f, 13.5f, 12.5f},
    {23.5f, 23.5f, 23, 22.5f, 22, 21.5f, 21, 20, 19, 18, 16, 15, 14, 13},
    {23.5f, 23.5f, 23, 22.5f, 22, 21.5f, 21, 20, 19, 18, 16, 15, 14, 13},
};
const mcs_row k_pwr_6g[WAL_UL_TPC_BWS] = {
    {13, 13, 13, 13, 12.5f, 12.5f, 12.5f, 10.5f, 9, 9, 8.5f, 8.5f, 3.5f, 3.5f},
    {13.5f, 13.5f, 13.5f, 13.5f, 13, 13, 13, 11, 9.5f, 9.5f, 9, 9, 4, 4},
    {14, 14, 14, 14, 13.5f, 13.5f, 13.5f, 11.5f, 10, 10, 9.5f, 9.5f, 4.5f, 4.5f},
    {14.5f, 14.5f, 14.5f, 14.5f, 14, 14, 14, 12, 10.5f, 10.5f, 10, 10, 5, 5},
    {15, 15, 15, 15, 14.5f, 14.5f, 14.5f, 12.5f, 11, 11, 10.5f, 10.5f, 5.5f, 5.5f},
};

using ru_row = float[WAL_UL_TPC_RU_SIZES];
const ru_row k_lim_open = {30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const ru_row k_lim_5g = {14.07f,
                         17.08f,
                         17.26f,
                         20.17f,
                         20.27f,
                         23.43f,
                         23.98f,
                         23.98f,
                         23.98f,
                         23.98f,
                         23.98f,
                         23.98f,
                         23.98f,
                         23.98f,
                         23.98f,
                         23.98f};
const ru_row k_lim_6g_sp = {20.07f, 23.08f, 24.84f, 26.18f, 27.13f, 29.76f, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
const ru_row k_lim_6g_lp = {2.07f,
                            5.08f,
                            6.84f,
                            8.18f,
                            6.13f,
                            11.76f,
                            14.77f,
                            16.53f,
                            17.91f,
                            19.63f,
                            20.28f,
                            20.92f,
                            21.86f,
                            22.68f,
                            23.33f,
                            23.93f};

/* log10(k) for k = 1..16. */
const float k_log10[WAL_UL_TPC_RU_SIZES] = {0.0f,
                                            0.30103f,
                                            0.47712f,
                                            0.60206f,
                                            0.69897f,
                                            0.77815f,
                                            0.84510f,
                                            0.90309f,
                                            0.95424f,
                                            1.0f,
                                            1.04139f,
                                            1.07918f,
                                            1.11394f,
                                            1.14613f,
                                            1.17609f,
                                            1.20412f};

/* The per-MCS row of a band table, or null. */
const float *mcs_row_of(const mcs_row *t, uint32_t rows, uint32_t bw) { return bw < rows ? t[bw] : nullptr; }

const float *band_row(uint32_t bw, uint32_t freq_mhz)
{
    if (freq_mhz < k5gFirstMhz)
        return mcs_row_of(k_pwr_2g, WAL_UL_TPC_BWS_2G, bw);
    if (freq_mhz <= k5gLastMhz)
        return mcs_row_of(k_pwr_5g, WAL_UL_TPC_BWS, bw);
    return mcs_row_of(k_pwr_6g, WAL_UL_TPC_BWS, bw);
}

/* IEEE minNum: a NaN operand yields the other; of two zeros the negative. */
float min_num(float a, float b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    if (a == b)
        return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

}  // namespace

uint32_t wal_rx_ul_rate_bw(uint32_t rix)
{
    return wal_rate_get_bw_flags(&wal_rate_table, rix) >> WAL_RC_FLAG_BW_SHIFT & WAL_RC_FLAG_BW_MASK;
}

uint32_t wal_rx_trx_bdf_field8(uint32_t arg) { return hcaTrxCmdSel_116xx(kBdfKind, arg); }

float wal_rx_ul_mcs_power(uint32_t mcs, uint32_t bw, uint32_t freq_mhz, uint32_t rate_flags)
{
    const float *row = band_row(bw, freq_mhz);
    if (row == nullptr || mcs >= WAL_UL_TPC_MCS)
        return kNaN;
    const uint32_t step = rate_flags >> kRateFlagsPwrShift & kRateFlagsPwrMask;
    return row[mcs] + kPwrStepDb * (float)step - kPwrStepDb;
}

float wal_rx_ul_ru_power_limit(uint32_t ru_size, uint32_t freq_mhz)
{
    if (ru_size >= WAL_UL_TPC_RU_SIZES)
        return kNaN;
    if (freq_mhz <= k2gLastMhz || (freq_mhz >= kUnii3FirstMhz && freq_mhz < k6gLimFirstMhz) || freq_mhz > k6gLimLastMhz)
        return k_lim_open[ru_size];
    if (freq_mhz <= k5gLimLastMhz)
        return k_lim_5g[ru_size];
    return g_wal_rx_ul_tpc_cfg.six_g_sp ? k_lim_6g_sp[ru_size] : k_lim_6g_lp[ru_size];
}

float wal_rx_ul_target_power(uint32_t ru_size, uint32_t mcs, uint32_t bw, uint32_t freq_mhz, uint32_t rate_flags)
{
    if (ru_size >= WAL_UL_TPC_RU_SIZES)
        return kNaN;
    const float m =
        min_num(wal_rx_ul_mcs_power(mcs, bw, freq_mhz, rate_flags), wal_rx_ul_ru_power_limit(ru_size, freq_mhz));
    return m - 10.0f * k_log10[ru_size];
}

uint32_t wal_rx_ul_tpc_calc(wal_pdev *pdev, uint32_t bw, uint32_t mcs)
{
    if (pdev == nullptr)
        return WAL_UL_TPC_NAN;
    const uint32_t mode = pdev->cur_chan.phy_mode;
    const uint32_t mhz = pdev->cur_chan.mhz;
    const bool in_mask = mode < 64 && (g_wal_rx_ul_tpc_cfg.chan_mask >> mode & 1u);
    const float *row;
    if (!in_mask)
        row = mcs_row_of(k_pwr_2g, WAL_UL_TPC_BWS_2G, bw);
    else if (mhz >= k6gFirstMhz && mhz <= k6gLastMhz)
        row = mcs_row_of(k_pwr_6g, WAL_UL_TPC_BWS, bw);
    else
        row = mcs_row_of(k_pwr_5g, WAL_UL_TPC_BWS, bw);
    if (row == nullptr || mcs >= WAL_UL_TPC_MCS)
        return WAL_UL_TPC_NAN;
    const float d = (row[0] - row[mcs]) * 100.0f;
    if (std::isnan(d))
        return WAL_UL_TPC_NAN;
    return (uint32_t)(int32_t)d & 0xFFFFu;
}
