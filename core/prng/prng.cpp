/*
 * Random-number client on "/dev/prng".
 *
 * Any thread may ask for random bytes.  The driver is opened by the first
 * request, not at start-up, and a failed open is tried again by the next
 * request, so a generator that comes up late is still found.  Every
 * failure is reported as PRNG_ERR_FAILED; callers must never take the
 * buffer's contents as random then.
 *
 * Locking: prng_lock guards the opening of prng_handle, so two first
 * requests do not open the driver twice.
 */
#include "core/prng/prng.h"

#include "kora/kora.h"

int32_t prng_handle = -1;
static kora_mutex_t prng_lock;

static int32_t prng_open(void)
{
    kora_mutex_lock(&prng_lock);
    if (prng_handle < 0) {
        int h = kora_kvi_open("/dev/prng", nullptr, 0);
        prng_handle = h < 0 ? -1 : h;
    }
    int32_t h = prng_handle;
    kora_mutex_unlock(&prng_lock);
    return h;
}

uint8_t prng_get_data(uint8_t *buf, uint32_t len)
{
    int32_t h = prng_open();
    if (h < 0)
        return PRNG_ERR_FAILED;
    uint32_t args[2] = {(uint32_t)(uintptr_t)buf, len};
    int rc = kora_kvi_handle_invoke(h, PRNG_KVI_GET_DATA, args, 2);
    if (rc < 0)
        return PRNG_ERR_FAILED;
    return (uint8_t)rc;
}
