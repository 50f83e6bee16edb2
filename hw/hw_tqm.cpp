/*
 * TQM and TCL command-ring model.  The hardware would move its pointers
 * on its own; here each call does one batch of the hardware's work on the
 * caller's thread.
 */
#include "hw/hw_tqm.h"

#include <cstring>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_tqm {

namespace {

std::mutex g_lock;

struct ring_view {
    uint8_t *mem = nullptr;
    uint32_t *hp = nullptr;
    uint32_t *tp = nullptr;
    uint32_t size = 0;
    uint32_t esz = 0;
};

bool view(const mem_ring &r, ring_view *v)
{
    if (r.entry_words == 0 || r.ring_words < 2 * r.entry_words || r.ring_words % r.entry_words != 0)
        return false;
    v->mem = hw_model::region_mem(r.base, r.ring_words * 4);
    v->hp = reinterpret_cast<uint32_t *>(hw_model::region_mem(r.hp_addr, 4));
    v->tp = reinterpret_cast<uint32_t *>(hw_model::region_mem(r.tp_addr, 4));
    v->size = r.ring_words;
    v->esz = r.entry_words;
    return v->mem != nullptr && v->hp != nullptr && v->tp != nullptr;
}

/* A pointer the other side wrote is used only when it names an entry. */
bool idx_ok(const ring_view &v, uint32_t idx)
{
    return idx < v.size && idx % v.esz == 0;
}

uint32_t next(const ring_view &v, uint32_t idx)
{
    return idx + v.esz == v.size ? 0 : idx + v.esz;
}

uint32_t consume_locked(const mem_ring &ring, uint32_t max, std::vector<uint32_t> *out)
{
    ring_view v;
    if (!view(ring, &v))
        return 0;
    const uint32_t hp = __atomic_load_n(v.hp, __ATOMIC_ACQUIRE);
    uint32_t tp = __atomic_load_n(v.tp, __ATOMIC_ACQUIRE);
    if (!idx_ok(v, hp) || !idx_ok(v, tp))
        return 0;
    uint32_t done = 0;
    while (tp != hp && done < max) {
        const auto *e = reinterpret_cast<const uint32_t *>(v.mem + tp * 4);
        if (out != nullptr)
            out->insert(out->end(), e, e + v.esz);
        tp = next(v, tp);
        done++;
    }
    __atomic_store_n(v.tp, tp, __ATOMIC_RELEASE);
    return done;
}

uint32_t produce_locked(const mem_ring &ring, const uint32_t *words, uint32_t n)
{
    ring_view v;
    if (!view(ring, &v))
        return 0;
    uint32_t hp = __atomic_load_n(v.hp, __ATOMIC_ACQUIRE);
    const uint32_t tp = __atomic_load_n(v.tp, __ATOMIC_ACQUIRE);
    if (!idx_ok(v, hp) || !idx_ok(v, tp))
        return 0;
    uint32_t done = 0;
    for (; done < n && next(v, hp) != tp; done++) {
        memcpy(v.mem + hp * 4, words + done * v.esz, v.esz * 4);
        hp = next(v, hp);
    }
    __atomic_store_n(v.hp, hp, __ATOMIC_RELEASE);
    return done;
}

}  // namespace

uint32_t consume(const mem_ring &ring, std::vector<uint32_t> *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    return consume_locked(ring, UINT32_MAX, out);
}

uint32_t consume_n(const mem_ring &ring, uint32_t max, std::vector<uint32_t> *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    return consume_locked(ring, max, out);
}

uint32_t produce(const mem_ring &ring, const uint32_t *words, uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    return produce_locked(ring, words, n);
}

uint32_t tqm_complete(const mem_ring &cmd, const mem_ring &status, uint32_t status_code,
                      std::vector<uint32_t> *cmds)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (status.entry_words < 2)
        return 0;
    uint32_t answered = 0;
    for (;;) {
        std::vector<uint32_t> one;
        /* Peek by taking one and answering it; a full status ring puts the
         * command back by restoring the tail. */
        ring_view v;
        if (!view(cmd, &v))
            break;
        const uint32_t tp_before = __atomic_load_n(v.tp, __ATOMIC_ACQUIRE);
        if (consume_locked(cmd, 1, &one) == 0)
            break;
        std::vector<uint32_t> st(status.entry_words, 0);
        st[0] = one[0];
        st[1] = status_code;
        if (produce_locked(status, st.data(), 1) == 0) {
            __atomic_store_n(v.tp, tp_before, __ATOMIC_RELEASE);
            break;
        }
        if (cmds != nullptr)
            cmds->insert(cmds->end(), one.begin(), one.end());
        answered++;
    }
    return answered;
}

}  // namespace hw_tqm
