// Writing whole files so that a failure never leaves a damaged one: the new content goes to a
// temporary file in the old one's folder, which is then renamed over it. The temporary file has
// no name while it is written where the file system allows it (O_TMPFILE), and is linked under
// a temporary name only when complete and synced, so a writer killed half way leaves nothing;
// elsewhere it is named from the start and locked while it lives, and the next replacement in
// that folder removes what a killed writer left. The new file keeps the old one's mode, access
// ACL and the extended attributes the process may set, and its owner and group where given and
// the process may set them.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// The file a path names, through symbolic links; the path itself when it names nothing.
std::string ResolvedPath(const std::string& path);
// The path without links, as absolute, walked name by name from the root (a relative path
// from the working folder): a symbolic link is followed only where it belongs to the process's
// user or to root, so that no other user's link leads the process (root with a user's
// environment, say) into a folder of someone else's. The first name that does not exist ends
// the walk; the rest is kept as it stands (a link to nothing gives the file it names). None
// where a link of another user's stands in the way, or the links go round in a loop.
std::optional<std::string> SafelyResolvedPath(const std::string& path);
// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);
// Writes all of data to the open file, retrying interrupted writes. False on any failure.
bool WriteAll(int fd, const std::string& data);
// The mode a new file gets: 0666 less the process's umask.
mode_t NewFileMode();
// Writes the content to a new file in the target's folder, gives it the owner and group where
// given and the process may set them, the extended attributes of an existing target, the mode
// and then the existing target's access ACL, syncs it to disk, names it from the prefix and six
// random characters and renames it over the target. An ACL with more entries than the mode that
// cannot be set on the new file is a failure, never a wider access. False on any failure; the
// temporary file is then removed, the target unchanged and errno the reason.
bool ReplaceFile(const std::string& target, const std::string& content, mode_t mode,
                 const std::string& tempPrefix, uid_t owner = uid_t(-1), gid_t group = gid_t(-1));

// How a replacement ended: done, refused by the folder (it takes no new file, or, sticky, no
// rename over another user's file) with the target untouched, or failed while writing.
enum class TReplaceResult { Done, NoNewFile, Failed };

TReplaceResult ReplaceFileResult(const std::string& target, const std::string& content, mode_t mode,
                                 const std::string& tempPrefix, uid_t owner, gid_t group);

// Writes the bytes as the whole content of the file at path. A regular file (or none yet) is
// replaced through a temporary file beside it, keeping an existing file's mode; a symbolic
// link is followed and its target replaced, or made when the link names nothing yet. A path that
// names something other than a regular file (a device, a FIFO) is never replaced: the bytes are
// written straight into it. A folder, an existing file the process may not write, or any failed
// step raises std::runtime_error "Unable to write to <path>: <the system's reason>", and no
// temporary file is left. A replacement first removes the temporary files (".lumitra-" and six
// characters) in the folder, other than the target, that are this user's, begin as a PNG
// picture or an SVG chart does and that no live writer holds locked: leftovers of writers
// killed half way.
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Where a new file for path goes: path itself, or, where path is a symbolic link to nothing,
// the file the link names (through further links to nothing).
std::string NewFileTarget(std::string path);

// Makes the folder and every missing folder above it, private to the user (mode 0700), on the
// path as SafelyResolvedPath walks it. False when one cannot be made, or a link of another
// user's stands in the way: nothing is then made.
bool MakeFolders(const std::string& folder);

// Whether path names the same file as the open file descriptor fd (device and inode), or the
// same terminal, one of them through an alias that stands for it (/dev/tty, the controlling
// terminal; /dev/console); false when either cannot be examined.
bool IsSameFile(const std::string& path, int fd);
// Whether path names the null device, where whatever is written is discarded.
bool IsNullDevice(const std::string& path);
