/*
 * The MAC's transmit-side registers in the hardware model (see
 * hw_mac_xmit.h).  The registers' values live in the model's register
 * store (peek/poke); the hooks give the command, the flush requests and
 * the TSF their behaviour, and the holds and the status script are this
 * file's own state, guarded by one mutex.
 */
#include "hw/hw_mac_xmit.h"

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "hw/hw_model.h"
#include "hw/hw_ppdu_desc.h"
#include "kora/kora.h"

/* Referenced by hwio.cpp: keeps this file in every executable that accesses
 * registers. */
extern const int hw_mac_xmit_linked;
const int hw_mac_xmit_linked = 1;

namespace hw_mac_xmit {
namespace {

// Must match the number of enumerators in answer: held() and hold() index g_held with the enum
// value and check no bound.
constexpr uint32_t ANSWERS = 6;
std::atomic<bool> g_held[ANSWERS];
std::atomic<uint32_t> g_gtsf_reads{0};
std::atomic<int64_t> g_gtsf_adjust{0};
std::atomic<uint32_t> g_tsf_read_step{0};

struct slot_rec {
    bool set = false;
    uint32_t w[4] = {};
};
std::mutex g_script_lock;
// Keyed by PPDU index. A slot whose set flag is false leaves the descriptor's bytes alone.
std::map<uint32_t, std::array<slot_rec, RESP_SLOTS>> g_script;

bool held(answer a) { return g_held[static_cast<uint32_t>(a)].load(); }

std::mutex g_flush_lock;
std::vector<uint32_t> g_queue_flushes;

void set_drain(uint32_t addr, answer a)
{
    if (!held(a))
        hw_model::poke(addr, hw_model::peek(addr) | DRAIN_BIT);
}

void count_flush(uint32_t pmac)
{
    if (!held(answer::flush_counter))
        hw_model::poke(DMAC_FLUSH_CNT[pmac], hw_model::peek(DMAC_FLUSH_CNT[pmac]) + 1u);
}

bool cmd_write(uint32_t addr, uint32_t value, void *)
{
    hw_model::poke(addr, value);
    if (!held(answer::cmd_ack))
        hw_model::poke(ACK_REG, ACK_VALUE);
    // FLUSH_GO has top nibble 0xE, so it cannot also match the queue flush test for 0x7.
    if (value == FLUSH_GO) {
        count_flush(0);
        set_drain(DRAIN_REG, answer::mac_drain);
        set_drain(DMAC_STATUS[0], answer::dmac_drain);
    } else if ((value & 0xF0000000u) == QUEUE_FLUSH) {
        // Keeps queue bits 0-20: a write of 0x70000005 sets done bits 0 and 2 on top of those
        // already set.
        const uint32_t queues = value & 0x1FFFFFu;
        {
            // Recorded even while the done bits are held off, so a test can still see that the
            // flush was requested.
            std::lock_guard<std::mutex> l(g_flush_lock);
            g_queue_flushes.push_back(queues);
        }
        if (!held(answer::queue_flush))
            hw_model::poke(QUEUE_FLUSH_DONE_REG, hw_model::peek(QUEUE_FLUSH_DONE_REG) | queues);
    }
    return true;
}

bool dmac_req_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t old = hw_model::peek(addr);
    // The answer bits 2 and 3 are dropped from the written value and rebuilt from the requests, so
    // a writer cannot set them itself. From 0, a write of 0x1 stores 0x5, then 0x3 stores 0xF, and
    // 0 clears everything.
    uint32_t v = value & ~0xCu;
    for (uint32_t pmac = 0; pmac < 2; pmac++) {
        const uint32_t req = 1u << pmac, ack = 1u << (pmac + 2);
        if ((value & req) == 0)
            continue;
        // Only a request bit going from 0 to 1 flushes; rewriting a bit that is already set moves
        // no counter again.
        if ((old & req) == 0) {
            count_flush(pmac);
            set_drain(DMAC_STATUS[pmac], answer::dmac_drain);
        }
        if (!held(answer::dmac_ack))
            v |= ack;
    }
    hw_model::poke(addr, v);
    return true;
}

bool gtsf_read(uint32_t addr, uint32_t *value, void *)
{
    g_gtsf_reads.fetch_add(1);
    const uint64_t t = global_tsf();
    *value = addr == GTSF_LO_REG ? static_cast<uint32_t>(t) : static_cast<uint32_t>(t >> 32);
    // Stepping after the value is taken lets a carry fall between the two halves: at 0xFFFFFFFF
    // with a step of 1, the low word reads 0xFFFFFFFF and the high word read next gives 1.
    tsf_read_tick();
    return true;
}

std::atomic<uint32_t> g_buf_missing{0};

bool buf_return_read(uint32_t, uint32_t *value, void *)
{
    // With missing 0x21 (bits 0 and 5), group 0x2F reads 0x2 and any other selection reads 0x1E.
    const uint32_t m = g_buf_missing.load();
    *value = hw_model::peek(BUF_RETURN_SEL) == 0x2Fu ? 0x3u & ~(m >> 5) : 0x1Fu & ~m;
    return true;
}

bool install()
{
    bool ok = hw_model::add_block({"mac_cmd", CMD_REG, 4, nullptr, cmd_write, nullptr});
    ok &= hw_model::add_block({"rx_buf_return", BUF_RETURN_STATUS, 4, buf_return_read, nullptr, nullptr});
    ok &= hw_model::add_block({"dmac_flush_req", DMAC_FLUSH_REQ, 4, nullptr, dmac_req_write, nullptr});
    ok &= hw_model::add_block({"mac_global_tsf", GTSF_LO_REG, 8, gtsf_read, nullptr, nullptr});
    return ok;
}

// Runs during static initialisation; it stands below the state the hooks use so that this state is
// constructed first.
const bool g_installed = install();

}  // namespace

