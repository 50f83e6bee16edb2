/*
 * The multi-link block and the WSI link of the hardware model (see
 * hw_mlo.h).  Register values live in the store (peek/poke); the hooks
 * give the composed reads and the one-to-clear writes.  One mutex keeps a
 * WSI status change and the line decision after it together, and guards
 * the records and holds.
 */
#include "hw/hw_mlo.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "hw/hw_mac_intr.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_mlo {
namespace {

std::mutex g_lock;
bool g_installed;
uint32_t g_line;
bool g_line_up;
std::vector<doorbell> g_out;
std::vector<partner_ring_rec> g_partner_rings;
std::vector<ts_load> g_loads;
bool g_freeze_answer = true;
uint32_t g_freeze_extra;
bool g_sfm_held;
bool g_wsib_held;
uint32_t g_wsib_value;
uint32_t g_db_line0;
uint32_t g_db_lines_up; /* bit k: line g_db_line0 + k asserted */
uint32_t g_relays;
uint32_t g_relays_taken;
int32_t g_drift_ppm;

/* The WSI between the images of one group: per destination link a
 * sequence word (the watcher's futex) and the doorbell bits each source
 * link rang, in a shared-memory object every image of the group maps. */
struct wire_block {
    std::atomic<uint32_t> seq[DB_LINKS];
    std::atomic<uint32_t> in[DB_LINKS][DB_LINKS]; /* [dest][src] */
    /* Per destination link: a master's relayed time and whether it is
     * new. */
    std::atomic<uint64_t> master_ts[DB_LINKS];
    std::atomic<uint32_t> master_new[DB_LINKS];
    /* Per link: the process that serves it and how often a process
     * attached to it, so that a partner's death or restart shows. */
    std::atomic<int32_t> pid[DB_LINKS];
    std::atomic<uint32_t> attaches[DB_LINKS];
    /* Per destination link: the host's monotonic time (ns) of the relay
     * whose time master_ts holds. */
    std::atomic<uint64_t> master_at_ns[DB_LINKS];
};
wire_block *g_wire;
uint32_t g_own_link = DB_LINKS;

constexpr uint32_t mac(uint32_t off) { return MAC_WINDOW + off; }

/* Called with g_lock held. */
void wsi_line_update()
{
    const bool up = (hw_model::peek(WSI_S1_STATUS) & hw_model::peek(WSI_S1_ENABLE)) != 0 ||
                    (hw_model::peek(WSI_P_STATUS) & hw_model::peek(WSI_P_ENABLE)) != 0;
    if (g_line == 0 || up == g_line_up)
        return;
    g_line_up = up;
    if (up)
        hw_model::assert_line(g_line);
    else
        hw_model::deassert_line(g_line);
}

void clear_ones(uint32_t addr, uint32_t value) { hw_model::poke(addr, hw_model::peek(addr) & ~value); }

/* Bit k: some doorbell-in register holds data that mask k takes. */
uint32_t db_groups_pending()
{
    uint32_t any = 0;
    for (uint32_t s = 0; s < DB_LINKS; s++)
        any |= hw_model::peek(mac(DB_IN) + 4 * s);
    uint32_t v = 0;
    for (uint32_t k = 0; k < DB_GROUPS; k++)
        if ((any & hw_model::peek(mac(DB_MASK) + 4 * k)) != 0)
            v |= 1u << k;
    return v;
}

/* Called with g_lock held: each group's line follows its pending bit.
 * resignal: the pending bits changed (new bits, or an acknowledgement that
 * left some) on a line that stays up, which a chip signalling by MSI
 * signals again. */
void db_lines_update(bool resignal = false)
{
    if (g_db_line0 == 0)
        return;
    const uint32_t want = db_groups_pending();
    for (uint32_t k = 0; k < DB_GROUPS; k++) {
        const uint32_t b = 1u << k;
        if ((want & b) == (g_db_lines_up & b)) {
            if (resignal && (want & b) != 0)
                hw_model::line_still_asserted(g_db_line0 + k);
            continue;
        }
        if (want & b)
            hw_model::assert_line(g_db_line0 + k);
        else
            hw_model::deassert_line(g_db_line0 + k);
        g_db_lines_up ^= b;
    }
}

/* Called with g_lock held. */
void db_in_or(uint32_t src, uint32_t bits)
{
    const uint32_t r = mac(DB_IN) + 4 * src;
    hw_model::poke(r, hw_model::peek(r) | bits);
    db_lines_update(true);
}

long futex(std::atomic<uint32_t> *w, int op, uint32_t v)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t *>(w), op, v, nullptr, nullptr, 0);
}

