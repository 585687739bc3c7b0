// Files on Windows: the game's and the player's folders, files read only when they are what
// they claim, and files replaced whole under a lock. The library looks for its settings beside
// the program and in the ALLEGRO folder, with no file of the player's.
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>

#include "shell.h"
#include "system.h"

#include <winalleg.h>

#include <aclapi.h>
#include <shlobj.h>

std::string player_settings_file() { return std::string(); }

// The player's folder and the .exe's folder are wide paths: a user name needs no code page.
static std::string utf8(const std::wstring &text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(size - 1);
    return out;
}

// The .exe's folder; empty when it cannot be had.
static std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length;
    while ((length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()))) ==
           path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::string shipped_settings_file() {
    std::wstring folder = program_folder();
    return folder.empty() ? std::string() : utf8(folder + L"\\allegro.cfg");
}

void enter_datafile_folder() {
    std::wstring folder = program_folder();
    // On failure the working folder stays, and blocks.dat is looked for there.
    if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
}

std::string datafile_path() { return "blocks.dat"; }

std::string datafile_place() { return "the folder of the game"; }

// %APPDATA%, or the system's own idea of it where the variable is not set.
static std::wstring application_data() {
    if (const wchar_t *variable = _wgetenv(L"APPDATA"))
        if (*variable) return variable;
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK)
        return folder;
    return std::wstring();
}

// Whether sid is the player's or the system's own: the player, the system, the administrators
// (the owner of what an elevated program made).
static bool trusted(PSID sid, PSID player) {
    if (EqualSid(sid, player)) return true;
    for (WELL_KNOWN_SID_TYPE kind : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
        BYTE known[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof known;
        if (CreateWellKnownSid(kind, nullptr, known, &size) && EqualSid(sid, known)) return true;
    }
    return false;
}

// As the launcher does on Linux, and ssh with ~/.ssh: a folder that another user owns or may
// write in could hold a file that is not the player's. Null when the folder is the player's
// alone, or when its security cannot be read (a file system without it); else why not.
static const char *foreign_folder(const std::wstring &folder) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    bool known = GetTokenInformation(token, TokenUser, buffer, size, &size);
    CloseHandle(token);
    if (!known) return nullptr;
    PSID player = reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid;

    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &access, nullptr, &security) != ERROR_SUCCESS)
        return nullptr;
    const char *why = nullptr;
    if (owner && !trusted(owner, player)) {
        why = "it belongs to another user";
    } else if (access == nullptr) {
        why = "others may write in it"; // no list at all lets everyone in
    } else {
        const DWORD writes = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                             GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
        for (DWORD i = 0; i < access->AceCount && !why; i++) {
            ACCESS_ALLOWED_ACE *entry;
            if (!GetAce(access, i, reinterpret_cast<void **>(&entry))) continue;
            // Entries only for what is made inside, and denials, let no one write here.
            if (entry->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
                (entry->Header.AceFlags & INHERIT_ONLY_ACE))
                continue;
            if ((entry->Mask & writes) && !trusted(&entry->SidStart, player))
                why = "others may write in it";
        }
    }
    LocalFree(security);
    return why;
}

