// The driver of the PCIe-radio image as the pipe echo test builds it: the
// receiver that HTC will be, registered through HIF slot 3 once WLAN is up.
//
// With PCIE_ECHO set, a thread of the image's runtime waits until WLAN
// start has installed HIF and both pipe-servicing threads run, configures
// pipes 0 and 3 (receive) and 1 and 2 (send) through slot 6, posts every
// receive buffer through slot 8 and prints "pcie-echo ready"; after each
// mode 4 (whose deinit takes the pipes down) and the next mode 0 it does
// the same again.  Each
// message that arrives on pipe 3 (on "WLAN RT0") goes back on pipe 2, each
// one of pipe 0 (on "WLAN_HIF") on pipe 1, in the buffer it arrived in; the
// buffer's send completion posts it to its receive pipe again.
//
// Before each "pcie-echo ready" it prints the interrupts the image has
// taken so far: "pcie-echo interrupts: msi M direct D fiq F irq I", M the
// copy-engine MSIs serviced, D, F, I the copy-engine interrupts the
// interrupt engine dispatched from its direct, FIQ and IRQ groups.
#include <cstdio>
#include <cstdlib>

#include "kora/kora.h"
#include "pcie_radio/platform/ce/ce_msi.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/ie/ie_mhi.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"

void wlanfw_pcie_test_driver_start(void);

namespace {

alignas(8) uint8_t g_stack[16384];
constexpr uint32_t k_buf_bytes = 2048;

uint32_t out_pipe(uint32_t in) { return in == 3 ? 2 : 1; }

/* The echo's buffers carry their receive pipe under this mark; the
 * completion of a message the image's HTC sent before the echo took the
 * pipes over (its ready message) is left alone. */
constexpr uint32_t k_echo_mark = 0xEC0000u;

void on_recv(uint32_t pipe, uint32_t, hif_buf *buf, void *)
{
    buf->tag = k_echo_mark | pipe;
    if (hif_ce_ops.send(hif_ce_ops.get_inst(), out_pipe(pipe), buf) != 0) {
        buf->len = 0;
        hif_ce_ops.return_recv_buf(hif_ce_ops.get_inst(), pipe, buf);
    }
}

void on_sent(hif_buf *buf, void *)
{
    if ((buf->tag & ~0xFFu) == k_echo_mark)
        hif_ce_ops.return_recv_buf(hif_ce_ops.get_inst(), buf->tag & 0xFFu, buf);
}

void sleep_ms(uint32_t ms) { kora_sleep_ticks(kora_us_to_ticks((uint64_t)ms * 1000u)); }

/* WLAN is up on threads other than those of the last start (the blocks
 * of a start are never reused). */
bool wlan_up(const cmnos_thread_blk *last)
{
    const cmnos_thread_blk *hif = cmnos_thread_get_by_id(0);
    return __atomic_load_n(&plat_ctx.wlan_started, __ATOMIC_ACQUIRE) != 0 && hif_ce_ops.get_inst != nullptr &&
           hif != nullptr && hif != last && cmnos_thread_get_by_id(1) != nullptr &&
           cmnos_thread_barrier_arrived() >= cmnos_thread_barrier_expected();
}

void pipes_up(void)
{
    hif_inst *h = hif_ce_ops.get_inst();
    const hif_cb_words up = {on_sent, on_recv, nullptr};
    hif_ce_ops.register_cb(h, &up);
    const uint32_t recv[2] = {0, 3}, send[2] = {1, 2};
    for (uint32_t p : send)
        hif_ce_ops.pipe_config(h, p, HIF_PIPE_F_SEND);
    for (uint32_t p : recv) {
        hif_ce_ops.pipe_config(h, p, HIF_PIPE_F_RECV);
        const uint32_t n = plat_ce_cfg.pipe[p].nentries - 1;
        for (uint32_t i = 0; i < n; i++) {
            hif_buf *b = (hif_buf *)cmnos_allocram_base_with_alignment_recurse(3, sizeof(hif_buf), 8);
            b->data = (uint8_t *)cmnos_allocram_base_with_alignment_recurse(3, k_buf_bytes, 64);
            b->buf_end = b->data + k_buf_bytes;
            hif_ce_ops.return_recv_buf(h, p, b);
        }
    }
}

/* Each WLAN start (mode 0, again after mode 4, whose deinit takes the
 * pipes down): the pipes up once WLAN is up on the start's threads. */
void run(void *)
{
    const cmnos_thread_blk *last = nullptr;
    for (;;) {
        while (!wlan_up(last))
            sleep_ms(5);
        last = cmnos_thread_get_by_id(0);
        pipes_up();
        printf("pcie-echo interrupts: msi %u direct %u fiq %u irq %u\n",
               __atomic_load_n(&ce_msi_drv.msi_serviced, __ATOMIC_RELAXED),
               __atomic_load_n(&ie_state.ce_dispatched[0], __ATOMIC_RELAXED),
               __atomic_load_n(&ie_state.ce_dispatched[1], __ATOMIC_RELAXED),
               __atomic_load_n(&ie_state.ce_dispatched[2], __ATOMIC_RELAXED));
        printf("pcie-echo ready\n");
        fflush(stdout);
    }
}

}  // namespace

void wlanfw_pcie_test_driver_start(void)
{
    if (getenv("PCIE_ECHO") == nullptr)
        return;
    wlan_hif_htc_enabled = 0;
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "pcie_echo");
    kora_thread_attr_set_priority(&a, 200);
    kora_thread_attr_set_stack(&a, g_stack, sizeof(g_stack));
    kora_thread_t tid;
    kora_thread_create(&tid, &a, run, nullptr);
}