bool db_out_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(addr, value);
    const uint32_t dest = (addr - mac(DB_OUT)) / 4;
    /* Bounded: the oldest half goes once the record is full. */
    if (g_out.size() >= DOORBELLS_OUT_KEPT)
        g_out.erase(g_out.begin(), g_out.begin() + DOORBELLS_OUT_KEPT / 2);
    g_out.push_back({dest, value});
    if (g_wire != nullptr && g_own_link < DB_LINKS) {
        g_wire->in[dest][g_own_link].fetch_or(value);
        g_wire->seq[dest].fetch_add(1);
        futex(&g_wire->seq[dest], FUTEX_WAKE, INT32_MAX);
    }
    return true;
}

bool one_to_clear_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    clear_ones(addr, value);
    db_lines_update(true);
    return true;
}

bool db_mask_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(addr, value);
    db_lines_update();
    return true;
}

/* 0x9248: what raise_intr() latched, and bits 0-3 while a doorbell of
 * that group is pending. */
bool intr_status_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    *value = hw_model::peek(addr) | db_groups_pending();
    return true;
}

/* Called with g_lock held. */
void master_ts_take(uint64_t ts, uint16_t ext, bool raise)
{
    hw_model::poke(mac(MASTER_TS_LO), (uint32_t)ts);
    hw_model::poke(mac(MASTER_TS_HI), (uint32_t)(ts >> 32));
    hw_model::poke(mac(MASTER_TS_EXT), ext);
    if (raise)
        hw_model::mac_intr_raise_block(0, TS_SYNC_INTR_BLOCK, TS_SYNC_INTR_BIT);
}

/* The multi-link time as the wire sees it: the global TSF, run fast or
 * slow by the drift, plus the link timestamp. */
uint64_t mlo_time()
{
    const uint64_t link = (uint64_t)hw_model::peek(mac(TS_HI)) << 32 | hw_model::peek(mac(TS_LO));
    const uint64_t t = hw_mac_xmit::global_tsf();
    return t + (uint64_t)((int64_t)t * g_drift_ppm / 1000000) + link;
}

uint64_t host_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000ull + (uint64_t)t.tv_nsec;
}

/* The multi-link time at the relay made at host time at_ns: the wire
 * latches both clocks at the relay, however late this image's watcher
 * takes it.  On the virtual clock the host's time says nothing of the
 * image's, and the time of the take stands. */
uint64_t mlo_time_at(uint64_t at_ns)
{
    const uint64_t t = mlo_time();
    const uint64_t now = host_ns();
    if (at_ns == 0 || now <= at_ns || kora_sim::virtual_clock())
        return t;
    const uint64_t late_us = (now - at_ns) / 1000u;
    return t - late_us - (uint64_t)((int64_t)late_us * g_drift_ppm / 1000000);
}

bool relay_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(addr, value);
    if ((value & 1u) == 0)
        return true;
    g_relays++;
    if (g_wire == nullptr || g_own_link >= DB_LINKS)
        return true;
    const uint64_t t = mlo_time();
    for (uint32_t d = 0; d < DB_LINKS; d++) {
        if (d == g_own_link)
            continue;
        g_wire->master_ts[d].store(t);
        g_wire->master_at_ns[d].store(host_ns());
        g_wire->master_new[d].store(1);
        g_wire->seq[d].fetch_add(1);
        futex(&g_wire->seq[d], FUTEX_WAKE, INT32_MAX);
    }
    return true;
}

bool hw_counter_read(uint32_t addr, uint32_t *value, void *)
{
    const uint64_t t = kora_timer_get_ticks();
    *value = addr == HW_COUNTER_LO ? (uint32_t)t : (uint32_t)(t >> 32);
    return true;
}

