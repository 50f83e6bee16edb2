// The FIPS AES engine's test vectors: a CCM vector held as bytes, the
// firmware's vector record built over it, one operation run through the
// engine the way a caller runs it (start, payload, tag), and the register
// writes of the engine block picked out of the model's write log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chips/int/fips.h"
#include "hw/hw_model.h"
#include "whal/whal_fips.h"

namespace fips_test {

using bytes = std::vector<uint8_t>;

/* Bytes first, first + 1, ... (n of them). */
inline bytes seq(uint8_t first, size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t)(first + i);
    return b;
}

inline bytes cat(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* A CCM vector as the host would hand it. */
struct ccm_vector {
    bytes key, nonce, aad, payload;
    uint16_t tag_len = 16;
    uint32_t txrx = WHAL_FIPS_ENCRYPT;
    uint32_t hdr_flag = 1;
    uint8_t mode = 0;

    whal_fips_nist_vector record() const
    {
        whal_fips_nist_vector v{};
        v.key = key.data();
        v.mode = mode;
        v.key_len = (uint16_t)key.size();
        v.hdr_flag = hdr_flag;
        v.nonce_len = (uint32_t)nonce.size();
        v.nonce = nonce.data();
        v.aad_len = (uint32_t)aad.size();
        v.aad = aad.data();
        v.tag_len = tag_len;
        v.payload_len = (uint16_t)payload.size();
        v.txrx = txrx;
        return v;
    }
};

/* The NIST SP 800-38C example with an 8-byte tag (its third example). */
inline ccm_vector nist_example()
{
    ccm_vector v;
    v.key = seq(0x40, 16);
    v.nonce = seq(0x10, 12);
    v.aad = seq(0x00, 20);
    v.payload = seq(0x20, 24);
    v.tag_len = 8;
    return v;
}

/* The bytes of a hexadecimal string. */
inline bytes hex(const char *s)
{
    bytes b;
    for (; s[0] != 0 && s[1] != 0; s += 2)
        b.push_back((uint8_t)std::stoul(std::string(s, 2), nullptr, 16));
    return b;
}

/* Out past what an operation may write: any change there is an overrun. */
constexpr uint8_t CANARY = 0xC5;
constexpr size_t CANARY_BYTES = 32;

/* The operation's output: the payload's bytes then the tag.  *overrun is
 * set when the engine's caller wrote past them. */
inline bytes run(const ccm_vector &v, bool *overrun = nullptr)
{
    const whal_fips_nist_vector rec = v.record();
    whal_fips_nist_start(&rec);
    bytes out(v.payload.size() + v.tag_len + CANARY_BYTES, CANARY);
    whal_fips_process(v.payload.data(), (uint32_t)v.payload.size(), 1, out.data());
    bool bad = false;
    for (size_t i = v.payload.size() + v.tag_len; i < out.size(); ++i)
        bad |= out[i] != CANARY;
    if (overrun != nullptr)
        *overrun = bad;
    out.resize(v.payload.size() + v.tag_len);
    return out;
}

/* The little-endian word i of b (zero past its end). */
inline uint32_t le_word(const bytes &b, size_t i)
{
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k)
        if (4 * i + k < b.size())
            w |= (uint32_t)b[4 * i + k] << (8 * k);
    return w;
}

/* The writes of the log that fell in [first, first + size). */
inline std::vector<hw_model::hw_write> writes_in(uint32_t first, uint32_t size)
{
    std::vector<hw_model::hw_write> out;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr >= first && w.addr < first + size)
            out.push_back(w);
    return out;
}

/* One block the engine was given: its data-in words and the command word 1
 * it ran under (the last ones written before the start). */
struct fed_block {
    uint32_t in[4];
    uint32_t cmd1;
};

/* Every start of the log (bit 0 of the run register going from 0 to 1) with the data and command word 1 it ran with. */
inline std::vector<fed_block> blocks_fed()
{
    std::vector<fed_block> out;
    fed_block cur{};
    uint32_t run = 0;
    for (const hw_model::hw_write &w : hw_model::write_log()) {
        if (w.addr >= FIPS_DATA_IN0 && w.addr < FIPS_DATA_IN0 + FIPS_BLOCK_BYTES)
            cur.in[(w.addr - FIPS_DATA_IN0) / 4] = w.value;
        else if (w.addr == FIPS_CMD1)
            cur.cmd1 = w.value;
        else if (w.addr == FIPS_RUN) {
            if ((w.value & FIPS_RUN_START) != 0 && (run & FIPS_RUN_START) == 0)
                out.push_back(cur);
            run = w.value;
        }
    }
    return out;
}

inline uint32_t count_of(uint32_t cmd1) { return (cmd1 & FIPS_CMD1_COUNT_MASK) >> FIPS_CMD1_COUNT_SHIFT; }

}  // namespace fips_test
