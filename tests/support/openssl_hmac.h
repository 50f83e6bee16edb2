// OpenSSL as the independent oracle of the firmware's SHA-256, HMAC-SHA-256
// and the keys derived from them: plain digests, HMACs and the IEEE 802.11
// key derivation function over HMAC-SHA-256 written from its definition.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <string>
#include <vector>

namespace openssl_hmac {

using bytes = std::vector<uint8_t>;

inline bytes from_hex(const std::string &h)
{
    bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back((uint8_t)std::stoul(h.substr(i, 2), nullptr, 16));
    return b;
}

inline bytes sha256(const bytes &m)
{
    bytes out(32);
    unsigned int n = 0;
    EVP_Digest(m.data(), m.size(), out.data(), &n, EVP_sha256(), nullptr);
    return out;
}

inline bytes hmac_sha256(const bytes &key, const bytes &m)
{
    bytes out(32);
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), (int)key.size(), m.data(), m.size(), out.data(), &n);
    return out;
}

/* KDF-SHA-256(key, label, context, bits): HMAC blocks over {i (16 bits,
 * little-endian, from 1), label, context, bits (16 bits little-endian)},
 * concatenated and cut to bits / 8 bytes. */
inline bytes kdf_sha256(const bytes &key, const std::string &label, const bytes &context, uint16_t bits)
{
    bytes out;
    for (uint16_t i = 1; out.size() * 8 < bits; i++) {
        bytes m = {(uint8_t)i, (uint8_t)(i >> 8)};
        m.insert(m.end(), label.begin(), label.end());
        m.insert(m.end(), context.begin(), context.end());
        m.push_back((uint8_t)bits);
        m.push_back((uint8_t)(bits >> 8));
        bytes blk = hmac_sha256(key, m);
        out.insert(out.end(), blk.begin(), blk.end());
    }
    out.resize(bits / 8);
    return out;
}

}  // namespace openssl_hmac
