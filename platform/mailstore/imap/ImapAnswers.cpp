/*
 * Turns what libetpan parsed from a server's answers into plain values: UIDs, fetched items, the
 * places of stored mails, the closing tagged line. The functions given a session look at the
 * answer read last, so they have to run before another command replaces it. TakeFrom and
 * TakeSearched also move their list out of the session, which leaves the list with one owner and a
 * second call with nothing. The remaining functions work on sets, tags or header bytes alone and
 * report missing or unusable input as an empty value or 0.
 */
#include "ImapAnswers.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <strings.h>
#include <utility>

namespace quillo::mailstore {
namespace {

// The numbers are joined without padding, so the text serves to compare two dates for equality but
// not to sort them: "2024-9-1" would come after "2024-10-1".
std::string DateText(const mailimap_date_time* date) {
    return std::to_string(date->dt_year) + "-" + std::to_string(date->dt_month) + "-" +
           std::to_string(date->dt_day) + " " + std::to_string(date->dt_hour) + ":" +
           std::to_string(date->dt_min) + ":" + std::to_string(date->dt_sec) + " " +
           std::to_string(date->dt_zone);
}

// The UIDs of a set as the server wrote it; nothing for a set that would name more than any answer can.
std::vector<std::uint32_t> UidsIn(const mailimap_set* set) {
    // The limit is tested before a range is expanded, so a short answer such as 1:4294967295
    // cannot make the vector grow to billions of entries. A single range 1:1048576 still passes,
    // since 1048575 is below the limit.
    constexpr std::uint64_t Most = 1u << 20;
    std::vector<std::uint32_t> uids;
    for (clistiter* it = set && set->set_list ? clist_begin(set->set_list) : nullptr; it;
         it = clist_next(it)) {
        const auto* item = static_cast<const mailimap_set_item*>(clist_content(it));
        // A range may be written from either end; 9:7 means the same UIDs as 7:9.
        const std::uint32_t low = std::min(item->set_first, item->set_last);
        const std::uint32_t high = std::max(item->set_first, item->set_last);
        // 0 is not a valid UID. One bad item discards the whole set, because a partial list would
        // shift the pairs made in CopiedBetween.
        if (low == 0 || uids.size() + (std::uint64_t(high) - low) >= Most)
            return {};
        // The counter is 64 bits wide so that the loop ends when high is 4294967295; a 32-bit one
        // would wrap to 0 and go on.
        for (std::uint64_t uid = low; uid <= high; ++uid)
            uids.push_back(static_cast<std::uint32_t>(uid));
    }
    return uids;
}

// The data of the UIDPLUS response code of this type in the answer read last.
const void* UidplusCode(const mailimap* imap, int type) {
    if (!imap->imap_response_info || !imap->imap_response_info->rsp_extension_list)
        return nullptr;
    for (clistiter* it = clist_begin(imap->imap_response_info->rsp_extension_list); it; it = clist_next(it)) {
        const auto* data = static_cast<const mailimap_extension_data*>(clist_content(it));
        // The type of ext_data depends on both the extension and its type code, so both must match
        // before a caller may cast the pointer.
        if (data->ext_extension == &mailimap_extension_uidplus && data->ext_type == type)
            return data->ext_data;
    }
    return nullptr;
}

} // namespace

std::uint32_t FirstUid(const mailimap_set* set) {
    if (!set || !set->set_list || clist_isempty(set->set_list))
        return 0;
    // This is the number written first, not the lowest: for 9:7 it is 9.
    return static_cast<const mailimap_set_item*>(clist_content(clist_begin(set->set_list)))->set_first;
}

// Items the server left out keep their defaults, so a uid of 0 or an empty optional means "not
// sent". The body pointer is valid only as long as the list that holds the message.
FetchedItems ItemsOf(const mailimap_msg_att* message) {
    FetchedItems items;
    for (clistiter* item = clist_begin(message->att_list); item; item = clist_next(item)) {
        const auto* attribute = static_cast<const mailimap_msg_att_item*>(clist_content(item));
        // Dynamic items are the flags; att_static may be read only for the static kind, since the
        // two share a union.
        if (attribute->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC)
            continue;
        const mailimap_msg_att_static* data = attribute->att_data.att_static;
        if (data->att_type == MAILIMAP_MSG_ATT_UID)
            items.uid = data->att_data.att_uid;
        else if (data->att_type == MAILIMAP_MSG_ATT_RFC822_SIZE)
            items.size = data->att_data.att_rfc822_size;
        else if (data->att_type == MAILIMAP_MSG_ATT_INTERNALDATE && data->att_data.att_internal_date)
            items.arrival = DateText(data->att_data.att_internal_date);
        else if (data->att_type == MAILIMAP_MSG_ATT_BODY_SECTION)
            items.body = data->att_data.att_body_section;
    }
    return items;
}

FetchedList FetchedList::TakeFrom(mailimap* imap) {
    FetchedList taken;
    if (imap->imap_response_info) {
        taken.list_ = imap->imap_response_info->rsp_fetch_list;
        // Without this the session would free the list along with its response, and the destructor
        // would free it a second time.
        imap->imap_response_info->rsp_fetch_list = nullptr;
    }
    return taken;
}

FetchedList::~FetchedList() {
    if (list_)
        mailimap_fetch_list_free(list_);
}

FetchedList::FetchedList(FetchedList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}

FetchedList& FetchedList::operator=(FetchedList&& other) noexcept {
    // The list held before goes to the other object, whose destructor frees it.
    std::swap(list_, other.list_);
    return *this;
}

bool FetchedList::empty() const {
    return !list_ || clist_isempty(list_);
}

std::vector<FetchedItems> FetchedList::items() const {
    std::vector<FetchedItems> all;
    for (clistiter* it = list_ ? clist_begin(list_) : nullptr; it; it = clist_next(it))
        all.push_back(ItemsOf(static_cast<const mailimap_msg_att*>(clist_content(it))));
    return all;
}

ImapConnection::Placed AppendedAt(const mailimap* imap) {
    const auto* code = static_cast<const mailimap_uidplus_resp_code_apnd*>(
        UidplusCode(imap, MAILIMAP_UIDPLUS_RESP_CODE_APND));
    return code ? ImapConnection::Placed{code->uid_uidvalidity, FirstUid(code->uid_set)}
                : ImapConnection::Placed{};
}

std::map<std::uint32_t, ImapConnection::Placed> CopiedTo(const mailimap* imap) {
    const auto* code = static_cast<const mailimap_uidplus_resp_code_copy*>(
        UidplusCode(imap, MAILIMAP_UIDPLUS_RESP_CODE_COPY));
    return code ? CopiedBetween(code->uid_uidvalidity, code->uid_source_set, code->uid_dest_set)
                : std::map<std::uint32_t, ImapConnection::Placed>{};
}

std::map<std::uint32_t, ImapConnection::Placed>
CopiedBetween(std::uint32_t validity, const mailimap_set* source, const mailimap_set* destination) {
    std::map<std::uint32_t, ImapConnection::Placed> placed;
    // The two sets list the UIDs in the same order, each as single ones and ranges.
    const std::vector<std::uint32_t> from = UidsIn(source);
    const std::vector<std::uint32_t> to = UidsIn(destination);
    // The pairs are made by position, so sets of unequal length say nothing reliable and give an
    // empty map, as does a set UidsIn refused. With 3:5 and 10:12 the result is 3 to 10, 4 to 11
    // and 5 to 12.
    if (from.size() != to.size())
        return placed;
    for (std::size_t i = 0; i < from.size(); ++i)
        placed[from[i]] = {validity, to[i]};
    return placed;
}

TaggedLine LastTaggedLine(const mailimap* imap) {
    const MMAPString* buffer = imap->imap_stream_buffer;
    if (!buffer || buffer->len == 0)
        return {};
    std::string_view text(buffer->str, buffer->len);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const auto start = text.find_last_of('\n');
    std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
    const auto space = line.find(' ');
    // Lines starting with "* " are untagged data and "+" asks for more input, so neither ends an
    // answer.
    if (space == std::string_view::npos || line.starts_with("* ") || line.starts_with("+"))
        return {};
    const std::string_view rest = line.substr(space + 1);
    std::string state(rest.substr(0, rest.find(' ')));
    // State words may come in any case; "7 ok done" gives the tag "7" and the state "OK".
    for (char& c : state)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Both are copied, since the views point into the session's own buffer.
    return {std::string(line.substr(0, space)), state};
}

int TagNumber(std::string_view tag) {
    int number = 0;
    const auto [end, error] = std::from_chars(tag.data(), tag.data() + tag.size(), number);
    // The whole tag must be a positive number without a leading zero, so "07", "-3", "7x" and a
    // number too large for int give 0. An empty tag already fails in from_chars, before front() is
    // reached.
    return error == std::errc() && end == tag.data() + tag.size() && number > 0 && tag.front() != '0' ? number
                                                                                                      : 0;
}

std::string_view HeaderAtStart(std::string_view bytes) {
    const auto end = bytes.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 4);
}

