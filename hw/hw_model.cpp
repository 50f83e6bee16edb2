/*
 * Register store and block table of the hardware model.
 *
 * On the target a register access is a bus cycle that the addressed block
 * answers; here hwio (hw/hwio.cpp) asks this module: the block table says
 * which model block claims an address, and the store keeps the value of
 * every register that no block serves.
 *
 * Image threads write registers on the data path for every frame, and the
 * model's own threads (copy engines, interrupt sources) access them at the
 * same time, so both halves are built for short, allocation-free critical
 * sections:
 *  - the store is an open-addressing table of (address, value) slots behind
 *    one spin lock, which also covers the write log, so that the log's
 *    order is the order in which values landed.  It grows (allocates) only
 *    when a new register first appears and the table is half full;
 *  - the block table is an immutable array sorted by base, searched by
 *    bisection without a lock.  Adding or removing a block publishes a new
 *    table.  Each reader thread caches the table of its last access and
 *    holds it in a slot of its own (a hazard slot), set only when the
 *    cached table is not the current one; a replaced table is freed once no
 *    slot holds it, and a removed block's record once no live table has a
 *    row of it.  So the model keeps at most the current table and one per
 *    reader thread, and the cached path reads no more than before.  A hook
 *    call pins its block with a user count, and removal waits for the
 *    count to drain.
 *
 * Everything here lives for the whole process, never destroyed, so that a
 * model thread still running while the process exits finds it intact.
 * Nothing may fail on an access: an unknown register simply reads 0.
 */
#include "hw/hw_model.h"
#include "hw/hw_spin_lock.h"
#include "kora/kora_sim.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace hw_model {
namespace {

/* Constant-initialised and never destroyed (see above). */
template <class T>
union forever {
    T v;
    constexpr forever() : v() {}
    ~forever() {}
};

/* ---- register store -------------------------------------------------- */

/* Slots hold addresses directly; this one address marks a free slot and is
 * itself kept aside, so every 32-bit address remains a valid register. */
constexpr uint32_t FREE = 0xFFFFFFFFu;
constexpr uint32_t INITIAL_SLOTS = 4096;

struct slot {
    uint32_t addr;
    uint32_t value;
};

/* Constant-initialised and empty until the first write, so that a register
 * access from another file's static constructor finds a working store. */
class reg_store {
public:
    uint32_t get(uint32_t addr) const
    {
        if (addr == FREE)
            return free_addr_value_;
        if (slots_.empty())
            return 0;
        const slot *s = probe(addr);
        return s->addr == addr ? s->value : 0;
    }

    uint32_t *ref(uint32_t addr)
    {
        if (addr == FREE)
            return &free_addr_value_;
        if (slots_.empty())
            clear();
        slot *s = probe(addr);
        if (s->addr == addr)
            return &s->value;
        if ((used_ + 1) * 2 > slots_.size()) {
            grow();
            s = probe(addr);
        }
        s->addr = addr;
        s->value = 0;
        used_++;
        return &s->value;
    }

    /* Every stored register in [base, base + size) not kept reads 0. */
    void zero_range(uint32_t base, uint32_t size, bool (*keep)(uint32_t addr))
    {
        for (slot &s : slots_)
            if (s.addr != FREE && s.addr - base < size && (keep == nullptr || !keep(s.addr)))
                s.value = 0;
    }

    /* Keeps the first allocation; drops what a test grew beyond it. */
    void clear()
    {
        if (slots_.size() != INITIAL_SLOTS)
            std::vector<slot>(INITIAL_SLOTS).swap(slots_);
        std::fill(slots_.begin(), slots_.end(), slot{FREE, 0});
        shift_ = 32 - __builtin_ctz(INITIAL_SLOTS);
        used_ = 0;
        free_addr_value_ = 0;
    }

private:
    /* Fibonacci hashing: registers sit 4 bytes apart in runs, and the
     * multiplier spreads such runs over the whole table. */
    uint32_t home(uint32_t addr) const { return (addr * 0x9E3779B1u) >> shift_; }

    const slot *probe(uint32_t addr) const
    {
        uint32_t mask = (uint32_t)slots_.size() - 1;
        for (uint32_t i = home(addr);; i = (i + 1) & mask) {
            const slot &s = slots_[i];
            if (s.addr == addr || s.addr == FREE)
                return &s;
        }
    }
    slot *probe(uint32_t addr) { return const_cast<slot *>(std::as_const(*this).probe(addr)); }

