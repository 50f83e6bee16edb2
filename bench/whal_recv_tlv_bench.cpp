/*
 * The receive status TLV search, run several times per received PPDU on
 * the receive thread, on 2 KB status streams: a tag the container's index
 * covers, found through the index, and the same tag in a flat stream of
 * small TLVs without a container, each beside the plain alternative over
 * the same stream: a linear walk that trusts every length (and steps into
 * the container over the indexed stream, as the search does without its
 * index).  Each benchmark checks that the search found the tag where the
 * stream put it.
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

/* One container spanning the stream: 20 small TLVs, tag 111, more small
 * TLVs, and the index whose 7-bit field gives tag 111's value (words from
 * the container's payload, so the tag lies within its first 524 bytes). */
struct indexed_stream {
    alignas(8) uint8_t buf[kLen] = {};
    uint32_t tag_at = 0;
    indexed_stream()
    {
        const uint32_t l = kLen - 16;
        put32(buf, 0, hdr(193, l));
        uint32_t pos = 8;
        for (uint32_t i = 0; pos + 24 < l - 112; ++i, pos += 24) {
            if (i == 20) {
                put32(buf, pos, hdr(111, 16));
                tag_at = pos;
                continue;
            }
            put32(buf, pos, hdr(10 + i % 80, 16));
        }
        put32(buf, l - 112, hdr(313, 104));
        put32(buf, l - 104 + 0x48, (tag_at + 8 - 16) / 4);
    }
};

constexpr uint32_t kContainerTag = 193;

const uint8_t *plain_walk_of(const uint8_t *b, uint32_t tag)
{
    for (;;) {
        uint32_t h;
        memcpy(&h, b, 4);
        if (h == 0)
            return nullptr;
        if (((h >> 1) & 0x1FF) == tag)
            return b + 8;
        if (((h >> 1) & 0x1FF) == kContainerTag)
            b += 8; /* into the container's TLVs */
        else
            b += (((h >> 10) & 0xFFFu) + 15u) & ~7u;
    }
}

BENCH_OP const uint8_t *bench_op_tlv_find(const uint8_t *b)
{
    return whal_recv_tlv_find(b, 111, WHAL_RECV_TLV_ANY_LEN);
}
BENCH_OP const uint8_t *bench_op_tlv_plain_walk(const uint8_t *b) { return plain_walk_of(b, 111); }

/* The flat stream's tag lies in its last TLV before the zero header. */
uint32_t flat_tag_at(const flat_stream &s)
{
    uint32_t pos = 0;
    while (((s.buf[pos] | s.buf[pos + 1] << 8) >> 1 & 0x1FF) != 111)
        pos += 24;
    return pos;
}

/* Times one search of a stream by `find`, and fails unless each search
 * returned the value of the TLV at `tag_at`. */
template <typename Find>
void time_find(benchmark::State &state, const uint8_t *buf, uint32_t tag_at, Find find)
{
    const uint8_t *want = buf + tag_at + 8;
    const uint8_t *p = nullptr;
    for (auto _ : state) {
        p = find(buf);
        benchmark::DoNotOptimize(p);
    }
    if (p != want)
        state.SkipWithError("the search did not return the tag's value");
}

/* Proves the cost of a search that the container's index answers. */
void BM_TlvFindIndexed(benchmark::State &state)
{
    static indexed_stream s;
    time_find(state, s.buf, s.tag_at, bench_op_tlv_find);
}
BENCHMARK(BM_TlvFindIndexed);

/* Proves the cost of a search that walks every TLV of a stream without an index. */
void BM_TlvFindFlat(benchmark::State &state)
{
    static flat_stream s;
    time_find(state, s.buf, flat_tag_at(s), bench_op_tlv_find);
}
BENCHMARK(BM_TlvFindFlat);

/* The plain alternative of BM_TlvFindIndexed: a walk of the same stream. */
void BM_TlvPlainWalkIndexed(benchmark::State &state)
{
    static indexed_stream s;
    time_find(state, s.buf, s.tag_at, bench_op_tlv_plain_walk);
}
BENCHMARK(BM_TlvPlainWalkIndexed);

/* The plain alternative of BM_TlvFindFlat: a walk of the same stream. */
void BM_TlvPlainWalkFlat(benchmark::State &state)
{
    static flat_stream s;
    time_find(state, s.buf, flat_tag_at(s), bench_op_tlv_plain_walk);
}
BENCHMARK(BM_TlvPlainWalkFlat);

}  // namespace

BENCH_RATIO("BM_TlvFindIndexed", "BM_TlvPlainWalkIndexed", "vs_plain_walk");
BENCH_RATIO("BM_TlvFindFlat", "BM_TlvPlainWalkFlat", "vs_plain_walk");