std::size_t HeaderDigest(std::string_view header) {
    // Setting the lowest bit keeps a real header from ever giving 0. std::hash is only sure to
    // repeat within one run of the program, so the value must not be stored on disk.
    return header.empty() ? 0 : std::hash<std::string_view>{}(header) | 1;
}

std::vector<std::uint32_t> TakeSearched(mailimap* imap) {
    std::vector<std::uint32_t> uids;
    if (!imap->imap_response_info)
        return uids;
    clist* list = imap->imap_response_info->rsp_search_result;
    imap->imap_response_info->rsp_search_result = nullptr;
    for (clistiter* it = list ? clist_begin(list) : nullptr; it; it = clist_next(it))
        uids.push_back(*static_cast<const std::uint32_t*>(clist_content(it)));
    if (list)
        mailimap_search_result_free(list);
    return uids;
}

std::string MessageIdOf(std::string_view header) {
    std::size_t at = 0;
    // Looks at line starts only, so the words inside another field's value do not match.
    while (at < header.size() && strncasecmp(header.data() + at, "Message-ID:", 11) != 0) {
        if (header[at] == '\n' || header.substr(at, 2) == "\r\n")
            return {}; // the end of the header
        at = header.find('\n', at);
        at = at == std::string::npos ? header.size() : at + 1;
    }
    if (at >= header.size())
        return {};
    std::string id;
    for (std::size_t i = at + 11; i < header.size(); ++i) {
        const char c = header[i];
        // A line break followed by a space or tab continues the field, so "Message-ID:", a line
        // break and " <a@b>" give "<a@b>".
        if (c == '\n' && (i + 1 == header.size() || (header[i + 1] != ' ' && header[i + 1] != '\t')))
            break;
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            id += c;
    }
    // A quote or backslash would need escaping in a quoted string, and control, blank or 8-bit
    // characters do not belong in an ID, so such an ID counts as none.
    for (const char c : id)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e || c == '"' ||
            c == '\\')
            return {};
    return id;
}

} // namespace quillo::mailstore