bool installed() { return g_installed; }

void hold_buf_return_missing(uint32_t missing) { g_buf_missing = missing & 0x7Fu; }

// Holding a drain answer also clears a bit that is already up. Releasing sets nothing: the bit
// returns with the next flush.
void hold(answer a, bool on)
{
    g_held[static_cast<uint32_t>(a)].store(on);
    if (!on)
        return;
    if (a == answer::mac_drain)
        hw_model::poke(DRAIN_REG, hw_model::peek(DRAIN_REG) & ~DRAIN_BIT);
    if (a == answer::dmac_drain)
        for (uint32_t s : DMAC_STATUS)
            hw_model::poke(s, hw_model::peek(s) & ~DRAIN_BIT);
}

void reset()
{
    for (auto &h : g_held)
        h.store(false);
    g_gtsf_adjust.store(0);
    g_tsf_read_step.store(0);
    {
        std::lock_guard<std::mutex> l(g_flush_lock);
        g_queue_flushes.clear();
    }
    std::lock_guard<std::mutex> g(g_script_lock);
    g_script.clear();
}

std::vector<uint32_t> queue_flushes()
{
    std::lock_guard<std::mutex> l(g_flush_lock);
    return g_queue_flushes;
}

uint32_t global_tsf_reads() { return g_gtsf_reads.load(); }

uint64_t global_tsf()
{
    // Adding a negative adjustment as unsigned wraps modulo 2^64, which gives the right
    // difference.
    return kora_timer_get_ticks() * 1000000ull / KORA_TICKS_PER_SEC + static_cast<uint64_t>(g_gtsf_adjust.load());
}

void set_global_tsf(uint64_t value)
{
    const uint64_t clock = kora_timer_get_ticks() * 1000000ull / KORA_TICKS_PER_SEC;
    // The offset may be negative: value 400 at clock 1000 stores -600, so at clock 1010 the TSF
    // reads 410.
    g_gtsf_adjust.store(static_cast<int64_t>(value - clock));
}

void set_tsf_read_step(uint32_t us) { g_tsf_read_step.store(us); }

void tsf_read_tick() { g_gtsf_adjust.fetch_add(g_tsf_read_step.load()); }

bool script_resp_status(uint32_t p, uint32_t slot, const uint32_t words[4])
{
    if (slot >= RESP_SLOTS)
        return false;
    std::lock_guard<std::mutex> g(g_script_lock);
    // Creates the index's entry on first use; scripting the same slot again replaces its words.
    slot_rec &r = g_script[p][slot];
    r.set = true;
    memcpy(r.w, words, sizeof(r.w));
    return true;
}

uint32_t ppdu_end(uint64_t desc_bus)
{
    const hw_ppdu_desc::chain c = hw_ppdu_desc::read_block(desc_bus);
    if (c.st != hw_ppdu_desc::status::ok)
        return 0;
    // The script is not consumed: its records go into every later PPDU too, until replaced or
    // reset.
    std::lock_guard<std::mutex> g(g_script_lock);
    uint32_t written = 0, p = 0;
    for (const hw_ppdu_desc::tlv &t : c.tlvs) {
        if (t.tag != TAG_08A)
            continue;
        // p advances on every 0x08A TLV, scripted or not, which keeps later indices aligned with
        // the chain.
        const auto it = g_script.find(p++);
        if (it == g_script.end())
            continue;
        for (uint32_t s = 0; s < RESP_SLOTS; s++) {
            const slot_rec &r = it->second[s];
            // The whole 16-byte record must fit: slot 4 at 312 needs a TLV length of at least 328.
            if (!r.set || RESP_SLOT_OFF[s] + sizeof(r.w) > t.len)
                continue;
            const uint64_t at = desc_bus + hw_ppdu_desc::HDR_LEN + t.off + 8 + RESP_SLOT_OFF[s];
            uint8_t *mem = hw_model::region_mem(at, sizeof(r.w));
            if (mem == nullptr)
                continue;
            memcpy(mem, r.w, sizeof(r.w));
            written++;
        }
    }
    return written;
}

}  // namespace hw_mac_xmit
