/*
 * Self-generated frame builders.
 *
 * An HE NDP Announcement and an HE Basic Trigger frame for 1, 4, 16 and
 * 37 users, each built into a frame buffer as the post path builds it
 * (the trigger with its UL Length and L-SIG computation, its AP Tx Power
 * from the per-packet power and the chain count, and its padding), beside
 * the plain alternative in the same run: a copy of the finished frame of
 * the same length into the same buffer.  Each reports frames per second;
 * the ratios print plain / builder.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx_send_selfgen.h"

namespace {

constexpr uint32_t kCap = 640;

struct fixture {
    wal_pdev pdev{};
    wal_tx_selfgen_seq sg{};
    wal_tx_selfgen_desc rec{};
    uint8_t frame[kCap];
    explicit fixture(uint32_t users)
    {
        static const uint8_t vdev[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        memcpy(sg.vdev_addr, vdev, 6);
        sg.bw = 2;
        sg.chain_mask = 0xF;
        sg.num_users = (uint8_t)users;
        for (uint32_t i = 0; i < users; i++) {
            wal_tx_selfgen_user &u = sg.users[i];
            u.valid = 1;
            u.sounding_req = 1;
            u.aid = (uint16_t)(1 + i);
            u.bw_code = 2;
            u.addr[0] = 0x02;
            u.addr[5] = (uint8_t)i;
            wal_tx_selfgen_resp &r = u.resp[SG_RESP_BASIC];
            r.rate_code = 0x17; /* MCS 7, one stream */
            r.len_word = 300;
            r.ru_size = 0;
            r.ru_start = (uint8_t)i;
            r.target_rssi = -60;
        }
        /* The sequence's record exists, as after its first trigger. */
        sg.rec = &rec;
    }
};

BENCH_OP uint32_t bench_op_build_he_ndpa(fixture &f)
{
    uint16_t fc;
    return wal_tx_selfgen_build_he_ndpa(&f.sg, f.frame, kCap, &fc);
}

BENCH_OP uint32_t bench_op_build_basic_trigger(fixture &f)
{
    uint16_t fc;
    return wal_tx_selfgen_build_trigger(&f.pdev, &f.sg, 14 | SG_CMD_SOLICIT, f.frame, kCap, &fc);
}

BENCH_OP uint32_t bench_op_plain_copy(uint8_t *dst, const std::vector<uint8_t> &finished)
{
    memcpy(dst, finished.data(), finished.size());
    return (uint32_t)finished.size();
}

void BM_SelfgenHeNdpa(benchmark::State &state)
{
    fixture f((uint32_t)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_build_he_ndpa(f));
    if (bench_op_build_he_ndpa(f) == 0)
        state.SkipWithError("no NDPA was built");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelfgenHeNdpa)->Arg(1)->Arg(4)->Arg(16)->Arg(37)->ArgName("users");

void BM_SelfgenBasicTrigger(benchmark::State &state)
{
    fixture f((uint32_t)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_build_basic_trigger(f));
    if (bench_op_build_basic_trigger(f) == 0)
        state.SkipWithError("no trigger was built");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelfgenBasicTrigger)->Arg(1)->Arg(4)->Arg(16)->Arg(37)->ArgName("users");

/* The plain alternative: the finished frame of the builder (0 the NDPA,
 * 1 the trigger) copied into the frame buffer. */
void BM_SelfgenPlainCopy(benchmark::State &state)
{
    fixture f((uint32_t)state.range(1));
    const uint32_t len = state.range(0) == 0 ? bench_op_build_he_ndpa(f) : bench_op_build_basic_trigger(f);
    const std::vector<uint8_t> finished(f.frame, f.frame + len);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_plain_copy(f.frame, finished));
    if (len == 0)
        state.SkipWithError("no frame to copy");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelfgenPlainCopy)->ArgsProduct({{0, 1}, {1, 4, 16, 37}})->ArgNames({"frame", "users"});

}  // namespace

BENCH_RATIO("BM_SelfgenHeNdpa/users:1", "BM_SelfgenPlainCopy/frame:0/users:1", "vs_plain");
BENCH_RATIO("BM_SelfgenHeNdpa/users:4", "BM_SelfgenPlainCopy/frame:0/users:4", "vs_plain");
BENCH_RATIO("BM_SelfgenHeNdpa/users:16", "BM_SelfgenPlainCopy/frame:0/users:16", "vs_plain");
BENCH_RATIO("BM_SelfgenHeNdpa/users:37", "BM_SelfgenPlainCopy/frame:0/users:37", "vs_plain");
BENCH_RATIO("BM_SelfgenBasicTrigger/users:1", "BM_SelfgenPlainCopy/frame:1/users:1", "vs_plain");
BENCH_RATIO("BM_SelfgenBasicTrigger/users:4", "BM_SelfgenPlainCopy/frame:1/users:4", "vs_plain");
BENCH_RATIO("BM_SelfgenBasicTrigger/users:16", "BM_SelfgenPlainCopy/frame:1/users:16", "vs_plain");
BENCH_RATIO("BM_SelfgenBasicTrigger/users:37", "BM_SelfgenPlainCopy/frame:1/users:37", "vs_plain");
