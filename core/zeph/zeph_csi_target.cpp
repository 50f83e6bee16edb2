/*
 * ZEPH service framework (zeph_csi_target): registration, clients,
 * transactions, request processing, responses and indications.
 *
 * Who calls what:
 *   - init group 0 starts each transport (zeph_csi_xport_start);
 *   - a service registers from its own thread and from then on calls
 *     zeph_csi_handle_event whenever its signal bits rise; everything a
 *     transport delivers (requests, client removal, resume) runs there, in
 *     this file's zeph_csi_xport_recv / _disconnect / _resume;
 *   - responses and indications may be sent from any thread;
 *   - a transport reports its own close (zeph_csi_xport_closed) from the
 *     thread that learns of it (the IPC router's reader thread).
 *
 * Locking: three mutexes.  g_svc_mutex guards the service list, each
 * service's transport array and the common-handler list; g_client_mutex the
 * client lists (global and per service) and the client handle counter;
 * g_txn_mutex the transaction lists (global, per client, per-client pools)
 * and the transaction handle counter.  Where two are held the client mutex
 * comes first.  No service callback (connect, disconnect, request, filter,
 * resume) runs under a framework mutex; the log callbacks and the
 * transport's send do (a response under the transaction mutex, an
 * indication under the client mutex, a broadcast under both client and
 * service-list mutexes).
 *
 * Must never fail: nothing a client sends may crash the image or read
 * outside the received buffer; every error towards a client is an error
 * response (or silence when even that cannot be built).
 */
#include <cstring>

#include "core/memheap/malloc.h"
#include "core/zeph/zeph_csi.h"
#include "core/zeph/zeph_csi_xport.h"
#include "kora/kora.h"

