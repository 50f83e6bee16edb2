/*
 * The interrupt layer of the PCIe-radio image (see cmnos_intrinf.h).
 *
 * Registration gives GSLI the id's GSLI number, the layer's service
 * routine and the id's argument slot; the routine turns the slot back into
 * the id and raises the signal the thread layer bound to it.  Ids 3 to 8
 * share three SRNG MSIs two by two: for them the routine asks the MAC
 * layer which of the two rings is pending and raises the signal of the id
 * that owns each pending ring.  An id with an installed routine
 * (cmnos_intr_isr_attach) runs it in the service routine instead, on GSLI's
 * thread of the interrupt.  Level interrupts are registered with the
 * "client re-enables" bit, so the engine leaves them disabled after
 * dispatch until cmnos_intr_rearm re-enables them behind the handler.
 *
 * Ids come from other modules; one at or above the map count would index
 * past the argument slots and bitmaps, so attach refuses it.  A failed
 * open, registration, trigger or MSI query is the image's own
 * misconfiguration and stops it through the assertion path.
 *
 * Locking: the layer's lock guards the error word and the bindings; the
 * service routine takes it only to read a binding, and raises the signal
 * without it.
 */
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/whal/whal_intr.h"

namespace {

// The low byte of c packs three fields: bits 0 to 2 the trigger, bit 3 "priority present", bits 4
// to 7 the priority. Id 15's 0x49 is trigger 1 with a priority of 0x40.
#define E(n, c)                                                                                                        \
    {                                                                                                                  \
        (uint16_t)(n), (uint16_t)(c)                                                                                   \
    }

}  // namespace

// The index is the cmnos id, so entries must keep their positions. Of the shared ids 3 to 8, just
// 4, 6 and 7 carry a GSLI number; 3, 5 and 8 hold 0 and are reached through their partner's
// interrupt.
const cmnos_intr_map_ent cmnos_intr_map_tbl[CMNOS_INTR_MAP_ENTRIES] = {
    /* 0 */ E(0, 0),    E(135, 4), E(108, 4), E(0, 0),     E(110, 4), E(0, 0),
    /* 6 */ E(147, 4),  E(142, 4), E(0, 0),   E(129, 4),   E(126, 4), E(0, 0),
    /* 12 */ E(0, 0),   E(16, 4),  E(67, 1),  E(61, 0x49), E(64, 1),  E(34, 3),
    /* 18 */ E(73, 3),  E(74, 3),  E(19, 4),  E(0, 0),     E(240, 1), E(42, 0),
    /* 24 */ E(167, 4), E(168, 4), E(169, 4), E(170, 4),   E(171, 4), E(172, 4),
    /* 30 */ E(173, 1), E(106, 4), E(6, 1),   E(57, 1),    E(232, 1), E(233, 1),
    /* 36 */ E(56, 1),  E(200, 1), E(0, 0),   E(0, 0),     E(0, 0),   E(0, 0),
    /* 42 */ E(31, 1),  E(0, 0),   E(0, 0),   E(0, 0),     E(29, 1),  E(0, 0),
    /* 48 */ E(75, 3),  E(0, 0),   E(0, 0),   E(0, 0),     E(0, 0),   E(0, 0),
    /* 54 */ E(0, 0),   E(0, 0),   E(0, 0),   E(0, 0),
};

#undef E

// Must be set together with the count before cmnos_intr_infra_init: while the pointer is null
// mapped() is false for every id, and with a count of 0 attach refuses the ids with -1.
const cmnos_intr_map_ent *cmnos_intr_map;
uint32_t cmnos_intr_map_count;
cmnos_intr_state_t cmnos_intr_state;

