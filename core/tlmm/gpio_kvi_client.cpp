/*
 * GPIO driver client (see gpio_kvi_client.h).
 *
 * Called by the TLMM driver on its callers' threads.  The handle is opened
 * by the TLMM device's first Init, which the device framework runs under
 * its lock; after that the client only reads it.  Pin operations rely on
 * the root-domain driver for their ordering.
 */
#include "core/tlmm/gpio_kvi_client.h"

#include "kora/kora.h"

gpio_kvi_client_rec gpio_kvi_client = {0, -1};

namespace {

enum : uint32_t {
    M_REGISTER = 1268,
    M_ID_BY_NAME = 1269,
    M_PIN_HANDLE = 1270,
    M_SET_CONFIG = 1271,
    M_RELEASE = 1272,
    M_STATUS_A = 1273,
    M_READ_INPUT = 1274,
    M_WRITE_OUTPUT = 1275,
    M_STATUS_B = 1276,
    M_READ_CONFIG = 1277,
    M_SET_INACTIVE = 1278,
    M_READ_INACTIVE = 1279,
};

int32_t g_handle = -1;

uint32_t word(const void *p) { return (uint32_t)(uintptr_t)p; }

int invoke(uint32_t method, const uint32_t *w, uint32_t n)
{
    return kora_kvi_handle_invoke(g_handle, method, w, n);
}

int status(uint32_t method, const uint32_t *w, uint32_t n)
{
    return invoke(method, w, n) < 0 ? -1 : 0;
}

/* A query whose driver result 1 means "true". */
int flag(uint32_t method, uint32_t pin, uint32_t *out)
{
    const uint32_t w[] = {pin};
    int r = invoke(method, w, 1);
    if (r < 0)
        return -1;
    *out = r == 1 ? 1 : 0;
    return 0;
}

}  // namespace

int gpio_kvi_open_register(void)
{
    if (g_handle < 0) {
        int32_t h = kora_kvi_open(GPIO_KVI_DEV, nullptr, 0);
        if (h < 0)
            return -1;
        g_handle = h;
        gpio_kvi_client.kvi_handle = h;
    }
    const uint32_t w[] = {word(&gpio_kvi_client)};
    return status(M_REGISTER, w, 1);
}

int gpio_kvi_id_by_name(const char *name, uint32_t len, uint32_t *id)
{
    const uint32_t w[] = {word(name), len, word(id)};
    return status(M_ID_BY_NAME, w, 3);
}

int gpio_kvi_pin_handle(uint32_t gpio, uint32_t *pin)
{
    const uint32_t w[] = {gpio, word(pin)};
    return status(M_PIN_HANDLE, w, 2);
}

int gpio_kvi_set_config(uint32_t pin, uint32_t cfg)
{
    const uint32_t w[] = {pin, cfg};
    return status(M_SET_CONFIG, w, 2);
}

int gpio_kvi_release(uint32_t pin)
{
    const uint32_t w[] = {pin};
    return status(M_RELEASE, w, 1);
}

int gpio_kvi_status_a(uint32_t pin, uint32_t *on) { return flag(M_STATUS_A, pin, on); }
int gpio_kvi_read_input(uint32_t pin, uint32_t *level) { return flag(M_READ_INPUT, pin, level); }
int gpio_kvi_status_b(uint32_t pin, uint32_t *on) { return flag(M_STATUS_B, pin, on); }

int gpio_kvi_write_output(uint32_t pin, uint32_t level)
{
    const uint32_t w[] = {pin, level};
    return status(M_WRITE_OUTPUT, w, 2);
}

int gpio_kvi_read_config(uint32_t pin, uint32_t *cfg)
{
    const uint32_t w[] = {pin, word(cfg)};
    return status(M_READ_CONFIG, w, 2);
}

int gpio_kvi_set_inactive(uint32_t pin, uint32_t cfg, uint32_t level)
{
    const uint32_t w[] = {pin, cfg, level};
    return status(M_SET_INACTIVE, w, 3);
}

int gpio_kvi_read_inactive(uint32_t pin, uint32_t *cfg, uint32_t *level)
{
    const uint32_t w[] = {pin, word(cfg), word(level)};
    return status(M_READ_INACTIVE, w, 3);
}