    void grow()
    {
        std::vector<slot> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, slot{FREE, 0});
        shift_--;
        for (const slot &s : old)
            if (s.addr != FREE)
                *probe(s.addr) = s;
    }

    std::vector<slot> slots_;
    uint32_t shift_ = 0;
    uint32_t used_ = 0;
    uint32_t free_addr_value_ = 0;
};

/* ---- write log ----------------------------------------------------------- */

/* A ring of the last WRITE_LOG_SIZE writes, static so that logging never
 * allocates; 32-bit indices, cheap on the 32-bit build. */
struct write_ring {
    hw_write rec[WRITE_LOG_SIZE] = {};
    uint32_t head = 0;    /* where the next write goes */
    uint32_t count = 0;   /* entries held, up to WRITE_LOG_SIZE */

    void push(uint32_t addr, uint32_t value)
    {
        rec[head] = hw_write{addr, value};
        head = (head + 1) & (WRITE_LOG_SIZE - 1);
        if (count < WRITE_LOG_SIZE)
            count++;
    }
    void clear() { head = count = 0; }
};
static_assert((WRITE_LOG_SIZE & (WRITE_LOG_SIZE - 1)) == 0, "ring index by mask");

/* ---- block table ------------------------------------------------------------ */

struct block_rec {
    constexpr block_rec() = default;
    /* A record that stands for no block: pinning it always fails. */
    constexpr explicit block_rec(bool removed_) : removed(removed_) {}
    hw_block block{};
    std::atomic<uint32_t> users{0};   /* hook calls in progress */
    std::atomic<bool> removed{false};
    uint32_t tables = 0; /* live tables with a row of it (g_change_lock) */
    bool gone = false;   /* removal has returned (g_change_lock) */
};

struct table_row {
    uint32_t base;
    uint32_t size;
    block_rec *rec;
};

struct block_table {
    std::vector<table_row> rows;   /* sorted by base, never overlapping */
};

/* The table a reader thread may be using: set by the thread itself before
 * it first reads a table (and checked against g_table afterwards), read by
 * the thread that frees tables.  Slots are linked once and never freed; a
 * thread that ends gives its slot back for the next thread to take. */
struct reader_slot {
    std::atomic<const block_table *> held{nullptr};
    std::atomic<bool> taken{false};
    reader_slot *next = nullptr; /* set before the slot is linked */
};

/* Locking rule: g_store_lock covers g_store and g_log.  g_change_lock
 * serialises adding and removing blocks and covers g_tables and g_recs;
 * readers take no lock, only g_table and their own slot.  No lock is held
 * across a hook. */
constinit spin_lock g_store_lock;
constinit forever<reg_store> g_store;
constinit write_ring g_log;

constinit std::mutex g_change_lock;
constinit std::atomic<const block_table *> g_table{nullptr};   /* nullptr: no blocks */
constinit forever<std::vector<std::unique_ptr<block_table>>> g_tables; /* every live table */
constinit forever<std::vector<std::unique_ptr<block_rec>>> g_recs;     /* every live record */
constinit std::atomic<reader_slot *> g_readers{nullptr};               /* push-only list */

/* The flat window (flat_window): set once, read without a lock.  The
 * size is published last, so a reader that sees it sees the rest. */
constinit std::atomic<uint32_t> g_flat_base{0};
constinit std::atomic<uint32_t> g_flat_size{0};
constinit std::atomic<std::atomic<uint32_t> *> g_flat_words{nullptr};

/* The flat word of addr, or null when the store keeps it. */
inline std::atomic<uint32_t> *flat_word(uint32_t addr)
{
    uint32_t size = g_flat_size.load(std::memory_order_acquire);
    uint32_t off = addr - g_flat_base.load(std::memory_order_relaxed);
    if (off >= size || (addr & 3) != 0)
        return nullptr;
    return g_flat_words.load(std::memory_order_relaxed) + off / 4;
}

/* End of a range as a 64-bit bound, so a block ending at 4 GiB compares
 * correctly. */
uint64_t end_of(uint32_t base, uint32_t size) { return (uint64_t)base + size; }

/* Publishes rows as the new table; the one it replaces stays live until
 * reclaim finds no reader slot holding it.  g_change_lock held. */