bool tqm_counter_read(uint32_t, uint32_t *value, void *)
{
    *value = (uint32_t)kora_ticks_to_us(kora_timer_get_ticks());
    return true;
}

std::atomic<partner_lost_fn> g_partner_lost{nullptr};

/* A partner that died or restarted: the survivor's chip raises its WSI
 * fast-recovery request (s1 bit 1), through the chip's hook when one is
 * set. */
void partner_lost(uint32_t link)
{
    if (partner_lost_fn fn = g_partner_lost.load())
        fn(link);
    else
        wsi_raise(PARTNER_LOST_S1, 0);
}

/* The partners' processes as last seen: pid and attach count. */
struct partner_seen {
    int32_t pid = 0;
    uint32_t attaches = 0;
};

void partners_check(wire_block *w, uint32_t own, partner_seen *seen)
{
    for (uint32_t l = 0; l < DB_LINKS; l++) {
        if (l == own)
            continue;
        const int32_t pid = w->pid[l].load();
        const uint32_t n = w->attaches[l].load();
        partner_seen &s = seen[l];
        const bool restarted = n != s.attaches;
        if (s.pid == 0) {
            /* Not watched (never seen, or reported dead): a new attach
             * is watched from here on. */
            if (restarted || s.attaches == 0)
                s = {pid, n};
            continue;
        }
        const bool died = !restarted && kill(s.pid, 0) != 0 && errno == ESRCH;
        if (!restarted && !died)
            continue;
        /* Reported once; a restarted partner is watched from here on. */
        s = {restarted ? pid : 0, n};
        partner_lost(l);
    }
}

/* The watcher of this image's link on the wire: what partners rang lands
 * in doorbell-in of their link, a master's relay in the master
 * timestamp; every wait also looks after the partners' processes. */
void wire_watch(wire_block *w, uint32_t own)
{
    partner_seen seen[DB_LINKS];
    const timespec k_check = {0, 20 * 1000 * 1000};
    for (;;) {
        partners_check(w, own, seen);
        const uint32_t seq = w->seq[own].load();
        if (w->master_new[own].exchange(0) != 0) {
            std::lock_guard<std::mutex> g(g_lock);
            master_ts_take(
                w->master_ts[own].load() - mlo_time_at(w->master_at_ns[own].load()), (uint16_t)++g_relays_taken, true);
        }
        for (uint32_t s = 0; s < DB_LINKS; s++) {
            const uint32_t bits = w->in[own][s].exchange(0);
            if (bits == 0)
                continue;
            std::lock_guard<std::mutex> g(g_lock);
            db_in_or(s, bits);
        }
        syscall(SYS_futex, reinterpret_cast<uint32_t *>(&w->seq[own]), FUTEX_WAIT, seq, &k_check, nullptr, 0);
    }
}

bool db_status_read(uint32_t, uint32_t *value, void *)
{
    uint32_t v = 0;
    for (uint32_t s = 0; s < DB_LINKS; s++)
        if (hw_model::peek(mac(DB_IN) + 4 * s) != 0)
            v |= 1u << s;
    *value = v;
    return true;
}

bool ts_load_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(addr, value);
    if ((value & 1u) == 0)
        return true;
    const uint32_t lo = hw_model::peek(mac(TS_LOAD_LO)), hi = hw_model::peek(mac(TS_LOAD_HI));
    const uint32_t ext = hw_model::peek(mac(TS_LOAD_EXT));
    hw_model::poke(mac(TS_LO), lo);
    hw_model::poke(mac(TS_HI), hi);
    hw_model::poke(mac(TS_EXT), ext & 0xFFFFu);
    g_loads.push_back({(uint64_t)hi << 32 | lo, ext});
    return true;
}

bool freeze_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t req = hw_model::peek(addr) & FREEZE_REQ_MASK;
    uint32_t v = req | g_freeze_extra;
    if (g_freeze_answer && (req & FREEZE_REQ_A) == FREEZE_REQ_A)
        v |= FREEZE_ANSWER;
    *value = v;
    return true;
}

