/*
 * The receive status walk per PPDU: the stream of one PPDU of the air (one
 * or four users) laid into the head buffer of MAC 1's status list, as the
 * receive DMA leaves it, then walked, its users updated and its buffer
 * returned to the list's back; beside a plain walk of the same stream that
 * only follows the TLV headers to the end header, after the same copy.
 * Then the PPDU kinds (one user in one buffer, a PPDU over three buffers,
 * a PHY-error PPDU) and one interrupt run over one-user PPDUs in every
 * buffer the MAC holds (63: the posting keeps one of the 64 buffers back,
 * so a run meets the status dry one PPDU short of its budget of 64), each
 * with the log off and on, beside a plain walk that sums the TLV lengths
 * of the same buffers after the same copies.  Before each PPDU or run the
 * rig plays the MAC: it takes the posted buffers off the refill ring, so
 * that the buffers the walk returned go out again, and reports each
 * buffer it filled with a status ring entry, so that every PPDU kind
 * completes (a PHY error waits for its entries).  The walk
 * writes a record per PPDU only in the packet generator's mode (its RSSI
 * and count): "log on" runs in that mode with the log up and checks one
 * record per PPDU, "log off" in the normal mode with the log down and
 * checks none.
 * The harness thread is "WLAN RT0".
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hw/hw_rx_status.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_init.h"
#include "tests/support/rx_status_mem.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_status.h"
#include "whal/whal_sring.h"

namespace {

std::vector<uint8_t> stream(uint32_t users)
{
    hw_rx_status::air_rx rx;
    rx.frame = std::vector<uint8_t>(40, 0);
    rx.frame[0] = 0x88;
    rx.tsf = 1000;
    return hw_rx_status::layout(hw_rx_status::air_tlvs(rx, 1, {0xFF, users}));
}

struct rig {
    bench::state_guard guard;
    wal_pdev pdev{};
    wal_rx_status_ctx *c = nullptr;

    rig()
    {
        rx_status_mem::arenas_lay();
        static virtual_rt0::Thread rt;
        static const bool entered = rt.enter();
        (void)entered;
        rx_status_mem::region_set();
        pdev.mac_id = 1;
        if (wal_rx_attach(&pdev) != nullptr)
            c = wal_rx_status_ctx_of(&pdev);
    }
    ~rig() { platform_mem_region_reset(); }
    /* The MAC takes every buffer posted on the refill ring (its tail
     * reaches the head), as it does before it fills them: the buffers the
     * walk returned go out again and rejoin the list's back. */
    void mac_takes()
    {
        uint32_t hp = 0, tp = 0;
        whal_sring_get_hp_tp(c->refill, 0, &hp, &tp);
        *(uint32_t *)(uintptr_t)c->refill->tail_ptr = hp;
    }
    /* The MAC reports n filled buffers: one status ring entry each. */
    void mac_reports(uint32_t n)
    {
        uint32_t *head = (uint32_t *)(uintptr_t)c->ring.head_ptr;
        *head = (*head + n * (WAL_RX_STAT_ENTRY_BYTES / 4u)) % c->ring.ring_sz;
    }
};

void BM_RxStatusWalk(benchmark::State &state)
{
    rig r;
    if (r.c == nullptr) {
        state.SkipWithError("no status list");
        return;
    }
    const std::vector<uint8_t> s = stream((uint32_t)state.range(0));
    const uint32_t ppdus0 = r.c->ppdus;
    for (auto _ : state) {
        r.mac_takes();
        memcpy(r.c->head->buf, s.data(), s.size());
        r.mac_reports(1);
        benchmark::DoNotOptimize(rx_process_recv_status(&r.pdev));
    }
    state.SetItemsProcessed(state.iterations());
    if (r.c->last_outcome != WAL_RX_PPDU_OK || r.c->ppdus - ppdus0 != (uint32_t)state.iterations())
        state.SkipWithError("the PPDU did not complete");
}
BENCHMARK(BM_RxStatusWalk)->Arg(1)->Arg(4);

