/*
 * The WLAN WMI service: the WMI context with its event pools and limits,
 * the three WMI services on HTC, the command receive buffers, the
 * service's own commands (value echo, recovery test) and the small events
 * it sends for others (the binary log's buffers and flush reports, events
 * built on other threads, the debug indication).
 *
 * wmi_svc_init runs on the WLAN main init path before the host connects;
 * a second call only registers the command tables again.  The commands run
 * on the thread their table names (mode 1: the receiving thread, "WLAN
 * RT0").  The log events are sent from the log's thread; their completion
 * hands the buffer back to the log.
 *
 * Never fails on host input: a short command, an unknown event class or a
 * length that does not fit a buffer is dropped with a log line.  The
 * context is built once and then only read here; the pools' counts belong
 * to the event layer.
 *
 * The service's calls into the WLAN layer above it (its attach to the
 * device, the offload manager's event hook, the recovery test's RSSI
 * monitor clients and its multi-link recovery mode) go through the table
 * the WLAN layer defines (wmi_svc_wlan_ops).
 */
#include "hostif/wmi/wmi.h"

#include <cstring>

#include "hostif/hif/genpipe.h"
#include "hostif/hif/wal_hif_prio_mgr.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_svc_wlan_ops.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/binlog_ring.h"
#include "platform/log/wlan_log.h"

#define WMI_SVC_LOG_MODULE 7
#define WMI_SVC_LOG_INFO 1
#define WMI_SVC_LOG_ERR 5

/* The class limits, class 0 to 8. */
static const uint32_t wmi_svc_class_limits[WMI_EVT_CLASSES] = {8, 16, 16, 48, 48, 0, 0, 0, 0};

struct wmi_svc_owner {
    void *wlan_ctx;
    uint16_t zero;
};

static wmi_svc_ctx *g_wmi_svc_ctx;
static wmi_svc_owner wmi_svc_owner_rec;
void *g_wmi_svc_ctrl_block;
uint32_t g_wmi_svc_ctrl_word;
static uint32_t wmi_svc_cmd_rx_bufs;

static wmi_dbglog_observer_t wmi_dbglog_observer;
static wmi_flush_observer_t wmi_flush_observer;
/* The log system's buffer completion (one log system per image). */
static wlan_log_done_fn_t wmi_dbglog_done_fn;

static wmi_recovery_test_rec wmi_recovery_test;

static const wmi_dispatch_entry wmi_svc_echo_entries[] = {
    {wlan_wmi_echo_cmd_handler, WMI_ECHO_CMDID, 0, 0},
};
static const wmi_dispatch_entry wmi_svc_recovery_entries[] = {
    {_wmi_set_recovery_test_params, WMI_RECOVERY_TEST_CMDID, 0, 0},
};
static wmi_dispatch_tbl wmi_svc_echo_tbl = {nullptr, WMI_ECHO_CMDID, WMI_ECHO_CMDID, 1, wmi_svc_echo_entries,
                                            WMI_EXEC_MODE_INLINE};
static wmi_dispatch_tbl wmi_svc_recovery_tbl = {nullptr, WMI_RECOVERY_TEST_CMDID, WMI_RECOVERY_TEST_CMDID, 1,
                                                wmi_svc_recovery_entries, WMI_EXEC_MODE_INLINE};

static inline void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static inline uint32_t get_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

const wmi_dispatch_tbl *wmi_svc_echo_tbl_get(void) { return &wmi_svc_echo_tbl; }

const wmi_dispatch_tbl *wmi_svc_recovery_tbl_get(void) { return &wmi_svc_recovery_tbl; }

wmi_svc_ctx *wmi_svc_ctx_get(void)
{
    return g_wmi_svc_ctx;
}

void wmi_svc_ctx_set(wmi_svc_ctx *ctx)
{
    g_wmi_svc_ctx = ctx;
}

/* ---- init ---------------------------------------------------------------------- */

static void wmi_svc_desc_init(wmi_evt_buf *d, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        memset(&d[i], 0, sizeof(d[i]));
        d[i].hist_idx = WMI_EVT_HIST_NONE;
    }
}

