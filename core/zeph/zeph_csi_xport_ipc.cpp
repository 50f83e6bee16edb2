/*
 * ZEPH transport over the IPC router.
 *
 * Init group 0 calls zeph_csi_xport_ipc_init once; it adds this transport's
 * operation table to the framework.  For each registered service the
 * framework opens one router port here and publishes the service's name on
 * it.  The router's reader thread runs zeph_ipc_rx_cb and zeph_ipc_event_cb:
 * they only queue (received messages, client-gone and resume items) and
 * raise the service's signal bits; the service's thread then drains the
 * queue in zeph_ipc_handle_event and the framework processes each request
 * there.  Sending goes straight to the router while the destination accepts;
 * once the router answers "flow-controlled" (8) the messages to that
 * destination queue here in order until event 4, indications up to the
 * service's bound, after which the service hears resume when the queue
 * drains.
 *
 * Locking: rx_mutex guards the receive queue (and busy_src), tx_mutex the
 * destination list and its pending queues.  Never both: the send mutex is
 * released before the receive mutex is taken.  The framework is called only
 * with neither held (it may itself hold its mutexes when it calls send).
 *
 * Must never fail: nothing from the router may make the reader thread
 * block on the service or call into it; heap exhaustion in the reader drops
 * the message (freeing its buffer), never the image.  A message longer
 * than the service's receive limit, or beyond the queue bound, is dropped.
 */
#include "core/zeph/zeph_csi_xport_ipc.h"

#include <cstring>

#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "core/startup/init_fns.h"

volatile uint32_t zeph_ipc_rx_oversize_drops;
volatile uint32_t zeph_ipc_rx_queue_drops;

