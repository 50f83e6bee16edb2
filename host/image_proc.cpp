#include "host/image_proc.h"
#include "hostlink/hostlink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char **environ;

namespace host {

using clock = std::chrono::steady_clock;

namespace {

thread_local std::string t_start_error;

/* How long a start goes on trying while the program is being written or
 * the system has no process to give. */
constexpr auto k_start_budget = std::chrono::seconds(60);

/* Waits until an event of the watches on watch_fd comes (the watched
 * program was written to, closed after a write, changed its links or
 * attributes, or went), or until deadline; takes the events. */
void wait_watched(int watch_fd, clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    pollfd pfd{watch_fd, POLLIN, 0};
    if (left > 0 && poll(&pfd, 1, (int)left) > 0) {
        char buf[4096];
        while (read(watch_fd, buf, sizeof buf) > 0) {
        }
    }
}

/* How long after its last change a program that may not be executed is
 * still taken for one being written: a linker creates the file without
 * the execute permission and grants it once the file is whole. */
constexpr int k_written_settle_s = 10;

/* Whether path is a regular file changed within the settle time: a start
 * refused the permission to run it is then taken for one that came while
 * the file was being written. */
bool being_written(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - st.st_ctim.tv_sec < k_written_settle_s;
}

}  // namespace

const std::string &image_proc::start_error() { return t_start_error; }

std::unique_ptr<image_proc> image_proc::start(const std::string &path,
                                              const std::vector<std::string> &args,
                                              const std::map<std::string, std::string> &env)
{
    t_start_error.clear();
    std::unique_ptr<image_proc> p(new image_proc);
    char tmpl[] = "/tmp/kora_exit_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) {
        t_start_error = std::string("no exit-record file in /tmp: ") + strerror(errno);
        return nullptr;
    }
    close(fd);
    unlink(tmpl);
    p->record_path_ = tmpl;

    std::map<std::string, std::string> vars;
    for (char **e = environ; *e; e++) {
        const char *eq = strchr(*e, '=');
        if (eq)
            vars[std::string(*e, (size_t)(eq - *e))] = eq + 1;
    }
    vars["KORA_EXIT_RECORD"] = p->record_path_;
    /* A link name of its own (from the exit record's unique file name), so
     * that parallel images never meet; the caller's env may name another. */
    vars["WLANFW_LINK"] = "wlanfw" + p->record_path_.substr(p->record_path_.rfind('_'));
    for (auto &[k, v] : env)
        vars[k] = v;
    p->link_ = vars["WLANFW_LINK"];
    std::vector<std::string> envs;
    for (auto &[k, v] : vars)
        envs.push_back(k + "=" + v);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        t_start_error = std::string("no output pipe: ") + strerror(errno);
        return nullptr;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        t_start_error = std::string("no output pipe: ") + strerror(errno);
        close(out[0]);
        close(out[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);

    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (auto &e : envs)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    /* A group of its own, with the signals the launcher may block or ignore
     * back at their defaults. */
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, dfl;
    sigemptyset(&none);
    sigemptyset(&dfl);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGUSR1, SIGHUP})
        sigaddset(&dfl, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &dfl);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    /* A program that is being written (a build links it now) cannot be run
     * until the writer closes it (busy) or has made it executable (no
     * permission, while the file changed lately), and a system out of
     * processes gives one again once others end: these starts are tried
     * again, the first two each time the file changed, the last after a
     * pause that grows; any other failure ends the start at once. */
    const auto deadline = clock::now() + k_start_budget;
    int watch_fd = -1, last_wd = -1;
    int pause_ms = 1;
    int rc;
    for (;;) {
        rc = posix_spawn(&p->pid_, path.c_str(), &fa, &attr, argv.data(), envp.data());
        const bool written = rc == ETXTBSY || (rc == EACCES && being_written(path));
        if ((!written && rc != EAGAIN) || clock::now() >= deadline)
            break;
        if (written) {
            if (watch_fd < 0)
                watch_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            const int wd =
                watch_fd < 0
                    ? -1
                    : inotify_add_watch(watch_fd,
                                        path.c_str(),
                                        IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
            if (wd >= 0 && wd != last_wd) {
                /* A new watch: the file is tried again at once, so that a
                 * writer that closed it before the watch was set is not
                 * waited for. */
                last_wd = wd;
                continue;
            }
            if (wd >= 0) {
                /* Busy until the writer closes it; without permission
                 * until it changes, or until it has stood unchanged for
                 * the settle time. */
                const auto settle = clock::now() + std::chrono::seconds(k_written_settle_s);
                wait_watched(watch_fd, rc == EACCES ? std::min(deadline, settle) : deadline);
                continue;
            }
        }
        poll(nullptr, 0, pause_ms);
        pause_ms = std::min(pause_ms * 2, 200);
    }
    if (watch_fd >= 0)
        close(watch_fd);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    p->out_fd_ = out[0];
    p->err_fd_ = err[0];
    if (rc != 0) {
        p->pid_ = -1;
        t_start_error = path + ": " + strerror(rc);
        return nullptr;
    }
    return p;
}

