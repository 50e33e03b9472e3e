#pragma once
// The product's own registry key, where its settings and state values live.
inline constexpr const char* kProductKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell";
// The named mutex that lets only one of the two front ends run at a time.
inline constexpr const char* kSingleInstanceMutex =
    "Global\\{7792B04F-A36F-4faa-99F5-F3082F7AC5FA}";
