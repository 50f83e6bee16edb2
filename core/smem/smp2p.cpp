/*
 * SMP2P client on "/dev/smp2p".
 *
 * Init group 0 calls smp2p_init on the main thread; later users (the UMAC
 * recovery raises the spare interrupt) call the operations from their own
 * threads.  Only the protection domain with process id 2 opens the driver;
 * elsewhere every operation answers SMP2P_STATUS_NOT_INIT.  Results are
 * the driver's, unchanged.
 *
 * Locking: smp2p_lock guards smp2p_users and the opening and closing of
 * smp2p_handle.  The operations read the handle without it, as a word; a
 * deinit racing an operation is the caller's error, and the kernel then
 * refuses the stale handle rather than crash.
 */
#include "core/smem/smp2p.h"

#include "core/startup/init_fns.h"
#include "kora/kora.h"

int32_t smp2p_handle = -1;
uint32_t smp2p_users;
static kora_mutex_t smp2p_lock;

static int32_t smp2p_current_handle(void)
{
    return __atomic_load_n(&smp2p_handle, __ATOMIC_ACQUIRE);
}

int smp2p_kvi_user_init(void)
{
    if (kora_process_get_id() != SMP2P_KVI_PID)
        return 0;
    kora_mutex_lock(&smp2p_lock);
    int rc = 0;
    if (smp2p_users == 0) {
        int h = kora_kvi_open("/dev/smp2p", nullptr, 0);
        if (h < 0)
            rc = h;
        else
            __atomic_store_n(&smp2p_handle, h, __ATOMIC_RELEASE);
    }
    if (rc == 0)
        smp2p_users++;
    kora_mutex_unlock(&smp2p_lock);
    return rc;
}

void smp2p_init(void)
{
    (void)smp2p_kvi_user_init();
}

int smp2p_deinit(void)
{
    kora_mutex_lock(&smp2p_lock);
    int rc = SMP2P_STATUS_SUCCESS;
    if (smp2p_users == 0) {
        rc = SMP2P_STATUS_NOT_INIT;
    } else if (--smp2p_users == 0) {
        rc = kora_kvi_close(smp2p_current_handle());
        __atomic_store_n(&smp2p_handle, -1, __ATOMIC_RELEASE);
    }
    kora_mutex_unlock(&smp2p_lock);
    return rc;
}

static int smp2p_invoke(uint32_t method, const uint32_t *args, uint32_t nargs)
{
    int32_t h = smp2p_current_handle();
    if (h < 0)
        return SMP2P_STATUS_NOT_INIT;
    return kora_kvi_handle_invoke(h, method, args, nargs);
}

/* Length of name with its terminator, or 0 when it does not fit an entry. */
static uint32_t smp2p_name_len(const char *name)
{
    if (name == nullptr)
        return 0;
    for (uint32_t n = 0; n < SMP2P_NAME_STRING_LEN; n++)
        if (name[n] == '\0')
            return n == 0 ? 0 : n + 1;
    return 0;
}

static int smp2p_named(uint32_t method, uint32_t *entry, uint32_t remote_host, const char *name)
{
    if (smp2p_current_handle() < 0)
        return SMP2P_STATUS_NOT_INIT;
    uint32_t len = smp2p_name_len(name);
    if (entry == nullptr || len == 0)
        return SMP2P_STATUS_INVALID_PARAM;
    uint32_t args[4] = {(uint32_t)(uintptr_t)entry, remote_host, (uint32_t)(uintptr_t)name, len};
    return smp2p_invoke(method, args, 4);
}

int smp2p_create(uint32_t *entry, uint32_t remote_host, const char *name)
{
    return smp2p_named(SMP2P_KVI_CREATE, entry, remote_host, name);
}

int smp2p_register(uint32_t *entry, uint32_t remote_host, const char *name)
{
    return smp2p_named(SMP2P_KVI_REGISTER, entry, remote_host, name);
}

int smp2p_write(uint32_t entry, uint32_t value)
{
    uint32_t args[4] = {entry, 0xFFFFFFFFu, value, 0};
    return smp2p_invoke(SMP2P_KVI_MODIFY, args, 4);
}

int smp2p_modify(uint32_t entry, uint32_t clear_mask, uint32_t set_mask)
{
    uint32_t args[4] = {entry, clear_mask, set_mask, 0};
    return smp2p_invoke(SMP2P_KVI_MODIFY, args, 4);
}

int smp2p_modify_ex(uint32_t entry, uint32_t clear_mask, uint32_t set_mask, uint32_t flags)
{
    uint32_t args[4] = {entry, clear_mask, set_mask, flags};
    return smp2p_invoke(SMP2P_KVI_MODIFY, args, 4);
}

int smp2p_read(uint32_t entry, uint32_t *value)
{
    uint32_t args[2] = {entry, (uint32_t)(uintptr_t)value};
    return smp2p_invoke(SMP2P_KVI_READ, args, 2);
}

int smp2p_wait(uint32_t entry)
{
    int32_t sig = -1;
    uint32_t args[2] = {entry, (uint32_t)(uintptr_t)&sig};
    int rc = smp2p_invoke(SMP2P_KVI_WAIT, args, 2);
    if (rc != 0)
        return rc;
    uint32_t mask = SMP2P_WAIT_MASK;
    (void)kora_kvi_handle_invoke(sig, KORA_KVI_SIG_WAIT, &mask, 1);
    (void)kora_kvi_handle_invoke(sig, KORA_KVI_SIG_CLEAR, &mask, 1);
    return SMP2P_STATUS_SUCCESS;
}

int smp2p_send_ipc_spare_int(uint32_t spare_int)
{
    return smp2p_invoke(SMP2P_KVI_SPARE_INT, &spare_int, 1);
}

int smp2p_unsupported(void)
{
    return SMP2P_STATUS_FAILURE;
}
