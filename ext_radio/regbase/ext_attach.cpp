/*
 * The attached radio's PCIe and MHI attachment (ext_attach.h).
 *
 * Who calls: init group 0 runs the bring-up once on the initial thread,
 * before the platform thread exists; the version-field, fuse and pin
 * readers run on the platform thread; the host interrupt on whichever
 * thread raises it; IE_ServiceInterrupt on the interrupt engine's thread.
 * The version field's programming cycle holds a mutex, since its save
 * slot is single.
 */
#include "ext_radio/regbase/ext_attach.h"

#include <cstring>

#include "chips/ext/regs.h"
#include "core/dal/dal_device.h"
#include "core/err/err.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "platform/mhi/mhi_kvi_client.h"
#include "platform/platform_image_slot.h"
#include "platform/platform_reg_base.h"

// Brings the attached chip up over PCIe and MHI, then gives access to its registers, fuses, pins
// and interrupts. mhi_bringup_and_image_transfer sets pcie_win_base, which the register helpers
// add to their offsets, and the device handle and vector base that interrupt registration uses, so
// it has to run before them. A failed bring-up step ends in the error-fatal path, while the later
// functions report errors by return value. Writing the version field is a locked cycle of arming,
// polling and restoring. Interrupts pass from the MSI handler through a record table that also
// keeps counts and times.
uint32_t ext_bringup_enabled = 1;
ext_bringup_state ext_bringup;
ie_intr_rec ie_intr_tbl[IE_INTR_COUNT];
// The data base stays 0 until the bring-up learns the real vector base. The list holds the
// replacement indexes that IE_MsiRemap picks from.
ie_msi_cfg_t ie_msi_cfg = {EXT_MSI_DOORBELL_LO, EXT_MSI_DOORBELL_HI, 0, {19, 20, 21, 22, 23, 24, 25, 26, 27, 28}};
// While this is null, interrupts are handled without an acknowledge.
void (*ie_intr_ack)(uint32_t n);

#define EXT_LOG_MODULE 0u

namespace {

constexpr uint32_t k_page = 4096;
constexpr uint32_t k_heap_attr = 0x10003, k_heap_perm = 0x14;
// Domain 3 is the first with a heap and gets offset 0; lower domains are stopped before the
// mapping.
constexpr uint32_t k_first_heap_pd = 3;
constexpr uint32_t k_stop_wait_us = 2000000;

kora_mutex_t g_ver_lock;
bool g_ver_lock_made;
/* The version field's save slot. */
uint32_t g_ver_saved;
// Set while g_ver_saved holds a mask that is still to be written back.
uint8_t g_ver_slot_used;

// Reads the base on each call, so an address computed before the bring-up sets pcie_win_base would
// be wrong.
uint32_t win(uint32_t ofs) { return pcie_win_base + ofs; }

/* Every stop of the bring-up waits, logs the step and takes the
 * error-fatal path. */
#define EXT_STOP(msg, a, b)                                                                                            \
    do {                                                                                                               \
        cmnos_sleep_us(k_stop_wait_us);                                                                                \
        WLAN_LOG(EXT_LOG_MODULE, 2, msg, a, b);                                                                        \
        ERR_FATAL(msg, a, b, 0);                                                                                       \
    } while (0)

// Replaces the masked bits and keeps the others. The new bits must already be shifted into place,
// and those outside the mask are dropped. The read and the write are separate, so two threads must
// not change one register at the same time.
void field(uint32_t ofs, uint32_t mask, uint32_t bits)
{
    const uint32_t a = win(ofs);
    hwio_write(a, (hwio_read(a) & ~mask) | (bits & mask));
}

void ver_lock()
{
    if (!g_ver_lock_made) {
        kora_mutex_init(&g_ver_lock);
        g_ver_lock_made = true;
    }
    kora_mutex_lock(&g_ver_lock);
}

void ver_unlock() { kora_mutex_unlock(&g_ver_lock); }

// Clears the middle and low fields, which plat_bdf_ver_write_arm fills. The arm bit is set in both
// states.
void prog_cfg_idle()
{
    field(EXT_PCIE_PROG_CFG, EXT_PCIE_PROG_CFG_MID_MASK, 0);
    field(EXT_PCIE_PROG_CFG, EXT_PCIE_PROG_CFG_ARM_BIT, EXT_PCIE_PROG_CFG_ARM_BIT);
    field(EXT_PCIE_PROG_CFG, EXT_PCIE_PROG_CFG_LOW_MASK, 0);
}

void slot_restore()
{
    // Without a saved mask nothing is written, so a second call, or one before the first save,
    // does not overwrite the register with a stale value.
    if (g_ver_slot_used) {
        hwio_write(win(EXT_PCIE_PROG_INT_MASK), g_ver_saved);
        g_ver_slot_used = 0;
    }
}

// Ends a cycle whatever its outcome: enable off, command cleared, interrupt mask restored,
// configuration idle.
void prog_exit()
{
    field(EXT_PCIE_PROG_ENABLE, EXT_PCIE_PROG_ENABLE_BIT, 0);
    hwio_write(win(EXT_PCIE_PROG_CMD), 0);
    slot_restore();
    prog_cfg_idle();
}

}  // namespace