static void wmi_svc_service_init(htc_service *s, uint16_t service_id, uint16_t credit_class)
{
    memset(s, 0, sizeof(*s));
    s->recv = wmi_htc_recv;
    s->send_done = wmi_evt_send_done;
    s->connect = wmi_htc_connected;
    s->service_id = service_id;
    s->MaxSvcMsgSize = WMI_SVC_MAX_MSG;
    s->credit_class = credit_class;
}

static wmi_svc_ctx *wmi_svc_ctx_create(void)
{
    wmi_svc_ctx *c = static_cast<wmi_svc_ctx *>(wmi_mem_alloc(WMI_SVC_CTX_BYTES));
    memset(c, 0, sizeof(*c));
    c->gen_count = WMI_GEN_DESCS;
    c->rsv_count = WMI_RSV_DESCS;
    c->log_count = WMI_LOG_DESCS;
    c->large_desc_count = WMI_LARGE_DESCS;
    wmi_svc_desc_init(c->gen_desc, WMI_GEN_DESCS);
    wmi_svc_desc_init(c->rsv_desc, WMI_RSV_DESCS);
    c->log_desc = static_cast<wmi_evt_buf *>(wmi_mem_alloc(WMI_LOG_DESCS * sizeof(wmi_evt_buf)));
    wmi_svc_desc_init(c->log_desc, WMI_LOG_DESCS);
    for (uint32_t i = 0; i < WMI_EVT_CLASSES; i++)
        c->cls[i] = wmi_evt_class{wmi_svc_class_limits[i], 0};
    c->gen_budget = WMI_GEN_DESCS;

    /* The host reads these buffers by DMA: they come from the soc arena,
     * whose memory the region table maps for the copy engines. */
    c->gen_bufs = static_cast<uint8_t *>(
        cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WMI_GEN_DESCS * WMI_EVT_BUF_BYTES, 64));
    for (uint32_t i = 0; i < WMI_GEN_DESCS; i++) {
        uint8_t *buf = c->gen_bufs + i * WMI_EVT_BUF_BYTES;
        c->gen_desc[i].data = buf + 8;
        c->gen_desc[i].payload = buf + 12;
        c->gen_desc[i].offset = 8;  /* room for HTC's header in front */
        c->gen_desc[i].w14 = (uint16_t)(WMI_EVT_BUF_BYTES << 4);
    }

    c->ep_ctrl = WMI_EP_NOT_CONNECTED;
    c->ep_diag = WMI_EP_NOT_CONNECTED;
    c->ep_dbg = WMI_EP_NOT_CONNECTED;
    kora_mutex_init(&c->evt_mutex);

    wmi_svc_service_init(&c->svc[0], WMI_CONTROL_SVC, 0);
    wmi_svc_service_init(&c->svc[1], WMI_CONTROL_SVC_DIAG, WMI_SVC_CREDIT_CLASS);
    wmi_svc_service_init(&c->svc[2], WMI_CONTROL_SVC_DBG, WMI_SVC_CREDIT_CLASS);
    c->ctrl_block = wmi_mem_alloc(WMI_SVC_CTRL_BLOCK_BYTES);
    memset(c->ctrl_block, 0, WMI_SVC_CTRL_BLOCK_BYTES);
    g_wmi_svc_ctrl_block = c->ctrl_block;
    g_wmi_svc_ctrl_word = 13;
    c->blk56 = wmi_mem_alloc(WMI_SVC_BLK56_BYTES);
    memset(c->blk56, 0, WMI_SVC_BLK56_BYTES);
    kora_mutex_init(&c->svc_mutex);
    return c;
}

/*
 * The host posts commands into buffers HTC holds until set-up completes and
 * then gives to the WMI endpoint; without them the host's first command
 * would find no room on the pipe.
 */
static hif_nbuf *wmi_svc_cmd_descs;
static uint8_t *wmi_svc_cmd_store;
static uint32_t wmi_svc_cmd_store_bytes;

