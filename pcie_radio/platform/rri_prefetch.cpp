/*
 * The register command engine of the PCIe-radio image (see
 * rri_prefetch.h).  Registers are chip offsets reached through the main
 * window; buffers are handed to the engine by bus address (the region
 * table's translation) after a cache flush.
 */
#include "pcie_radio/platform/rri_prefetch.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "platform/cmnos/cmnos_cache.h"

plat_rri_state_t plat_rri_state;
void (*plat_rri_request_cb)(void);
uint32_t plat_rri_request_pending;
void *plat_rri_req_blk;
namespace {
uint32_t g_requests_served;
}

void plat_rri_request(void)
{
    void (*cb)(void) = __atomic_load_n(&plat_rri_request_cb, __ATOMIC_ACQUIRE);
    if (cb == nullptr) {
        __atomic_store_n(&plat_rri_request_pending, 1u, __ATOMIC_RELEASE);
        return;
    }
    cb();
}

uint32_t plat_rri_request_hdlr(void *)
{
    __atomic_add_fetch(&g_requests_served, 1u, __ATOMIC_RELEASE);
    return 0;
}

uint32_t plat_rri_requests_served(void) { return __atomic_load_n(&g_requests_served, __ATOMIC_ACQUIRE); }

void plat_rri_request_reset(void)
{
    __atomic_store_n(&plat_rri_request_cb, nullptr, __ATOMIC_RELEASE);
    plat_rri_request_pending = 0;
    plat_rri_req_blk = nullptr;
    g_requests_served = 0;
}
void (*plat_rri_owner_hook)(uint8_t owner);

namespace {

enum : uint32_t {
    START = 0x1E4C000,
    CMD_ADDR = 0x1E4C004,
    CTRL = 0x1E4C008,
    POLL_ADDR = 0x1E50000,
    STATUS = 0x1E5000C,
    CUR_ADDR = 0x1E50010,
    SM_STATE = 0x1E5001C,
    ACTIVE = 0x1E50020,
    SETUP_ALL = 0x1E50024,
    CFG = 0x1E50044,
    START_LO = 0x1E50048,
    END_LO = 0x1E5004C,
    TOP_A = 0x1E50050,
    TOP_B = 0x1E50054,
    START2 = 0x1E50058,
    END2 = 0x1E5005C,
    HIGH = 0x1E50068,
    RES_HIGH = 0x1E50070,
    RES_ADDR = 0x1E50074,
    RES_ZERO = 0x1E50078,
    RES_SIZE = 0x1E5007C,
    SNOC_VLD = 0x1E80010,
    SNOC_LOG = 0x1E81028,
};
constexpr uint32_t k_done = 1u << 2;
constexpr uint32_t k_errors = 0x1C3u;
constexpr uint32_t k_end_marker = 0xDEADBEEFu;

[[noreturn]] void rri_assert(const char *function, uint32_t line) { cmnos_assert_fail("rri_prefetch", function, line); }

uint32_t rd(uint32_t off) { return hwio_read(plat_main_window + off); }
void wr(uint32_t off, uint32_t v) { hwio_write(plat_main_window + off, v); }

uint64_t bus(const void *p) { return convert_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))); }

void append(uint32_t w)
{
    plat_rri_state_t &s = plat_rri_state;
    /* An engine without buffers (no room when the arenas were laid)
     * records nothing; a full command buffer is this firmware's fault. */
    if (s.cmd == nullptr)
        return;
    if (s.wp == nullptr || s.wp >= s.cmd_end)
        rri_assert("plat_reg_dump_write", __LINE__);
    *s.wp++ = w;
    s.words++;
}