namespace {

struct xport_entry {
    const zeph_csi_xport_ops *ops;
    void *data;
};

struct common_entry {
    zeph_csi_link link;
    uint32_t msg_id;
    zeph_csi_common_handler fn;
};

xport_entry g_xports[ZEPH_CSI_MAX_XPORTS];
uint32_t g_n_xports;
bool g_mutexes_created;
kora_mutex_t g_svc_mutex;
kora_mutex_t g_client_mutex;
kora_mutex_t g_txn_mutex;
zeph_csi_list g_services;
zeph_csi_list g_clients;
zeph_csi_list g_txns;
zeph_csi_list g_common;
uint32_t g_svc_ctr;
uint32_t g_client_ctr;
uint32_t g_txn_ctr;
uint32_t g_live_services; /* allocated service records (atomic) */

/* Counters start at 0 and are incremented before use; 0 is never a handle. */
uint32_t next_handle(uint32_t *ctr)
{
    if (++*ctr == 0)
        ++*ctr;
    return *ctr;
}

void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void write_header(uint8_t *p, uint8_t ctrl, uint16_t txn_id, uint16_t msg_id, uint16_t plen)
{
    p[0] = ctrl;
    put16(p + 1, txn_id);
    put16(p + 3, msg_id);
    put16(p + 5, plen);
}

/* ---- lookups (caller holds the named mutex) ---------------------------- */

zeph_csi_service *service_by_handle(zeph_csi_service_handle h) /* g_svc_mutex */
{
    for (zeph_csi_link *l = g_services.head; l != nullptr; l = l->next) {
        zeph_csi_service *s = ZEPH_CONTAINER(l, zeph_csi_service, link);
        if (s->handle == h)
            return s;
    }
    return nullptr;
}

zeph_csi_client *client_by_handle(zeph_csi_client_handle h) /* g_client_mutex */
{
    for (zeph_csi_link *l = g_clients.head; l != nullptr; l = l->next) {
        zeph_csi_client *c = ZEPH_CONTAINER(l, zeph_csi_client, global_link);
        if (c->handle == h)
            return c;
    }
    return nullptr;
}

zeph_csi_client *client_by_addr(zeph_csi_xport *xp, const void *addr) /* g_client_mutex */
{
    for (zeph_csi_link *l = xp->service->clients.head; l != nullptr; l = l->next) {
        zeph_csi_client *c = ZEPH_CONTAINER(l, zeph_csi_client, service_link);
        if (c->xport == xp && memcmp(c->addr, addr, xp->addr_len) == 0)
            return c;
    }
    return nullptr;
}

zeph_csi_txn *txn_by_handle(zeph_csi_txn_handle h) /* g_txn_mutex */
{
    for (zeph_csi_link *l = g_txns.head; l != nullptr; l = l->next) {
        zeph_csi_txn *t = ZEPH_CONTAINER(l, zeph_csi_txn, global_link);
        if (t->handle == h)
            return t;
    }
    return nullptr;
}

/* ---- transactions ------------------------------------------------------- */

void release_txn(zeph_csi_txn *t) /* g_txn_mutex */
{
    zeph_csi_client *c = t->client;
    zeph_list_unlink(&g_txns, &t->global_link);
    zeph_list_unlink(&c->txns, &t->client_link);
    if (t->pooled)
        zeph_list_append(&c->pool, &t->client_link);
    else
        fw_free(t);
}

/* Ends an open transaction; false when it had already ended. */
bool end_txn(zeph_csi_txn_handle h)
{
    kora_mutex_lock(&g_txn_mutex);
    zeph_csi_txn *t = txn_by_handle(h);
    if (t != nullptr)
        release_txn(t);
    kora_mutex_unlock(&g_txn_mutex);
    return t != nullptr;
}

/* ---- clients ------------------------------------------------------------ */

zeph_csi_client *new_client(zeph_csi_xport *xp, const void *addr) /* g_client_mutex */
{
    auto *c = static_cast<zeph_csi_client *>(fw_malloc(sizeof(zeph_csi_client)));
    if (c == nullptr)
        return nullptr;
    memset(c, 0, sizeof *c);
    c->handle = next_handle(&g_client_ctr);
    c->xport = xp;
    c->service = xp->service;
    memcpy(c->addr, addr, xp->addr_len);
    zeph_list_init(&c->txns);
    zeph_list_init(&c->pool);
    for (uint32_t i = 0; i < ZEPH_CSI_POOLED_TXNS; i++) {
        c->pool_txns[i].pooled = 1;
        zeph_list_append(&c->pool, &c->pool_txns[i].client_link);
    }
    c->next_ind_txn_id = 1;
    zeph_list_append(&xp->service->clients, &c->service_link);
    zeph_list_append(&g_clients, &c->global_link);
    return c;
}

/* Unlinks the client and drops its open transactions; the caller frees it
 * (after the disconnect callback has the connection handle). */
void unlink_client(zeph_csi_client *c) /* g_client_mutex */
{
    zeph_list_unlink(&c->service->clients, &c->service_link);
    zeph_list_unlink(&g_clients, &c->global_link);
    kora_mutex_lock(&g_txn_mutex);
    while (c->txns.head != nullptr)
        release_txn(ZEPH_CONTAINER(c->txns.head, zeph_csi_txn, client_link));
    kora_mutex_unlock(&g_txn_mutex);
}

/* ---- sending ------------------------------------------------------------ */

uint32_t xport_send(zeph_csi_xport *xp, const void *addr, const uint8_t *buf, uint32_t len,
                    uint32_t flags)
{
    if (xp->ops->send_ex != nullptr)
        return xp->ops->send_ex(xp->handle, addr, buf, len, flags, nullptr);
    return xp->ops->send(xp->handle, addr, buf, len, nullptr);
}

/* Error responses carry nothing but the result TLV; when even those 14
 * bytes cannot be allocated the client hears nothing. */
void send_err(zeph_csi_xport *xp, const void *addr, uint16_t txn_id, uint16_t msg_id,
              uint16_t error)
{
    auto *buf = static_cast<uint8_t *>(fw_malloc(ZEPH_ERR_RESP_LEN));
    if (buf == nullptr)
        return;
    zeph_csi_build_err_resp(buf, txn_id, msg_id, error);
    xport_send(xp, addr, buf, ZEPH_ERR_RESP_LEN, 0);
    fw_free(buf);
}

/* Header plus encoded (or copied) payload in a new heap buffer. */
int build_msg(const zeph_csi_service *s, uint32_t type, uint8_t ctrl, uint16_t txn_id,
              uint32_t msg_id, const void *msg, uint32_t len, bool raw, uint8_t **out,
              uint32_t *out_len)
{
    uint32_t plen = 0;
    uint8_t *buf;
    if (raw) {
        if (len > 0xFFFF || (len != 0 && msg == nullptr))
            return ZEPH_CSI_ENCODE_ERR;
        buf = static_cast<uint8_t *>(fw_malloc(ZEPH_HEADER_LEN + len));
        if (buf == nullptr)
            return ZEPH_CSI_NO_MEM;
        if (len != 0)
            memcpy(buf + ZEPH_HEADER_LEN, msg, len);
        plen = len;
    } else {
        uint32_t struct_len = 0, max_len = 0;
        uint16_t id = static_cast<uint16_t>(msg_id);
        if (zeph_idl_get_msg_struct_len(s->svc_obj, type, id, &struct_len) != 0 ||
            zeph_idl_get_max_msg_len(s->svc_obj, type, id, &max_len) != 0 || len != struct_len ||
            max_len > 0xFFFF)
            return ZEPH_CSI_ENCODE_ERR;
        buf = static_cast<uint8_t *>(fw_malloc(ZEPH_HEADER_LEN + max_len));
        if (buf == nullptr)
            return ZEPH_CSI_NO_MEM;
        if (zeph_idl_encode(s->svc_obj, type, id, msg, len, buf + ZEPH_HEADER_LEN, max_len,
                            &plen) != 0) {
            fw_free(buf);
            return ZEPH_CSI_ENCODE_ERR;
        }
    }
    write_header(buf, ctrl, txn_id, static_cast<uint16_t>(msg_id), static_cast<uint16_t>(plen));
    *out = buf;
    *out_len = ZEPH_HEADER_LEN + plen;
    return ZEPH_CSI_NO_ERR;
}

void log_msg(const zeph_csi_service *s, const zeph_csi_client *c, uint8_t msg_type,
             uint32_t msg_id, const uint8_t *payload, uint32_t len, uint16_t txn_id)
{
    if (s->log_rec != nullptr) {
        zeph_csi_log_rec r = {s->svc_obj, s->cookie,        c->handle, c->connection_handle,
                              msg_type,   msg_id,           payload,   len,
                              txn_id};
        s->log_rec(&r, c->connection_handle);
    } else if (s->log != nullptr) {
        s->log(s->svc_obj, msg_type, msg_id, payload, len, txn_id);
    }
}

/* ---- result mappings ---------------------------------------------------- */

uint16_t err_of_framework_result(int rc)
{
    static const uint16_t map[] = {3, 5, 3, 3, 3, 58, 58, 2, 3, 0};
    return rc >= 1 && rc <= 9 ? map[rc] : static_cast<uint16_t>(ZEPH_ERR_INTERNAL);
}

uint16_t err_of_idl_result(int32_t rc)
{
    switch (rc) {
    case ZEPH_IDL_LIB_ERR_MISSING_TLV:
        return ZEPH_ERR_MISSING_ARG;
    case ZEPH_IDL_LIB_ERR_MALFORMED:
    case ZEPH_IDL_LIB_ERR_DUPLICATE_TLV:
        return ZEPH_ERR_MALFORMED_MSG;
    case ZEPH_IDL_LIB_ERR_UNRECOGNIZED_MSG_ID:
        return ZEPH_ERR_INVALID_MSG_ID;
    case ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG:
        return ZEPH_ERR_ARG_TOO_LONG;
    default:
        return rc < 0 ? static_cast<uint16_t>(ZEPH_ERR_ENCODING) : static_cast<uint16_t>(rc);
    }
}

uint16_t err_of_cb_result(int rc)
{
    static const uint16_t map[] = {0, 7, 2, 3, 94, 3, 0};
    return rc >= 0 && rc <= 6 ? map[rc] : static_cast<uint16_t>(ZEPH_ERR_INTERNAL);
}

/* ---- registration ------------------------------------------------------- */

void free_service(zeph_csi_service *s)
{
    __atomic_fetch_sub(&g_live_services, 1, __ATOMIC_SEQ_CST);
    fw_free(s->handlers);
    fw_free(s);
}

/* Stable insertion sort of the handler-table copy by message id. */
void sort_handlers(zeph_csi_msg_handler *h, uint16_t n)
{
    for (uint16_t i = 1; i < n; i++) {
        zeph_csi_msg_handler x = h[i];
        int j = i - 1;
        while (j >= 0 && h[j].msg_id > x.msg_id) {
            h[j + 1] = h[j];
            j--;
        }
        h[j + 1] = x;
    }
}

int apply_handlers(zeph_csi_service *s, const zeph_csi_options *o)
{
    if (o->handlers == nullptr || o->n_handlers == 0)
        return ZEPH_CSI_INVALID_ARGS;
    for (uint16_t i = 0; i < o->n_handlers; i++)
        if (o->handlers[i].handler == nullptr)
            return ZEPH_CSI_INVALID_ARGS;
    size_t bytes = sizeof(zeph_csi_msg_handler) * o->n_handlers;
    s->handlers = static_cast<zeph_csi_msg_handler *>(fw_malloc(bytes));
    if (s->handlers == nullptr)
        return ZEPH_CSI_NO_MEM;
    memcpy(s->handlers, o->handlers, bytes);
    s->n_handlers = o->n_handlers;
    sort_handlers(s->handlers, s->n_handlers);
    return ZEPH_CSI_NO_ERR;
}

/* In bit order 0..7, 9, 8. */
int apply_options(zeph_csi_service *s, const zeph_csi_options *o)
{
    if (o == nullptr)
        return ZEPH_CSI_NO_ERR;
    if (o->flags & ZEPH_CSI_OPT_INSTANCE_ID)
        s->instance |= (o->instance_id & 0xFFu) << 8;
    if ((o->flags & ZEPH_CSI_OPT_MAX_IND) && o->max_outstanding_inds != 0)
        s->ind.max_outstanding_inds = o->max_outstanding_inds;
    if (o->flags & ZEPH_CSI_OPT_PORT_WORDS) {
        s->ind.port_opt[0] = o->port_opt[0];
        s->ind.port_opt[1] = o->port_opt[1];
        s->ind.port_opt_valid = 1;
    }
    if (o->flags & ZEPH_CSI_OPT_UNSUPPORTED)
        return ZEPH_CSI_UNSUPPORTED;
    if (o->flags & ZEPH_CSI_OPT_FILTER)
        s->filter = o->filter;
    if (o->flags & ZEPH_CSI_OPT_RESUME)
        s->resume = o->resume;
    if (o->flags & ZEPH_CSI_OPT_HANDLERS) {
        int rc = apply_handlers(s, o);
        if (rc != ZEPH_CSI_NO_ERR)
            return rc;
    }
    if (o->flags & ZEPH_CSI_OPT_LOG)
        s->log = o->log;
    if (o->flags & ZEPH_CSI_OPT_LOG_REC)
        s->log_rec = o->log_rec;
    if (o->flags & ZEPH_CSI_OPT_DEFER_CONN) {
        for (uint32_t i = 0; i < g_n_xports; i++)
            if (g_xports[i].ops->conn_complete == nullptr)
                return ZEPH_CSI_UNSUPPORTED;
        s->defer_conn = 1;
    }
    return ZEPH_CSI_NO_ERR;
}

/* Opens the service on every transport; true when one published it. */
bool open_transports(zeph_csi_service *s, const zeph_csi_os_params *os)
{
    bool accepted = false;
    uint32_t rx_limit = s->max_msg_len + ZEPH_HEADER_LEN;
    for (uint32_t i = 0; i < g_n_xports && s->n_xports < ZEPH_CSI_MAX_XPORTS; i++) {
        const zeph_csi_xport_ops *ops = g_xports[i].ops;
        auto *xp = static_cast<zeph_csi_xport *>(fw_malloc(sizeof(zeph_csi_xport)));
        if (xp == nullptr)
            continue;
        xp->ops = ops;
        xp->service = s;
        xp->addr_len = ops->addr_len != nullptr ? ops->addr_len() : ZEPH_CSI_MAX_ADDR_LEN;
        if (xp->addr_len > ZEPH_CSI_MAX_ADDR_LEN)
            xp->addr_len = ZEPH_CSI_MAX_ADDR_LEN;
        xp->handle = ops->open_ex != nullptr
                         ? ops->open_ex(g_xports[i].data, xp, rx_limit, os, &s->ind)
                         : ops->open(g_xports[i].data, xp, rx_limit);
        if (xp->handle == nullptr) {
            fw_free(xp);
            continue;
        }
        s->xports[s->n_xports++] = xp;
        if (ops->reg != nullptr && ops->reg(xp->handle, s->service_id, s->instance) == 0)
            accepted = true;
    }
    return accepted;
}

/* Closes every transport of a service that is not (or no longer) listed;
 * the last close report frees it.  The caller does not touch s afterwards. */
void close_transports(zeph_csi_service *s)
{
    zeph_csi_xport *xps[ZEPH_CSI_MAX_XPORTS];
    kora_mutex_lock(&g_svc_mutex);
    uint32_t n = s->n_xports;
    memcpy(xps, s->xports, sizeof(xps[0]) * n);
    kora_mutex_unlock(&g_svc_mutex);
    for (uint32_t i = 0; i < n; i++) {
        if (xps[i]->ops->close != nullptr)
            xps[i]->ops->close(xps[i]->handle);
        else
            zeph_csi_xport_closed(xps[i]);
    }
}

/* ---- request processing -------------------------------------------------- */

const zeph_csi_msg_handler *find_handler(const zeph_csi_service *s, uint16_t msg_id)
{
    if (s->handlers == nullptr)
        return nullptr;
    return static_cast<const zeph_csi_msg_handler *>(
        zeph_csi_bsearch(s->handlers, s->n_handlers, sizeof(zeph_csi_msg_handler), msg_id));
}

zeph_csi_common_handler find_common(uint16_t msg_id)
{
    if (msg_id > 31)
        return nullptr;
    zeph_csi_common_handler fn = nullptr;
    kora_mutex_lock(&g_svc_mutex);
    for (zeph_csi_link *l = g_common.head; l != nullptr && fn == nullptr; l = l->next) {
        common_entry *e = ZEPH_CONTAINER(l, common_entry, link);
        if (e->msg_id == msg_id)
            fn = e->fn;
    }
    kora_mutex_unlock(&g_svc_mutex);
    return fn;
}

struct request {
    zeph_csi_xport *xp;
    zeph_csi_service *s;
    const void *addr;
    uint16_t txn_id;
    uint16_t msg_id;
    const uint8_t *payload;
    uint16_t plen;
    zeph_csi_client_handle client;
    void *conn;
    zeph_csi_txn_handle txn;
};

/* Finds or creates the client of the request's address; a framework result
 * (ZEPH_CSI_DEFERRED for a new client the service must first confirm). */
int attach_client(request *r)
{
    kora_mutex_lock(&g_client_mutex);
    zeph_csi_client *c = client_by_addr(r->xp, r->addr);
    if (c != nullptr) {
        r->client = c->handle;
        r->conn = c->connection_handle;
        kora_mutex_unlock(&g_client_mutex);
        return ZEPH_CSI_NO_ERR;
    }
    c = new_client(r->xp, r->addr);
    if (c == nullptr) {
        kora_mutex_unlock(&g_client_mutex);
        return ZEPH_CSI_NO_MEM;
    }
    r->client = c->handle;
    kora_mutex_unlock(&g_client_mutex);

    void *conn = nullptr;
    int cb = r->s->connect(r->client, r->s->cookie, &conn);

    kora_mutex_lock(&g_client_mutex);
    c = client_by_handle(r->client);
    if (c == nullptr) {
        kora_mutex_unlock(&g_client_mutex);
        return ZEPH_CSI_INTERNAL_ERR;
    }
    if (cb != ZEPH_CSI_CB_NO_ERR) {
        unlink_client(c);
        kora_mutex_unlock(&g_client_mutex);
        fw_free(c);
        return cb == ZEPH_CSI_CB_NO_MEM ? ZEPH_CSI_NO_MEM : ZEPH_CSI_CONN_REFUSED;
    }
    c->connection_handle = conn;
    r->conn = conn;
    kora_mutex_unlock(&g_client_mutex);
    return r->s->defer_conn ? ZEPH_CSI_DEFERRED : ZEPH_CSI_NO_ERR;
}

/* Opens the request's transaction; false when no record could be had. */
bool open_txn(request *r)
{
    kora_mutex_lock(&g_client_mutex);
    zeph_csi_client *c = client_by_handle(r->client);
    if (c == nullptr) {
        kora_mutex_unlock(&g_client_mutex);
        return false;
    }
    kora_mutex_lock(&g_txn_mutex);
    zeph_csi_txn *t = nullptr;
    zeph_csi_link *l = zeph_list_pop_head(&c->pool);
    if (l != nullptr) {
        t = ZEPH_CONTAINER(l, zeph_csi_txn, client_link);
    } else {
        t = static_cast<zeph_csi_txn *>(fw_malloc(sizeof(zeph_csi_txn)));
        if (t != nullptr)
            t->pooled = 0;
    }
    if (t != nullptr) {
        t->handle = next_handle(&g_txn_ctr);
        t->client = c;
        t->txn_id = r->txn_id;
        t->msg_id = r->msg_id;
        zeph_list_append(&g_txns, &t->global_link);
        zeph_list_append(&c->txns, &t->client_link);
        r->txn = t->handle;
    }
    kora_mutex_unlock(&g_txn_mutex);
    kora_mutex_unlock(&g_client_mutex);
    return t != nullptr;
}

void log_request(const request *r)
{
    const zeph_csi_service *s = r->s;
    if (s->log_rec == nullptr && s->log == nullptr)
        return;
    kora_mutex_lock(&g_client_mutex);
    zeph_csi_client *c = client_by_handle(r->client);
    if (c != nullptr)
        log_msg(s, c, ZEPH_IDL_REQUEST, r->msg_id, r->payload, r->plen, r->txn_id);
    kora_mutex_unlock(&g_client_mutex);
}

/* Decodes (when asked) and runs the handler; the error code to answer, 0
 * when the transaction stays open for the service's response. */
uint16_t dispatch(request *r)
{
    zeph_csi_service *s = r->s;
    const zeph_csi_msg_handler *entry = find_handler(s, r->msg_id);
    zeph_csi_common_handler common = entry == nullptr ? find_common(r->msg_id) : nullptr;
    bool decode = s->handlers == nullptr || (entry != nullptr && entry->decode) ||
                  common != nullptr;
    void *st = nullptr;
    uint32_t st_len = 0;
    if (decode) {
        int32_t rc = zeph_idl_get_msg_struct_len(s->svc_obj, ZEPH_IDL_REQUEST, r->msg_id, &st_len);
        if (rc != 0)
            return err_of_idl_result(rc);
        if (st_len != 0) {
            st = fw_calloc(1, st_len);
            if (st == nullptr)
                return ZEPH_ERR_NO_MEMORY;
        }
        rc = zeph_idl_decode(s->svc_obj, ZEPH_IDL_REQUEST, r->msg_id, r->payload, r->plen, st,
                             st_len);
        if (rc != 0) {
            fw_free(st);
            return err_of_idl_result(rc);
        }
    }
    void *arg = decode ? st : (r->plen != 0 ? const_cast<uint8_t *>(r->payload) : nullptr);
    uint32_t arg_len = decode ? st_len : r->plen;
    uint16_t code;
    if (entry != nullptr) {
        code = err_of_cb_result(entry->handler(r->conn, r->txn, r->msg_id, arg, arg_len, s->cookie));
    } else if (common != nullptr &&
               common(s->svc_obj, (s->instance >> 8) & 0xFFu, r->msg_id, r->txn, st, st_len,
                      r->client) == 0) {
        code = ZEPH_ERR_NONE;
    } else if (s->handlers != nullptr) {
        code = ZEPH_ERR_NOT_SUPPORTED;
    } else {
        code = err_of_cb_result(s->process_req(r->conn, r->txn, r->msg_id, st, st_len, s->cookie));
    }
    fw_free(st);
    return code;
}

}  // namespace