bool freeze_write(uint32_t addr, uint32_t value, void *)
{
    hw_model::poke(addr, value & FREEZE_REQ_MASK);
    return true;
}

bool sfm_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(addr, g_sfm_held ? value : 0u);
    return true;
}

/* A one-to-clear write that leaves enabled status bits set lowers the line
 * and raises it again, so that a consumer taking the line's edges sees the
 * bits that arrived while it served the ones it cleared. */
bool wsi_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (addr == WSI_S1_STATUS || addr == WSI_P_STATUS) {
        clear_ones(addr, value);
        if (g_line != 0 && g_line_up && value != 0) {
            g_line_up = false;
            hw_model::deassert_line(g_line);
        }
    } else {
        hw_model::poke(addr, value);
    }
    wsi_line_update();
    return true;
}

bool wsib_status_read(uint32_t, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_wsib_held)
        *value = g_wsib_value;
    else
        *value = (hw_model::peek(WSIB_PAUSE) & WSIB_PAUSE_BIT) != 0 ? WSIB_IDLE : WSIB_READY;
    return true;
}

const hw_model::hw_block k_blocks[] = {
    {"mlo_db_out", mac(DB_OUT), 4 * DB_LINKS, nullptr, db_out_write, nullptr, nullptr},
    {"mlo_db_in", mac(DB_IN), 4 * DB_LINKS, nullptr, one_to_clear_write, nullptr, nullptr},
    {"mlo_db_mask", mac(DB_MASK), 4 * DB_GROUPS, nullptr, db_mask_write, nullptr, nullptr},
    {"mlo_db_status", mac(DB_STATUS), 4, db_status_read, nullptr, nullptr, nullptr},
    {"mlo_intr", mac(INTR_STATUS), 4, intr_status_read, one_to_clear_write, nullptr, nullptr},
    {"mlo_ts_load", mac(TS_LOAD), 4, nullptr, ts_load_write, nullptr, nullptr},
    {"mlo_freeze", mac(FREEZE_CTRL), 4, freeze_read, freeze_write, nullptr, nullptr},
    {"mlo_sfm_clr", mac(SFM_CLR), 4, nullptr, sfm_write, nullptr, nullptr},
    {"wsi_intr", WSI_S1_STATUS, 16, nullptr, wsi_write, nullptr, nullptr},
    {"wsib_status", WSIB_STATUS, 4, wsib_status_read, nullptr, nullptr, nullptr},
    {"mlo_ts_relay", mac(TS_RELAY), 4, nullptr, relay_write, nullptr, nullptr},
    {"mlo_hw_counter", HW_COUNTER_LO, 8, hw_counter_read, nullptr, nullptr, nullptr},
    {"mlo_tqm_counter", TQM_COUNTER, 4, tqm_counter_read, nullptr, nullptr, nullptr},
};

}  // namespace

bool install(uint32_t wsi_line, uint32_t doorbell_line0)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (uint32_t k = 0; k < DB_GROUPS; k++)
        if (g_db_lines_up & (1u << k))
            hw_model::deassert_line(g_db_line0 + k);
    g_db_lines_up = 0;
    g_db_line0 = doorbell_line0;
    g_out.clear();
    g_partner_rings.clear();
    g_loads.clear();
    g_freeze_answer = true;
    g_freeze_extra = 0;
    g_sfm_held = false;
    g_wsib_held = false;
    g_line = wsi_line;
    g_line_up = false;
    g_relays = 0;
    g_drift_ppm = 0;
    if (g_installed)
        return true;
    bool ok = true;
    for (const hw_model::hw_block &b : k_blocks)
        ok &= hw_model::add_block(b);
    g_installed = true;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    for (const hw_model::hw_block &b : k_blocks)
        hw_model::remove_block(b.base);
    if (g_line != 0 && g_line_up)
        hw_model::deassert_line(g_line);
    g_line_up = false;
    for (uint32_t k = 0; k < DB_GROUPS; k++)
        if (g_db_lines_up & (1u << k))
            hw_model::deassert_line(g_db_line0 + k);
    g_db_lines_up = 0;
    g_db_line0 = 0;
    g_installed = false;
}

