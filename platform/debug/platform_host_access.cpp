/*
 * Host register and memory access ("breldiag"): requests 0x30 (read) and
 * 0x31 (write) of the firmware service, from the host's debugging tools.
 *
 * The service's dispatcher calls the request handlers on the platform
 * thread.  A handler checks the request, resolves the address space and
 * runs the access, then answers.  Memory types up to 63 name a register
 * offset in the WLSX window (0xE5000000 | offset); any other memory type
 * names an address, which must lie inside one range of the access
 * whitelist (the rows of the memory-region table, and what was added).
 * Reads of memory type 0x44 and 0x41 answer the region count and the
 * region rows' first words without touching any address.
 *
 * Everything the host sends is untrusted: an offset that the register mask
 * would cut, a range outside the whitelist or a range that is not memory
 * this image can reach is refused with error 1; nothing the host sends
 * reaches an address unchecked.  Registers are reached through hwio, one
 * word at a time; memory with word copies.
 *
 * Register accesses are safe on WLAN thread 1 (the real-time thread).  Once
 * that thread exists the access is posted to it as message 42 and the
 * platform thread waits for its completion on a signal object of its own
 * (not the platform thread's signal object, whose bit 0 is the service's
 * event: a host message arriving meanwhile must neither end the wait early
 * nor be lost).  Before the WLAN threads exist the access runs in place.
 * Only one access is outstanding: the platform thread serves one request
 * at a time.
 */
#include "platform/debug/platform_host_access.h"
#include "platform/debug/platform_host_access_testing.h"

#include <cstring>

#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/platform_image_slot.h"
#include "platform/platform_reg_base.h"
#include "platform/service/zeph_plat_handlers.h"
#include "platform/service/zeph_platform.h"

#define PLAT_BRELDIAG_LOG_MODULE 0
#define PLAT_BRELDIAG_LOG_LEVEL 4

namespace {

constexpr uint32_t k_wlsx_size = 0x1100000u;
constexpr uint32_t k_done_bit = 1u;

/* The access record handed to thread 1. */
struct breldiag_access {
    uint32_t kind;
    uint32_t mem_type;
    uint32_t addr;
    uint32_t len;
    uint8_t *data;
    int32_t result;
};

struct white_list_ent {
    uint32_t valid;
    uint32_t start;
    uint32_t end;
};

struct white_list {
    white_list_ent ent[PLAT_BRELDIAG_WHITE_LIST_SIZE];
    uint32_t initialised;
};

white_list g_wl;
breldiag_access g_access;
kora_signal_t g_done;
bool g_done_ready;

/* As large as the largest read: kept here, not on the platform thread's
 * stack. */
wlfw_athdiag_read_resp_msg g_read_resp;

/* ---- whitelist ----------------------------------------------------------------- */

bool wl_has(uint32_t start, uint32_t end)
{
    for (const white_list_ent &e : g_wl.ent) {
        if (e.valid && e.start == start && e.end == end)
            return true;
    }
    return false;
}

/* Takes in the region rows not yet listed: rows are set as the host gives
 * its memory, after the first access may already have happened. */
void wl_sync_rows(void)
{
    if (!g_wl.initialised) {
        g_wl.initialised = 1;
        plat_ctx.whitelist_enabled = 1;
    }
    for (const mem_region &r : mem_region_tbl) {
        uint32_t end = r.vaddr + r.size;
        if (r.size == 0 || wl_has(r.vaddr, end))
            continue;
        plat_breldiag_white_list_add(r.vaddr, end);
    }
}

bool in_range(uint64_t base, uint64_t end, uint64_t a, uint64_t n) { return a >= base && a + n <= end; }

bool in_wlsx(uint32_t addr, uint32_t len)
{
    return in_range(PLAT_BRELDIAG_REG_BASE, (uint64_t)PLAT_BRELDIAG_REG_BASE + k_wlsx_size, addr, len);
}

/* Memory the image reaches: a mapping of its own, or host memory. */
bool is_memory(uint32_t addr, uint32_t len)
{
    uint32_t pa = 0, left = 0;
    if (kora_mem_mapping_query(addr, &pa, &left) == KORA_EOK && left >= len)
        return true;
    uint32_t base = 0, size = 0;
    return kora_mem_named_region("HOST_MEMORY_WINDOW", &base, &size) == KORA_EOK &&
           in_range(base, (uint64_t)base + size, addr, len);
}

/* ---- the access ----------------------------------------------------------------- */

uint32_t access_words(uint32_t len) { return len / 4 != 0 ? len / 4 : 1; }

/* Registers of the window (unless the image mapped memory there) go
 * through hwio; so does all of an attached radio's register space, which
 * is reachable only as registers. */
bool via_hwio(uint32_t addr, uint32_t bytes)
{
    if (plat_in_attached_space(addr, bytes))
        return true;
    uint32_t pa = 0, left = 0;
    return in_wlsx(addr, bytes) && !(kora_mem_mapping_query(addr, &pa, &left) == KORA_EOK && left >= bytes);
}

void access_do(breldiag_access *a)
{
    uint32_t words = access_words(a->len);
    if (a->kind == PLAT_BRELDIAG_READ && a->mem_type == PLAT_BRELDIAG_MEM_TYPE_REGION_COUNT) {
        uint32_t v = PLAT_BRELDIAG_REGION_COUNT;
        memcpy(a->data, &v, 4);
        a->result = 4;
        return;
    }
    if (a->kind == PLAT_BRELDIAG_READ && a->mem_type == PLAT_BRELDIAG_MEM_TYPE_REGION_TABLE) {
        uint32_t n = words < MEM_REGION_TBL_ROWS ? words : MEM_REGION_TBL_ROWS;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t v = mem_region_tbl[i].vaddr;
            memcpy(a->data + 4 * i, &v, 4);
        }
        a->result = (int32_t)(n * 4);
        return;
    }
    bool hw = via_hwio(a->addr, words * 4);
    if (a->kind == PLAT_BRELDIAG_READ) {
        for (uint32_t i = 0; i < words; i++) {
            uint32_t v;
            if (hw)
                v = hwio_read(a->addr + 4 * i);
            else
                memcpy(&v, reinterpret_cast<const void *>((uintptr_t)(a->addr + 4 * i)), 4);
            memcpy(a->data + 4 * i, &v, 4);
        }
        a->result = (int32_t)(words * 4);
        return;
    }
    if (a->addr == 0) {
        a->result = -1;
        return;
    }
    if (a->len < 4) {
        a->result = 0;
        return;
    }
    for (uint32_t i = 0; i < words; i++) {
        uint32_t v;
        memcpy(&v, a->data + 4 * i, 4);
        if (hw)
            hwio_write(a->addr + 4 * i, v);
        else
            memcpy(reinterpret_cast<void *>((uintptr_t)(a->addr + 4 * i)), &v, 4);
    }
    a->result = (int32_t)(words * 4);
}