/* ---- the bring-up -------------------------------------------------------------- */

int mhi_bringup_and_image_transfer(void)
{
    const fw_image_slot &slot = fw_image_slot_get();
    const uint32_t pd = static_cast<uint32_t>(kora_process_get_id());
    // Skipping answers 0, the same as success; ext_bringup is left as it was.
    if (pd == 2 || ext_bringup_enabled == 0)
        return 0;
    memset(&ext_bringup, 0, sizeof ext_bringup);
    // Must come before the first win() call and before the page walk below.
    pcie_win_base = slot.pcie_window;
    /* Step 2: an earlier payload of this domain goes. */
    mhi_kvi_open();
    int rc = mhi_kvi_close(pd);
    if (rc != 0)
        EXT_STOP("MHI payload deinit failed PID:%d STS:%d", pd, rc);
    cmnos_sleep_us(10000);
    /* Step 4: the window's pages, unless it lies at the top of the space. */
    if (pcie_win_base < EXT_PCIE_WIN_NO_WALK)
        for (uint32_t a = pcie_win_base; a - pcie_win_base < EXT_PCIE_WIN_SIZE; a += k_page)
            (void)kora_mem_map_page(pd, a);
    /* Step 5: enumeration. */
    ext_bringup.enum_status = static_cast<uint8_t>(pcie_host_kvi_invoke(pd));
    if (ext_bringup.enum_status != 0)
        EXT_STOP("PCIE enumerate failure PID:%d STS:%d", pd, ext_bringup.enum_status);
    /* Step 6: the client and its device. */
    rc = plat_mhi_device_wait(&plat_bringup_client);
    if (rc != 0)
        EXT_STOP("mhi_register failed PID:%d with %d", pd, rc);
    // Set only once the device wait has succeeded, and the handle is taken right after; the MHI
    // calls below need that handle.
    ext_bringup.device_ready = 1;
    ext_bringup.handle = plat_bringup_client.handle;
    /* Step 7: the MSI configuration. */
    mhi_msi_config msi = {};
    rc = mhi_get_msi_config(ext_bringup.handle, &msi);
    if (rc != 0)
        EXT_STOP("mhi_get_msi_config failed PID:%d with %d", pd, rc);
    ext_bringup.msi_word = msi.msi_word;
    ext_bringup.msi_base = msi.base_vector;
    // Interrupt n uses vector data_base + n, so this has to be in place before ie_intr_register
    // runs.
    ie_msi_cfg.data_base = msi.base_vector;
    hwio_write(win(EXT_PCIE_MSI_WORD), msi.msi_word);
    /* Step 8: the resources. */
    mhi_dev_resources res = {};
    rc = mhi_get_resources(ext_bringup.handle, &res);
    // Registers are accessed through 32-bit addresses, so a mapping above 4 GB is refused along
    // with a null one. In those two cases the logged status can be 0.
    if (rc != 0 || res.virt_addr == 0 || res.virt_addr > 0xFFFFFFFFull)
        EXT_STOP("mhi_get_resources failed PID:%d with %d", pd, rc);
    ext_bringup.space_word8 = hwio_read(static_cast<uint32_t>(res.virt_addr) + 8u);
    hwio_write(win(EXT_PCIE_RES_DONE), EXT_PCIE_RES_DONE_VALUE);
    /* Steps 10 and 11: the temporary heap and the image in it. */
    if (pd < k_first_heap_pd)
        EXT_STOP("PD Temp Heap: no heap for PD %d %d", pd, 0);
    // Each domain has its own stretch of address space, chosen by its number.
    const uint32_t va = EXT_PD_HEAP_VA + pd * EXT_PD_HEAP_BYTES;
    // The last argument gives domain 3 offset 0 and domain 4 one heap size. It is widened to 64
    // bits before the multiplication so that the product cannot wrap at 32 bits.
    const uint32_t got = kora_mem_region_map_fixed("USER_PD_HEAP",
                                                   va,
                                                   EXT_PD_HEAP_BYTES,
                                                   k_heap_attr,
                                                   k_heap_perm,
                                                   static_cast<uint64_t>(pd - k_first_heap_pd) * EXT_PD_HEAP_BYTES);
    // The copy below writes to va, so a mapping placed anywhere else is as useless as none.
    if (got != va)
        EXT_STOP("PD Temp Heap mapping failed:0x%0x %d", got, 0);
    const uint32_t bytes = static_cast<uint32_t>(ext_chip_image_end - ext_chip_image_start);
    // Checked before the copy, which would otherwise run past the end of the heap.
    if (bytes == 0 || bytes > EXT_PD_HEAP_BYTES)
        EXT_STOP("chip image of 0x%x bytes does not fit the PD Temp Heap of 0x%x bytes", bytes, EXT_PD_HEAP_BYTES);
    memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(va)), ext_chip_image_start, bytes);
    uint32_t pa = 0, psize = 0;
    // The transfer takes a physical address and a length, so the image must lie in one contiguous
    // physical range.
    if (kora_mem_mapping_query(va, &pa, &psize) != KORA_EOK)
        EXT_STOP("PD Temp Heap has no physical address 0x%x %d", va, 0);
    ext_bringup.image_pa = pa;
    ext_bringup.image_bytes = bytes;
    /* Step 12: the boot marker, when the root domain allows it. */
    hwio_write(win(EXT_PCIE_BOOT_MARKER), 0);
    uint8_t b261 = 0, b260 = 0;
    // The first query's answer is the input of the second. If either fails, or the second yields
    // anything but 1, the marker keeps the 0 written above.
    if (pcie_host_kvi_query_261(static_cast<uint8_t>(pd), &b261) == 0 && pcie_host_kvi_query_260(b261, &b260) == 0 &&
        b260 == 1)
        hwio_write(win(EXT_PCIE_BOOT_MARKER), EXT_BOOT_MARKER_VALUE);
    /* Step 13: the transfer. */
    rc = mhi_transfer_image(ext_bringup.handle, pa, bytes);
    if (rc != 0)
        EXT_STOP("mhi_transfer_image failed with %d, size:0x%x", rc, bytes);
    return 0;
}