/* ---- transport-facing operations --------------------------------------- */

void zeph_csi_xport_start(const zeph_csi_xport_ops *ops, void *xport_data)
{
    if (!g_mutexes_created) {
        kora_mutex_init(&g_svc_mutex);
        kora_mutex_init(&g_client_mutex);
        kora_mutex_init(&g_txn_mutex);
        g_mutexes_created = true;
    }
    if (ops == nullptr || g_n_xports >= ZEPH_CSI_MAX_XPORTS)
        return;
    if ((ops->open == nullptr && ops->open_ex == nullptr) ||
        (ops->send == nullptr && ops->send_ex == nullptr))
        return;
    g_xports[g_n_xports].ops = ops;
    g_xports[g_n_xports].data = xport_data;
    g_n_xports++;
}

int zeph_csi_xport_recv(zeph_csi_xport *xp, const void *addr, const uint8_t *buf, uint32_t len)
{
    if (xp == nullptr || xp->service == nullptr || addr == nullptr || buf == nullptr ||
        len < ZEPH_HEADER_LEN)
        return ZEPH_CSI_INTERNAL_ERR;
    request r = {};
    r.xp = xp;
    r.s = xp->service;
    r.addr = addr;
    r.txn_id = get16(buf + 1);
    r.msg_id = get16(buf + 3);
    r.plen = get16(buf + 5);
    r.payload = buf + ZEPH_HEADER_LEN;
    if (buf[0] != ZEPH_CTRL_REQUEST) {
        send_err(xp, addr, r.txn_id, r.msg_id, ZEPH_ERR_MALFORMED_MSG);
        return ZEPH_CSI_INVALID_ARGS;
    }
    if (r.plen != len - ZEPH_HEADER_LEN) {
        /* Code 2 is what clients have always been told for a bad length. */
        send_err(xp, addr, r.txn_id, r.msg_id, ZEPH_ERR_NO_MEMORY);
        return ZEPH_CSI_INVALID_ARGS;
    }
    int rc = attach_client(&r);
    if (rc == ZEPH_CSI_DEFERRED)
        return rc;
    if (rc != ZEPH_CSI_NO_ERR) {
        send_err(xp, addr, r.txn_id, r.msg_id, err_of_framework_result(rc));
        return rc;
    }
    if (!open_txn(&r)) {
        send_err(xp, addr, r.txn_id, r.msg_id, ZEPH_ERR_NO_MEMORY);
        return ZEPH_CSI_NO_MEM;
    }
    log_request(&r);
    uint16_t code = ZEPH_ERR_NONE;
    if (r.s->filter != nullptr) {
        int f = r.s->filter(r.conn, r.txn, r.msg_id, r.plen != 0 ? r.payload : nullptr, r.plen,
                            r.s->cookie);
        if (f == ZEPH_CSI_CB_REQ_HANDLED)
            return ZEPH_CSI_NO_ERR;
        if (f != 0)
            code = ZEPH_ERR_NOT_SUPPORTED;
    }
    if (code == ZEPH_ERR_NONE)
        code = dispatch(&r);
    if (code == ZEPH_ERR_NONE)
        return ZEPH_CSI_NO_ERR;
    /* A handler that already answered and then failed ended the
     * transaction itself: the client gets one answer, never two. */
    if (end_txn(r.txn))
        send_err(xp, addr, r.txn_id, r.msg_id, code);
    return ZEPH_CSI_NO_ERR;
}