/* ---- the requests ------------------------------------------------------------------ */

uint16_t breldiag_check(uint32_t offset, uint32_t len)
{
    if (len > WLFW_MAX_DATA_SIZE)
        return PLAT_BRELDIAG_ERR_TOO_LONG;
    if (len == 0)
        return PLAT_BRELDIAG_ERR_EMPTY;
    if ((offset & 3u) != 0)
        return PLAT_BRELDIAG_ERR_ALIGN;
    return 0;
}

/* The address an access of len bytes at the host's offset reaches, or
 * false when the host may not reach it. */
bool breldiag_resolve(uint32_t kind, uint32_t mem_type, uint32_t offset, uint32_t len, uint32_t *addr)
{
    wl_sync_rows();
    uint32_t bytes = access_words(len) * 4;
    if (kind == PLAT_BRELDIAG_READ &&
        (mem_type == PLAT_BRELDIAG_MEM_TYPE_REGION_COUNT || mem_type == PLAT_BRELDIAG_MEM_TYPE_REGION_TABLE)) {
        *addr = offset;
        return true;
    }
    if (mem_type <= PLAT_BRELDIAG_MEM_TYPE_REG_MAX && fw_image_slot_get().attached)
        /* The attached chip's register space, bounded by its size. */
        return plat_reg_space_addr(offset, bytes, addr) == 0;
    if (plat_ctx.whitelist_enabled && mem_type <= PLAT_BRELDIAG_MEM_TYPE_REG_MAX) {
        /* The register window: an offset the mask would cut is another
         * register than the one asked for. */
        if (offset > PLAT_BRELDIAG_REG_OFFSET_MASK)
            return false;
        *addr = PLAT_BRELDIAG_REG_BASE | offset;
        return in_wlsx(*addr, bytes);
    }
    *addr = offset;
    if (!plat_breldiag_white_list_check(offset, bytes))
        return false;
    return in_wlsx(offset, bytes) || is_memory(offset, bytes);
}

int breldiag_err(zeph_csi_txn_handle txn, uint32_t msg_id, uint16_t error)
{
    wlfw_generic_resp_msg resp = {};
    wlfw_resp_set_err(&resp.resp, error, msg_id);
    return wlfw_send_resp(txn, msg_id, &resp, sizeof(resp));
}

/* A refused read answers in the read's own (cleared) response, so that the
 * encoder never looks past the structure it was given. */
int breldiag_read_err(zeph_csi_txn_handle txn, uint16_t error)
{
    memset(&g_read_resp, 0, sizeof(g_read_resp));
    wlfw_resp_set_err(&g_read_resp.resp, error, ZEPH_WLFW_ATHDIAG_READ_V01);
    return wlfw_send_resp(txn, ZEPH_WLFW_ATHDIAG_READ_V01, &g_read_resp, sizeof(g_read_resp));
}

}  // namespace

bool plat_breldiag_white_list_add(uint32_t start, uint32_t end)
{
    if (!g_wl.initialised)
        wl_sync_rows();
    if (start == 0 && end == 0)
        return false;
    for (white_list_ent &e : g_wl.ent) {
        if (e.start == 0 && e.end == 0) {
            e = white_list_ent{1, start, end};
            return true;
        }
    }
    WLAN_LOG(PLAT_BRELDIAG_LOG_MODULE, PLAT_BRELDIAG_LOG_LEVEL,
             "plat_breldiag_white_list_add: only support limited security area");
    return false;
}

