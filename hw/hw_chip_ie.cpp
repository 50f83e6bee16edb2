/*
 * The radio chip's interrupt engine and host-interrupt groups (see
 * hw_chip_ie.h).
 *
 * On the target the engine is logic in the chip that latches its sources
 * and has the PCIe controller write the group's MSI data to the host's MSI
 * target; here the latches are words of the chip's register file and an
 * MSI is hw_chip::raise_msi, which the root domain's MHI stand-in or the
 * host's interrupt controller delivers.
 *
 * Who calls: the image's threads through its window (ie_host_read and
 * ie_host_write, from hw_chip.cpp), tests and other blocks of the model
 * (ie_raise, ce_raise, srng_raise).  g_lock guards every read-modify-write
 * of the engine's and the groups' words and is held while a group's MSI is
 * raised, so that a status change and its MSI come in one step.
 */
#include "hw/hw_chip_ie.h"

#include <mutex>

#include "hw/hw_chip.h"
#include "hw/hw_chip_bhi.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

std::mutex g_lock;
uint32_t g_msi_count[5];

constexpr uint32_t k_words = (IE_INTERRUPTS + 31) / 32;
constexpr uint32_t k_enable = 0, k_mask = 4, k_status = 8;
constexpr uint32_t k_ie_end = IE_IRQ_MSI + 12;

uint32_t ie_reg(uint32_t off) { return reg_read(IE_BASE + off); }
void ie_set(uint32_t off, uint32_t v) { reg_write(IE_BASE + off, v); }
uint32_t word_of(uint32_t id) { return 4 * (id / 32); }
uint32_t bit_of(uint32_t id) { return 1u << (id % 32); }

uint32_t group_vector(uint32_t group)
{
    return group == IE_GROUP_DIRECT ? IE_MSI_DIRECT : group == IE_GROUP_FIQ ? IE_MSI_FIQ : IE_MSI_IRQ;
}

/* The status bits of a group that would raise its MSI now. */
uint32_t group_pending_locked(uint32_t group)
{
    return reg_read(group + k_status) & reg_read(group + k_enable) & ~reg_read(group + k_mask);
}

void after_group_change_locked(uint32_t group, uint32_t before)
{
    if ((group_pending_locked(group) & ~before) == 0)
        return;
    uint32_t v = group_vector(group);
    g_msi_count[v]++;
    kora_sim::trace("hw_chip: IE group 0x%x status 0x%x raises MSI %u", group, reg_read(group + k_status), v);
    raise_msi(v);
}

void group_set_locked(uint32_t group, uint32_t bits)
{
    uint32_t before = group_pending_locked(group);
    reg_write(group + k_status, reg_read(group + k_status) | bits);
    after_group_change_locked(group, before);
}

/* The summary words follow the pending bitmaps. */
void summaries_locked()
{
    for (uint32_t s = 0; s < 2; s++) {
        uint32_t base = s == 0 ? IE_FIQ_PENDING : IE_IRQ_PENDING, sum = 0;
        for (uint32_t w = 0; w < k_words; w++)
            if (ie_reg(base + 4 * w) != 0)
                sum |= 1u << w;
        ie_set(s == 0 ? IE_FIQ_SUMMARY : IE_IRQ_SUMMARY, sum);
    }
}

/* An enabled source with its status set becomes pending in its group. */
void pend_locked(uint32_t id)
{
    bool fiq = (ie_reg(IE_GROUP_SELECT + word_of(id)) & bit_of(id)) != 0;
    uint32_t base = fiq ? IE_FIQ_PENDING : IE_IRQ_PENDING;
    ie_set(base + word_of(id), ie_reg(base + word_of(id)) | bit_of(id));
    summaries_locked();
    uint32_t route = ie_reg(fiq ? IE_FIQ_ROUTE : IE_IRQ_ROUTE);
    if (route != 0)
        group_set_locked(fiq ? IE_GROUP_FIQ : IE_GROUP_IRQ, 1u << (route & 0x1F));
}

void raise_locked(uint32_t id)
{
    if (id >= IE_INTERRUPTS)
        return;
    ie_set(IE_STATUS + word_of(id), ie_reg(IE_STATUS + word_of(id)) | bit_of(id));
    for (uint32_t line = 0; line < IE_DIRECT_LINES; line++) {
        uint32_t m = ie_reg(IE_DIRECT_MAP + 4 * line);
        if (m != 0 && (m & 0x3FF) == id) {
            group_set_locked(IE_GROUP_DIRECT, 1u << line);
            return;
        }
    }
    if (ie_reg(IE_ENABLE + word_of(id)) & bit_of(id))
        pend_locked(id);
}