void program(uint32_t *cmd, uint32_t *res, uint32_t cmd_words, uint32_t res_bytes)
{
    uint64_t c = bus(cmd);
    uint64_t e = c + 4ull * cmd_words;
    uint64_t r = bus(res);
    wr(CMD_ADDR, static_cast<uint32_t>(c / 4) & ~3u);
    wr(START_LO, static_cast<uint32_t>(c));
    wr(END_LO, static_cast<uint32_t>(e));
    wr(START2, static_cast<uint32_t>(c));
    wr(END2, static_cast<uint32_t>(e));
    wr(HIGH, static_cast<uint32_t>((c >> 32) & 0x1F) | (static_cast<uint32_t>((e >> 32) & 0x1F) << 8));
    wr(RES_HIGH, (rd(RES_HIGH) & ~(7u << 20)) | (static_cast<uint32_t>((r >> 32) & 7) << 20) | (1u << 12));
    wr(RES_ADDR, static_cast<uint32_t>(r / 4));
    wr(RES_ZERO, 0);
    wr(RES_SIZE, res_bytes);
}

void engine_reset(void)
{
    wr(CTRL, rd(CTRL) | (1u << 10));
    wr(CTRL, rd(CTRL) & ~(1u << 10));
    wr(START, 0);
}

void start_engine(void)
{
    wr(START, 0);
    wr(START, 1);
}

/* Polls the status every microsecond until ms milliseconds (and two polls)
 * have passed on the tick counter. */
uint32_t wait_status(uint32_t ms, uint32_t *out)
{
    const uint64_t start = kora_timer_get_ticks();
    const uint64_t limit = kora_us_to_ticks(ms * 1000ull + 2);
    uint32_t st = rd(STATUS);
    while (!(st & k_done)) {
        if (st & k_errors) {
            plat_rri_error_dump(nullptr);
            if (out != nullptr) {
                out[0] = st;
                out[1] = rd(CUR_ADDR);
            }
            return 2;
        }
        if (kora_timer_get_ticks() - start >= limit) {
            plat_rri_error_dump(plat_rri_state.snapshot);
            return 1;
        }
        kora_busywait_us(1);
        st = rd(STATUS);
    }
    if (out != nullptr)
        out[0] = st;
    return 0;
}

}  // namespace

void plat_rri_setup(void)
{
    plat_rri_state_t &s = plat_rri_state;
    wr(SETUP_ALL, 0xFFFFFFFFu);
    wr(TOP_A, 0x140000);
    wr(TOP_B, 0xFFFFFF);
    if (s.cmd != nullptr)
        program(s.cmd, s.res, 0, PLAT_RRI_RES_BYTES);
    s.owner = s.req_owner;
}

void plat_rri_init(void)
{
    plat_rri_state_t &s = plat_rri_state;
    s = plat_rri_state_t{};
    static const uint32_t k_regs[PLAT_RRI_REGS] = {
        START,        CMD_ADDR,      CTRL,          POLL_ADDR,     STATUS,    CUR_ADDR,  SM_STATE,  ACTIVE,
        SETUP_ALL,    CFG,           START_LO,      END_LO,        TOP_A,     TOP_B,     START2,    END2,
        HIGH,         RES_HIGH,      RES_ADDR,      RES_ZERO,      RES_SIZE,  SNOC_VLD,  SNOC_LOG,  SNOC_LOG + 4,
        SNOC_LOG + 8, SNOC_LOG + 12, SNOC_LOG + 16, SNOC_LOG + 20, 0x1E50004, 0x1E50008, 0x1E50014, 0x1E50018,
        0x1E50028,    0x1E5002C,     0x1E50030,     0x1E50034,     0x1E50038, 0x1E5003C, 0x1E50040};
    memcpy(s.reg, k_regs, sizeof k_regs);
    kora_mutex_init(&s.lock);
    /* The arenas are laid from the host's memory answer: buffers that do
     * not fit leave the engine without register dumps, never the image
     * stopped. */
    uint32_t *cmd = static_cast<uint32_t *>(
        cmnos_allocram_base_with_alignment_recurse(1 | CMNOS_ALLOCRAM_MAY_REFUSE, PLAT_RRI_CMD_BYTES, 64));
    uint32_t *res = static_cast<uint32_t *>(
        cmnos_allocram_base_with_alignment_recurse(0 | CMNOS_ALLOCRAM_MAY_REFUSE, PLAT_RRI_RES_BYTES, 64));
    uint32_t *snapshot = static_cast<uint32_t *>(
        cmnos_allocram_base_with_alignment_recurse(3 | CMNOS_ALLOCRAM_MAY_REFUSE, 4 * PLAT_RRI_REGS, 4));
    if (cmd == nullptr || res == nullptr || snapshot == nullptr) {
        PCIE_LOG(0,
                 5,
                 "rri: no room for the command engine's buffers (%d, %d, %d bytes), register dumps are off",
                 PLAT_RRI_CMD_BYTES,
                 PLAT_RRI_RES_BYTES,
                 4 * PLAT_RRI_REGS);
        return;
    }
    s.cmd = cmd;
    s.cmd_end = s.cmd + PLAT_RRI_CMD_BYTES / 4;
    s.res = res;
    s.res_end = s.res + PLAT_RRI_RES_BYTES / 4;
    s.snapshot = snapshot;
    s.wp = s.cmd;
    plat_rri_setup();
}