bool plat_breldiag_white_list_check(uint32_t addr, uint32_t len)
{
    wl_sync_rows();
    for (const white_list_ent &e : g_wl.ent) {
        if (e.valid && e.end > e.start && in_range(e.start, e.end, addr, len))
            return true;
    }
    return false;
}

void plat_breldiag_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    access_do(reinterpret_cast<breldiag_access *>((uintptr_t)p1));
    kora_signal_set(&g_done, k_done_bit);
}

int32_t plat_breldiag_proc_read_req(uint32_t kind, uint32_t mem_type, uint32_t addr, uint32_t len,
                                    uint8_t *data)
{
    g_access = breldiag_access{kind, mem_type, addr, len, data, 0};
    cmnos_thread_blk *t1 = cmnos_thread_get_by_id(PLAT_BRELDIAG_THREAD_ID);
    if (plat_ctx.host_access_via_thread1 && t1 != nullptr && cmnos_thread_get_current() != t1) {
        if (!g_done_ready) {
            kora_signal_init(&g_done);
            g_done_ready = true;
        }
        kora_signal_clear(&g_done, k_done_bit);
        WLAN_LOG(PLAT_BRELDIAG_LOG_MODULE, PLAT_BRELDIAG_LOG_LEVEL,
                 "plat_breldiag_proc_read_req: Sending msg to RT thread to do breldiag read");
        if (cmnos_thread_msg_send(t1, PLAT_BRELDIAG_MSG_ID, 0, (uint32_t)(uintptr_t)&g_access, 0, 0) != 0) {
            kora_signal_wait(&g_done, k_done_bit);
            kora_signal_clear(&g_done, k_done_bit);
            return g_access.result;
        }
        /* Thread 1's queue is full: the platform thread does it itself. */
    }
    access_do(&g_access);
    return g_access.result;
}

void plat_breldiag_reset(void)
{
    memset(&g_wl, 0, sizeof(g_wl));
}

int plat_breldiag_read_req(zeph_csi_txn_handle txn, const wlfw_athdiag_read_req_msg *req)
{
    wlfw_athdiag_read_resp_msg &resp = g_read_resp;
    if (req == nullptr)
        return breldiag_read_err(txn, PLAT_BRELDIAG_ERR_MISSING);
    uint16_t err = breldiag_check(req->offset, req->data_len);
    if (err != 0)
        return breldiag_read_err(txn, err);
    uint32_t addr = 0;
    if (!breldiag_resolve(PLAT_BRELDIAG_READ, req->mem_type, req->offset, req->data_len, &addr))
        return breldiag_read_err(txn, PLAT_BRELDIAG_ERR_ALIGN);
    WLAN_LOG(PLAT_BRELDIAG_LOG_MODULE, PLAT_BRELDIAG_LOG_LEVEL,
             "ZEPH Platform: Breldiag read REQ received...offset = 0x%x | mem_type = 0x%x | data_len = %d", req->offset,
             req->mem_type, req->data_len);
    memset(&resp, 0, sizeof(resp));
    int32_t got = plat_breldiag_proc_read_req(PLAT_BRELDIAG_READ, req->mem_type, addr, req->data_len, resp.data);
    resp.data_valid = 1;
    resp.data_len = got > 0 ? (uint32_t)got : 0;
    /* A failed send is the service's to handle (it stops the image only
     * when the framework is out of memory): a host that leaves in the
     * middle of a read must not stop it. */
    return wlfw_send_resp(txn, ZEPH_WLFW_ATHDIAG_READ_V01, &resp, sizeof(resp));
}

int plat_breldiag_write_req(zeph_csi_txn_handle txn, const wlfw_athdiag_write_req_msg *req)
{
    if (req == nullptr)
        return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_WRITE_V01, PLAT_BRELDIAG_ERR_MISSING);
    uint16_t err = breldiag_check(req->offset, req->data_len);
    if (err != 0)
        return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_WRITE_V01, err);
    uint32_t addr = 0;
    if (!breldiag_resolve(PLAT_BRELDIAG_WRITE, req->mem_type, req->offset, req->data_len, &addr))
        return breldiag_err(txn, ZEPH_WLFW_ATHDIAG_WRITE_V01, PLAT_BRELDIAG_ERR_ALIGN);
    WLAN_LOG(PLAT_BRELDIAG_LOG_MODULE, PLAT_BRELDIAG_LOG_LEVEL,
             "ZEPH Platform: Breldiag write REQ received...offset = 0x%x | mem_type = 0x%x | data_len = %d", req->offset,
             req->mem_type, req->data_len);
    /* The request is the decoder's: the access only reads its data. */
    (void)plat_breldiag_proc_read_req(PLAT_BRELDIAG_WRITE, req->mem_type, addr, req->data_len,
                                      const_cast<uint8_t *>(req->data));
    return wlfw_send_ok_resp(txn, ZEPH_WLFW_ATHDIAG_WRITE_V01);
}
