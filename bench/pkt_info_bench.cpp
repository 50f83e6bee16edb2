/*
 * Cost of a packet-information record: wal_soc_pkt_info_post with its
 * commit (wal_soc_pkt_info_post_ext) and the one-call
 * wal_soc_pkt_info_copy_post of a 64-byte record, with 1 and 4 producer
 * threads on the packet information's one mutex, against a plain memcpy of
 * the same record into a ring of one buffer's size (840 bytes, one ring per
 * thread, no lock).  The ratio table ("vs_memcpy") divides the memcpy's
 * median time per record by the post's.
 *
 * A consumer is attached, as the packet log attaches itself: records are
 * packed into 840-byte buffers behind their headers; each buffer that is
 * queued full is taken and given back at once, so the producers never run
 * out of buffers and none is taken again while still queued ("lost" counts
 * the records that were, and stays 0).  The buffers come from a fixed set
 * handed out by the handler's provider.  Each benchmark puts the handler
 * record and the buffer list back as an image start leaves them.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <optional>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hostif/pktlog/pktlog_info.h"
#include "hostif/pktlog/pktlog_testing.h"

namespace {

constexpr uint32_t kRecord = 64;
constexpr uint32_t kType = 6;
constexpr uint32_t kClasses = 1u << 29 | 1u << 6;
constexpr uint32_t kBuffers = 16;

alignas(8) uint8_t g_buffers[kBuffers][WAL_SOC_PKT_INFO_BUF_BYTES];
std::atomic<uint32_t> g_next_buffer;
std::atomic<uint64_t> g_drained_records;
std::atomic<uint64_t> g_lost_records;

uint32_t provide(void *, void **out, uint32_t, uint32_t size, uint32_t)
{
    const uint32_t n = g_next_buffer.fetch_add(1);
    if (n >= kBuffers || size > WAL_SOC_PKT_INFO_BUF_BYTES)
        return 0;
    *out = g_buffers[n];
    return size;
}

void unused_commit(void *, uint32_t, void **, uint32_t, uint32_t *, uint32_t, uint32_t, uint32_t) {}

/* The consumer: every queued buffer is read out and given back. */
void drain(void *)
{
    for (wal_soc_pkt_info_buf *b = wal_soc_pkt_info_buf_take(); b != nullptr; b = wal_soc_pkt_info_buf_take()) {
        g_drained_records += b->count;
        g_lost_records += b->lost;
        wal_soc_pkt_info_buf_done(b);
    }
}

void attach()
{
    pktlog_reset();
    g_next_buffer = 0;
    g_drained_records = 0;
    g_lost_records = 0;
    _wal_soc_register_pkt_info_handler(kClasses, nullptr, 1);
    wal_soc_pkt_info_handler *h = wal_soc_pkt_info_handler_get();
    h->getbuf = provide;
    h->commit = unused_commit;
    const wal_soc_pkt_info_consumer c = {drain, nullptr};
    wal_soc_pkt_info_consumer_set(&c);
}

void detach()
{
    wal_soc_pkt_info_consumer_set(nullptr);
    pktlog_reset();
}

BENCH_OP uint32_t bench_op_pkt_info_post(const uint8_t *rec)
{
    void *room = nullptr;
    if (wal_soc_pkt_info_post(&room, kType, kRecord) == 0 || room == nullptr)
        return 0;
    memcpy(room, rec, kRecord);
    wal_soc_pkt_info_post_ext(&room, kType, kRecord, 0, 0, 0);
    return 1;
}

BENCH_OP uint32_t bench_op_pkt_info_copy_post(const uint8_t *rec)
{
    return wal_soc_pkt_info_copy_post(kType, rec, kRecord, 0);
}

/* The plain alternative: the record behind a 4-byte header, in a ring of
 * one buffer's room. */
struct plain_ring {
    alignas(8) uint8_t room[WAL_SOC_PKT_INFO_BUF_BYTES - WAL_SOC_PKT_INFO_BUF_HDR_BYTES];
    uint32_t used = 0;
};

BENCH_OP uint32_t bench_op_ring_memcpy(plain_ring *r, const uint8_t *rec)
{
    const uint32_t need = WAL_SOC_PKT_INFO_REC_HDR_BYTES + kRecord;
    if (r->used + need > sizeof(r->room))
        r->used = 0;
    uint8_t *p = r->room + r->used;
    p[0] = (uint8_t)kType;
    p[1] = 0;
    p[2] = (uint8_t)kRecord;
    p[3] = 0;
    memcpy(p + WAL_SOC_PKT_INFO_REC_HDR_BYTES, rec, kRecord);
    r->used += need;
    return 1;
}

void record_of(uint8_t *rec, int thread)
{
    for (uint32_t i = 0; i < kRecord; i++)
        rec[i] = (uint8_t)(i * 7u + (uint32_t)thread);
}

template <uint32_t (*POST)(const uint8_t *)>
void BM_PktInfo(benchmark::State &state)
{
    std::optional<bench::state_guard> keep;
    if (state.thread_index() == 0) {
        keep.emplace();
        attach();
    }
    uint8_t rec[kRecord];
    record_of(rec, state.thread_index());
    uint64_t refused = 0;
    for (auto _ : state)
        refused += POST(rec) == 0 ? 1u : 0u;
    state.SetItemsProcessed(state.iterations());
    state.counters["refused"] = benchmark::Counter((double)refused, benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0) {
        state.counters["lost"] = (double)g_lost_records.load();
        detach();
    }
}

void BM_PktInfoRingMemcpy(benchmark::State &state)
{
    plain_ring ring;
    uint8_t rec[kRecord];
    record_of(rec, state.thread_index());
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_ring_memcpy(&ring, rec));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

/* One name per thread count: the ratio table keys runs by name.  The time
 * per record with 4 threads is the wall time over the records of all four. */
BENCHMARK_TEMPLATE(BM_PktInfo, bench_op_pkt_info_post)->Name("BM_PktInfoPost1T")->Threads(1)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PktInfo, bench_op_pkt_info_post)->Name("BM_PktInfoPost4T")->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PktInfo, bench_op_pkt_info_copy_post)->Name("BM_PktInfoCopyPost1T")->Threads(1)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PktInfo, bench_op_pkt_info_copy_post)->Name("BM_PktInfoCopyPost4T")->Threads(4)->UseRealTime();
BENCHMARK(BM_PktInfoRingMemcpy)->Name("BM_PktInfoRingMemcpy1T")->Threads(1)->UseRealTime();
BENCHMARK(BM_PktInfoRingMemcpy)->Name("BM_PktInfoRingMemcpy4T")->Threads(4)->UseRealTime();

BENCH_RATIO("BM_PktInfoPost1T", "BM_PktInfoRingMemcpy1T", "vs_memcpy");
BENCH_RATIO("BM_PktInfoPost4T", "BM_PktInfoRingMemcpy4T", "vs_memcpy");
BENCH_RATIO("BM_PktInfoCopyPost1T", "BM_PktInfoRingMemcpy1T", "vs_memcpy");
BENCH_RATIO("BM_PktInfoCopyPost4T", "BM_PktInfoRingMemcpy4T", "vs_memcpy");

}  // namespace