void publish(std::vector<table_row> rows)
{
    if (rows.empty()) {
        g_table.store(nullptr, std::memory_order_seq_cst);
        return;
    }
    auto t = std::make_unique<block_table>();
    t->rows = std::move(rows);
    for (const table_row &r : t->rows)
        r.rec->tables++;
    g_table.store(t.get(), std::memory_order_seq_cst);
    g_tables.v.push_back(std::move(t));
}

/* Frees every table that is neither current nor held by a reader slot,
 * then every record whose removal has returned and that no live table has
 * a row of.  A reader sets its slot before it checks g_table again (both
 * sequentially consistent, as the store of g_table and the loads here), so
 * a table this finds in no slot is one no reader uses or will use.
 * g_change_lock held. */
void reclaim()
{
    const block_table *current = g_table.load(std::memory_order_seq_cst);
    std::vector<const block_table *> held;
    for (reader_slot *s = g_readers.load(std::memory_order_acquire); s != nullptr; s = s->next)
        if (const block_table *t = s->held.load(std::memory_order_seq_cst))
            held.push_back(t);
    auto &tables = g_tables.v;
    for (size_t i = 0; i < tables.size();) {
        const block_table *t = tables[i].get();
        if (t == current || std::find(held.begin(), held.end(), t) != held.end()) {
            i++;
            continue;
        }
        for (const table_row &r : t->rows)
            r.rec->tables--;
        tables[i] = std::move(tables.back());
        tables.pop_back();
    }
    auto &recs = g_recs.v;
    for (size_t i = 0; i < recs.size();) {
        if (!recs[i]->gone || recs[i]->tables != 0) {
            i++;
            continue;
        }
        recs[i] = std::move(recs.back());
        recs.pop_back();
    }
}

std::vector<table_row> current_rows()
{
    const block_table *t = g_table.load(std::memory_order_acquire);
    return t ? t->rows : std::vector<table_row>{};
}

}  // namespace

/* ---- blocks ------------------------------------------------------------- */

bool add_block(const hw_block &block)
{
    if (block.size == 0 || end_of(block.base, block.size) > 0x100000000ULL)
        return false;
    std::lock_guard lk(g_change_lock);
    std::vector<table_row> rows = current_rows();
    auto at = std::upper_bound(rows.begin(), rows.end(), block.base,
                               [](uint32_t a, const table_row &r) { return a < r.base; });
    if (at != rows.end() && at->base < end_of(block.base, block.size))
        return false;
    if (at != rows.begin() && end_of((at - 1)->base, (at - 1)->size) > block.base)
        return false;
    auto rec = std::make_unique<block_rec>();
    rec->block = block;
    rows.insert(at, table_row{block.base, block.size, rec.get()});
    g_recs.v.push_back(std::move(rec));
    publish(std::move(rows));
    reclaim();
    return true;
}

