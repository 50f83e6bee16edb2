/*
 * target_reg_base, its set-up from the MHI device's resources and its
 * hand-over to the register accessors (platform_reg_base.h).  The
 * accessors take one base word, read on every access; the rest of the
 * words serve the code that computes addresses outside the chip headers'
 * layout.
 */
#include "platform/platform_reg_base.h"

#include <cstring>

#include "chips/ext/regs.h"
#include "chips/int/regs.h"
#include "core/err/err.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_image_slot.h"

/* The integrated chip's bases: its fixed window, at bus address
 * 0x10_0000_0000 (the memory-region table's WLSX row). */
target_reg_base_t target_reg_base = {
    WLSX_BASE_ADDR,
    WLSX_BASE_ADDR,
    0x1000000000ULL,
    WLSX_BASE_ADDR + 0x1E00000u,
    WLSX_BASE_ADDR + 0x117E00u,
    PHY0_BASE,
};

uint32_t plat_addr_records[3][8];
plat_reg_base_client_t plat_reg_base_client;
plat_reg_base_client_t plat_bringup_client;

namespace {

const fw_image_slot *g_slot;

#define REG_BASE_LOG_MODULE 0u

/* The last words of the three address records (configuration words). */
constexpr uint32_t k_addr_record_last[3] = {0x500000u, 0x300000u, 0xCA6000u};

}  // namespace

void fw_image_slot_set(const fw_image_slot *slot) { g_slot = slot; }

const fw_image_slot &fw_image_slot_get(void) { return g_slot != nullptr ? *g_slot : k_fw_image_slot_int; }

namespace {
bool g_base_set;
/* Set once the attached radio's set-up wrote the bases. */
bool g_attached = false;
}  // namespace

void platform_target_reg_base_apply(void)
{
    hwio_set_window(target_reg_base.wlsx_base);
    g_base_set = true;
}

bool target_reg_base_is_set(void) { return g_base_set; }

void platform_target_reg_base_forget(void)
{
    g_base_set = false;
    g_attached = false;
    target_reg_base = {WLSX_BASE_ADDR,
                       WLSX_BASE_ADDR,
                       0x1000000000ULL,
                       WLSX_BASE_ADDR + 0x1E00000u,
                       WLSX_BASE_ADDR + 0x117E00u,
                       PHY0_BASE};
    hwio_set_window(WLSX_BASE_ADDR);
}

/* The driver's callback thread: the client's notification (user data: the
 * client's state).  The first device-available event registers the device
 * and raises the platform's bit 1; a second one is refused (the base is
 * written once). */
static void plat_reg_base_note(mhi_notification *n)
{
    plat_reg_base_client_t *c = reinterpret_cast<plat_reg_base_client_t *>(static_cast<uintptr_t>(n->user_data));
    if (c == nullptr || n->type != PLAT_MHI_NOTE_DEVICE || n->event != PLAT_MHI_EVENT_AVAILABLE)
        return;
    if (c->device_seen) {
        c->extra_events++;
        WLAN_LOG(REG_BASE_LOG_MODULE, 2, "reg base: second device-available event refused");
        return;
    }
    c->device_seen = 1;
    memcpy(c->dev_id, n->dev_id, sizeof c->dev_id);
    /* No device events are served here. */
    const mhi_cb_info dev = {c, nullptr};
    c->device_rc = mhi_register_device(c->dev_id, &dev, &c->handle);
    kora_signal_set(&c->sig, PLAT_REG_BASE_SIG_DEVICE);
}

/* Refuses what the driver reported with the error-fatal path: nothing is
 * ever reached through a base of 0 or a mapping smaller than the space. */
static void reg_base_resources_check(const plat_mhi_dev_resources &r)
{
    if (r.virt_addr == 0 || r.virt_addr > 0xFFFFFFFFull || r.bus_addr == 0)
        ERR_FATAL("reg base: no register space (va 0x%x pa 0x%x)", (uint32_t)r.virt_addr, (uint32_t)r.bus_addr, 0);
    if (r.mapped < EXT_REG_SPACE_SIZE || r.virt_addr + EXT_REG_SPACE_SIZE > 0x100000000ull)
        ERR_FATAL("reg base: mapping of 0x%x bytes is smaller than the register space", r.mapped, 0, 0);
}

