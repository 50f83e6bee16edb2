/*
 * The ring interface of the PCIe-radio image (source ring_if): a ring of
 * fixed-size entries between one producer and one consumer, either two
 * WLAN threads or a WLAN thread and another processor that sees the ring
 * through bus addresses.
 *
 * The header (112 bytes) keeps the data, the producer's write block
 * {committed write index, reserved write index}, the consumer's read block
 * {released read index, reserved read index, get-next cursor} and the two
 * notification words {thread id bits 0-7, transfer signal bits 8-15,
 * threshold signal bits 16-23 (0xFF none); 16-bit threshold, 0xFFFF
 * none}.  Index words keep the index in their low half; the high half is
 * all ones.  A ring of c + 1 slots holds c entries.  A remote ring keeps
 * the bus addresses of the data, the blocks and the notification words and
 * turns them into local pointers on every call; an address that no region
 * holds stops the image.
 *
 * Locking rule: none.  The producer writes only the write block, the
 * consumer only the read block; a barrier orders each index update before
 * the other side's signal.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define RING_IF_HDR_BYTES 112u
#define RING_IF_NTF_NONE 0xFFu
#define RING_IF_THRESH_NONE 0xFFFFu

/* Creation flags. */
#define RING_IF_F_REMOTE 0x01u
#define RING_IF_F_NO_AUX 0x04u
#define RING_IF_F_CACHED 0x08u
#define RING_IF_F_REMOTE_UNCACHED 0x10u

struct ring_if_wblk {
    uint32_t commit;
    uint32_t reserve;
};
struct ring_if_rblk {
    uint32_t release;
    uint32_t peek;
    uint32_t next;
};
struct ring_if_ntf {
    uint32_t word; /* thread bits 0-7, signal 8-15, threshold signal 16-23 */
    uint32_t threshold;
};
/* The blocks and notification words of one ring (with the two auxiliary
 * records, allocated beside the header). */
struct ring_if_sides {
    ring_if_wblk w;
    ring_if_rblk r;
    ring_if_ntf prod;
    ring_if_ntf cons;
};

struct ring_if_hdr {
    uint32_t data;
    uint32_t entry_size;
    uint32_t size_wm; /* ring size (low 16 bits), low-water mark of free entries (high) */
    uint32_t alloc_arg;
    uint8_t local;
    uint8_t remote;
    uint8_t cache; /* 1: cache maintenance */
    uint8_t pad;
    uint32_t wblk;
    uint32_t rblk;
    uint32_t prod_ntf;
    uint32_t cons_ntf;
    uint32_t aux[2];
    uint32_t reserved;
    alignas(8) uint64_t data_pa;
    uint64_t wblk_pa;
    uint64_t rblk_pa;
    uint64_t prod_ntf_pa;
    uint64_t cons_ntf_pa;
    uint32_t tail[6];
};
static_assert(sizeof(ring_if_hdr) == RING_IF_HDR_BYTES, "header of 112 bytes");
static_assert(offsetof(ring_if_hdr, data_pa) == 48 && offsetof(ring_if_hdr, wblk) == 20, "header fields");

/* An external allocator: (argument, bytes, entry size) -> memory or null. */
typedef void *(*ring_if_ext_alloc_fn)(uint32_t arg, uint32_t bytes, uint32_t entry_size);

struct ring_if_params {
    uint32_t entry_size;
    uint32_t count;      /* c: the ring size is c + 1 */
    uint32_t arena;      /* bits 0-5; 14 or less without an external allocator */
    uint32_t align_code; /* 0: 8 bytes; 1-7: 1 << code; other: none */
    ring_if_ext_alloc_fn ext_alloc;
    uint32_t ext_arg;
    uint32_t flags; /* RING_IF_F_* */
};

ring_if_hdr *ring_if_create(const ring_if_params *p);
/* Notification words: side 0 producer, 1 consumer. */
void ring_if_set_notify(ring_if_hdr *r, uint32_t side, uint32_t thread_id, uint32_t sig, uint32_t thresh_sig,
                        uint32_t threshold);

/* Producer: up to *count contiguous free entries from the reserved write
 * index (never across the wrap), or null with *count 0 when full. */
void *ring_if_reserve(ring_if_hdr *r, uint32_t *count);
/* Commits n entries; with notify raises the consumer's transfer signal.
 * Returns the used entries. */
uint32_t ring_if_write_commit(ring_if_hdr *r, uint32_t n, uint32_t notify);
/* Consumer: up to *count contiguous readable entries from the reserved
 * read index (advanced past them), or null with *count 0. */
void *ring_if_peek(ring_if_hdr *r, uint32_t *count);
/* Releases n entries; with notify raises the producer's transfer signal.
 * Returns the used entries. */
uint32_t ring_if_read_release(ring_if_hdr *r, uint32_t n, uint32_t notify);
uint32_t ring_if_num_free(ring_if_hdr *r);
/* The entry at the get-next cursor, which moves on; null when the cursor
 * is at the committed write index. */
void *ring_if_get_next(ring_if_hdr *r);
/* True when the get-next cursor is at the committed write index. */
bool ring_if_cursor_at_commit(const ring_if_hdr *r);
uint32_t ring_if_num_used(ring_if_hdr *r);
/* True when the free entries are not more than the consumer's threshold. */
bool ring_if_threshold_reached(ring_if_hdr *r);
inline uint32_t ring_if_size(const ring_if_hdr *r) { return r->size_wm & 0xFFFFu; }
inline uint32_t ring_if_low_water(const ring_if_hdr *r) { return r->size_wm >> 16; }
