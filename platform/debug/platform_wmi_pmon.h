/*
 * Performance monitor: the PMU session (up to eight hardware events over
 * an interval, logged) and the user-triggered logger that samples monitor
 * modules in a task of its own and hands the samples to the host as
 * "pmon<digit>.bin".
 */
#pragma once

#include <cstdint>

#define PLAT_PMU_ERR_BUSY 13
#define PLAT_PMON_OUT_BYTES (128u * 1024u)
#define PLAT_PMON_PKT_HDR_BYTES 12u
#define PLAT_PMON_PKT_MAGIC 0x0C06u
#define PLAT_PMON_TIMER_HZ 19200000u
#define PLAT_PMON_BASE_TICK 792000u
#define PLAT_PMON_MAX_MODULE_ID 5u
#define PLAT_PMON_MAX_WINDOWS 16u
#define PLAT_PMON_TASK_NAME "plat_pmon_user_triggered_logger_task"
#define PLAT_PMON_TASK_STACK 4096u
#define PLAT_PMON_TASK_PRIO 128

/* ---- PMU session ---- */
struct plat_pmu_session {
    uint64_t start_us;
    uint64_t start_cycles;
    uint32_t mode;        /* 1: eight 32-bit counters, 0: four 64-bit */
    uint32_t n_events;
    uint32_t events[8];
    uint32_t running;
};

/* 0, or PLAT_PMU_ERR_BUSY while a session runs. */
int plat_pmu_start(uint32_t mode, uint32_t n_events, const uint32_t *events);
void plat_pmu_restart(void);
void plat_pmu_stop_log(uint32_t stop);
void plat_pmu_reg_clear(uint32_t reg);
const plat_pmu_session *plat_pmu_session_get(void);

/* ---- logger ---- */
/* The request as the caller gives it, in words: module mask; STID enable
 * (bits 0-7); number of samples; sampling time (ms); then per module {id;
 * number of command windows; the windows' configuration words (two per
 * window for module 0, four with STID, none for the others)}. */
struct plat_pmon_req {
    uint32_t n_words;
    uint32_t words[1];    /* n_words of them */
};

/* Copies the request and starts the logger task; 0 started, -1 not. */
int plat_pmon_logger_start(const uint32_t *request, uint32_t n_words);
int plat_pmon_logger_task_create(plat_pmon_req *req);
/* The logger's run (the task's body): samples, then the file transfer.
 * Frees nothing: the caller owns req. */
void plat_pmon_log_output(const plat_pmon_req *req);
uint32_t plat_pmon_file_read(uint8_t *buf, uint32_t *out_len, uint32_t cap);

/* Module operations. */
void plat_pmon_t6a_init(void);
void plat_pmon_t6a_config(const uint32_t *win);
void plat_pmon_t6a_stid_config(const uint32_t *win);
uint32_t plat_pmon_t6a_fill(uint8_t *dst);
void plat_pmon_blc_init(void);
void plat_pmon_blc_config(const uint32_t *win);
uint32_t plat_pmon_blc_fill(uint8_t *dst);
uint32_t plat_pmon_greg_fill(uint8_t *dst);

/* 1 while a logger task holds a request (until its file is handed over). */
uint32_t plat_pmon_logger_busy(void);
/* The output area and its write position (tests, dumps). */
const uint8_t *plat_pmon_out_get(uint32_t *write_pos);