namespace {

struct binding {
    kora_signal64_t *sig;
    uint8_t thread;
    uint8_t bit;
    uint8_t bound;
    // A flag, not a count: several arrivals before the bind end in one signal.
    uint8_t pending;
    void *handler;
    void *argument;
    cmnos_intr_isr_fn isr; /* runs in the service routine instead of a signal */
};

binding g_bind[CMNOS_INTR_MAP_ENTRIES];
// The reverse of g_bind, from thread and bit to id, for cmnos_intr_rearm, which is told only the
// thread and the signal.
uint8_t g_bit_id[CMNOS_INTR_THREADS][CMNOS_INTR_THREAD_BITS];
kora_mutex_t g_lock;
bool g_lock_made;

// The ids the start-up registers and enables. Being listed is not enough: 0, 5, 8 and 21 have no
// GSLI number in the table and 48 to 56 lie above CMNOS_INTR_MAX_REG_ID, so registration passes
// over them.
constexpr uint32_t k_init_ids[] = {14, 16, 1,  5,  6,  7,  8,  2,  10, 4,  23, 21, 32, 34, 35,
                                   22, 0,  37, 17, 18, 19, 48, 49, 50, 51, 52, 53, 54, 55, 56};

/* Ids 3 to 8: the ring kind and, per ring, the ring and the id it raises. */
struct shared_msi {
    uint32_t kind;
    uint32_t ring[2];
    uint32_t id[2];
};
// Indexed by (id - 3) / 2: ids 3 and 4 use row 0, 5 and 6 row 1, 7 and 8 row 2. The id order is
// not uniform: in row 1 ring 2 raises id 6 and ring 3 raises id 5.
constexpr shared_msi k_shared[3] = {{1, {4, 5}, {3, 4}}, {0, {2, 3}, {6, 5}}, {0, {0, 1}, {7, 8}}};

[[noreturn]] void cmnos_intrinf_assert(const char *function, uint32_t line)
{
    cmnos_assert_fail("cmnos_intrinf", function, line);
}

void lock_once(void)
{
    if (!__atomic_exchange_n(&g_lock_made, true, __ATOMIC_ACQ_REL)) {
        kora_mutex_init(&g_lock);
        // Zero would read as id 0, so free entries need the explicit no-id mark.
        for (auto &t : g_bit_id)
            for (uint8_t &b : t)
                b = CMNOS_INTR_NO_ID;
    }
}

// Error bits accumulate, while last_code keeps just the latest result. It takes g_lock itself, so
// callers release the lock first.
void error_set(uint32_t bits, int32_t code)
{
    kora_mutex_lock(&g_lock);
    cmnos_intr_state.error |= bits;
    cmnos_intr_state.last_code = code;
    kora_mutex_unlock(&g_lock);
}

// The gate for indexing the map: cfg_of and the direct map reads check nothing themselves. It
// trusts the map count, which must not exceed the length of the table pointed to.
bool mapped(uint32_t id)
{
    return cmnos_intr_map != nullptr && id < cmnos_intr_map_count && cmnos_intr_map[id].gsli != 0;
}

uint32_t cfg_of(uint32_t id) { return cmnos_intr_map[id].config & 0xFFu; }

void raise(uint32_t id)
{
    if (id >= CMNOS_INTR_MAP_ENTRIES)
        return;
    kora_mutex_lock(&g_lock);
    // Testing bound and setting pending under one hold of the lock pairs with
    // cmnos_intr_thread_bind: either the bind sees the pending flag or this call sees the binding,
    // so an arrival during the bind is not lost.
    binding b = g_bind[id];
    if (!b.bound)
        g_bind[id].pending = 1;
    cmnos_intr_state.arrivals[id]++;
    kora_mutex_unlock(&g_lock);
    if (b.bound)
        kora_signal64_set(b.sig, 1ull << b.bit);
}

}  // namespace

// Translates the map's trigger code to GSLI's: 1 to 3, 2 to 4, 3 to 1, anything else to 2. Id 14
// (config 1) becomes 3, a level type; id 13 (config 4) becomes 2. Unmapped ids also answer 2, so
// the result does not tell whether an id exists.
uint32_t cmnos_intr_gsli_trigger(uint32_t id)
{
    if (!mapped(id))
        return 2;
    switch (cfg_of(id) & CMNOS_INTR_CFG_TRIGGER_MASK) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 1;
    default: return 2;
    }
}

