/*
 * The file-save offer of the PCIe-radio image (see platform_file.h).
 *
 * Who calls: the modules that save a file (the allocator's dump), on their
 * thread; the firmware service takes the pending offer and, once the host
 * has pulled it, clears it.  One offer at a time: the pending flag is taken
 * atomically, so two modules never overwrite each other's offer.
 *
 * plat_file_save_ind keeps the offer for the firmware service; it does not
 * send the indication itself.
 */
#include "pcie_radio/platform/platform_file.h"

#include <cstring>

plat_file_xfer plat_file_state;

namespace {

plat_file_pending g_pending;
uint8_t g_taken;

}  // namespace

int plat_file_save_ind(const char *name, plat_file_writer_fn writer, uint32_t size)
{
    if (__atomic_exchange_n(&g_taken, 1, __ATOMIC_ACQ_REL) != 0)
        return 2;
    memset(g_pending.name, 0, sizeof g_pending.name);
    if (name != nullptr)
        strncpy(g_pending.name, name, PLAT_FILE_NAME_BYTES);
    g_pending.writer = writer;
    g_pending.size = size;
    __atomic_store_n(&g_pending.pending, 1, __ATOMIC_RELEASE);
    return 0;
}

const plat_file_pending *plat_file_save_pending(void)
{
    return __atomic_load_n(&g_pending.pending, __ATOMIC_ACQUIRE) != 0 ? &g_pending : nullptr;
}

void plat_file_save_done(void)
{
    __atomic_store_n(&g_pending.pending, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_taken, 0, __ATOMIC_RELEASE);
}
