/*
 * Regulatory data authentication.
 *
 * Data the host downloads through the firmware service (regulatory data,
 * the INI configuration) ends with a 32-byte code: HMAC-SHA-256 of the body
 * keyed with SHA-256(body) followed by an 8-byte constant of this firmware.
 * The platform thread checks it before the data is used, from the request
 * handlers of the service.
 *
 * Two forms: platform_regulatory_auth_check stops the image on a bad code
 * (for data whose use must not go on after a bad file), and
 * platform_regulatory_auth_verify answers false, for handlers of host input,
 * which must answer the host with an error and never stop the image.  Both
 * read only [buffer, buffer + length).  No state, no lock: any thread.
 */
#include "platform/hostdata/platform_regulatory_auth.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/util/wlan_sha256.h"

namespace {

/*
 * The key constant.  Every build that must accept the same files shares
 * this value: the tools that produce regulatory and INI files for this
 * firmware append a code made with it, so changing it rejects every file
 * made before.  It is not a secret (the code proves origin and integrity
 * against accidents and mismatched files, not against an attacker).
 */
constexpr uint8_t k_reg_auth_key_const[PLAT_REG_AUTH_KEY_CONST_LEN] = {
    0x57, 0x4C, 0x46, 0x57, 0x52, 0x45, 0x47, 0x31, /* "WLFWREG1" */
};

enum auth_result { AUTH_OK, AUTH_SHORT, AUTH_HASH_FAIL, AUTH_MISMATCH };

/* Compares without an early exit, so the time taken tells nothing about
 * where the first difference lies. */
bool tag_equal(const uint8_t *a, const uint8_t *b)
{
    uint8_t diff = 0;
    for (uint32_t i = 0; i < PLAT_REG_AUTH_TAG_LEN; i++)
        diff |= (uint8_t)(a[i] ^ b[i]);
    return diff == 0;
}

auth_result auth_run(const uint8_t *buffer, uint32_t length)
{
    if (length < PLAT_REG_AUTH_TAG_LEN)
        return AUTH_SHORT;
    uint32_t body_len = length - PLAT_REG_AUTH_TAG_LEN;
    uint8_t tag[PLAT_REG_AUTH_TAG_LEN];
    if (!platform_regulatory_auth_tag(buffer, body_len, tag))
        return AUTH_HASH_FAIL;
    return tag_equal(tag, buffer + body_len) ? AUTH_OK : AUTH_MISMATCH;
}

}  // namespace

const uint8_t *platform_regulatory_auth_key_const(void)
{
    return k_reg_auth_key_const;
}

bool platform_regulatory_auth_tag(const uint8_t *body, uint32_t body_len, uint8_t tag[PLAT_REG_AUTH_TAG_LEN])
{
    uint8_t key[SHA256_DIGEST_LEN + PLAT_REG_AUTH_KEY_CONST_LEN];
    if (sha256_digest(body, body_len, key) != 0)
        return false;
    for (uint32_t i = 0; i < PLAT_REG_AUTH_KEY_CONST_LEN; i++)
        key[SHA256_DIGEST_LEN + i] = k_reg_auth_key_const[i];
    return hmac_sha256(key, sizeof(key), body, body_len, tag) == 0;
}

bool platform_regulatory_auth_verify(const uint8_t *buffer, uint32_t length)
{
    if (buffer == nullptr)
        return false;
    return auth_run(buffer, length) == AUTH_OK;
}

void platform_regulatory_auth_check(const uint8_t *buffer, uint32_t length)
{
    if (buffer == nullptr)
        return;
    switch (auth_run(buffer, length)) {
    case AUTH_OK:
        return;
    case AUTH_SHORT: A_ASSERT_AT(0, 46); break;
    case AUTH_HASH_FAIL: A_ASSERT_AT(0, 52); break;
    case AUTH_MISMATCH: A_ASSERT_AT(0, 60); break;
    }
}