void ext_bringup_init(void) { (void)mhi_bringup_and_image_transfer(); }

/* ---- the host interrupt ---------------------------------------------------------- */

void pcie_send_ipc_spare_int(uint32_t i)
{
    // The trigger is bit i + 1, so 30 is the highest index that fits; 31 would shift a 32-bit
    // value by 32, which is undefined.
    if (i >= 31)
        return;
    // For i = 2 this writes 8 to the third trigger register, then 64 as the index and 3 as the
    // sequence value.
    hwio_write(win(EXT_PCIE_HOST_INT_TRIG + EXT_PCIE_HOST_INT_STRIDE * i), 1u << (i + 1));
    hwio_write(win(EXT_PCIE_HOST_INT_INDEX), i * 32u);
    hwio_write(win(EXT_PCIE_HOST_INT_SEQ), i + 1u);
}

/* ---- calibration fuses ------------------------------------------------------------ */

uint32_t tsens_fuse_get_cal_mode(uint32_t set_id)
{
    if (set_id != 0)
        return 0;
    static const uint8_t k_mode[8] = {0, 3, 1, 2, 2, 0, 4, 0};
    // Bits 1 to 3 of the fuse word select the mode: a word of 6 gives index 3 and so mode 2. The
    // mask keeps the index inside the eight entries.
    return k_mode[(hwio_read(win(EXT_PCIE_TSENS_FUSE0)) >> 1) & 7u];
}

