#include "MailBudget.h"

#include "MessageBounds.h"

namespace quillo::mailstore {
namespace {

struct Limit {
    std::uint64_t most;
    const char* words; // "more than <most> <words>"
};

// The parts of the mail and of all its containers share the parser's bound. Decoded bytes are
// held at most once per container or text at a time, and each of those at most 16 MiB.
constexpr Limit Limits[] = {
    {MessageBounds::MaxParts, "parts, its signed containers' parts included"},
    {32, "signed containers"},
    {32 << 20, "bytes to decode for unpacking"},
    {64, "certificates and signatures in its signed containers"},
    {255, "files in winmail.dat"},
    {255, "uuencoded blocks"},
};

std::size_t IndexOf(MailBudget::Item item) {
    return static_cast<std::size_t>(item);
}

} // namespace

bool MailBudget::remains(Item item, std::uint64_t amount) const {
    return amount <= left(item);
}

std::uint64_t MailBudget::left(Item item) const {
    return Limits[IndexOf(item)].most - used_[IndexOf(item)];
}

bool MailBudget::draw(Item item, std::uint64_t amount) {
    if (!remains(item, amount)) {
        refuse(item);
        return false;
    }
    used_[IndexOf(item)] += amount;
    return true;
}

void MailBudget::refuse(Item item) {
    const Limit& limit = Limits[IndexOf(item)];
    if (exceeded_.empty())
        exceeded_ = "more than " + std::to_string(limit.most) + " " + limit.words;
}

} // namespace quillo::mailstore
