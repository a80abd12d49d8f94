/*
 * Holds GMime's start-up and one shared set of parser options, each in a function-local static:
 * the first caller does the work, and threads arriving meanwhile wait for it.
 */
#include "GMimeSetup.h"

#include <gmime/gmime.h>

namespace quillo::mailstore {

void EnsureGMime() {
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
}

GMimeParserOptions* LenientParserOptions() {
    // Each caller gets the same object, so none may free or change it.
    static GMimeParserOptions* options = [] {
        EnsureGMime();
        GMimeParserOptions* created = g_mime_parser_options_new();
        // Encoded words inside quotes and 8-bit headers are common, however wrong.
        g_mime_parser_options_set_rfc2047_compliance_mode(created, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(created, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(created, GMIME_RFC_COMPLIANCE_LOOSE);
        const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(created, fallback);
        return created;
    }();
    return options;
}

} // namespace quillo::mailstore
