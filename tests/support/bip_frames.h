// Broadcast/multicast integrity protection (BIP, IEEE 802.11 12.5.4) as a
// test builds it on its own: the Management MIC element {76, 16 or 24,
// Key ID, IPN (48 bits, little-endian), MIC}, the additional data (frame
// control with Retry, Power Management and More Data masked, the three
// addresses, the body with the MIC zeroed and, in a beacon, the Timestamp
// zeroed) and the MIC computed by OpenSSL (AES-CMAC truncated to 8 bytes,
// or AES-GMAC with the nonce A2 || IPN most significant byte first).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/openssl_aead.h"

namespace test_bip {

using bytes = std::vector<uint8_t>;

inline uint64_t ipn_of(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 6; i++)
        v |= (uint64_t)p[i] << (8 * i);
    return v;
}

/* The additional data of frame, whose last mmie_len bytes are its MMIE. */
inline bytes aad(const bytes &frame, size_t mmie_len, bool beacon)
{
    bytes a{frame[0], (uint8_t)(frame[1] & ~0x38)};
    a.insert(a.end(), frame.begin() + 4, frame.begin() + 22);
    bytes body(frame.begin() + 24, frame.end());
    if (beacon)
        for (size_t i = 0; i < 8 && i < body.size(); i++)
            body[i] = 0;
    const size_t mic = mmie_len == 18 ? 8 : 16;
    for (size_t i = body.size() - mic; i < body.size(); i++)
        body[i] = 0;
    a.insert(a.end(), body.begin(), body.end());
    return a;
}

/* The MIC the frame's MMIE must carry under key. */
inline bytes mic(const bytes &frame, const bytes &key, bool gmac, bool beacon)
{
    const size_t n = gmac ? 26 : 18;
    const bytes a = aad(frame, n, beacon);
    if (!gmac) {
        bytes t = openssl_aead::cmac(key, a);
        t.resize(8);
        return t;
    }
    bytes nonce(frame.begin() + 10, frame.begin() + 16);
    const uint8_t *ipn = frame.data() + frame.size() - n + 4;
    for (int i = 5; i >= 0; i--)
        nonce.push_back(ipn[i]);
    return openssl_aead::seal(true, key, nonce, a, {}, 16);
}

/* frame with an MMIE {Key ID, IPN} signed under key appended. */
inline bytes signed_frame(bytes frame, const bytes &key, bool gmac, bool beacon, uint16_t key_id, uint64_t ipn)
{
    const size_t n = gmac ? 26 : 18;
    frame.insert(frame.end(), {76, (uint8_t)(n - 2), (uint8_t)key_id, (uint8_t)(key_id >> 8)});
    for (int i = 0; i < 6; i++)
        frame.push_back((uint8_t)(ipn >> (8 * i)));
    frame.resize(frame.size() + (gmac ? 16 : 8), 0);
    const bytes m = mic(frame, key, gmac, beacon);
    std::copy(m.begin(), m.end(), frame.end() - (long)m.size());
    return frame;
}

}  // namespace test_bip
