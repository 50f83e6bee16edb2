/*
 * Crash injection: test support for the error path.
 *
 * Two ways in.  The host's diag tool sends subsystem command 37 with a crash
 * type and a delay; the diag client's receive thread calls
 * eic_diag_handler, which answers at once and arms a timer.  Or the device
 * configuration "tms_eic" asks for a crash some time after start-up;
 * eic_init (init group 2, main thread) arms the same timer.  When the timer
 * expires, eic_crash_now runs on the timer client's thread and does what
 * the type asks: the error-fatal path (types 0 and 4) or a real processor
 * fault (types 2 and 3), which the RTOS reports to the error thread as an
 * exception of the domain.  The remaining types only log: the user domain
 * cannot reach the watchdog hardware.
 *
 * The request bytes come from the host and are not trusted: a short or
 * missing request gets the diag error response, never a read past its end.
 *
 * Locking rule: none.  Only one request is accepted at a time: the pending
 * byte is claimed atomically before the timer is armed and released by the
 * performer (or at once when the request is refused), so the performer
 * never races a second request for the record.
 */
#include "core/eic/eic.h"

#include "core/dal/dalprop.h"
#include "core/diag/diag_msg.h"
#include "core/diag/diagpkt.h"
#include "core/err/err.h"
#include "core/startup/init_fns.h"
#include "core/timer/timer_client.h"
#include "core/tms/tms_utils.h"

eic_crash_request eic_crash_req;
volatile uint32_t eic_zero_word;

/* Diag message masks of the two sources. */
#define EIC_MSG_HIGH 0x4u
#define EIC_MSG_ERROR 0x8u
#define EIC_MSG_SSID 0

