/*
 * The group's IPC rings and configuration blocks (hw_mlo_ipc.h).
 */
#include "hw/hw_mlo_ipc.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "hw/hw_mlo.h"
#include "hw/hw_model.h"

namespace hw_mlo_ipc {

namespace {

// Marks a region that some process has already opened. A new object reads zero, so finding zero
// here means this opener is the first.
constexpr uint32_t k_magic = 0x4D4C4950u; /* "MLIP" */
/* The rows in block order. */
constexpr uint32_t k_row_ctrl = 1, k_row_lo = 2, k_row_hi = 3;

// Equal indexes mean empty, and head one short of tail means full, so a ring holds at most ENTRIES
// - 1 = 31 entries.
struct ring_mem {
    uint32_t head, tail; /* written by whichever process posts or takes */
    uint8_t entries[ENTRIES][ENTRY_BYTES];
};

// Shared between processes byte for byte, so every image of a group must agree on this layout. All
// zeroes is a valid state: no slot set up, every ring empty, no drops. In shadow, word 0 follows
// head and word 1 follows tail.
struct link_area {
    uint32_t rows[ROWS][SLOTS];
    uint32_t shadow[SLOTS][2];
    ring_mem inbox[SLOTS];
    drops dropped;
};

}  // namespace

struct region {
    uint32_t magic;
    std::atomic<uint32_t> lock;
    link_area link[LINKS];
};

namespace {

/* The region's lock word: a spin lock the processes of a group take,
 * holding the owner's process id.  A partner killed while it held the
 * lock leaves it taken: a waiter that finds the owner gone takes it over. */
struct region_guard {
    // Not recursive: a thread that builds a second guard on the same region waits for itself
    // forever.
    explicit region_guard(region *r) : r_(r)
    {
        const uint32_t me = (uint32_t)getpid();
        for (uint32_t tries = 1;; tries++) {
            uint32_t expect = 0;
            if (r_->lock.compare_exchange_weak(expect, me, std::memory_order_acquire))
                return;
            // A failed exchange leaves the owner's id in expect, or 0 if it failed spuriously,
            // hence the test for 0. Signal 0 only probes whether that process exists. The exchange
            // from the dead owner's id lets just one of several waiters take over. An owner id
            // equal to this process's means another thread here holds the lock, so it is simply
            // waited for.
            if (tries % k_owner_check_every == 0 && expect != 0 && expect != me && kill((pid_t)expect, 0) != 0 &&
                errno == ESRCH && r_->lock.compare_exchange_strong(expect, me, std::memory_order_acquire))
                return;
            usleep(1);
        }
    }
    ~region_guard() { r_->lock.store(0, std::memory_order_release); }
    static constexpr uint32_t k_owner_check_every = 1000;
    region *r_;
};

std::mutex g_open_lock;
std::map<std::string, region *> g_regions;

// Each row spans 64 bytes. Offset 0x210B4 is 0x84 = 132 bytes in: 132 / 64 gives row 2 (k_row_lo),
// and the callers' 132 / 4 % 16 gives slot 1. ROWS means outside the block.
uint32_t row_of(uint32_t ofs)
{
    if (ofs < BLOCK_TARGET || ofs >= BLOCK_END)
        return ROWS;
    return (ofs - BLOCK_TARGET) / (4u * SLOTS);
}

// The lower bound is tested first so that the subtraction cannot wrap.
bool bus_in_window(uint64_t bus) { return bus >= REG_WIN_BUS && bus - REG_WIN_BUS < REG_WIN_BYTES; }

// Only the low byte of the high word counts: low 0x00021000 with high 0x10 gives 0x1000021000,
// which lies in the register window.
uint64_t row_bus(const link_area &a, uint32_t slot)
{
    return a.rows[k_row_lo][slot] | (uint64_t)(a.rows[k_row_hi][slot] & 0xFFu) << 32;
}

bool set_up(const link_area &a, uint32_t slot) { return (a.rows[k_row_ctrl][slot] & CTRL_VALID) != 0; }

chip *g_installed;

bool block_hook_read(uint32_t addr, uint32_t *value, void *)
{
    return g_installed != nullptr && g_installed->block_read(addr - hw_mlo::MAC_WINDOW, value);
}

bool block_hook_write(uint32_t addr, uint32_t value, void *)
{
    return g_installed != nullptr && g_installed->block_write(addr - hw_mlo::MAC_WINDOW, value);
}

const hw_model::hw_block k_block = {"mlo_ipc_block",
                                    hw_mlo::MAC_WINDOW + BLOCK_TARGET,
                                    BLOCK_END - BLOCK_TARGET,
                                    block_hook_read,
                                    block_hook_write,
                                    nullptr,
                                    nullptr};

}  // namespace

// Each name is mapped once per process and later calls get the same pointer, so chips opened on
// one name share their rows, also for the empty name. A failed open is not remembered and can be
// tried again.
region *region_open(const std::string &name)
{
    std::lock_guard<std::mutex> g(g_open_lock);
    auto it = g_regions.find(name);
    if (it != g_regions.end())
        return it->second;
    region *r = nullptr;
    if (name.empty()) {
        r = static_cast<region *>(
            mmap(nullptr, sizeof(region), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    } else {
        const std::string path = "/kora-" + name + "-hw_mlo_ipc";
        const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0)
            return nullptr;
        // Sizes a new object, whose bytes then read zero; on an object that already has this size
        // it changes nothing.
        if (ftruncate(fd, sizeof(region)) != 0) {
            close(fd);
            return nullptr;
        }
        r = static_cast<region *>(mmap(nullptr, sizeof(region), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        // The mapping stays valid without the descriptor.
        close(fd);
    }
    if (r == MAP_FAILED)
        return nullptr;
    /* A fresh object reads zero: the first to open marks it. */
    uint32_t zero = 0;
    if (__atomic_compare_exchange_n(&r->magic, &zero, k_magic, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        r->lock.store(0);
    g_regions[name] = r;
    return r;
}

void region_clear(region *r)
{
    if (r == nullptr)
        return;
    region_guard g(r);
    // Only the links are cleared: the lock word is held by this very guard, and magic must keep
    // marking the region as opened.
    memset(static_cast<void *>(r->link), 0, sizeof r->link);
}

bool chip::block_write(uint32_t ofs, uint32_t value)
{
    const uint32_t row = row_of(ofs);
    if (row >= ROWS || (ofs & 3u) != 0 || link_ >= LINKS)
        return false;
    region_guard g(r_);
    r_->link[link_].rows[row][(ofs - BLOCK_TARGET) / 4u % SLOTS] = value;
    return true;
}

bool chip::block_read(uint32_t ofs, uint32_t *value) const
{
    const uint32_t row = row_of(ofs);
    if (row >= ROWS || (ofs & 3u) != 0 || link_ >= LINKS)
        return false;
    region_guard g(r_);
    *value = r_->link[link_].rows[row][(ofs - BLOCK_TARGET) / 4u % SLOTS];
    return true;
}

// Drops are counted for the posting link, even when the partner's row or ring is the cause. One
// partner's failure does not stop delivery to the others.
uint32_t chip::post(uint32_t slot, const uint8_t *entry, size_t len)
{
    if (link_ >= LINKS)
        return 0;
    uint32_t reached = 0;
    uint32_t rang[LINKS] = {};
    {
        region_guard g(r_);
        link_area &own = r_->link[link_];
        // Comes before any use of slot as an index, and bounds the copy below to one entry.
        if (slot >= SLOTS || len > ENTRY_BYTES) {
            own.dropped.bad_slot++;
            return 0;
        }
        if (!set_up(own, slot)) {
            own.dropped.not_set_up++;
            return 0;
        }
        if (!bus_in_window(row_bus(own, slot))) {
            own.dropped.bad_address++;
            return 0;
        }
        // Slots pair up as 0 with 1, 2 with 3 and so on: slot 4 hands to 5 and 5 to 4, so peer
        // stays below SLOTS.
        const uint32_t peer = slot ^ 1u;
        for (uint32_t l = 0; l < LINKS; l++) {
            link_area &p = r_->link[l];
            if (l == link_ || !set_up(p, peer))
                continue;
            if (!bus_in_window(row_bus(p, peer))) {
                own.dropped.bad_address++;
                continue;
            }
            ring_mem &m = p.inbox[peer];
            // The checks and the copy use these local values, so an index that passed the range
            // check is the one used.
            const uint32_t head = m.head, tail = m.tail;
            if (head >= ENTRIES || tail >= ENTRIES) {
                own.dropped.bad_index++;
                continue;
            }
            const uint32_t next = (head + 1) % ENTRIES;
            // With head 31 and tail 0, next is 0 and the ring is full.
            if (next == tail) {
                own.dropped.full++;
                continue;
            }
            // A short entry is padded with zeroes, since take() always hands out ENTRY_BYTES and
            // would otherwise show remains of an older entry.
            memset(m.entries[head], 0, ENTRY_BYTES);
            memcpy(m.entries[head], entry, len);
            m.head = next;
            p.shadow[peer][0] = next;
            rang[l] = 1u << peer;
            reached++;
        }
    }
    // Rings go out after the guard's scope has ended, so the region lock is not held during the
    // doorbell delivery and the entry is already in place when the partner is rung. An entry
    // posted on slot 4 rings bit 5, 0x20.
    for (uint32_t l = 0; l < LINKS; l++)
        if (rang[l] != 0)
            hw_mlo::ring_partner(link_, l, rang[l]);
    return reached;
}

bool chip::take(uint32_t slot, uint8_t *out)
{
    if (link_ >= LINKS || slot >= SLOTS)
        return false;
    region_guard g(r_);
    link_area &own = r_->link[link_];
    ring_mem &m = own.inbox[slot];
    const uint32_t head = m.head, tail = m.tail;
    if (head >= ENTRIES || tail >= ENTRIES) {
        own.dropped.bad_index++;
        return false;
    }
    // An empty ring is normal and not counted as a drop.
    if (head == tail)
        return false;
    memcpy(out, m.entries[tail], ENTRY_BYTES);
    m.tail = (tail + 1) % ENTRIES;
    own.shadow[slot][1] = m.tail;
    return true;
}

uint32_t chip::shadow_head(uint32_t slot) const
{
    if (link_ >= LINKS || slot >= SLOTS)
        return 0;
    region_guard g(r_);
    return r_->link[link_].shadow[slot][0];
}

drops chip::dropped() const
{
    if (link_ >= LINKS)
        return {};
    region_guard g(r_);
    return r_->link[link_].dropped;
}

void region_write_link(region *r, uint32_t link, const uint8_t *bytes, size_t n)
{
    if (r == nullptr || link >= LINKS)
        return;
    region_guard g(r);
    // Longer input is cut at the end of the area, so it cannot spill into the next link's.
    memcpy(static_cast<void *>(&r->link[link]), bytes, n < sizeof(link_area) ? n : sizeof(link_area));
}

// The value is deliberately not range-checked: ENTRIES or more makes post() and take() count a bad
// index.
void poke_index(region *r, uint32_t link, uint32_t slot, uint32_t which, uint32_t value)
{
    if (r == nullptr || link >= LINKS || slot >= SLOTS)
        return;
    region_guard g(r);
    (which == 0 ? r->link[link].inbox[slot].head : r->link[link].inbox[slot].tail) = value;
}

bool install(uint32_t link)
{
    // An installed chip stays as it is, even when link names another one.
    if (g_installed != nullptr)
        return true;
    const char *group = std::getenv("KORA_SHM_GROUP");
    region *r = region_open(group != nullptr ? group : "");
    if (r == nullptr || link >= LINKS)
        return false;
    static std::unique_ptr<chip> s_chip;
    // Frees the chip of an earlier install, so a pointer from installed() must not be kept across
    // a reinstall.
    s_chip = std::make_unique<chip>(r, link);
    // Set before the block is added, because the hooks can be called as soon as it is in the
    // table.
    g_installed = s_chip.get();
    if (!hw_model::add_block(k_block)) {
        g_installed = nullptr;
        return false;
    }
    return true;
}

void uninstall()
{
    if (g_installed == nullptr)
        return;
    // remove_block() waits for hook calls in progress, so the pointer is cleared only after the
    // last hook has finished with it.
    hw_model::remove_block(k_block.base);
    g_installed = nullptr;
}

bool install_from_env()
{
    const char *link = std::getenv("HW_MLO_LINK");
    if (link == nullptr || *link == '\0')
        return false;
    char *end = nullptr;
    const unsigned long l = std::strtoul(link, &end, 10);
    // The whole string must be a number: "3" is link 3, while "3x" and "6" are refused.
    if (*end != '\0' || l >= LINKS)
        return false;
    return install((uint32_t)l);
}

chip *installed() { return g_installed; }

}  // namespace hw_mlo_ipc
