#pragma once

#include "ImapUrl.h"
#include "NetworkLink.h"
#include "SignIn.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct mailimap mailimap;

namespace quillo::mailstore {

class FetchedList;

// One logged-on IMAP session through libetpan over a NetworkLink. TLS is verified before anything
// is sent; STARTTLS is used whenever the server offers it, and plain text is only accepted to a
// loopback address that offers none. Every failure throws StoreError with the server's words (or
// what the link saw) and its name; no password or token ever appears in one. How it signs in is
// `signIn`'s business. After a failure of the link the session says nothing more to the server.
// Commands wait for their answers, except where waiting would cost a round trip for nothing:
// fetchAhead(), moves (gathered, sent together, their answer read by a later call), appendLater()
// with LITERAL+, and the two searches of a listing, sent together. Each command (or set of commands
// sent together) leaves in one write. A completion is matched to its command by its tag, whatever
// the order; FETCH data, or a move's COPYUID, that a server sends within another command's answer
// is kept. A tagged BAD, or a tag no command carries, breaks the protocol: the connection is
// dropped and StoreError names the command, never as a refusal.
class ImapConnection {
public:
    struct Mailbox {
        std::string name; // as on the server
        char delimiter;
        bool selectable;
    };

    ImapConnection(const ImapEndpoint& endpoint, SignIn& signIn, const std::filesystem::path& caFile,
                   LinkLimits limits = {});
    ~ImapConnection();
    ImapConnection(const ImapConnection&) = delete;
    ImapConnection& operator=(const ImapConnection&) = delete;

    const ImapEndpoint& endpoint() const { return endpoint_; }

