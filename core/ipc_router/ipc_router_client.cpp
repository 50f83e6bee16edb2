/*
 * IPC router client: ports on the root domain's "/dev/ipc_router" and the
 * reader thread that delivers their messages and events.
 *
 * Init group 0 calls ipc_router_client_init once: it opens the driver
 * through the generic handle (retrying every 10 s for as long as it takes;
 * the group waits with it) and starts "IPCRTR_RDR_<pd>" at priority 204 on
 * a static 4096-byte stack.  Any thread then opens ports, sends, confirms
 * and publishes servers: each of those is one driver method and returns the
 * driver's result unchanged, after the argument checks.
 *
 * The reader thread is the only thread that runs rx_cb and event_cb and the
 * only one that frees port objects (after the port's last callback, event
 * type 5).  On each wake-up it drains events before messages, so an event
 * queued ahead of a message is seen first.  A received buffer is a heap
 * buffer of exactly the message's length that passes to rx_cb.
 *
 * The reader refuses a message longer than its port's receive limit (6195
 * unless set): the driver discards it unread and the drop is counted, so a
 * peer cannot make this side allocate whatever length it likes.
 *
 * Locking: none of its own.  ipc_router_handle is written by start-up and
 * deinit and read atomically elsewhere; everything else belongs to the
 * driver or to the port's owner.
 */
#include "core/ipc_router/ipc_router_client.h"
#include "core/ipc_router/ipc_router_client_testing.h"

#include <cstdio>
#include <cstring>

#include "core/memheap/malloc.h"
#include "core/startup/init_fns.h"
#include "core/timer/timer_client.h"
#include "kora/kora.h"

int32_t ipc_router_handle = -1;
int32_t ipc_router_wait_handle = -1;
int32_t ipc_router_event_handle = -1;
int32_t ipc_router_data_handle = -1;
volatile uint32_t ipc_router_rx_oversize_drops;

namespace {

enum : uint32_t {
    M_GENERIC_OPEN = 2,
    M_OPEN_PORT = 256,
    M_CLOSE_PORT = 257,
    M_SEND = 258,
    M_CONFIRM = 259,
    M_REG_SERVER = 260,
    M_UNREG_SERVER = 261,
    M_FIND = 262,
    M_READ = 263,
    M_TAKE_EVENT = 264,
    M_OPTION = 267,
};
enum : uint32_t { READ_TAKE = 1, READ_DROP = 2, READ_PEEK = 3 };
enum : uint32_t { OPT_DEFAULTS = 1, OPT_DEFAULTS_VALUE = 7, OPT_RX_LIMIT = 3, OPT_WORDS = 9 };

constexpr uint32_t k_retry_sec = 10;
constexpr int32_t k_rdr_priority = 204;
constexpr uint32_t k_rdr_stack_size = 4096;
constexpr size_t k_rdr_name_len = 13; /* at most 12 characters survive */
constexpr uint32_t k_all_bits = 0xFFFFFFFFu;

alignas(8) uint8_t ipc_router_rdr_stack[k_rdr_stack_size];
kora_thread_attr ipc_router_rdr_attr;
kora_thread_t ipc_router_rdr_tid;
bool ipc_router_rdr_running;

uint32_t w(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

int32_t router_handle(void) { return __atomic_load_n(&ipc_router_handle, __ATOMIC_ACQUIRE); }

int call(uint32_t method, const uint32_t *args, uint32_t nargs)
{
    return kora_kvi_handle_invoke(router_handle(), method, args, nargs);
}

/* The handle, or below 0; the three signal handles are stored on success. */
int open_driver(void)
{
    static const char dev[] = "/dev/ipc_router";
    int32_t wh = -1, eh = -1, dh = -1;
    uint32_t a[4] = {w(dev), w(&wh), w(&eh), w(&dh)};
    int h = kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, M_GENERIC_OPEN, a, 4);
    if (h < 0)
        return h;
    ipc_router_wait_handle = wh;
    ipc_router_event_handle = eh;
    ipc_router_data_handle = dh;
    return h;
}

int sig_call(int32_t handle, uint32_t method)
{
    uint32_t mask = k_all_bits;
    return kora_kvi_handle_invoke(handle, method, &mask, 1);
}

void drain_events(void)
{
    for (;;) {
        uint32_t type = 0, cookie = 0;
        ipc_router_event_info info = {};
        uint32_t a[3] = {w(&type), w(&info), w(&cookie)};
        if (call(M_TAKE_EVENT, a, 3) <= 0)
            return;
        ipc_router_port *port = reinterpret_cast<ipc_router_port *>(static_cast<uintptr_t>(cookie));
        uint32_t t = type & 0xFFu;
        if (port == nullptr)
            continue;
        if (port->event_cb != nullptr)
            port->event_cb(port, port->event_cookie, t, &info);
        if (t == IPC_ROUTER_EVENT_PORT_CLOSED)
            fw_free(port);
    }
}

/* 0: go on with the next message; else stop the drain. */
int read_one(void)
{
    uint32_t len = 0, cookie = 0;
    uint32_t peek[7] = {0, 0, 0, 0, w(&len), w(&cookie), READ_PEEK};
    if (call(M_READ, peek, 7) != 0 || len == 0)
        return 1;
    const ipc_router_port *owner = reinterpret_cast<ipc_router_port *>(static_cast<uintptr_t>(cookie));
    uint32_t limit = owner != nullptr ? owner->rx_limit : IPC_ROUTER_RX_LIMIT_DEFAULT;
    if (len > limit) {
        uint32_t drop[7] = {0, 0, 0, 0, 0, 0, READ_DROP};
        if (call(M_READ, drop, 7) != 0)
            return 1;
        ipc_router_rx_oversize_drops = ipc_router_rx_oversize_drops + 1;
        return 0;
    }
    void *buf = fw_malloc(len);
    if (buf == nullptr)
        return 1; /* stays in the driver until the next wake-up */
    ipc_router_addr src = {};
    uint8_t confirm = 0;
    uint32_t got = len;
    cookie = 0;
    uint32_t take[7] = {w(buf), len, w(&src), w(&confirm), w(&got), w(&cookie), READ_TAKE};
    int rc = call(M_READ, take, 7);
    if (rc != 0) {
        fw_free(buf);
        return rc == IPC_ROUTER_ERR_AGAIN ? 0 : 1;
    }
    ipc_router_port *port = reinterpret_cast<ipc_router_port *>(static_cast<uintptr_t>(cookie));
    if (port != nullptr && port->rx_cb != nullptr)
        port->rx_cb(port, port->rx_cookie, buf, &src, got, confirm);
    else
        fw_free(buf);
    return 0;
}

/* The wait handle stays raised until cleared: clearing it before looking at
 * the other two means a raise that comes after the look wakes us again. */
void ipc_router_rdr_thread(void *)
{
    while (router_handle() >= 0) {
        sig_call(ipc_router_wait_handle, KORA_KVI_SIG_WAIT);
        sig_call(ipc_router_wait_handle, KORA_KVI_SIG_CLEAR);
        if (router_handle() >= 0 && sig_call(ipc_router_event_handle, KORA_KVI_SIG_POLL) > 0) {
            sig_call(ipc_router_event_handle, KORA_KVI_SIG_CLEAR);
            drain_events();
        }
        if (router_handle() >= 0 && sig_call(ipc_router_data_handle, KORA_KVI_SIG_POLL) > 0) {
            sig_call(ipc_router_data_handle, KORA_KVI_SIG_CLEAR);
            while (router_handle() >= 0 && read_one() == 0) {
            }
        }
    }
    /* Only deinit closes the driver, and it joins this thread: end here
     * rather than idle, or the join would never return. */
}

}  // namespace

