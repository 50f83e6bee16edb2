/*
 * Per-PPDU work of punctured EHT: the attached rate lookup over eleven
 * classes beside the integrated lookup over five bandwidths (same codes,
 * same run); a transmission's schedule filled over the eleven classes and
 * compacted into its series beside the integrated fill of five bandwidths;
 * the EHT receive rate decode with the puncture statistics over
 * a mix of bitmaps, and the whole rate decode of a received EHT PPDU's
 * status with this build's class step beside the integrated decode; the
 * punctured-channel pattern index and the
 * primary-first conversion beside a plain read of a precomputed answer.
 * bench/icount.py counts one call of each bench_op_ function; each
 * benchmark checks that its pass took the path its name says (rows found,
 * PPDUs counted, patterns found).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_util.h"
#include "ext_radio/ftm/tcmd_static_punct_ext.h"
#include "ext_radio/wal/wal_rate_ext.h"
#include "ext_radio/wal/wal_rc_class_ext.h"
#include "ext_radio/wal/wal_rx_punct_ext.h"
#include "ext_radio/whal/whal_subchan_ext.h"
#include "hostlink/air_radiotap.h"
#include "hw/hw_rx_status.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rc.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_status.h"

namespace {

// Must stay a power of two: the loops index the mixes with i++ & (kMix - 1), which wraps from 255
// to 0 without a division and stays right when i itself overflows.
constexpr uint32_t kMix = 256;

struct rate_entry {
    uint32_t code, bw, punct;
};
struct rx_entry {
    uint16_t info, bitmap;
    uint8_t bw, mcs;
};
struct pat_entry {
    uint32_t code;
    uint16_t bitmap;
    uint32_t primary;
};

// Advances s in place and returns it. A zero state would stay zero for good, so each mix starts
// from a fixed non-zero seed, which also gives it the same entries on every run of one binary.
uint32_t xorshift(uint32_t &s)
{
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return s;
}

// Built on the first call and kept. The benchmarks bind the reference before their timed loop, so
// the filling is not measured. Both lookups and both schedule fills draw from this one mix; the
// integrated lookup ignores punct.
const std::vector<rate_entry> &rate_mix()
{
    static const std::vector<rate_entry> m = [] {
        std::vector<rate_entry> v;
        uint32_t s = 0x2545F491u;
        while (v.size() < kMix) {
            // Drawing a class and splitting it into bandwidth and puncturing keeps to pairs that
            // belong to a class. Drawing the two separately could give pairs with no row, and the
            // lookup check would then fail.
            const uint32_t c = xorshift(s) % BW_CLASS_CNT;
            v.push_back({wal_rc_make(WAL_RATE_PREAMBLE_EHT, xorshift(s) % 2, xorshift(s) % 16),
                         wal_rate_bw_class_to_bw(c),
                         wal_rate_bw_class_to_punct(c)});
        }
        return v;
    }();
    return m;
}

const std::vector<rx_entry> &rx_mix()
{
    /* 160 and 320 MHz PPDUs with 0 to 6 punctured subchannels (some of no
     * mode) and 80 MHz ones unpunctured. */
    static const std::vector<rx_entry> m = [] {
        std::vector<rx_entry> v;
        uint32_t s = 0x9E3779B9u;
        while (v.size() < kMix) {
            const uint8_t bw = static_cast<uint8_t>(WAL_RATE_BW_80 + xorshift(s) % 3);
            // Number of 20 MHz subchannels in the bandwidth, which is the width of the full bitmap
            // built below.
            const uint32_t n = bw == WAL_RATE_BW_80 ? 4 : bw == WAL_RATE_BW_160 ? 8 : 16;
            const uint32_t punctured = bw == WAL_RATE_BW_80 ? 0 : xorshift(s) % 7;
            // The shift clears the highest subchannels. At 160 MHz with 2 punctured, 0xFF >> 2
            // gives 0x3F, so subchannels 6 and 7 are out. At most 6 of 8 or 16 go, so the bitmap
            // is never empty.
            const uint16_t bitmap = static_cast<uint16_t>(((1u << n) - 1u) >> punctured);
            v.push_back({static_cast<uint16_t>(WAL_RX_RATE_INFO_SUBCHAN_VALID << WAL_RX_RATE_INFO_SUBCHAN_SHIFT),
                         bitmap,
                         bw,
                         static_cast<uint8_t>(xorshift(s) % 14)});
        }
        return v;
    }();
    return m;
}

