/* A Windows program that runs one Linux MinGW tool, for Windows' rustc under
 * wine.
 *
 * The cc crate in build.rs and rustc on the Windows side start g++.exe,
 * x86_64-w64-mingw32-gcc.exe (the linker), ar.exe and dlltool.exe, and no
 * MinGW that runs on Windows is to be had on a Linux machine. This program,
 * compiled once per tool with UNIX_TOOL naming the Linux tool (the
 * windows-rustc check does that), starts that tool through wine's
 * __wine_unix_spawnvp and waits for it:
 * - each argument's drive paths (`Z:\x`, `-IZ:/x`, `-Wl,--out-implib=C:\x`)
 *   become Unix paths through wine's own mapping, wine_get_unix_file_name;
 *   a path ends at the end of its argument or at a comma;
 * - a response file (`@file`, which rustc gives the linker when a command
 *   line grows long) is read and its arguments passed as the others;
 * - with DRIVE_LINKS set to a directory holding a link named `Z:` to `/`
 *   (and so for other drives), a compiler is given it as `-iquote`: the
 *   unit that build.rs writes includes the core's sources by their absolute
 *   Windows paths, which a Windows g++ opens and a Linux one finds there;
 * - the tool runs in the Unix form of the current directory;
 * - its stdout and stderr go to files that are then copied to this
 *   program's own handles: a Unix child inherits wine's own Unix
 *   descriptors, not the handles the Windows parent gave this program;
 * - its exit code is this program's.
 * Relative paths pass unchanged: rustc and the cc crate give these tools
 * absolute ones. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef UNIX_TOOL
#error "compile with -DUNIX_TOOL='\"x86_64-w64-mingw32-g++\"' (the Linux tool)"
#endif

typedef NTSTATUS(WINAPI *spawnvp_fn)(char *const argv[], int wait);
typedef char *(CDECL *unix_name_fn)(LPCWSTR dos);

static unix_name_fn unix_name;

static void die(const char *what) {
    fprintf(stderr, "unix_tool (" UNIX_TOOL "): %s\n", what);
    ExitProcess(1);
}

static void *grow(void *p, size_t n) {
    p = realloc(p, n);
    if (!p)
        die("out of memory");
    return p;
}

/* UTF-8 of n UTF-16 units, appended to *out of length *len. */
static void append_utf8(char **out, size_t *len, const WCHAR *w, int n) {
    int size = n ? WideCharToMultiByte(CP_UTF8, 0, w, n, NULL, 0, NULL, NULL) : 0;
    *out = grow(*out, *len + (size_t)size + 1);
    if (size)
        WideCharToMultiByte(CP_UTF8, 0, w, n, *out + *len, size, NULL, NULL);
    *len += (size_t)size;
    (*out)[*len] = 0;
}

/* The Unix path of a Windows path of n units. */
static void append_unix_path(char **out, size_t *len, const WCHAR *w, int n) {
    WCHAR *dos = grow(NULL, ((size_t)n + 1) * sizeof(WCHAR));
    memcpy(dos, w, (size_t)n * sizeof(WCHAR));
    dos[n] = 0;
    char *path = unix_name(dos);
    if (!path)
        die("a drive path has no Unix form");
    size_t size = strlen(path);
    *out = grow(*out, *len + size + 1);
    memcpy(*out + *len, path, size + 1);
    *len += size;
    HeapFree(GetProcessHeap(), 0, path);
    free(dos);
}

static int is_alnum(WCHAR c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

/* A drive path starts at i: a letter, a colon, a separator, and before it
 * the argument's start, a character that is no part of a name, or a
 * one-letter option (`-I`, `-L`, `-o`). */
static int drive_path_at(const WCHAR *arg, int i) {
    WCHAR c = arg[i];
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) || arg[i + 1] != L':' ||
        (arg[i + 2] != L'\\' && arg[i + 2] != L'/'))
        return 0;
    return i == 0 || !is_alnum(arg[i - 1]) || (i == 2 && arg[0] == L'-');
}

static char *unix_arg(const WCHAR *arg) {
    char *out = NULL;
    size_t len = 0;
    int n = (int)wcslen(arg), start = 0, i = 0;
    append_utf8(&out, &len, arg, 0);
    while (i < n) {
        if (!drive_path_at(arg, i)) {
            i++;
            continue;
        }
        append_utf8(&out, &len, arg + start, i - start);
        int end = i;
        while (end < n && arg[end] != L',')
            end++;
        append_unix_path(&out, &len, arg + i, end - i);
        start = i = end;
    }
    append_utf8(&out, &len, arg + start, n - start);
    return out;
}

/* The arguments of a response file, split as GCC splits them: blanks
 * part them, quotes hold blanks, and a backslash, inside quotes too, takes
 * the next character as it is. */
