/*
 * The diag client: this protection domain's end of the diag channel to the
 * host tool, owned by the root domain's diag driver "/dev/diag".
 *
 * Diag_LSM_Init opens the channel in a fixed order: open the driver, map
 * the shared diag buffer (method 264), set up the driver's event structures
 * (268), create the diag buffer's drain timer, allocate the packet pools,
 * register for mask changes (control 3), ask for this domain's diag id
 * (270), start the receive thread "DIAG_LSM_RX", and init packets, logs,
 * events and messages.  Any failure after the open undoes everything.  A
 * second init only counts; the last Diag_LSM_DeInit closes the channel.
 *
 * The receive thread is the only reader of host requests and the only
 * writer of the masks.  It registers this domain's diag-service commands,
 * then serves the driver's notification bits: requests, mask changes, the
 * mask permission, the drain timer, the time source, stress-test endings
 * and the buffering mode, until the driver tells it to stop.
 *
 * This image never calls Diag_LSM_Init: diag_kvi_handle stays -1, so every
 * send of messages, events, logs and responses returns at once.
 *
 * Locking: diag_lsm_lock is held across init and deinit; the pools' in-use
 * words are taken with compare-and-swap by any sender.
 */
#include "core/diag/diag_lsm.h"

#include <cstring>

#include "core/diag/diag_bytes.h"
#include "core/diag/diag_msg.h"
#include "core/diag/diag_svc.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/err/err.h"
#include "core/fw_src.h"
#include "core/memheap/malloc.h"
#include "core/osal/osal.h"
#include "core/rcinit/rcevt.h"
#include "kora/kora.h"

uint32_t diag_lsm_init_count;
uint32_t diag_process_id;
uint8_t diag_pd_id;
volatile uint8_t diag_mask_change_flags;
diag_time_fn_type diag_time_fn = time_get;
uint32_t event_drop_count;
uint32_t rsp_drop_count;