// Entries are drawn until kMix of them pass the primary test. A rejected draw is dropped whole,
// and the next round picks a new code, primary and hole.
const std::vector<pat_entry> &pat_mix()
{
    static const std::vector<pat_entry> m = [] {
        std::vector<pat_entry> v;
        uint32_t s = 0x1234567u;
        /* Every entry is a pattern: one 20 MHz subchannel of the
         * primary's 80 or 160 MHz left out, or a 40 MHz pair at 320 MHz,
         * never the primary's own. */
        while (v.size() < kMix) {
            // The code chooses the span the hole may fall in: 2 for the primary's 80 MHz, 3 for
            // its 160 MHz, 4 for all 320 MHz. p is the primary's position among the 16
            // subchannels.
            const uint32_t code = 2 + xorshift(s) % 3, p = xorshift(s) % 16;
            uint32_t hole;
            if (code == 4)
                hole = 3u << (2 * (xorshift(s) % 8));
            else
                hole = 1u << ((code == 2 ? p & 12u : p & 8u) + xorshift(s) % (code == 2 ? 4 : 8));
            if (hole >> p & 1u)
                continue;
            // Bits outside the primary's block stay set for codes 2 and 3 too, so the bitmap has
            // all 16 bits with just the hole cleared.
            v.push_back({code, static_cast<uint16_t>(0xFFFFu & ~hole), p});
        }
        return v;
    }();
    return m;
}

BENCH_OP uint16_t bench_op_ext_lookup(const rate_entry &e) { return wal_rate_lookup_by_bw(e.code, e.bw, e.punct); }
BENCH_OP uint16_t bench_op_int_lookup(const rate_entry &e) { return rt_code_to_index(e.code, e.bw); }

void BM_ExtRateLookup11Classes(benchmark::State &state)
{
    const auto &m = rate_mix();
    uint32_t i = 0, missed = 0;
    for (auto _ : state) {
        const uint16_t rix = bench_op_ext_lookup(m[i++ & (kMix - 1)]);
        // An index past the last row means the code was not found. Misses are summed here and
        // reported after the loop, so an error does not cut the pass short.
        missed += rix > WAL_RATE_EXT_LAST_RIX;
        benchmark::DoNotOptimize(rix);
    }
    if (missed != 0)
        state.SkipWithError("an EHT code found no row");
}
BENCHMARK(BM_ExtRateLookup11Classes);

void BM_IntRateLookup5Bandwidths(benchmark::State &state)
{
    const auto &m = rate_mix();
    uint32_t i = 0, missed = 0;
    for (auto _ : state) {
        const uint16_t rix = bench_op_int_lookup(m[i++ & (kMix - 1)]);
        missed += rix > WAL_RATE_LAST_RIX;
        benchmark::DoNotOptimize(rix);
    }
    if (missed != 0)
        state.SkipWithError("an EHT code found no row");
}
BENCHMARK(BM_IntRateLookup5Bandwidths);
BENCH_RATIO("BM_ExtRateLookup11Classes", "BM_IntRateLookup5Bandwidths",
            "EHT rate lookup: eleven classes vs five bandwidths");

