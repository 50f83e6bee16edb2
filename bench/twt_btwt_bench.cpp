/*
 * Cost of the access point's broadcast TWT element for one beacon
 * (ap_btwt_update_ie) with 32 schedules on the vdev, and of one window
 * computation over a station's 8 SP-bearing agreements, against a plain
 * copy of a finished element of the same size.  The schedules are at rest
 * (no countdown runs), so every beacon builds the same element; the
 * window's agreements are periodic and the clock stands, so every call
 * finds the same window.  Each benchmark checks that it ran the path its
 * name says: a whole element of 28 sets, a window found.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/util/sm.h"
#include "sched/twt_ap.h"
#include "sched/twt_ap_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kSchedules = 32;
/* 1 + 28 x 9 octets: the sets one element holds. */
constexpr uint32_t kFullBody = 253;

struct rig {
    alignas(8) uint8_t arena[1u << 20];
    wal_pdev pdev{};
    wal_vdev vdev{};
    twt_ap_btwt_session_t sess[kSchedules]{};
    uint8_t buf[AP_BTWT_IE_BUF_BYTES]{};
    bool ok = false;

    rig()
    {
        twt_ap_forget();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof(arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        twt_ap_soc_attach(1, 1, 1);
        pdev.mac_id = 0;
        vdev.pdev = &pdev;
        vdev.vdev_type = WAL_VDEV_TYPE_AP;
        twt_ap_pdev_attach(&pdev);
        twt_ap_event e{};
        e.kind = TWT_AP_EVT_VDEV_CREATE;
        e.a = &pdev;
        e.b = &vdev;
        twt_ap_pause_event(nullptr, &e, TWT_AP_EVT_HDR_BYTES);
        twt_ap_vdev *tv = twt_ap_vdev_of(&vdev);
        if (tv == nullptr)
            return;
        /* The schedules as the host's adds leave them, linked by hand so
         * that no SP timer runs beside the benchmark. */
        for (uint32_t i = 0; i < kSchedules; i++) {
            twt_ap_btwt_session_t &s = sess[i];
            s.tvdev = tv;
            s.btwt_id = (uint8_t)i;
            s.countdown = TWT_BTWT_COUNTDOWN_IDLE;
            /* The broadcast machine's instance word in its active state. */
            s.sm_hdr = (uint64_t)TWT_BS_ACTIVE << SM_HDR_CUR_SHIFT;
            s.cur.wake_dura_us = 8192;
            s.cur.wake_intvl_us = 102400;
            s.cur.mantissa = 100;
            s.cur.target_wake_time = 1056768 + 1024ull * i;
            s.cur.flags = TWT_BP_F_HOST;
            s.vdev_next = i + 1 < kSchedules ? &sess[i + 1] : nullptr;
        }
        tv->btwt_head = &sess[0];
        tv->btwt_tail = &sess[kSchedules - 1];
        ok = true;
    }
    ~rig() { twt_ap_forget(); }
};

BENCH_OP uint32_t bench_op_btwt_update_ie(wal_vdev *vdev, uint8_t *buf) { return ap_btwt_update_ie(vdev, buf); }

BENCH_OP void bench_op_btwt_ie_copy(uint8_t *out, const uint8_t *in) { memcpy(out, in, 2u + in[1]); }

BENCH_OP uint32_t bench_op_twt_window(twt_ap_sp_ent *e, uint64_t tsf, uint64_t *s, uint64_t *en)
{
    return ap_twt_sp_window(e, MAX_TWT_SESSION_PER_STA, tsf, TWT_WIN_FIRST, s, en);
}

void BM_TwtBtwtUpdateIe32(benchmark::State &state)
{
    static rig r;
    if (!r.ok || bench_op_btwt_update_ie(&r.vdev, r.buf) != 1 || r.buf[1] != kFullBody) {
        state.SkipWithError("the element was not built whole");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_btwt_update_ie(&r.vdev, r.buf));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwtBtwtUpdateIe32);

/* The plain alternative: the finished element copied as it is. */
void BM_TwtBtwtIeCopyPlain(benchmark::State &state)
{
    uint8_t in[AP_BTWT_IE_BUF_BYTES] = {216, (uint8_t)kFullBody}, out[AP_BTWT_IE_BUF_BYTES];
    for (uint32_t i = 2; i < 2 + kFullBody; i++)
        in[i] = (uint8_t)i;
    for (auto _ : state) {
        bench_op_btwt_ie_copy(out, in);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwtBtwtIeCopyPlain);

void BM_TwtWindow8(benchmark::State &state)
{
    twt_ap_sp_ent e[MAX_TWT_SESSION_PER_STA];
    for (uint32_t i = 0; i < MAX_TWT_SESSION_PER_STA; i++)
        e[i] = twt_ap_sp_ent{1000000ull + 3000ull * i, 2048, 102400u << (i % 2)};
    uint64_t s = 0, en = 0;
    if (bench_op_twt_window(e, 1000500, &s, &en) != 1 || en <= s) {
        state.SkipWithError("no window found");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_twt_window(e, 1000500, &s, &en));
        benchmark::DoNotOptimize(en);
    }
}
BENCHMARK(BM_TwtWindow8);

}  // namespace
