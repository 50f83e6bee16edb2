/*
 * Buffer quota manager, one of the common layer: every radio image's WLAN
 * main init lays it.
 *
 * The WLAN main init calls plat_lm_init once; the buffer-pool
 * configuration then sets and enables the classes.  After that the
 * management transmit and receive paths call plat_lm_alloc from their
 * threads to report what they used and receive new grants, and the WAL
 * buffer code calls plat_lm_free to return buffers, which also tops up the
 * classes below their minimum, round-robin, resuming after the class
 * served last.
 *
 * Locking rule: the free list is changed only under its mutex.  When the
 * manager lock is enabled every public call holds it for the whole
 * operation, callbacks included; the public calls therefore never call
 * each other, only the unlocked cores below.
 *
 * Never fails: a class number outside the table is ignored, a grant never
 * takes more buffers than the free list holds, and a returned list that
 * names no class is taken back without touching any class's counts.
 */
#include "platform/mem/plat_lm.h"

#include <cstring>

#include "core/err/err.h"

static plat_lm_mgr *plat_lm;
static plat_lm_buf_list plat_lm_deferred[PLAT_LM_CLASSES];

/* ---- lists ---------------------------------------------------------------------- */

static void plat_lm_list_clear(plat_lm_buf_list *l)
{
    l->head = nullptr;
    l->tail = nullptr;
    l->count = 0;
}

static void plat_lm_list_push(plat_lm_buf_list *l, plat_lm_buf *b)
{
    b->next = nullptr;
    if (l->tail == nullptr)
        l->head = b;
    else
        l->tail->next = b;
    l->tail = b;
    l->count++;
}

/* Moves all of src to the end of dst. */
static void plat_lm_list_join(plat_lm_buf_list *dst, plat_lm_buf_list *src)
{
    if (src->head == nullptr)
        return;
    if (dst->tail == nullptr)
        dst->head = src->head;
    else
        dst->tail->next = src->head;
    dst->tail = src->tail;
    dst->count = (uint16_t)(dst->count + src->count);
    plat_lm_list_clear(src);
}

/* ---- locks and small rules ------------------------------------------------------ */

static void plat_lm_enter(void)
{
    if (plat_lm->lock_enabled)
        kora_mutex_lock(&plat_lm->lock);
}

static void plat_lm_leave(void)
{
    if (plat_lm->lock_enabled)
        kora_mutex_unlock(&plat_lm->lock);
}

static void plat_lm_update_flag(plat_lm_class *c) { c->below_min = c->held < c->minimum ? 1 : 0; }

static int32_t plat_lm_min(int32_t a, int32_t b) { return a < b ? a : b; }
static int32_t plat_lm_max(int32_t a, int32_t b) { return a > b ? a : b; }

/* ---- grants --------------------------------------------------------------------- */

static int32_t plat_lm_grant_base(const plat_lm_class *c, uint16_t used)
{
    int32_t free = plat_lm->free_count;
    int32_t want = c->below_min ? c->minimum - c->held : 1;
    if (free <= plat_lm->sum_min)
        return plat_lm_min(want, free);
    int32_t avail = free - plat_lm->sum_min + plat_lm_max(c->minimum, 0);
    int32_t g = used <= avail ? plat_lm_max(want, used) : plat_lm_max(want, c->outstanding);
    return plat_lm_min(g, avail);
}

/* Leaves the priority reserves to the classes that own them.  A maximum
 * of 0 means no cap here as everywhere else. */
static int32_t plat_lm_grant_prio(const plat_lm_class *c, int32_t g)
{
    int32_t free = plat_lm->free_count;
    int32_t sum_prio = plat_lm->sum_prio;
    int32_t prio = (uint16_t)c->prio_reserve;
    if (g == 0 || free - g > sum_prio)
        return g;
    if (sum_prio > free)
        return prio > c->held ? plat_lm_min(prio - c->held, free) : 0;
    int32_t room = free - sum_prio + prio;
    return c->maximum != 0 ? plat_lm_min(room, c->maximum) : room;
}

static int32_t plat_lm_grant_cap(const plat_lm_class *c, int32_t g)
{
    if (c->maximum == 0)
        return g;
    int32_t in_use = c->held + c->outstanding;
    return c->maximum > in_use ? plat_lm_min(g, c->maximum - in_use) : 0;
}