uint32_t tsens_fuse_get_base(uint32_t set_id, uint32_t which)
{
    if (set_id != 0 || which > 1)
        return 0;
    // The two bases are ten bits wide and adjacent: bits 4 to 13 for which 0, bits 14 to 23 for
    // which 1. A refused request gives 0, which a fuse can also hold.
    return (hwio_read(win(EXT_PCIE_TSENS_FUSE0)) >> (which == 0 ? 4 : 14)) & 0x3FFu;
}

uint32_t tsens_fuse_get_sensor_offset(uint32_t set_id, uint32_t sensor)
{
    if (set_id != 0 || sensor > 9)
        return 0;
    // A table is used because the five-bit fields follow no single formula: they span three words
    // with different starting bits, and sensor 8 lies above sensor 9 in the last word.
    static const struct {
        uint32_t reg;
        uint8_t shift;
    } k_at[10] = {
        {EXT_PCIE_TSENS_FUSE0, 24},
        {EXT_PCIE_TSENS_FUSE1, 1},
        {EXT_PCIE_TSENS_FUSE1, 6},
        {EXT_PCIE_TSENS_FUSE1, 11},
        {EXT_PCIE_TSENS_FUSE1, 16},
        {EXT_PCIE_TSENS_FUSE2, 0},
        {EXT_PCIE_TSENS_FUSE2, 5},
        {EXT_PCIE_TSENS_FUSE2, 10},
        {EXT_PCIE_TSENS_FUSE2, 20},
        {EXT_PCIE_TSENS_FUSE2, 15},
    };
    return (hwio_read(win(k_at[sensor].reg)) >> k_at[sensor].shift) & 0x1Fu;
}

/* ---- the board-data version field ---------------------------------------------------- */

int plat_bdf_ver_readable(void) { return (hwio_read(win(EXT_PCIE_READ_LOCK)) & EXT_PCIE_LOCK_BIT) == 0; }

// A set lock bit forbids writing; reading has a separate lock register.
int plat_bdf_ver_writable(void) { return (hwio_read(win(EXT_PCIE_WRITE_LOCK)) & EXT_PCIE_LOCK_BIT) == 0; }

// Answers 0 with the low 16 bits in out, 1 for a null pointer, or 5 when reading is locked. On an
// error out is not written.
int plat_bdf_ver_read(uint32_t *out)
{
    if (out == nullptr)
        return 1;
    if (!plat_bdf_ver_readable())
        return 5;
    *out = hwio_read(win(EXT_PCIE_BDF_VER)) & 0xFFFFu;
    return 0;
}

void plat_bdf_ver_write_arm(void)
{
    // Saved before the mask is cleared. Arming twice without slot_restore in between would save
    // the cleared mask and lose the real one.
    g_ver_saved = hwio_read(win(EXT_PCIE_PROG_INT_MASK));
    g_ver_slot_used = 1;
    hwio_write(win(EXT_PCIE_PROG_INT_MASK), 0);
    cmnos_sleep_us(100000);
    hwio_write(win(EXT_PCIE_PROG_CMD), EXT_PCIE_PROG_CMD_START);
    field(EXT_PCIE_PROG_CFG, EXT_PCIE_PROG_CFG_MID_MASK, EXT_PCIE_PROG_CFG_MID_ARMED << EXT_PCIE_PROG_CFG_MID_SHIFT);
    field(EXT_PCIE_PROG_CFG, EXT_PCIE_PROG_CFG_ARM_BIT, EXT_PCIE_PROG_CFG_ARM_BIT);
    field(EXT_PCIE_PROG_CFG, EXT_PCIE_PROG_CFG_LOW_MASK, EXT_PCIE_PROG_CFG_LOW_ARMED);
}

