/*
 * "/dev/ipc_router": the root domain's message switch, as the image's IPC
 * router client reaches it through KVI.
 *
 * The real router switches packets between every processor and domain of
 * the chip; this one knows two nodes: node 1 (the image's ports, served
 * here) and node 0 (the host peer, reached as CH_SVC frames over the host
 * link, hostlink/svc_frame.h).  Messages for the image wait in one queue in
 * arrival order, so a reader sees them in the order they came; port events
 * wait in a second queue.  The driver raises the event or data handle (and
 * always the wait handle) when it queues something.
 *
 * What the client relies on: send answers 0 (queued or handed to the host),
 * 8 (the destination is flow-controlled: event 4 follows once it drains) or
 * 11 (no such destination); a closed port gets event 5 as its last event;
 * read mode 3 reports the next message's length (0: none) and mode 1 takes
 * it.  Nothing from the host is trusted: a frame that does not decode, or
 * that claims an image address as its source, is counted and dropped.
 *
 * The mend on the receive side: each port has a receive limit (default 6195,
 * the firmware service's largest message and its header) and the router
 * holds at most a bound of messages per port (default 64).  A longer message
 * is dropped and counted; a message for a full port is refused with 8 and
 * its sender hears event 4 (or a RESUME frame) when the queue drains.
 *
 * What the host can make the router keep is bounded too: the host servers,
 * the host addresses marked busy and those marked gone are each held to
 * IPCR_HOST_ADDR_MAX entries; an entry beyond that is dropped, counted
 * and logged (at the 1st, 2nd, 4th, 8th... drop), and a server the host
 * announces again is kept once.
 *
 * Locking: g_lock guards all router state.  Frames for the host are
 * collected under the lock and sent after it is released, so the host
 * link's thread (which calls on_frame) and image threads never wait on
 * each other through the socket.
 */
#include "rootpd/ipc_router.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "hostlink/hostlink.h"
#include "hostlink/svc_frame.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

using hostlink::svc_addr;
using hostlink::svc_frame;

constexpr uint32_t k_first_port = 0x4000;
constexpr uint32_t k_sig_bit = 1;
constexpr uint32_t k_defaults_words = 9;

struct msg {
    uint32_t port_id;
    svc_addr src;
    bool confirm;
    std::vector<uint8_t> data;
};

struct event {
    uint32_t type;
    uint32_t cookie;
    uint32_t rec[IPCR_EVENT_RECORD_LEN / 4];
};

struct port {
    uint32_t cookie = 0;
    uint32_t open_arg = 0;
    uint32_t rx_limit = IPCR_RX_LIMIT_DEFAULT;
    uint32_t queued = 0;
    std::vector<std::vector<uint32_t>> options;
};

struct server {
    uint32_t service;
    uint32_t instance;
    svc_addr addr;
};

/* who waits for dest to accept again */
struct waiter {
    svc_addr who;
    svc_addr dest;
};

/* The driver's state is never destroyed: image threads may still call in
 * while the process exits. */
std::mutex &g_lock = *new std::mutex;
bool g_open = false;
kora_signal_t g_wait, g_event, g_data;
int g_h_wait = -1, g_h_event = -1, g_h_data = -1;
uint32_t g_next_port = k_first_port;
std::map<uint32_t, port> &g_ports = *new std::map<uint32_t, port>;
std::deque<msg> &g_msgs = *new std::deque<msg>;
std::deque<event> &g_events = *new std::deque<event>;
std::vector<server> &g_local_servers = *new std::vector<server>;
std::vector<server> &g_host_servers = *new std::vector<server>;
std::set<svc_addr> &g_host_busy = *new std::set<svc_addr>;
std::set<svc_addr> &g_host_gone = *new std::set<svc_addr>;
std::vector<waiter> &g_waiters = *new std::vector<waiter>;
std::map<svc_addr, int> &g_forced = *new std::map<svc_addr, int>;
uint32_t g_fail_opens = 0;
std::vector<uint64_t> &g_open_ticks = *new std::vector<uint64_t>;
uint32_t g_bound = IPCR_QUEUE_BOUND_DEFAULT;
bool g_enforce = true;
ipcr_stats g_stats = {};
std::vector<ipcr_sent> &g_sent = *new std::vector<ipcr_sent>;
std::vector<ipcr_sent> &g_confirms = *new std::vector<ipcr_sent>;
std::vector<ipcr_reg> &g_regs = *new std::vector<ipcr_reg>;
bool g_link_hooked = false;
bool g_hold = false;
/* Set once the process is ending: the KVI handle table then closes what is
 * left open while statics (ours and the host link's) are being destroyed,
 * and the driver must touch nothing of them. */