int plat_mhi_device_wait(plat_reg_base_client_t *c)
{
    memset(c, 0, sizeof *c);
    kora_signal_init(&c->sig);
    const mhi_cb_info info = {c, plat_reg_base_note};
    const int rc = mhi_client_register(PLAT_MHI_CLIENT_EXT, &info);
    if (rc != 0)
        return rc;
    /* The device-available event: bit 1 alone. */
    kora_signal_wait(&c->sig, PLAT_REG_BASE_SIG_DEVICE);
    kora_signal_clear(&c->sig, PLAT_REG_BASE_SIG_DEVICE);
    return c->device_rc;
}

void (*platform_reg_base_ready_hook)(void) = nullptr;

void platform_target_reg_base_init(void)
{
    plat_reg_base_client_t &c = plat_reg_base_client;
    int rc = plat_mhi_device_wait(&c);
    if (rc != 0)
        ERR_FATAL("reg base: MHI client registration failed %d", rc, 0, 0);
    const uint32_t pd = static_cast<uint32_t>(kora_process_get_id());
    plat_mhi_dev_resources r = {};
    rc = mhi_get_resources(c.handle, &r);
    if (rc != 0)
        ERR_FATAL("reg base: resources query failed %d", rc, 0, 0);
    reg_base_resources_check(r);
    const uint32_t va = static_cast<uint32_t>(r.virt_addr);
    g_attached = true;
    target_reg_base.wlsx_base = va;
    target_reg_base.wlsx_base_coex = va;
    target_reg_base.wlsx_base_pa = r.bus_addr;
    target_reg_base.wlsx_base_hi = va + EXT_HI_OFS;
    target_reg_base.tram_base = va + EXT_TRAM_OFS;
    target_reg_base.phy_hw_base = va + EXT_PHY_HW_OFS;
    if (pd != 2) {
        for (uint32_t i = 0; i < 3; i++) {
            memset(plat_addr_records[i], 0, sizeof plat_addr_records[i]);
            plat_addr_records[i][7] = k_addr_record_last[i];
        }
    }
    platform_target_reg_base_apply();
    WLAN_LOG(REG_BASE_LOG_MODULE, 4, "reg base: va 0x%x pa 0x%x", va, (uint32_t)r.bus_addr);
    if (platform_reg_base_ready_hook != nullptr)
        platform_reg_base_ready_hook();
}

int plat_reg_addr_from_data(uint32_t x, uint32_t *out)
{
    const target_reg_base_t &b = target_reg_base;
    const uint32_t size = fw_image_slot_get().attached ? EXT_REG_SPACE_SIZE : WLSX_SIZE;
    if (b.wlsx_base_coex == 0 || out == nullptr)
        return -1;
    if (x - b.wlsx_base_coex < size) {
        *out = x;
        return 0;
    }
    if (x >= b.wlsx_base_pa && static_cast<uint64_t>(x) - b.wlsx_base_pa < size) {
        *out = b.wlsx_base_coex + static_cast<uint32_t>(x - b.wlsx_base_pa);
        return 0;
    }
    if (x < size) {
        *out = b.wlsx_base_coex + x;
        return 0;
    }
    WLAN_LOG(REG_BASE_LOG_MODULE, 2, "reg base: address 0x%x outside the register space refused", x);
    return -1;
}

int plat_reg_space_addr(uint32_t addr, uint32_t len, uint32_t *out)
{
    const uint32_t size = fw_image_slot_get().attached ? EXT_REG_SPACE_SIZE : WLSX_SIZE;
    if (out == nullptr || len == 0 || len > PLAT_REG_SPACE_MAX_LEN || (addr & 3u) != 0 || (len & 3u) != 0)
        return -1;
    /* The host names a register by its offset or by the integrated build's
     * fixed address; anything past the space is refused. */
    uint32_t ofs = addr;
    if (addr - WLSX_BASE_ADDR < size)
        ofs = addr - WLSX_BASE_ADDR;
    if (ofs >= size || len > size - ofs) {
        WLAN_LOG(REG_BASE_LOG_MODULE, 2, "reg base: host access 0x%x + 0x%x outside the register space", addr, len);
        return -1;
    }
    *out = target_reg_base.wlsx_base_coex + ofs;
    return 0;
}

bool target_reg_base_is_attached(void) { return g_attached; }

bool plat_in_attached_space(uint32_t addr, uint32_t len)
{
    if (!g_attached || len == 0)
        return false;
    const uint32_t ofs = addr - target_reg_base.wlsx_base_coex;
    return ofs < EXT_REG_SPACE_SIZE && len <= EXT_REG_SPACE_SIZE - ofs;
}