// Fills the schedule, then compacts it into list, which needs the filled classes. The returned
// count is the fill's, so the caller's check says nothing about the compaction.
BENCH_OP uint32_t bench_op_sched_class_fill(wal_rc_class_sched *rs, wal_rc_class_series_list *list, uint16_t code)
{
    const uint32_t n = wal_rc_peer_sched_class_fill(rs, code, WAL_RATE_BW_20, WAL_RATE_BW_320, 0x3u, 20);
    wal_rc_sched_series_compact(rs, list);
    return n;
}
BENCH_OP uint32_t bench_op_sched_bw_fill(rate_sched *rs, uint16_t code)
{
    // A bandwidth without a row for this code is left unmarked, which later shows as a count below
    // BW_CNT.
    for (uint32_t bw = 0; bw < BW_CNT; bw++) {
        const uint16_t rix = rt_code_to_index(code, bw);
        if (rix <= WAL_RATE_LAST_RIX)
            rate_sched_mark_bw(rs, bw, rix, 0x3u, 20);
    }
    // k moves on only for a marked bandwidth, so the series are packed without gaps: a mask of
    // 0b10101 would put bandwidths 0, 2 and 4 in series 0, 1 and 2.
    uint32_t k = 0;
    for (uint32_t bw = 0; bw < BW_CNT; bw++)
        if (rs->bw_mask >> bw & 1u)
            rate_sched_series_take(rs, k++, bw);
    return k;
}

/* An EHT peer allowed 20 to 320 MHz under an active static puncture: every
 * class gets a rate. */
void BM_ExtSchedFill11Classes(benchmark::State &state)
{
    // A process-wide setting, put back after the loop so that benchmarks run later see the value
    // they would have had.
    const uint32_t saved = static_punct_active;
    static_punct_active = 1;
    const auto &m = rate_mix();
    uint32_t i = 0, short_fills = 0;
    for (auto _ : state) {
        // Schedule and list start zeroed in every iteration; classes left from the previous code
        // would otherwise mix with the new ones. The clearing falls in the measured time but
        // outside the bench_op_ call.
        wal_rc_class_sched rs{};
        wal_rc_class_series_list list{};
        short_fills +=
            bench_op_sched_class_fill(&rs, &list, static_cast<uint16_t>(m[i++ & (kMix - 1)].code)) != BW_CLASS_CNT;
        benchmark::DoNotOptimize(list.count);
    }
    static_punct_active = saved;
    if (short_fills != 0)
        state.SkipWithError("a class got no rate");
}
BENCHMARK(BM_ExtSchedFill11Classes);

void BM_IntSchedFill5Bandwidths(benchmark::State &state)
{
    const auto &m = rate_mix();
    uint32_t i = 0, short_fills = 0;
    for (auto _ : state) {
        rate_sched rs{};
        short_fills += bench_op_sched_bw_fill(&rs, static_cast<uint16_t>(m[i++ & (kMix - 1)].code)) != BW_CNT;
        benchmark::DoNotOptimize(rs.series_last[0]);
    }
    if (short_fills != 0)
        state.SkipWithError("a bandwidth got no rate");
}
BENCHMARK(BM_IntSchedFill5Bandwidths);
BENCH_RATIO("BM_ExtSchedFill11Classes", "BM_IntSchedFill5Bandwidths",
            "schedule fill per transmission: eleven classes vs five bandwidths");

BENCH_OP void bench_op_rx_decode_eht(wal_rx_rate_rec *rec) { wal_rc_rx_rate_decode_eht(0, rec); }

void BM_ExtRxRateDecodeEhtPunctStats(benchmark::State &state)
{
    const auto &m = rx_mix();
    // The check compares totals, so counts left by an earlier benchmark would make it fail. They
    // are dropped again at the end for the next one.
    wal_rx_punct_stats_forget();
    uint32_t i = 0;
    uint64_t valid = 0;
    for (auto _ : state) {
        const rx_entry &e = m[i++ & (kMix - 1)];
        wal_rx_rate_rec rec{};
        rec.rate_info = e.info;
        rec.subchan_bitmap = e.bitmap;
        rec.bw = e.bw;
        rec.mcs = e.mcs;
        bench_op_rx_decode_eht(&rec);
        uint32_t mode;
        // The expected count comes from the entry itself; a bitmap of no mode adds nothing. This
        // second derivation is inside the timed loop, so the benchmark's time includes it while
        // the count of the bench_op_ call does not.
        valid += wal_rx_punct_mode_derive(e.info, e.bitmap, e.bw, &mode);
        benchmark::DoNotOptimize(rec.rate_kbps);
    }
    uint64_t counted = 0;
    for (uint32_t k = 0; k < WAL_PUNCT_MODE_CNT; k++)
        counted += wal_rx_punct_stats_get(0)->by_mode[k];
    if (counted != valid)
        state.SkipWithError("the statistics did not count every PPDU of a mode");
    wal_rx_punct_stats_forget();
}
BENCHMARK(BM_ExtRxRateDecodeEhtPunctStats);

