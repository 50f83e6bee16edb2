/*
 * Trace ports of the radio chip (see vdss_trace.h): the three initialisers
 * of init group 1 (embedded trace buffer and router, trace macrocell,
 * system trace macrocell), the controller, funnel, port and sink drivers.
 *
 * A component's window is found from the main window onto the chip
 * (pcie_axi_base) and translated to this domain's addresses; while there is
 * no main window every mapping fails.  Controller registers follow the
 * trace memory controller programming model: a call unlocks the window,
 * does its accesses and locks it again.
 */
#include "pcie_radio/platform/trace/vdss_trace.h"
#include "pcie_radio/platform/trace/vdss_trace_testing.h"

#include <cstring>

#include "chips/pcie/qdss.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/trace/trace_sink.h"
#include "platform/pcie/pcie_osal.h"

namespace {

// Unit of the block geometry and of the scatter-gather entries.
constexpr uint32_t k_page = 4096;
// Limit on register reads while waiting for a flush; the loops have no delay, so the time this
// covers depends on the access speed.
constexpr uint32_t k_flush_polls = 99;
constexpr uint32_t k_mem_blocks = 64;
// Four-byte entries that fill one 4096-byte table page.
constexpr uint32_t k_sg_entries = 1024;

struct tmc_desc {
    const char *name;
    uint32_t offset;
};
// The position in this table is the controller index: g_tmc uses it for the state and
// vdss_tmc_attach hands it out. The order must also match the kinds 0 to 2 and VDSS_TMC_ETR.
constexpr tmc_desc k_tmcs[3] = {
    {"DALDEVICEID_ETB_CX", QDSS_TMC_ETB_CX},
    {"DALDEVICEID_ETR", QDSS_TMC_ETR},
    {"DALDEVICEID_ETB_WLSX", QDSS_TMC_ETB_WLSX},
};

struct tmc_state {
    uint8_t mapped;
    uint8_t is_etr;
    // Set once a buffer was programmed; until then an ETR is not started.
    uint8_t configured;
    uint32_t va;
};

// One funnel input on a port's way: the index into g_funnel_va and the bit number in that funnel's
// control register.
struct hop {
    uint8_t funnel;
    uint8_t port;
};
// The first hop is the port's own input, the one vdss_port_disable closes; later hops may be
// shared with other ports. Only the first `hops` entries of the list count.
struct port_desc {
    const char *name;
    uint8_t hops;
    hop hop_list[3];
};
constexpr port_desc k_ports[] = {
    {"port_stm", 1, {{0, 7}}},
    {"port_etm", 2, {{1, 1}, {2, 1}}},
    {"port_wlsx_tpda", 3, {{3, 1}, {1, 5}, {2, 1}}},
    {"port_timestamp", 3, {{3, 4}, {1, 3}, {2, 1}}},
    {"port_umac", 3, {{3, 0}, {1, 3}, {2, 1}}},
    {"port_phya", 3, {{3, 2}, {1, 3}, {2, 1}}},
    {"port_phyb", 3, {{3, 3}, {1, 3}, {2, 1}}},
};

// A registered piece of trace memory, linked in registration order. The nodes live in g_blocks, so
// nothing is allocated.
struct etr_block {
    etr_block *next;
    etr_block *prev;
    uint32_t id;
    uint32_t start;
    uint32_t size;
    uint32_t head;  /* bytes up to the first 4 KB boundary */
    uint32_t pages; /* whole 4 KB pages after it */
    // Marks the g_blocks slot as taken, apart from the links.
    bool used;
};

struct trace_ctx {
    // Controller indices by kind, -1 from vdss_etm_init until the first successful attach.
    int32_t tmc[3];
    int32_t funnel_handle;
    uint8_t sink;
    uint8_t enabled;
    uint8_t initialised;
    uint32_t allowed;
    etr_block *mem;
};

// 0 not enabled, 1 enabled but off, 2 on. vdss_tmc_init makes the step from 0 to 1, and
// vdss_trace_on and vdss_trace_off move between 1 and 2.
uint8_t g_state;
trace_ctx g_ctx;
tmc_state g_tmc[3];
uint32_t g_funnel_va[QDSS_FUNNELS];
bool g_funnels_mapped;
bool g_ctrl_set_up;
uint32_t g_ctrl_va[6];
bool g_wlsx_attached_once;
uint32_t g_etm_port;
etr_block g_blocks[k_mem_blocks];
uint32_t g_allowed_answer = 1;

// Initialisation is tested first because the allowed field is also 0 before ctx_reset, which would
// otherwise be reported as a refusal. vdss_etm_init must therefore run before any call that starts
// with this check.
int ready(void)
{
    if (g_ctx.initialised == 0)
        return VDSS_ERR_NOT_INIT;
    if (g_ctx.allowed != 1)
        return VDSS_ERR_NOT_ALLOWED;
    return VDSS_OK;
}

// CoreSight components ignore register writes while locked, so each write sequence sits between
// unlock and lock; plain status reads go without.
void unlock(uint32_t va) { hwio_write(va + QDSS_LAR, QDSS_UNLOCK_KEY); }
void lock(uint32_t va) { hwio_write(va + QDSS_LAR, QDSS_LOCK_KEY); }

// Guards the indexed controller calls. It rejects the -1 of a failed lookup and a controller whose
// window address is not set yet; tmc_reg and tmc_set do no check and depend on it.
bool tmc_ok(int32_t index) { return index >= 0 && index <= 2 && g_tmc[index].mapped != 0; }

uint32_t tmc_reg(int32_t index, uint32_t off) { return hwio_read(g_tmc[index].va + off); }
void tmc_set(int32_t index, uint32_t off, uint32_t value) { hwio_write(g_tmc[index].va + off, value); }

const port_desc *port_of(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (const port_desc &p : k_ports)
        if (strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}

int map_funnels(void)
{
    if (g_funnels_mapped)
        return VDSS_OK;
    // The flag is set only after all the windows are mapped, so a failure part way makes the next
    // call start over.
    for (uint32_t i = 0; i < QDSS_FUNNELS; i++)
        if (vdss_window_map(QDSS_FUNNEL_AT(i), &g_funnel_va[i]) != 0)
            return VDSS_ERR_FAIL;
    g_funnels_mapped = true;
    g_ctx.funnel_handle = 0;
    return VDSS_OK;
}

// Changes only the bits in mask; value must already be in position. With mask 0x3 and value 1,
// 0x16 becomes 0x15.
void bits_set(uint32_t va, uint32_t off, uint32_t mask, uint32_t value)
{
    hwio_write(va + off, (hwio_read(va + off) & ~mask) | (value & mask));
}

/* The control windows, once: the timestamp and trigger set-up. */
int ctrl_set_up(void)
{
    if (g_ctrl_set_up)
        return VDSS_OK;
    constexpr uint32_t offs[6] = {
        QDSS_CTRL_WIN1, QDSS_CTRL_WIN2, QDSS_CTRL_WIN3, QDSS_CTRL_WIN4, QDSS_CTRL_WIN5, QDSS_CTRL_WIN6};
    // All six windows are mapped before the first write, so a mapping failure leaves no set-up
    // half done. g_ctrl_va[i] belongs to QDSS_CTRL_WIN(i+1).
    for (uint32_t i = 0; i < 6; i++)
        if (vdss_window_map(offs[i], &g_ctrl_va[i]) != 0)
            return VDSS_ERR_FAIL;
    bits_set(g_ctrl_va[1], 4, 0x3, 0);
    bits_set(g_ctrl_va[1], 8, 0x3, 1);
    bits_set(g_ctrl_va[2], 0, 0x1, 1);
    unlock(g_ctrl_va[0]);
    bits_set(g_ctrl_va[0], 0x38, 0x2, 0x2);
    lock(g_ctrl_va[0]);
    g_ctrl_set_up = true;
    return VDSS_OK;
}

void block_geometry(etr_block &b)
{
    // The outer remainder turns a full page into 0 for an aligned start. A block at 0x1100 of
    // 0x3000 bytes gets head 0xF00 (3840), and (12288 - 3840) / 4096 leaves 2 whole pages.
    uint32_t head = (k_page - (b.start % k_page)) % k_page;
    b.head = head;
    // The comparison keeps the unsigned subtraction from wrapping when the block ends before the
    // first boundary.
    b.pages = b.size > head ? (b.size - head) / k_page : 0;
}

/* Builds the scatter-gather table over the registered blocks' whole pages
 * in the first pages of the blocks; its first page's address, 0 when the
 * blocks hold no page. */
uint32_t build_sg_table(void)
{
    uint32_t pages = 0;
    for (etr_block *b = g_ctx.mem; b != nullptr; b = b->next)
        pages += b->pages;
    if (pages == 0)
        return 0;
    // The table pages come out of the same blocks, and every table but the last gives one entry to
    // a link. With 1025 pages, one table covers the other 1024; with 1026, two tables are needed,
    // holding 1023 and 1 data entries.
    uint32_t tables = (pages + k_sg_entries - 2) / k_sg_entries;
    /* The i-th page of the walk. */
    auto page_at = [](uint32_t i) -> uint32_t {
        // Treats the blocks as one run of pages. With blocks of 2 and 3 pages, page 3 is page 1 of
        // the second block; past the end the result is 0.
        for (etr_block *b = g_ctx.mem; b != nullptr; b = b->next) {
            if (i < b->pages)
                return b->start + b->head + i * k_page;
            i -= b->pages;
        }
        return 0;
    };
    // Data starts behind the table pages, so the tables are not handed to the router as trace
    // memory.
    uint32_t data = tables;
    for (uint32_t t = 0; t < tables; t++) {
        // The registered address is used directly as a pointer, so this core must be able to write
        // the block at the same address the router gets.
        auto *entry = reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(page_at(t)));
        for (uint32_t e = 0; e < k_sg_entries && data < pages; e++) {
            // The last slot of a table with a successor links to the next one. data is not
            // advanced, so the page that would have gone here opens the next table.
            if (e == k_sg_entries - 1 && t + 1 < tables) {
                entry[e] = (page_at(t + 1) >> 8) | 3u;
                break;
            }
            // An entry is the page address shifted right by 8 with the type in its low two bits: 1
            // last page, 2 page with more to follow, 3 link. The page at 0x80003000 gives
            // 0x00800032 when others follow.
            entry[e] = (page_at(data) >> 8) | (data + 1 == pages ? 1u : 2u);
            data++;
        }
    }
    return page_at(0);
}

int give_etr_buffer(void)
{
    int32_t etr = g_ctx.tmc[VDSS_TMC_ETR];
    uint32_t n = 0;
    for (etr_block *b = g_ctx.mem; b != nullptr; b = b->next)
        n++;
    // No memory is not an error: an ETR that never got a buffer is skipped by vdss_tmc_enable.
    if (n == 0)
        return VDSS_OK;
    // A single block is used as one contiguous buffer from its registered start, with the size in
    // 32-bit words: 64 KB is passed as 16384.
    if (n == 1)
        return vdss_tmc_set_buffer(etr, g_ctx.mem->start, g_ctx.mem->size / 4) == 0 ? VDSS_OK : VDSS_ERR_FAIL;
    uint32_t table = build_sg_table();
    if (table == 0)
        return VDSS_ERR_FAIL;
    // A word count of 0 tells vdss_tmc_set_buffer that the address is a scatter-gather table.
    return vdss_tmc_set_buffer(etr, table, 0) == 0 ? VDSS_OK : VDSS_ERR_FAIL;
}

void ctx_reset(void)
{
    g_ctx.tmc[0] = g_ctx.tmc[1] = g_ctx.tmc[2] = -1;
    g_ctx.funnel_handle = -1;
    g_ctx.sink = VDSS_SINK_NONE;
    g_ctx.enabled = 0;
    // List and pool are cleared together, since the list points into the pool. The mappings in
    // g_tmc stay, so the next attach finds the same controllers without mapping them again.
    g_ctx.mem = nullptr;
    memset(g_blocks, 0, sizeof g_blocks);
    // The answer is taken once here; a later vdss_trace_allowed_set does not reach ready() until
    // the next vdss_etm_init.
    g_ctx.allowed = g_allowed_answer;
    g_ctx.initialised = 1;
}

}  // namespace

