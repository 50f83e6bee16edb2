/*
 * Crash injection: the task "err_inject_task" (priority 16) waits for
 * crash command words and carries them out, at once or when its one-shot
 * timer expires.  A word holds the crash type in bits 0-5 and the delay in
 * milliseconds in bits 6-21; bits 22-31 are ignored.  Words come from the
 * host through channel 0's doorbell (its MHI_READ_DB callback reads the
 * low word, on "MHI CORE") and from the crash-command mailbox interrupt
 * (on the idle context), both through err_inject_post;
 * at most 8 wait, further words are dropped and counted.  A delayed crash
 * replaces one that is still pending.
 */
#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "aon/err/err.h"
#include "aon/mhi/mhi.h"
#include "aon/pcie/pcie_target.h"
#include "kora/aon/aonk.h"

namespace {

constexpr uint32_t QUEUE = 8;
constexpr uint32_t SIG_CMD = 1;

aonk_signal g_sig;
uint32_t g_queue[QUEUE];
uint32_t g_head, g_count, g_dropped;
aonk_timer g_timer;
uint32_t g_pending_type;

void crash(uint32_t type)
{
    switch (type) {
    case 9: ERR_FATAL("Error fatal injection RISCV %d", 1, 0, 0);
    case 10: dog_final_stage(); break;
    case 11: aonk_ecall(); break;
    case 13: pcie_set_debug_scenario(PCIE_DEBUG_LINK_DOWN, 1); break;
    case 14: pcie_set_debug_scenario(PCIE_DEBUG_L1SS_EXIT_FATAL, 1); break;
    default: break;
    }
}

void timer_expired(void *) { crash(g_pending_type); }

void run_command(uint32_t word)
{
    uint32_t type = word & 0x3Fu;
    uint32_t delay_ms = (word >> 6) & 0xFFFFu;
    if (delay_ms == 0) {
        crash(type);
        return;
    }
    g_pending_type = type;
    if (aonk_timer_set(&g_timer, static_cast<uint64_t>(delay_ms) * 1000u, 0) != AONK_OK)
        ERR_FATAL("EIC timer set failed", 0, 0, 0);
}

void err_inject_task(void *)
{
    for (;;) {
        aonk_signal_wait(&g_sig, SIG_CMD);
        aonk_signal_clear(&g_sig, SIG_CMD);
        while (g_count != 0) {
            uint32_t word = g_queue[g_head];
            g_head = (g_head + 1) % QUEUE;
            g_count--;
            run_command(word);
        }
    }
}

void mailbox_isr(void *) { err_inject_post(aonk_reg_read(aon_hw::CRASH_CMD)); }

/* Channel 0's doorbell: the host's command word in its low word. */
void channel0_cb(const mhi_cb_record *r)
{
    if (r->event != MHI_READ_DB)
        return;
    uint32_t word = 0, got = 0;
    if (mhi_channel_read(0, &word, 4, &got) == MHI_SUCCESS && got == 4)
        err_inject_post(word);
}

}  // namespace

void err_inject_post(uint32_t word)
{
    if (g_count == QUEUE) {
        g_dropped++;
        return;
    }
    g_queue[(g_head + g_count) % QUEUE] = word;
    g_count++;
    aonk_signal_set(&g_sig, SIG_CMD);
}

void err_inject_init(void)
{
    aonk_signal_init(&g_sig);
    void *stack = aonk_malloc(1024);
    if (stack == nullptr)
        ERR_FATAL("err_inject_task stack malloc failed", 0, 0, 0);
    if (aonk_timer_def(&g_timer, "eic_timer", timer_expired, nullptr) != AONK_OK)
        ERR_FATAL("EIC timer def failed", 0, 0, 0);
    if (aonk_thread_create("err_inject_task", 16, stack, 1024, err_inject_task, nullptr) < 0)
        ERR_FATAL("err_inject_task create failed", 0, 0, 0);
    if (aonk_irq_register(aon_hw::IRQ_CRASH_CMD, mailbox_isr, nullptr) != AONK_OK)
        ERR_FATAL("err_inject_task mailbox registration failed", 0, 0, 0);
    const mhi_client_cb cb = {channel0_cb, nullptr};
    if (mhi_channel_open(0, &cb) != MHI_SUCCESS)
        ERR_FATAL("err_inject_task channel 0 open failed", 0, 0, 0);
}