static void wmi_svc_cmd_rx_bufs_give(void)
{
    htc_instance *inst = htc_instance_get(0);
    if (inst == nullptr)
        return;
    uint32_t size = inst->rx_buf_size ? inst->rx_buf_size : WMI_CMD_RX_DEFAULT_SIZE;
    uint32_t store_bytes = size + WMI_CMD_RX_ALIGN_PAD;
    /* Taken once for the life of the image: each WLAN start hands the same
     * buffers to its HTC instance again (the engines that held them before
     * were torn down with the last WLAN stop). */
    hif_nbuf *&descs = wmi_svc_cmd_descs;
    uint8_t *&store = wmi_svc_cmd_store;
    uint32_t &store_size = wmi_svc_cmd_store_bytes;
    if (descs == nullptr || store_size != store_bytes) {
        descs = static_cast<hif_nbuf *>(wmi_mem_alloc(WMI_CMD_RX_BUFS * sizeof(hif_nbuf)));
        store = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WMI_CMD_RX_BUFS * store_bytes, 64));
        store_size = store_bytes;
    }
    hif_nbuf *head = nullptr;
    for (uint32_t i = WMI_CMD_RX_BUFS; i-- > 0;) {
        htc_nbuf_init(&descs[i], store + i * store_bytes, (uint16_t)store_bytes, 0);
        descs[i].next = head;
        head = &descs[i];
    }
    wmi_svc_cmd_rx_bufs = WMI_CMD_RX_BUFS;
    htc_return_buffers(0, 0, head);
}

void wmi_svc_init(void *wlan_ctx_p)
{
    wmi_svc_owner_rec.wlan_ctx = wlan_ctx_p;
    wmi_svc_owner_rec.zero = 0;
    if (g_wmi_svc_ctx == nullptr) {
        g_wmi_svc_ctx = wmi_svc_ctx_create();
        plat_timer_init(&wmi_recovery_test.timer, recovery_delay_timer_handle, 0);
        /* The command parser's table of per-field entries. */
        wmi_tlv_parsed_tbl_setup();
    }
    /* Each WLAN start creates HTC instance 0 anew: link the services to it
     * and hand it the command buffers.  Without HTC (a WLAN layer brought
     * up alone) there is nothing to link to. */
    if (htc_instance_get(0) != nullptr) {
        for (uint32_t i = 0; i < 3; i++) {
            g_wmi_svc_ctx->svc[i].flags = 0;
            htc_service_register(0, &g_wmi_svc_ctx->svc[i]);
        }
        g_wmi_svc_ctx->ep_ctrl = g_wmi_svc_ctx->ep_diag = g_wmi_svc_ctx->ep_dbg = WMI_EP_NOT_CONNECTED;
        wmi_svc_cmd_rx_bufs_give();
    }
    /* The event back-pressure filter sees every event before it is queued:
     * the offload manager's hook list holds it. */
    g_wmi_svc_wlan_ops.event_hook_register(WAL_HIF_PRIO_HOOK_NAME, wmi_event_send_hook);
    wmi_register_dispatch_table(&wmi_svc_echo_tbl);
    wmi_register_dispatch_table(&wmi_svc_recovery_tbl);
    /* The device marks the service attached and keeps its owner record. */
    g_wmi_svc_wlan_ops.attach(wlan_ctx_p, &wmi_svc_owner_rec);
}

void wmi_svc_reset(void)
{
    g_wmi_svc_ctx = nullptr;
    g_wmi_svc_ctrl_block = nullptr;
    g_wmi_svc_ctrl_word = 0;
    wmi_svc_cmd_rx_bufs = 0;
    wmi_svc_cmd_descs = nullptr;
    wmi_svc_cmd_store = nullptr;
    wmi_svc_cmd_store_bytes = 0;
    wmi_svc_owner_rec = wmi_svc_owner{};
    wmi_recovery_test.type = 0;
    wmi_recovery_test.fired = 0;
    wmi_recovery_test.value = 0;
}

uint32_t wmi_svc_cmd_rx_buf_count(void)
{
    return wmi_svc_cmd_rx_bufs;
}

/* ---- commands ------------------------------------------------------------------- */