void zeph_csi_xport_disconnect(zeph_csi_xport *xp, const void *addr)
{
    if (xp == nullptr || xp->service == nullptr || addr == nullptr)
        return;
    zeph_csi_service *s = xp->service;
    kora_mutex_lock(&g_client_mutex);
    zeph_csi_client *c = client_by_addr(xp, addr);
    if (c != nullptr)
        unlink_client(c);
    kora_mutex_unlock(&g_client_mutex);
    if (c == nullptr)
        return;
    void *conn = c->connection_handle;
    fw_free(c);
    s->disconnect(conn, s->cookie);
}

void zeph_csi_xport_resume(zeph_csi_xport *xp, const void *addr)
{
    if (xp == nullptr || xp->service == nullptr || addr == nullptr)
        return;
    zeph_csi_service *s = xp->service;
    kora_mutex_lock(&g_client_mutex);
    zeph_csi_client *c = client_by_addr(xp, addr);
    zeph_csi_client_handle h = c != nullptr ? c->handle : 0;
    void *conn = c != nullptr ? c->connection_handle : nullptr;
    kora_mutex_unlock(&g_client_mutex);
    if (c != nullptr && s->resume != nullptr)
        s->resume(h, conn, s->cookie);
}

int zeph_csi_xport_client_known(zeph_csi_xport *xp, const void *addr)
{
    if (xp == nullptr || xp->service == nullptr || addr == nullptr)
        return 0;
    kora_mutex_lock(&g_client_mutex);
    int known = client_by_addr(xp, addr) != nullptr;
    kora_mutex_unlock(&g_client_mutex);
    return known;
}

