// Shell commands from tests: their standard output, and whether tshark (the
// independent decoder of the air model's captures) is installed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

/* The standard output of a shell command; empty when it cannot start. */
inline std::string shell_output(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

/* The non-empty lines tshark prints for the capture at pcap with the given
 * arguments (its errors left out). */
inline std::vector<std::string> tshark_lines(const std::string &pcap, const std::string &args)
{
    const std::string out = shell_output("tshark -r " + pcap + " " + args + " 2>/dev/null");
    std::vector<std::string> rows;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        if (end > at)
            rows.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return rows;
}

/* Frame checks decode captures with tshark; they skip where it is missing
 * (scripts/setup.sh installs it). */
inline bool have_tshark() { return !shell_output("command -v tshark").empty(); }

}  // namespace test_support