/* The first TLV's value when it carries at least need bytes, else null. */
static const uint8_t *wmi_svc_first_tlv(const wmi_parsed_ent *tlvs, uint32_t len, uint32_t need)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr || len < 4 + need)
        return nullptr;
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    if ((get_le32(hdr) & 0xFFFFu) < need)
        return nullptr;
    return hdr + 4;
}

void wlan_wmi_echo_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id;
    /* The value is host input: a TLV too short to hold it is dropped, not
     * read past. */
    const uint8_t *v = wmi_svc_first_tlv(tlvs, len, 4);
    if (v == nullptr) {
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR, "wmi echo: short command dropped, len %d", len);
        return;
    }
    uint32_t value = get_le32(v);
    wmi_evt_buf *evt = wmi_event_alloc(3, 8);
    if (evt == nullptr)
        return;
    put_le32(evt->payload, 0x00360004u);
    put_le32(evt->payload + 4, value);
    wmi_event_send(evt, WMI_ECHO_EVENTID, 8);
}

static wmi_recovery_rssi g_wmi_recovery_rssi;

wmi_recovery_rssi *wmi_recovery_rssi_get(void) { return &g_wmi_recovery_rssi; }

int wmi_recovery_rssi_arm(uint32_t flags, const uint8_t thresh[2])
{
    wmi_recovery_rssi &m = g_wmi_recovery_rssi;
    if (m.count >= WMI_RECOVERY_RSSI_CLIENTS)
        return -1;
    wmi_recovery_rssi_client &c = m.clients[m.count++];
    c.flags = flags & (WMI_RECOVERY_RSSI_LOW | WMI_RECOVERY_RSSI_HIGH);
    c.thresh[0] = thresh[0];
    c.thresh[1] = thresh[1];
    return 0;
}

/* One shot: the first crossing disarms that threshold in every client.  A
 * crossing disarms, so the flags are read afresh for each client. */
void wmi_recovery_rssi_disarm(uint32_t which)
{
    wmi_recovery_rssi &m = g_wmi_recovery_rssi;
    for (uint32_t i = 0; i < m.count; i++)
        m.clients[i].flags &= ~which;
}

void wmi_recovery_rssi_update(int32_t rssi)
{
    wmi_recovery_rssi &m = g_wmi_recovery_rssi;
    for (uint32_t i = 0; i < m.count; i++) {
        wmi_recovery_rssi_client *c = &m.clients[i];
        if ((c->flags & WMI_RECOVERY_RSSI_LOW) && rssi <= (int32_t)c->thresh[0])
            wmi_recovery_rssi_disarm(WMI_RECOVERY_RSSI_LOW);
        if ((c->flags & WMI_RECOVERY_RSSI_HIGH) && rssi >= (int32_t)c->thresh[1])
            wmi_recovery_rssi_disarm(WMI_RECOVERY_RSSI_HIGH);
    }
}

void wmi_recovery_rssi_reset(void) { g_wmi_recovery_rssi = wmi_recovery_rssi{}; }

void wmi_dbglog_observer_set(wmi_dbglog_observer_t fn) { __atomic_store_n(&wmi_dbglog_observer, fn, __ATOMIC_RELEASE); }

void wmi_flush_observer_set(wmi_flush_observer_t fn) { __atomic_store_n(&wmi_flush_observer, fn, __ATOMIC_RELEASE); }

/* ---- the recovery test --------------------------------------------------------- */

/* The host's recovery test (0x1D008) carries a type and a value:
 *  - RSSI low or high arms a one-shot client on the threshold byte in the
 *    value, here and (through the WLAN layer's table) on the RSSI monitor
 *    of every station vdev;
 *  - assert-now stops the target at once with the test's own record;
 *  - the multi-link types set what a partner chip's failure does to this
 *    one (the WLAN layer hands the mode to the WAL soc);
 *  - any other type arms the delay timer for value seconds (all ones: the
 *    current time in milliseconds), whose expiry records that it fired
 *    and, for the delayed assert, stops the target with its record.
 * The type is kept for the timer and its expiry; nothing else of the
 * command is.
 *
 * The command runs on the thread its table names ("WLAN RT0"), and the
 * delay timer belongs to that thread, so its expiry runs there too.  The
 * RSSI clients' list is that thread's as well: the monitor's crossings,
 * which the WLAN layer delivers there, disarm it without a lock; only the
 * host's next request arms a side again. */
