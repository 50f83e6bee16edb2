/*
 * Transmit-beamforming sounding records (see sched_txbf.h).
 *
 * A record is filled from one stored CV report and is complete at once
 * (every stored report is rewritten to one column); it then takes one of
 * its peer's three slots.  Queued PPDUs reference it (busy count); it is
 * released when its lifetime passes and no PPDU uses it, when a newer
 * report of the same shape replaces it (stale while busy), or when its
 * peer goes away (orphaned while busy).  Its CV buffer follows it.
 */
#include "sched/sched_txbf.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"

// Keeps one beamforming context per MAC id in a static array and manages the life of the records
// in it. Records come from a pool and are chained on the context's list, against which a pointer
// is checked before it is released. A CV buffer is handed out through a small token of the same
// index, so both move together. Users take and return references under the context's lock; the
// last return, the sweep or the peer's cleanup then leads to sched_txbf_cbf_buf_free. Until a pdev
// is attached, sched_txbf_pdev_get finds no context and the buffer and record calls return early.
#define TXBF_LOG_MODULE 0x69u
#define TXBF_LOG_INFO 3u
#define TXBF_LOG_ERR 1u

#define SCHED_TXBF_PDEVS 3u
/* Pool flags of the records and of the CV buffers and tokens. */
#define SCHED_TXBF_REC_POOL_FLAGS 17u
#define SCHED_TXBF_CV_POOL_FLAGS 5u
#define SCHED_TXBF_TOKEN_BYTES 4u
#define SCHED_TXBF_CFG_WORD (100u | 40u << 16)
/* Expiry arithmetic: a 16-bit difference up to this is in the past. */
#define SCHED_TXBF_EXPIRY_WINDOW_MS 32768u

/* Debug command defaults and sub-commands. */
#define SCHED_TXBF_DBG_OPTION_BIT (1u << 20)
#define SCHED_TXBF_DBG_SET_OPTION 1u
#define SCHED_TXBF_DBG_SET_PARAM 2u
#define SCHED_TXBF_DBG_SET_EXPIRY 3u

sched_txbf_cfg g_sched_txbf_cfg;
static sched_txbf_pdev g_pdevs[SCHED_TXBF_PDEVS];

// Value-initialising first clears what is not listed below, such as the scheduler options and both
// lifetime overrides, where 0 leaves the peer's own lifetime in force.
void sched_txbf_cfg_reset(void)
{
    g_sched_txbf_cfg = sched_txbf_cfg{};
    g_sched_txbf_cfg.su_sounding = 1;
    g_sched_txbf_cfg.mu_sounding = 1;
    g_sched_txbf_cfg.expiry_on = 1;
    g_sched_txbf_cfg.bf_switch = 1;
    g_sched_txbf_cfg.sounding_option = 1;
    g_sched_txbf_cfg.cv_lead_ms = 5;
    static const uint32_t k_params[5] = {64, 64, 128, 256, 256};
    memcpy(g_sched_txbf_cfg.params, k_params, sizeof(k_params));
}

