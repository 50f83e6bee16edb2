/*
 * The radio chip's register command engine (see hw_chip_rri.h).  On the
 * target the engine fetches its commands by DMA across PCIe; here it reads
 * them from the chip's DDR file at the bus address, on the host's thread
 * that writes the start register, and is done before that write returns.
 */
#include "hw/hw_chip_rri.h"

#include <cstring>
#include <mutex>

#include "hw/hw_chip.h"
#include "hw/hw_chip_coex.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

// Held for a whole run, so the queries below see a run either not started or complete. The setters
// wait as well, so a mode cannot change in the middle of a run.
std::mutex g_lock;
uint32_t g_errors;
bool g_never_done;
uint32_t g_runs;
std::vector<std::pair<uint32_t, uint32_t>> g_writes;
// Holds one entry for each run, as g_spans does; run_locked adds both entries before the first
// command, so back() is the current run.
std::vector<std::vector<uint32_t>> g_programs;
std::vector<std::vector<rri_span>> g_spans;
/* The platform's result-offset command, at the engine's marker register. */
constexpr uint32_t k_result_offset_cmd = 0x91B6011Cu;
/* Read spans a run names in the trace before it sums up the rest. */
constexpr size_t k_spans_traced = 32;

/* Counts n words read from offset on into the run's spans, merging a read
 * that goes on where the last one ended. */
void add_span(uint32_t offset, uint32_t n)
{
    // A read of 4 words at 0x100 ends at 0x110, so a following read of 2 words at 0x110 makes one
    // span of 6. The 64-bit sum keeps the end from wrapping.
    std::vector<rri_span> &s = g_spans.back();
    if (!s.empty() && s.back().offset + 4ull * s.back().words == offset)
        s.back().words += n;
    else
        s.push_back({offset, n});
}

uint32_t *ddr_words(uint64_t pa, uint32_t bytes) { return reinterpret_cast<uint32_t *>(sram(pa, bytes)); }