bool is_group(uint32_t offset) { return offset >= IE_GROUP_DIRECT && offset < IE_GROUP_IRQ + 12 && offset % 4 == 0; }

bool is_engine(uint32_t offset) { return offset >= IE_BASE && offset < IE_BASE + k_ie_end && offset % 4 == 0; }

/* Per-interrupt register words: offset into the engine and word index. */
bool per_id(uint32_t off, uint32_t reg, uint32_t *w)
{
    if (off < reg || off >= reg + 4 * k_words)
        return false;
    *w = (off - reg) / 4;
    return true;
}

void engine_write_locked(uint32_t off, uint32_t value)
{
    uint32_t w;
    if (per_id(off, IE_ENABLE, &w)) {
        uint32_t newly = value & ~ie_reg(IE_ENABLE + 4 * w);
        ie_set(IE_ENABLE + 4 * w, ie_reg(IE_ENABLE + 4 * w) | value);
        /* A source still latched becomes pending once enabled. */
        uint32_t latched = newly & ie_reg(IE_STATUS + 4 * w);
        for (uint32_t b = 0; b < 32; b++)
            if (latched & (1u << b))
                pend_locked(32 * w + b);
        return;
    }
    if (per_id(off, IE_DISABLE, &w)) {
        ie_set(IE_ENABLE + 4 * w, ie_reg(IE_ENABLE + 4 * w) & ~value);
        return;
    }
    if (per_id(off, IE_CLEAR_PENDING, &w)) {
        ie_set(IE_STATUS + 4 * w, ie_reg(IE_STATUS + 4 * w) & ~value);
        ie_set(IE_FIQ_PENDING + 4 * w, ie_reg(IE_FIQ_PENDING + 4 * w) & ~value);
        ie_set(IE_IRQ_PENDING + 4 * w, ie_reg(IE_IRQ_PENDING + 4 * w) & ~value);
        summaries_locked();
        return;
    }
    if (per_id(off, IE_SW_TRIGGER, &w)) {
        for (uint32_t b = 0; b < 32; b++)
            if (value & (1u << b))
                raise_locked(32 * w + b);
        return;
    }
    ie_set(off, value);
}

void group_write_locked(uint32_t offset, uint32_t value)
{
    uint32_t group = offset < IE_GROUP_FIQ ? IE_GROUP_DIRECT : offset < IE_GROUP_IRQ ? IE_GROUP_FIQ : IE_GROUP_IRQ;
    uint32_t before = group_pending_locked(group);
    if (offset - group == k_status)
        reg_write(offset, reg_read(offset) & ~value);
    else
        reg_write(offset, value);
    after_group_change_locked(group, before);
}

}  // namespace

void ie_raise(uint32_t id)
{
    std::lock_guard<std::mutex> g(g_lock);
    kora_sim::trace("hw_chip: IE source %u raised", id);
    raise_locked(id);
}

void ce_raise(uint32_t ce)
{
    if (ce >= IE_CE_COUNT)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    group_set_locked(IE_GROUP_DIRECT, 1u << (IE_CE_FIRST_BIT + ce));
}

void srng_raise(uint32_t line)
{
    if (line < IE_SRNG_FIRST_LINE || line > IE_SRNG_LAST_LINE)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    group_set_locked(IE_GROUP_IRQ, 1u << line);
}

void set_ring_pending(uint32_t flag_offset, uint32_t count_offset, uint32_t count)
{
    reg_write(count_offset, count);
    reg_write(flag_offset, count != 0 ? 1 : 0);
}

uint32_t ie_msi_count(uint32_t vector)
{
    std::lock_guard<std::mutex> g(g_lock);
    return vector < 5 ? g_msi_count[vector] : 0;
}

void ie_reset()
{
    std::lock_guard<std::mutex> g(g_lock);
    for (uint32_t off = 0; off < k_ie_end; off += 4)
        ie_set(off, 0);
    for (uint32_t off = IE_GROUP_DIRECT; off < IE_GROUP_IRQ + 12; off += 4)
        reg_write(off, 0);
    for (uint32_t &c : g_msi_count)
        c = 0;
}

bool ie_host_read(uint32_t offset, uint32_t *value)
{
    if (!is_group(offset) && !is_engine(offset))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    *value = reg_read(offset);
    return true;
}

bool ie_host_write(uint32_t offset, uint32_t value)
{
    if (is_group(offset)) {
        std::lock_guard<std::mutex> g(g_lock);
        group_write_locked(offset, value);
        return true;
    }
    if (!is_engine(offset))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    engine_write_locked(offset - IE_BASE, value);
    return true;
}

}  // namespace hw_chip
