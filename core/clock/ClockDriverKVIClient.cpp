/*
 * Clock driver client (see ClockDriverKVIClient.h).
 *
 * Any thread calls, on a handle of its own; the client holds no state and
 * no lock.  Argument counts are checked here because a wrong count would
 * hand the root domain words the caller never meant to pass.
 */
#include "core/clock/ClockDriverKVIClient.h"

#include <cstring>

#include "kora/kora.h"

namespace {

constexpr uint32_t k_first_method = 256;
constexpr uint32_t k_state_call = 8;
constexpr uint32_t k_list_call = 11;

/* Argument words of each call; clock 11's count varies. */
constexpr uint8_t k_words[CLOCK_DRIVER_CALLS] = {2, 2, 2, 2, 2, 5, 2, 3, 4, 2, 2, 0, 2, 2, 2, 2, 2};

bool count_ok(uint32_t n, uint32_t nwords)
{
    if (n == k_list_call)
        return nwords >= CLOCK_CALL11_MIN_WORDS && nwords <= CLOCK_CALL11_MAX_WORDS;
    return nwords == k_words[n];
}

}  // namespace

int8_t ClockDriver_Open(int32_t *handle_out, const char *client_name)
{
    if (handle_out == nullptr || client_name == nullptr)
        return -2;
    const uint32_t w[2] = {(uint32_t)(uintptr_t)client_name, (uint32_t)std::strlen(client_name)};
    int32_t h = kora_kvi_open(CLOCK_DRIVER_DEV, w, 2);
    if (h < 0)
        return -1;
    *handle_out = h;
    return 0;
}

int8_t ClockDriver_Close(int32_t handle)
{
    return kora_kvi_close(handle) == KORA_EOK ? 0 : -1;
}

int8_t ClockDriver_Call(int32_t handle, uint32_t n, const uint32_t *words, uint32_t nwords)
{
    if (n >= CLOCK_DRIVER_CALLS || words == nullptr || !count_ok(n, nwords))
        return -1;
    if (n != k_state_call)
        return (int8_t)kora_kvi_handle_invoke(handle, k_first_method + n, words, nwords);
    const uint32_t w[5] = {words[0], words[1], words[2], words[3], CLOCK_STATE_RECORD_SIZE};
    return (int8_t)kora_kvi_handle_invoke(handle, k_first_method + n, w, 5);
}