static uint16_t plat_lm_grant(const plat_lm_class *c, uint16_t used)
{
    int32_t g = plat_lm_grant_base(c, used);
    g = plat_lm_grant_prio(c, g);
    g = plat_lm_grant_cap(c, g);
    g = plat_lm_min(g, plat_lm->free_count);
    return (uint16_t)plat_lm_max(g, 0);
}

/* Takes up to n buffers off the free list, tagged for class cls. */
static uint16_t plat_lm_take(uint32_t cls, uint16_t n, plat_lm_buf_list *out)
{
    uint16_t got = 0;
    kora_mutex_lock(&plat_lm->free_lock);
    while (got < n && plat_lm->free_head != nullptr) {
        plat_lm_buf *b = plat_lm->free_head;
        plat_lm->free_head = b->next;
        if (plat_lm->free_head == nullptr)
            plat_lm->free_tail = nullptr;
        b->owner_tag = (uint8_t)(cls | PLAT_LM_TAG_OWNED);
        b->flags |= PLAT_LM_FLAG_OWNED;
        b->kind = cls <= 1 ? PLAT_LM_KIND_LOW : PLAT_LM_KIND_HIGH;
        plat_lm_list_push(out, b);
        got++;
    }
    kora_mutex_unlock(&plat_lm->free_lock);
    return got;
}

static void plat_lm_quota_all(plat_lm_buf_list *out)
{
    plat_lm_buf_list *arg = out;
    for (plat_lm_class &c : plat_lm->cls) {
        if (!c.enabled || c.quota_cb == nullptr)
            continue;
        uint32_t allowance = (uint32_t)plat_lm_max(plat_lm->free_count, 0) + c.held + c.outstanding;
        if (c.maximum != 0 && c.maximum < allowance)
            allowance = c.maximum;
        c.quota_cb(allowance, arg);
        arg = nullptr;
    }
}

static void plat_lm_alloc_core(uint32_t cls, uint16_t used, plat_lm_buf_list *out)
{
    plat_lm_class *c = &plat_lm->cls[cls];
    /* A class cannot have used more than it was granted. */
    ERR_ASSERT_SRC_AT(used <= c->held, FW_SRC_NAME, __LINE__);
    c->held = (uint16_t)(c->held - used);
    c->outstanding = (uint16_t)(c->outstanding + used);
    plat_lm_update_flag(c);
    if (c->enabled) {
        uint16_t got = plat_lm_take(cls, plat_lm_grant(c, used), out);
        c->held = (uint16_t)(c->held + got);
        plat_lm->free_count = (int16_t)(plat_lm->free_count - got);
        plat_lm_update_flag(c);
    }
    plat_lm_list_join(out, &plat_lm_deferred[cls]);
    plat_lm_quota_all(out);
}

/* Hands a class its top-up buffers; without a callback they wait for its next request. */
static void plat_lm_deliver(uint32_t cls, plat_lm_buf_list *got)
{
    plat_lm_buf_list *d = &plat_lm_deferred[cls];
    plat_lm_list_join(d, got);
    if (d->count == 0 || plat_lm->cls[cls].avail_cb == nullptr)
        return;
    plat_lm->cls[cls].avail_cb(d);
    plat_lm_list_clear(d);
}

static void plat_lm_top_up(void)
{
    const uint32_t start = plat_lm->last_served;
    for (uint32_t i = 1; i <= PLAT_LM_CLASSES && plat_lm->free_count > 0; i++) {
        uint32_t cls = (start + i) % PLAT_LM_CLASSES;
        const plat_lm_class *c = &plat_lm->cls[cls];
        if (!c->enabled || !c->below_min)
            continue;
        plat_lm_buf_list got;
        plat_lm_list_clear(&got);
        plat_lm_alloc_core(cls, 0, &got);
        if (got.count == 0)
            continue;
        plat_lm->last_served = (uint16_t)cls;
        plat_lm_deliver(cls, &got);
    }
}

/* ---- interface ------------------------------------------------------------------ */

void plat_lm_init(plat_lm_mgr *mgr)
{
    memset(mgr, 0, sizeof(*mgr));
    kora_mutex_init(&mgr->free_lock);
    kora_mutex_init(&mgr->lock);
    for (plat_lm_buf_list &l : plat_lm_deferred)
        plat_lm_list_clear(&l);
    plat_lm = mgr;
}

