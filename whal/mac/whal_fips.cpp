/*
 * The FIPS AES engine (whal_fips.h).  The engine keeps nothing the
 * firmware needs to read back but its output; the command words and the
 * tag code of the operation in progress are kept here, because the AAD,
 * payload and tag steps write them over their kept bits.
 */
#include "whal/whal_fips.h"

#include <cstring>

#include "chips/int/fips.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"

namespace {

// Bounds the wait in whal_fips_run, which counts register reads and not time.
constexpr uint32_t FIPS_DONE_POLLS = 10u;
constexpr uint32_t BLOCK = FIPS_BLOCK_BYTES;
/* The first AAD block with the header flag: two length bytes, then AAD. */
constexpr uint32_t AAD_PREFIX = 2u;
/* The block count of a whole block. */
constexpr uint32_t FULL_COUNT = BLOCK << FIPS_CMD1_COUNT_SHIFT;

uint32_t g_trace[WHAL_FIPS_TRACE_WORDS];
uint32_t g_trace_idx;
uint32_t g_cmd0;
uint32_t g_cmd1;
uint32_t g_tag_code;

// g_trace_idx wraps as soon as it reaches WHAL_FIPS_TRACE_WORDS, so it is a valid index on entry.
// The 100th word lands at index 99 and the next one overwrites index 0.
void trace(uint32_t w)
{
    g_trace[g_trace_idx] = w;
    if (++g_trace_idx >= WHAL_FIPS_TRACE_WORDS)
        g_trace_idx = 0;
}

uint32_t count_bits(uint32_t count) { return (count << FIPS_CMD1_COUNT_SHIFT) & FIPS_CMD1_COUNT_MASK; }

// Takes the bits that outlive a step from the last command word 1, so flags and counts of the
// previous block do not leak into the next. whal_fips_set_cmd must have stored that word first.
uint32_t kept(void) { return g_cmd1 & FIPS_CMD1_KEPT_MASK; }

/* Up to 16 bytes of src into a zeroed block, as the data window's words. */
void pack(uint32_t words[4], const uint8_t *src, uint32_t n)
{
    // Zeroing first pads a short block. With n of 0 nothing is copied, so src may be null, as it
    // is for the empty closing block.
    uint8_t blk[BLOCK] = {};
    if (n != 0)
        std::memcpy(blk, src, n < BLOCK ? n : BLOCK);
    // Little-endian, whatever the alignment of src: bytes 01 02 03 04 become 0x04030201.
    for (uint32_t i = 0; i < FIPS_BLOCK_WORDS; ++i)
        words[i] = (uint32_t)blk[4 * i] | (uint32_t)blk[4 * i + 1] << 8 | (uint32_t)blk[4 * i + 2] << 16 |
                   (uint32_t)blk[4 * i + 3] << 24;
}

// Inverse of pack. It stops after n bytes, so a short block leaves the rest of dst untouched.
void unpack(uint8_t *dst, const uint32_t words[4], uint32_t n)
{
    for (uint32_t i = 0; i < n && i < BLOCK; ++i)
        dst[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
}

/* Writes one block of n bytes (zero-padded) and runs it under w1. */
void feed(const uint8_t *src, uint32_t n, uint32_t w0, uint32_t w1)
{
    uint32_t words[4];
    // Data goes in before the command, and the run comes last because it starts the engine on
    // both.
    pack(words, src, n);
    whal_fips_write_block(words);
    whal_fips_set_cmd(w0, w1);
    whal_fips_run();
}

void feed_aad(const whal_fips_nist_vector *v)
{
    // Counts AAD bytes only, without the two prefix bytes. With 20 bytes and the header flag, the
    // first block takes 14 and the loop sends 6; without the flag the split is 16 and 4.
    uint32_t done = 0;
    if (v->hdr_flag != 0) {
        // The length goes in high byte first: 20 gives 00 14. The rest of the block starts as
        // zeros.
        uint8_t first[BLOCK] = {(uint8_t)(v->aad_len >> 8), (uint8_t)v->aad_len};
        const uint32_t n = v->aad_len < BLOCK - AAD_PREFIX ? v->aad_len : BLOCK - AAD_PREFIX;
        std::memcpy(first + AAD_PREFIX, v->aad, n);
        feed(first, AAD_PREFIX + n, g_cmd0, kept() | FIPS_CMD1_AAD_BLOCK | count_bits(AAD_PREFIX + n));
        done = n;
    }
    while (done < v->aad_len) {
        const uint32_t left = v->aad_len - done;
        const uint32_t n = left < BLOCK ? left : BLOCK;
        feed(v->aad + done, n, g_cmd0, kept() | FIPS_CMD1_AAD_BLOCK | count_bits(n));
        done += n;
    }
}

}  // namespace

// Returns the live ring, not a copy, so later engine steps change it. Once the ring has wrapped,
// the index in next is also that of the oldest word.
const uint32_t *whal_fips_trace_get(uint32_t *next)
{
    if (next != nullptr)
        *next = g_trace_idx;
    return g_trace;
}

whal_fips_status whal_fips_nist_vector_check(const whal_fips_nist_vector *vector)
{
    // Pointers are tested before the lengths are judged. A zero-length nonce or AAD may have a
    // null pointer, and the payload is checked in whal_fips_nist_run because the vector does not
    // carry it.
    if (vector == nullptr || vector->key == nullptr || (vector->nonce_len != 0 && vector->nonce == nullptr) ||
        (vector->aad_len != 0 && vector->aad == nullptr))
        return WHAL_FIPS_E_NULL;
    if (vector->key_len != WHAL_FIPS_AES_KEY_LEN_128 && vector->key_len != WHAL_FIPS_AES_KEY_LEN_256)
        return WHAL_FIPS_E_KEY_LEN;
    if (vector->nonce_len > WHAL_FIPS_NONCE_MAX)
        return WHAL_FIPS_E_NONCE_LEN;
    if (vector->tag_len != WHAL_FIPS_TAG_LEN_8 && vector->tag_len != WHAL_FIPS_TAG_LEN_16)
        return WHAL_FIPS_E_TAG_LEN;
    if (vector->aad_len > WHAL_FIPS_AAD_MAX)
        return WHAL_FIPS_E_AAD_LEN;
    if (vector->txrx > WHAL_FIPS_DECRYPT)
        return WHAL_FIPS_E_DIRECTION;
    return WHAL_FIPS_OK;
}

void (*whal_fips_enable_build_step)(void);

// Read-modify-write of both registers. With on of 0 the enable bits drop while the mode and key
// size bits keep their old values; with on set, both fields are replaced.
void whal_fips_enable(uint32_t on, uint32_t mode, uint32_t key256)
{
    uint32_t eng = hwio_read(FIPS_ENGINE) & ~FIPS_ENGINE_ENABLE;
    uint32_t mirror = hwio_read(DMAC_FIPS_ENABLE) & ~DMAC_FIPS_ENABLE_BIT;
    if (on != 0) {
        eng = (eng & ~(FIPS_ENGINE_MODE_MASK | FIPS_ENGINE_KEY256)) | FIPS_ENGINE_ENABLE |
              (mode & FIPS_ENGINE_MODE_MASK) | (key256 != 0 ? FIPS_ENGINE_KEY256 : 0u);
        mirror |= DMAC_FIPS_ENABLE_BIT;
    }
    hwio_write(FIPS_ENGINE, eng);
    hwio_write(DMAC_FIPS_ENABLE, mirror);
    // Runs after both registers are written, so the step finds the engine already enabled.
    if (on != 0 && whal_fips_enable_build_step != nullptr)
        whal_fips_enable_build_step();
}

void whal_fips_load_key(const uint8_t *key, uint32_t key_len)
{
    A_ASSERT(((key_len == WHAL_FIPS_AES_KEY_LEN_128) || (key_len == WHAL_FIPS_AES_KEY_LEN_256)));
    // The marker is the whole record of a key load; key words must stay out of the trace, which
    // whal_fips_trace_get hands out.
    trace(WHAL_FIPS_TRACE_KEY);
    const uint32_t words = key_len / 4u;
    for (uint32_t i = 0; i < FIPS_KEY_WORDS; ++i) {
        // The modulo repeats a short key: with 16 bytes, words is 4 and key words 4 to 7 reload
        // bytes 0 to 15. With 32 bytes each word is used once.
        const uint8_t *k = key + 4u * (i % words);
        hwio_write(FIPS_KEY0 + 4u * i,
                   (uint32_t)k[0] | (uint32_t)k[1] << 8 | (uint32_t)k[2] << 16 | (uint32_t)k[3] << 24);
    }
}

void whal_fips_set_key(uint32_t aes_engine, const uint8_t *key, uint32_t key_len)
{
    A_ASSERT((aes_engine <= WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_1));
    A_ASSERT((key_len <= WHAL_FIPS_AES_KEY_LEN_256));
    // Masking with 32 turns the length into the 256-bit flag: 16 gives 0 and 32 gives 32. The
    // exact length check follows in whal_fips_load_key.
    whal_fips_enable(1, aes_engine, key_len & WHAL_FIPS_AES_KEY_LEN_256);
    whal_fips_load_key(key, key_len);
}

void whal_fips_write_block(const uint32_t words[4])
{
    trace(WHAL_FIPS_TRACE_DATA_IN);
    for (uint32_t i = 0; i < FIPS_BLOCK_WORDS; ++i) {
        hwio_write(FIPS_DATA_IN0 + 4u * i, words[i]);
        trace(words[i]);
    }
}

void whal_fips_read_block(uint32_t words[4])
{
    trace(WHAL_FIPS_TRACE_DATA_OUT);
    for (uint32_t i = 0; i < FIPS_BLOCK_WORDS; ++i) {
        words[i] = hwio_read(FIPS_DATA_OUT0 + 4u * i);
        trace(words[i]);
    }
}

void whal_fips_set_cmd(uint32_t w0, uint32_t w1)
{
    // The copies feed kept() and the later steps of whal_fips_process, so command words must be
    // written through here.
    g_cmd0 = w0;
    g_cmd1 = w1;
    trace(WHAL_FIPS_TRACE_CMD);
    hwio_write(FIPS_CMD0, w0);
    trace(w0);
    hwio_write(FIPS_CMD1, w1);
    trace(w1);
}

void whal_fips_set_config(uint32_t mode, uint32_t tag_code, uint32_t aad_present, uint32_t direction)
{
    // Kept because whal_fips_process works out from it how many tag bytes to write.
    g_tag_code = tag_code;
    hwio_write(FIPS_CONFIG,
               (mode & FIPS_CONFIG_MODE_MASK) | FIPS_CONFIG_ON | (direction != 0 ? FIPS_CONFIG_DECRYPT : 0u) |
                   (aad_present != 0 ? FIPS_CONFIG_AAD : 0u) |
                   ((tag_code << FIPS_CONFIG_TAG_SHIFT) & FIPS_CONFIG_TAG_MASK));
}

void whal_fips_run(void)
{
    // Start is set without disturbing the register's other bits. On completion done is cleared
    // first and start with the second write, which leaves the register ready for the next block.
    hwio_write(FIPS_RUN, hwio_read(FIPS_RUN) | FIPS_RUN_START);
    for (uint32_t i = 0; i < FIPS_DONE_POLLS; ++i) {
        const uint32_t v = hwio_read(FIPS_RUN);
        if ((v & FIPS_RUN_DONE) != 0) {
            hwio_write(FIPS_RUN, v & ~FIPS_RUN_DONE);
            hwio_write(FIPS_RUN, v & ~(FIPS_RUN_DONE | FIPS_RUN_START));
            return;
        }
    }
    // Reached when none of the polls saw done.
    A_ASSERT((0));
}

void whal_fips_nist_start(const whal_fips_nist_vector *nist_vector)
{
    // Each operation starts with an empty trace, so the ring's contents belong to this vector
    // until it wraps.
    std::memset(g_trace, 0, sizeof g_trace);
    g_trace_idx = 0;
    // Zero stands for an unsupported tag length and trips the assertion below.
    uint32_t taglen = 0;
    if (nist_vector->tag_len == WHAL_FIPS_TAG_LEN_16)
        taglen = FIPS_TAG_CODE_16;
    else if (nist_vector->tag_len == WHAL_FIPS_TAG_LEN_8)
        taglen = FIPS_TAG_CODE_8;
    A_ASSERT((taglen));
    A_ASSERT((nist_vector->aad_len <= 0xFF00));
    A_ASSERT((nist_vector->txrx <= WHAL_FIPS_DECRYPT));
    A_ASSERT((nist_vector->nonce_len <= WHAL_FIPS_NONCE_MAX));

    /* The key flag follows the key: a 256-bit key under the 128-bit flag
     * would run as its first half. */
    whal_fips_enable(1, WHAL_FIPS_ENGINE_MODE_CCM, nist_vector->key_len == WHAL_FIPS_AES_KEY_LEN_256);
    whal_fips_set_config(nist_vector->mode, taglen, nist_vector->aad_len != 0, nist_vector->txrx);
    whal_fips_load_key(nist_vector->key, nist_vector->key_len);

    const uint32_t plen = nist_vector->payload_len;
    // This command pair seeds g_cmd0 and g_cmd1 for the whole operation: payload length, mode,
    // direction and AAD length are set here and reused by the AAD, payload and tag steps. The
    // payload length is split, with its upper part in word 1.
    feed(nist_vector->nonce,
         nist_vector->nonce_len,
         plen << FIPS_CMD0_LEN_SHIFT | (((uint32_t)nist_vector->mode << FIPS_CMD0_MODE_SHIFT) & FIPS_CMD0_MODE_MASK) |
             nist_vector->txrx,
         (plen >> FIPS_CMD1_LEN_HI_SHIFT) | ((nist_vector->aad_len << FIPS_CMD1_AAD_SHIFT) & FIPS_CMD1_AAD_MASK) |
             count_bits(nist_vector->nonce_len) | FIPS_CMD1_START);
    if (nist_vector->aad_len != 0)
        feed_aad(nist_vector);
    // Without payload, no later block would carry the final flag, so an empty one is sent here
    // when there is no header flag.
    if (plen == 0 && nist_vector->hdr_flag == 0)
        feed(nullptr, 0, g_cmd0, kept() | FIPS_CMD1_FINAL | FIPS_CMD1_PAYLOAD);
}

// With len of 0 and final set, this goes straight to the tag. Each call pads its own short last
// block; no bytes are carried over to the next call.
void whal_fips_process(const uint8_t *data, uint32_t len, uint32_t final, uint8_t *out)
{
    uint32_t words[4];
    if (len > 0) {
        // The mode is read back from the engine, so the same loop serves single blocks and CCM.
        // Single blocks need one cleared command, while CCM needs a new command for each block.
        const bool ccm = (hwio_read(FIPS_ENGINE) & FIPS_ENGINE_MODE_MASK) == FIPS_ENGINE_MODE_CCM;
        if (!ccm)
            whal_fips_set_cmd(0, 0);
        for (uint32_t done = 0; done < len; done += BLOCK) {
            // For len of 40 the blocks are 16, 16 and 8 bytes, and only the 8-byte one can get the
            // final flag.
            const uint32_t n = len - done < BLOCK ? len - done : BLOCK;
            pack(words, data + done, n);
            whal_fips_write_block(words);
            if (ccm) {
                const bool last = done + n == len;
                whal_fips_set_cmd(
                    g_cmd0, kept() | FIPS_CMD1_PAYLOAD | count_bits(n) | (last && final != 0 ? FIPS_CMD1_FINAL : 0u));
            }
            whal_fips_run();
            whal_fips_read_block(words);
            /* Only the block's own bytes: a short last block must not
             * write past out + len. */
            unpack(out + done, words, n);
        }
    }
    // Leaves the operation open, with its command words kept, for the next piece.
    if (final == 0)
        return;
    whal_fips_set_cmd(g_cmd0, kept() | FIPS_CMD1_TAG_READ | FULL_COUNT);
    whal_fips_run();
    whal_fips_read_block(words);
    // The engine returns a full block; the tag code decides how much of it reaches out + len. The
    // caller needs room for that beyond the payload.
    const uint32_t tag = g_tag_code == FIPS_TAG_CODE_16  ? WHAL_FIPS_TAG_LEN_16
                         : g_tag_code == FIPS_TAG_CODE_8 ? WHAL_FIPS_TAG_LEN_8
                                                         : 0u;
    unpack(out + len, words, tag);
    // A decryption gets one more run with the direction bit cleared. It comes after the tag has
    // been copied out, and the cleared bit stays in g_cmd0.
    if ((g_cmd0 & FIPS_CMD0_DECRYPT) != 0) {
        whal_fips_set_cmd(g_cmd0 & ~FIPS_CMD0_DECRYPT, FIPS_CMD1_FINAL | FULL_COUNT | FIPS_CMD1_PAYLOAD);
        whal_fips_run();
    }
}

whal_fips_status whal_fips_nist_run(const whal_fips_nist_vector *vector, const uint8_t *payload, uint8_t *out,
                                    uint32_t out_len)
{
    const whal_fips_status st = whal_fips_nist_vector_check(vector);
    if (st != WHAL_FIPS_OK)
        return st;
    // out is required even for an empty payload, because the tag is written there. The sum is
    // taken in 32 bits and cannot overflow: at most 65535 + 16.
    if ((vector->payload_len != 0 && payload == nullptr) || out == nullptr ||
        out_len < (uint32_t)vector->payload_len + vector->tag_len)
        return WHAL_FIPS_E_OUT;
    whal_fips_nist_start(vector);
    whal_fips_process(payload, vector->payload_len, 1, out);
    return WHAL_FIPS_OK;
}