void plat_bdf_ver_write_begin(void)
{
    field(EXT_PCIE_PROG_ENABLE, EXT_PCIE_PROG_ENABLE_BIT, 0);
    hwio_write(win(EXT_PCIE_PROG_CMD), 0);
    // Puts back a mask left over from an earlier cycle before the arming below saves it anew.
    slot_restore();
    prog_cfg_idle();
    cmnos_sleep_us(100000);
    field(EXT_PCIE_PROG_ENABLE, EXT_PCIE_PROG_ENABLE_BIT, EXT_PCIE_PROG_ENABLE_BIT);
    plat_bdf_ver_write_arm();
}

// Answers 0 when done, 5 if writing is locked, 13 if the hardware flags an error and 14 if it does
// not finish in time. The lock bit is checked first, so a refused write neither waits nor disturbs
// the programming registers.
int plat_bdf_ver_write(uint16_t value)
{
    if (!plat_bdf_ver_writable())
        return 5;
    /* One programming cycle at a time: the save slot is single. */
    ver_lock();
    plat_bdf_ver_write_begin();
    // The upper half of the register is written back as read.
    field(EXT_PCIE_BDF_VER, 0xFFFFu, value);
    // Stays 14 unless a poll sees the done bit. The error bit is looked at only together with
    // done.
    int result = 14;
    for (uint32_t i = 0; i < PLAT_BDF_VER_POLLS; i++) {
        const uint32_t st = hwio_read(win(EXT_PCIE_PROG_STATUS));
        if (st & EXT_PCIE_PROG_DONE_BIT) {
            result = (st & EXT_PCIE_PROG_ERROR_BIT) ? 13 : 0;
            break;
        }
        cmnos_delay_us(100);
    }
    // Also runs after a timeout or an error, so the interrupt mask is restored before another
    // thread can take the lock.
    prog_exit();
    ver_unlock();
    return result;
}

int plat_bdf_ver_get(uint32_t *out)
{
    if (out == nullptr)
        return 1;
    // Process 2 asks through the PCIe host interface instead of reading the window itself.
    if (kora_process_get_id() == 2)
        return pcie_host_bdf_ver_get(out);
    return plat_bdf_ver_read(out);
}

int plat_bdf_ver_set(uint32_t value)
{
    if (kora_process_get_id() == 2)
        return pcie_host_bdf_ver_set(value);
    // Bits above 15 are dropped: 0x12345 is written as 0x2345.
    return plat_bdf_ver_write(static_cast<uint16_t>(value));
}

/* ---- pins ---------------------------------------------------------------------------- */

int tlmm_pin_get_config(void *dev, uint32_t pin, uint32_t *out)
{
    (void)dev;
    if (out == nullptr || pin >= EXT_PIN_COUNT)
        return -1;
    // The fields are repacked: register bits 2 to 5 go to bits 0 to 3, the pin number to 4 to 13,
    // bit 9 to 14, bits 0 and 1 to 15 and 16, and bits 6 to 8 to 17 to 19. Pin 5 with a register
    // of 0x241 gives 0x2C050.
    const uint32_t v = hwio_read(win(EXT_PCIE_PIN_CFG + EXT_PCIE_PIN_STRIDE * pin));
    *out = ((v >> 2) & 0xFu) | (pin & 0x3FFu) << 4 | ((v >> 9) & 1u) << 14 | (v & 3u) << 15 | ((v >> 6) & 7u) << 17;
    return 0;
}

// Reports bit 1 of the pin's I/O register as 0 or 1; a bad pin or null pointer gives -1 and reads
// no register.
int tlmm_pin_get_output(void *dev, uint32_t pin, uint32_t *out)
{
    (void)dev;
    if (out == nullptr || pin >= EXT_PIN_COUNT)
        return -1;
    *out = (hwio_read(win(EXT_PCIE_PIN_IO + EXT_PCIE_PIN_STRIDE * pin)) >> 1) & 1u;
    return 0;
}

/* ---- the interrupt engine ------------------------------------------------------------- */

