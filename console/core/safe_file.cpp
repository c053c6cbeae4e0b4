/*
 * Puts new contents in place of a file by writing them to a fresh temporary beside it, flushing
 * that to disk and renaming it over the file. temporaryPathFor makes a name unique per process,
 * call and clock reading, and createTemporary opens it exclusively, drawing a new name on a clash.
 * replaceFileContents writes and places the temporary; moveIntoPlace only flushes and renames one
 * someone else filled. Once a temporary exists, every failure goes through discard.
 */
#include "console/core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace tarvolink::console {

namespace fs = std::filesystem;

namespace {

std::string failure(const char* what, const fs::path& path, int error)
{
    return std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(error);
}

// Gives the new file the old one's permissions, so a private file stays private.
void keepMode(int fd, const fs::path& file)
{
    struct stat old {};
    // If the old file is missing, the temporary keeps its creation mode (0666 less the umask); the
    // 07777 mask keeps permission, setuid, setgid and sticky bits and drops the file-type bits.
    if (::stat(file.c_str(), &old) == 0)
        (void)::fchmod(fd, old.st_mode & 07777);
}

bool discard(const fs::path& temporary, const char* what, const fs::path& shown, std::string& error)
{
    // errno is saved before unlink can overwrite it, so the message names the error that caused
    // the failure.
    const int saved = errno;
    ::unlink(temporary.c_str());
    error = failure(what, shown, saved);
    return false;
}

// Creates a temporary beside `file` that did not exist before: never one
// another writer is using, nor whatever was left under such a name (a link
// left there is not followed).
int createTemporary(const fs::path& file, fs::path& temporary)
{
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporary = temporaryPathFor(file);
        // O_EXCL fails with EEXIST on any existing name, a symbolic link included, so a clash only
        // draws a new name; any other error ends the loop at once with -1.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // After 16 clashes errno is still EEXIST, which the caller reports.
    return -1;
}

}  // namespace

fs::path temporaryPathFor(const fs::path& file)
{
    // Process, call and time: two programs (or threads) writing the same
    // file never meet in one temporary.
    static std::atomic<unsigned> counter{0};
    const auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    // The suffix is ".~", the process id, the call counter and the steady clock's ticks in hex;
    // the atomic counter keeps two calls in one clock tick apart.
    std::snprintf(suffix, sizeof suffix, ".~%ld-%u-%llx", static_cast<long>(::getpid()), counter++, stamp);
    fs::path temporary = file;
    temporary += suffix;
    return temporary;
}

bool replaceFileContents(const fs::path& file, std::string_view text, std::string& error)
{
    fs::path temporary;
    const int fd = createTemporary(file, temporary);
    if (fd < 0) {
        error = failure("write", file, errno);
        return false;
    }
    keepMode(fd, file);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes would never advance done, so it counts as an I/O error.
            if (n == 0)
                errno = EIO;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return discard(temporary, "write", file, error);
        }
        done += static_cast<size_t>(n);
    }
    // The data is on disk before the rename, so the new name never points at contents still
    // unwritten.
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return discard(temporary, "write", file, error);
    }
    if (::close(fd) != 0)
        return discard(temporary, "write", file, error);
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        return discard(temporary, "replace", file, error);
    return true;
}

bool moveIntoPlace(const fs::path& temporary, const fs::path& file, std::string& error)
{
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return discard(temporary, "write", file, error);
    keepMode(fd, file);
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return discard(temporary, "write", file, error);
    }
    ::close(fd);
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        return discard(temporary, "replace", file, error);
    return true;
}

}  // namespace tarvolink::console