/* ---- init group 1 -------------------------------------------------------------------- */

void vdss_tmc_init(void)
{
    // Only state 0 is raised, so running this again does not turn off a running trace. It uses the
    // answer itself, not the copy in g_ctx, and so does not depend on vdss_etm_init having run.
    if (g_state == 0 && g_allowed_answer == 1)
        g_state = 1;
    trace_diag_register();
}

void vdss_etm_init(void) { ctx_reset(); }

void vdss_stm_init(void) { g_etm_port = 0; }

/* ---- windows ------------------------------------------------------------------------- */

uint32_t vdss_addr_translate(uint32_t addr)
{
    // The subtractions wrap in 32 bits on purpose: 0x04000000 becomes 0xA4000000, and 0x0C000000
    // below becomes 0xE5000000.
    if (addr >= 0x04000000u && addr <= 0x049FFFFFu)
        return addr - 0x60000000u;
    if (addr >= 0x0C000000u && addr <= 0x0D0FFFFFu)
        return addr - 0x27000000u;
    // The lowest range moves up by setting the top three bits, so 0x00001000 becomes 0xE0001000.
    if (addr <= 0x009FFFFFu)
        return addr | 0xE0000000u;
    return addr;
}

int vdss_window_map(uint32_t off, uint32_t *va)
{
    // This failure is not remembered, so a caller can succeed later once the main window exists.
    if (pcie_axi_base == 0 || va == nullptr)
        return VDSS_ERR_FAIL;
    *va = vdss_addr_translate(pcie_axi_base + off);
    return VDSS_OK;
}