void IE_ServiceInterrupt(uint32_t n)
{
    if (n >= IE_INTR_COUNT)
        return;
    ie_intr_rec &r = ie_intr_tbl[n];
    r.start = kora_cycles_get();
    r.count++;
    // Trigger type 1 is acknowledged before its handler, so that an event arriving while the
    // handler runs is not cleared along with the old one.
    if (r.trigger == 1 && ie_intr_ack != nullptr)
        ie_intr_ack(n);
    if (r.handler != nullptr)
        r.handler(n);
    // Other types are acknowledged after the handler, once it has dealt with the cause, unless the
    // record's no_late_ack is set.
    if (r.trigger != 1 && r.no_late_ack == 0 && ie_intr_ack != nullptr)
        ie_intr_ack(n);
    r.end = static_cast<uint32_t>(kora_cycles_get());
}

// With a base of 32, vector 30 wraps to 0xFFFFFFFE, which the range check in IE_ServiceInterrupt
// rejects.
void ie_msi_isr(uint32_t vector, void *arg)
{
    (void)arg;
    /* An unsigned difference: a vector below the base is past the table. */
    IE_ServiceInterrupt(vector - ie_msi_cfg.data_base);
}

int ie_intr_register(uint32_t n, void (*handler)(uint32_t n), uint8_t trigger)
{
    // A number can be taken once; a second registration is refused rather than replacing the first
    // handler.
    if (n >= IE_INTR_COUNT || handler == nullptr || ie_intr_tbl[n].handler != nullptr)
        return -1;
    ie_intr_rec &r = ie_intr_tbl[n];
    // The record is complete before the vector is registered, so an interrupt arriving at once
    // finds its trigger type and handler.
    r.trigger = trigger;
    r.handler = handler;
    (void)mhi_int_register(ext_bringup.handle, ie_msi_cfg.data_base + n, ie_msi_isr, nullptr, 0);
    return 0;
}

uint32_t IE_MsiRemap(uint32_t index)
{
    if (index < IE_MSI_REMAP_FIRST || index > IE_MSI_REMAP_LAST)
        return index;
    const uint32_t k = index - IE_MSI_REMAP_FIRST;
    // The shift binds tighter than the &, so this tests bit k of the mask. With bit 2 set, k = 2
    // gives 21 from the initial list; with it clear, the index comes back unchanged.
    return (IE_MSI_REMAP_MASK >> k & 1u) != 0 ? ie_msi_cfg.remap[k] : index;
}

// Here 1 means success and 0 failure, unlike the functions above. A handler in the record is what
// marks an interrupt as registered.
int IE_GetMsiConfig(uint32_t n, uint32_t item, uint32_t *out)
{
    if (out == nullptr || n >= IE_INTR_COUNT || ie_intr_tbl[n].handler == nullptr)
        return 0;
    switch (item) {
    case 2: *out = ie_msi_cfg.addr_lo; return 1;
    case 3: *out = ie_msi_cfg.addr_hi; return 1;
    case 4: *out = ie_msi_cfg.data_base + n; return 1;
    default: return 0;
    }
}

void plat_irq_msi_get(uint32_t index, uint64_t *addr, uint32_t *data)
{
    // Remapping comes first, so the registration check applies to the remapped number, not the
    // caller's.
    const uint32_t n = IE_MsiRemap(index);
    uint32_t lo = 0, hi = 0, d = 0;
    const bool known =
        IE_GetMsiConfig(n, 2, &lo) == 1 && IE_GetMsiConfig(n, 3, &hi) == 1 && IE_GetMsiConfig(n, 4, &d) == 1;
    A_ASSERT_CHECK_(known, "Assertion plat_irq_is_registered(irq) failed", "plat_irq", 212);
    *addr = static_cast<uint64_t>(hi) << 32 | lo;
    *data = d;
}

/* ---- the temperature-sensor loader ------------------------------------------------------ */

void *tsens_loader_handle;

void tsens_loader_init(void)
{
    DalDeviceHandle *h = nullptr;
    // A success code with a null handle also counts as a failure. tsens_loader_handle is then left
    // unset, so a user of it has to allow for null.
    if (DAL_StringDeviceAttach("TSENS_BSP", &h) != DAL_SUCCESS || h == nullptr) {
        WLAN_LOG(EXT_LOG_MODULE, 2, "tsens: no TSENS_BSP device %d %d", 0, 0);
        return;
    }
    tsens_loader_handle = h;
}
