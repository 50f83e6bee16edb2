// A register whose reads a test scripts: each read takes the next value of
// a list, the last one repeating; writes are stored as the plain register
// would.  The register is released when the script goes out of scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "hw/hw_model.h"

namespace reg_reads {

class script {
public:
    script(uint32_t addr, std::vector<uint32_t> values) : addr_(addr), values_(std::move(values))
    {
        ok_ = hw_model::add_block({"reg_reads", addr, 4u, &script::read, nullptr, this, nullptr});
        EXPECT_TRUE(ok_) << "the scripted register is free";
    }
    ~script()
    {
        if (ok_)
            hw_model::remove_block(addr_);
    }
    script(const script &) = delete;
    script &operator=(const script &) = delete;
    uint32_t reads() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return reads_;
    }

private:
    static bool read(uint32_t, uint32_t *value, void *ctx)
    {
        script &s = *static_cast<script *>(ctx);
        std::lock_guard<std::mutex> g(s.lock_);
        const size_t i = s.reads_ < s.values_.size() ? s.reads_ : s.values_.size() - 1;
        *value = s.values_.empty() ? 0u : s.values_[i];
        s.reads_++;
        return true;
    }
    uint32_t addr_;
    std::vector<uint32_t> values_;
    mutable std::mutex lock_;
    uint32_t reads_ = 0;
    bool ok_ = false;
};

}  // namespace reg_reads
