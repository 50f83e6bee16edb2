/*
 * The register model of a CoreSight trace memory controller, for every
 * chip model that has one: the registers live in the chip's own store
 * (read and written through the two accessors given), and the model adds
 * the status the firmware waits for.  STS bit 2 (ready) comes up when the
 * controller is disabled (CTL bit 0 clear) or a manual flush is written
 * (FFCR bit 6, which reads 0 again once the flush is done), and goes down
 * when it is enabled; a controller held busy never becomes ready and keeps
 * its flush pending.  RAM read data (RRD) gives the loaded words in
 * order, then 0xFFFFFFFF.  Writes to STS are refused (read-only).
 *
 * Any thread may call; the loaded words are under the model's lock.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace hw_model {

struct tmc_store {
    uint32_t (*get)(uint32_t addr);
    void (*set)(uint32_t addr, uint32_t value);
};

class tmc_model {
public:
    tmc_model(tmc_store store, uint32_t base) : store_(store), base_(base) {}
    uint32_t base() const { return base_; }
    /* A write at offset off of the window: always taken. */
    void write(uint32_t off, uint32_t value);
    /* A read: true (and *value) for the registers the model answers,
     * false for plain storage. */
    bool read(uint32_t off, uint32_t *value);
    void set_full(bool full);
    void hold_busy(bool stuck);
    void ram_load(const std::vector<uint32_t> &words);

private:
    void set_ready(bool ready);

    tmc_store store_;
    uint32_t base_;
    std::atomic<bool> busy_{false};
    std::mutex m_;
    std::vector<uint32_t> ram_;
    size_t next_ = 0;
};

}  // namespace hw_model
