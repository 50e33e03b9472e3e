#pragma once
// The product's own registry key, where its settings and state values live.
inline constexpr const char* kProductKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell";
