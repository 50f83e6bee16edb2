/*
 * Per-frame cost of the transmit data engine's input: the ring-2 handler
 * with ar_wal_tx_de_input over a mix of plain IPv4, ARP, DHCP, EAPOL and
 * 802.11 QoS data entries of an authorized station whose TIDs exist (nine
 * per run, each queued on its TID; the pdev has no scheduler, so no
 * trigger is written), against a plain copy of the same entries and a
 * release word per entry; and the congestion step of one frame against a
 * plain compare-and-count.  Items are entries (frames); nothing allocates
 * per frame.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/tx_cong_ctrl.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_enque_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_sring.h"

namespace {

alignas(4096) uint8_t g_mem[2u << 20];
alignas(64) uint8_t g_cc_mem[64u << 10];
constexpr uint32_t kPerRun = 9;
constexpr uint16_t kPeer = 3;

struct ring_mem {
    std::vector<uint32_t> mem;
    uint32_t ptr[2] = {};
};

struct rig {
    wal_soc soc{};
    wal_pdev pdev{};
    wal_vdev ap{};
    void *vdev_table[4] = {};
    wal_peer peer{};
    qcache_peer q{};
    qcache_peer_slot slots[16] = {};
    ring_mem r2, r5, r16;
    std::vector<std::vector<uint32_t>> mix;
    wal_tid tids[WAL_MAX_TIDS]{};
    wal_tid_tx tid_tx{};

    void ring(uint32_t no, ring_mem *m, uint32_t side)
    {
        whal_sring *r = whal_ring_table_get(no);
        m->mem.assign(r->ring_sz, 0);
        r->base = (uintptr_t)m->mem.data();
        r->flags = 0;
        r->head_ptr = (uintptr_t)&m->ptr[0];
        r->tail_ptr = (uintptr_t)&m->ptr[1];
        whal_sring_fw_ep_init(&r->ep[side]);
        whal_ring_params_init(&r->ep[1 - side], 0);
    }

    static std::vector<uint32_t> entry(uint32_t encap, uint32_t et, uint32_t proto, uint32_t ports,
                                       std::vector<uint8_t> frame)
    {
        std::vector<uint32_t> w(80, 0);
        w[0] = 0x10000;
        w[2] = (uint32_t)kPeer << 2 | encap << 17;
        w[4] = et | proto << 24;
        w[7] = ports;
        w[18] = 1u << 22;
        frame.resize(64, 0);
        w[25] = (uint32_t)frame.size() << 9;
        memcpy(reinterpret_cast<uint8_t *>(w.data()) + WAL_TX_DE_FRAME_OFFSET, frame.data(), frame.size());
        return w;
    }

    rig()
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, sizeof(g_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_ring_tables_forget();
        whal_ring_records_init();
        ring(WAL_TX_DE_RING_TCL2FW, &r2, 1);
        ring(WAL_TX_DE_RING_FW2TQM, &r5, 0);
        ring(WAL_TX_DE_RING_FW2WBM, &r16, 0);
        g_wal_soc = &soc;
        wal_peer_state_reset();
        wal_tx_de_reset();
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        s->slots = slots;
        s->max_sw_peer_id = 16;
        pdev.vdev_table = vdev_table;
        pdev.max_vdevs = 4;
        soc.pdevs[0] = &pdev;
        soc.num_pdevs = 1;
        ap.vdev_id = 1;
        ap.pdev = &pdev;
        ap.vdev_type = WAL_VDEV_TYPE_AP;
        ap.de.arp_class = 2;
        vdev_table[1] = &ap;
        peer.sw_peer_id = kPeer;
        peer.vdev = &ap;
        peer.pdev = &pdev;
        q.peer = &peer;
        q.sw_peer_id = kPeer;
        q.type_flags = QPEER_T_QOS;
        q.qpeer_flags = 1u << 21 | 1u << 3 | QPEER_F_AUTHORIZED;
        slots[kPeer].entry = &q;
        slots[kPeer].sw_peer_id = kPeer;
        /* The station's TIDs, created as association leaves them. */
        for (uint32_t t = 0; t < WAL_MAX_TIDS; t++) {
            wal_tid &w = tids[t];
            w.tid_info = (uint16_t)(t << 5);
            w.owner = &q;
            w.tx = &tid_tx;
            kora_mutex_init(&w.mutex);
            w.next = t + 1 < WAL_MAX_TIDS ? &tids[t + 1] : nullptr;
        }
        peer.tid_head = &tids[0];
        peer.tid_tail = &tids[WAL_MAX_TIDS - 1];
        q.tid_created_tidmask = ~0u;
        const uint8_t da[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
        std::vector<uint8_t> eth(da, da + 6);
        eth.insert(eth.end(), 6, 2);
        auto with_et = [&](uint16_t et) {
            std::vector<uint8_t> f = eth;
            f.push_back((uint8_t)(et >> 8));
            f.push_back((uint8_t)et);
            return f;
        };
        std::vector<uint8_t> qos = {0x88, 0x01, 0, 0};
        qos.insert(qos.end(), da, da + 6);
        qos.insert(qos.end(), 14, 2);
        qos.insert(qos.end(), {0x03, 0, 0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00});
        std::vector<uint8_t> eapol = with_et(0x888E);
        eapol.insert(eapol.end(), {2, 3, 0, 95, 2, 0x00, 0x8A});
        mix = {entry(1, 0x0800, 6, 0, with_et(0x0800)),
               entry(1, 0x0806, 0, 0, with_et(0x0806)),
               entry(1, 0x0800, 17, 0x00440043u, with_et(0x0800)),
               entry(1, 0x888E, 0, 0, eapol),
               entry(0, 0, 0, 0, qos),
               entry(1, 0x0800, 6, 0, with_et(0x0800)),
               entry(1, 0x0800, 17, 0x12341234u, with_et(0x0800)),
               entry(0, 0, 0, 0, qos),
               entry(1, 0x0800, 6, 0, with_et(0x0800))};
    }

    /* The classifier writes the mix at ring 2's head; the WBM has taken
     * everything released before. */
    void refill()
    {
        const uint32_t sz = (uint32_t)r2.mem.size();
        uint32_t hp = r2.ptr[0];
        for (const std::vector<uint32_t> &e : mix) {
            memcpy(&r2.mem[hp], e.data(), 320);
            hp = (hp + 80) % sz;
        }
        r2.ptr[0] = hp;
        r16.ptr[1] = r16.ptr[0];
    }

    /* The frames queued on the TIDs taken back off them: the number taken. */
    uint32_t undo()
    {
        uint32_t n = 0;
        for (wal_tid &t : tids) {
            for (wal_tid_frame *f = t.frq.head; f != nullptr;) {
                wal_tid_frame *next = f->next;
                wal_tx_msdu_desc_free(f);
                f = next;
                n++;
            }
            t.frq = wal_tid_frq{};
            t.num_mpdus_pending = 0;
            t.sw_count = 0;
        }
        return n;
    }
};

