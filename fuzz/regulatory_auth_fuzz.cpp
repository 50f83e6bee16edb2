// libFuzzer target: the authentication of data the host downloads (INI and
// regulatory files) through platform_regulatory_auth_verify, which handlers
// of host input call and which must never stop the image or read outside
// [buffer, buffer + length).  Each input is checked three ways:
//  - as a whole file: any answer is allowed, but a "good" answer must be
//    backed by the code the module computes for that body;
//  - as a body with a trailer recomputed over it: it must always verify;
//  - the same file with one byte (chosen by the input) changed, or one byte
//    shorter: it must never verify.
// The buffers are exactly as long as the data, so an overread is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/hostdata/platform_regulatory_auth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0x100000)
        return 0;
    uint32_t len = (uint32_t)size;

    /* Arbitrary bytes as a downloaded file. */
    std::vector<uint8_t> file(data, data + size);
    if (platform_regulatory_auth_verify(file.data(), len)) {
        uint8_t tag[PLAT_REG_AUTH_TAG_LEN];
        if (len < PLAT_REG_AUTH_TAG_LEN ||
            !platform_regulatory_auth_tag(file.data(), len - PLAT_REG_AUTH_TAG_LEN, tag) ||
            memcmp(tag, file.data() + len - PLAT_REG_AUTH_TAG_LEN, sizeof(tag)) != 0)
            abort();
    }

    /* The input as a body with its proper trailer. */
    std::vector<uint8_t> good(data, data + size);
    good.resize(size + PLAT_REG_AUTH_TAG_LEN);
    if (!platform_regulatory_auth_tag(data, len, good.data() + size))
        abort();
    uint32_t good_len = len + PLAT_REG_AUTH_TAG_LEN;
    if (!platform_regulatory_auth_verify(good.data(), good_len))
        abort();

    /* One changed byte anywhere, body or trailer, is another file. */
    uint32_t at = size >= 4 ? (uint32_t)(data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24) : len;
    at %= good_len;
    uint8_t flip = size >= 5 && data[4] != 0 ? data[4] : 0x01;
    std::vector<uint8_t> bad = good;
    bad[at] ^= flip;
    if (platform_regulatory_auth_verify(bad.data(), good_len))
        abort();

    /* A file cut by one byte loses its code. */
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    if (platform_regulatory_auth_verify(cut.data(), good_len - 1))
        abort();
    return 0;
}
