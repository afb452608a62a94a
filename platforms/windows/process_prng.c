/* bcryptprimitives.dll with only ProcessPrng, for Windows' rustc under wine.
 *
 * Rust's standard library on Windows draws its random numbers (the seeds of
 * HashMap) from ProcessPrng, so rustc.exe and cargo.exe do not start without
 * it. Wine 8.0 has no bcryptprimitives.dll; RtlGenRandom (SystemFunction036
 * in advapi32), which wine has, gives the same: bytes from the system's
 * generator. The windows-rustc check compiles this with MinGW into the wine
 * prefix it makes. */
#include <windows.h>

BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

__declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T length) {
    /* RtlGenRandom takes a ULONG: fill in pieces it can take. */
    while (length > 0) {
        ULONG piece = length > 0x10000000 ? 0x10000000 : (ULONG)length;
        if (!SystemFunction036(data, piece))
            return FALSE;
        data += piece;
        length -= piece;
    }
    return TRUE;
}