void recovery_delay_timer_handle(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    wmi_recovery_test.fired = 1;
    if (wmi_recovery_test.type != WMI_RECOVERY_TEST_DELAYED_ASSERT)
        return;
    WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR, "wmi recovery test: delayed assert after %d", wmi_recovery_test.value);
    uint32_t type = wmi_recovery_test.type;
    A_ASSERT_SRC_AT(type != WMI_RECOVERY_TEST_DELAYED_ASSERT, "wlan_wmi", 1697);
}

void _wmi_set_recovery_test_params(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id;
    const uint8_t *v = wmi_svc_first_tlv(tlvs, len, 8);
    if (v == nullptr) {
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR, "wmi recovery test: short command dropped, len %d", len);
        return;
    }
    uint32_t type = get_le32(v);
    uint32_t value = get_le32(v + 4);
    wmi_recovery_test.type = type;
    wmi_recovery_test.fired = 0;
    switch (type) {
    case WMI_RECOVERY_TEST_RSSI_LOW: {
        const uint8_t th[2] = {(uint8_t)value, 0};
        (void)wmi_recovery_rssi_arm(WMI_RECOVERY_RSSI_LOW, th);
        g_wmi_svc_wlan_ops.recovery_rssi_monitor_arm(WMI_RECOVERY_RSSI_LOW, (uint8_t)value);
        return;
    }
    case WMI_RECOVERY_TEST_RSSI_HIGH: {
        const uint8_t th[2] = {0, (uint8_t)value};
        (void)wmi_recovery_rssi_arm(WMI_RECOVERY_RSSI_HIGH, th);
        g_wmi_svc_wlan_ops.recovery_rssi_monitor_arm(WMI_RECOVERY_RSSI_HIGH, (uint8_t)value);
        return;
    }
    case WMI_RECOVERY_TEST_ASSERT_NOW:
        /* The host asked for a crash: this stop is the command's effect. */
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR, "wmi recovery test: assert injected by host");
        A_ASSERT_SRC_AT(type != WMI_RECOVERY_TEST_ASSERT_NOW, "wlan_wmi", 1748);
        return;
    case WMI_RECOVERY_TEST_MLO_MODE1:
    case WMI_RECOVERY_TEST_MLO_MODE1_ALT:
        g_wmi_svc_wlan_ops.mlo_recovery_mode_set(type);
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO, "wal_mlo_recovery recovery mode set to mlo mode1 recovery");
        return;
    case WMI_RECOVERY_TEST_MLO_MODE2:
        g_wmi_svc_wlan_ops.mlo_recovery_mode_set(type);
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO, "wal_mlo_recovery recovery mode set to mlo mode2 recovery");
        return;
    case WMI_RECOVERY_TEST_MLO_CRASH_ALL:
        g_wmi_svc_wlan_ops.mlo_recovery_mode_set(type);
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO,
                 "wal_mlo_recovery no recovery mode for fw all partner chip will crash");
        return;
    default:
        break;
    }
    if (value == 0xFFFFFFFFu)
        value = (uint32_t)cmnos_time_ms();
    wmi_recovery_test.value = value;
    cmnos_timer_disarm(&wmi_recovery_test.timer);
    cmnos_timer_arm(&wmi_recovery_test.timer, (uint64_t)value * 1000u, 0);
}

const wmi_recovery_test_rec *wmi_recovery_test_get(void)
{
    return &wmi_recovery_test;
}

/* ---- events for others ---------------------------------------------------------- */

static bool wmi_svc_class_has_buffer(uint32_t cls)
{
    return (cls >= 2 && cls <= 6) || cls == 8;
}

