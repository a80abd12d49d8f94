/*
 * Signs in on a libetpan session that is already connected, either with LOGIN or with an
 * AUTHENTICATE exchange written by hand on libetpan's stream. Whether a mechanism is on offer is
 * read from the capabilities the session holds, which are fetched when there are none. Both ways
 * of signing in drop that list before the secret goes out, so that a later question is answered
 * afresh. A lost connection throws StoreError, as does a refused LOGIN, while a refused
 * AUTHENTICATE is reported in the outcome.
 */
#include "ImapSaslSession.h"

#include "StoreError.h"
#include "quillo/OutsideText.h"

#include <libetpan/libetpan.h>

#include <memory>

namespace quillo::mailstore {

bool KnowsCapabilities(const mailimap* imap) {
    return imap->imap_connection_info && imap->imap_connection_info->imap_capability;
}

void ForgetCapabilities(mailimap* imap) {
    if (!KnowsCapabilities(imap))
        return;
    mailimap_capability_data_free(imap->imap_connection_info->imap_capability);
    // A pointer left behind would pass KnowsCapabilities and be freed again on the next call.
    imap->imap_connection_info->imap_capability = nullptr;
}

ImapSaslSession::ImapSaslSession(mailimap* imap, std::string serverName)
    : imap_(imap), serverName_(std::move(serverName)) {}

bool ImapSaslSession::offers(std::string_view mechanism) {
    if (!KnowsCapabilities(imap_)) {
        mailimap_capability_data* capabilities = nullptr;
        // Asking here lets a failed CAPABILITY surface as an error rather than as a mechanism that
        // is not on offer.
        if (mailimap_capability(imap_, &capabilities) != MAILIMAP_NO_ERROR)
            throw StoreError("The IMAP server " + serverName_ +
                             " did not list its capabilities before the logon");
        mailimap_capability_data_free(capabilities);
    }
    return mailimap_has_authentication(imap_, std::string(mechanism).c_str()) != 0;
}

void ImapSaslSession::login(const std::string& user, const std::string& password) {
    ForgetCapabilities(imap_); // the answer may bring those after the logon
    const int result = mailimap_login(imap_, user.c_str(), password.c_str());
    if (result == MAILIMAP_NO_ERROR)
        return;
    // Only a refusal by the server has words to quote, and they are escaped because they come from
    // outside.
    const std::string words = result == MAILIMAP_ERROR_LOGIN && imap_->imap_response
                                  ? EscapeOutsideText(imap_->imap_response)
                                  : "no answer";
    throw StoreError("The IMAP server " + serverName_ + " refused the logon of user '" + user +
                     "': " + words);
}

void ImapSaslSession::sendPrivately(const std::string& line) {
    const std::string bytes = line + "\r\n";
    // The flush belongs inside the private stretch, as mailstream_write may only fill a buffer.
    // Privacy is lifted before the throw, so that a failure does not keep later traffic out of the
    // log.
    mailstream_set_privacy(imap_->imap_stream, 0);
    const bool sent = mailstream_write(imap_->imap_stream, bytes.data(), bytes.size()) ==
                          static_cast<ssize_t>(bytes.size()) &&
                      mailstream_flush(imap_->imap_stream) != -1;
    mailstream_set_privacy(imap_->imap_stream, 1);
    if (!sent)
        throw StoreError("The connection to the IMAP server " + serverName_ + " was lost while signing in");
}

std::string ImapSaslSession::readLine() {
    const char* line = mailimap_read_line(imap_);
    if (!line)
        throw StoreError("The connection to the IMAP server " + serverName_ +
                         " was lost (or timed out) while signing in");
    return line;
}

SaslSession::Outcome ImapSaslSession::authenticate(std::string_view mechanism,
                                                   const std::string& initialResponse,
                                                   std::string_view onChallenge) {
    // Writes the tag that begins the line; the command sent below completes it.
    if (mailimap_send_current_tag(imap_) != MAILIMAP_NO_ERROR)
        throw StoreError("The connection to the IMAP server " + serverName_ + " was lost while signing in");
    const std::string command = "AUTHENTICATE " + std::string(mechanism);
    // Must be asked before ForgetCapabilities drops the list that holds the answer.
    const bool initialResponseInline = mailimap_has_extension(imap_, const_cast<char*>("SASL-IR"));
    ForgetCapabilities(imap_); // the answer may bring those after the logon
    std::string line;
    if (initialResponseInline) {
        sendPrivately(command + " " + initialResponse);
        line = readLine();
    } else { // the initial response waits for the server's empty challenge
        sendPrivately(command);
        if (line = readLine(); line.rfind("+", 0) == 0) {
            sendPrivately(initialResponse);
            line = readLine();
        }
    }
    Outcome outcome;
    if (line.rfind("+", 0) == 0) {
        // For "+ abc" with CR LF, end is 4 and the substring from 2 takes 3 characters, "abc".
        const auto end = line.find_last_not_of("\r\n");
        outcome.challenge =
            line.size() > 2 && end != std::string::npos ? line.substr(2, end - 1) : std::string();
        sendPrivately(std::string(onChallenge));
        // The text is not needed here: reading moves libetpan's line buffer on to the final
        // answer, where the parser below starts.
        readLine();
    }
    mailimap_response* raw = nullptr;
    if (mailimap_parse_response(imap_, &raw) != MAILIMAP_NO_ERROR)
        throw StoreError("The IMAP server " + serverName_ +
                         " answered in a way that cannot be read when asked to " + "sign in with " +
                         std::string(mechanism));
    const std::unique_ptr<mailimap_response, void (*)(mailimap_response*)> response(raw,
                                                                                    mailimap_response_free);
    const mailimap_response_done* done = response->rsp_resp_done;
    // A fatal BYE also fills rsp_resp_done, but untagged, and has no tagged status to look at.
    outcome.accepted = done && done->rsp_type == MAILIMAP_RESP_DONE_TYPE_TAGGED &&
                       done->rsp_data.rsp_tagged->rsp_cond_state->rsp_type == MAILIMAP_RESP_COND_STATE_OK;
    outcome.words = imap_->imap_response ? EscapeOutsideText(imap_->imap_response) : "no reason given";
    // libetpan's own logon calls were bypassed, so its state is advanced by hand; commands such as
    // SELECT are refused locally without it.
    if (outcome.accepted)
        imap_->imap_state = MAILIMAP_STATE_AUTHENTICATED;
    return outcome;
}

} // namespace quillo::mailstore
