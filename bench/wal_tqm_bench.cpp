/*
 * Cost per TQM command record: the issuing thread's allocate-fill-commit,
 * the dispatcher's build of the hardware command into the command ring
 * (in place, and wrapped through the local buffer when the ring's end
 * splits it), and one status processed with the completion of its
 * record, beside a plain 80-byte copy into a ring slot in the same run.
 *
 * The command and status rings are firmware records over static memory
 * pinned in place of the ring table's; the benchmark plays the hardware by
 * moving the other side's pointer word.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/util/ring_if.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_testing.h"
#include "whal/whal_sring.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
/* Command ring: 2-word entries; 1040 entries hold 104 records of 80 bytes
 * exactly, 1031 split a record at the ring's end about once a lap. */
constexpr uint16_t kCmdE = 2, kCmdN = 1040, kCmdNWrap = 1031;
alignas(64) uint32_t g_cmd_mem[kCmdE * kCmdN];
alignas(64) uint32_t g_cmd_hp, g_cmd_tp;
constexpr uint16_t kStE = 20, kStN = 64;
alignas(64) uint32_t g_st_mem[kStE * kStN];
alignas(64) uint32_t g_st_hp, g_st_tp;
alignas(64) uint8_t g_plain[80 * 64];
alignas(64) uint8_t g_src[80];

struct rig {
    whal_sring cmd, st;
    wal_tqm_cmdq *q = nullptr;

    explicit rig(uint16_t cmd_n)
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_sring_record_init(&cmd, 3, 0, kCmdE, cmd_n, 0);
        cmd.base = (uintptr_t)g_cmd_mem;
        cmd.head_ptr = (uintptr_t)&g_cmd_hp;
        cmd.tail_ptr = (uintptr_t)&g_cmd_tp;
        whal_sring_record_init(&st, 7, 0, kStE, kStN, 0);
        st.base = (uintptr_t)g_st_mem;
        st.head_ptr = (uintptr_t)&g_st_hp;
        st.tail_ptr = (uintptr_t)&g_st_tp;
        g_cmd_hp = g_cmd_tp = g_st_hp = g_st_tp = 0;
        for (whal_sring *r : {&cmd, &st}) {
            whal_sring_fw_ep_init(&r->ep[0]);
            whal_sring_fw_ep_init(&r->ep[1]);
        }
        wal_tqm_rings_pin(&cmd, nullptr, &st, nullptr);
        /* No interrupt controller serves this rig: one an earlier benchmark
         * attached is let go, so that the attach (run for every rig) does
         * not register status ring 1's interrupt again. */
        cmnos_intr_ctrl_attach_set(nullptr);
        wal_tqm_attach(1);
        q = wal_tqm_cmdq_create(1, 0, 0, cmnos_thread_get_current_id(), 0, 0);
    }
    ~rig() { wal_tqm_rings_pin(nullptr, nullptr, nullptr, nullptr); }

    void issue(uint32_t status_mask)
    {
        wal_tqm_cmd *c = wal_tqm_alloc_cmd(q, WAL_TQM_SYNC_CMD, status_mask, 0, WAL_TQM_DST_CHIP_NONE, 0, 3);
        c->u.c.arg[2] = 1;
        c->u.c.arg[3] = 2;
        wal_tqm_commit_cmd(q);
    }
    /* The hardware takes every command written. */
    void hw_take() { g_cmd_tp = g_cmd_hp; }
};

void BM_TqmAllocFillCommit(benchmark::State &state)
{
    rig r(kCmdN);
    for (auto _ : state) {
        r.issue(0);
        /* The dispatcher's side: release the record again. */
        ring_if_advance(r.q->rif, 1, 0);
        r.q->rel_idx = r.q->next_idx = (uint16_t)((r.q->next_idx + 1) % r.q->rif->slots);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TqmAllocFillCommit);

/* Dispatch of records without status: always in place (a ring of whole
 * records), or with a record split by the ring's end once a lap. */
void BM_TqmDispatch(benchmark::State &state)
{
    rig r(state.range(0) ? kCmdNWrap : kCmdN);
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < 16; i++)
            r.issue(0);
        state.ResumeTiming();
        uint32_t more = 0;
        wal_tqm_dispatch_cmd(0, 0, &more);
        r.hw_take();
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_TqmDispatch)->ArgName("wrapped")->Arg(0)->Arg(1);

void BM_TqmStatusComplete(benchmark::State &state)
{
    rig r(kCmdN);
    for (auto _ : state) {
        /* 16 records, each asking a status, dispatched and answered. */
        state.PauseTiming();
        for (uint32_t i = 0; i < 16; i++)
            r.issue(1);
        uint32_t more = 0;
        wal_tqm_dispatch_cmd(0, 0, &more);
        r.hw_take();
        uint32_t idx = r.q->rel_idx;
        for (uint32_t i = 0; i < 16; i++) {
            uint32_t *e = &g_st_mem[g_st_hp];
            memset(e, 0, 80);
            e[0] = 302u << 1 | 72u << 10;
            e[2] = ((const wal_tqm_cmd *)ring_if_entry_addr(r.q->rif, idx))->id.word;
            idx = (idx + 1) % r.q->rif->slots;
            g_st_hp = (g_st_hp + kStE) % (kStE * kStN);
        }
        state.ResumeTiming();
        wal_tqm_process_status_ring(0, 0, &more);
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_TqmStatusComplete);

/* The plain alternative: one 80-byte copy into a ring slot. */
void BM_TqmPlainCopy(benchmark::State &state)
{
    uint32_t slot = 0;
    for (auto _ : state) {
        memcpy(g_plain + slot * 80, g_src, 80);
        slot = slot + 1 == 64 ? 0 : slot + 1;
        benchmark::DoNotOptimize(g_plain);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TqmPlainCopy);

BENCH_RATIO("BM_TqmAllocFillCommit", "BM_TqmPlainCopy", "vs_copy");
BENCH_RATIO("BM_TqmStatusComplete", "BM_TqmPlainCopy", "vs_copy");
BENCH_RATIO("BM_TqmDispatch/wrapped:1", "BM_TqmPlainCopy", "vs_copy");
BENCH_RATIO("BM_TqmDispatch/wrapped:0", "BM_TqmPlainCopy", "vs_copy");

}  // namespace