/* ---- controllers --------------------------------------------------------------------- */

int vdss_tmc_attach(const char *name, int32_t *index)
{
    if (name == nullptr || index == nullptr)
        return VDSS_TMC_ERR_NAME;
    for (int32_t i = 0; i < 3; i++) {
        if (strcmp(k_tmcs[i].name, name) != 0)
            continue;
        tmc_state &t = g_tmc[i];
        if (t.mapped == 0) {
            if (vdss_window_map(k_tmcs[i].offset, &t.va) != 0)
                return VDSS_ERR_FAIL;
            unlock(t.va);
            // Whether the controller is an ETR comes from its device ID register, not from the
            // name asked for.
            t.is_etr = (hwio_read(t.va + TMC_DEVID) & TMC_DEVID_CONFIG_MASK) == TMC_DEVID_ETR ? 1 : 0;
            lock(t.va);
            // Set last, because tmc_ok takes it as proof that the address and the ETR flag are
            // valid.
            t.mapped = 1;
        }
        *index = i;
        return VDSS_OK;
    }
    return VDSS_TMC_ERR_NAME;
}

int vdss_tmc_get_mode(int32_t index, uint32_t *mode)
{
    if (!tmc_ok(index) || mode == nullptr)
        return VDSS_TMC_ERR_INDEX;
    *mode = tmc_reg(index, TMC_MODE) & 0x3u;
    return 0;
}

