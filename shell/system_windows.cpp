// The shell's services on Windows: the game's and the player's folders, and files replaced whole.
// The library looks for its settings beside the program and in the ALLEGRO folder, with no file
// of the player's, and its window takes the program's own icon.
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <io.h>
#include <string>

#include "pads.h"
#include "shell.h"

#include <winalleg.h>

#include <shlobj.h>

// Not known here: the library's Windows driver was not tried with a pad pulled out.
bool pad_plugged_in(int) { return true; }

std::string player_settings_file() { return std::string(); }

void set_window_class_and_icon() {}

void name_full_screen_window() {}

// The player's folder and the .exe's folder are wide paths: a user name needs no code page.
static std::string utf8(const std::wstring &text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(size - 1);
    return out;
}

void enter_datafile_folder() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length;
    while ((length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()))) ==
           path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    size_t slash = path.find_last_of(L"\\/");
    // On failure the working folder stays, and blocks.dat is looked for there.
    if (slash != std::wstring::npos) SetCurrentDirectoryW(path.substr(0, slash).c_str());
}

const char *datafile_place() { return "the folder of the game"; }

// %APPDATA%, or the system's own idea of it where the variable is not set.
static std::wstring application_data() {
    if (const wchar_t *variable = _wgetenv(L"APPDATA"))
        if (*variable) return variable;
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK)
        return folder;
    return std::wstring();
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

// Windows sends a windowed program no signals: the close button (and Alt+F4 in full screen)
// comes through the library's callback.
void catch_end_requests() {}