void zeph_csi_xport_closed(zeph_csi_xport *xp)
{
    if (xp == nullptr)
        return;
    zeph_csi_service *s = xp->service;
    zeph_csi_list gone;
    zeph_list_init(&gone);
    kora_mutex_lock(&g_client_mutex);
    for (zeph_csi_link *l = s->clients.head; l != nullptr;) {
        zeph_csi_client *c = ZEPH_CONTAINER(l, zeph_csi_client, service_link);
        l = l->next;
        if (c->xport != xp)
            continue;
        unlink_client(c);
        zeph_list_append(&gone, &c->service_link);
    }
    kora_mutex_unlock(&g_client_mutex);
    while (zeph_csi_link *l = zeph_list_pop_head(&gone))
        fw_free(ZEPH_CONTAINER(l, zeph_csi_client, service_link));

    kora_mutex_lock(&g_svc_mutex);
    for (uint32_t i = 0; i < s->n_xports; i++) {
        if (s->xports[i] != xp)
            continue;
        s->xports[i] = s->xports[s->n_xports - 1];
        s->n_xports--;
        break;
    }
    bool last = s->n_xports == 0;
    if (last && s->listed) {
        zeph_list_unlink(&g_services, &s->link);
        s->listed = 0;
    }
    kora_mutex_unlock(&g_svc_mutex);
    fw_free(xp);
    if (last)
        free_service(s);
}