int vdss_tmc_set_mode(int32_t index, uint32_t mode)
{
    if (!tmc_ok(index))
        return VDSS_TMC_ERR_INDEX;
    if (mode > VDSS_TMC_HW_FIFO)
        return VDSS_TMC_ERR_MODE;
    unlock(g_tmc[index].va);
    // The mode register may only be changed with capture off. The controller is left disabled, so
    // the caller has to enable it again.
    tmc_set(index, TMC_CTL, 0);
    tmc_set(index, TMC_MODE, mode);
    lock(g_tmc[index].va);
    return 0;
}

int vdss_tmc_disable(int32_t index)
{
    if (!tmc_ok(index))
        return VDSS_TMC_ERR_INDEX;
    unlock(g_tmc[index].va);
    // Stops capture without flushing; data still in the formatter is pushed out only by
    // vdss_tmc_flush.
    tmc_set(index, TMC_CTL, 0);
    lock(g_tmc[index].va);
    return 0;
}

int vdss_tmc_enable(int32_t index)
{
    if (!tmc_ok(index))
        return VDSS_TMC_ERR_INDEX;
    // An ETR without a buffer would write to whatever address its registers hold, so it is left
    // off. This counts as success, which lets vdss_sink_set finish with no memory registered.
    if (g_tmc[index].configured == 0 && g_tmc[index].is_etr != 0)
        return 0;
    unlock(g_tmc[index].va);
    // The formatter setting depends on the mode, so the mode has to be set before the enable.
    // Capture is switched on last, with the formatter already programmed.
    uint32_t mode = tmc_reg(index, TMC_MODE) & 0x3u;
    tmc_set(index, TMC_FFCR, mode == VDSS_TMC_CIRCULAR ? 0x2033u : 0x0033u);
    tmc_set(index, TMC_CTL, 1);
    lock(g_tmc[index].va);
    return 0;
}