namespace {

bool g_started;

const ipc_router_addr *as_addr(const void *a) { return static_cast<const ipc_router_addr *>(a); }

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void zeph_ipc_signal(zeph_ipc_xport *t)
{
    const zeph_csi_os_params *sig = &t->os;
    if (sig->signal == nullptr)
        ERR_FATAL("Assertion sig->signal failed", 0, 0, 0);
    kora_signal_set(sig->signal, sig->mask);
}

zeph_ipc_rx_item *new_item(const void *src)
{
    auto *it = static_cast<zeph_ipc_rx_item *>(fw_malloc(sizeof(zeph_ipc_rx_item)));
    if (it == nullptr)
        return nullptr;
    memset(it, 0, sizeof *it);
    memcpy(it->src, src, ZEPH_IPC_ADDR_LEN);
    return it;
}

void free_item(zeph_ipc_rx_item *it)
{
    fw_free(it->buf);
    fw_free(it);
}

bool is_message(const zeph_ipc_rx_item *it) { return !it->remove && !it->resume; }

void queue_item(zeph_ipc_xport *t, zeph_ipc_rx_item *it)
{
    kora_mutex_lock(&t->rx_mutex);
    zeph_list_append(&t->rx, &it->link);
    kora_mutex_unlock(&t->rx_mutex);
    zeph_ipc_signal(t);
}

/* ---- destinations (tx_mutex held) --------------------------------------- */

zeph_ipc_dest *find_dest(zeph_ipc_xport *t, const void *addr)
{
    for (zeph_csi_link *l = t->dests.head; l != nullptr; l = l->next) {
        zeph_ipc_dest *d = ZEPH_CONTAINER(l, zeph_ipc_dest, link);
        if (memcmp(d->addr, addr, ZEPH_IPC_ADDR_LEN) == 0)
            return d;
    }
    return nullptr;
}

void free_dest(zeph_ipc_xport *t, zeph_ipc_dest *d)
{
    zeph_list_unlink(&t->dests, &d->link);
    while (zeph_csi_link *l = zeph_list_pop_head(&d->pending)) {
        zeph_ipc_pending *p = ZEPH_CONTAINER(l, zeph_ipc_pending, link);
        fw_free(p->buf);
        fw_free(p);
    }
    fw_free(d);
}

/* Sends what waits for addr, in order, up to the first refusal; a drained
 * queue whose service asked to hear of it gets a resume item. */
void zeph_ipc_flush(zeph_ipc_xport *t, const void *addr)
{
    kora_mutex_lock(&t->tx_mutex);
    zeph_ipc_dest *d = find_dest(t, addr);
    if (d == nullptr) {
        kora_mutex_unlock(&t->tx_mutex);
        return;
    }
    while (d->pending.head != nullptr) {
        zeph_ipc_pending *p = ZEPH_CONTAINER(d->pending.head, zeph_ipc_pending, link);
        if (ipc_router_send(t->port, as_addr(addr), p->buf, p->len) != 0)
            break;
        zeph_list_unlink(&d->pending, &p->link);
        fw_free(p->buf);
        fw_free(p);
    }
    bool resume = d->pending.count == 0 && d->notify;
    if (resume)
        d->notify = 0;
    kora_mutex_unlock(&t->tx_mutex);
    if (!resume)
        return;
    zeph_ipc_rx_item *it = new_item(addr);
    if (it == nullptr) {
        /* Keep the promise for the next flush rather than lose it. */
        kora_mutex_lock(&t->tx_mutex);
        if ((d = find_dest(t, addr)) != nullptr)
            d->notify = 1;
        kora_mutex_unlock(&t->tx_mutex);
        return;
    }
    it->resume = 1;
    queue_item(t, it);
}

/* ---- reader-thread callbacks -------------------------------------------- */

void zeph_ipc_rx_cb(ipc_router_port *port, void *cookie, void *buf, const ipc_router_addr *src,
                    uint32_t len, uint8_t confirm)
{
    auto *t = static_cast<zeph_ipc_xport *>(cookie);
    if (len > t->rx_limit) {
        fw_free(buf);
        zeph_ipc_rx_oversize_drops = zeph_ipc_rx_oversize_drops + 1;
        return;
    }
    zeph_ipc_rx_item *it = new_item(src);
    if (it == nullptr) {
        fw_free(buf);
        return;
    }
    it->buf = static_cast<uint8_t *>(buf);
    it->len = len;
    it->confirm = confirm;
    kora_mutex_lock(&t->rx_mutex);
    if (t->rx_msgs >= ZEPH_IPC_RX_QUEUE_MAX) {
        kora_mutex_unlock(&t->rx_mutex);
        free_item(it);
        zeph_ipc_rx_queue_drops = zeph_ipc_rx_queue_drops + 1;
        return;
    }
    zeph_list_append(&t->rx, &it->link);
    t->rx_msgs++;
    kora_mutex_unlock(&t->rx_mutex);
    zeph_ipc_signal(t);
}

bool message_pending_from(zeph_ipc_xport *t, const void *addr) /* rx_mutex */
{
    if (t->busy && memcmp(t->busy_src, addr, ZEPH_IPC_ADDR_LEN) == 0)
        return true;
    for (zeph_csi_link *l = t->rx.head; l != nullptr; l = l->next) {
        zeph_ipc_rx_item *it = ZEPH_CONTAINER(l, zeph_ipc_rx_item, link);
        if (is_message(it) && memcmp(it->src, addr, ZEPH_IPC_ADDR_LEN) == 0)
            return true;
    }
    return false;
}

void drop_dest(zeph_ipc_xport *t, const void *addr)
{
    kora_mutex_lock(&t->tx_mutex);
    if (zeph_ipc_dest *d = find_dest(t, addr))
        free_dest(t, d);
    kora_mutex_unlock(&t->tx_mutex);
}

void client_gone(zeph_ipc_xport *t, const void *addr)
{
    drop_dest(t, addr);
    /* The queue first, then the framework: a request taken meanwhile has
     * made its client by the time the framework is asked. */
    kora_mutex_lock(&t->rx_mutex);
    bool queued = message_pending_from(t, addr);
    kora_mutex_unlock(&t->rx_mutex);
    if (!queued && !zeph_csi_xport_client_known(t->xp, addr))
        return;
    zeph_ipc_rx_item *it = new_item(addr);
    if (it == nullptr)
        return;
    it->remove = 1;
    queue_item(t, it);
}

void port_closed(zeph_ipc_xport *t)
{
    zeph_csi_xport_closed(t->xp);
    kora_mutex_lock(&t->rx_mutex);
    while (zeph_csi_link *l = zeph_list_pop_head(&t->rx))
        free_item(ZEPH_CONTAINER(l, zeph_ipc_rx_item, link));
    kora_mutex_unlock(&t->rx_mutex);
    kora_mutex_destroy(&t->rx_mutex);
    kora_mutex_lock(&t->tx_mutex);
    while (t->dests.head != nullptr)
        free_dest(t, ZEPH_CONTAINER(t->dests.head, zeph_ipc_dest, link));
    kora_mutex_unlock(&t->tx_mutex);
    kora_mutex_destroy(&t->tx_mutex);
    fw_free(t);
}

void zeph_ipc_event_cb(ipc_router_port *port, void *cookie, uint32_t event,
                       const ipc_router_event_info *info)
{
    auto *t = static_cast<zeph_ipc_xport *>(cookie);
    if (t == nullptr)
        return;
    switch (event) {
    case IPC_ROUTER_EVENT_CLIENT_GONE:
        /* The destination goes now; what the service still sends to it
         * before the remove item is processed is dropped with that item. */
        if (info != nullptr)
            client_gone(t, &info->addr);
        break;
    case IPC_ROUTER_EVENT_RESUME:
        if (info != nullptr)
            zeph_ipc_flush(t, &info->addr);
        break;
    case IPC_ROUTER_EVENT_PORT_CLOSED:
        port_closed(t);
        break;
    default:
        break;
    }
}

/* ---- operations --------------------------------------------------------- */

void *zeph_ipc_open(void *xport_data, zeph_csi_xport *xp, uint32_t rx_limit,
                    const zeph_csi_os_params *os, const zeph_csi_ind_block *ind)
{
    auto *t = static_cast<zeph_ipc_xport *>(fw_malloc(sizeof(zeph_ipc_xport)));
    if (t == nullptr)
        return nullptr;
    memset(t, 0, sizeof *t);
    t->xp = xp;
    t->ind = ind;
    t->rx_limit = rx_limit != 0 ? rx_limit : IPC_ROUTER_RX_LIMIT_DEFAULT;
    if (os != nullptr)
        t->os = *os;
    kora_mutex_init(&t->rx_mutex);
    kora_mutex_init(&t->tx_mutex);
    ipc_router_port_options opts = {};
    if (ind != nullptr && ind->port_opt_valid) {
        opts.kind = 2;
        opts.opt[0] = ind->port_opt[0];
        opts.opt[1] = ind->port_opt[1];
    }
    if (ipc_router_open_port_ex(&t->port, 0, zeph_ipc_rx_cb, t, zeph_ipc_event_cb, t, &opts) != 0) {
        kora_mutex_destroy(&t->rx_mutex);
        kora_mutex_destroy(&t->tx_mutex);
        fw_free(t);
        return nullptr;
    }
    /* The router refuses what the service could never take; rx_cb checks
     * again for what was queued before the limit took effect. */
    ipc_router_set_rx_limit(t->port, t->rx_limit);
    return t;
}

uint32_t zeph_ipc_reg(void *h, uint32_t service_id, uint32_t instance)
{
    ipc_router_name name = {service_id, instance};
    return ipc_router_reg_server(static_cast<zeph_ipc_xport *>(h)->port, &name) == 0 ? 0 : 8;
}

uint32_t zeph_ipc_unreg(void *h, uint32_t service_id, uint32_t instance)
{
    ipc_router_name name = {service_id, instance};
    return ipc_router_unreg_server(static_cast<zeph_ipc_xport *>(h)->port, &name) == 0 ? 0 : 8;
}

void zeph_ipc_close(void *h) { ipc_router_close_port(static_cast<zeph_ipc_xport *>(h)->port); }

uint32_t zeph_ipc_addr_len(void) { return ZEPH_IPC_ADDR_LEN; }

uint32_t zeph_ipc_send(void *h, const void *addr, const uint8_t *buf, uint32_t len, uint32_t flags,
                       void *client_data)
{
    auto *t = static_cast<zeph_ipc_xport *>(h);
    uint32_t bound = (flags & 1u) && t->ind != nullptr ? t->ind->max_outstanding_inds : 0;
    kora_mutex_lock(&t->tx_mutex);
    zeph_ipc_dest *d = find_dest(t, addr);
    if (d == nullptr || d->pending.count == 0) {
        int rc = ipc_router_send(t->port, as_addr(addr), buf, len);
        if (rc == 0) {
            kora_mutex_unlock(&t->tx_mutex);
            zeph_ipc_flush(t, addr);
            return ZEPH_CSI_NO_ERR;
        }
        if (rc != IPC_ROUTER_ERR_FLOW) {
            kora_mutex_unlock(&t->tx_mutex);
            return rc == IPC_ROUTER_ERR_NO_DEST ? ZEPH_CSI_CONN_REFUSED : ZEPH_CSI_INTERNAL_ERR;
        }
    }
    if (d == nullptr) {
        d = static_cast<zeph_ipc_dest *>(fw_malloc(sizeof(zeph_ipc_dest)));
        if (d == nullptr) {
            kora_mutex_unlock(&t->tx_mutex);
            return ZEPH_CSI_INVALID_HANDLE;
        }
        memset(d, 0, sizeof *d);
        memcpy(d->addr, addr, ZEPH_IPC_ADDR_LEN);
        zeph_list_append(&t->dests, &d->link);
    }
    if (bound != 0 && d->pending.count >= bound) {
        d->notify = 1;
        kora_mutex_unlock(&t->tx_mutex);
        return ZEPH_CSI_CONN_BUSY;
    }
    auto *p = static_cast<zeph_ipc_pending *>(fw_malloc(sizeof(zeph_ipc_pending)));
    uint8_t *copy = static_cast<uint8_t *>(fw_malloc(len));
    if (p == nullptr || copy == nullptr) {
        kora_mutex_unlock(&t->tx_mutex);
        fw_free(p);
        fw_free(copy);
        return ZEPH_CSI_NO_MEM;
    }
    memcpy(copy, buf, len);
    p->buf = copy;
    p->len = len;
    zeph_list_append(&d->pending, &p->link);
    kora_mutex_unlock(&t->tx_mutex);
    zeph_ipc_flush(t, addr);
    return ZEPH_CSI_NO_ERR;
}

/* Takes the head item unless the queue is empty or the head waits for
 * conn_complete; marks a message busy while the service processes it. */
zeph_ipc_rx_item *take_head(zeph_ipc_xport *t)
{
    kora_mutex_lock(&t->rx_mutex);
    zeph_ipc_rx_item *it = nullptr;
    if (t->rx.head != nullptr) {
        it = ZEPH_CONTAINER(t->rx.head, zeph_ipc_rx_item, link);
        if (it->deferred) {
            it = nullptr;
        } else {
            zeph_list_unlink(&t->rx, &it->link);
            if (is_message(it)) {
                t->rx_msgs--;
                t->busy = 1;
                memcpy(t->busy_src, it->src, ZEPH_IPC_ADDR_LEN);
            }
        }
    }
    kora_mutex_unlock(&t->rx_mutex);
    return it;
}

void clear_busy(zeph_ipc_xport *t)
{
    kora_mutex_lock(&t->rx_mutex);
    t->busy = 0;
    kora_mutex_unlock(&t->rx_mutex);
}

void zeph_ipc_handle_event(void *h, const zeph_csi_os_params *)
{
    auto *t = static_cast<zeph_ipc_xport *>(h);
    while (zeph_ipc_rx_item *it = take_head(t)) {
        if (it->remove) {
            zeph_csi_xport_disconnect(t->xp, it->src);
            drop_dest(t, it->src);
        } else if (it->resume) {
            zeph_csi_xport_resume(t->xp, it->src);
        } else {
            if (it->confirm)
                ipc_router_confirm_rx(t->port, as_addr(it->src));
            it->proc_buf = it->buf;
            if (zeph_csi_xport_recv(t->xp, it->src, it->proc_buf, it->len) == ZEPH_CSI_DEFERRED) {
                kora_mutex_lock(&t->rx_mutex);
                it->deferred = 1;
                zeph_list_push_head(&t->rx, &it->link);
                t->rx_msgs++;
                t->busy = 0;
                kora_mutex_unlock(&t->rx_mutex);
                return;
            }
            clear_busy(t);
            zeph_ipc_flush(t, it->src);
        }
        free_item(it);
    }
}

void zeph_ipc_conn_complete(void *h, int accept)
{
    auto *t = static_cast<zeph_ipc_xport *>(h);
    kora_mutex_lock(&t->rx_mutex);
    zeph_ipc_rx_item *it =
        t->rx.head != nullptr ? ZEPH_CONTAINER(t->rx.head, zeph_ipc_rx_item, link) : nullptr;
    if (it == nullptr || !it->deferred) {
        kora_mutex_unlock(&t->rx_mutex);
        return;
    }
    it->deferred = 0;
    if (accept) {
        kora_mutex_unlock(&t->rx_mutex);
        zeph_ipc_signal(t);
        return;
    }
    zeph_list_unlink(&t->rx, &it->link);
    t->rx_msgs--;
    kora_mutex_unlock(&t->rx_mutex);
    if (it->len >= ZEPH_HEADER_LEN) {
        uint8_t err[ZEPH_ERR_RESP_LEN];
        zeph_csi_build_err_resp(err, get16(it->buf + 1), get16(it->buf + 3),
                                ZEPH_ERR_CLIENT_REFUSED);
        zeph_ipc_send(t, it->src, err, sizeof err, 0, nullptr);
    }
    free_item(it);
    zeph_ipc_signal(t);
}

const zeph_csi_xport_ops g_ipc_ops = {
    nullptr,          zeph_ipc_reg,      zeph_ipc_unreg, nullptr,       zeph_ipc_handle_event,
    zeph_ipc_close,   zeph_ipc_addr_len, zeph_ipc_open,  zeph_ipc_send, zeph_ipc_conn_complete,
};

}  // namespace

void zeph_csi_xport_ipc_init(void)
{
    if (g_started)
        return;
    g_started = true;
    zeph_csi_xport_start(&g_ipc_ops, nullptr);
}

void zeph_csi_xport_ipc_reset_for_test(void) { g_started = false; }
