/*
 * MSI to thread signal in the PCIe-radio image: what the radio chip's
 * interrupts cost from the model's MSI to the WLAN thread's signal, through
 * the whole path (engine group MSI -> host interrupt controller IST -> IE
 * group handler -> GSLI dispatch -> the interrupt layer's service routine ->
 * thread signal bit), with 1, 8 and 32 sources pending in the IRQ group at
 * the MSI, against the plain alternative of one kora interrupt raised to a
 * signal bit of a waiting thread, in the same run.
 *
 * Each iteration masks the IRQ group, raises the sources, unmasks (one MSI
 * for all of them), and waits until a thread has seen every bit; real time
 * per iteration is the latency, and the process's CPU time per iteration
 * the CPU an MSI costs (both counted for the plain alternative alike).  The
 * engine, its controller bindings and the layer's registrations are
 * permanent, so they are set up once per process.
 */
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/bench_util.h"
#include "core/dal/dalsys.h"
#include "core/gsli/gsli.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_ie.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/ie/ie_mhi.h"
#include "platform/mhi/mhi_kvi_client.h"
#include "platform/pcie/pcie_osal.h"
#include "rootpd/pcie_mhi.h"

namespace {

constexpr uint32_t kMaxBits = 32;
constexpr uint32_t kFirstIeId = 192; /* IRQ-routed engine ids 192-223 */
constexpr uint32_t kPlainIntr = 200;
constexpr uint32_t kIrqMask = 0x85C;

cmnos_intr_map_ent g_map[CMNOS_INTR_MAP_ENTRIES];
kora_signal64_t g_sig;
/* The layer's registrable ids but 3 to 8, whose MSIs stand for two rings. */
uint32_t g_ids[kMaxBits];

void ids_once()
{
    uint32_t n = 0;
    for (uint32_t id = 0; id <= CMNOS_INTR_MAX_REG_ID && n < kMaxBits; id++)
        if (id < 3 || id > 8)
            g_ids[n++] = id;
}

bool setup_once()
{
    static bool ok = [] {
        if (!hw_chip::install())
            return false;
        DALSYS_InitMod();
        kora_sim::set_process_id(3);
        hw_chip::ie_reset();
        pcie_osal_init();
        mhi_kvi_open();
        gsli_init();
        if (IE_InitMHI() != 0)
            return false;
        ids_once();
        for (uint32_t i = 0; i < kMaxBits; i++)
            g_map[g_ids[i]] = {static_cast<uint16_t>(kFirstIeId + i), 3}; /* edge */
        cmnos_intr_map = g_map;
        cmnos_intr_map_count = CMNOS_INTR_MAP_ENTRIES;
        cmnos_intr_infra_init_gsli();
        kora_signal64_init(&g_sig);
        for (uint32_t i = 0; i < kMaxBits; i++) {
            cmnos_intr_attach(g_ids[i], nullptr, nullptr);
            cmnos_intr_enable(g_ids[i]);
            cmnos_intr_thread_bind(g_ids[i], 1, &g_sig, i);
        }
        return true;
    }();
    return ok;
}

double cpu_ns()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

void report(benchmark::State &state, double real_ns, double cpu)
{
    double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["latency_ns"] = real_ns / n;
    state.counters["cpu_ns"] = cpu / n;
}

void BM_IeMsiToSignal(benchmark::State &state)
{
    if (!setup_once()) {
        state.SkipWithError("the interrupt engine did not come up");
        return;
    }
    uint32_t bits = static_cast<uint32_t>(state.range(0));
    uint64_t want = bits == 64 ? ~0ull : (1ull << bits) - 1;
    double real = 0, cpu = 0;
    for (auto _ : state) {
        double c0 = cpu_ns();
        auto t0 = std::chrono::steady_clock::now();
        hw_chip::ie_host_write(kIrqMask, 0xFFFFFFFFu);
        for (uint32_t i = 0; i < bits; i++)
            hw_chip::ie_raise(kFirstIeId + i);
        hw_chip::ie_host_write(kIrqMask, 0);
        uint64_t got = 0;
        while ((got & want) != want) {
            got |= kora_signal64_wait(&g_sig, want);
            kora_signal64_clear(&g_sig, got);
        }
        auto t1 = std::chrono::steady_clock::now();
        double r = std::chrono::duration<double, std::nano>(t1 - t0).count();
        real += r;
        cpu += cpu_ns() - c0;
        state.SetIterationTime(r * 1e-9);
    }
    report(state, real, cpu);
    state.SetLabel("model MSI -> IE group handler -> GSLI -> service routine -> signal");
}
BENCHMARK(BM_IeMsiToSignal)->Arg(1)->Arg(8)->Arg(32)->UseManualTime();

/* The plain alternative: a kora interrupt raised to bit 0 of a thread's
 * signal, which the thread acknowledges and answers. */
void BM_KoraIntrToSignal(benchmark::State &state)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_sem_t answered;
    kora_sem_init(&answered, 0);
    std::atomic<bool> stop{false}, bound{false};
    std::thread waiter([&] {
        kora_intr_register(kPlainIntr, &sig, 1);
        bound = true;
        for (;;) {
            kora_signal_wait(&sig, 1);
            kora_signal_clear(&sig, 1);
            kora_intr_ack(kPlainIntr);
            if (stop)
                break;
            kora_sem_up(&answered);
        }
        kora_intr_deregister(kPlainIntr);
    });
    while (!bound)
        std::this_thread::yield();
    double real = 0, cpu = 0;
    for (auto _ : state) {
        double c0 = cpu_ns();
        auto t0 = std::chrono::steady_clock::now();
        kora_intr_raise(kPlainIntr);
        kora_sem_down(&answered);
        auto t1 = std::chrono::steady_clock::now();
        double r = std::chrono::duration<double, std::nano>(t1 - t0).count();
        real += r;
        cpu += cpu_ns() - c0;
        state.SetIterationTime(r * 1e-9);
    }
    stop = true;
    kora_intr_raise(kPlainIntr);
    waiter.join();
    report(state, real, cpu);
    state.SetLabel("kora interrupt raised to a signal");
}
BENCHMARK(BM_KoraIntrToSignal)->UseManualTime();

}  // namespace

BENCH_RATIO("BM_IeMsiToSignal/1", "BM_KoraIntrToSignal", "vs_kora_intr");
BENCH_RATIO("BM_IeMsiToSignal/8", "BM_KoraIntrToSignal", "vs_kora_intr");
BENCH_RATIO("BM_IeMsiToSignal/32", "BM_KoraIntrToSignal", "vs_kora_intr");
