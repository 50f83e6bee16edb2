/*
 * Board-data address lookup.
 *
 * The debug log and the PHY layer read settings from the board data the
 * host downloaded through the firmware service.  The download keeps its
 * record in board-data slot 0: the state byte (0xFF until a download
 * completes), the kind (its file type: 0 a single image, 1 a container of
 * several), the buffer and the bytes received.  For a container the image
 * is its first entry with a nonzero id.  The answer is cached: the first
 * call that finds an image fixes address and size for later callers.
 *
 * The container's bytes come from the host: the entry table and the chosen
 * entry must lie inside the bytes received, or there is no image (0).
 *
 * Called from any WLAN thread; the cache is two words written together
 * once, and a reader that sees only one of them looks again.  Never fails.
 */
#include "platform/cmnos/cmnos_dbglog_buf.h"
#include "platform/cmnos/cmnos_dbglog_buf_testing.h"

#include "platform/hostdata/platform_bdf_and_cal.h"

namespace {

uint32_t g_cached_addr;
uint32_t g_cached_size;

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

const uint8_t *bytes_at(uint32_t addr)
{
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(addr));
}

/* The first entry with a nonzero id whose bytes lie in the container. */
bool container_image(uint32_t cont, uint32_t len, uint32_t *addr, uint32_t *size)
{
    if (len < CMNOS_BDF_CONT_HDR_BYTES)
        return false;
    const uint8_t *c = bytes_at(cont);
    uint64_t tbl = le32(c + CMNOS_BDF_CONT_TBL_OFF);
    uint64_t count = le32(c + CMNOS_BDF_CONT_COUNT_OFF);
    if (tbl + count * CMNOS_BDF_CONT_ENTRY_BYTES > len)
        return false;
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t *e = c + tbl + i * CMNOS_BDF_CONT_ENTRY_BYTES;
        if (le32(e + CMNOS_BDF_ENTRY_ID_OFF) == 0)
            continue;
        uint64_t off = le32(e + CMNOS_BDF_ENTRY_OFFSET_OFF);
        uint64_t sz = le32(e + CMNOS_BDF_ENTRY_SIZE_OFF);
        if (off + sz > len)
            return false;
        *addr = cont + (uint32_t)off;
        *size = (uint32_t)sz;
        return true;
    }
    return false;
}

}  // namespace

uint32_t cmnos_dbglog_buf_get(uint32_t *size)
{
    uint32_t a = __atomic_load_n(&g_cached_addr, __ATOMIC_ACQUIRE);
    uint32_t s = __atomic_load_n(&g_cached_size, __ATOMIC_ACQUIRE);
    if (a == 0 || s == 0) {
        a = s = 0;
        const plat_bdf_slot *rec = platform_bdf_slot_get(PLAT_BDF_SLOT_MAIN);
        if (rec == nullptr || rec->svc_byte == CMNOS_BDF_STATE_UNSET || rec->buf == 0 || rec->received == 0)
            a = 0;
        else if (rec->file_type == CMNOS_BDF_KIND_SINGLE)
            a = rec->buf, s = rec->received;
        else if (rec->file_type != CMNOS_BDF_KIND_CONTAINER || !container_image(rec->buf, rec->received, &a, &s))
            a = s = 0;
        if (a != 0) {
            __atomic_store_n(&g_cached_size, s, __ATOMIC_RELEASE);
            __atomic_store_n(&g_cached_addr, a, __ATOMIC_RELEASE);
        }
    }
    if (size != nullptr)
        *size = a != 0 ? s : 0;
    return a;
}

void cmnos_dbglog_buf_reset(void)
{
    __atomic_store_n(&g_cached_addr, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_cached_size, 0, __ATOMIC_RELEASE);
}
