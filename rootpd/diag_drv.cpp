/*
 * "/dev/diag": the root domain's diag driver, as the image's diag client
 * reaches it through KVI.
 *
 * The real driver owns the diag channel to the host tool.  This stand-in
 * accepts every packet whole (258) and keeps a copy, answers controls (260)
 * from what tests armed (1 with no output otherwise), keeping every input,
 * maps one shared 32768-byte diag buffer (264) with its control block at
 * the start and the data area behind it, hands out requests and
 * notification bits that tests post (257, 261), and on a drain (265) takes
 * the committed records off the ring, in order, up to the first record
 * still being written.
 *
 * Calls come from any image thread (the receive thread blocks in 261) and
 * from tests; g_lock guards everything kept, g_cv wakes the waiter.
 */
#include "rootpd/diag_drv.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "hostlink/hostlink.h"
#include "kora/kora.h"

namespace {

// Bound on lengths taken from outside. A longer packet is refused with 0, a longer mask image is
// ignored, and a control with longer input is still recorded, but with empty input.
constexpr uint32_t k_max_len = 64 * 1024;
constexpr uint32_t k_ctrl_reg_table = 1;
constexpr uint32_t k_ctrl_msg_mask = 7;
constexpr uint32_t k_bit_msg_mask = 1u << 2;
constexpr uint32_t k_bit_request = 1u << 3;
constexpr uint32_t k_bit_stop = 1u << 4;
constexpr uint32_t k_bit_stress = 1u << 6;

/* Control block offsets of the shared buffer. */
constexpr uint32_t CB_BASE = 4, CB_HEAD = 8, CB_TAIL = 12, CB_SIZE = 16, CB_THRESHOLD = 52, CB_DRAIN_PERIOD = 64;
/* The drain period (ms) the driver sets when the host link carries the
 * channel. */
constexpr uint32_t k_link_drain_ms = 10;

// Stays armed after use: each control with the same code gets it until it is replaced or the
// driver is reset.
struct answer {
    int result;
    std::vector<uint8_t> out;
};

struct request {
    std::vector<uint8_t> bytes;
    uint32_t claimed;
};

std::mutex g_lock;
// Shared by two kinds of waiter, the receive thread in wait_bits and a test in
// rootpd_diag_wait_idle, so wake-ups use notify_all.
std::condition_variable g_cv;
std::vector<std::vector<uint8_t>> g_packets;
std::vector<std::vector<uint8_t>> g_regs;
std::vector<rootpd_diag_control> g_controls;
std::vector<rootpd_diag_call> g_calls;
std::vector<std::vector<uint8_t>> g_records;
std::map<uint32_t, answer> g_answers;
std::map<uint32_t, int> g_fail;
std::deque<request> g_requests;
int g_fail_open;
uint32_t g_pending;
// Not cleared by rootpd_diag_reset, so a count a test took earlier can still be compared with
// later ones.
uint32_t g_waits;
bool g_blocked;
uint8_t g_diag_id = 2;
std::string g_id_path;
uint32_t g_opens, g_closes;
// Static storage, handed to the image as a 32-bit address, so it has to lie in the low 4 GiB, like
// each buffer address that arrives in an argument word.
alignas(64) uint8_t g_shared[ROOTPD_DIAG_BUF_SIZE];
bool g_mapped;
bool g_linked;
/* Records and packets for the host, sent once g_lock is released. */
std::vector<std::vector<uint8_t>> g_to_host;

uint8_t *ptr(uint32_t addr) { return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(addr)); }

// Checks nothing itself: callers test for a null address and bound the length first.
std::vector<uint8_t> copy_in(uint32_t addr, uint32_t len)
{
    const uint8_t *p = ptr(addr);
    return std::vector<uint8_t>(p, p + len);
}

uint32_t rd32(const uint8_t *p) { uint32_t v; memcpy(&v, p, 4); return v; }
void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
uint16_t rd16(const uint8_t *p) { uint16_t v; memcpy(&v, p, 2); return v; }

// The caller holds g_lock. Bits accumulate until a wait takes them, so two posts of the same bit
// before that give one wake-up.
void post_locked(uint32_t bits)
{
    g_pending |= bits;
    g_cv.notify_all();
}

/* A fresh control block: data area behind it, empty ring, normal mode. */
void map_locked(void)
{
    // Zeroing sets head and tail equal, which means an empty ring; mapping again therefore drops
    // records not yet drained. The size stored below is 32768 - 128 = 32640.
    memset(g_shared, 0, sizeof(g_shared));
    wr32(g_shared + CB_BASE, (uint32_t)(uintptr_t)(g_shared + ROOTPD_DIAG_DATA_OFFSET));
    wr32(g_shared + CB_SIZE, ROOTPD_DIAG_BUF_SIZE - ROOTPD_DIAG_DATA_OFFSET);
    wr32(g_shared + CB_THRESHOLD, ROOTPD_DIAG_THRESHOLD);
    if (g_linked)
        wr32(g_shared + CB_DRAIN_PERIOD, k_link_drain_ms);
    g_mapped = true;
}

