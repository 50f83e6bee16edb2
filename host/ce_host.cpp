/*
 * The host's half of each copy-engine pipe (see ce_host.h).
 *
 * On a real host the rings live in DMA memory and the doorbells are PCIe
 * writes into the engine's registers; here the rings live in the host
 * link's shared file and each register write is a CH_DOORBELL frame.  The
 * arithmetic is the firmware's: N a power of two, indexes advanced modulo
 * N, a ring never fills its last entry, HP values in 32-bit words.
 */
#include "host/ce_host.h"

#include <chrono>

#include <atomic>
#include <cstring>

#include "hw/hw_ce.h"

namespace host {
namespace {

bool pow2_ok(uint32_t n) { return n >= 2 && n <= 16384 && (n & (n - 1)) == 0; }

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

bool ce_host::doorbell(uint32_t addr, uint32_t value)
{
    if (peer_ == nullptr)
        return io_.doorbell_fn && io_.doorbell_fn(addr, value);
    uint8_t b[8];
    for (int i = 0; i < 4; i++) {
        b[i] = (uint8_t)(addr >> (8 * i));
        b[4 + i] = (uint8_t)(value >> (8 * i));
    }
    return peer_->send(hostlink::CH_DOORBELL, b, sizeof b);
}

uint32_t ce_host::shadow_word(const pipe_state &s, uint32_t w) const
{
    const uint8_t *p = mem_.at(s.shadow + w * 4, 4);
    if (p == nullptr)
        return 0;
    /* The model moves this index while we read it: one load (see
     * hostlink::word_load), then the entries it covers. */
    uint32_t v = hostlink::word_load(p);
    std::atomic_thread_fence(std::memory_order_acquire);
    return v;
}

bool ce_host::pipe_open(uint32_t pipe, const pipe_cfg &cfg)
{
    if (pipe >= PIPES || cfg.max_len == 0 || cfg.max_len > 65535 ||
        (cfg.src_entries && !pow2_ok(cfg.src_entries)) ||
        (cfg.dest_entries && !pow2_ok(cfg.dest_entries)) || (cfg.src_entries | cfg.dest_entries) == 0)
        return false;
    pipe_state &s = p_[pipe];
    if (s.src == 0 && s.dst == 0) {
        s.cfg = cfg;
        s.shadow = alloc_.alloc(hw_ce::HOST_SHADOW_SIZE, 64);
        if (cfg.src_entries) {
            s.src = alloc_.alloc(cfg.src_entries * hw_ce::SRC_ENTRY_SIZE, 64);
            s.tx_buf = alloc_.alloc(cfg.src_entries * cfg.max_len, 64);
        }
        if (cfg.dest_entries) {
            s.dst = alloc_.alloc(cfg.dest_entries * hw_ce::DST_ENTRY_SIZE, 64);
            s.sts = alloc_.alloc(cfg.dest_entries * hw_ce::STS_ENTRY_SIZE, 64);
            s.rx_buf = alloc_.alloc(cfg.dest_entries * cfg.max_len, 64);
        }
        if (!s.shadow || (cfg.src_entries && (!s.src || !s.tx_buf)) ||
            (cfg.dest_entries && (!s.dst || !s.sts || !s.rx_buf)))
            return false;
    } else if (s.cfg.src_entries != cfg.src_entries || s.cfg.dest_entries != cfg.dest_entries ||
               s.cfg.max_len != cfg.max_len) {
        return false;
    }
    s.src_write = s.gather_len = s.dst_write = s.sts_read = 0;
    if (uint8_t *sh = mem_.at(s.shadow, hw_ce::HOST_SHADOW_SIZE))
        std::memset(sh, 0, hw_ce::HOST_SHADOW_SIZE);
    using namespace hw_ce;
    bool ok = doorbell(host_reg(pipe, H_CTRL), 0) && doorbell(host_reg(pipe, H_SRC_BASE), s.src) &&
              doorbell(host_reg(pipe, H_SRC_ENTRIES), cfg.src_entries) &&
              doorbell(host_reg(pipe, H_DST_BASE), s.dst) &&
              doorbell(host_reg(pipe, H_DST_ENTRIES), cfg.dest_entries) &&
              doorbell(host_reg(pipe, H_STS_BASE), s.sts) &&
              doorbell(host_reg(pipe, H_SHADOW), s.shadow) &&
              doorbell(host_reg(pipe, H_MAX_LEN), cfg.max_len) && doorbell(host_reg(pipe, H_CTRL), 1);
    if (!ok)
        return false;
    s.open = true;
    if (cfg.dest_entries)
        post_recv(pipe);
    return true;
}

bool ce_host::pipe_open_dir(uint32_t pipe, uint32_t dir, uint32_t nentries, uint32_t max_len)
{
    if (dir < 1 || dir > 3)
        return false;
    pipe_cfg c;
    c.src_entries = (dir & 2) ? nentries : 0;
    c.dest_entries = (dir & 1) ? nentries : 0;
    c.max_len = max_len;
    return pipe_open(pipe, c);
}

void ce_host::pipe_close(uint32_t pipe)
{
    if (pipe >= PIPES || !p_[pipe].open)
        return;
    doorbell(hw_ce::host_reg(pipe, hw_ce::H_CTRL), 0);
    p_[pipe].open = false;
}

int ce_host::send(uint32_t pipe, const void *data, uint32_t len, uint16_t meta, uint32_t flags)
{
    if (pipe >= PIPES || !p_[pipe].open || p_[pipe].cfg.src_entries == 0 || len > 65535 ||
        (len && data == nullptr))
        return 3;
    pipe_state &s = p_[pipe];
    if (s.gather_len + len > s.cfg.max_len)
        return 4;
    if (send_free(pipe) == 0)
        return 2;
    uint32_t n = s.cfg.src_entries;
    uint32_t buf = s.tx_buf + s.src_write * s.cfg.max_len;
    if (len)
        std::memcpy(mem_.at(buf, len), data, len);
    hw_ce::src_entry e{};
    e.addr = buf;
    e.len = (uint16_t)len;
    e.meta = meta;
    e.flags = flags & (hw_ce::F_BIT9 | hw_ce::F_BIT10 | hw_ce::F_GATHER);
    hw_ce::pack_src(mem_.at(s.src + s.src_write * hw_ce::SRC_ENTRY_SIZE, hw_ce::SRC_ENTRY_SIZE), e);
    std::atomic_thread_fence(std::memory_order_release);
    s.src_write = (s.src_write + 1) & (n - 1);
    if (e.flags & hw_ce::F_GATHER) {
        s.gather_len += len;
        return 0;
    }
    s.gather_len = 0;
    return doorbell(hw_ce::host_reg(pipe, hw_ce::H_SRC_HP), s.src_write * 4) ? 0 : 3;
}

uint32_t ce_host::send_free(uint32_t pipe)
{
    if (pipe >= PIPES || !p_[pipe].open || p_[pipe].cfg.src_entries == 0)
        return 0;
    const pipe_state &s = p_[pipe];
    uint32_t n = s.cfg.src_entries;
    uint32_t read = (shadow_word(s, 0) / 4) & (n - 1);
    return (read - s.src_write - 1) & (n - 1);
}

uint32_t ce_host::post_recv(uint32_t pipe)
{
    pipe_state &s = p_[pipe];
    uint32_t n = s.cfg.dest_entries, posted = 0;
    while (((s.sts_read - s.dst_write - 1) & (n - 1)) != 0) {
        hw_ce::dst_entry d{s.rx_buf + s.dst_write * s.cfg.max_len, 0};
        hw_ce::pack_dst(mem_.at(s.dst + s.dst_write * hw_ce::DST_ENTRY_SIZE, hw_ce::DST_ENTRY_SIZE), d);
        s.dst_write = (s.dst_write + 1) & (n - 1);
        posted++;
    }
    if (posted) {
        std::atomic_thread_fence(std::memory_order_release);
        doorbell(hw_ce::host_reg(pipe, hw_ce::H_DST_HP), s.dst_write * 2);
    }
    return posted;
}

uint32_t ce_host::reap(uint32_t pipe, std::vector<rx> &out)
{
    if (pipe >= PIPES || !p_[pipe].open || p_[pipe].cfg.dest_entries == 0)
        return 0;
    pipe_state &s = p_[pipe];
    uint32_t n = s.cfg.dest_entries;
    uint32_t hp = (shadow_word(s, 2) / 4) & (n - 1);
    uint32_t got = 0;
    while (s.sts_read != hp) {
        hw_ce::status_entry st =
            hw_ce::unpack_status(mem_.at(s.sts + s.sts_read * hw_ce::STS_ENTRY_SIZE, hw_ce::STS_ENTRY_SIZE));
        hw_ce::dst_entry d =
            hw_ce::unpack_dst(mem_.at(s.dst + s.sts_read * hw_ce::DST_ENTRY_SIZE, hw_ce::DST_ENTRY_SIZE));
        rx r{pipe, {}, st.meta, st.flags};
        uint32_t len = st.len > s.cfg.max_len ? s.cfg.max_len : st.len;
        const uint8_t *p = mem_.at((uint32_t)d.addr, len ? len : 1);
        if (p != nullptr)
            r.data.assign(p, p + len);
        out.push_back(std::move(r));
        s.sts_read = (s.sts_read + 1) & (n - 1);
        got++;
    }
    if (got) {
        doorbell(hw_ce::host_reg(pipe, hw_ce::H_STS_TP), s.sts_read * 4);
        post_recv(pipe);
    }
    return got;
}

uint32_t ce_host::drop(uint32_t pipe)
{
    if (pipe >= PIPES || !p_[pipe].open || p_[pipe].cfg.dest_entries == 0)
        return 0;
    pipe_state &s = p_[pipe];
    uint32_t n = s.cfg.dest_entries;
    uint32_t hp = (shadow_word(s, 2) / 4) & (n - 1);
    uint32_t got = (hp - s.sts_read) & (n - 1);
    if (got) {
        s.sts_read = hp;
        doorbell(hw_ce::host_reg(pipe, hw_ce::H_STS_TP), s.sts_read * 4);
        post_recv(pipe);
    }
    return got;
}

bool ce_host::wait_irq(int timeout_ms, uint32_t *pipe, bool other_ends)
{
    if (peer_ == nullptr) {
        if (!io_.pump_fn)
            return false;
        io_.pump_fn();
        return true;
    }
    /* The time-out bounds the whole wait: the other channels' traffic (the
     * clock's answers, the air's reports) does not start it again.  In
     * lock-step the time-out is time of the image's clock, which the waits
     * themselves move: how far the clock gets while the
     * host waits then never depends on how fast the machine runs the
     * host; real time bounds it only as the link's guard does. */
    constexpr uint64_t TICKS_PER_MS = hostlink::peer::CLOCK_TICKS_PER_MS;
    const int wait_ms = timeout_ms < 0 ? 0 : timeout_ms;
    const bool on_clock = peer_->lockstep_moving();
    const uint64_t tick0 = peer_->clock_sent();
    const uint64_t budget = (uint64_t)wait_ms * TICKS_PER_MS;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(on_clock ? wait_ms + hostlink::peer::LOCKSTEP_GUARD_MS : wait_ms);
    for (;;) {
        uint8_t ch = 0;
        std::vector<uint8_t> payload;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (on_clock && left > 0) {
            /* What is left of the wait on the image's clock. */
            const uint64_t moved = peer_->clock_sent() - tick0;
            left = moved >= budget ? 0 : (long long)((budget - moved + TICKS_PER_MS - 1) / TICKS_PER_MS);
        }
        if (!peer_->recv(ch, payload, left > 0 ? (int)left : 0))
            return false;
        if (ch == hostlink::CH_INTR && payload.size() == 4) {
            uint32_t line = rd32(payload.data());
            if (line >= hw_ce::CE_IRQ_BASE && line < hw_ce::CE_IRQ_BASE + PIPES) {
                if (pipe != nullptr)
                    *pipe = line - hw_ce::CE_IRQ_BASE;
                return true;
            }
        }
        if (other_)
            other_(ch, payload);
        /* In lock-step a frame of another channel than the clock's (the
         * air's report of a frame sent, an interrupt of no copy engine)
         * ends the wait, so that the caller looks at what it brought in
         * the step it came in.  Otherwise the wait would last until the
         * next copy-engine interrupt, and the image raises those for work
         * of its own too (a binary-log buffer its flush timer uploads),
         * whose steps follow how the image's threads happened to fill the
         * log's buffers: two seeded runs would see the same frame a step
         * apart. */
        if (other_ends || (on_clock && ch != hostlink::CH_CLOCK))
            return false;
    }
}

}  // namespace host
