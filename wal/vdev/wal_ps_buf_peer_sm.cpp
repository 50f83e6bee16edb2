/*
 * The buffered-peer machine of the access point's power save (see
 * wal_ps_buf_peer_sm.h): its state rows, entries, exits and event
 * handlers.  Everything runs on the thread that owns the pdev.
 */
#include "wal/wal_ps_buf_peer_sm.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/util/sm.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_vdev.h"

uint8_t wal_ps_buf_peer_debug;

namespace {

/* The machine's module number, event pool and longest event data. */
constexpr uint16_t kSmModule = 11;
constexpr uint32_t kSmPool = 10;
constexpr uint32_t kLogModule = 9;
constexpr uint32_t kLogInfo = 3;

/* vdev id << 16 | AID, as the service's lines name a station. */
uint32_t who(const wal_ps_buf_peer *c) { return (c->vdev != nullptr ? (uint32_t)c->vdev->vdev_id : 0u) << 16 | c->aid; }

sm_obj *g_sm;

/* Registrations: awake, the station's frames and excess retries; asleep,
 * also its enqueues, More Data and send completions; paused, its frames
 * and More Data. */
constexpr uint32_t kEvActive = WAL_PS_BUF_EV_RX | WAL_PS_BUF_EV_EXCESS_RETRY;
constexpr uint32_t kEvSleep = WAL_PS_BUF_EV_ENQ | WAL_PS_BUF_EV_RX | WAL_PS_BUF_EV_MORE_DATA |
                              WAL_PS_BUF_EV_SEND_COMPLETE | WAL_PS_BUF_EV_EXCESS_RETRY;
constexpr uint32_t kEvPaused = WAL_PS_BUF_EV_RX | WAL_PS_BUF_EV_MORE_DATA;

wal_ps_buf_peer *ctx_of(void *arg) { return static_cast<wal_ps_buf_peer *>(arg); }

uint32_t now_ms(void)
{
    const uint32_t t = (uint32_t)cmnos_time_ms();
    return t != 0 ? t : 1u;
}

bool was_asleep(const wal_ps_buf_peer *c)
{
    const uint8_t prev = sm_hdr_prev(c->sm_hdr);
    return prev == WAL_PS_BUF_PEER_ST_SLEEP || prev == WAL_PS_BUF_PEER_ST_PAUSED;
}

void set_qcache_pause(wal_ps_buf_peer *c, bool on)
{
    qcache_peer *q = c->peer->sw_peer_id != WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer(c->peer->sw_peer_id) : nullptr;
    if (q == nullptr || q->peer != c->peer)
        return;
    const uint32_t f = q->qpeer_flags;
    q->qpeer_flags = on ? f | QPEER_F_PS_PAUSED : f & ~QPEER_F_PS_PAUSED;
}

/* Falling asleep from awake: the vdev counts one more sleeper, the
 * station's service starts afresh and its waiting time follows its
 * frames. */
void doze_begin(wal_ps_buf_peer *c)
{
    c->flags &= ~WAL_PS_BUF_F_SERVICE;
    c->flags |= WAL_PS_BUF_F_IN_PS;
    wal_ps_buf_peer_mark(c, true);
    (void)wal_ps_ap_ml_update_ps_state(c->peer, 1);
    wal_ps_ap_sleep_sta_inc(c->vdev);
    c->act_ms = now_ms();
    wal_ps_buf_peer_sync_tim(c);
}

void active_entry(void *arg)
{
    wal_ps_buf_peer *c = ctx_of(arg);
    const bool asleep = was_asleep(c);
    c->flags &= ~(WAL_PS_BUF_F_IN_PS | WAL_PS_BUF_F_SERVICE);
    c->trig_seen = 0;
    (void)wal_ps_ap_ml_update_ps_state(c->peer, 0);
    if (!asleep) {
        /* The start: an awake station's frames and excess retries. */
        if (!c->detaching)
            wal_ps_buf_peer_set_events(c, kEvActive);
        return;
    }
    wal_ps_buf_peer_set_tim(c, false);
    wal_ps_buf_peer_mark(c, false);
    c->wait_ms = 0;
    c->act_ms = 0;
    if (c->detaching) {
        /* The deletion releases the TIDs and the registrations. */
        wal_ps_buf_peer_set_events(c, 0);
    } else {
        wal_ps_buf_peer_set_events(c, kEvActive);
        (void)wal_peer_tx_unpause_tids(c->peer, WAL_PS_AP_PAUSE_MODULE, WAL_TX_PAUSE_TIDS_ALL, nullptr, 0);
    }
    wal_ps_ap_sleep_sta_dec(c->vdev);
}

void sleep_entry(void *arg)
{
    wal_ps_buf_peer *c = ctx_of(arg);
    wal_ps_buf_peer_set_events_pause(c, kEvSleep, WAL_TX_PAUSE_TIDS_ALL);
    if (!was_asleep(c))
        doze_begin(c);
}

void paused_entry(void *arg)
{
    wal_ps_buf_peer *c = ctx_of(arg);
    const bool blocks = (c->uapsd & WAL_PS_BUF_CFG_PAUSE_BLOCKS) != 0;
    c->uapsd = blocks ? c->uapsd | WAL_PS_BUF_CFG_BLOCKED : c->uapsd & ~WAL_PS_BUF_CFG_BLOCKED;
    set_qcache_pause(c, true);
    wal_ps_buf_peer_set_events_pause(c, kEvPaused, blocks ? WAL_PS_BUF_PAUSED_BLOCK_TIDS : 0u);
    /* A station that falls asleep while its service is paused is a
     * sleeper all the same: counted, marked and announced. */
    if (!was_asleep(c))
        doze_begin(c);
}

void paused_exit(void *arg)
{
    wal_ps_buf_peer *c = ctx_of(arg);
    c->uapsd &= ~WAL_PS_BUF_CFG_BLOCKED;
    set_qcache_pause(c, false);
}

uint8_t data_byte(uint16_t len, const void *data)
{
    return len >= 1 && data != nullptr ? *static_cast<const uint8_t *>(data) : (uint8_t)0;
}

/* The PM of event 0; an event without its data reads awake. */
uint32_t pm_of(uint16_t len, const void *data)
{
    wal_ps_buf_peer_pm pm{};
    if (len >= sizeof pm && data != nullptr)
        memcpy(&pm, data, sizeof pm);
    return pm.pm != 0 ? 1u : 0u;
}

/* A multi-link station's change of its Power Management bit goes to its
 * primary link first. */
void ml_forward(wal_ps_buf_peer *c, uint16_t len, const void *data)
{
    wal_ps_buf_peer_pm pm{};
    if (len >= sizeof pm && data != nullptr)
        memcpy(&pm, data, sizeof pm);
    if (wal_ps_ap_ml_of(c->peer, nullptr) != nullptr)
        (void)wal_ps_ap_ml_pm_forward(c->peer, pm.pm != 0 ? 1u : 0u, pm.origin);
}

void pause_note(wal_ps_buf_peer *c, uint16_t len, const void *data)
{
    c->uapsd |= WAL_PS_BUF_CFG_PAUSE_REQ;
    if (data_byte(len, data))
        c->uapsd |= WAL_PS_BUF_CFG_PAUSE_BLOCKS;
    else
        c->uapsd &= ~WAL_PS_BUF_CFG_PAUSE_BLOCKS;
}

void resume_note(wal_ps_buf_peer *c, uint16_t len, const void *data)
{
    c->uapsd &= ~WAL_PS_BUF_CFG_PAUSE_REQ;
    if (data_byte(len, data))
        c->uapsd |= WAL_PS_BUF_CFG_RESUME;
    else
        c->uapsd &= ~WAL_PS_BUF_CFG_RESUME;
}

}  // namespace

