/*
 * The register space of the hardware model: what serves hwio_read and
 * hwio_write (hw/hwio.h).
 *
 * A register that no block claims is plain storage: it reads back what was
 * last written, and 0 when never written.  A model of a hardware block (copy
 * engine, interrupt controller, MAC/PHY registers) claims an address range
 * with an hw_block and sees the reads and writes that fall in it through its
 * hooks; a hook that returns false leaves the access to plain storage, so a
 * block only handles the registers that do something.
 *
 * Callers: image threads through hwio, the model's own threads, and tests.
 * Everything here may be called from any thread at the same time.
 *
 * Hooks run on the thread that made the access, with no lock held, so they
 * may read and write other registers (through hwio, or through peek/poke
 * for their own registers without recursing into themselves) and raise
 * interrupts.  Once remove_block has returned, no hook of the block runs
 * any more: removal waits for the hook calls in progress, so a hook must
 * never remove its own block.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_model {

struct hw_block {
    const char *name;   /* for traces and diagnostics; not copied */
    uint32_t base;
    uint32_t size;      /* bytes; the block covers [base, base + size) */
    /* Fills *value and returns true when the block serves the read;
     * false reads the plain register. */
    bool (*read)(uint32_t addr, uint32_t *value, void *ctx);
    /* Returns true when the block took the write; false stores it as a
     * plain register. */
    bool (*write)(uint32_t addr, uint32_t value, void *ctx);
    void *ctx;
    /* Optional: a read-modify-write of the bits in mask as one bus cycle
     * (*written gets the new value).  Without it hwio_write_masked reads,
     * then writes, through the hooks above. */
    void (*write_masked)(uint32_t addr, uint32_t mask, uint32_t value, uint32_t *written, void *ctx);
};

/* Claims [base, base + size) for the block (copied; name and ctx must stay
 * valid until removal).  False when size is 0, the range wraps past 4 GiB or
 * overlaps a block already there. */
bool add_block(const hw_block &block);
/* Removes the block that starts at base; false when there is none.  Once it
 * returns, no hook of the block runs or will run. */
bool remove_block(uint32_t base);
/* The range of the block named name (the first of that name); false when
 * no block of that name is there. */
bool block_range(const char *name, uint32_t *base, uint32_t *size);
/* What the block table keeps in memory: the tables (the current one and
 * those a reader thread may still be using, at most one a thread) and the
 * block records (those added and not removed, and removed ones a kept
 * table still has a row of). */
struct table_memory {
    uint32_t tables;
    uint32_t records;
};
table_memory kept_tables();

/* Plain storage, bypassing hooks, the write log and tracing: for blocks that
 * keep their own registers in the store, and for tests. */
uint32_t peek(uint32_t addr);
/* Keeps the plain registers of [base, base + size) (word-aligned ones) in
 * words[size / 4] instead of the store, from now on and for the life of the
 * process: for a block whose own registers are read on every transfer (the
 * copy engines), which then cost an array access.  One window per process;
 * false when one is already set to another range. */
bool flat_window(uint32_t base, uint32_t size, std::atomic<uint32_t> *words);
/* The image's memory of len bytes at a bus address, resolved through the
 * runtime's bus map (the ranges the image announced), or null when it is
 * not one run of the map: where the model reads and writes what the
 * firmware handed to DMA. */
uint8_t *region_mem(uint64_t bus, uint32_t len);
void poke(uint32_t addr, uint32_t value);
/* Plain storage of [base, base + size) back to 0, except the addresses for
 * which keep (when given) returns true: what a reset pulse of a hardware
 * block does to the registers the block does not model itself.  Registers
 * that a block serves keep the block's own state. */
void clear_plain(uint32_t base, uint32_t size, bool (*keep)(uint32_t addr));

/* Every hwio write, hooked or not, in the order the writes reached the
 * model.  Bounded: only the last WRITE_LOG_SIZE writes are kept. */
struct hw_write {
    uint32_t addr;
    uint32_t value;
    friend bool operator==(const hw_write &, const hw_write &) = default;
};
constexpr uint32_t WRITE_LOG_SIZE = 65536;
std::vector<hw_write> write_log();
void write_log_clear();

/* For tests: forgets every register value and the write log.  Blocks stay
 * registered (their owners remove them). */
void reset();

/* ---- interrupt routing registers and radio interrupt lines (hw_intr.cpp) -- */

/* The eight routing registers of the WLSX window (offset 0xBA0080 + 4 x
 * group, at 0xE5000000): a register block that keeps its own values. */
constexpr uint32_t INTR_ROUTE_GROUPS = 8;
/* Adds the block (idempotent); with every register 0. */
void intr_route_install();
/* Register of group (0-7) as the image last wrote it; 0 for other groups. */
uint32_t intr_route_get(uint32_t group);