// Gives an ETR its memory: a contiguous buffer of that many words, or a scatter-gather table when
// words is 0. Capture is not stopped here, so the caller disables the controller first, as
// vdss_sink_set does.
int vdss_tmc_set_buffer(int32_t index, uint32_t address, uint32_t words)
{
    if (!tmc_ok(index))
        return VDSS_TMC_ERR_INDEX;
    if (g_tmc[index].is_etr == 0)
        return VDSS_TMC_ERR_NOT_ETR;
    unlock(g_tmc[index].va);
    tmc_set(index, TMC_DBALO, address);
    tmc_set(index, TMC_DBAHI, 0);
    uint32_t axi = tmc_reg(index, TMC_AXICTL);
    // Updates the AXI control register while keeping its other bits. The scatter-gather bit is
    // cleared before it is chosen anew, so a switch back to one contiguous block does not inherit
    // it.
    axi = (axi & ~(TMC_AXICTL_SG | 0xF00u)) | (words == 0 ? TMC_AXICTL_SG : 0u) | 0x8u | 0xF00u;
    tmc_set(index, TMC_AXICTL, axi);
    if (words != 0)
        tmc_set(index, TMC_RSZ, words);
    lock(g_tmc[index].va);
    g_tmc[index].configured = 1;
    return 0;
}

int vdss_tmc_read(int32_t index, uint8_t *buffer, uint32_t bytes, uint32_t *count)
{
    if (!tmc_ok(index) || buffer == nullptr || count == nullptr)
        return VDSS_TMC_ERR_INDEX;
    *count = 0;
    // Only an on-chip buffer in circular mode can be read through the data register; the count is
    // already 0 for a caller that meets this error.
    if (g_tmc[index].is_etr != 0 || (tmc_reg(index, TMC_MODE) & 0x3u) != VDSS_TMC_CIRCULAR)
        return VDSS_TMC_ERR_READ_MODE;
    unlock(g_tmc[index].va);
    uint32_t n = 0;
    // Reads whole words only, so a request for 10 bytes returns at most 8.
    while (n + 4 <= bytes) {
        uint32_t w = tmc_reg(index, TMC_RRD);
        // The controller returns all ones when no trace data is left.
        if (w == 0xFFFFFFFFu)
            break;
        // Copied as bytes because the buffer may be unaligned.
        memcpy(buffer + n, &w, 4);
        n += 4;
    }
    lock(g_tmc[index].va);
    *count = n;
    return 0;
}

int vdss_tmc_flush(int32_t index, uint32_t flags)
{
    if (!tmc_ok(index))
        return VDSS_TMC_ERR_INDEX;
    unlock(g_tmc[index].va);
    int rc = 0;
    if ((flags & 2u) != 0) {
        // Stop-on-flush is written before the flush is started, so the formatter is already set to
        // stop when the flush completes.
        tmc_set(index, TMC_FFCR, tmc_reg(index, TMC_FFCR) | TMC_FFCR_STOPONFL);
        tmc_set(index, TMC_FFCR, tmc_reg(index, TMC_FFCR) | TMC_FFCR_FLUSHMAN);
        uint32_t polls = 0;
        // At most 99 reads; the status is then read once more, and that read decides the result.
        while ((tmc_reg(index, TMC_STS) & TMC_STS_READY) == 0 && ++polls < k_flush_polls) {
        }
        if ((tmc_reg(index, TMC_STS) & TMC_STS_READY) == 0)
            rc = VDSS_ERR_FAIL;
        // Cleared after a timeout too, so a later plain flush does not stop the formatter.
        tmc_set(index, TMC_FFCR, tmc_reg(index, TMC_FFCR) & ~TMC_FFCR_STOPONFL);
    } else {
        tmc_set(index, TMC_FFCR, tmc_reg(index, TMC_FFCR) | TMC_FFCR_FLUSHMAN);
    }
    // Flag 1 waits for the manual flush bit to clear, under the same limit. Running out of polls
    // here does not change rc.
    if ((flags & 1u) != 0) {
        uint32_t polls = 0;
        while ((tmc_reg(index, TMC_FFCR) & TMC_FFCR_FLUSHMAN) != 0 && ++polls < k_flush_polls) {
        }
    }
    lock(g_tmc[index].va);
    return rc;
}

