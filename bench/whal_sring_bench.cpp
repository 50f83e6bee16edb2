/*
 * Cost per entry of the SRNG access operations against a plain memcpy ring
 * doing the same work.
 *
 * One thread plays both ends of a firmware-to-firmware ring (no cache work
 * on publish; each entry read is invalidated, as the receive path does):
 * per iteration it opens a write access, copies a batch of 8 entries of
 * 8 words in, closes it (one head publish), then opens a read access, takes
 * the batch entry by entry and copies each out, and closes it (one tail
 * publish).  The plain ring moves the same bytes with two indices, a
 * compare-and-subtract wrap and no access bracket.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "whal/whal_sring.h"

namespace {

constexpr uint16_t kE = 8;      /* words per entry */
constexpr uint16_t kN = 256;    /* entries */
constexpr uint32_t kBatch = 8;
constexpr uint32_t kEntryBytes = kE * 4u;

alignas(64) uint32_t g_ring[kE * kN];
alignas(64) uint32_t g_hp_word;
alignas(64) uint32_t g_tp_word;
alignas(64) uint32_t g_src[kBatch * kE];
alignas(64) uint32_t g_dst[kE];

void BM_SringWriteRead(benchmark::State &state)
{
    whal_sring r;
    whal_sring_record_init(&r, 0, 0, kE, kN, 0);
    r.base = (uintptr_t)g_ring;
    r.head_ptr = (uintptr_t)&g_hp_word;
    r.tail_ptr = (uintptr_t)&g_tp_word;
    g_hp_word = g_tp_word = 0;
    whal_sring_fw_ep_init(&r.ep[0]);
    whal_sring_fw_ep_init(&r.ep[1]);
    for (auto _ : state) {
        whal_sring_start_write(&r);
        uint32_t n = whal_sring_write(&r, g_src, sizeof g_src);
        whal_sring_end_write(&r);
        whal_sring_start_read(&r);
        for (uint32_t i = 0; i < kBatch; i++) {
            void *p = whal_sring_read_nocopy(&r, kEntryBytes, 0);
            memcpy(g_dst, p, kEntryBytes);
            benchmark::DoNotOptimize(g_dst);
        }
        whal_sring_end_read(&r, 0);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SringWriteRead);

/* The plain alternative: a memcpy ring with word indices. */
struct plain_ring {
    uint32_t *mem;
    uint32_t size; /* words */
    uint32_t hp, tp;
};

uint32_t plain_write(plain_ring *r, const uint32_t *src, uint32_t words)
{
    uint32_t done = 0;
    while (done < words) {
        uint32_t free_w = r->tp > r->hp ? r->tp - r->hp - kE : r->size - kE + r->tp - r->hp;
        uint32_t contig = r->tp > r->hp ? free_w : (r->size - r->hp < free_w ? r->size - r->hp : free_w);
        if (contig == 0)
            break;
        uint32_t piece = contig < words - done ? contig : words - done;
        memcpy(r->mem + r->hp, src + done, piece * 4);
        r->hp += piece;
        if (r->hp >= r->size)
            r->hp -= r->size;
        done += piece;
    }
    return done;
}

const uint32_t *plain_read(plain_ring *r, uint32_t words)
{
    uint32_t waiting = r->tp <= r->hp ? r->hp - r->tp : r->size - r->tp;
    if (waiting < words)
        return nullptr;
    const uint32_t *p = r->mem + r->tp;
    r->tp += words;
    if (r->tp >= r->size)
        r->tp -= r->size;
    return p;
}

void BM_PlainRingWriteRead(benchmark::State &state)
{
    plain_ring r{g_ring, kE * kN, 0, 0};
    for (auto _ : state) {
        uint32_t n = plain_write(&r, g_src, kBatch * kE);
        for (uint32_t i = 0; i < kBatch; i++) {
            const uint32_t *p = plain_read(&r, kE);
            memcpy(g_dst, p, kEntryBytes);
            benchmark::DoNotOptimize(g_dst);
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainRingWriteRead);

}  // namespace
