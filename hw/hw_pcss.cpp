/*
 * The PCSS capture engine of the PHYs (see hw_pcss.h).
 *
 * One lock serves the engine: command port accesses, captures and the
 * test readers all take it, so a command sees the ring whole.  Lines are
 * pulsed after the lock is released.
 */
#include "hw/hw_pcss.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "chips/int/phy.h"
#include "hostlink/hostlink.h"
#include "hw/hw_model.h"
#include "hw/hw_thread.h"
#include "kora/kora.h"

namespace hw_pcss {

namespace {

constexpr uint32_t MACS = 2;
constexpr uint32_t MAX_SLOTS = 64;

struct ring {
    std::array<uint64_t, MAX_SLOTS> slot{};
    uint32_t tail = 0, filled = 0, posted = 0;
    uint32_t index = 0; /* what the last set-index command gave */
    bool cut = false;   /* the last completed query stopped at the ring end */
    uint32_t seq = 0;
    uint64_t captures = 0, unwritten = 0, posts = 0, give_backs = 0;
    std::vector<uint64_t> taken; /* buffers a take left for the data port */
};

struct phy {
    std::array<ring, PHY_PCSS_RINGS> rings;
    uint32_t count = 0, result = 0, data_lo = 0, data_hi = 0, slot = 0, sscan = 0;
    std::vector<uint64_t> post_queue; /* elements written through the data port */
};

std::mutex g_lock;
bool g_installed = false;
std::array<phy, MACS> g_phy;

/* The spectral scan's capture clock: while MAC 0's scan runs, a periodic
 * kernel timer wakes the generator thread, which writes one report per
 * period (on the Kora clock, virtual or not). */
constexpr uint32_t SIG_TICK = 1u, SIG_STOP = 2u;
constexpr uint64_t FFT_PERIOD_TICKS = KORA_TICKS_PER_SEC / 2000u; /* 500 µs */
kora_signal_t g_gen_sig;
kora_timer_t g_gen_timer = -1;
hw_model::host_thread *g_gen_thread = nullptr;
bool g_gen_stop = false;

void gen_thread_fn()
{
    for (;;) {
        uint32_t bits = kora_signal_wait(&g_gen_sig, SIG_TICK | SIG_STOP);
        kora_signal_clear(&g_gen_sig, SIG_TICK);
        if (bits & SIG_STOP)
            return;
        (void)pump(0, 1);
    }
}

/* The generator thread and its timer, made at the first run (the kernel's
 * timers exist only once the runtime is up); the lock is held. */
void gen_start(void)
{
    if (g_gen_thread != nullptr)
        return;
    kora_signal_init(&g_gen_sig);
    if (g_gen_timer < 0 && kora_timer_create(&g_gen_timer, &g_gen_sig, SIG_TICK) != 0)
        g_gen_timer = -1;
    g_gen_stop = false;
    g_gen_thread = new hw_model::host_thread(hw_model::start_worker(gen_thread_fn));
}

/* The run bit of MAC 0's scan starts and stops the capture clock; the lock
 * is held. */
void sscan_clock(uint32_t mac, uint32_t value)
{
    if (mac != 0)
        return;
    if (value & PHY_PCSS_SSCAN_RUN)
        gen_start();
    if (g_gen_timer < 0)
        return;
    if (value & PHY_PCSS_SSCAN_RUN)
        (void)kora_timer_start(g_gen_timer, FFT_PERIOD_TICKS, FFT_PERIOD_TICKS);
    else
        (void)kora_timer_stop(g_gen_timer);
}

uint32_t slots_of(uint32_t r) { return PHY_PCSS_RING_SIZE(r) + 1u; }

/* The capture line of a ring; 0 for the CFR ring, whose captures the
 * MAC's own interrupt announces. */
uint32_t line_of(uint32_t r)
{
    if (r == PHY_PCSS_RING_WIFIRADAR)
        return PHY_PCSS_WIFIRADAR_LINE;
    if (r == PHY_PCSS_RING_CFR)
        return 0;
    if (r == PHY_PCSS_RING_UL_REPORT)
        return PHY_PCSS_UL_RPT_LINE;
    if (r == PHY_PCSS_RING_CBF)
        return PHY_PCSS_CBF_LINE;
    return PHY_PCSS_SPECTRAL_LINE;
}

bool in_host_memory(uint64_t bus, uint32_t len)
{
    return bus >= hostlink::HOST_MEM_BUS_BASE &&
           bus + len <= (uint64_t)hostlink::HOST_MEM_BUS_BASE + hostlink::HOST_MEM_SIZE;
}

/* Where a buffer of len bytes at bus address addr lies: host memory, or
 * memory the image announced for DMA; null for neither. */
uint8_t *dma_dst(uint64_t addr, uint32_t len)
{
    if (addr == 0)
        return nullptr;
    if (in_host_memory(addr, len))
        return hostlink::image_host_memory().at((uint32_t)addr, len);
    return hw_model::region_mem(addr, len);
}

/* rep (or the ring's own report) into the next posted slot; the lock is
 * held. */
bool fill_one(uint32_t r, ring &g, const std::vector<uint8_t> *given = nullptr)
{
    if (g.posted == 0)
        return false;
    const uint32_t n = slots_of(r);
    const uint32_t s = (g.tail + g.filled) % n;
    const uint64_t addr = g.slot[s] & PHY_PCSS_ELEM_ADDR_MASK & ~PHY_PCSS_ELEM_HANDED;
    const std::vector<uint8_t> rep = given != nullptr ? *given : report(r, g.seq++);
    uint8_t *dst = dma_dst(addr, (uint32_t)rep.size());
    if (dst != nullptr) {
        memcpy(dst, rep.data(), rep.size());
        g.captures++;
    } else {
        g.unwritten++;
    }
    g.posted--;
    g.filled++;
    return true;
}

void post(uint32_t r, ring &g, const std::vector<uint64_t> &elems)
{
    const uint32_t n = slots_of(r);
    for (uint64_t e : elems) {
        if (g.filled + g.posted >= n)
            break;
        g.slot[(g.tail + g.filled + g.posted) % n] = e;
        g.posted++;
        g.posts++;
    }
}

void command(phy &p, uint32_t word)
{
    const uint32_t op = word & 0xFFFFu, r = word >> PHY_PCSS_CAP_RING_SHIFT;
    if (r >= PHY_PCSS_RINGS) {
        p.count = 0;
        p.result = 0;
        return;
    }
    ring &g = p.rings[r];
    const uint32_t n = slots_of(r);
    switch (op) {
    case PHY_PCSS_OP_POST: {
        std::vector<uint64_t> elems = std::move(p.post_queue);
        p.post_queue.clear();
        if (elems.size() > p.count)
            elems.resize(p.count);
        post(r, g, elems);
        return;
    }
    case PHY_PCSS_OP_TAKE: {
        g.taken.clear();
        const uint32_t held = g.filled + g.posted;
        const uint32_t k = p.count < held ? p.count : held;
        for (uint32_t i = 0; i < k; i++)
            g.taken.push_back(g.slot[(g.tail + i) % n]);
        g.tail = (g.tail + k) % n;
        const uint32_t from_filled = k < g.filled ? k : g.filled;
        g.filled -= from_filled;
        g.posted -= k - from_filled;
        p.count = k;
        return;
    }
    case PHY_PCSS_OP_COMPLETED: {
        uint32_t k = p.count < g.filled ? p.count : g.filled;
        g.cut = false;
        if (k > n - g.tail) {
            k = n - g.tail;
            g.cut = true;
        }
        p.count = k;
        p.result = g.tail;
        return;
    }
    case PHY_PCSS_OP_GIVE_BACK: {
        const uint32_t k = p.count < g.filled ? p.count : g.filled;
        /* The slots from the tail go to the end of the queue, with the
         * addresses the firmware left in them. */
        std::vector<uint64_t> back;
        for (uint32_t i = 0; i < k; i++)
            back.push_back(g.slot[(g.tail + i) % n]);
        const uint32_t keep = g.filled - k + g.posted;
        std::vector<uint64_t> rest;
        for (uint32_t i = 0; i < keep; i++)
            rest.push_back(g.slot[(g.tail + k + i) % n]);
        const uint32_t new_tail = (g.tail + k) % n;
        for (uint32_t i = 0; i < keep; i++)
            g.slot[(new_tail + i) % n] = rest[i];
        for (uint32_t i = 0; i < k; i++)
            g.slot[(new_tail + keep + i) % n] = back[i];
        g.tail = new_tail;
        g.filled -= k;
        g.posted += k;
        g.give_backs += k;
        return;
    }
    case PHY_PCSS_OP_READY: p.result = g.filled != 0 ? 1u : 0u; return;
    case PHY_PCSS_OP_REAP_START: return;
    case PHY_PCSS_OP_SET_INDEX: g.index = p.count & 0xFFFFu; return;
    case PHY_PCSS_OP_TAIL: p.result = g.tail; return;
    case PHY_PCSS_OP_HEAD: p.result = (g.tail + g.filled) % n; return;
    case PHY_PCSS_OP_WRAP: p.result = g.cut && g.tail == 0 && g.filled != 0 ? 0u : 1u; return;
    case PHY_PCSS_OP_READ_SLOT:
        if (!g.taken.empty()) {
            const uint64_t e = g.taken.front();
            g.taken.erase(g.taken.begin());
            p.data_lo = (uint32_t)e;
            p.data_hi = (uint32_t)(e >> 32);
            return;
        }
        p.data_lo = p.slot < n ? (uint32_t)g.slot[p.slot] : 0u;
        p.data_hi = p.slot < n ? (uint32_t)(g.slot[p.slot] >> 32) : 0u;
        return;
    case PHY_PCSS_OP_WRITE_SLOT:
        p.post_queue.clear();
        if (p.slot < n)
            g.slot[p.slot] = (uint64_t)p.data_hi << 32 | p.data_lo;
        return;
    default: return;
    }
}

bool read_hook(uint32_t addr, uint32_t *value, void *ctx)
{
    const uint32_t mac = (uint32_t)(uintptr_t)ctx;
    std::lock_guard<std::mutex> g(g_lock);
    phy &p = g_phy[mac];
    const uint32_t off = addr - PHY_PCSS_CAP_BASE(mac);
    switch (off) {
    case 0x04: *value = p.count; return true;
    case 0x08: *value = p.result & 0xFFFFu; return true;
    case 0x0C: *value = p.data_lo; return true;
    case 0x10: *value = p.data_hi; return true;
    case 0x14: *value = p.slot; return true;
    case 0x18: *value = p.sscan; return true;
    default: *value = 0; return true;
    }
}

bool write_hook(uint32_t addr, uint32_t value, void *ctx)
{
    const uint32_t mac = (uint32_t)(uintptr_t)ctx;
    std::lock_guard<std::mutex> g(g_lock);
    phy &p = g_phy[mac];
    const uint32_t off = addr - PHY_PCSS_CAP_BASE(mac);
    switch (off) {
    case 0x00: command(p, value); return true;
    case 0x04: p.count = value; return true;
    case 0x0C: p.data_lo = value; return true;
    case 0x10:
        /* The high word completes an element: it joins the post queue
         * (a write-slot command takes it from the data words instead). */
        p.data_hi = value;
        p.post_queue.push_back((uint64_t)value << 32 | p.data_lo);
        return true;
    case 0x14:
        p.slot = value;
        p.post_queue.clear();
        return true;
    case 0x18:
        p.sscan = value;
        sscan_clock(mac, value);
        return true;
    default: return true;
    }
}

}  // namespace

std::vector<uint8_t> report(uint32_t r, uint32_t seq)
{
    std::vector<uint8_t> out(PHY_PCSS_REPORT_BYTES);
    const uint32_t hdr[4] = {PHY_PCSS_REPORT_TAG, r, seq, PHY_PCSS_REPORT_BYTES - 16u};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            out[4 * i + b] = (uint8_t)(hdr[i] >> (8 * b));
    for (uint32_t i = 16; i < out.size(); i++)
        out[i] = (uint8_t)(seq * 7u + i);
    return out;
}

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    for (phy &p : g_phy)
        p = phy{};
    if (g_installed)
        return true;
    bool ok = true;
    for (uint32_t m = 0; m < MACS; m++)
        ok &= hw_model::add_block({"phy_pcss_cap",
                                   PHY_PCSS_CAP_BASE(m),
                                   PHY_PCSS_CAP_BYTES,
                                   read_hook,
                                   write_hook,
                                   (void *)(uintptr_t)m,
                                   nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    if (g_gen_thread != nullptr) {
        if (g_gen_timer >= 0)
            (void)kora_timer_stop(g_gen_timer);
        kora_signal_set(&g_gen_sig, SIG_STOP);
        g_gen_thread->join();
        delete g_gen_thread;
        g_gen_thread = nullptr;
    }
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    for (uint32_t m = 0; m < MACS; m++)
        hw_model::remove_block(PHY_PCSS_CAP_BASE(m));
    g_installed = false;
}

ring_state state(uint32_t mac, uint32_t r)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (mac >= MACS || r >= PHY_PCSS_RINGS)
        return {};
    const ring &x = g_phy[mac].rings[r];
    return {slots_of(r), x.tail, x.filled, x.posted, x.captures, x.unwritten, x.posts, x.give_backs};
}

std::vector<uint64_t> slots(uint32_t mac, uint32_t r)
{
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<uint64_t> out;
    if (mac >= MACS || r >= PHY_PCSS_RINGS)
        return out;
    const ring &x = g_phy[mac].rings[r];
    for (uint32_t i = 0; i < x.filled + x.posted; i++)
        out.push_back(x.slot[(x.tail + i) % slots_of(r)]);
    return out;
}

uint32_t capture(uint32_t mac, uint32_t r, uint32_t n)
{
    if (mac >= MACS || r >= PHY_PCSS_RINGS)
        return 0;
    uint32_t done = 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        while (done < n && fill_one(r, g_phy[mac].rings[r]))
            done++;
    }
    if (done != 0 && mac == 0 && line_of(r) != 0)
        hw_model::pulse_line(line_of(r));
    return done;
}