volatile bool g_exiting = false;
bool g_atexit_armed = false;
int g_fail_take = 0;
uint32_t g_reads[4];

using outbox = std::vector<svc_frame>;

template <typename T> T *ptr(uint32_t a) { return reinterpret_cast<T *>(static_cast<uintptr_t>(a)); }

svc_addr read_addr(uint32_t a)
{
    const uint32_t *w = ptr<const uint32_t>(a);
    return {w[0], w[1]};
}

svc_addr image_addr(uint32_t port_id) { return {IPCR_NODE_IMAGE, port_id}; }

void raise(kora_signal_t *sig)
{
    kora_signal_set(sig, k_sig_bit);
    if (!g_hold)
        kora_signal_set(&g_wait, k_sig_bit);
}

void queue_event(uint32_t port_id, uint32_t type, svc_addr addr)
{
    auto it = g_ports.find(port_id);
    if (it == g_ports.end())
        return;
    event e = {type, it->second.cookie, {addr.node, addr.port, 0, 0}};
    g_events.push_back(e);
    raise(&g_event);
}

void queue_frame(outbox &out, uint8_t type, svc_addr src, svc_addr dst,
                 std::vector<uint8_t> payload = {})
{
    svc_frame f;
    f.type = type;
    f.src = src;
    f.dst = dst;
    f.payload = std::move(payload);
    out.push_back(std::move(f));
}

void flush(const outbox &out)
{
    for (const svc_frame &f : out) {
        std::vector<uint8_t> b = hostlink::svc_encode(f);
        hostlink::image_send(hostlink::CH_SVC, b.data(), b.size());
    }
}

/* Everyone waiting for dest may send again. */
void resume_waiters(svc_addr dest, outbox &out)
{
    auto it = g_waiters.begin();
    while (it != g_waiters.end()) {
        if (!(it->dest == dest)) {
            ++it;
            continue;
        }
        if (it->who.node == IPCR_NODE_IMAGE)
            queue_event(it->who.port, 4, dest);
        else
            queue_frame(out, hostlink::SVC_RESUME, dest, it->who);
        it = g_waiters.erase(it);
    }
}

void add_waiter(svc_addr who, svc_addr dest)
{
    for (const waiter &w : g_waiters)
        if (w.who == who && w.dest == dest)
            return;
    g_waiters.push_back({who, dest});
}

/* Queues a message for an image port: 0, 8 (full, src waits), 11 or 12. */
int deliver_local(svc_addr src, uint32_t port_id, const uint8_t *data, size_t len, bool confirm)
{
    auto it = g_ports.find(port_id);
    if (!g_open || it == g_ports.end())
        return IPCR_NO_DEST;
    port &p = it->second;
    if (g_enforce && len > p.rx_limit) {
        g_stats.oversize_drops++;
        return IPCR_TOO_LONG;
    }
    if (p.queued >= g_bound) {
        g_stats.queue_drops++;
        add_waiter(src, image_addr(port_id));
        return IPCR_FLOW;
    }
    g_msgs.push_back({port_id, src, confirm, std::vector<uint8_t>(data, data + len)});
    p.queued++;
    raise(&g_data);
    return IPCR_OK;
}

/* A send from an image port; a frame for the host goes to out. */
int route(uint32_t from, svc_addr dest, const uint8_t *data, size_t len, outbox &out)
{
    auto forced = g_forced.find(dest);
    if (forced != g_forced.end())
        return forced->second;
    svc_addr src = image_addr(from);
    if (dest.node == IPCR_NODE_IMAGE)
        return deliver_local(src, dest.port, data, len, false);
    if (dest.node != IPCR_NODE_HOST || g_host_gone.count(dest) != 0 || !hostlink::image_connected())
        return IPCR_NO_DEST;
    if (g_host_busy.count(dest) != 0) {
        add_waiter(src, dest);
        return IPCR_FLOW;
    }
    queue_frame(out, hostlink::SVC_DATA, src, dest, std::vector<uint8_t>(data, data + len));
    return IPCR_OK;
}