int ipc_router_client_start(void)
{
    if (ipc_router_rdr_running)
        return KORA_EBUSY; /* one reader on the one static stack */
    if (router_handle() < 0) {
        int h;
        while ((h = open_driver()) < 0)
            timer_client_sleep(k_retry_sec, T_SEC, false);
        __atomic_store_n(&ipc_router_handle, h, __ATOMIC_RELEASE);
    }
    char name[k_rdr_name_len];
    std::snprintf(name, sizeof(name), "IPCRTR_RDR_%d", kora_process_get_id());
    kora_thread_attr_init(&ipc_router_rdr_attr);
    kora_thread_attr_set_name(&ipc_router_rdr_attr, name);
    kora_thread_attr_set_priority(&ipc_router_rdr_attr, k_rdr_priority);
    kora_thread_attr_set_stack(&ipc_router_rdr_attr, ipc_router_rdr_stack, sizeof(ipc_router_rdr_stack));
    int rc = kora_thread_create(&ipc_router_rdr_tid, &ipc_router_rdr_attr, ipc_router_rdr_thread, nullptr);
    if (rc == KORA_EOK)
        ipc_router_rdr_running = true;
    return rc;
}

void ipc_router_client_init(void) { (void)ipc_router_client_start(); }

int ipc_router_client_deinit(void)
{
    int32_t h = __atomic_exchange_n(&ipc_router_handle, -1, __ATOMIC_ACQ_REL);
    if (h >= 0)
        kora_kvi_close(h);
    if (ipc_router_rdr_running) {
        kora_thread_join(ipc_router_rdr_tid, nullptr);
        ipc_router_rdr_running = false;
    }
    ipc_router_wait_handle = ipc_router_event_handle = ipc_router_data_handle = -1;
    return 0;
}

