/*
 * Shared-memory client (smem_kvi_user) on "/dev/smem".
 *
 * smem_init runs from init group 0 on the main thread and opens the driver,
 * but only in the protection domain with process id 2: elsewhere the item
 * table belongs to another domain and every call reports that the driver
 * is not open.  Afterwards any thread allocates or looks up items; the
 * handle is written once before the threads that use it exist and only
 * read afterwards, so no lock is needed.
 *
 * The driver answers twice: the invocation's own result (the call reached
 * it) and api_ret (what it decided).  A refusal in api_ret is an ordinary
 * answer, null to the caller; an invocation that fails means the root
 * domain cannot be trusted any more and stops this domain.
 */
#include "core/smem/smem.h"

#include "core/err/err.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

int32_t smem_handle;

int smem_kvi_user_init(void)
{
    if (kora_process_get_id() != SMEM_KVI_PID)
        return 0;
    if (smem_handle > 0)
        return 0;
    int h = kora_kvi_open("/dev/smem", nullptr, 0);
    if (h < 0)
        return h;
    smem_handle = h;
    return 0;
}

void smem_init(void)
{
    (void)smem_kvi_user_init();
}

static bool smem_open(void)
{
    return smem_handle > 0;
}

/* One call into the driver; only its api_ret comes back. */
static int32_t smem_invoke(uint32_t method, smem_request *req)
{
    int32_t api_ret = -1;
    uint32_t args[2] = {(uint32_t)(uintptr_t)req, (uint32_t)(uintptr_t)&api_ret};
    int kvi_ret = kora_kvi_handle_invoke(smem_handle, method, args, 2);
    if (kvi_ret != 0)
        ERR_FATAL("kora_kvi_handle_invoke failed! smem_type=%d, kvi_ret=%d, api_ret=%s.", req->item,
                  kvi_ret, api_ret);
    return api_ret;
}

static void smem_request_init(smem_request *req, uint32_t item, uint32_t size)
{
    req->host = SMEM_HOST_ANY;
    req->item = (uint16_t)item;
    req->size = size;
    req->addr = 0;
    req->reserved = 0;
}

void *smem_alloc(uint32_t item, uint32_t size)
{
    if (!smem_open() || item > 0xFFFF)
        return nullptr;
    smem_request req;
    smem_request_init(&req, item, size);
    if (smem_invoke(SMEM_KVI_ALLOC, &req) != 0)
        return nullptr;
    return (void *)(uintptr_t)req.addr;
}

void *smem_get_addr(uint32_t item, uint32_t *size)
{
    if (size != nullptr)
        *size = 0;
    if (!smem_open() || item > 0xFFFF || size == nullptr)
        return nullptr;
    smem_request req;
    smem_request_init(&req, item, 0);
    if (smem_invoke(SMEM_KVI_GET_ADDR, &req) != 0)
        return nullptr;
    *size = req.size;
    return (void *)(uintptr_t)req.addr;
}

int32_t smem_alloc_ex(smem_request *req)
{
    if (!smem_open() || req == nullptr)
        return 0;
    return smem_invoke(SMEM_KVI_ALLOC, req);
}

int32_t smem_get_addr_ex(smem_request *req)
{
    if (!smem_open() || req == nullptr)
        return 0;
    return smem_invoke(SMEM_KVI_GET_ADDR, req);
}