namespace {

// Runs the defaults during static initialisation. Static initialisers of other files may run
// earlier and still see all zeros.
struct cfg_init {
    cfg_init() { sched_txbf_cfg_reset(); }
} g_cfg_init;

uint32_t now16() { return (uint32_t)cmnos_time_ms() & 0xFFFFu; }

// Compares on a 16-bit circle, which holds across a wrap as long as lifetimes stay below 32768 ms.
// With expiry 65530 and now 4 the difference is 10, so the time has passed; with expiry 200 and
// now 100 it is 65436, still ahead. An expiry equal to now counts as passed.
bool expired(uint32_t expiry, uint32_t now) { return (uint16_t)(now - expiry) <= SCHED_TXBF_EXPIRY_WINDOW_MS; }

void set_field(uint32_t *w, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t m = ((1u << width) - 1u) << shift;
    *w = (*w & ~m) | ((v << shift) & m);
}

void set_state(sched_txbf_rec *r, uint32_t st) { set_field(&r->flags, SCHED_TXBF_F_STATE_SHIFT, 3, st); }

void set_busy(sched_txbf_rec *r, uint32_t n) { set_field(&r->flags, SCHED_TXBF_F_BUSY_SHIFT, 5, n); }

// Answers WAL_TXBF_POOL_ELEMS for anything that is not the start of a buffer. An offset of 4096
// gives 2, while 4100 is refused as no multiple of 2048.
uint32_t buf_index(const sched_txbf_pdev *c, const uint8_t *buf)
{
    const uint8_t *base = c->cv_pool->first;
    if (buf < base)
        return WAL_TXBF_POOL_ELEMS;
    const uint32_t off = (uint32_t)(buf - base);
    if (off % SCHED_TXBF_CV_BUF_BYTES != 0 || off / SCHED_TXBF_CV_BUF_BYTES >= WAL_TXBF_POOL_ELEMS)
        return WAL_TXBF_POOL_ELEMS;
    return off / SCHED_TXBF_CV_BUF_BYTES;
}

void link_rec(sched_txbf_pdev *c, sched_txbf_rec *r)
{
    r->next = nullptr;
    r->prev = c->tail;
    if (c->tail != nullptr)
        c->tail->next = r;
    else
        c->head = r;
    c->tail = r;
}

// Compares pointers and never reads r, so it can be asked about a record that may already be
// released.
bool on_list(const sched_txbf_pdev *c, const sched_txbf_rec *r)
{
    for (const sched_txbf_rec *x = c->head; x != nullptr; x = x->next)
        if (x == r)
            return true;
    return false;
}

/* Forgets the record in whatever slot of its owner still names it. */
void forget_in_owner(sched_txbf_rec *r)
{
    // Orphaning sets owner to null, so a record that outlives its peer does not lead back to it
    // here.
    auto *peer = static_cast<wal_peer *>(r->owner);
    if (wal_peer_txbf_of(peer) == nullptr)
        return;
    for (sched_txbf_rec *&s : wal_peer_txbf_of(peer)->slot)
        if (s == r)
            s = nullptr;
    if (wal_peer_txbf_of(peer)->cv_holder == r)
        wal_peer_txbf_of(peer)->cv_holder = nullptr;
}

}  // namespace

sched_txbf_pdev *sched_txbf_pdev_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= SCHED_TXBF_PDEVS)
        return nullptr;
    sched_txbf_pdev *c = &g_pdevs[pdev->mac_id];
    // The pdev field doubles as the attached mark, since attach writes it only once every pool
    // exists. The comparison also keeps another pdev with the same mac_id from getting this
    // context.
    return c->pdev == pdev ? c : nullptr;
}

uint32_t sched_txbf_pdev_attach(wal_pdev *pdev, uint32_t peer_limit)
{
    if (pdev == nullptr || pdev->mac_id >= SCHED_TXBF_PDEVS)
        return 3;
    /* A pdev attached again starts afresh. */
    sched_txbf_pdev *c = &g_pdevs[pdev->mac_id];
    *c = sched_txbf_pdev{};
    kora_mutex_init(&c->lock);
    c->rec_pool = wal_txbf_pool_create(sizeof(sched_txbf_rec), SCHED_TXBF_REC_POOL_FLAGS, 0);
    c->token_pool = wal_txbf_pool_create(SCHED_TXBF_TOKEN_BYTES, SCHED_TXBF_CV_POOL_FLAGS, 0);
    c->cv_pool = wal_txbf_pool_create(SCHED_TXBF_CV_BUF_BYTES, SCHED_TXBF_CV_POOL_FLAGS, 0);
    c->user_pool = pool_mgr_create(SCHED_TXBF_USER_REC_BYTES, SCHED_TXBF_USER_RECS, 0, 0, 0);
    c->sub_pool = pool_mgr_create(SCHED_TXBF_SUB_BYTES, SCHED_TXBF_SUB_RECS, 0, 0, 0);
    if (c->rec_pool == nullptr || c->token_pool == nullptr || c->cv_pool == nullptr || c->user_pool == nullptr ||
        c->sub_pool == nullptr) {
        *c = sched_txbf_pdev{};
        return 2;
    }
    c->pdev = pdev;
    c->cfg_word = SCHED_TXBF_CFG_WORD;
    c->peer_limit = peer_limit;
    return 0;
}