int vdss_tmc_reg_read(int32_t index, uint32_t offset, uint32_t *value)
{
    // The two data registers are refused because they are not plain status: reading TMC_RRD
    // advances the read pointer and would take a word away from vdss_tmc_read.
    if (!tmc_ok(index) || value == nullptr || offset >= QDSS_WINDOW_BYTES || offset == TMC_RRD || offset == TMC_RWD)
        return VDSS_TMC_ERR_INDEX;
    *value = tmc_reg(index, offset);
    return 0;
}

int32_t vdss_tmc_index(uint32_t kind) { return kind <= 2 ? g_ctx.tmc[kind] : -1; }

int vdss_tmc_attach_all(bool full)
{
    int rc = ready();
    if (rc != VDSS_OK)
        return rc;
    // Attaching again is cheap: a mapped controller only gets its index returned, which is why
    // nearly every entry point can call this first.
    if (vdss_tmc_attach(k_tmcs[0].name, &g_ctx.tmc[0]) != 0 || vdss_tmc_attach(k_tmcs[1].name, &g_ctx.tmc[1]) != 0)
        return VDSS_ERR_FAIL;
    if (full) {
        if (vdss_tmc_attach(k_tmcs[2].name, &g_ctx.tmc[2]) != 0)
            return VDSS_ERR_FAIL;
        /* Its first successful attach sets the sink to 0 and the
         * second on-chip buffer up as a hardware FIFO; later attaches keep
         * the mode a sink choice or the trace start gave it. */
        if (!g_wlsx_attached_once) {
            g_wlsx_attached_once = true;
            g_ctx.sink = VDSS_SINK_ETB;
            if (vdss_tmc_set_mode(g_ctx.tmc[2], VDSS_TMC_HW_FIFO) != 0 || vdss_tmc_enable(g_ctx.tmc[2]) != 0)
                return VDSS_ERR_FAIL;
        }
    }
    if (map_funnels() != VDSS_OK || ctrl_set_up() != VDSS_OK)
        return VDSS_ERR_FAIL;
    return VDSS_OK;
}

/* ---- sinks --------------------------------------------------------------------------- */

int vdss_sink_set(uint32_t sink)
{
    int rc = vdss_tmc_attach_all(true);
    if (rc != VDSS_OK)
        return rc;
    if (g_ctx.sink != VDSS_SINK_ETB && g_ctx.sink != VDSS_SINK_ETR)
        return VDSS_ERR_SINK;
    const int32_t cx = g_ctx.tmc[0], etr = g_ctx.tmc[1], wlsx = g_ctx.tmc[2];
    // All three are stopped before any mode or buffer changes, so none captures into a
    // half-changed path.
    if (vdss_tmc_disable(cx) != 0 || vdss_tmc_disable(etr) != 0 || vdss_tmc_disable(wlsx) != 0)
        return VDSS_ERR_FAIL;
    // For the ETR, both on-chip buffers become FIFOs that pass data through, and the ETR itself
    // captures in circular mode. Its buffer is programmed before the enable below, which needs it.
    if (sink == VDSS_SINK_ETR) {
        if (vdss_tmc_set_mode(cx, VDSS_TMC_HW_FIFO) != 0 || vdss_tmc_set_mode(wlsx, VDSS_TMC_HW_FIFO) != 0 ||
            vdss_tmc_set_mode(etr, VDSS_TMC_CIRCULAR) != 0 || give_etr_buffer() != VDSS_OK)
            return VDSS_ERR_FAIL;
    } else if (sink == VDSS_SINK_ETB) {
        if (vdss_tmc_set_mode(cx, VDSS_TMC_CIRCULAR) != 0)
            return VDSS_ERR_FAIL;
    }
    if (vdss_tmc_enable(cx) != 0 || vdss_tmc_enable(etr) != 0 || vdss_tmc_enable(wlsx) != 0)
        return VDSS_ERR_FAIL;
    // Recorded only after every step succeeded.
    g_ctx.sink = static_cast<uint8_t>(sink);
    return VDSS_OK;
}

