/*
 * The always-on core's MHI device against any host: the MHI device core,
 * its state machine, the PCIe endpoint and the error path compiled in,
 * over a kernel double whose registers are a map and whose host memory is
 * a buffer at the top of the host memory the chip reaches.  Each run
 * starts the device (pcie_init, mhi_init), lays out the host's contexts as
 * the host's side does (hw/hw_chip_mhi.h) and plays the input as 9-byte
 * operations {kind, a, b}: 0 a host write of the MHI register block
 * (offset a, value b) and the MHI interrupt with one scheduler run, 1 a
 * word of host memory, 2 a device state from the PCIe controller, 3 one
 * of the core's interrupt lines, 4 the expiry of the armed timers.  A
 * fatal stop of the core ends the run (its error path runs first); any
 * overread, wild read or crash is a finding.
 */
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "aon/aon_hw.h"
#include "aon/err/err.h"
#include "aon/mhi/mhi.h"
#include "aon/pcie/pcie_target.h"
#include "kora/aon/aonk.h"

namespace {

std::unordered_map<uint32_t, uint32_t> g_regs;
/* The host's MHI area (hw/hw_chip_mhi.h), inside the memory the chip reaches. */
constexpr uint64_t k_host_bus = 0x4FF00000ull;
constexpr uint32_t k_host_bytes = 0x20000;
uint8_t g_host[k_host_bytes];
alignas(16) uint8_t g_arena[64 * 1024];
uint32_t g_arena_used;
uint64_t g_now;
jmp_buf g_stop;
aonk_isr g_isr[AONK_IRQ_LINES];
void *g_isr_arg[AONK_IRQ_LINES];
std::vector<aonk_timer *> g_timers;

uint32_t mhi(uint32_t off) { return aon_hw::MHI_BASE + off; }

}  // namespace

uint32_t aonk_reg_read(uint32_t offset)
{
    auto it = g_regs.find(offset);
    return it == g_regs.end() ? 0 : it->second;
}
void aonk_reg_write(uint32_t offset, uint32_t value) { g_regs[offset] = value; }
void aonk_reg_write_fx(uint32_t offset, uint32_t value)
{
    g_regs[offset] = value;
    if (offset == mhi(aon_hw::MHI_CTRL_INT_CLEAR))
        g_regs[mhi(aon_hw::MHI_CTRL_INT_STATUS)] &= ~value;
    else if (offset >= mhi(aon_hw::MHI_DB_INT_CLEAR0) && offset < mhi(aon_hw::MHI_DB_INT_CLEAR0) + 16)
        g_regs[mhi(aon_hw::MHI_CHDB_INT_STATUS0) + (offset - mhi(aon_hw::MHI_DB_INT_CLEAR0))] &= ~value;
}
uint64_t aonk_now_us(void) { return g_now; }
void aonk_busywait_us(uint32_t us) { g_now += us; }
void aonk_sleep_us(uint64_t us) { g_now += us; }
uint32_t aonk_thread_self(void) { return 2; }
int aonk_thread_create(const char *, uint32_t, void *, uint32_t, aonk_entry, void *) { return 2; }
void aonk_signal_init(aonk_signal *s) { *s = {}; }
void aonk_signal_set(aonk_signal *s, uint32_t mask) { s->bits |= mask; }
void aonk_signal_clear(aonk_signal *s, uint32_t mask) { s->bits &= ~mask; }
uint32_t aonk_signal_wait(aonk_signal *s, uint32_t mask) { return s->bits & mask; }
void aonk_mutex_init(aonk_mutex *m) { *m = {}; }
void aonk_mutex_lock(aonk_mutex *) {}
void aonk_mutex_unlock(aonk_mutex *) {}
int aonk_timer_def(aonk_timer *t, const char *name, aonk_timer_fn fn, void *arg)
{
    t->name = name;
    t->fn = fn;
    t->arg = arg;
    t->active = 0;
    g_timers.push_back(t);
    return AONK_OK;
}
int aonk_timer_set(aonk_timer *t, uint64_t delay_us, uint64_t)
{
    t->expiry_us = g_now + delay_us;
    t->active = 1;
    return AONK_OK;
}
void aonk_timer_stop(aonk_timer *t) { t->active = 0; }
int aonk_irq_register(uint32_t line, aonk_isr isr, void *arg)
{
    if (line >= AONK_IRQ_LINES)
        return AONK_ERR_ARG;
    g_isr[line] = isr;
    g_isr_arg[line] = arg;
    return AONK_OK;
}
int aonk_irq_deregister(uint32_t line)
{
    if (line >= AONK_IRQ_LINES)
        return AONK_ERR_ARG;
    g_isr[line] = nullptr;
    return AONK_OK;
}
int aonk_irq_enable(uint32_t, int) { return AONK_OK; }
int aonk_irq_state(uint32_t line, int *enabled)
{
    *enabled = 1;
    return line < AONK_IRQ_LINES && g_isr[line] != nullptr;
}
void *aonk_malloc(uint32_t n)
{
    uint32_t r = (n + 15u) & ~15u;
    if (n == 0 || r > sizeof g_arena - g_arena_used)
        return nullptr;
    void *p = g_arena + g_arena_used;
    g_arena_used += r;
    return p;
}
void *aonk_host_mem(uint64_t bus, uint32_t len)
{
    if (bus < k_host_bus || len > k_host_bytes || bus - k_host_bus > k_host_bytes - len)
        return nullptr;
    return g_host + (bus - k_host_bus);
}
int aonk_idle_hooks_register(aonk_idle_enter_fn, aonk_idle_exit_fn) { return AONK_OK; }
void aonk_log(const char *, uint32_t, const uint32_t *) {}
void aonk_fatal(void) { longjmp(g_stop, 1); }