rig &the_rig()
{
    static rig r;
    g_wal_soc = &r.soc;
    return r;
}

BENCH_OP uint32_t bench_op_tx_de_ring_pass(void) { return wal_tx_de_tcl2fw_handler(nullptr); }

/* Proves the cost per frame of the ring-2 pass when every frame of the mix
 * reaches its TID's queue (the frames are taken off again between passes). */
void BM_TxDeInput_RingMix(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    uint64_t queued = 0;
    for (auto _ : state) {
        r.refill();
        benchmark::DoNotOptimize(bench_op_tx_de_ring_pass());
        queued += r.undo();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kPerRun);
    state.counters["queued"] = (double)queued / (double)state.iterations();
    if (queued != (uint64_t)state.iterations() * kPerRun)
        state.SkipWithError("a frame of the mix did not reach its TID's queue");
}
BENCHMARK(BM_TxDeInput_RingMix);

/* The plain alternative: each entry copied out and a release word written. */
void BM_TxDeInput_PlainCopy(benchmark::State &state)
{
    rig &r = the_rig();
    static uint32_t out[kPerRun][80];
    static uint32_t rel[kPerRun][8];
    for (auto _ : state) {
        r.refill();
        for (uint32_t i = 0; i < kPerRun; i++) {
            memcpy(out[i], r.mix[i].data(), 320);
            rel[i][0] = out[i][0];
            rel[i][1] = out[i][1];
            rel[i][2] = 0x2002;
        }
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(rel);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kPerRun);
}
BENCHMARK(BM_TxDeInput_PlainCopy);

void BM_TxDeCongStep(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    wal_tx_de_pdev *o = wal_tx_de_pdev_get(0);
    o->base_budget[0] = o->base_budget[1] = 4000;
    /* the contexts from an arena of their own (the guard puts it back) */
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_cc_mem, sizeof(g_cc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    o->cc[0] = o->cc[1] = nullptr;
    wal_tx_de_cong_ctrl_attach(o);
    const uint16_t b[8] = {0, 0, 0, 0, 40, 0, 60, 80};
    wal_tx_de_cong_ctrl_cfg(b, o);
    tx_cong_ctrl_ctx *c = o->cc[1];
    r.ap.de.type_word = WAL_VDEV_DE_T_RANDOM_DROP;
    uint32_t bin = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tx_cong_ctrl(c, &r.ap, 0, &bin));
        wal_cc_bin_release(c, bin);
    }
    r.ap.de.type_word = 0;
}
BENCHMARK(BM_TxDeCongStep);

/* The plain alternative: one bin's count compared with its limit and moved. */
void BM_TxDeCongStep_PlainCount(benchmark::State &state)
{
    volatile int32_t cur = 0;
    const int32_t upper = 2800;
    for (auto _ : state) {
        const bool ok = cur < upper;
        if (ok)
            cur = cur + 1;
        benchmark::DoNotOptimize(ok);
        cur = cur - (ok ? 1 : 0);
    }
}
BENCHMARK(BM_TxDeCongStep_PlainCount);

}  // namespace