std::vector<uint8_t> ul_report_bytes(const ul_report &r)
{
    std::vector<uint8_t> out(PHY_UL_RPT_BYTES, 0);
    const uint32_t head = (r.trig ? PHY_UL_RPT_DESC_TRIG : 0u) | (r.desc_index & PHY_UL_RPT_DESC_INDEX_MASK);
    out[PHY_UL_RPT_DESC_OFF] = (uint8_t)head;
    out[PHY_UL_RPT_CHECK_OFF] = r.check;
    out[PHY_UL_RPT_USERS_OFF] = r.num_ul_user;
    out[PHY_UL_RPT_PWR_REF_OFF] = r.pwr_ref;
    const uint32_t w = r.sig_pwr | (r.su ? PHY_UL_RPT_SU : 0u);
    for (uint32_t b = 0; b < 4; b++)
        out[PHY_UL_RPT_EVM_WORD_OFF + b] = (uint8_t)(w >> (8 * b));
    for (uint32_t u = 0; u < PHY_UL_RPT_USERS; u++)
        for (uint32_t c = 0; c < PHY_UL_RPT_CHAINS; c++)
            out[PHY_UL_RPT_FDRSSI_OFF + 4 * u + c] = r.fdrssi[u][c];
    for (uint32_t i = 0; i < r.evm.size() && i < PHY_UL_RPT_EVM_WORDS; i++)
        for (uint32_t b = 0; b < 4; b++)
            out[PHY_UL_RPT_EVM_OFF + 4 * i + b] = (uint8_t)(r.evm[i] >> (8 * b));
    return out;
}

