#pragma once

// What the server's answers hold, taken out of libetpan's structures.

#include "ImapConnection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct mailimap_msg_att;
struct mailimap_set;
struct mailimap_msg_att_body_section;
struct clist_s;

namespace quillo::mailstore {

// Frees what libetpan made with the function libetpan has for it.
template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* value) const {
        if (value)
            Free(value);
    }
};

// What one mail of a FETCH answer holds, of the items this store asks for.
struct FetchedItems {
    std::uint32_t uid = 0;
    std::optional<std::uint64_t> size;                   // RFC822.SIZE
    std::optional<std::string> arrival;                  // INTERNALDATE, as numbers
    const mailimap_msg_att_body_section* body = nullptr; // borrowed from the answer
};

FetchedItems ItemsOf(const mailimap_msg_att* message);

// The mails of a FETCH answer, owned.
class FetchedList {
public:
    FetchedList() = default;
    // Takes the mails of the answer just read out of the session.
    static FetchedList TakeFrom(mailimap* imap);
    ~FetchedList();
    FetchedList(FetchedList&& other) noexcept;
    FetchedList& operator=(FetchedList&& other) noexcept;

    std::vector<FetchedItems> items() const;
    bool empty() const;

private:
    clist_s* list_ = nullptr;
};

// The tag and the state word (OK, NO, BAD) of the tagged line that ended the answer read last, as
// the server wrote them; both empty when none did.
struct TaggedLine {
    std::string tag;
    std::string state;
};
TaggedLine LastTaggedLine(const mailimap* imap);
// The tag as this side writes them; 0 for any other.
int TagNumber(std::string_view tag);
// A mail's header as BODY[HEADER] sends it, through its empty line, taken from the start of the
// mail's bytes; empty when it does not end within them.
std::string_view HeaderAtStart(std::string_view bytes);
// What tells two headers apart; 0 for none known.
std::size_t HeaderDigest(std::string_view header);

// The UIDs of the SEARCH answer just read, taken out of the session, as the server listed them.
std::vector<std::uint32_t> TakeSearched(mailimap* imap);
// The first UID of a set the server sent; 0 for none.
std::uint32_t FirstUid(const mailimap_set* set);
// Where the server says (APPENDUID) the mail of the APPEND answered last was put.
ImapConnection::Placed AppendedAt(const mailimap* imap);
// Where the server says (COPYUID) the mails of the COPY or MOVE answered last were put, by their
// UIDs before; empty when it did not say.
std::map<std::uint32_t, ImapConnection::Placed> CopiedTo(const mailimap* imap);
// The same from a COPYUID's parts, as libetpan hands them to the caller of a COPY or MOVE.
std::map<std::uint32_t, ImapConnection::Placed>
CopiedBetween(std::uint32_t validity, const mailimap_set* source, const mailimap_set* destination);
// The Message-ID of a mail's header (what comes before the first empty line), unfolded; empty
// when it has none or one that cannot travel in a quoted search string.
std::string MessageIdOf(std::string_view header);

} // namespace quillo::mailstore