namespace {

constexpr uint16_t DIAG_MSG_SSID = 18;
constexpr uint32_t MSG_ERROR = 0x8;
constexpr uint32_t REG_RECORD_SIZE = 32;
constexpr uint32_t F3_TRACE_AREA = 8192;

kora_mutex_t diag_lsm_lock;

/* What an init has done so far, so a failure or the deinit undoes exactly
 * that. */
bool drain_timer_made;
bool mask_change_registered;
bool rx_started;
bool pkt_inited, log_inited, event_inited, msg_inited;
volatile osal_atomic_word_t time_fn_set_once;

uint8_t diag_id_answer;
uint8_t diag_rx_buf[DIAGPKT_RX_MAX];
osal_tcb_t diag_rx_tcb;
alignas(8) uint8_t diag_rx_stack[DIAG_LSM_RX_STACK];
alignas(8) uint8_t f3_trace_area[F3_TRACE_AREA];

/* The packet pools: pool 1 then pool 2, one allocation. */
struct pkt_pool_buf {
    volatile uint32_t in_use;
    uint8_t data[DIAGPKT_POOL_BUF_SIZE];
};
pkt_pool_buf *diag_pkt_pools;
bool diag_pkt_pools_ok;

const msg_const msg_no_pd = {__LINE__, DIAG_MSG_SSID, MSG_ERROR,
                             "Diag_LSM:Diag_LSM_RxThread: Didn't get userPD %d"};
const msg_const msg_bad_time = {__LINE__, DIAG_MSG_SSID, MSG_ERROR,
                                "Diag_LSM:Invalid Time API to be set : %d"};
const msg_const msg_event_fail = {__LINE__, DIAG_MSG_SSID, MSG_ERROR,
                                  "Diag_LSM:Event mask change notification was unsuccessful for proc id %d"};
const msg_const msg_log_fail = {__LINE__, DIAG_MSG_SSID, MSG_ERROR,
                                "Diag_LSM:Log mask change notification was unsuccessful for proc id %d"};
const msg_const msg_msg_fail = {__LINE__, DIAG_MSG_SSID, MSG_ERROR,
                                "Diag_LSM:Msg mask change notification was unsuccessful for proc id %d"};

struct pd_name {
    const char *name;
    uint8_t id;
};
const pd_name pd_names[] = {
    {"audio_pd", 1}, {"wlan_pd", 2}, {"wlan_pd1", 3}, {"wlan_pd2", 4}, {"sensor_pd", 5}, {"root_pd", 6},
};

int invoke(uint32_t method, const uint32_t *args, uint32_t nargs)
{
    if (diag_kvi_handle < 0)
        return -1;
    return kora_kvi_handle_invoke(diag_kvi_handle, method, args, nargs);
}

bool pools_alloc(void)
{
    if (diag_pkt_pools_ok)
        return true;
    diag_pkt_pools =
        (pkt_pool_buf *)fw_calloc(2 * DIAGPKT_POOL_BUFS, sizeof(pkt_pool_buf));
    diag_pkt_pools_ok = diag_pkt_pools != nullptr;
    return diag_pkt_pools_ok;
}

void pools_free(void)
{
    diag_pkt_pools_ok = false;
    fw_free(diag_pkt_pools);
    diag_pkt_pools = nullptr;
}

/* The pool buffer whose data area holds buf, or null. */
pkt_pool_buf *pool_buf_of(void *buf)
{
    if (!diag_pkt_pools_ok || buf == nullptr)
        return nullptr;
    uintptr_t p = (uintptr_t)buf;
    uintptr_t first = (uintptr_t)diag_pkt_pools;
    uintptr_t end = first + 2 * DIAGPKT_POOL_BUFS * sizeof(pkt_pool_buf);
    if (p < first || p >= end)
        return nullptr;
    pkt_pool_buf *b = &diag_pkt_pools[(p - first) / sizeof(pkt_pool_buf)];
    return b->data == buf ? b : nullptr;
}

bool mask_change_record(uint32_t code)
{
    uint8_t rec[REG_RECORD_SIZE] = {};
    diag_put_u32(rec + 0, 1);
    diag_put_u32(rec + 24, diag_process_id);
    return diag_lsm_control(code, rec, sizeof(rec), nullptr, 0, nullptr) == 1;
}

void read_event_masks(void)
{
    diag_lsm_event_read_mask(1);
    diag_lsm_event_update_any(1);
    diag_lsm_event_read_mask(2);
    diag_lsm_event_update_any(2);
}

void read_log_masks(void)
{
    diag_lsm_log_read_mask(1);
    diag_lsm_log_update_any(1);
    diag_lsm_log_read_mask(2);
    diag_lsm_log_update_any(2);
}

void read_msg_masks(void)
{
    diag_lsm_msg_read_masks();
    diag_lsm_msg_update_any(1);
}

void serve_request(void)
{
    const uint32_t args[2] = {(uint32_t)(uintptr_t)diag_rx_buf, DIAGPKT_RX_MAX};
    int len = invoke(DIAG_KVI_READ, args, 2);
    /* The driver says how long the request was; more than fits is not
     * a request this side can read whole. */
    if (len <= 0 || (uint32_t)len > DIAGPKT_RX_MAX)
        return;
    diagpkt_dispatch(diag_rx_buf, (uint32_t)len);
}

void diag_lsm_rx_thread(void *)
{
    osal_wait_started(&diag_rx_tcb);
    diag_lsm_set_pd_id();
    if (diag_pd_id < 1 || diag_pd_id > 6)
        diag_msg_send1(&msg_no_pd, diag_pd_id);
    else
        diagdiag_tbl_reg_instance(diag_process_id);

    for (;;) {
        int rc = invoke(DIAG_KVI_WAIT, nullptr, 0);
        uint32_t bits = rc > 0 ? (uint32_t)rc : 0;
        if (rc < 0)
            bits = DIAG_NOTIFY_STOP;   /* the channel is gone */
        if (bits & DIAG_NOTIFY_REQUEST)
            serve_request();
        if (diagmpd_buf != nullptr && diagmpd_buf->masks_enabled != 0) {
            if (bits & DIAG_NOTIFY_EVENT_MASK)
                read_event_masks();
            if (bits & DIAG_NOTIFY_LOG_MASK)
                read_log_masks();
            if (bits & DIAG_NOTIFY_MSG_MASK)
                read_msg_masks();
            if (bits & DIAG_NOTIFY_RAISE_EVENTS)
                diag_lsm_raise_mask_events();
        }
        if (bits & DIAG_NOTIFY_MASK_PERMISSION) {
            if (diag_lsm_query_masks_enabled() == 1) {
                read_event_masks();
                read_log_masks();
                read_msg_masks();
                diag_lsm_raise_mask_events();
            }
        }
        if ((bits & DIAG_NOTIFY_DRAIN_TIMER) && diagmpd_buf != nullptr) {
            if (diagmpd_buf->drain_period != 0) {
                int return_val = diagbuf_mpd_start_drain_timer();
                if (OSAL_SUCCESS != return_val)
                    ERR_FATAL("Assertion OSAL_SUCCESS == return_val failed", return_val, 0, 0);
            } else {
                diagbuf_mpd_stop_drain_timer();
            }
        }
        if (bits & DIAG_NOTIFY_TIME_SOURCE)
            diag_lsm_read_time_source();
        if (bits & DIAG_NOTIFY_STOP)
            return;
        if (bits & DIAG_NOTIFY_STRESS_DONE)
            diag_stress_collect();
        if ((bits & DIAG_NOTIFY_BUFFERING) && diagmpd_buf != nullptr)
            diagdiag_buffering_mode = diagmpd_buf->buffering_stream;
    }
}

bool start_rx_thread(void)
{
    memset(&diag_rx_tcb, 0, sizeof(diag_rx_tcb));
    osal_thread_attr_t attr = {};
    attr.stack_size = DIAG_LSM_RX_STACK;
    attr.entry = diag_lsm_rx_thread;
    attr.arg = nullptr;
    attr.name = "DIAG_LSM_RX";
    attr.priority = DIAG_LSM_RX_PRIORITY;
    attr.stack = diag_rx_stack;
    return osal_create_thread(&diag_rx_tcb, &attr) == OSAL_SUCCESS;
}

/* Undoes what the init did, newest first.  The receive thread stops
 * before anything it uses (pools, tables, masks) goes away. */
bool teardown(void)
{
    bool ok = true;
    if (rx_started) {
        invoke(DIAG_KVI_STOP_RX, nullptr, 0);
        if (osal_thread_join(&diag_rx_tcb, nullptr) != KORA_EOK)
            ok = false;
        osal_delete_thread(&diag_rx_tcb);
        rx_started = false;
    }
    if (msg_inited)
        diag_lsm_msg_deinit();
    if (event_inited)
        diag_lsm_event_deinit();
    if (pkt_inited)
        diag_lsm_pkt_deinit();
    if (log_inited)
        diag_lsm_log_deinit();
    msg_inited = event_inited = pkt_inited = log_inited = false;
    if (mask_change_registered) {
        if (!mask_change_record(DIAG_CTRL_DEREG_MASK_CHANGE))
            ok = false;
        mask_change_registered = false;
    }
    pools_free();
    if (drain_timer_made) {
        if (diagbuf_mpd_delete_drain_timer() != OSAL_SUCCESS)
            ok = false;
        drain_timer_made = false;
    }
    diagbuf_mpd_init(nullptr);
    if (diag_kvi_handle >= 0) {
        kora_kvi_close(diag_kvi_handle);
        diag_kvi_handle = -1;
    }
    diag_lsm_init_count = 0;
    return ok;
}

int fail(const char *text)
{
    kora_console_printf("%s", text);
    teardown();
    return 0;
}

/* Everything Diag_LSM_Init does on the first call, after the open. */
int open_channel(void)
{
    osal_init();
    uint32_t shared = 0;
    const uint32_t map_args[3] = {(uint32_t)(uintptr_t)&shared, DIAGBUF_MPD_SIZE, diag_process_id};
    if (invoke(DIAG_KVI_MAP_BUF, map_args, 3) < 0 || shared == 0)
        return fail("\nDiag_LSM_Init : Failed to get buffer pointer from Guest OS\n");
    diagbuf_mpd_init((diagbuf_mpd_type *)(uintptr_t)shared);
    if (diag_lsm_setup_events(shared) < 0)
        return fail("\nDiag_LSM_Init : Failed to setup event structs");
    if (diagbuf_mpd_create_drain_timer() != OSAL_SUCCESS)
        ERR_FATAL("Failed to create drain timer for Userpd ", 0, 0, 0);
    drain_timer_made = true;

    if (!pools_alloc())
        return fail("Diag_LSM_Init : SVC malloc failed\n");
    if (!mask_change_record(DIAG_CTRL_REG_MASK_CHANGE))
        return fail("Diag_LSM_Init : registerformaskchange failed\n");
    mask_change_registered = true;

    const char *path = diag_lsm_pd_path();
    diag_id_answer = 1;
    const uint32_t id_args[4] = {(uint32_t)(uintptr_t)path, 0, (uint32_t)(uintptr_t)&diag_id_answer, 1};
    if (invoke(DIAG_KVI_DIAG_ID, id_args, 4) <= 0)
        return fail("Diag_LSM_Init : request_diagID failed\n");

    if (!start_rx_thread())
        return fail("Diag_LSM_Init : createwaitthread failed\n");
    rx_started = true;

    if (diag_lsm_pkt_init() != 1)
        return fail("Diag_LSM_Init : lsm pkt init failed\n");
    pkt_inited = true;
    if (diag_lsm_log_init() != 1)
        return fail("Diag_LSM_Init : lsm log init failed\n");
    log_inited = true;
    if (diag_lsm_event_init() != 1)
        return fail("Diag_LSM_Init : lsm event init failed\n");
    event_inited = true;
    if (diag_lsm_msg_init() != 1)
        return fail("Diag_LSM_Init : lsm msg init failed\n");
    msg_inited = true;

    if (!f3_trace_is_init())
        f3_trace_init(f3_trace_area, sizeof(f3_trace_area));
    if (osal_atomic_compare_and_set(&time_fn_set_once, 0, 1))
        diag_time_fn = time_get;
    return 1;
}

}  // namespace

