/*
 * K2 thread-local keys of the Kora user library.
 *
 * The firmware creates a few keys at start (the C library's per-thread
 * state, per-thread log context) and reads and writes its value on each
 * thread; a key's destructor runs for each thread that ends with a non-null
 * value.
 *
 * On the target the kernel keeps a per-thread table; here a key is a slot
 * of g_destructors with its generation in kora_tls_key_gen, a thread's
 * values live in the thread-local array kora_tls_values (kora.h reads both
 * in line).  A stand-in thread runs the destructors as its entry ends
 * (returning or through kora_thread_exit), before its end mark; for any
 * other thread one host thread-specific key runs them when it ends.  A key's generation changes
 * when it is deleted, so a value stored under a deleted key is never seen
 * again, even if the slot is reused.
 *
 * Locking: g_lock guards creation, deletion and destructors of the keys; a
 * key's generation is odd while the key exists and is read without the lock
 * (get and set are frequent); a thread's own values need no lock.
 */
#include <pthread.h>

#include <mutex>

#include "kora/kora.h"
#include "kora/kora_internal.h"

__thread kora_tls_value_t kora_tls_values[KORA_TLS_MAX_KEYS];
uint32_t kora_tls_key_gen[KORA_TLS_MAX_KEYS];

namespace {

constexpr int MAX_KEYS = KORA_TLS_MAX_KEYS;
constexpr int DESTRUCTOR_ROUNDS = 4; /* as POSIX: destructors may set values again */

std::mutex g_lock;
void (*g_destructors[MAX_KEYS])(void *);

pthread_key_t g_exit_key;
pthread_once_t g_exit_once = PTHREAD_ONCE_INIT;

/* The key's generation when it exists, else 0. */
uint32_t live_gen(kora_tls_key_t key)
{
    if (key < 0 || key >= MAX_KEYS)
        return 0;
    uint32_t gen = __atomic_load_n(&kora_tls_key_gen[key], __ATOMIC_ACQUIRE);
    return (gen & 1) ? gen : 0;
}

void run_destructors(void *)
{
    for (int round = 0; round < DESTRUCTOR_ROUNDS; ++round) {
        bool any = false;
        for (int k = 0; k < MAX_KEYS; ++k) {
            const void *v = kora_tls_values[k].value;
            if (v == nullptr)
                continue;
            kora_tls_values[k].value = nullptr;
            void (*dtor)(void *) = nullptr;
            {
                std::lock_guard<std::mutex> g(g_lock);
                if (live_gen(k) != 0 && live_gen(k) == kora_tls_values[k].gen)
                    dtor = g_destructors[k];
            }
            if (dtor != nullptr) {
                dtor(const_cast<void *>(v));
                any = true;
            }
        }
        if (!any)
            return;
    }
}

void make_exit_key() { pthread_key_create(&g_exit_key, run_destructors); }

}  // namespace

void kora_internal::tls_thread_end(void) { run_destructors(nullptr); }

int kora_tls_create_key(kora_tls_key_t *key, void (*destructor)(void *))
{
    if (key == nullptr)
        return KORA_EINVAL;
    pthread_once(&g_exit_once, make_exit_key);
    std::lock_guard<std::mutex> g(g_lock);
    for (int k = 0; k < MAX_KEYS; ++k) {
        if (kora_tls_key_gen[k] & 1)
            continue;
        g_destructors[k] = destructor;
        __atomic_store_n(&kora_tls_key_gen[k], kora_tls_key_gen[k] + 1, __ATOMIC_RELEASE);
        *key = k;
        return KORA_EOK;
    }
    return KORA_ENOMEM;
}

int kora_tls_set_specific(kora_tls_key_t key, const void *value)
{
    uint32_t gen = live_gen(key);
    if (gen == 0)
        return KORA_EINVAL;
    /* Any non-null value arms the thread's end-of-thread destructor run. */
    if (value != nullptr && pthread_getspecific(g_exit_key) == nullptr)
        pthread_setspecific(g_exit_key, reinterpret_cast<void *>(1));
    kora_tls_values[key].value = value;
    kora_tls_values[key].gen = gen;
    return KORA_EOK;
}

int kora_tls_delete_key(kora_tls_key_t key)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (live_gen(key) == 0)
        return KORA_EINVAL;
    /* As POSIX: no destructor runs for the values still stored. */
    g_destructors[key] = nullptr;
    __atomic_store_n(&kora_tls_key_gen[key], kora_tls_key_gen[key] + 1, __ATOMIC_RELEASE);
    return KORA_EOK;
}
