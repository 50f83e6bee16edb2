/*
 * The MAC's stand-alone AES engine (the FIPS engine): single AES blocks and
 * CCM operations driven register by register, outside the MAC's own
 * transmit and receive crypto, for the known-answer tests of the host's
 * test vectors.
 *
 * A caller loads a key (whal_fips_set_key) and runs blocks through
 * whal_fips_process, or starts a CCM operation from a vector record
 * (whal_fips_nist_start: key, nonce block, AAD) and then feeds the payload
 * through whal_fips_process with final set on its last piece, which also
 * reads the tag.  The vector, the expected results and their comparison
 * are the caller's.  One caller at a time, on the thread that owns the
 * engine; no lock is taken.
 *
 * The firmware's own arguments assert when they are impossible; a vector
 * that came from outside runs through whal_fips_nist_run, whose check
 * (whal_fips_nist_vector_check) refuses it with a status before any
 * register is written.  An engine that does not signal done within 10
 * polls stops the image.
 */
#pragma once

#include <cstdint>

/* The engine select of whal_fips_set_key: engine 0 or 1. */
#define WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_0 0u
#define WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_1 1u
/* Key lengths in bytes. */
#define WHAL_FIPS_AES_KEY_LEN_128 16u
#define WHAL_FIPS_AES_KEY_LEN_256 32u
/* Directions of a vector. */
#define WHAL_FIPS_ENCRYPT 0u
#define WHAL_FIPS_DECRYPT 1u
/* The engine mode of CCM operations (whal_fips_enable). */
#define WHAL_FIPS_ENGINE_MODE_CCM 2u
/* The engine's block. */
#define WHAL_FIPS_BLOCK_BYTES 16u
/* Bounds of a vector. */
#define WHAL_FIPS_NONCE_MAX 16u
#define WHAL_FIPS_AAD_MAX 0xFF00u
#define WHAL_FIPS_TAG_LEN_8 8u
#define WHAL_FIPS_TAG_LEN_16 16u
/* Words of the trace ring, and the marker each traced step writes before
 * its values: a key load (its words are never traced), a data-in block
 * and a data-out block (four words each), the two command words. */
#define WHAL_FIPS_TRACE_WORDS 100u
#define WHAL_FIPS_TRACE_KEY 0x0E0E0E0Eu
#define WHAL_FIPS_TRACE_DATA_IN 0xDADADADAu
#define WHAL_FIPS_TRACE_DATA_OUT 0x00E0C0DEu
#define WHAL_FIPS_TRACE_CMD 0xC0C0C0C0u

/* A CCM test vector, supplied by the caller. */
struct whal_fips_nist_vector {
    const uint8_t *key;
    uint8_t mode;       /* passed through to the engine */
    uint16_t key_len;   /* bytes: 16 or 32 */
    uint32_t hdr_flag;  /* non-zero: the AAD gets its two-byte length prefix here */
    uint32_t nonce_len; /* bytes, at most 16 */
    const uint8_t *nonce;
    uint32_t aad_len; /* bytes, at most 0xFF00 */
    const uint8_t *aad;
    uint16_t tag_len; /* 8 or 16 */
    uint16_t payload_len;
    uint32_t txrx; /* WHAL_FIPS_ENCRYPT or WHAL_FIPS_DECRYPT */
};
static_assert(sizeof(void *) != 4 || sizeof(whal_fips_nist_vector) == 36, "the vector's layout");

/* Why a vector is refused. */
enum whal_fips_status : int32_t {
    WHAL_FIPS_OK = 0,
    WHAL_FIPS_E_NULL = 1,      /* no vector, or a pointer missing for a non-zero length */
    WHAL_FIPS_E_KEY_LEN = 2,   /* a key of other than 16 or 32 bytes */
    WHAL_FIPS_E_NONCE_LEN = 3, /* a nonce of more than 16 bytes */
    WHAL_FIPS_E_TAG_LEN = 4,   /* a tag of other than 8 or 16 bytes */
    WHAL_FIPS_E_AAD_LEN = 5,   /* an AAD of more than 0xFF00 bytes */
    WHAL_FIPS_E_DIRECTION = 6, /* a direction other than 0 or 1 */
    WHAL_FIPS_E_ENGINE = 7,    /* an engine other than 0 or 1 (single blocks) */
    WHAL_FIPS_E_OUT = 8,       /* no payload for a non-zero length, or too little room for the result */
};

/* Checks a vector from outside: WHAL_FIPS_OK when whal_fips_nist_start
 * can take it, else why not (the first fault in the order above). */
whal_fips_status whal_fips_nist_vector_check(const whal_fips_nist_vector *vector);

/* One whole CCM operation of a vector from outside: the check, the start,
 * the payload (vector->payload_len bytes of payload) and the tag, into out
 * (out_len bytes: the payload's bytes, then the tag).  A refused vector
 * touches no register and returns why. */
whal_fips_status whal_fips_nist_run(const whal_fips_nist_vector *vector, const uint8_t *payload, uint8_t *out,
                                    uint32_t out_len);

/* Engine enable and its mirror; with on, also the engine mode and the
 * 256-bit key flag. */
void whal_fips_enable(uint32_t on, uint32_t mode, uint32_t key256);
/* What a build whose chip has one more enable bit runs last when the
 * engine is enabled (null: nothing). */
extern void (*whal_fips_enable_build_step)(void);
/* Enables engine 0 or 1 (as the engine mode) for the key's length and
 * loads it.  Asserts on another engine or a key longer than 32 bytes. */
void whal_fips_set_key(uint32_t aes_engine, const uint8_t *key, uint32_t key_len);
/* Writes the eight key words (a 16-byte key twice).  Asserts on a length
 * other than 16 or 32. */
void whal_fips_load_key(const uint8_t *key, uint32_t key_len);
/* Starts a CCM operation: configuration, key, nonce block, AAD.  Asserts
 * on a vector that whal_fips_nist_vector_check refuses. */
void whal_fips_nist_start(const whal_fips_nist_vector *vector);
/* Runs len bytes through the engine into out (len bytes); with final, the
 * tag (8 or 16 bytes, by the operation's tag length) goes to out + len. */
void whal_fips_process(const uint8_t *data, uint32_t len, uint32_t final, uint8_t *out);
/* One block through the engine: start, then up to 10 polls of done. */
void whal_fips_run(void);
/* The register accesses, each traced but the configuration. */
void whal_fips_write_block(const uint32_t words[4]);
void whal_fips_read_block(uint32_t words[4]);
void whal_fips_set_cmd(uint32_t w0, uint32_t w1);
void whal_fips_set_config(uint32_t mode, uint32_t tag_code, uint32_t aad_present, uint32_t direction);

/* The trace ring (WHAL_FIPS_TRACE_WORDS words) and the index of its next
 * word. */
const uint32_t *whal_fips_trace_get(uint32_t *next);
