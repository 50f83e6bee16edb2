/*
 * The shared tables of the transmit path (see the header).  The chip and
 * link rows this chip publishes in the multi-link shared region are the
 * platform's (platform_mlo_shmem.cpp).
 */
#include "wal/wal_mlo_shmem.h"

#include "platform/cmnos/cmnos_cache.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps.h"
#include "wal/wal_soc.h"

/* ---- the multi-link peer attribute table ------------------------------------------------ */

namespace {

/* Where an attribute type lives in the entry: word, first bit, width
 * (32: one word per link from word). */
struct attr_field {
    uint8_t word, bit, width;
};
constexpr attr_field k_attr[WAL_PEER_ATTR_TYPE_MAX + 1] = {
    {0, 0, 0},
    {0, 0, 0},
    {1, 0, 1},
    {0, 15, 1},
    {3, 0, 32},
    {9, 0, 32},
    {0, 16, 1},
    {15, 0, 4},
    {0, 17, 1},
    {15, 5, 1},
};
constexpr uint32_t k_attr7_valid = 1u << 4;

/* The entry of the multi-link peer in the table of link, or null. */
volatile uint32_t *attr_entry(const wal_ml_peer *ml, uint32_t link)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    if (ml == nullptr || link >= WAL_SOC_ATTR_LINKS || soc->ml_peer_attr_tbl[link] == nullptr)
        return nullptr;
    return soc->ml_peer_attr_tbl[link] + wal_ml_peer_id_of(ml) * (WAL_PEER_ATTR_ENTRY_BYTES / 4);
}

}  // namespace

uint32_t wal_soc_peer_attr_query(const wal_ml_peer *ml, uint32_t link, uint32_t type, uint32_t *out)
{
    if (out == nullptr)
        return WAL_SOC_ACC_NO_OUT;
    volatile uint32_t *e = attr_entry(ml, link);
    if (e == nullptr)
        return WAL_SOC_ACC_NO_TABLE;
    if (type < WAL_PEER_ATTR_TYPE_MIN || type > WAL_PEER_ATTR_TYPE_MAX)
        return WAL_SOC_ACC_BAD_TYPE;
    cmnos_cache_inval_range(const_cast<const uint32_t *>(e), WAL_PEER_ATTR_ENTRY_BYTES);
    const attr_field f = k_attr[type];
    if (f.width == 32) {
        *out = e[f.word + link];
        return WAL_SOC_ACC_OK;
    }
    const uint32_t w = e[f.word];
    if (type == 7 && !(w & k_attr7_valid)) {
        *out = 15;
        return WAL_SOC_ACC_OK;
    }
    *out = (w >> f.bit) & ((1u << f.width) - 1u);
    return WAL_SOC_ACC_OK;
}

uint32_t wal_soc_peer_attr_set(const wal_ml_peer *ml, uint32_t link, uint32_t type, uint32_t value)
{
    volatile uint32_t *e = attr_entry(ml, link);
    if (e == nullptr)
        return WAL_SOC_ACC_NO_TABLE;
    if (type < WAL_PEER_ATTR_TYPE_MIN || type > WAL_PEER_ATTR_TYPE_MAX)
        return WAL_SOC_ACC_BAD_TYPE;
    const attr_field f = k_attr[type];
    if (f.width == 32) {
        e[f.word + link] = value;
    } else {
        const uint32_t mask = ((1u << f.width) - 1u) << f.bit;
        uint32_t w = (e[f.word] & ~mask) | ((value << f.bit) & mask);
        if (type == 7)
            w |= k_attr7_valid;
        e[f.word] = w;
    }
    cmnos_cache_clean_range(const_cast<const uint32_t *>(e), WAL_PEER_ATTR_ENTRY_BYTES);
    return WAL_SOC_ACC_OK;
}

/* ---- the service-class peer table -------------------------------------------------------- */

namespace {

uint32_t *sawf_word(uint32_t entry, uint32_t tid, uint32_t queue)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr || soc->sawf_peer_tbl == nullptr || entry >= soc->sawf_peer_entries ||
        tid >= WAL_SAWF_PEER_TIDS || queue >= WAL_SAWF_PEER_QUEUES)
        return nullptr;
    return soc->sawf_peer_tbl + (entry * WAL_SAWF_PEER_TIDS + tid) * WAL_SAWF_PEER_QUEUES + queue;
}

}  // namespace

void wal_sawf_peer_info_get(uint32_t entry, uint32_t tid, uint32_t queue, uint32_t *out)
{
    const uint32_t *w = sawf_word(entry, tid, queue);
    if (w != nullptr && out != nullptr)
        *out = *w;
}