// The same sentences as the launcher's on Linux.
const char *enter_player_folder() {
    static std::string why;
    std::wstring base = application_data();
    if (base.empty()) {
        why = "StackSwap cannot make the folder %APPDATA%\\StackSwap for the scores, because "
              "APPDATA is not set.";
        return why.c_str();
    }
    std::wstring folder = base + L"\\StackSwap";
    std::string shown = utf8(folder);
    DWORD kind = GetFileAttributesW(folder.c_str());
    if (kind != INVALID_FILE_ATTRIBUTES && !(kind & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "StackSwap cannot use the folder " + shown +
              " for the scores, because a file of that name is in the way.";
        return why.c_str();
    }
    if (kind == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(folder.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        why = "StackSwap cannot make the folder " + shown + " for the scores.";
        return why.c_str();
    }
    if (const char *reason = foreign_folder(folder)) {
        why = "StackSwap will not keep the scores in the folder " + shown + ", because " + reason +
              ".";
        return why.c_str();
    }
    // A test file, since the folder's attributes do not say whether this user may write there.
    HANDLE probe =
        CreateFileW((folder + L"\\.write-test").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE || !SetCurrentDirectoryW(folder.c_str())) {
        if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
        why = "StackSwap cannot write in the folder " + shown + ", where the scores are kept.";
        return why.c_str();
    }
    CloseHandle(probe);
    return nullptr;
}

// _commit is FlushFileBuffers on the file's handle.
bool file_to_disk(FILE *file) { return _commit(_fileno(file)) == 0; }

static int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

// Write-through: the call returns only once the new name is on the disk.
bool replace_file(const char *from, const char *to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = errno_of(GetLastError());
    return false;
}

std::string new_file_name(const char *target, int attempt) {
    return std::string(target) + ".new-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(attempt);
}

// CREATE_NEW never opens what is there, a link included: a planted link is never written through.
FILE *create_new_file(const char *target, std::string *name) {
    for (int attempt = 0; attempt < NEW_FILE_ATTEMPTS; attempt++) {
        *name = new_file_name(target, attempt);
        HANDLE handle = CreateFileA(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            errno = errno_of(error);
            return nullptr;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        FILE *file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (file == nullptr) {
            if (fd >= 0)
                _close(fd);
            else
                CloseHandle(handle);
            DeleteFileA(name->c_str());
            errno = EMFILE;
        }
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

// The names of every process: target.new-<process>-<attempt>, in the working folder.
void remove_new_files(const char *target) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(target) + ".new-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do
        DeleteFileA(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
}

// A lock file beside the table, locked whole for as long as one program saves.
intptr_t lock_file(const char *target) {
    std::string name = std::string(target) + ".lock";
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return -1;
    }
    OVERLAPPED whole = {};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        errno = errno_of(GetLastError());
        CloseHandle(handle);
        return -1;
    }
    return reinterpret_cast<intptr_t>(handle);
}

void unlock_file(intptr_t lock) {
    if (lock == -1) return;
    HANDLE handle = reinterpret_cast<HANDLE>(lock);
    OVERLAPPED whole = {};
    UnlockFileEx(handle, 0, 1, 0, &whole);
    CloseHandle(handle);
}

// Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; a device is not FILE_TYPE_DISK.
// A path in UTF-8 as the wide API takes it; one that is no UTF-8 is in the system's code page.
static std::wstring wide(const char *path) {
    UINT page = CP_UTF8;
    int size = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (size <= 0) {
        page = CP_ACP;
        size = MultiByteToWideChar(page, 0, path, -1, nullptr, 0);
    }
    if (size <= 0) return std::wstring();
    std::wstring out(size, L'\0');
    MultiByteToWideChar(page, 0, path, -1, &out[0], size);
    out.resize(size - 1);
    return out;
}

FileRead read_regular_file(const char *path, size_t limit, std::string *text) {
    text->clear();
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FILE_MISSING
                                                                              : FILE_UNREADABLE;
    }
    FileRead result = FILE_READ;
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        result = FILE_NOT_REGULAR;
    } else if (!GetFileSizeEx(handle, &size)) {
        result = FILE_UNREADABLE;
    } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        result = FILE_TOO_LARGE;
    } else {
        char buffer[4096];
        DWORD n;
        while (text->size() <= limit) {
            if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
                result = FILE_UNREADABLE;
                break;
            }
            if (n == 0) break;
            text->append(buffer, n);
        }
        if (result == FILE_READ && text->size() > limit) result = FILE_TOO_LARGE;
    }
    CloseHandle(handle);
    if (result != FILE_READ) text->clear();
    return result;
}
