/*
 * The one-process rig of the copy-engine benchmarks: the image's copy-engine
 * driver, HIF and (in HTC mode) HTC, WMI and HTT over the copy-engine model,
 * with the host's half of every pipe in the same process and on the same
 * thread.  The host's register writes go straight to the model
 * (hw_ce::doorbell), so a transfer completes inside the write that starts
 * it, and whoever waits for the image runs its pipe polls (pump): no socket,
 * no service thread, no sleeping.  What a benchmark measures is the
 * firmware's and the model's own work.
 *
 * Host memory is still the host link's shared file (the model reaches the
 * host's rings there), so start() opens the image's side of the link; no
 * host ever connects to it.
 *
 *  - raw mode: pipes 2 (up) and 3 (down), 32 entries of 2048 bytes each,
 *    one raw service on them, the HIF's own callbacks (no HTC): the copy
 *    engines alone.
 *  - HTC mode: the host's default pipe map, HTC instance 0 with the WMI
 *    and HTT services (and a service of the benchmark's own, when it has
 *    one) registered and reception started, and the host's HTC connected
 *    to each with set-up complete.  WMI events are sent as "WLAN_HIF"
 *    sends them (straight to HTC).
 *
 * The process keeps one rig at a time (the host link and the soc arena are
 * the process's); start and stop on one thread, run the benchmark on any
 * one thread after start.
 */
#pragma once

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/wmi_e2e_rig.h"
#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/wmi_host.h"
#include "hostif/htt/htt_tgt.h"
#include "hw/hw_ce.h"

namespace ce_inproc {

constexpr uint32_t RAW_ENTRIES = 32;
constexpr uint32_t RAW_MAX = 2048;
constexpr uint32_t RAW_SVC = 0x500;
constexpr uint32_t RAW_UP = 2;
constexpr uint32_t RAW_DOWN = 3;
constexpr int WAIT_MS = 2000;

struct rig {
    bool htc_mode = false;
    std::string name;
    hostlink::host_memory mem;
    std::unique_ptr<host::host_mem_alloc> alloc;
    std::unique_ptr<host::ce_host> ce;
    std::unique_ptr<host::htc_host> htc;
    std::unique_ptr<host::wmi_host> wmi;
    uint8_t wmi_ep = 0, htt_ep = 0, extra_ep = 0;
    /* HTC mode: a service of the benchmark's own, registered with HTC
     * before reception starts and connected by the host (0 for none). */
    htc_service *extra = nullptr;
    hif_ctx *hif = nullptr;
    bool fw_up = false, link_up = false;
    mem_region saved_row{}, saved_row0{};
    /* HTT's receive buffers come from arena 0: the host's DMA reaches them
     * through this row. */
    static constexpr uint32_t ARENA0_ROW = 16;
    uint32_t saved_mode = 0;
    hif_ops saved_ops{};
    plat_ce_start_fn saved_hook = nullptr;

    /* Raw mode: the firmware's receive buffers (posted on pipe 3) and the
     * buffers it sends up pipe 2, from the soc arena (mapped for DMA). */
    static constexpr uint32_t RAW_BUFS = RAW_ENTRIES - 1;
    hif_nbuf rx[RAW_BUFS]{};
    hif_nbuf tx[RAW_BUFS]{};
    uint32_t tx_done = 0; /* send completions seen */
    uint32_t rx_got = 0;  /* receives seen */
    static inline uint8_t *raw_store = nullptr;
    static inline rig *self = nullptr;

    static void raw_sent(hif_nbuf *, void *) { self->tx_done++; }
    static void raw_recv(uint32_t pipe, uint32_t, hif_nbuf *buf, void *, uint32_t, hif_pipe *, uint32_t)
    {
        self->rx_got++;
        g_hif_ops.recv_post(self->hif, pipe, buf);
    }

    /* The image's pipe polls: what an interrupt would have run. */
    void pump()
    {
        if (!htc_mode) {
            _HIF_CE_poll(RAW_DOWN);
            _HIF_CE_poll(RAW_UP);
            return;
        }
        for (uint32_t p : {0u, 1u, 2u, 3u, 4u, 5u})
            _HIF_CE_poll(p);
    }