void wal_sawf_peer_info_set(uint32_t entry, uint32_t tid, uint32_t queue, uint32_t value)
{
    uint32_t *w = sawf_word(entry, tid, queue);
    if (w != nullptr)
        *w = value;
}

/* ---- typed record tables ------------------------------------------------------------------- */

namespace {

/* Fields in storage order 0, 2, 1, 3, 4, 5, 6, then 7 on a 4-byte
 * boundary: offset and size by type. */
constexpr uint8_t k_rec_off[WAL_SOC_RECORD_TYPES] = {0, 8, 4, 12, 17, 23, 29, 40};
constexpr uint8_t k_rec_len[WAL_SOC_RECORD_TYPES] = {4, 4, 4, 5, 6, 6, 8, 20};
static_assert(k_rec_off[7] + k_rec_len[7] == WAL_SOC_RECORD_BYTES, "a record is 60 bytes");

/* Status of an access, and the field when it is 0. */
uint32_t record_field(uint32_t tbl, uint32_t rec, uint32_t type, const void *p, uint8_t **field)
{
    if (p == nullptr || rec >= WAL_SOC_RECORDS)
        return WAL_SOC_ACC_BAD_REC;
    if (type >= WAL_SOC_RECORD_TYPES) {
        cmnos_error_trace_record();
        return WAL_SOC_ACC_BAD_TYPE;
    }
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        cmnos_error_trace_record();
    if (soc == nullptr || tbl >= WAL_SOC_RECORD_TBLS || soc->record_tbl[tbl] == nullptr)
        return WAL_SOC_ACC_NO_TABLE;
    *field = soc->record_tbl[tbl] + rec * WAL_SOC_RECORD_BYTES + k_rec_off[type];
    return WAL_SOC_ACC_OK;
}

}  // namespace

uint32_t wal_soc_record_field_bytes(uint32_t type) { return type < WAL_SOC_RECORD_TYPES ? k_rec_len[type] : 0; }

uint32_t wal_soc_record_field_get(uint32_t tbl, uint32_t rec, uint32_t type, uint32_t copy, void *out)
{
    uint8_t *f = nullptr;
    const uint32_t st = record_field(tbl, rec, type, out, &f);
    if (st != WAL_SOC_ACC_OK)
        return st;
    if (copy != 0)
        memcpy(out, f, k_rec_len[type]);
    else
        *static_cast<void **>(out) = f;
    return WAL_SOC_ACC_OK;
}

uint32_t wal_soc_record_field_set(uint32_t tbl, uint32_t rec, uint32_t type, const void *value)
{
    uint8_t *f = nullptr;
    const uint32_t st = record_field(tbl, rec, type, value, &f);
    if (st == WAL_SOC_ACC_OK)
        memcpy(f, value, k_rec_len[type]);
    return st;
}

namespace {

/* The 16-bit value of a record index, or null. */
uint8_t *record_u16(uint32_t index)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr || index >= WAL_SOC_RECORD_U16S || soc->record_u16[index] == nullptr)
        return nullptr;
    if ((uint32_t)__builtin_popcount(platform_mlo_link_mask()) < WAL_SOC_RECORD_U16_MIN_LINKS)
        return nullptr;
    uint8_t *r = soc->record_u16[index];
    return (r[1] & 0x2u) ? r + 2 : nullptr;
}

}  // namespace

uint32_t wal_soc_record_u16_get(uint32_t index)
{
    const uint8_t *v = record_u16(index);
    return v != nullptr ? (uint32_t)(v[0] | v[1] << 8) : 0u;
}

void wal_soc_record_u16_set(uint32_t index, uint32_t value)
{
    uint8_t *v = record_u16(index);
    if (v == nullptr)
        return;
    v[0] = (uint8_t)value;
    v[1] = (uint8_t)(value >> 8);
}

/* ---- the links of a multi-link peer ------------------------------------------------------ */

uint32_t wal_ml_peer_link_ps_state_get(wal_peer *peer, uint32_t link)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || link >= WAL_ML_MAX_LINKS) {
        cmnos_error_trace_record();
        return 1;
    }
    const wal_ml_link &l = ml->links[link];
    if ((l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE)) != (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE))
        return 1;
    uint32_t st = 0;
    if (wal_ml_ps_link_state(ml, &l, &st))
        return st;
    return wal_ml_link_chip(&l) == platform_mlo_this_chip_id() ? 1u : 0u;
}
