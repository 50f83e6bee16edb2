/*
 * The PHY decode of one received PPDU (wal_rc_rx_rate_decode) over the
 * status TLVs the hardware model writes: a legacy OFDM, an HT, an HE SU and
 * a four-user trigger-based PPDU; beside a plain read of the same SIG words
 * from their known places in the buffer into the record, with no decoding,
 * no table lookup and no histogram.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hw/hw_rx_status.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_status.h"

namespace {

struct ppdu {
    std::vector<uint8_t> buf;
    uint8_t entries[WAL_RX_PPDU_USERS][40] = {};
    uint8_t n = 0;
    size_t sig_at = 0; /* the first SIG TLV's value */
};

ppdu make(const hostlink::air_rx_phy &p)
{
    ppdu out;
    const std::vector<hw_rx_status::tlv> t = hw_rx_status::phy_tlvs(p, 4);
    out.buf = hw_rx_status::layout(t);
    out.buf.resize(WAL_RX_STAT_BUF_LEN, 0);
    size_t at = 0;
    for (const hw_rx_status::tlv &x : t) {
        if (x.tag == hw_rx_status::TAG_UL_USER && out.n < 4) {
            const uint64_t h = hw_rx_status::header(x.tag, 32, x.user);
            for (uint32_t i = 0; i < 8; i++)
                out.entries[out.n][i] = (uint8_t)(h >> (8 * i));
            memcpy(out.entries[out.n] + 8, x.payload.data(), 32);
            out.n++;
        } else if (out.sig_at == 0) {
            out.sig_at = at + 8;
        }
        at += 8 + ((x.payload.size() + 7) & ~size_t{7});
    }
    return out;
}

ppdu kind(int k)
{
    hostlink::air_rx_phy p;
    switch (k) {
    case 0: p.preamble = 0, p.mcs = 4; break;
    case 1: p.preamble = 2, p.mcs = 9, p.nss = 2, p.bw = 1, p.gi = 1, p.ldpc = true; break;
    case 2: p.preamble = 4, p.mcs = 7, p.bw = 2; break;
    default: p.preamble = 4, p.mcs = 5, p.bw = 2, p.he_format = 3, p.gi = 2; break;
    }
    return make(p);
}

const char *const k_names[4] = {"legacy", "ht", "he_su", "trigger_4_users"};

void BM_RxRateDecode(benchmark::State &state)
{
    const ppdu p = kind((int)state.range(0));
    static wal_rx_ppdu_status rec;
    for (auto _ : state) {
        rec.n310 = p.n;
        memcpy(rec.c310, p.entries, sizeof(p.entries));
        rec.tlv_buf = p.buf.data();
        rec.phy_flags = 0;
        wal_rc_rx_rate_decode(nullptr, rec.users, &rec);
        benchmark::DoNotOptimize(rec.rate_kbps);
    }
    state.SetLabel(k_names[state.range(0)]);
}
BENCHMARK(BM_RxRateDecode)->DenseRange(0, 3);

/* The plain alternative: the same entries and SIG words copied into the
 * record. */
void BM_RxSigPlainRead(benchmark::State &state)
{
    const ppdu p = kind((int)state.range(0));
    static wal_rx_ppdu_status rec;
    for (auto _ : state) {
        rec.n310 = p.n;
        memcpy(rec.c310, p.entries, sizeof(p.entries));
        const uint8_t *s = p.buf.data() + p.sig_at;
        memcpy(rec.vht_sig_a, s, 8);
        rec.rate_kbps = rec.vht_sig_a[0];
        benchmark::DoNotOptimize(rec.rate_kbps);
        benchmark::DoNotOptimize(rec.vht_sig_a);
    }
    state.SetLabel(k_names[state.range(0)]);
}
BENCHMARK(BM_RxSigPlainRead)->DenseRange(0, 3);

}  // namespace