bool remove_block(uint32_t base)
{
    std::lock_guard lk(g_change_lock);
    std::vector<table_row> rows = current_rows();
    auto at = std::find_if(rows.begin(), rows.end(), [base](const table_row &r) { return r.base == base; });
    if (at == rows.end())
        return false;
    block_rec *rec = at->rec;
    rows.erase(at);
    rec->removed.store(true, std::memory_order_seq_cst);
    publish(std::move(rows));
    /* A reader either sees the mark and lets go, or is counted here. */
    while (rec->users.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    rec->gone = true;
    reclaim();
    return true;
}

namespace detail {
const void *hold_current();
}

bool block_range(const char *name, uint32_t *base, uint32_t *size)
{
    // Read in place, without a copy or a lock, through the thread's held
    // table: the write trace asks from every register write until the block
    // is there.
    const block_table *t = static_cast<const block_table *>(detail::hold_current());
    if (t == nullptr)
        return false;
    for (const table_row &r : t->rows)
        if (r.rec->block.name != nullptr && strcmp(r.rec->block.name, name) == 0) {
            *base = r.base;
            *size = r.size;
            return true;
        }
    return false;
}

table_memory kept_tables()
{
    std::lock_guard lk(g_change_lock);
    return {(uint32_t)g_tables.v.size(), (uint32_t)g_recs.v.size()};
}

/* ---- plain storage, log, reset -------------------------------------------- */

uint32_t peek(uint32_t addr)
{
    if (std::atomic<uint32_t> *w = flat_word(addr))
        return w->load(std::memory_order_relaxed);
    std::lock_guard lk(g_store_lock);
    return g_store.v.get(addr);
}

void poke(uint32_t addr, uint32_t value)
{
    if (std::atomic<uint32_t> *w = flat_word(addr)) {
        w->store(value, std::memory_order_relaxed);
        return;
    }
    std::lock_guard lk(g_store_lock);
    *g_store.v.ref(addr) = value;
}

void clear_plain(uint32_t base, uint32_t size, bool (*keep)(uint32_t addr))
{
    std::lock_guard lk(g_store_lock);
    g_store.v.zero_range(base, size, keep);
}

bool flat_window(uint32_t base, uint32_t size, std::atomic<uint32_t> *words)
{
    std::lock_guard lk(g_change_lock);
    uint32_t cur = g_flat_size.load(std::memory_order_relaxed);
    if (cur != 0)
        return cur == size && g_flat_base.load(std::memory_order_relaxed) == base &&
               g_flat_words.load(std::memory_order_relaxed) == words;
    if (size == 0 || words == nullptr || end_of(base, size) > 0x100000000ULL)
        return false;
    /* What the store held for the range moves into the window. */
    {
        std::lock_guard slk(g_store_lock);
        for (uint32_t off = 0; off < size; off += 4)
            words[off / 4].store(g_store.v.get(base + off), std::memory_order_relaxed);
    }
    g_flat_words.store(words, std::memory_order_relaxed);
    g_flat_base.store(base, std::memory_order_relaxed);
    g_flat_size.store(size, std::memory_order_release);
    return true;
}

std::vector<hw_write> write_log()
{
    std::vector<hw_write> out;
    out.reserve(WRITE_LOG_SIZE);   /* outside the lock: allocation may be slow */
    std::lock_guard lk(g_store_lock);
    uint32_t first = (g_log.head - g_log.count) & (WRITE_LOG_SIZE - 1);
    for (uint32_t i = 0; i < g_log.count; i++)
        out.push_back(g_log.rec[(first + i) & (WRITE_LOG_SIZE - 1)]);
    return out;
}

void write_log_clear()
{
    std::lock_guard lk(g_store_lock);
    g_log.clear();
}

void reset()
{
    std::lock_guard lk(g_store_lock);
    g_store.v.clear();
    g_log.clear();
    if (std::atomic<uint32_t> *w = g_flat_words.load(std::memory_order_acquire))
        for (uint32_t i = 0; i < g_flat_size.load(std::memory_order_relaxed) / 4; i++)
            w[i].store(0, std::memory_order_relaxed);
}

/* ---- the accessor's side ------------------------------------------------------ */

namespace detail {

namespace {

/* The table a thread last read, which its slot holds, and the row of its
 * last access in it (k_no_row until there is one): a table never changes
 * once published, and is not freed while a slot holds it, so while it is
 * still the current one the row still claims its addresses.  An access to
 * a plain register caches the gap between the blocks around it as a row of
 * its own, t_gap_row, whose record never pins, so the next plain access in
 * that gap takes the cached path too. */
constexpr table_row k_no_row = {0, 0, nullptr};
constinit thread_local block_rec t_gap_rec{true};
constinit thread_local table_row t_gap_row = {0, 0, nullptr};
thread_local const block_table *t_last_table;
thread_local const table_row *t_last_row = &k_no_row;
thread_local reader_slot *t_slot;
thread_local bool t_ended;

/* Gives the thread's slot back when the thread ends. */
struct slot_release {
    bool armed = false;
    ~slot_release()
    {
        if (t_slot != nullptr) {
            t_slot->held.store(nullptr, std::memory_order_release);
            t_slot->taken.store(false, std::memory_order_release);
        }
        t_slot = nullptr;
        t_last_table = nullptr;
        t_last_row = &k_no_row;
        t_ended = true;
    }
};
thread_local slot_release t_release;

/* A free slot of the list, or a new one linked in. */
reader_slot *take_slot()
{
    for (reader_slot *s = g_readers.load(std::memory_order_acquire); s != nullptr; s = s->next) {
        bool free = false;
        if (s->taken.compare_exchange_strong(free, true, std::memory_order_acq_rel))
            return s;
    }
    auto *s = new reader_slot;
    s->taken.store(true, std::memory_order_relaxed);
    reader_slot *head = g_readers.load(std::memory_order_relaxed);
    do
        s->next = head;
    while (!g_readers.compare_exchange_weak(head, s, std::memory_order_acq_rel));
    return s;
}

/* Makes t (or the table current by then) the thread's held table, with no
 * cached row; null when no table is current any more. */
const block_table *hold(const block_table *t)
{
    reader_slot *s = t_slot;
    if (s == nullptr) {
        s = take_slot();
        t_slot = s;
        /* A thread ending past its slot's release keeps its slot for good. */
        if (!t_ended)
            t_release.armed = true;
    }
    for (;;) {
        s->held.store(t, std::memory_order_seq_cst);
        const block_table *now = g_table.load(std::memory_order_seq_cst);
        if (now == t)
            break;
        t = now;
    }
    t_last_table = t;
    t_last_row = &k_no_row;
    return t;
}

/* Pins the block claiming addr into *ref; false for a plain register. */
bool pin_block(uint32_t addr, block_ref *ref)
{
    const block_table *t = g_table.load(std::memory_order_acquire);
    if (!t)
        return false;
    if (t != t_last_table) {
        t = hold(t);
        if (!t)
            return false;
    }
    const table_row *row = t_last_row;
    if (addr - row->base >= row->size) {
        auto at = std::upper_bound(
            t->rows.begin(), t->rows.end(), addr, [](uint32_t a, const table_row &r) { return a < r.base; });
        if (at != t->rows.begin() && addr - (at - 1)->base < (at - 1)->size) {
            row = &*(at - 1);
            t_last_row = row;
        } else {
            uint64_t lo = at == t->rows.begin() ? 0 : end_of((at - 1)->base, (at - 1)->size);
            uint64_t hi = at == t->rows.end() ? 0x100000000ULL : at->base;
            t_gap_row = table_row{(uint32_t)lo, (uint32_t)(hi - lo), &t_gap_rec};
            t_last_row = &t_gap_row;
            return false;
        }
    }
    block_rec *rec = row->rec;
    rec->users.fetch_add(1, std::memory_order_seq_cst);
    if (rec->removed.load(std::memory_order_seq_cst)) {
        /* Being removed: from now on a plain register. */
        rec->users.fetch_sub(1, std::memory_order_release);
        return false;
    }
    ref->rec_ = rec;
    ref->block_ = &rec->block;
    return true;
}

}  // namespace

const void *hold_current()
{
    const block_table *t = g_table.load(std::memory_order_acquire);
    if (t != nullptr && t != t_last_table)
        t = hold(t);
    return t;
}

void block_ref::release(void *rec)
{
    static_cast<block_rec *>(rec)->users.fetch_sub(1, std::memory_order_release);
}

bool read_plain(uint32_t addr, uint32_t *value, block_ref *ref)
{
    if (pin_block(addr, ref))
        return false;
    if (std::atomic<uint32_t> *w = flat_word(addr)) {
        *value = w->load(std::memory_order_relaxed);
        return true;
    }
    std::lock_guard lk(g_store_lock);
    *value = g_store.v.get(addr);
    return true;
}

bool write_plain(uint32_t addr, uint32_t value, block_ref *ref)
{
    if (pin_block(addr, ref))
        return false;
    std::atomic<uint32_t> *w = flat_word(addr);
    std::lock_guard lk(g_store_lock);
    if (w != nullptr)
        w->store(value, std::memory_order_relaxed);
    else
        *g_store.v.ref(addr) = value;
    g_log.push(addr, value);
    return true;
}

bool write_masked_plain(uint32_t addr, uint32_t mask, uint32_t value, uint32_t *written,
                        block_ref *ref)
{
    if (pin_block(addr, ref))
        return false;
    std::atomic<uint32_t> *w = flat_word(addr);
    std::lock_guard lk(g_store_lock);
    uint32_t v = ((w != nullptr ? w->load(std::memory_order_relaxed) : g_store.v.get(addr)) & ~mask) | (value & mask);
    if (w != nullptr)
        w->store(v, std::memory_order_relaxed);
    else
        *g_store.v.ref(addr) = v;
    g_log.push(addr, v);
    *written = v;
    return true;
}

void log_write(uint32_t addr, uint32_t value)
{
    std::lock_guard lk(g_store_lock);
    g_log.push(addr, value);
}

}  // namespace detail
}  // namespace hw_model

namespace hw_model {

uint8_t *region_mem(uint64_t bus, uint32_t len)
{
    uint32_t v = 0;
    if (!kora_sim::bus_to_virt(bus, len, &v))
        return nullptr;
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(v));
}

}  // namespace hw_model