int vdss_sink_get(uint32_t *sink)
{
    int rc = vdss_tmc_attach_all(true);
    if (rc != VDSS_OK)
        return rc;
    uint32_t cx = 0, etr = 0;
    if (sink == nullptr || vdss_tmc_get_mode(g_ctx.tmc[0], &cx) != 0 || vdss_tmc_get_mode(g_ctx.tmc[1], &etr) != 0)
        return VDSS_ERR_FAIL;
    // Worked out from the mode registers rather than g_ctx.sink, so mode changes made directly on
    // the controllers show too. A circular first buffer decides the answer, whatever the ETR's
    // mode is.
    if (cx == VDSS_TMC_CIRCULAR)
        *sink = VDSS_SINK_ETB;
    else if (cx == VDSS_TMC_HW_FIFO && etr == VDSS_TMC_CIRCULAR)
        *sink = VDSS_SINK_ETR;
    else
        *sink = VDSS_SINK_NONE;
    return VDSS_OK;
}

/* ---- ports --------------------------------------------------------------------------- */

namespace {

// The port_etm route works without the connectivity-side buffer, so that controller is left alone
// for it.
int port_attach(const port_desc *p) { return vdss_tmc_attach_all(strcmp(p->name, "port_etm") != 0); }

}  // namespace

int vdss_port_enable(const char *name)
{
    int rc = ready();
    if (rc != VDSS_OK)
        return rc;
    const port_desc *p = port_of(name);
    if (p == nullptr)
        return VDSS_ERR_FAIL;
    if ((rc = port_attach(p)) != VDSS_OK)
        return rc;
    // Opens the whole route and keeps the other inputs. For port_umac that is bit 0 of funnel 3,
    // bit 3 of funnel 1 and bit 1 of funnel 2.
    for (uint32_t h = 0; h < p->hops; h++) {
        uint32_t va = g_funnel_va[p->hop_list[h].funnel];
        unlock(va);
        hwio_write(va + FUNNEL_CTRL, hwio_read(va + FUNNEL_CTRL) | (1u << p->hop_list[h].port));
        lock(va);
    }
    return VDSS_OK;
}

int vdss_port_disable(const char *name)
{
    int rc = ready();
    if (rc != VDSS_OK)
        return rc;
    const port_desc *p = port_of(name);
    if (p == nullptr)
        return VDSS_ERR_FAIL;
    if ((rc = port_attach(p)) != VDSS_OK)
        return rc;
    // Only the port's own input is closed. Later hops carry other ports as well: port_umac and
    // port_phya share funnel 1 input 3, so closing that would cut both.
    uint32_t va = g_funnel_va[p->hop_list[0].funnel];
    unlock(va);
    hwio_write(va + FUNNEL_CTRL, hwio_read(va + FUNNEL_CTRL) & ~(1u << p->hop_list[0].port));
    lock(va);
    return VDSS_OK;
}

int vdss_port_is_enabled(const char *name, uint32_t *flag)
{
    int rc = ready();
    if (rc != VDSS_OK)
        return rc;
    const port_desc *p = port_of(name);
    if (p == nullptr || flag == nullptr)
        return VDSS_ERR_FAIL;
    if ((rc = port_attach(p)) != VDSS_OK)
        return rc;
    *flag = 1;
    // One closed hop is enough to clear the flag, so a port reads as disabled after
    // vdss_port_disable although its shared hops stay open.
    for (uint32_t h = 0; h < p->hops; h++)
        if ((hwio_read(g_funnel_va[p->hop_list[h].funnel] + FUNNEL_CTRL) & (1u << p->hop_list[h].port)) == 0)
            *flag = 0;
    return VDSS_OK;
}

int vdss_etm_port_set(uint32_t value)
{
    // Any nonzero value enables the port; the value itself is kept only on success, for
    // vdss_etm_port_get.
    int rc = value == 0 ? vdss_port_disable("port_etm") : vdss_port_enable("port_etm");
    if (rc == VDSS_OK)
        g_etm_port = value;
    return rc;
}

uint32_t vdss_etm_port_get(void) { return g_etm_port; }