void drop_port_servers(uint32_t port_id, outbox &out)
{
    auto it = g_local_servers.begin();
    while (it != g_local_servers.end()) {
        if (it->addr.port != port_id) {
            ++it;
            continue;
        }
        queue_frame(out, hostlink::SVC_SERVER_DEL, it->addr, {IPCR_NODE_HOST, 0},
                    hostlink::svc_name_payload(it->service, it->instance));
        it = g_local_servers.erase(it);
    }
}

/* Takes the port out of routing; its queued messages go with it. */
void remove_port(uint32_t port_id, outbox &out)
{
    svc_addr me = image_addr(port_id);
    g_msgs.erase(std::remove_if(g_msgs.begin(), g_msgs.end(),
                                [&](const msg &m) { return m.port_id == port_id; }),
                 g_msgs.end());
    drop_port_servers(port_id, out);
    g_waiters.erase(std::remove_if(g_waiters.begin(), g_waiters.end(),
                                   [&](const waiter &w) { return w.who == me; }),
                    g_waiters.end());
    g_ports.erase(port_id);
    /* Whoever waited for this port retries and learns it is gone. */
    resume_waiters(me, out);
}

bool matches(const server &s, uint32_t service, uint32_t instance)
{
    return s.service == service && (instance == 0xFFFFFFFFu || s.instance == instance);
}

/* ---- methods ---------------------------------------------------------- */

int m_open_port(const uint32_t *a, uint32_t n)
{
    if (n < 4 || a[3] == 0)
        return IPCR_INVALID;
    port p;
    p.cookie = a[0];
    p.open_arg = a[1];
    if (a[2] != 0) {
        const uint32_t *o = ptr<const uint32_t>(a[2]);
        p.options.emplace_back(o, o + 4);
    }
    uint32_t id = g_next_port++;
    g_ports[id] = std::move(p);
    *ptr<int32_t>(a[3]) = static_cast<int32_t>(id);
    return IPCR_OK;
}

int m_close_port(const uint32_t *a, uint32_t n, outbox &out)
{
    if (n < 1 || g_ports.count(a[0]) == 0)
        return IPCR_INVALID;
    uint32_t id = a[0];
    svc_addr me = image_addr(id);
    uint32_t cookie = g_ports[id].cookie;
    remove_port(id, out);
    for (const auto &kv : g_ports)
        queue_event(kv.first, 3, me);
    queue_frame(out, hostlink::SVC_CLIENT_GONE, me, {IPCR_NODE_HOST, 0});
    event e = {5, cookie, {me.node, me.port, 0, 0}};
    g_events.push_back(e);
    raise(&g_event);
    return IPCR_OK;
}

int m_send(const uint32_t *a, uint32_t n, outbox &out)
{
    if (n < 4 || a[1] == 0 || a[2] == 0 || a[3] == 0 || g_ports.count(a[0]) == 0)
        return IPCR_INVALID;
    svc_addr dest = read_addr(a[1]);
    const uint8_t *data = ptr<const uint8_t>(a[2]);
    int rc = route(a[0], dest, data, a[3], out);
    g_sent.push_back({a[0], {dest.node, dest.port}, std::vector<uint8_t>(data, data + a[3]), rc});
    return rc;
}

int m_confirm(const uint32_t *a, uint32_t n, outbox &out)
{
    if (n < 2 || a[1] == 0 || g_ports.count(a[0]) == 0)
        return IPCR_INVALID;
    svc_addr src = read_addr(a[1]);
    g_confirms.push_back({a[0], {src.node, src.port}, {}, 0});
    if (src.node == IPCR_NODE_HOST)
        queue_frame(out, hostlink::SVC_CONFIRM, image_addr(a[0]), src);
    return IPCR_OK;
}

int m_server(bool reg, const uint32_t *a, uint32_t n, outbox &out)
{
    if (n < 2 || a[1] == 0 || g_ports.count(a[0]) == 0)
        return IPCR_INVALID;
    const uint32_t *name = ptr<const uint32_t>(a[1]);
    server s = {name[0], name[1], image_addr(a[0])};
    g_regs.push_back({a[0], s.service, s.instance, reg});
    auto same = [&](const server &o) {
        return o.service == s.service && o.instance == s.instance && o.addr == s.addr;
    };
    auto it = std::find_if(g_local_servers.begin(), g_local_servers.end(), same);
    if (reg && it == g_local_servers.end())
        g_local_servers.push_back(s);
    if (!reg && it != g_local_servers.end())
        g_local_servers.erase(it);
    queue_frame(out, reg ? hostlink::SVC_SERVER_NEW : hostlink::SVC_SERVER_DEL, s.addr,
                {IPCR_NODE_HOST, 0}, hostlink::svc_name_payload(s.service, s.instance));
    return IPCR_OK;
}