sched_txbf_pdev *sched_txbf_pdev_ensure(wal_pdev *pdev)
{
    // Attach must run only when no context is found, because it wipes the records, lent marks and
    // history of an existing one. The ring is primed afterwards, as its buffers come from the new
    // pools; the number lent is ignored.
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (c != nullptr || pdev == nullptr)
        return c;
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    if (sched_txbf_pdev_attach(pdev, ps != nullptr ? ps->max_sw_peer_id : 0u) != 0)
        return nullptr;
    (void)sched_txbf_ring_prime(pdev);
    return sched_txbf_pdev_get(pdev);
}

void sched_txbf_pdev_detach(wal_pdev *pdev)
{
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (c != nullptr)
        *c = sched_txbf_pdev{};
}

// Allocates from the token pool only. The token's position picks the CV buffer: token 3, at byte
// 12, stands for the buffer at byte 6144. Both pools therefore need the same number of elements,
// each in one block.
uint8_t *sched_txbf_cbf_buf_alloc(wal_pdev *pdev)
{
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (c == nullptr)
        return nullptr;
    auto *tok = static_cast<uint8_t *>(_pool_alloc(c->token_pool));
    if (tok == nullptr)
        return nullptr;
    const uint32_t idx = (uint32_t)(tok - c->token_pool->first) / SCHED_TXBF_TOKEN_BYTES;
    return c->cv_pool->first + idx * SCHED_TXBF_CV_BUF_BYTES;
}

void sched_txbf_token_release(wal_pdev *pdev, uint8_t *cv_buf)
{
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (c == nullptr || cv_buf == nullptr)
        return;
    const uint32_t idx = buf_index(c, cv_buf);
    if (idx >= WAL_TXBF_POOL_ELEMS) {
        cmnos_error_trace_record();
        return;
    }
    // The lent mark goes before the token, so the buffer's next taker does not find it still
    // marked as the ring's.
    sched_txbf_cv_buf_lent(c, cv_buf, 0);
    pool_mgr_free_to_pool(c->token_pool, c->token_pool->first + idx * SCHED_TXBF_TOKEN_BYTES);
}

uint64_t sched_txbf_cv_buf_bus(const uint8_t *buf)
{
    /* A buffer outside every memory region (a pool placed in an arena
     * without one) is reached by the baseband at its own address. */
    uint64_t bus = 0;
    if (!platform_virt_to_phys_ok((uint32_t)(uintptr_t)buf, &bus))
        bus = (uint32_t)(uintptr_t)buf;
    return bus;
}

void sched_txbf_cv_buf_lent(sched_txbf_pdev *c, const uint8_t *buf, uint32_t lent)
{
    const uint32_t idx = buf_index(c, buf);
    if (idx >= WAL_TXBF_POOL_ELEMS)
        return;
    // Buffer 70 is bit 6 of word 1. The constant has to be 64 bits wide, or shifts of 32 and more
    // would be undefined.
    if (lent)
        c->lent[idx / 64] |= 1ull << (idx % 64);
    else
        c->lent[idx / 64] &= ~(1ull << (idx % 64));
}

