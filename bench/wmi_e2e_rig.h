/*
 * The WMI rig of the end-to-end benchmark: one process holding the image's
 * side of the host link with the copy-engine model attached, the
 * copy-engine driver and the HIF brought up as start-up brings them up,
 * every pipe and service of the host's default map, HTC instance 0 with
 * the WMI service registered and reception started (the WLAN main init's
 * order), and the host peer's HTC connected to the WMI control service
 * with set-up complete.
 *
 * Threads: the benchmark's thread is the host.  One service thread stands
 * in for the WLAN threads that own the firmware's pipes: it polls them (the
 * interrupt controller is a fake) whenever the link has brought a doorbell
 * or the host has asked for an event, and sleeps on a signal object in
 * between (never on a timer), so HTC's receive path, WMI's dispatch
 * (execution mode 1, inline) and every send completion run on it.  It is
 * known to the thread layer as "WLAN RT0" (id 1), where mode-1 commands
 * are parsed and run in the image.  Events the benchmark asks for are
 * allocated and sent on it too.  The event
 * layer's neighbours say "thread 0" ("WLAN_HIF"), so an event goes to HTC
 * at once and its buffer returns to the pool on completion; message 58 and
 * 60, should anything send them, are run in place.
 *
 * Nothing here may hang: every wait of the host has a time-out, and start
 * reports false rather than asserting.  One rig at a time per process (the
 * host link is one per process); start and stop on the benchmark's thread.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"
#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_api_testing.h"
#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/mem/platform_allocram.h"
#include "tests/host/hif_echo_rig.h"

namespace wmi_e2e {

constexpr int WAIT_MS = 2000;
constexpr uint32_t HTC_RX_BUF = 4096;    /* the WLAN main init's receive size */
constexpr uint32_t ARENA_ROW = 2;        /* a region row nothing else fills */
constexpr uint32_t POLL_PIPES[] = {0, 1, 2, 3};

/* The firmware's side of the event path, on the service thread. */
inline uint32_t evt_thread_id() { return 0; }
inline uint32_t evt_msg_send(uint32_t, uint32_t msg_id, uint64_t p1, uint32_t p2, uint32_t p3)
{
    if (msg_id == WMI_MSG_EVT_SEND)
        wmi_evt_send_msg(nullptr, p1, p2, p3);
    else if (msg_id == WMI_MSG_EVT_DONE)
        wmi_evt_done_msg(nullptr, p1, p2, p3);
    else
        return 0;
    return 1;
}

struct rig {
    std::string name;
    hostlink::peer peer;
    std::unique_ptr<host::host_mem_alloc> alloc;
    std::unique_ptr<host::ce_host> ce;
    std::unique_ptr<host::htc_host> htc;
    std::unique_ptr<host::wmi_host> wmi;
    uint8_t ep = 0;
    std::atomic<bool> run{false};
    /* Events asked for by the host side and events the service thread sent. */
    std::atomic<uint32_t> evt_asked{0};
    std::atomic<uint32_t> evt_sent{0};
    std::atomic<uint32_t> evt_alloc_fail{0};
    hif_echo::wakeup wake;
    /* The host asks the service thread for one more event. */
    void ask_event()
    {
        evt_asked.fetch_add(1, std::memory_order_release);
        wake.kick();
    }
    /* Bare mode: no HTC or WMI; what the host asks for goes up pipe 2 as
     * raw bytes straight through the HIF (the plain one-way alternative). */
    bool bare = false;
    void *hif = nullptr;
    static constexpr uint32_t BARE_BUFS = 4;
    static constexpr uint32_t BARE_BYTES = 20;
    static inline hif_nbuf bare_buf[BARE_BUFS];
    static inline uint8_t *bare_store = nullptr;
    static inline std::atomic<uint32_t> bare_busy{0};  /* bit per buffer HIF holds */
    kora_thread_t svc_tid{};
    alignas(16) static inline unsigned char svc_stack[256 * 1024];
    bool fw_up = false;   /* state to put back */
    bool link_up = false; /* the host link and the engine model */
    mem_region saved_row{};
    uint32_t saved_mode = 0;
    hif_ops saved_ops{};
    plat_ce_start_fn saved_hook = nullptr;

    /* HTC's and WMI's receive buffers and event buffers come from the soc
     * arena and are read by DMA: a region row maps it while the rig runs.
     * HTC and WMI keep what they took across starts, so the arena is set
     * up once, parked at stop and put back at the next start exactly as it
     * was left, whatever the process did with the arenas in between (the
     * one-process rig shares it). */
    alignas(64) static inline uint8_t soc_arena[1024 * 1024];
    alignas(64) static inline uint8_t arena0[256 * 1024];
    static inline bool arenas_made = false;
    static inline bool arena0_ours = false; /* arena 0 is the rig's too (from its first start) */
    static inline cmnos_allocram_arena parked_soc{}, parked_a0{};
    static inline cmnos_allocram_arena before_soc{}, before_a0{};