    std::vector<Mailbox> list(const std::string& pattern);
    void create(const std::string& mailbox);
    // Selects the mailbox unless it is selected; returns its UIDVALIDITY.
    std::uint32_t select(const std::string& mailbox);
    struct Listing {
        std::vector<std::uint32_t> uids;   // ascending; UID 0, which no mail can have, is skipped
        std::vector<std::uint32_t> larger; // those of them whose mails are larger than asked
    };
    // The UIDs of the selected mailbox, and those larger than `bytes`: two searches, one round trip.
    Listing uids(std::uint32_t largerThan);
    struct Piece {
        std::optional<std::uint64_t> mailSize; // RFC822.SIZE, when asked for
        std::size_t length = 0;                // bytes handed to the sink
    };
    // Bytes [offset, offset + length) of the message, fetched with BODY.PEEK so that it is not
    // marked as read, handed to `sink`; with `askSize` the server also tells the mail's size. An
    // answer for another mail is refused.
    Piece fetchPiece(std::uint32_t uid, std::uint64_t offset, std::uint32_t length, bool askSize,
                     const std::function<void(std::string_view)>& sink);
    // Sends what fetchPiece(uid, 0, length, true, …) sends, without waiting: the answer arrives
    // while the caller works and is read by the next call, and fetchPiece takes it from there when
    // it asks for just that. A guess never used costs one answer of at most `length` bytes.
    void fetchAhead(std::uint32_t uid, std::uint32_t length);
    struct Placed {
        std::uint32_t uidValidity = 0;
        std::uint32_t uid = 0; // 0 when the server did not say
    };
    // What tells a mail from others where its UID is not known: RFC822.SIZE, INTERNALDATE (as
    // numbers), its Message-ID and a digest of its header as the server sends it (0: not known).
    struct Marks {
        std::uint64_t size = 0;
        std::string arrival;
        std::string messageId;
        std::size_t header = 0;
    };
    // What became of an APPEND or a move: where the mail went, or the whole sentence of the
    // server's refusal. A move confirmed without its new place (no COPYUID for it) has UID 0, and
    // the marks of the mail when it was read in this session, to look it up by findCopy().
    struct Outcome {
        Placed placed;
        std::string refusal;
        bool sent = true; // false: refused before it went out, as what it waited for was refused
        std::optional<Marks> marks = std::nullopt;
    };
    using Answered = std::function<void(const Outcome&)>;
    // Stores a mail and waits for the server's answer.
    Placed append(const std::string& mailbox, std::string_view bytes);
    // Sends an APPEND without waiting: its answer is read by a later call on its way to its own,
    // or by awaitAnswer(), and handed to `answered`. Returns the number awaitAnswer() takes. Without
    // LITERAL+ the server's go-ahead is needed, so it is answered at once and 0 is returned.
    int appendLater(const std::string& mailbox, std::string_view bytes, Answered answered);
    // Reads the answers up to that of the command `sent` returned by appendLater().
    void awaitAnswer(int sent, const std::string& during);
    // UID MOVE of one mail of the selected mailbox. Moves to one target are gathered and go out as
    // one command (a server carries out a set of moves at a fraction of the cost of single ones):
    // when MovesPerCommand are gathered, and before anything that needs them done (settle(),
    // listing the mailbox, selecting another, logging out). The answer is read by a later call on
    // its way to its own and handed to `answered`. Without MOVE the set goes out as UID COPY; once
    // that is confirmed, UID STORE \Deleted of the UIDs whose copies COPYUID names, and once that is,
    // UID EXPUNGE of them, each sent as the answer before it is read: the original stays unless its
    // copy is confirmed, and is answered only once expunged. A target that cannot be quoted moves
    // alone, answered at once. With
    // `afterAppend` (a number appendLater() returned) the move goes out only once that APPEND is
    // stored; when it was refused, so is the move, without being sent.
    void move(std::uint32_t uid, const std::string& target, Answered answered, int afterAppend = 0);
    // Whether `mailbox` holds a mail with this Message-ID. The selection stays.
    bool holdsMessageId(const std::string& mailbox, const std::string& messageId);
    static constexpr std::size_t MovesPerCommand = 64;
    // Called before a set of moves goes out, so that what records them is on disk first.
    void beforeMovesGo(std::function<void()> call) { beforeMovesGo_ = std::move(call); }
    // Sends the moves gathered and reads every answer still on its way.
    void settle(const std::string& during);
    // \Deleted and UID EXPUNGE of this one UID of the selected mailbox only.
    void remove(std::uint32_t uid);
    // Whether `target` holds a copy of mail `uid` of the selected mailbox, as a move cut short
    // leaves one: a mail of the same size, arrival time and header. The selection stays.
    bool holdsCopy(const std::string& target, std::uint32_t uid);
    // Where in `target` the mail with these marks is, found by its Message-ID (a search by size
    // finds nothing where the server counts the size on its disk otherwise); UID 0 when it is not
    // there. The selection stays.
    Placed findCopy(const std::string& target, const Marks& marks);
    // False once the connection failed; a refusal leaves it usable.
    bool usable() const;
    // Ends the session politely when the connection still stands; never throws.
    void logout() noexcept;

private:
    // A FETCH sent, and once read, whether it was refused.
    struct Ahead {
        int tag = 0;
        std::uint32_t uid = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        bool askSize = false;
        bool answered = false;
        std::string refusal; // the server's words when it refused
    };
    struct Move {
        std::uint32_t uid;
        Answered answered;
        int afterAppend;
        Placed copy{}; // without MOVE: where the server put the copy
    };
    struct SentMove {
        // Without MOVE a set goes through Copy, Flag and Expunge, each sent once the one before is confirmed.
        enum class Step { Move, Copy, Flag, Expunge };
        int tag;
        Step step;
        std::string target;
        std::string what;
        std::vector<Move> moves;
    };
    struct SentAppend {
        int tag;
        std::string what;
        Answered answered;
    };