// Accepts an address only if it lies in the pool, starts a buffer, maps back to the same bus
// address and is marked lent. The offset stays in 64 bits until the index is known to be in range,
// so a huge address cannot be cut down to a valid one.
uint8_t *sched_txbf_cv_buf_of_bus(sched_txbf_pdev *c, uint64_t bus)
{
    if (c == nullptr || bus == 0)
        return nullptr;
    const uint64_t base = sched_txbf_cv_buf_bus(c->cv_pool->first);
    if (bus < base)
        return nullptr;
    const uint64_t off = bus - base;
    if (off % SCHED_TXBF_CV_BUF_BYTES != 0 || off / SCHED_TXBF_CV_BUF_BYTES >= WAL_TXBF_POOL_ELEMS)
        return nullptr;
    const uint32_t idx = (uint32_t)(off / SCHED_TXBF_CV_BUF_BYTES);
    uint8_t *buf = c->cv_pool->first + idx * SCHED_TXBF_CV_BUF_BYTES;
    /* The pool is one block of virtual memory; its bus addresses must
     * follow it, and the buffer must be one the ring holds. */
    if (sched_txbf_cv_buf_bus(buf) != bus || !(c->lent[idx / 64] & (1ull << (idx % 64))))
        return nullptr;
    return buf;
}

// A record that is not on the list is only traced, which stops a repeated release. The links,
// owner and CV pointer are read before the memset wipes them, so that order matters. The busy
// count is not looked at: callers decide that the record may go.
void sched_txbf_cbf_buf_free(wal_pdev *pdev, sched_txbf_rec *rec)
{
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (c == nullptr || rec == nullptr)
        return;
    if (!on_list(c, rec)) {
        cmnos_error_trace_record();
        return;
    }
    if (rec->prev != nullptr)
        rec->prev->next = rec->next;
    else
        c->head = rec->next;
    if (rec->next != nullptr)
        rec->next->prev = rec->prev;
    else
        c->tail = rec->prev;
    forget_in_owner(rec);
    if (rec->cv != nullptr)
        sched_txbf_token_release(pdev, rec->cv);
    memset(rec, 0, sizeof(*rec));
    pool_mgr_free_to_pool(c->rec_pool, rec);
}

/* A fresh record of the pdev, linked; none when the pool is empty. */
sched_txbf_rec *sched_txbf_rec_take(sched_txbf_pdev *c)
{
    auto *r = static_cast<sched_txbf_rec *>(_pool_alloc(c->rec_pool));
    if (r == nullptr)
        return nullptr;
    // State 0 is none of the four defined states, so the sweep passes over the record until one is
    // set.
    memset(r, 0, sizeof(*r));
    link_rec(c, r);
    return r;
}

void sched_txbf_hist_snap_add(sched_txbf_pdev *c, const sched_txbf_rec *r, uint32_t sw_peer_id)
{
    if (c == nullptr || r == nullptr)
        return;
    // The counter runs on and the modulo picks the place: entry number 34 lands in place 0, over
    // the oldest.
    sched_txbf_hist_snap &e = c->hist.snap[c->hist.snap_next++ % SCHED_TXBF_HIST];
    e.first_word = r->first_word;
    e.flags = r->flags;
    e.su_expiry_ms = r->su_expiry_ms;
    e.mu_expiry_ms = r->mu_expiry_ms;
    e.time_ms = (uint32_t)cmnos_time_ms();
    e.sw_peer_id = sw_peer_id;
    e.fb_word = r->fb_word;
}

void sched_txbf_hist_event_add(sched_txbf_pdev *c, uint32_t event, uint32_t index, const sched_txbf_rec *r,
                               uint32_t sw_peer_id, uint32_t v0, uint32_t v1)
{
    if (c == nullptr)
        return;
    sched_txbf_hist_event &e = c->hist.event[c->hist.event_next++ % SCHED_TXBF_HIST];
    e.index = (uint8_t)(index < WAL_PEER_TXBF_SLOTS ? index : 0xFFu);
    e.event = (uint8_t)event;
    e.sw_peer_id = (uint16_t)sw_peer_id;
    e.rec = r;
    e.time_ms = (uint32_t)cmnos_time_ms();
    e.v0 = v0;
    e.v1 = v1;
}

bool sched_txbf_rec_expired(const sched_txbf_rec *r, uint32_t mu)
{
    return g_sched_txbf_cfg.expiry_on != 0 && expired(mu ? r->mu_expiry_ms : r->su_expiry_ms, now16());
}