void plat_reg_dump_begin(void)
{
    plat_rri_state_t &s = plat_rri_state;
    kora_mutex_lock(&s.lock);
    if (s.owner != s.req_owner) {
        if (plat_rri_owner_hook != nullptr)
            plat_rri_owner_hook(s.req_owner);
        else
            plat_rri_setup();
        s.owner = s.req_owner;
    }
    plat_reg_dump_write(PLAT_RRI_MARKER_REG, 0xBBBBBBBBu);
    plat_reg_dump_write(0xA0000000u | PLAT_RRI_MARKER_REG, 0xBBBB01E0u);
}

void plat_reg_dump_write(uint32_t w0, uint32_t w1)
{
    append(w0);
    append(w1);
}

void plat_reg_dump_masked_write(uint32_t address, uint32_t value, uint32_t mask)
{
    append(REGDUMP_CMD_MASKED | (address & REGDUMP_CMD_ADDR));
    append(value & mask);
    append(~mask);
}

void plat_reg_dump_record(uint32_t offset, uint32_t mask, int32_t shift)
{
    plat_rri_state_t &s = plat_rri_state;
    if (s.post_count >= PLAT_RRI_POST_ROWS || offset > PLAT_RRI_RES_BYTES - 4 || (offset & 3) != 0 || shift >= 32 ||
        shift <= -32)
        rri_assert("plat_reg_dump_record", __LINE__);
    s.post[s.post_count++] = {offset, mask, shift};
}

void plat_reg_dump_end(void)
{
    plat_rri_state_t &s = plat_rri_state;
    if (s.cmd == nullptr) {
        s.words = 0;
        s.post_count = 0;
        return;
    }
    plat_reg_dump_write(PLAT_RRI_MARKER_REG, k_end_marker);
    plat_reg_dump_write(0xA0000000u | PLAT_RRI_MARKER_REG, 0xBEEF01E0u);
    plat_reg_dump_write(0x91000000u | PLAT_RRI_MARKER_REG, s.result_offset & 0xFFFFFFu);
    append(0xFF000000u);
    append(0);
    append(0);
    s.res_end[-1] = 0;
    cmnos_cache_flush_inval_range(s.cmd, 4 * s.words);
    cmnos_cache_flush_inval_range(s.res, PLAT_RRI_RES_BYTES);
    program(s.cmd, s.res, s.words, PLAT_RRI_RES_BYTES);
    start_engine();
    /* The engine writes the marker into the result area's last word when it
     * reached the end. */
    uint32_t i = 0;
    for (; i < 20 * 1000 && __atomic_load_n(&s.res_end[-1], __ATOMIC_ACQUIRE) != k_end_marker; i++)
        kora_busywait_us(1);
    if (i == 20 * 1000)
        plat_rri_error_dump(s.snapshot);
    if (rd(STATUS) & k_errors) {
        plat_rri_error_dump(s.snapshot);
        rri_assert("plat_reg_dump_end", __LINE__);
    }
    for (uint32_t k = 0; k < 500 && !(rd(STATUS) & k_done); k++)
        kora_busywait_us(1);
    if (!(rd(STATUS) & k_done))
        plat_rri_error_dump(s.snapshot);
    wr(RES_HIGH + 8, 0x1FF);
    s.res_end[-1] = k_end_marker;
    s.res_end[-2] = k_end_marker;
    for (uint32_t k = 0; k < s.post_count; k++) {
        const plat_rri_post &p = s.post[k];
        uint32_t v = s.res[p.offset / 4] & p.mask;
        s.res[p.offset / 4] = p.shift >= 0 ? v >> p.shift : v << -p.shift;
    }
    engine_reset();
    s.wp = s.cmd;
    s.words = 0;
    s.post_count = 0;
}