void plat_lm_class_config(uint32_t cls, uint32_t prio_reserve, int16_t minimum, uint16_t maximum)
{
    if (cls >= PLAT_LM_CLASSES)
        return;
    plat_lm_enter();
    plat_lm_class *c = &plat_lm->cls[cls];
    c->prio_reserve = prio_reserve;
    c->minimum = minimum;
    c->maximum = maximum;
    plat_lm_update_flag(c);
    int32_t sum_min = 0;
    uint32_t sum_prio = 0;
    for (const plat_lm_class &k : plat_lm->cls) {
        sum_min += k.minimum;
        sum_prio += (uint16_t)k.prio_reserve;
    }
    plat_lm->sum_min = (int16_t)sum_min;
    plat_lm->sum_prio = (uint16_t)sum_prio;
    plat_lm_leave();
}

/* The WLAN layer's buffer-pool configuration enables a class after setting
 * its limits; the kick gives it its first grant at once instead of at the
 * next free. */
void plat_lm_class_enable(uint32_t cls)
{
    if (cls >= PLAT_LM_CLASSES)
        return;
    plat_lm_enter();
    plat_lm->cls[cls].enabled = 1;
    plat_lm_leave();
    plat_lm_kick(cls);
}

void plat_lm_alloc(uint32_t cls, uint16_t used, plat_lm_buf_list *out)
{
    if (cls >= PLAT_LM_CLASSES)
        return;
    plat_lm_enter();
    plat_lm_alloc_core(cls, used, out);
    plat_lm_leave();
}

/* The class a returned list belongs to, from its first buffer's tag; a list
 * that is empty or not owned by a class belongs to none. */
static uint32_t plat_lm_list_class(const plat_lm_buf_list *list)
{
    if (list->head == nullptr || list->count == 0)
        return PLAT_LM_CLASS_NONE;
    uint8_t tag = list->head->owner_tag;
    if (!(tag & PLAT_LM_TAG_OWNED) || (tag & ~PLAT_LM_TAG_OWNED) >= PLAT_LM_CLASSES)
        return PLAT_LM_CLASS_NONE;
    return tag & ~PLAT_LM_TAG_OWNED;
}

static void plat_lm_free_core(plat_lm_buf_list *list)
{
    uint32_t cls = plat_lm_list_class(list);
    if (list->head == nullptr || list->count == 0)
        return;
    for (plat_lm_buf *b = list->head; b != nullptr; b = b->next) {
        b->owner_tag = 0;
        b->flags &= (uint8_t)~PLAT_LM_FLAG_OWNED;
    }
    if (cls != PLAT_LM_CLASS_NONE && plat_lm->cls[cls].enabled) {
        plat_lm_class *c = &plat_lm->cls[cls];
        c->outstanding = list->count <= c->outstanding ? (uint16_t)(c->outstanding - list->count) : 0;
        plat_lm_update_flag(c);
    }
    plat_lm->free_count = (int16_t)(plat_lm->free_count + list->count);
    kora_mutex_lock(&plat_lm->free_lock);
    plat_lm_buf_list fl = {plat_lm->free_head, plat_lm->free_tail, 0};
    plat_lm_list_join(&fl, list);
    plat_lm->free_head = fl.head;
    plat_lm->free_tail = fl.tail;
    kora_mutex_unlock(&plat_lm->free_lock);
}

void plat_lm_free(plat_lm_buf_list *list)
{
    plat_lm_enter();
    plat_lm_free_core(list);
    plat_lm_top_up();
    plat_lm_leave();
}

void plat_lm_kick(uint32_t cls)
{
    if (cls >= PLAT_LM_CLASSES)
        return;
    plat_lm_enter();
    plat_lm_buf_list got;
    plat_lm_list_clear(&got);
    plat_lm_alloc_core(cls, 0, &got);
    plat_lm_deliver(cls, &got);
    plat_lm_leave();
}

plat_lm_mgr *plat_lm_get(void) { return plat_lm; }

const plat_lm_buf_list *plat_lm_deferred_get(uint32_t cls)
{
    return cls < PLAT_LM_CLASSES ? &plat_lm_deferred[cls] : nullptr;
}
