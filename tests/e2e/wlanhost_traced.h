// wlanhost run against the integrated-radio image with the stand-ins'
// trace on (--trace): a scenario script written under the test's run
// folder as NAME.wlh, the binary log left as NAME.log, and the run's exit
// code with everything it printed (without the host's per-message lines
// unless quiet is false).
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/support/test_support.h"

namespace wlanhost_traced {

struct run_result {
    int code = -1; /* -1: not started or not ended in time */
    std::string out;
};

inline run_result run(const std::string &name, const std::string &script_text,
                      const std::vector<std::string> &extra = {}, bool quiet = true)
{
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << script_text;
    std::vector<std::string> args = {
        "--trace", "--timeout", "60", "--script", script, "--log", test_support::run_path(name + ".log")};
    if (quiet)
        args.insert(args.begin(), "--quiet");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(WLANFW_INT_PATH);
    auto p = host::image_proc::start(WLANHOST_PATH, args);
    run_result r;
    if (!p)
        return r;
    r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    r.out = p->out() + p->err();
    return r;
}

}  // namespace wlanhost_traced