static void append_response_file(char ***argv, int *k, const WCHAR *dos) {
    HANDLE in = CreateFileW(dos, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (in == INVALID_HANDLE_VALUE)
        die("cannot read a response file");
    char *text = NULL;
    size_t size = 0;
    DWORD got;
    for (;;) {
        text = grow(text, size + 65536 + 1);
        if (!ReadFile(in, text + size, 65536, &got, NULL) || got == 0)
            break;
        size += got;
    }
    CloseHandle(in);
    text[size] = 0;

    char *word = grow(NULL, size + 1);
    size_t i = 0;
    for (;;) {
        while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            i++;
        if (i == size)
            break;
        size_t n = 0;
        char quote = 0;
        for (; i < size; i++) {
            char c = text[i];
            if (c == '\\' && i + 1 < size)
                word[n++] = text[++i];
            else if (quote && c == quote)
                quote = 0;
            else if (!quote && (c == '\'' || c == '"'))
                quote = c;
            else if (!quote && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
                break;
            else
                word[n++] = c;
        }
        int units = MultiByteToWideChar(CP_UTF8, 0, word, (int)n, NULL, 0);
        WCHAR *wide = grow(NULL, ((size_t)units + 1) * sizeof(WCHAR));
        MultiByteToWideChar(CP_UTF8, 0, word, (int)n, wide, units);
        wide[units] = 0;
        *argv = grow(*argv, ((size_t)*k + 2) * sizeof(char *));
        (*argv)[(*k)++] = unix_arg(wide);
        free(wide);
    }
    free(word);
    free(text);
}

/* A fresh file for one of the tool's streams: its Windows and Unix names. */
static void temp_file(WCHAR dos[MAX_PATH], char **unix_path) {
    WCHAR dir[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, dir) || !GetTempFileNameW(dir, L"ut", 0, dos))
        die("cannot make a temporary file");
    if (!(*unix_path = unix_name(dos)))
        die("the temporary file has no Unix form");
}

/* Copies a stream's file to a handle of this program and removes it. */
static void copy_back(const WCHAR *dos, DWORD handle) {
    HANDLE in = CreateFileW(dos, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE out = GetStdHandle(handle);
    char buffer[65536];
    DWORD got, put;
    if (in == INVALID_HANDLE_VALUE)
        die("cannot read back the tool's output");
    while (ReadFile(in, buffer, sizeof buffer, &got, NULL) && got > 0)
        if (out && out != INVALID_HANDLE_VALUE)
            WriteFile(out, buffer, got, &put, NULL);
    CloseHandle(in);
    DeleteFileW(dos);
}

int main(void) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"), kernel32 = GetModuleHandleW(L"kernel32.dll");
    spawnvp_fn spawnvp = (spawnvp_fn)(void (*)(void))GetProcAddress(ntdll, "__wine_unix_spawnvp");
    unix_name = (unix_name_fn)(void (*)(void))GetProcAddress(kernel32, "wine_get_unix_file_name");
    if (!spawnvp || !unix_name)
        die("not running under wine");

    int argc;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        die("cannot split the command line");

    WCHAR cwd[MAX_PATH], out_dos[MAX_PATH], err_dos[MAX_PATH];
    char *cwd_unix, *out_unix, *err_unix;
    if (!GetCurrentDirectoryW(MAX_PATH, cwd) || !(cwd_unix = unix_name(cwd)))
        die("the current directory has no Unix form");
    temp_file(out_dos, &out_unix);
    temp_file(err_dos, &err_unix);

    /* sh enters the directory and sends the streams to their files. */
    char **unix_argv = grow(NULL, 10 * sizeof(char *));
    int k = 0;
    unix_argv[k++] = "/bin/sh";
    unix_argv[k++] = "-c";
    unix_argv[k++] = "d=$1 o=$2 e=$3; shift 3; cd \"$d\" 2>\"$e\" && exec \"$@\" >\"$o\" 2>\"$e\"";
    unix_argv[k++] = "sh";
    unix_argv[k++] = cwd_unix;
    unix_argv[k++] = out_unix;
    unix_argv[k++] = err_unix;
    unix_argv[k++] = UNIX_TOOL;
#ifdef DRIVE_LINKS
    unix_argv[k++] = "-iquote";
    unix_argv[k++] = DRIVE_LINKS;
#endif
    for (int i = 1; i < argc; i++) {
        unix_argv = grow(unix_argv, ((size_t)k + 2) * sizeof(char *));
        if (argv[i][0] == L'@')
            append_response_file(&unix_argv, &k, argv[i] + 1);
        else
            unix_argv[k++] = unix_arg(argv[i]);
    }
    unix_argv = grow(unix_argv, ((size_t)k + 1) * sizeof(char *));
    unix_argv[k] = NULL;

    NTSTATUS status = spawnvp(unix_argv, 1);
    copy_back(out_dos, STD_OUTPUT_HANDLE);
    copy_back(err_dos, STD_ERROR_HANDLE);
    /* The tool's exit code, 255 when a signal ended it; more is wine's
     * failure to start it. */
    if ((ULONG)status > 255) {
        fprintf(stderr, "unix_tool: cannot start " UNIX_TOOL " (status %#lx)\n", (unsigned long)status);
        return 1;
    }
    return (int)status;
}