int m_find(const uint32_t *a, uint32_t n)
{
    if (n < 6 || a[1] == 0 || a[4] == 0 || a[5] == 0 || (a[2] == 0) != (a[3] == 0))
        return IPCR_INVALID;
    const uint32_t *name = ptr<const uint32_t>(a[1]);
    uint32_t *arr = ptr<uint32_t>(a[2]);
    uint32_t count = 0, total = 0;
    for (const auto *list : {&g_local_servers, &g_host_servers})
        for (const server &s : *list) {
            if (!matches(s, name[0], name[1]))
                continue;
            if (count < a[3]) {
                uint32_t *r = arr + 4 * count++;
                r[0] = s.service;
                r[1] = s.instance;
                r[2] = s.addr.node;
                r[3] = s.addr.port;
            }
            total++;
        }
    *ptr<uint32_t>(a[4]) = count;
    *ptr<uint32_t>(a[5]) = total;
    return IPCR_OK;
}

uint32_t cookie_of(uint32_t port_id)
{
    auto it = g_ports.find(port_id);
    return it == g_ports.end() ? 0 : it->second.cookie;
}

/* The head message is gone: its port has room again. */
void took_head(outbox &out)
{
    uint32_t id = g_msgs.front().port_id;
    g_msgs.pop_front();
    auto it = g_ports.find(id);
    if (it == g_ports.end())
        return;
    it->second.queued--;
    if (it->second.queued < g_bound)
        resume_waiters(image_addr(id), out);
}

int m_read(const uint32_t *a, uint32_t n, outbox &out)
{
    if (n < 7)
        return IPCR_INVALID;
    uint32_t mode = a[6];
    if (mode < 4)
        g_reads[mode]++;
    if (mode == IPCR_READ_PEEK) {
        if (a[4] == 0)
            return IPCR_INVALID;
        *ptr<uint32_t>(a[4]) = g_msgs.empty() ? 0 : static_cast<uint32_t>(g_msgs.front().data.size());
        if (!g_msgs.empty() && a[5] != 0)
            *ptr<uint32_t>(a[5]) = cookie_of(g_msgs.front().port_id);
        return IPCR_OK;
    }
    if (g_msgs.empty())
        return IPCR_NOTHING;
    if (mode == IPCR_READ_DROP) {
        took_head(out);
        return IPCR_OK;
    }
    if (mode != IPCR_READ_TAKE)
        return IPCR_INVALID;
    if (g_fail_take != 0) {
        int rc = g_fail_take;
        g_fail_take = 0;
        return rc;
    }
    const msg &m = g_msgs.front();
    if (a[0] == 0 || a[1] < m.data.size())
        return IPCR_AGAIN;
    std::memcpy(ptr<uint8_t>(a[0]), m.data.data(), m.data.size());
    if (a[2] != 0) {
        uint32_t *s = ptr<uint32_t>(a[2]);
        s[0] = m.src.node;
        s[1] = m.src.port;
    }
    if (a[3] != 0)
        *ptr<uint8_t>(a[3]) = m.confirm ? 1 : 0;
    if (a[4] != 0)
        *ptr<uint32_t>(a[4]) = static_cast<uint32_t>(m.data.size());
    if (a[5] != 0)
        *ptr<uint32_t>(a[5]) = cookie_of(m.port_id);
    took_head(out);
    return IPCR_OK;
}

int m_take_event(const uint32_t *a, uint32_t n)
{
    if (n < 3 || a[0] == 0 || a[1] == 0 || a[2] == 0)
        return IPCR_INVALID;
    if (g_events.empty())
        return 0;
    const event &e = g_events.front();
    *ptr<uint32_t>(a[0]) = e.type;
    std::memcpy(ptr<uint8_t>(a[1]), e.rec, sizeof(e.rec));
    *ptr<uint32_t>(a[2]) = e.cookie;
    g_events.pop_front();
    return 1;
}