// Decodes the buffer addresses, steps through the commands and then reports the status. The caller
// holds g_lock.
void run_locked()
{
    g_runs++;
    // The register holds the address divided by 4: 0x20000400 gives 0x80001000, and a 1 in the low
    // bits of RRI_HIGH makes it 0x180001000. The end address is a plain byte address with its high
    // bits at 8-12.
    uint64_t start = static_cast<uint64_t>(reg_read(RRI_CMD_ADDR) & ~3u) * 4;
    start |= static_cast<uint64_t>(reg_read(RRI_HIGH) & 0x1Fu) << 32;
    uint64_t end = reg_read(RRI_END_LO) | (static_cast<uint64_t>((reg_read(RRI_HIGH) >> 8) & 0x1Fu) << 32);
    uint64_t res = static_cast<uint64_t>(reg_read(RRI_RES_ADDR)) * 4;
    res |= static_cast<uint64_t>((reg_read(RRI_RES_HIGH) >> 20) & 7u) << 32;
    uint32_t res_bytes = reg_read(RRI_RES_SIZE);
    // May be null when the result area has no memory; reads are then still logged as spans but
    // store nothing.
    uint32_t *r = ddr_words(res, res_bytes);
    uint32_t res_off = 0;
    uint32_t status = g_errors & RRI_ERROR_MASK;
    g_programs.emplace_back();
    g_spans.emplace_back();
    // The test end > pc comes first so that the unsigned difference cannot wrap. Fewer than 8
    // bytes left end the run, as no command is shorter.
    for (uint64_t pc = start; end > pc && end - pc >= 8;) {
        // Asks for three words, the longest command, before the length of this one is known.
        uint32_t *w = ddr_words(pc, 12);
        if (w == nullptr)
            break;
        reg_write(RRI_CUR_ADDR, static_cast<uint32_t>(pc));
        uint32_t op = w[0] >> 24;
        uint32_t off = w[0] & 0xFFFFFFu;
        if (w[0] == 0xFF000000u) {
            g_programs.back().push_back(w[0]);
            break;
        }
        if ((op >> 4) == 0x1) {
            // The third word is the mask of bits to keep: a register of 0x12345678 with 0xFFFFFF00
            // and value 0x9A becomes 0x1234569A.
            uint32_t v = (reg_read(off) & w[2]) | w[1];
            // The coexistence hook gets the first chance; only a write it does not take goes to
            // the plain register file. The log records the write in both cases.
            if (!coex_host_write(off, v))
                reg_write(off, v);
            g_writes.push_back({off, v});
            g_programs.back().insert(g_programs.back().end(), w, w + 3);
            pc += 12;
            continue;
        }
        g_programs.back().insert(g_programs.back().end(), w, w + 2);
        // The platform's result-offset command also has top nibble 0x9, so it is left out here and
        // reaches the 0x91 branch below.
        if ((op >> 4) == 0x9 && w[0] != k_result_offset_cmd) {
            // Top byte 0x95 with second word 0x02000040 reads 5 + 2 x 16 = 37 words to byte offset
            // 0x40 of the results.
            uint32_t n = (op & 0xFu) | ((w[1] >> 24) & 0xFu) << 4;
            n = n == 0 ? 256u : n;
            add_span(off, n);
            uint32_t dst = w[1] & 0xFFFFFFu;
            // The comparison before the subtraction keeps an offset past the area from wrapping;
            // words that do not fit are not stored.
            for (uint32_t i = 0; i < n && r != nullptr && dst <= res_bytes && res_bytes - dst >= 4; i++, dst += 4)
                r[dst / 4] = reg_read(off + 4 * i);
            pc += 8;
            continue;
        }
        if (op == 0x40) {
            // The first two words are already recorded, so only the third is added.
            g_programs.back().push_back(w[2]);
            uint32_t v = (reg_read(off) & w[2]) | w[1];
            if (!coex_host_write(off, v))
                reg_write(off, v);
            g_writes.push_back({off, v});
            pc += 12;
            continue;
        }
        if (op == 0x00) {
            if (!coex_host_write(off, w[1]))
                reg_write(off, w[1]);
            g_writes.push_back({off, w[1]});
        } else if (op == 0x80) {
            add_span(off, w[1]);
            for (uint32_t i = 0; i < w[1] && r != nullptr && res_off + 4 <= res_bytes; i++, res_off += 4)
                r[res_off / 4] = reg_read(off + 4 * i);
        } else if (op == 0x91) {
            // Moves the place where the next 0x80 read stores; reads with top nibble 0x9 carry
            // their own offset and leave res_off alone.
            res_off = w[1] & 0xFFFFFFu;
        }
        pc += 8;
    }
    // The marker goes in after all results, so it replaces a result that was stored in the last
    // word.
    if (!g_never_done) {
        if (r != nullptr && res_bytes >= 4)
            r[res_bytes / 4 - 1] = 0xDEADBEEFu;
        status |= 4u;
    }
    reg_write(RRI_STATUS, status);
    const std::vector<uint32_t> &ran = g_programs.back();
    kora_sim::trace("hw_chip: register command engine run %u, status 0x%x, %zu command words from 0x%08x",
                    g_runs,
                    status,
                    ran.size(),
                    ran.empty() ? 0u : ran[0]);
    const std::vector<rri_span> &spans = g_spans.back();
    for (size_t i = 0; i < spans.size() && i < k_spans_traced; i++)
        kora_sim::trace(
            "hw_chip: register command engine run %u read 0x%06x, %u words", g_runs, spans[i].offset, spans[i].words);
    if (spans.size() > k_spans_traced)
        kora_sim::trace(
            "hw_chip: register command engine run %u read %zu more spans", g_runs, spans.size() - k_spans_traced);
}

}  // namespace

bool rri_host_write(uint32_t offset, uint32_t value)
{
    if (offset != RRI_START)
        return false;
    reg_write(offset, value);
    // Other values are only stored. The run happens inside this call, so the status is final when
    // the write returns.
    if (value == 1) {
        std::lock_guard<std::mutex> l(g_lock);
        run_locked();
    }
    return true;
}

void rri_set_errors(uint32_t bits)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_errors = bits;
}

void rri_set_never_done(bool on)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_never_done = on;
}

std::vector<std::pair<uint32_t, uint32_t>> rri_writes()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_writes;
}

uint32_t rri_runs()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_runs;
}

// Clears the modes and logs only; the engine's registers keep their values.
void rri_reset()
{
    std::lock_guard<std::mutex> l(g_lock);
    g_errors = 0;
    g_never_done = false;
    g_runs = 0;
    g_writes.clear();
    g_programs.clear();
    g_spans.clear();
}

std::vector<std::vector<uint32_t>> rri_programs()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_programs;
}

std::vector<std::vector<rri_span>> rri_read_spans()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_spans;
}

}  // namespace hw_chip