/* A radio interrupt line of the model, numbered as the controller numbers
 * it.  Asserting reaches the kernel's interrupt delivery (a level line
 * stays raised until deasserted); false for a line the kernel does not
 * have. */
bool assert_line(uint32_t line);
bool deassert_line(uint32_t line);
bool line_asserted(uint32_t line);
/* A line raised by something with no status register behind it (the host
 * over the link): a pulse, delivered once and never held, so that the
 * ISR's acknowledgement ends it.  A line a model block holds asserted is
 * left as it is.  False for a line the kernel does not have. */
bool pulse_line(uint32_t line);
/* A chip that signals some of the lines otherwise (the attached chip's
 * MSIs): takes(line) says whether a line is its, signal(line) sends what
 * the chip sends for it.  A taken line never reaches the kernel: asserting
 * it or pulsing it signals once (the level is kept for line_asserted),
 * deasserting it only lowers the level.  kernel_raised(line), when set,
 * hears each raise or pulse that does reach the kernel.  Null hooks (the
 * default) restore the controller lines. */
struct line_hooks {
    bool (*takes)(uint32_t line);
    void (*signal)(uint32_t line);
    void (*kernel_raised)(uint32_t line);
};
void line_hooks_set(const line_hooks *h);
/* A block acknowledged part of its status and the line stays asserted:
 * a taken line signals again (an MSI is an edge; the bits still pending
 * need a new one); a controller line's level already delivers. */
void line_still_asserted(uint32_t line);
/* Takes CH_INTR frames of the host link (u32 line, little-endian) as
 * pulses of that line; a frame of another size or a line out of range is
 * dropped with a log line. */
void intr_link_attach();

/* ---- the accessor's side (hw/hwio.cpp only) ------------------------------ */
/* ---- MAC receive addresses (hw_mac_addr.cpp) ------------------------------- */

/* Station-address slot 3 and the address-mask register of a MAC window: the
 * receiver accepts an address a when (a XOR slot 3) AND mask is zero.  Both
 * are plain registers here (the MAC only compares against them); offsets
 * from the MAC window base, the low word holding bytes 0-3, the high word
 * bytes 4-5 in bits 0-15. */
constexpr uint32_t MAC_STA_ADDR3_LO = MAC_STA_ADDR3_LO_OFF;
constexpr uint32_t MAC_STA_ADDR3_HI = MAC_STA_ADDR3_HI_OFF;
constexpr uint32_t MAC_ADDR_MASK_LO = MAC_ADDR_MASK_LO_OFF;
constexpr uint32_t MAC_ADDR_MASK_HI = MAC_ADDR_MASK_HI_OFF;
/* Slot 3's address and the mask as the image last programmed them. */
void mac_sta_addr3(uint32_t mac_base, uint8_t addr[6], uint8_t mask[6]);
/* Whether the MAC would accept addr through slot 3 and the mask. */
bool mac_addr3_accepts(uint32_t mac_base, const uint8_t addr[6]);

/* ---- address search (hw_ast.cpp) ------------------------------------------- */

/* The address-search block's registers: the table the lookup engine reads,
 * its entry count, the search word (depth, configuration byte; the low byte
 * later the search length) and the 65-bit hash key.  Plain storage: the
 * engine reads them when it searches. */
constexpr uint32_t AST_TABLE_LO = RXDMA_AST_REG_TABLE_LO;
constexpr uint32_t AST_TABLE_HI = RXDMA_AST_REG_TABLE_HI; /* bus address bits 32-39 */
constexpr uint32_t AST_COUNT = RXDMA_AST_REG_COUNT;       /* bits 0-19 */
constexpr uint32_t AST_SEARCH = RXDMA_AST_REG_SEARCH;
constexpr uint32_t AST_KEY0 = RXDMA_AST_REG_KEY0;
constexpr uint32_t AST_KEY1 = RXDMA_AST_REG_KEY1;
constexpr uint32_t AST_KEY2 = RXDMA_AST_REG_KEY2; /* bit 0: key bit 64 */
/* The same set in a MAC window (offsets from its base); bit 1 of
 * MAC_AST_ENABLE turns the MAC's search on. */
constexpr uint32_t MAC_AST_TABLE_LO = MAC_AST_TABLE_LO_OFF;
constexpr uint32_t MAC_AST_TABLE_HI = MAC_AST_TABLE_HI_OFF;
constexpr uint32_t MAC_AST_COUNT = MAC_AST_COUNT_OFF;
constexpr uint32_t MAC_AST_SEARCH = MAC_AST_SEARCH_OFF;
constexpr uint32_t MAC_AST_SCOPE = MAC_AST_SCOPE_OFF;
constexpr uint32_t MAC_AST_KEY0 = MAC_AST_KEY0_OFF;
constexpr uint32_t MAC_AST_KEY1 = MAC_AST_KEY1_OFF;
constexpr uint32_t MAC_AST_KEY2 = MAC_AST_KEY2_OFF;
constexpr uint32_t MAC_AST_ENABLE = MAC_AST_ENABLE_OFF;

