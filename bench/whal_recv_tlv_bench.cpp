/*
 * The receive status TLV search, run several times per received PPDU on
 * the receive thread, on 2 KB status streams: a tag the container's index
 * covers, found through the index, and the same tag in a flat stream of
 * small TLVs without a container, beside the plain alternative of the same
 * run: a linear walk of that flat stream that trusts every length.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "whal/whal_recv_tlv.h"

namespace {

constexpr uint32_t kLen = 2048;

uint32_t hdr(uint32_t tag, uint32_t len) { return tag << 1 | len << 10; }

void put32(uint8_t *b, uint32_t at, uint32_t v) { memcpy(b + at, &v, 4); }

/* Small TLVs of tags 10.. filling the stream, tag 111 last, then a zero header. */
struct flat_stream {
    alignas(8) uint8_t buf[kLen] = {};
    flat_stream()
    {
        uint32_t pos = 0;
        for (uint32_t i = 0; pos + 24 + 24 < kLen - 16; ++i, pos += 24)
            put32(buf, pos, hdr(10 + i % 80, 16));
        put32(buf, pos, hdr(111, 16));
    }
};

/* One container spanning the stream whose index gives tag 111's position. */
struct indexed_stream {
    alignas(8) uint8_t buf[kLen] = {};
    indexed_stream()
    {
        const uint32_t l = kLen - 16;
        put32(buf, 0, hdr(193, l));
        uint32_t pos = 8;
        for (uint32_t i = 0; pos + 24 < l - 112; ++i, pos += 24)
            put32(buf, pos, hdr(10 + i % 80, 16));
        put32(buf, l - 112, hdr(313, 104));
        put32(buf, l - 104 + 0x48, (pos - 16) / 4);
        put32(buf, pos, hdr(111, 16));
    }
};

const uint8_t *plain_walk(const uint8_t *b, uint32_t tag)
{
    for (;;) {
        uint32_t h;
        memcpy(&h, b, 4);
        if (h == 0)
            return nullptr;
        if (((h >> 1) & 0x1FF) == tag)
            return b + 8;
        b += (((h >> 10) & 0xFFFu) + 15u) & ~7u;
    }
}

void BM_TlvFindIndexed(benchmark::State &state)
{
    static indexed_stream s;
    for (auto _ : state) {
        const uint8_t *p = whal_recv_tlv_find(s.buf, 111, WHAL_RECV_TLV_ANY_LEN);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_TlvFindIndexed);

void BM_TlvFindFlat(benchmark::State &state)
{
    static flat_stream s;
    for (auto _ : state) {
        const uint8_t *p = whal_recv_tlv_find(s.buf, 111, WHAL_RECV_TLV_ANY_LEN);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_TlvFindFlat);

void BM_TlvPlainWalkFlat(benchmark::State &state)
{
    static flat_stream s;
    for (auto _ : state) {
        const uint8_t *p = plain_walk(s.buf, 111);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_TlvPlainWalkFlat);

}  // namespace

BENCH_RATIO("BM_TlvFindIndexed", "BM_TlvPlainWalkFlat", "vs_plain_walk");
BENCH_RATIO("BM_TlvFindFlat", "BM_TlvPlainWalkFlat", "vs_plain_walk");