/* Takes committed records off the ring until one is still being written. */
void drain_locked(void)
{
    // The caller holds g_lock. Kept records go to g_records, and to g_to_host when linked, so the
    // caller runs send_to_host after releasing the lock.
    if (!g_mapped)
        return;
    uint8_t *base = ptr(rd32(g_shared + CB_BASE));
    uint32_t size = rd32(g_shared + CB_SIZE);
    // Base and size are read back from memory the image can write too. A size of 0 would make the
    // modulo below divide by zero.
    if (base == nullptr || size == 0 || size > ROOTPD_DIAG_BUF_SIZE)
        return;
    volatile uint32_t *head = reinterpret_cast<volatile uint32_t *>(g_shared + CB_HEAD);
    volatile uint32_t *tail = reinterpret_cast<volatile uint32_t *>(g_shared + CB_TAIL);
    uint32_t t = *tail;
    // Head and tail run over two laps, 0 to 2 * size - 1, so equal values mean empty while a
    // distance of size means full. Head may move during the loop, and the guard caps the records
    // one drain takes under the lock.
    for (int guard = 0; guard < 100000 && t != __atomic_load_n(head, __ATOMIC_ACQUIRE); guard++) {
        uint32_t pos = t % size;
        if (pos + 4 > size)
            break;
        const uint8_t *rec = base + pos;
        // The low four bits hold the record's state. The acquire load keeps the reads of length
        // and payload from being moved ahead of it.
        uint16_t hdr = __atomic_load_n(reinterpret_cast<const volatile uint16_t *>(rec), __ATOMIC_ACQUIRE);
        uint16_t len = rd16(rec + 2);
        uint32_t state = hdr & 0xF;
        uint32_t step;
        if (state == 2) {
            step = size - pos;                        /* on to the next lap */
        } else if (state == 3) {
            // Skipped without being kept, and the step is not rounded, unlike that of a committed
            // record.
            step = 4 + len;
        } else if (state == 1) {
            // Header, payload and two bytes after it, rounded up to a multiple of 4: a 5-byte
            // payload gives 11, so the step is 12.
            step = (4 + len + 2 + 3) & ~3u;
            // A payload that would run past the data area ends the drain, leaving the tail at this
            // record.
            if (pos + 4 + len > size)
                break;
            g_records.emplace_back(rec + 4, rec + 4 + len);
            if (g_linked)
                g_to_host.push_back(g_records.back());
        } else {
            break;                                    /* still being written */
        }
        // Wraps after two laps, not one: with size 32640, tail 65272 and a step of 8 reach 65280,
        // which becomes 0.
        t = (t + step) % (2 * size);
    }
    *tail = t;
}

/* Hands what drains and writes kept for the host to the link, oldest
 * first. */
void send_to_host(void)
{
    // Call without g_lock held. The list is swapped out under the lock and sent after its release,
    // so a slow link does not hold up the other calls and on_link can take the lock.
    std::vector<std::vector<uint8_t>> out;
    {
        std::lock_guard<std::mutex> g(g_lock);
        out.swap(g_to_host);
    }
    for (const std::vector<uint8_t> &r : out)
        hostlink::image_send(hostlink::CH_DIAG, r.data(), r.size());
}

/* A mask image from the host tool: the client's next mask read gets it. */
void on_link(const uint8_t *p, size_t n)
{
    if (p == nullptr || n == 0 || n > k_max_len)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    // Stored before the bit is posted, under one lock, so a client woken by the bit finds the new
    // image. It replaces an answer a test armed for the same code.
    g_answers[k_ctrl_msg_mask] = {1, std::vector<uint8_t>(p, p + n)};
    post_locked(k_bit_msg_mask);
}

int diag_open(void **ctx, const uint32_t *, uint32_t)
{
    *ctx = nullptr;
    // All handles share the one global state, hence the null context. A refused open is not
    // counted.
    std::lock_guard<std::mutex> g(g_lock);
    if (g_fail_open < 0)
        return g_fail_open;
    g_opens++;
    return KORA_EOK;
}

