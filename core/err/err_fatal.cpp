/*
 * Error-fatal path and crash record.
 *
 * Every unrecoverable condition of the image ends here, from any thread:
 * err_fatal*() fills coredump.err (parameters, descriptor, registers, text)
 * and ends the protection domain through kora_process_exit with status
 * 0x20000 | (process id << 8).  errPdInit calls err_coredump_init once on
 * the main thread before the init groups; until then a fatal call still
 * records and exits, but takes no lock.
 *
 * Locking rule: the error lock (coredump.err.lock, recursive for its holder)
 * is taken by the first fatal entry and never released, so later fatal
 * callers on other threads block on it until the domain ends.  The holder
 * may take it again: that is how a nested entry (an error callback that
 * fails itself) reaches the nested path instead of deadlocking.  The nested
 * path records nothing of its own but a marker and stops at once.
 *
 * Nothing here may fail or report: this is the last resort.
 */
#include "core/err/coredump.h"

#include <cstring>

#include "core/err/err.h"
#include "core/tms/image_version.h"
#include "core/tms/tms_utils.h"
#include "kora/kora.h"

#define ERR_EXIT_STATUS_BASE 0x20000u
#define ERR_CACHE_LINE 32u

static const char err_nested_text[] = "ERR_FATAL reentrancy violation, remove cb until resolved";
static_assert(sizeof(err_nested_text) == ERR_NESTED_TEXT_SIZE);

/* Aligned to the cache line so that its lines are the record's own. */
alignas(32) coredump_type coredump;
uint32_t *err_reg_save_area = coredump.err.regs;

void err_clean_line(const void *p)
{
    uint32_t addr = (uint32_t)(uintptr_t)p & ~(ERR_CACHE_LINE - 1);
    kora_mem_cache_clean(addr, ERR_CACHE_LINE, KORA_CACHE_CLEAN);
}

static size_t bounded_len(const char *s, size_t max)
{
    size_t n = 0;
    if (s == nullptr)
        return 0;
    while (n < max && s[n] != '\0')
        n++;
    return n;
}

static void copy_id_string(char *field, const char *record)
{
    size_t n = bounded_len(record, ERR_ID_STRING_SIZE - 1);
    memcpy(field, record, n);
    field[n] = '\0';
}

void err_coredump_init(void)
{
    coredump_err_type *e = &coredump.err;
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&e->lock_ready, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        kora_mutex_init(&e->lock);

    coredump.hdr_10c = 1;
    coredump.hdr_000 = 2;
    coredump.hdr_004 = 2;
    coredump.hdr_008 = 2;
    coredump.hdr_108 = 4;
    coredump.hdr_118 = 7;

    copy_id_string(coredump.image_version, image_version_string);
    copy_id_string(coredump.image_variant, image_variant_string);
    copy_id_string(coredump.oem_image_version, oem_image_version_string);
    copy_id_string(coredump.build_uuid, image_build_uuid_string);
}

void err_nested_stop(void)
{
    int island = kora_island_mode_active();
    if (island) {
        coredump.err.flags |= ERR_FLAGS_ISLAND_NESTED;
    } else {
        coredump.progress |= ERR_PROGRESS_NESTED_SEEN;
        err_clean_line(&coredump.progress);
    }
    if (island) {
        coredump.err.flags |= ERR_FLAGS_ISLAND_NESTED;
    } else {
        coredump.progress |= ERR_PROGRESS_NESTED_TIME;
        err_clean_line(&coredump.progress);
        tms_utils_get_ticks(&coredump.nested_time);
        err_clean_line(&coredump.nested_time);
    }
    kora_fatal_stop(1);
}

/* In island mode only coredump.err may be touched. */
[[noreturn]] static void err_fatal_nested(void)
{
    if (!kora_island_mode_active())
        memcpy(coredump.nested_text, err_nested_text, sizeof(err_nested_text));
    err_nested_stop();
}

static void err_fatal_enter(void)
{
    coredump_err_type *e = &coredump.err;
    if (__atomic_load_n(&e->lock_ready, __ATOMIC_ACQUIRE) != 1)
        return;
    kora_mutex_lock(&e->lock);
    if (e->in_progress == 0) {
        e->in_progress = 1;
        return;
    }
    err_fatal_nested();
}