/* The search configuration as the engine reads it. */
struct ast_search_cfg {
    uint64_t table_bus;
    uint32_t count;
    uint32_t search_word;
    uint32_t key[3];
};
ast_search_cfg ast_search_block();
ast_search_cfg ast_mac_search(uint32_t mac_base);
bool ast_mac_search_enabled(uint32_t mac_base);
/* The engine's own lookup through the address-search block: hashes the
 * address with the programmed key, probes search-length slots (the low
 * byte of AST_SEARCH) from the home slot in the table in DMA memory, and
 * returns the first enabled entry whose address and multicast bit match
 * and whose scope is 3 or scope; -1 when none (or the table is not in a
 * memory region). */
int32_t ast_hw_lookup(const uint8_t mac[6], uint32_t mcast, uint32_t scope);
/* The 40-bit bus address of the hardware peer record (words 3 and 4 bits
 * 0-7) of the first enabled unicast entry of the address-search table
 * whose peer id (word 8 bits 0-12) is sw_peer_id; 0 when none (or the
 * table is not in a memory region). */
uint64_t ast_peer_record(uint32_t sw_peer_id);

/* The AST event ring.  The firmware places a ring of 16-byte slots in DMA
 * memory and programs it into the address-search block: bus address
 * (AST_EVT_BASE_LO, bits 32-39 in AST_EVT_BASE_HI), slot count, and its
 * read index AST_EVT_TAIL; the engine writes an event into the slot at its
 * write index AST_EVT_HEAD, advances the index and pulses controller line
 * AST_EVT_LINE (the image's interrupt id 38), which "WLAN RT0" takes as
 * its signal bit 22.  An event is
 * {kind (0 or 1 a source address on a peer, 2 a hit), sw_peer_id, MAC
 * bytes 0-3 with byte 0 in bits 24-31, word 3: MAC bytes 4-5 (byte 4 in
 * bits 8-15) and, for a hit, the AST index in bits 16-31}. */
constexpr uint32_t AST_EVT_BASE_LO = RXDMA_AST_REG_EVT_BASE_LO;
constexpr uint32_t AST_EVT_BASE_HI = RXDMA_AST_REG_EVT_BASE_HI;
constexpr uint32_t AST_EVT_SLOTS = RXDMA_AST_REG_EVT_SLOTS;
constexpr uint32_t AST_EVT_HEAD = RXDMA_AST_REG_EVT_HEAD;
constexpr uint32_t AST_EVT_TAIL = RXDMA_AST_REG_EVT_TAIL;
constexpr uint32_t AST_EVT_LINE = 81u; /* the image's interrupt id 38 */
/* The event of a kind for an address, with the index of a hit. */
void ast_event_make(uint32_t out[4], uint32_t kind, uint32_t sw_peer_id, const uint8_t mac[6], uint32_t index);
/* Writes one event as the engine does; false when no ring is programmed,
 * it is not in a memory region, or it is full (the engine drops the
 * event).  pulse: raise the line afterwards. */
bool ast_event_post(const uint32_t ev[4], bool pulse = true);
/* What the engine reports when it sees source address sa from the peer
 * of sw_peer_id: kind 0 for an address the search does not find in any
 * scope, nothing for one it finds.  True when an event was posted. */
bool ast_source_seen(uint32_t sw_peer_id, const uint8_t sa[6]);

/* The MAC's address-cache eviction (MAC_AST_EVICT_LO/HI of a MAC window):
 * each write of the high word with its go bit is a push of the entry of
 * that address, which the MAC reads again from its table.  The model
 * keeps every push in order (the last AST_PUSH_LOG_SIZE): the address,
 * the index the MAC's search finds it at (-1: none) and the entry's 16
 * words as the table holds them then.  With HW_AST_LOG set in the
 * environment each push is also printed to standard error as
 * "hw_ast: push entry I addr A word6 0xW". */
constexpr uint32_t MAC_AST_EVICT_LO = MAC_AST_EVICT_LO_OFF;
constexpr uint32_t MAC_AST_EVICT_HI = MAC_AST_EVICT_HI_OFF;
constexpr uint32_t AST_ENTRY_WORDS = 16;
constexpr uint32_t AST_PUSH_LOG_SIZE = 256;
struct ast_push {
    uint32_t mac_base;
    uint8_t mac[6];
    int32_t index;
    uint32_t w[AST_ENTRY_WORDS];
};
/* Claims the eviction registers of the MAC window at mac_base
 * (idempotent); false when the range is taken. */
bool ast_push_install(uint32_t mac_base);
void ast_push_uninstall();
std::vector<ast_push> ast_pushes();
void ast_pushes_clear();

