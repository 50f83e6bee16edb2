/*
 * The baseband's uplink FDRSSI and MU-MIMO EVM report: the work on one
 * report of a four-user multi-user trigger of two streams each at 80 MHz
 * (32 pilots), as each ring-11 element of the report pass gets it: the
 * descriptor checks, 16 chain powers and the EVM of every stream and pilot
 * the buffer holds (its 148 raw words: the last user's streams are cut at
 * the buffer's end); beside a plain copy of the report's words.  Nothing
 * is allocated: the report, the descriptor and the statistics are the
 * rig's.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_pcss.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_ul_fdrssi.h"
#include "wal/wal_tx_send_selfgen.h"

namespace {

constexpr uint32_t kUsers = 4, kBw80 = 2 + 1; /* bandwidth code 3: 32 pilots */

struct rig {
    wal_pdev pdev{};
    wal_tx_selfgen_desc d{};
    uint8_t ubuf[WAL_SELFGEN_REC_USERS][WAL_SELFGEN_USER_BUF_LEN] = {};
    std::vector<uint8_t> rep;

    rig()
    {
        pdev.rx_chainmask = 3;
        d.num_users = kUsers;
        d.id = 0x5A;
        for (uint32_t u = 0; u < kUsers; u++) {
            d.user_buf[u] = ubuf[u];
            ubuf[u][4 + 4 * kBw80] = 1u << 4; /* NSS field 1: two streams */
        }
        hw_pcss::ul_report r;
        r.desc_index = 1;
        r.check = 0x5A;
        r.num_ul_user = kUsers;
        r.pwr_ref = 0x40;
        r.sig_pwr = 900;
        for (uint32_t u = 0; u < kUsers; u++)
            r.fdrssi[u][0] = r.fdrssi[u][1] = (uint8_t)(0x20 + u);
        for (uint32_t i = 0; i < PHY_UL_RPT_EVM_WORDS; i++)
            r.evm.push_back(0x100 + 37 * i);
        rep = hw_pcss::ul_report_bytes(r);
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP uint32_t bench_op_fdrssi_report(rig *r, wal_rx_ul_fdrssi_stats *st)
{
    return wal_rx_ul_report_apply(&r->pdev, st, r->rep.data(), (uint32_t)r->rep.size(), &r->d, kBw80);
}

void BM_UlFdrssiReport4Users2Streams(benchmark::State &state)
{
    rig &r = the_rig();
    wal_rx_ul_fdrssi_stats st{};
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_fdrssi_report(&r, &st));
    const bool ran = st.processed == (uint32_t)state.iterations() && st.evm_cut == st.processed &&
                     st.mu_power[kUsers - 1] != 0 && st.mu_evm[0][1] != 0;
    state.SetItemsProcessed(state.iterations());
    if (!ran)
        state.SkipWithError("a report did not reach the powers and the EVM of its users");
}
BENCHMARK(BM_UlFdrssiReport4Users2Streams);

BENCH_OP void bench_op_plain_copy(uint32_t *dst, const uint8_t *rep) { memcpy(dst, rep, PHY_UL_RPT_BYTES); }

void BM_PlainUlReportCopy(benchmark::State &state)
{
    rig &r = the_rig();
    static uint32_t words[PHY_UL_RPT_BYTES / 4];
    for (auto _ : state) {
        bench_op_plain_copy(words, r.rep.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainUlReportCopy);

}  // namespace

BENCH_RATIO("BM_UlFdrssiReport4Users2Streams", "BM_PlainUlReportCopy", "vs_plain_copy");