int ipc_router_open_port_ex(ipc_router_port **out, uint32_t open_arg, ipc_router_rx_cb_type rx_cb,
                            void *rx_cookie, ipc_router_event_cb_type event_cb, void *event_cookie,
                            const ipc_router_port_options *options)
{
    if (out == nullptr || rx_cb == nullptr || event_cb == nullptr)
        return IPC_ROUTER_ERR_ARG;
    if (router_handle() < 0)
        return IPC_ROUTER_ERR_NOT_OPEN;
    ipc_router_port *port = static_cast<ipc_router_port *>(fw_malloc(sizeof(ipc_router_port)));
    if (port == nullptr)
        return IPC_ROUTER_ERR_NOMEM;
    *port = {-1, open_arg, rx_cb, rx_cookie, event_cb, event_cookie, IPC_ROUTER_RX_LIMIT_DEFAULT};
    uint32_t a[4] = {w(port), open_arg, w(options), w(&port->port_id)};
    int rc = call(M_OPEN_PORT, a, 4);
    if (rc != 0) {
        fw_free(port);
        return rc;
    }
    uint32_t opt[OPT_WORDS] = {OPT_DEFAULTS, OPT_DEFAULTS_VALUE};
    uint32_t o[2] = {static_cast<uint32_t>(port->port_id), w(opt)};
    call(M_OPTION, o, 2);
    *out = port;
    return 0;
}

int ipc_router_open_port(ipc_router_port **out, uint32_t open_arg, ipc_router_rx_cb_type rx_cb,
                         void *rx_cookie, ipc_router_event_cb_type event_cb, void *event_cookie)
{
    return ipc_router_open_port_ex(out, open_arg, rx_cb, rx_cookie, event_cb, event_cookie, nullptr);
}

int ipc_router_close_port(ipc_router_port *port)
{
    if (router_handle() < 0 || port == nullptr)
        return IPC_ROUTER_ERR_CLOSED;
    uint32_t a[1] = {static_cast<uint32_t>(port->port_id)};
    return call(M_CLOSE_PORT, a, 1);
}

int ipc_router_send(ipc_router_port *port, const ipc_router_addr *dest, const void *buf, uint32_t len)
{
    if (port == nullptr || dest == nullptr || buf == nullptr || len == 0)
        return IPC_ROUTER_ERR_ARG;
    uint32_t a[5] = {static_cast<uint32_t>(port->port_id), w(dest), w(buf), len, 1};
    return call(M_SEND, a, 5);
}

int ipc_router_confirm_rx(ipc_router_port *port, const ipc_router_addr *src)
{
    if (port == nullptr || src == nullptr)
        return IPC_ROUTER_ERR_ARG;
    uint32_t a[2] = {static_cast<uint32_t>(port->port_id), w(src)};
    return call(M_CONFIRM, a, 2);
}

int ipc_router_reg_server(ipc_router_port *port, const ipc_router_name *name)
{
    if (port == nullptr || name == nullptr)
        return IPC_ROUTER_ERR_ARG;
    uint32_t a[2] = {static_cast<uint32_t>(port->port_id), w(name)};
    return call(M_REG_SERVER, a, 2);
}

int ipc_router_unreg_server(ipc_router_port *port, const ipc_router_name *name)
{
    if (port == nullptr || name == nullptr)
        return IPC_ROUTER_ERR_ARG;
    uint32_t a[2] = {static_cast<uint32_t>(port->port_id), w(name)};
    return call(M_UNREG_SERVER, a, 2);
}

int ipc_router_find_servers(ipc_router_port *port, const ipc_router_name *name,
                            ipc_router_server_info *servers, uint32_t capacity, uint32_t *count,
                            uint32_t *total)
{
    if (name == nullptr || count == nullptr || total == nullptr ||
        (servers == nullptr) != (capacity == 0))
        return IPC_ROUTER_ERR_ARG;
    uint32_t id = port != nullptr ? static_cast<uint32_t>(port->port_id) : 0xFFFFFFFFu;
    uint32_t a[6] = {id, w(name), w(servers), capacity, w(count), w(total)};
    return call(M_FIND, a, 6);
}

int ipc_router_set_rx_limit(ipc_router_port *port, uint32_t limit)
{
    if (port == nullptr || limit == 0)
        return IPC_ROUTER_ERR_ARG;
    if (router_handle() < 0)
        return IPC_ROUTER_ERR_NOT_OPEN;
    uint32_t opt[OPT_WORDS] = {OPT_RX_LIMIT, limit};
    uint32_t a[2] = {static_cast<uint32_t>(port->port_id), w(opt)};
    int rc = call(M_OPTION, a, 2);
    if (rc == 0)
        port->rx_limit = limit;
    return rc;
}

void ipc_router_buf_free(void **buf)
{
    if (buf == nullptr)
        return;
    fw_free(*buf);
    *buf = nullptr;
}

uint32_t ipc_router_buf_copy(void **buf, void *dst, uint32_t len)
{
    if (buf == nullptr || *buf == nullptr || dst == nullptr)
        return 0;
    std::memcpy(dst, *buf, len);
    return len;
}

void ipc_router_buf_linearize(void *) {}