    // The end of an answer: its tag as the server wrote it, and MAILIMAP_RESP_COND_STATE_OK, _NO or _BAD.
    struct Completion {
        std::string tag;
        int state = 0;
    };
    // Throws unless `result` is MAILIMAP_NO_ERROR: a failure of the link, an answer that cannot be
    // read, a breach of the protocol, or a refusal, each named as a failure to `what`.
    void check(int result, const std::string& what);
    // The whole sentence of the server's refusal of the command just answered.
    std::string refusal(const std::string& what) const;
    // Drops the connection and throws: the server answered BAD to `what`, or with a tag no command
    // carries while the answer to `what` was awaited.
    [[noreturn]] void breach(const std::string& what, const Completion& done);
    // Reads one answer, up to its tagged line, keeping the FETCH data and COPYUID it holds. `expected`
    // is the tag most likely to end it; another is not an error here.
    int readCompletion(int expected, Completion& done);
    // The answer to the command sent with `tag`, which must be the only one on its way: true for
    // OK, false for NO; anything else throws.
    bool readAnswer(int tag, const std::string& what);
    // The tag of the oldest command sent whose answer is still on its way; INT_MAX for none.
    int oldestUnanswered() const;
    // Sends a FETCH of bytes [offset, offset + length) of mail `uid` without reading its answer; the
    // answer to any FETCH sent before must have been read.
    void sendFetch(std::uint32_t uid, std::uint32_t offset, std::uint32_t length, bool askSize);
    // Reads answers until those of every command sent before `tag` are in, each handed to its
    // command by its tag; a failure of the link is named as a failure `during` what the caller does.
    void readAnswersBefore(int tag, const std::string& during);
    void fetchAnswered(const Completion& done);
    void moveAnswered(const SentMove& sent, const Completion& done);
    // Without MOVE: answers the mails whose copy or \Deleted was not confirmed, and sends the next
    // step for the others.
    void copyStepAnswered(const SentMove& sent, const Completion& done);
    // Sends one step of a set of moves out of the selected mailbox, without waiting for its answer.
    void sendStep(SentMove::Step step, const std::string& target, std::vector<Move> moves);
    void appendAnswered(const SentAppend& sent, const Completion& done);
    // The marks of mail `uid` of the selected mailbox, taken when it was read; none when it was not.
    std::optional<Marks> takeMarks(std::uint32_t uid);
    // Says on standard error, and forgets, the COPYUID mappings of UIDs no move on its way carries.
    void dropForeignCopies(const std::string& after);
    // Sends the moves gathered as one UID MOVE (or UID COPY), without waiting for its answer; those
    // whose APPEND was refused are refused instead.
    void sendGatheredMoves(const std::string& during);
    // Refuses the move when the APPEND it waits for was refused; that APPEND's answer must be read.
    bool refusedBefore(const Move& move, const std::string& what);
    // Sends a command, made of `parts`, with the next tag in one write; false when the link failed.
    bool sendCommand(std::initializer_list<std::string_view> parts);
    // `command` with the next tag before it, to be written with others.
    std::string tagged(std::string_view command);
    // Writes commands already tagged, in one write; false when the link failed.
    bool write(std::string_view text);
    void connect(const std::filesystem::path& caFile);
    // Asks for the capabilities unless the server sent them along with its last answer.
    void learnCapabilities(const std::string& when);
    bool offers(const char* capability) const;
    // Sends `command` and reads its answer; what the server sent along stays in the session.
    void exchange(const std::string& command, const std::string& what);

    ImapEndpoint endpoint_;
    std::unique_ptr<NetworkLink> link_; // outlives imap_, whose stream borrows it
    mailimap* imap_;
    std::string selected_;
    std::uint32_t uidValidity_ = 0;
    bool hasMove_ = false;
    bool loggedOut_ = false;
    std::unique_ptr<Ahead> ahead_;
    std::deque<SentMove> sentMoves_;
    std::deque<SentAppend> sentAppends_;
    std::map<int, std::string> refusedAppends_; // by tag, for the moves that wait for them
    std::string gatheredTarget_;                // moves gathered for one target, not yet sent
    std::vector<Move> gathered_;
    std::function<void()> beforeMovesGo_;
    std::vector<FetchedList> fetchedAlong_;       // mails of FETCH answers, until fetchPiece takes them
    std::map<std::uint32_t, Placed> copiedAlong_; // COPYUID mappings by old UID, until their move takes them
    // Of the mails read, by mailbox and UID, until moved.
    std::map<std::pair<std::string, std::uint32_t>, Marks> readMarks_;
};

} // namespace quillo::mailstore
