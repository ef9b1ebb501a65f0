#include "LineSink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The end of the next write from done: the last line end within the block, or the end of a
// line longer than the block.
std::size_t WriteEnd(const std::string& text, std::size_t done, std::size_t block) {
    if (text.size() - done <= block)
        return text.size();
    const void* last = memrchr(text.data() + done, '\n', block);
    if (last != nullptr)
        return std::size_t(static_cast<const char*>(last) - text.data()) + 1;
    const std::size_t next = text.find('\n', done + block);
    return next == std::string::npos ? text.size() : next + 1;
}

// After a write of a text that stopped at done, cuts the file back to end after the text's
// first kept bytes, or at the size it had before, whichever is further: what lies past the
// written bytes in a file written over from within (1<>) was there before the run.
void CutBack(const TLineSink& output, std::size_t done, std::size_t kept) {
    const off_t at = lseek(output.Fd, 0, SEEK_CUR);
    struct stat st {};
    if (done <= kept || at < 0 || fstat(output.Fd, &st) != 0)
        return;
    const off_t end = std::max(output.OldSize, at - off_t(done - kept));
    if (end < st.st_size)
        (void)!ftruncate(output.Fd, end);
}

// The bytes of text up to the end of its last whole line within the first done.
std::size_t WholeLines(const std::string& text, std::size_t done) {
    const void* last = memrchr(text.data(), '\n', done);
    return last == nullptr ? 0 : std::size_t(static_cast<const char*>(last) - text.data()) + 1;
}

// Writes the text as the sink takes it; after a failed write a file keeps the whole lines of
// the text that were written (with wholeLines) or nothing of it. The text begins at a line
// end.
bool WriteCuttingBack(TLineSink& output, const std::string& text, bool wholeLines) {
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t end = WriteEnd(text, done, output.Block);
        while (done < end) {
            const ssize_t n = ::write(output.Fd, text.data() + done, end - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                output.Error = n < 0 ? errno : 0;
                if (output.Regular)
                    CutBack(output, done, wholeLines ? WholeLines(text, done) : 0);
                return false;
            }
            done += std::size_t(n);
        }
    }
    return true;
}

} // namespace

TLineSink LineSinkOf(int fd) {
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return {fd, PIPE_BUF, false};
    const bool regular = known && S_ISREG(st.st_mode);
    return {fd, std::size_t(1) << 20, regular, regular ? st.st_size : 0};
}

bool WriteLines(TLineSink& output, const std::string& text) {
    return WriteCuttingBack(output, text, true);
}

bool WriteDocument(TLineSink& output, const std::string& text) {
    return WriteCuttingBack(output, text, false);
}

std::string UnableToWriteStandardOutput(int error) {
    return std::string("Unable to write to standard output") +
           (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) + ".\n";
}
