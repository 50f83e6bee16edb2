/*
 * The scheduler's unit-test command (module 0x47): the case ids of its
 * statistics, reset and action cases and the setter cases' lookup.
 */
#pragma once

#include <cstdint>

/* Statistics, reset and action cases. */
#define SCHED_UT_CASE_ATF_STATS 0x013u
#define SCHED_UT_CASE_ATF_RESET 0x014u
#define SCHED_UT_CASE_UL_DEC_STATS 0x0ECu
#define SCHED_UT_CASE_LATENCY_CFG 0x168u
#define SCHED_UT_CASE_PEER_ATF 0x1A7u
#define SCHED_UT_CASE_ATF_GROUPS 0x0DDu
#define SCHED_UT_CASE_ATF_TPUT_NOTE 0x0E4u
#define SCHED_UT_CASE_TID_LISTS 0x015u
#define SCHED_UT_CASE_TICKLE 0x0E0u
#define SCHED_UT_CASE_CHAN_LAT 0x1ACu
#define SCHED_UT_CASE_SCHEME_STATE 0x294u
#define SCHED_UT_CASE_METRIC_PRESET 0x298u
#define SCHED_UT_CASE_RU_ALLOC_FAIL 0x098u
#define SCHED_UT_CASE_LATENCY_ERRORS 0x15Bu
#define SCHED_UT_CASE_PENDING_CMDS 0x193u
#define SCHED_UT_CASE_EST_PERIOD 0x048u
#define SCHED_UT_CASE_STANDALONE 0x108u
#define SCHED_UT_CASE_TID_FLUSH_STATE 0x132u
#define SCHED_UT_CASE_TID_ALLOC 0x170u
#define SCHED_UT_CASE_DBG_BUF_A 0x1CCu
#define SCHED_UT_CASE_DBG_BUF_B 0x1F9u
#define SCHED_UT_DBG_BUF_MAX 4096u
#define SCHED_UT_CASE_TEST_MSG 0x295u
#define SCHED_UT_CASE_PEER_SCHED_CNT 0x045u

/* The setter cases: SCHED_UT_SETTER_FIRST + the setting's row. */
#define SCHED_UT_SETTER_FIRST 0x400u
uint32_t sched_algo_ut_setter_count(void);
/* The case id of a setting by its name ("g_sched_atf_cfg.recent_us"), 0
 * for a name the table lacks. */
uint32_t sched_algo_ut_setter_case(const char *name);
/* Runs case_id when it is a setter case (true), storing only with the
 * count the setting takes. */
bool sched_algo_ut_setter_run(uint32_t case_id, uint32_t num_args, const uint32_t *args);
