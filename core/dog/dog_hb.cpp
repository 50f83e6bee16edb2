/*
 * Watchdog heartbeat monitor (client "doghb", thread "dog_hb").
 *
 * Start-up calls dog_hb_init() from its init group; threads of any module
 * register with dog_hb_register() to be pinged through their signal object.
 * This first form does not run the monitor yet: init does nothing and
 * registration keeps the clients in one list (newest first).  The
 * watchdog's own work completes these same definitions (the 50 client
 * groups, pings, starvation reports, logs of refused registrations).
 *
 * Locking rule: dog_hb_lock guards the client list; a zero-filled kora
 * mutex is a free one, so it needs no init and registration may come
 * before dog_hb_init().
 */
#include "core/dog/dog_hb.h"

#include <cstring>

#include "core/memheap/malloc.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

namespace {

kora_mutex_t dog_hb_lock;
dog_hb_client *dog_hb_clients;

/* Caller holds dog_hb_lock. */
dog_hb_client *find_by_name(const char *name, size_t len)
{
    for (dog_hb_client *c = dog_hb_clients; c != nullptr; c = c->next) {
        if (strnlen(c->name, DOG_HB_NAME_LEN) == len && memcmp(c->name, name, len) == 0)
            return c;
    }
    return nullptr;
}

}  // namespace

void dog_hb_init(void) {}

dog_hb_client *dog_hb_register(const char *name, uint32_t type, void *signal, uint64_t mask,
                               bool wide)
{
    if (name == nullptr || type == 0 || signal == nullptr || mask == 0)
        return nullptr;
    size_t len = strnlen(name, DOG_HB_NAME_LEN);
    if (len >= DOG_HB_NAME_LEN)
        return nullptr;

    kora_mutex_lock(&dog_hb_lock);
    dog_hb_client *c = find_by_name(name, len);
    if (c != nullptr) {
        kora_mutex_unlock(&dog_hb_lock);
        return c;
    }
    c = (dog_hb_client *)fw_calloc(1, sizeof(*c));
    if (c == nullptr) {
        kora_mutex_unlock(&dog_hb_lock);
        return nullptr;
    }
    memcpy(c->name, name, len);
    c->type = type;
    c->signal = signal;
    c->mask = mask;
    c->wide = wide ? 1 : 0;
    c->next = dog_hb_clients;
    dog_hb_clients = c;
    kora_mutex_unlock(&dog_hb_lock);
    return c;
}
