#pragma once

#include <exception>
#include <string>

namespace tarvelin {

// What went wrong, independent of the wording shown to the operator.
enum class FailureCode {
    Io,                // a text-file operation failed; ioKind()/osError() tell which way
    FileOpen,          // whole-file load: the file cannot be opened for reading
    FileCreate,        // whole-file save: the file cannot be created
    StreamWrite,       // whole-file save: fewer bytes written than given
    LineInsert,        // a list cannot take another line (memory exhausted)
    NulByte,           // a file holds a NUL byte and is refused
    FileChanged,       // the account file changed between load and rewrite
    AccountsChanged,   // the account file no longer matches the last import
    RandomUnavailable, // the system's random source cannot deliver
    SameFile,          // the list path names the script file itself
    ListExists,        // batch: a file exists at the list path and may not be replaced
    TooManyRedraws,    // no acceptable password after the bound of redraws
    Usage,             // batch: the command line is wrong
    FileInUse,         // another program holds a lock on the file
    OutputIsLink,      // export: a symbolic link stands at the script or list path
    OutputIsInput,     // export: the script or list path is the account or exceptions file
    BackupImpossible,  // the in-place rewrite cannot make its backup first; nothing changed
    BackupForeign,     // a backup beside the account file is not ours for this file
    BackupRestore,     // an interrupted rewrite's backup cannot be put back or removed
    HandoutProtected,  // the handout path names the account file, the script or the list
    HandoutDraw,       // the handout could not be drawn (font, drawing library)
    ModuleUnusable,    // a part of the program loaded when needed is missing or not this build's
    DuplicateAccount,  // two ticked rows name one account (logon name or script DN)
    NoSuchAccount,     // batch: --tick / --untick names no account
    Unconvertible,     // a cell has a byte that the account file's code page cannot convert
    // Reading accounts from the directory.
    DirectoryAddress,     // the LDAP URI is not ldaps:// or ldap:// with a host
    DirectoryCaFile,      // the CA file is missing, unreadable or holds no certificate
    DirectoryUnreachable, // no connection to the directory's host
    DirectoryUntrusted,   // the server certificate does not verify against the trusted CAs
    DirectoryHostName,    // the server certificate does not name the host of the URI
    DirectoryTlsVersion,  // the connection would use a TLS older than 1.2
    DirectoryUnencrypted, // ldap:// and the server refuses StartTLS
    DirectoryCredentials, // the simple bind's name or password is wrong
    DirectoryKerberos,    // the GSSAPI bind failed (no ticket, unknown service)
    DirectoryNoSuchBase,  // the search base names no object (or is no DN at all)
    DirectoryFilter,      // the search filter is malformed or cannot be evaluated
    DirectoryOther,       // any other answer of the directory or its library
    DirectoryPaging,      // the paged search repeats a cookie or a page brings nothing new
    AccountFileLine,      // an account's name or DN holds a byte the account file cannot carry
    PasswordSource,       // no password: no terminal, an empty line, an unusable password file
    // Setting the passwords in the directory.
    ApplyJournal,      // the journal exists already, is missing, damaged or does not fit the list
    ApplyJournalWrite, // the journal cannot be written (full disk): nothing more is sent
};

// The classes of I/O error that have their own text; every other one shows its number.
enum class IoKind { FileNotFound, PathNotFound, TooManyOpenFiles, AccessDenied, Other };

// Every failure of a command travels as this exception up to the one place that shows it.
// message() is the exact text for the operator (UTF-8), without the final full stop that the
// failure box adds.
class Failure : public std::exception {
public:
    Failure(FailureCode code, std::string message, IoKind kind = IoKind::Other, int osError = 0)
        : m_code(code)
        , m_kind(kind)
        , m_osError(osError)
        , m_message(std::move(message)) {}

    FailureCode code() const noexcept { return m_code; }
    IoKind ioKind() const noexcept { return m_kind; }
    int osError() const noexcept { return m_osError; }
    const std::string& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    FailureCode m_code;
    IoKind m_kind;
    int m_osError;
    std::string m_message;
};

// Classifies an errno value of a file operation on `path`. ENOENT counts as a missing folder
// when the parent of `path` does not exist.
IoKind ioKindFromErrno(int err, const std::string& path);

// The I/O error for errno `err` on `path`, with the message of its class.
Failure ioError(int err, const std::string& path);

} // namespace tarvelin
