/*
 * Stand-in of the root domain's GPIO driver "/drv/gpio", and what tests see
 * of it.
 *
 * The image's TLMM driver opens it once, registers (1268) and then works on
 * pins through pin handles (1270).  Argument words of each method:
 *   1268 {client record address}: fills the record's client id
 *   1269 {name address, name length, id out address}: "gpio<n>" or a name
 *        a test added; the id holds the pin in bits 6-13
 *   1270 {GPIO number, pin handle out address}
 *   1271 {pin, configuration word}    1272 {pin}
 *   1273 {pin} and 1276 {pin}: 1 or 0 (the pin's two status flags)
 *   1274 {pin}: the input level       1275 {pin, level}
 *   1277 {pin, word out address}      1278 {pin, word, level}
 *   1279 {pin, word out address, level out address}
 * Results are 0 (or the value named) on success and -1 for an unknown pin
 * handle, name or short argument list.  The real driver programs the pin
 * multiplexer; this one keeps every pin's state in memory.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rootpd/rootpd.h"

/* The driver's descriptor, listed in the registry's table. */
extern const rootpd_driver rootpd_gpio;

enum : uint32_t {
    GPIO_KVI_REGISTER = 1268,
    GPIO_KVI_ID_BY_NAME = 1269,
    GPIO_KVI_PIN_HANDLE = 1270,
    GPIO_KVI_SET_CONFIG = 1271,
    GPIO_KVI_RELEASE = 1272,
    GPIO_KVI_STATUS_A = 1273,
    GPIO_KVI_READ_INPUT = 1274,
    GPIO_KVI_WRITE_OUTPUT = 1275,
    GPIO_KVI_STATUS_B = 1276,
    GPIO_KVI_READ_CONFIG = 1277,
    GPIO_KVI_SET_INACTIVE = 1278,
    GPIO_KVI_READ_INACTIVE = 1279,
};
constexpr uint32_t ROOTPD_GPIO_PINS = 256;
/* Pin handle of GPIO number n. */
constexpr uint32_t rootpd_gpio_pin_handle(uint32_t n) { return 0x1000 + n; }

struct rootpd_gpio_pin {
    uint32_t config = 0;
    uint32_t output = 0;
    uint32_t input = 0;
    uint32_t inactive_config = 0;
    uint32_t inactive_level = 0;
    uint32_t status_a = 0, status_b = 0;
    uint32_t releases = 0;
};

struct rootpd_gpio_call {
    uint32_t method;
    std::vector<uint32_t> args;
};

struct rootpd_gpio_state {
    uint32_t opens = 0;
    uint32_t closes = 0;
    std::vector<rootpd_gpio_call> calls;
};

rootpd_gpio_state rootpd_gpio_state_get(void);
/* Forgets the record, every pin's state, added names and failures. */
void rootpd_gpio_reset(void);
rootpd_gpio_pin rootpd_gpio_pin_get(uint32_t n);
void rootpd_gpio_pin_set(uint32_t n, const rootpd_gpio_pin &p);
/* Every call of method fails with r (0: the method works again). */
void rootpd_gpio_set_result(uint32_t method, int r);
/* A negative value makes every open fail with it. */
void rootpd_gpio_set_open_result(int r);
/* Names the id of GPIO n for method 1269 (beside the built-in "gpio<n>"). */
void rootpd_gpio_add_name(const std::string &name, uint32_t n);
