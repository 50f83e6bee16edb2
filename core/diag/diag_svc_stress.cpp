/*
 * The diag stress test: the host asks for n threads, each of which sends a
 * chosen kind of message, log or event for a number of rounds, sleeping
 * between batches, so the diag path can be loaded from many threads at once.
 *
 * The receive thread runs diagdiag_stress_test (sub-command 0 of the test
 * command): it echoes the request, queues one task per descriptor and
 * starts a thread "Diag_LSM_stresstest" for each on a stack inside the
 * task.  A finished thread marks its task and tells the driver (method
 * 267), whose notification makes the receive thread call
 * diag_stress_collect, which joins and frees finished tasks.
 *
 * The host picks n, so n is bounded before anything is allocated: together
 * with the tasks still queued it may not exceed the diag thread table
 * (DIAG_STRESS_MAX_TASKS).
 *
 * Locking rule: stress_lock guards the task queue; a stress thread touches
 * only its own task (its state word, atomically).
 */
#include <cstdio>
#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/diag/diag_svc.h"
#include "core/diag/diagpkt.h"
#include "core/diag/event.h"
#include "core/diag/log.h"
#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "core/osal/osal.h"

void *diagdiag_stress_test(void *req, uint16_t len);

namespace {

enum : uint32_t { TASK_NEW = 0, TASK_RUNNING = 1, TASK_FINISHED = 2 };

constexpr uint32_t STRESS_HDR = 10;           /* request bytes before the descriptors */
constexpr uint32_t STRESS_PRIO_MAX = 254;
constexpr uint32_t STRESS_SLEEP_SIG = 0x1;
constexpr uint32_t STRESS_END_SLEEP_MS = 1000;
constexpr uint16_t STRESS_LOG_CODE = 0x115F;
constexpr uint32_t STRESS_FILL = 0x7EABBA7Eu;
constexpr uint32_t EVENT_STRESS_NO_PAYLOAD = 486;
constexpr uint32_t EVENT_STRESS_PAYLOAD = 487;
constexpr uint32_t EVENT_STRESS_DONE = 1752;
constexpr uint8_t STRESS_BUF_ID = 255;
constexpr uint32_t LOG_BODY = 12;            /* log header before the body */

struct stress_desc {
    uint8_t type;
    uint8_t prio_adjust;
    uint16_t prio_delta;
    uint32_t iterations;
    uint32_t sleep_ms;
    uint32_t between_sleeps;
};

struct diag_stress_task {
    diag_stress_task *next;
    uint32_t state;
    stress_desc desc;
    uint8_t buf_id;
    uint32_t uid;
    osal_tcb_t tcb;
    alignas(8) uint8_t stack[DIAG_STRESS_STACK];
};

diag_stress_task *stress_queue;
kora_mutex_t stress_lock; /* zero is a free plain mutex */

/* Round types of test type 8, by round mod 14. */
constexpr uint8_t mixed_types[14] = {6, 2, 4, 5, 3, 0, 1, 2, 5, 0, 3, 1, 6, 4};
constexpr uint16_t fill_log_len[7] = {76, 140, 268, 1036, 2060, 4108, 6156};
constexpr double STRESS_DOUBLE = 10.511725341796819;

#define STRESS_MSG(name, level, text) \
    const msg_const name = {(uint16_t)__LINE__, DIAG_SUBSYS_DIAG_SERV, level, "diag_stress:" text}
#define STRESS_VAR(name, text) \
    const msg_const_var name = {(uint16_t)__LINE__, DIAG_SUBSYS_DIAG_SERV, MSG_LEGACY_LOW, text, __FILE__}

STRESS_MSG(m_alloc_fail, MSG_LEGACY_HIGH, "Failed to allocate q_item for stress test. cmd %d %d %d %d\n");
STRESS_MSG(m_args0, MSG_LEGACY_LOW, "Test MSG with no arg ");
STRESS_MSG(m_args1, MSG_LEGACY_LOW, "Iter %d");
STRESS_MSG(m_args2, MSG_LEGACY_LOW, "Iter %d uid %d");
STRESS_MSG(m_args3, MSG_LEGACY_LOW, "Iter %d uid %d of %d");
STRESS_MSG(m_args4, MSG_LEGACY_LOW, "Iter %d uid %d of %d pid %d");
STRESS_MSG(m_args5, MSG_LEGACY_LOW, "Iter %d uid %d of %d pid %d %d");
STRESS_MSG(m_args6, MSG_LEGACY_LOW, "Iter %d uid %d of %d pid %d %d %d");
STRESS_MSG(m_high, MSG_LEGACY_HIGH, "High level test Iter %d uid %d of %d");
STRESS_MSG(m_error, 0x8, "Error level test Iter %d uid %d of %d");
STRESS_MSG(m_fatal, MSG_LEGACY_FATAL, "Fatal level test Iter %d uid %d of %d");
STRESS_MSG(m_panic, MSG_LEGACY_HIGH, "Panic mode test %d uid %d");
STRESS_MSG(m_submit_fail, MSG_LEGACY_HIGH, "Malloc failed in log_submit() test case.Iter %d \n");
STRESS_MSG(m_double, MSG_LEGACY_LOW, "Iter %d uid %d double %f double %f");
STRESS_VAR(v_args1, "Var Iter %d");
STRESS_VAR(v_args2, "Var Iter %d %s");
STRESS_VAR(v_args3, "Var Iter %d uid %d %s");
STRESS_VAR(v_args4, "Var Iter %d uid %d %s %s");
STRESS_VAR(v_args5, "Var Iter %d uid %d of %d %s %s");

const msg_const *const args_msgs[7] = {&m_args0, &m_args1, &m_args2, &m_args3,
                                       &m_args4, &m_args5, &m_args6};

uint16_t get_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t get_u32(const uint8_t *p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool buf_id_valid(uint8_t id)
{
    return id <= 4 || (id >= 129 && id <= 132) || id == 255;
}

uint32_t queued_tasks(void)
{
    uint32_t n = 0;
    for (diag_stress_task *t = stress_queue; t != nullptr; t = t->next)
        n++;
    return n;
}

/* Caller holds stress_lock. */
void unqueue(diag_stress_task *task)
{
    for (diag_stress_task **pp = &stress_queue; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == task) {
            *pp = task->next;
            return;
        }
    }
}

void fill_log(uint32_t length, const uint32_t *words, uint32_t nwords)
{
    uint8_t *log = (uint8_t *)log_alloc(STRESS_LOG_CODE, length);
    if (log == nullptr)
        return;
    uint32_t body = (length - LOG_BODY) / 4;
    for (uint32_t i = 0; i < body; i++) {
        uint32_t w = i < nwords ? words[i] : STRESS_FILL;
        memcpy(log + LOG_BODY + 4 * i, &w, 4);
    }
    log_commit(log);
}

void submit_log(uint32_t round)
{
    constexpr uint32_t LEN = 76;
    uint8_t *pkt = (uint8_t *)fw_malloc(LEN);
    if (pkt == nullptr) {
        diag_msg_send1(&m_submit_fail, round);
        return;
    }
    log_set_length(pkt, LEN);
    log_set_code(pkt, STRESS_LOG_CODE);
    log_set_timestamp(pkt);
    for (uint32_t at = LOG_BODY; at + 4 <= LEN; at += 4)
        memcpy(pkt + at, &STRESS_FILL, 4);
    log_submit(pkt);
    fw_free(pkt);
}

void text_log(uint32_t round, uint32_t uid)
{
    char text[64];
    int n = snprintf(text, sizeof text, "Stress log text round %u uid %u", (unsigned)round,
                     (unsigned)uid);
    uint32_t tlen = n < 0 ? 0 : (uint32_t)n + 1;
    uint8_t *log = (uint8_t *)log_alloc(STRESS_LOG_CODE, LOG_BODY + tlen);
    if (log == nullptr)
        return;
    memcpy(log + LOG_BODY, text, tlen);
    log_commit(log);
}

void run_round(const diag_stress_task *t, uint32_t type, uint32_t round)
{
    const uint32_t uid = t->uid, iters = t->desc.iterations;
    const uint32_t pid = (uint32_t)kora_process_get_id();
    const uint32_t a[6] = {round, uid, iters, pid, 0xA5A5A5A5u, 0x5A5A5A5Au};
    if (type <= 6) {
        if (type == 0)
            diag_msg_send0(args_msgs[0]);
        else if (type == 1)
            diag_msg_send1(args_msgs[1], a[0]);
        else if (type == 2)
            diag_msg_send2(args_msgs[2], a[0], a[1]);
        else if (type == 3)
            diag_msg_send3(args_msgs[3], a[0], a[1], a[2]);
        else
            diag_msg_send_n(args_msgs[type], type, a[0], a[1], a[2], a[3], a[4], a[5]);
        return;
    }
    if (type >= 40 && type <= 46) {
        fill_log(fill_log_len[type - 40], nullptr, 0);
        return;
    }
    switch (type) {
    case 11: diag_msg_send3(&m_high, round, uid, iters); break;
    case 12: diag_msg_send3(&m_error, round, uid, iters); break;
    case 13: diag_msg_send3(&m_fatal, round, uid, iters); break;
    case 15:
        diag_msg_send2(&m_panic, round, uid);
        ERR_FATAL("Panic mode test %d uid %d", round, uid, 0);
    case 16: fill_log(524, a, 3); break;
    case 17: event_report(EVENT_STRESS_NO_PAYLOAD); break;
    case 18: event_report_payload(EVENT_STRESS_PAYLOAD, 12, a); break;
    case 59: diag_msg_send_var(&v_args1, round); break;
    case 60: diag_msg_send_var(&v_args2, round, "str"); break;
    case 61: diag_msg_send_var(&v_args3, round, uid, "str"); break;
    case 62: diag_msg_send_var(&v_args4, round, uid, "str1", "str2"); break;
    case 63: diag_msg_send_var(&v_args5, round, uid, iters, "str1", "str2"); break;
    case 71: fill_log(8716, nullptr, 0); break;
    case 72: submit_log(round); break;
    case 112: text_log(round, uid); break;
    case 130: {
        uint64_t bits;
        memcpy(&bits, &STRESS_DOUBLE, sizeof bits);
        diag_msg_send_n(&m_double, 6, round, uid, (uint32_t)bits, (uint32_t)(bits >> 32),
                        (uint32_t)bits, (uint32_t)(bits >> 32));
        break;
    }
    default: break;
    }
}

void stress_sleep(diag_stress_task *t, osal_timer_t *timer, uint32_t ms)
{
    osal_timed_wait(&t->tcb, STRESS_SLEEP_SIG, timer, ms);
    osal_reset_sigs(&t->tcb, STRESS_SLEEP_SIG, nullptr);
}

void Diag_LSM_stresstest(void *arg)
{
    diag_stress_task *t = (diag_stress_task *)arg;
    osal_wait_started(&t->tcb);
    osal_timer_t timer;
    memset(&timer, 0, sizeof timer);
    osal_create_timer(&timer, &t->tcb, STRESS_SLEEP_SIG);
    if (!buf_id_valid(t->buf_id))
        ERR_FATAL("Assertion DIAGBUFFER_TEST_IS_VALID_ID(buf_id) failed", t->buf_id, 0, 0);
    for (uint32_t round = 1; round <= t->desc.iterations; round++) {
        uint32_t type = t->desc.type == 8 ? mixed_types[round % 14] : t->desc.type;
        run_round(t, type, round);
        if (t->desc.between_sleeps != 0 && round % t->desc.between_sleeps == 0)
            stress_sleep(t, &timer, t->desc.sleep_ms);
    }
    stress_sleep(t, &timer, STRESS_END_SLEEP_MS);
    const uint32_t zero = 0;
    event_report_payload(EVENT_STRESS_DONE, 4, &zero);
    osal_delete_timer(&timer);
    __atomic_store_n(&t->state, (uint32_t)TASK_FINISHED, __ATOMIC_RELEASE);
    if (diag_kvi_handle >= 0)
        kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_STRESS_DONE, nullptr, 0);
}