int wal_ps_buf_peer_state_active_event(void *arg, uint16_t event, uint16_t len, void *data)
{
    wal_ps_buf_peer *c = ctx_of(arg);
    switch (event) {
    case WAL_PS_BUF_PEER_EVT_PM:
        ml_forward(c, len, data);
        if (pm_of(len, data)) {
            const uint8_t next =
                (c->uapsd & WAL_PS_BUF_CFG_PAUSE_REQ) ? WAL_PS_BUF_PEER_ST_PAUSED : WAL_PS_BUF_PEER_ST_SLEEP;
            if (wal_ps_buf_peer_debug)
                WLAN_LOG(kLogModule,
                         kLogInfo,
                         "PS_STATE_CHANGE wal_ps_buf_peer_state_active_event next state is sleep, next_state = %d "
                         "vdev_id | assoc_id = %x peer_enabled = %d",
                         next,
                         who(c),
                         1u);
            wal_ps_buf_peer_sm_change(c, next);
        }
        return 1;
    case WAL_PS_BUF_PEER_EVT_PAUSE: pause_note(c, len, data); return 1;
    case WAL_PS_BUF_PEER_EVT_RESUME: resume_note(c, len, data); return 1;
    case WAL_PS_BUF_PEER_EVT_TRIGGER:
    case WAL_PS_BUF_PEER_EVT_SP_REQ: return 1;
    default: return 0;
    }
}

