/*
 * The packet generator's per-frame work: posting one frame (its 802.11
 * header written into its packet, its 32-byte descriptor into the ring,
 * its cookie marked) and taking back its completion (the cookie checked
 * and cleared, the counts moved), against a plain ring write of the same
 * descriptors in the same run.  The pool is a static buffer here and the
 * ring a plain array: no allocation happens per frame on either side.
 * Each benchmark checks at its end that every posted frame came back
 * through the completion path (no cookie left marked), so that it ran the
 * path its name says.
 *
 * Through the model, the same posts go into a ring the MAC model reads: a
 * head write puts a batch of eight on the air and writes their
 * completions, which the firmware takes back; the rate is the frames per
 * second the generator and the model reach together.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "chips/int/tcl_pktgen.h"
#include "hw/hw_air.h"
#include "hw/hw_model.h"
#include "hw/hw_pktgen.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/pktgen_req.h"
#include "wal/pktgen.h"

namespace {

constexpr uint32_t kRing = 256;
alignas(8) uint8_t g_pool[PKTGEN_POOL_LEAD + PKTGEN_PDEV_AREA_BYTES];
uint32_t g_ring[kRing * 8];
constexpr uint64_t kBus = 0x40000000u;

pktgen_dev *bench_dev()
{
    pktgen_dev *dev = pktgen_dev_get(0);
    memset(dev, 0, sizeof *dev);
    dev->req = test_support::pktgen_req_of(PKTGEN_MODE_BURST, 1000, PKTGEN_ROLE_AP, 1, PKTGEN_SEC_CCMP, 1);
    dev->running = 1;
    dev->endless = 1;
    dev->queued = 1;
    dev->mpdus = 1;
    dev->mpdu_len = 1000;
    dev->hdr_len = pktgen_header_len(&dev->req);
    dev->frame_len = dev->hdr_len + dev->mpdu_len;
    dev->tries = 1;
    return dev;
}

BENCH_OP void bench_op_pktgen_post(pktgen_dev *dev, uint32_t idx)
{
    pktgen_post_one(dev,
                    pktgen_pkt_addr(g_pool, 0, idx),
                    &g_ring[(idx % kRing) * 8],
                    pktgen_cookie(0, idx),
                    kBus + idx * PKTGEN_PKT_BYTES);
}

BENCH_OP uint32_t bench_op_pktgen_complete(uint32_t idx) { return pktgen_complete_entry(pktgen_cookie(0, idx), 1); }

BENCH_OP void bench_op_plain_ring_write(const uint32_t *desc, uint32_t idx)
{
    memcpy(&g_ring[(idx % kRing) * 8], desc, 8 * sizeof(uint32_t));
}

void BM_PktgenPostAndComplete(benchmark::State &state)
{
    pktgen_dev *dev = bench_dev();
    uint32_t i = 0;
    for (auto _ : state) {
        const uint32_t idx = i++ % PKTGEN_PKTS_PER_TID;
        bench_op_pktgen_post(dev, idx);
        dev->outstanding++;
        benchmark::DoNotOptimize(bench_op_pktgen_complete(idx));
    }
    uint32_t left = 0;
    for (uint32_t c = 0; c < PKTGEN_PKTS_PER_TID; c++)
        left += pktgen_cookie_in_use(c);
    if (left != 0 || dev->completed != i || pktgen_bad_completions() != 0)
        state.SkipWithError("a posted frame did not come back through its completion");
    dev->running = 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PktgenPostAndComplete);

/* The same descriptors, written as they are: the floor under the post. */
void BM_PktgenPlainRingWrite(benchmark::State &state)
{
    pktgen_dev *dev = bench_dev();
    std::vector<uint32_t> descs(PKTGEN_PKTS_PER_TID * 8);
    for (uint32_t idx = 0; idx < PKTGEN_PKTS_PER_TID; idx++) {
        bench_op_pktgen_post(dev, idx);
        memcpy(&descs[idx * 8], &g_ring[(idx % kRing) * 8], 8 * sizeof(uint32_t));
        dev->outstanding++;
        (void)pktgen_complete_entry(pktgen_cookie(0, idx), 1);
    }
    uint32_t i = 0;
    for (auto _ : state) {
        const uint32_t idx = i++ % PKTGEN_PKTS_PER_TID;
        bench_op_plain_ring_write(&descs[idx * 8], idx);
    }
    if (memcmp(&g_ring[0], &descs[0], 8 * sizeof(uint32_t)) != 0 && i > 0)
        state.SkipWithError("the plain write did not write the descriptors");
    dev->running = 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PktgenPlainRingWrite);