bool wire_attach()
{
    const char *group = std::getenv("KORA_SHM_GROUP");
    const char *link = std::getenv("HW_MLO_LINK");
    if (group == nullptr || *group == '\0' || link == nullptr || *link == '\0')
        return false;
    char *end = nullptr;
    const unsigned long own = std::strtoul(link, &end, 10);
    if (*end != '\0' || own >= DB_LINKS)
        return false;
    if (const char *d = std::getenv("HW_MLO_DRIFT_PPM"))
        drift_set((int32_t)std::strtol(d, nullptr, 10));
    const std::string path = std::string("/kora-") + group + "-hw_mlo_wsi";
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return false;
    if (ftruncate(fd, sizeof(wire_block)) != 0) {
        close(fd);
        return false;
    }
    void *p = mmap(nullptr, sizeof(wire_block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_wire = static_cast<wire_block *>(p);
        g_own_link = (uint32_t)own;
        g_wire->pid[own].store((int32_t)getpid());
        g_wire->attaches[own].fetch_add(1);
    }
    std::thread(wire_watch, g_wire, (uint32_t)own).detach();
    return true;
}

void partner_lost_hook(partner_lost_fn fn) { g_partner_lost.store(fn); }

void ring_partner(uint32_t src, uint32_t dest, uint32_t bits)
{
    if (src >= DB_LINKS || dest >= DB_LINKS)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    /* Bounded: the oldest half goes once the record is full. */
    if (g_partner_rings.size() >= PARTNER_RINGS_KEPT)
        g_partner_rings.erase(g_partner_rings.begin(), g_partner_rings.begin() + PARTNER_RINGS_KEPT / 2);
    g_partner_rings.push_back({src, dest, bits});
    if (g_wire != nullptr) {
        g_wire->in[dest][src].fetch_or(bits);
        g_wire->seq[dest].fetch_add(1);
        futex(&g_wire->seq[dest], FUTEX_WAKE, INT32_MAX);
    }
}

std::vector<partner_ring_rec> partner_rings()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_partner_rings;
}

std::vector<doorbell> doorbells_out()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_out;
}

void ring(uint32_t src, uint32_t bits)
{
    if (src >= DB_LINKS)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    db_in_or(src, bits);
}

bool doorbell_line_asserted(uint32_t group)
{
    std::lock_guard<std::mutex> g(g_lock);
    return group < DB_GROUPS && (g_db_lines_up & (1u << group)) != 0;
}

void raise_intr(uint32_t bits)
{
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(mac(INTR_STATUS), hw_model::peek(mac(INTR_STATUS)) | bits);
}

void link_ts_set(uint64_t ts, uint16_t ext)
{
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(mac(TS_LO), (uint32_t)ts);
    hw_model::poke(mac(TS_HI), (uint32_t)(ts >> 32));
    hw_model::poke(mac(TS_EXT), ext);
}

std::vector<ts_load> ts_loads()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_loads;
}

void drift_set(int32_t ppm)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_drift_ppm = ppm > 1000 ? 1000 : ppm < -1000 ? -1000 : ppm;
}

uint32_t relays()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_relays;
}

void master_ts_arrive(uint64_t ts, uint16_t ext, bool raise)
{
    std::lock_guard<std::mutex> g(g_lock);
    master_ts_take(ts, ext, raise);
}

void freeze_answer(bool answer)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_freeze_answer = answer;
}

void freeze_status_add(uint32_t bits)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_freeze_extra = bits & ~FREEZE_REQ_MASK;
}

void sfm_hold(bool busy)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_sfm_held = busy;
}

void wsi_raise(uint32_t s1_bits, uint32_t p_bits)
{
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(WSI_S1_STATUS, hw_model::peek(WSI_S1_STATUS) | s1_bits);
    hw_model::poke(WSI_P_STATUS, hw_model::peek(WSI_P_STATUS) | p_bits);
    wsi_line_update();
}

bool wsi_line_asserted()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_line_up;
}

void wsib_hold(uint32_t value)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_wsib_held = true;
    g_wsib_value = value;
}

void wsib_release()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_wsib_held = false;
}

}  // namespace hw_mlo