int m_option(const uint32_t *a, uint32_t n)
{
    if (n < 2 || a[1] == 0 || g_ports.count(a[0]) == 0)
        return IPCR_INVALID;
    port &p = g_ports[a[0]];
    const uint32_t *o = ptr<const uint32_t>(a[1]);
    switch (o[0]) {
    case IPCR_OPT_DEFAULTS:
        p.options.emplace_back(o, o + k_defaults_words);
        return IPCR_OK;
    case IPCR_OPT_WORDS:
        p.options.emplace_back(o, o + 4);
        return IPCR_OK;
    case IPCR_OPT_RX_LIMIT:
        if (o[1] == 0)
            return IPCR_INVALID;
        p.options.emplace_back(o, o + 2);
        p.rx_limit = o[1];
        return IPCR_OK;
    default:
        return IPCR_INVALID;
    }
}

int dispatch(uint32_t method, const uint32_t *a, uint32_t n, outbox &out)
{
    switch (method) {
    case IPCR_M_OPEN_PORT: return m_open_port(a, n);
    case IPCR_M_CLOSE_PORT: return m_close_port(a, n, out);
    case IPCR_M_SEND: return m_send(a, n, out);
    case IPCR_M_CONFIRM: return m_confirm(a, n, out);
    case IPCR_M_REG_SERVER: return m_server(true, a, n, out);
    case IPCR_M_UNREG_SERVER: return m_server(false, a, n, out);
    case IPCR_M_FIND: return m_find(a, n);
    case IPCR_M_READ: return m_read(a, n, out);
    case IPCR_M_TAKE_EVENT: return m_take_event(a, n);
    case IPCR_M_PASS7: return IPCR_OK;
    case IPCR_M_SEND2: return m_send(a, n, out);
    case IPCR_M_OPTION: return m_option(a, n);
    default: return KORA_ENOTSUP;
    }
}

/* ---- the host node ------------------------------------------------------ */

/* Whether a table holding `size` host entries takes one more; counts and
 * logs the drop when it does not. */
bool host_table_room(size_t size, const char *table, const svc_frame &f)
{
    if (size < IPCR_HOST_ADDR_MAX)
        return true;
    uint32_t n = ++g_stats.host_addr_drops;
    if ((n & (n - 1)) == 0)
        kora_console_printf("ipc_router: %s table full (%u), host frame %u from %u:0x%x dropped (%u drops)\n",
                            table,
                            (unsigned)IPCR_HOST_ADDR_MAX,
                            (unsigned)f.type,
                            (unsigned)f.src.node,
                            (unsigned)f.src.port,
                            (unsigned)n);
    return false;
}

void host_data(const svc_frame &f, outbox &out)
{
    if (f.dst.node != IPCR_NODE_IMAGE || f.payload.empty()) {
        g_stats.bad_frames++;
        return;
    }
    g_host_gone.erase(f.src);
    int rc = deliver_local(f.src, f.dst.port, f.payload.data(), f.payload.size(),
                           (f.flags & hostlink::SVC_FLAG_CONFIRM) != 0);
    if (rc == IPCR_NO_DEST)
        queue_frame(out, hostlink::SVC_CLIENT_GONE, f.dst, f.src);
    else if (rc == IPCR_FLOW)
        queue_frame(out, hostlink::SVC_BUSY, f.dst, f.src);
}

void host_gone(const svc_frame &f)
{
    svc_addr who = f.src;
    if (g_host_gone.count(who) != 0 || host_table_room(g_host_gone.size(), "gone", f))
        g_host_gone.insert(who);
    g_host_busy.erase(who);
    g_host_servers.erase(std::remove_if(g_host_servers.begin(), g_host_servers.end(),
                                        [&](const server &s) { return s.addr == who; }),
                         g_host_servers.end());
    g_waiters.erase(std::remove_if(g_waiters.begin(), g_waiters.end(),
                                   [&](const waiter &w) { return w.who == who; }),
                    g_waiters.end());
    for (const auto &kv : g_ports)
        queue_event(kv.first, 3, who);
}

