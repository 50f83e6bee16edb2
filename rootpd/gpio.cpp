/*
 * "/drv/gpio": the root domain's GPIO driver, as the image's TLMM driver
 * reaches it through KVI (methods in gpio.h).
 *
 * The real driver owns the pin multiplexer and arbitrates pins between
 * domains; this stand-in keeps each pin's configuration, levels and status
 * flags in memory, records every call, and lets tests make a method fail.
 * Any thread calls; g_lock guards everything, and out-words are written
 * under it (the caller waits for the result anyway).
 */
#include "rootpd/gpio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t k_name_max = 64;
constexpr uint32_t k_id_pin_shift = 6;

/* The driver's state is never destroyed: image threads may still call in
 * while the process exits. */
std::mutex &g_lock = *new std::mutex;
rootpd_gpio_state &g_state = *new rootpd_gpio_state;
rootpd_gpio_pin g_pins[ROOTPD_GPIO_PINS];
std::map<uint32_t, int> &g_fail = *new std::map<uint32_t, int>;
std::map<std::string, uint32_t> &g_names = *new std::map<std::string, uint32_t>;
int g_open_result = 0;
uint32_t g_next_client = 1;

uint32_t *word_at(uint32_t a) { return reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(a)); }

bool put_word(uint32_t addr, uint32_t v)
{
    if (addr == 0)
        return false;
    std::memcpy(word_at(addr), &v, sizeof v);
    return true;
}

/* The pin of a pin handle, or -1. */
int pin_of(uint32_t handle)
{
    if (handle < rootpd_gpio_pin_handle(0) || handle >= rootpd_gpio_pin_handle(ROOTPD_GPIO_PINS))
        return -1;
    return static_cast<int>(handle - rootpd_gpio_pin_handle(0));
}

int id_by_name(const uint32_t *a)
{
    if (a[0] == 0 || a[2] == 0)
        return -1;
    const char *p = reinterpret_cast<const char *>(static_cast<uintptr_t>(a[0]));
    std::string name(p, strnlen(p, a[1] < k_name_max ? a[1] : k_name_max));
    unsigned n = 0;
    char tail = 0;
    auto it = g_names.find(name);
    if (it != g_names.end())
        n = it->second;
    else if (std::sscanf(name.c_str(), "gpio%u%c", &n, &tail) != 1 || n >= ROOTPD_GPIO_PINS)
        return -1;
    return put_word(a[2], n << k_id_pin_shift) ? 0 : -1;
}

/* Methods that work on a pin: a[0] is its handle. */
int pin_method(uint32_t method, const uint32_t *a, uint32_t nargs)
{
    int n = pin_of(a[0]);
    if (n < 0)
        return -1;
    rootpd_gpio_pin &p = g_pins[n];
    switch (method) {
    case GPIO_KVI_SET_CONFIG:
        if (nargs < 2)
            return -1;
        p.config = a[1];
        return 0;
    case GPIO_KVI_RELEASE:
        p.releases++;
        return 0;
    case GPIO_KVI_STATUS_A:
        return p.status_a ? 1 : 0;
    case GPIO_KVI_STATUS_B:
        return p.status_b ? 1 : 0;
    case GPIO_KVI_READ_INPUT:
        return p.input ? 1 : 0;
    case GPIO_KVI_WRITE_OUTPUT:
        if (nargs < 2)
            return -1;
        p.output = a[1];
        return 0;
    case GPIO_KVI_READ_CONFIG:
        return nargs >= 2 && put_word(a[1], p.config) ? 0 : -1;
    case GPIO_KVI_SET_INACTIVE:
        if (nargs < 3)
            return -1;
        p.inactive_config = a[1];
        p.inactive_level = a[2];
        return 0;
    case GPIO_KVI_READ_INACTIVE:
        if (nargs < 3 || a[1] == 0 || a[2] == 0)
            return -1;
        put_word(a[1], p.inactive_config);
        put_word(a[2], p.inactive_level);
        return 0;
    default:
        return KORA_ENOTSUP;
    }
}

int gpio_open(void **ctx, const uint32_t *, uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_open_result < 0)
        return g_open_result;
    g_state.opens++;
    *ctx = nullptr;
    return KORA_EOK;
}

int gpio_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state.calls.push_back({method, std::vector<uint32_t>(args, args + nargs)});
    auto f = g_fail.find(method);
    if (f != g_fail.end())
        return f->second;
    if (nargs < 1)
        return -1;
    switch (method) {
    case GPIO_KVI_REGISTER:
        return put_word(args[0], g_next_client++) ? 0 : -1;
    case GPIO_KVI_ID_BY_NAME:
        return nargs < 3 ? -1 : id_by_name(args);
    case GPIO_KVI_PIN_HANDLE:
        if (nargs < 2 || args[0] >= ROOTPD_GPIO_PINS)
            return -1;
        return put_word(args[1], rootpd_gpio_pin_handle(args[0])) ? 0 : -1;
    default:
        return pin_method(method, args, nargs);
    }
}

void gpio_close(void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state.closes++;
}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_gpio = {"/drv/gpio", gpio_open, gpio_invoke, gpio_close, true};

rootpd_gpio_state rootpd_gpio_state_get(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_state;
}

void rootpd_gpio_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state = {};
    for (auto &p : g_pins)
        p = {};
    g_fail.clear();
    g_names.clear();
    g_open_result = 0;
}

rootpd_gpio_pin rootpd_gpio_pin_get(uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    return n < ROOTPD_GPIO_PINS ? g_pins[n] : rootpd_gpio_pin{};
}

void rootpd_gpio_pin_set(uint32_t n, const rootpd_gpio_pin &p)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (n < ROOTPD_GPIO_PINS)
        g_pins[n] = p;
}

void rootpd_gpio_set_result(uint32_t method, int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (r == 0)
        g_fail.erase(method);
    else
        g_fail[method] = r;
}

void rootpd_gpio_set_open_result(int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_open_result = r;
}

void rootpd_gpio_add_name(const std::string &name, uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_names[name] = n;
}
