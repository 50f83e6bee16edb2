/*
 * The host's half of each copy-engine pipe: what a host driver keeps in its
 * own memory for every pipe and how it drives the engines.
 *
 * Per pipe the host owns, in host memory (the host link's shared file), a
 * SRC ring (16-byte entries, buffers it sends towards the firmware), a DEST
 * ring (8-byte entries, empty buffers the firmware's sends land in) and a
 * STATUS ring (16-byte entries, one per buffer filled, same count as DEST),
 * in the firmware's own entry formats, plus a 16-byte shadow the engine
 * writes its positions into.  It tells the engine about them with register
 * writes that travel as CH_DOORBELL frames (hw/hw_ce.h: the host set), and
 * learns of completions from CH_INTR frames (line 225 + pipe) and the
 * shadow.  docs/host-link.md describes the wire and the start-up duties.
 *
 * In one process (benchmarks) the host's half can also drive the model
 * directly: its register writes go to a function instead of the link, and
 * waiting for an interrupt runs a pump (the image's pipe polls) instead of
 * reading the link.
 *
 * Callers: tests, benchmarks, wlanhost.  One thread per ce_host object.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"

namespace host {

class ce_host {
public:
    static constexpr uint32_t PIPES = 12;

    struct pipe_cfg {
        uint32_t src_entries = 0;  /* host->firmware ring, power of two 2..16384, or 0 */
        uint32_t dest_entries = 0; /* firmware->host ring, power of two, or 0 */
        uint32_t max_len = 2048;   /* largest transfer, 1..65535 */
    };
    struct rx {
        uint32_t pipe;
        std::vector<uint8_t> data;
        uint16_t meta;
        uint32_t flags;
    };
    /* Frames of other channels met while waiting for an interrupt. */
    using other_fn = std::function<void(uint8_t ch, const std::vector<uint8_t> &payload)>;

    ce_host(hostlink::peer &p, host_mem_alloc &mem) : peer_(&p), mem_(p.memory()), alloc_(mem) {}

    /* The host's half in the image's own process: every register write is
     * handed to doorbell_fn (the model's hw_ce::doorbell), and wait_irq runs
     * pump_fn once and reports an interrupt, so that the caller reaps what
     * the pump caused. */
    struct in_process {
        std::function<bool(uint32_t addr, uint32_t value)> doorbell_fn;
        std::function<void()> pump_fn;
    };
    ce_host(const hostlink::host_memory &m, host_mem_alloc &mem, in_process io)
        : mem_(m), alloc_(mem), io_(std::move(io))
    {}

    /* Makes the pipe's rings and buffers (once per pipe; a second open with
     * another shape fails), announces them to the engine and posts every
     * receive buffer.  False on a bad shape or no host memory. */
    bool pipe_open(uint32_t pipe, const pipe_cfg &cfg);
    /* The same from a pipe-table record: dir 1 firmware to host (DEST ring),
     * 2 host to firmware (SRC ring), 3 both; other directions open nothing
     * and fail. */
    bool pipe_open_dir(uint32_t pipe, uint32_t dir, uint32_t nentries, uint32_t max_len);
    /* Stops the engine using the host's rings of the pipe. */
    void pipe_close(uint32_t pipe);

    /* Queues one buffer towards the firmware and rings the send doorbell.
     * With gather (hw_ce::F_GATHER in flags) the doorbell waits for the last
     * piece.  0, 2 ring full, 3 bad pipe or length, 4 total above max_len. */
    int send(uint32_t pipe, const void *data, uint32_t len, uint16_t meta, uint32_t flags = 0);
    /* Free SRC entries as the engine's shadow shows them. */
    uint32_t send_free(uint32_t pipe);
    /* Takes every completed receive, reposts its buffer; returns the count. */
    uint32_t reap(uint32_t pipe, std::vector<rx> &out);
    /* The same without reading what came (benchmarks that only move bytes). */
    uint32_t drop(uint32_t pipe);
    /* Waits up to timeout_ms in all for one CH_INTR frame of a copy engine;
     * false on time-out or a lost link.  Other frames go to other_fn; in
     * lock-step one of another channel than the clock's also ends the wait
     * (false), once other_fn has had it; with other_ends any other frame
     * does (the clock's answer too), for a caller that waits for what
     * other_fn makes of it. */
    bool wait_irq(int timeout_ms, uint32_t *pipe = nullptr, bool other_ends = false);
    void on_other(other_fn fn) { other_ = std::move(fn); }
    /* The link to the image ended: nothing more will come. */
    bool link_closed() const { return peer_ != nullptr && peer_->closed(); }

    /* A raw host register write (tests, the fuzz target). */
    bool doorbell(uint32_t addr, uint32_t value);
    /* Bus address of the pipe's rings (tests). */
    uint32_t src_ring_bus(uint32_t pipe) const { return pipe < PIPES ? p_[pipe].src : 0; }
    uint32_t dst_ring_bus(uint32_t pipe) const { return pipe < PIPES ? p_[pipe].dst : 0; }
    uint32_t sts_ring_bus(uint32_t pipe) const { return pipe < PIPES ? p_[pipe].sts : 0; }
    uint32_t shadow_bus(uint32_t pipe) const { return pipe < PIPES ? p_[pipe].shadow : 0; }

private:
    struct pipe_state {
        bool open = false;
        pipe_cfg cfg;
        uint32_t src = 0, dst = 0, sts = 0, shadow = 0, tx_buf = 0, rx_buf = 0;
        uint32_t src_write = 0, gather_len = 0;
        uint32_t dst_write = 0, sts_read = 0;
    };
    uint32_t shadow_word(const pipe_state &s, uint32_t w) const;
    uint32_t post_recv(uint32_t pipe);

    hostlink::peer *peer_ = nullptr;
    const hostlink::host_memory &mem_;
    host_mem_alloc &alloc_;
    pipe_state p_[PIPES];
    other_fn other_;
    in_process io_;
};

}  // namespace host