void host_frame(const svc_frame &f, outbox &out)
{
    /* The host speaks only for its own node. */
    if (f.src.node != IPCR_NODE_HOST) {
        g_stats.bad_frames++;
        return;
    }
    uint32_t service = f.payload.size() >= 8 ? hostlink::svc_get32(f.payload.data()) : 0;
    uint32_t instance = f.payload.size() >= 8 ? hostlink::svc_get32(f.payload.data() + 4) : 0;
    switch (f.type) {
    case hostlink::SVC_DATA:
        host_data(f, out);
        return;
    case hostlink::SVC_SERVER_NEW:
        for (const server &s : g_host_servers)
            if (s.addr == f.src && s.service == service && s.instance == instance)
                return;
        if (host_table_room(g_host_servers.size(), "server", f))
            g_host_servers.push_back({service, instance, f.src});
        return;
    case hostlink::SVC_SERVER_DEL:
        g_host_servers.erase(std::remove_if(g_host_servers.begin(), g_host_servers.end(),
                                            [&](const server &s) {
                                                return s.addr == f.src && s.service == service &&
                                                       s.instance == instance;
                                            }),
                             g_host_servers.end());
        return;
    case hostlink::SVC_CLIENT_GONE: host_gone(f); return;
    case hostlink::SVC_RESUME:
        g_host_busy.erase(f.src);
        resume_waiters(f.src, out);
        return;
    case hostlink::SVC_BUSY:
        if (g_host_busy.count(f.src) != 0 || host_table_room(g_host_busy.size(), "busy", f))
            g_host_busy.insert(f.src);
        return;
    case hostlink::SVC_LOOKUP: {
        std::vector<hostlink::svc_server> found;
        for (const server &s : g_local_servers)
            if (matches(s, service, instance))
                found.push_back({s.service, s.instance, s.addr});
        queue_frame(out, hostlink::SVC_LOOKUP_REPLY, {IPCR_NODE_IMAGE, 0}, f.src,
                    hostlink::svc_lookup_reply_payload(found));
        return;
    }
    default:
        return; /* receipts and replies carry nothing the router keeps */
    }
}

void on_frame(const uint8_t *p, size_t n)
{
    svc_frame f;
    outbox out;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!hostlink::svc_decode(p, n, f)) {
            g_stats.bad_frames++;
            return;
        }
        host_frame(f, out);
    }
    flush(out);
}

/* ---- driver table ---------------------------------------------------------- */

int router_open(void **ctx, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_open_ticks.push_back(kora_timer_get_ticks());
    if (g_fail_opens > 0) {
        g_fail_opens--;
        return KORA_ENOTFOUND;
    }
    if (nargs < 3 || args[0] == 0 || args[1] == 0 || args[2] == 0)
        return KORA_EINVAL;
    if (g_open)
        return KORA_EBUSY;
    if (!g_atexit_armed) {
        std::atexit([] { g_exiting = true; });
        g_atexit_armed = true;
    }
    kora_signal_init(&g_wait);
    kora_signal_init(&g_event);
    kora_signal_init(&g_data);
    g_h_wait = kora_sim::kvi_signal_handle(&g_wait);
    g_h_event = kora_sim::kvi_signal_handle(&g_event);
    g_h_data = kora_sim::kvi_signal_handle(&g_data);
    *ptr<int32_t>(args[0]) = g_h_wait;
    *ptr<int32_t>(args[1]) = g_h_event;
    *ptr<int32_t>(args[2]) = g_h_data;
    g_open = true;
    if (!g_link_hooked) {
        hostlink::image_on(hostlink::CH_SVC, on_frame);
        g_link_hooked = true;
    }
    *ctx = nullptr;
    return KORA_EOK;
}

int router_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    outbox out;
    int rc;
    {
        std::lock_guard<std::mutex> g(g_lock);
        rc = dispatch(method, args, nargs, out);
    }
    flush(out);
    return rc;
}

/* The client is gone: its ports, messages and servers go with it, and a
 * reader still waiting wakes to find the driver closed. */
void router_close(void *)
{
    if (g_exiting)
        return;
    outbox out;
    int handles[3];
    {
        std::lock_guard<std::mutex> g(g_lock);
        while (!g_ports.empty())
            remove_port(g_ports.begin()->first, out);
        g_msgs.clear();
        g_events.clear();
        g_waiters.clear();
        g_open = false;
        handles[0] = g_h_wait;
        handles[1] = g_h_event;
        handles[2] = g_h_data;
        g_h_wait = g_h_event = g_h_data = -1;
        kora_signal_set(&g_wait, k_sig_bit);
    }
    flush(out);
    for (int h : handles)
        if (h >= 0)
            kora_kvi_close(h);
}

}  // namespace