sched_txbf_rec *sched_txbf_sounding_ref(wal_peer *peer, uint32_t slot)
{
    if (wal_peer_txbf_of(peer) == nullptr || slot >= WAL_PEER_TXBF_SLOTS) {
        cmnos_error_trace_record();
        return nullptr;
    }
    sched_txbf_pdev *c = sched_txbf_pdev_get(peer->pdev);
    sched_txbf_rec *r = wal_peer_txbf_of(peer)->slot[slot];
    if (c == nullptr || r == nullptr)
        return nullptr;
    kora_mutex_lock(&c->lock);
    const uint32_t busy = sched_txbf_busy(r);
    // The count has 5 bits. One more on top of 31 would wrap to 0 and make a record in use look
    // idle, so the caller gets none instead.
    if (busy >= SCHED_TXBF_BUSY_MAX)
        r = nullptr;
    else
        set_busy(r, busy + 1);
    if (r != nullptr)
        sched_txbf_hist_event_add(c, SCHED_TXBF_EV_REF, slot, r, peer->sw_peer_id, busy + 1, 0);
    kora_mutex_unlock(&c->lock);
    return r;
}

void sched_txbf_sounding_release(wal_pdev *pdev, sched_txbf_rec **ref)
{
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (c == nullptr || ref == nullptr || *ref == nullptr)
        return;
    // Emptying the caller's pointer first makes a second release through it return early.
    sched_txbf_rec *r = *ref;
    *ref = nullptr;
    kora_mutex_lock(&c->lock);
    if (!on_list(c, r)) {
        kora_mutex_unlock(&c->lock);
        cmnos_error_trace_record();
        return;
    }
    const uint32_t busy = sched_txbf_busy(r);
    // Going below 0 would store 31 in the field and keep the record busy, so this is traced
    // instead.
    if (busy == 0) {
        kora_mutex_unlock(&c->lock);
        cmnos_error_trace_record();
        return;
    }
    set_busy(r, busy - 1);
    sched_txbf_hist_event_add(c, SCHED_TXBF_EV_UNREF, 0xFF, r, 0xFFFF, busy - 1, sched_txbf_state(r));
    bool release = false;
    // Only the return that takes the count from 1 to 0 can release the record. The choice is made
    // under the lock and carried out after the unlock.
    if (busy == 1) {
        const uint32_t st = sched_txbf_state(r);
        release = st == SCHED_TXBF_ST_STALE || st == SCHED_TXBF_ST_ORPHANED ||
                  (g_sched_txbf_cfg.expiry_on && expired(r->su_expiry_ms, now16()));
    }
    kora_mutex_unlock(&c->lock);
    if (release)
        sched_txbf_cbf_buf_free(pdev, r);
}

void sched_txbf_peer_cleanup(wal_peer *peer, wal_pdev *pdev)
{
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (wal_peer_txbf_of(peer) == nullptr || c == nullptr)
        return;
    for (sched_txbf_rec *&s : wal_peer_txbf_of(peer)->slot) {
        sched_txbf_rec *r = s;
        if (r == nullptr)
            continue;
        kora_mutex_lock(&c->lock);
        const bool busy = sched_txbf_busy(r) != 0;
        // A busy record stays on the list without an owner. Its last sched_txbf_sounding_release
        // sees the orphaned state and frees it without reaching into the departed peer.
        if (busy) {
            set_state(r, SCHED_TXBF_ST_ORPHANED);
            r->owner = nullptr;
        }
        kora_mutex_unlock(&c->lock);
        s = nullptr;
        if (!busy)
            sched_txbf_cbf_buf_free(pdev, r);
    }
    if (wal_peer_txbf_of(peer)->cv_holder != nullptr)
        sched_txbf_cbf_buf_free(pdev, wal_peer_txbf_of(peer)->cv_holder);
    wal_peer_txbf_of(peer)->cv_holder = nullptr;
}

