/*
 * The FIPS AES engine of the hardware model (see hw_fips.h).  The
 * registers' values live in the register store; the operation in progress
 * is guarded by one mutex, the hold and the count are atomics.
 */
#include "hw/hw_fips.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "chips/int/fips.h"
#include "hw/hw_crypto.h"
#include "hw/hw_model.h"

namespace hw_fips {
namespace {

using hw_crypto::BLOCK;

// A nonce of n bytes leaves 15 - n bytes for the length and counter fields, so 7 to 13 bytes give
// q from 8 down to 2.
constexpr uint32_t CCM_NONCE_MIN = 7u;
constexpr uint32_t CCM_NONCE_MAX = 13u;
constexpr uint8_t CCM_FLAG_ADATA = 0x40u;
constexpr uint32_t CCM_FLAG_TAG_SHIFT = 3u;
constexpr uint32_t KEY128_BYTES = 16u;
constexpr uint32_t KEY256_BYTES = 32u;

/* One CCM operation, from its nonce block to its tag read. */
struct ccm_op {
    bool valid = false;    /* a nonce block of a usable length started it */
    bool tag_read = false; /* its tag went out: later blocks change nothing */
    bool decrypt = false;
    hw_crypto::aes_key key{};
    // Byte 0 holds q - 1, the nonce follows, and the last q bytes count from 0 (tag) and 1 (first
    // payload block).
    uint8_t ctr[BLOCK] = {}; /* the counter block; its last q bytes count */
    uint32_t q = 0;          /* bytes of the length field and of the counter */
    uint8_t mac[BLOCK] = {}; /* the CBC-MAC so far */
    uint8_t s0[BLOCK] = {};  /* the key stream block that enciphers the tag */
    uint32_t tag_len = 0;
};

// Guards g_op and g_installed; run_block holds it until the data-out words are written.
std::mutex g_lock;
ccm_op g_op;
std::atomic<bool> g_done_held{false};
std::atomic<uint32_t> g_starts{0};
bool g_installed = false;

// The lowest byte of each word comes first: 0x04030201 becomes 01 02 03 04. block_out packs the
// same way.
void words_to_bytes(uint32_t base, uint32_t words, uint8_t *out)
{
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t w = hw_model::peek(base + 4u * i);
        for (uint32_t b = 0; b < 4; ++b)
            out[4 * i + b] = (uint8_t)(w >> (8 * b));
    }
}

void block_out(const uint8_t blk[BLOCK])
{
    for (uint32_t i = 0; i < FIPS_BLOCK_WORDS; ++i) {
        uint32_t w = 0;
        for (uint32_t b = 0; b < 4; ++b)
            w |= (uint32_t)blk[4 * i + b] << (8 * b);
        hw_model::poke(FIPS_DATA_OUT0 + 4u * i, w);
    }
}

bool load_key(hw_crypto::aes_key &k)
{
    // Room for 32 bytes, so FIPS_KEY_WORDS must not exceed 8. A 128-bit key uses just the first
    // 16.
    uint8_t key[KEY256_BYTES];
    words_to_bytes(FIPS_KEY0, FIPS_KEY_WORDS, key);
    const bool k256 = (hw_model::peek(FIPS_ENGINE) & FIPS_ENGINE_KEY256) != 0;
    return hw_crypto::aes_expand(k, key, k256 ? KEY256_BYTES : KEY128_BYTES);
}

/* The counter block's low q bytes, big-endian, set to i. */
void set_counter(ccm_op &op, uint32_t i)
{
    for (uint32_t b = 0; b < op.q; ++b)
        op.ctr[BLOCK - 1 - b] = b < 4 ? (uint8_t)(i >> (8 * b)) : 0u;
}

// Reads back at most four bytes, and no more than q: with q = 2 the count wraps from 0xFFFF to 0
// and never reaches the nonce.
uint32_t counter_of(const ccm_op &op)
{
    uint32_t i = 0;
    for (uint32_t b = 0; b < op.q && b < 4; ++b)
        i |= (uint32_t)op.ctr[BLOCK - 1 - b] << (8 * b);
    return i;
}

// One CBC-MAC step: XOR the block in, then encrypt in place. A short block must arrive padded with
// zeros.
void mac_absorb(ccm_op &op, const uint8_t blk[BLOCK])
{
    for (size_t i = 0; i < BLOCK; ++i)
        op.mac[i] ^= blk[i];
    hw_crypto::aes_encrypt(op.key, op.mac, op.mac);
}

// Begins an operation from its nonce block. The key is expanded here once, so later key register
// writes don't affect the running operation.
void ccm_start(const uint8_t in[BLOCK], uint32_t count, uint32_t cmd0, uint32_t cmd1, uint32_t config)
{
    g_op = ccm_op{};
    // A bad nonce length or key leaves valid false, and the blocks that follow then output zeros
    // until another start.
    if (count < CCM_NONCE_MIN || count > CCM_NONCE_MAX || !load_key(g_op.key))
        return;
    ccm_op &op = g_op;
    op.valid = true;
    op.decrypt = (cmd0 & FIPS_CMD0_DECRYPT) != 0;
    op.q = 15u - count;
    const uint32_t code = (config & FIPS_CONFIG_TAG_MASK) >> FIPS_CONFIG_TAG_SHIFT;
    // Code 3 gives an 8-byte tag; the same code goes into the flags byte of B0.
    op.tag_len = 2u * code + 2u;
    const uint32_t len =
        (cmd0 >> FIPS_CMD0_LEN_SHIFT) | ((cmd1 & FIPS_CMD1_LEN_HI) != 0 ? 1u << FIPS_CMD1_LEN_HI_SHIFT : 0u);
    uint8_t b0[BLOCK] = {};
    // With associated data, code 3 and a 13-byte nonce (q = 2) this is 0x40 | 0x18 | 0x01 = 0x59.
    b0[0] =
        (uint8_t)(((config & FIPS_CONFIG_AAD) != 0 ? CCM_FLAG_ADATA : 0u) | (code << CCM_FLAG_TAG_SHIFT) | (op.q - 1u));
    std::memcpy(b0 + 1, in, count);
    for (uint32_t b = 0; b < op.q; ++b)
        b0[BLOCK - 1 - b] = b < 4 ? (uint8_t)(len >> (8 * b)) : 0u;
    hw_crypto::aes_encrypt(op.key, b0, op.mac);
    op.ctr[0] = (uint8_t)(op.q - 1u);
    std::memcpy(op.ctr + 1, in, count);
    // Counter 0 is kept for the tag's key stream, so payload must start at 1.
    set_counter(op, 0);
    hw_crypto::aes_encrypt(op.key, op.ctr, op.s0);
    set_counter(op, 1);
}

/* One block of an operation: what goes to the data-out registers. */
void ccm_block(const uint8_t in[BLOCK], uint32_t cmd0, uint32_t cmd1, uint32_t config, uint8_t out[BLOCK])
{
    const uint32_t kind = cmd1 & FIPS_CMD1_PAYLOAD;
    uint32_t count = (cmd1 & FIPS_CMD1_COUNT_MASK) >> FIPS_CMD1_COUNT_SHIFT;
    // Tested before the block kind, so a tag read wins over it. The tag goes out once; a repeated
    // read gives zeros.
    if ((cmd1 & FIPS_CMD1_TAG_READ) != 0) {
        if (g_op.valid && !g_op.tag_read) {
            for (uint32_t i = 0; i < g_op.tag_len && i < BLOCK; ++i)
                out[i] = g_op.mac[i] ^ g_op.s0[i];
            g_op.tag_read = true;
        }
        return;
    }
    if (kind == FIPS_CMD1_START) {
        ccm_start(in, count, cmd0, cmd1, config);
        return;
    }
    if (!g_op.valid || g_op.tag_read || count == 0)
        return;
    if (count > BLOCK)
        count = BLOCK;
    // The zero fill is the padding of a short last block, for associated data and payload alike.
    uint8_t blk[BLOCK] = {};
    std::memcpy(blk, in, count);
    if (kind == FIPS_CMD1_AAD_BLOCK) {
        mac_absorb(g_op, blk);
        return;
    }
    if (kind != FIPS_CMD1_PAYLOAD)
        return;
    uint8_t ks[BLOCK];
    hw_crypto::aes_encrypt(g_op.key, g_op.ctr, ks);
    set_counter(g_op, counter_of(g_op) + 1u);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = blk[i] ^ ks[i];
    // The MAC covers the plaintext, which is the output when decrypting. Bytes of out past count
    // are still zero from run_block, so that block is padded too.
    mac_absorb(g_op, g_op.decrypt ? out : blk);
}

// Computes one block synchronously. Output starts as zeros, so a start or associated-data block
// overwrites the data-out registers with zeros.
void run_block()
{
    const uint32_t engine = hw_model::peek(FIPS_ENGINE);
    uint8_t in[BLOCK], out[BLOCK] = {};
    words_to_bytes(FIPS_DATA_IN0, FIPS_BLOCK_WORDS, in);
    std::lock_guard<std::mutex> g(g_lock);
    if ((engine & FIPS_ENGINE_MODE_MASK) == FIPS_ENGINE_MODE_CCM) {
        ccm_block(in, hw_model::peek(FIPS_CMD0), hw_model::peek(FIPS_CMD1), hw_model::peek(FIPS_CONFIG), out);
    } else {
        // Outside CCM mode the key is loaded afresh for each block and g_op is left untouched.
        hw_crypto::aes_key k;
        if (load_key(k))
            hw_crypto::aes_encrypt(k, in, out);
    }
    block_out(out);
}

bool run_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t old = hw_model::peek(addr);
    // Done survives a write only if it was set and the write repeats it; writing 0 clears it, and
    // writing 1 cannot set it.
    bool done = (old & FIPS_RUN_DONE) != 0 && (value & FIPS_RUN_DONE) != 0;
    // Only a rising start bit runs a block. The bit stays stored, so it must be written 0 before
    // the next run.
    if ((value & FIPS_RUN_START) != 0 && (old & FIPS_RUN_START) == 0) {
        g_starts.fetch_add(1);
        if ((hw_model::peek(FIPS_ENGINE) & FIPS_ENGINE_ENABLE) != 0) {
            run_block();
            // While held, the block's output still appears but done stays clear; releasing the
            // hold doesn't set it afterwards.
            if (!g_done_held.load())
                done = true;
        }
    }
    hw_model::poke(addr, (value & ~FIPS_RUN_DONE) | (done ? FIPS_RUN_DONE : 0u));
    return true;
}

}  // namespace

bool install()
{
    // A repeated call resets the state again but registers the block only once.
    std::lock_guard<std::mutex> g(g_lock);
    g_done_held.store(false);
    g_starts.store(0);
    g_op = ccm_op{};
    hw_model::poke(FIPS_RUN, 0);
    if (g_installed)
        return true;
    // Covers only the run register's 4 bytes. Key, data and command words are read when start
    // rises, so they must be written first.
    g_installed = hw_model::add_block({"fips_run", FIPS_RUN, 4, nullptr, run_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(FIPS_RUN);
    g_installed = false;
}

void hold_not_done(bool held) { g_done_held.store(held); }

uint32_t starts() { return g_starts.load(); }

}  // namespace hw_fips
