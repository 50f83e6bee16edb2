/*
 * The echo rig of the HIF end-to-end test and benchmark: one process, the
 * image's side of the host link with the copy-engine model attached, the
 * copy-engine driver and the HIF brought up as start-up brings them up
 * (driver start, platform_ce through the registered start routine, the
 * operation table in mode 9, the service map), pipes 3 (down) and 2 (up)
 * set up by the service map's lookup, and the host's half of both pipes.
 * The firmware's receive handler sends every buffer back up pipe 2 and
 * reposts it on pipe 3 when the send completes.
 *
 * The service thread stands in for the interrupt-driven WLAN thread: it
 * polls the pipes whenever the link has brought a doorbell and sleeps on a
 * signal object in between, never on a timer.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"
#include "host/ce_host.h"
#include "host/wlfw_host.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_api_testing.h"
#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/fake_intr_ctrl.h"

namespace hif_echo {

/* What wakes a rig's service thread: every doorbell the host link hands to
 * the copy-engine model (and whatever else the rig asks it to do).  The
 * service thread clears the bit before it polls and waits for it only when
 * a round found nothing to do, so no doorbell is missed. */
struct wakeup {
    kora_signal_t sig;
    wakeup() { kora_signal_init(&sig); }
    void kick() { kora_signal_set(&sig, 1); }
    void clear() { kora_signal_clear(&sig, 1); }
    void wait() { kora_signal_wait(&sig, 1); }
};

/* The model takes the link's doorbells, as hw_ce::link_attach does, and w
 * hears of each once the model has run it. */
inline void doorbells_attach(wakeup &w)
{
    hostlink::image_on(hostlink::CH_DOORBELL, [&w](const uint8_t *p, size_t n) {
        hw_ce::doorbell(p, n);
        w.kick();
    });
}

constexpr uint32_t PIPE_ENTRIES = 32;
constexpr uint32_t WINDOW = PIPE_ENTRIES - 2;
constexpr uint32_t SVC_ECHO = 0x500;

inline DALResult fake_register_isr(uint32_t, DalDeviceHandle *, DALInterruptID, DALISR, DALISRCtx, uint32_t)
{
    return DAL_SUCCESS;
}
inline DALResult fake_unregister(uint32_t, DalDeviceHandle *, DALInterruptID)
{
    return DAL_SUCCESS;
}
/* The interrupt controller: the service thread reaps instead. */
inline int fake_attach(DalDeviceHandle **out)
{
    static fake_intr_ctrl::ctrl c;
    *out = c.handle(fake_register_isr, fake_unregister);
    return 0;
}

struct rig {
    uint32_t max = 2048;
    std::string name;
    hostlink::peer peer;
    std::unique_ptr<host::host_mem_alloc> alloc;
    std::unique_ptr<host::ce_host> host;
    std::atomic<bool> run{false};
    std::atomic<bool> svc_done{false};
    std::atomic<uint32_t> echoed{0};
    std::thread svc_thread;
    wakeup wake;
    hif_ctx *ctx = nullptr;
    mem_region saved_row{};
    uint32_t saved_mode = 0;
    hif_ops saved_ops{};
    plat_ce_start_fn saved_hook = nullptr;
    /* Firmware receive buffers: 64-aligned, one pipe maximum each. */
    static constexpr uint32_t NBUF = PIPE_ENTRIES - 1;
    alignas(64) static inline uint8_t dma[NBUF][2048];
    /* The soc arena while the rig runs: set up by the first start, then
     * parked at stop and put back at the next start exactly as it was left
     * (what the pipes took stays taken), whatever the process did with the
     * soc arena in between. */
    alignas(64) static inline uint8_t arena[128 * 1024];
    static inline bool arena_set = false;
    static inline cmnos_allocram_arena parked{};
    static inline cmnos_allocram_arena before{}; /* what the rig found, put back at stop */
    static inline hif_nbuf bufs[NBUF];
    static inline rig *self = nullptr;

