/*
 * An IPC ring entry from one chip to its partner through the group's
 * shared configuration block, the rows of both chips written by the
 * firmwares' own multi-link IPC ring set-ups (whal_mlo_ipc_rings_setup),
 * in the same run:
 *  - from the attached image's chip (link 1, the attached build's set-up)
 *    to the integrated image's (link 0, the integrated set-up) and back;
 *  - between two integrated images (links 0 and 1, both the integrated
 *    set-up), the pair the attached image takes the place of;
 *  - a plain ring of the same entries in one process's memory (an index
 *    pair and a copy each way).
 * One operation is one entry: the producer's model posts it on the REO
 * role-0 producer slot (the region lock, both rows' address checks, the
 * partner's index checks, its doorbell) and the partner's model takes it
 * from its consumer slot.  bench/icount.py counts each bench_op_ call;
 * latency is the count of one call, the rate of a pass of kBatch entries
 * its count divided by kBatch.  Each benchmark checks that it ran the path
 * its name says: which set-up wrote the producer's rows (only the
 * attached one writes the WBM slots), the entry's arrival with its bytes,
 * no drop, and the doorbell from the producer's link to the partner's.
 * Both chips run in this process: the wire's wake-up of a second image is
 * not in it.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/plain_ipc_ring.h"
#include "ext_radio/whal/whal_reo_ext.h"
#include "hw/hw_mlo.h"
#include "hw/hw_mlo_ipc.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_reo.h"

namespace {

using namespace hw_mlo_ipc;

constexpr uint32_t kBatch = 16;
/* The REO role-0 producer slot, its partner's consumer slot, and a slot
 * only the attached build's set-up fills (the WBM's role 0). */
constexpr uint32_t kProducerSlot = 0, kConsumerSlot = kProducerSlot ^ 1u, kAttachedOnlySlot = 4;

alignas(4096) uint8_t g_mem[256u << 10];

using bench_ipc::plain_ring;

/* Two chips of one group in this process's region, each chip's rows
 * written by the set-up of the build it plays. */
class pair_rig {
public:
    pair_rig(bool link1_attached) : attached_(link1_attached)
    {
        memcpy(saved_devs_, whal_get_soc_ctx(), sizeof saved_devs_);
        for (uint32_t m = 1; m < WHAL_MAX_MACS; m++)
            whal_get_soc_ctx()[m].hw_link_id = WHAL_HW_LINK_NONE;
        const uint32_t half = sizeof(g_mem) / 2;
        cmnos_allocram_arena_set(14, g_mem, half, 4, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(15, g_mem + half, half, 4, CMNOS_ALLOCRAM_SOC_ARENA);
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        hw_mlo::install();
        region_ = region_open("");
        region_clear(region_);
        for (uint32_t link : {0u, 1u}) {
            forget_records();
            whal_mlo_ipc_rings_build = link == 1 && attached_ ? whal_reo_ext_ipc_rings_setup : nullptr;
            set_up_ += set_up(link);
        }
        whal_mlo_ipc_rings_build = nullptr;
        forget_records();
    }
    ~pair_rig()
    {
        region_clear(region_);
        uninstall();
        hw_mlo::uninstall();
        memcpy(whal_get_soc_ctx(), saved_devs_, sizeof saved_devs_);
        whal_hw_link_map_init();
        platform_mem_region_reset();
    }
    pair_rig(const pair_rig &) = delete;
    pair_rig &operator=(const pair_rig &) = delete;

    chip &of(uint32_t link) { return link == 0 ? a_ : b_; }
    /* The set-ups ran as named: the rings each set up, and the slot only
     * the attached build fills set on link 1 exactly when it played it. */
    bool as_named() const
    {
        uint32_t ctrl = 0;
        chip probe(region_, 1);
        (void)probe.block_read(BLOCK_CTRL + 4 * kAttachedOnlySlot, &ctrl);
        const uint32_t want = attached_ ? 18u : 16u;
        return set_up_ == want && ((ctrl & CTRL_VALID) != 0) == attached_;
    }

private:
    /* The set-up keeps its records in the ring tables: each chip starts
     * from none, as each image does. */
    static void forget_records()
    {
        for (uint32_t id = 3; id <= 6; id++)
            whal_ring2_table_set(id, nullptr);
        for (uint32_t id = 34; id <= 41; id++)
            whal_ring_table_set(id, nullptr);
    }
    /* MAC 0 serving link, its block rows landing in link's area. */
    uint32_t set_up(uint32_t link)
    {
        uninstall();
        if (!install(link))
            return 0;
        whal_dev *d = &whal_get_soc_ctx()[0];
        d->regs = WHAL_PMAC0_REGS;
        d->hw_link_id = (uint8_t)link;
        d->pmac_id = 0;
        whal_hw_link_map_clear();
        whal_hw_link_map_init();
        return whal_mlo_ipc_rings_setup((uint8_t)link);
    }

    bool attached_;
    whal_dev saved_devs_[WHAL_MAX_MACS]{};
    region *region_ = nullptr;
    uint32_t set_up_ = 0;
    chip a_{nullptr, 0}, b_{nullptr, 1};

public:
    void bind()
    {
        a_ = chip(region_, 0);
        b_ = chip(region_, 1);
    }
};

uint8_t g_entry[ENTRY_BYTES] = {0x5A, 1, 2, 3, 4, 5, 6, 7};
uint8_t g_got[ENTRY_BYTES];

BENCH_OP bool bench_op_ipc_entry_ext_to_int(chip &from, chip &to)
{
    return from.post(kProducerSlot, g_entry, sizeof g_entry) == 1 && to.take(kConsumerSlot, g_got);
}

BENCH_OP bool bench_op_ipc_entry_int_to_ext(chip &from, chip &to)
{
    return from.post(kProducerSlot, g_entry, sizeof g_entry) == 1 && to.take(kConsumerSlot, g_got);
}

BENCH_OP bool bench_op_ipc_entry_int_to_int(chip &from, chip &to)
{
    return from.post(kProducerSlot, g_entry, sizeof g_entry) == 1 && to.take(kConsumerSlot, g_got);
}

plain_ring g_plain;

BENCH_OP bool bench_op_ipc_entry_plain() { return g_plain.post(g_entry) && g_plain.take(g_got); }

/* A pass of kBatch entries posted, then taken (the ring holds them all). */
BENCH_OP uint32_t bench_op_ipc_batch_ext_to_int(chip &from, chip &to)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < kBatch; i++)
        n += from.post(kProducerSlot, g_entry, sizeof g_entry);
    for (uint32_t i = 0; i < kBatch; i++)
        n += to.take(kConsumerSlot, g_got) ? 1u : 0u;
    return n;
}

