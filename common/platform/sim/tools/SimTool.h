#pragma once
// The built-in programs of a simulated machine.
#include <string>
#include <vector>

namespace tw::simtool {

// reg.exe add | delete | query with the system's syntax, on the machine's registry.
int RegMain(const std::vector<std::string>& args);
// wusa.exe <file.msu> [/quiet] [/norestart]: the update of the file name's KB number is
// installed (it joins the machine's installed updates).
int WusaMain(const std::vector<std::string>& args);
// pnputil.exe /add-driver <inf> [/install]: the INF is installed on the devices it fits.
int PnpUtilMain(const std::vector<std::string>& args);

}  // namespace tw::simtool