/* Received EHT SU PPDUs as the model's status writer lays them out: 80,
 * 160 and 320 MHz with the punctured-channel indications of each. */
constexpr uint32_t kStatusMix = 16;
// rec.tlv_buf points into buf of the same element. Resizing buf or copying the element would leave
// the pointer on other storage.
struct status_ppdu {
    wal_rx_ppdu_status rec;
    std::vector<uint8_t> buf;
};
// Not const, because the decode writes its results into the records, which are reused each time
// the index wraps.
std::vector<status_ppdu> &status_mix()
{
    static std::vector<status_ppdu> m = [] {
        // Sized up front, so the elements stay in place while s and its buffer pointer are set.
        std::vector<status_ppdu> v(kStatusMix);
        // The two tables are read in step: entry 4 is bandwidth code 3 with puncture value 10.
        // Lengthening the mix needs a value in both, as missing ones become zero, and the size
        // must stay a power of two for the index mask.
        static const uint8_t k_bw[kStatusMix] = {2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 2, 3, 4, 4};
        static const uint8_t k_punct[kStatusMix] = {0, 2, 0, 3, 10, 8, 0, 1, 9, 13, 20, 24, 4, 12, 5, 16};
        for (uint32_t i = 0; i < kStatusMix; i++) {
            hostlink::air_rx_phy p;
            p.preamble = 5, p.mcs = static_cast<uint8_t>(i % 14), p.nss = 1 + i % 2, p.bw = k_bw[i];
            p.punct = k_punct[i], p.punct_known = true;
            const std::vector<hw_rx_status::tlv> t = hw_rx_status::phy_tlvs(p, 1);
            status_ppdu &s = v[i];
            s.buf = hw_rx_status::layout(t);
            s.buf.resize(WAL_RX_STAT_BUF_LEN, 0);
            s.rec = wal_rx_ppdu_status{};
            // Copies up to four user TLVs into the record, each as 40 bytes: the 8 header bytes,
            // lowest first, then the first 32 payload bytes. The payload must be at least that
            // long.
            for (const hw_rx_status::tlv &x : t)
                if (x.tag == hw_rx_status::TAG_UL_USER && s.rec.n310 < 4) {
                    const uint64_t h = hw_rx_status::header(x.tag, static_cast<uint32_t>(x.payload.size()), x.user);
                    for (uint32_t k = 0; k < 8; k++)
                        s.rec.c310[s.rec.n310][k] = static_cast<uint8_t>(h >> (8 * k));
                    for (uint32_t k = 0; k < 32; k++)
                        s.rec.c310[s.rec.n310][8 + k] = x.payload[k];
                    s.rec.n310++;
                }
            // Taken after the resize, which may move the buffer.
            s.rec.tlv_buf = s.buf.data();
        }
        return v;
    }();
    return m;
}

BENCH_OP void bench_op_rx_status_decode(wal_pdev *pdev, wal_rx_ppdu_status *rec)
{
    wal_rc_rx_rate_decode(pdev, rec->users, rec);
}

/* One pass of the decode over the mix, with or without this build's class
 * step; every PPDU must get a rate, and with the step every PPDU must be
 * counted. */
