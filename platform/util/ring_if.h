/*
 * ring_if: the single-producer, single-consumer ring of fixed-size entries
 * that WLAN threads share among themselves, with the MAC and, through
 * shared memory, with the other radio image.
 *
 * A ring of N slots holds N - 1 entries (one slot stays empty).  The
 * producer reserves, fills in place and commits; the consumer peeks,
 * processes in place and releases (or reads one at a time with
 * ring_if_get_next and releases the run with ring_if_advance).  Indexes
 * are 16 bits.  Each side wakes the other with a signal bit of the other
 * side's WLAN thread, or through the multi-link doorbell when the peer is
 * the other image.
 *
 * Locking rule: none.  The head record is written by the producer only,
 * the tail record by the consumer only; commit and release are published
 * with release ordering after the entries, and read with acquire ordering.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* Creation options. */
#define RING_IF_OPT_REMOTE 0x01u   /* the peer is the other image: doorbell */
#define RING_IF_OPT_CACHE 0x08u    /* clean/invalidate around every access; 64-byte object */
#define RING_IF_OPT_SHARED 0x10u   /* addresses kept physical, translated on each use */

#define RING_IF_ARENA_CALLBACK_MIN 17u  /* object arena above 16: creator's callback */
#define RING_IF_ALIGN_NONE_MIN 8u       /* alignment exponent above 7: none */
#define RING_IF_MAX_ENTRIES 0xFFFEu     /* slots must fit 16 bits */
#define RING_IF_NO_SIG 0xFFu
#define RING_IF_NO_THRESHOLD 0xFFFFu

/* Sides of a ring's attribute words and statistics. */
#define RING_IF_PRODUCER 0u
#define RING_IF_CONSUMER 1u

/* Which index ring_if_get_index reads. */
#define RING_IF_IDX_COMMIT 0u
#define RING_IF_IDX_RESERVE 1u

/* ring_if_reserve_wait: wait on the producer's signal until room appears. */
#define RING_IF_WAIT_BLOCK 2u

/* The side's attribute word (8 bytes reserved): whom to signal, with
 * which bits, and the free-entry threshold. */
struct ring_if_attr {
    uint8_t thread_id;
    uint8_t sig;          /* ordinary notification */
    uint8_t thresh_sig;   /* threshold notification, 0xFF none */
    uint8_t full_sig;     /* ring-full notification, 0xFF none */
    uint16_t threshold;   /* in free entries, 0xFFFF none */
    uint16_t reserved;
};
static_assert(sizeof(ring_if_attr) == 8, "attribute word takes 8 bytes");
static_assert(offsetof(ring_if_attr, threshold) == 4, "threshold follows the word");

/* Head record (producer): word 0 commit, word 1 reserve. */
struct ring_if_head {
    uint32_t commit;
    uint32_t reserve;
    uint32_t unused;
};
static_assert(sizeof(ring_if_head) == 12, "head index record is 12 bytes");

/* Tail record (consumer): word 0 release, word 1 peek, word 2 the next
 * entry of the one-at-a-time reader. */
struct ring_if_tail {
    uint32_t release;
    uint32_t peek;
    uint32_t next;
};
static_assert(sizeof(ring_if_tail) == 12, "tail index record is 12 bytes");

#define RING_IF_THRESH_BUCKETS 3
struct ring_if_stats {
    uint32_t thresh[RING_IF_THRESH_BUCKETS];  /* bucket threshold x 3 / slots */
    uint32_t full;
    uint32_t wait;
    uint32_t wake;
};
static_assert(sizeof(ring_if_stats) == 24, "six counters");

struct ring_if {
    uint32_t base;            /* entries (physical when shared) */
    uint32_t entry_size;
    uint16_t slots;
    uint16_t low_free;        /* lowest free count seen, 0xFFFF at start */
    void *owner;              /* the creator's allocation context */
    uint32_t no_owner;        /* 1 when the creator gave no context */
    uint8_t notify_mode;      /* 1: doorbell to the other image */
    uint8_t cache_mode;       /* 1: clean/invalidate around every access */
    uint16_t pad;
    uint32_t prod_attr;       /* ring_if_attr (physical when shared) */
    uint32_t cons_attr;
    ring_if_stats prod_stats;
    ring_if_stats cons_stats;
    uint32_t head;            /* ring_if_head (physical when shared) */
    uint32_t tail;            /* ring_if_tail (physical when shared) */
    uint32_t shared;          /* 1: the five addresses above are physical */
    alignas(8) uint64_t base_pa;
    uint64_t prod_attr_pa;
    uint64_t cons_attr_pa;
    uint64_t head_pa;
    uint64_t tail_pa;
};
static_assert(offsetof(ring_if, slots) == 8, "slots word is word 2");
static_assert(offsetof(ring_if, prod_attr) == 24, "attribute addresses follow the modes");
static_assert(offsetof(ring_if, head) == 80, "index records follow the statistics");
static_assert(offsetof(ring_if, base_pa) == 96, "physical addresses at the end");
static_assert(sizeof(ring_if) == 136, "ring object");

/* The creator's allocator for the object when its arena is above 16:
 * alloc(context, bytes, alignment) -> memory or null. */
typedef void *(*ring_if_alloc_fn)(void *ctx, uint32_t bytes, uint32_t align);

struct ring_if_params {
    uint32_t entry_size;
    uint32_t entries;         /* 1..0xFFFE; slots = entries + 1 */
    uint32_t arena;           /* of the object; above 16: the callback */
    uint32_t align_pow2;      /* entry alignment 2^n; 0 = 8 bytes; above 7 = none */
    ring_if_alloc_fn alloc;
    void *alloc_ctx;
    uint32_t flag;
    uint32_t options;         /* RING_IF_OPT_* */
};

