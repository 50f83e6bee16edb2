/*
 * Regulatory data authentication: the 32-byte code at the end of data the
 * host downloads (regulatory and configuration files).
 *
 * A buffer is body || code, where code = HMAC-SHA-256 of the body under a
 * 40-byte key made of SHA-256(body) followed by the 8-byte constant of
 * platform_regulatory_auth_key_const().  The check tells only that the file
 * was produced for this firmware and is unchanged; it unlocks nothing.
 */
#pragma once

#include <cstdint>

#define PLAT_REG_AUTH_TAG_LEN 32u
#define PLAT_REG_AUTH_KEY_CONST_LEN 8u

/* Returns when the code matches; otherwise stops the image through the
 * assertion path ("Assertion 0 failed").  A null buffer returns at once
 * without a check.  For data whose use must not go on after a bad file. */
void platform_regulatory_auth_check(const uint8_t *buffer, uint32_t length);

/* The same check without the stop: true when buffer is at least one code
 * long and its code matches.  For input from the host, which must never
 * stop the image (a null buffer is false). */
bool platform_regulatory_auth_verify(const uint8_t *buffer, uint32_t length);

/* The code that a buffer with this body must carry; false when the hash
 * fails.  Tools and tests build authenticated files with it. */
bool platform_regulatory_auth_tag(const uint8_t *body, uint32_t body_len,
                                  uint8_t tag[PLAT_REG_AUTH_TAG_LEN]);

/* The 8-byte key constant (see platform_regulatory_auth.cpp). */
const uint8_t *platform_regulatory_auth_key_const(void);
