// libFuzzer target: the host's answer to the PCIe-radio image's host-memory
// request (the remote DDR memory request), through
// platform_proc_remote_ddr_mem_req, which must never stop the image: any
// count, type, address and size is either refused (-1, no region changed)
// or placed inside the memory the root domain lends, where the regions are
// mapped.  Input: a chip variant byte (0-3), a flags byte (bit 0 the
// modem's client, bit 1 AFC memory requested), then up to four answers,
// each a 32-bit count and that many 24-byte rows {64-bit address, 32-bit
// size, 32-bit type, flag byte, 3 bytes}, little-endian; rows past the end
// of the input are zero.  Each input starts from a fresh image: no regions,
// a stand-in interrupt engine, the pool reserved as the image's entry
// reserves it.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/gsli/gsli.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/pcie_mem_rig.h"
#include "hw/hw_chip.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"

namespace {

using fuzz_support::reader;

/* An assertion is a finding: abort, so that libFuzzer keeps the input,
 * instead of the image's stop. */
uint32_t finding(uint32_t)
{
    fprintf(stderr, "pcie_host_mem_fuzz: %s\n", cmnos_assert_record.msg);
    abort();
}

bool init_once()
{
    static bool ok_ = [] {
        cmnos_assert_hook_register(finding);
        if (!hw_chip::install())
            return false;
        kora_sim::set_process_id(3);
        kora_sim::fixed_map_reserve(0x4BCD0000u, 0x04330000u);
        return true;
    }();
    return ok_;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!init_once())
        abort();
    pcie_mem_rig::fresh();

    reader r = {data, size};
    plat_chip_variant = static_cast<uint8_t>(r.u8() % 4);
    uint32_t flags = r.u8();
    plat_host_mem.modem_client = flags & 1;
    if (flags & 2) {
        plat_afc_mem.state = 1;
        plat_afc_mem.req_size = 0x2000;
    }
    static wlfw_remote_ddr_mem_req req;
    for (int a = 0; a < 4 && r.n > 0; a++) {
        memset(&req, 0, sizeof req);
        req.count = r.u32();
        uint32_t rows = req.count < WLFW_HOST_MEM_SEGS ? req.count : WLFW_HOST_MEM_SEGS;
        for (uint32_t i = 0; i < rows; i++) {
            wlfw_remote_ddr_seg &s = req.seg[i];
            s.addr = r.u32();
            s.addr |= static_cast<uint64_t>(r.u32()) << 32;
            s.size = r.u32();
            s.type = r.u32();
            s.flag = static_cast<uint8_t>(r.u8());
            r.u8();
            r.u8();
            r.u8();
        }
        int res = platform_proc_remote_ddr_mem_req(&req);
        if (res != 0 && res != -1)
            abort();
        /* Every region the answer placed lies where the image can use it. */
        for (const plat_mem_region &m : mem_region_tbl)
            if (m.size != 0 && m.paddr < PLAT_HWIO_PHYS && convert_phys_to_virt(m.paddr) != m.vaddr)
                abort();
    }
    GSLI_Deregister("IE");
    return 0;
}