namespace detail {

/* A block pinned for a hook call: remove_block waits until no ref to its
 * block is left.  Empty when the access went to a plain register. */
class block_ref {
public:
    block_ref() = default;
    ~block_ref()
    {
        if (rec_)
            release(rec_);
    }
    block_ref(const block_ref &) = delete;
    block_ref &operator=(const block_ref &) = delete;
    const hw_block *get() const { return block_; }

    static void release(void *rec);
    const hw_block *block_ = nullptr;
    void *rec_ = nullptr;
};

/* The common path in one call each (one bus cycle should cost one call):
 * when no block claims addr, do the plain access and return true; when a
 * block does, pin it in *ref and return false without touching anything.
 * Plain writes append to the write log in the same step, so that the log's
 * order is the order in which values landed. */
bool read_plain(uint32_t addr, uint32_t *value, block_ref *ref);
bool write_plain(uint32_t addr, uint32_t value, block_ref *ref);
/* *written gets the register's new value. */
bool write_masked_plain(uint32_t addr, uint32_t mask, uint32_t value, uint32_t *written,
                        block_ref *ref);
/* Log only: a write that a hook takes. */
void log_write(uint32_t addr, uint32_t value);

}  // namespace detail
}  // namespace hw_model

/* ---- radio-subsystem window status registers (hw_wlss.cpp) ---------------- */

namespace hw_model {

/* The WLSX register window; registers no block models are plain storage. */
constexpr uint32_t WLSS_BASE = WLSX_BASE_ADDR;
constexpr uint32_t WLSS_SIZE = 0x1100000u;
/* The power-domain control registers whose bit 31 reports the domain on. */
constexpr uint32_t WLSS_POWER_DOMAINS = 4;
/* True when the status blocks were added at load. */
bool wlss_installed();
/* Holds the power domain of control register addr (absolute) off, so that
 * its bit 31 never comes up (off = true), or lets it follow its control
 * bits again from the next write (false).  False for another address. */
bool wlss_power_hold_off(uint32_t addr, bool off);

}  // namespace hw_model

/* ---- trace fabric, bus time-out blocks and NOC error logger (hw_qdss.cpp) --- */

namespace hw_model {

/* CoreSight components of the radio subsystem's trace fabric (absolute
 * addresses in the WLSX window); each has its lock access register at
 * +0xFB0 (key 0xC5ACCE55). */
constexpr uint32_t QDSS_LAR = 0xFB0u;
constexpr uint32_t QDSS_LAR_KEY = 0xC5ACCE55u;
/* TMC registers. */
constexpr uint32_t TMC_RSZ = 0x004u, TMC_STS = 0x00Cu, TMC_RRD = 0x010u, TMC_RRP = 0x014u, TMC_RWP = 0x018u,
                   TMC_CTL = 0x020u, TMC_MODE = 0x028u, TMC_AXICTL = 0x110u, TMC_DBALO = 0x118u,
                   TMC_DBAHI = 0x11Cu, TMC_FFCR = 0x304u;
/* STS bits: 0 full (the circular buffer wrapped), 2 ready. */
constexpr uint32_t TMC_STS_FULL = 1u << 0;
constexpr uint32_t TMC_STS_READY = 1u << 2;

/* The TMCs keep their registers in the store.  CTL bit 0 clear or a manual
 * flush (FFCR bit 6) raises STS bit 2 (ready); CTL bit 0 set lowers it.
 * RAM read data (RRD) gives the loaded words in order, then 0xFFFFFFFF. */
bool qdss_installed();
/* Sets or clears STS bit 0 of a TMC (its buffer wrapped); false for
 * another address.  Holds STS bit 2 down (never ready) when stuck. */
bool qdss_tmc_set_full(uint32_t tmc, bool full);
bool qdss_tmc_hold_busy(uint32_t tmc, bool stuck);
/* The words the TMC's RAM read-data register gives next. */
bool qdss_tmc_ram_load(uint32_t tmc, const std::vector<uint32_t> &words);

/* The four AHB time-out blocks (0x1000 apart) and the monitor's registers.
 * A block's identification (+0x00) reads 0x10000000 unless a test sets
 * another value; writing 1 to its clear register (+0x24) zeroes its status
 * (+0x20); everything else is plain storage a test may poke. */
constexpr uint32_t ABT_BLOCK_BASE = ABT_BASE;
constexpr uint32_t ABT_BLOCKS = 4;
constexpr uint32_t ABT_ID_VALUE = 0x10000000u;
/* The NOC error logger: register base; its registers are plain storage. */
bool abt_block_id_set(uint32_t block, uint32_t id);
/* Raises a time-out in block (0-3): status = 1 and the monitor's status
 * bit. */
bool abt_block_timeout(uint32_t block, uint32_t slave_bit);

}  // namespace hw_model