/* ---- service-facing operations ------------------------------------------ */

int zeph_csi_register_with_options(const zeph_idl_service_object *svc, zeph_csi_connect_cb connect,
                                   zeph_csi_disconnect_cb disconnect,
                                   zeph_csi_process_req_cb process_req, void *service_cookie,
                                   const zeph_csi_os_params *os, const zeph_csi_options *options,
                                   zeph_csi_service_handle *out)
{
    if (svc == nullptr || connect == nullptr || disconnect == nullptr || out == nullptr)
        return ZEPH_CSI_INVALID_ARGS;
    auto *s = static_cast<zeph_csi_service *>(fw_malloc(sizeof(zeph_csi_service)));
    if (s == nullptr)
        return ZEPH_CSI_NO_MEM;
    memset(s, 0, sizeof *s);
    __atomic_fetch_add(&g_live_services, 1, __ATOMIC_SEQ_CST);
    s->svc_obj = svc;
    s->connect = connect;
    s->disconnect = disconnect;
    s->process_req = process_req;
    s->cookie = service_cookie;
    s->ind.max_outstanding_inds = ZEPH_CSI_DEFAULT_MAX_IND;
    zeph_list_init(&s->clients);
    uint32_t idl_version = 0;
    if (zeph_idl_get_service_id(svc, &s->service_id) != 0 ||
        zeph_idl_get_idl_version(svc, &idl_version) != 0 ||
        zeph_idl_get_max_service_len(svc, &s->max_msg_len) != 0 ||
        s->max_msg_len > 0xFFFF) {
        free_service(s);
        return ZEPH_CSI_INTERNAL_ERR;
    }
    s->instance = idl_version & 0xFFu;
    int rc = apply_options(s, options);
    if (rc == ZEPH_CSI_NO_ERR && process_req == nullptr && s->handlers == nullptr)
        rc = ZEPH_CSI_INVALID_ARGS;
    if (rc != ZEPH_CSI_NO_ERR) {
        free_service(s);
        return rc;
    }
    if (!open_transports(s, os)) {
        /* Opened transports report their close later and that frees the
         * service; freeing it now would leave them a dangling record. */
        if (s->n_xports == 0)
            free_service(s);
        else
            close_transports(s);
        return ZEPH_CSI_INTERNAL_ERR;
    }
    kora_mutex_lock(&g_svc_mutex);
    s->handle = next_handle(&g_svc_ctr);
    s->listed = 1;
    zeph_list_append(&g_services, &s->link);
    *out = s->handle;
    kora_mutex_unlock(&g_svc_mutex);
    return ZEPH_CSI_NO_ERR;
}