    static void on_recv(uint32_t pipe, uint32_t, hif_nbuf *buf, void *, uint32_t len, hif_pipe *, uint32_t)
    {
        (void)pipe;
        buf->len = (uint16_t)len;
        g_hif_ops.send(self->ctx, 2, buf);
        self->echoed++;
    }
    /* The allocator has no setter of a whole descriptor: written in place. */
    static void arena_put(const cmnos_allocram_arena &d)
    {
        *const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA)) = d;
    }
    static void on_sent(hif_nbuf *buf, void *)
    {
        g_hif_ops.recv_post(self->ctx, 3, buf);
    }

    bool start(const std::string &base)
    {
        self = this;
        name = base + "-" + std::to_string(getpid());
        before = *cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
        if (!arena_set)
            cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof(arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        else
            arena_put(parked);
        arena_set = true;
        saved_row = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_row_set(
            MEM_REGION_SLOT8,
            mem_region{.vaddr = (uint32_t)(uintptr_t)dma, .paddr = (uint32_t)(uintptr_t)dma, .size = sizeof(dma)});

        if (!hostlink::image_start(name))
            return false;
        hw_ce::install();
        hw_ce::reset();
        hw_ce::set_strict_dma(false);
        doorbells_attach(wake);

        /* Start-up: the driver (init group 2), the host's pipe table, the
         * copy-engine layer through the platform, the table in mode 9. */
        ce_intr_ctrl_attach_set(fake_attach);
        ce_drvinit();
        if (ce_drvinit_status() != 0)
            return false;
        const plat_ce_pipe_req pipes[] = {
            {2, PLAT_CE_DIR_T2H, PIPE_ENTRIES, max, PLAT_CE_FLAG_HIF},
            {3, PLAT_CE_DIR_H2T, PIPE_ENTRIES, max, PLAT_CE_FLAG_HIF},
        };
        const plat_ce_svc_map svc[] = {{SVC_ECHO, PLAT_CE_DIR_T2H, 2}, {SVC_ECHO, PLAT_CE_DIR_H2T, 3}};
        if (plat_ce_wlan_cfg_apply(pipes, 2, svc, 2) != PLAT_CE_CFG_OK)
            return false;
        saved_mode = plat_hif_mode;
        saved_ops = g_hif_ops;
        saved_hook = ce_start_hook;
        plat_hif_mode = PLAT_HIF_MODE_CE;
        hif_ce_start_register();
        const plat_ce_config cfg = {};
        platform_ce(&cfg, nullptr);
        htc_hif_start();
        genpipe_clear();
        g_hif_ops.apply_service_map();
        ctx = static_cast<hif_ctx *>(g_hif_ops.init());
        const int up = g_hif_ops.lookup(SVC_ECHO, GENPIPE_DIR_UP);
        const int down = g_hif_ops.lookup(SVC_ECHO, GENPIPE_DIR_DOWN);
        if (up != 2 || down != 3)
            return false;
        if (g_hif_ops.pipe_setup(ctx, (uint32_t)up, HIF_CE_DIR_SEND) != 0 ||
            g_hif_ops.pipe_setup(ctx, (uint32_t)down, HIF_CE_DIR_RECV) != 0)
            return false;
        hif_callbacks cb = {on_sent, on_recv, nullptr};
        g_hif_ops.callbacks_register(ctx, &cb);
        for (uint32_t i = 0; i < NBUF; i++) {
            bufs[i] = {};
            bufs[i].data = dma[i];
            bufs[i].buf_end = dma[i] + sizeof(dma[i]);
            if (g_hif_ops.recv_post(ctx, 3, &bufs[i]) != 0)
                return false;
        }

        if (!peer.connect(name, 10000))
            return false;
        alloc = std::make_unique<host::host_mem_alloc>(peer.memory());
        host = std::make_unique<host::ce_host>(peer, *alloc);
        if (!host->pipe_open(3, {PIPE_ENTRIES, 0, max}) || !host->pipe_open(2, {0, PIPE_ENTRIES, max}))
            return false;
        run = true;
        svc_done = false;
        svc_thread = std::thread([this] {
            while (run.load()) {
                wake.clear();
                const uint32_t before = echoed.load();
                _HIF_CE_poll(3);
                _HIF_CE_poll(2);
                if (echoed.load() == before)
                    wake.wait();
            }
            svc_done = true;
        });
        return true;
    }

    void stop()
    {
        if (!run.exchange(false))
            return;
        /* The service thread may be sending this side an interrupt while
         * the link's socket is full: this side reads on until it left. */
        while (!svc_done.load()) {
            wake.kick();
            (void)host->wait_irq(1);
        }
        svc_thread.join();
        for (uint32_t i = 0; i < host::ce_host::PIPES; i++)
            host->pipe_close(i);
        host.reset();
        peer.disconnect();
        hif_stop(0);
        hif_callbacks none = {};
        hif_ce_callbacks_register(ctx, &none);
        g_hif_ops = saved_ops;
        plat_hif_mode = saved_mode;
        ce_start_hook = saved_hook;
        ce_intr_ctrl_attach_set(nullptr);
        hw_ce::link_detach();
        hw_ce::reset();
        hw_ce::uninstall();
        hostlink::image_stop();
        plat_ce_defaults_set();
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row);
        parked = *cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
        arena_put(before);
    }
    ~rig() { stop(); }
};

}  // namespace hif_echo