void cmnos_intr_infra_init_gsli(void)
{
    lock_once();
    for (uint32_t i = 0; i < CMNOS_INTR_MAP_ENTRIES; i++)
        cmnos_intr_state.stats_id[i] = i;
    // A handle found earlier is kept, so a repeated call does not look the controller up again.
    if (cmnos_intr_state.gsli == nullptr) {
        int32_t r = GSLI_Find("IE", &cmnos_intr_state.gsli);
        if (r != GSLI_SUCCESS) {
            cmnos_intr_state.gsli = nullptr;
            error_set(CMNOS_INTR_ERR_OPEN, r);
            cmnos_intrinf_assert("cmnos_intr_infra_init_gsli", 1279);
        }
    }
    for (cmnos_intr_arg_slot &s : cmnos_intr_state.slot)
        s = {};
}

void cmnos_intr_infra_init(void)
{
    cmnos_intr_infra_init_gsli();
    for (uint32_t id : k_init_ids) {
        // A null handler makes attach register the service routine, which sets the id's masked
        // bit; without that bit the enable after it would return without calling GSLI. It also
        // wipes the id's handler, argument and routine, so modules must attach after this loop.
        cmnos_intr_attach(id, nullptr, nullptr);
        cmnos_intr_enable(id);
    }
}

int cmnos_intr_attach(uint32_t id, void *handler, void *argument)
{
    if (id > CMNOS_INTR_MAX_ATTACH_ID)
        return 0;
    lock_once();
    if (id >= cmnos_intr_map_count || id >= CMNOS_INTR_MAP_ENTRIES) {
        cmnos_error_trace_record();
        return -1;
    }
    kora_mutex_lock(&g_lock);
    g_bind[id].handler = handler;
    g_bind[id].argument = argument;
    // A plain attach drops an installed routine, so later arrivals raise the thread signal again.
    g_bind[id].isr = nullptr;
    kora_mutex_unlock(&g_lock);
    // Only a null handler registers with GSLI. A real one just asks for the enable, which has an
    // effect only if an earlier registration left the id masked.
    if (handler == nullptr)
        cmnos_gsli_register_isr(id);
    else if (mapped(id))
        cmnos_intr_enable(id);
    return 0;
}

int cmnos_intr_enable(uint32_t id)
{
    if (!mapped(id) || id > CMNOS_INTR_MAX_REG_ID)
        return 0;
    uint64_t bit = 1ull << id;
    // Clearing the bit and reading its old value in one step lets a single caller per registration
    // go on to GSLI_Enable; the others find the bit clear and return 0. The bound on id above also
    // keeps the 64-bit shift in range.
    if ((__atomic_fetch_and(&cmnos_intr_state.masked, ~bit, __ATOMIC_ACQ_REL) & bit) == 0)
        return 0;
    int32_t r = GSLI_Enable(cmnos_intr_state.gsli, cmnos_intr_map[id].gsli);
    if (r != GSLI_SUCCESS) {
        error_set(CMNOS_INTR_ERR_ENABLE, r);
        return -1;
    }
    return 0;
}