/* The watchdog and the SOL line of the error path. */
void dog_kick(void) {}
void dog_final_stage(void) {}
int err_sol_fired(void) { return 1; }

/* The sleep manager's mode enable (the solver is not driven here). */
void nSleepLPR_setModeStatus(uint32_t index, uint32_t)
{
    if (index != 0)
        ERR_FATAL("nSleepLPR_setModeStatus: no low-power resource %d", index, 0, 0);
}

namespace {

void put32(uint64_t bus, uint32_t v)
{
    if (uint8_t *p = static_cast<uint8_t *>(aonk_host_mem(bus, 4)))
        for (int i = 0; i < 4; i++)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_ctx(uint64_t at, uint32_t w0, uint32_t w2, uint64_t base)
{
    put32(at, w0);
    put32(at + 8, w2);
    for (uint32_t k = 0; k < 4; k++) {
        uint64_t v = k == 1 ? 256 : base;
        put32(at + 12 + 8 * k, static_cast<uint32_t>(v));
        put32(at + 16 + 8 * k, static_cast<uint32_t>(v >> 32));
    }
}

void write64(uint32_t off, uint64_t v)
{
    g_regs[mhi(off)] = static_cast<uint32_t>(v);
    g_regs[mhi(off + 4)] = static_cast<uint32_t>(v >> 32);
}

/* The model's side of a host write: the status bits it sets. */
bool host_write(uint32_t off, uint32_t v)
{
    off &= 0xFFCu;
    g_regs[mhi(off)] = v;
    if (off == aon_hw::MHI_CTRL) {
        g_regs[mhi(aon_hw::MHI_CTRL_INT_STATUS)] |= 1u;
        return true;
    }
    if (off == aon_hw::MHI_CRDB) {
        g_regs[mhi(aon_hw::MHI_CTRL_INT_STATUS)] |= 2u;
        return true;
    }
    if (off >= aon_hw::MHI_CHDB0 && off < aon_hw::MHI_ERDB0 && (off - aon_hw::MHI_CHDB0) % 8 == 0) {
        uint32_t ch = (off - aon_hw::MHI_CHDB0) / 8;
        g_regs[mhi(aon_hw::MHI_CHDB_INT_STATUS0) + 4 * (ch / 32)] |= 1u << (ch % 32);
        return true;
    }
    return false;
}

void start()
{
    g_regs.clear();
    g_arena_used = 0;
    g_now = 0;
    g_timers.clear();
    std::memset(g_isr, 0, sizeof g_isr);
    std::memset(g_host, 0, sizeof g_host);
    g_regs[aon_hw::SOC_HW_VERSION] = 0x40170201u;
    g_regs[aon_hw::PCIE_LINK_STATUS] = 3;
    g_regs[aon_hw::PCIE_LTSSM_STATE] = aon_hw::LTSSM_L0;
    g_regs[aon_hw::PCIE_PHY_STATUS] = 3;
    g_regs[aon_hw::PCIE_FWD_ENABLE] = 1;
    g_regs[mhi(aon_hw::MHI_CFG)] = 3u << 24 | 3u << 16 | 8u << 8;
    pcie_init();
    mhi_init();
    const uint64_t cca = k_host_bus, eca = k_host_bus + 0x2000, crc = k_host_bus + 0x3000;
    for (uint32_t i = 0; i < 3; i++)
        put_ctx(eca + 44 * i, i == 0 ? 5u << 16 : 0, 2 + i, k_host_bus + 0x5000 + 0x1000 * i);
    put_ctx(crc, 0, 0, k_host_bus + 0x4000);
    write64(aon_hw::MHI_CCABAP, cca);
    write64(aon_hw::MHI_ECABAP, eca);
    write64(aon_hw::MHI_CRCBAP, crc);
    g_regs[mhi(aon_hw::MHI_INT_VECTOR)] = 1;
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (setjmp(g_stop) != 0)
        return 0;
    start();
    for (size_t at = 0; at + 9 <= size; at += 9) {
        uint8_t kind = data[at] % 5;
        uint32_t a = le32(data + at + 1), b = le32(data + at + 5);
        switch (kind) {
        case 0:
            if (host_write(a, b))
                mhi_core_isr(mhiCtx);
            break;
        case 1: put32(k_host_bus + (a % (k_host_bytes / 4)) * 4, b); break;
        case 2:
            g_regs[aon_hw::PCIE_DEVICE_STATE] = b;
            if (g_isr[aon_hw::IRQ_PCIE_DSTATE] != nullptr)
                g_isr[aon_hw::IRQ_PCIE_DSTATE](nullptr);
            break;
        case 3: {
            static const uint32_t lines[] = {aon_hw::IRQ_PCIE_L1_INACT,
                                             aon_hw::IRQ_HW_ACC_WAKE,
                                             aon_hw::IRQ_MHI_MANUAL,
                                             aon_hw::IRQ_PCIE_SW,
                                             aon_hw::IRQ_GPIO0 + aon_hw::GPIO_CLKREQ};
            uint32_t line = lines[a % (sizeof lines / sizeof lines[0])];
            if (g_isr[line] != nullptr)
                g_isr[line](g_isr_arg[line]);
            break;
        }
        default:
            g_now += b % 100000;
            for (aonk_timer *t : g_timers)
                if (t->active && t->expiry_us <= g_now) {
                    t->active = 0;
                    t->fn(t->arg);
                }
            break;
        }
        mhi_core_scheduler();
    }
    return 0;
}