void wlan_wmi_send_evt_from_msg(void *ignored, void *msg, uint16_t len)
{
    (void)ignored;
    if (msg == nullptr || len < 8) {
        cmnos_error_trace_record();
        return;
    }
    const uint8_t *m = static_cast<const uint8_t *>(msg);
    uint32_t evt_id = get_le32(m);
    uint32_t evt_len = (uint32_t)m[4] | (uint32_t)m[5] << 8;
    uint32_t cls = (uint32_t)m[6] | (uint32_t)m[7] << 8;
    if (cls < 2 || cls > 8)
        cmnos_error_trace_record();
    /* Only classes with a buffer of their own can carry a copy, and the
     * copy must fit that buffer and come from inside the message. */
    wmi_evt_buf *evt = nullptr;
    if (wmi_svc_class_has_buffer(cls) && evt_len <= WMI_EVT_PAYLOAD_MAX && evt_len <= (uint32_t)len - 8)
        evt = wmi_event_alloc(cls, evt_len);
    if (evt == nullptr) {
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR, "WMI handle send WMI evt msg fail, evt_id:0x%x, evt_len:0x%x\n",
                 evt_id, evt_len);
        return;
    }
    memcpy(evt->payload, m + 8, evt_len);
    wmi_event_send(evt, evt_id, evt_len);
}

void wlan_wmi_send_dbg_ind(uint32_t value)
{
    wmi_evt_buf *evt = wmi_event_alloc(4, 12);
    if (evt == nullptr)
        return;
    put_le32(evt->payload, 0x04350008u);
    put_le32(evt->payload + 4, 0);
    put_le32(evt->payload + 8, value);
    wmi_event_send(evt, WMI_DEBUG_MESG_EVENTID, 12);
}

uint32_t wlan_wmi_svc_msg_size(uint32_t pdev)
{
    static const uint32_t svc_of_pdev[3] = {WMI_CONTROL_SVC, WMI_CONTROL_SVC_WMAC1, WMI_CONTROL_SVC_WMAC2};
    if (pdev > 2) {
        cmnos_error_trace_record();
        return WMI_SVC_MSG_SIZE_DEFAULT;
    }
    int pipe = genpipe_lookup(svc_of_pdev[pdev], 1);
    if (pipe < 0) {
        cmnos_error_trace_record();
        return WMI_SVC_MSG_SIZE_DEFAULT;
    }
    return genpipe_pipe_max_msg((uint32_t)pipe);
}

/* ---- the binary log's events ------------------------------------------------------ */

static void wmi_dbglog_evt_done(void *arg, uint32_t status)
{
    (void)status;
    wlan_log_done_fn_t fn = __atomic_load_n(&wmi_dbglog_done_fn, __ATOMIC_ACQUIRE);
    if (fn)
        fn(static_cast<wlan_log_buf_desc *>(arg));
}

static_assert(WMI_TLV_TAG_DBGLOG_ARRAY == WLAN_BINLOG_TLV_TAG, "the log event's TLV is the buffer's");

void wmi_dbglog_event(wlan_log_done_fn_t done, wlan_log_buf_desc *desc, uint32_t bytes, uint32_t dropped)
{
    if (desc == nullptr || desc->buf == nullptr) {
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR, "Returning from wmi_dbglog_event :BUFCTX NULL");
        return;
    }
    uint32_t h = desc->hdr_words;
    /* The two headers go in the reserved words just before the records;
     * nothing of the log is copied. */
    if (h < 2 || bytes < 4 * h) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t n = bytes - 4 * h;
    binlog_buf_seal(desc->buf, h, bytes, dropped);
    wmi_dbglog_call c = {done, desc, bytes, dropped};
    wmi_dbglog_observer_t fn = __atomic_load_n(&wmi_dbglog_observer, __ATOMIC_ACQUIRE);
    if (fn)
        fn(&c);
    /* Before the service exists there is no host to tell; a line in the
     * log itself would only fill the buffers it cannot send. */
    if (g_wmi_svc_ctx == nullptr)
        return;
    wmi_evt_buf *evt = wmi_event_alloc(WMI_EVT_CLASS_LOG, 0);
    if (evt == nullptr) {
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR, "wmi_dbglog_event, event NULL");
        return;
    }
    __atomic_store_n(&wmi_dbglog_done_fn, done, __ATOMIC_RELEASE);
    evt->data = reinterpret_cast<uint8_t *>(&desc->buf[h - 2]);
    evt->comp_cb = wmi_dbglog_evt_done;
    evt->comp_arg = desc;
    wmi_event_send(evt, WMI_DBGLOG_EVENTID, (n + 11) & ~3u);
}

