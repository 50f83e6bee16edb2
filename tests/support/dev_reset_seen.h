/*
 * The device's hardware resets as a test sees them: the PHY reset's line
 * that each one writes, with the reset's cause and reason, read from the
 * in-memory log since a mark.  The line is written only when the PHY's
 * calibration profile asks for the PHY's set-up (bit 0, with the PHY
 * present in the current RF mode); without it the reset adds its no-PHY
 * flag and writes no line.  A test that reads the lines holds the PHY up
 * with phy_up and checks that it is.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "phy/phyrf_hds.h"
#include "tests/support/log_records.h"

namespace dev_reset_seen {

/* The PHY reset's line, with the reset's cause and reason. */
constexpr char kPhyResetFmt[] = "phyrf_reset_HdsReset: resetCause: %d reset_reason %d\n";

struct phy_reset {
    uint32_t cause, reason;
    bool operator==(const phy_reset &o) const { return cause == o.cause && reason == o.reason; }
};

inline std::ostream &operator<<(std::ostream &os, const phy_reset &r)
{
    return os << "{cause 0x" << std::hex << r.cause << ", reason " << std::dec << r.reason << "}";
}

/* The mark to read from. */
inline uint32_t mark() { return log_records::mark(); }

/* The resets whose PHY reset line was written from mark on, in order. */
inline std::vector<phy_reset> since(uint32_t from)
{
    std::vector<phy_reset> out;
    for (const std::vector<uint32_t> &a : log_records::of(from, kPhyResetFmt))
        out.push_back(phy_reset{a.size() > 0 ? a[0] : 0u, a.size() > 1 ? a[1] : 0u});
    return out;
}

/* The resets of reason written from mark on: those of the path under
 * test, when other paths reset with reasons of their own. */
inline std::vector<phy_reset> with_reason(uint32_t from, uint32_t reason)
{
    std::vector<phy_reset> out;
    for (const phy_reset &r : since(from))
        if (r.reason == reason)
            out.push_back(r);
    return out;
}

/* How many resets wrote their PHY reset line from mark on. */
inline uint32_t count_since(uint32_t from) { return (uint32_t)since(from).size(); }

/* Bit 0 of phy's calibration profile set for the life of the object (the
 * profile put back after); up() says whether the reset now sets the PHY
 * up, which also needs the PHY in the current RF mode. */
class phy_up {
public:
    explicit phy_up(phyrf_phy_ctx *phy) : st_(phyrf_reset_state_get(phy)), phy_(phy)
    {
        if (st_ != nullptr) {
            saved_ = st_->cal_profile;
            st_->cal_profile |= 1u;
        }
    }
    ~phy_up()
    {
        if (st_ != nullptr)
            st_->cal_profile = saved_;
    }
    phy_up(const phy_up &) = delete;
    phy_up &operator=(const phy_up &) = delete;
    bool up() const { return phyrf_IsCalProfileBitSet(phy_, 0) != 0; }

private:
    phyrf_reset_state *st_;
    phyrf_phy_ctx *phy_;
    uint32_t saved_ = 0;
};

}  // namespace dev_reset_seen