/* ---- ETR memory ---------------------------------------------------------------------- */

int vdss_etr_mem_add(uint32_t address, uint32_t id, uint32_t size)
{
    int rc = ready();
    if (rc != VDSS_OK)
        return rc;
    if (size < k_page)
        return VDSS_ERR_MEM;
    /* A block registered again under its id is replaced, not listed
     * twice. */
    for (etr_block *o = g_ctx.mem; o != nullptr; o = o->next)
        if (o->id == id) {
            // The block keeps its place in the list. Neither this nor a new block reprograms the
            // ETR; the change is picked up by the next vdss_sink_set to it.
            o->start = address;
            o->size = size;
            block_geometry(*o);
            return VDSS_OK;
        }
    etr_block *b = nullptr;
    for (etr_block &c : g_blocks)
        if (!c.used) {
            b = &c;
            break;
        }
    if (b == nullptr)
        return VDSS_ERR_NOT_INIT;
    *b = etr_block{nullptr, nullptr, id, address, size, 0, 0, true};
    block_geometry(*b);
    // Walks to the link that ends the list, which is g_ctx.mem itself when the list is empty, so
    // the first block needs no special case.
    etr_block **at = &g_ctx.mem;
    etr_block *prev = nullptr;
    while (*at != nullptr) {
        prev = *at;
        at = &(*at)->next;
    }
    b->prev = prev;
    *at = b;
    return VDSS_OK;
}

int vdss_etr_mem_remove(uint32_t id)
{
    int rc = ready();
    if (rc != VDSS_OK)
        return rc;
    for (etr_block *b = g_ctx.mem; b != nullptr; b = b->next) {
        if (b->id != id)
            continue;
        if (b->prev != nullptr)
            b->prev->next = b->next;
        else
            g_ctx.mem = b->next;
        if (b->next != nullptr)
            b->next->prev = b->prev;
        b->used = false;
        // With the ETR as the sink, choosing it again sets its buffer up from the blocks that
        // remain. An error from this step is returned although the block is already unlinked.
        if (g_ctx.sink == VDSS_SINK_ETR)
            return vdss_sink_set(VDSS_SINK_ETR);
        return VDSS_OK;
    }
    return VDSS_ERR_MEM;
}

/* ---- trace control ------------------------------------------------------------------- */

int vdss_trace_on(void)
{
    // Refused both when tracing is not enabled and when it is already on. Only the state changes;
    // no register is touched.
    if (g_state != 1)
        return -1;
    g_state = 2;
    return 0;
}

int vdss_trace_off(void)
{
    if (g_state != 2)
        return -1;
    g_state = 1;
    return 0;
}

uint8_t vdss_trace_state(void) { return g_state; }

uint32_t vdss_status_word(uint32_t which)
{
    // Word 1 has the sink in its low byte and the enabled flag in the next; any index other than 0
    // gives this word.
    return which == 0 ? g_state : static_cast<uint32_t>(g_ctx.sink) | static_cast<uint32_t>(g_ctx.enabled) << 8;
}

/* ---- test seams ---------------------------------------------------------------------- */

void vdss_trace_reset(void)
{
    g_state = 0;
    // Clears the initialised flag too, so ready() fails until vdss_etm_init runs again.
    g_ctx = trace_ctx{};
    memset(g_tmc, 0, sizeof g_tmc);
    memset(g_funnel_va, 0, sizeof g_funnel_va);
    memset(g_ctrl_va, 0, sizeof g_ctrl_va);
    memset(g_blocks, 0, sizeof g_blocks);
    g_funnels_mapped = g_ctrl_set_up = g_wlsx_attached_once = false;
    g_etm_port = 0;
    // The answer returns to 1, so a test that wants a refusal sets it after the reset and before
    // the initialisers.
    g_allowed_answer = 1;
}

void vdss_trace_allowed_set(uint32_t allowed) { g_allowed_answer = allowed; }

int32_t vdss_etr_mem_pages(uint32_t id)
{
    // A known block can report 0 pages, for example 4096 bytes at an address that is not
    // page-aligned.
    for (etr_block *b = g_ctx.mem; b != nullptr; b = b->next)
        if (b->id == id)
            return static_cast<int32_t>(b->pages);
    return -1;
}
