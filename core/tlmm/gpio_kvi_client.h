/*
 * GPIO driver client: the TLMM driver's calls on the root domain's GPIO
 * driver "/drv/gpio".  Every call returns 0 on success and -1 when the
 * driver's result is negative; values come back through out-pointers (the
 * status queries and the input read report 1 when the driver answers 1).
 */
#pragma once

#include <cstdint>

#define GPIO_KVI_DEV "/drv/gpio"

/* The registration record the driver fills. */
struct gpio_kvi_client_rec {
    uint32_t client_id;
    int32_t kvi_handle;
};
static_assert(sizeof(gpio_kvi_client_rec) == 8, "GPIO client record");

extern gpio_kvi_client_rec gpio_kvi_client;

/* Opens "/drv/gpio" when not open, then registers (1268). */
int gpio_kvi_open_register(void);
int gpio_kvi_id_by_name(const char *name, uint32_t len, uint32_t *id);   /* 1269 */
int gpio_kvi_pin_handle(uint32_t gpio, uint32_t *pin);                    /* 1270 */
int gpio_kvi_set_config(uint32_t pin, uint32_t word);                     /* 1271 */
int gpio_kvi_release(uint32_t pin);                                       /* 1272 */
int gpio_kvi_status_a(uint32_t pin, uint32_t *on);                        /* 1273 */
int gpio_kvi_read_input(uint32_t pin, uint32_t *level);                   /* 1274 */
int gpio_kvi_write_output(uint32_t pin, uint32_t level);                  /* 1275 */
int gpio_kvi_status_b(uint32_t pin, uint32_t *on);                        /* 1276 */
int gpio_kvi_read_config(uint32_t pin, uint32_t *word);                   /* 1277 */
int gpio_kvi_set_inactive(uint32_t pin, uint32_t word, uint32_t level);   /* 1278 */
int gpio_kvi_read_inactive(uint32_t pin, uint32_t *word, uint32_t *level); /* 1279 */