int control(const uint32_t *args, uint32_t nargs)
{
    if (nargs < 3)
        return 0;
    uint32_t code = args[0];
    std::vector<uint8_t> in;
    // Copied before g_lock is taken; a null address leaves the input empty.
    if (args[1] != 0 && args[2] <= k_max_len)
        in = copy_in(args[1], args[2]);
    std::lock_guard<std::mutex> g(g_lock);
    if (code == k_ctrl_reg_table && args[1] != 0)
        g_regs.push_back(in);
    g_controls.push_back({code, in});
    auto it = g_answers.find(code);
    if (it == g_answers.end()) {
        if (nargs >= 6 && args[5] != 0)
            wr32(ptr(args[5]), 0);
        return 1;
    }
    uint32_t n = 0;
    // The output is cut to the caller's capacity, and the length written back is what was copied:
    // a 10-byte answer with capacity 4 copies 4 bytes and reports 4. With no output buffer it
    // reports 0.
    if (nargs >= 6 && args[3] != 0) {
        n = (uint32_t)it->second.out.size();
        if (n > args[4])
            n = args[4];
        if (n != 0)
            memcpy(ptr(args[3]), it->second.out.data(), n);
    }
    if (nargs >= 6 && args[5] != 0)
        wr32(ptr(args[5]), n);
    return it->second.result;
}

int wait_bits(void)
{
    std::unique_lock<std::mutex> g(g_lock);
    // Count and flag change before the notify so that rootpd_diag_wait_idle re-checks its
    // condition once this thread sleeps and releases the lock.
    g_waits++;
    g_blocked = true;
    g_cv.notify_all();
    g_cv.wait(g, [] { return g_pending != 0; });
    g_blocked = false;
    // Takes all pending bits at once: a mask change (4) and a request (8) posted before the wait
    // come back as 12.
    uint32_t bits = g_pending;
    g_pending = 0;
    return static_cast<int>(bits);
}

int read_request(const uint32_t *args, uint32_t nargs)
{
    if (nargs < 2 || args[0] == 0)
        return 0;
    std::lock_guard<std::mutex> g(g_lock);
    if (g_requests.empty())
        return 0;
    request r = std::move(g_requests.front());
    g_requests.pop_front();
    uint32_t n = (uint32_t)r.bytes.size();
    if (n > args[1])
        n = args[1];
    memcpy(ptr(args[0]), r.bytes.data(), n);
    // Several posted requests merge into one bit, and each read takes one request. Posting again
    // while some remain brings the client back for the next.
    if (!g_requests.empty())
        post_locked(k_bit_request);
    // Reports the claimed or full length, not the number of bytes copied: a 100-byte request read
    // with capacity 64 copies 64 and returns 100. The cut bytes are gone, as the request has left
    // the queue.
    return static_cast<int>(r.claimed != 0 ? r.claimed : r.bytes.size());
}

int diag_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    {
        // The call is recorded before an armed failure is looked up, so failed calls show in the
        // record too. The lock ends with this block because the methods below take g_lock
        // themselves and it is not recursive.
        std::lock_guard<std::mutex> g(g_lock);
        g_calls.push_back({method, std::vector<uint32_t>(args, args + nargs)});
        auto f = g_fail.find(method);
        if (f != g_fail.end())
            return f->second;
    }
    switch (method) {
    case ROOTPD_DIAG_WRITE: {
        if (nargs < 2 || args[0] == 0 || args[1] > k_max_len)
            return 0;
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_packets.push_back(copy_in(args[0], args[1]));
            if (g_linked)
                g_to_host.push_back(g_packets.back());
        }
        send_to_host();
        return static_cast<int>(args[1]);
    }
    case ROOTPD_DIAG_CONTROL:
        return control(args, nargs);
    case ROOTPD_DIAG_READ:
        return read_request(args, nargs);
    case ROOTPD_DIAG_WAIT:
        return wait_bits();
    case ROOTPD_DIAG_STOP_RX:
    case ROOTPD_DIAG_STRESS_DONE: {
        std::lock_guard<std::mutex> g(g_lock);
        // Wakes the receive thread blocked in wait_bits, so this has to come from another thread.
        post_locked(method == ROOTPD_DIAG_STOP_RX ? k_bit_stop : k_bit_stress);
        return 0;
    }
    case ROOTPD_DIAG_MAP: {
        if (nargs < 3 || args[0] == 0 || args[1] != ROOTPD_DIAG_BUF_SIZE)
            return KORA_EINVAL;
        std::lock_guard<std::mutex> g(g_lock);
        map_locked();
        wr32(ptr(args[0]), (uint32_t)(uintptr_t)g_shared);
        return 0;
    }
    case ROOTPD_DIAG_EVENTS:
        // Checks only the word count; nothing is set up or kept beyond the call record.
        return nargs >= 3 ? 0 : KORA_EINVAL;
    case ROOTPD_DIAG_ID: {
        if (nargs < 3 || args[0] == 0 || args[2] == 0)
            return 0;
        std::lock_guard<std::mutex> g(g_lock);
        // Read as a C string, so the path must end in a zero byte; the length is not checked.
        g_id_path = reinterpret_cast<const char *>(ptr(args[0]));
        *ptr(args[2]) = g_diag_id;
        return 1;
    }
    case ROOTPD_DIAG_DRAIN: {
        {
            std::lock_guard<std::mutex> g(g_lock);
            drain_locked();
        }
        send_to_host();
        return 0;
    }
    default:
        // Methods without a case, ROOTPD_DIAG_REQ_DONE and ROOTPD_DIAG_FLUSH among them, are only
        // recorded and answer 0.
        return 0;
    }
}

