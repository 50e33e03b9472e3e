// pnputil.exe /add-driver <inf> /install for the test machine, whose system (Wine) has none:
// installs the INF file on every present device that reports one of its models' hardware IDs,
// through the same Plug and Play call as Windows' own tool. The INF is read by the system's
// INF parser.
#include <windows.h>
// After windows.h: SetupAPI needs its types.
#include <newdev.h>
#include <setupapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Field(INFCONTEXT* line, DWORD index) {
    wchar_t text[512];
    return SetupGetStringFieldW(line, index, text, 512, nullptr) ? text : L"";
}

// The hardware IDs of every model: [Manufacturer] names each models section and the platform
// decorations it comes in ("Models, NTamd64" means [Models] and [Models.NTamd64]).
std::vector<std::wstring> HardwareIds(HINF inf) {
    std::vector<std::wstring> ids;
    INFCONTEXT maker;
    for (BOOL more = SetupFindFirstLineW(inf, L"Manufacturer", nullptr, &maker); more;
         more = SetupFindNextLine(&maker, &maker)) {
        const std::wstring models = Field(&maker, 1);
        std::vector<std::wstring> sections{models};
        for (DWORD i = 2; i <= SetupGetFieldCount(&maker); ++i)
            sections.push_back(models + L"." + Field(&maker, i));
        for (const std::wstring& section : sections) {
            INFCONTEXT model;
            for (BOOL found = SetupFindFirstLineW(inf, section.c_str(), nullptr, &model); found;
                 found = SetupFindNextLine(&model, &model)) {
                for (DWORD i = 2; i <= SetupGetFieldCount(&model); ++i)
                    ids.push_back(Field(&model, i));
            }
        }
    }
    return ids;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring path;
    bool install = false;
    for (int i = 1; i < argc; ++i) {
        if (_wcsicmp(argv[i], L"/add-driver") == 0 && i + 1 < argc)
            path = argv[++i];
        else if (_wcsicmp(argv[i], L"/install") == 0)
            install = true;
    }
    if (path.empty()) {
        std::printf("Usage: pnputil /add-driver <filename.inf> [/install]\n");
        return ERROR_INVALID_PARAMETER;
    }
    wchar_t full[MAX_PATH];
    if (!GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr))
        return static_cast<int>(GetLastError());
    HINF inf = SetupOpenInfFileW(full, nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) {
        std::printf("Failed to add driver package: %lu\n", GetLastError());
        return static_cast<int>(GetLastError());
    }
    const std::vector<std::wstring> ids = HardwareIds(inf);
    SetupCloseInfFile(inf);
    if (!install)
        return 0;
    bool anyDevice = false;
    for (const std::wstring& id : ids) {
        BOOL reboot = FALSE;
        if (UpdateDriverForPlugAndPlayDevicesW(nullptr, id.c_str(), full, 0, &reboot))
            anyDevice = true;
    }
    std::printf(anyDevice ? "Driver package installed.\n" : "No device fits the driver package.\n");
    return anyDevice ? 0 : ERROR_NO_MORE_ITEMS;
}