namespace {

wal_ps_buf_peer_trig trig_of(uint16_t len, const void *data)
{
    wal_ps_buf_peer_trig t{};
    if (data != nullptr)
        memcpy(&t, data, len < sizeof t ? len : sizeof t);
    return t;
}

}  // namespace

int wal_ps_buf_peer_state_sleep_doze_event(void *arg, uint16_t event, uint16_t len, void *data)
{
    wal_ps_buf_peer *c = ctx_of(arg);
    switch (event) {
    case WAL_PS_BUF_PEER_EVT_PM:
        ml_forward(c, len, data);
        if (!pm_of(len, data)) {
            if (wal_ps_buf_peer_debug)
                WLAN_LOG(kLogModule,
                         kLogInfo,
                         "PS_STATE_CHANGE wal_ps_buf_peer_state_sleep_doze_event next state is active vdev_id | "
                         "assoc_id = %d peer_enabled = %d",
                         who(c),
                         1u);
            wal_ps_buf_peer_sm_change(c, WAL_PS_BUF_PEER_ST_ACTIVE);
        }
        return 1;
    case WAL_PS_BUF_PEER_EVT_SEND_COMPLETE: {
        wal_ps_buf_peer_sendc s{};
        if (data != nullptr)
            memcpy(&s, data, len < sizeof s ? len : sizeof s);
        wal_ps_buf_peer_send_complete(c, &s);
        return 1;
    }
    case WAL_PS_BUF_PEER_EVT_SENDN_COMPLETE: wal_ps_buf_peer_sendn_complete(c); return 1;
    case WAL_PS_BUF_PEER_EVT_TRIGGER: {
        const wal_ps_buf_peer_trig t = trig_of(len, data);
        wal_ps_buf_peer_trigger(c, &t);
        return 1;
    }
    case WAL_PS_BUF_PEER_EVT_SP_REQ: {
        const wal_ps_buf_peer_trig t = trig_of(len, data);
        if (c->uapsd >> 8 & 0xFFu)
            wal_ps_buf_peer_sp_start(c, t.time_ms);
        c->act_ms = now_ms();
        return 1;
    }
    case WAL_PS_BUF_PEER_EVT_PAUSE:
        pause_note(c, len, data);
        wal_ps_buf_peer_sm_change(c, WAL_PS_BUF_PEER_ST_PAUSED);
        return 1;
    case WAL_PS_BUF_PEER_EVT_QUIET: return 1;
    default: return 0;
    }
}