void sched_txbf_cv_expiry_sweep(wal_vdev *vdev, wal_pdev *pdev)
{
    (void)vdev;
    sched_txbf_pdev *c = sched_txbf_pdev_get(pdev);
    if (g_wal_txbf_suspend != 0 || c == nullptr)
        return;
    const uint32_t now = now16();
    const bool on = g_sched_txbf_cfg.expiry_on != 0;
    sched_txbf_rec *next = nullptr;
    for (sched_txbf_rec *r = c->head; r != nullptr; r = next) {
        // Fetched before the body, because freeing a record zeroes its links.
        next = r->next;
        kora_mutex_lock(&c->lock);
        const bool busy = sched_txbf_busy(r) != 0;
        kora_mutex_unlock(&c->lock);
        if (busy)
            continue;
        const uint32_t st = sched_txbf_state(r);
        const bool past = on && expired(r->su_expiry_ms, now);
        // Stale and orphaned records go whatever the expiry switch says, a complete one only after
        // its SU time. A filling one past its time is counted first, since its owner can no longer
        // be read after the free.
        if ((st == SCHED_TXBF_ST_COMPLETE && past) || st == SCHED_TXBF_ST_STALE || st == SCHED_TXBF_ST_ORPHANED) {
            sched_txbf_cbf_buf_free(pdev, r);
        } else if (st == SCHED_TXBF_ST_FILLING && past) {
            c->stats.expired++;
            auto *peer = static_cast<wal_peer *>(r->owner);
            if (wal_peer_txbf_of(peer) != nullptr)
                wal_peer_txbf_of(peer)->expired_cnt++;
            sched_txbf_cbf_buf_free(pdev, r);
        }
    }
}

// argc counts the sub-command too, so {2, 3, 300} with argc 3 sets params[3] to 300. Each case
// checks argc before reading further words, and a refused command changes nothing.
uint32_t sched_txbf_dbg_cmd(uint32_t argc, const uint32_t *argv)
{
    if (argc == 0 || argv == nullptr)
        return 3;
    sched_txbf_cfg &g = g_sched_txbf_cfg;
    switch (argv[0]) {
    case SCHED_TXBF_DBG_SET_OPTION:
        if (argc < 2)
            return 3;
        if (argv[1] != 0)
            g.sched_options |= SCHED_TXBF_DBG_OPTION_BIT;
        else
            g.sched_options &= ~SCHED_TXBF_DBG_OPTION_BIT;
        return 0;
    case SCHED_TXBF_DBG_SET_PARAM:
        if (argc < 3 || argv[1] >= sizeof(g.params) / sizeof(g.params[0]))
            return 3;
        g.params[argv[1]] = argv[2];
        return 0;
    case SCHED_TXBF_DBG_SET_EXPIRY:
        if (argc < 2)
            return 3;
        g.expiry_on = argv[1] != 0 ? 1u : 0u;
        return 0;
    default: return 3;
    }
}

uint32_t sched_txbf_dbg_cmd_module(uint32_t module, uint32_t argc, const uint32_t *argv)
{
    if (module == SCHED_TXBF_DBG_MODULE)
        return sched_txbf_dbg_cmd(argc, argv);
    return module >= SCHED_TXBF_DBG_MODULE_FIRST && module <= SCHED_TXBF_DBG_MODULE_LAST ? 0u : 3u;
}

// Windows are slot counts of the form 2^n - 1, not exponents: 15 is n = 4 and 1023 is n = 10.
// Copying field by field leaves the caller's pad bytes as they were.
uint32_t sched_edca_ac_defaults(sched_edca_ac *rec, uint32_t ac)
{
    /* BE, BK, VI, VO. */
    static const sched_edca_ac k_ap[4] = {{15, 63, 3, {}}, {15, 1023, 7, {}}, {7, 15, 1, {}}, {3, 7, 1, {}}};
    if (rec == nullptr || ac >= 4)
        return 3;
    rec->cwmin = k_ap[ac].cwmin;
    rec->cwmax = k_ap[ac].cwmax;
    rec->aifsn = k_ap[ac].aifsn;
    return 0;
}
