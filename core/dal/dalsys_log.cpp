/*
 * DALSYS log: a ring of 128 records of the device framework's warnings and
 * errors, read from a crash dump.
 *
 * Any thread writes, without a lock: an atomic write counter picks the
 * record and a busy word per record keeps two writers off one record.  A
 * writer that finds 128 busy records in a row drops its record rather than
 * wait, so the log never blocks its caller.  Level 1 (fatal) writes its
 * record and then stops the protection domain; levels above 3 are dropped
 * before any work.  Only the format pointer is kept: formats are constant
 * texts, decoded from the dump with their argument words.
 */
#include "core/dal/dalsys_log.h"

#include <cstdarg>

#include "core/err/err.h"

DALSYSLogRecord g_dalsys_log[DALSYS_LOG_RECORDS];
std::atomic<uint32_t> g_dalsys_log_count;
std::atomic<uint32_t> g_dalsys_log_busy[DALSYS_LOG_RECORDS];

uint32_t DALSYS_LogArgCount(const char *format)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < DALSYS_LOG_SCAN_MAX && format[i] != '\0'; i++) {
        if (format[i] != '%')
            continue;
        if (format[i + 1] == '%') {
            i++;
            continue;
        }
        if (++n > DALSYS_LOG_MAX_ARGS - 1)
            break;
    }
    return n;
}

/* Claims a free record; -1 when all are being written. */
static int32_t log_claim(void)
{
    for (uint32_t tries = 0; tries < DALSYS_LOG_RECORDS; tries++) {
        uint32_t idx = g_dalsys_log_count.fetch_add(1, std::memory_order_relaxed) % DALSYS_LOG_RECORDS;
        uint32_t free_word = 0;
        if (g_dalsys_log_busy[idx].compare_exchange_strong(free_word, 1, std::memory_order_acquire))
            return (int32_t)idx;
    }
    return -1;
}

void DALSYS_LogEvent(uint32_t device_id, uint32_t level, const char *format, ...)
{
    (void)device_id;
    if (level > DALSYS_LOGEVENT_WARNING)
        return;
    uint32_t nargs = format != nullptr ? DALSYS_LogArgCount(format) : 0;
    uint64_t us = kora_ticks_to_us(kora_timer_get_ticks());
    int32_t idx = log_claim();
    if (idx >= 0) {
        DALSYSLogRecord *rec = &g_dalsys_log[idx];
        rec->level = (uint8_t)level;
        rec->nargs = (uint8_t)nargs;
        rec->time_hi = (uint16_t)(us >> 32);
        rec->time_lo = (uint32_t)us;
        rec->format = format;
        va_list ap;
        va_start(ap, format);
        for (uint32_t i = 0; i < DALSYS_LOG_MAX_ARGS; i++)
            rec->args[i] = i < nargs ? va_arg(ap, uint32_t) : 0;
        va_end(ap);
        g_dalsys_log_busy[idx].store(0, std::memory_order_release);
    }
    if (level == DALSYS_LOGEVENT_FATAL_ERROR)
        ERR_ASSERT_SRC_AT(0, "DALSysLogEvent", 174);
}

DALResult DALSYS_SetLogCfg(uint32_t cfg_type, void *cfg)
{
    (void)cfg_type;
    (void)cfg;
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_WARNING, "%s: unsupported", (uint32_t)(uintptr_t) "DALSYS_SetLogCfg");
    return DAL_SUCCESS;
}