BENCH_OP uint32_t bench_op_ipc_batch_int_to_int(chip &from, chip &to)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < kBatch; i++)
        n += from.post(kProducerSlot, g_entry, sizeof g_entry);
    for (uint32_t i = 0; i < kBatch; i++)
        n += to.take(kConsumerSlot, g_got) ? 1u : 0u;
    return n;
}

/* The path check after a run: every entry arrived whole, nothing was
 * dropped, and the last doorbell went from the producer's link to the
 * partner's on the consumer slot's bit. */
void check(benchmark::State &state, pair_rig &rig, uint32_t from, uint64_t moved, uint64_t want)
{
    if (!rig.as_named())
        state.SkipWithError("the rows were not written by the set-ups the name says");
    else if (moved != want || memcmp(g_got, g_entry, sizeof g_entry) != 0)
        state.SkipWithError("an entry did not arrive");
    else if (rig.of(from).dropped().total() != 0 || rig.of(from ^ 1u).dropped().total() != 0)
        state.SkipWithError("an entry was dropped");
    else {
        const std::vector<hw_mlo::partner_ring_rec> rings = hw_mlo::partner_rings();
        if (rings.empty() || rings.back().src != from || rings.back().dest != (from ^ 1u) ||
            rings.back().bits != 1u << kConsumerSlot)
            state.SkipWithError("no doorbell to the partner");
    }
}

using entry_op = bool (*)(chip &, chip &);

void run_entry(benchmark::State &state, bool attached, uint32_t from, entry_op op)
{
    bench::state_guard keep;
    pair_rig rig(attached);
    rig.bind();
    memset(g_got, 0, sizeof g_got);
    uint64_t moved = 0;
    for (auto _ : state)
        moved += op(rig.of(from), rig.of(from ^ 1u)) ? 1 : 0;
    check(state, rig, from, moved, state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_IpcEntryExtToInt(benchmark::State &state) { run_entry(state, true, 1, bench_op_ipc_entry_ext_to_int); }
BENCHMARK(BM_IpcEntryExtToInt);

void BM_IpcEntryIntToExt(benchmark::State &state) { run_entry(state, true, 0, bench_op_ipc_entry_int_to_ext); }
BENCHMARK(BM_IpcEntryIntToExt);

void BM_IpcEntryIntToInt(benchmark::State &state) { run_entry(state, false, 1, bench_op_ipc_entry_int_to_int); }
BENCHMARK(BM_IpcEntryIntToInt);

void BM_IpcEntryPlain(benchmark::State &state)
{
    uint64_t moved = 0;
    for (auto _ : state)
        moved += bench_op_ipc_entry_plain() ? 1 : 0;
    if (moved != (uint64_t)state.iterations())
        state.SkipWithError("an entry did not arrive");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IpcEntryPlain);

using batch_op = uint32_t (*)(chip &, chip &);

void run_batch(benchmark::State &state, bool attached, batch_op op)
{
    bench::state_guard keep;
    pair_rig rig(attached);
    rig.bind();
    uint64_t moved = 0;
    for (auto _ : state)
        moved += op(rig.of(1), rig.of(0));
    check(state, rig, 1, moved, state.iterations() * 2u * kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = entries");
}

void BM_IpcBatchExtToInt(benchmark::State &state) { run_batch(state, true, bench_op_ipc_batch_ext_to_int); }
BENCHMARK(BM_IpcBatchExtToInt);

void BM_IpcBatchIntToInt(benchmark::State &state) { run_batch(state, false, bench_op_ipc_batch_int_to_int); }
BENCHMARK(BM_IpcBatchIntToInt);

BENCH_RATIO("BM_IpcEntryExtToInt", "BM_IpcEntryIntToInt", "entry, attached to integrated vs two integrated images");
BENCH_RATIO("BM_IpcEntryIntToExt", "BM_IpcEntryIntToInt", "entry, integrated to attached vs two integrated images");
BENCH_RATIO("BM_IpcEntryIntToInt", "BM_IpcEntryPlain", "entry through the shared block vs a plain ring");
BENCH_RATIO("BM_IpcBatchExtToInt", "BM_IpcBatchIntToInt", "16 entries, attached to integrated vs two integrated");

}  // namespace
