/*
 * GPIO control of the PCIe-radio image (see platform_gpio.h).
 *
 * The DAL handle selects one of two method layouts: a handle with bit 0
 * set uses slots 10 (configure), 11 (get pin) and 10 with id 13 (write), a
 * plain handle slots 9 (configure), 16 (get pin) and 13 (write).
 */
#include "pcie_radio/platform/platform_gpio.h"

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/platform_ctx.h"

const uint32_t plat_gpio_fixed_list[4] = {0x240C1000u, 0x250C1000u, 0x270C1000u, 0x370C1000u};

namespace {

typedef DALResult cfg_fn(uint32_t dom, DalDeviceHandle *h, uint32_t word, uint32_t enable);
typedef DALResult get_fn(uint32_t dom, DalDeviceHandle *h, uint32_t pin, uint32_t *word);
typedef DALResult out_fn(uint32_t dom, DalDeviceHandle *h, uint32_t word, uint32_t level);
typedef DALResult out_id_fn(uint32_t dom, DalDeviceHandle *h, uint32_t id, uint32_t word, uint32_t level);

[[noreturn]] void gpio_assert(const char *function, uint32_t line)
{
    cmnos_assert_fail("platform_gpio", function, line);
}

bool alt_layout(void) { return (reinterpret_cast<uintptr_t>(plat_ctx.gpio_handle) & 1u) != 0; }

DalDeviceHandle *handle(void) { return DalDevice_Handle(plat_ctx.gpio_handle); }

uint32_t pin_of(uint32_t cfg) { return (cfg >> 4) & 0x3FFu; }

uint32_t pack(const plat_gpio_req *r)
{
    return (r->function & 0xFu) | ((r->pin & 0x3FFu) << 4) | ((r->output & 1u) << 14) | ((r->pull & 3u) << 15) |
           ((r->drive & 0xFu) << 17);
}

void check_index(uint32_t index, const char *function, uint32_t line)
{
    if (index >= PLAT_GPIO_ENTRIES || !plat_ctx.gpio[index].in_use)
        gpio_assert(function, line);
}

}  // namespace

void platform_init_gpio_ctrl(void)
{
    kora_mutex_init(&plat_ctx.gpio_lock);
    if (DAL_DeviceAttach(PLAT_GPIO_DEVICE_ID, &plat_ctx.gpio_handle) != DAL_SUCCESS || plat_ctx.gpio_handle == nullptr)
        gpio_assert("platform_init_gpio_ctrl", 149);
}

void platform_deinit_gpio_ctrl(void)
{
    for (uint32_t i = 0; i < PLAT_GPIO_ENTRIES; i++) {
        if (plat_ctx.gpio[i].in_use)
            plat_gpio_release(i);
    }
    if (plat_ctx.gpio_handle == nullptr)
        return;
    if (DAL_DeviceDetach(handle()) != DAL_SUCCESS)
        gpio_assert("platform_deinit_gpio_ctrl", 190);
    plat_ctx.gpio_handle = nullptr;
}

uint32_t platform_gpio_get_entry(uint32_t pin)
{
    kora_mutex_lock(&plat_ctx.gpio_lock);
    for (uint32_t i = 0; i < PLAT_GPIO_ENTRIES; i++) {
        if (plat_ctx.gpio[i].in_use && pin_of(plat_ctx.gpio[i].cfg) == pin) {
            kora_mutex_unlock(&plat_ctx.gpio_lock);
            return i;
        }
    }
    uint32_t i = 0;
    while (i < PLAT_GPIO_ENTRIES && plat_ctx.gpio[i].in_use)
        i++;
    if (i == PLAT_GPIO_ENTRIES)
        gpio_assert("platform_gpio_get_entry", 238);
    plat_ctx.gpio[i] = {(pin & 0x3FFu) << 4, 0, 1};
    plat_ctx.gpio_used++;
    kora_mutex_unlock(&plat_ctx.gpio_lock);
    uint32_t word = 0;
    DALResult r = alt_layout() ? DalDevice_Slot<get_fn>(handle(), 11)(DAL_CALLER_LOCAL, handle(), pin, &word)
                               : DalDevice_Slot<get_fn>(handle(), 16)(DAL_CALLER_LOCAL, handle(), pin, &word);
    if (r != DAL_SUCCESS)
        gpio_assert("platform_gpio_get_entry", 232);
    return i;
}

uint32_t plat_gpio_attach(const plat_gpio_req *req)
{
    uint32_t cfg = pack(req);
    uint32_t index = platform_gpio_get_entry(req->pin);
    plat_ctx.gpio[index].cfg = cfg;
    plat_ctx.gpio[index].word2 = req->word2;
    DALResult r = DalDevice_Slot<cfg_fn>(handle(), alt_layout() ? 10 : 9)(DAL_CALLER_LOCAL, handle(), cfg, 1);
    if (r != DAL_SUCCESS)
        gpio_assert("plat_gpio_attach", 278);
    if (req->output)
        plat_gpio_set_state(index, req->value);
    return index;
}

void plat_gpio_set_state(uint32_t index, uint32_t value)
{
    check_index(index, "plat_gpio_set_state", 310);
    uint32_t cfg = plat_ctx.gpio[index].cfg;
    DALResult r = alt_layout() ? DalDevice_Slot<out_id_fn>(handle(), 10)(DAL_CALLER_LOCAL, handle(), 13, cfg, value)
                               : DalDevice_Slot<out_fn>(handle(), 13)(DAL_CALLER_LOCAL, handle(), cfg, value);
    if (r != DAL_SUCCESS)
        gpio_assert("plat_gpio_set_state", 310);
}

void plat_gpio_release(uint32_t index)
{
    if (index >= PLAT_GPIO_ENTRIES)
        return;
    kora_mutex_lock(&plat_ctx.gpio_lock);
    if (plat_ctx.gpio[index].in_use) {
        plat_ctx.gpio[index] = {};
        plat_ctx.gpio_used--;
    }
    kora_mutex_unlock(&plat_ctx.gpio_lock);
}

void plat_gpio_set_output(uint32_t pin, uint32_t value)
{
    for (uint32_t i = 0; i < PLAT_GPIO_ENTRIES; i++) {
        const plat_gpio_entry &e = plat_ctx.gpio[i];
        if (!e.in_use || pin_of(e.cfg) != pin)
            continue;
        if (!(e.cfg & (1u << 14))) {
            PCIE_LOG(0, 5, "ERR: setting output for input GPIO %d", pin);
            return;
        }
        plat_gpio_set_state(i, value);
        return;
    }
}

void plat_gpio_apply_list(const uint32_t *words, uint32_t count)
{
    for (uint32_t k = 0; k < count; k++) {
        uint32_t w = words[k];
        plat_gpio_req r = {w >> 24, (w >> 14) & 0xFu, (w >> 21) & 1u, (w >> 12) & 3u, (w >> 18) & 7u, 0, w & 1u};
        plat_gpio_release(plat_gpio_attach(&r));
    }
}