int Diag_LSM_Init(void)
{
    kora_mutex_lock(&diag_lsm_lock);
    if (diag_lsm_init_count == 0) {
        diag_process_id = (uint32_t)kora_process_get_id();
        if (diag_kvi_handle < 0) {
            int h = kora_kvi_open("/dev/diag", nullptr, 0);
            if (h < 0) {
                kora_console_printf(" \nDiag_LSM_Init : KVI open failed\n");
                kora_mutex_unlock(&diag_lsm_lock);
                return 0;
            }
            diag_kvi_handle = h;
        }
        if (open_channel() != 1) {
            kora_mutex_unlock(&diag_lsm_lock);
            return 0;
        }
    }
    diag_lsm_init_count++;
    kora_mutex_unlock(&diag_lsm_lock);
    return 1;
}

uint32_t diag_lsm_open_on_demand;

int diag_lsm_open_for_messages(void)
{
    if (__atomic_load_n(&diag_lsm_init_count, __ATOMIC_ACQUIRE) != 0)
        return 1;
    if (diag_lsm_open_on_demand == 0)
        return 0;
    if (Diag_LSM_Init() != 1)
        return 0;
    if (diag_lsm_msg_read_masks() == 1)
        diag_lsm_msg_update_any(1);
    return 1;
}