/* ---- creation (any thread, before the two sides use it) ---------------------- */

/* The doorbell of the rings whose peer is the other image (producer and
 * consumer thread ids, the signal), which the WAL's multi-link IPC
 * registers before it builds them; without one their notifications send
 * nothing. */
typedef void (*ring_if_doorbell_fn)(uint32_t producer_tid, uint32_t consumer_tid, uint32_t signal);
void ring_if_doorbell_set(ring_if_doorbell_fn fn);

/* Never returns null: a null from the callback or bad parameters stop the
 * image. */
ring_if *ring_if_init(const ring_if_params *p);
/* side 0 producer, 1 consumer: whom to signal (bytes 0 and 1). */
void ring_if_set_ptr_attr(ring_if *r, uint32_t side, uint32_t thread_id, uint32_t sig);
/* Byte 2 and the threshold in free entries of a side (0xFFFF none). */
void ring_if_set_threshold_attr(ring_if *r, uint32_t side, uint32_t sig, uint32_t threshold);
/* Byte 3 of a side: the ring-full notification (0xFF none). */
void ring_if_set_full_attr(ring_if *r, uint32_t side, uint32_t sig);
/* Zeroes the entries and every index; neither side may run. */
void ring_if_reset(ring_if *r);

/* ---- producer ------------------------------------------------------------------- */

uint32_t ring_if_num_free(ring_if *r);
/* *count in: wanted; out: given (a contiguous run, never wrapping).
 * Returns the first entry, or null with *count 0. */
void *ring_if_reserve(ring_if *r, uint32_t *count);
/* As reserve; when full: ring-full notification, and with mode 2 waits on
 * the producer's signal bit until room appears (WLAN threads only). */
void *ring_if_reserve_wait(ring_if *r, uint32_t *count, uint32_t mode);
/* Commits count reserved entries (at most those reserved); returns the
 * free count after. */
uint32_t ring_if_write(ring_if *r, uint32_t count, uint32_t notify);

/* ---- consumer ------------------------------------------------------------------- */

void *ring_if_peek(ring_if *r, uint32_t *count);
/* Moves the peek index by up to count readable entries; returns how many. */
uint32_t ring_if_peek_skip(ring_if *r, uint32_t count);
/* The consumer's peek index, and putting it back where a walk of the
 * pending entries found it (a value not below the slot count is ignored). */
uint32_t ring_if_get_peek_idx(ring_if *r);
void ring_if_set_peek_idx(ring_if *r, uint32_t value);
/* The consumer's release index (the read index the peek index returns to). */
uint32_t ring_if_get_release_idx(ring_if *r);
/* Releases count entries (at most those committed and not released). */
void ring_if_advance(ring_if *r, uint32_t count, uint32_t notify);
uint32_t ring_if_has_pending(ring_if *r);
/* The committed entries the consumer has not taken yet. */
uint32_t ring_if_num_pending(ring_if *r);
void *ring_if_get_next(ring_if *r);

/* ---- indexes -------------------------------------------------------------------- */

/* which 0 commit, 1 reserve; any other value gives 0xFFFFFFFF. */
uint32_t ring_if_get_index(ring_if *r, uint32_t which);
uint32_t ring_if_get_commit_idx(ring_if *r);
uint32_t ring_if_get_reserve_idx(ring_if *r);
/* Writes head word 1; 0, or -1 for a value not below the slot count. */
int ring_if_set_read_idx(ring_if *r, uint32_t value);
/* Address of slot index, or null when index is not a slot. */
void *ring_if_entry_addr(ring_if *r, uint32_t index);
/* The consumer attribute word's address (as stored: physical when shared). */
uint32_t ring_if_get_base(ring_if *r);

/* ---- the other image ------------------------------------------------------------ */

void ring_if_remote_notify(ring_if *r, uint32_t sig);
void ring_if_remote_notify_if_not_full(ring_if *r);

/* ---- plain ring --------------------------------------------------------------------- */

/* The same index arithmetic without notification, cache maintenance or
 * shared memory, for component objects that keep a small history.  One
 * thread per ring, or the owner's lock. */
struct plain_ring {
    uint8_t *base;
    uint32_t entry_size;
    uint32_t slots;
    uint32_t write;
    uint32_t reserve;
    uint32_t release;
    uint32_t peek;
    uint32_t dirty;
};
static_assert(sizeof(plain_ring) == 32, "plain ring record is eight words");

#define PLAIN_RING_SIDE_WRITE 1u

/* Fills the record over the caller's slots x entry_size bytes. */
void plain_ring_init(plain_ring *r, void *base, uint32_t entry_size, uint32_t slots);
/* Copies n entries in at the write index (wrapping); n, or 0 when n is
 * above the slot count. */
uint32_t plain_ring_put(plain_ring *r, const void *src, uint32_t n);
void *plain_ring_reserve(plain_ring *r, uint32_t *count);
void *plain_ring_peek(plain_ring *r, uint32_t *count);
/* Side 1 moves the write index by n, any other side the release index. */
void plain_ring_advance(plain_ring *r, uint32_t n, uint32_t side);
/* Copies every slot out, zeroes the ring, clears the indexes and the
 * dirty flag; returns the slot count, also in *out_count. */
uint32_t plain_ring_take_all(plain_ring *r, void *dst, uint32_t *out_count);

/* Waits up to timeout_us (on the system clock, in 100 us steps) for
 * entries on the ring and then reads up to *count of them (entry_bytes
 * each) into out, releasing them; with out null nothing is read.  *count
 * becomes the entries read (or pending, with out null).  0 when entries
 * came, 1 on timeout (also for a null ring, after the wait). */
uint32_t cmnos_ring_read_wait(ring_if *ring, uint32_t entry_bytes, uint32_t timeout_us, void *out, uint32_t *count);