/*
 * The target saves R0..R31 and the program counter as they were at the
 * call.  A host process cannot read its own registers portably, so here
 * only what the compiler gives is kept: the caller's return address as the
 * link register and the program counter, the caller's frame address as the
 * frame pointer and (approximately) the stack pointer; the rest stay 0.
 */
static void err_save_regs(void *ret_addr, void *frame_addr)
{
    memset(err_reg_save_area, 0, sizeof(coredump.err.regs));
    err_reg_save_area[ERR_REG_SP] = (uint32_t)(uintptr_t)frame_addr;
    err_reg_save_area[ERR_REG_FP] = (uint32_t)(uintptr_t)frame_addr;
    err_reg_save_area[ERR_REG_LR] = (uint32_t)(uintptr_t)ret_addr;
    err_reg_save_area[ERR_REG_PC] = (uint32_t)(uintptr_t)ret_addr;
}

[[noreturn]] static void err_fatal_exit(void)
{
    uint32_t pid = (uint32_t)kora_process_get_id() & 0xFFu;
    kora_process_exit(ERR_EXIT_STATUS_BASE | (pid << 8));
}

[[noreturn]] static void err_fatal_core(const err_fatal_desc *desc, uint32_t p1, uint32_t p2,
                                        uint32_t p3, void *ret_addr, void *frame_addr)
{
    err_fatal_enter();
    err_save_regs(ret_addr, frame_addr);
    coredump.err.param1 = p1;
    coredump.err.param2 = p2;
    coredump.err.param3 = p3;
    coredump.err.desc = desc;
    coredump.err.flags |= ERR_FLAGS_RECORDED;
    err_fatal_exit();
}

/* Each entry captures its own caller, so the saved link register points at
 * the fatal call site rather than into this file. */
#define ERR_CALLER __builtin_return_address(0), __builtin_frame_address(0)

void err_fatal(const err_fatal_desc *desc)
{
    err_fatal_core(desc, 0, 0, 0, ERR_CALLER);
}

void err_fatal_record1(const err_fatal_desc *desc, uint32_t p1)
{
    err_fatal_core(desc, p1, 0, 0, ERR_CALLER);
}

void err_fatal_record2(const err_fatal_desc *desc, uint32_t p1, uint32_t p2)
{
    err_fatal_core(desc, p1, p2, 0, ERR_CALLER);
}

void err_fatal_record(const err_fatal_desc *desc, uint32_t p1, uint32_t p2, uint32_t p3)
{
    err_fatal_core(desc, p1, p2, p3, ERR_CALLER);
}

static void (*err_assert_hooks)(void);

void err_assert_hooks_register(void (*run)(void)) { __atomic_store_n(&err_assert_hooks, run, __ATOMIC_RELEASE); }

void err_assert_fail(const char *expression_text, const char *file, uint32_t line)
{
    err_fatal_desc desc;
    desc.line = (uint16_t)line;
    desc.msg = expression_text;
    desc.file = file;
    void (*run)(void) = __atomic_load_n(&err_assert_hooks, __ATOMIC_ACQUIRE);
    if (run != nullptr)
        run();
    err_fatal(&desc);
}

/*
 * The text is cut to 511 characters.  The copy stops at the text's
 * terminator as well, so a short text passed with a large length is never
 * read past its end.
 */
void err_fatal_aux_msg(const err_fatal_desc *desc, const char *text, uint32_t length)
{
    err_fatal_enter();
    err_save_regs(ERR_CALLER);
    coredump_err_type *e = &coredump.err;
    e->param1 = 0;
    e->param2 = 0;
    e->param3 = 0;
    e->desc = desc;

    e->flags |= ERR_FLAGS_AUX_COPYING;
    size_t max = length < ERR_AUX_MSG_SIZE ? length : ERR_AUX_MSG_SIZE;
    size_t n = bounded_len(text, max);
    if (n != 0)
        memcpy(e->aux_msg, text, n);
    if (n < ERR_AUX_MSG_SIZE)
        e->aux_msg[n] = '\0';
    e->aux_msg[ERR_AUX_MSG_SIZE - 1] = '\0';
    e->flags |= ERR_FLAGS_AUX_DONE;
    err_fatal_exit();
}