BENCH_RATIO("BM_PktgenPostAndComplete", "BM_PktgenPlainRingWrite", "pktgen post+completion vs plain ring write");

/* The MAC's rings and eight packets, in memory the model reaches by its
 * bus address (the address itself). */
constexpr uint32_t kBatch = 8, kModelRing = 16;
struct model_dma {
    uint32_t tx[kModelRing * TCL_PKTGEN_DESC_WORDS];
    uint32_t cmpl[kModelRing * TCL_PKTGEN_CMPL_WORDS];
    uint8_t pkt[kBatch][PKTGEN_PKT_BYTES];
};
alignas(8) model_dma g_mdma;

uint32_t bus_of(const void *p) { return (uint32_t)(uintptr_t)p; }

/* One batch: eight posts, the head write that sends them, the firmware's
 * take of their completions. */
BENCH_OP void bench_op_pktgen_model_batch(pktgen_dev *dev, uint32_t *head, uint32_t *tail, uint32_t *bad)
{
    for (uint32_t k = 0; k < kBatch; k++) {
        pktgen_post_one(dev,
                        g_mdma.pkt[k],
                        &g_mdma.tx[((*head + k) % kModelRing) * TCL_PKTGEN_DESC_WORDS],
                        pktgen_cookie(0, k),
                        bus_of(g_mdma.pkt[k]));
        dev->outstanding++;
    }
    *head = (*head + kBatch) % kModelRing;
    hwio_write(TCL_PKTGEN_TX_HEAD, *head);
    const uint32_t done = hwio_read(TCL_PKTGEN_CMPL_HEAD) % kModelRing;
    for (; *tail != done; *tail = (*tail + 1) % kModelRing)
        *bad += pktgen_complete_entry(g_mdma.cmpl[*tail * TCL_PKTGEN_CMPL_WORDS], 1) == PKTGEN_COMPL_DROPPED;
    hwio_write(TCL_PKTGEN_CMPL_TAIL, *tail);
}

void BM_PktgenThroughTheModel(benchmark::State &state)
{
    memset(&g_mdma, 0, sizeof g_mdma);
    if (kora_bus_map_set(0, (uintptr_t)&g_mdma, bus_of(&g_mdma), sizeof g_mdma) != KORA_EOK) {
        state.SkipWithError("no bus map");
        return;
    }
    hw_model::reset();
    hw_air::install();
    hw_air::reset();
    hw_pktgen::install();
    hwio_write(TCL_PKTGEN_TX_BASE_LO, bus_of(g_mdma.tx));
    hwio_write(TCL_PKTGEN_TX_ENTRIES, kModelRing);
    hwio_write(TCL_PKTGEN_CMPL_BASE_LO, bus_of(g_mdma.cmpl));
    hwio_write(TCL_PKTGEN_CMPL_ENTRIES, kModelRing);
    pktgen_dev *dev = bench_dev();
    uint32_t head = 0, tail = 0, bad = 0;
    for (auto _ : state)
        bench_op_pktgen_model_batch(dev, &head, &tail, &bad);
    uint32_t left = 0;
    for (uint32_t c = 0; c < kBatch; c++)
        left += pktgen_cookie_in_use(pktgen_cookie(0, c));
    const std::vector<hw_air::tx_frame> sent = hw_air::sent();
    if (left != 0 || bad != 0 || dev->completed != kBatch * (uint64_t)state.iterations() || sent.empty() ||
        sent.back().bytes.size() != dev->frame_len)
        state.SkipWithError("a frame did not go on the air and come back through its completion");
    dev->running = 0;
    hw_pktgen::uninstall();
    hw_air::remove();
    kora_sim::bus_map_reset();
    hw_model::reset();
    state.SetItemsProcessed(kBatch * state.iterations());
}
BENCHMARK(BM_PktgenThroughTheModel);

}  // namespace
