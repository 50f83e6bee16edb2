// libFuzzer target: the host's register and memory access requests (0x30
// read, 0x31 write) with any memory type, offset, length and data, as the
// firmware service's dispatcher hands them to the handlers.
//
// Input: byte 0 bit 0 selects read or write; then the memory type, the
// offset and the length as little-endian words (missing bytes read 0);
// the rest is the write's data.  The length is passed as given, so lengths
// the decoder would never produce reach the handlers too.
//
// The region table holds the register window's row and one row of real
// memory (one page mapped inside a window that is otherwise inaccessible),
// so that every path runs: registers through the model, memory by copies,
// and refusals.  A write that passes the checks may only change that page
// or registers; any access outside them faults at once (the page's
// neighbours are the window's inaccessible reservation), which is a finding
// as much as a sanitizer report or a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kora/kora.h"
#include "platform/debug/platform_host_access.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/service/zeph_platform.h"

namespace {

constexpr uint32_t k_page = 0xA0058000u;
constexpr uint32_t k_page_size = 0x1000u;

wlfw_athdiag_read_req_msg g_read;
wlfw_athdiag_write_req_msg g_write;

void setup()
{
    plat_ctx.kind = PLAT_KIND_2;
    plat_ctx.host_access_via_thread1 = 1;
    if (kora_mem_mapping_create(k_page, k_page, k_page_size, KORA_MEM_READ | KORA_MEM_WRITE) != KORA_EOK)
        abort();
    platform_mem_region_set(MEM_REGION_HWIO, 0, 0);
    platform_mem_region_set(MEM_REGION_SLOT8, k_page, k_page_size);
    /* No service registered: the answers are only recorded. */
    g_zeph_plat_svc.handle = 0;
}

uint32_t word_at(const uint8_t *data, size_t size, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++)
        if (at + i < size)
            v |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (setup(), true);
    (void)ready;
    if (size < 1)
        return 0;
    bool write = (data[0] & 1) != 0;
    uint32_t mem_type = word_at(data, size, 1);
    uint32_t offset = word_at(data, size, 5);
    uint32_t len = word_at(data, size, 9);
    const uint8_t *payload = size > 13 ? data + 13 : nullptr;
    size_t payload_len = size > 13 ? size - 13 : 0;

    if (!write) {
        g_read = wlfw_athdiag_read_req_msg{offset, mem_type, len};
        if (plat_breldiag_read_req(0, &g_read) != 0)
            abort();
        return 0;
    }
    memset(&g_write, 0, sizeof(g_write));
    g_write.offset = offset;
    g_write.mem_type = mem_type;
    g_write.data_len = len;
    if (payload_len > sizeof(g_write.data))
        payload_len = sizeof(g_write.data);
    if (payload_len != 0)
        memcpy(g_write.data, payload, payload_len);
    if (plat_breldiag_write_req(0, &g_write) != 0)
        abort();
    return 0;
}
