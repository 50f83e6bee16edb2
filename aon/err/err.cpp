/*
 * The error path (err_fatal), its callbacks, the final wait and the
 * exception handler.
 *
 * err_fatal runs on whatever context met the fault (a thread, a timer
 * routine, an interrupt handler).  It fills the error record in the chip's
 * register file, where the dump collector reads it, tells the chip that
 * the error path has begun, runs the registered callbacks once in slot
 * order and hands over to the kernel's fatal handling, which runs
 * err_final_wait (registered by main) and ends the program with its
 * result.  A fatal error raised inside a callback marks the recursion and
 * skips the remaining callbacks.  Nothing here returns to the faulting
 * code, and nothing here asserts.
 */
#include "aon/err/err.h"
#include "aon/err/testing/err_testing.h"

#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "kora/aon/aonk.h"

namespace {

err_record g_rec;
err_cb_fn g_cbs[ERR_CB_MAX];
uint32_t g_fault_pc;
int g_exception;

/* Copies at most room - 1 characters of src and a terminator. */
void copy_text(char *dst, uint32_t room, const char *src)
{
    uint32_t i = 0;
    for (; src != nullptr && src[i] != '\0' && i + 1 < room; i++)
        dst[i] = src[i];
    for (; i < room; i++)
        dst[i] = '\0';
}

void publish()
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&g_rec);
    for (uint32_t i = 0; i < sizeof g_rec; i += 4) {
        uint32_t w = 0;
        for (uint32_t k = 0; k < 4 && i + k < sizeof g_rec; k++)
            w |= static_cast<uint32_t>(b[i + k]) << (8 * k);
        aonk_reg_write(aon_hw::ERR_RECORD + i, w);
    }
}

}  // namespace

int err_crash_cb_register(err_cb_fn cb)
{
    if (cb == nullptr)
        return ERR_CB_NULL;
    for (int i = 0; i < ERR_CB_MAX; i++) {
        if (g_cbs[i] == nullptr) {
            g_cbs[i] = cb;
            return 0;
        }
    }
    return ERR_CB_FULL;
}

void err_reset_for_test(void)
{
    memset(&g_rec, 0, sizeof g_rec);
    for (int i = 0; i < ERR_CB_MAX; i++)
        g_cbs[i] = nullptr;
    g_fault_pc = 0;
    g_exception = 0;
}

int err_in_progress(void) { return (g_rec.flags & ERR_FLAG_RUNNING) != 0; }

void err_fatal(const err_const_type *desc, uint32_t p1, uint32_t p2, uint32_t p3)
{
    dog_kick();
    uint64_t now = aonk_now_us();
    if (g_rec.magic != ERR_RECORD_MAGIC) {
        memset(&g_rec, 0, sizeof g_rec);
        g_rec.magic = ERR_RECORD_MAGIC;
    }
    if (g_exception)
        g_rec.flags |= ERR_FLAG_EXCEPTION;
    g_rec.line = desc->line;
    g_rec.param[0] = p1;
    g_rec.param[1] = p2;
    g_rec.param[2] = p3;
    g_rec.start_lo = static_cast<uint32_t>(now);
    g_rec.start_hi = static_cast<uint32_t>(now >> 32);
    g_rec.tid = aonk_thread_self();
    g_rec.pc = g_fault_pc != 0 ? g_fault_pc : AON_PTR(__builtin_return_address(0));
    copy_text(g_rec.file, sizeof g_rec.file, desc->file);
    copy_text(g_rec.msg, sizeof g_rec.msg, desc->msg);
    const uint32_t params[3] = {p1, p2, p3};
    aonk_log(desc->msg, 3, params);

    if (g_rec.flags & ERR_FLAG_RUNNING) {
        g_rec.flags |= ERR_FLAG_RECURSION;
    } else {
        g_rec.flags |= ERR_FLAG_RUNNING;
        publish();
        aonk_reg_write_fx(aon_hw::ERR_START, 1);
        for (int i = 0; i < ERR_CB_MAX; i++) {
            if (g_cbs[i] == nullptr)
                continue;
            dog_kick();
            g_rec.callback_time[i] = static_cast<uint32_t>(aonk_now_us());
            g_rec.callbacks_run = static_cast<uint16_t>(g_rec.callbacks_run | (1u << i));
            g_cbs[i]();
        }
    }
    now = aonk_now_us();
    g_rec.end_lo = static_cast<uint32_t>(now);
    g_rec.end_hi = static_cast<uint32_t>(now >> 32);
    publish();
    aonk_fatal();
}

uint32_t err_final_wait(void)
{
    uint32_t result = ERR_WAIT_TIMEOUT;
    if (err_sol_fired()) {
        result = ERR_WAIT_SOL_FIRED;
    } else {
        for (uint32_t i = 0; i < 10000; i++) {
            if (i % 1000 == 0)
                dog_kick();
            if ((aonk_reg_read(aon_hw::gpio_in(aon_hw::GPIO_SOL)) & 1u) == 0) {
                aonk_irq_enable(aon_hw::IRQ_GPIO0 + aon_hw::GPIO_SOL, 0);
                result = ERR_WAIT_SOL_PENDING;
                break;
            }
            if (aonk_reg_read(aon_hw::DUMP_STATUS) == aon_hw::DUMP_DONE) {
                result = ERR_WAIT_DUMP_DONE;
                break;
            }
            aonk_busywait_us(100);
        }
    }
    uint64_t now = aonk_now_us();
    g_rec.end_lo = static_cast<uint32_t>(now);
    g_rec.end_hi = static_cast<uint32_t>(now >> 32);
    publish();
    dog_final_stage();
    return result;
}

void err_exception_handler(uint32_t tid, uint32_t pc)
{
    AON_LOG("EXCEPTION:tid=%x:PC=%x", tid, pc);
    g_fault_pc = pc;
    g_exception = 1;
    ERR_FATAL("EXCEPTION:tid=%x:PC=%x", tid, pc, 0);
}
