// The frames of a capture that tshark selects with a display filter, each
// as the text of the fields asked for, in order.
#pragma once

#include <string>
#include <vector>

#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace test_support {

/* pcap may carry tshark options after the file (a key to decipher with). */
inline std::vector<std::vector<std::string>> tshark_fields(const std::string &pcap, const std::string &expr,
                                                           const std::vector<std::string> &fields)
{
    std::string cmd = "tshark -r " + pcap + " -Y '" + expr + "' -T fields -E separator='|'";
    for (const std::string &f : fields)
        cmd += " -e " + f;
    std::vector<std::vector<std::string>> out;
    for (const std::string &l : lines_of(shell_output(cmd + " 2>/dev/null")))
        out.push_back(split_fields(l, '|'));
    return out;
}

}  // namespace test_support
