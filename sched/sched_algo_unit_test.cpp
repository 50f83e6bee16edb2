/*
 * The scheduler's unit-test command (module 0x47 of the host's unit-test
 * command 0x1F003).
 *
 * Runs on the thread that dispatches unit-test commands.  A command is
 * a count n of 32-bit words and the words: word 0 the case id (group in
 * bits 8 and up, sub-case in bits 0-7), words 1 to 6 its arguments.  The
 * command is logged first; a command of no words, a case this image has
 * no row for, or a count the case does not take does nothing more.  The
 * host is never answered.
 *
 * Setter rows store an argument into a scheduler setting that the
 * scheduler thread reads at its next round:
 *   0x001 {peer}: the QoS-null peer (a sw_peer_id, 0 off): every second
 *         single-user command of that peer on the access-category queues
 *         asks for a QoS Null in place of its data.
 *   0x0B0 {value}: the TWT debug switch (low 8 bits), set through the
 *         setter the TWT module installs.
 *   0x0B1 {value}: g_dbg_disable_triggers_from_wmm_txq, logged.
 */
#include <cstdint>

#include "platform/log/wlan_log.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_twt.h"

#define SCHED_UT_LOG_MODULE 8u
#define SCHED_UT_LOG_INFO 3u

namespace {

struct ut_case {
    uint16_t id;
    uint8_t words; /* the count n the case takes, its case word included */
    void (*run)(const uint32_t *args);
};

void set_qnull_peer(const uint32_t *args)
{
    __atomic_store_n(&g_sched_round_cfg.qnull_peer_id, (uint16_t)args[1], __ATOMIC_SEQ_CST);
}

void set_twt_dbg(const uint32_t *args)
{
    if (g_sched_twt_dbg_set_fn != nullptr)
        g_sched_twt_dbg_set_fn((uint8_t)args[1]);
}

void set_twt_wmm_trig(const uint32_t *args)
{
    __atomic_store_n(&g_sched_twt_cfg.dbg_disable_wmm_trig, args[1], __ATOMIC_SEQ_CST);
    WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "twt_dbg: g_dbg_disable_triggers_from_wmm_txq = %u", args[1]);
}

const ut_case k_cases[] = {
    {SCHED_UT_CASE_QNULL_PEER, 2, set_qnull_peer},
    {SCHED_UT_CASE_TWT_DBG, 2, set_twt_dbg},
    {SCHED_UT_CASE_TWT_WMM_TRIG, 2, set_twt_wmm_trig},
};

}  // namespace

void sched_algo_unit_test(uint32_t num_args, const uint32_t *args)
{
    if (num_args == 0 || args == nullptr)
        return;
    uint32_t a[7] = {};
    for (uint32_t i = 0; i < 7 && i < num_args; i++)
        a[i] = args[i];
    WLAN_LOG(SCHED_UT_LOG_MODULE,
             SCHED_UT_LOG_INFO,
             "sched_algo_unit_test, case=%u,num_args=%u,args=0x%x 0x%x 0x%x 0x%x 0x%x 0x%x",
             a[0],
             num_args,
             a[1],
             a[2],
             a[3],
             a[4],
             a[5],
             a[6]);
    for (const ut_case &c : k_cases)
        if (c.id == a[0]) {
            if (num_args == c.words)
                c.run(a);
            return;
        }
}
