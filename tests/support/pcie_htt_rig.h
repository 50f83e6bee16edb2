// HTT of the PCIe-radio image in one process, over the HTC rig
// (htc_pipe_rig.h): the endpoint connected as the host connects it (HTT
// 0x300, its messages arriving on pipe 4), WAL's pdev
// records as without a soc (one pdev on WLAN RT0), arena 5 laid over a
// region row so the firmware flow table has a bus address, and WLAN RT0
// a block outside any thread whose FIFO the test drains to run the pdev
// messages.  The host's messages are built by the host peer's builders.
#pragma once

#include <cstring>
#include <vector>

#include "host/htt_host.h"
#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/platform/cmnos/cmnos_thread_testing.h"
#include "pcie_radio/platform/htt/htt_tgt.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/wal/wal_htt_pdev.h"
#include "pcie_radio/wal/wal_htt_stats_src.h"
#include "tests/support/htc_pipe_rig.h"

namespace htt_rig {

constexpr uint32_t k_pipe = 4;
constexpr uint64_t k_arena5_bus = 0x1000104000ull;

/* A WLAN thread block outside any thread with a shared FIFO of n slots. */
struct fifo_thread {
    cmnos_thread_blk b{};
    std::vector<uint64_t> slots;
    fifo_thread(uint32_t id, uint32_t n) : slots(n)
    {
        b.name = "PDEV";
        b.thread_id = id;
        kora_signal64_init(&b.sig);
        kora_mutex_init(&b.shared_fifo.lock);
        b.shared_fifo.slot = slots.data();
        b.shared_fifo.size = n;
        b.shared_fifo.low_free = n - 1;
        cmnos_thread_id_bind(id, &b);
    }
    ~fifo_thread() { cmnos_thread_id_bind(b.thread_id, nullptr); }
    /* Runs everything that waits (the messages' handlers). */
    void drain()
    {
        while (cmnos_thread_msg_rx_private_base(&b, &b.shared_fifo) != 0) {
        }
    }
    uint32_t waiting() const { return b.shared_fifo.write_idx != b.shared_fifo.read_idx ? 1u : 0u; }
};

alignas(64) inline uint8_t g_arena5[0x8000];

/* The T2H messages sent (HTC header stripped), each completed so its
 * buffer goes back to its ring. */
inline std::vector<std::vector<uint8_t>> take_t2h(htc_pipe_inst *htc, uint32_t ep)
{
    std::vector<std::vector<uint8_t>> out;
    std::vector<htc_rig::sent> s;
    s.swap(htc_rig::g.sends);
    for (htc_rig::sent &x : s) {
        if (x.bytes.size() >= HTC_PIPE_HDR && x.bytes[0] == ep) {
            const uint32_t len = x.bytes[2] | x.bytes[3] << 8;
            out.emplace_back(x.bytes.begin() + HTC_PIPE_HDR, x.bytes.begin() + HTC_PIPE_HDR + len);
        }
        htc_send_complete(x.chain, htc);
    }
    return out;
}

/* Lays everything; the calling thread plays WLAN_HIF while it lives. */
struct rig {
    htc_rig::thread_as hif{0};
    htc_pipe_inst *htc = nullptr;
    fifo_thread rt0{1, 512};

    rig()
    {
        htc_rig::lay();
        htt_tgt_forget();
        wal_htt_pdev_reset();
        wal_htt_stats_src_reset();
        ftmIf_rf_counters[0] = ftmIf_rf_counters[1] = 0;
        ftmIf_ResetCmd_52C_last = 0xFFFFFFFFu;
        memset(g_arena5, 0, sizeof g_arena5);
        cmnos_allocram_arena_init(g_arena5, sizeof g_arena5, 5 | (2u << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT));
        mem_region_tbl[5] = {};
        mem_region_tbl[5].vaddr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_arena5));
        mem_region_tbl[5].paddr = k_arena5_bus;
        mem_region_tbl[5].size = sizeof g_arena5;
        mem_region_tbl[5].name = "CMEM_NON_SECURE";
        htc = htc_rig::ready();
        htt_tgt_init(htc);
        wal_htt_pdev_attach();
        const std::vector<uint8_t> connect = {2, 0, 0x00, 0x03, 0, 0x01, 0, 0};
        htc_pipe_recv(0, 0, htc_rig::host_frame(0, connect), htc);
        htc_rig::g.sends.clear();
        htc_rig::g.posted.clear();
    }
    ~rig()
    {
        htt_tgt_forget();
        wal_htt_pdev_reset();
        wal_htt_stats_src_reset();
        mem_region_tbl[5] = {};
        htc_rig::clear();
    }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;

    /* The host's message on the HTT endpoint. */
    void h2t(const std::vector<uint8_t> &m)
    {
        htc_pipe_recv(k_pipe, 0, htc_rig::host_frame(static_cast<uint8_t>(htt_ctx.ep), m), htc);
    }
    std::vector<std::vector<uint8_t>> t2h() { return take_t2h(htc, htt_ctx.ep); }

    /* The host's statistics request of type with parameter 0 and the
     * reset flag (byte 20), and the confirmations it got. */
    std::vector<std::vector<uint8_t>> stats(uint8_t type, uint32_t p0 = 0, uint8_t reset = 0)
    {
        host::htt_ext_stats_fields f;
        f.type = type;
        f.param[0] = p0;
        std::vector<uint8_t> m = host::htt_ext_stats_req_msg(f);
        m[20] = reset;
        h2t(m);
        return t2h();
    }
};

}  // namespace htt_rig