int wal_ps_buf_peer_state_paused_event(void *arg, uint16_t event, uint16_t len, void *data)
{
    wal_ps_buf_peer *c = ctx_of(arg);
    switch (event) {
    case WAL_PS_BUF_PEER_EVT_PM:
        if (!pm_of(len, data))
            wal_ps_buf_peer_sm_change(c, WAL_PS_BUF_PEER_ST_ACTIVE);
        return 1;
    case WAL_PS_BUF_PEER_EVT_RESUME:
        resume_note(c, len, data);
        wal_ps_buf_peer_sm_change(c, WAL_PS_BUF_PEER_ST_SLEEP);
        return 1;
    case WAL_PS_BUF_PEER_EVT_UNBLOCK:
        c->uapsd &= ~WAL_PS_BUF_CFG_BLOCKED;
        (void)wal_peer_tx_unpause_tids(c->peer, WAL_PS_AP_PAUSE_MODULE, WAL_TX_PAUSE_TIDS_ALL, nullptr, 0);
        return 1;
    default: return 0;
    }
}

namespace {

const sm_state_row k_rows[] = {
    {WAL_PS_BUF_PEER_ST_ACTIVE, active_entry, nullptr, wal_ps_buf_peer_state_active_event},
    {WAL_PS_BUF_PEER_ST_SLEEP, sleep_entry, nullptr, wal_ps_buf_peer_state_sleep_doze_event},
    {WAL_PS_BUF_PEER_ST_PAUSED, paused_entry, paused_exit, wal_ps_buf_peer_state_paused_event},
};
const sm_desc k_desc = {WAL_PS_BUF_PEER_ST_ACTIVE, 3, k_rows};

/* The framework's log record: who, the state flags and the
 * configuration. */
void trace_info(void *arg, sm_trace_rec *rec)
{
    const wal_ps_buf_peer *c = ctx_of(arg);
    rec->vdev_id = c->vdev != nullptr ? (int32_t)c->vdev->vdev_id : -1;
    rec->extra = wal_ps_buf_peer_log_word(c);
    rec->extra2 = c->flags;
    rec->extra3 = c->uapsd;
}

}  // namespace

sm_obj *wal_ps_buf_peer_sm_create(void)
{
    if (g_sm == nullptr)
        g_sm = sm_create(kSmPool, WAL_PS_BUF_PEER_EVT_MAX_BYTES, kSmModule, &k_desc, nullptr, trace_info);
    return g_sm;
}

void wal_ps_buf_peer_sm_forget(void) { g_sm = nullptr; }

void wal_ps_buf_peer_sm_start(wal_ps_buf_peer *ctx)
{
    sm_event_hdr_init(wal_ps_buf_peer_sm_create(), &ctx->sm_hdr);
    active_entry(ctx);
}

void wal_ps_buf_peer_sm_dispatch(wal_ps_buf_peer *ctx, uint16_t event, uint16_t len, void *data)
{
    if (len > WAL_PS_BUF_PEER_EVT_MAX_BYTES)
        len = WAL_PS_BUF_PEER_EVT_MAX_BYTES;
    sm_dispatch(wal_ps_buf_peer_sm_create(), &ctx->sm_hdr, ctx, event, len, data);
}

void wal_ps_buf_peer_sm_change(wal_ps_buf_peer *ctx, uint8_t state)
{
    sm_state_change(wal_ps_buf_peer_sm_create(), &ctx->sm_hdr, ctx, state);
}

uint32_t wal_ps_buf_peer_sm_state(const wal_ps_buf_peer *ctx)
{
    /* During a change the entry already runs for the next state. */
    return (ctx->sm_hdr & SM_HDR_CHANGING) ? sm_hdr_next(ctx->sm_hdr) : sm_hdr_cur(ctx->sm_hdr);
}

uint32_t wal_ps_buf_peer_log_word(const wal_ps_buf_peer *ctx)
{
    const uint32_t vdev_id = ctx->vdev != nullptr ? ctx->vdev->vdev_id : 0u;
    const uint32_t sw = ctx->peer != nullptr ? ctx->peer->sw_peer_id & 0xFFFu : 0xFFFu;
    return (vdev_id & 0xFFu) << 24 | sw << 12 | (ctx->aid & 0xFFFu);
}