#define EIC_MSG(src, level, text, n, ...)                                                 \
    do {                                                                                  \
        static const msg_const eic_msg_ = {(uint16_t)__LINE__, EIC_MSG_SSID, level,       \
                                           src ":" text};                                 \
        diag_msg_send_n(&eic_msg_, n, ##__VA_ARGS__);                                     \
    } while (0)

#define EIC_SRC "err_inject_crash"
#define EIC_SRC_USER "err_inject_crash_user"

#define EIC_AUX_BUF_SIZE 80
#define EIC_DIAG_TABLE_CMD 255

static timer_type eic_timer;
static timer_group_type eic_timer_group;

static diagpkt_user_table_entry_type eic_cmd_entry[1];
static diagpkt_user_table_type eic_cmd_table = {
    0, EIC_DIAG_TABLE_CMD, EIC_DIAG_SUBSYS_ID, 1, EIC_DIAG_PROC_ID, 0, 0xFFFFFFFFu, eic_cmd_entry};

int eic_type_valid(uint32_t type)
{
    return type == EIC_CRASH_ERR_FATAL || type == EIC_CRASH_NULL_ACCESS ||
           type == EIC_CRASH_DIV0 || type == EIC_CRASH_AUX_MSG;
}

/* ---- the provoked faults ------------------------------------------------
 * The loads and the division go through the volatile zero word, so the
 * compiler cannot prove them faulty and drop or replace them; the sanitizer
 * must not catch them either, since the processor's exception is the point. */

__attribute__((noinline, no_sanitize("undefined"))) static void eic_null_access(void)
{
    volatile uint32_t *p = (volatile uint32_t *)(uintptr_t)eic_zero_word;
    uint32_t v = *p;
    EIC_MSG(EIC_SRC_USER, EIC_MSG_ERROR, "WLAN:Should have crashed due to null access: %#x->%#x",
            2, (uint32_t)(uintptr_t)p, v);
}

__attribute__((noinline, no_sanitize("undefined"))) static void eic_div0(void)
{
    uint32_t d = eic_zero_word;
    volatile int32_t q = 7 / (int32_t)d;
    EIC_MSG(EIC_SRC_USER, EIC_MSG_ERROR, "WLAN:Should have crashed due to div0: 7/%u=%d", 2, d,
            (uint32_t)q);
}

[[noreturn]] static void eic_err_fatal(void)
{
    ERR_FATAL_SRC_AT("err_inject_crash", 411, "Crash injected via Diag", 0, 0, 0);
}

[[noreturn]] static void eic_aux_msg(void)
{
    static const err_fatal_desc desc = {(uint16_t)__LINE__,
                                        "Dynamic EIC: this should not be kernel log SFR",
                                        FW_SRC_NAME};
    char buf[EIC_AUX_BUF_SIZE];
    int n = tms_utils_fmt(buf, sizeof(buf), "MSG: %s ",
                          "Dynamic EIC: This should be SFR in kernel log and coredump.err.aux_msg");
    /* A cut text is still terminated; err_fatal_aux_msg stops there. */
    err_fatal_aux_msg(&desc, buf, (uint32_t)n);
}

static void eic_perform(uint32_t type)
{
    switch (type) {
    case EIC_CRASH_ERR_FATAL:
        eic_err_fatal();
    case EIC_CRASH_DOG_BITE:
        EIC_MSG(EIC_SRC_USER, EIC_MSG_ERROR,
                "WLAN:Entering STM and injecting DOG Bite, Not Supported in User PD", 0);
        return;
    case EIC_CRASH_NULL_ACCESS:
        eic_null_access();
        return;
    case EIC_CRASH_DIV0:
        eic_div0();
        return;
    case EIC_CRASH_AUX_MSG:
        eic_aux_msg();
    case EIC_CRASH_DOG_NMI:
        EIC_MSG(EIC_SRC_USER, EIC_MSG_ERROR, "WLAN:Injecting DOG NMI, Not Supported in User PD", 0);
        return;
    case EIC_CRASH_DOG_MT_NMI:
        EIC_MSG(EIC_SRC_USER, EIC_MSG_ERROR,
                "WLAN:Injecting multithreaded DOG NMI, Not Supported in User PD", 0);
        return;
    case EIC_CRASH_DOG_BARK:
        EIC_MSG(EIC_SRC_USER, EIC_MSG_ERROR, "WLAN:Injecting DOG Bark, Not Supported in User PD", 0);
        return;
    case EIC_CRASH_DOG_MT_BITE:
        EIC_MSG(EIC_SRC_USER, EIC_MSG_ERROR,
                "WLAN:Injecting DOG multithreaded Bite, Not Supported in User PD", 0);
        return;
    default:
        EIC_MSG(EIC_SRC_USER, EIC_MSG_ERROR, "WLAN:Unhandled crash ID %#x", 1, type);
        return;
    }
}

void eic_crash_now(eic_crash_request *req)
{
    if (req == nullptr)
        return;
    if (req->armed == 1)
        eic_perform(req->type);
    __atomic_store_n(&req->pending, (uint8_t)0, __ATOMIC_RELEASE);
}

static void eic_timer_cb(uint32_t data)
{
    eic_crash_now((eic_crash_request *)(uintptr_t)data);
}

static bool eic_claim(void)
{
    uint8_t idle = 0;
    return __atomic_compare_exchange_n(&eic_crash_req.pending, &idle, (uint8_t)1, false,
                                       __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

static void eic_release(void) { __atomic_store_n(&eic_crash_req.pending, (uint8_t)0, __ATOMIC_RELEASE); }

/* Arms the timer for the claimed request; a timer that cannot be armed
 * gives the claim back, so that a later request is not blocked for ever. */
static void eic_arm(uint8_t type, uint32_t delay_s)
{
    eic_crash_req.type = type;
    eic_crash_req.delay = (uint8_t)delay_s;
    eic_crash_req.armed = 1;
    if (timer_set_64(&eic_timer, delay_s, 0, T_SEC) != TE_SUCCESS)
        eic_release();
}

/* The 4-byte subsystem response, echoing the request's header. */
static void eic_ack(const uint8_t *req)
{
    void *rsp = diagpkt_subsys_alloc(req[1], (uint16_t)(req[2] | req[3] << 8), EIC_REQ_HDR_LEN);
    diagpkt_commit(rsp);
}

void *eic_diag_handler(void *req, uint16_t len, uint32_t, uint16_t, uint16_t)
{
    const uint8_t *b = (const uint8_t *)req;
    if (b == nullptr || len < EIC_REQ_HDR_LEN) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    if (!eic_claim()) {
        EIC_MSG(EIC_SRC, EIC_MSG_HIGH, "WLAN:Crash pending, ignoring subsequent request", 0);
        eic_ack(b);
        return nullptr;
    }
    uint8_t type = len > 4 ? b[4] : (uint8_t)EIC_CRASH_ERR_FATAL;
    uint8_t delay = len > 5 ? b[5] : EIC_DEFAULT_DELAY;
    if (!eic_type_valid(type)) {
        EIC_MSG(EIC_SRC, EIC_MSG_ERROR, "WLAN:Invalid crash ID %#x", 1, (uint32_t)type);
        diagpkt_err_rsp(DIAG_BAD_CMD_F, req, len);
        eic_release();
        return nullptr;
    }
    eic_ack(b);
    if (delay == 0) {
        eic_crash_req.type = type;
        eic_crash_req.delay = 0;
        eic_crash_req.armed = 1;
        eic_crash_now(&eic_crash_req);
        return nullptr;
    }
    eic_arm(type, delay);
    return nullptr;
}

/* ---- start-up ------------------------------------------------------------ */

static bool eic_read(const dalprop_handle *h, const char *name, uint32_t *value)
{
    dalprop_var v = {};
    if (h->props == nullptr || dalprop_get_value(h, name, 0, &v) != 0 ||
        v.dwType != DALPROP_VAL_TYPE_UINT32)
        return false;
    *value = v.Val.dwVal;
    return true;
}

/* In start-up: true with the request the configuration asks
 * for, false when it asks for none or cannot be read. */
static bool eic_startup_request(uint8_t *type, uint32_t *delay_s)
{
    dalprop_handle h = {};
    uint32_t enable = 0, t = 0, d = 0;
    if (dalprop_get_handle_str("tms_eic", &h) != 0 || !eic_read(&h, "eic_crash_enable", &enable)) {
        EIC_MSG(EIC_SRC, EIC_MSG_HIGH, "WLAN:Could not read eic_crash_enable devcfg", 0);
        return false;
    }
    if (enable == 0)
        return false;
    if (!eic_read(&h, "eic_crash_type", &t)) {
        EIC_MSG(EIC_SRC, EIC_MSG_HIGH, "WLAN:Could not read eic_crash_type devcfg", 0);
        return false;
    }
    if (!eic_type_valid(t & 0xFFu)) {
        EIC_MSG(EIC_SRC, EIC_MSG_HIGH, "WLAN:Bad enum in eic_crash_type dalconfig", 0);
        return false;
    }
    if (!eic_read(&h, "eic_crash_delay", &d)) {
        EIC_MSG(EIC_SRC, EIC_MSG_HIGH, "WLAN:Could not read eic_crash_delay devcfg, using %d", 1,
                (uint32_t)EIC_MIN_STARTUP_DELAY);
        d = EIC_MIN_STARTUP_DELAY;
    } else if (d < EIC_MIN_STARTUP_DELAY) {
        EIC_MSG(EIC_SRC, EIC_MSG_HIGH, "WLAN:Small eic_crash_delay dalconfig, using %d", 1,
                (uint32_t)EIC_MIN_STARTUP_DELAY);
        d = EIC_MIN_STARTUP_DELAY;
    }
    *type = (uint8_t)t;
    *delay_s = d;
    return true;
}

void eic_init(void)
{
    uint8_t type = 0;
    uint32_t delay_s = 0;
    bool startup = eic_startup_request(&type, &delay_s);

    tms_diag_get_image_id(EIC_DIAG_IMAGE_PREFIX, &eic_cmd_entry[0]);
    eic_cmd_entry[0].func_ptr = eic_diag_handler;
    diagpkt_tbl_reg(&eic_cmd_table);

    eic_timer_group = 0;
    timer_def(&eic_timer, &eic_timer_group, TIMER_FUNC1_CB_TYPE, (void *)eic_timer_cb,
              (uint32_t)(uintptr_t)&eic_crash_req);

    /* The whole configured delay is used: the record's 8-bit field would
     * turn a delay of 300 s into 44 s, below the start-up minimum. */
    if (startup && eic_claim())
        eic_arm(type, delay_s);
}