int Diag_LSM_DeInit(void)
{
    kora_mutex_lock(&diag_lsm_lock);
    int ok = 1;
    if (diag_lsm_init_count > 1)
        diag_lsm_init_count--;
    else if (diag_lsm_init_count == 1)
        ok = teardown() ? 1 : 0;
    else
        ok = 0;
    kora_mutex_unlock(&diag_lsm_lock);
    return ok;
}

uint8_t diag_lsm_get_pd_id(const char *path)
{
    if (path == nullptr)
        return 0;
    const char *p = path;
    while (*p != '\0') {
        const char *end = strchr(p, '/');
        size_t n = end != nullptr ? (size_t)(end - p) : strlen(p);
        for (const pd_name &e : pd_names) {
            if (strlen(e.name) == n && strncmp(e.name, p, n) == 0)
                return e.id;
        }
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return 0;
}

void diag_lsm_set_pd_id(void) { diag_pd_id = diag_lsm_get_pd_id(diag_lsm_pd_path()); }

const char *diag_lsm_pd_path(void)
{
    switch (kora_process_get_id()) {
    case 3:
        return "tarn/modem/wlan_pd1";
    case 4:
        return "tarn/modem/wlan_pd2";
    default:
        return "tarn/modem/wlan_pd";
    }
}

int diag_lsm_control(uint32_t code, const void *in, uint32_t in_len, void *out, uint32_t out_cap,
                     uint32_t *out_len)
{
    if (out_len != nullptr)
        *out_len = 0;
    if (diag_kvi_handle < 0)
        return 0;
    uint32_t len = 0;
    const uint32_t args[6] = {code, (uint32_t)(uintptr_t)in, in_len, (uint32_t)(uintptr_t)out, out_cap,
                              (uint32_t)(uintptr_t)&len};
    int rc = kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_CONTROL, args, 6);
    if (out_len != nullptr)
        *out_len = len > out_cap ? out_cap : len;
    return rc != 0 ? 1 : 0;
}