void cmnos_gsli_register_isr(uint32_t id)
{
    if (!mapped(id) || id > CMNOS_INTR_MAX_REG_ID)
        return;
    __atomic_fetch_or(&cmnos_intr_state.registered, 1ull << id, __ATOMIC_ACQ_REL);
    // Marks the id as awaiting its enable; cmnos_intr_enable acts only on ids with this bit set.
    __atomic_fetch_or(&cmnos_intr_state.masked, 1ull << id, __ATOMIC_ACQ_REL);
    uint32_t cfg = cfg_of(id), type = cmnos_intr_gsli_trigger(id);
    // The word starts as the trigger type. Id 14 gives 3 | 0x10 = 0x13. Id 15 carries a priority
    // and is kept out of the client-enables bit: 3 | 0x40 << 6 | 0x40 = 0x1043.
    uint32_t word = type;
    if (cfg & CMNOS_INTR_CFG_PRIO_PRESENT)
        word |= (cfg & CMNOS_INTR_CFG_PRIO_MASK) << CMNOS_GSLI_CFG_PRIO_SHIFT | CMNOS_GSLI_CFG_PRIO_PRESENT;
    if ((type == 3 || type == 4) && id != 15)
        word |= CMNOS_GSLI_CFG_CLIENT_ENABLES;
    // The slot's address is the argument, so it must fit in 32 bits; cmnos_intr_gsli_isr turns it
    // back into the id by its distance from slot 0.
    uint32_t arg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cmnos_intr_state.slot[id]));
    int32_t r = GSLI_Attach(cmnos_intr_state.gsli, cmnos_intr_map[id].gsli, cmnos_intr_gsli_isr, arg, &word);
    if (r != GSLI_SUCCESS) {
        error_set(CMNOS_INTR_ERR_REGISTER, r);
        cmnos_intrinf_assert("cmnos_gsli_register_isr", 644);
    }
}

void cmnos_intr_gsli_isr(uint32_t arg, uint32_t)
{
    __atomic_store_n(&cmnos_intr_state.last_arg, arg, __ATOMIC_RELAXED);
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cmnos_intr_state.slot[0]));
    // Arguments that are not the start of a slot are dropped. With 16-byte slots, base + 0x60 is
    // id 6.
    if (arg < base || (arg - base) % sizeof(cmnos_intr_arg_slot) != 0)
        return;
    uint32_t id = (arg - base) / sizeof(cmnos_intr_arg_slot);
    if (id >= CMNOS_INTR_MAP_ENTRIES)
        return;
    if (id < 3 || id > 8) {
        kora_mutex_lock(&g_lock);
        // The routine is copied under the lock and run after its release, so it may itself call
        // functions that take the lock. Its arrival is counted here because raise(), which counts
        // the others, is not reached.
        const cmnos_intr_isr_fn isr = g_bind[id].isr;
        if (isr != nullptr)
            cmnos_intr_state.arrivals[id]++;
        kora_mutex_unlock(&g_lock);
        if (isr != nullptr)
            isr(id);
        else
            raise(id);
        return;
    }
    // The id that arrived only selects the row; the signals go to the ids whose rings are pending.
    // An arrival on id 4 can raise 3, 4, both or neither.
    const shared_msi &s = k_shared[(id - 3) / 2];
    for (uint32_t k = 0; k < 2; k++)
        if (whal_intr_src_map(s.kind, s.ring[k]) != 0)
            raise(s.id[k]);
}

void cmnos_gsli_isr_trigger(uint32_t id)
{
    if (!mapped(id))
        return;
    int32_t r = GSLI_Trigger(cmnos_intr_state.gsli, cmnos_intr_map[id].gsli);
    if (r != GSLI_SUCCESS) {
        error_set(CMNOS_INTR_ERR_TRIGGER, r);
        cmnos_intrinf_assert("cmnos_gsli_isr_trigger", 411);
    }
}

void cmnos_gsli_srng_msi_config(uint32_t id, uint32_t *addr, uint32_t *data)
{
    // Folds each shared pair onto the member that has the GSLI number: 3 to 4, 5 to 6, 8 to 7.
    if (id >= 3 && id <= 8)
        id = id <= 4 ? 4 : id <= 6 ? 6 : 7;
    // A refusal here leaves the caller's addr and data as they were; past this point both are
    // zeroed first. addr must have room for two words.
    if (id > CMNOS_INTR_MAX_REG_ID ||
        (__atomic_load_n(&cmnos_intr_state.registered, __ATOMIC_ACQUIRE) & 1ull << id) == 0 || addr == nullptr ||
        data == nullptr)
        return;
    addr[0] = addr[1] = 0;
    *data = 0;
    GSLIRecord *g = cmnos_intr_state.gsli;
    uint32_t n = cmnos_intr_map[id].gsli;
    int32_t r = GSLI_GetConfig(g, n, 3, &addr[1]);
    if (r != GSLI_SUCCESS) {
        error_set(CMNOS_INTR_ERR_MSI_ATTR3, r);
        cmnos_intrinf_assert("cmnos_gsli_srng_msi_config", 515);
    }
    // A zero in addr[0] or data counts as a failure even when GSLI reports success, whereas
    // addr[1] may be zero. The three stops look alike, so the error bit is what tells which query
    // failed.
    r = GSLI_GetConfig(g, n, 2, &addr[0]);
    if (r != GSLI_SUCCESS || addr[0] == 0) {
        error_set(CMNOS_INTR_ERR_MSI_ATTR2, r);
        cmnos_intrinf_assert("cmnos_gsli_srng_msi_config", 515);
    }
    r = GSLI_GetConfig(g, n, 4, data);
    if (r != GSLI_SUCCESS || *data == 0) {
        error_set(CMNOS_INTR_ERR_MSI_ATTR4, r);
        cmnos_intrinf_assert("cmnos_gsli_srng_msi_config", 515);
    }
}