/* Nothing here waits but for the router's lock: the caller stays the
 * image's thread in the virtual clock's settle until what it sent the
 * host is on the link, so a settled image has sent its answers. */
const rootpd_driver rootpd_ipc_router = {"/dev/ipc_router", router_open, router_invoke, router_close, true};

void rootpd_ipc_router_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_link_hooked)
        hostlink::image_on(hostlink::CH_SVC, nullptr);
    g_link_hooked = false;
    g_ports.clear();
    g_msgs.clear();
    g_events.clear();
    g_local_servers.clear();
    g_host_servers.clear();
    g_host_busy.clear();
    g_host_gone.clear();
    g_waiters.clear();
    g_forced.clear();
    g_fail_opens = 0;
    g_open_ticks.clear();
    g_bound = IPCR_QUEUE_BOUND_DEFAULT;
    g_enforce = true;
    g_stats = {};
    g_hold = false;
    g_fail_take = 0;
    std::memset(g_reads, 0, sizeof(g_reads));
    g_sent.clear();
    g_confirms.clear();
    g_regs.clear();
}

void rootpd_ipc_router_fail_opens(uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_opens = n;
}

std::vector<uint64_t> rootpd_ipc_router_open_ticks(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_open_ticks;
}

void rootpd_ipc_router_force_send(ipcr_addr dest, int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    svc_addr d = {dest.node, dest.port};
    if (rc == 0)
        g_forced.erase(d);
    else
        g_forced[d] = rc;
}

void rootpd_ipc_router_queue_event(uint32_t port_id, uint32_t type, ipcr_addr addr)
{
    std::lock_guard<std::mutex> g(g_lock);
    svc_addr a = {addr.node, addr.port};
    if (port_id != 0xFFFFFFFFu) {
        queue_event(port_id, type, a);
        return;
    }
    for (const auto &kv : g_ports)
        queue_event(kv.first, type, a);
}

int rootpd_ipc_router_inject(uint32_t port_id, ipcr_addr src, const void *data, size_t len,
                             bool confirm)
{
    std::lock_guard<std::mutex> g(g_lock);
    return deliver_local({src.node, src.port}, port_id, static_cast<const uint8_t *>(data), len,
                         confirm);
}

std::vector<ipcr_sent> rootpd_ipc_router_sent(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_sent;
}

std::vector<ipcr_reg> rootpd_ipc_router_regs(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_regs;
}

std::vector<ipcr_sent> rootpd_ipc_router_confirms(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_confirms;
}

std::vector<std::vector<uint32_t>> rootpd_ipc_router_options(uint32_t port_id)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_ports.find(port_id);
    return it == g_ports.end() ? std::vector<std::vector<uint32_t>>{} : it->second.options;
}

uint32_t rootpd_ipc_router_queued(uint32_t port_id)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_ports.find(port_id);
    return it == g_ports.end() ? 0 : it->second.queued;
}

std::vector<uint32_t> rootpd_ipc_router_ports(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<uint32_t> out;
    for (const auto &kv : g_ports)
        out.push_back(kv.first);
    return out;
}

void rootpd_ipc_router_set_queue_bound(uint32_t bound)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_bound = bound;
}

void rootpd_ipc_router_enforce_limit(bool on)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_enforce = on;
}

void rootpd_ipc_router_host_frame(const uint8_t *p, size_t n) { on_frame(p, n); }

size_t rootpd_ipc_router_host_entries(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_host_servers.size() + g_host_busy.size() + g_host_gone.size();
}

ipcr_stats rootpd_ipc_router_stats(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_stats;
}

void rootpd_ipc_router_hold_wakeups(bool hold)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_hold = hold;
    if (!hold && (kora_signal_get(&g_event) != 0 || kora_signal_get(&g_data) != 0))
        kora_signal_set(&g_wait, k_sig_bit);
}

uint32_t rootpd_ipc_router_reads(uint32_t mode)
{
    std::lock_guard<std::mutex> g(g_lock);
    return mode < 4 ? g_reads[mode] : 0;
}

void rootpd_ipc_router_fail_next_take(int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_take = rc;
}