    static void arena_put(uint32_t id, const cmnos_allocram_arena &d)
    {
        /* The allocator has no setter of a whole descriptor: written in place. */
        *const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(id)) = d;
    }

    /* Makes the rig's arenas current; arenas_park puts back what was. */
    static bool arenas_set()
    {
        before_soc = *cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
        before_a0 = *cmnos_allocram_arena_get(0);
        if (arenas_made) {
            arena_put(CMNOS_ALLOCRAM_SOC_ARENA, parked_soc);
            if (arena0_ours)
                arena_put(0, parked_a0);
            return true;
        }
        arenas_made = true;
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_arena, sizeof(soc_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);
        arena0_ours = true;
        return true;
    }

    static void arenas_park()
    {
        parked_soc = *cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
        arena_put(CMNOS_ALLOCRAM_SOC_ARENA, before_soc);
        if (arena0_ours) {
            parked_a0 = *cmnos_allocram_arena_get(0);
            arena_put(0, before_a0);
        }
    }

    static void bare_sent(hif_nbuf *buf, void *)
    {
        for (uint32_t i = 0; i < BARE_BUFS; i++)
            if (buf == &bare_buf[i])
                bare_busy.fetch_and(~(1u << i));
    }
    static void bare_recv(uint32_t, uint32_t, hif_nbuf *, void *, uint32_t, hif_pipe *, uint32_t) {}

    /* One raw message up pipe 2; false while every buffer is still out. */
    bool bare_send_one(uint32_t v)
    {
        for (uint32_t i = 0; i < BARE_BUFS; i++) {
            if (bare_busy.load() & (1u << i))
                continue;
            bare_busy.fetch_or(1u << i);
            hif_nbuf *b = &bare_buf[i];
            *b = {};
            b->data = bare_store + i * 64;
            b->buf_end = b->data + 64;
            memset(b->data, 0x5A, BARE_BYTES);
            memcpy(b->data + BARE_BYTES - 4, &v, 4);
            b->len = BARE_BYTES;
            if (g_hif_ops.send(hif, 2, b) != 0) {
                bare_busy.fetch_and(~(1u << i));
                return false;
            }
            return true;
        }
        return false;
    }

    void service_loop()
    {
        uint32_t sent = evt_sent.load();
        while (run.load(std::memory_order_relaxed)) {
            wake.clear();
            /* stop's kick may have come before the clear: it clears run
             * first, so a stop is seen here or its kick ends the wait. */
            if (!run.load())
                break;
            if (bare)
                _HIF_CE_poll(2);
            else
                for (uint32_t p : POLL_PIPES)
                    _HIF_CE_poll(p);
            /* Events the host asked for: allocated and sent here, as a
             * sender on "WLAN_HIF" does. */
            uint32_t asked = evt_asked.load(std::memory_order_acquire);
            bool worked = false;
            while (sent != asked) {
                if (bare) {
                    if (!bare_send_one(sent))
                        break;
                    evt_sent.store(++sent, std::memory_order_release);
                    worked = true;
                    continue;
                }
                wmi_evt_buf *e = wmi_event_alloc(3, 8);
                if (e == nullptr) {
                    evt_alloc_fail++;
                    break;
                }
                const uint32_t v = sent;
                const uint8_t tlv[8] = {0x04, 0x00, 0x36, 0x00, (uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16),
                                        (uint8_t)(v >> 24)};
                memcpy(e->payload, tlv, sizeof tlv);
                wmi_event_send(e, WMI_ECHO_EVENTID, sizeof tlv);
                evt_sent.store(++sent, std::memory_order_release);
                worked = true;
            }
            if (!worked)
                wake.wait();
        }
    }

    bool fw_start()
    {
        if (!arenas_set())
            return false;
        /* Everything stop puts back is taken first, so that a start that
         * fails half-way is undone by stop as well. */
        saved_mode = plat_hif_mode;
        saved_ops = g_hif_ops;
        saved_hook = ce_start_hook;
        fw_up = true;
        saved_row = mem_region_tbl[ARENA_ROW];
        platform_mem_region_row_set(ARENA_ROW,
                                    mem_region{.vaddr = (uint32_t)(uintptr_t)soc_arena,
                                               .paddr = (uint32_t)(uintptr_t)soc_arena,
                                               .size = sizeof(soc_arena)});

        if (!hostlink::image_start(name))
            return false;
        hw_ce::install();
        hw_ce::reset();
        hw_ce::set_strict_dma(false);
        hif_echo::doorbells_attach(wake);
        link_up = true;

        ce_intr_ctrl_attach_set(hif_echo::fake_attach);
        ce_drvinit();
        if (ce_drvinit_status() != 0)
            return false;
        /* The pipes and services the host asks for with its default map. */
        static wlfw_wlan_cfg_req_msg cfg;
        cfg = {};
        host::wlfw_default_ce_cfg(cfg);
        plat_ce_pipe_req pipes[WLFW_MAX_NUM_CE];
        plat_ce_svc_map svc[WLFW_MAX_NUM_SVC];
        for (uint32_t i = 0; i < cfg.tgt_cfg_len; i++) {
            const wlfw_ce_tgt_pipe_cfg_s &p = cfg.tgt_cfg[i];
            pipes[i] = {p.pipe_num, p.pipe_dir, p.nentries, p.nbytes_max, p.flags};
        }
        for (uint32_t i = 0; i < cfg.svc_cfg_len; i++) {
            const wlfw_ce_svc_pipe_cfg_s &s = cfg.svc_cfg[i];
            svc[i] = {s.service_id, s.pipe_dir, s.pipe_num};
        }
        if (plat_ce_wlan_cfg_apply(pipes, cfg.tgt_cfg_len, svc, cfg.svc_cfg_len) != PLAT_CE_CFG_OK)
            return false;
        plat_hif_mode = PLAT_HIF_MODE_CE;
        hif_ce_start_register();
        const plat_ce_config pc = {};
        platform_ce(&pc, nullptr);

        /* The WLAN main init's order: the HIF and the service map, HTC,
         * the WMI service, then reception. */
        htc_hif_start();
        genpipe_clear();
        genpipe_apply_service_map();
        if (bare) {
            if (bare_store == nullptr)
                bare_store = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, BARE_BUFS * 64, 64));
            bare_busy = 0;
            hif = g_hif_ops.init();
            hif_callbacks cb = {bare_sent, bare_recv, nullptr};
            g_hif_ops.callbacks_register(hif, &cb);
            return g_hif_ops.pipe_setup(hif, 2, HIF_CE_DIR_SEND) == 0;
        }
        if (htc_init(0, nullptr, HTC_RX_BUF, nullptr, nullptr) != 0)
            return false;
        wmi_svc_init(nullptr);
        static const wmi_evt_ops ops = {htc_send, evt_msg_send, evt_thread_id};
        wmi_evt_ops_set(&ops);
        htc_rx_start(0);
        return true;
    }

    bool host_start()
    {
        if (!peer.connect(name, 10000))
            return false;
        alloc = std::make_unique<host::host_mem_alloc>(peer.memory());
        ce = std::make_unique<host::ce_host>(peer, *alloc);
        static wlfw_wlan_cfg_req_msg cfg;
        cfg = {};
        host::wlfw_default_ce_cfg(cfg);
        htc = std::make_unique<host::htc_host>(*ce, cfg);
        if (!htc->open_pipes())
            return false;
        if (bare)
            return true;
        auto r = htc->connect_service(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(31), WAIT_MS);
        if (!r.answered || r.resp.status != 0)
            return false;
        ep = r.resp.ep;
        if (htc->setup_complete(0) != 0)
            return false;
        wmi = std::make_unique<host::wmi_host>(*htc, ep);
        return true;
    }

    bool start(const std::string &base, bool bare_mode = false)
    {
        bare = bare_mode;
        name = base + "-" + std::to_string(getpid());
        if (!fw_start())
            return false;
        run = true;
        kora_thread_attr attr;
        kora_thread_attr_init(&attr);
        kora_thread_attr_set_name(&attr, "WLAN RT0");
        kora_thread_attr_set_stack(&attr, svc_stack, sizeof(svc_stack));
        auto body = [](void *p) {
            /* The receiving thread of mode-1 commands: the TLV parser runs
             * only there. */
            cmnos_thread_register_foreign(1, "WLAN RT0");
            static_cast<rig *>(p)->service_loop();
        };
        if (kora_thread_create(&svc_tid, &attr, body, this) != KORA_EOK) {
            run = false;
            return false;
        }
        return host_start();
    }

    /* Waits until every event handed to HTC is back in its pool, so that a
     * later start finds the pools full. */
    void drain()
    {
        for (int i = 0; bare && i < 200 && bare_busy.load() != 0; i++)
            usleep(1000);
        wmi_svc_ctx *c = wmi_svc_ctx_get();
        for (int i = 0; c != nullptr && i < 200 && __atomic_load_n(&c->in_flight, __ATOMIC_RELAXED) != 0; i++)
            usleep(1000);
    }

    void stop()
    {
        if (run.load())
            drain();
        if (run.exchange(false)) {
            wake.kick();
            kora_thread_join(svc_tid, nullptr);
        }
        if (!fw_up)
            return;
        fw_up = false;
        wmi.reset();
        htc.reset();
        if (ce)
            for (uint32_t i = 0; i < host::ce_host::PIPES; i++)
                ce->pipe_close(i);
        ce.reset();
        peer.disconnect();
        if (link_up) {
            hif_stop(0);
            hif_callbacks none = {};
            if (bare)
                hif_ce_callbacks_register(hif, &none);
            else if (htc_instance *inst = htc_instance_get(0))
                hif_ce_callbacks_register(inst->hif, &none);
        }
        wmi_evt_ops_set(nullptr);
        g_hif_ops = saved_ops;
        plat_hif_mode = saved_mode;
        ce_start_hook = saved_hook;
        ce_intr_ctrl_attach_set(nullptr);
        if (link_up) {
            link_up = false;
            hw_ce::link_detach();
            hw_ce::reset();
            hw_ce::uninstall();
            hostlink::image_stop();
        }
        plat_ce_defaults_set();
        platform_mem_region_row_set(ARENA_ROW, saved_row);
        arenas_park();
    }
    ~rig() { stop(); }
};

}  // namespace wmi_e2e
