/*
 * GPIO control of the PCIe-radio image (source platform_gpio): pins of the
 * access point's pin controller (DAL device 0x02000020) configured and
 * driven for the host (the GPIO lists of its capability request) and for
 * the WLAN layer's transmit and receive abort signalling.  The platform
 * context keeps the controller's handle and a table of 12 pins in use.
 *
 * Every failure the pin controller reports is fatal, and so is a
 * thirteenth pin: the callers are the platform's own.  The table changes
 * under the GPIO lock; the DAL calls run on the caller's thread.
 */
#pragma once

#include <cstdint>

#define PLAT_GPIO_DEVICE_ID 0x02000020u

/* A pin request as the platform's callers give it. */
struct plat_gpio_req {
    uint32_t pin;
    uint32_t function;
    uint32_t output;
    uint32_t pull;
    uint32_t drive;
    uint32_t word2;
    uint32_t value; /* initial value of an output */
};

void platform_init_gpio_ctrl(void);
void platform_deinit_gpio_ctrl(void);
uint32_t plat_gpio_attach(const plat_gpio_req *req);
uint32_t platform_gpio_get_entry(uint32_t pin);
void plat_gpio_set_state(uint32_t index, uint32_t value);
void plat_gpio_release(uint32_t index);
void plat_gpio_set_output(uint32_t pin, uint32_t value);
/* Configures the pin of each packed word (bits 24-31 pin, 14-17 function,
 * 21 output, 12-13 pull, 18-20 drive, 0 value) and releases its entry. */
void plat_gpio_apply_list(const uint32_t *words, uint32_t count);
/* The fixed list the host's feature bit 0 asks for. */
extern const uint32_t plat_gpio_fixed_list[4];
