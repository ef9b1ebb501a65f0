#include "RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::chrono::seconds RunLimit{60};

bool LeftOut(const std::string& name, const std::vector<std::string>& unset) {
    for (const std::string& u : unset)
        if (u.ends_with('*') ? name.starts_with(u.substr(0, u.size() - 1)) : name == u)
            return true;
    return false;
}

// The test's environment less the variables left out and those set, then those set.
std::vector<std::string> EnvironmentOf(const TRunSetup& setup) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool keep = !LeftOut(name, setup.Unset);
        for (const auto& [set, value] : setup.Set)
            keep = keep && set != name;
        if (keep)
            env.push_back(entry);
    }
    for (const auto& [name, value] : setup.Set)
        env.push_back(name + "=" + value);
    return env;
}

// The file that a name without a slash stands for on PATH, as a shell finds it.
std::string ProgramFile(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string file = (dir.empty() ? "." : dir) + "/" + program;
        if (access(file.c_str(), X_OK) == 0)
            return file;
        start = end + 1;
    }
    return program;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Standard input as a file that holds the input, read from its start.
int InputFile(const std::string& input) {
    const int fd = memfd_create("input", MFD_CLOEXEC);
    EXPECT_GE(fd, 0) << "memfd_create: " << std::strerror(errno);
    for (std::size_t done = 0; fd >= 0 && done < input.size();) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        EXPECT_GT(n, 0) << "writing standard input: " << std::strerror(errno);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Where a standard stream of the child goes: a pipe read back (ends[0] the reading end), or
// the file, emptied, with ends[0] left at -1.
void OpenOutput(const std::string& file, int ends[2]) {
    if (file.empty())
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    else
        ends[1] = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// What the program had written when it was killed: its standard error, and the start of its
// standard output.
std::string WrittenSoFar(const TRun& run) {
    constexpr std::size_t Shown = 2000;
    const auto cut = [](const std::string& text) {
        return text.size() <= Shown ? text : text.substr(0, Shown) + "...";
    };
    return "its standard error so far: \"" + cut(run.Err) + "\"; its standard output so far (" +
           std::to_string(run.Out.size()) + " bytes): \"" + cut(run.Out) + "\"";
}

// Why a program was killed, and what it had written.
std::string NotEnded(const std::string& shown, bool ended, int pollError, const TRun& run) {
    std::string text = shown;
    text += ended ? " had ended, but what it started still held its standard output or error"
                    " open after "
                  : " was still running after ";
    text += std::to_string(RunLimit.count()) + " s, and was killed with its group; ";
    if (pollError != 0)
        text += "poll: " + std::string(std::strerror(pollError)) + "; ";
    return text + WrittenSoFar(run);
}

// Reads the program's standard output and standard error until both are closed and the
// program has ended, or until the limit, when its whole group is killed and the test fails
// with what was found. Returns whether it was killed.
bool Collect(pid_t pid, int out, int err, const std::string& shown, TRun& run) {
    // Readable once the program has ended (called through syscall: the C library's header
    // declares pidfd_open without C linkage).
    const int ended = int(syscall(SYS_pidfd_open, pid, 0));
    EXPECT_GE(ended, 0) << "pidfd_open: " << std::strerror(errno);
    pollfd watched[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {ended, POLLIN, 0}};
    std::string* texts[2] = {&run.Out, &run.Err};
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    bool killed = false;
    while (!killed && (watched[0].fd >= 0 || watched[1].fd >= 0 || watched[2].fd >= 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready = poll(watched, 3, int(std::max<long>(left.count(), 0)));
        const int pollError = errno;
        if (ready < 0 && pollError == EINTR)
            continue;
        if (ready <= 0) {
            ADD_FAILURE() << NotEnded(shown, watched[2].fd < 0, ready < 0 ? pollError : 0, run);
            kill(-pid, SIGKILL);
            killed = true;
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(watched[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(watched[i].fd);
                watched[i].fd = -1;
            }
        }
        if (watched[2].fd >= 0 && watched[2].revents != 0) {
            close(watched[2].fd);
            watched[2].fd = -1;
        }
    }
    for (const pollfd& w : watched)
        if (w.fd >= 0)
            close(w.fd);
    return killed;
}

// Writers that add whatever they are handed to out.
TCommandWriters WritersInto(std::string& out) {
    const auto add = [&out](const std::string& text) {
        out += text;
        return true;
    };
    return {.Rows = add, .Document = add};
}

} // namespace

TRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                const TRunSetup& setup) {
    std::string shown = program;
    for (const std::string& a : args)
        shown += " " + a;

    // Everything the child needs is made before the fork: after it, in a process that may
    // have other threads, the child only redirects, limits and executes.
    const std::string file = ProgramFile(program);
    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts = EnvironmentOf(setup);
    std::vector<char*> argv = Pointers(argTexts);
    std::vector<char*> envp = Pointers(envTexts);
    const std::string execFailed = "cannot run " + file + "\n";
    const rlimit limit{setup.FileLimit, setup.FileLimit};

    const int input = InputFile(setup.Input);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    OpenOutput(setup.OutputFile, out);
    EXPECT_GE(out[1], 0) << "standard output of " << shown << ": " << std::strerror(errno);
    OpenOutput(setup.ErrorFile, err);
    EXPECT_GE(err[1], 0) << "standard error of " << shown << ": " << std::strerror(errno);

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group, which a hang ends whole
        dup2(input, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (setup.FileLimit > 0) {
            signal(SIGXFSZ, SIG_DFL);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(file.c_str(), argv.data(), envp.data());
        (void)!write(STDERR_FILENO, execFailed.data(), execFailed.size());
        _exit(127);
    }
    EXPECT_GT(pid, 0) << "fork: " << std::strerror(errno);
    if (pid > 0)
        setpgid(pid, pid); // as the child does, whichever runs first
    close(input);
    close(out[1]);
    close(err[1]);

    TRun run;
    const bool killed = pid > 0 && Collect(pid, out[0], err[0], shown, run);
    if (pid <= 0)
        for (const int fd : {out[0], err[0]})
            if (fd >= 0)
                close(fd);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.Status = WEXITSTATUS(status);
    } else {
        if (!killed)
            ADD_FAILURE() << shown << " was ended by signal " << WTERMSIG(status) << " ("
                          << strsignal(WTERMSIG(status)) << "); its standard error: \"" << run.Err
                          << "\"";
        run.Status = 128 + WTERMSIG(status);
    }
    return run;
}

TRun RunCommand(TTextCommand& command, const std::vector<std::string>& args) {
    TRun run;
    run.Status = command(args, run.Out, run.Err);
    return run;
}

TRun RunCommand(TWriterCommand& command, const std::vector<std::string>& args) {
    TRun run;
    run.Status = command(args, WritersInto(run.Out), run.Err);
    return run;
}

TRun RunCommand(TInputCommand& command, const std::vector<std::string>& args,
                const std::string& input) {
    TRun run;
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    EXPECT_NE(in, nullptr) << "fmemopen: " << std::strerror(errno);
    run.Status = command(args, in, WritersInto(run.Out), run.Err);
    std::fclose(in);
    return run;
}