int cmnos_intr_is_level(uint32_t id)
{
    if (!mapped(id))
        return 0;
    uint32_t type = cmnos_intr_gsli_trigger(id);
    // An entry with a priority is not treated as level here. That keeps id 15, registered without
    // the client-enables bit, out of cmnos_intr_rearm.
    return (type == 3 || type == 4) && (cfg_of(id) & CMNOS_INTR_CFG_PRIO_PRESENT) == 0 ? 1 : 0;
}

void cmnos_intr_rearm(uint32_t thread_id, uint32_t signal, uint32_t result)
{
    if (thread_id >= CMNOS_INTR_THREADS || signal >= CMNOS_INTR_THREAD_BITS)
        return;
    lock_once();
    uint32_t id = g_bit_id[thread_id][signal];
    // A handler result of 4 leaves the interrupt unacknowledged, as do bits without an id and ids
    // that are not level.
    if (id == CMNOS_INTR_NO_ID || !cmnos_intr_is_level(id) || result == 4)
        return;
    int32_t r = GSLI_Acknowledge(cmnos_intr_state.gsli, cmnos_intr_map[id].gsli);
    // Unlike a failed registration or trigger, this is only recorded and the thread goes on.
    if (r != GSLI_SUCCESS)
        error_set(CMNOS_INTR_ERR_REARM, r);
}

int cmnos_intr_thread_bind(uint32_t id, uint32_t thread_id, kora_signal64_t *sig, uint32_t bit)
{
    // The id is checked against the table size, not the map count, so an id past the current map
    // can still be bound.
    if (id >= CMNOS_INTR_MAP_ENTRIES || thread_id >= CMNOS_INTR_THREADS || bit >= CMNOS_INTR_THREAD_BITS ||
        sig == nullptr)
        return -1;
    lock_once();
    kora_mutex_lock(&g_lock);
    binding &b = g_bind[id];
    b.sig = sig;
    b.thread = static_cast<uint8_t>(thread_id);
    b.bit = static_cast<uint8_t>(bit);
    b.bound = 1;
    bool was_pending = b.pending != 0;
    b.pending = 0;
    // One id per bit: binding a second id to the same bit replaces the first here, and rearm then
    // acts for the second.
    g_bit_id[thread_id][bit] = static_cast<uint8_t>(id);
    kora_mutex_unlock(&g_lock);
    if (was_pending)
        kora_signal64_set(sig, 1ull << bit);
    return 0;
}

bool cmnos_intr_binding_get(uint32_t id, uint32_t *thread_id, uint32_t *bit)
{
    if (id >= CMNOS_INTR_MAP_ENTRIES)
        return false;
    lock_once();
    kora_mutex_lock(&g_lock);
    const binding b = g_bind[id];
    kora_mutex_unlock(&g_lock);
    if (!b.bound)
        return false;
    if (thread_id != nullptr)
        *thread_id = b.thread;
    if (bit != nullptr)
        *bit = b.bit;
    return true;
}

