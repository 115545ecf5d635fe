/*
 * Spawns child programs with posix_spawnp, without a shell, and connects each one to this process
 * by a pipe. ChildProcess owns one pipe end and the child's pid. start creates a close-on-exec
 * pipe, gives the other end to the child as its standard input or output, and keeps its own end.
 * readExactly and writeAll then loop over partial transfers. finish, which the destructor also
 * runs, closes our end before waiting, so a child reading its input sees end of stream and exits.
 * runCapture is the one-shot form: it collects both output streams and the exit status.
 */
#include "host/render/run/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace render {
namespace {

// Builds the null-terminated array that posix_spawnp takes. The pointers point into the strings of
// argv, so the result is usable only while argv lives unchanged.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// Retries when a signal interrupts waitpid. True only for a normal exit with status 0, so a child
// killed by a signal counts as a failure.
bool waitExitedCleanly(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads until end of stream and retries on EINTR. Any other read error ends the loop and returns
// what was read so far.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

} // namespace

ChildProcess::~ChildProcess() {
    finish();
}

bool ChildProcess::start(const std::vector<std::string>& argv, Pipe pipe, std::string& error) {
    // A dead encoder must show up as a failed write, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    // With O_CLOEXEC, neither end leaks into the child as it is. The dup2 action makes a copy
    // without that flag, so only the intended end survives exec as a standard stream.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    // When reading, the child writes into ends[1] and we read ends[0]. When writing, the roles are
    // reversed.
    const bool reading = pipe == Pipe::ReadItsOutput;
    const int childEnd = reading ? ends[1] : ends[0];
    const int ourEnd = reading ? ends[0] : ends[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, reading ? STDOUT_FILENO : STDIN_FILENO);
    if (!reading)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args = cArgs(argv);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the child's end is closed whether or not the spawn worked. While it
    // stayed open, our reads would never see end of stream.
    close(childEnd);
    if (rc != 0) {
        close(ourEnd);
        error = "cannot run " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    fd_ = ourEnd;
    return true;
}

// Loops because a pipe read may return fewer bytes than asked. Reaching end of stream before size
// bytes counts as failure, so a partial frame is never reported as read.
bool ChildProcess::readExactly(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd_, data + done, size - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// start ignores SIGPIPE, so a write to a child that has exited returns an error here instead of
// ending the process.
bool ChildProcess::writeAll(const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd_, data + done, size - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// Our end is closed first because a child reading the pipe exits only after it sees end of stream.
// A second call finds fd_ and pid_ already reset and returns false without waiting.
bool ChildProcess::finish() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ <= 0) return false;
    const bool ok = waitExitedCleanly(pid_);
    pid_ = -1;
    return ok;
}

bool runCapture(const std::vector<std::string>& argv, std::string& output, std::string& error) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Standard input comes from /dev/null, so the child cannot wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args = cArgs(argv);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends are closed here, so readAll reaches end of stream once the child
    // exits.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        error = "cannot run " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    // The probes print little, so reading one stream after the other cannot deadlock.
    output = readAll(out[0]);
    error = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    return waitExitedCleanly(pid);
}

} // namespace render