/* The same copy, then the TLV headers followed to the end header. */
void BM_PlainStatusTlvWalk(benchmark::State &state)
{
    const std::vector<uint8_t> s = stream((uint32_t)state.range(0));
    alignas(64) static uint8_t buf[WAL_RX_STAT_BUF_LEN];
    for (auto _ : state) {
        memcpy(buf, s.data(), s.size());
        benchmark::ClobberMemory();
        uint32_t at = 0, tlvs = 0;
        while (at + 8 <= sizeof(buf)) {
            uint32_t h;
            memcpy(&h, buf + at, 4);
            const uint32_t tag = (h >> 1) & 0x1FFu, len = (h >> 10) & 0xFFFu;
            tlvs++;
            if (tag == 0)
                break;
            at += 8 + ((len + 7u) & ~7u);
        }
        benchmark::DoNotOptimize(tlvs);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainStatusTlvWalk)->Arg(1)->Arg(4);

/* ---- the PPDU kinds and the interrupt run ---------------------------------------------------- */

enum ppdu_kind : int64_t { ONE_BUFFER = 0, THREE_BUFFERS = 1, PHY_ERROR = 2 };

/* The bytes of each buffer of a PPDU of kind k, in list order. */
std::vector<std::vector<uint8_t>> ppdu_bufs(int64_t k)
{
    using hw_rx_status::tlv;
    hw_rx_status::air_rx rx;
    rx.frame = std::vector<uint8_t>(40, 0);
    rx.frame[0] = 0x88;
    rx.tsf = 1000;
    if (k == PHY_ERROR)
        return {hw_rx_status::layout(hw_rx_status::air_tlvs(rx, 1, {5, 1}))};
    const std::vector<tlv> t = hw_rx_status::air_tlvs(rx, 1, {});
    if (k == ONE_BUFFER)
        return {hw_rx_status::layout(t)};
    /* Header, start and user; header and a user record; header, the
     * container and the end: the first two end with a filler to byte
     * 2048. */
    auto continued = [](const std::vector<tlv> &part) {
        std::vector<uint8_t> b = hw_rx_status::layout(part);
        const uint32_t at = (uint32_t)b.size() - 8;
        const uint64_t h = hw_rx_status::header(hw_rx_status::TAG_FILLER, WAL_RX_STAT_BUF_LEN - at - 8, 0);
        memcpy(b.data() + at, &h, 8);
        return b;
    };
    std::vector<tlv> last = {t[0]};
    last.insert(last.end(), t.begin() + 3, t.end());
    return {continued({t[0], t[1], t[2]}),
            continued({t[0], tlv{hw_rx_status::TAG_UL_USER, 0, std::vector<uint8_t>(40, 0)}}),
            hw_rx_status::layout(last)};
}

/* The buffers laid from the list's head on, into posted buffers only (the
 * MAC writes none it was not given); the number laid. */
uint32_t lay(wal_rx_status_ctx *c, const std::vector<std::vector<uint8_t>> &bufs)
{
    wal_rx_stat_node *n = c->head;
    uint32_t laid = 0;
    for (const std::vector<uint8_t> &b : bufs) {
        if (n == nullptr || n->posted == 0)
            break;
        memcpy(n->buf, b.data(), b.size());
        n = n->next;
        laid++;
    }
    return laid;
}

#define RX_STATUS_FW_MODE_PKTGEN 1u

/* The log as the benchmark wants it, for the length of its run: on, the
 * log up and the packet generator's mode that logs every PPDU; off, the
 * log down and the normal mode.  The in-memory copy, which counts the
 * records, is kept (as before the log is up, where it is written anyway). */
struct log_set {
    uint8_t mode0 = platform_get_fw_mode();
    bool kept0 = wlan_log_mem_kept();
    uint32_t written0 = 0;
    explicit log_set(bool on)
    {
        wlan_log_mem_keep(true);
        if (on) {
            wlan_log_init();
            platform_set_fw_mode(RX_STATUS_FW_MODE_PKTGEN);
        } else {
            wlan_log_deinit();
            platform_set_fw_mode(0);
        }
        written0 = wlan_log_mem_written();
    }
    ~log_set()
    {
        platform_set_fw_mode(mode0);
        wlan_log_mem_keep(kept0);
    }
    uint32_t written() const { return wlan_log_mem_written() - written0; }
};

BENCH_OP uint32_t bench_op_rx_status_ppdu(wal_pdev *pdev) { return rx_process_recv_status(pdev); }

void BM_RxStatusPpdu(benchmark::State &state, bool log)
{
    rig r;
    if (r.c == nullptr) {
        state.SkipWithError("no status list");
        return;
    }
    log_set ls(log);
    const int64_t k = state.range(0);
    const std::vector<std::vector<uint8_t>> bufs = ppdu_bufs(k);
    const uint32_t ppdus0 = r.c->ppdus;
    for (auto _ : state) {
        r.mac_takes();
        r.mac_reports(lay(r.c, bufs));
        benchmark::DoNotOptimize(bench_op_rx_status_ppdu(&r.pdev));
    }
    state.SetItemsProcessed(state.iterations());
    const uint32_t want = k == PHY_ERROR ? WAL_RX_PPDU_PHY_ERR : WAL_RX_PPDU_OK;
    if (r.c->last_outcome != want || r.c->ppdus - ppdus0 != (uint32_t)state.iterations())
        state.SkipWithError("the PPDU did not complete");
    else if (ls.written() != (log ? (uint32_t)state.iterations() : 0u))
        state.SkipWithError(log ? "a PPDU wrote no record" : "a record was written with the log off");
}
/* Proves the cost of one PPDU's status walk of each kind, with no record written. */
BENCHMARK_CAPTURE(BM_RxStatusPpdu, log_off, false)->Arg(ONE_BUFFER)->Arg(THREE_BUFFERS)->Arg(PHY_ERROR);
/* Proves the cost of the same walk with a record per PPDU (a PHY error writes none: not run). */
BENCHMARK_CAPTURE(BM_RxStatusPpdu, log_on, true)->Arg(ONE_BUFFER)->Arg(THREE_BUFFERS);

/* One-user PPDUs, one in each buffer the MAC holds, and one interrupt run
 * that takes them all. */
void BM_RxStatusIntrRun(benchmark::State &state, bool log)
{
    rig r;
    if (r.c == nullptr) {
        state.SkipWithError("no status list");
        return;
    }
    log_set ls(log);
    const std::vector<uint8_t> one = ppdu_bufs(ONE_BUFFER)[0];
    const std::vector<std::vector<uint8_t>> bufs(WAL_RX_STAT_BUDGET, one);
    const uint32_t ppdus0 = r.c->ppdus;
    uint64_t laid = 0;
    bool dry = true;
    for (auto _ : state) {
        r.mac_takes();
        const uint32_t n = lay(r.c, bufs);
        r.mac_reports(n);
        laid += n;
        const uint32_t more = wal_rx_status_intr_process(&r.pdev);
        dry = dry && more == 0;
    }
    state.SetItemsProcessed((int64_t)laid);
    state.counters["ppdus_per_run"] = (double)laid / (double)state.iterations();
    if (r.c->ppdus - ppdus0 != (uint32_t)laid || laid < (uint64_t)state.iterations() * (WAL_RX_STAT_BUDGET - 1))
        state.SkipWithError("a run did not take a PPDU of every buffer the MAC holds");
    else if (!dry)
        state.SkipWithError("a run did not end with the status dry");
    else if (ls.written() != (log ? (uint32_t)laid : 0u))
        state.SkipWithError(log ? "a PPDU wrote no record" : "a record was written with the log off");
}
/* Proves the cost of an interrupt run over a full budget, without and with a record per PPDU. */
BENCHMARK_CAPTURE(BM_RxStatusIntrRun, log_off, false);
BENCHMARK_CAPTURE(BM_RxStatusIntrRun, log_on, true);

/* The same copies, then each buffer's TLV lengths summed up to its end
 * header or byte 2048. */
uint32_t plain_sum(const uint8_t *buf)
{
    uint32_t at = 0, sum = 0;
    while (at + 8 <= WAL_RX_STAT_BUF_LEN) {
        uint32_t h;
        memcpy(&h, buf + at, 4);
        const uint32_t tag = (h >> 1) & 0x1FFu, len = (h >> 10) & 0xFFFu;
        if (tag == 0)
            break;
        sum += len;
        at += 8 + ((len + 7u) & ~7u);
    }
    return sum;
}

void BM_PlainStatusPpdu(benchmark::State &state)
{
    const std::vector<std::vector<uint8_t>> bufs = ppdu_bufs(state.range(0));
    alignas(64) static uint8_t mem[3][WAL_RX_STAT_BUF_LEN];
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i < bufs.size(); i++) {
            memcpy(mem[i], bufs[i].data(), bufs[i].size());
            benchmark::ClobberMemory();
            sum += plain_sum(mem[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainStatusPpdu)->Arg(ONE_BUFFER)->Arg(THREE_BUFFERS)->Arg(PHY_ERROR);

void BM_PlainStatusIntrRun(benchmark::State &state)
{
    const std::vector<uint8_t> one = ppdu_bufs(ONE_BUFFER)[0];
    alignas(64) static uint8_t mem[WAL_RX_STAT_BUDGET][WAL_RX_STAT_BUF_LEN];
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < WAL_RX_STAT_BUDGET; i++) {
            memcpy(mem[i], one.data(), one.size());
            benchmark::ClobberMemory();
            sum += plain_sum(mem[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * WAL_RX_STAT_BUDGET);
}
BENCHMARK(BM_PlainStatusIntrRun);

}  // namespace

BENCH_RATIO("BM_RxStatusWalk/1", "BM_PlainStatusTlvWalk/1", "vs_plain_walk");
BENCH_RATIO("BM_RxStatusWalk/4", "BM_PlainStatusTlvWalk/4", "vs_plain_walk");
BENCH_RATIO("BM_RxStatusPpdu/log_off/0", "BM_PlainStatusPpdu/0", "vs_plain_sum");
BENCH_RATIO("BM_RxStatusPpdu/log_off/1", "BM_PlainStatusPpdu/1", "vs_plain_sum");
BENCH_RATIO("BM_RxStatusPpdu/log_off/2", "BM_PlainStatusPpdu/2", "vs_plain_sum");
BENCH_RATIO("BM_RxStatusPpdu/log_on/0", "BM_PlainStatusPpdu/0", "vs_plain_sum");
BENCH_RATIO("BM_RxStatusIntrRun/log_off", "BM_PlainStatusIntrRun", "vs_plain_sum");
BENCH_RATIO("BM_RxStatusIntrRun/log_on", "BM_PlainStatusIntrRun", "vs_plain_sum");