// Changes the handler alone; the argument and any installed routine stay.
void cmnos_intr_handler_store(uint32_t id, void *handler)
{
    if (id >= CMNOS_INTR_MAP_ENTRIES)
        return;
    lock_once();
    kora_mutex_lock(&g_lock);
    g_bind[id].handler = handler;
    kora_mutex_unlock(&g_lock);
}

int cmnos_intr_isr_attach(uint32_t id, cmnos_intr_isr_fn isr)
{
    // The shared ids need the ring query in the service routine to find their owner, so no routine
    // can stand in for it.
    if ((id >= 3 && id <= 8) || id >= CMNOS_INTR_MAP_ENTRIES)
        return -1;
    lock_once();
    kora_mutex_lock(&g_lock);
    g_bind[id].isr = isr;
    g_bind[id].handler = reinterpret_cast<void *>(isr);
    g_bind[id].argument = nullptr;
    kora_mutex_unlock(&g_lock);
    // The routine is already stored by now; an id that cannot be registered still returns 0,
    // though nothing will arrive for it.
    if (isr == nullptr || !mapped(id) || id > CMNOS_INTR_MAX_REG_ID)
        return 0;
    /* GSLI keeps one routine per interrupt: registered once per image. */
    if ((__atomic_load_n(&cmnos_intr_state.registered, __ATOMIC_ACQUIRE) & 1ull << id) == 0)
        cmnos_gsli_register_isr(id);
    return cmnos_intr_enable(id);
}

void *cmnos_intr_handler_get(uint32_t id) { return id < CMNOS_INTR_MAP_ENTRIES ? g_bind[id].handler : nullptr; }
void *cmnos_intr_argument_get(uint32_t id) { return id < CMNOS_INTR_MAP_ENTRIES ? g_bind[id].argument : nullptr; }

// Returns the layer to its state before start-up; the map must be set again before the next init.
// The lock stays made, so lock_once will not refill g_bit_id and it is done here. Routes are kept:
// cmnos_intr_routes_clear resets those.
void cmnos_intr_reset(void)
{
    lock_once();
    kora_mutex_lock(&g_lock);
    for (binding &b : g_bind)
        b = {};
    for (auto &t : g_bit_id)
        for (uint8_t &b : t)
            b = CMNOS_INTR_NO_ID;
    cmnos_intr_state = {};
    kora_mutex_unlock(&g_lock);
    cmnos_intr_map = nullptr;
    cmnos_intr_map_count = 0;
}

// Filled explicitly because 0 is a valid route: thread 0, bit 0.
uint32_t cmnos_intr_route_tbl[CMNOS_INTR_MAP_ENTRIES] = {
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE,
    CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE, CMNOS_INTR_ROUTE_NONE};

cmnos_counted_start cmnos_intr_start_obj;

void cmnos_intr_routes_clear(void)
{
    for (uint32_t &r : cmnos_intr_route_tbl)
        r = CMNOS_INTR_ROUTE_NONE;
}

int cmnos_intr_handler_set(uint32_t id, void *handler, void *argument)
{
    if (id >= CMNOS_INTR_MAP_ENTRIES)
        return -1;
    const uint32_t route = cmnos_intr_route_tbl[id];
    // The low byte is the signal bit and the upper half the thread: 0x00020005 means thread 2, bit
    // 5.
    if ((route & 0xFFu) == 0xFFu)
        return -1;
    // Skipped for ids past the map count, which attach would refuse and put in the error trace.
    if (id < cmnos_intr_map_count)
        (void)cmnos_intr_attach(id, handler, argument);
    // Repeats what attach stored, but is the only store for an id past the map count.
    cmnos_intr_handler_store(id, handler);
    cmnos_thread_blk *t = cmnos_thread_get_by_id(route >> 16);
    // Binding after the attach loses nothing: an interrupt arriving in between is held as pending
    // and signalled by the bind. If the thread does not exist yet, the handler stays stored and
    // the result is still 0.
    if (t != nullptr)
        (void)cmnos_intr_thread_bind(id, t->thread_id, &t->sig, route & 0xFFu);
    return 0;
}
