/*
 * The trace memory controller's register model (see hw_tmc_model.h).
 */
#include "hw/hw_tmc_model.h"

#include "hw/hw_model.h"

namespace hw_model {

// A busy controller has the bit cleared even when ready is asked for.
void tmc_model::set_ready(bool ready)
{
    uint32_t sts = store_.get(base_ + TMC_STS);
    if (ready && !busy_.load())
        sts |= TMC_STS_READY;
    else
        sts &= ~TMC_STS_READY;
    store_.set(base_ + TMC_STS, sts);
}

void tmc_model::write(uint32_t off, uint32_t value)
{
    if (off == TMC_STS)
        return; /* read-only */
    /* A manual flush completes at once unless the controller is held busy:
     * FlushMan reads 0 again. */
    const bool flush = off == TMC_FFCR && (value & 0x40u) != 0;
    // With the controller free, 0x41 is stored as 0x01; while busy it stays 0x41, the flush
    // pending.
    store_.set(base_ + off, flush && !busy_.load() ? value & ~0x40u : value);
    if (off == TMC_CTL)
        set_ready((value & 1u) == 0);
    else if (flush)
        set_ready(true);
}

// Each RRD read uses up a word: after loading 5 and 6, reads give 5, 6, then 0xFFFFFFFF until the
// next ram_load.
bool tmc_model::read(uint32_t off, uint32_t *value)
{
    if (off != TMC_RRD)
        return false;
    std::lock_guard<std::mutex> lock(m_);
    *value = next_ < ram_.size() ? ram_[next_++] : 0xFFFFFFFFu;
    return true;
}

void tmc_model::set_full(bool full)
{
    uint32_t sts = store_.get(base_ + TMC_STS);
    store_.set(base_ + TMC_STS, full ? (sts | TMC_STS_FULL) : (sts & ~TMC_STS_FULL));
}

// Release does not raise ready by itself; the next disabling CTL write or manual flush does.
void tmc_model::hold_busy(bool stuck)
{
    busy_.store(stuck);
    if (stuck)
        store_.set(base_ + TMC_STS, store_.get(base_ + TMC_STS) & ~TMC_STS_READY);
}

void tmc_model::ram_load(const std::vector<uint32_t> &words)
{
    std::lock_guard<std::mutex> lock(m_);
    ram_ = words;
    // Rewinds, so reading starts at the first new word.
    next_ = 0;
}

}  // namespace hw_model
