// wlanhost run against the integrated-radio image with the stand-ins'
// trace on (--trace): a scenario script written under the test's run
// folder as NAME.wlh, the binary log left as NAME.log, and the run's exit
// code with everything it printed (without the host's per-message lines
// unless quiet is false).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_run.h"

namespace wlanhost_traced {

struct run_result {
    int code = -1; /* -1: not started or not ended in time */
    std::string out;
};

inline run_result run(const std::string &name, const std::string &script_text,
                      const std::vector<std::string> &extra = {}, bool quiet = true)
{
    wlanhost_run::options o;
    if (quiet)
        o.before.push_back("--quiet");
    o.before.push_back("--trace");
    /* The trace writes a line for every register write: on two loaded
     * cores a run of a few seconds takes a minute, so a traced run has
     * longer before wlanhost gives up on it. */
    o.timeout = "150";
    o.limit = std::chrono::seconds(240);
    o.extra = extra;
    const wlanhost_run::result r = wlanhost_run::run(name, script_text, o);
    return {r.code, r.out + r.err};
}

}  // namespace wlanhost_traced