void diag_close(void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_closes++;
}

// Swapping with an empty list returns the contents and clears the original in one step under the
// lock, so no entry is lost or returned twice.
template <class T>
T take(T &v)
{
    std::lock_guard<std::mutex> g(g_lock);
    T out;
    out.swap(v);
    return out;
}

}  // namespace

// Omits the trailing flag that the clock and chip-information drivers set because they never wait;
// this one blocks in wait_bits.
const rootpd_driver rootpd_diag = {"/dev/diag", diag_open, diag_invoke, diag_close};

// Call before the image maps the buffer: map_locked looks at g_linked only at that moment to set
// the drain period.
void rootpd_diag_link_attach(void)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_linked = true;
    }
    hostlink::image_on(hostlink::CH_DIAG, on_link);
}

void rootpd_diag_reset(void)
{
    // The link, the wait count and a thread already blocked in wait_bits are left as they are. The
    // image must map the buffer again before drains take records.
    std::lock_guard<std::mutex> g(g_lock);
    g_to_host.clear();
    g_packets.clear();
    g_regs.clear();
    g_controls.clear();
    g_calls.clear();
    g_records.clear();
    g_answers.clear();
    g_fail.clear();
    g_requests.clear();
    g_fail_open = 0;
    g_pending = 0;
    g_diag_id = 2;
    g_id_path.clear();
    g_opens = g_closes = 0;
    memset(g_shared, 0, sizeof(g_shared));
    g_mapped = false;
}

void rootpd_diag_fail_open(int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_open = rc;
}

void rootpd_diag_fail_method(uint32_t method, int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The entry's presence decides, not its value: even rc 0 keeps the method from acting, and an
    // armed wait returns at once instead of blocking.
    g_fail[method] = rc;
}

void rootpd_diag_set_control_answer(uint32_t code, int result, const std::vector<uint8_t> &out)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_answers[code] = {result, out};
}

void rootpd_diag_set_diag_id(uint8_t id)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_diag_id = id;
}

void rootpd_diag_post_request(const std::vector<uint8_t> &req, uint32_t claimed_len)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_requests.push_back({req, claimed_len});
    post_locked(k_bit_request);
}

void rootpd_diag_notify(uint32_t bits)
{
    std::lock_guard<std::mutex> g(g_lock);
    post_locked(bits);
}

uint32_t rootpd_diag_waits(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_waits;
}

bool rootpd_diag_wait_idle(uint32_t after)
{
    std::unique_lock<std::mutex> g(g_lock);
    // Read rootpd_diag_waits before posting and pass it as after. If it was 3, the thread has to
    // take the bits, serve them and begin wait 4 before this holds; g_blocked alone can still be
    // true from the old wait.
    return g_cv.wait_for(g, std::chrono::seconds(20), [after] {
        return g_waits > after && g_blocked && g_pending == 0 && g_requests.empty();
    });
}

std::vector<std::vector<uint8_t>> rootpd_diag_take_packets(void) { return take(g_packets); }
std::vector<std::vector<uint8_t>> rootpd_diag_take_registrations(void) { return take(g_regs); }
std::vector<rootpd_diag_control> rootpd_diag_take_controls(void) { return take(g_controls); }
std::vector<rootpd_diag_call> rootpd_diag_take_calls(void) { return take(g_calls); }
std::vector<std::vector<uint8_t>> rootpd_diag_take_records(void) { return take(g_records); }

uint8_t *rootpd_diag_shared(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The pointer is used after the lock is released, so the caller sees live memory that the
    // image may be writing.
    return g_mapped ? g_shared : nullptr;
}

const char *rootpd_diag_id_path(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The pointer holds only until the next diag-id request or reset changes the string.
    return g_id_path.c_str();
}

uint32_t rootpd_diag_opens(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_opens;
}

uint32_t rootpd_diag_closes(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_closes;
}
