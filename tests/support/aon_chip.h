// The radio chip with its always-on core running the real aonfw program,
// and the decoded log of the core: the fixture of the always-on firmware's
// end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/aon_log.h"
#include "hw/hw_aon.h"
#include "hw/hw_chip.h"

namespace aon_test {

inline std::vector<uint8_t> read_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The error record as the dump collector reads it from the chip.
struct err_record {
    uint32_t magic;
    uint16_t line, flags;
    uint32_t param[3];
    uint64_t start_us, end_us;
    uint32_t tid, pc;
    std::string file, msg;
    std::vector<uint8_t> raw;
    uint16_t callbacks_run;
};

class aon_chip {
public:
    bool start(const hw_aon::options &opt = {})
    {
        std::string why;
        if (!dec_) {
            dec_ = host::aon_log_decoder::load(AONFW_ELF_PATH, &why);
            if (!dec_) {
                ADD_FAILURE() << why;
                return false;
            }
        }
        core_ = hw_aon::core::start(read_file(AONFW_PATH), opt, &why);
        if (!core_)
            ADD_FAILURE() << "aonfw did not start: " << why;
        return core_ != nullptr;
    }

    hw_aon::core &core() { return *core_; }
    const host::aon_log_decoder &decoder() const { return *dec_; }

    std::string decode(const hw_aon::log_record &r) const
    {
        auto t = dec_->format(r.fmt, r.args);
        return t ? *t : "(undecodable)";
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto &r : core_->logs())
            out.push_back(decode(r));
        return out;
    }
    // Index of the first line equal to text at or after from, or -1.
    int find(const std::string &text, int from = 0) const
    {
        auto l = lines();
        for (size_t i = static_cast<size_t>(from); i < l.size(); i++)
            if (l[i] == text)
                return static_cast<int>(i);
        return -1;
    }
    bool has(const std::string &text) const { return find(text) >= 0; }
    // The lines of the records from index from on, without those of the
    // sleep manager's idle cycles (which every idle of the core logs).
    std::vector<std::string> activity(size_t from = 0) const
    {
        static const char *const idle[] = {"nSleep cycle start",
                                           " nSleepos_getSolverInput",
                                           " Simple Solver",
                                           "Solver : mode chosen",
                                           " Solver bypass",
                                           " Mode skipped",
                                           "nSleepTarget_setRpmHandshake"};
        std::vector<std::string> out;
        auto l = lines();
        for (size_t i = from; i < l.size(); i++) {
            bool cycle = false;
            for (const char *p : idle)
                cycle |= l[i].rfind(p, 0) == 0;
            if (!cycle)
                out.push_back(l[i]);
        }
        return out;
    }
    // Whether the lines hold texts in this order (others may lie between).
    bool in_order(const std::vector<std::string> &texts) const
    {
        int at = 0;
        for (const auto &t : texts) {
            at = find(t, at);
            if (at < 0)
                return false;
            at++;
        }
        return true;
    }
    std::string dump() const
    {
        std::string s;
        for (const auto &l : lines())
            s += l + "\n";
        return s;
    }
    std::optional<hw_aon::log_record> record_of(const std::string &text) const
    {
        for (const auto &r : core_->logs())
            if (decode(r) == text)
                return r;
        return std::nullopt;
    }

    err_record error_record() const
    {
        err_record e{};
        for (uint32_t i = 0; i < 196; i += 4) {
            uint32_t w = hw_chip::reg_read(hw_aon::ERR_RECORD + i);
            for (int k = 0; k < 4; k++)
                e.raw.push_back(static_cast<uint8_t>(w >> (8 * k)));
        }
        auto u32 = [&](size_t o) {
            uint32_t v;
            std::memcpy(&v, &e.raw[o], 4);
            return v;
        };
        e.magic = u32(0);
        std::memcpy(&e.line, &e.raw[4], 2);
        std::memcpy(&e.flags, &e.raw[6], 2);
        for (int i = 0; i < 3; i++)
            e.param[i] = u32(8 + 4 * i);
        e.start_us = u32(20) | static_cast<uint64_t>(u32(24)) << 32;
        e.end_us = u32(28) | static_cast<uint64_t>(u32(32)) << 32;
        e.tid = u32(36);
        e.pc = u32(40);
        e.file = std::string(reinterpret_cast<const char *>(&e.raw[44]),
                             strnlen(reinterpret_cast<const char *>(&e.raw[44]), 50));
        e.msg = std::string(reinterpret_cast<const char *>(&e.raw[94]),
                            strnlen(reinterpret_cast<const char *>(&e.raw[94]), 80));
        std::memcpy(&e.callbacks_run, &e.raw[174], 2);
        return e;
    }

    // The core stops: its process ends with the final wait's result.
    std::optional<int> wait_end() { return core_->wait_exit(std::chrono::seconds(60)); }

private:
    std::optional<host::aon_log_decoder> dec_;
    std::unique_ptr<hw_aon::core> core_;
};

}  // namespace aon_test
