// The PCIe-radio image's executable as tests read it: a symbol's address
// as nm lists it, and the image area it carries between aonfw_image_start
// and aonfw_image_end.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/elf_image.h"
#include "tests/support/shell.h"

namespace pcie_image {

constexpr uint32_t AREA_BYTES = 0x30000;

inline bool have_nm() { return !test_support::shell_output("command -v nm").empty(); }

/* The address of the symbol called name in the executable at path. */
inline std::optional<uint32_t> symbol(const std::string &path, const std::string &name)
{
    std::istringstream in(test_support::shell_output("nm " + path));
    std::string line;
    while (std::getline(in, line)) {
        /* Undefined and weak symbols have no address: two fields. */
        std::istringstream f(line);
        std::string addr, kind, sym;
        if (f >> addr >> kind >> sym && sym == name)
            return static_cast<uint32_t>(std::strtoul(addr.c_str(), nullptr, 16));
    }
    return std::nullopt;
}

/* The bytes of the image area; empty when they cannot be read. */
inline std::vector<uint8_t> area(const std::string &path, std::string *why)
{
    auto start = symbol(path, "aonfw_image_start");
    auto end = symbol(path, "aonfw_image_end");
    if (!start || !end || *end - *start != AREA_BYTES) {
        *why = "no image area of 0x30000 bytes in " + path;
        return {};
    }
    auto elf = host::elf_image::load(path, why);
    std::vector<uint8_t> bytes(AREA_BYTES);
    if (!elf || !elf->read(*start, bytes.size(), bytes.data()))
        return {};
    return bytes;
}

}  // namespace pcie_image
