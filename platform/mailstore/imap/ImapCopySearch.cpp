// Finding the copy a cut move left in its target.
#include "ImapConnection.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <optional>
#include <strings.h>

namespace quillo::mailstore {
namespace {

// Tells whether a target mailbox holds a copy of a mail, judged by size, arrival time and header
// bytes and not by UID, which a copy does not keep. holdsCopy fetches these marks of the original,
// searches the target for mails of the same size and Message-ID, then fetches the candidates'
// dates and headers and compares them. The two Take functions move the session's last answer into
// plain values, so they are called straight after the exchange whose answer they read.
struct Arrival {
    std::uint32_t uid = 0;
    std::optional<std::uint32_t> size;
    std::optional<std::string> date; // INTERNALDATE, as numbers
    std::string header;              // the fields asked for, as sent
};

// Joins the numbers so that two dates compare as strings: 5 March 2024, 07:08:09, zone 100 becomes
// 2024-3-5 7:8:9 100. Nothing is padded, so the text serves equality and not sorting, and the same
// moment told in another zone gives another text. The date must not be null; TakeFetched checks
// that first.
std::string DateText(const mailimap_date_time* date) {
    return std::to_string(date->dt_year) + "-" + std::to_string(date->dt_month) + "-" +
           std::to_string(date->dt_day) + " " + std::to_string(date->dt_hour) + ":" +
           std::to_string(date->dt_min) + ":" + std::to_string(date->dt_sec) + " " +
           std::to_string(date->dt_zone);
}

// The mails of the FETCH answer just read, taken out of the session.
std::vector<Arrival> TakeFetched(mailimap* imap) {
    std::vector<Arrival> arrivals;
    if (!imap->imap_response_info)
        return arrivals;
    clist* list = imap->imap_response_info->rsp_fetch_list;
    // With the session's pointer cleared, the list belongs to this function, which frees it below;
    // otherwise the session would free it a second time.
    imap->imap_response_info->rsp_fetch_list = nullptr;
    for (clistiter* it = list ? clist_begin(list) : nullptr; it; it = clist_next(it)) {
        Arrival arrival;
        const auto* message = static_cast<const mailimap_msg_att*>(clist_content(it));
        for (clistiter* item = clist_begin(message->att_list); item; item = clist_next(item)) {
            const auto* attribute = static_cast<const mailimap_msg_att_item*>(clist_content(item));
            if (attribute->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC)
                continue;
            const mailimap_msg_att_static* data = attribute->att_data.att_static;
            if (data->att_type == MAILIMAP_MSG_ATT_UID)
                arrival.uid = data->att_data.att_uid;
            else if (data->att_type == MAILIMAP_MSG_ATT_RFC822_SIZE)
                arrival.size = data->att_data.att_rfc822_size;
            else if (data->att_type == MAILIMAP_MSG_ATT_INTERNALDATE && data->att_data.att_internal_date)
                arrival.date = DateText(data->att_data.att_internal_date);
            else if (data->att_type == MAILIMAP_MSG_ATT_BODY_SECTION &&
                     data->att_data.att_body_section->sec_body_part)
                arrival.header.assign(data->att_data.att_body_section->sec_body_part,
                                      data->att_data.att_body_section->sec_length);
        }
        // An answer without a UID, such as a flag change sent unasked, leaves uid at 0 and cannot
        // be matched to a mail.
        if (arrival.uid != 0)
            arrivals.push_back(std::move(arrival));
    }
    if (list)
        mailimap_fetch_list_free(list);
    return arrivals;
}

std::vector<std::uint32_t> TakeSearched(mailimap* imap) {
    std::vector<std::uint32_t> uids;
    if (!imap->imap_response_info)
        return uids;
    clist* list = imap->imap_response_info->rsp_search_result;
    // Detached for the same reason as in TakeFetched. No answer and no hits both come back as an
    // empty vector.
    imap->imap_response_info->rsp_search_result = nullptr;
    for (clistiter* it = list ? clist_begin(list) : nullptr; it; it = clist_next(it))
        uids.push_back(*static_cast<const std::uint32_t*>(clist_content(it)));
    if (list)
        mailimap_search_result_free(list);
    return uids;
}

// The Message-ID of a header block, unfolded; empty when it has none or one that cannot travel
// in a quoted search string.
std::string MessageIdOf(const std::string& header) {
    std::size_t at = 0;
    // Compares only at the start of a line, so the name inside another field's value is not taken
    // for the field. 11 is the length of the name with its colon.
    while (at < header.size() && strncasecmp(header.c_str() + at, "Message-ID:", 11) != 0) {
        at = header.find('\n', at);
        at = at == std::string::npos ? header.size() : at + 1;
    }
    if (at >= header.size())
        return {};
    std::string id;
    for (std::size_t i = at + 11; i < header.size(); ++i) {
        const char c = header[i];
        // A line break ends the field only when no blank or tab follows; otherwise the next line
        // continues it. An id folded onto the second line is thus still read whole.
        if (c == '\n' && (i + 1 == header.size() || (header[i + 1] != ' ' && header[i + 1] != '\t')))
            break;
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            id += c;
    }
    for (const char c : id)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e || c == '"' ||
            c == '\\')
            return {};
    return id;
}

} // namespace

bool ImapConnection::holdsCopy(const std::string& target, std::uint32_t uid) {
    // A copy, not a reference, since select changes selected_ and the way back needs the old name.
    const std::string source = selected_;
    const std::string what =
        "look for the copy of mail UID " + std::to_string(uid) + " of '" + source + "' in '" + target + "'";
    // Mails delivered alike in one second may share size and arrival time: the header tells them apart.
    exchange("UID FETCH " + std::to_string(uid) + " (RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER])\r\n", what,
             MAILIMAP_ERROR_UID_FETCH);
    const std::vector<Arrival> originals = TakeFetched(imap_);
    const auto original =
        std::find_if(originals.begin(), originals.end(), [uid](const Arrival& a) { return a.uid == uid; });
    // Returns before select, so the source mailbox is still the selected one.
    if (original == originals.end() || !original->size || !original->date)
        return false;
    const std::string messageId = MessageIdOf(original->header);

    select(target);
    // SMALLER and LARGER are both strict, so size 500 becomes SMALLER 501 LARGER 499, which leaves
    // exactly 500. The sum is done in 64 bits, as the largest 32-bit size would wrap to 0. Size 0
    // gets no LARGER, since 0 - 1 would wrap too.
    std::string criteria = "SMALLER " + std::to_string(std::uint64_t(*original->size) + 1);
    if (*original->size > 0)
        criteria += " LARGER " + std::to_string(*original->size - 1);
    if (!messageId.empty())
        criteria += " HEADER MESSAGE-ID \"" + messageId + "\"";
    exchange("UID SEARCH " + criteria + "\r\n", what, MAILIMAP_ERROR_UID_SEARCH);
    const std::vector<std::uint32_t> candidates = TakeSearched(imap_);
    bool found = false;
    // UID FETCH needs at least one UID, so without candidates nothing is sent.
    if (!candidates.empty()) {
        std::string set;
        for (const std::uint32_t candidate : candidates)
            set += (set.empty() ? "" : ",") + std::to_string(candidate);
        exchange("UID FETCH " + set + " (INTERNALDATE BODY.PEEK[HEADER])\r\n", what,
                 MAILIMAP_ERROR_UID_FETCH);
        // The size was already settled by the search; date and header must both be equal.
        for (const Arrival& copy : TakeFetched(imap_))
            found = found || (copy.date == original->date && copy.header == original->header);
    }
    select(source);
    return found;
}

} // namespace quillo::mailstore