    bool fw_start()
    {
        if (!wmi_e2e::rig::arenas_set())
            return false;
        saved_mode = plat_hif_mode;
        saved_ops = g_hif_ops;
        saved_hook = ce_start_hook;
        fw_up = true;
        saved_row = mem_region_tbl[wmi_e2e::ARENA_ROW];
        platform_mem_region_row_set(wmi_e2e::ARENA_ROW,
                                    mem_region{.vaddr = (uint32_t)(uintptr_t)wmi_e2e::rig::soc_arena,
                                               .paddr = (uint32_t)(uintptr_t)wmi_e2e::rig::soc_arena,
                                               .size = sizeof(wmi_e2e::rig::soc_arena)});
        saved_row0 = mem_region_tbl[ARENA0_ROW];
        platform_mem_region_row_set(ARENA0_ROW,
                                    mem_region{.vaddr = (uint32_t)(uintptr_t)wmi_e2e::rig::arena0,
                                               .paddr = (uint32_t)(uintptr_t)wmi_e2e::rig::arena0,
                                               .size = sizeof(wmi_e2e::rig::arena0)});

        if (!hostlink::image_start(name))
            return false;
        link_up = true;
        mem = hostlink::image_host_memory();
        hw_ce::install();
        hw_ce::reset();
        hw_ce::set_strict_dma(false);

        ce_intr_ctrl_attach_set(hif_echo::fake_attach);
        ce_drvinit();
        if (ce_drvinit_status() != 0)
            return false;
        plat_ce_pipe_req pipes[WLFW_MAX_NUM_CE];
        plat_ce_svc_map svc[WLFW_MAX_NUM_SVC];
        uint32_t np = 0, ns = 0;
        if (htc_mode) {
            static wlfw_wlan_cfg_req_msg cfg;
            cfg = {};
            host::wlfw_default_ce_cfg(cfg);
            for (uint32_t i = 0; i < cfg.tgt_cfg_len; i++) {
                const wlfw_ce_tgt_pipe_cfg_s &p = cfg.tgt_cfg[i];
                pipes[np++] = {p.pipe_num, p.pipe_dir, p.nentries, p.nbytes_max, p.flags};
            }
            for (uint32_t i = 0; i < cfg.svc_cfg_len; i++) {
                const wlfw_ce_svc_pipe_cfg_s &s = cfg.svc_cfg[i];
                svc[ns++] = {s.service_id, s.pipe_dir, s.pipe_num};
            }
        } else {
            pipes[np++] = {RAW_UP, PLAT_CE_DIR_T2H, RAW_ENTRIES, RAW_MAX, PLAT_CE_FLAG_HIF};
            pipes[np++] = {RAW_DOWN, PLAT_CE_DIR_H2T, RAW_ENTRIES, RAW_MAX, PLAT_CE_FLAG_HIF};
            svc[ns++] = {RAW_SVC, PLAT_CE_DIR_T2H, RAW_UP};
            svc[ns++] = {RAW_SVC, PLAT_CE_DIR_H2T, RAW_DOWN};
        }
        if (plat_ce_wlan_cfg_apply(pipes, np, svc, ns) != PLAT_CE_CFG_OK)
            return false;
        plat_hif_mode = PLAT_HIF_MODE_CE;
        hif_ce_start_register();
        const plat_ce_config pc = {};
        platform_ce(&pc, nullptr);
        htc_hif_start();
        genpipe_clear();
        genpipe_apply_service_map();
        if (htc_mode) {
            if (htc_init(0, nullptr, wmi_e2e::HTC_RX_BUF, nullptr, nullptr) != 0)
                return false;
            wmi_svc_init(nullptr);
            static const wmi_evt_ops ops = {htc_send, wmi_e2e::evt_msg_send, wmi_e2e::evt_thread_id};
            wmi_evt_ops_set(&ops);
            htt_tgt_init();
            if (extra != nullptr) {
                extra->next = nullptr;
                htc_service_register(0, extra);
            }
            htc_rx_start(0);
            return true;
        }
        self = this;
        if (raw_store == nullptr)
            raw_store = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 2 * RAW_BUFS * RAW_MAX, 64));
        hif = static_cast<hif_ctx *>(g_hif_ops.init());
        if (g_hif_ops.pipe_setup(hif, RAW_UP, HIF_CE_DIR_SEND) != 0 ||
            g_hif_ops.pipe_setup(hif, RAW_DOWN, HIF_CE_DIR_RECV) != 0)
            return false;
        hif_callbacks cb = {raw_sent, raw_recv, nullptr};
        g_hif_ops.callbacks_register(hif, &cb);
        for (uint32_t i = 0; i < RAW_BUFS; i++) {
            rx[i] = {};
            rx[i].data = raw_store + i * RAW_MAX;
            rx[i].buf_end = rx[i].data + RAW_MAX;
            if (g_hif_ops.recv_post(hif, RAW_DOWN, &rx[i]) != 0)
                return false;
            tx[i] = {};
            tx[i].data = raw_store + (RAW_BUFS + i) * RAW_MAX;
            tx[i].buf_end = tx[i].data + RAW_MAX;
            memset(tx[i].data, 0x5A, RAW_MAX);
        }
        return true;
    }

    bool host_start()
    {
        alloc = std::make_unique<host::host_mem_alloc>(mem);
        host::ce_host::in_process io;
        io.doorbell_fn = [](uint32_t addr, uint32_t value) {
            uint8_t b[8];
            for (int i = 0; i < 4; i++) {
                b[i] = (uint8_t)(addr >> (8 * i));
                b[4 + i] = (uint8_t)(value >> (8 * i));
            }
            return hw_ce::doorbell(b, sizeof b);
        };
        io.pump_fn = [this] { pump(); };
        ce = std::make_unique<host::ce_host>(mem, *alloc, io);
        if (!htc_mode)
            return ce->pipe_open(RAW_DOWN, {RAW_ENTRIES, 0, RAW_MAX}) &&
                   ce->pipe_open(RAW_UP, {0, RAW_ENTRIES, RAW_MAX});
        static wlfw_wlan_cfg_req_msg cfg;
        cfg = {};
        host::wlfw_default_ce_cfg(cfg);
        htc = std::make_unique<host::htc_host>(*ce, cfg);
        if (!htc->open_pipes())
            return false;
        auto w = htc->connect_service(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(31), WAIT_MS);
        if (!w.answered || w.resp.status != 0)
            return false;
        wmi_ep = w.resp.ep;
        /* HTT posts its own receive buffers: the host asks none and grants
         * itself a credit per buffer HTT gives back (htt_credit). */
        auto h = htc->connect_service(0x300, 0, WAIT_MS);
        if (!h.answered || h.resp.status != 0)
            return false;
        htt_ep = h.resp.ep;
        if (extra != nullptr) {
            auto x = htc->connect_service(extra->service_id, 0, WAIT_MS);
            if (!x.answered || x.resp.status != 0)
                return false;
            extra_ep = x.resp.ep;
        }
        if (htc->setup_complete(0) != 0)
            return false;
        /* Nothing answers set-up complete: the image takes it (and starts
         * the endpoints) at its next poll, here. */
        pump();
        wmi = std::make_unique<host::wmi_host>(*htc, wmi_ep);
        return true;
    }

    bool start(const std::string &base, bool with_htc)
    {
        htc_mode = with_htc;
        name = base + "-" + std::to_string(getpid());
        return fw_start() && host_start();
    }

    void stop()
    {
        if (!fw_up)
            return;
        fw_up = false;
        wmi.reset();
        htc.reset();
        if (ce)
            for (uint32_t i = 0; i < host::ce_host::PIPES; i++)
                ce->pipe_close(i);
        ce.reset();
        if (link_up) {
            hif_stop(0);
            hif_callbacks none = {};
            if (!htc_mode && hif != nullptr)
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
            hw_ce::reset();
            hw_ce::uninstall();
            hostlink::image_stop();
        }
        plat_ce_defaults_set();
        platform_mem_region_row_set(wmi_e2e::ARENA_ROW, saved_row);
        platform_mem_region_row_set(ARENA0_ROW, saved_row0);
        wmi_e2e::rig::arenas_park();
    }
    ~rig() { stop(); }
};

}  // namespace ce_inproc