int32_t diag_lsm_write(const void *pkt, uint32_t len)
{
    if (diag_kvi_handle < 0 || pkt == nullptr)
        return 0;
    const uint32_t args[2] = {(uint32_t)(uintptr_t)pkt, len};
    return kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_WRITE, args, 2);
}

int diag_lsm_query_masks_enabled(void)
{
    const char *path = diag_lsm_pd_path();
    uint8_t answer = 0;
    uint32_t n = 0;
    if (diag_lsm_control(DIAG_CTRL_MASK_PERMISSION, path, (uint32_t)strlen(path) + 1, &answer, 1, &n) != 1 ||
        n != 1 || answer == 0)
        return 0;
    if (diagmpd_buf != nullptr)
        diagmpd_buf->masks_enabled = answer;
    return 1;
}

uint32_t diag_lsm_mask_summary(void)
{
    uint32_t ev = diag_lsm_event_summary();
    uint32_t lg = diag_lsm_log_summary();
    uint32_t s = 0;
    if (diag_lsm_msg_summary() & 1)
        s |= 1u << 0;
    if (lg & 1)
        s |= 1u << 1;
    if (ev & 1)
        s |= 1u << 2;
    if (lg & 2)
        s |= 1u << 4;
    if (ev & 2)
        s |= 1u << 5;
    if (f3_trace_enabled())
        s |= 1u << 12;
    return s;
}

/* The driver's answer counts only when it came back whole: one byte from
 * a control that succeeded. */
void diag_lsm_read_time_source(void)
{
    uint8_t src = 0;
    uint32_t n = 0;
    if (diag_lsm_control(DIAG_CTRL_TIME_SOURCE, nullptr, 0, &src, 1, &n) != 1 || n != 1)
        return;
    if (src == 0)
        diag_time_fn = time_get;
    else if (src == 1)
        diag_time_fn = time_get_sclk;
    else if (src == 2)
        diag_msg_send1(&msg_bad_time, src);
}

void diag_lsm_raise_mask_events(void)
{
    static const struct {
        uint8_t bit;
        const char *name;
        const msg_const *fail;
    } rows[] = {
        {DIAG_EVENT_MASK_CHANGED, "diag:event_mask_change", &msg_event_fail},
        {DIAG_LOG_MASK_CHANGED, "diag:log_mask_change", &msg_log_fail},
        {DIAG_MSG_MASK_CHANGED, "diag:msg_mask_change", &msg_msg_fail},
    };
    for (const auto &r : rows) {
        if (!(diag_mask_change_flags & r.bit))
            continue;
        if (rcevt_signal_name(r.name) != nullptr)
            __atomic_fetch_and(&diag_mask_change_flags, (uint8_t)~r.bit, __ATOMIC_ACQ_REL);
        else
            diag_msg_send1(r.fail, 4);
    }
}

int diag_lsm_get_delayed_rsp_id(uint16_t *id)
{
    uint8_t b[2] = {};
    uint32_t n = 0;
    if (id == nullptr || diag_lsm_control(DIAG_CTRL_DELAYED_RSP_ID, nullptr, 0, b, 2, &n) != 1 || n != 2)
        return 0;
    *id = (uint16_t)(b[0] | b[1] << 8);
    return 1;
}

void *diagpkt_alloc(uint32_t length, uint32_t pool)
{
    if (diag_pkt_pools_ok && length <= DIAGPKT_POOL_BUF_SIZE &&
        (pool == DIAGPKT_POOL_EVENT || pool == DIAGPKT_POOL_RSP)) {
        pkt_pool_buf *set = &diag_pkt_pools[(pool - 1) * DIAGPKT_POOL_BUFS];
        for (uint32_t i = 0; i < DIAGPKT_POOL_BUFS; i++) {
            uint32_t expected = 0;
            if (__atomic_compare_exchange_n(&set[i].in_use, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                            __ATOMIC_RELAXED))
                return set[i].data;
        }
    }
    return fw_malloc(length != 0 ? length : 1);
}

void diagpkt_pool_free(void *buf, uint32_t)
{
    if (buf == nullptr)
        return;
    pkt_pool_buf *b = pool_buf_of(buf);
    if (b != nullptr)
        __atomic_store_n(&b->in_use, 0u, __ATOMIC_RELEASE);
    else
        fw_free(buf);
}

void diag_lsm_msg_init_hook(void) {}
void diag_lsm_msg_exit_hook(void) {}
void diag_lsm_log_init_hook(void) {}
void diag_lsm_log_exit_hook(void) {}
void diag_lsm_event_exit_hook(void) {}
