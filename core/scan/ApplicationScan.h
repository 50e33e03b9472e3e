#pragma once
// Pieces of the application scan that need no engine: the registry check of an installed
// application and the order of the compatible application list.
#include <set>
#include <string>
#include <vector>

#include "CoreApi.h"
#include "model/PackageEx.h"

namespace tw::scan {

// 1 when the registry holds at least the expected value (byte-wise text comparison), else 0;
// `found` then holds the registry's value (a number as decimal text).
int RegistryCheckInstalled(const RegKeyCheck& check, bool is64BitSystem,
                           std::string* found = nullptr);
// Sequence order; an empty sequence goes last; no duplicate check.
void InsertCompatibleApplication(std::vector<CPackageApplication*>& list,
                                 CPackageApplication* package);
// The package part of a parent reference (before its first "_"), or empty when it has none.
std::string ParentPackagePart(const std::string& reference);

// The ids as the trace lists them: each quoted and followed by ", ".
std::string QuotedIdList(const std::set<std::string>& ids);

// Whether ForceInstall is 1 in the product key, read once into `cache` (-1 = not read yet);
// `function` names the caller in the trace.
bool ForceInstallSetting(int* cache, const char* function);

}  // namespace tw::scan
