/*
 * Describes each status message by its number: a name, and a text of parameter-kind letters, one
 * per parameter in order, which is empty when the message takes none. StatusParam::ToString
 * renders one parameter as text.
 */
#include "public/StatusMessage.h"

#include <cinttypes>
#include <cstdio>

namespace {

struct MessageInfo {
    const char* name;
    const char* parameters;
};

// Indexed by message number, so row i must describe message i and the rows must follow the message
// numbering.
constexpr MessageInfo kMessages[kStatusMessageCount] = {
    {"CheckingInternetConnection", ""},
    {"CheckingInternetConnectionFinished", ""},
    {"NewTWVersionAvailable", ""},
    {"StartingSystemIdentification", ""},
    {"SetSystemName", "T"},
    {"DownloadingXmlCatalogFinished", ""},
    {"Download_Init", ""},
    {"Download_Init_Size", "Q"},
    {"Download_File_Init", "IIT"},
    {"Download_File_Progress", "DIIQQ"},
    {"Download_Finished", ""},
    {"Dependencies_PrePackageFound", "T"},
    {"Dependencies_PostPackageFound", "T"},
    {"Dependencies_Finished", ""},
    {"Dependencies_Failed", ""},
    {"PreparingInstallation", "T"},
    {"PreparingFinished", ""},
    {"PreparingExtractionFailed", ""},
    {"PreparingHotfixInstallation", ""},
    {"PreparingHotfixFinished", ""},
    {"PreparingHotfixFailed", ""},
    {"SoftwareInstallationInit", "TII"},
    {"SoftwareInstallationFinished", ""},
    {"SoftwareInstallationFailed", ""},
    {"DriverInstallationInit", "TII"},
    {"DriverInstallationFinished", ""},
    {"DriverInstallationFailed", ""},
    {"HotfixInstallationInit", "TII"},
    {"HotfixInstallationFinished", ""},
    {"HotfixInstallationFailed", "T"},
    {"BiosUpdateFailed", "TI"},
    {"Update_ConnectingDownloadServer", ""},
    {"Update_DownloadFailed", ""},
    {"Update_StartingExtraction", ""},
    {"Update_ExtractionFailed", ""},
    {"Update_Restarting_Tarnwell", ""},
    {"Update_Starting_Installation", ""},
    {"Update_Installation_Finished", "T"},
};

}  // namespace

// Numbers are printed into a 64-byte buffer; text is returned as it is.
std::string StatusParam::ToString() const {
    char buffer[64];
    switch (kind_) {
        case Text:
            return text_;
        case Int32:
            // The stored integer is narrowed to 32 bits before printing.
            std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(integer_));
            break;
        case Int64:
            std::snprintf(buffer, sizeof buffer, "%" PRId64, integer_);
            break;
        case Double:
            // Always six decimals: 2.5 prints as 2.500000.
            std::snprintf(buffer, sizeof buffer, "%f", real_);
            break;
    }
    return buffer;
}

// A number outside the table gives "<unknown>" instead of reading past it, and the kinds lookup
// below gives an empty text the same way.
const char* StatusMessageName(int message) {
    return message >= 0 && message < kStatusMessageCount ? kMessages[message].name : "<unknown>";
}

const char* StatusMessageParameterKinds(int message) {
    return message >= 0 && message < kStatusMessageCount ? kMessages[message].parameters : "";
}