int zeph_csi_register(const zeph_idl_service_object *svc, zeph_csi_connect_cb connect,
                      zeph_csi_disconnect_cb disconnect, zeph_csi_process_req_cb process_req,
                      void *service_cookie, const zeph_csi_os_params *os,
                      zeph_csi_service_handle *out)
{
    return zeph_csi_register_with_options(svc, connect, disconnect, process_req, service_cookie,
                                          os, nullptr, out);
}

int zeph_csi_handle_event(zeph_csi_service_handle service, const zeph_csi_os_params *os)
{
    zeph_csi_xport *xps[ZEPH_CSI_MAX_XPORTS];
    kora_mutex_lock(&g_svc_mutex);
    zeph_csi_service *s = service_by_handle(service);
    uint32_t n = s != nullptr ? s->n_xports : 0;
    if (s != nullptr)
        memcpy(xps, s->xports, sizeof(xps[0]) * n);
    kora_mutex_unlock(&g_svc_mutex);
    if (s == nullptr)
        return ZEPH_CSI_INVALID_HANDLE;
    for (uint32_t i = 0; i < n; i++)
        if (xps[i]->ops->handle_event != nullptr)
            xps[i]->ops->handle_event(xps[i]->handle, os);
    return ZEPH_CSI_NO_ERR;
}

namespace {

int send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, const void *msg, uint32_t len, bool raw)
{
    if (len == 0)
        return ZEPH_CSI_INVALID_ARGS;
    if (msg_id > 0xFFFF)
        return ZEPH_CSI_INVALID_HANDLE;
    kora_mutex_lock(&g_txn_mutex);
    zeph_csi_txn *t = txn_by_handle(txn);
    zeph_csi_client *c = t != nullptr ? t->client : nullptr;
    if (t == nullptr || t->msg_id != msg_id || c->xport == nullptr || c->service == nullptr) {
        kora_mutex_unlock(&g_txn_mutex);
        return ZEPH_CSI_INVALID_HANDLE;
    }
    uint8_t *buf = nullptr;
    uint32_t n = 0;
    int rc = build_msg(c->service, ZEPH_IDL_RESPONSE, ZEPH_CTRL_RESPONSE, t->txn_id, msg_id, msg,
                       len, raw, &buf, &n);
    if (rc == ZEPH_CSI_NO_ERR) {
        log_msg(c->service, c, ZEPH_IDL_RESPONSE, msg_id, buf + ZEPH_HEADER_LEN,
                n - ZEPH_HEADER_LEN, t->txn_id);
        rc = static_cast<int>(xport_send(c->xport, c->addr, buf, n, 0));
        fw_free(buf);
        release_txn(t);
    }
    kora_mutex_unlock(&g_txn_mutex);
    return rc;
}

int send_ind(zeph_csi_client_handle client, uint32_t msg_id, const void *msg, uint32_t len,
             bool raw)
{
    if (msg_id > 0xFFFF)
        return ZEPH_CSI_INVALID_ARGS;
    kora_mutex_lock(&g_client_mutex);
    zeph_csi_client *c = client_by_handle(client);
    if (c == nullptr) {
        kora_mutex_unlock(&g_client_mutex);
        return ZEPH_CSI_INVALID_HANDLE;
    }
    uint8_t *buf = nullptr;
    uint32_t n = 0;
    int rc = build_msg(c->service, ZEPH_IDL_INDICATION, ZEPH_CTRL_INDICATION, c->next_ind_txn_id,
                       msg_id, msg, len, raw, &buf, &n);
    if (rc == ZEPH_CSI_NO_ERR) {
        log_msg(c->service, c, ZEPH_IDL_INDICATION, msg_id, buf + ZEPH_HEADER_LEN,
                n - ZEPH_HEADER_LEN, c->next_ind_txn_id);
        rc = static_cast<int>(xport_send(c->xport, c->addr, buf, n, 1));
        fw_free(buf);
        if (rc == ZEPH_CSI_NO_ERR)
            c->next_ind_txn_id = c->next_ind_txn_id == 0xFFFF ? 1 : c->next_ind_txn_id + 1;
    }
    kora_mutex_unlock(&g_client_mutex);
    return rc;
}

int send_broadcast(zeph_csi_service_handle service, uint32_t msg_id, const void *msg,
                   uint32_t len, bool raw)
{
    if (msg_id > 0xFFFF)
        return ZEPH_CSI_INVALID_ARGS;
    kora_mutex_lock(&g_client_mutex);
    kora_mutex_lock(&g_svc_mutex);
    zeph_csi_service *s = service_by_handle(service);
    int rc = ZEPH_CSI_INVALID_HANDLE;
    uint8_t *buf = nullptr;
    uint32_t n = 0;
    if (s != nullptr)
        rc = build_msg(s, ZEPH_IDL_INDICATION, ZEPH_CTRL_INDICATION, 0, msg_id, msg, len, raw,
                       &buf, &n);
    if (rc == ZEPH_CSI_NO_ERR) {
        for (zeph_csi_link *l = s->clients.head; l != nullptr; l = l->next) {
            zeph_csi_client *c = ZEPH_CONTAINER(l, zeph_csi_client, service_link);
            log_msg(s, c, ZEPH_IDL_INDICATION, msg_id, buf + ZEPH_HEADER_LEN,
                    n - ZEPH_HEADER_LEN, 0);
            xport_send(c->xport, c->addr, buf, n, 1);
        }
        fw_free(buf);
    }
    kora_mutex_unlock(&g_svc_mutex);
    kora_mutex_unlock(&g_client_mutex);
    return rc;
}

}  // namespace

