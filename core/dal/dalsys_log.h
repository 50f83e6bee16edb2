/*
 * DALSYS log: the device framework's own record of warnings and errors.
 *
 * Every device-framework module and driver client calls DALSYS_LogEvent on
 * whatever thread it runs; the call never blocks and never allocates.  A
 * fatal record (level 1) is written and then stops the protection domain.
 */
#pragma once

#include <atomic>
#include <cstdint>

#include "core/dal/dalsys.h"

enum {
    DALSYS_LOGEVENT_FATAL_ERROR = 1,
    DALSYS_LOGEVENT_ERROR = 2,
    DALSYS_LOGEVENT_WARNING = 3,
    DALSYS_LOGEVENT_INFO = 4,
};

#define DALSYS_LOG_RECORDS 128
#define DALSYS_LOG_MAX_ARGS 5
#define DALSYS_LOG_SCAN_MAX 1023 /* characters of a format scanned for conversions */

struct DALSYSLogRecord {
    uint8_t level;
    uint8_t nargs;     /* argument words kept, 0-5 */
    uint16_t time_hi;  /* bits 32-47 of the time in microseconds */
    uint32_t time_lo;  /* bits 0-31 */
    const char *format;
    uint32_t args[DALSYS_LOG_MAX_ARGS];
};
static_assert(sizeof(DALSYSLogRecord) == 32, "DALSYS log record layout");

/* The ring, its write counter and one busy word per record (a crash dump
 * reads them; nobody else should). */
extern DALSYSLogRecord g_dalsys_log[DALSYS_LOG_RECORDS];
extern std::atomic<uint32_t> g_dalsys_log_count;
extern std::atomic<uint32_t> g_dalsys_log_busy[DALSYS_LOG_RECORDS];
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free,
              "the counter and busy words are plain lock-free words");

/* Argument words a format takes: one per '%' not followed by '%', at most
 * 5, within its first 1023 characters. */
uint32_t DALSYS_LogArgCount(const char *format);

/* Records level, time, format and up to five argument words (the words a
 * format's conversions take; %% takes none).  The device id is not kept.
 * Levels above 3 are dropped; level 1 stops the image after its record. */
void DALSYS_LogEvent(uint32_t device_id, uint32_t level, const char *format, ...);
/* Log configuration is not supported; always 0. */
DALResult DALSYS_SetLogCfg(uint32_t cfg_type, void *cfg);
