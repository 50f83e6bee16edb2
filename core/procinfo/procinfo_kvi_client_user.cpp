/*
 * Process-information client (see procinfo.h).
 *
 * Start-up calls procinfo_init() on the initial thread, once (an atomic
 * flag keeps a second call out); procinfo_set/get run on their callers'
 * threads.  The cache is not locked: its writers are start-up and the
 * callers of procinfo_set, which the system never runs at once.  What must
 * never fail: the open at start-up, which is fatal.
 */
#include "core/procinfo/procinfo.h"

#include <atomic>
#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/err/err.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

procinfo_cache procinfo_info;
int32_t procinfo_handle = -1;

namespace {

constexpr uint32_t k_types = 3;
constexpr uint32_t k_type_reserved = 3;
constexpr uint32_t k_type_thread = 1;
constexpr uint32_t MSG_LEGACY_ERROR = 0x8;

std::atomic<uint32_t> g_started{0};

const msg_const k_bad_args = {(uint16_t)__LINE__,
                              MSG_SSID_WLAN,
                              MSG_LEGACY_ERROR,
                              "procinfo_kvi_client_user:WLAN:Incorrect name type/NULL or empty dest buffer"};
const msg_const k_wrong_type = {
    (uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_ERROR, "procinfo_kvi_client_user:WLAN:Wrong name type"};
const msg_const k_copy_failed = {
    (uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_ERROR, "procinfo_kvi_client_user:WLAN:strlcpy failed"};

/* Bounded copy that always terminates; returns the characters copied. */
size_t copy_name(char *dst, const char *src, size_t size)
{
    if (size == 0)
        return 0;
    size_t n = 0;
    for (; n + 1 < size && src[n] != '\0'; n++)
        dst[n] = src[n];
    dst[n] = '\0';
    return n;
}

int8_t call(uint32_t op, uint32_t type, const void *data, uint32_t length)
{
    const uint32_t w[] = {op, type, (uint32_t)(uintptr_t)data, length};
    return (int8_t)kora_kvi_handle_invoke(procinfo_handle, PROCINFO_METHOD, w, 4);
}

void own_thread_name(char *buf, size_t size)
{
    if (kora_thread_name_by_id(kora_thread_get_id(), buf, size) != KORA_EOK)
        buf[0] = '\0';
    buf[size - 1] = '\0';
}

}  // namespace

void procinfo_init(void)
{
    uint32_t expected = 0;
    if (!g_started.compare_exchange_strong(expected, 1))
        return;
    int32_t h = kora_kvi_open(PROCINFO_DEV, nullptr, 0);
    if (h < 0)
        ERR_FATAL("User procinfo_kvi_client_init failed", 0, 0, 0);
    procinfo_handle = h;
    procinfo_info.pid = (uint32_t)kora_process_get_id();
    own_thread_name(procinfo_info.names[k_type_thread], PROCINFO_NAME_LEN);
}

int8_t procinfo_set(uint32_t op, uint32_t type, const char *data, uint32_t length)
{
    if (op > 2 || type > 2 || data == nullptr)
        return -2;
    int8_t r = call(op, type, data, length);
    /* Type 1 is the start-up thread's name, kept as start-up read it; a
     * value the driver refused is not cached as if it had been taken. */
    if (type == k_type_thread || r != 0)
        return r;
    char *name = procinfo_info.names[type];
    if (op == 1) {
        /* The caller's data may lack a terminator within length. */
        size_t n = length < PROCINFO_NAME_LEN - 1 ? length : PROCINFO_NAME_LEN - 1;
        size_t k = 0;
        for (; k < n && data[k] != '\0'; k++)
            name[k] = data[k];
        name[k] = '\0';
    } else if (op == 2) {
        call(0, type, name, PROCINFO_NAME_LEN);
        name[PROCINFO_NAME_LEN - 1] = '\0';
    }
    return r;
}

int procinfo_get(uint32_t type, char *buf, uint32_t length)
{
    if (type > k_types || buf == nullptr || length == 0) {
        diag_msg_send_n(&k_bad_args, 0);
        return -2;
    }
    if (type == k_type_reserved) {
        diag_msg_send_n(&k_wrong_type, 0);
        return -4;
    }
    const char *name = procinfo_info.names[type];
    if (name[0] != '\0') {
        if (copy_name(buf, name, length) == 0) {
            diag_msg_send_n(&k_copy_failed, 0);
            return -1;
        }
        return 0;
    }
    if (type != k_type_thread)
        return -1;
    own_thread_name(buf, length);
    return 0;
}

int8_t procinfo_deinit(void)
{
    return (int8_t)kora_kvi_close(procinfo_handle);
}
