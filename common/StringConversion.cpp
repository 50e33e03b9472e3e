/*
 * Holds a copy of a narrow UTF-8 text until Convert2W turns it into a wide string. After that only
 * the wide form is kept, so later calls return the same buffer without converting again. A null
 * source leaves both forms empty, and every call then returns null.
 */
#include "StringConversion.h"

#include "Trace.h"
#include "platform/TextCodec.h"

CCStringConversion::CCStringConversion(const char* szSrc) {
    TRACE_RECORD("CCStringConversion::CCStringConversion", "Internal", tw::trace::kInfoCC,
                 "An instance of CCStringConversion has been created.", "szSrc: %s",
                 szSrc ? szSrc : "(null)");
    if (szSrc)
        m_narrow = std::make_unique<std::string>(szSrc);
}

CCStringConversion::~CCStringConversion() {
    TRACE_RECORD("CCStringConversion::~CCStringConversion", "Internal", tw::trace::kInfoCC,
                 "An instance of CCStringConversion has been destroyed.", "%s", "");
}

const wchar_t* CCStringConversion::Convert2W() {
    TRACE_RECORD("CCStringConversion::Convert2W", "Internal", tw::trace::kVerboseCC,
                 "Method Convert2W has been entered.", "%s", "");
    // Runs only on the first call that has a source; after it m_narrow is gone and m_wide answers
    // every later call.
    if (!m_wide && m_narrow) {
        std::u16string units = tw::port::Utf8ToUtf16(*m_narrow);
        auto wide = std::make_unique<std::wstring>();
        wide->reserve(units.size());
        for (size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            // A high surrogate followed by another unit is joined with it into one code point:
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            }
            *wide += static_cast<wchar_t>(c);
        }
        m_wide = std::move(wide);
        m_narrow.reset();  // only the wide form is kept
    }
    TRACE_RECORD("CCStringConversion::Convert2W", "Internal", tw::trace::kVerboseCC,
                 "Method Convert2W has been left.", "%s", "");
    return m_wide ? m_wide->c_str() : nullptr;
}