int zeph_csi_send_resp(zeph_csi_txn_handle txn, uint32_t msg_id, const void *msg, uint32_t len)
{
    return send_resp(txn, msg_id, msg, len, false);
}

int zeph_csi_send_resp_raw(zeph_csi_txn_handle txn, uint32_t msg_id, const void *payload,
                           uint32_t len)
{
    return send_resp(txn, msg_id, payload, len, true);
}

int zeph_csi_send_ind(zeph_csi_client_handle client, uint32_t msg_id, const void *msg,
                      uint32_t len)
{
    return send_ind(client, msg_id, msg, len, false);
}

int zeph_csi_send_ind_raw(zeph_csi_client_handle client, uint32_t msg_id, const void *payload,
                          uint32_t len)
{
    return send_ind(client, msg_id, payload, len, true);
}

int zeph_csi_send_broadcast_ind(zeph_csi_service_handle service, uint32_t msg_id, const void *msg,
                                uint32_t len)
{
    return send_broadcast(service, msg_id, msg, len, false);
}

int zeph_csi_send_broadcast_ind_raw(zeph_csi_service_handle service, uint32_t msg_id,
                                    const void *payload, uint32_t len)
{
    return send_broadcast(service, msg_id, payload, len, true);
}

int zeph_csi_unregister(zeph_csi_service_handle service)
{
    kora_mutex_lock(&g_svc_mutex);
    zeph_csi_service *s = service_by_handle(service);
    if (s != nullptr) {
        /* Unlisted at once: a second unregister, or a send to the going
         * service, finds nothing while the transports close. */
        zeph_list_unlink(&g_services, &s->link);
        s->listed = 0;
    }
    kora_mutex_unlock(&g_svc_mutex);
    if (s == nullptr)
        return ZEPH_CSI_INVALID_HANDLE;
    close_transports(s);
    return ZEPH_CSI_NO_ERR;
}

int zeph_csi_get_txn_id(zeph_csi_txn_handle txn, uint16_t *out)
{
    if (out == nullptr)
        return ZEPH_CSI_INTERNAL_ERR;
    kora_mutex_lock(&g_txn_mutex);
    zeph_csi_txn *t = txn_by_handle(txn);
    if (t != nullptr)
        *out = t->txn_id;
    kora_mutex_unlock(&g_txn_mutex);
    return t != nullptr ? ZEPH_CSI_NO_ERR : ZEPH_CSI_INVALID_HANDLE;
}

int zeph_csi_conn_complete(zeph_csi_client_handle client, int accept)
{
    kora_mutex_lock(&g_client_mutex);
    zeph_csi_client *c = client_by_handle(client);
    if (c == nullptr) {
        kora_mutex_unlock(&g_client_mutex);
        return ZEPH_CSI_INVALID_HANDLE;
    }
    zeph_csi_xport *xp = c->xport;
    if (!accept)
        unlink_client(c);
    kora_mutex_unlock(&g_client_mutex);
    if (!accept)
        fw_free(c);
    if (xp->ops->conn_complete != nullptr)
        xp->ops->conn_complete(xp->handle, accept);
    return ZEPH_CSI_NO_ERR;
}

int zeph_csi_register_common_handler(uint32_t msg_id, zeph_csi_common_handler handler)
{
    if (msg_id > 31 || handler == nullptr)
        return ZEPH_CSI_INTERNAL_ERR;
    auto *e = static_cast<common_entry *>(fw_malloc(sizeof(common_entry)));
    if (e == nullptr)
        return ZEPH_CSI_NO_MEM;
    e->msg_id = msg_id;
    e->fn = handler;
    kora_mutex_lock(&g_svc_mutex);
    zeph_list_append(&g_common, &e->link);
    kora_mutex_unlock(&g_svc_mutex);
    return ZEPH_CSI_NO_ERR;
}

const void *zeph_csi_bsearch(const void *array, uint32_t count, uint32_t entry_size, uint16_t key)
{
    if (array == nullptr || entry_size < 2)
        return nullptr;
    const uint8_t *base = static_cast<const uint8_t *>(array);
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint16_t k;
        memcpy(&k, base + mid * entry_size, sizeof k);
        if (k == key)
            return base + mid * entry_size;
        if (k < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

void zeph_csi_build_err_resp(uint8_t out[ZEPH_ERR_RESP_LEN], uint16_t txn_id, uint16_t msg_id,
                             uint16_t error)
{
    write_header(out, ZEPH_CTRL_RESPONSE, txn_id, msg_id, 7);
    zeph_idl_encode_resp_result(1, error, out + ZEPH_HEADER_LEN, 7);
}

void zeph_csi_reset_for_test(void)
{
    g_n_xports = 0;
    memset(g_xports, 0, sizeof g_xports);
    kora_mutex_lock(&g_svc_mutex);
    while (zeph_csi_link *l = zeph_list_pop_head(&g_common))
        fw_free(ZEPH_CONTAINER(l, common_entry, link));
    kora_mutex_unlock(&g_svc_mutex);
}

zeph_csi_client *zeph_csi_client_of(zeph_csi_client_handle h)
{
    kora_mutex_lock(&g_client_mutex);
    zeph_csi_client *c = client_by_handle(h);
    kora_mutex_unlock(&g_client_mutex);
    return c;
}

zeph_csi_service *zeph_csi_service_of(zeph_csi_service_handle h)
{
    kora_mutex_lock(&g_svc_mutex);
    zeph_csi_service *s = service_by_handle(h);
    kora_mutex_unlock(&g_svc_mutex);
    return s;
}

uint32_t zeph_csi_live_services(void) { return __atomic_load_n(&g_live_services, __ATOMIC_SEQ_CST); }