void rx_status_decode(benchmark::State &state, bool classes)
{
    auto &m = status_mix();
    const wal_rx_eht_rate_fn saved = wal_rx_eht_rate_hook;
    // With a null hook the same decode runs without the class step. The old hook is put back
    // before the checks.
    wal_rx_eht_rate_hook = classes ? wal_rx_eht_rate_ext : nullptr;
    wal_rx_punct_stats_forget();
    static wal_pdev pdev{};
    // Has to match the index 0 whose statistics are read below.
    pdev.mac_id = 0;
    uint32_t i = 0, unrated = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        wal_rx_ppdu_status *rec = &m[i++ & (kStatusMix - 1)].rec;
        bench_op_rx_status_decode(&pdev, rec);
        // The default rate is taken as the sign that the decode found none.
        unrated += rec->rate_kbps == WAL_RX_RATE_DEFAULT_KBPS;
        n++;
    }
    uint64_t counted = 0;
    for (uint32_t k = 0; k < WAL_PUNCT_MODE_CNT; k++)
        counted += wal_rx_punct_stats_get(0)->by_mode[k];
    wal_rx_eht_rate_hook = saved;
    wal_rx_punct_stats_forget();
    // The counts are compared only when the class step ran.
    if (unrated != 0)
        state.SkipWithError("a PPDU got no rate");
    else if (classes && counted != n)
        state.SkipWithError("the puncture statistics missed a PPDU");
}
void BM_ExtRxStatusDecodeEhtClasses(benchmark::State &state) { rx_status_decode(state, true); }
BENCHMARK(BM_ExtRxStatusDecodeEhtClasses);
void BM_IntRxStatusDecodeEht(benchmark::State &state) { rx_status_decode(state, false); }
BENCHMARK(BM_IntRxStatusDecodeEht);
BENCH_RATIO("BM_ExtRxStatusDecodeEhtClasses", "BM_IntRxStatusDecodeEht",
            "EHT receive rate decode: class rows and puncture statistics vs the integrated decode");

BENCH_OP uint32_t bench_op_pattern_index(const pat_entry &e)
{
    return whal_punct_pattern_index(e.code, e.bitmap, e.primary);
}
BENCH_OP uint16_t bench_op_to_pri(const pat_entry &e) { return whal_subchan_bitmap_to_pri(e.bitmap, e.primary); }

void BM_ExtPunctPatternIndex(benchmark::State &state)
{
    const auto &m = pat_mix();
    uint32_t i = 0, missed = 0;
    for (auto _ : state) {
        const uint32_t idx = bench_op_pattern_index(m[i++ & (kMix - 1)]);
        missed += idx == 0;
        benchmark::DoNotOptimize(idx);
    }
    if (missed != 0)
        state.SkipWithError("a punctured bitmap gave no pattern");
}
BENCHMARK(BM_ExtPunctPatternIndex);

void BM_ExtPunctPatternIndexPlainRead(benchmark::State &state)
{
    const auto &m = pat_mix();
    // Answers are worked out before the loop in the order of the mix, so the loop measures just an
    // indexed read.
    std::vector<uint32_t> pre;
    for (const pat_entry &e : m)
        pre.push_back(whal_punct_pattern_index(e.code, e.bitmap, e.primary));
    uint32_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pre[i++ & (kMix - 1)]);
}
BENCHMARK(BM_ExtPunctPatternIndexPlainRead);
BENCH_RATIO("BM_ExtPunctPatternIndex", "BM_ExtPunctPatternIndexPlainRead",
            "punctured-channel pattern index vs a precomputed read");

void BM_ExtSubchanToPri(benchmark::State &state)
{
    const auto &m = pat_mix();
    uint32_t i = 0, wrong = 0;
    for (auto _ : state) {
        const pat_entry &e = m[i++ & (kMix - 1)];
        const uint16_t r = bench_op_to_pri(e);
        // After the conversion the primary is bit 0, so that bit must equal the primary's bit in
        // the original. For bitmap 0xFFDF and primary 6 both are 1. The other 15 bits are not
        // checked.
        wrong += (r & 1u) != (e.bitmap >> e.primary & 1u);
        benchmark::DoNotOptimize(r);
    }
    if (wrong != 0)
        state.SkipWithError("a conversion lost the primary");
}
BENCHMARK(BM_ExtSubchanToPri);

}  // namespace
