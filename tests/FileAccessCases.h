// The access rules (ACL entries, user.* extended attributes) that the file writers' tests give
// an old file, and what the file that replaces it must show, set and read with Debian's acl and
// attr tools as a user would.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/acl.h>
#include <sys/xattr.h>

// The path in single quotes, for the shell.
inline std::string ShellQuoted(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What the shell command prints on its standard output.
inline std::string OutputOf(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// The ACL of the file as getfacl shows it (numeric ids, no header), or getfacl's complaint.
inline std::string AclOf(const std::string& path) {
    return OutputOf("getfacl --omit-header --numeric --absolute-names " + ShellQuoted(path) +
                    " 2>&1");
}

// The user.* attributes of the file as getfattr shows them, without the line naming the file.
inline std::string UserAttrsOf(const std::string& path) {
    const std::string dump =
        OutputOf("getfattr --dump --absolute-names " + ShellQuoted(path) + " 2>&1");
    const std::size_t header = dump.find('\n');
    return dump.starts_with("# file: ") && header != std::string::npos ? dump.substr(header + 1)
                                                                       : dump;
}

// Why the folder's file system cannot hold the tests' rules (an ACL with a user's entry, a
// user.* attribute), or "" where it can.
inline std::string NoAccessRulesIn(const std::string& folder) {
    const std::string probe = folder + "/access-probe";
    std::ofstream(probe) << "";
    std::string reason;
    acl_t acl = acl_from_text("u::rw-,u:65534:r--,g::r--,m::r--,o::---");
    if (acl_set_file(probe.c_str(), ACL_TYPE_ACCESS, acl) != 0 && errno == ENOTSUP)
        reason = "the test folder's file system takes no ACLs (acl_set_file: " +
                 std::string(std::strerror(errno)) + ")";
    else if (setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
        reason = "the test folder's file system takes no user.* attributes (setxattr: " +
                 std::string(std::strerror(errno)) + ")";
    acl_free(acl);
    std::remove(probe.c_str());
    return reason;
}

struct TAccessCase {
    const char* What;
    const char* FileAcl;   // setfacl --modify for the old file (made with mode 0640), or none
    const char* FolderAcl; // setfacl --default --modify for its folder, once it is made, or none
    const char* Acl;       // what getfacl shows of the file that replaces it
};

// A mask wider than the group's entry shows as the mode's group bits: a replacement that took
// only the mode would give the group the mask's rights.
inline const TAccessCase AccessCases[] = {
    {"a user's entry and the mask", "u:65534:rw", nullptr,
     "user::rw-\nuser:65534:rw-\ngroup::r--\nmask::rw-\nother::---\n\n"},
    {"a group's entry, the owning group's below the mask", "g:65534:rwx,g::---", nullptr,
     "user::rw-\ngroup::---\ngroup:65534:rwx\nmask::rwx\nother::---\n\n"},
    {"no entries, in a folder whose default ACL would add one", nullptr, "u:65534:rwx",
     "user::rw-\ngroup::r--\nother::---\n\n"},
};

// The user.* attributes every old file gets, as getfattr shows them on the new one.
inline const char* const kUserAttrs = "user.colour=\"blue\"\nuser.empty=\"\"\n\n";

// Gives the existing file (in its own folder) the case's mode, ACL and attributes, and its
// folder the case's default ACL. The command that failed, or "".
inline std::string GiveAccessRules(const TAccessCase& c, const std::string& file,
                                   const std::string& folder) {
    std::string commands[] = {
        "chmod 0640 " + ShellQuoted(file),
        c.FileAcl ? "setfacl --modify " + std::string(c.FileAcl) + " " + ShellQuoted(file) : "",
        "setfattr --name user.colour --value blue " + ShellQuoted(file),
        "setfattr --name user.empty " + ShellQuoted(file),
        c.FolderAcl
            ? "setfacl --default --modify " + std::string(c.FolderAcl) + " " + ShellQuoted(folder)
            : "",
    };
    for (const std::string& command : commands)
        if (!command.empty() && std::system((command + " 2>&1").c_str()) != 0)
            return command;
    return "";
}