void plat_reg_dump_unlock(void) { kora_mutex_unlock(&plat_rri_state.lock); }

void plat_rri_program(uint32_t *cmd, uint32_t *res, uint32_t cmd_words, uint32_t res_words)
{
    program(cmd, res, cmd_words, 4 * res_words);
}

uint32_t plat_rri_run(uint32_t *cmd, uint32_t *res, uint32_t cmd_words, uint32_t res_words, uint32_t cfg,
                      uint32_t *out_status)
{
    cmnos_cache_flush_inval_range(cmd, 4 * cmd_words);
    cmnos_cache_flush_inval_range(res, 4 * res_words);
    wr(CFG, (rd(CFG) & 0x9EE0E000u) | 0x21100000u | (cfg & 0xFF000000u));
    wr(CTRL, (rd(CTRL) & ~(0xFFu << 20)) | ((cfg >> 24) << 20));
    wr(TOP_A, cfg & 0xFF000000u);
    wr(TOP_B, cfg & 0xFF000000u);
    program(cmd, res, cmd_words, 4 * res_words);
    start_engine();
    uint32_t r = wait_status(200, out_status);
    engine_reset();
    plat_rri_setup();
    return r;
}

void plat_rri_error_dump(uint32_t *snapshot)
{
    plat_rri_state_t &s = plat_rri_state;
    if (snapshot != nullptr && !s.snapshot_taken) {
        for (uint32_t i = 0; i < PLAT_RRI_REGS; i++)
            snapshot[i] = rd(s.reg[i]);
        s.snapshot_taken = 1;
    }
    PCIE_LOG(
        0, 5, "sm state 0x%x, rri active state 0x%x pmm_spare 0x%x", rd(SM_STATE), rd(ACTIVE), rd(PLAT_RRI_MARKER_REG));
    PCIE_LOG(0, 5, "RRI error interrupt status %x, current address %x", rd(STATUS), rd(CUR_ADDR));
    PCIE_LOG(0, 5, "rri poll cmd addr 0x%x", rd(POLL_ADDR));
    PCIE_LOG(0,
             5,
             "RRI SNOC_ERL_ErrVld_Low 0x%x, SNOC_ERL_ErrLog0_Low 0x%x, SNOC_ERL_ErrLog0_High 0x%x",
             rd(SNOC_VLD),
             rd(SNOC_LOG),
             rd(SNOC_LOG + 4));
    PCIE_LOG(0, 5, "SNOC_ERL_ErrLog1_Low 0x%x, SNOC_ERL_ErrLog1_High 0x%x", rd(SNOC_LOG + 8), rd(SNOC_LOG + 12));
    PCIE_LOG(0, 5, "SNOC_ERL_ErrLog2_Low 0x%x, SNOC_ERL_ErrLog2_High 0x%x", rd(SNOC_LOG + 16), rd(SNOC_LOG + 20));
    PCIE_LOG(0, 5, "SNOC_ERL_ErrLog3_Low 0x%x, SNOC_ERL_ErrLog3_High 0x%x", rd(SNOC_LOG + 24), rd(SNOC_LOG + 28));
    engine_reset();
}