/* Starts every new task; the first refusal frees that task and stops. */
void start_tasks(void)
{
    uint16_t caller = osal_get_priority();
    kora_mutex_lock(&stress_lock);
    for (diag_stress_task *t = stress_queue; t != nullptr;) {
        diag_stress_task *next = t->next;
        if (__atomic_load_n(&t->state, __ATOMIC_ACQUIRE) != TASK_NEW) {
            t = next;
            continue;
        }
        uint32_t prio = caller;
        if (t->desc.prio_adjust == 1)
            prio = caller + t->desc.prio_delta;
        if (prio > STRESS_PRIO_MAX)
            prio = STRESS_PRIO_MAX;
        osal_thread_attr_t attr = {};
        attr.stack_size = DIAG_STRESS_STACK;
        attr.entry = Diag_LSM_stresstest;
        attr.arg = t;
        attr.name = "Diag_LSM_stresstest";
        attr.priority = (uint16_t)prio;
        attr.stack = t->stack;
        t->state = TASK_RUNNING;
        if (osal_create_thread(&t->tcb, &attr) != OSAL_SUCCESS) {
            unqueue(t);
            fw_free(t);
            break;
        }
        t = next;
    }
    kora_mutex_unlock(&stress_lock);
}

}  // namespace

void *diagdiag_stress_test(void *req, uint16_t len)
{
    const uint8_t *r = (const uint8_t *)req;
    if (len < STRESS_HDR) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    uint32_t n = get_u32(r + 6);
    kora_mutex_lock(&stress_lock);
    uint32_t queued = queued_tasks();
    kora_mutex_unlock(&stress_lock);
    /* Bounded before the length is computed (16 * n would wrap) and
     * before any task or stack is allocated. */
    if (n > DIAG_STRESS_MAX_TASKS - queued) {
        diagpkt_err_rsp(DIAG_BAD_PARM_F, req, len);
        return nullptr;
    }
    if (len != DIAG_STRESS_DESC_SIZE * n + STRESS_HDR) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    void *rsp = diagpkt_alloc_code(r[0], len);
    if (rsp != nullptr) {
        memcpy(rsp, req, len);
        diagpkt_commit(rsp);
    }
    for (uint32_t i = 0; i < n; i++) {
        diag_stress_task *t = (diag_stress_task *)fw_calloc(1, sizeof(diag_stress_task));
        if (t == nullptr) {
            diag_msg_send_n(&m_alloc_fail, 4, r[0], r[1], r[2], r[3]);
            break;
        }
        const uint8_t *d = r + STRESS_HDR + DIAG_STRESS_DESC_SIZE * i;
        t->desc = {d[0], d[1], get_u16(d + 2), get_u32(d + 4), get_u32(d + 8), get_u32(d + 12)};
        t->buf_id = STRESS_BUF_ID;
        t->uid = i;
        t->state = TASK_NEW;
        kora_mutex_lock(&stress_lock);
        t->next = stress_queue;
        stress_queue = t;
        kora_mutex_unlock(&stress_lock);
    }
    start_tasks();
    return nullptr;
}

void diag_stress_collect(void)
{
    for (;;) {
        diag_stress_task *done = nullptr;
        kora_mutex_lock(&stress_lock);
        for (diag_stress_task *t = stress_queue; t != nullptr; t = t->next) {
            if (__atomic_load_n(&t->state, __ATOMIC_ACQUIRE) == TASK_FINISHED) {
                done = t;
                unqueue(t);
                break;
            }
        }
        kora_mutex_unlock(&stress_lock);
        if (done == nullptr)
            return;
        int status = 0;
        osal_thread_join(&done->tcb, &status);
        osal_delete_thread(&done->tcb);
        fw_free(done);
    }
}

uint32_t diag_stress_task_count(void)
{
    kora_mutex_lock(&stress_lock);
    uint32_t n = queued_tasks();
    kora_mutex_unlock(&stress_lock);
    return n;
}