#define WMI_DBG_MESG_FATAL_LEN 52u
#define WMI_DBG_MESG_HEADROOM 12u
#define WMI_DBG_MESG_STALL 6u
#define WMI_DBG_MESG_CAL_FAILURE 10u

static void wmi_dbg_mesg_done(void *arg, uint32_t status)
{
    (void)status;
    wlan_log_flush_complete_done((uint32_t)(uintptr_t)arg);
}

void _wmi_debug_log_fatal_event(uint32_t code, uint8_t *buf)
{
    wmi_evt_buf *evt = buf ? wmi_event_alloc(WMI_EVT_CLASS_LOG, WMI_DBG_MESG_FATAL_LEN) : nullptr;
    if (evt == nullptr) {
        if (g_wmi_svc_ctx != nullptr)
            WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR, "_wmi_debug_log_fatal_event, event NULL");
        wlan_log_flush_complete_done(0);
        return;
    }
    /* Built in place behind the headroom HTC and WMI write into; the stall
     * and calibration words are the caller's, left as its buffer holds
     * them. */
    uint8_t *p = buf + WMI_DBG_MESG_HEADROOM;
    put_le32(p + 0, 0x01900004u);
    put_le32(p + 4, code == 0 ? 0 : 0x1000u + code);
    put_le32(p + 8, 0x00120018u);
    put_le32(p + 12, 0x02A90014u);
    put_le32(p + 36, 0x0012000Cu);
    put_le32(p + 40, 0x040D0008u);
    if (code == WMI_DBG_MESG_STALL)
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR,
                 "wlan_debug_mesg_flush_compete stall_type:%d vdev_bmap:%d reason_code1:%d reason_code2:%d",
                 get_le32(p + 20), get_le32(p + 16), get_le32(p + 24), get_le32(p + 28));
    if (code == WMI_DBG_MESG_CAL_FAILURE)
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_ERR,
                 "WMITLV_TAG_STRUC_wmi_debug_mesg_fw_cal_failure                           we got values calType:%d "
                 "calFailureReasonCode:%d",
                 get_le32(p + 44), get_le32(p + 48));
    evt->data = p;
    evt->comp_cb = wmi_dbg_mesg_done;
    evt->comp_arg = reinterpret_cast<void *>((uintptr_t)code);
    wmi_event_send(evt, WMI_DEBUG_MESG_FLUSH_COMPLETE_EVENTID, WMI_DBG_MESG_FATAL_LEN);
}

void wlan_debug_mesg_flush_complete(uint32_t reason, uint8_t *evt_buf)
{
    uint32_t wire = reason == 0 ? 0 : 0x1000u + reason;
    wmi_flush_observer_t fn = __atomic_load_n(&wmi_flush_observer, __ATOMIC_ACQUIRE);
    if (fn)
        fn(reason, wire);
    _wmi_debug_log_fatal_event(reason, evt_buf);
}

void wlan_debug_mesg_flush_compete(const uint32_t *info)
{
    uint32_t len = info ? 36u : 8u;
    wmi_evt_buf *evt = wmi_event_alloc(2, len);
    if (evt == nullptr)
        return;
    uint8_t *p = evt->payload;
    put_le32(p, 0x01900004u);
    put_le32(p + 4, 0x1006u);
    if (info) {
        put_le32(p + 8, 0x00120018u);
        put_le32(p + 12, 0x02A90014u);
        for (uint32_t i = 0; i < 5; i++)
            put_le32(p + 16 + 4 * i, info[i]);
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO,
                 "wlan_debug_mesg_flush_compete stall_type:%d vdev_bmap:%d reason_code1:%d reason_code2:%d", info[1],
                 info[0], info[2], info[3]);
    }
    wmi_event_send(evt, WMI_DEBUG_MESG_FLUSH_COMPLETE_EVENTID, len);
}