image_proc::~image_proc()
{
    if (pid_ > 0 && !exited_) {
        ::kill(-pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    } else if (pid_ > 0 && (out_fd_ >= 0 || err_fd_ >= 0)) {
        /* A child that ended with its output still open left a process of
         * its group behind (a wrapper's image): it goes with it.  While such
         * a process lives, the group's id is not given to another. */
        ::kill(-pid_, SIGKILL);
    }
    if (out_fd_ >= 0)
        close(out_fd_);
    if (err_fd_ >= 0)
        close(err_fd_);
    unlink(record_path_.c_str());
    /* An image killed outright cannot remove its link files itself. */
    hostlink::remove_files(link_);
}

void image_proc::take(bool err, const char *p, size_t n)
{
    std::string &s = err ? err_ : out_;
    s.append(p, n);
    if (!sink_)
        return;
    size_t &from = sent_[err ? 1 : 0];
    size_t nl;
    while ((nl = s.find('\n', from)) != std::string::npos) {
        sink_(err, s.substr(from, nl - from));
        from = nl + 1;
    }
}

void image_proc::flush_partial(bool err)
{
    const std::string &s = err ? err_ : out_;
    size_t &from = sent_[err ? 1 : 0];
    if (sink_ && from < s.size())
        sink_(err, s.substr(from));
    from = s.size();
}

bool image_proc::pump_output(std::chrono::milliseconds timeout)
{
    if (out_fd_ < 0 && err_fd_ < 0)
        return false;
    return pump(timeout);
}

void image_proc::drain_output()
{
    /* Only the bytes there now: a child that goes on printing does not keep
     * the caller here. */
    for (int i = 0; i < 2; i++) {
        int &fd = i == 0 ? out_fd_ : err_fd_;
        int avail = 0;
        if (fd < 0 || ioctl(fd, FIONREAD, &avail) != 0)
            continue;
        char buf[4096];
        while (avail > 0) {
            ssize_t r = read(fd, buf, std::min(sizeof buf, (size_t)avail));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            take(i == 1, buf, (size_t)r);
            avail -= (int)r;
        }
    }
}

void image_proc::close_output()
{
    for (int *fd : {&out_fd_, &err_fd_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

/* Reads what is there within timeout; false when both pipes are closed. */
bool image_proc::pump(std::chrono::milliseconds timeout)
{
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    int n = poll(fds, 2, (int)timeout.count());
    if (n <= 0)
        return n == 0;
    bool open = false;
    for (int i = 0; i < 2; i++) {
        if (fds[i].fd < 0)
            continue;
        if (fds[i].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                take(i == 1, buf, (size_t)r);
                open = true;
            } else {
                close(fds[i].fd);
                (i == 0 ? out_fd_ : err_fd_) = -1;
                flush_partial(i == 1);
            }
        } else {
            open = true;
        }
    }
    return open || out_fd_ >= 0 || err_fd_ >= 0;
}

std::optional<std::string> image_proc::wait_for_line(bool err, const std::string &text,
                                                     std::chrono::milliseconds timeout)
{
    auto deadline = clock::now() + timeout;
    size_t scanned = 0;
    for (;;) {
        const std::string &s = err ? err_ : out_;
        size_t pos;
        while ((pos = s.find('\n', scanned)) != std::string::npos) {
            std::string line = s.substr(scanned, pos - scanned);
            scanned = pos + 1;
            if (line.find(text) != std::string::npos)
                return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0 || (out_fd_ < 0 && err_fd_ < 0))
            return std::nullopt;
        if (!pump(std::min(left, std::chrono::milliseconds(100))) && out_fd_ < 0 && err_fd_ < 0)
            return std::nullopt;
    }
}

std::vector<std::string> image_proc::err_lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(err_);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

bool image_proc::kill(int sig) { return pid_ > 0 && !exited_ && ::kill(-pid_, sig) == 0; }

int image_proc::code() const
{
    if (WIFEXITED(status_))
        return WEXITSTATUS(status_);
    return 128 + WTERMSIG(status_);
}

std::optional<int> image_proc::poll_exit()
{
    if (!exited_) {
        int st;
        if (pid_ <= 0 || waitpid(pid_, &st, WNOHANG) != pid_)
            return std::nullopt;
        exited_ = true;
        status_ = st;
    }
    return code();
}

std::optional<int> image_proc::wait_exit(std::chrono::milliseconds timeout)
{
    auto deadline = clock::now() + timeout;
    while (!exited_) {
        int st;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            status_ = st;
            break;
        }
        if (clock::now() >= deadline)
            return std::nullopt;
        pump(std::chrono::milliseconds(20));
    }
    /* What the child wrote before it ended is in the pipes; a grandchild
     * may hold them open for ever, so the reading stops once they stay
     * quiet for a moment or a short while has passed. */
    auto drain_end = clock::now() + std::chrono::seconds(2);
    while ((out_fd_ >= 0 || err_fd_ >= 0) && clock::now() < drain_end) {
        size_t before = out_.size() + err_.size();
        if (!pump(std::chrono::milliseconds(200)))
            break;
        if (out_.size() + err_.size() == before)
            break;
    }
    if (out_fd_ >= 0 || err_fd_ >= 0) {
        flush_partial(false);
        flush_partial(true);
    }
    return code();
}

}  // namespace host