bool ul_report_write(uint32_t mac, const ul_report &r)
{
    if (mac >= MACS)
        return false;
    const std::vector<uint8_t> bytes = ul_report_bytes(r);
    bool filled;
    {
        std::lock_guard<std::mutex> g(g_lock);
        filled = fill_one(PHY_PCSS_RING_UL_REPORT, g_phy[mac].rings[PHY_PCSS_RING_UL_REPORT], &bytes);
    }
    /* The returned report raises ring 11's interrupt. */
    if (filled && mac == 0)
        hw_model::pulse_line(line_of(PHY_PCSS_RING_UL_REPORT));
    return filled;
}

std::vector<uint8_t> cfr_capture_bytes(uint64_t addr, uint32_t seq, const cfr_frame &f, uint32_t status)
{
    std::vector<uint8_t> out(PHY_CFR_CAPTURE_BYTES, 0);
    uint32_t w[PHY_CFR_HDR_BYTES / 4] = {PHY_PCSS_REPORT_TAG, PHY_PCSS_RING_CFR, seq, PHY_CFR_CAPTURE_BYTES - 16u};
    w[PHY_CFR_W_ADDR_LO] = (uint32_t)addr;
    w[PHY_CFR_W_ADDR_HI] = ((uint32_t)(addr >> 32) & 0xFFu) | (f.ppdu_id & 0xFFu) << 16;
    w[PHY_CFR_W_FLAGS] = PHY_CFR_F_VALID | (status & PHY_CFR_F_STATUS_MASK) << PHY_CFR_F_STATUS_SHIFT |
                         (f.bw & PHY_CFR_F_BW_MASK) << PHY_CFR_F_BW_SHIFT;
    w[PHY_CFR_W_TS] = f.start_clk;
    uint32_t chains = 0;
    for (uint32_t k = 0; k < PHY_CFR_CHAINS; k++) {
        const bool on = (f.chain_mask >> k & 1u) != 0;
        chains += on ? 1u : 0u;
        const int8_t v = on ? (int8_t)(f.rssi - (int32_t)(2 * k)) : PHY_CFR_NO_RSSI;
        w[PHY_CFR_W_RSSI + k / 4] |= (uint32_t)(uint8_t)v << (8 * (k % 4));
    }
    w[PHY_CFR_W_LEN] = PHY_CFR_DATA_BYTES;
    w[PHY_CFR_W_TONES] = PHY_CFR_TONES | (uint32_t)f.chain_mask << 16;
    w[PHY_CFR_W_TYPE] = chains << 8;
    for (uint32_t i = 0; i < PHY_CFR_HDR_BYTES / 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            out[4 * i + b] = (uint8_t)(w[i] >> (8 * b));
    for (uint32_t i = PHY_CFR_HDR_BYTES; i < out.size(); i++)
        out[i] = (uint8_t)(seq * 7u + i);
    return out;
}

uint64_t cfr_capture(uint32_t mac, const cfr_frame &f, uint32_t *len, uint32_t *rec)
{
    if (mac >= MACS || len == nullptr)
        return 0;
    std::lock_guard<std::mutex> g(g_lock);
    ring &gr = g_phy[mac].rings[PHY_PCSS_RING_CFR];
    if (gr.posted == 0)
        return 0;
    const uint32_t s = (gr.tail + gr.filled) % slots_of(PHY_PCSS_RING_CFR);
    const uint64_t addr = gr.slot[s] & PHY_PCSS_ELEM_ADDR_MASK & ~PHY_PCSS_ELEM_HANDED;
    const uint32_t status = dma_dst(addr, PHY_CFR_CAPTURE_BYTES) != nullptr ? PHY_CFR_ST_WRITTEN : PHY_CFR_ST_UNWRITTEN;
    const std::vector<uint8_t> bytes = cfr_capture_bytes(addr, gr.seq++, f, status);
    if (!fill_one(PHY_PCSS_RING_CFR, gr, &bytes))
        return 0;
    if (rec != nullptr)
        for (uint32_t i = 0; i < PHY_CFR_REC_WORDS; i++) {
            const uint8_t *b = bytes.data() + 4 * (PHY_CFR_REC_FIRST + i);
            rec[i] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
        }
    *len = PHY_CFR_CAPTURE_BYTES;
    return addr;
}

bool write(uint32_t mac, uint32_t r, const std::vector<uint8_t> &bytes)
{
    if (mac >= MACS || r >= PHY_PCSS_RINGS)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    return fill_one(r, g_phy[mac].rings[r], &bytes);
}

namespace {

/* Completes the next posted slot of ring 8, with its address replaced by
 * *addr when addr is given, and writes cv into the buffer it names; the
 * lock is held.  False when no slot is posted; *bus gets the slot's
 * address. */
bool cbf_fill(uint32_t mac, const std::vector<uint8_t> *cv, const uint64_t *addr, uint64_t *bus_out)
{
    ring &g = g_phy[mac].rings[PHY_PCSS_RING_CBF];
    if (g.posted == 0)
        return false;
    const uint32_t s = (g.tail + g.filled) % slots_of(PHY_PCSS_RING_CBF);
    if (addr != nullptr)
        g.slot[s] = *addr;
    const uint64_t bus = g.slot[s] & PHY_PCSS_ELEM_ADDR_MASK;
    const uint32_t len = cv != nullptr ? (uint32_t)std::min<size_t>(cv->size(), PHY_PCSS_CV_BUF_BYTES) : 0u;
    uint8_t *dst = len != 0 ? hw_model::region_mem(bus, len) : nullptr;
    if (dst != nullptr) {
        memcpy(dst, cv->data(), len);
        g.captures++;
    } else {
        g.unwritten++;
    }
    g.seq++;
    g.posted--;
    g.filled++;
    *bus_out = bus;
    return true;
}

}  // namespace

uint64_t cbf_deliver(uint32_t mac, const std::vector<uint8_t> &cv)
{
    if (mac >= MACS)
        return 0;
    uint64_t bus = 0;
    bool done = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        done = cbf_fill(mac, &cv, nullptr, &bus);
    }
    if (done && mac == 0)
        hw_model::pulse_line(PHY_PCSS_CBF_LINE);
    return bus;
}

bool cbf_complete_addr(uint32_t mac, uint64_t addr)
{
    if (mac >= MACS)
        return false;
    uint64_t bus = 0;
    bool done = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        done = cbf_fill(mac, nullptr, &addr, &bus);
    }
    if (done && mac == 0)
        hw_model::pulse_line(PHY_PCSS_CBF_LINE);
    return done;
}

bool sscan_running(uint32_t mac)
{
    std::lock_guard<std::mutex> g(g_lock);
    return mac < MACS && (g_phy[mac].sscan & PHY_PCSS_SSCAN_RUN) != 0;
}

uint32_t pump(uint32_t mac, uint32_t limit)
{
    if (!sscan_running(mac))
        return 0;
    return capture(mac, PHY_PCSS_RING_SPECTRAL0, limit);
}

}  // namespace hw_pcss
