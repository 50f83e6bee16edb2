// Code addresses to source places through the toolchain's addr2line (see
// addr2line.h).
#include "host/addr2line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

extern char **environ;

namespace host {

namespace {

/* addr2line reads the image's debug information once per run: seconds for
 * a large image under an emulator, never minutes. */
constexpr int kTimeoutMs = 60000;
constexpr size_t kMaxOutput = 1 << 20;

/* "a/b/../c" as "a/c" in every place of the line: a build folder inside the
 * source tree names its sources through "build/..". */
std::string fold_parents(std::string s)
{
    size_t at;
    while ((at = s.find("/../")) != std::string::npos) {
        size_t start = s.rfind('/', at == 0 ? 0 : at - 1);
        size_t word = s.rfind(' ', at == 0 ? 0 : at - 1);
        size_t from = start == std::string::npos ? 0 : start + 1;
        if (word != std::string::npos && (start == std::string::npos || word > start))
            from = word + 1;
        if (s.compare(from, 3, "../") == 0 || from >= at)
            break;  // nothing left to fold
        s.erase(from, at + 4 - from);
    }
    return s;
}

bool is_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/* A relative file name as it stands in the tree at root: a build whose
 * compiler saw absolute source names records them relative to the root
 * while its compilation folder is the build folder ("build"), and
 * addr2line joins the two ("build/core/err/err_fatal.cpp").  Leading
 * folders are dropped until the rest names a file of the tree; a name
 * that names none is left as it is. */
std::string in_tree(const std::string &file, const std::string &root)
{
    if (root.empty() || file.empty() || file[0] == '/' || is_file(root + file))
        return file;
    for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
        if (is_file(root + file.substr(slash + 1)))
            return file.substr(slash + 1);
    return file;
}

std::string strip(std::string s, const std::string &prefix)
{
    s = fold_parents(s);
    if (prefix.empty())
        return s;
    const std::string key = " at " + prefix;
    size_t at;
    while ((at = s.find(key)) != std::string::npos)
        s.erase(at + 4, prefix.size());
    // Each " at FILE:LINE" named as it stands in the tree.
    for (at = s.find(" at "); at != std::string::npos; at = s.find(" at ", at + 4)) {
        const size_t from = at + 4;
        const size_t colon = s.find(':', from);
        const size_t blank = s.find(' ', from);
        if (colon == std::string::npos || (blank != std::string::npos && blank < colon))
            continue;
        const std::string file = s.substr(from, colon - from);
        const std::string found = in_tree(file, prefix);
        if (found != file)
            s.replace(from, file.size(), found);
    }
    return s;
}

bool unknown(const std::string &place) { return place.empty() || place.rfind("?? ", 0) == 0; }

}  // namespace

std::vector<std::string> addr2line_parse(const std::string &out, size_t n, const std::string &strip_prefix)
{
    std::vector<std::string> places;
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? out.size() : nl + 1;
        if (line.rfind(" (inlined by) ", 0) == 0) {
            if (!places.empty() && !places.back().empty())
                places.back() += " (inlined by) " + strip(line.substr(14), strip_prefix);
            continue;
        }
        size_t colon = line.find(": ");
        if (line.rfind("0x", 0) != 0 || colon == std::string::npos)
            continue;
        std::string place = line.substr(colon + 2);
        // A function without a source line (no debug information) is named alone.
        for (const char *none : {" at ??:?", " at ??:0"})
            if (place.size() > strlen(none) && place.compare(place.size() - strlen(none), strlen(none), none) == 0)
                place.erase(place.size() - strlen(none));
        places.push_back(unknown(place) ? std::string() : strip(place, strip_prefix));
    }
    places.resize(n);
    return places;
}

std::vector<std::string> addr2line_places(const std::string &image, const std::vector<uint32_t> &addrs,
                                          const std::string &strip_prefix, std::string *why)
{
    auto fail = [&](const std::string &w) {
        if (why != nullptr)
            *why = w;
        return std::vector<std::string>(addrs.size());
    };
    if (addrs.empty())
        return {};
    std::vector<std::string> args = {"addr2line", "-a", "-f", "-C", "-i", "-p", "-e", image};
    for (uint32_t a : addrs) {
        char b[16];
        snprintf(b, sizeof b, "0x%x", a);
        args.push_back(b);
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return fail("no pipe for addr2line");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "addr2line", &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return fail("addr2line cannot be run");
    }
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
        int left =
            (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd p = {out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        char buf[4096];
        ssize_t r = read(out[0], buf, sizeof buf);
        if (r <= 0)
            break;
        if (text.size() < kMaxOutput)
            text.append(buf, (size_t)r);
    }
    close(out[0]);
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    if (text.empty())
        return fail("addr2line gave no answer");
    return addr2line_parse(text, addrs.size(), strip_prefix);
}

}  // namespace host
